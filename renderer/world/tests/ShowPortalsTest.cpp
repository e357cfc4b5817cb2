// r_showPortals on a world built in code and drawn for real: the outlines of the portals of the areas the
// view reached, green into reached areas, red where the view stopped.

#include "renderer/RenderTools.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

class ShowPortalsTest : public RenderTest {
protected:
	void TearDown() override {
		r_showPortals.SetBool(false);
		world.FreeWorld();
		tr.currentViewDef = nullptr;
		RenderTest::TearDown();
	}
	// Floods from an eye in the first room and runs the back end's debug pass for the view over black
	// (the view has no surfaces of its own to draw).
	void FloodAndDraw() {
		viewDef_t* view = TestView(&world, kuVec3(10, 0, 0), AxisAlongX(), 90.0f, WIDTH, HEIGHT);
		world.FindViewLightsAndEntities();
		tr.currentViewDef = nullptr;
		GL_SetDefaultState();
		GL_Scissor(0, 0, WIDTH, HEIGHT);
		GL_Clear(true, true, false, 0, 0.0f, 0.0f, 0.0f, 1.0f);
		backEnd.viewDef = view;
		RB_RenderDebugTools(view->surfaceList, 0);
		backEnd.viewDef = nullptr;
		qglFinish();
	}
	// Outline pixels in the ring between two centred squares of the given half-sizes.
	static int InRing(int outerHalf, int innerHalf, int r, int g, int b) {
		const int cx = WIDTH / 2, cy = HEIGHT / 2;
		const int all = CountNear(cx - outerHalf, cy - outerHalf, 2 * outerHalf, 2 * outerHalf, r, g, b, 40);
		const int inner = CountNear(cx - innerHalf, cy - innerHalf, 2 * innerHalf, 2 * innerHalf, r, g, b, 40);
		return all - inner;
	}
	kuRenderWorldLocal world;
};

class BoxModel : public kuRenderModelStatic {
public:
	const char* Name() const override { return "models/box"; }
	kuBounds Bounds(const renderEntity_s*) const override { return kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)); }
};

TEST_F(ShowPortalsTest, PortalOutlinesAreGreenIntoReachedAreasAndRedWhereTheViewStopped) {
	BuildRoomRow(world, 3);
	// something seen, as the world's area models are in a loaded map, so the debug tools run
	BoxModel box;
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = &box;
	re.origin = kuVec3(50, 0, 0);
	re.axis = mat3_identity;
	world.AddEntityDef(&re);
	// on screen the first portal is about 71 pixels to either side of the centre, the second about 34
	r_showPortals.SetBool(true);
	FloodAndDraw();
	EXPECT_GT(InRing(80, 60, 0, 255, 0), 100) << "the first portal, into a reached room";
	EXPECT_GT(InRing(40, 28, 0, 255, 0), 50) << "the second portal, into a reached room";
	EXPECT_EQ(CountNear(0, 0, WIDTH, HEIGHT, 255, 0, 0, 40), 0);

	world.SetPortalState(2, PORTAL_BLOCKS_ALL);
	FloodAndDraw();
	EXPECT_GT(InRing(80, 60, 0, 255, 0), 100);
	EXPECT_GT(InRing(40, 28, 255, 0, 0), 50) << "the closed door's room was not reached";
	EXPECT_EQ(InRing(40, 28, 0, 255, 0), 0);

	r_showPortals.SetBool(false);
	FloodAndDraw();
	EXPECT_EQ(CountNear(0, 0, WIDTH, HEIGHT, 0, 255, 0, 40), 0) << "nothing without r_showPortals";
}

}  // namespace
