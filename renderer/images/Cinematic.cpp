// RoQ videos: the chunk walk of a file, the timing and looping of a player,
// and the decoding of code books, vector-quantised frames and JPEG key frames
// into two frame buffers that take turns.

#include "renderer/images/Cinematic.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// the library's header needs size_t and FILE first
#include <jpeglib.h>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "renderer/RenderLocal.h"
#include "renderer/images/CinematicLocal.h"
#include "renderer/images/Image.h"
#include "sound/sound.h"
#include "sys/Sys.h"

namespace {

// Chunk ids as U16 reads them, low byte first: the bytes 84 10 give 0x1084. An id the switch in
// HandleChunk does not list sets CIN_ENDED.
const unsigned int ROQ_FILE = 0x1084;
const unsigned int ROQ_QUAD_INFO = 0x1001;
const unsigned int ROQ_CODEBOOK = 0x1002;
const unsigned int ROQ_QUAD_VQ = 0x1011;
const unsigned int ROQ_QUAD_JPEG = 0x1012;
const unsigned int ROQ_QUAD_HANG = 0x1013;
const unsigned int ROQ_SOUND_MONO = 0x1020;
const unsigned int ROQ_SOUND_STEREO = 0x1021;
const unsigned int ROQ_PACKET = 0x1030;
// A chunk header holds the id at byte 0, the payload size at bytes 2 to 4 and the argument at
// bytes 6 and 7; byte 5 is not read. The file header takes the same 8 bytes and has the frame rate
// at byte 6.
const int ROQ_HEADER = 8;

// Shared by every player: one chunk's payload and the header after it, the code books, the colour tables.
uint8_t chunkBuffer[ROQ_MAX_PAYLOAD + ROQ_HEADER];
// Code books of 2 x 2, 4 x 4 and 8 x 8 pixel cells. Each has 256 entries and is indexed by a
// single payload byte, so no index needs a range check.
uint32_t vq2[256 * 4];
uint32_t vq4[256 * 16];
uint32_t vq8[256 * 64];
// Fixed-point terms with 6 fractional bits, indexed by a Y, U or V byte; InitCinematic must fill
// them before a code book is decoded.
int ROQ_YY_tab[256];
int ROQ_UB_tab[256];
int ROQ_UG_tab[256];
int ROQ_VG_tab[256];
int ROQ_VR_tab[256];
bool tablesBuilt = false;

unsigned int U16(const uint8_t* p) {
	return p[0] | (unsigned int)p[1] << 8;
}

unsigned int U24(const uint8_t* p) {
	return p[0] | (unsigned int)p[1] << 8 | (unsigned int)p[2] << 16;
}

// Sums the table terms, drops the 6 fractional bits and clamps to 0..255. With y = u = v = 128,
// red is (8224 + 77) >> 6 = 129, green (8224 - 11 + 8) >> 6 = 128 and blue (8224 + 89) >> 6 = 129.
// Red lands in the low byte and the top byte stays 0.
uint32_t yuv_to_rgb24(int y, int u, int v) {
	const int yy = ROQ_YY_tab[y];
	const auto clamp = [](int c) { return c < 0 ? 0u : c > 255 ? 255u : (uint32_t)c; };
	const uint32_t r = clamp((yy + ROQ_VR_tab[v]) >> 6);
	const uint32_t g = clamp((yy + ROQ_UG_tab[u] + ROQ_VG_tab[v]) >> 6);
	const uint32_t b = clamp((yy + ROQ_UB_tab[u]) >> 6);
	return r | g << 8 | b << 16;
}

// Cells of side pixels from a code-book entry (or a block of the other buffer), rows strided by the frame.
void BlitCell(const uint32_t* src, int srcStride, uint8_t* dst, int side, int bytesPerLine) {
	for (int row = 0; row < side; row++) {
		// srcStride counts pixels, since src is a uint32_t pointer, while bytesPerLine counts
		// bytes.
		memcpy(dst + row * bytesPerLine, src + row * srcStride, (size_t)side * 4);
	}
}

// Source and destination are both rows of a frame buffer, so one stride in bytes serves both.
void MoveBlock(const uint8_t* src, uint8_t* dst, int side, int bytesPerLine) {
	for (int row = 0; row < side; row++) {
		memmove(dst + row * bytesPerLine, src + row * bytesPerLine, (size_t)side * 4);
	}
}

// ---- JPEG key frames from memory

struct roqJpegError_t {
	// Must stay the first member: RoQ_JpegErrorExit gets a pointer to this part and casts it back
	// to the whole struct.
	jpeg_error_mgr pub;
	jmp_buf jump;
	char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted first, because the
// jump lands in JPEGBlit, which reports it and destroys the decoder.
void RoQ_JpegErrorExit(j_common_ptr cinfo) {
	roqJpegError_t* err = reinterpret_cast<roqJpegError_t*>(cinfo->err);
	(*cinfo->err->format_message)(cinfo, err->message);
	longjmp(err->jump, 1);
}

// Replaces the library's default output, which prints its messages to stderr.
void RoQ_JpegMessage(j_common_ptr) {}

const JOCTET roqEndOfImage[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr) {}

// Past the payload's end the decoder reads an end-of-image marker.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
	// Returning TRUE with two bytes on hand keeps the decoder going, so a payload that is cut
	// short finishes as an early end of image instead of suspending.
	cinfo->src->next_input_byte = roqEndOfImage;
	cinfo->src->bytes_in_buffer = sizeof(roqEndOfImage);
	return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
	if (count <= 0) {
		return;
	}
	jpeg_source_mgr* src = cinfo->src;
	// A skip beyond the payload must not move next_input_byte outside it, nor let bytes_in_buffer
	// wrap around, so it goes straight to the end marker.
	if ((unsigned long)count > src->bytes_in_buffer) {
		fill_input_buffer(cinfo);
		return;
	}
	src->next_input_byte += count;
	src->bytes_in_buffer -= (size_t)count;
}

void term_source(j_decompress_ptr) {}

}  // namespace

