// The player's tick run on arbitrary user commands, as a remote client may
// send them: any angles, moves, buttons and impulses, in a room with a step and
// a ladder under the real collision world. The input is a run of 12-byte
// commands: three 16-bit angles, forward and right moves, buttons, impulse,
// impulse sequence, and a byte of switches (no-clip, dead, influence level,
// third person, a field of view). Each tick the origin, velocity and view
// angles stay finite and the render view keeps a field of view.

#include <algorithm>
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
#include "game/Game_local.h"
#include "game/Player.h"
#include "game/SysCvar.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"

namespace {

void Write(const char* path, const std::string& text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath") > 0);
}

// An axis-aligned brush of the map format.
std::string Brush(float x0, float y0, float z0, float x1, float y1, float z1, const char* material) {
	char text[1024];
	snprintf(text, sizeof(text),
	         " {\n  brushDef3\n  {\n"
	         "   ( 1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( -1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 -1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 0 1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 0 -1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "  }\n }\n",
	         -x1, material, x0, material, -y1, material, y0, material, -z1, material, z0, material);
	return text;
}

kuRecording::Managers* managers = nullptr;
kuRoomWorld* world = nullptr;
kuUserCmdMgr* cmds = nullptr;

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	Write("script/vork_main.script",
	      "float GAME_FPS;\nvoid vork_main() {\n}\n"
	      "object player_fuzz {\n"
	      "\tboolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;\n"
	      "\tboolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;\n"
	      "\tboolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING;\n"
	      "\tboolean AI_RUN; boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT;\n"
	      "\tboolean AI_TURN_RIGHT;\n\tvoid init();\n};\n"
	      "void player_fuzz::init() {\n}\n");
	Write("def/fuzz.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	      "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" "
	      "\"def_weapon3\" \"weapon_pda\" }\n");
	Write("materials/fuzz.mtr", "_tracemodel { collision }\ntextures/fuzz/wall { }\ntextures/fuzz/ladder { ladder }\n");
	std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	const float r = 512.0f;
	const float w = 16.0f;
	map += Brush(-r - w, -r - w, -r - w, r + w, r + w, -r, "textures/fuzz/wall");
	map += Brush(-r - w, -r - w, r, r + w, r + w, r + w, "textures/fuzz/wall");
	map += Brush(-r - w, -r - w, -r, -r, r + w, r, "textures/fuzz/wall");
	map += Brush(r, -r - w, -r, r + w, r + w, r, "textures/fuzz/wall");
	map += Brush(-r, -r - w, -r, r, -r, r, "textures/fuzz/wall");
	map += Brush(-r, r, -r, r, r + w, r, "textures/fuzz/wall");
	// a step ahead of the start and a ladder to its left
	map += Brush(64, -64, -r, 192, 64, -r + 16, "textures/fuzz/wall");
	map += Brush(-64, 128, -r, 64, 160, -r + 256, "textures/fuzz/ladder");
	map += "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -511\"\n}\n";
	Write("maps/fuzztick.map", map);
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	// the recording managers stand in for models and GUIs; the collision world is the real one
	kuCollisionModelManager* realCollision = collisionModelManager;
	managers = new kuRecording::Managers;
	collisionModelManager = realCollision;
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-r, -r, -r), kuVec3(r, r, r));
	cmds = new kuUserCmdMgr;
	gameLocal.Init();
	gameLocal.InitFromNewMap("maps/fuzztick.map", world, nullptr, -2, 0);
	gameLocal.SpawnPlayer(0);
	atexit([] {
		gameLocal.Shutdown();
		delete cmds;
		delete world;
		delete managers;
		declManager->Shutdown();
	});
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

const int CMD_BYTES = 12;
const int MAX_CMDS = 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	StartOnce();
	kuPlayer* player = static_cast<kuPlayer*>(gameLocal.entities[0]);
	KuFuzzCheck(player != nullptr && player->IsType(kuPlayer::Type));

	// every input starts from the same standing player
	player->SetInfluenceLevel(0);
	player->health = 100;
	player->SpawnToPoint(kuVec3(0, 0, -511), ang_zero);
	player->spawnAnglesSet = true;
	cvarSystem->SetCVarBool("pm_thirdPerson", false);
	cvarSystem->SetCVarFloat("g_fov", 80.0f);

	const size_t count = std::min(size / CMD_BYTES, static_cast<size_t>(MAX_CMDS));
	gameReturn_t ret = {};
	for (size_t i = 0; i < count; i++) {
		const uint8_t* p = data + i * CMD_BYTES;
		usercmd_t cmd = {};
		for (int a = 0; a < 3; a++) {
			cmd.angles[a] = static_cast<int16_t>(p[2 * a] | (p[2 * a + 1] << 8));
		}
		cmd.forwardMove = static_cast<int8_t>(p[6]);
		cmd.rightMove = static_cast<int8_t>(p[7]);
		cmd.buttons = p[8];
		cmd.impulse = p[9];
		cmd.impulseSequence = p[10];
		cmd.clientGameMs = gameLocal.time + 16;
		const uint8_t switches = p[11];
		player->noclip = (switches & 1) != 0;
		if ((switches & 2) != 0) {
			player->health = 0;
		}
		player->SetInfluenceLevel((switches >> 2) & 3);
		cvarSystem->SetCVarBool("pm_thirdPerson", (switches & 16) != 0);
		if ((switches & 32) != 0) {
			cvarSystem->SetCVarFloat("g_fov", static_cast<float>(switches));
		}
		cmds->PutUserCmdForPlayer(0, cmd);
		gameLocal.RunFrame(*cmds, ret);

		KuFuzzCheck(gameLocal.entities[0] == player);
		KuFuzzCheck(Finite(player->GetPhysics()->GetOrigin()));
		KuFuzzCheck(Finite(player->GetPhysics()->GetLinearVelocity()));
		KuFuzzCheck(std::isfinite(player->viewAngles.pitch) && std::isfinite(player->viewAngles.yaw) &&
		            std::isfinite(player->viewAngles.roll));
		KuFuzzCheck(Finite(player->firstPersonViewOrigin));
		const renderView_s* view = player->GetRenderView();
		KuFuzzCheck(view != nullptr && view->fovX > 0.0f && view->fovY > 0.0f && Finite(view->viewOrigin));
	}
	player->noclip = false;
	player->SetInfluenceLevel(0);
	return 0;
}
