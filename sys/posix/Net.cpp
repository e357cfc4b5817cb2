// The socket layer on BSD sockets.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "sys/session/UDP.h"

// Wraps IPv4 UDP sockets, address conversion and a SOCKS5 relay client, with failures logged by
// name. Sys_InitNetworking fills the interface table that Sys_IsLANAddress later tests against. A
// kuUDP object owns one non-blocking socket and passes its traffic through Net_GetUDPPacket and
// Net_SendUDPPacket. Once NET_OpenSocks has finished its handshake, those two functions add and
// remove the relay header, using the shared relay address and flag. Zero stands for "no socket"
// throughout, so a descriptor is usable only when it is above zero.
kuCVar net_socksServer("net_socksServer", "", CVAR_ARCHIVE | CVAR_STATIC, "");
kuCVar net_socksPort("net_socksPort", "1080", CVAR_ARCHIVE | CVAR_STATIC | CVAR_INTEGER, "");
kuCVar net_socksUsername("net_socksUsername", "", CVAR_ARCHIVE | CVAR_STATIC, "");
// Never archived: the configuration file would hold the password in the clear.
kuCVar net_socksPassword("net_socksPassword", "", CVAR_STATIC, "");
// A relay that accepts and never answers would otherwise hold the caller for ever.
kuCVar net_socksTimeout("net_socksTimeout", "10000", CVAR_ARCHIVE | CVAR_STATIC | CVAR_INTEGER,
                        "milliseconds the SOCKS relay has for each step of its handshake");
kuCVar net_ip("net_ip", "localhost", CVAR_STATIC | CVAR_NOTCHEAT, "local IP address");