// ---- the base class and the sound window

void kuCinematic::InitCinematic() {
	for (int i = 0; i < 256; i++) {
		// Twice the distance of i from the midpoint 127.5, so x runs over the odd numbers from
		// -255 to 255.
		const float x = (float)(2 * i - 255);
		// The low bits repeat the high ones so that full scale is reached: 255 gives 16320 | 63 =
		// 16383, and 16383 >> 6 is 255.
		ROQ_YY_tab[i] = (i << 6) | (i >> 2);
		ROQ_UB_tab[i] = (int)(x * 57.204f + 32.0f);
		ROQ_VR_tab[i] = (int)(x * 45.364f + 32.0f);
		// No rounding term here: green adds this value to ROQ_VG_tab, which already carries the 32
		// (half of 64). A second one would round twice.
		ROQ_UG_tab[i] = (int)(x * -11.51248f);
		ROQ_VG_tab[i] = (int)(x * -23.35248f + 32.0f);
	}
	tablesBuilt = true;
}

void kuCinematic::ShutdownCinematic() {}

kuCinematic* kuCinematic::Alloc() {
	// A player may be made before the render system has called InitCinematic; without the tables
	// its code books would come out black.
	if (!tablesBuilt) {
		InitCinematic();
	}
	return new kuCinematicLocal;
}

bool kuCinematic::InitFromFile(const char*, bool) {
	return false;
}

int kuCinematic::AnimationLength() {
	return 0;
}

bool kuCinematic::IsPlaying() const {
	return false;
}

cinematicFrame_t kuCinematic::ImageForTime(int) {
	// The zeroed frame leaves the plane images null, so a caller falls back to image, and status
	// reads as CIN_IDLE.
	cinematicFrame_t frame = {};
	declManager->FindMaterial("skarn.tga");
	frame.image = globalImages != nullptr ? globalImages->GetImage("skarn.tga") : nullptr;
	return frame;
}

void kuCinematic::Close() {}

void kuCinematic::ResetTime(int) {}

int kuCinematic::GetStartTime() {
	return -1;
}

void kuCinematic::ExportToTGA(bool) {}

float kuCinematic::GetFrameRate() const {
	return 30.0f;
}

bool kuSndWindow::InitFromFile(const char* name, bool) {
	showWaveform = kuStr::Icmp(name, "waveform") == 0;
	return true;
}

cinematicFrame_t kuSndWindow::ImageForTime(int milliseconds) {
	return soundSystem->ImageForTime(milliseconds, showWaveform);
}

// ---- the RoQ player

