/*
 * Checks a value that moves on from a start value under a chosen law: constant speed, speeding up
 * or slowing down. A small factory fills the fields with a start at 1000 and movement along x
 * alone, and tables then give the expected value by type and time. Times are whole milliseconds
 * and speeds are per second. A second block sets the same type up through Init and checks speed,
 * end time and completion. The no-stop bit, zero durations and the ends of the int range are tried
 * along the way.
 */
#include <gtest/gtest.h>

#include <climits>

#include "kulib/math/Extrapolate.h"
#include "kulib/math/Vector.h"

namespace {

// The fields are written one by one and only x moves, so y can be checked for staying at zero.
kuExtrapolate<kuVec4> Make(int type, int duration = 1000, float speed = 10.0f, float baseSpeed = 0.0f) {
	kuExtrapolate<kuVec4> e;
	e.extrapolationType = type;
	e.startTime = 1000;
	e.duration = duration;
	e.startValue = kuVec4(0, 0, 0, 0);
	e.baseSpeed = kuVec4(baseSpeed, 0, 0, 0);
	e.speed = kuVec4(speed, 0, 0, 0);
	return e;
}

TEST(ExtrapolateTest, ProfilesAtTheirBoundaries) {
	// With f as the elapsed share of the duration, linear acceleration covers f * f / 2 and
	// deceleration f - f * f / 2, each times speed and seconds. At f = 0.5 and speed 10 this is
	// 1.25 and 3.75. Plain linear holds 10 after its end at 2000 unless the no-stop bit lets it
	// run on to 20. Types 0 and 3 and the no-stop bit alone take no movement from the speed.
	struct {
		int type;
		int time;
		float x;
	} const cases[] = {
	    {EXTRAPOLATE_NONE, 1500, 0},
	    {EXTRAPOLATE_NONE, 3000, 0},
	    {EXTRAPOLATE_LINEAR, 1000, 0},
	    {EXTRAPOLATE_LINEAR, 1500, 5},
	    {EXTRAPOLATE_LINEAR, 2000, 10},
	    {EXTRAPOLATE_LINEAR, 3000, 10},
	    {EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, 3000, 20},
	    {EXTRAPOLATE_ACCEL_LINEAR, 1500, 1.25f},
	    {EXTRAPOLATE_ACCEL_LINEAR, 2000, 5},
	    {EXTRAPOLATE_ACCEL_LINEAR, 9000, 5},
	    {EXTRAPOLATE_DECEL_LINEAR, 1500, 3.75f},
	    {EXTRAPOLATE_DECEL_LINEAR, 2000, 5},
	    {EXTRAPOLATE_ACCEL_SINE, 1500, 2.0710678f},
	    {EXTRAPOLATE_ACCEL_SINE, 2000, 7.0710678f},
	    {EXTRAPOLATE_DECEL_SINE, 1500, 5},
	    {EXTRAPOLATE_DECEL_SINE, 2000, 7.0710678f},
	    {EXTRAPOLATE_ACCEL_LINEAR | EXTRAPOLATE_NO_STOP, 3000, 20},  // f = 2 keeps accelerating
	    {0, 1500, 0},
	    {3, 1500, 0},
	    {EXTRAPOLATE_NO_STOP, 1500, 0},
	};
	for (const auto& c : cases) {
		const kuVec4 v = Make(c.type).GetCurrentValue(c.time);
		EXPECT_NEAR(v.x, c.x, 1e-5f) << "type " << c.type << " at " << c.time;
		EXPECT_EQ(v.y, 0.0f);
	}
}

TEST(ExtrapolateTest, BeforeTheStartEveryTypeGivesTheStartValue) {
	for (int type : {0, 1, 2, 3, 4, 8, 16, 32, 0x42, 0x48}) {
		kuExtrapolate<kuVec4> e = Make(type);
		// Four different nonzero components, so a zero result or a mixed-up component would show.
		e.startValue = kuVec4(1, 2, 3, 4);
		EXPECT_EQ(e.GetCurrentValue(900), kuVec4(1, 2, 3, 4)) << type;
	}
}

TEST(ExtrapolateTest, BaseSpeedIsPerSecondForLinearAndPerDurationForShaped) {
	for (int type : {EXTRAPOLATE_NONE, EXTRAPOLATE_LINEAR}) {
		// Two seconds at a base speed of 10 per second give 20.
		EXPECT_NEAR(Make(type, 2000, 0, 10).GetCurrentValue(3000).x, 20.0f, 1e-5f) << type;
	}
	for (int type :
	     {EXTRAPOLATE_ACCEL_LINEAR, EXTRAPOLATE_DECEL_LINEAR, EXTRAPOLATE_ACCEL_SINE, EXTRAPOLATE_DECEL_SINE}) {
		// For the shaped laws the base speed is multiplied by the share of the duration: 10 at the
		// end and 5 halfway, although two seconds pass.
		EXPECT_NEAR(Make(type, 2000, 0, 10).GetCurrentValue(3000).x, 10.0f, 1e-5f) << type;
		EXPECT_NEAR(Make(type, 2000, 0, 10).GetCurrentValue(2000).x, 5.0f, 1e-5f) << type;
	}
}

TEST(ExtrapolateTest, ZeroDurationHoldsTheStartValue) {
	for (int type : std::initializer_list<int>{EXTRAPOLATE_NONE, EXTRAPOLATE_LINEAR, EXTRAPOLATE_ACCEL_LINEAR,
	                                           EXTRAPOLATE_DECEL_LINEAR, EXTRAPOLATE_ACCEL_SINE, EXTRAPOLATE_DECEL_SINE,
	                                           EXTRAPOLATE_ACCEL_SINE | EXTRAPOLATE_NO_STOP}) {
		for (int time : {1000, 1001, 50000}) {
			// Both speeds are nonzero here, so the value stays put because of the duration alone.
			// The shaped laws divide by it, and zero must not reach that division.
			EXPECT_EQ(Make(type, 0, 10, 10).GetCurrentValue(time).x, 0.0f) << type << " " << time;
		}
	}
	// without the stop, time runs on past a zero duration for the unshaped types
	EXPECT_NEAR(Make(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, 0).GetCurrentValue(2000).x, 10.0f, 1e-5f);
}

TEST(ExtrapolateTest, ExtremeTimesDoNotOverflow) {
	// The end time would be 1000 + INT_MAX, which does not fit in an int.
	kuExtrapolate<kuVec4> e = Make(EXTRAPOLATE_LINEAR, INT_MAX);
	e.startTime = 1000;
	const kuVec4 v = e.GetCurrentValue(INT_MAX);
	EXPECT_GT(v.x, 0.0f);  // a wrapped end time would have held the value at the start or before
	kuExtrapolate<kuVec4> n = Make(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP);
	// From INT_MIN to INT_MAX the elapsed time is about twice what an int can hold.
	n.startTime = INT_MIN;
	EXPECT_GT(n.GetCurrentValue(INT_MAX).x, 0.0f);
}

TEST(ExtrapolateTest, WorksOnScalars) {
	kuExtrapolate<float> e;
	e.extrapolationType = EXTRAPOLATE_DECEL_LINEAR;
	e.startTime = 0;
	e.duration = 500;
	e.startValue = 2.0f;
	e.speed = 4.0f;
	// At the end deceleration has covered half of speed times time: 4 * 0.5 seconds / 2 = 1, so
	// the value is 3.
	EXPECT_NEAR(e.GetCurrentValue(500), 2.0f + 4.0f * 0.25f, 1e-6f);
	const kuExtrapolate<float> none;
	EXPECT_EQ(none.GetCurrentValue(100), 0.0f);
}

}  // namespace

