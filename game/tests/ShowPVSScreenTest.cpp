// g_showPVS in a frame of a real render world under Xvfb: the portals of the
// player's own area outlined in red, those of the areas it can see in cyan.

#include "game/SysCvar.h"
#include "game/tests/support/RoomGameScreen.h"

namespace {

class ShowPVSScreenTest : public RoomGameScreenTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		// three rooms in a row along x, 256 wide and 128 high, joined by square doors of half-size 48 at x = 256
		// and 512; low enough that the view below sees the first room's floor even with the first door closed
		// (a view that draws no surface draws no debug lines)
		WriteRoomGame("showpvstest", "--rooms 3 --half 64 --tris-per-room 8");
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		StartRoomGame("showpvstest");
		ASSERT_EQ(world->NumAreas(), 3);
	}
	void TearDown() override {
		g_showPVS.SetInteger(0);
		RoomGameScreenTest::TearDown();
	}
	// One tick with the overlay set, then a frame from x = 150 in the first room looking along x. The first
	// door's outline, lifted 4 units to each side, is about 75 pixels from the centre seen from the first
	// room and about 70 from the second; the second door's about 21.
	void TickAndDraw(int showPVS) {
		g_showPVS.SetInteger(showPVS);
		RoomGameScreenTest::TickAndDraw(RoomCamera(kuVec3(150, 0, 0), 0, 0.0f));
	}
	// Tinted pixels in the ring between two centred squares of the given half-sizes.
	static int InRing(int outerHalf, int innerHalf, int r, int g, int b) {
		const int cx = WIDTH / 2, cy = HEIGHT / 2;
		return CountTinted(cx - outerHalf, cy - outerHalf, 2 * outerHalf, 2 * outerHalf, r, g, b) -
		       CountTinted(cx - innerHalf, cy - innerHalf, 2 * innerHalf, 2 * innerHalf, r, g, b);
	}
};

TEST_F(ShowPVSScreenTest, TheOverlayOutlinesTheDoorsOfTheSourceAreaAndOfTheAreasItSees) {
	TickAndDraw(0);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0), 0) << "nothing drawn with the overlay off";
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), 0);

	TickAndDraw(1);
	const int all = CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0);
	const int redFirstDoor = InRing(80, 73, 255, 0, 0);
	EXPECT_GT(redFirstDoor, 200) << "the first door, from the player's own area\n" << testCommon.prints;
	EXPECT_EQ(all, redFirstDoor) << "red only at the first door";
	EXPECT_GT(InRing(73, 64, 0, 255, 255), 200) << "the first door, from the second area";
	EXPECT_GT(InRing(26, 16, 0, 255, 255), 60) << "the second door, from the areas on either side";
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), InRing(73, 64, 0, 255, 255) + InRing(26, 16, 0, 255, 255))
	    << "cyan only at the doors";
	const int cyan = CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255);

	// the first door closed: the player's area sees nothing beyond it, unless the overlay ignores the door
	const int door = world->FindPortal(kuBounds(kuVec3(250, -60, -60), kuVec3(262, 60, 60)));
	ASSERT_GT(door, 0);
	world->SetPortalState(door, PORTAL_BLOCKS_VIEW);
	TickAndDraw(1);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0), all) << "the player's own area still outlined";
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), 0) << "no area beyond the closed door";
	TickAndDraw(2);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0), all);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), cyan) << "the closed door ignored";
}

}  // namespace
