// The lobby's users: the fixed pool, lookups, additions and removals on the
// host and the peers, bots, per-user updates and headset states.

#include <cstring>

#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionSettings.h"

namespace {

const int USER_LIST_BYTES = 1192;
const int USER_UPDATE_BYTES = 1190;
const int HOST_LIST_BYTES = 8000;
// Must match lobbyUserID_t::WriteToMsg, which sends a 32-bit handle and an 8-bit lobby type.
const int ID_BITS = 32 + 8;
// One headset entry is an identity plus one flag, 41 bits, packed without padding between entries.
const int HEADSET_ENTRY_BITS = ID_BITS + 1;

// Each identity takes 5 bytes, so a full list is 1 + 255 * 5 = 1276 bytes, which fits the
// HOST_LIST_BYTES buffer the caller supplies.
void WriteDisconnectList(kuBitMsg& msg, const kuList<lobbyUserID_t>& ids) {
	// the count travels in 8 bits
	const int n = ids.Num() < 255 ? ids.Num() : 255;
	msg.WriteByte(n);
	for (int i = 0; i < n; i++) {
		ids[i].WriteToMsg(msg);
	}
}

}  // namespace

// With join in progress only users with a valid ID take up a slot, so records whose ID is invalid
// count as room: 8 slots and 3 valid users leave 5, given a pool of at least 8. The result can
// drop below zero when users outnumber slots, and AddUsersFromMsg then refuses every list.
int kuLobby::NumFreeSlots() const {
	// a slot count above the pool would promise users it cannot hold
	const int slots = matchParms.numSlots < MAX_USERS ? matchParms.numSlots : MAX_USERS;
	const bool joinInProgress = (matchParms.matchFlags & MATCH_JOIN_IN_PROGRESS) != 0;
	return slots - (joinInProgress ? GetNumConnectedUsers() : GetNumLobbyUsers());
}

// Sends only to an established peer that has a packet processor; for the rest the message is
// dropped, with a line in the log when net_verbose is set. Callers may therefore loop over all
// peers without checking their state first.
void kuLobby::QueueReliableMessage(int peer, uint8_t type, const uint8_t* data, int size) {
	if (peer < 0 || peer >= peers.Num()) {
		return;
	}
	peer_t& slot = peers[peer];
	if (slot.connectionState != CONNECTION_ESTABLISHED || slot.packetProc == nullptr) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Not sending reliable type %i to peer %i because connectionState is %i\n", type, peer,
			              (int)slot.connectionState);
		}
		return;
	}
	if (!slot.packetProc->QueueReliableMessage(type, data, size)) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Dropping peer because we overflowed his reliable message queue\n");
		}
		// A reliable message that finds no room ends the connection instead of getting lost. The
		// host frees just that peer, while a peer shuts down its own lobby, so the caller's state
		// may have changed when this returns.
		if (IsHost()) {
			SetPeerConnectionState(peer, CONNECTION_FREE, false);
		} else {
			Shutdown(false, false);
		}
	}
}

// Peer numbers start at 0, so a skipPeer of -1 skips nobody.
void kuLobby::QueueToEstablishedPeers(int skipPeer, uint8_t type, const kuBitMsg& msg) {
	for (int p = 0; p < peers.Num(); p++) {
		if (p != skipPeer && peers[p].connectionState == CONNECTION_ESTABLISHED) {
			QueueReliableMessage(p, type, msg.GetReadData(), msg.GetSize());
		}
	}
}

// ---- lookups

int kuLobby::GetLobbyUserIndexByID(const lobbyUserID_t& id, bool ignoreLobbyType) const {
	// Records with an invalid ID stay in the list as reusable places. Refusing an invalid ID here
	// keeps a default ID from matching one of them.
	if (!id.IsValid()) {
		return -1;
	}
	for (int i = 0; i < userList.Num(); i++) {
		const lobbyUserID_t& other = userList[i]->lobbyUserID;
		// With ignoreLobbyType the handle alone decides, which finds the same user under an ID
		// that was made for another lobby type.
		if (ignoreLobbyType ? other.localUserHandle == id.localUserHandle : other == id) {
			return i;
		}
	}
	return -1;
}

// A failed lookup passes -1 on to GetLobbyUser, whose null result callers have to check.
lobbyUser_t* kuLobby::GetLobbyUserByID(const lobbyUserID_t& id, bool ignoreLobbyType) {
	return GetLobbyUser(GetLobbyUserIndexByID(id, ignoreLobbyType));
}

// On the host a user whose peer is gone yields an invalid ID even though the record is still
// listed. Bots and users with peer index -1 are answered first, since they have no peer to ask
// about.
lobbyUserID_t kuLobby::GetLobbyUserIdByOrdinal(int index) const {
	const lobbyUser_t* user = GetLobbyUser(index);
	if (user == nullptr || !user->lobbyUserID.IsValid()) {
		return lobbyUserID_t();
	}
	if (user->isBot || user->peerIndex == -1 || !IsHost()) {
		return user->lobbyUserID;
	}
	return IsPeerDisconnected(user->peerIndex) ? lobbyUserID_t() : user->lobbyUserID;
}

