// The user-command record's delta form and the generator driven by scripted
// keyboard, mouse and pad events.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGenLocal.h"
#include "kulib/BitMsg.h"
#include "sys/Input.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks how a user command is packed as differences from a base command, and how the generator
// turns keyboard, mouse and pad events into commands. Write and Read run the same Serialize in
// opposite directions, and SameBits compares the results byte for byte, which is why padding is
// zeroed here too. The generator tests put events into ScriptedDevices, move its clock and make
// one command per Build. They share the global localUsercmdGen, so the fixture resets it around
// each test.
usercmd_t Zero() {
	usercmd_t c;
	memset(&c, 0, sizeof(c));
	return c;
}

// Writes cmd against base; returns the bytes and the bit count.
std::vector<uint8_t> Write(usercmd_t cmd, const usercmd_t& base, int* bits = nullptr) {
	// Larger than the 37 bytes a command takes, and cut to the written size at the end.
	std::vector<uint8_t> buffer(64);
	kuBitMsg msg;
	msg.InitWrite(buffer.data(), (int)buffer.size());
	// true makes Serialize write the command. Read passes false, and the same function then fills
	// it.
	kuSerializer ser(msg, true);
	cmd.Serialize(ser, base);
	if (bits != nullptr) {
		*bits = msg.GetSize() * 8 - msg.GetRemainingWriteBits() % 8;
	}
	buffer.resize(msg.GetSize());
	return buffer;
}

// The command to fill is passed in, so fields that are not transmitted keep the caller's values.
usercmd_t Read(const std::vector<uint8_t>& bytes, const usercmd_t& base, usercmd_t into) {
	kuBitMsg msg;
	msg.InitRead(bytes.data(), (int)bytes.size());
	kuSerializer ser(msg, false);
	into.Serialize(ser, base);
	return into;
}

// Stricter than ==, which leaves out times, position and speed. It also compares padding, so both
// commands must start from zeroed memory.
bool SameBits(const usercmd_t& a, const usercmd_t& b) {
	return memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(UsercmdTest, ACommandAgainstItselfIs296ZeroBitsAndReadsBackAsItsBase) {
	usercmd_t c = Zero();
	c.angles[0] = -300;
	c.forwardMove = 127;
	c.buttons = BUTTON_ATTACK | BUTTON_CROUCH;
	c.clientGameMs = 123456;
	c.position = kuVec3(1.5f, -2.0f, 3.25f);
	c.impulseSequence = 200;
	std::vector<uint8_t> bytes = Write(c, c);
	// 296 bits are 37 bytes. The size is fixed, so an unchanged field still takes its full width
	// as zeros.
	ASSERT_EQ(bytes.size(), 37u);
	for (uint8_t b : bytes) {
		EXPECT_EQ(b, 0);
	}
	usercmd_t into = Zero();
	// Marks a field that is not transmitted, to show that reading does not overwrite it.
	into.mouseX = 77;
	const usercmd_t back = Read(bytes, c, into);
	EXPECT_TRUE(back == c || back.mouseX == 77);
	EXPECT_EQ(back.mouseX, 77) << "the read leaves the local totals alone";
	usercmd_t expect = c;
	expect.mouseX = 77;
	EXPECT_TRUE(SameBits(back, expect));
}

TEST(UsercmdTest, DeltasWrapAndRebuildEveryIntegerFieldExactly) {
	struct Case {
		usercmd_t cmd;
		usercmd_t base;
	};
	std::vector<Case> cases;
	{
		// The values sit at opposite ends of their types, so the differences wrap. 127 - (-128) is
		// 255 in 8 bits and -32768 - 32767 is 1 in 16 bits. Adding them to the base wraps back to
		// the exact value.
		Case k{Zero(), Zero()};
		k.cmd.forwardMove = 127;
		k.base.forwardMove = -128;
		k.cmd.angles[1] = -32768;
		k.base.angles[1] = 32767;
		k.cmd.clientGameMs = INT32_MIN;
		k.base.clientGameMs = INT32_MAX;
		cases.push_back(k);
	}
	{
		Case k{Zero(), Zero()};
		k.cmd.buttons = 0xff;
		k.cmd.rightMove = -128;
		k.base.rightMove = 127;
		k.cmd.angles[0] = 1;
		k.cmd.angles[2] = -1;
		k.cmd.serverGameMs = -5;
		k.base.serverGameMs = 2000000000;
		k.cmd.fireCount = 0;
		k.base.fireCount = 65535;
		k.cmd.impulse = 31;
		k.cmd.impulseSequence = 0;
		k.base.impulseSequence = 255;
		// The base floats are zero, so each difference is the value itself and is rebuilt without
		// rounding.
		k.cmd.speedSquared = 1234.5f;
		k.cmd.position = kuVec3(-7.0f, 0.125f, 4096.0f);
		cases.push_back(k);
	}
	for (const Case& k : cases) {
		int bits = 0;
		const std::vector<uint8_t> bytes = Write(k.cmd, k.base, &bits);
		EXPECT_EQ(bytes.size(), 37u);
		const usercmd_t back = Read(bytes, k.base, Zero());
		EXPECT_TRUE(SameBits(back, k.cmd));
	}
	// the documented wire values
	const std::vector<uint8_t> bytes = Write(cases[0].cmd, cases[0].base);
	kuBitMsg msg;
	msg.InitRead(bytes.data(), (int)bytes.size());
	// The stream holds no names or widths, so fields must be read in the order and size in which
	// they were written. Zeros are fields equal in both commands.
	EXPECT_EQ(msg.ReadBits(8), 0);    // buttons
	EXPECT_EQ(msg.ReadBits(8), 255);  // forwardMove
	EXPECT_EQ(msg.ReadBits(8), 0);
	EXPECT_EQ(msg.ReadBits(16), 0);
	EXPECT_EQ(msg.ReadBits(16), 1);  // yaw
	EXPECT_EQ(msg.ReadBits(16), 0);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(msg.ReadBits(32), 0);
	}
	EXPECT_EQ(msg.ReadBits(32), 1);  // clientGameMs
}

