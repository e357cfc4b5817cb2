// Tic commands built from the engine's user-command ring (moves, run, turns
// spread over tics, attack, use, impulses, weapon keys) and from the classic
// input state that the game's responder keeps (keys, mouse curve, turn
// acceleration, joystick, the pause and save specials).

#include <gtest/gtest.h>

#include <cstring>

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/m_misc.h"
#include "classic/tests/support/ClassicHarness.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UserCmdMgr.h"
#include "framework/console/UsercmdGen.h"
#include "sys/Session.h"

namespace {

// Key states the engine path asks for, set by the test.
class FakeUsercmdGen : public kuUsercmdGen {
public:
	bool held[K_LAST_KEY] = {};
	void Init() override {}
	void InitForNewMap() override {}
	void Shutdown() override {}
	void Clear() override {}
	void ClearAngles() override {}
	void InhibitUsercmd(int, bool) override {}
	int CommandStringUsercmdData(const char*) override { return 0; }
	void MouseState(int*, int*, int*, bool*) override {}
	int ButtonState(int) override { return 0; }
	// Answers -1 for a code outside the table instead of reading past it, otherwise 1 or 0 for
	// held or not.
	int KeyState(int key) override { return key >= 0 && key < K_LAST_KEY ? held[key] : -1; }
	void BuildCurrentUsercmd(int) override {}
	usercmd_t GetCurrentUsercmd() override { return usercmd_t(); }
};

class TicCmdTest : public testing::Test {
protected:
	// The members are already built when this body runs, so the global can point at keys and the
	// globals that M_LoadDefaults fills exist. The engine path needs the registered user; tests
	// for its absence remove it again.
	TicCmdTest() {
		saved = usercmdGen;
		usercmdGen = &keys;
		session->GetSignInManager().RegisterLocalUser(0);
		M_LoadDefaults();  // the key and button settings
	}
	// The global goes back before the members are destroyed, so it does not point at a dead
	// object.
	~TicCmdTest() override {
		usercmdGen = saved;
		session->GetSignInManager().RemoveAllLocalUsers();
	}
	void Put(const usercmd_t& cmd) { ring.PutUserCmdForPlayer(0, cmd); }
	// The command is filled with 0x5A first, so a field that G_BuildTiccmd forgets to set shows up
	// as rubbish instead of a lucky zero. Passing no ring selects the classic input path.
	ticcmd_t Build(int ticCount = 1, bool withRing = true) {
		ticcmd_t cmd;
		memset(&cmd, 0x5A, sizeof(cmd));
		G_BuildTiccmd(&cmd, withRing ? &ring : nullptr, ticCount);
		return cmd;
	}
	// Yaw is a 16-bit angle in which 65536 is a full turn, so 4096 is 22.5 degrees. Values beyond
	// the signed range wrap in the cast.
	static usercmd_t Cmd(int forward, int right, int buttons, int yaw = 0) {
		usercmd_t c = {};
		c.forwardMove = int8_t(forward);
		c.rightMove = int8_t(right);
		c.buttons = uint8_t(buttons);
		c.angles[1] = int16_t(yaw);
		return c;
	}