// Local means that the record's peer index equals this machine's own index on the host. The record
// must also be in userList, so a user counts as local only between AllocUser and FreeUser.
bool kuLobby::IsSessionUserLocal(const lobbyUser_t* user) const {
	return user != nullptr && VerifyUser(user) && user->peerIndex == peerIndexOnHost;
}

int kuLobby::PeerIndexForSessionUserIndex(int index) const {
	const lobbyUser_t* user = GetLobbyUser(index);
	return user != nullptr ? user->peerIndex : -1;
}

bool kuLobby::GetLobbyUserIsBot(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	return user != nullptr && user->isBot;
}

// An index without a record counts as disconnected. A bot never does, whatever its ID, so
// AllocLobbyUserSlotForBot cannot take another bot's place.
bool kuLobby::IsLobbyUserDisconnected(int index) const {
	const lobbyUser_t* user = GetLobbyUser(index);
	if (user == nullptr) {
		return true;
	}
	return !user->isBot && !user->lobbyUserID.IsValid();
}

// Compares addresses only and reads nothing through the pointer, so a null or unlisted pointer
// simply gives false.
bool kuLobby::VerifyUser(const lobbyUser_t* user) const {
	for (const lobbyUser_t* entry : userList) {
		if (entry == user) {
			return true;
		}
	}
	return false;
}

bool kuLobby::ValidateConnectedUser(const lobbyUser_t* user) const {
	if (user == nullptr || !user->lobbyUserID.IsValid()) {
		return false;
	}
	if (user->peerIndex == -1 || !IsHost()) {
		return true;
	}
	return !IsPeerDisconnected(user->peerIndex);
}

int kuLobby::GetNumConnectedUsers() const {
	int n = 0;
	for (const lobbyUser_t* user : userList) {
		n += user->lobbyUserID.IsValid() ? 1 : 0;
	}
	return n;
}

float kuLobby::GetAverageSessionLevel() const {
	float total = 0.0f;
	int n = 0;
	for (const lobbyUser_t* user : userList) {
		if (user->lobbyUserID.IsValid()) {
			total += (float)user->level;
			n++;
		}
	}
	// The average is held at 1 or more: levels 0 and 1 average 0.5 and give 1, levels 2 and 4 give
	// 3, and a lobby without valid users gives 1.
	float average = n > 0 ? total / (float)n : 1.0f;
	average = average < 1.0f ? 1.0f : average;
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: GetAverageSessionLevel %g\n", average);
	}
	return average;
}

const char* kuLobby::GetLobbyUserName(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	if (user != nullptr) {
		return user->gamertag;
	}
	// Users who left are matched by handle alone, the same key SaveDisconnectedUser stores them
	// under. If that fails too, the name is a single space, never null.
	for (const disconnectedUser_t& gone : disconnectedUsers) {
		if (gone.lobbyUserID.localUserHandle == id.localUserHandle) {
			return gone.gamertag;
		}
	}
	return " ";
}

int kuLobby::GetLobbyUserSkinIndex(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	return user != nullptr ? user->selectedSkin : 0;
}

int kuLobby::GetLobbyUserTeam(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	return user != nullptr ? user->team : 0;
}

// An unknown user and the host's own users both report 0, so a 0 does not prove that the user
// exists.
int kuLobby::GetLobbyUserQoS(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	if (user == nullptr || (IsHost() && IsSessionUserLocal(user))) {
		return 0;
	}
	return user->pingMs;
}

// Looks among local users only, so the same handle on a record owned by another peer is passed
// over.
int kuLobby::GetLobbyUserIndexByLocalUserHandle(localUserHandle_t handle) const {
	for (int i = 0; i < userList.Num(); i++) {
		if (IsSessionUserLocal(userList[i]) && userList[i]->lobbyUserID.localUserHandle == handle) {
			return i;
		}
	}
	return -1;
}

// Gives null for a remote user as well as for a missing sign-in manager or record; callers cannot
// tell these cases apart.
kuLocalUser* kuLobby::GetLocalUserFromLobbyUserIndex(int index) {
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	const lobbyUser_t* user = GetLobbyUser(index);
	if (signIn == nullptr || user == nullptr || !IsSessionUserLocal(user)) {
		return nullptr;
	}
	return signIn->GetLocalUserByHandle(user->lobbyUserID.localUserHandle);
}

lobbyUser_t* kuLobby::GetSessionUserFromLocalUser(const kuLocalUser* localUser) {
	return localUser != nullptr ? GetLobbyUser(GetLobbyUserIndexByLocalUserHandle(localUser->GetLocalUserHandle()))
	                            : nullptr;
}

// Bots are always loaded. Users of this machine follow the lobby's own loadedForMatch flag, and
// the rest follow the flag of their peer. The local test comes before the peers lookup because a
// local user's index need not name an entry there.
bool kuLobby::IsLobbyUserLoaded(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	if (user == nullptr) {
		return false;
	}
	if (user->isBot) {
		return true;
	}
	if (IsHost() && user->peerIndex != -1 && IsPeerDisconnected(user->peerIndex)) {
		return false;
	}
	if (user->peerIndex == peerIndexOnHost) {
		return loadedForMatch;
	}
	return user->peerIndex >= 0 && user->peerIndex < peers.Num() && peers[user->peerIndex].loaded;
}