// The writer works against its last command and the reader against its own last result, so one
// wrong bit would carry into the commands that follow.
TEST(UsercmdTest, ChainedCommandsRoundTripBitExactly) {
	usercmd_t prev = Zero();
	usercmd_t readPrev = Zero();
	for (int i = 0; i < 8; i++) {
		usercmd_t c = Zero();
		// From i = 4 on the product passes 32767, so 36000 becomes -29536 and the angle
		// differences have to wrap.
		c.angles[1] = (int16_t)(i * 9000);
		c.forwardMove = (int8_t)(i % 2 ? 127 : -127);
		c.clientGameMs = 16 * i + 1;
		// Passes 255 at i = 6, where the sequence starts again at 0.
		c.impulseSequence = (uint8_t)(250 + i);
		c.position = kuVec3(0.5f * i, 0, 0);
		const usercmd_t back = Read(Write(c, prev), readPrev, Zero());
		EXPECT_TRUE(SameBits(back, c)) << i;
		prev = c;
		readPrev = back;
	}
}

// Near 1e8 neighbouring floats are 8 apart, so 0.5 - 1e8 rounds to -1e8. Adding the base back
// gives 0, and the 0.5 is lost.
TEST(UsercmdTest, FloatsAreRebuiltInSinglePrecision) {
	usercmd_t base = Zero();
	base.position.x = 1e8f;
	usercmd_t c = Zero();
	c.position.x = 0.5f;
	EXPECT_EQ(Read(Write(c, base), base, Zero()).position.x, 0.0f);
}

