#ifndef FUZZ_SUPPORT_NETPLAYERS_H
#define FUZZ_SUPPORT_NETPLAYERS_H

// Two players in a walled room, started once and shut down at exit, for the
// targets that feed the player's and weapon's network readers: player 0 is the
// local client's own, player 1 a remote one, and a weapon belongs to player 1.
// Each input starts from the same standing players.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/UserCmdMgr.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/Player.h"
#include "game/Weapon.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/BitMsg.h"

namespace kuNetPlayersFuzz {

inline kuWeapon* weapon = nullptr;
inline kuUserCmdMgr* cmds = nullptr;

inline bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An axis-aligned brush of the map format.
inline std::string Brush(float x0, float y0, float z0, float x1, float y1, float z1) {
	char text[1024];
	const char* m = "textures/fuzz/wall";
	snprintf(text, sizeof(text),
	         " {\n  brushDef3\n  {\n"
	         "   ( 1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( -1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 -1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 0 1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 0 -1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "  }\n }\n",
	         -x1, m, x0, m, -y1, m, y0, m, -z1, m, z0, m);
	return text;
}

inline void Write(const char* path, const std::string& text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath") > 0);
}

inline kuPlayer* Player(int n) {
	return static_cast<kuPlayer*>(gameLocal.entities[n]);
}

inline void Start() {
	static bool started = false;
	if (!started) {
		started = true;
		static kuRecording::Managers* managers = nullptr;
		static kuRoomWorld* world = nullptr;
		Write(
		    "script/vork_main.script",
		    "float GAME_FPS;\nvoid vork_main() {\n}\n"
		    "object player_fuzz {\n"
		    "\tboolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;\n"
		    "\tboolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;\n"
		    "\tboolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING;\n"
		    "\tboolean AI_RUN; boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT;\n"
		    "\tboolean AI_TURN_RIGHT;\n\tvoid init();\n"
		    "\tvoid Legs_Death();\n\tvoid Torso_Death();\n};\n"
		    "void player_fuzz::init() {\n}\nvoid player_fuzz::Legs_Death() {\n}\n"
		    "void player_fuzz::Torso_Death() {\n}\n");
		Write("def/fuzz.def",
		      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
		      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
		      "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" }\n"
		      "entityDef player_vorkmarine_mp { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" }\n"
		      "entityDef net_weapon { \"spawnclass\" \"kuWeapon\" }\n"
		      "entityDef damage_fuzz { \"damage\" \"10\" }\n");
		Write("materials/fuzz.mtr", "_tracemodel { collision }\ntextures/fuzz/wall { }\n");
		std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
		const float r = 512.0f;
		const float w = 16.0f;
		map += Brush(-r - w, -r - w, -r - w, r + w, r + w, -r);
		map += Brush(-r - w, -r - w, r, r + w, r + w, r + w);
		map += Brush(-r - w, -r - w, -r, -r, r + w, r);
		map += Brush(r, -r - w, -r, r + w, r + w, r);
		map += Brush(-r, -r - w, -r, r, -r, r);
		map += Brush(-r, r, -r, r, r + w, r);
		// a wall across the middle that no correction may pass
		map += Brush(-8, -r, -r, 8, r, r);
		map += "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"-100 0 -511\"\n}\n";
		Write("maps/fuzznet.map", map);
		declManager->Init();
		declManager->Init2();
		cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
		kuCollisionModelManager* realCollision = collisionModelManager;
		managers = new kuRecording::Managers;
		collisionModelManager = realCollision;
		world = new kuRoomWorld;
		world->AddRoom(kuVec3(-r, -r, -r), kuVec3(r, r, r));
		cmds = new kuUserCmdMgr;
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/fuzznet.map", world, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		gameLocal.SpawnPlayer(1);
		kuDict args;
		args.Set("classname", "net_weapon");
		kuEntity* ent = nullptr;
		KuFuzzCheck(gameLocal.SpawnEntityDef(args, &ent) && ent != nullptr);
		weapon = static_cast<kuWeapon*>(ent);
		atexit([] {
			weapon->owner = nullptr;
			gameLocal.Shutdown();
			delete cmds;
			delete world;
			delete managers;
			declManager->Shutdown();
		});
	}
	// what the last input posted (a dying owner clears its weapon) runs before this one
	kuEvent::ServiceEvents();
	for (int n = 0; n < 2; n++) {
		kuPlayer* p = Player(n);
		KuFuzzCheck(p != nullptr && p->IsType(kuPlayer::Type));
		p->health = 100;
		p->spectating = false;
		p->SpawnToPoint(kuVec3(-100.0f, n * 64.0f, -511.0f), ang_zero);
		p->respawnTime = 0;
		p->inventory.powerupMask = 0;
	}
	weapon->owner = Player(1);
	gameLocal.userCmdMgr = cmds;
}

// Reads the bytes as one message into reader.
template <class Read>
void ReadMessage(const uint8_t* data, size_t size, Read read) {
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	read(msg);
}

// Runs of an event number, a length and that many bytes, each handed to receive.
template <class Receive>
void ReadEvents(const uint8_t* data, size_t size, Receive receive) {
	size_t at = 0;
	while (at + 2 <= size) {
		const int event = data[at];
		const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
		kuBitMsg msg;
		msg.InitRead(data + at + 2, static_cast<int>(length));
		receive(event, msg);
		at += 2 + length;
	}
}

// What every reader must leave: players where positions are numbers, counts within their fields.
inline void CheckPlayer(kuPlayer& p) {
	KuFuzzCheck(Finite(p.GetPhysics()->GetOrigin()) && Finite(p.GetPhysics()->GetLinearVelocity()));
	KuFuzzCheck(p.spectator >= 0 && p.spectator < MAX_CLIENTS);
	KuFuzzCheck((p.inventory.powerupMask & ~0xff) == 0);
	KuFuzzCheck(p.inventory.armor >= 0 && p.inventory.armor <= 255);
	KuFuzzCheck(std::isfinite(p.nextViewQuat.x) && std::isfinite(p.nextViewQuat.w));
	KuFuzzCheck(std::isfinite(p.GetDeltaViewAngles().yaw) && std::isfinite(p.GetDeltaViewAngles().pitch));
}

}  // namespace kuNetPlayersFuzz

#endif
