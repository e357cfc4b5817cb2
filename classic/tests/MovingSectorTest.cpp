// Moving sectors on small levels of rooms in a row: the neighbour searches, the plane step, each door, floor,
// stair, ceiling and lift kind with its timing and sounds, things in the way, stopping and restarting by tag,
// and the limits of the active lists. Level tics run through the ticker.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/p_mobj.h"
#include "classic/p_movers.h"
#include "classic/tests/MoverTestLevel.h"

namespace {

// One map unit in fixed point. Heights in the case tables are plain whole units and get multiplied
// by U where they are compared with a sector, while speeds and some destinations already carry the
// factor, so check a column's type before adding a row.
const fixed16_t U = FRACUNIT;
typedef std::vector<std::pair<int, int>> timeline_t;  // (tic, sound) pairs

// Tests follow one pattern: describe a map with Rooms and SetHeights, hand it to level.Load, start
// a mover by calling its EV_ function on a tagged line, then run tics and compare heights, sounds
// and the tic at which the sector became free. Map edits must come before Load, which builds the
// level from them; Spawn, SpawnPlayer, SectorSounds and Mover work on the loaded level. A sound
// started before the first tic is labelled 0, and one started during the n-th tic is labelled n.
class MovingSectorTest : public testing::Test {
protected:
	static kuWadWriter::map_t Rooms(int count) { return kuWadWriter::Rooms(count); }
	// Finds the k-th two-sided line, counting from 1, in the map description, so that a test can
	// edit its sides before loading. It walks the lines in order, as kuMoverLevel::Join does on
	// the loaded level, so the same k names the same join. Returns -1 when there are fewer than k
	// joins.
	static int JoinIndex(const kuWadWriter::map_t& map, int k) {
		int seen = 0;
		for (size_t i = 0; i < map.lines.size(); i++) {
			if ((map.lines[i].flags & 4) && ++seen == k) {
				return (int)i;
			}
		}
		return -1;
	}
	// Heights are whole map units stored as 16-bit values. Only the description changes, so a
	// level that is already loaded is not affected.
	static void SetHeights(kuWadWriter::map_t& map, int sector, int floor, int ceiling) {
		map.sectors[sector].floor = (int16_t)floor;
		map.sectors[sector].ceiling = (int16_t)ceiling;
	}
	// The sounds played at the sector, as (tic, sound) pairs.
	timeline_t SectorSounds(int sector) {
		timeline_t out;
		// Sector sounds are recognised by the address of the sector's soundOrg, so an "oof" that
		// comes from a player or from no origin is left out of the timeline.
		for (const kuMoverLevel::sound_t& s : level.SoundsFrom(&g->sectorArray[sector].soundOrg)) {
			out.push_back({s.tic, s.sfx});
		}
		return out;
	}
	mobj_t* Spawn(mobjtype_t type, int x, int y) { return P_SpawnMobj(x * U, y * U, SPAWN_ON_FLOOR, type); }
	// A player's body for player 0, the console player, not moved by the ticker.
	mobj_t* SpawnPlayer(int x, int y) {
		// The link is made both ways: door code reaches the player's cards and message through
		// mo->player, and other code finds the body through players[0].mo.
		mobj_t* mo = Spawn(MT_PLAYER, x, y);
		mo->player = &g->players[0];
		g->players[0].mo = mo;
		g->consolePlayer = 0;
		return mo;
	}
	// An unchecked cast of the sector's current mover. The caller must name the type that was
	// really started; the result is null once the sector is free. Take the pointer while the mover
	// lives, because it is not cleared when the mover ends.
	template <class T>
	static T* Mover(const sector_t& sec) {
		return (T*)sec.specialData;
	}

