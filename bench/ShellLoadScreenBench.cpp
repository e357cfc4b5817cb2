// The load screen's refresh each frame with 16 listed saves (copying and
// sorting them, their row texts, the prompts, the panel's description and the
// list's focus) against copying and sorting those 16 details alone.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "kulib/CVar.h"
#include "kulib/containers/Sort.h"
#include "swf/SWF.h"
#include "sys/session/SessionLocal.h"

extern kuCVar swf_timescale;

namespace {

const kuBenchAims aims("time / copying and sorting the 16 details alone", {});

class SavesSession : public kuSessionLocal {
public:
	std::vector<kuSaveGameDetails> saves;
	const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const override { return saves; }
};

// Sixteen saves in the order a listing may deliver them, each with the details a save writes.
std::vector<kuSaveGameDetails> SixteenSaves() {
	std::vector<kuSaveGameDetails> saves;
	for (int i = 0; i < MAX_SAVEGAMES; i++) {
		kuSaveGameDetails details;
		details.slotName = i == 0 ? "autosave" : i == 1 ? "quick" : va("vork3_%d", i);
		details.date = 1700000000 + (i * 7919) % 16 * 3600;
		details.descriptors.Set("mapName", va("Map %d", i));
		details.descriptors.Set("saveVersion", "1400");
		details.descriptors.Set("difficulty", va("%d", i % 4));
		details.descriptors.Set("playTime", va("%d", 600 * i));
		saves.push_back(details);
	}
	return saves;
}

// The front end on its load screen with the 16 saves listed.
class benchLoad_t {
public:
	kuMenuHandler_Shell shell;
	SavesSession net;
	kuSession* old = nullptr;
	kuMenuScreen_Shell_Load* load = nullptr;

	benchLoad_t() {
		if (!kuBenchStartMenuServices("game/menus/tests/data/shell.swf", "swf/shell.swf")) {
			return;
		}
		old = session;
		session = &net;
		net.saves = SixteenSaves();
		swf_timescale.SetFloat(0.0f);
		shell.Initialize("shell", nullptr);
		if (!shell.GetGUI()->IsLoaded()) {
			return;
		}
		shell.ActivateMenu(true);
		shell.SetState(SHELL_STATE_IDLE);
		shell.Update();
		shell.SetNextScreen(SHELL_SCREEN_LOAD, MENU_TRANSITION_SIMPLE);
		shell.Update();
		if (shell.ActiveScreen() == SHELL_SCREEN_LOAD) {
			load = dynamic_cast<kuMenuScreen_Shell_Load*>(shell.GetMenuScreen(SHELL_SCREEN_LOAD));
		}
	}
	~benchLoad_t() {
		shell.Cleanup();
		swf_timescale.SetFloat(1.0f);
		if (old != nullptr) {
			session = old;
		}
	}
};

void KuLoadScreenRefresh(benchmark::State& state) {
	benchLoad_t menu;
	if (menu.load == nullptr || menu.load->GetSortedSaves().Num() != MAX_SAVEGAMES) {
		state.SkipWithError("the load screen did not show the 16 saves");
		return;
	}
	for (auto _ : state) {
		menu.load->Update();
	}
}
BENCHMARK(KuLoadScreenRefresh);

void StdLoadScreenRefresh(benchmark::State& state) {
	const std::vector<kuSaveGameDetails> listed = SixteenSaves();
	for (auto _ : state) {
		shellSaveList_t copy;
		for (const kuSaveGameDetails& save : listed) {
			copy.Append(save);
		}
		copy.Sort(kuSort_SavesByDate());
		benchmark::DoNotOptimize(copy.Ptr());
	}
}
BENCHMARK(StdLoadScreenRefresh);

}  // namespace
