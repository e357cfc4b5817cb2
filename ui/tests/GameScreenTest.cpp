// The arcade game windows drawn through the real render system on a virtual display: their
// sprites land where the game places them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/DeviceContext.h"
#include "ui/GameBearShootWindow.h"
#include "ui/GameSSDWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiScreenSupport.h"

namespace {

class GameScreenTest : public GuiScreenTest {
protected:
	void SetUp() override {
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.dat"), DcTestFontFile());
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.tga"), DcTestFontSheet());
		std::string mtr;
		for (const char* m : {"turret", "turret_base", "bear", "helicopter", "goal", "wind", "gun_blast"}) {
			mtr += std::string("game/bearshoot/") + m + " { { blend blend map _white } }\n";
		}
		for (const char* m : {"brick", "paddle", "ball"}) {
			mtr += std::string("game/bustout/") + m + " { { blend blend map _white } }\n";
		}
		for (const char* m : {"asteroid", "crosshair_standard"}) {
			mtr += std::string("game/SSD/") + m + " { { blend blend map _white } }\n";
		}
		WriteTextFile(BasePath("materials/bearshoot.mtr"), mtr);
		// a board with one red brick at the top left
		std::string board(18, '\0');
		board[2] = 2;
		board[12] = 9;
		board[14] = 12;
		board[16] = 32;
		board[17] = 8 | 0x20;
		for (int i = 0; i < 9 * 12; i++) {
			const char px[4] = {0, 0, (char)255, (char)(i == 0 ? 255 : 0)};  // BGRA
			board.append(px, 4);
		}
		WriteTextFile(BasePath("guis/assets/bustout/level1.tga"), board);
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_clear.SetString("2");
		r_useVirtualScreenResolution.SetBool(true);
		uiManager->Init();
		savedDc = dc;
	}
	void TearDown() override {
		if (!IsSkipped()) {
			dc = savedDc;
			uiManager->Shutdown();
		}
		RenderTest::TearDown();
	}
	// The GUI of the text, in a file of its own.
	kuUserInterfaceLocal* Loaded(const char* path, const std::string& text) {
		WriteTextFile(BasePath(path), text);
		return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui(path, true, true));
	}
	// The frame of one drawing of the GUI at the time.
	std::vector<uint8_t> Drawn(kuUserInterfaceLocal* gui, int ms) {
		kuDeviceContext context;
		context.Init();
		dc = &context;
		gui->Redraw(ms);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		context.Shutdown();
		return Frame();
	}
	// Within 24 of each other in every channel.
	static bool Near(const std::vector<int>& a, const std::vector<int>& b) {
		for (int c = 0; c < 3; c++) {
			if (abs(a[c] - b[c]) > 24) {
				return false;
			}
		}
		return true;
	}
	// The pixel of a virtual-screen point, RGB.
	static std::vector<int> At(const std::vector<uint8_t>& frame, float vx, float vy) {
		const int x = (int)(vx * WIDTH / 640), y = HEIGHT - 1 - (int)(vy * HEIGHT / 480);
		const size_t i = ((size_t)y * WIDTH + x) * 3;
		return {frame[i], frame[i + 1], frame[i + 2]};
	}

	kuDeviceContext* savedDc = nullptr;
};

TEST_F(GameScreenTest, TheBearGameDrawsItsSpritesInItsWindow) {
	const std::string text =
	    "windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0.5, 1"
	    " gameBearShootDef bear { rect 0, 0, 640, 480 onNewGame 1 } }";
	kuUserInterfaceLocal* gui = Loaded("guis/bearscreen.gui", text);
	ASSERT_NE(gui, nullptr);
	const std::vector<uint8_t> frame = Drawn(gui, 100);
	const std::vector<int> white = {255, 255, 255}, blue = {0, 0, 128};
	const struct {
		float x, y;
		bool sprite;
	} points[] = {
	    {582, 132, true},   // helicopter
	    {582, 196, true},   // goal
	    {88, 360, true},    // turret base
	    {300, 200, false},  // open sky
	    {620, 20, false},
	};
	for (const auto& p : points) {
		EXPECT_TRUE(Near(At(frame, p.x, p.y), p.sprite ? white : blue)) << p.x << "," << p.y;
	}
}

TEST_F(GameScreenTest, TheBrickGameDrawsItsBoardAndPaddle) {
	const std::string text =
	    "windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0.5, 1"
	    " gameBustOutDef bust { rect 0, 0, 640, 480 numLevels 1 onNewGame 1 } }";
	kuUserInterfaceLocal* gui = Loaded("guis/bustscreen.gui", text);
	ASSERT_NE(gui, nullptr);
	gui->SetCursor(320, 300);
	const std::vector<uint8_t> frame = Drawn(gui, 100);
	EXPECT_TRUE(Near(At(frame, 40, 34), {255, 0, 0}));        // the brick, in its board colour
	EXPECT_TRUE(Near(At(frame, 320, 452), {255, 255, 255}));  // the paddle under the cursor
	EXPECT_TRUE(Near(At(frame, 150, 34), {0, 0, 128}));       // an empty cell
	EXPECT_TRUE(Near(At(frame, 100, 452), {0, 0, 128}));
}

TEST_F(GameScreenTest, TheAsteroidGameDrawsItsEntitiesAndCrosshair) {
	const std::string text =
	    "windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0.5, 1"
	    " gameSSDDef ssd { rect 0, 0, 640, 480 levelcount 1 weaponCount 1 weaponData01 \"1000 1 16\" } }";
	kuUserInterfaceLocal* gui = Loaded("guis/ssdscreen.gui", text);
	ASSERT_NE(gui, nullptr);
	drawWin_t* d = gui->GetDesktop()->FindChildByName("ssd");
	kuGameSSDWindow* game = d != nullptr ? dynamic_cast<kuGameSSDWindow*>(d->win) : nullptr;
	ASSERT_NE(game, nullptr);
	game->BeginLevel(0);
	SSDLevelStats& l = game->gameStats.levelStats;
	l.nextAsteroidTime = l.nextAstronautTime = l.nextPowerupTime = 1 << 30;
	// an asteroid 200 units wide at the eye's depth fills the middle of the screen
	SSDAsteroid* a = SSDAsteroid::GetNewAsteroid(game, kuVec3(0, 0, 0), kuVec2(200, 200), 0, 0, 5);
	ASSERT_NE(a, nullptr);
	a->rotation = 0;
	game->activeEntities.Append(a);
	gui->SetCursor(540, 100);
	const std::vector<uint8_t> frame = Drawn(gui, 100);
	const std::vector<int> white = {255, 255, 255}, blue = {0, 0, 128};
	const struct {
		float x, y;
		bool drawn;
	} points[] = {
	    {320, 240, true},   // the asteroid
	    {230, 150, true},   // near its corner
	    {540, 100, true},   // the crosshair under the cursor
	    {560, 80, true},    // within its 64 x 64
	    {200, 240, false},  // beside the asteroid
	    {320, 360, false},  // below it
	    {600, 100, false},  // beside the crosshair
	};
	for (const auto& p : points) {
		EXPECT_TRUE(Near(At(frame, p.x, p.y), p.drawn ? white : blue)) << p.x << "," << p.y;
	}
}

}  // namespace
