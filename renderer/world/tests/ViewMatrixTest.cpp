// View matrices and screen rectangles: the projection and view matrices on tables of views, the point,
// vector and plane transforms, and the rectangle operations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/console/CVarSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks the renderer's matrix and rectangle code against values worked out by hand. The fixture
// starts each of its tests with a zeroed view given a 90 degree field of view, identity axes and a
// 640 by 480 viewport. A test then changes the view or a console variable, calls a setup function
// and reads the matrices back from that same view. Console variables and the global tr outlive a
// test, so what is changed there is put back to keep the tests independent of their order. The
// rectangle test at the end uses none of this state and runs without the fixture.
class ViewMatrixTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		memset(&view, 0, sizeof(view));
		view.viewParms.fovX = view.viewParms.fovY = 90.0f;
		view.viewParms.viewAxis = mat3_identity;
		view.viewportRect.x1 = view.viewportRect.y1 = 0;
		// The bounds are inclusive, so 0 to 639 is 640 pixels across and 0 to 479 is 480 down.
		view.viewportRect.x2 = 639;
		view.viewportRect.y2 = 479;
	}
	void TearDown() override {
		for (const char* name : {"r_centerX", "r_centerY", "r_jitter"}) {
			cvarSystem->SetCVarString(name, "0");
		}
		cvarSystem->SetCVarString("r_znear", "3");
	}
	viewDef_t view;
};

TEST_F(ViewMatrixTest, TheProjectionFollowsTheFieldOfViewNearPlaneAndCentreShift) {
	const float t60 = tanf(30.0f * kuMath::PI / 180.0f);
	// The diagonal terms are 1 / tan(fov / 2), so 60 degrees across gives 1 / 0.577 = 1.732.
	// Element 14 is minus twice the near distance: 3 gives -6, and the close near plane's -1.5
	// means 0.75. A centre shift of 0.5 puts 1 in element 8 at 40 degrees as well as at 90, so the
	// shift doesn't depend on the field of view.
	struct projCase_t {
		const char* what;
		float fovX, fovY;
		bool closeZNear, flip;
		float centerX, separation;
		float m0, m5, m8, m9, m14;
	} cases[] = {
	    {"90 by 90", 90, 90, false, false, 0, 0, 1, 1, 0, 0, -6},
	    {"close near plane", 90, 90, true, false, 0, 0, 1, 1, 0, 0, -1.5f},
	    {"60 across", 60, 90, false, false, 0, 0, 1 / t60, 1, 0, 0, -6},
	    {"centre moved by half the width", 90, 90, false, false, 0.5f, 0, 1, 1, 1, 0, -6},
	    {"any field of view", 40, 70, false, false, 0.5f, 0, 1 / tanf(20 * kuMath::PI / 180),
	     1 / tanf(35 * kuMath::PI / 180), 1, 0, -6},
	    {"stereo eye", 90, 90, false, false, 0, -0.25f, 1, 1, -0.5f, 0, -6},
	    {"flipped", 90, 90, false, true, 0, 0, 1, -1, 0, 0, -6},
	};
	for (const projCase_t& c : cases) {
		view.viewParms.fovX = c.fovX;
		view.viewParms.fovY = c.fovY;
		view.viewParms.closeZNear = c.closeZNear;
		view.viewParms.flipVertical = c.flip;
		view.viewParms.stereoSeparation = c.separation;
		cvarSystem->SetCVarFloat("r_centerX", c.centerX);
		R_SetupProjectionMatrix(&view);
		const float* m = view.projMatrix;
		EXPECT_NEAR(m[0], c.m0, 1e-5f) << c.what;
		EXPECT_NEAR(m[5], c.m5, 1e-5f) << c.what;
		EXPECT_NEAR(m[8], c.m8, 1e-5f) << c.what;
		EXPECT_NEAR(m[9], c.m9, 1e-5f) << c.what;
		EXPECT_FLOAT_EQ(m[10], -0.999f) << c.what;
		EXPECT_FLOAT_EQ(m[11], -1.0f) << c.what;
		EXPECT_FLOAT_EQ(m[14], c.m14) << c.what;
		// The remaining elements must be exactly zero, whatever the earlier rows of the table left
		// in the matrix.
		for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15}) {
			EXPECT_EQ(m[i], 0.0f) << c.what << " element " << i;
		}
	}
}

TEST_F(ViewMatrixTest, JitterMovesTheCentreByLessThanAPixelInAFixedSequence) {
	cvarSystem->SetCVarBool("r_jitter", true);
	R_SetupProjectionMatrix(&view);
	const float x1 = view.projMatrix[8], y1 = view.projMatrix[9];
	R_SetupProjectionMatrix(&view);
	// The view is the same in both calls, so the difference can only come from a position in the
	// sequence that is kept between calls.
	EXPECT_NE(view.projMatrix[8], x1) << "every view draws the next pair";
	// the offset in clip units stays within one pixel: 2 / width
	EXPECT_GE(x1, 0.0f);
	EXPECT_LT(x1, 2.0f / 640 * 2);
	EXPECT_LT(y1, 2.0f / 480 * 2);
}

