#ifndef FUZZ_SUPPORT_NETPLAYERS_H
#define FUZZ_SUPPORT_NETPLAYERS_H

// Two players in a walled room, started once and shut down at exit, for the
// targets that feed the player's and weapon's network readers: player 0 is the
// local client's own, player 1 a remote one, and a weapon belongs to player 1.
// Each input starts from the same standing players.

#include <cmath>
#include <cstdio>
#include <string>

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

// the clocks and random numbers as the map's start left them, given back to every input
inline KuFuzzGameClocks clocks;

inline bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline kuPlayer* Player(int n) {
	return static_cast<kuPlayer*>(gameLocal.entities[n]);
}

// Every input's start: the players respawned standing, as the inputs before cannot have left them.
inline void StandPlayers() {
	// what the last input posted (a dying owner clears its weapon) runs before this one
	kuEvent::ServiceEvents();
	clocks.GiveBack();
	for (int n = 0; n < 2; n++) {
		kuPlayer* p = Player(n);
		KuFuzzCheck(p != nullptr && p->IsType(kuPlayer::Type));
		p->health = 100;
		p->spectating = false;
		// the spawn's think moves by the player's command: none
		p->usercmd = usercmd_t();
		p->oldCmd = usercmd_t();
		cmds.ResetPlayerInput(n);
		p->SpawnToPoint(kuVec3(-100.0f, n * 64.0f, -511.0f), ang_zero);
		p->respawnTime = 0;
		// each respawn counts on: a record's count would read as a respawn or none by the inputs before
		p->respawnEvent = 0;
		p->lastSeenRespawnEvent = 0;
		// what a spawn leaves as it found it: the followed slot and the last damage
		p->spectator = n;
		p->lastDamageDef = 0;
		p->lastDamageDir = vec3_origin;
		p->lastDamageLocation = 0;
		p->inventory.powerupMask = 0;
	}
	weapon->owner = Player(1);
	gameLocal.userCmdMgr = &cmds;
}

// The game: the room split by a wall, the two players and the weapon.
inline KuFuzzGameSetup Setup() {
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
		clocks.Keep();
	};
	setup.stopping = [] { weapon->owner = nullptr; };
	return setup;
}

inline void Start() {
	static const KuFuzzGameSetup setup = Setup();
	KuFuzzStartGame(setup);
	StandPlayers();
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

// What an input left, for the seeds' replay twice (SameOutcome.h): each player's physics, view, health,
// weapons, match state and controls as the host's records carry them, with the entities it holds named by
// class (a respawn makes its weapons anew, in other slots and under other spawn identifiers), and the
// weapon's record.
inline std::string Outcome() {
	std::string out;
	const auto bytes = [&out](const auto& write) {
		byte buffer[4096];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		write(msg);
		char hex[3];
		for (int i = 0; i < msg.GetSize(); i++) {
			snprintf(hex, sizeof(hex), "%02x", buffer[i]);
			out += hex;
		}
		out += '\n';
	};
	const auto named = [](const kuEntity* ent) { return ent != nullptr ? ent->GetClassname() : "none"; };
	for (int n = 0; n < 2; n++) {
		const kuPlayer& p = *Player(n);
		bytes([&p](kuBitMsg& msg) { p.physicsObj.WriteToSnapshot(msg); });
		bytes([&p](kuBitMsg& msg) { p.WritePlayerStateToSnapshot(msg); });
		const kuAngles& delta = p.GetDeltaViewAngles();
		char text[1024];
		snprintf(text, sizeof(text),
		         "view %a %a %a delta %a %a %a health %d damage %d %a %a %a %d weapons %d %d %x %s %s %s\n"
		         "spectator %d %d hit %d gone %d lagged %d team %d respawn %d flag %d bound %s cmd %d %d %d\n",
		         p.viewAngles.pitch, p.viewAngles.yaw, p.viewAngles.roll, delta.pitch, delta.yaw, delta.roll, p.health,
		         p.lastDamageDef, p.lastDamageDir.x, p.lastDamageDir.y, p.lastDamageDir.z, p.lastDamageLocation,
		         p.idealWeapon.Get(), p.currentWeapon, p.inventory.weaponMask, named(p.weapon.GetEntity()),
		         named(p.flashlight.GetEntity()), named(p.enviroSuitLight.GetEntity()), p.spectator,
		         p.spectating ? 1 : 0, p.lastHitToggle ? 1 : 0, p.weaponGone ? 1 : 0, p.isLagged ? 1 : 0, p.team,
		         p.respawnEvent, p.carryingFlag ? 1 : 0, named(p.GetBindMaster()), p.usercmd.buttons,
		         p.usercmd.forwardMove, p.usercmd.rightMove);
		out += text;
		for (int b = 0; b < kuPlayer::NUM_SCRIPT_BOOLS; b++) {
			out += p.GetScriptBool(static_cast<kuPlayer::scriptBool_t>(b)) ? '1' : '0';
		}
		out += '\n';
	}
	bytes([](kuBitMsg& msg) { weapon->WriteToSnapshot(msg); });
	return out;
}

}  // namespace kuNetPlayersFuzz

#endif
