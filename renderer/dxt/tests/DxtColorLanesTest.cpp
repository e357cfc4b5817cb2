// The colour box search on each width of lanes the processor has: its kernels
// on AVX-512's sixteen, AVX2's eight and SSE2's four take the same whole
// numbers, so every width writes the same bytes. Pictures of many colours to a
// block (noise, a photograph, rough stone), where the box search does the work.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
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

// The least error of a block over the pairs of a box of fields, each pair
// measured whole in one palette: the ends, and the two thirds or the midpoint.
int LeastOverBox(const uint8_t* block, const int lo[6], const int hi[6], const int side[3], const int dist[3],
                 bool three) {
	auto expand = [](int c, int f) { return c == 1 ? (f << 2) | (f >> 4) : (f << 3) | (f >> 2); };
	int count = 1;
	for (int d = 0; d < 6; d++) {
		count *= hi[d] - lo[d] + 1;
	}
	int least = INT_MAX;
	for (int i = 0; i < count; i++) {
		int f[6];
		for (int d = 0, rest = i; d < 6; d++) {
			f[d] = lo[d] + rest % (hi[d] - lo[d] + 1);
			rest /= hi[d] - lo[d] + 1;
		}
		int pal[4][3];
		bool kept = true;
		for (int c = 0; c < 3; c++) {
			const int a = f[2 * c], b = f[2 * c + 1];
			kept &= !(side[c] > 0 && b < a + dist[c]) && !(side[c] < 0 && a < b + dist[c]);
			const int x = expand(c, a), y = expand(c, b);
			pal[0][c] = x;
			pal[1][c] = y;
			pal[2][c] = three ? (x + y) >> 1 : (2 * x + y) / 3;
			pal[3][c] = three ? (x + y) >> 1 : (x + 2 * y) / 3;
		}
		if (!kept) {
			continue;
		}
		int error = 0;
		for (int p = 0; p < 16; p++) {
			int nearest = INT_MAX;
			for (const auto& e : pal) {
				int d = 0;
				for (int c = 0; c < 3; c++) {
					d += (block[p * 4 + c] - e[c]) * (block[p * 4 + c] - e[c]);
				}
				nearest = d < nearest ? d : nearest;
			}
			error += nearest;
		}
		least = error < least ? error : least;
	}
	return least;
}

// A box search's bound of a box's pairs must never lie above the least error
// over them, whatever the limit it is taken against: random blocks of
// scattered colours and small boxes about them, most with few pairs in each
// channel (where the bound that shares distances between the channels is
// taken) and some with many in one, limits from just above the least to far
// above it, on every width of lanes.
TEST(DxtColorLanes, BoxBoundNeverExceedsTheLeastErrorOverTheBox) {
	std::mt19937 rng(233);
	for (int run = 0; run < 160; run++) {
		uint8_t block[64];
		const int spread = 40 + static_cast<int>(rng() % 160);
		for (int c = 0; c < 3; c++) {
			const int base = static_cast<int>(rng() % (256 - spread));
			for (int p = 0; p < 16; p++) {
				block[p * 4 + c] = static_cast<uint8_t>(base + static_cast<int>(rng() % spread));
			}
		}
		for (int p = 0; p < 16; p++) {
			block[p * 4 + 3] = 255;
		}
		int lo[6], hi[6], side[3], dist[3], bestA[3], bestB[3];
		bool feasible = true;
		for (int c = 0; c < 3; c++) {
			const int top = c == 1 ? 63 : 31;
			// one channel in four runs with more pairs than the bounds take one by one (the others narrower)
			const bool many = run % 4 == 0;
			const int most = many ? (c == run / 4 % 3 ? 14 : 3) : 5;
			dist[c] = static_cast<int>(rng() % 3);
			side[c] = dist[c] == 0 && rng() % 2 ? 0 : (rng() % 2 ? 1 : -1);
			for (int end = 0; end < 2; end++) {
				const int width = 1 + static_cast<int>(rng() % most);
				const int from = static_cast<int>(rng() % (top + 2 - width));
				lo[2 * c + end] = from;
				hi[2 * c + end] = from + width - 1;
			}
			bool any = false;
			for (int a = lo[2 * c]; a <= hi[2 * c]; a++) {
				for (int b = lo[2 * c + 1]; b <= hi[2 * c + 1]; b++) {
					any |= !(side[c] > 0 && b < a + dist[c]) && !(side[c] < 0 && a < b + dist[c]);
				}
			}
			feasible &= any;
			bestA[c] = static_cast<int>(rng() % (top + 1));
			bestB[c] = static_cast<int>(rng() % (top + 1));
		}
		if (!feasible) {
			continue;
		}
		for (const bool three : {false, true}) {
			const int least = LeastOverBox(block, lo, hi, side, dist, three);
			for (int lanes = LANES_WIDEST; lanes < LANES_COUNT; lanes++) {
				kuDxtBlock::testEightLanes = lanes == LANES_EIGHT;
				kuDxtBlock::testNarrowLanes = lanes == LANES_FOUR;
				for (const int64_t limit : {int64_t{least} + 1, int64_t{least} + least / 20 + 1,
				                            int64_t{least} + least / 5 + 1, int64_t{2} * least + 1, int64_t{1} << 30}) {
					for (const bool rough : {false, true}) {
						EXPECT_LE(kuDxtBlock::TestColourBoxBound(block, lo, hi, side, dist, three, rough, bestA, bestB,
						                                         limit),
						          least)
						    << "run " << run << (three ? ", three colours" : ", four colours") << ", lanes " << lanes
						    << ", limit " << limit << (rough ? ", rough" : "");
					}
				}
				kuDxtBlock::testEightLanes = false;
				kuDxtBlock::testNarrowLanes = false;
			}
		}
	}
}

}  // namespace
