// The road from a map name to a running map: the map commands, the session's
// lobby walk, the map change with its level loads in their fixed order, the
// loading screen, the pacifier loaders call while they work, and the wipes.

#include <cstring>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/console/UsercmdGen.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "kulib/LangDict.h"
#include "renderer/RenderSystem.h"
#include "renderer/VertexCache.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"
#include "swf/SWF.h"
#include "sys/Input.h"
#include "sys/Session.h"
#include "ui/UserInterface.h"

namespace {

kuCVar com_wipeSeconds("com_wipeSeconds", "1", CVAR_SYSTEM, "");
kuCVar com_disableAutoSaves("com_disableAutoSaves", "0", CVAR_SYSTEM | CVAR_BOOL, "");
kuCVar com_disableAllSaves("com_disableAllSaves", "0", CVAR_SYSTEM | CVAR_BOOL, "");
kuCVar com_engineHz("com_engineHz", "60", CVAR_FLOAT | CVAR_ARCHIVE, "Frames per second the engine runs at", 10.0f,
                    1024.0f);

const int NUM_LOAD_TIPS = 26;
const int LOAD_TIP_INTERVAL = 12000;
const int STATIC_MEMORY_BUDGET_KB = 31 * 1024;

void Map_f(const kuCmdArgs& args) {
	commonLocal.StartNewGame(args.Argc() > 1 ? args.Argv(1) : "", false, -2);
}

void Devmap_f(const kuCmdArgs& args) {
	commonLocal.StartNewGame(args.Argc() > 1 ? args.Argv(1) : "", true, -2);
}

void Netmap_f(const kuCmdArgs& args) {
	const int mode = args.Argc() > 2 ? atoi(args.Argv(2)) : 0;
	// the mode travels as a byte and indexes the game's rule sets
	const int numModes = commonLocal.GetModeList().Num();
	if (mode < 0 || mode > 127 || (numModes > 0 && mode >= numModes)) {
		common->Warning("netmap: no game mode %s", args.Argv(2));
		return;
	}
	commonLocal.StartNewGame(args.Argc() > 1 ? args.Argv(1) : "", true, mode);
}

void TestMap_f(const kuCmdArgs& args) {
	kuStr map = args.Argv(1);
	if (map.Length() == 0) {
		return;
	}
	map.StripFileExtension();
	map.BackSlashesToSlashes();
	// the name becomes command text: it must stay one argument of the commands it is put in
	if (!Com_IsSafeMapName(map.c_str())) {
		common->Warning("testmap: invalid map name \"%s\"", map.c_str());
		return;
	}
	cmdSystem->BufferCommandText(EXEC_NOW, "disconnect");
	cmdSystem->BufferCommandText(EXEC_NOW, va("reri \"maps/%s.map\"", map.c_str()));
	cmdSystem->BufferCommandText(EXEC_NOW, va("devmap \"%s\"", map.c_str()));
}

void RestartMap_f(const kuCmdArgs& args) {
	if (cvarSystem->GetCVarInteger("g_demoMode") == 0) {
		return;
	}
	kuStr map = commonLocal.loadedMapName;
	map.BackSlashesToSlashes();
	if (!Com_IsSafeMapName(map.c_str())) {
		common->Warning("restartMap: invalid map name \"%s\"", map.c_str());
		return;
	}
	cmdSystem->AppendCommandText(va("devmap \"%s\" %d\n", map.c_str(), 0));
}

kuCommandLink mapLink("map", Map_f, "loads a map", kuCmdSystem::ArgCompletion_MapName);
kuCommandLink devmapLink("devmap", Devmap_f, "loads a map in developer mode", kuCmdSystem::ArgCompletion_MapName);
kuCommandLink netmapLink("netmap", Netmap_f, "loads a map in multiplayer mode", kuCmdSystem::ArgCompletion_MapName);
kuCommandLink testmapLink("testmap", TestMap_f, "tests a map", kuCmdSystem::ArgCompletion_MapName);
kuCommandLink restartMapLink("restartMap", RestartMap_f, "restarts the current map");

// Single-player match parameters for a map.
kuMatchParameters SinglePlayerParms(const char* mapName) {
	kuMatchParameters parms;
	parms.numSlots = 1;
	parms.gameMode = -2;
	parms.gameMap = -2;
	parms.mapName = mapName;
	return parms;
}

// Runs one tick with an empty user command for every player.
void RunEmptyTick(bool client) {
	kuUserCmdMgr cmdMgr;
	usercmd_t empty;
	memset(&empty, 0, sizeof(empty));
	for (int p = 0; p < USERCMD_PLAYERS; p++) {
		cmdMgr.PutUserCmdForPlayer(p, empty);
	}
	gameReturn_t ret;
	memset(&ret, 0, sizeof(ret));
	if (client) {
		game->ClientRunFrame(cmdMgr, false, ret);
	} else {
		game->RunFrame(cmdMgr, ret);
	}
}

// Ends the level loads a map change began when an error leaves it half way: the file system must stop
// using the state file as scratch memory before anything saves into it, and every load is closed.
struct levelLoadGuard_t {
	bool fileSystemBegun = false;
	bool servicesBegun = false;
	~levelLoadGuard_t() {
		if (servicesBegun) {
			Close([] { renderSystem->EndLevelLoad(); });
			Close([] { soundSystem->EndLevelLoad(); });
			Close([] { declManager->EndLevelLoad(); });
			Close([] { uiManager->EndLevelLoad(""); });
		}
		if (fileSystemBegun) {
			Close([] { fileSystem->EndLevelLoad(); });
		}
	}
	// A load that fails again as it closes (the picture that stopped the map, read once more) has printed its
	// error; the first one is still leaving, and a second may not leave a destructor.
	template <typename close_t>
	static void Close(const close_t& close) {
		try {
			close();
		} catch (const kuException&) {
		}
	}
};

void SetStroked(kuSWFTextInstance* text, const char* value, float scale, float weight) {
	if (text == nullptr) {
		return;
	}
	text->SetText(value);
	text->SetStrokeInfo(true, scale, weight);
}

}  // namespace

