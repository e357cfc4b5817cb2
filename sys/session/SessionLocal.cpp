// The session's state machine: its states and their public face, the
// per-frame pump, and the handler each state runs.

#include "sys/session/SessionLocal.h"

#include <utility>

#include "framework/PlayerProfile.h"
#include "kulib/BitMsg.h"
#include "kulib/Common.h"
#include "kulib/Lib.h"
#include "sys/Sys.h"
#include "sys/session/SessionSettings.h"

// Indexed by state_t, so the order must match the enum exactly. A new state needs an entry here,
// one in publicStates and a case in HandleState.
const char* const kuSessionLocal::stateToString[NUM_STATES] = {"STATE_PRESS_START",
                                                               "STATE_IDLE",
                                                               "STATE_PARTY_LOBBY_HOST",
                                                               "STATE_PARTY_LOBBY_PEER",
                                                               "STATE_GAME_LOBBY_HOST",
                                                               "STATE_GAME_LOBBY_PEER",
                                                               "STATE_GAME_STATE_LOBBY_HOST",
                                                               "STATE_GAME_STATE_LOBBY_PEER",
                                                               "STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY",
                                                               "STATE_CREATE_AND_MOVE_TO_GAME_LOBBY",
                                                               "STATE_CREATE_AND_MOVE_TO_GAME_STATE_LOBBY",
                                                               "STATE_FIND_OR_CREATE_MATCH",
                                                               "STATE_CONNECT_AND_MOVE_TO_PARTY",
                                                               "STATE_CONNECT_AND_MOVE_TO_GAME",
                                                               "STATE_CONNECT_AND_MOVE_TO_GAME_STATE",
                                                               "STATE_BUSY",
                                                               "STATE_LOADING",
                                                               "STATE_INGAME"};

namespace {

// Folds the internal states into the public ones, by the same index as stateToString. Host and
// peer variants share a value, and the game-state lobby states show as SESSION_GAME_LOBBY, so
// callers of GetState cannot tell them apart.
const sessionState_t publicStates[kuSessionLocal::NUM_STATES] = {
    SESSION_PRESS_START, SESSION_IDLE,       SESSION_PARTY_LOBBY, SESSION_PARTY_LOBBY, SESSION_GAME_LOBBY,
    SESSION_GAME_LOBBY,  SESSION_GAME_LOBBY, SESSION_GAME_LOBBY,  SESSION_CONNECTING,  SESSION_CONNECTING,
    SESSION_CONNECTING,  SESSION_SEARCHING,  SESSION_CONNECTING,  SESSION_CONNECTING,  SESSION_CONNECTING,
    SESSION_BUSY,        SESSION_LOADING,    SESSION_INGAME};

bool Verbose() {
	return net_verbose.GetBool();
}

}  // namespace

kuSessionLocal::kuSessionLocal() {
	clock = [] { return Sys_Milliseconds(); };
	// The callbacks must exist before the three Initialize calls below, because each lobby is
	// handed the raw pointer. The session keeps ownership.
	sessionCallbacks = std::make_unique<kuSessionLocalCallbacks>(this);
	processorSaveFiles = std::make_unique<kuSaveGameProcessorSaveFiles>();
	processorLoadFiles = std::make_unique<kuSaveGameProcessorLoadFiles>();
	processorDelete = std::make_unique<kuSaveGameProcessorDelete>();
	processorEnumerate = std::make_unique<kuSaveGameProcessorEnumerateGames>();
	partyLobby.Initialize(kuLobby::TYPE_PARTY, sessionCallbacks.get());
	gameLobby.Initialize(kuLobby::TYPE_GAME, sessionCallbacks.get());
	gameStateLobby.Initialize(kuLobby::TYPE_GAME_STATE, sessionCallbacks.get());
}

kuSessionLocal::~kuSessionLocal() {
	// the manager stops the running command and may look at its processor as it goes
	saveGameManager.reset();
	achievementSystem.reset();
	signInManager.reset();
}

void kuSessionLocal::Shutdown() {
	// the managers stay until the session goes: the engine still asks for them after the network stops
	if (kuLib::cvarSystem != nullptr) {
		ClearDialog(GDM_MIGRATING);
	}
}

// The range is checked before localState is used as an index into the table.
sessionState_t kuSessionLocal::GetState() const {
	if (localState < 0 || localState >= NUM_STATES) {
		kuLib::Error("GetState: Unknown state in kuSessionLocal");
	}
	return publicStates[localState];
}