TEST(UsercmdTest, ComparisonTakesTheInputFieldsOnly) {
	const usercmd_t a = Zero();
	struct Case {
		// Each row changes a single field of a zeroed command, so the result shows whether that
		// field takes part in the comparison.
		void (*change)(usercmd_t&);
		bool equal;
	};
	const Case cases[] = {
	    {[](usercmd_t& c) { c.clientGameMs = 5; }, true},     {[](usercmd_t& c) { c.serverGameMs = 5; }, true},
	    {[](usercmd_t& c) { c.position.z = 5; }, true},       {[](usercmd_t& c) { c.speedSquared = 5; }, true},
	    {[](usercmd_t& c) { c.mouseX = 1; }, false},          {[](usercmd_t& c) { c.mouseY = 1; }, false},
	    {[](usercmd_t& c) { c.fireCount = 1; }, false},       {[](usercmd_t& c) { c.angles[2] = 1; }, false},
	    {[](usercmd_t& c) { c.impulseSequence = 1; }, false}, {[](usercmd_t& c) { c.buttons = 1; }, false},
	    {[](usercmd_t& c) { c.rightMove = 1; }, false},
	};
	for (const Case& k : cases) {
		usercmd_t b = a;
		k.change(b);
		EXPECT_EQ(a == b, k.equal);
	}
}

// Keyboard, mouse and pad lists as the platform would hand them over, and the clock.
class ScriptedDevices : public kuUsercmdDevices {
public:
	int now = 1000;
	std::vector<std::pair<int, bool>> keys;
	std::vector<std::pair<int, int>> mouse;
	std::vector<std::pair<int, int>> pad;

	int Milliseconds() override { return now; }
	// The script must fit the 256 rows of events. The list is emptied here because the mouse has
	// no closing call, while keys and pad are read one by one and emptied in EndKeyboard and
	// EndJoystick.
	int PollMouse(int events[256][2]) override {
		const int n = (int)mouse.size();
		for (int i = 0; i < n; i++) {
			events[i][0] = mouse[i].first;
			events[i][1] = mouse[i].second;
		}
		mouse.clear();
		return n;
	}
	int PollKeyboard() override { return (int)keys.size(); }
	int ReturnKeyboard(int n, int& key, bool& down) override {
		key = keys[n].first;
		down = keys[n].second;
		return key;
	}
	void EndKeyboard() override { keys.clear(); }
	int PollJoystick(int deviceNum) override { return (int)pad.size(); }
	bool ReturnJoystick(int n, int& action, int& value) override {
		action = pad[n].first;
		value = pad[n].second;
		return true;
	}
	void EndJoystick() override { pad.clear(); }
};

class UsercmdGenTest : public testing::Test {
protected:
	ScriptedDevices dev;
	// The generator shared by the whole program, so held keys, angles and mouse totals could carry
	// over between tests.
	kuUsercmdGenLocal& gen = localUsercmdGen;

	static void SetUpTestSuite() { kuKeyInput::Init(); }
	void SetUp() override {
		cmdSystem->ExecuteCommandText("unbindall");
		for (const char* line :
		     {"bind w _forward", "bind s _back", "bind a _moveLeft", "bind d _moveRight", "bind uparrow _forward",
		      "bind mouse1 _attack", "bind e _use", "bind space _moveUp", "bind c _moveDown", "bind mwheelup _impulse7",
		      "bind 1 _impulse0", "bind leftarrow _left", "bind shift _speed", "bind z _zoom"}) {
			cmdSystem->ExecuteCommandText(line);
		}
		gen.SetDevices(&dev);
		gen.InitForNewMap();
		gen.BuildCurrentUsercmd(-1);  // settles the clock
	}
	void TearDown() override {
		// dev ends with the fixture while the generator lives on, so the generator must let go of
		// it here.
		gen.SetDevices(nullptr);
		gen.InitForNewMap();
		const std::pair<const char*, const char*> defaults[] = {
		    {"in_toggleCrouch", "0"}, {"m_smooth", "1"},       {"in_useJoystick", "0"},    {"joy_newCode", "1"},
		    {"in_toggleRun", "0"},    {"joy_dampenLook", "1"}, {"in_mouseInvertLook", "0"}};
		for (const auto& d : defaults) {
			cvarSystem->SetCVarString(d.first, d.second);
		}
	}
	// The list holds changes and not held keys: a pressed key stays down through later calls until
	// a release is sent.
	usercmd_t Build(std::vector<std::pair<int, bool>> keys = {}, int ms = 16) {
		dev.keys = std::move(keys);
		dev.now += ms;
		gen.BuildCurrentUsercmd(0);
		return gen.GetCurrentUsercmd();
	}
};

