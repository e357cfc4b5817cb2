// The thinker list and the player's own thinking by scripted tic commands: thrust, turning, view bob and
// squat, the death view, weapon keys, and when the simulation tic stops.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "classic/Globals.h"
#include "classic/p_mobj.h"
#include "classic/p_tick.h"
#include "classic/p_user.h"
#include "classic/r_view.h"
#include "classic/tables.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/z_zone.h"

namespace {

// Drives the simulation one step at a time without loading a map, then compares the state with
// exact fixed-point values. The thinker test links counting thinkers into the list and reads the
// order of their runs from a shared vector. The player tests use a hand-built body on player 0,
// and either send one command through the player's thinking or call the view height and ticker
// functions directly. State reached through g and the player outlives a loop's cases, so a case
// sets again what it depends on.
const fixed16_t U = FRACUNIT;

// The thinker must stay the first member: Count casts the list's thinker pointer back to the whole
// record, and the address on the list is also that of the zone block.
struct counted_t {
	thinker_s thinker;
	int runs;
	bool removeSelf;
	bool spawnOne;
};

// Holds addresses in run order and owns nothing. It is cleared before a pass whose runs are
// counted.
std::vector<counted_t*> ran;

void Count(thinker_s* t) {
	counted_t* c = (counted_t*)t;
	c->runs++;
	ran.push_back(c);
	if (c->removeSelf) {
		// This marks the thinker and leaves its memory in place, so reading c below is still
		// valid.
		P_RemoveThinker(t);
	}
	if (c->spawnOne) {
		// Cleared before the child is made, so b adds one child in all. The child starts with the
		// flag false; as it runs in the same pass, a true flag would make the pass add children
		// without end.
		c->spawnOne = false;
		counted_t* child = (counted_t*)Z_Malloc(sizeof(counted_t), ZTAG_LEVEL, nullptr);
		*child = {{nullptr, nullptr, Count}, 0, false, false};
		P_AddThinker(&child->thinker);
	}
}

TEST(Thinkers, RemovalIsFreedOnTheNextPassAndAdditionsRunInThisOne) {
	kuTestInstance instance;
	P_InitThinkers();
	// Measured before the first allocation, so that the comparison at the end covers a, b and the
	// child.
	const int free = Z_FreeMemory();
	counted_t* a = (counted_t*)Z_Malloc(sizeof(counted_t), ZTAG_LEVEL, nullptr);
	counted_t* b = (counted_t*)Z_Malloc(sizeof(counted_t), ZTAG_LEVEL, nullptr);
	*a = {{nullptr, nullptr, Count}, 0, true, false};
	*b = {{nullptr, nullptr, Count}, 0, false, true};
	P_AddThinker(&a->thinker);
	P_AddThinker(&b->thinker);
	ran.clear();
	P_RunThinkers();
	ASSERT_EQ(ran.size(), 3u) << "the child b added ran in the same pass";
	EXPECT_EQ(ran[0], a);
	EXPECT_EQ(ran[1], b);
	EXPECT_EQ(g->thinkerCap.next, &a->thinker) << "a removed thinker stays linked until the next pass";
	EXPECT_EQ(a->thinker.function, ThinkRemoved());
	ran.clear();
	// This pass unlinks and frees a without calling Count, which leaves b and the child as the two
	// runs.
	P_RunThinkers();
	EXPECT_EQ(ran.size(), 2u);
	EXPECT_EQ(g->thinkerCap.next, &b->thinker);
	EXPECT_EQ(b->thinker.prev, &g->thinkerCap);
	P_RemoveThinker(&b->thinker);
	// The tail is the child, since it was added after b, and b is still linked although marked.
	P_RemoveThinker(g->thinkerCap.prev);
	P_RunThinkers();
	EXPECT_EQ(g->thinkerCap.next, &g->thinkerCap);
	EXPECT_EQ(Z_FreeMemory(), free) << "every removed thinker was freed";
}

class PlayerTest : public testing::Test {
protected:
	void SetUp() override {
		P_InitThinkers();
		// The two states differ in tics, -1 and 4, so a test can tell that walking entered the run
		// state.
		g->states[S_PLAY] = {0, 0, -1, nullptr, S_PLAY, 0, 0};
		g->states[S_PLAY_RUN1] = {0, 1, 4, nullptr, S_PLAY_RUN1 + 1, 0, 0};
		// Zeroing puts both the body's height and its floor at 0, so it starts out standing on the
		// ground.
		body = {};
		body.ceilingZ = 128 * U;
		body.state = &g->states[S_PLAY];
		body.tics = -1;
		player = &g->players[0];
		*player = {};
		player->mo = &body;
		player->viewHeight = 41 * U;
		player->weaponOwned[wp_fist] = 1;
		body.player = player;
		g->playerInGame[0] = 1;
	}
	// Runs one command through the player's thinking. A turn is in units of 65536 to the full
	// circle, so 0x4000 is a quarter turn to the left.
	void Tic(int forward, int side = 0, int turn = 0, int buttons = 0, int buttons2 = 0) {
		player->cmd = {(int8_t)forward, (int8_t)side, (int16_t)turn, 0, (uint8_t)buttons, (uint8_t)buttons2};
		P_PlayerThink(player);
	}