	kuClassicHarness harness;
	kuTestInstance instance;
	kuUserCmdMgr ring;
	FakeUsercmdGen keys;
	kuUsercmdGen* saved;
};

TEST_F(TicCmdTest, EngineMovesScaleByRun) {
	// Moves are scaled from 127 to the walking or running limit and cut towards zero. Bit 0x02
	// runs: 64 forward gives 64 x 50 / 127 = 25, and 1 to the side gives 24 / 127, which is 0.
	struct {
		int forward, right, buttons;
		int expectForward, expectSide;
	} cases[] = {
	    {127, 0, 0x02, 50, 0},  {127, 0, 0, 25, 0}, {0, -127, 0x02, 0, -40}, {0, -127, 0, 0, -24},
	    {64, 64, 0x02, 25, 20}, {-1, 1, 0, 0, 0},   {-127, 127, 0, -25, 24},
	};
	for (const auto& c : cases) {
		Put(Cmd(c.forward, c.right, c.buttons));
		const ticcmd_t t = Build();
		EXPECT_EQ(t.forwardMove, c.expectForward) << c.forward << " " << c.buttons;
		EXPECT_EQ(t.sideMove, c.expectSide) << c.right << " " << c.buttons;
		EXPECT_EQ(t.buttons, 0);
	}
}

TEST_F(TicCmdTest, EngineTurnIsTheYawChangeSpreadOverTheTics) {
	Build();
	EXPECT_EQ(Build().angleTurn, 0) << "nothing written yet: both commands count as zero";
	Put(Cmd(0, 0, 0, 4096));  // 22.5 degrees
	EXPECT_EQ(Build().angleTurn, DegreesToVorkAngleTurn(22.5f)) << "one command: its absolute yaw";
	Put(Cmd(0, 0, 0, 4096 + 1820));  // about 10 degrees more
	// 1820 is just under 10 degrees, so the half step comes to 909.99 and is cut to 909. Exactly 5
	// degrees would give 910, which is why the expectation is computed from the yaw itself.
	const float step = 1820 * 360.0f / 65536.0f;
	EXPECT_EQ(Build(2).angleTurn, int(step / 2 / 360.0f * 65535.0f)) << "spread over two tics";
	EXPECT_EQ(DegreesToVorkAngleTurn(5.0f), 910);
	// Two commands are written so that both sides of the difference are known. From 32000 to
	// -32000 is -64000, which wraps to 1536, or about 8.4 degrees.
	Put(Cmd(0, 0, 0, 32000));
	Put(Cmd(0, 0, 0, -32000));  // across the half turn: a small step, not most of a turn
	EXPECT_EQ(Build().angleTurn, DegreesToVorkAngleTurn(float(65536 - 64000) * 360.0f / 65536.0f));
}

TEST_F(TicCmdTest, EngineButtonsImpulsesAndWeaponKeys) {
	usercmd_t c = Cmd(0, 0, 0x01 | 0x10);
	Put(c);
	EXPECT_EQ(Build().buttons, BT_ATTACK | BT_USE);
	Put(Cmd(0, 0, 0x20));
	EXPECT_EQ(Build().buttons, BT_USE) << "move up uses";

	c = Cmd(0, 0, 0);
	c.impulse = 14;
	// The sequence number, not the impulse, tells a new request from an old one. The command stays
	// in the ring and is read again by the next Build, so without this check one press would step
	// through several weapons.
	c.impulseSequence = 7;
	Put(c);
	ticcmd_t t = Build();
	EXPECT_EQ(t.buttons, BT_CHANGE);
	EXPECT_EQ(t.buttons2, 2) << "next weapon";
	t = Build();
	EXPECT_EQ(t.buttons, 0) << "the same sequence number steps only once";
	c.impulse = 15;
	c.impulseSequence = 8;
	Put(c);
	EXPECT_EQ(Build().buttons2, 1) << "previous weapon";

	keys.held[4] = true;  // digit 3
	keys.held[7] = true;
	// The weapon number is the key code less 2: code 4 gives 2 and code 7 gives 5. The codes are
	// searched upwards, so the lower one wins while both are held.
	EXPECT_EQ(Build().buttons, BT_CHANGE | (2 << BT_WEAPONSHIFT)) << "the first digit held wins";
	keys.held[4] = false;
	EXPECT_EQ(Build().buttons, BT_CHANGE | (5 << BT_WEAPONSHIFT));
}

TEST_F(TicCmdTest, EnginePathNeedsALocalUserAndCarriesTheConsistency) {
	g->consistency[0][5] = 1234;
	// Tic 69 must read slot 5, so the index into the consistency table wraps round.
	g->makeTic = 64 + 5;
	Put(Cmd(127, 0, 0x03));
	ticcmd_t t = Build();
	EXPECT_EQ(t.consistency, 1234);
	EXPECT_EQ(t.forwardMove, 50);
	// The command in the ring is unchanged, so the move and the attack disappear only because no
	// user is left. The consistency value is filled in either way.
	session->GetSignInManager().RemoveAllLocalUsers();
	t = Build();
	EXPECT_EQ(t.forwardMove, 0) << "no local user: the base command";
	EXPECT_EQ(t.buttons, 0);
	EXPECT_EQ(t.consistency, 1234);
}

TEST_F(TicCmdTest, MouseCurve) {
	// Movement up to 10 counts is ignored, and beyond that the output grows faster than the input:
	// 20 gives 4 while 110 gives 467.
	struct {
		int in, out;
	} cases[] = {{0, 0}, {10, 0}, {-10, 0}, {11, 0}, {20, 4}, {-20, -4}, {30, 18}, {110, 467}};
	for (const auto& c : cases) {
		// The second axis gets the opposite sign, so each row checks that the curve is symmetric
		// as well as its value.
		int x = c.in, y = -c.in;
		G_MouseClamp(&x, &y);
		EXPECT_EQ(x, c.out) << c.in;
		EXPECT_EQ(y, -c.out) << c.in;
	}
}

TEST_F(TicCmdTest, ClassicKeysTurnSlowlyFirstThenAtSpeed) {
	g->gameKeyDown[g->key_left] = 1;
	std::vector<int> turns;
	for (int i = 0; i < 8; i++) {
		turns.push_back(Build(1, false).angleTurn);
	}
	EXPECT_EQ(turns, (std::vector<int>{320, 320, 320, 320, 320, 640, 640, 640}))
	    << "the slow start for five tics, then walking speed (a local user without the speed key)";
	g->gameKeyDown[g->key_left] = 0;
	// Releasing the key clears the held count, so the next turn begins with the slow start again.
	EXPECT_EQ(Build(1, false).angleTurn, 0);
	EXPECT_EQ(g->turnHeld, 0);
	g->gameKeyDown[g->key_right] = 1;
	g->gameKeyDown[g->key_speed] = 1;
	// Six tics get past the five slow ones, so the following reading shows the full speed. Right
	// turns are negative.
	for (int i = 0; i < 6; i++) {
		Build(1, false);
	}
	EXPECT_EQ(Build(1, false).angleTurn, -1280) << "running";
	// The speed key is still down and the turn is long past its slow start, so the drop from 1280
	// to 640 comes from the missing user alone.
	session->GetSignInManager().RemoveAllLocalUsers();
	EXPECT_EQ(Build(1, false).angleTurn, -640) << "without a local user the speed key walks";
}

TEST_F(TicCmdTest, ClassicMouseJoystickAndButtons) {
	// The curve turns 20 into 4, and mouse movement to the right is subtracted from the angle,
	// giving -4. The values 70 and -90 are beyond the limit of 50 and are clamped on both axes.
	g->mouseX = 20;
	g->mouseY = 70;
	g->joyXMove = -90;
	ticcmd_t t = Build(1, false);
	EXPECT_EQ(t.angleTurn, -4 - 0) << "the curve value, slow-start index";
	EXPECT_EQ(t.forwardMove, 50) << "clamped to the movement limit";
	EXPECT_EQ(t.sideMove, -50);
	// Mouse movement is used up by the command that reads it, otherwise one movement would go on
	// turning the player each tic.
	EXPECT_EQ(g->mouseX, 0);
	EXPECT_EQ(g->mouseY, 0);
	EXPECT_EQ(g->joyXMove, -90) << "the joystick stays until its next event";

	g->joyXMove = 0;
	g->mouseButtons[g->mousebfire] = 1;
	EXPECT_EQ(Build(1, false).buttons, BT_ATTACK);
	g->mouseButtons[g->mousebfire] = 0;
	g->joyButtons[g->joybuse] = 1;
	EXPECT_EQ(Build(1, false).buttons, BT_USE);
	g->joyButtons[g->joybuse] = 0;
	g->gameKeyDown[1] = 1;
	EXPECT_EQ(Build(1, false).buttons, 0) << "escape uses only in the intermission and the finale";
	// The intermission stays set for the rest of the test, so slot 1 has to be cleared below
	// before the weapon key is checked alone.
	g->gameState = GS_INTERMISSION;
	EXPECT_EQ(Build(1, false).buttons, BT_USE);
	g->gameKeyDown[1] = 0;
	g->gameKeyDown[52] = 1;
	EXPECT_EQ(Build(1, false).buttons, BT_CHANGE | (3 << BT_WEAPONSHIFT));
	g->key_fire = 400;  // a setting outside the key table reads as not held
	EXPECT_EQ(Build(1, false).buttons & BT_ATTACK, 0);
}

TEST_F(TicCmdTest, PauseAndSaveReplaceEveryOtherButton) {
	// Use stays held throughout, which shows that a special replaces the buttons instead of being
	// added to them.
	g->gameKeyDown[g->key_use] = 1;
	g->sendPause = 1;
	EXPECT_EQ(Build(1, false).buttons, BT_SPECIAL | BTS_PAUSE);
	EXPECT_EQ(g->sendPause, 0);
	// A save request carries its slot in the same byte: slot 5 is shifted by BTS_SAVESHIFT next to
	// the save bit.
	g->sendSave = 1;
	g->saveGameSlot = 5;
	EXPECT_EQ(Build(1, false).buttons, BT_SPECIAL | BTS_SAVEGAME | (5 << BTS_SAVESHIFT));
	// Both requests were cleared when their commands were built, so the held key comes through
	// again.
	EXPECT_EQ(Build(1, false).buttons, BT_USE);
	g->sendPause = 1;
	Put(Cmd(0, 0, 0x01));
	EXPECT_EQ(Build().buttons, BT_ATTACK) << "the engine path never makes specials";
}

TEST_F(TicCmdTest, ResponderKeepsTheClassicInputState) {
	event_t down = {evKeyDown, K_A, 0, 0};
	EXPECT_EQ(G_Responder(&down), 1);
	EXPECT_EQ(g->gameKeyDown[K_A], 1);
	event_t up = {evKeyUp, K_A, 0, 0};
	// The key is marked as up although the event is reported as unused, so whoever handles events
	// next can still see the release.
	EXPECT_EQ(G_Responder(&up), 0) << "a release is not used";
	EXPECT_EQ(g->gameKeyDown[K_A], 0);
	event_t pause = {evKeyDown, 255, 0, 0};
	G_Responder(&pause);
	EXPECT_EQ(g->sendPause, 1);
	event_t wild = {evKeyDown, 100000, 0, 0};
	EXPECT_EQ(G_Responder(&wild), 1) << "a code outside the table changes nothing";
	// At this setting movement passes through unscaled: 10 and -4 arrive as they are.
	g->mouseSensitivity = 5;
	// The first value is a mask of buttons: 5 is binary 101, so buttons 0 and 2 are down and 1 is
	// up.
	event_t mouse = {evMouse, 5, 10, -4};
	EXPECT_EQ(G_Responder(&mouse), 1);
	EXPECT_EQ(g->mouseButtons[0], 1);
	EXPECT_EQ(g->mouseButtons[1], 0);
	EXPECT_EQ(g->mouseButtons[2], 1);
	EXPECT_EQ(g->mouseX, 10);
	EXPECT_EQ(g->mouseY, -4);
	// The mask 8 is bit 3 alone, so joystick button 3 is down.
	event_t joy = {evJoystick, 8, -1, 1};
	EXPECT_EQ(G_Responder(&joy), 1);
	EXPECT_EQ(g->joyButtons[3], 1);
	EXPECT_EQ(g->joyXMove, -1);
}

}  // namespace
