// A debug line added at the console shows in a frame of a real render world
// under Xvfb once the game's tick has drawn it, and is gone once removed.

#include "framework/console/CmdSystem.h"
#include "game/tests/support/RoomGameScreen.h"

namespace {

class DebugLineScreenTest : public RoomGameScreenTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteRoomGame("debuglinetest", "--rooms 1 --tris-per-room 50");
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		StartRoomGame("debuglinetest");
		for (int i = 0; i < 130; i++) {
			cmdSystem->ExecuteCommandText("removeline 0");
		}
	}
	// One tick, then a frame from inside the room looking along x, 30 degrees down; the red pixels of it.
	int TickAndCountRed() {
		TickAndDraw(RoomCamera(kuVec3(40, 0, 60)));
		return CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0);
	}
};

TEST_F(DebugLineScreenTest, AnAddedLineShowsInTheFrameUntilRemoved) {
	EXPECT_EQ(TickAndCountRed(), 0);
	cmdSystem->ExecuteCommandText("addline 120 -40 20 120 40 20 1");
	EXPECT_GT(TickAndCountRed(), 20) << testCommon.prints;
	cmdSystem->ExecuteCommandText("removeline 0");
	EXPECT_EQ(TickAndCountRed(), 0);
}

}  // namespace
