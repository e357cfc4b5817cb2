/*
 * Shrinks, resizes, flips, transposes and recolours four-byte pictures on the CPU. The three mip
 * functions share NextMipSize and AllocPicture and differ in what they average: stored bytes,
 * linear light looked up in mip_gammaTable, or decoded normals with specularity in alpha. The
 * linear-light one turns its averages back into bytes through gammaThresholds_t, whose tables are
 * built once and then only read. Functions that change the size leave their input alone and return
 * a new picture, while the flips, the transpose, the blend and the divergence pass write into the
 * buffer they are given.
 */
#include "renderer/images/ImageProcess.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/math/Math.h"
#include "renderer/world/RenderMemory.h"

// (i / 255)^2.2, to six decimals
const float mip_gammaTable[256] = {
    0.000000f, 0.000005f, 0.000023f, 0.000057f, 0.000107f, 0.000175f, 0.000262f, 0.000367f, 0.000493f, 0.000638f,
    0.000805f, 0.000992f, 0.001202f, 0.001433f, 0.001687f, 0.001963f, 0.002263f, 0.002586f, 0.002932f, 0.003303f,
    0.003697f, 0.004116f, 0.004560f, 0.005028f, 0.005522f, 0.006041f, 0.006585f, 0.007155f, 0.007751f, 0.008373f,
    0.009021f, 0.009696f, 0.010398f, 0.011126f, 0.011881f, 0.012664f, 0.013473f, 0.014311f, 0.015175f, 0.016068f,
    0.016988f, 0.017936f, 0.018913f, 0.019918f, 0.020951f, 0.022013f, 0.023104f, 0.024223f, 0.025371f, 0.026549f,
    0.027755f, 0.028991f, 0.030257f, 0.031551f, 0.032876f, 0.034230f, 0.035614f, 0.037029f, 0.038473f, 0.039947f,
    0.041452f, 0.042987f, 0.044553f, 0.046149f, 0.047776f, 0.049433f, 0.051122f, 0.052842f, 0.054592f, 0.056374f,
    0.058187f, 0.060032f, 0.061907f, 0.063815f, 0.065754f, 0.067725f, 0.069727f, 0.071761f, 0.073828f, 0.075926f,
    0.078057f, 0.080219f, 0.082414f, 0.084642f, 0.086901f, 0.089194f, 0.091518f, 0.093876f, 0.096266f, 0.098689f,
    0.101145f, 0.103634f, 0.106156f, 0.108711f, 0.111299f, 0.113921f, 0.116576f, 0.119264f, 0.121986f, 0.124741f,
    0.127530f, 0.130352f, 0.133209f, 0.136099f, 0.139022f, 0.141980f, 0.144972f, 0.147998f, 0.151058f, 0.154152f,
    0.157281f, 0.160444f, 0.163641f, 0.166872f, 0.170138f, 0.173439f, 0.176774f, 0.180144f, 0.183549f, 0.186989f,
    0.190463f, 0.193972f, 0.197516f, 0.201096f, 0.204710f, 0.208360f, 0.212044f, 0.215764f, 0.219520f, 0.223310f,
    0.227137f, 0.230998f, 0.234895f, 0.238828f, 0.242796f, 0.246800f, 0.250840f, 0.254916f, 0.259027f, 0.263175f,
    0.267358f, 0.271577f, 0.275833f, 0.280124f, 0.284452f, 0.288816f, 0.293216f, 0.297653f, 0.302125f, 0.306635f,
    0.311180f, 0.315763f, 0.320382f, 0.325037f, 0.329729f, 0.334458f, 0.339223f, 0.344026f, 0.348865f, 0.353741f,
    0.358654f, 0.363604f, 0.368591f, 0.373615f, 0.378676f, 0.383775f, 0.388910f, 0.394083f, 0.399293f, 0.404541f,
    0.409826f, 0.415148f, 0.420508f, 0.425905f, 0.431340f, 0.436813f, 0.442323f, 0.447871f, 0.453456f, 0.459080f,
    0.464741f, 0.470440f, 0.476177f, 0.481952f, 0.487765f, 0.493616f, 0.499505f, 0.505432f, 0.511398f, 0.517401f,
    0.523443f, 0.529523f, 0.535642f, 0.541798f, 0.547994f, 0.554227f, 0.560499f, 0.566810f, 0.573159f, 0.579547f,
    0.585973f, 0.592438f, 0.598942f, 0.605484f, 0.612066f, 0.618686f, 0.625345f, 0.632043f, 0.638779f, 0.645555f,
    0.652370f, 0.659224f, 0.666117f, 0.673049f, 0.680020f, 0.687031f, 0.694081f, 0.701170f, 0.708298f, 0.715465f,
    0.722672f, 0.729919f, 0.737205f, 0.744530f, 0.751895f, 0.759300f, 0.766744f, 0.774227f, 0.781751f, 0.789314f,
    0.796917f, 0.804559f, 0.812241f, 0.819964f, 0.827726f, 0.835528f, 0.843370f, 0.851252f, 0.859174f, 0.867136f,
    0.875138f, 0.883180f, 0.891262f, 0.899385f, 0.907547f, 0.915750f, 0.923993f, 0.932277f, 0.940601f, 0.948965f,
    0.957370f, 0.965815f, 0.974300f, 0.982826f, 0.991393f, 1.000000f,
};