namespace {

const int MAX_INTERFACES = 32;
// Bytes ahead of the payload in a relayed datagram: two reserved, one fragment number, one address
// type, four of IPv4 address and two of port.
const int SOCKS_HEADER_SIZE = 10;
const int SOCKS_BUFFER_SIZE = 4096;
// Caps each handshake message in both directions, and through that the combined length of user
// name and password.
const int SOCKS_HANDSHAKE_SIZE = 64;

// One local IPv4 interface. Address and mask are kept in host order so that Sys_IsLANAddress can
// compare them with an integer built by shifts.
struct netInterface_t {
	uint32_t ip;    // host order
	uint32_t mask;  // host order
	char addr[16];
};

bool networkingInitialized = false;
// Only the first num_interfaces entries are valid; Sys_InitNetworking resets the count and refills
// from the start.
netInterface_t netint[MAX_INTERFACES];
int num_interfaces = 0;

// True only after a complete handshake, so socksRelayAddr can be relied on whenever this is set.
bool usingSocks = false;
// The TCP control connection. It stays open after the handshake because a SOCKS5 relay ends the
// UDP association when this connection closes.
int socks_socket = 0;
sockaddr_in socksRelayAddr;
// Scratch space for outgoing relayed datagrams: header and payload must leave in a single sendto,
// so they are joined here first.
uint8_t socksBuf[SOCKS_BUFFER_SIZE];

// Four result buffers used in turn by Sys_NetAdrToString, so that one print call can format
// several addresses.
char addressText[4][64];
int addressIndex = 0;

// The last failed name look-up's code, for NET_ErrorString when errno says nothing.
thread_local int lookupError = 0;

struct errorName_t {
	int code;
	const char* name;
};

const errorName_t errnoNames[] = {
    {EINTR, "EINTR"},
    {EBADF, "EBADF"},
    {EACCES, "EACCES"},
    {EFAULT, "EFAULT"},
    {EINVAL, "EINVAL"},
    {EMFILE, "EMFILE"},
    {EWOULDBLOCK, "EWOULDBLOCK"},
    {EINPROGRESS, "EINPROGRESS"},
    {EALREADY, "EALREADY"},
    {ENOTSOCK, "ENOTSOCK"},
    {EDESTADDRREQ, "EDESTADDRREQ"},
    {EMSGSIZE, "EMSGSIZE"},
    {EPROTOTYPE, "EPROTOTYPE"},
    {ENOPROTOOPT, "ENOPROTOOPT"},
    {EPROTONOSUPPORT, "EPROTONOSUPPORT"},
    {ESOCKTNOSUPPORT, "ESOCKTNOSUPPORT"},
    {EOPNOTSUPP, "EOPNOTSUPP"},
    {EPFNOSUPPORT, "EPFNOSUPPORT"},
    {EAFNOSUPPORT, "EAFNOSUPPORT"},
    {EADDRINUSE, "EADDRINUSE"},
    {EADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {ENETDOWN, "ENETDOWN"},
    {ENETUNREACH, "ENETUNREACH"},
    {ENETRESET, "ENETRESET"},
    {ECONNABORTED, "ECONNABORTED"},
    {ECONNRESET, "ECONNRESET"},
    {ENOBUFS, "ENOBUFS"},
    {EISCONN, "EISCONN"},
    {ENOTCONN, "ENOTCONN"},
    {ESHUTDOWN, "ESHUTDOWN"},
    {ETOOMANYREFS, "ETOOMANYREFS"},
    {ETIMEDOUT, "ETIMEDOUT"},
    {ECONNREFUSED, "ECONNREFUSED"},
    {ELOOP, "ELOOP"},
    {ENAMETOOLONG, "ENAMETOOLONG"},
    {EHOSTDOWN, "EHOSTDOWN"},
    {EHOSTUNREACH, "EHOSTUNREACH"},
};

// getaddrinfo codes are a separate numbering from errno and need their own table.
const errorName_t lookupNames[] = {
    {EAI_NONAME, "EAI_NONAME"}, {EAI_AGAIN, "EAI_AGAIN"},   {EAI_FAIL, "EAI_FAIL"},
    {EAI_NODATA, "EAI_NODATA"}, {EAI_FAMILY, "EAI_FAMILY"}, {EAI_MEMORY, "EAI_MEMORY"},
};

// Linear search; null tells the caller that the code isn't in the table.
const char* NameOf(const errorName_t* table, int count, int code) {
	for (int i = 0; i < count; i++) {
		if (table[i].code == code) {
			return table[i].name;
		}
	}
	return nullptr;
}

// The IPv4 address of a host name or dotted text, in network order.
bool ResolveHost(const char* host, in_addr* result) {
	lookupError = 0;
	if (host[0] == '\0') {
		return false;
	}
	if (inet_pton(AF_INET, host, result) == 1) {
		return true;
	}
	addrinfo hints = {};
	hints.ai_family = AF_INET;
	// Naming one socket type keeps getaddrinfo from listing the same address once per type. The
	// result holds only an address, so NET_OpenSocks can use it for TCP as well.
	hints.ai_socktype = SOCK_DGRAM;
	addrinfo* list = nullptr;
	int code = getaddrinfo(host, nullptr, &hints, &list);
	if (code != 0 || list == nullptr) {
		// A success with an empty list is recorded as an unknown name, so the caller still has
		// something to report.
		lookupError = code != 0 ? code : EAI_NONAME;
		// NET_ErrorString consults errno first, so a stale value would hide the look-up code. With
		// EAI_SYSTEM the real cause is in errno and has to be kept.
		if (code != EAI_SYSTEM) {
			errno = 0;
		}
		return false;
	}
	bool found = false;
	for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
		if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
			*result = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
			found = true;
			break;
		}
	}
	freeaddrinfo(list);
	return found;
}

// Zero is the "none" value, so calling this before a control connection was ever opened does
// nothing.
void CloseSocket(int s) {
	if (s > 0) {
		close(s);
	}
}

// The relay's UDP header off a datagram that came back through it; false when it is not one.
bool StripSocksHeader(const sockaddr_in& sender, char* data, int& size, netadr_t& from) {
	// A datagram from another sender did not come through the relay: it is accepted as it stands,
	// and the caller keeps the sender as its origin.
	if (sender.sin_addr.s_addr != socksRelayAddr.sin_addr.s_addr || sender.sin_port != socksRelayAddr.sin_port) {
		return true;
	}
	const uint8_t* h = reinterpret_cast<const uint8_t*>(data);
	// The reserved bytes and fragment number must be zero and the address type 1 (IPv4). The size
	// test comes first, so the header bytes read are ones that arrived.
	if (size < SOCKS_HEADER_SIZE || h[0] != 0 || h[1] != 0 || h[2] != 0 || h[3] != 1) {
		kuLib::Printf("Net_GetUDPPacket: bad datagram from the SOCKS relay\n");
		return false;
	}
	sockaddr_in origin = {};
	origin.sin_family = AF_INET;
	// Address and port are already in network order in the header, as sockaddr_in wants them, so
	// they are copied without swapping.
	memcpy(&origin.sin_addr, h + 4, 4);
	memcpy(&origin.sin_port, h + 8, 2);
	Net_SockadrToNetadr(&origin, &from);
	size -= SOCKS_HEADER_SIZE;
	// Source and destination overlap, which memcpy does not allow. A 110-byte datagram ends as 100
	// bytes of payload at the start of the buffer.
	memmove(data, data + SOCKS_HEADER_SIZE, size);
	return true;
}

}  // namespace

