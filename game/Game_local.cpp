#include "game/Game_local.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/GameEdit.h"
#include "game/Player.h"
#include "game/SysCvar.h"
#include "game/script/Script_Thread.h"
#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/Str.h"
#include "sys/Session.h"
#include "sys/Sys.h"

kuGameLocal gameLocal;

namespace {

const int MAX_PRINT_MSG = 1024;

gameExport_t gameExport;

bool Developer() {
	return cvarSystem != nullptr && cvarSystem->IsInitialized() && cvarSystem->GetCVarInteger("developer") != 0;
}

// Model definitions come with the animation layer; until then they parse as plain declarations.
kuDecl* AllocModelDef() {
	return new kuDecl;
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
	gameLocal.Error("%s", text);
}

kuGameLocal::kuGameLocal()
    : entityNameHash(1024, 1024), world(nullptr), camera(nullptr), shellHandler(nullptr), forcedEntNumAllowed(false) {
	Clear();
}

void kuGameLocal::Clear() {
	serverGameTime[0] = serverGameTime[1] = 0;
	serverInfo.Clear();
	clientCount = 0;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		persistentPlayerInfo[i].Clear();
		clientLobbyUsers[i] = lobbyUserID_t();
		lastCmdClientTime[i] = 0;
		lastCmdServerTime[i] = 0;
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		entities[i] = nullptr;
		spawnIds[i] = -1;
	}
	entityCount = 0;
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
	shellHandler = nullptr;
	interpolationFraction = 0.0f;
	interpolationServerTime = 0;
	ssStartTime = 0;
	ssEndTime = 0;
	forcedEntNumAllowed = false;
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

	Clear();

	kuEvent::Init();
	kuClass::Init();

	InitConsoleCommands();

	if (!g_xp_bind_run_once.GetBool()) {
		cmdSystem->BufferCommandText(EXEC_APPEND, "exec default.cfg\n");
		cmdSystem->BufferCommandText(EXEC_APPEND, "seta g_xp_bind_run_once 1\n");
		cmdSystem->ExecuteCommandBuffer();
	}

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
	for (const kuKeyValue* kv = dict->MatchPrefix("type"); kv != nullptr; kv = dict->MatchPrefix("type", kv)) {
		// The navigation sets themselves come with the navigation layer; the names are kept.
		aasList.Append(nullptr);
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
	MapShutdown();
	aasList.Clear();
	aasNames.Clear();
	kuEvent::Shutdown();
	kuClass::Shutdown();
	ShutdownConsoleCommands();
	Clear();
	Printf("--------------------------------------\n");
}

void kuGameLocal::MapShutdown() {
	if (gameState == GAMESTATE_UNINITIALIZED || gameState == GAMESTATE_NOMAP) {
		return;
	}
	gameState = GAMESTATE_SHUTDOWN;
	// Map loading comes later; until then the map owns only what the table holds.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (entities[i] != nullptr) {
			delete entities[i];
		}
	}
	kuEvent::ClearEventList();
	mapFileName.Clear();
	gameState = GAMESTATE_NOMAP;
}

void kuGameLocal::CacheDictionaryMedia(const kuDict*) {}

void kuGameLocal::RunFrame(kuUserCmdMgr&, gameReturn_t& ret) {
	memset(&ret, 0, sizeof(ret));
}

void kuGameLocal::ClientRunFrame(kuUserCmdMgr&, bool, gameReturn_t& ret) {
	memset(&ret, 0, sizeof(ret));
}

bool kuGameLocal::Draw(int) {
	return false;
}

void kuGameLocal::SetServerInfo(const kuDict& info) {
	serverInfo = info;
	if (gameType == 3 && serverInfo.GetInt("si_fraglimit") <= 0) {
		common->Warning("Last Man Standing - setting fraglimit 1");
		serverInfo.Set("si_fraglimit", "1");
	}
}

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

int kuGameLocal::GetLocalClientNum() const {
	if (session == nullptr) {
		return 0;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	if (signIn.GetNumLocalUsers() == 0 || signIn.GetLocalUserByIndex(0) == nullptr) {
		return 0;
	}
	// Local users carry no handle of their own yet: handle 0 answers slot 0.
	const int handle = 0;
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

int kuGameLocal::MapPeerToClient(int) const {
	// Lobbies cannot map users to peers yet.
	return -1;
}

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
	if (current < 0 || current >= clientCount) {
		current = 0;
	}
	return entities[current];
}

int kuGameLocal::GetNextClientNum(int current) const {
	if (clientCount == 0) {
		return 0;
	}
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
	return Shell_IsActive() || IsPDAOpen() || IsPlayerChatting();
}

// The shell handler comes with the menus; until then every shell slot finds none.
void kuGameLocal::Shell_Init(const char*, kuSoundWorld*) {}
void kuGameLocal::Shell_Cleanup() {
	shellHandler = nullptr;
}
void kuGameLocal::Shell_CreateMenu(bool) {
	Shell_ResetMenu();
}
void kuGameLocal::Shell_ClosePause() {}
void kuGameLocal::Shell_Show(bool) {}
bool kuGameLocal::Shell_IsActive() const {
	return false;
}
void kuGameLocal::Shell_ResetMenu() {}
void kuGameLocal::Shell_SyncWithSession() {}
void kuGameLocal::Shell_SetCanContinue(bool) {}
void kuGameLocal::Shell_UpdateClientCountdown(int) {}
void kuGameLocal::Shell_SetGameComplete() {}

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

void kuGameLocal::Error(const char* fmt, ...) const {
	FORMAT_TEXT(text);
	if (const kuThread* thread = kuThread::CurrentThread()) {
		thread->Error("%s", text);
	}
	common->Error("%s", text);
	abort();  // the engine core must not return from an error
}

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
	return (spawnIds[ent->entityNumber] << GENTITYNUM_BITS) | ent->entityNumber;
}

