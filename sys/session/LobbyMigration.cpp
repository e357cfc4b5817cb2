// Host migration: the election among the machines left when the host goes,
// the new host's invites with their time-outs, the reception of an invite,
// and the game data the game stores so that a re-created match can read it.

#include <cstring>

#include "framework/CommonDialog.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/Common.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionSettings.h"

// Drives host migration through migrationState, which goes from none to picking a host, then to
// becoming one, and back to none. PickNewHostInternal ranks the users left, records whom to invite
// and either takes the lobby over or waits. UpdateHostMigration, run repeatedly, enforces the time
// limits and sends the invites, and HandleMigrationInvite on the other machines decides whether to
// follow the sender. Separately, the game writes its data into buffers held by the lobby,
// SendMigrationGameData copies them to the peers in turn and HandleMigrationGameData stores them,
// so a re-created match can read them on whichever machine hosts it.
extern kuCVar net_skipGoodbye;

kuCVar net_migration_debug("net_migration_debug", "0", CVAR_BOOL | CVAR_STATIC, "debug");
// In this code it stops the sending of game data; the election and the invites do not look at it.
kuCVar net_migration_disable("net_migration_disable", "0", CVAR_BOOL | CVAR_STATIC, "debug");
kuCVar net_migration_forcePeerAsHost("net_migration_forcePeerAsHost", "-1", CVAR_INTEGER | CVAR_STATIC,
                                     "When set to >-1, it forces that peer number to be the new host during migration");

namespace {

const int MIGRATION_DATA_BYTES = 8000;
const int MIGRATION_DATA_INTERVAL_MS = 1000;
// a host silent this long no longer stands in the way of an invite
const int SILENT_HOST_MS = 8000;
// half of the packet processor's reliable queue
const int MIGRATION_DATA_MAX_QUEUED = 32;

// The port is not looked at, so an address with a port but no IP still counts as zero.
bool IsZeroAddress(const netadr_t& adr) {
	return adr.ip[0] == 0 && adr.ip[1] == 0 && adr.ip[2] == 0 && adr.ip[3] == 0;
}

}  // namespace

// ---- the election

bool kuLobby::IsBetterHost(int ping1, const lobbyUserID_t& id1, int ping2, const lobbyUserID_t& id2) const {
	// Outside a party the lower ping wins, so 40 ms beats 60 ms. In a party ping is ignored, and
	// equal pings elsewhere also fall through to the lower user handle and then the lower lobby
	// type. The order is strict: two equal candidates are not better than each other, so the one
	// found first keeps its place.
	if (lobbyType != TYPE_PARTY && ping1 != ping2) {
		return ping1 < ping2;
	}
	if (id1.localUserHandle != id2.localUserHandle) {
		return id1.localUserHandle < id2.localUserHandle;
	}
	return id1.lobbyType < id2.lobbyType;
}

// Changes no migration state itself: the request goes to the session callback, and without a
// callback nothing happens. The election proper is PickNewHostInternal.
void kuLobby::PickNewHost(bool forceMe, bool inviteOldHost) {
	if (IsHost()) {
		kuLib::Printf("PickNewHost: Already host of session %s\n", GetLobbyName());
		return;
	}
	if (sessionCB != nullptr) {
		sessionCB->PrePickNewHost(*this, forceMe, inviteOldHost);
	}
}

