// The front end on the shipped shell movie, its party lobby screen active
// with eight members: a frame of the shell (its state machine, the lobby's
// role test, member rows and privacy line, and the movie drawn) against
// drawing the same movie frame alone.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/files/FileSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/tests/PartySession.h"
#include "kulib/CVar.h"
#include "renderer/RenderSystem.h"
#include "swf/SWF.h"

extern kuCVar swf_timescale;

namespace {

const kuBenchAims aims("time / the same shell frame drawn alone", {});

class benchLobby_t {
public:
	partytest::Session net;
	partytest::ModesCommon modes;
	kuSession* oldSession = nullptr;
	kuMenuHandler_Shell shell;
	bool ok = false;

	benchLobby_t() {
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
		for (int i = 0; i < 8; i++) {
			net.party.AddUser(static_cast<localUserHandle_t>(i + 1), "^" + std::to_string(i) + "member", i - 1);
		}
		net.maxPlayers = 8;
		swf_timescale.SetFloat(0.0f);  // the timelines stay: the screen's work and the drawing are measured
		shell.Initialize("shell", nullptr);
		if (!shell.GetGUI()->IsLoaded()) {
			return;
		}
		shell.ActivateMenu(true);
		shell.SetState(SHELL_STATE_PARTY_LOBBY);
		shell.Update();
		shell.Update();
		ok = shell.ActiveScreen() == SHELL_SCREEN_PARTY_LOBBY;
	}
	~benchLobby_t() {
		shell.Cleanup();
		swf_timescale.SetFloat(1.0f);
		modes.Remove();
		session = oldSession;
	}
};

void KuPartyLobbyFrame(benchmark::State& state) {
	benchLobby_t menu;
	if (!menu.ok) {
		state.SkipWithError("the shipped shell movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.shell.Update();
	}
}
BENCHMARK(KuPartyLobbyFrame);

void StdPartyLobbyFrame(benchmark::State& state) {
	benchLobby_t menu;
	if (!menu.ok) {
		state.SkipWithError("the shipped shell movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.shell.GetGUI()->Render(renderSystem, 1, false);
	}
}
BENCHMARK(StdPartyLobbyFrame);

}  // namespace
