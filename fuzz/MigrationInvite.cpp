// Migration invites into the lobby of a peer whose host has gone: the first
// byte picks the lobby type and whether the peer is still waiting for the
// chosen machine, already becoming host itself, or not migrating; then each
// invite is a length byte, a sender byte (the chosen machine, a stranger,
// the lost host) and the invite's payload, and the machines run a frame
// after each. Whatever arrives, no lobby holds more than eight users or peer
// slots, and an invite from a stranger changes nothing.

#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "sys/session/tests/LobbyNet.h"

using namespace lobbynet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > 2048) {
		return 0;
	}
	const int type = (data[0] & 1) != 0 ? kuLobby::TYPE_GAME : kuLobby::TYPE_PARTY;
	const int stage = (data[0] >> 1) % 3;  // 0: picking, 1: becoming host, 2: not migrating
	int now = 1000;
	Network net(&now);
	Machine a(net, "10.0.0.1", &now);
	Machine b(net, "10.0.0.2", &now);
	Machine c(net, "10.0.0.3", &now);
	a.signIn.Add(0x101, "alpha");
	b.signIn.Add(0x201, "bravo");
	c.signIn.Add(0x301, "charlie");
	a.state = b.state = c.state = type == kuLobby::TYPE_GAME ? SESSION_GAME_LOBBY : SESSION_PARTY_LOBBY;
	c.migrate = true;
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	parms.numSlots = 8;
	a.Host(type, parms);
	b.Join(type, a.address);
	KuFuzzCheck(RunUntil(now, net, {&a, &b}, 3000, [&] { return b.Lobby(type).IsPeer(); }));
	c.Join(type, a.address);
	kuLobby& lobby = c.Lobby(type);
	KuFuzzCheck(
	    RunUntil(now, net, {&a, &b, &c}, 3000, [&] { return lobby.IsPeer() && lobby.GetNumLobbyUsers() == 3; }));

	// the host is gone: nothing reaches it or comes from it any more
	const lobbyAddress_t dead = a.address;
	net.filter = [dead](const Datagram& d) {
		Network::Fate fate;
		fate.drop = d.from.Compare(dead) || d.to.Compare(dead);
		return fate;
	};
	if (stage <= 1) {
		lobby.PickNewHostInternal(false, false);
		KuFuzzCheck(lobby.migrationState == kuLobby::MIGRATE_PICKING_HOST);
		if (stage == 1) {
			lobby.BecomeHost();
		}
	}

	const lobbyAddress_t senders[] = {b.address, Address("10.0.0.9"), a.address};
	size_t at = 1;
	while (at + 2 <= size) {
		const int length = data[at];
		const int sender = data[at + 1] % 3;
		at += 2;
		const int n = (int)(at + length <= size ? length : size - at);
		static const uint8_t none = 0;
		kuBitMsg payload;
		payload.InitRead(n > 0 ? data + at : &none, n);
		at += (size_t)n;
		uint8_t datagram[kuPacketProcessor::MAX_OOB_SIZE + 16];
		kuBitMsg out;
		out.InitWrite(datagram, sizeof(datagram));
		if (!kuPacketProcessor::ProcessConnectionlessOutgoing(payload, out, type, kuLobby::OOB_MIGRATE_INVITE)) {
			continue;
		}
		const int stateBefore = lobby.migrationState;
		const int lobbyStateBefore = lobby.GetState();
		const lobbyAddress_t hostBefore = lobby.hostAddress;
		const int usersBefore = lobby.GetNumLobbyUsers();
		kuBitMsg msg;
		msg.InitRead(datagram, out.GetSize());
		lobbyAddress_t from = senders[sender];
		lobby.HandlePacket(from, msg, (uint16_t)kuPacketProcessor::GetSessionID(msg));
		if (sender == 1) {
			KuFuzzCheck(lobby.migrationState == stateBefore);
			KuFuzzCheck(lobby.GetState() == lobbyStateBefore);
			KuFuzzCheck(memcmp(&lobby.hostAddress.netAddr, &hostBefore.netAddr, sizeof(netadr_t)) == 0);
			KuFuzzCheck(lobby.GetNumLobbyUsers() == usersBefore);
		}
		now += 10;
		b.Frame();
		c.Frame();
		net.Deliver();
		for (kuLobby* l : {&b.Lobby(type), &lobby}) {
			KuFuzzCheck(l->GetNumLobbyUsers() <= kuLobby::MAX_USERS);
			KuFuzzCheck(l->NumPeers() <= kuLobby::MAX_PEERS);
			KuFuzzCheck(l->migrationInvites.Num() <= kuLobby::MAX_PEERS);
		}
	}
	net.filter = nullptr;
	return 0;
}
