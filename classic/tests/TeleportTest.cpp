// Teleport lines and the donut: where a thing lands and who may go, and the ring that rises around a
// falling pillar.

#include <string>
#include <utility>

#include "classic/tables.h"
#include "classic/tests/SpecialsTestSupport.h"

namespace {

const int ROOMS = 3;

class TeleportTest : public kuSpecialsTest {
protected:
	void SetUp() override {
		kuWadWriter::map_t map = kuWadWriter::Rooms(ROOMS);
		map.sectors[2].floor = 16;  // the destination room lies higher
		Open(map);
	}
	// The join between rooms 0 and 1 teleports to room 2 (tag 3).
	line_s* Arm(int special) {
		Restart();
		line_s* line = Join(ROOMS, 1);
		line->special = (int16_t)special;
		line->tag = 3;
		return line;
	}
	int Count(mobjtype_t type) {
		int n = 0;
		for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
			n += th->function == P_MobjThinker && ((mobj_t*)th)->type == type;
		}
		return n;
	}
};

TEST_F(TeleportTest, AThingLandsOnTheDestinationFacingItsWayAndStill) {
	Arm(97);
	mobj_t* dest = Spawn(MT_TELEPORTSPOT, 640, 100);
	dest->angle = ANG90;
	mobj_t* mo = player->mo;
	mo->momX = 5 * U;
	mo->momY = -3 * U;
	mo->momZ = U;
	player->viewHeight = 41 * U;
	ASSERT_EQ(EV_Teleport(Join(ROOMS, 1), 0, mo), 1);
	EXPECT_EQ(mo->x, 640 * U);
	EXPECT_EQ(mo->y, 100 * U);
	EXPECT_EQ(mo->z, 16 * U);
	EXPECT_EQ(player->viewZ, 57 * U);
	EXPECT_EQ(mo->angle, ANG90);
	EXPECT_EQ(mo->momX, 0);
	EXPECT_EQ(mo->momY, 0);
	EXPECT_EQ(mo->momZ, 0);
	EXPECT_EQ(mo->reactionTime, 18);
	// fog where it left and 20 units ahead of where it landed
	std::vector<mobj_t*> fogs;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (th->function == P_MobjThinker && ((mobj_t*)th)->type == MT_TELEFOG) {
			fogs.push_back((mobj_t*)th);
		}
	}
	ASSERT_EQ(fogs.size(), 2u);
	EXPECT_EQ(fogs[0]->x, 128 * U);
	EXPECT_EQ(fogs[0]->y, 128 * U);
	EXPECT_EQ(fogs[1]->x, 640 * U + 20 * finecosine[ANG90 >> ANGLETOFINESHIFT]);
	EXPECT_EQ(fogs[1]->y, 100 * U + 20 * finesine[ANG90 >> ANGLETOFINESHIFT]);
	EXPECT_EQ(fogs[1]->z, 16 * U);
}

TEST_F(TeleportTest, MissilesBackSidesAndMissingDestinationsStayPut) {
	struct stayCase_t {
		const char* name;
		mobjtype_t thing;
		int side;
		bool destination;
	};
	const stayCase_t cases[] = {
	    {"a rocket", MT_ROCKET, 0, true},
	    {"an imp ball", MT_IMPBALL, 0, true},
	    {"from behind", MT_ZOMBIEMAN, 1, true},
	    {"no destination", MT_ZOMBIEMAN, 0, false},
	};
	for (const stayCase_t& c : cases) {
		SCOPED_TRACE(c.name);
		line_s* line = Arm(97);
		if (c.destination) {
			Spawn(MT_TELEPORTSPOT, 640, 128);
		}
		mobj_t* mo = Spawn(c.thing, 300, 128);
		EXPECT_EQ(EV_Teleport(line, c.side, mo), 0);
		EXPECT_EQ(mo->x, 300 * U);
		EXPECT_EQ(Count(MT_TELEFOG), 0);
	}
}

TEST_F(TeleportTest, TheFirstDestinationInTheFirstTaggedSectorIsTaken) {
	// rooms 1 and 2 both carry the tag; the spot in room 1 wins though spawned last
	line_s* line = Arm(97);
	g->sectorArray[1].tag = 3;
	Spawn(MT_TELEPORTSPOT, 700, 128);
	Spawn(MT_TELEPORTSPOT, 640, 128);
	Spawn(MT_TELEPORTSPOT, 400, 200);
	mobj_t* mo = Spawn(MT_ZOMBIEMAN, 128, 60);
	ASSERT_EQ(EV_Teleport(line, 0, mo), 1);
	EXPECT_EQ(mo->x, 400 * U);
	EXPECT_EQ(mo->y, 200 * U);
}

TEST_F(TeleportTest, ABlockedDestinationFailsWithoutFog) {
	line_s* line = Arm(97);
	Spawn(MT_TELEPORTSPOT, 640, 128);
	mobj_t* mo = Spawn(MT_ZOMBIEMAN, 300, 128);
	// a monster never telefrags: one standing on the spot blocks it
	Spawn(MT_ZOMBIEMAN, 640, 128);
	EXPECT_EQ(EV_Teleport(line, 0, mo), 0);
	EXPECT_EQ(mo->x, 300 * U);
	EXPECT_EQ(Count(MT_TELEFOG), 0);
}

