#ifndef GAME_GAME_LOCAL_H
#define GAME_GAME_LOCAL_H

// The game's one object. The engine core drives it through `game`; all game
// code reaches it through `gameLocal`. It owns the entity table with its
// spawn counts and name hash, the game clocks, the map state, and the game's
// printing and errors.

#include <vector>

#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game.h"
#include "game/MultiplayerGame.h"
#include "game/Pvs.h"
#include "game/physics/Clip.h"
#include "game/physics/Push.h"
#include "game/script/Script_Program.h"
#include "kulib/Dict.h"
#include "kulib/Lib.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/LinkList.h"
#include "kulib/containers/List.h"
#include "kulib/containers/StaticList.h"
#include "kulib/math/Random.h"
#include "kulib/math/Vector.h"
#include "sys/Session.h"

class kuAAS;
class kuActor;
class kuClipModel;
class kuMaterial;
class kuBitMsg;
class kuCVar;
class kuCmdArgs;
class kuDeclEntityDef;
class kuDeclSkin;
class kuSoundShader;
class kuEntity;
class kuEditEntities;
class kuGameEdit;
class kuLeaderboardCallback;
class kuLocationEntity;
class kuMapFile;
class kuMenuHandler_Shell;
class kuPlayer;
class kuRenderWorld;
class kuRestoreGame;
class kuSaveGameDetails;
class kuSmokeParticles;
class kuSnapShot;
class kuWeapon;
class kuSoundWorld;
class kuThread;
class kuTypeInfo;
struct function_t;
struct trace_s;

const int MAX_CLIENTS = 8;
const int GENTITYNUM_BITS = 12;
const int MAX_GENTITIES = 1 << GENTITYNUM_BITS;
const int ENTITYNUM_NONE = MAX_GENTITIES - 1;
const int ENTITYNUM_WORLD = MAX_GENTITIES - 2;
const int ENTITYNUM_MAX_NORMAL = MAX_GENTITIES - 2;
// In multiplayer, entities that skip replication take numbers from here up.
const int ENTITYNUM_FIRST_NON_REPLICATED = ENTITYNUM_MAX_NORMAL - 256;
const int MAX_SPAWN_COUNT = 0xfffff;  // spawn counts keep 20 bits
const int GAME_API_VERSION = 8;

enum gameLocalState_t {
	GAMESTATE_UNINITIALIZED,  // not initialised
	GAMESTATE_NOMAP,          // no map loaded
	GAMESTATE_STARTUP,        // a map is being initialised, restarted or restored
	GAMESTATE_ACTIVE,         // a map runs
	GAMESTATE_SHUTDOWN        // a map is being shut down
};

// One clock: its time, previous time and real client time, in ms.
struct timeState_t {
	int time;
	int previousTime;
	int realClientTime;

	void Set(int t, int pt, int rct) {
		time = t;
		previousTime = pt;
		realClientTime = rct;
	}
};

const int NUM_GAME_SHADER_PARMS = 12;  // the game's global shader parameters

// A deathmatch spot while respawn points are chosen.
struct spawnSpot_t {
	kuEntity* ent;
	int dist;  // squared distance to the nearest other live player, at most INT_MAX
	int team;  // the spot's "team", -1 for none
};

// The module's export record.
struct gameExport_t {
	int version;
	kuGame* game;
	kuGameEdit* gameEdit;
};

// The module's import record: the engine's interfaces.
struct gameImport_t {
	int version;
	void* sys;
	void* common;
	void* cmdSystem;
	void* cvarSystem;
	void* fileSystem;
	void* renderSystem;
	void* soundSystem;
	void* renderModelManager;
	void* uiManager;
	void* declManager;
	void* AASFileManager;
	void* collisionModelManager;
};

const int MAX_EVENT_PARAM_SIZE = 128;

