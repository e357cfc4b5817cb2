// An open PDA on the shipped "pda" movie, idle on its user-data screen with
// three PDAs held: a frame of the PDA (the handler's update with its channel
// poll and the movie drawn, and the active screen's update) against drawing
// the same movie frame alone.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen.h"
#include "game/player/Player.h"
#include "kulib/CVar.h"
#include "renderer/RenderSystem.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"

extern kuCVar swf_timescale;

namespace {

const kuBenchAims aims("time / the same movie frame drawn alone", {{"PdaFrame", kuBenchAim{}}});

class BenchPda : public kuMenuHandler_PDA {
public:
	kuPlayer* local = nullptr;
	kuPlayer* LocalPlayer() const override { return local; }
};

class benchPda_t {
public:
	BenchPda pda;
	kuPlayer player;
	bool ok = false;

	static bool StartOnce() {
		if (!kuBenchStartMenuServices("base/swf/pda.swf", "swf/pda.swf") || renderSystem == nullptr) {
			return false;
		}
		const std::string font = FixedAdvanceFont();
		return fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), static_cast<int>(font.size()),
		                             "fs_basepath") == static_cast<int>(font.size());
	}

	benchPda_t() {
		if (!StartOnce()) {
			return;
		}
		swf_timescale.SetFloat(0.0f);  // the timeline stays: the PDA's work and the drawing are measured
		for (const char* name : {"bench_own", "bench_one", "bench_two"}) {
			player.inventory.pdas.Append(static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name, true)));
		}
		player.entityNumber = 0;
		gameLocal.entities[0] = &player;
		gameLocal.spawnIds[0] = 1;
		delete player.pdaMenu;
		player.pdaMenu = &pda;
		pda.local = &player;
		pda.Initialize("pda", nullptr);
		if (!pda.GetGUI()->IsLoaded()) {
			return;
		}
		player.TogglePDA();
		// the movie's opening, until it hands over to the menus
		for (int i = 0; i < 30 && pda.NextScreen() == -1; i++) {
			pda.GetGUI()->GetMainSpriteInstance()->Run();
			pda.GetGUI()->GetMainSpriteInstance()->RunActions();
		}
		pda.Update();
		ok = pda.ActiveScreen() == kuMenuHandler_PDA::PDA_AREA_USER_DATA;
	}
	~benchPda_t() {
		player.pdaMenu = nullptr;
		pda.Cleanup();
		gameLocal.entities[0] = nullptr;
		gameLocal.spawnIds[0] = -1;
		swf_timescale.SetFloat(1.0f);
	}
};

void KuPdaFrame(benchmark::State& state) {
	benchPda_t bench;
	if (!bench.ok) {
		state.SkipWithError("the PDA movie did not load or open");
		return;
	}
	kuMenuScreen* screen = bench.pda.GetMenuScreen(bench.pda.ActiveScreen());
	for (auto _ : state) {
		bench.pda.Update();
		screen->Update();
		benchmark::ClobberMemory();
	}
}
BENCHMARK(KuPdaFrame);

void StdPdaFrame(benchmark::State& state) {
	benchPda_t bench;
	if (!bench.ok) {
		state.SkipWithError("the PDA movie did not load or open");
		return;
	}
	for (auto _ : state) {
		bench.pda.GetGUI()->Render(renderSystem, 1, false);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(StdPdaFrame);

}  // namespace
