#ifndef SYS_SESSION_LOBBYBACKENDDIRECT_H
#define SYS_SESSION_LOBBYBACKENDDIRECT_H

// The backend of this platform: plain addresses. Hosting is immediate, a
// search finds only an instance on this machine, and joining uses the
// address the connect info carries.

#include "sys/LobbyBackend.h"
#include "sys/session/SessionPort.h"

class kuLobbyBackendDirect : public kuLobbyBackend {
public:
	// sessionCB answers CanJoinLocalHost; boundPort is the port this instance's session port holds
	// (0: net_port), announced by GetConnectInfo.
	explicit kuLobbyBackendDirect(const kuLobbyToSessionCB* sessionCB = nullptr, int boundPort = 0);

	void StartHosting(const kuMatchParameters& p, float skillLevel, lobbyBackendType_t type) override;
	void StartFinding(const kuMatchParameters& p, int numPartyUsers, float skillLevel) override;
	void JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo) override;
	void GetSearchResults(kuList<lobbyConnectInfo_t>& searchResults) override;
	lobbyConnectInfo_t GetConnectInfo() override;
	void FillMsgWithPostConnectInfo(kuBitMsg& msg) override {}
	void PostConnectFromMsg(kuBitMsg& msg) override {}
	bool IsOwnerOfConnectInfo(const lobbyConnectInfo_t& connectInfo) const override;
	void Shutdown() override { state = STATE_SHUTDOWN; }
	void GetOwnerAddress(lobbyAddress_t& outAddr) override;
	void Pump() override {}
	void UpdateMatchParms(const kuMatchParameters& p) override {}
	void UpdateLobbySkill(float lobbySkill) override {}
	lobbyBackendState_t GetState() override { return state; }
	// A migration's new host announces its own address in its invites, not the old host's.
	void BecomeHost(int numInvites) override { isHost = true; }
	void FinishBecomeHost() override { isHost = true; }

	void SetBoundPort(int port) { boundPort = port; }

private:
	bool CanJoinLocalHost() const;
	int AnnouncedPort() const;

	const kuLobbyToSessionCB* sessionCB;
	int boundPort;
	lobbyBackendState_t state = STATE_INITIAL;
	netadr_t address;
};

#endif
