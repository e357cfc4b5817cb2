// The player spawned from an arbitrary definition dictionary into client slot 0
// of a one-room map, then run for a tick with its inventory's recharge, armour
// drain and ammunition snapshot. The input's first line is the skill (0 to 3),
// the rest lines of "key value" (the first space splits them) over a definition
// with a full script object and an ammunition table. A spawn either gives a
// player in its slot or raises one of the spawn's own game errors; either way
// the player and the items it was given are deleted again, the console
// variables its keys set go back, and no object outlives them. What the spawn
// posted to the room's own entities (its start spot's "activateTargets") runs
// as the next frame would run it: otherwise one event an input piles up until
// the event pool runs out.

#include <algorithm>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/PlayerRoom.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"

namespace {

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.script = KU_FUZZ_PLAYER_SCRIPT_OPENING
	    "};\nvoid player_fuzz::init() {\n}\n"
	    "object player_short { boolean AI_FORWARD; };\n";
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	    "entityDef player_fuzz { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" }\n"
	    "entityDef weapon_vitalstone_passive { \"spawnclass\" \"kuTarget\" }\n"
	    "entityDef weapon_gun { \"ammoType\" \"ammo_bullets\" \"ammoRequired\" \"1\" \"minclipsize\" \"2\" }\n"
	    "entityDef ammo_types { \"ammo_none\" \"0\" \"ammo_bullets\" \"1\" \"ammo_cells\" \"15\" \"ammo_bad\" "
	    "\"99\" }\n"
	    "entityDef ammo_names { \"ammo_bullets\" \"Bullets\" }\n";
	setup.mapName = "maps/fuzzplayer.map";
	setup.map =
	    "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n"
	    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n";
	KuFuzzStartGame(setup);
}

void DeleteSpawned() {
	// a player deletes its weapons with it, so the walk starts over after each deletion
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr;) {
		if (ent->IsType(kuPlayer::Type) || ent->GetEntityDefName() == std::string("weapon_vitalstone_passive")) {
			delete ent;
			ent = gameLocal.spawnedEntities.Next();
		} else {
			ent = ent->spawnNode.Next();
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();

	const std::string text(reinterpret_cast<const char*>(data), size);
	const size_t firstEnd = text.find('\n');
	const std::string first = text.substr(0, firstEnd);
	g_skill.SetInteger(first.empty() ? 1 : std::clamp(first[0] - '0', 0, 3));

	kuDict args;
	if (firstEnd != std::string::npos) {
		KuFuzzParseSpawnArgs(text.substr(firstEnd + 1), '\n', args);
	}
	args.Set("classname", "player_fuzz");
	args.Set("name", "player1");
	// the slot is the spawn's own choice: a client's, or any other for its error
	if (args.FindKey("spawn_entnum") == nullptr) {
		args.SetInt("spawn_entnum", 0);
	}
	// keys that would load files or change the engine outside the player are not the player's to test
	args.Delete("model");
	args.Delete("gui");

	kuEntity* ent = nullptr;
	try {
		gameLocal.SpawnEntityDef(args, &ent, true, true);
	} catch (const kuException& e) {
		KuFuzzAcceptError(
		    e, {"Cannot name entity '", "Entity '", "Script object '", "Multiple entities named '",
		        "entityNum > MAX_CLIENTS for player.", "Missing '", "Joint '", "Could not find entity definition for '",
		        "kuGameLocal::RegisterEntity: bad spawn_entnum ", "Missing constructor on '", "Couldn't spawn '",
		        // the spawn's think loads the weapon its keys name, which may name no script object
		        "No 'weapon_scriptobject' set on '"});
		ent = nullptr;
	}
	if (ent != nullptr && ent->IsType(kuPlayer::Type)) {
		kuPlayer* player = static_cast<kuPlayer*>(ent);
		KuFuzzCheck(player->entityNumber >= 0 && player->entityNumber < MAX_CLIENTS);
		KuFuzzCheck(gameLocal.entities[player->entityNumber] == player);
		kuInventory& inv = player->inventory;
		const int spawnTime = gameLocal.time;
		gameLocal.time = spawnTime + 100000;
		inv.RechargeAmmo(player);
		inv.UpdateArmor();
		gameLocal.time = spawnTime;
		inv.HasAmmo("weapon_gun", true, player);
		inv.HasEmptyClipCannotRefill("weapon_vitalstone_passive", player);
		byte out[128];
		kuBitMsg msg;
		msg.InitWrite(out, sizeof(out));
		inv.WriteAmmoToSnapshot(msg);
		KuFuzzCheck(!msg.IsOverflowed());
		kuBitMsg in;
		in.InitRead(out, msg.GetSize());
		inv.ReadAmmoFromSnapshot(in, 5);
		KuFuzzCheck(!in.IsReadOverflowed());
		for (int i = 0; i < kuInventory::MAX_AMMO; i++) {
			KuFuzzCheck(inv.ammo[i] >= -1 && inv.ammo[i] < kuInventory::AMMO_UNLIMITED_WIRE);
		}
	}
	DeleteSpawned();
	kuEvent::ServiceEvents();
	kuPlayer::RestoreLevelCVars();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
