/*
 * Checks address parsing and printing, conversion to socket structures, the interface table,
 * direct UDP traffic and the SOCKS5 path. The direct tests send between sockets on this host and
 * read results back through the packet counters, the returned sender address and the text gathered
 * in testCommon.prints. The relay tests run a scripted TestRelay on its own thread while the test
 * thread sets the console variables, calls NET_OpenSocks and sends datagrams. Networking, the
 * console variables and testCommon are shared between tests, so the relay fixture resets them and
 * tests clear testCommon before looking for a message.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "sys/session/UDP.h"
#include "tests/support/TestCommon.h"

// Every datagram stays on 127.0.0.1.

extern kuCVar net_socksPassword;
extern kuCVar net_socksUsername;

namespace {

netadr_t Loopback(uint16_t port, netadrType_t type = NA_LOOPBACK) {
	netadr_t a = {};
	a.type = type;
	a.ip[0] = 127;
	a.ip[3] = 1;
	a.port = port;
	return a;
}

// The octet parameters are uint8_t, so a wider argument keeps just its low byte. The interface
// test depends on this when it passes shifted 32-bit addresses.
netadr_t Ip(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3, uint16_t port = 0) {
	netadr_t a = {};
	a.type = NA_IP;
	a.ip[0] = a0;
	a.ip[1] = a1;
	a.ip[2] = a2;
	a.ip[3] = a3;
	a.port = port;
	return a;
}

TEST(UDPTest, TextToAddress) {
	struct Case {
		const char* text;
		bool ok;
		netadrType_t type;
		const char* back;
	} cases[] = {
	    {"192.168.1.5:27015", true, NA_IP, "192.168.1.5:27015"},
	    {"127.0.0.1", true, NA_LOOPBACK, "127.0.0.1:0"},
	    {"127.0.0.1:0", true, NA_LOOPBACK, "127.0.0.1:0"},
	    {"10.0.0.1:65535", true, NA_IP, "10.0.0.1:65535"},
	    {"127.0.0.2:1", true, NA_IP, "127.0.0.2:1"},  // only 127.0.0.1 is the loopback type
	    {"localhost:5", true, NA_LOOPBACK, "127.0.0.1:5"},
	    // a port that would wrap to another one, or is not a number
	    {"127.0.0.1:65536", false, NA_BAD, nullptr},
	    {"127.0.0.1:99999", false, NA_BAD, nullptr},
	    {"127.0.0.1:4294967297", false, NA_BAD, nullptr},
	    {"127.0.0.1:-1", false, NA_BAD, nullptr},
	    {"127.0.0.1:12x", false, NA_BAD, nullptr},
	    {"", false, NA_BAD, nullptr},
	    {":27015", false, NA_BAD, nullptr},
	    // a label longer than 63 characters is refused before any query leaves
	    {"a234567890123456789012345678901234567890123456789012345678901234567890.invalid", false, NA_BAD, nullptr},
	};
	for (const Case& c : cases) {
		netadr_t a = Ip(9, 9, 9, 9, 9);
		EXPECT_EQ(Sys_StringToNetAdr(c.text, &a, true), c.ok) << c.text;
		if (c.ok) {
			EXPECT_EQ(a.type, c.type) << c.text;
			EXPECT_STREQ(Sys_NetAdrToString(a), c.back);
			EXPECT_EQ(a.reserved, 0);
		} else {
			EXPECT_STREQ(Sys_NetAdrToString(a), "9.9.9.9:9") << "changed on failure: " << c.text;
		}
	}
}

TEST(UDPTest, PortsAtTheEndsOfTheRange) {
	// 1 and 65535 are ports; 65536 would wrap to 0 and is refused as text; nothing is sent to port 0
	struct Case {
		const char* text;
		bool parses;
		bool sent;
	} cases[] = {
	    {"127.0.0.1:0", true, false},
	    {"127.0.0.1:1", true, true},
	    {"127.0.0.1:65535", true, true},
	    {"127.0.0.1:65536", false, false},
	};
	Sys_InitNetworking();
	kuUDP udp;
	ASSERT_TRUE(udp.InitForPort(-1));
	for (const Case& c : cases) {
		netadr_t a = {};
		ASSERT_EQ(Sys_StringToNetAdr(c.text, &a, true), c.parses) << c.text;
		if (!c.parses) {
			continue;
		}
		testCommon.Clear();
		udp.SendPacket(a, "x", 1);
		// Whether the datagram went out is read from the absence of the drop message. For port 0
		// the message is found, so the left side is false and matches sent == false.
		EXPECT_EQ(testCommon.prints.find("packet dropped: port 0") == std::string::npos, c.sent)
		    << c.text << ": " << testCommon.prints;
	}
}

TEST(UDPTest, AddressToTextRingOfFour) {
	netadr_t bad = {};
	netadr_t broadcast = {};
	broadcast.type = NA_BROADCAST;
	netadr_t odd = {};
	// A type outside the known values must still give printable text, with its number at the end.
	odd.type = static_cast<netadrType_t>(7);
	const char* first = Sys_NetAdrToString(bad);
	const char* second = Sys_NetAdrToString(broadcast);
	const char* third = Sys_NetAdrToString(odd);
	const char* fourth = Sys_NetAdrToString(Ip(1, 2, 3, 4, 5));
	EXPECT_STREQ(first, "BAD_IP");
	EXPECT_STREQ(second, "BROADCAST");
	EXPECT_STREQ(third, "WTF_UNKNOWN_IP_TYPE_7");
	EXPECT_STREQ(fourth, "1.2.3.4:5");
	// The fifth conversion reuses the buffer of the first, so from here on first reads as the new
	// address. A returned pointer keeps its text through three further conversions, not four.
	const char* fifth = Sys_NetAdrToString(Loopback(80));
	EXPECT_EQ(fifth, first);
	EXPECT_STREQ(second, "BROADCAST");  // the other three still hold
}

// The rows pin down the rule: types must match, the port counts for loopback addresses but not for
// NA_IP ones, and two broadcast addresses are not equal even when identical.
TEST(UDPTest, CompareBase) {
	netadr_t broadcast = {};
	broadcast.type = NA_BROADCAST;
	struct Case {
		netadr_t a, b;
		bool same;
	} cases[] = {
	    {Loopback(1), Loopback(1), true},
	    {Loopback(1), Loopback(2), false},
	    {Ip(10, 0, 0, 1, 1), Ip(10, 0, 0, 1, 2), true},
	    {Ip(10, 0, 0, 1, 1), Ip(10, 0, 0, 2, 1), false},
	    {Loopback(1), Loopback(1, NA_IP), false},
	    {broadcast, broadcast, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Sys_CompareNetAdrBase(c.a, c.b), c.same) << Sys_NetAdrToString(c.a) << " " << Sys_NetAdrToString(c.b);
	}
}

TEST(UDPTest, SocketAddressConversions) {
	sockaddr_in s;
	netadr_t ten = Ip(10, 1, 2, 3, 27015);
	Net_NetadrToSockadr(&ten, &s);
	EXPECT_EQ(s.sin_family, AF_INET);
	EXPECT_EQ(ntohl(s.sin_addr.s_addr), 0x0a010203u);
	EXPECT_EQ(ntohs(s.sin_port), 27015);
	netadr_t broadcast = {};
	broadcast.type = NA_BROADCAST;
	broadcast.port = 9;
	Net_NetadrToSockadr(&broadcast, &s);
	EXPECT_EQ(s.sin_addr.s_addr, INADDR_BROADCAST);
	// A zeroed address has type NA_BAD. The structure still carries the earlier conversions, so a
	// family of 0 shows that it is reset for a bad address rather than left alone.
	netadr_t bad = {};
	Net_NetadrToSockadr(&bad, &s);
	EXPECT_EQ(s.sin_family, 0);

	netadr_t back = Ip(1, 1, 1, 1);
	s.sin_family = AF_INET6;
	Net_SockadrToNetadr(&s, &back);
	EXPECT_STREQ(Sys_NetAdrToString(back), "1.1.1.1:0");  // other families leave it
}

TEST(UDPTest, ErrorNames) {
	netadr_t a = {};
	ASSERT_TRUE(Sys_StringToNetAdr("127.0.0.1", &a, true));  // no look-up error left over
	struct Case {
		int code;
		const char* name;
	} cases[] = {{ECONNREFUSED, "ECONNREFUSED"},
	             {EAGAIN, "EWOULDBLOCK"},
	             {EADDRINUSE, "EADDRINUSE"},
	             {0, "NO ERROR"},
	             {ENOENT, "NO ERROR"}};
	for (const Case& c : cases) {
		// Set directly before the call, because library calls made in between, such as those that
		// print a failure, may change errno. Codes without a name of their own, such as ENOENT,
		// must read as NO ERROR.
		errno = c.code;
		EXPECT_STREQ(NET_ErrorString(), c.name);
	}
}

// The table holds what `ip -4 addr` lists, and the LAN test follows its masks.
TEST(UDPTest, InterfaceTableAgreesWithTheSystem) {
	Sys_InitNetworking();
	Sys_InitNetworking();  // a second call changes nothing
	std::set<std::string> table;
	for (int i = 0; i < Sys_GetLocalIPCount(); i++) {
		table.insert(Sys_GetLocalIP(i));
	}
	EXPECT_EQ(Sys_GetLocalIP(-1), nullptr);
	EXPECT_EQ(Sys_GetLocalIP(Sys_GetLocalIPCount()), nullptr);

	// The shell starts even when the ip tool is missing, so popen succeeds and the output is
	// merely empty. That case is caught further down by the empty set, which skips the test.
	FILE* p = popen("ip -4 -o addr 2>/dev/null", "r");
	ASSERT_NE(p, nullptr);
	std::set<std::string> listed;
	std::vector<std::pair<uint32_t, int>> subnets;
	char line[512];
	while (fgets(line, sizeof(line), p) != nullptr) {
		char address[64];
		int prefix = 0;
		const char* inet = strstr(line, " inet ");
		// The spaces around inet keep inet6 lines out. A width of 63 leaves room for the
		// terminator in address, and a result of 2 demands both the address and its prefix length.
		if (inet != nullptr && sscanf(inet, " inet %63[0-9.]/%d", address, &prefix) == 2) {
			listed.insert(address);
			in_addr a;
			inet_pton(AF_INET, address, &a);
			subnets.emplace_back(ntohl(a.s_addr), prefix);
		}
	}
	pclose(p);
	if (listed.empty()) {
		GTEST_SKIP() << "no ip tool";
	}
	EXPECT_EQ(table, listed);
	EXPECT_TRUE(listed.count("127.0.0.1"));  // so no loopback entry was added

	for (auto [ip, prefix] : subnets) {
		// A /0 would need a shift by 32 bits below, which is undefined for a 32-bit value, and a
		// /32 has no host bit to flip.
		if (prefix == 0 || prefix >= 32) {
			continue;
		}
		uint32_t inside = ip ^ 1u;                      // flips a host bit only
		uint32_t outside = ip ^ (1u << (32 - prefix));  // flips the lowest network bit
		netadr_t in = Ip(inside >> 24, inside >> 16, inside >> 8, inside);
		netadr_t out = Ip(outside >> 24, outside >> 16, outside >> 8, outside);
		EXPECT_TRUE(Sys_IsLANAddress(in)) << Sys_NetAdrToString(in);
		// An address just outside one subnet can lie within that of another interface, so the
		// expected answer is worked out against the whole list instead of being assumed false.
		bool outsideIsLocal = false;
		for (auto [other, otherPrefix] : subnets) {
			// A /24 gives 0xffffff00. Prefix 0 is handled apart because shifting by 32 is
			// undefined; its mask of 0 matches every address.
			uint32_t mask = otherPrefix == 0 ? 0 : ~0u << (32 - otherPrefix);
			outsideIsLocal |= ((outside ^ other) & mask) == 0;
		}
		EXPECT_EQ(Sys_IsLANAddress(out), outsideIsLocal) << Sys_NetAdrToString(out);
	}
	netadr_t broadcast = {};
	broadcast.type = NA_BROADCAST;
	EXPECT_FALSE(Sys_IsLANAddress(broadcast));
	EXPECT_TRUE(Sys_IsLANAddress(Loopback(1234)));
	netadr_t bad = {};
	EXPECT_FALSE(Sys_IsLANAddress(bad));
}

TEST(UDPTest, TwoSocketsExchangeDatagrams) {
	kuUDP a, b;
	ASSERT_TRUE(a.InitForPort(-1));
	ASSERT_TRUE(b.InitForPort(-1));
	EXPECT_NE(a.GetPort(), 0);
	EXPECT_NE(a.GetPort(), b.GetPort());
	EXPECT_EQ(a.GetAdr().type, NA_IP);  // 0.0.0.0 with the real port

	// Each datagram is received before the next is sent, so the order is fixed and the counters
	// below have exact values.
	for (int i = 0; i < 3; i++) {
		std::string text = "datagram " + std::to_string(i);
		a.SendPacket(Loopback(b.GetPort()), text.data(), static_cast<int>(text.size()));
		char buffer[64];
		int size = 0;
		netadr_t from = {};
		ASSERT_TRUE(b.GetPacketBlocking(from, buffer, size, sizeof(buffer), 2000)) << i;
		// The string is built from buffer and size, so the comparison covers the exact length and
		// needs no terminator after the payload.
		EXPECT_EQ(std::string(buffer, size), text);
		EXPECT_EQ(from.type, NA_LOOPBACK);
		EXPECT_EQ(from.port, a.GetPort());
	}
	EXPECT_EQ(a.packetsWritten, 3);
	EXPECT_EQ(b.packetsRead, 3);
	EXPECT_EQ(b.bytesRead, a.bytesWritten);

	// Nothing waiting: false at once, also for a negative timeout.
	char buffer[64];
	int size = 0;
	netadr_t from = {};
	EXPECT_FALSE(b.GetPacket(from, buffer, size, sizeof(buffer)));
	EXPECT_FALSE(b.GetPacketBlocking(from, buffer, size, sizeof(buffer), -1));
	EXPECT_FALSE(b.GetPacketBlocking(from, buffer, size, sizeof(buffer), 20));

	// A datagram longer than the caller's room is dropped with a print.
	testCommon.Clear();
	std::string big(100, 'x');
	a.SendPacket(Loopback(b.GetPort()), big.data(), 100);
	// The room passed is 50, less than the real 64 bytes of buffer, and the datagram has 100. It
	// arrives and is consumed, yet the call returns false and packetsRead stays at 3.
	EXPECT_FALSE(b.GetPacketBlocking(from, buffer, size, 50, 2000));
	EXPECT_NE(testCommon.prints.find("Net_GetUDPPacket: oversize packet from 127.0.0.1:"), std::string::npos);
	EXPECT_EQ(b.packetsRead, 3);
}

TEST(UDPTest, BusyPortAndClosedSockets) {
	kuUDP a, b;
	ASSERT_TRUE(a.InitForPort(-1));
	testCommon.Clear();
	// The port is still held by a, so the bind must fail and leave b closed, with its address
	// reported as NA_BAD.
	EXPECT_FALSE(b.InitForPort(a.GetPort()));
	EXPECT_FALSE(b.IsOpen());
	EXPECT_EQ(b.GetAdr().type, NA_BAD);
	EXPECT_NE(testCommon.prints.find("WARNING: UDP_OpenSocket: bind: EADDRINUSE"), std::string::npos)
	    << testCommon.prints;

	// Sending to NA_BAD warns and counts nothing; a closed socket counts and sends nothing.
	testCommon.Clear();
	netadr_t bad = {};
	a.SendPacket(bad, "x", 1);
	EXPECT_EQ(a.packetsWritten, 0);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "kuUDP::SendPacket: bad address type NA_BAD - ignored");
	// b has no socket after the failed bind. Its counter still goes up to 1, while the wait on a
	// below confirms that nothing arrived.
	b.SendPacket(Loopback(a.GetPort()), "y", 1);
	EXPECT_EQ(b.packetsWritten, 1);
	char buffer[8];
	int size = 0;
	netadr_t from = {};
	EXPECT_FALSE(a.GetPacketBlocking(from, buffer, size, sizeof(buffer), 50));

	a.Close();
	EXPECT_FALSE(a.IsOpen());
	EXPECT_FALSE(a.GetPacket(from, buffer, size, sizeof(buffer)));
	EXPECT_FALSE(Net_WaitForData(0, 10));
}

/*
===============================================================================
    SOCKS5 relay
===============================================================================
*/