kuCinematicLocal::kuCinematicLocal() {
	if (globalImages != nullptr) {
		img = globalImages->AllocStandaloneImage("_cinematic");
		// without a context the first upload makes the storage
		if (img != nullptr && R_IsInitialized()) {
			kuImageOpts opts;
			opts.textureType = TT_2D;
			opts.format = FMT_RGBA8;
			opts.colorFormat = CFM_DEFAULT;
			opts.width = opts.height = 32;
			opts.numLevels = 1;
			opts.gammaMips = false;
			img->AllocImage(opts, TF_LINEAR, TR_REPEAT);
		}
	}
	for (uint8_t**& list : qStatus) {
		list = static_cast<uint8_t**>(Mem_ClearedAlloc(ROQ_MAX_BLOCKS * sizeof(uint8_t*), TAG_RENDER_STATIC));
		if (list == nullptr) {
			// The destructor does not run for an object whose constructor did not finish, so what
			// was already acquired is released by hand before the failure is reported.
			Mem_Free16(qStatus[0]);
			delete img;
			Mem_OutOfMemory("kuCinematicLocal", ROQ_MAX_BLOCKS * sizeof(uint8_t*));
		}
	}
}

// Close comes first: it releases the frame buffer and the file. The block lists and the image live
// as long as the player, across several InitFromFile calls.
kuCinematicLocal::~kuCinematicLocal() {
	Close();
	Mem_Free16(qStatus[0]);
	Mem_Free16(qStatus[1]);
	delete img;
}

kuStr kuCinematicLocal::VideoPath(const char* name) {
	// A bare name goes under "video/", a name with a slash keeps its path: "clip" becomes
	// "video/clip.roq" and "maps/clip.tga" becomes "maps/clip.roq".
	kuStr path = (strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr) ? kuStr(name) : va("video/%s", name);
	// only the last path component has an extension: "v1.5/clip" keeps its folder
	const int dot = path.Last('.');
	const int slash = path.Last('/') > path.Last('\\') ? path.Last('/') : path.Last('\\');
	if (dot > slash) {
		path = path.Left(dot);
	}
	path += ".roq";
	return path;
}

// Opens the file, checks its header and decodes up to the first picture, so that a video refused
// that early is reported here. A looping video is left playing; another is left CIN_IDLE with its
// file open and shows nothing until ResetTime sets it playing.
bool kuCinematicLocal::InitFromFile(const char* name, bool loop) {
	Close();
	inMemory = false;
	animationLength = 100000;
	fileName = VideoPath(name);
	iFile = fileSystem->OpenFileRead(fileName.c_str(), true, nullptr);
	if (iFile == nullptr) {
		animationLength = 0;
		fileName = "";
		return false;
	}
	RoQFileLength = iFile->Length();
	looping = loop;
	width = height = 512;
	samplesPerPixel = 4;
	startTime = 0;
	image = nullptr;
	// The buffer is shared and may hold another chunk's bytes; clearing it makes the fields of a
	// short read come out as zero.
	memset(chunkBuffer, 0, 16);
	const int got = iFile->Read(chunkBuffer, 16);
	const int fps = chunkBuffer[6];
	// A header rate of 32 becomes 31.25 frames a second, which is 32 ms a frame; other rates are
	// taken as they stand.
	frameRate = fps == 32 ? 31.25f : (float)fps;
	if (got < 16 || U16(chunkBuffer) != ROQ_FILE) {
		fileSystem->CloseFile(iFile);
		iFile = nullptr;
		fileName = "";
		status = CIN_IDLE;
		return false;
	}
	RoQ_init();
	status = CIN_PLAYING;
	// Needs CIN_PLAYING, set just above, or it would return without decoding.
	ImageForTime(0);
	if (iFile == nullptr) {
		return false;  // refused while finding the first frame
	}
	status = looping ? CIN_PLAYING : CIN_IDLE;
	return true;
}

// The walk starts after the file header and the first chunk header.
void kuCinematicLocal::RoQ_init() {
	// the bytes actually consumed: a short first payload must not end the walk a chunk early
	RoQPlayed = 16;
	// -1 means that no info chunk has been seen since the start of the file; otherwise numQuads
	// counts the frames decoded so far.
	numQuads = -1;
	roq_id = U16(chunkBuffer + 8);
	RoQFrameSize = U24(chunkBuffer + 10);
	roq_flags = (int)U16(chunkBuffer + 14);
	// The argument's high byte is the signed x offset for the motion table of a frame, its low
	// byte the y offset.
	roqF0 = (int8_t)chunkBuffer[15];
	roqF1 = (int8_t)chunkBuffer[14];
}

