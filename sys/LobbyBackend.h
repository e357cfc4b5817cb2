#ifndef SYS_LOBBYBACKEND_H
#define SYS_LOBBYBACKEND_H

// A lobby backend: how a lobby is announced, found and joined on a platform.
// The lobby asks its backend and waits on GetState; backends that work at
// once report ready straight away. Main thread.

#include <cstdint>

#include "sys/NetAdr.h"
#include "sys/Session.h"

class kuBitMsg;
struct lobbyAddress_t;
struct lobbyUser_t;

// How to reach a session: one address on this platform.
struct lobbyConnectInfo_t {
	lobbyConnectInfo_t() : netAddr() {}
	void WriteToMsg(kuBitMsg& msg) const;
	void ReadFromMsg(kuBitMsg& msg);

	netadr_t netAddr;
};

// What a backend reaches of its session.
class kuLobbyToSessionCB {
public:
	virtual class kuLobbyBackend* GetLobbyBackend(int type) const = 0;
	// True when another instance on this machine holds net_port.
	virtual bool CanJoinLocalHost() const = 0;

protected:
	~kuLobbyToSessionCB() = default;
};

class kuLobbyBackend {
public:
	enum lobbyBackendType_t { TYPE_PARTY = 0, TYPE_GAME = 1, TYPE_GAME_STATE = 2, TYPE_INVALID = 255 };
	enum lobbyBackendState_t {
		STATE_INITIAL = 0,
		STATE_READY = 1,
		STATE_CREATING = 2,
		STATE_SEARCHING = 3,
		STATE_OBTAINING_ADDRESS = 4,
		STATE_SHUTDOWN = 7,
		STATE_FAILED = 8
	};

	virtual ~kuLobbyBackend() {}
	virtual void StartHosting(const kuMatchParameters& p, float skillLevel, lobbyBackendType_t type) = 0;
	virtual void StartFinding(const kuMatchParameters& p, int numPartyUsers, float skillLevel) = 0;
	virtual void JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo) = 0;
	virtual void GetSearchResults(kuList<lobbyConnectInfo_t>& searchResults) = 0;
	virtual lobbyConnectInfo_t GetConnectInfo() = 0;
	virtual void FillMsgWithPostConnectInfo(kuBitMsg& msg) = 0;
	virtual void PostConnectFromMsg(kuBitMsg& msg) = 0;
	virtual bool IsOwnerOfConnectInfo(const lobbyConnectInfo_t& connectInfo) const { return false; }
	virtual void Shutdown() = 0;
	virtual void GetOwnerAddress(lobbyAddress_t& outAddr) = 0;
	virtual bool IsHost() const { return isHost; }
	virtual void SetIsJoinable(bool joinable) {}
	virtual void Pump() = 0;
	virtual void UpdateMatchParms(const kuMatchParameters& p) = 0;
	virtual void UpdateLobbySkill(float lobbySkill) = 0;
	virtual void SetInGame(bool value) {}
	virtual lobbyBackendState_t GetState() = 0;
	virtual bool IsLocal() const { return isLocal; }
	virtual bool IsOnline() const { return !isLocal; }
	virtual bool StartArbitration() { return false; }
	virtual void Arbitrate() {}
	virtual void VerifyArbitration() {}
	virtual bool UserArbitrated(lobbyUser_t* user) { return false; }
	virtual void RegisterUser(lobbyUser_t* user, bool isLocal) {}
	virtual void UnregisterUser(lobbyUser_t* user, bool isLocal) {}
	virtual void StartSession() {}
	virtual void EndSession() {}
	virtual bool IsSessionStarted() { return false; }
	virtual void FlushStats() {}
	virtual void BecomeHost(int numInvites) {}
	virtual void RegisterAddress(lobbyAddress_t& address) {}
	virtual void FinishBecomeHost() {}

	lobbyBackendType_t GetLobbyType() const { return type; }
	void SetLobbyType(lobbyBackendType_t newType) { type = newType; }

protected:
	lobbyBackendType_t type = TYPE_INVALID;
	kuMatchParameters parms;
	bool isHost = false;
	bool isLocal = false;
};

#endif