bool Com_IsSafeMapName(const char* name) {
	if (name == nullptr || name[0] == '\0' || strstr(name, "..") != nullptr) {
		return false;
	}
	for (const char* c = name; *c != '\0'; c++) {
		const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
		                *c == '-' || *c == '/' || *c == '\\' || *c == '.';
		if (!ok) {
			return false;
		}
	}
	return true;
}

loadScreenTexts_t Com_LoadScreenTexts(const char* mapName, const kuDict* mapDef, int gameMode,
                                      const kuList<kuStr>& modeTitles) {
	static const char* const modeDescriptions[] = {"#str_swf_deathmatch_desc", "#str_swf_tourney_desc",
	                                               "#str_swf_team_deathmatch_desc", "#str_swf_lastman_desc",
	                                               "#str_swf_ctf_desc"};
	loadScreenTexts_t texts;
	if (mapDef == nullptr) {
		return texts;
	}
	texts.found = true;
	texts.abyssMap = mapDef->GetInt("abyssMap", "0") != 0;
	texts.name = kuLocalization::GetString(mapDef->GetString("name", mapName));
	if (gameMode == -2) {
		texts.subTitle = kuLocalization::GetString(mapDef->GetString("subTitle", ""));
		texts.description = kuLocalization::GetString(mapDef->GetString("desc", ""));
	} else {
		if (modeTitles.Num() > 0) {
			const int mode = gameMode < 0 ? 0 : gameMode >= modeTitles.Num() ? modeTitles.Num() - 1 : gameMode;
			texts.subTitle = kuLocalization::GetString(modeTitles[mode].c_str());
		}
		if (gameMode >= 0 && gameMode < (int)(sizeof(modeDescriptions) / sizeof(modeDescriptions[0]))) {
			texts.description = kuLocalization::GetString(modeDescriptions[gameMode]);
		}
	}
	if (texts.abyssMap) {
		texts.description = kuStr("\n") + texts.description;
	}
	return texts;
}

/*
===============================================================================
    Starting a game
===============================================================================
*/

