#ifndef BENCH_SUPPORT_LOBBYBENCH_H
#define BENCH_SUPPORT_LOBBYBENCH_H

// The front end on the shipped shell movie with one of its lobby screens
// active over a recording session, for the lobby benchmarks.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/MenuBench.h"
#include "framework/files/FileSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "kulib/CVar.h"
#include "renderer/RenderSystem.h"
#include "swf/SWF.h"
#include "sys/Session.h"

extern kuCVar swf_timescale;

// SessionT holds the lobby the screen shows, CommonT is the engine core with its mode and map lists.
template <class SessionT, class CommonT>
class kuBenchLobby {
public:
	SessionT net;
	CommonT modes;
	kuSession* oldSession = nullptr;
	kuMenuHandler_Shell shell;
	bool ok = false;

	// fill gives the session its players and match before the shell enters state, whose screen is screen.
	template <class Fill>
	kuBenchLobby(int state, int screen, Fill fill) {
		if (!kuBenchStartMenuServices("base/swf/shell.swf", "swf/shell.swf") || renderSystem == nullptr) {
			return;
		}
		const std::string font = FixedAdvanceFont();
		if (fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), static_cast<int>(font.size()),
		                          "fs_basepath") != static_cast<int>(font.size())) {
			return;
		}
		oldSession = session;
		session = &net;
		modes.Install();
		modes.Build();
		fill(net);
		swf_timescale.SetFloat(0.0f);  // the timelines stay: the screen's work and the drawing are measured
		shell.Initialize("shell", nullptr);
		if (!shell.GetGUI()->IsLoaded()) {
			return;
		}
		shell.ActivateMenu(true);
		shell.SetState(state);
		shell.Update();
		shell.Update();
		ok = shell.ActiveScreen() == screen;
	}
	// Whether the shell came up; a benchmark without it is skipped.
	bool Ready(benchmark::State& state) {
		if (!ok) {
			state.SkipWithError("the shipped shell movie did not load");
		}
		return ok;
	}
	// The baseline: the same movie frame drawn alone.
	void DrawAlone(benchmark::State& state) {
		if (!Ready(state)) {
			return;
		}
		for (auto _ : state) {
			shell.GetGUI()->Render(renderSystem, 1, false);
		}
	}
	~kuBenchLobby() {
		shell.Cleanup();
		swf_timescale.SetFloat(1.0f);
		modes.Remove();
		session = oldSession;
	}
};

#endif
