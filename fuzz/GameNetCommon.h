#ifndef FUZZ_GAMENETCOMMON_H
#define FUZZ_GAMENETCOMMON_H

// The box game for the network fuzz targets: a few entity definitions (one
// networked), a small map, a stand-in session whose lobby holds two users, an
// engine core that reports a multiplayer game as the host's and the client's
// do, and the checks that hold whatever a peer sent.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/tests/support/NetLobby.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/weapons/Weapon.h"
#include "sys/session/SnapShot.h"
#include "tests/support/TestCommon.h"

namespace kuFuzzNet {

// A match's roles: the game builds only the local player's HUD and PDA, as in a real match.
class NetCommon : public kuTestCommon {
public:
	bool server = true;
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return server; }
	bool IsClient() override { return !server; }
};
inline NetCommon netCommon;

inline kuNet::Session* net = nullptr;
inline kuSession* engineSession = nullptr;
inline kuRoomWorld* world = nullptr;

inline void Write(const char* path, const char* text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text, static_cast<int>(strlen(text)), "fs_basepath") > 0);
}

inline void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	Write("def/fuzznet.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	      "entityDef target_null { \"spawnclass\" \"kuTarget\" \"networkSync\" \"1\" }\n"
	      "entityDef weapon_net { \"spawnclass\" \"kuWeapon\" }\n"
	      "entityDef player_vorkmarine_mp { \"spawnclass\" \"kuPlayer\" \"slowmo\" \"0\" }\n");
	Write("maps/fuzznet.map",
	      "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	      "{\n\"classname\" \"info_player_start\"\n\"name\" \"start\"\n\"origin\" \"10 20 30\"\n}\n"
	      "{\n\"classname\" \"target_null\"\n\"name\" \"t1\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	kuDeclManager* const realDecls = declManager;
	static kuRecording::Managers managers;
	// the stand-in collision, model and GUI managers over the real declarations: nothing here reads what the game
	// asks, and recording each of a map load's declaration look-ups took a tenth of every load
	declManager = realDecls;
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	world->AddRoom(kuVec3(512, -512, -512), kuVec3(1024, 512, 512));
	world->AddDoor(0, 1, 0, 512, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
	net = new kuNet::Session;
	net->lobby.AddUser(1, "host", -1);
	net->lobby.AddUser(2, "remote", 0);
	net->signIn.user.localUserHandle = 1;
	engineSession = session;
	session = net;
	kuLib::common = &netCommon;
	::common = &netCommon;
	gameLocal.Init();
	atexit([] {
		gameLocal.Shutdown();
		delete world;
		declManager->Shutdown();
		kuLib::common = &testCommon;
		::common = &testCommon;
		session = engineSession;
		delete net;
		net = nullptr;
	});
}

// the chat and its throttles, which no snapshot carries
struct KeptChat {
	kuMultiplayerGame::mpChatLine_t history[kuMultiplayerGame::NUM_CHAT_NOTIFY];
	int index, size, lastLineTime, voiceThrottle;
	void Take(const kuMultiplayerGame& mp) {
		for (int i = 0; i < kuMultiplayerGame::NUM_CHAT_NOTIFY; i++) {
			history[i] = mp.chatHistory[i];
		}
		index = mp.chatHistoryIndex;
		size = mp.chatHistorySize;
		lastLineTime = mp.lastChatLineTime;
		voiceThrottle = mp.voiceChatThrottle;
	}
	void Give(kuMultiplayerGame& mp) const {
		for (int i = 0; i < kuMultiplayerGame::NUM_CHAT_NOTIFY; i++) {
			mp.chatHistory[i] = history[i];
		}
		mp.chatHistoryIndex = index;
		mp.chatHistorySize = size;
		mp.lastChatLineTime = lastLineTime;
		mp.voiceChatThrottle = voiceThrottle;
	}
};

// What outlives a map load and so would carry what one input did into the next: the world's portals (a snapshot
// may close one), taken before the process's first load, and the match, the chat and the server's clock (the
// engine's, which a message's delivery moves on), taken after it. Every later load starts from those portals and
// ends with that match, chat and clock.
struct Outliving {
	bool taken = false;
	std::vector<int> portals;
	std::vector<uint8_t> match;  // the host's snapshot of it
	KeptChat chat;
	int serverTime[2];
};
inline Outliving outliving;

// The map loaded afresh, its two players bound to the lobby's users.
inline void LoadMap(bool host) {
	net->lobby.sent.clear();
	net->lobby.host = true;
	netCommon.server = true;
	if (!outliving.taken) {
		for (int i = 1; i <= world->NumPortals(); i++) {
			outliving.portals.push_back(world->GetPortalState(i));
		}
	}
	for (size_t i = 0; i < outliving.portals.size(); i++) {
		world->SetPortalState(static_cast<int>(i) + 1, outliving.portals[i]);
	}
	gameLocal.InitFromNewMap("maps/fuzznet.map", world, nullptr, -2, 0);
	gameLocal.clientLobbyUsers[0] = lobbyUserID_t(1, 2);
	gameLocal.clientLobbyUsers[1] = lobbyUserID_t(2, 2);
	if (gameLocal.entities[0] == nullptr) {
		gameLocal.SpawnPlayer(0);
	}
	if (gameLocal.entities[1] == nullptr) {
		gameLocal.SpawnPlayer(1);
	}
	if (!outliving.taken) {
		outliving.taken = true;
		uint8_t buffer[MAX_SNAPOBJ_SIZE];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		gameLocal.mpGame.WriteToSnapshot(msg);
		outliving.match.assign(buffer, buffer + msg.GetSize());
		outliving.chat.Take(gameLocal.mpGame);
		outliving.serverTime[0] = gameLocal.serverGameTime[0];
		outliving.serverTime[1] = gameLocal.serverGameTime[1];
	} else {
		kuBitMsg msg;
		msg.InitRead(outliving.match.data(), static_cast<int>(outliving.match.size()));
		gameLocal.mpGame.ReadFromSnapshot(msg);
		outliving.chat.Give(gameLocal.mpGame);
		gameLocal.SetServerGameTimeMs(outliving.serverTime[0]);
		gameLocal.SetServerGameTimeMs(outliving.serverTime[1]);
	}
	net->lobby.host = host;
	netCommon.server = host;
}

// The map shut down, and forgotten with it what the game sent and printed, the scoreboard the map's start
// built and the last spawn's arguments: kept to the next input (whose start replaces them), they looked to
// libFuzzer like blocks each input kept, and every input ran the leak search.
inline void UnloadMap() {
	gameLocal.MapShutdown();
	gameLocal.mpGame.CleanupScoreboard();
	gameLocal.spawnArgs.Clear();
	net->lobby.sent.clear();
	netCommon.Clear();
}

// Every entity sits in its own slot under its own spawn identifier, and the queues hold only whole events.
// The reliable message targets' map: client 1 holds a weapon.
inline void GiveClientAWeapon() {
	kuDict weaponArgs;
	weaponArgs.Set("classname", "weapon_net");
	kuEntity* weapon = nullptr;
	gameLocal.SpawnEntityDef(weaponArgs, &weapon);
	// hit reports name what the weapon deals: the third definition, as the seeds do
	static_cast<kuWeapon*>(weapon)->projectileDict.Set("def_damage", "target_null");
	static_cast<kuPlayer*>(gameLocal.entities[1])->weaponHandle = gameLocal.GetSpawnId(weapon);
}

inline void CheckGame() {
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (gameLocal.entities[i] != nullptr) {
			KuFuzzCheck(gameLocal.entities[i]->entityNumber == i);
			KuFuzzCheck(gameLocal.spawnIds[i] >= 0 && gameLocal.spawnIds[i] <= MAX_SPAWN_COUNT + 1);
		}
	}
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		KuFuzzCheck(gameLocal.entities[ent->entityNumber] == ent);
	}
	for (const entityNetEvent_s* e = gameLocal.netEventQueue.Start(); e != nullptr; e = e->nextEvent) {
		KuFuzzCheck(e->paramSize >= 0 && e->paramSize <= MAX_EVENT_PARAM_SIZE);
	}
}

// Reads the input as a client's snapshots: records of a 16-bit object number (0xffff ends a snapshot), a stale bit
// and a 7-bit length with that many bytes, each snapshot read by the game as a client does.
inline void ReadSnapshots(const uint8_t* data, size_t size) {
	const auto apply = [](kuSnapShot& ss) {
		gameLocal.ClientReadSnapshot(ss);
		CheckGame();
		ss.Clear();
	};
	kuSnapShot ss;
	for (size_t at = 0; at + 3 <= size;) {
		const int id = data[at] | (data[at + 1] << 8);
		const bool stale = (data[at + 2] & 0x80) != 0;
		const size_t wanted = data[at + 2] & 0x7f;
		const size_t n = wanted < size - at - 3 ? wanted : size - at - 3;
		if (id == 0xffff) {
			apply(ss);
		} else {
			ss.S_AddObject(id, ~0u, reinterpret_cast<const char*>(data + at + 3), static_cast<int>(n), "")->stale =
			    stale;
		}
		at += 3 + n;
	}
	apply(ss);
}

// The game takes a reliable message of the type from client 1 (the host) or the server (a client) and runs the
// network events it queued; what it threw, "" when nothing.
inline std::string ProcessReliable(bool host, int type, kuBitMsg& msg) {
	try {
		gameLocal.ProcessReliableMessage(host ? 1 : -1, type, msg);
		gameLocal.SetServerGameTimeMs(0x7fffffff);
		if (host) {
			gameLocal.time = 0x7fffffff;
			gameLocal.ServerProcessEntityNetworkEventQueue();
		} else {
			gameLocal.ClientProcessEntityNetworkEventQueue();
		}
	} catch (const kuException& e) {
		// only a client ends its game, and only on a type it does not know
		KuFuzzCheck(!host && strncmp(e.GetError(), "Unknown reliable message", 24) == 0);
		return e.GetError();
	}
	return "";
}

// The chat's lines, oldest first.
inline std::string ChatLines() {
	const kuMultiplayerGame& mp = gameLocal.mpGame;
	std::string out;
	const int n = kuMultiplayerGame::NUM_CHAT_NOTIFY;
	for (int i = mp.chatHistoryIndex - mp.chatHistorySize; i < mp.chatHistoryIndex; i++) {
		out += mp.chatHistory[(i % n + n) % n].line.c_str();
		out += '\n';
	}
	return out;
}

// ---- one map for a whole process, for the targets of the readers alone ----

// What a peer's message can change of the game, as bytes: the host's snapshot of it (match, shader parameters,
// portals, players, every entity's state), which entity sits in each slot under which spawn identifier, the
// clocks and the events waiting.
inline std::string GameState() {
	std::string out;
	const auto put = [&out](int v) { out.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
	kuSnapShot ss;
	try {
		gameLocal.ServerWriteSnapshot(ss);
	} catch (const kuTestFatalError& e) {
		// what a client read from a peer the host's writer may not take (a mover cut inside its stages reads
		// them as -1): such a state is never the kept one
		return "unwritable: " + e.text;
	}
	kuBitMsg msg;
	for (int i = 0; i < ss.NumObjects(); i++) {
		put(ss.GetObjectMsgByIndex(i, msg, false));
		put(msg.GetSize());
		out.append(reinterpret_cast<const char*>(msg.GetReadData()), static_cast<size_t>(msg.GetSize()));
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (gameLocal.entities[i] != nullptr) {
			put(i);
			put(gameLocal.spawnIds[i]);
		}
	}
	put(gameLocal.spawnCount);
	put(gameLocal.time);
	put(gameLocal.previousTime);
	put(gameLocal.serverGameTime[0]);
	put(gameLocal.serverGameTime[1]);
	for (const entityNetEvent_s* e = gameLocal.netEventQueue.Start(); e != nullptr; e = e->nextEvent) {
		put(e->eventId);
	}
	return out;
}

inline void (*furnishKeptMap)() = nullptr;  // what a target adds to the map, again at every reload
inline std::string keptState;
inline int keptTime[2];
inline int keptServerTime[2];
inline int keptSpawnCount = 0;
inline int keptFirstFree[2];
inline std::vector<uint8_t> keptMatch;  // the match outlives its maps too: the host's snapshot of it
inline KeptChat keptChat;
inline kuSnapShot keptSnapshot;          // the host's snapshot of the kept map, which a client reads to go back to it
inline int keptSpawnIds[MAX_GENTITIES];  // of each slot's entity, -1 where none
inline std::vector<int> keptPortals;     // the world outlives its maps, and so would a portal a snapshot closed

inline void LoadKeptMap() {
	LoadMap(true);
	if (furnishKeptMap != nullptr) {
		furnishKeptMap();
	}
	net->lobby.host = true;
	netCommon.server = true;
}

// The map loaded once a process (with what furnish adds) and its state kept, to which every input returns.
inline void KeepMap(void (*furnish)()) {
	static bool kept = false;
	if (kept) {
		return;
	}
	kept = true;
	StartOnce();
	furnishKeptMap = furnish;
	LoadKeptMap();
	keptTime[0] = gameLocal.time;
	keptTime[1] = gameLocal.previousTime;
	keptServerTime[0] = gameLocal.serverGameTime[0];
	keptServerTime[1] = gameLocal.serverGameTime[1];
	for (int i = 1; i <= gameLocal.gameRenderWorld->NumPortals(); i++) {
		keptPortals.push_back(gameLocal.gameRenderWorld->GetPortalState(i));
	}
	{
		uint8_t buffer[MAX_SNAPOBJ_SIZE];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		gameLocal.mpGame.WriteToSnapshot(msg);
		keptMatch.assign(buffer, buffer + msg.GetSize());
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		keptSpawnIds[i] = gameLocal.entities[i] != nullptr ? gameLocal.spawnIds[i] : -1;
	}
	keptSpawnCount = gameLocal.spawnCount;
	keptFirstFree[0] = gameLocal.firstFreeIndex[0];
	keptFirstFree[1] = gameLocal.firstFreeIndex[1];
	keptChat.Take(gameLocal.mpGame);
	gameLocal.ServerWriteSnapshot(keptSnapshot);
	keptState = GameState();
	// registered after StartOnce's own, so it runs before the game shuts down
	atexit([] { UnloadMap(); });
}

// Every entity of the kept map still in its slot under its own spawn identifier.
inline bool KeptEntitiesStand() {
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (keptSpawnIds[i] >= 0 && (gameLocal.entities[i] == nullptr || gameLocal.spawnIds[i] != keptSpawnIds[i])) {
			return false;
		}
	}
	return true;
}

// The kept map loaded afresh, as the process's first load left it.
inline void ReloadKeptMap() {
	UnloadMap();
	LoadKeptMap();
	keptChat.Give(gameLocal.mpGame);
	KuFuzzCheck(GameState() == keptState);
	gameLocal.spawnArgs.Clear();
	net->lobby.sent.clear();
	netCommon.Clear();
}

// Back to the kept map after an input: what the input sent, printed and queued is dropped and the clocks, chat,
// match, portals and synced variables set back, as every load sets them; an input that left anything else of the
// game changed (a player moved, an entity spawned or deleted, the match's state) has the map loaded afresh, so that
// no input's outcome depends on the inputs before it. bySnapshot first tries the kept snapshot, read as a client
// reads it, before loading afresh (the reader targets); without it a changed game is only ever loaded afresh (the
// whole-path targets).
inline void RestoreKeptMap(bool bySnapshot = true) {
	net->lobby.host = true;
	netCommon.server = true;
	cvarSystem->ResetFlaggedVariables(CVAR_NETSYNCED);
	while (entityNetEvent_s* e = gameLocal.netEventQueue.Dequeue()) {
		gameLocal.netEventQueue.Free(e);
	}
	gameLocal.time = keptTime[0];
	gameLocal.previousTime = keptTime[1];
	gameLocal.SetServerGameTimeMs(keptServerTime[0]);
	gameLocal.SetServerGameTimeMs(keptServerTime[1]);
	keptChat.Give(gameLocal.mpGame);
	kuBitMsg match;
	match.InitRead(keptMatch.data(), static_cast<int>(keptMatch.size()));
	gameLocal.mpGame.ReadFromSnapshot(match);
	for (size_t i = 0; i < keptPortals.size(); i++) {
		gameLocal.gameRenderWorld->SetPortalState(static_cast<int>(i) + 1, keptPortals[i]);
	}
	if (bySnapshot && GameState() != keptState && KeptEntitiesStand()) {
		// most inputs only change what a snapshot carries, or add entities: the kept snapshot, read as a client
		// reads it with the added entities' objects emptied, sets it back
		kuSnapShot ss = keptSnapshot;
		const char none = 0;
		for (int i = 0; i < ENTITYNUM_FIRST_NON_REPLICATED; i++) {
			if (gameLocal.entities[i] != nullptr && keptSpawnIds[i] < 0) {
				ss.S_AddObject(SNAPOBJ_ENTITIES + i, ~0u, &none, 0, "");
			}
		}
		net->lobby.host = false;
		netCommon.server = false;
		try {
			gameLocal.ClientReadSnapshot(ss);
		} catch (const kuException&) {
			// the map is loaded afresh below
		}
		net->lobby.host = true;
		netCommon.server = true;
		// the added entities gone, spawning goes on as it would have from the kept map
		gameLocal.spawnCount = keptSpawnCount;
		gameLocal.firstFreeIndex[0] = keptFirstFree[0];
		gameLocal.firstFreeIndex[1] = keptFirstFree[1];
		gameLocal.time = keptTime[0];
		gameLocal.previousTime = keptTime[1];
		gameLocal.SetServerGameTimeMs(keptServerTime[0]);
		gameLocal.SetServerGameTimeMs(keptServerTime[1]);
	}
	if (GameState() != keptState) {
		ReloadKeptMap();
	}
	gameLocal.spawnArgs.Clear();
	net->lobby.sent.clear();
	netCommon.Clear();
}

// With KU_FUZZ_FRESH_AGAINST_KEPT set (the seeds' replay as a test), a target that keeps its map runs every input
// a second time on the map loaded afresh, and the input must end there as it did on the kept one: what the kept
// map carries that the state compared does not see would show as a different outcome.
inline bool FreshAgainstKept() {
	static const bool on = getenv("KU_FUZZ_FRESH_AGAINST_KEPT") != nullptr;
	return on;
}

// Runs one input (run gives its outcome) on the kept map and sets the map back; with FreshAgainstKept, again on the
// map loaded afresh, and aborts when the outcomes differ. The kept run's outcome.
inline std::string RunOnKeptMap(bool bySnapshot, const std::function<std::string()>& run) {
	const std::string outcome = run();
	RestoreKeptMap(bySnapshot);
	if (FreshAgainstKept()) {
		ReloadKeptMap();
		const std::string fresh = run();
		RestoreKeptMap(bySnapshot);
		if (fresh != outcome) {
			fprintf(stderr, "fuzz: an input ended otherwise on the kept map than on a map loaded afresh\n");
			abort();
		}
	}
	return outcome;
}

}  // namespace kuFuzzNet

#endif
