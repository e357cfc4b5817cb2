// Block encoding in megapixels per second (counter "Mpix", shown per second).
// Yardstick: libsquish's CompressImage on the same images, its range fit beside
// the fast encoders (BM_SquishRangeFit*) and its cluster fit beside the
// high-quality ones (x_squish below). The fast encoders run on a 512 x 512
// picture, the searching ones on a 64 x 64 one and crops of photographs, and
// the renormalising searches on an 8 x 8 one; each libsquish run uses the
// pictures of the encoders beside it. Rates of the fast encoders are over wall
// time, since libsquish may spread an image over threads.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchTable.h"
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
// In one run on the same pictures: the smooth picture above, and 32 x 32 crops
// of the photographs of the DXT tests (granite, the rose, the rose with alpha),
// as ordinary pictures of a game have them. Each encoder's time on one thread as
// a ratio to libsquish compressing the same blocks one by one on one thread in
// the same format (x_squish); the slowest block's time over the median block's
// (worst_over_median). The photographs are read from the source tree; without
// them the smooth picture serves alone.

struct image_t {
	std::vector<uint8_t> pixels;
	int w = 0, h = 0;
};

image_t ReadPhoto(const char* name, int w, int h) {
	image_t img;
	const std::string path = kuBenchSource("renderer/dxt/tests/data/") + name;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		img.pixels.resize(static_cast<size_t>(w * h * 4));
		if (fread(img.pixels.data(), 1, img.pixels.size(), f) == img.pixels.size()) {
			img.w = w;
			img.h = h;
		} else {
			img.pixels.clear();
		}
		fclose(f);
	}
	return img;
}

image_t Crop(const image_t& src, int x0, int y0, int side) {
	image_t img;
	img.w = img.h = side;
	img.pixels.resize(static_cast<size_t>(side * side * 4));
	for (int y = 0; y < side; y++) {
		memcpy(&img.pixels[static_cast<size_t>(y * side * 4)],
		       &src.pixels[static_cast<size_t>(((y0 + y) * src.w + x0) * 4)], static_cast<size_t>(side * 4));
	}
	return img;
}

// 32 x 32 crops of the photographs: granite's four quarters, the rose's two
// halves with and without alpha.
std::vector<image_t> PhotoCrops() {
	std::vector<image_t> crops;
	const image_t granite = ReadPhoto("granite.rgba", 64, 64);
	if (granite.w != 0) {
		for (int q = 0; q < 4; q++) {
			crops.push_back(Crop(granite, (q & 1) * 32, (q >> 1) * 32, 32));
		}
	}
	for (const char* name : {"rose.rgba", "rose-alpha.rgba"}) {
		const image_t rose = ReadPhoto(name, 70, 46);
		if (rose.w != 0) {
			crops.push_back(Crop(rose, 2, 7, 32));
			crops.push_back(Crop(rose, 36, 7, 32));
		}
	}
	return crops;
}

// The pictures a high-quality encoder is measured on, in the layout it takes.
std::vector<image_t> HighQualityPictures(picture_t kind, int side) {
	std::vector<image_t> pictures = {{Source(kind, side), side, side}};
	if (side < 32) {
		return pictures;
	}
	for (image_t& crop : PhotoCrops()) {
		if (kind == COCG_Y) {
			kuColorSpace::ConvertRGBToCoCg_Y(crop.pixels.data(), crop.pixels.data(), crop.w, crop.h);
		}
		pictures.push_back(std::move(crop));
	}
	return pictures;
}

double Seconds(std::chrono::steady_clock::time_point since) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs of a picture enough to cover 256 blocks, as a small picture takes too
// little time for one reading. Both sides take the mean of as many runs, one
// after another: timed once after libsquish's runs, an encoder met its tables
// and branches colder than libsquish did its own.
int Runs(const image_t& img) {
	const int blocks = (img.w / 4) * (img.h / 4);
	return blocks >= 256 ? 1 : 256 / blocks;
}

// Seconds libsquish takes for every block of the picture, one Compress call a block.
double SquishSeconds(const image_t& img, int flags) {
	uint8_t block[64], out[16];
	const int runs = Runs(img);
	const auto start = std::chrono::steady_clock::now();
	for (int run = 0; run < runs; run++) {
		for (int y = 0; y < img.h; y += 4) {
			for (int x = 0; x < img.w; x += 4) {
				kuDxtEncoder::GatherBlock4x4(&img.pixels[static_cast<size_t>((y * img.w + x) * 4)], img.w, block);
				squish::Compress(block, out, flags);
				benchmark::DoNotOptimize(out);
			}
		}
	}
	return Seconds(start) / runs;
}

