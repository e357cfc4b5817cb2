// Joining a host and admitting, refusing or dropping machines: the
// connection request, the host's admission and its answer, the retry
// schedule of the joining side, goodbyes, and the set-up of a new host.

#include <cstdarg>
#include <cstring>

#include "framework/CommonDialog.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/Common.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionSettings.h"

// The joining side is a chain of states: ConnectTo asks the backend for the host's address,
// State_Obtaining_Address gives the host a peer slot and sends the first request,
// State_Connect_Hello_Wait repeats it until HandleHelloAck accepts an answer or time runs out, and
// State_Finalize_Connect goes idle. On the host, HandleInitialPeerConnection weighs a request and
// touches peer slots and users for good only once its checks pass, then answers through the
// reliable queue. Writer and reader of each message must keep the same field order, so change both
// together.
extern kuCVar net_skipGoodbye;

kuCVar net_checkVersion("net_checkVersion", "0", CVAR_INTEGER | CVAR_STATIC,
                        "Check for matching version when clients connect. 0: normal rules, 1: force check, otherwise "
                        "no check (pass always)");
kuCVar net_ignoreConnects("net_ignoreConnects", "0", CVAR_INTEGER | CVAR_STATIC,
                          "Test as if no one can connect to me. 0 = off, 1 = ignore with no reply, 2 = send goodbye");

// Formats the text, cut to the buffer if longer, counts the message in droppedMessages and prints
// it whether or not net_verbose is on.
void kuLobby::Refuse(const char* fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	droppedMessages++;
	kuLib::Printf("%s", text);
}

// ---- the joining side

void kuLobby::ConnectTo(const lobbyConnectInfo_t& connectInfo, bool fromInvite_) {
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: kuSessionLocal::ConnectTo: fromInvite = %i\n", fromInvite_ ? 1 : 0);
	}
	// The previous connection is closed first, so the invite flag, backend and address set below
	// belong to the new attempt.
	Shutdown(false, false);
	fromInvite = fromInvite_;
	// A null backend is not reported here: State_Obtaining_Address treats it as failed and sets
	// the reason.
	lobbyBackend = sessionCB != nullptr ? sessionCB->JoinFromConnectInfo(connectInfo, lobbyType) : nullptr;
	if (lobbyBackend != nullptr) {
		lobbyBackend->GetOwnerAddress(hostAddress);
	}
	SetState(STATE_OBTAINING_ADDRESS);
}

// Each call takes one result off the front of the list, so calling it again after a failure tries
// the next one. True means only that an attempt was started; false means this is not a game lobby
// or the list is used up.
bool kuLobby::ConnectToNextSearchResult() {
	if (lobbyType != TYPE_GAME) {
		return false;
	}
	Shutdown(false, false);
	if (searchResults.Num() == 0) {
		return false;
	}
	// Copied, not referenced, because its entry is removed from the list on the next line and the
	// value is still needed twice.
	const lobbyConnectInfo_t result = searchResults[0];
	searchResults.RemoveIndex(0);
	kuLobby* party = GetPartyLobby();
	// The party members are directed to the same result before this machine starts its own
	// connection.
	if (party != nullptr && (party->IsHost() || party->IsPeer())) {
		party->SendMembersToLobby(TYPE_GAME, result, true);
	}
	ConnectTo(result, true);
	kuCommonDialog* dialog = kuLib::common != nullptr ? kuLib::common->Dialog() : nullptr;
	if (dialog != nullptr) {
		dialog->ClearDialog(GDM_LOBBY_FULL);
	}
	return true;
}

void kuLobby::State_Obtaining_Address() {
	const kuLobbyBackend::lobbyBackendState_t backendState =
	    lobbyBackend != nullptr ? lobbyBackend->GetState() : kuLobbyBackend::STATE_FAILED;
	// Nothing changes while the backend is still working; the state stays and is looked at again
	// on the next call.
	if (backendState == kuLobbyBackend::STATE_OBTAINING_ADDRESS) {
		return;
	}
	if (backendState == kuLobbyBackend::STATE_READY) {
		peerIndexForHost = AddPeer(hostAddress, GenerateSessionID());
		// SendConnectionRequest raises this to 1, the value from which the retry schedule starts.
		connectionAttempts = 0;
		helloWaitStartTime = lastConnectRequestTime = clock();
		// The state is set before the request goes out, because SendConnectionRequest may set
		// STATE_FAILED, and that must not be overwritten.
		SetState(STATE_CONNECT_HELLO_WAIT);
		SendConnectionRequest();
		return;
	}
	// The reason is 1 for an ordinary join and 2 when the lobby being joined came from a
	// migration.
	failedReason = 1 + (joinedMigratedLobby ? 1 : 0);
	if (net_verbose.GetBool()) {
		kuLib::Printf("kuLobby::State_Obtaining_Address: the lobby backend failed.");
	}
	SetState(STATE_FAILED);
}