TEST_F(TeleportTest, MonsterOnlyTeleportsLeavePlayersBehind) {
	struct whoCase_t {
		int special;
		bool player;
		bool moves;
		bool spent;
	};
	const whoCase_t cases[] = {
	    {125, true, false, false}, {125, false, true, true}, {126, true, false, false},
	    {126, false, true, false}, {39, false, true, true},  {39, true, true, true},
	};
	for (const whoCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.special) + (c.player ? " player" : " monster"));
		line_s* line = Arm(c.special);
		Spawn(MT_TELEPORTSPOT, 640, 128);
		mobj_t* mo = c.player ? player->mo : Spawn(MT_ZOMBIEMAN, 300, 128);
		const fixed16_t x = mo->x;
		P_CrossSpecialLine(JoinLine(ROOMS, 1), 0, mo);
		EXPECT_EQ(mo->x != x, c.moves);
		EXPECT_EQ(line->special == 0, c.spent);
	}
}

// --- the donut: room 2 is the pillar, room 1 the ring around it, room 0 the outside

class DonutTest : public kuSpecialsTest {
protected:
	// The pillar's lines come in line order, walls first; joinFirst puts its join to the ring first.
	void OpenDonut(bool joinFirst) {
		kuWadWriter::map_t map = kuWadWriter::Rooms(3);
		map.sectors[0].floor = 24;
		map.sectors[0].floorFlat = "FWATER1";
		map.sectors[2].floor = 64;
		map.sectors[2].floorFlat = "NUKAGE1";
		Open(map);
		sector_t* pillar = &g->sectorArray[2];
		if (joinFirst) {
			for (int i = 0; i < pillar->lineCount; i++) {
				if (pillar->lines[i]->backSector != nullptr) {
					std::swap(pillar->lines[0], pillar->lines[i]);
				}
			}
		}
		trigger = line_s{};
		trigger.tag = 3;
	}
	line_s trigger = {};
};

TEST_F(DonutTest, ThePillarFallsAndTheRingRisesToTheOutsideFloorTakingItsFlat) {
	OpenDonut(true);
	sector_t* pillar = &g->sectorArray[2];
	sector_t* ring = &g->sectorArray[1];
	ASSERT_EQ(EV_DoDonut(&trigger), 1);
	const floormove_t* down = (const floormove_t*)pillar->specialData;
	const floormove_t* up = (const floormove_t*)ring->specialData;
	ASSERT_NE(down, nullptr);
	ASSERT_NE(up, nullptr);
	EXPECT_EQ(down->type, floorLowerToHighest);
	EXPECT_EQ(down->direction, -1);
	EXPECT_EQ(down->speed, U / 2);
	EXPECT_EQ(down->floorDestHeight, 24 * U);
	EXPECT_EQ(up->type, floorDonutRaise);
	EXPECT_EQ(up->direction, 1);
	EXPECT_EQ(up->floorDestHeight, 24 * U);
	EXPECT_EQ(up->crush, 0);
	EXPECT_EQ(down->crush, 0);
	// a second push finds both busy
	EXPECT_EQ(EV_DoDonut(&trigger), 0);
	for (int tic = 0; tic < 200; tic++) {
		P_RunThinkers();
	}
	EXPECT_EQ(pillar->floorHeight, 24 * U);
	EXPECT_EQ(ring->floorHeight, 24 * U);
	EXPECT_EQ(ring->floorPic, R_FlatNumForName("FWATER1"));
	EXPECT_EQ(pillar->floorPic, R_FlatNumForName("NUKAGE1"));
	EXPECT_EQ(pillar->specialData, nullptr);
	EXPECT_EQ(ring->specialData, nullptr);
}

TEST_F(DonutTest, APillarWhoseFirstLineIsOneSidedIsSkipped) {
	OpenDonut(false);
	ASSERT_EQ(g->sectorArray[2].lines[0]->backSector, nullptr);
	EXPECT_EQ(EV_DoDonut(&trigger), 1);  // found, so the switch still flips
	EXPECT_EQ(g->sectorArray[2].specialData, nullptr);
	EXPECT_EQ(g->sectorArray[1].specialData, nullptr);
	EXPECT_EQ(g->sectorArray[2].floorHeight, 64 * U);
}

TEST_F(DonutTest, BrokenRingsAreSkippedNotFollowed) {
	// a ring wall flagged two-sided without a back side comes first: the real join after it is used
	OpenDonut(true);
	sector_t* ring = &g->sectorArray[1];
	ASSERT_EQ(ring->lines[0]->backSector, nullptr);
	ring->lines[0]->flags |= ML_TWOSIDED;
	EXPECT_EQ(EV_DoDonut(&trigger), 1);
	ASSERT_NE(ring->specialData, nullptr);
	EXPECT_EQ(((const floormove_t*)ring->specialData)->floorDestHeight, 24 * U);
	// a pillar without lines has no ring at all
	Restart();
	g->sectorArray[2].lineCount = 0;
	EXPECT_EQ(EV_DoDonut(&trigger), 1);
	EXPECT_EQ(g->sectorArray[2].specialData, nullptr);
}

}  // namespace
