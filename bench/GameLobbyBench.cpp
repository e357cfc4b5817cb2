// The front end on the shipped shell movie, its game lobby screen active for
// the host of a public match with eight players: a frame of the shell (its
// state machine, the countdown and its message, the lobby's rows, match
// information and countdown text, and the movie drawn) against drawing the
// same movie frame alone.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/files/FileSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/tests/GameLobbySession.h"
#include "kulib/CVar.h"
#include "renderer/RenderSystem.h"
#include "swf/SWF.h"

extern kuCVar swf_timescale;

namespace {

const kuBenchAims aims("time / the same shell frame drawn alone", {});

class benchLobby_t {
public:
	lobbytest::Session net;
	lobbytest::ArenaCommon modes;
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
			net.game.AddUser(static_cast<localUserHandle_t>(i + 1), "^" + std::to_string(i) + "player", i - 1);
		}
		net.maxPlayers = 8;
		net.game.parms.gameMap = 1;
		net.game.parms.gameMode = 0;
		swf_timescale.SetFloat(0.0f);  // the timelines stay: the screen's work and the drawing are measured
		shell.Initialize("shell", nullptr);
		if (!shell.GetGUI()->IsLoaded()) {
			return;
		}
		shell.ActivateMenu(true);
		shell.SetState(SHELL_STATE_GAME_LOBBY);
		shell.Update();
		shell.Update();
		ok = shell.ActiveScreen() == SHELL_SCREEN_GAME_LOBBY;
	}
	~benchLobby_t() {
		shell.Cleanup();
		swf_timescale.SetFloat(1.0f);
		modes.Remove();
		session = oldSession;
	}
};

void KuGameLobbyFrame(benchmark::State& state) {
	benchLobby_t menu;
	if (!menu.ok) {
		state.SkipWithError("the shipped shell movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.shell.Update();
		// the countdown never runs out into a match start that would change the frame's work
		menu.shell.SetTimeRemaining(30000);
		menu.net.game.sent.clear();
		menu.net.calls.clear();
	}
}
BENCHMARK(KuGameLobbyFrame);

void StdGameLobbyFrame(benchmark::State& state) {
	benchLobby_t menu;
	if (!menu.ok) {
		state.SkipWithError("the shipped shell movie did not load");
		return;
	}
	for (auto _ : state) {
		menu.shell.GetGUI()->Render(renderSystem, 1, false);
	}
}
BENCHMARK(StdGameLobbyFrame);

}  // namespace