void kuLobby::SendConnectionRequest() {
	const uint32_t version = NetGetVersionChecksum();
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: version = %u\n", version);
	}
	// Also catches the case where AddPeer found no slot and left a negative index.
	if (peerIndexForHost < 0 || peerIndexForHost >= peers.Num()) {
		SetState(STATE_FAILED);
		return;
	}
	byte buffer[CONNECT_REQUEST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// The layout is version, session ID, invite flag, user count, users. CheckVersion and
	// HandleInitialPeerConnection read it in this order.
	msg.WriteLong((int)version);
	msg.WriteUShort(peers[peerIndexForHost].sessionID);
	msg.WriteBool(fromInvite);

	// this machine's users for the request only; the host's answer brings the lobby's
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	if (signIn != nullptr) {
		InitSessionUsersFromLocalUsers(*signIn, true);
	}
	// A request without users is not sent, as VerifyNumConnectingUsers on the host would refuse a
	// count of zero.
	if (GetNumLobbyUsers() == 0) {
		FreeAllUsers();
		SetState(STATE_FAILED);
		return;
	}
	msg.WriteByte(GetNumLobbyUsers());
	for (int i = 0; i < GetNumLobbyUsers(); i++) {
		userList[i]->WriteToMsg(msg);
	}
	FreeAllUsers();
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Sending hello to: %s (lobbyType: %s, session ID %i, attempt: %i)\n", hostAddress.ToString(),
		              GetLobbyName(), peers[peerIndexForHost].sessionID, connectionAttempts);
	}
	SendConnectionLess(hostAddress, OOB_HELLO, buffer, msg.GetSize());
	connectionAttempts++;
}

void kuLobby::State_Connect_Hello_Wait() {
	if (lobbyBackend == nullptr || lobbyBackend->GetState() != kuLobbyBackend::STATE_READY) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Lobby is no longer ready while waiting for lobbyType %s hello.\n", GetLobbyName());
		}
		// Copied before Shutdown, so the reason and the migration report below do not depend on
		// what Shutdown leaves in the member.
		const bool migrated = joinedMigratedLobby;
		Shutdown(false, false);
		failedReason = 1 + (migrated ? 1 : 0);
		// Failed is set before the callback, so FailedGameMigration is handed a lobby already in
		// that state. The migration state is cleared only after the callback returns.
		SetState(STATE_FAILED);
		if (migrated && sessionCB != nullptr) {
			sessionCB->FailedGameMigration(*this);
		}
		ResetAllMigrationState();
		return;
	}
	const int now = clock();
	const int timeout = TitleInt("net_connectTimeoutInSeconds", net_connectTimeoutInSeconds.GetInteger());
	// A timeout of 0 waits without limit. The time runs from the first request, and retries do not
	// restart it.
	if (timeout != 0 && now - helloWaitStartTime > timeout * 1000) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Timeout waiting for lobbyType %s for party hello.\n", GetLobbyName());
		}
		HandleConnectionAttemptFailed();
		return;
	}
	if (connectionAttempts >= 1 && connectionAttempts <= 4) {
		// Integer division shortens the waits: more than 5, 2, 1 and 1 seconds after requests one
		// to four. The requests thus go out at about 0, 5, 7, 8 and 9 seconds; after the fifth,
		// only the timeout is left to end the wait.
		const int wait = 5 / connectionAttempts > 1 ? 5 / connectionAttempts : 1;
		if (now - lastConnectRequestTime > wait * 1000) {
			SendConnectionRequest();
			lastConnectRequestTime = now;
		}
	}
}

