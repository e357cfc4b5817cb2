// What starts the session's moves: creating, finding and joining lobbies,
// starting, ending and leaving matches, the outcomes of connections and of
// lost hosts and services with their dialogs, and the sign-in upkeep.

#include <algorithm>
#include <cmath>

#include "framework/PlayerProfile.h"
#include "kulib/Lib.h"
#include "sys/session/SessionLocal.h"
#include "sys/session/SessionSettings.h"

namespace {

bool Verbose() {
	return net_verbose.GetBool();
}

// The text goes through "%s", so a percent sign in it is printed as it stands. Lines that need
// arguments test Verbose() and call Printf themselves.
void VerbosePrint(const char* text) {
	if (Verbose()) {
		kuLib::Printf("%s", text);
	}
}

}  // namespace

// Starts over from nothing: all three lobbies are shut down before the party lobby begins hosting.
// The state set here only waits for that lobby to come up; connectTime starts the clock that
// DetectDisconnectFromService reads.
void kuSessionLocal::CreatePartyLobby(const kuMatchParameters& parms) {
	VerbosePrint("NET: CreatePartyLobby\n");
	partyLobby.Shutdown(false, false);
	partyLobby.ResetAllMigrationState();
	gameLobby.Shutdown(false, false);
	gameStateLobby.Shutdown(false, false);
	partyLobby.StartHosting(parms);
	connectType = CONNECT_NONE;
	connectTime = Now();
	SetState(STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY);
}

// Hosts a new game lobby and leaves an existing party lobby alone, so a party survives the move.
// Any old game-state lobby goes with the old game lobby.
void kuSessionLocal::CreateMatch(const kuMatchParameters& parms) {
	VerbosePrint("NET: CreateMatch\n");
	// A match with this flag needs a party lobby under it. Without one, as host or peer, the party
	// is created first and this call ends in the party state, with no game lobby started yet.
	if ((parms.matchFlags & MATCH_PARTY_INVITE_PLACEHOLDER) != 0 && !partyLobby.IsHost() && !partyLobby.IsPeer()) {
		VerbosePrint("NET: CreateMatch MATCH_PARTY_INVITE_PLACEHOLDER\n");
		CreatePartyLobby(parms);
		connectType = CONNECT_NONE;
		return;
	}
	gameLobby.Shutdown(false, false);
	gameStateLobby.Shutdown(false, false);
	gameLobby.ResetAllMigrationState();
	gameLobby.StartHosting(parms);
	connectType = CONNECT_NONE;
	connectTime = Now();
	SetState(STATE_CREATE_AND_MOVE_TO_GAME_LOBBY);
}

// Replaces only the game-state lobby; party and game lobby stay up. The leave and join times are
// zeroed so that stamps from an earlier game-state lobby don't carry over.
void kuSessionLocal::CreateGameStateLobby(const kuMatchParameters& parms) {
	VerbosePrint("NET: CreateGameStateLobby\n");
	gameStateLobby.Shutdown(false, false);
	gameStateLobby.ResetAllMigrationState();
	gameStateLobby.StartHosting(parms);
	connectType = CONNECT_NONE;
	gameStateLobbyLeaveTime = 0;
	gameStateLobbyJoinTime = 0;
	connectTime = Now();
	SetState(STATE_CREATE_AND_MOVE_TO_GAME_STATE_LOBBY);
}

// Like CreateMatch, but the game lobby searches instead of hosting. CONNECT_FIND_OR_CREATE makes
// HandleConnectionFailed try the next search result, and host a match itself when none is left.
void kuSessionLocal::FindOrCreateMatch(const kuMatchParameters& parms) {
	VerbosePrint("NET: FindOrCreateMatch\n");
	if ((parms.matchFlags & MATCH_PARTY_INVITE_PLACEHOLDER) != 0 && !partyLobby.IsHost() && !partyLobby.IsPeer()) {
		VerbosePrint("NET: FindOrCreateMatch MATCH_PARTY_INVITE_PLACEHOLDER\n");
		CreatePartyLobby(parms);
		// Must follow CreatePartyLobby, which resets connectType to CONNECT_NONE. Set earlier, the
		// wish to search would be lost while the party comes up.
		connectType = CONNECT_FIND_OR_CREATE;
		return;
	}
	gameLobby.Shutdown(false, false);
	gameStateLobby.Shutdown(false, false);
	gameLobby.ResetAllMigrationState();
	gameLobby.StartFinding(parms);
	connectType = CONNECT_FIND_OR_CREATE;
	gameLobbyWasCoalesced = false;
	connectTime = Now();
	numFullSnapsReceived = 0;
	SetState(STATE_FIND_OR_CREATE_MATCH);
}

// True once the lobby is idle, which means its creation is done. False covers both "still working"
// and "given up"; in the second case the session has already been moved to STATE_IDLE with a
// dialog, so a caller must not set a state of its own on false.
bool kuSessionLocal::WaitOnLobbyCreate(kuLobby& lobby) {
	if (lobby.GetState() == kuLobby::STATE_FAILED) {
		if (Verbose()) {
			kuLib::Printf("NET: kuSessionLocal::WaitOnLobbyCreate lobby.GetState() == kuLobby::STATE_FAILED (%s)\n",
			              lobby.GetLobbyName());
		}
		MoveToMainMenu();
		// Old dialogs are cleared before the new one is added; the other way round the forced
		// clear would take the connection-lost message with it.
		ClearDialogs(true);
		AddDialog(GDM_CONNECTION_LOST, DIALOG_ACCEPT, true, "", 0, true, false, false);
		return false;
	}
	// The timeout is tested first, so a lobby that becomes idle too late still counts as lost.
	if (DetectDisconnectFromService(true) || lobby.GetState() != kuLobby::STATE_IDLE) {
		return false;
	}
	if (Verbose()) {
		kuLib::Printf("NET: kuSessionLocal::WaitOnLobbyCreate SUCCESS (%s)\n", lobby.GetLobbyName());
	}
	return true;
}

