/*
 * Drives one lobby as a state machine on top of a backend session, and keeps its table of peers.
 * StartHosting, StartCreating and StartFinding obtain a backend and set the state; each Pump then
 * polls that backend until the lobby is idle or failed. Peers are known by slot index, and a freed
 * slot stays in the table for reuse, so other indices hold. A connection's packet and snapshot
 * processors are created when it starts connecting and dropped when it is freed. Shutdown frees
 * peers and users and returns to idle, which hosting and finding do first.
 */
#include "sys/session/Lobby.h"

#include <cstring>

#include "framework/CommonDialog.h"
#include "kulib/CVar.h"
#include "kulib/Common.h"
#include "sys/Sys.h"
#include "sys/session/SessionSettings.h"

namespace {

kuCVar net_useGameStateLobby("net_useGameStateLobby", "0", CVAR_BOOL | CVAR_STATIC, "");

}  // namespace

kuCVar net_skipGoodbye("net_skipGoodbye", "0", CVAR_BOOL | CVAR_STATIC, "");

namespace {

const char* const lobbyNames[3] = {"TYPE_PARTY", "TYPE_GAME", "TYPE_GAME_STATE"};

}  // namespace

// SetState indexes this by state value, so the order must follow the enum.
const char* const kuLobby::stateToString[NUM_STATES] = {"STATE_IDLE",
                                                        "STATE_CREATE_LOBBY_BACKEND",
                                                        "STATE_SEARCHING",
                                                        "STATE_OBTAINING_ADDRESS",
                                                        "STATE_CONNECT_HELLO_WAIT",
                                                        "STATE_FINALIZE_CONNECT",
                                                        "STATE_FAILED"};

// Clears what a previous connection left in a reused slot. Address, identifier and connection
// state are not touched; AddPeer sets those itself.
void kuLobby::peer_t::ResetConnectState() {
	lastSendTime = 0;
	lastInBandSendTime = 0;
	lastFragmentSendTime = 0;
	lastHeartBeat = 0;
	nextPing = 0;
	lastPingRtt = 0;
	throttledSnapRate = 0;
	lastSnapTime = 0;
	maxSnapBps = -1.0f;
	throttleCounter = 0.0f;
	lastSnapAck = 0;
	reportedRecvBps = -1.0f;
	bwTestFirstSendTime = 0;
	bwTestLastSendTime = 0;
	bwTestBytesSent = 0;
	bwTestPacketsSent = 0;
	bwTestResultsReceived = false;
	bwTestSentAll = false;
	lastSnapTime = 0;
	snapHz = 0.0f;
	needToSubmitPendingSnap = false;
	lastSnapJobTime = 0;
	numSnapsSent = 0;
	memset(sentBpsHistory, 0, sizeof(sentBpsHistory));
	maxSnapBps = -1.0f;
	throttleCounter = 0.0f;
	lastThrottleCheckTime = 0;
	pingThrottleUntil = 0;
	recoveryPing = 0;
	failedPingRecoveries = 0;
	referencePing = 0;
	if (snapProc != nullptr) {
		snapProc->Reset(true);
	}
}

kuLobby::kuLobby() {
	clock = [] { return Sys_Milliseconds(); };
	// freeUsers points into this object's own pool, so the lobby has to stay at one address while
	// it lives.
	for (lobbyUser_t& user : userPool) {
		freeUsers.Append(&user);
	}
}

kuLobby::~kuLobby() {
	DestroyBackend();
}

void kuLobby::Initialize(lobbyType_t type, kuSessionCallbacks* sessionCB_) {
	lobbyType = type;
	sessionCB = sessionCB_;
}

int kuLobby::TitleInt(const char* name, int defaultValue) {
	return session != nullptr ? session->GetTitleStorageInt(name, defaultValue) : defaultValue;
}

float kuLobby::TitleFloat(const char* name, float defaultValue) {
	return session != nullptr ? session->GetTitleStorageFloat(name, defaultValue) : defaultValue;
}

// The backend goes back through the session callbacks that created it and is not deleted here. The
// pointer is cleared in either case, so a second call does nothing.
void kuLobby::DestroyBackend() {
	if (lobbyBackend != nullptr && sessionCB != nullptr) {
		sessionCB->DestroyLobbyBackend(lobbyBackend);
	}
	lobbyBackend = nullptr;
}