bool kuLobby::LobbyUserHasFirstFullSnap(const lobbyUserID_t& id) const {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	if (user == nullptr || user->peerIndex < 0 || user->peerIndex >= peers.Num()) {
		return false;
	}
	if (IsHost() && IsPeerDisconnected(user->peerIndex)) {
		return false;
	}
	const kuSnapshotProcessor* snapProc = peers[user->peerIndex].snapProc.get();
	// A base sequence equal to INITIAL_SNAP_SEQUENCE already counts as a full snapshot.
	return snapProc != nullptr && snapProc->GetFullSnapBaseSequence() > kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE - 1;
}

// ---- the pool

lobbyUser_t* kuLobby::AllocUser(const lobbyUser_t& user) {
	if (freeUsers.Num() == 0) {
		kuLib::Error("Out of session users");
	}
	lobbyUser_t* record = freeUsers[freeUsers.Num() - 1];
	freeUsers.SetNum(freeUsers.Num() - 1);
	*record = user;
	userList.Append(record);
	return record;
}

// Moves a record from userList back to freeUsers. Null or a pointer that is not in the list does
// nothing, which RequestSessionUserDisconnect counts on for a bad index. The name is saved first,
// because the record may be reused at the next AllocUser.
void kuLobby::FreeUser(lobbyUser_t* user) {
	for (int i = 0; i < userList.Num(); i++) {
		if (userList[i] == user) {
			SaveDisconnectedUser(*user);
			userList.RemoveIndex(i);
			freeUsers.Append(user);
			return;
		}
	}
}

void kuLobby::FreeAllUsers() {
	// Walks from the end so that each removal leaves the indices still to be visited as they were.
	for (int i = userList.Num() - 1; i >= 0; i--) {
		FreeUser(userList[i]);
	}
}

// Keeps one entry for each handle. A second call for the same user, as when
// RemoveSessionUsersByIDList saves and FreeUser saves again, rewrites the name and adds nothing.
// Both name arrays have the same size, so the copy includes the terminator.
void kuLobby::SaveDisconnectedUser(const lobbyUser_t& user) {
	bool matched = false;
	for (disconnectedUser_t& gone : disconnectedUsers) {
		if (gone.lobbyUserID.localUserHandle == user.lobbyUserID.localUserHandle) {
			memcpy(gone.gamertag, user.gamertag, sizeof(gone.gamertag));
			matched = true;
		}
	}
	if (!matched) {
		disconnectedUser_t gone;
		gone.lobbyUserID = user.lobbyUserID;
		memcpy(gone.gamertag, user.gamertag, sizeof(gone.gamertag));
		disconnectedUsers.Append(gone);
	}
}

void kuLobby::CompactDisconnectedUsers() {
	for (int i = userList.Num() - 1; i >= 0; i--) {
		if (!userList[i]->lobbyUserID.IsValid()) {
			FreeUser(userList[i]);
		}
	}
}

// ---- the backend and the voice chat

void kuLobby::RegisterUser(lobbyUser_t* user) {
	if (user == nullptr || user->isBot) {
		return;
	}
	const bool isLocal = IsSessionUserLocal(user);
	if (lobbyBackend != nullptr) {
		lobbyBackend->RegisterUser(user, isLocal);
	}
	kuVoiceChatMgr* voice = GetVoiceChat();
	if (voice != nullptr) {
		voice->RegisterTalker(user, lobbyType, isLocal);
	}
}

// The counterpart of RegisterUser has to run before FreeUser, for the same reason: out of the
// list, a local user would be reported as remote. It also needs the ID still valid, otherwise it
// returns without unregistering.
void kuLobby::UnregisterUser(lobbyUser_t* user) {
	if (user == nullptr || user->isBot || !user->lobbyUserID.IsValid()) {
		return;
	}
	const bool isLocal = IsSessionUserLocal(user);
	if (lobbyBackend != nullptr) {
		lobbyBackend->UnregisterUser(user, isLocal);
	}
	kuVoiceChatMgr* voice = GetVoiceChat();
	if (voice != nullptr) {
		voice->UnregisterTalker(user, lobbyType, isLocal);
	}
}

// Returns the talker number, or -1 when there is no voice chat.
int kuLobby::SetTalkerHeadsetState(const lobbyUserID_t& id, bool headset) {
	kuVoiceChatMgr* voice = GetVoiceChat();
	if (voice == nullptr) {
		return -1;
	}
	const int talker = voice->FindTalkerByUserId(id, lobbyType);
	voice->SetHeadsetState(talker, headset);
	return talker;
}

bool kuLobby::GetTalkerHeadsetState(const lobbyUserID_t& id) const {
	const kuVoiceChatMgr* voice = GetVoiceChat();
	const int talker = voice != nullptr ? voice->FindTalkerByUserId(id, lobbyType) : -1;
	// The -1 test also covers the missing voice chat, so voice is not used when null.
	return talker != -1 && voice->GetTalker(talker).hasHeadset;
}

// ---- adding

