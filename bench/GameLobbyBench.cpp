// The front end on the shipped shell movie, its game lobby screen active for
// the host of a public match with eight players: a frame of the shell (its
// state machine, the countdown and its message, the lobby's rows, match
// information and countdown text, and the movie drawn) against drawing the
// same movie frame alone.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "bench/support/LobbyBench.h"
#include "game/menus/tests/GameLobbySession.h"

namespace {

const kuBenchAims aims("time / the same shell frame drawn alone", {});

class benchLobby_t : public kuBenchLobby<lobbytest::Session, lobbytest::ArenaCommon> {
public:
	benchLobby_t()
	    : kuBenchLobby(SHELL_STATE_GAME_LOBBY, SHELL_SCREEN_GAME_LOBBY, [](lobbytest::Session& net) {
		      for (int i = 0; i < 8; i++) {
			      net.game.AddUser(static_cast<localUserHandle_t>(i + 1), "^" + std::to_string(i) + "player", i - 1);
		      }
		      net.maxPlayers = 8;
		      net.game.parms.gameMap = 1;
		      net.game.parms.gameMode = 0;
	      }) {}
};

void KuGameLobbyFrame(benchmark::State& state) {
	benchLobby_t menu;
	if (!menu.Ready(state)) {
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
	menu.DrawAlone(state);
}
BENCHMARK(StdGameLobbyFrame);

}  // namespace