void kuLobby::HandleHelloAck(int peer, kuBitMsg& msg) {
	const bool fromHostSlot = peer == peerIndexForHost;
	// An answer counts only while waiting and only from the slot chosen as host, so a late or
	// repeated one cannot reset a lobby that has already joined.
	if (state != STATE_CONNECT_HELLO_WAIT || !fromHostSlot) {
		if (state != STATE_CONNECT_HELLO_WAIT) {
			Refuse("NET: Hello ack for session type %s while not waiting for hello.\n", GetLobbyName());
		} else {
			Refuse("NET: Hello ack for session type %s, not from correct host.\n", GetLobbyName());
		}
		// The goodbye needs an address, so it is sent only when the index names an existing slot.
		if (peer >= 0 && peer < peers.Num()) {
			SendGoodbye(peers[peer].address);
		}
		return;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Hello ack for session type %s from %s\n", GetLobbyName(), peers[peer].address.ToString());
	}

	// the answer is read whole before anything changes, so a cut one leaves the lobby waiting
	const int indexOnHost = msg.ReadLong();
	// Kept in a local until the user list is accepted. Only a party answer carries a token; the
	// other lobby types keep the one they have.
	uint32_t token = partyToken;
	if (lobbyType == TYPE_PARTY) {
		token = (uint32_t)msg.ReadLong();
	}
	kuMatchParameters parms;
	kuSerializer ser(msg, false);
	const bool parmsRead = parms.Serialize(ser) && !msg.IsReadOverflowed();
	if (!parmsRead || indexOnHost < 0 || indexOnHost >= MAX_PEERS) {
		Refuse("NET: Hello ack for session type %s is malformed.\n", GetLobbyName());
		return;
	}
	// The match parameters and the index have to be in place before the users are read, so the old
	// values are kept to be put back if AddUsersFromMsg refuses the list.
	const kuMatchParameters previous = matchParms;
	const int previousIndexOnHost = peerIndexOnHost;
	matchParms = parms;
	// known before the users arrive, so this machine's own register as local talkers
	peerIndexOnHost = indexOnHost;
	FreeAllUsers();
	if (!AddUsersFromMsg(msg, peer)) {
		matchParms = previous;
		peerIndexOnHost = previousIndexOnHost;
		Refuse("NET: Hello ack for session type %s carries a bad user list.\n", GetLobbyName());
		return;
	}
	partyToken = token;
	SetPeerConnectionState(peer, CONNECTION_ESTABLISHED);
	if (lobbyBackend != nullptr) {
		lobbyBackend->UpdateMatchParms(matchParms);
	}
	peers[peer].lastHeartBeat = clock();
	// The backend's own data follows the users in the answer, so it can be read only after
	// AddUsersFromMsg has moved past them.
	if (lobbyBackend != nullptr) {
		lobbyBackend->PostConnectFromMsg(msg);
	}
	SetState(STATE_FINALIZE_CONNECT);
}

void kuLobby::State_Finalize_Connect() {
	const kuLobbyBackend::lobbyBackendState_t backendState =
	    lobbyBackend != nullptr ? lobbyBackend->GetState() : kuLobbyBackend::STATE_FAILED;
	// Still waiting on the backend. Of the other states only ready leads to idle, and the rest,
	// like a missing backend, fail the lobby.
	if (backendState == kuLobbyBackend::STATE_CREATING) {
		return;
	}
	if (backendState == kuLobbyBackend::STATE_READY) {
		SetState(STATE_IDLE);
		// Reported after the lobby is idle, and only when the join was part of a migration.
		if (joinedMigratedLobby && sessionCB != nullptr) {
			sessionCB->BecamePeer(*this);
		}
		return;
	}
	SetState(STATE_FAILED);
}

void kuLobby::HandleConnectionAttemptFailed() {
	// Read before Shutdown for the same reason as in State_Connect_Hello_Wait, whose backend
	// failure takes the same steps.
	const bool migrated = joinedMigratedLobby;
	Shutdown(false, false);
	failedReason = 1 + (migrated ? 1 : 0);
	SetState(STATE_FAILED);
	if (migrated && sessionCB != nullptr) {
		sessionCB->FailedGameMigration(*this);
	}
	ResetAllMigrationState();
}

// ---- admission on the host

bool kuLobby::CheckVersion(kuBitMsg& msg, lobbyAddress_t) const {
	// Read even when no comparison follows, because the session ID comes next in the message.
	const uint32_t remote = (uint32_t)msg.ReadLong();
	// Only the value 1 compares the checksums; with the default 0 the request passes.
	if (net_checkVersion.GetInteger() != 1) {
		return true;
	}
	const uint32_t local = NetGetVersionChecksum();
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Comparing handshake version - localChecksum = %u, remoteChecksum = %u\n", local, remote);
	}
	return local == remote;
}

