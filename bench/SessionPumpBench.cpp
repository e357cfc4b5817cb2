// One frame's Pump of a session hosting a networked party with seven idle
// peers (the peers' own frames run untimed) against seven bare packet
// processors doing their per-frame outgoing work alone. After the table it
// prints the session's frame over the processors'.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "sys/session/tests/SessionNet.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace sessionnet;

const int PEERS = 7;

// The host, the peers and this function share one clock: each session is given &now, so a single
// step of it moves time for all eight.
void KuHostFrame(benchmark::State& state) {
	kuTestCommon core;
	// The previous common comes back only after the inner scope has closed, so the sessions and
	// the wire are destroyed while core is still installed.
	kuCommon* previous = kuLib::common;
	kuLib::common = &core;
	int now = 1000;
	{
		// Declared ahead of the sessions built on it, and so destroyed after them.
		Wire wire;
		TestSession host(wire, "10.0.0.1", &now);
		host.SignIn().Add(0x100, "host");
		std::vector<std::unique_ptr<TestSession>> peers;
		std::vector<TestSession*> all = {&host};
		for (int i = 0; i < PEERS; i++) {
			const std::string ip = "10.0.0." + std::to_string(i + 2);
			peers.push_back(std::make_unique<TestSession>(wire, ip.c_str(), &now));
			peers.back()->SignIn().Add((localUserHandle_t)(0x200 + i), "peer");
			all.push_back(peers.back().get());
		}
		for (TestSession* s : all) {
			s->Frame();
		}
		kuMatchParameters parms = Parms(8, "arena", MATCH_NETWORKED);
		host.CreatePartyLobby(parms);
		host.Frame();
		lobbyConnectInfo_t info;
		info.netAddr = host.address.netAddr;
		for (auto& peer : peers) {
			peer->ConnectAndMoveToLobby(peer->GetPartyLobby(), info, false);
		}
		// Seven peers plus the host make eight lobby users.
		RunUntil(now, all, 10000, [&] { return host.GetPartyLobby().GetNumLobbyUsers() == PEERS + 1; });
		if (host.GetPartyLobby().GetNumLobbyUsers() != PEERS + 1) {
			// No return here: after SkipWithError the timed loop runs no iterations, and control
			// still reaches the line that restores kuLib::common.
			state.SkipWithError("peers did not join");
		}
		for (auto _ : state) {
			now += 10;
			host.Pump();
			// The peers' pumps run with the timer stopped, so only host.Pump() is counted.
			state.PauseTiming();
			for (auto& peer : peers) {
				peer->Pump();
			}
			state.ResumeTiming();
		}
	}
	kuLib::common = previous;
}

void StdHostFrame(benchmark::State& state) {
	std::vector<std::unique_ptr<kuPacketProcessor>> procs;
	for (int i = 0; i < PEERS; i++) {
		procs.push_back(std::make_unique<kuPacketProcessor>());
	}
	uint8_t datagram[kuPacketProcessor::MAX_FINAL_PACKET_SIZE];
	// Gives InitRead a real address to go with the length of 0.
	static const uint8_t none = 0;
	int now = 1000;
	for (auto _ : state) {
		now += 10;
		for (auto& proc : procs) {
			kuBitMsg empty;
			empty.InitRead(&none, 0);
			proc->ProcessOutgoing(now, empty, false, 0);
			// Takes fragments until GetSendFragment returns false; each one overwrites the same
			// datagram buffer.
			for (;;) {
				kuBitMsg out;
				out.InitWrite(datagram, sizeof(datagram));
				if (!proc->GetSendFragment(now, 8, out)) {
					break;
				}
				benchmark::DoNotOptimize(out.GetSize());
			}
		}
	}
}

}  // namespace

BENCHMARK(KuHostFrame);
BENCHMARK(StdHostFrame);

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result =
	    kuBenchRatioMain(argc, argv, "session frame with seven idle peers / their packet processors:", 10);
	kuTestStopServices();
	return result;
}