kuEntity* kuGameLocal::EntityForSpawnId(int spawnId) const {
	if (spawnId == 0) {
		return nullptr;
	}
	const int num = spawnId & (MAX_GENTITIES - 1);
	if (spawnIds[num] != (spawnId >> GENTITYNUM_BITS)) {
		return nullptr;
	}
	return entities[num];
}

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
		if (strcmp(fast, classname) == 0) {
			return true;
		}
	}
	return false;
}

// Restores the forced-number permission on every way out of a spawn, errors included.
class ForcedEntNumScope {
public:
	ForcedEntNumScope(bool& flag, bool value) : flag(flag), previous(flag) { flag = value; }
	~ForcedEntNumScope() { flag = previous; }
	ForcedEntNumScope(const ForcedEntNumScope&) = delete;
	ForcedEntNumScope& operator=(const ForcedEntNumScope&) = delete;

private:
	bool& flag;
	bool previous;
};

}  // namespace

const kuDeclEntityDef* kuGameLocal::FindEntityDef(const char* name, bool makeDefault) const {
	if (common->IsMultiplayer()) {
		const kuDecl* decl = declManager->FindType(DECL_ENTITYDEF, va("%s_mp", name), false);
		if (decl != nullptr) {
			return static_cast<const kuDeclEntityDef*>(decl);
		}
	}
	return static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, name, makeDefault));
}

const kuDict* kuGameLocal::FindEntityDefDict(const char* name, bool makeDefault) const {
	const kuDeclEntityDef* decl = FindEntityDef(name, makeDefault);
	return decl != nullptr ? &decl->dict : nullptr;
}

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
	const kuDeclEntityDef* def = FindEntityDef(classname, false);
	if (def == nullptr) {
		Warning("Unknown classname '%s'%s.", classname, error.c_str());
		return false;
	}
	spawnArgs.SetDefaults(&def->dict);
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
		try {
			ForcedEntNumScope scope(forcedEntNumAllowed, forcedEntNum);
			obj->CallSpawn();
		} catch (...) {
			// an error while spawning leaves no half-made entity behind
			delete obj;
			throw;
		}
		if (ent != nullptr && obj->IsType(kuEntity::Type)) {
			*ent = static_cast<kuEntity*>(obj);
		}
		return true;
	}

	const char* spawnFunc = spawnArgs.GetString("spawnfunc");
	if (spawnFunc[0] != '\0') {
		// The script program comes with the script layer: no function can be found yet.
		Warning("Could not spawn '%s'.  Script function '%s' not found%s.", classname, spawnFunc, error.c_str());
		return false;
	}

	Warning("%s doesn't include a spawnfunc or spawnclass%s.", classname, error.c_str());
	return false;
}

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
			ForcedEntNumScope scope(forcedEntNumAllowed, forcedEntNum);
			obj->CallSpawn();
		}
	} catch (const kuAllocError&) {
		delete obj;
		obj = nullptr;
	} catch (...) {
		// an error while spawning leaves no half-made entity behind
		delete obj;
		spawnArgs.Clear();
		throw;
	}
	spawnArgs.Clear();
	return static_cast<kuEntity*>(obj);
}

void kuGameLocal::RegisterEntity(kuEntity* ent, int forceSpawnId, const kuDict& spawnArgsToCopy) {
	ent->fl.skipReplication = spawnArgsToCopy.GetInt("net_skip_replication") != 0;

	if (spawnCount > MAX_SPAWN_COUNT) {
		Error("kuGameLocal::RegisterEntity: spawn count overflow");
	}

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
			Error("kuGameLocal::RegisterEntity: bad spawn_entnum %d", forced);
		} else {
			spawnIndex = forced;
		}
	}
	if (spawnIndex < 0) {
		const int freeListType = (common->IsMultiplayer() && ent->fl.skipReplication) ? 1 : 0;
		const int maxEntityNum =
		    (common->IsMultiplayer() && freeListType == 0) ? ENTITYNUM_FIRST_NON_REPLICATED : ENTITYNUM_MAX_NORMAL;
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
	spawnIds[spawnIndex] = forceSpawnId >= 0 ? forceSpawnId : spawnCount++;
	ent->entityNumber = spawnIndex;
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
	if (num != ENTITYNUM_NONE && entities[num] == ent) {
		ent->spawnNode.Remove();
		entities[num] = nullptr;
		spawnIds[num] = -1;
		const int freeListType = (common->IsMultiplayer() && num >= ENTITYNUM_FIRST_NON_REPLICATED) ? 1 : 0;
		if (num >= MAX_CLIENTS && num < firstFreeIndex[freeListType]) {
			firstFreeIndex[freeListType] = num;
		}
		ent->entityNumber = ENTITYNUM_NONE;
	}
}

bool kuGameLocal::AddEntityToHash(const char* name, kuEntity* ent) {
	if (FindEntity(name) != nullptr) {
		Error("Multiple entities named '%s'", name);
	}
	entityNameHash.Add(kuStr::Hash(name), ent->entityNumber);
	return true;
}

bool kuGameLocal::RemoveEntityFromHash(const char* name, kuEntity* ent) {
	const int hash = kuStr::Hash(name);
	for (int i = entityNameHash.First(hash); i != -1; i = entityNameHash.Next(i)) {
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
	for (int i = 0; i < gameLocal.entityCount; i++) {
		if (gameLocal.entities[i] != nullptr) {
			callback(va("%s %s", args.Argv(0), gameLocal.entities[i]->GetName()));
		}
	}
}
