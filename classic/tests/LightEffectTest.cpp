// Sector light effects on rooms in a row: each effect's timing and levels with its gameplay random numbers drawn
// at the tics and in the order they must be, the effects next to a moving floor, and the light line actions.
// Level tics run through the ticker.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "classic/Globals.h"
#include "classic/p_movers.h"
#include "classic/tests/MoverTestLevel.h"

namespace {

// Tests spawn their effects by hand after Load, so the spawn order, and with it the order of the
// random draws, is each test's own choice. Run then plays the tics one at a time.
class LightEffectTest : public testing::Test {
protected:
	// Room 1 (tag 2) with the given light between rooms 0 and 2.
	void Load(int left, int middle, int right, int rooms = 3) {
		// Three sectors are written below, so rooms must be at least 3; further rooms keep the
		// light that Rooms gave them.
		kuWadWriter::map_t map = kuWadWriter::Rooms(rooms);
		map.sectors[0].light = (int16_t)left;
		map.sectors[1].light = (int16_t)middle;
		map.sectors[2].light = (int16_t)right;
		level.Load(map);
	}
	int Light(int sector) { return level.Sector(sector).lightLevel; }
	// Light levels of room 1 after each of the next count tics, and the tics on which a random number was drawn.
	struct run_t {
		std::vector<int> lights;
		std::vector<int> drawTics;
	};
	run_t Run(int count, int sector = 1) {
		run_t run;
		for (int i = 0; i < count; i++) {
			// The index moves when a gameplay number is drawn, so comparing it around the tic
			// reveals the draw. lights[t - 1] is the level after tic t.
			const int index = g->prndIndex;
			level.Tic();
			run.lights.push_back(Light(sector));
			if (g->prndIndex != index) {
				run.drawTics.push_back(level.tic);
			}
		}
		return run;
	}

