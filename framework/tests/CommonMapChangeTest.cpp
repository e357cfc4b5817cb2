// Map changes through the session: the map commands, the lobby walk,
// the map change's steps and prints, the loading screen's texts and tips, the
// wipes, map names that try to reach command text, and the multiplayer lists.

#include <gtest/gtest.h>

#include <set>

#include "framework/console/CmdSystem.h"
#include "framework/tests/EngineCoreFixture.h"

namespace {

// Follows a map change from the command that asks for it to the running game, with a recording
// game and render system standing in for the real ones. A map command or StartNewGame brings the
// session to LOADING; ExecuteMapChange then does the load and leaves the session INGAME, or IDLE
// if it fails. The tests call these steps directly, so they can look at the state between them.
// Session, cvars and commonLocal are global, so rows of a table go back to the title first and
// changed values are restored by hand.
class MapChangeTest : public kuEngineCoreTest {};

// Positions of the lines in text, in the order given; -1 for a missing one.
std::vector<size_t> Positions(const std::string& text, const std::vector<std::string>& lines) {
	std::vector<size_t> at;
	for (const std::string& line : lines) {
		// Finds the first occurrence from the start of the text, so the order checked is that of
		// first appearances.
		const size_t p = text.find(line);
		at.push_back(p == std::string::npos ? (size_t)-1 : p);
	}
	return at;
}

TEST_F(MapChangeTest, MapCommandRunsTheWholeChangeInOrder) {
	WriteMap("game/testbox");
	cmdSystem->ExecuteCommandText("map game/testbox.map");
	ASSERT_EQ(session->GetState(), SESSION_LOADING);
	const kuMatchParameters& parms = session->GetActingGameStateLobbyBase()->GetMatchParms();
	EXPECT_EQ(parms.numSlots, 1);
	// Single player is -2 for both mode and map; -1 is a different value, which asks for a choice
	// when a match is hosted.
	EXPECT_EQ(parms.gameMode, -2);
	EXPECT_EQ(parms.gameMap, -2);
	EXPECT_STREQ(parms.mapName.c_str(), "game/testbox") << "the extension is stripped";
	EXPECT_EQ(parms.serverInfo.FindKey("devmap"), nullptr);

	commonLocal.ExecuteMapChange();
	const std::string printed = Printed();
	const std::vector<size_t> at =
	    Positions(printed, {"--------- Execute Map Change ---------\n", "Map: game/testbox\n", " msec to unload map\n",
	                        " msec to free assets\n", "----- Running initial game frames -----\n",
	                        "----- Saving Game -----\n", "----- Generating Interactions -----\n",
	                        "Used 0kb of static vertex memory (0%)\n", " msec to load game/testbox\n"});
	for (size_t i = 0; i < at.size(); i++) {
		// Stops at the first missing line, since its position could not be compared with its
		// neighbours.
		ASSERT_NE(at[i], (size_t)-1) << "line " << i << " in:\n" << printed;
		if (i > 0) {
			EXPECT_LT(at[i - 1], at[i]) << "line " << i;
		}
	}
	// The old map is shut down before the new one is set up, and the menu is created last. The
	// change adds the folder and the extension that the command had stripped.
	const std::vector<std::string> calls = {"MapShutdown", "InitFromNewMap maps/game/testbox.map -2",
	                                        "Shell_CreateMenu(true)"};
	EXPECT_EQ(recordingGame.calls, calls);
	EXPECT_EQ(recordingGame.ticks, 101) << "one tick, then the 100 initial ticks";
	EXPECT_EQ(session->GetState(), SESSION_INGAME);
	EXPECT_TRUE(commonLocal.mapLoaded);
	EXPECT_FALSE(commonLocal.mapChangeInProgress);
	// The loading screen exists only during the change.
	EXPECT_EQ(commonLocal.loadGUI, nullptr);
	EXPECT_STREQ(commonLocal.loadedMapName.c_str(), "game/testbox");
	EXPECT_GE(fileSystem->ReadFile("savegame/GAME-autosave/game.details", nullptr), 0) << "the automatic save";
}

// A map change drops every queued dialog, the kept ones too, and loads the level's images for its loading screen.
TEST_F(MapChangeTest, MapChangeClearsTheDialogsAndLoadsTheLoadingScreensImages) {
	commonLocal.commonDialog.Init();
	commonLocal.commonDialog.AddDialog(GDM_QUIT_GAME, DIALOG_ACCEPT, nullptr, nullptr, false);
	commonLocal.commonDialog.AddDialog(GDM_CONNECTING, DIALOG_WAIT, nullptr, nullptr, false, nullptr, 0, true);
	WriteMap("game/testbox");
	cmdSystem->ExecuteCommandText("map game/testbox");
	commonLocal.ExecuteMapChange();
	EXPECT_FALSE(commonLocal.commonDialog.HasDialogMsg(GDM_QUIT_GAME, nullptr));
	EXPECT_FALSE(commonLocal.commonDialog.HasDialogMsg(GDM_CONNECTING, nullptr)) << "kept entries go too";
	// An empty queue passes as well: the save indicator may be there, but nothing else may.
	for (int i = 0; i < commonLocal.commonDialog.NumQueued(); i++) {
		EXPECT_EQ(commonLocal.commonDialog.Queued(i).msg, GDM_SAVING) << "only the automatic save's indicator";
	}
	EXPECT_GE(render.levelImageLoads, 1);
	commonLocal.commonDialog.Shutdown();
}

// "disconnect" leaves the match; "testmap" runs it first, then loads the map.
TEST_F(MapChangeTest, DisconnectQuitsTheMatchAndTestmapRunsIt) {
	WriteMap("game/testbox");
	cmdSystem->ExecuteCommandText("map game/testbox");
	ASSERT_EQ(session->GetState(), SESSION_LOADING);
	cmdSystem->ExecuteCommandText("disconnect");
	EXPECT_EQ(session->GetState(), SESSION_IDLE);
	// Earlier output is dropped, so the search below sees only what testmap printed.
	out.clear();
	cmdSystem->ExecuteCommandText("testmap game/testbox.map");
	EXPECT_EQ(Printed().find("Unknown command 'disconnect'"), std::string::npos) << out;
	EXPECT_EQ(session->GetState(), SESSION_LOADING);
}

TEST_F(MapChangeTest, MapCommandsFillTheMatch) {
	// Needed before any netmap command, because the map numbers expected below are positions in
	// the list built here.
	commonLocal.InitializeMPMapsModes();
	const struct {
		const char* command;
		// An unlisted map gets number 2, the length of the list and so one past its last entry.
		// Upper case and backslashes still find the listed map: both spellings of "plain" give 1.
		// Without a mode argument netmap takes mode 0.
		int mode, map, slots, flags;
		const char* devmap;
		const char* developer;
	} cases[] = {
	    {"map game/testbox", -2, -2, 1, 0, nullptr, "0"},     {"devmap game/testbox", -2, -2, 1, 0, "1", "1"},
	    {"netmap game/mp/arena", 0, 0, 4, 0x82, "1", "1"},    {"netmap GAME/MP/PLAIN 2", 2, 1, 4, 0x82, "1", "1"},
	    {"netmap game/mp/unlisted", 0, 2, 4, 0x82, "1", "1"}, {"netmap game\\mp\\plain", 0, 1, 4, 0x82, "1", "1"},
	};
	for (const auto& c : cases) {
		// Leaves the match of the row before, so the LOADING state below can only come from this
		// row's command.
		session->QuitMatchToTitle();
		cmdSystem->ExecuteCommandText(c.command);
		ASSERT_EQ(session->GetState(), SESSION_LOADING) << c.command;
		const kuMatchParameters& parms = session->GetActingGameStateLobbyBase()->GetMatchParms();
		EXPECT_EQ(parms.gameMode, c.mode) << c.command;
		EXPECT_EQ(parms.gameMap, c.map) << c.command;
		EXPECT_EQ(parms.numSlots, c.slots) << c.command;
		EXPECT_EQ(parms.matchFlags, c.flags) << c.command;
		// EXPECT_STREQ treats null as equal only to null, so a null in the table requires the key
		// to be absent.
		EXPECT_STREQ(parms.serverInfo.GetString("devmap", nullptr), c.devmap) << c.command;
		// The devmap row turns this on and nothing in the loop turns it off again, so the plain
		// map row, which expects "0", has to come first.
		EXPECT_STREQ(cvarSystem->GetCVarString("developer"), c.developer) << c.command;
		EXPECT_EQ(commonLocal.IsMultiplayer(), c.flags != 0) << c.command;
	}
	// Modes run from 0 to 4, so these are the first number past the end, a negative one and one
	// too large for eight bits.
	for (const char* refused : {"netmap game/mp/arena 5", "netmap game/mp/arena -1", "netmap game/mp/arena 300"}) {
		session->QuitMatchToTitle();
		cmdSystem->ExecuteCommandText(refused);
		EXPECT_EQ(session->GetState(), SESSION_IDLE) << refused << ": no such mode";
	}
	// The message has to name the number as typed, not one cut down to the size of the match's
	// mode field.
	EXPECT_NE(Printed().find("netmap: no game mode 300"), std::string::npos);
	cvarSystem->SetCVarString("developer", "0");
}

// A multiplayer load resets cheat-protected variables, the wipe's length among them: each waits a second.
TEST_F(MapChangeTest, MultiplayerRunsOneTickAndNoSaveAtTheLatchedRate) {
	WriteMap("game/mp/arena");
	commonLocal.InitializeMPMapsModes();
	const struct {
		const char* hz;
		float latched;
		int64_t denominator;
	} cases[] = {{"89", 60.0f, 6000}, {"90", 120.0f, 12000}};
	for (const auto& c : cases) {
		cvarSystem->SetCVarString("com_engineHz", c.hz);
		// The counter adds up over loads, so it starts again for each row.
		recordingGame.ticks = 0;
		LoadMap("game/mp/arena", true, 0);
		// A single-player load runs 101 ticks; the 100 initial ones are left out here.
		EXPECT_EQ(recordingGame.ticks, 1) << c.hz;
		EXPECT_EQ(com_engineHz_latched, c.latched) << c.hz;
		EXPECT_EQ(com_engineHz_denominator, c.denominator) << c.hz;
		EXPECT_EQ(Printed().find("----- Saving Game -----"), std::string::npos);
	}
	cvarSystem->SetCVarString("com_engineHz", "60");
	// The latched values are set by hand too, because resetting the cvar alone leaves them at 120
	// Hz.
	com_engineHz_latched = 60.0f;
	com_engineHz_denominator = 6000;
	cvarSystem->SetCVarString("developer", "0");
}

// A missing map is a recoverable error, also when the load fails again as it is closed on the way out (a
// broken picture read once more): the first error leaves, and every system's level load is still closed.
TEST_F(MapChangeTest, MissingMapIsARecoverableError) {
	// The first pass lets the level load close cleanly, the second makes closing it fail as well.
	for (const char* closingError : {"", "LoadTGA( broken.tga ): incomplete file"}) {
		SCOPED_TRACE(closingError);
		render.endLevelLoadError = closingError;
		// the level load is ended on the way out: with resource building it writes the level's manifest
		fileSystem->RemoveFile("maps/nowhere.manifest");
		cvarSystem->SetCVarString("fs_buildresources", "1");
		commonLocal.StartNewGame("game/nowhere", false, -2);
		ASSERT_EQ(session->GetState(), SESSION_LOADING);
		try {
			commonLocal.ExecuteMapChange();
			FAIL() << "no error";
		} catch (kuException& ex) {
			// The text is the same in both passes: the error raised while closing is printed, not
			// thrown in place of the first.
			EXPECT_STREQ(ex.GetError(), "couldn't load maps/game/nowhere.map");
		}
		EXPECT_FALSE(commonLocal.mapLoaded);
		EXPECT_FALSE(commonLocal.mapChangeInProgress);
		EXPECT_EQ(session->GetState(), SESSION_IDLE) << "the error leaves the match";
		cvarSystem->SetCVarString("fs_buildresources", "0");
		EXPECT_GE(fileSystem->ReadFile("maps/nowhere.manifest", nullptr), 0) << "the file system's level load ended";
		if (closingError[0] != '\0') {
			EXPECT_NE(Printed().find(std::string("ERROR: ") + closingError), std::string::npos);
		}
		// Leaving by an exception can leave the loading screen behind, so the test frees it and
		// clears the pointer before the next pass. Deleting null does nothing.
		delete commonLocal.loadGUI;
		commonLocal.loadGUI = nullptr;
	}
}

TEST_F(MapChangeTest, MapChangeOutsideLoadingChangesNothing) {
	commonLocal.ExecuteMapChange();
	EXPECT_NE(Printed().find("Session state is not LOADING in ExecuteMapChange"), std::string::npos);
	EXPECT_TRUE(recordingGame.calls.empty());
	EXPECT_FALSE(commonLocal.mapChangeInProgress);
}

TEST_F(MapChangeTest, NextMapFromTheGameCarriesThePlayer) {
	const struct {
		const char* command;
		bool carried;
	} cases[] = {{"map game/testbox", true}, {"devmap game/testbox", false}};
	for (const auto& c : cases) {
		// A leftover key that neither command may keep: it shows that the player info is replaced,
		// not merged into.
		commonLocal.persistentPlayerInfo.Set("stale", "1");
		// Zeroed, so the session command is the only thing the game asks for.
		gameReturn_t ret = {};
		kuStr::Copynz(ret.sessionCommand, c.command, sizeof(ret.sessionCommand));
		commonLocal.ProcessGameReturn(ret);
		EXPECT_EQ(session->GetState(), SESSION_LOADING) << c.command;
		// The recording game's player has 100 health. After "devmap" the key is missing and GetInt
		// gives 0.
		EXPECT_EQ(commonLocal.persistentPlayerInfo.GetInt("health"), c.carried ? 100 : 0) << c.command;
		EXPECT_EQ(commonLocal.persistentPlayerInfo.FindKey("stale"), nullptr) << c.command;
		session->QuitMatchToTitle();
	}
}

/*
    Map names that reach command text
*/

int injectedRuns = 0;
void Injected_f(const kuCmdArgs&) {
	injectedRuns++;
}

TEST_F(MapChangeTest, MapNamesCannotInjectCommands) {
	cmdSystem->AddCommand("injected", Injected_f, CMD_SYSTEM, "test");
	// Names that would close a quoted argument or start a second command if pasted into command
	// text, followed or joined by a path out of the folder, a name with a space and an empty one.
	const char* names[] = {"x;injected", "x\";injected;\"", "x\ninjected", "../../etc/passwd", "a b",
	                       "",           "x\\\";injected"};
	for (const char* name : names) {
		SCOPED_TRACE(name);
		// Counts over all the routes tried with this name, so the last check of the loop covers
		// them together.
		injectedRuns = 0;
		session->QuitMatchToTitle();
		commonLocal.StartNewGame(name, false, -2);
		EXPECT_EQ(session->GetState(), SESSION_IDLE) << "refused";

		// The arguments are put together one by one, so the name reaches testmap whole. Typed as
		// text it would be split at the separator before testmap saw it.
		kuCmdArgs testmap;
		testmap.AppendArg("testmap");
		testmap.AppendArg(name);
		cmdSystem->BufferCommandArgs(EXEC_NOW, testmap);
		// Runs whatever testmap may have queued, so a command slipped into the buffer would be
		// counted.
		cmdSystem->ExecuteCommandBuffer();
		EXPECT_EQ(session->GetState(), SESSION_IDLE);

		// a name from a save or a host that is already the loaded map's
		cvarSystem->SetCVarString("g_demoMode", "1");
		commonLocal.loadedMapName = name;
		cmdSystem->ExecuteCommandText("restartMap");
		cmdSystem->ExecuteCommandBuffer();
		cvarSystem->SetCVarString("g_demoMode", "0");
		EXPECT_EQ(injectedRuns, 0);
		EXPECT_EQ(session->GetState(), SESSION_IDLE);

		// a host's match
		kuMatchParameters parms;
		parms.numSlots = 1;
		parms.mapName = name;
		// The lobby accepts the match with its name unchecked and the session reaches LOADING; it
		// is ExecuteMapChange that refuses the name and returns to IDLE.
		ASSERT_TRUE(commonLocal.EnterGameLobby(parms));
		session->StartMatch();
		ASSERT_EQ(session->GetState(), SESSION_LOADING);
		commonLocal.ExecuteMapChange();
		EXPECT_FALSE(commonLocal.mapChangeInProgress);
		// No game call has been recorded since the test began, not even a map shutdown.
		EXPECT_TRUE(recordingGame.calls.empty()) << "nothing was loaded";
		EXPECT_EQ(session->GetState(), SESSION_IDLE);
		EXPECT_EQ(injectedRuns, 0);
	}
	cmdSystem->RemoveCommand("injected");
}

TEST_F(MapChangeTest, SafeNamesStillReachTheirCommands) {
	cmdSystem->ExecuteCommandText("testmap game/testbox.map");
	EXPECT_EQ(session->GetState(), SESSION_LOADING) << "testmap ran devmap";
	EXPECT_STREQ(session->GetActingGameStateLobbyBase()->GetMatchParms().mapName.c_str(), "game/testbox");

	session->QuitMatchToTitle();
	commonLocal.loadedMapName = "game/abyss1";
	cmdSystem->ExecuteCommandText("restartMap");
	// The buffer is run before looking, so a restart that was merely queued would show as well.
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(session->GetState(), SESSION_IDLE) << "only in demo mode";
	cvarSystem->SetCVarString("g_demoMode", "1");
	cmdSystem->ExecuteCommandText("restartMap");
	cmdSystem->ExecuteCommandBuffer();
	cvarSystem->SetCVarString("g_demoMode", "0");
	EXPECT_EQ(session->GetState(), SESSION_LOADING);
	EXPECT_STREQ(session->GetActingGameStateLobbyBase()->GetMatchParms().mapName.c_str(), "game/abyss1");

	session->QuitMatchToTitle();
	cmdSystem->ExecuteCommandText("testmap");
	EXPECT_EQ(session->GetState(), SESSION_IDLE) << "an empty name does nothing";
	// testmap works through devmap, which switches developer mode on.
	cvarSystem->SetCVarString("developer", "0");
}

/*
    Loading screen
*/

TEST(LoadScreenTextTest, TextsComeFromTheMapDefinitionAndMode) {
	// Indexed by game mode, so the last entry belongs to mode 4.
	kuList<kuStr> titles;
	for (const char* t : {"#str_04260", "#str_04261", "#str_04262", "#str_04263", "#str_swf_mode_ctf"}) {
		titles.Append(t);
	}
	kuDict plain;
	plain.Set("name", "Test Box");
	plain.Set("desc", "A box");
	plain.Set("subTitle", "Box one");
	kuDict abyss = plain;
	abyss.Set("abyssMap", "1");
	kuDict bare;
	const struct {
		const kuDict* def;
		int mode;
		bool found, abyssMap;
		// Single player takes both texts from the map definition, and an abyss map puts a line
		// break before its description. In multiplayer they come from the mode: mode 9 lies past
		// the five titles and falls back to the last one, with no description. A definition
		// without a name gives the map's name; no definition at all leaves every text empty.
		const char *name, *sub, *desc;
	} cases[] = {
	    {nullptr, -2, false, false, "", "", ""},
	    {&plain, -2, true, false, "Test Box", "Box one", "A box"},
	    {&abyss, -2, true, true, "Test Box", "Box one", "\nA box"},
	    {&bare, -2, true, false, "game/bare", "", ""},
	    {&plain, 1, true, false, "Test Box", "#str_04261", "#str_swf_tourney_desc"},
	    {&plain, 4, true, false, "Test Box", "#str_swf_mode_ctf", "#str_swf_ctf_desc"},
	    {&plain, 9, true, false, "Test Box", "#str_swf_mode_ctf", ""},
	};
	for (const auto& c : cases) {
		const loadScreenTexts_t t = Com_LoadScreenTexts("game/bare", c.def, c.mode, titles);
		EXPECT_EQ(t.found, c.found);
		EXPECT_EQ(t.abyssMap, c.abyssMap);
		EXPECT_STREQ(t.name.c_str(), c.name);
		EXPECT_STREQ(t.subTitle.c_str(), c.sub);
		EXPECT_STREQ(t.description.c_str(), c.desc);
	}
}

TEST(LoadScreenTextTest, EachTipShowsOnceThenNone) {
	std::vector<int> tips;
	for (int i = 0; i < 26; i++) {
		tips.push_back(i);
	}
	std::set<int> shown;
	for (int i = 0; i < 26; i++) {
		// The time given varies which tip is picked, and the picked tip is taken out of the list,
		// so no two calls return the same one.
		shown.insert(Com_NextLoadTip(tips, 1000 + 12000 * i));
	}
	// 26 different values with 0 lowest and 25 highest can only be the whole list, without a -1
	// among them.
	EXPECT_EQ(shown.size(), 26u);
	EXPECT_EQ(*shown.begin(), 0);
	EXPECT_EQ(*shown.rbegin(), 25);
	EXPECT_EQ(Com_NextLoadTip(tips, 1000), -1) << "the 27th time finds none";
}

TEST_F(MapChangeTest, LoadingScreenAndPacifierTips) {
	commonLocal.LoadLoadingGui("game/abyss1", -2);
	ASSERT_NE(commonLocal.loadGUI, nullptr);
	EXPECT_TRUE(commonLocal.abyssMapScreen);
	EXPECT_FALSE(commonLocal.plainLoadingScreen);
	EXPECT_EQ(commonLocal.remainingTips.size(), 26u);
	EXPECT_GE(commonLocal.nextTipTime, Sys_Milliseconds() + 11000);

	// a tip falls due during a map change
	commonLocal.mapChangeInProgress = true;
	// Puts the next tip in the past, so it is due at the next call.
	commonLocal.nextTipTime = 0;
	commonLocal.UpdateLevelLoadPacifier();
	EXPECT_EQ(commonLocal.remainingTips.size(), 25u);
	EXPECT_GE(commonLocal.nextTipTime, Sys_Milliseconds() + 11000);
	commonLocal.mapChangeInProgress = false;
	// The tip is due again, so only the cleared flag can hold it back.
	commonLocal.nextTipTime = 0;
	commonLocal.UpdateLevelLoadPacifier();
	EXPECT_EQ(commonLocal.remainingTips.size(), 25u) << "outside a map change the pacifier rests";

	cvarSystem->SetCVarString("g_demoMode", "1");
	commonLocal.LoadLoadingGui("game/testbox", -2);
	// Demo mode matters while the screen is loaded; the result stays in plainLoadingScreen, so the
	// cvar can go back at once.
	cvarSystem->SetCVarString("g_demoMode", "0");
	EXPECT_TRUE(commonLocal.plainLoadingScreen);
	commonLocal.mapChangeInProgress = true;
	// Filled by hand, so an empty list cannot be the reason that no tip is taken.
	commonLocal.remainingTips = {1, 2};
	commonLocal.nextTipTime = 0;
	commonLocal.UpdateLevelLoadPacifier();
	EXPECT_EQ(commonLocal.remainingTips.size(), 2u) << "no tips on a plain screen";
	commonLocal.mapChangeInProgress = false;
	delete commonLocal.loadGUI;
	commonLocal.loadGUI = nullptr;
}

TEST_F(MapChangeTest, WipesRunForTheirSeconds) {
	cvarSystem->SetCVarString("com_wipeSeconds", "2.5");
	commonLocal.StartWipe("wipeMaterial", true);
	// Seconds from the cvar become milliseconds: 2.5 gives 2500.
	EXPECT_EQ(commonLocal.wipeEndMs - commonLocal.wipeBeginMs, 2500);
	EXPECT_TRUE(commonLocal.wipeKeep);
	commonLocal.ClearWipe();
	EXPECT_EQ(commonLocal.wipeBeginMs, 0);
	EXPECT_EQ(commonLocal.wipeEndMs, 0);
	EXPECT_FALSE(commonLocal.wipeKeep);

	// A wipe of no length ends as it begins, so its end cannot lie in the future when the call
	// returns.
	cvarSystem->SetCVarString("com_wipeSeconds", "0");
	commonLocal.TriggerScreenWipe("wipeMaterial", false);
	EXPECT_TRUE(commonLocal.wipeByTrigger);
	EXPECT_LE(commonLocal.wipeEndMs, Sys_Milliseconds());
	commonLocal.ClearWipe();
	// ClearWipe resets the trigger mark along with the times.
	EXPECT_FALSE(commonLocal.wipeByTrigger);
}

/*
    Multiplayer lists and hosting
*/

TEST_F(MapChangeTest, MultiplayerListsComeFromTheModesAndMapDefinitions) {
	commonLocal.InitializeMPMapsModes();
	ASSERT_EQ(commonLocal.GetModeList().Num(), 5);
	EXPECT_STREQ(commonLocal.GetModeList()[4].c_str(), "CTF");
	EXPECT_STREQ(commonLocal.GetModeDisplayList()[0].c_str(), "#str_04260");
	const kuList<mpMap_t>& maps = commonLocal.GetMapList();
	ASSERT_EQ(maps.Num(), 2) << "maps offering no mode are left out";
	EXPECT_STREQ(maps[0].fileName.c_str(), "game/mp/arena");
	EXPECT_STREQ(maps[0].displayName.c_str(), "Arena");
	// Bit n stands for mode n: 0x11 has bits 0 and 4 set, so the arena offers modes 0 and 4, while
	// 0x6 below offers modes 1 and 2.
	EXPECT_EQ(maps[0].modeBits, 0x11);
	EXPECT_STREQ(maps[1].displayName.c_str(), "game/mp/plain") << "no name: the file name";
	EXPECT_EQ(maps[1].modeBits, 0x6);

	game = nullptr;
	commonLocal.InitializeMPMapsModes();
	EXPECT_EQ(commonLocal.GetModeList().Num(), 0);
	EXPECT_EQ(commonLocal.GetMapList().Num(), 0) << "without a game there are no modes to offer";
	// The global pointer goes back to the fixture's game, which the rest of the test run expects
	// to find.
	game = &recordingGame;
}

TEST_F(MapChangeTest, HostingCompletesTheMatch) {
	// OnStartHosting chooses from these lists, so they must be built first.
	commonLocal.InitializeMPMapsModes();
	const struct {
		int frame;
		int flags, map, mode;
		int wantMap, wantMode;
		const char* wantName;
		int wantSlots;
	} cases[] = {
	    {0, 0x02, -1, -1, -1, -1, "", 8},             // no 0x20: untouched
	    {3, 0x20, -1, -1, 1, 2, "game/mp/plain", 4},  // map 3 mod 2, mode (3 div 2) mod 2 of {1, 2}
	    {6, 0x20, -1, -1, 0, 4, "game/mp/arena", 4},  // map 0, modes {0, 4}: (6 div 2) mod 2
	    {5, 0x20, -1, 2, 1, 2, "game/mp/plain", 4},   // the only map with Team DM
	    {1, 0x20, -1, 3, 1, 1, "game/mp/plain", 4},   // no map offers Last Man: any map, its mode
	    {0, 0x20, 0, 4, 0, 4, "game/mp/arena", 4},    // both given: name and slots still filled
	    {0, 0x20, 7, 0, 7, 0, "", 8},                 // an index naming no map stays as it was
	};
	for (const auto& c : cases) {
		// Open choices are derived from the frame number, so setting it makes each row repeatable.
		kuLib::frameNumber = c.frame;
		kuMatchParameters parms;
		parms.matchFlags = (uint8_t)c.flags;
		parms.gameMap = (int8_t)c.map;
		parms.gameMode = (int8_t)c.mode;
		commonLocal.OnStartHosting(parms);
		EXPECT_EQ(parms.gameMap, c.wantMap) << c.frame << " " << c.map << " " << c.mode;
		EXPECT_EQ(parms.gameMode, c.wantMode) << c.frame << " " << c.map << " " << c.mode;
		// An empty name and 8 slots are what a new kuMatchParameters holds, so a row expecting
		// them shows that nothing was filled in. A completed match gets the map's name and 4
		// slots.
		EXPECT_STREQ(parms.mapName.c_str(), c.wantName);
		EXPECT_EQ(parms.numSlots, c.wantSlots);
	}
	game = nullptr;
	commonLocal.InitializeMPMapsModes();
	kuMatchParameters empty;
	empty.matchFlags = 0x20;
	commonLocal.OnStartHosting(empty);
	EXPECT_EQ(empty.gameMap, -1) << "nothing to host: left as it was";
	game = &recordingGame;
}

TEST_F(MapChangeTest, MenuEventsGoToTheShellOrThePlayer) {
	// The shell's handler returns true and the player's false, so the result of MenuEvent already
	// tells which of them was asked; the counters confirm that the other was not.
	struct EventGame : kuRecordingGame {
		int shellEvents = 0, playerEvents = 0;
		bool Shell_HandleGuiEvent(const sysEvent_t*) override { return ++shellEvents > 0; }
		bool HandlePlayerGuiEvent(const sysEvent_t*) override {
			playerEvents++;
			return false;
		}
	} g;
	game = &g;
	sysEvent_t ev = {};
	// This flag alone decides the route: the shell gets the event while it is active, the player
	// otherwise.
	g.shellActive = true;
	EXPECT_TRUE(commonLocal.MenuEvent(&ev));
	g.shellActive = false;
	EXPECT_FALSE(commonLocal.MenuEvent(&ev));
	EXPECT_EQ(g.shellEvents, 1);
	EXPECT_EQ(g.playerEvents, 1);

	commonLocal.StartMenu(false);
	EXPECT_TRUE(g.shellActive);
	commonLocal.ExitMenu();
	EXPECT_FALSE(g.shellActive);
	// Without a game there is nobody to take the event, and it is reported as not handled.
	game = nullptr;
	EXPECT_FALSE(commonLocal.MenuEvent(&ev));
	// The local game ends with this test, so the global must point back to the fixture's before
	// returning.
	game = &recordingGame;
}

}  // namespace
