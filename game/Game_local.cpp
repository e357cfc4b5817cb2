/*
 * Carries the one game object through its life: Init sets up declarations, scripts and navigation
 * types, InitFromNewMap loads and populates a map, MapShutdown undoes that, and Shutdown undoes
 * the rest, with gameState marking the stage. Spawning goes through SpawnEntityDef or
 * SpawnEntityType, which leave the keys in spawnArgs while CallSpawnOrFree runs the object's
 * spawn. RegisterEntity gives an entity its slot in the table through which names, spawn ids and
 * players are looked up. Menu calls pass to a shell handler that may be absent, and messages go to
 * the engine's console or the running script thread.
 */
#include "game/Game_local.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclSkin.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/GameEdit.h"
#include "game/SysCvar.h"
#include "game/WorldSpawn.h"
#include "game/ai/AAS.h"
#include "game/ai/AI.h"
#include "game/anim/Anim.h"
#include "game/anim/Anim_Blend.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/physics/Force.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"
#include "game/world/SmokeParticles.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/MapFile.h"
#include "kulib/Str.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"
#include "sys/Session.h"
#include "sys/Sys.h"
#include "ui/UserInterface.h"

kuGameLocal gameLocal;

const char* const surfaceTypeNames[16] = {
    "none",    "metal",    "stone",      "flesh",      "wood",       "cardboard",  "liquid",     "glass",
    "plastic", "ricochet", "surftype10", "surftype11", "surftype12", "surftype13", "surftype14", "surftype15"};

namespace {

// Size of the buffer the message methods format into, terminator included; longer text is cut.
const int MAX_PRINT_MSG = 1024;

const char* const SCRIPT_DEFAULT = "script/vork_main.script";

gameExport_t gameExport;

// The variable system may not be up yet when a message is printed; until it is, the answer is
// false and developer output is dropped.
bool Developer() {
	return cvarSystem != nullptr && cvarSystem->IsInitialized() && cvarSystem->GetCVarInteger("developer") != 0;
}

kuDecl* AllocModelDef() {
	return new kuDeclModelDef;
}

kuDecl* AllocExport() {
	return new kuDecl;
}

void ListModelDefs_f(const kuCmdArgs& args) {
	declManager->ListType(args, DECL_MODELDEF);
}

void PrintModelDefs_f(const kuCmdArgs& args) {
	declManager->PrintType(args, DECL_MODELDEF);
}

}  // namespace

// Works only in a variadic function whose last named parameter is fmt. It expands to a declaration
// followed by a loop, so the buffer stays visible after it, but it cannot stand as the body of an
// if without braces.
#define FORMAT_TEXT(text)                                  \
	char text[MAX_PRINT_MSG];                              \
	do {                                                   \
		va_list argptr;                                    \
		va_start(argptr, fmt);                             \
		kuStr::vsnPrintf(text, sizeof(text), fmt, argptr); \
		va_end(argptr);                                    \
	} while (0)

gameExport_t* TestGameAPI() {
	gameExport.version = GAME_API_VERSION;
	gameExport.game = &gameLocal;
	gameExport.gameEdit = &gameEditLocal;
	// The game is linked into the engine: the base library's interfaces are already the engine's.
	return &gameExport;
}

gameExport_t* GetGameAPI(gameImport_t* import) {
	if (import != nullptr && import->version == GAME_API_VERSION) {
		// One executable: the twelve interfaces are the ones the game already uses.
	}
	return TestGameAPI();
}

void gameError(const char* fmt, ...) {
	FORMAT_TEXT(text);
	// Passed as an argument of "%s" and not as the format: a percent sign in the finished text
	// would otherwise be read as a format a second time.
	gameLocal.Error("%s", text);
}

kuGameLocal::kuGameLocal()
    : entityNameHash(1024, 1024),
      world(nullptr),
      camera(nullptr),
      shellHandler(nullptr),
      mapFile(nullptr),
      gameRenderWorld(nullptr),
      gameSoundWorld(nullptr),
      frameCommandThread(nullptr),
      smokeParticles(nullptr),
      editEntities(nullptr),
      locationEntities(nullptr),
      forcedEntNumAllowed(false) {
	// Clear deletes locationEntities, so that pointer must already be null when the constructor
	// gets here.
	Clear();
}

// Puts the object back to its state before a map. It sets mapFile, smokeParticles, editEntities,
// frameCommandThread and the world pointers to null without deleting what they point to, and
// empties aasList the same way, so the owner has to free those first, as Shutdown does. The shell
// handler is left as it is.
void kuGameLocal::Clear() {
	serverGameTime[0] = serverGameTime[1] = 0;
	// the commands belong to the engine's frame: none survive a reset of the game
	userCmdMgr = nullptr;
	serverInfo.Clear();
	clientCount = 0;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		persistentPlayerInfo[i].Clear();
		clientLobbyUsers[i] = lobbyUserID_t();
		lastCmdClientTime[i] = 0;
		lastCmdServerTime[i] = 0;
		usercmdClientTime[i] = 0;
	}
	netEventQueue.Init();
	snapshotEntities.Clear();
	savedNetEvents.Init();
	quickSlowmoReset = false;
	thinkedEntities = 0;
	lastAIAlertEnt.SetEntity(nullptr);
	lastAIAlertTime = 0;
	chamber_gui_console.SetEntity(nullptr);
	globalMaterial = nullptr;
	savingOrRestoring = false;
	clearing = false;
	persistentLevelInfo.Clear();
	entityDefBits = 0;
	testModel = nullptr;
	testFx = nullptr;
	lastGUIEnt.SetEntity(nullptr);
	lastGUI = 0;
	for (int i = 0; i < MAX_GENTITIES; i++) {
		entities[i] = nullptr;
		// -1 marks a free slot. Ids given out by RegisterEntity start at 1, so a handle made from
		// one of them does not match an empty slot.
		spawnIds[i] = -1;
	}
	entityCount = 0;
	// Where the search for a free slot begins: index 0 for ordinary entities, index 1 for those a
	// match does not replicate, which live in the upper part of the table.
	firstFreeIndex[0] = 0;
	firstFreeIndex[1] = ENTITYNUM_FIRST_NON_REPLICATED;
	spawnedEntities.Clear();
	activeEntities.Clear();
	world = nullptr;
	entityNameHash.Free();
	entityNameHash.Init(1024, MAX_GENTITIES);
	inCinematic = false;
	frameNumber = 0;
	time = 0;
	previousTime = 0;
	realClientTime = 0;
	mapFileName.Clear();
	spawnCount = 1;
	mapSpawnCount = 0;
	camera = nullptr;
	aasList.Clear();
	aasNames.Clear();
	spawnArgs.Clear();
	gravity.Set(0.0f, 0.0f, -1.0f);
	gameState = GAMESTATE_UNINITIALIZED;
	gameType = 0;
	newFrame = true;
	clientSmoothing = 0.1f;
	slowmoState = 0;
	slowmoScale = 1.0f;
	fastTimeGroup.Set(0, 0, 0);
	slowTimeGroup.Set(0, 0, 0);
	selectedTimeGroup = 0;
	interpolationFraction = 0.0f;
	interpolationServerTime = 0;
	ssStartTime = 0;
	ssEndTime = 0;
	forcedEntNumAllowed = false;

	deactivationCount = 0;
	sortPushers = false;
	sortTeamMasters = false;
	frameCommandThread = nullptr;
	for (float& parm : globalShaderParms) {
		parm = 0.0f;
	}
	random.SetSeed(0);
	smokeParticles = nullptr;
	editEntities = nullptr;
	clip.Shutdown();
	pvs.Shutdown();
	sessionCommand.Clear();
	vacuumAreaNum = 0;
	mapFile = nullptr;
	delete[] locationEntities;
	locationEntities = nullptr;
	// -1 says that no set is held; SetupPlayerPVS, FreePlayerPVS and InPlayerPVS all go by it.
	playerPVS.i = -1;
	playerPVS.h = static_cast<unsigned int>(-1);
	playerConnectedAreas.i = -1;
	playerConnectedAreas.h = static_cast<unsigned int>(-1);
	nextGibTime = 0;
	portalSkyActive = false;
	portalSkyEnt = nullptr;
	gameRenderWorld = nullptr;
	gameSoundWorld = nullptr;
	spawnSpots.Clear();
	initialSpots.Clear();
	currentInitialSpot = 0;
	for (int i = 0; i < 2; i++) {
		teamSpawnSpots[i].Clear();
		teamInitialSpots[i].Clear();
		teamCurrentInitialSpot[i] = 0;
	}
}

void kuGameLocal::Init() {
	TestGameAPI();

	Printf("--------- Initializing Game ----------\n");
	Printf("gamename: %s\n", gamename.GetString());
	Printf("gamedate: %s\n", gamedate.GetString());

	declManager->RegisterDeclType("model", DECL_MODELDEF, AllocModelDef);
	declManager->RegisterDeclType("export", DECL_MODELEXPORT, AllocExport);

	declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
	declManager->RegisterDeclFolder("fx", ".fx", DECL_FX);
	declManager->RegisterDeclFolder("particles", ".prt", DECL_PARTICLE);
	declManager->RegisterDeclFolder("af", ".af", DECL_AF);
	declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);

	cmdSystem->AddCommand("listModelDefs", ListModelDefs_f, CMD_SYSTEM | CMD_GAME, "lists model defs");
	cmdSystem->AddCommand("printModelDefs", PrintModelDefs_f, CMD_SYSTEM | CMD_GAME, "prints a model def",
	                      kuCmdSystem::ArgCompletion_Decl<DECL_MODELDEF>);

	// Has to run before the object's own parts are made: it sets smokeParticles to null and
	// empties aasList, so either one made earlier would be lost.
	Clear();
	Shell_ResetMenu();

	kuEvent::Init();
	kuClass::Init();

	InitConsoleCommands();

	// The default bindings are run a single time. The second command sets the variable with seta,
	// which also has it saved with the configuration, so later starts skip this. The buffer is
	// executed at once, so the bindings are in place before Init goes on.
	if (!g_xp_bind_run_once.GetBool()) {
		cmdSystem->BufferCommandText(EXEC_APPEND, "exec default.cfg\n");
		cmdSystem->BufferCommandText(EXEC_APPEND, "seta g_xp_bind_run_once 1\n");
		cmdSystem->ExecuteCommandBuffer();
	}

	program.Startup(SCRIPT_DEFAULT);

	smokeParticles = new kuSmokeParticles;

	// Navigation types: the multiplayer set first, then the common one (a default stands in when missing).
	const kuDict* dict = nullptr;
	if (common->IsMultiplayer()) {
		dict = FindEntityDefDict(va("%s_mp", "aas_types"), false);
	}
	if (dict == nullptr) {
		dict = FindEntityDefDict("aas_types");
	}
	if (dict == nullptr) {
		Error("Unable to find entityDef for 'aas_types'");
	}
	// aasList and aasNames run in parallel: name i is the file extension LoadMap uses for
	// navigation i. Append to both or to neither.
	for (const kuKeyValue* kv = dict->MatchPrefix("type"); kv != nullptr; kv = dict->MatchPrefix("type", kv)) {
		aasList.Append(kuAAS::Alloc());
		aasNames.Append(kv->GetValue());
	}

	gameState = GAMESTATE_NOMAP;

	Printf("...%d aas types\n", aasList.Num());
	Printf("game initialized.\n");
	Printf("--------------------------------------\n");
}

