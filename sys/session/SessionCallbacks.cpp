// How a lobby reaches its session: most operations forward, the host
// migration ones decide what the session's state becomes.

#include "kulib/BitMsg.h"
#include "kulib/Lib.h"
#include "sys/session/SessionLocal.h"
#include "sys/session/SessionSettings.h"

kuLobby* kuSessionLocalCallbacks::GetPartyLobby() {
	return &sessionLocal->GetPartyLobby();
}

kuLobby* kuSessionLocalCallbacks::GetGameLobby() {
	return &sessionLocal->GetGameLobby();
}

kuLobby* kuSessionLocalCallbacks::GetActingGameStateLobby() {
	return &sessionLocal->GetActingGameStateLobby();
}

// Unlike the getters above, which return the address of an existing lobby, this can give null for
// an unknown type; ConnectAndMoveToLobby tests for that.
kuLobby* kuSessionLocalCallbacks::GetLobbyFromType(int lobbyType) {
	return sessionLocal->GetLobbyFromType(lobbyType);
}

int kuSessionLocalCallbacks::GetUniquePlayerId() {
	return sessionLocal->NextUniquePlayerId();
}

kuSignInManagerBase* kuSessionLocalCallbacks::GetSignInManager() {
	return &sessionLocal->GetSignInManager();
}

void kuSessionLocalCallbacks::SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) {
	sessionLocal->SendRawPacket(to, data, size, dedicated);
}

// A party lobby may always go ahead. A game lobby is refused unless it is the active platform
// lobby, and a running or loading match is ended first.
bool kuSessionLocalCallbacks::BecomingHost(kuLobby& lobby) {
	if (&lobby != &sessionLocal->GetGameLobby()) {
		return true;
	}
	if (sessionLocal->GetActivePlatformLobby() != &lobby) {
		kuLib::Printf("BecomingHost: Must be past the party lobby to become host of a game lobby.\n");
		return false;
	}
	const kuSessionLocal::state_t state = sessionLocal->GetLocalState();
	if (state == kuSessionLocal::STATE_LOADING || state == kuSessionLocal::STATE_INGAME) {
		// The peer state is a stepping stone: BecameHost promotes to game lobby host only from it,
		// so staying in the loading or in-game state would leave the session there after the
		// migration.
		sessionLocal->SetState(kuSessionLocal::STATE_GAME_LOBBY_PEER);
		sessionLocal->EndMatchForMigration();
	}
	return true;
}

// Completes what BecomingHost began. Only the peer state belonging to the same lobby is promoted;
// with any other pairing, such as the party lobby while the session is in a game lobby, the state
// stays as it is.
void kuSessionLocalCallbacks::BecameHost(kuLobby& lobby) {
	const kuSessionLocal::state_t state = sessionLocal->GetLocalState();
	if (&lobby == &sessionLocal->GetPartyLobby() && state == kuSessionLocal::STATE_PARTY_LOBBY_PEER) {
		sessionLocal->SetState(kuSessionLocal::STATE_PARTY_LOBBY_HOST);
	} else if (&lobby == &sessionLocal->GetGameLobby() && state == kuSessionLocal::STATE_GAME_LOBBY_PEER) {
		sessionLocal->SetState(kuSessionLocal::STATE_GAME_LOBBY_HOST);
	}
}

// True means that a match was ended here. For the party lobby, or with no match loading or
// running, nothing changes and the result is false.
bool kuSessionLocalCallbacks::BecomingPeer(kuLobby& lobby) {
	const kuSessionLocal::state_t state = sessionLocal->GetLocalState();
	if (&lobby != &sessionLocal->GetGameLobby() ||
	    (state != kuSessionLocal::STATE_LOADING && state != kuSessionLocal::STATE_INGAME)) {
		return false;
	}
	// The session falls back to the party lobby, as host or peer depending on who hosts that
	// lobby. BecamePeer later moves it on to the game lobby.
	sessionLocal->SetState(sessionLocal->GetPartyLobby().IsHost() ? kuSessionLocal::STATE_PARTY_LOBBY_HOST
	                                                              : kuSessionLocal::STATE_PARTY_LOBBY_PEER);
	sessionLocal->EndMatchForMigration();
	return true;
}

// Sets the peer state whatever the current one is, since BecomingPeer may have moved the session
// back to the party lobby. A party lobby changes nothing here.
void kuSessionLocalCallbacks::BecamePeer(kuLobby& lobby) {
	if (&lobby == &sessionLocal->GetGameLobby()) {
		sessionLocal->SetState(kuSessionLocal::STATE_GAME_LOBBY_PEER);
	}
}

// Migration state is cleared for either lobby, but only a failed game lobby ends the sessions. The
// host state is set first, so EndSessions runs with it in place.
void kuSessionLocalCallbacks::FailedGameMigration(kuLobby& lobby) {
	lobby.ResetAllMigrationState();
	if (&lobby == &sessionLocal->GetGameLobby()) {
		sessionLocal->SetState(kuSessionLocal::STATE_GAME_LOBBY_HOST);
		sessionLocal->EndSessions();
	}
}

