// CRC-32 throughput against zlib's crc32 on the same buffers.
// BM_Crc32, BM_Crc32Portable (table path only) and BM_ZlibCrc32 report bytes
// per second each; BM_Crc32VsZlib times ours and zlib's in the same iterations
// and reports ratio = zlib time / our time (above 1 means ours is faster).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/support/BenchMain.h"
#include "kulib/hashing/CRC32.h"

namespace {

std::vector<unsigned char> MakeBuffer(size_t size) {
	std::vector<unsigned char> buf(size);
	std::mt19937 rng(7);
	for (auto& b : buf) {
		b = static_cast<unsigned char>(rng());
	}
	return buf;
}

void BM_Crc32(benchmark::State& state) {
	const auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		benchmark::DoNotOptimize(CRC32_BlockChecksum(buf.data(), static_cast<int>(buf.size())));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The table path alone, as on processors without carry-less multiply.
void BM_Crc32Portable(benchmark::State& state) {
	const auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		benchmark::DoNotOptimize(kuCRC32Paths::Portable(0xFFFFFFFFu, buf.data(), buf.size()));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
	const auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		benchmark::DoNotOptimize(crc32(0L, buf.data(), static_cast<uInt>(buf.size())));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32VsZlib(benchmark::State& state) {
	using clock = std::chrono::steady_clock;
	const auto buf = MakeBuffer(static_cast<size_t>(state.range(0)));
	// enough repetitions per timing that the clock's resolution does not matter
	const int reps = static_cast<int>(std::max<int64_t>(1, (1 << 20) / state.range(0)));
	double ours = 0.0, theirs = 0.0;
	bool same = true;
	for (auto _ : state) {
		uint32_t a = 0;
		unsigned long b = 0;
		auto t0 = clock::now();
		for (int i = 0; i < reps; i++) {
			a = CRC32_BlockChecksum(buf.data(), static_cast<int>(buf.size()));
			benchmark::DoNotOptimize(a);
		}
		auto t1 = clock::now();
		for (int i = 0; i < reps; i++) {
			b = crc32(0L, buf.data(), static_cast<uInt>(buf.size()));
			benchmark::DoNotOptimize(b);
		}
		auto t2 = clock::now();
		ours += std::chrono::duration<double>(t1 - t0).count();
		theirs += std::chrono::duration<double>(t2 - t1).count();
		same = same && a == static_cast<uint32_t>(b);
	}
	if (!same) {
		state.SkipWithError("CRC-32 differs from zlib");
		return;
	}
	const double bytes = static_cast<double>(state.iterations()) * reps * static_cast<double>(state.range(0));
	state.counters["ours_GBps"] = bytes / ours / 1e9;
	state.counters["zlib_GBps"] = bytes / theirs / 1e9;
	state.counters["ratio"] = theirs / ours;
}

}  // namespace

BENCHMARK(BM_Crc32)->RangeMultiplier(16)->Range(64, 1 << 20);
BENCHMARK(BM_Crc32Portable)->RangeMultiplier(16)->Range(64, 1 << 20);
BENCHMARK(BM_ZlibCrc32)->RangeMultiplier(16)->Range(64, 1 << 20);
BENCHMARK(BM_Crc32VsZlib)->RangeMultiplier(16)->Range(64, 1 << 20);

const kuBenchAims benchAims("zlib's crc32 on the same buffers (ratio: zlib time / ours)", {});
