#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/Common.h"
#include "kulib/math/Ode.h"
#include "tests/support/TestCommon.h"

namespace {

struct Counter {
	int calls = 0;
};

// y' = y, so y(t) = y(0) e^t; the user data counts the calls.
void Growth(const float t, const void* userData, const float* state, float* derivatives) {
	const_cast<Counter*>(static_cast<const Counter*>(userData))->calls++;
	derivatives[0] = state[0];
}

// y'' = -y as a pair (y, y'): a circle.
void Oscillator(const float t, const void* userData, const float* state, float* derivatives) {
	derivatives[0] = state[1];
	derivatives[1] = -state[0];
}

// For an empty state: only counts.
void CountOnly(const float t, const void* userData, const float* state, float* derivatives) {
	const_cast<Counter*>(static_cast<const Counter*>(userData))->calls++;
}

void NotANumber(const float t, const void* userData, const float* state, float* derivatives) {
	derivatives[0] = NAN;
}

enum Method { EULER, MIDPOINT, RK4 };

std::unique_ptr<kuODE> Make(Method m, int dim, odeDeriveFunc_t f, const void* ud) {
	switch (m) {
		case EULER:
			return std::make_unique<kuODE_Euler>(dim, f, ud);
		case MIDPOINT:
			return std::make_unique<kuODE_Midpoint>(dim, f, ud);
		default:
			return std::make_unique<kuODE_RK4>(dim, f, ud);
	}
}

// Error at t = 1 of the oscillator started at (1, 0) after `steps` equal steps.
double ErrorAfter(Method m, int steps) {
	auto ode = Make(m, 2, Oscillator, nullptr);
	float y[2] = {1.0f, 0.0f};
	const float h = 1.0f / steps;
	for (int i = 0; i < steps; i++) {
		ode->Evaluate(y, y, i * h, (i + 1) * h);
	}
	return std::hypot(y[0] - std::cos(1.0), y[1] + std::sin(1.0));
}

class OdeTest : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(OdeTest, FixedStepIntegratorsShowTheirOrder) {
	struct Case {
		Method method;
		int coarse;
		double order;
	};
	// step counts keep the fine error well above float rounding
	const Case cases[] = {{EULER, 32, 1.0}, {MIDPOINT, 16, 2.0}, {RK4, 4, 4.0}};
	for (const Case& c : cases) {
		const double e1 = ErrorAfter(c.method, c.coarse);
		const double e2 = ErrorAfter(c.method, c.coarse * 2);
		EXPECT_NEAR(std::log2(e1 / e2), c.order, 0.3) << c.method << " errors " << e1 << " " << e2;
	}
}

TEST_F(OdeTest, CallCountsStepLengthAndInPlaceStates) {
	const int expectedCalls[] = {1, 2, 4};
	for (Method m : {EULER, MIDPOINT, RK4}) {
		Counter counter;
		auto ode = Make(m, 1, Growth, &counter);
		float y = 2.0f;
		EXPECT_FLOAT_EQ(ode->Evaluate(&y, &y, 1.0f, 1.25f), 0.25f);
		EXPECT_EQ(counter.calls, expectedCalls[m]);
		const float tolerance[] = {0.1f, 0.01f, 1e-4f};
		EXPECT_NEAR(y, 2.0f * std::exp(0.25f), tolerance[m]);

		// no time passes: the state stays
		float same = 3.0f, out = 0.0f;
		EXPECT_EQ(ode->Evaluate(&same, &out, 2.0f, 2.0f), 0.0f);
		EXPECT_EQ(out, 3.0f);

		// backwards
		float back = 1.0f;
		EXPECT_LT(ode->Evaluate(&back, &back, 1.0f, 0.5f), 0.0f);
		EXPECT_LT(back, 1.0f);
	}
	// the rigid-body use: next = current + step * f(0, current)
	Counter counter;
	kuODE_Euler euler(1, Growth, &counter);
	float current = 4.0f, next = 0.0f;
	euler.Evaluate(&current, &next, 0.0f, 0.5f);
	EXPECT_EQ(next, 6.0f);
}

TEST_F(OdeTest, AdaptiveAcceptsASmoothStep) {
	Counter counter;
	kuODE_RK4Adaptive ode(1, Growth, &counter);
	float y = 1.0f, out = 0.0f;
	const float h = ode.Evaluate(&y, &out, 0.0f, 0.1f);
	EXPECT_FLOAT_EQ(h, 0.1f);
	EXPECT_EQ(counter.calls, 11);
	EXPECT_NEAR(out, std::exp(0.1f), 1e-6f);
}

TEST_F(OdeTest, AdaptiveReturnsTheStepItTook) {
	// a tight error bound forces cuts: the state must be at t0 + (returned step)
	Counter counter;
	kuODE_RK4Adaptive ode(1, Growth, &counter);
	ode.SetMaxError(1e-9f);
	float y = 1.0f, out = 0.0f;
	const float h = ode.Evaluate(&y, &out, 0.0f, 2.0f);
	EXPECT_LT(h, 2.0f);
	EXPECT_GT(h, 0.0f);
	EXPECT_GT(counter.calls, 11);
	EXPECT_NEAR(out, std::exp(h), 1e-5f * std::exp(h));

	// the error bound only takes positive values
	kuODE_RK4Adaptive loose(1, Growth, &counter);
	loose.SetMaxError(1e-9f);
	loose.SetMaxError(0.0f);
	loose.SetMaxError(-1.0f);
	loose.SetMaxError(NAN);
	EXPECT_LT(loose.Evaluate(&y, &out, 0.0f, 2.0f), 2.0f);  // still the tight bound
}

TEST_F(OdeTest, AdaptiveRefusesNotANumberDerivatives) {
	kuODE_RK4Adaptive ode(1, NotANumber, nullptr);
	float y = 5.0f, out = 0.0f;
	EXPECT_EQ(ode.Evaluate(&y, &out, 0.0f, 0.1f), 0.0f);
	EXPECT_EQ(out, 5.0f);  // not advanced, and no NaN handed on
}

TEST_F(OdeTest, EmptyStateAndBadDimension) {
	Counter counter;
	kuODE_RK4 empty(0, CountOnly, &counter);
	EXPECT_FLOAT_EQ(empty.Evaluate(nullptr, nullptr, 0.0f, 0.5f), 0.5f);
	EXPECT_EQ(counter.calls, 4);
	kuODE_RK4Adaptive adaptiveEmpty(0, CountOnly, &counter);
	EXPECT_FLOAT_EQ(adaptiveEmpty.Evaluate(nullptr, nullptr, 0.0f, 0.5f), 0.5f);

	EXPECT_THROW(kuODE_Euler(-1, Growth, nullptr), kuException);
	EXPECT_EQ(testCommon.errors.size(), 1u);
}

}  // namespace