void kuGameLocal::Shutdown() {
	if (common == nullptr) {
		return;
	}
	Printf("------------ Game Shutdown -----------\n");
	Shell_Cleanup();
	// The map goes first, while the navigation, the events, the class table and the scripts that
	// its entities may still use on deletion are there. The calls after it take those away one by
	// one.
	MapShutdown();
	for (int i = 0; i < aasList.Num(); i++) {
		delete aasList[i];
	}
	aasList.Clear();
	aasNames.Clear();
	kuAI::FreeObstacleAvoidanceNodes();
	kuEvent::Shutdown();
	kuForce::ClearForceList();
	delete[] locationEntities;
	locationEntities = nullptr;
	delete smokeParticles;
	smokeParticles = nullptr;
	kuClass::Shutdown();
	program.FreeData();
	delete mapFile;
	mapFile = nullptr;
	if (collisionModelManager != nullptr) {
		collisionModelManager->FreeMap();
	}
	ShutdownConsoleCommands();
	// Comes after the deletions above, since it drops the remaining pointers without freeing them.
	Clear();
	animationLib.Shutdown();
	Printf("--------------------------------------\n");
}

void kuGameLocal::SetServerInfo(const kuDict& info) {
	serverInfo = info;
	// Mode 3 is last man standing and needs a limit of at least one; a missing key reads as 0 and
	// is raised as well. The check uses the current gameType, so the mode has to be set before the
	// info arrives.
	if (gameType == 3 && serverInfo.GetInt("si_fraglimit") <= 0) {
		common->Warning("Last Man Standing - setting fraglimit 1");
		serverInfo.Set("si_fraglimit", "1");
	}
}

// The stored record is emptied before the player is asked to save, so old keys do not linger, and
// a slot without a player gives an empty dictionary. The result is a reference to the record,
// which the next call for the same client empties again.
const kuDict& kuGameLocal::GetPersistentPlayerInfo(int clientNum) {
	kuDict& info = persistentPlayerInfo[clientNum];
	info.Clear();
	kuEntity* ent = entities[clientNum];
	if (ent != nullptr && ent->IsType(kuPlayer::Type)) {
		static_cast<kuPlayer*>(ent)->SavePersistantInfo();
	}
	return info;
}

void kuGameLocal::SetPersistentPlayerInfo(int clientNum, const kuDict& playerInfo) {
	persistentPlayerInfo[clientNum] = playerInfo;
}

// Keeps the last two server times, the newer at index 1, which is the one RunAllUserCmdsForPlayer
// stamps on the commands it runs.
void kuGameLocal::SetServerGameTimeMs(int t) {
	serverGameTime[0] = serverGameTime[1];
	serverGameTime[1] = t;
}

void kuGameLocal::SetInterpolation(float fraction, int serverTime, int ssStart, int ssEnd) {
	interpolationFraction = fraction;
	interpolationServerTime = serverTime;
	ssStartTime = ssStart;
	ssEndTime = ssEnd;
}

// Finds the slot whose lobby user has the handle of the first signed-in local user. No session, no
// user, a zero handle and no match all give 0, so the result is a valid index into entities and
// single player works without a lobby.
int kuGameLocal::GetLocalClientNum() const {
	if (session == nullptr) {
		return 0;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	if (signIn.GetNumLocalUsers() == 0 || signIn.GetLocalUserByIndex(0) == nullptr) {
		return 0;
	}
	const localUserHandle_t handle = signIn.GetLocalUserByIndex(0)->GetLocalUserHandle();
	if (handle == 0 || clientLobbyUsers[0].localUserHandle == handle) {
		return 0;
	}
	for (int i = 1; i < MAX_CLIENTS; i++) {
		if (clientLobbyUsers[i].localUserHandle == handle) {
			return i;
		}
	}
	return 0;
}

// Gives the first client slot whose lobby user belongs to the peer. Unlike GetLocalClientNum it
// reports failure with -1, so test the result before using it as an index.
int kuGameLocal::MapPeerToClient(int peer) const {
	const kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	if (lobby == nullptr) {
		return -1;
	}
	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (lobby->PeerIndexFromLobbyUser(clientLobbyUsers[i]) == peer) {
			return i;
		}
	}
	return -1;
}

// Null is an ordinary answer here, for instance while a map loads and the slot is still empty, so
// callers test for it.
kuPlayer* kuGameLocal::GetLocalPlayer() const {
	const int num = GetLocalClientNum();
	if (num < 0) {
		return nullptr;
	}
	kuEntity* ent = entities[num];
	if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
		return nullptr;
	}
	return static_cast<kuPlayer*>(ent);
}

kuEntity* kuGameLocal::GetClientByNum(int current) const {
	// A number out of range falls back to client 0, whose slot may still be empty, so the result
	// can be null.
	if (current < 0 || current >= clientCount) {
		current = 0;
	}
	return entities[current];
}

int kuGameLocal::GetNextClientNum(int current) const {
	if (clientCount == 0) {
		return 0;
	}
	// Brings a number of either sign into range: with 4 clients, -1 becomes 3, and the search then
	// starts at 0. It goes once round and tries the starting client last, so a lone player is his
	// own successor.
	current = ((current % clientCount) + clientCount) % clientCount;
	for (int i = 0; i < clientCount; i++) {
		current = (current + 1) % clientCount;
		if (entities[current] != nullptr && entities[current]->IsType(kuPlayer::Type)) {
			return current;
		}
	}
	return current;
}

const char* kuGameLocal::GetMPPlayerDefName() const {
	return gameType == 4 ? "player_vorkmarine_ctf" : "player_vorkmarine_mp";
}

bool kuGameLocal::CheatsOk(bool requirePlayer) const {
	// The multiplayer rule comes first, so developer mode does not get round it. Past that point,
	// developer mode or a command that needs no player skips the test for a living one.
	if (common->IsMultiplayer() && !cvarSystem->GetCVarBool("net_allowCheats")) {
		Printf("Not allowed in multiplayer.\n");
		return false;
	}
	if (Developer() || !requirePlayer) {
		return true;
	}
	const kuPlayer* player = GetLocalPlayer();
	if (player == nullptr || player->health <= 0) {
		Printf("You must be alive to use this command.\n");
		return false;
	}
	return true;
}

bool kuGameLocal::IsPDAOpen() const {
	const kuPlayer* player = GetLocalPlayer();
	return player != nullptr && player->objectiveSystemOpen;
}

bool kuGameLocal::IsPlayerChatting() const {
	const kuPlayer* player = GetLocalPlayer();
	return player != nullptr && player->isChatting > 0 && !player->spectating;
}

bool kuGameLocal::InhibitControls() {
	return Shell_IsActive() || IsPDAOpen() || IsPlayerChatting() ||
	       (common->IsMultiplayer() && mpGame.IsScoreboardActive());
}

bool kuGameLocal::HandlePlayerGuiEvent(const sysEvent_t* event) {
	// the local player's open PDA first, then a match's scoreboard
	bool handled = false;
	if (kuPlayer* player = GetLocalPlayer()) {
		handled = player->HandleGuiEvents(event);
	}
	if (!handled && common->IsMultiplayer()) {
		handled = mpGame.HandleGuiEvent(event);
	}
	return handled;
}

namespace {

// The shell as the running game sees it: the pause menu stays over a dead
// single-player hero, and the credits music follows the loaded map.
class kuGameShell : public kuMenuHandler_Shell {
protected:
	// Shell_ClosePause makes the same test for the game's side; this one covers the handler's own
	// way of closing.
	bool MayClosePause() const override { return !gameLocal.LocalPlayerIsDeadInSinglePlayer(); }
	const char* CurrentMapFileName() const override { return gameLocal.GetMapName(); }
};

// The shell's states in the order of the session's.
const int SHELL_STATE_OF_SESSION[] = {
    SHELL_STATE_PRESS_START, SHELL_STATE_IDLE,        SHELL_STATE_SEARCHING,
    SHELL_STATE_CONNECTING,  SHELL_STATE_PARTY_LOBBY, SHELL_STATE_GAME_LOBBY,
    SHELL_STATE_LOADING,     SHELL_STATE_IN_GAME,     SHELL_STATE_BUSY,
};

}  // namespace

bool kuGameLocal::LocalPlayerIsDeadInSinglePlayer() const {
	const kuPlayer* player = GetLocalPlayer();
	return player != nullptr && player->health <= 0 && !common->IsMultiplayer();
}

void kuGameLocal::Shell_Init(const char* menuName, kuSoundWorld* soundWorld) {
	if (shellHandler != nullptr) {
		shellHandler->Initialize(menuName, soundWorld);
	}
}

void kuGameLocal::Shell_Cleanup() {
	// Deleting null is harmless, and the null left behind turns the other Shell_ calls into no-ops
	// until Shell_ResetMenu makes a new handler.
	delete shellHandler;
	shellHandler = nullptr;
	mpGame.CleanupScoreboard();
}

void kuGameLocal::Shell_CreateMenu(bool inGame) {
	// Each menu starts with a fresh handler, so nothing of the previous screen carries over. The
	// in-game flag is set before the handler is initialised with its menu name.
	Shell_ResetMenu();
	if (shellHandler == nullptr) {
		return;
	}
	shellHandler->SetInGame(inGame);
	if (!inGame) {
		// The main menu and the single-player pause sound through the menu's sound world; the
		// pause of a match uses the game's.
		Shell_Init("shell", common->MenuSW());
	} else if (common->IsMultiplayer()) {
		Shell_Init("pause", gameSoundWorld);
	} else {
		Shell_Init("pause", common->MenuSW());
	}
}

void kuGameLocal::Shell_ClosePause() {
	if (shellHandler == nullptr || shellHandler->GetGameComplete() || LocalPlayerIsDeadInSinglePlayer()) {
		return;
	}
	shellHandler->SetNextScreen(SHELL_SCREEN_INVALID, MENU_TRANSITION_SIMPLE);
}

void kuGameLocal::Shell_Show(bool show) {
	if (shellHandler != nullptr) {
		shellHandler->ActivateMenu(show);
	}
}

