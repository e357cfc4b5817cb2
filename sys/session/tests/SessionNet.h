#ifndef SYS_SESSION_TESTS_SESSIONNET_H
#define SYS_SESSION_TESTS_SESSIONNET_H

// Whole sessions on an in-memory network with one test clock: each session
// sends through the wire and reads its own inbox when its state handlers ask
// for packets, hosts and joins through direct backends, and records the
// dialogs it queues and the internal states it passes.

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "sys/session/LobbyBackendDirect.h"
#include "sys/session/SessionLocal.h"
#include "sys/session/tests/LobbyNet.h"

namespace sessionnet {

using lobbynet::Address;
using lobbynet::TestSignIn;

class Wire;

class TestSession : public kuSessionLocal, public kuLobbyToSessionCB {
public:
	TestSession(Wire& wire, const char* ip, int* clock);
	~TestSession() override;

	TestSignIn& SignIn() { return *static_cast<TestSignIn*>(signInManager.get()); }

	void HandlePackets() override;
	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) override;
	kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skill, int type) override {
		kuLobbyBackendDirect* backend = NewBackend(type);
		backend->StartHosting(p, skill, (kuLobbyBackend::lobbyBackendType_t)type);
		return backend;
	}
	kuLobbyBackend* FindLobbyBackend(const kuMatchParameters& p, int users, float skill, int type) override {
		kuLobbyBackendDirect* backend = NewBackend(type);
		backend->StartFinding(p, users, skill);
		return backend;
	}
	kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& info, int type) override {
		kuLobbyBackendDirect* backend = NewBackend(type);
		backend->JoinFromConnectInfo(info);
		return backend;
	}
	void DestroyLobbyBackend(kuLobbyBackend* backend) override { delete backend; }
	kuLobbyBackend* GetLobbyBackend(int type) const override {
		return type >= 0 && type < 3 ? const_cast<TestSession*>(this)->GetLobbyFromType(type)->GetLobbyBackend()
		                             : nullptr;
	}
	bool CanJoinLocalHost() const override { return false; }

	void AddDialog(gameDialogMessages_t msg, dialogType_t, bool pause, const char*, int, bool, bool, bool) override {
		dialogs.push_back(msg);
		queued.push_back(msg);
		pauses.push_back(pause);
	}
	void ClearDialog(gameDialogMessages_t msg) override {
		queued.erase(std::remove(queued.begin(), queued.end(), msg), queued.end());
	}
	void ClearDialogs(bool) override { queued.clear(); }
	bool HasDialogMsg(gameDialogMessages_t msg) const override {
		return std::find(queued.begin(), queued.end(), msg) != queued.end();
	}

	// One frame of the engine core: sign-in upkeep and the pump; the states it passed are recorded.
	void Frame() {
		UpdateSignInManager();
		Pump();
		Record();
	}
	void Record() {
		if (passed.empty() || passed.back() != GetLocalState()) {
			passed.push_back(GetLocalState());
		}
	}

	lobbyAddress_t address;
	std::deque<lobbynet::Datagram> inbox;
	std::vector<gameDialogMessages_t> dialogs;  // every dialog added, in order
	std::vector<gameDialogMessages_t> queued;   // those not cleared since
	std::vector<bool> pauses;
	std::vector<state_t> passed;
	// Datagrams sent to the host peer of the acting game-state lobby are counted by reliable type elsewhere.
	int sentDatagrams = 0;

private:
	kuLobbyBackendDirect* NewBackend(int type) {
		kuLobbyBackendDirect* backend = new kuLobbyBackendDirect(this, address.netAddr.port);
		backend->SetLobbyType((kuLobbyBackend::lobbyBackendType_t)type);
		return backend;
	}

	Wire& wire;
};

// Every datagram goes to the inbox of the session at its address, or is lost when there is none.
class Wire {
public:
	void Attach(TestSession* s) { sessions.push_back(s); }
	void Detach(TestSession* s) { sessions.erase(std::remove(sessions.begin(), sessions.end(), s), sessions.end()); }
	void Send(const lobbyAddress_t& from, const lobbyAddress_t& to, const void* data, int size) {
		if (drop && drop(from, to)) {
			return;
		}
		for (TestSession* s : sessions) {
			if (memcmp(&s->address.netAddr, &to.netAddr, sizeof(netadr_t)) == 0) {
				lobbynet::Datagram d;
				d.from = from;
				d.to = to;
				d.bytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
				s->inbox.push_back(d);
			}
		}
	}
	// Decides which datagrams are lost; none by default.
	std::function<bool(const lobbyAddress_t& from, const lobbyAddress_t& to)> drop;

private:
	std::vector<TestSession*> sessions;
};

inline TestSession::TestSession(Wire& wire_, const char* ip, int* clock_) : wire(wire_) {
	address = Address(ip);
	signInManager = std::make_unique<TestSignIn>();
	clock = [clock_] { return *clock_; };
	for (int type = 0; type < 3; type++) {
		GetLobbyFromType(type)->clock = [clock_] { return *clock_; };
	}
	wire.Attach(this);
}

inline TestSession::~TestSession() {
	for (kuLobby* lobby : {&partyLobby, &gameLobby, &gameStateLobby}) {
		lobby->Shutdown(false, true);
	}
	wire.Detach(this);
}

inline void TestSession::SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool) {
	sentDatagrams++;
	wire.Send(address, to, data, size);
}

inline void TestSession::HandlePackets() {
	while (!inbox.empty()) {
		lobbynet::Datagram d = inbox.front();
		inbox.pop_front();
		kuBitMsg msg;
		msg.InitRead(d.bytes.data(), (int)d.bytes.size());
		const int id = kuPacketProcessor::GetSessionID(msg);
		if (id <= 0 || (id & 3) == 0) {
			continue;
		}
		GetLobbyFromType((id & 3) - 1)->HandlePacket(d.from, msg, (uint16_t)id);
	}
}

// Frames of step ms for every session until the condition holds or the time passes; true when it held.
inline bool RunUntil(int& clock, std::vector<TestSession*> sessions, int forMs, const std::function<bool()>& done,
                     int step = 10) {
	for (int t = 0; t <= forMs; t += step) {
		for (TestSession* s : sessions) {
			s->Frame();
		}
		if (done && done()) {
			return true;
		}
		clock += step;
	}
	return false;
}

inline kuMatchParameters Parms(int slots, const char* map, uint8_t flags) {
	kuMatchParameters parms;
	parms.numSlots = (uint8_t)slots;
	parms.mapName = map;
	parms.matchFlags = flags;
	parms.gameMode = 1;
	return parms;
}

}  // namespace sessionnet

#endif