// Elects one user and leaves the lobby in one of two conditions: this machine is on its way to
// hosting, or it stays in MIGRATE_PICKING_HOST and waits for an invite from the chosen one.
void kuLobby::PickNewHostInternal(bool forceMe, bool inviteOldHost) {
	// A second call during an election must not restart its timer or rebuild its invite list.
	if (migrationState == MIGRATE_PICKING_HOST) {
		return;
	}
	kuLib::Printf("PickNewHost: Started picking new host %s.\n", GetLobbyName());
	if (IsHost()) {
		kuLib::Printf("PickNewHost: Already host of session %s\n", GetLobbyName());
		return;
	}

	// the lost host's users carry peer index -1 and stand for nothing
	const int forcedPeer = net_migration_forcePeerAsHost.GetInteger();
	int best = -1;
	for (int i = 0; i < userList.Num(); i++) {
		const lobbyUser_t* user = userList[i];
		if (!user->lobbyUserID.IsValid() || user->peerIndex == -1) {
			continue;
		}
		// The forced peer ends the search at once. If no valid user has that peer index, the loop
		// runs to its end and the ordinary ranking stands.
		if (forcedPeer > -1 && user->peerIndex == forcedPeer) {
			best = i;
			break;
		}
		if (best == -1 ||
		    IsBetterHost(user->pingMs, user->lobbyUserID, userList[best]->pingMs, userList[best]->lobbyUserID)) {
			best = i;
		}
	}

	// BecomeHost refuses to run in any other state, so this has to be set before both calls below.
	migrationState = MIGRATE_PICKING_HOST;
	migrationStartTime = clock();
	// Taken before BecomeHost shuts the lobby down, since the invites later tell the other
	// machines whether a match was running.
	migrationWasInGame = SessionState() == SESSION_INGAME;

	if (best == -1) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("MIGRATION: PickNewHost was called on an lobby that was Shutdown\n");
		}
		BecomeHost();
		return;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("MIGRATION: Chose user index %d (%s) for new host\n", best, userList[best]->gamertag);
	}
	// The list has to be built before BecomeHost, which reports its length to the backend and then
	// shuts the lobby down. It is built even when another machine was chosen, because this one may
	// still take over after the time-out.
	const bool chosenIsLocal = IsSessionUserLocal(userList[best]);
	BuildMigrationInviteList(inviteOldHost);
	if (chosenIsLocal || forceMe) {
		BecomeHost();
	}
}

// Makes one entry per address rather than per user: two players on one machine get a single
// invite, and the first of them in the user list supplies the ping and the ID that stand for that
// machine.
void kuLobby::BuildMigrationInviteList(bool inviteOldHost) {
	migrationInvites.Clear();
	for (const lobbyUser_t* user : userList) {
		if (!user->lobbyUserID.IsValid()) {
			continue;
		}
		if (IsSessionUserLocal(user)) {
			// The local user gets no invite, but ping and ID are kept because
			// HandleMigrationInvite compares them with those of a rival host.
			ourPingMs = user->pingMs;
			ourUserID = user->lobbyUserID;
			ourGameDataIndex = user->migrationGameDataIndex;
			if (net_verbose.GetBool()) {
				kuLib::Printf("^2NET: Migration game data for local user is index %d \n", ourGameDataIndex);
			}
			continue;
		}
		// Peer index -1 marks the users of the lost host, who are invited only on request.
		if (!inviteOldHost && user->peerIndex == -1) {
			continue;
		}
		bool known = false;
		for (const migrationInvite_t& invite : migrationInvites) {
			known = known || invite.address.Compare(user->address);
		}
		if (known || migrationInvites.Num() >= MAX_PEERS) {
			continue;
		}
		if (net_verbose.GetBool()) {
			kuLib::Printf("^2NET: Migration game data for user %s is index %d \n", user->gamertag,
			              user->migrationGameDataIndex);
		}
		migrationInvite_t invite;
		invite.address = user->address;
		invite.pingMs = user->pingMs;
		invite.lobbyUserID = user->lobbyUserID;
		// Zero means never invited, so UpdateHostMigration sends the first invite without waiting
		// for the interval.
		invite.lastInviteTime = 0;
		invite.migrationGameDataIndex = user->migrationGameDataIndex;
		migrationInvites.Append(invite);
	}
}

// Gives -1 both for an address that is not on the list and for any address while no migration is
// under way.
int kuLobby::FindMigrationInviteIndex(const lobbyAddress_t& address) const {
	if (migrationState == MIGRATE_NONE) {
		return -1;
	}
	for (int i = 0; i < migrationInvites.Num(); i++) {
		if (migrationInvites[i].address.Compare(address)) {
			return i;
		}
	}
	return -1;
}

