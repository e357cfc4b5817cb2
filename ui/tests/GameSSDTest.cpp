// The asteroid shooter in a GUI driven by scripted named events, clicks and cursor positions: its
// level and weapon data, the pools, motion and projection, spawns, shots, strikes, power-ups,
// levels and bonuses, and save records that restore the game exactly and refuse damage.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "framework/files/File.h"
#include "sound/sound.h"
#include "ui/GameSSDWindow.h"
#include "ui/tests/GameWindowSupport.h"

namespace {

// Every slot of every pool free again: the pools outlive the windows of each test.
void ClearPools() {
	// Just the inUse flags are lowered; the other fields of a slot keep their old values until the
	// slot is taken again. Lists that still name these slots are not touched, so a window from
	// before must not go on being played.
	for (SSDAsteroid& e : SSDAsteroid::asteroidPool) {
		e.inUse = false;
	}
	for (SSDAstronaut& e : SSDAstronaut::astronautPool) {
		e.inUse = false;
	}
	for (SSDExplosion& e : SSDExplosion::explosionPool) {
		e.inUse = false;
	}
	for (SSDPoints& e : SSDPoints::pointsPool) {
		e.inUse = false;
	}
	for (SSDProjectile& e : SSDProjectile::projectilePool) {
		e.inUse = false;
	}
	for (SSDPowerup& e : SSDPowerup::powerupPool) {
		e.inUse = false;
	}
}

// Entities live in pools shared by every game window, and a window lists those it plays in
// activeEntities. The helpers take a slot and list it by hand, so a test can place exactly what it
// needs. The member game is the window of the latest Start.
class GameSSDTest : public GameWindowTest {
protected:
	void SetUp() override {
		GameWindowTest::SetUp();
		ClearPools();
		// The random generator is shared as well, so it gets a fixed seed, and no test depends on
		// which tests ran before it.
		kuGameSSDWindow::random.SetSeed(0);
	}
	void TearDown() override {
		GameWindowTest::TearDown();
		// The pools are cleared after the base teardown, so any slot still marked at that point is
		// freed too.
		ClearPools();
	}
	// The test GUI of tools/make_ssd_fixtures.py, in a file of its own each time.
	kuGameSSDWindow* Start() {
		const std::string rel = "guis/ssd" + std::to_string(++loads) + ".gui";
		// Each call gives a separate GUI and window. A test that needs two games keeps the first
		// gui pointer and calls Start again.
		gui = Load(Fixture("guis/ssd.gui"), rel.c_str());
		game = Find<kuGameSSDWindow>("ssd");
		EXPECT_NE(game, nullptr);
		return game;
	}
	void Steps(int n) {
		for (int i = 0; i < n; i++) {
			Step();
		}
	}
	void Named(const char* name) { gui->HandleNamedEvent(name); }
	void Click(int key = K_MOUSE1) {
		// A shot plays its sound through common, so the recording one is put in for the length of
		// the click and the old one put back at the end.
		kuCommon* saved = common;
		common = &sounds;
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		ev.value = key;
		ev.value2 = 1;
		gui->HandleEvent(&ev, time);
		ev.value2 = 0;
		gui->HandleEvent(&ev, time);
		common = saved;
	}
	bool HeardStart(const std::string& name) const {
		for (const std::string& p : sounds.world.plays) {
			// A play is recorded as the name, an @ and the channel. Comparing the @ as well keeps
			// a name from matching a longer one that begins with it, and any channel will do.
			if (p.compare(0, name.size() + 1, name + "@") == 0) {
				return true;
			}
		}
		return false;
	}
	// A level begun through the GUI's script, with no spawns due.
	void Quiet() {
		ASSERT_NE(Start(), nullptr);
		Named("begin");
		gui->SetCursor(600, 20);
		StepAt(100);
		ASSERT_TRUE(game->gameStats.running);
		SSDLevelStats& l = game->gameStats.levelStats;
		// The step above has already let the new level spawn, so pushing the next times out to
		// INT_MAX is not enough: the entities made so far are dropped as well, and the list starts
		// empty.
		l.nextAsteroidTime = l.nextAstronautTime = l.nextPowerupTime = INT_MAX;
		game->ResetEntities();
	}
	// Taking a slot does not put an entity into play; it is updated, drawn and aimed at through
	// the active list. A null from a full pool fails the test here and is passed on without being
	// listed.
	template <class T>
	T* Listed(T* e) {
		EXPECT_NE(e, nullptr);
		if (e != nullptr) {
			game->activeEntities.Append(e);
		}
		return e;
	}
	// With the default speed of 0 the asteroid keeps its depth from frame to frame, so a test can
	// place it exactly on either side of a limit.
	SSDAsteroid* Asteroid(const kuVec3& at, int health = 2, float speed = 0) {
		SSDAsteroid* a = Listed(SSDAsteroid::GetNewAsteroid(game, at, kuVec2(100, 100), speed, 0, health));
		return a;
	}
	SSDAstronaut* Astronaut(const kuVec3& at, int health = 1, float speed = 0) {
		return Listed(SSDAstronaut::GetNewAstronaut(game, at, speed, 0, health));
	}
	SSDPowerup* Powerup(const kuVec3& at, int kind, bool open) {
		// A new power-up draws its place and kind at random, so these are overwritten once the
		// slot is taken.
		SSDPowerup* p = Listed(SSDPowerup::GetNewPowerup(game, 0, 0));
		if (p != nullptr) {
			p->position = at;
			p->powerupKind = kind;
			p->powerupState = open ? SSDPowerup::POWERUP_STATE_OPEN : SSDPowerup::POWERUP_STATE_CLOSED;
		}
		return p;
	}
	// The GUI cursor over a world point.
	void Aim(const kuVec3& at) {
		// The projection is a method of the entities, so any listed one will serve. With an empty
		// list the point itself is used as the cursor position, so there should be an entity
		// before aiming. The target changes with the next update, not here.
		const kuVec3 s = game->activeEntities.Num() > 0 ? game->activeEntities[0]->WorldToScreen(at) : at;
		gui->SetCursor(s.x, s.y);
	}
	int Count(int type) const {
		int n = 0;
		for (int i = 0; i < game->activeEntities.Num(); i++) {
			n += game->activeEntities[i]->entityType == type;
		}
		return n;
	}
	static std::vector<char> Bytes(const std::function<void(kuFile*)>& write) {
		kuFile_Memory f("part");
		write(&f);
		return std::vector<char>(f.GetDataPtr(), f.GetDataPtr() + f.Length());
	}
	// Where the game's own fields begin in a saved GUI record, and where its record ends.
	size_t GameFieldsAt(const std::vector<char>& bytes, size_t* end) {
		// The game's record is written on its own and found inside the whole GUI record by its
		// bytes, so nothing may change between the save and this call. The base class part is then
		// written alone, and its length tells where the game's own fields start.
		const std::vector<char> whole = Bytes([&](kuFile* f) { game->WriteToSaveGame(f); });
		const std::vector<char> base = Bytes([&](kuFile* f) { game->kuWindow::WriteToSaveGame(f); });
		const auto at = std::search(bytes.begin(), bytes.end(), whole.begin(), whole.end());
		EXPECT_NE(at, bytes.end());
		*end = (size_t)(at - bytes.begin()) + whole.size();
		return (size_t)(at - bytes.begin()) + base.size();
	}