namespace {

// 1 / 2.2 as a float, applied in double precision.
const double mipGammaBack = 1.0f / 2.2f;

// Halves round down, so 5 x 3 becomes 2 x 1, and a side that has reached 1 stays there: 1 x 8
// becomes 1 x 4. The mip functions turn 1 x 1 away before they call this, because it would come
// back as 1 x 1 and a chain of levels would never end.
void NextMipSize(int width, int height, int& newWidth, int& newHeight) {
	newWidth = width >> 1;
	newHeight = height >> 1;
	if (newWidth == 0) {
		newWidth = 1;
	}
	if (newHeight == 0) {
		newHeight = 1;
	}
}

// The size is computed in int, so callers must keep width * height * 4 within that range. An 8192
// x 8192 picture needs 268435456 bytes, which fits.
uint8_t* AllocPicture(int width, int height) {
	return static_cast<uint8_t*>(R_StaticAlloc(width * height * 4));
}

// The byte of a linear value: pow in double precision, then single, times 255, truncated.
uint8_t GammaByteExact(float linear) {
	// A linear 0.5 gives 0.7297 after the power, 186.08 after scaling, and so the byte 186.
	const float v = static_cast<float>(std::pow(static_cast<double>(linear), mipGammaBack)) * 255.0f;
	// The negated test also catches NaN. Converting NaN or an out-of-range float to a byte is
	// undefined in C++, so both ends are settled before the cast.
	if (!(v > 0.0f)) {
		return 0;
	}
	if (v >= 255.0f) {
		return 255;
	}
	return static_cast<uint8_t>(v);
}

// The same bytes without a pow per channel. threshold[b] is the smallest float whose
// byte is at least b (the byte never falls as the value grows); start[] holds the byte
// at the low end of each range of float bit patterns 2^18 wide, so a value finds its
// byte from there in a step or two.
struct gammaThresholds_t {
	// Dropping the low 18 bits of a float keeps its exponent and the top five mantissa bits, so
	// each power of two is cut into 32 ranges. 0x3F800000 is the pattern of 1.0f, which makes 4064
	// ranges below 1 and one last entry for 1 itself.
	static const int SHIFT = 18;
	static const int STARTS = (0x3F800000 >> SHIFT) + 1;  // up to 1.0f
	float threshold[257];
	uint8_t start[STARTS];
	gammaThresholds_t() {
		threshold[0] = 0.0f;
		for (int b = 1; b < 256; b++) {
			// Binary search over bit patterns instead of values: non-negative floats sort in the
			// same order as their patterns read as integers, so this lands on the exact first
			// float that reaches b. The upper end starts at 1.0f, which gives 255 and so satisfies
			// every b.
			uint32_t low = 0, high = std::bit_cast<uint32_t>(1.0f);
			while (low < high) {
				const uint32_t mid = low + (high - low) / 2;
				if (GammaByteExact(std::bit_cast<float>(mid)) >= b) {
					high = mid;
				} else {
					low = mid + 1;
				}
			}
			threshold[b] = std::bit_cast<float>(low);
		}
		threshold[256] = kuMath::INFINITY;  // stops the walk at 255
		for (int i = 0; i < STARTS; i++) {
			start[i] = GammaByteExact(std::bit_cast<float>(static_cast<uint32_t>(i) << SHIFT));
		}
	}
	uint8_t Byte(float linear) const {
		const uint32_t bits = std::bit_cast<uint32_t>(linear);
		// Seen as unsigned, negative floats have the top bit set and a positive NaN lies above the
		// pattern of 1.0f, so one compare keeps them all from indexing past start[]. NaN fails the
		// second test and gives 0.
		if (bits >= 0x3F800000u) {
			return linear >= 1.0f ? 255 : 0;  // 1 and above, or negative
		}
		// The entry belongs to the lowest value of the range, so it can be too small for this
		// value but never too large, and the walk has to go upward only.
		int b = start[bits >> SHIFT];
		while (threshold[b + 1] <= linear) {
			b++;
		}
		return static_cast<uint8_t>(b);
	}
};

// Neighbour index that wraps around any side, powers of two or not.
inline int Wrap(int v, int size) {
	// Corrects by one size at most, so v must lie from -size to 2 * size - 1. Steps of one pixel
	// satisfy this even for size 1, where both neighbours are the pixel itself.
	return v < 0 ? v + size : (v >= size ? v - size : v);
}

}  // namespace