// Turns a finished election into a new lobby. Each refusal goes through EndMigration, so a failed
// attempt does not leave the lobby stuck in the picking state.
void kuLobby::BecomeHost() {
	if (migrationState != MIGRATE_PICKING_HOST) {
		kuLib::Printf("BecomeHost: Must be called from PickNewHost.\n");
		EndMigration();
		return;
	}
	if (IsHost()) {
		kuLib::Printf("BecomeHost: Already host of session.\n");
		EndMigration();
		return;
	}
	if (sessionCB != nullptr && !sessionCB->BecomingHost(*this)) {
		EndMigration();
		return;
	}
	kuLib::Printf("BecomeHost: Sending %i invites on %s.\n", migrationInvites.Num(), GetLobbyName());
	migrationState = MIGRATE_BECOMING_HOST;
	// The clock starts afresh, so the time spent picking a host is not charged against the time
	// allowed for invites.
	migrationStartTime = clock();
	// the migration state outlives the shutdown: the re-created lobby hosts with it
	Shutdown(true, false);
	// With a backend the lobby is created in a later state step, and UpdateHostMigration holds the
	// invites back until that backend is ready.
	if (lobbyBackend != nullptr) {
		lobbyBackend->BecomeHost(migrationInvites.Num());
		SetState(STATE_CREATE_LOBBY_BACKEND);
	} else {
		StartCreating();
	}
}

void kuLobby::EndMigration() {
	if (migrationState == MIGRATE_NONE) {
		kuLib::Printf("kuSessionLocal::EndMigration: Not migrating.\n");
		return;
	}
	// The callback runs before the state and the invite list are cleared, so it can still inspect
	// the migration that is ending.
	if (sessionCB != nullptr) {
		sessionCB->MigrationEnded(*this);
	}
	if (lobbyBackend != nullptr) {
		lobbyBackend->FinishBecomeHost();
	}
	migrationState = MIGRATE_NONE;
	migrationInvites.Clear();
}

// Goes further than EndMigration, which leaves the stored game data and the migrated flags for the
// re-created match to use. This drops them too, closes the migration dialogs and does not notify
// the session callback or the backend.
void kuLobby::ResetAllMigrationState() {
	ourGameDataIndex = -1;
	migratedLobby = false;
	joinedMigratedLobby = false;
	migrationWasInGame = false;
	hasMigrationGameData = false;
	memset(migrationGameData, 0, sizeof(migrationGameData));
	memset(migrationGameDataUser, 0, sizeof(migrationGameDataUser));
	migrationState = MIGRATE_NONE;
	migrationInvites.Clear();
	kuCommonDialog* dialog = kuLib::common != nullptr ? kuLib::common->Dialog() : nullptr;
	if (dialog != nullptr) {
		dialog->ClearDialog(GDM_MIGRATING);
		dialog->ClearDialog(GDM_MIGRATING_WAITING);
		dialog->ClearDialog(GDM_MIGRATING_RELAUNCHING);
	}
}

// ---- invites

void kuLobby::UpdateHostMigration() {
	const int now = clock();
	if (migrationState == MIGRATE_PICKING_HOST) {
		// With the default of 20 seconds, an election begun at 5000 ms is given up once the clock
		// passes 25000 ms.
		const int limit = TitleInt("MIGRATION_PICKING_HOST_TIMEOUT_IN_SECONDS", 20) * 1000;
		if (now - migrationStartTime > limit) {
			// the chosen machine never invited us: take the lobby ourselves
			BecomeHost();
		}
		return;
	}
	// Invites carry the backend's connect info, so none go out until the new lobby is ready, idle
	// and hosted here.
	if (migrationState != MIGRATE_BECOMING_HOST || lobbyBackend == nullptr ||
	    lobbyBackend->GetState() != kuLobbyBackend::STATE_READY || state != STATE_IDLE || !IsHost()) {
		return;
	}
	const int limit = TitleInt("MIGRATION_TIMEOUT_IN_SECONDS", 30) * 1000;
	// The migration is over when nobody is left to invite or the time is up; machines that have
	// not answered by then are no longer invited.
	if (migrationInvites.Num() == 0 || now - migrationStartTime > limit) {
		EndMigration();
		return;
	}
	const int interval = TitleInt("MIGRATION_INVITE_TIME_IN_SECONDS", 2) * 1000;
	for (migrationInvite_t& invite : migrationInvites) {
		// An unanswered invite is repeated, every 2 seconds by default, because a connectionless
		// datagram can be lost.
		if (invite.lastInviteTime != 0 && now - invite.lastInviteTime < interval) {
			continue;
		}
		invite.lastInviteTime = now;
		byte buffer[64];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// HandleMigrationInvite reads the connect info and then the in-game flag, so the two sides
		// must keep this order.
		lobbyBackend->GetConnectInfo().WriteToMsg(msg);
		msg.WriteBool(migrationWasInGame);
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Sending migration invite to %s\n", invite.address.ToString());
		}
		SendConnectionLess(invite.address, OOB_MIGRATE_INVITE, buffer, msg.GetSize());
	}
}