// Game reliable messages; the lobby carries each under its own type, the game's plus 34.
enum gameReliableMessage_t {
	GAME_RELIABLE_MESSAGE_SYNCEDCVARS = 0,
	GAME_RELIABLE_MESSAGE_CHAT = 2,
	GAME_RELIABLE_MESSAGE_TCHAT = 3,
	GAME_RELIABLE_MESSAGE_SOUND_EVENT = 4,
	GAME_RELIABLE_MESSAGE_SOUND_INDEX = 5,
	GAME_RELIABLE_MESSAGE_DB = 6,
	GAME_RELIABLE_MESSAGE_DROPWEAPON = 7,
	GAME_RELIABLE_MESSAGE_RESTART = 8,
	GAME_RELIABLE_MESSAGE_TOURNEYLINE = 9,
	GAME_RELIABLE_MESSAGE_VCHAT = 10,
	GAME_RELIABLE_MESSAGE_STARTSTATE = 11,
	GAME_RELIABLE_MESSAGE_WARMUPTIME = 12,
	GAME_RELIABLE_MESSAGE_SPECTATE = 13,
	GAME_RELIABLE_MESSAGE_EVENT = 14,
	GAME_RELIABLE_MESSAGE_LOBBY_COUNTDOWN = 15,
	GAME_RELIABLE_MESSAGE_RESPAWN_AVAILABLE = 16,
	GAME_RELIABLE_MESSAGE_MATCH_STARTED_TIME = 17,
	GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK = 18,
	GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT = 19
};

// Snapshot object identifiers.
enum snapObjects_t {
	SNAPOBJ_GAME_STATE = 0,
	SNAPOBJ_SHADER_PARMS = 1,
	SNAPOBJ_PORTALS = 2,
	SNAPOBJ_PLAYER_STATE = 3,                                     // + client slot
	SNAPOBJ_ENTITIES = SNAPOBJ_PLAYER_STATE + MAX_CLIENTS,        // + entity number
	SNAPOBJ_LAST_CLIENT_FRAME = SNAPOBJ_ENTITIES + MAX_GENTITIES  // + client slot
};

const int MAX_SNAPOBJ_SIZE = 512;   // bytes of one snapshot object
const int MAX_SYNCCVAR_MSG = 8192;  // bytes of the synced-variables message
extern int NUM_RENDER_PORTAL_BITS;

// One entity network event: due at eventTime for the entity its handle names.
struct entityNetEvent_s {
	int entityHandle;  // spawn identifier, as GetSpawnId gives it
	int eventId;       // 0..255
	int eventTime;
	int paramSize;  // valid bytes of params
	byte params[MAX_EVENT_PARAM_SIZE];
	entityNetEvent_s* nextEvent;
	entityNetEvent_s* prevEvent;
};

// A time-ordered queue of entity network events with its own pool. The pool
// grows by blocks of 32 events, reuses returned ones (their fields as they
// were, links cleared) and frees its blocks only at Shutdown.
class kuEventQueue {
public:
	enum outOfOrderBehaviour_t {
		ORDER_AS_RECEIVED,  // append
		ORDER_DROP_LATER    // first drop queued events timed later than the new one
	};

	kuEventQueue() = default;
	~kuEventQueue() { Shutdown(); }
	kuEventQueue(const kuEventQueue&) = delete;
	kuEventQueue& operator=(const kuEventQueue&) = delete;

	// Empties the links; the events stay in the pool's blocks.
	void Init();
	entityNetEvent_s* Alloc();
	void Free(entityNetEvent_s* event);
	void Enqueue(entityNetEvent_s* event, outOfOrderBehaviour_t behaviour);
	entityNetEvent_s* Dequeue();
	entityNetEvent_s* RemoveLast();
	entityNetEvent_s* Start() const { return start; }
	void Shutdown();

