// Game reliables from a host lobby to its connected peer over loopback (the
// lobbies' clocks step 20 ms per pump, so no resend interval is waited out)
// against two bare packet processors passing the same messages and their
// acknowledgements in memory. After the table it prints the lobbies' time
// per reliable over the processors'.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "kulib/BitMsg.h"
#include "sys/session/Lobby.h"
#include "sys/session/LobbyBackendDirect.h"
#include "tests/support/TestCommon.h"

namespace {

// Each iteration of either row queues BATCH messages of BODY bytes and runs until all have arrived
// and the sender holds no unacknowledged reliable. KuReliable drives two Machine objects through
// real loopback ports and counts arrivals in a kuCommon installed for the run. StdReliable moves
// datagrams straight from one packet processor to the other through a local buffer. In both, time
// is a plain integer that the loop advances itself.
const int BATCH = 32;
const int BODY = 64;

// Shared by the callback that counts arrivals and the loop that waits for them; it is reset before
// each batch.
int delivered = 0;

class CountingCommon : public kuTestCommon {
public:
	void NetReceiveReliable(int, int, kuBitMsg&) override { delivered++; }
};

class User : public kuLocalUser {
public:
	explicit User(localUserHandle_t handle) { localUserHandle = handle; }
	int GetInputDevice() const override { return 0; }
	const char* GetGamerTag() const override { return "bench"; }
};

class Users : public kuSignInManagerBase {
public:
	std::vector<std::unique_ptr<User>> users;
	int GetNumLocalUsers() const override { return (int)users.size(); }
	kuLocalUser* GetLocalUserByIndex(int i) override { return users[i].get(); }
	void RegisterLocalUser(int) override {}
};

// One machine: a game lobby on its own loopback port.
class Machine : public kuSessionCallbacks {
public:
	Machine(localUserHandle_t handle, int* clock) {
		users.users.push_back(std::make_unique<User>(handle));
		lobby.Initialize(kuLobby::TYPE_GAME, this);
		// The lobby reads the caller's integer through this pointer, so that integer must outlive
		// the Machine.
		lobby.clock = [clock] { return *clock; };
		ok = port.InitPort(-1, false);
	}
	// Shut down in the destructor's body, while the port and users that the lobby reaches through
	// this object still exist.
	~Machine() override { lobby.Shutdown(false, true); }
	kuSignInManagerBase* GetSignInManager() override { return &users; }
	sessionState_t GetState() const override { return SESSION_GAME_LOBBY; }
	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool) override {
		port.SendRawPacket(to, data, size);
	}
	kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skill, int type) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(nullptr, port.GetPort());
		backend->StartHosting(p, skill, (kuLobbyBackend::lobbyBackendType_t)type);
		return backend;
	}
	kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& info, int) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect();
		backend->JoinFromConnectInfo(info);
		return backend;
	}
	void DestroyLobbyBackend(kuLobbyBackend* backend) override { delete backend; }
	void Poll() {
		uint8_t buffer[1200];
		lobbyAddress_t from;
		int size = 0;
		// Drains the port completely, so one call handles everything that has arrived. Packets
		// without a positive session id are dropped.
		while (port.ReadRawPacket(from, buffer, size, sizeof(buffer))) {
			kuBitMsg msg;
			msg.InitRead(buffer, size);
			const int id = kuPacketProcessor::GetSessionID(msg);
			if (id > 0) {
				lobby.HandlePacket(from, msg, (uint16_t)id);
			}
		}
	}

	kuNetSessionPort port;
	kuLobby lobby;
	Users users;
	bool ok = false;
};