bool kuGameLocal::Shell_IsActive() const {
	return shellHandler != nullptr && shellHandler->IsActive();
}

bool kuGameLocal::Shell_HandleGuiEvent(const sysEvent_t* event) {
	return shellHandler != nullptr && shellHandler->HandleGuiEvent(event);
}

void kuGameLocal::Shell_Render() {
	if (shellHandler != nullptr) {
		shellHandler->Update();
	}
}

void kuGameLocal::Shell_ResetMenu() {
	delete shellHandler;
	shellHandler = new kuGameShell;
}

void kuGameLocal::Shell_SyncWithSession() {
	if (shellHandler == nullptr || session == nullptr) {
		return;
	}
	const int state = session->GetState();
	// A state outside the table leaves the shell in its present one. The table is read by the
	// session state's number, so a new session state needs its entry at the same place.
	if (state >= 0 && state < static_cast<int>(sizeof(SHELL_STATE_OF_SESSION) / sizeof(SHELL_STATE_OF_SESSION[0]))) {
		shellHandler->SetState(SHELL_STATE_OF_SESSION[state]);
	}
}

void kuGameLocal::Shell_ClearRepeater() {
	if (shellHandler != nullptr) {
		shellHandler->ClearWidgetActionRepeater();
	}
}

void kuGameLocal::Shell_UpdateSavedGames() {
	if (shellHandler != nullptr) {
		shellHandler->UpdateSavedGames();
	}
}

void kuGameLocal::Shell_SetCanContinue(bool valid) {
	if (shellHandler != nullptr) {
		shellHandler->SetCanContinue(valid);
	}
}

void kuGameLocal::Shell_UpdateLeaderboard(const kuLeaderboardCallback* callback) {
	if (shellHandler != nullptr) {
		shellHandler->UpdateLeaderboard(callback);
	}
}

void kuGameLocal::Shell_UpdateClientCountdown(int countdown) {
	if (shellHandler != nullptr) {
		shellHandler->SetTimeRemaining(countdown);
	}
}

void kuGameLocal::Shell_SetGameComplete() {
	if (shellHandler != nullptr) {
		shellHandler->SetGameComplete();
		// The menu is opened after the handler knows the game is complete, and from then on
		// Shell_ClosePause refuses to close it.
		shellHandler->ActivateMenu(true);
	}
}

void kuGameLocal::Printf(const char* fmt, ...) const {
	FORMAT_TEXT(text);
	common->Printf("%s", text);
}

void kuGameLocal::DPrintf(const char* fmt, ...) const {
	if (!Developer()) {
		return;
	}
	FORMAT_TEXT(text);
	common->Printf("%s", text);
}

void kuGameLocal::Warning(const char* fmt, ...) const {
	FORMAT_TEXT(text);
	// With a script thread running, the text goes through that thread, which can say where in the
	// script it happened; otherwise it goes straight to the console.
	if (const kuThread* thread = kuThread::CurrentThread()) {
		thread->Warning("%s", text);
	} else {
		common->Warning("%s", text);
	}
}

void kuGameLocal::DWarning(const char* fmt, ...) const {
	if (!Developer()) {
		return;
	}
	FORMAT_TEXT(text);
	if (const kuThread* thread = kuThread::CurrentThread()) {
		thread->Warning("%s", text);
	} else {
		common->DWarning("%s", text);
	}
}

// Does not return. Callers rely on that: SpawnPlayer, SpawnMapEntities and RegisterEntity go on to
// use pointers and indices right after a test that ends in this call, with no return of their own.
void kuGameLocal::Error(const char* fmt, ...) const {
	FORMAT_TEXT(text);
	if (const kuThread* thread = kuThread::CurrentThread()) {
		thread->Error("%s", text);
	}
	common->Error("%s", text);
	abort();  // the engine core must not return from an error
}

// Copies the chosen clock into time, previousTime and realClientTime, which code all over the game
// reads without asking which clock is meant. It copies one way only: a change made to time does
// not reach the group. Whoever selects the fast clock for a while has to select the slow one
// again, as RunTimeGroup2 does.
void kuGameLocal::SelectTimeGroup(int timeGroup) {
	const timeState_t& group = timeGroup != 0 ? fastTimeGroup : slowTimeGroup;
	time = group.time;
	previousTime = group.previousTime;
	realClientTime = group.realClientTime;
	selectedTimeGroup = timeGroup != 0 ? 1 : 0;
}

int kuGameLocal::GetSpawnId(const kuEntity* ent) const {
	if (ent == nullptr) {
		return 0;
	}
	// Packs the spawn id above the slot number. With 12 slot bits, id 5 in slot 70 gives 5 * 4096
	// + 70 = 20550. 0 is kept for "no entity".
	return (spawnIds[ent->entityNumber] << GENTITYNUM_BITS) | ent->entityNumber;
}

kuEntity* kuGameLocal::EntityForSpawnId(int spawnId) const {
	if (spawnId == 0) {
		return nullptr;
	}
	const int num = spawnId & (MAX_GENTITIES - 1);
	// A slot is reused after its entity is gone, but the next one gets another spawn id, so an old
	// handle gives null and not the newcomer. The mask above needs MAX_GENTITIES to be a power of
	// two that matches GENTITYNUM_BITS.
	if (spawnIds[num] != (spawnId >> GENTITYNUM_BITS)) {
		return nullptr;
	}
	return entities[num];
}

// Selects a clock for the length of a scope; the destructor goes back to the former one. In
// multiplayer it does nothing, and activated records that, so the destructor does not restore what
// was not changed.
SetTimeState::SetTimeState(int timeGroup) : activated(false), previousFast(false) {
	if (common->IsMultiplayer()) {
		return;
	}
	activated = true;
	previousFast = gameLocal.time != gameLocal.slowTimeGroup.time;
	gameLocal.SelectTimeGroup(timeGroup);
}

SetTimeState::~SetTimeState() {
	if (activated && !common->IsMultiplayer()) {
		gameLocal.SelectTimeGroup(previousFast ? 1 : 0);
	}
}

// ---- entity table ---------------------------------------------------------------

namespace {

// Definitions that think on the real-time clock unless their dictionary says otherwise.
const char* const fastEntityList[] = {"player_vorkmarine",
                                      "weapon_chainsaw",
                                      "weapon_fists",
                                      "weapon_flashlight",
                                      "weapon_rocketlauncher",
                                      "projectile_rocket",
                                      "weapon_machinegun",
                                      "projectile_bullet_machinegun",
                                      "weapon_pistol",
                                      "projectile_bullet_pistol",
                                      "weapon_handgrenade",
                                      "projectile_grenade",
                                      "weapon_qvz",
                                      "projectile_qvz",
                                      "weapon_chaingun",
                                      "projectile_chaingunbullet",
                                      "weapon_pda",
                                      "weapon_plasmagun",
                                      "projectile_plasmablast",
                                      "weapon_shotgun",
                                      "projectile_bullet_shotgun",
                                      "weapon_zevuriro",
                                      "projectile_soulblast",
                                      "weapon_shotgun_double",
                                      "projectile_shotgunbullet_double",
                                      "weapon_grabber",
                                      "weapon_vitalstone_active1",
                                      "weapon_vitalstone_active2",
                                      "weapon_vitalstone_active3",
                                      "weapon_vitalstone_passive"};

bool IsFastEntity(const char* classname) {
	for (const char* fast : fastEntityList) {
		// An exact match with case: a multiplayer name such as player_vorkmarine_mp is not in the
		// list, so its definition must carry its own slowmo key.
		if (strcmp(fast, classname) == 0) {
			return true;
		}
	}
	return false;
}

// Restores the forced-number permission on every way out of a spawn, errors included.
class ForcedEntNumScope {
public:
	// Remembers the former value and does not just reset to false, because spawns nest: an entity
	// that spawns another during its own spawn gets its permission back when the inner one is
	// done.
	ForcedEntNumScope(bool& flag, bool value) : flag(flag), previous(flag) { flag = value; }
	~ForcedEntNumScope() { flag = previous; }
	ForcedEntNumScope(const ForcedEntNumScope&) = delete;
	ForcedEntNumScope& operator=(const ForcedEntNumScope&) = delete;

private:
	bool& flag;
	bool previous;
};

}  // namespace

// spawningObjects is a stack of the spawns under way, the innermost last. MapClear sets an entry
// to null when it deletes that object, which is why the catch block deletes what the stack holds
// and not obj: after a map clear it deletes null. The entry is popped on both ways out, so the
// stack stays in step with the calls.
void kuGameLocal::CallSpawnOrFree(kuClass* obj, bool forcedEntNum) {
	spawningObjects.push_back(obj);
	try {
		ForcedEntNumScope scope(forcedEntNumAllowed, forcedEntNum);
		obj->CallSpawn();
	} catch (...) {
		// an error while spawning leaves no half-made entity behind; one the error's
		// map clear already deleted is not deleted again
		kuClass* const left = spawningObjects.back();
		spawningObjects.pop_back();
		delete left;
		throw;
	}
	spawningObjects.pop_back();
}

namespace {

// The spawn key that has a declaration of the type loaded with the map.
const char* PrecacheKeyFor(declType_t type) {
	switch (type) {
		case DECL_ENTITYDEF:
			return "def_";
		case DECL_SOUND:
			return "snd_";
		case DECL_SKIN:
			return "skin";
		case DECL_MATERIAL:
			return "mtr";
		case DECL_FX:
			return "fx";
		case DECL_PARTICLE:
			return "smoke";
		case DECL_MODELDEF:
			return "model";
		default:
			return "def_";
	}
}

}  // namespace

// Looks a declaration up, or asks for it when it cannot be loaded now. So null has two meanings:
// with late set the declaration is on its way and can be asked for again later, without it there
// is none. A caller that treats the two alike may warn of a missing declaration or fall back to
// the wrong one.
const kuDecl* kuGameLocal::FindDecl(declType_t type, const char* name, bool makeDefault, bool* late) const {
	declRequest_t request = DECL_REQUEST_NONE;
	const kuDecl* decl = declManager->FindTypeOrRequest(type, name, makeDefault, &request);
	// The warning belongs to the first request; later calls for the same declaration still set
	// late but stay quiet, so the console is not flooded each tick.
	if (request == DECL_REQUEST_NEW) {
		Warning(
		    "%s '%s' was not loaded with the map: it loads before the next tick (a \"%s\" key loads it with "
		    "the map)",
		    declManager->GetDeclNameFromType(type), name != nullptr && name[0] != '\0' ? name : "_emptyName",
		    PrecacheKeyFor(type));
	}
	if (late != nullptr) {
		*late = request != DECL_REQUEST_NONE;
	}
	return decl;
}

