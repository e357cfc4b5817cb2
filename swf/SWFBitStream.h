#ifndef SWF_SWFBITSTREAM_H
#define SWF_SWFBITSTREAM_H

// kuSWFBitStream: the reader every part of the movie player walks movie data
// with. Little-endian bytes and most-significant-bit-first bit fields over a
// byte buffer that it owns (a private copy, TAG_SWF) or borrows; it decodes
// the container's fixed records into the plain records below.
// - Byte-aligned reads drop the pending bits of a partly read byte; bit reads
//   continue in them; record reads start at the next whole byte and leave
//   their last bits pending.
// - No read goes past the end of the buffer: past it bytes read as 0,
//   ReadData and ReadString stop at the end (and give a pointer that is safe
//   to read for the bytes that were there).
// - No messages and no error state: callers keep within their data by the
//   lengths the format gives them (each tag body is its own stream).
// - Assignment hands ownership over, so a copied buffer is freed once.

#include <cstdint>

#include "kulib/Lib.h"
#include "kulib/math/Vector.h"

// Twips to stage pixels.
const float SWFTWIP = 0.05f;

struct swfRect_t {
	kuVec2 tl = kuVec2(0.0f, 0.0f);  // xMin, yMin
	kuVec2 br = kuVec2(0.0f, 0.0f);  // xMax, yMax
};

// x' = xx x + xy y + tx, y' = yx x + yy y + ty.
struct swfMatrix_t {
	float xx = 1.0f;
	float yy = 1.0f;
	float xy = 0.0f;
	float yx = 0.0f;
	float tx = 0.0f;
	float ty = 0.0f;
};

// Multipliers and addends on the 0..1 scale.
struct swfColorXform_t {
	kuVec4 mul = kuVec4(1.0f, 1.0f, 1.0f, 1.0f);
	kuVec4 add = kuVec4(0.0f, 0.0f, 0.0f, 0.0f);
};

struct swfColorRGB_t {
	uint8_t r = 255;
	uint8_t g = 255;
	uint8_t b = 255;
};

struct swfColorRGBA_t {
	uint8_t r = 255;
	uint8_t g = 255;
	uint8_t b = 255;
	uint8_t a = 255;
};

// Plain gradients keep the end values equal to the start values.
struct swfGradientRecord_t {
	uint8_t startRatio = 0;
	uint8_t endRatio = 0;
	swfColorRGBA_t startColor;
	swfColorRGBA_t endColor;
};

// At most 15 records are ever in use (a four-bit count).
struct swfGradient_t {
	uint8_t numGradients = 0;
	swfGradientRecord_t gradientRecords[16];
};

class kuSWFBitStream {
public:
	kuSWFBitStream() = default;
	~kuSWFBitStream() { Free(); }
	kuSWFBitStream(const kuSWFBitStream& other) { *this = other; }
	kuSWFBitStream(kuSWFBitStream&& other) noexcept { *this = static_cast<kuSWFBitStream&&>(other); }
	// Both take over the source's buffer and its ownership.
	kuSWFBitStream& operator=(const kuSWFBitStream& other);
	kuSWFBitStream& operator=(kuSWFBitStream&& other) noexcept;

	// Frees an owned buffer, then reads `data`: a private copy with `copy`
	// (out of memory is fatal), else borrowed (it must outlive the stream).
	void Load(const byte* data, uint32_t length, bool copy);
	void Free();

	const byte* Ptr() const { return startp; }
	const byte* ReadPtr() const { return readp; }
	uint32_t Length() const { return static_cast<uint32_t>(endp - startp); }
	uint32_t Tell() const { return static_cast<uint32_t>(readp - startp); }
	uint32_t Left() const { return static_cast<uint32_t>(endp - readp); }
	// To a byte position, at most the end.
	void Seek(uint32_t position) {
		readp = startp + (position < Length() ? position : Length());
		ResetBits();
	}
	bool OwnsData() const { return ownsData; }

	uint8_t ReadU8();
	uint16_t ReadU16();
	int16_t ReadS16();
	uint32_t ReadU32();
	int32_t ReadS32();
	float ReadFloat();
	// Two little-endian 32-bit halves, the high half first.
	double ReadDouble();
	// The next n bytes, skipped; when fewer are left, the rest of the buffer is skipped.
	const byte* ReadData(int n);
	// The string at the read position, skipped with its terminator; an
	// unterminated string gives "" and skips to the end.
	const char* ReadString();
	uint32_t ReadEncodedU32();

	// Fields of 0 to 32 bits.
	uint32_t ReadU(uint32_t numBits);
	int32_t ReadS(uint32_t numBits);

	void ReadRect(swfRect_t& rect);
	void ReadMatrix(swfMatrix_t& matrix);
	void ReadColorXFormRGBA(swfColorXform_t& cxf);
	void ReadColorRGB(swfColorRGB_t& color);
	void ReadColorRGBA(swfColorRGBA_t& color);
	void ReadGradient(swfGradient_t& grad, bool rgba);
	void ReadMorphGradient(swfGradient_t& grad);

private:
	uint8_t NextByte() { return readp < endp ? *readp++ : 0; }
	void ResetBits() { currentBit = currentByte = 0; }
	uint32_t Bits(uint32_t numBits);
	int32_t SignedBits(uint32_t numBits);

	bool ownsData = false;
	const byte* startp = nullptr;
	const byte* endp = nullptr;
	const byte* readp = nullptr;
	uint64_t currentBit = 0;
	uint64_t currentByte = 0;
};

#endif
