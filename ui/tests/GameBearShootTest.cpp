// The bear-shooting game in a GUI driven by scripted variables and drawings: firing, wind,
// bounces, helicopter hits and their fall, levels, the clock, and save records that restore the
// game exactly and refuse damage.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "kulib/CVar.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"
#include "ui/GameBearShootWindow.h"
#include "ui/tests/GameWindowSupport.h"

// Plays the bear game frame by frame: a test loads the GUI, places sprites or sets the clock
// directly, steps, and checks positions, sounds, state keys and raised events. Two clocks are at
// work. Movement, gravity, fades and the seconds left advance by a fixed 0.016 s per step,
// whatever time is given, while wind changes, shrinking and the helicopter's return compare GUI
// times in milliseconds. The later tests save a game, restore it into another or the same GUI, and
// feed it damaged records.
extern kuCVar bearTurretAngle;
extern kuCVar bearTurretForce;

namespace {

// Each named event the game raises sets a state key of its own name.
const char* const BEAR_GUI =
    "onNamedEvent GameOver { set \"gui::ev_GameOver\" \"1\" ; }"
    " onNamedEvent DisableFireButton { set \"gui::ev_DisableFireButton\" \"1\" ; }"
    " onNamedEvent EnableFireButton { set \"gui::ev_EnableFireButton\" \"1\" ; }"
    " windowDef fire { rect 0, 0, 10, 10 onAction { set \"bear::onFire\" \"1\" ; } }"
    " gameBearShootDef bear { rect 0, 0, 640, 480 OnNewGame 1 }";

class GameBearShootTest : public GameWindowTest {
protected:
	void SetUp() override {
		// The base fixture is set up first. The aim and force are global console variables that
		// outlive a test, so each test starts them from known values.
		GameWindowTest::SetUp();
		bearTurretAngle.SetFloat(0.0f);
		bearTurretForce.SetFloat(200.0f);
	}
	kuGameBearShootWindow* Start() {
		// Loads a new GUI on each call, so a test that calls this in a loop gets a fresh game for
		// each case.
		LoadChildren(BEAR_GUI);
		game = Find<kuGameBearShootWindow>("bear");
		EXPECT_NE(game, nullptr);
		return game;
	}
	// A game started and running, with the wind calm and not due to change.
	void Running() {
		// ASSERT macros return without a value, so this helper must be void, and a failure here
		// ends the helper, not the test that called it.
		ASSERT_NE(Start(), nullptr);
		// The first step consumes the OnNewGame request of the description and sets the game
		// running.
		StepAt(100);
		ASSERT_TRUE(game->gamerunning);
		// Set after the first step, so that starting the game cannot undo it. Without wind,
		// velocities can be worked out from launch and gravity alone, and 1 << 30 ms, about 12
		// days, lies past any time used here.
		game->windStrength = 0.0f;
		game->nextWindChangeMs = 1 << 30;
	}

