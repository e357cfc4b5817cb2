// The colour box search on each width of lanes the processor has: its kernels
// on AVX-512's sixteen, AVX2's eight and SSE2's four take the same whole
// numbers, so every width writes the same bytes. Pictures of many colours to a
// block (noise, a photograph, rough stone), where the box search does the work.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "renderer/dxt/DxtEncoder.h"
#include "renderer/dxt/DxtEncoderLocal.h"

namespace {

using image_t = std::vector<uint8_t>;
using encode_t = void (kuDxtEncoder::*)(const uint8_t*, uint8_t*, int, int);

image_t ReadPicture(const std::string& name) {
	image_t data(32 * 32 * 4);
	if (FILE* f = fopen(("renderer/dxt/tests/data/pictures/" + name + "-32.rgba").c_str(), "rb")) {
		if (fread(data.data(), 1, data.size(), f) != data.size()) {
			data.clear();
		}
		fclose(f);
	} else {
		data.clear();
	}
	return data;
}

enum lanes_t { LANES_WIDEST, LANES_EIGHT, LANES_FOUR, LANES_COUNT };

image_t Encode(encode_t fn, const image_t& src, lanes_t lanes) {
	kuDxtBlock::testEightLanes = lanes == LANES_EIGHT;
	kuDxtBlock::testNarrowLanes = lanes == LANES_FOUR;
	image_t out(32 * 32);
	kuDxtEncoder enc;
	(enc.*fn)(src.data(), out.data(), 32, 32);
	kuDxtBlock::testEightLanes = false;
	kuDxtBlock::testNarrowLanes = false;
	return out;
}

TEST(DxtColorLanes, EveryWidthOfLanesWritesTheSameBytes) {
	static const char* const kLanes[LANES_COUNT] = {"widest lanes", "eight lanes", "four lanes"};
	const struct {
		const char* name;
		encode_t fn;
	} encoders[] = {{"DXT1", &kuDxtEncoder::CompressImageDXT1HQ}, {"DXT5", &kuDxtEncoder::CompressImageDXT5HQ}};
	for (const char* picture : {"noise", "photo", "stone"}) {
		const image_t src = ReadPicture(picture);
		ASSERT_FALSE(src.empty()) << picture;
		for (const auto& e : encoders) {
			const image_t widest = Encode(e.fn, src, LANES_WIDEST);
			for (int lanes = LANES_EIGHT; lanes < LANES_COUNT; lanes++) {
				EXPECT_EQ(Encode(e.fn, src, static_cast<lanes_t>(lanes)), widest)
				    << picture << ", " << e.name << ", " << kLanes[lanes] << " against " << kLanes[LANES_WIDEST];
			}
		}
	}
}

}  // namespace