	kuGameSSDWindow* game = nullptr;
};

TEST_F(GameSSDTest, TheDescriptionGivesItsLevelsWeaponsAndVariables) {
	ASSERT_NE(Start(), nullptr);
	ASSERT_EQ(game->levelCount, 2);
	ASSERT_EQ(game->weaponCount, 2);
	EXPECT_EQ(game->levelData[0].spawnMargin, 10.0f);
	EXPECT_EQ(game->levelData[0].astronautsToSave, 2);
	const SSDAsteroidData& a = game->asteroidData[0];
	EXPECT_EQ(a.minSpeed, 100.0f);
	EXPECT_EQ(a.maxSize, 150.0f);
	EXPECT_FLOAT_EQ(a.maxSpin, 0.5f);
	EXPECT_EQ(a.minSpawnDelay, 4000);
	EXPECT_EQ(a.health, 2);
	// the text gives damage before points
	EXPECT_EQ(a.damage, 10);
	EXPECT_EQ(a.points, 50);
	const SSDAstronautData& n = game->astronautData[1];
	EXPECT_EQ(n.minSpeed, 2900.0f);
	EXPECT_EQ(n.rescuePoints, 150);
	EXPECT_EQ(n.killPenalty, -100);
	EXPECT_EQ(game->powerupData[1].maxSpawnDelay, 60000);
	EXPECT_EQ(game->weaponData[1].speed, 2000.0f);
	EXPECT_EQ(game->weaponData[1].damage, 5);
	EXPECT_EQ(game->weaponData[1].size, 32);
	const struct {
		const char* name;
		kuWinBool* var;
	} vars[] = {{"BEGINLEVEL", &game->beginLevel},
	            {"resetgame", &game->resetGame},
	            {"continueGame", &game->continueGame},
	            {"RefreshGuiData", &game->refreshGuiData}};
	// The names are written in other cases than the members on purpose: the look-up must find the
	// very same variable whatever the case.
	for (const auto& v : vars) {
		EXPECT_EQ(game->GetWinVarByName(v.name), v.var) << v.name;
	}
	// a new game is stopped with full health
	EXPECT_FALSE(game->gameStats.running);
	EXPECT_EQ(game->gameStats.health, 100);
	// The 640 x 480 screen lies around a world origin at its centre, which gives 320 to each side
	// and 240 up and down.
	EXPECT_EQ(game->playBounds[0], kuVec3(-320, -240, 0));
	EXPECT_EQ(game->playBounds[1], kuVec3(320, 240, 0));
	EXPECT_NE(game->crosshair.crosshairMaterial[0], nullptr);
	EXPECT_EQ(game->crosshair.crosshairWidth, 64.0f);
	// stopped, a drawing still refreshes the state keys and draws nothing
	recorder->Reset();
	StepAt(50);
	recorder->Flush();
	EXPECT_TRUE(recorder->tris.empty());
	EXPECT_TRUE(recorder->pics.empty());
	EXPECT_EQ(State("player_health"), "100");
	EXPECT_EQ(State("level_complete"), "0/2");
	EXPECT_EQ(State("target_info"), "No Target");
	EXPECT_EQ(State("player_accuracy"), "0%");
	EXPECT_EQ(State("nextLevel"), "1");
}

TEST_F(GameSSDTest, DataTextsReportWhatIsMissingOrWrongAndKeepTheRest) {
	ASSERT_NE(Start(), nullptr);
	enum { LEVEL, ASTEROID, ASTRONAUT, POWERUP, WEAPON };
	const struct {
		int kind;
		const char* text;
		std::vector<float> values;
		const char* report;  // null: none
	} cases[] = {
	    {WEAPON, "1000 2.7 16.9", {1000, 2, 16}, nullptr},
	    {WEAPON, "-5 -2.7 3", {-5, -2, 3}, nullptr},
	    {LEVEL, "1.5 2.7", {1.5f, 2}, "expected integer value, found '2.7'"},
	    {LEVEL, "5", {5, 0}, "couldn't read expected integer"},
	    {LEVEL, "", {0, 0}, "couldn't read expected floating point number"},
	    {ASTEROID, "1 2 3 4 5 6 7 8 3 10 50", {1, 2, 3, 4, 5, 6, 7, 8, 3, 50, 10}, nullptr},
	    {ASTEROID, "1 2 3", {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}, "couldn't read expected"},
	    {ASTRONAUT, "-5 10 0 0 -100 200 1 2 -3", {-5, 10, 0, 0, -100, 200, 1, 2, -3}, nullptr},
	    {POWERUP, "1 x 3 4 5 6", {1, 0, 3, 4, 5, 6}, "expected float value, found 'x'"},
	    {POWERUP, "9 8 7 6 5 4 extra", {9, 8, 7, 6, 5, 4}, nullptr},
	};
	// Weapon numbers are cut to integers without a word, so 2.7 becomes 2, while a level's 2.7 is
	// reported and still read as 2. A missing or unreadable value becomes 0, the values after it
	// keep their places, and extra text at the end is ignored.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		// The log is emptied for each case, so a report from an earlier text cannot satisfy a
		// later one.
		testCommon.Clear();
		std::vector<float> got;
		switch (c.kind) {
			case LEVEL: {
				game->ParseLevelData(1, c.text);
				const SSDLevelData& d = game->levelData[1];
				got = {d.spawnMargin, (float)d.astronautsToSave};
				break;
			}
			case ASTEROID: {
				game->ParseAsteroidData(1, c.text);
				const SSDAsteroidData& d = game->asteroidData[1];
				// Points come before damage in this list, which is why a text ending in 10 50 is
				// expected as 50, 10.
				got = {d.minSpeed,
				       d.maxSpeed,
				       d.minSize,
				       d.maxSize,
				       d.minSpin,
				       d.maxSpin,
				       (float)d.minSpawnDelay,
				       (float)d.maxSpawnDelay,
				       (float)d.health,
				       (float)d.points,
				       (float)d.damage};
				break;
			}
			case ASTRONAUT: {
				game->ParseAstronautData(1, c.text);
				const SSDAstronautData& d = game->astronautData[1];
				got = {d.minSpeed,
				       d.maxSpeed,
				       d.minSpin,
				       d.maxSpin,
				       (float)d.minSpawnDelay,
				       (float)d.maxSpawnDelay,
				       (float)d.health,
				       (float)d.rescuePoints,
				       (float)d.killPenalty};
				break;
			}
			case POWERUP: {
				game->ParsePowerupData(1, c.text);
				const SSDPowerupData& d = game->powerupData[1];
				got = {d.minSpeed, d.maxSpeed, d.minSpin, d.maxSpin, (float)d.minSpawnDelay, (float)d.maxSpawnDelay};
				break;
			}
			default: {
				game->ParseWeaponData(1, c.text);
				const SSDWeaponData& d = game->weaponData[1];
				got = {d.speed, (float)d.damage, (float)d.size};
				break;
			}
		}
		EXPECT_EQ(got, c.values);
		if (c.report != nullptr) {
			EXPECT_TRUE(Warned(c.report));
		} else {
			EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
		}
		EXPECT_TRUE(testCommon.fatalErrors.empty());
	}
	// the reports name the text's kind
	testCommon.Clear();
	game->ParseAstronautData(0, "1");
	EXPECT_TRUE(Warned("AstronautData"));
	// an entry past the lists is never written
	game->ParseWeaponData(7, "1 2 3");
	game->ParseLevelData(-1, "1 2");
	// An index outside the list neither writes nor makes the list grow, so both sizes stay at 2.
	EXPECT_EQ(game->weaponData.Num(), 2);
	EXPECT_EQ(game->levelData.Num(), 2);
}

TEST_F(GameSSDTest, DataKeysOutsideTheirCountsAreIgnoredAndMissingRecordsReadAsNone) {
	LoadChildren(
	    "gameSSDDef s { rect 0, 0, 640, 480 levelData01 \"5 5\" levelcount 1 levelData01 \"7 1\""
	    " levelData02 \"9 9\" levelDataX1 \"8 8\" weaponCount -2 weaponData01 \"1 1 1\""
	    " asteroidData01 \"0 0 100 100 0 0 0 0 1 5 7\" }");
	// Keys take effect in the order of the text. The first levelData01 stands before levelcount,
	// when there is no record yet, and is refused; the second stands after it and fills record 0.
	// The refused weaponCount leaves no weapons for weaponData01 to describe.
	game = Find<kuGameSSDWindow>("s");
	ASSERT_NE(game, nullptr);
	EXPECT_EQ(game->levelCount, 1);
	EXPECT_EQ(game->levelData[0].spawnMargin, 7.0f);
	EXPECT_EQ(game->levelData[0].astronautsToSave, 1);
	EXPECT_EQ(game->asteroidData[0].points, 7);
	EXPECT_EQ(game->weaponCount, 0);
	EXPECT_EQ(game->weaponData.Num(), 0);
	for (const char* w :
	     {"levelData01 names no record between 1 and 0", "levelData02 names no record", "levelDataX1 names no record",
	      "weaponCount -2 is not between 0 and 1024", "weaponData01 names no record"}) {
		EXPECT_TRUE(Warned(w)) << w;
	}
	// a level past the records and a weapon without one: no spawns, nothing read that is not there
	game->gameStats.nextLevel = 4;
	game->beginLevel = true;
	StepAt(100);
	ASSERT_TRUE(game->gameStats.running);
	EXPECT_EQ(game->gameStats.currentLevel, 4);
	// Level 4 is past the single record, so twenty frames must pass without a spawn and without
	// reading level data that does not exist.
	Steps(20);
	EXPECT_EQ(game->activeEntities.Num(), 0);
	EXPECT_EQ(State("level_complete"), "0/0");
	// Back on level 0 the asteroid data has delays of 0, so one is due with the next step. The
	// weapon index has no record at all.
	game->gameStats.currentLevel = 0;
	game->gameStats.weaponIndex = 7;
	Step();
	SSDEntity* asteroid = game->activeEntities[0];
	Aim(asteroid->position);
	Step();
	ASSERT_EQ(game->gameStats.target, asteroid);
	Click();
	EXPECT_EQ(game->gameStats.levelStats.shotsHit, 1);
	// The asteroid began with the health of 1 from its data, and the shot counts as a hit but
	// takes nothing off.
	EXPECT_EQ(static_cast<SSDAsteroid*>(asteroid)->health, 1);  // no weapon, no damage
}

