// Game-pad sticks: dead zones, response curves, the square mapping, and both
// ways sticks and triggers reach the command.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGenLocal.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks the way of a stick position from axis value to user command. JoypadFunction and
// CircleToSquare are tested alone with single positions, then StickTest sets axes on its own
// generator, builds commands and reads moves, buttons and view angles. The fixture's clock moves
// only when Build is called, so turning by time gives predictable numbers. The variable
// joy_newCode selects one of two paths, and the OldPath tests set it to 0. Bindings and console
// variables are shared with other tests, so the fixture resets those it uses.
TEST(JoypadFunctionTest, EachCurveGivesItsOutputOverTheStickPositions) {
	struct Case {
		float x, y, scale, threshold, range;
		transferFunction_t shape;
		bool merged;
		float outX, outY;
	};
	const Case cases[] = {
	    // inside the dead zone, radial and per axis
	    {0.15f, 0.1f, 1, 0.2f, 1, TRANSFER_SQUARED, true, 0, 0},
	    {0.15f, 0.1f, 1, 0.2f, 1, TRANSFER_SQUARED, false, 0, 0},
	    {0, 0, 1, 0.2f, 1, TRANSFER_LINEAR, true, 0, 0},
	    // just past it
	    {0.3f, 0, 1, 0.2f, 1, TRANSFER_LINEAR, true, 0.125f, 0},
	    {0.3f, 0, 1, 0.2f, 1, TRANSFER_SQUARED, true, 0.015625f, 0},
	    {0.3f, 0, 1, 0.2f, 1, TRANSFER_LOGARITHMIC, true, 0.017783f, 0},
	    // half way, up
	    {0, -0.6f, 1, 0.2f, 1, TRANSFER_LINEAR, true, 0, -0.5f},
	    {0, -0.6f, 1, 0.2f, 1, TRANSFER_SQUARED, true, 0, -0.25f},
	    {0, -0.6f, 1, 0.2f, 1, TRANSFER_LOGARITHMIC, true, 0, -0.1f},
	    // a diagonal, per axis and radial
	    {0.5f, 0.5f, 1, 0.2f, 1, TRANSFER_LINEAR, false, 0.375f, 0.375f},
	    {0.5f, 0.5f, 1, 0.2f, 1, TRANSFER_SQUARED, false, 0.198874f, 0.198874f},
	    {0.5f, 0.5f, 1, 0.2f, 1, TRANSFER_LOGARITHMIC, false, 0.081310f, 0.081310f},
	    {0.5f, 0.5f, 1, 0.2f, 1, TRANSFER_LINEAR, true, 0.448223f, 0.448223f},
	    {0.5f, 0.5f, 1, 0.2f, 1, TRANSFER_SQUARED, true, 0.284121f, 0.284121f},
	    {0.5f, 0.5f, 1, 0.2f, 1, TRANSFER_LOGARITHMIC, true, 0.130994f, 0.130994f},
	    // full deflection is unit length on every curve
	    {0.6f, 0.8f, 1, 0.2f, 1, TRANSFER_LINEAR, true, 0.6f, 0.8f},
	    {0.6f, 0.8f, 1, 0.2f, 1, TRANSFER_SQUARED, true, 0.6f, 0.8f},
	    {0.6f, 0.8f, 1, 0.2f, 1, TRANSFER_LOGARITHMIC, true, 0.6f, 0.8f},
	    // scale, capped at unit length
	    {0, -0.6f, 2, 0.2f, 1, TRANSFER_SQUARED, true, 0, -0.5f},
	    {0, -0.6f, 5, 0.2f, 1, TRANSFER_SQUARED, true, 0, -1},
	    // a smaller range reaches full output sooner
	    {0.5f, 0, 1, 0.2f, 0.6f, TRANSFER_LINEAR, true, 0.75f, 0},
	    // a dead zone as large as the range leaves nothing
	    {1, 0, 1, 1, 1, TRANSFER_LINEAR, true, 0, 0},
	    {1, 0, 1, 0.5f, 0.4f, TRANSFER_SQUARED, false, 0, 0},
	};
	for (const Case& c : cases) {
		const kuVec2 out = JoypadFunction(kuVec2(c.x, c.y), c.scale, c.threshold, c.range, c.shape, c.merged);
		EXPECT_NEAR(out.x, c.outX, 2e-5) << c.x << "," << c.y << " shape " << c.shape << " merged " << c.merged;
		EXPECT_NEAR(out.y, c.outY, 2e-5) << c.x << "," << c.y << " shape " << c.shape << " merged " << c.merged;
	}
}