void kuLobby::StartHosting(const kuMatchParameters& parms) {
	matchParms = parms;
	if (kuLib::common != nullptr) {
		kuLib::common->OnStartHosting(matchParms);
	}
	// Has to precede CreateLobbyBackend: it destroys whatever lobbyBackend points to, which would
	// otherwise be the new one.
	Shutdown(false, false);
	float skill = 1.0f;
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	if (signIn != nullptr && signIn->GetNumLocalUsers() > 0) {
		// The skill is the mean level of the local users: levels 4 and 7 give 5.5. An index
		// without a user adds the level of a fresh lobbyUser_t, and with nobody signed in the
		// skill stays 1.0.
		float total = 0.0f;
		for (int i = 0; i < signIn->GetNumLocalUsers(); i++) {
			lobbyUser_t user;
			kuLocalUser* local = signIn->GetLocalUserByIndex(i);
			if (local != nullptr) {
				user.UpdateClientMutableData(local);
			}
			total += (float)user.level;
		}
		skill = total / (float)signIn->GetNumLocalUsers();
	}
	lobbyBackend = sessionCB != nullptr ? sessionCB->CreateLobbyBackend(matchParms, skill, lobbyType) : nullptr;
	// Entered even if no backend came back; the next Pump finds the null pointer and moves to
	// STATE_FAILED.
	SetState(STATE_CREATE_LOBBY_BACKEND);
}

// Unlike StartHosting this does not shut down first: peers, users and an existing backend are
// kept, and a backend is created only if there is none.
void kuLobby::StartCreating() {
	if (lobbyBackend == nullptr && sessionCB != nullptr) {
		lobbyBackend = sessionCB->CreateLobbyBackend(matchParms, GetAverageSessionLevel(), lobbyType);
	}
	SetState(STATE_CREATE_LOBBY_BACKEND);
}

void kuLobby::StartFinding(const kuMatchParameters& parms) {
	matchParms = parms;
	Shutdown(false, false);
	searchResults.Clear();
	// Party size and skill describe the group that wants to join. The search asks for TYPE_GAME
	// whatever this lobby's own type is.
	kuLobby* party = sessionCB != nullptr ? sessionCB->GetPartyLobby() : nullptr;
	const int partyUsers = party != nullptr ? party->GetNumLobbyUsers() : 0;
	const float skill = party != nullptr ? party->GetAverageSessionLevel() : 1.0f;
	lobbyBackend =
	    sessionCB != nullptr ? sessionCB->FindLobbyBackend(matchParms, partyUsers, skill, TYPE_GAME) : nullptr;
	SetState(STATE_SEARCHING);
}

// Heartbeats, host migration and local users are handled in every state, STATE_FAILED included,
// before the state's own step.
void kuLobby::Pump() {
	CheckHeartBeats();
	UpdateHostMigration();
	kuSignInManagerBase* signIn = sessionCB != nullptr ? sessionCB->GetSignInManager() : nullptr;
	if (signIn != nullptr) {
		UpdateLocalSessionUsers(*signIn);
	}
	switch (state) {
		case STATE_IDLE:
			State_Idle();
			break;
		case STATE_CREATE_LOBBY_BACKEND:
			State_Create_Lobby_Backend();
			break;
		case STATE_SEARCHING:
			State_Searching();
			break;
		case STATE_OBTAINING_ADDRESS:
			State_Obtaining_Address();
			break;
		case STATE_CONNECT_HELLO_WAIT:
			State_Connect_Hello_Wait();
			break;
		case STATE_FINALIZE_CONNECT:
			State_Finalize_Connect();
			break;
		case STATE_FAILED:
			break;
		default:
			kuLib::Error("kuLobby::Pump:  Unknown state.");
	}
}