	kuMoverLevel level;
};

TEST_F(LightEffectTest, FireFlickerDrawsEveryFourthTic) {
	Load(100, 200, 160);
	level.Sector(1).special = 17;
	const int index = g->prndIndex;
	P_SpawnFireFlicker(&level.Sector(1));
	EXPECT_EQ(g->prndIndex, index) << "spawning draws nothing";
	EXPECT_EQ(level.Sector(1).special, 0);
	// Taken after the spawn, which draws nothing, so r[0] is the number used on tic 4.
	const std::vector<int> r = kuMoverLevel::NextRandoms(5);
	const run_t run = Run(20);
	EXPECT_EQ(run.drawTics, (std::vector<int>{4, 8, 12, 16, 20}));
	// A drawn level holds until the next draw. Tic 9 reads r[9 / 4 - 1] = r[1], the number from
	// tic 8; if its low two bits are 2 the room shows 200 - 32 = 168.
	for (int t = 1; t <= 20; t++) {
		// the darker neighbour is far below: the level is the maximum less 0, 16, 32 or 48
		const int expected = t < 4 ? 200 : 200 - (r[t / 4 - 1] & 3) * 16;
		EXPECT_EQ(run.lights[t - 1], expected) << "tic " << t;
	}
}

TEST_F(LightEffectTest, FireFlickerWithoutADarkerNeighbourRisesAboveItsLevel) {
	Load(200, 160, 160);
	// The darkest neighbour equals the room's own 160, so the minimum of 176 lies above the
	// maximum. A drop of 0 to 48 from 160 always falls below 176, which is why tic 4 must show
	// 176.
	P_SpawnFireFlicker(&level.Sector(1));
	const run_t run = Run(400);
	EXPECT_EQ(run.lights[3], 176) << "the first change always goes to the minimum, 16 above";
	const std::set<int> seen(run.lights.begin(), run.lights.end());
	EXPECT_EQ(seen, (std::set<int>{160, 176}));
}

TEST_F(LightEffectTest, LightFlashAlternatesRandomSpells) {
	Load(100, 200, 160);
	// The numbers are read before the spawn here, because the spawn itself uses r[0].
	const std::vector<int> r = kuMoverLevel::NextRandoms(4);
	const int index = g->prndIndex;
	P_SpawnLightFlash(&level.Sector(1));
	EXPECT_EQ(g->prndIndex, (index + 1) & 0xff) << "the first spell is drawn at the spawn";
	// bright spells last (r & 64) + 1 tics: 1 or 65; dark ones (r & 7) + 1
	const int firstDark = (r[0] & 64) + 1;
	// With r[0] & 64 = 0, r[1] & 7 = 3 and r[2] & 64 = 64 the room goes dark on tic 1, bright on
	// tic 5 and dark again on tic 70, drawing once at each change.
	const int firstBright = firstDark + (r[1] & 7) + 1;
	const int secondDark = firstBright + (r[2] & 64) + 1;
	const run_t run = Run(secondDark);
	EXPECT_EQ(run.drawTics, (std::vector<int>{firstDark, firstBright, secondDark}));
	for (int t = 1; t <= secondDark; t++) {
		const int expected = t < firstDark || (t >= firstBright && t < secondDark) ? 200 : 100;
		EXPECT_EQ(run.lights[t - 1], expected) << "tic " << t;
	}
}

TEST_F(LightEffectTest, StrobesKeepTheirDarkAndBrightTimes) {
	struct strobeCase_t {
		const char* what;
		int neighbour;  // both neighbours' light
		int darkTime;
		int inSync;
		int darkLevel;
	};
	const strobeCase_t cases[] = {
	    {"fast, out of step", 100, FASTDARK, 0, 100},
	    {"slow, out of step", 100, SLOWDARK, 0, 100},
	    {"fast, in step", 100, FASTDARK, 1, 100},
	    {"without a darker neighbour it goes fully dark", 200, SLOWDARK, 1, 0},
	};
	for (const strobeCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load(c.neighbour, 160, c.neighbour);
		level.Sector(1).special = 2;
		const std::vector<int> r = kuMoverLevel::NextRandoms(1);
		const int index = g->prndIndex;
		P_SpawnStrobeFlash(&level.Sector(1), c.darkTime, c.inSync);
		EXPECT_EQ(g->prndIndex, c.inSync ? index : (index + 1) & 0xff);
		EXPECT_EQ(level.Sector(1).special, 0);
		// An in-step strobe turns dark on the first tic, an out-of-step one on tic 1 to 8: with
		// r[0] & 7 = 4 it is tic 5.
		const int firstDark = c.inSync ? 1 : (r[0] & 7) + 1;
		const int bright = firstDark + c.darkTime;
		const int secondDark = bright + STROBEBRIGHT;
		const run_t run = Run(secondDark + 1);
		EXPECT_TRUE(run.drawTics.empty()) << "strobes draw only when they start";
		for (int t = 1; t <= secondDark + 1; t++) {
			const int expected = t < firstDark || (t >= bright && t < secondDark) ? 160 : c.darkLevel;
			EXPECT_EQ(run.lights[t - 1], expected) << "tic " << t;
		}
	}
}

TEST_F(LightEffectTest, GlowsRunBetweenTheirLimitsHoldingEachTurn) {
	Load(100, 160, 200);
	P_SpawnGlowingLight(&level.Sector(1));
	// The steps are 8. 104 - 8 = 96 would pass the minimum of 100, so that step is taken back and
	// 104 shows twice; at the top 160 is taken back in the same way and 152 shows twice.
	EXPECT_EQ(Run(16).lights,
	          (std::vector<int>{152, 144, 136, 128, 120, 112, 104, 104, 112, 120, 128, 136, 144, 152, 152, 144}));

	Load(104, 160, 200);
	P_SpawnGlowingLight(&level.Sector(1));
	EXPECT_EQ(Run(9).lights, (std::vector<int>{152, 144, 136, 128, 120, 112, 112, 120, 128}))
	    << "a minimum the steps meet exactly is never shown";

	Load(160, 160, 200);
	P_SpawnGlowingLight(&level.Sector(1));
	EXPECT_EQ(Run(6).lights, (std::vector<int>(6, 160))) << "no darker neighbour: it holds its level";
}

TEST_F(LightEffectTest, EffectsDrawTheirNumbersInThinkerOrder) {
	// Room 1 is dark enough that neither flicker is held at its minimum, so both levels expose the
	// number drawn: the lowest possible is 180 - 48 = 132, above 100 + 16.
	Load(200, 100, 180);
	P_SpawnFireFlicker(&level.Sector(2));
	P_SpawnFireFlicker(&level.Sector(0));
	const std::vector<int> r = kuMoverLevel::NextRandoms(2);
	level.Tics(4);
	EXPECT_EQ(Light(2), 180 - (r[0] & 3) * 16) << "spawned first, draws first";
	EXPECT_EQ(Light(0), 200 - (r[1] & 3) * 16);
}

TEST_F(LightEffectTest, LightsRunBesideAMovingFloor) {
	Load(100, 160, 160);
	ASSERT_EQ(EV_DoFloor(level.TaggedLine(2), floorRaise24), 1);
	void* floor = level.Sector(1).specialData;
	P_SpawnGlowingLight(&level.Sector(1));
	// The glow must not overwrite the pointer that ties the sector to its floor mover.
	EXPECT_EQ(level.Sector(1).specialData, floor);
	level.Tics(4);
	EXPECT_EQ(Light(1), 128);
	EXPECT_EQ(level.Sector(1).floorHeight, 4 * FRACUNIT);

	// a strobe line skips sectors with a mover; two strobing specials give two strobes
	Load(100, 160, 160, 4);
	// Room 3 gets its floor through its own tag 4 and only then takes tag 2, so the strobe line
	// finds one free room and one busy one.
	ASSERT_EQ(EV_DoFloor(level.TaggedLine(4, 0, 3), floorRaise24), 1);  // room 3
	level.Sector(3).tag = 2;
	line_s* line = level.TaggedLine(2);
	EV_StartLightStrobing(line);
	ASSERT_EQ(kuMoverLevel::Thinkers(T_StrobeFlash), 1);
	const strobe_t* strobe = nullptr;
	for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
		if (t->function == T_StrobeFlash) {
			strobe = (const strobe_t*)t;
		}
	}
	EXPECT_EQ(strobe->sector, &level.Sector(1));
	EXPECT_EQ(strobe->darkTime, SLOWDARK);
	EXPECT_EQ(strobe->brightTime, STROBEBRIGHT);
	EXPECT_EQ(strobe->minLight, 100);
	EXPECT_EQ(strobe->maxLight, 160);
	// A strobe does not mark its sector busy, so the second call adds another to room 1 while room
	// 3 is still refused.
	EV_StartLightStrobing(line);
	EXPECT_EQ(kuMoverLevel::Thinkers(T_StrobeFlash), 2);
}

