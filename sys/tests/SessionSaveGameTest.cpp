// Saves through the session: save, load, list and delete on the "Savegame"
// worker with "game.details" as INI text under "GAME-" folders, the list the
// menus show, the version and checksum outcomes, refused requests, the test
// commands and the sign-in events that list the saves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "framework/files/tests/GameFolders.h"
#include "sys/SaveGameManager.h"
#include "sys/SaveGameThread.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

// The engine core's completion hooks, in the order they came.
class kuHookCommon : public kuTestCommon {
public:
	// Holds copies taken while the hook runs, because the parameters arrive by reference and
	// belong to the session.
	struct hook_t {
		std::string name;
		int errorCode;
		std::string slot;
		bool damaged;
	};
	void OnSaveCompleted(kuSaveLoadParms& parms) override { Record("save", parms); }
	void OnLoadCompleted(kuSaveLoadParms& parms) override { Record("load", parms); }
	void OnLoadFilesCompleted(kuSaveLoadParms& parms) override { Record("files", parms); }
	void OnEnumerationCompleted(kuSaveLoadParms& parms) override { Record("list", parms); }
	void OnDeleteCompleted(kuSaveLoadParms& parms) override { Record("delete", parms); }
	void Record(const char* name, kuSaveLoadParms& parms) {
		hooks.push_back({name, parms.errorCode, parms.description.slotName.c_str(), parms.description.damaged});
	}
	// Joins the hook names with spaces, so one comparison checks both which hooks came and their
	// order: a successful load reads "load files".
	std::string Names() const {
		std::string out;
		for (const hook_t& h : hooks) {
			out += (out.empty() ? "" : " ") + h.name;
		}
		return out;
	}

	std::vector<hook_t> hooks;
};

// One object serves all the tests here, as the global common pointer is aimed at it; SetUp empties
// its records each time.
kuHookCommon hookCommon;

class SessionSaveGameTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("session_saves");
		UseFolders();
		// The restart comes after UseFolders, so that the file system starts on this test's
		// folders.
		fileSystem->Restart();
		cvarSystem->SetCVarBool("saveGame_enable", true);
		cvarSystem->SetCVarBool("saveGame_checksum", true);
		cvarSystem->SetCVarInteger("savegame_error", 0);
		cvarSystem->SetCVarInteger("savegame_winInduceDelay", 0);
		previousCommon = common;
		common = &hookCommon;
		// Everyone is signed out first, so that registering device 0 is a fresh sign-in and sets
		// off the profile load and the listing.
		session->GetSignInManager().RemoveAllLocalUsers();
		session->GetSignInManager().RegisterLocalUser(0);
		// the sign-in loads the profile (a first start writes it) and lists the saves
		PumpIdle();
		// Cleared only once the manager is idle; otherwise the hooks of the sign-in's own work
		// would be counted as the test's.
		hookCommon.hooks.clear();
		hookCommon.prints.clear();
	}
	void TearDown() override {
		// A test that stopped halfway may leave the delay set, which would slow the pumping below.
		// The manager must be idle before common is put back, since completions still running
		// report through it, and the folders go last, once the file system no longer uses them.
		cvarSystem->SetCVarInteger("savegame_winInduceDelay", 0);
		PumpIdle();
		session->GetSignInManager().RemoveAllLocalUsers();
		PumpIdle();
		common = previousCommon;
		RestorePaths();
		fileSystem->Restart();
		RemoveFolders();
	}

	static kuSaveGameManagerLocal& Manager() {
		// The cast is unchecked and relies on the session handing out the local manager; Pump and
		// the queue count are reached through it.
		return *static_cast<kuSaveGameManagerLocal*>(session->GetSaveGameManager());
	}
	// Pumps until nothing runs or waits; fails after the long bound rather than hanging.
	static void PumpIdle() {
		const int start = Sys_Milliseconds();
		// Both conditions are needed: a processor can sit in the queue while nothing is being
		// worked on. Completions are delivered by Pump, so sleeping alone would never finish the
		// work. FAIL leaves only this function, and the calling test goes on.
		while (Manager().IsWorking() || Manager().NumQueuedProcessors() > 0) {
			Manager().Pump();
			Sys_Sleep(1);
			if (Sys_Milliseconds() - start > LONG_TIMEOUT_MS) {
				FAIL() << "the save-game manager never went idle";
			}
		}
	}

	static kuSaveGameDetails Details(const char* map, const char* version = "1400") {
		kuSaveGameDetails details;
		details.descriptors.Set("mapName", map);
		details.descriptors.Set("saveVersion", version);
		// The checksum goes in last, because it is worked out over the pairs already present.
		// Changing a pair afterwards, as some tests do on purpose, makes the details fail their
		// check. Version "1400" loads normally here, while "1401" counts as newer.
		details.descriptors.Set("checksum", va("%i", details.descriptors.Checksum()));
		return details;
	}
	// Saves two binary game files with these contents under the folder and waits.
	int Save(const char* folder, const char* map = "Test Box", const char* state = "the game's state") {
		kuFile_SaveGame game("gamedata.save", SAVEGAMEFILE_BINARY);
		game.Write(state, (int)strlen(state));
		kuFile_SaveGame strings("gamedata.strings", SAVEGAMEFILE_BINARY);
		strings.Write("strings", 7);
		// The session adds the "GAME-" prefix, so the folder is passed without it. Both files live
		// on this stack, which is fine because the synchronous call returns only after the save is
		// done. The result is 0 on failure.
		return session->SaveGameSync(folder, {&game, &strings}, Details(map));
	}
	// A "game.details" of our own, dated; nothing else in the folder.
	void PutDetails(const char* folder, const kuDict& pairs, time_t date) {
		kuFile_Memory text("game.details");
		pairs.WriteToIniFile(&text);
		// Unlike Save, this takes the folder name with its "GAME-" prefix. It writes behind the
		// session's back, so the session's list keeps what it had until the next listing.
		const std::string rel = std::string("S/base/savegame/") + folder + "/game.details";
		Put(rel, std::string(text.GetDataPtr(), text.Length()));
		// The listing sorts by date, so the file's time is set explicitly instead of relying on
		// how quickly the files were written.
		const struct utimbuf times = {date, date};
		ASSERT_EQ(utime((root + "/" + rel).c_str(), &times), 0);
	}
	static std::vector<std::string> Slots() {
		std::vector<std::string> slots;
		for (const kuSaveGameDetails& save : session->GetEnumeratedSavegames()) {
			slots.push_back(save.slotName.c_str());
		}
		return slots;
	}
	bool Exists(const std::string& rel) {
		struct stat st;
		return stat((root + "/S/base/" + rel).c_str(), &st) == 0;
	}
	std::string Run(const std::string& command) {
		// Emptied first, so the result is what this one command printed.
		hookCommon.prints.clear();
		cmdSystem->ExecuteCommandText(command.c_str());
		return hookCommon.prints;
	}

	kuCommon* previousCommon = nullptr;
};