// Two lists are consulted because an invite can arrive before this machine has begun to migrate.
// The invite lookup then gives -1, and the sender can only be recognised among the lobby's remote
// users.
bool kuLobby::IsMigrationPartner(const lobbyAddress_t& from) const {
	if (FindMigrationInviteIndex(from) >= 0) {
		return true;
	}
	for (const lobbyUser_t* user : userList) {
		if (user->lobbyUserID.IsValid() && !IsSessionUserLocal(user) && user->address.Compare(from)) {
			return true;
		}
	}
	return false;
}

// Judges an invite in stages: is it complete, is it news, does it come from a member, is this
// machine migrating, and is the sender the better host. Only after all of these is the current
// lobby torn down and the new one joined.
void kuLobby::HandleMigrationInvite(const lobbyAddress_t& from, kuBitMsg& msg) {
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Migration invite for session %s from %s (state = %s)\n", GetLobbyName(), from.ToString(),
		              session != nullptr ? session->GetStateString() : "");
	}
	lobbyConnectInfo_t connectInfo;
	connectInfo.ReadFromMsg(msg);
	const bool wasInGame = msg.ReadBool();
	if (msg.IsReadOverflowed()) {
		Refuse("NET: Migration invite from %s ends early.\n", from.ToString());
		return;
	}
	// a new host that does not know its own address announces 0: it is where the invite came from
	if (IsZeroAddress(connectInfo.netAddr)) {
		// Just the IP is borrowed from the sender. The announced port is put back, as the datagram
		// may have come from a different one.
		const uint16_t port = connectInfo.netAddr.port;
		connectInfo.netAddr = from.netAddr;
		connectInfo.netAddr.port = port;
	}
	// Invites are repeated, so another can arrive after this machine has joined. Without this test
	// it would shut down the new connection and start over.
	if (lobbyBackend != nullptr && lobbyBackend->GetState() != kuLobbyBackend::STATE_FAILED &&
	    lobbyBackend->IsOwnerOfConnectInfo(connectInfo)) {
		kuLib::Printf("NET: Already migrated to %s.\n", from.ToString());
		return;
	}
	// anyone can send a datagram: only a machine of this lobby may lead it elsewhere
	if (!IsMigrationPartner(from)) {
		Refuse("NET: Ignoring migration invite for session %s from %s, which is not in this lobby\n", GetLobbyName(),
		       from.ToString());
		return;
	}
	if (migrationState == MIGRATE_NONE) {
		// IsPeer comes first so that the host's slot is indexed only when this machine has a host.
		// A host last heard 8001 ms ago counts as silent, one heard 8000 ms ago does not.
		const bool hostSilent = IsPeer() && peers[peerIndexForHost].connectionState == CONNECTION_ESTABLISHED &&
		                        clock() - peers[peerIndexForHost].lastHeartBeat > SILENT_HOST_MS;
		if (!hostSilent) {
			kuLib::Printf("NET: Ignoring migration invite because we are not migrating %s\n", from.ToString());
			if (!net_skipGoodbye.GetBool()) {
				SendGoodbye(from);
			}
			return;
		}
		// This machine has not noticed the loss yet, so the election is started now. It may choose
		// this machine, which is why the ranking below is still needed.
		PickNewHost(false, false);
	}
	if (sessionCB != nullptr && !sessionCB->PreMigrateInvite(*this)) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: sessionCB->PreMigrateInvite( *this ) failed from %s\n", from.ToString());
		}
		return;
	}
	// Two machines can both believe they won. With a ping of 30 ms here and 50 ms there this one
	// ignores the invite and goes on hosting; with the values swapped it gives up and follows. A
	// sender missing from the invite list has no recorded ping to compare, so it is followed.
	if (migrationState == MIGRATE_BECOMING_HOST) {
		const int index = FindMigrationInviteIndex(from);
		if (index >= 0 &&
		    IsBetterHost(ourPingMs, ourUserID, migrationInvites[index].pingMs, migrationInvites[index].lobbyUserID)) {
			kuLib::Printf("NET: Ignoring migration invite from %s, since our ping is better (%i / %i).\n",
			              from.ToString(), ourPingMs, migrationInvites[index].pingMs);
			return;
		}
	}
	Shutdown(false, false);
	ConnectTo(connectInfo, true);
	if (sessionCB != nullptr && sessionCB->BecomingPeer(*this)) {
		joinedMigratedLobby = true;
		// The sender's flag replaces the local one, so the joining machine goes by what the new
		// host recorded.
		migrationWasInGame = wasInGame;
	}
}

