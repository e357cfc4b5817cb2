// Arbitrary bytes as a connection request to a host and as the host's
// answer to a joiner waiting for it: the first byte picks the reader and
// whether the request comes from an admitted address. A refused request
// changes nothing on the host; an answer that cannot be read leaves the
// joiner waiting, without users.

#include <cstdlib>
#include <string>

#include "framework/console/CVarSystem.h"
#include "fuzz/support/Fuzz.h"
#include "sys/session/tests/LobbyNet.h"

using namespace lobbynet;

namespace {

std::string Users(kuLobby& lobby) {
	std::string s;
	for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
		s += std::string(lobby.GetLobbyUser(i)->gamertag) + "/" + std::to_string(lobby.GetLobbyUser(i)->peerIndex);
	}
	for (int p = 0; p < lobby.NumPeers(); p++) {
		s += std::to_string(lobby.GetPeer(p).connectionState) + ":" + std::to_string(lobby.GetPeer(p).sessionID);
	}
	return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > 1200) {
		return 0;
	}
	int now = 1000;
	Network net(&now);
	Machine host(net, "10.0.0.1", &now);
	Machine joiner(net, "10.0.0.2", &now);
	host.signIn.Add(0x101, "host");
	joiner.signIn.Add(0x201, "joiner");
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	parms.numSlots = (uint8_t)(data[0] >> 4);
	host.Host(kuLobby::TYPE_PARTY, parms);
	kuLobby& hostLobby = host.Lobby(kuLobby::TYPE_PARTY);
	kuLobby& joinerLobby = joiner.Lobby(kuLobby::TYPE_PARTY);
	static const uint8_t none = 0;
	kuBitMsg msg;
	msg.InitRead(size > 1 ? data + 1 : &none, (int)size - 1);

	if ((data[0] & 1) == 0) {
		lobbyAddress_t from = Address("10.0.0.3");
		if ((data[0] & 2) != 0) {
			joiner.Join(kuLobby::TYPE_PARTY, host.address);
			RunUntil(now, net, {&host, &joiner}, 1000, [&] { return joinerLobby.IsPeer(); });
			from = joiner.address;
		}
		const std::string before = Users(hostLobby);
		const int existing = hostLobby.FindPeer(from, 1, true);
		const int slot = hostLobby.HandleInitialPeerConnection(msg, from, existing);
		if (slot < 0) {
			KuFuzzCheck(Users(hostLobby) == before);
		} else {
			KuFuzzCheck(hostLobby.GetPeer(slot).GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED);
		}
		KuFuzzCheck(hostLobby.GetNumLobbyUsers() <= kuLobby::MAX_USERS);
		return 0;
	}

	cvarSystem->SetCVarInteger("net_ignoreConnects", 1);
	joiner.Join(kuLobby::TYPE_PARTY, host.address);
	joinerLobby.Pump();
	cvarSystem->SetCVarInteger("net_ignoreConnects", 0);
	KuFuzzCheck(joinerLobby.GetState() == kuLobby::STATE_CONNECT_HELLO_WAIT);
	joinerLobby.HandleHelloAck(joinerLobby.PeerIndexForHost(), msg);
	if (joinerLobby.GetState() == kuLobby::STATE_CONNECT_HELLO_WAIT) {
		KuFuzzCheck(joinerLobby.GetNumLobbyUsers() == 0);
		KuFuzzCheck(!joinerLobby.IsPeer());
	} else {
		KuFuzzCheck(joinerLobby.IsPeer());
	}
	return 0;
}
