#ifndef SYS_NETADR_H
#define SYS_NETADR_H

// A network address of the socket layer: 12 bytes, all zero for NA_BAD.
// Only the type's low byte, the four address bytes and the port travel in
// bit messages.

#include <cstdint>

enum netadrType_t : int {
	NA_BAD = 0,        // no valid address
	NA_LOOPBACK = 1,   // 127.0.0.1
	NA_BROADCAST = 2,  // 255.255.255.255; ip is not used
	NA_IP = 3          // any other IPv4 address
};

struct netadr_t {
	netadrType_t type;
	uint8_t ip[4];      // first dotted number first
	uint16_t port;      // host order
	uint16_t reserved;  // padding, kept zero
};

static_assert(sizeof(netadr_t) == 12, "netadr_t travels as 12 raw bytes");

#endif
