// Arbitrary datagrams into the lobbies of a host and of its connected peer:
// the first byte picks the lobby type and which side hears them; then each
// datagram is a length byte, a sender byte (the other machine, a stranger)
// and its bytes, and the two machines run a frame after each. Whatever
// arrives, no lobby holds more than eight users or peer slots, and the
// host stays host.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "sys/session/tests/LobbyNet.h"

using namespace lobbynet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > 4096) {
		return 0;
	}
	const int type = (data[0] & 1) != 0 ? kuLobby::TYPE_GAME : kuLobby::TYPE_PARTY;
	const bool toHost = (data[0] & 2) == 0;
	int now = 1000;
	Network net(&now);
	Machine host(net, "10.0.0.1", &now);
	Machine joiner(net, "10.0.0.2", &now);
	host.signIn.Add(0x101, "host");
	joiner.signIn.Add(0x201, "joiner");
	host.state = joiner.state = type == kuLobby::TYPE_GAME ? SESSION_GAME_LOBBY : SESSION_PARTY_LOBBY;
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	host.Host(type, parms);
	joiner.Join(type, host.address);
	kuLobby& hostLobby = host.Lobby(type);
	kuLobby& joinerLobby = joiner.Lobby(type);
	KuFuzzCheck(RunUntil(now, net, {&host, &joiner}, 3000, [&] { return joinerLobby.IsPeer(); }));

	const lobbyAddress_t stranger = Address("10.0.0.9");
	size_t at = 1;
	while (at + 2 <= size) {
		const int length = data[at];
		const bool fromStranger = (data[at + 1] & 1) != 0;
		at += 2;
		const int n = (int)(at + length <= size ? length : size - at);
		Machine& receiver = toHost ? host : joiner;
		lobbyAddress_t from = fromStranger ? stranger : (toHost ? joiner.address : host.address);
		static const uint8_t none = 0;
		kuBitMsg msg;
		msg.InitRead(n > 0 ? data + at : &none, n);
		const int id = kuPacketProcessor::GetSessionID(msg);
		// every datagram reaches the lobby the port would give it to, whatever its identifier says
		receiver.Lobby(type).HandlePacket(from, msg, (uint16_t)(id < 0 ? 0 : id));
		at += (size_t)n;
		now += 10;
		host.Frame();
		joiner.Frame();
		net.Deliver();
		for (kuLobby* lobby : {&hostLobby, &joinerLobby}) {
			KuFuzzCheck(lobby->GetNumLobbyUsers() <= kuLobby::MAX_USERS);
			KuFuzzCheck(lobby->NumPeers() <= kuLobby::MAX_PEERS);
		}
		KuFuzzCheck(hostLobby.IsHost());
	}
	return 0;
}
