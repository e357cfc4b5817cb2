// Seen as a player sees it: the shipped HUD movie drawn over an empty view on
// the virtual display through the real renderer. Hurt, the damage border rings
// the screen in red, the deeper the lower the health; at full health the edges
// stay dark. A crosshair marks the
// middle of the screen while one is up.

#include <string>

#include "game/menus/MenuHandler_HUD.h"
#include "game/player/Player.h"
#include "renderer/Font.h"
#include "renderer/tests/RenderTestFixture.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/tests/SWFTestHelpers.h"

namespace {

class DrawnHud : public kuMenuHandler_HUD {
public:
	kuPlayer* local = nullptr;
	int GameTime() const override { return 0; }
	kuPlayer* LocalPlayer() const override { return local; }
};

class HudDrawTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		const std::string font = FixedAdvanceFont();
		PutGameFile("newfonts/Arial_Narrow/48.dat", bytes_t(font.begin(), font.end()));
		const bytes_t movie = ReadHostFile("base/swf/hud.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/hud.swf is made by the build";
		PutGameFile("swf/hud.swf", movie);
		hud.local = &player;
		hud.Initialize("hud", nullptr);
		ASSERT_TRUE(hud.GetGUI()->IsLoaded());
		hud.ActivateMenu(true);
		Frame();
		ASSERT_NE(hud.GetHud(), nullptr);
	}
	void TearDown() override {
		hud.Cleanup();
		R_ResetFonts();
		RenderTest::TearDown();
	}
	void Frame() {
		hud.Update();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// Red pixels in the window's top rows, where the stage's top edge is drawn.
	static int RedAlongTheTop() { return CountTinted(0, HEIGHT - 5, WIDTH, 4, 255, 0, 0); }

	DrawnHud hud;
	kuPlayer player;
};

TEST_F(HudDrawTest, TheDamageBorderRingsTheScreenOnlyWhileHurt) {
	player.health = 100;
	hud.GetHud()->UpdateHealthArmor(&player);
	Frame();
	EXPECT_EQ(RedAlongTheTop(), 0);

	player.health = 20;
	hud.GetHud()->UpdateHealthArmor(&player);
	Frame();
	EXPECT_GT(RedAlongTheTop(), WIDTH * 3) << "the border's top band";

	player.health = 100;
	hud.GetHud()->UpdateHealthArmor(&player);
	Frame();
	EXPECT_EQ(RedAlongTheTop(), 0);
}

// The border's frame is 101 - health, and the movie deepens it every ten frames: faint at a scratch, whole (200
// red at alpha 200 over the black view) below health 60, gone at full health. Read at the middle of its top
// band, each health after the one before, down and back up.
TEST_F(HudDrawTest, TheDamageBorderDeepensAsHealthFallsAndGoesWhenHealed) {
	struct case_t {
		int health;
		int alpha;
	};
	const case_t cases[] = {{100, 0},  {99, 40},  {90, 40}, {89, 80}, {75, 120}, {62, 160}, {60, 160},
	                        {59, 200}, {20, 200}, {1, 200}, {85, 80}, {95, 40},  {100, 0}};
	for (const case_t& c : cases) {
		player.health = c.health;
		hud.GetHud()->UpdateHealthArmor(&player);
		Frame();
		const rgb_t p = ReadPixel(WIDTH / 2, HEIGHT - 3);
		EXPECT_NEAR(p.r, 200 * c.alpha / 255, 3) << "health " << c.health;
		EXPECT_EQ(p.g, 0) << "health " << c.health;
		EXPECT_EQ(p.b, 0) << "health " << c.health;
	}
}

// The crosshair the player asks for marks the middle of the screen; with none asked for the middle stays dark.
TEST_F(HudDrawTest, TheCrosshairMarksTheMiddleOfTheScreenOnlyWhileOneIsUp) {
	kuMenuScreen_HUD* screen = hud.GetHud();
	auto middle = [] { return CountTinted(WIDTH / 2 - 6, HEIGHT / 2 - 6, 12, 12, 255, 255, 255); };
	const struct {
		cursorState_t state;
		bool lit;
	} cases[] = {{CURSOR_NONE, false},   {CURSOR_IN_COMBAT, true}, {CURSOR_NONE, false},
	             {CURSOR_GRABBER, true}, {CURSOR_NONE, false},     {CURSOR_TALK, true}};
	for (const auto& c : cases) {
		screen->SetCursorState(nullptr, CURSOR_NONE, 1);
		screen->SetCursorState(nullptr, CURSOR_TALK, 0);
		if (c.state != CURSOR_NONE) {
			screen->SetCursorState(nullptr, c.state, 1);
		}
		screen->UpdateCursorState();
		Frame();
		if (c.lit) {
			EXPECT_GT(middle(), 0) << c.state;
		} else {
			EXPECT_EQ(middle(), 0) << c.state;
		}
	}
}

}  // namespace
