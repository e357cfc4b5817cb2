// The load, save and pause screens of the shell on its fixture movie, with the
// panel describing the focused save: a stand-in session lists the saves and
// deletes them, the dialogs queue as the player would answer them, and the
// console commands the screens queue are recorded instead of run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_ItemAssignment.h"
#include "game/menus/MenuWidget_Shell_SaveInfo.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetLobby.h"
#include "kulib/LangDict.h"
#include "kulib/containers/Sort.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/SaveGameManager.h"
#include "sys/Sys.h"

extern kuCVar swf_timescale;

using strings_t = std::vector<std::string>;

namespace {

// The shell with the game's situation set by the test.
class TestShell : public kuMenuHandler_Shell {
public:
	// The three flags feed the overrides below. They survive Forget and Cleanup, so a test that
	// loops over situations sets them anew for each case.
	bool dead = false;
	bool running = false;
	bool multiplayer = false;
	bool LocalPlayerDead() const override { return dead; }
	bool GameRunning() const override { return running; }
	bool Multiplayer() const override { return multiplayer; }
	// Writes the handler's own platform member directly. The prompt labels depend on it: with 0
	// they are written, with 2 they stay empty.
	void SetPlatformTo(int p) { platform = p; }
	// As a newly made shell: no screen shown, no state.
	void Forget() {
		// One shell object is opened many times in a test, so a screen or state left from the
		// previous case has to be wiped before Initialize runs again.
		activeScreen = nextScreen = SHELL_SCREEN_INVALID;
		state = nextState = SHELL_STATE_NONE;
	}
};

// A manager that only says whether it works.
class IdleManager : public kuSaveGameManager {
public:
	// The screens poll this through IsWorking. While it is true they show a single refreshing row
	// and ignore presses.
	bool working = false;
	// GetEnumeratedSavegames returns a reference, so there has to be a real vector behind it. The
	// saves a test lists live in SavesSession, not here.
	std::vector<kuSaveGameDetails> none;
	int ExecuteProcessor(kuSaveGameProcessor*) override { return 0; }
	int ExecuteProcessorAndWait(kuSaveGameProcessor*) override { return 0; }
	bool IsWorking() const override { return working; }
	int GetLastExecutedProcessorHandle() const override { return 0; }
	void CancelWithHandle(int) override {}
	void CancelToTerminate() override {}
	void EndWorker() override {}
	void Pump() override {}
	std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() override { return none; }
	void ShowRetySaveDialog(const char*, int64_t) override {}
};

// Lists the test's saves and deletes them as the session does: the entry goes, later ones move up.
class SavesSession : public kuNet::Session {
public:
	// Kept in the order the test writes it, which is often not by date; sorting is left to the
	// screens.
	std::vector<kuSaveGameDetails> saves;
	IdleManager manager;
	// Grows over the whole test, so a later check also names the earlier deletions, as in {"b",
	// "c"}.
	strings_t deleted;
	const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const override { return saves; }
	kuSaveGameManager* GetSaveGameManager() override { return &manager; }
	// The folder is recorded before the search, so a call for a save that is already gone would
	// still show up in the deleted list. That lets a test prove the screen did not even ask for
	// the deletion.
	int DeleteSaveGameSync(const char* folder) override {
		deleted.push_back(folder);
		for (size_t i = 0; i < saves.size(); i++) {
			if (saves[i].slotName.Cmp(folder) == 0) {
				// The erase makes the loop's positions stale, so the function returns at once. One
				// call removes at most one save.
				saves.erase(saves.begin() + static_cast<long>(i));
				return 1;
			}
		}
		return 0;
	}
	int invites = 0;
	void InviteFriends() override { invites++; }
};

// A global because the command system takes Record as a plain function, which has no fixture to
// write to. Tests clear it by hand between cases.
strings_t commandsRun;

// Argument 0 is the command name, so "loadgame" with the argument "one" is stored as "loadgame
// one".
void Record(const kuCmdArgs& args) {
	std::string line;
	for (int i = 0; i < args.Argc(); i++) {
		line += std::string(i > 0 ? " " : "") + args.Argv(i);
	}
	commandsRun.push_back(line);
}

// The commands the screens may queue. SetUp and TearDown both walk this list, so a name added here
// is recorded and also removed again.
const char* const RECORDED[] = {"loadgame", "savegame", "restartMap", "disconnect", "quit"};

kuSaveGameDetails Save(const char* folder, int64_t date, const char* map = "", bool damaged = false) {
	kuSaveGameDetails details;
	details.slotName = folder;
	details.date = date;
	details.damaged = damaged;
	// An empty map name leaves the key unset instead of storing an empty value, which gives tests
	// a save without a map.
	if (map[0] != '\0') {
		details.descriptors.Set("mapName", map);
	}
	return details;
}

// n named saves "s<i>" dated i, with the autosave dated 1000 when asked.
std::vector<kuSaveGameDetails> Saves(int n, bool autosave = false) {
	// Higher numbers are newer: Saves(3) gives s0, s1 and s2 dated 10, 11 and 12, which a screen
	// lists as s2, s1, s0. The autosave's date of 1000 puts it in front of them.
	std::vector<kuSaveGameDetails> out;
	for (int i = 0; i < n; i++) {
		out.push_back(Save(("s" + std::to_string(i)).c_str(), 10 + i, ("map" + std::to_string(i)).c_str()));
	}
	if (autosave) {
		out.push_back(Save("autosave", 1000, "auto"));
	}
	return out;
}

// Shared ground for the tests of all three screens. It swaps process-wide state (session, common
// dialog, console commands, cvars), so whatever SetUp replaces has to be given back in TearDown or
// later tests would see it.
class ShellSaveLoadTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		// The font and the movies have to be in the test's file system before Open makes the shell
		// load them.
		Put("newfonts/fixed/48.dat", FixedAdvanceFont());
		PutGameFile("swf/shell.swf", ReadHostFile("game/menus/tests/data/shell.swf"));
		// The same fixture movie is stored under both names, because Open asks for "pause" in a
		// game and "shell" otherwise.
		PutGameFile("swf/pause.swf", ReadHostFile("game/menus/tests/data/shell.swf"));
		oldSession = session;
		session = &net;
		// The old value is read before it is overwritten; TearDown writes it back.
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 1000);
		dialog.Init();
		testCommon.dialog = &dialog;
		for (const char* name : RECORDED) {
			// Any command already registered under the name goes first, so that the name leads to
			// Record.
			cmdSystem->RemoveCommand(name);
			cmdSystem->AddCommand(name, Record, CMD_SYSTEM, "records the command");
		}
		// Commands still waiting in the buffer are run now and their records thrown away, so that
		// each test starts with an empty list.
		cmdSystem->ExecuteCommandBuffer();
		commandsRun.clear();
	}
	void TearDown() override {
		for (const char* name : RECORDED) {
			cmdSystem->RemoveCommand(name);
		}
		shell.Cleanup();
		testCommon.dialog = nullptr;
		dialog.Shutdown();
		dialog.ClearDialogs(true);
		// The pause tests change this cvar, and back at 0 it does not leak into the next test.
		cvarSystem->SetCVarInteger("g_demoMode", 0);
		swf_timescale.SetFloat(timescale);
		session = oldSession;
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// Can be called again in one test, after shell.Cleanup(). The ASSERT inside ends only this
	// helper, not the test that called it.
	void Open(bool inGame) {
		shell.Forget();
		// Set before Initialize, together with the matching movie name.
		shell.SetInGame(inGame);
		shell.Initialize(inGame ? "pause" : "shell", &sounds);
		shell.SetPlatformTo(0);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		shell.GetGUI()->inhibitControl = true;
		// Update carries out the requested state. In a game the shell then stands on the root
		// screen, which OpenPause relies on.
		shell.SetState(SHELL_STATE_IDLE);
		shell.Update();
	}
	// The screen in the slot, shown.
	void ShowSlot(int slot) {
		// SetNextScreen only notes the wish; Update makes the change. To have the screen that is
		// already showing rebuild its rows, tests go to the root slot and back.
		shell.SetNextScreen(slot, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), slot);
	}
	kuMenuScreen_Shell_Load* Load() {
		return dynamic_cast<kuMenuScreen_Shell_Load*>(shell.GetMenuScreen(SHELL_SCREEN_LOAD));
	}
	kuMenuScreen_Shell_Save* SaveScreen() {
		return dynamic_cast<kuMenuScreen_Shell_Save*>(shell.GetMenuScreen(SHELL_SCREEN_SAVE));
	}
	// Takes the first column of each row, colour prefix included, so a whole list can be compared
	// in one step.
	static strings_t Rows(kuMenuWidget_DynamicList* list) {
		strings_t rows;
		for (int i = 0; i < list->NumRows(); i++) {
			rows.push_back(list->GetRow(i)[0].c_str());
		}
		return rows;
	}
	// A negative parm means an action without a parameter, which the screens take as a press on
	// the row already in focus. The return value tells whether the screen took the action, not
	// whether anything came of it: a press on an empty list also returns true.
	bool Act(kuMenuScreen* screen, widgetAction_t type, int parm = -1) {
		kuWidgetAction action;
		if (parm >= 0) {
			action.Set(type, parm);
		} else {
			action.Set(type);
		}
		const bool handled = screen->HandleAction(action, kuWidgetEvent(), nullptr);
		// The screens only queue their commands. Running the buffer here puts them into
		// commandsRun before the test looks.
		cmdSystem->ExecuteCommandBuffer();
		return handled;
	}
	// The dialogs queued and not cleared, by name.
	std::string Queue() {
		std::string out;
		for (int i = 0; i < dialog.NumQueued(); i++) {
			// A cleared dialog stays in the queue until the next Render, so it has to be skipped
			// to see what the player would still have to answer.
			if (!dialog.Queued(i).clear) {
				out += std::string(out.empty() ? "" : " ") + DialogMsgName(dialog.Queued(i).msg);
			}
		}
		return out;
	}
	// Answers the newest dialog (the queue puts it in front) with its accept or its cancel answer (a
	// dynamic dialog's first or second button); the dialogs the answer cleared then go.
	void Answer(bool accept) {
		ASSERT_GT(dialog.NumQueued(), 0);
		// A reference into the queue, good only until the queue changes; the callback is taken
		// from it before anything is called.
		const kuDialogInfo& info = dialog.Queued(0);
		kuSWFScriptFunction* f = accept ? info.acceptCallBack : info.cancelCallBack;
		ASSERT_NE(f, nullptr);
		// The answer may clear the very dialog that holds this function, so an extra reference
		// keeps it alive until the call has returned.
		f->AddRef();
		f->Call(nullptr, kuSWFParmList());
		f->Release();
		// Drawing the queue drops the cleared dialogs. After that the commands the answer queued
		// are run, so a test can check both at once.
		dialog.Render(false);
		cmdSystem->ExecuteCommandBuffer();
	}
	// The label and action type of a command-bar slot, as "label/type".
	std::string Prompt(kuMenuWidget_CommandBar::buttonId_t id) {
		// A slot without a prompt reads "/0". A slot that has an action but no label reads, for
		// example, "/11".
		kuMenuWidget_CommandBar::commandBarButton_t& b = shell.GetCmdBar()->GetButton(id);
		return std::string(b.label.c_str()) + "/" + std::to_string(b.action.GetType());
	}
	// For dialogs a test leaves unanswered, such as GDM_SAVING. Clearing marks them and the Render
	// takes them out, so that Answer finds the next question in front.
	void DropDialogs() {
		dialog.ClearDialogs(true);
		dialog.Render(false);
	}

	TestShell shell;
	menutest::RecordingSoundWorld sounds;
	SavesSession net;
	kuSession* oldSession = nullptr;
	float timescale = 1.0f;
	kuCommonDialog dialog;
};