TEST_F(UsercmdGenTest, BoundKeysGiveFullMovesAndButtons) {
	struct Case {
		std::vector<std::pair<int, bool>> press;
		int forward, right, buttons;
	};
	// Opposite moves cancel, 127 - 127 = 0, and Q has no binding, so its press changes nothing.
	const Case cases[] = {
	    {{{K_W, true}}, 127, 0, 0},
	    {{{K_S, true}}, -127, 0, 0},
	    {{{K_A, true}}, 0, -127, 0},
	    {{{K_D, true}, {K_W, true}}, 127, 127, 0},
	    {{{K_W, true}, {K_S, true}}, 0, 0, 0},
	    {{{K_E, true}}, 0, 0, BUTTON_USE},
	    {{{K_SPACE, true}}, 0, 0, BUTTON_JUMP},
	    {{{K_C, true}}, 0, 0, BUTTON_CROUCH},
	    {{{K_Z, true}}, 0, 0, BUTTON_ZOOM},
	    {{{K_Q, true}}, 0, 0, 0},
	};
	for (const Case& c : cases) {
		const usercmd_t cmd = Build(c.press);
		EXPECT_EQ(cmd.forwardMove, c.forward);
		EXPECT_EQ(cmd.rightMove, c.right);
		EXPECT_EQ(cmd.buttons, c.buttons);
		// Every pressed key is released again, since a held one would add its move to the rows
		// after it.
		std::vector<std::pair<int, bool>> release;
		for (auto k : c.press) {
			release.push_back({k.first, false});
		}
		const usercmd_t after = Build(release);
		EXPECT_EQ(after.forwardMove, 0);
		EXPECT_EQ(after.buttons, 0);
	}
	dev.mouse = {{M_ACTION1, 1}};
	EXPECT_EQ(Build().buttons, BUTTON_ATTACK);
	dev.mouse = {{M_ACTION1, 0}};
	EXPECT_EQ(Build().buttons, 0);
}

// An action stays on until the last of its keys is up. Releasing W leaves the up arrow holding the
// move.
TEST_F(UsercmdGenTest, TwoKeysOnOneActionHoldUntilBothAreReleased) {
	EXPECT_EQ(Build({{K_W, true}, {K_UPARROW, true}}).forwardMove, 127);
	EXPECT_EQ(Build({{K_W, false}}).forwardMove, 127);
	EXPECT_EQ(Build({{K_UPARROW, false}}).forwardMove, 0);
	// Both keys are already up. Releases without a press must not push the state below 0, or the
	// next press would only bring it back to 0.
	EXPECT_EQ(Build({{K_UPARROW, false}, {K_W, false}}).forwardMove, 0);
	EXPECT_EQ(gen.ButtonState(UB_MOVEFORWARD), 0);
	EXPECT_EQ(Build({{K_W, true}}).forwardMove, 127) << "a stray release left no debt";
	// Numbers outside the tables give -1, which cannot be mistaken for the 0 of a released button.
	EXPECT_EQ(gen.ButtonState(-1), -1);
	EXPECT_EQ(gen.ButtonState(UB_MAX_BUTTONS), -1);
	EXPECT_EQ(gen.KeyState(K_W), 1);
	EXPECT_EQ(gen.KeyState(304), -1);
	EXPECT_EQ(gen.KeyState(-5), -1);
}

