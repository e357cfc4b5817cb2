#ifndef FUZZ_SUPPORT_NETPLAYERS_H
#define FUZZ_SUPPORT_NETPLAYERS_H

// Two players in a walled room, started once and shut down at exit, for the
// targets that feed the player's and weapon's network readers: player 0 is the
// local client's own, player 1 a remote one, and a weapon belongs to player 1.
// Each input starts from the same standing players.

#include <cmath>

#include "framework/console/UserCmdMgr.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/PlayerRoom.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "kulib/BitMsg.h"

namespace kuNetPlayersFuzz {

inline kuWeapon* weapon = nullptr;
// plain rings of commands: nothing to free
inline kuUserCmdMgr cmds;

inline bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline kuPlayer* Player(int n) {
	return static_cast<kuPlayer*>(gameLocal.entities[n]);
}

inline void Start() {
	KuFuzzGameSetup setup;
	setup.script = KU_FUZZ_PLAYER_SCRIPT_OPENING
	    "\tvoid Legs_Death();\n\tvoid Torso_Death();\n};\n"
	    "void player_fuzz::init() {\n}\nvoid player_fuzz::Legs_Death() {\n}\n"
	    "void player_fuzz::Torso_Death() {\n}\n";
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	    "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" }\n"
	    "entityDef player_vorkmarine_mp { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" }\n"
	    "entityDef net_weapon { \"spawnclass\" \"kuWeapon\" }\n"
	    "entityDef damage_fuzz { \"damage\" \"10\" }\n";
	setup.materials = KU_FUZZ_WALL_MATERIALS;
	const float r = 512.0f;
	setup.map = KuFuzzWalledRoomMap(r, 16.0f);
	// a wall across the middle that no correction may pass
	setup.map += KuFuzzBrush(-8, -r, -r, 8, r, r);
	setup.map += "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"-100 0 -511\"\n}\n";
	setup.mapName = "maps/fuzznet.map";
	setup.realCollision = true;
	setup.started = [] {
		gameLocal.SpawnPlayer(0);
		gameLocal.SpawnPlayer(1);
		kuDict args;
		args.Set("classname", "net_weapon");
		kuEntity* ent = nullptr;
		KuFuzzCheck(gameLocal.SpawnEntityDef(args, &ent) && ent != nullptr);
		weapon = static_cast<kuWeapon*>(ent);
	};
	setup.stopping = [] { weapon->owner = nullptr; };
	KuFuzzStartGame(setup);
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
	gameLocal.userCmdMgr = &cmds;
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