TEST_F(GameSSDTest, ThePoolsHoldTheirSlotsAndTakeAFreedOneAgain) {
	ASSERT_NE(Start(), nullptr);
	const kuVec3 at(0, 0, 100);
	const struct {
		const char* kind;
		int slots;
		std::function<SSDEntity*()> take;
	} pools[] = {
	    {"asteroid", 64, [&]() { return SSDAsteroid::GetNewAsteroid(game, at, kuVec2(10, 10), 1, 0, 1); }},
	    {"astronaut", 8, [&]() { return SSDAstronaut::GetNewAstronaut(game, at, 1, 0, 1); }},
	    {"explosion", 64,
	     [&]() {
		     return SSDExplosion::GetNewExplosion(game, at, kuVec2(1, 1), 300, 0, &SSDAsteroid::asteroidPool[0]);
	     }},
	    {"points", 16,
	     [&]() { return SSDPoints::GetNewPoints(game, &SSDAsteroid::asteroidPool[0], 5, 1000, 50, colorWhite); }},
	    {"projectile", 64, [&]() { return SSDProjectile::GetNewProjectile(game, kuVec3(0, 0, 0), at, 100, 8); }},
	    {"power-up", 64, [&]() { return SSDPowerup::GetNewPowerup(game, 1, 0); }},
	};
	// The asteroids come first because the explosion and points entries refer to asteroid slot 0,
	// which has been filled by the time they run.
	for (const auto& p : pools) {
		SCOPED_TRACE(p.kind);
		std::vector<SSDEntity*> taken;
		// Slots are taken until the pool answers null and must come out in index order. The check
		// on the size stops the loop if a pool were never to run out.
		for (SSDEntity* e; (e = p.take()) != nullptr;) {
			EXPECT_EQ(e->poolIndex, (int)taken.size());
			EXPECT_TRUE(e->inUse);
			taken.push_back(e);
			ASSERT_LE((int)taken.size(), p.slots);
		}
		EXPECT_EQ((int)taken.size(), p.slots);
		// Slot 3 is freed in the middle of a full pool. The next request must get that same slot,
		// and the one after it must fail again.
		taken[3]->DestroyEntity();
		SSDEntity* again = p.take();
		EXPECT_EQ(again, taken[3]);
		EXPECT_EQ(p.take(), nullptr);
		EXPECT_EQ(game->GetSpecificEntity(again->entityType, 3), again);
		EXPECT_EQ(game->GetSpecificEntity(again->entityType, p.slots), nullptr);
	}
	// The two numbers lie on either side of the entity kinds, so neither names a pool and both
	// look-ups give null.
	EXPECT_EQ(game->GetSpecificEntity(0, 0), nullptr);
	EXPECT_EQ(game->GetSpecificEntity(7, 0), nullptr);
}

TEST_F(GameSSDTest, EntitiesMoveFromTheirSecondUpdateAndAreHitByDepth) {
	ASSERT_NE(Start(), nullptr);
	// The spin is in turns per second: 1/18 of a turn is 20 degrees a second, so 100 ms adds 2
	// degrees and takes 359 round to 1. The speed of 500 brings the asteroid 50 nearer in the same
	// time.
	SSDAsteroid* a = SSDAsteroid::GetNewAsteroid(game, kuVec3(0, 0, 1000), kuVec2(100, 60), 500, 1.0f / 18, 1);
	ASSERT_NE(a, nullptr);
	// The hit radius is 0.3 of the width, here 30 for a width of 100.
	EXPECT_FLOAT_EQ(a->hitRadius, 30.0f);
	EXPECT_EQ(a->velocity, kuVec3(0, 0, -500));
	game->gameTime = 1000;
	a->Update();
	EXPECT_EQ(a->position.z, 1000.0f);  // the first update only records the time
	a->rotation = 359.0f;
	game->gameTime = 1100;
	a->Update();
	EXPECT_EQ(a->elapsedTime, 100);
	EXPECT_NEAR(a->position.z, 950.0f, 1e-3);
	EXPECT_NEAR(a->rotation, 1.0f, 1e-3);

	// At depth 0 one world unit is one pixel from the centre at (319.5, 239.5), and world y points
	// up, so 50 up becomes 189.5. ScreenToWorld measures from (320, 240) and passes the depth
	// through.
	const kuVec3 s = a->WorldToScreen(kuVec3(100, 50, 0));
	EXPECT_NEAR(s.x, 419.5f, 1e-3);
	EXPECT_NEAR(s.y, 189.5f, 1e-3);
	EXPECT_NEAR(s.z, 320.0f, 1e-3);
	EXPECT_EQ(a->ScreenToWorld(kuVec3(330, 250, 7)), kuVec3(10, -10, 7));
	// the hit circle is 17.4 % of its radius at depth 3000 and nothing at 3680
	a->hitRadius = 100.0f;
	a->position = kuVec3(0, 0, 3000);
	const kuVec3 c = a->WorldToScreen(a->position);
	// The circle shrinks in a straight line with depth: 94.4 * 680 / 3680 is about 17.4, between
	// the two offsets tried here.
	EXPECT_TRUE(a->HitTest(kuVec2(c.x + 17.3f, c.y)));
	EXPECT_FALSE(a->HitTest(kuVec2(c.x + 17.5f, c.y)));
	a->position.z = 3680.0f;
	EXPECT_FALSE(a->HitTest(kuVec2(c.x, c.y)));
	a->position.z = 0.0f;
	// at depth 0 the circle is 94.4 % of its radius
	EXPECT_TRUE(a->HitTest(kuVec2(319.5f + 94, 239.5f)));
	EXPECT_FALSE(a->HitTest(kuVec2(319.5f + 95, 239.5f)));
	a->shotProof = true;
	// The point is the very centre of the asteroid, so the flag alone is what refuses the hit.
	EXPECT_FALSE(a->HitTest(kuVec2(319.5f, 239.5f)));

	// an explosion keeps in front of what it follows and grows over its length; a points text
	// rises and fades
	SSDExplosion* x = SSDExplosion::GetNewExplosion(game, a->position, kuVec2(200, 200), 300, 0, a, true, true);
	ASSERT_NE(x, nullptr);
	EXPECT_STREQ(x->materialPath.c_str(), "game/SSD/fball");
	a->position = kuVec3(40, 30, 500);
	game->gameTime = 1250;
	// The first update records the time and the second one moves on from it. At 1250 the
	// explosion, made at 1100, is 150 ms into its 300, so its width is half of 200. It sits 50
	// nearer than the asteroid it follows.
	x->Update();
	x->Update();
	EXPECT_EQ(x->position, kuVec3(40, 30, 450));
	EXPECT_NEAR(x->size.x, 100.0f, 1e-3);
	// One millisecond past the end at 1400 the explosion is over. This one was told to take the
	// asteroid with it, so both are marked destroyed.
	game->gameTime = 1401;
	x->Update();
	EXPECT_TRUE(x->destroyed);
	EXPECT_TRUE(a->destroyed);
	SSDPoints* p = SSDPoints::GetNewPoints(game, a, 250, 1000, 50, kuVec4(0, 1, 0, 0.5f));
	ASSERT_NE(p, nullptr);
	EXPECT_STREQ(p->caption.c_str(), "250");
	EXPECT_EQ(p->material, nullptr);
	// The text keeps the colour it is given but starts fully opaque, whatever alpha was asked for.
	EXPECT_EQ(p->startColor, kuVec4(0, 1, 0, 1));
	const kuVec3 start = p->position;
	// Made at 1401 with a life of 1000 ms, the text is halfway at 1901: it has risen 25 of its 50
	// and its alpha is down to one half.
	game->gameTime = 1901;
	p->Update();
	p->Update();
	EXPECT_NEAR(p->position.y, start.y + 25, 1e-3);
	EXPECT_NEAR(p->captionColor.w, 0.5f, 1e-3);
	game->gameTime = 2402;
	p->Update();
	EXPECT_TRUE(p->destroyed);
	EXPECT_EQ(p->captionColor, kuVec4(1, 1, 1, 0));
}