void kuCommonLocal::StartNewGame(const char* mapName, bool devmap, int gameMode) {
	kuSignInManagerBase& signIn = session->GetSignInManager();
	if (signIn.GetNumLocalUsers() == 0 || signIn.GetLocalUserByIndex(0) == nullptr) {
		signIn.SetDesiredLocalUsers(1, 1);
		signIn.Pump();
	}

	kuStr mapNameClean = mapName != nullptr ? mapName : "";
	mapNameClean.StripFileExtension();
	mapNameClean.BackSlashesToSlashes();
	// the name travels to peers and into command text and file names
	if (!Com_IsSafeMapName(mapNameClean.c_str())) {
		Warning("invalid map name \"%s\"", mapNameClean.c_str());
		return;
	}

	kuMatchParameters parms;
	if (gameMode == -2) {
		parms = SinglePlayerParms(mapNameClean.c_str());
	} else {
		parms.gameMode = (int8_t)gameMode;
		parms.matchFlags = MATCH_NETWORKED | MATCH_JOIN_IN_PROGRESS;
		int index = 0;
		while (index < multiplayerMaps.Num() && multiplayerMaps[index].fileName.Icmp(mapNameClean.c_str()) != 0) {
			index++;
		}
		parms.gameMap = (int8_t)index;
		parms.numSlots = (uint8_t)session->GetTitleStorageInt("MAX_PLAYERS_ALLOWED", 4);
		parms.mapName = mapNameClean;
	}
	cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO, parms.serverInfo);
	if (devmap) {
		parms.serverInfo.Set("devmap", "1");
	} else {
		parms.serverInfo.Delete("devmap");
	}

	if (!EnterGameLobby(parms)) {
		return;
	}
	cvarSystem->SetCVarBool("developer", devmap);
	session->StartMatch();
}

void kuCommonLocal::MoveToNewMap(const char* mapName, bool devmap) {
	kuMatchParameters parms = SinglePlayerParms(mapName != nullptr ? mapName : "");
	if (!Com_IsSafeMapName(parms.mapName.c_str())) {
		Warning("invalid map name \"%s\"", parms.mapName.c_str());
		return;
	}
	cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO, parms.serverInfo);
	if (devmap) {
		parms.serverInfo.Set("devmap", "1");
		persistentPlayerInfo.Clear();
	} else {
		parms.serverInfo.Delete("devmap");
		if (game != nullptr) {
			persistentPlayerInfo = game->GetPersistentPlayerInfo(0);
		}
	}
	if (!EnterGameLobby(parms)) {
		return;
	}
	session->StartMatch();
}

// Keys and mouse moves made while the map loaded are dropped, as the platform's queue clear does; a line typed at
// the terminal was already echoed as taken, so it goes to the command buffer like any other.
static void DropInputOfTheLoad() {
	for (sysEvent_t ev = Sys_GetEvent(); ev.type != SEV_NONE; ev = Sys_GetEvent()) {
		if (ev.type == SEV_CONSOLE && ev.data != nullptr) {
			cmdSystem->BufferCommandText(EXEC_APPEND, static_cast<const char*>(ev.data));
			cmdSystem->BufferCommandText(EXEC_APPEND, "\n");
		}
		Mem_Free16(ev.data);
	}
	Sys_ClearEvents();
}

/*
===============================================================================
    Map change
===============================================================================
*/

void kuCommonLocal::UnloadMap() {
	StopPlayingRenderDemo();
	if (game != nullptr) {
		game->MapShutdown();
	}
	if (writeDemo != nullptr) {
		StopRecordingRenderDemo();
	}
	mapLoaded = false;
}