// A small SOCKS5 relay on 127.0.0.1 for one client, with a UDP echo behind it.
class TestRelay {
public:
	// The defaults describe a relay that cooperates and wants no login. A test changes the fields
	// for the stage it wants to alter, and Serve reads them as the handshake goes on.
	struct Script {
		uint8_t version = 5;
		uint8_t method = 0;  // the method chosen
		std::string user, password;
		uint8_t reply = 0;  // the associate's reply code
		uint8_t addressType = 1;
		bool zeroAddress = false;      // answer 0.0.0.0: "the control connection's host"
		bool fragmentedReply = false;  // wrap the echo as a fragment, which nobody reassembles
	};

	// The sockets are bound to ports picked by the system, and the listener is listening, before
	// the thread starts. A test can therefore use port and echoPort() as soon as the object
	// exists, without waiting for Run.
	explicit TestRelay(const Script& script) : script(script) {
		listener = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in a = Local(0);
		bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
		listen(listener, 1);
		port = PortOf(listener);
		relayUdp = UdpSocket();
		echo = UdpSocket();
		outbound = UdpSocket();
		thread = std::thread([this] { Run(); });
	}
	~TestRelay() {
		// Joined first because Run and Serve still use these sockets. The receive time-outs on
		// them keep the join from blocking for ever when a client stops half-way.
		thread.join();
		close(listener);
		close(relayUdp);
		close(echo);
		close(outbound);
	}