const kuSoundShader* kuGameLocal::FindSound(const char* name, bool makeDefault) const {
	// The cast is sound because the type asked for decides the class of the declaration returned;
	// the same holds for the lookups below.
	return static_cast<const kuSoundShader*>(FindDecl(DECL_SOUND, name, makeDefault));
}

const kuDeclSkin* kuGameLocal::FindSkin(const char* name, bool makeDefault) const {
	return static_cast<const kuDeclSkin*>(FindDecl(DECL_SKIN, name, makeDefault));
}

const kuMaterial* kuGameLocal::FindMaterial(const char* name, bool makeDefault) const {
	return static_cast<const kuMaterial*>(FindDecl(DECL_MATERIAL, name, makeDefault));
}

const kuDeclEntityDef* kuGameLocal::FindEntityDef(const char* name, bool makeDefault, bool* late) const {
	if (late != nullptr) {
		*late = false;
	}
	// In a match a name is tried with "_mp" added first. That try makes no default, so a missing
	// variant gives null and the lookup falls through to the plain name, where the caller's
	// makeDefault counts.
	if (common->IsMultiplayer()) {
		bool mpLate = false;
		const kuDecl* decl = FindDecl(DECL_ENTITYDEF, va("%s_mp", name), false, &mpLate);
		if (decl != nullptr || mpLate) {
			// a variant still loading is the answer: the plain one would be the wrong one
			if (late != nullptr) {
				*late = mpLate;
			}
			return static_cast<const kuDeclEntityDef*>(decl);
		}
	}
	return static_cast<const kuDeclEntityDef*>(FindDecl(DECL_ENTITYDEF, name, makeDefault, late));
}

const kuDict* kuGameLocal::FindEntityDefDict(const char* name, bool makeDefault, bool* late) const {
	const kuDeclEntityDef* decl = FindEntityDef(name, makeDefault, late);
	// The dictionary belongs to the declaration and is not a copy, so it is good for as long as
	// the declaration is.
	return decl != nullptr ? &decl->dict : nullptr;
}

// The classname leads to a definition, whose keys fill in what args leaves out; then either
// spawnclass creates an object or spawnfunc starts a script function. A missing piece gives a
// warning and false, not an error, so one bad map entity does not stop the load. True does not
// promise an entity: after a spawnfunc, or for an object that is not an entity, *ent stays null.
bool kuGameLocal::SpawnEntityDef(const kuDict& args, kuEntity** ent, bool, bool forcedEntNum) {
	if (ent != nullptr) {
		*ent = nullptr;
	}
	spawnArgs = args;
	kuStr error;
	const char* name = nullptr;
	if (spawnArgs.GetString("name", "", &name)) {
		error = va(" on '%s'", name);
	}
	const char* classname = spawnArgs.GetString("classname");
	bool late = false;
	const kuDeclEntityDef* def = FindEntityDef(classname, false, &late);
	if (def == nullptr) {
		if (!late) {  // a late one has said so
			Warning("Unknown classname '%s'%s.", classname, error.c_str());
		}
		return false;
	}
	spawnArgs.SetDefaults(&def->dict);
	// Done after SetDefaults, so a slowmo key from the map or the definition wins and the list
	// decides only when neither has one.
	if (spawnArgs.FindKey("slowmo") == nullptr && IsFastEntity(classname)) {
		spawnArgs.Set("slowmo", "0");
	}

	const char* spawnClass = spawnArgs.GetString("spawnclass");
	if (spawnClass[0] != '\0') {
		kuTypeInfo* cls = kuClass::GetClass(spawnClass);
		if (cls == nullptr) {
			Warning("Could not spawn '%s'.  Class '%s' not found%s.", classname, spawnClass, error.c_str());
			return false;
		}
		kuClass* obj = cls->CreateInstance();
		if (obj == nullptr) {
			Warning("Could not spawn '%s'. Instance could not be created%s.", classname, error.c_str());
			return false;
		}
		// The spawn may spawn further entities, which overwrite spawnArgs. classname and
		// spawnClass point into it, so neither is used after this call; def is not part of it and
		// stays good.
		CallSpawnOrFree(obj, forcedEntNum);
		if (obj->IsType(kuEntity::Type)) {
			static_cast<kuEntity*>(obj)->entityDefNumber = def->Index();
			if (ent != nullptr) {
				*ent = static_cast<kuEntity*>(obj);
			}
		}
		return true;
	}

	const char* spawnFunc = spawnArgs.GetString("spawnfunc");
	if (spawnFunc[0] != '\0') {
		const function_t* func = program.FindFunction(spawnFunc);
		if (func == nullptr) {
			Warning("Could not spawn '%s'.  Script function '%s' not found%s.", classname, spawnFunc, error.c_str());
			return false;
		}
		kuThread* thread = new kuThread(func);
		// The function is queued for the script system and does not run inside this call, so the
		// caller finishes its own spawn first.
		thread->DelayedStart(0);
		return true;
	}

	Warning("%s doesn't include a spawnfunc or spawnclass%s.", classname, error.c_str());
	return false;
}

// Spawns a class directly, without a definition, so no defaults are merged and the entity sees
// just the keys in args. A class that is not an entity is an error, which makes the cast at the
// end valid.
kuEntity* kuGameLocal::SpawnEntityType(const kuTypeInfo& classdef, const kuDict* args, bool, bool forcedEntNum) {
	if (!classdef.IsType(kuEntity::Type)) {
		Error("Attempted to spawn non-entity class '%s'", classdef.classname);
	}
	if (args != nullptr) {
		spawnArgs = *args;
	} else {
		spawnArgs.Clear();
	}
	kuClass* obj = nullptr;
	try {
		obj = classdef.CreateInstance();
		if (obj != nullptr) {
			CallSpawnOrFree(obj, forcedEntNum);
		}
	} catch (const kuAllocError&) {
		// When memory ran out during the spawn, CallSpawnOrFree has already deleted the object and
		// obj would dangle. The caller gets null and has to test for it, while other errors travel
		// on.
		obj = nullptr;
	} catch (...) {
		spawnArgs.Clear();
		throw;
	}
	spawnArgs.Clear();
	return static_cast<kuEntity*>(obj);
}

void kuGameLocal::RegisterEntity(kuEntity* ent, int forceSpawnId, const kuDict& spawnArgsToCopy) {
	ent->flags.skipReplication = spawnArgsToCopy.GetInt("net_skip_replication") != 0;

	// The id is shifted above the slot bits in GetSpawnId, so it must stay small enough to fit
	// there; running past the limit ends the game instead of giving two entities one handle.
	if (spawnCount > MAX_SPAWN_COUNT) {
		Error("kuGameLocal::RegisterEntity: spawn count overflow");
	}

	// Worked on as a copy: the forced number may be deleted from it, and its keys are moved to the
	// entity at the end, while the caller's dictionary stays whole.
	kuDict args = spawnArgsToCopy;
	int spawnIndex = -1;
	if (args.FindKey("spawn_entnum") != nullptr) {
		// Only the game's own callers may place an entity; a number from a map file could
		// overwrite the world or a player, or lie outside the table.
		const int forced = args.GetInt("spawn_entnum");
		if (!forcedEntNumAllowed) {
			Warning("Entity '%s' sets \"spawn_entnum\" %d: ignored", args.GetString("name"), forced);
			args.Delete("spawn_entnum");
		} else if (forced < 0 || forced >= ENTITYNUM_NONE || entities[forced] != nullptr) {
			// An allowed number must still lie in the table and be free. An occupied slot is an
			// error because overwriting it would leave the old entity alive with no way to find
			// it.
			Error("kuGameLocal::RegisterEntity: bad spawn_entnum %d", forced);
		} else {
			spawnIndex = forced;
		}
	}
	if (spawnIndex < 0) {
		// In a match the table is split: replicated entities take slots below
		// ENTITYNUM_FIRST_NON_REPLICATED, the others those from there up. In single player there
		// is one range, so list 0 may run to ENTITYNUM_MAX_NORMAL.
		const int freeListType = (common->IsMultiplayer() && ent->flags.skipReplication) ? 1 : 0;
		const int maxEntityNum =
		    (common->IsMultiplayer() && freeListType == 0) ? ENTITYNUM_FIRST_NON_REPLICATED : ENTITYNUM_MAX_NORMAL;
		// The hint saves a search from the start; UnregisterEntity lowers it when an earlier slot
		// comes free. LoadMap starts it at MAX_CLIENTS, which keeps the player slots out of reach
		// of ordinary entities.
		int freeIndex = firstFreeIndex[freeListType];
		while (freeIndex < maxEntityNum && entities[freeIndex] != nullptr) {
			freeIndex++;
		}
		if (freeIndex >= maxEntityNum) {
			Error("no free entities[%d]", freeListType);
		}
		spawnIndex = freeIndex;
		firstFreeIndex[freeListType] = freeIndex + 1;
	}

	entities[spawnIndex] = ent;
	// A forced id leaves spawnCount alone; without one the entity takes the next number, which
	// differs from those given before it on this map.
	spawnIds[spawnIndex] = forceSpawnId >= 0 ? forceSpawnId : spawnCount++;
	ent->entityNumber = spawnIndex;
	// Added at the end, so a walk over spawnedEntities meets entities in the order they were
	// registered.
	ent->spawnNode.AddToEnd(spawnedEntities);
	ent->spawnArgs.TransferKeyValues(args);

	if (spawnIndex >= entityCount) {
		entityCount++;
	}
}

void kuGameLocal::UnregisterEntity(kuEntity* ent) {
	const int num = ent->entityNumber;
	if (num >= MAX_GENTITIES || num < 0) {
		kuLib::FatalError("invalid entity number");
	}
	// Acts only if the slot really holds this entity. One that was never registered, or has been
	// removed before, carries ENTITYNUM_NONE or finds another in its slot and passes untouched.
	if (num != ENTITYNUM_NONE && entities[num] == ent) {
		// the focus holds a while after the player looks away: a removed entity must not be held there
		// asked of the object itself: the type table may not be set up for whatever stands in a client slot
		for (int i = 0; i < MAX_CLIENTS; i++) {
			if (auto* player = dynamic_cast<kuPlayer*>(entities[i]); player != nullptr && entities[i] != ent) {
				player->ForgetFocus(ent);
			}
		}
		if (editEntities != nullptr) {
			editEntities->RemoveSelectedEntity(ent);
		}
		ent->spawnNode.Remove();
		entities[num] = nullptr;
		spawnIds[num] = -1;
		const int freeListType = (common->IsMultiplayer() && num >= ENTITYNUM_FIRST_NON_REPLICATED) ? 1 : 0;
		// The hint only moves down: with the hint at 120, freeing slot 80 brings it to 80, and
		// freeing 200 changes nothing. A freed client slot is left out, as only SpawnPlayer fills
		// those, by number.
		if (num >= MAX_CLIENTS && num < firstFreeIndex[freeListType]) {
			firstFreeIndex[freeListType] = num;
		}
		ent->entityNumber = ENTITYNUM_NONE;
	}
}

