/*
 * Turns DXT1, DXT5, CTX1 and DXN2 blocks back into 4-byte pixels, or splits DXT1 and DXT5 blocks
 * into end points and palette ranks. Each image method calls Begin, then ForEachBlock, whose
 * callback decodes one block into a 64-byte scratch block, converts it there and copies out the
 * part inside the image. The block readers share inData and move it on by 8 bytes each, so their
 * calls must follow the input's order. Each writes only its own bytes of a pixel, so two readers
 * can fill one scratch block.
 */
#include "renderer/dxt/DxtDecoder.h"

#include <cmath>
#include <cstring>

#include "kulib/math/Math.h"

namespace {

// The top bits are repeated in the low ones, so the ends of the range map exactly: 31 gives 248 |
// 7 = 255, and 16 gives 128 | 4 = 132.
inline int Expand5(int v) {
	return (v << 3) | (v >> 2);
}
inline int Expand6(int v) {
	return (v << 2) | (v >> 4);
}

// Byte to component, -1..1.
inline float ToComponent(int b) {
	// No byte maps to exactly 0: 127 gives about -0.0039 and 128 about +0.0039.
	return static_cast<float>(b) / 255.0f * 2.0f - 1.0f;
}

// Component to byte: the rotated layouts and DXN2 truncate, the renormalised ones round.
// NaN gives 0, so no float reaches an undefined cast.
inline uint8_t ClampToByte(float f) {
	// Written as a negated test because NaN fails every comparison: f < 0 would let it through to
	// the cast.
	if (!(f >= 0.0f)) {
		return 0;
	}
	if (f >= 255.0f) {
		return 255;
	}
	return static_cast<uint8_t>(static_cast<int>(f));
}
inline uint8_t ComponentTruncated(float v) {
	// A component of 0 becomes 127.5 and is cut to 127; ComponentRounded makes it 128.
	return ClampToByte((v + 1.0f) * 0.5f * 255.0f);
}
inline uint8_t ComponentRounded(float v) {
	return ClampToByte((v + 1.0f) * 0.5f * 255.0f + 0.5f);
}

inline float DerivedZ(float x, float y) {
	// Decoded x and y can lie outside the unit circle: 0.8 and 0.8 leave -0.28, whose root would
	// be NaN. Such normals get z = 0, which is stored as byte 127.
	const float zz = 1.0f - x * x - y * y;
	return zz < 0.0f ? 0.0f : std::sqrt(zz);
}

inline float AngleFromCode(int code) {
	return -(static_cast<float>(code) / 255.0f) * kuMath::PI;
}
inline int DivisorFromCode(int code) {
	// Gives 1..32, never 0, which the integer divisions by it rely on. For a code expanded from
	// five bits the shift recovers the field, so field 3 (byte 24) gives 4.
	return (code >> 3) + 1;
}

// Normalises (x, y, z) with the engine's guarded inverse square root.
inline void Renormalize(float& x, float& y, float& z) {
	const float inv = kuMath::InvSqrt(x * x + y * y + z * z);
	x *= inv;
	y *= inv;
	z *= inv;
}

// Normal bytes from x and y, with z the unit vector's remainder.
inline void PutDerivedNormal(uint8_t* px, float nx, float ny) {
	px[0] = ComponentTruncated(nx);
	px[1] = ComponentTruncated(ny);
	px[2] = ComponentTruncated(DerivedZ(nx, ny));
}

// Renormalises every pixel of a block: x from byte xByte, y and z from bytes 1 and 2, the result in bytes 0..2.
inline void RenormalizeBlock(uint8_t* block, int xByte) {
	for (int p = 0; p < 16; p++) {
		uint8_t* px = block + p * 4;
		// All three components are read before any is written, since xByte may be 0. When xByte is
		// 3, byte 3 keeps the stored x in the output.
		float nx = ToComponent(px[xByte]);
		float ny = ToComponent(px[1]);
		float nz = ToComponent(px[2]);
		Renormalize(nx, ny, nz);
		px[0] = ComponentRounded(nx);
		px[1] = ComponentRounded(ny);
		px[2] = ComponentRounded(nz);
	}
}

// Indexed by the stored palette index, giving the entry's place from low to high. With four
// colours the order is colour 1, entry 3, entry 2, colour 0; with three, entry 3 is black and so
// comes first, then colour 0, the midpoint and colour 1.
constexpr uint8_t kColorRanks4[4] = {3, 0, 2, 1};
constexpr uint8_t kColorRanks3[4] = {1, 3, 2, 0};
// The alpha counterparts: with eight values alpha 0 is the highest and alpha 1 the lowest; with
// six, entries 6 and 7 are the constants 0 and 255 and take the outer ranks 0 and 7.
constexpr uint8_t kAlphaRanks8[8] = {7, 0, 6, 5, 4, 3, 2, 1};
constexpr uint8_t kAlphaRanks6[8] = {1, 6, 2, 3, 4, 5, 0, 7};

}  // namespace

