// The back end's debug drawing: the game's debug lists and their expiry on the
// CPU, then lines, texts, polygons and the r_show* visualisations read back from
// a view the test builds on a virtual display.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kulib/Heap.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/BackEnd.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/SimplexFont.h"
#include "renderer/VertexCache.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"

// Two kinds of test cover the debug drawing. The list tests need no display: they fill the line,
// text and polygon lists, clear them at chosen times and look at the global arrays and counters
// directly. The drawing tests build one view by hand, with a camera 300 units above a black floor,
// set a console variable, draw, and compare back-buffer pixels with positions worked out by the
// same projection. The lists, console variables and the renderer's global pointers outlive a test,
// so the fixtures empty or reset what the tests share. Expected colours assume a black floor,
// which holds while no light is drawn on it.
extern kuCVar r_skipShaderPasses;

namespace {

// ==================== the lists

const kuVec4 RED(1, 0, 0, 1);
const kuVec4 GREEN(0, 1, 0, 1);

// The four points go (-,-), (-,+), (+,+), (+,-), so the winding starts at the lower left and runs
// up the left side first. The table of lists passes the life time as z, which gives each polygon
// contents of its own.
kuWinding Square(float half, float z) {
	// clockwise seen from above, the side the camera looks from
	kuWinding w;
	w.AddPoint(kuVec3(-half, -half, z));
	w.AddPoint(kuVec3(-half, half, z));
	w.AddPoint(kuVec3(half, half, z));
	w.AddPoint(kuVec3(half, -half, z));
	return w;
}

// Time 0 does two things: it drops entries whatever life they have left, and it sets the lists'
// clock back to 0, so that an entry added next with life 7 ends at 7.
void ClearAll() {
	RB_ClearDebugLines(0);
	RB_ClearDebugText(0);
	RB_ClearDebugPolygons(0);
}

// The three lists behind one face, so each case runs against all of them.
struct debugList_t {
	const char* name;
	int capacity;
	// Adds an entry that is not depth-tested. The life time also goes into its contents: the
	// line's start x, the text itself or the polygon's height.
	void (*add)(int lifetime);
	void (*clear)(int time);
	int (*count)();
	// The value stored in the entry is the end of its life on the caller's clock, not the duration
	// passed to add: life 50 added after a clear at 100 reads 150.
	int (*lifeTime)(int index);
};

// The lambdas capture nothing, so they convert to the plain function pointers of the struct. A
// further list needs just one more row here to go through the capacity and expiry tests.
const debugList_t lists[] = {
    {"lines", MAX_DEBUG_LINES, [](int life) { RB_AddDebugLine(RED, kuVec3(life, 0, 0), kuVec3(0, 0, 0), life, false); },
     RB_ClearDebugLines, [] { return rb_numDebugLines; }, [](int i) { return rb_debugLines[i].lifeTime; }},
    {"texts", MAX_DEBUG_TEXT,
     [](int life) { RB_AddDebugText(va("%d", life), kuVec3(0, 0, 0), 1, RED, mat3_identity, 0, life, false); },
     RB_ClearDebugText, [] { return rb_numDebugText; }, [](int i) { return rb_debugText[i].lifeTime; }},
    {"polygons", MAX_DEBUG_POLYGONS, [](int life) { RB_AddDebugPolygon(RED, Square(1, life), life, false); },
     RB_ClearDebugPolygons, [] { return rb_numDebugPolygons; }, [](int i) { return rb_debugPolygons[i].lifeTime; }},
};

// Needs neither a window nor the renderer. The lists are globals, so they are emptied after each
// test; entries left behind would change the counts the next one expects.
class DebugListTest : public ::testing::Test {
protected:
	void TearDown() override { ClearAll(); }
};

TEST_F(DebugListTest, AddsPastTheCapacityAreDropped) {
	for (const debugList_t& list : lists) {
		SCOPED_TRACE(list.name);
		// One add more than fits: the last must neither grow the count nor write past the array.
		// Clearing at 0 afterwards also leaves the list empty for the next row of the table.
		for (int i = 0; i < list.capacity + 1; i++) {
			list.add(5);
		}
		EXPECT_EQ(list.count(), list.capacity);
		list.clear(0);
		EXPECT_EQ(list.count(), 0);
	}
}

TEST_F(DebugListTest, EntriesExpireByTheCallersClockKeepingTheirOrder) {
	for (const debugList_t& list : lists) {
		SCOPED_TRACE(list.name);
		// This clear sets the clock the adds count from. The ends of life become 150, 100, 149 and
		// 151; clearing at 100 removes the second, at 149 the third and at 150 the first, which
		// leaves 151 alone. The unsorted order shows that removal goes by time, while the
		// survivors keep their sequence.
		list.clear(100);
		list.add(50);  // lives until 150
		list.add(0);   // one frame: removed by the next clear at or after 100
		list.add(49);
		list.add(51);
		EXPECT_EQ(list.lifeTime(0), 150);
		EXPECT_EQ(list.lifeTime(1), 100);

		list.clear(100);
		ASSERT_EQ(list.count(), 3) << "a life time equal to the clear's time is over";
		list.clear(149);
		ASSERT_EQ(list.count(), 2);
		EXPECT_EQ(list.lifeTime(0), 150);
		EXPECT_EQ(list.lifeTime(1), 151) << "the survivors move to the front in their order";
		list.clear(150);
		ASSERT_EQ(list.count(), 1);
		EXPECT_EQ(list.lifeTime(0), 151);

		// time 0 empties whatever the lives, and later adds count from 0
		list.add(100000);
		list.clear(0);
		EXPECT_EQ(list.count(), 0);
		list.add(7);
		EXPECT_EQ(list.lifeTime(0), 7);
		list.clear(0);
	}
}

TEST_F(DebugListTest, EntriesMovedForwardKeepTheirContents) {
	// With the clock at 10 the red square ends at 10 and the green polygon at 15. The second clear
	// at 10 therefore removes entry 0 and moves entry 1 into a slot whose winding has so far held
	// just four points.
	RB_ClearDebugPolygons(10);
	RB_AddDebugPolygon(RED, Square(1, 0), 0, false);
	kuWinding big;
	for (int i = 0; i < 9; i++) {
		// Each point is different, so a copy that stopped at the old slot's four points, or mixed
		// up the order, would show: point 8 has to read (8, 16, 24).
		big.AddPoint(kuVec3(i, 2 * i, 3 * i));
	}
	RB_AddDebugPolygon(GREEN, big, 5, true);
	RB_ClearDebugPolygons(10);
	ASSERT_EQ(rb_numDebugPolygons, 1);
	const debugPolygon_t& poly = rb_debugPolygons[0];
	EXPECT_EQ(poly.rgb, GREEN);
	EXPECT_TRUE(poly.depthTest);
	ASSERT_EQ(poly.winding.GetNumPoints(), 9) << "the smaller slot grows to take the points";
	EXPECT_EQ(poly.winding[8].ToVec3(), kuVec3(8, 16, 24));

	RB_ClearDebugText(10);
	RB_AddDebugText("gone", kuVec3(0, 0, 0), 1, RED, mat3_identity, 0, 0, false);
	RB_AddDebugText("a text longer than the inline buffer", kuVec3(1, 2, 3), 0.5f, GREEN, mat3_identity, 2, 5, true);
	RB_ClearDebugText(10);
	ASSERT_EQ(rb_numDebugText, 1);
	EXPECT_STREQ(rb_debugText[0].text.c_str(), "a text longer than the inline buffer");
	EXPECT_EQ(rb_debugText[0].origin, kuVec3(1, 2, 3));
	EXPECT_EQ(rb_debugText[0].align, 2);
}

TEST_F(DebugListTest, RunningOutOfMemoryForAPolygonLeavesTheListAsItWas) {
	RB_ShutdownDebugTools();  // every slot without storage, so each add must allocate
	RB_AddDebugPolygon(GREEN, Square(1, 0), 5, false);
	// Arms the failure for the next allocation, which is the one the second polygon needs for its
	// points. The first polygon was added before, so there is an entry whose survival can be
	// checked.
	Mem_TestFailAllocation(1);
	bool fatal = false;
	try {
		RB_AddDebugPolygon(RED, Square(2, 0), 5, false);
	} catch (const kuTestFatalError& e) {
		// In the tests a fatal error arrives as an exception, so the list can still be examined
		// afterwards. Checking the text makes sure it was the allocation that failed and not
		// something else.
		fatal = e.text.find("out of memory") != std::string::npos;
	}
	// Has to be switched off before the retry below, which needs storage again. That retry must
	// land in slot 1 with all four points, which shows that the failed add did not use up the
	// slot.
	Mem_TestFailAllocation(0);
	EXPECT_TRUE(fatal);
	ASSERT_EQ(rb_numDebugPolygons, 1);
	RB_AddDebugPolygon(RED, Square(2, 0), 5, false);
	ASSERT_EQ(rb_numDebugPolygons, 2);
	EXPECT_EQ(rb_debugPolygons[1].winding.GetNumPoints(), 4);
	EXPECT_EQ(rb_debugPolygons[1].rgb, RED);
}

TEST_F(DebugListTest, TheRenderWorldForwardsAndEmptiesTheListsWhenItGoes) {
	{
		// The inner block exists for the world's destructor: it runs at the closing brace, and the
		// counts after it must be 0.
		kuRenderWorldLocal world;
		world.DebugLine(RED, kuVec3(0, 0, 0), kuVec3(1, 0, 0), 10);
		world.DrawTextA("x", kuVec3(0, 0, 0), 1, RED, mat3_identity);
		world.DebugPolygon(RED, Square(1, 0), 10);
		EXPECT_EQ(rb_numDebugLines, 1);
		EXPECT_EQ(rb_debugText[0].align, 1) << "texts centre by default";
		world.DebugClearLines(10);  // lines and texts together
		EXPECT_EQ(rb_numDebugLines, 0);
		EXPECT_EQ(rb_numDebugText, 0);
		// The polygon's life also ended at 10, yet it is still there, because DebugClearLines
		// leaves polygons alone. The line added next gives the destructor a line as well as a
		// polygon to remove.
		EXPECT_EQ(rb_numDebugPolygons, 1);
		world.DebugLine(RED, kuVec3(0, 0, 0), kuVec3(1, 0, 0), 10);
	}
	EXPECT_EQ(rb_numDebugLines, 0);
	EXPECT_EQ(rb_numDebugPolygons, 0);
}

// Column 1 of the font table is a character's advance width, column 0 its number of strokes, and
// the rows start at the space, code 32. A length of 0 measures the whole string, a positive one
// just that many characters. The literal in the fourth case is split because the compiler would
// otherwise read the B as another hex digit of the escape before it.
TEST(DebugTextLength, SumsTheAdvanceWidthsOfPrintableCharacters) {
	const float a = (float)simplex['A' - 32][1], b = (float)simplex['B' - 32][1];
	struct Case {
		const char* text;
		int length;
		float want;
	} cases[] = {
	    {"AB", 0, a + b},
	    {"AB", 1, a},
	    {"AB", 2, a + b},
	    {"A\nB", 0, a + b},  // a newline does not restart the sum
	    {"A\x7f\xc3"
	     "B",
	     0, a + b},
	    {"", 0, 0},
	    {nullptr, 0, 0},
	};
	for (const Case& c : cases) {
		EXPECT_FLOAT_EQ(RB_DrawTextLength(c.text, 0.5f, c.length), c.want * 0.5f) << (c.text ? c.text : "null");
	}
	EXPECT_EQ(simplex[' ' - 32][0], 0) << "a space has no strokes";
}

TEST(LocalTrace, FindsTheNearestFrontFacingCrossing) {
	// two squares of two triangles each, at z = 0 and z = -10, +-10 in x and y
	kuDrawVert verts[8];
	memset(verts, 0, sizeof(verts));
	const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
	for (int i = 0; i < 8; i++) {
		verts[i].xyz = kuVec3(corners[i % 4][0], corners[i % 4][1], i < 4 ? 0.0f : -10.0f);
	}
	// Seen from above, the upper square's triangles run clockwise and so face up, while the lower
	// square's run counter-clockwise and face down. A trace from z = 100 to -100 meets z = 0 after
	// 100 of 200 units, fraction 0.5; the opposite one passes the upper square's back and stops at
	// z = -10 after 90 of 200, 0.45.
	uint16_t indexes[12] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};
	srfTriangles_t tri;
	memset(&tri, 0, sizeof(tri));
	tri.numVerts = 8;
	tri.verts = verts;
	tri.numIndexes = 12;
	tri.indexes = indexes;
	struct Case {
		kuVec3 start, end;
		float radius, fraction;
	} cases[] = {
	    {{0, 0, 100}, {0, 0, -100}, 0, 0.5f},    // down: the upper square first
	    {{0, 0, -100}, {0, 0, 100}, 0, 0.45f},   // up: the lower one faces down; the upper one's back is passed
	    {{5, 5, 100}, {5, 5, -100}, 20, 0.5f},   // a radius widens the triangle, never shortens the segment
	    {{20, 0, 100}, {20, 0, -100}, 0, 1.0f},  // beside both
	    {{0, 0, 100}, {0, 0, 50}, 0, 1.0f},      // ends before reaching them
	};
	for (const Case& c : cases) {
		const localTraceHit_t hit = R_LocalTrace(c.start, c.end, c.radius, &tri);
		EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f) << c.start.x << " " << c.start.z << " radius " << c.radius;
		// A fraction of 1 means nothing was hit, so the hit point is checked only for the cases
		// that end on a square.
		if (c.fraction < 1.0f) {
			EXPECT_NEAR(hit.point.z, c.start.z + (c.end.z - c.start.z) * c.fraction, 1e-3f);
		}
	}
	indexes[0] = 8;  // a vertex the geometry lacks: that triangle is skipped (the lower one is seen from behind)
	// The damaged triangle covered the half of the square below the diagonal y = x. (5, -5) lies
	// in that half and now finds nothing, while (-5, 5) lies in the intact triangle 0, 3, 2 and
	// still hits at 0.5.
	EXPECT_NEAR(R_LocalTrace(kuVec3(5, -5, 100), kuVec3(5, -5, -100), 0, &tri).fraction, 1.0f, 1e-5f);
	EXPECT_NEAR(R_LocalTrace(kuVec3(-5, 5, 100), kuVec3(-5, 5, -100), 0, &tri).fraction, 0.5f, 1e-5f);
}