bool kuGameLocal::AddEntityToHash(const char* name, kuEntity* ent) {
	// Names are unique on a map: the lookup comes first, and a second entity of the same name is
	// an error even if it would not be added.
	if (FindEntity(name) != nullptr) {
		Error("Multiple entities named '%s'", name);
	}
	// The hash holds slot numbers. An entity outside the table (restored on its own, or not yet registered)
	// could not be found through its number, and its entry would outlive it, since a removal looks for the
	// entity in its slot: the next name added for that slot would then chain into itself.
	const int num = ent->entityNumber;
	if (num < 0 || num >= MAX_GENTITIES || entities[num] != ent) {
		return false;
	}
	entityNameHash.Add(kuStr::Hash(name), num);
	return true;
}

bool kuGameLocal::RemoveEntityFromHash(const char* name, kuEntity* ent) {
	const int hash = kuStr::Hash(name);
	for (int i = entityNameHash.First(hash); i != -1; i = entityNameHash.Next(i)) {
		// Different names can share a chain, so both the entity and its name are compared. The
		// entity must still bear the name it was added under: on renaming, take it out of the hash
		// before the name changes.
		if (entities[i] != nullptr && entities[i] == ent && entities[i]->name.Icmp(name) == 0) {
			entityNameHash.Remove(hash, i);
			return true;
		}
	}
	return false;
}

kuEntity* kuGameLocal::FindEntity(const char* name) const {
	const int hash = kuStr::Hash(name);
	for (int i = entityNameHash.First(hash); i != -1; i = entityNameHash.Next(i)) {
		if (entities[i] != nullptr && entities[i]->name.Icmp(name) == 0) {
			return entities[i];
		}
	}
	return nullptr;
}

void kuGameLocal::ArgCompletion_EntityName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	// The callback gets the whole command line, the command's name followed by an entity's.
	for (int i = 0; i < gameLocal.entityCount; i++) {
		if (gameLocal.entities[i] != nullptr) {
			callback(va("%s %s", args.Argv(0), gameLocal.entities[i]->GetName()));
		}
	}
}

// ---- map loading ------------------------------------------------------------------

namespace {

// Entity definitions every map precaches.
const char* const mapPrecacheDefs[] = {"preCacheExtras",     "ammo_types",
                                       "ammo_names",         "ammo_types_v3er",
                                       "damage_noair",       "damage_moverCrush",
                                       "damage_crush",       "damage_triggerhurt_1000",
                                       "damage_telefrag",    "damage_suicide",
                                       "damage_explosion",   "damage_generic",
                                       "damage_painTrigger", "damage_thrown_ragdoll",
                                       "damage_gib",         "damage_softfall",
                                       "damage_hardfall",    "damage_fatalfall",
                                       "envirosuit_light"};

void UpdateLevelLoadPacifier() {
	common->UpdateLevelLoadPacifier();
}

// Spots are sorted by qsort, which a throwing comparison must not leave; they hold no strings.
static_assert(sizeof(spawnSpot_t) <= 16, "spawn spots stay plain records");

}  // namespace

// Runs in three phases that need each other's results: LoadMap resets the state and loads
// geometry, InitScriptForMap starts the map's script threads, MapPopulate spawns the entities.
// gameState is GAMESTATE_STARTUP meanwhile and becomes active at the very end, so code can tell
// loading from play.
void kuGameLocal::InitFromNewMap(const char* mapName, kuRenderWorld* renderWorld, kuSoundWorld* soundWorld,
                                 int gameMode, int randSeed) {
	gameType = gameMode < -2 ? -2 : (gameMode > 4 ? 4 : gameMode);

	// A map still loaded is shut down first, before the new render and sound worlds are stored,
	// because MapShutdown sets both pointers to null.
	if (mapFileName.Length() > 0) {
		MapShutdown();
	}

	Printf("----------- Game Map Init ------------\n");
	gameState = GAMESTATE_STARTUP;

	gameRenderWorld = renderWorld;
	gameSoundWorld = soundWorld;

	const int skill = g_skill.GetInteger();
	// A match is fixed at skill 1; single player clamps to 0 to 3, so a setting of 7 becomes 3.
	const int newSkill = common->IsMultiplayer() ? 1 : (skill < 0 ? 0 : (skill > 3 ? 3 : skill));
	// in multiplayer the variable refuses changes (and says so) even to the value it has
	if (newSkill != skill) {
		g_skill.SetInteger(newSkill);
	}

	try {
		LoadMap(mapName, randSeed);
		InitScriptForMap();
		MapPopulate();
	} catch (const kuAllocError& e) {
		// a game object made outside a factory: the heap's one policy holds
		Mem_OutOfMemory("game object", e.size);
	}

	mpGame.Reset();
	mpGame.Precache();
	// Comes after MapPopulate, when the spawn points that new players are placed on have been
	// gathered and shuffled.
	SyncPlayersWithLobbyUsers(true);
	animationLib.FlushUnusedAnims();

	gameState = GAMESTATE_ACTIVE;
	Printf("--------------------------------------\n");
}

void kuGameLocal::LoadMap(const char* mapName, int randSeed) {
	// MapShutdown keeps mapFile, so loading the same map again can skip the parse unless the file
	// asks for a reload.
	const bool sameMap = mapFile != nullptr && kuStr::Icmp(mapFile->name.c_str(), mapName) == 0;

	if (gameSoundWorld != nullptr) {
		gameSoundWorld->ClearAllSoundEmitters();
		gameSoundWorld->SetEnviroSuit(false);
		gameSoundWorld->SetSlowmoSpeed(1.0f);
	}
	InitAsyncNetwork();

	if (!sameMap || mapFile->NeedsReload()) {
		delete mapFile;
		// Set to null at once: the parse below can throw and Error does not return, and a later
		// Shutdown would delete the old file a second time.
		mapFile = nullptr;
		kuMapFile* newMap = new kuMapFile;
		bool parsed = false;
		try {
			parsed = newMap->Parse(va("%s.map", mapName));
		} catch (...) {
			// a malformed map reports its own line; nothing of it stays
			delete newMap;
			throw;
		}
		if (!parsed) {
			delete newMap;
			Error("Couldn't load %s", mapName);
		}
		mapFile = newMap;
	}
	mapFileName = mapFile->name;

	if (collisionModelManager != nullptr) {
		collisionModelManager->LoadMap(mapFile);
		collisionModelManager->Preload(mapName);
	}

	clientCount = 0;
	// Overwrites the table without deleting anything, so the previous map's entities must be gone
	// already; InitFromNewMap sees to that through MapShutdown.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		entities[i] = nullptr;
		spawnIds[i] = -1;
	}
	spawnCount = 1;
	spawnedEntities.Clear();
	activeEntities.Clear();
	deactivationCount = 0;
	for (float& parm : globalShaderParms) {
		parm = 0.0f;
	}
	globalShaderParms[4] = 1.0f;
	globalShaderParms[5] = 1.0f;
	sortPushers = false;
	sortTeamMasters = false;
	// The first MAX_CLIENTS slots are kept for players, so the first ordinary entity lands right
	// after them.
	firstFreeIndex[0] = MAX_CLIENTS;
	entityCount = MAX_CLIENTS;
	camera = nullptr;
	world = nullptr;
	// single player always plays the same numbers
	random.SetSeed(common->IsMultiplayer() ? randSeed : 0);
	frameNumber = 0;
	time = 0;
	previousTime = 0;
	nextGibTime = 0;
	portalSkyActive = false;
	portalSkyEnt = nullptr;
	lastGUIEnt.SetEntity(nullptr);
	lastGUI = 0;
	slowmoState = 0;
	slowmoScale = 1.0f;
	fastTimeGroup.Set(0, 0, 0);
	slowTimeGroup.Set(0, 0, 0);
	vacuumAreaNum = -1;
	sessionCommand.Clear();
	// Made when the map loads because MapClear deletes it with the entities it may have selected.
	if (editEntities == nullptr) {
		editEntities = new kuEditEntities;
	}
	gravity.Set(0.0f, 0.0f, -g_gravity.GetFloat());
	spawnArgs.Clear();
	inCinematic = false;

	clip.Init();
	UpdateLevelLoadPacifier();
	pvs.Init();
	UpdateLevelLoadPacifier();
	playerPVS.i = -1;
	playerConnectedAreas.i = -1;

	for (int i = 0; i < aasList.Num(); i++) {
		// Each navigation type has its own file beside the map: for maps/test.map and the type
		// name aas48 that is maps/test.aas48. The geometry checksum goes along so that the data
		// can be held against the map it was built for.
		kuStr aasName = mapFileName;
		aasName.SetFileExtension(aasNames[i].c_str());
		if (aasList[i] != nullptr) {
			aasList[i]->Init(aasName, mapFile->geometryCRC);
		}
	}

	if (smokeParticles != nullptr) {
		smokeParticles->Init();
	}
	UpdateLevelLoadPacifier();

	for (const char* def : mapPrecacheDefs) {
		// Loaded without making defaults, so a definition the game data lacks is passed over here.
		FindEntityDef(def, false);
	}
	declManager->FindType(DECL_EMAIL, "highScore", false);
	declManager->FindType(DECL_EMAIL, "ZururizAvureGameComplete", false);
	declManager->FindMaterial("itemHighlightShell");
	UpdateLevelLoadPacifier();

	if (!sameMap) {
		// The geometry has to stay until collisionModelManager->LoadMap above has read it; the
		// entities' keys remain for SpawnMapEntities and for a restart.
		mapFile->RemovePrimitiveData();
	}
}

void kuGameLocal::InitScriptForMap() {
	frameCommandThread = new kuThread();
	// The thread lives as long as the map and is not to delete itself when it runs out of work;
	// MapClear deletes it.
	frameCommandThread->ManualDelete();
	frameCommandThread->SetThreadName("frameCommands");

	const function_t* func = program.FindFunction("vork_main");
	if (func != nullptr) {
		kuThread* thread = new kuThread(func);
		// Start answers true when the function has run to its end, and then the thread is no
		// longer needed. One that waits stays alive and goes on in later ticks.
		if (thread->Start()) {
			delete thread;
		}
	}
}

void kuGameLocal::SetScriptFPS(float engineHz) {
	// looked up without a type: a script that declares it otherwise keeps its own
	kuVarDef* fpsDef = program.GetDef(nullptr, "GAME_FPS", &def_namespace);
	// A script without the variable, or with one of another type, is left alone. A stack variable
	// has no fixed place to write to outside its running function, so it is left out too.
	if (fpsDef != nullptr && fpsDef->TypeDef() == &type_float && fpsDef->initialized != kuVarDef::stackVariable) {
		eval_s value;
		value._float = engineHz;
		fpsDef->SetValue(value, false);
	}
}

