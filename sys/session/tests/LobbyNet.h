#ifndef SYS_SESSION_TESTS_LOBBYNET_H
#define SYS_SESSION_TESTS_LOBBYNET_H

// Machines with their three lobbies on an in-memory network with one test
// clock: datagrams go through a queue that can drop, delay, duplicate or
// reorder them, and reach the lobby their session identifier names. Each
// machine's session callbacks record what the lobbies tell the session.

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "sys/session/Lobby.h"
#include "sys/session/LobbyBackendDirect.h"
#include "tests/support/TestCommon.h"

namespace lobbynet {

inline lobbyAddress_t Address(const char* text) {
	lobbyAddress_t address;
	address.InitFromIPandPort(text, 27015);
	return address;
}

class TestLocalUser : public kuLocalUser {
public:
	TestLocalUser(localUserHandle_t handle, std::string name) : name(std::move(name)) { localUserHandle = handle; }
	int GetInputDevice() const override { return 0; }
	const char* GetGamerTag() const override { return name.c_str(); }
	int GetOnlineCaps() const override { return 5; }

	std::string name;
};

class TestSignIn : public kuSignInManagerBase {
public:
	std::vector<std::unique_ptr<TestLocalUser>> users;
	int GetNumLocalUsers() const override { return (int)users.size(); }
	kuLocalUser* GetLocalUserByIndex(int index) override {
		return index >= 0 && index < (int)users.size() ? users[index].get() : nullptr;
	}
	void RegisterLocalUser(int) override {}
	void RemoveLocalUserByIndex(int index) override {
		if (index >= 0 && index < (int)users.size()) {
			users.erase(users.begin() + index);
		}
	}
	void Add(localUserHandle_t handle, const char* name) {
		users.push_back(std::make_unique<TestLocalUser>(handle, name));
	}
};

struct Datagram {
	lobbyAddress_t from;
	lobbyAddress_t to;
	std::vector<uint8_t> bytes;
	int deliverAt = 0;
};

class Network;

// A lobby that counts its host elections; its machine decides whether they go on.
class TestLobby : public kuLobby {
public:
	int hostElections = 0;
	void PickNewHost(bool forceMe, bool inviteOldHost) override {
		hostElections++;
		kuLobby::PickNewHost(forceMe, inviteOldHost);
	}
};

struct Goodbye {
	int lobbyType;
	int peer;
	int kind;
};

class Machine : public kuSessionCallbacks, public kuLobbyToSessionCB {
public:
	Machine(Network& net, const char* ip, int* clock);
	~Machine() override;