	int NumAllocated() const { return numAllocated; }
	int NumInUse() const { return numInUse; }

private:
	static const int BLOCK_EVENTS = 32;
	struct block_t {
		entityNetEvent_s events[BLOCK_EVENTS];
		block_t* next;
	};
	entityNetEvent_s* start = nullptr;
	entityNetEvent_s* end = nullptr;
	entityNetEvent_s* freeList = nullptr;
	block_t* blocks = nullptr;
	int numAllocated = 0;
	int numInUse = 0;
};

class kuGameLocal : public kuGame {
public:
	int serverGameTime[2];  // previous and current, ms
	kuDict serverInfo;
	int clientCount;  // one more than the highest client slot a player was spawned into
	lobbyUserID_t clientLobbyUsers[MAX_CLIENTS];
	kuDict persistentPlayerInfo[MAX_CLIENTS];
	kuEntity* entities[MAX_GENTITIES];  // by entity number
	int spawnIds[MAX_GENTITIES];        // spawn count of each slot's occupant, -1 when free
	int firstFreeIndex[2];              // [0] ordinary or replicated, [1] multiplayer non-replicated
	int entityCount;                    // walk bound of the table by number
	kuHashIndex entityNameHash;
	kuEntity* world;
	kuLinkList<kuEntity> spawnedEntities;
	kuLinkList<kuEntity> activeEntities;
	kuLinkList<kuEntity> aimAssistCandidates;  // every actor, at the end as it is constructed

	int frameNumber;
	// The selected clock's times.
	int time;
	int previousTime;
	int realClientTime;
	timeState_t fastTimeGroup;  // group 1, real time
	timeState_t slowTimeGroup;  // group 0, slowed by slow motion
	int selectedTimeGroup;

	gameLocalState_t gameState;
	int gameType;  // the map's game mode, -2..4
	kuVec3 gravity;
	kuStr mapFileName;
	int spawnCount;     // next spawn count, from 1 on every map
	int mapSpawnCount;  // entities spawned by the map file
	kuDict spawnArgs;   // of the entity being spawned
	kuEntity* camera;
	bool inCinematic;
	bool newFrame;
	float clientSmoothing;
	float slowmoScale;
	int slowmoState;

	kuList<kuAAS*> aasList;
	kuList<kuStr> aasNames;
	kuMenuHandler_Shell* shellHandler;

	// The map.
	kuMapFile* mapFile;  // outlives MapShutdown, so that the same map loads again without parsing
	kuRenderWorld* gameRenderWorld;
	kuSoundWorld* gameSoundWorld;
	kuProgram program;
	kuThread* frameCommandThread;
	kuClip clip;
	kuPush push;  // the one pusher
	kuPVS pvs;
	pvsHandle_t playerPVS;
	pvsHandle_t playerConnectedAreas;
	kuSmokeParticles* smokeParticles;
	kuEditEntities* editEntities;
	kuLocationEntity** locationEntities;  // one per render area once locations are spread
	kuMultiplayerGame mpGame;
	kuRandom random;
	float globalShaderParms[NUM_GAME_SHADER_PARMS];
	bool sortPushers;
	bool sortTeamMasters;
	int deactivationCount;
	int nextGibTime;
	int vacuumAreaNum;
	kuStr sessionCommand;
	bool portalSkyActive;
	kuEntity* portalSkyEnt;  // the map's portal sky, or none

	// Spawn points of a multiplayer map; entries beyond the capacity are dropped.
	kuStaticList<spawnSpot_t, MAX_GENTITIES> spawnSpots;
	kuStaticList<kuEntity*, MAX_GENTITIES> initialSpots;
	int currentInitialSpot;
	kuStaticList<spawnSpot_t, MAX_GENTITIES> teamSpawnSpots[2];
	kuStaticList<kuEntity*, MAX_GENTITIES> teamInitialSpots[2];
	int teamCurrentInitialSpot[2];

	float interpolationFraction;
	int interpolationServerTime;
	int ssStartTime;
	int ssEndTime;