uint8_t* R_MipMap(const uint8_t* in, int width, int height) {
	if (width < 1 || height < 1 || width + height == 2) {
		return nullptr;
	}
	int newWidth, newHeight;
	NextMipSize(width, height, newWidth, newHeight);
	uint8_t* out = AllocPicture(newWidth, newHeight);
	uint8_t* o = out;
	// A picture one pixel wide or high is a single run of pixels in memory, so the same loop
	// serves both directions, taking two pixels (8 bytes) per output pixel. For 1 x 5 it makes two
	// pixels out of the first four and leaves the fifth unread.
	if (width == 1 || height == 1) {
		const int count = newWidth * newHeight;
		for (int k = 0; k < count; k++, o += 4) {
			const uint8_t* a = in + k * 8;
			for (int c = 0; c < 4; c++) {
				o[c] = static_cast<uint8_t>((a[c] + a[c + 4]) >> 1);
			}
		}
		return out;
	}
	const int row = width * 4;
	for (int y = 0; y < newHeight; y++) {
		// The source row is worked out afresh from y, so an unread odd last column does not shift
		// the rows below it.
		const uint8_t* a = in + (2 * y) * row;
		const uint8_t* b = a + row;
		for (int x = 0; x < newWidth; x++, a += 8, b += 8, o += 4) {
			for (int c = 0; c < 4; c++) {
				o[c] = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
			}
		}
	}
	return out;
}

uint8_t* R_MipMapWithGamma(const uint8_t* in, int width, int height) {
	if (width < 1 || height < 1 || width + height == 2) {
		return nullptr;
	}
	// Built on the first call, at the cost of some twelve thousand pow calls. C++ guards the
	// construction of a local static, so threads arriving together wait for one complete table.
	static const gammaThresholds_t thresholds;
	const float* table = mip_gammaTable;
	int newWidth, newHeight;
	NextMipSize(width, height, newWidth, newHeight);
	uint8_t* out = AllocPicture(newWidth, newHeight);
	uint8_t* o = out;
	if (width == 1 || height == 1) {
		const int count = newWidth * newHeight;
		for (int k = 0; k < count; k++, o += 4) {
			const uint8_t* a = in + k * 8;
			for (int c = 0; c < 4; c++) {
				o[c] = thresholds.Byte((table[a[c]] + table[a[c + 4]]) * 0.5f);
			}
		}
		return out;
	}
	const int row = width * 4;
	for (int y = 0; y < newHeight; y++) {
		const uint8_t* a = in + (2 * y) * row;
		const uint8_t* b = a + row;
		for (int x = 0; x < newWidth; x++, a += 8, b += 8, o += 4) {
			for (int c = 0; c < 4; c++) {
				// Two black and two white pixels average to 0.5 in linear light and come back as
				// 186, where the plain byte average of R_MipMap gives 127.
				o[c] = thresholds.Byte((table[a[c]] + table[a[c + 4]] + table[b[c]] + table[b[c + 4]]) * 0.25f);
			}
		}
	}
	return out;
}

