// The match scoreboard on the shipped "scoreboard" movie: the rows of every
// layout as the row sprites show them, the highlight's moves and its pull back
// onto a player row, the headings per mode, the review state's command bar,
// the opening after the movie's "activateMenus" and the close through
// "closeScoreboard", and each row's profile and mute reaching that row's lobby
// user through the movie's own press callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_Scoreboard.h"
#include "game/menus/MenuScreen_Scoreboard.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/menus/tests/PartySession.h"
#include "game/player/Player.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"

extern kuCVar swf_timescale;

namespace {

// An engine core with a mode display list of the test's own.
class ModeTitles : public kuTestCommon {
public:
	kuList<kuStr> titles;
	bool IsMultiplayer() override { return true; }
	const kuList<kuStr>& GetModeDisplayList() const override { return titles; }
};

class TestBoard : public kuMenuHandler_Scoreboard {
public:
	bool review = false;
	bool held = false;
	kuPlayer* local = nullptr;
	int closes = 0;
	bool InGameReview() const override { return review; }
	bool HeldOpen() const override { return held; }
	kuPlayer* LocalPlayer() const override { return local; }
	// client c's lobby user has handle 100 + c
	lobbyUserID_t LobbyUserOfClient(int clientNum) const override {
		return lobbyUserID_t(static_cast<localUserHandle_t>(100 + clientNum), 1);
	}
	void CloseFromMovie() override { closes++; }
};

// An entry as the rules send it: client number, team, and a name made from them.
mpScoreboardInfo Entry(int client, int team, int score = 0, const char* spectate = "") {
	mpScoreboardInfo e;
	e.clientNum = client;
	e.team = team;
	e.name = va("p%d", client);
	e.score = score;
	e.wins = client;
	e.ping = 10 * client;
	e.spectateText = spectate;
	return e;
}

// Red (team 0) clients first, then blue (team 1), numbered in that order from 0.
kuList<mpScoreboardInfo> Teams(int red, int blue) {
	kuList<mpScoreboardInfo> list;
	for (int i = 0; i < red + blue; i++) {
		list.Append(Entry(i, i < red ? 0 : 1));
	}
	return list;
}

kuList<mpScoreboardInfo> FreeForAll(int count) {
	kuList<mpScoreboardInfo> list;
	for (int i = 0; i < count; i++) {
		list.Append(Entry(i, -1));
	}
	return list;
}

class ScoreboardTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		const bytes_t movie = ReadHostFile("base/swf/scoreboard.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/scoreboard.swf is made by the build";
		PutGameFile("swf/scoreboard.swf", movie);
		const bytes_t texts = ReadHostFile("base/strings/english_scoreboard.lang");
		ASSERT_FALSE(texts.empty()) << "base/strings/english_scoreboard.lang is made by the build";
		ASSERT_TRUE(kuLocalization::LoadDictionary(texts.data(), static_cast<int>(texts.size()), "english_scoreboard"));
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		oldSession = session;
		session = &net;
		oldCommon = ::common;
		oldLibCommon = kuLib::common;
		::common = &roles;
		kuLib::common = &roles;
		for (const char* m : {"DM", "Tourney", "TDM", "LMS", "CTF"}) {
			roles.titles.Append(m);
		}
		gameType = gameLocal.gameType;
		board.local = &player;
		board.Initialize("scoreboard", &sounds);
		ASSERT_TRUE(board.GetGUI()->IsLoaded());
	}
	void TearDown() override {
		board.Cleanup();
		kuLocalization::ClearDictionary();
		gameLocal.gameType = gameType;
		::common = oldCommon;
		kuLib::common = oldLibCommon;
		session = oldSession;
		swf_timescale.SetFloat(timescale);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// The movie's own timeline, frames at a time.
	void Step(int frames) {
		kuSWFSpriteInstance* root = board.GetGUI()->GetMainSpriteInstance();
		for (int i = 0; i < frames; i++) {
			root->Run();
			root->RunActions();
		}
	}
	// Opened as the rules open it, the movie's opening played and the screen shown by the next update.
	void Open(int screen) {
		board.SetActivationScreen(screen, 0);
		board.ActivateMenu(true);
		for (int i = 0; i < 30 && board.NextScreen() == -1; i++) {
			Step(1);
		}
		ASSERT_EQ(board.NextScreen(), screen) << "the movie never called activateMenus";
		board.Update();
		ASSERT_EQ(board.ActiveScreen(), screen);
	}
	// One frame of the rules: rows, highlight, update.
	void Frame(kuList<mpScoreboardInfo> entries, const char* info = "limits") {
		board.UpdateScoreboard(entries, info);
		board.UpdateScoreboardSelection();
		board.Update();
	}
	const char* ScreenName() { return board.ActiveScreen() == 1 ? "sbTeam" : "sbDefault"; }
	kuSWFScriptObject* Row(int n) {
		return board.GetGUI()->GetRootObject().GetNestedObj(ScreenName(), "info", "playerList", va("item%d", n));
	}
	// Each row as shown: "-" for a hidden row, else its four columns joined by spaces.
	std::string Shown() {
		std::string out;
		for (int n = 0; n < kuMenuHandler_Scoreboard::NUM_ROWS; n++) {
			kuSWFScriptObject* row = Row(n);
			std::string cell = "?";
			if (row != nullptr && row->GetSprite() != nullptr) {
				if (!row->GetSprite()->IsVisible()) {
					cell = "-";
				} else {
					cell.clear();
					for (int c = 0; c < 4; c++) {
						kuSWFTextInstance* t = row->GetNestedText(va("label%d", c), "txtVal");
						cell += (c > 0 ? " " : "") + std::string(t != nullptr ? t->GetText().c_str() : "<none>");
					}
				}
			}
			out += (n > 0 ? "|" : "") + cell;
		}
		return out;
	}
	std::string Info(const char* name) {
		kuSWFTextInstance* t = board.GetGUI()->GetRootObject().GetNestedText(ScreenName(), "info", name);
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
	kuMenuScreen_Scoreboard* Screen() {
		return dynamic_cast<kuMenuScreen_Scoreboard*>(board.GetMenuScreen(board.ActiveScreen()));
	}
	kuMenuWidget_List* List() { return Screen()->GetPlayerList(); }
	// The highlight's move: a held up or down key as the screen binds it, let go at once.
	void Press(widgetEvent_t press, widgetEvent_t release) {
		Screen()->ExecuteEvent(kuWidgetEvent(press, 0, nullptr, kuSWFParmList()));
		Screen()->ExecuteEvent(kuWidgetEvent(release, 0, nullptr, kuSWFParmList()));
	}
	void FocusAt(int row) {
		List()->SetViewIndex(row);
		List()->SetFocusIndex(row, true);
	}
	// The movie calls a row's own press callback: the row, or its voice icon. A hidden row has none, and then the
	// press reaches its button as the list would hand it one.
	void CallPress(int n, bool icon) {
		kuSWFScriptObject* row = Row(n);
		ASSERT_NE(row, nullptr);
		kuSWFScriptObject* target = icon ? row->GetObject("chaticon") : row;
		ASSERT_NE(target, nullptr);
		const kuSWFScriptVar press = target->Get("onPress");
		if (press.IsFunction()) {
			press.GetFunction()->Call(target, kuSWFParmList());
			return;
		}
		ASSERT_FALSE(row->GetSprite()->IsVisible());
		kuMenuWidget& button = Screen()->GetPlayerList()->GetChildByIndex(n);
		button.ExecuteEvent(
		    kuWidgetEvent(icon ? WIDGET_EVENT_COMMAND : WIDGET_EVENT_PRESS, icon ? 30 : 0, nullptr, kuSWFParmList()));
	}
	std::string TakeCalls() {
		std::string out;
		for (const partytest::call_t& c : net.calls) {
			out += (out.empty() ? "" : "|") + c.name + " " + std::to_string(c.user);
		}
		net.calls.clear();
		return out;
	}

	float timescale = 1.0f;
	int gameType = 0;
	kuSession* oldSession = nullptr;
	kuCommon* oldCommon = nullptr;
	kuCommon* oldLibCommon = nullptr;
	ModeTitles roles;
	partytest::Session net;
	menutest::RecordingSoundWorld sounds;
	kuPlayer player;
	TestBoard board;
};

TEST_F(ScoreboardTest, EveryLayoutShowsItsPlayersInTheirRows) {
	const struct {
		const char* what;
		int screen;
		kuList<mpScoreboardInfo> entries;
		int red;
		int blue;
		const char* rows;
	} cases[] = {
	    {"free-for-all", 0, FreeForAll(3), 3, 0, "p0 0 0 0|p1 0 1 10|p2 0 2 20|-|-|-|-|-"},
	    {"two red, three blue", 1, Teams(2, 3), 2, 3, "p0 0 0 0|p1 0 1 10|-|-|p2 0 2 20|p3 0 3 30|p4 0 4 40|-"},
	    {"only blue", 1, Teams(0, 2), 0, 2, "-|-|-|-|p0 0 0 0|p1 0 1 10|-|-"},
	    {"nobody", 1, Teams(0, 0), 0, 0, "-|-|-|-|-|-|-|-"},
	    {"four and four", 1, Teams(4, 4), 4, 4,
	     "p0 0 0 0|p1 0 1 10|p2 0 2 20|p3 0 3 30|p4 0 4 40|p5 0 5 50|p6 0 6 60|p7 0 7 70"},
	    // a team of more than four: no padding, so every player has a row
	    {"five red, three blue", 1, Teams(5, 3), 5, 3,
	     "p0 0 0 0|p1 0 1 10|p2 0 2 20|p3 0 3 30|p4 0 4 40|p5 0 5 50|p6 0 6 60|p7 0 7 70"},
	    {"one red, seven blue", 1, Teams(1, 7), 1, 7,
	     "p0 0 0 0|p1 0 1 10|p2 0 2 20|p3 0 3 30|p4 0 4 40|p5 0 5 50|p6 0 6 60|p7 0 7 70"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		board.ActivateMenu(false);
		Open(c.screen);
		Frame(c.entries);
		EXPECT_EQ(Shown(), c.rows);
		EXPECT_EQ(board.GetNumPlayers(0), c.red);
		EXPECT_EQ(board.GetNumPlayers(1), c.blue);
		EXPECT_EQ(board.GetDisplayRows().Num(), kuMenuHandler_Scoreboard::NUM_ROWS);
	}
}

TEST_F(ScoreboardTest, EachRowsVoiceIconShowsThePictureOfItsState) {
	static const char* const pictures[] = {"quiet", "talking", "restricted", "muted"};
	// the picture a row's icon shows, "" for none
	auto shown = [&](int n) {
		std::string out;
		kuSWFScriptObject* const icon = Row(n) != nullptr ? Row(n)->GetObject("chaticon") : nullptr;
		for (const char* picture : pictures) {
			kuSWFSpriteInstance* const sprite = icon != nullptr ? icon->GetSprite(picture) : nullptr;
			if (sprite != nullptr && sprite->IsVisible()) {
				out += (out.empty() ? "" : "+") + std::string(picture);
			}
		}
		return out;
	};
	Open(0);
	kuList<mpScoreboardInfo> entries = FreeForAll(5);
	for (int state = 0; state < entries.Num(); state++) {
		entries[state].voiceState = state;
	}
	Frame(entries);
	EXPECT_EQ(shown(0), "") << "a match on this machine alone shows no voice";
	for (int state = 1; state < entries.Num(); state++) {
		EXPECT_EQ(shown(state), pictures[state - 1]) << state;
	}
	// the same row changes its picture as its player is muted and unmuted
	entries[1].voiceState = 4;
	Frame(entries);
	EXPECT_EQ(shown(1), "muted");
	entries[1].voiceState = 1;
	Frame(entries);
	EXPECT_EQ(shown(1), "quiet");
}

TEST_F(ScoreboardTest, AStatusTextTakesTheScoreColumnExceptInTheReview) {
	kuList<mpScoreboardInfo> entries;
	entries.Append(Entry(0, -1, 7, "Spectating"));
	entries.Append(Entry(1, -1, 3));
	Open(0);
	Frame(entries);
	EXPECT_EQ(Shown(), "p0 Spectating 0 0|p1 3 1 10|-|-|-|-|-|-");
	board.review = true;
	Frame(entries);
	EXPECT_EQ(Shown(), "p0 7 0 0|p1 3 1 10|-|-|-|-|-|-");
}

TEST_F(ScoreboardTest, TheSameEntriesSentAgainAreShownAgain) {
	Open(0);
	Frame(FreeForAll(2));
	kuSWFTextInstance* name = Row(0)->GetNestedText("label0", "txtVal");
	ASSERT_NE(name, nullptr);
	name->SetText("scribbled");
	Frame(FreeForAll(2));
	EXPECT_EQ(std::string(name->GetText().c_str()), "p0");
}

// The highlight's moves by the up and down keys, from a focused row, for red and blue row counts.
TEST_F(ScoreboardTest, UpAndDownMoveTheHighlightOverThePlayerRows) {
	const struct {
		int red;
		int blue;
		int from;
		bool down;
		int to;
	} cases[] = {
	    {3, 0, 2, true, 0},
	    {3, 0, 0, false, 2},
	    {3, 0, 0, true, 1},
	    {3, 0, 2, false, 1},
	    {2, 3, 1, true, 4},
	    {2, 3, 6, true, 0},
	    {2, 3, 0, false, 6},
	    {2, 3, 4, false, 1},
	    {2, 3, 4, true, 5},
	    {2, 3, 0, true, 1},
	    {2, 3, 5, false, 4},
	    {0, 2, 4, true, 5},
	    {1, 0, 0, true, 0},
	    {1, 0, 0, false, 0},
	    {0, 1, 4, true, 4},
	    // one block when a team holds more than four
	    {5, 3, 7, true, 0},
	    {5, 3, 0, false, 7},
	    {5, 3, 3, true, 4},
	    {5, 3, 4, false, 3},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.red << " red, " << c.blue << " blue, row " << c.from
		                                << (c.down ? " down" : " up"));
		board.ActivateMenu(false);
		Open(c.blue > 0 ? 1 : 0);
		kuList<mpScoreboardInfo> entries = c.blue > 0 ? Teams(c.red, c.blue) : FreeForAll(c.red);
		board.UpdateScoreboard(entries, "");
		FocusAt(c.from);
		if (c.down) {
			Press(WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE);
		} else {
			Press(WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE);
		}
		EXPECT_EQ(List()->GetFocusIndex(), c.to);
		EXPECT_EQ(List()->GetViewIndex(), c.to);
	}
}

TEST_F(ScoreboardTest, TheHighlightIsPulledBackOntoAPlayerRow) {
	const struct {
		int red;
		int blue;
		int from;
		int to;
	} cases[] = {
	    {3, 0, 6, 2}, {3, 0, 1, 1}, {0, 2, 1, 4}, {0, 2, 3, 4}, {2, 3, 7, 6},
	    {2, 3, 3, 1}, {2, 3, 5, 5}, {0, 0, 5, 5}, {5, 3, 7, 7}, {2, 1, 5, 4},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.red << " red, " << c.blue << " blue, row " << c.from);
		board.ActivateMenu(false);
		Open(c.blue > 0 || c.red == 0 ? 1 : 0);
		kuList<mpScoreboardInfo> entries = c.blue > 0 ? Teams(c.red, c.blue) : FreeForAll(c.red);
		board.UpdateScoreboard(entries, "");
		FocusAt(c.from);
		board.UpdateScoreboardSelection();
		EXPECT_EQ(List()->GetFocusIndex(), c.to);
		EXPECT_EQ(List()->GetViewIndex(), c.to);
	}
}

TEST_F(ScoreboardTest, TheHeadingsNameTheModeAndItsScoreColumn) {
	const struct {
		int mode;
		const char* type;
		const char* score;
	} cases[] = {
	    {0, "Game Type: DM", "Frags"},     {2, "Game Type: TDM", "Frags"}, {3, "Game Type: LMS", "Lives"},
	    {4, "Game Type: CTF", "Captures"}, {7, "Game Type: CTF", "Frags"}, {-3, "Game Type: DM", "Frags"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.mode);
		gameLocal.gameType = c.mode;
		board.ActivateMenu(false);
		Open(1);
		EXPECT_EQ(Info("txtGameType"), c.type);
		EXPECT_EQ(Info("txtScore"), c.score);
		EXPECT_EQ(Info("txtScore2"), c.score);
		EXPECT_EQ(Info("txtScoreboard"), "#str_02618");
		EXPECT_EQ(Info("txtNameHeading2"), "#str_02181");
		EXPECT_EQ(Info("txtPing"), "#str_02048");
	}
}

TEST_F(ScoreboardTest, TheMatchLineScoresAndSpectatorTextsReachTheShownScreen) {
	Open(1);
	board.SetTeamScores(12, 7);
	board.UpdateSpectating("Press <JOY1> to join", "Following p2");
	Frame(Teams(1, 1), "Frag limit: 10");
	EXPECT_EQ(Info("txtGameInfo"), "Frag limit: 10");
	EXPECT_EQ(Info("txtRedScore"), "12");
	EXPECT_EQ(Info("txtBlueScore"), "7");
	EXPECT_EQ(Info("txtSpectating"), "Press <JOY1> to join");
	EXPECT_EQ(Info("txtFollow"), "Following p2");
	kuSWFTextInstance* spectating = board.GetGUI()->GetRootObject().GetNestedText("sbTeam", "info", "txtSpectating");
	ASSERT_NE(spectating, nullptr);
	EXPECT_TRUE(spectating->tooltip);
}

TEST_F(ScoreboardTest, TheReviewOffersOnlyTheProfilePrompt) {
	kuMenuWidget_CommandBar* bar = dynamic_cast<kuMenuWidget_CommandBar*>(board.GetChildFromIndex(0));
	ASSERT_NE(bar, nullptr);
	cvarSystem->SetCVarInteger("in_useJoystick", 1);
	for (bool review : {false, true}) {
		SCOPED_TRACE(review);
		board.review = review;
		board.ActivateMenu(false);
		Open(0);
		const auto& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		const auto& tab = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_TAB);
		const auto& profile = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		EXPECT_EQ(back.action.GetType(), review ? WIDGET_ACTION_NONE : WIDGET_ACTION_GO_BACK);
		EXPECT_EQ(std::string(back.label.c_str()), review ? "" : "#str_01345");
		EXPECT_EQ(tab.action.GetType(), review ? WIDGET_ACTION_NONE : WIDGET_ACTION_GO_BACK);
		EXPECT_EQ(profile.action.GetType(), WIDGET_ACTION_PRESS_FOCUSED);
		EXPECT_EQ(std::string(profile.label.c_str()), "#str_swf_view_profile");
	}
	cvarSystem->SetCVarInteger("in_useJoystick", 0);
	board.review = false;
	board.ActivateMenu(false);
	Open(0);
	// with keyboard and mouse the prompts are hidden while their actions stay
	EXPECT_EQ(std::string(bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).label.c_str()), "");
	EXPECT_EQ(bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2).action.GetType(), WIDGET_ACTION_GO_BACK);
}