/*
===============================================================================
    Start-up and interfaces
===============================================================================
*/

void Sys_InitNetworking() {
	// Repeated calls keep the existing table; it is rebuilt only after Sys_ShutdownNetworking has
	// cleared the flag.
	if (networkingInitialized) {
		return;
	}
	networkingInitialized = true;
	kuLib::Printf("Networking Initialized\n");
	num_interfaces = 0;

	ifaddrs* list = nullptr;
	bool foundLoopback = false;
	if (getifaddrs(&list) != 0) {
		kuLib::Printf("Sys_InitNetworking: getifaddrs failed (%s).\n", NET_ErrorString());
	} else {
		for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
			// getifaddrs may list interfaces without an address, and lists other families such as
			// IPv6, which this table can't hold.
			if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) {
				continue;
			}
			char addr[INET_ADDRSTRLEN] = "";
			char mask[INET_ADDRSTRLEN] = "0.0.0.0";
			in_addr ip = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
			in_addr netmask = {};
			if (a->ifa_netmask != nullptr && a->ifa_netmask->sa_family == AF_INET) {
				netmask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr;
			}
			inet_ntop(AF_INET, &ip, addr, sizeof(addr));
			inet_ntop(AF_INET, &netmask, mask, sizeof(mask));
			kuLib::Printf("Found interface: %s - ", a->ifa_name);
			if (kuStr::Icmp(addr, "127.0.0.1") == 0) {
				foundLoopback = true;
			}
			// A zero mask would make the test in Sys_IsLANAddress succeed for every IP address, so
			// such an interface must stay out of the table.
			if (netmask.s_addr == 0) {
				kuLib::Printf("%s NULL netmask - skipped\n", addr);
				continue;
			}
			kuLib::Printf("%s/%s\n", addr, mask);
			netInterface_t& entry = netint[num_interfaces];
			entry.ip = ntohl(ip.s_addr);
			entry.mask = ntohl(netmask.s_addr);
			kuStr::Copynz(entry.addr, addr, sizeof(entry.addr));
			num_interfaces++;
			// Checked right after the increment, so the next pass can't write beyond the last
			// entry. This early exit has to free the list itself.
			if (num_interfaces == MAX_INTERFACES) {
				kuLib::Printf("Sys_InitNetworking: MAX_INTERFACES(%d) hit.\n", MAX_INTERFACES);
				freeifaddrs(list);
				return;
			}
		}
		freeifaddrs(list);
	}
	if (foundLoopback) {
		return;
	}
	if (num_interfaces < MAX_INTERFACES) {
		kuLib::Printf("Sys_InitNetworking: adding loopback interface\n");
		netInterface_t& entry = netint[num_interfaces++];
		entry.ip = 0x7f000001;
		entry.mask = 0xff000000;
		entry.addr[0] = '\0';
	}
}

void Sys_ShutdownNetworking() {
	if (!networkingInitialized) {
		return;
	}
	networkingInitialized = false;
	if (usingSocks) {
		CloseSocket(socks_socket);
		socks_socket = 0;
		usingSocks = false;
	}
}

int Sys_GetLocalIPCount() {
	return num_interfaces;
}

// The pointer refers to the table itself and must not be freed; an index outside the table gives
// null.
const char* Sys_GetLocalIP(int index) {
	if (index < 0 || index >= num_interfaces) {
		return nullptr;
	}
	return netint[index].addr;
}

bool Sys_IsLANAddress(const netadr_t& address) {
	if (address.type == NA_LOOPBACK) {
		return true;
	}
	if (address.type != NA_IP) {
		return false;
	}
	// Builds a host-order integer from the bytes, to match the table. The casts come before the
	// shifts because a first byte of 128 or more would otherwise shift into the sign bit of an
	// int.
	uint32_t ip = (static_cast<uint32_t>(address.ip[0]) << 24) | (static_cast<uint32_t>(address.ip[1]) << 16) |
	              (static_cast<uint32_t>(address.ip[2]) << 8) | address.ip[3];
	for (int i = 0; i < num_interfaces; i++) {
		if (((ip ^ netint[i].ip) & netint[i].mask) == 0) {
			return true;
		}
	}
	return false;
}