// Shared by a new load and by LocalMapRestart. Locations and spawn points are gathered after the
// entities are there, since both are found by walking spawnedEntities.
void kuGameLocal::MapPopulate() {
	if (common->IsMultiplayer()) {
		cvarSystem->SetCVarBool("r_skipSpecular", false);
	}
	SpawnMapEntities();
	// every area takes the location entity of its part of the map, the separators' portals spawned shut to them;
	// a map without locations keeps no table, so its saves carry none
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuLocationEntity::Type)) {
			// One call deals with the whole map, so the first location found is enough and the
			// walk stops.
			SpreadLocations();
			break;
		}
	}
	RandomizeInitialSpawns();
	mapSpawnCount = spawnCount + 7;

	Printf("==== Processing events ====\n");
	// Runs what the spawns posted for right afterwards, such as work that needs the other entities
	// to exist, before the first tick sees the map.
	kuEvent::ServiceEvents();

	SetScriptFPS(com_engineHz_latched);
}

void kuGameLocal::SpawnMapEntities() {
	Printf("Spawning entities\n");

	if (mapFile == nullptr) {
		Printf("No mapfile present\n");
		return;
	}
	const int numEntities = mapFile->entities.Num();
	if (numEntities == 0) {
		Error("...no entities");
	}

	kuMapEntity* mapEnt = mapFile->entities[0];
	if (mapEnt == nullptr) {
		Error("Problem spawning world entity");
	}
	kuDict args = mapEnt->epairs;
	// The first entity in the file is the world and goes to its fixed slot. The last argument
	// permits the forced number; the map's other entities are spawned without it.
	args.SetInt("spawn_entnum", ENTITYNUM_WORLD);
	if (!SpawnEntityDef(args, nullptr, true, true) || entities[ENTITYNUM_WORLD] == nullptr ||
	    !entities[ENTITYNUM_WORLD]->IsType(kuWorldspawn::Type)) {
		Error("Problem spawning world entity");
	}

	int num = 1;
	int inhibit = 0;
	for (int i = 1; i < numEntities; i++) {
		UpdateLevelLoadPacifier();
		mapEnt = mapFile->entities[i];
		if (mapEnt == nullptr) {
			continue;
		}
		args = mapEnt->epairs;
		// Asked before the media is cached, so nothing is loaded for an entity that stays out. For
		// the rest, caching comes before the spawn, which then finds its declarations loaded.
		if (InhibitEntitySpawn(args)) {
			inhibit++;
			continue;
		}
		CacheDictionaryMedia(&args);
		SpawnEntityDef(args);
		num++;
	}

	Printf("...%i entities spawned, %i inhibited\n\n", num, inhibit);
}

// True keeps the entity off the map. Each skill reads its own key, but 3 reads not_hard as well as
// not_nightmare, so an entity marked not_hard is missing on both 2 and 3. In a match only
// not_multiplayer counts among the keys.
bool kuGameLocal::InhibitEntitySpawn(kuDict& args) const {
	bool result = false;
	const int skill = g_skill.GetInteger();
	if (common->IsMultiplayer()) {
		args.GetBool("not_multiplayer", "0", result);
	} else if (skill == 0) {
		args.GetBool("not_easy", "0", result);
	} else if (skill == 1) {
		args.GetBool("not_medium", "0", result);
	} else {
		args.GetBool("not_hard", "0", result);
		if (!result && skill == 3) {
			args.GetBool("not_nightmare", "0", result);
		}
	}

	const char* name = args.GetString("classname");
	// On the highest skill medkits are left out whatever their keys say. A match runs at skill 1
	// and keeps them.
	if (skill == 3) {
		static const char* const medkits[] = {"item_medkit", "item_medkit_small", "moveable_item_medkit",
		                                      "moveable_item_medkit_small"};
		for (const char* medkit : medkits) {
			if (kuStr::Icmp(name, medkit) == 0) {
				result = true;
			}
		}
	}
	if (common->IsMultiplayer() &&
	    (kuStr::Icmp(name, "weapon_qvz") == 0 || kuStr::Icmp(name, "weapon_zevuriro") == 0)) {
		result = true;
	}
	return result;
}

// Deletes the map's entities. With clearClients false the player slots survive, as LocalMapRestart
// needs; with true the table is emptied completely.
void kuGameLocal::MapClear(bool clearClients) {
	for (int i = clearClients ? 0 : MAX_CLIENTS; i < MAX_GENTITIES; i++) {
		for (kuClass*& spawning : spawningObjects) {
			// Tells CallSpawnOrFree that an object still being spawned is deleted here. Without
			// it, an error during a spawn that leads to a map clear would delete the object twice.
			if (entities[i] != nullptr && spawning == entities[i]) {
				spawning = nullptr;
			}
		}
		delete entities[i];
		// the deletion unregisters it; a slot left by a failed removal is cleared too
		entities[i] = nullptr;
		spawnIds[i] = -1;
	}

	entityNameHash.Free();
	// The hash starts afresh, and the players that were kept are entered again by slot number;
	// otherwise FindEntity would no longer find them after a restart.
	entityNameHash.Init(1024, MAX_GENTITIES);
	if (!clearClients) {
		for (int i = 0; i < MAX_CLIENTS; i++) {
			if (entities[i] != nullptr && entities[i]->name.Length() > 0) {
				entityNameHash.Add(kuStr::Hash(entities[i]->name.c_str()), i);
			}
		}
	}

	portalSkyEnt = nullptr;
	delete frameCommandThread;
	frameCommandThread = nullptr;
	delete editEntities;
	editEntities = nullptr;
	delete[] locationEntities;
	locationEntities = nullptr;
}

void kuGameLocal::MapShutdown() {
	// A load that failed is shut down by the engine's error path before the load sees the error: its objects are
	// the reader's to delete, once, and the table and the frame commands' thread may point at them.
	AbandonRestore();
	// without a map there is nothing to shut down, and nothing to announce
	if (gameState == GAMESTATE_UNINITIALIZED || gameState == GAMESTATE_NOMAP) {
		return;
	}
	Printf("--------- Game Map Shutdown ----------\n");
	gameState = GAMESTATE_SHUTDOWN;

	// debug lines and polygons of the render world are the render world's own to clear yet
	if (inCinematic) {
		camera = nullptr;
		inCinematic = false;
	}

	// Entities go before the clip, PVS and collision data below, because deleting them may still
	// need to unlink them from those.
	MapClear(true);
	// the next map's frames hand their own commands in
	userCmdMgr = nullptr;
	// Events still waiting could refer to the entities just deleted.
	kuEvent::ClearEventList();
	// what the map's player definition set goes back for the next map and game
	kuPlayer::RestoreLevelCVars();

	UpdateLevelLoadPacifier();
	program.Restart();
	if (smokeParticles != nullptr) {
		smokeParticles->Shutdown();
	}
	pvs.Shutdown();
	netEventQueue.Shutdown();
	savedNetEvents.Shutdown();

	UpdateLevelLoadPacifier();
	clip.Shutdown();
	kuClipModel::ClearTraceModelCache();

	UpdateLevelLoadPacifier();
	if (collisionModelManager != nullptr) {
		collisionModelManager->FreeMap();
	}

	UpdateLevelLoadPacifier();
	ShutdownAsyncNetwork();

	if (mapFileName.Length() > 0 && fileSystem != nullptr) {
		// The resources go by the bare map name: maps/game/test.map becomes test. This needs
		// mapFileName, so it is cleared only afterwards; an empty name then tells InitFromNewMap
		// that no map is loaded.
		kuStr resourceName = mapFileName;
		resourceName.StripPath();
		resourceName.StripFileExtension();
		fileSystem->UnloadMapResources(resourceName.c_str());
	}

	mapFileName.Clear();
	gameState = GAMESTATE_NOMAP;
	gameRenderWorld = nullptr;
	gameSoundWorld = nullptr;

	Printf("--------------------------------------\n");
}

// Restarts the map without loading it again: map file, collision, clip and PVS stay, while
// entities and scripts are built anew. Players keep their objects, with PrepareForRestart called
// before the entities are deleted and Restart once the new ones exist.
void kuGameLocal::LocalMapRestart() {
	Printf("----------- Game Map Restart ------------\n");
	gameState = GAMESTATE_SHUTDOWN;

	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (entities[i] != nullptr && entities[i]->IsType(kuPlayer::Type)) {
			static_cast<kuPlayer*>(entities[i])->PrepareForRestart();
		}
	}
	MapClear(false);
	netEventQueue.Shutdown();
	savedNetEvents.Shutdown();
	kuEvent::ClearEventList();

	if (smokeParticles != nullptr) {
		smokeParticles->Init();
	}
	if (gameSoundWorld != nullptr) {
		gameSoundWorld->ClearAllSoundEmitters();
		gameSoundWorld->SetEnviroSuit(false);
		gameSoundWorld->SetSlowmoSpeed(1.0f);
	}

	// The count goes back to 1 as in LoadMap, so the map's entities are numbered as on the first
	// load, and is then restored, so later spawns do not reuse ids from before the restart. If it
	// stood at 900, the map's entities count from 1 and the next new one gets 900.
	const int latchSpawnCount = spawnCount;
	spawnCount = 1;
	gameState = GAMESTATE_STARTUP;
	program.Restart();
	try {
		InitScriptForMap();
		MapPopulate();
	} catch (const kuAllocError& e) {
		spawnCount = latchSpawnCount;
		Mem_OutOfMemory("game object", e.size);
	}
	spawnCount = latchSpawnCount;

	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (entities[i] != nullptr && entities[i]->IsType(kuPlayer::Type)) {
			static_cast<kuPlayer*>(entities[i])->Restart();
		}
	}

	gameState = GAMESTATE_ACTIVE;
	Printf("--------------------------------------\n");
}

// The server tells the clients first and then restarts itself; a client restarts only its own
// copy. The message's type says it all, so its body stays empty.
void kuGameLocal::MapRestart() {
	if (common->IsClient()) {
		LocalMapRestart();
	} else {
		if (kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr) {
			byte buffer[1];
			kuBitMsg msg;
			msg.InitWrite(buffer, sizeof(buffer));
			lobby->SendReliable(GAME_RELIABLE_MESSAGE_RESTART, msg, false, 0xff);
		}
		LocalMapRestart();
		mpGame.MapRestart();
	}
	if (common->IsMultiplayer()) {
		mpGame.ReloadScoreboard();
	}
}

