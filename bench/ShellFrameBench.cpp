// The shell handler over the shell tests' fixture movie, idle on its root
// screen: a frame of the shell (its state machine, screen change check,
// command bar, repeater and the movie drawn) against drawing the movie alone.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/tests/SWFTestHelpers.h"
#include "tests/support/TestCommon.h"

extern kuCVar swf_timescale;

namespace {

const kuBenchAims aims("time / the movie drawn alone", {{"ShellFrame", kuBenchAim::AtMost(1.5)}});

// The front end shown and idle on its root screen.
class benchShell_t {
public:
	kuMenuHandler_Shell shell;
	bool ok = false;

	static bool StartOnce() {
		return kuBenchStartMenuServices("game/menus/tests/data/shell.swf", "swf/shell.swf") && renderSystem != nullptr;
	}

	benchShell_t() {
		if (!StartOnce()) {
			return;
		}
		swf_timescale.SetFloat(0.0f);  // the timelines stay: the shell's work and the drawing are measured
		shell.Initialize("shell", nullptr);
		if (!shell.GetGUI()->IsLoaded()) {
			return;
		}
		shell.ActivateMenu(true);
		shell.SetState(SHELL_STATE_IDLE);
		shell.Update();
		ok = shell.ActiveScreen() == SHELL_SCREEN_ROOT;
	}
	~benchShell_t() {
		shell.Cleanup();
		swf_timescale.SetFloat(1.0f);
	}
};

void KuShellFrame(benchmark::State& state) {
	benchShell_t menu;
	if (!menu.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.shell.Update();
	}
}
BENCHMARK(KuShellFrame);

void StdShellFrame(benchmark::State& state) {
	benchShell_t menu;
	if (!menu.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.shell.GetGUI()->Render(renderSystem, 1, false);
	}
}
BENCHMARK(StdShellFrame);

}  // namespace
