// Movement on small levels of our own: steps, drops and headroom, blocking lines and things, sliding along
// walls, special lines touched, crushing, aiming and shooting, explosions, and line of sight.

#include <gtest/gtest.h>

#include <vector>

#include "classic/Globals.h"
#include "classic/info.h"
#include "classic/m_bbox.h"
#include "classic/p_map.h"
#include "classic/p_maputl.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/p_sight.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/LevelSetup.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

namespace {

// Builds small maps in memory, loads them and calls the movement, attack and sight functions
// directly on things placed by hand. A test shapes the map before Load or patches the loaded
// sectors and lines after it, then spawns its things, makes one call and checks the outcome. Part
// of that outcome is the return value and the things themselves, and part is what the calls leave
// in the shared state behind g, such as floatOk, crossedSpecials, moveBox and lineTarget. No test
// here runs a tic, so a thing spawned in mid-air stays there until a call moves it. Positions and
// heights in calls are fixed point, hence the factor U, while map records hold whole units.
const fixed16_t U = FRACUNIT;

// Load has to come before Spawn, because things are placed in the level that P_SetupLevel has just
// built. Table-driven tests load again for each case, so no thing, damage or patched height
// carries over from one case to the next.
class CollisionTest : public testing::Test {
protected:
	// Rooms along x, 256 units each: floor 0, ceiling 128 unless changed; the joins are two-sided.
	void Load(kuWadWriter::map_t map) {
		// The order matters: the map must be in the data file, and that file in use, before
		// P_SetupLevel is asked for episode 1, map 1.
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddMap("E1M1", map);
		kuUseDataFile(harness, wad);
		g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
		P_SetupLevel(1, 1, 1, g->gameSkill);
	}
	void Load(int rooms = 2) { Load(kuWadWriter::Rooms(rooms)); }
	// x and y are whole map units and are scaled here, but z is passed on as it is, so callers
	// write 20 * U for a height of 20 units.
	mobj_t* Spawn(mobjtype_t type, int x, int y, fixed16_t z = SPAWN_ON_FLOOR) {
		return P_SpawnMobj(x * U, y * U, z, type);
	}
	int Health(const mobj_t* mo) const { return mo->health; }

