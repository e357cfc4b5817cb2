// Two small messages of a match between two sessions on one in-memory wire:
// the host's request that a peer upload its leaderboard values, whose column
// bits must arrive unchanged and whose bad forms (unknown board, cut values,
// more columns than a receiver holds) upload nothing; and the master user's
// headset state, sent once when it changes and applied on the other machine.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "sys/Leaderboards.h"
#include "sys/session/tests/SessionNet.h"
#include "sys/session/tests/SessionParty.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace sessionnet;
typedef kuSessionLocal S;

struct upload_t {
	lobbyUserID_t id;
	int board;
	std::vector<int64_t> values;
};

// Records its uploads; its voice bookkeeping lets a test report a headset change.
class StatsSession : public TestSession {
public:
	class Voice : public kuVoiceChatMgr {
	public:
		bool GetLocalChatDataInternal(int, uint8_t*, int&) override { return false; }
		void SubmitIncomingChatDataInternal(int, const uint8_t*, int) override {}
		bool TalkerHasData(int) override { return false; }
		bool RegisterTalkerInternal(int) override { return true; }
		void UnregisterTalkerInternal(int) override {}
		void ReportHeadset(int talker, bool headset) {
			talkers[talker].hasHeadset = headset;
			talkers[talker].headsetChanged = true;
		}
	};

	StatsSession(Wire& wire, const char* ip, int* clock) : TestSession(wire, ip, clock) {
		voiceChat = std::make_unique<Voice>();
	}
	Voice& GetVoice() { return *static_cast<Voice*>(voiceChat.get()); }
	void LeaderboardUpload(lobbyUserID_t id, const leaderboardDefinition_t* board, const column_t* stats,
	                       const kuFile_Memory*) override {
		upload_t u{id, board->id, {}};
		for (int i = 0; i < board->numColumns; i++) {
			u.values.push_back(stats[i].value);
		}
		uploads.push_back(u);
	}

	std::vector<upload_t> uploads;
};

const columnDef_t columns[] = {{"kills", 8}, {"time", 33}, {"score", 64}};
const columnDef_t manyColumns[MAX_LEADERBOARD_COLUMNS + 1] = {};

class SessionStatsTest : public ::testing::Test {
protected:
	void SetUp() override {
		previous = kuLib::common;
		kuLib::common = &core;
		cvarSystem->SetCVarInteger("net_checkVersion", 0);
		cvarSystem->SetCVarBool("net_useGameStateLobby", false);
		cvarSystem->SetCVarBool("net_bw_challenge_enable", false);
		cvarSystem->SetCVarInteger("net_migrateHost", -1);
		board = Sys_CreateLeaderboardDef(77, 3, columns, RANK_GREATEST_FIRST, false, false);
		ASSERT_NE(board, nullptr);
	}
	void TearDown() override {
		Sys_DestroyLeaderboardDefs();
		kuLib::common = previous;
	}

	int now = 1000;
	Wire wire;
	kuTestCommon core;
	kuCommon* previous = nullptr;
	const leaderboardDefinition_t* board = nullptr;
};

TEST_F(SessionStatsTest, LeaderboardValuesReachThePeerWhoUploadsThem) {
	StatsSession host(wire, "10.0.0.1", &now);
	StatsSession peer(wire, "10.0.0.2", &now);
	JoinMatch(now, host, peer);
	const lobbyUserID_t peerUser(0x201, kuLobby::TYPE_GAME);
	const lobbyUserID_t hostUser(0x101, kuLobby::TYPE_GAME);

	// each column keeps its low bits, read back without sign extension
	column_t stats[3];
	stats[0].value = -1;
	stats[1].value = 0x123456789LL;
	stats[2].value = -5;
	host.SendLeaderboardStatsToPlayer(peerUser, board, stats);
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return !peer.uploads.empty(); }));
	ASSERT_EQ(peer.uploads.size(), 1u);
	EXPECT_TRUE(peer.uploads[0].id == peerUser);
	EXPECT_EQ(peer.uploads[0].board, 77);
	EXPECT_EQ(peer.uploads[0].values, (std::vector<int64_t>{255, 0x123456789LL, -5}));

	// nobody to ask: the host's own user, a user not in the lobby, and a peer asking the host
	const lobbyUserID_t stranger(0x999, kuLobby::TYPE_GAME);
	host.SendLeaderboardStatsToPlayer(hostUser, board, stats);
	host.SendLeaderboardStatsToPlayer(stranger, board, stats);
	peer.SendLeaderboardStatsToPlayer(hostUser, board, stats);
	RunUntil(now, {&host, &peer}, 500, nullptr);
	EXPECT_EQ(peer.uploads.size(), 1u);
	EXPECT_TRUE(host.uploads.empty());
}