void kuCommonLocal::ExecuteMapChange() {
	if (session->GetState() != SESSION_LOADING) {
		Warning("Session state is not LOADING in ExecuteMapChange");
		return;
	}
	commonDialog.ClearDialogs(true);
	const int loadingID = session->GetLoadingID();
	kuLobbyBase* lobby = session->GetActingGameStateLobbyBase();
	if (kuNever(lobby == nullptr)) {
		return;
	}
	const kuMatchParameters matchParameters = lobby->GetMatchParms();
	if (matchParameters.numSlots <= 0) {
		Warning("numSlots <= 0 in ExecuteMapChange");
		return;
	}
	// a host's map name names files here and reaches command text later
	if (!Com_IsSafeMapName(matchParameters.mapName.c_str())) {
		Warning("invalid map name \"%s\" in ExecuteMapChange", matchParameters.mapName.c_str());
		session->QuitMatchToTitle();
		return;
	}
	const bool multiplayer = (matchParameters.matchFlags & MATCH_NETWORKED) != 0;
	const bool savedGame = loadingSaveFile != nullptr;

	mapChangeInProgress = true;
	Printf("--------- Execute Map Change ---------\n");
	Printf("Map: %s\n", matchParameters.mapName.c_str());

	cvarSystem->SetCVarFloat("r_znear", 3.0f);
	if (multiplayer) {
		cvarSystem->ResetFlaggedVariables(CVAR_CHEAT);
	}

	const int start = Sys_Milliseconds();
	for (int i = 0; i < 4; i++) {
		Sys_SetRumble(i, 0, 0);
	}
	console->Close();
	soundWorld->Pause();
	menuSoundWorld->ClearAllSoundEmitters();
	soundSystem->SetPlayingSoundWorld(menuSoundWorld);
	soundSystem->Render();

	loadedMapName = matchParameters.mapName;
	loadedMapName.StripFileExtension();
	const kuStr fullMapName = kuStr("maps/") + loadedMapName + ".map";

	levelLoadGuard_t guard;
	// a new map lends the idle state file to the file system as scratch memory
	guard.fileSystemBegun = true;
	if (savedGame) {
		fileSystem->BeginLevelLoad(loadedMapName.c_str(), nullptr, 0);
	} else {
		fileSystem->BeginLevelLoad(loadedMapName.c_str(), saveFile.GetDataPtr(), (int)saveFile.GetAllocated());
	}

	StartWipe("wipeMaterial", true);
	CompleteWipe();

	UnloadMap();
	Printf("%6d msec to unload map\n", Sys_Milliseconds() - start);

	guard.servicesBegun = true;
	renderSystem->BeginLevelLoad();
	soundSystem->BeginLevelLoad();
	declManager->BeginLevelLoad();
	uiManager->BeginLevelLoad();
	Printf("%6d msec to free assets\n", Sys_Milliseconds() - start);

	LoadLoadingGui(loadedMapName.c_str(), matchParameters.gameMode);
	ClearWipe();
	// the loading screen shows at once, not only once a loader first asks the pacifier; drawn twice, as a frame
	// reaches the screen when the next one is swapped in
	lastLoadScreenRefresh = Sys_Milliseconds();
	UpdateScreen(false, true);
	UpdateScreen(false, true);

	if (fileSystem->UsingResourceFiles()) {
		kuStr preloadName = loadedMapName;
		preloadName.Replace("game/", "maps/");
		preloadName.Replace("/mp/", "/");
		preloadName += ".preload";
		kuPreloadManifest manifest;
		manifest.LoadManifest(preloadName.c_str());
		renderSystem->Preload(manifest, loadedMapName.c_str());
		soundSystem->Preload(manifest);
		if (game != nullptr) {
			game->Preload(manifest);
		}
	}

	if (multiplayer) {
		com_engineHz_latched = com_engineHz.GetFloat() < 90.0f ? 60.0f : 120.0f;
		com_engineHz_denominator = com_engineHz.GetFloat() < 90.0f ? 6000 : 12000;
	} else {
		com_engineHz_latched = com_engineHz.GetFloat();
		com_engineHz_denominator = (int64_t)(100.0f * com_engineHz.GetFloat());
	}

	ClearWarnings(loadedMapName.c_str());
	Sys_GrabMouseCursor(false);

	// the map's world, from its compiled cache or its text file; an engine without a render world (tests of
	// the core alone) needs the map file
	const bool worldLoaded = renderWorld != nullptr ? renderWorld->InitFromMap(fullMapName.c_str())
	                                                : fileSystem->ReadFile(fullMapName.c_str(), nullptr) >= 0;
	if (!worldLoaded) {
		Error("couldn't load %s", fullMapName.c_str());
	}

	usercmdGen->InitForNewMap();

	// whether the game goes on from the save; a new map, or a save that cannot be restored, starts the map anew
	bool restored = false;
	if (game != nullptr) {
		if (savedGame) {
			try {
				restored = game->InitFromSaveGame(fullMapName.c_str(), renderWorld, soundWorld, loadingSaveFile,
				                                  loadingStringsFile, loadingSaveVersion);
			} catch (const kuException&) {
				// the frame's error path leaves the map; the player learns why and the list says so
				ReportRestoreFailure();
				throw;
			}
			if (!restored) {
				// the game left its objects whole and the map is loaded: the player gets the map from its start
				// rather than no map at all
				Warning("The saved game '%s' does not fit this game's scripts: %s starts from its beginning",
				        loadingSaveName.c_str(), loadedMapName.c_str());
				commonDialog.AddDialog(GDM_ERROR_LOADING_SAVEGAME, DIALOG_CONTINUE, nullptr, nullptr, false,
				                       "ExecuteMapChange", __LINE__);
			}
		}
		if (!restored) {
			if (!multiplayer) {
				// what a player carried into the saved map is in the save alone
				game->SetPersistentPlayerInfo(0, savedGame ? kuDict() : persistentPlayerInfo);
			}
			game->SetServerInfo(matchParameters.serverInfo);
			game->InitFromNewMap(fullMapName.c_str(), renderWorld, soundWorld, matchParameters.gameMode,
			                     Sys_Milliseconds());
		}
		game->Shell_CreateMenu(true);
	}
	const bool goesOnFromSave = savedGame && (restored || game == nullptr);
	ResetNetworkingState();

	if (session->GetState() == SESSION_LOADING && session->GetLoadingID() == loadingID) {
		session->LoadingFinished();
		while (session->GetState() == SESSION_LOADING) {
			Sys_GenerateEvents();
			session->UpdateSignInManager();
			session->Pump();
			Sys_Sleep(10);
		}
	}

	if (!goesOnFromSave && game != nullptr) {
		RunEmptyTick(IsClient());
	}

	guard.servicesBegun = false;
	guard.fileSystemBegun = false;
	renderSystem->EndLevelLoad();
	soundSystem->EndLevelLoad();
	declManager->EndLevelLoad();
	uiManager->EndLevelLoad(loadedMapName.c_str());
	fileSystem->EndLevelLoad();

	if (!goesOnFromSave && !multiplayer) {
		Printf("----- Running initial game frames -----\n");
		for (int i = 0; i < 100 && game != nullptr; i++) {
			RunEmptyTick(false);
		}
		// a map started anew from a save that did not fit keeps the autosave the player had
		if (!savedGame) {
			Printf("----- Saving Game -----\n");
			SaveGame("autosave");
		}
	}

	Printf("----- Generating Interactions -----\n");
	if (renderWorld != nullptr) {
		renderWorld->GenerateAllInteractions();
	}
	const int vertexKb = vertexCache.staticData.vertexMemUsed.load() / 1024;
	const int indexKb = vertexCache.staticData.indexMemUsed.load() / 1024;
	Printf("Used %dkb of static vertex memory (%d%%)\n", vertexKb, vertexKb * 100 / STATIC_MEMORY_BUDGET_KB);
	Printf("Used %dkb of static index memory (%d%%)\n", indexKb, indexKb * 100 / STATIC_MEMORY_BUDGET_KB);

	if (JapaneseCensorship() && loadedMapName.Icmp("game/mp/r3aruv3") == 0) {
		const kuMaterial* source = declManager->FindMaterial("textures/abyss/gizpool2", false);
		kuMaterial* target = const_cast<kuMaterial*>(declManager->FindMaterial("textures/sfx/chiglass1bluex", false));
		if (source != nullptr && target != nullptr) {
			const int length = source->GetTextLength();
			std::vector<char> text(length + 1);
			source->GetText(text.data());
			target->Parse(text.data(), length, false);
		}
	}

	PrintWarnings();
	session->Pump();
	if (session->GetState() != SESSION_INGAME) {
		// what arrived for a game that did not start is not executed later
		for (reliableMsg_t& msg : pendingReliable) {
			Mem_Free16(msg.data);
		}
		pendingReliable.Clear();
	}

	usercmdGen->Clear();
	console->ClearNotifyLines();
	Sys_SetPhysicalWorkMemory(-1, -1);
	delete loadGUI;
	loadGUI = nullptr;

	StartWipe("wipe2Material", false);
	mapChangeInProgress = false;
	mapLoaded = true;
	DropInputOfTheLoad();
	Printf("%6d msec to load %s\n", Sys_Milliseconds() - start, loadedMapName.c_str());
	soundSystem->Render();
}

