// The shell's menu bar on the menu tests' fixture movie, four entries, over
// heading sets of short and long labels: its update each frame with the same
// headings (the labels keep their widths) and with the headings changed every
// frame (each label written and measured again), against writing the labels'
// texts into the entries and measuring them directly.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "game/menus/MenuHandler.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFTextInstance.h"

namespace {

const kuBenchAims aims("time / the labels written into the entries and measured directly",
                       {{"MenuBarUpdate", kuBenchAim::AtMost(3.0)}, {"MenuBarChanged", kuBenchAim::AtMost(5.0)}});

constexpr int ENTRIES = 4;

const std::vector<std::vector<const char*>> HEADING_SETS = {
    {"Play", "Options", "Quit"},
    {"Campaign", "Multiplayer", "Settings", "Exit to desktop"},
    {"A", "Load", "Credits and thanks", "Back"},
};

class benchBar_t {
public:
	kuMenuHandler handler;
	kuMenuWidget_MenuBar* bar = nullptr;
	std::vector<kuList<kuStr>> sets;
	bool ok = false;

	benchBar_t() {
		if (!kuBenchStartMenuServices("game/menus/tests/data/menu.swf", "swf/benchbar.swf")) {
			return;
		}
		handler.Initialize("benchbar", nullptr);
		if (!handler.GetGUI()->IsLoaded()) {
			return;
		}
		handler.ActivateMenu(true);
		bar = new kuMenuWidget_MenuBar;
		bar->SetSpritePath("menuBar");
		handler.AddChild(bar);
		bar->Initialize(&handler);
		bar->SetNumVisibleOptions(ENTRIES);
		bar->SetButtonSpacing(45.0f);
		for (int i = 0; i < ENTRIES; i++) {
			bar->AddChild(new kuMenuWidget_MenuButton);
		}
		for (const std::vector<const char*>& set : HEADING_SETS) {
			kuList<kuStr>& headings = sets.emplace_back();
			for (const char* heading : set) {
				headings.Append(heading);
			}
		}
		ok = true;
	}
	~benchBar_t() { handler.Cleanup(); }
};

// Each heading set in turn, a frame of updates each; changed: the set changes every frame.
void UpdateBar(benchmark::State& state, bool changed) {
	benchBar_t bench;
	if (!bench.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	constexpr int FRAMES = 64;
	size_t set = 0;
	bench.bar->SetListHeadings(bench.sets[set]);
	for (auto _ : state) {
		for (int frame = 0; frame < FRAMES; frame++) {
			if (changed || frame == 0) {
				set = (set + 1) % bench.sets.size();
				bench.bar->SetListHeadings(bench.sets[set]);
			}
			bench.bar->Update();
		}
	}
}

// The labels of the same frames written into the entries' texts, stroked, and measured.
void WriteLabels(benchmark::State& state) {
	benchBar_t bench;
	if (!bench.ok) {
		state.SkipWithError("the fixture movie did not load");
		return;
	}
	constexpr int FRAMES = 64;
	kuSWFScriptObject& root = bench.handler.GetGUI()->GetRootObject();
	size_t set = 0;
	float width = 0.0f;
	for (auto _ : state) {
		for (int frame = 0; frame < FRAMES; frame++) {
			if (frame == 0) {
				set = (set + 1) % bench.sets.size();
			}
			const kuList<kuStr>& headings = bench.sets[set];
			for (int i = 0; i < headings.Num(); i++) {
				kuSWFTextInstance* text = root.GetNestedText("menuBar", va("btn%d", i), "txtVal");
				text->SetStrokeInfo(true, 0.7f, 1.25f);
				text->SetText(headings[i].c_str());
				width += text->GetTextLength();
			}
		}
		benchmark::DoNotOptimize(width);
	}
}

void KuMenuBarUpdate(benchmark::State& state) {
	UpdateBar(state, false);
}
BENCHMARK(KuMenuBarUpdate);

void StdMenuBarUpdate(benchmark::State& state) {
	WriteLabels(state);
}
BENCHMARK(StdMenuBarUpdate);

void KuMenuBarChanged(benchmark::State& state) {
	UpdateBar(state, true);
}
BENCHMARK(KuMenuBarChanged);

void StdMenuBarChanged(benchmark::State& state) {
	WriteLabels(state);
}
BENCHMARK(StdMenuBarChanged);

}  // namespace