// ==================== drawn on a virtual display

// Camera at (0, 0, 300) looking down at a 100 x 100 floor on z = 0 that covers the middle of the window.
const float CAMERA_Z = 300.0f;
const float FLOOR_HALF = 50.0f;

// Where a world point lands in the window, by the projection set up in BuildView: the factor 3 is
// CAMERA_Z / 100, and 320 is the window's width. At z = 0, x = -50 gives (-0.5 + 1) x 160 = 80 and
// x = 50 gives 240. A nearer point moves outward: x = -40 is column 96 on the floor but 95 at z =
// 5. If the camera, the projection or the window size changes, this and PixelY must change too.
int PixelX(float x, float z = 0.0f) {
	return (int)std::lround((3.0f * x / (CAMERA_Z - z) + 1.0f) * 320 / 2);
}
// The same for rows, counted from the bottom as the pixel reads do: y = -50 is row 60 and y = 50
// row 180. With columns 80 to 240 the floor covers a quarter of the window.
int PixelY(float y, float z = 0.0f) {
	return (int)std::lround((3.0f * y / (CAMERA_Z - z) + 1.0f) * 240 / 2);
}

// A quad with its geometry kept for the tools that read vertices.
struct quad_t {
	kuDrawVert verts[4];
	uint16_t indexes[6];
	// Holds pointers into the verts and indexes of the same object, and surf points at tri. A quad
	// must therefore stay where MakeQuad filled it: a copy would still refer to the original's
	// arrays.
	srfTriangles_t tri;
	drawSurf_t surf;
};

class RenderToolsTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		// The base class goes first, as it starts the display and copies the engine's own
		// materials. The file written after it has to be in place before SetUp starts the
		// declaration manager and looks the floor material up.
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/rendertoolstest.mtr"),
		              "textures/test/floor { { blend bumpmap map _flat } { blend diffusemap map _white } }\n"
		              "textures/common/overdrawtest { { blend add map _white } }\n"
		              "textures/test/unsmoothed { unsmoothedTangents { blend bumpmap map _flat } }\n");
	}

	void SetUp() override {
		RenderTest::SetUp();
		// GTEST_SKIP and the ASSERT macros return only from the function they stand in, so the
		// base SetUp can come back without a running renderer. Without this check the code below
		// would upload geometry to a renderer that never started.
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		floorMaterial = declManager->FindMaterial("textures/test/floor", false);
		ASSERT_NE(floorMaterial, nullptr);
		ASSERT_TRUE(UploadFixedSurfaces());
		BuildView();
		ClearAll();
		// Drops what start-up printed, so that tests searching the prints find only the output of
		// their own draws.
		testCommon.Clear();
	}

	void TearDown() override {
		// Runs for skipped tests too, so it touches only the lists and console variables before
		// the base class shuts the renderer down. A mode left on would draw over the views of
		// later tests.
		ClearAll();
		for (kuCVar* var : {&r_showTris,
		                    &r_showLightCount,
		                    &r_showLights,
		                    &r_showTexturePolarity,
		                    &r_showTangentSpace,
		                    &r_showVertexColor,
		                    &r_showNormals,
		                    &r_showEdges,
		                    &r_showTextureVectors,
		                    &r_showDominantTri,
		                    &r_showUnsmoothedTangents,
		                    &r_showSilhouette,
		                    &r_showDepth,
		                    &r_showIntensity,
		                    &r_showCenterOfProjection,
		                    &r_showLines,
		                    &r_showTrace,
		                    &r_showOverDraw,
		                    &r_debugLineDepthTest,
		                    &r_skipInteractions,
		                    &r_testGamma}) {
			var->SetInteger(0);
		}
		// These two do not rest at 0: the tests rely on lines one pixel wide and on filled
		// polygons unless they set something else.
		r_debugLineWidth.SetInteger(1);
		r_debugPolygonFilled.SetBool(true);
		RenderTest::TearDown();
	}

	// Corners counter-clockwise in x, y seen from above (flip: the other way), at height z.
	void MakeQuad(quad_t& q, float x0, float y0, float x1, float y1, float z, bool flip = false) {
		memset(q.verts, 0, sizeof(q.verts));
		const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
		memset(&q.tri, 0, sizeof(q.tri));  // no skinning model or shared arrays: traces read them
		q.tri.bounds.Clear();
		for (int i = 0; i < 4; i++) {
			q.verts[i].xyz = kuVec3(corners[i][0], corners[i][1], z);
			q.verts[i].SetNormal(0, 0, 1);
			q.verts[i].SetTangent(1, 0, 0);
			// Corners 0 to 3 get (0, 0), (1, 0), (1, 1) and (0, 1), so s grows along +x and t
			// along +y. The polarity and texture vector tests rest on this mapping.
			q.verts[i].SetTexCoord(i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f);
			memset(q.verts[i].color, 255, 4);
			q.tri.bounds.AddPoint(q.verts[i].xyz);
		}
		// Although the corners run counter-clockwise, 0, 2, 1 and 0, 3, 2 run clockwise from
		// above, which is the front for this camera. Reading the array backwards gives 2, 3, 0 and
		// 1, 2, 0, the same triangles facing away.
		const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
		for (int i = 0; i < 6; i++) {
			q.indexes[i] = flip ? order[5 - i] : order[i];
		}
		Upload(q);
	}

	// Gives the quad two forms: buffers in the vertex cache for drawing by handle, and the CPU
	// arrays that tools reach through frontEndTriangles. The material, entity space and scissor
	// are set to defaults here, so a test that wants others assigns them after MakeQuad.
	void Upload(quad_t& q) {
		q.tri.numVerts = 4;
		q.tri.verts = q.verts;
		q.tri.numIndexes = 6;
		q.tri.indexes = q.indexes;
		q.tri.numSilEdges = 0;
		q.tri.silEdges = nullptr;
		q.tri.dominantTris = nullptr;
		memset(&q.surf, 0, sizeof(q.surf));
		q.surf.frontEndTriangles = &q.tri;
		q.surf.indexCount = 6;
		q.surf.vertexHandle = vertexCache.AllocStaticVertex(q.verts, sizeof(q.verts));
		q.surf.indexHandle = vertexCache.AllocStaticIndex(q.indexes, sizeof(q.indexes));
		q.surf.entitySpace = &view.worldSpaceEntity;
		q.surf.material = floorMaterial;
		q.surf.scissor = FullScissor();
	}

	void BuildView() {
		// Clears the light list, surface list and stereo eye as well, so anything a test set on
		// the view is gone after a rebuild, and the surfaces have to be set after this line.
		memset(&view, 0, sizeof(view));
		viewEntity_t& world = view.worldSpaceEntity;
		world.modelMatrix[0] = world.modelMatrix[5] = world.modelMatrix[10] = world.modelMatrix[15] = 1.0f;
		// eye space of OpenGL: the camera at the origin looking down -z
		world.modelToEyeMatrix[0] = world.modelToEyeMatrix[5] = world.modelToEyeMatrix[10] = 1.0f;
		// The matrices are stored by column, so element 14 is the z translation: a point on the
		// floor has eye z -300.
		world.modelToEyeMatrix[14] = -CAMERA_Z;
		world.modelToEyeMatrix[15] = 1.0f;
		// +-100 at the floor's distance fills the window; near plane 1, far plane at infinity
		const float f = CAMERA_Z / 100.0f;
		const float projection[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
		memcpy(view.projMatrix, projection, sizeof(projection));
		// The product of the two matrices above, written out by rows. For a point at height z,
		// clip z is 298 - z and clip w is 300 - z; on the floor that is 298 / 300. It must be kept
		// in step with the projection and the camera height by hand.
		world.modelToClip = kuRenderMatrix(f, 0, 0, 0, 0, f, 0, 0, 0, 0, -1, CAMERA_Z - 2, 0, 0, -1, CAMERA_Z);

		view.viewParms.viewOrigin = kuVec3(0, 0, CAMERA_Z);
		view.viewParms.viewAxis[0] = kuVec3(0, 0, -1);  // forward
		view.viewParms.viewAxis[1] = kuVec3(-1, 0, 0);  // left
		view.viewParms.viewAxis[2] = kuVec3(0, 1, 0);   // up
		view.viewportRect = FullScissor();
		view.viewScissor = FullScissor();
		// The debug tools are left out for a view without entities, so the list must hold at least
		// the world's own entity.
		view.entityList = &view.worldSpaceEntity;

		MakeQuad(floor, -FLOOR_HALF, -FLOOR_HALF, FLOOR_HALF, FLOOR_HALF, 0.0f);
		SetSurfaces({&floor.surf});
	}

	void SetSurfaces(std::vector<drawSurf_t*> list) {
		// The view keeps just a pointer to the array, so the list is stored in the fixture, where
		// it stays alive until the draw. The surfaces themselves belong to the caller, whose quads
		// must live as long.
		surfaces = list;
		view.surfaceList = surfaces.data();
		view.surfaceCount = (int)surfaces.size();
	}

	// The view drawn over a black window.
	void Draw() { DrawViewOverBlack(&view, WIDTH, HEIGHT); }

	// Pixels of a window rectangle given by its corners (inclusive) near a colour.
	static int CountIn(int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance = 8) {
		// Both corners count, hence the + 1: columns 159 to 161 are 3 wide. The first corner must
		// not lie right of or above the second, since width and height size the buffer that is
		// read.
		return CountNear(x0, y0, x1 - x0 + 1, y1 - y0 + 1, r, g, b, tolerance);
	}
	static int CountAll(int r, int g, int b, int tolerance = 8) {
		return CountNear(0, 0, WIDTH, HEIGHT, r, g, b, tolerance);
	}

	const kuMaterial* floorMaterial = nullptr;
	viewDef_t view;
	quad_t floor;
	std::vector<drawSurf_t*> surfaces;
};

// ---- debug lines, texts and polygons

