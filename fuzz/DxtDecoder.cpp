// Arbitrary block data and sizes through every block-decoder entry point and
// every colour-space converter. Byte 0 picks the member, bytes 1 and 2 the
// width and height (0 to 63, 0 included so empty images are fed too), the rest
// is the data, zero-padded to what the size needs. Outputs are exactly the
// image's size, so a write past the image is a sanitizer report.

#include "renderer/dxt/DxtDecoder.h"

#include <cstring>
#include <vector>

#include "fuzz/support/Fuzz.h"
#include "renderer/dxt/ColorSpace.h"

namespace {

using decompress_t = void (kuDxtDecoder::*)(const uint8_t*, uint8_t*, int, int);
using convert_t = void (*)(uint8_t*, const uint8_t*, int, int);

const decompress_t kDecoders[] = {
    &kuDxtDecoder::DecompressImageDXT1,
    &kuDxtDecoder::DecompressImageDXT5,
    &kuDxtDecoder::DecompressImageDXT5_nVidia7x,
    &kuDxtDecoder::DecompressYCoCgDXT5,
    &kuDxtDecoder::DecompressYCoCgCTX1DXT5A,
    &kuDxtDecoder::DecompressNormalMapDXT1,
    &kuDxtDecoder::DecompressNormalMapDXT1Renormalize,
    &kuDxtDecoder::DecompressNormalMapDXT5,
    &kuDxtDecoder::DecompressNormalMapDXT5Renormalize,
    &kuDxtDecoder::DecompressNormalMapDXN2,
};
constexpr int kNumDecoders = sizeof(kDecoders) / sizeof(kDecoders[0]);

const convert_t kConverters[] = {
    kuColorSpace::ConvertRGBToYCoCg,    kuColorSpace::ConvertYCoCgToRGB,      kuColorSpace::ConvertRGBToCoCg_Y,
    kuColorSpace::ConvertCoCg_YToRGB,   kuColorSpace::ConvertCoCgSYToRGB,     kuColorSpace::ConvertRGBToYCoCg420,
    kuColorSpace::ConvertYCoCg420ToRGB, kuColorSpace::ConvertRGBToYCbCr,      kuColorSpace::ConvertYCbCrToRGB,
    kuColorSpace::ConvertRGBToCbCr_Y,   kuColorSpace::ConvertCbCr_YToRGB,     kuColorSpace::ConvertRGBToYCbCr420,
    kuColorSpace::ConvertYCbCr420ToRGB, kuColorSpace::ConvertRGBToMonochrome,
};
constexpr int kNumConverters = sizeof(kConverters) / sizeof(kConverters[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 3 || size > 65536) {
		return 0;
	}
	const int op = data[0];
	const int width = data[1] % 64;
	const int height = data[2] % 64;
	const size_t blocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
	const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);

	// 16 bytes a block covers every format, pixels x 4 the converters, 64 the six block reads
	std::vector<uint8_t> in(blocks * 16 + pixels * 4 + 64, 0);
	memcpy(in.data(), data + 3, std::min(size - 3, in.size()));
	std::vector<uint8_t> out(pixels * 4);
	const int total = kNumDecoders + 3 + kNumConverters + 3;
	const int which = op % total;

	kuDxtDecoder dec;
	if (which < kNumDecoders) {
		(dec.*kDecoders[which])(in.data(), out.data(), width, height);
		return 0;
	}
	std::vector<uint8_t> ranks(pixels), colourRanks(pixels), c0(blocks * 4), c1(blocks * 4);
	switch (which - kNumDecoders) {
		case 0:
			dec.DecomposeImageDXT1(in.data(), ranks.data(), c0.data(), c1.data(), width, height);
			return 0;
		case 1:
			dec.DecomposeImageDXT5(in.data(), ranks.data(), colourRanks.data(), c0.data(), c1.data(), width, height);
			return 0;
		case 2: {
			// every block and pixel operation on one block
			uint8_t block[64];
			float normals[64];
			uint8_t colors[2][4];
			uint8_t r16[16];
			uint8_t red, blue;
			dec.SetReadPosition(in.data());
			dec.DecodeColorValues(block, (op & 1) != 0, (op & 2) != 0);
			dec.DecodeAlphaValues(block, op >> 6);
			dec.DecodeCTX1Values(block);
			dec.DecodeNormalYValues(block, op >> 4, red, blue);
			kuDxtDecoder::UnRotateNormals(block, normals, red, blue);
			kuDxtDecoder::BiasScaleNormals(block, normals, red, blue);
			kuDxtDecoder::BiasScaleNormalY(block, op >> 2, red, blue);
			kuDxtDecoder::DeriveNormalZValues(block);
			dec.DecomposeColorBlock(colors, r16, (op & 1) != 0);
			dec.DecomposeAlphaBlock(colors, r16);
			return 0;
		}
		default:
			break;
	}
	const int conv = which - kNumDecoders - 3;
	std::vector<uint8_t> image(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(pixels * 4));
	if (conv < kNumConverters) {
		kConverters[conv](out.data(), image.data(), width, height);
		kConverters[conv](image.data(), image.data(), width, height);
		return 0;
	}
	switch (conv - kNumConverters) {
		case 0: {
			float scale = 0.0f;
			kuColorSpace::ConvertNormalMapToStereographicHeightMap(ranks.data(), image.data(), width, height, scale);
			return 0;
		}
		case 1: {
			float scale;
			memcpy(&scale, in.data(), sizeof(scale));  // any float, NaN and infinities included
			kuColorSpace::ConvertStereographicHeightMapToNormalMap(out.data(), in.data(), width, height, scale);
			return 0;
		}
		default:
			kuColorSpace::ConvertMonochromeToRGB(out.data(), in.data(), width, height);
			return 0;
	}
}