	int port;
	int echoPort() const { return PortOf(echo); }
	// The raw bytes received at each stage, for comparison with the expected messages. A vector
	// stays empty when the exchange ends before its stage.
	std::vector<uint8_t> greeting, auth, associate, relayed;

public:
	static sockaddr_in Local(int port) {
		sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		a.sin_port = htons(static_cast<uint16_t>(port));
		return a;
	}
	// Needed because the sockets are bound to port 0: the number the system chose can only be
	// asked for afterwards. The result is in host order.
	static int PortOf(int s) {
		sockaddr_in a = {};
		socklen_t len = sizeof(a);
		getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
		return ntohs(a.sin_port);
	}
	static int UdpSocket() {
		int s = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in a = Local(0);
		bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
		// After two seconds without a datagram a receive fails, and Serve returns instead of
		// hanging the destructor's join.
		timeval tv = {2, 0};
		setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		return s;
	}

private:
	// One recv call is taken as one whole client message. A time-out, an error or a closed
	// connection gives an empty vector.
	static std::vector<uint8_t> Recv(int s) {
		uint8_t buf[512];
		ssize_t n = recv(s, buf, sizeof(buf), 0);
		return std::vector<uint8_t>(buf, buf + (n > 0 ? n : 0));
	}

	void Run() {
		timeval tv = {3, 0};
		setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		int c = accept(listener, nullptr, nullptr);
		if (c < 0) {
			return;  // the client refused before connecting
		}
		setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		Serve(c);
		close(c);
	}

