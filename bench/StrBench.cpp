// kuStr against std::string: assignment, appending and comparison. After the
// usual table it prints how many times slower (above 1) or faster (below 1)
// each kuStr case is than its std::string twin.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "kulib/Str.h"

namespace {

// Each template below runs the same loop for kuStr and std::string, so the two halves of a pair
// differ in the string type alone. The small Ku and Std functions at the end choose the type and
// text and give the benchmarks their matching names. Comparison without case is the exception,
// with a separate body for each side. DoNotOptimize keeps the compiler from removing work whose
// result is otherwise unused.
const char* const shortText = "models/gun";                                          // fits the inline buffer
const char* const longText = "textures/base_wall/a_rather_long_material_name_here";  // needs the heap

// One string lives through all passes, so storage kept from an earlier pass can be reused.
// Construct makes and destroys a string each pass instead.
template <class S>
void Assign(benchmark::State& state, const char* text) {
	S s;
	for (auto _ : state) {
		s = text;
		benchmark::DoNotOptimize(s);
	}
}

template <class S>
void Construct(benchmark::State& state, const char* text) {
	for (auto _ : state) {
		S s(text);
		benchmark::DoNotOptimize(s);
	}
}

template <class S>
void AppendChars(benchmark::State& state) {
	for (auto _ : state) {
		S s;
		// The string starts empty each pass, so growing to 256 characters is part of the cost. The
		// mask cycles through 'a' to 'p': i = 17 appends 'b'.
		for (int i = 0; i < 256; i++) {
			s += static_cast<char>('a' + (i & 15));
		}
		benchmark::DoNotOptimize(s);
	}
}

template <class S>
void AppendTexts(benchmark::State& state) {
	for (auto _ : state) {
		S s;
		// 32 pieces of 5 characters end in a string of 160.
		for (int i = 0; i < 32; i++) {
			s += "word ";
		}
		benchmark::DoNotOptimize(s);
	}
}

// The overloads let CompareEqual use one spelling for both types.
int Compare(const kuStr& a, const kuStr& b) {
	return kuStr::Cmp(a.c_str(), b.c_str());
}
int Compare(const std::string& a, const std::string& b) {
	return a.compare(b);
}

template <class S>
void CompareEqual(benchmark::State& state) {
	// Two separate strings with equal text make the comparison go through all 51 characters
	// instead of stopping at an early difference.
	const S a(longText);
	const S b(longText);
	for (auto _ : state) {
		benchmark::DoNotOptimize(Compare(a, b));
	}
}

void KuIcmp(benchmark::State& state) {
	// Differs from longText in capitals alone, so the comparison has to reach the end and yields
	// 0.
	const kuStr a("Textures/Base_Wall/A_Rather_Long_Material_Name_Here");
	const kuStr b(longText);
	for (auto _ : state) {
		benchmark::DoNotOptimize(a.Icmp(b.c_str()));
	}
}

void StdIcmp(benchmark::State& state) {
	const std::string a("Textures/Base_Wall/A_Rather_Long_Material_Name_Here");
	const std::string b(longText);
	for (auto _ : state) {
		// the case-free compare std::string lacks, written plainly
		int r = 0;
		// No length check is needed: std::string gives a zero at index size(). A shorter string
		// differs there, and equal strings stop on c1 == 0.
		for (size_t i = 0;; i++) {
			int c1 = static_cast<unsigned char>(a[i]);
			int c2 = static_cast<unsigned char>(b[i]);
			// 'T' is 84 and becomes 116, which is 't'; characters outside A to Z stay as they are.
			c1 = (c1 >= 'A' && c1 <= 'Z') ? c1 + 32 : c1;
			c2 = (c2 >= 'A' && c2 <= 'Z') ? c2 + 32 : c2;
			if (c1 != c2 || c1 == 0) {
				r = c1 - c2;
				break;
			}
		}
		benchmark::DoNotOptimize(r);
	}
}

void KuAssignShort(benchmark::State& s) {
	Assign<kuStr>(s, shortText);
}
void StdAssignShort(benchmark::State& s) {
	Assign<std::string>(s, shortText);
}
void KuAssignLong(benchmark::State& s) {
	Assign<kuStr>(s, longText);
}
void StdAssignLong(benchmark::State& s) {
	Assign<std::string>(s, longText);
}
void KuConstructLong(benchmark::State& s) {
	Construct<kuStr>(s, longText);
}
void StdConstructLong(benchmark::State& s) {
	Construct<std::string>(s, longText);
}
void KuAppendChars(benchmark::State& s) {
	AppendChars<kuStr>(s);
}
void StdAppendChars(benchmark::State& s) {
	AppendChars<std::string>(s);
}
void KuAppendTexts(benchmark::State& s) {
	AppendTexts<kuStr>(s);
}
void StdAppendTexts(benchmark::State& s) {
	AppendTexts<std::string>(s);
}
void KuCompare(benchmark::State& s) {
	CompareEqual<kuStr>(s);
}
void StdCompare(benchmark::State& s) {
	CompareEqual<std::string>(s);
}

BENCHMARK(KuAssignShort);
BENCHMARK(StdAssignShort);
BENCHMARK(KuAssignLong);
BENCHMARK(StdAssignLong);
BENCHMARK(KuConstructLong);
BENCHMARK(StdConstructLong);
BENCHMARK(KuAppendChars);
BENCHMARK(StdAppendChars);
BENCHMARK(KuAppendTexts);
BENCHMARK(StdAppendTexts);
BENCHMARK(KuCompare);
BENCHMARK(StdCompare);
BENCHMARK(KuIcmp);
BENCHMARK(StdIcmp);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "kuStr time / std::string time:", 16);
}