// A listing waited on while another is still running, as at the start, waits its turn instead of failing.
TEST_F(SessionSaveGameTest, AListingWaitedOnWhileOneRunsWaitsItsTurn) {
	ASSERT_NE(Save("slot1"), 0);
	// Only started here and not pumped, so this listing is still unfinished when the synchronous
	// one is asked for.
	ASSERT_NE(session->EnumerateSaveGamesAsync(), 0);
	ASSERT_NE(session->EnumerateSaveGamesSync(), 0);
	EXPECT_EQ(Slots(), std::vector<std::string>{"slot1"});
}

TEST_F(SessionSaveGameTest, SaveListLoadAndDeleteGoThroughTheWorkerUnderTheGamePrefix) {
	ASSERT_NE(Save("slot1"), 0);
	for (const char* file : {"gamedata.save", "gamedata.strings", "game.details"}) {
		EXPECT_TRUE(Exists(std::string("savegame/GAME-slot1/") + file)) << file;
	}
	EXPECT_EQ(Contents("S/base/savegame/GAME-slot1/game.details").find('\0'), std::string::npos) << "INI text";
	EXPECT_EQ(hookCommon.Names(), "save");
	EXPECT_EQ(hookCommon.hooks[0].errorCode, 0);
	// No listing has run since the save: the hooks show just "save", so the entry was added by the
	// save itself. The listing that follows then reads it back from disk.
	EXPECT_EQ(Slots(), std::vector<std::string>{"slot1"}) << "the save joins the list";

	ASSERT_NE(session->EnumerateSaveGamesSync(), 0);
	ASSERT_EQ(Slots(), std::vector<std::string>{"slot1"}) << "listed without the prefix";
	// A reference into the session's own list, so it must not be used after the delete below
	// changes that list.
	const kuSaveGameDetails& listed = session->GetEnumeratedSavegames()[0];
	EXPECT_FALSE(listed.damaged);
	EXPECT_STREQ(listed.descriptors.GetString("mapName"), "Test Box");
	EXPECT_GT(listed.date, 0);

	hookCommon.hooks.clear();
	kuFile_SaveGame game("gamedata.save", SAVEGAMEFILE_BINARY);
	kuFile_SaveGame strings("gamedata.strings", SAVEGAMEFILE_BINARY);
	saveFileEntryList_t files = {&game, &strings};
	ASSERT_NE(session->LoadGameSync("slot1", files), 0);
	EXPECT_EQ(std::string(game.GetDataPtr(), game.Length()), "the game's state");
	EXPECT_EQ(std::string(strings.GetDataPtr(), strings.Length()), "strings");
	// Loading also needs "game.details", but that file must not turn up in the list the caller
	// passed in.
	EXPECT_EQ(files.size(), 2u) << "the caller's list stays the caller's";
	EXPECT_EQ(hookCommon.Names(), "load files");
	// A load that works reports twice, first "load" and then "files", so index 1 is the second
	// report.
	EXPECT_EQ(hookCommon.hooks[1].slot, "slot1");
	EXPECT_FALSE(hookCommon.hooks[1].damaged);

	hookCommon.hooks.clear();
	ASSERT_NE(session->DeleteSaveGameSync("slot1"), 0);
	EXPECT_FALSE(Exists("savegame/GAME-slot1"));
	EXPECT_TRUE(Slots().empty()) << "the deleted save leaves the list";
	EXPECT_EQ(hookCommon.Names(), "delete");
	// A failing delete returns 0 and still calls the hook, which is where the reason can be read.
	EXPECT_EQ(session->DeleteSaveGameSync("slot1"), 0) << "nothing left to delete";
	EXPECT_EQ(hookCommon.hooks.back().errorCode, SAVEGAME_E_FOLDER_NOT_FOUND);
}

