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
	if (now - lastVoiceSendTime < GetTitleStorageInt("VOICE_THROTTLE_TIME_IN_MS", 33)) {
		return;
	}
	lastVoiceSendTime = now;
	const int maxData = std::min(GetTitleStorageInt("MAX_VDP_DATA_SIZE", MAX_VOICE_DATA), MAX_VOICE_DATA);
	uint8_t buffer[MAX_VOICE_DATA];
	kuVoiceChatMgr::talkerList_t talkers;
	voiceChat->GetActiveLocalTalkers(talkers);
	for (int i = 0; i < talkers.Num(); i++) {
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
	const int start = std::min(msg.GetReadCount(), msg.GetSize());
	voiceChat->SubmitIncomingChatData(from, msg.GetReadData() + start, msg.GetSize() - start);
}