	// Members are built in the order declared and destroyed in reverse, so the harness exists
	// before the instance and outlives it.
	kuClassicHarness harness;
	kuTestInstance instance;
};

// A walker in the first room steps over the join into the second, whose floor and ceiling the case sets.
TEST_F(CollisionTest, StepsDropsAndHeadroomAtTheirLimits) {
	struct stepCase_t {
		const char* what;
		// Fixed point rather than map units, because several cases sit one fraction past a limit,
		// such as 24 * U + 1, which a map's whole-number heights cannot express.
		fixed16_t floor, ceiling;
		int extraFlags;
		fixed16_t z;
		int moves;
		// Expected g->floatOk, which tells why a move failed: it is 1 once the opening is at least
		// as tall as the body, even if the step, the drop or the thing's own height then refuses
		// the move. Only the opening of 56 * U - 1 leaves it 0.
		int floatOk;
	};
	const stepCase_t cases[] = {
	    {"a 24-unit step is climbed", 24 * U, 128 * U, 0, 0, 1, 1},
	    {"a step a fraction above 24 is refused", 24 * U + 1, 128 * U, 0, 0, 0, 1},
	    {"a 24-unit drop is taken", -24 * U, 128 * U, 0, 0, 1, 1},
	    {"a deeper drop is refused", -24 * U - 1, 128 * U, 0, 0, 0, 1},
	    {"a deeper drop with the drop-off flag", -200 * U, 128 * U, MOF_DROPOFF, 0, 1, 1},
	    {"a floater goes over any drop", -200 * U, 128 * U, MOF_FLOAT, 0, 1, 1},
	    {"exactly its height of room", 0, 56 * U, 0, 0, 1, 1},
	    {"too low to fit at all", 0, 56 * U - 1, 0, 0, 0, 0},
	    {"room enough, but a flier up high would have to duck", 0, 60 * U, MOF_FLOAT | MOF_NOGRAVITY, 20 * U, 0, 1},
	    {"teleporting ignores the step", 40 * U, 128 * U, MOF_TELEPORT | MOF_DROPOFF, 0, 1, 1},
	};
	for (const stepCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load();
		g->sectorArray[1].floorHeight = c.floor;
		g->sectorArray[1].ceilingHeight = c.ceiling;
		// At x 230 the box spans 210 to 250, clear of the join at 256; at 250 it spans 230 to 270
		// and touches both rooms. The flier case starts at z 20, so its top is at 76: the 60-unit
		// opening could hold its 56 units, but not at that height.
		mobj_t* mo = Spawn(MT_IMP, 230, 128, c.z);  // radius 20, height 56
		mo->flags |= c.extraFlags;
		EXPECT_EQ(P_TryMove(mo, 250 * U, 128 * U), c.moves);
		EXPECT_EQ(g->floatOk, c.floatOk);
		// A refused move must leave the thing where it stood.
		EXPECT_EQ(mo->x, (c.moves ? 250 : 230) * U);
		if (c.moves) {
			// The box straddles the join, so floorZ is the higher of the two floors and ceilingZ
			// the lower of the two ceilings. After the 24-unit drop floorZ is therefore still 0,
			// the first room's floor, and not -24.
			EXPECT_EQ(mo->floorZ, c.floor > 0 ? c.floor : 0);
			EXPECT_EQ(mo->ceilingZ, c.ceiling < 128 * U ? c.ceiling : 128 * U);
		}
	}
}

TEST_F(CollisionTest, BlockingLinesStopWalkersMonstersOrNeither) {
	struct lineCase_t {
		const char* what;
		int lineFlags;
		bool player, missile;
		int moves;
	};
	const lineCase_t cases[] = {
	    {"a plain join", 0, false, false, 1},
	    {"blocking stops a monster", 1, false, false, 0},
	    {"blocking stops a player", 1, true, false, 0},
	    {"monster-blocking stops a monster", 2, false, false, 0},
	    {"monster-blocking lets a player by", 2, true, false, 1},
	    {"a missile passes blocking", 1, false, true, 1},
	    {"a missile passes monster-blocking", 2, false, true, 1},
	};
	for (const lineCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = kuWadWriter::Rooms(2);
		// Or-ing the bit in keeps the flags the join already has, so it stays two-sided and only
		// the added flag can stop the thing.
		map.lines[kuWadWriter::JoinIndex(map, 1)].flags |= c.lineFlags;
		Load(map);
		// The monster cases use the same MT_PLAYER body with no player attached. Size and start
		// are then equal in both kinds of case, and only the player pointer set below decides who
		// counts as a player.
		mobj_t* mo = Spawn(c.missile ? MT_IMPBALL : MT_PLAYER, 236, 128, c.missile ? 20 * U : SPAWN_ON_FLOOR);
		if (c.player) {
			mo->player = &g->players[0];
		}
		EXPECT_EQ(P_TryMove(mo, 250 * U, 128 * U), c.moves);
	}
	// the outer walls are one-sided: nothing passes
	Load();
	// The refused move leaves the ball at x 10, so the second try repeats the same move with
	// no-clip as the only difference.
	mobj_t* ghost = Spawn(MT_IMPBALL, 10, 128, 20 * U);
	EXPECT_EQ(P_TryMove(ghost, 2 * U, 128 * U), 0);
	ghost->flags |= MOF_NOCLIP;
	EXPECT_EQ(P_TryMove(ghost, 2 * U, 128 * U), 1) << "no-clip goes through walls";
}

TEST_F(CollisionTest, ThingsBlockOnlyWhenTheyOverlap) {
	Load();
	mobj_t* imp = Spawn(MT_IMP, 100, 100);  // radius 20
	mobj_t* other = Spawn(MT_IMP, 160, 100);
	// Two radii of 20 add up to 40. At 140 the centres are exactly 40 apart, which counts as
	// clear; one fraction nearer overlaps.
	EXPECT_EQ(P_TryMove(other, 140 * U, 100 * U), 1) << "exactly touching is not blocked";
	EXPECT_EQ(P_TryMove(other, 140 * U - 1, 100 * U), 0);
	// Boxes are compared axis by axis: x still overlaps here, but 40 units between the centres on
	// y is enough to pass.
	EXPECT_EQ(P_TryMove(other, 140 * U - 1, 140 * U), 1) << "far enough on the other axis";
	imp->flags &= ~MOF_SOLID;
	EXPECT_EQ(P_TryMove(other, 110 * U, 100 * U), 1) << "a thing that is not solid does not block";
}

TEST_F(CollisionTest, MissilesPassTheirOwnerAndSpareTheirKind) {
	struct missileCase_t {
		const char* what;
		mobjtype_t owner, victim;
		bool victimIsOwner;
		int moves;
		bool hurt;
	};
	const missileCase_t cases[] = {
	    {"an imp's ball passes the imp", MT_IMP, MT_IMP, true, 1, false},
	    {"and stops harmlessly on another imp", MT_IMP, MT_IMP, false, 0, false},
	    {"a baron's ball spares a knight", MT_BARON, MT_KNIGHT, false, 0, false},
	    {"a knight's ball spares a baron", MT_KNIGHT, MT_BARON, false, 0, false},
	    {"an imp's ball hurts a demon", MT_IMP, MT_DEMON, false, 0, true},
	    {"a player's missile hurts another player", MT_PLAYER, MT_PLAYER, false, 0, true},
	};
	for (const missileCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Load();
		mobj_t* owner = Spawn(c.owner, 60, 60);
		// In the owner case the ball is sent back at the very thing that fired it, so a single
		// object plays both parts.
		mobj_t* victim = c.victimIsOwner ? owner : Spawn(c.victim, 150, 100);
		mobj_t* ball = Spawn(MT_IMPBALL, 120, 100, 20 * U);
		// A missile's target field holds whoever fired it; both the pass through the owner and the
		// sparing of its kind depend on it.
		ball->target = owner;
		const int before = victim->health;
		EXPECT_EQ(P_TryMove(ball, victim->x, victim->y), c.moves);
		// Only whether health fell is compared, so the test does not depend on how much damage a
		// hit does.
		EXPECT_EQ(victim->health < before, c.hurt);
	}
	// a missile above or below a thing misses it
	Load();
	mobj_t* imp = Spawn(MT_IMP, 150, 100);
	// The imp's body reaches from 0 to 56, so a ball at 57 clears it by one unit.
	mobj_t* high = Spawn(MT_IMPBALL, 120, 100, 57 * U);
	EXPECT_EQ(P_TryMove(high, 150 * U, 100 * U), 1);
	EXPECT_EQ(imp->health, mobjinfo[MT_IMP].spawnHealth);
}

TEST_F(CollisionTest, APlayerSlidesAlongAWallAndStopsInACorner) {
	Load(1);
	mobj_t* mo = Spawn(MT_PLAYER, 128, 240);  // radius 16: touching the top wall
	mo->player = &g->players[0];
	g->players[0].mo = mo;
	mo->momX = 8 * U;
	mo->momY = 8 * U;
	// The top edge is already at 240 + 16 = 256, so the 8 units upward make the whole diagonal
	// move fail. P_SlideMove then has to keep the x part and drop the y part.
	EXPECT_EQ(P_TryMove(mo, mo->x + mo->momX, mo->y + mo->momY), 0);
	P_SlideMove(mo);
	EXPECT_GT(mo->x, 128 * U) << "slid along the wall";
	EXPECT_EQ(mo->y, 240 * U);
	EXPECT_EQ(mo->momY, 0) << "the move into the wall is gone";

	// At 240, 240 the box touches the right and the top wall at once, so neither part of the
	// momentum has anywhere to go.
	mobj_t* corner = Spawn(MT_PLAYER, 240, 240);
	corner->player = &g->players[1];
	corner->momX = 8 * U;
	corner->momY = 8 * U;
	P_SlideMove(corner);
	EXPECT_EQ(corner->x, 240 * U);
	EXPECT_EQ(corner->y, 240 * U);

	// a slope-free diagonal wall is not here; a move along a wall at an angle keeps its length along it
	g->slideThing = mo;
	// No loader fills in this line, so its vertexes, dx, dy and slopeType must be set by hand and
	// agree with each other.
	line_s diagonal = {};
	vert_t a = {0, 0}, b = {100 * U, 100 * U};
	diagonal.v1 = &a;
	diagonal.v2 = &b;
	diagonal.dx = 100 * U;
	diagonal.dy = 100 * U;
	diagonal.slopeType = ST_POSITIVE;
	g->slideMoveX = 10 * U;
	g->slideMoveY = 0;
	// A move of 10 along x has a length of 10 * cos 45 = 7.07 along the diagonal, and each
	// component of that is 7.07 * cos 45 = 5. The checks leave a small margin for rounding in the
	// angle arithmetic.
	P_HitSlideLine(&diagonal);
	EXPECT_NEAR(g->slideMoveX, g->slideMoveY, 512) << "along the line";
	EXPECT_NEAR(g->slideMoveX, 5 * U, U / 8);
}

TEST_F(CollisionTest, ABoxTouchingSpecialLinesRecordsTheFirstEight) {
	kuWadWriter::map_t map = kuWadWriter::Rooms(2);
	map.lines[kuWadWriter::JoinIndex(map, 1)].special = 1;
	Load(map);
	mobj_t* mo = Spawn(MT_IMP, 230, 128);
	ASSERT_EQ(P_CheckPosition(mo, 250 * U, 128 * U), 1);
	ASSERT_EQ(g->crossedSpecialCount, 1);
	// Subtracting the start of the array turns the recorded line pointer into an index that can be
	// compared with the map's.
	EXPECT_EQ(g->crossedSpecials[0] - g->lineArray, kuWadWriter::JoinIndex(map, 1));
	EXPECT_EQ(P_CheckPosition(mo, 200 * U, 128 * U), 1);
	EXPECT_EQ(g->crossedSpecialCount, 0) << "out of reach of the line";

	// give every line a special: a box in a corner near the join touches at most 3, the list never exceeds 8
	for (int i = 0; i < g->lineCount; i++) {
		g->lineArray[i].special = 1;
	}
	EXPECT_EQ(P_CheckPosition(mo, 250 * U, 128 * U), 1);
	EXPECT_LE(g->crossedSpecialCount, 8);
	// The centre goes from 230 to 250 and stays short of the join at 256, yet the list must still
	// end up empty, so that nothing recorded for this move is left for a later one.
	EXPECT_EQ(P_TryMove(mo, 250 * U, 128 * U), 1);
	EXPECT_EQ(g->crossedSpecialCount, 0) << "the crossing walk empties the list";
}

TEST_F(CollisionTest, ALoweredCeilingCrushesEveryFourthTicAndGibsCorpses) {
	Load();
	mobj_t* imp = Spawn(MT_IMP, 100, 100);
	mobj_t* corpse = Spawn(MT_IMP, 180, 100);
	// Made a corpse by hand: zero health and no shootable flag, without going through a death and
	// its states.
	corpse->health = 0;
	corpse->flags &= ~MOF_SHOOTABLE;
	mobj_t* clip = Spawn(MT_CLIP, 100, 180);
	clip->flags |= MOF_DROPPED;
	g->sectorArray[0].ceilingHeight = 8 * U;
	g->levelTime = 1;
	// The height is changed first and P_ChangeSector then refits what stands in the sector. It
	// returns 1 while something does not fit; the second argument says whether such things are
	// hurt.
	EXPECT_EQ(P_ChangeSector(&g->sectorArray[0], 1), 1);
	EXPECT_EQ(imp->health, mobjinfo[MT_IMP].spawnHealth) << "only on tics that are multiples of 4";
	EXPECT_EQ(corpse->state, &g->states[895]);
	EXPECT_EQ(corpse->radius, 0);
	EXPECT_EQ(corpse->height, 0);
	EXPECT_FALSE(corpse->flags & MOF_SOLID);
	// Removal shows in the thinker's function, which is how the test knows the dropped clip is
	// gone.
	EXPECT_EQ(clip->thinker.function, ThinkRemoved());
	g->levelTime = 4;
	EXPECT_EQ(P_ChangeSector(&g->sectorArray[0], 0), 1) << "no crunch: stuck but unhurt";
	EXPECT_EQ(imp->health, mobjinfo[MT_IMP].spawnHealth);
	// Both conditions now hold, crushing on and a level time divisible by 4, so the imp loses 10.
	// The two calls before this each lacked one of them.
	EXPECT_EQ(P_ChangeSector(&g->sectorArray[0], 1), 1);
	EXPECT_EQ(imp->health, mobjinfo[MT_IMP].spawnHealth - 10);
	g->sectorArray[0].ceilingHeight = 128 * U;
	EXPECT_EQ(P_ChangeSector(&g->sectorArray[0], 1), 0) << "everything fits again";
}

TEST_F(CollisionTest, MovesAndHeightClipsHoldInRoomsTallerThanTheFixedPointRange) {
	// heights more than 32767 units apart: their fixed-point difference does not fit an int
	kuWadWriter::map_t map = kuWadWriter::Rooms(2);
	// The span is 128 + 32752 = 32880 units. In 32-bit fixed point that difference would wrap to a
	// negative number, and the tall room would look too low for anything to fit.
	map.sectors[0].floor = -32752;
	map.sectors[0].ceiling = 128;
	map.sectors[1].floor = 0;
	map.sectors[1].ceiling = 32760;
	Load(map);
	mobj_t* low = Spawn(MT_IMP, 100, 128);
	EXPECT_EQ(P_ThingHeightClip(low), 1);
	EXPECT_EQ(low->z, -32752 * U);
	EXPECT_EQ(P_TryMove(low, 120 * U, 128 * U), 1);
	EXPECT_EQ(low->x, 120 * U);
	// The top of this imp would be at 32752 + 56 = 32808, past the largest height the type can
	// hold, so comparing z plus height with the ceiling needs a wider sum.
	mobj_t* high = Spawn(MT_IMP, 400, 128, 32752 * U);
	EXPECT_EQ(P_ThingHeightClip(high), 1);
	EXPECT_EQ(high->z, (32760 - 56) * U) << "pushed down under its ceiling";
	EXPECT_EQ(P_ChangeSector(&g->sectorArray[0], 1), 0);
	EXPECT_EQ(low->health, mobjinfo[MT_IMP].spawnHealth);
}

TEST_F(CollisionTest, HeightAndBoxSumsAtTheEdgesOfTheRangeStayInsideIt) {
	// floor and ceiling at the top of the range: a thing under the ceiling reaches past it
	kuWadWriter::map_t map = kuWadWriter::Rooms(1);
	map.sectors[0].floor = 32767;
	map.sectors[0].ceiling = 32767;
	Load(map);
	mobj_t* hanging = Spawn(MT_IMP, 128, 128, 32767 * U);
	hanging->flags |= MOF_NOGRAVITY;
	P_ZMovement(hanging);
	// The floor, also at 32767, lies above this position. In a room with no height the ceiling has
	// the last word, and the next call must give the same answer instead of bouncing the thing
	// back up to the floor.
	EXPECT_EQ(hanging->z, (32767 - 56) * U) << "under its ceiling";
	P_ZMovement(hanging);
	EXPECT_EQ(hanging->z, (32767 - 56) * U);
	// 32711 + 64 = 32775 is again past the range, so the sum of height and momentum must not wrap
	// to a far negative height. Hitting the ceiling also clears the upward momentum.
	hanging->momZ = 64 * U;
	P_ZMovement(hanging);
	EXPECT_EQ(hanging->z, (32767 - 56) * U);
	EXPECT_EQ(hanging->momZ, 0);

	// a room at the bottom of the range: a spot on its edge makes a move box past the range
	for (kuWadWriter::mapVertex_t& v : map.vertexes) {
		// Moves the bottom wall to the lowest coordinate a map can hold and puts the other one 256
		// units above it, so the room keeps its size.
		v.y = int16_t(v.y == 0 ? -32768 : -32768 + 256);
	}
	map.sectors[0].floor = 0;
	map.sectors[0].ceiling = 128;
	Load(map);
	mobj_t* mover = Spawn(MT_IMP, 128, -32768 + 128);
	// INT32_MIN is -32768 units in fixed point. Taking off the radius of 20 would wrap to a large
	// positive value, so the bottom edge is held at the minimum while the top edge is computed as
	// usual. Only the box matters here, so the result of the call is ignored.
	P_CheckPosition(mover, 128 * U, INT32_MIN);
	EXPECT_EQ(g->moveBox[BOXBOTTOM], INT32_MIN);
	EXPECT_EQ(g->moveBox[BOXTOP], INT32_MIN + 20 * U);
}

TEST_F(CollisionTest, AimingFindsTargetsInsideTheSlopeWindow) {
	// the shot starts at 36 units (middle of a 56-unit body plus 8); the target is 100 units away
	struct aimCase_t {
		const char* what;
		fixed16_t targetZ;
		bool found;
	};
	// The window is a slope of 0xA000 / 0x10000 = 0.625 up or down, which is 62.5 units at a
	// distance of 100. Offsets of 62 and 63 therefore fall just inside and just outside. Cases
	// below the shot subtract the body's 56 as well, because there the top of the target has to
	// reach the window.
	const aimCase_t cases[] = {
	    {"level", 0, true},
	    {"bottom just inside the window", 36 * U + 62 * U, true},
	    {"bottom above the window", 36 * U + 63 * U, false},
	    {"top just inside below", 36 * U - 62 * U - 56 * U, true},
	    {"top below the window", 36 * U - 63 * U - 56 * U, false},
	};
	for (const aimCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = kuWadWriter::Rooms(1);
		map.sectors[0].floor = -200;
		map.sectors[0].ceiling = 300;
		Load(map);
		// Spawned at height 0 and not on the floor at -200, since the shot's start is counted from
		// the shooter's z.
		mobj_t* shooter = Spawn(MT_PLAYER, 50, 128, 0);
		mobj_t* target = Spawn(MT_IMP, 150, 128, c.targetZ);
		target->flags |= MOF_NOGRAVITY;
		const fixed16_t slope = P_AimLineAttack(shooter, 0, 1024 * U);
		EXPECT_EQ(g->lineTarget == target, c.found);
		if (c.found) {
			EXPECT_GE(slope, -0xA000);
			EXPECT_LE(slope, 0xA000);
		} else {
			// A miss returns 0, which a hit could also return, so lineTarget is what tells the two
			// apart.
			EXPECT_EQ(slope, 0);
		}
	}
}

TEST_F(CollisionTest, AimingStopsAtClosedLinesAndAtItsRange) {
	Load(3);
	// Floor and ceiling are now both 0, which leaves no opening between the first and the third
	// room.
	g->sectorArray[1].ceilingHeight = 0;  // a closed door
	mobj_t* shooter = Spawn(MT_PLAYER, 50, 128);
	Spawn(MT_IMP, 600, 128);
	P_AimLineAttack(shooter, 0, 2048 * U);
	EXPECT_EQ(g->lineTarget, nullptr);
	// Added only after the first aim, since it stands in front of the door and would have been
	// found instead. Its centre is 100 units from the shooter and its near edge 80, beyond a range
	// of 64 but within 128.
	mobj_t* near = Spawn(MT_IMP, 150, 128);
	P_AimLineAttack(shooter, 0, 64 * U);
	EXPECT_EQ(g->lineTarget, nullptr) << "out of melee range";
	P_AimLineAttack(shooter, 0, 128 * U);
	EXPECT_EQ(g->lineTarget, near);
}

TEST_F(CollisionTest, AShotHurtsTheFirstThingOnItsSlopeAndPuffsOnWalls) {
	Load(1);
	mobj_t* shooter = Spawn(MT_PLAYER, 50, 128);
	mobj_t* first = Spawn(MT_IMP, 120, 128);
	mobj_t* second = Spawn(MT_IMP, 200, 128);
	P_LineAttack(shooter, 0, 2048 * U, 0, 10);
	EXPECT_EQ(first->health, mobjinfo[MT_IMP].spawnHealth - 10);
	EXPECT_EQ(second->health, mobjinfo[MT_IMP].spawnHealth);
	// The shot starts at 36 and rises 0.625 per unit: at the first imp's near edge, 50 units away,
	// it is already at about 67, above the 56-unit body.
	P_LineAttack(shooter, 0, 2048 * U, 0xA000, 10);
	EXPECT_EQ(first->health, mobjinfo[MT_IMP].spawnHealth - 10) << "the slope passes over them";

	auto count = [](mobjtype_t type) {
		int n = 0;
		// The thinker list is a ring that starts and ends at thinkerCap. The function is tested
		// before the cast because thinkers of other kinds are not mobj_t and have no type to read.
		for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
			n += t->function == P_MobjThinker && ((mobj_t*)t)->type == type;
		}
		return n;
	};
	// Counted after the earlier shots, which can leave puffs of their own; only the differences
	// from here on matter.
	const int puffs = count(MT_PUFF);
	P_LineAttack(shooter, ANG90, 2048 * U, 0, 10);  // at the top wall
	EXPECT_EQ(count(MT_PUFF), puffs + 1);
	g->skyFlatNum = g->sectorArray[0].ceilingPic;
	mobj_t* low = Spawn(MT_PLAYER, 30, 20);
	// The wall is 256 - 20 = 236 units away, so the shot arrives at about 36 + 0.625 * 236 = 183,
	// well above the ceiling at 128.
	P_LineAttack(low, ANG90, 2048 * U, 0xA000, 10);  // above the sky's ceiling at the wall
	EXPECT_EQ(count(MT_PUFF), puffs + 1) << "no puff in the sky";
}

