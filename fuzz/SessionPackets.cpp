// Arbitrary datagrams on a real loopback socket into the session's traffic
// layer and from there into the lobbies of a host with a connected peer:
// each datagram is a 16-bit length and its bytes (up to 1400, past the
// 1200-byte read). A datagram reaches the lobby its session identifier
// names, whole, exactly when it names one and fits the read; whatever
// arrives no lobby holds more than eight users or peer slots and the host
// stays host.

#include <cstdlib>
#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "sys/Sys.h"
#include "sys/session/SessionTraffic.h"
#include "sys/session/tests/LobbyNet.h"

using namespace lobbynet;

namespace {

// Sent after each datagram: once it is through, the datagram before it was read too.
const uint8_t sentinel[] = {0x07, 0x00, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB};

struct Ports {
	kuNetSessionPort sender;
	kuNetSessionPort receiver;
	lobbyAddress_t to;
	bool open = false;
	Ports() {
		open = sender.InitPort(-1, false) && receiver.InitPort(-1, false);
		to.InitFromIPandPort("127.0.0.1", receiver.GetPort());
	}
};

bool IsSentinel(const kuBitMsg& msg) {
	return msg.GetSize() == (int)sizeof(sentinel) && memcmp(msg.GetReadData(), sentinel, sizeof(sentinel)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 8192) {
		return 0;
	}
	static Ports ports;
	if (!ports.open) {
		return 0;
	}
	kuSessionTraffic traffic(ports.receiver);

	int now = 1000;
	Network net(&now);
	Machine host(net, "10.0.0.1", &now);
	Machine joiner(net, "10.0.0.2", &now);
	host.signIn.Add(0x101, "host");
	joiner.signIn.Add(0x201, "joiner");
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	host.Host(kuLobby::TYPE_PARTY, parms);
	joiner.Join(kuLobby::TYPE_PARTY, host.address);
	kuLobby& hostLobby = host.Lobby(kuLobby::TYPE_PARTY);
	KuFuzzCheck(RunUntil(now, net, {&host, &joiner}, 3000, [&] { return joiner.Lobby(0).IsPeer(); }));

	size_t at = 0;
	while (at + 2 <= size) {
		const int length = data[at] | (data[at + 1] << 8);
		at += 2;
		const int n = (int)(at + (size_t)length <= size ? (size_t)length : size - at);
		const uint8_t* bytes = data + at;
		at += (size_t)n;
		if (n == 0 || n > 1400 || (n == (int)sizeof(sentinel) && memcmp(bytes, sentinel, sizeof(sentinel)) == 0)) {
			continue;  // an empty datagram ends the read loop; the sentinel is ours
		}
		const int id = n >= 2 ? bytes[0] | (bytes[1] << 8) : -1;
		const bool named = id > 0 && (id & 3) != 0 && n <= kuSessionTraffic::MAX_PACKET_SIZE;
		ports.sender.SendRawPacket(ports.to, bytes, n);
		ports.sender.SendRawPacket(ports.to, sentinel, sizeof(sentinel));

		int reached = 0;
		bool through = false;
		for (int tries = 0; tries < 200 && !through; tries++) {
			traffic.HandlePackets([&](int lobbyType, const lobbyAddress_t& from, kuBitMsg& msg, int sessionID) {
				KuFuzzCheck(lobbyType >= 1 && lobbyType <= 3 && lobbyType == (sessionID & 3));
				if (IsSentinel(msg)) {
					through = true;
					return;
				}
				KuFuzzCheck(from.netAddr.port == ports.sender.GetPort());
				KuFuzzCheck(msg.GetSize() == n && sessionID == id && memcmp(msg.GetReadData(), bytes, n) == 0);
				reached++;
				// as if the joiner sent it, so in-band datagrams can meet its slot
				lobbyAddress_t sender = joiner.address;
				host.Lobby(lobbyType - 1).HandlePacket(sender, msg, (uint16_t)sessionID);
			});
			if (!through) {
				Sys_Sleep(0);
			}
		}
		KuFuzzCheck(through);
		KuFuzzCheck(reached == (named ? 1 : 0));
		now += 10;
		host.Frame();
		joiner.Frame();
		net.Deliver();
		KuFuzzCheck(hostLobby.GetNumLobbyUsers() <= kuLobby::MAX_USERS);
		KuFuzzCheck(hostLobby.NumPeers() <= kuLobby::MAX_PEERS);
		KuFuzzCheck(hostLobby.IsHost());
	}
	return 0;
}