// Rewinds to the state after InitFromFile's 16-byte read. The frame buffers and image are kept, so
// the last picture can still be shown. CIN_LOOPED stops the decode loops in ImageForTime, which
// then restarts the clock.
void kuCinematicLocal::RoQReset() {
	if (iFile == nullptr) {
		return;
	}
	iFile->Seek(0, FS_FROM_START);
	memset(chunkBuffer, 0, 16);
	iFile->Read(chunkBuffer, 16);
	RoQ_init();
	status = CIN_LOOPED;
}

void kuCinematicLocal::RoQShutdown() {
	status = CIN_IDLE;
	if (iFile != nullptr) {
		fileSystem->CloseFile(iFile);
		iFile = nullptr;
	}
	fileName = "";
}

void kuCinematicLocal::Close() {
	if (buf != nullptr) {
		Mem_Free16(buf);
		// image points into buf, so both are cleared together. A null buf also lets the next video
		// bring another picture size, which readQuadInfo refuses otherwise.
		buf = nullptr;
		image = nullptr;
		screenDelta = 0;
		RoQShutdown();
	} else if (status != CIN_IDLE || iFile != nullptr) {
		// an idle player without pictures may still hold its file open
		RoQShutdown();
	}
}

// A time of -1 makes the next ImageForTime rewind the file and start the clock at that call.
void kuCinematicLocal::ResetTime(int milliseconds) {
	startTime = milliseconds;
	status = CIN_PLAYING;
}

void kuCinematicLocal::EndOfFile() {
	if (looping) {
		RoQReset();
	} else {
		status = CIN_ENDED;
	}
}

void kuCinematicLocal::Refuse(const char* why) {
	// The warning needs fileName, which RoQShutdown empties. After this iFile is null, and that is
	// how InitFromFile notices the refusal.
	common->Warning("video '%s': %s", fileName.c_str(), why);
	RoQShutdown();
}

// One step of the walk: reads the payload of the chunk whose header is already known together with
// the header after it, handles the chunk and leaves the next header in the members. A 100-byte
// payload thus means a read of 108 bytes.
void kuCinematicLocal::RoQInterrupt() {
	if (iFile == nullptr) {
		status = CIN_IDLE;
		return;
	}
	// This bound keeps the read inside chunkBuffer, which has room for the largest payload plus
	// one header.
	if (RoQFrameSize > (unsigned int)ROQ_MAX_PAYLOAD) {
		common->DPrintf("roq_size>65536||roq_id==0x1084\n");
		status = CIN_ENDED;
		if (looping) {
			RoQReset();
		}
		return;
	}
	const int want = (int)RoQFrameSize + ROQ_HEADER;
	int got = iFile->Read(chunkBuffer, want);
	got = got < 0 ? 0 : got;
	// Fewer bytes than want is still fine if the payload is complete: the last chunk has no header
	// after it.
	if (RoQPlayed >= RoQFileLength || got < (int)RoQFrameSize) {
		EndOfFile();  // the payload is not all there: the file ends here
		return;
	}
	int pos = 0;
	for (;;) {
		if (!HandleChunk(chunkBuffer + pos, RoQFrameSize)) {
			return;
		}
		// the next header must lie in the bytes read; after the last chunk there is none
		if (pos + (int)RoQFrameSize + ROQ_HEADER > got) {
			RoQPlayed += got;
			EndOfFile();
			return;
		}
		// A packet or hang chunk has set RoQFrameSize to 0, so here the next header is taken from
		// the start of its payload.
		pos += (int)RoQFrameSize;
		const uint8_t* header = chunkBuffer + pos;
		roq_id = U16(header);
		RoQFrameSize = U24(header + 2);
		roq_flags = (int)U16(header + 6);
		roqF0 = (int8_t)header[7];
		roqF1 = (int8_t)header[6];
		if (RoQFrameSize > (unsigned int)ROQ_MAX_PAYLOAD || roq_id == ROQ_FILE) {
			common->DPrintf("roq_size>65536||roq_id==0x1084\n");
			status = CIN_ENDED;
			if (looping) {
				RoQReset();
			}
			return;
		}
		// The chunk inside a packet is already in the buffer and is handled without another read.
		// For a 108-byte packet 116 bytes are read: the inner header is at 0, its 100-byte payload
		// at 8, and the next file header at 108.
		if (inMemory && status != CIN_ENDED) {
			inMemory = false;
			pos += ROQ_HEADER;
			if (pos + (int)RoQFrameSize > got) {
				Refuse("a packed chunk runs past the bytes read");
				return;
			}
			continue;
		}
		RoQPlayed += got;
		return;
	}
}

