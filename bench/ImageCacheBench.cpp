// Loading 300 file images (64 x 64, diffuse usage: YCoCg DXT5 with gamma mips)
// the two ways a level load can: from their source TGAs (decode, convert,
// mip-map, compress, write the cache) and from their compiled caches (one
// checked read each). Upload is left out: both paths end in the same records.
//   BM_FromSource   300 images from the pictures
//   BM_FromCache    the same 300 from the caches the first wrote
//   BM_CacheRatio   both in turn; counter "ratio" = source time / cache time (aim >= 10)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "renderer/images/BinaryImage.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageProgram.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/TestCommon.h"

namespace {

const int kImages = 300;
const int kSide = 64;

std::string Name(int i) {
	return "textures/bench/img" + std::to_string(i);
}

std::string Generated(int i) {
	kuStr name = Name(i).c_str();
	kuImage::GetGeneratedName(name, TD_DIFFUSE, CF_2D);
	return name.c_str();
}

// The pictures go into the harness's game folder once per run.
void StartServices() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuTestStartServices();
	const std::string base = std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/textures/bench/";
	fileSystem->CreateOSPath((base + "x").c_str());
	for (int i = 0; i < kImages; i++) {
		std::vector<uint8_t> tga(18, 0);
		tga[2] = 2;
		tga[12] = kSide;
		tga[14] = kSide;
		tga[16] = 32;
		tga[17] = 0x20;
		for (int y = 0; y < kSide; y++) {
			for (int x = 0; x < kSide; x++) {
				tga.insert(tga.end(), {static_cast<uint8_t>(x * 4 + i), static_cast<uint8_t>(y * 4),
				                       static_cast<uint8_t>((x ^ y) * 4), 255});
			}
		}
		FILE* f = fopen((base + "img" + std::to_string(i) + ".tga").c_str(), "wb");
		fwrite(tga.data(), 1, tga.size(), f);
		fclose(f);
	}
}

void LoadFromSource() {
	for (int i = 0; i < kImages; i++) {
		uint8_t* pic = nullptr;
		int w = 0, h = 0;
		int64_t stamp = -1;
		R_LoadImageProgram(Name(i).c_str(), &pic, &w, &h, &stamp);
		kuImageOpts opts;
		opts.width = w;
		opts.height = h;
		kuImage::CompleteOptions(opts, TD_DIFFUSE, TF_DEFAULT);
		kuBinaryImage im(Generated(i).c_str());
		im.Load2DFromMemory(w, h, pic, opts.numLevels, opts.format, opts.colorFormat, opts.gammaMips);
		R_StaticFree(pic);
		benchmark::DoNotOptimize(im.WriteGeneratedFile(stamp));
	}
}

void LoadFromCache() {
	for (int i = 0; i < kImages; i++) {
		int64_t stamp = -1;
		R_LoadImageProgram(Name(i).c_str(), nullptr, nullptr, nullptr, &stamp);
		kuBinaryImage im(Generated(i).c_str());
		if (im.LoadFromGeneratedFile(stamp) == -1) {
			fprintf(stderr, "no cache for %s\n", Name(i).c_str());
			abort();
		}
		benchmark::DoNotOptimize(im.GetImageData(0));
	}
}

double Seconds(void (*work)()) {
	const auto start = std::chrono::steady_clock::now();
	work();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FromSource(benchmark::State& state) {
	StartServices();
	for (auto _ : state) {
		LoadFromSource();
	}
	state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_FromSource)->Unit(benchmark::kMillisecond);

void BM_FromCache(benchmark::State& state) {
	StartServices();
	LoadFromSource();
	for (auto _ : state) {
		LoadFromCache();
	}
	state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_FromCache)->Unit(benchmark::kMillisecond);

void BM_CacheRatio(benchmark::State& state) {
	StartServices();
	double source = 0;
	double cache = 0;
	for (auto _ : state) {
		source += Seconds(LoadFromSource);
		cache += Seconds(LoadFromCache);
	}
	state.counters["ratio"] = cache > 0 ? source / cache : 0;
}
BENCHMARK(BM_CacheRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

const kuBenchAims benchAims("loading from the source pictures (ratio: source time / cache time)",
                            {{"ratio", kuBenchAim::AtLeast(10.0)}});