// ---- reading

void kuDxtDecoder::Begin(const uint8_t* in, int w, int h) {
	width = w;
	height = h;
	inData = in;
}

uint16_t kuDxtDecoder::ReadUShort() {
	// Built from single bytes, so neither the host's byte order nor the alignment of inData
	// matters.
	const uint16_t v = static_cast<uint16_t>(inData[0] | (inData[1] << 8));
	inData += 2;
	return v;
}

uint32_t kuDxtDecoder::ReadUInt() {
	// Each byte is widened before its shift: a byte of 128 or more shifted by 24 would overflow a
	// signed int.
	const uint32_t v = static_cast<uint32_t>(inData[0]) | (static_cast<uint32_t>(inData[1]) << 8) |
	                   (static_cast<uint32_t>(inData[2]) << 16) | (static_cast<uint32_t>(inData[3]) << 24);
	inData += 4;
	return v;
}

// ---- block operations

void kuDxtDecoder::DecodeColorValues(uint8_t* block, bool forceFourColors, bool writeAlpha) {
	const uint16_t c0 = ReadUShort();
	const uint16_t c1 = ReadUShort();
	const uint32_t indices = ReadUInt();
	uint8_t palette[4][4];
	palette[0][0] = static_cast<uint8_t>(Expand5(c0 >> 11));
	palette[0][1] = static_cast<uint8_t>(Expand6((c0 >> 5) & 63));
	palette[0][2] = static_cast<uint8_t>(Expand5(c0 & 31));
	palette[0][3] = 255;
	palette[1][0] = static_cast<uint8_t>(Expand5(c1 >> 11));
	palette[1][1] = static_cast<uint8_t>(Expand6((c1 >> 5) & 63));
	palette[1][2] = static_cast<uint8_t>(Expand5(c1 & 31));
	palette[1][3] = 255;
	// Equal words count as three-colour mode. With reds of 255 and 0, four colours give 170 and 85
	// for entries 2 and 3; three colours give 127 and black.
	if (c1 < c0 || forceFourColors) {
		for (int c = 0; c < 3; c++) {
			palette[2][c] = static_cast<uint8_t>((2 * palette[0][c] + palette[1][c]) / 3);
			palette[3][c] = static_cast<uint8_t>((palette[0][c] + 2 * palette[1][c]) / 3);
		}
		palette[3][3] = 255;
	} else {
		for (int c = 0; c < 3; c++) {
			palette[2][c] = static_cast<uint8_t>((palette[0][c] + palette[1][c]) / 2);
			palette[3][c] = 0;
		}
		palette[3][3] = 0;
	}
	palette[2][3] = 255;
	// With three bytes copied, byte 3 keeps what an earlier DecodeAlphaValues put there, even for
	// pixels that pick the black entry.
	const int bytes = writeAlpha ? 4 : 3;
	for (int p = 0; p < 16; p++) {
		memcpy(block + p * 4, palette[(indices >> (2 * p)) & 3], static_cast<size_t>(bytes));
	}
}