	int lastCmdClientTime[MAX_CLIENTS];
	int lastCmdServerTime[MAX_CLIENTS];
	kuEventQueue netEventQueue;          // received from the other side, waiting for their time
	kuEventQueue savedNetEvents;         // host: events sent to be saved, replayed to late joiners
	int usercmdClientTime[MAX_CLIENTS];  // client time of the command whose think ran last

	// The command rings of the commands being run.
	const kuUserCmdMgr* userCmdMgr = nullptr;

	bool quickSlowmoReset;
	int thinkedEntities;                   // entities that thought in the last tick's main walk
	kuEntityPtr<kuEntity> lastAIAlertEnt;  // the actor AlertAI recorded
	int lastAIAlertTime;                   // game frame up to which it stands
	const kuMaterial* globalMaterial;      // the material every game view takes, or none
	bool savingOrRestoring;                // only saving and restoring use it
	bool clearing;                         // only clearing, saving and restoring use it
	// The player who last ran the chamber's console, credited with the deaths the chamber causes.
	kuEntityPtr<kuEntity> chamber_gui_console;
	kuDict persistentLevelInfo;
	int entityDefBits;                      // signed width of an entity definition number in snapshots
	kuLinkList<kuEntity> snapshotEntities;  // client: what the last applied snapshot carried, in its order
	kuEntity* testModel;                    // debug test model and effect of the console commands, or none
	kuEntity* testFx;
	kuEntityPtr<kuEntity> lastGUIEnt;  // the GUI entity nextGUI visited last
	int lastGUI;                       // its next GUI surface

	kuGameLocal();

	void Clear();

	// kuGame
	void Init() override;
	void Shutdown() override;
	void SetServerInfo(const kuDict& serverInfo) override;
	const kuDict& GetServerInfo() override { return serverInfo; }
	const kuDict& GetPersistentPlayerInfo(int clientNum) override;
	void SetPersistentPlayerInfo(int clientNum, const kuDict& playerInfo) override;
	void SetServerGameTimeMs(int t) override;
	int GetServerGameTimeMs() const override { return serverGameTime[1]; }
	int GetSSEndTime() const override { return ssEndTime; }
	int GetSSStartTime() const override { return ssStartTime; }
	void SetInterpolation(float fraction, int serverTime, int ssStart, int ssEnd) override;
	void InitFromNewMap(const char* mapName, kuRenderWorld* renderWorld, kuSoundWorld* soundWorld, int gameMode,
	                    int randSeed) override;
	void MapShutdown() override;
	void CacheDictionaryMedia(const kuDict* dict) override;
	// The local player's aim-assist outputs: zero angles and 1.0 without a local player.
	void GetAimAssistAngles(kuAngles& angles) override;
	float GetAimAssistSensitivity() override;
	void Preload(const kuPreloadManifest& manifest) override;
	void RunFrame(kuUserCmdMgr& cmdMgr, gameReturn_t& ret) override;
	void ClientRunFrame(kuUserCmdMgr& cmdMgr, bool lastFrameInBatch, gameReturn_t& ret) override;
	bool Draw(int clientNum) override;
	bool IsInGame() const override { return gameState == GAMESTATE_ACTIVE; }
	int MapPeerToClient(int peer) const override;
	int GetLocalClientNum() const override;
	int GetMPGameModes(const char*** gameModes, const char*** gameModesDisplay) override {
		return mpGame.GetGameModes(gameModes, gameModesDisplay);
	}
	void GetClientStats(int clientNum, char* data, const int len) override { mpGame.PlayerStats(clientNum, data, len); }
	bool IsPDAOpen() const override;
	bool IsPlayerChatting() const override;
	bool InhibitControls() override;
	// The local player's GUIs first, then, in multiplayer, the scoreboard while it is open.
	bool HandlePlayerGuiEvent(const sysEvent_t* event) override;
	void Leaderboards_Init() override;
	void Leaderboards_Shutdown() override;
	void Shell_Init(const char* menuName, kuSoundWorld* soundWorld) override;
	void Shell_Cleanup() override;
	void Shell_CreateMenu(bool inGame) override;
	void Shell_ClosePause() override;
	void Shell_Show(bool show) override;
	bool Shell_IsActive() const override;
	bool Shell_HandleGuiEvent(const sysEvent_t* event) override;
	void Shell_Render() override;
	void Shell_ResetMenu() override;
	void Shell_SyncWithSession() override;
	void Shell_ClearRepeater();
	void Shell_UpdateSavedGames() override;
	void Shell_SetCanContinue(bool valid) override;
	void Shell_UpdateLeaderboard(const kuLeaderboardCallback* callback) override;
	void Shell_UpdateClientCountdown(int countdown) override;
	void Shell_SetGameComplete() override;
	kuMenuHandler_Shell* GetShell() const { return shellHandler; }
	// The in-game shell stays open over a single-player hero with no health left.
	bool LocalPlayerIsDeadInSinglePlayer() const;
	void SelectTimeGroup(int timeGroup) override;
	// The real-time clock's time for a nonzero group, else the slowed clock's.
	int GetTimeGroupTime(int timeGroup) const override;
	void ResetSlowTimeVars();
	void QuickSlowmoReset() { quickSlowmoReset = true; }

