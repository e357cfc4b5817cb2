// The renderer's view: sizes and placement for every view size and detail, the projection, angle and light
// tables they build, angles and distances from points.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "classic/Globals.h"
#include "classic/p_mobj.h"
#include "classic/r_view.h"
#include "classic/tables.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

namespace {

// One map unit in 16.16 fixed point, 65536.
const fixed16_t U = FRACUNIT;

class ViewTest : public testing::Test {
protected:
	// The fixture owns both buffers and outlives the calls that use them. The colour maps are all
	// zero, which is enough because the light tables are checked by the addresses they hold, not
	// by pixels.
	void SetUp() override {
		g->colormapTable = colormaps.data();
		g->screenPtrs[0] = screen.data();  // the view's rows are placed in it
	}
	// R_SetViewSize only records the request and raises the flag. The tables are rebuilt by
	// R_ExecuteSetViewSize, which clears it, so nothing may be checked between the two calls.
	void Apply(int size, int detail) {
		R_SetViewSize(size, detail);
		EXPECT_EQ(g->setSizeNeeded, 1);
		R_ExecuteSetViewSize();
		EXPECT_EQ(g->setSizeNeeded, 0);
	}
	kuTestInstance instance;
	std::vector<byte> colormaps = std::vector<byte>(34 * 256);
	std::vector<byte> screen = std::vector<byte>(SCREENWIDTH * SCREENHEIGHT);
};

TEST_F(ViewTest, EverySizeAndDetailPlacesAndProjectsTheView) {
	struct {
		int size, width, height, left, top;
	} cases[] = {{3, 288, 144, 336, 180}, {4, 384, 192, 288, 156}, {5, 480, 240, 240, 132},
	             {6, 576, 288, 192, 108}, {7, 672, 336, 144, 84},  {8, 768, 384, 96, 60},
	             {9, 864, 432, 48, 36},   {10, 960, 504, 0, 0},    {11, 960, 600, 0, 0}};
	for (const auto& c : cases) {
		for (int detail = 0; detail < 2; detail++) {
			Apply(c.size, detail);
			// Low detail halves the columns but not the width on screen: 960 becomes 480 columns,
			// while height and placement stay as they are.
			const int columns = c.width >> detail;
			EXPECT_EQ(g->viewScreenWidth, c.width) << c.size;
			EXPECT_EQ(g->viewHeight, c.height) << c.size;
			EXPECT_EQ(g->viewLeft, c.left) << c.size;
			EXPECT_EQ(g->viewTop, c.top) << c.size;
			EXPECT_EQ(g->viewWidth, columns);
			EXPECT_EQ(g->lowDetailShift, detail);
			EXPECT_EQ(g->viewCenterX, columns / 2);
			// At 45 degrees the tangent is 1, so the distance to the projection plane equals half
			// the number of columns.
			EXPECT_EQ(g->projectionScale, columns / 2 * U);
			EXPECT_EQ(g->viewCenterY, c.height / 2);
			EXPECT_EQ(g->weaponSpriteScale, columns * U / 320);
			EXPECT_EQ(g->fullHeightClip[columns - 1], c.height);
			// the view is 90 degrees wide: its edges lie about 45 degrees either side
			const double half = g->halfFieldAngle / 4294967296.0 * 360;
			EXPECT_NEAR(half, 45, 0.5) << c.size << " " << detail;
			EXPECT_EQ(g->columnToAngle[0], g->halfFieldAngle);
			for (int x = 1; x <= columns; x++) {
				// The angles are unsigned and those right of the centre wrap to large values. Read
				// as signed they fall steadily from about 45 to -45 degrees, so they can be
				// compared in order.
				ASSERT_LE((int32_t)g->columnToAngle[x], (int32_t)g->columnToAngle[x - 1]) << x;
			}
			EXPECT_NEAR((int32_t)g->columnToAngle[columns] / 4294967296.0 * 360, -45, 0.5);
			// These entries span half a circle. The value columns itself is allowed, one past the
			// last column, for directions outside the view.
			for (int i = 0; i < 4096; i++) {
				ASSERT_GE(g->angleToColumn[i], 0);
				ASSERT_LE(g->angleToColumn[i], columns);
				if (i) {
					ASSERT_LE(g->angleToColumn[i], g->angleToColumn[i - 1])
					    << "columns run leftward as the tangent grows";
				}
			}
			EXPECT_GT(g->rowDistanceScale[0], 0);
			// The centre row is taken half a row from the horizon, which keeps the divisor from
			// being zero. The full screen width is used even in low detail: for 288 this gives 144
			// / 0.5 = 288.
			EXPECT_EQ(g->rowDistanceScale[c.height / 2], FixedDiv(c.width / 2 * U, U / 2)) << "the centre row";
			EXPECT_EQ(g->columnDistanceScale[columns / 2],
			          FixedDiv(U, finecosine[g->columnToAngle[columns / 2] >> 19]));
			// brightest level, nearest step: row 0; darkest level: row 31 at every scale step until it brightens
			EXPECT_EQ(g->wallLightTable[15][0], colormaps.data());
			EXPECT_EQ(g->wallLightTable[0][0], colormaps.data() + 31 * 256);
			// level 8 at the last scale step: 28 - (47 x 960 / screen columns) / 2, clamped at full brightness
			const int level = 28 - (47 * 960 / c.width) / 2;
			// At width 960 the level is 28 - 47 / 2 = 5. At 768 the step becomes 58, so 28 - 29 =
			// -1 is clamped to 0.
			EXPECT_EQ(g->wallLightTable[8][47], colormaps.data() + 256 * (level < 0 ? 0 : level)) << c.size;
			if (c.width == 960) {
				EXPECT_EQ(level, 5);
			}
		}
	}
}

TEST_F(ViewTest, TheFullLowDetailViewHalvesItsColumns) {
	Apply(11, 1);
	EXPECT_EQ(g->viewWidth, 480);
	EXPECT_EQ(g->viewCenterX, 240);
	// 480 columns over a 320-wide layout are a scale of 1.5, which is 98304 in fixed point.
	EXPECT_EQ(g->weaponSpriteScale, 98304);
	Apply(11, 0);
	EXPECT_EQ(g->weaponSpriteScale, 3 * U);
	EXPECT_EQ(g->weaponSpriteInvScale, U / 3);
	Apply(42, 0);
	EXPECT_EQ(g->viewScreenWidth, 960) << "a size beyond the range is the largest";
	Apply(-1, 0);
	EXPECT_EQ(g->viewScreenWidth, 288);
}

TEST_F(ViewTest, StartUpRequestsTheConfiguredSizeAndBuildsTheDistanceLights) {
	kuClassicHarness harness;
	harness.WriteBaseFile("V.WAD", kuWadWriter::StartupData().Bytes());
	const char* names[] = {"V.WAD", nullptr};
	W_InitMultipleFiles(names);
	g->screenblocks = 7;
	g->detailLevel = 1;
	// R_Init loads the colour maps and only asks for the configured size, so the flag is still set
	// afterwards and the view's own tables wait for R_ExecuteSetViewSize.
	R_Init();
	ASSERT_NE(g->colormapTable, colormaps.data()) << "the loaded colour maps";
	EXPECT_EQ(g->requestedViewSize, 7);
	EXPECT_EQ(g->requestedDetail, 1);
	EXPECT_EQ(g->setSizeNeeded, 1);
	EXPECT_EQ(g->renderFrameCount, 0);
	EXPECT_EQ(g->skyColumnMid, 100 * U);
	// 160 divided by 16 is 10.0, stored as 655360, and shifting that by 12 leaves 160. Halved,
	// this is the 80 taken off for the nearest distance.
	const int scale0 = FixedDiv(160 * U, 1 << 20) >> 12;
	EXPECT_EQ(g->planeLightTable[15][0], g->colormapTable + 0);
	// At the farthest step the scale is 5120 >> 12 = 1, and half of that is 0, so light level 10
	// keeps its starting row of 20.
	EXPECT_EQ(g->planeLightTable[10][127], g->colormapTable + 256 * (20 - (FixedDiv(160 * U, 128 << 20) >> 12) / 2));
	EXPECT_EQ(scale0, 160);
	EXPECT_EQ(g->planeLightTable[0][0], g->colormapTable) << "60 - 80: clamped at full brightness";
	EXPECT_EQ(g->planeLightTable[0][127], g->colormapTable + 256 * 31) << "dark and far: the darkest row";
}

TEST_F(ViewTest, AnglesAndDistancesFromPoints) {
	// Offsets are raw fixed-point values. Below 512 the slope is not divided out but taken as the
	// steepest, so 100 straight up gives the same 45 degrees as a true diagonal, while 512
	// straight up gives 90.
	struct {
		fixed16_t dx, dy;
		angle32_t angle;
	} cases[] = {
	    {0, 0, 0},
	    {512, 0, 0},
	    {0, 512, 0x3fffffff},
	    {-512, 0, 0x7fffffff},
	    {0, -512, 0xc0000000},
	    {0, 100, 0x3fffffffu - tantoangle[2048]},
	    {100 * U, 100 * U, 0x3fffffffu - tantoangle[2048]},
	};
	for (const auto& c : cases) {
		// Measured from a point other than the origin, so only the difference between the points
		// may matter.
		EXPECT_EQ(R_PointToAngle2(7 * U, -3 * U, 7 * U + c.dx, -3 * U + c.dy), c.angle) << c.dx << ", " << c.dy;
	}
	EXPECT_NEAR(R_PointToAngle2(0, 0, -100 * U, -100 * U) / 4294967296.0 * 360, 225, 0.1);
	EXPECT_NEAR(R_PointToAngle2(0, 0, 100 * U, -173 * U) / 4294967296.0 * 360, 300, 0.1);
	// The largest value less the smallest does not fit in 32 bits and wraps to -1 on both axes, so
	// the angle is that of (-1, -1).
	EXPECT_EQ(R_PointToAngle2(INT_MIN, INT_MIN, INT_MAX, INT_MAX), R_PointToAngle2(0, 0, -1, -1)) << "wraps";

	g->viewX = 100 * U;
	g->viewY = 50 * U;
	EXPECT_EQ(R_PointToDist(100 * U, 50 * U), 0) << "at the view point itself";
	// Offsets of 300 and 400 make a 3-4-5 triangle with the distance 500. The table lookup is not
	// exact, hence the tolerance of one unit.
	EXPECT_NEAR(R_PointToDist(400 * U, 450 * U) / 65536.0, 500, 1);
	EXPECT_NEAR(R_PointToDist(100 * U, -950 * U) / 65536.0, 1000, 1);
	EXPECT_EQ(R_PointToAngle(100 * U, 60 * U), 0x3fffffffu - tantoangle[0]);
}

TEST_F(ViewTest, AFrameTakesTheBodysViewAndAFixedColourMap) {
	mobj_t body = {};
	body.x = 5 * U;
	body.y = 6 * U;
	body.angle = ANG90;
	player_s player = {};
	player.mo = &body;
	player.viewZ = 41 * U;
	player.extraLight = 2;
	player.fixedColormap = 32;
	// The count is compared with its earlier value, since each frame must raise it by one for
	// marks left by the previous frame to go stale.
	const int visits = g->visitCount;
	R_SetupFrame(&player);
	EXPECT_EQ(g->viewX, 5 * U);
	EXPECT_EQ(g->viewZ, 41 * U);
	EXPECT_EQ(g->viewSin, finesine[ANG90 >> 19]);
	EXPECT_EQ(g->extraLightLevel, 2);
	EXPECT_EQ(g->fixedLightMap, g->colormapTable + 32 * 256);
	// With a fixed colour map the walls use a row of lights whose entries all point at that map,
	// so light level and distance no longer matter.
	EXPECT_EQ(g->currentWallLights, g->fixedLightRow);
	EXPECT_EQ(g->fixedLightRow[47], g->fixedLightMap);
	EXPECT_EQ(g->visitCount, visits + 1);
	// Zero means no fixed map, not the first row of the table, so the pointer has to be cleared
	// and not left over from the frame before.
	player.fixedColormap = 0;
	R_SetupFrame(&player);
	EXPECT_EQ(g->fixedLightMap, nullptr);
	EXPECT_EQ(g->renderFrameCount, 2);
}

}  // namespace
