// Saving and restoring a GUI of 400 windows (every fourth one a full window with a script, a
// time-line event and a running transition, the others simple windows) over copying the same
// bytes through a memory file.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "renderer/Font.h"
#include "tests/support/TestCommon.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

const int kWindows = 400;

void WriteGui(const char* rel) {
	std::string text = "windowDef Desktop { rect 0, 0, 640, 480\n";
	for (int i = 0; i < kWindows; i++) {
		// Twenty columns of 32 by 24 fill the 640 by 480 desktop: window 45 is in column 5, row 2,
		// at 160, 48.
		const int x = (i % 20) * 32, y = (i / 20) * 24;
		text += "windowDef w" + std::to_string(i) + " { rect " + std::to_string(x) + ", " + std::to_string(y) +
		        ", 30, 22 backcolor 0.2, 0.3, 0.5, 1 text \"Item " + std::to_string(i) + "\"";
		// Applies to 100 of the 400 windows. The transition is given a length of 100000 so that it
		// is still running when the GUI is saved.
		if (i % 4 == 0) {
			text +=
			    " onAction { set \"cmd\" \"go\" ; } onTime 0 { transition \"forecolor\" \"1 1 1 1\" \"0 0 0 1\" "
			    "\"100000\" ; }";
		}
		text += " }\n";
	}
	text += "}\n";
	fileSystem->WriteFile(rel, text.data(), (int)text.size(), "fs_basepath");
}

kuUserInterfaceLocal* gui = nullptr;
// The bytes of one save made in main. They size and feed the plain copy, so main must fill this
// before the benchmarks run.
std::vector<char> record;

void KuSaveAndRestore(benchmark::State& state) {
	for (auto _ : state) {
		kuFile_Memory out("save");
		gui->WriteToSaveGame(&out);
		// The cast makes the object const so that the const GetDataPtr is called, which gives read
		// access to the bytes just written.
		kuFile_Memory in("save", static_cast<const kuFile_Memory&>(out).GetDataPtr(), out.Length());
		// The record is read back into the GUI that wrote it, so each iteration starts from the
		// state the last one saved. After a failed read that no longer holds, and the loop stops.
		if (!gui->ReadFromSaveGame(&in)) {
			state.SkipWithError("the record did not read back");
			break;
		}
	}
	state.counters["bytes"] = (double)record.size();
}

// The same bytes written into and read out of a memory file in one piece each.
void StdSaveAndRestore(benchmark::State& state) {
	// Allocated once outside the loop, so the timing covers the memory files and not this buffer.
	std::vector<char> back(record.size());
	for (auto _ : state) {
		kuFile_Memory out("save");
		out.Write(record.data(), (int)record.size());
		kuFile_Memory in("save", static_cast<const kuFile_Memory&>(out).GetDataPtr(), out.Length());
		in.Read(back.data(), (int)back.size());
		benchmark::DoNotOptimize(back.data());
	}
}

BENCHMARK(KuSaveAndRestore)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdSaveAndRestore)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	const char font[] = {'k', 'u', 'f', '*', 0, 48, 0, 40, (char)0xff, (char)0xf6, 0, 0};
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath");
	int result = 1;
	{
		// Lives in its own block so that it outlasts the GUI manager's Shutdown but is gone before
		// the fonts are reset.
		kuRecordingRenderSystem rs;
		uiManager->Init();
		WriteGui("guis/bench/save.gui");
		gui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/save.gui", true));
		if (gui != nullptr && gui->GetDesktop() != nullptr) {
			gui->Activate(true, 10);
			// Activated at 10 and run to 20, the windows pass their onTime 0 event, which starts
			// the transitions.
			gui->GetDesktop()->RunTimeEvents(20);
			kuFile_Memory out("save");
			gui->WriteToSaveGame(&out);
			const char* p = static_cast<const kuFile_Memory&>(out).GetDataPtr();
			record.assign(p, p + out.Length());
			// Without a running transition the record would lack part of what is to be measured,
			// so the program then fails with 1.
			if (gui->GetDesktop()->NumTransitions() > 0) {
				result = kuBenchRatioMain(argc, argv, "saving and restoring a GUI over copying its bytes:", 16);
			}
		}
		uiManager->Shutdown();
	}
	R_ResetFonts();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