	kuMoverLevel level;
};

// ---- neighbour searches

TEST_F(MovingSectorTest, NeighbourSearchesOnALevel) {
	kuWadWriter::map_t map = Rooms(4);
	SetHeights(map, 0, -16, 100);
	SetHeights(map, 1, 0, 128);
	SetHeights(map, 2, 40, 200);
	SetHeights(map, 3, 8, 50);  // not a neighbour of room 1
	map.sectors[0].light = 90;
	map.sectors[2].light = 200;
	// Two sectors share tag 7 with an untagged room between them, so the tag search below has to
	// resume after a hit instead of stopping at the first one.
	map.sectors[1].tag = map.sectors[3].tag = 7;
	level.Load(map);
	sector_t* s1 = &level.Sector(1);
	EXPECT_EQ(P_FindLowestFloorSurrounding(s1), -16 * U);
	EXPECT_EQ(P_FindHighestFloorSurrounding(s1), 40 * U);
	// Picks the lowest of the neighbour floors that lie above the given height. Above 0 there is
	// only 40, since -16 is lower; above -100 both count and -16 is the nearer one.
	EXPECT_EQ(P_FindNextHighestFloor(s1, 0), 40 * U);
	EXPECT_EQ(P_FindNextHighestFloor(s1, -100 * U), -16 * U);
	EXPECT_EQ(P_FindNextHighestFloor(s1, 40 * U), 40 * U) << "nothing higher: the height itself";
	EXPECT_EQ(P_FindLowestCeilingSurrounding(s1), 100 * U);
	EXPECT_EQ(P_FindHighestCeilingSurrounding(s1), 200 * U);
	// The second argument is the starting maximum. From 160 the neighbours 90 and 200 bring it
	// down to 90; from 50 neither is darker, so 50 comes back.
	EXPECT_EQ(P_FindMinSurroundingLight(s1, 160), 90);
	EXPECT_EQ(P_FindMinSurroundingLight(s1, 50), 50);
	EXPECT_EQ(P_FindLowestFloorSurrounding(&level.Sector(0)), -16 * U) << "starts at its own floor";

	line_s tagged = {};
	tagged.tag = 7;
	// The search starts after the index passed in, so -1 begins at sector 0. Feeding each result
	// back in gives 1, then 3, then -1 for no more, which is the loop a caller uses to visit all
	// tagged sectors.
	EXPECT_EQ(P_FindSectorFromLineTag(&tagged, -1), 1);
	EXPECT_EQ(P_FindSectorFromLineTag(&tagged, 1), 3);
	EXPECT_EQ(P_FindSectorFromLineTag(&tagged, 3), -1);

	// room 1's lines: its two walls, then the joins with room 0 (room 1 in front) and room 2 (room 1 behind)
	ASSERT_EQ(s1->lineCount, 4);
	EXPECT_FALSE(twoSided(1, 0));
	EXPECT_TRUE(twoSided(1, 2));
	EXPECT_EQ(getSector(1, 2, 0), s1);
	EXPECT_EQ(getSector(1, 2, 1), &level.Sector(0));
	EXPECT_EQ(getSector(1, 3, 0), &level.Sector(2));
	EXPECT_EQ(getSide(1, 0, 1), nullptr) << "a wall has no second side";
	EXPECT_EQ(getNextSector(s1->lines[0], s1), nullptr);
	// The same line gives the sector on the other side of whichever sector is passed, so the
	// answer flips between room 2 and room 1.
	EXPECT_EQ(getNextSector(s1->lines[3], s1), &level.Sector(2));
	EXPECT_EQ(getNextSector(s1->lines[3], &level.Sector(2)), s1);
}

// Sectors and lines of our own, for the starting values and the limits of the searches.
TEST_F(MovingSectorTest, NeighbourSearchesStartValuesAndLimits) {
	sector_t own = {};
	sector_t others[24] = {};
	line_s lines[24] = {};
	line_s* list[24];
	// Builds a sector with count two-sided neighbours. Each call resets the lines it uses, which
	// undoes earlier edits to flags and back sides, but it leaves the heights and light of the
	// others array as the previous step set them.
	auto link = [&](int count) {
		for (int i = 0; i < count; i++) {
			lines[i] = line_s();
			lines[i].flags = ML_TWOSIDED;
			lines[i].frontSector = &own;
			lines[i].backSector = &others[i];
			list[i] = &lines[i];
		}
		own.lines = list;
		own.lineCount = count;
	};

	link(0);
	EXPECT_EQ(P_FindHighestFloorSurrounding(&own), -500 * U);
	// With no neighbour to lower it, the search returns its starting value, the largest
	// fixed-point number.
	EXPECT_EQ(P_FindLowestCeilingSurrounding(&own), 0x7fffffff);
	EXPECT_EQ(P_FindHighestCeilingSurrounding(&own), 0);

	link(2);
	others[0].floorHeight = others[1].floorHeight = -600 * U;
	others[0].ceilingHeight = others[1].ceilingHeight = -10 * U;
	EXPECT_EQ(P_FindHighestFloorSurrounding(&own), -500 * U) << "-500 is the floor of the search";
	EXPECT_EQ(P_FindHighestCeilingSurrounding(&own), 0) << "0 is the floor of the search";

	// a two-sided line that lost its back side, and a one-sided line, lead nowhere
	link(3);
	// Neighbours 0 and 1 still have floor -600, ceiling -10 and light 0 from the step above. If
	// either line were followed, the lowest floor would be -600 instead of 0, the lowest ceiling
	// -10 instead of 90 and the light 0 instead of 40.
	lines[0].backSector = nullptr;
	lines[1].flags = 0;
	others[2].floorHeight = 32 * U;
	others[2].ceilingHeight = 90 * U;
	others[2].lightLevel = 40;
	own.lightLevel = 160;
	EXPECT_EQ(P_FindNextHighestFloor(&own, 0), 32 * U);
	EXPECT_EQ(P_FindLowestFloorSurrounding(&own), 0);
	EXPECT_EQ(P_FindLowestCeilingSurrounding(&own), 90 * U);
	EXPECT_EQ(P_FindMinSurroundingLight(&own, 160), 40);

	// looking for the next floor stops at the 20th higher neighbour
	link(21);
	for (int i = 0; i < 21; i++) {
		others[i].floorHeight = (100 + i) * U;
	}
	// Neighbours 0 to 19 stand at 100 to 119 and the 21st at 5. The nearest floor above 0 would be
	// 5, but the search has its 20 candidates by then and answers 100. Lowering the 20th to 6 does
	// change the answer.
	others[20].floorHeight = 5 * U;
	EXPECT_EQ(P_FindNextHighestFloor(&own, 0), 100 * U);
	others[19].floorHeight = 6 * U;
	EXPECT_EQ(P_FindNextHighestFloor(&own, 0), 6 * U) << "the 20th still counts";
}

// ---- the plane step

TEST_F(MovingSectorTest, PlaneStepMovesStopsAndUndoes) {
	// One call of T_MovePlane per row, with plane 0 the floor and 1 the ceiling. A step that would
	// pass the destination lands on it: 96 + 8 is beyond 100, so the floor ends at 100 with
	// move_pastdest. When a thing blocks that last step, the height is restored but the result is
	// still move_pastdest: a floor sent to 6 under a ceiling at 60 leaves 54 units for a 56-unit
	// imp and goes back to 0.
	struct stepCase_t {
		const char* what;
		int floor, ceiling;  // before the step
		bool imp;            // 56 units tall, on the floor
		// The crush flag decides whether a blocked step is kept. A ceiling at 60 moved down 8 onto
		// the imp stays at 52 with crush set and returns to 60 without it; both report
		// move_crushed.
		int plane, direction, crush;
		fixed16_t speed, dest;
		result_e result;
		int floorAfter, ceilingAfter;
	};
	const stepCase_t cases[] = {
	    {"floor up a step", 0, 128, false, 0, 1, 0, 8 * U, 100 * U, move_ok, 8, 128},
	    {"floor up onto its destination", 96, 128, false, 0, 1, 0, 8 * U, 100 * U, move_pastdest, 100, 128},
	    {"floor down onto its destination", 4, 128, false, 0, -1, 0, 8 * U, 0, move_pastdest, 0, 128},
	    {"floor down a step", 64, 128, false, 0, -1, 0, 8 * U, 0, move_ok, 56, 128},
	    {"floor up into a thing is undone", 0, 60, true, 0, 1, 0, 8 * U, 100 * U, move_crushed, 0, 60},
	    {"a crushing floor stays up", 0, 60, true, 0, 1, 1, 8 * U, 100 * U, move_crushed, 8, 60},
	    {"floor up to a destination a thing blocks is undone", 0, 60, true, 0, 1, 0, 8 * U, 6 * U, move_pastdest, 0,
	     60},
	    {"ceiling down a step", 0, 128, false, 1, -1, 0, 8 * U, 0, move_ok, 0, 120},
	    {"ceiling down onto a thing is undone", 0, 60, true, 1, -1, 0, 8 * U, 0, move_crushed, 0, 60},
	    {"a crushing ceiling stays down", 0, 60, true, 1, -1, 1, 8 * U, 0, move_crushed, 0, 52},
	    {"ceiling down to a destination a thing blocks is undone", 0, 60, true, 1, -1, 0, 16 * U, 50 * U, move_pastdest,
	     0, 60},
	    {"ceiling up a step", 0, 60, false, 1, 1, 0, 8 * U, 128 * U, move_ok, 0, 68},
	    {"ceiling up onto its destination", 0, 124, false, 1, 1, 0, 8 * U, 128 * U, move_pastdest, 0, 128},
	    {"no direction does nothing", 0, 128, false, 0, 0, 0, 8 * U, 100 * U, move_ok, 0, 128},
	    {"no such plane does nothing", 0, 128, false, 2, 1, 0, 8 * U, 100 * U, move_ok, 0, 128},
	};
	for (const stepCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(1);
		SetHeights(map, 0, c.floor, c.ceiling);
		level.Load(map);
		if (c.imp) {
			Spawn(MT_IMP, 128, 128);
		}
		sector_t& sec = level.Sector(0);
		// The step is called directly, without a thinker or the ticker, so exactly one step is
		// measured.
		EXPECT_EQ(T_MovePlane(&sec, c.speed, c.dest, c.crush, c.plane, c.direction), c.result);
		EXPECT_EQ(sec.floorHeight, c.floorAfter * U);
		EXPECT_EQ(sec.ceilingHeight, c.ceilingAfter * U);
	}
}

// ---- doors

// Room 1 is the door between two rooms with ceilings at 128: it opens to 124.
TEST_F(MovingSectorTest, EachTaggedDoorKindRunsItsCycle) {
	// Arrival is noticed on the tic whose step would go past the destination, so an exact distance
	// costs one extra tic. An ordinary door moves 2 units a tic: 0 to 124 takes 62 steps and ends
	// on tic 63. The raise case then waits 150 tics, closes from tic 213 and needs 63 more, giving
	// 276. A blazing door moves 8 a tic: after 15 steps it is at 120 and the 16th is cut short at
	// 124, so its cycle is 16 + 150 + 16 = 182.
	struct doorCase_t {
		const char* what;
		vldoor_e kind;
		int ceiling;
		timeline_t sounds;
		// The absolute tic at which the sector loses its mover, so it checks speed, waits and the
		// arrival tic together. Close, wait and open from 120: 60 steps and the arrival tic make
		// 61, 1050 tics of waiting give 1111, and 61 more give 1172.
		int freeTic;
		int ceilingAfter;
	};
	const doorCase_t cases[] = {
	    {"raise: open, wait 150, close", doorRaise, 0, {{0, SND_DOROPN}, {213, SND_DORCLS}}, 276, 0},
	    {"close, wait 30 s, open", doorCloseWaitOpen, 120, {{0, SND_DORCLS}, {1111, SND_DOROPN}}, 1172, 120},
	    {"close", doorClose, 120, {{0, SND_DORCLS}}, 61, 0},
	    {"open", doorOpen, 0, {{0, SND_DOROPN}}, 63, 124},
	    {"open when already open: no sound", doorOpen, 124, {}, 1, 124},
	    {"blazing raise", doorBlazeRaise, 0, {{0, SND_BDOPN}, {166, SND_BDCLS}, {182, SND_BDCLS}}, 182, 0},
	    {"blazing open", doorBlazeOpen, 0, {{0, SND_BDOPN}}, 16, 124},
	    {"blazing close", doorBlazeClose, 120, {{0, SND_BDCLS}, {16, SND_BDCLS}}, 16, 0},
	};
	for (const doorCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 0, c.ceiling);
		level.Load(map);
		line_s* line = level.TaggedLine(2);
		EXPECT_EQ(EV_DoDoor(line, c.kind), 1);
		EXPECT_EQ(EV_DoDoor(line, c.kind), 0) << "a moving sector takes no second mover";
		EXPECT_EQ(level.RunUntilFree(level.Sector(1)), c.freeTic);
		EXPECT_EQ(level.Sector(1).ceilingHeight, c.ceilingAfter * U);
		EXPECT_EQ(SectorSounds(1), c.sounds);
		// The mover must be gone from the thinker list too, not just unhooked from the sector.
		EXPECT_EQ(kuMoverLevel::Thinkers(T_VerticalDoor), 0);
	}
}