// Measures from connectTime, which the create and find calls stamp. With the default of 30 the
// limit is 30000 ms: 30000 elapsed is still in time, 30001 is not. A setting of zero or less turns
// the check off. Without giveDialog the caller gets true and the session is left as it is.
bool kuSessionLocal::DetectDisconnectFromService(bool giveDialog) {
	const int timeout = GetTitleStorageInt("DETECT_SERVICE_DISCONNECT_TIMEOUT_IN_SECONDS", 30) * 1000;
	if (timeout <= 0 || Now() - connectTime <= timeout) {
		return false;
	}
	VerbosePrint("NET: kuSessionLocal::DetectDisconnectFromService timed out\n");
	if (giveDialog) {
		MoveToMainMenu();
		ClearDialogs(true);
		AddDialog(GDM_CONNECTION_LOST, DIALOG_ACCEPT, false, "", 0, true, false, false);
	}
	return true;
}

void kuSessionLocal::StartMatch() {
	VerbosePrint("NET: StartMatch\n");
	// A headless server goes straight to loading, without the game-lobby-host check or the
	// bandwidth test below.
	if (net_headlessServer.GetBool()) {
		StartLoading();
		return;
	}
	if (localState != STATE_GAME_LOBBY_HOST) {
		kuLib::Warning("kuSessionLocal::StartMatch called when not hosting game lobby");
		return;
	}
	// The console variable serves as the default; a value in title storage wins over it. With no
	// active peers there is nobody to measure against, so the test is not begun.
	if (GetTitleStorageBool("net_bw_challenge_enable", net_bw_challenge_enable.GetBool()) &&
	    gameLobby.HasActivePeers()) {
		gameLobby.bwTestFinished = false;
		StartOrContinueBandwidthChallenge(false);
	}
	// With a test running, the load is put off and the session waits in STATE_BUSY; otherwise
	// loading starts in this same call.
	if (gameLobby.BandwidthTestStarted()) {
		VerbosePrint("NET: StartMatch -> Start Bandwidth Challenge\n");
		SetState(STATE_BUSY);
	} else {
		StartLoading();
	}
}

// Ignored without a warning unless this machine hosts the game lobby and the session is in it, so
// parameters cannot change once loading has begun.
void kuSessionLocal::UpdateMatchParms(const kuMatchParameters& parms) {
	if (GetState() != SESSION_GAME_LOBBY || !gameLobby.IsHost()) {
		return;
	}
	VerbosePrint("NET: UpdateMatchParms\n");
	gameLobby.UpdateMatchParms(parms);
}

// Accepted in the game lobby as well as in the party lobby, because the party stays alive beneath
// the game lobby and its host may still change it.
void kuSessionLocal::UpdatePartyParms(const kuMatchParameters& parms) {
	const sessionState_t state = GetState();
	if ((state != SESSION_PARTY_LOBBY && state != SESSION_GAME_LOBBY) || !partyLobby.IsHost()) {
		return;
	}
	partyLobby.UpdateMatchParms(parms);
}

// Marks the party and game backends as started, then closes them to joiners. A backend may be null
// here, for instance when there is no party, so each one is tested. EndSessions is the counterpart
// and opens them again.
void kuSessionLocal::StartSessions() {
	if (partyLobby.GetLobbyBackend() != nullptr) {
		partyLobby.GetLobbyBackend()->StartSession();
	}
	if (gameLobby.GetLobbyBackend() != nullptr) {
		gameLobby.GetLobbyBackend()->StartSession();
	}
	SetLobbiesAreJoinable(false);
}

void kuSessionLocal::EndSessions() {
	if (partyLobby.GetLobbyBackend() != nullptr) {
		partyLobby.GetLobbyBackend()->EndSession();
	}
	if (gameLobby.GetLobbyBackend() != nullptr) {
		gameLobby.GetLobbyBackend()->EndSession();
	}
	SetLobbiesAreJoinable(true);
}

// A lobby whose parameters carry MATCH_JOIN_IN_PROGRESS is skipped in both directions: it is
// neither closed when a match starts nor reopened when it ends.
void kuSessionLocal::SetLobbiesAreJoinable(bool joinable) {
	if (partyLobby.GetLobbyBackend() != nullptr &&
	    (partyLobby.GetMatchParms().matchFlags & MATCH_JOIN_IN_PROGRESS) == 0) {
		if (Verbose()) {
			kuLib::Printf("Party lobbyBackend SetIsJoinable: %d\n", joinable ? 1 : 0);
		}
		partyLobby.GetLobbyBackend()->SetIsJoinable(joinable);
	}
	if (gameLobby.GetLobbyBackend() != nullptr &&
	    (gameLobby.GetMatchParms().matchFlags & MATCH_JOIN_IN_PROGRESS) == 0) {
		gameLobby.GetLobbyBackend()->SetIsJoinable(joinable);
		if (Verbose()) {
			kuLib::Printf("Game lobbyBackend SetIsJoinable: %d\n", joinable ? 1 : 0);
		}
	}
}

// Covers the party and game lobbies; the game-state lobby's migration state is reset in
// CreateGameStateLobby.
void kuSessionLocal::ClearMigrationState() {
	partyLobby.ResetAllMigrationState();
	gameLobby.ResetAllMigrationState();
}

// Does nothing on a peer. A peer ends its match through EndMatchInternal, which does not ask who
// hosts.
void kuSessionLocal::EndMatch(bool premature) {
	if (GetActingGameStateLobby().IsHost()) {
		EndMatchInternal(premature);
	}
}

