#ifndef FUZZ_GAMENETCOMMON_H
#define FUZZ_GAMENETCOMMON_H

// The box game for the network fuzz targets: a few entity definitions (one
// networked), a small map, a stand-in session whose lobby holds two users, an
// engine core that reports a multiplayer game as the host's and the client's
// do, and the checks that hold whatever a peer sent.

#include <cstdlib>
#include <cstring>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/NetLobby.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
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
	static kuRecording::Managers managers;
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

// The map loaded afresh, its two players bound to the lobby's users.
inline void LoadMap(bool host) {
	net->lobby.sent.clear();
	net->lobby.host = true;
	netCommon.server = true;
	gameLocal.InitFromNewMap("maps/fuzznet.map", world, nullptr, -2, 0);
	gameLocal.clientLobbyUsers[0] = lobbyUserID_t(1, 2);
	gameLocal.clientLobbyUsers[1] = lobbyUserID_t(2, 2);
	if (gameLocal.entities[0] == nullptr) {
		gameLocal.SpawnPlayer(0);
	}
	if (gameLocal.entities[1] == nullptr) {
		gameLocal.SpawnPlayer(1);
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

}  // namespace kuFuzzNet

#endif