bool kuLobby::VerifyNumConnectingUsers(kuBitMsg& msg) const {
	int c, b;
	// The count is only peeked at: the position is put back so that VerifyLobbyUserIDs and
	// AddUsersFromMsg start at the same byte. The overflow flag is taken before that.
	msg.SaveReadState(c, b);
	const int numUsers = msg.ReadByte();
	const bool cut = msg.IsReadOverflowed();
	msg.RestoreReadState(c, b);

	// reclaimedUserSlots is nonzero only while HandleInitialPeerConnection weighs a reconnect.
	// With no free slot and two users of the old connection still listed, a request for two users
	// sees 2 and passes.
	const int freeSlots = NumFreeSlots() + reclaimedUserSlots;
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: VerifyNumConnectingUsers %i users, %i free slots for %s\n", numUsers, freeSlots,
		              GetLobbyName());
	}
	// At least one user is required and at most MAX_USERS - 1, so a request cannot claim every
	// place.
	if (cut || numUsers <= 0 || numUsers > MAX_USERS - 1) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Invalid numUsers %i\n", numUsers);
		}
		return false;
	}
	if (numUsers > freeSlots) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: %i slots requested, but only %i are available\n", numUsers, freeSlots);
		}
		return false;
	}
	if (lobbyType != TYPE_PARTY) {
		return true;
	}
	kuLobby* game = sessionCB != nullptr ? sessionCB->GetGameLobby() : nullptr;
	// A party that is past its own lobby and has an active game must also have room for the
	// newcomers there. The check is left out when there is no such game or a migration is running.
	if (SessionState() <= SESSION_PARTY_LOBBY || game == nullptr || (!game->IsHost() && !game->IsPeer()) ||
	    IsMigrating()) {
		return true;
	}
	const int gameFree = game->NumFreeSlots();
	if (numUsers > gameFree) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: %i slots requested, but only %i are available on the active game session\n", numUsers,
			              gameFree);
		}
		return false;
	}
	return true;
}

bool kuLobby::VerifyLobbyUserIDs(kuBitMsg& msg) const {
	int c, b;
	msg.SaveReadState(c, b);
	const int numUsers = msg.ReadByte();
	// The limit on the count keeps the writes to seen within the array. Once ok turns false the
	// loop ends, and the read position is put back either way.
	bool ok = !msg.IsReadOverflowed() && numUsers <= MAX_USERS;
	localUserHandle_t seen[MAX_USERS];
	for (int i = 0; i < numUsers && ok; i++) {
		lobbyUser_t user;
		// A record that cannot be read, or an identity already in this lobby, fails the whole
		// request.
		ok = user.ReadFromMsg(msg) && GetLobbyUserIndexByID(user.lobbyUserID, true) < 0;
		// two records of one request with the same identity would be refused when added
		for (int j = 0; j < i && ok; j++) {
			// Records without a valid identity are exempt, so several of them may stand in one
			// request.
			ok = !user.lobbyUserID.IsValid() || seen[j] != user.lobbyUserID.localUserHandle;
		}
		seen[i] = user.lobbyUserID.localUserHandle;
	}
	msg.RestoreReadState(c, b);
	return ok;
}