// Points on an axis keep their place, while a diagonal on the circle is stretched to the corner.
// (-1, -1) is already at the corner and must not grow, and the tiny position must not blow up when
// scaled.
TEST(CircleToSquareTest, DiagonalsReachTheCornersAndSignsStay) {
	struct Case {
		float x, y, outX, outY;
	};
	const Case cases[] = {
	    {0.7071f, 0.7071f, 1, 1},
	    {1, 0, 1, 0},
	    {-0.5f, 0, -0.5f, 0},
	    {0, -1, 0, -1},
	    {0.3f, -0.6f, 0.39f, -0.63187f},
	    {0.0005f, 0.0002f, 0.0005f, 0.0002f},
	    {-1, -1, -1, -1},
	};
	kuUsercmdGenLocal gen;
	for (const Case& c : cases) {
		// CircleToSquare writes its result back into its arguments, so it gets copies and the row
		// stays intact for the messages.
		float x = c.x, y = c.y;
		gen.CircleToSquare(x, y);
		EXPECT_NEAR(x, c.outX, 1e-3) << c.x << "," << c.y;
		EXPECT_NEAR(y, c.outY, 1e-3) << c.x << "," << c.y;
	}
}

// Reports no events from any device, so the sticks move only through SetJoystickAxis. Time stands
// still until a test changes now.
class NoDevices : public kuUsercmdDevices {
public:
	int now = 10000;
	int Milliseconds() override { return now; }
	int PollMouse(int events[256][2]) override { return 0; }
	int PollKeyboard() override { return 0; }
	void EndKeyboard() override {}
	int PollJoystick(int deviceNum) override { return 0; }
	void EndJoystick() override {}
};

class StickTest : public testing::Test {
protected:
	// Declared before gen, so it is destroyed after the generator that was given its address.
	NoDevices dev;
	kuUsercmdGenLocal gen;  // its own, so the look levels start from zero

	static void SetUpTestSuite() { kuKeyInput::Init(); }
	void SetUp() override {
		// Bindings on stick keys can exchange the roles of the sticks or press actions, so each
		// test starts with none.
		cmdSystem->ExecuteCommandText("unbindall");
		cvarSystem->SetCVarBool("in_useJoystick", true);
		gen.SetDevices(&dev);
		// A first command with no added time lets the generator take up the clock's starting
		// value, so the next Build measures just its own ms.
		Build(0);
	}
	// Console variables outlive the fixture, so a value left changed here would reach later tests.
	void TearDown() override {
		const std::pair<const char*, const char*> defaults[] = {
		    {"in_useJoystick", "0"}, {"joy_newCode", "1"}, {"joy_gammaLook", "1"}, {"joy_dampenLook", "1"}};
		for (const auto& d : defaults) {
			cvarSystem->SetCVarString(d.first, d.second);
		}
		cmdSystem->ExecuteCommandText("unbindall");
	}
	// The clock is moved before the command is built, so the command covers ms milliseconds. Look
	// turning depends on that span.
	usercmd_t Build(int ms = 16) {
		dev.now += ms;
		gen.BuildCurrentUsercmd(0);
		return gen.GetCurrentUsercmd();
	}
	// Each stick owns two neighbouring axes, so stick 1 sets axes 2 and 3. Negative y is up, and a
	// position holds until it is set again.
	void Stick(int stick, float x, float y) {
		gen.SetJoystickAxis(stick * 2, x);
		gen.SetJoystickAxis(stick * 2 + 1, y);
	}
};