const char* kuSessionLocal::GetStateString() const {
	return localState >= 0 && localState < NUM_STATES ? stateToString[localState] : "STATE_UNKNOWN";
}

// The one place here that changes localState, so that the work tied to entering or leaving a match
// goes with the change. Setting the current state again does nothing beyond an optional print, so
// none of that work runs twice.
void kuSessionLocal::SetState(state_t newState) {
	if (newState == localState) {
		if (Verbose()) {
			kuLib::Printf("NET: SetState: State SAME %s\n", stateToString[newState]);
		}
		return;
	}
	if (Verbose()) {
		kuLib::Printf("NET: SetState: State changing from %s to %s\n", GetStateString(), stateToString[newState]);
	}
	// Leaving a match ends the backend sessions, except after a migrated game. Moving from
	// STATE_LOADING to STATE_INGAME takes neither this branch nor the next, as both count as being
	// in a match.
	if (IsLoadingOrInGame(localState) && !IsLoadingOrInGame(newState)) {
		if (!WasMigrationGame()) {
			EndSessions();
		}
	} else if (!IsLoadingOrInGame(localState) && IsLoadingOrInGame(newState)) {
		// Entering a match starts the sessions of the party and game backends that exist, closes
		// the lobbies to joiners and takes down a disbanded-lobby dialog that would otherwise stay
		// up over the load.
		if (partyLobby.GetLobbyBackend() != nullptr) {
			partyLobby.GetLobbyBackend()->StartSession();
		}
		if (gameLobby.GetLobbyBackend() != nullptr) {
			gameLobby.GetLobbyBackend()->StartSession();
		}
		SetLobbiesAreJoinable(false);
		ClearDialog(GDM_LOBBY_DISBANDED);
		localState = newState;
		return;
	}
	// Each arrival in a game lobby computes anew the time at which Pump may look for a fuller
	// match.
	if (newState == STATE_GAME_LOBBY_HOST || newState == STATE_GAME_LOBBY_PEER) {
		ComputeNextGameCoalesceTime();
	}
	localState = newState;
}

// Returns the lobby that stands for the public state. Press start, idle, connecting and searching
// have none, so callers must handle null. The game-state lobby is never returned: its states map
// to SESSION_GAME_LOBBY and so give the game lobby.
kuLobby* kuSessionLocal::GetActivePlatformLobby() {
	const sessionState_t state = GetState();
	if (state == SESSION_GAME_LOBBY || state == SESSION_LOADING || state == SESSION_INGAME || state == SESSION_BUSY) {
		return &gameLobby;
	}
	if (state == SESSION_PARTY_LOBBY) {
		return &partyLobby;
	}
	return nullptr;
}

// For callers that want a lobby object in every state: the stub takes the place of null.
kuLobbyBase* kuSessionLocal::GetActivePlatformLobbyBase() {
	kuLobby* lobby = GetActivePlatformLobby();
	return lobby != nullptr ? static_cast<kuLobbyBase*>(lobby) : &stubLobby;
}

// Picks the lobby that carries loading, snapshots and user commands. That can be a different lobby
// from the one GetActivePlatformLobby returns.
kuLobby& kuSessionLocal::GetActingGameStateLobby() {
	return kuLobby::GetActingGameStateLobbyType() == kuLobby::TYPE_GAME_STATE ? gameStateLobby : gameLobby;
}

kuLobby* kuSessionLocal::GetLobbyFromType(int lobbyType) {
	switch (lobbyType) {
		case kuLobby::TYPE_PARTY:
			return &partyLobby;
		case kuLobby::TYPE_GAME:
			return &gameLobby;
		case kuLobby::TYPE_GAME_STATE:
			return &gameStateLobby;
		default:
			return nullptr;
	}
}

// Session 0 is the game lobby and 1 the party lobby. Any other value drops the same peer index
// from both.
void kuSessionLocal::DropClient(int peer, int session) {
	if (session == 0) {
		gameLobby.DisconnectPeerFromSession(peer);
	} else if (session == 1) {
		partyLobby.DisconnectPeerFromSession(peer);
	} else {
		partyLobby.DisconnectPeerFromSession(peer);
		gameLobby.DisconnectPeerFromSession(peer);
	}
}