// ---- migration game data

bool kuLobby::GetMigrationGameData(kuBitMsg& msg, bool reading) {
	// Writing hands the caller a message laid directly over the lobby's buffer, so what it writes
	// is stored without a further call. The buffer is zeroed first so that no bytes of an earlier,
	// longer write remain, and the flag lets SendMigrationGameData start.
	if (!reading) {
		hasMigrationGameData = true;
		memset(migrationGameData, 0, sizeof(migrationGameData));
		msg.InitWrite(migrationGameData, sizeof(migrationGameData));
		return true;
	}
	// Reading is allowed only in a stats game whose lobby came out of a migration; elsewhere the
	// caller gets false and an untouched message.
	if (!IsMigratedStatsGame() || !migratedLobby) {
		return false;
	}
	msg.InitRead(migrationGameData, sizeof(migrationGameData));
	return true;
}

bool kuLobby::GetMigrationGameDataUser(const lobbyUserID_t& id, kuBitMsg& msg, bool reading) {
	const int index = GetLobbyUserIndexByID(id, false);
	lobbyUser_t* user = GetLobbyUser(index);
	if (index < 0 || index >= MAX_USERS || user == nullptr) {
		return false;
	}
	if (!reading) {
		hasMigrationGameData = true;
		// On writing, the slot is simply the user's present index in the lobby.
		user->migrationGameDataIndex = index;
		memset(migrationGameDataUser[index], 0, MIGRATION_GAME_DATA_USER_BYTES);
		msg.InitWrite(migrationGameDataUser[index], MIGRATION_GAME_DATA_USER_BYTES);
		return true;
	}
	if (!IsMigratedStatsGame() || !migratedLobby) {
		return false;
	}
	// Reading goes by the remembered slot, because a user's index can differ in the re-created
	// lobby. A user stored in slot 3 who now has index 1 still reads slot 3.
	const int slot = user->migrationGameDataIndex;
	if (slot < 0 || slot >= MAX_USERS) {
		kuLib::Warning("No migration data for user %d in a migrated game (%d)", index, slot);
		return false;
	}
	msg.InitRead(migrationGameDataUser[slot], MIGRATION_GAME_DATA_USER_BYTES);
	return true;
}

