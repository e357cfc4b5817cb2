// Two small messages of a match: the host asking a peer to upload its
// leaderboard values, and a machine telling the others whether its master
// user has a headset. The values come from the host, so the peer reads them
// against its own registered boards and uploads nothing it cannot place.

#include "kulib/BitMsg.h"
#include "sys/Leaderboards.h"
#include "sys/session/SessionLocal.h"
#include "sys/session/SessionSettings.h"

namespace {

// A post-stats payload fits one packet body.
const int POST_STATS_BYTES = 1192;
// Room for the message on the stack; just the bytes written, msg.GetSize(), are queued.
const int HEADSET_STATE_BYTES = 8000;
// A column's value is one 64-bit field; bits a definition asks for beyond it travel as 0.
const int COLUMN_VALUE_BITS = 64;

}  // namespace

// Writes the id, then each column's numBits bits, lowest first: the value 5 in a 4-bit column goes
// out as 1, 0, 1, 0. No widths are sent, so both sides need the same definition. The stats array
// must hold numColumns values.
void kuSessionLocal::WriteLeaderboardToMsg(kuBitMsg& msg, const leaderboardDefinition_t* leaderboard,
                                           const column_t* stats) {
	msg.WriteLong(leaderboard->id);
	for (int i = 0; i < leaderboard->numColumns; i++) {
		// Unsigned, so that shifting a negative value brings in zeros.
		const uint64_t value = (uint64_t)stats[i].value;
		for (int b = 0; b < leaderboard->columnDefs[i].numBits; b++) {
			msg.WriteBits(b < COLUMN_VALUE_BITS ? (int)((value >> b) & 1) : 0, 1);
		}
	}
}

// Mirrors WriteLeaderboardToMsg bit for bit. stats needs room for MAX_LEADERBOARD_COLUMNS values,
// and after a null result it may be partly filled and must not be used.
const leaderboardDefinition_t* kuSessionLocal::ReadLeaderboardFromMsg(kuBitMsg& msg, column_t* stats) {
	const int id = msg.ReadLong();
	// Tested before the lookup, so an id that was cut short is not taken for a real board.
	if (msg.IsReadOverflowed()) {
		kuLib::Printf("NET: Leaderboard id cut short\n");
		return nullptr;
	}
	const leaderboardDefinition_t* leaderboard = Sys_FindLeaderboardDef(id);
	if (leaderboard == nullptr) {
		kuLib::Printf("NET: Invalid leaderboard id: %i\n", id);
		return nullptr;
	}
	// the receiver holds at most MAX_LEADERBOARD_COLUMNS values
	if (leaderboard->numColumns < 0 || leaderboard->numColumns > MAX_LEADERBOARD_COLUMNS) {
		kuLib::Printf("NET: Leaderboard %i has %i columns, more than a message carries\n", id, leaderboard->numColumns);
		return nullptr;
	}
	for (int i = 0; i < leaderboard->numColumns; i++) {
		uint64_t value = 0;
		for (int b = 0; b < leaderboard->columnDefs[i].numBits; b++) {
			// Bits past the 64th are still read, though not kept; otherwise the next column would
			// start at the wrong place.
			const uint64_t bit = (uint64_t)(msg.ReadBits(1) & 1);
			if (b < COLUMN_VALUE_BITS) {
				value |= bit << b;
			}
		}
		// No sign is extended: -1 sent through an 8-bit column arrives as 255, and just a column
		// of 64 bits or more returns a negative value unchanged.
		stats[i].value = (int64_t)value;
	}
	// One test after the loop covers all columns, because the overflow state remains set once a
	// read has run past the end.
	if (msg.IsReadOverflowed()) {
		kuLib::Printf("NET: Values of leaderboard %i cut short\n", id);
		return nullptr;
	}
	return leaderboard;
}