// Returns false when the video was refused and its file closed; the caller must then stop at once.
// An unknown id returns true and shows in status alone.
bool kuCinematicLocal::HandleChunk(const uint8_t* payload, unsigned int size) {
	switch (roq_id) {
		case ROQ_QUAD_INFO:
			// The first info chunk since the start or a rewind sizes the buffers and lists the
			// blocks; later ones are not read and just affect the frame count.
			if (numQuads == -1) {
				if (!readQuadInfo(payload, size)) {
					return false;
				}
				setupQuad(0, 0);
			}
			if (numQuads != 1) {
				numQuads = 0;
			}
			break;
		case ROQ_CODEBOOK:
			if (!decodeCodeBook(payload, size, roq_flags)) {
				Refuse("a code book runs past its chunk");
				return false;
			}
			break;
		case ROQ_QUAD_VQ: {
			if (buf == nullptr || numQuads < 0) {
				break;  // no info chunk yet: nothing to draw into
			}
			const int n = numQuads;
			// Even frames are drawn into the first half of buf, odd ones into the second, and
			// motion is taken from the other half: t[0] leads forward to it, t[1] back.
			uint8_t* target = buf + ((n & 1) != 0 ? screenDelta : 0);
			normalBuffer0 = (n & 1) != 0 ? t[1] : t[0];
			RoQPrepMcomp(roqF0, roqF1);
			if (!blitVQQuad32fs(qStatus[n & 1], payload, size)) {
				Refuse("a frame reads past its chunk or moves from outside the picture");
				return false;
			}
			image = target;
			if (n == 0) {
				// Frame 1 draws into the second half and leaves skipped blocks alone, so that half
				// must already hold frame 0.
				memcpy(buf + screenDelta, buf, (size_t)samplesPerLine * ysize);
			}
			numQuads = n + 1;
			break;
		}
		case ROQ_QUAD_JPEG:
			// A key frame counts just as the first picture. image is not set here, so a search for
			// the first picture runs on to the next vector-quantised frame.
			if (numQuads == 0 && buf != nullptr) {
				if (!JPEGBlit(buf, payload, size)) {
					return false;
				}
				memcpy(buf + screenDelta, buf, (size_t)samplesPerLine * ysize);
				numQuads = 1;
			}
			break;
		case ROQ_QUAD_HANG:
			RoQFrameSize = 0;
			break;
		case ROQ_SOUND_MONO:
		case ROQ_SOUND_STEREO:
			break;
		case ROQ_PACKET:
			inMemory = roq_flags != 0;
			RoQFrameSize = 0;
			break;
		default:
			status = CIN_ENDED;
			break;
	}
	return true;
}

bool kuCinematicLocal::readQuadInfo(const uint8_t* payload, unsigned int size) {
	if (size < 4) {
		Refuse("its info chunk is short");
		return false;
	}
	const unsigned int w = U16(payload), h = U16(payload + 2);
	const int64_t pixels = (int64_t)w * h;
	// The sum is the number of 4 x 4 and 8 x 8 blocks plus 64 spare entries: 512 x 512 needs 16384
	// + 4096 + 64 = 20544. The 64-bit product cannot overflow, and the limit also keeps the int
	// sizes below in range.
	if (w == 0 || h == 0 || pixels / 16 + pixels / 64 + 64 > ROQ_MAX_BLOCKS) {
		Refuse(va("a %u x %u picture is empty or larger than the player takes", w, h));
		return false;
	}
	const int newBufferSize = (int)(h * w * 4);
	// On a loop the buffer is reused, so the byte size must match the one it was allocated for.
	if (buf != nullptr && newBufferSize != screenDelta) {
		Refuse("its picture changes size");
		return false;
	}
	xsize = w;
	ysize = h;
	width = (int)w;
	height = (int)h;
	samplesPerLine = (int)w * samplesPerPixel;
	screenDelta = newBufferSize;
	if (buf == nullptr) {
		// a row of blocks beyond the end: a block that overhangs the picture stays inside the allocation
		const size_t bytes = (size_t)screenDelta * 2 + (size_t)samplesPerLine * 8 + 64;
		buf = static_cast<uint8_t*>(Mem_ClearedAlloc(bytes, TAG_RENDER_STATIC));
		if (buf == nullptr) {
			Mem_OutOfMemory("kuCinematicLocal::readQuadInfo", bytes);
		}
	}
	// Byte distance from a place in one frame buffer to the same place in the other.
	t[0] = screenDelta;
	t[1] = -screenDelta;
	return true;
}