TEST_F(CollisionTest, ExplosionsReachWhatTheySeeWithinRange) {
	Load(3);
	g->sectorArray[1].ceilingHeight = 0;  // closed between the first and the third room
	mobj_t* spot = Spawn(MT_BARREL, 200, 128);
	mobj_t* near = Spawn(MT_IMP, 250, 128);     // 50 units, radius 20: 30 from the spot
	mobj_t* far = Spawn(MT_IMP, 200, 10);       // 118 - 20 = 98
	mobj_t* outside = Spawn(MT_IMP, 200, 230);  // 102 - 20 = 82
	mobj_t* behind = Spawn(MT_IMP, 560, 128);   // beyond the closed room
	mobj_t* spider = Spawn(MT_SPIDERBOSS, 100, 128);
	mobj_t* colossus = Spawn(MT_COLOSSUS, 120, 30);
	const int full = mobjinfo[MT_IMP].spawnHealth;
	// The last argument is both the damage at the centre and the reach. Distance is the larger of
	// the x and y offsets less the target's radius, and each unit of it takes one point off the
	// damage.
	P_RadiusAttack(spot, spot, 128);
	EXPECT_EQ(near->health, full - (128 - 30));
	EXPECT_EQ(far->health, full - (128 - 98));
	EXPECT_EQ(outside->health, full - (128 - 82));
	EXPECT_EQ(behind->health, full) << "no sight from the spot";
	// This one and the next stand within reach of the blast, so it is their type that spares them.
	EXPECT_EQ(spider->health, mobjinfo[MT_SPIDERBOSS].spawnHealth);
	EXPECT_EQ(colossus->health, mobjinfo[MT_COLOSSUS].spawnHealth);
	mobj_t* edge = Spawn(MT_IMP, 200, 128 + 10 + 20);  // 10 + radius: dist 10, damage 10 gives nothing
	P_RadiusAttack(spot, spot, 10);
	EXPECT_EQ(edge->health, full);
}

