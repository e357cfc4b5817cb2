// Automap over a small map model of our own: opening and closing, lines by their kind, the computer map,
// the arrow, centre dot and grid, clipping at the frame's edge, marks, follow mode, panning and zooming.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "classic/Globals.h"
#include "classic/am_map.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"

namespace {

const int TAB = 15, ZOOMIN = 13, BIG = 11, FOLLOW = 33, GRID = 34, MARK = 50, CLEAR = 46;
const int UP = 200, RIGHT = 205;
// The 168 design rows above the status bar at three times their size; the frame's last column is
// 959 for the same reason.
const int FRAME_H = 504;

class AutomapTest : public testing::Test {
protected:
	AutomapTest() {
		harness.WriteBaseFile("A.WAD", kuWadWriter::StartupData().Bytes());
		const char* names[] = {"A.WAD", nullptr};
		W_InitMultipleFiles(names);
		V_Init();
		// A square level 0 .. 2048 map units, the player in its middle facing east.
		vertexes = {{0, 0}, {2048 << 16, 0}, {2048 << 16, 2048 << 16}, {0, 2048 << 16}};
		// Both sectors start with equal heights, so a plain two-sided line between them has no
		// step that would make it visible.
		sectors.resize(2);
		sectors[1].floorHeight = 0;
		g->vertexArray = vertexes.data();
		g->vertexCount = (int)vertexes.size();
		g->consolePlayer = 0;
		g->playerInGame[0] = 1;
		g->gameEpisode = g->gameMap = 1;
		body.x = body.y = 1024 << 16;
		g->players[0].mo = &body;
		g->viewActive = 1;
	}
	int Key(int key, bool down = true) {
		event_t ev = {down ? evKeyDown : evKeyUp, key, 0, 0};
		return AM_Responder(&ev);
	}
	// One-to-one: a map unit is a frame pixel, map (0, 0) the frame's lower left.
	void OneToOne() {
		// Opening the map sets its own scale and window, so this is called after Key(TAB).
		g->scaleMtof = g->scaleFtom = 1 << 16;
		g->windowX = g->windowY = 0;
		g->windowWidth = SCREENWIDTH << 16;
		g->windowHeight = FRAME_H << 16;
		g->windowX2 = g->windowWidth;
		g->windowY2 = g->windowHeight;
		g->players[0].mo = nullptr;  // no arrow
	}
	void Lines(std::vector<line_s> lines) {
		// Kept in a member because the globals store only a pointer to the lines.
		drawnLines = std::move(lines);
		g->lineArray = drawnLines.data();
		g->lineCount = (int)drawnLines.size();
	}
	// The line points at its two vertices inside ends, so that vector must never reallocate while
	// a test runs.
	line_s Line(int x1, int y1, int x2, int y2, int flags, bool twoSided = false) {
		ends.push_back({x1 << 16, y1 << 16});
		ends.push_back({x2 << 16, y2 << 16});
		line_s l = {};
		l.v1 = &ends[ends.size() - 2];
		l.v2 = &ends[ends.size() - 1];
		l.flags = (int16_t)flags;
		l.frontSector = &sectors[0];
		l.backSector = twoSided ? &sectors[1] : nullptr;
		return l;
	}
	// Scans only the frame, not the status bar's rows.
	int Count(byte colour) const {
		int n = 0;
		for (int i = 0; i < SCREENWIDTH * FRAME_H; i++) {
			n += g->screenPtrs[0][i] == colour;
		}
		return n;
	}
	byte Pixel(int x, int y) const { return g->screenPtrs[0][y * SCREENWIDTH + x]; }

	kuClassicHarness harness;
	kuTestInstance instance;
	std::vector<vert_t> vertexes;
	std::vector<sector_t> sectors;
	std::vector<line_s> drawnLines;
	std::vector<vert_t> ends = std::vector<vert_t>(0);
	mobj_t body = {};