TEST_F(GameSSDTest, SpawnsMakeTheirDrawsInOrder) {
	ASSERT_NE(Start(), nullptr);
	Named("begin");
	const int seed = 12345;
	kuGameSSDWindow::random.SetSeed(seed);
	StepAt(100);
	ASSERT_EQ(game->activeEntities.Num(), 3);
	// A second generator with the same seed repeats the draws that the game should have made. The
	// order of the lines below is part of the test: one draw more, fewer or moved in the game
	// shifts every value after it.
	kuRandom r(seed);
	auto below = [&](int n) { return r.RandomInt() % n; };
	// the asteroid: margin 10, so 640 + 20 and 480 + 20 wide, from -340 and -260
	const float ax = (float)(below(660) - 340), ay = (float)(below(500) - 260);
	// The upper limit itself is never drawn: a range from 100 to 300 is 100 plus 0 to 199.
	const float aSpeed = 100.0f + below(200), aSize = 50.0f + below(100);
	const float aSpin = r.RandomFloat() * (0.5f - 0.1f) + 0.1f;
	const float aRot = (float)below(360);
	// The level's own clock stands at 16 after its first update, although the frame was stepped at
	// 100, so the next spawn is counted from 16.
	const int aNext = 16 + 4000 + below(2000);
	const float nx = (float)(below(640) - 320), ny = (float)(below(480) - 240);
	const float nSpeed = 3000.0f + below(200);
	const float nSpin = r.RandomFloat() * (0.2f - 0.1f) + 0.1f;
	const float nRot = (float)below(360);
	const int nNext = 16 + 300 + below(200);
	// A power-up draws its speed and spin before its place, unlike the asteroid and the astronaut,
	// which draw their place first.
	const float pSpeed = 100.0f + below(100);
	const float pSpin = r.RandomFloat() * (0.3f - 0.1f) + 0.1f;
	const float px = (float)(below(640) - 320), py = (float)(below(480) - 240);
	int kind = below(7);
	// Seven values are drawn for six kinds, and the seventh falls back to kind 0, which therefore
	// comes up twice as often as any other.
	kind = kind == 6 ? 0 : kind;
	// Equal generator states at the end show that the game drew exactly as many numbers as were
	// repeated here.
	EXPECT_EQ(kuGameSSDWindow::random.GetSeed(), r.GetSeed());  // equal power-up delays draw nothing

	const SSDAsteroid* a = static_cast<SSDAsteroid*>(game->activeEntities[0]);
	ASSERT_EQ(a->entityType, SSD_ENTITY_ASTEROID);
	EXPECT_EQ(a->position, kuVec3(ax, ay, 3000));
	EXPECT_EQ(a->velocity.z, -aSpeed);
	EXPECT_EQ(a->size, kuVec2(aSize, aSize));
	EXPECT_FLOAT_EQ(a->spin, aSpin);
	EXPECT_EQ(a->rotation, aRot);
	EXPECT_EQ(a->health, 2);
	EXPECT_EQ(game->gameStats.levelStats.nextAsteroidTime, aNext);
	const SSDAstronaut* n = static_cast<SSDAstronaut*>(game->activeEntities[1]);
	ASSERT_EQ(n->entityType, SSD_ENTITY_ASTRONAUT);
	EXPECT_EQ(n->position, kuVec3(nx, ny, 3000));
	EXPECT_EQ(n->velocity.z, -nSpeed);
	EXPECT_FLOAT_EQ(n->spin, nSpin);
	EXPECT_EQ(n->rotation, nRot);
	EXPECT_EQ(n->size, kuVec2(256, 256));
	EXPECT_FLOAT_EQ(n->hitRadius, 76.8f);
	EXPECT_EQ(game->gameStats.levelStats.nextAstronautTime, nNext);
	const SSDPowerup* p = static_cast<SSDPowerup*>(game->activeEntities[2]);
	ASSERT_EQ(p->entityType, SSD_ENTITY_POWERUP);
	EXPECT_EQ(p->velocity.z, -pSpeed);
	EXPECT_FLOAT_EQ(p->spin, pSpin);
	EXPECT_EQ(p->position, kuVec3(px, py, 3000));
	EXPECT_EQ(p->powerupKind, kind);
	EXPECT_STREQ(p->materialPath.c_str(), SSDPowerup::powerupMaterials[kind][0]);
	EXPECT_EQ(game->gameStats.levelStats.nextPowerupTime, 16 + 60000);

	// over many spawns: the area reaches twice the margin past the left and lower edges only, and
	// a minimum speed above the maximum counts up from the minimum
	game->asteroidData[0].minSpeed = 300;
	game->asteroidData[0].maxSpeed = 100;
	float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minSpeed = 1e9f, maxSpeed = -1e9f;
	for (int i = 0; i < 6000; i++) {
		// Emptying the list gives the slot back, so thousands of spawns never run into the limit
		// of the pool. A next time of 0 makes the asteroid due at once.
		game->ResetEntities();
		game->gameStats.levelStats.nextAsteroidTime = 0;
		game->SpawnAsteroid();
		ASSERT_EQ(game->activeEntities.Num(), 1);
		const SSDMover* m = static_cast<SSDMover*>(game->activeEntities[0]);
		minX = std::min(minX, m->position.x);
		maxX = std::max(maxX, m->position.x);
		minY = std::min(minY, m->position.y);
		maxY = std::max(maxY, m->position.y);
		minSpeed = std::min(minSpeed, -m->velocity.z);
		maxSpeed = std::max(maxSpeed, -m->velocity.z);
	}
	// The place starts 20 beyond the left and lower edges, twice the margin of 10, and covers 660
	// by 500 values. The largest are -340 + 659 = 319 and -260 + 499 = 239.
	EXPECT_EQ(minX, -340.0f);
	EXPECT_EQ(maxX, 319.0f);
	EXPECT_EQ(minY, -260.0f);
	EXPECT_EQ(maxY, 239.0f);
	// With 300 as minimum and 100 as maximum the distance of 200 still counts, added to the
	// minimum, so the speeds run from 300 to 499.
	EXPECT_EQ(minSpeed, 300.0f);
	EXPECT_EQ(maxSpeed, 499.0f);
	// a full pool makes nothing but still schedules the next one
	for (int i = 0; i < SSDAstronaut::MAX_ASTRONAUT; i++) {
		game->gameStats.levelStats.nextAstronautTime = 0;
		game->SpawnAstronaut();
	}
	EXPECT_EQ(Count(SSD_ENTITY_ASTRONAUT), 8);
	game->gameStats.levelStats.nextAstronautTime = 0;
	game->SpawnAstronaut();
	EXPECT_EQ(Count(SSD_ENTITY_ASTRONAUT), 8);
	// Without a new time after a failed spawn the game would try again in every frame; the
	// shortest delay of 300 must still be added.
	EXPECT_GE(game->gameStats.levelStats.nextAstronautTime, game->gameTime + 300);
}