TEST_F(CollisionTest, TeleportMovesStompOnlyForPlayersOrOnMapThirty) {
	Load();
	mobj_t* imp = Spawn(MT_IMP, 100, 100);
	mobj_t* monster = Spawn(MT_DEMON, 300, 100);
	EXPECT_EQ(P_TeleportMove(monster, 100 * U, 100 * U), 0);
	EXPECT_EQ(imp->health, mobjinfo[MT_IMP].spawnHealth);
	// Only the map number changes; the level stays as loaded, and the same refused teleport now
	// succeeds.
	g->gameMap = 30;
	EXPECT_EQ(P_TeleportMove(monster, 100 * U, 100 * U), 1);
	EXPECT_LE(imp->health, 0);
	// Set back so that the next teleport can succeed only because a player makes it.
	g->gameMap = 1;
	mobj_t* victim = Spawn(MT_IMP, 400, 100);
	mobj_t* player = Spawn(MT_PLAYER, 150, 200);
	player->player = &g->players[0];
	g->players[0].mo = player;
	g->players[0].health = 100;
	EXPECT_EQ(P_TeleportMove(player, 400 * U, 100 * U), 1);
	EXPECT_LE(victim->health, 0) << "telefragged";
	EXPECT_EQ(player->x, 400 * U);
}