void kuSessionLocal::MatchFinished() {
	if (GetActingGameStateLobby().IsHost()) {
		MatchFinishedInternal();
	}
}

// Announces the end of play to the peers but keeps the session state and the peers' match data;
// EndMatchInternal is what takes everybody out of the match.
void kuSessionLocal::MatchFinishedInternal() {
	kuLobby& acting = GetActingGameStateLobby();
	if (!acting.IsHost()) {
		return;
	}
	ClearMigrationState();
	for (int p = 0; p < acting.NumPeers(); p++) {
		acting.QueueReliableMessage(p, kuLobby::RELIABLE_MATCHFINISHED, nullptr, 0);
	}
}

// Runs on host and peer alike. It wipes what the match left in each peer slot, picks the state to
// return to, tells the other side or the player, and last deals with the game-state lobby.
void kuSessionLocal::EndMatchInternal(bool premature) {
	kuLobby& acting = GetActingGameStateLobby();
	for (int p = 0; p < acting.NumPeers(); p++) {
		kuLobby::peer_t& peer = acting.GetPeer(p);
		// Only the host moves a session number on, and only for peers that are fully connected; a
		// slot in any other state keeps its number.
		if (acting.IsHost() && peer.GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED) {
			peer.sessionID = acting.IncrementSessionID(peer.sessionID);
		}
		// From here on the slot is reset whatever its connection state, so the next match starts
		// without old load flags, snapshot counts or throttling.
		peer.loaded = false;
		peer.inGame = false;
		peer.throttledSnapRate = 0;
		peer.lastSnapAck = -1;
		peer.needToSubmitPendingSnap = false;
		peer.numSnapsSent = 0;
		if (peer.snapProc != nullptr) {
			peer.snapProc->Reset(true);
		}
	}
	acting.loadedForMatch = false;
	gameLobbyWasCoalesced = false;
	numFullSnapsReceived = 0;
	ClearMigrationState();

	// Idle is the fallback. A lobby is returned to only under MATCH_HOST_PICKS_RANDOM: a host goes
	// to the game-state lobby if it hosts one, else to the game lobby, while a peer goes to the
	// game lobby. Without the flag both end in STATE_IDLE.
	state_t next = STATE_IDLE;
	const bool hostPicks = (acting.GetMatchParms().matchFlags & MATCH_HOST_PICKS_RANDOM) != 0;
	if ((acting.IsHost() || acting.IsPeer()) && hostPicks) {
		// Users who left during the match are squeezed out before the lobby is shown again.
		acting.CompactDisconnectedUsers();
		if (acting.IsHost()) {
			next = gameStateLobby.IsHost() ? STATE_GAME_STATE_LOBBY_HOST : STATE_GAME_LOBBY_HOST;
		} else {
			next = STATE_GAME_LOBBY_PEER;
		}
	}
	// The host queues the news for its peers, in a premature or a regular form. A peer shows a
	// dialog, and only for a premature end; an ordinary end passes silently.
	if (acting.IsHost()) {
		const uint8_t type = premature ? kuLobby::RELIABLE_ENDMATCH_PREMATURE : kuLobby::RELIABLE_ENDMATCH;
		for (int p = 0; p < acting.NumPeers(); p++) {
			acting.QueueReliableMessage(p, type, nullptr, 0);
		}
	} else if (premature) {
		const bool stats = (acting.GetMatchParms().matchFlags & MATCH_STATS_A) != 0;
		AddDialog(stats ? GDM_HOST_RETURNED_TO_LOBBY_STATS_DROPPED : GDM_HOST_RETURNED_TO_LOBBY, DIALOG_ACCEPT, false,
		          "EndMatchInternal", 1757, true, false, false);
	}
	SetState(next);
	// Comes last because acting may be this very lobby, and its role and parameters are read
	// above. The host keeps the lobby and notes when it left; a peer closes its side.
	if (gameStateLobby.IsHost()) {
		gameStateLobbyLeaveTime = Now();
	} else if (gameStateLobby.IsPeer()) {
		gameStateLobby.Shutdown(false, false);
	}
}

void kuSessionLocal::QuitMatch() {
	// with no lobby or match there is nothing to leave (the classic games quit this way from idle)
	if (localState <= STATE_IDLE) {
		return;
	}
	kuLobby& acting = GetActingGameStateLobby();
	// A copy, not a reference: CreatePartyLobby shuts down the lobby these parameters come from.
	const kuMatchParameters parms = acting.GetMatchParms();
	// A peer, or a host with MATCH_STATS_B set, leaves into a new party lobby of its own with the
	// same parameters. Any other host ends the match for everybody, as premature.
	if (!acting.IsHost()) {
		CreatePartyLobby(parms);
	} else if ((parms.matchFlags & MATCH_STATS_B) != 0) {
		CreatePartyLobby(parms);
	} else {
		EndMatch(true);
	}
}

// Leaves dialogs alone and ends in STATE_IDLE. Callers that want another state or a message set it
// afterwards.
void kuSessionLocal::MoveToMainMenu() {
	partyLobby.Shutdown(false, false);
	gameLobby.Shutdown(false, false);
	gameStateLobby.Shutdown(false, false);
	SetState(STATE_IDLE);
}

// Signs all local users out, closes the lobbies and then the port. A second call does nothing.
void kuSessionLocal::MoveToPressStart() {
	if (localState == STATE_PRESS_START) {
		return;
	}
	if (signInManager != nullptr) {
		signInManager->RemoveAllLocalUsers();
	}
	voiceRestrictionDialogShown = false;
	MoveToMainMenu();
	// After the lobbies are shut down, so the port is still open while they close.
	FinishDisconnect();
	// Has to be the last step, since MoveToMainMenu has just set STATE_IDLE.
	SetState(STATE_PRESS_START);
}