uint8_t* R_MipMapWithAlphaSpecularity(const uint8_t* in, int width, int height) {
	if (width < 1 || height < 1 || width + height == 2) {
		common->FatalError("R_MipMapWithAlphaMin called with size %i,%i", width, height);
	}
	const int count = width * height;
	// Decoding the whole picture once up front lets the averages below work on signed normals;
	// this scratch buffer takes 16 bytes per pixel and is released before the return.
	float* values = static_cast<float*>(R_StaticAlloc(count * 4 * static_cast<int>(sizeof(float))));
	for (int i = 0; i < count; i++) {
		for (int c = 0; c < 3; c++) {
			// Maps 0..255 onto -1..1. No byte gives exactly 0 on this scale: 127 and 128 fall just
			// either side of it.
			values[i * 4 + c] = static_cast<float>(in[i * 4 + c] / 255.0 * 2.0 - 1.0);
		}
		values[i * 4 + 3] = static_cast<float>(in[i * 4 + 3] / 255.0);
	}
	int newWidth, newHeight;
	NextMipSize(width, height, newWidth, newHeight);
	uint8_t* out = AllocPicture(newWidth, newHeight);
	const bool line = width == 1 || height == 1;
	for (int y = 0; y < newHeight; y++) {
		for (int x = 0; x < newWidth; x++) {
			int samples[4];
			int n;
			if (line) {
				// Sample numbers count pixels, not bytes. One of newWidth and newHeight is 1 here,
				// so k runs straight along the line.
				const int k = y * newWidth + x;
				samples[0] = 2 * k;
				samples[1] = 2 * k + 1;
				n = 2;
			} else {
				samples[0] = (2 * y) * width + 2 * x;
				samples[1] = samples[0] + 1;
				samples[2] = samples[0] + width;
				samples[3] = samples[2] + 1;
				n = 4;
			}
			float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
			for (int s = 0; s < n; s++) {
				for (int c = 0; c < 4; c++) {
					sum[c] += values[samples[s] * 4 + c];
				}
			}
			const float inv = 1.0f / n;
			float nx = sum[0] * inv, ny = sum[1] * inv, nz = sum[2] * inv;
			const float lengthSqr = nx * nx + ny * ny + nz * nz;
			// The length must be taken before renormalising, as it measures how well the normals
			// agree. Two equal unit normals average to length 1 and keep the full specularity; two
			// at right angles average to about 0.707 and keep about 71 percent of it.
			const float length = kuMath::Sqrt(lengthSqr);
			const float scale = kuMath::InvSqrt(lengthSqr);
			nx *= scale;
			ny *= scale;
			nz *= scale;
			// Byte triples need not be unit vectors: (255, 255, 255) decodes to length 1.73. The
			// cap keeps such a block from raising the specularity above its average.
			float shine = sum[3] * inv * (length < 1.0f ? length : 1.0f);
			uint8_t* o = out + (y * newWidth + x) * 4;
			const float channels[4] = {(nx + 1.0f) * 127.5f, (ny + 1.0f) * 127.5f, (nz + 1.0f) * 127.5f,
			                           shine * 255.0f};
			for (int c = 0; c < 4; c++) {
				// Adding a half before the truncating cast rounds to the nearest byte, and the
				// negated test turns NaN into 0.
				const float v = channels[c] + 0.5f;
				o[c] = !(v > 0.0f) ? 0 : (v >= 255.0f ? 255 : static_cast<uint8_t>(v));
			}
		}
	}
	R_StaticFree(values);
	return out;
}