	// Room for 32 lines a test; growing past that would leave earlier lines with dangling vertex
	// pointers.
	void SetUp() override { ends.reserve(64); }
};

}  // namespace

TEST_F(AutomapTest, TabOpensAndClosesAndTheStatusBarIsToldToRedraw) {
	EXPECT_EQ(Key(RIGHT), 0) << "hidden: keys go on";
	EXPECT_EQ(Key(TAB), 1);
	EXPECT_EQ(g->automapActive, 1);
	EXPECT_EQ(g->viewActive, 0);
	EXPECT_EQ(g->fullRefreshPending, 1);
	EXPECT_EQ(g->windowX + g->windowWidth / 2, body.x) << "centred on the player";
	EXPECT_EQ(g->maxScale, FixedDiv(FRAME_H << 16, 32 << 16));
	// Set by hand to show that closing the map also leaves the big map.
	g->bigMap = 1;
	EXPECT_EQ(Key(TAB), 1);
	EXPECT_EQ(g->automapActive, 0);
	EXPECT_EQ(g->viewActive, 1);
	EXPECT_EQ(g->bigMap, 0);
	EXPECT_EQ(g->automapStopped, 1);
}

TEST_F(AutomapTest, LinesAreDrawnByTheirKind) {
	Key(TAB);
	OneToOne();
	sector_t higherFloor = {}, higherCeiling = {};
	higherFloor.floorHeight = 8 << 16;
	higherCeiling.ceilingHeight = 8 << 16;
	// Each row gives a line's flags, special and back sector, and the one colour expected. The
	// cases show that 0x100 makes a line visible without the computer map, 0x80 hides it even with
	// that map, and 0x20 gives a two-sided line the one-sided colour.
	struct {
		int flags;
		int special;
		sector_t* back;  // null: one-sided
		int allMap;
		int colour;  // -1: not drawn
	} cases[] = {
	    {0x100, 0, nullptr, 0, 176},
	    {0x100, 39, &sectors[1], 0, 184},
	    {0x120, 0, &sectors[1], 0, 176},
	    {0x100, 0, &higherFloor, 0, 64},
	    {0x100, 0, &higherCeiling, 0, 231},
	    {0x100, 0, &sectors[1], 0, -1},
	    {0, 0, nullptr, 0, -1},
	    {0, 0, nullptr, 1, 99},
	    {0x180, 0, nullptr, 1, -1},
	    {0x80, 0, nullptr, 1, -1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.flags * 1000 + c.special);
		line_s l = Line(100, 100, 400, 300, c.flags);
		l.special = (int16_t)c.special;
		// Replaces the back sector chosen by Line, so a row can use a sector with a raised floor
		// or ceiling.
		l.backSector = c.back;
		Lines({l});
		g->players[0].powers[pw_allmap] = c.allMap;
		AM_Drawer();
		for (byte colour : {176, 184, 64, 231, 99}) {
			// Checks all five colours, so a line in the wrong colour fails twice, and pixels left
			// from the previous case would fail as well. With -1 none may appear.
			EXPECT_EQ(Count(colour) > 0, colour == c.colour) << (int)colour;
		}
		if (c.colour >= 0) {
			// Map y counts up and rows count down, so map y 100 is row 404.
			EXPECT_EQ(Pixel(100, FRAME_H - 100), c.colour) << "both ends drawn";
			EXPECT_EQ(Pixel(400, FRAME_H - 300), c.colour);
		}
	}
	// The index is 960 * 505 / 2 = 242400, which is row 252, column 480.
	EXPECT_EQ(g->screenPtrs[0][(SCREENWIDTH * (FRAME_H + 1)) / 2], 96) << "the centre dot";
	// The first pixel below the frame, marked by hand so that any write past the last map row
	// shows up.
	g->screenPtrs[0][FRAME_H * SCREENWIDTH] = 77;
	AM_Drawer();
	EXPECT_EQ(g->screenPtrs[0][FRAME_H * SCREENWIDTH], 77) << "the status bar's rows are left alone";
}

