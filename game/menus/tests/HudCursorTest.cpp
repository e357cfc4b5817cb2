// The HUD's crosshair on the shipped "hud" movie: the cursor states as the
// player requests them frame after frame, the talk cursor's texts with the
// keys bound to "_use", the combat flash and the name of the player just hit.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/KeyInput.h"
#include "game/MultiplayerGame.h"
#include "game/menus/tests/HudTestFixture.h"
#include "kulib/LangDict.h"

namespace {

class HudCursorTest : public HudTest {
protected:
	kuSWFSpriteInstance* Combat() { return Sprite("_center", "crosshairCombat"); }
	kuSWFSpriteInstance* Talk() { return Sprite("_center", "crosshairTalk"); }
	kuSWFSpriteInstance* Grabber() { return Sprite("_center", "crosshairGrabber"); }

	// "-" hidden on the idle frame, else the frame it stands on visible; "?" anything else.
	static std::string Look(const kuSWFSpriteInstance* s) {
		if (s == nullptr) {
			return "none";
		}
		if (!s->IsVisible()) {
			return s->currentFrame == 1 ? "-" : "?" + std::to_string(s->currentFrame);
		}
		return std::to_string(s->currentFrame);
	}
	// The state shown and the three crosshairs, as "1 C2 T- G-".
	std::string State() {
		return std::to_string(screen->GetShownCursor()) + " C" + Look(Combat()) + " T" + Look(Talk()) + " G" +
		       Look(Grabber());
	}
	// Requests as the player makes them: "C1" combat 1, "T0" talk 0, "G1" grabber, "I1" item, "N1" state 0,
	// "X1" an unknown state; "u" updates, "flash" flashes the combat crosshair, "hold C3" stops a crosshair at a
	// frame as its own timeline would.
	void Run(const std::string& steps) {
		std::istringstream in(steps);
		std::string word;
		while (in >> word) {
			if (word == "u") {
				screen->UpdateCursorState();
			} else if (word == "flash") {
				screen->CombatCursorFlash();
			} else if (word == "hold") {
				std::string which;
				in >> which;
				kuSWFSpriteInstance* s = which[0] == 'C' ? Combat() : which[0] == 'T' ? Talk() : Grabber();
				s->StopFrame(std::stoi(which.substr(1)));
			} else {
				const char* states = "NCTGI";
				const char* at = word[0] == 'X' ? nullptr : strchr(states, word[0]);
				const int state = at != nullptr ? static_cast<int>(at - states) : 7;
				screen->SetCursorState(&player, static_cast<cursorState_t>(state), std::stoi(word.substr(1)));
			}
		}
	}
};

TEST_F(HudCursorTest, TheCrosshairFollowsTheRequestsFrameByFrame) {
	struct Case {
		const char* what;
		std::vector<std::pair<const char*, const char*>> steps;  // requests, then the state they leave
	};
	const Case cases[] = {
	    {"combat every frame draws once; the flash then plays on",
	     {{"u", "0 C- T- G-"}, {"C1 u", "1 C2 T- G-"}, {"flash", "1 C5 T- G-"}, {"G0 C1 u", "1 C5 T- G-"}}},
	    {"talk to combat rolls the combat crosshair on",
	     {{"C1 u", "1 C2 T- G-"}, {"T1 u", "2 C- T2 G-"}, {"T0 C1 u", "1 C3 T- G-"}}},
	    {"grabber to combat stands it on frame 2", {{"G1 u", "3 C- T- G2"}, {"G0 C1 u", "1 C2 T- G-"}}},
	    {"the grabber wins over combat and plays its loop only as it comes up",
	     {{"C1 u", "1 C2 T- G-"}, {"G1 C1 u", "3 C- T- G2"}, {"hold G3 G1 C1 u", "3 C- T- G3"}}},
	    {"an item alone leaves the sprites as they were", {{"C1 u", "1 C2 T- G-"}, {"C0 I1 u", "4 C2 T- G-"}}},
	    {"an item with combat too", {{"G1 u", "3 C- T- G2"}, {"G0 C1 I1 u", "4 C- T- G2"}}},
	    {"the talk cursor survives the per-frame requests while wanted",
	     {{"C1 u", "1 C2 T- G-"},
	      {"T1 u", "2 C- T2 G-"},
	      {"N1 G0 C1 u", "2 C- T2 G-"},
	      {"hold T3 N1 u", "2 C- T3 G-"},
	      {"T0 u", "1 C3 T- G-"}}},
	    {"state 0 drops every request", {{"C1 G1 u", "3 C- T- G2"}, {"N1 u", "0 C- T- G-"}}},
	    {"state 0 drops a talk value other than 1", {{"T2 u", "2 C- T2 G-"}, {"N1 u", "0 C- T- G-"}}},
	    {"state 0 drops a talk request not yet shown", {{"C1 u", "1 C2 T- G-"}, {"T1 N1 u", "0 C- T- G-"}}},
	    {"unknown states change nothing", {{"C1 u", "1 C2 T- G-"}, {"X1 u", "1 C2 T- G-"}}},
	    {"the flash only in combat",
	     {{"G1 u", "3 C- T- G2"},
	      {"flash", "3 C- T- G2"},
	      {"G0 T1 u", "2 C- T2 G-"},
	      {"flash", "2 C- T2 G-"},
	      {"T0 C1 u C0 flash", "1 C3 T- G-"}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Show();
		for (const auto& [requests, state] : c.steps) {
			Run(requests);
			EXPECT_EQ(State(), state) << requests;
		}
	}
}

// The player's drawn frame: the combat crosshair while its weapon shows one, none while it does not, no HUD frame
// at all without a weapon, and a talk cursor that outlives both requests.
TEST_F(HudCursorTest, EachDrawnFrameRequestsTheWeaponsCrosshair) {
	weapon.status = WP_READY;
	player.DrawHUD(&hud);
	EXPECT_EQ(State(), "1 C2 T- G-");
	player.DrawHUD(&hud);
	EXPECT_EQ(State(), "1 C2 T- G-");
	weapon.status = WP_RELOAD;
	player.DrawHUD(&hud);
	EXPECT_EQ(State(), "0 C- T- G-") << "no crosshair while reloading";
	weapon.status = WP_READY;
	player.DrawHUD(&hud);
	player.weapon.SetEntity(nullptr);
	player.DrawHUD(&hud);
	EXPECT_EQ(State(), "1 C2 T- G-") << "no weapon: no HUD frame";

	Run("T1 u");
	player.DrawHUD(&hud);
	EXPECT_EQ(State(), "2 C- T2 G-");
	player.weapon.SetEntity(&weapon);
	player.DrawHUD(&hud);
	EXPECT_EQ(State(), "2 C- T2 G-");
	Run("T0");
	player.DrawHUD(&hud);
	EXPECT_EQ(State(), "1 C3 T- G-") << "back from talking";
}

// A test language with the talk action's text; the keys are those the key input system holds.
class HudTalkTest : public HudCursorTest {
protected:
	void SetUp() override {
		HudCursorTest::SetUp();
		kuKeyInput::Init();
		const std::string lang = "{\n\t\"#str_02036\"\t\"Speak\"\n}\n";
		ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(lang.data()),
		                                           static_cast<int>(lang.size()), "strings/test.lang"));
	}
	void TearDown() override {
		kuLib::cvarSystem->SetCVarBool("in_useJoystick", false);
		kuLocalization::ClearDictionary();
		kuKeyInput::Shutdown();
		HudCursorTest::TearDown();
	}
	std::string Action() { return TextOf(Text("_center", "crosshairTalk", "info", "txtAction")); }
	std::string Focus() { return TextOf(Text("_center", "crosshairTalk", "info", "txtFocus")); }
	kuSWFTextInstance* Prompt() { return Text("_center", "crosshairTalk", "talkPrompt", "txtPrompt"); }
};

TEST_F(HudTalkTest, TheActionNamesTheKeyBoundToUseAndTheGamePadShowsItsButton) {
	struct Case {
		const char* what;
		std::vector<int> keys;  // bound to "_use"
		bool pad;
		const char* action;
		bool actionTooltip;
		const char* prompt;
		bool promptTooltip;
	};
	const Case cases[] = {
	    {"a mouse button and a key: the mouse button", {K_E, K_MOUSE2}, false, "Speak [MOUSE2]", true, "", false},
	    {"two keys: the first", {K_F, K_E}, false, "Speak [E]", true, "", false},
	    {"nothing bound: no brackets", {}, false, "Speak", true, "", false},
	    {"the game pad: the key as it stands, the button as an icon", {K_E}, true, "#str_02036", false, "_use", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuKeyInput::UnbindBinding("_use");
		for (int key : c.keys) {
			kuKeyInput::SetBinding(key, "_use");
		}
		kuLib::cvarSystem->SetCVarBool("in_useJoystick", c.pad);
		Show();
		screen->SetCursorText("#str_02036", "Ann");
		Run("T1 u");
		EXPECT_EQ(Action(), c.action);
		kuSWFTextInstance* action = Text("_center", "crosshairTalk", "info", "txtAction");
		ASSERT_NE(action, nullptr);
		EXPECT_EQ(action->tooltip, c.actionTooltip);
		EXPECT_FLOAT_EQ(action->strokeStrength, 0.75f);
		EXPECT_FLOAT_EQ(action->strokeWeight, 1.5f);
		ASSERT_NE(Prompt(), nullptr);
		EXPECT_EQ(TextOf(Prompt()), c.prompt);
		EXPECT_EQ(Prompt()->tooltip, c.promptTooltip);
		EXPECT_EQ(Focus(), "Ann");
	}
}

TEST_F(HudTalkTest, TheBarsFollowTheTextsWhichChangeOnlyAsTheCursorComesUp) {
	kuSWFSpriteInstance* topBar = Sprite("_center", "crosshairTalk", "backing", "topBar");
	kuSWFSpriteInstance* botBar = Sprite("_center", "crosshairTalk", "backing", "botBar");
	ASSERT_NE(topBar, nullptr);
	ASSERT_NE(botBar, nullptr);
	kuSWFTextInstance* action = Text("_center", "crosshairTalk", "info", "txtAction");
	kuSWFTextInstance* focus = Text("_center", "crosshairTalk", "info", "txtFocus");

	screen->SetCursorText("#str_02036", "");
	Run("T1 u");
	EXPECT_EQ(Action(), "Speak");
	EXPECT_GT(action->GetTextLength(), 0.0f);
	EXPECT_FLOAT_EQ(topBar->GetXPos(), action->GetTextLength());
	EXPECT_FLOAT_EQ(botBar->GetXPos(), -75.0f) << "an empty focus";

	// new texts wait while the cursor stays up
	screen->SetCursorText("", "Ann the Engineer");
	Run("T1 u");
	EXPECT_EQ(Action(), "Speak");
	EXPECT_EQ(Focus(), "");

	Run("T0 u T1 u");
	// going back to the idle frame places the panel's parts anew
	topBar = Sprite("_center", "crosshairTalk", "backing", "topBar");
	botBar = Sprite("_center", "crosshairTalk", "backing", "botBar");
	focus = Text("_center", "crosshairTalk", "info", "txtFocus");
	EXPECT_EQ(Action(), "");
	EXPECT_EQ(Focus(), "Ann the Engineer");
	EXPECT_FLOAT_EQ(topBar->GetXPos(), -75.0f) << "an empty action";
	EXPECT_GT(focus->GetTextLength(), 0.0f);
	EXPECT_FLOAT_EQ(botBar->GetXPos(), focus->GetTextLength());
	EXPECT_FLOAT_EQ(focus->strokeStrength, 0.75f);
}

TEST_F(HudCursorTest, TheHitTargetNamesThePlayerInItsTeamsColourOnlyInATeamMatch) {
	kuSWFSpriteInstance* info = Sprite("_bottom", "hitInfo");
	kuSWFSpriteInstance* colour = Sprite("_bottom", "hitInfo", "bgColor");
	ASSERT_NE(info, nullptr);
	ASSERT_NE(colour, nullptr);
	const int gameType = gameLocal.gameType;
	const struct {
		int gameType;
		const char* name;
		int color;
		int frame;
	} cases[] = {
	    {kuMultiplayerGame::GAME_TDM, "Ann", 2, 2},     {kuMultiplayerGame::GAME_CTF, "Bob", 1, 1},
	    {kuMultiplayerGame::GAME_TDM, "Cy", 0, 1},      {kuMultiplayerGame::GAME_DM, "Dee", 2, 1},
	    {kuMultiplayerGame::GAME_TOURNEY, "Fay", 3, 1},
	};
	for (const auto& c : cases) {
		gameLocal.gameType = c.gameType;
		colour->StopFrame(3);
		info->SetVisible(false);
		screen->TriggerHitTarget(true, c.name, c.color);
		EXPECT_TRUE(Visible(info)) << c.name;
		EXPECT_EQ(Frame(info), info->FindFrame("rollOn")) << c.name;
		EXPECT_EQ(Frame(colour), c.frame) << c.name;
		EXPECT_EQ(std::string(hud.GetGUI()->GetGlobal()->Get("hitTargetName").ToString().c_str()), c.name);
	}
	screen->TriggerHitTarget(false, "Eve", 2);
	EXPECT_EQ(Frame(info), info->FindFrame("rollOff"));
	EXPECT_EQ(std::string(hud.GetGUI()->GetGlobal()->Get("hitTargetName").ToString().c_str()), "Fay")
	    << "taking the name away leaves the last";
	gameLocal.gameType = gameType;
}

// The shipped movie's timeline: the flash comes back to the plain mark, the grabber keeps looping, and the
// hit name shows the movie's global.
TEST_F(HudCursorTest, TheShippedCrosshairsPlayOnByThemselves) {
	kuSWFSpriteInstance* root = hud.GetGUI()->GetRootObject().GetSprite();
	ASSERT_NE(root, nullptr);
	auto step = [&](int frames) {
		for (int i = 0; i < frames; i++) {
			root->Run();
			root->RunActions();
		}
	};
	step(1);
	for (kuSWFSpriteInstance* s : {Combat(), Talk(), Grabber(), Sprite("_bottom", "hitInfo")}) {
		EXPECT_FALSE(Visible(s)) << "waiting out of sight";
	}
	Run("C1 u");
	step(3);
	EXPECT_EQ(Look(Combat()), "2");
	Run("flash");
	step(4);
	EXPECT_EQ(Look(Combat()), "2") << "back on the plain mark after the flash";

	Run("C0 G1 u");
	for (int i = 0; i < 12; i++) {
		step(1);
		EXPECT_TRUE(Visible(Grabber()));
		EXPECT_GE(Frame(Grabber()), 2) << "the loop never falls back to the idle frame";
	}

	screen->TriggerHitTarget(true, "Ann", 1);
	step(3);
	EXPECT_EQ(TextOf(Text("_bottom", "hitInfo", "info", "txtVal")), "Ann");
	EXPECT_TRUE(Visible(Sprite("_bottom", "hitInfo")));
	screen->TriggerHitTarget(false, "Ann", 1);
	step(2);
	EXPECT_FALSE(Visible(Sprite("_bottom", "hitInfo")));
}

}  // namespace