// Returns the slot of the admitted machine, or -1 when it is turned away. existingPeer is the slot
// already held by this address, or negative for a new one. Refusals by rule are answered with a
// goodbye, while a bad session ID or a request that ends early is only counted through Refuse.
int kuLobby::HandleInitialPeerConnection(kuBitMsg& msg, const lobbyAddress_t& from, int existingPeer) {
	const int ignore = net_ignoreConnects.GetInteger();
	if (ignore == 2) {
		SendGoodbye(from);
		return -1;
	}
	if (ignore > 0) {
		return -1;
	}
	if (!IsHost()) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Got connectionless hello from peer %s (num %i) on session, and we are not a host\n",
			              from.ToString(), existingPeer);
		}
		SendGoodbye(from);
		return -1;
	}

	bool invited = false;
	int migrationGameDataIndex = -1;
	// Walked from the end so that removing an entry does not shift those still to be visited. Each
	// invite for the address goes, and the one nearest the front supplies the data index, which
	// the machine's users receive at the end.
	for (int i = migrationInvites.Num() - 1; i >= 0; i--) {
		if (migrationInvites[i].address.Compare(from)) {
			invited = true;
			migrationGameDataIndex = migrationInvites[i].migrationGameDataIndex;
			migrationInvites.RemoveIndex(i);
			if (net_verbose.GetBool()) {
				kuLib::Printf("^2NET: Response from migration invite %s. GameData: %d\n", from.ToString(),
				              migrationGameDataIndex);
			}
		}
	}

	const sessionState_t sessionState = SessionState();
	// With join in progress a party is open in any session state, and other lobbies from the game
	// lobby on. The comparison relies on the order of the sessionState_t values.
	if ((matchParms.matchFlags & MATCH_JOIN_IN_PROGRESS) != 0) {
		if (lobbyType != TYPE_PARTY && sessionState < SESSION_GAME_LOBBY) {
			if (net_verbose.GetBool()) {
				kuLib::Printf("NET: Denying game connection from %s because we don't have a game lobby\n",
				              from.ToString());
			}
			SendGoodbye(from);
			return -1;
		}
	} else if (lobbyType == TYPE_GAME) {
		// A migrated stats game admits only the machines its new host invited.
		if (migratedLobby && IsMigratedStatsGame()) {
			if (!invited) {
				if (net_verbose.GetBool()) {
					kuLib::Printf("NET: Denying game connection from %s since not on migration invite list\n",
					              from.ToString());
					for (int i = migrationInvites.Num() - 1; i >= 0; i--) {
						kuLib::Printf("   Invite[%d] addr: %s\n", i, migrationInvites[i].address.ToString());
					}
				}
				SendGoodbye(from);
				return -1;
			}
		}
		// Whatever the first part yields, a session state other than SESSION_GAME_LOBBY ends in
		// refusal here.
		if (!(migratedLobby && IsMigratedStatsGame() && invited && sessionState == SESSION_GAME_LOBBY) &&
		    sessionState != SESSION_GAME_LOBBY) {
			if (net_verbose.GetBool()) {
				kuLib::Printf("NET: Denying game connection from %s while not in game lobby\n", from.ToString());
			}
			SendGoodbye(from);
			return -1;
		}
	} else if (lobbyType == TYPE_PARTY) {
		// A party stays open until loading starts; after that only migration invites get in.
		if (!invited && (sessionState == SESSION_LOADING || sessionState == SESSION_INGAME)) {
			if (net_verbose.GetBool()) {
				kuLib::Printf("NET: Denying party connection from %s because we were already in a game\n",
				              from.ToString());
			}
			SendGoodbye(from);
			return -1;
		}
	}

	if (!CheckVersion(msg, from)) {
		kuLib::Printf("NET: Denying user %s with wrong version number\n", from.ToString());
		SendGoodbye(from);
		return -1;
	}

	const uint16_t sessionID = (uint16_t)msg.ReadUShort();
	const bool reconnect = existingPeer >= 0 && existingPeer < peers.Num();
	// The session ID tells a repeat from a restart: the same ID from a known address is the same
	// attempt sent again, while a new one means the machine began afresh and its old slot must be
	// replaced.
	if (reconnect && peers[existingPeer].sessionID == sessionID) {
		// a repeated request: the first answer is still in the reliable queue
		return existingPeer;
	}
	// The two low bits of the ID must be the lobby type plus one, so a request meant for one lobby
	// is not admitted by another. A type of value 1 needs low bits of 2, as in 0x1236.
	if (!SessionIDCanBeUsedForInBand(sessionID) || (sessionID & 3) != (uint32_t)lobbyType + 1) {
		Refuse("NET: Denying connection from %s with session ID %i that is not one of %s\n", from.ToString(), sessionID,
		       GetLobbyName());
		return -1;
	}

	const bool wasInvited = msg.ReadBool();
	if (!wasInvited && (matchParms.matchFlags & MATCH_INVITE_REQUIRED) != 0) {
		kuLib::Printf("NET: Denying user %s because they were not invited to an invite only match\n", from.ToString());
		SendGoodbye(from);
		return -1;
	}
	// Checked once after the fixed fields; the user list has its own checks below.
	if (msg.IsReadOverflowed()) {
		Refuse("NET: Denying connection from %s: the request ends early\n", from.ToString());
		return -1;
	}

	// the old slot of a reconnecting machine counts as free while the request is weighed: its users
	// are leaving either way, but nothing of it goes unless the request passes
	int oldUsers[MAX_USERS];
	int numOldUsers = 0;
	if (reconnect) {
		for (int i = 0; i < userList.Num(); i++) {
			if (userList[i]->peerIndex == existingPeer && userList[i]->lobbyUserID.IsValid()) {
				oldUsers[numOldUsers++] = i;
			}
		}
	}
	// The old identities are blanked for the duration of the checks, or VerifyLobbyUserIDs would
	// find the returning users in conflict with themselves. They are put back before the first
	// return below, so a refused request leaves the old connection as it was.
	lobbyUserID_t savedIDs[MAX_USERS];
	for (int i = 0; i < numOldUsers; i++) {
		savedIDs[i] = userList[oldUsers[i]]->lobbyUserID;
		userList[oldUsers[i]]->lobbyUserID = lobbyUserID_t();
	}
	// with join in progress the hidden users no longer count as connected; otherwise every record counts
	reclaimedUserSlots = (matchParms.matchFlags & MATCH_JOIN_IN_PROGRESS) != 0 ? 0 : numOldUsers;
	const bool enoughSlots = VerifyNumConnectingUsers(msg);
	// The identities are looked at only when the count has passed.
	const bool idsFree = enoughSlots && VerifyLobbyUserIDs(msg);
	reclaimedUserSlots = 0;
	for (int i = 0; i < numOldUsers; i++) {
		userList[oldUsers[i]]->lobbyUserID = savedIDs[i];
	}
	// A reconnecting machine gets its own slot back; a new one needs a free slot or room for the
	// list to grow.
	const bool slotLeft = reconnect || FindFreePeer() >= 0 || peers.Num() < MAX_PEERS;
	if (!enoughSlots) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Denying connection from %s in session %s due to being out of user slots\n",
			              from.ToString(), GetLobbyName());
		}
		// The true marks the lobby as full, so the goodbye goes out as OOB_GOODBYE_FULL. The
		// identity conflict and the missing peer slot below are answered in the same way.
		SendGoodbye(from, true);
		return -1;
	}
	if (!idsFree) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Denying connection from %s in session %s due to lobby id conflict\n", from.ToString(),
			              GetLobbyName());
		}
		SendGoodbye(from, true);
		return -1;
	}
	if (!slotLeft) {
		SendGoodbye(from, true);
		return -1;
	}

	if (reconnect) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Reconnecting peer %s for session %s\n", from.ToString(), GetLobbyName());
		}
		// The old slot and its users must go before AddPeer and AddUsersFromMsg, which would
		// otherwise meet the same address and identities again.
		SetPeerConnectionState(existingPeer, CONNECTION_FREE, true);
		RemoveUsersWithDisconnectedPeers();
	}

	const int peer = AddPeer(from, sessionID);
	if (peer < 0) {
		SendGoodbye(from, true);
		return -1;
	}
	if (!AddUsersFromMsg(msg, peer)) {
		// the checks above read the same list; a refusal here leaves the slot unused
		SetPeerConnectionState(peer, CONNECTION_FREE, true);
		SendGoodbye(from, true);
		return -1;
	}
	// Established only after the users are in, so a list that fails does not leave a connected
	// peer without users.
	SetPeerConnectionState(peer, CONNECTION_ESTABLISHED);
	peers[peer].lastHeartBeat = clock();

	if (lobbyType == TYPE_GAME || lobbyType == TYPE_GAME_STATE) {
		peers[peer].loaded = false;
		peers[peer].inGame = false;
	}
	byte buffer[HELLO_ANSWER_BYTES];
	kuBitMsg answer;
	answer.InitWrite(buffer, sizeof(buffer));
	// The layout is slot index, party token for a party only, match parameters, user list, backend
	// data. HandleHelloAck reads it in this order and keeps the index as peerIndexOnHost.
	answer.WriteLong(peer);
	if (lobbyType == TYPE_PARTY) {
		answer.WriteLong((int)partyToken);
	}
	kuSerializer ser(answer, true);
	matchParms.Serialize(ser);
	// The newcomer's users were added above, so the list it gets back includes its own.
	answer.WriteByte(GetNumLobbyUsers());
	for (int i = 0; i < GetNumLobbyUsers(); i++) {
		userList[i]->WriteToMsg(answer);
	}
	if (lobbyBackend != nullptr) {
		lobbyBackend->FillMsgWithPostConnectInfo(answer);
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Sending response to %s, lobbyType %s, sessionID %i\n", from.ToString(), GetLobbyName(),
		              sessionID);
	}
	QueueReliableMessage(peer, RELIABLE_HELLO, buffer, answer.GetSize());
	// The slot is looked at again after queueing: if it is no longer established, the steps below
	// must not use it.
	if (peer >= peers.Num() || peers[peer].connectionState != CONNECTION_ESTABLISHED) {
		return -1;
	}

	if ((matchParms.matchFlags & MATCH_JOIN_IN_PROGRESS) != 0) {
		// A party already beyond its own lobby passes the newcomers on to the game as well.
		if (lobbyType == TYPE_PARTY && sessionState > SESSION_PARTY_LOBBY) {
			SendPeerMembersToLobby(peer, TYPE_GAME, false);
		} else if (lobbyType != TYPE_PARTY && (sessionState == SESSION_LOADING || sessionState == SESSION_INGAME)) {
			kuLib::Printf("******* JOIN IN PROGRESS ********\n");
			if (sessionState == SESSION_INGAME) {
				peers[peer].pauseSnapshots = 1;
			}
			// Queued behind the hello, so the newcomer learns of the lobby before it is told to
			// load. When the game is already running, its snapshots are paused first.
			QueueReliableMessage(peer, RELIABLE_START_LOADING, nullptr, 0);
		}
	} else if (lobbyType == TYPE_PARTY && sessionState == SESSION_GAME_LOBBY) {
		SendPeerMembersToLobby(peer, TYPE_GAME, false);
	}

	SendPeersMicStatusToNewUsers(peer);
	// Users of a machine that was not invited get -1, meaning no migration data slot.
	for (lobbyUser_t* user : userList) {
		if (user->peerIndex == peer) {
			user->migrationGameDataIndex = migrationGameDataIndex;
		}
	}
	return peer;
}

