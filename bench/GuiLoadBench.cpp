// GUI loading: a set of generated menus loaded from the map's token cache, over the same set
// loaded from their text (tokenised by the preprocessing parser).

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/Font.h"
#include "tests/support/TestCommon.h"
#include "ui/UserInterfaceLocal.h"

namespace {

const int kGuis = 20;
const int kWindowsPerGui = 40;
const char* kMap = "maps/bench";

std::string GuiName(int i) {
	return "guis/bench/menu" + std::to_string(i) + ".gui";
}

// The default font the GUI manager's device contexts take at Init.
void WriteFont() {
	const char font[] = {'k', 'u', 'f', '*', 0, 48, 0, 40, (char)0xff, (char)0xf6, 0, 0};
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath");
}

void WriteGuis() {
	for (int g = 0; g < kGuis; g++) {
		// The macro gives the preprocessor real work in the text load: item 3 is placed at 3 *
		// ROW_H, which is 60.
		std::string text = "#define ROW_H 20\nwindowDef Desktop {\n\trect 0, 0, 640, 480\n\tmenugui 1\n";
		for (int w = 0; w < kWindowsPerGui; w++) {
			const std::string n = std::to_string(w);
			text += "\twindowDef item" + n + " {\n\t\trect 10, " + n + " * ROW_H, 300, ROW_H\n";
			text += "\t\tforecolor 1, 1, 1, 0.5 + (time % 1000) / 2000\n\t\ttext \"item " + n + "\"\n";
			// Items 0, 3, 6 up to 39 get a script, 14 of the 40, so the token stream mixes scripts
			// with plain properties.
			if (w % 3 == 0) {
				text += "\t\tonAction { set \"cmd\" \"select " + n +
				        "\" ; if (\"gui::ready\" == 1) { set \"text\" \"ok\" ; } }\n";
			}
			text += "\t}\n";
		}
		text += "}\n";
		fileSystem->WriteFile(GuiName(g).c_str(), text.data(), (int)text.size(), "fs_basepath");
	}
	// the cache, written as a resource build writes it
	cvarSystem->SetCVarBool("fs_buildresources", true);
	uiManager->BeginLevelLoad();
	for (int g = 0; g < kGuis; g++) {
		uiManager->FindGui(GuiName(g).c_str(), true, true);
	}
	uiManager->EndLevelLoad(kMap);
	cvarSystem->SetCVarBool("fs_buildresources", false);
	// Drops the GUIs just loaded; otherwise the first timed FindGui could return one that is
	// already in memory. LoadAll uses the manager again without another Init.
	uiManager->Shutdown();
}

void LoadAll(benchmark::State& state, bool fromCache) {
	for (auto _ : state) {
		if (fromCache) {
			// Inside the timed part, so reading the cache counts towards the cached side.
			uiManager->Preload(kMap);
		}
		for (int g = 0; g < kGuis; g++) {
			benchmark::DoNotOptimize(uiManager->FindGui(GuiName(g).c_str(), true, true));
		}
		state.PauseTiming();
		// Has to be asked before the Shutdown below. It catches a missing cache, which would let
		// the cached run quietly load from text, and a text run that finds a cache preloaded.
		if (fromCache != uiManagerLocal.MapParser().IsPreloaded()) {
			state.SkipWithError("the GUIs did not load the way measured");
		}
		// Empties the manager for the next iteration, with the clock stopped so that freeing is
		// not measured.
		uiManager->Shutdown();
		state.ResumeTiming();
	}
	state.counters["guis"] = kGuis;
}

void KuLoadGuis(benchmark::State& state) {
	LoadAll(state, true);
}

void StdLoadGuis(benchmark::State& state) {
	LoadAll(state, false);
}

BENCHMARK(KuLoadGuis)->Unit(benchmark::kMillisecond);
BENCHMARK(StdLoadGuis)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	WriteFont();
	uiManager->Init();
	// Needs the manager initialised, because the cache is produced by loading the menus once.
	WriteGuis();
	const int result = kuBenchRatioMain(argc, argv, "GUIs from the token cache time / from their text time:", 12);
	uiManager->Shutdown();
	R_ResetFonts();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