TEST_F(AutomapTest, LinesAreClippedAtTheFrameEdges) {
	Key(TAB);
	OneToOne();
	// In order: wholly outside, ending on the last column, crossing the right edge, and entering
	// through the lower left corner.
	Lines({Line(960, 100, 1000, 100, 0x100), Line(900, 200, 959, 200, 0x100), Line(800, 300, 2000, 300, 0x100),
	       Line(-50, -50, 50, 50, 0x100)});
	AM_Drawer();
	for (int x = 0; x < SCREENWIDTH; x++) {
		EXPECT_NE(Pixel(x, FRAME_H - 100), 176) << "touching only x = 960: rejected, " << x;
	}
	EXPECT_EQ(Pixel(959, FRAME_H - 200), 176) << "a line ending at 959 reaches the edge";
	EXPECT_EQ(Pixel(959, FRAME_H - 300), 176) << "a line past the edge is cut there";
	EXPECT_EQ(Pixel(800, FRAME_H - 300), 176);
	EXPECT_EQ(Pixel(0, FRAME_H - 1), 176) << "cut at the bottom-left corner";
	EXPECT_EQ(Pixel(50, FRAME_H - 50), 176);
}

TEST_F(AutomapTest, TheArrowAndTheGrid) {
	Key(TAB);
	OneToOne();
	Lines({});
	// OneToOne removed the body to keep the arrow out of the way; this test needs it back.
	g->players[0].mo = &body;
	body.x = 480 << 16;
	body.y = 252 << 16;
	body.angle = 0;
	AM_Drawer();
	// Scaled 1:1 the arrow is 16 units long from its tail at -16 + 2 to its head at +18.
	EXPECT_EQ(Pixel(480 + 18, FRAME_H - 252), 209) << "the head points east";
	EXPECT_EQ(Pixel(480 - 16, FRAME_H - 252), 209) << "the shaft's tail";
	body.angle = 0x40000000;  // north
	AM_Drawer();
	// North is up, so the head is 18 rows above the centre, at row 234. Two columns are accepted
	// because fixed-point rotation may round to either side.
	const int row = FRAME_H - 252 - 18;
	EXPECT_TRUE(Pixel(479, row) == 209 || Pixel(480, row) == 209) << "rotated with the body";
	// The east-pointing head must be gone, which shows that the frame is cleared between draws.
	EXPECT_NE(Pixel(480 + 18, FRAME_H - 252), 209);
	EXPECT_EQ(Key(GRID), 1);
	EXPECT_STREQ(g->players[0].message, "Grid ON");
	AM_Drawer();
	// At one to one, map x 128 falls on column 128, and map y 128 on row 376.
	EXPECT_EQ(Pixel(128, 10), 104) << "every 128 units from the blockmap origin";
	EXPECT_EQ(Pixel(256, 10), 104);
	EXPECT_EQ(Pixel(10, FRAME_H - 128), 104);
	EXPECT_NE(Pixel(127, 10), 104);
	Key(GRID);
	EXPECT_STREQ(g->players[0].message, "Grid OFF");
}

