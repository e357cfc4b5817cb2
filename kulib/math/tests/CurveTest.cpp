/*
 * Drives every curve kind, from the stepping base curve to the weighted NURBS, through the same
 * small sets of keys and compares results with hand-worked numbers, finite differences or dense
 * sampling. Wrapper templates open the protected key lists, cached index and changed flag, so a
 * test can also see the state a call leaves behind. The tests move from the key store to arc
 * length, then to index lookups beyond the keys, evaluation by kind, and finally weights and
 * memory release. Spline tests add keys first and then set the boundary type, which decides what
 * lies outside the first and last key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "kulib/math/Curve.h"
#include "kulib/math/Random.h"
#include "tests/support/TestCommon.h"

namespace {

// Opens the protected state of any curve kind to the tests.
template <class Base>
class Exposed : public Base {
public:
	// The base is a template parameter, so its members are found only through this->; a bare
	// cachedIndex would not compile here.
	int Cache() const { return this->cachedIndex; }
	int NumTimes() const { return this->keyTimes.Num(); }
	kuList<float, TAG_KULIB_LIST>& Times() { return this->keyTimes; }
	kuList<kuVec3, TAG_KULIB_LIST>& Values() { return this->keyValues; }
	// Adding a key raises the flag, so a test lowers it here first to learn which later call
	// raises it again.
	void ClearChanged() { this->changed = false; }
};

// The base is a concrete instantiation rather than a template parameter, so keyWeights can be
// named without this->.
class NurbsExposed : public Exposed<kuCurve_NURBS<kuVec3>> {
public:
	int NumWeights() const { return keyWeights.Num(); }
	float Weight(int i) const { return keyWeights[i]; }
};

using Base = Exposed<kuCurve<kuVec3>>;
using CatmullRom = Exposed<kuCurve_CatmullRomSpline<kuVec3>>;
using BSpline = Exposed<kuCurve_BSpline<kuVec3>>;
using Nubs = Exposed<kuCurve_NonUniformBSpline<kuVec3>>;

// Four different points, so that comparing a value also tells which key it came from.
const kuVec3 P0(1, 0, 0), P1(0, 2, 0), P2(0, 0, 3), P3(4, 4, 4);

class CurveTest : public testing::Test {
protected:
	// The support object is shared by the tests, so it is cleared before each one; otherwise what
	// one test left there could satisfy a check in the next.
	void SetUp() override { testCommon.Clear(); }
};

// Adds keys that move along x alone. The loop runs over times, so xs must hold at least as many
// entries. The call carries no weight, and a NURBS curve then stores a weight of 1.
void AddKeys(kuCurve<kuVec3>& c, const std::vector<float>& times, const std::vector<float>& xs) {
	for (size_t i = 0; i < times.size(); i++) {
		c.AddValue(times[i], kuVec3(xs[i], 0, 0));
	}
}

// ---- the key store

TEST_F(CurveTest, StepValuesAndIndexesOfTheBaseCurve) {
	Base c;
	c.AddValue(0, P0);
	c.AddValue(100, P1);
	c.AddValue(200, P2);
	// The index is the number of keys strictly before the time, and the value is that of the key
	// at this index. Time 50 has one key before it and gives index 1 and P1, while 100 hits a key
	// exactly and still gives 1. Past the end, 250 gives 3, the key count, which is no valid key,
	// so the value falls back to the last one, P2.
	struct {
		float time;
		int index;
		kuVec3 value;
	} const cases[] = {
	    {-5, 0, P0}, {0, 0, P0}, {50, 1, P1}, {100, 1, P1}, {150, 2, P2}, {200, 2, P2}, {250, 3, P2},
	};
	for (const auto& k : cases) {
		EXPECT_EQ(c.IndexForTime(k.time), k.index) << k.time;
		EXPECT_EQ(c.GetCurrentValue(k.time), k.value) << k.time;
	}
	// The curve is done from the last key's own time on, not only after it.
	EXPECT_TRUE(c.IsDone(200));
	EXPECT_FALSE(c.IsDone(199.9f));
	// Values jump from key to key, so both derivatives are zero even between two different keys.
	EXPECT_EQ(c.GetCurrentFirstDerivative(50), vec3_origin);
	EXPECT_EQ(c.GetCurrentSecondDerivative(50), vec3_origin);
}

TEST_F(CurveTest, IndexForTimeUsesAndAdvancesTheCache) {
	Base c;  // keys written directly, so the cache is still unknown
	const float times[] = {0, 100, 200};
	for (int i = 0; i < 3; i++) {
		c.Times().Append(times[i]);
		c.Values().Append(P0);
	}
	ASSERT_EQ(c.Cache(), -1);
	EXPECT_EQ(c.IndexForTime(100), 1);  // an exact hit of the search leaves the cache alone
	EXPECT_EQ(c.Cache(), -1);
	// Time 50 lies between keys, and this search does store its result, unlike the exact hit
	// above.
	EXPECT_EQ(c.IndexForTime(50), 1);
	EXPECT_EQ(c.Cache(), 1);
	EXPECT_EQ(c.IndexForTime(150), 2);  // the next interval, from the cache
	EXPECT_EQ(c.Cache(), 2);
	// 120 is still between the keys at 100 and 200, so the cached interval answers and the cache
	// stays as it is.
	EXPECT_EQ(c.IndexForTime(120), 2);
	EXPECT_EQ(c.Cache(), 2);
	EXPECT_EQ(c.IndexForTime(-10), 0);  // a jump back searches
	EXPECT_EQ(c.Cache(), 0);
	// Beyond the last key the index is the key count, and this value is cached too, so the cache
	// can hold an index that has no key.
	EXPECT_EQ(c.IndexForTime(1000), 3);
	EXPECT_EQ(c.Cache(), 3);
	EXPECT_EQ(c.IndexForTime(2000), 3);
	// a cache beyond the keys after a removal is searched again
	c.RemoveIndex(2);
	c.RemoveIndex(1);
	// Only the key at time 0 is left while the cache still says 3. 50 is now past the end and
	// gives 1, the new key count.
	EXPECT_EQ(c.IndexForTime(50), 1);
	EXPECT_EQ(c.IndexForTime(-50), 0);
}

TEST_F(CurveTest, AddValueInsertsInTimeOrderBeforeEqualTimes) {
	Base c;
	EXPECT_EQ(c.AddValue(0, P0), 0);
	EXPECT_EQ(c.AddValue(200, P2), 1);
	EXPECT_EQ(c.AddValue(100, P1), 1);
	// The second key at 100 takes index 1 and pushes P1 to index 2, so among equal times the key
	// added last comes first. The order becomes P0, P3, P1, P2.
	EXPECT_EQ(c.AddValue(100, P3), 1);
	ASSERT_EQ(c.GetKeyCount(), 4);
	const kuVec3 order[] = {P0, P3, P1, P2};
	const float times[] = {0, 100, 100, 200};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(c.Values()[i], order[i]);
		EXPECT_EQ(c.GetKeyTime(i), times[i]);
	}
	EXPECT_TRUE(c.HasChanged());
}

TEST_F(CurveTest, RemoveIndexOutsideTheKeysRemovesNothingButCountsAsAChange) {
	Base c;
	c.AddValue(0, P0);
	c.AddValue(100, P1);
	c.AddValue(200, P2);
	// With three keys, -1 and 3 are the nearest indexes on either side of the valid range 0 to 2.
	// Times and values live in separate lists, so both counts are checked.
	for (int index : {-1, 3}) {
		c.ClearChanged();
		c.RemoveIndex(index);
		EXPECT_EQ(c.GetKeyCount(), 3);
		EXPECT_EQ(c.NumTimes(), 3);
		EXPECT_TRUE(c.HasChanged());
	}
	c.RemoveIndex(1);
	ASSERT_EQ(c.GetKeyCount(), 2);
	EXPECT_EQ(c.GetKeyTime(1), 200.0f);
	// With the key at 100 gone, 50 lies between 0 and 200 and steps to P2.
	EXPECT_EQ(c.GetCurrentValue(50), P2);
	c.Clear();
	EXPECT_EQ(c.GetKeyCount(), 0);
	EXPECT_EQ(c.NumTimes(), 0);
	EXPECT_EQ(c.Cache(), -1);
}

TEST_F(CurveTest, UniformAndOffsetTimes) {
	Base c;
	for (int i = 0; i < 4; i++) {
		// The keys start at the uneven times 0, 1, 4 and 9, so even spacing afterwards can come
		// only from SetUniformTimes.
		c.AddValue(static_cast<float>(i * i), P0);
	}
	// Four keys have three intervals, so 300 gives steps of 100, and the offset then moves the
	// keys to 5000, 5100, 5200 and 5300.
	c.SetUniformTimes(300);
	c.OffsetTimes(5000);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(c.GetKeyTime(i), 5000.0f + 100.0f * i);
	}
}

TEST_F(CurveTest, UniformTimesOfOneKeyGiveTimeZeroNotNaN) {
	Base c;
	c.AddValue(42, P0);
	// One key has no interval to share the 300 among; dividing by the key count minus one would be
	// a division by zero.
	c.SetUniformTimes(300);
	EXPECT_EQ(c.GetKeyTime(0), 0.0f);
	Base empty;
	empty.SetUniformTimes(300);  // nothing to place
	EXPECT_EQ(empty.GetKeyCount(), 0);
}

TEST_F(CurveTest, GetKeyTimeOutsideTheKeysIsZeroWithAnAssertion) {
	Base c;
	c.AddValue(10, P0);
	// Has to exist before the two lookups, since it counts the assertions with this condition
	// text. Each index outside the keys adds one, which makes 2.
	kuExpectAssert expect("index >= 0 && index < keyTimes.Num()");
	EXPECT_EQ(c.GetKeyTime(1), 0.0f);
	EXPECT_EQ(c.GetKeyTime(-1), 0.0f);
	EXPECT_EQ(expect.Count(), 2);
	EXPECT_FALSE(testCommon.warnings.empty());
}

TEST_F(CurveTest, QueriesOnAnEmptyCurveGiveNeutralValues) {
	std::vector<std::unique_ptr<kuCurve<kuVec3>>> kinds;
	kinds.emplace_back(new kuCurve<kuVec3>);
	kinds.emplace_back(new kuCurve_CatmullRomSpline<kuVec3>);
	kinds.emplace_back(new kuCurve_BSpline<kuVec3>);
	kinds.emplace_back(new kuCurve_NonUniformBSpline<kuVec3>);
	kinds.emplace_back(new kuCurve_NURBS<kuVec3>);
	for (auto& c : kinds) {
		for (float t : {-10.0f, 0.0f, 50.0f}) {
			EXPECT_EQ(c->GetCurrentValue(t), vec3_origin);
			EXPECT_EQ(c->GetCurrentFirstDerivative(t), vec3_origin);
			EXPECT_EQ(c->GetCurrentSecondDerivative(t), vec3_origin);
			// Index 0 is also the key count here, so it is the past-the-end index and must not be
			// used to read a key.
			EXPECT_EQ(c->IndexForTime(t), 0);
			EXPECT_EQ(c->ArcLengthAt(t), 0.0f);
			EXPECT_EQ(c->GetTimeForLength(t, 0.01f), 0.0f);
			EXPECT_TRUE(c->IsDone(t));
		}
		// Removing from an empty curve and clearing it must both be harmless, and each kind is
		// then deleted through the base pointer.
		c->RemoveIndex(0);
		c->Clear();
	}
	// The cast depends on the order of the list above: entry 1 is a spline, while entry 0 is the
	// plain base curve, for which this cast would be invalid.
	kuCurve_Spline<kuVec3>& s = *static_cast<kuCurve_Spline<kuVec3>*>(kinds[1].get());
	EXPECT_EQ(s.TimeForIndex(3), 0.0f);
	EXPECT_EQ(s.ValueAtIndex(-2), vec3_origin);
}

// ---- arc length

// A curve moving at a constant speed of 5 per millisecond.
class ConstantSpeed : public kuCurve<kuVec3> {
public:
	// The length of (3, 4, 0) is 5. Overriding this one method is enough, because the speed and
	// the integral are taken from the first derivative.
	kuVec3 GetCurrentFirstDerivative(const float) const override { return kuVec3(3, 4, 0); }
};

TEST_F(CurveTest, RombergIntegralOfAConstantSpeed) {
	ConstantSpeed c;
	// Speed 5 over 20 time units is 100. Swapped limits turn the sign, and equal limits give
	// exactly zero.
	EXPECT_NEAR(c.RombergIntegral(10, 30, 5), 100.0f, 1e-3f);
	EXPECT_NEAR(c.RombergIntegral(30, 10, 5), -100.0f, 1e-3f);
	EXPECT_EQ(c.RombergIntegral(30, 30, 5), 0.0f);
	EXPECT_FLOAT_EQ(c.SpeedAt(0), 5.0f);
}

TEST_F(CurveTest, TheBaseCurveHasNoLength) {
	Base c;
	c.AddValue(0, P0);
	c.AddValue(100, P1);
	c.AddValue(200, P2);
	// Length is the integral of speed, and a stepping curve has zero speed, so its jumps add
	// nothing. A length of 10 is therefore not reached and yields the last key's time, 200, while
	// zero and negative lengths yield 0.
	EXPECT_EQ(c.ArcLengthAt(150), 0.0f);
	EXPECT_EQ(c.GetTimeForLength(10, 0.01f), 200.0f);
	EXPECT_EQ(c.GetTimeForLength(0, 0.01f), 0.0f);
	EXPECT_EQ(c.GetTimeForLength(-3, 0.01f), 0.0f);
}

// Polyline length of dense samples from t0 to t1.
double SampledLength(const kuCurve<kuVec3>& c, float t0, float t1, int samples) {
	// Each chord is at most as long as the arc it spans, so the sum approaches the true length
	// from below. It is kept in double, as thousands of small float additions would lose digits.
	double length = 0.0;
	kuVec3 prev = c.GetCurrentValue(t0);
	for (int i = 1; i <= samples; i++) {
		// The index is made a float before the division; an integer division would give 0 for all
		// samples but the last.
		const kuVec3 p = c.GetCurrentValue(t0 + (t1 - t0) * static_cast<float>(i) / samples);
		length += (p - prev).Length();
		prev = p;
	}
	return length;
}

TEST_F(CurveTest, ArcLengthsAgreeWithDenseSamplingAndInvert) {
	// evenly spaced keys: with uneven ones the speed jumps at a key, and the integration samples
	// the key with the speed of the interval before it
	CatmullRom c;
	c.AddValue(0, kuVec3(0, 0, 0));
	c.AddValue(100, kuVec3(50, 20, 0));
	c.AddValue(200, kuVec3(80, -40, 10));
	c.AddValue(300, kuVec3(120, 0, 30));
	c.AddValue(400, kuVec3(100, 60, 30));
	c.SetBoundaryType(BOUNDARY_CLAMPED);
	// The times cover both the inside of intervals and exact keys. The allowed error is 0.2
	// percent of the length plus a small constant for short lengths.
	for (float t : {37.0f, 100.0f, 180.0f, 300.0f, 399.0f, 400.0f}) {
		const double sampled = SampledLength(c, 0, t, 20000);
		EXPECT_NEAR(c.ArcLengthAt(t), sampled, sampled * 2e-3 + 1e-3) << t;
	}
	const float total = c.ArcLengthAt(400);
	for (float fraction : {0.05f, 0.3f, 0.5f, 0.77f, 0.99f}) {
		// The time found is put back into ArcLengthAt, so the inversion can be checked without
		// knowing the right time beforehand.
		const float t = c.GetTimeForLength(total * fraction, 0.01f);
		EXPECT_NEAR(c.ArcLengthAt(t), total * fraction, 0.05f) << fraction;
	}
	// A length beyond the whole curve is held at the last key's time.
	EXPECT_EQ(c.GetTimeForLength(total * 2, 0.01f), 400.0f);
}

TEST_F(CurveTest, ArcLengthPastTheLastKeyFollowsTheCurveOn) {
	CatmullRom c;  // free ends: a straight line x = t continues beyond the keys
	AddKeys(c, {0, 100, 200}, {0, 100, 200});
	EXPECT_NEAR(c.ArcLengthAt(200), 200.0f, 1e-2f);
	EXPECT_NEAR(c.ArcLengthAt(250), 250.0f, 1e-2f);
}

TEST_F(CurveTest, GetTimeForLengthOnAHugeCurveDoesNotOverflowTheStack) {
	CatmullRom c;
	const int keys = 4 << 20;  // a length array of this many floats would not fit on a thread's stack
	// 4 << 20 is 4194304 keys, or 16 MiB for one float each. The lists are filled directly,
	// without the ordered insertion of AddValue. This works because the times rise by one, and
	// whole numbers below 2 to the power of 24 are exact in a float.
	c.Times().SetGranularity(keys);
	c.Values().SetGranularity(keys);
	for (int i = 0; i < keys; i++) {
		c.Times().Append(static_cast<float>(i));
		c.Values().Append(kuVec3(static_cast<float>(i), 0, 0));
	}
	// Here x equals the time, so the speed is 1 and length 2.5 is reached at time 2.5.
	EXPECT_NEAR(c.GetTimeForLength(2.5f, 0.001f), 2.5f, 1e-2f);
}

// ---- spline lookups

TEST_F(CurveTest, TimeAndValueForIndexBeyondTheKeys) {
	Exposed<kuCurve_CatmullRomSpline<kuVec3>> c;
	c.AddValue(0, P0);
	c.AddValue(100, P1);
	c.AddValue(200, P2);
	// With free ends the end interval repeats, so index 4 lies two steps of 100 past 200, at 400.
	// When closed with close time 50 the period is 200 + 50 = 250: index 3 is the first key one
	// period later, at 250, index 4 is 100 + 250 = 350, and index -1 is 200 - 250 = -50.
	struct {
		int index;
		float freeTime, closedTime;
	} const times[] = {{-3, -300, -250}, {-1, -100, -50}, {0, 0, 0}, {2, 200, 200}, {3, 300, 250}, {4, 400, 350}};
	for (const auto& t : times) {
		EXPECT_EQ(c.TimeForIndex(t.index), t.freeTime) << t.index;
	}
	// Free ends mirror the neighbour through the end key, which continues the line through the
	// last two keys.
	EXPECT_EQ(c.ValueAtIndex(-1), P0 * 2.0f - P1);
	EXPECT_EQ(c.ValueAtIndex(3), P2 * 2.0f - P1);
	c.SetBoundaryType(BOUNDARY_CLOSED);
	c.SetCloseTime(50);
	for (const auto& t : times) {
		EXPECT_EQ(c.TimeForIndex(t.index), t.closedTime) << t.index;
	}
	EXPECT_EQ(c.ValueAtIndex(3), P0);
	EXPECT_EQ(c.ValueAtIndex(-1), P2);
	// Closed indexes wrap by the three keys, so -3 becomes 0 and -4 becomes 2. The C++ remainder
	// of -4 by 3 is -1, so a bare % would not give a valid index.
	EXPECT_EQ(c.ValueAtIndex(-3), P0);
	EXPECT_EQ(c.ValueAtIndex(-4), P2);
}

TEST_F(CurveTest, BoundarySettingsAndTheChangedFlag) {
	BSpline c;
	c.AddValue(0, P0);
	c.AddValue(100, P1);
	EXPECT_EQ(c.GetBoundaryType(), BOUNDARY_FREE);
	c.ClearChanged();
	// The close time is stored and counts as a change even while the ends are free, but it reads
	// as 0 until the boundary is closed; the stored 50 then shows.
	c.SetCloseTime(50);
	EXPECT_TRUE(c.HasChanged());
	EXPECT_EQ(c.GetCloseTime(), 0.0f);  // not closed
	c.ClearChanged();
	c.SetBoundaryType(BOUNDARY_CLOSED);
	EXPECT_TRUE(c.HasChanged());
	EXPECT_EQ(c.GetCloseTime(), 50.0f);
	// A closed curve runs round without end, so no time finishes it.
	EXPECT_FALSE(c.IsDone(1e9f));
	c.ClearChanged();
	// Setting the order leaves the changed flag down, unlike the boundary type and the close time.
	c.SetOrder(3);
	EXPECT_FALSE(c.HasChanged());
	EXPECT_EQ(c.GetOrder(), 3);
	c.SetBoundaryType(BOUNDARY_CLAMPED);
	EXPECT_TRUE(c.IsDone(100));
	EXPECT_FALSE(c.IsDone(99));
}

// ---- evaluation of every kind

std::vector<std::unique_ptr<kuCurve_Spline<kuVec3>>> AllSplineKinds() {
	std::vector<std::unique_ptr<kuCurve_Spline<kuVec3>>> kinds;
	kinds.emplace_back(new kuCurve_CatmullRomSpline<kuVec3>);
	kinds.emplace_back(new kuCurve_BSpline<kuVec3>);
	kinds.emplace_back(new kuCurve_NonUniformBSpline<kuVec3>);
	kinds.emplace_back(new kuCurve_NURBS<kuVec3>);
	return kinds;
}

TEST_F(CurveTest, OneKeySplinesStandStill) {
	for (auto& c : AllSplineKinds()) {
		// With one key there is no interval to divide by and no second key to continue a line
		// from, so the value must be the key itself and both derivatives exactly zero, whatever
		// the boundary.
		c->AddValue(50, P3);
		for (boundary_t b : {BOUNDARY_FREE, BOUNDARY_CLAMPED, BOUNDARY_CLOSED}) {
			c->SetBoundaryType(b);
			for (float t : {-100.0f, 50.0f, 1000.0f}) {
				EXPECT_EQ(c->GetCurrentValue(t), P3);
				EXPECT_EQ(c->GetCurrentFirstDerivative(t), vec3_origin);
				EXPECT_EQ(c->GetCurrentSecondDerivative(t), vec3_origin);
			}
		}
	}
}

TEST_F(CurveTest, StraightKeysGiveAStraightClampedPath) {
	for (auto& c : AllSplineKinds()) {
		AddKeys(*c, {0, 100, 200, 300}, {0, 100, 200, 300});
		c->SetBoundaryType(BOUNDARY_CLAMPED);
		// The step of 12.5 is exact in a float, so the loop lands on every key and on 300 itself.
		// With x equal to the time, the slope is 1 and the curvature 0.
		for (float t = 0; t <= 300; t += 12.5f) {
			EXPECT_NEAR(c->GetCurrentValue(t).x, t, 1e-3f) << t;
			EXPECT_NEAR(c->GetCurrentFirstDerivative(t).x, 1.0f, 1e-5f) << t;
			EXPECT_NEAR(c->GetCurrentSecondDerivative(t).x, 0.0f, 1e-6f) << t;
		}
	}
}

TEST_F(CurveTest, ClampedCatmullRomOfTwoKeys) {
	CatmullRom c;
	AddKeys(c, {0, 100}, {0, 100});
	c.SetBoundaryType(BOUNDARY_CLAMPED);
	EXPECT_NEAR(c.GetCurrentValue(50).x, 50.0f, 1e-4f);
	EXPECT_NEAR(c.GetCurrentFirstDerivative(50).x, 1.0f, 1e-6f);
	// Clamping moves -20 to the first key's time and 150 to the last one's.
	EXPECT_EQ(c.GetCurrentValue(-20).x, 0.0f);
	EXPECT_EQ(c.GetCurrentValue(150).x, 100.0f);
	// the time is held at the last key, so the derivative there, not zero
	EXPECT_NEAR(c.GetCurrentFirstDerivative(150).x, 1.0f, 1e-6f);
}

TEST_F(CurveTest, ZigzagKeysThroughEachKind) {
	// The neighbour before the first key is 2 * 0 - 100 = -100. At 50 the keys in reach are thus
	// -100, 0, 100 and 0. Catmull-Rom weighs them by -1/16, 9/16, 9/16 and -1/16, giving 6.25 +
	// 56.25 = 62.5. The B-spline uses 1/48, 23/48, 23/48 and 1/48, giving 2200/48 = 45.833. At 100
	// the first passes through its key, the second only comes near it.
	struct {
		float time, catmullRom, bspline;
	} const cases[] = {
	    {0, 0, 0},       {50, 62.5f, 45.833332f}, {100, 100, 66.666664f},
	    {150, 50, 50},   {200, 0, 33.333332f},    {250, 37.5f, 54.166668f},
	    {300, 100, 100},
	};
	CatmullRom cr;
	BSpline bs;
	Nubs nubs;
	// The three pointers have different types, so the list type must be spelled out; it could not
	// be deduced from the braces.
	for (kuCurve_Spline<kuVec3>* c : std::initializer_list<kuCurve_Spline<kuVec3>*>{&cr, &bs, &nubs}) {
		AddKeys(*c, {0, 100, 200, 300}, {0, 100, 0, 100});
		c->SetBoundaryType(BOUNDARY_CLAMPED);
	}
	for (const auto& k : cases) {
		EXPECT_NEAR(cr.GetCurrentValue(k.time).x, k.catmullRom, 1e-3f) << k.time;
		EXPECT_NEAR(bs.GetCurrentValue(k.time).x, k.bspline, 1e-3f) << k.time;
		EXPECT_NEAR(nubs.GetCurrentValue(k.time).x, k.bspline, 1e-3f) << k.time;
	}
	// Halfway through an interval the slope weights are -1/8, -5/8, 5/8 and 1/8, divided by the
	// key spacing. At 150 the keys 0, 100, 0, 100 give (-62.5 + 12.5) / 100 = -0.5.
	struct {
		float time, derivative;
	} const slopes[] = {{50, 0.75f}, {150, -0.5f}, {250, 0.75f}};
	for (const auto& s : slopes) {
		EXPECT_NEAR(nubs.GetCurrentFirstDerivative(s.time).x, s.derivative, 1e-5f) << s.time;
		EXPECT_NEAR(bs.GetCurrentFirstDerivative(s.time).x, s.derivative, 1e-5f) << s.time;
	}
}

TEST_F(CurveTest, BasisValuesOfBothBSplineKinds) {
	BSpline bs;
	Nubs nubs;
	AddKeys(bs, {0, 100, 200, 300}, {0, 0, 0, 0});
	AddKeys(nubs, {0, 100, 200, 300}, {0, 0, 0, 0});
	// The weights halfway between two keys add up to 1. They depend on the key times alone, so the
	// values can all be 0.
	const float expected[] = {1.0f / 48, 23.0f / 48, 23.0f / 48, 1.0f / 48};
	float b[4];
	// This call fills all four weights at once, so the array must have room for the order. The
	// uniform kind returns one weight per call, with its first argument running from -2 to 1.
	nubs.Basis(1, 4, 150, b);
	for (int c = 0; c < 4; c++) {
		EXPECT_NEAR(bs.Basis(c - 2, 4, 150), expected[c], 1e-6f) << c;
		EXPECT_NEAR(b[c], expected[c], 1e-6f) << c;
	}
}

TEST_F(CurveTest, NonUniformKnotsShapeTheCurve) {
	Nubs c;
	AddKeys(c, {0, 100, 300, 400}, {0, 100, 0, 100});
	c.SetBoundaryType(BOUNDARY_CLAMPED);
	// The middle interval is twice as wide, which moves the value at the second key from the
	// 66.667 of even spacing to 58.333. Keys and times are symmetric about 200, so mirrored times
	// add up to 100: 34.896 + 65.104 at 50 and 350.
	struct {
		float time, x;
	} const cases[] = {{50, 34.896f}, {100, 58.333f}, {200, 50}, {300, 41.667f}, {350, 65.104f}};
	for (const auto& k : cases) {
		EXPECT_NEAR(c.GetCurrentValue(k.time).x, k.x, 1e-2f) << k.time;
	}
}

TEST_F(CurveTest, CatmullRomPassesThroughEveryKey) {
	kuRandom rnd(8);
	CatmullRom c;
	std::vector<kuVec3> values;
	for (int i = 0; i < 8; i++) {
		values.emplace_back(rnd.RandomFloat() * 100, rnd.RandomFloat() * 100, rnd.RandomFloat() * 100);
		// The times run 0, 120, 240, 300, 420 and so on: uneven but rising, so key i keeps the
		// value at position i of the vector.
		c.AddValue(i * 100.0f + (i % 3) * 20.0f, values.back());
	}
	for (boundary_t b : {BOUNDARY_FREE, BOUNDARY_CLAMPED, BOUNDARY_CLOSED}) {
		c.SetBoundaryType(b);
		for (int i = 0; i < 8; i++) {
			EXPECT_TRUE(c.GetCurrentValue(c.GetKeyTime(i)).Compare(values[i], 1e-3f)) << i << " " << b;
		}
	}
}

void CheckDerivatives(kuCurve_Spline<kuVec3>& c, float from, float to) {
	for (float t = from; t < to; t += 23.0f) {
		const float h = 0.25f;
		// A central difference over 2h, here 0.5. The tolerance has a fixed part for slopes near
		// zero and a part that grows with the slope.
		const kuVec3 d1 = (c.GetCurrentValue(t + h) - c.GetCurrentValue(t - h)) * (1.0f / (2 * h));
		// Taken from the analytic first derivative rather than from values, since differencing
		// values twice would magnify float rounding.
		const kuVec3 d2 = (c.GetCurrentFirstDerivative(t + h) - c.GetCurrentFirstDerivative(t - h)) * (1.0f / (2 * h));
		const kuVec3 a1 = c.GetCurrentFirstDerivative(t);
		const kuVec3 a2 = c.GetCurrentSecondDerivative(t);
		EXPECT_TRUE(a1.Compare(d1, 1e-3f + d1.Length() * 1e-3f))
		    << t << ": " << a1.ToString(5) << " / " << d1.ToString(5);
		EXPECT_TRUE(a2.Compare(d2, 1e-4f + d2.Length() * 1e-2f))
		    << t << ": " << a2.ToString(6) << " / " << d2.ToString(6);
	}
}

TEST_F(CurveTest, DerivativesAgreeWithFiniteDifferences) {
	kuRandom rnd(12);
	auto kinds = AllSplineKinds();
	for (size_t k = 0; k < kinds.size(); k++) {
		kuCurve_Spline<kuVec3>& c = *kinds[k];
		// uneven keys for the Catmull-Rom spline; the B-spline kinds' derivative weights are those of
		// evenly spaced keys
		const bool uneven = (k == 0);
		for (int i = 0; i < 7; i++) {
			// The offsets 37, 24, 11, 48 and so on stay below 50, less than the step of 100, so
			// the uneven times 0, 137, 224, 311, 448 still rise.
			const float t = i * 100.0f + (uneven ? static_cast<float>((i * 37) % 50) : 0.0f);
			const kuVec3 v(rnd.RandomFloat() * 100, rnd.RandomFloat() * 100, rnd.RandomFloat() * 100);
			// The weight can be passed only through the NURBS type. Without the cast all weights
			// would be 1, and the division by the weight sum would go untested.
			if (auto* nurbs = dynamic_cast<kuCurve_NURBS<kuVec3>*>(&c)) {
				nurbs->AddValue(t, v, 0.5f + rnd.RandomFloat());
			} else {
				c.AddValue(t, v);
			}
		}
		for (boundary_t b : {BOUNDARY_FREE, BOUNDARY_CLOSED}) {
			SCOPED_TRACE(testing::Message() << "kind " << k << " boundary " << b);
			c.SetBoundaryType(b);
			c.SetCloseTime(100);
			CheckDerivatives(c, 31.0f, 600.0f);
		}
	}
}

TEST_F(CurveTest, ClosedSplinesCloseTheLoop) {
	// the neighbours wrap around, so the curve comes back to where it began one period later,
	// with the same direction; times themselves are not wrapped
	for (auto& c : AllSplineKinds()) {
		AddKeys(*c, {0, 100, 200, 300}, {0, 100, 40, 70});
		c->SetBoundaryType(BOUNDARY_CLOSED);
		c->SetCloseTime(100);  // period 400
		EXPECT_TRUE(c->GetCurrentValue(400).Compare(c->GetCurrentValue(0), 1e-3f));
		EXPECT_TRUE(c->GetCurrentFirstDerivative(400).Compare(c->GetCurrentFirstDerivative(0), 1e-5f));
		EXPECT_FALSE(c->IsDone(5000));
	}
	CatmullRom cr;
	AddKeys(cr, {0, 100, 200, 300}, {0, 100, 40, 70});
	cr.SetBoundaryType(BOUNDARY_CLOSED);
	cr.SetCloseTime(100);
	EXPECT_NEAR(cr.GetCurrentValue(400).x, 0.0f, 1e-4f);    // through the repeated first key
	EXPECT_NEAR(cr.GetCurrentValue(-100).x, 70.0f, 1e-4f);  // and the last key one period earlier
}

TEST_F(CurveTest, ClampedSplinesHoldTheirEnds) {
	for (auto& c : AllSplineKinds()) {
		// The first value is 5 and not 0, so an end that is really held differs from a zero
		// result.
		AddKeys(*c, {0, 100, 200, 300}, {5, 100, 40, 70});
		c->SetBoundaryType(BOUNDARY_CLAMPED);
		EXPECT_EQ(c->GetCurrentValue(-50), c->GetCurrentValue(0));
		EXPECT_EQ(c->GetCurrentValue(1000), c->GetCurrentValue(300));
	}
}

TEST_F(CurveTest, FreeEndsContinueStraight) {
	CatmullRom c;
	AddKeys(c, {0, 100, 200}, {0, 100, 200});
	EXPECT_NEAR(c.GetCurrentValue(-50).x, -50.0f, 1e-3f);
	EXPECT_NEAR(c.GetCurrentValue(260).x, 260.0f, 1e-3f);
}

TEST_F(CurveTest, KeysAtOneTimeGiveFiniteValues) {
	for (auto& c : AllSplineKinds()) {
		// Equal times insert in front, so the stored values run 0, 60, 50, 100. The interval
		// between the two keys at 100 has zero width, and dividing by it would give infinity or
		// NaN. Only finiteness is checked, not a value.
		AddKeys(*c, {0, 100, 100, 200}, {0, 50, 60, 100});
		for (boundary_t b : {BOUNDARY_FREE, BOUNDARY_CLAMPED, BOUNDARY_CLOSED}) {
			c->SetBoundaryType(b);
			for (float t : {0.0f, 50.0f, 100.0f, 150.0f, 200.0f}) {
				const kuVec3 v = c->GetCurrentValue(t);
				const kuVec3 d = c->GetCurrentFirstDerivative(t);
				const kuVec3 d2 = c->GetCurrentSecondDerivative(t);
				EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(d.x) && std::isfinite(d2.x)) << t << " " << b;
			}
		}
	}
}

TEST_F(CurveTest, ClosedSplineWithoutACloseTimeIsFiniteAtItsFirstKey) {
	// the repeated first key falls on the last key's time: a zero-width interval
	for (auto& c : AllSplineKinds()) {
		AddKeys(*c, {0, 100, 200}, {0, 100, 50});
		c->SetBoundaryType(BOUNDARY_CLOSED);
		const kuVec3 v = c->GetCurrentValue(0);
		EXPECT_TRUE(std::isfinite(v.x)) << v.ToString();
		EXPECT_TRUE(std::isfinite(c->GetCurrentFirstDerivative(0).x));
	}
}

TEST_F(CurveTest, BSplineOrdersOutsideTheSupportedRangeGiveZeroWithoutHanging) {
	BSpline bs;
	Nubs nubs;
	for (kuCurve_BSpline<kuVec3>* c : std::initializer_list<kuCurve_BSpline<kuVec3>*>{&bs, &nubs}) {
		for (int i = 0; i < 40; i++) {
			// y is 1 on every key, so an order that evaluates would give y near 1, and a zero
			// vector clearly means the order was refused.
			c->AddValue(i * 10.0f, kuVec3(float(i), 1, 0));
		}
		c->SetOrder(0);
		EXPECT_EQ(c->GetCurrentValue(150), vec3_origin);
		// The setter takes the number as it is; the range is dealt with when the curve is
		// evaluated.
		c->SetOrder(1000);
		EXPECT_EQ(c->GetCurrentValue(150), vec3_origin);
		EXPECT_EQ(c->GetCurrentFirstDerivative(150), vec3_origin);
		// the largest supported order still evaluates, in polynomial time
		c->SetOrder(MAX_SPLINE_ORDER);
		EXPECT_TRUE(std::isfinite(c->GetCurrentValue(150).x));
		EXPECT_TRUE(std::isfinite(c->GetCurrentSecondDerivative(150).x));
	}
}

// ---- NURBS

TEST_F(CurveTest, NurbsWeightsPullTheCurve) {
	kuCurve_NURBS<kuVec3> c;
	const float times[] = {0, 100, 200, 300}, xs[] = {0, 100, 0, 100}, weights[] = {1, 2, 1, 1};
	for (int i = 0; i < 4; i++) {
		c.AddValue(times[i], kuVec3(xs[i], 0, 0), weights[i]);
	}
	c.SetBoundaryType(BOUNDARY_CLAMPED);
	// The basis weights 1, 23, 23 and 1 over 48 are multiplied by the key weights 1, 2, 1 and 1.
	// The sum for x is 23 * 2 * 100 + 1 * 100 = 4700 and the weight sum is 1 + 46 + 23 + 1 = 71.
	// Without weights the value would be 50.
	EXPECT_NEAR(c.GetCurrentValue(150).x, 4700.0f / 71.0f, 1e-3f);

	kuCurve_NURBS<kuVec3> unit;
	Nubs nubs;
	// Keys added without a weight get 1, so the weighted spline must match the unweighted one,
	// here over uneven times.
	AddKeys(unit, {0, 100, 250, 300, 420}, {0, 100, 0, 100, 30});
	AddKeys(nubs, {0, 100, 250, 300, 420}, {0, 100, 0, 100, 30});
	unit.SetBoundaryType(BOUNDARY_CLAMPED);
	nubs.SetBoundaryType(BOUNDARY_CLAMPED);
	for (float t = 0; t <= 420; t += 17) {
		EXPECT_NEAR(unit.GetCurrentValue(t).x, nubs.GetCurrentValue(t).x, 1e-3f) << t;
	}
	EXPECT_NEAR(unit.GetCurrentValue(150).x, nubs.GetCurrentValue(150).x, 1e-3f);
}

TEST_F(CurveTest, NurbsKeepsItsThreeListsTogether) {
	NurbsExposed c;
	c.AddValue(0, P0);
	EXPECT_EQ(c.AddValue(200, P2, 3.0f), 1);
	// The key goes in the middle, so the weight 3 must move to index 2 together with its key; a
	// weight merely appended would belong to the wrong one.
	EXPECT_EQ(c.AddValue(100, P1), 1);
	ASSERT_EQ(c.NumWeights(), 3);
	EXPECT_EQ(c.Weight(0), 1.0f);
	EXPECT_EQ(c.Weight(1), 1.0f);
	EXPECT_EQ(c.Weight(2), 3.0f);
	EXPECT_EQ(c.WeightAtIndex(3), 5.0f);  // straight on from the last two
	c.RemoveIndex(1);
	EXPECT_EQ(c.NumWeights(), 2);
	EXPECT_EQ(c.NumTimes(), 2);
	EXPECT_EQ(c.GetKeyCount(), 2);
	EXPECT_EQ(c.Weight(1), 3.0f);
	c.RemoveIndex(7);
	EXPECT_EQ(c.NumWeights(), 2);
	// Gives the cache an index first, so that the -1 after Clear shows a real reset.
	c.IndexForTime(500);
	c.Clear();
	EXPECT_EQ(c.NumWeights(), 0);
	EXPECT_EQ(c.GetKeyCount(), 0);
	EXPECT_EQ(c.NumTimes(), 0);
	EXPECT_EQ(c.Cache(), -1);
}

TEST_F(CurveTest, NurbsWithAllWeightsZeroGivesZeroNotNaN) {
	kuCurve_NURBS<kuVec3> c;
	for (int i = 0; i < 4; i++) {
		// With all weights zero the weight sum is zero too, and dividing by it would give NaN. The
		// keys have y = 1, so the zero vector cannot come from the values.
		c.AddValue(i * 100.0f, kuVec3(float(i), 1, 0), 0.0f);
	}
	EXPECT_EQ(c.GetCurrentValue(150), vec3_origin);
	EXPECT_EQ(c.GetCurrentFirstDerivative(150), vec3_origin);
	EXPECT_EQ(c.GetCurrentSecondDerivative(150), vec3_origin);
}

TEST_F(CurveTest, ACurvePlacedInAnEngineBlockIsDeletedThroughTheEngineHeap) {
	// ASan reports a mismatch if delete handed the block to the global release operator
	void* block = Mem_Alloc16(sizeof(kuCurve_CatmullRomSpline<kuVec3>), TAG_KULIB);
	// The block was sized for the derived kind that is built in it. Deletion goes through the base
	// pointer, so it needs the virtual destructor as well as the matching release operator.
	kuCurve<kuVec3>* c = new (block) kuCurve_CatmullRomSpline<kuVec3>;
	c->AddValue(0, P0);
	c->AddValue(100, P1);
	delete c;
}

TEST_F(CurveTest, DestroyingThroughTheBaseFreesEveryList) {
	// ASan reports a leak if a kind's own list were left behind
	kuCurve<kuVec3>* c = new kuCurve_NURBS<kuVec3>;
	// Enough keys to make the lists allocate, including the weight list that the base class does
	// not know about.
	for (int i = 0; i < 40; i++) {
		c->AddValue(float(i), P1);
	}
	delete c;
}

}  // namespace