	// Walks through method choice, optional login, associate request and a single datagram. Every
	// early return ends the exchange, after which Run closes the control connection.
	void Serve(int c) {
		greeting = Recv(c);
		uint8_t choice[2] = {script.version, script.method};
		// The client may already have hung up. MSG_NOSIGNAL turns that into a failed send instead
		// of a SIGPIPE that would end the test program.
		send(c, choice, 2, MSG_NOSIGNAL);
		if (script.version != 5 || (script.method != 0 && script.method != 2)) {
			return;
		}
		if (script.method == 2) {
			auth = Recv(c);
			// The login message is a version byte of 1, then the name and the password, each after
			// its length. For player and secret that is 1, 6, player, 6, secret: 15 bytes.
			// Comparing it whole checks the layout as well as the credentials.
			std::vector<uint8_t> expected = {1, static_cast<uint8_t>(script.user.size())};
			expected.insert(expected.end(), script.user.begin(), script.user.end());
			expected.push_back(static_cast<uint8_t>(script.password.size()));
			expected.insert(expected.end(), script.password.begin(), script.password.end());
			uint8_t status[2] = {1, static_cast<uint8_t>(auth == expected ? 0 : 1)};
			send(c, status, 2, MSG_NOSIGNAL);
			if (status[1] != 0) {
				return;
			}
		}
		associate = Recv(c);
		uint16_t udpPort = htons(static_cast<uint16_t>(PortOf(relayUdp)));
		// Version, reply code, reserved byte, address type, four address bytes and two port bytes.
		// The message keeps this ten-byte shape even when the script claims another address type,
		// as the client is expected to stop at the type.
		uint8_t answer[10] = {5, script.reply, 0, script.addressType, 127, 0, 0, 1, 0, 0};
		if (script.zeroAddress) {
			memset(answer + 4, 0, 4);
		}
		memcpy(answer + 8, &udpPort, 2);
		send(c, answer, 10, MSG_NOSIGNAL);
		if (script.reply != 0 || script.addressType != 1) {
			return;
		}
		// One datagram through: client -> relay -> echo -> relay -> client.
		uint8_t buf[5000];
		sockaddr_in client = {};
		socklen_t len = sizeof(client);
		ssize_t n = recvfrom(relayUdp, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&client), &len);
		// The relay header takes ten bytes: two reserved, fragment number, address type, four of
		// address and two of port. Anything shorter cannot name a target.
		if (n < 10) {
			return;
		}
		// Copied now because buf is reused below for the echoed payload and the reply header.
		relayed.assign(buf, buf + n);
		sockaddr_in target = {};
		target.sin_family = AF_INET;
		// Address and port are in network order both in the header and in sockaddr_in, so they are
		// copied without swapping.
		memcpy(&target.sin_addr, buf + 4, 4);
		memcpy(&target.sin_port, buf + 8, 2);
		if (target.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
			return;  // never anywhere but loopback
		}
		// Sent from a socket of its own so that the echo's answer comes back to outbound and does
		// not mix with client datagrams on relayUdp. The payload stays at offset 10 throughout,
		// leaving the first ten bytes free for the reply header.
		sendto(outbound, buf + 10, n - 10, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
		sockaddr_in from = {};
		len = sizeof(from);
		ssize_t e = recvfrom(echo, buf + 10, sizeof(buf) - 10, 0, reinterpret_cast<sockaddr*>(&from), &len);
		if (e < 0) {
			return;
		}
		sendto(echo, buf + 10, e, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
		e = recv(outbound, buf + 10, sizeof(buf) - 10, 0);
		if (e < 0) {
			return;
		}
		// The reply wrapped in the relay's header naming the echo as its sender.
		buf[0] = buf[1] = 0;
		buf[2] = script.fragmentedReply ? 1 : 0;
		buf[3] = 1;
		memcpy(buf + 4, &target.sin_addr, 4);
		memcpy(buf + 8, &target.sin_port, 2);
		// Goes out from relayUdp, the port announced in the associate answer, to the address the
		// client's datagram came from. For ping! it is 10 + 5 = 15 bytes.
		sendto(relayUdp, buf, e + 10, 0, reinterpret_cast<sockaddr*>(&client), sizeof(client));
	}

	Script script;
	int listener, relayUdp, echo, outbound;
	std::thread thread;
};

class UDPRelayTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		Sys_InitNetworking();
	}
	// An open relay belongs to the networking state, not to a kuUDP, so it would carry over into
	// later tests. Networking is started again because those tests may expect it to be up.
	void TearDown() override {
		Sys_ShutdownNetworking();  // closes the relay
		Sys_InitNetworking();
		cvarSystem->SetCVarString("net_socksServer", "");
		cvarSystem->SetCVarString("net_socksUsername", "");
		cvarSystem->SetCVarString("net_socksPassword", "");
		cvarSystem->SetCVarInteger("net_socksPort", 1080);
	}
	// Must come before NET_OpenSocks, which takes the server, port and credentials from these
	// variables.
	void Point(const TestRelay& relay, const char* user = "", const char* password = "") {
		cvarSystem->SetCVarString("net_socksServer", "127.0.0.1");
		cvarSystem->SetCVarInteger("net_socksPort", relay.port);
		cvarSystem->SetCVarString("net_socksUsername", user);
		cvarSystem->SetCVarString("net_socksPassword", password);
	}
	// A datagram to the echo as an ordinary address, so that it takes the relay.
	std::string RoundTrip(kuUDP& udp, int echoPort, netadr_t* from) {
		udp.SendPacket(Loopback(static_cast<uint16_t>(echoPort), NA_IP), "ping!", 5);
		char buffer[64];
		int size = 0;
		// An empty string stands for nothing received. It cannot be confused with an echo, since
		// the payload sent is not empty.
		if (!udp.GetPacketBlocking(*from, buffer, size, sizeof(buffer), 3000)) {
			return "";
		}
		return std::string(buffer, size);
	}
};