TEST_F(StickTest, TheMoveStickMovesByEachCurve) {
	struct Case {
		int curve, forward;
	};
	// With a dead zone of 0.2, a push of 0.6 is (0.6 - 0.2) / 0.8 = 0.5. The curves make that 0.5,
	// 0.25 and 0.1, and times 127 with the fraction cut off this gives 63, 31 and 12.
	const Case cases[] = {{TRANSFER_LINEAR, 63}, {TRANSFER_SQUARED, 31}, {TRANSFER_LOGARITHMIC, 12}};
	for (const Case& c : cases) {
		cvarSystem->SetCVarInteger("joy_gammaLook", c.curve);
		Stick(0, 0, -0.6f);
		const usercmd_t up = Build();
		EXPECT_EQ(up.forwardMove, c.forward) << c.curve;
		EXPECT_EQ(up.rightMove, 0) << c.curve;
		Stick(0, 0.6f, 0);
		EXPECT_EQ(Build().rightMove, c.forward) << c.curve;
		// The length is about 0.14, inside the dead zone, so neither axis moves.
		Stick(0, 0.1f, 0.1f);
		const usercmd_t rest = Build();
		EXPECT_EQ(rest.forwardMove, 0);
		EXPECT_EQ(rest.rightMove, 0);
	}
	// a full diagonal reaches the square's corner: full speed on both axes
	Stick(0, 1, -1);
	const usercmd_t corner = Build();
	EXPECT_EQ(corner.forwardMove, 127);
	EXPECT_EQ(corner.rightMove, 127);
}

TEST_F(StickTest, TheLookStickTurnsByTimeAndTheLayoutCanBeExchanged) {
	cvarSystem->SetCVarInteger("joy_gammaLook", TRANSFER_LINEAR);
	Stick(1, 1, 0);
	Build(50);
	// 0.05 s at 240 degrees per second is 12 degrees, and turning right lowers yaw.
	EXPECT_NEAR(gen.ViewAngles().yaw, -0.05f * 240, 1e-3);
	Stick(1, 0, 0.6f);
	// Angles add up from command to command, so they are cleared before each new measurement.
	gen.ClearAngles();
	Build(50);
	// 0.6 becomes 0.5 after the dead zone, so the pitch is 0.5 * 0.05 s * 100 = 2.5 degrees.
	EXPECT_NEAR(gen.ViewAngles().pitch, 0.5f * 0.05f * 100, 1e-3);

	// with stick 1 left bound to turning, stick 1 looks and stick 2 moves
	cmdSystem->ExecuteCommandText("bind JOY_STICK1_LEFT _left");
	// Stick counts from 0 and the key names from 1, so Stick(1, ...) is the one named stick 2,
	// which now moves, and Stick(0, ...) now looks.
	Stick(1, 0, -1);
	Stick(0, 1, 0);
	gen.ClearAngles();
	const usercmd_t cmd = Build(50);
	EXPECT_EQ(cmd.forwardMove, 127);
	EXPECT_NEAR(gen.ViewAngles().yaw, -0.05f * 240, 1e-3);
	Stick(0, 0, 0);
	Stick(1, 0, 0);
}