void kuCinematicLocal::setupQuad(int xOff, int yOff) {
	numBlocks = 0;
	memset(qStatus[0], 0, ROQ_MAX_BLOCKS * sizeof(uint8_t*));
	memset(qStatus[1], 0, ROQ_MAX_BLOCKS * sizeof(uint8_t*));
	for (unsigned int y = 0; y < ysize; y += 16) {
		for (unsigned int x = 0; x < xsize; x += 16) {
			recurseQuad((int)x, (int)y, 16, xOff, yOff);
		}
	}
	// entries from the last appended on read as null: the lists were cleared above
}

// Lists an 8 x 8 block and then its four 4 x 4 quarters, so the decoder can skip a block and its
// quarters as five entries. The 16 x 16 level adds none. Both lists get the same index for the
// same place, one per frame buffer.
void kuCinematicLocal::recurseQuad(int x, int y, int size, int xOff, int yOff) {
	// The 64 entries held back stay null, and the decoder's loop over the list relies on a null to
	// stop.
	if (x + size <= (int)xsize && y + size <= (int)ysize && size <= 8 && numBlocks < ROQ_MAX_BLOCKS - 64) {
		const int offset = (x + xOff) * samplesPerPixel + (y + yOff) * samplesPerLine;
		qStatus[0][numBlocks] = buf + offset;
		qStatus[1][numBlocks] = buf + offset + screenDelta;
		numBlocks++;
	}
	if (size != 4) {
		const int half = size / 2;
		recurseQuad(x, y, half, xOff, yOff);
		recurseQuad(x + half, y, half, xOff, yOff);
		recurseQuad(x, y + half, half, xOff, yOff);
		recurseQuad(x + half, y + half, half, xOff, yOff);
	}
}

// The argument's high byte counts 2 x 2 cells, its low byte 4 x 4 cells; 0 as a whole means 256 of
// both. For 0x0010 that is 256 and 16, or 256 * 6 + 16 * 4 = 1600 payload bytes. Entries beyond
// the counts keep their earlier contents.
bool kuCinematicLocal::decodeCodeBook(const uint8_t* payload, unsigned int size, int arg) {
	int two, four;
	if (arg == 0) {
		two = four = 256;
	} else {
		two = (arg >> 8) & 0xFF;
		four = arg & 0xFF;
		if (two == 0) {
			two = 256;
		}
	}
	if ((unsigned int)(two * 6 + four * 4) > size) {
		return false;
	}
	const uint8_t* p = payload;
	for (int i = 0; i < two; i++, p += 6) {
		for (int k = 0; k < 4; k++) {
			// Four Y bytes share one U and one V: six bytes make four pixels.
			vq2[i * 4 + k] = yuv_to_rgb24(p[k], p[4], p[5]);
		}
	}
	for (int j = 0; j < four; j++, p += 4) {
		uint32_t* cell = vq4 + j * 16;
		for (int q = 0; q < 4; q++) {
			const uint32_t* src = vq2 + p[q] * 4;
			// quarter q of the 4 x 4 cell: top-left, top-right, bottom-left, bottom-right
			uint32_t* dst = cell + (q >> 1) * 8 + (q & 1) * 2;
			dst[0] = src[0];
			dst[1] = src[1];
			dst[4] = src[2];
			dst[5] = src[3];
		}
		uint32_t* doubled = vq8 + j * 64;
		for (int row = 0; row < 8; row++) {
			for (int col = 0; col < 8; col++) {
				doubled[row * 8 + col] = cell[(row >> 1) * 4 + (col >> 1)];
			}
		}
	}
	return true;
}

void kuCinematicLocal::RoQPrepMcomp(int xOff, int yOff) {
	int pixelStep = 4;
	int lineStep = samplesPerLine;
	// A picture four times as wide as high, such as 512 x 128, moves in steps of two pixels and
	// two lines.
	if (xsize == ysize * 4) {
		pixelStep *= 2;
		lineStep *= 2;
	}
	for (int x = 0; x < 16; x++) {
		for (int y = 0; y < 16; y++) {
			// The code's high nibble is x and its low nibble y, with 8 as the centre. Without
			// offsets 0x88 takes the same place in the other buffer, and 0x97 takes the block one
			// pixel left and one line down.
			mcomp[x * 16 + y] =
			    normalBuffer0 - ((intptr_t)(y + yOff - 8) * lineStep + (intptr_t)(x + xOff - 8) * pixelStep);
		}
	}
}