// Fills inputRouting so that entry d holds the lobby user index played from device d, or -1 for
// none, and returns the number of local users. Local users at indexes 0 and 3 on devices 0 and 1
// give {0, 3, -1, -1} and a return of 2, with no overrides set.
int kuSessionLocal::GetInputRouting(int inputRouting[4]) {
	for (int i = 0; i < 4; i++) {
		inputRouting[i] = -1;
	}
	int numLocalUsers = 0;
	kuLobby& lobby = GetActingGameStateLobby();
	for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
		kuLocalUser* localUser = lobby.IsSessionUserIndexLocal(i) ? lobby.GetLocalUserFromLobbyUserIndex(i) : nullptr;
		if (localUser == nullptr) {
			continue;
		}
		int device = localUser->GetInputDevice();
		// Only device 0 is remapped, and only when the override is not negative.
		if (device == 0 && com_deviceZeroOverride.GetInteger() >= 0) {
			device = com_deviceZeroOverride.GetInteger();
		}
		// a device outside the four has no entry to route through
		if (device >= 0 && device < 4) {
			// A bot override that is not negative replaces the user index for every device filled
			// in. If two users share a device, the later one takes the entry.
			inputRouting[device] = mp_bot_input_override.GetInteger() >= 0 ? mp_bot_input_override.GetInteger() : i;
		}
		// Counted even when the device had no entry, so the result can exceed the number of routed
		// devices.
		numLocalUsers++;
	}
	// Split-screen mode 2 with exactly two local users trades the first two devices: {0, 3, -1,
	// -1} becomes {3, 0, -1, -1}.
	if (si_splitscreen.GetInteger() == 2 && numLocalUsers == 2) {
		std::swap(inputRouting[0], inputRouting[1]);
	}
	return numLocalUsers;
}

// A zero handle marks an id that belongs to no user. That and an unknown lobby type both give the
// stub, so the result is never null.
kuLobbyBase* kuSessionLocal::GetLobbyFromLobbyUserID(const lobbyUserID_t& id) {
	if (id.localUserHandle == 0) {
		return &stubLobby;
	}
	kuLobby* lobby = GetLobbyFromType(id.lobbyType);
	return lobby != nullptr ? static_cast<kuLobbyBase*>(lobby) : &stubLobby;
}

// The range test relies on the order of the sessionState_t values. Connecting and searching have
// no active lobby, so they answer false. Otherwise the match must be networked and must not be a
// mere placeholder for a party invite.
bool kuSessionLocal::ShouldHavePartyLobby() {
	const sessionState_t state = GetState();
	if (state < SESSION_PARTY_LOBBY || state > SESSION_BUSY) {
		return false;
	}
	kuLobby* lobby = GetActivePlatformLobby();
	if (lobby == nullptr) {
		return false;
	}
	const int flags = lobby->GetMatchParms().matchFlags;
	return (flags & MATCH_NETWORKED) != 0 && (flags & MATCH_PARTY_INVITE_PLACEHOLDER) == 0;
}

// From a match the way back is the game lobby, from there the party lobby if there should be one,
// else idle. A party lobby, connecting, searching and busy all go back to idle.
sessionState_t kuSessionLocal::GetBackState() {
	const sessionState_t state = GetState();
	if (state == SESSION_LOADING || state == SESSION_INGAME) {
		return SESSION_GAME_LOBBY;
	}
	if (state == SESSION_GAME_LOBBY) {
		return ShouldHavePartyLobby() ? SESSION_PARTY_LOBBY : SESSION_IDLE;
	}
	if (state == SESSION_IDLE) {
		return SESSION_PRESS_START;
	}
	return SESSION_IDLE;
}

bool kuSessionLocal::IsAboutToLoad() const {
	return (gameLobby.IsHost() || gameLobby.IsPeer()) && gameLobby.startLoading;
}

// The cast only reaches a method that is not const; GetActivePlatformLobby changes nothing.
bool kuSessionLocal::IsCurrentLobbyMigrating() const {
	kuLobby* lobby = const_cast<kuSessionLocal*>(this)->GetActivePlatformLobby();
	return lobby != nullptr && lobby->IsMigrating();
}

void kuSessionLocal::ProcessSnapAckQueue() {
	kuLobby& lobby = GetActingGameStateLobby();
	if (lobby.IsHost() || lobby.IsPeer()) {
		lobby.ProcessSnapAckQueue();
	}
}

