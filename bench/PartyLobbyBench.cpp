// The front end on the shipped shell movie, its party lobby screen active
// with eight members: a frame of the shell (its state machine, the lobby's
// role test, member rows and privacy line, and the movie drawn) against
// drawing the same movie frame alone.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "bench/support/LobbyBench.h"
#include "game/menus/tests/PartySession.h"

namespace {

const kuBenchAims aims("time / the same shell frame drawn alone", {});

class benchLobby_t : public kuBenchLobby<partytest::Session, partytest::ModesCommon> {
public:
	benchLobby_t()
	    : kuBenchLobby(SHELL_STATE_PARTY_LOBBY, SHELL_SCREEN_PARTY_LOBBY, [](partytest::Session& net) {
		      for (int i = 0; i < 8; i++) {
			      net.party.AddUser(static_cast<localUserHandle_t>(i + 1), "^" + std::to_string(i) + "member", i - 1);
		      }
		      net.maxPlayers = 8;
	      }) {}
};

void KuPartyLobbyFrame(benchmark::State& state) {
	benchLobby_t menu;
	if (!menu.Ready(state)) {
		return;
	}
	for (auto _ : state) {
		menu.shell.Update();
	}
}
BENCHMARK(KuPartyLobbyFrame);

void StdPartyLobbyFrame(benchmark::State& state) {
	benchLobby_t menu;
	menu.DrawAlone(state);
}
BENCHMARK(StdPartyLobbyFrame);

}  // namespace
