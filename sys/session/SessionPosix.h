#ifndef SYS_SESSION_SESSIONPOSIX_H
#define SYS_SESSION_SESSIONPOSIX_H

// The session of this platform: it creates the sign-in, save-game and
// achievement services, owns the session port with its traffic queues and
// the direct lobby backends, and answers "connect". A busy net_port is not an
// error: the second instance on a machine takes another port and may then
// join the first as a local host. Main thread.

#include <memory>

#include "sys/session/SessionLocal.h"
#include "sys/session/SessionPort.h"
#include "sys/session/SessionTraffic.h"

class kuSessionLocalPosix;

// What the lobby backends reach of the session.
class kuLobbyToSessionCBLocal final : public kuLobbyToSessionCB {
public:
	explicit kuLobbyToSessionCBLocal(kuSessionLocalPosix* session) : sessionLocalPosix(session) {}
	kuLobbyBackend* GetLobbyBackend(int type) const override;
	bool CanJoinLocalHost() const override;

private:
	kuSessionLocalPosix* sessionLocalPosix;
};

class kuSessionLocalPosix : public kuSessionLocal {
public:
	kuSessionLocalPosix();
	~kuSessionLocalPosix() override;

	void Initialize() override;
	void Shutdown() override;
	bool ProcessInputEvent(const struct sysEvent_t* event) override;
	void InitializeSoundRelatedSystems() override;
	void ShutdownSoundRelatedSystems() override;

	void HandlePackets() override;
	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) override;
	void PumpLobbies() override;
	kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skillLevel, int lobbyType) override;
	kuLobbyBackend* FindLobbyBackend(const kuMatchParameters& p, int numPartyUsers, float skillLevel,
	                                 int lobbyType) override;
	kuLobbyBackend* JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo, int lobbyType) override;
	void DestroyLobbyBackend(kuLobbyBackend* backend) override;
	void ClosePort() override { port.Close(); }
	float GetUpstreamDropRate() const override { return traffic.GetUpstreamDropRate(); }
	float GetUpstreamQueueRate() const override { return traffic.GetUpstreamQueueRate(); }
	int GetQueuedBytes() const override { return traffic.GetQueuedBytes(); }
	void DropQueuedPackets() override;
	void HandleServerQueryRequest(const lobbyAddress_t& remoteAddr, kuBitMsg& msg, int msgType) override;
	void HandleServerQueryAck(const lobbyAddress_t& remoteAddr, kuBitMsg& msg) override;
	// Broadcasts the server-list query; the answers are only printed, so the callback is never called.
	void ListServers(const kuCallback& callback) override;
	// No conversion between the two address forms on this platform.
	bool GetLobbyAddressFromNetAddress(const netadr_t& netAddr, lobbyAddress_t& outAddr) const { return false; }
	bool GetNetAddressFromLobbyAddress(const lobbyAddress_t& lobbyAddress, netadr_t& outNetAddr) const { return false; }

	// Opens the port on net_port, else on any free port (another instance holds net_port).
	void EnsurePort();
	kuNetSessionPort& GetPort();
	bool CanJoinLocalHost();
	kuLobbyBackend* GetLobbyBackend(int type) const { return type >= 0 && type < 3 ? lobbyBackends[type] : nullptr; }
	kuLobbyToSessionCB& GetLobbyToSessionCB() { return *lobbyToSessionCB; }

	// "connect <address[:port]>": joins the party at that address, port 27015 unless given.
	void Connect(const char* address);

private:
	kuLobbyBackend* NewBackend(int lobbyType);

	kuLobbyBackend* lobbyBackends[3] = {};
	kuNetSessionPort port;
	kuSessionTraffic traffic;
	bool canJoinLocalHost = false;
	std::unique_ptr<kuLobbyToSessionCBLocal> lobbyToSessionCB;
};

#endif