TEST_F(ScoreboardTest, ItOpensAfterTheMoviesActivationAndClosesThroughIt) {
	EXPECT_TRUE(board.GetGUI()->GetGlobal()->Get("closeScoreboard").IsFunction());
	board.SetActivationScreen(1, 0);
	board.ActivateMenu(true);
	board.Update();
	// no screen before the opening has played
	EXPECT_EQ(board.ActiveScreen(), -1);
	kuSWFSpriteInstance* team = board.GetGUI()->GetRootObject().GetNestedSprite("sbTeam");
	ASSERT_NE(team, nullptr);
	EXPECT_FALSE(team->IsVisible());
	for (int i = 0; i < 30 && board.NextScreen() == -1; i++) {
		Step(1);
	}
	ASSERT_EQ(board.NextScreen(), 1);
	board.Update();
	EXPECT_EQ(board.ActiveScreen(), 1);
	EXPECT_TRUE(team->IsVisible());

	// Escape, the back prompt's key, rolls the board off; the movie then asks the rules to close it
	sysEvent_t escape{};
	escape.type = SEV_KEY;
	escape.value = K_ESCAPE;
	escape.value2 = 1;
	EXPECT_TRUE(board.HandleGuiEvent(&escape));
	EXPECT_EQ(board.NextScreen(), -1);
	board.Update();
	EXPECT_EQ(board.ActiveScreen(), -1);
	EXPECT_EQ(board.closes, 0);
	for (int i = 0; i < 30 && board.closes == 0; i++) {
		Step(1);
	}
	EXPECT_EQ(board.closes, 1);
}