TEST_F(SessionSaveGameTest, AnIndependentReaderParsesTheDetails) {
	if (system("/usr/bin/python3 --version > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "python3 is not installed";
	}
	ASSERT_NE(Save("readable", "Map \"with\" quotes\tand a tab"), 0);
	kuDict ignored;
	ignored.Set("mapName", "x");
	ignored.Set("ignore_checksum", "1");
	PutDetails("GAME-ignored", ignored, 1000);
	// The checksum was computed with the map name "y". Replacing the name without computing it
	// again leaves a pair that no longer matches.
	kuDict wrong = Details("y").descriptors;
	wrong.Set("mapName", "changed");
	PutDetails("GAME-wrong", wrong, 1000);
	const struct {
		const char* folder;
		const char* expected;
	} rows[] = {
	    {"GAME-readable", "ok details 2 checksum ok\n"},
	    {"GAME-ignored", "ok details 2 checksum ignored\n"},
	    {"GAME-wrong", "bad checksum\n"},
	};
	for (const auto& row : rows) {
		// The script's path is relative, so the test has to run from the folder that holds
		// "tools". The quotes keep a root with spaces in one piece.
		const std::string command = "/usr/bin/python3 tools/read_save_file.py --details '" + root +
		                            "/S/base/savegame/" + row.folder + "/game.details'";
		std::string out;
		FILE* p = popen(command.c_str(), "r");
		ASSERT_NE(p, nullptr);
		char line[256];
		// fgets returns at most 255 characters at a time; appending the pieces keeps longer lines
		// whole.
		while (fgets(line, sizeof(line), p) != nullptr) {
			out += line;
		}
		pclose(p);
		EXPECT_EQ(out, row.expected) << row.folder;
	}
}

TEST_F(SessionSaveGameTest, TheListIsNewestFirstAtMostSixteenAndKeptUpToDate) {
	// dated 100, 300, 200; one folder named with the prefix twice
	PutDetails("GAME-old", Details("a").descriptors, 100);
	PutDetails("GAME-GAME-new", Details("b").descriptors, 300);
	PutDetails("GAME-middle", Details("c").descriptors, 200);
	ASSERT_NE(session->EnumerateSaveGamesSync(), 0);
	// The prefix is stripped as often as it occurs, so "GAME-GAME-new" is listed as "new".
	EXPECT_EQ(Slots(), (std::vector<std::string>{"new", "middle", "old"}));
	EXPECT_EQ(hookCommon.Names(), "list");

	// saving into a listed slot (matched without case) replaces its entry
	ASSERT_NE(Save("MIDDLE", "replaced"), 0);
	// The replaced entry keeps its place: "MIDDLE" stays second although it is now the latest
	// save. Sorting by date belongs to the listing, not to saving.
	EXPECT_EQ(Slots(), (std::vector<std::string>{"new", "MIDDLE", "old"}));
	EXPECT_STREQ(session->GetEnumeratedSavegames()[1].descriptors.GetString("mapName"), "replaced");
	// Three saves are listed already, so thirteen of these fill the list to sixteen and the last
	// one is left out.
	for (int i = 0; i < 14; i++) {
		ASSERT_NE(Save(va("more%d", i)), 0);
	}
	EXPECT_EQ(Slots().size(), 16u);
	ASSERT_NE(Save("seventeenth"), 0);
	EXPECT_EQ(Slots().size(), 16u) << "a 17th save is not listed";
	EXPECT_TRUE(Exists("savegame/GAME-seventeenth/game.details")) << "but it is saved";

	// the master user signing out empties the list; signing in lists the saves again
	session->GetSignInManager().RemoveAllLocalUsers();
	EXPECT_TRUE(Slots().empty());
	session->GetSignInManager().RegisterLocalUser(0);
	// Checked before any pumping: signing in starts the listing by itself, and its handle is
	// available at once.
	EXPECT_TRUE(session->IsEnumerating());
	EXPECT_NE(session->GetEnumerationHandle(), 0);
	PumpIdle();
	EXPECT_FALSE(session->IsEnumerating());
	EXPECT_EQ(Slots().size(), 16u) << "at most 16 of the 18 saves";
}

TEST_F(SessionSaveGameTest, VersionsAndChecksumsGiveTheirOutcomes) {
	PutDetails("GAME-listednewer", Details("m", "1401").descriptors, 100);
	ASSERT_NE(Save("storednewer"), 0);
	ASSERT_NE(Save("badsum"), 0);
	// The listing has to come before the files below are changed. The session then still holds
	// version 1400 for "storednewer", so the newer version is only discovered while loading.
	ASSERT_NE(session->EnumerateSaveGamesSync(), 0);
	// after listing: one save's details claim a newer version, another's checksum no longer matches
	kuDict newer = Details("m", "1401").descriptors;
	PutDetails("GAME-storednewer", newer, 100);
	kuDict wrong = Details("m").descriptors;
	wrong.Set("mapName", "edited");
	PutDetails("GAME-badsum", wrong, 100);

	const struct {
		const char* folder;
		bool loads;
		int errorCode;
		const char* hooks;
		bool read;
		bool damaged;
	} rows[] = {
	    {"listednewer", false, SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION, "load", false, false},
	    {"storednewer", false, SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION, "load", true, false},
	    {"badsum", true, 0, "load files", true, true},
	    {"nothere", false, SAVEGAME_E_FOLDER_NOT_FOUND, "load", false, false},
	    {"", false, SAVEGAME_E_INVALID_FILENAME, "load", false, false},
	};
	// The rows cover three stages. "listednewer" is refused from the list alone, so no data
	// arrives. "storednewer" is refused after its files were read, so data arrives although the
	// load fails. "badsum" loads with error 0 and is merely marked as damaged, so callers must
	// look at that flag as well as the result.
	for (const auto& row : rows) {
		SCOPED_TRACE(row.folder);
		hookCommon.hooks.clear();
		kuFile_SaveGame game("gamedata.save", SAVEGAMEFILE_BINARY);
		kuFile_SaveGame strings("gamedata.strings", SAVEGAMEFILE_BINARY);
		saveFileEntryList_t files = {&game, &strings};
		EXPECT_EQ(session->LoadGameSync(row.folder, files) != 0, row.loads);
		EXPECT_EQ(hookCommon.Names(), row.hooks);
		ASSERT_FALSE(hookCommon.hooks.empty());
		EXPECT_EQ(hookCommon.hooks[0].errorCode, row.errorCode);
		EXPECT_EQ(game.Length() > 0, row.read) << "a listed newer version is refused before reading";
		EXPECT_EQ(hookCommon.hooks.back().damaged, row.damaged);
	}
}

TEST_F(SessionSaveGameTest, ARefusedRequestIsReportedWithoutTouchingTheRunningOne) {
	// Keeps the worker busy with the first save long enough for the second request to meet it.
	cvarSystem->SetCVarInteger("savegame_winInduceDelay", 300);
	kuFile_SaveGame game("gamedata.save", SAVEGAMEFILE_BINARY);
	game.Write("first", 5);
	// The file object is filled here and used by the worker later, so with an asynchronous save it
	// must stay alive until the manager is idle.
	const int first = session->SaveGameAsync("first", {&game}, Details("one"));
	ASSERT_NE(first, 0);
	EXPECT_FALSE(session->IsSaveGameCompletedFromHandle(first));
	Manager().Pump();  // the worker now holds the first save

	kuFile_SaveGame other("gamedata.save", SAVEGAMEFILE_BINARY);
	other.Write("second", 6);
	EXPECT_EQ(session->SaveGameAsync("second", {&other}, Details("two")), 0) << "refused at once";
	// The refusal is reported inside the call itself, without a Pump, so it comes ahead of the
	// first save's completion.
	ASSERT_EQ(hookCommon.Names(), "save");
	EXPECT_EQ(hookCommon.hooks[0].errorCode, SAVEGAME_E_UNKNOWN);
	EXPECT_EQ(hookCommon.hooks[0].slot, "second");

	cvarSystem->SetCVarInteger("savegame_winInduceDelay", 0);
	PumpIdle();
	EXPECT_TRUE(session->IsSaveGameCompletedFromHandle(first));
	// Handle 0, the result of a refused request, counts as completed, so waiting on one ends at
	// once.
	EXPECT_TRUE(session->IsSaveGameCompletedFromHandle(0));
	ASSERT_EQ(hookCommon.Names(), "save save");
	EXPECT_EQ(hookCommon.hooks[1].errorCode, 0) << "the running save was left alone";
	EXPECT_EQ(hookCommon.hooks[1].slot, "first");
	// Four bytes come before the contents in the stored file; everything after them must be
	// exactly what was written.
	EXPECT_EQ(Contents("S/base/savegame/GAME-first/gamedata.save").substr(4), "first");
	EXPECT_FALSE(Exists("savegame/GAME-second"));

	// a save without a folder name would land in the bare prefix folder
	hookCommon.hooks.clear();
	EXPECT_EQ(Save(""), 0);
	ASSERT_EQ(hookCommon.Names(), "save");
	EXPECT_EQ(hookCommon.hooks[0].errorCode, SAVEGAME_E_INVALID_FILENAME);
	EXPECT_FALSE(Exists("savegame/GAME-"));
}

TEST_F(SessionSaveGameTest, TheTestCommandsUseTheSession) {
	ASSERT_NE(Save("cmdslot", "Command Map"), 0);
	const struct {
		const char* command;
		const char* printed;
	} rows[] = {
	    {"testSavegameGetCurrentSlot", "Current slot: \n"},
	    {"testSavegameSetCurrentSlot", "Usage: testSavegameSetCurrentSlot name\n"},
	    {"testSavegameSetCurrentSlot cmdslot", "Current slot: cmdslot\n"},
	    {"testSavegameGetCurrentSlot", "Current slot: cmdslot\n"},
	    {"testSavegameEnumerate", "Savegames found: 1\n\n^3\tcmdslot - ^2OK\n^0\t\tMap: Command Map\n\t\tTime: "},
	    {"testSaveGameOutputEnumeratedSavegames", "^3\tcmdslot - ^2OK\n^0\t\tMap: Command Map\n\t\tTime: "},
	    {"testSavegameEnumerateFiles", "Testing folder: cmdslot\n\n"},
	    {"testSavegameDelete cmdslot", "Completed process.\nError = 0x00000000, \n"},
	    {"testSavegameEnumerate", "Savegames found: 0\n\n"},
	};
	for (const auto& row : rows) {
		const std::string printed = Run(row.command);
		// Searching backwards from position 0 can only match at the start, so this tests for a
		// prefix. The whole text can't be compared, because what follows "Time: " changes from run
		// to run.
		EXPECT_EQ(printed.rfind(row.printed, 0), 0u) << row.command << ":\n" << printed;
	}
	session->SetCurrentSaveSlot("");
	EXPECT_FALSE(Exists("savegame/GAME-cmdslot"));
}

TEST_F(SessionSaveGameTest, TheFilesOfTheCurrentSlotAreListed) {
	ASSERT_NE(Save("listed"), 0);
	// The command takes no folder and works on the current slot, so that has to be set first.
	session->SetCurrentSaveSlot("listed");
	const std::string printed = Run("testSavegameEnumerateFiles");
	session->SetCurrentSaveSlot("");
	for (const char* file : {"gamedata.save", "gamedata.strings", "game.details"}) {
		EXPECT_NE(printed.find(file), std::string::npos) << printed;
	}
}

}  // namespace