TEST_F(SessionStatsTest, BadLeaderboardMessagesUploadNothing) {
	StatsSession s(wire, "10.0.0.1", &now);
	const lobbyUserID_t user(0x201, kuLobby::TYPE_GAME);
	column_t stats[3];
	stats[0].value = 9;
	stats[1].value = 1000;
	stats[2].value = 7;
	uint8_t buffer[64];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	user.WriteToMsg(msg);
	S::WriteLeaderboardToMsg(msg, board, stats);
	const int whole = msg.GetSize();

	// every cut of the message, down to nothing, uploads nothing; the whole one uploads
	for (int size = 0; size <= whole; size++) {
		kuBitMsg in;
		in.InitRead(buffer, size);
		s.RecvLeaderboardStatsForPlayer(in);
		EXPECT_EQ(s.uploads.size(), size == whole ? 1u : 0u) << size << " of " << whole << " bytes";
	}
	EXPECT_EQ(s.uploads.back().values, (std::vector<int64_t>{9, 1000, 7}));

	// a board this machine does not know, and one with more columns than a receiver holds
	ASSERT_NE(Sys_CreateLeaderboardDef(78, MAX_LEADERBOARD_COLUMNS + 1, manyColumns, RANK_GREATEST_FIRST, false, false),
	          nullptr);
	for (int id : {999, 78}) {
		kuBitMsg out;
		out.InitWrite(buffer, sizeof(buffer));
		user.WriteToMsg(out);
		out.WriteLong(id);
		for (int i = 0; i < MAX_LEADERBOARD_COLUMNS + 1; i++) {
			out.WriteBits(0, 1);
		}
		kuBitMsg in;
		in.InitRead(buffer, out.GetSize());
		s.RecvLeaderboardStatsForPlayer(in);
		EXPECT_EQ(s.uploads.size(), 1u) << "board " << id;
	}
}

TEST_F(SessionStatsTest, LobbyUserIdentitySerializesInItsWireForm) {
	uint8_t buffer[16];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	lobbyUserID_t id(0xA1B2C3D4u, kuLobby::TYPE_GAME_STATE);
	kuSerializer writer(msg, true);
	id.Serialize(writer);
	ASSERT_EQ(msg.GetSize(), 5);
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	lobbyUserID_t read;
	read.ReadFromMsg(in);
	EXPECT_TRUE(read == id);
	kuBitMsg again;
	again.InitRead(buffer, msg.GetSize());
	lobbyUserID_t serialized;
	kuSerializer reader(again, false);
	serialized.Serialize(reader);
	EXPECT_TRUE(serialized == id);
}

TEST_F(SessionStatsTest, MasterUsersHeadsetChangeReachesTheOtherMachineOnce) {
	StatsSession host(wire, "10.0.0.1", &now);
	StatsSession peer(wire, "10.0.0.2", &now);
	JoinParty(now, host, peer);
	const lobbyUserID_t hostUser(0x101, kuLobby::TYPE_PARTY);
	const lobbyUserID_t peerUser(0x201, kuLobby::TYPE_PARTY);
	auto headset = [](StatsSession& s, const lobbyUserID_t& id) {
		const int talker = s.GetVoice().FindTalkerByUserId(id, kuLobby::TYPE_PARTY);
		return talker != -1 && s.GetVoice().GetTalker(talker).hasHeadset;
	};
	ASSERT_TRUE(headset(host, peerUser));
	ASSERT_TRUE(headset(peer, hostUser));

	// the peer's master user unplugs: its host hears of it
	peer.GetVoice().ReportHeadset(peer.GetVoice().FindTalkerByUserId(peerUser, kuLobby::TYPE_PARTY), false);
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return !headset(host, peerUser); }));

	// the host's master user unplugs: its peers hear of it
	host.GetVoice().ReportHeadset(host.GetVoice().FindTalkerByUserId(hostUser, kuLobby::TYPE_PARTY), false);
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return !headset(peer, hostUser); }));

	// without a new change nothing more is sent: a state set by hand on the host stays
	const int talker = host.GetVoice().FindTalkerByUserId(peerUser, kuLobby::TYPE_PARTY);
	host.GetVoice().SetHeadsetState(talker, true);
	RunUntil(now, {&host, &peer}, 500, nullptr);
	EXPECT_TRUE(headset(host, peerUser));
}

}  // namespace
