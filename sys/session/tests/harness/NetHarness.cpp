// A machine's three lobbies on a real UDP port, through the session's traffic
// simulation, driven by console lines on standard input, printing what
// changes. Engine hooks are stand-ins: game reliables are printed, not played.
//   NetHarness [+set name value]... [-echo]
// Lines:
//   user <handle> <name>             a signed-in local user
//   state <n>                        the session's public state (4 party lobby, 5 game lobby, 7 in game)
//   host <type> [slots] [map]        host the lobby of that type (0 party, 1 game, 2 game state)
//   connect <type> <address[:port]>  join the lobby of that type there
//   send <type> <count> <size> [random]  game reliables of that many bytes to the peers (host) or the
//                                    host; with random, bytes that do not compress
//   bwtest <type>                    the host's bandwidth test
//   wait <ms>                        run frames for that long
//   awaitpeer <type> <ms>            run frames until the lobby is a connected peer, at most that long
//   awaitreliables <n> <ms>          run frames until n game reliables arrived in all, at most that long
//   awaitsent <type> <ms>            run frames until the host (on a peer) or every peer (on the host)
//                                    acknowledged every reliable or left, at most that long
//   awaitusers <type> <n> <ms>       run frames until the lobby has n users, at most that long
//   migrate <0|1>                    whether a lost host's lobby elects a new one (off by default)
//   awaitmigrated <type> <n> <ms>    run frames until a migration left the lobby hosting or joined to the new
//                                    host with n users, at most that long
//   die                              end at once, as kill -9 does: no goodbye, no farewell
//   awaitpeers <type> <n> <ms>       run frames until the lobby has n connected peers, at most that long
//   awaitdropped <type> <n> <ms>     run frames until the lobby dropped n messages in all, at most that long
//   digest <0|1>                     "RELIABLE" lines end in a hash of the body, and "send" prints
//                                    "QUEUED first hash" for each
//   raw <address:port> <hex bytes>   one datagram of those bytes through the session's traffic
//   rawmany <address:port> <n> <hex> that datagram n times
//   trace <0|1>                      print each datagram as it reaches a lobby
//   awaitdatagrams <n> <ms>          run frames until n datagrams reached the lobbies in all, at most that long
//   touch <path>                     make that file, so that another harness waiting for it goes on
//   awaitfile <path> <ms>            run frames until that file is there, at most that long
//   upstream                         the simulated upstream's statistics
//   print                            the lobbies' states, peers and users
//   quit
// Output lines: "PORT n", "LOBBY t STATE name", "LOBBY t PEERS n", "LOBBY t USERS a,b",
// "GOODBYE t kind", "RELIABLE peer type size first [hash]", "SENT ms", "DATAGRAM t sessionID size ms",
// "UPSTREAM maxqueued n maxdroprate r queued n", "LOBBY t MIGRATION state", "MIGRATED t host|peer port ms",
// "DYING ms", "MATCH t map name slots n flags f goodbyes n" (with print), "DONE". Times (ms) are of the
// machine's monotonic
// clock, which both processes share.

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/BitMsg.h"
#include "sys/Sys.h"
#include "sys/session/Lobby.h"
#include "sys/session/LobbyBackendDirect.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/SessionTraffic.h"
#include "sys/session/tests/harness/ConsoleLines.h"
#include "tests/support/TestCommon.h"

