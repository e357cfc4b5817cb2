// The accelerate, run, decelerate interpolation against tools/accel_decel_model.py over a table of phase
// times, and what moving its start does to the prepared phase.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kulib/math/Angles.h"
#include "kulib/math/Interpolate.h"
#include "kulib/math/Vector.h"

namespace {

// Prefers the fixed path and otherwise leaves the search to the shell's PATH.
std::string Python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Runs a trivial import with its output discarded; the shell's exit status tells whether an
// interpreter works.
bool HavePython() {
	return system((Python() + " -c 'import sys' > /dev/null 2>&1").c_str()) == 0;
}

// The model's lines for the given input lines, handed over on its standard input.
std::vector<std::string> Model(const std::string& input) {
	std::vector<std::string> lines;
	// The quoted END keeps the shell from expanding anything in the input. Each input line must
	// end in a newline, or the closing END would not stand on a line of its own. The script path
	// is relative, so it depends on the directory the test is run from.
	FILE* p = popen((Python() + " tools/accel_decel_model.py <<'END'\n" + input + "END\n").c_str(), "r");
	if (p != nullptr) {
		// A reply longer than this buffer would be split in two and upset the count of one line
		// per case.
		char line[8192];
		while (fgets(line, sizeof(line), p) != nullptr) {
			lines.push_back(line);
		}
		// A script that fails gives a nonzero status, which is reported here even if it printed
		// some lines.
		EXPECT_EQ(pclose(p), 0);
	}
	return lines;
}

struct Case {
	const char* what;
	int start, accel, decel, duration;
	float from, to;
};

// The sharing case asks for ramps of 800 + 400 in a move of 600, so both must shrink. In the exact
// case 300 + 300 leaves no linear phase but needs no shrinking.
const Case CASES[] = {
    {"all three phases", 1000, 300, 200, 1000, 10, 110},
    {"no acceleration", 500, 0, 400, 1000, -50, 50},
    {"no deceleration", 0, 250, 0, 750, 0, 300},
    {"only the linear phase", 200, 0, 0, 600, 5, -5},
    {"ramps longer than the move share it", 1000, 800, 400, 600, 0, 60},
    {"ramps that fill the move exactly", 1000, 300, 300, 600, 0, 60},
    {"a ramp that does not divide evenly", 0, 333, 667, 500, 0, 1},
    {"one ramp longer than the move", 0, 900, 0, 300, 20, 10},
    {"no duration", 1000, 300, 200, 0, 3, 9},
};

// Must return the same list for the same case, since it is called once to write the model's input
// and again to match its answers by position. The range starts 100 before the move and runs past
// its end even when the ramps are longer than the move.
std::vector<int> Times(const Case& c) {
	std::vector<int> times;
	const int span = c.accel + c.decel + c.duration + 200;
	for (int t = c.start - 100; t <= c.start + span; t += 37) {
		times.push_back(t);
	}
	// the phase boundaries and either side of them
	for (const int b : {0, c.accel, c.duration - c.decel, c.duration}) {
		for (const int d : {-1, 0, 1}) {
			times.push_back(c.start + b + d);
		}
	}
	return times;
}

TEST(AccelDecelInterpolation, FollowsTheModelOverATableOfPhases) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	std::string input;
	for (const Case& c : CASES) {
		std::ostringstream line;
		// One line for each case: the four times, the two values, then the sample times.
		line << c.start << " " << c.accel << " " << c.decel << " " << c.duration << " " << c.from << " " << c.to;
		for (const int t : Times(c)) {
			line << " " << t;
		}
		input += line.str() + "\n";
	}
	const std::vector<std::string> model = Model(input);
	// Stops the test here, because the loop below indexes the model's lines by case.
	ASSERT_EQ(model.size(), std::size(CASES));

	for (size_t i = 0; i < std::size(CASES); i++) {
		const Case& c = CASES[i];
		SCOPED_TRACE(c.what);
		kuAccelDecelInterpolation<float> f;
		f.Init(c.start, c.accel, c.decel, c.duration, c.from, c.to);
		std::istringstream want(model[i]);
		// Each answer starts with the phase lengths after any shortening and the end time; the
		// sampled values follow.
		int accel, linear, decel, end;
		want >> accel >> linear >> decel >> end;
		EXPECT_EQ(f.GetAcceleration(), accel);
		EXPECT_EQ(f.GetLinearTime(), linear);
		EXPECT_EQ(f.GetDeceleration(), decel);
		EXPECT_EQ(f.GetEndTime(), end);
		EXPECT_EQ(f.GetDuration(), accel + linear + decel);
		// forwards, then backwards, so that every phase is prepared again from another
		std::vector<int> times = Times(c);
		std::vector<std::string> values;
		for (std::string v; want >> v;) {
			values.push_back(v);
		}
		ASSERT_EQ(values.size(), times.size());
		for (int pass = 0; pass < 2; pass++) {
			for (size_t k = 0; k < times.size(); k++) {
				const size_t j = pass == 0 ? k : times.size() - 1 - k;
				// An entry is a value, a colon and a flag, so 12.5:1 means 12.5 and done.
				const float value = std::stof(values[j].substr(0, values[j].find(':')));
				const bool done = values[j].back() == '1';
				// The tolerance grows with the value, as float rounding does.
				EXPECT_NEAR(f.GetCurrentValue(times[j]), value, 1e-3f + 1e-5f * fabsf(value)) << "at " << times[j];
				EXPECT_EQ(f.IsDone(times[j]), done) << "at " << times[j];
			}
		}
	}
}

