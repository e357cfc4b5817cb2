// Block encoding in megapixels per second (counter "Mpix", shown per second).
// Yardstick: libsquish's CompressImage on the same images, its range fit beside
// the fast encoders (BM_SquishRangeFit*) and its cluster fit beside the
// high-quality ones (x_squish below). The fast encoders run on a 512 x 512
// picture, the searching ones on a 64 x 64 one and the renormalising searches
// on an 8 x 8 one; each libsquish run uses the picture of the encoders beside it.
// Rates of the fast encoders are over wall time, since libsquish may spread an
// image over threads.

#include <benchmark/benchmark.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "kulib/ParallelJobList.h"
#include "renderer/dxt/ColorSpace.h"
#include "renderer/dxt/DxtEncoder.h"
#include "tests/support/TestCommon.h"

namespace {

// Smooth colour bands with a little grain, alpha rising across: compressible like a texture.
std::vector<uint8_t> Picture(int side) {
	std::vector<uint8_t> img(static_cast<size_t>(side * side * 4));
	std::mt19937 rng(3);
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			uint8_t* p = &img[(y * side + x) * 4];
			const int grain = static_cast<int>(rng() % 9) - 4;
			p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) + grain);
			p[1] = static_cast<uint8_t>(128 + 90 * std::cos(y * 0.07) + grain);
			p[2] = static_cast<uint8_t>(128 + 80 * std::sin((x + y) * 0.03));
			p[3] = static_cast<uint8_t>(x * 255 / side);
		}
	}
	return img;
}

// Normal map of a bumpy height field, plain (X in byte 0) or swizzled as the image cache does (X in byte 3).
std::vector<uint8_t> NormalPicture(int side, bool swizzle) {
	std::vector<uint8_t> img(static_cast<size_t>(side * side * 4));
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			const float dx = 0.6f * std::cos(x * 0.3f) * std::cos(y * 0.2f);
			const float dy = -0.4f * std::sin(x * 0.3f) * std::sin(y * 0.2f);
			const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
			uint8_t* p = &img[(y * side + x) * 4];
			const uint8_t nx = static_cast<uint8_t>((-dx / len + 1.0f) * 127.5f);
			const uint8_t ny = static_cast<uint8_t>((-dy / len + 1.0f) * 127.5f);
			const uint8_t nz = static_cast<uint8_t>((1.0f / len + 1.0f) * 127.5f);
			if (swizzle) {
				p[0] = 0;
				p[1] = ny;
				p[2] = 0;
				p[3] = nx;
			} else {
				p[0] = nx;
				p[1] = ny;
				p[2] = nz;
				p[3] = 255;
			}
		}
	}
	return img;
}

enum picture_t { COLOUR, COCG_Y, NORMAL, NORMAL_SWIZZLED };

std::vector<uint8_t> Source(picture_t kind, int side) {
	switch (kind) {
		case COCG_Y: {
			auto img = Picture(side);
			kuColorSpace::ConvertRGBToCoCg_Y(img.data(), img.data(), side, side);
			return img;
		}
		case NORMAL:
			return NormalPicture(side, false);
		case NORMAL_SWIZZLED:
			return NormalPicture(side, true);
		default:
			return Picture(side);
	}
}

void SetRate(benchmark::State& state, int side) {
	state.counters["Mpix"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * side * side / 1e6, benchmark::Counter::kIsRate);
}

using encode_t = void (kuDxtEncoder::*)(const uint8_t*, uint8_t*, int, int);