/*
===============================================================================
    Loading screen and pacifier
===============================================================================
*/

void kuCommonLocal::LoadLoadingGui(const char* mapName, int gameMode) {
	plainLoadingScreen = false;
	abyssMapScreen = false;
	delete loadGUI;
	loadGUI = new kuSWF("loading/default", nullptr);
	kuSWFScriptObject& root = loadGUI->GetRootObject();

	if (cvarSystem->GetCVarInteger("g_demoMode") != 0) {
		const kuMaterial* background = declManager->FindMaterial("guis/assets/loadscreens/default");
		renderSystem->LoadLevelImages();
		loadGUI->Activate(true);
		if (kuSWFSpriteInstance* bg = root.GetSprite("bgImage")) {
			bg->SetMaterial(background, -1, -1);
		}
		plainLoadingScreen = true;
		return;
	}

	kuStr stripped = mapName;
	stripped.StripFileExtension();
	stripped.StripPath();
	const kuMaterial* background = declManager->FindMaterial(va("guis/assets/loadscreens/%s", stripped.c_str()));
	renderSystem->LoadLevelImages();
	// a missing picture leaves the small default image: the generic screen looks better
	if (background != nullptr && background->GetImageWidth() > 0 && background->GetImageWidth() < 32) {
		background = declManager->FindMaterial("guis/assets/loadscreens/default");
		renderSystem->LoadLevelImages();
	}

	remainingTips.clear();
	for (int i = 0; i < NUM_LOAD_TIPS; i++) {
		remainingTips.push_back(i);
	}
	loadGUI->Activate(true);
	nextTipTime = Sys_Milliseconds() + LOAD_TIP_INTERVAL;
	if (kuSWFSpriteInstance* bg = root.GetSprite("bgImage")) {
		bg->SetMaterial(background, -1, -1);
	}

	const kuDeclEntityDef* def =
	    static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, mapName, false));
	const loadScreenTexts_t texts =
	    Com_LoadScreenTexts(mapName, def != nullptr ? &def->dict : nullptr, gameMode, multiplayerModeTitles);
	if (!texts.found) {
		return;
	}
	abyssMapScreen = texts.abyssMap;
	if (abyssMapScreen) {
		if (kuSWFSpriteInstance* overlay = root.GetSprite("overlay")) {
			overlay->SetVisible(false);
		}
	}
	SetStroked(root.GetNestedText("txtRegLoad"), "#str_00408", 2.0f, 1.0f);
	SetStroked(root.GetNestedText(abyssMapScreen ? "txtabyssName" : "txtName"), texts.name.c_str(), 2.0f, 1.0f);
	if (!abyssMapScreen) {
		SetStroked(root.GetNestedText("txtSub"), texts.subTitle.c_str(), 1.75f, 0.75f);
	}
	SetStroked(root.GetNestedText("txtDesc"), texts.description.c_str(), 1.75f, 0.75f);
}

