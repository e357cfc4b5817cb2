// Potentially visible sets over worlds of rooms and doors: the table and the
// build's prints on hand-made worlds, the table against sight lines sampled
// through the doors of generated worlds, the current sets with their types,
// handles and slots, the player sets and the portal sky.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/Game_local.h"
#include "game/Pvs.h"
#include "game/player/Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/math/Random.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

namespace {

// Rooms 256 wide along x, 0..256 in y and z, room i from x = 256 i.
int Room(kuRoomWorld& w, int i) {
	return w.AddRoom(kuVec3(256.0f * i, 0.0f, 0.0f), kuVec3(256.0f * (i + 1), 256.0f, 256.0f));
}
// A door in the wall between room i and i + 1 spanning y0..y1 (and z 0..256).
void Door(kuRoomWorld& w, int i, float y0, float y1) {
	w.AddDoor(i, i + 1, 0, 256.0f * (i + 1), kuVec3(0.0f, y0, 0.0f), kuVec3(0.0f, y1, 256.0f));
}
kuVec3 Center(const kuRoomWorld& w, int room) {
	return (w.rooms[room][0] + w.rooms[room][1]) * 0.5f;
}

// The players spawned here read their definitions' ammunition names through the declarations.
const testing::Environment* const gameEnvironment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon));

class PvsTest : public testing::Test {
protected:
	kuRoomWorld world;
	kuPVS& pvs = gameLocal.pvs;

	void SetUp() override {
		gameLocal.gameRenderWorld = &world;
		testCommon.Clear();
	}
	void TearDown() override {
		pvs.Shutdown();
		for (int i = 0; i < MAX_CLIENTS; i++) {
			delete gameLocal.entities[i];
		}
		gameLocal.clientCount = 0;
		gameLocal.playerPVS.i = -1;
		gameLocal.playerConnectedAreas.i = -1;
		gameLocal.gameRenderWorld = nullptr;
	}
	void Build() { pvs.Init(); }
	std::vector<int> Row(int area) const {
		std::vector<int> areas;
		const unsigned char* row = pvs.AreaRow(area);
		for (int i = 0; i < pvs.NumAreas(); i++) {
			if (row[i >> 3] & (1 << (i & 7))) {
				areas.push_back(i);
			}
		}
		return areas;
	}
	std::vector<int> Set(pvsHandle_t h) const {
		std::vector<int> areas;
		for (int i = 0; i < pvs.NumAreas(); i++) {
			if (pvs.InCurrentPVS(h, i)) {
				areas.push_back(i);
			}
		}
		return areas;
	}
	// The prints after the timing line, which varies.
	static std::string Figures() {
		const std::string& p = testCommon.prints;
		const size_t msec = p.find(" msec to calculate PVS\n");
		if (msec == std::string::npos) {
			return p;
		}
		const size_t lineStart = p.rfind('\n', msec);
		return p.substr(0, lineStart == std::string::npos ? 0 : lineStart + 1) +
		       p.substr(msec + strlen(" msec to calculate PVS\n"));
	}
};

// ---- hand-made worlds -------------------------------------------------------------

TEST_F(PvsTest, OneRoomWithoutPortalsSeesEverything) {
	Room(world, 0);
	Build();
	EXPECT_EQ(Figures(),
	          "    0 bytes passage memory used to build PVS\n"
	          "    1 areas\n    0 portals\n    0 areas visible on average\n    4 bytes PVS data\n");
	// the bits past the area count are set too
	EXPECT_EQ(pvs.AreaRow(0)[0], 0xFF);
	EXPECT_EQ(pvs.AreaRow(0)[3], 0xFF);
}

TEST_F(PvsTest, TwoRoomsJoinedOnceSeeEachOther) {
	Room(world, 0);
	Room(world, 1);
	Door(world, 0, 64.0f, 192.0f);
	Build();
	EXPECT_EQ(Figures(),
	          "    0 bytes passage memory used to build PVS\n"
	          "    2 areas\n    2 portals\n    2 areas visible on average\n    8 bytes PVS data\n");
	EXPECT_EQ(Row(0), (std::vector<int>{0, 1}));
	EXPECT_EQ(Row(1), (std::vector<int>{0, 1}));
}

