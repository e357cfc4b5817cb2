// An arbitrary persistent player dictionary, one "key=value" a line, rebuilt
// into an inventory as a new level does: no list grows past the keys the
// dictionary holds, and what the inventory writes back rebuilds to the same
// lists.

#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "game/player/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 16)) {
		return 0;
	}
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef ammo_types { \"ammo_none\" \"0\" \"ammo_bullets\" \"1\" }\n");
	kuDict dict;
	const std::string text(reinterpret_cast<const char*>(data), size);
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		end = end == std::string::npos ? text.size() : end;
		const std::string line = text.substr(at, end - at);
		const size_t eq = line.find('=');
		if (eq != std::string::npos) {
			dict.Set(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
		}
		at = end + 1;
	}
	kuInventory inv;
	inv.RestoreInventory(nullptr, dict);
	const int keys = dict.GetNumKeyVals();
	KuFuzzCheck(inv.items.Num() <= keys && inv.pdas.Num() <= keys && inv.videos.Num() <= keys &&
	            inv.emails.Num() <= keys && inv.levelTriggers.Num() <= keys);

	kuDict carried;
	inv.GetPersistantData(carried);
	kuInventory again;
	again.RestoreInventory(nullptr, carried);
	KuFuzzCheck(again.pdas.Num() == inv.pdas.Num() && again.videos.Num() == inv.videos.Num() &&
	            again.emails.Num() == inv.emails.Num() && again.levelTriggers.Num() == inv.levelTriggers.Num());
	return 0;
}
