// A map our own script writes without nodes, completed by an independent node builder (glbsp, a Debian
// package): it loads with the builder's segs, subsectors, nodes, blockmap and reject, its tree puts every point
// in the right sector, and its things spawn on the right floors. Skipped where the builder is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "classic/Globals.h"
#include "classic/p_map.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/p_sight.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/r_view.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

namespace {

const char* const BUILDER = "/usr/bin/glbsp";

// A 512-unit room (sector 0) with a raised 128-unit platform (sector 1, two-sided edges) and a solid pillar
// (one-sided walls facing out), so the builder has to split.
kuWadWriter::map_t RoomWithPlatformAndPillar() {
	kuWadWriter::map_t map;
	map.vertexes = {{0, 0},     {0, 512},   {512, 512}, {512, 0},   {192, 192}, {192, 320},
	                {320, 320}, {320, 192}, {384, 384}, {448, 384}, {448, 448}, {384, 448}};
	map.sectors = {{0, 128, "FLOOR1", "FLOOR1", 160, 0, 0}, {24, 128, "FLOOR1", "FLOOR1", 200, 0, 0}};
	auto wall = [&](int16_t v1, int16_t v2) {
		map.sides.push_back({0, 0, "-", "-", "WALLTEX", 0});
		map.lines.push_back({v1, v2, 1, 0, 0, (int16_t)(map.sides.size() - 1), -1});
	};
	auto edge = [&](int16_t v1, int16_t v2) {
		map.sides.push_back({0, 0, "-", "WALLTEX", "-", 1});
		map.sides.push_back({0, 0, "-", "WALLTEX", "-", 0});
		map.lines.push_back({v1, v2, 4, 0, 0, (int16_t)(map.sides.size() - 2), (int16_t)(map.sides.size() - 1)});
	};
	// clockwise, so the room lies on each wall's right
	wall(0, 1), wall(1, 2), wall(2, 3), wall(3, 0);
	edge(4, 5), edge(5, 6), edge(6, 7), edge(7, 4);
	// counter-clockwise: the room lies outside the pillar
	wall(8, 9), wall(9, 10), wall(10, 11), wall(11, 8);
	map.things = {{64, 64, 0, 1, 7}, {256, 256, 90, 3001, 7}, {100, 400, 0, 3001, 7}};
	return map;
}

// Has the builder complete the map and sets it up with player 1 in the game.
void BuildAndLoad(kuClassicHarness& harness) {
	kuWadWriter wad = kuWadWriter::StartupData();
	wad.AddMap("E1M1", RoomWithPlatformAndPillar());
	harness.WriteBaseFile("IN.WAD", wad.Bytes());
	const std::string folder = harness.BaseFolder() + "/base/";
	const std::string command =
	    std::string(BUILDER) + " -q -n '" + folder + "IN.WAD' -o '" + folder + "OUT.WAD' > /dev/null 2>&1";
	ASSERT_EQ(system(command.c_str()), 0) << command;

	const char* names[] = {"OUT.WAD", nullptr};
	W_InitMultipleFiles(names);
	R_InitData();
	g->gameSkill = 2;
	g->playerInGame[0] = 1;
	g->players[0].health = 100;
	g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
	P_SetupLevel(1, 1, 1, 2);
}

TEST(NodeBuilderMapTest, AMapCompletedByTheBuilderLoadsAndItsTreeFindsEverySector) {
	if (access(BUILDER, X_OK) != 0) {
		GTEST_SKIP() << BUILDER << " is not installed";
	}
	kuClassicHarness harness;
	kuTestInstance instance;
	BuildAndLoad(harness);
	ASSERT_FALSE(HasFatalFailure());

	EXPECT_EQ(g->sectorCount, 2);
	EXPECT_EQ(g->lineCount, 12);
	EXPECT_EQ(g->sideCount, 16);
	EXPECT_GE(g->segCount, 16) << "each side at least one seg";
	EXPECT_GE(g->subsecCount, 3);
	EXPECT_EQ(g->nodeCount, g->subsecCount - 1);
	EXPECT_GT(g->blockmapColumns * g->blockmapRows, 0);
	for (int i = 0; i < g->segCount; i++) {
		const seg_t& seg = g->segArray[i];
		ASSERT_NE(seg.frontSector, nullptr);
		EXPECT_EQ(seg.backSector != nullptr, (seg.linedef->flags & 4) != 0) << i;
	}

	// every point of the room (off the edges) lies in the sector it is drawn in
	for (int x = 8; x < 512; x += 16) {
		for (int y = 8; y < 512; y += 16) {
			const bool onPlatform = x > 192 && x < 320 && y > 192 && y < 320;
			const bool inPillar = x > 384 && x < 448 && y > 384 && y < 448;
			if (inPillar) {
				continue;
			}
			const sector_t* sector = R_PointInSubsector(x * FRACUNIT, y * FRACUNIT)->sector;
			EXPECT_EQ(sector, &g->sectorArray[onPlatform ? 1 : 0]) << x << "," << y;
		}
	}

	ASSERT_NE(g->players[0].mo, nullptr);
	EXPECT_EQ(g->players[0].mo->z, 0);
	int imps = 0;
	for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
		const mobj_t* mo = (const mobj_t*)t;
		if (t->function == P_MobjThinker && mo->type == MT_IMP) {
			imps++;
			EXPECT_EQ(mo->z, mo->x == 256 * FRACUNIT ? 24 * FRACUNIT : 0) << "on the platform or the room's floor";
		}
	}
	EXPECT_EQ(imps, 2);
	EXPECT_EQ(g->totalKills, 2);
}

