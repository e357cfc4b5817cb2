// Arbitrary state and string files restored as a player's own record into a
// player made for it, as a load makes one: the first 4 bytes (little-endian)
// give the length of the string file that follows; the rest is the state file:
// an object list that must be empty (objects would be spawned by class name),
// the trace-model cache that the physics' clip model names, then the record,
// in the order a load reads them. Every input either fails with the reader's
// error or gives a player whose slots lie in the weapon table, whose toggles
// name slots of it with names that fit their field and whose lists the bytes
// could hold; either way nothing is left behind.

#include <climits>
#include <cstring>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"

namespace {

bool InTable(int slot) {
	return slot >= -1 && slot < kuInventory::MAX_WEAPONS;
}

void CheckPlayer(const kuPlayer& p, int stateBytes) {
	for (const int slot : {p.currentWeapon, p.idealWeapon.Get(), p.previousWeapon}) {
		KuFuzzCheck(InTable(slot));
	}
	for (const int slot : p.quickSlot) {
		KuFuzzCheck(InTable(slot));
	}
	for (const int slot : {p.weapon_zevuriro, p.weapon_pda, p.weapon_fists, p.weapon_flashlight, p.weapon_chainsaw,
	                       p.weapon_vitalstone_passive, p.weapon_vitalstone_active1, p.weapon_vitalstone_active2,
	                       p.weapon_vitalstone_active3}) {
		KuFuzzCheck(InTable(slot));
	}
	// sixteen bytes an entry at the least, and one entry per navigation file of the map
	KuFuzzCheck(p.aasLocation.Num() * 16 <= stateBytes);
	KuFuzzCheck(p.aasLocation.Num() <= gameLocal.NumAAS());
	KuFuzzCheck(p.weaponToggles.Num() * 8 <= stateBytes);
	for (int i = 0; i < p.weaponToggles.Num(); i++) {
		const kuPlayer::WeaponToggle_t* toggle = p.weaponToggles.GetIndex(i);
		KuFuzzCheck(strlen(toggle->name) > 0 && strlen(toggle->name) < sizeof(toggle->name));
		KuFuzzCheck(toggle->toggleList.Num() <= kuInventory::MAX_WEAPONS);
		for (int j = 0; j < toggle->toggleList.Num(); j++) {
			KuFuzzCheck(toggle->toggleList[j] >= 0 && toggle->toggleList[j] < kuInventory::MAX_WEAPONS);
		}
	}
	// the interpolations read back as times stay answerable at any time
	for (const int t : {0, p.heartInfo.startTime, INT_MAX}) {
		p.heartInfo.GetCurrentValue(t);
		p.zoomFov.GetCurrentValue(t);
		p.centerView.GetCurrentValue(t);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 20, parts) || parts.stateBytes < 4) {
		return 0;
	}
	if (parts.state[0] != 0 || parts.state[1] != 0 || parts.state[2] != 0 || parts.state[3] != 0) {
		return 0;
	}
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef ammo_types { \"ammo_none\" \"0\" \"ammo_runes\" \"1\" }\n");
	const int baseObjects = kuClass::NumObjects();
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	{
		kuPlayer* player = new kuPlayer;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			kuClipModel::RestoreTraceModels(&restore);
			player->Restore(&restore);
			player->CheckRestoredWeapons(&restore);
			CheckPlayer(*player, parts.stateBytes);
		} catch (const kuException&) {
		}
		// handles the record named are no one's here: the player must not delete what they might find
		player->ForgetWeapons();
		delete player;
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