// The sequence rises with each impulse, and impulse holds the latest number. Since 0 is a valid
// impulse, only the sequence shows that one was given.
TEST_F(UsercmdGenTest, ImpulsesCountEveryPressAndWheelNotch) {
	const usercmd_t first = Build({{K_1, true}});
	EXPECT_EQ(first.impulse, 0);
	EXPECT_EQ(first.impulseSequence, 1);
	EXPECT_EQ(Build().impulseSequence, 1) << "carried on, not repeated";
	// A wheel step of 3 acts as three presses of the wheel key, so the sequence goes from 1 to 4.
	dev.mouse = {{M_DELTAZ, 3}};
	const usercmd_t wheel = Build();
	EXPECT_EQ(wheel.impulse, 7);
	EXPECT_EQ(wheel.impulseSequence, 4);
	EXPECT_EQ(gen.ButtonState(UB_IMPULSE0 + 7), 0) << "a notch never stays held";
	int x, y, button;
	bool down;
	gen.MouseState(&x, &y, &button, &down);
	EXPECT_EQ(button, K_MWHEELUP);
	EXPECT_TRUE(down);
}

// Keys are still followed while input is held back, so W moves as soon as the hold ends. Mouse
// motion and impulses from that time are dropped and not delivered later.
TEST_F(UsercmdGenTest, InhibitedCommandsCarryNoInputAndLeaveNoCounts) {
	gen.InhibitUsercmd(INHIBIT_SESSION, true);
	const usercmd_t held = Build({{K_W, true}, {K_1, true}});
	EXPECT_EQ(held.forwardMove, 0);
	EXPECT_EQ(held.impulseSequence, 0);
	dev.mouse = {{M_DELTAX, 40}};
	EXPECT_EQ(Build().angles[1], 0);
	gen.InhibitUsercmd(INHIBIT_SESSION + 32, false);  // reasons are taken modulo 32
	EXPECT_EQ(Build().forwardMove, 127) << "the press still counts";
	EXPECT_EQ(Build({{K_W, false}, {K_1, false}}).forwardMove, 0);
	EXPECT_EQ(gen.ButtonState(UB_MOVEFORWARD), 0);
	EXPECT_EQ(gen.GetCurrentUsercmd().impulseSequence, 0);
}

// Only a new press flips the crouch. Holding the key through ten more commands and then releasing
// it leave it on, and the second press turns it off.
TEST_F(UsercmdGenTest, ToggledCrouchFlipsOncePerPress) {
	cvarSystem->SetCVarBool("in_toggleCrouch", true);
	EXPECT_EQ(Build({{K_C, true}}).buttons & BUTTON_CROUCH, BUTTON_CROUCH);
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ(Build().buttons & BUTTON_CROUCH, BUTTON_CROUCH) << i;
	}
	EXPECT_EQ(Build({{K_C, false}}).buttons & BUTTON_CROUCH, BUTTON_CROUCH);
	EXPECT_EQ(Build({{K_C, true}}).buttons & BUTTON_CROUCH, 0);
	// single player: run follows the key even with the run toggle on
	cvarSystem->SetCVarBool("in_toggleRun", true);
	EXPECT_EQ(Build({{K_LSHIFT, true}}).buttons & BUTTON_RUN, BUTTON_RUN);
	EXPECT_EQ(Build({{K_LSHIFT, false}}).buttons & BUTTON_RUN, 0);
	cvarSystem->SetCVarBool("in_toggleRun", false);
}