// The pillar inside the room's one sector hides and blocks; the platform is a step up and can be seen over.
TEST(NodeBuilderMapTest, ThePillarBlocksSightShotsAndWalkersAndThePlatformIsAStep) {
	if (access(BUILDER, X_OK) != 0) {
		GTEST_SKIP() << BUILDER << " is not installed";
	}
	kuClassicHarness harness;
	kuTestInstance instance;
	BuildAndLoad(harness);
	ASSERT_FALSE(HasFatalFailure());
	const fixed16_t U = FRACUNIT;
	mobj_t* west = P_SpawnMobj(350 * U, 416 * U, SPAWN_ON_FLOOR, MT_IMP);
	mobj_t* east = P_SpawnMobj(480 * U, 416 * U, SPAWN_ON_FLOOR, MT_IMP);
	mobj_t* north = P_SpawnMobj(416 * U, 480 * U, SPAWN_ON_FLOOR, MT_IMP);
	ASSERT_EQ(west->subsector->sector, east->subsector->sector);
	EXPECT_EQ(P_CheckSight(west, east), 0) << "the pillar stands between them";
	EXPECT_EQ(P_CheckSight(east, west), 0);
	EXPECT_EQ(P_CheckSight(west, north), 1) << "past the pillar's corner";
	mobj_t* low = P_SpawnMobj(100 * U, 256 * U, SPAWN_ON_FLOOR, MT_IMP);
	mobj_t* high = P_SpawnMobj(400 * U, 256 * U, SPAWN_ON_FLOOR, MT_IMP);
	EXPECT_EQ(P_CheckSight(low, high), 1) << "over the platform";

	const int full = east->health;
	P_LineAttack(west, 0, 2048 * U, 0, 10);
	EXPECT_EQ(east->health, full) << "the shot hits the pillar";
	mobj_t* barrel = P_SpawnMobj(350 * U, 380 * U, SPAWN_ON_FLOOR, MT_BARREL);
	P_RadiusAttack(barrel, barrel, 128);
	EXPECT_LT(west->health, full);
	EXPECT_EQ(east->health, full) << "the blast does not see round the pillar";

	EXPECT_EQ(P_TryMove(west, 370 * U, 416 * U), 0) << "into the pillar";
	EXPECT_EQ(P_TryMove(low, 180 * U, 256 * U), 1) << "a 24-unit step up onto the platform";
	EXPECT_EQ(low->floorZ, 24 * U);
}

}  // namespace