void kuSessionLocal::MoveToPressStart(gameDialogMessages_t msg) {
	// Tested here as well as in the call below: once that call returns, the state is
	// STATE_PRESS_START either way, and a repeated call would add the dialog again.
	if (localState == STATE_PRESS_START) {
		return;
	}
	MoveToPressStart();
	ClearDialogs(false);
	AddDialog(msg, DIALOG_ACCEPT, false, "", 0, true, false, false);
}

void kuSessionLocal::FinishDisconnect() {
	ClosePort();
	DropQueuedPackets();
}

// One step back, as GetBackState decides: from the match to the game lobby, from there to the
// party, or out to idle or press start.
void kuSessionLocal::Cancel() {
	VerbosePrint("NET: Cancel\n");
	if (localState == STATE_PRESS_START) {
		return;
	}
	const sessionState_t back = GetBackState();
	if (back == SESSION_GAME_LOBBY) {
		// Has an effect only on the host; on a peer EndMatch returns at once.
		EndMatch(false);
	} else if (back == SESSION_PARTY_LOBBY) {
		if (partyLobby.IsHost()) {
			// With the option set the party is told to come along and stays connected; without it
			// the party host drops its peers and returns alone. The option is good for one use and
			// is cleared below.
			if ((sessionOptions & OPTION_LEAVE_WITH_PARTY) != 0) {
				partyLobby.NotifyPartyOfLeavingGameLobby();
			} else {
				partyLobby.DisconnectAllPeers();
			}
			gameLobby.Shutdown(false, false);
			gameStateLobby.Shutdown(false, false);
			SetState(STATE_PARTY_LOBBY_HOST);
			ClearSessionOption(OPTION_LEAVE_WITH_PARTY);
		} else {
			// A party peer does not go back to the other host's party; it opens one of its own
			// with the same parameters.
			CreatePartyLobby(partyLobby.GetMatchParms());
		}
	} else {
		gameLobby.Shutdown(false, false);
		gameStateLobby.Shutdown(false, false);
		partyLobby.Shutdown(false, false);
		SetState(back == SESSION_PRESS_START ? STATE_PRESS_START : STATE_IDLE);
	}
	// Catches a lobby that failed on the way back. In the idle and press-start states it returns
	// at once.
	ValidateLobbies();
}

// Begins a connection to one known host. CONNECT_DIRECT makes a failure end in a dialog or in the
// party lobby instead of a further search, and old search results are dropped. The state set here
// then waits in HandleConnectAndMoveToLobby.
void kuSessionLocal::ConnectAndMoveToLobby(kuLobby& lobby, const lobbyConnectInfo_t& connectInfo, bool fromInvite) {
	lobby.searchResults.Clear();
	lobby.ConnectTo(connectInfo, fromInvite);
	connectType = CONNECT_DIRECT;
	switch (lobby.GetLobbyType()) {
		case kuLobby::TYPE_PARTY:
			SetState(STATE_CONNECT_AND_MOVE_TO_PARTY);
			break;
		case kuLobby::TYPE_GAME:
			SetState(STATE_CONNECT_AND_MOVE_TO_GAME);
			break;
		default:
			SetState(STATE_CONNECT_AND_MOVE_TO_GAME_STATE);
			break;
	}
}

// Checks on a connection attempt. True means only that a failure was handled; success returns
// false just as waiting does, and shows in the new state instead.
bool kuSessionLocal::HandleConnectAndMoveToLobby(kuLobby& lobby) {
	if (lobby.GetState() == kuLobby::STATE_FAILED) {
		HandleConnectionFailed(lobby, false);
		return true;
	}
	if (lobby.GetState() != kuLobby::STATE_IDLE) {
		// Packets are read while waiting, since the answer that completes the connection arrives
		// through them.
		HandlePackets();
		return false;
	}
	// Counted from the lobby's hello, not from connectTime. A setting of 0 waits without limit;
	// with 15, the attempt is late once more than 15000 ms have passed.
	const int timeoutSeconds =
	    GetTitleStorageInt("net_connectTimeoutInSeconds", net_connectTimeoutInSeconds.GetInteger());
	const bool timedOut = timeoutSeconds != 0 && Now() - lobby.helloWaitStartTime > timeoutSeconds * 1000;
	if (lobby.GetLobbyType() == kuLobby::TYPE_GAME && partyLobby.IsHost()) {
		if (timedOut) {
			HandleConnectionFailed(lobby, false);
			return true;
		}
		// A test aid: the party user at this index is left out of the count, and an index no user
		// has leaves out nobody.
		const int skip = net_testPartyMemberConnectFail.GetInteger();
		int missing = 0;
		for (int i = 0; i < partyLobby.GetNumLobbyUsers(); i++) {
			if (i == skip) {
				continue;
			}
			const lobbyUser_t* partyUser = partyLobby.GetLobbyUser(i);
			bool found = false;
			for (int j = 0; j < gameLobby.GetNumLobbyUsers() && !found; j++) {
				const lobbyUser_t* gameUser = gameLobby.GetLobbyUser(j);
				found =
				    gameUser != nullptr && (gameLobby.IsSessionUserLocal(gameUser) ||
				                            (partyUser != nullptr && gameUser->address.Compare(partyUser->address)));
			}
			if (!found) {
				missing++;
			}
		}
		if (missing > 0) {
			HandlePackets();
			return false;
		}
		VerbosePrint("NET: All party members made it into the game lobby.\n");
		// Releases the party members, who hold in the game lobby while waitingForPartyOk is set.
		// Peers that are not fully connected get no message.
		for (int p = 0; p < partyLobby.NumPeers(); p++) {
			if (partyLobby.GetPeer(p).GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED) {
				partyLobby.QueueReliableMessage(p, kuLobby::RELIABLE_PARTY_CONNECT_OK, nullptr, 0);
			}
		}
		SetState(STATE_GAME_LOBBY_PEER);
	} else if (lobby.GetLobbyType() == kuLobby::TYPE_GAME) {
		// The host went away between connecting and this check, so there is no lobby to enter.
		if (gameLobby.PeerIndexForHost() < 0) {
			MoveToMainMenu();
			connectType = CONNECT_NONE;
			return false;
		}
		if (!gameLobby.waitingForPartyOk) {
			SetState(STATE_GAME_LOBBY_PEER);
		} else if (timedOut) {
			// A party member whose go-ahead is late enters the game lobby anyway. The party host
			// above treats the same delay as a failed connection.
			gameLobby.waitingForPartyOk = false;
			SetState(STATE_GAME_LOBBY_PEER);
		} else {
			HandlePackets();
			return false;
		}
	} else if (lobby.GetLobbyType() == kuLobby::TYPE_GAME_STATE) {
		gameStateLobbyJoinTime = Now();
		gameLobby.SendMembersToLobby(gameStateLobby, false);
		SetState(STATE_GAME_STATE_LOBBY_PEER);
	} else {
		SetState(STATE_PARTY_LOBBY_PEER);
	}
	// The attempt is over. Left set, a later failure would be handled as a failed connection, with
	// its dialog or a new search.
	connectType = CONNECT_NONE;
	return false;
}