// ---- the panel

TEST_F(ShellSaveLoadTest, ThePanelDescribesTheSaveOfTheFocusedRowOnBothScreens) {
	// Three save-screen cases end on s11 by different ways. With 14 saves the new-save row is row
	// 0, followed by s13, s12, s11. With 15 the list is full and has no such row, so row 3 is the
	// fourth save of s14, s13, s12, s11. With 14 and the autosave, the autosave is left out and
	// the first count holds again.
	struct panelCase_t {
		const char* what;
		bool saveScreen;
		std::vector<kuSaveGameDetails> saves;
		int row;
		const char* described;  // folder, or "" for an empty description
	} cases[] = {
	    {"load, three saves, row 1", false, Saves(3), 1, "s1"},
	    {"load, the autosave is a row of its own", false, Saves(3, true), 0, "autosave"},
	    {"save, 14 saves: the new-save row", true, Saves(14), 0, ""},
	    {"save, 14 saves, row 3", true, Saves(14), 3, "s11"},
	    {"save, 15 saves: full, row 3", true, Saves(15), 3, "s11"},
	    {"save, 14 and the autosave, row 3", true, Saves(14, true), 3, "s11"},
	};
	for (const panelCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		shell.Cleanup();
		Open(c.saveScreen);
		// The saves are set before the screen is shown, since showing it is what builds the rows.
		net.saves = c.saves;
		ShowSlot(c.saveScreen ? SHELL_SCREEN_SAVE : SHELL_SCREEN_LOAD);
		kuMenuWidget_DynamicList* options = c.saveScreen ? SaveScreen()->GetOptions() : Load()->GetOptions();
		kuMenuWidget_Shell_SaveInfo* info = c.saveScreen ? SaveScreen()->GetSaveInfo() : Load()->GetSaveInfo();
		EXPECT_EQ(info->GetForSaveScreen(), c.saveScreen);
		// The view index counts rows of the whole list, the focus index counts the visible
		// children. They agree here as long as the list has not scrolled.
		options->SetViewIndex(c.row);
		options->SetFocusIndex(c.row < options->NumChildren() ? c.row : 0);
		// Stays empty when no folder matches, which is what the new-save row's "" is meant to
		// give.
		std::string expected;
		for (const kuSaveGameDetails& save : net.saves) {
			if (save.slotName.Cmp(c.described) == 0) {
				expected = kuMenuWidget_Shell_SaveInfo::Describe(save).c_str();
			}
		}
		// Checked twice: what the widget works out, and further down what it has actually written
		// into the movie's text field.
		EXPECT_EQ(info->Description().c_str(), expected);
		const char* sprite = c.saveScreen ? "menuSave" : "menuLoad";
		kuSWFTextInstance* text = shell.GetGUI()->GetRootObject().GetNestedText(sprite, "info", "details", "txtDesc");
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(text->GetText().c_str(), expected);
		// the panel's picture is never shown
		EXPECT_FALSE(shell.GetGUI()->GetRootObject().GetNestedSprite(sprite, "info", "details", "img")->IsVisible());
		// an index past the saves (a deletion took the last) describes nothing
		info->SetLoadIndex(static_cast<int>(net.saves.size()));
		info->Update();
		EXPECT_EQ(text->GetText().c_str(), std::string());
		// Description is worked out on each call, so no Update is needed to see the effect of the
		// new index.
		info->SetLoadIndex(-1);
		EXPECT_EQ(info->Description().c_str(), std::string());
	}
}