void KuReliable(benchmark::State& state) {
	CountingCommon core;
	kuCommon* previous = kuLib::common;
	// core is local, so every way out has to restore the previous pointer. On the normal path the
	// inner block ends first, and the lobbies shut down with core still installed.
	kuLib::common = &core;
	int now = 1000;
	{
		Machine host(0x101, &now);
		Machine peer(0x201, &now);
		if (!host.ok || !peer.ok) {
			state.SkipWithError("no ports");
			kuLib::common = previous;
			return;
		}
		kuMatchParameters parms;
		parms.matchFlags = MATCH_NETWORKED;
		host.lobby.StartHosting(parms);
		host.lobby.Pump();
		lobbyConnectInfo_t info;
		info.netAddr.type = NA_LOOPBACK;
		info.netAddr.ip[0] = 127;
		info.netAddr.ip[3] = 1;
		info.netAddr.port = (uint16_t)host.port.GetPort();
		peer.lobby.ConnectTo(info, false);
		// Both lobbies send before either port is polled, so a packet can be sent and read within
		// one pump.
		auto pump = [&] {
			now += 20;
			host.lobby.PumpPackets();
			peer.lobby.PumpPackets();
			peer.Poll();
			host.Poll();
			peer.lobby.Pump();
		};
		// At most 2000 pumps, which is 40 seconds on the lobbies' clock but no real waiting.
		for (int i = 0; i < 2000 && !peer.lobby.IsPeer(); i++) {
			pump();
		}
		if (!peer.lobby.IsPeer()) {
			state.SkipWithError("no connection");
			kuLib::common = previous;
			return;
		}
		uint8_t body[BODY] = {};
		for (auto _ : state) {
			delivered = 0;
			for (int i = 0; i < BATCH; i++) {
				body[0] = (uint8_t)i;
				kuBitMsg msg;
				msg.InitRead(body, BODY);
				host.lobby.SendReliable(1, msg, false);
			}
			// Waiting for the acknowledgements as well as the arrivals keeps one batch's work from
			// running into the next iteration.
			while (delivered < BATCH || host.lobby.GetPeer(0).packetProc->GetNumReliables() > 0) {
				pump();
			}
		}
	}
	kuLib::common = previous;
	state.SetItemsProcessed(state.iterations() * BATCH);
}

void StdReliable(benchmark::State& state) {
	kuPacketProcessor a;
	kuPacketProcessor b;
	uint8_t body[BODY] = {};
	uint8_t datagram[kuPacketProcessor::MAX_FINAL_PACKET_SIZE];
	uint8_t payload[kuPacketProcessor::MAX_MSG_SIZE];
	// Gives the empty message a valid address to go with its size of 0.
	static const uint8_t none = 0;
	int now = 1000;
	// Carries one direction: from prepares its packet with no unreliable data, then each fragment
	// goes directly into to until none is left. The 8 must be the same on both sides.
	auto pass = [&](kuPacketProcessor& from, kuPacketProcessor& to) {
		kuBitMsg empty;
		empty.InitRead(&none, 0);
		from.ProcessOutgoing(now, empty, false, 0);
		for (;;) {
			kuBitMsg out;
			out.InitWrite(datagram, sizeof(datagram));
			if (!from.GetSendFragment(now, 8, out)) {
				break;
			}
			kuBitMsg in;
			in.InitRead(datagram, out.GetSize());
			kuBitMsg rest;
			rest.InitWrite(payload, sizeof(payload));
			int userData = 0;
			to.ProcessIncoming(now, 8, in, rest, userData, 0);
		}
	};
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			body[0] = (uint8_t)i;
			a.QueueReliableMessage(kuLobby::RELIABLE_GAME_DATA + 1, body, BODY);
		}
		int received = 0;
		while (received < BATCH || a.GetNumReliables() > 0) {
			now += 20;
			pass(a, b);
			received += b.GetNumRecvReliables();
			benchmark::DoNotOptimize(received);
			// The way back brings b's acknowledgements, which is what lets a's count of reliables
			// fall to 0 and the loop end.
			pass(b, a);
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

}  // namespace

// Both rows are rated by wall time, so their times per message can be compared directly.
BENCHMARK(KuReliable)->UseRealTime();
BENCHMARK(StdReliable)->UseRealTime();

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result =
	    kuBenchRatioMain(argc, argv, "lobby time per reliable over loopback / bare packet processors:", 10);
	kuTestStopServices();
	return result;
}