	// Steps of a tick, shared with the client tick.
	void ComputeSlowScale();
	void UpdateGravity();
	void SortActiveEntityList();
	void RunAllUserCmdsForPlayer(kuUserCmdMgr& cmdMgr, int playerNumber);
	void RunSingleUserCmd(usercmd_t& cmd, kuPlayer& player);
	void RunEntityThink(kuEntity& ent, kuUserCmdMgr& cmdMgr);
	void RunTimeGroup2(kuUserCmdMgr& cmdMgr);
	void BuildReturnValue(gameReturn_t& ret);
	// The camera a cinematic looks through, or null to end it; only while the local player lives.
	void SetCamera(kuEntity* cam);

	// Entity network events. The saved copy is refused, with a warning, past MAX_EVENT_PARAM_SIZE bytes.
	void SaveEntityNetworkEvent(const kuEntity* ent, int eventId, const kuBitMsg* msg);
	void NetworkEventWarning(const entityNetEvent_s* event, const char* fmt, ...) KU_PRINTF(3, 4);
	void ServerProcessEntityNetworkEventQueue();
	void ClientProcessEntityNetworkEventQueue();

	// Network play: per-map state, players bound to lobby users, snapshots, reliable messages and prediction.
	void InitAsyncNetwork();
	// The signed width of an entity definition number among numDefs definitions: -2 for 1, -8 for 64.
	static int EntityDefNumberBits(int numDefs);
	void ShutdownAsyncNetwork();
	void SyncPlayersWithLobbyUsers(bool initial);
	void ServerWriteSnapshot(kuSnapShot& ss) override;
	void ClientReadSnapshot(const kuSnapShot& ss) override;
	void ProcessReliableMessage(int clientNum, int type, const kuBitMsg& msg) override;
	void ClientProcessReliableMessage(int type, const kuBitMsg& msg);
	void ServerProcessReliableMessage(int clientNum, int type, const kuBitMsg& msg);
	void ServerSendNetworkSyncCvars();
	void ServerWriteInitialReliableMessages(int clientNum, lobbyUserID_t lobbyUserId);
	int ServerRemapDecl(int clientNum, int type, int index) const { return index; }
	int ClientRemapDecl(int type, int index) const { return index; }
	kuEntity* FindPredictedEntity(uint32_t predictedKey, const kuTypeInfo& type) const;
	int GeneratePredictionKey(kuWeapon* weapon, kuPlayer* playerAttacker, int overridePredictionKey);
	// One entity object of a snapshot being applied: number n, the object's message and index.
	void ClientApplyEntityObject(int n, kuBitMsg& msg, const kuSnapShot& ss, int index);
	// The hit report of a client: damage its own player's weapon dealt.
	void ServerProcessHitReport(int clientNum, kuBitMsg& msg);
	// The damage definition is one the attacker's weapon or its projectile deals, at a scale it can reach.
	static bool HitReportFitsWeapon(kuPlayer& attacker, const kuWeapon& weapon, const char* damageDefName,
	                                float damageScale);

