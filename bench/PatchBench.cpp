// Classic picture drawing against a plain fill of the same 3 x 3 blocks: a full title page, a status-bar
// sized strip and small sprite-like pictures with gaps. Items are pictures drawn; after the usual table it
// prints how many times slower (above 1) the drawing is than the fill.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/v_video.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

namespace {

void ScreensReady() {
	static bool ready = false;
	if (!ready) {
		ready = true;
		kuTestStartServices();
		VorkLib::SetPlayer(0);
		VorkLib::InitGlobals(nullptr);
		Z_Init();
		V_Init();
	}
}

// A picture in the lump format: every column one post per 128 rows, or posts of 4 rows with 4-row gaps.
std::vector<byte> Picture(int width, int height, bool gaps) {
	std::vector<byte> out(8 + 4 * width);
	const int16_t header[4] = {(int16_t)width, (int16_t)height, 0, 0};
	memcpy(out.data(), header, 8);
	for (int x = 0; x < width; x++) {
		const int32_t at = (int32_t)out.size();
		memcpy(out.data() + 8 + 4 * x, &at, 4);
		const int run = gaps ? 4 : 128;
		for (int y = 0; y < height; y += gaps ? 2 * run : run) {
			const int n = y + run > height ? height - y : run;
			out.push_back((byte)y);
			out.push_back((byte)n);
			out.push_back(0);
			for (int k = 0; k < n; k++) {
				out.push_back((byte)(x + y + k));
			}
			out.push_back(0);
		}
		out.push_back(255);
	}
	return out;
}

// The same rectangle filled block by block from a plain array of its design pixels.
void Fill(int x0, int y0, int width, int height, const std::vector<byte>& pixels, bool gaps) {
	byte* screen = g->screenPtrs[0];
	for (int x = 0; x < width; x++) {
		byte* column = screen + 3 * (x0 + x);
		for (int y = 0; y < height; y++) {
			if (gaps && (y / 4) % 2) {
				continue;
			}
			const byte v = pixels[x * height + y];
			byte* d = column + 3 * (y0 + y) * SCREENWIDTH;
			d[0] = d[1] = d[2] = v;
			d[SCREENWIDTH] = d[SCREENWIDTH + 1] = d[SCREENWIDTH + 2] = v;
			d[2 * SCREENWIDTH] = d[2 * SCREENWIDTH + 1] = d[2 * SCREENWIDTH + 2] = v;
		}
	}
}

struct shape_t {
	int width;
	int height;
	bool gaps;
};

const shape_t shapes[] = {{320, 200, false}, {320, 32, false}, {24, 40, true}};

void KuPatch(benchmark::State& state) {
	ScreensReady();
	const shape_t& s = shapes[state.range(0)];
	const std::vector<byte> lump = Picture(s.width, s.height, s.gaps);
	for (auto _ : state) {
		V_DrawPatchSized(0, 0, 0, lump.data(), (int)lump.size(), false);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations());
}

void StdPatch(benchmark::State& state) {
	ScreensReady();
	const shape_t& s = shapes[state.range(0)];
	std::vector<byte> pixels((size_t)s.width * s.height);
	for (size_t i = 0; i < pixels.size(); i++) {
		pixels[i] = (byte)i;
	}
	for (auto _ : state) {
		Fill(0, 0, s.width, s.height, pixels, s.gaps);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations());
}

BENCHMARK(KuPatch)->DenseRange(0, 2);
BENCHMARK(StdPatch)->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "picture drawing time / plain fill time (0 page, 1 strip, 2 sprite):", 10);
}