TEST_F(GameSSDTest, AShotHitsWhatIsUnderTheCursorAtOnce) {
	Quiet();
	SSDAsteroid* a = Asteroid(kuVec3(20, 10, 500));
	// Aiming takes two steps: the cursor is set, then an update finds what lies under it. A click
	// uses the target found by that last update.
	Aim(a->position);
	Step();
	ASSERT_EQ(game->gameStats.target, a);
	EXPECT_EQ(State("target_info"), "500 meters");
	sounds.world.plays.clear();
	Click();
	// This is a reference into the running game, so the later checks on it read the current
	// counts.
	const SSDLevelStats& l = game->gameStats.levelStats;
	EXPECT_EQ(l.shotsFired, 1);
	EXPECT_EQ(l.shotsHit, 1);
	EXPECT_EQ(a->health, 1);
	EXPECT_EQ(Count(SSD_ENTITY_PROJECTILE), 1);
	ASSERT_EQ(Count(SSD_ENTITY_EXPLOSION), 1);
	// New entities go to the end of the list: the asteroid, then the shot, then the explosion. The
	// list has not been sorted since, as no frame has run after the click.
	const SSDExplosion* small = static_cast<SSDExplosion*>(game->activeEntities[2]);
	EXPECT_EQ(small->fullSize, kuVec2(50, 50));
	// A hit that does not destroy gives a burst of half the asteroid's size, which lasts 200 ms
	// and leaves the asteroid in play.
	EXPECT_EQ(small->duration, 200);
	EXPECT_FALSE(small->destroyAttached);
	const SSDProjectile* shot = static_cast<SSDProjectile*>(game->activeEntities[1]);
	// The projectile is for show. It starts low in the middle of the screen and flies to where the
	// target was, while the damage above was already done at the click.
	EXPECT_EQ(shot->position, kuVec3(0, -180, 0));
	EXPECT_EQ(shot->endPosition, a->position);
	EXPECT_EQ(shot->size, kuVec2(16, 16));
	EXPECT_EQ(shot->speed, kuVec3(1000, 1000, 1000));
	ASSERT_EQ(sounds.world.plays.size(), 1u);
	EXPECT_TRUE(HeardStart("arcade_blaster"));
	// the second shot destroys it, scores and explodes
	Click();
	EXPECT_EQ(a->health, 0);
	// From here on the asteroid cannot be hit again, so a quick third click could not score it
	// twice while its explosion runs.
	EXPECT_TRUE(a->shotProof);
	EXPECT_EQ(l.asteroidsDestroyed, 1);
	EXPECT_EQ(game->gameStats.score, 50);
	EXPECT_EQ(State("player_score"), "50");
	EXPECT_TRUE(HeardStart("arcade_explode"));
	ASSERT_EQ(Count(SSD_ENTITY_POINTS), 1);
	for (int i = 0; i < game->activeEntities.Num(); i++) {
		if (game->activeEntities[i]->entityType == SSD_ENTITY_POINTS) {
			EXPECT_STREQ(game->activeEntities[i]->caption.c_str(), "50");
			EXPECT_EQ(static_cast<SSDPoints*>(game->activeEntities[i])->startColor, kuVec4(0, 1, 0, 1));
		}
	}
	// its explosion ends 300 ms later and takes it away
	Steps(18);
	// After 18 steps of 16 ms the explosion is 288 ms old, still short of its 300. The next step
	// makes it 304 and ends it, and the asteroid goes with it and frees its slot.
	EXPECT_GE(game->activeEntities.FindIndex(a), 0);
	Step();
	EXPECT_EQ(game->activeEntities.FindIndex(a), -1);
	EXPECT_FALSE(a->inUse);

	// a shot at nothing flies far into the screen and only counts as fired
	gui->SetCursor(400, 100);
	Step();
	ASSERT_EQ(game->gameStats.target, nullptr);
	Click();
	EXPECT_EQ(l.shotsFired, 3);
	EXPECT_EQ(l.shotsHit, 2);
	const SSDProjectile* wild = static_cast<SSDProjectile*>(game->activeEntities[game->activeEntities.Num() - 1]);
	// The cursor at (400, 100) lies 80 to the right of the centre and 140 above it. Eight times
	// that, at a depth of 3900, is where a shot without a target ends.
	EXPECT_EQ(wild->endPosition, kuVec3(8 * 80, 8 * 140, 3900));
	Step();
	// Two hits in three shots is 66.7 percent, shown without rounding up. The step before it is
	// needed because the state keys are refreshed with each frame.
	EXPECT_EQ(State("player_accuracy"), "66%");
	// the second button, and any button while stopped, fires nothing
	Click(K_MOUSE2);
	EXPECT_EQ(l.shotsFired, 3);
	game->StopGame();
	Click();
	EXPECT_EQ(l.shotsFired, 3);
}

TEST_F(GameSSDTest, AShotAfterItsTargetWentAwayHitsNothing) {
	Quiet();
	SSDAsteroid* a = Asteroid(kuVec3(0, 0, 400));
	Aim(a->position);
	a->destroyed = true;  // under the cursor when aimed at, released at the end of the same update
	Step();
	EXPECT_EQ(game->activeEntities.FindIndex(a), -1);
	// The target has to be forgotten when its entity is released. The slot has gone back to the
	// pool, and the click below would otherwise strike an entity that is no longer in play or has
	// become another one.
	EXPECT_EQ(game->gameStats.target, nullptr);
	Click();
	EXPECT_EQ(game->gameStats.levelStats.shotsFired, 1);
	EXPECT_EQ(game->gameStats.levelStats.shotsHit, 0);
	EXPECT_EQ(Count(SSD_ENTITY_EXPLOSION), 0);
	EXPECT_FALSE(a->inUse);
}

TEST_F(GameSSDTest, ShootingAnAstronautCostsItsPenaltyAndAPowerupOpensThenBursts) {
	Quiet();
	SSDAstronaut* n = Astronaut(kuVec3(0, 0, 800));
	Aim(n->position);
	Step();
	ASSERT_EQ(game->gameStats.target, n);
	Click();
	EXPECT_EQ(game->gameStats.levelStats.astronautsKilled, 1);
	// Level 0 charges 50 for a killed astronaut. The score may fall below zero, and the loss is
	// shown as a red text where a gain is green.
	EXPECT_EQ(game->gameStats.score, -50);
	EXPECT_TRUE(n->shotProof);
	Step();
	EXPECT_EQ(State("save_accuracy"), "0%");
	EXPECT_EQ(State("player_score"), "-50");
	const SSDEntity* text = nullptr;
	for (int i = 0; i < game->activeEntities.Num(); i++) {
		if (game->activeEntities[i]->entityType == SSD_ENTITY_POINTS) {
			text = game->activeEntities[i];
		}
	}
	ASSERT_NE(text, nullptr);
	EXPECT_STREQ(text->caption.c_str(), "-50");
	EXPECT_EQ(static_cast<const SSDPoints*>(text)->startColor, kuVec4(1, 0, 0, 1));

	// The astronaut and its text are cleared away so that nothing but the power-up can become the
	// target.
	game->ResetEntities();
	SSDPowerup* p = Powerup(kuVec3(-100, 50, 600), SSDPowerup::POWERUP_TYPE_DAMAGE, false);
	Aim(p->position);
	Step();
	ASSERT_EQ(game->gameStats.target, p);
	Click();
	EXPECT_EQ(p->powerupState, SSDPowerup::POWERUP_STATE_OPEN);
	EXPECT_STREQ(p->materialPath.c_str(), "game/SSD/powerupDamageOpen");
	EXPECT_EQ(game->gameStats.levelStats.shotsHit, 2);  // a closed power-up counts as a hit
	// Opening is not the end of a power-up: it must stay open to shots, so that the second click
	// can burst it.
	EXPECT_FALSE(p->shotProof);
	Step();
	ASSERT_EQ(game->gameStats.target, p);
	sounds.world.plays.clear();
	Click();
	EXPECT_TRUE(p->shotProof);
	// Both flags are needed during the burst: one keeps further shots off, the other keeps the
	// power-up from giving its effect if it arrives before the explosion has ended.
	EXPECT_TRUE(p->harmless);
	EXPECT_TRUE(HeardStart("arcade_explode"));
	Steps(21);
	EXPECT_EQ(game->activeEntities.FindIndex(p), -1);
	EXPECT_EQ(game->gameStats.health, 100);  // burst, it gives nothing
}

TEST_F(GameSSDTest, WhatReachesThePlayerStrikesOrFliesPast) {
	Quiet();
	// At a depth of 50 an asteroid has reached the player, and at 101 it has not. Whether it
	// strikes then depends on its place: x 300 lies within the 320 of the play area, while x 400
	// with a half width of 30 does not.
	SSDAsteroid* hit = Asteroid(kuVec3(300, 200, 50));
	SSDAsteroid* past = Asteroid(kuVec3(400, 0, 50));  // its box, 30 wide, ends short of 320
	SSDAsteroid* far = Asteroid(kuVec3(0, 0, 101));
	// Events raised earlier are cleared, so the check after the step answers for this strike
	// alone.
	Event("playerDamage");
	sounds.world.plays.clear();
	Step();
	EXPECT_EQ(game->gameStats.health, 90);
	EXPECT_EQ(State("player_health"), "90");
	EXPECT_TRUE(Event("playerDamage"));
	EXPECT_TRUE(hit->harmless);
	EXPECT_TRUE(HeardStart("arcade_explode"));
	EXPECT_EQ(game->activeEntities.FindIndex(past), -1);
	EXPECT_GE(game->activeEntities.FindIndex(far), 0);
	// a strike at the last of the health ends the game; the entities stay
	game->gameStats.health = 5;
	Asteroid(kuVec3(0, 0, 0));
	Step();
	// The damage of 10 is taken from 5 in full: the health is not held at zero.
	EXPECT_EQ(game->gameStats.health, -5);
	EXPECT_FALSE(game->gameStats.running);
	EXPECT_TRUE(Event("gameOver"));
	const int listed = game->activeEntities.Num();
	Step();
	// A stopped game no longer updates its entities, so the list must stay the same length over
	// another frame.
	EXPECT_EQ(game->activeEntities.Num(), listed);
	// going on restores health and keeps the rest
	Named("continue");
	Step();
	EXPECT_TRUE(game->gameStats.running);
	EXPECT_EQ(game->gameStats.health, 100);
	// A request variable is put back once it has been carried out. Left on, it would restore the
	// health again in each following frame.
	EXPECT_FALSE(game->continueGame);
}