// An open door closes on an imp (56 tall) standing in it.
TEST_F(MovingSectorTest, AClosingDoorOnAThingReversesOrKeepsPressing) {
	// The door starts open at 124, so the raising kind arrives on tic 1 without an opening sound,
	// waits 150 tics and starts down after tic 151. It takes 34 steps of 2 to reach 56, on tic
	// 185, and the blocked step on tic 186 turns it round. The blazing door goes down by 8: 124 to
	// 60 fits, the next step to 52 does not, so it rests at 60 and not at the imp's head.
	struct blockedCase_t {
		const char* what;
		vldoor_e kind;
		int reopenTic;  // -1: keeps pressing
		int lowest;     // lowest ceiling reached
	};
	const blockedCase_t cases[] = {
	    {"a raising door goes back up", doorRaise, 186, 56},
	    {"a closing door keeps pressing", doorClose, -1, 56},
	    {"a blazing closing door keeps pressing", doorBlazeClose, -1, 60},
	};
	for (const blockedCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 0, 124);
		level.Load(map);
		mobj_t* imp = Spawn(MT_IMP, 384, 128);
		ASSERT_EQ(EV_DoDoor(level.TaggedLine(2), c.kind), 1);
		fixed16_t lowest = 124 * U;
		// 250 tics cover the turn at 186 and the return to the top at 221, but end before the next
		// closing, which would start at 371. One reopening sound at most can therefore appear.
		for (int i = 0; i < 250; i++) {
			level.Tic();
			lowest = std::min(lowest, level.Sector(1).ceilingHeight);
		}
		EXPECT_EQ(lowest, c.lowest * U);
		EXPECT_EQ(imp->health, 60) << "doors never crush";
		int reopened = -1;
		for (const auto& [tic, sfx] : SectorSounds(1)) {
			if (sfx == SND_DOROPN) {
				reopened = tic;
			}
		}
		EXPECT_EQ(reopened, c.reopenTic);
		if (c.reopenTic < 0) {
			ASSERT_NE(Mover<vldoor_t>(level.Sector(1)), nullptr);
			// Still heading down after all those blocked tics, held at the last height that
			// fitted.
			EXPECT_EQ(Mover<vldoor_t>(level.Sector(1))->direction, -1);
			EXPECT_EQ(level.Sector(1).ceilingHeight, c.lowest * U);
		}
	}
}

// Manual doors: the join between rooms 1 and 2 has room 1 behind it, the door.
TEST_F(MovingSectorTest, ManualDoorsOpenReopenAndCloseOnUse) {
	kuWadWriter::map_t map = Rooms(3);
	SetHeights(map, 1, 0, 0);
	level.Load(map);
	mobj_t* player = SpawnPlayer(600, 128);
	mobj_t* imp = Spawn(MT_IMP, 600, 200);
	// Join 2 has room 2 in front and room 1 behind, and a manual door moves the sector behind its
	// line. The tag stays 0 because manual doors do not look sectors up by tag.
	line_s* line = level.TaggedLine(0, 1, 2);
	sector_t& door = level.Sector(1);

	EV_VerticalDoor(line, player);
	vldoor_t* d = Mover<vldoor_t>(door);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->type, doorRaise);
	EXPECT_EQ(d->direction, 1);
	EXPECT_EQ(d->speed, VDOORSPEED);
	EXPECT_EQ(d->topHeight, 124 * U);
	EXPECT_EQ(SectorSounds(1), (timeline_t{{0, SND_DOROPN}}));
	level.Tics(10);

	EV_VerticalDoor(line, imp);
	EXPECT_EQ(d->direction, 1) << "a monster does not close an opening door";
	EV_VerticalDoor(line, player);
	EXPECT_EQ(d->direction, -1) << "a player closes it at once";
	EV_VerticalDoor(line, imp);
	EXPECT_EQ(d->direction, 1) << "a closing door goes back up for anyone";
	// Each use turned the existing mover round; a second thinker on the same sector would move it
	// twice per tic.
	EXPECT_EQ(kuMoverLevel::Thinkers(T_VerticalDoor), 1);
	EXPECT_EQ(SectorSounds(1).size(), 1u) << "turning a door round is silent";
	EXPECT_EQ(line->special, 1) << "manual raising doors stay usable";

	// waiting at the top, a player's use closes it
	level.Tics(70);
	ASSERT_EQ(d->direction, 0);
	EV_VerticalDoor(line, player);
	EXPECT_EQ(d->direction, -1);
}

TEST_F(MovingSectorTest, ManualDoorKindsAndTheirSounds) {
	struct manualCase_t {
		const char* what;
		// The special on the line picks the door kind. The kinds that open once clear it, so the
		// line cannot be used again; the raising kinds keep it.
		int special;
		bool byMonster;
		bool netGame;
		vldoor_e kind;
		fixed16_t speed;
		int sound;  // 0: none
		int specialAfter;
	};
	const manualCase_t cases[] = {
	    {"raise", 1, false, false, doorRaise, VDOORSPEED, SND_DOROPN, 1},
	    {"a monster's door is silent in a single game", 1, true, false, doorRaise, VDOORSPEED, 0, 1},
	    {"a monster's door is heard in a network game", 1, true, true, doorRaise, VDOORSPEED, SND_DOROPN, 1},
	    {"open once", 31, false, false, doorOpen, VDOORSPEED, SND_DOROPN, 0},
	    {"blazing raise", 117, false, false, doorBlazeRaise, 4 * VDOORSPEED, SND_BDOPN, 117},
	    {"blazing open once", 118, false, false, doorBlazeOpen, 4 * VDOORSPEED, SND_BDOPN, 0},
	};
	for (const manualCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 0, 0);
		level.Load(map);
		// Network mode is global state, so it is set just for the use of the door and reset before
		// any assertion can leave the test.
		g->netGame = c.netGame;
		mobj_t* user = c.byMonster ? Spawn(MT_IMP, 600, 128) : SpawnPlayer(600, 128);
		line_s* line = level.TaggedLine(0, c.special, 2);
		EV_VerticalDoor(line, user);
		g->netGame = 0;
		const vldoor_t* d = Mover<vldoor_t>(level.Sector(1));
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(d->type, c.kind);
		EXPECT_EQ(d->speed, c.speed);
		EXPECT_EQ(d->topWait, VDOORWAIT);
		// A zero in the table expects an empty timeline, not a sound numbered 0.
		EXPECT_EQ(SectorSounds(1), (c.sound ? timeline_t{{0, c.sound}} : timeline_t{}));
		EXPECT_EQ(line->special, c.specialAfter);
	}
}

