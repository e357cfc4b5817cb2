#ifndef GAME_TESTS_SUPPORT_MOVEGAME_H
#define GAME_TESTS_SUPPORT_MOVEGAME_H

// A running game on the shipped movement test map (tools/make_move_map.py)
// with the real collision world, a one-room render world and the player in
// slot 0, driven by a table of user commands one tick at a time. The player
// holds four weapons (slots 0, 2, 3 and 18) without models whose script only
// switches its status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/UserCmdMgr.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/tests/MoveMap.h"
#include "game/player/Player.h"
#include "game/tests/support/RoomWorld.h"

namespace kuMoveGame {

const char* const moveScript = R"(float GAME_FPS;
void vork_main() {
}
object player_tick {
	boolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;
	boolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;
	boolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING; boolean AI_RUN;
	boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT; boolean AI_TURN_RIGHT;
	void init();
};
void player_tick::init() {
}
scriptEvent void waitFrame();
scriptEvent void weaponState(string stateFunction, float blendFrames);
scriptEvent void weaponReady();
scriptEvent void weaponHolstered();
scriptEvent void weaponRising();
scriptEvent void weaponLowering();
object weapon_tick {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	void init(); void Raise(); void Idle(); void Lower(); void Holstered(); void UpdateSkin();
};
void weapon_tick::init() {
	weaponState("Raise", 0);
}
void weapon_tick::Raise() {
	weaponRising();
	weaponState("Idle", 0);
}
void weapon_tick::Idle() {
	weaponReady();
	while (1) {
		if (WEAPON_LOWERWEAPON) {
			weaponState("Lower", 0);
		}
		sys.waitFrame();
	}
}
void weapon_tick::Lower() {
	weaponLowering();
	weaponState("Holstered", 0);
}
void weapon_tick::Holstered() {
	weaponHolstered();
	while (1) {
		if (WEAPON_RAISEWEAPON) {
			weaponState("Raise", 0);
		}
		sys.waitFrame();
	}
}
void weapon_tick::UpdateSkin() {
}
)";

const char* const moveDefs = R"(
entityDef worldspawn { "spawnclass" "kuWorldspawn" }
entityDef info_player_start { "spawnclass" "kuPlayerStart" }
entityDef player_vorkmarine {
	"spawnclass" "kuPlayer"
	"scriptobject" "player_tick"
	"health" "100"
	"maxhealth" "100"
	"def_weapon0" "weapon_fists"
	"def_weapon2" "weapon_tick"
	"def_weapon3" "weapon_pda"
	"def_weapon18" "weapon_tick18"
	"weapon_bits" "262157"
}
entityDef ammo_types { "ammo_none" "0" }
entityDef weapon_tick { "spawnclass" "kuWeapon" "weapon_scriptobject" "weapon_tick" }
entityDef weapon_fists { "inherit" "weapon_tick" }
entityDef weapon_pda { "inherit" "weapon_tick" }
entityDef weapon_tick18 { "inherit" "weapon_tick" }
entityDef func_mountedobject { "spawnclass" "kuFuncMountedObject" }
entityDef test_weapon { "spawnclass" "kuWeapon" }
entityDef test_projectile { "spawnclass" "kuProjectile" }
)";

inline void WriteFile(const std::string& path, const std::string& text) {
	ASSERT_EQ(fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath"),
	          static_cast<int>(text.size()));
}

// The shipped map without its lift, whose mover the tick does not need, and with a start looking along x.
inline void CopyMoveGameFiles() {
	kuMoveMap::CopyMoveFiles();
	std::string map = kuMoveMap::ReadFile("base/maps/game/testmove.map");
	const size_t lift = map.rfind("{\n\"classname\" \"func_plat\"");
	ASSERT_NE(lift, std::string::npos);
	map.resize(lift);
	WriteFile("maps/game/tickmove.map", map);
	WriteFile("script/vork_main.script", moveScript);
	WriteFile("def/movegame.def", moveDefs);
}

// A started game on the movement map; the player stands at the start (0 0 0) looking along x.
class GameTest : public testing::Test {
protected:
	kuRoomWorld room;
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	usercmd_t cmd = {};
	int clientMs = 0;

	// The variables a test may change, put back after it.
	static constexpr const char* TOUCHED[] = {"pm_minviewpitch",
	                                          "pm_maxviewpitch",
	                                          "pm_thirdPersonDeath",
	                                          "pm_thirdPerson",
	                                          "pm_thirdPersonAngle",
	                                          "pm_thirdPersonClip",
	                                          "pm_thirdPersonRange",
	                                          "pm_thirdPersonHeight",
	                                          "pm_stamina",
	                                          "pm_staminathreshold",
	                                          "g_fov",
	                                          "g_gunScale",
	                                          "pm_usecylinder",
	                                          "pm_modelView",
	                                          "g_stopTime",
	                                          "g_mpWeaponAngleScale"};
	std::vector<std::string> saved;

	void SetUp() override {
		for (const char* name : TOUCHED) {
			saved.push_back(cvarSystem->GetCVarString(name));
		}
		room.AddRoom(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
		g_skill.SetInteger(1);
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/game/tickmove.map", &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		// settle on the floor
		Run(10);
	}
	void TearDown() override {
		gameLocal.Shutdown();
		for (size_t i = 0; i < saved.size(); i++) {
			cvarSystem->SetCVarString(TOUCHED[i], saved[i].c_str());
		}
	}
	kuPlayer* Player() { return static_cast<kuPlayer*>(gameLocal.entities[0]); }
	kuPhysics_Player& Phys() { return Player()->physicsObj; }

	// Ticks with the current command, stamped with the game time of its tick as a client in step would.
	void Run(int ticks) {
		for (int i = 0; i < ticks; i++) {
			clientMs = gameLocal.time + 16;
			cmd.clientGameMs = clientMs;
			cmds.PutUserCmdForPlayer(0, cmd);
			gameLocal.RunFrame(cmds, ret);
		}
	}
	void Move(int forward, int right, int buttons) {
		cmd.forwardMove = static_cast<int8_t>(forward);
		cmd.rightMove = static_cast<int8_t>(right);
		cmd.buttons = static_cast<uint8_t>(buttons);
	}
	// Turns the command's view by degrees (pitch, yaw).
	void Turn(float pitch, float yaw) {
		cmd.angles[0] = static_cast<int16_t>(cmd.angles[0] + static_cast<int>(pitch * 65536.0f / 360.0f));
		cmd.angles[1] = static_cast<int16_t>(cmd.angles[1] + static_cast<int>(yaw * 65536.0f / 360.0f));
	}
	void Impulse(int impulse) {
		cmd.impulse = static_cast<uint8_t>(impulse);
		cmd.impulseSequence++;
	}
	// Puts the player somewhere on the map, at rest.
	void Place(const kuVec3& origin) {
		Phys().SetOrigin(origin + kuVec3(0, 0, 1));
		Phys().SetLinearVelocity(vec3_origin);
		Run(20);
	}
	int Ticks(float seconds) const { return static_cast<int>(seconds * 60.0f + 0.5f); }
};

}  // namespace kuMoveGame

#endif