TEST_F(GameSSDTest, RescuesCompleteTheLevelWithItsBonusesAndTheLastCompletesTheGame) {
	Quiet();
	SSDLevelStats& l = game->gameStats.levelStats;
	l.shotsFired = 4;
	l.shotsHit = 3;
	// One of the level's two astronauts counts as saved, so the rescue below is the one that
	// completes it.
	l.astronautsSaved = 1;
	game->gameStats.score = 1000;
	// The super blaster is running when the level ends, so the test can see that completing a
	// level also switches it off. Its start event is cleared so that it does not stay behind.
	game->StartSuperBlaster();
	Event("startSuperBlaster");
	Astronaut(kuVec3(0, 0, 60));
	sounds.world.plays.clear();
	Step();
	EXPECT_TRUE(HeardStart("arcade_capture"));
	EXPECT_EQ(l.astronautsSaved, 2);
	// the rescue's own points come before the bonuses: 75 % gives 500, 100 % gives 1000
	EXPECT_EQ(game->gameStats.preBonusScore, 1100);
	EXPECT_EQ(State("player_accuracy_score"), "500");
	EXPECT_EQ(State("save_accuracy_score"), "1000");
	EXPECT_EQ(game->gameStats.score, 2600);
	EXPECT_FALSE(game->gameStats.running);
	EXPECT_EQ(game->gameStats.nextLevel, 1);
	EXPECT_EQ(game->gameStats.weaponIndex, 0);
	EXPECT_EQ(game->superBlasterEnd, 0);
	EXPECT_TRUE(Event("stopSuperBlaster"));
	EXPECT_TRUE(Event("levelComplete"));
	EXPECT_FALSE(Event("gameComplete"));
	EXPECT_EQ(State("nextLevel"), "2");
	EXPECT_EQ(State("level_complete"), "2/2");

	// the last level: one rescue, no shots, so no accuracy bonus
	Named("begin");
	Step();
	EXPECT_EQ(game->gameStats.currentLevel, 1);
	EXPECT_EQ(game->activeEntities.Num(), 3);  // the entities of the last level went
	// The new level spawned its first entities in the step above, so they are dropped and further
	// spawns put off, just as Quiet does for the first level.
	game->ResetEntities();
	l.nextAsteroidTime = l.nextAstronautTime = l.nextPowerupTime = INT_MAX;
	Astronaut(kuVec3(0, 0, 60));
	Step();
	EXPECT_TRUE(Event("gameComplete"));
	EXPECT_FALSE(Event("levelComplete"));
	EXPECT_EQ(game->gameStats.nextLevel, 2);
	EXPECT_EQ(State("player_accuracy_score"), "0");
	// The score carries over from the first level: 2600, then 150 for the rescue at this level's
	// rate and 1000 for saving everyone met.
	EXPECT_EQ(game->gameStats.score, 2600 + 150 + 1000);
}

TEST_F(GameSSDTest, LevelBonusesGiveTwentyPointsForEachPercentAboveHalf) {
	Quiet();
	const struct {
		int hits, shots, saved, killed;
		int accuracy, rescue;
	} cases[] = {
	    {3, 4, 1, 1, 500, 0},                     // 75 %, and a half of the astronauts gives nothing
	    {1, 2, 3, 1, 0, 500},                     // the ratios truncate before 50 comes off
	    {2, 3, 2, 1, 320, 320},                   // 66 %
	    {0, 0, 0, 0, 0, 0},                       // nothing fired, nobody met
	    {1, 5, 0, 4, 0, 0},                       // below half
	    {INT_MAX, 1, INT_MAX, 0, INT_MAX, 1000},  // a restored record's counts do not overflow
	};
	// A bonus is the whole percentage less 50, times 20, and never below 0. For 2 of 3 the
	// percentage is 66, which gives 16 * 20 = 320. The last case would pass the range of an int,
	// so it is held at INT_MAX.
	for (const auto& c : cases) {
		SSDLevelStats& l = game->gameStats.levelStats;
		l.shotsHit = c.hits;
		l.shotsFired = c.shots;
		l.astronautsSaved = c.saved;
		l.astronautsKilled = c.killed;
		game->gameStats.score = 7;
		game->gameStats.nextLevel = 0;
		// The game is set running again for each case, since a completed level stops it. The
		// counts set above are kept by StartGame, and nextLevel went back to 0 so that every case
		// finishes the first level.
		game->StartGame();
		game->LevelComplete();
		EXPECT_EQ(State("player_accuracy_score"), std::to_string(c.accuracy)) << c.hits << "/" << c.shots;
		EXPECT_EQ(State("save_accuracy_score"), std::to_string(c.rescue)) << c.saved << "/" << c.killed;
		EXPECT_EQ(game->gameStats.preBonusScore, 7);
		EXPECT_FALSE(game->gameStats.running);
	}
}

TEST_F(GameSSDTest, TwoRescuesInOneUpdateCompleteTheLevelOnce) {
	Quiet();
	game->gameStats.levelStats.astronautsSaved = 1;
	Astronaut(kuVec3(-100, 0, 60));
	Astronaut(kuVec3(100, 0, 60));
	Step();
	// Both astronauts count as saved, but the level moves on by one. The first rescue stops the
	// game, and a second completion in the same update would have taken nextLevel to 2 and raised
	// gameComplete.
	EXPECT_EQ(game->gameStats.levelStats.astronautsSaved, 3);
	EXPECT_EQ(game->gameStats.nextLevel, 1);
	EXPECT_TRUE(Event("levelComplete"));
	EXPECT_FALSE(Event("gameComplete"));
}

TEST_F(GameSSDTest, OpenPowerupsGiveTheirEffectOnArrival) {
	const struct {
		int kind;
		const char* event;
		std::function<void(kuGameSSDWindow*)> check;
	} cases[] = {
	    {SSDPowerup::POWERUP_TYPE_HEALTH, nullptr, [](kuGameSSDWindow* g) { EXPECT_EQ(g->gameStats.health, 60); }},
	    {SSDPowerup::POWERUP_TYPE_SUPER_BLASTER, "startSuperBlaster",
	     [](kuGameSSDWindow* g) {
		     EXPECT_EQ(g->gameStats.weaponIndex, 1);
		     EXPECT_EQ(g->superBlasterEnd, g->gameTime + 10000);
	     }},
	    {SSDPowerup::POWERUP_TYPE_DAMAGE_NUKE, "nuke",
	     [](kuGameSSDWindow* g) {
		     EXPECT_EQ(g->gameStats.levelStats.asteroidsDestroyed, 1);
		     EXPECT_EQ(g->gameStats.score, 50);
		     // The pools are cleared before each case, so the asteroid placed there is sure to sit
		     // in slot 0.
		     const SSDEntity* a = &SSDAsteroid::asteroidPool[0];
		     EXPECT_TRUE(a->shotProof);
		     // The nuke destroys and scores the asteroid but does not make it harmless, unlike a
		     // power-up that is shot open and then burst.
		     EXPECT_FALSE(a->harmless);
	     }},
	    {SSDPowerup::POWERUP_TYPE_RESCUE_ALL, "rescueAll",
	     [](kuGameSSDWindow* g) {
		     EXPECT_EQ(g->gameStats.levelStats.astronautsSaved, 1);
		     EXPECT_EQ(g->gameStats.score, 100);
	     }},
	    {SSDPowerup::POWERUP_TYPE_BONUS_POINTS, nullptr,
	     [](kuGameSSDWindow* g) {
		     const int s = g->gameStats.score;
		     // The bonus is random, a whole number of hundreds from 100 to 500, so its form is
		     // checked and not one value.
		     EXPECT_TRUE(s >= 100 && s <= 500 && s % 100 == 0) << s;
	     }},
	    {SSDPowerup::POWERUP_TYPE_DAMAGE, "playerDamage",
	     [](kuGameSSDWindow* g) { EXPECT_EQ(g->gameStats.health, 40); }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.kind);
		// The window of the case before still holds slots, and the new one must find the pools
		// empty. Clearing them first also fixes which slots the helpers get.
		ClearPools();
		Quiet();
		// Half health leaves room both ways, so a gain shows as 60 and a loss as 40. Full health
		// would hide the gain.
		game->gameStats.health = 50;
		// The asteroid and the astronaut wait far away, where they neither strike nor arrive. They
		// are there for the nuke and the rescue of all to act on.
		Asteroid(kuVec3(0, 0, 2000));
		Astronaut(kuVec3(0, 0, 2500));
		SSDPowerup* p = Powerup(kuVec3(0, 0, 50), c.kind, true);
		Step();
		EXPECT_EQ(game->activeEntities.FindIndex(p), -1);
		if (c.event != nullptr) {
			EXPECT_TRUE(Event(c.event));
		}
		c.check(game);
	}
	// health is capped, and a closed power-up that arrives gives nothing
	game->gameStats.health = 95;
	Powerup(kuVec3(0, 0, 50), SSDPowerup::POWERUP_TYPE_HEALTH, true);
	Step();
	// A gain of 10 on 95 stops at 100.
	EXPECT_EQ(game->gameStats.health, 100);
	game->gameStats.health = 50;
	Powerup(kuVec3(0, 0, 50), SSDPowerup::POWERUP_TYPE_HEALTH, false);
	Step();
	EXPECT_EQ(game->gameStats.health, 50);
}