// Doors at alternating ends: a line bends once through a room but not twice.
TEST_F(PvsTest, RoomsInARowSeeOnlyWhatALineReaches) {
	for (int i = 0; i < 4; i++) {
		Room(world, i);
	}
	Door(world, 0, 0.0f, 32.0f);
	Door(world, 1, 224.0f, 256.0f);
	Door(world, 2, 0.0f, 32.0f);
	const int isolated = Room(world, 5);  // no door at all
	Build();
	EXPECT_EQ(Row(0), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(Row(1), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(Row(2), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(Row(3), (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(Row(isolated), (std::vector<int>{isolated}));
	// areas with portals: 3 + 4 + 4 + 3; the isolated room is not counted
	EXPECT_NE(testCommon.prints.find("    2 areas visible on average\n"), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("    6 portals\n"), std::string::npos);
}

TEST_F(PvsTest, ALoopOfRoomsSeesAroundItself) {
	const int a = world.AddRoom(kuVec3(0, 0, 0), kuVec3(256, 256, 256));
	const int b = world.AddRoom(kuVec3(256, 0, 0), kuVec3(512, 256, 256));
	const int c = world.AddRoom(kuVec3(256, 256, 0), kuVec3(512, 512, 256));
	const int d = world.AddRoom(kuVec3(0, 256, 0), kuVec3(256, 512, 256));
	world.AddDoor(a, b, 0, 256, kuVec3(0, 96, 0), kuVec3(0, 160, 256));
	world.AddDoor(b, c, 1, 256, kuVec3(320, 0, 0), kuVec3(448, 0, 256));
	world.AddDoor(d, c, 0, 256, kuVec3(0, 352, 0), kuVec3(0, 416, 256));
	world.AddDoor(a, d, 1, 256, kuVec3(64, 0, 0), kuVec3(192, 0, 256));
	Build();
	for (int room : {a, b, c, d}) {
		EXPECT_EQ(Row(room), (std::vector<int>{0, 1, 2, 3})) << room;
	}
}

// Each allocation of the build failing in turn: the build gives back all it took, and one that succeeds holds the
// whole table.
TEST_F(PvsTest, ABuildOutOfMemoryAnywhereGivesBackWhatItTook) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "no allocation hooks";
	}
	// a loop of four rooms: every step of the build runs, the passages and the deeper floods too
	for (int i = 0; i < 3; i++) {
		Room(world, i);
	}
	Door(world, 0, 0.0f, 32.0f);
	Door(world, 1, 224.0f, 256.0f);
	const int top = world.AddRoom(kuVec3(0, 256, 0), kuVec3(768, 512, 256));
	world.AddDoor(0, top, 1, 256, kuVec3(16, 0, 0), kuVec3(64, 0, 256));
	world.AddDoor(2, top, 1, 256, kuVec3(600, 0, 0), kuVec3(700, 0, 256));
	Build();
	std::vector<std::vector<int>> rows;
	for (int a = 0; a < pvs.NumAreas(); a++) {
		rows.push_back(Row(a));
	}
	pvs.Shutdown();

	const int runs = kuTestSweepAllocationFailures([&] {
		testCommon.prints.reserve(1 << 16);  // the build's prints do not move the text in the count
		pvs.Shutdown();
		kuAllocationCounter::Start();
		bool built = false;
		bool outOfMemory = true;
		try {
			pvs.Init();
			built = true;
			for (int a = 0; a < pvs.NumAreas(); a++) {
				EXPECT_EQ(Row(a), rows[a]) << a;
			}
		} catch (const kuTestFatalError& fatal) {
			outOfMemory = fatal.text.find("out of memory") != std::string::npos;
		} catch (const std::bad_alloc&) {
		}
		pvs.Shutdown();
		// the test's own record of a fatal error is not the build's
		testCommon.fatalErrors.clear();
		testCommon.fatalErrors.shrink_to_fit();
		const int taken = kuAllocationCounter::Stop();
		EXPECT_EQ(kuAllocationCounter::Frees(), taken) << "every block the build took is given back";
		EXPECT_TRUE(outOfMemory);
		return built;
	});
	EXPECT_GT(runs, 1);
}

// ---- generated worlds against sampled sight lines ---------------------------------

// Whether the straight line from p to q passes from room to room only through open doors.
bool SightLine(const kuRoomWorld& w, const kuVec3& p, const kuVec3& q) {
	const int steps = 1024;
	int cur = w.PointInArea(p);
	kuVec3 prev = p;
	for (int s = 1; s <= steps; s++) {
		const kuVec3 x = p + (q - p) * (static_cast<float>(s) / steps);
		const int r = w.PointInArea(x);
		if (r == cur) {
			prev = x;
			continue;
		}
		if (r < 0) {
			return false;
		}
		bool through = false;
		for (const kuRoomWorld::door_t& d : w.doors) {
			const bool joins = (d.rooms[0] == cur && d.rooms[1] == r) || (d.rooms[0] == r && d.rooms[1] == cur);
			if (!joins || (d.blockingBits & PORTAL_BLOCKS_VIEW) != 0 || x[d.axis] == prev[d.axis]) {
				continue;
			}
			const float t = (d.coord - prev[d.axis]) / (x[d.axis] - prev[d.axis]);
			const kuVec3 c = prev + (x - prev) * t;
			bool inside = t >= -0.001f && t <= 1.001f;
			for (int k = 0; k < 3; k++) {
				if (k != d.axis && (c[k] < d.rect[0][k] || c[k] > d.rect[1][k])) {
					inside = false;
				}
			}
			through = through || inside;
		}
		if (!through) {
			return false;
		}
		cur = r;
		prev = x;
	}
	return true;
}

// A grid of rooms with doors of random place and size in some walls.
void GridWorld(kuRoomWorld& w, kuRandom& random, int nx, int ny) {
	const float size = 256.0f;
	for (int y = 0; y < ny; y++) {
		for (int x = 0; x < nx; x++) {
			w.AddRoom(kuVec3(x * size, y * size, 0), kuVec3((x + 1) * size, (y + 1) * size, size));
		}
	}
	for (int y = 0; y < ny; y++) {
		for (int x = 0; x < nx; x++) {
			const int room = y * nx + x;
			for (int axis = 0; axis < 2; axis++) {
				if ((axis == 0 && x + 1 >= nx) || (axis == 1 && y + 1 >= ny) || random.RandomInt(3) == 0) {
					continue;
				}
				const float width = 16.0f + random.RandomInt(160);
				const float start = static_cast<float>(random.RandomInt(static_cast<int>(size - width)));
				const int other = axis == 0 ? room + 1 : room + nx;
				kuVec3 lo(0, 0, 0);
				kuVec3 hi(0, 0, size);
				const int along = 1 - axis;
				lo[along] = (along == 0 ? x : y) * size + start;
				hi[along] = lo[along] + width;
				w.AddDoor(room, other, axis, ((axis == 0 ? x : y) + 1) * size, lo, hi);
			}
		}
	}
}

TEST_F(PvsTest, TheTableHoldsEverySampledSightLineAndOnlyJoinedAreas) {
	int hiddenPairs = 0;  // the worlds must hide something for the sampling to test anything
	for (int seed = 1; seed <= 6; seed++) {
		SCOPED_TRACE(seed);
		world = kuRoomWorld();
		kuRandom random(seed);
		GridWorld(world, random, 4, 3);
		if (seed % 2 == 0 && !world.doors.empty()) {
			world.doors[0].blockingBits = PORTAL_BLOCKS_VIEW;  // the table ignores portal states
		}
		Build();
		const int n = pvs.NumAreas();
		kuRoomWorld open = world;
		for (kuRoomWorld::door_t& d : open.doors) {
			d.blockingBits = 0;
		}
		for (int a = 0; a < n; a++) {
			std::vector<bool> joined(n, false);
			std::vector<int> queue = {a};
			joined[a] = true;
			for (size_t k = 0; k < queue.size(); k++) {
				for (const kuRoomWorld::door_t& d : world.doors) {
					for (int side = 0; side < 2; side++) {
						if (d.rooms[side] == queue[k] && !joined[d.rooms[1 - side]]) {
							joined[d.rooms[1 - side]] = true;
							queue.push_back(d.rooms[1 - side]);
						}
					}
				}
			}
			const std::vector<int> row = Row(a);
			for (int b : row) {
				EXPECT_TRUE(joined[b]) << a << " sees " << b << " without a way there";
			}
			for (int b = 0; b < n; b++) {
				if (b == a || std::find(row.begin(), row.end(), b) != row.end()) {
					continue;
				}
				hiddenPairs++;
				for (int k = 0; k < 100; k++) {
					const kuBounds& ra = world.rooms[a];
					const kuBounds& rb = world.rooms[b];
					kuVec3 p;
					kuVec3 q;
					for (int c = 0; c < 3; c++) {
						p[c] = ra[0][c] + 1.0f + random.RandomFloat() * (ra[1][c] - ra[0][c] - 2.0f);
						q[c] = rb[0][c] + 1.0f + random.RandomFloat() * (rb[1][c] - rb[0][c] - 2.0f);
					}
					ASSERT_FALSE(SightLine(open, p, q)) << a << " cannot see " << b << " in its row, yet a line does";
				}
			}
		}
		pvs.Shutdown();
	}
	EXPECT_GT(hiddenPairs, 20);
}

// Sight lines found by tools/pvs_sight_lines.py over the same worlds: each must be in the table.
TEST_F(PvsTest, TheTableHoldsTheSightLinesOfTheIndependentSampler) {
	std::ifstream file("game/tests/data/pvs_sight_lines.txt");
	ASSERT_TRUE(file.is_open()) << "run from the project folder";
	std::string line;
	int builtSeed = -1;
	int checked = 0;
	while (std::getline(file, line)) {
		if (line.empty() || line[0] == '#') {
			continue;
		}
		int seed = 0;
		int from = 0;
		int to = 0;
		if (sscanf(line.c_str(), "world %d %d %d", &seed, &from, &to) == 3) {
			// the sampler's world is this one: as many doors, the first at the same place
			pvs.Shutdown();
			world = kuRoomWorld();
			kuRandom random(seed);
			GridWorld(world, random, 4, 3);
			ASSERT_EQ(static_cast<int>(world.doors.size()), from) << "seed " << seed;
			ASSERT_FALSE(world.doors.empty());
			const kuRoomWorld::door_t& first = world.doors[0];
			EXPECT_EQ(static_cast<int>(first.rect[0][1 - first.axis]), to) << "seed " << seed;
			Build();
			builtSeed = seed;
			continue;
		}
		ASSERT_EQ(sscanf(line.c_str(), "%d %d %d", &seed, &from, &to), 3) << line;
		ASSERT_EQ(seed, builtSeed) << line;
		const std::vector<int> row = Row(from);
		EXPECT_NE(std::find(row.begin(), row.end(), to), row.end())
		    << "seed " << seed << ": " << from << " sees " << to;
		checked++;
	}
	EXPECT_GT(checked, 100);
}

// ---- current sets -----------------------------------------------------------------

class CurrentPvsTest : public PvsTest {
protected:
	void SetUp() override {
		PvsTest::SetUp();
		// three rooms in a line of sight, then one beyond a bend
		for (int i = 0; i < 4; i++) {
			Room(world, i);
		}
		Door(world, 0, 0.0f, 32.0f);
		Door(world, 1, 224.0f, 256.0f);
		Door(world, 2, 0.0f, 32.0f);
		Build();
		testCommon.Clear();
	}
};

TEST_F(CurrentPvsTest, TheThreeTypesWithOpenAndClosedPortals) {
	struct case_t {
		pvsType_t type;
		bool closed;  // the door between rooms 1 and 2
		std::vector<int> fromZero;
	};
	const case_t cases[] = {
	    {PVS_PORTAL_STATE, false, {0, 1, 2}},       {PVS_IGNORE_PORTAL_STATE, false, {0, 1, 2}},
	    {PVS_ALL_CONNECTED, false, {0, 1, 2, 3}},   {PVS_PORTAL_STATE, true, {0, 1}},
	    {PVS_IGNORE_PORTAL_STATE, true, {0, 1, 2}}, {PVS_ALL_CONNECTED, true, {0, 1}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.type) + (c.closed ? " closed" : " open"));
		world.doors[1].blockingBits = c.closed ? PORTAL_BLOCKS_VIEW : PORTAL_BLOCKS_NONE;
		for (const pvsHandle_t h : {pvs.SetupCurrentPVS(0, c.type), pvs.SetupCurrentPVS(Center(world, 0), c.type)}) {
			EXPECT_EQ(Set(h), c.fromZero);
			pvs.FreeCurrentPVS(h);
		}
	}
	// other blocking bits leave sight alone
	world.doors[1].blockingBits = PORTAL_BLOCKS_AIR | PORTAL_BLOCKS_LOCATION;
	const pvsHandle_t h = pvs.SetupCurrentPVS(0, PVS_ALL_CONNECTED);
	EXPECT_EQ(Set(h), (std::vector<int>{0, 1, 2, 3}));
	pvs.FreeCurrentPVS(h);
}

TEST_F(CurrentPvsTest, ListsBoxesMergesAndCheckValues) {
	const int list[] = {0, 3};
	const pvsHandle_t both = pvs.SetupCurrentPVS(list, 2, PVS_IGNORE_PORTAL_STATE);
	EXPECT_EQ(both.h, 3u);
	EXPECT_EQ(Set(both), (std::vector<int>{0, 1, 2, 3}));
	const int same[] = {1, 2};
	const pvsHandle_t other = pvs.SetupCurrentPVS(same, 2, PVS_IGNORE_PORTAL_STATE);
	EXPECT_EQ(other.h, both.h);  // 1 ^ 2 == 0 ^ 3

	const pvsHandle_t zero = pvs.SetupCurrentPVS(0, PVS_IGNORE_PORTAL_STATE);
	const pvsHandle_t three = pvs.SetupCurrentPVS(3, PVS_IGNORE_PORTAL_STATE);
	const pvsHandle_t merged = pvs.MergeCurrentPVS(zero, three);
	EXPECT_EQ(merged.h, 0u ^ 3u);
	EXPECT_EQ(Set(merged), (std::vector<int>{0, 1, 2, 3}));

	// a box over rooms 2 and 3 is the list of both
	const pvsHandle_t box = pvs.SetupCurrentPVS(kuBounds(kuVec3(700, 10, 10), kuVec3(800, 20, 20)));
	EXPECT_EQ(box.h, 2u ^ 3u);
	EXPECT_TRUE(pvs.InCurrentPVS(box, kuBounds(kuVec3(10, 10, 10), kuVec3(20, 20, 20))));
	EXPECT_TRUE(pvs.InCurrentPVS(box, Center(world, 1)));
	const int far[] = {-1, 7, 1};
	EXPECT_TRUE(pvs.InCurrentPVS(box, far, 3));
	EXPECT_FALSE(pvs.InCurrentPVS(zero, 3));
	EXPECT_FALSE(pvs.InCurrentPVS(zero, kuVec3(-50, 0, 0)));
	EXPECT_FALSE(pvs.InCurrentPVS(zero, -1));
	EXPECT_FALSE(pvs.InCurrentPVS(zero, 4));
	for (pvsHandle_t h : {both, other, zero, three, merged, box}) {
		pvs.FreeCurrentPVS(h);
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

// Areas outside the world in a list are skipped, never used as row numbers.
TEST_F(CurrentPvsTest, ListsSkipAreasOutsideTheWorld) {
	const int list[] = {3, -1, 99, 1000000};
	for (pvsType_t type : {PVS_PORTAL_STATE, PVS_IGNORE_PORTAL_STATE, PVS_ALL_CONNECTED}) {
		const pvsHandle_t h = pvs.SetupCurrentPVS(list, 4, type);
		EXPECT_EQ(Set(h), type == PVS_ALL_CONNECTED ? (std::vector<int>{0, 1, 2, 3}) : (std::vector<int>{1, 2, 3}));
		pvs.FreeCurrentPVS(h);
	}
	// a first area outside, an empty list, an area or point outside: empty sets that still take a slot
	const int first[] = {-1, 2};
	for (const pvsHandle_t h : {pvs.SetupCurrentPVS(first, 2), pvs.SetupCurrentPVS(first, 0), pvs.SetupCurrentPVS(-1),
	                            pvs.SetupCurrentPVS(kuVec3(-10, -10, -10))}) {
		EXPECT_GE(h.i, 0);
		EXPECT_TRUE(Set(h).empty());
		pvs.FreeCurrentPVS(h);
	}
}

TEST_F(CurrentPvsTest, SlotsHandlesAndTheirErrors) {
	std::vector<pvsHandle_t> handles;
	for (int i = 0; i < MAX_CURRENT_PVS; i++) {
		handles.push_back(pvs.SetupCurrentPVS(i % 4));
		EXPECT_EQ(handles.back().i, i);
	}
	EXPECT_EQ(Error([&] { pvs.SetupCurrentPVS(0); }), "kuPVS::AllocCurrentPVS: no free PVS left");

	// a free keeps the check value: a second free passes until the slot is reissued with another
	const pvsHandle_t h5 = handles[5];  // area 1
	pvs.FreeCurrentPVS(h5);
	EXPECT_EQ(Error([&] { pvs.FreeCurrentPVS(h5); }), "<no error>");
	const pvsHandle_t reissued = pvs.SetupCurrentPVS(2);
	EXPECT_EQ(reissued.i, 5);
	EXPECT_EQ(Error([&] { pvs.FreeCurrentPVS(h5); }), "kuPVS::FreeCurrentPVS: invalid handle");
	EXPECT_EQ(Error([&] { pvs.MergeCurrentPVS(h5, reissued); }), "kuPVS::MergeCurrentPVS: invalid handle");
	const pvsHandle_t bad = {64, 0};
	EXPECT_FALSE(pvs.InCurrentPVS(h5, 1));
	EXPECT_FALSE(pvs.InCurrentPVS(bad, Center(world, 0)));
	EXPECT_FALSE(pvs.InCurrentPVS(bad, kuBounds(Center(world, 0), Center(world, 0))));
	const int list[] = {0};
	EXPECT_FALSE(pvs.InCurrentPVS(bad, list, 1));
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>(4, "kuPVS::InCurrentPVS: invalid handle"));
	EXPECT_FALSE(pvs.CheckAreasForPortalSky(bad, Center(world, 0)));
	EXPECT_EQ(testCommon.warnings.size(), 4u);
	for (int i = 0; i < MAX_CURRENT_PVS; i++) {
		pvs.FreeCurrentPVS(i == 5 ? reissued : handles[i]);
	}
}

TEST_F(CurrentPvsTest, SettingUpASetAllocatesNothing) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "no allocation hooks";
	}
	const int list[] = {0, 2};
	kuAllocationCounter::Start();
	const pvsHandle_t a = pvs.SetupCurrentPVS(1, PVS_PORTAL_STATE);
	const pvsHandle_t b = pvs.SetupCurrentPVS(list, 2, PVS_ALL_CONNECTED);
	const pvsHandle_t c = pvs.MergeCurrentPVS(a, b);
	const bool in = pvs.InCurrentPVS(c, 3);
	pvs.FreeCurrentPVS(a);
	pvs.FreeCurrentPVS(b);
	pvs.FreeCurrentPVS(c);
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
	EXPECT_TRUE(in);
}

TEST_F(CurrentPvsTest, PortalSkyIsSeenThroughTheSet) {
	world.portalSky[2] = true;
	const pvsHandle_t fromZero = pvs.SetupCurrentPVS(0);
	const pvsHandle_t fromThreeClosed = [&] {
		world.doors[1].blockingBits = PORTAL_BLOCKS_VIEW;
		const pvsHandle_t h = pvs.SetupCurrentPVS(3);
		world.doors[1].blockingBits = 0;
		return h;
	}();
	world.doors[2].blockingBits = PORTAL_BLOCKS_VIEW;
	const pvsHandle_t closedOff = pvs.SetupCurrentPVS(3);
	EXPECT_TRUE(pvs.CheckAreasForPortalSky(fromZero, Center(world, 0)));
	EXPECT_TRUE(pvs.CheckAreasForPortalSky(fromThreeClosed, Center(world, 3)));
	EXPECT_FALSE(pvs.CheckAreasForPortalSky(closedOff, Center(world, 3)));
	EXPECT_FALSE(pvs.CheckAreasForPortalSky(fromZero, kuVec3(-1, -1, -1)));
	for (pvsHandle_t h : {fromZero, fromThreeClosed, closedOff}) {
		pvs.FreeCurrentPVS(h);
	}
}

// Drawing outlines every portal of every area in the set, the source's in red, and frees its set.
TEST_F(CurrentPvsTest, DrawingOutlinesThePortalsOfTheSet) {
	const pvsHandle_t from1 = pvs.SetupCurrentPVS(1);
	size_t expected = 0;
	size_t expectedRed = 0;
	for (int a = 0; a < pvs.NumAreas(); a++) {
		if (pvs.InCurrentPVS(from1, a)) {
			for (int p = 0; p < world.NumPortalsInArea(a); p++) {
				const size_t points = world.GetPortal(a, p).winding->GetNumPoints();
				expected += points;
				expectedRed += a == 1 ? points : 0;
			}
		}
	}
	pvs.DrawCurrentPVS(from1, Center(world, 1));
	pvs.FreeCurrentPVS(from1);
	ASSERT_EQ(world.lines.size(), expected);
	EXPECT_EQ(std::count_if(world.lines.begin(), world.lines.end(),
	                        [](const kuRoomWorld::line_t& l) { return l.color == colorRed; }),
	          (long)expectedRed);
	for (const kuRoomWorld::line_t& line : world.lines) {
		EXPECT_TRUE(line.color == colorRed || line.color == colorCyan);
		EXPECT_FALSE(line.depthTest);
	}
	world.lines.clear();
	pvs.DrawPVS(Center(world, 1));
	EXPECT_EQ(world.lines.size(), expected) << "the same set, set up and freed by the drawing";
	world.lines.clear();
	pvs.DrawPVS(kuVec3(-1000, -1000, -1000));
	pvs.DrawPVS(kuBounds(kuVec3(-1000, -1000, -1000), kuVec3(-999, -999, -999)));
	EXPECT_TRUE(world.lines.empty()) << "nothing for a place outside the world";
	EXPECT_EQ(pvs.SetupCurrentPVS(0).i, 0) << "drawing left no slot taken";
	EXPECT_EQ(Error([&] { pvs.DrawCurrentPVS({70, 0}, Center(world, 1)); }), "kuPVS::DrawCurrentPVS: invalid handle");
}

// A world without areas keeps no storage: every set is empty and every answer false.
TEST_F(PvsTest, AWorldWithoutAreasAnswersEmpty) {
	Build();
	EXPECT_EQ(testCommon.prints, "");
	EXPECT_FALSE(pvs.IsInitialized());
	const int list[] = {0, 1};
	const pvsHandle_t handles[] = {pvs.SetupCurrentPVS(0), pvs.SetupCurrentPVS(list, 2, PVS_ALL_CONNECTED),
	                               pvs.SetupCurrentPVS(kuVec3(1, 2, 3))};
	const pvsHandle_t merged = pvs.MergeCurrentPVS(handles[0], handles[1]);
	for (pvsHandle_t h : {handles[0], handles[1], handles[2], merged}) {
		EXPECT_FALSE(pvs.InCurrentPVS(h, 0));
		EXPECT_FALSE(pvs.InCurrentPVS(h, list, 2));
		EXPECT_FALSE(pvs.CheckAreasForPortalSky(h, kuVec3(0, 0, 0)));
		pvs.FreeCurrentPVS(h);
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

// ---- the players' sets -----------------------------------------------------------

TEST_F(CurrentPvsTest, PlayerSetsFollowThePlayersAndTheirCameras) {
	EXPECT_FALSE(gameLocal.InPlayerPVS(nullptr));
	gameLocal.SetupPlayerPVS();
	EXPECT_EQ(gameLocal.playerPVS.i, -1);
	EXPECT_EQ(gameLocal.playerConnectedAreas.i, -1);

	// the players' weapons take numbers past the client slots, as after a map load
	gameLocal.firstFreeIndex[0] = MAX_CLIENTS;
	kuDict args;
	args.SetInt("spawn_entnum", 0);
	kuPlayer* player = static_cast<kuPlayer*>(gameLocal.SpawnEntityType(kuPlayer::Type, &args, false, true));
	gameLocal.clientCount = 1;
	player->GetPhysics()->SetOrigin(Center(world, 0));
	kuDict targetArgs;
	targetArgs.SetInt("spawn_entnum", 1);  // players only take client slots
	kuPlayer* target = static_cast<kuPlayer*>(gameLocal.SpawnEntityType(kuPlayer::Type, &targetArgs, false, true));

	struct case_t {
		int targetRoom;
		bool inPVS;
		bool connected;
	};
	const case_t cases[] = {{0, true, true}, {2, true, true}, {3, false, true}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.targetRoom);
		target->SetOrigin(Center(world, c.targetRoom));  // through the entity, which forgets its cached areas
		gameLocal.SetupPlayerPVS();
		EXPECT_EQ(gameLocal.InPlayerPVS(target), c.inPVS);
		EXPECT_EQ(gameLocal.InPlayerConnectedArea(target), c.connected);
		gameLocal.FreePlayerPVS();
		EXPECT_EQ(gameLocal.playerPVS.i, -1);
	}

	// through a camera in room 3 the player sees what the camera sees
	kuDict cameraArgs;
	cameraArgs.SetInt("spawn_entnum", 2);
	kuEntity* cam = gameLocal.SpawnEntityType(kuPlayer::Type, &cameraArgs, false, true);
	cam->SetOrigin(Center(world, 3));
	player->privateCameraView = cam;
	target->SetOrigin(Center(world, 0));
	gameLocal.SetupPlayerPVS();
	EXPECT_FALSE(gameLocal.InPlayerPVS(target));
	gameLocal.FreePlayerPVS();
	player->privateCameraView = nullptr;

	// the portal sky's areas join both sets
	gameLocal.portalSkyEnt = cam;
	gameLocal.SetupPlayerPVS();
	target->SetOrigin(Center(world, 3));
	EXPECT_TRUE(gameLocal.InPlayerPVS(target));
	gameLocal.FreePlayerPVS();
	gameLocal.portalSkyEnt = nullptr;
	delete cam;
	delete target;
}

}  // namespace
