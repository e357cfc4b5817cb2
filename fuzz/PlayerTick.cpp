// The player's tick run on arbitrary user commands, as a remote client may
// send them: any angles, moves, buttons and impulses, in a room with a step and
// a ladder under the real collision world. The input is a run of 12-byte
// commands: three 16-bit angles, forward and right moves, buttons, impulse,
// impulse sequence, and a byte of switches (no-clip, dead, influence level,
// third person, a field of view). Each tick the origin, velocity and view
// angles stay finite and the render view keeps a field of view.

#include <algorithm>
#include <cmath>

#include "framework/console/CVarSystem.h"
#include "framework/console/UserCmdMgr.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/PlayerRoom.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"

namespace {

// plain rings of commands: nothing to free
kuUserCmdMgr cmds;

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.script = KU_FUZZ_PLAYER_SCRIPT_OPENING "};\nvoid player_fuzz::init() {\n}\n";
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	    "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" "
	    "\"def_weapon3\" \"weapon_pda\" }\n";
	setup.materials = KU_FUZZ_WALL_MATERIALS "textures/fuzz/ladder { ladder }\n";
	const float r = 512.0f;
	setup.map = KuFuzzWalledRoomMap(r, 16.0f);
	// a step ahead of the start and a ladder to its left
	setup.map += KuFuzzBrush(64, -64, -r, 192, 64, -r + 16);
	setup.map += KuFuzzBrush(-64, 128, -r, 64, 160, -r + 256, "textures/fuzz/ladder");
	setup.map += "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -511\"\n}\n";
	setup.mapName = "maps/fuzztick.map";
	// the recording managers stand in for models and GUIs; the collision world is the real one
	setup.realCollision = true;
	setup.started = [] { gameLocal.SpawnPlayer(0); };
	KuFuzzStartGame(setup);
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

const int CMD_BYTES = 12;
const int MAX_CMDS = 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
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
		cmds.PutUserCmdForPlayer(0, cmd);
		gameLocal.RunFrame(cmds, ret);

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