// ---- goodbyes and connectionless packets

void kuLobby::SendGoodbye(const lobbyAddress_t& to, bool wasFull) {
	if (net_skipGoodbye.GetBool()) {
		return;
	}
	// the sender of a refused request is not verified: one reply per address and interval
	const int now = clock();
	// A time of 0 marks an unused entry. The reason is not compared, so a goodbye of another kind
	// to the same address within the interval is dropped too.
	for (const goodbyeSent_t& sent : goodbyeHistory) {
		if (sent.time != 0 && now - sent.time < GOODBYE_INTERVAL_MS &&
		    memcmp(&sent.address, &to.netAddr, sizeof(netadr_t)) == 0) {
			return;
		}
	}
	goodbyeHistory[goodbyeHistoryNext].address = to.netAddr;
	// A clock of 0 is stored as 1, because 0 would make the entry look unused.
	goodbyeHistory[goodbyeHistoryNext].time = now != 0 ? now : 1;
	// The table is a ring: once it is full, the oldest entry is overwritten and its address may be
	// answered again at once.
	goodbyeHistoryNext = (goodbyeHistoryNext + 1) % GOODBYE_HISTORY;

	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Sending goodbye to %s for %s (wasFull = %i)\n", to.ToString(), GetLobbyName(),
		              wasFull ? 1 : 0);
	}
	uint8_t type = OOB_GOODBYE;
	// Full takes precedence over the party variant, which only a game lobby can send.
	if (wasFull) {
		type = OOB_GOODBYE_FULL;
	} else if (lobbyType == TYPE_GAME && sessionCB != nullptr && (sessionCB->GetSessionOptions() & 1) != 0 &&
	           (matchParms.matchFlags & MATCH_PARTY_INVITE_PLACEHOLDER) == 0) {
		type = OOB_GOODBYE_PARTY;
	}
	SendConnectionLess(to, type);
	goodbyesSent++;
}

