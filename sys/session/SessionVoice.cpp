// The voice transport between the session's lobbies and its voice
// bookkeeping: local talkers' data out to their recipients' machines at a
// throttled rate, and incoming voice datagrams to their talkers.

#include <algorithm>

#include "kulib/BitMsg.h"
#include "sys/session/SessionLocal.h"

namespace {

// Nothing a talker sends is ever larger than this, whatever title storage says.
const int MAX_VOICE_DATA = 1000;

}  // namespace

// With voice chat present, the lobby type is passed on and Pump runs on each call, even with no
// lobby or while throttled; only the sending waits for the interval. Each local talker that has
// data then goes to its own recipient list, one connectionless message per address.
void kuSessionLocal::SendVoiceAudio() {
	if (voiceChat == nullptr) {
		return;
	}
	kuLobby* lobby = GetActivePlatformLobby();
	voiceChat->SetActiveLobby(lobby != nullptr ? lobby->GetLobbyType() : -1);
	voiceChat->Pump();
	if (lobby == nullptr) {
		return;
	}
	const int now = Now();
	// With the default of 33, a call 20 ms after the last pass stops here and one 33 ms after it
	// goes on.
	if (now - lastVoiceSendTime < GetTitleStorageInt("VOICE_THROTTLE_TIME_IN_MS", 33)) {
		return;
	}
	// Stamped before the talkers are looked at, so a pass in which nobody had data still starts a
	// new interval.
	lastVoiceSendTime = now;
	// Title storage can lower the limit but not raise it past the buffer: a setting of 4000 still
	// gives 1000.
	const int maxData = std::min(GetTitleStorageInt("MAX_VDP_DATA_SIZE", MAX_VOICE_DATA), MAX_VOICE_DATA);
	uint8_t buffer[MAX_VOICE_DATA];
	kuVoiceChatMgr::talkerList_t talkers;
	voiceChat->GetActiveLocalTalkers(talkers);
	for (int i = 0; i < talkers.Num(); i++) {
		// Set afresh for each talker, because the same variable is the length sent below. A
		// negative setting becomes 0.
		int size = std::max(maxData, 0);
		if (!voiceChat->GetLocalChatData(talkers[i], buffer, size)) {
			continue;
		}
		kuVoiceChatMgr::addressList_t recipients;
		voiceChat->GetRecipientsForTalker(talkers[i], recipients);
		for (int r = 0; r < recipients.Num(); r++) {
			lobby->SendConnectionLess(recipients[r], kuLobby::OOB_VOICE_AUDIO, buffer, size);
		}
	}
}

void kuSessionLocal::HandleOobVoiceAudio(const lobbyAddress_t& from, const kuBitMsg& msg) {
	kuLobby* lobby = GetActivePlatformLobby();
	if (voiceChat == nullptr || lobby == nullptr) {
		return;
	}
	voiceChat->SetActiveLobby(lobby->GetLobbyType());
	// A read position past the end is pulled back to the size, so the length passed on is 0 and
	// not negative.
	const int start = std::min(msg.GetReadCount(), msg.GetSize());
	voiceChat->SubmitIncomingChatData(from, msg.GetReadData() + start, msg.GetSize() - start);
}

void kuSessionLocal::SetActiveChatGroup(int groupIndex) {
	if (voiceChat != nullptr) {
		voiceChat->SetActiveChatGroup(groupIndex);
	}
}

// Undoes SetVoiceGroupsToTeams by putting each valid game lobby user, and the active chat group,
// back to 0.
void kuSessionLocal::ClearVoiceGroups() {
	if (voiceChat == nullptr) {
		return;
	}
	for (int i = 0; i < gameLobby.GetNumLobbyUsers(); i++) {
		const lobbyUser_t* user = gameLobby.GetLobbyUser(i);
		if (user != nullptr && user->lobbyUserID.IsValid()) {
			voiceChat->SetTalkerGroup(user, gameLobby.GetLobbyType(), 0);
		}
	}
	voiceChat->SetActiveChatGroup(0);
}

void kuSessionLocal::SetVoiceGroupsToTeams() {
	if (voiceChat == nullptr) {
		return;
	}
	int localTeam = 0;
	for (int i = 0; i < gameLobby.GetNumLobbyUsers(); i++) {
		const lobbyUser_t* user = gameLobby.GetLobbyUser(i);
		if (user == nullptr || !user->lobbyUserID.IsValid()) {
			continue;
		}
		if (gameLobby.IsSessionUserLocal(user)) {
			// With several local users the last one in lobby order decides the active group; with
			// none it stays 0.
			localTeam = user->team;
		}
		voiceChat->SetTalkerGroup(user, gameLobby.GetLobbyType(), user->team);
	}
	voiceChat->SetActiveChatGroup(localTeam);
}

int kuSessionLocal::GetLobbyUserVoiceState(const lobbyUserID_t& id) {
	kuLobby* lobby = GetActivePlatformLobby();
	const lobbyUser_t* user = lobby != nullptr ? lobby->GetLobbyUserByID(id) : nullptr;
	if (voiceChat == nullptr || user == nullptr) {
		return kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING;
	}
	return voiceChat->GetVoiceState(user);
}

int kuSessionLocal::GetDisplayStateFromVoiceState(int voiceState) const {
	const sessionState_t state = GetState();
	if ((state == SESSION_GAME_LOBBY && (gameLobby.GetMatchParms().matchFlags & MATCH_NETWORKED) == 0) ||
	    (state == SESSION_PARTY_LOBBY && (partyLobby.GetMatchParms().matchFlags & MATCH_NETWORKED) == 0)) {
		return 0;
	}
	// Indexed by voice state minus 1, so state 5 reads display[4] and gives 2. A state outside 1
	// to 6 gives 1.
	static const int display[] = {4, 4, 4, 1, 2, 3};
	return voiceState >= 1 && voiceState <= 6 ? display[voiceState - 1] : 1;
}

void kuSessionLocal::ToggleLobbyUserVoiceMute(const lobbyUserID_t& id) {
	kuLobby* lobby = GetActivePlatformLobby();
	kuLocalUser* master = signInManager != nullptr ? signInManager->GetLocalUserByIndex(0) : nullptr;
	if (voiceChat == nullptr || lobby == nullptr || master == nullptr) {
		return;
	}
	const lobbyUser_t* me =
	    lobby->GetLobbyUser(lobby->GetLobbyUserIndexByLocalUserHandle(master->GetLocalUserHandle()));
	const lobbyUser_t* target = lobby->GetLobbyUserByID(id);
	// Both pointers come from the same lobby, so comparing them is enough to keep the master user
	// from muting itself.
	if (me != nullptr && target != nullptr && me != target) {
		voiceChat->ToggleMuteLocal(me, target);
	}
}
