/*
 * Reads SWF data from a range of bytes through one cursor, either in whole bytes or in bit fields
 * of up to 32 bits. Whole-byte reads take multi-byte values lowest byte first and begin with
 * ResetBits, so they start on a byte boundary. Bit reads go through Bits, which takes bytes as
 * needed, hands out their bits from the top and keeps the rest for the next call. Records such as
 * rectangles and matrices align once and then chain bit reads, so the order of calls is the file's
 * field order. The range is either borrowed or owned by the stream, and assignment passes
 * ownership on.
 */
#include <cstring>

#include "kulib/Heap.h"
#include "swf/SWFBitStream.h"

namespace {

// Entry n: (1 << n) - 1.
const uint32_t maskForNumBits[33] = {0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000F, 0x0000001F, 0x0000003F,
                                     0x0000007F, 0x000000FF, 0x000001FF, 0x000003FF, 0x000007FF, 0x00000FFF, 0x00001FFF,
                                     0x00003FFF, 0x00007FFF, 0x0000FFFF, 0x0001FFFF, 0x0003FFFF, 0x0007FFFF, 0x000FFFFF,
                                     0x001FFFFF, 0x003FFFFF, 0x007FFFFF, 0x00FFFFFF, 0x01FFFFFF, 0x03FFFFFF, 0x07FFFFFF,
                                     0x0FFFFFFF, 0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};

// Entry n: -(1 << (n - 1)); (u + s) ^ s sign-extends an n-bit field u.
const uint32_t signForNumBits[33] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFC, 0xFFFFFFF8, 0xFFFFFFF0, 0xFFFFFFE0,
                                     0xFFFFFFC0, 0xFFFFFF80, 0xFFFFFF00, 0xFFFFFE00, 0xFFFFFC00, 0xFFFFF800, 0xFFFFF000,
                                     0xFFFFE000, 0xFFFFC000, 0xFFFF8000, 0xFFFF0000, 0xFFFE0000, 0xFFFC0000, 0xFFF80000,
                                     0xFFF00000, 0xFFE00000, 0xFFC00000, 0xFF800000, 0xFF000000, 0xFE000000, 0xFC000000,
                                     0xF8000000, 0xF0000000, 0xE0000000, 0xC0000000, 0x80000000};

const char emptyString[1] = {0};

}  // namespace

// Both streams then point to the same bytes at the same position, but only the target frees them,
// so the source must not be used after the target is gone. The self test matters because Free
// would release the very buffer being taken.
kuSWFBitStream& kuSWFBitStream::operator=(const kuSWFBitStream& other) {
	if (this == &other) {
		return *this;
	}
	Free();
	ownsData = other.ownsData;
	startp = other.startp;
	endp = other.endp;
	readp = other.readp;
	currentBit = other.currentBit;
	currentByte = other.currentByte;
	// the buffer has one owner: whoever took it last
	const_cast<kuSWFBitStream&>(other).ownsData = false;
	return *this;
}

// Copy assignment already moves the ownership; this adds that the source also loses its end, its
// read position and its pending bits.
kuSWFBitStream& kuSWFBitStream::operator=(kuSWFBitStream&& other) noexcept {
	if (this == &other) {
		return *this;
	}
	*this = static_cast<const kuSWFBitStream&>(other);
	other.endp = nullptr;
	other.readp = nullptr;
	other.currentBit = 0;
	other.currentByte = 0;
	return *this;
}

// Without copy the caller must keep data alive for as long as the stream is read. Because Free
// runs first, data must not lie in a buffer this stream owns.
void kuSWFBitStream::Load(const byte* data, uint32_t length, bool copy) {
	Free();
	if (copy && length > 0) {
		byte* buffer = static_cast<byte*>(Mem_Alloc16(length, TAG_SWF));
		if (buffer == nullptr) {
			Mem_OutOfMemory("kuSWFBitStream::Load", length);
		}
		memcpy(buffer, data, length);
		startp = buffer;
		ownsData = true;
	} else {
		startp = data;
	}
	// Null data gives an empty range whatever length says.
	endp = startp + (startp != nullptr ? length : 0);
	readp = startp;
	ResetBits();
}

void kuSWFBitStream::Free() {
	if (ownsData) {
		Mem_Free16(const_cast<byte*>(startp));
	}
	ownsData = false;
	startp = endp = readp = nullptr;
	ResetBits();
}

uint8_t kuSWFBitStream::ReadU8() {
	ResetBits();
	return NextByte();
}