// ---- line of sight

TEST_F(CollisionTest, SightFollowsTheRejectTableOpeningsAndClosedSectors) {
	struct sightCase_t {
		const char* what;
		int middleFloor, middleCeiling;
		fixed16_t targetZ;
		bool reject;
		int seen;
	};
	// looker eyes at 42 units (three quarters of 56) in the first room, target in the third
	const sightCase_t cases[] = {
	    {"plain view", 0, 128, 0, false, 1},
	    {"the reject bit hides even plain view", 0, 128, 0, true, 0},
	    {"a closed door", 64, 64, 0, false, 0},
	    {"a window whose sill hides all of the target", 60, 128, 0, false, 0},
	    {"a window over which the target's top shows", 40, 128, 0, false, 1},
	    {"a lintel just below the eyes still shows the target", 0, 40, 0, false, 1},
	    {"a lintel far below the eyes hides it", 0, 30, 0, false, 0},
	};
	for (const sightCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuWadWriter::map_t map = kuWadWriter::Rooms(3);
		map.sectors[1].floor = (int16_t)c.middleFloor;
		map.sectors[1].ceiling = (int16_t)c.middleCeiling;
		if (c.reject) {
			// Three sectors make 3 * 3 = 9 bits, hence two bytes. Row 0, column 2 is bit 2 of the
			// first byte; the opposite pair is bit 2 * 3 + 0 = 6, which stays clear, so the target
			// can still see the looker.
			map.reject.assign(2, 0);
			const int bit = 0 * 3 + 2;  // first room to third
			map.reject[bit >> 3] |= 1 << (bit & 7);
		}
		Load(map);
		mobj_t* looker = Spawn(MT_IMP, 100, 128);
		mobj_t* target = Spawn(MT_IMP, 700, 128, c.targetZ);
		EXPECT_EQ(P_CheckSight(looker, target), c.seen);
		if (c.reject) {
			EXPECT_EQ(P_CheckSight(target, looker), 1) << "the table is one bit per ordered pair";
		}
	}
}