TEST_F(StickTest, ATriggerBoundToAnActionPressesAboveItsThreshold) {
	cmdSystem->ExecuteCommandText("bind JOY_TRIGGER2 _attack");
	// Both paths must give the same presses. The last step returns the trigger to 0, so the second
	// pass starts released.
	for (int newCode : {1, 0}) {
		cvarSystem->SetCVarInteger("joy_newCode", newCode);
		struct Step {
			float value;
			bool attack;
		};
		// 0.05 does not press and 0.06 does, so the value has to be above the threshold and not
		// merely equal to it.
		const Step steps[] = {{0.04f, false}, {0.06f, true}, {0.5f, true}, {0.05f, false}, {1, true}, {0, false}};
		for (const Step& s : steps) {
			gen.SetJoystickAxis(5, s.value);
			EXPECT_EQ((Build().buttons & BUTTON_ATTACK) != 0, s.attack) << s.value << " new code " << newCode;
		}
	}
}

// The look level may rise by 0.003 per millisecond. The first 16 ms reach 0.048 of full speed, and
// the full level needs 1 / 0.003, about 333 ms.
TEST_F(StickTest, OldPathLookSpeedRisesAtMostByItsStepAndKeepsItsLevel) {
	cvarSystem->SetCVarInteger("joy_newCode", 0);
	cmdSystem->ExecuteCommandText("bind JOY_STICK2_RIGHT _right");
	Stick(1, 1, 0);
	Build(16);
	EXPECT_NEAR(gen.ViewAngles().yaw, -0.048f * 16 * 0.001f * 240, 1e-4) << "0.003 per ms of the 16";
	// Together with the first command this makes 26 * 16 = 416 ms, past the time needed for full
	// speed.
	for (int i = 0; i < 25; i++) {
		Build(16);
	}
	// Yaw keeps adding up, so the speed is taken from the difference over one command.
	float before = gen.ViewAngles().yaw;
	Build(16);
	EXPECT_NEAR(gen.ViewAngles().yaw - before, -16 * 0.001f * 240, 1e-3) << "full speed after about 333 ms";
	// Two commands with the stick at rest do not lower the level, so the next push turns at full
	// speed at once, 0.016 * 240 = 3.84 degrees.
	Stick(1, 0, 0);
	Build(16);
	Build(16);
	Stick(1, 1, 0);
	before = gen.ViewAngles().yaw;
	Build(16);
	EXPECT_NEAR(gen.ViewAngles().yaw - before, -16 * 0.001f * 240, 1e-3) << "the level stayed";
}

TEST_F(StickTest, OldPathUpKeyStaysDownUntilTheAxisComesBackThroughTheMiddle) {
	cvarSystem->SetCVarInteger("joy_newCode", 0);
	cmdSystem->ExecuteCommandText("bind JOY_STICK1_UP _attack");
	struct Step {
		float y;
		bool attack;
	};
	// A jump from full up to full down keeps the up key held, and so does 0.1 after it. Only 0
	// releases it. Coming from -0.5 on the same side, -0.1 is enough.
	const Step steps[] = {{-1, true}, {1, true}, {0.1f, true}, {0, false}, {-0.5f, true}, {-0.1f, false}};
	for (const Step& s : steps) {
		Stick(0, 0, s.y);
		EXPECT_EQ((Build().buttons & BUTTON_ATTACK) != 0, s.attack) << s.y;
		EXPECT_EQ(gen.KeyState(K_JOY_STICK1_UP), s.attack ? 1 : 0) << s.y;
	}
}

// Stick keys bound to moves carry how far the stick is pushed, where a keyboard key gives the full
// 127.
TEST_F(StickTest, OldPathMoveKeysMoveInProportion) {
	cvarSystem->SetCVarInteger("joy_newCode", 0);
	cmdSystem->ExecuteCommandText("bind JOY_STICK1_UP _forward");
	cmdSystem->ExecuteCommandText("bind JOY_STICK1_RIGHT _moveRight");
	Stick(0, 0, -0.6f);
	EXPECT_EQ(Build().forwardMove, 63);  // (0.6 - 0.2) / 0.8 of 127
	Stick(0, 1, 0);
	EXPECT_EQ(Build().rightMove, 127);
	Stick(0, 0, 0);
	EXPECT_EQ(Build().forwardMove, 0);
}

}  // namespace