TEST_F(ShellSaveLoadTest, SavesOfOneDateKeepTheOrderOfTheSortOverTheSavesThemselves) {
	// the panel sorts places in the listing, not copies: ties must fall as the lists' own sort leaves them
	struct tieCase_t {
		// Each case has more than four dates, because the save at place 4 becomes the autosave.
		const char* what;
		std::vector<int64_t> dates;
	} cases[] = {
	    {"all of one date", std::vector<int64_t>(MAX_SAVEGAMES, 7)},
	    {"two dates mixed", {3, 5, 3, 5, 5, 3, 3, 5, 3, 5, 5}},
	    {"ties among others", {9, 2, 2, 8, 2, 1, 2, 2, 9, 2, 4, 2}},
	};
	for (const tieCase_t& c : cases) {
		net.saves.clear();
		for (size_t i = 0; i < c.dates.size(); i++) {
			// the play time tells saves of one date apart in the panel
			kuSaveGameDetails save = Save(i == 4 ? "autosave" : ("s" + std::to_string(i)).c_str(), c.dates[i]);
			save.descriptors.SetInt("playTime", static_cast<int>(60 * i));
			net.saves.push_back(save);
		}
		// Both screens are checked because the save screen leaves the autosave out, which shifts
		// the places after it.
		for (const bool saveScreen : {false, true}) {
			SCOPED_TRACE(std::string(c.what) + (saveScreen ? ", save screen" : ", load screen"));
			shellSaveList_t expected;
			for (const kuSaveGameDetails& save : net.saves) {
				expected.Append(save);
			}
			// The expected order comes from sorting real copies with the lists' own comparison.
			expected.Sort(kuSort_SavesByDate());
			// The autosave is taken out after the sort. Sorting the shorter list instead might let
			// saves of one date fall in another order. There is just one autosave, so it does no
			// harm that the loop steps over the entry that moves into its place.
			for (int i = 0; saveScreen && i < expected.Num(); i++) {
				if (expected[i].slotName.Cmp("autosave") == 0) {
					expected.RemoveIndex(i);
				}
			}
			shellSaveList_t sorted;
			ShellSortedSaves(sorted, saveScreen);
			kuMenuWidget_Shell_SaveInfo info;
			info.SetForSaveScreen(saveScreen);
			// An ASSERT because the loop below indexes both lists by the expected count.
			ASSERT_EQ(sorted.Num(), expected.Num());
			for (int i = 0; i < expected.Num(); i++) {
				EXPECT_STREQ(sorted[i].slotName.c_str(), expected[i].slotName.c_str()) << i;
				// The load index counts places in the sorted saves, not rows on screen: on the
				// save screen too, 0 is the newest listed save and not the new-save row.
				info.SetLoadIndex(i);
				EXPECT_STREQ(info.Description().c_str(), kuMenuWidget_Shell_SaveInfo::Describe(expected[i]).c_str())
				    << i;
			}
		}
	}
}

TEST_F(ShellSaveLoadTest, ThePanelsDateMatchesPythonsLocalTimeInTwoLanguagesUnderAFixedZone) {
	const char* oldTz = getenv("TZ");
	// Copied at once, because the setenv below may make the pointer from getenv stale. Afterwards
	// oldTz is only compared with null, to know whether the variable was set at all.
	const std::string keepTz = oldTz != nullptr ? oldTz : "";
	// Five hours behind UTC in winter and four in summer. The C library takes up the new zone with
	// tzset.
	setenv("TZ", "EST+5EDT,M3.2.0/2,M11.1.0/2", 1);
	tzset();
	// In this zone the dates fall on 7:00 pm of 12/31/1969, 8:05 am of the leap day 02/29/2000,
	// 5:13 pm of 11/14/2023, 5:46 am of 07/03/2024 in summer time, and 6:59 pm of 12/31/2099. The
	// last does not fit a signed 32-bit number.
	const int64_t dates[] = {0, 951782400 + 13 * 3600 + 5 * 60, 1700000000, 1720000000, 4102444799};
	struct langCase_t {
		const char* lang;
		const char* format;  // the python side's strftime, with the 12-hour hour and the am/pm of the engine
		const char* infoFormat;
	} langs[] = {
	    {"english", "%m/%d/%Y %I:%M", "Difficulty %s, played %s, %s"},
	    {"french", "%d/%m/%Y %H:%M", "%s - %s - %s"},
	};
	for (const langCase_t& l : langs) {
		SCOPED_TRACE(l.lang);
		cvarSystem->SetCVarString("sys_lang", l.lang);
		// The two formats differ in their wording, so the test also shows that the information
		// line comes from the dictionary while the date's layout follows sys_lang.
		const std::string dict = std::string("{\n\"#str_swf_save_info_format\" \"") + l.infoFormat +
		                         "\"\n\"#str_04091\" \"Marine\"\n\"#str_swf_mordant\" \"Mordant\"\n}\n";
		// Cleared for each language, so that no string of the previous one is left behind.
		kuLocalization::ClearDictionary();
		ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(dict.data()),
		                                           static_cast<int>(dict.size()), "strings/test.lang"));
		for (int64_t date : dates) {
			SCOPED_TRACE(date);
			// In the English string the first 11 characters are the date and its blank, and the
			// next two are the hour. Hours 0 and 12 both have to read 12, with am and pm telling
			// them apart.
			const std::string script = "import time; t = time.localtime(" + std::to_string(date) + "); " +
			                           "s = time.strftime('" + l.format + "', t); " +
			                           (std::string(l.lang) == "english"
			                                ? "s += 'am' if t.tm_hour < 12 else 'pm'; "
			                                  "s = s[:11] + ('12' if t.tm_hour % 12 == 0 else s[11:13]) + s[13:]; "
			                                : "") +
			                           "print(s)";
			// The zone is handed to Python on the command line, so both sides convert the date by
			// the same rules. The single quotes keep the shell from touching its commas and
			// slashes.
			const std::string py = kuPythonTool::Shell("TZ='" + std::string(getenv("TZ")) + "' " +
			                                           kuPythonTool::Python() + " -c \"" + script + "\"");
			kuSaveGameDetails save = Save("x", date);
			save.descriptors.Set("difficulty", "1");
			save.descriptors.Set("expansion", "1");
			// 3725 seconds are one hour, two minutes and five seconds, shown as 1:02:05.
			save.descriptors.Set("playTime", "3725");
			// Python's print ends with a newline, which is cut off before the panel's own line
			// break is added.
			const std::string expected =
			    py.substr(0, py.size() - 1) + "\n" +
			    (std::string(l.lang) == "english" ? "Difficulty Marine, played 1:02:05, Mordant"
			                                      : "Marine - 1:02:05 - Mordant");
			EXPECT_EQ(kuMenuWidget_Shell_SaveInfo::Describe(save).c_str(), expected);
		}
	}
	kuLocalization::ClearDictionary();
	cvarSystem->SetCVarString("sys_lang", "english");
	// A variable that was not set before is removed again rather than set to an empty string, and
	// tzset makes the C library notice.
	if (oldTz != nullptr) {
		setenv("TZ", keepTz.c_str(), 1);
	} else {
		unsetenv("TZ");
	}
	tzset();
}

TEST_F(ShellSaveLoadTest, ThePanelNamesTheGameTheDifficultyAndDamageOrANewerVersion) {
	// The brackets and bars make an empty part visible, as in "[|0:00:00|...]". The dictionary
	// holds nothing but this format, so the other names come back as their keys, and the cases can
	// compare keys.
	const std::string format = "{\n\"#str_swf_save_info_format\" \"[%s|%s|%s]\"\n}\n";
	kuLocalization::ClearDictionary();
	ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(format.data()),
	                                           static_cast<int>(format.size()), "strings/test.lang"));
	// A missing expansion reads like 0, and values outside 0 to 2 take the general title. A
	// difficulty outside 0 to 3, or none, leaves its part empty. Version 1400 adds nothing while
	// 1401 adds a warning. In the last case the save is damaged and also of version 1401, and only
	// the damage is told.
	struct keysCase_t {
		const char* expansion;  // null: missing
		const char* difficulty;
		const char* version;
		bool damaged;
		const char* tail;  // what follows the date line
	} cases[] = {
	    {nullptr, nullptr, nullptr, false, "[|0:00:00|#str_swf_vork3]"},
	    {"0", "0", nullptr, false, "[#str_04089|0:00:00|#str_swf_vork3]"},
	    {"1", "1", "1400", false, "[#str_04091|0:00:00|#str_swf_mordant]"},
	    {"2", "2", "1401", false, "[#str_04093|0:00:00|#str_swf_keldar_tales]\n^1#str_swf_wrong_version^0"},
	    {"7", "3", nullptr, false, "[#str_02357|0:00:00|#str_savegame_title]"},
	    {"-1", "4", nullptr, false, "[|0:00:00|#str_savegame_title]"},
	    {"0", "-1", "1401", true, "[|0:00:00|#str_swf_vork3]\n^1#str_swf_damaged^0"},
	};
	for (const keysCase_t& c : cases) {
		SCOPED_TRACE(std::string(c.expansion ? c.expansion : "-") + " " + (c.difficulty ? c.difficulty : "-"));
		kuSaveGameDetails save = Save("x", 100, "", c.damaged);
		if (c.expansion != nullptr) {
			save.descriptors.Set("expansion", c.expansion);
		}
		if (c.difficulty != nullptr) {
			save.descriptors.Set("difficulty", c.difficulty);
		}
		if (c.version != nullptr) {
			save.descriptors.Set("saveVersion", c.version);
		}
		// The date line comes from the same function the panel uses, in whatever zone the test
		// runs, so this test needs no fixed one.
		EXPECT_EQ(kuMenuWidget_Shell_SaveInfo::Describe(save).c_str(),
		          std::string(Sys_TimeStampToStr(100)) + "\n" + c.tail);
	}
	kuLocalization::ClearDictionary();
}

