// One frame of the heads-up display's crosshair, bars and notices on the shipped
// movie - the player's cursor requests and their update with the combat
// flash, the audio-log and radio bars stepping, the location and the hit name -
// against drawing the same "hud" frame.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "bench/support/HudBench.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "swf/SWF.h"

namespace {

const kuBenchAims aims("time / drawing the same HUD frame", {{"HudNotices", kuBenchAim::AtMost(2.0)}});

class HudHandler : public kuMenuHandler_HUD {
public:
	kuPlayer* local = nullptr;
	int now = 0;
	int GameTime() const override { return now; }
	kuPlayer* LocalPlayer() const override { return local; }
};

class benchNotices_t {
public:
	HudHandler hud;
	kuPlayer player;
	kuWeapon weapon;
	kuMenuScreen_HUD* screen = nullptr;
	bool ok = false;

	benchNotices_t() {
		if (!kuBenchStartHud("swf/benchnotices.swf", player, weapon)) {
			return;
		}
		gameLocal.random.SetSeed(1);
		hud.local = &player;
		hud.radioMessage = true;
		hud.Initialize("benchnotices", nullptr);
		if (!hud.GetGUI()->IsLoaded()) {
			return;
		}
		hud.ActivateMenu(true);
		hud.Update();
		screen = hud.GetHud();
		ok = screen != nullptr;
		if (ok) {
			screen->SetCursorText("#str_02036", "Ann");
		}
	}
	~benchNotices_t() {
		hud.Cleanup();
		kuBenchStopHud();
	}
	// The updates of one frame; every 60th the player looks at someone to talk to, every 30th it scores a hit.
	void Updates(int frame) {
		hud.now += 16;
		screen->SetCursorState(&player, CURSOR_TALK, frame % 60 < 10 ? 1 : 0);
		player.UpdateHudCursor(screen);
		if (frame % 30 == 0) {
			screen->CombatCursorFlash();
			screen->TriggerHitTarget(true, "Ann", 1);
		}
		screen->UpdateAudioLog(true);
		screen->UpdateCommunication(true, &player);
		screen->UpdateLocation(&player);
	}
};

void KuHudNotices(benchmark::State& state) {
	benchNotices_t bench;
	if (!bench.ok) {
		state.SkipWithError("the HUD movie did not load");
		return;
	}
	int frame = 0;
	for (auto _ : state) {
		bench.Updates(frame++);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(KuHudNotices);

void StdHudNotices(benchmark::State& state) {
	benchNotices_t bench;
	if (!bench.ok) {
		state.SkipWithError("the HUD movie did not load");
		return;
	}
	for (auto _ : state) {
		// the handler's drawing alone, without its per-frame bar updates
		bench.hud.kuMenuHandler::Update();
		benchmark::ClobberMemory();
	}
}
BENCHMARK(StdHudNotices);

}  // namespace