// Rooms 1 and 3 share a tag: room 1 lies between rooms 0 and 2, room 3 beside room 2.
TEST_F(LightEffectTest, LightLineActions) {
	struct actionCase_t {
		const char* what;
		int level;  // -1: lights off; else the level turned on
		int room1, room3;
	};
	const actionCase_t cases[] = {
	    {"off: the darkest of itself and its neighbours", -1, 90, 120},
	    {"on to a level", 35, 35, 35},
	    {"on to the brightest neighbour of the first sector, for both", 0, 200, 200},
	};
	for (const actionCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = kuWadWriter::Rooms(4);
		const int lights[4] = {200, 160, 120, 150};
		for (int s = 0; s < 4; s++) {
			map.sectors[s].light = (int16_t)lights[s];
		}
		map.sectors[0].light = 90;
		if (c.level == 0) {
			map.sectors[0].light = 200;
		}
		map.sectors[3].tag = 2;
		level.Load(map);
		line_s* line = level.TaggedLine(2);
		if (c.level < 0) {
			EV_TurnTagLightsOff(line);
		} else {
			// With level 0 the 200 found beside room 1 is kept for room 3 as well, whose own
			// neighbour has only 120.
			EV_LightTurnOn(line, c.level);
		}
		EXPECT_EQ(Light(1), c.room1);
		EXPECT_EQ(Light(3), c.room3);
		EXPECT_EQ(Light(2), 120) << "untagged";
	}
}

}  // namespace