TEST_F(RenderToolsTest, DebugLinesShowWhereTheirDepthTestLetsThem) {
	struct Case {
		float z;  // the floor is at 0, the camera above
		bool depthTest;
		bool depthTestAll;
		bool visible;
	} cases[] = {
	    {5, false, false, true}, {-5, false, false, true}, {-5, true, false, false},
	    {5, true, false, true},  {-5, false, true, false}, {5, false, true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "z " << c.z << " depthTest " << c.depthTest << " all " << c.depthTestAll);
		r_debugLineDepthTest.SetBool(c.depthTestAll);
		RB_ClearDebugLines(0);
		RB_AddDebugLine(kuVec4(1, 0, 0, 1), kuVec3(-40, 10, c.z), kuVec3(40, 10, c.z), 0, c.depthTest);
		Draw();
		// The row shifts with the height, so it is projected with the line's own z. At z = 5 the
		// line runs from column 95 to 225, so at least 128 red pixels are wanted; the band of
		// three rows takes up rounding.
		const int y = PixelY(10, c.z);
		const int red = CountIn(PixelX(-40, c.z), y - 1, PixelX(40, c.z), y + 1, 255, 0, 0);
		if (c.visible) {
			EXPECT_GE(red, PixelX(40, c.z) - PixelX(-40, c.z) - 2);
		} else {
			EXPECT_EQ(red, 0);
		}
		EXPECT_EQ(CountAll(255, 0, 0) - red, 0) << "nothing red off the line";
	}
}

TEST_F(RenderToolsTest, DebugLinesTakeTheirWidthClampedAndAreNotUsedUpByDrawing) {
	RB_AddDebugLine(kuVec4(0, 1, 0, 1), kuVec3(0, -40, 5), kuVec3(0, 40, 5), 0, false);
	// Counts the green pixels of row 120 across a vertical line, which is its width. Widths 0 and
	// 50 come out as 1 and 10, the ends of the allowed range. The line has life 0 and is still
	// listed after four draws, because only a clear removes entries.
	struct Case {
		int width, pixels;
	} cases[] = {{1, 1}, {4, 4}, {0, 1}, {50, 10}};
	for (const Case& c : cases) {
		r_debugLineWidth.SetInteger(c.width);
		Draw();
		EXPECT_EQ(CountIn(140, 120, 180, 120, 0, 255, 0), c.pixels) << "width " << c.width;
	}
	EXPECT_EQ(rb_numDebugLines, 1);
}

TEST_F(RenderToolsTest, DebugTextsArePlacedByAlignmentAndLine) {
	// 'I' is one stroke 21 units high, 4 units right of the pen, 8 units wide
	const float scale = 2.0f, z = 1.0f;
	// At scale 2 the letter advances 16 units. Aligned to end at the origin, the pen starts at -16
	// and the stroke 8 further on, at -8; centred, the pen starts at -8 and the stroke falls on 0.
	// The line break lowers the foot by 72 to -92, which is still inside the window.
	const kuVec3 origin(0, -20, z);
	struct Case {
		const char* text;
		int align;
		float strokeX;  // world x of the stroke
		float bottom;   // world y of its foot
	} cases[] = {
	    {"I", 0, 4 * scale, -20},
	    {"I", 2, -4 * scale, -20},  // the text ends at the origin
	    {"I", 1, 0, -20},           // its middle is at the origin
	    {"I", 7, 0, -20},           // any other alignment centres
	    {"\nI", 0, 4 * scale, -20 - 36 * scale},
	    {"\x80I", 0, 4 * scale, -20},  // outside the font: neither drawn nor advancing
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "align " << c.align << " text " << (c.text[0] == '\n' ? "newline" : c.text));
		RB_ClearDebugText(0);
		RB_AddDebugText(c.text, origin, scale, kuVec4(0, 1, 0, 1), view.viewParms.viewAxis, c.align, 0, false);
		Draw();
		const int x = PixelX(c.strokeX, z);
		const int y0 = PixelY(c.bottom, z), y1 = PixelY(c.bottom + 21 * scale, z);
		// Two rows are cut off at either end, so rounding at the tips does not matter. For a foot
		// at -20 the stroke spans rows 96 to 146, and at least 46 green pixels have to lie on it.
		const int onStroke = CountIn(x - 1, y0 + 2, x + 1, y1 - 2, 0, 255, 0);
		EXPECT_GE(onStroke, y1 - y0 - 4);
		EXPECT_LE(CountAll(0, 255, 0) - onStroke, 6) << "nothing drawn away from the stroke";
	}
}

TEST_F(RenderToolsTest, DebugTextsDrawTheirColourAndHideBehindGeometryWhenDepthTested) {
	const kuMat3& axis = view.viewParms.viewAxis;
	// Both texts lie 5 units below the floor and differ in their depth test flag, their colour and
	// their row, so each can be counted on its own by colour.
	RB_AddDebugText("HELLO", kuVec3(-30, 0, -5), 0.5f, kuVec4(1, 1, 0, 1), axis, 0, 0, false);
	RB_AddDebugText("HELLO", kuVec3(-30, -30, -5), 0.5f, kuVec4(0, 1, 1, 1), axis, 0, 0, true);
	Draw();
	EXPECT_GT(CountAll(255, 255, 0), 40) << "a text without depth test shows through the floor";
	EXPECT_EQ(CountAll(0, 255, 255), 0) << "a depth-tested one below the floor is hidden";
}

TEST_F(RenderToolsTest, DebugPolygonsAreFilledBlendedOrOutlinedAndAlwaysDepthTested) {
	struct Case {
		bool filled;
		float z, alpha;
		bool depthTestFlag;
		int centreGreen;  // expected green at the centre; -1: not drawn there
		bool edges;
	} cases[] = {
	    {true, 1, 1.0f, false, 255, true},
	    {true, 1, 0.5f, false, 128, true},
	    {true, -5, 1.0f, false, -1, false},  // below the floor, whatever its flag
	    {false, 1, 1.0f, false, -1, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "filled " << c.filled << " z " << c.z << " alpha " << c.alpha);
		r_debugPolygonFilled.SetBool(c.filled);
		RB_ClearDebugPolygons(0);
		RB_AddDebugPolygon(kuVec4(0, 1, 0, c.alpha), Square(20, c.z), 0, c.depthTestFlag);
		Draw();
		const rgb_t centre = ReadPixel(160, 120);
		if (c.centreGreen >= 0) {
			EXPECT_TRUE(Near(centre, 0, c.centreGreen, 0, 3)) << centre.r << " " << centre.g << " " << centre.b;
		} else {
			EXPECT_TRUE(Near(centre, 0, 0, 0)) << centre.r << " " << centre.g << " " << centre.b;
		}
		// Looks at the left edge, which is there for a filled polygon as well as for an outline.
		// Half alpha over the black floor gives 127, inside the tolerance of 8.
		const int edge = CountIn(PixelX(-20, c.z) - 1, 115, PixelX(-20, c.z) + 1, 125, 0, (int)(255 * c.alpha), 0);
		EXPECT_EQ(edge > 0, c.edges);
	}
}

// ---- the sequence

TEST_F(RenderToolsTest, AViewWithoutEntitiesShowsOnlyTheTestImageAndTheLineGrid) {
	RB_AddDebugLine(kuVec4(0, 1, 0, 1), kuVec3(-40, 0, 5), kuVec3(40, 0, 5), 0, false);
	r_showTris.SetInteger(2);
	r_showLines.SetInteger(1);
	view.entityList = nullptr;
	Draw();
	EXPECT_EQ(CountAll(0, 255, 0), 0) << "no debug lines";
	EXPECT_EQ(CountAll(255, 255, 255), 0) << "no triangle outlines";
	EXPECT_TRUE(Near(ReadPixel(5, 0), 255, 0, 0)) << "the line grid";

	// The same settings with the entity list back: now the line and the outlines appear, so the
	// zeros above came from the missing entities and not from a tool that never drew.
	view.entityList = &view.worldSpaceEntity;
	Draw();
	EXPECT_GT(CountAll(0, 255, 0), 100);
	EXPECT_GT(CountAll(255, 255, 255), 100);
}

TEST_F(RenderToolsTest, TheGammaChartIsDrawnByTheSequence) {
	r_testGamma.SetInteger(1);
	Draw();
	// the chart's lowest grey step, from its raster position at 0.01 of the window
	EXPECT_TRUE(Near(ReadPixel(3 + 64, 2 + 16), 64, 64, 64, 1));
}

