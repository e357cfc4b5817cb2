// Arbitrary datagrams arriving at a session that hosts a networked party
// with one joined peer: the first byte picks the sender (the peer or a
// stranger) and how many frames pass; the rest is the datagram as the port
// read it. Whatever arrives, the host stays the party's host.

#include "fuzz/support/Fuzz.h"
#include "sys/session/tests/SessionNet.h"

using namespace sessionnet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > 1201) {
		return 0;
	}
	int now = 1000;
	Wire wire;
	TestSession host(wire, "10.0.0.1", &now);
	TestSession peer(wire, "10.0.0.2", &now);
	host.SignIn().Add(0x101, "host");
	peer.SignIn().Add(0x201, "peer");
	host.Frame();
	peer.Frame();
	host.CreatePartyLobby(Parms(8, "game/arena", MATCH_NETWORKED));
	host.Frame();
	KuFuzzCheck(host.GetLocalState() == kuSessionLocal::STATE_PARTY_LOBBY_HOST);
	if ((data[0] & 1) != 0) {
		lobbyConnectInfo_t info;
		info.netAddr = host.address.netAddr;
		peer.ConnectAndMoveToLobby(peer.GetPartyLobby(), info, false);
		RunUntil(now, {&host, &peer}, 2000,
		         [&] { return peer.GetLocalState() == kuSessionLocal::STATE_PARTY_LOBBY_PEER; });
	}
	lobbynet::Datagram d;
	d.from = (data[0] & 2) != 0 ? peer.address : Address("10.0.0.7");
	d.to = host.address;
	d.bytes.assign(data + 1, data + size);
	host.inbox.push_back(d);
	const int frames = 1 + (data[0] >> 4);
	for (int i = 0; i < frames; i++) {
		host.Frame();
		now += 10;
	}
	KuFuzzCheck(host.GetLocalState() == kuSessionLocal::STATE_PARTY_LOBBY_HOST);
	KuFuzzCheck(host.GetPartyLobby().GetNumLobbyUsers() >= 1);
	return 0;
}