namespace {

long long MonotonicMs() {
	timespec t = {};
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// FNV-1a, enough to tell a body that changed on the way.
uint32_t Digest(const uint8_t* data, int size) {
	uint32_t hash = 2166136261u;
	for (int i = 0; i < size; i++) {
		hash = (hash ^ data[i]) * 16777619u;
	}
	return hash;
}

class HarnessCommon : public kuTestCommon {
public:
	int received = 0;
	bool digest = false;
	void NetReceiveReliable(int peer, int type, kuBitMsg& msg) override {
		received++;
		const int start = msg.GetReadCount();
		const int size = msg.GetSize() - start;
		printf("RELIABLE %d %d %d %d", peer, type, size, size > 0 ? msg.GetReadData()[start] : -1);
		if (digest) {
			printf(" %08x", Digest(msg.GetReadData() + start, size));
		}
		printf("\n");
		fflush(stdout);
	}
};

class User : public kuLocalUser {
public:
	User(localUserHandle_t handle, std::string name) : name(std::move(name)) { localUserHandle = handle; }
	int GetInputDevice() const override { return 0; }
	const char* GetGamerTag() const override { return name.c_str(); }
	std::string name;
};

class Users : public kuSignInManagerBase {
public:
	std::vector<std::unique_ptr<User>> users;
	int GetNumLocalUsers() const override { return (int)users.size(); }
	kuLocalUser* GetLocalUserByIndex(int i) override {
		return i >= 0 && i < (int)users.size() ? users[i].get() : nullptr;
	}
	void RegisterLocalUser(int) override {}
	void RemoveLocalUserByIndex(int i) override {
		if (i >= 0 && i < (int)users.size()) {
			users.erase(users.begin() + i);
		}
	}
};

class Harness : public kuSessionCallbacks, public kuLobbyToSessionCB {
public:
	Harness() {
		for (int type = 0; type < 3; type++) {
			lobbies[type].Initialize((kuLobby::lobbyType_t)type, this);
		}
		traffic.outgoingRate = [this] { return GetActingGameStateLobby()->GetTotalOutgoingRate(); };
	}
	~Harness() override {
		for (kuLobby& lobby : lobbies) {
			lobby.Shutdown(false, false);
			Flush();
		}
	}

	bool Open() {
		if (port.InitPort(net_port.GetInteger(), false)) {
			return true;
		}
		// another instance holds net_port: any free port, and that instance can be joined here
		canJoinLocalHost = port.InitPort(-1, false);
		return canJoinLocalHost;
	}

	kuLobby* GetPartyLobby() override { return &lobbies[0]; }
	kuLobby* GetGameLobby() override { return &lobbies[1]; }
	kuLobby* GetActingGameStateLobby() override { return &lobbies[kuLobby::GetActingGameStateLobbyType()]; }
	kuLobby* GetLobbyFromType(int type) override { return type >= 0 && type < 3 ? &lobbies[type] : nullptr; }
	kuSignInManagerBase* GetSignInManager() override { return &users; }
	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) override {
		traffic.SendRawPacket(to, data, size, dedicated);
		NoteUpstream();
	}
	void GoodbyeFromHost(kuLobby& lobby, int, const lobbyAddress_t&, int kind) override {
		printf("GOODBYE %d %d\n", lobby.GetLobbyType(), kind);
	}
	void PrePickNewHost(kuLobby& lobby, bool forceMe, bool inviteOldHost) override {
		if (migrate) {
			lobby.PickNewHostInternal(forceMe, inviteOldHost);
		}
	}
	bool BecomingPeer(kuLobby& lobby) override { return migrate; }
	sessionState_t GetState() const override { return state; }
	kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skill, int type) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(this, port.GetPort());
		backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)type);
		backend->StartHosting(p, skill, (kuLobbyBackend::lobbyBackendType_t)type);
		return backend;
	}
	kuLobbyBackend* FindLobbyBackend(const kuMatchParameters& p, int n, float skill, int type) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(this, port.GetPort());
		backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)type);
		backend->StartFinding(p, n, skill);
		return backend;
	}
	kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& info, int type) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(this, port.GetPort());
		backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)type);
		backend->JoinFromConnectInfo(info);
		return backend;
	}
	void DestroyLobbyBackend(kuLobbyBackend* backend) override { delete backend; }
	kuLobbyBackend* GetLobbyBackend(int type) const override {
		return type >= 0 && type < 3 ? lobbies[type].GetLobbyBackend() : nullptr;
	}
	bool CanJoinLocalHost() const override { return canJoinLocalHost; }

	void Frame() {
		traffic.HandlePackets([this](int lobbyType, const lobbyAddress_t& from, kuBitMsg& msg, int sessionID) {
			datagrams++;
			if (trace) {
				printf("DATAGRAM %d %d %d %lld\n", lobbyType - 1, sessionID, msg.GetSize(), MonotonicMs());
			}
			lobbyAddress_t sender = from;
			lobbies[lobbyType - 1].HandlePacket(sender, msg, (uint16_t)sessionID);
		});
		NoteUpstream();
		for (kuLobby& lobby : lobbies) {
			lobby.PumpPackets();
			lobby.PumpPings();
			lobby.Pump();
		}
		Flush();
	}

	// Prints what changed since the last frame.
	void Flush() {
		for (int type = 0; type < 3; type++) {
			kuLobby& lobby = lobbies[type];
			seen_t now;
			now.state = lobby.GetState();
			now.peers = lobby.GetNumConnectedPeers();
			for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
				now.users += std::string(i > 0 ? "," : "") + lobby.GetLobbyUser(i)->gamertag;
			}
			now.migration = lobby.migrationState;
			seen_t& was = seen[type];
			if (now.state != was.state) {
				printf("LOBBY %d STATE %s%s\n", type, kuLobby::stateToString[now.state],
				       lobby.IsHost() ? " host" : (lobby.IsPeer() ? " peer" : ""));
			}
			if (now.peers != was.peers) {
				printf("LOBBY %d PEERS %d\n", type, now.peers);
			}
			if (now.users != was.users) {
				printf("LOBBY %d USERS %s\n", type, now.users.c_str());
			}
			if (now.migration != was.migration) {
				printf("LOBBY %d MIGRATION %d\n", type, now.migration);
			}
			was = now;
		}
		fflush(stdout);
	}

	void Print() {
		for (int type = 0; type < 3; type++) {
			kuLobby& lobby = lobbies[type];
			printf("LOBBY %d %s %s peers %d users %d dropped %d\n", type, kuLobby::stateToString[lobby.GetState()],
			       lobby.IsHost() ? "host" : (lobby.IsPeer() ? "peer" : "-"), lobby.GetNumConnectedPeers(),
			       lobby.GetNumLobbyUsers(), lobby.droppedMessages);
			for (int p = 0; p < lobby.NumPeers(); p++) {
				if (lobby.GetPeer(p).GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED) {
					printf("PEER %d %d rtt %d throttled %d\n", type, p, lobby.GetPeer(p).lastPingRtt,
					       lobby.GetPeer(p).throttledSnapRate);
				}
			}
			for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
				printf("USER %d %s ping %d\n", type, lobby.GetLobbyUser(i)->gamertag, lobby.GetLobbyUser(i)->pingMs);
			}
			const kuMatchParameters& parms = lobby.GetMatchParms();
			printf("MATCH %d map %s slots %d flags %d goodbyes %d\n", type, parms.mapName.c_str(), parms.numSlots,
			       parms.matchFlags, lobby.goodbyesSent);
		}
		fflush(stdout);
	}

	// The highest the simulated upstream's queue and drop rate went.
	void NoteUpstream() {
		maxQueued = traffic.GetQueuedBytes() > maxQueued ? traffic.GetQueuedBytes() : maxQueued;
		maxDropRate = traffic.GetUpstreamDropRate() > maxDropRate ? traffic.GetUpstreamDropRate() : maxDropRate;
	}

	kuLobby lobbies[3];
	kuNetSessionPort port;
	kuSessionTraffic traffic{port};
	bool trace = false;
	int datagrams = 0;  // that reached the lobbies
	int maxQueued = 0;
	float maxDropRate = 0.0f;
	Users users;
	sessionState_t state = SESSION_PARTY_LOBBY;
	bool canJoinLocalHost = false;
	bool migrate = false;