// A line flagged two-sided whose back side is missing loads without a back sector: it is a wall to everything.
TEST_F(CollisionTest, SightAcrossHeightsFartherApartThanTheFixedPointRange) {
	// the second room spans the whole 16-bit height range: eye and target heights differ by more than fits
	kuWadWriter::map_t map = kuWadWriter::Rooms(2);
	map.sectors[1].floor = -32768;
	map.sectors[1].ceiling = 32767;
	Load(map);
	mobj_t* ledge = Spawn(MT_IMP, 100, 128);
	mobj_t* pit = Spawn(MT_IMP, 400, 128);
	// The highest place where the 56-unit body still fits under the ceiling. From the eye in the
	// pit, at -32726, it is more than 65000 units up, about twice what a fixed-point difference
	// can hold.
	mobj_t* top = Spawn(MT_IMP, 450, 128, (32767 - 56) * U);
	ASSERT_EQ(pit->z, -32768 * U);
	EXPECT_EQ(P_CheckSight(ledge, pit), 0) << "the ledge hides the bottom of the pit";
	EXPECT_EQ(P_CheckSight(pit, ledge), 0);
	EXPECT_EQ(P_CheckSight(pit, top), 1) << "nothing between them in one room";
	EXPECT_EQ(P_CheckSight(top, pit), 1);
}