void kuDxtDecoder::DecodeAlphaValues(uint8_t* block, int channel) {
	const int a0 = inData[0];
	const int a1 = inData[1];
	uint64_t bits = 0;
	for (int i = 0; i < 6; i++) {
		// Sixteen 3-bit indices fill 48 bits, and some straddle byte borders, so all six bytes are
		// joined before any index is taken.
		bits |= static_cast<uint64_t>(inData[2 + i]) << (8 * i);
	}
	inData += 8;
	int palette[8];
	palette[0] = a0;
	palette[1] = a1;
	// Equal end points take the six-value branch. Ends 255 and 0 give entry 2 as 6 * 255 / 7 =
	// 218; ends 0 and 255 give it as 255 / 5 = 51.
	if (a1 < a0) {
		for (int k = 2; k < 8; k++) {
			palette[k] = ((8 - k) * a0 + (k - 1) * a1) / 7;
		}
	} else {
		for (int k = 2; k < 6; k++) {
			palette[k] = ((6 - k) * a0 + (k - 1) * a1) / 5;
		}
		palette[6] = 0;
		palette[7] = 255;
	}
	channel &= 3;
	for (int p = 0; p < 16; p++) {
		block[p * 4 + channel] = static_cast<uint8_t>(palette[(bits >> (3 * p)) & 7]);
	}
}

void kuDxtDecoder::DecodeCTX1Values(uint8_t* block) {
	const int x0 = inData[0], y0 = inData[1], x1 = inData[2], y1 = inData[3];
	inData += 4;
	const uint32_t indices = ReadUInt();
	// Two byte pairs are interpolated together under one 2-bit index. There is no mode test: the
	// order of the ends changes nothing. Bytes 2 and 3 of the pixels are left alone.
	const int palette[4][2] = {
	    {x0, y0}, {x1, y1}, {(2 * x0 + x1) / 3, (2 * y0 + y1) / 3}, {(x0 + 2 * x1) / 3, (y0 + 2 * y1) / 3}};
	for (int p = 0; p < 16; p++) {
		const int* e = palette[(indices >> (2 * p)) & 3];
		block[p * 4 + 0] = static_cast<uint8_t>(e[0]);
		block[p * 4 + 1] = static_cast<uint8_t>(e[1]);
	}
}

void kuDxtDecoder::DecodeNormalYValues(uint8_t* block, int channel, uint8_t& c0Red, uint8_t& c0Blue) {
	const uint16_t c0 = ReadUShort();
	const uint16_t c1 = ReadUShort();
	const uint32_t indices = ReadUInt();
	const int g0 = Expand6((c0 >> 5) & 63);
	const int g1 = Expand6((c1 >> 5) & 63);
	const int palette[4] = {g0, g1, (2 * g0 + g1) / 3, (g0 + 2 * g1) / 3};
	channel &= 3;
	for (int p = 0; p < 16; p++) {
		block[p * 4 + channel] = static_cast<uint8_t>(palette[(indices >> (2 * p)) & 3]);
	}
	// Red and blue of colour 0 serve the whole block as parameters, not as pixel data; those of
	// colour 1 are ignored.
	c0Red = static_cast<uint8_t>(Expand5(c0 >> 11));
	c0Blue = static_cast<uint8_t>(Expand5(c0 & 31));
}

void kuDxtDecoder::DecomposeColorBlock(uint8_t colors[2][4], uint8_t ranks[16], bool forceFourColors) {
	const uint16_t c0 = ReadUShort();
	const uint16_t c1 = ReadUShort();
	const uint32_t indices = ReadUInt();
	const uint16_t words[2] = {c0, c1};
	for (int i = 0; i < 2; i++) {
		colors[i][0] = static_cast<uint8_t>(Expand5(words[i] >> 11));
		colors[i][1] = static_cast<uint8_t>(Expand6((words[i] >> 5) & 63));
		colors[i][2] = static_cast<uint8_t>(Expand5(words[i] & 31));
	}
	// The same mode test as in DecodeColorValues; the two must agree or the ranks would describe
	// another palette.
	const uint8_t* table = (c1 < c0 || forceFourColors) ? kColorRanks4 : kColorRanks3;
	for (int p = 0; p < 16; p++) {
		ranks[p] = table[(indices >> (2 * p)) & 3];
	}
}