TEST_F(ShellSaveLoadTest, AFormatFromALanguageFileFillsAtMostThreeStringsAndShowsOtherConversionsAsWritten) {
	// Only a bare %s takes a string, and only three times; %% gives one percent sign. Everything
	// else, such as %n, %*s or a lone % at the end, is copied as it stands, so a language file
	// cannot make the panel read arguments that were never passed.
	struct formatCase_t {
		const char* format;
		const char* shown;
	} cases[] = {
	    {"%s, %s, %s", "a, b, c"},
	    {"%s %s %s %s", "a b c %s"},
	    {"%d %n %x %s", "%d %n %x a"},
	    {"100%% %s", "100% a"},
	    {"%", "%"},
	    {"end %", "end %"},
	    {"%s%s", "ab"},
	    {"", ""},
	    {"%*s %.999999s %s", "%*s %.999999s a"},
	};
	for (const formatCase_t& c : cases) {
		SCOPED_TRACE(c.format);
		EXPECT_EQ(kuMenuWidget_Shell_SaveInfo::FormatInfo(c.format, "a", "b", "c").c_str(), std::string(c.shown));
	}
	// A null format gives an empty text.
	EXPECT_EQ(kuMenuWidget_Shell_SaveInfo::FormatInfo(nullptr, "a", "b", "c").c_str(), std::string());
}

// Needs no shell or movie, so it runs outside the fixture. The widget has four slots, 0 to 3, and
// FindFreeSpot does two things: it returns the lowest empty slot and also selects it.
TEST(ShellItemAssignmentTest, IconsFillTheirSlotsAndTheFirstFreeOneIsSelected) {
	kuMenuWidget_ItemAssignment slots;
	const kuMaterial* icon = reinterpret_cast<const kuMaterial*>(&slots);  // only compared, never drawn
	EXPECT_EQ(slots.FindFreeSpot(), 0);
	// Indexes outside 0 to 3 are ignored, which the loop below confirms by finding the four slots
	// still empty.
	for (int index : {-1, 4, 100}) {
		slots.SetIcon(index, icon);
	}
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(slots.GetIcon(i), nullptr) << i;
	}
	slots.SetIcon(0, icon);
	slots.SetIcon(1, icon);
	EXPECT_EQ(slots.FindFreeSpot(), 2);
	EXPECT_EQ(slots.GetSlotIndex(), 2);
	slots.SetIcon(1, nullptr);
	EXPECT_EQ(slots.FindFreeSpot(), 1);
	// all four taken: 3 comes back and the selection stays
	slots.SetIcon(1, icon);
	slots.SetIcon(2, icon);
	slots.SetIcon(3, icon);
	// The return value alone does not tell a full widget from one whose slot 3 is free. The
	// selection does: it stays at 1, where the last successful search left it.
	EXPECT_EQ(slots.FindFreeSpot(), 3);
	EXPECT_EQ(slots.GetSlotIndex(), 1);
	slots.Update();  // without a movie it draws nothing
}

// ---- the load screen

TEST_F(ShellSaveLoadTest, TheLoadListShowsTheSavesNewestFirstWithTheirPrefixesAndPrompts) {
	Open(false);
	kuSaveGameDetails newer = Save("GAME-new", 50, "Base");
	// One above the 1400 of the next save, which is enough for its row to show the version warning
	// instead of the map name.
	newer.descriptors.Set("saveVersion", "1401");
	kuSaveGameDetails exact = Save("GAME-exact", 40, "Exact");
	exact.descriptors.Set("saveVersion", "1400");
	// By date the mixed listing runs autosave, bad (60), GAME-new (50), GAME-exact (40), quick
	// (30), b (20), a (10), Autosave2 (5). The autosave's date is 2 to the power of 40, whose low
	// 32 bits are zero, so a comparison cut to 32 bits would put it last instead of first.
	// Autosave2 has no map name and gives an empty row.
	struct listCase_t {
		const char* what;
		std::vector<kuSaveGameDetails> saves;
		bool working;
		strings_t rows;
		bool prompts;
	} cases[] = {
	    {"none", {}, false, {"#str_no_saves_found"}, false},
	    {"listed in any order",
	     {Save("b", 20, "Bmap"), Save("quick", 30, "Q"), Save("a", 10, "Amap"), Save("autosave", (int64_t)1 << 40, "A"),
	      Save("Autosave2", 5), newer, exact, Save("bad", 60, "Bad", true)},
	     false,
	     {"^3A", "^1#str_swf_corrupt_file", "^1#str_swf_wrong_version", "Exact", "^6Q", "Bmap", "Amap", ""},
	     true},
	    {"while the manager works", Saves(3), true, {"#str_dlg_refreshing"}, false},
	};
	for (const listCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		net.saves = c.saves;
		net.manager.working = c.working;
		// Leaving for the root screen and coming back makes the load screen build its rows from
		// the new listing and the manager's state.
		ShowSlot(SHELL_SCREEN_ROOT);
		ShowSlot(SHELL_SCREEN_LOAD);
		EXPECT_EQ(Rows(Load()->GetOptions()), c.rows);
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2), "#str_00395/15");
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1), c.prompts ? "#str_02187/11" : "/0");
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY3), c.prompts ? "#str_02315/12" : "/0");
		kuSWFTextInstance* heading = shell.GetGUI()->GetRootObject().GetNestedText("menuLoad", "info", "txtHeading");
		ASSERT_NE(heading, nullptr);
		EXPECT_STREQ(heading->GetText().c_str(), "#str_02187");
		// with nothing to load, presses do nothing
		if (!c.prompts) {
			// Still reported as handled, because the screen is showing; what counts is that no
			// command and no dialog follow.
			EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED, 0));
			EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED));
			EXPECT_EQ(commandsRun, strings_t{});
			EXPECT_EQ(Queue(), "");
		}
	}
	net.manager.working = false;
	// the PC layout writes no prompt labels, and the delete button shows its own
	shell.SetPlatformTo(2);
	net.saves = Saves(2);
	// Rewrites rows and prompts in place, without leaving the screen.
	Load()->UpdateSaveEnumerations();
	// The action stays bound although the label is gone, so the button works in this layout too.
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1), "/11");
	EXPECT_STREQ(Load()->GetDeleteButton()->GetLabel().c_str(), "#str_02315");
	shell.SetPlatformTo(0);
	Load()->UpdateSaveEnumerations();
	EXPECT_STREQ(Load()->GetDeleteButton()->GetLabel().c_str(), "");
}

TEST_F(ShellSaveLoadTest, APressFocusesARowAndASecondLoadsItAskingFirstOnlyOverALivingPlayer) {
	// Only a running game with a living player has progress to lose, so only that case gets a
	// question.
	struct loadCase_t {
		const char* what;
		bool inGame, dead;
		const char* dialog;
	} cases[] = {
	    {"front end", false, false, ""},
	    {"running game", true, false, "GDM_SP_LOAD_SAVE"},
	    {"running game, dead player", true, true, ""},
	};
	for (const loadCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		shell.Cleanup();
		Open(c.inGame);
		shell.dead = c.dead;
		// Listed newest first as three, two, one, so row 2 is the save "one".
		net.saves = {Save("one", 10), Save("two", 20), Save("three", 30)};
		ShowSlot(SHELL_SCREEN_LOAD);
		EXPECT_STREQ(Load()->GetBackButton()->GetLabel().c_str(),
		             c.inGame ? "#str_swf_pause_menu" : "#str_swf_campaign");
		// the first press on row 2 only focuses it
		EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED, 2));
		EXPECT_EQ(Load()->GetOptions()->GetViewIndex(), 2);
		EXPECT_EQ(Load()->GetOptions()->GetFocusIndex(), 2);
		EXPECT_EQ(commandsRun, strings_t{});
		EXPECT_EQ(Queue(), "");
		// The same action again, but now the row is already in focus, so this press loads.
		EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED, 2));
		EXPECT_EQ(Queue(), c.dialog);
		if (Queue() == "") {
			EXPECT_EQ(commandsRun, strings_t{"loadgame one"});
		} else {
			EXPECT_EQ(commandsRun, strings_t{});
			Answer(false);
			EXPECT_EQ(commandsRun, strings_t{});
			// Without a row number the press goes to the focused row, so no first focusing press
			// is needed.
			EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED));
			Answer(true);
			EXPECT_EQ(commandsRun, strings_t{"loadgame one"});
		}
		EXPECT_EQ(Queue(), "");
		commandsRun.clear();
		DropDialogs();
	}
}