	// Saving and restoring a single-player game.
	void SaveGame(kuFile* saveGameFile, kuFile* stringTableFile) override;
	bool InitFromSaveGame(const char* mapName, kuRenderWorld* renderWorld, kuSoundWorld* soundWorld,
	                      kuFile* saveGameFile, kuFile* stringTableFile, int saveGameVersion) override;
	void GetSaveGameDetails(kuSaveGameDetails& details) override;
	// The reader of the load under way, from the making of its objects until the game owns them; else null.
	const kuRestoreGame* RestoreUnderWay() const { return restoring; }
	// Ends the load under way, which failed: each of its objects is deleted once and nothing of the game points
	// at one. Nothing when no load is under way. The reader's error comes here, and so does the map's shut-down,
	// which the engine's error path runs before the load's own catch sees the error.
	void AbandonRestore();

	// At most 1024 characters each. Warnings and errors go through the running
	// script thread when there is one, so that they report the script position.
	void Printf(const char* fmt, ...) const KU_PRINTF(2, 3);
	void DPrintf(const char* fmt, ...) const KU_PRINTF(2, 3);
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	void DWarning(const char* fmt, ...) const KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);

	gameLocalState_t GameState() const { return gameState; }
	const kuVec3& GetGravity() const { return gravity; }
	kuEntity* GetCamera() const { return camera; }
	const char* GetMapName() const { return mapFileName.c_str(); }
	kuPlayer* GetLocalPlayer() const;
	kuEntity* GetClientByNum(int current) const;
	int GetNextClientNum(int current) const;
	const char* GetMPPlayerDefName() const;
	// Refuses cheats in multiplayer unless net_allowCheats; with requirePlayer, also without a live player
	// while developer is off.
	bool CheatsOk(bool requirePlayer = true) const;

	// Entity number | (the slot's spawn count << 12); 0 for null.
	int GetSpawnId(const kuEntity* ent) const;
	// The entity a spawn identifier names, or null once its slot has been reused or emptied.
	kuEntity* EntityForSpawnId(int spawnId) const;

	// The entity table. `forcedEntNum` lets the game's own callers (world, players, client spawns)
	// place an entity in a given slot through "spawn_entnum"; any other caller's key is dropped.
	bool SpawnEntityDef(const kuDict& args, kuEntity** ent = nullptr, bool setDefaults = true,
	                    bool forcedEntNum = false);
	kuEntity* SpawnEntityType(const kuTypeInfo& classdef, const kuDict* args = nullptr,
	                          bool bIsClientReadSnapshot = false, bool forcedEntNum = false);
	// A declaration looked up on any thread. A tick on the game thread cannot parse one (parsing is the main
	// thread's), so one the map did not load is parsed by the main thread before the next tick; until then the
	// answer is what a missing one gives (null, or the object holding its default data with makeDefault), with
	// one warning that names it, and late set.
	const kuDecl* FindDecl(declType_t type, const char* name, bool makeDefault = true, bool* late = nullptr) const;
	const kuSoundShader* FindSound(const char* name, bool makeDefault = true) const;
	const kuDeclSkin* FindSkin(const char* name, bool makeDefault = true) const;
	const kuMaterial* FindMaterial(const char* name, bool makeDefault = true) const;
	const kuDeclEntityDef* FindEntityDef(const char* name, bool makeDefault = true, bool* late = nullptr) const;
	const kuDict* FindEntityDefDict(const char* name, bool makeDefault = true, bool* late = nullptr) const;
	void RegisterEntity(kuEntity* ent, int forceSpawnId, const kuDict& spawnArgsToCopy);
	void UnregisterEntity(kuEntity* ent);
	// Only an entity that holds its own slot of the table is hashed; false for any other.
	bool AddEntityToHash(const char* name, kuEntity* ent);
	bool RemoveEntityFromHash(const char* name, kuEntity* ent);
	kuEntity* FindEntity(const char* name) const;
	static void ArgCompletion_EntityName(const kuCmdArgs& args, void (*callback)(const char* s));

	// ---- world queries and game services
	// The entity a trace hit, or its bind master; null when the trace's entity number has no entity.
	kuEntity* GetTraceEntity(const trace_s& trace) const;
	// Fills the list with the entities named by the values of the keys that begin with the prefix (without
	// regard to case); the count.
	int GetTargets(const kuDict& args, kuList<kuEntityPtr<kuEntity>>& list, const char* ref) const;
	// The next spawned entity after `from` (or the first) of that entity definition, without regard to case.
	kuEntity* FindEntityUsingDef(kuEntity* from, const char* match) const;
	// The nearest entity of the class whose bounds, grown by 16, the segment meets; the first on equal scales.
	kuEntity* FindTraceEntity(const kuVec3& start, const kuVec3& end, const kuTypeInfo& c, const kuEntity* skip) const;
	// The spawned entities whose bounds touch the box of the radius around org, in spawn order, at most maxCount.
	int EntitiesWithinRadius(const kuVec3& org, float radius, kuEntity** entityList, int maxCount) const;
	// Records an actor for the monsters to notice this frame and the next; other entities are ignored.
	void AlertAI(kuEntity* ent);
	kuActor* GetAlertEntity() const;
	// True without an item name or for an activator that is not a player; else whether the player holds the
	// item, removed when asked.
	bool RequirementMet(kuEntity* activator, const kuStr& requiredItem, int removeItem);
	void SpreadLocations();
	kuLocationEntity* LocationForPoint(const kuVec3& point);
	void SetPortalState(int portal, int blockingBits);
	void SetPortalSkyEnt(kuEntity* ent);
	bool IsPortalSkyAcive() const { return portalSkyActive; }
	int NumAAS() const { return aasList.Num(); }
	// Null out of range and for a set without a loaded file.
	kuAAS* GetAAS(int num) const;
	// The first set of that type name decides.
	kuAAS* GetAAS(const char* name) const;
	void SetAASAreaState(const kuBounds& bounds, const int areaContents, bool closed);
	// The first set's handle stands for the obstacle in every set; -1 without sets.
	int AddAASObstacle(const kuBounds& bounds);
	void RemoveAASObstacle(const int handle);
	void RemoveAllAASObstacles();
	// Vertical from the base as if the screen were 16:9, horizontal from the real aspect; degrees.
	void CalcFov(float base_fov, float& fov_x, float& fov_y) const;
	// The map file with its primitives, parsed again when needed; null when it cannot be read.
	kuMapFile* GetLevelMap();
	void SetGlobalMaterial(const kuMaterial* mat) { globalMaterial = mat; }
	const kuMaterial* GetGlobalMaterial() const { return globalMaterial; }
	// Runs a script function for the entity at once on the frame-command thread.
	void CallFrameCommand(kuEntity* ent, const function_t* frameCommand);
	// The same for a function of the entity's script object; an unknown one is an error except on a test model.
	void CallObjectFrameCommand(kuEntity* ent, const char* frameCommand);

	// ---- area damage, pushes and decals
	// Telefrags what the arriving entity overlaps; with catch_teleport only players in the middle of a teleport.
	void KillBox(kuEntity* ent, bool catch_teleport = false);
	void RadiusDamage(const kuVec3& origin, kuEntity* inflictor, kuEntity* attacker, kuEntity* ignoreDamage,
	                  kuEntity* ignorePush, const char* damageDefName, float dmgPower = 1.0f);
	void RadiusPush(const kuVec3& origin, const float radius, const float push, const kuEntity* inflictor,
	                const kuEntity* ignore, float inflictorScale, const bool quake);
	void RadiusPushClipModel(const kuVec3& origin, const float push, const kuClipModel* clipModel);
	// angle 0 draws a random rotation.
	void ProjectDecal(const kuVec3& origin, const kuVec3& dir, float depth, bool parallel, float size,
	                  const char* material, float angle = 0);
	void BloodSplat(const kuVec3& origin, const kuVec3& dir, float size, const char* material);

	// ---- debug displays, every tick
	void RunDebugInfo();
	void ShowTargets();

	// The game's console commands.
	void InitConsoleCommands();
	void ShutdownConsoleCommands();
	static void MapRestart_f(const kuCmdArgs& args);

	// Map loading: parses (or reuses) the map and resets the per-map state; an unreadable map is
	// the error "Couldn't load %s".
	void LoadMap(const char* mapName, int randSeed);
	void InitScriptForMap();
	void SetScriptFPS(float engineHz);
	void MapPopulate();
	void SpawnMapEntities();
	// Whether the current skill or mode holds a map entity back.
	bool InhibitEntitySpawn(kuDict& spawnArgs) const;
	// Deletes the map's entities from slot 0 (clients too) or 8.
	void MapClear(bool clearClients);
	void LocalMapRestart();
	void MapRestart();

	// The sets of what the players see, for one tick.
	pvsHandle_t GetClientPVS(kuPlayer* player, pvsType_t type);
	void SetupPlayerPVS();
	void FreePlayerPVS();
	bool InPlayerPVS(kuEntity* ent) const;
	bool InPlayerConnectedArea(kuEntity* ent) const;

	// Players and spawn points.
	void SpawnPlayer(int clientNum);
	void RandomizeInitialSpawns();
	kuEntity* SelectInitialSpawnPoint(kuPlayer* player);
	// Farthest first; qsort order.
	static int sortSpawnPoints(const void* ptr1, const void* ptr2);

	// One catch-up pass over the projectiles launched late for remote clients; true while one still lags.
	bool SimulateProjectiles();