	// The game that Start found last; loading another GUI directly does not move this pointer.
	kuGameBearShootWindow* game = nullptr;
};

TEST_F(GameBearShootTest, TheDescriptionMakesTheGameWithItsSprites) {
	ASSERT_NE(Start(), nullptr);
	// the key is read without regard to case
	EXPECT_TRUE(game->onNewGame);
	for (const char* n : {"gamerunning", "ONFIRE", "onContinue", "onnewgame"}) {
		EXPECT_NE(game->GetWinVarByName(n), nullptr) << n;
	}
	// The lookup returns the member itself, so a script that sets bear::onFire changes what the
	// game reads.
	EXPECT_EQ(game->GetWinVarByName("onFire"), &game->onFire);
	const struct {
		const char* material;
		float w, h, x, y;
		bool visible;
	} table[] = {
	    {"game/bearshoot/turret", 272, 144, -44, 260, true}, {"game/bearshoot/turret_base", 144, 160, 16, 280, true},
	    {"game/bearshoot/bear", 24, 24, 0, 0, false},        {"game/bearshoot/helicopter", 64, 64, 550, 100, true},
	    {"game/bearshoot/goal", 64, 64, 550, 164, true},     {"game/bearshoot/wind", 100, 40, 500, 430, true},
	    {"game/bearshoot/gun_blast", 64, 64, 0, 0, false},
	};
	// The order matters beyond drawing: the roles point into this list, and save records name them
	// by index, the bear as 2 and the helicopter as 3.
	ASSERT_EQ(game->entityList.Num(), 7);
	for (int i = 0; i < 7; i++) {
		const BSEntity* e = game->entityList[i];
		EXPECT_STREQ(e->materialPath.c_str(), table[i].material) << i;
		ASSERT_NE(e->drawMaterial, nullptr);
		EXPECT_EQ(e->drawMaterial->GetSort(), (float)SORT_GUI);
		EXPECT_EQ(e->width, table[i].w) << i;
		EXPECT_EQ(e->height, table[i].h) << i;
		EXPECT_EQ(e->pos.x, table[i].x) << i;
		EXPECT_EQ(e->pos.y, table[i].y) << i;
		EXPECT_EQ(e->isVisible, table[i].visible) << i;
	}
	EXPECT_EQ(game->turretEnt, game->entityList[0]);
	EXPECT_EQ(game->bearEnt, game->entityList[2]);
	EXPECT_EQ(game->blastEnt, game->entityList[6]);

	// the visible sprites draw last-first, so the turret ends on top
	recorder->Reset();
	StepAt(50);
	recorder->Flush();
	// Five of the seven sprites are visible at the start; the bear and the gun blast are still
	// hidden.
	ASSERT_EQ(recorder->tris.size(), 5u);
	EXPECT_EQ(recorder->tris.back().material, game->turretEnt->drawMaterial);
	EXPECT_EQ(recorder->tris.front().material, game->windEnt->drawMaterial);
	EXPECT_FALSE(game->onNewGame);
	EXPECT_TRUE(game->gamerunning);
}

TEST_F(GameBearShootTest, ABearLeavesTheTurretAlongItsAim) {
	const struct { float angle, force; } cases[] = {{0, 200}, {45, 300}, {90, 250}};
	for (const auto& c : cases) {
		Running();
		bearTurretAngle.SetFloat(c.angle);
		bearTurretForce.SetFloat(c.force);
		Step();  // the aim is taken at the end of a frame
		ASSERT_EQ(game->aimAngle, c.angle);
		// Forgets earlier sounds, so the one heard below belongs to this shot.
		sounds.world.plays.clear();
		game->onFire = true;
		Step();
		const float s = std::sin(c.angle * kuMath::M_DEG2RAD), co = std::cos(c.angle * kuMath::M_DEG2RAD);
		// The horizontal share of the force, never below 0.18. At 90 degrees and force 250 it
		// gives vx = 45 and, after one step of gravity, vy = -250 + 3.84 = -246.16; y grows
		// downward, so up is negative.
		const float a = co + (1 - co) * 0.18f;
		const float vx = a * c.force, vy = -s * c.force + 240 * 0.016f;
		const BSEntity* bear = game->bearEnt;
		EXPECT_TRUE(bear->isVisible);
		EXPECT_NEAR(bear->vel.x, vx, 1e-3) << c.angle;
		EXPECT_NEAR(bear->vel.y, vy, 1e-3) << c.angle;
		// The muzzle lies 96 units from (80, 334) along the aim, and the bear already moves in the
		// frame that fires it. At 90 degrees, x = 80 + 17.28 + 0.72 = 98.
		EXPECT_NEAR(bear->pos.x, 80 + 96 * a + vx * 0.016f, 1e-3) << c.angle;
		EXPECT_NEAR(bear->pos.y, 334 - 96 * s + vy * 0.016f, 1e-3) << c.angle;
		EXPECT_GE(bear->vel.x, 0.18f * c.force - 1e-3);  // straight up still drifts right
		EXPECT_EQ(game->blastEnt->angle, c.angle);
		EXPECT_TRUE(game->blastEnt->fadingOut);
		EXPECT_NEAR(game->blastEnt->tint.w, 1 - 0.016f, 1e-5);
		EXPECT_FALSE(game->onFire);
		EXPECT_TRUE(Event("DisableFireButton"));
		EXPECT_TRUE(Heard("arcade_sargeshoot@-1"));
	}
}

TEST_F(GameBearShootTest, AFireRequestWaitsForARunningGame) {
	// This description has no OnNewGame, so the game is not running at the first step.
	LoadChildren("gameBearShootDef bear { rect 0, 0, 640, 480 onFire 1 } windowDef x { rect 0, 0, 1, 1 }");
	game = Find<kuGameBearShootWindow>("bear");
	ASSERT_NE(game, nullptr);
	StepAt(100);
	// The request is kept, not dropped, and is served on the first step after the game runs.
	EXPECT_TRUE(game->onFire);
	EXPECT_FALSE(game->bearEnt->isVisible);
	game->gamerunning = true;
	StepAt(116);
	EXPECT_FALSE(game->onFire);
	EXPECT_TRUE(game->bearEnt->isVisible);
}

TEST_F(GameBearShootTest, TheWindStaysOutsideTheCalmBandAndSetsItsIndicator) {
	Running();
	// seed 1000: first draw 26825 gives 47.795 + 25, second 7670 gives the next change
	game->nextWindChangeMs = 0;
	StepAt(1000);
	EXPECT_NEAR(game->windStrength, 72.795f, 1e-3);
	EXPECT_EQ(game->windEnt->width, 72.0f);
	EXPECT_EQ(game->windEnt->pos.x, 500.0f);
	EXPECT_EQ(game->windEnt->angle, 0.0f);
	// 7670 % 5000 is 2670, so the next change is due at 1000 + 2670 + 7000 = 10670.
	EXPECT_EQ(game->nextWindChangeMs, 1000 + 7670 % 5000 + 7000);
	// a wide sweep of seeds
	int left = 0;
	for (int t = 2000; t < 60000; t += 37) {
		game->nextWindChangeMs = 0;
		StepAt(t);
		const float w = game->windStrength;
		// The band is not symmetric: -25 can occur, while 25 itself cannot.
		ASSERT_TRUE((w >= -100 && w <= -25) || (w > 25 && w < 100)) << w;
		const float width = game->windEnt->width;
		// This comes to the strength's size cut to a whole number, 72.795 giving 72. The
		// comparison is exact, and a shorter formula could round differently near whole numbers.
		EXPECT_EQ(width, (float)(int)((1 - (100 - std::fabs(w)) / 100) * 100));
		// A wind to the left grows leftward from a right edge fixed at 501, and the sprite is
		// turned by 180 degrees.
		EXPECT_EQ(game->windEnt->pos.x, w > 0 ? 500.0f : 501.0f - width);
		EXPECT_EQ(game->windEnt->angle, w > 0 ? 0.0f : 180.0f);
		EXPECT_GE(game->nextWindChangeMs, t + 7000);
		EXPECT_LT(game->nextWindChangeMs, t + 12000);
		left += w < 0;
	}
	// Makes sure that the sweep met winds to the left at all.
	EXPECT_GT(left, 0);
}

TEST_F(GameBearShootTest, TheGroundStopsASlowBearAndBouncesAFastOne) {
	Running();
	BSEntity* bear = game->bearEnt;
	// slow: stops dead, no hit, no shrinking, facing -90
	bear->SetVisible(true);
	// One unit below the ground line at 380, to which the step puts it back.
	bear->pos = kuVec2(200, 381);
	bear->vel = kuVec2(10, 5);
	sounds.world.plays.clear();
	Step();
	EXPECT_EQ(bear->pos.y, 380.0f);
	EXPECT_EQ(bear->vel.x, 0.0f);
	EXPECT_EQ(bear->vel.y, 0.0f);
	EXPECT_EQ(bear->angle, -90.0f);
	EXPECT_FALSE(game->bearShrinking);
	EXPECT_TRUE(sounds.world.plays.empty());

	// fast: bounces at half speed, pops, and shrinks away over 750 ms
	bear->pos = kuVec2(200, 385);
	bear->vel = kuVec2(40, 100);
	StepAt(1000);
	EXPECT_NEAR(bear->vel.x, 20.0f, 1e-4);
	// Gravity is added before the bounce: 100 + 3.84 = 103.84, halved and turned upward, gives
	// -51.92.
	EXPECT_NEAR(bear->vel.y, -(100 + 240 * 0.016f) / 2, 1e-4);
	EXPECT_TRUE(Heard("arcade_balloonpop@-1"));
	EXPECT_TRUE(game->bearShrinking);
	EXPECT_EQ(game->shrinkStartMs, 1000);
	EXPECT_EQ(game->hitCount, 0);
	StepAt(1375);
	// 375 of the 750 ms have passed, so half of the size 24 is left.
	EXPECT_NEAR(game->bearSize, 12.0f, 1e-3);
	EXPECT_NEAR(bear->width, 12.0f, 1e-3);
	EXPECT_FALSE(Event("EnableFireButton"));
	// 751 ms after the start the shrinking is over, and only now may the player fire again.
	StepAt(1751);
	EXPECT_FALSE(game->bearShrinking);
	EXPECT_EQ(game->bearSize, 0.0f);
	EXPECT_TRUE(Event("EnableFireButton"));
	EXPECT_TRUE(game->heliEnt->isVisible);  // no hit: the targets stay as they were
}

TEST_F(GameBearShootTest, AHitBringsTheHelicopterDownAndBackAgain) {
	Running();
	BSEntity* bear = game->bearEnt;
	BSEntity* heli = game->heliEnt;
	BSEntity* goal = game->goalEnt;
	// the bear's centre just inside the helicopter's box
	bear->SetVisible(true);
	// The bear is 24 by 24, so taking off 12 puts its centre at (567, 113).
	bear->pos = kuVec2(550 + 17 - 12, 100 + 13 - 12);
	// The -3.84 cancels one step of gravity, 240 * 0.016, so the bear's height is unchanged when
	// the hit is tested.
	bear->vel = kuVec2(30, -3.84f);
	sounds.world.plays.clear();
	StepAt(2000);
	EXPECT_STREQ(heli->materialPath.c_str(), "game/bearshoot/helicopter_broken");
	EXPECT_EQ(heli->vel.y, 230.0f);
	EXPECT_EQ(goal->vel.y, 230.0f);
	EXPECT_FALSE(bear->isVisible);
	// The bear is thrown back with two thirds of its speed, about -19.98.
	EXPECT_NEAR(bear->vel.x, -30 * 0.666f, 1e-4);
	EXPECT_TRUE(Heard("arcade_balloonpop@-1"));
	EXPECT_EQ(game->hitCount, 1);
	EXPECT_EQ(State("player_score"), "1");
	EXPECT_TRUE(game->bearHitHeli);

	// it falls until below 264, then stops, hides and groans
	int t = 2000;
	// At 3.68 units a step the fall from 100 to 264 takes about 45 steps; the time limit ends the
	// loop should it never stop.
	while (heli->vel.y != 0 && t < 4000) {
		StepAt(t += 16);
	}
	EXPECT_GT(heli->pos.y, 264.0f);
	// The stop comes after the line is passed, so up to two steps of overshoot are allowed.
	EXPECT_LT(heli->pos.y, 264.0f + 230 * 0.016f * 2);
	EXPECT_FALSE(heli->isVisible);
	EXPECT_STREQ(goal->materialPath.c_str(), "game/bearshoot/goal_dead");
	EXPECT_TRUE(goal->fadingOut);
	EXPECT_TRUE(Heard("arcade_beargroan@1"));

	// 2000 ms after the hit both come back, fading in
	StepAt(3990);
	EXPECT_FALSE(heli->isVisible);
	StepAt(4001);
	EXPECT_TRUE(Event("EnableFireButton"));
	EXPECT_TRUE(heli->isVisible);
	EXPECT_STREQ(heli->materialPath.c_str(), "game/bearshoot/helicopter");
	EXPECT_STREQ(goal->materialPath.c_str(), "game/bearshoot/goal");
	EXPECT_EQ(heli->pos.x, 550.0f);
	EXPECT_NEAR(heli->pos.y, 100.0f, 1e-4);
	// the fade-out of its fall is over: it really fades in
	EXPECT_TRUE(heli->fadingIn);
	EXPECT_FALSE(heli->fadingOut);
	EXPECT_NEAR(heli->tint.w, 0.016f, 1e-5);
	// Fading in by 0.016 a step takes 63 steps to reach 1; 70 also show that it stops there.
	for (int i = 0; i < 70; i++) {
		Step();  // fades go by steps, not by GUI time
	}
	EXPECT_EQ(heli->tint.w, 1.0f);
	EXPECT_FALSE(heli->fadingIn);
}

TEST_F(GameBearShootTest, EveryFifthHitRaisesTheLevelAndAddsTime) {
	Running();
	game->hitCount = 4;
	game->secondsLeft = 10.0f;
	game->bearEnt->SetVisible(true);
	// Puts the bear's centre inside the helicopter's box, so this step scores the fifth hit.
	game->bearEnt->pos = kuVec2(555, 101);
	game->bearEnt->vel = kuVec2(0, -3.84f);
	sounds.world.plays.clear();
	Step();
	EXPECT_EQ(game->hitCount, 5);
	EXPECT_EQ(game->level, 2);
	EXPECT_EQ(State("current_level"), "2");
	EXPECT_TRUE(Heard("arcade_levelcomplete1@3"));
	// 10 seconds plus 30 for the new level, less the step itself.
	EXPECT_NEAR(game->secondsLeft, 40 - 0.016f, 1e-4);

	// the clock never shows more than 99999.0
	game->secondsLeft = 200000.0f;
	Step();
	EXPECT_EQ(State("time_remaining"), "99999.0");
}

TEST_F(GameBearShootTest, TheLastSecondsEndTheGameAndAHitThenDoesNotCount) {
	Running();
	// Less than one step of 0.016 s is left, so the clock runs out in the same frame as the hit.
	game->secondsLeft = 0.01f;
	game->bearEnt->SetVisible(true);
	game->bearEnt->pos = kuVec2(555, 101);
	game->bearEnt->vel = kuVec2(0, -3.84f);
	Step();
	EXPECT_TRUE(game->gameFinished);
	EXPECT_TRUE(Event("GameOver"));
	EXPECT_TRUE(game->bearHitHeli);
	EXPECT_EQ(game->hitCount, 0);  // the hit of the last frame is not counted
	EXPECT_EQ(State("time_remaining"), "0.0");
	// from now on hits are not tested and GameOver is not raised again
	game->bearHitHeli = false;
	game->bearEnt->pos = kuVec2(555, 101);
	Step();
	EXPECT_FALSE(game->bearHitHeli);
	EXPECT_EQ(game->hitCount, 0);
	EXPECT_FALSE(Event("GameOver"));
	// continuing restores the clock and keeps the score
	game->onContinue = true;
	Step();
	EXPECT_FALSE(game->gameFinished);
	// Continuing gives a full 60 seconds, and the same step already takes its 0.016 off.
	EXPECT_NEAR(game->secondsLeft, 60 - 0.016f, 1e-4);
	EXPECT_EQ(game->hitCount, 0);
}

TEST_F(GameBearShootTest, FromLevelTwoTheHelicopterPatrols) {
	// Level 2 turns at speed 30 and level 3 at 60. In the last row the height 30 would move to
	// 29.52 in this step and truncate to 29, yet the direction stays: the height is tested before
	// the move.
	const struct {
		int level;
		float y, startVel, vel;
	} cases[] = {
	    {1, 250, 0, 0},       // level 1 hovers
	    {2, 241, 0, -30},     // above 240 turns up
	    {3, 240.9f, 5, 5},    // truncated to 240: unchanged
	    {3, 29.9f, -60, 60},  // 29 or less turns down
	    {2, 30, -30, -30},
	};
	for (const auto& c : cases) {
		Running();
		// Each case starts from a new game, so level and positions must be set after Running.
		game->level = c.level;
		game->heliEnt->pos.y = c.y;
		// The goal gets the same speed because it has to follow the helicopter through each turn.
		game->heliEnt->vel.y = c.startVel;
		game->goalEnt->vel.y = c.startVel;
		Step();
		EXPECT_EQ(game->heliEnt->vel.y, c.vel) << c.level << " " << c.y;
		EXPECT_EQ(game->goalEnt->vel.y, c.vel) << c.level << " " << c.y;
	}
}

TEST_F(GameBearShootTest, ARestoredGameContinuesAsItWasAndSavesTheSameBytes) {
	Running();
	game->bearEnt->SetVisible(true);
	game->bearEnt->pos = kuVec2(555, 101);
	game->bearEnt->vel = kuVec2(0, -3.84f);
	// Forces a wind change into the same step as the hit, so the record holds a real wind and its
	// next due time.
	game->nextWindChangeMs = 0;
	StepAt(3000);
	StepAt(3100);
	ASSERT_NE(game->heliEnt->vel.y, 0.0f);  // falling
	const std::vector<char> bytes = Save(gui);
	// LoadChildren points gui at the new GUI, so the first one is kept here to be played
	// alongside.
	kuUserInterfaceLocal* first = gui;
	kuGameBearShootWindow* firstGame = game;

	LoadChildren(BEAR_GUI);
	kuGameBearShootWindow* second = Find<kuGameBearShootWindow>("bear");
	ASSERT_NE(second, nullptr);
	ASSERT_TRUE(Restore(gui, bytes));
	EXPECT_EQ(Save(gui), bytes);
	EXPECT_EQ(second->nextWindChangeMs, firstGame->nextWindChangeMs);
	// The roles must point into the restored game's own list, not at the sprites of the game that
	// was saved.
	EXPECT_EQ(second->heliEnt, second->entityList[3]);

	// both play on identically
	for (int t = 3116; t < 5000; t += 16) {
		StepAt(t);
		// StepAt works on the gui member, so it is swapped to step the first game at the same
		// time, then put back.
		kuUserInterfaceLocal* restored = gui;
		gui = first;
		StepAt(t);
		gui = restored;
	}
	EXPECT_EQ(Save(gui), Save(first));
	EXPECT_EQ(second->heliEnt->pos.y, firstGame->heliEnt->pos.y);
}

TEST_F(GameBearShootTest, DamagedRecordsAreRefusedAndLeaveTheGameWhole) {
	Running();
	game->bearHitHeli = true;
	const std::vector<char> bytes = Save(gui);
	// the tail: count, seven entity records, six indexes
	int entityBytes = 0;
	for (int i = 0; i < game->entityList.Num(); i++) {
		// An entity record takes 55 bytes plus its material path, whose length varies.
		entityBytes += 55 + game->entityList[i]->materialPath.Length();
	}
	// Six indexes of 4 bytes end the record; the entity count sits 4 bytes before the first
	// entity.
	const size_t indexAt = bytes.size() - 24;
	const size_t countAt = indexAt - entityBytes - 4;
	// Damages a fresh copy each time, so the cases do not add up. memcpy is used because the
	// offset need not be aligned for an int.
	auto withInt = [&](size_t at, int v) {
		std::vector<char> b = bytes;
		memcpy(&b[at], &v, 4);
		return b;
	};
	// The limits are tried one step out: 8 entities where 7 were written, and index 7 where 6 is
	// the last. The second index is the bear's, and the first field after the count is a name's
	// length.
	const struct {
		const char* what;
		std::vector<char> record;
	} cases[] = {
	    {"negative count", withInt(countAt, -1)},        {"huge count", withInt(countAt, 0x7FFFFFFF)},
	    {"count past the records", withInt(countAt, 8)}, {"index past the list", withInt(indexAt + 4, 7)},
	    {"index below -1", withInt(indexAt, -2)},        {"negative name length", withInt(countAt + 4, -5)},
	};
	for (const auto& c : cases) {
		EXPECT_FALSE(Restore(gui, c.record)) << c.what;
		// A refused record must leave the running game's list, roles and flags as they were.
		EXPECT_EQ(game->entityList.Num(), 7) << c.what;
		EXPECT_EQ(game->bearEnt, game->entityList[2]) << c.what;
		EXPECT_TRUE(game->bearHitHeli) << c.what;
	}
	// every cut short
	for (size_t n = countAt - 80; n < bytes.size(); n += 3) {
		std::vector<char> cut(bytes.begin(), bytes.begin() + n);
		EXPECT_FALSE(Restore(gui, cut)) << n;
	}
	EXPECT_EQ(game->entityList.Num(), 7);
	// -1 leaves a role empty, and the game runs without it
	std::vector<char> noBear = withInt(indexAt + 4, -1);
	ASSERT_TRUE(Restore(gui, noBear));
	EXPECT_EQ(game->bearEnt, nullptr);
	// Without a bear, a shot is still taken off the request and still disables the fire button.
	game->onFire = true;
	Step();
	EXPECT_FALSE(game->onFire);
	EXPECT_TRUE(Event("DisableFireButton"));
}

}  // namespace

namespace {

TEST_F(GameBearShootTest, ARecordReadsUnderEveryFailedAllocation) {
	Running();
	// Fires first, so the record holds a bear in flight and a fading blast.
	game->onFire = true;
	StepAt(200);
	StepAt(216);
	const std::vector<char> bytes = Save(gui);
	// The record is read into a newly loaded GUI, so a match at the end cannot be left over from
	// the game that was saved.
	LoadChildren(BEAR_GUI);
	const int runs = SweepRestore(bytes);
	// More than one run shows that at least one allocation was made to fail before a run got
	// through.
	EXPECT_GT(runs, 1);
	EXPECT_EQ(Save(gui), bytes);
}

}  // namespace