TEST_F(UDPRelayTest, DatagramsGoThroughTheRelay) {
	struct Case {
		const char* user;
		const char* password;
		bool zeroAddress;
	} cases[] = {{"", "", false}, {"player", "secret", false}, {"", "pw", true}};
	for (const Case& c : cases) {
		TestRelay::Script script;
		// Either a name or a password is enough to ask for the login method, so the row with an
		// empty name and the password pw also uses method 2.
		script.method = c.user[0] || c.password[0] ? 2 : 0;
		script.user = c.user;
		script.password = c.password;
		script.zeroAddress = c.zeroAddress;
		kuUDP udp;
		ASSERT_TRUE(udp.InitForPort(-1));
		netadr_t from = {};
		std::string echoed;
		std::vector<uint8_t> greeting, associate, relayed;
		int echoPort = 0;
		{
			// The inner scope ends the relay and joins its thread before the results are checked,
			// while udp lives on for the direct sends below.
			TestRelay relay(script);
			echoPort = relay.echoPort();
			Point(relay, c.user, c.password);
			NET_OpenSocks(udp.GetPort());
			echoed = RoundTrip(udp, echoPort, &from);
			greeting = relay.greeting;
			associate = relay.associate;
			relayed = relay.relayed;
		}
		// The greeting is the version, the number of methods and the methods. With credentials the
		// client offers both 0 and 2; without them it offers just 0.
		EXPECT_EQ(greeting, script.method == 2 ? (std::vector<uint8_t>{5, 2, 0, 2}) : (std::vector<uint8_t>{5, 1, 0}));
		uint16_t p = static_cast<uint16_t>(udp.GetPort());
		// Command 3 asks for a UDP association. The address is left zero and the port follows high
		// byte first: port 40000 would appear as 156, 64.
		EXPECT_EQ(associate, (std::vector<uint8_t>{5, 3, 0, 1, 0, 0, 0, 0, static_cast<uint8_t>(p >> 8),
		                                           static_cast<uint8_t>(p)}));
		ASSERT_EQ(relayed.size(), 15u);
		EXPECT_EQ(std::vector<uint8_t>(relayed.begin(), relayed.begin() + 8),
		          (std::vector<uint8_t>{0, 0, 0, 1, 127, 0, 0, 1}));
		EXPECT_EQ(relayed[8] * 256 + relayed[9], echoPort);
		// Back without the relay's header, from the echo.
		EXPECT_EQ(echoed, "ping!") << testCommon.prints;
		EXPECT_EQ(from.port, echoPort);
		EXPECT_EQ(from.type, NA_LOOPBACK);

		// Loopback-typed datagrams never take the relay.
		kuUDP direct;
		ASSERT_TRUE(direct.InitForPort(-1));
		udp.SendPacket(Loopback(direct.GetPort()), "d", 1);
		char buffer[8];
		int size = 0;
		EXPECT_TRUE(direct.GetPacketBlocking(from, buffer, size, sizeof(buffer), 2000));
		// Too long for the relay's buffer: refused with a print, nothing sent.
		testCommon.Clear();
		// With the ten-byte header this comes to 4097 bytes. The relay thread has already
		// finished, but the client side keeps using the relay until networking is shut down, so
		// the size check still applies.
		std::vector<char> big(4087, 'b');
		udp.SendPacket(Loopback(direct.GetPort(), NA_IP), big.data(), 4087);
		EXPECT_NE(testCommon.prints.find("too large for the SOCKS relay"), std::string::npos);

		// Drops the relay so that the next row starts its own handshake from a clean state.
		Sys_ShutdownNetworking();
		Sys_InitNetworking();
	}
}