void kuLobby::State_Idle() {
	if (lobbyBackend != nullptr && lobbyBackend->GetState() == kuLobbyBackend::STATE_FAILED) {
		Shutdown(false, false);
		// Set after Shutdown, which zeroes failedReason and ends in STATE_IDLE. The reason is 1,
		// or 2 for a lobby joined through a migration.
		failedReason = 1 + (joinedMigratedLobby ? 1 : 0);
		SetState(STATE_FAILED);
		if (joinedMigratedLobby && sessionCB != nullptr) {
			sessionCB->FailedGameMigration(*this);
		}
		ResetAllMigrationState();
	} else if (hasMigrationGameData && SessionState() <= SESSION_IDLE) {
		ResetAllMigrationState();
	} else {
		// An idle lobby with nothing to wind up leaves here, so the migration dialogs are closed
		// only after one of the branches above.
		return;
	}
	kuCommonDialog* dialog = kuLib::common != nullptr ? kuLib::common->Dialog() : nullptr;
	if (dialog != nullptr) {
		dialog->ClearDialog(GDM_MIGRATING);
		dialog->ClearDialog(GDM_MIGRATING_WAITING);
		dialog->ClearDialog(GDM_MIGRATING_RELAUNCHING);
	}
}

void kuLobby::State_Create_Lobby_Backend() {
	if (lobbyBackend == nullptr) {
		SetState(STATE_FAILED);
		return;
	}
	// Only a lobby taking over as host has a time limit. With the default of 30 it still waits at
	// 30000 ms and fails at 30001; zero or less turns the limit off.
	if (migrationState == MIGRATE_BECOMING_HOST) {
		const int limit = TitleInt("DETECT_SERVICE_DISCONNECT_TIMEOUT_IN_SECONDS", 30);
		if (limit > 0 && clock() - migrationStartTime > limit * 1000) {
			SetState(STATE_FAILED);
			return;
		}
	}
	switch (lobbyBackend->GetState()) {
		case kuLobbyBackend::STATE_CREATING:
			return;
		case kuLobbyBackend::STATE_READY:
			// After StartHosting isHost is false, cleared by Shutdown, until the backend reports
			// ready.
			isHost = true;
			if (!net_headlessServer.GetBool()) {
				InitStateLobbyHost();
			}
			SetState(STATE_IDLE);
			return;
		default:
			SetState(STATE_FAILED);
	}
}

void kuLobby::State_Searching() {
	if (lobbyBackend == nullptr) {
		SetState(STATE_FAILED);
		return;
	}
	const kuLobbyBackend::lobbyBackendState_t backendState = lobbyBackend->GetState();
	if (backendState == kuLobbyBackend::STATE_SEARCHING) {
		return;
	}
	if (backendState == kuLobbyBackend::STATE_READY) {
		lobbyBackend->GetSearchResults(searchResults);
		if (searchResults.Num() > 0) {
			// Results are cut from the end, so the first ones survive in the backend's order: five
			// results with a limit of three lose indices 4 and 3. A limit of zero or less empties
			// the list, and the search then fails as if nothing had been found.
			const int keep = TitleInt("net_maxSearchResultsToTry", net_maxSearchResultsToTry.GetInteger());
			while (searchResults.Num() > (keep > 0 ? keep : 0)) {
				searchResults.RemoveIndex(searchResults.Num() - 1);
			}
			if (searchResults.Num() > 0) {
				SetState(STATE_IDLE);
				return;
			}
		}
	}
	SetState(STATE_FAILED);
}

bool kuLobby::IsMigratedStatsGame() const {
	if (!IsHost() && !IsPeer()) {
		return false;
	}
	// Both flags must be set: with just one of them the masked value differs from stats and the
	// answer is false.
	const uint8_t stats = MATCH_STATS_A | MATCH_STATS_B;
	return lobbyType == TYPE_GAME && (matchParms.matchFlags & stats) == stats && migrationWasInGame &&
	       hasMigrationGameData;
}

const char* kuLobby::GetLobbyName() const {
	return lobbyType >= TYPE_PARTY && lobbyType <= TYPE_GAME_STATE ? lobbyNames[lobbyType] : "LOBBY_INVALID";
}

kuLobby::lobbyType_t kuLobby::GetActingGameStateLobbyType() {
	return net_useGameStateLobby.GetBool() ? TYPE_GAME_STATE : TYPE_GAME;
}

// Only records the state; the matching handler runs on the next Pump.
void kuLobby::SetState(lobbyState_t newState) {
	if (net_verbose.GetBool()) {
		const char* to = newState >= 0 && newState < NUM_STATES ? stateToString[newState] : "?";
		if (newState == state) {
			kuLib::Printf("NET: kuLobby::SetState: State SAME %s for session %s\n", to, GetLobbyName());
		} else {
			kuLib::Printf("NET: kuLobby::SetState: State changing from %s to %s for session %s\n", stateToString[state],
			              to, GetLobbyName());
		}
	}
	state = newState;
}

