// One tick of the host's snapshot sending to seven loaded peers against
// building one peer's delta of the same snapshot. The host's game lobby has
// seven peers on the in-memory network; a tick offers the snapshot to each
// (as the session's SendSnapshot does) and runs the lobby's UpdateSnaps
// twice, as the next two session pumps do: the first submits the deltas, the
// second sends them. The
// baseline hands the same snapshot to one snapshot processor and takes its
// delta. Snapshots alternate between two states of 300 objects that differ
// in a tenth of them, and every delta is acknowledged between iterations, so
// each is built against a base that differs. ratio = tick / one delta: about
// 7 means the sending adds little to the seven deltas.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SnapshotProcessor.h"
#include "sys/session/tests/LobbyNet.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace lobbynet;

const int PEERS = 7;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
	return std::chrono::duration<double>(b - a).count();
}

// Two snapshots of game-like states (small values, runs of zeros); the second changes every tenth object.
void MakeSnapshots(kuSnapShot& a, kuSnapShot& b) {
	std::mt19937 rng(11);
	for (int i = 0; i < 300; i++) {
		std::vector<uint8_t> state(24 + rng() % 49);
		for (uint8_t& v : state) {
			v = (rng() % 3) == 0 ? 0 : static_cast<uint8_t>(rng() % 64);
		}
		a.S_AddObject(i, ~0u, reinterpret_cast<const char*>(state.data()), static_cast<int>(state.size()), "");
		if (i % 10 == 0) {
			for (int k = 0; k < 4; k++) {
				state[rng() % state.size()] += static_cast<uint8_t>(1 + rng() % 8);
			}
		}
		b.S_AddObject(i, ~0u, reinterpret_cast<const char*>(state.data()), static_cast<int>(state.size()), "");
	}
}

struct Scratch {
	uint8_t objMemory[131072];
	lzwCompressionData_t lzwData;
	uint8_t delta[8192];
};

void BM_SendSnapshotToSevenPeers(benchmark::State& state) {
	kuTestCommon core;
	kuCommon* previous = kuLib::common;
	kuLib::common = &core;
	cvarSystem->SetCVarInteger("net_maxRate", 0);
	// a changed tenth of the objects fits one delta, so every tick builds one complete delta per peer
	cvarSystem->SetCVarInteger("net_optimalSnapDeltaSize", 4000);
	double tick = 0.0;
	double one = 0.0;
	int sent = 0;
	{
		int now = 1000;
		Network net(&now);
		Machine host(net, "10.0.0.1", &now);
		host.signIn.Add(0x100, "host");
		std::vector<std::unique_ptr<Machine>> peers;
		std::vector<Machine*> all = {&host};
		const int game = kuLobby::TYPE_GAME;
		kuMatchParameters parms;
		parms.numSlots = 8;
		parms.matchFlags = MATCH_NETWORKED;
		host.state = SESSION_GAME_LOBBY;
		host.Host(game, parms);
		for (int p = 0; p < PEERS; p++) {
			const std::string ip = "10.0.0." + std::to_string(2 + p);
			peers.push_back(std::make_unique<Machine>(net, ip.c_str(), &now));
			peers.back()->signIn.Add(0x200 + p, ("peer" + std::to_string(p)).c_str());
			peers.back()->state = SESSION_GAME_LOBBY;
			peers.back()->Join(game, host.address);
			all.push_back(peers.back().get());
			kuLobby& joiner = peers.back()->Lobby(game);
			if (!RunUntil(now, net, all, 3000, [&] { return joiner.IsPeer(); })) {
				state.SkipWithError("a peer did not connect");
				kuLib::common = previous;
				return;
			}
		}
		kuLobby& lobby = host.Lobby(game);
		lobby.loadedForMatch = true;
		for (Machine* m : all) {
			m->state = SESSION_LOADING;
			m->Lobby(game).loadedForMatch = true;
		}
		for (int p = 0; p < lobby.NumPeers(); p++) {
			lobby.GetPeer(p).loaded = true;
		}

		kuSnapShot snaps[2];
		MakeSnapshots(snaps[0], snaps[1]);
		auto baseline = std::make_unique<kuSnapshotProcessor>();
		auto scratch = std::make_unique<Scratch>();
		int which = 0;
		const auto run = [&](bool timed) {
			kuSnapShot& snap = snaps[which];
			which ^= 1;
			auto t0 = std::chrono::steady_clock::now();
			for (int p = 0; p < lobby.NumPeers(); p++) {
				lobby.SendSnapshotToPeer(snap, p);
			}
			// the pump after the offer submits the seven deltas, the next one sends them
			lobby.UpdateSnaps();
			lobby.UpdateSnaps();
			auto t1 = std::chrono::steady_clock::now();
			baseline->TrySetPendingSnapshot(snap);
			baseline->SubmitPendingSnap(1, scratch->objMemory, sizeof(scratch->objMemory), &scratch->lzwData);
			const int length = baseline->GetPendingSnapDelta(scratch->delta, sizeof(scratch->delta));
			auto t2 = std::chrono::steady_clock::now();
			benchmark::DoNotOptimize(length);
			if (timed) {
				tick += Seconds(t0, t1);
				one += Seconds(t1, t2);
			}
			// untimed: the peers receive and acknowledge, the host applies what they acknowledged
			baseline->ApplySnapshotDelta(1, baseline->GetSnapSequence());
			now += 100;
			for (int f = 0; f < 4; f++) {
				for (Machine* m : all) {
					m->Frame();
				}
				net.Deliver();
				for (int k = 0; k < PEERS; k++) {
					lobby.ProcessSnapAckQueue();
				}
				now += 5;
			}
		};
		// every peer and the baseline first get a base: the first snapshot goes out in parts
		for (int i = 0; i < 30; i++) {
			run(false);
		}
		int before = 0;
		for (int p = 0; p < lobby.NumPeers(); p++) {
			before += lobby.GetPeer(p).snapProc->GetSnapSequence();
		}
		for (auto _ : state) {
			run(true);
		}
		for (int p = 0; p < lobby.NumPeers(); p++) {
			sent += lobby.GetPeer(p).snapProc->GetSnapSequence();
		}
		sent -= before;
	}
	cvarSystem->SetCVarInteger("net_maxRate", 50);
	cvarSystem->SetCVarInteger("net_optimalSnapDeltaSize", 1000);
	kuLib::common = previous;
	if (one <= 0.0 || sent == 0) {
		state.SkipWithError("nothing was sent");
		return;
	}
	state.counters["tick_us"] = tick / static_cast<double>(state.iterations()) * 1e6;
	state.counters["one_delta_us"] = one / static_cast<double>(state.iterations()) * 1e6;
	state.counters["ratio"] = tick / one;
	state.counters["deltas_per_tick"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SendSnapshotToSevenPeers)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "a tick to seven peers / one peer's delta:", 28);
	kuTestStopServices();
	return result;
}