// Runs on the host, for a user behind another machine. A user without a peer, a peer out of range
// or one not fully connected ends in a warning and nothing is sent.
void kuSessionLocal::SendLeaderboardStatsToPlayer(const lobbyUserID_t& id, const leaderboardDefinition_t* leaderboard,
                                                  const column_t* stats) {
	kuLobby& lobby = GetActingGameStateLobby();
	const int index = lobby.GetLobbyUserIndexByID(id);
	if (lobby.IsLobbyUserDisconnected(index)) {
		kuLib::Warning("Tried to tell disconnected user to report stats");
		return;
	}
	const int peer = lobby.PeerIndexFromLobbyUser(id);
	if (peer == -1) {
		kuLib::Warning("Tried to tell invalid peer index to report stats");
		return;
	}
	// The order matters: the index is compared with NumPeers before GetPeer uses it.
	if (!lobby.IsHost() || peer >= lobby.NumPeers() ||
	    lobby.GetPeer(peer).GetConnectionState() != kuLobby::CONNECTION_ESTABLISHED) {
		kuLib::Warning("Tried to tell invalid peer to report stats");
		return;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("Telling sessionUserIndex %i (peer %i) to report stats\n", index, peer);
	}
	if (leaderboard == nullptr || stats == nullptr) {
		return;
	}
	uint8_t buffer[POST_STATS_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// Lets an oversized set of values run over quietly, so that the test below can refuse the
	// message as a whole instead of sending part of it.
	msg.SetAllowOverflow(true);
	id.WriteToMsg(msg);
	WriteLeaderboardToMsg(msg, leaderboard, stats);
	if (msg.IsOverflowed()) {
		kuLib::Warning("Leaderboard %d values do not fit one message", leaderboard->id);
		return;
	}
	lobby.QueueReliableMessage(peer, kuLobby::RELIABLE_POST_STATS, buffer, msg.GetSize());
}

// Reads the user id and then the board, in the order the host wrote them. The values go to the
// upload just when the whole message was read and the board is known here.
void kuSessionLocal::RecvLeaderboardStatsForPlayer(kuBitMsg& msg) {
	lobbyUserID_t id;
	id.ReadFromMsg(msg);
	column_t stats[MAX_LEADERBOARD_COLUMNS];
	const leaderboardDefinition_t* leaderboard = msg.IsReadOverflowed() ? nullptr : ReadLeaderboardFromMsg(msg, stats);
	if (leaderboard == nullptr) {
		kuLib::Printf("RecvLeaderboardStatsForPlayer: Invalid lb.\n");
		return;
	}
	LeaderboardUpload(id, leaderboard, stats, nullptr);
}

// Sends when the voice chat reports a change, so it can be called repeatedly without flooding the
// others. It does nothing outside the two lobbies and the game.
void kuSessionLocal::UpdateMasterUserHeadsetState() {
	const sessionState_t state = GetState();
	if (state != SESSION_PARTY_LOBBY && state != SESSION_GAME_LOBBY && state != SESSION_INGAME) {
		return;
	}
	// The party lobby serves its own state; the game lobby state and a running game both use the
	// game lobby.
	kuLobby& lobby = state == SESSION_PARTY_LOBBY ? partyLobby : gameLobby;
	kuLocalUser* master = signInManager != nullptr ? signInManager->GetLocalUserByIndex(0) : nullptr;
	const lobbyUser_t* user =
	    master != nullptr ? lobby.GetLobbyUser(lobby.GetLobbyUserIndexByLocalUserHandle(master->GetLocalUserHandle()))
	                      : nullptr;
	if (user == nullptr || voiceChat == nullptr) {
		return;
	}
	const int talker = voiceChat->FindTalkerByUserId(user->lobbyUserID, lobby.GetLobbyType());
	// The talker is tested first, as -1 is no index the voice chat could look up.
	if (talker == -1 || !voiceChat->HasHeadsetStateChanged(talker)) {
		return;
	}
	const bool headset = voiceChat->GetTalker(talker).hasHeadset;
	uint8_t buffer[HEADSET_STATE_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteLong(1);
	user->lobbyUserID.WriteToMsg(msg);
	msg.WriteBool(headset);
	kuLib::Printf("Sending voicestate %d for user %d %s\n", headset ? 1 : 0, talker, user->gamertag);
	// A peer tells just its host, while a host tells each connected peer. The same buffer serves
	// all sends.
	if (lobby.IsPeer()) {
		lobby.QueueReliableMessage(lobby.PeerIndexForHost(), kuLobby::RELIABLE_HEADSET_STATE, buffer, msg.GetSize());
	} else if (lobby.IsHost()) {
		for (int p = 0; p < lobby.NumPeers(); p++) {
			if (lobby.GetPeer(p).GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED) {
				lobby.QueueReliableMessage(p, kuLobby::RELIABLE_HEADSET_STATE, buffer, msg.GetSize());
			}
		}
	}
}