// Returns the lobby to idle from any state. With retainMigrationState the migration goes on and
// the backend survives; otherwise both are ended. skipGoodbye lets the established peers go
// without a message.
void kuLobby::Shutdown(bool retainMigrationState, bool skipGoodbye) {
	if (!retainMigrationState && migrationState != MIGRATE_NONE) {
		kuLib::Printf("Cancelling host migration on %s.\n", GetLobbyName());
		EndMigration();
	}
	failedReason = 0;
	if (net_verbose.GetBool()) {
		// peers and users go either way: a lobby left without its backend keeps no connections
		kuLib::Printf(
		    lobbyBackend == nullptr ? "NET: ShutdownLobby (already shutdown) (%s)\n" : "NET: ShutdownLobby (%s)\n",
		    GetLobbyName());
	}
	for (int i = 0; i < peers.Num(); i++) {
		if (peers[i].connectionState != CONNECTION_FREE) {
			SetPeerConnectionState(i, CONNECTION_FREE, skipGoodbye);
		}
	}
	// Users are unregistered while userList still holds them; FreeAllUsers comes after.
	for (lobbyUser_t* user : userList) {
		UnregisterUser(user);
	}
	FreeAllUsers();
	// Cleared after the peers are freed, because SetPeerConnectionState checks for the host to
	// decide whether a lost peer's users are removed.
	isHost = false;
	peerIndexForHost = -1;
	peerIndexOnHost = -1;
	partyToken = 0;
	loadedForMatch = false;
	arbitrationStarted = false;
	waitingForPartyOk = false;
	startLoading = false;
	arbitrationVerified = false;
	snapAckQueue.Clear();
	if (!retainMigrationState) {
		DestroyBackend();
	}
	SetState(STATE_IDLE);
}

// The low two bits hold the lobby type plus one, the 14 above them the counter. Type value 1 with
// counter 5 gives 2 | 20 = 22, and 22 >> 2 gives 5 back. Higher counter bits are lost in the cast,
// so 16384 encodes like 0.
uint16_t kuLobby::EncodeSessionID(uint32_t counter) const {
	return (uint16_t)(((uint32_t)lobbyType + 1) | (counter << 2));
}

void kuLobby::DecodeSessionID(uint16_t sessionID, uint32_t& counter) const {
	counter = sessionID >> 2;
}

// Takes the counter from the low 14 bits of the clock. When those are all zero the result would be
// 1 to 3, the connectionless range, so the counter becomes 1: type value 0 at 16384 ms yields 5
// instead of 1.
uint16_t kuLobby::GenerateSessionID() const {
	const uint32_t low = (uint32_t)lobbyType + 1;
	const uint16_t id = (uint16_t)(((uint32_t)clock() << 2) | low);
	return id < 4 ? (uint16_t)(low | 4) : id;
}

// Strips the type bits, steps the counter by one and puts this lobby's type back: for type value
// 1, 22 becomes 26, and 0xFFFE wraps to 2 and is returned as 6.
uint16_t kuLobby::IncrementSessionID(uint16_t sessionID) const {
	const uint32_t low = (uint32_t)lobbyType + 1;
	const uint16_t id = (uint16_t)((((uint32_t)sessionID & 0xFFFC) + 4) | low);
	// the counter wrapped: 0 would make it a connectionless identifier
	return id < 4 ? (uint16_t)(low | 4) : id;
}

