#ifndef SYS_SESSION_SESSIONPORT_H
#define SYS_SESSION_SESSIONPORT_H

// The address lobbies, peers and users are known by, and the session's one
// UDP port with its simulated loss (net_forceDrop). Main thread.

#include <cstdint>

#include "sys/NetAdr.h"
#include "sys/session/UDP.h"

class kuBitMsg;

struct lobbyAddress_t {
	lobbyAddress_t() : netAddr() {}

	// "name[:port]", a name look-up allowed; a text without its own port takes port.
	void InitFromIPandPort(const char* ip, int port);
	void InitFromNetadr(const netadr_t& netadr) { netAddr = netadr; }
	// One of the socket layer's ring of four texts.
	const char* ToString() const;
	bool UsingRelay() const { return false; }
	// Same kind and host; loopback addresses also by port. The flag is not used.
	bool Compare(const lobbyAddress_t& addr, bool ignoreSessionCheck = false) const;
	// The 12 bytes exactly as held: 32-bit type, four address bytes, 16-bit port, two reserved bytes.
	void WriteToMsg(kuBitMsg& msg) const;
	void ReadFromMsg(kuBitMsg& msg);

	netadr_t netAddr;
};

class kuNetSessionPort {
public:
	// The flag is not used.
	bool InitPort(int portNumber, bool useBackend);
	// One datagram from the socket; with net_forceDrop set, a datagram read may be discarded.
	bool ReadRawPacket(lobbyAddress_t& from, void* data, int& size, int maxSize);
	// One datagram to the socket; with net_forceDrop set, it may not be sent.
	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size);
	bool IsOpen() const { return UDP.IsOpen(); }
	void Close() { UDP.Close(); }
	int GetPort() const { return UDP.GetPort(); }

	// The last roll of a received datagram, 0 to 63.
	float forceDropRoll = 0.0f;

private:
	// Each direction has its own generator, seeded from the clock on first use; members, so
	// that two ports in one process roll apart.
	struct dropSeed_t {
		uint32_t seed = 0;
		bool seeded = false;
	};
	// True when net_forceDrop takes this datagram.
	static bool RollDrop(dropSeed_t& generator, int& roll);

	kuUDP UDP;
	dropSeed_t recvSeed;
	dropSeed_t sendSeed;
};

#endif