uint16_t kuSWFBitStream::ReadU16() {
	ResetBits();
	// Two statements fix the order of the reads: bytes 34 12 give 0x1234.
	const uint32_t lo = NextByte();
	const uint32_t hi = NextByte();
	return static_cast<uint16_t>(lo | (hi << 8));
}

int16_t kuSWFBitStream::ReadS16() {
	return static_cast<int16_t>(ReadU16());
}

uint32_t kuSWFBitStream::ReadU32() {
	ResetBits();
	uint32_t v = 0;
	for (int i = 0; i < 4; i++) {
		v |= static_cast<uint32_t>(NextByte()) << (8 * i);
	}
	return v;
}

int32_t kuSWFBitStream::ReadS32() {
	return static_cast<int32_t>(ReadU32());
}

float kuSWFBitStream::ReadFloat() {
	const uint32_t bits = ReadU32();
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

double kuSWFBitStream::ReadDouble() {
	// The high word comes first, though each word is lowest byte first: 1.0 is stored as 00 00 F0
	// 3F 00 00 00 00.
	const uint64_t hi = ReadU32();
	const uint64_t lo = ReadU32();
	const uint64_t bits = (hi << 32) | lo;
	double d;
	memcpy(&d, &bits, sizeof(d));
	return d;
}

// Returns a pointer into the stream's own bytes, valid only while they live. A negative or too
// long request moves to the end and gives null, so nothing is delivered in part.
const byte* kuSWFBitStream::ReadData(int n) {
	ResetBits();
	if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(endp - readp)) {
		readp = endp;
		return nullptr;
	}
	const byte* p = readp;
	readp += n;
	return p;
}

const char* kuSWFBitStream::ReadString() {
	ResetBits();
	// The search stops at endp, so a string without a terminator uses up the rest of the stream
	// and yields emptyString.
	const byte* end = readp != nullptr ? static_cast<const byte*>(memchr(readp, 0, endp - readp)) : nullptr;
	if (end == nullptr) {
		readp = endp;
		return emptyString;
	}
	const char* s = reinterpret_cast<const char*>(readp);
	readp = end + 1;
	return s;
}

uint32_t kuSWFBitStream::ReadEncodedU32() {
	ResetBits();
	uint32_t v = 0;
	for (int i = 0; i < 4; i++) {
		const uint32_t b = NextByte();
		// Seven bits per byte, lowest group first, with the top bit saying that more follow: AC 02
		// gives 0x2C + (2 << 7) = 300.
		v |= (b & 0x7F) << (7 * i);
		if ((b & 0x80) == 0) {
			return v;
		}
	}
	// the fifth byte counts whole; its bits above bit 31 are lost
	return v | (static_cast<uint32_t>(NextByte()) << 28);
}

// numBits may be 32 at most, the last entry of the mask table. From a fresh B5 (10110101), Bits(5)
// gives 10110 = 22 and leaves 3 bits; Bits(6) then needs 3 more and takes one byte. With up to 7
// bits left over, currentByte can hold 39 live bits.
uint32_t kuSWFBitStream::Bits(uint32_t numBits) {
	const int64_t need = static_cast<int64_t>(numBits) - static_cast<int64_t>(currentBit);
	if (need > 0) {
		const int bytes = static_cast<int>((need + 7) / 8);
		for (int i = 0; i < bytes; i++) {
			currentByte = (currentByte << 8) | NextByte();
		}
		currentBit += 8 * bytes;
	}
	currentBit -= numBits;
	return static_cast<uint32_t>(currentByte >> currentBit) & maskForNumBits[numBits];
}

int32_t kuSWFBitStream::SignedBits(uint32_t numBits) {
	const uint32_t s = signForNumBits[numBits];
	// For 5 bits s is 0xFFFFFFF0: the field 11110 (30) plus s wraps to 14, and 14 ^ s is -2. The
	// field 5 comes back as 5.
	return static_cast<int32_t>((Bits(numBits) + s) ^ s);
}

uint32_t kuSWFBitStream::ReadU(uint32_t numBits) {
	// The clamp keeps the index inside the 33-entry tables.
	if (kuNever(numBits > 32)) {
		numBits = 32;
	}
	return Bits(numBits);
}

int32_t kuSWFBitStream::ReadS(uint32_t numBits) {
	if (kuNever(numBits > 32)) {
		numBits = 32;
	}
	return numBits == 0 ? 0 : SignedBits(numBits);
}