// One frame of the session. The order is: platform work, the state handlers, snapshots, pings,
// packets, then dialogs, invites and the search for a fuller match. The later steps therefore see
// the state the handlers settled on.
void kuSessionLocal::Pump() {
	int now = Now();
	// A lastPumpTime of -1 marks the first call, which has nothing to measure against. A gap of
	// 3500 ms warns of 3 seconds, as the division drops the rest.
	if (lastPumpTime != -1 && now - lastPumpTime > 2999) {
		kuLib::Warning("kuSessionLocal::Pump was not called for %i seconds", (now - lastPumpTime) / 1000);
	}
	lastPumpTime = now;

	const int migrateHost = net_migrateHost.GetInteger();
	// 0 migrates the party lobby, 1 or 2 the game lobby, and 3 or more both. Setting the variable
	// back to -1 makes the request fire once and not every frame.
	if (migrateHost >= 0) {
		if (migrateHost == 0 || migrateHost > 2) {
			partyLobby.PickNewHost(true, true);
		}
		if (migrateHost >= 1) {
			gameLobby.PickNewHost(true, true);
		}
		net_migrateHost.SetInteger(-1);
	}

	PlatformPump();
	if (achievementSystem != nullptr) {
		achievementSystem->Pump();
	}
	SendVoiceAudio();

	// A handler returns true when it has moved the session on, and the new state's handler then
	// runs in the same frame. One that kept returning true without progress would hang the pump
	// here. The lobbies are pumped on each pass, the last one included.
	for (;;) {
		const sessionState_t state = GetState();
		if (localState > STATE_IDLE && state >= SESSION_PARTY_LOBBY && state <= SESSION_BUSY) {
			if (ShouldHavePartyLobby()) {
				ValidateLobby(partyLobby);
			}
			if (GetState() > SESSION_PARTY_LOBBY && !net_headlessServer.GetBool()) {
				ValidateLobby(gameLobby);
			}
		}
		const bool handled = HandleState();
		PumpLobbies();
		if (!handled) {
			break;
		}
	}

	if (kuLobbyBackend* backend = partyLobby.GetLobbyBackend()) {
		backend->SetInGame(gameLobby.IsHost() || gameLobby.IsPeer());
		UpdateMasterUserHeadsetState();
	}
	ValidateLobbies();
	GetActingGameStateLobby().UpdateSnaps();

	// The state is read again because the loop may have changed it. Only one lobby is pinged per
	// frame: the game lobby from SESSION_GAME_LOBBY to SESSION_BUSY, or the party lobby in its own
	// state.
	const sessionState_t state = GetState();
	if (state >= SESSION_GAME_LOBBY && state <= SESSION_BUSY) {
		gameLobby.PumpPings();
	} else if (state == SESSION_PARTY_LOBBY) {
		partyLobby.PumpPings();
	}
	partyLobby.PumpPackets();
	gameLobby.PumpPackets();
	gameStateLobby.PumpPackets();

	now = Now();
	// The start time is renewed as long as the dialog is wanted, so it stays up for 3000 ms after
	// the last such frame and does not flicker. If it was last wanted at 10000, it is still up at
	// 13000 and goes at the first pump after that. Zero means not shown.
	if (ShouldShowMigratingDialog()) {
		showMigratingInfoStartTime = now;
	} else if (showMigratingInfoStartTime > 0 && now - showMigratingInfoStartTime > 3000) {
		showMigratingInfoStartTime = 0;
	}
	if (showMigratingInfoStartTime != 0 && !HasDialogMsg(GDM_MIGRATING)) {
		AddDialog(GDM_MIGRATING, DIALOG_WAIT, false, "", 0, false, false, true);
	} else if (showMigratingInfoStartTime == 0 && HasDialogMsg(GDM_MIGRATING)) {
		ClearDialog(GDM_MIGRATING);
	}

	UpdatePendingInvite();

	// A host left alone in a game lobby of a match with MATCH_STATS_B searches again once the
	// coalesce time has passed. A time of zero means no search is due.
	if (nextGameCoalesceTime != 0 && gameLobby.IsHost() && GetState() == SESSION_GAME_LOBBY &&
	    partyLobby.GetNumLobbyUsers() <= 1 && gameLobby.GetNumLobbyUsers() == 1 &&
	    (gameLobby.GetMatchParms().matchFlags & MATCH_STATS_B) != 0 && nextGameCoalesceTime < Now()) {
		kuMatchParameters parms = gameLobby.GetMatchParms();
		// Any map will do for the new search, and any mode too if the party did not ask for one.
		// The changes are made on a copy, not on the lobby's own parameters.
		parms.gameMap = -1;
		if (partyLobby.GetMatchParms().gameMode == -1) {
			parms.gameMode = -1;
		}
		FindOrCreateMatch(parms);
		gameLobbyWasCoalesced = true;
		// Cleared after the search has begun so that the condition above cannot fire again until a
		// new time is computed.
		nextGameCoalesceTime = 0;
	}
}