TEST(AccelDecelInterpolation, MovingTheStartPreparesThePhaseAgain) {
	kuAccelDecelInterpolation<float> f;
	f.Init(1000, 300, 200, 1000, 10, 110);
	// 500 after the start lies past the acceleration of 300 and before the deceleration, which
	// begins at 800. The second sample, 900 after the start, lies within the deceleration.
	const float middle = f.GetCurrentValue(1500);
	const float late = f.GetCurrentValue(1900);
	f.SetStartTime(3000);
	EXPECT_EQ(f.GetEndTime(), 4000);
	// The start moved by 2000, so 3900 is again 900 into the move. Asking for the later time first
	// makes the next call step back a phase.
	EXPECT_FLOAT_EQ(f.GetCurrentValue(3900), late);
	EXPECT_FLOAT_EQ(f.GetCurrentValue(3500), middle);
	EXPECT_FLOAT_EQ(f.GetCurrentValue(2500), 10.0f);
	// a new start value moves every phase by the difference, at the speed the move was given
	f.SetStartValue(20);
	EXPECT_FLOAT_EQ(f.GetCurrentValue(3500), middle + 10.0f);
	EXPECT_FALSE(f.IsDone(3999));
	EXPECT_TRUE(f.IsDone(4000));
}

TEST(AccelDecelInterpolation, VectorsAndAnglesMoveEveryComponent) {
	kuAccelDecelInterpolation<kuVec3> v;
	// The targets are 1, -2 and 3 times the 30 of the scalar move below, so each component must
	// follow that move scaled by its own factor.
	v.Init(0, 100, 100, 400, kuVec3(0, 0, 0), kuVec3(30, -60, 90));
	kuAccelDecelInterpolation<float> x;
	x.Init(0, 100, 100, 400, 0, 30);
	for (const int t : {0, 50, 100, 250, 300, 350, 400, 500}) {
		EXPECT_NEAR(v.GetCurrentValue(t).x, x.GetCurrentValue(t), 1e-4f) << t;
		EXPECT_NEAR(v.GetCurrentValue(t).y, -2 * x.GetCurrentValue(t), 1e-4f) << t;
		EXPECT_NEAR(v.GetCurrentValue(t).z, 3 * x.GetCurrentValue(t), 1e-4f) << t;
	}
	kuAccelDecelInterpolation<kuAngles> a;
	a.Init(0, 100, 100, 400, kuAngles(0, 0, 0), kuAngles(0, 90, 0));
	EXPECT_NEAR(a.GetCurrentValue(400).yaw, 90.0f, 1e-4f);
	EXPECT_NEAR(a.GetCurrentValue(200).yaw, 3 * x.GetCurrentValue(200), 1e-4f);
}

// Times from a damaged save reach the ends of the int range: the sharing of the ramps and the end time
// are worked out without overflow.
TEST(AccelDecelInterpolation, ExtremeTimesStayInRange) {
	kuAccelDecelInterpolation<float> f;
	// Ramps of equal length share the move in halves: 215274704 / 2 = 107637352, which leaves no
	// linear phase. Multiplying two of these times, as a proportional split does, goes far beyond
	// an int.
	f.Init(0, 215274704, 215274704, 215274704, 0, 1);
	EXPECT_EQ(f.GetAcceleration(), 107637352);
	EXPECT_EQ(f.GetDeceleration(), 107637352);
	EXPECT_EQ(f.GetLinearTime(), 0);
	// Start plus duration would pass INT_MAX, so the end time is held there.
	f.Init(INT_MAX - 10, INT_MAX, INT_MAX, INT_MAX, 0, 1);
	EXPECT_EQ(f.GetEndTime(), INT_MAX);
	EXPECT_TRUE(std::isfinite(f.GetCurrentValue(INT_MIN)));
	EXPECT_TRUE(std::isfinite(f.GetCurrentValue(INT_MAX)));
	// A negative duration from the lowest start would put the end below INT_MIN; the value need
	// only stay finite.
	f.Init(INT_MIN, 0, 0, -5, 0, 1);
	EXPECT_TRUE(std::isfinite(f.GetCurrentValue(INT_MAX)));
}

}  // namespace