lobbyUser_t kuLobby::CreateLobbyUserFromLocalUser(kuLocalUser* localUser) {
	lobbyUser_t user;
	user.SetGamerTag(localUser->GetGamerTag());
	user.lobbyUserID = lobbyUserID_t(localUser->GetLocalUserHandle(), (uint8_t)lobbyType);
	user.peerIndex = -1;
	user.disconnecting = false;
	// A party lobby does not look itself up. Other lobby types take the token from the party's
	// record of the same user, so that members of one party can be recognised by equal tokens.
	kuLobby* party = lobbyType != TYPE_PARTY ? GetPartyLobby() : nullptr;
	if (party != nullptr && (party->IsHost() || party->IsPeer())) {
		const uint8_t flags = party->GetMatchParms().matchFlags;
		const lobbyUser_t* partyUser = nullptr;
		for (const lobbyUser_t* candidate : party->userList) {
			// Only handles are compared, because the party's record carries the party's lobby type
			// and a full ID comparison would fail.
			if (candidate->lobbyUserID.localUserHandle == user.lobbyUserID.localUserHandle) {
				partyUser = candidate;
				break;
			}
		}
		// The token is copied only with the first flag set and the second clear; otherwise it
		// keeps its default of 0.
		if ((flags & MATCH_HOST_PICKS_RANDOM) != 0 && (flags & MATCH_PARTY_INVITE_PLACEHOLDER) == 0 &&
		    partyUser != nullptr) {
			user.partyToken = partyUser->partyToken;
		}
	}
	user.UpdateClientMutableData(localUser);
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: CreateLobbyUserFromLocalUser: party %08x name %s (%s)\n", user.partyToken, user.gamertag,
		              GetLobbyName());
	}
	return user;
}

// Rebuilds the list from scratch and puts the records straight into the pool, without registering
// users or telling peers. With onlineOnly, users lacking bit 4 in their online caps are left out.
void kuLobby::InitSessionUsersFromLocalUsers(kuSignInManagerBase& signIn, bool onlineOnly) {
	FreeAllUsers();
	for (int i = 0; i < signIn.GetNumLocalUsers(); i++) {
		kuLocalUser* localUser = signIn.GetLocalUserByIndex(i);
		if (localUser == nullptr || (onlineOnly && (localUser->GetOnlineCaps() & 4) == 0)) {
			continue;
		}
		AllocUser(CreateLobbyUserFromLocalUser(localUser));
	}
}