// Pumps the lobbies, brings localState into line with their roles and runs the handler of the
// resulting state. Returns true if Pump should call it again in this frame.
bool kuSessionLocal::HandleState() {
	partyLobby.Pump();
	gameLobby.Pump();
	gameStateLobby.Pump();

	// A lobby can change between host and peer without the session asking for it. The state must
	// follow before the switch, or the wrong handler would run. The game-state lobby's states are
	// not adjusted here.
	if (partyLobby.IsHost() && localState == STATE_PARTY_LOBBY_PEER) {
		SetState(STATE_PARTY_LOBBY_HOST);
	} else if (partyLobby.IsPeer() && localState == STATE_PARTY_LOBBY_HOST) {
		SetState(STATE_PARTY_LOBBY_PEER);
	}
	if (gameLobby.IsHost() && localState == STATE_GAME_LOBBY_PEER) {
		SetState(STATE_GAME_LOBBY_HOST);
	} else if (gameLobby.IsPeer() && localState == STATE_GAME_LOBBY_HOST) {
		SetState(STATE_GAME_LOBBY_PEER);
	}

	switch (localState) {
		case STATE_PRESS_START:
			// Press start is the one state that returns without reading packets.
			return false;
		case STATE_IDLE:
		case STATE_INGAME:
			HandlePackets();
			return false;
		case STATE_PARTY_LOBBY_HOST:
		case STATE_PARTY_LOBBY_PEER:
		case STATE_GAME_LOBBY_HOST:
			HandleVoiceRestrictionDialog();
			HandlePackets();
			return false;
		case STATE_GAME_LOBBY_PEER:
			return State_Game_Lobby_Peer();
		case STATE_GAME_STATE_LOBBY_HOST:
			return State_Game_State_Lobby_Host();
		case STATE_GAME_STATE_LOBBY_PEER:
			return State_Game_State_Lobby_Peer();
		case STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY:
			return State_Create_And_Move_To_Party_Lobby();
		case STATE_CREATE_AND_MOVE_TO_GAME_LOBBY:
			return State_Create_And_Move_To_Game_Lobby();
		case STATE_CREATE_AND_MOVE_TO_GAME_STATE_LOBBY:
			return State_Create_And_Move_To_Game_State_Lobby();
		case STATE_FIND_OR_CREATE_MATCH:
			return State_Find_Or_Create_Match();
		case STATE_CONNECT_AND_MOVE_TO_PARTY:
			return HandleConnectAndMoveToLobby(partyLobby);
		case STATE_CONNECT_AND_MOVE_TO_GAME:
			return HandleConnectAndMoveToLobby(gameLobby);
		case STATE_CONNECT_AND_MOVE_TO_GAME_STATE:
			return HandleConnectAndMoveToLobby(gameStateLobby);
		case STATE_BUSY:
			return State_Busy();
		case STATE_LOADING:
			return State_Loading();
		default:
			kuLib::Error("HandleState:  Unknown state in kuSessionLocal");
	}
}

void kuSessionLocal::HandleVoiceRestrictionDialog() {
	// no voice manager on this platform reports a privilege restriction
	if (GetActivePlatformLobby() == nullptr) {
		return;
	}
}