void RunEncoder(benchmark::State& state, encode_t fn, picture_t kind, int side) {
	const auto src = Source(kind, side);
	std::vector<uint8_t> out(static_cast<size_t>(side * side));  // one byte a pixel holds every block format
	for (auto _ : state) {
		kuDxtEncoder enc;
		(enc.*fn)(src.data(), out.data(), side, side);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	SetRate(state, side);
}

void RunSquish(benchmark::State& state, int flags, int side) {
	const auto src = Picture(side);
	std::vector<uint8_t> out(static_cast<size_t>(squish::GetStorageRequirements(side, side, flags)));
	for (auto _ : state) {
		squish::CompressImage(src.data(), side, side, out.data(), flags);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	SetRate(state, side);
}

constexpr int kFastSide = 512;
constexpr int kSearchSide = 64;
constexpr int kRenormalizeSide = 8;

#define KU_ENCODER_BENCH(name, kind, side)                  \
	void BM_##name(benchmark::State& state) {               \
		RunEncoder(state, &kuDxtEncoder::name, kind, side); \
	}                                                       \
	BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

// ---- fast encoders and their yardstick
void BM_SquishRangeFitDXT1(benchmark::State& state) {
	RunSquish(state, squish::kDxt1 | squish::kColourRangeFit, kFastSide);
}
BENCHMARK(BM_SquishRangeFitDXT1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SquishRangeFitDXT5(benchmark::State& state) {
	RunSquish(state, squish::kDxt5 | squish::kColourRangeFit, kFastSide);
}
BENCHMARK(BM_SquishRangeFitDXT5)->Unit(benchmark::kMillisecond)->UseRealTime();
KU_ENCODER_BENCH(CompressImageDXT1Fast_Generic, COLOUR, kFastSide);
KU_ENCODER_BENCH(CompressImageDXT1AlphaFast_Generic, COLOUR, kFastSide);
KU_ENCODER_BENCH(CompressImageDXT5Fast_Generic, COLOUR, kFastSide);
KU_ENCODER_BENCH(CompressYCoCgDXT5Fast_Generic, COCG_Y, kFastSide);
KU_ENCODER_BENCH(CompressYCoCgAlphaDXT5Fast, COLOUR, kFastSide);
KU_ENCODER_BENCH(CompressYCoCgCTX1DXT5AFast_Generic, COCG_Y, kFastSide);
KU_ENCODER_BENCH(CompressNormalMapDXT5Fast_Generic, NORMAL_SWIZZLED, kFastSide);
KU_ENCODER_BENCH(CompressImageDXN1Fast_Generic, NORMAL, kFastSide);
KU_ENCODER_BENCH(CompressNormalMapDXN2Fast_Generic, NORMAL, kFastSide);

// ---- high-quality encoders against libsquish's cluster fit
//
// In one run on the same pictures (the smooth picture above and the granite
// photograph of the DXT tests): each encoder's time on one thread as a ratio to
// libsquish compressing the same blocks one by one on one thread in the same
// format (x_squish); the slowest block's time over the median block's
// (worst_over_median). The photograph is read from the source tree; without it
// the smooth picture serves alone.

std::vector<uint8_t> Granite() {
	std::vector<uint8_t> img;
	if (FILE* f = fopen(KU_DXT_TEST_DATA "/granite.rgba", "rb")) {
		img.resize(64 * 64 * 4);
		if (fread(img.data(), 1, img.size(), f) != img.size()) {
			img.clear();
		}
		fclose(f);
	}
	return img;
}

double Seconds(std::chrono::steady_clock::time_point since) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Seconds libsquish takes for every block of the picture, one Compress call a block.
double SquishSeconds(const std::vector<uint8_t>& img, int side, int flags) {
	uint8_t block[64], out[16];
	const auto start = std::chrono::steady_clock::now();
	for (int y = 0; y < side; y += 4) {
		for (int x = 0; x < side; x += 4) {
			kuDxtEncoder::GatherBlock4x4(&img[(y * side + x) * 4], side, block);
			squish::Compress(block, out, flags);
			benchmark::DoNotOptimize(out);
		}
	}
	return Seconds(start);
}

void RunHighQuality(benchmark::State& state, encode_t fn, picture_t kind, int side, int squishFlags) {
	// one thread: default submissions run on the calling thread
	cvarSystem->SetCVarInteger("jobs_numThreads", 0);
	std::vector<std::vector<uint8_t>> pictures = {Source(kind, side)};
	if (kind != NORMAL && kind != NORMAL_SWIZZLED && side == 64) {
		auto granite = Granite();
		if (!granite.empty()) {
			if (kind == COCG_Y) {
				kuColorSpace::ConvertRGBToCoCg_Y(granite.data(), granite.data(), 64, 64);
			}
			pictures.push_back(std::move(granite));
		}
	}
	std::vector<uint8_t> out(static_cast<size_t>(side * side));
	double ours = 0.0, squishTime = 0.0;
	for (auto _ : state) {
		for (const auto& img : pictures) {
			squishTime += SquishSeconds(img, side, squishFlags);
			const auto start = std::chrono::steady_clock::now();
			kuDxtEncoder enc;
			(enc.*fn)(img.data(), out.data(), side, side);
			benchmark::DoNotOptimize(out.data());
			ours += Seconds(start);
		}
	}
	// block by block, for the spread of the search's cost
	std::vector<double> blocks;
	uint8_t block[64], blockOut[16];
	for (const auto& img : pictures) {
		for (int y = 0; y < side; y += 4) {
			for (int x = 0; x < side; x += 4) {
				kuDxtEncoder::GatherBlock4x4(&img[(y * side + x) * 4], side, block);
				const auto start = std::chrono::steady_clock::now();
				kuDxtEncoder enc;
				(enc.*fn)(block, blockOut, 4, 4);
				benchmark::DoNotOptimize(blockOut);
				blocks.push_back(Seconds(start));
			}
		}
	}
	std::sort(blocks.begin(), blocks.end());
	state.counters["x_squish"] = squishTime > 0.0 ? ours / squishTime : 0.0;
	state.counters["worst_over_median"] = blocks.back() / blocks[blocks.size() / 2];
	SetRate(state, side * static_cast<int>(pictures.size()));
}

#define KU_HQ_BENCH(name, kind, side, squishFlags)                           \
	void BM_##name(benchmark::State& state) {                                \
		RunHighQuality(state, &kuDxtEncoder::name, kind, side, squishFlags); \
	}                                                                        \
	BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)

