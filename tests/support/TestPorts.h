#ifndef TESTS_SUPPORT_TESTPORTS_H
#define TESTS_SUPPORT_TESTPORTS_H

// Ports for tests that start engines or sessions on the loopback. Another program (an engine of a test run beside
// this one, which takes the default 27015 or a port the system hands out from 32768 up) may hold any port: a test
// that asks for a taken one gets another and never meets its peers. So a test takes its block of ports from its own
// range, starting at a slot its process picks, and passes over a block that is not free when asked or that holds
// the default port.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// Whether a UDP socket can take the port now.
inline bool kuPortIsFree(int port) {
	const int s = socket(AF_INET, SOCK_DGRAM, 0);
	if (s < 0) {
		return false;
	}
	sockaddr_in at = {};
	at.sin_family = AF_INET;
	at.sin_port = htons(static_cast<uint16_t>(port));
	at.sin_addr.s_addr = htonl(INADDR_ANY);
	const bool free = bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0;
	close(s);
	return free;
}

// The first of count ports in a row, free when asked: the blocks lie base, base + stride, ... (slots of them).
inline int kuFreePorts(int base, int slots, int stride, int count) {
	const int defaultPort = 27015;
	for (int tried = 0; tried < slots; tried++) {
		const int first = base + static_cast<int>((getpid() + tried) % slots) * stride;
		if (first <= defaultPort && defaultPort < first + count) {
			continue;
		}
		bool free = true;
		for (int i = 0; i < count && free; i++) {
			free = kuPortIsFree(first + i);
		}
		if (free) {
			return first;
		}
	}
	return base;
}

#endif