int Com_NextLoadTip(std::vector<int>& remainingTips, int now) {
	if (remainingTips.empty()) {
		return -1;
	}
	const int index = now % (int)remainingTips.size();
	const int tip = remainingTips[index];
	remainingTips.erase(remainingTips.begin() + index);
	return tip;
}

void kuCommonLocal::UpdateLevelLoadPacifier() {
	// the render system here never runs automatic background swaps: the pacifier draws itself
	if (!mapChangeInProgress) {
		return;
	}
	const int now = Sys_Milliseconds();
	if (now - lastSessionPumpTime >= (IsMultiplayer() ? 16 : 100)) {
		lastSessionPumpTime = now;
		Sys_GenerateEvents();
		session->UpdateSignInManager();
		session->Pump();
		session->ProcessSnapAckQueue();
	}
	if (now - lastLoadScreenRefresh >= 50) {
		lastLoadScreenRefresh = now;
		UpdateScreen(false, true);
	}
	if (now >= nextTipTime && loadGUI != nullptr && !remainingTips.empty() && !plainLoadingScreen) {
		nextTipTime = now + LOAD_TIP_INTERVAL;
		const int tip = Com_NextLoadTip(remainingTips, now);
		kuStr text = kuLocalization::GetString(va("#str_loadtip_%d", tip));
		if (abyssMapScreen) {
			text = kuStr("\n") + text;
		}
		SetStroked(loadGUI->GetRootObject().GetNestedText("txtDesc"), text.c_str(), 1.75f, 0.75f);
		UpdateScreen(false, true);
	}
}

/*
===============================================================================
    Wipes
===============================================================================
*/

void kuCommonLocal::StartWipe(const char* materialName, bool hold) {
	console->Close();
	UpdateScreen(true, true);
	wipeMaterial = declManager->FindMaterial(materialName, false);
	wipeBeginMs = Sys_Milliseconds();
	wipeEndMs = wipeBeginMs + (int)(com_wipeSeconds.GetFloat() * 1000.0f);
	wipeKeep = hold;
}

void kuCommonLocal::CompleteWipe() {
	while (Sys_Milliseconds() < wipeEndMs) {
		BusyWait();
		Sys_Sleep(10);
	}
	wipeEndMs = Sys_Milliseconds();
	BusyWait();
}

void kuCommonLocal::ClearWipe() {
	wipeBeginMs = 0;
	wipeEndMs = 0;
	wipeKeep = false;
	wipeByTrigger = false;
}

void kuCommonLocal::TriggerScreenWipe(const char* materialName, bool hold) {
	StartWipe(materialName, hold);
	CompleteWipe();
	wipeByTrigger = true;
}