const int kSquishDXT1 = squish::kDxt1 | squish::kColourClusterFit;
const int kSquishDXT5 = squish::kDxt5 | squish::kColourClusterFit;
KU_HQ_BENCH(CompressImageDXT1HQ, COLOUR, kSearchSide, kSquishDXT1);
KU_HQ_BENCH(CompressImageDXT5HQ, COLOUR, kSearchSide, kSquishDXT5);
KU_HQ_BENCH(CompressImageCTX1HQ, COCG_Y, kSearchSide, kSquishDXT1);
KU_HQ_BENCH(CompressYCoCgDXT5HQ, COCG_Y, kSearchSide, kSquishDXT5);
KU_HQ_BENCH(CompressYCoCgCTX1DXT5AHQ, COCG_Y, kSearchSide, kSquishDXT5);
KU_HQ_BENCH(CompressNormalMapDXT1HQ, NORMAL, kSearchSide, kSquishDXT1);
KU_HQ_BENCH(CompressNormalMapDXT5HQ, NORMAL, kSearchSide, kSquishDXT5);
// libsquish has no searching BC5 encoder (its BC4 and BC5 only fit the ends):
// its DXT5 cluster fit of the same blocks is the yardstick, as for the other normal maps.
KU_HQ_BENCH(CompressNormalMapDXN2HQ, NORMAL, kSearchSide, kSquishDXT5);
KU_HQ_BENCH(CompressNormalMapDXT1RenormalizeHQ, NORMAL, kRenormalizeSide, kSquishDXT1);
KU_HQ_BENCH(CompressNormalMapDXT5RenormalizeHQ, NORMAL, kRenormalizeSide, kSquishDXT5);

// A 256 x 256 picture on 8 job threads against 1: the speed-up.
void BM_HighQualityJobThreads(benchmark::State& state) {
	const int side = 256;
	const auto src = Picture(side);
	std::vector<uint8_t> out(static_cast<size_t>(side * side));
	auto time = [&](int threads) {
		cvarSystem->SetCVarInteger("jobs_numThreads", threads);
		const auto start = std::chrono::steady_clock::now();
		kuDxtEncoder enc;
		enc.CompressImageDXT5HQ(src.data(), out.data(), side, side);
		benchmark::DoNotOptimize(out.data());
		return Seconds(start);
	};
	double one = 0.0, eight = 0.0;
	for (auto _ : state) {
		one += time(1);
		eight += time(8);
	}
	cvarSystem->SetCVarInteger("jobs_numThreads", 0);
	state.counters["speedup_8_over_1"] = eight > 0.0 ? one / eight : 0.0;
}
BENCHMARK(BM_HighQualityJobThreads)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// The console variables the job threads read, and the job threads.
int main(int argc, char** argv) {
	kuTestStartServices();
	parallelJobManager->Init();
	const int result = kuBenchRatioMain(argc, argv, "our encoding time / libsquish's on the same picture:", 28);
	parallelJobManager->Shutdown();
	kuTestStopServices();
	return result;
}