namespace {

// Speed, end time and done for each law, with and without the no-stop bit: start 1000, duration 1000,
// speed 10, base speed 2.
TEST(ExtrapolateTest, SpeedEndAndDoneByLaw) {
	// Halfway, both linear ramps give 2 + 10 * 0.5 = 7. Past the end without a stop, f is 2 at
	// 3000, so acceleration gives 2 + 20 = 22 and deceleration turns back at 2 - 10 = -8. Outside
	// the move the speed is 0, while the end 2000 itself still counts as inside. With the no-stop
	// bit the end time reads 0 and the move is not done.
	const struct {
		int type;
		int time;
		float speed;
		int end;
		bool done;
	} cases[] = {
	    {EXTRAPOLATE_NONE, 1500, 2, 2000, false},
	    {EXTRAPOLATE_LINEAR, 1500, 12, 2000, false},
	    {EXTRAPOLATE_ACCEL_LINEAR, 1500, 7, 2000, false},
	    {EXTRAPOLATE_DECEL_LINEAR, 1500, 7, 2000, false},
	    {EXTRAPOLATE_ACCEL_SINE, 1500, 2 + 10 * 0.70710678f, 2000, false},
	    {EXTRAPOLATE_DECEL_SINE, 1500, 2 + 10 * 0.70710678f, 2000, false},
	    {EXTRAPOLATE_ACCEL_LINEAR, 2000, 12, 2000, true},
	    {EXTRAPOLATE_DECEL_LINEAR, 2000, 2, 2000, true},
	    {EXTRAPOLATE_LINEAR, 999, 0, 2000, false},
	    {EXTRAPOLATE_LINEAR, 2001, 0, 2000, true},
	    {EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, 2500, 12, 0, false},
	    {EXTRAPOLATE_ACCEL_LINEAR | EXTRAPOLATE_NO_STOP, 3000, 22, 0, false},
	    {EXTRAPOLATE_DECEL_LINEAR | EXTRAPOLATE_NO_STOP, 3000, -8, 0, false},
	    {0, 1500, 2, 2000, false},
	};
	for (const auto& c : cases) {
		kuExtrapolate<float> e;
		// The arguments are start time, duration, start value, base speed, speed and type.
		e.Init(1000, 1000, 5.0f, 2.0f, 10.0f, c.type);
		EXPECT_NEAR(e.GetCurrentSpeed(c.time), c.speed, 1e-4f) << "type " << c.type << " at " << c.time;
		EXPECT_EQ(e.GetEndTime(), c.end) << "type " << c.type;
		EXPECT_EQ(e.IsDone(c.time), c.done) << "type " << c.type << " at " << c.time;
	}
	// no duration: no speed and no end, done from the start
	kuExtrapolate<float> still;
	still.Init(1000, 0, 5.0f, 2.0f, 10.0f, EXTRAPOLATE_LINEAR);
	EXPECT_EQ(still.GetCurrentSpeed(1000), 0.0f);
	EXPECT_EQ(still.GetEndTime(), 0);
	EXPECT_TRUE(still.IsDone(1000));
	// the setters change their own field alone
	still.SetStartTime(50);
	still.SetStartValue(7.0f);
	EXPECT_EQ(still.GetStartTime(), 50);
	EXPECT_EQ(still.GetStartValue(), 7.0f);
	EXPECT_EQ(still.GetSpeed(), 10.0f);
	EXPECT_EQ(still.GetExtrapolationType(), EXTRAPOLATE_LINEAR);
}

}  // namespace
