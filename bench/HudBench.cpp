// A frame of the heads-up display on the shipped movie - health and armour,
// stamina, oxygen, flashlight, ammunition and the weapon markers, then the
// handler's update - against the same frame that first resolves every bound
// path by name, as a screen without bindings would on each call.

#include "bench/support/HudBench.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"

namespace {

// The bound of 1.0 means the frame with bound paths may take no longer than the one that looks
// them all up first.
const kuBenchAims aims("time / the same frame resolving every bound path by name first",
                       {{"HudFrame", kuBenchAim::AtMost(1.0)}});

// Every path the screen binds at its show.
const char* const boundPaths[][5] = {
    {"_bottomLeft", "playerInfo", "info"},
    {"_bottomLeft", "stamina"},
    {"_bottomRight", "weaponState"},
    {"_left", "tip"},
    {"_bottom", "mpWeapons"},
    {"_bottomLeft", "playerInfo", "info", "healthBorder", "damage"},
    {"_bottomLeft", "playerInfo", "info", "healthBorder", "pulse"},
    {"_bottomLeft", "playerInfo", "info", "armorFrame"},
    {"_center", "security"},
    {"_center", "pdaDownload"},
    {"_center", "videoDownload"},
    {"_bottomLeft", "newPDA"},
    {"_bottomLeft", "newVideo"},
    {"_bottomLeft", "audioLog"},
    {"_bottomLeft", "communication"},
    {"_bottomLeft", "oxygen"},
    {"_right", "objective"},
    {"_right", "objectiveComplete"},
    {"_bottomRight", "ammoInfo"},
    {"_bottomRight", "weaponIcon"},
    {"_center", "newWeapon"},
    {"_bottomLeft", "pickupInfo"},
    {"_center", "crosshairTalk"},
    {"_center", "crosshairCombat"},
    {"_center", "crosshairGrabber"},
    {"_bottomRight", "bsInfo"},
    {"_bottomRight", "zevuriro"},
    {"_left", "newItem"},
    {"_center", "respawnMessage"},
    {"_bottomLeft", "flashlight"},
    {"_left", "mpChat"},
    {"_center", "connectionMsg"},
    {"_top", "mp_info"},
    {"_bottom", "hitInfo"},
    {"_bottomLeft", "location", "txtVal"},
    {"_center", "security", "info", "txtVal"},
    {"_center", "pdaDownload", "info", "txtName"},
    {"_center", "pdaDownload", "info", "txtHeading"},
    {"_center", "videoDownload", "info", "txtHeading"},
    {"_top", "mp_info", "txtInfo"},
    {"_top", "mp_info", "txtTime"},
};

// Stands in for a running game: the clock stays at 0, and the local player is whatever the bench
// sets, null until then.
class HudHandler : public kuMenuHandler_HUD {
public:
	kuPlayer* local = nullptr;
	int GameTime() const override { return 0; }
	kuPlayer* LocalPlayer() const override { return local; }
};

class benchHud_t {
public:
	HudHandler hud;
	kuPlayer player;
	kuWeapon weapon;
	kuMenuScreen_HUD* screen = nullptr;
	// Becomes true only at the end of the constructor. Each early return leaves it false and
	// screen null, so callers must check it before Frame.
	bool ok = false;

	benchHud_t() {
		if (!kuBenchStartHud("swf/benchhud.swf", player, weapon)) {
			return;
		}
		// Sets bits 1 to 4, which includes weapon 2, the one held below. Ideal and current weapon
		// are equal, so no weapon change is pending.
		player.inventory.weaponMask = 0x1E;
		player.idealWeapon = player.currentWeapon = 2;
		player.stamina = 17.0f;
		player.flashlightBattery = 12000;
		weapon.owner = &player;
		// Also the index into inventory.ammo, so the 48 rounds must be stored in slot 1. The clip
		// of 7 out of 12 stays above the low mark of 3.
		weapon.ammoType = 1;
		weapon.ammoRequired = 1;
		player.inventory.ammo[1] = 48;
		weapon.ammoClip = 7;
		weapon.clipSize = 12;
		weapon.lowAmmo = 3;
		// Must come before Initialize and Update, since the handler reaches the player through
		// LocalPlayer.
		hud.local = &player;
		hud.Initialize("benchhud", nullptr);
		if (!hud.GetGUI()->IsLoaded()) {
			return;
		}
		hud.ActivateMenu(true);
		hud.Update();
		// Fetched after activation and a first Update, so the timed frames do not include showing
		// the screen for the first time.
		screen = hud.GetHud();
		ok = screen != nullptr;
	}
	~benchHud_t() {
		// The handler is cleaned up while the player and weapon members still exist, and before
		// the HUD support is stopped. This also runs after a failed start.
		hud.Cleanup();
		kuBenchStopHud();
	}
	void Frame(int frame) {
		// Health falls from 100 to 1 and starts again: frame 99 gives 1, frame 100 gives 100. It
		// changes on every frame but never reaches 0, so the player is not shown as dead.
		player.health = 100 - frame % 100;
		screen->UpdateHealthArmor(&player);
		screen->UpdateStamina(&player);
		screen->UpdateOxygen(true, frame % 100);
		screen->UpdateFlashlight(&player);
		screen->UpdateWeaponInfo(&player);
		screen->UpdateWeaponStates(&player, false);
		hud.Update();
	}
};

void KuHudFrame(benchmark::State& state) {
	benchHud_t bench;
	if (!bench.ok) {
		state.SkipWithError("the HUD movie did not load");
		return;
	}
	int frame = 0;
	for (auto _ : state) {
		bench.Frame(frame++);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(KuHudFrame);

void StdHudFrame(benchmark::State& state) {
	benchHud_t bench;
	if (!bench.ok) {
		state.SkipWithError("the HUD movie did not load");
		return;
	}
	kuSWFScriptObject& root = bench.hud.GetGUI()->GetRootObject();
	int frame = 0;
	for (auto _ : state) {
		for (const auto& path : boundPaths) {
			// Rows with fewer than five names are filled up with null pointers, so the stamina
			// path passes two names and three nulls.
			benchmark::DoNotOptimize(root.GetNestedVar(path[0], path[1], path[2], path[3], path[4]));
		}
		// The same work as in KuHudFrame, so the two times differ by the lookups alone.
		bench.Frame(frame++);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(StdHudFrame);

}  // namespace