// Seconds the encoder takes for the whole picture, into out. One run first,
// untimed: the searches build their tables on first use, once a process, which
// would otherwise fall on whichever picture is measured first (a 32 x 32
// picture's four runs took the alpha tables' millisecond at ten times
// libsquish).
double OurSeconds(const image_t& img, encode_t fn, std::vector<uint8_t>& out) {
	{
		kuDxtEncoder enc;
		(enc.*fn)(img.pixels.data(), out.data(), img.w, img.h);
	}
	const int runs = Runs(img);
	const auto start = std::chrono::steady_clock::now();
	for (int run = 0; run < runs; run++) {
		kuDxtEncoder enc;
		(enc.*fn)(img.pixels.data(), out.data(), img.w, img.h);
		benchmark::DoNotOptimize(out.data());
	}
	return Seconds(start) / runs;
}

void RunHighQuality(benchmark::State& state, encode_t fn, picture_t kind, int side, int squishFlags) {
	// one thread: default submissions run on the calling thread
	cvarSystem->SetCVarInteger("jobs_numThreads", 0);
	const std::vector<image_t> pictures = HighQualityPictures(kind, side);
	std::vector<uint8_t> out(static_cast<size_t>(64 * 64));
	double ours = 0.0, squishTime = 0.0;
	int pixels = 0;
	for (auto _ : state) {
		for (const auto& img : pictures) {
			squishTime += SquishSeconds(img, squishFlags);
			ours += OurSeconds(img, fn, out);
		}
	}
	// block by block, for the spread of the search's cost
	std::vector<double> blocks;
	uint8_t block[64], blockOut[16];
	for (const auto& img : pictures) {
		pixels += img.w * img.h * Runs(img);
		for (int y = 0; y < img.h; y += 4) {
			for (int x = 0; x < img.w; x += 4) {
				kuDxtEncoder::GatherBlock4x4(&img.pixels[static_cast<size_t>((y * img.w + x) * 4)], img.w, block);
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
	state.counters["Mpix"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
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

// ---- the high-quality encoders on every kind of picture
//
// The pictures of tools/make_dxt_pictures.py, kinds that make the searches
// work in their own ways: flat colours with hard edges, a logo and an icon of
// few colours, a drawn figure, an alpha cut-out, noise, a photo-like texture, a
// gradient, and normal maps of a smooth height field and of rough stone; each
// at 32 x 32, 128 x 128 and 512 x 512 (sixteen 32 x 32 crops of it). Each
// picture's time on one thread over libsquish's on the same blocks
// (x_squish_<side>), and a last row per encoder with the worst of them
// (x_squish_worst), which holds the encoder's aim.

image_t Generated(const std::string& kind, int side) {
	const int stored = side == 512 ? 128 : side;  // the largest are kept as a mosaic of crops
	return ReadPhoto(("pictures/" + kind + "-" + std::to_string(side) + ".rgba").c_str(), stored, stored);
}

std::map<std::string, double>& WorstRatio() {
	static std::map<std::string, double> worst;
	return worst;
}

void RunKind(benchmark::State& state, const char* entry, encode_t fn, bool coCgY, const char* kind, int squishFlags) {
	cvarSystem->SetCVarInteger("jobs_numThreads", 0);
	std::vector<uint8_t> out(static_cast<size_t>(128 * 128));
	for (int side : {32, 128, 512}) {
		if (Generated(kind, side).w == 0) {
			state.SkipWithError(KU_BENCH_SKIPPED "the generated pictures are not in the source tree");
			return;
		}
	}
	for (auto _ : state) {
		for (int side : {32, 128, 512}) {
			image_t img = Generated(kind, side);
			if (coCgY) {
				kuColorSpace::ConvertRGBToCoCg_Y(img.pixels.data(), img.pixels.data(), img.w, img.h);
			}
			// libsquish's DXT1 leaves out pixels of alpha below 128, which the DXT1 and CTX1 encoders here
			// do not read: it takes the picture opaque, so that both fit every pixel
			image_t opaque = img;
			if ((squishFlags & squish::kDxt1) != 0) {
				for (size_t i = 3; i < opaque.pixels.size(); i += 4) {
					opaque.pixels[i] = 255;
				}
			}
			const double squishTime = SquishSeconds(opaque, squishFlags);
			const double ratio = OurSeconds(img, fn, out) / squishTime;
			state.counters["x_squish_" + std::to_string(side)] = ratio;
			double& worst = WorstRatio()[entry];
			worst = std::max(worst, ratio);
		}
	}
}

void RunWorst(benchmark::State& state, const char* entry) {
	for (auto _ : state) {
	}
	state.counters["x_squish_worst"] = WorstRatio()[entry];
}

#define KU_KIND_BENCH(name, coCgY, kind, squishFlags)                                                \
	BENCHMARK_CAPTURE(RunKind, name##_##kind, #name, &kuDxtEncoder::name, coCgY, #kind, squishFlags) \
	    ->Unit(benchmark::kMillisecond)                                                              \
	    ->Iterations(1)
#define KU_COLOUR_KINDS_BENCH(name, coCgY, squishFlags) \
	KU_KIND_BENCH(name, coCgY, flat, squishFlags);      \
	KU_KIND_BENCH(name, coCgY, logo, squishFlags);      \
	KU_KIND_BENCH(name, coCgY, icon, squishFlags);      \
	KU_KIND_BENCH(name, coCgY, figure, squishFlags);    \
	KU_KIND_BENCH(name, coCgY, cutout, squishFlags);    \
	KU_KIND_BENCH(name, coCgY, noise, squishFlags);     \
	KU_KIND_BENCH(name, coCgY, photo, squishFlags);     \
	KU_KIND_BENCH(name, coCgY, gradient, squishFlags);  \
	BENCHMARK_CAPTURE(RunWorst, name##_Worst, #name)->Iterations(1)
#define KU_NORMAL_KINDS_BENCH(name, squishFlags)          \
	KU_KIND_BENCH(name, false, heightfield, squishFlags); \
	KU_KIND_BENCH(name, false, stone, squishFlags);       \
	BENCHMARK_CAPTURE(RunWorst, name##_Worst, #name)->Iterations(1)

KU_COLOUR_KINDS_BENCH(CompressImageDXT1HQ, false, kSquishDXT1);
KU_COLOUR_KINDS_BENCH(CompressImageDXT5HQ, false, kSquishDXT5);
KU_COLOUR_KINDS_BENCH(CompressImageCTX1HQ, true, kSquishDXT1);
KU_COLOUR_KINDS_BENCH(CompressYCoCgDXT5HQ, true, kSquishDXT5);
KU_COLOUR_KINDS_BENCH(CompressYCoCgCTX1DXT5AHQ, true, kSquishDXT5);
KU_NORMAL_KINDS_BENCH(CompressNormalMapDXT1HQ, kSquishDXT1);
KU_NORMAL_KINDS_BENCH(CompressNormalMapDXT5HQ, kSquishDXT5);
// here DXN2 is measured against libsquish's BC5 of the same two channels, which fits their ends alone
KU_NORMAL_KINDS_BENCH(CompressNormalMapDXN2HQ, squish::kBc5);

// Each encoder on a 256 x 256 picture, tiled with the quarters of the smooth
// picture and the photograph crops in turn, on 8 job threads against 1: the
// speed-up (speedup_8_over_1). The fastest of the runs of each count, since
// the machine may be busy with other work. The calling thread waits for the
// jobs by yielding, so it too stays runnable: on fewer than 9 cores (counter
// "cores", those the process may run on) it takes its share from the job threads.
constexpr int kMosaicSide = 256;

image_t Mosaic(picture_t kind) {
	image_t img;
	img.w = img.h = kMosaicSide;
	img.pixels.assign(static_cast<size_t>(kMosaicSide * kMosaicSide * 4), 0);
	std::vector<image_t> pictures = HighQualityPictures(kind, 64);
	std::vector<image_t> tiles;
	for (int q = 0; q < 4; q++) {
		tiles.push_back(Crop(pictures[0], (q & 1) * 32, (q >> 1) * 32, 32));
	}
	for (size_t i = 1; i < pictures.size(); i++) {
		tiles.push_back(pictures[i]);
	}
	const int across = kMosaicSide / 32;
	for (int t = 0; t < across * across; t++) {
		const image_t& tile = tiles[static_cast<size_t>(t) % tiles.size()];
		const int x0 = (t % across) * 32, y0 = (t / across) * 32;
		for (int y = 0; y < 32; y++) {
			memcpy(&img.pixels[static_cast<size_t>(((y0 + y) * kMosaicSide + x0) * 4)],
			       &tile.pixels[static_cast<size_t>(y * 32 * 4)], 32 * 4);
		}
	}
	return img;
}

void RunJobThreads(benchmark::State& state, encode_t fn, picture_t kind) {
	const image_t img = Mosaic(kind);
	std::vector<uint8_t> out(img.pixels.size());
	auto time = [&](int threads) {
		cvarSystem->SetCVarInteger("jobs_numThreads", threads);
		const auto start = std::chrono::steady_clock::now();
		kuDxtEncoder enc;
		(enc.*fn)(img.pixels.data(), out.data(), img.w, img.h);
		benchmark::DoNotOptimize(out.data());
		return Seconds(start);
	};
	double one = 1e30, eight = 1e30;
	for (auto _ : state) {
		one = std::min(one, time(1));
		eight = std::min(eight, time(8));
	}
	cvarSystem->SetCVarInteger("jobs_numThreads", 0);
	state.counters["speedup_8_over_1"] = eight > 0.0 ? one / eight : 0.0;
	cpu_set_t usable;
	state.counters["cores"] = sched_getaffinity(0, sizeof(usable), &usable) == 0 ? CPU_COUNT(&usable) : 0;
}

#define KU_HQ_THREADS_BENCH(name, kind)                    \
	void BM_##name##_JobThreads(benchmark::State& state) { \
		RunJobThreads(state, &kuDxtEncoder::name, kind);   \
	}                                                      \
	BENCHMARK(BM_##name##_JobThreads)->Unit(benchmark::kMillisecond)->Iterations(3)

KU_HQ_THREADS_BENCH(CompressImageDXT1HQ, COLOUR);
KU_HQ_THREADS_BENCH(CompressImageDXT5HQ, COLOUR);
KU_HQ_THREADS_BENCH(CompressImageCTX1HQ, COCG_Y);
KU_HQ_THREADS_BENCH(CompressYCoCgDXT5HQ, COCG_Y);
KU_HQ_THREADS_BENCH(CompressYCoCgCTX1DXT5AHQ, COCG_Y);
KU_HQ_THREADS_BENCH(CompressNormalMapDXT1HQ, NORMAL);
KU_HQ_THREADS_BENCH(CompressNormalMapDXT5HQ, NORMAL);
KU_HQ_THREADS_BENCH(CompressNormalMapDXN2HQ, NORMAL);

// What the machine gives 8 threads at this moment: a plain loop of arithmetic
// split over 8 threads against the same loop on one (speedup_8_over_1), the
// yardstick of the encoders' speed-ups when other work shares the machine.
void BM_PlainThreads(benchmark::State& state) {
	auto work = [](long n) {
		double x = 0.0;
		for (long i = 0; i < n; i++) {
			x += 1.0 / (static_cast<double>(i) + 1.0);
		}
		benchmark::DoNotOptimize(x);
	};
	const long total = 200000000L;
	double one = 1e30, eight = 1e30;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		work(total);
		one = std::min(one, Seconds(start));
		start = std::chrono::steady_clock::now();
		std::vector<std::thread> threads;
		for (int i = 0; i < 8; i++) {
			threads.emplace_back(work, total / 8);
		}
		for (std::thread& t : threads) {
			t.join();
		}
		eight = std::min(eight, Seconds(start));
	}
	state.counters["speedup_8_over_1"] = eight > 0.0 ? one / eight : 0.0;
}
BENCHMARK(BM_PlainThreads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The console variables the job threads read, and the job threads.
int main(int argc, char** argv) {
	kuTestStartServices();
	parallelJobManager->Init();
	// Colour encoders within 3 times libsquish's cluster fit, the normal-map and DXN2 searches within 5,
	// and 8 job threads at least 6 times one; the YCoCg and CTX1 searches have no aim of their own.
	std::map<std::string, kuBenchAim> aims;
	for (const char* name : {"CompressImageDXT1HQ", "CompressImageDXT5HQ"}) {
		aims[std::string("BM_") + name + "/x_squish"] = kuBenchAim::AtMost(3.0);
		aims[std::string("RunWorst/") + name + "_Worst/iterations:1/x_squish_worst"] = kuBenchAim::AtMost(3.0);
	}
	for (const char* name : {"CompressNormalMapDXT1HQ", "CompressNormalMapDXT5HQ", "CompressNormalMapDXN2HQ",
	                         "CompressNormalMapDXT1RenormalizeHQ", "CompressNormalMapDXT5RenormalizeHQ"}) {
		aims[std::string("BM_") + name + "/x_squish"] = kuBenchAim::AtMost(5.0);
		aims[std::string("RunWorst/") + name + "_Worst/iterations:1/x_squish_worst"] = kuBenchAim::AtMost(5.0);
	}
	for (const char* name : {"CompressImageDXT1HQ", "CompressImageDXT5HQ", "CompressImageCTX1HQ", "CompressYCoCgDXT5HQ",
	                         "CompressYCoCgCTX1DXT5AHQ", "CompressNormalMapDXT1HQ", "CompressNormalMapDXT5HQ",
	                         "CompressNormalMapDXN2HQ"}) {
		aims[std::string("BM_") + name + "_JobThreads/iterations:3/speedup_8_over_1"] = kuBenchAim::AtLeast(6.0);
	}
	const int result =
	    kuBenchRatioMain(argc, argv, "libsquish's time on the same blocks (8 threads: over 1)", 28, aims);
	parallelJobManager->Shutdown();
	kuTestStopServices();
	return result;
}
