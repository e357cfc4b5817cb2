// Arbitrary bytes as a host's leaderboard request to a peer and as voice
// data reaching a host. The first byte picks the reader; for voice the second
// picks the sender (each member's machine, or a stranger), the rest is the
// payload. An upload names a registered board of at most 16 columns whose
// values fit their columns' bits; voice is played only for a member heard
// from its own machine, never with a negative length.

#include "fuzz/support/Fuzz.h"
#include "kulib/BitMsg.h"
#include "sys/Leaderboards.h"
#include "sys/session/SessionLocal.h"

namespace {

const columnDef_t smallColumns[] = {{"a", 1}, {"b", 8}, {"c", 33}, {"d", 64}};
const columnDef_t wideColumns[] = {{"wide", 70}, {"none", 0}};
const columnDef_t tooMany[MAX_LEADERBOARD_COLUMNS + 1] = {};

class StatsSession : public kuSessionLocal {
public:
	void LeaderboardUpload(lobbyUserID_t, const leaderboardDefinition_t* board, const column_t* stats,
	                       const kuFile_Memory*) override {
		KuFuzzCheck(board != nullptr && Sys_FindLeaderboardDef(board->id) == board);
		KuFuzzCheck(board->numColumns >= 0 && board->numColumns <= MAX_LEADERBOARD_COLUMNS);
		for (int i = 0; i < board->numColumns; i++) {
			const int bits = board->columnDefs[i].numBits;
			KuFuzzCheck(bits >= 64 || ((uint64_t)stats[i].value >> bits) == 0);
		}
		uploads++;
	}
	int uploads = 0;
};

class HearingVoice : public kuVoiceChatMgr {
public:
	bool GetLocalChatDataInternal(int, uint8_t*, int&) override { return false; }
	void SubmitIncomingChatDataInternal(int talker, const uint8_t* data, int size) override {
		KuFuzzCheck(talker >= 0 && talker < talkers.Num() && !talkers[talker].isLocal);
		KuFuzzCheck(size >= 0 && (size == 0 || data != nullptr));
		heardFrom = talker;
	}
	bool TalkerHasData(int) override { return false; }
	bool RegisterTalkerInternal(int) override { return true; }
	void UnregisterTalkerInternal(int) override {}
	int heardFrom = -1;
};

lobbyAddress_t Address(const char* ip) {
	lobbyAddress_t address;
	address.InitFromIPandPort(ip, 27015);
	return address;
}

void RegisterBoards() {
	if (Sys_FindLeaderboardDef(77) != nullptr) {
		return;
	}
	Sys_CreateLeaderboardDef(77, 4, smallColumns, RANK_GREATEST_FIRST, false, false);
	Sys_CreateLeaderboardDef(78, 2, wideColumns, RANK_GREATEST_FIRST, false, false);
	Sys_CreateLeaderboardDef(79, MAX_LEADERBOARD_COLUMNS + 1, tooMany, RANK_GREATEST_FIRST, false, false);
	Sys_CreateLeaderboardDef(80, 0, nullptr, RANK_GREATEST_FIRST, false, false);
}

void FeedStats(const uint8_t* data, int size) {
	static StatsSession* session = new StatsSession;
	session->uploads = 0;
	kuBitMsg msg;
	msg.InitRead(data, size);
	session->RecvLeaderboardStatsForPlayer(msg);
	KuFuzzCheck(session->uploads <= 1);
}

void FeedVoice(int sender, const uint8_t* data, int size) {
	const char* const machines[] = {"10.0.0.2", "10.0.0.3", "10.0.0.66"};
	lobbyUser_t users[3];
	HearingVoice voice;
	voice.SetActiveLobby(kuLobby::TYPE_PARTY);
	for (int i = 0; i < 3; i++) {
		users[i].lobbyUserID = lobbyUserID_t(0x100 + i, kuLobby::TYPE_PARTY);
		// the third user is this machine's own
		users[i].address = Address(machines[i < 2 ? i : 0]);
		voice.RegisterTalker(&users[i], kuLobby::TYPE_PARTY, i == 2);
	}
	const lobbyAddress_t from = Address(machines[sender % 3]);
	voice.SubmitIncomingChatData(from, size > 0 ? data : nullptr, size);
	if (voice.heardFrom >= 0) {
		const lobbyUser_t* user = voice.GetTalker(voice.heardFrom).user;
		KuFuzzCheck(user->address.Compare(from));
		KuFuzzCheck(size >= 5);
		const uint32_t handle =
		    (uint32_t)data[0] | ((uint32_t)data[1] << 8) | ((uint32_t)data[2] << 16) | ((uint32_t)data[3] << 24);
		KuFuzzCheck(handle == user->lobbyUserID.localUserHandle && data[4] == user->lobbyUserID.lobbyType);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 2 || size > 1200) {
		return 0;
	}
	RegisterBoards();
	if ((data[0] & 1) == 0) {
		FeedStats(data + 1, (int)size - 1);
	} else {
		FeedVoice(data[1], data + 2, (int)size - 2);
	}
	return 0;
}
