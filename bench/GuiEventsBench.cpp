// GUI input per frame: a pointer move and a click routed through a deep window tree over a plain
// walk of the same tree that hit-tests every window; and a 1 024-row list scrolled by one row and
// drawn over drawing its visible rows as plain text through the device context. The render system
// takes the geometry into one scratch block, so the times are the GUI's own work.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GuiBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/Font.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "ui/DeviceContext.h"
#include "ui/ListWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/tests/DcTestSupport.h"

namespace {

// The tree holds 24 levels of one nested window and four siblings, 120 windows, plus the desktop.
const int kDepth = 24, kSiblings = 4, kRows = 1024;

class kuStretchRenderSystem : public kuScratchRenderSystem {
public:
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial*) override {
		// Stores just two opposite corners, less work than the base class does, so that list
		// drawing is charged as little as possible for the render system.
		verts[0].xyz.Set(x, y, 0);
		verts[1].xyz.Set(x + w, y + h, 0);
		verts[0].SetTexCoord(s1, t1);
		verts[1].SetTexCoord(s2, t2);
		benchmark::DoNotOptimize(verts);
	}
};

// A chain kDepth deep, each level with kSiblings scripted windows beside the next level.
std::string DeepGui() {
	std::string text = "windowDef Desktop { rect 0, 0, 640, 480\n";
	for (int d = 0; d < kDepth; d++) {
		for (int s = 0; s < kSiblings; s++) {
			// The siblings are one unit wide at x 0, 2, 4 and 6 of their level, far from the
			// pointer at 300, 240. Routing has to pass them by at each level.
			text += "windowDef s" + std::to_string(d) + "_" + std::to_string(s) + " { rect " + std::to_string(s * 2) +
			        ", 0, 1, 1 onAction { set \"cmd\" \"s\" ; } }\n";
		}
		// The brace is left open on purpose, so the next level lands inside this one. Level 0 is
		// 600 by 440 and level 23 is 554 by 394, each shifted by 1, so all of them still cover the
		// pointer.
		text += "windowDef d" + std::to_string(d) + " { rect 1, 1, " + std::to_string(600 - d * 2) + ", " +
		        std::to_string(440 - d * 2) + " onAction { set \"gui::hit\" \"1\" ; }\n";
	}
	for (int d = 0; d < kDepth; d++) {
		// Closes the nested windows, one brace per level; the brace added at the return closes the
		// desktop.
		text += "}\n";
	}
	return text + "}\n";
}

kuUserInterfaceLocal* deep = nullptr;
kuUserInterfaceLocal* listGui = nullptr;
kuListWindow* list = nullptr;
kuDeviceContextOptimized context;

void KuRouteDeep(benchmark::State& state) {
	sysEvent_t move = {};
	move.type = SEV_MOUSE;
	sysEvent_t press = {};
	press.type = SEV_KEY;
	press.value = K_MOUSE1;
	press.value2 = 1;
	sysEvent_t release = press;
	release.value2 = 0;
	int time = 1;
	for (auto _ : state) {
		// Three events advance time by 3 per iteration, so its parity flips each time: 1 gives +1,
		// 4 gives -1, 7 gives +1. The pointer swings between x 300 and 301 and never drifts out of
		// the tree.
		move.value = (time & 1) ? 1 : -1;
		benchmark::DoNotOptimize(deep->HandleEvent(&move, time++));
		benchmark::DoNotOptimize(deep->HandleEvent(&press, time++));
		benchmark::DoNotOptimize(deep->HandleEvent(&release, time++));
	}
}

// Hit-testing every window of the tree at the pointer, as often as the routing visits the tree.
int PlainWalk(kuWindow* w, float x, float y) {
	// A miss does not stop the descent, so all 121 windows are tested on each pass.
	int hits = w->Contains(x, y) ? 1 : 0;
	for (kuWindow* child : w->children) {
		hits += PlainWalk(child, x, y);
	}
	return hits;
}

void StdRouteDeep(benchmark::State& state) {
	int time = 1;
	for (auto _ : state) {
		// Alternates between 301 and 300, the same two positions the routed pointer takes.
		const float x = 300.0f + (float)(time++ & 1);
		// One pass for each of the three events KuRouteDeep sends per iteration. Both sides must
		// keep the same number for the ratio to mean anything.
		for (int pass = 0; pass < 3; pass++) {
			deep->GetDesktop()->CalcRects(0, 0);
			benchmark::DoNotOptimize(PlainWalk(deep->GetDesktop(), x, 240));
		}
	}
}

void KuScrollList(benchmark::State& state) {
	sysEvent_t down = {};
	down.type = SEV_KEY;
	down.value = K_DOWNARROW;
	down.value2 = 1;
	int time = 1;
	for (auto _ : state) {
		// Goes back to the top at row 1023, since from the last row a further key press would have
		// nothing to scroll to.
		if (list->GetCurrentSel() >= kRows - 1) {
			list->SetCurrentSel(0);
		}
		listGui->HandleEvent(&down, time);
		listGui->Redraw(time++);
	}
	state.counters["rows"] = kRows;
}

void StdScrollList(benchmark::State& state) {
	// Has to match the 20 line heights that main gives the list window, so both sides draw about
	// the same number of rows.
	const int lines = 20;
	const float lineHeight = (float)context.MaxCharHeight(1);
	int first = 0;
	for (auto _ : state) {
		context.PushClipRect(kuRectangle(0, 0, 640, 480));
		for (int i = 0; i < lines; i++) {
			const kuRectangle r(22, 22 + i * lineHeight, 380, lineHeight + 3);
			context.DrawTextA(list->listItems[(first + i) % kRows].c_str(), 1, 0, kuVec4(1, 1, 1, 1), r, false, -1);
		}
		context.PopClipRect();
		first++;
	}
}

BENCHMARK(KuRouteDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdRouteDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuScrollList)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdScrollList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuGuiBenchMain<kuStretchRenderSystem>(context, [&]() {
		const std::string deepText = DeepGui();
		fileSystem->WriteFile("guis/bench/deep.gui", deepText.data(), (int)deepText.size(), "fs_basepath");
		// Read inside the callback because the context must have its font by now. A line height of
		// 12, for example, makes the list 20 * 12 + 2 = 242 high.
		const int lineHeight = context.MaxCharHeight(1);
		const std::string listText = "windowDef Desktop { rect 0, 0, 640, 480 listDef l { rect 20, 20, 400, " +
		                             std::to_string(20 * lineHeight + 2) + " listname \"L\" textscale 1 } }";
		fileSystem->WriteFile("guis/bench/list.gui", listText.data(), (int)listText.size(), "fs_basepath");
		deep = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/deep.gui", true));
		listGui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/list.gui", true));
		if (deep != nullptr && listGui != nullptr) {
			deep->SetCursor(300, 240);
			for (int i = 0; i < kRows; i++) {
				// The key is the list's listname, then _item_ and the row number. The rows are set
				// before Activate, and their count is checked after it.
				listGui->SetStateString(va("L_item_%i", i), va("Row %i of the long list", i));
			}
			listGui->Activate(true, 1);
			list = dynamic_cast<kuListWindow*>(listGui->GetDesktop()->FindChildByName("l")->win);
			// Key events go to the focused window, so without this the down arrow would not reach
			// the list.
			listGui->GetDesktop()->SetFocus(list);
			if (list != nullptr && list->listItems.Num() == kRows) {
				return kuBenchRatioMain(
				    argc, argv,
				    "routing through a deep tree over a plain walk, a scrolled list over its rows as text:", 12);
			}
		}
		return 1;
	});
}
