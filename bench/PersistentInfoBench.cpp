// The persistent dictionary of a full inventory written and read back, as a
// level change does, against copying the same dictionary: prints the ratio of
// the two times.

#include <benchmark/benchmark.h>

#include "bench/support/GameBench.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/player/Player.h"

namespace {

const char* const benchDefs =
    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
    "entityDef ammo_types { \"ammo_none\" \"0\" \"ammo_bullets\" \"1\" \"ammo_shells\" \"2\" "
    "\"ammo_cells\" \"3\" \"ammo_rockets\" \"4\" }\n";

// A campaign's worth: every clip and ammunition type, 24 carried items, 8 PDAs, 24 videos, 40 e-mails and 16
// level triggers.
void FillInventory(kuInventory& inv) {
	// Every slot gets its own value, such as 13 for ammo slot 3, so the entries written from them
	// differ.
	for (int i = 0; i < kuInventory::MAX_AMMO; i++) {
		inv.ammo[i] = 10 + i;
	}
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		inv.clip[i] = i;
	}
	for (int i = 0; i < 24; i++) {
		kuDict* item = new kuDict;
		item->Set("inv_name", va("Item %d", i));
		item->Set("inv_icon", va("guis/items/item%d", i));
		item->Set("inv_carry", "1");
		inv.items.Append(item);
	}
	for (int i = 0; i < 8; i++) {
		inv.pdas.Append(static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, va("pdas/bench%d", i), true)));
	}
	for (int i = 0; i < 24; i++) {
		inv.videos.Append(
		    static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, va("videos/bench%d", i), true)));
	}
	for (int i = 0; i < 40; i++) {
		inv.emails.Append(
		    static_cast<const kuDeclEmail*>(declManager->FindType(DECL_EMAIL, va("emails/bench%d", i), true)));
	}
	for (int i = 0; i < 16; i++) {
		// Alloc hands back a reference into the list, so the new entry is filled in place.
		kuLevelTriggerEntry& entry = inv.levelTriggers.Alloc();
		entry.levelName = va("level%d", i);
		entry.triggerName = va("door%d", i);
	}
}

// The lambda runs on the first call only; later calls return the same dictionary. StdCarry makes
// that call before its loop, which keeps filling the inventory out of the measured time.
const kuDict& CarriedDict() {
	static kuDict dict = [] {
		kuInventory inv;
		FillInventory(inv);
		kuDict d;
		inv.GetPersistantData(d);
		return d;
	}();
	return dict;
}

// The inventory is filled once, outside the timing. Each pass starts from an empty dictionary and
// a new inventory, and destroying both at the end of the pass is part of the cost.
void KuCarry(benchmark::State& state) {
	kuInventory inv;
	FillInventory(inv);
	for (auto _ : state) {
		kuDict dict;
		inv.GetPersistantData(dict);
		kuInventory next;
		// The inventory is restored with no owning player, so a null owner has to remain
		// acceptable to RestoreInventory here.
		next.RestoreInventory(nullptr, dict);
		benchmark::DoNotOptimize(next.items.Num());
	}
}

void StdCarry(benchmark::State& state) {
	const kuDict& source = CarriedDict();
	for (auto _ : state) {
		// Two copies, one for each direction: the first stands against writing the dictionary, the
		// second against reading it back.
		kuDict copy = source;
		kuDict again = copy;
		benchmark::DoNotOptimize(again.GetNumKeyVals());
	}
}

BENCHMARK(KuCarry);
BENCHMARK(StdCarry);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def", benchDefs, "maps/bench.map",
	                       "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n", "copying the dictionary twice", 10);
}
