// Arbitrary bytes as a peer's user messages to a host and to a peer: the
// first byte picks the reader (user list, disconnect list, user update,
// headset states), the rest is the payload. A refused user list leaves the
// users as they were, and no lobby ever holds more than its pool.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "sys/session/Lobby.h"

namespace {

bool SameUsers(const kuLobby& lobby, int count, const lobbyUser_t* const* before) {
	if (lobby.GetNumLobbyUsers() != count) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (lobby.GetLobbyUser(i) != before[i]) {
			return false;
		}
	}
	return true;
}

void Feed(kuLobby& lobby, int reader, const uint8_t* data, int size) {
	kuBitMsg msg;
	msg.InitRead(data, size);
	const lobbyUser_t* before[kuLobby::MAX_USERS];
	const int count = lobby.GetNumLobbyUsers();
	for (int i = 0; i < count; i++) {
		before[i] = lobby.GetLobbyUser(i);
	}
	switch (reader) {
		case 0:
			if (!lobby.AddUsersFromMsg(msg, 0) && !SameUsers(lobby, count, before)) {
				abort();
			}
			break;
		case 1:
			lobby.ProcessUserDisconnectMsg(msg);
			break;
		case 2:
			lobby.HandleUpdateSessionUser(msg);
			break;
		default:
			lobby.HandleHeadsetStateChange(0, msg);
			break;
	}
	if (lobby.GetNumLobbyUsers() > kuLobby::MAX_USERS) {
		abort();
	}
}

lobbyAddress_t Address(const char* ip) {
	lobbyAddress_t address;
	address.InitFromIPandPort(ip, 27015);
	return address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > 1200) {
		return 0;
	}
	const int reader = data[0] & 3;
	kuLobby host;
	host.Initialize(kuLobby::TYPE_PARTY);
	host.isHost = true;
	host.matchParms.numSlots = 255;
	for (const char* ip : {"10.0.0.2", "10.0.0.3"}) {
		const int slot = host.AddPeer(Address(ip), 8);
		host.SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
	}
	lobbyUser_t own;
	own.lobbyUserID = lobbyUserID_t(1, kuLobby::TYPE_PARTY);
	host.AllocUser(own);
	Feed(host, reader, data + 1, (int)size - 1);

	kuLobby peer;
	peer.Initialize(kuLobby::TYPE_PARTY);
	peer.peerIndexForHost = peer.AddPeer(Address("10.0.0.1"), 8);
	peer.SetPeerConnectionState(peer.peerIndexForHost, kuLobby::CONNECTION_ESTABLISHED);
	peer.AllocUser(own);
	Feed(peer, reader, data + 1, (int)size - 1);
	return 0;
}