void kuGameLocal::MapRestart_f(const kuCmdArgs&) {
	// Anywhere but on a match's server the command starts a server instead of restarting.
	if (!common->IsMultiplayer() || common->IsClient()) {
		gameLocal.Printf("server is not running - use spawnServer\n");
		cmdSystem->BufferCommandText(EXEC_APPEND, "spawnServer\n");
		return;
	}
	gameLocal.MapRestart();
}

// ---- the players' sets --------------------------------------------------------------

pvsHandle_t kuGameLocal::GetClientPVS(kuPlayer* player, pvsType_t type) {
	// The point of view is taken in order: the player's private camera, then the cinematic camera,
	// then the player. So the sets follow what is on the screen and not where the player stands.
	kuEntity* viewer = player;
	if (player->privateCameraView != nullptr) {
		viewer = player->privateCameraView;
	} else if (camera != nullptr) {
		viewer = camera;
	}
	// Fetched in a statement of its own: as arguments of one call, the count and the areas would
	// be evaluated in no fixed order.
	const int num = viewer->GetNumPVSAreas();
	return pvs.SetupCurrentPVS(viewer->GetPVSAreas(), num, type);
}

// Builds the union of what all players can see, in two versions: through open portals, and through
// all connected areas. RunFrame calls it before the think walk and releases both with
// FreePlayerPVS after the events; each handle made here has to be freed once.
void kuGameLocal::SetupPlayerPVS() {
	playerPVS.i = -1;
	for (int i = 0; i < clientCount && i < MAX_CLIENTS; i++) {
		kuEntity* ent = entities[i];
		if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
			continue;
		}
		kuPlayer* player = static_cast<kuPlayer*>(ent);
		pvsHandle_t sets[2] = {GetClientPVS(player, PVS_PORTAL_STATE), GetClientPVS(player, PVS_ALL_CONNECTED)};
		pvsHandle_t* targets[2] = {&playerPVS, &playerConnectedAreas};
		for (int k = 0; k < 2; k++) {
			// The first player's set is taken over as it is. For later ones the merge gives a
			// third handle, so both inputs are freed before it replaces them.
			if (targets[k]->i == -1) {
				*targets[k] = sets[k];
			} else {
				const pvsHandle_t merged = pvs.MergeCurrentPVS(*targets[k], sets[k]);
				pvs.FreeCurrentPVS(*targets[k]);
				pvs.FreeCurrentPVS(sets[k]);
				*targets[k] = merged;
			}
		}
		if (portalSkyEnt != nullptr) {
			// The portal sky is drawn from its own place on the map, so its areas are added, and
			// entities there count as visible to the players.
			for (int k = 0; k < 2; k++) {
				const int num = portalSkyEnt->GetNumPVSAreas();
				const pvsHandle_t sky = pvs.SetupCurrentPVS(portalSkyEnt->GetPVSAreas(), num, PVS_PORTAL_STATE);
				const pvsHandle_t merged = pvs.MergeCurrentPVS(*targets[k], sky);
				pvs.FreeCurrentPVS(*targets[k]);
				pvs.FreeCurrentPVS(sky);
				*targets[k] = merged;
			}
		}
	}
}

void kuGameLocal::FreePlayerPVS() {
	if (playerPVS.i != -1) {
		pvs.FreeCurrentPVS(playerPVS);
		playerPVS.i = -1;
	}
	if (playerConnectedAreas.i != -1) {
		pvs.FreeCurrentPVS(playerConnectedAreas);
		playerConnectedAreas.i = -1;
	}
}

bool kuGameLocal::InPlayerPVS(kuEntity* ent) const {
	// Outside the stretch of a tick between SetupPlayerPVS and FreePlayerPVS no set is held and
	// the answer is false.
	if (playerPVS.i == -1) {
		return false;
	}
	const int num = ent->GetNumPVSAreas();
	return pvs.InCurrentPVS(playerPVS, ent->GetPVSAreas(), num);
}

bool kuGameLocal::InPlayerConnectedArea(kuEntity* ent) const {
	if (playerConnectedAreas.i == -1) {
		return false;
	}
	const int num = ent->GetNumPVSAreas();
	return pvs.InCurrentPVS(playerConnectedAreas, ent->GetPVSAreas(), num);
}

// ---- players and spawn points -----------------------------------------------------

void kuGameLocal::SpawnPlayer(int clientNum) {
	Printf("SpawnPlayer: %i\n", clientNum);

	kuDict args;
	// A player's entity number is its client number, so the slot is forced; the name counts from
	// 1, and client 0 becomes player1.
	args.SetInt("spawn_entnum", clientNum);
	args.Set("name", va("player%d", clientNum + 1));
	if (common->IsMultiplayer()) {
		args.Set("classname", GetMPPlayerDefName());
	} else {
		const char* def =
		    world != nullptr ? world->spawnArgs.GetString("def_player", "player_vorkmarine") : "player_vorkmarine";
		args.Set("classname", def);
	}

	// Raised before the spawn, so loops over clientCount already reach the new player: client 3
	// makes it at least 4.
	if (clientNum >= clientCount) {
		clientCount = clientNum + 1;
	}

	kuEntity* ent = nullptr;
	if (!SpawnEntityDef(args, &ent, true, true) || entities[clientNum] == nullptr) {
		Error("Failed to spawn player as '%s'", args.GetString("classname"));
	}
	if (!ent->IsType(kuPlayer::Type)) {
		Error("'%s' spawned the player as a '%s'.  Player spawnclass must be a subclass of kuPlayer.",
		      args.GetString("classname"), ent->GetClassname());
	}

	mpGame.SpawnPlayer(clientNum);
}

// Gathers the deathmatch spawn points, on a match's server only, and shuffles those marked
// initial, which SelectInitialSpawnPoint then hands out one after another.
void kuGameLocal::RandomizeInitialSpawns() {
	if (!common->IsMultiplayer() || !common->IsServer()) {
		return;
	}
	spawnSpots.Clear();
	initialSpots.Clear();
	teamSpawnSpots[0].Clear();
	teamSpawnSpots[1].Clear();
	teamInitialSpots[0].Clear();
	teamInitialSpots[1].Clear();

	const bool flagBased = mpGame.IsGametypeFlagBased();
	for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (kuStr::Icmp(ent->GetEntityDefName(), "info_player_deathmatch") != 0) {
			continue;
		}
		spawnSpot_t spot;
		spot.ent = ent;
		spot.dist = 0;
		spot.team = ent->spawnArgs.GetInt("team", "-1");
		if (flagBased) {
			// A point without a team is kept out of the team lists but still goes into the common
			// list below.
			if (spot.team == 0 || spot.team == 1) {
				teamSpawnSpots[spot.team].Append(spot);
			} else {
				common->Warning("info_player_deathmatch : invalid or no team attached to spawn point\n");
			}
		}
		spawnSpots.Append(spot);
		if (ent->spawnArgs.GetInt("initial") != 0) {
			initialSpots.Append(ent);
			if (flagBased && (spot.team == 0 || spot.team == 1)) {
				teamInitialSpots[spot.team].Append(ent);
			}
		}
	}

	if (flagBased) {
		if (teamSpawnSpots[0].Num() == 0) {
			common->Warning("red team : no info_player_deathmatch in map");
		}
		if (teamSpawnSpots[1].Num() == 0) {
			common->Warning("blue team : no info_player_deathmatch in map");
		}
		// Leaves the initial lists unfinished; SelectInitialSpawnPoint tests for the same case and
		// uses info_player_start instead.
		if (teamSpawnSpots[0].Num() == 0 || teamSpawnSpots[1].Num() == 0) {
			return;
		}
	}
	if (spawnSpots.Num() == 0) {
		common->Warning("no info_player_deathmatch in map");
		return;
	}

	if (flagBased) {
		static const char* const teamNames[2] = {"red", "blue"};
		for (int t = 0; t < 2; t++) {
			common->Printf("%s team : %d spawns (%d initials)\n", teamNames[t], teamSpawnSpots[t].Num(),
			               teamInitialSpots[t].Num());
			if (teamInitialSpots[t].Num() == 0) {
				common->Warning("%s team : no info_player_deathmatch entities marked initial in map", teamNames[t]);
				// With none marked initial, all of the team's points count as initial; the common
				// list gets the same treatment further down.
				for (int i = 0; i < teamSpawnSpots[t].Num(); i++) {
					teamInitialSpots[t].Append(teamSpawnSpots[t][i].ent);
				}
			}
		}
	}

	common->Printf("%d spawns (%d initials)\n", spawnSpots.Num(), initialSpots.Num());
	if (initialSpots.Num() == 0) {
		common->Warning("no info_player_deathmatch entities marked initial in map");
		for (int i = 0; i < spawnSpots.Num(); i++) {
			initialSpots.Append(spawnSpots[i].ent);
		}
	}

	kuStaticList<kuEntity*, MAX_GENTITIES>* lists[3] = {&teamInitialSpots[0], &teamInitialSpots[1], &initialSpots};
	for (kuStaticList<kuEntity*, MAX_GENTITIES>* list : lists) {
		const int n = list->Num();
		for (int i = 0; i < n; i++) {
			// Swaps each entry with one drawn from the whole list. The draws come from the game's
			// seeded generator, so the order follows from the map's seed and the draws made
			// before.
			const int j = random.RandomInt(n);
			kuEntity* swap = (*list)[i];
			(*list)[i] = (*list)[j];
			(*list)[j] = swap;
		}
	}
	currentInitialSpot = 0;
	teamCurrentInitialSpot[0] = 0;
	teamCurrentInitialSpot[1] = 0;
}

// Sorts downwards, the greatest distance first, because SelectInitialSpawnPoint draws from the
// front half.
int kuGameLocal::sortSpawnPoints(const void* ptr1, const void* ptr2) {
	const spawnSpot_t* a = static_cast<const spawnSpot_t*>(ptr1);
	const spawnSpot_t* b = static_cast<const spawnSpot_t*>(ptr2);
	// compared, not subtracted: a difference of two large distances would wrap
	if (a->dist < b->dist) {
		return 1;
	}
	if (a->dist > b->dist) {
		return -1;
	}
	return 0;
}