uint8_t* R_ResampleTexture(const uint8_t* in, int inwidth, int inheight, int outwidth, int outheight) {
	// The clamped size is not reported back, so a caller that asks for more than 4096 has to apply
	// the same limit to know the size of the picture it receives.
	if (outwidth > 4096) {
		outwidth = 4096;
	}
	if (outheight > 4096) {
		outheight = 4096;
	}
	if (inwidth < 1 || inheight < 1 || outwidth < 1 || outheight < 1) {
		return nullptr;
	}
	uint8_t* out = AllocPicture(outwidth, outheight);
	// One allocation holds both offset lists, and freeing first releases second too.
	int* first = static_cast<int*>(R_StaticAlloc(outwidth * 2 * static_cast<int>(sizeof(int))));
	int* second = first + outwidth;
	// 16.16 fixed-point source pixels per output pixel. The samples sit a quarter and three
	// quarters of the way across each output pixel: going from 4 wide to 2, step is 131072, first
	// becomes 0 and 8, second 4 and 12, as byte offsets. The largest offset stays below inwidth
	// pixels because the last sample falls short of the full width.
	const int64_t step = static_cast<int64_t>(inwidth) * 65536 / outwidth;
	for (int i = 0; i < outwidth; i++) {
		first[i] = static_cast<int>(4 * ((step / 4 + i * step) >> 16));
		second[i] = static_cast<int>(4 * ((3 * (step / 4) + i * step) >> 16));
	}
	uint8_t* o = out;
	for (int i = 0; i < outheight; i++) {
		// Rows are picked by the same quarter and three-quarter rule, so going from 4 high to 2
		// the first output row mixes rows 0 and 1.
		const int rowA = static_cast<int>((i + 0.25f) * inheight / outheight);
		const int rowB = static_cast<int>((i + 0.75f) * inheight / outheight);
		const uint8_t* a = in + static_cast<size_t>(rowA) * inwidth * 4;
		const uint8_t* b = in + static_cast<size_t>(rowB) * inwidth * 4;
		for (int j = 0; j < outwidth; j++, o += 4) {
			const uint8_t* a1 = a + first[j];
			const uint8_t* a2 = a + second[j];
			const uint8_t* b1 = b + first[j];
			const uint8_t* b2 = b + second[j];
			for (int c = 0; c < 4; c++) {
				o[c] = static_cast<uint8_t>((a1[c] + a2[c] + b1[c] + b2[c]) >> 2);
			}
		}
	}
	R_StaticFree(first);
	return out;
}

// Copies whole pixels and blends nothing. The output size is not clamped, which the image program
// parser relies on when it brings a second picture to exactly the size of the first.
uint8_t* R_Dropsample(const uint8_t* in, int inwidth, int inheight, int outwidth, int outheight) {
	if (inwidth < 1 || inheight < 1 || outwidth < 1 || outheight < 1) {
		return nullptr;
	}
	uint8_t* out = AllocPicture(outwidth, outheight);
	uint8_t* o = out;
	for (int i = 0; i < outheight; i++) {
		const int row = static_cast<int>((i + 0.25) * inheight / outheight);
		const uint8_t* r = in + static_cast<size_t>(row) * inwidth * 4;
		for (int j = 0; j < outwidth; j++, o += 4) {
			// Columns come from the left edge of each output pixel, rows from a quarter of the way
			// down: 4 to 2 takes columns 0 and 2. The 64-bit product cannot overflow for large
			// widths.
			const int col = static_cast<int>(static_cast<int64_t>(j) * inwidth / outwidth);
			memcpy(o, r + col * 4, 4);
		}
	}
	return out;
}