// Returns the slot of a peer in use at this address, or -1. Identifiers 1 to 3 have no counter and
// match by address alone, but only with ignoreSessionCheck; for other identifiers that flag
// changes nothing. A match can also update the peer's stored identifier.
int kuLobby::FindPeer(const lobbyAddress_t& address, uint16_t sessionID, bool ignoreSessionCheck) {
	const bool connectionless = sessionID >= 1 && sessionID <= 3;
	if (connectionless && !ignoreSessionCheck) {
		return -1;
	}
	for (int i = 0; i < peers.Num(); i++) {
		peer_t& peer = peers[i];
		if (peer.connectionState == CONNECTION_FREE || !peer.address.Compare(address, true)) {
			continue;
		}
		if (connectionless) {
			return i;
		}
		if (IsPeer()) {
			// the host may have moved the connection on by one or two identifiers
			uint16_t next = peer.sessionID;
			// With type value 1 and a stored 22, both 26 and 30 are taken as the same connection,
			// and the one received becomes the stored identifier. A lobby that is not an
			// established client needs an exact match.
			for (int step = 0; step < 2; step++) {
				next = IncrementSessionID(next);
				if (next == sessionID) {
					kuLib::Printf("NET: Rolling session ID check found new ID: %i\n", sessionID);
					if (peer.packetProc != nullptr) {
						peer.packetProc->VerifyEmptyReliableQueue(34, 32);
					}
					peer.sessionID = sessionID;
					return i;
				}
			}
		}
		if (peer.sessionID == sessionID) {
			return i;
		}
	}
	return -1;
}

int kuLobby::FindAnyPeer(const lobbyAddress_t& address) const {
	for (int i = 0; i < peers.Num(); i++) {
		if (peers[i].connectionState != CONNECTION_FREE && peers[i].address.Compare(address, true)) {
			return i;
		}
	}
	return -1;
}

int kuLobby::FindFreePeer() const {
	for (int i = 0; i < peers.Num(); i++) {
		if (peers[i].connectionState == CONNECTION_FREE) {
			return i;
		}
	}
	return -1;
}

// Returns the slot now connecting, or -1 when MAX_PEERS slots are in use. A peer already known
// under this identifier keeps its slot, address and timers; only a slot taken for a new peer is
// reset.
int kuLobby::AddPeer(const lobbyAddress_t& address, uint16_t sessionID) {
	int slot = FindPeer(address, sessionID, false);
	if (slot >= 0) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Found peer %s at index %i\n", address.ToString(), slot);
		}
	} else {
		// Freed slots are used before the table grows.
		slot = FindFreePeer();
		if (slot < 0) {
			if (peers.Num() >= MAX_PEERS) {
				return -1;
			}
			slot = peers.Num();
			peers.SetNum(slot + 1);
			peers[slot] = peer_t();
		}
		peer_t& peer = peers[slot];
		peer.ResetConnectState();
		peer.address = address;
		peer.sessionID = sessionID;
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: Added peer %s at index %i\n", address.ToString(), slot);
		}
	}
	SetPeerConnectionState(slot, CONNECTION_CONNECTING, false);
	// Only the lobby type that carries game state has a snapshot processor. These flags are
	// cleared for a found peer as well as for a new one.
	if (lobbyType == GetActingGameStateLobbyType()) {
		peer_t& peer = peers[slot];
		peer.loaded = false;
		peer.inGame = false;
		peer.pauseSnapshots = 0;
		if (peer.snapProc != nullptr) {
			peer.snapProc->Reset(true);
		}
	}
	return slot;
}

// Expects a valid index, which its callers check, and leaves the peer's users in place: callers
// follow up with RemoveUsersWithDisconnectedPeers where needed.
void kuLobby::FreePeer(int peer, bool skipGoodbye) {
	peer_t& slot = peers[peer];
	// A peer that was still connecting gets no goodbye. The message goes out before the slot is
	// marked free and its processors are dropped.
	if (slot.connectionState == CONNECTION_ESTABLISHED && !skipGoodbye) {
		kuLib::Printf("SetPeerConnectionState: Sending goodbye to peer %s from session %s\n", slot.address.ToString(),
		              GetLobbyName());
		if (!net_skipGoodbye.GetBool()) {
			SendGoodbye(slot.address, false);
		}
	}
	slot.connectionState = CONNECTION_FREE;
	slot.packetProc.reset();
	slot.snapProc.reset();
}