	kuLobby* GetPartyLobby() override { return &lobbies[0]; }
	kuLobby* GetGameLobby() override { return &lobbies[1]; }
	kuLobby* GetActingGameStateLobby() override { return &lobbies[kuLobby::GetActingGameStateLobbyType()]; }
	kuLobby* GetLobbyFromType(int type) override { return type >= 0 && type < 3 ? &lobbies[type] : nullptr; }
	kuSignInManagerBase* GetSignInManager() override { return &signIn; }
	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool) override;
	void GoodbyeFromHost(kuLobby& lobby, int peer, const lobbyAddress_t&, int kind) override {
		goodbyes.push_back({lobby.GetLobbyType(), peer, kind});
	}
	uint32_t GetSessionOptions() override { return options; }
	sessionState_t GetState() const override { return state; }
	void ConnectAndMoveToLobby(int type, const lobbyConnectInfo_t& info, bool wait) override {
		moves.push_back({type, info});
	}
	// Elections go on only on a machine that migrates; the session's other answers are recorded.
	void PrePickNewHost(kuLobby& lobby, bool forceMe, bool inviteOldHost) override {
		if (migrate) {
			lobby.PickNewHostInternal(forceMe, inviteOldHost);
		}
	}
	bool BecomingHost(kuLobby& lobby) override { return allowBecomingHost; }
	bool BecomingPeer(kuLobby& lobby) override {
		becomingPeer++;
		return migrate;
	}
	void MigrationEnded(kuLobby& lobby) override { migrationsEnded++; }
	kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skill, int type) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(this);
		backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)type);
		backend->StartHosting(p, skill, (kuLobbyBackend::lobbyBackendType_t)type);
		return backend;
	}
	kuLobbyBackend* FindLobbyBackend(const kuMatchParameters& p, int users, float skill, int type) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(this);
		backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)type);
		backend->StartFinding(p, users, skill);
		return backend;
	}
	kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& info, int type) override {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(this);
		backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)type);
		backend->JoinFromConnectInfo(info);
		return backend;
	}
	void DestroyLobbyBackend(kuLobbyBackend* backend) override { delete backend; }

	kuLobbyBackend* GetLobbyBackend(int type) const override {
		return type >= 0 && type < 3 ? lobbies[type].GetLobbyBackend() : nullptr;
	}
	bool CanJoinLocalHost() const override { return false; }

	kuLobby& Lobby(int type) { return lobbies[type]; }
	// One frame of what the session pumps: packets, pings, then each lobby's state.
	void Frame();
	// Host a lobby of that type with match parameters, pumped until it is idle.
	void Host(int type, const kuMatchParameters& parms);
	// Start joining the lobby of that type on another machine.
	void Join(int type, const lobbyAddress_t& host);

	lobbyAddress_t address;
	TestSignIn signIn;
	sessionState_t state = SESSION_PARTY_LOBBY;
	uint32_t options = 0;
	std::vector<Goodbye> goodbyes;
	struct Move {
		int type;
		lobbyConnectInfo_t info;
	};
	std::vector<Move> moves;
	bool pumpPings = true;
	bool migrate = false;
	bool allowBecomingHost = true;
	int becomingPeer = 0;
	int migrationsEnded = 0;

private:
	Network& net;
	TestLobby lobbies[3];
};

// The wire: every datagram sent waits in a queue until its time; Deliver hands the due ones over.
class Network {
public:
	explicit Network(int* clock) : clock(clock) {}

	// A datagram that leaves: dropped, delayed, duplicated or swapped with the previous one as the
	// filter decides; the default passes everything at once.
	void Send(const lobbyAddress_t& from, const lobbyAddress_t& to, const void* data, int size);
	void Deliver();
	void Attach(Machine* machine) { machines.push_back(machine); }
	void Detach(Machine* machine);

	struct Fate {
		bool drop = false;
		int delay = 0;
		bool duplicate = false;
	};
	std::function<Fate(const Datagram&)> filter;
	// Every datagram that left, in order (dropped ones included), with the time it left.
	std::vector<std::pair<int, Datagram>> log;
	std::deque<Datagram> queue;

	int* clock;

private:
	std::vector<Machine*> machines;
};

inline Machine::Machine(Network& net_, const char* ip, int* clock) : net(net_) {
	address = Address(ip);
	net.queue.clear();  // nothing of an earlier machine at this address arrives here
	for (int type = 0; type < 3; type++) {
		lobbies[type].Initialize((kuLobby::lobbyType_t)type, this);
		lobbies[type].clock = [clock] { return *clock; };
	}
	net.Attach(this);
}

inline Machine::~Machine() {
	for (TestLobby& lobby : lobbies) {
		lobby.Shutdown(false, true);
	}
	net.Detach(this);
}

inline void Machine::SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool) {
	net.Send(address, to, data, size);
}

inline void Machine::Frame() {
	for (TestLobby& lobby : lobbies) {
		lobby.PumpPackets();
		if (pumpPings) {
			lobby.PumpPings();
		}
		lobby.Pump();
	}
}

inline void Machine::Host(int type, const kuMatchParameters& parms) {
	lobbies[type].StartHosting(parms);
	lobbies[type].Pump();
}

inline void Machine::Join(int type, const lobbyAddress_t& host) {
	lobbyConnectInfo_t info;
	info.netAddr = host.netAddr;
	lobbies[type].ConnectTo(info, false);
}