// Waits for the party lobby to be created, then decides where to go by the match flags and
// connectType.
bool kuSessionLocal::State_Create_And_Move_To_Party_Lobby() {
	if (!WaitOnLobbyCreate(partyLobby)) {
		// Packets are read only if the wait left the state as it was.
		if (localState == STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY) {
			HandlePackets();
		}
		return false;
	}
	if ((partyLobby.GetMatchParms().matchFlags & MATCH_PARTY_INVITE_PLACEHOLDER) != 0) {
		// Copied first, so the values do not depend on the party lobby while the next match is set
		// up.
		const kuMatchParameters parms = partyLobby.GetMatchParms();
		if (connectType == CONNECT_FIND_OR_CREATE) {
			FindOrCreateMatch(parms);
		} else if (connectType == CONNECT_DIRECT) {
			SetState(STATE_PARTY_LOBBY_HOST);
		} else {
			CreateMatch(parms);
		}
	} else {
		SetState(STATE_PARTY_LOBBY_HOST);
	}
	return true;
}

bool kuSessionLocal::State_Create_And_Move_To_Game_Lobby() {
	if (!WaitOnLobbyCreate(gameLobby)) {
		if (localState == STATE_CREATE_AND_MOVE_TO_GAME_LOBBY) {
			HandlePackets();
		}
		return false;
	}
	// The session becomes host of the game lobby before the party's members are sent there.
	SetState(STATE_GAME_LOBBY_HOST);
	partyLobby.SendMembersToLobby(gameLobby, false);
	return true;
}

bool kuSessionLocal::State_Create_And_Move_To_Game_State_Lobby() {
	if (!WaitOnLobbyCreate(gameStateLobby)) {
		if (localState == STATE_CREATE_AND_MOVE_TO_GAME_STATE_LOBBY) {
			HandlePackets();
		}
		return false;
	}
	SetState(STATE_GAME_STATE_LOBBY_HOST);
	gameLobby.SendMembersToLobby(gameStateLobby, false);
	// The stamp tells State_Game_State_Lobby_Peer how long the game lobby's members have had to
	// arrive. Zero means that nobody is being waited for.
	if (gameLobby.IsHost()) {
		gameStateLobbyJoinTime = Now();
	}
	return true;
}

bool kuSessionLocal::State_Find_Or_Create_Match() {
	// A failed search falls back to hosting a match with the same parameters. This is tested
	// before the service check, so a failure is answered by the fallback.
	if (gameLobby.GetState() == kuLobby::STATE_FAILED) {
		CreateMatch(gameLobby.GetMatchParms());
		return true;
	}
	if (DetectDisconnectFromService(true)) {
		return false;
	}
	// A lobby that is not idle is still searching. Once it is idle, the results are tried, and
	// when there is none to connect to, the session hosts the match itself.
	if (gameLobby.GetState() != kuLobby::STATE_IDLE) {
		HandlePackets();
		return false;
	}
	if (gameLobby.ConnectToNextSearchResult()) {
		SetState(STATE_CONNECT_AND_MOVE_TO_GAME);
	} else {
		CreateMatch(gameLobby.GetMatchParms());
	}
	return true;
}

// Waits for startLoading on the acting lobby and then enters STATE_LOADING.
// State_Game_State_Lobby_Peer ends here too, so both kinds of peer load the same way.
bool kuSessionLocal::State_Game_Lobby_Peer() {
	HandleVoiceRestrictionDialog();
	kuLobby& acting = GetActingGameStateLobby();
	kuPlayerProfile* profile = GetProfileFromMasterLocalUser();
	// A running or requested profile save holds the load back. The flag stays set meanwhile, so
	// the load starts on a later frame and the request is not lost.
	const bool profileBusy = profile != nullptr && (profile->GetState() == kuPlayerProfile::SAVING ||
	                                                profile->GetRequestedState() == kuPlayerProfile::SAVE_REQUESTED);
	if (profileBusy || !acting.startLoading) {
		HandlePackets();
		return false;
	}
	ClearDialog(GDM_HOST_RETURNED_TO_LOBBY);
	ClearDialog(GDM_HOST_RETURNED_TO_LOBBY_STATS_DROPPED);
	VerifySnapshotInitialState();
	// Cleared so that a later return to the lobby does not start another load at once.
	acting.startLoading = false;
	SetState(STATE_LOADING);
	loadingID++;
	return true;
}

