#ifndef SYS_SESSION_UDP_H
#define SYS_SESSION_UDP_H

// The transport floor of the session: networking start-up with the table of
// local IPv4 interfaces, addresses and their text, one bound UDP socket
// (kuUDP), and an optional SOCKS5 relay for outgoing datagrams. Failures are
// printed and reported by a false or zero result; nothing here throws. One
// thread at a time (the session's).

#include "sys/NetAdr.h"

struct sockaddr_in;

// Fills the interface table once; later calls do nothing.
void Sys_InitNetworking();
void Sys_ShutdownNetworking();
int Sys_GetLocalIPCount();
// The dotted text of interface index, or null outside the table.
const char* Sys_GetLocalIP(int index);
// Loopback, or an IPv4 address inside a local interface's subnet.
bool Sys_IsLANAddress(const netadr_t& address);

// "name[:port]" with a dotted address or a host name; the port part must be
// 0..65535 (0 and none give port 0). False, leaving address as it was, when
// the text does not resolve.
bool Sys_StringToNetAdr(const char* text, netadr_t* address, bool doDNSResolve);
// One of a ring of four buffers: the four latest results stay valid.
const char* Sys_NetAdrToString(const netadr_t& address);
// Same kind and host (loopback: same port).
bool Sys_CompareNetAdrBase(const netadr_t& a, const netadr_t& b);
void Net_NetadrToSockadr(const netadr_t* address, sockaddr_in* s);
void Net_SockadrToNetadr(const sockaddr_in* s, netadr_t* address);
// The name of the last socket or look-up error ("ECONNREFUSED"), else "NO ERROR".
const char* NET_ErrorString();

// Waits up to timeout ms for the socket to become readable (a negative timeout: no wait).
bool Net_WaitForData(int socket, int timeout);
// A non-blocking UDP socket bound to net_interface (null, "" or "localhost": any) and
// port (-1: a free one); its handle, or 0.
int NET_IPSocket(const char* net_interface, int port, netadr_t* bound);
bool Net_GetUDPPacket(int socket, netadr_t& from, char* data, int& size, int maxSize);
void Net_SendUDPPacket(int socket, int length, const void* data, const netadr_t& to);

// Opens the SOCKS5 relay named by net_socksServer and net_socksPort for the
// local UDP port; from then on datagrams to NA_IP addresses go through it.
void NET_OpenSocks(int port);

class kuUDP {
public:
	kuUDP();
	virtual ~kuUDP();

	// Binds a non-blocking, broadcast-capable socket to every local address on
	// port (-1: any free port). Open an open one only after Close.
	bool InitForPort(int port);
	void Close();
	bool IsOpen() const { return netSocket > 0; }
	const netadr_t& GetAdr() const { return bound_to; }
	int GetPort() const { return bound_to.port; }

	// One waiting datagram, without blocking; false when none.
	bool GetPacket(netadr_t& from, void* data, int& size, int maxSize);
	// Waits up to timeout ms first.
	bool GetPacketBlocking(netadr_t& from, void* data, int& size, int maxSize, int timeout);
	void SendPacket(const netadr_t& to, const void* data, int size);

	int packetsRead;
	int bytesRead;
	int packetsWritten;
	int bytesWritten;

private:
	netadr_t bound_to;
	int netSocket;
	bool silent;
};

#endif
