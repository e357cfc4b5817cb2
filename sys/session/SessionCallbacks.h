#ifndef SYS_SESSION_SESSIONCALLBACKS_H
#define SYS_SESSION_SESSIONCALLBACKS_H

// The only way a lobby talks back to its session. Every operation has a
// neutral answer, so that a session (or a test) gives only what it uses.

#include <cstdint>

#include "sys/LobbyBackend.h"
#include "sys/Session.h"

class kuBitMsg;
class kuLobby;
class kuVoiceChatMgr;
struct lobbyAddress_t;

class kuSessionCallbacks {
public:
	virtual ~kuSessionCallbacks() {}
	virtual kuLobby* GetPartyLobby() { return nullptr; }
	virtual kuLobby* GetGameLobby() { return nullptr; }
	virtual kuLobby* GetActingGameStateLobby() { return nullptr; }
	virtual kuLobby* GetLobbyFromType(int lobbyType) { return nullptr; }
	virtual int GetUniquePlayerId() { return 0; }
	virtual kuSignInManagerBase* GetSignInManager() { return nullptr; }
	// The session's voice bookkeeping; null when it has none, and the lobby registers no talkers.
	virtual kuVoiceChatMgr* GetVoiceChat() { return nullptr; }
	// dedicated: the datagram belongs to the game-state lobby.
	virtual void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) {}

	virtual bool BecomingHost(kuLobby& lobby) { return true; }
	virtual void BecameHost(kuLobby& lobby) {}
	virtual bool BecomingPeer(kuLobby& lobby) { return false; }
	virtual void BecamePeer(kuLobby& lobby) {}
	virtual void FailedGameMigration(kuLobby& lobby) {}
	virtual void MigrationEnded(kuLobby& lobby) {}
	virtual void GoodbyeFromHost(kuLobby& lobby, int peer, const lobbyAddress_t& remoteAddress, int msgType) {}
	virtual uint32_t GetSessionOptions() { return 0; }
	virtual bool AnyPeerHasAddress(const lobbyAddress_t& remoteAddress) const { return false; }
	virtual sessionState_t GetState() const { return SESSION_IDLE; }
	virtual void ClearMigrationState() {}
	virtual void EndMatchInternal(bool premature) {}
	virtual void RecvLeaderboardStats(kuBitMsg& msg) {}
	virtual void ReceivedFullSnap() {}
	virtual void LeaveGameLobby() {}
	virtual void PrePickNewHost(kuLobby& lobby, bool forceMe, bool inviteOldHost) {}
	virtual bool PreMigrateInvite(kuLobby& lobby) { return true; }
	virtual void HandleOobVoiceAudio(const lobbyAddress_t& from, const kuBitMsg& msg) {}
	virtual void ConnectAndMoveToLobby(int lobbyType, const lobbyConnectInfo_t& connectInfo, bool waitForPartyOk) {}
	virtual void HandleServerQueryRequest(const lobbyAddress_t& remoteAddr, kuBitMsg& msg, int msgType) {}
	virtual void HandleServerQueryAck(const lobbyAddress_t& remoteAddr, kuBitMsg& msg) {}
	virtual void HandlePeerMatchParamUpdate(int peer, int msg) {}
	// The backends; null when the session has none, which fails the lobby's operation.
	virtual kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skillLevel, int lobbyType) {
		return nullptr;
	}
	virtual kuLobbyBackend* FindLobbyBackend(const kuMatchParameters& p, int numPartyUsers, float skillLevel,
	                                         int lobbyType) {
		return nullptr;
	}
	virtual kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo, int lobbyType) {
		return nullptr;
	}
	virtual void DestroyLobbyBackend(kuLobbyBackend* lobbyBackend) {}

	// What the network debug tables show of the session.
	virtual const char* GetStateString() const { return ""; }
	virtual int GetQueuedBytes() const { return 0; }
	virtual float GetUpstreamDropRate() const { return 0.0f; }
	virtual float GetUpstreamQueueRate() const { return 0.0f; }
};

#endif