void kuDxtDecoder::DecomposeAlphaBlock(uint8_t colors[2][4], uint8_t ranks[16]) {
	const int a0 = inData[0];
	const int a1 = inData[1];
	uint64_t bits = 0;
	for (int i = 0; i < 6; i++) {
		bits |= static_cast<uint64_t>(inData[2 + i]) << (8 * i);
	}
	inData += 8;
	colors[0][3] = static_cast<uint8_t>(a0);
	colors[1][3] = static_cast<uint8_t>(a1);
	const uint8_t* table = a1 < a0 ? kAlphaRanks8 : kAlphaRanks6;
	for (int p = 0; p < 16; p++) {
		ranks[p] = table[(bits >> (3 * p)) & 7];
	}
}

// ---- pixel operations

void kuDxtDecoder::UnRotateNormals(const uint8_t* block, float* normals, uint8_t angleCode, uint8_t scaleCode) {
	const int s = DivisorFromCode(scaleCode);
	const float theta = AngleFromCode(angleCode);
	const float sn = sinf(theta);
	const float cs = cosf(theta);
	for (int p = 0; p < 16; p++) {
		const float x = ToComponent(block[p * 4 + 0]);
		// The integer division drops the fraction towards 128: with a divisor of 4, byte 200 gives
		// 72 / 4 + 128 = 146, and byte 125 gives 128.
		const float y = ToComponent((block[p * 4 + 1] - 128) / s + 128);
		// A plane rotation by theta: angle code 255 means -pi and turns (x, y) into (-x, -y). The
		// results stay unclamped floats, and floats 2 and 3 of each pixel are not written.
		normals[p * 4 + 0] = x * cs - y * sn;
		normals[p * 4 + 1] = x * sn + y * cs;
	}
}

void kuDxtDecoder::BiasScaleNormals(const uint8_t* block, float* normals, uint8_t biasCode, uint8_t scaleCode) {
	const float s = static_cast<float>(DivisorFromCode(scaleCode));
	for (int p = 0; p < 16; p++) {
		normals[p * 4 + 0] = ToComponent(block[p * 4 + 0]);
		// Divided as floats, so the fraction survives, unlike in BiasScaleNormalY. Byte 128 lands
		// on biasCode - 4 whatever the scale.
		const float yb = static_cast<float>(block[p * 4 + 1] - 128) / s + static_cast<float>(biasCode - 4);
		normals[p * 4 + 1] = yb / 255.0f * 2.0f - 1.0f;
	}
}

void kuDxtDecoder::BiasScaleNormalY(uint8_t* block, int channel, uint8_t biasCode, uint8_t scaleCode) {
	const int s = DivisorFromCode(scaleCode);
	channel &= 3;
	for (int p = 0; p < 16; p++) {
		uint8_t& b = block[p * 4 + channel];
		b = static_cast<uint8_t>((b - 128) / s + biasCode - 4);
	}
}

int kuDxtDecoder::UShortSqrt(uint16_t value) {
	int op = value;
	int res = 0;
	int one = 1 << 14;
	// Starts at the largest power of four not above the value. For 0 it falls to 0, which ends
	// this loop and skips the next.
	while (one > op) {
		one >>= 2;
	}
	// Settles one result bit a round, without multiplying. For 10, one starts at 4: op becomes 6
	// and res 4; then one is 1, op becomes 1 and res 3, the answer.
	while (one != 0) {
		if (op >= res + one) {
			op -= res + one;
			res += 2 * one;
		}
		res >>= 1;
		one >>= 2;
	}
	return res;
}

void kuDxtDecoder::DeriveNormalZValues(uint8_t* block) {
	for (int p = 0; p < 16; p++) {
		const int x = block[p * 4 + 0] - 127;
		const int y = block[p * 4 + 1] - 127;
		// Outside the unit disc the difference would wrap in 16 bits; such normals lie flat.
		const int d = 16383 - x * x - y * y;
		// The root is at most 127, as 128 squared is 16384, so the sum never exceeds 255.
		block[p * 4 + 2] = static_cast<uint8_t>(128 + UShortSqrt(static_cast<uint16_t>(d < 0 ? 0 : d)));
	}
}