TEST_F(MovingSectorTest, LockedManualDoorsNeedTheirKey) {
	struct lockCase_t {
		const char* what;
		int special;
		// Index into the player's cards: 0 blue, 1 yellow and 2 red are the cards, 3 blue, 4
		// yellow and 5 red the skulls. Card and skull of one colour open the same locks.
		int card;  // -1 none
		bool opens;
		const char* message;
	};
	const lockCase_t cases[] = {
	    {"blue, no key", 26, -1, false, "You need a blue key to open this door"},
	    {"blue card", 26, 0, true, nullptr},
	    {"blue skull", 32, 3, true, nullptr},
	    {"yellow, with the red card", 27, 2, false, "You need a yellow key to open this door"},
	    {"yellow skull", 34, 4, true, nullptr},
	    {"red, no key", 33, -1, false, "You need a red key to open this door"},
	    {"red card", 28, 2, true, nullptr},
	};
	for (const lockCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 0, 0);
		level.Load(map);
		mobj_t* player = SpawnPlayer(600, 128);
		// Cards and message belong to the global player, so each case starts from an empty set;
		// otherwise a key given to an earlier case could open this lock.
		memset(g->players[0].cards, 0, sizeof(g->players[0].cards));
		g->players[0].message = nullptr;
		if (c.card >= 0) {
			g->players[0].cards[c.card] = 1;
		}
		EV_VerticalDoor(level.TaggedLine(0, c.special, 2), player);
		EXPECT_EQ(level.Sector(1).specialData != nullptr, c.opens);
		if (c.message) {
			EXPECT_STREQ(g->players[0].message, c.message);
			// The refusal sound must be the sole sound of the level, which also proves that no
			// door sound was started. Its origin is the player's body.
			ASSERT_EQ(level.Sounds().size(), 1u);
			EXPECT_EQ(level.Sounds()[0].sfx, SND_OOF);
			EXPECT_EQ(level.Sounds()[0].origin, player);
		} else {
			EXPECT_EQ(g->players[0].message, nullptr);
		}
	}

	// a monster stops at any lock
	kuWadWriter::map_t map = Rooms(3);
	SetHeights(map, 1, 0, 0);
	level.Load(map);
	EV_VerticalDoor(level.TaggedLine(0, 26, 2), Spawn(MT_IMP, 600, 128));
	EXPECT_EQ(level.Sector(1).specialData, nullptr);
	EXPECT_TRUE(level.Sounds().empty());
}

TEST_F(MovingSectorTest, ManualDoorsLeaveOtherMoversAndMissingSidesAlone) {
	kuWadWriter::map_t map = Rooms(3);
	SetHeights(map, 1, 64, 128);
	level.Load(map);
	mobj_t* player = SpawnPlayer(600, 128);

	// a lift moves room 1: using a manual door line on it does not take the lift for a door
	ASSERT_EQ(EV_DoPlat(level.TaggedLine(2), platDownWaitUp, 0), 1);
	// Three tics put the lift in motion. The copy taken afterwards is compared byte for byte, so a
	// door routine writing a direction or countdown into the plat_t would show up.
	level.Tics(3);
	plat_t* plat = Mover<plat_t>(level.Sector(1));
	const plat_t before = *plat;
	EV_VerticalDoor(level.TaggedLine(0, 1, 2), player);
	EXPECT_EQ(level.Sector(1).specialData, plat);
	EXPECT_EQ(memcmp(&before, plat, sizeof(before)), 0);
	EXPECT_EQ(kuMoverLevel::Thinkers(T_VerticalDoor), 0);

	// a manual door special on a wall has no door behind it
	line_s* wall = level.Sector(0).lines[0];
	ASSERT_EQ(wall->sideNum[1], -1);
	wall->special = 1;
	EV_VerticalDoor(wall, player);
	EXPECT_EQ(kuMoverLevel::Thinkers(T_VerticalDoor), 0);
}

// Unlike the manual doors, these find the door by tag and return whether one was started. The
// refusal sound has no origin, so it is looked up with a null origin and stays apart from the
// door's own sounds.
TEST_F(MovingSectorTest, LockedSwitchDoorsNeedTheirKey) {
	struct lockCase_t {
		const char* what;
		int special;
		int card;  // -1 none
		bool player, consolePlayer;
		int result;
		const char* message;
	};
	const lockCase_t cases[] = {
	    {"blue, no key", 99, -1, true, true, 0, "You need a blue key to activate this object"},
	    {"blue card", 99, 0, true, true, 1, nullptr},
	    {"blue skull", 133, 3, true, true, 1, nullptr},
	    {"red, with the yellow card", 134, 1, true, true, 0, "You need a red key to activate this object"},
	    {"red skull", 135, 5, true, true, 1, nullptr},
	    {"yellow, no key", 136, -1, true, true, 0, "You need a yellow key to activate this object"},
	    {"yellow card", 137, 1, true, true, 1, nullptr},
	    {"no key, not the console player: no sound", 99, -1, true, false, 0,
	     "You need a blue key to activate this object"},
	    {"a monster", 99, 0, false, true, 0, nullptr},
	};
	for (const lockCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 0, 0);
		level.Load(map);
		mobj_t* user = c.player ? SpawnPlayer(600, 128) : Spawn(MT_IMP, 600, 128);
		memset(g->players[0].cards, 0, sizeof(g->players[0].cards));
		g->players[0].message = nullptr;
		if (c.card >= 0) {
			g->players[0].cards[c.card] = 1;
		}
		// Making player 1 the console player turns player 0 into somebody else's player: the
		// message is still set, but the sound is not played. The value is put back to 0 right
		// after the call because it is global.
		g->consolePlayer = c.consolePlayer ? 0 : 1;
		EXPECT_EQ(EV_DoLockedDoor(level.TaggedLine(2, c.special), doorBlazeOpen, user), c.result);
		g->consolePlayer = 0;
		EXPECT_EQ(level.Sector(1).specialData != nullptr, c.result == 1);
		if (c.message) {
			EXPECT_STREQ(g->players[0].message, c.message);
			ASSERT_EQ(level.SoundsFrom(nullptr).size(), c.consolePlayer ? 1u : 0u);
			if (c.consolePlayer) {
				EXPECT_EQ(level.SoundsFrom(nullptr)[0].sfx, SND_OOF);
			}
		} else {
			EXPECT_EQ(g->players[0].message, nullptr);
			EXPECT_TRUE(level.SoundsFrom(nullptr).empty());
		}
		if (c.result == 1) {
			EXPECT_EQ(Mover<vldoor_t>(level.Sector(1))->type, doorBlazeOpen);
		}
	}
}

// The waits are in tics at 35 a second: 30 s is 1050 and 5 minutes is 10500. Closing from 124
// takes 62 steps and an arrival tic, so the first door is free at 1050 + 63 = 1113. The second
// opens until 10563, waits 150, closes from 10713 and is free at 10776.
TEST_F(MovingSectorTest, TimedDoorsOfTheLevelStart) {
	kuWadWriter::map_t map = Rooms(3);
	SetHeights(map, 1, 0, 124);
	level.Load(map);
	level.Sector(1).special = 10;
	P_SpawnDoorCloseIn30(&level.Sector(1));
	// The timer takes over the sector's special, which must be cleared when the door is set up.
	EXPECT_EQ(level.Sector(1).special, 0);
	EXPECT_EQ(level.RunUntilFree(level.Sector(1)), 1113);
	EXPECT_EQ(level.Sector(1).ceilingHeight, 0);
	EXPECT_EQ(SectorSounds(1), (timeline_t{{1050, SND_DORCLS}}));

	SetHeights(map, 1, 0, 0);
	level.Load(map);
	level.Sector(1).special = 14;
	P_SpawnDoorRaiseIn5Mins(&level.Sector(1), 1);
	EXPECT_EQ(level.Sector(1).special, 0);
	// 62 steps after the opening begins at 10500 the door has just reached 124; the arrival itself
	// is noticed one tic later.
	level.Tics(10562);
	EXPECT_EQ(level.Sector(1).ceilingHeight, 124 * U);
	EXPECT_EQ(level.RunUntilFree(level.Sector(1)), 10776);
	EXPECT_EQ(SectorSounds(1), (timeline_t{{10500, SND_DOROPN}, {10713, SND_DORCLS}}));
}

// ---- floors