TEST_F(RenderToolsTest, TheLineGridFollowsItsModeAndTheEye) {
	struct Case {
		int mode, eye;
		int x, y;        // a pixel on the grid
		int offX, offY;  // the next row or column, off it
		rgb_t color;
	} cases[] = {
	    {1, 0, 7, 0, 7, 1, {255, 0, 0}}, {3, 0, 7, 1, 7, 2, {255, 0, 0}}, {2, 0, 0, 9, 1, 9, {255, 0, 0}},
	    {4, 0, 1, 9, 2, 9, {255, 0, 0}}, {1, 1, 7, 0, 7, 1, {0, 255, 0}}, {1, -1, 7, 0, 7, 1, {0, 0, 255}},
	};
	// Each case reads a pixel on the grid and its neighbour just off it, so a grid shifted by one
	// pixel fails. Modes 1 and 3 differ by one row, 2 and 4 by one column; the eye chooses red for
	// 0, green for 1 and blue for -1.
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " eye " << c.eye);
		r_showLines.SetInteger(c.mode);
		view.viewParms.stereoEye = c.eye;
		Draw();
		EXPECT_TRUE(Near(ReadPixel(c.x, c.y), c.color.r, c.color.g, c.color.b));
		EXPECT_FALSE(Near(ReadPixel(c.offX, c.offY), c.color.r, c.color.g, c.color.b));
	}
}

TEST_F(RenderToolsTest, TheCentreOfProjectionIsACrossOverAnEighthsGrid) {
	r_showCenterOfProjection.SetBool(true);
	Draw();
	EXPECT_TRUE(Near(ReadPixel(159, 10), 0, 255, 0)) << "the centre column: 320 x 0.5 - 1";
	EXPECT_TRUE(Near(ReadPixel(10, 119), 0, 255, 0)) << "the centre row";
	EXPECT_TRUE(Near(ReadPixel(40, 10), 255, 0, 0)) << "an eighth: 320 x 0.125 - 1, 3 wide";
	EXPECT_TRUE(Near(ReadPixel(10, 29), 255, 0, 0));
	EXPECT_TRUE(Near(ReadPixel(20, 10), 0, 0, 0)) << "between the strips";
}

// ---- surface tools

TEST_F(RenderToolsTest, TriangleOutlinesShowHiddenAndBackFacingEdgesByMode) {
	quad_t hidden, backFacing;
	MakeQuad(hidden, -30, -30, 30, 30, -20);          // under the floor
	MakeQuad(backFacing, 60, -20, 80, 20, 10, true);  // beside it, wound away from the camera
	SetSurfaces({&floor.surf, &hidden.surf, &backFacing.surf});
	struct Case {
		int mode;
		bool hiddenEdges, backEdges;
		int white;  // of the outlines
	} cases[] = {{1, false, false, 255}, {2, true, false, 255}, {3, true, true, 255}, {4, true, true, 102}};
	// Each mode adds to the one before: 1 draws the visible edges, 2 those behind the floor, 3 the
	// back-facing ones too. Mode 4 shows the same edges as 3 at 0.4 of white, 102; the tolerance
	// of 4 keeps the two brightnesses apart.
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "r_showTris " << c.mode);
		r_showTris.SetInteger(c.mode);
		Draw();
		const int w = c.white;
		EXPECT_GT(CountIn(PixelX(-50) - 1, PixelY(-10), PixelX(-50) + 1, PixelY(10), w, w, w, 4), 0) << "floor edge";
		EXPECT_EQ(CountIn(PixelX(-30, -20) - 1, PixelY(10, -20), PixelX(-30, -20) + 1, PixelY(20, -20), w, w, w, 4) > 0,
		          c.hiddenEdges);
		EXPECT_EQ(CountIn(PixelX(60, 10) - 1, PixelY(-5, 10), PixelX(60, 10) + 1, PixelY(5, 10), w, w, w, 4) > 0,
		          c.backEdges);
	}
}

TEST_F(RenderToolsTest, OutlinesOfTheWeaponAreDrawnInFrontOfTheWorld) {
	quad_t weapon;
	MakeQuad(weapon, -30, -30, 30, 30, -20);  // under the floor, but a weapon's depth is compressed
	// A copy of the world's space, so the weapon differs from the floor only in its depth range
	// flag. Turning the flag off for the second draw hides the same edge again, which ties the
	// result to the flag.
	viewEntity_t weaponSpace = view.worldSpaceEntity;
	weaponSpace.weaponDepthRange = true;
	weapon.surf.entitySpace = &weaponSpace;
	SetSurfaces({&floor.surf, &weapon.surf});
	r_showTris.SetInteger(1);
	Draw();
	EXPECT_GT(CountIn(PixelX(-30, -20) - 1, PixelY(10, -20), PixelX(-30, -20) + 1, PixelY(20, -20), 255, 255, 255), 0);
	weaponSpace.weaponDepthRange = false;
	Draw();
	EXPECT_EQ(CountIn(PixelX(-30, -20) - 1, PixelY(10, -20), PixelX(-30, -20) + 1, PixelY(20, -20), 255, 255, 255), 0);
}

TEST_F(RenderToolsTest, TheLightCountColoursEachPixelByTheLightsOnIt) {
	r_skipInteractions.SetBool(true);
	quad_t lit[7];
	viewLight_t lights[7];
	struct Case {
		int lights;
		rgb_t color;
	} cases[] = {{0, {0, 0, 0}},     {1, {255, 0, 0}},     {2, {0, 255, 0}},    {3, {0, 0, 255}},
	             {5, {255, 0, 255}}, {6, {255, 255, 255}}, {7, {255, 255, 255}}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.lights << " lights");
		memset(lights, 0, sizeof(lights));
		// Every light gets a quad of its own at the floor's place, so the count at the centre
		// equals the number of lights. They are rebuilt for each case, and the last light's next
		// must be null to end the list.
		for (int i = 0; i < c.lights; i++) {
			MakeQuad(lit[i], -FLOOR_HALF, -FLOOR_HALF, FLOOR_HALF, FLOOR_HALF, 0.0f);
			lights[i].localLightSurfaces = &lit[i].surf;
			lights[i].next = i + 1 < c.lights ? &lights[i + 1] : nullptr;
		}
		view.lightList = c.lights > 0 ? &lights[0] : nullptr;
		r_showLightCount.SetInteger(1);
		Draw();
		const rgb_t got = ReadPixel(160, 120);
		EXPECT_TRUE(Near(got, c.color.r, c.color.g, c.color.b)) << got.r << " " << got.g << " " << got.b;
		EXPECT_TRUE(Near(ReadPixel(20, 20), 0, 0, 0)) << "no light off the floor";
		EXPECT_EQ(testCommon.prints.find("overdraw:"), std::string::npos);
	}
	// the floor is a quarter of the window: seven lights on it average 1.75
	r_showLightCount.SetInteger(3);
	// The seven lights of the last case are still linked into the view. Covering a quarter of the
	// window, they average 7 x 0.25 = 1.75 over all pixels.
	testCommon.Clear();
	Draw();
	// If no number follows the text, sscanf leaves this value and the comparison below fails.
	float average = -1;
	const size_t at = testCommon.prints.find("overdraw: ");
	ASSERT_NE(at, std::string::npos) << testCommon.prints;
	sscanf(testCommon.prints.c_str() + at, "overdraw: %f", &average);
	EXPECT_NEAR(average, 7 * 0.25f, 0.1f);
}

// A model whose drawn bounds may differ from the reference bounds.
class BoxModel : public kuRenderModelStatic {
public:
	kuBounds drawn;
	const char* Name() const override { return "models/box"; }
	// Returns whatever the test last put into drawn and ignores the entity, so the drawn bounds
	// can grow between two draws while the reference bounds stay.
	kuBounds Bounds(const renderEntity_s* ent) const override { return drawn; }
};

