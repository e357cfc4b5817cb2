// The play simulation's geometry on hand-made lines and on rooms of our own: distances, sides, openings,
// object links, cell iteration and traces through the blockmap visited nearest first.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/m_bbox.h"
#include "classic/p_maputl.h"
#include "classic/p_setup.h"
#include "classic/r_data.h"
#include "classic/r_view.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

namespace {

// Checks the map geometry and the blockmap walks against answers worked out by hand. The first
// tests use free-standing lines and need no level; the later ones load a row of rooms, each 256
// units wide, and link things or run traces in it. The routines under test leave their results in
// g, such as the trace, the opening, the intercept list and the pass number, so a test has to
// reset or advance these before it relies on them. Visitors return 1 to go on and 0 to stop, and
// the walk hands that answer back.
const fixed16_t U = FRACUNIT;

// A free-standing line from (x1, y1) to (x2, y2) in map units.
struct testLine_t {
	// The line points at these two vertices inside the same object, so a copied testLine_t would
	// still point into the one it was copied from.
	vert_t v[2];
	line_s line = {};
	testLine_t(int x1, int y1, int x2, int y2) {
		v[0] = {x1 * U, y1 * U};
		v[1] = {x2 * U, y2 * U};
		line.v1 = &v[0];
		line.v2 = &v[1];
		line.dx = (x2 - x1) * U;
		line.dy = (y2 - y1) * U;
		// dx is tested first, so a line without length counts as vertical. Otherwise equal signs
		// mean a positive slope: (100, 100) is positive and (100, -100) negative.
		line.slopeType = line.dx == 0                     ? ST_VERTICAL
		                 : line.dy == 0                   ? ST_HORIZONTAL
		                 : (line.dx > 0) == (line.dy > 0) ? ST_POSITIVE
		                                                  : ST_NEGATIVE;
	}
};

TEST(MapGeometry, ApproximateDistance) {
	kuTestInstance instance;
	struct {
		// The estimate is the sum less half the smaller part, rounded down: 3 and 4 give 7 - 1 =
		// 6, and 10 and 10 give 20 - 5 = 15.
		int dx, dy, distance;
	} cases[] = {{3, 4, 6}, {-4, 3, 6}, {0, 0, 0}, {10, 10, 15}, {-7, 0, 7}, {0, -9, 9}};
	for (const auto& c : cases) {
		EXPECT_EQ(P_AproxDistance(c.dx, c.dy), c.distance) << c.dx << ", " << c.dy;
	}
	// INT_MIN has no positive counterpart and stays negative, so it counts as the smaller part:
	// INT_MIN - INT_MIN / 2 is INT_MIN / 2.
	EXPECT_EQ(P_AproxDistance(INT_MIN, 0), INT_MIN / 2) << "the most negative distance wraps, it does not trap";
}

TEST(MapGeometry, PointSidesOfLinesAndPartitions) {
	kuTestInstance instance;
	struct {
		int x1, y1, x2, y2;
		int px, py;
		int side;
	} cases[] = {
	    {0, 0, 0, 100, 0, 50, 1},     // on a northward vertical line: back
	    {0, 0, 0, 100, 5, 50, 0},     // east of it: front (the right of its direction)
	    {0, 0, 0, -100, 0, 50, 0},    // on a southward one: front
	    {0, 0, 0, -100, -5, 50, 0},   // west of a southward line: its right, front
	    {0, 0, 100, 0, 50, 0, 0},     // on an eastward horizontal line: front
	    {0, 0, 100, 0, 50, -5, 0},    // south of it: front
	    {0, 0, 100, 0, 50, 5, 1},     // north: back
	    {0, 0, -100, 0, 50, -5, 1},   // south of a westward line: back
	    {0, 0, 100, 100, 60, 40, 0},  // below a rising diagonal: front
	    {0, 0, 100, 100, 40, 60, 1},  // above it: back
	};
	for (const auto& c : cases) {
		testLine_t l(c.x1, c.y1, c.x2, c.y2);
		EXPECT_EQ(P_PointOnLineSide(c.px * U, c.py * U, &l.line), c.side) << c.x1 << "," << c.y1 << " " << c.px;
		divline_t dl;
		P_MakeDivline(&l.line, &dl);
		EXPECT_EQ(P_PointOnDivlineSide(c.px * U, c.py * U, &dl), c.side);
		// The same partition goes through all three side tests, which must agree even for points
		// on the line. The box and children can stay empty because the side depends on the origin
		// and direction alone.
		const node_t node = {dl.x, dl.y, dl.dx, dl.dy, {}, {}};
		EXPECT_EQ(R_PointOnSide(c.px * U, c.py * U, &node), c.side);
	}
	// a partition long enough to overflow without the shifts
	const divline_t longLine = {-15000 * U, -15000 * U, 30000 * U, 30000 * U};
	// An offset of 30000 units is 1966080000 in fixed point and still fits 32 bits, but the
	// product of two such numbers does not.
	EXPECT_EQ(P_PointOnDivlineSide(15000 * U, -15000 * U, &longLine), 0);
	EXPECT_EQ(P_PointOnDivlineSide(-15000 * U, 15000 * U, &longLine), 1);
}

TEST(MapGeometry, BoxSidesByEverySlope) {
	kuTestInstance instance;
	struct {
		int x1, y1, x2, y2;
		int top, bottom, left, right;
		// 0 is wholly in front, 1 wholly behind and -1 across the line. For the rising diagonal
		// the box 0 .. 50 has its top left corner behind and its bottom right corner in front,
		// hence -1.
		int side;
	} cases[] = {
	    {0, 0, 100, 0, -10, -20, 0, 10, 0},   {0, 0, 100, 0, 20, 10, 0, 10, 1},
	    {0, 0, 100, 0, 5, -5, 0, 10, -1},     {0, 0, -100, 0, 20, 10, 0, 10, 0},
	    {0, 0, 0, 100, 10, 0, 10, 20, 0},     {0, 0, 0, 100, 10, 0, -20, -10, 1},
	    {0, 0, 0, -100, 10, 0, -20, -10, 0},  {0, 0, 0, 100, 10, 0, -5, 5, -1},
	    {0, 0, 100, 100, 10, 0, 30, 40, 0},   {0, 0, 100, 100, 50, 40, 0, 10, 1},
	    {0, 0, 100, 100, 50, 0, 0, 50, -1},   {0, 0, 100, -100, -5, -15, -20, -10, 0},
	    {0, 0, 100, -100, 20, 10, 10, 20, 1}, {0, 0, 100, -100, 0, -100, 0, 100, -1},
	};
	for (const auto& c : cases) {
		testLine_t l(c.x1, c.y1, c.x2, c.y2);
		fixed16_t box[4];
		box[BOXTOP] = c.top * U;
		box[BOXBOTTOM] = c.bottom * U;
		box[BOXLEFT] = c.left * U;
		box[BOXRIGHT] = c.right * U;
		EXPECT_EQ(P_BoxOnLineSide(box, &l.line), c.side) << c.x2 << "," << c.y2 << " box " << c.top << c.left;
	}
}

TEST(MapGeometry, InterceptFractions) {
	kuTestInstance instance;
	const divline_t trace = {0, 0, 100 * U, 0};
	struct {
		divline_t other;
		// The fraction is measured along the first line: a crossing at x = 25 of 100 is a quarter.
		// It is not clamped, so one 50 units behind the start gives minus a half. Parallel lines
		// have no crossing and give 0.
		fixed16_t frac;
	} cases[] = {{{25 * U, -10 * U, 0, 20 * U}, U / 4},
	             {{100 * U, 50 * U, 0, -70 * U}, U},
	             {{-50 * U, 5 * U, 0, 5 * U}, -U / 2},
	             {{0, 10 * U, 100 * U, 0}, 0}};
	for (const auto& c : cases) {
		EXPECT_EQ(P_InterceptVector(&trace, &c.other), c.frac);
	}
}

class MapTraceTest : public testing::Test {
protected:
	void Load(kuWadWriter::map_t map) {
		// A test may load twice, so the file of the first load is closed before M.WAD is written
		// again.
		W_Shutdown();
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddMap("E1M1", map);
		harness.WriteBaseFile("M.WAD", wad.Bytes());
		const char* names[] = {"M.WAD", nullptr};
		W_InitMultipleFiles(names);
		try {
			R_InitData();
			g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
			P_SetupLevel(1, 1, 1, 2);
		} catch (const kuClassicError& e) {
			// FAIL returns from Load alone; the test that called it still runs on.
			FAIL() << e.GetError();
		}
	}
	// The thing comes back unlinked. Linking stores its address in the level's lists, so the
	// caller must keep it in a variable that stays put until it is unlinked.
	mobj_t Thing(int x, int y, int radius = 16, int flags = 0) {
		mobj_t thing = {};
		thing.x = x * U;
		thing.y = y * U;
		thing.radius = radius * U;
		thing.flags = flags;
		return thing;
	}

