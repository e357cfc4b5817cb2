// The game thread adding and clearing debug shapes, polygons and texts while the back end draws frames that
// show them: the lists stay whole (run under ThreadSanitizer by test.sh).

#include <atomic>
#include <thread>

#include "kulib/Lib.h"
#include "kulib/geometry/Box.h"
#include "kulib/geometry/Sphere.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

// Runs two threads against the global debug lists: one clears and refills them, while the test's
// own thread renders 30 frames that draw them. The atomics done and rounds are the threads' own
// signals to each other. The list counts are read after the join, when nothing else can change
// them.
class DebugDrawThreadTest : public RenderTest {};

TEST_F(DebugDrawThreadTest, ShapesAddedAndClearedWhileTheBackEndDrawsThem) {
	kuRenderWorldLocal* world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
	BuildRoomRow(*world, 1);
	renderView_s view;
	memset(&view, 0, sizeof(view));
	view.viewId = 1;
	view.fovX = 90;
	view.fovY = 73.74f;
	view.viewOrigin = kuVec3(10, 0, 0);
	view.viewAxis = mat3_identity;

	std::atomic<bool> done{false};
	std::atomic<int> rounds{0};
	std::thread game([&] {
		kuFixedWinding tri;
		for (const kuVec3& p : {kuVec3(60, -5, -5), kuVec3(60, 5, -5), kuVec3(60, 0, 5)}) {
			tri.AddPoint(p);
		}
		// Goes on until the frames are done and 20 rounds have run, so fast frames cannot end the
		// test before the threads have overlapped.
		for (int t = 1; !done.load() || rounds.load() < 20; t++) {
			// The clear time moves on by 10 a round and the shapes live for 5, so each round's
			// shapes expire at the next clear and the lists do not grow with the number of rounds.
			world->DebugClearLines(t * 10);
			world->DebugClearPolygons(t * 10);
			world->DebugSphere(colorRed, kuSphere(kuVec3(60, 0, 0), 10), 5);
			world->DebugBox(colorGreen, kuBox(kuVec3(60, 0, 0), kuVec3(5, 5, 5), mat3_identity), 5);
			world->DebugArrow(colorBlue, kuVec3(40, 0, 0), kuVec3(60, 0, 0), 4, 5);
			world->DebugPolygon(colorYellow, tri, 5);
			world->DrawTextA("debug", kuVec3(60, 0, 15), 0.5f, colorWhite, mat3_identity, 1, 5);
			rounds++;
		}
	});
	for (int frame = 0; frame < 30; frame++) {
		world->RenderScene(&view);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	done = true;
	game.join();
	EXPECT_GE(rounds.load(), 20);
	EXPECT_LE(rb_numDebugLines, MAX_DEBUG_LINES);
	renderSystem->FreeRenderWorld(world);
	EXPECT_EQ(rb_numDebugLines, 0) << "a world that goes empties the lists";
	EXPECT_EQ(rb_numDebugPolygons, 0);
	EXPECT_EQ(rb_numDebugText, 0);
}

}  // namespace