// Decides what the user is told and whether the sessions end. A migration out of a match ends them
// with a message; one outside a match does so only if the party lobby has at most one user left.
void kuSessionLocalCallbacks::MigrationEnded(kuLobby& lobby) {
	const bool isGame = &lobby == &sessionLocal->GetGameLobby();
	const bool isParty = &lobby == &sessionLocal->GetPartyLobby();
	if (lobby.migrationWasInGame) {
		// The party lobby counts only while the session is no further than the party lobby; beyond
		// that, the game lobby's own call handles it. The <= depends on the order of the
		// sessionState_t values.
		if (!isGame && !(isParty && sessionLocal->GetState() <= SESSION_PARTY_LOBBY)) {
			return;
		}
		// The progress dialogs go first, so that the final message does not appear together with
		// them.
		sessionLocal->ClearDialog(GDM_MIGRATING);
		sessionLocal->ClearDialog(GDM_MIGRATING_WAITING);
		sessionLocal->ClearDialog(GDM_MIGRATING_RELAUNCHING);
		const bool stats = (lobby.GetMatchParms().matchFlags & MATCH_STATS_A) != 0;
		gameDialogMessages_t msg;
		// Fewer than two users means nobody is left to play with, which is reported as disbanded;
		// otherwise the message is that the host's connection was lost. The second case uses its
		// stats variant for the game lobby only.
		if (lobby.GetNumLobbyUsers() < 2) {
			msg = stats ? GDM_MIGRATING_FAILED_DISBANDED_STATS : GDM_MIGRATING_FAILED_DISBANDED;
		} else {
			msg = isGame && stats ? GDM_HOST_CONNECTION_LOST_STATS : GDM_HOST_CONNECTION_LOST;
		}
		sessionLocal->AddDialog(msg, DIALOG_ACCEPT, false, nullptr, 0, false, false, false);
		// Comes after the match flags and the user count have been read for the message, and
		// before EndSessions.
		lobby.ResetAllMigrationState();
		sessionLocal->EndSessions();
		return;
	}
	if (lobby.GetNumLobbyUsers() <= 1 && sessionLocal->GetState() == SESSION_PARTY_LOBBY) {
		sessionLocal->AddDialog(GDM_LOBBY_DISBANDED, DIALOG_ACCEPT, false, nullptr, 0, false, false, false);
		sessionLocal->EndSessions();
	}
}

void kuSessionLocalCallbacks::GoodbyeFromHost(kuLobby& lobby, int peer, const lobbyAddress_t& remoteAddress,
                                              int msgType) {
	sessionLocal->GoodbyeFromHost(lobby, peer, remoteAddress, msgType);
}

uint32_t kuSessionLocalCallbacks::GetSessionOptions() {
	return (uint32_t)sessionLocal->GetSessionOptions();
}

// Covers both lobbies, as an address may be known to just one of them; FindAnyPeer gives -1 when
// it finds none.
bool kuSessionLocalCallbacks::AnyPeerHasAddress(const lobbyAddress_t& remoteAddress) const {
	return sessionLocal->GetPartyLobby().FindAnyPeer(remoteAddress) != -1 ||
	       sessionLocal->GetGameLobby().FindAnyPeer(remoteAddress) != -1;
}

sessionState_t kuSessionLocalCallbacks::GetState() const {
	return sessionLocal->GetState();
}

void kuSessionLocalCallbacks::ClearMigrationState() {
	sessionLocal->ClearMigrationState();
}

void kuSessionLocalCallbacks::EndMatchInternal(bool premature) {
	sessionLocal->EndMatchInternal(premature);
}

// Enters the game on the second full snapshot. The first raises the counter to 1 and returns, the
// second tells the host and changes the state, and later ones stop at the in-game test.
void kuSessionLocalCallbacks::ReceivedFullSnap() {
	sessionLocal->numFullSnapsReceived++;
	if (sessionLocal->numFullSnapsReceived < 2 || sessionLocal->GetLocalState() == kuSessionLocal::STATE_INGAME) {
		return;
	}
	kuLobby& acting = sessionLocal->GetActingGameStateLobby();
	const int hostPeer = acting.PeerIndexForHost();
	// Without a host peer there is nobody to notify, but the session still goes in game.
	if (hostPeer >= 0) {
		acting.QueueReliableMessage(hostPeer, kuLobby::RELIABLE_IN_GAME, nullptr, 0);
	}
	sessionLocal->SetState(kuSessionLocal::STATE_INGAME);
}

// Does nothing unless the session is in a game lobby hosted by someone else; a host cannot leave
// its own lobby this way.
void kuSessionLocalCallbacks::LeaveGameLobby() {
	if (sessionLocal->GetState() != SESSION_GAME_LOBBY || sessionLocal->GetGameLobby().IsHost()) {
		return;
	}
	sessionLocal->GetGameLobby().Shutdown(false, false);
	sessionLocal->SetState(kuSessionLocal::STATE_PARTY_LOBBY_PEER);
}