TEST_F(ShellSaveLoadTest, ADamagedSaveIsOfferedForDeletionAndOnlyThatFolderGoes) {
	Open(false);
	// The damaged save is the newer one and so is row 0, where the focus starts.
	net.saves = {Save("good", 10), Save("bad", 20, "", true)};
	ShowSlot(SHELL_SCREEN_LOAD);
	EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED));
	EXPECT_EQ(commandsRun, strings_t{});
	ASSERT_EQ(Queue(), "GDM_LOAD_DAMAGED_FILE");
	// A look at the newest dialog; the reference is not used after Answer, which changes the
	// queue.
	const kuDialogInfo& info = dialog.Queued(0);
	EXPECT_EQ(info.type, DIALOG_DYNAMIC);
	EXPECT_FALSE(info.pause);
	// the second button cancels; the first asks about the deletion, whose accept deletes the damaged save
	ASSERT_NE(info.cancelCallBack, nullptr);
	Answer(false);
	EXPECT_EQ(Queue(), "");
	EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED));
	// Accepting only moves on to a second question. Nothing is deleted until that one is accepted
	// too.
	Answer(true);
	ASSERT_EQ(Queue(), "GDM_DELETE_SAVE");
	Answer(true);
	EXPECT_EQ(net.deleted, strings_t{"bad"});
	EXPECT_EQ(net.saves.size(), 1u);
	EXPECT_EQ(commandsRun, strings_t{});
}

TEST_F(ShellSaveLoadTest, DeletingTheLastRowMovesTheFocusToTheNewLastRow) {
	Open(false);
	// Twelve saves list as s11 down to s0, so row 11 is s0.
	net.saves = Saves(12);
	ShowSlot(SHELL_SCREEN_LOAD);
	kuMenuWidget_DynamicList* options = Load()->GetOptions();
	// the oldest save is the last row, past the first window of ten
	options->SetViewIndex(11);
	// The window starts at the last row itself. After the deletion index and offset both have to
	// drop from 11 to 10, which leaves the focus on child 10 - 10 = 0.
	options->SetViewOffset(11);
	EXPECT_TRUE(Act(Load(), WIDGET_ACTION_SECONDARY));
	ASSERT_EQ(Queue(), "GDM_DELETE_SAVE");
	Answer(true);
	EXPECT_EQ(net.deleted, strings_t{"s0"});
	// The listing has changed behind the screen, and this call makes the shell bring its rows up
	// to date.
	shell.UpdateSavedGames();
	EXPECT_EQ(options->NumRows(), 11);
	EXPECT_EQ(options->GetViewIndex(), 10);
	EXPECT_EQ(options->GetViewOffset(), 10);
	EXPECT_EQ(options->GetFocusIndex(), 0);
	// cancelling deletes nothing
	EXPECT_TRUE(Act(Load(), WIDGET_ACTION_SECONDARY));
	Answer(false);
	EXPECT_EQ(net.deleted, strings_t{"s0"});
}

TEST_F(ShellSaveLoadTest, BackLeadsToThePauseMenuInARunningGameElseToTheCampaign) {
	for (bool running : {false, true}) {
		SCOPED_TRACE(running);
		shell.Cleanup();
		Open(running);
		shell.running = running;
		ShowSlot(SHELL_SCREEN_LOAD);
		EXPECT_TRUE(Act(Load(), WIDGET_ACTION_GO_BACK));
		// Only the request is checked here; the load screen stays the active one until the Update
		// below.
		EXPECT_EQ(shell.NextScreen(), running ? SHELL_SCREEN_ROOT : SHELL_SCREEN_CAMPAIGN);
		// while another screen shows, nothing is the load screen's
		shell.Update();
		EXPECT_FALSE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED));
	}
}

TEST_F(ShellSaveLoadTest, ASaveFinishingWhileADialogIsUpLeavesTheAnswerOnTheChosenFolder) {
	// the load screen's delete
	Open(true);
	// The rows are c, b, a, so view index 1 is "b".
	net.saves = {Save("a", 10), Save("b", 20), Save("c", 30)};
	ShowSlot(SHELL_SCREEN_LOAD);
	Load()->GetOptions()->SetViewIndex(1);  // "b"
	EXPECT_TRUE(Act(Load(), WIDGET_ACTION_SECONDARY));
	// a new save lands, newest, while the question is up: every row moves down
	net.saves.push_back(Save("d", 40));
	// The rows are now d, c, b, a and index 1 shows "c". An answer that went by the row would
	// delete the wrong save, so the folder has to be fixed when the question is asked.
	shell.UpdateSavedGames();
	Answer(true);
	EXPECT_EQ(net.deleted, strings_t{"b"});
	// an answer about a save that went meanwhile touches nothing
	Load()->GetOptions()->SetViewIndex(0);  // "d"
	EXPECT_TRUE(Act(Load(), WIDGET_ACTION_SECONDARY));
	// After "b" went, the listing is a, c, d, so place 2 is "d", the save the question is about.
	net.saves.erase(net.saves.begin() + 2);
	shell.UpdateSavedGames();
	Answer(true);
	EXPECT_EQ(net.deleted, strings_t{"b"});

	// the load question answered after its save went loads nothing
	net.saves = {Save("a", 10), Save("b", 20)};
	shell.UpdateSavedGames();
	// Called directly for row 0. The player is alive in a running game, so it has to ask first.
	Load()->LoadGame(0);  // "b"
	ASSERT_EQ(Queue(), "GDM_SP_LOAD_SAVE");
	net.saves.pop_back();
	shell.UpdateSavedGames();
	Answer(true);
	EXPECT_EQ(commandsRun, strings_t{});

	// the save screen's overwrite and delete
	net.saves = {Save("a", 10), Save("b", 20), Save("c", 30)};
	ShowSlot(SHELL_SCREEN_ROOT);
	ShowSlot(SHELL_SCREEN_SAVE);
	kuMenuWidget_DynamicList* options = SaveScreen()->GetOptions();
	// The focus is put on row 2 beforehand, so that the press below counts as the second one and
	// asks.
	options->SetViewIndex(2);  // the new-save row, then "c", "b"
	options->SetFocusIndex(2);
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_PRESS_FOCUSED, 2));
	ASSERT_EQ(Queue(), "GDM_OVERWRITE_SAVE");
	net.saves.push_back(Save("d", 40));
	shell.UpdateSavedGames();
	Answer(true);
	EXPECT_EQ(commandsRun, strings_t{"savegame b"});
	EXPECT_EQ(Queue(), "GDM_SAVING");
	DropDialogs();
	commandsRun.clear();
	// row 2 shows "c" now that "d" leads; "e" landing moves it again before the answer
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_SECONDARY));
	net.saves.push_back(Save("e", 50));
	shell.UpdateSavedGames();
	Answer(true);
	// The "b" comes from the load screen's part at the start of this test; only "c" is new.
	EXPECT_EQ(net.deleted, strings_t({"b", "c"}));
	EXPECT_EQ(commandsRun, strings_t{});
}