// Decides what follows a failed attempt by how it was begun. A search goes on, a direct connection
// explains itself and leaves, and with CONNECT_NONE the session just returns to idle.
void kuSessionLocal::HandleConnectionFailed(kuLobby& lobby, bool wasFull) {
	kuLocalUser* master = signInManager != nullptr ? signInManager->GetLocalUserByIndex(0) : nullptr;
	const bool mayPlayOnline = master == nullptr || (master->GetOnlineCaps() & 4) != 0;
	if (connectType == CONNECT_FIND_OR_CREATE) {
		// During a search one full lobby is no news for the player, because the next result may
		// have room. connectType stays as it is while results remain, so the next failure comes
		// back to this branch.
		ClearDialog(GDM_LOBBY_FULL);
		if (!lobby.ConnectToNextSearchResult()) {
			CreateMatch(gameLobby.GetMatchParms());
		}
		return;
	}
	if (connectType == CONNECT_DIRECT) {
		const int partyFlags = partyLobby.GetMatchParms().matchFlags;
		// A member of a networked party that failed to follow into a game still has its party, so
		// it returns there without a dialog. Everybody else falls through to the main menu.
		if (localState == STATE_CONNECT_AND_MOVE_TO_GAME && partyLobby.IsPeer() && (partyFlags & MATCH_NETWORKED) &&
		    (partyFlags & MATCH_HOST_PICKS_RANDOM) && !(partyFlags & MATCH_PARTY_INVITE_PLACEHOLDER)) {
			SetState(STATE_PARTY_LOBBY_PEER);
			return;
		}
		if (wasFull) {
			AddDialog(GDM_LOBBY_FULL, DIALOG_ACCEPT, false, "", 0, false, false, false);
		} else if (mayPlayOnline) {
			// A full-lobby message already on screen is the better explanation, so the general one
			// is not put on top of it.
			if (!HasDialogMsg(GDM_LOBBY_FULL)) {
				AddDialog(GDM_INVALID_INVITE, DIALOG_ACCEPT, false, "", 0, false, false, false);
			}
		} else {
			AddDialog(GDM_PLAY_ONLINE_NO_PROFILE, DIALOG_ACCEPT, false, "", 0, false, false, false);
		}
	}
	// Safe for the dialogs added above, since MoveToMainMenu does not clear them.
	MoveToMainMenu();
}

void kuSessionLocal::GoodbyeFromHost(kuLobby& lobby, int peer, const lobbyAddress_t& remoteAddress, int msgType) {
	// Relies on the order of state_t: below STATE_PARTY_LOBBY_HOST lie only press start and idle.
	if (localState < STATE_PARTY_LOBBY_HOST) {
		kuLib::Printf("NET: Got disconnected from host %s on session %s when we were not in a lobby or game.\n",
		              remoteAddress.ToString(), lobby.GetLobbyName());
		MoveToMainMenu();
		return;
	}
	// A goodbye from a host that is still being connected to is a refusal, not a lost host. The
	// index is checked against the range before GetPeer, and a negative peer skips this branch.
	if ((localState == STATE_CONNECT_AND_MOVE_TO_PARTY || localState == STATE_CONNECT_AND_MOVE_TO_GAME) && peer >= 0 &&
	    peer < lobby.NumPeers() && lobby.GetPeer(peer).GetConnectionState() == kuLobby::CONNECTION_CONNECTING) {
		kuLib::Printf("NET: Denied connection attempt from host %s on session %s. MsgType %i.\n",
		              remoteAddress.ToString(), lobby.GetLobbyName(), msgType);
		HandleConnectionFailed(lobby, msgType == kuLobby::OOB_GOODBYE_FULL);
		return;
	}
	kuLib::Printf("NET: Disconnected from host %s on session %s. MsgType %i.\n", remoteAddress.ToString(),
	              lobby.GetLobbyName(), msgType);
	const int partyHost = partyLobby.PeerIndexForHost();
	// The party host is taking its party out of the game lobby. The sender's address must be that
	// of the party host; the same message from any other host falls through to choosing a new one.
	if (msgType == kuLobby::OOB_GOODBYE_PARTY && &lobby == &gameLobby && gameLobby.IsPeer() &&
	    GetState() == SESSION_GAME_LOBBY && partyHost >= 0 && partyHost < partyLobby.NumPeers() &&
	    remoteAddress.Compare(partyLobby.GetPeer(partyHost).address)) {
		gameLobby.Shutdown(false, false);
		gameStateLobby.Shutdown(false, false);
		SetState(STATE_PARTY_LOBBY_PEER);
		return;
	}
	lobby.PickNewHost(false, false);
}

