// The HUD's match parts on the shipped "hud" movie: the information strip
// (panels, flags, team scores, team colour, time or message), the lag notice,
// and the chat line typed into through the movie's own input, which sends one
// chat command with the typed text as its single argument and runs nothing
// else.

#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "game/MultiplayerGame.h"
#include "game/menus/tests/HudTestFixture.h"
#include "game/menus/tests/RecordingCommands.h"
#include "kulib/CmdArgs.h"
#include "sys/Sys.h"

namespace {

class HudMatchTest : public HudTest {
protected:
	void SetUp() override {
		HudTest::SetUp();
		commands.Install();
	}
	void TearDown() override {
		commands.Remove();
		HudTest::TearDown();
	}
	kuSWFSpriteInstance* Info(const char* name) { return Sprite("_top", "mp_info", name); }
	kuSWFSpriteInstance* Chat() { return Sprite("_left", "mpChat"); }
	kuSWFTextInstance* Entry() { return Text("_left", "mpChat", "info", "textEntry", "txtVal"); }
	void Key(int key) {
		for (int down : {1, 0}) {
			sysEvent_t ev{};
			ev.type = SEV_KEY;
			ev.value = key;
			ev.value2 = down;
			hud.HandleGuiEvent(&ev);
		}
	}
	void Type(const std::string& s) {
		for (unsigned char c : s) {
			sysEvent_t ev{};
			ev.type = SEV_CHAR;
			ev.value = c;
			hud.HandleGuiEvent(&ev);
		}
	}
	// The player asks to chat; the next HUD update opens the line.
	void OpenChat(int mode) {
		player.isChatting = mode;
		screen->UpdateChattingHud(&player);
		ASSERT_TRUE(Visible(Chat()));
	}
	// Every command sent since the last call, "|"-separated, each as its arguments in brackets.
	std::string TakeCommands() {
		std::string out;
		for (const auto& c : commands.commands) {
			std::string line = c.exec == EXEC_NOW ? "now" : "later";
			for (const std::string& a : c.args) {
				line += " [" + a + "]";
			}
			if (c.args.empty()) {
				line += " text:" + c.text;
			}
			out += (out.empty() ? "" : "|") + line;
		}
		commands.commands.clear();
		return out;
	}
	std::string Focus() {
		const kuSWFScriptVar f = hud.GetGUI()->GetGlobal()->Get("focusWindow");
		if (f.IsObject()) {
			return f.GetObject() ==
			               hud.GetGUI()->GetRootObject().GetNestedObj("_left", "mpChat", "info", "textEntry", "txtVal")
			           ? "entry"
			           : "other";
		}
		return std::to_string(f.ToInteger());
	}

	menutest::RecordingCommands commands;
};

TEST_F(HudMatchTest, TheStripShowsItsTeamAndFlagPartsByMode) {
	const struct {
		bool show;
		bool teams;
		bool ctf;
	} cases[] = {{true, false, false}, {true, true, false}, {true, true, true}, {false, true, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.show << c.teams << c.ctf);
		screen->ToggleMPInfo(true, !c.teams, !c.ctf);
		screen->ToggleMPInfo(c.show, c.teams, c.ctf);
		EXPECT_EQ(Visible(Sprite("_top", "mp_info")), c.show);
		if (c.show) {
			EXPECT_EQ(Visible(Info("redTeam")), c.teams);
			EXPECT_EQ(Visible(Info("blueTeam")), c.teams);
			EXPECT_EQ(Visible(Info("redFlag")), c.ctf);
			EXPECT_EQ(Visible(Info("blueFlag")), c.ctf);
		}
	}
}

TEST_F(HudMatchTest, FlagStatesStopTheirFlagAtTheStatesFrame) {
	const struct {
		int team;
		int state;
		int redFrame;
		int blueFrame;
		bool redShown;
		bool blueShown;
	} cases[] = {
	    {0, 0, 2, 1, true, false},  {0, 1, 3, 1, true, false},   {0, 2, 4, 1, true, false},
	    {1, 2, 1, 4, false, true},  {1, 3, 1, 1, false, false},  // none: frame 1, the visibility left alone
	    {2, 0, 1, 1, false, false}, {-1, 1, 1, 1, false, false}, {0, 7, 1, 1, false, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "team " << c.team << " state " << c.state);
		for (const char* flag : {"redFlag", "blueFlag"}) {
			Info(flag)->StopFrame(1);
			Info(flag)->SetVisible(false);
		}
		screen->SetFlagState(c.team, c.state);
		EXPECT_EQ(Frame(Info("redFlag")), c.redFrame);
		EXPECT_EQ(Frame(Info("blueFlag")), c.blueFrame);
		EXPECT_EQ(Visible(Info("redFlag")), c.redShown);
		EXPECT_EQ(Visible(Info("blueFlag")), c.blueShown);
	}
	Info("blueFlag")->SetVisible(true);
	Info("blueFlag")->StopFrame(3);
	screen->SetFlagState(1, 3);
	EXPECT_EQ(Frame(Info("blueFlag")), 1);
	EXPECT_TRUE(Visible(Info("blueFlag")));
}

TEST_F(HudMatchTest, TeamScoresAndTheTeamColourGoToTheirTeamsParts) {
	screen->SetTeamScore(0, 12);
	screen->SetTeamScore(1, -3);
	screen->SetTeamScore(2, 99);
	EXPECT_EQ(TextOf(Text("_top", "mp_info", "redTeam", "txtRedScore")), "12");
	EXPECT_EQ(TextOf(Text("_top", "mp_info", "blueTeam", "txtBlueScore")), "-3");
	for (const auto& [team, frame] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {-1, 3}, {-5, 3}}) {
		screen->SetTeam(team);
		EXPECT_EQ(Frame(Info("teamBack")), frame) << team;
	}
}