// Serves at most one peer per pass and makes at most one pass a second, which spreads the load of
// a large reliable message.
void kuLobby::SendMigrationGameData() {
	if (net_migration_disable.GetBool() || SessionState() != SESSION_INGAME || !hasMigrationGameData) {
		return;
	}
	const int now = clock();
	if (now < nextMigrationDataTime) {
		return;
	}
	byte buffer[MIGRATION_DATA_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteData(migrationGameData, sizeof(migrationGameData));
	// the count says how many entries follow, which is what the reader takes it for
	const int countAt = msg.GetSize();
	msg.WriteByte(0);
	int count = 0;
	for (const lobbyUser_t* user : userList) {
		const int slot = user->migrationGameDataIndex;
		// Users without stored data are left out, so the count can be smaller than the number of
		// users.
		if (!user->lobbyUserID.IsValid() || slot < 0 || slot >= MAX_USERS) {
			continue;
		}
		user->lobbyUserID.WriteToMsg(msg);
		msg.WriteData(migrationGameDataUser[slot], MIGRATION_GAME_DATA_USER_BYTES);
		count++;
	}
	// The number of entries is known only after the loop, so the zero byte written earlier is
	// overwritten in place.
	buffer[countAt] = (byte)count;

	// The peer list may have shrunk since the last pass, leaving the cursor beyond its end.
	if (nextMigrationDataPeer < 0 || nextMigrationDataPeer >= peers.Num()) {
		nextMigrationDataPeer = 0;
	}
	for (int n = 0; n < peers.Num(); n++) {
		const int p = (nextMigrationDataPeer + n) % peers.Num();
		const peer_t& peer = peers[p];
		if (peer.connectionState != CONNECTION_ESTABLISHED || !peer.loaded || peer.packetProc == nullptr) {
			continue;
		}
		// A peer with more than 32 reliable messages waiting is passed over, but it still uses up
		// this pass.
		if (peer.packetProc->GetNumReliables() <= MIGRATION_DATA_MAX_QUEUED) {
			QueueReliableMessage(p, RELIABLE_MIGRATION_GAME_DATA, buffer, msg.GetSize());
			if (net_migration_debug.GetBool()) {
				kuLib::Printf("NET: Sending migration game data to peer %d. size: %d\n", p, msg.GetSize());
			}
		} else if (net_verbose.GetBool()) {
			kuLib::Printf(
			    "NET: Skipping reliable game migration data msg because client reliable queue is > half full\n");
		}
		break;
	}
	nextMigrationDataTime = now + MIGRATION_DATA_INTERVAL_MS;
	nextMigrationDataPeer = peers.Num() > 0 ? (nextMigrationDataPeer + 1) % peers.Num() : 0;
}

// Returns false, with the stored data untouched, when the message is cut short. Slots are numbered
// in the order of the users recognised here and need not match the sender's slots.
bool kuLobby::HandleMigrationGameData(kuBitMsg& msg) {
	// read whole first: a message that ends early must not leave half a data set
	uint8_t gameData[MIGRATION_GAME_DATA_BYTES];
	uint8_t userData[MAX_USERS][MIGRATION_GAME_DATA_USER_BYTES];
	int userIndex[MAX_USERS];
	msg.ReadData(gameData, sizeof(gameData));
	const int count = msg.ReadByte();
	int k = 0;
	for (int i = 0; i < count && !msg.IsReadOverflowed(); i++) {
		lobbyUserID_t id;
		id.ReadFromMsg(msg);
		const int index = GetLobbyUserIndexByID(id, false);
		// An unknown user's block is still read, into a scratch buffer, or the next ID would be
		// read from the middle of it. If the second of three users is unknown, the other two get
		// slots 0 and 1.
		if (index >= 0 && k < MAX_USERS) {
			userIndex[k] = index;
			msg.ReadData(userData[k], MIGRATION_GAME_DATA_USER_BYTES);
			k++;
		} else {
			uint8_t skipped[MIGRATION_GAME_DATA_USER_BYTES];
			msg.ReadData(skipped, sizeof(skipped));
		}
	}
	if (msg.IsReadOverflowed()) {
		return false;
	}
	hasMigrationGameData = true;
	for (lobbyUser_t* user : userList) {
		// The slots are about to be renumbered. A user absent from this message would otherwise
		// keep an old slot that now holds someone else's data.
		user->migrationGameDataIndex = -1;
	}
	memcpy(migrationGameData, gameData, sizeof(migrationGameData));
	for (int slot = 0; slot < k; slot++) {
		lobbyUser_t* user = userList[userIndex[slot]];
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET:    Got migration data[%d] for user %s\n", slot, user->gamertag);
		}
		user->migrationGameDataIndex = slot;
		memcpy(migrationGameDataUser[slot], userData[slot], MIGRATION_GAME_DATA_USER_BYTES);
	}
	return true;
}