	kuTestInstance instance;
	mobj_t body;
	player_s* player;
};

TEST_F(PlayerTest, ThrustOnTheGroundTurningAlwaysAndRunning) {
	Tic(50);
	// cosine entry 0 lies just below 1.0, so a forward move of 50 gains a little under 50 x 2048
	EXPECT_EQ(body.momX, FixedMul(50 * 2048, finecosine[0]));
	EXPECT_LT(body.momX, 102400);
	EXPECT_GT(body.momX, 102390);
	EXPECT_EQ(body.momY, FixedMul(50 * 2048, finesine[0]));
	EXPECT_EQ(body.state, &g->states[S_PLAY_RUN1]);
	EXPECT_EQ(body.tics, 4);

	// Thrust is added to the momentum already there, so it is cleared to leave this tic's share
	// alone.
	body.momX = body.momY = 0;
	// The turn applies before the thrust: the body first faces 90 degrees, and its right is then
	// angle 0, along +x.
	Tic(0, 10, 0x4000);
	EXPECT_EQ(body.angle, (angle32_t)ANG90);
	// sideways is to the right: facing north, that is east
	EXPECT_EQ(body.momX, FixedMul(10 * 2048, finecosine[0]));

	body.momX = body.momY = 0;
	body.z = 10 * U;  // in the air: turning only
	Tic(50, 50, -0x4000);
	EXPECT_EQ(body.angle, 0u);
	EXPECT_EQ(body.momX, 0);
	EXPECT_EQ(body.momY, 0);
	EXPECT_EQ(g->onGround, 0);
	EXPECT_EQ(player->viewZ, 51 * U) << "off the ground the view does not bob";
}

TEST_F(PlayerTest, ViewBobIsCappedAndTheViewStaysUnderTheCeiling) {
	struct {
		fixed16_t momX;
		// The expected bobs fit three sixteenths of the squared speed, held at 12: speed 4 gives
		// 3, speed 8 gives exactly 12, and speed 30 would give 168.75.
		fixed16_t bob;
	} cases[] = {{4 * U, 3 * U}, {8 * U, 12 * U}, {30 * U, 12 * U}, {0, 0}};
	for (const auto& c : cases) {
		body.momX = c.momX;
		body.momY = 0;
		g->levelTime = 5;
		// Set by hand because P_CalcHeight is called without the player thinking that otherwise
		// updates it.
		g->onGround = 1;
		P_CalcHeight(player);
		EXPECT_EQ(player->bob, c.bob) << c.momX;
		const fixed16_t offset = FixedMul(c.bob / 2, finesine[(409 * 5) & FINEMASK]);
		EXPECT_EQ(player->viewZ, 41 * U + offset);
	}
	// The last case left no bob, so the view would stand at 41; it is held 4 units under the
	// ceiling, at 36.
	body.ceilingZ = 40 * U;
	P_CalcHeight(player);
	EXPECT_EQ(player->viewZ, 36 * U);
}

TEST_F(PlayerTest, ALandingSquatsAndTheViewComesBackUp) {
	g->onGround = 1;
	player->viewHeight = 30 * U;
	// The first tic would take the view to 30 - 12 = 18, under half of 41, so it stops at 20.5,
	// which is 0x148000.
	player->deltaViewHeight = -12 * U;
	fixed16_t lowest = player->viewHeight;
	for (int tic = 0; tic < 40; tic++) {
		P_CalcHeight(player);
		lowest = player->viewHeight < lowest ? player->viewHeight : lowest;
	}
	EXPECT_EQ(lowest, 0x148000) << "no lower than half the standing height";
	EXPECT_EQ(player->viewHeight, 41 * U);
	EXPECT_EQ(player->deltaViewHeight, 0);
}

TEST_F(PlayerTest, TheDeadViewSinksFacesTheKillerAndUseAsksForRebirth) {
	mobj_t killer = {};
	player->playerState = PST_DEAD;
	player->attacker = &killer;
	player->damageCount = 10;
	// A tic turns the body by at most 5 degrees (ANG90 / 18). A killer 3 degrees off is faced at
	// once and the damage count drops from 10 to 9; at 30 degrees the body turns 5 and the count
	// stays.
	struct {
		double degrees;
		angle32_t after;  // the body's angle after one tic, facing east
		int damage;
	} cases[] = {{3, 0, 9}, {-3, 0, 9}, {30, ANG90 / 18, 10}, {-30, 0u - ANG90 / 18, 10}};
	for (const auto& c : cases) {
		body.angle = 0;
		player->damageCount = 10;
		const double r = c.degrees * 3.14159265358979 / 180;
		killer.x = (fixed16_t)(1000 * U * cos(r));
		killer.y = (fixed16_t)(1000 * U * sin(r));
		Tic(0);
		// Zero marks the cases that end up facing the killer. Their angle comes from the engine's
		// own lookup, as fixed-point positions do not give the exact degrees.
		if (c.after == 0) {
			EXPECT_EQ(body.angle, R_PointToAngle2(0, 0, killer.x, killer.y)) << c.degrees;
		} else {
			EXPECT_EQ(body.angle, c.after) << c.degrees;
		}
		EXPECT_EQ(player->damageCount, c.damage) << c.degrees;
	}
	// The cases above have already sunk the view. From 41 it loses one unit a tic: 34 tics reach
	// 7, the next reaches 6, and the one after shows that it stops there.
	player->viewHeight = 41 * U;
	for (int i = 0; i < 34; i++) {
		Tic(50);
	}
	EXPECT_EQ(player->viewHeight, 7 * U);
	EXPECT_EQ(body.momX, 0) << "the dead do not move";
	Tic(0);
	Tic(0);
	EXPECT_EQ(player->viewHeight, 6 * U);
	EXPECT_EQ(player->playerState, PST_DEAD);
	Tic(0, 0, 0, BT_USE);
	EXPECT_EQ(player->playerState, PST_REBORN);
}

TEST_F(PlayerTest, WeaponKeys) {
	struct {
		int mode;
		std::vector<int> owned;
		int ready;
		int strength;
		int key;      // weapon number, or -1 for previous and -2 for next
		int pending;  // -1: unchanged
	} cases[] = {
	    {GM_RETAIL, {0, 7}, 7, 0, 0, -1},         // fist key holding the chainsaw, no strength: nothing
	    {GM_RETAIL, {0, 7}, 7, 1, 0, 0},          // with strength: the fist
	    {GM_RETAIL, {0, 7}, 0, 0, 0, 7},          // fist key with the fist ready: the chainsaw
	    {GM_RETAIL, {0, 1, 3}, 0, 0, -1, 3},      // previous from the fist wraps to 7 and on down
	    {GM_RETAIL, {0, 1, 7}, 0, 0, -1, 7},      // the first game's highest is 7
	    {GM_COMMERCIAL, {0, 1, 8}, 0, 0, -1, 8},  // the second game's is 8
	    {GM_COMMERCIAL, {0, 2, 8}, 1, 0, 2, 8},   // shotgun key with the double shotgun owned
	    {GM_COMMERCIAL, {0, 2, 8}, 8, 0, 2, 2},   // pressed again: the plain one
	    {GM_RETAIL, {0, 2, 8}, 0, 0, 2, 2},       // the first game has no double shotgun key
	    {GM_RETAIL, {0, 1, 3}, 1, 0, -2, 3},      // next skips what is not owned
	    {GM_RETAIL, {0}, 0, 0, -2, -1},           // nothing else owned: nothing changes
	    {GM_RETAIL, {0, 4}, 0, 0, 5, -1},         // a key for a weapon not held
	    {GM_RETAIL, {0, 4}, 0, 0, 4, 4},
	};
	for (const auto& c : cases) {
		g->gameMode = c.mode;
		memset(player->weaponOwned, 0, sizeof(player->weaponOwned));
		for (int w : c.owned) {
			player->weaponOwned[w] = 1;
		}
		player->readyWeapon = c.ready;
		// Tells a key that changed nothing from one that chose weapon 0.
		player->pendingWeapon = -1;
		player->powers[pw_strength] = c.strength;
		if (c.key >= 0) {
			Tic(0, 0, 0, BT_CHANGE | c.key << BT_WEAPONSHIFT);
		} else {
			// The weapon bits are 0 here, as for the fist key, so the second button byte has to
			// take precedence: 1 steps to the previous weapon, 2 to the next.
			Tic(0, 0, 0, BT_CHANGE, c.key == -1 ? 1 : 2);
		}
		EXPECT_EQ(player->pendingWeapon, c.pending) << c.mode << " ready " << c.ready << " key " << c.key;
	}
}

TEST_F(PlayerTest, PowerCountersAndTheFlickeringColourMap) {
	struct {
		int power;
		int tics;
		int colormap;
	} cases[] = {{pw_invulnerability, 200, 32}, {pw_invulnerability, 100, 0}, {pw_invulnerability, 105, 32},
	             {pw_infrared, 300, 1},         {pw_infrared, 2, 0},          {pw_allmap, 50, 0}};
	for (const auto& c : cases) {
		memset(player->powers, 0, sizeof(player->powers));
		// One more than the listed count, because the tic takes one off before the colour map is
		// chosen. At 200 or 300 the map is steady; lower down it follows the bit worth 8, set in
		// 105 but not in 100 or 2.
		player->powers[c.power] = c.tics + 1;
		Tic(0);
		EXPECT_EQ(player->powers[c.power], c.power == pw_allmap ? c.tics + 1 : c.tics);
		EXPECT_EQ(player->fixedColormap, c.colormap) << c.power << " " << c.tics;
	}
	memset(player->powers, 0, sizeof(player->powers));
	// The tic that brings the counter to 0 also takes the shadow flag off the body.
	player->powers[pw_invisibility] = 1;
	body.flags |= MOF_SHADOW;
	Tic(0);
	EXPECT_EQ(body.flags & MOF_SHADOW, 0);
	player->powers[pw_strength] = 1;
	Tic(0);
	EXPECT_EQ(player->powers[pw_strength], 2) << "strength counts up";
}

TEST_F(PlayerTest, AJustAttackedBodyStepsForwardAndAFrozenOneDoesNotMove) {
	body.flags |= MOF_STEPFIRST;
	// The flag replaces the whole command: forward becomes 100, while the side move and the turn
	// are dropped.
	Tic(-20, 30, 0x100);
	EXPECT_EQ(body.momX, FixedMul(100 * 2048, finecosine[0]));
	EXPECT_EQ(body.angle, 0u);
	EXPECT_EQ(body.flags & MOF_STEPFIRST, 0);
	body.momX = 0;
	body.reactionTime = 2;
	Tic(50);
	EXPECT_EQ(body.reactionTime, 1);
	EXPECT_EQ(body.momX, 0);
	// The cheat is copied to the body's flag on a tic, in both directions, so clearing it takes
	// effect one tic later.
	player->cheats = CF_NOCLIP;
	Tic(0);
	EXPECT_NE(body.flags & MOF_NOCLIP, 0);
	player->cheats = 0;
	Tic(0);
	EXPECT_EQ(body.flags & MOF_NOCLIP, 0);
}

TEST_F(PlayerTest, TheTicStopsForPausesMenusAndWipes) {
	// An open menu stops the tic unless viewZ is a raw 1 (not 1 * U) or a net game or demo is
	// running. A wipe likewise holds a plain game, but not a net game or a version 109 demo.
	struct {
		int paused, menu, wipe, net, demo;
		fixed16_t viewZ;
		bool runs;
	} cases[] = {
	    {0, 0, 0, 0, 0, 0, true},  {1, 0, 0, 0, 0, 0, false}, {0, 1, 0, 0, 0, 0, false}, {0, 1, 0, 0, 0, 1, true},
	    {0, 0, 1, 0, 0, 0, false}, {0, 1, 1, 1, 0, 0, true},  {0, 1, 1, 0, 1, 0, true},
	};
	for (const auto& c : cases) {
		g->paused = c.paused;
		g->menuActive = c.menu;
		g->wipeActive = c.wipe;
		g->netGame = c.net;
		g->demoPlayback = c.demo;
		demoversion = 109;
		g->levelTime = 0;
		player->viewZ = c.viewZ;
		P_Ticker();
		EXPECT_EQ(g->levelTime, c.runs ? 1 : 0) << c.paused << c.menu << c.wipe << c.net << c.demo;
	}
	// With the menu closed, the wipe alone is left to stop the tic, and the demo's version decides
	// whether it does.
	g->paused = g->menuActive = g->netGame = 0;
	g->demoPlayback = g->wipeActive = 1;
	demoversion = 111;
	g->levelTime = 0;
	P_Ticker();
	EXPECT_EQ(g->levelTime, 0) << "a version 111 demo waits for the wipe";
}

}  // namespace