TEST_F(HudMatchTest, TheTimeAndTheMessageNeverShowTogether) {
	kuSWFTextInstance* time = Text("_top", "mp_info", "txtTime");
	kuSWFTextInstance* message = Text("_top", "mp_info", "txtInfo");
	ASSERT_NE(time, nullptr);
	ASSERT_NE(message, nullptr);
	screen->UpdateGameTime("4:05");
	EXPECT_EQ(TextOf(time), "4:05");
	EXPECT_EQ(TextOf(message), "");
	screen->UpdateMessage(true, "#str_04251");
	EXPECT_EQ(TextOf(message), "#str_04251");
	EXPECT_EQ(TextOf(time), "");
	screen->UpdateGameTime("4:04");
	EXPECT_EQ(TextOf(message), "");
	EXPECT_EQ(TextOf(time), "4:04");
	screen->UpdateGameTime(nullptr);
	EXPECT_EQ(TextOf(time), "");
}

// The strip places its texts again when it goes back from "rollOff" to "rollOn", and the movie keeps them: the
// time and the message go to the texts the strip has, none looked up again after the return, and no other text of
// the strip changes.
TEST_F(HudMatchTest, TheTimeAndTheMessageGoToTheTextsTheStripPlacedAgain) {
	kuSWFSpriteInstance* strip = Sprite("_top", "mp_info");
	ASSERT_NE(strip, nullptr);
	screen->UpdateGameTime("4:05");
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		strip->PlayFrame("rollOff");
		strip->PlayFrame("rollOn");
		ASSERT_EQ(Frame(strip), strip->FindFrame("rollOn"));
		const int lookups = screen->BindingLookups();
		const struct {
			const char* message;  // null: the time
			const char* info;
			const char* time;
		} steps[] = {
		    {"#str_04251", "#str_04251", ""},
		    {nullptr, "", "4:04"},
		    {"#str_04252", "#str_04252", ""},
		};
		for (const auto& step : steps) {
			if (step.message != nullptr) {
				screen->UpdateMessage(true, step.message);
			} else {
				screen->UpdateGameTime("4:04");
			}
			EXPECT_EQ(TextOf(Text("_top", "mp_info", "txtInfo")), step.info);
			EXPECT_EQ(TextOf(Text("_top", "mp_info", "txtTime")), step.time);
			EXPECT_EQ(TextOf(Text("_top", "mp_info", "redTeam", "txtRedScore")), "");
			EXPECT_EQ(TextOf(Text("_top", "mp_info", "blueTeam", "txtBlueScore")), "");
		}
		// found once again in the strip's new frame, then kept through the later returns
		EXPECT_EQ(screen->BindingLookups(), lookups + (round == 0 ? 2 : 0)) << "both texts kept";
	}
}

TEST_F(HudMatchTest, TheLagNoticeFollowsTheLaggedFlag) {
	for (bool lagged : {true, false, true}) {
		screen->ToggleLagged(lagged);
		EXPECT_EQ(Visible(Sprite("_center", "connectionMsg")), lagged);
	}
}

