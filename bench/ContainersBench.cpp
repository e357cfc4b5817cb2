// kuList and kuHashIndex against std::vector and std::unordered_map on the same
// work. After the usual table it prints how many times slower (above 1) or
// faster (below 1) each ku case is than its std twin.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

namespace {

// Runs each operation twice, once on the ku container and once on its standard counterpart, with
// the same sizes and keys. The append and insert cases make their container inside the loop, so
// growth and allocation are timed; the index and look-up cases fill it beforehand and time only
// the access. Each loop passes a result or the container's data to DoNotOptimize, which keeps the
// compiler from dropping the work.
const int N = 10000;

// ---- append

void KuAppend(benchmark::State& state) {
	for (auto _ : state) {
		kuList<int> list;
		for (int i = 0; i < N; i++) {
			list.Append(i);
		}
		benchmark::DoNotOptimize(list.Ptr());
	}
}

// The default granularity of 16 grows linearly; callers that know their size set a larger step.
void KuAppendGranularity1024(benchmark::State& state) {
	for (auto _ : state) {
		kuList<int> list(1024);
		for (int i = 0; i < N; i++) {
			list.Append(i);
		}
		benchmark::DoNotOptimize(list.Ptr());
	}
}

void KuAppendPresized(benchmark::State& state) {
	for (auto _ : state) {
		kuList<int> list;
		list.Resize(N);
		for (int i = 0; i < N; i++) {
			list.Append(i);
		}
		benchmark::DoNotOptimize(list.Ptr());
	}
}

void StdAppend(benchmark::State& state) {
	for (auto _ : state) {
		std::vector<int> list;
		for (int i = 0; i < N; i++) {
			list.push_back(i);
		}
		benchmark::DoNotOptimize(list.data());
	}
}

// A vector has no growth step to set, so the plain append serves as the baseline for this case
// too.
void StdAppendGranularity1024(benchmark::State& state) {
	StdAppend(state);
}

void StdAppendPresized(benchmark::State& state) {
	for (auto _ : state) {
		std::vector<int> list;
		list.reserve(N);
		for (int i = 0; i < N; i++) {
			list.push_back(i);
		}
		benchmark::DoNotOptimize(list.data());
	}
}

// ---- index

void KuIndex(benchmark::State& state) {
	kuList<int> list;
	list.SetNum(N);
	for (int i = 0; i < N; i++) {
		list[i] = i;
	}
	for (auto _ : state) {
		int sum = 0;
		for (int i = 0; i < list.Num(); i++) {
			// 7 and 10000 share no factor, so the stride visits every element exactly once, out of
			// order: i = 1429 gives 10003 % 10000 = 3.
			sum += list[(i * 7) % N];
		}
		benchmark::DoNotOptimize(sum);
	}
}

void StdIndex(benchmark::State& state) {
	std::vector<int> list(N);
	for (int i = 0; i < N; i++) {
		list[i] = i;
	}
	for (auto _ : state) {
		int sum = 0;
		for (int i = 0; i < static_cast<int>(list.size()); i++) {
			sum += list[(i * 7) % N];
		}
		benchmark::DoNotOptimize(sum);
	}
}

// ---- remove: ordered removal from the middle, and unordered removal

const int REMOVE_N = 1000;

// Removing from the middle shifts the upper half down each time, which adds up to about 250,000
// element moves for 1000 entries. The cost grows with the square of the count: N entries would
// need about 25 million.
void KuRemoveIndex(benchmark::State& state) {
	for (auto _ : state) {
		kuList<int> list;
		list.SetNum(REMOVE_N);
		while (list.Num() > 0) {
			list.RemoveIndex(list.Num() / 2);
		}
		benchmark::DoNotOptimize(list.Ptr());
	}
}

void StdRemoveIndex(benchmark::State& state) {
	for (auto _ : state) {
		std::vector<int> list(REMOVE_N);
		while (!list.empty()) {
			list.erase(list.begin() + list.size() / 2);
		}
		benchmark::DoNotOptimize(list.data());
	}
}

// the arrays are made once, so only the removals are timed
void KuRemoveIndexFast(benchmark::State& state) {
	kuList<int> list;
	list.SetNum(N);
	for (auto _ : state) {
		list.SetNum(N);
		while (list.Num() > 0) {
			list.RemoveIndexFast(list.Num() / 3);
		}
		benchmark::DoNotOptimize(list.Ptr());
	}
}

void StdRemoveIndexFast(benchmark::State& state) {
	std::vector<int> list(N);
	for (auto _ : state) {
		// Popping leaves the capacity alone, so this refills the vector without a new allocation.
		list.resize(N);
		while (!list.empty()) {
			// The last element fills the gap, so the cost does not depend on the position but the
			// order is lost. With one element left it is assigned to itself and then popped.
			list[list.size() / 3] = list.back();
			list.pop_back();
		}
		benchmark::DoNotOptimize(list.data());
	}
}

// ---- keyed look-ups: a hash index over a list of keys, as the keyed containers use it

int Scramble(int i) {
	// Spreads the keys over the whole int range. The multiplier is odd, so the product modulo 2^32
	// differs for different i; that keeps the inserted keys free of duplicates and makes the
	// second half of the look-ups miss. The multiplication is unsigned because it overflows, which
	// is undefined for int: i = 1 already gives -1640531535.
	return static_cast<int>(static_cast<unsigned>(i) * 2654435761u);
}

void KuHashInsert(benchmark::State& state) {
	for (auto _ : state) {
		kuList<int> keys(1024);
		kuHashIndex index(16384, N);
		for (int i = 0; i < N; i++) {
			const int key = Scramble(i);
			// Append returns the new element's position, and the hash index stores that position
			// under the key, not the key itself.
			index.Add(key, keys.Append(key));
		}
		benchmark::DoNotOptimize(keys.Ptr());
	}
}

void StdHashInsert(benchmark::State& state) {
	for (auto _ : state) {
		std::unordered_map<int, int> map;
		for (int i = 0; i < N; i++) {
			map.emplace(Scramble(i), i);
		}
		benchmark::DoNotOptimize(map.size());
	}
}

void KuHashLookup(benchmark::State& state) {
	kuList<int> keys(1024);
	kuHashIndex index(16384, N);
	for (int i = 0; i < N; i++) {
		const int key = Scramble(i);
		index.Add(key, keys.Append(key));
	}
	for (auto _ : state) {
		int found = 0;
		for (int i = 0; i < 2 * N; i++) {  // half of them absent
			const int key = Scramble(i);
			// Different keys can share a chain, so each candidate is checked against the list
			// itself. The chain ends at -1, and found comes to N.
			for (int j = index.First(key); j != -1; j = index.Next(j)) {
				if (keys[j] == key) {
					found++;
					break;
				}
			}
		}
		benchmark::DoNotOptimize(found);
	}
}

void StdHashLookup(benchmark::State& state) {
	std::unordered_map<int, int> map;
	for (int i = 0; i < N; i++) {
		map.emplace(Scramble(i), i);
	}
	for (auto _ : state) {
		int found = 0;
		for (int i = 0; i < 2 * N; i++) {
			found += map.find(Scramble(i)) != map.end() ? 1 : 0;
		}
		benchmark::DoNotOptimize(found);
	}
}

// Each ku case is registered next to its std twin, under the same name after the prefix.
BENCHMARK(KuAppend);
BENCHMARK(StdAppend);
BENCHMARK(KuAppendGranularity1024);
BENCHMARK(StdAppendGranularity1024);
BENCHMARK(KuAppendPresized);
BENCHMARK(StdAppendPresized);
BENCHMARK(KuIndex);
BENCHMARK(StdIndex);
BENCHMARK(KuRemoveIndex);
BENCHMARK(StdRemoveIndex);
BENCHMARK(KuRemoveIndexFast);
BENCHMARK(StdRemoveIndexFast);
BENCHMARK(KuHashInsert);
BENCHMARK(StdHashInsert);
BENCHMARK(KuHashLookup);
BENCHMARK(StdHashLookup);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "ku container time / std container time:", 22);
}