const uint8_t* kuCinematicLocal::MotionSource(const uint8_t* address, int m, int side) const {
	// offsets from the allocation, so that a wild motion never forms a pointer outside it
	const intptr_t at = address - buf;
	const intptr_t src = at + mcomp[m];
	// the previous picture is the other buffer: a block taken from anywhere else is refused
	const intptr_t other = at < screenDelta ? screenDelta : 0;
	// The end is that of the block's last row, not of a full line, so a block in the bottom right
	// corner still passes.
	if (src < other || src + (intptr_t)(side - 1) * samplesPerLine + side * 4 > other + screenDelta) {
		return nullptr;
	}
	return buf + src;
}

// Walks the block list and the payload together. Code words and argument bytes share one stream: a
// new 16-bit word is fetched when its eight codes are used up, at whatever position the arguments
// have reached. Returns false when the payload runs out or a motion is refused.
bool kuCinematicLocal::blitVQQuad32fs(uint8_t** list, const uint8_t* payload, unsigned int size) {
	unsigned int pos = 0;
	unsigned int word = 0;
	int codesLeft = 0;
	const auto nextCode = [&](int& code) {
		if (codesLeft == 0) {
			if (pos + 2 > size) {
				return false;
			}
			word = U16(payload + pos);
			pos += 2;
			codesLeft = 8;
		}
		// Codes come from the top of the word down: 0x6000 gives 1, then 2, then zeros. The mask
		// drops the used bits that the shift pushes above bit 15.
		code = (int)((word >> 14) & 3);
		word <<= 2;
		codesLeft--;
		return true;
	};
	const auto nextByte = [&](int& value) {
		if (pos >= size) {
			return false;
		}
		value = payload[pos++];
		return true;
	};
	const int bpl = samplesPerLine;
	int k = 0;
	while (list[k] != nullptr) {
		uint8_t* block = list[k];
		int code, arg;
		if (!nextCode(code)) {
			return false;
		}
		switch (code) {
			case 0:
				// The block keeps what this buffer already holds, which is the picture from two
				// frames back, or the copy of frame 0 when drawing frame 1.
				k += 5;
				break;
			case 1: {
				if (!nextByte(arg)) {
					return false;
				}
				const uint8_t* src = MotionSource(block, arg, 8);
				if (src == nullptr) {
					return false;
				}
				MoveBlock(src, block, 8, bpl);
				k += 5;
				break;
			}
			case 2:
				if (!nextByte(arg)) {
					return false;
				}
				BlitCell(vq8 + arg * 64, 8, block, 8, bpl);
				k += 5;
				break;
			default:
				// Code 3 splits the block: k moves on to its four quarters, which each have a code
				// of their own. Code 0 for a quarter leaves it unchanged.
				k++;
				for (int q = 0; q < 4; q++, k++) {
					uint8_t* quarter = list[k];
					if (quarter == nullptr || !nextCode(code)) {
						return false;
					}
					if (code == 1) {
						if (!nextByte(arg)) {
							return false;
						}
						const uint8_t* src = MotionSource(quarter, arg, 4);
						if (src == nullptr) {
							return false;
						}
						MoveBlock(src, quarter, 4, bpl);
					} else if (code == 2) {
						if (!nextByte(arg)) {
							return false;
						}
						BlitCell(vq4 + arg * 16, 4, quarter, 4, bpl);
					} else if (code == 3) {
						// Four 2 x 2 cells: 8 bytes is two pixels to the right, 2 * bpl two lines
						// down.
						uint8_t* const cells[4] = {quarter, quarter + 8, quarter + 2 * bpl, quarter + 2 * bpl + 8};
						for (uint8_t* cell : cells) {
							if (!nextByte(arg)) {
								return false;
							}
							BlitCell(vq2 + arg * 4, 2, cell, 2, bpl);
						}
					}
				}
				break;
		}
	}
	return true;
}