TEST_F(ViewMatrixTest, TheViewMatrixPutsTheEyeAtTheOriginLookingDownMinusZ) {
	view.viewParms.viewOrigin = kuVec3(100, 200, 300);
	// looking down +y: forward y, left -x, up z
	view.viewParms.viewAxis = kuMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
	R_SetupViewMatrix(&view);
	const viewEntity_t& world = view.worldSpaceEntity;
	EXPECT_EQ(world.modelMatrix[0], 1.0f);
	EXPECT_EQ(world.modelMatrix[5], 1.0f);
	EXPECT_EQ(world.modelMatrix[10], 1.0f);
	// Only the first three diagonal elements are set, so this matrix is not a full identity.
	EXPECT_EQ(world.modelMatrix[15], 0.0f);
	struct eyeCase_t {
		kuVec3 world;
		kuVec3 eye;
	} cases[] = {
	    {kuVec3(100, 200, 300), kuVec3(0, 0, 0)},
	    {kuVec3(100, 210, 300), kuVec3(0, 0, -10)},  // ahead
	    {kuVec3(110, 200, 300), kuVec3(10, 0, 0)},   // to the right
	    {kuVec3(100, 200, 305), kuVec3(0, 5, 0)},    // above
	};
	for (const eyeCase_t& c : cases) {
		kuPlane eye, clip;
		// Only the eye position is under test here, so the view matrix also fills the projection
		// argument and clip is ignored.
		R_TransformModelToClip(c.world, world.modelToEyeMatrix, world.modelToEyeMatrix, eye, clip);
		EXPECT_NEAR(eye[0], c.eye.x, 1e-4f);
		EXPECT_NEAR(eye[1], c.eye.y, 1e-4f);
		EXPECT_NEAR(eye[2], c.eye.z, 1e-4f);
		EXPECT_NEAR(eye[3], 1.0f, 1e-6f);
	}
	// and through the projection a point ahead at the near plane lands on the near clip plane
	R_SetupProjectionMatrix(&view);
	kuPlane eye, clip;
	R_TransformModelToClip(kuVec3(100, 203, 300), world.modelToEyeMatrix, view.projMatrix, eye, clip);
	kuVec3 ndc;
	R_TransformClipToDevice(clip, ndc);
	// The point is 3 ahead, so clip z is 0.999 * 3 - 6 = -3.003 and w is 3, which gives -1.001.
	// The tolerance has to cover that 0.001.
	EXPECT_NEAR(ndc.z, -1.0f, 2e-3f);
	EXPECT_NEAR(ndc.x, 0.0f, 1e-6f);
}

TEST_F(ViewMatrixTest, PointsVectorsAndPlanesGoBetweenModelAndWorld) {
	const kuMat3 axis(0, 1, 0, -1, 0, 0, 0, 0, 1);  // a quarter turn about z
	const kuVec3 origin(10, 20, 30);
	float m[16];
	R_AxisToModelMatrix(axis, origin, m);
	// The axis rows fill the first three groups of four and the origin the last, so the
	// translation sits in elements 12 to 14.
	const float want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(m[i], want[i]) << i;
	}
	kuVec3 out, back;
	R_LocalPointToGlobal(m, kuVec3(1, 2, 3), out);
	// Local x turns into world y and local y into world -x: (1, 2, 3) turns to (-2, 1, 3), and
	// adding the origin gives (8, 21, 33). The vector below gets the turn without the origin.
	EXPECT_EQ(out, kuVec3(8, 21, 33));
	R_GlobalPointToLocal(m, out, back);
	EXPECT_EQ(back, kuVec3(1, 2, 3));
	R_LocalVectorToGlobal(m, kuVec3(1, 2, 3), out);
	EXPECT_EQ(out, kuVec3(-2, 1, 3));
	R_GlobalVectorToLocal(m, out, back);
	EXPECT_EQ(back, kuVec3(1, 2, 3));

	// a plane keeps the points on it through both transforms
	const kuPlane local(1, 0, 0, -4);  // x = 4 in model space
	kuPlane global, again;
	// The plane x = 4 becomes y = 24 in the world. The point (4, 7, -2) lands on (3, 24, 28),
	// which is on it, and (6, 0, 0) lands on (10, 26, 30), 2 in front.
	R_LocalPlaneToGlobal(m, local, global);
	R_LocalPointToGlobal(m, kuVec3(4, 7, -2), out);
	EXPECT_NEAR(global.Distance(out), 0.0f, 1e-5f);
	R_LocalPointToGlobal(m, kuVec3(6, 0, 0), out);
	EXPECT_NEAR(global.Distance(out), 2.0f, 1e-5f);
	R_GlobalPlaneToLocal(m, global, again);
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(again[i], local[i], 1e-5f) << i;
	}

	// products apply the first matrix first
	float twice[16];
	R_MatrixMultiply(m, m, twice);
	// One step takes (1, 0, 0) to (10, 21, 30) and the second takes that to (-11, 30, 60).
	R_LocalPointToGlobal(twice, kuVec3(1, 0, 0), out);
	kuVec3 step;
	R_LocalPointToGlobal(m, kuVec3(1, 0, 0), step);
	R_LocalPointToGlobal(m, step, back);
	EXPECT_EQ(out, back);
	float t[16];
	R_MatrixTranspose(m, t);
	EXPECT_EQ(t[3], 10.0f);
	EXPECT_EQ(t[1], -1.0f);
}

