// Per-frame GUI work: EvalRegs of a menu's windows read four times each, reusing the window's
// evaluation, over the same reads forced; and the optimised device context's text drawing over
// the plain one's on the same wrapped, coloured text with a fixed-advance font.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

// WriteMenu divides the item number by a literal 40, so green runs from 1 for item 0 down to 1 -
// 39 / 40 = 0.025 for the last. A larger count needs that 40 raised too, or the colour goes
// negative.
const int kWindows = 40;

// Glyph quads and pictures written into one scratch block, as a 2D model would take them.
class kuScratchRenderSystem : public kuRecordingRenderSystem {
public:
	// One quad's worth of vertices, shared by pictures and glyphs. Every draw overwrites the one
	// before, so nothing here can be read back as a frame.
	kuDrawVert verts[4];
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial*) override {
		const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
		const float ss[4] = {s1, s2, s2, s1}, ts[4] = {t1, t1, t2, t2};
		for (int i = 0; i < 4; i++) {
			verts[i].xyz.Set(xs[i], ys[i], 0);
			verts[i].SetTexCoord(ss[i], ts[i]);
		}
		// Nothing reads the vertices, so without this the compiler could drop the writes and the
		// drawing would look cheaper than it is.
		benchmark::DoNotOptimize(verts);
	}
	// Static because it is installed as the plain function pointer allocGlyphTris. It ignores its
	// arguments and hands out the same four vertices each time, so scratch must be set before any
	// text is drawn and a caller may write no more than one quad per call.
	static kuDrawVert* Glyphs(int, const uint16_t*, int, const kuMaterial*) { return scratch->verts; }
	static inline kuScratchRenderSystem* scratch = nullptr;
};

// Runs parallel to testRegs: entry i of both belongs to the same window. The pointers are borrowed
// from the loaded GUI, so main clears the lists before the GUI manager shuts down.
std::vector<kuWindow*> windows;
std::vector<int> testRegs;

void WriteMenu() {
	std::string text = "windowDef Desktop {\n\trect 0, 0, 640, 480\n";
	for (int w = 0; w < kWindows; w++) {
		const std::string n = std::to_string(w);
		text += "\twindowDef item" + n + " {\n\t\trect 10, " + n + " * 11 + (time % 500) / 100, 300, 10\n";
		text += "\t\tforecolor 1, 1 - " + n + " / 40, time % 1000 / 1000, 0.5 + (time % 2000) / 4000\n";
		// At the time of 1234 that main sets, the second half of the condition holds, so every
		// item is visible without any gui::show variable being set.
		text += "\t\tvisible \"gui::show" + n + "\" == 1 || time > 100\n";
		text += "\t\tonAction { if (\"gui::ready\" == 1 && time > 5) { set \"cmd\" \"go\" ; } }\n\t}\n";
	}
	text += "}\n";
	fileSystem->WriteFile("guis/bench/eval.gui", text.data(), (int)text.size(), "fs_basepath");
}

void EvalAll(benchmark::State& state, bool force) {
	for (auto _ : state) {
		for (size_t i = 0; i < windows.size(); i++) {
			// The four reads of a window follow one another directly. With 40 windows one
			// iteration makes 160 calls, and force alone decides whether the later three may reuse
			// the first result.
			for (int read = 0; read < 4; read++) {
				benchmark::DoNotOptimize(windows[i]->EvalRegs(testRegs[i], force));
			}
		}
	}
	state.counters["windows"] = (double)windows.size();
}

void KuEvalRegs(benchmark::State& state) {
	EvalAll(state, false);
}

void StdEvalRegs(benchmark::State& state) {
	EvalAll(state, true);
}

const char* kText =
    "^2Wrapped ^7and ^1coloured^0 text that runs over the edge of its box\nand a line of its own, "
    "then more words to wrap across three or four lines of the rectangle";

// The library may call a benchmark several times with different iteration counts, so each call
// sets up the context, font and hook from scratch and undoes them at the end.
void DrawText(benchmark::State& state, kuDeviceContext& d) {
	kuScratchRenderSystem rs;
	kuScratchRenderSystem::scratch = &rs;
	// The hook is static and shared by all optimised contexts. Left in place, it would make later
	// text go through Glyphs with a null scratch pointer.
	const kuDeviceContextOptimized::allocGlyphTris_t previous = kuDeviceContextOptimized::allocGlyphTris;
	kuDeviceContextOptimized::allocGlyphTris = kuScratchRenderSystem::Glyphs;
	d.Init();
	d.SetCurrentFont(R_RegisterFont("bench"));
	d.PushClipRect(kuRectangle(0, 0, 640, 480));
	// Same rectangle as the text's own box. Both clips are pushed before the loop, so their cost
	// stays out of the timing.
	d.PushClipRect(kuRectangle(20, 20, 400, 300));
	for (auto _ : state) {
		benchmark::DoNotOptimize(
		    d.DrawTextA(kText, 1, 0, kuVec4(1, 1, 1, 1), kuRectangle(20, 20, 400, 300), true, -1, false));
	}
	d.Shutdown();
	kuDeviceContextOptimized::allocGlyphTris = previous;
	kuScratchRenderSystem::scratch = nullptr;
}

void KuDrawText(benchmark::State& state) {
	kuDeviceContextOptimized d;
	DrawText(state, d);
}

void StdDrawText(benchmark::State& state) {
	kuDeviceContext d;
	DrawText(state, d);
}

BENCHMARK(KuEvalRegs)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdEvalRegs)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuDrawText)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdDrawText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	// The casts are needed because 0xff and 0xf6 do not fit a signed char and braces forbid
	// narrowing. The array holds zero bytes, so its length comes from sizeof and not from a string
	// function. It must be on disk before uiManager->Init, which takes it as the default font.
	const char font[] = {'k', 'u', 'f', '*', 0, 48, 0, 40, (char)0xff, (char)0xf6, 0, 0};
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath");
	const std::string bench = DcTestFontFile();
	fileSystem->WriteFile("newfonts/bench/48.dat", bench.data(), (int)bench.size(), "fs_basepath");
	uiManager->Init();
	WriteMenu();
	kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/eval.gui", true));
	// Stays 1 unless the benchmarks run, so a menu that fails to load ends the program with a
	// failure code.
	int result = 1;
	if (gui != nullptr && gui->GetDesktop() != nullptr) {
		gui->SetTime(1234);
		for (kuWindow* w : gui->GetDesktop()->children) {
			windows.push_back(w);
			// Index of the window's last register, the one EvalAll asks for. Each item needs at
			// least one register, or the index would be -1.
			testRegs.push_back(w->expressionRegisters.Num() - 1);
		}
		result = kuBenchRatioMain(argc, argv, "reused / forced evaluation, optimised / plain text time:", 12);
	}
	windows.clear();
	uiManager->Shutdown();
	R_ResetFonts();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
