// The front end on the shipped shell movie, its party lobby screen active
// with eight members, for the party's host and for a peer (whose screen
// updates every frame): a frame of the shell (its state machine, the lobby's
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
	explicit benchLobby_t(partytest::role_t role = partytest::HOST)
	    : kuBenchLobby(SHELL_STATE_PARTY_LOBBY, SHELL_SCREEN_PARTY_LOBBY, [role](partytest::Session& net) {
		      for (int i = 0; i < 8; i++) {
			      net.party.AddUser(static_cast<localUserHandle_t>(i + 1), "^" + std::to_string(i) + "member", i - 1);
		      }
		      net.maxPlayers = 8;
		      net.party.role = role;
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

void KuPartyPeerFrame(benchmark::State& state) {
	benchLobby_t menu(partytest::PEER);
	if (!menu.Ready(state)) {
		return;
	}
	for (auto _ : state) {
		menu.shell.Update();
	}
}
BENCHMARK(KuPartyPeerFrame);

void StdPartyPeerFrame(benchmark::State& state) {
	benchLobby_t menu(partytest::PEER);
	menu.DrawAlone(state);
}
BENCHMARK(StdPartyPeerFrame);

}  // namespace