// Room 1 (tag 2) moves between rooms 0 and 2.
TEST_F(MovingSectorTest, EachFloorKindFindsItsDestination) {
	// The floors and ceilings are listed for rooms 0, 1 and 2, and room 1 moves. Normal floors go
	// 1 unit a tic and turbo floors 4, with one more tic to notice arrival: 64 down to 32 is free
	// at 33, while turbo from 64 to 40 needs 6 steps and is free at 7. The crushing raise takes
	// the lowest ceiling, 100, less 8, so 92. Raise 512 passes the ceiling at 128 because no thing
	// stands there to stop it.
	struct floorCase_t {
		const char* what;
		floor_e kind;
		int floors[3];
		int ceilings[3];
		int dest;
		int freeTic;  // tells the speed
	};
	const floorCase_t cases[] = {
	    {"lower to the highest neighbour", floorLowerToHighest, {0, 64, 32}, {128, 128, 128}, 32, 33},
	    {"lower to the lowest neighbour", floorLowerToLowest, {0, 64, 32}, {128, 128, 128}, 0, 65},
	    {"turbo lower stops 8 above the highest", floorTurboLower, {0, 64, 32}, {128, 128, 128}, 40, 7},
	    {"turbo lower at the highest stays", floorTurboLower, {64, 64, 64}, {128, 128, 128}, 64, 1},
	    {"raise to the lowest neighbour ceiling", floorRaiseToCeiling, {0, 0, 0}, {100, 128, 120}, 100, 101},
	    {"raise to its own lower ceiling", floorRaiseToCeiling, {0, 0, 0}, {100, 90, 120}, 90, 91},
	    {"crushing raise stops 8 short", floorRaiseCrush, {0, 0, 0}, {100, 128, 120}, 92, 93},
	    {"raise to the next floor", floorRaiseToNext, {16, 0, 48}, {128, 128, 128}, 16, 17},
	    {"raise to the next floor, none higher", floorRaiseToNext, {-8, 0, 0}, {128, 128, 128}, 0, 1},
	    {"turbo raise to the next floor", floorTurboRaiseToNext, {16, 0, 48}, {128, 128, 128}, 16, 5},
	    {"raise 24", floorRaise24, {0, 0, 0}, {128, 128, 128}, 24, 25},
	    {"raise 512", floorRaise512, {0, 0, 0}, {128, 128, 128}, 512, 513},
	    {"raise by the shortest lower texture", floorRaiseByTexture, {0, 0, 0}, {128, 128, 128}, 16, 17},
	};
	for (const floorCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		for (int s = 0; s < 3; s++) {
			SetHeights(map, s, c.floors[s], c.ceilings[s]);
		}
		level.Load(map);
		ASSERT_EQ(EV_DoFloor(level.TaggedLine(2), c.kind), 1);
		// Only the crushing raise may keep pressing into things; each other kind must have the
		// flag clear.
		EXPECT_EQ(Mover<floormove_t>(level.Sector(1))->crush, c.kind == floorRaiseCrush);
		EXPECT_EQ(level.RunUntilFree(level.Sector(1)), c.freeTic);
		EXPECT_EQ(level.Sector(1).floorHeight, c.dest * U);
	}
}

// The rise equals the smallest lower-texture height over both sides of each two-sided line of the
// sector. Three sides of 40 and one of 16 give 16, whichever side holds the short one.
TEST_F(MovingSectorTest, RaiseByTextureTakesTheShortestLowerTextureOfEitherSide) {
	struct textureCase_t {
		const char* what;
		const char* lower[4];  // both sides of the join with room 0, then with room 2
		int dest;
	};
	const textureCase_t cases[] = {
	    {"all tall", {"TALLTEX", "TALLTEX", "TALLTEX", "TALLTEX"}, TALL_TEXTURE_HEIGHT},
	    {"one short side behind", {"TALLTEX", "TALLTEX", "TALLTEX", "WALLTEX"}, 16},
	    {"no texture is texture 0", {"TALLTEX", "-", "TALLTEX", "TALLTEX"}, 16},
	};
	for (const textureCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		for (int k = 1; k <= 2; k++) {
			const kuWadWriter::mapLine_t& join = map.lines[JoinIndex(map, k)];
			// Entries go in pairs per join, front then back: join 1 uses 0 and 1, join 2 uses 2
			// and 3. The front of join k belongs to room k.
			map.sides[join.front].lower = c.lower[2 * (k - 1)];
			map.sides[join.back].lower = c.lower[2 * (k - 1) + 1];
		}
		level.Load(map);
		ASSERT_EQ(EV_DoFloor(level.TaggedLine(2), floorRaiseByTexture), 1);
		level.RunUntilFree(level.Sector(1));
		EXPECT_EQ(level.Sector(1).floorHeight, c.dest * U);
	}
}

TEST_F(MovingSectorTest, RaiseByTextureWithoutTwoSidedLinesDoesNotMove) {
	level.Load(Rooms(1));
	// A single room has no joins, so TaggedLine would have no line to work on; a wall is tagged
	// directly instead. With no lower texture to measure there is no height to rise to, and the
	// call must report 0 and leave the sector free.
	line_s* wall = &g->lineArray[0];
	wall->tag = 1;
	EXPECT_EQ(EV_DoFloor(wall, floorRaiseByTexture), 0);
	EXPECT_EQ(level.Sector(0).specialData, nullptr);
	EXPECT_EQ(kuMoverLevel::Thinkers(T_MoveFloor), 0);
	level.Tics(5);
	EXPECT_EQ(level.Sector(0).floorHeight, 0);
}

// The new flat and special come from the neighbour whose floor is at the destination. With
// neighbours at 0 and 0 the first line, towards room 0, wins and gives SLIME and 9. With room 2 at
// -8 the destination is -8 and just room 2 matches, giving GRASS and 5.
TEST_F(MovingSectorTest, FloorsThatChangeTheFlatAndSpecial) {
	struct changeCase_t {
		const char* what;
		int floors[3];
		int flatAfter, specialAfter;
	};
	// room 0: SLIME, special 9; room 1 (moving): FLOOR1, special 0; room 2: GRASS, special 5
	const changeCase_t cases[] = {
	    {"the first line's neighbour at the destination gives its flat", {0, 64, 0}, FLAT_SLIME, 9},
	    {"the neighbour in front of the line", {0, 64, -8}, FLAT_GRASS, 5},
	    {"already lowest: its own flat", {64, 0, 64}, FLAT_FLOOR1, 0},
	};
	for (const changeCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		map.sectors[0].floorFlat = "SLIME";
		map.sectors[0].special = 9;
		map.sectors[2].floorFlat = "GRASS";
		map.sectors[2].special = 5;
		for (int s = 0; s < 3; s++) {
			SetHeights(map, s, c.floors[s], 128);
		}
		level.Load(map);
		ASSERT_EQ(EV_DoFloor(level.TaggedLine(2), floorLowerAndChange), 1);
		level.Tic();
		EXPECT_EQ(level.Sector(1).floorPic, FLAT_FLOOR1) << "the flat changes at the end";
		level.RunUntilFree(level.Sector(1));
		EXPECT_EQ(level.Sector(1).floorPic, c.flatAfter);
		EXPECT_EQ(level.Sector(1).special, c.specialAfter);
	}

	// raise 24 and change takes the front sector's flat and special at once
	kuWadWriter::map_t map = Rooms(4);
	map.sectors[3].floorFlat = "GRASS";
	map.sectors[3].special = 7;
	level.Load(map);
	// Join 3 lies between rooms 2 and 3 and does not touch room 1. Room 1 still gets the grass and
	// special 7, so they come from the sector in front of the used line, not from a neighbour.
	ASSERT_EQ(EV_DoFloor(level.TaggedLine(2, 0, 3), floorRaise24AndChange), 1);
	EXPECT_EQ(level.Sector(1).floorPic, FLAT_GRASS);
	EXPECT_EQ(level.Sector(1).special, 7);

	// a raising donut floor takes its new flat and special when it arrives
	level.Load(Rooms(3));
	level.Sector(1).special = 5;
	ASSERT_EQ(EV_DoFloor(level.TaggedLine(2), floorDonutRaise), 1);
	floormove_t* donut = Mover<floormove_t>(level.Sector(1));
	// Destination, speed, flat and special are filled in by hand before the first tic. Half a unit
	// a tic over 16 units is 32 steps, so arrival is on tic 33; after 10 tics the floor is on its
	// way and the special must still be the old one.
	donut->floorDestHeight = 16 * U;
	donut->speed = U / 2;
	donut->texture = FLAT_SLIME;
	donut->newSpecial = 0;
	level.Tics(10);
	EXPECT_EQ(level.Sector(1).special, 5);
	EXPECT_EQ(level.RunUntilFree(level.Sector(1)), 33);
	EXPECT_EQ(level.Sector(1).floorPic, FLAT_SLIME);
	EXPECT_EQ(level.Sector(1).special, 0);
}