// ---- placement

void kuDxtDecoder::EmitBlock(uint8_t* outPtr, int x, int y, const uint8_t* block) const {
	// At the right and bottom edges only part of the block is copied: with width 6 and x = 4, two
	// columns. A count below zero would turn into a huge size in memcpy, hence the return below.
	const int columns = width - x < 4 ? width - x : 4;
	const int rows = height - y < 4 ? height - y : 4;
	if (columns <= 0 || rows <= 0) {
		return;
	}
	uint8_t* dst = outPtr + (static_cast<int64_t>(y) * width + x) * 4;
	for (int r = 0; r < rows; r++) {
		memcpy(dst, block + r * 16, static_cast<size_t>(columns) * 4);
		dst += static_cast<int64_t>(width) * 4;
	}
}

void kuDxtDecoder::EmitRanks(uint8_t* rankImage, int x, int y, const uint8_t ranks[16]) const {
	// Clips as EmitBlock does but has no test for an empty result: ForEachBlock passes only
	// positions inside the image, so at least one column and row remain.
	const int columns = width - x < 4 ? width - x : 4;
	const int rows = height - y < 4 ? height - y : 4;
	uint8_t* dst = rankImage + static_cast<int64_t>(y) * width + x;
	for (int r = 0; r < rows; r++) {
		memcpy(dst, ranks + r * 4, static_cast<size_t>(columns));
		dst += width;
	}
}

// ---- image operations

namespace {

// Walks the blocks of an image in input order; decode(block) reads one block's data.
template <class Decode>
void ForEachBlock(int width, int height, Decode&& decode) {
	if (width <= 0 || height <= 0) {
		return;
	}
	for (int y = 0; y < height; y += 4) {
		for (int x = 0; x < width; x += 4) {
			decode(x, y);
		}
	}
}

}  // namespace