TEST_F(GameSSDTest, TheFlowVariablesTheSuperBlasterAndTheSoundChannels) {
	Quiet();
	Asteroid(kuVec3(0, 0, 2999.5f));
	Aim(kuVec3(0, 0, 2999.5f));
	Step();
	// The distance is cut down to whole hundreds, so even 2999.5 reads as 2900.
	EXPECT_EQ(State("target_info"), "2900 meters");
	// beginning and resetting in one frame ends stopped with everything zeroed
	game->gameStats.levelStats.shotsFired = 5;
	Named("begin");
	Named("reset");
	// Both requests wait for the same update. The reset has the last word, so the level just begun
	// is stopped and its counts are cleared, and both variables are put back.
	Step();
	EXPECT_FALSE(game->gameStats.running);
	EXPECT_EQ(game->gameStats.levelStats.shotsFired, 0);
	EXPECT_EQ(game->activeEntities.Num(), 0);
	EXPECT_FALSE(game->beginLevel);
	EXPECT_FALSE(game->resetGame);

	Quiet();
	game->StartSuperBlaster();
	const int end = game->superBlasterEnd;
	// The super blaster lasts 10000 ms, exactly 625 steps of 16, so the clock can land on the end
	// itself. The weapon is still there at that moment and goes with the following step.
	while (game->gameTime + 16 <= end) {
		Step();
	}
	ASSERT_EQ(game->gameTime, end);
	EXPECT_EQ(game->gameStats.weaponIndex, 1);  // not at equality
	EXPECT_EQ(State("super_blaster_time"), "0.00");
	Step();
	EXPECT_EQ(game->gameStats.weaponIndex, 0);
	EXPECT_EQ(game->superBlasterEnd, 0);
	EXPECT_TRUE(Event("stopSuperBlaster"));

	kuCommon* saved = common;
	// The sound is played by a direct call and not from within a frame, so common has to be
	// changed by hand here too.
	common = &sounds;
	sounds.world.plays.clear();
	const int first = game->soundChannel;
	for (int i = 0; i < 8; i++) {
		game->PlaySoundA("arcade_blaster");
	}
	common = saved;
	// Eight sounds take each channel from 0 to 7 once, wherever the first began, and the counter
	// returns to its start.
	EXPECT_EQ(game->soundChannel, first);
	for (int c = 0; c < 8; c++) {
		EXPECT_TRUE(Heard("arcade_blaster@" + std::to_string(c))) << c;
	}
}

TEST_F(GameSSDTest, AFrameDrawsFarToNearAndThenTheCrosshair) {
	Quiet();
	SSDAsteroid* mid = Asteroid(kuVec3(0, 0, 500));
	SSDAsteroid* near = Asteroid(kuVec3(0, 0, 200));
	SSDAsteroid* far = Asteroid(kuVec3(0, 0, 2000));
	for (SSDEntity* e : {(SSDEntity*)mid, (SSDEntity*)near, (SSDEntity*)far}) {
		e->rotation = 10;
	}
	// Each asteroid gets a different picture, because the recorder names what was drawn by its
	// material alone.
	near->SetMaterial("game/SSD/astronaut");
	far->SetMaterial("game/SSD/teleport");
	gui->SetCursor(100, 100);
	recorder->Reset();
	Step();
	recorder->Flush();
	ASSERT_EQ(game->activeEntities.Num(), 3);
	// The frame sorts the list by depth, nearest first, and draws it from the far end. That way
	// near things cover far ones, while a search from the front meets the nearest first.
	EXPECT_EQ(game->activeEntities[0], near);
	EXPECT_EQ(game->activeEntities[1], mid);
	EXPECT_EQ(game->activeEntities[2], far);
	std::vector<const kuMaterial*> drawn;
	for (const dcTris_t& t : recorder->tris) {
		drawn.push_back(t.material);
	}
	// Triangles are collected before pictures, so drawn keeps the order inside each of the two
	// lists, not the order between them.
	for (const dcPic_t& p : recorder->pics) {
		drawn.push_back(p.material);
	}
	ASSERT_GE(drawn.size(), 4u);
	const std::vector<const kuMaterial*> order = {far->material, mid->material, near->material};
	EXPECT_EQ(std::vector<const kuMaterial*>(drawn.begin(), drawn.begin() + 3), order);
	EXPECT_EQ(drawn.back(), game->crosshair.crosshairMaterial[0]);
}

TEST_F(GameSSDTest, APlayedGameRescuesItsAstronautsThroughBothLevels) {
	ASSERT_NE(Start(), nullptr);
	kuGameSSDWindow::random.SetSeed(77);
	// The cursor rests in a corner and nothing is ever shot, so the score comes from rescues
	// alone.
	gui->SetCursor(639, 0);
	Named("begin");
	int t = 100;
	// Asking for the event clears it, so the loop ends just once for it. The variable t is kept
	// for the second loop, which lets the time run on without going back.
	for (; t < 5000 && !Event("levelComplete"); t += 16) {
		StepAt(t);
	}
	ASSERT_LT(t, 5000);
	EXPECT_LT(t, 2000);  // fast astronauts arrive in about a second
	EXPECT_FALSE(game->gameStats.running);
	EXPECT_EQ(State("level_complete"), "2/2");
	EXPECT_EQ(State("nextLevel"), "2");
	EXPECT_EQ(game->gameStats.preBonusScore, 200);
	// Two rescues at 100 each and the full rescue bonus of 1000 make 1200. Without a shot there is
	// no accuracy bonus.
	EXPECT_EQ(game->gameStats.score, 200 + 1000);
	EXPECT_TRUE(HeardStart("arcade_capture"));
	EXPECT_EQ(game->gameStats.health, 100);

	Named("begin");
	for (; t < 10000 && !Event("gameComplete"); t += 16) {
		StepAt(t);
	}
	ASSERT_LT(t, 10000);
	EXPECT_EQ(game->gameStats.currentLevel, 1);
	EXPECT_EQ(game->gameStats.nextLevel, 2);
	EXPECT_EQ(State("nextLevel"), "3");
	EXPECT_EQ(game->gameStats.score, 1200 + 150 + 1000);
}

// A game in play with every kind of entity listed, saved at the end.
class GameSSDSaveTest : public GameSSDTest {
protected:
	void Played() {
		Quiet();
		kuGameSSDWindow::random.SetSeed(4242);
		SSDLevelStats& l = game->gameStats.levelStats;
		// Times of 0 make all three kinds due in the next update, so the record holds spawned
		// entities as well as the asteroid placed here.
		l.nextAsteroidTime = l.nextAstronautTime = l.nextPowerupTime = 0;
		SSDAsteroid* a = Asteroid(kuVec3(50, 50, 900), 3, 100);
		Steps(3);
		Aim(a->position);
		Step();
		ASSERT_EQ(game->gameStats.target, a);
		// The asteroid has a health of 3, and the first weapon takes 1 with each shot. This click
		// and the two in StartSuperBlasterAt destroy it, which is what puts a points text and its
		// explosion into the list.
		Click();
		StartSuperBlasterAt();
		// Five steps are 80 ms, less than the life of any of the explosions, so they are still
		// listed when the game is saved.
		Steps(5);
		ASSERT_GT(Count(SSD_ENTITY_EXPLOSION), 0);
		ASSERT_GT(Count(SSD_ENTITY_PROJECTILE), 0);
		ASSERT_GT(Count(SSD_ENTITY_POINTS), 0);
		ASSERT_GT(Count(SSD_ENTITY_ASTRONAUT), 0);
		ASSERT_GT(Count(SSD_ENTITY_POWERUP), 0);
	}
	void StartSuperBlasterAt() {
		Click();
		Click();
		game->StartSuperBlaster();
	}
	// The kind and the pool index together name an entity. Unlike its address alone, the pair can
	// be compared with what a record holds, and the order of the list is part of the comparison.
	std::vector<std::pair<int, int>> Slots() const {
		std::vector<std::pair<int, int>> s;
		for (int i = 0; i < game->activeEntities.Num(); i++) {
			s.push_back({game->activeEntities[i]->entityType, game->activeEntities[i]->poolIndex});
		}
		return s;
	}
};