private:
	bool forcedEntNumAllowed;  // set while a game caller spawns with "spawn_entnum"
	// Objects whose spawn is under way, innermost last; the map clear of an error's
	// shutdown deletes the registered ones and leaves null here, so they are freed once.
	std::vector<kuClass*> spawningObjects;

	// Spawns obj; an error while spawning frees it, then goes on.
	void CallSpawnOrFree(kuClass* obj, bool forcedEntNum);

	kuRestoreGame* restoring = nullptr;

	// Items of the game's section after the script program.
	void RestoreGameSection(kuRestoreGame& savegame);
};

extern kuGameLocal gameLocal;

// The names of the material surface types 0 to 15 (footstep sounds are keyed by them).
extern const char* const surfaceTypeNames[16];

extern kuCVar g_recordTrace;
extern kuCVar net_usercmd_timing_debug;

// Draws the console's debug lines and arrows for this tick.
void D_DrawDebugLines();

// Formats at most 1024 characters and raises them through the game's Error.
[[noreturn]] void gameError(const char* fmt, ...) KU_PRINTF(1, 2);

// Fills the export record; takes the engine's interfaces when the import record's version matches.
gameExport_t* GetGameAPI(gameImport_t* import);
gameExport_t* TestGameAPI();

// Selects an entity's clock for the length of a call; nothing in multiplayer.
class SetTimeState {
public:
	explicit SetTimeState(int timeGroup);
	~SetTimeState();
	SetTimeState(const SetTimeState&) = delete;
	SetTimeState& operator=(const SetTimeState&) = delete;

private:
	bool activated;
	bool previousFast;
};

#endif
