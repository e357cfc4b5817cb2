#ifndef RENDERER_CINEMATICLOCAL_H
#define RENDERER_CINEMATICLOCAL_H

// The RoQ player behind kuCinematic::Alloc. Private to the images folder and
// its tests, which read the frame buffers it decodes into.

#include <cstdint>

#include "kulib/Str.h"
#include "renderer/images/Cinematic.h"

class kuFile;

// Most block-list entries: videos up to 418 623 pixels (720 x 576 fits, 800 x 600 does not).
const int ROQ_MAX_BLOCKS = 32768;
// A chunk payload holds at most this many bytes.
const int ROQ_MAX_PAYLOAD = 65536;

class kuCinematicLocal : public kuCinematic {
public:
	kuCinematicLocal();
	~kuCinematicLocal() override;

	bool InitFromFile(const char* name, bool looping) override;
	int AnimationLength() override { return animationLength; }
	bool IsPlaying() const override { return status == CIN_PLAYING; }
	cinematicFrame_t ImageForTime(int milliseconds) override;
	void Close() override;
	void ResetTime(int milliseconds) override;
	int GetStartTime() override { return -1; }

	// ---- read access for tests
	const char* FileName() const { return fileName.c_str(); }
	int Status() const { return status; }
	int DecodedFrames() const { return numQuads; }
	int VideoWidth() const { return (int)xsize; }
	int VideoHeight() const { return (int)ysize; }
	float FrameRate() const { return frameRate; }
	// The newest decoded frame, rows top to bottom, four bytes a pixel; null when none.
	const uint8_t* CurrentFrame() const { return image; }
	// Frame buffer 0 or 1; null before the first info chunk.
	const uint8_t* FrameBuffer(int index) const;
	int NumBlocks() const { return numBlocks; }
	// Entry k of a block list as a byte offset into that list's frame buffer; -1 for a null entry.
	int BlockOffset(int list, int k) const;
	// The name a video opens: "video/" unless it has a folder, the extension made ".roq".
	static kuStr VideoPath(const char* name);

private:
	void RoQ_init();
	void RoQReset();
	void RoQShutdown();
	void RoQInterrupt();
	void EndOfFile();
	// Refuses the rest of a file whose data cannot be played.
	void Refuse(const char* why);
	// One chunk of the walk; false when the file was refused.
	bool HandleChunk(const uint8_t* payload, unsigned int size);
	bool readQuadInfo(const uint8_t* payload, unsigned int size);
	void setupQuad(int xOff, int yOff);
	void recurseQuad(int x, int y, int size, int xOff, int yOff);
	bool decodeCodeBook(const uint8_t* payload, unsigned int size, int arg);
	void RoQPrepMcomp(int xOff, int yOff);
	bool blitVQQuad32fs(uint8_t** list, const uint8_t* payload, unsigned int size);
	// A motion source: the block of side pixels at address + motion table[m], inside the other buffer.
	const uint8_t* MotionSource(const uint8_t* address, int m, int side) const;
	bool JPEGBlit(uint8_t* dest, const uint8_t* payload, unsigned int size);

	kuImage* img = nullptr;  // "_cinematic", owned
	intptr_t mcomp[256] = {};
	uint8_t** qStatus[2] = {};  // the block lists, owned
	kuStr fileName;
	int width = 0, height = 0;
	kuFile* iFile = nullptr;
	int status = CIN_ENDED;
	int tfps = 0;  // the frame the time asks for
	int RoQPlayed = 0;
	int RoQFileLength = 0;
	unsigned int RoQFrameSize = 0;
	int numBlocks = 0;
	int numQuads = -1;
	int samplesPerLine = 0;
	unsigned int roq_id = 0;
	int screenDelta = 0;
	uint8_t* image = nullptr;  // the newest frame
	int samplesPerPixel = 4;
	unsigned int xsize = 0, ysize = 0;
	int normalBuffer0 = 0;
	int roq_flags = 0;
	int roqF0 = 0, roqF1 = 0;
	int t[2] = {};
	int animationLength = 0;
	int startTime = 0;
	float frameRate = 0;
	uint8_t* buf = nullptr;  // both frame buffers, owned
	bool looping = false;
	bool inMemory = false;
};

#endif