// Through the movie's own input: typed characters, then Enter.
TEST_F(HudMatchTest, EnterSendsTheTypedLineAsOneChatMessage) {
	const struct {
		int mode;
		const char* label;
		const char* command;
	} cases[] = {{1, "#str_swf_talk_all", "say"}, {2, "#str_swf_talk_team", "sayTeam"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		OpenChat(c.mode);
		EXPECT_EQ(TextOf(Text("_left", "mpChat", "info", "saybox")), c.label);
		EXPECT_TRUE(hud.GetGUI()->InhibitControl());
		EXPECT_EQ(Focus(), "entry");
		Type("hello \"all\"; quit");
		Key(K_ENTER);
		EXPECT_EQ(TakeCommands(), std::string("now [") + c.command + "] [hello all; quit]");
		EXPECT_EQ(player.isChatting, 0);
		// the next update closes the line and lets the controls go
		screen->UpdateChattingHud(&player);
		EXPECT_EQ(Frame(Chat()), 1);
		EXPECT_FALSE(hud.GetGUI()->InhibitControl());
		EXPECT_EQ(Focus(), "0");
		// the movie's own idle frame hides the line, so the next chat opens it again
		hud.GetGUI()->GetMainSpriteInstance()->Run();
		hud.GetGUI()->GetMainSpriteInstance()->RunActions();
		EXPECT_FALSE(Visible(Chat()));
	}
}

// Whatever the entry holds when Enter comes (a script or a paste may put anything there).
TEST_F(HudMatchTest, TheSentTextIsCleanedAndStaysOneArgument) {
	const std::string longWord(300, 'x');
	const std::string accents = std::string(103, 'a') + "\xC3\xA9\xC3\xA9";  // 103 bytes, then two 2-byte letters
	const struct {
		std::string typed;
		std::string sent;
	} cases[] = {
	    {"hi\nquit", "hiquit"},
	    {"a;b\r\nkick 1\t", "a;bkick 1"},
	    {"'single' \"double\"", "single double"},
	    {"$com_engineHz // not a comment", "$com_engineHz // not a comment"},
	    {"\x01\x1b[31m\x7f", "[31m"},
	    {"", ""},
	    {longWord, std::string(104, 'x')},
	    {accents, std::string(103, 'a')},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.typed);
		OpenChat(1);
		ASSERT_NE(Entry(), nullptr);
		Entry()->SetText(c.typed.c_str());
		Key(K_ENTER);
		ASSERT_EQ(commands.commands.size(), 1u);
		EXPECT_EQ(commands.commands[0].args, (std::vector<std::string>{"say", c.sent}));
		commands.commands.clear();
		screen->UpdateChattingHud(&player);
		Chat()->SetVisible(false);
	}
}

TEST_F(HudMatchTest, EscapeSendsNothingAndClosesAtTheNextUpdate) {
	OpenChat(1);
	Type("never sent");
	Key(K_ESCAPE);
	EXPECT_EQ(player.isChatting, 0);
	EXPECT_EQ(TakeCommands(), "");
	// still open until the next update
	EXPECT_TRUE(hud.GetGUI()->InhibitControl());
	screen->UpdateChattingHud(&player);
	EXPECT_EQ(Frame(Chat()), 1);
	EXPECT_FALSE(hud.GetGUI()->InhibitControl());
	EXPECT_EQ(Focus(), "0");
	Key(K_ENTER);
	EXPECT_EQ(TakeCommands(), "");
}

TEST_F(HudMatchTest, TheLabelIsSetOnlyWhenTheLineOpens) {
	OpenChat(1);
	player.isChatting = 2;
	screen->UpdateChattingHud(&player);
	EXPECT_EQ(TextOf(Text("_left", "mpChat", "info", "saybox")), "#str_swf_talk_all");
	Key(K_ENTER);
	// the mode when Enter comes decides the command
	EXPECT_EQ(TakeCommands(), "now [sayTeam] []");
}

TEST_F(HudMatchTest, TheChatCommandOpensTheLineAtThePlayersNextUpdateWhichTakesTheKeys) {
	roles.multiplayer = true;
	// the team chat's key runs the command with an argument, the chat to everyone's without
	gameLocal.mpGame.MessageMode(kuCmdArgs("clientMessageMode", false));
	EXPECT_EQ(player.isChatting, 1);
	EXPECT_FALSE(Visible(Chat()));
	player.UpdateChattingHud();
	ASSERT_TRUE(Visible(Chat()));
	EXPECT_EQ(TextOf(Text("_left", "mpChat", "info", "saybox")), "#str_swf_talk_all");
	for (unsigned char ch : std::string("gg")) {
		sysEvent_t ev{};
		ev.type = SEV_CHAR;
		ev.value = ch;
		EXPECT_TRUE(player.HandleGuiEvents(&ev));
	}
	sysEvent_t enter{};
	enter.type = SEV_KEY;
	enter.value = K_ENTER;
	enter.value2 = 1;
	EXPECT_TRUE(player.HandleGuiEvents(&enter));
	EXPECT_EQ(TakeCommands(), "now [say] [gg]");
	player.UpdateChattingHud();
	EXPECT_FALSE(hud.GetGUI()->InhibitControl());
	// once closed, the keys are the game's again
	EXPECT_FALSE(player.HandleGuiEvents(&enter));
	player.isLagged = true;
	player.UpdateChattingHud();
	EXPECT_TRUE(Visible(Sprite("_center", "connectionMsg")));
	// outside a match neither
	roles.multiplayer = false;
	player.isLagged = false;
	player.UpdateChattingHud();
	EXPECT_TRUE(Visible(Sprite("_center", "connectionMsg")));
}

}  // namespace