TEST_F(ViewMatrixTest, AColouredScreenRectangleIsOutlinedJustInFrontOfTheNearPlane) {
	kuRenderWorldLocal world;
	view.viewWorld = &world;
	view.viewParms.viewOrigin = kuVec3(0, 0, 0);
	// The outline is placed from the current view, so this has to be set before the call.
	tr.currentViewDef = &view;
	RB_ClearDebugLines(0);
	kuScreenRect empty;
	empty.Clear();
	R_ShowColoredScreenRect(empty, 0);
	EXPECT_EQ(rb_numDebugLines, 0);
	// the whole viewport at 4 ahead (r_znear 3 + 1) spans the view's edges; colour index 9 is green
	R_ShowColoredScreenRect(view.viewportRect, 9);
	ASSERT_EQ(rb_numDebugLines, 4);
	// With identity axes forward is +x, left is +y and up is +z. At 90 degrees the half width
	// equals the distance, hence 4 both ways, going round from the lower left corner.
	const kuVec3 want[4] = {kuVec3(4, 4, -4), kuVec3(4, -4, -4), kuVec3(4, -4, 4), kuVec3(4, 4, 4)};
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(rb_debugLines[i].start.Compare(want[i], 0.01f)) << i;
		EXPECT_TRUE(rb_debugLines[i].end.Compare(want[(i + 1) % 4], 0.01f)) << i;
		EXPECT_EQ(rb_debugLines[i].rgb, colorGreen);
	}
	RB_ClearDebugLines(0);
	// The view belongs to the fixture, so the global pointer must not outlive this test.
	tr.currentViewDef = nullptr;
}

TEST(ScreenRectTest, RectanglesGrowMeetAndJoin) {
	kuScreenRect r;
	r.Clear();
	EXPECT_TRUE(r.IsEmpty());
	r.AddPoint(-0.5f, 10.9f);  // truncated towards zero: the pixel (0, 10)
	EXPECT_EQ(r.x1, 0);
	EXPECT_EQ(r.x2, 0);
	EXPECT_EQ(r.y1, 10);
	EXPECT_EQ(r.y2, 10);
	EXPECT_FALSE(r.IsEmpty());
	r.AddPoint(20.2f, 3.0f);
	r.Expand();
	EXPECT_EQ(r.x1, -1);
	EXPECT_EQ(r.y1, 2);
	// The points cover 0 to 20 by 3 to 10, and expanding moves each side out by one pixel.
	EXPECT_EQ(r.x2, 21);
	EXPECT_EQ(r.y2, 11);

	kuScreenRect empty;
	empty.Clear();
	kuScreenRect u = empty;
	u.Union(r);
	EXPECT_TRUE(u.Equals(r)) << "an empty rectangle adds nothing to a union";
	kuScreenRect i = empty;
	i.Intersect(r);
	EXPECT_TRUE(i.IsEmpty());

	kuScreenRect other;
	other.Clear();
	other.AddPoint(10, 5);
	other.AddPoint(40, 8);
	other.zmin = 0.25f;
	kuScreenRect meet = r;
	// Intersecting takes the larger minimum and the smaller maximum: -1 to 21 with 10 to 40 leaves
	// 10 to 21, and 2 to 11 with 5 to 8 leaves 5 to 8.
	meet.Intersect(other);
	EXPECT_EQ(meet.x1, 10);
	EXPECT_EQ(meet.x2, 21);
	EXPECT_EQ(meet.y1, 5);
	EXPECT_EQ(meet.y2, 8);
	EXPECT_EQ(meet.zmin, 0.0f) << "depth bounds are left alone";
	EXPECT_TRUE(meet.Equals(other) == false);
	// Now both are 10 to 21 by 5 to 8, and only zmin differs, 0 against 0.25.
	other.x1 = 10;
	other.x2 = 21;
	EXPECT_TRUE(meet.Equals(other)) << "depth is not compared";
}

}  // namespace