TEST_F(GameSSDSaveTest, ARestoredGameContinuesAsItWasAndSavesTheSameBytes) {
	Played();
	const std::vector<char> bytes = Save(gui);
	const std::vector<std::pair<int, int>> slots = Slots();
	// The record does not carry the random state, so the test keeps it, together with the frame
	// time, and puts both back before playing the frames again.
	const int seed = kuGameSSDWindow::random.GetSeed();
	const int at = time;
	for (int i = 0; i < 60; i++) {
		Step();
	}
	const std::vector<char> later = Save(gui);
	// the same GUI, restored over what it played meanwhile, plays the same frames again
	ASSERT_TRUE(Restore(gui, bytes));
	EXPECT_EQ(Slots(), slots);
	// The target is not brought back by the restore; the next update finds it again from the
	// cursor.
	EXPECT_EQ(game->gameStats.target, nullptr);
	EXPECT_EQ(Save(gui), bytes);
	kuGameSSDWindow::random.SetSeed(seed);
	time = at;
	for (int i = 0; i < 60; i++) {
		Step();
	}
	EXPECT_EQ(Save(gui), later);

	// into a fresh GUI, once the first has let its slots go
	ASSERT_TRUE(Restore(gui, bytes));
	// The pools are shared, so the first game must let go of its slots before another window can
	// restore a record that names them.
	Named("reset");
	Step();
	kuUserInterfaceLocal* first = gui;
	ASSERT_NE(Start(), nullptr);
	ASSERT_TRUE(Restore(gui, bytes));
	EXPECT_EQ(Slots(), slots);
	EXPECT_EQ(Save(gui), bytes);
	for (int i = 0; i < game->activeEntities.Num(); i++) {
		// The owner is an address and cannot come from the record. It has to be set to the window
		// that did the restoring, not the one that saved.
		EXPECT_EQ(game->activeEntities[i]->owner, game);
	}
	(void)first;
}

TEST_F(GameSSDSaveTest, DamagedRecordsAreRefusedAndLeaveTheGameWhole) {
	Played();
	const std::vector<char> bytes = Save(gui);
	size_t recordEnd = 0;
	const size_t fields = GameFieldsAt(bytes, &recordEnd);
	const std::vector<std::pair<int, int>> slots = Slots();
	auto intAt = [&](size_t at) {
		int v;
		memcpy(&v, &bytes[at], 4);
		return v;
	};
	auto withInt = [&](size_t at, int v) {
		std::vector<char> b = bytes;
		memcpy(&b[at], &v, 4);
		return b;
	};
	// A list entry is a pair of a kind and an index, so repeating an entry means replacing both
	// numbers together.
	auto withInts = [&](size_t at, int v, int w) {
		std::vector<char> b = bytes;
		memcpy(&b[at], &v, 4);
		memcpy(&b[at + 4], &w, 4);
		return b;
	};
	// the layout: time 4, variables 8, crosshair 12, bounds 24, then the level count
	const size_t levelsAt = fields + 48, weaponsAt = levelsAt + 4 + 2 * 112, poolsAt = weaponsAt + 4 + 2 * 12 + 4 + 72;
	// The offsets are added up by hand, so the counts they should point at are checked first. If
	// the layout changes, the test stops here and does not damage some other field.
	ASSERT_EQ(intAt(levelsAt), 2);
	ASSERT_EQ(intAt(weaponsAt), 2);
	// Entity records hold strings and so differ in length. The two pools before the explosions are
	// written out alone to measure them.
	const size_t asteroidsBytes = Bytes([&](kuFile* f) { SSDAsteroid::WriteAsteroids(f, game); }).size();
	const size_t astronautsBytes = Bytes([&](kuFile* f) { SSDAstronaut::WriteAstronauts(f, game); }).size();
	const size_t explosionsAt = poolsAt + asteroidsBytes + astronautsBytes;
	ASSERT_GT(intAt(explosionsAt), 0);
	// A pool's part starts with the number of its entities, and each record begins with its slot,
	// so the first explosion's slot lies 4 bytes after the count.
	const int firstExplosion = intAt(explosionsAt + 4);
	const SSDExplosion& x = SSDExplosion::explosionPool[firstExplosion];
	// the entity record: 96 bytes and its two strings, then 24 of the explosion before the attached type
	const size_t attachedAt = explosionsAt + 8 + 96 + x.materialPath.Length() + x.caption.Length() + 24;
	ASSERT_EQ(intAt(attachedAt), x.attachedTo->entityType);
	// The active list closes the record: a count of 4 bytes and 8 bytes for each entry, measured
	// back from the end.
	const size_t listAt = recordEnd - 4 - 8 * slots.size();
	ASSERT_EQ(intAt(listAt), (int)slots.size());
	const struct {
		const char* what;
		std::vector<char> record;
	} cases[] = {
	    {"crosshair past the two", withInt(fields + 12, 2)},
	    {"negative level count", withInt(levelsAt, -1)},
	    {"huge level count", withInt(levelsAt, 1 << 30)},
	    {"negative weapon count", withInt(weaponsAt, -1)},
	    {"asteroid count past the pool", withInt(poolsAt, 65)},
	    {"asteroid slot past the pool", withInt(poolsAt + 4, 64)},
	    {"asteroid slot below the pool", withInt(poolsAt + 4, -1)},
	    {"asteroid record of another kind", withInt(poolsAt + 8, SSD_ENTITY_ASTRONAUT)},
	    {"explosion attached to an unknown kind", withInt(attachedAt, 9)},
	    {"explosion attached past the pool", withInt(attachedAt + 4, 64)},
	    {"list longer than the pools", withInt(listAt, (int)slots.size() + 1)},
	    {"list shorter than the pools", withInt(listAt, (int)slots.size() - 1)},
	    {"list entry of no kind", withInt(listAt + 4, 0)},
	    {"list entry past its pool", withInt(listAt + 8, 64)},
	    {"list entry twice", withInts(listAt + 12, slots[0].first, slots[0].second)},
	};
	for (const auto& c : cases) {
		// A record is refused as a whole. The slots in use, their order and the level count must
		// be the same after it as before, which means that checking comes ahead of taking any
		// slot.
		EXPECT_FALSE(Restore(gui, c.record)) << c.what;
		EXPECT_EQ(Slots(), slots) << c.what;
		EXPECT_EQ(game->levelCount, 2) << c.what;
	}
	EXPECT_EQ(Save(gui), bytes);
	// Cuts every 7 bytes land at changing places within the 4 byte fields, so both partly read
	// numbers and missing records are tried.
	for (size_t n = fields; n < bytes.size(); n += 7) {
		std::vector<char> cut(bytes.begin(), bytes.begin() + n);
		EXPECT_FALSE(Restore(gui, cut)) << n;
	}
	EXPECT_EQ(Slots(), slots);
	EXPECT_EQ(Save(gui), bytes);
	Step();

	// a slot another game holds is not taken over
	ASSERT_TRUE(Restore(gui, bytes));
	Named("reset");
	Step();
	kuUserInterfaceLocal* first = gui;
	kuGameSSDWindow* firstGame = game;
	ASSERT_NE(Start(), nullptr);
	SSDAsteroid* other = Asteroid(kuVec3(0, 0, 100));
	// The saved game also used asteroid slot 0, so the two games now want the same slot.
	ASSERT_EQ(other->poolIndex, 0);
	game = firstGame;
	testCommon.Clear();
	EXPECT_FALSE(Restore(first, bytes));
	EXPECT_TRUE(Warned("held by another game"));
	// The slot stays with the game that holds it, and the refused restore leaves the first game
	// with an empty list, as the reset had left it.
	EXPECT_TRUE(other->inUse);
	EXPECT_NE(other->owner, firstGame);
	EXPECT_EQ(firstGame->activeEntities.Num(), 0);
}

TEST_F(GameSSDSaveTest, ARecordAndADataTextReadUnderEveryFailedAllocation) {
	Played();
	const std::vector<char> bytes = Save(gui);
	// The record goes back into the game that wrote it, over its own entities, so a failed attempt
	// must also leave their slots as they were.
	const int runs = SweepRestore(bytes);
	EXPECT_GT(runs, 1);
	EXPECT_EQ(Save(gui), bytes);
	const int parses = kuTestSweepAllocationFailures([&]() {
		// The record is cleared before each attempt, so values from an earlier one cannot make a
		// failed parse look good. In the text the tenth number is the damage and the eleventh the
		// points.
		game->asteroidData[1] = SSDAsteroidData{};
		game->ParseAsteroidData(1, "1 2 3 4 5 6 7 8 9 10 11");
		return game->asteroidData[1].points == 11 && game->asteroidData[1].damage == 10;
	});
	EXPECT_GT(parses, 1);
}

}  // namespace