bool kuCinematicLocal::JPEGBlit(uint8_t* dest, const uint8_t* payload, unsigned int size) {
	jpeg_decompress_struct cinfo;
	roqJpegError_t err;
	jpeg_source_mgr source;
	cinfo.err = jpeg_std_error(&err.pub);
	err.pub.error_exit = RoQ_JpegErrorExit;
	err.pub.output_message = RoQ_JpegMessage;
	err.message[0] = '\0';
	// Must be set before the first libjpeg call that can fail, since the error handler jumps here.
	if (setjmp(err.jump)) {
		jpeg_destroy_decompress(&cinfo);
		Refuse(va("its key frame does not decode: %s", err.message));
		return false;
	}
	jpeg_create_decompress(&cinfo);
	source.next_input_byte = payload;
	source.bytes_in_buffer = size;
	source.init_source = init_source;
	source.fill_input_buffer = fill_input_buffer;
	source.skip_input_data = skip_input_data;
	source.resync_to_restart = jpeg_resync_to_restart;
	source.term_source = term_source;
	cinfo.src = &source;
	jpeg_read_header(&cinfo, TRUE);
	cinfo.dct_method = JDCT_FLOAT;
	cinfo.do_fancy_upsampling = FALSE;
	cinfo.dither_mode = JDITHER_NONE;
	cinfo.out_color_space = JCS_EXT_RGBA;
	jpeg_calc_output_dimensions(&cinfo);
	// Checked before any row is written: dest has room for xsize x ysize pixels of 4 bytes.
	if (cinfo.output_width > xsize || cinfo.output_height > ysize || cinfo.output_components != 4) {
		jpeg_destroy_decompress(&cinfo);
		Refuse("its key frame is larger than the video");
		return false;
	}
	jpeg_start_decompress(&cinfo);
	const size_t rowLength = (size_t)cinfo.output_width * 4;
	const JDIMENSION rows = cinfo.output_height;
	while (cinfo.output_scanline < rows) {
		// bottom row first
		JSAMPROW row = dest + (rows - 1 - cinfo.output_scanline) * rowLength;
		jpeg_read_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	return true;
}

// Decodes forward until the frame due at this time is reached and uploads it. An idle or ended
// player returns its status and no image.
cinematicFrame_t kuCinematicLocal::ImageForTime(int milliseconds) {
	if (milliseconds == 0) {
		milliseconds = Sys_Milliseconds();
	}
	cinematicFrame_t frame = {};
	if (r_skipDynamicTextures.GetBool() || iFile == nullptr || status == CIN_IDLE || status == CIN_ENDED) {
		frame.status = status;
		return frame;
	}
	const int now = milliseconds < 0 ? 0 : milliseconds;
	if (image == nullptr || startTime == -1) {
		if (startTime == -1) {
			RoQReset();
		}
		startTime = now;
	}
	// The frame due now: 500 ms after startTime at 30 frames a second gives 15.
	tfps = (int)((float)(now - startTime) * frameRate / 1000.0f);
	if (tfps < 0) {
		tfps = 0;
	}
	if (tfps < numQuads) {
		// time went backwards: from the start again
		RoQReset();
		image = nullptr;
		status = CIN_PLAYING;
	}
	if (image == nullptr) {
		while (image == nullptr && status == CIN_PLAYING) {
			RoQInterrupt();
		}
	} else {
		while (status == CIN_PLAYING && numQuads < tfps) {
			RoQInterrupt();
		}
	}
	if (status == CIN_LOOPED) {
		// The file was rewound while decoding. Frame numbers start over, so the clock does too, or
		// the next call would race through the file to catch up.
		status = CIN_PLAYING;
		while (image == nullptr && status == CIN_PLAYING) {
			RoQInterrupt();
		}
		startTime = now;
	}
	// A looping video can also end up here, since an unknown chunk sets CIN_ENDED without a
	// rewind.
	if (status == CIN_ENDED) {
		if (looping) {
			RoQReset();
			image = nullptr;
			if (status == CIN_LOOPED) {
				status = CIN_PLAYING;
			}
			while (image == nullptr && status == CIN_PLAYING) {
				RoQInterrupt();
			}
			startTime = now;
		} else {
			// The last picture is still returned by this call; later calls return early.
			status = CIN_IDLE;
		}
	}
	if (buf != nullptr) {
		const uint8_t* pixels = image != nullptr ? image : buf;
		if (img != nullptr && R_IsInitialized()) {
			img->UploadScratch(pixels, width, height);
		}
		frame.width = width;
		frame.height = height;
		frame.image = img;
	}
	frame.status = status;
	return frame;
}

const uint8_t* kuCinematicLocal::FrameBuffer(int index) const {
	return buf == nullptr ? nullptr : buf + (index != 0 ? screenDelta : 0);
}

int kuCinematicLocal::BlockOffset(int list, int k) const {
	if (k < 0 || k >= ROQ_MAX_BLOCKS || qStatus[list][k] == nullptr) {
		return -1;
	}
	// Taking off the second buffer's start makes both lists report the same offset for the same
	// block.
	return (int)(qStatus[list][k] - buf) - (list != 0 ? screenDelta : 0);
}