void kuSessionLocalCallbacks::PrePickNewHost(kuLobby& lobby, bool forceMe, bool inviteOldHost) {
	sessionLocal->PrePickNewHost(lobby, forceMe, inviteOldHost);
}

bool kuSessionLocalCallbacks::PreMigrateInvite(kuLobby& lobby) {
	return sessionLocal->PreMigrateInvite(lobby);
}

void kuSessionLocalCallbacks::ConnectAndMoveToLobby(int lobbyType, const lobbyConnectInfo_t& connectInfo,
                                                    bool waitForPartyOk) {
	kuLobby* lobby = sessionLocal->GetLobbyFromType(lobbyType);
	if (lobby == nullptr) {
		kuLib::Printf("RELIABLE_CONNECT_AND_MOVE_TO_LOBBY: Invalid lobby type.\n");
		return;
	}
	// All refusals come before Shutdown, so a request that is turned down leaves the current lobby
	// untouched. Without this one, a request for the lobby we are already in would tear it down
	// and connect again. A lobby with no backend skips the test.
	if (lobby->GetLobbyBackend() != nullptr && lobby->GetLobbyBackend()->IsOwnerOfConnectInfo(connectInfo)) {
		kuLib::Printf("RELIABLE_CONNECT_AND_MOVE_TO_LOBBY: Already in lobby.\n");
		return;
	}
	const sessionState_t state = sessionLocal->GetState();
	// A move to another party is allowed during a match, but not a move to any other lobby type.
	if (lobbyType != kuLobby::TYPE_PARTY && (state == SESSION_INGAME || state == SESSION_LOADING)) {
		kuLib::Printf("RELIABLE_CONNECT_AND_MOVE_TO_LOBBY: In a different game, ignoring.\n");
		return;
	}
	lobby->Shutdown(false, false);
	// Set between Shutdown and the connect, so that the new connection starts with the flag
	// already in place.
	lobby->waitingForPartyOk = waitForPartyOk;
	sessionLocal->ConnectAndMoveToLobby(*lobby, connectInfo, true);
}

void kuSessionLocalCallbacks::HandleOobVoiceAudio(const lobbyAddress_t& from, const kuBitMsg& msg) {
	sessionLocal->HandleOobVoiceAudio(from, msg);
}

kuVoiceChatMgr* kuSessionLocalCallbacks::GetVoiceChat() {
	return sessionLocal->GetVoiceChatMgr();
}

void kuSessionLocalCallbacks::HandleServerQueryRequest(const lobbyAddress_t& remoteAddr, kuBitMsg& msg, int msgType) {
	sessionLocal->HandleServerQueryRequest(remoteAddr, msg, msgType);
}

void kuSessionLocalCallbacks::HandleServerQueryAck(const lobbyAddress_t& remoteAddr, kuBitMsg& msg) {
	sessionLocal->HandleServerQueryAck(remoteAddr, msg);
}

// Only a headless server records the update. There is room for one peer and value, so a later
// update replaces an earlier one.
void kuSessionLocalCallbacks::HandlePeerMatchParamUpdate(int peer, int msg) {
	if (net_headlessServer.GetBool()) {
		sessionLocal->matchParamUpdatePeer = peer;
		sessionLocal->matchParamUpdateValue = msg;
	}
}

kuLobbyBackend* kuSessionLocalCallbacks::CreateLobbyBackend(const kuMatchParameters& p, float skillLevel,
                                                            int lobbyType) {
	return sessionLocal->CreateLobbyBackend(p, skillLevel, lobbyType);
}

kuLobbyBackend* kuSessionLocalCallbacks::FindLobbyBackend(const kuMatchParameters& p, int numPartyUsers,
                                                          float skillLevel, int lobbyType) {
	return sessionLocal->FindLobbyBackend(p, numPartyUsers, skillLevel, lobbyType);
}

kuLobbyBackend* kuSessionLocalCallbacks::JoinFromConnectInfo(const lobbyConnectInfo_t& connectInfo, int lobbyType) {
	return sessionLocal->JoinFromConnectInfo(connectInfo, lobbyType);
}

void kuSessionLocalCallbacks::DestroyLobbyBackend(kuLobbyBackend* lobbyBackend) {
	sessionLocal->DestroyLobbyBackend(lobbyBackend);
}

const char* kuSessionLocalCallbacks::GetStateString() const {
	return sessionLocal->GetStateString();
}

int kuSessionLocalCallbacks::GetQueuedBytes() const {
	return sessionLocal->GetQueuedBytes();
}

float kuSessionLocalCallbacks::GetUpstreamDropRate() const {
	return sessionLocal->GetUpstreamDropRate();
}

float kuSessionLocalCallbacks::GetUpstreamQueueRate() const {
	return sessionLocal->GetUpstreamQueueRate();
}

void kuSessionLocalCallbacks::RecvLeaderboardStats(kuBitMsg& msg) {
	sessionLocal->RecvLeaderboardStatsForPlayer(msg);
}