TEST_F(ShellSaveLoadTest, AFolderNameFromDiskReachesTheConsoleAsOneQuotedArgumentOrNotAtAll) {
	// A semicolon or a line break would end the console command and start another, and a quote
	// would close the argument early. Such names are refused as a whole with one warning, while a
	// blank is no obstacle.
	struct nameCase_t {
		const char* folder;
		bool queued;
	} cases[] = {{"two words", true}, {"x;quit", false}, {"x\"; quit \"", false}, {"line\nquit", false}};
	for (const nameCase_t& c : cases) {
		SCOPED_TRACE(c.folder);
		shell.Cleanup();
		Open(false);
		net.saves = {Save(c.folder, 10)};
		ShowSlot(SHELL_SCREEN_LOAD);
		// Warnings from opening the shell do not count, only those of the press.
		testCommon.warnings.clear();
		EXPECT_TRUE(Act(Load(), WIDGET_ACTION_PRESS_FOCUSED));
		EXPECT_EQ(commandsRun, c.queued ? strings_t{std::string("loadgame ") + c.folder} : strings_t{});
		EXPECT_EQ(testCommon.warnings.size(), c.queued ? 0u : 1u);
		commandsRun.clear();
		// the overwrite question of the save screen
		shell.Cleanup();
		Open(true);
		ShowSlot(SHELL_SCREEN_SAVE);
		// Row 1 is the first save below the new-save row, so this leads to the overwrite question
		// for the folder.
		SaveScreen()->SaveGame(1);
		Answer(true);
		EXPECT_EQ(commandsRun, c.queued ? strings_t{std::string("savegame ") + c.folder} : strings_t{});
		// The saving notice goes up only when a command was really queued; after a refused name it
		// would have nothing to wait for.
		EXPECT_EQ(Queue(), c.queued ? "GDM_SAVING" : "");
		DropDialogs();
		commandsRun.clear();
	}
}

// ---- the save screen

TEST_F(ShellSaveLoadTest, ANewSaveTakesTheLowestFreeNumberOfItsFolderNames) {
	// Numbers count modulo 64, so vork3_64 takes 0. A repeated prefix is skipped, a missing one is
	// accepted, and 1.5 counts as 1. Negative numbers, digit runs too long for the range and names
	// with letters in the number take nothing. Folders found on disk are joined with those in the
	// listing, so a save that was not listed is not overwritten.
	struct numberCase_t {
		const char* what;
		strings_t folders;
		strings_t onDisk;
		const char* folder;
	} cases[] = {
	    {"no saves", {}, {}, "vork3_0"},
	    {"0, 1 and 3, the last in capitals", {"vork3_0", "vork3_1", "VORK3_3"}, {}, "vork3_2"},
	    {"0 and 64 both take 0", {"vork3_0", "vork3_64"}, {}, "vork3_1"},
	    {"the prefix repeated, a fraction", {"vork3_vork3_0", "vork3_1.5"}, {}, "vork3_2"},
	    {"no prefix", {"0", "1"}, {}, "vork3_2"},
	    {"negative numbers take nothing", {"vork3_-5", "vork3_-64", "-1"}, {}, "vork3_0"},
	    {"long digit runs take nothing", {"vork3_99999999999999999999", "vork3_4294967296"}, {}, "vork3_0"},
	    {"leading zeros", {"vork3_000000000000000000001", "vork3_00"}, {}, "vork3_2"},
	    {"names that are no number", {"vork3_1a", "vork3_x1", "quick", "autosave"}, {}, "vork3_0"},
	    {"a failed listing: the folders on disk", {}, {"vork3_0", "vork3_1"}, "vork3_2"},
	    {"a folder the listing missed", {"vork3_0"}, {"vork3_1"}, "vork3_2"},
	};
	for (const numberCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		net.saves.clear();
		for (const std::string& f : c.folders) {
			net.saves.push_back(Save(f.c_str(), 1));
		}
		for (const std::string& f : c.onDisk) {
			// The folder exists on disk only and is not put into net.saves, which stands for a
			// listing that failed or missed it.
			PutWritten("savegame/GAME-" + f + "/game.details", "{}\n");
		}
		EXPECT_STREQ(kuMenuScreen_Shell_Save::NewSaveFolder().c_str(), c.folder);
		// The folders have to go again, or the next case would find their numbers taken.
		for (const std::string& f : c.onDisk) {
			(void)system(("rm -rf '" + root + "/S/base/savegame/GAME-" + f + "'").c_str());
		}
	}
	// every number of 0 to 63 taken: 64
	net.saves.clear();
	// With all 64 numbers in use the search falls through and returns 64, a name not yet taken as
	// such.
	for (int i = 0; i < 64; i++) {
		net.saves.push_back(Save(("vork3_" + std::to_string(i)).c_str(), i));
	}
	EXPECT_STREQ(kuMenuScreen_Shell_Save::NewSaveFolder().c_str(), "vork3_64");
}

TEST_F(ShellSaveLoadTest, TheNewSaveRowLeadsUntilFifteenSavesBesideTheAutosave) {
	Open(true);
	// The autosave does not count towards the limit of fifteen, but the quick save does and is
	// listed. The row count is the listed saves plus one for the new-save row while the list is
	// not full: 14 + 1 = 15, 15 + 0 = 15, 16 + 0 = 16.
	struct fullCase_t {
		const char* what;
		std::vector<kuSaveGameDetails> saves;
		bool full;
		int rows;
	} cases[] = {
	    {"none", {}, false, 1},
	    {"fourteen", Saves(14), false, 15},
	    {"fourteen and the autosave", Saves(14, true), false, 15},
	    {"fifteen", Saves(15), true, 15},
	    {"fifteen and the autosave", Saves(15, true), true, 15},
	    {"fifteen and the quick save",
	     [] {
		     std::vector<kuSaveGameDetails> s = Saves(15);
		     s.push_back(Save("quick", 500, "Q"));
		     return s;
	     }(),
	     true, 16},
	};
	for (const fullCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		net.saves = c.saves;
		ShowSlot(SHELL_SCREEN_ROOT);
		ShowSlot(SHELL_SCREEN_SAVE);
		EXPECT_EQ(kuMenuScreen_Shell_Save::ListFull(), c.full);
		const strings_t rows = Rows(SaveScreen()->GetOptions());
		ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
		EXPECT_EQ(rows[0] == "#str_swf_new_save_game", !c.full);
		// The autosave's map is "auto" and its row prefix ^3, so this text would mean it had
		// slipped into the list.
		for (const std::string& row : rows) {
			EXPECT_NE(row, "^3auto");
		}
		EXPECT_EQ(SaveScreen()->GetSortedSaves().Num(), c.rows - (c.full ? 0 : 1));
	}
	// deleting one of fifteen brings the row back
	net.saves = Saves(15);
	SaveScreen()->UpdateSaveEnumerations();
	// Without a new-save row the list runs s14, s13, s12, s11, so row 3 is s11.
	SaveScreen()->GetOptions()->SetViewIndex(3);
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_SECONDARY));
	Answer(true);
	EXPECT_EQ(net.deleted, strings_t{"s11"});
	shell.UpdateSavedGames();
	EXPECT_EQ(Rows(SaveScreen()->GetOptions())[0], "#str_swf_new_save_game");
}