/*
===============================================================================
    Addresses
===============================================================================
*/

void Net_NetadrToSockadr(const netadr_t* a, sockaddr_in* s) {
	memset(s, 0, sizeof(*s));
	if (a->type == NA_BROADCAST) {
		s->sin_family = AF_INET;
		// The broadcast address is all one bits, so it reads the same in either byte order.
		s->sin_addr.s_addr = INADDR_BROADCAST;
	} else if (a->type == NA_IP || a->type == NA_LOOPBACK) {
		s->sin_family = AF_INET;
		memcpy(&s->sin_addr, a->ip, 4);
	}
	s->sin_port = htons(a->port);
}

// Leaves the target untouched when the family isn't IPv4, so the caller must have given it a
// meaningful value beforehand.
void Net_SockadrToNetadr(const sockaddr_in* s, netadr_t* a) {
	if (s->sin_family != AF_INET) {
		return;
	}
	memcpy(a->ip, &s->sin_addr, 4);
	a->type = ntohl(s->sin_addr.s_addr) == INADDR_LOOPBACK ? NA_LOOPBACK : NA_IP;
	a->port = ntohs(s->sin_port);
	a->reserved = 0;
}

// Accepts "host" or "host:port", where host is a name or dotted text; without a port the result
// has port 0. The address is written only on success.
bool Sys_StringToNetAdr(const char* text, netadr_t* address, bool doDNSResolve) {
	(void)doDNSResolve;
	char host[256];
	kuStr::Copynz(host, text, sizeof(host));
	int port = 0;
	char* colon = strchr(host, ':');
	if (colon != nullptr) {
		*colon = '\0';
		const char* digits = colon + 1;
		// Whole decimal digits only: a port of 99999 must not wrap to another one.
		long value = 0;
		for (const char* p = digits; *p != '\0'; p++) {
			// Testing the value before adding a digit stops the loop soon after the limit is
			// passed, so a very long digit string can't overflow. The five digits of 99999 get
			// through the loop and are caught by the test after it.
			if (*p < '0' || *p > '9' || value > 65535) {
				return false;
			}
			value = value * 10 + (*p - '0');
		}
		if (value > 65535) {
			return false;
		}
		port = static_cast<int>(value);
	}
	in_addr ip;
	if (!ResolveHost(host, &ip)) {
		return false;
	}
	sockaddr_in s = {};
	s.sin_family = AF_INET;
	s.sin_addr = ip;
	s.sin_port = htons(static_cast<uint16_t>(port));
	Net_SockadrToNetadr(&s, address);
	return true;
}

// The text lives in a rotating static buffer: the fifth call overwrites the result of the first,
// so copy it if it must last longer.
const char* Sys_NetAdrToString(const netadr_t& a) {
	char* s = addressText[addressIndex];
	// The mask wraps the index from 3 back to 0 and works because the number of buffers is a power
	// of two.
	addressIndex = (addressIndex + 1) & 3;
	switch (a.type) {
		case NA_LOOPBACK:
		case NA_IP:
			snprintf(s, 64, "%i.%i.%i.%i:%i", a.ip[0], a.ip[1], a.ip[2], a.ip[3], a.port);
			break;
		case NA_BROADCAST:
			snprintf(s, 64, "BROADCAST");
			break;
		case NA_BAD:
			snprintf(s, 64, "BAD_IP");
			break;
		default:
			snprintf(s, 64, "WTF_UNKNOWN_IP_TYPE_%i", static_cast<int>(a.type));
			break;
	}
	return s;
}

// For NA_IP the ports are ignored, so two clients behind one address compare equal. Loopback
// addresses are told apart by port alone, and other types never match.
bool Sys_CompareNetAdrBase(const netadr_t& a, const netadr_t& b) {
	if (a.type != b.type) {
		return false;
	}
	if (a.type == NA_LOOPBACK) {
		return a.port == b.port;
	}
	if (a.type == NA_IP) {
		return memcmp(a.ip, b.ip, 4) == 0;
	}
	kuLib::Printf("Sys_CompareNetAdrBase: bad address type\n");
	return false;
}

// Reads errno, so it must be called before anything else can change it. A code in neither table
// also yields "NO ERROR".
const char* NET_ErrorString() {
	const char* name = NameOf(errnoNames, sizeof(errnoNames) / sizeof(errnoNames[0]), errno);
	if (name == nullptr && errno == 0 && lookupError != 0) {
		name = NameOf(lookupNames, sizeof(lookupNames) / sizeof(lookupNames[0]), lookupError);
		lookupError = 0;  // said once, right after the look-up that failed
	}
	return name != nullptr ? name : "NO ERROR";
}