private:
	struct seen_t {
		int state = kuLobby::STATE_IDLE;
		int peers = 0;
		std::string users;
		int migration = kuLobby::MIGRATE_NONE;
	};
	seen_t seen[3];
};

void RunFor(Harness& harness, int ms) {
	const int end = Sys_Milliseconds() + ms;
	while (Sys_Milliseconds() < end) {
		harness.Frame();
		usleep(5000);
	}
}

HarnessCommon core;

template <typename Done>
void RunUntil(Harness& harness, int ms, Done done) {
	const int end = Sys_Milliseconds() + ms;
	while (Sys_Milliseconds() < end && !done()) {
		harness.Frame();
		usleep(5000);
	}
	// a slow machine shows in the output as the step it gave up on, not as a hang further on
	if (!done()) {
		printf("TIMED OUT after %d ms\n", ms);
	}
}

// One console line; false to stop.
bool Execute(Harness& harness, const std::string& line) {
	std::istringstream in(line);
	std::string command;
	in >> command;
	int type = 0;
	if (command == "user") {
		unsigned handle = 0;
		std::string name;
		in >> std::hex >> handle >> std::dec >> name;
		harness.users.users.push_back(std::make_unique<User>(handle, name));
	} else if (command == "state") {
		int state = 0;
		in >> state;
		harness.state = (sessionState_t)state;
	} else if (command == "host") {
		int slots = 8;
		std::string map = "arena";
		in >> type >> slots >> map;
		kuMatchParameters parms;
		parms.numSlots = (uint8_t)slots;
		parms.mapName = map.c_str();
		parms.matchFlags = MATCH_NETWORKED;
		harness.lobbies[type % 3].StartHosting(parms);
	} else if (command == "connect") {
		std::string address;
		in >> type >> address;
		lobbyAddress_t host;
		host.InitFromIPandPort(address.c_str(), net_port.GetInteger());
		lobbyConnectInfo_t info;
		info.netAddr = host.netAddr;
		harness.lobbies[type % 3].ConnectTo(info, false);
	} else if (command == "send") {
		int count = 0;
		int size = 0;
		std::string random;
		in >> type >> count >> size >> random;
		kuLobby& lobby = harness.lobbies[type % 3];
		std::vector<uint8_t> body((size_t)(size > 0 ? size : 1));
		uint32_t seed = 12345;
		for (uint8_t& b : body) {
			seed = seed * 1664525u + 1013904223u;
			b = random == "random" ? (uint8_t)(seed >> 24) : 0;
		}
		// a peer that left never acknowledges: give up rather than wait for ever
		const int deadline = Sys_Milliseconds() + 60000;
		for (int i = 0; i < count; i++) {
			// a full reliable queue waits for the peer's acknowledgements
			const int slot = lobby.IsHost() ? 0 : lobby.PeerIndexForHost();
			while (slot >= 0 && slot < lobby.NumPeers() && lobby.GetPeer(slot).packetProc != nullptr &&
			       (lobby.GetPeer(slot).packetProc->GetNumReliables() >= 8 ||
			        lobby.GetPeer(slot).packetProc->GetReliableDataSize() + size + 1 >
			            kuPacketProcessor::MAX_RELIABLE_DATA) &&
			       Sys_Milliseconds() < deadline) {
				RunFor(harness, 10);
			}
			if (Sys_Milliseconds() >= deadline) {
				printf("SEND STALLED %d\n", i);
				break;
			}
			body[0] = (uint8_t)i;
			if (core.digest) {
				printf("QUEUED %d %08x\n", i, Digest(body.data(), (int)body.size()));
			}
			kuBitMsg msg;
			msg.InitRead(body.data(), (int)body.size());
			if (lobby.IsHost()) {
				lobby.SendReliable(1, msg, false);
			} else {
				lobby.SendReliableToHost(2, msg);
			}
		}
	} else if (command == "bwtest") {
		in >> type;
		harness.lobbies[type % 3].BeginBandwidthTest();
	} else if (command == "wait") {
		int ms = 0;
		in >> ms;
		RunFor(harness, ms);
	} else if (command == "awaitpeer") {
		int ms = 0;
		in >> type >> ms;
		kuLobby& lobby = harness.lobbies[type % 3];
		RunUntil(harness, ms, [&] { return lobby.IsPeer() && lobby.GetState() == kuLobby::STATE_IDLE; });
	} else if (command == "awaitreliables") {
		int n = 0;
		int ms = 0;
		in >> n >> ms;
		RunUntil(harness, ms, [&] { return core.received >= n; });
	} else if (command == "raw" || command == "rawmany") {
		std::string address;
		int count = 1;
		std::string hex;
		in >> address;
		if (command == "rawmany") {
			in >> count;
		}
		in >> hex;
		lobbyAddress_t to;
		to.InitFromIPandPort(address.c_str(), net_port.GetInteger());
		std::vector<uint8_t> bytes;
		for (size_t i = 0; i + 1 < hex.size(); i += 2) {
			bytes.push_back((uint8_t)strtol(hex.substr(i, 2).c_str(), nullptr, 16));
		}
		for (int i = 0; i < count; i++) {
			printf("SENT %lld\n", MonotonicMs());
			harness.SendRawPacket(to, bytes.data(), (int)bytes.size(), false);
		}
	} else if (command == "trace") {
		int on = 0;
		in >> on;
		harness.trace = on != 0;
	} else if (command == "awaitdatagrams") {
		int n = 0;
		int ms = 0;
		in >> n >> ms;
		RunUntil(harness, ms, [&] { return harness.datagrams >= n; });
	} else if (command == "touch") {
		std::string path;
		in >> path;
		if (FILE* f = fopen(path.c_str(), "w")) {
			fclose(f);
		} else {
			printf("CANNOT TOUCH %s\n", path.c_str());
		}
	} else if (command == "awaitfile") {
		std::string path;
		int ms = 0;
		in >> path >> ms;
		RunUntil(harness, ms, [&] { return access(path.c_str(), F_OK) == 0; });
	} else if (command == "upstream") {
		printf("UPSTREAM maxqueued %d maxdroprate %d queued %d\n", harness.maxQueued, (int)harness.maxDropRate,
		       harness.traffic.GetQueuedBytes());
	} else if (command == "awaitsent") {
		int ms = 0;
		in >> type >> ms;
		kuLobby& lobby = harness.lobbies[type % 3];
		// a peer's reliables to its host, or a host's to every peer: each acknowledged (or its peer gone)
		auto sent = [&](int slot) {
			return slot < 0 || slot >= lobby.NumPeers() || lobby.GetPeer(slot).packetProc == nullptr ||
			       lobby.GetPeer(slot).packetProc->GetNumReliables() == 0;
		};
		RunUntil(harness, ms, [&] {
			if (!lobby.IsHost()) {
				return sent(lobby.PeerIndexForHost());
			}
			for (int slot = 0; slot < lobby.NumPeers(); slot++) {
				if (!sent(slot)) {
					return false;
				}
			}
			return true;
		});
	} else if (command == "awaitusers") {
		int n = 0;
		int ms = 0;
		in >> type >> n >> ms;
		kuLobby& lobby = harness.lobbies[type % 3];
		RunUntil(harness, ms, [&] { return lobby.GetNumLobbyUsers() == n; });
	} else if (command == "migrate") {
		int on = 0;
		in >> on;
		harness.migrate = on != 0;
	} else if (command == "awaitmigrated") {
		int n = 0;
		int ms = 0;
		in >> type >> n >> ms;
		kuLobby& lobby = harness.lobbies[type % 3];
		auto settled = [&] {
			return !lobby.IsMigrating() && lobby.GetState() == kuLobby::STATE_IDLE &&
			       (lobby.migratedLobby ? lobby.IsHost() : (lobby.joinedMigratedLobby && lobby.IsPeer())) &&
			       lobby.GetNumLobbyUsers() == n;
		};
		RunUntil(harness, ms, settled);
		if (settled()) {
			printf("MIGRATED %d %s %d %lld\n", type % 3, lobby.IsHost() ? "host" : "peer",
			       lobby.IsHost() ? harness.port.GetPort() : lobby.hostAddress.netAddr.port, MonotonicMs());
		}
	} else if (command == "die") {
		printf("DYING %lld\n", MonotonicMs());
		fflush(stdout);
		raise(SIGKILL);
	} else if (command == "awaitpeers" || command == "awaitdropped") {
		int n = 0;
		int ms = 0;
		in >> type >> n >> ms;
		kuLobby& lobby = harness.lobbies[type % 3];
		const bool peers = command == "awaitpeers";
		RunUntil(harness, ms, [&] { return peers ? lobby.GetNumConnectedPeers() == n : lobby.droppedMessages >= n; });
	} else if (command == "digest") {
		int on = 0;
		in >> on;
		core.digest = on != 0;
	} else if (command == "print") {
		harness.Print();
	} else if (command == "quit") {
		return false;
	} else if (!command.empty()) {
		printf("UNKNOWN %s\n", command.c_str());
	}
	return true;
}

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuLib::common = &core;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "+set") == 0 && i + 2 < argc) {
			cvarSystem->SetCVarString(argv[i + 1], argv[i + 2]);
			i += 2;
		} else if (strcmp(argv[i], "-echo") == 0) {
			core.echo = true;
		}
	}
	int result = 0;
	{
		Harness harness;
		if (!harness.Open()) {
			printf("NO PORT\n");
			result = 1;
		} else {
			printf("PORT %d%s\n", harness.port.GetPort(), harness.canJoinLocalHost ? " local host" : "");
			fflush(stdout);
			kuRunConsoleLines([&](const std::string& line) { return Execute(harness, line); },
			                  [&] { harness.Frame(); });
			harness.Print();
			printf("DONE\n");
		}
	}
	fflush(stdout);
	kuLib::common = &testCommon;
	kuTestStopServices();
	return result;
}