bool kuSessionLocal::State_Game_State_Lobby_Peer() {
	// The host of a game lobby who is only a peer in the game-state lobby waits for its members to
	// arrive there, then hands the match parameters to the game-state host.
	if (gameLobby.IsHost() && gameStateLobbyJoinTime != 0) {
		int found = 0;
		for (int i = 0; i < gameLobby.GetNumLobbyUsers(); i++) {
			if (gameStateLobby.GetLobbyUserIndexByID(gameLobby.GetLobbyUserIdByOrdinal(i)) >= 0) {
				found++;
			}
		}
		const int hostPeer = gameStateLobby.PeerIndexForHost();
		// With three of four members present it waits until more than 10000 ms have passed, then
		// goes ahead without the fourth. Without a host peer the stamp is kept, and the next frame
		// tries again.
		if ((found == gameLobby.GetNumLobbyUsers() || Now() - gameStateLobbyJoinTime > 10000) && hostPeer >= 0) {
			uint8_t buffer[1192];
			kuBitMsg msg;
			msg.InitWrite(buffer, sizeof(buffer));
			kuSerializer ser(msg, true);
			kuMatchParameters parms = gameLobby.GetMatchParms();
			parms.Serialize(ser);
			gameStateLobby.QueueReliableMessage(hostPeer, kuLobby::RELIABLE_START_MATCH_GAME_LOBBY_HOST,
			                                    msg.GetReadData(), msg.GetSize());
			// Zeroed so that the message is queued once.
			gameStateLobbyJoinTime = 0;
		}
	}
	return State_Game_Lobby_Peer();
}

bool kuSessionLocal::State_Game_State_Lobby_Host() {
	HandleVoiceRestrictionDialog();
	// A leave time that is not zero means the lobby is emptying. It waits until the last peer has
	// gone, or for more than 5000 ms, and no load can start meanwhile.
	if (gameStateLobbyLeaveTime != 0) {
		if (Now() - gameStateLobbyLeaveTime > 5000 || gameStateLobby.GetNumConnectedPeers() == 0) {
			gameStateLobbyLeaveTime = 0;
			// The game lobby's host closes the game-state lobby and returns to its own. Otherwise
			// the lobby stays open for further use, and only the peers still connected are
			// dropped.
			if (gameLobby.IsHost()) {
				gameStateLobby.Shutdown(false, false);
				SetState(STATE_GAME_LOBBY_HOST);
			} else {
				gameStateLobby.DisconnectAllPeers();
			}
		}
	} else if (gameLobby.IsHost()) {
		// Both lobbies hosted here: loading starts when the head counts agree. If the game lobby
		// is not hosted here, the signal is the startLoading flag, which is cleared first so that
		// it counts once.
		if (gameStateLobby.GetNumLobbyUsers() == gameLobby.GetNumLobbyUsers()) {
			gameStateLobbyJoinTime = 0;
			StartLoading();
		}
	} else if (gameStateLobby.startLoading) {
		gameStateLobby.startLoading = false;
		StartLoading();
	}
	HandlePackets();
	return false;
}

// Holds the session until the bandwidth test is done. StartLoading changes the state, so the test
// result is not acted on again next frame.
bool kuSessionLocal::State_Busy() {
	kuLobby* lobby = GetActivePlatformLobby();
	if (lobby == nullptr) {
		kuLib::Warning("No active session lobby when kuSessionLocal::State_Busy called");
		return false;
	}
	if (lobby->bwTestFinished) {
		if (Verbose()) {
			kuLib::Printf("NET: Bandwidth test finished - Start loading\n");
		}
		StartLoading();
	}
	HandlePackets();
	return false;
}

void kuSessionLocal::StartLoading() {
	if (Verbose()) {
		kuLib::Printf("NET: StartLoading\n");
	}
	kuLobby& acting = GetActingGameStateLobby();
	// In a networked match only the host may start the load; for others the call warns and leaves
	// the state alone. A local match skips both the host test and the messages.
	if ((acting.GetMatchParms().matchFlags & MATCH_NETWORKED) != 0) {
		if (!acting.IsHost()) {
			kuLib::Warning("Ignoring call to StartLoading because we are not the host.  state is %s", GetStateString());
			return;
		}
		for (int p = 0; p < acting.NumPeers(); p++) {
			if (acting.GetPeer(p).GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED) {
				// Each established peer is told to load, and the time is noted under its peer
				// index.
				acting.QueueReliableMessage(p, kuLobby::RELIABLE_START_LOADING, nullptr, 0);
				peerLoadStartTime[p] = Now();
			}
		}
	}
	VerifySnapshotInitialState();
	SetState(STATE_LOADING);
}