// Runs before a lobby picks a new host and decides which lobbies live on: a fresh match replaces
// all three, the party alone survives, everything closes, or just this lobby migrates.
void kuSessionLocal::PrePickNewHost(kuLobby& lobby, bool forceMe, bool inviteOldHost) {
	const bool verbose = Verbose();
	if (verbose) {
		kuLib::Printf("kuSessionLocal::PrePickNewHost: (%s)\n", lobby.GetLobbyName());
	}
	const sessionState_t state = GetState();
	if (state < SESSION_PARTY_LOBBY || state > SESSION_BUSY) {
		if (verbose) {
			kuLib::Printf("kuSessionLocal::PrePickNewHost: GetActivePlatformLobby() == NULL (%s)\n",
			              lobby.GetLobbyName());
		}
		return;
	}
	if ((partyLobby.GetMatchParms().matchFlags & MATCH_PARTY_INVITE_PLACEHOLDER) != 0) {
		if (verbose) {
			kuLib::Printf("kuSessionLocal::PrePickNewHost: MATCH_PARTY_INVITE_PLACEHOLDER (%s)\n",
			              lobby.GetLobbyName());
		}
		// Copied before the shutdowns, because CreateMatch needs the parameters after their lobby
		// is gone.
		const kuMatchParameters parms = GetActivePlatformLobbyBase()->GetMatchParms();
		gameStateLobby.Shutdown(false, false);
		gameLobby.Shutdown(false, false);
		partyLobby.Shutdown(false, false);
		// The dialog is chosen before CreateMatch replaces localState, which still tells whether a
		// game was being loaded or played.
		if (IsLoadingOrInGame(localState)) {
			if (verbose) {
				kuLib::Printf("kuSessionLocal::PrePickNewHost: localState >= kuSessionLocal::STATE_LOADING (%s)\n",
				              lobby.GetLobbyName());
			}
			AddDialog(GDM_BECAME_HOST_GAME_STATS_DROPPED, DIALOG_ACCEPT, false, "PrePickNewHost", 3924, true, false,
			          false);
		} else {
			if (verbose) {
				kuLib::Printf("kuSessionLocal::PrePickNewHost: localState < kuSessionLocal::STATE_LOADING (%s)\n",
				              lobby.GetLobbyName());
			}
			AddDialog(GDM_LOBBY_BECAME_HOST_GAME, DIALOG_ACCEPT, false, "PrePickNewHost", 3927, true, false, false);
		}
		CreateMatch(parms);
		return;
	}
	// Here a game lobby does not outlive its host; what can be saved is the party, if there is one
	// to go back to.
	if (state == SESSION_PARTY_LOBBY || (gameLobby.GetMatchParms().matchFlags & MATCH_RESERVED_08) != 0) {
		if (GetBackState() >= SESSION_PARTY_LOBBY || state == SESSION_PARTY_LOBBY) {
			if (verbose) {
				kuLib::Printf(
				    "kuSessionLocal::PrePickNewHost: GetBackState() >= kuSessionLocal::PARTY_LOBBY || GetState() == "
				    "kuSession::PARTY_LOBBY (%s)\n",
				    lobby.GetLobbyName());
			}
			// The new host is picked first, since the state set below depends on whether this
			// machine became it.
			partyLobby.PickNewHostInternal(forceMe, inviteOldHost);
			gameStateLobby.Shutdown(false, false);
			gameLobby.Shutdown(false, false);
			SetState(partyLobby.IsHost() ? STATE_PARTY_LOBBY_HOST : STATE_PARTY_LOBBY_PEER);
		} else {
			if (verbose) {
				kuLib::Printf(
				    "kuSessionLocal::PrePickNewHost: GetBackState() < kuSessionLocal::PARTY_LOBBY && GetState() != "
				    "kuSession::PARTY_LOBBY (%s)\n",
				    lobby.GetLobbyName());
			}
			// The player hears about the lost host only when it interrupts loading or play; in a
			// lobby the session drops to idle without a message.
			if (IsLoadingOrInGame(localState)) {
				AddDialog(GDM_HOST_QUIT, DIALOG_ACCEPT, false, "PrePickNewHost", 3961, true, false, false);
			}
			gameLobby.Shutdown(false, false);
			gameStateLobby.Shutdown(false, false);
			partyLobby.Shutdown(false, false);
			SetState(STATE_IDLE);
		}
		return;
	}
	if (verbose) {
		kuLib::Printf("kuSessionLocal::PrePickNewHost: MatchTypeIsSearchable (%s)\n", lobby.GetLobbyName());
	}
	// The ordinary case: only the given lobby migrates, and the session state is not changed here.
	lobby.PickNewHostInternal(forceMe, inviteOldHost);
}

// Answers whether the lobby may go on with the invite. It can also change the session: for the
// party lobby under MATCH_RESERVED_08 it first closes the game lobby and steps back to the party,
// while any other lobby under that flag gets false.
bool kuSessionLocal::PreMigrateInvite(kuLobby& lobby) {
	const sessionState_t state = GetState();
	if (state < SESSION_PARTY_LOBBY || state > SESSION_BUSY ||
	    (partyLobby.GetMatchParms().matchFlags & MATCH_PARTY_INVITE_PLACEHOLDER) != 0) {
		return false;
	}
	if ((gameLobby.GetMatchParms().matchFlags & MATCH_RESERVED_08) != 0) {
		if (&lobby != &partyLobby) {
			return false;
		}
		if (GetBackState() >= SESSION_PARTY_LOBBY) {
			gameLobby.Shutdown(false, false);
			SetState(partyLobby.IsHost() ? STATE_PARTY_LOBBY_HOST : STATE_PARTY_LOBBY_PEER);
		}
	}
	return true;
}

