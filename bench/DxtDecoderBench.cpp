// Block decoding and colour-space conversion in megapixels per second (counter
// "Mpix", shown per second) on a 1024 x 1024 image. Yardsticks measured in the same run: the
// decoders against libsquish's DecompressImage of the same blocks (Ku/Std pairs), the
// converters and height maps against a memcpy of the same RGBA bytes, the floor any per-pixel
// pass is measured against (ratio_over_memcpy).

#include <benchmark/benchmark.h>
#include <squish.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/BenchMain.h"
#include "renderer/dxt/ColorSpace.h"
#include "renderer/dxt/DxtDecoder.h"

namespace {

// A multiple of 4, so the image splits into whole 4 x 4 blocks: 256 x 256 = 65536 of them.
constexpr int kSide = 1024;
constexpr int kPixels = kSide * kSide;

// The generator is seeded afresh with 7 on each call, so equal sizes give equal bytes. That is how
// a Ku benchmark and its Std partner decode identical blocks without sharing a buffer.
std::vector<uint8_t> Noise(size_t n) {
	std::vector<uint8_t> v(n);
	std::mt19937 rng(7);
	for (auto& b : v) {
		b = static_cast<uint8_t>(rng());
	}
	return v;
}

// Call it after the timing loop, when state.iterations() is the finished count. 100 iterations
// make 100 * 1048576 / 1e6 = 104.86 Mpix, which kIsRate then divides by the elapsed time. The byte
// rate counts four RGBA bytes a pixel, not the compressed input.
void SetRate(benchmark::State& state) {
	state.counters["Mpix"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPixels * 4);
}

void BM_PlainCopy(benchmark::State& state) {
	const auto src = Noise(kPixels * 4);
	std::vector<uint8_t> dst(src.size());
	for (auto _ : state) {
		memcpy(dst.data(), src.data(), src.size());
		// The pair of calls makes the buffer's address and its contents count as used; without
		// them the compiler could drop a copy nobody reads.
		benchmark::DoNotOptimize(dst.data());
		benchmark::ClobberMemory();
	}
	SetRate(state);
}
BENCHMARK(BM_PlainCopy);

void KuDecompressDXT1(benchmark::State& state) {
	// DXT1 packs 16 pixels into 8 bytes, half a byte a pixel: 524288 bytes here.
	const auto blocks = Noise(kPixels / 2);
	std::vector<uint8_t> out(kPixels * 4);
	kuDxtDecoder dec;
	for (auto _ : state) {
		dec.DecompressImageDXT1(blocks.data(), out.data(), kSide, kSide);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	SetRate(state);
}
BENCHMARK(KuDecompressDXT1);

// Shared body of the Std benchmarks. blockBytes must match the format in flags, or the input is
// sized wrongly: 65536 blocks take 524288 bytes at 8 and 1048576 at 16, the sizes the Ku
// benchmarks pass to Noise. DecompressImage takes the destination first, the reverse of
// kuDxtDecoder's order.
void Squish(benchmark::State& state, size_t blockBytes, int flags) {
	const auto blocks = Noise(kPixels / 16 * blockBytes);
	std::vector<uint8_t> out(kPixels * 4);
	for (auto _ : state) {
		squish::DecompressImage(out.data(), kSide, kSide, blocks.data(), flags);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	SetRate(state);
}
void StdDecompressDXT1(benchmark::State& state) {
	Squish(state, 8, squish::kDxt1);
}
BENCHMARK(StdDecompressDXT1);
void StdDecompressDXT5(benchmark::State& state) {
	Squish(state, 16, squish::kDxt5);
}
BENCHMARK(StdDecompressDXT5);

void KuDecompressDXT5(benchmark::State& state) {
	// DXT5 packs 16 pixels into 16 bytes, so one byte a pixel.
	const auto blocks = Noise(kPixels);
	std::vector<uint8_t> out(kPixels * 4);
	kuDxtDecoder dec;
	for (auto _ : state) {
		dec.DecompressImageDXT5(blocks.data(), out.data(), kSide, kSide);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	SetRate(state);
}
BENCHMARK(KuDecompressDXT5);

// Decodes the very bytes KuDecompressDXT5 does, so the two rates compare directly; it has no Std
// partner.
void BM_DecompressYCoCgDXT5(benchmark::State& state) {
	const auto blocks = Noise(kPixels);
	std::vector<uint8_t> out(kPixels * 4);
	kuDxtDecoder dec;
	for (auto _ : state) {
		dec.DecompressYCoCgDXT5(blocks.data(), out.data(), kSide, kSide);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	SetRate(state);
}
BENCHMARK(BM_DecompressYCoCgDXT5);

// steady_clock never runs backwards, so an interval cannot come out negative when the system time
// is adjusted.
double Seconds(std::chrono::steady_clock::time_point since) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The time of `pass` over a memcpy of `bytes`, the two taken in turns in the same iterations.
template <class Pass>
void OverMemcpy(benchmark::State& state, size_t bytes, Pass&& pass) {
	const auto src = Noise(bytes);
	std::vector<uint8_t> dst(bytes);
	double passTime = 0.0, copyTime = 0.0;
	for (auto _ : state) {
		// Pass and copy alternate within an iteration so that a change in machine load or clock
		// speed falls on both sums alike.
		auto start = std::chrono::steady_clock::now();
		// The pass must call DoNotOptimize on its own destination, since that buffer is not
		// visible here.
		pass();
		benchmark::ClobberMemory();
		passTime += Seconds(start);
		// The copy runs with the benchmark's timer stopped, so the Mpix rate covers the pass
		// alone. The ratio relies on the separate steady_clock readings instead.
		state.PauseTiming();
		start = std::chrono::steady_clock::now();
		memcpy(dst.data(), src.data(), bytes);
		benchmark::DoNotOptimize(dst.data());
		benchmark::ClobberMemory();
		copyTime += Seconds(start);
		state.ResumeTiming();
	}
	// A ratio of the summed times, not a mean of ratios, so one odd iteration weighs only by its
	// length: 30 ms of passes over 10 ms of copies gives 3. A zero copy time reports 0 rather than
	// dividing.
	state.counters["ratio_over_memcpy"] = copyTime > 0.0 ? passTime / copyTime : 0.0;
}

// The converter is a template argument, so each one gets its own instantiation with a call target
// fixed at compile time. It must take destination, source, width and height in that order.
template <void (*Fn)(uint8_t*, const uint8_t*, int, int)>
void BM_Convert(benchmark::State& state) {
	const auto src = Noise(kPixels * 4);
	std::vector<uint8_t> dst(src.size());
	OverMemcpy(state, src.size(), [&] {
		Fn(dst.data(), src.data(), kSide, kSide);
		benchmark::DoNotOptimize(dst.data());
	});
	SetRate(state);
}
// Name replaces the default, which would be the template expression as written, with a plain BM_
// name.
BENCHMARK(BM_Convert<kuColorSpace::ConvertRGBToYCoCg>)->Name("BM_ConvertRGBToYCoCg");
BENCHMARK(BM_Convert<kuColorSpace::ConvertYCoCgToRGB>)->Name("BM_ConvertYCoCgToRGB");
BENCHMARK(BM_Convert<kuColorSpace::ConvertRGBToCoCg_Y>)->Name("BM_ConvertRGBToCoCg_Y");
BENCHMARK(BM_Convert<kuColorSpace::ConvertCoCg_YToRGB>)->Name("BM_ConvertCoCg_YToRGB");
BENCHMARK(BM_Convert<kuColorSpace::ConvertCoCgSYToRGB>)->Name("BM_ConvertCoCgSYToRGB");
BENCHMARK(BM_Convert<kuColorSpace::ConvertRGBToYCoCg420>)->Name("BM_ConvertRGBToYCoCg420");
BENCHMARK(BM_Convert<kuColorSpace::ConvertYCoCg420ToRGB>)->Name("BM_ConvertYCoCg420ToRGB");
BENCHMARK(BM_Convert<kuColorSpace::ConvertRGBToYCbCr>)->Name("BM_ConvertRGBToYCbCr");
BENCHMARK(BM_Convert<kuColorSpace::ConvertYCbCrToRGB>)->Name("BM_ConvertYCbCrToRGB");
BENCHMARK(BM_Convert<kuColorSpace::ConvertRGBToCbCr_Y>)->Name("BM_ConvertRGBToCbCr_Y");
BENCHMARK(BM_Convert<kuColorSpace::ConvertCbCr_YToRGB>)->Name("BM_ConvertCbCr_YToRGB");
BENCHMARK(BM_Convert<kuColorSpace::ConvertRGBToYCbCr420>)->Name("BM_ConvertRGBToYCbCr420");
BENCHMARK(BM_Convert<kuColorSpace::ConvertYCbCr420ToRGB>)->Name("BM_ConvertYCbCr420ToRGB");
BENCHMARK(BM_Convert<kuColorSpace::ConvertRGBToMonochrome>)->Name("BM_ConvertRGBToMonochrome");
BENCHMARK(BM_Convert<kuColorSpace::ConvertMonochromeToRGB>)->Name("BM_ConvertMonochromeToRGB");

// 128 relaxation sweeps a call: a smaller image keeps one iteration short.
void BM_NormalMapToHeightMap(benchmark::State& state) {
	// 256 x 256 is 65536 pixels, a sixteenth of kPixels.
	constexpr int side = 256;
	const auto src = Noise(side * side * 4);
	std::vector<uint8_t> dst(side * side);
	float scale = 0.0f;
	OverMemcpy(state, src.size(), [&] {
		kuColorSpace::ConvertNormalMapToStereographicHeightMap(dst.data(), src.data(), side, side, scale);
		benchmark::DoNotOptimize(dst.data());
	});
	// SetRate assumes kPixels an iteration and would report sixteen times too much here, so the
	// rate is worked out from side.
	state.counters["Mpix"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * side * side / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NormalMapToHeightMap);

void BM_HeightMapToNormalMap(benchmark::State& state) {
	const auto src = Noise(kPixels);
	std::vector<uint8_t> dst(kPixels * 4);
	// Sized by the four-byte output, not the one-byte height map, so the yardstick copies 4194304
	// bytes as it does for the converters.
	OverMemcpy(state, dst.size(), [&] {
		kuColorSpace::ConvertStereographicHeightMapToNormalMap(dst.data(), src.data(), kSide, kSide, 2.0f);
		benchmark::DoNotOptimize(dst.data());
	});
	SetRate(state);
}
BENCHMARK(BM_HeightMapToNormalMap);

// Constructed during static initialisation, like the benchmark registrations above.
const kuBenchAims benchAims(
    "libsquish's DecompressImage of the same blocks (decoders), a memcpy of the same RGBA bytes (the rest)", {});

}  // namespace