inline void Network::Send(const lobbyAddress_t& from, const lobbyAddress_t& to, const void* data, int size) {
	Datagram d;
	d.from = from;
	d.to = to;
	d.bytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
	d.deliverAt = *clock;
	log.push_back({*clock, d});
	Fate fate = filter ? filter(d) : Fate();
	if (fate.drop) {
		return;
	}
	d.deliverAt += fate.delay;
	queue.push_back(d);
	if (fate.duplicate) {
		queue.push_back(d);
	}
}

inline void Network::Deliver() {
	std::deque<Datagram> later;
	while (!queue.empty()) {
		Datagram d = queue.front();
		queue.pop_front();
		if (d.deliverAt > *clock) {
			later.push_back(d);
			continue;
		}
		for (Machine* machine : machines) {
			if (memcmp(&machine->address.netAddr, &d.to.netAddr, sizeof(netadr_t)) != 0) {
				continue;
			}
			kuBitMsg msg;
			msg.InitRead(d.bytes.data(), (int)d.bytes.size());
			const int id = kuPacketProcessor::GetSessionID(msg);
			const int type = (id & 3) - 1;
			if (id <= 0 || type < 0) {
				continue;
			}
			machine->Lobby(type).HandlePacket(d.from, msg, (uint16_t)id);
		}
	}
	queue = later;
}

inline void Network::Detach(Machine* machine) {
	for (size_t i = 0; i < machines.size(); i++) {
		if (machines[i] == machine) {
			machines.erase(machines.begin() + i);
			return;
		}
	}
}

// Runs frames of step ms until the condition holds or the time passes; true when it held.
inline bool RunUntil(int& clock, Network& net, std::vector<Machine*> machines, int forMs,
                     const std::function<bool()>& done, int step = 10) {
	for (int t = 0; t <= forMs; t += step) {
		for (Machine* machine : machines) {
			machine->Frame();
		}
		net.Deliver();
		if (done && done()) {
			return true;
		}
		clock += step;
	}
	return false;
}

// Signs a user in on each machine, hosts a networked game lobby on the first and joins it from the
// second; true once the joiner is the host's peer.
inline bool JoinGameLobby(int& clock, Network& net, Machine& host, Machine& joiner) {
	host.signIn.Add(0x101, "host");
	joiner.signIn.Add(0x201, "joiner");
	host.state = joiner.state = SESSION_GAME_LOBBY;
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	host.Host(kuLobby::TYPE_GAME, parms);
	joiner.Join(kuLobby::TYPE_GAME, host.address);
	kuLobby& joined = joiner.Lobby(kuLobby::TYPE_GAME);
	return RunUntil(clock, net, {&host, &joiner}, 3000, [&] { return joined.IsPeer(); });
}

// Both sides of the game lobby between them loaded for the match, each session in that state.
inline void LoadMatch(Machine& host, Machine& joiner, sessionState_t state) {
	host.state = joiner.state = state;
	host.Lobby(kuLobby::TYPE_GAME).loadedForMatch = joiner.Lobby(kuLobby::TYPE_GAME).loadedForMatch = true;
	host.Lobby(kuLobby::TYPE_GAME).GetPeer(0).loaded = true;
}

// The datagrams in the log from one address to another, connectionless of a kind (-1: in-band).
inline int CountSent(const Network& net, const lobbyAddress_t& from, const lobbyAddress_t& to, int oobType,
                     int sinceTime = 0) {
	int n = 0;
	for (const auto& [time, d] : net.log) {
		if (time < sinceTime || !d.from.Compare(from) || !d.to.Compare(to) || d.bytes.size() < 3) {
			continue;
		}
		const int id = d.bytes[0] | (d.bytes[1] << 8);
		const bool oob = id >= 1 && id <= 3;
		if (oobType < 0 ? !oob : (oob && (d.bytes[2] & 3) == 1 && (d.bytes[2] >> 2) == oobType)) {
			n++;
		}
	}
	return n;
}

}  // namespace lobbynet

#endif