TEST_F(UDPRelayTest, BadDatagramFromTheRelayIsDropped) {
	TestRelay::Script script;
	script.fragmentedReply = true;
	kuUDP udp;
	ASSERT_TRUE(udp.InitForPort(-1));
	netadr_t from = {};
	std::string echoed = "unset";
	{
		TestRelay relay(script);
		Point(relay);
		NET_OpenSocks(udp.GetPort());
		echoed = RoundTrip(udp, relay.echoPort(), &from);
	}
	EXPECT_EQ(echoed, "");
	EXPECT_EQ(udp.packetsRead, 0);
	EXPECT_NE(testCommon.prints.find("Net_GetUDPPacket: bad datagram from the SOCKS relay"), std::string::npos)
	    << testCommon.prints;
}

TEST_F(UDPRelayTest, ARelayThatNeverAnswersIsGivenUpAfterTheTimeOut) {
	// a listener that takes the connection and says nothing
	const int listener = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a = TestRelay::Local(0);
	ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
	// Nothing calls accept. The system completes the connection from the backlog, so connect
	// succeeds and the client is left waiting in its first recv.
	ASSERT_EQ(listen(listener, 1), 0);
	cvarSystem->SetCVarString("net_socksServer", "127.0.0.1");
	cvarSystem->SetCVarInteger("net_socksPort", TestRelay::PortOf(listener));
	cvarSystem->SetCVarInteger("net_socksTimeout", 100);
	kuUDP udp;
	ASSERT_TRUE(udp.InitForPort(-1));
	// on this thread, where prints are gathered; a watchdog ends the program should it wait for ever
	std::promise<void> done;
	// Waits on a future instead of sleeping, so it ends as soon as the promise is set. set_value
	// must therefore come before join, or the join would last until the watchdog aborts.
	std::thread watchdog([ended = done.get_future()] {
		if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
			fprintf(stderr, "NET_OpenSocks still waits for the silent relay after 60 s\n");
			abort();
		}
	});
	NET_OpenSocks(udp.GetPort());
	done.set_value();
	watchdog.join();
	close(listener);
	// TearDown does not restore this variable, so the test puts it back itself.
	cvarSystem->SetCVarInteger("net_socksTimeout", 10000);
	EXPECT_NE(testCommon.prints.find("NET_OpenSocks: recv: no answer within 100 ms\n"), std::string::npos)
	    << testCommon.prints;
	// the relay is not in use: an ordinary address goes direct
	kuUDP direct;
	ASSERT_TRUE(direct.InitForPort(-1));
	udp.SendPacket(Loopback(direct.GetPort(), NA_IP), "d", 1);
	char buffer[8];
	int size = 0;
	netadr_t from = {};
	EXPECT_TRUE(direct.GetPacketBlocking(from, buffer, size, sizeof(buffer), 2000));
}

