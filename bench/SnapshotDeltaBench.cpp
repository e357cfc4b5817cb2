// A snapshot's delta against zlib on the whole snapshot: a 500-object snapshot
// (game-like states of 24 to 72 bytes) with a tenth of its objects changed.
// Ours builds the delta against the base (with the base copy the processor
// takes) and reads it onto a copy of the base; zlib (deflate level 1, then
// inflate) compresses and restores the whole snapshot. Both run in the same
// iterations; ratio = zlib's time / ours (above 1 means ours is faster), with
// the byte sizes of the delta and of the deflated snapshot.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SnapShot.h"
#include "sys/session/SnapshotJobs.h"
#include "tests/support/TestCommon.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct DeltaJobs {
	objParms_t objParms[4096];
	objHeader_t headers[256];
	lzwParm_t lzwParms[32];
	lzwDeltaInfo_t info[1];
	uint8_t lzwMem[8192];
	lzwOutput_t out;
	lzwCompressionData_t lzwData;
	uint8_t objMemory[131072];

	int Write(kuSnapShot& snap, kuSnapShot& base) {
		memset(&out, 0, sizeof(out));
		out.deltas = info;
		out.maxDeltas = 1;
		out.lzwMem = lzwMem;
		out.maxlzwMem = sizeof(lzwMem);
		out.optimalLength = sizeof(lzwMem);
		out.snapSequence = 50;
		out.lzwData = &lzwData;
		submitDeltaJobsInfo_t job = {objParms, 4096, objMemory, sizeof(objMemory), headers, 256, lzwParms, 32,
		                             &base,    1,    50,        nullptr,           &out};
		snap.SubmitWriteDeltaToJobs(job);
		return out.numDeltas == 1 && out.fullSnap ? info[0].size : -1;
	}
};

Bytes State(std::mt19937& rng) {
	// positions, angles and counters: small values and runs of zeros
	Bytes b(24 + rng() % 49);
	for (uint8_t& v : b) {
		v = (rng() % 3) == 0 ? 0 : static_cast<uint8_t>(rng() % 64);
	}
	return b;
}

Bytes Serialize(const kuSnapShot& s) {
	Bytes b;
	for (int i = 0; i < s.NumObjects(); i++) {
		const objectState_t& o = s.GetObjectStateByIndex(i);
		b.push_back(static_cast<uint8_t>(o.objectNum));
		b.push_back(static_cast<uint8_t>(o.objectNum >> 8));
		b.push_back(static_cast<uint8_t>(o.buffer.size));
		b.insert(b.end(), o.buffer.data, o.buffer.data + o.buffer.size);
	}
	return b;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
	return std::chrono::duration<double>(b - a).count();
}

void BM_SnapshotDelta(benchmark::State& state) {
	std::mt19937 rng(5);
	kuSnapShot base;
	for (int i = 0; i < 500; i++) {
		const Bytes b = State(rng);
		base.S_AddObject(i, ~0u, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), "");
	}
	kuSnapShot snap = base;
	for (int i = 0; i < 500; i += 10) {
		Bytes b(snap.FindObjectByID(i)->buffer.data,
		        snap.FindObjectByID(i)->buffer.data + snap.FindObjectByID(i)->buffer.size);
		for (int k = 0; k < 4; k++) {
			b[rng() % b.size()] += static_cast<uint8_t>(1 + rng() % 8);
		}
		snap.S_AddObject(i, ~0u, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), "");
	}
	auto jobs = std::make_unique<DeltaJobs>();
	const Bytes whole = Serialize(snap);
	Bytes deflated(compressBound(whole.size()));
	Bytes inflated(whole.size());
	kuSnapShot submitted, result;
	int deltaSize = 0;
	uLongf zlibSize = 0;
	double ours = 0.0, theirs = 0.0;
	for (auto _ : state) {
		auto t0 = std::chrono::steady_clock::now();
		submitted = base;
		deltaSize = jobs->Write(snap, submitted);
		result = base;
		const bool read = result.ReadDeltaForJob(reinterpret_cast<const char*>(jobs->lzwMem), deltaSize, 1, nullptr);
		auto t1 = std::chrono::steady_clock::now();
		zlibSize = deflated.size();
		compress2(deflated.data(), &zlibSize, whole.data(), whole.size(), 1);
		uLongf outSize = inflated.size();
		uncompress(inflated.data(), &outSize, deflated.data(), zlibSize);
		auto t2 = std::chrono::steady_clock::now();
		benchmark::DoNotOptimize(read);
		benchmark::DoNotOptimize(inflated.data());
		ours += Seconds(t0, t1);
		theirs += Seconds(t1, t2);
	}
	if (deltaSize < 0 || Serialize(result) != whole) {
		state.SkipWithError("the delta did not rebuild the snapshot");
		return;
	}
	state.counters["ku_us"] = ours / static_cast<double>(state.iterations()) * 1e6;
	state.counters["zlib_us"] = theirs / static_cast<double>(state.iterations()) * 1e6;
	state.counters["ratio"] = theirs / ours;
	state.counters["ku_bytes"] = deltaSize;
	state.counters["zlib_bytes"] = static_cast<double>(zlibSize);
	state.counters["plain_bytes"] = static_cast<double>(whole.size());
}
BENCHMARK(BM_SnapshotDelta);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "zlib's time / ours (above 1: ours is faster):", 28);
	kuTestStopServices();
	return result;
}