// A missing backend counts as a failure, so call this only for a lobby that ought to have one. A
// failure of any one lobby shuts down all three and ends in STATE_IDLE with a dialog.
bool kuSessionLocal::ValidateLobby(kuLobby& lobby) {
	kuLobbyBackend* backend = lobby.GetLobbyBackend();
	const bool valid = backend != nullptr && backend->GetState() != kuLobbyBackend::STATE_FAILED &&
	                   lobby.GetState() != kuLobby::STATE_FAILED;
	if (valid) {
		return true;
	}
	if (Verbose()) {
		kuLib::Printf("NET: ValidateLobby: FAILED (lobbyType = %i, state = %s)\n", (int)lobby.GetLobbyType(),
		              GetStateString());
	}
	if (lobby.failedReason == 1 || lobby.failedReason == 2) {
		MoveToMainMenu();
		AddDialog(GDM_INVALID_INVITE, DIALOG_ACCEPT, false, "", 0, false, false, false);
	} else {
		partyLobby.Shutdown(false, false);
		gameLobby.Shutdown(false, false);
		gameStateLobby.Shutdown(false, false);
		SetState(STATE_IDLE);
		ClearDialogs(true);
		AddDialog(GDM_CONNECTION_LOST, DIALOG_ACCEPT, false, "", 0, false, false, false);
	}
	return false;
}

void kuSessionLocal::ValidateLobbies() {
	const sessionState_t state = GetState();
	if (localState <= STATE_IDLE || state < SESSION_PARTY_LOBBY || state > SESSION_BUSY) {
		return;
	}
	// A session without a party lobby is a normal case, and ValidateLobby would take the missing
	// backend for a failure.
	if (ShouldHavePartyLobby()) {
		ValidateLobby(partyLobby);
	}
	// Asks for the state anew instead of using the one read above. A failed party lobby has just
	// moved the session to idle, and the old value would have the closed game lobby checked too,
	// with a second dialog.
	if (GetState() > SESSION_PARTY_LOBBY && !net_headlessServer.GetBool()) {
		ValidateLobby(gameLobby);
	}
}

// Sets when the next coalescing is due: a fixed wait plus a random share, so that machines with
// the same settings don't all act together. A base of 0 stores 0 and ignores the spread.
void kuSessionLocal::ComputeNextGameCoalesceTime() {
	const int base = GetTitleStorageInt("net_LobbyCoalesceTimeInSeconds", net_LobbyCoalesceTimeInSeconds.GetInteger());
	const int spread =
	    GetTitleStorageInt("net_LobbyRandomCoalesceTimeInSeconds", net_LobbyRandomCoalesceTimeInSeconds.GetInteger());
	if (base == 0) {
		nextGameCoalesceTime = 0;
		return;
	}
	static uint32_t seed = 0;
	static bool seeded = false;
	if (!seeded) {
		seed = (uint32_t)Now();
		seeded = true;
	}
	int extra = 0;
	if (spread > 0) {
		// A linear congruential step; the unsigned product wraps at 32 bits. The seed is static,
		// taken from the clock once, and carries on from call to call.
		seed = seed * 1664525u + 1013904223u;
		const int log2 = std::ilogb((float)spread);
		// Keeps the top bits of a 15-bit number. For a spread of 8, log2 is 3 and the shift 12, so
		// 0 to 32767 becomes 0 to 7. With a base of 30 and an extra of 5 the time is 35000 ms from
		// now.
		extra = (int)(((seed & 0x7fff) >> (15 - log2)) % (uint32_t)spread);
	}
	nextGameCoalesceTime = Now() + (base + extra) * 1000;
}

// Acts on a stored invite once the master user is ready; a pendingInviteMode of 0 means none is
// stored.
void kuSessionLocal::UpdatePendingInvite() {
	if (pendingInviteMode == 0 || signInManager == nullptr) {
		return;
	}
	kuLocalUser* master = signInManager->GetLocalUserByIndex(0);
	if (master == nullptr) {
		// The invited device is still signing in, so the invite is kept and tried again on the
		// next call. With no sign-in under way it is dropped.
		if (signInManager->IsDeviceBeingRegistered(pendingInviteDevice)) {
			kuLib::Printf("masterLocalUser == NULL\n");
			return;
		}
		pendingInviteMode = 0;
		kuLib::Printf("ignoring invite - master local user is not setup properly\n");
		return;
	}
	const int mode = pendingInviteMode;
	// Cleared before the checks, so from here the invite is used once or refused once, and not
	// tried again.
	pendingInviteMode = 0;
	if (master->GetInputDevice() != pendingInviteDevice || !master->IsProfileReady()) {
		kuLib::Printf("ignoring invite - master local user is not setup properly\n");
		return;
	}
	ClearDialogs(true);
	ConnectAndMoveToLobby(partyLobby, pendingInviteConnectInfo, mode == 1);
}

// Hands out a stored update once. Resetting the peer alone is enough, since -1 in either field
// means there is none; on false the outputs are not written.
bool kuSessionLocal::GetMatchParamUpdate(int& peer, int& msg) {
	if (matchParamUpdatePeer == -1 || matchParamUpdateValue == -1) {
		return false;
	}
	peer = matchParamUpdatePeer;
	msg = matchParamUpdateValue;
	matchParamUpdatePeer = -1;
	return true;
}

// Falls back to the default profile while there is no master user or its profile is missing, so
// null is to be expected mainly before a sign-in manager exists.
kuPlayerProfile* kuSessionLocal::GetProfileFromMasterLocalUser() {
	if (signInManager == nullptr) {
		return nullptr;
	}
	if (kuLocalUser* master = signInManager->GetLocalUserByIndex(0)) {
		if (kuPlayerProfile* profile = master->GetProfile()) {
			return profile;
		}
	}
	return signInManager->GetDefaultProfile();
}