TEST_F(RenderToolsTest, ViewEntitiesShowTheirBoundsByVisibilityAndAreListed) {
	BoxModel model;
	kuRenderEntityLocal seen, unseen;
	seen.index = 3;
	seen.parms.hModel = &model;
	seen.localReferenceBounds = kuBounds(kuVec3(-40, -40, 0), kuVec3(-20, -20, 10));
	model.drawn = seen.localReferenceBounds;
	unseen.index = 4;
	unseen.localReferenceBounds = kuBounds(kuVec3(20, 20, 0), kuVec3(40, 40, 10));
	// Copied from the world's space before the three are chained, so both start with its matrices.
	// Each render entity also has to point back to its space and carry the current view count to
	// be taken as part of this view.
	viewEntity_t spaces[2] = {view.worldSpaceEntity, view.worldSpaceEntity};
	spaces[0].entityDef = &seen;
	spaces[1].entityDef = &unseen;
	// seen through a portal in the current view; the other only as a shadow caster (empty scissor)
	seen.viewCount = unseen.viewCount = tr.viewCounter;
	seen.viewEntity = &spaces[0];
	unseen.viewEntity = &spaces[1];
	spaces[0].scissor = FullScissor();
	spaces[1].scissor.Clear();
	view.worldSpaceEntity.next = &spaces[0];
	spaces[0].next = &spaces[1];
	spaces[1].next = nullptr;

	// the bounds' near edges at x = -40 and x = 20
	const auto seenEdge = [] {
		return CountIn(PixelX(-40) - 1, PixelY(-35), PixelX(-40) + 1, PixelY(-25), 255, 255, 255);
	};
	const auto unseenEdge = [] { return CountIn(PixelX(20) - 1, PixelY(25), PixelX(20) + 1, PixelY(35), 0, 0, 255); };
	r_showViewEntitys.SetInteger(1);
	Draw();
	EXPECT_GT(seenEdge(), 3) << "directly visible: white";
	EXPECT_GT(unseenEdge(), 3) << "seen only otherwise: blue";
	EXPECT_EQ(testCommon.prints.find("view entities"), std::string::npos);
	EXPECT_EQ(rb_numDebugText, 0);

	r_showViewEntitys.SetInteger(2);
	Draw();
	// Angle brackets mark the entity with a scissor that is not empty. The second entity has no
	// model, so its label below ends after the colon.
	EXPECT_NE(testCommon.prints.find("view entities: <3> 4 \n"), std::string::npos) << testCommon.prints;
	ASSERT_EQ(rb_numDebugText, 2);
	EXPECT_STREQ(rb_debugText[0].text.c_str(), "3:models/box");
	EXPECT_EQ(rb_debugText[0].origin, kuVec3(-20, -20, 10)) << "at the bounds' maximum corner";
	EXPECT_STREQ(rb_debugText[1].text.c_str(), "4:");
	EXPECT_EQ(rb_debugText[1].color, kuVec4(0, 0, 1, 1));
	EXPECT_EQ(CountAll(255, 255, 0), 0);

	// the model as drawn this frame grows past its reference bounds
	r_showViewEntitys.SetInteger(3);
	model.drawn = kuBounds(kuVec3(-45, -45, 0), kuVec3(-20, -20, 10));
	Draw();
	EXPECT_GT(CountIn(PixelX(-45) - 1, PixelY(-35), PixelX(-45) + 1, PixelY(-25), 255, 255, 0), 3);
	// The spaces are locals of this test while the view belongs to the fixture, so the chain is
	// cut before they go out of scope.
	view.worldSpaceEntity.next = nullptr;
}

TEST_F(RenderToolsTest, LightVolumesAreFilledAndOutlinedAndListed) {
	viewLight_t light;
	memset(&light, 0, sizeof(light));
	kuRenderLightLocal def;
	def.index = 7;
	light.lightDef = &def;
	// the unit cube onto x, y -30..30, z 0..10
	light.inverseBaseLightProject = kuRenderMatrix(60, 0, 0, -30, 0, 60, 0, -30, 0, 0, 10, 0, 0, 0, 0, 1);
	view.lightList = &light;
	r_skipInteractions.SetBool(true);

	r_showLights.SetInteger(1);
	Draw();
	EXPECT_TRUE(Near(ReadPixel(160, 120), 0, 0, 0)) << "1 only lists";
	EXPECT_NE(testCommon.prints.find("volumes: 7  = 1 total\n"), std::string::npos) << testCommon.prints;

	// A ray through the middle passes the volume's top and bottom, each blended at a quarter: 64
	// after the first, then 64 x 0.75 + 64 = 112 blue.
	r_showLights.SetInteger(2);
	Draw();
	// two faces of a quarter each over black
	const rgb_t inside = ReadPixel(160, 120);
	EXPECT_TRUE(Near(inside, 0, 0, 112, 6)) << inside.r << " " << inside.g << " " << inside.b;
	EXPECT_TRUE(Near(ReadPixel(PixelX(40), 120), 0, 0, 0)) << "outside the volume";
	EXPECT_EQ(CountAll(255, 255, 255), 0);

	r_showLights.SetInteger(3);
	Draw();
	// The columns reach from the top edge, 110 at z = 10, to the bottom edge, 112 at z = 0, with
	// two more on each side. The wide tolerance allows for outlines that blend with the faces.
	EXPECT_GT(CountIn(PixelX(-30, 10) - 2, 110, PixelX(-30) + 2, 130, 255, 255, 255, 40), 0) << "outlines";
}

TEST_F(RenderToolsTest, VertexColoursAndTheIntensityViewOfThem) {
	struct Case {
		uint8_t grey;
		bool intensity;
		rgb_t want;
	} cases[] = {
	    {64, false, {64, 64, 64}},
	    {64, true, {128, 128, 0}},
	    {200, true, {0, 110, 144}},
	    {0, true, {0, 0, 0}},
	};
	r_showVertexColor.SetBool(true);
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "grey " << (int)c.grey << " intensity " << c.intensity);
		// Changes only the CPU copy and does not upload again: this tool takes its colours from
		// the arrays behind frontEndTriangles. The expected intensity colours fit 2 x 64 = 128 in
		// red and green for a grey of 64, and 2 x (255 - 200) = 110 green with 2 x (200 - 128) =
		// 144 blue for 200.
		for (kuDrawVert& v : floor.verts) {
			v.color[0] = v.color[1] = v.color[2] = c.grey;
		}
		r_showIntensity.SetBool(c.intensity);
		Draw();
		const rgb_t got = ReadPixel(160, 120);
		EXPECT_TRUE(Near(got, c.want.r, c.want.g, c.want.b, 2)) << got.r << " " << got.g << " " << got.b;
	}
}

TEST_F(RenderToolsTest, TexturePolarityShowsTheHandednessOfTheTextureMapping) {
	struct Case {
		const char* name;
		float s[4], t[4];
		rgb_t want;
	} cases[] = {
	    {"as mapped", {0, 1, 1, 0}, {0, 0, 1, 1}, {128, 0, 0}},  // the floor's triangles run clockwise in s, t
	    {"mirrored", {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 128, 0}},
	    {"no area", {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}, {0, 0, 128}},
	};
	r_showTexturePolarity.SetBool(true);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		for (int i = 0; i < 4; i++) {
			floor.verts[i].SetTexCoord(c.s[i], c.t[i]);
		}
		Draw();
		// (20, -20) lies well inside triangle 0, 2, 1 and away from the diagonal both triangles
		// share. In s, t that triangle is (0, 0), (1, 1), (1, 0), clockwise, hence red at half
		// strength; mirroring s turns it round to green.
		const rgb_t got = ReadPixel(PixelX(20), PixelY(-20));
		EXPECT_TRUE(Near(got, c.want.r, c.want.g, c.want.b, 2)) << got.r << " " << got.g << " " << got.b;
	}
}