// Chooses in order: info_player_start outside a match or without usable points, then the next
// shuffled initial point, then a random point for a spectator or a player who is alone. Otherwise
// the points are sorted by the distance to their nearest other player, and one from the farther
// half is drawn.
kuEntity* kuGameLocal::SelectInitialSpawnPoint(kuPlayer* player) {
	const bool flagBased = mpGame.IsGametypeFlagBased();
	if (!common->IsMultiplayer() || spawnSpots.Num() == 0 ||
	    (flagBased && (teamSpawnSpots[0].Num() == 0 || teamSpawnSpots[1].Num() == 0))) {
		for (kuEntity* ent = spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			if (kuStr::Icmp(ent->GetEntityDefName(), "info_player_start") == 0) {
				return ent;
			}
		}
		Error("No info_player_start on map.\n");
	}

	// Any team other than 1 counts as 0, which keeps the index within the two lists.
	const int team = (player->team == 1) ? 1 : 0;
	if (player->useInitialSpawns && !player->spectating) {
		if (flagBased) {
			if (teamCurrentInitialSpot[team] < teamInitialSpots[team].Num()) {
				player->useInitialSpawns = false;
				return teamInitialSpots[team][teamCurrentInitialSpot[team]++];
			}
		} else if (currentInitialSpot < initialSpots.Num()) {
			return initialSpots[currentInitialSpot++];
		}
	}

	if (player->spectating) {
		return spawnSpots[random.RandomInt(spawnSpots.Num())].ent;
	}

	bool alone = true;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (entities[i] != nullptr && entities[i] != player) {
			alone = false;
			break;
		}
	}
	if (alone) {
		if (flagBased) {
			return teamSpawnSpots[team][random.RandomInt(teamSpawnSpots[team].Num())].ent;
		}
		return spawnSpots[random.RandomInt(spawnSpots.Num())].ent;
	}

	kuStaticList<spawnSpot_t, MAX_GENTITIES>& spots = flagBased ? teamSpawnSpots[team] : spawnSpots;
	for (int i = 0; i < spots.Num(); i++) {
		spawnSpot_t& spot = spots[i];
		// Distance 0 sends a team's initial points to the end of the sorted list, so they come up
		// for a respawn only when other points are few.
		if (flagBased && spot.ent->spawnArgs.GetInt("initial") != 0) {
			spot.dist = 0;
			continue;
		}
		const kuVec3& pos = spot.ent->GetPhysics()->GetOrigin();
		// Squared distance to the closest other player who is not spectating. If there is none it
		// stays at the limit, and the point sorts among the farthest.
		float nearest = static_cast<float>(INT_MAX);
		for (int j = 0; j < MAX_CLIENTS; j++) {
			const kuEntity* other = entities[j];
			if (other == nullptr || other == player || !other->IsType(kuPlayer::Type) ||
			    static_cast<const kuPlayer*>(other)->spectating) {
				continue;
			}
			const float dist = (pos - other->GetPhysics()->GetOrigin()).LengthSqr();
			if (dist < nearest) {
				nearest = dist;
			}
		}
		// kept within the int range: a larger float would not convert
		spot.dist = nearest >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(nearest);
	}
	qsort(spots.Ptr(), spots.Num(), sizeof(spawnSpot_t), sortSpawnPoints);
	// Draws from the farther half: of 9 points 9 / 2 = 4, so indices 0 to 3. Some chance is left,
	// so that a respawn cannot be foretold.
	const int which = random.RandomInt(spots.Num() / 2);
	return spots[which].ent;
}

// ---- media precaching -------------------------------------------------------------

// In a tick (a script's spawn) what the map did not load is asked of the main thread, as FindDecl does.
void kuGameLocal::CacheDictionaryMedia(const kuDict* dict) {
	// Loads what an entity's keys name before it spawns, going by the prefix of each key.
	// SpawnMapEntities calls it for each entity it is about to spawn. Empty values are skipped
	// throughout.
	if (dict == nullptr) {
		return;
	}

	for (const kuKeyValue* kv = dict->MatchPrefix("model"); kv != nullptr; kv = dict->MatchPrefix("model", kv)) {
		const char* value = kv->GetValue().c_str();
		if (value[0] == '\0') {
			continue;
		}
		declManager->MediaPrint("Precaching model %s\n", value);
		bool late = false;
		// A value may name a model definition or a model file. The file is tried only when there
		// is no definition; one that is late exists and must not be taken for a file.
		if (FindDecl(DECL_MODELDEF, value, false, &late) == nullptr && !late) {
			if (renderModelManager != nullptr) {
				renderModelManager->FindModel(value);
			}
			if (collisionModelManager != nullptr) {
				collisionModelManager->LoadModel(value);
			}
		}
	}

	const kuKeyValue* kv = dict->FindKey("s_shader");
	if (kv != nullptr && kv->GetValue().Length() > 0) {
		FindDecl(DECL_SOUND, kv->GetValue().c_str());
	}

	for (kv = dict->MatchPrefix("snd"); kv != nullptr; kv = dict->MatchPrefix("snd", kv)) {
		if (kv->GetValue().Length() > 0) {
			FindDecl(DECL_SOUND, kv->GetValue().c_str());
		}
	}

	for (kv = dict->MatchPrefix("gui"); kv != nullptr; kv = dict->MatchPrefix("gui", kv)) {
		const char* key = kv->GetKey().c_str();
		const char* value = kv->GetValue().c_str();
		// "guiTarget" keys name entities, not GUI files: loading one only warns of a GUI that cannot exist
		if (value[0] == '\0' || kuStr::Icmp(key, "gui_noninteractive") == 0 || kuStr::Icmp(key, "gui_inventory") == 0 ||
		    kuStr::Icmpn(key, "gui_parm", 8) == 0 || kuStr::Icmpn(key, "guiTarget", 9) == 0) {
			continue;
		}
		declManager->MediaPrint("Precaching gui %s\n", value);
		if (uiManager != nullptr) {
			kuUserInterface* gui = uiManager->Alloc();
			if (gui != nullptr) {
				// The GUI is loaded and handed straight back: the load is what is wanted, not the
				// instance.
				gui->InitFromFile(value, true, true);
				uiManager->DeAlloc(gui);
			}
		}
	}

	kv = dict->FindKey("texture");
	if (kv != nullptr && kv->GetValue().Length() > 0) {
		FindDecl(DECL_MATERIAL, kv->GetValue().c_str());
	}

	static const char* const materialPrefixes[] = {"mtr", "inv_icon"};
	for (const char* prefix : materialPrefixes) {
		for (kv = dict->MatchPrefix(prefix); kv != nullptr; kv = dict->MatchPrefix(prefix, kv)) {
			if (kv->GetValue().Length() > 0) {
				FindDecl(DECL_MATERIAL, kv->GetValue().c_str());
			}
		}
	}

	kv = dict->MatchPrefix("teleport");
	if (kv != nullptr && kv->GetValue().Length() > 0) {
		// The number picks the effect: 2 gives fx/teleporter2.fx, while 0 or a value that is no
		// number gives fx/teleporter.fx.
		const int teleportType = atoi(kv->GetValue().c_str());
		const char* fx = teleportType != 0 ? va("fx/teleporter%i.fx", teleportType) : "fx/teleporter.fx";
		FindDecl(DECL_FX, fx);
	}

	for (kv = dict->MatchPrefix("fx"); kv != nullptr; kv = dict->MatchPrefix("fx", kv)) {
		if (kv->GetValue().Length() > 0) {
			declManager->MediaPrint("Precaching fx %s\n", kv->GetValue().c_str());
			FindDecl(DECL_FX, kv->GetValue().c_str());
		}
	}

	for (kv = dict->MatchPrefix("smoke"); kv != nullptr; kv = dict->MatchPrefix("smoke", kv)) {
		if (kv->GetValue().Length() == 0) {
			continue;
		}
		kuStr prtName = kv->GetValue();
		const int dash = prtName.Find('-');
		// What follows the dash is not part of the particle's name: smoke.prt-2 is looked up as
		// smoke.prt. A value without a dash, or with one in front, is used whole.
		if (dash > 0) {
			prtName = prtName.Left(dash);
		}
		FindDecl(DECL_PARTICLE, prtName.c_str());
	}

	for (kv = dict->MatchPrefix("skin"); kv != nullptr; kv = dict->MatchPrefix("skin", kv)) {
		if (kv->GetValue().Length() > 0) {
			declManager->MediaPrint("Precaching skin %s\n", kv->GetValue().c_str());
			FindDecl(DECL_SKIN, kv->GetValue().c_str());
		}
	}

	for (kv = dict->MatchPrefix("def"); kv != nullptr; kv = dict->MatchPrefix("def", kv)) {
		if (kv->GetValue().Length() > 0) {
			FindEntityDef(kv->GetValue().c_str(), false);
		}
	}

	// These keys also begin with "def", so the damage definition itself was loaded above; this
	// adds its _catch variant, where there is one.
	for (kv = dict->MatchPrefix("def_damage"); kv != nullptr; kv = dict->MatchPrefix("def_damage", kv)) {
		if (kv->GetValue().Length() > 0) {
			FindEntityDef(va("%s_catch", kv->GetValue().c_str()), false);
		}
	}

	kv = dict->FindKey("monster_damage");
	if (kv != nullptr && kv->GetValue().Length() > 0) {
		FindEntityDef(kv->GetValue().c_str(), false);
	}

	for (kv = dict->MatchPrefix("item"); kv != nullptr; kv = dict->MatchPrefix("item", kv)) {
		if (kv->GetValue().Length() > 0) {
			FindEntityDef(kv->GetValue().c_str(), false);
		}
	}

	// an exploding projectile's debris is named by the projectile, not by a key: left to its first explosion, the
	// definitions would be parsed on the game's thread, which is fatal
	if (dict->GetInt("debris_count", "0") != 0) {
		for (const char* debris : PROJECTILE_DEBRIS_DEFS) {
			FindEntityDef(debris, false);
		}
	}

	static const struct {
		const char* prefix;
		declType_t type;
	} noDefaultDecls[] = {{"pda_name", DECL_PDA}, {"video", DECL_VIDEO}, {"audio", DECL_AUDIO}, {"email", DECL_EMAIL}};
	for (const auto& decls : noDefaultDecls) {
		for (kv = dict->MatchPrefix(decls.prefix); kv != nullptr; kv = dict->MatchPrefix(decls.prefix, kv)) {
			if (kv->GetValue().Length() > 0) {
				// No default is made for these, so a missing entry stays missing and does not turn
				// into an empty one.
				FindDecl(decls.type, kv->GetValue().c_str(), false);
			}
		}
	}
}

void kuGameLocal::Preload(const kuPreloadManifest& manifest) {
	animationLib.Preload(manifest);
}

void kuGameLocal::GetAimAssistAngles(kuAngles& angles) {
	// Zeroed first, so without a local player the caller gets no correction and not what angles
	// held before.
	angles = ang_zero;
	if (const kuPlayer* player = GetLocalPlayer()) {
		angles = player->GetAimAssist()->GetAngleCorrection();
	}
}

float kuGameLocal::GetAimAssistSensitivity() {
	const kuPlayer* player = GetLocalPlayer();
	// 1 leaves the sensitivity as it is when there is no player to ask.
	return player != nullptr ? player->GetAimAssist()->GetFrictionScalar() : 1.0f;
}