namespace {

struct unitNormal_t {
	float x, y, z;
};

// Here 128 is exactly zero and 255 exactly 1, while 0 comes out slightly beyond -1. The result is
// rescaled to unit length so that dot products measure the angle alone.
unitNormal_t DecodeNormal(const uint8_t* p) {
	unitNormal_t n{(p[0] - 128) / 127.0f, (p[1] - 128) / 127.0f, (p[2] - 128) / 127.0f};
	const float scale = kuMath::InvSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
	n.x *= scale;
	n.y *= scale;
	n.z *= scale;
	return n;
}

}  // namespace

// Working in place is sound because only alpha is written and only the colour bytes are read, so
// pixels already done do not affect their neighbours.
void R_SetAlphaNormalDivergence(uint8_t* in, int width, int height) {
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			uint8_t* p = in + (static_cast<size_t>(y) * width + x) * 4;
			const unitNormal_t centre = DecodeNormal(p);
			// Starting at 1 keeps the result within a byte even if rounding lifts a dot product
			// above 1. The smallest one wins: a single neighbour bent by 60 degrees has dot 0.5
			// and gives 127.
			float m = 1.0f;
			for (int dy = -1; dy <= 1; dy++) {
				for (int dx = -1; dx <= 1; dx++) {
					if (dx == 0 && dy == 0) {
						continue;
					}
					const int nx = Wrap(x + dx, width);
					const int ny = Wrap(y + dy, height);
					const unitNormal_t n = DecodeNormal(in + (static_cast<size_t>(ny) * width + nx) * 4);
					const float dot = n.x * centre.x + n.y * centre.y + n.z * centre.z;
					if (dot < m) {
						m = dot;
					}
				}
			}
			// NaN (a zero normal beside a huge one) counts as facing away
			p[3] = !(m >= 0.0f) ? 0 : static_cast<uint8_t>(m * 255.0f);
		}
	}
}

void R_BlendOverTexture(uint8_t* data, int pixelCount, const uint8_t blend[4]) {
	const int a = blend[3];
	const int inverse = 255 - a;
	for (int i = 0; i < pixelCount; i++, data += 4) {
		for (int c = 0; c < 3; c++) {
			data[c] = static_cast<uint8_t>((data[c] * inverse + blend[c] * a) >> 9);
		}
	}
}

void R_HorizontalFlip(uint8_t* data, int width, int height) {
	if (width < 2) {
		return;
	}
	for (int y = 0; y < height; y++) {
		uint8_t* row = data + static_cast<size_t>(y) * width * 4;
		// Swaps pairs from the ends inward, so the middle pixel of an odd row stays put: with
		// width 5, 0 trades with 4 and 1 with 3.
		for (int j = 0; j < width / 2; j++) {
			uint8_t t[4];
			memcpy(t, row + j * 4, 4);
			memcpy(row + j * 4, row + (width - 1 - j) * 4, 4);
			memcpy(row + (width - 1 - j) * 4, t, 4);
		}
	}
}

void R_VerticalFlip(uint8_t* data, int width, int height) {
	if (height < 2 || width < 1) {
		return;
	}
	const size_t row = static_cast<size_t>(width) * 4;
	// Stops at half the height so that no pair is swapped back; the middle row of an odd height is
	// left as it is.
	for (int j = 0; j < height / 2; j++) {
		uint8_t* a = data + j * row;
		uint8_t* b = data + (height - 1 - j) * row;
		for (size_t i = 0; i < row; i++) {
			const uint8_t t = a[i];
			a[i] = b[i];
			b[i] = t;
		}
	}
}

void R_RotatePic(uint8_t* data, int width) {
	if (width < 1) {
		return;
	}
	// Built in a separate buffer because writing straight into data would overwrite pixels still
	// to be read.
	uint8_t* temp = AllocPicture(width, width);
	for (int y = 0; y < width; y++) {
		for (int x = 0; x < width; x++) {
			// Row and column trade places: rows A B and C D become A C and B D. Applying it twice
			// restores the picture.
			memcpy(temp + (static_cast<size_t>(y) * width + x) * 4, data + (static_cast<size_t>(x) * width + y) * 4, 4);
		}
	}
	memcpy(data, temp, static_cast<size_t>(width) * width * 4);
	R_StaticFree(temp);
}