void kuLobby::SendConnectionLess(const lobbyAddress_t& remoteAddress, uint8_t type, const uint8_t* data, int dataLen) {
	static const byte none = 0;
	kuBitMsg in;
	// Without data the reader gets a valid pointer and a length of 0, so a bare message type such
	// as a goodbye takes the same path as a request with content.
	in.InitRead(data != nullptr ? data : &none, data != nullptr ? dataLen : 0);
	byte buffer[kuPacketProcessor::MAX_OOB_SIZE];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	// Nothing is sent when the packet cannot be built, for instance when the data does not fit the
	// buffer.
	if (!kuPacketProcessor::ProcessConnectionlessOutgoing(in, out, lobbyType, type)) {
		return;
	}
	if (sessionCB != nullptr) {
		sessionCB->SendRawPacket(remoteAddress, buffer, out.GetSize(), lobbyType == TYPE_GAME_STATE);
	}
}

void kuLobby::HandleGoodbyeFromPeer(int peer, lobbyAddress_t& remoteAddress, int msgType) {
	// An invited machine may decline without holding a peer slot, so its invite is withdrawn
	// before the slot is checked.
	if (IsMigrating()) {
		for (int i = 0; i < migrationInvites.Num(); i++) {
			if (migrationInvites[i].address.Compare(remoteAddress)) {
				migrationInvites.RemoveIndex(i);
				break;
			}
		}
	}
	if (peer < 0 || peer >= peers.Num()) {
		Refuse("NET: Goodbye from unknown peer %s on session %s\n", remoteAddress.ToString(), GetLobbyName());
		return;
	}
	if (peers[peer].connectionState == CONNECTION_FREE) {
		Refuse("NET: Goodbye from peer %s on session %s that is not connected\n", remoteAddress.ToString(),
		       GetLobbyName());
		return;
	}
	if (IsHost()) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Goodbye from peer %s, on session %s\n", remoteAddress.ToString(), GetLobbyName());
		}
		// On the host a goodbye costs only that one machine its slot; the lobby goes on.
		SetPeerConnectionState(peer, CONNECTION_FREE, false);
		return;
	}
	if (peer != peerIndexForHost) {
		// only the host's goodbye speaks for the lobby
		Refuse("NET: Goodbye from peer %s that is not the host of session %s\n", remoteAddress.ToString(),
		       GetLobbyName());
		return;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Goodbye from host %s, on session %s\n", remoteAddress.ToString(), GetLobbyName());
	}
	if (sessionCB != nullptr) {
		// The lobby does not change its own state here. What a lost host means is left to the
		// session callback, which also gets the kind of goodbye.
		sessionCB->GoodbyeFromHost(*this, peer, remoteAddress, msgType);
	}
}