TEST_F(UsercmdGenTest, MouseAndKeysTurnTheView) {
	// yaw -= dx * sensitivity 5 * m_yaw 0.022; pitch += dy * 5 * 0.022
	int x0, y0, button;
	bool down;
	// The totals are read first because the generator is shared and may not start at 0.
	gen.MouseState(&x0, &y0, &button, &down);
	dev.mouse = {{M_DELTAX, 10}, {M_DELTAY, -4}};
	usercmd_t cmd = Build();
	EXPECT_NEAR(gen.ViewAngles().yaw, -1.1f, 1e-4);
	EXPECT_NEAR(gen.ViewAngles().pitch, -0.44f, 1e-4);
	// A full turn is 65536 units, so -1.1 degrees is about -200.2 and is cut to -200.
	EXPECT_EQ(cmd.angles[1], (int16_t)(int)(gen.ViewAngles().yaw * 65536.0f / 360.0f));
	EXPECT_EQ(cmd.mouseX, (int16_t)(x0 + 10)) << "running totals";
	EXPECT_EQ(cmd.mouseY, (int16_t)(y0 - 4));
	cvarSystem->SetCVarBool("in_mouseInvertLook", true);
	dev.mouse = {{M_DELTAY, -4}};
	Build();
	// Inverted, the same -4 adds 0.44 and brings the pitch back to 0.
	EXPECT_NEAR(gen.ViewAngles().pitch, 0.0f, 1e-4);

	gen.ClearAngles();
	Build({{K_LEFTARROW, true}});  // 0.016 * in_yawspeed 140
	EXPECT_NEAR(gen.ViewAngles().yaw, 2.24f, 1e-4);
	Build({{K_LSHIFT, true}});  // running: * in_anglespeedkey 1.5
	// The left arrow is still held from the command before, so this one adds 2.24 * 1.5 = 3.36.
	EXPECT_NEAR(gen.ViewAngles().yaw, 2.24f + 3.36f, 1e-4);
	Build({{K_LEFTARROW, false}, {K_LSHIFT, false}});
}

TEST_F(UsercmdGenTest, RidiculousMouseStepsAreDroppedUnlessSmoothedBelowTheLimit) {
	int x0, y0, button;
	bool down;
	gen.MouseState(&x0, &y0, &button, &down);
	dev.mouse = {{M_DELTAX, 1500}};
	usercmd_t cmd = Build();
	// The whole step is dropped, not cut down to the limit, so the view does not turn at all.
	EXPECT_EQ(gen.ViewAngles().yaw, 0.0f);
	EXPECT_EQ(cmd.mouseX, (int16_t)(x0 + 1500)) << "the running total still counts it";
	cvarSystem->SetCVarInteger("m_smooth", 2);
	// Two commands without motion push the earlier 1500 out of the two-entry average. ClearAngles
	// then removes whatever they turned.
	Build();
	Build();
	gen.ClearAngles();
	dev.mouse = {{M_DELTAX, 1500}};
	Build();  // averaged with the zero: 750
	// (0 + 1500) / 2 = 750 is below the limit, so it turns the view by 82.5 degrees.
	EXPECT_NEAR(gen.ViewAngles().yaw, -750 * 5 * 0.022f, 1e-2);
}

TEST_F(UsercmdGenTest, PadButtonsAndSticksNeedTheJoystickSwitch) {
	cmdSystem->ExecuteCommandText("bind joy1 _attack");
	// -32767 is the stick pushed fully up, which gives the full forward move once the pad is in
	// use.
	dev.pad = {{J_ACTION1, 1}, {J_AXIS_LEFT_Y, -32767}};
	EXPECT_EQ(Build().buttons, 0) << "in_useJoystick 0 ignores the pad";
	cvarSystem->SetCVarBool("in_useJoystick", true);
	dev.pad = {{J_ACTION1, 1}, {J_AXIS_LEFT_Y, -32767}};
	const usercmd_t cmd = Build();
	EXPECT_EQ(cmd.buttons, BUTTON_ATTACK);
	EXPECT_EQ(cmd.forwardMove, 127);
	// The two sources would add up to 254, so the sum is held at the limit of 127.
	EXPECT_EQ(Build({{K_W, true}}).forwardMove, 127) << "stick and key together stay at 127";
	Build({{K_W, false}});
	// the look stick turns by time: a frame 250 ms late turns as if 100 ms passed
	dev.pad = {{J_AXIS_LEFT_Y, 0}, {J_AXIS_RIGHT_X, 32767}};
	gen.ClearAngles();
	Build({}, 250);
	// 0.1 s at 240 degrees per second is 24 degrees. The full 250 ms would have turned 60.
	EXPECT_NEAR(gen.ViewAngles().yaw, -0.1f * 240, 1e-3);
}

}  // namespace