TEST_F(AutomapTest, MarksAreKeptOnTheSameMapAndOverwrittenInTurn) {
	Key(TAB);
	// Ten marks fill slots 0 to 9, after which the next slot wraps round to 0.
	for (int i = 0; i < 10; i++) {
		Key(MARK);
	}
	EXPECT_STREQ(g->players[0].message, "Marked Spot 9");
	EXPECT_EQ(g->markPoints[0].x, g->windowX + g->windowWidth / 2);
	EXPECT_EQ(g->nextMark, 0);
	// A value no mark would have here, so the overwrite can be seen even though the window has not
	// moved.
	g->markPoints[0].x = 12345;
	Key(MARK);
	EXPECT_STREQ(g->players[0].message, "Marked Spot 0") << "the eleventh overwrites slot 0";
	EXPECT_NE(g->markPoints[0].x, 12345);
	// Closes and reopens without a change of map; the next pair changes gameMap while the map is
	// closed.
	Key(TAB);
	Key(TAB);
	EXPECT_NE(g->markPoints[5].x, -1) << "reopened on the same map";
	Key(TAB);
	g->gameMap = 2;
	Key(TAB);
	EXPECT_EQ(g->markPoints[5].x, -1) << "a new map empties them";
	Key(MARK);
	Key(CLEAR);
	EXPECT_STREQ(g->players[0].message, "All Marks Cleared");
	EXPECT_EQ(g->markPoints[0].x, -1);
	EXPECT_EQ(g->nextMark, 0);
}

TEST_F(AutomapTest, FollowingPanningAndZooming) {
	Key(TAB);
	EXPECT_EQ(g->followPlayer, 1);
	EXPECT_EQ(Key(RIGHT), 0) << "while following, arrows go to the game";
	body.x += 100 << 16;
	AM_Ticker();
	// Within one frame pixel, as the window's position may be rounded to whole pixels.
	EXPECT_NEAR(g->windowX + g->windowWidth / 2, body.x, g->scaleFtom) << "the window follows";

	EXPECT_EQ(Key(FOLLOW), 1);
	EXPECT_STREQ(g->players[0].message, "Follow Mode OFF");
	Key(FOLLOW);
	EXPECT_STREQ(g->players[0].message, "Follow Mode ON");
	// Emptied, and follow mode cleared directly instead of by its key, so the check for no message
	// further down means something.
	g->players[0].message = nullptr;
	g->followPlayer = 0;
	EXPECT_EQ(Key(UP), 1);
	// Read after the key press but before the tic: the press only sets the step, and the tic moves
	// the window.
	const fixed16_t y = g->windowY;
	AM_Ticker();
	EXPECT_EQ(g->windowY, y + FixedMul(4 << 16, g->scaleFtom)) << "four frame pixels a tic";
	EXPECT_EQ(g->followPlayer, 0);
	// The press was taken by the map, but the release is passed on to the game.
	EXPECT_EQ(Key(UP, false), 0);
	EXPECT_EQ(g->panStepY, 0);
	// Panning far away stops with the window's centre on the level's edge.
	g->panStepX = 1000 << 16;
	// Ten tics of 1000 units are far more than the 2048-unit level, so only the limit can stop the
	// window.
	for (int i = 0; i < 10; i++) {
		AM_Ticker();
	}
	EXPECT_EQ(g->windowX + g->windowWidth / 2, g->mapMaxX);
	EXPECT_EQ(g->players[0].message, nullptr) << "no message for leaving follow mode by panning";
	g->panStepX = 0;

	// Holding "=" zooms 1.02 a tic up to 32 units across the frame's height, and stays.
	Key(ZOOMIN);
	const fixed16_t before = g->scaleMtof;
	AM_Ticker();
	// 66846 / 65536 is 1.02 in 16.16 fixed point.
	EXPECT_EQ(g->scaleMtof, FixedMul(before, 66846));
	// 500 steps of 1.02 would multiply the scale by many thousands, so the limit is certain to be
	// reached.
	for (int i = 0; i < 500; i++) {
		AM_Ticker();
	}
	EXPECT_EQ(g->scaleMtof, g->maxScale);
	Key(ZOOMIN, false);
	EXPECT_EQ(g->zoomStepMtof, 1 << 16);

	// The big map shows the whole level and gives the window back.
	const fixed16_t width = g->windowWidth;
	Key(BIG);
	EXPECT_EQ(g->scaleMtof, g->minScale);
	// The second press must restore the window that was saved on the first.
	Key(BIG);
	EXPECT_EQ(g->windowWidth, width);
}