void kuSessionLocal::LoadingFinished() {
	if (Verbose()) {
		kuLib::Printf("NET: Loading Finished\n");
	}
	ClearDialog(GDM_VOICE_RESTRICTED);
	kuLobby& acting = GetActingGameStateLobby();
	// State_Loading does nothing but read packets until this is set.
	acting.loadedForMatch = true;
	// A networked peer reports to its host and stays in its present state; it does not put itself
	// in the game here.
	if ((acting.GetMatchParms().matchFlags & MATCH_NETWORKED) != 0 && !acting.IsHost()) {
		const int hostPeer = acting.PeerIndexForHost();
		if (hostPeer >= 0) {
			acting.QueueReliableMessage(hostPeer, kuLobby::RELIABLE_LOADING_DONE, nullptr, 0);
		}
		return;
	}
	SetState(STATE_INGAME);
}

bool kuSessionLocal::State_Loading() {
	// Read before the test below, so that packets are handled while the local load is still
	// running.
	HandlePackets();
	kuLobby& acting = GetActingGameStateLobby();
	if (!acting.loadedForMatch) {
		return false;
	}
	if (acting.IsHost()) {
		bool allLoaded = true;
		for (int p = 0; p < acting.NumPeers(); p++) {
			const kuLobby::peer_t& peer = acting.GetPeer(p);
			// SendResources is called only for peers that have loaded, and a true result holds the
			// start back. The loop does not stop at the first unready peer, so the others are
			// still served in this frame.
			if (peer.GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED &&
			    (!peer.loaded || acting.SendResources(p))) {
				allLoaded = false;
			}
		}
		if (!allLoaded) {
			return false;
		}
		// Reset before play, so that traffic from the load does not count in the match's figures.
		acting.ResetBandwidthStats();
		if (Verbose()) {
			kuLib::Printf("NET: (loading) Starting Game\n");
		}
		SetState(STATE_INGAME);
		return true;
	}
	// A peer with nobody left to wait for gives up and goes to the main menu.
	if (acting.NumPeers() == 0) {
		if (Verbose()) {
			kuLib::Printf("NET: no peers in kuSessionLocal::State_Loading - giving up\n");
		}
		MoveToMainMenu();
	}
	bool anyEstablished = false;
	for (int p = 0; p < acting.NumPeers(); p++) {
		if (acting.GetPeer(p).GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED) {
			anyEstablished = true;
		}
	}
	// Peers may remain listed without one being established, and that is hopeless too. The state
	// test skips this if the session has already left STATE_LOADING.
	if (!anyEstablished && localState == STATE_LOADING) {
		if (Verbose()) {
			kuLib::Printf("NET: no good peers in kuSessionLocal::State_Loading - giving up\n");
		}
		MoveToMainMenu();
	}
	return false;
}

// The dialog helpers tolerate a missing common or dialog system, in which case the request is
// dropped. The two null arguments are the dialog's callbacks, which the session does not use.
void kuSessionLocal::AddDialog(gameDialogMessages_t msg, dialogType_t type, bool pause, const char* location, int line,
                               bool leaveOnClear, bool waitOnAtlas, bool renderDuringLoad) {
	if (kuLib::common == nullptr) {
		return;
	}
	if (kuCommonDialog* dialog = kuLib::common->Dialog()) {
		dialog->AddDialog(msg, type, nullptr, nullptr, pause, location, line, leaveOnClear, waitOnAtlas,
		                  renderDuringLoad);
	}
}

void kuSessionLocal::ClearDialog(gameDialogMessages_t msg) {
	if (kuLib::common == nullptr) {
		return;
	}
	if (kuCommonDialog* dialog = kuLib::common->Dialog()) {
		dialog->ClearDialog(msg);
	}
}

void kuSessionLocal::ClearDialogs(bool forceClear) {
	if (kuLib::common == nullptr) {
		return;
	}
	if (kuCommonDialog* dialog = kuLib::common->Dialog()) {
		dialog->ClearDialogs(forceClear);
	}
}

// Without a dialog system the answer is false, so Pump may call AddDialog again each frame, which
// then does nothing.
bool kuSessionLocal::HasDialogMsg(gameDialogMessages_t msg) const {
	if (kuLib::common == nullptr) {
		return false;
	}
	kuCommonDialog* dialog = kuLib::common->Dialog();
	return dialog != nullptr && dialog->HasDialogMsg(msg, nullptr);
}
