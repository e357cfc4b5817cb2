// One frame of a full-screen GUI of 400 windows (fill, border and a text each): flattened into
// simple windows as the loader does, over the same GUI kept as full windows, and over the same
// rectangles and texts drawn straight through the device context. The render system takes the
// geometry into one scratch block, so the times are the GUI's own work.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GuiBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/Font.h"
#include "tests/support/TestCommon.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/tests/DcTestSupport.h"

namespace {

// The grid of 20 by 20 cells, each 32 by 24, covers the 640 by 480 desktop exactly.
const int kColumns = 20, kRows = 20;
const float kWidth = 32, kHeight = 24;

class kuStretchRenderSystem : public kuScratchRenderSystem {
public:
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial*) override {
		const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
		const float ss[4] = {s1, s2, s2, s1}, ts[4] = {t1, t1, t2, t2};
		for (int i = 0; i < 4; i++) {
			verts[i].xyz.Set(xs[i], ys[i], 0);
			verts[i].SetTexCoord(ss[i], ts[i]);
		}
		benchmark::DoNotOptimize(verts);
	}
};

// Used by both the menu text and the direct drawing, so the two sides draw the same strings.
std::string Item(int i) {
	return "Item " + std::to_string(i);
}

kuRectangle ItemRect(int i) {
	// The column is the remainder and the row the integer quotient: item 45 gives 160, 48 with a
	// size of 30 by 22. The 2 taken off each side leaves a gap between neighbours.
	return kuRectangle((float)(i % kColumns) * kWidth, (float)(i / kColumns) * kHeight, kWidth - 2, kHeight - 2);
}

// keep: what a window body takes so that it is not flattened
void WriteGui(const char* rel, const char* keep) {
	std::string text = "windowDef Desktop {\n\trect 0, 0, 640, 480\n\tbackcolor 0, 0, 0, 1\n";
	for (int i = 0; i < kColumns * kRows; i++) {
		// The casts to int lose nothing while the cell sizes are whole numbers. With fractional
		// sizes the menus would no longer match what Direct draws.
		const kuRectangle r = ItemRect(i);
		text += "\twindowDef w" + std::to_string(i) + " { rect " + std::to_string((int)r.x) + ", " +
		        std::to_string((int)r.y) + ", " + std::to_string((int)r.w) + ", " + std::to_string((int)r.h) +
		        " backcolor 0.2, 0.3, 0.5, 1 bordersize 1 bordercolor 1, 1, 1, 1 text \"" + Item(i) +
		        "\" textscale 0.2 " + keep + " }\n";
	}
	text += "}\n";
	fileSystem->WriteFile(rel, text.data(), (int)text.size(), "fs_basepath");
}

kuUserInterfaceLocal* flat = nullptr;
kuUserInterfaceLocal* full = nullptr;
kuDeviceContextOptimized context;

void Frames(benchmark::State& state, kuUserInterfaceLocal* gui) {
	int time = 1;
	for (auto _ : state) {
		// Time moves on with each redraw, so no frame repeats the time of the one before.
		gui->Redraw(time++);
	}
	state.counters["windows"] = (double)(kColumns * kRows);
}

// The same rectangles and texts without windows.
void Direct(benchmark::State& state) {
	// The fill and border colours repeat the values written in WriteGui; a change there has to be
	// made here as well.
	const kuVec4 back(0.2f, 0.3f, 0.5f, 1), border(1, 1, 1, 1), fore(1, 1, 1, 1);
	// Built before the loop, because the menus have their strings ready too and string building
	// would otherwise be timed.
	std::vector<std::string> texts;
	for (int i = 0; i < kColumns * kRows; i++) {
		texts.push_back(Item(i));
	}
	for (auto _ : state) {
		context.PushClipRect(kuRectangle(0, 0, 640, 480));
		// Takes the place of the desktop's black backcolor.
		context.DrawFilledRect(0, 0, 640, 480, kuVec4(0, 0, 0, 1));
		for (int i = 0; i < kColumns * kRows; i++) {
			const kuRectangle r = ItemRect(i);
			context.DrawFilledRect(r.x, r.y, r.w, r.h, back);
			context.DrawRect(r.x, r.y, r.w, r.h, 1, border);
			// Moves the text in by 3 from the top left corner: item 45 gets 163, 51 with a size of
			// 27 by 19.
			const kuRectangle t(r.x + 3, r.y + 3, r.w - 3, r.h - 3);
			context.DrawTextA(texts[i].c_str(), 0.2f, 0, fore, t, true, -1);
		}
		context.PopClipRect();
	}
}

void KuFrameOverFull(benchmark::State& state) {
	Frames(state, flat);
}
void StdFrameOverFull(benchmark::State& state) {
	Frames(state, full);
}
// The flattened GUI is timed a second time under another name, so that each of the two baselines
// has a partner of its own.
void KuFrameOverDirect(benchmark::State& state) {
	Frames(state, flat);
}
void StdFrameOverDirect(benchmark::State& state) {
	Direct(state);
}

BENCHMARK(KuFrameOverFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdFrameOverFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuFrameOverDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdFrameOverDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuGuiBenchMain<kuStretchRenderSystem>(context, [&]() {
		WriteGui("guis/bench/flat.gui", "");
		// An empty named event is enough to keep a window from being flattened, and it adds no
		// work to a frame.
		WriteGui("guis/bench/full.gui", "onNamedEvent keep { }");
		flat = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/flat.gui", true));
		full = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/full.gui", true));
		// Proves that the two menus loaded as intended. A flattened desktop has no child windows
		// left, while the other must still have all 400; anything else would compare the wrong
		// things, so the program returns 1.
		if (flat != nullptr && full != nullptr && flat->GetDesktop()->children.Num() == 0 &&
		    full->GetDesktop()->children.Num() == kColumns * kRows) {
			return kuBenchRatioMain(argc, argv,
			                        "flattened frame over full windows, over the device context alone:", 16);
		}
		return 1;
	});
}