	kuClassicHarness harness;
	kuTestInstance instance;
};

// Filled by Record across calls; a test clears it before the trace it wants to look at.
std::vector<intercept_t> visited;
int Record(intercept_t* in) {
	// Copied, because the list in g is reused by the next trace.
	visited.push_back(*in);
	return 1;
}

TEST_F(MapTraceTest, PointsFallInTheirRoomsSubsector) {
	Load(kuWadWriter::Rooms(3));
	for (int k = 0; k < 3; k++) {
		EXPECT_EQ(R_PointInSubsector((256 * k + 100) * U, 50 * U), &g->subsecArray[k]) << k;
	}
	EXPECT_EQ(R_PointInSubsector(256 * U, 50 * U), &g->subsecArray[0]) << "on a join: its back, the west room";
	Load(kuWadWriter::Rooms(1));
	// With a single room there is no node to descend, so even a point far outside gets subsector
	// 0.
	EXPECT_EQ(R_PointInSubsector(-5000 * U, 9000 * U), &g->subsecArray[0]) << "no nodes: the only subsector";
}

TEST_F(MapTraceTest, OpeningsOfTwoSidedAndOneSidedLines) {
	kuWadWriter::map_t map = kuWadWriter::Rooms(2);
	map.sectors[0].floor = 24;
	map.sectors[0].ceiling = 200;
	Load(map);
	// A value that cannot be the answer, so the 0 below proves that a one-sided line closes the
	// range and does not just leave it alone.
	g->openRange = 77;
	P_LineOpening(&g->lineArray[0]);
	EXPECT_EQ(g->openRange, 0);
	P_LineOpening(&g->lineArray[6]);
	EXPECT_EQ(g->openTop, 128 * U);
	EXPECT_EQ(g->openBottom, 24 * U);
	EXPECT_EQ(g->lowFloor, 0);
	EXPECT_EQ(g->openRange, 104 * U);
}

TEST_F(MapTraceTest, ThingsLinkIntoSectorAndCellAndOffTheGridIntoNeither) {
	Load(kuWadWriter::Rooms(3));
	mobj_t a = Thing(300, 100), b = Thing(310, 100), far = Thing(-500, 100),
	       unlinked = Thing(320, 100, 16, MOF_NOBLOCKLINK);
	for (mobj_t* t : {&a, &b, &far, &unlinked}) {
		P_SetThingPosition(t);
	}
	sector_t* room1 = &g->sectorArray[1];
	// Things are linked at the head of the list, so the last one placed comes first. The flag
	// keeps a thing out of its cell but not out of its sector.
	EXPECT_EQ(room1->thingList, &unlinked);
	EXPECT_EQ(unlinked.sectorNext, &b);
	EXPECT_EQ(b.sectorNext, &a);
	EXPECT_EQ(a.sectorPrev, &b);
	// The 8 undoes the grid's origin of -8: 308 / 128 is column 2 and 108 / 128 is row 0. At x =
	// 310 the second thing falls into the same cell.
	const int column = (300 + 8) / 128, row = (100 + 8) / 128;
	EXPECT_EQ(g->blockThingLinks[row * g->blockmapColumns + column], &b);
	EXPECT_EQ(b.blockNext, &a);
	EXPECT_EQ(far.blockNext, nullptr);
	EXPECT_EQ(far.blockPrev, nullptr);
	// Static, so that the visitor can use it without a capture.
	static std::vector<mobj_t*> seen;
	seen.clear();
	// The loops go one cell past the grid on each side; those cells must be passed over without
	// reading outside the link array.
	for (int r = -1; r <= g->blockmapRows; r++) {
		for (int c = -1; c <= g->blockmapColumns; c++) {
			P_BlockThingsIterator(c, r, [](mobj_t* t) {
				seen.push_back(t);
				return 1;
			});
		}
	}
	EXPECT_EQ(seen, (std::vector<mobj_t*>{&b, &a}));

	// This thing stands in the middle of the sector's list and at the head of the cell's, so both
	// kinds of unlinking are tried.
	P_UnsetThingPosition(&b);
	EXPECT_EQ(unlinked.sectorNext, &a);
	EXPECT_EQ(g->blockThingLinks[row * g->blockmapColumns + column], &a);
	EXPECT_EQ(a.blockPrev, nullptr);
	// Never linked into a cell, so its empty cell links must not be taken for the head of some
	// cell's list.
	P_UnsetThingPosition(&far);
	P_UnsetThingPosition(&unlinked);
	EXPECT_EQ(room1->thingList, &a);
}

TEST_F(MapTraceTest, CellLinesAreVisitedOncePerPassAndAStopEndsTheWalk) {
	Load(kuWadWriter::Rooms(2));
	static int calls;
	calls = 0;
	auto count = [](line_s*) {
		calls++;
		return 1;
	};
	// A new number opens a new pass. A line is stamped with it when visited, so one that lies in
	// several cells is met once per pass.
	g->visitCount++;
	EXPECT_EQ(P_BlockLinesIterator(0, 0, count), 1);
	const int first = calls;
	EXPECT_GT(first, 0);
	EXPECT_EQ(P_BlockLinesIterator(0, 0, count), 1);
	EXPECT_EQ(calls, first) << "stamped lines are skipped in the same pass";
	// Without a new pass the lines would still be stamped, the stopping visitor would not run and
	// the walk would return 1.
	g->visitCount++;
	EXPECT_EQ(P_BlockLinesIterator(0, 0, [](line_s*) { return 0; }), 0);
	calls = 0;
	for (int bad : {-1, g->blockmapColumns}) {
		EXPECT_EQ(P_BlockLinesIterator(bad, 0, count), 1);
		// Together with the line above this tries four cells: left of, below, right of and above
		// the grid.
		EXPECT_EQ(P_BlockLinesIterator(0, bad == -1 ? -1 : g->blockmapRows, count), 1);
	}
	EXPECT_EQ(calls, 0);
}

TEST_F(MapTraceTest, TracesVisitCrossedLinesNearestFirst) {
	Load(kuWadWriter::Rooms(3));
	visited.clear();
	EXPECT_EQ(P_PathTraverse(700 * U, 100 * U, 100 * U, 100 * U, TRAVERSE_LINES, Record), 1);
	ASSERT_EQ(visited.size(), 2u);
	EXPECT_EQ(visited[0].d.line, &g->lineArray[9]) << "the join at 512 first";
	EXPECT_EQ(visited[1].d.line, &g->lineArray[8]);
	EXPECT_LT(visited[0].frac, visited[1].frac);
	// From x = 700 the join at 512 is 188 units away on a trace of 600.
	EXPECT_EQ(visited[0].frac, FixedDiv(188 * U, 600 * U));

	// the start on a cell boundary (origin -8: x 120) moves one unit
	P_PathTraverse(120 * U, 100 * U, 300 * U, 100 * U, TRAVERSE_LINES, Record);
	EXPECT_EQ(g->trace.x, 121 * U);
	// Just the start moves and the end stays at 300, so the trace is one unit shorter.
	EXPECT_EQ(g->trace.dx, 179 * U);

	// a wall before the end stops an early-out trace with nothing visited
	visited.clear();
	// The rooms end at x = 768, so this trace meets the one-sided east wall. The one below stops
	// at 700 and crosses only the two joins.
	EXPECT_EQ(P_PathTraverse(100 * U, 100 * U, 900 * U, 100 * U, TRAVERSE_LINES | TRAVERSE_EARLYOUT, Record), 0);
	EXPECT_TRUE(visited.empty());
	EXPECT_EQ(P_PathTraverse(100 * U, 100 * U, 700 * U, 100 * U, TRAVERSE_LINES | TRAVERSE_EARLYOUT, Record), 1);
	EXPECT_EQ(visited.size(), 2u);
}

TEST_F(MapTraceTest, ThingsOnTheTraceAreCollected) {
	Load(kuWadWriter::Rooms(3));
	// The trace runs along y = 100. The second thing is 4 units off it, within its radius of 16;
	// the third is 100 off and must be left out.
	mobj_t near = Thing(200, 100), far = Thing(600, 104), aside = Thing(400, 200);
	for (mobj_t* t : {&near, &far, &aside}) {
		P_SetThingPosition(t);
	}
	visited.clear();
	P_PathTraverse(100 * U, 100 * U, 700 * U, 100 * U, TRAVERSE_THINGS, Record);
	ASSERT_EQ(visited.size(), 2u);
	EXPECT_EQ(visited[0].d.thing, &near);
	EXPECT_EQ(visited[0].isLine, 0);
	EXPECT_EQ(visited[1].d.thing, &far);
	for (mobj_t* t : {&near, &far, &aside}) {
		// The things are locals, so the level's lists must let go of them before they disappear.
		P_UnsetThingPosition(t);
	}
}

TEST_F(MapTraceTest, ALongTraceCollectsAlongItsFirst64Cells) {
	// Forty rooms have 39 joins, and this trace would cross them all; 7936 / 256 = 31 of them lie
	// inside the limit.
	Load(kuWadWriter::Rooms(40));
	visited.clear();
	P_PathTraverse(100 * U, 100 * U, 10000 * U, 100 * U, TRAVERSE_LINES, Record);
	// cells 0 .. 63 reach x = 8184: the joins at 256 .. 7936
	EXPECT_EQ(visited.size(), 31u);
	EXPECT_EQ(visited.back().d.line->v1->x, 7936 * U);
}

TEST_F(MapTraceTest, TiesKeepTheirOrderAndTheListHoldsNoMoreThan128) {
	Load(kuWadWriter::Rooms(1));
	// The thing routine is called directly here, so the test sets the trace and empties the list,
	// which P_PathTraverse does otherwise.
	g->trace = {0, 100 * U, 200 * U, 0};
	g->interceptEnd = g->intercepts;
	mobj_t things[3] = {Thing(100, 100), Thing(100, 100), Thing(50, 100)};
	for (mobj_t& t : things) {
		PIT_AddThingIntercepts(&t);
	}
	visited.clear();
	EXPECT_EQ(P_TraverseIntercepts(Record, FRACUNIT), 1);
	ASSERT_EQ(visited.size(), 3u);
	EXPECT_EQ(visited[0].d.thing, &things[2]);
	// Both of these sit at half of the trace and stay in the order they were added, behind the one
	// at a quarter.
	EXPECT_EQ(visited[1].d.thing, &things[0]);
	EXPECT_EQ(visited[2].d.thing, &things[1]);

	g->interceptEnd = g->intercepts;
	for (int i = 0; i < 200; i++) {
		// A full list drops the entry but still answers 1, so the walk over the cells is not cut
		// short.
		EXPECT_EQ(PIT_AddThingIntercepts(&things[0]), 1);
	}
	EXPECT_EQ(g->interceptEnd - g->intercepts, MAXINTERCEPTS);
	// a visitor's stop ends the visit, and fractions past the limit are not visited
	visited.clear();
	EXPECT_EQ(P_TraverseIntercepts([](intercept_t*) { return 0; }, FRACUNIT), 0);
	g->interceptEnd = g->intercepts;
	PIT_AddThingIntercepts(&things[0]);
	// The thing is at half of the trace and the limit is a quarter. Running out of intercepts
	// within the limit counts as a finished visit, hence 1.
	EXPECT_EQ(P_TraverseIntercepts(Record, FRACUNIT / 4), 1);
	EXPECT_TRUE(visited.empty());
}

}  // namespace
