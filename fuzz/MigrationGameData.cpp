// RELIABLE_MIGRATION_GAME_DATA from the host into a peer's game lobby, and
// the game reading back what arrived once the peer leads the re-created
// match. Each message is a length byte and its payload, handed to the
// lobby's reliable message handling from the host's slot. Whatever arrives,
// every user's data slot stays within the eight slots, a message either
// reads whole or changes nothing, and reading back stays inside the buffers.

#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "sys/session/tests/LobbyNet.h"

using namespace lobbynet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	int now = 1000;
	Network net(&now);
	Machine host(net, "10.0.0.1", &now);
	Machine peer(net, "10.0.0.2", &now);
	host.signIn.Add(0x101, "host");
	peer.signIn.Add(0x201, "peerA");
	peer.signIn.Add(0x202, "peerB");
	host.state = peer.state = SESSION_GAME_LOBBY;
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED | MATCH_STATS_A | MATCH_STATS_B;
	parms.numSlots = 8;
	const int type = kuLobby::TYPE_GAME;
	host.Host(type, parms);
	peer.Join(type, host.address);
	kuLobby& lobby = peer.Lobby(type);
	KuFuzzCheck(
	    RunUntil(now, net, {&host, &peer}, 3000, [&] { return lobby.IsPeer() && lobby.GetNumLobbyUsers() == 3; }));
	const int hostPeer = lobby.PeerIndexForHost();

	size_t at = 0;
	while (at + 1 <= size) {
		const int length = data[at];
		at += 1;
		const int n = (int)(at + length <= size ? length : size - at);
		uint8_t message[256 + 1];
		message[0] = kuLobby::RELIABLE_MIGRATION_GAME_DATA;
		if (n > 0) {
			memcpy(message + 1, data + at, (size_t)n);
		}
		at += (size_t)n;
		uint8_t before[kuLobby::MIGRATION_GAME_DATA_BYTES];
		memcpy(before, lobby.migrationGameData, sizeof(before));
		const bool had = lobby.hasMigrationGameData;
		const int dropped = lobby.droppedMessages;
		kuBitMsg msg;
		msg.InitRead(message, n + 1);
		lobby.HandleReliableMsg(hostPeer, msg, &host.address);
		if (lobby.droppedMessages != dropped) {
			KuFuzzCheck(lobby.hasMigrationGameData == had);
			KuFuzzCheck(memcmp(before, lobby.migrationGameData, sizeof(before)) == 0);
		} else {
			KuFuzzCheck(lobby.hasMigrationGameData);
		}
		for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
			const int slot = lobby.GetLobbyUser(i)->migrationGameDataIndex;
			KuFuzzCheck(slot >= -1 && slot < kuLobby::MAX_USERS);
		}
	}

	// as the re-created match's host, the game reads back every user's data it can
	lobby.migratedLobby = true;
	lobby.migrationWasInGame = true;
	kuBitMsg msg;
	if (lobby.GetMigrationGameData(msg, true)) {
		KuFuzzCheck(msg.GetSize() == kuLobby::MIGRATION_GAME_DATA_BYTES);
		for (int i = 0; i < kuLobby::MIGRATION_GAME_DATA_BYTES; i++) {
			msg.ReadByte();
		}
		KuFuzzCheck(!msg.IsReadOverflowed());
	}
	for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
		if (lobby.GetMigrationGameDataUser(lobby.GetLobbyUser(i)->lobbyUserID, msg, true)) {
			KuFuzzCheck(msg.GetSize() == kuLobby::MIGRATION_GAME_DATA_USER_BYTES);
		}
	}
	return 0;
}