TEST_F(UDPRelayTest, Refusals) {
	struct Case {
		TestRelay::Script script;
		const char* user;
		const char* password;
		const char* print;
	};
	// Applies one change to a default script, so that each row shows just where its relay departs
	// from a cooperative one.
	auto with = [](auto change) {
		TestRelay::Script s;
		change(s);
		return s;
	};
	Case cases[] = {
	    {with([](TestRelay::Script& s) { s.version = 4; }), "", "", "NET_OpenSocks: bad response\n"},
	    {with([](TestRelay::Script& s) { s.method = 0xff; }), "", "", "NET_OpenSocks: request denied\n"},
	    {with([](TestRelay::Script& s) {
		     // The relay expects right while the client sends wrong, so the byte comparison in
		     // Serve fails and status 1 is returned.
		     s.method = 2;
		     s.user = "player";
		     s.password = "right";
	     }),
	     "player", "wrong", "NET_OpenSocks: authentication failed\n"},
	    {with([](TestRelay::Script& s) { s.reply = 1; }), "", "", "NET_OpenSocks: request denied: 1\n"},
	    {with([](TestRelay::Script& s) { s.addressType = 3; }), "", "",
	     "NET_OpenSocks: relay address is not IPV4: 3\n"},
	};
	for (Case& c : cases) {
		testCommon.Clear();
		kuUDP udp;
		ASSERT_TRUE(udp.InitForPort(-1));
		{
			TestRelay relay(c.script);
			Point(relay, c.user, c.password);
			NET_OpenSocks(udp.GetPort());
		}
		EXPECT_NE(testCommon.prints.find(c.print), std::string::npos) << c.print << testCommon.prints;
		// The relay is not in use: an ordinary address goes direct.
		kuUDP direct;
		ASSERT_TRUE(direct.InitForPort(-1));
		udp.SendPacket(Loopback(direct.GetPort(), NA_IP), "d", 1);
		char buffer[8];
		int size = 0;
		netadr_t from = {};
		EXPECT_TRUE(direct.GetPacketBlocking(from, buffer, size, sizeof(buffer), 2000)) << c.print;
	}

	// Credentials that do not fit the handshake are refused before anything is sent.
	testCommon.Clear();
	cvarSystem->SetCVarString("net_socksServer", "127.0.0.1");
	// A connection attempt to this port would be expected to fail with a connect message. The
	// absence of that message shows that the length check, 31 + 31 = 62 bytes, comes before
	// connecting.
	cvarSystem->SetCVarInteger("net_socksPort", 1);
	cvarSystem->SetCVarString("net_socksUsername", std::string(31, 'u').c_str());
	cvarSystem->SetCVarString("net_socksPassword", std::string(31, 'p').c_str());
	NET_OpenSocks(1);
	EXPECT_EQ(testCommon.prints.find("NET_OpenSocks: connect"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("NET_OpenSocks: user name and password are too long (62 bytes together"),
	          std::string::npos)
	    << testCommon.prints;
}

// Tests the CVAR_ARCHIVE bit alone, so other flags may change freely. The user name must carry it
// and the password must not.
TEST(UDPTest, PasswordIsNotArchived) {
	EXPECT_EQ(net_socksPassword.GetFlags() & CVAR_ARCHIVE, 0);
	EXPECT_NE(net_socksUsername.GetFlags() & CVAR_ARCHIVE, 0);
}

}  // namespace