// ---- a new host

uint32_t kuLobby::GetPartyTokenAsHost() {
	// The token is made once and then kept, so each user of the party is given the same one. Zero
	// stands for not made yet.
	if (partyToken != 0) {
		return partyToken;
	}
	const int now = clock();
	uint32_t seed = (uint32_t)now;
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	kuLocalUser* first = signIn != nullptr ? signIn->GetLocalUserByIndex(0) : nullptr;
	if (first != nullptr) {
		uint32_t sum = 0;
		const char* tag = first->GetGamerTag();
		for (int k = 0; tag[k] != '\0'; k++) {
			// Weighting by position makes the order of the letters count: the tag AB adds 119 * 65
			// + 120 * 66 = 15655, and BA adds 15654.
			sum += (uint32_t)(k + 119) * (uint32_t)(uint8_t)tag[k];
			seed = (uint32_t)now + sum;
		}
	}
	// The unsigned product may wrap, and the mask keeps the low 15 bits, so the token is at most
	// 32767. A seed of 1 gives 69070, which is masked to 3534.
	partyToken = (seed * 69069u + 1u) & 0x7FFF;
	kuLib::Printf("NET: PartyToken is %u (seed = %u)\n", partyToken, seed);
	return partyToken;
}

void kuLobby::InitStateLobbyHost() {
	isHost = true;
	// A headless server stops once it is marked as host: the steps below for local users, skill
	// and migration do not run for it.
	if (net_headlessServer.GetBool()) {
		return;
	}
	if (IsMigrating()) {
		// Remembered beyond the migration itself, because HandleInitialPeerConnection uses it to
		// decide whether an invite is needed.
		migratedLobby = true;
	}
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	if (signIn != nullptr) {
		InitSessionUsersFromLocalUsers(*signIn, (matchParms.matchFlags & MATCH_NETWORKED) != 0);
		kuLocalUser* first = signIn->GetLocalUserByIndex(0);
		if (first != nullptr) {
			// The host address is taken from the lobby record of the first local user, looked up
			// by its handle and this lobby's type. If there is no such record, hostAddress stays
			// as it was.
			const lobbyUser_t* master =
			    GetLobbyUserByID(lobbyUserID_t(first->GetLocalUserHandle(), (uint8_t)lobbyType));
			if (master != nullptr) {
				hostAddress = master->address;
			}
		}
	}
	for (lobbyUser_t* user : userList) {
		RegisterUser(user);
		if (lobbyType == TYPE_PARTY) {
			// The first user makes the token if there is none yet, and the others get the stored
			// value.
			user->partyToken = GetPartyTokenAsHost();
		}
	}
	if (lobbyBackend != nullptr) {
		// Comes after the user list is filled, since the level sent is that of the whole session.
		lobbyBackend->UpdateLobbySkill(GetAverageSessionLevel());
	}
	if (IsMigrating()) {
		// this machine's own user keeps the migration data slot it had before the host was lost
		lobbyUser_t* own = GetLobbyUserByID(ourUserID);
		if (own != nullptr) {
			own->migrationGameDataIndex = ourGameDataIndex;
		}
		if (sessionCB != nullptr) {
			// Called after the own data slot is restored, and before the invited addresses are
			// registered with the backend.
			sessionCB->BecameHost(*this);
		}
		for (migrationInvite_t& invite : migrationInvites) {
			if (lobbyBackend != nullptr) {
				lobbyBackend->RegisterAddress(invite.address);
			}
		}
	}
}