// Sets how many local users may be signed in, pumps the manager, then checks the master user and
// brings the lobbies' users in line with the local ones.
void kuSessionLocal::UpdateSignInManager() {
	if (signInManager == nullptr || net_headlessServer.GetBool()) {
		return;
	}
	const bool partyState = localState == STATE_PARTY_LOBBY_HOST || localState == STATE_PARTY_LOBBY_PEER;
	const bool allowJoinParty = partyState && partyLobby.GetState() == kuLobby::STATE_IDLE;
	bool allowJoinGame = (localState == STATE_GAME_LOBBY_HOST || localState == STATE_GAME_LOBBY_PEER) &&
	                     gameLobby.GetState() == kuLobby::STATE_IDLE;
	const sessionState_t state = GetState();
	const bool inLobby = state >= SESSION_PARTY_LOBBY && state <= SESSION_BUSY &&
	                     (partyLobby.IsHost() || partyLobby.IsPeer() || gameLobby.IsHost() || gameLobby.IsPeer());
	kuLobby* active = GetActivePlatformLobby();
	const bool online = inLobby && active != nullptr && (active->GetMatchParms().matchFlags & MATCH_NETWORKED) != 0;

	int minUsers = 0;
	int maxUsers = 1;
	// Split screen demands exactly two users and lets them join the game lobby in any state.
	// Otherwise one is the limit, except in an offline lobby: two while joining is open, and after
	// that the present number, so two players stay two and a single one gets no partner mid-game.
	if (si_splitscreen.GetInteger() != 0) {
		minUsers = 2;
		maxUsers = 2;
		allowJoinGame = true;
	} else if (!online && inLobby) {
		maxUsers = allowJoinParty || allowJoinGame ? 2 : std::max(1, signInManager->GetNumLocalUsers());
	}
	signInManager->SetDesiredLocalUsers(minUsers, maxUsers);
	signInManager->Pump();

	// Fetched after the pump, which may have signed users in or out.
	kuLocalUser* master = signInManager->GetLocalUserByIndex(0);
	if (master != nullptr && online && (master->GetOnlineCaps() & 4) == 0 && !master->HasOwnerChanged()) {
		if (localState != STATE_PRESS_START && localState != STATE_IDLE) {
			// Zero means the grace period is not running. The first pass stamps the time, and
			// later ones leave for the main menu once the threshold in milliseconds is exceeded,
			// so a short loss of online rights does not end the session.
			if (offlineTransitionStartTime == 0) {
				offlineTransitionStartTime = Now();
			}
			if (Now() - offlineTransitionStartTime > net_offlineTransitionThreshold.GetInteger()) {
				MoveToMainMenu();
				ClearDialogs(false);
				AddDialog(GDM_CONNECTION_LOST, DIALOG_ACCEPT, false, "", 0, true, false, false);
			}
		}
		// While this condition lasts, the validation and the user sync below are skipped.
		return;
	}
	// Online rights are back or not needed, so the next loss gets the full grace period again.
	offlineTransitionStartTime = 0;
	signInManager->ValidateLocalUsers(online);
	// Looked up again because the validation may have removed the user found above.
	master = signInManager->GetLocalUserByIndex(0);
	if (master != nullptr && !master->HasOwnerChanged() &&
	    (!signInManager->RequirePersistentMaster() || master->IsPersistent())) {
		// A valid master user is what takes the session from the title screen to idle.
		if (localState == STATE_PRESS_START) {
			SetState(STATE_IDLE);
		}
		partyLobby.SyncLobbyUsersWithLocalUsers(allowJoinParty, online);
		gameLobby.SyncLobbyUsersWithLocalUsers(allowJoinGame, online);
		gameStateLobby.SyncLobbyUsersWithLocalUsers(allowJoinGame, online);
		return;
	}
	// No usable master is left: back to the title screen with a dialog. At the title screen itself
	// this is the normal condition and needs no message.
	if (localState != STATE_PRESS_START) {
		MoveToPressStart(GDM_SP_SIGNIN_CHANGE_POST);
	}
}

// Expects a non-null user that is already in the manager's list; the master test compares it with
// the first entry there.
void kuSessionLocal::OnLocalUserSignin(kuLocalUser* user) {
	if (achievementSystem != nullptr) {
		achievementSystem->RegisterLocalUser(user);
	}
	user->LoadProfileSettings();
	if (signInManager != nullptr && user == signInManager->GetLocalUserByIndex(0)) {
		OnMasterLocalUserSignin();
	}
}

void kuSessionLocal::OnLocalUserSignout(kuLocalUser* user) {
	if (achievementSystem != nullptr) {
		achievementSystem->RemoveLocalUser(user);
	}
	// told before the user goes: the master is gone when it is the last one
	if (signInManager != nullptr && user == signInManager->GetLocalUserByIndex(0) &&
	    signInManager->GetNumLocalUsers() <= 1) {
		OnMasterLocalUserSignout();
	}
}

// The handle is kept so that a sign-out can cancel the listing while it is still running.
void kuSessionLocal::OnMasterLocalUserSignin() {
	enumerationHandle = EnumerateSaveGamesAsync();
}

// Drops the enumeration and the list it filled, so the next master user does not see the saved
// games of the last one.
void kuSessionLocal::OnMasterLocalUserSignout() {
	CancelSaveGameWithHandle(enumerationHandle);
	enumerationHandle = 0;
	if (saveGameManager != nullptr) {
		saveGameManager->GetEnumeratedSavegames().clear();
	}
}

// Only leaves a mark on the user; the achievement sync itself is not done here.
void kuSessionLocal::OnLocalUserProfileLoaded(kuLocalUser* user) {
	if (user != nullptr) {
		user->syncAchievementsPending = true;
	}
}