TEST_F(CollisionTest, ATwoSidedFlagWithoutABackSideIsAWall) {
	kuWadWriter::map_t map = kuWadWriter::Rooms(2);
	Load(map);
	line_s* join = &g->lineArray[kuWadWriter::JoinIndex(map, 1)];
	// The back side is taken away after loading. The line and its segs each hold their own pointer
	// to the back sector, so both are cleared to keep them in agreement.
	join->backSector = nullptr;
	join->sideNum[1] = -1;
	for (int i = 0; i < g->segCount; i++) {
		if (g->segArray[i].linedef == join) {
			g->segArray[i].backSector = nullptr;
		}
	}
	mobj_t* looker = Spawn(MT_IMP, 100, 128);
	mobj_t* target = Spawn(MT_IMP, 400, 128);
	EXPECT_EQ(P_CheckSight(looker, target), 0);
	EXPECT_EQ(P_AimLineAttack(looker, 0, 2048 * U), 0);
	EXPECT_EQ(g->lineTarget, nullptr);
	P_LineAttack(looker, 0, 2048 * U, 0, 10);
	EXPECT_EQ(target->health, mobjinfo[MT_IMP].spawnHealth);
	mobj_t* walker = Spawn(MT_IMP, 230, 128);
	EXPECT_EQ(P_TryMove(walker, 250 * U, 128 * U), 0);
	// Nothing is stuck in the first room, so the refit has to get past the line without a back
	// sector and report that everything fits.
	EXPECT_EQ(P_ChangeSector(&g->sectorArray[0], 0), 0);
}