TEST_F(MovingSectorTest, MovingFloorsGrindEveryEighthTicAndStopWithASound) {
	level.Load(Rooms(3));
	ASSERT_EQ(EV_DoFloor(level.TaggedLine(2), floorRaise24), 1);
	EXPECT_EQ(level.RunUntilFree(level.Sector(1)), 25);
	// The first tic runs at level time 0, so multiples of 8 fall on tics 1, 9, 17 and 25. The
	// floor arrives on tic 25 as well, so the grinding sound and the stop share that tic, in this
	// order.
	EXPECT_EQ(SectorSounds(1),
	          (timeline_t{{1, SND_STNMOV}, {9, SND_STNMOV}, {17, SND_STNMOV}, {25, SND_STNMOV}, {25, SND_PSTOP}}));
}

// ---- stairs

// Rooms 0 .. 4; the stairs start in room 4, and each join leads from the room in front to the one behind.
TEST_F(MovingSectorTest, StairsRiseStepByStep) {
	// Each step is one step height above the last: room 4 goes to 8, room 3 to 16, up to 40 in
	// room 0. The 8-unit stairs move a quarter unit a tic, so the highest step needs 160 steps and
	// is free at 161; turbo stairs move 4 a tic and cover 80 in 20 steps, free at 21. Stairs cut
	// off after room 3 end with 16 units, at 65.
	struct stairCase_t {
		const char* what;
		stair_e kind;
		int otherFlatRoom;  // -1: all the same flat
		bool room3Moving;
		int floors[5];
		int lastFreeTic;
	};
	const stairCase_t cases[] = {
	    {"8-unit steps", stairsBuild8, -1, false, {40, 32, 24, 16, 8}, 161},
	    {"16-unit turbo steps", stairsTurbo16, -1, false, {80, 64, 48, 32, 16}, 21},
	    {"a step of another flat ends the stairs", stairsBuild8, 2, false, {0, 0, 0, 16, 8}, 65},
	};
	for (const stairCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(5);
		if (c.otherFlatRoom >= 0) {
			map.sectors[c.otherFlatRoom].floorFlat = "GRASS";
		}
		level.Load(map);
		ASSERT_EQ(EV_BuildStairs(level.TaggedLine(5), c.kind), 1);
		int last = 0;
		for (int s = 0; s < 5; s++) {
			// Room 0 is the highest step and the last to arrive, so waiting for it first leaves
			// the others free already, and they count as 0. Rooms that never moved count as 0 too.
			const int t = level.Sector(s).specialData ? level.RunUntilFree(level.Sector(s)) : 0;
			last = std::max(last, t);
		}
		EXPECT_EQ(last, c.lastFreeTic);
		for (int s = 0; s < 5; s++) {
			EXPECT_EQ(level.Sector(s).floorHeight, c.floors[s] * U) << "room " << s;
		}
	}
}

// Room 1 leads to both room 0 and room 2 (its join with room 2 turned round): when room 0 already moves, room 2
// still becomes the second step above it.
TEST_F(MovingSectorTest, AStepThatAlreadyMovesStillCountsItsHeight) {
	for (bool room0Moving : {false, true}) {
		SCOPED_TRACE(room0Moving ? "room 0 moving" : "room 0 still");
		kuWadWriter::map_t map = Rooms(3);
		const int j = JoinIndex(map, 2);
		// Swapping both the ends and the sides of the join puts room 1 in front of it while the
		// geometry stays the same. Stairs go from front to back, so room 1 now leads to room 0 and
		// room 2.
		std::swap(map.lines[j].v1, map.lines[j].v2);
		std::swap(map.lines[j].front, map.lines[j].back);
		for (kuWadWriter::mapSeg_t& seg : map.segs) {
			if (seg.line == j) {
				// A seg says which side of its line it lies on. The line was turned round, so its
				// segs must change sides or they would refer to the wrong room.
				seg.side ^= 1;
			}
		}
		level.Load(map);
		if (room0Moving) {
			// Tag 1 is room 0, as tag 2 is room 1. Its own mover must start before the stairs are
			// built, so that the builder finds it busy.
			ASSERT_EQ(EV_DoFloor(level.TaggedLine(1, 0, 2), floorRaise24), 1);
		}
		ASSERT_EQ(EV_BuildStairs(level.TaggedLine(2), stairsTurbo16), 1);
		level.Tics(40);
		EXPECT_EQ(level.Sector(1).floorHeight, 16 * U);
		EXPECT_EQ(level.Sector(0).floorHeight, (room0Moving ? 24 : 32) * U);
		// The stairs start with room 1 at 16. Room 0 is next at 32; if it is free, it becomes the
		// step and the stairs end there, as it leads no further. If it is busy, the 32 is still
		// counted and the search goes on to room 2, which becomes 48.
		EXPECT_EQ(level.Sector(2).floorHeight, (room0Moving ? 48 : 0) * U);
	}
}

// ---- ceilings and crushers

TEST_F(MovingSectorTest, EachCeilingKindFindsItsDestination) {
	// Ceilings go 1 unit a tic with an extra tic for arrival: 128 to 8 is 120 steps, free at 121.
	// Each one takes the first slot of the active list while it moves, and the slot must be empty
	// again when it ends.
	struct ceilingCase_t {
		const char* what;
		ceiling_e kind;
		int ceiling;
		int dest;
		int freeTic;
	};
	// room 1's neighbours have ceilings 128 and 160
	const ceilingCase_t cases[] = {
	    {"lower to the floor", ceilingLowerToFloor, 128, 0, 129},
	    {"lower to 8 above the floor", ceilingLowerToFloor8, 128, 8, 121},
	    {"raise to the highest neighbour", ceilingRaiseToHighest, 64, 160, 97},
	};
	for (const ceilingCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 0, c.ceiling);
		SetHeights(map, 2, 0, 160);
		level.Load(map);
		ASSERT_EQ(EV_DoCeiling(level.TaggedLine(2), c.kind), 1);
		EXPECT_EQ(g->activeCeilings[0], Mover<ceiling_t>(level.Sector(1)));
		EXPECT_EQ(g->activeCeilings[0]->tag, 2);
		EXPECT_EQ(level.RunUntilFree(level.Sector(1)), c.freeTic);
		EXPECT_EQ(level.Sector(1).ceilingHeight, c.dest * U);
		EXPECT_EQ(g->activeCeilings[0], nullptr);
		EXPECT_EQ(kuMoverLevel::Thinkers(T_MoveCeiling), 0);
	}
}

// An imp (health 60, 56 tall) stands under the ceiling of room 1.
TEST_F(MovingSectorTest, CrushersHurtAndSlowDownOnThingsInTheWay) {
	struct crushCase_t {
		const char* what;
		ceiling_e kind;
		// The ceiling covers the 8 units to the imp's head in 8 tics and is blocked from tic 9.
		// Tics 9 to 12 run at level times 8 to 11, where 8 is the sole multiple of 4, so one hit
		// of 10. The fast one moves 2 a tic and is blocked from tic 5; level times 4 and 8 give
		// 20.
		int damage;  // 10 on each blocked tic whose level time is a multiple of 4
		fixed16_t speedWhileBlocked;
	};
	const crushCase_t cases[] = {
	    {"crush and raise slows to 1/8", ceilingCrushAndRaise, 10, U / 8},
	    {"the fast crusher keeps its speed", ceilingFastCrushAndRaise, 20, 2 * U},
	    {"the silent crusher slows too", ceilingSilentCrushAndRaise, 10, U / 8},
	    {"lowering to 8 above the floor slows without hurting", ceilingLowerToFloor8, 0, U / 8},
	    {"lowering to the floor presses at full speed", ceilingLowerToFloor, 0, U},
	};
	for (const crushCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 0, 64);
		level.Load(map);
		mobj_t* imp = Spawn(MT_IMP, 384, 128);
		ASSERT_EQ(EV_DoCeiling(level.TaggedLine(2), c.kind), 1);
		ceiling_t* ceiling = Mover<ceiling_t>(level.Sector(1));
		level.Tics(12);  // the ceiling meets the imp's head on tic 9 (tic 5 for the fast one)
		EXPECT_EQ(ceiling->speed, c.speedWhileBlocked);
		EXPECT_EQ(60 - imp->health, c.damage);
		if (c.damage > 0) {
			EXPECT_LT(level.Sector(1).ceilingHeight, 56 * U) << "a crusher keeps going down";
		} else {
			EXPECT_EQ(level.Sector(1).ceilingHeight, 56 * U) << "not crushing: it stops at the head";
		}
	}
}

