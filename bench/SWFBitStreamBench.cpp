// The movie bit stream's field reads against a plain reader that takes one
// bit at a time, over the same mixed widths: Ku<name> is kuSWFBitStream,
// Std<name> the bit-at-a-time reader written here. Printed: Ku time / Std
// time (below 1 means the accumulator and its tables are faster).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "swf/SWFBitStream.h"

namespace {

// The widths shape and timeline records use: mostly small, some wide.
struct fields_t {
	std::vector<uint8_t> data;
	std::vector<uint32_t> widths;
};

const fields_t& Fields() {
	static const fields_t fields = [] {
		fields_t f;
		std::mt19937 rng(83);
		uint64_t bits = 0;
		while (bits < 8 * 60000) {
			const uint32_t n = rng() % 4 == 0 ? rng() % 33 : 1 + rng() % 16;
			f.widths.push_back(n);
			bits += n;
		}
		f.data.resize(bits / 8 + 8);
		for (uint8_t& b : f.data) {
			b = static_cast<uint8_t>(rng());
		}
		return f;
	}();
	return fields;
}

class bitAtATimeReader_t {
public:
	bitAtATimeReader_t(const uint8_t* d, size_t n) : data(d), size(n) {}
	uint32_t ReadU(uint32_t n) {
		uint32_t v = 0;
		for (uint32_t i = 0; i < n; i++) {
			const size_t byte = bit >> 3;
			const uint32_t b = byte < size ? (data[byte] >> (7 - (bit & 7))) & 1 : 0;
			v = (v << 1) | b;
			bit++;
		}
		return v;
	}
	int32_t ReadS(uint32_t n) {
		const uint32_t u = ReadU(n);
		if (n == 0 || n == 32) {
			return static_cast<int32_t>(u);
		}
		return (u >> (n - 1)) & 1 ? static_cast<int32_t>(u | (~0u << n)) : static_cast<int32_t>(u);
	}

private:
	const uint8_t* data;
	size_t size;
	size_t bit = 0;
};

void KuFields(benchmark::State& state) {
	const fields_t& f = Fields();
	for (auto _ : state) {
		kuSWFBitStream bs;
		bs.Load(f.data.data(), static_cast<uint32_t>(f.data.size()), false);
		uint32_t sum = 0;
		for (size_t i = 0; i < f.widths.size(); i++) {
			sum += (i & 1) ? static_cast<uint32_t>(bs.ReadS(f.widths[i])) : bs.ReadU(f.widths[i]);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.widths.size()));
}

void StdFields(benchmark::State& state) {
	const fields_t& f = Fields();
	for (auto _ : state) {
		bitAtATimeReader_t r(f.data.data(), f.data.size());
		uint32_t sum = 0;
		for (size_t i = 0; i < f.widths.size(); i++) {
			sum += (i & 1) ? static_cast<uint32_t>(r.ReadS(f.widths[i])) : r.ReadU(f.widths[i]);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.widths.size()));
}

// Both readers must agree before their times mean anything.
void CheckSame(benchmark::State& state) {
	const fields_t& f = Fields();
	for (auto _ : state) {
		kuSWFBitStream bs;
		bs.Load(f.data.data(), static_cast<uint32_t>(f.data.size()), false);
		bitAtATimeReader_t r(f.data.data(), f.data.size());
		for (size_t i = 0; i < f.widths.size(); i++) {
			const bool same =
			    (i & 1) ? bs.ReadS(f.widths[i]) == r.ReadS(f.widths[i]) : bs.ReadU(f.widths[i]) == r.ReadU(f.widths[i]);
			if (!same) {
				state.SkipWithError("the readers disagree");
				return;
			}
		}
	}
}

BENCHMARK(CheckSame)->Iterations(1);
BENCHMARK(KuFields);
BENCHMARK(StdFields);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "bit stream field reads / bit-at-a-time reads:", 10);
}