TEST_F(ShellSaveLoadTest, TheSaveRowsSaveNewOrAskBeforeOverwritingAndOnlySaveRowsOfferDeletion) {
	Open(true);
	// The folders hold the numbers 0 and 2, so a new save has to take the gap and become vork3_1.
	net.saves = {Save("vork3_0", 10, "M0"), Save("vork3_2", 20, "M2")};
	ShowSlot(SHELL_SCREEN_SAVE);
	kuSWFTextInstance* heading = shell.GetGUI()->GetRootObject().GetNestedText("menuSave", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	EXPECT_STREQ(heading->GetText().c_str(), "#str_02179");
	EXPECT_STREQ(SaveScreen()->GetBackButton()->GetLabel().c_str(), "#str_swf_pause_menu");
	EXPECT_EQ(Rows(SaveScreen()->GetOptions()), (strings_t{"#str_swf_new_save_game", "M2", "M0"}));
	// the new-save row: a save prompt, no delete prompt
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1), "#str_02179/11");
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY3), "/0");
	// The focus already stands on row 0, so one press saves at once. A new folder overwrites
	// nothing and needs no question.
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_PRESS_FOCUSED, 0));
	EXPECT_EQ(commandsRun, strings_t{"savegame vork3_1"});
	EXPECT_EQ(Queue(), "GDM_SAVING");
	DropDialogs();
	commandsRun.clear();
	// a delete on the new-save row asks, and its accept deletes nothing
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_SECONDARY));
	Answer(true);
	EXPECT_EQ(net.deleted, strings_t{});
	// a save row: the first press focuses, the second asks; cancel saves nothing
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_PRESS_FOCUSED, 2));
	EXPECT_EQ(Queue(), "");
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY3), "#str_02315/12");
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_PRESS_FOCUSED, 2));
	ASSERT_EQ(Queue(), "GDM_OVERWRITE_SAVE");
	Answer(false);
	EXPECT_EQ(commandsRun, strings_t{});
	EXPECT_EQ(Queue(), "");
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_PRESS_FOCUSED));
	Answer(true);
	EXPECT_EQ(commandsRun, strings_t{"savegame vork3_0"});
	DropDialogs();
	commandsRun.clear();
	// while the manager works: one row, no prompts but back, presses ignored
	net.manager.working = true;
	SaveScreen()->UpdateSaveEnumerations();
	EXPECT_EQ(Rows(SaveScreen()->GetOptions()), strings_t{"#str_dlg_refreshing"});
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1), "/0");
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY3), "/0");
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_PRESS_FOCUSED));
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_PRESS_FOCUSED, 0));
	EXPECT_EQ(commandsRun, strings_t{});
	EXPECT_EQ(Queue(), "");
	net.manager.working = false;
	// back: always the pause menu
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_ROOT);
}

TEST_F(ShellSaveLoadTest, DeletingTheLastRowOfAListThatStaysFullFocusesTheNewLastRow) {
	Open(true);
	std::vector<kuSaveGameDetails> saves = Saves(15);
	// The quick save is the newest, so sixteen rows run from quick over s14 down to s0, and row 15
	// is s0.
	saves.push_back(Save("quick", 500));
	net.saves = saves;
	ShowSlot(SHELL_SCREEN_SAVE);
	kuMenuWidget_DynamicList* options = SaveScreen()->GetOptions();
	options->SetViewIndex(15);
	// The window then covers rows 6 to 15, with the last row at its lower edge.
	options->SetViewOffset(6);
	EXPECT_TRUE(Act(SaveScreen(), WIDGET_ACTION_SECONDARY));
	Answer(true);
	EXPECT_EQ(net.deleted, strings_t{"s0"});
	shell.UpdateSavedGames();
	// Fourteen numbered saves and the quick save still make fifteen, so no new-save row appears to
	// make up for the lost one and the index has to step back to 14.
	EXPECT_TRUE(kuMenuScreen_Shell_Save::ListFull());
	EXPECT_EQ(options->NumRows(), 15);
	EXPECT_EQ(options->GetViewIndex(), 14);
	EXPECT_EQ(options->GetFocusIndex(), 14 - options->GetViewOffset());
}

// ---- the pause screen

class ShellPauseTest : public ShellSaveLoadTest {
protected:
	void OpenPause(bool dead, bool multiplayer, int demo) {
		// Demo mode, death and multiplayer decide which options are listed, so all three are set
		// before the screen is opened.
		cvarSystem->SetCVarInteger("g_demoMode", demo);
		shell.Cleanup();
		shell.dead = dead;
		shell.multiplayer = multiplayer;
		Open(true);
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_ROOT);
		// Looked up again after each opening, because Cleanup has taken the earlier screens down.
		pause = dynamic_cast<kuMenuScreen_Shell_Pause*>(shell.GetMenuScreen(SHELL_SCREEN_ROOT));
		ASSERT_NE(pause, nullptr);
	}
	// Each row as "label code description".
	strings_t Options() {
		strings_t out;
		kuMenuWidget_DynamicList* options = pause->GetOptions();
		for (int i = 0; i < options->NumRows(); i++) {
			kuMenuWidget_Button& button = dynamic_cast<kuMenuWidget_Button&>(options->GetChildByIndex(i));
			const kuWidgetActions actions = button.GetEventActions(WIDGET_EVENT_PRESS);
			std::string code = "-";
			// A row whose press is not exactly one command action shows "-", so a wrong binding
			// turns up as a readable difference.
			if (actions.Num() == 1 && actions[0].GetType() == WIDGET_ACTION_COMMAND) {
				code = std::to_string(actions[0].GetParms()[0].ToInteger());
			}
			out.push_back(std::string(options->GetRow(i)[0].c_str()) + " " + code + " " +
			              button.GetDescription().c_str());
		}
		return out;
	}
	kuMenuScreen_Shell_Pause* pause = nullptr;
};

TEST_F(ShellPauseTest, TheOptionsFollowTheSituation) {
	// The middle number is the command code, so equal labels can hide different commands: restart
	// is 0 in the living demo case and 1 in the dead one, and exit is 3 there and 4 here. Death
	// removes resume in single player and in the demo but not in multiplayer, while the back
	// prompt goes in all three.
	struct situationCase_t {
		const char* what;
		bool dead, multiplayer;
		int demo;
		strings_t options;
		bool backPrompt;
	} cases[] = {
	    {"single player",
	     false,
	     false,
	     0,
	     {"#str_04106 5 #str_swf_resume_desc", "#str_02179 7 #str_02211", "#str_02187 6 #str_02213",
	      "#str_swf_settings 2 #str_02206", "#str_swf_exit_game 3 #str_swf_exit_game_desc"},
	     true},
	    {"single player, dead",
	     true,
	     false,
	     0,
	     {"#str_02187 6 #str_02213", "#str_swf_settings 2 #str_02206", "#str_swf_exit_game 3 #str_swf_exit_game_desc"},
	     false},
	    {"multiplayer",
	     false,
	     true,
	     0,
	     {"#str_04106 5 #str_swf_resume_desc", "#str_swf_settings 2 #str_02206",
	      "#str_swf_invite_friends_upper 9 #str_swf_invite_desc", "#str_swf_leave_game 4 #str_swf_exit_game_desc"},
	     true},
	    {"multiplayer, dead",
	     true,
	     true,
	     0,
	     {"#str_04106 5 #str_swf_resume_desc", "#str_swf_settings 2 #str_02206",
	      "#str_swf_invite_friends_upper 9 #str_swf_invite_desc", "#str_swf_leave_game 4 #str_swf_exit_game_desc"},
	     false},
	    // in demo mode the buttons keep the descriptions they had: a fresh shell has none
	    {"demo",
	     false,
	     true,
	     1,
	     {"#str_04106 5 ", "#str_swf_restart_map 0 ", "#str_swf_settings 2 ", "#str_swf_exit_game 3 "},
	     true},
	    {"demo, dead",
	     true,
	     false,
	     2,
	     {"#str_swf_restart_map 1 ", "#str_swf_settings 2 ", "#str_swf_exit_game 4 "},
	     false},
	};
	for (const situationCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		OpenPause(c.dead, c.multiplayer, c.demo);
		EXPECT_EQ(Options(), c.options);
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1), "#str_SWF_SELECT/11");
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2), c.backPrompt ? "#str_00395/1" : "/0");
	}
}

TEST_F(ShellPauseTest, TheFocusStaysOnAnOptionWhenTheOptionsGetFewer) {
	OpenPause(false, false, 0);
	kuMenuWidget_DynamicList* options = pause->GetOptions();
	// Row 4 is the exit option, the last of five. Once the player is dead there are three rows and
	// the index no longer exists, so the focus falls back to the first.
	options->SetViewIndex(4);
	options->SetFocusIndex(4);
	shell.dead = true;
	ShowSlot(SHELL_SCREEN_SAVE);
	ShowSlot(SHELL_SCREEN_ROOT);
	EXPECT_EQ(options->NumRows(), 3);
	EXPECT_EQ(options->GetViewIndex(), 0);
	EXPECT_EQ(options->GetFocusIndex(), 0);
	// a focus inside the rows stays
	options->SetViewIndex(2);
	options->SetFocusIndex(2);
	ShowSlot(SHELL_SCREEN_LOAD);
	ShowSlot(SHELL_SCREEN_ROOT);
	EXPECT_EQ(options->GetFocusIndex(), 2);
}