// The scoreboard key held down repeats its press, which the tab prompt takes as going back.
TEST_F(ScoreboardTest, ABoardClosedAtOnceByTheRepeatsOfTheKeyHoldingItOpen) {
	Open(1);
	sysEvent_t tab{};
	tab.type = SEV_KEY;
	tab.value = K_TAB;
	tab.value2 = 1;
	board.held = true;
	for (int repeat = 0; repeat < 3; repeat++) {
		EXPECT_TRUE(board.HandleGuiEvent(&tab));
		board.Update();
		EXPECT_EQ(board.ActiveScreen(), 1) << "repeat " << repeat;
	}
	// opened any other way, the same key rolls it off
	board.held = false;
	EXPECT_TRUE(board.HandleGuiEvent(&tab));
	EXPECT_EQ(board.NextScreen(), -1);
}

TEST_F(ScoreboardTest, ARowsProfileAndMuteReachThatRowsLobbyUser) {
	const struct {
		const char* what;
		kuList<mpScoreboardInfo> entries;
		int row;
		const char* calls;
	} cases[] = {
	    {"free-for-all row 2", FreeForAll(3), 2, "ShowLobbyUserProfilecardUI 102|ToggleLobbyUserVoiceMute 102"},
	    {"second blue player", Teams(2, 3), 5, "ShowLobbyUserProfilecardUI 103|ToggleLobbyUserVoiceMute 103"},
	    {"padding row", Teams(2, 3), 2, ""},
	    {"row past the players", FreeForAll(3), 6, ""},
	    // with five red players row 4 is the fifth red one, never a blue player
	    {"fifth red player", Teams(5, 3), 4, "ShowLobbyUserProfilecardUI 104|ToggleLobbyUserVoiceMute 104"},
	    {"last blue of five and three", Teams(5, 3), 7, "ShowLobbyUserProfilecardUI 107|ToggleLobbyUserVoiceMute 107"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		board.ActivateMenu(false);
		Open(c.entries[c.entries.Num() - 1].team == 1 ? 1 : 0);
		Frame(c.entries);
		net.calls.clear();
		CallPress(c.row, false);
		CallPress(c.row, true);
		EXPECT_EQ(TakeCalls(), c.calls);
	}
}

TEST_F(ScoreboardTest, TheProfilePromptTakesTheHighlightedRow) {
	Open(1);
	Frame(Teams(2, 3));
	FocusAt(4);
	kuMenuWidget_CommandBar* bar = dynamic_cast<kuMenuWidget_CommandBar*>(board.GetChildFromIndex(0));
	ASSERT_NE(bar, nullptr);
	// the accept prompt's key
	sysEvent_t enter{};
	enter.type = SEV_KEY;
	enter.value = K_ENTER;
	enter.value2 = 1;
	board.HandleGuiEvent(&enter);
	EXPECT_EQ(TakeCalls(), "ShowLobbyUserProfilecardUI 102");
}

TEST_F(ScoreboardTest, ScreensOutsideTheTwoSlotsAreNone) {
	EXPECT_NE(board.GetMenuScreen(0), nullptr);
	EXPECT_NE(board.GetMenuScreen(1), nullptr);
	for (int index : {2, -1, 3, 31}) {
		EXPECT_EQ(board.GetMenuScreen(index), nullptr) << index;
	}
}

}  // namespace