TEST_F(RenderToolsTest, TangentSpaceColoursTheVerticesByTheirFrame) {
	struct Case {
		int mode;
		bool flipped;
		rgb_t want;  // (frame x 0.5 + 0.5) at half alpha over black
	} cases[] = {
	    {1, false, {128, 64, 64}},  // tangent +x
	    {2, false, {64, 0, 64}},    // bitangent: tangent x normal = -y
	    {2, true, {64, 128, 64}},   // the sign bit turns it
	    {3, false, {64, 64, 128}},  // normal +z
	};
	// A component of +1 gives 255 x 1 x 0.5 = 128, one of 0 gives 64 and one of -1 gives 0. So the
	// tangent (1, 0, 0) shows as 128, 64, 64.
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flipped " << c.flipped);
		for (kuDrawVert& v : floor.verts) {
			v.tangent[3] = c.flipped ? 0x80 : 0;
		}
		r_showTangentSpace.SetInteger(c.mode);
		Draw();
		const rgb_t got = ReadPixel(160, 120);
		EXPECT_TRUE(Near(got, c.want.r, c.want.g, c.want.b, 3)) << got.r << " " << got.g << " " << got.b;
	}
}

TEST_F(RenderToolsTest, NormalsDrawEachVertexFrameAtTheGivenLength) {
	const float length = 20.0f;
	tr.lastPrimaryView = &view;  // the labels are turned to the primary view
	// A negative length has to draw the same vectors as the positive one, so both go through the
	// same checks.
	for (float value : {length, -length}) {
		SCOPED_TRACE(value);
		r_showNormals.SetFloat(value);
		Draw();
		// the corner (-50, -50): tangent +x in red, bitangent -y in green, normal towards the camera in blue
		EXPECT_GT(CountIn(PixelX(-45), PixelY(-50) - 1, PixelX(-35), PixelY(-50) + 1, 255, 0, 0), 5);
		EXPECT_EQ(CountIn(PixelX(-30) + 2, PixelY(-50) - 1, PixelX(-25), PixelY(-50) + 1, 255, 0, 0), 0)
		    << "the tangent ends at the length";
		EXPECT_GT(CountIn(PixelX(-50) - 1, PixelY(-65), PixelX(-50) + 1, PixelY(-55), 0, 255, 0), 5);
		EXPECT_GT(CountIn(PixelX(-50, 20) - 1, PixelY(-50, 20) - 1, PixelX(-50) + 1, PixelY(-50) + 1, 0, 0, 255), 0);
	}
	// The pointer is global and the view goes away with this fixture, so it must not stay set for
	// the next test.
	tr.lastPrimaryView = nullptr;
}

TEST_F(RenderToolsTest, EdgesShowOnlyTheUnsharedOnesAndOpenSilhouetteEdges) {
	r_showEdges.SetBool(true);
	Draw();
	EXPECT_GT(CountIn(PixelX(-50) - 1, PixelY(-20), PixelX(-50) + 1, PixelY(20), 255, 255, 0), 20) << "outer edge";
	EXPECT_EQ(CountIn(PixelX(10) - 2, PixelY(10) - 2, PixelX(10) + 2, PixelY(10) + 2, 255, 255, 0), 0)
	    << "the shared diagonal";

	// an edge whose second triangle is missing, from vertex 0 to vertex 2 (the diagonal)
	silEdge_t edge = {0, 2, 0, 2};
	// The floor has triangles 0 and 1, so neighbour number 2, equal to their count, stands for a
	// missing one. The pixels around (10, 10) lie on the diagonal from vertex 0 to vertex 2 and so
	// show this edge alone.
	floor.tri.silEdges = &edge;
	floor.tri.numSilEdges = 1;
	Draw();
	EXPECT_GT(CountIn(PixelX(10) - 2, PixelY(10) - 2, PixelX(10) + 2, PixelY(10) + 2, 255, 0, 0), 0);
	edge.tri2 = 1;  // both neighbours there
	Draw();
	EXPECT_EQ(CountIn(PixelX(10) - 2, PixelY(10) - 2, PixelX(10) + 2, PixelY(10) + 2, 255, 0, 0), 0);
}

TEST_F(RenderToolsTest, TextureVectorsPointAlongTheTextureAxesFromEachTriangle) {
	r_showTextureVectors.SetFloat(30.0f);
	Draw();
	// the triangle (0, 2, 1) has its centre at (17, -17): s grows along +x, t along +y
	const float cx = 50.0f / 3, cy = -50.0f / 3;
	// The vectors are 30 units long and are sampled from 5 to 25, clear of the start and the tip.
	// The last check looks on the opposite side, so a vector of the wrong sign fails.
	EXPECT_GT(CountIn(PixelX(cx + 5), PixelY(cy) - 1, PixelX(cx + 25), PixelY(cy) + 1, 255, 0, 0), 20);
	EXPECT_GT(CountIn(PixelX(cx) - 1, PixelY(cy + 5), PixelX(cx) + 1, PixelY(cy + 25), 0, 255, 0), 15);
	EXPECT_EQ(CountIn(PixelX(cx - 25), PixelY(cy) - 1, PixelX(cx - 5), PixelY(cy) + 1, 255, 0, 0), 0);
}

TEST_F(RenderToolsTest, UnsmoothedTangentsMarkTheSurfacesWhoseMaterialAsksForThem) {
	quad_t unsmoothed;
	MakeQuad(unsmoothed, 60, -20, 90, 20, 0.0f);
	// Assigned after MakeQuad, which gives each quad the floor's material. The two ASSERTs below
	// make sure that the materials really differ in the property this tool marks.
	unsmoothed.surf.material = declManager->FindMaterial("textures/test/unsmoothed", false);
	ASSERT_NE(unsmoothed.surf.material, nullptr);
	ASSERT_TRUE(unsmoothed.surf.material->UseUnsmoothedTangents());
	ASSERT_FALSE(floorMaterial->UseUnsmoothedTangents());
	SetSurfaces({&floor.surf, &unsmoothed.surf});
	r_showUnsmoothedTangents.SetBool(true);
	Draw();
	EXPECT_TRUE(Near(ReadPixel(PixelX(75), 120), 0, 128, 0, 2)) << "half green over black";
	EXPECT_TRUE(Near(ReadPixel(160, 120), 0, 0, 0));
}

TEST_F(RenderToolsTest, DominantTrianglesJoinEachVertexToItsCentroid) {
	r_showDominantTri.SetBool(true);
	Draw();
	EXPECT_EQ(CountAll(255, 255, 0), 0) << "no dominant triangles, nothing drawn";
	// Entry i names the two other corners of the triangle chosen for vertex i: vertex 0 goes with
	// 1 and 2. Its line from (-50, -50) to (17, -17) rises one unit for every two across and
	// passes (-30, -40), where the pixels are counted.
	dominantTri_t dom[4] = {{1, 2, {}}, {2, 0, {}}, {3, 0, {}}, {0, 1, {}}};
	floor.tri.dominantTris = dom;
	Draw();
	// vertex 0 (-50, -50) towards the centroid of 0, 1, 2 at (17, -17)
	EXPECT_GT(CountIn(PixelX(-30) - 3, PixelY(-40) - 3, PixelX(-30) + 3, PixelY(-40) + 3, 255, 255, 0), 0);
}

TEST_F(RenderToolsTest, TheOverdrawModeChoosesWhichSurfacesAreDrawn) {
	// the overdraw material adds white
	quad_t lit;
	MakeQuad(lit, -20, -20, 20, 20, 0.0f);
	viewLight_t light;
	struct Case {
		int mode;
		bool withLight;
		rgb_t floorColor, litColor;
	} cases[] = {
	    {1, true, {255, 255, 255}, {255, 255, 255}},
	    {2, false, {0, 0, 0}, {0, 0, 0}},  // no lights in view: nothing of the scene
	    {2, true, {0, 0, 0}, {255, 255, 255}},
	    {3, true, {255, 255, 255}, {255, 255, 255}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "mode " << c.mode << " light " << c.withLight);
		// Drawing in these modes empties the light's surface list, so the view, the light and its
		// quad are made afresh for each case.
		BuildView();
		memset(&light, 0, sizeof(light));
		MakeQuad(lit, -20, -20, 20, 20, 0.0f);
		light.localLightSurfaces = &lit.surf;
		view.lightList = c.withLight ? &light : nullptr;
		r_showOverDraw.SetInteger(c.mode);
		Draw();
		// x = 35 is on the floor but outside the lit square of +-20, while the window's centre is
		// on both. Mode 2 must tell them apart; 1 and 3 make both white.
		const rgb_t onFloor = ReadPixel(PixelX(35), 120), onLit = ReadPixel(160, 120);
		EXPECT_TRUE(Near(onFloor, c.floorColor.r, c.floorColor.g, c.floorColor.b)) << onFloor.r;
		EXPECT_TRUE(Near(onLit, c.litColor.r, c.litColor.g, c.litColor.b)) << onLit.r;
		if (c.withLight) {
			EXPECT_EQ(light.localLightSurfaces, nullptr) << "the light lists are emptied";
		}
	}
}