TEST_F(ShellPauseTest, EachCommandDoesWhatItSaysAndAnswersRunOnlyOnAccept) {
	// onAccept lists what has run by the end of a case. Code 1 has no dialog, so its restart runs
	// straight from the press, whereas code 0 runs the same command only after the answer.
	struct commandCase_t {
		int code;
		int nextScreen;
		const char* dialog;
		strings_t onAccept;
	} cases[] = {
	    {0, SHELL_SCREEN_ROOT, "GDM_SP_RESTART_SAVE", {"restartMap"}},
	    {1, SHELL_SCREEN_ROOT, "", {"restartMap"}},
	    {2, SHELL_SCREEN_SETTINGS, "", {}},
	    {3, SHELL_SCREEN_ROOT, "GDM_SP_QUIT_SAVE", {"disconnect"}},
	    {4, SHELL_SCREEN_ROOT, "GDM_SP_QUIT_SAVE", {"disconnect"}},
	    {5, SHELL_SCREEN_INVALID, "", {}},
	    {6, SHELL_SCREEN_LOAD, "", {}},
	    {7, SHELL_SCREEN_SAVE, "", {}},
	    {8, SHELL_SCREEN_ROOT, "", {}},
	    {9, SHELL_SCREEN_ROOT, "", {}},
	    {-1, SHELL_SCREEN_ROOT, "", {}},
	};
	OpenPause(false, false, 0);
	for (const commandCase_t& c : cases) {
		SCOPED_TRACE(c.code);
		// An earlier case may have asked for another screen. No Update follows in this loop, so
		// the pause screen stays active, and resetting the request is enough to start afresh.
		shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
		// A negative parm would make Act send no parameter at all, so the unknown command is sent
		// as 1000.
		EXPECT_TRUE(Act(pause, WIDGET_ACTION_COMMAND, c.code < 0 ? 1000 : c.code));
		EXPECT_EQ(shell.NextScreen(), c.nextScreen);
		EXPECT_EQ(Queue(), c.dialog);
		if (Queue() != "") {
			EXPECT_EQ(commandsRun, strings_t{});
			Answer(false);
			EXPECT_EQ(commandsRun, strings_t{});
			EXPECT_EQ(Queue(), "");
			// The cancelled question is gone, so it is asked a second time in order to accept it.
			EXPECT_TRUE(Act(pause, WIDGET_ACTION_COMMAND, c.code));
			Answer(true);
		}
		EXPECT_EQ(commandsRun, c.onAccept);
		EXPECT_EQ(Queue(), "");
		commandsRun.clear();
	}
	// Code 9 leaves no trace in dialogs or commands; the session's counter shows that it invited
	// once.
	EXPECT_EQ(net.invites, 1);
	// while another screen shows, nothing is the pause screen's
	ShowSlot(SHELL_SCREEN_LOAD);
	EXPECT_FALSE(Act(pause, WIDGET_ACTION_COMMAND, 7));
}

TEST_F(ShellPauseTest, TheExitQuestionInAMatchFollowsTheLobbySizeAndTheMatchFlag) {
	// The sterner question needs a match, at least two users and the lowest bit of the flags. 1
	// and 0x83 have that bit, 2 has not, and one user alone is not warned even with it set.
	struct exitCase_t {
		bool multiplayer;
		int users;
		int flags;
		const char* dialog;
	} cases[] = {
	    {false, 4, 1, "GDM_SP_QUIT_SAVE"},
	    {true, 1, 1, "GDM_MULTI_VDM_QUIT"},
	    {true, 2, 0, "GDM_MULTI_VDM_QUIT"},
	    {true, 2, 2, "GDM_MULTI_VDM_QUIT"},
	    {true, 2, 1, "GDM_MULTI_VDM_QUIT_LOSE_LEADERBOARDS"},
	    {true, 3, 0x83, "GDM_MULTI_VDM_QUIT_LOSE_LEADERBOARDS"},
	};
	for (const exitCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.users) + " users, flags " + std::to_string(c.flags));
		OpenPause(false, c.multiplayer, 0);
		// The lobby belongs to the fixture's session, so the users of the previous case have to go
		// first.
		net.lobby.users.clear();
		for (int i = 0; i < c.users; i++) {
			net.lobby.AddUser(i + 1, "user" + std::to_string(i), i);
		}
		net.lobby.parms.matchFlags = static_cast<uint8_t>(c.flags);
		// Calls the handler directly, since only the choice of question is of interest here.
		pause->HandleExitGameBtn();
		EXPECT_EQ(Queue(), c.dialog);
		Answer(false);
		EXPECT_EQ(commandsRun, strings_t{});
		pause->HandleExitGameBtn();
		Answer(true);
		EXPECT_EQ(commandsRun, strings_t{"disconnect"});
		commandsRun.clear();
		DropDialogs();
	}
}

}  // namespace

// ---- the shipped data (tools/make_ui_data.py writes it into base/ at build time)

TEST_F(ShellSaveLoadTest, TheShippedTextsLoadAndTheirInformationFormatTakesThreeStrings) {
	const bytes_t lang = ReadHostFile("base/strings/english_saves.lang");
	ASSERT_FALSE(lang.empty()) << "base/strings/english_saves.lang is made by the build";
	kuLocalization::ClearDictionary();
	ASSERT_TRUE(
	    kuLocalization::LoadDictionary(lang.data(), static_cast<int>(lang.size()), "strings/english_saves.lang"));
	const std::string format = kuLocalization::GetString("#str_swf_save_info_format");
	int strings = 0;
	for (size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 1)) {
		// For a percent sign at the very end, at + 1 is the string's length, where a std::string
		// gives a null character. The check then fails cleanly instead of reading outside.
		EXPECT_EQ(format[at + 1], 's') << format;
		strings++;
	}
	EXPECT_EQ(strings, 3) << format;
	for (const char* key : {"#str_no_saves_found", "#str_swf_new_save_game", "#str_04106", "#str_swf_exit_game"}) {
		// A key without an entry comes back as itself, so any other text means the entry is there.
		EXPECT_STRNE(kuLocalization::GetString(key), key);
	}
	kuLocalization::ClearDictionary();
}

// The movie's "closeMenu", counted.
class CountingClose : public kuSWFScriptFunction_RefCounted {
public:
	explicit CountingClose(int& calls) : calls(calls) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		calls++;
		return kuSWFScriptVar();
	}
	int& calls;
};

TEST_F(ShellSaveLoadTest, TheShippedPauseMenuClosesOnceItsBackdropHasRolledOff) {
	Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
	const bytes_t movie = ReadHostFile("base/swf/pause.swf");
	ASSERT_FALSE(movie.empty()) << "base/swf/pause.swf is made by the build";
	// Takes the place of the fixture movie SetUp stored under this name, so it has to happen
	// before Open.
	PutGameFile("swf/pause.swf", movie);
	Open(true);
	int closes = 0;
	// Set after Open, because the movie's global object is there only once the movie is loaded.
	shell.GetGUI()->GetGlobal()->Set("closeMenu", kuSWFScriptVar(new CountingClose(closes)));
	// resume: the shell hides its screen and rolls the backdrop off, whose last frame closes the menu
	ShowSlot(SHELL_SCREEN_ROOT);
	// Command 5 is resume. It must not close the menu itself, or the backdrop would have no time
	// to roll off.
	EXPECT_TRUE(Act(shell.GetMenuScreen(SHELL_SCREEN_ROOT), WIDGET_ACTION_COMMAND, 5));
	EXPECT_EQ(closes, 0);
	shell.Update();
	kuSWFSpriteInstance* backdrop = shell.GetGUI()->GetRootObject().GetNestedSprite("pause_bg");
	ASSERT_NE(backdrop, nullptr);
	// Runs the actions of the frame the backdrop has reached, without waiting for the movie's time
	// to pass.
	backdrop->RunActions();
	EXPECT_EQ(closes, 1);
	// the backdrop's other frames close nothing
	backdrop->PlayFrame("rollOn");
	backdrop->RunActions();
	EXPECT_EQ(closes, 1);
}