TEST_F(MovingSectorTest, ACrusherGoesBackToFullSpeedAtTheBottomAndRisesAgain) {
	kuWadWriter::map_t map = Rooms(3);
	SetHeights(map, 1, 0, 64);
	level.Load(map);
	mobj_t* imp = Spawn(MT_IMP, 384, 128);
	ASSERT_EQ(EV_DoCeiling(level.TaggedLine(2), ceilingCrushAndRaise), 1);
	ceiling_t* ceiling = Mover<ceiling_t>(level.Sector(1));
	EXPECT_EQ(ceiling->topHeight, 64 * U);
	EXPECT_EQ(ceiling->bottomHeight, 8 * U);
	int turned = -1;
	// The crawl at 1/8 unit a tic takes hundreds of tics, so the loop waits for the change of
	// direction, with a limit that keeps a stuck crusher from hanging the test.
	for (int i = 0; i < 2000 && turned < 0; i++) {
		level.Tic();
		if (ceiling->direction == 1) {
			turned = level.tic;
		}
	}
	ASSERT_GT(turned, 0);
	EXPECT_LE(imp->health, 0) << "crushed on the way down";
	EXPECT_EQ(level.Sector(1).ceilingHeight, 8 * U);
	EXPECT_EQ(ceiling->speed, U);
	// From 8 to 64 is 56 steps at the restored speed; the extra tic after them notices the arrival
	// and turns the crusher down again.
	level.Tics(56);
	EXPECT_EQ(level.Sector(1).ceilingHeight, 64 * U);
	level.Tic();
	EXPECT_EQ(ceiling->direction, -1) << "and down again";
}

// Between 128 and 8 there are 120 steps and an arrival tic, so the turns fall on tics 121 and 242.
// The silent kind is heard just at those turns; the ordinary one grinds every eighth tic, from 1
// to 241, and makes no stop sound.
TEST_F(MovingSectorTest, CrusherSounds) {
	for (ceiling_e kind : {ceilingCrushAndRaise, ceilingSilentCrushAndRaise}) {
		SCOPED_TRACE(kind);
		level.Load(Rooms(3));
		ASSERT_EQ(EV_DoCeiling(level.TaggedLine(2), kind), 1);
		level.Tics(242);
		timeline_t expected;
		if (kind == ceilingSilentCrushAndRaise) {
			expected = {{121, SND_PSTOP}, {242, SND_PSTOP}};
		} else {
			for (int t = 1; t <= 242; t += 8) {
				expected.push_back({t, SND_STNMOV});
			}
		}
		EXPECT_EQ(SectorSounds(1), expected);
	}
}

TEST_F(MovingSectorTest, CrushersStopAndRestartByTag) {
	level.Load(Rooms(3));
	line_s* line = level.TaggedLine(2);
	ASSERT_EQ(EV_DoCeiling(line, ceilingCrushAndRaise), 1);
	ceiling_t* ceiling = Mover<ceiling_t>(level.Sector(1));
	level.Tics(10);
	ASSERT_EQ(level.Sector(1).ceilingHeight, 118 * U);

	EXPECT_EQ(EV_CeilingCrushStop(line), 1);
	EXPECT_EQ(ceiling->direction, 0);
	EXPECT_EQ(ceiling->oldDirection, -1);
	// A null routine keeps the ticker from moving the ceiling, while the mover stays allocated,
	// listed and attached to its sector so that it can be restarted.
	EXPECT_EQ(ceiling->thinker.function, nullptr);
	EXPECT_EQ(EV_CeilingCrushStop(line), 0) << "already stopped";
	level.Tics(20);
	EXPECT_EQ(level.Sector(1).ceilingHeight, 118 * U);
	EXPECT_EQ(level.Sector(1).specialData, ceiling) << "a stopped crusher keeps its sector";

	EXPECT_EQ(EV_DoCeiling(line, ceilingLowerToFloor), 0);
	EXPECT_EQ(ceiling->direction, 0) << "only crushers restart crushers";
	// The kind passed in only selects restarting. The crusher goes on with its stored direction
	// and its own speed: one unit from 118 to 117, where the fast kind would go down 2.
	EXPECT_EQ(EV_DoCeiling(line, ceilingFastCrushAndRaise), 0) << "restarting starts nothing new";
	EXPECT_EQ(ceiling->direction, -1);
	level.Tic();
	EXPECT_EQ(level.Sector(1).ceilingHeight, 117 * U) << "at its own speed";
}

TEST_F(MovingSectorTest, ActiveListLimits) {
	// One room more than the list has slots, all with the same tag, so a single call tries to
	// start one mover too many.
	kuWadWriter::map_t map = Rooms(MAXCEILINGS + 1);
	for (kuWadWriter::mapSector_t& s : map.sectors) {
		s.tag = 1;
	}

	// the 31st ceiling is not listed: it cannot be stopped, but it still ends and frees its sector
	level.Load(map);
	line_s* line = level.TaggedLine(1);
	ASSERT_EQ(EV_DoCeiling(line, ceilingLowerToFloor), 1);
	for (int i = 0; i < MAXCEILINGS; i++) {
		EXPECT_EQ(g->activeCeilings[i], Mover<ceiling_t>(level.Sector(i)));
	}
	// The listed ceilings are stopped before the first tic, so room 0 keeps its 128. The last
	// room's ceiling is not in the list, so the stop misses it and it runs its normal 129 tics.
	EXPECT_EQ(EV_CeilingCrushStop(line), 1);
	EXPECT_EQ(level.RunUntilFree(level.Sector(MAXCEILINGS)), 129);
	EXPECT_EQ(level.Sector(MAXCEILINGS).ceilingHeight, 0);
	EXPECT_EQ(level.Sector(0).ceilingHeight, 128 * U);
	level.Tic();
	// Stopped ceilings have no routine and are not counted here, so zero says just that none is
	// still running.
	EXPECT_EQ(kuMoverLevel::Thinkers(T_MoveCeiling), 0);

	// the 31st lift is fatal
	level.Load(map);
	// A fatal error arrives as an exception, which lets the test compare its text. Reaching the
	// line after the call means that no error was raised.
	try {
		EV_DoPlat(level.TaggedLine(1), platDownWaitUp, 0);
		ADD_FAILURE() << "no error";
	} catch (const kuClassicError& e) {
		EXPECT_STREQ(e.GetError(), "P_AddActivePlat: no more plats!");
	}

	// and so is ending a lift that is not listed
	level.Load(Rooms(1));
	// A lift that was attached to the sector by hand but never put in the active list. It lives on
	// the stack, so the sector must let go of it before the test ends.
	plat_t stray = {};
	stray.sector = &level.Sector(0);
	level.Sector(0).specialData = &stray;
	try {
		P_RemoveActivePlat(&stray);
		ADD_FAILURE() << "no error";
	} catch (const kuClassicError& e) {
		EXPECT_STREQ(e.GetError(), "P_RemoveActivePlat: can't find plat!");
	}
	// The error comes before the sector is released, so the pointer must be unchanged.
	EXPECT_EQ(level.Sector(0).specialData, &stray);
	level.Sector(0).specialData = nullptr;
}