/*
===============================================================================
    Sockets
===============================================================================
*/

bool Net_WaitForData(int socket, int timeout) {
	if (socket <= 0) {
		return false;
	}
	if (timeout < 0) {
		return true;
	}
	// FD_SET with a descriptor at or above FD_SETSIZE would write outside the set.
	if (socket >= FD_SETSIZE) {
		kuLib::Printf("Net_WaitForData select(): socket %d is beyond the set\n", socket);
		return false;
	}
	fd_set set;
	FD_ZERO(&set);
	FD_SET(socket, &set);
	timeval tv;
	tv.tv_sec = timeout / 1000;
	// The remainder becomes microseconds: 1500 ms is 1 second and 500000 microseconds.
	tv.tv_usec = (timeout % 1000) * 1000;
	int ret = select(socket + 1, &set, nullptr, nullptr, &tv);
	if (ret < 0) {
		kuLib::Printf("Net_WaitForData select(): %s\n", NET_ErrorString());
		return false;
	}
	return ret > 0;
}

// Returns a bound, non-blocking UDP socket, or 0 on failure with the descriptor closed again. Port
// -1 asks the system to choose a free port, which the caller can learn through bound.
int NET_IPSocket(const char* net_interface, int port, netadr_t* bound) {
	if (port != -1) {
		if (net_interface != nullptr) {
			kuLib::Printf("Opening IP socket: %s:%i\n", net_interface, port);
		} else {
			kuLib::Printf("Opening IP socket: localhost:%i\n", port);
		}
	}
	if (port < -1 || port > 65535) {
		kuLib::Printf("WARNING: UDP_OpenSocket: port %i is outside 0..65535\n", port);
		return 0;
	}
	int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	if (s < 0) {
		kuLib::Printf("WARNING: UDP_OpenSocket: socket: %s\n", NET_ErrorString());
		return 0;
	}
	int flags = fcntl(s, F_GETFL, 0);
	// Net_GetUDPPacket depends on this: with nothing queued, recvfrom must return at once instead
	// of stalling the caller.
	if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
		kuLib::Printf("WARNING: UDP_OpenSocket: ioctl FIONBIO: %s\n", NET_ErrorString());
		close(s);
		return 0;
	}
	int one = 1;
	// Without this option the system refuses a send to the broadcast address.
	if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) < 0) {
		kuLib::Printf("WARNING: UDP_OpenSocket: setsockopt SO_BROADCAST: %s\n", NET_ErrorString());
		close(s);
		return 0;
	}
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_ANY);
	// A null or empty name and "localhost" all leave the address at INADDR_ANY, which receives on
	// all interfaces rather than on loopback only.
	if (net_interface != nullptr && net_interface[0] != '\0' && kuStr::Icmp(net_interface, "localhost") != 0) {
		netadr_t a = {};
		if (!Sys_StringToNetAdr(net_interface, &a, true)) {
			kuLib::Printf("WARNING: UDP_OpenSocket: bind: %s\n", NET_ErrorString());
			close(s);
			return 0;
		}
		memcpy(&address.sin_addr, a.ip, 4);
	}
	address.sin_port = port == -1 ? 0 : htons(static_cast<uint16_t>(port));
	if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0) {
		kuLib::Printf("WARNING: UDP_OpenSocket: bind: %s\n", NET_ErrorString());
		close(s);
		return 0;
	}
	if (bound != nullptr) {
		sockaddr_in local = {};
		socklen_t length = sizeof(local);
		// Asks the socket for its address after bind, since a port chosen by the system is not
		// known before.
		if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) < 0) {
			common->Printf("ERROR: IPSocket: getsockname: %s\n", NET_ErrorString());
			close(s);
			return 0;
		}
		Net_SockadrToNetadr(&local, bound);
	}
	return s;
}