TEST_F(CollisionTest, DivlineSidesOfPartitions) {
	struct sideCase_t {
		divline_t line;
		fixed16_t x, y;
		// 0 is the front, to the right when looking along the line, 1 is the back and 2 is exactly
		// on it. For the diagonal, the point 6, 2 gives 10 * 2 - 10 * 6 = -40, the front, while 2,
		// 6 gives +40, the back.
		int side;
	};
	const sideCase_t cases[] = {
	    {{0, 0, 0, 10 * U}, 0, 5 * U, 2},   // on a vertical line
	    {{0, 0, 0, 10 * U}, -U, 5 * U, 1},  // left of an upward line: back
	    {{0, 0, 0, 10 * U}, U, 5 * U, 0},   // right: front
	    {{0, 0, 0, -10 * U}, -U, 5 * U, 0},
	    {{0, 5 * U, 10 * U, 0}, 5 * U, 0, 2},       // horizontal: the point's x against the line's y
	    {{0, 5 * U, 10 * U, 0}, 3 * U, 0, 0},       // below a rightward line: front
	    {{0, 5 * U, 10 * U, 0}, 3 * U, 9 * U, 1},   // above: back
	    {{0, 0, 10 * U, 10 * U}, 5 * U, 5 * U, 2},  // on a diagonal
	    {{0, 0, 10 * U, 10 * U}, 6 * U, 2 * U, 0},
	    {{0, 0, 10 * U, 10 * U}, 2 * U, 6 * U, 1},
	};
	for (const sideCase_t& c : cases) {
		// There is no trace text per case, so the point is printed in whole units to show which
		// one failed.
		EXPECT_EQ(P_DivlineSide(c.x, c.y, &c.line), c.side) << c.x / U << "," << c.y / U;
	}
}

}  // namespace