void kuSWFBitStream::ReadRect(swfRect_t& rect) {
	ResetBits();
	const uint32_t nbits = Bits(5);
	// Both x values come before both y values. A 5-bit width is at most 31, so it needs no clamp.
	const int32_t xMin = nbits ? SignedBits(nbits) : 0;
	const int32_t xMax = nbits ? SignedBits(nbits) : 0;
	const int32_t yMin = nbits ? SignedBits(nbits) : 0;
	const int32_t yMax = nbits ? SignedBits(nbits) : 0;
	rect.tl.Set(xMin * SWFTWIP, yMin * SWFTWIP);
	rect.br.Set(xMax * SWFTWIP, yMax * SWFTWIP);
}

void kuSWFBitStream::ReadMatrix(swfMatrix_t& matrix) {
	ResetBits();
	float scaleX = 1.0f, scaleY = 1.0f, skew0 = 0.0f, skew1 = 0.0f;
	if (Bits(1)) {
		const uint32_t n = Bits(5);
		// 16.16 fixed point: 0x18000 becomes 1.5. An absent scale stays 1, but one present with a
		// width of 0 reads as 0.
		scaleX = (n ? SignedBits(n) : 0) / 65536.0f;
		scaleY = (n ? SignedBits(n) : 0) / 65536.0f;
	}
	if (Bits(1)) {
		const uint32_t n = Bits(5);
		skew0 = (n ? SignedBits(n) : 0) / 65536.0f;
		skew1 = (n ? SignedBits(n) : 0) / 65536.0f;
	}
	const uint32_t n = Bits(5);
	const int32_t tx = n ? SignedBits(n) : 0;
	const int32_t ty = n ? SignedBits(n) : 0;
	matrix.xx = scaleX;
	matrix.yy = scaleY;
	// The first skew value read goes to yx and the second to xy.
	matrix.xy = skew1;
	matrix.yx = skew0;
	matrix.tx = tx * SWFTWIP;
	matrix.ty = ty * SWFTWIP;
}

void kuSWFBitStream::ReadColorXFormRGBA(swfColorXform_t& cxf) {
	ResetBits();
	const uint32_t hasAdd = Bits(1);
	const uint32_t hasMul = Bits(1);
	const uint32_t n = Bits(4);
	// 256 stands for 1.0, so an absent multiplier leaves colors as they are. The add flag is read
	// first, yet the multipliers come first in the data.
	int32_t mul[4] = {256, 256, 256, 256};
	int32_t add[4] = {0, 0, 0, 0};
	if (hasMul) {
		for (int32_t& m : mul) {
			m = n ? SignedBits(n) : 0;
		}
	}
	if (hasAdd) {
		for (int32_t& a : add) {
			a = n ? SignedBits(n) : 0;
		}
	}
	const float scale = 1.0f / 256.0f;
	cxf.mul.Set(mul[0] * scale, mul[1] * scale, mul[2] * scale, mul[3] * scale);
	cxf.add.Set(add[0] * scale, add[1] * scale, add[2] * scale, add[3] * scale);
}

void kuSWFBitStream::ReadColorRGB(swfColorRGB_t& color) {
	ResetBits();
	color.r = NextByte();
	color.g = NextByte();
	color.b = NextByte();
}

void kuSWFBitStream::ReadColorRGBA(swfColorRGBA_t& color) {
	ResetBits();
	color.r = NextByte();
	color.g = NextByte();
	color.b = NextByte();
	color.a = NextByte();
}

void kuSWFBitStream::ReadGradient(swfGradient_t& grad, bool rgba) {
	grad.numGradients = ReadU8() & 0xF;  // spread and interpolation modes are not kept
	for (int i = 0; i < grad.numGradients; i++) {
		swfGradientRecord_t& r = grad.gradientRecords[i];
		r.startRatio = ReadU8();
		if (rgba) {
			ReadColorRGBA(r.startColor);
		} else {
			// alpha keeps what it was
			r.startColor.r = ReadU8();
			r.startColor.g = ReadU8();
			r.startColor.b = ReadU8();
		}
		// A plain gradient has no end state, so the end repeats the start and both halves of the
		// record are filled.
		r.endRatio = r.startRatio;
		r.endColor = r.startColor;
	}
}

void kuSWFBitStream::ReadMorphGradient(swfGradient_t& grad) {
	grad.numGradients = ReadU8() & 0xF;
	for (int i = 0; i < grad.numGradients; i++) {
		swfGradientRecord_t& r = grad.gradientRecords[i];
		// Start and end alternate within each record, unlike the plain gradient. The 4-bit count
		// allows 15 records, within the 16 that the cache accepts.
		r.startRatio = ReadU8();
		ReadColorRGBA(r.startColor);
		r.endRatio = ReadU8();
		ReadColorRGBA(r.endColor);
	}
}