// Fetches one datagram without waiting. True means from, data and size describe an accepted
// packet; on false, from is unchanged, but data and size may have been overwritten.
bool Net_GetUDPPacket(int socket, netadr_t& from, char* data, int& size, int maxSize) {
	if (socket <= 0 || maxSize <= 0) {
		return false;
	}
	sockaddr_in sender = {};
	socklen_t length = sizeof(sender);
	// One byte more than asked shows a datagram too long for the caller.
	ssize_t ret = recvfrom(socket, data, maxSize, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &length);
	if (ret < 0) {
		// Nothing queued and an interrupted call are normal. ECONNREFUSED reports that an earlier
		// send met a closed port, not that this read is broken, so none of these is logged.
		if (errno == EWOULDBLOCK || errno == EAGAIN || errno == ECONNREFUSED || errno == EINTR) {
			return false;
		}
		kuLib::Printf("Net_GetUDPPacket: %s\n", NET_ErrorString());
		return false;
	}
	// Work on a copy, so a rejected datagram never changes the caller's address.
	netadr_t origin = from;
	Net_SockadrToNetadr(&sender, &origin);
	// MSG_TRUNC makes Linux return the datagram's real length even when only maxSize bytes were
	// stored. With maxSize 1400, a 1500-byte datagram returns 1500 and is dropped rather than
	// passed on cut short.
	if (ret > maxSize) {
		kuLib::Printf("Net_GetUDPPacket: oversize packet from %s\n", Sys_NetAdrToString(origin));
		return false;
	}
	size = static_cast<int>(ret);
	if (usingSocks && sender.sin_family == AF_INET && !StripSocksHeader(sender, data, size, origin)) {
		return false;
	}
	from = origin;
	return true;
}

