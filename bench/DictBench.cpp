// Dictionary set and find against std::unordered_map<std::string, std::string>,
// and bit-message write and read throughput. After the table it prints the
// dictionary-to-map time ratios and the bit-message rates in MB/s.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "kulib/BitMsg.h"
#include "kulib/Dict.h"

namespace {

const int NUM_KEYS = 64;  // about the size of an entity's spawn arguments

const std::vector<std::string>& Keys() {
	static std::vector<std::string> keys = [] {
		std::vector<std::string> k;
		for (int i = 0; i < NUM_KEYS; i++) {
			k.push_back("spawn_key_" + std::to_string(i * 7919));
		}
		return k;
	}();
	return keys;
}

void FillEveryKey(kuDict& d) {
	for (const std::string& k : Keys()) {
		d.Set(k.c_str(), "some value");
	}
}

// A fresh dictionary of every key per iteration.
void SetEveryKey(benchmark::State& state) {
	for (auto _ : state) {
		kuDict d;
		FillEveryKey(d);
		benchmark::DoNotOptimize(d);
	}
	state.SetItemsProcessed(state.iterations() * NUM_KEYS);
}

// Texts already pooled, as the keys of spawn arguments are while their entity definitions live.
void KuSet(benchmark::State& state) {
	kuDict holder;
	FillEveryKey(holder);
	SetEveryKey(state);
}

// Texts new to the pools: each entry is created, and destroyed with its last user.
void KuSetFresh(benchmark::State& state) {
	SetEveryKey(state);
}

// Texts new to the pools while they hold a level's worth of others (its entities' and definitions' keys and
// values): an entry destroyed must not walk the pool.
void KuSetFreshInFullPools(benchmark::State& state) {
	kuDict held;
	for (int i = 0; i < 20000; i++) {
		const std::string text = "held_text_" + std::to_string(i);
		held.Set(text.c_str(), text.c_str());
	}
	SetEveryKey(state);
}

void StdSet(benchmark::State& state) {
	for (auto _ : state) {
		std::unordered_map<std::string, std::string> m;
		for (const std::string& k : Keys()) {
			m[k] = "some value";
		}
		benchmark::DoNotOptimize(m);
	}
	state.SetItemsProcessed(state.iterations() * NUM_KEYS);
}

void KuFind(benchmark::State& state) {
	kuDict d;
	FillEveryKey(d);
	for (auto _ : state) {
		for (const std::string& k : Keys()) {
			benchmark::DoNotOptimize(d.FindKey(k.c_str()));
		}
	}
	state.SetItemsProcessed(state.iterations() * NUM_KEYS);
}

void StdFind(benchmark::State& state) {
	std::unordered_map<std::string, std::string> m;
	for (const std::string& k : Keys()) {
		m[k] = "some value";
	}
	for (auto _ : state) {
		for (const std::string& k : Keys()) {
			// the look-up from a C text, as the engine's callers have it
			benchmark::DoNotOptimize(m.find(k.c_str()));
		}
	}
	state.SetItemsProcessed(state.iterations() * NUM_KEYS);
}

const int MSG_SIZE = 64 * 1024;

// Fills the message with a snapshot-like mix of widths.
void WriteSnapshotMix(kuBitMsg& msg) {
	while (msg.GetRemainingWriteBits() >= 64) {
		msg.WriteBits(5, 3);
		msg.WriteBits(1000, 12);
		msg.WriteBits(-7, -8);
		msg.WriteLong(0x12345678);
		msg.WriteBits(1, 1);
		msg.WriteBits(300, 9);
	}
}

void BitMsgWrite(benchmark::State& state) {
	std::vector<byte> buffer(MSG_SIZE);
	kuBitMsg msg;
	for (auto _ : state) {
		msg.InitWrite(buffer.data(), MSG_SIZE);
		WriteSnapshotMix(msg);
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MSG_SIZE));
}

void BitMsgRead(benchmark::State& state) {
	std::vector<byte> buffer(MSG_SIZE);
	kuBitMsg msg;
	msg.InitWrite(buffer.data(), MSG_SIZE);
	WriteSnapshotMix(msg);
	const int size = msg.GetSize();
	for (auto _ : state) {
		kuBitMsg r;
		r.InitRead(buffer.data(), size);
		uint32_t sum = 0;  // wraps: it only keeps the reads alive
		while (r.GetRemainingReadBits() >= 65) {
			sum += static_cast<uint32_t>(r.ReadBits(3));
			sum += static_cast<uint32_t>(r.ReadBits(12));
			sum += static_cast<uint32_t>(r.ReadBits(-8));
			sum += static_cast<uint32_t>(r.ReadLong());
			sum += static_cast<uint32_t>(r.ReadBits(1));
			sum += static_cast<uint32_t>(r.ReadBits(9));
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

BENCHMARK(KuSet);
BENCHMARK(KuSetFresh);
BENCHMARK(KuSetFreshInFullPools);
BENCHMARK(StdSet);
BENCHMARK(KuFind);
BENCHMARK(StdFind);
BENCHMARK(BitMsgWrite);
BENCHMARK(BitMsgRead);

class SummaryReporter : public kuBenchRatioReporter {
public:
	std::map<std::string, double> ns;
	std::map<std::string, double> bytesPerSecond;

	void ReportRuns(const std::vector<Run>& runs) override {
		kuBenchRatioReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			if (run.iterations <= 0) {
				continue;
			}
			ns[run.benchmark_name()] = run.GetAdjustedCPUTime();
			const auto it = run.counters.find("bytes_per_second");
			if (it != run.counters.end()) {
				bytesPerSecond[run.benchmark_name()] = it->second.value;
			}
		}
	}
};

}  // namespace

int main(int argc, char** argv) {
	benchmark::Initialize(&argc, argv);
	SummaryReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	printf("\nkuDict time / std::unordered_map time:\n");
	const std::pair<const char*, const char*> pairs[] = {
	    {"KuSet", "StdSet"}, {"KuSetFresh", "StdSet"}, {"KuSetFreshInFullPools", "StdSet"}, {"KuFind", "StdFind"}};
	for (const auto& [kuName, stdName] : pairs) {
		const char* name = kuName + 2;
		const auto ku = reporter.ns.find(kuName);
		const auto std = reporter.ns.find(stdName);
		if (ku != reporter.ns.end() && std != reporter.ns.end() && std->second > 0.0) {
			kuBenchRatio(name, ku->second / std->second, "std::unordered_map time", kuBenchAim{}, 10);
		}
	}
	printf("bit message throughput:\n");
	for (const auto& [name, rate] : reporter.bytesPerSecond) {
		printf("  %-12s %8.1f MB/s\n", name.c_str(), rate / (1024.0 * 1024.0));
	}
	benchmark::Shutdown();
	return kuBenchExitCode();
}
