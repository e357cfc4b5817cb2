// The fast scalar functions against the runtime library's, in one run: each
// benchmark times both loops over the same inputs and reports the speed-up as
// the counter "fast_vs_std" (above 1 means the fast form wins).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/support/BenchMain.h"
#include "kulib/math/Math.h"

namespace {

// Spreads 4096 values evenly from lo up to, but not including, hi. For -20 to 20 the step is about
// 0.0098 and element 2048 is 0.
std::vector<float> Inputs(float lo, float hi) {
	std::vector<float> v(4096);
	for (size_t i = 0; i < v.size(); i++) {
		v[i] = lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(v.size());
	}
	return v;
}

// Each lambda has its own type, so the compiler can inline the call into the loop, which a plain
// function pointer could prevent.
template <typename Fast, typename Std>
void Compare(benchmark::State& state, float lo, float hi, Fast fast, Std exact) {
	const std::vector<float> in = Inputs(lo, hi);
	using clock = std::chrono::steady_clock;
	clock::duration fastTime{}, stdTime{};
	for (auto _ : state) {
		float sum = 0.0f;
		const auto t0 = clock::now();
		for (float x : in) {
			sum += fast(x);
		}
		const auto t1 = clock::now();
		for (float x : in) {
			sum += exact(x);
		}
		const auto t2 = clock::now();
		// Both loops add to the same sum, and using it here keeps either from being removed. It
		// stands after t2 so that it falls in neither span.
		benchmark::DoNotOptimize(sum);
		fastTime += t1 - t0;
		stdTime += t2 - t1;
	}
	// For example, 8 ms for the library and 2 ms for the fast form give 4. The divisor falls back
	// to 1 when no time was recorded, which avoids a division by zero.
	state.counters["fast_vs_std"] =
	    static_cast<double>(stdTime.count()) / static_cast<double>(fastTime.count() > 0 ? fastTime.count() : 1);
	// An input counts once although both functions run on it, so the item rate reflects their
	// combined time.
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// The range covers a little over three turns each way, so the functions must also reduce angles
// outside one period.
void BM_Sin16(benchmark::State& s) {
	Compare(
	    s, -20.0f, 20.0f, [](float x) { return kuMath::Sin16(x); }, [](float x) { return sinf(x); });
}
void BM_Cos16(benchmark::State& s) {
	Compare(
	    s, -20.0f, 20.0f, [](float x) { return kuMath::Cos16(x); }, [](float x) { return cosf(x); });
}
void BM_SinCos16(benchmark::State& s) {
	Compare(
	    s, -20.0f, 20.0f,
	    [](float x) {
		    float a, b;
		    kuMath::SinCos16(x, a, b);
		    // Adding both results makes sine and cosine both needed; the library side makes two
		    // calls for the same pair.
		    return a + b;
	    },
	    [](float x) { return sinf(x) + cosf(x); });
}
// 1.5 stays just inside pi/2, about 1.571, where the tangent has its pole.
void BM_Tan16(benchmark::State& s) {
	Compare(
	    s, -1.5f, 1.5f, [](float x) { return kuMath::Tan16(x); }, [](float x) { return tanf(x); });
}
void BM_ASin16(benchmark::State& s) {
	Compare(
	    s, -1.0f, 1.0f, [](float x) { return kuMath::ASin16(x); }, [](float x) { return asinf(x); });
}
void BM_ACos16(benchmark::State& s) {
	Compare(
	    s, -1.0f, 1.0f, [](float x) { return kuMath::ACos16(x); }, [](float x) { return acosf(x); });
}
void BM_ATan16(benchmark::State& s) {
	Compare(
	    s, -50.0f, 50.0f, [](float x) { return kuMath::ATan16(x); }, [](float x) { return atanf(x); });
}
// e^80 is about 5.5e34, so even the sum over all inputs stays below the float limit of about
// 3.4e38.
void BM_Exp16(benchmark::State& s) {
	Compare(
	    s, -80.0f, 80.0f, [](float x) { return kuMath::Exp16(x); }, [](float x) { return expf(x); });
}
void BM_Log16(benchmark::State& s) {
	Compare(
	    s, 0.001f, 1000.0f, [](float x) { return kuMath::Log16(x); }, [](float x) { return logf(x); });
}
// The exponent is not a whole number, so the base has to stay positive.
void BM_Pow16(benchmark::State& s) {
	Compare(
	    s, 0.01f, 10.0f, [](float x) { return kuMath::Pow16(x, 2.5f); }, [](float x) { return powf(x, 2.5f); });
}
void BM_Sqrt(benchmark::State& s) {
	Compare(
	    s, 0.0f, 1000.0f, [](float x) { return kuMath::Sqrt(x); }, [](float x) { return sqrtf(x); });
}
// Starts above 0, unlike BM_Sqrt, because 1 / sqrtf(0) is infinite and would swamp the sum.
void BM_ReciprocalSqrt(benchmark::State& s) {
	Compare(
	    s, 0.001f, 1000.0f, [](float x) { return kuMath::ReciprocalSqrt(x); }, [](float x) { return 1.0f / sqrtf(x); });
}

}  // namespace

BENCHMARK(BM_Sin16);
BENCHMARK(BM_Cos16);
BENCHMARK(BM_SinCos16);
BENCHMARK(BM_Tan16);
BENCHMARK(BM_ASin16);
BENCHMARK(BM_ACos16);
BENCHMARK(BM_ATan16);
BENCHMARK(BM_Exp16);
BENCHMARK(BM_Log16);
BENCHMARK(BM_Pow16);
BENCHMARK(BM_Sqrt);
BENCHMARK(BM_ReciprocalSqrt);

const kuBenchAims benchAims("the runtime library's functions on the same inputs (fast_vs_std: their time / ours)", {});