TEST_F(RenderToolsTest, TheTraceHighlightsWhatTheEyeLooksThrough) {
	quad_t aside;
	MakeQuad(aside, 60, -20, 90, 20, 0.0f);
	SetSurfaces({&floor.surf, &aside.surf});
	r_showTrace.SetInteger(1);
	Draw();
	EXPECT_TRUE(Near(ReadPixel(PixelX(20), PixelY(20)), 64, 0, 0, 3)) << "the floor under the eye, a quarter red";
	EXPECT_TRUE(Near(ReadPixel(PixelX(75), 120), 0, 0, 0)) << "the surface beside it is off the trace";
	EXPECT_GT(CountIn(PixelX(-50) - 1, PixelY(-20), PixelX(-50) + 1, PixelY(20), 255, 255, 255), 20) << "its bounds";
	EXPECT_GT(CountIn(PixelX(-1) - 1, PixelY(-1) - 1, PixelX(1) + 1, PixelY(1) + 1, 255, 255, 255), 2)
	    << "the box at the hit";

	// radius 5: the floor's normals (edge cross products) point away from the eye, so it is outlined 5 units out
	r_showTrace.SetInteger(2);
	Draw();
	EXPECT_GT(CountIn(PixelX(-55) - 2, PixelY(-20), PixelX(-55) + 2, PixelY(20), 128, 128, 255), 10);
	// wound the other way, towards the eye: no outline
	std::swap(floor.indexes[1], floor.indexes[2]);
	std::swap(floor.indexes[4], floor.indexes[5]);
	// The surface still draws with the handle from its upload, so reordered indexes need a new
	// one. The geometry read on the CPU needs nothing, as it points at this very array.
	floor.surf.indexHandle = vertexCache.AllocStaticIndex(floor.indexes, sizeof(floor.indexes));
	Draw();
	EXPECT_EQ(CountAll(128, 128, 255), 0);
}

TEST_F(RenderToolsTest, TheDepthViewShowsTheDepthBitsAsColours) {
	r_showDepth.SetBool(true);
	Draw();
	// the floor's window depth: eye z -300 through the projection; the background keeps 1
	const float floorDepth = ((CAMERA_Z - 2) / CAMERA_Z + 1) / 2;
	struct Case {
		int x, y;
		float depth;
	} cases[] = {{160, 120, floorDepth}, {10, 10, 1.0f}};
	for (const Case& c : cases) {
		uint8_t bytes[4];
		// Compares the raw bits of the float, lowest byte first. The background's 1.0 has the
		// bytes 0, 0, 128, 63, so green is 0 and blue 128; the floor's 0.99667 gives green 37 and
		// blue 127.
		memcpy(bytes, &c.depth, 4);
		const rgb_t got = ReadPixel(c.x, c.y);
		// red holds the lowest mantissa bits, lost to the depth buffer's precision
		EXPECT_EQ(got.b, bytes[2]) << c.x;
		EXPECT_NEAR(got.g, bytes[1], 2) << c.x;
	}
}

// A world whose trace always hits the floor's centre.
class HitWorld : public kuRenderWorldLocal {
public:
	HitWorld() {
		crate.InitEmpty("models/crate");
		memset(&entity, 0, sizeof(entity));
		entity.hModel = &crate;
	}
	const kuMaterial* material = nullptr;
	kuRenderModelStatic crate;
	renderEntity_s entity;
	// Ignores the segment, the radius and both skip flags, so the place of the labels does not
	// depend on any geometry. The entity it reports is a member, so the result is valid only as
	// long as this world.
	bool Trace(modelTrace_s& trace, const kuVec3& start, const kuVec3& end, const float radius, bool skipDynamic,
	           bool skipPlayer) const override {
		trace.fraction = 0.5f;
		trace.point = kuVec3(0, 0, 0);
		trace.material = material;
		trace.entity = &entity;
		return true;
	}
};

TEST_F(RenderToolsTest, SurfaceInfoLabelsTheModelAndMaterialTheEyeLooksAt) {
	HitWorld world;
	world.material = floorMaterial;
	// Replaces the global world by a local one. The pointers must be set back before the test
	// ends, because the fixture's TearDown runs after this object is gone.
	tr.mainWorld = &world;
	tr.lastPrimaryView = &view;
	r_showSurfaceInfo.SetBool(true);
	Draw();
	ASSERT_EQ(rb_numDebugText, 2);
	EXPECT_STREQ(rb_debugText[0].text.c_str(), "models/crate");
	EXPECT_EQ(rb_debugText[0].origin, kuVec3(0, 12, 0)) << "12 up the view";
	EXPECT_EQ(rb_debugText[0].color, kuVec4(1, 0, 0, 1));
	EXPECT_STREQ(rb_debugText[1].text.c_str(), "textures/test/floor");
	EXPECT_EQ(rb_debugText[1].color, kuVec4(0, 0, 1, 1));
	EXPECT_FLOAT_EQ(rb_debugText[1].scale, 0.35f);
	EXPECT_EQ(rb_debugText[1].align, 1);
	EXPECT_FALSE(rb_debugText[1].depthTest);
	// drawn in the same view, the names over the hit point
	EXPECT_GT(CountIn(100, PixelY(10), 220, PixelY(25), 255, 0, 0), 20);
	EXPECT_GT(CountIn(100, PixelY(-3), 220, PixelY(10), 0, 0, 255), 20);
	r_showSurfaceInfo.SetBool(false);
	tr.mainWorld = nullptr;
	tr.lastPrimaryView = nullptr;
}

TEST_F(RenderToolsTest, SilhouettesAreTheShadowEdgesAlongTheCaster) {
	// shadow vertices alternate: even ones on the caster, odd ones pushed to infinity
	struct shadowVert_t {
		float x, y, z, w;
	};
	const shadowVert_t verts[6] = {{-20, -20, 10, 1}, {-20, -20, 10, 0}, {20, -20, 10, 1},
	                               {20, -20, 10, 0},  {0, 20, 10, 1},    {0, 20, 10, 0}};
	// The first triangle, 0, 2, 1, has one odd vertex, so the edge between its two even ones is a
	// silhouette. The second, 2, 3, 1, has two at infinity and the cap 0, 2, 4 none, so neither
	// gives an edge.
	uint16_t indexes[9] = {0, 2, 1, 2, 3, 1, 0, 2, 4};  // a side quad and a cap triangle
	srfTriangles_t tri;
	memset(&tri, 0, sizeof(tri));
	tri.numIndexes = 9;
	tri.indexes = indexes;
	drawSurf_t shadow;
	memset(&shadow, 0, sizeof(shadow));
	shadow.frontEndTriangles = &tri;
	shadow.shadowVertexHandle = vertexCache.AllocStaticVertex(verts, sizeof(verts));
	shadow.entitySpace = &view.worldSpaceEntity;
	shadow.scissor = FullScissor();
	viewLight_t light;
	memset(&light, 0, sizeof(light));
	light.globalShadowSurfaces = &shadow;
	view.lightList = &light;
	r_skipInteractions.SetBool(true);
	r_showSilhouette.SetBool(true);
	Draw();
	// the edge 0-2 of the side triangle with one vertex at infinity, added at half red
	EXPECT_GT(CountIn(PixelX(-15, 10), PixelY(-20, 10) - 1, PixelX(15, 10), PixelY(-20, 10) + 1, 128, 0, 0, 4), 30);
	// The cap's slanted sides cross this rectangle: the one from (20, -20) to (0, 20) passes x = 5
	// at y = 10. Any edge drawn for the cap would therefore be counted here.
	EXPECT_EQ(CountIn(PixelX(-10, 10), PixelY(5, 10), PixelX(10, 10), PixelY(15, 10), 128, 0, 0, 4), 0)
	    << "the cap's edges are not silhouettes";
}

}  // namespace
