// Arbitrary state and string files restored as a player's inventory record:
// the first 4 bytes (little-endian) give the length of the string file that
// follows; the rest is the state file. Every input either fails with the
// reader's error or gives an inventory whose lists the bytes could hold and
// whose recharge names fit their field; either way nothing is left.

#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomRestore.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzRunRestore<kuInventory>(
	    data, size, false, [](kuInventory& inv, kuRestoreGame& restore, const KuFuzzSaveParts& parts) {
		    inv.Restore(&restore);
		    // each entry took at least four bytes of the state file
		    const int entries = inv.items.Num() + inv.pdas.Num() + inv.videos.Num() + inv.emails.Num() +
		                        inv.securityItems.Num() + inv.pickupNames.Num() + inv.objectives.Num() +
		                        inv.levelTriggers.Num();
		    KuFuzzCheck(entries * 4 <= parts.stateBytes);
		    for (const kuAmmoRecharge& r : inv.ammoRecharge) {
			    KuFuzzCheck(strlen(r.ammoName) < sizeof(r.ammoName));
		    }
	    });
}