void kuLobby::SetPeerConnectionState(int peer, connectionState_t newState, bool skipGoodbye) {
	if (peer < 0 || peer >= peers.Num()) {
		kuLib::Printf("NET: SetPeerConnectionState invalid peer index %i\n", peer);
		return;
	}
	peer_t& slot = peers[peer];
	if (slot.connectionState == newState) {
		kuLib::Printf("NET: SetPeerConnectionState: Peer already in state %i\n", (int)newState);
		return;
	}
	if (newState == CONNECTION_CONNECTING) {
		// A new processor replaces the old one, so nothing queued on an earlier connection carries
		// over. Moving on to CONNECTION_ESTABLISHED keeps it.
		slot.packetProc = std::make_unique<kuPacketProcessor>();
		slot.snapProc.reset();
		if (lobbyType == GetActingGameStateLobbyType()) {
			slot.snapProc = std::make_unique<kuSnapshotProcessor>();
		}
		slot.connectionState = newState;
	} else if (newState == CONNECTION_FREE) {
		FreePeer(peer, skipGoodbye);
	} else {
		slot.connectionState = newState;
	}
	if (IsHost()) {
		RemoveUsersWithDisconnectedPeers();
	}
}

void kuLobby::DisconnectPeerFromSession(int peer) {
	if (!IsHost() || peer < 0 || peer >= peers.Num() || peers[peer].connectionState == CONNECTION_FREE) {
		return;
	}
	FreePeer(peer, false);
	RemoveUsersWithDisconnectedPeers();
}

void kuLobby::DisconnectAllPeers() {
	if (!IsHost()) {
		return;
	}
	// Every slot is freed first, then the users are swept once instead of after each peer.
	for (int i = 0; i < peers.Num(); i++) {
		if (peers[i].connectionState != CONNECTION_FREE) {
			FreePeer(i, false);
		}
	}
	RemoveUsersWithDisconnectedPeers();
}

// True only once the connection to the host is established: a client still connecting is neither
// host nor peer. After Shutdown the index is -1, which gives false.
bool kuLobby::IsPeer() const {
	return peerIndexForHost >= 0 && peerIndexForHost < peers.Num() &&
	       peers[peerIndexForHost].connectionState == CONNECTION_ESTABLISHED;
}

bool kuLobby::HasActivePeers() const {
	for (const peer_t& peer : peers) {
		if (peer.connectionState != CONNECTION_FREE) {
			return true;
		}
	}
	return false;
}

int kuLobby::GetNumConnectedPeers() const {
	int n = 0;
	for (const peer_t& peer : peers) {
		n += peer.connectionState == CONNECTION_ESTABLISHED ? 1 : 0;
	}
	return n;
}

int kuLobby::GetNumConnectedPeersInGame() const {
	int n = 0;
	for (const peer_t& peer : peers) {
		n += peer.connectionState == CONNECTION_ESTABLISHED && peer.inGame ? 1 : 0;
	}
	return n;
}

// Peers still connecting are ignored, so with no established peer the answer is true.
bool kuLobby::AllPeersInGame() const {
	for (const peer_t& peer : peers) {
		if (peer.connectionState == CONNECTION_ESTABLISHED && !peer.inGame) {
			return false;
		}
	}
	return true;
}

// Also true for a peer that is still connecting and for an index out of range.
bool kuLobby::IsPeerDisconnected(int peer) const {
	return peer < 0 || peer >= peers.Num() || peers[peer].connectionState != CONNECTION_ESTABLISHED;
}

// An invalid index gives 0, which reads the same as a packet that has just arrived.
int kuLobby::GetPeerTimeSinceLastPacket(int peer) const {
	if (peer < 0 || peer >= peers.Num()) {
		return 0;
	}
	return clock() - peers[peer].lastHeartBeat;
}

// Ignored unless this lobby is the host. The local copy is replaced first, and the backend is then
// updated from it.
void kuLobby::UpdateMatchParms(const kuMatchParameters& parms) {
	if (!IsHost()) {
		return;
	}
	matchParms = parms;
	if (lobbyBackend != nullptr) {
		lobbyBackend->UpdateMatchParms(matchParms);
	}
	if (GetNumConnectedPeers() > 0) {
		SendMatchParmsToPeers();
	}
}

void kuLobby::ProcessSnapAckQueue() {
	// one applied acknowledgement a call; those that no longer apply are passed over
	while (snapAckQueue.Num() > 0) {
		// Copied out before the removal, which takes the entry off the front of the queue. If the
		// first two of four entries do not apply and the third does, this call consumes three and
		// leaves one for the next.
		const snapAck_t ack = snapAckQueue[0];
		snapAckQueue.RemoveIndex(0);
		if (ApplySnapshotDeltaInternal(ack.peer, ack.snapshotNumber)) {
			return;
		}
	}
}