void kuLobby::RequestLocalUserJoin(kuLocalUser* localUser) {
	const lobbyUser_t user = CreateLobbyUserFromLocalUser(localUser);
	byte buffer[USER_LIST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	// A count byte of 1 and then the record: the layout AddUsersFromMsg reads, so a single user
	// travels as a list of one.
	msg.WriteByte(1);
	user.WriteToMsg(msg);
	// The host reads its own message back, so its local users pass the same slot and duplicate
	// checks as a peer's. A fromPeer of -1 marks them as its own. The joining flag is cleared even
	// when the add is refused, which lets a later sync try again.
	if (IsHost()) {
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		AddUsersFromMsg(in, -1);
		localUser->joiningLobby[lobbyType < NUM_JOINING_LOBBY_TYPES ? lobbyType : 0] = false;
	} else {
		// the flag stays set until the user shows up as one of ours
		QueueReliableMessage(peerIndexForHost, RELIABLE_USER_CONNECT_REQUEST, buffer, msg.GetSize());
	}
}

// Only users whose settings changed cause traffic. The host sends the update to its peers and then
// applies the same message itself; a peer sends it to the host alone.
void kuLobby::UpdateLocalSessionUsers(kuSignInManagerBase& signIn) {
	for (int i = 0; i < userList.Num(); i++) {
		lobbyUser_t* user = userList[i];
		kuLocalUser* localUser =
		    IsSessionUserLocal(user) ? signIn.GetLocalUserByHandle(user->lobbyUserID.localUserHandle) : nullptr;
		if (localUser == nullptr || !user->UpdateClientMutableData(localUser)) {
			continue;
		}
		byte buffer[USER_UPDATE_BYTES];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		CreateUserUpdateMessage(i, msg);
		if (IsHost()) {
			for (int p = 0; p < peers.Num(); p++) {
				QueueReliableMessage(p, RELIABLE_UPDATE_SESSION_USER, buffer, msg.GetSize());
			}
			kuBitMsg in;
			in.InitRead(buffer, msg.GetSize());
			HandleUpdateSessionUser(in);
		} else if (IsPeer()) {
			QueueReliableMessage(peerIndexForHost, RELIABLE_SESSION_USER_MODIFIED, buffer, msg.GetSize());
		}
	}
}

void kuLobby::HandleUserConnectFailure(int peer, kuBitMsg& msg, uint8_t replyType) {
	// Skips the count byte in front of the records. Only the first user is read, and the reply
	// carries nothing but that user's handle.
	msg.ReadByte();
	lobbyUser_t user;
	if (!user.ReadFromMsg(msg)) {
		return;  // nothing to name in the refusal
	}
	byte buffer[HOST_LIST_BYTES];
	kuBitMsg reply;
	reply.InitWrite(buffer, sizeof(buffer));
	reply.WriteLong((int)user.lobbyUserID.localUserHandle);
	QueueReliableMessage(peer, replyType, buffer, reply.GetSize());
}

// Works in two passes. The first reads and checks the whole list into a local array; the second
// takes records, registers users and, on the host, tells the other peers. A refusal in the first
// pass therefore leaves userList untouched. Since n is at most the free slots, which never exceed
// MAX_USERS, the local arrays are large enough.
bool kuLobby::AddUsersFromMsg(kuBitMsg& msg, int fromPeer) {
	const int n = msg.ReadByte();
	int placeholders = 0;
	for (const lobbyUser_t* user : userList) {
		placeholders += user->lobbyUserID.IsValid() ? 0 : 1;
	}
	// Places with an invalid ID are reused before the pool is tapped, so both count as room: 2
	// such places and 1 free record can take 3 users.
	const int room = placeholders + freeUsers.Num();
	const int freeSlots = NumFreeSlots();
	// a peer's count is checked before any record is taken, so a bad list leaves the lobby as it was
	if (msg.IsReadOverflowed() || n <= 0 || n > freeSlots || n > room) {
		kuLib::Warning("NET: AddUsersFromMsg: %i users refused, %i free slots in %s", n, freeSlots, GetLobbyName());
		return false;
	}
	lobbyUser_t incoming[MAX_USERS];
	for (int i = 0; i < n; i++) {
		if (!incoming[i].ReadFromMsg(msg)) {
			kuLib::Warning("NET: AddUsersFromMsg: user %i of %i ends early in %s", i, n, GetLobbyName());
			return false;
		}
		const lobbyUserID_t& id = incoming[i].lobbyUserID;
		bool clash = id.IsValid() && GetLobbyUserIndexByID(id) >= 0;
		// The list lookup cannot see users from this same message, as none has been added yet, so
		// each ID is also compared with those read before it.
		for (int j = 0; j < i && !clash; j++) {
			clash = id.IsValid() && incoming[j].lobbyUserID == id;
		}
		if (clash) {
			kuLib::Warning("NET: AddUsersFromMsg: user %08x is already in %s", id.localUserHandle, GetLobbyName());
			return false;
		}
	}

	int added[MAX_USERS];
	for (int i = 0; i < n; i++) {
		lobbyUser_t& user = incoming[i];
		// For a peer's users the host overwrites the address and peer index from the record with
		// its own knowledge of the sender. In a party it also replaces the token with the lobby's
		// own.
		if (IsHost() && fromPeer != -1) {
			if (fromPeer >= 0 && fromPeer < peers.Num()) {
				user.address = peers[fromPeer].address;
			}
			user.peerIndex = fromPeer;
			if (lobbyType == TYPE_PARTY) {
				user.partyToken = partyToken;
			}
		} else if (!IsHost() && user.peerIndex == -1 && fromPeer >= 0 && fromPeer < peers.Num()) {
			user.address = peers[fromPeer].address;
		}
		kuLib::Printf("NET: %s joined (%s) [partyToken = %08x].\n", user.gamertag, GetLobbyName(), user.partyToken);
		lobbyUser_t* record = nullptr;
		// Takes the first place with an invalid ID and appends only if there is none. The slots
		// noted in added stay correct because nothing is removed during the loop.
		for (int slot = 0; slot < userList.Num(); slot++) {
			if (!userList[slot]->lobbyUserID.IsValid()) {
				record = userList[slot];
				*record = user;
				added[i] = slot;
				break;
			}
		}
		if (record == nullptr) {
			record = AllocUser(user);
			added[i] = userList.Num() - 1;
		}
		if (!record->isBot) {
			RegisterUser(record);
		}
	}
	if (IsHost()) {
		SendUsersToPeers(fromPeer, added, n);
		const float level = GetAverageSessionLevel();
		if (lobbyBackend != nullptr) {
			lobbyBackend->UpdateLobbySkill(level);
		}
	}
	kuLib::Printf("---------------- %s --------------------\n", GetLobbyName());
	for (const lobbyUser_t* user : userList) {
		kuLib::Printf("party %08x user %s\n", user->partyToken, user->gamertag);
	}
	kuLib::Printf("---------------- %s --------------------\n", GetLobbyName());
	return true;
}

// Sends the records as they now stand in userList, so the addresses, peer indices and tokens the
// host filled in are what peers receive. Every index must name a listed user.
void kuLobby::SendUsersToPeers(int skipPeer, const int* indices, int n) {
	if (!IsHost()) {
		return;
	}
	byte buffer[USER_LIST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(n);
	for (int i = 0; i < n; i++) {
		userList[indices[i]]->WriteToMsg(msg);
	}
	QueueToEstablishedPeers(skipPeer, RELIABLE_USER_CONNECTED, msg);
}

void kuLobby::SendNewUsersToPeers(int skipPeer, int first, int n) {
	// the count that travels is the number of records that follow
	int indices[MAX_USERS];
	int count = 0;
	// Stops at the end of the list or after n users. With 6 users, first 4 and n 5, it sends
	// indices 4 and 5 with a count of 2.
	for (int i = first < 0 ? 0 : first; i < userList.Num() && count < n; i++) {
		indices[count++] = i;
	}
	SendUsersToPeers(skipPeer, indices, count);
}

// ---- removing

void kuLobby::RequestSessionUserDisconnect(int index) {
	if (!IsHost() && !IsPeer()) {
		FreeUser(GetLobbyUser(index));
		return;
	}
	lobbyUser_t* user = GetLobbyUser(index);
	if (user == nullptr || user->disconnecting) {
		return;
	}
	byte buffer[USER_LIST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(1);
	user->lobbyUserID.WriteToMsg(msg);
	if (IsHost()) {
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		ProcessUserDisconnectMsg(in);
	} else {
		QueueReliableMessage(peerIndexForHost, RELIABLE_SESSION_USER_DISCONNECT_REQUEST, buffer, msg.GetSize());
		// Together with the check above, this lets a peer send its request once for each record,
		// however often it is called.
		user->disconnecting = true;
	}
}

// Reads the complete list before removing anybody, so a list that ends early removes no one. An
// empty list is valid and changes nothing.
bool kuLobby::ProcessUserDisconnectMsg(kuBitMsg& msg) {
	kuList<lobbyUserID_t> ids;
	ids.SetGranularity(16);
	const int n = msg.ReadByte();
	for (int i = 0; i < n && !msg.IsReadOverflowed(); i++) {
		lobbyUserID_t id;
		id.ReadFromMsg(msg);
		ids.Append(id);
	}
	if (msg.IsReadOverflowed()) {
		kuLib::Warning("NET: ProcessUserDisconnectMsg: the list of %i users ends early in %s", n, GetLobbyName());
		return false;
	}
	RemoveSessionUsersByIDList(ids);
	return true;
}

// Runs on the host and on peers; only the host passes the list on and updates the skill. IDs that
// are not found are skipped here but still sent, so a peer that lists such a user can drop it.
void kuLobby::RemoveSessionUsersByIDList(const kuList<lobbyUserID_t>& ids) {
	for (const lobbyUserID_t& id : ids) {
		lobbyUser_t* user = GetLobbyUserByID(id, false);
		if (user == nullptr) {
			continue;
		}
		if (lobbyType == TYPE_GAME) {
			kuLib::Printf("NET: %s left the game.\n", user->gamertag);
		} else if (lobbyType == TYPE_PARTY) {
			kuLib::Printf("NET: %s left the party.\n", user->gamertag);
		}
		// Unregistering comes first because it needs the record in the list with its ID intact.
		// FreeUser comes last, as the pointer must not be used after it.
		UnregisterUser(user);
		SaveDisconnectedUser(*user);
		FreeUser(user);
	}
	if (ids.Num() > 0 && IsHost()) {
		// The level is averaged after the removals, so users who left no longer count.
		const float level = GetAverageSessionLevel();
		if (lobbyBackend != nullptr) {
			lobbyBackend->UpdateLobbySkill(level);
		}
		byte buffer[HOST_LIST_BYTES];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		WriteDisconnectList(msg, ids);
		for (int p = 0; p < peers.Num(); p++) {
			QueueReliableMessage(p, RELIABLE_USER_DISCONNECTED, buffer, msg.GetSize());
		}
	}
}

void kuLobby::RemoveUsersWithDisconnectedPeers() {
	if (!IsHost()) {
		return;
	}
	// The IDs are gathered first and removed afterwards, since removal would change userList under
	// this loop.
	kuList<lobbyUserID_t> ids;
	ids.SetGranularity(16);
	for (int i = 0; i < userList.Num(); i++) {
		const lobbyUser_t* user = userList[i];
		// Local users, places with an invalid ID and users with index -1 have no peer whose
		// connection could be lost.
		if (IsSessionUserLocal(user) || !user->lobbyUserID.IsValid() || user->peerIndex == -1) {
			continue;
		}
		if (user->peerIndex < 0 || user->peerIndex >= peers.Num()) {
			kuLib::Warning(
			    "kuLobby::RemoveUsersWithDisconnectedPeers: user %d %s is out of range in the peers list "
			    "(%d elements)",
			    i, user->gamertag, peers.Num());
			continue;
		}
		if (peers[user->peerIndex].connectionState != CONNECTION_ESTABLISHED) {
			ids.Append(user->lobbyUserID);
		}
	}
	RemoveSessionUsersByIDList(ids);
}

// Sends the owning peer the user's list index and leaves the record in place. The host's own users
// cannot be kicked.
void kuLobby::KickLobbyUser(const lobbyUserID_t& id) {
	if (!IsHost()) {
		return;
	}
	const int index = GetLobbyUserIndexByID(id);
	const lobbyUser_t* user = GetLobbyUser(index);
	if (user == nullptr || IsSessionUserLocal(user) || user->peerIndex < 0 || user->peerIndex >= peers.Num()) {
		return;
	}
	byte buffer[HOST_LIST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(index);
	QueueReliableMessage(user->peerIndex, RELIABLE_KICK_PLAYER, buffer, msg.GetSize());
}

// ---- bots

lobbyUserID_t kuLobby::AllocLobbyUserSlotForBot(const char* name) {
	lobbyUser_t bot;
	bot.isBot = true;
	bot.peerIndex = peerIndexOnHost;
	bot.SetGamerTag(name);
	bot.lobbyUserID = lobbyUserID_t(kuSignInManagerBase::GetUniqueLocalUserHandle(bot.gamertag), (uint8_t)lobbyType);
	int index = -1;
	for (int i = 0; i < userList.Num(); i++) {
		if (IsLobbyUserDisconnected(i)) {
			*userList[i] = bot;
			index = i;
			break;
		}
	}
	if (index < 0) {
		if (freeUsers.Num() == 0) {
			kuLib::Warning("NET: Out Of Session Users - Can't Add Bot %s!", bot.gamertag);
			return lobbyUserID_t();
		}
		AllocUser(bot);
		index = userList.Num() - 1;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("NET: Created Bot %s At Index %d \n", bot.gamertag, index);
	}
	if (IsHost()) {
		SendUsersToPeers(peerIndexOnHost, &index, 1);
	}
	return bot.lobbyUserID;
}

// Meant for bots only: a real user must also be unregistered from the backend and the voice chat,
// which this path does not do.
void kuLobby::RemoveBotFromLobbyUserList(const lobbyUserID_t& id) {
	lobbyUser_t* user = GetLobbyUserByID(id, false);
	if (user == nullptr) {
		kuLib::Warning("RemoveBotFromLobbyUserList: Invalid User Index!");
		return;
	}
	if (!user->isBot) {
		kuLib::Warning("RemoveBotFromLobbyUserList: User Index Is Not A Bot!");
		return;
	}
	user->isBot = false;
	user->lobbyUserID = lobbyUserID_t();
	FreeUser(user);
}

// Clears the pause on the peer that owns the user, so it takes effect for all users of that peer.
void kuLobby::EnableSnapshotsForLobbyUser(const lobbyUserID_t& id) {
	const lobbyUser_t* user = GetLobbyUser(GetLobbyUserIndexByID(id));
	if (user == nullptr || user->peerIndex < 0 || user->peerIndex >= peers.Num()) {
		return;
	}
	if (IsHost() && IsPeerDisconnected(user->peerIndex)) {
		return;
	}
	peers[user->peerIndex].pauseSnapshots = 0;
}

// ---- per-user settings

void kuLobby::CreateUserUpdateMessage(int index, kuBitMsg& msg) const {
	const lobbyUser_t* user = GetLobbyUser(index);
	if (user == nullptr) {
		return;
	}
	msg.WriteByte(index);
	// the console's skin index has no range of its own
	msg.WriteBits(user->selectedSkin < 0 ? 0 : (user->selectedSkin > 15 ? 15 : user->selectedSkin), 4);
	msg.WriteBits(user->team < 0 ? 0 : (user->team > 3 ? 3 : user->team), 2);
	msg.WriteBool(user->weaponAutoSwitch);
	msg.WriteBool(user->weaponAutoReload);
}

bool kuLobby::HandleUpdateSessionUser(kuBitMsg& msg) {
	const int index = msg.ReadByte();
	lobbyUser_t* user = GetLobbyUser(index);
	if (user == nullptr) {
		return false;
	}
	const int skin = msg.ReadBits(4);
	const int team = msg.ReadBits(2);
	const bool autoSwitch = msg.ReadBool();
	const bool autoReload = msg.ReadBool();
	// The values wait in locals until the whole update has been read, so a short message leaves
	// the user unchanged.
	if (msg.IsReadOverflowed()) {
		return false;
	}
	user->selectedSkin = skin;
	user->team = team;
	user->weaponAutoSwitch = autoSwitch;
	user->weaponAutoReload = autoReload;
	return true;
}

void kuLobby::UpdateSessionUserOnPeers(kuBitMsg& msg) {
	// The unread rest is passed on as raw bytes, so its start must be taken before
	// HandleUpdateSessionUser moves the read position. With 1 byte already read of 3, peers get
	// the last 2.
	const int start = msg.GetReadCount();
	const int length = msg.GetSize() - start;
	if (length > 0) {
		for (int p = 0; p < peers.Num(); p++) {
			QueueReliableMessage(p, RELIABLE_UPDATE_SESSION_USER, msg.GetReadData() + start, length);
		}
	}
	HandleUpdateSessionUser(msg);
}

void kuLobby::SetLobbyUserTeam(const lobbyUserID_t& id, int team) {
	const int index = GetLobbyUserIndexByID(id);
	lobbyUser_t* user = GetLobbyUser(index);
	if (user == nullptr) {
		return;
	}
	if (user->team == team) {
		return;
	}
	// CreateUserUpdateMessage reads the team from the record, so the new value goes in just long
	// enough to be written. On a peer the old team then stays until an update from the host
	// arrives.
	const int oldTeam = user->team;
	user->team = team;
	byte buffer[USER_UPDATE_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	CreateUserUpdateMessage(index, msg);
	// the change reaches this record through the update, as it does on every peer
	user->team = oldTeam;
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	if (IsHost()) {
		UpdateSessionUserOnPeers(in);
	} else if (IsPeer()) {
		QueueReliableMessage(peerIndexForHost, RELIABLE_SESSION_USER_MODIFIED, buffer, msg.GetSize());
	}
}

// ---- headset states

void kuLobby::SendPeersMicStatusToNewUsers(int newPeer) {
	if (!IsHost()) {
		return;
	}
	int count = 0;
	for (const lobbyUser_t* user : userList) {
		// This condition must mirror the one in the loop below. The count goes out ahead of the
		// entries, and a mismatch would make the receiver misread the message.
		count += !user->isBot && user->peerIndex != newPeer ? 1 : 0;
	}
	if (count == 0) {
		return;
	}
	byte buffer[USER_LIST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteLong(count);
	for (int i = 0; i < userList.Num(); i++) {
		const lobbyUser_t* user = userList[i];
		if (user->isBot || user->peerIndex == newPeer) {
			continue;
		}
		const bool headset = GetTalkerHeadsetState(user->lobbyUserID);
		user->lobbyUserID.WriteToMsg(msg);
		msg.WriteBool(headset);
		kuLib::Printf("Packing headset state %d for user %d %s\n", headset ? 1 : 0, i, user->gamertag);
	}
	kuLib::Printf("Sending headset states to new peer %d\n", newPeer);
	QueueReliableMessage(newPeer, RELIABLE_HEADSET_STATE, buffer, msg.GetSize());
}

// Applies each state to the voice chat, and the host also forwards it to the other established
// peers as a message with a count of 1. The count is checked against the bits left: with 100 bits
// remaining, at most 100 / 41 = 2 entries are accepted.
bool kuLobby::HandleHeadsetStateChange(int fromPeer, kuBitMsg& msg) {
	const int count = msg.ReadLong();
	// a peer's 32-bit count must not run the loop past the users or the message
	if (msg.IsReadOverflowed() || count < 0 || count > MAX_USERS ||
	    count > msg.GetRemainingReadBits() / HEADSET_ENTRY_BITS) {
		kuLib::Warning("NET: HandleHeadsetStateChange: %i headset states refused in %s", count, GetLobbyName());
		return false;
	}
	for (int i = 0; i < count; i++) {
		lobbyUserID_t id;
		id.ReadFromMsg(msg);
		const bool headset = msg.ReadBool();
		const int talker = SetTalkerHeadsetState(id, headset);
		kuLib::Printf("User %d headset status: %d\n", talker, headset ? 1 : 0);
		if (IsHost()) {
			byte buffer[HOST_LIST_BYTES];
			kuBitMsg one;
			one.InitWrite(buffer, sizeof(buffer));
			one.WriteLong(1);
			id.WriteToMsg(one);
			one.WriteBool(headset);
			QueueToEstablishedPeers(fromPeer, RELIABLE_HEADSET_STATE, one);
		}
	}
	return true;
}

// ---- keeping in step with the signed-in users

void kuLobby::SyncLobbyUsersWithLocalUsers(bool allowJoin, bool onlineOnly) {
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	if (signIn == nullptr || lobbyBackend == nullptr || (!IsHost() && !IsPeer())) {
		return;
	}
	const int joining = lobbyType >= 0 && lobbyType < NUM_JOINING_LOBBY_TYPES ? lobbyType : 0;
	if (allowJoin) {
		for (int i = 0; i < signIn->GetNumLocalUsers(); i++) {
			kuLocalUser* localUser = signIn->GetLocalUserByIndex(i);
			if (localUser == nullptr || GetLobbyUserIndexByLocalUserHandle(localUser->GetLocalUserHandle()) != -1 ||
			    localUser->joiningLobby[joining] || (onlineOnly && (localUser->GetOnlineCaps() & 4) == 0)) {
				continue;
			}
			// Set before the call, because on the host RequestLocalUserJoin clears it again. Set
			// afterwards, it would remain after a refused add and block further attempts.
			localUser->joiningLobby[joining] = true;
			RequestLocalUserJoin(localUser);
		}
	}
	// Runs backwards because on the host a disconnect removes the record from userList at once.
	for (int i = userList.Num() - 1; i >= 0; i--) {
		lobbyUser_t* user = userList[i];
		// Bots count as local but have no signed-in user behind them, so without this test they
		// would be disconnected below.
		if (!IsSessionUserLocal(user) || user->isBot) {
			continue;
		}
		kuLocalUser* localUser = signIn->GetLocalUserByHandle(user->lobbyUserID.localUserHandle);
		if (localUser == nullptr || (onlineOnly && (localUser->GetOnlineCaps() & 4) == 0)) {
			RequestSessionUserDisconnect(i);
		} else {
			// The user is now listed as one of ours, which ends the join that a peer began.
			localUser->joiningLobby[joining] = false;
		}
	}
}

void kuLobby::QueueReliablePlayerToPlayerMessage(int fromIndex, int toIndex, reliablePlayerToPlayer_t kind,
                                                 const uint8_t* data, int size) {
	byte buffer[USER_LIST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	reliablePlayerToPlayerHeader_t header;
	header.fromSessionUserIndex = fromIndex;
	header.toSessionUserIndex = toIndex;
	if (!header.Write(this, msg)) {
		kuLib::Warning("NET: Can't queue invalid reliable player to player msg");
		return;
	}
	// what does not fit the message is not sent cut
	if (size < 0 || size > msg.GetRemainingWriteBits() / 8) {
		kuLib::Warning("NET: Can't queue invalid reliable player to player msg");
		return;
	}
	msg.WriteData(data, size);
	const lobbyUser_t* to = GetLobbyUser(toIndex);
	// The kind is carried in the message type itself, as an offset from the first player-to-player
	// type.
	const uint8_t type = (uint8_t)((int)RELIABLE_PLAYER_TO_PLAYER_BEGIN + (int)kind);
	// The host sends straight to the peer of the target user. A peer sends to the host, and the
	// header names the target there.
	if (IsHost()) {
		QueueReliableMessage(to->peerIndex, type, buffer, msg.GetSize());
	} else {
		QueueReliableMessage(peerIndexForHost, type, buffer, msg.GetSize());
	}
}
