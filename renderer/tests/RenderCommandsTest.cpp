// The renderer's test and report commands: what each shows, prints or clears.

#include <cstring>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "renderer/GuiProgram.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"
#include "ui/UserInterface.h"

namespace {

// The capture is emptied before the command runs, so the returned text holds nothing from earlier
// steps and can be compared whole.
std::string Exec(const char* command) {
	testCommon.Clear();
	cmdSystem->ExecuteCommandText(command);
	return testCommon.prints;
}

class RenderCommandsTest : public RenderTest {
protected:
	// The small blue fill gives the frame something to draw without adding to a later count of red
	// pixels.
	void DrawFrame() {
		renderSystem->DrawFilled(kuVec4(0, 0, 1, 1), 0, 0, 2, 2);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
};

TEST_F(RenderCommandsTest, TestImageShowsANamedOrNumberedImageAndAnythingElseClears) {
	// Index 1 is used below as an image number, so it has to exist.
	const int count = globalImages->NumImages();
	ASSERT_GT(count, 2);
	kuImage* named = globalImages->ImageFromFile("guis/assets/white", TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	struct Case {
		std::string command;
		kuImage* shown;
	};
	// The table is built after the image load, because that load may add an image. NumImages()
	// read here is the first number out of range: with 10 images the valid ones run from 0 to 9.
	const Case cases[] = {
	    {"testImage guis/assets/white", named},
	    {"testImage", nullptr},
	    {"testImage 1", globalImages->ImageByIndex(1)},
	    {"testImage " + std::to_string(globalImages->NumImages()), nullptr},
	    {"testImage -1", nullptr},
	    {"testImage guis/assets/white extra", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		tr.shownTestImage = globalImages->whiteImage;  // something to clear
		Exec(c.command.c_str());
		EXPECT_EQ(tr.shownTestImage, c.shown);
		EXPECT_EQ(tr.shownTestVideo, nullptr);
	}
}

TEST_F(RenderCommandsTest, TheShownTestImageIsDrawnInTheFrame) {
	// The vector starts as zeros, so setting bytes 0 and 3 of each pixel gives opaque red.
	std::vector<uint8_t> pixels(32 * 32 * 4);
	for (size_t i = 0; i < pixels.size(); i += 4) {
		pixels[i] = 255;
		pixels[i + 3] = 255;
	}
	R_FindOrAllocImage("_testRed");
	ASSERT_TRUE(R_UploadImage("_testRed", pixels.data(), 32, 32));
	Exec("testImage _testRed");
	DrawFrame();
	// The image is expected as a 60 by 60 square, 3600 pixels. The tolerance of 130 lets each side
	// be one pixel off, since 59 * 59 is 3481 and 61 * 61 is 3721, while 58 or 62 a side fails.
	EXPECT_NEAR(CountNear(0, 0, WIDTH, HEIGHT, 255, 0, 0), 60 * 60, 130);
	Exec("testImage");
	DrawFrame();
	EXPECT_EQ(CountNear(0, 0, WIDTH, HEIGHT, 255, 0, 0), 0);
}

TEST_F(RenderCommandsTest, ATestVideoWithoutAFirstFrameLeavesNothingBehind) {
	for (const char* command : {"testVideo video/none.roq", "testVideo video/none.roq sound/none", "testVideo"}) {
		SCOPED_TRACE(command);
		tr.shownTestImage = globalImages->whiteImage;
		// The command stays silent in all three cases, and it drops the test image set just
		// before.
		EXPECT_EQ(Exec(command), "");
		EXPECT_EQ(tr.shownTestImage, nullptr);
		EXPECT_EQ(tr.shownTestVideo, nullptr);
	}
}

TEST_F(RenderCommandsTest, SurfaceAreasAreListedSmallestFirstFromTheFirstPositiveOne) {
	// earlier frames of this program may have covered some screen with the default material
	const std::string before = Exec("reportSurfaceAreas");
	EXPECT_EQ(before.find("textures/test/"), std::string::npos) << before;
	const kuMaterial* big = declManager->FindMaterial("textures/test/big");
	const kuMaterial* small = declManager->FindMaterial("textures/test/small");
	const kuMaterial* tie = declManager->FindMaterial("textures/test/alsosmall");
	// Areas are reported in units of 4096, so 40960 + 100 prints as 10.
	big->AddToSurfaceArea(4096 * 10 + 100);
	small->AddToSurfaceArea(4096 * 3);
	tie->AddToSurfaceArea(4096 * 3);
	const std::string after = Exec("reportSurfaceAreas");
	// Numbers are right-aligned in seven columns. The two equal areas come out with alsosmall
	// first, although small was added first.
	EXPECT_NE(after.find("      3 textures/test/alsosmall\n      3 textures/test/small\n     10 textures/test/big\n"),
	          std::string::npos)
	    << after;
	// The length check shows that the three lines are the whole difference from the first report.
	EXPECT_EQ(after.size(), before.size() + strlen("      3 textures/test/alsosmall\n      3 textures/test/small\n") +
	                            strlen("     10 textures/test/big\n"))
	    << after;
}

TEST_F(RenderCommandsTest, ReloadSurfaceSaysSoWhenNoWorldHasBeenDrawn) {
	EXPECT_EQ(Exec("reloadSurface"), "reloadSurface: no render world has been drawn to trace\n");
}

TEST_F(RenderCommandsTest, TouchGuiNamesTheGuiOrPrintsItsUsage) {
	// the GUI it loads registers the default font
	const std::string here = __FILE__;
	// Cutting the path at "renderer/tests/" leaves the source root with its final slash. If
	// __FILE__ is itself relative and starts there, root is empty and the copy works from the
	// current folder.
	const std::string root = here.substr(0, here.rfind("renderer/tests/"));
	const std::string fonts = BasePath("newfonts");
	ASSERT_EQ(
	    system(("mkdir -p '" + fonts + "' && cp -r '" + root + "base/newfonts/Arial_Narrow' '" + fonts + "/'").c_str()),
	    0);
	// the first load compiles the font sheet's image into the cache, which it reports
	Exec("touchGui guis/mainmenu.gui");
	struct Case {
		const char* command;
		const char* prints;
	};
	const Case cases[] = {{"touchGui guis/mainmenu.gui", "touchGui guis/mainmenu.gui\n"},
	                      {"touchGui", "USAGE: touchGui <guiName>\n"},
	                      {"touchGui \"\"", "USAGE: touchGui <guiName>\n"}};
	for (const Case& c : cases) {
		EXPECT_EQ(Exec(c.command), c.prints) << c.command;
	}
	// The GUI manager is shut down inside the test body, so before the fixture's own teardown.
	uiManager->Shutdown();
}

}  // namespace