void Net_SendUDPPacket(int socket, int length, const void* data, const netadr_t& to) {
	if (socket <= 0 || length < 0) {
		return;
	}
	if (to.port == 0 && to.type != NA_BAD) {
		// no one listens on port 0: the system would pick a meaning of its own
		kuLib::Printf("UDP sendto error - packet dropped: port 0 of %s\n", Sys_NetAdrToString(to));
		return;
	}
	sockaddr_in address;
	Net_NetadrToSockadr(&to, &address);
	ssize_t ret;
	// Only NA_IP traffic goes through the relay; loopback and broadcast are sent directly.
	if (usingSocks && to.type == NA_IP) {
		// Header and payload share the 4096-byte buffer, which leaves 4086 bytes for the payload.
		if (length > SOCKS_BUFFER_SIZE - SOCKS_HEADER_SIZE) {
			kuLib::Printf("UDP sendto error - packet of %i bytes too large for the SOCKS relay\n", length);
			return;
		}
		// The same header that StripSocksHeader expects, here naming the final destination:
		// reserved and fragment bytes zero, address type 1, then address and port in network
		// order.
		socksBuf[0] = 0;
		socksBuf[1] = 0;
		socksBuf[2] = 0;
		socksBuf[3] = 1;
		memcpy(socksBuf + 4, &address.sin_addr, 4);
		memcpy(socksBuf + 8, &address.sin_port, 2);
		if (length > 0) {
			memcpy(socksBuf + SOCKS_HEADER_SIZE, data, length);
		}
		ret = sendto(socket, socksBuf, length + SOCKS_HEADER_SIZE, 0,
		             reinterpret_cast<const sockaddr*>(&socksRelayAddr), sizeof(socksRelayAddr));
	} else {
		ret = sendto(socket, data, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
	}
	if (ret < 0) {
		if (to.type == NA_BROADCAST && errno == EADDRNOTAVAIL) {
			return;  // no broadcast-capable interface
		}
		kuLib::Printf("UDP sendto error - packet dropped: %s\n", NET_ErrorString());
	}
}

kuUDP::kuUDP() {
	packetsRead = 0;
	bytesRead = 0;
	packetsWritten = 0;
	bytesWritten = 0;
	bound_to = {};
	netSocket = 0;
	silent = false;
}

kuUDP::~kuUDP() {
	Close();
}

// On failure the object is put back to its unopened state, so the other methods see no socket.
bool kuUDP::InitForPort(int port) {
	netSocket = NET_IPSocket(nullptr, port, &bound_to);
	if (netSocket <= 0) {
		netSocket = 0;
		bound_to = {};
		return false;
	}
	return true;
}

// May be called repeatedly, as the destructor does after an explicit Close; clearing the
// descriptor prevents closing a number the system has since given to something else.
void kuUDP::Close() {
	if (netSocket > 0) {
		close(netSocket);
		netSocket = 0;
		bound_to = {};
	}
}

bool kuUDP::GetPacket(netadr_t& from, void* data, int& size, int maxSize) {
	if (!Net_GetUDPPacket(netSocket, from, static_cast<char*>(data), size, maxSize)) {
		return false;
	}
	packetsRead++;
	// Counted after any relay header has been removed, so the total is payload bytes only.
	bytesRead += size;
	return true;
}

// Waits up to timeout milliseconds for the socket to become readable. The read can still return
// false, for instance when the datagram is oversize.
bool kuUDP::GetPacketBlocking(netadr_t& from, void* data, int& size, int maxSize, int timeout) {
	if (!Net_WaitForData(netSocket, timeout)) {
		return false;
	}
	return GetPacket(from, data, size, maxSize);
}

void kuUDP::SendPacket(const netadr_t& to, const void* data, int size) {
	if (to.type == NA_BAD) {
		kuLib::Warning("kuUDP::SendPacket: bad address type NA_BAD - ignored");
		return;
	}
	// Counted before the test below, so the totals include packets that are held back because the
	// object is silent or has no socket.
	packetsWritten++;
	bytesWritten += size;
	if (silent || netSocket <= 0) {
		return;
	}
	Net_SendUDPPacket(netSocket, size, data, to);
}

/*
===============================================================================
    SOCKS5 relay
===============================================================================
*/

namespace {

bool SocksSend(const uint8_t* data, int length) {
	// MSG_NOSIGNAL turns a connection closed by the relay into an error return; otherwise SIGPIPE
	// would end the process. A partial send also counts as failure.
	if (send(socks_socket, data, length, MSG_NOSIGNAL) != length) {
		kuLib::Printf("NET_OpenSocks: send: %s\n", NET_ErrorString());
		return false;
	}
	return true;
}

// The buffer must hold SOCKS_HANDSHAKE_SIZE bytes. Negative means an error that is already logged;
// 0 means the relay closed the connection, which callers reject through their length checks.
int SocksReceive(uint8_t* buffer) {
	ssize_t len = recv(socks_socket, buffer, SOCKS_HANDSHAKE_SIZE, 0);
	// On this blocking socket these codes mean that the receive time-out ran out.
	if (len < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
		kuLib::Printf("NET_OpenSocks: recv: no answer within %i ms\n", net_socksTimeout.GetInteger());
	} else if (len < 0) {
		kuLib::Printf("NET_OpenSocks: recv: %s\n", NET_ErrorString());
	}
	return static_cast<int>(len);
}

// Bounds every send, receive and the connect of the control connection (Linux times connect by the
// send time-out).
void SocksSetTimeout(int milliseconds) {
	// A zero timeval would switch the time-out off altogether, so the shortest allowed wait is 1
	// ms.
	if (milliseconds <= 0) {
		milliseconds = 1;
	}
	timeval tv;
	tv.tv_sec = milliseconds / 1000;
	tv.tv_usec = (milliseconds % 1000) * 1000;
	setsockopt(socks_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	setsockopt(socks_socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

}  // namespace

// Runs the SOCKS5 handshake in order: agree on a method, log in if asked, then request a UDP
// relay. port is the local UDP port announced to the relay. Any failure returns with usingSocks
// false, so packets go out directly.
void NET_OpenSocks(int port) {
	usingSocks = false;
	kuLib::Printf("Opening connection to SOCKS server.\n");

	const char* username = net_socksUsername.GetString();
	const char* password = net_socksPassword.GetString();
	int userLength = static_cast<int>(strlen(username));
	int passLength = static_cast<int>(strlen(password));
	// The log-in message has three bytes besides the two strings: version and two lengths. 61
	// bytes of text therefore fill the 64-byte buffer exactly, and a longer pair would be written
	// past its end.
	if (userLength + passLength > SOCKS_HANDSHAKE_SIZE - 3) {
		kuLib::Printf("NET_OpenSocks: user name and password are too long (%i bytes together, at most %i)\n",
		              userLength + passLength, SOCKS_HANDSHAKE_SIZE - 3);
		return;
	}
	int serverPort = net_socksPort.GetInteger();
	if (serverPort < 1 || serverPort > 65535 || port < 0 || port > 65535) {
		kuLib::Printf("NET_OpenSocks: port %i is outside 1..65535\n",
		              serverPort < 1 || serverPort > 65535 ? serverPort : port);
		return;
	}

	// Drops the control connection of an earlier call before its descriptor is overwritten.
	CloseSocket(socks_socket);
	socks_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
	if (socks_socket < 0) {
		socks_socket = 0;
		kuLib::Printf("WARNING: NET_OpenSocks: socket: %s\n", NET_ErrorString());
		return;
	}
	in_addr serverIP;
	if (!ResolveHost(net_socksServer.GetString(), &serverIP)) {
		kuLib::Printf("WARNING: NET_OpenSocks: gethostbyname: %s\n", NET_ErrorString());
		return;
	}
	sockaddr_in server = {};
	server.sin_family = AF_INET;
	server.sin_addr = serverIP;
	server.sin_port = htons(static_cast<uint16_t>(serverPort));
	// Must come before connect, which would otherwise wait for the system's own, much longer
	// limit.
	SocksSetTimeout(net_socksTimeout.GetInteger());
	if (connect(socks_socket, reinterpret_cast<sockaddr*>(&server), sizeof(server)) < 0) {
		kuLib::Printf("NET_OpenSocks: connect: %s\n", NET_ErrorString());
		return;
	}

	bool credentials = userLength > 0 || passLength > 0;
	uint8_t buf[SOCKS_HANDSHAKE_SIZE];
	buf[0] = 5;
	// Offers "no authentication" (0) and "user name and password" (2) when there is something to
	// log in with, and otherwise only the former. The byte before the list is its length.
	if (credentials) {
		buf[1] = 2;
		buf[2] = 0;
		buf[3] = 2;
		if (!SocksSend(buf, 4)) {
			return;
		}
	} else {
		buf[1] = 1;
		buf[2] = 0;
		if (!SocksSend(buf, 3)) {
			return;
		}
	}
	int len = SocksReceive(buf);
	if (len < 0) {
		return;
	}
	if (len != 2 || buf[0] != 5) {
		kuLib::Printf("NET_OpenSocks: bad response\n");
		return;
	}
	// The relay answers with the method it picked; any other value, including 255 for "none
	// acceptable", ends the attempt.
	if (buf[1] != 0 && buf[1] != 2) {
		kuLib::Printf("NET_OpenSocks: request denied\n");
		return;
	}
	if (buf[1] == 2) {
		// The log-in step has its own version number, 1, not 5. For user "bob" and password "pw"
		// the message is 1, 3, the three letters, 2, the two letters: 8 bytes, which is 3 + 3 + 2.
		buf[0] = 1;
		buf[1] = static_cast<uint8_t>(userLength);
		memcpy(buf + 2, username, userLength);
		buf[2 + userLength] = static_cast<uint8_t>(passLength);
		memcpy(buf + 3 + userLength, password, passLength);
		if (!SocksSend(buf, 3 + userLength + passLength)) {
			return;
		}
		len = SocksReceive(buf);
		if (len < 0) {
			return;
		}
		if (len != 2 || buf[0] != 1) {
			kuLib::Printf("NET_OpenSocks: bad response\n");
			return;
		}
		if (buf[1] != 0) {
			kuLib::Printf("NET_OpenSocks: authentication failed\n");
			return;
		}
	}

	// Version 5, command 3 (UDP associate), a reserved zero and address type 1. The zero address
	// leaves the sending address open, since only the port is known here.
	buf[0] = 5;
	buf[1] = 3;
	buf[2] = 0;
	buf[3] = 1;
	memset(buf + 4, 0, 4);
	uint16_t localPort = htons(static_cast<uint16_t>(port));
	memcpy(buf + 8, &localPort, 2);
	if (!SocksSend(buf, 10)) {
		return;
	}
	len = SocksReceive(buf);
	if (len < 0) {
		return;
	}
	if (len < 2 || buf[0] != 5) {
		kuLib::Printf("NET_OpenSocks: bad response\n");
		return;
	}
	// Checked before the full length, so a short refusal is still reported with its code and not
	// as a malformed reply.
	if (buf[1] != 0) {
		kuLib::Printf("NET_OpenSocks: request denied: %i\n", buf[1]);
		return;
	}
	if (len < 10) {
		kuLib::Printf("NET_OpenSocks: bad response\n");
		return;
	}
	// The fixed offsets used below hold only for an IPv4 address; other address types have a
	// different length.
	if (buf[3] != 1) {
		kuLib::Printf("NET_OpenSocks: relay address is not IPV4: %i\n", buf[3]);
		return;
	}
	memset(&socksRelayAddr, 0, sizeof(socksRelayAddr));
	socksRelayAddr.sin_family = AF_INET;
	memcpy(&socksRelayAddr.sin_addr, buf + 4, 4);
	memcpy(&socksRelayAddr.sin_port, buf + 8, 2);
	if (socksRelayAddr.sin_addr.s_addr == INADDR_ANY) {
		socksRelayAddr.sin_addr = serverIP;  // "the same host as the control connection"
	}
	// Set last, when the relay address is complete, because from here on both packet functions act
	// on it.
	usingSocks = true;
}