// ---- lifts

TEST_F(MovingSectorTest, DownWaitUpLiftsRunTheirCycle) {
	// The lift goes down to the lowest neighbour floor and returns to its own height. At 4 units a
	// tic, 64 units take 16 steps and an arrival tic: bottom at 17, 105 tics of waiting to 122,
	// top at 139. The blazing lift moves 8 a tic: 9, 114 and 123.
	struct liftCase_t {
		const char* what;
		plattype_e kind;
		timeline_t sounds;
		int freeTic;
	};
	// room 1 at 64 between floors 0 and 32
	const liftCase_t cases[] = {
	    {"down, wait 3 s, up",
	     platDownWaitUp,
	     {{0, SND_PSTART}, {17, SND_PSTOP}, {122, SND_PSTART}, {139, SND_PSTOP}},
	     139},
	    {"blazing", platBlazeDownWaitUp, {{0, SND_PSTART}, {9, SND_PSTOP}, {114, SND_PSTART}, {123, SND_PSTOP}}, 123},
	};
	for (const liftCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(3);
		SetHeights(map, 1, 64, 128);
		SetHeights(map, 2, 32, 128);
		level.Load(map);
		ASSERT_EQ(EV_DoPlat(level.TaggedLine(2), c.kind, 0), 1);
		const plat_t* plat = Mover<plat_t>(level.Sector(1));
		EXPECT_EQ(g->activePlats[0], plat);
		EXPECT_EQ(plat->low, 0);
		EXPECT_EQ(plat->high, 64 * U);
		EXPECT_EQ(plat->tag, 2);
		int lowest = 64 * U;
		int t = -1;
		// Stepped by hand instead of with RunUntilFree, because the lowest height on the way has
		// to be recorded each tic.
		for (int i = 0; i < 500 && t < 0; i++) {
			level.Tic();
			lowest = std::min(lowest, level.Sector(1).floorHeight);
			t = level.Sector(1).specialData ? -1 : level.tic;
		}
		EXPECT_EQ(t, c.freeTic);
		EXPECT_EQ(lowest, 0);
		EXPECT_EQ(level.Sector(1).floorHeight, 64 * U);
		EXPECT_EQ(SectorSounds(1), c.sounds);
		EXPECT_EQ(g->activePlats[0], nullptr);
	}
}

// The ceiling at 110 leaves 46 units at the top, too few for the 56-unit imp. The lift starts up
// after tic 122 and reaches 52 in 13 steps, on tic 135. On tic 136 a floor at 56 would leave 54
// units, so the step is undone, the lift turns down and the start sound plays again.
TEST_F(MovingSectorTest, ABlockedRisingLiftGoesBackDown) {
	kuWadWriter::map_t map = Rooms(3);
	SetHeights(map, 1, 64, 110);
	level.Load(map);
	ASSERT_EQ(EV_DoPlat(level.TaggedLine(2), platDownWaitUp, 0), 1);
	level.Tics(17);
	ASSERT_EQ(level.Sector(1).floorHeight, 0);
	mobj_t* imp = Spawn(MT_IMP, 384, 128);  // fits at the bottom, not at the top
	level.Tics(136 - 17);
	const plat_t* plat = Mover<plat_t>(level.Sector(1));
	EXPECT_EQ(plat->status, plat_down);
	EXPECT_EQ(level.Sector(1).floorHeight, 52 * U);
	EXPECT_EQ(SectorSounds(1).back(), (std::pair<int, int>{136, SND_PSTART}));
	EXPECT_EQ(imp->health, 60);
	// The wait counter is back at its full 105 for the next stop at the bottom.
	EXPECT_EQ(plat->count, 105);
}

TEST_F(MovingSectorTest, PerpetualLiftsStopAndRestartWhereTheyWere) {
	kuWadWriter::map_t map = Rooms(3);
	SetHeights(map, 1, 32, 128);
	SetHeights(map, 2, 64, 128);
	level.Load(map);
	line_s* line = level.TaggedLine(2);
	// The starting direction is the low bit of the next random number. Peeking at it without using
	// it up lets the test expect the right direction whatever the random index is.
	const int firstStatus = kuMoverLevel::NextRandoms(1)[0] & 1;
	const int index = g->prndIndex;
	ASSERT_EQ(EV_DoPlat(line, platPerpetual, 0), 1);
	// The random index wraps at 256, hence the mask.
	EXPECT_EQ(g->prndIndex, (index + 1) & 0xff) << "one draw for the starting direction";
	plat_t* plat = Mover<plat_t>(level.Sector(1));
	EXPECT_EQ(plat->status, firstStatus);
	EXPECT_EQ(plat->low, 0);
	EXPECT_EQ(plat->high, 64 * U);
	EXPECT_EQ(plat->wait, 105);
	level.Tics(5);
	const fixed16_t height = level.Sector(1).floorHeight;
	// At 1 unit a tic from 32, five tics lead to 37 going up or 27 going down, still short of both
	// ends.
	EXPECT_EQ(height, (firstStatus == plat_up ? 37 : 27) * U);

	EV_StopPlat(line);
	EXPECT_EQ(plat->status, plat_in_stasis);
	EXPECT_EQ(plat->oldStatus, firstStatus);
	EXPECT_EQ(plat->thinker.function, nullptr);
	level.Tics(50);
	EXPECT_EQ(level.Sector(1).floorHeight, height);

	const int before = g->prndIndex;
	EXPECT_EQ(EV_DoPlat(line, platPerpetual, 0), 0) << "restarting starts nothing new";
	// A restart takes the direction saved in oldStatus, so it must not draw a random number.
	EXPECT_EQ(g->prndIndex, before);
	EXPECT_EQ(plat->status, firstStatus);
	level.Tic();
	EXPECT_EQ(level.Sector(1).floorHeight, height + (firstStatus == plat_up ? U : -U));

	// it never ends by itself
	level.Tics(1000);
	EXPECT_EQ(g->activePlats[0], plat);
	EXPECT_EQ(level.Sector(1).specialData, plat);
}

// These lifts move half a unit a tic, so 24 units take 48 steps and end on tic 49, and 16 units
// end on tic 33. Raising to the next floor picks 16, the nearer of 16 and 40, and clears the
// special; raising by an amount leaves the special 5 alone.
TEST_F(MovingSectorTest, RaisingLiftsTakeTheFrontSectorsFlat) {
	struct raiseCase_t {
		const char* what;
		plattype_e kind;
		int amount;
		int high;
		int specialAfter;
		int freeTic;
	};
	// room 1 (special 5) between floors 16 and 40; the line is in front of room 3, which has grass
	const raiseCase_t cases[] = {
	    {"raise by the amount", platRaiseAndChange, 24, 24, 5, 49},
	    {"raise to the next floor, special cleared", platRaiseToNextAndChange, 0, 16, 0, 33},
	};
	for (const raiseCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = Rooms(4);
		SetHeights(map, 0, 16, 128);
		SetHeights(map, 2, 40, 128);
		map.sectors[1].special = 5;
		map.sectors[3].floorFlat = "GRASS";
		level.Load(map);
		ASSERT_EQ(EV_DoPlat(level.TaggedLine(2, 0, 3), c.kind, c.amount), 1);
		EXPECT_EQ(level.Sector(1).floorPic, FLAT_GRASS) << "at once";
		EXPECT_EQ(level.Sector(1).special, c.specialAfter);
		EXPECT_EQ(level.RunUntilFree(level.Sector(1)), c.freeTic);
		EXPECT_EQ(level.Sector(1).floorHeight, c.high * U);
		// The sound at 0 comes from starting the lift, the rest from its movement every eighth
		// tic. Both end tics, 49 and 33, are also grinding tics, so the last grind comes just
		// before the stop sound.
		timeline_t expected = {{0, SND_STNMOV}};
		for (int t = 1; t <= c.freeTic; t += 8) {
			expected.push_back({t, SND_STNMOV});
		}
		expected.push_back({c.freeTic, SND_PSTOP});
		EXPECT_EQ(SectorSounds(1), expected);
	}
}

}  // namespace