void kuDxtDecoder::DecompressImageDXT1(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		DecodeColorValues(block, false, true);
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressImageDXT5(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		// The alpha block comes first in the input, and the colour decode after it leaves byte 3
		// untouched.
		DecodeAlphaValues(block, 3);
		DecodeColorValues(block, true, false);
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressImageDXT5_nVidia7x(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		DecodeAlphaValues(block, 3);
		DecodeColorValues(block, false, false);
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressYCoCgDXT5(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	DecompressImageDXT5_nVidia7x(inBuf, outBuf, w, h);
	// Needed although the decode has its own test: two negative sizes would multiply to a positive
	// count.
	if (w <= 0 || h <= 0) {
		return;
	}
	const int64_t count = static_cast<int64_t>(w) * h;
	for (int64_t i = 0; i < count; i++) {
		uint8_t* p = outBuf + i * 4;
		// Byte 2 holds the chroma scale code, so it is read before it is cleared. Byte 24 gives a
		// divisor of 4, which brings a chroma byte of 200 back to 146.
		const int s = (p[2] >> 3) + 1;
		p[2] = 0;
		p[0] = static_cast<uint8_t>((p[0] - 128) / s + 128);
		p[1] = static_cast<uint8_t>((p[1] - 128) / s + 128);
	}
}

void kuDxtDecoder::DecompressYCoCgCTX1DXT5A(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		DecodeAlphaValues(block, 3);
		// Neither decoder writes byte 2, so it stays at the 0 the block was initialised with.
		DecodeCTX1Values(block);
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressNormalMapDXT1(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		DecodeColorValues(block, false, true);
		// The angle for the whole block is taken from the first pixel's blue, before the loop,
		// because PutDerivedNormal overwrites byte 2 with z.
		const float theta = AngleFromCode(block[2]);
		const float sn = sinf(theta);
		const float cs = cosf(theta);
		for (int p = 0; p < 16; p++) {
			uint8_t* px = block + p * 4;
			const float nx = ToComponent(px[0]);
			const float ny = ToComponent(px[1]);
			const float rx = nx * cs - ny * sn;
			const float ry = nx * sn + ny * cs;
			PutDerivedNormal(px, rx, ry);
		}
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressNormalMapDXT1Renormalize(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		DecodeColorValues(block, false, true);
		RenormalizeBlock(block, 0);
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressNormalMapDXT5(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	float normals[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		// x comes from the alpha block and y from the green of the colour block, whose colour 0
		// also carries the angle in red and the scale in blue.
		DecodeAlphaValues(block, 0);
		uint8_t angleCode = 0;
		uint8_t scaleCode = 0;
		DecodeNormalYValues(block, 1, angleCode, scaleCode);
		UnRotateNormals(block, normals, angleCode, scaleCode);
		for (int p = 0; p < 16; p++) {
			uint8_t* px = block + p * 4;
			const float nx = normals[p * 4 + 0];
			const float ny = normals[p * 4 + 1];
			PutDerivedNormal(px, nx, ny);
			px[3] = 0;
		}
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressNormalMapDXT5Renormalize(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		// x travels in the alpha block, y and z in green and blue; the decoded red is overwritten
		// without being used.
		DecodeAlphaValues(block, 3);
		DecodeColorValues(block, false, false);
		RenormalizeBlock(block, 3);
		EmitBlock(outBuf, x, y, block);
	});
}

void kuDxtDecoder::DecompressNormalMapDXN2(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(inBuf, w, h);
	uint8_t block[64] = {};
	ForEachBlock(w, h, [&](int x, int y) {
		// Two alpha blocks in a row, x and then y, each with its own end points and mode.
		DecodeAlphaValues(block, 0);
		DecodeAlphaValues(block, 1);
		for (int p = 0; p < 16; p++) {
			uint8_t* px = block + p * 4;
			const float nx = ToComponent(px[0]);
			const float ny = ToComponent(px[1]);
			PutDerivedNormal(px, nx, ny);
			px[3] = 0;
		}
		EmitBlock(outBuf, x, y, block);
	});
}

// ---- decomposition

void kuDxtDecoder::DecomposeImageDXT1(const uint8_t* inBuf, uint8_t* rankImage, uint8_t* colors0, uint8_t* colors1,
                                      int w, int h) {
	Begin(inBuf, w, h);
	// Bytes in one row of the end-point planes, with a partial block counted whole: width 6 gives
	// 8, so the block at pixel (4, 4) is stored at 8 + 4 = 12.
	const int64_t planeRow = static_cast<int64_t>((w + 3) / 4) * 4;
	ForEachBlock(w, h, [&](int x, int y) {
		uint8_t colors[2][4] = {};
		uint8_t ranks[16];
		DecomposeColorBlock(colors, ranks, false);
		EmitRanks(rankImage, x, y, ranks);
		const int64_t at = (y / 4) * planeRow + (x / 4) * 4;
		colors[0][3] = colors[1][3] = 255;
		memcpy(colors0 + at, colors[0], 4);
		memcpy(colors1 + at, colors[1], 4);
	});
}

void kuDxtDecoder::DecomposeImageDXT5(const uint8_t* inBuf, uint8_t* rankImage, uint8_t* colorRankImage,
                                      uint8_t* colors0, uint8_t* colors1, int w, int h) {
	Begin(inBuf, w, h);
	const int64_t planeRow = static_cast<int64_t>((w + 3) / 4) * 4;
	ForEachBlock(w, h, [&](int x, int y) {
		uint8_t colors[2][4] = {};
		uint8_t ranks[16];
		DecomposeAlphaBlock(colors, ranks);
		// Must be written out before the next call, which reuses ranks for the colour indices.
		EmitRanks(rankImage, x, y, ranks);
		// Runs even when no colour ranks are wanted, since it moves the read position past the
		// colour block and fills the end points. It leaves the fourth bytes, so the alphas stay in
		// place.
		DecomposeColorBlock(colors, ranks, true);
		if (colorRankImage != nullptr) {
			EmitRanks(colorRankImage, x, y, ranks);
		}
		const int64_t at = (y / 4) * planeRow + (x / 4) * 4;
		memcpy(colors0 + at, colors[0], 4);
		memcpy(colors1 + at, colors[1], 4);
	});
}
