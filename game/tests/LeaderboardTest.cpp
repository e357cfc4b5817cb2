// Leaderboards over a test map list and the stand-in session: one board per
// map and offered mode with its identifier and name, the score of each mode,
// uploads to the board of the match's map, the warnings for boards that do
// not exist, the download callback's lines and the three test commands.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "game/Leaderboards.h"
#include "game/tests/support/NetGame.h"
#include "kulib/LangDict.h"

namespace {

using namespace kuNet;

// The initialiser runs before main, so the environment is registered before any test starts. gtest
// takes ownership of the object, so nothing here may delete it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

class LeaderboardTest : public NetGameTest {
protected:
	// The base fixture comes first, because the maps go into the state it prepares. The order of
	// the AddMap calls matters: a map's index sets its board ids, so another map placed before
	// "mp/yard" would shift the numbers the tests expect.
	void SetUp() override {
		NetGameTest::SetUp();
		const std::string texts = "{\n\"#str_map_yard\" \"The Yard\"\n}\n";
		kuLocalization::ClearDictionary();
		kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(texts.data()), (int)texts.size(), "t.lang");
		// four maps; the fourth, "yard", offers deathmatch and team deathmatch
		AddMap("mp/a", "A", 1);
		AddMap("mp/b", "B", 0x1f);
		AddMap("mp/c", "C", 0x10);
		AddMap("mp/yard", "#str_map_yard", 0x5);
		Sys_DestroyLeaderboardDefs();
	}
	// Undoes SetUp in reverse: the boards and texts go before the base fixture takes down what
	// they were built over.
	void TearDown() override {
		LeaderboardLocal_Shutdown();
		kuLocalization::ClearDictionary();
		NetGameTest::TearDown();
	}
	// Bit n of modes offers mode n: 0x10 is mode 4 alone, 0x5 is modes 0 and 2.
	void AddMap(const char* file, const char* name, int modes) {
		mpMap_t map;
		map.fileName = file;
		map.displayName = name;
		map.modeBits = modes;
		kuBoxGame::roles.maps.Append(map);
	}
	// Empties the three records first, so that what a test reads afterwards comes from this one
	// command. Uploads and warnings are read from net.leaderboards and roles.warnings, not from
	// the returned prints.
	std::string Run(const std::string& line) {
		kuBoxGame::roles.prints.clear();
		kuBoxGame::roles.warnings.clear();
		net.leaderboards.clear();
		cmdSystem->ExecuteCommandText(line.c_str());
		return kuBoxGame::roles.prints;
	}
	// Probes ids in rising order. Four maps of five modes end at id 19, so going up to 39 also
	// catches a board made past the last map.
	std::vector<int> Boards() const {
		std::vector<int> ids;
		for (int id = 0; id < 40; id++) {
			if (Sys_FindLeaderboardDef(id) != nullptr) {
				ids.push_back(id);
			}
		}
		return ids;
	}
};

TEST_F(LeaderboardTest, EveryMapGetsABoardForEachOfferedModeItSupports) {
	LeaderboardLocal_Init();
	// An id is map index * 5 + mode: "B", index 1 with all five modes, has 5 to 9; "C", index 2
	// with mode 4, has 14; the yard, index 3, has 15 and 17.
	EXPECT_EQ(Boards(), (std::vector<int>{0, 5, 6, 7, 8, 9, 14, 15, 17}));
	const leaderboardDefinition_t* dm = Sys_FindLeaderboardDef(15);
	const leaderboardDefinition_t* tdm = Sys_FindLeaderboardDef(17);
	ASSERT_NE(dm, nullptr);
	ASSERT_NE(tdm, nullptr);
	EXPECT_STREQ(dm->boardName.c_str(), "The Yard DM");
	EXPECT_STREQ(tdm->boardName.c_str(), "The Yard TDM");
	EXPECT_STREQ(Sys_FindLeaderboardDef(6)->boardName.c_str(), "B TOURNEY");
	EXPECT_STREQ(Sys_FindLeaderboardDef(14)->boardName.c_str(), "C CTF");
	EXPECT_EQ(dm->numColumns, 1);
	EXPECT_STREQ(dm->columnDefs[0].displayName, "Frags");
	EXPECT_STREQ(tdm->columnDefs[0].displayName, "Wins");
	EXPECT_EQ(Sys_FindLeaderboardDef(6)->columnDefs[0].aggregationMethod, 2);
	EXPECT_EQ(dm->rankOrder, RANK_GREATEST_FIRST);
	EXPECT_FALSE(dm->supportsAttachments);
	EXPECT_EQ(LeaderboardLocal_GetID(3, 2), 17);

	// without capture the flag its boards are not made
	LeaderboardLocal_Shutdown();
	EXPECT_TRUE(Boards().empty());
	// The flag has to change between Shutdown and Init, since the boards are made in Init. Ids 9
	// and 14 (mode 4) go, and the remaining boards keep their numbers.
	net.ctfEnabled = false;
	LeaderboardLocal_Init();
	EXPECT_EQ(Boards(), (std::vector<int>{0, 5, 6, 7, 8, 15, 17}));
}

TEST_F(LeaderboardTest, EachModeScoresItsOwnWay) {
	struct scoreCase_t {
		int mode;
		leaderboardStats_t stats;  // frags, wins, team frags, deaths
		int32_t score;
	};
	// The first row works out as 10 * 100 for frags + 20 for the win - 4 * 50 for deaths = 820;
	// mode 2 adds 5 * 100 for team frags, giving 1320. In mode 3 nine deaths cost nothing and -20
	// frags do not pull the score below the win's 200. Modes 1, 7 and -1 score the wins alone.
	const scoreCase_t cases[] = {
	    {0, {10, 1, 0, 4}, 820},
	    {1, {10, 3, 5, 4}, 3},
	    {2, {10, 1, 5, 4}, 1320},
	    {3, {-20, 1, 0, 0}, 200},
	    {3, {2, 1, 0, 9}, 400},
	    {4, {3, 2, 0, 1}, 650},
	    {7, {3, 2, 0, 1}, 2},
	    {-1, {3, 5, 0, 1}, 5},
	    // 32-bit arithmetic: INT_MAX * 100 wraps to -100
	    {1, {INT_MAX, INT_MAX, 0, 0}, INT_MAX},
	    {0, {INT_MAX, 0, 0, 0}, -100},
	};
	for (const scoreCase_t& c : cases) {
		EXPECT_EQ(LeaderboardLocal_Score(c.mode, c.stats), c.score) << c.mode << " " << c.stats.frags;
	}
}

TEST_F(LeaderboardTest, UploadsGoToTheMatchMapsBoardAndWarnWhenThereIsNone) {
	LeaderboardLocal_Init();
	const lobbyUserID_t user(7, 2);
	net.lobby.parms.mapName = "mp/yard";
	LeaderboardLocal_Upload(user, 2, {1, 1, 1, 0});
	// Board 3 * 5 + 2 = 17, user 7, score 100 + 100 + 20 = 220.
	EXPECT_EQ(net.leaderboards, std::vector<std::string>{"upload 17 7 220"});
	struct missCase_t {
		const char* map;
		int mode;
		const char* warning;
	};
	// An unknown map counts as index 4, one past the last, hence id 20. The name's case matters,
	// so "MP/YARD" is unknown too. Mode -1 on "mp/c" gives 2 * 5 - 1 = 9, a board that exists but
	// belongs to "mp/b", and must still be refused.
	const missCase_t misses[] = {
	    {"mp/yard", 1, "LeaderboardLocal_Upload invalid leaderboard with id of 16"},
	    {"mp/missing", 0, "LeaderboardLocal_Upload invalid leaderboard with id of 20"},
	    {"MP/YARD", 0, "LeaderboardLocal_Upload invalid leaderboard with id of 20"},
	    // a mode past the five would be the next map's board 17
	    {"mp/c", 7, "LeaderboardLocal_Upload invalid leaderboard with id of 17"},
	    {"mp/c", -1, "LeaderboardLocal_Upload invalid leaderboard with id of 9"},
	};
	for (const missCase_t& c : misses) {
		net.leaderboards.clear();
		kuBoxGame::roles.warnings.clear();
		net.lobby.parms.mapName = c.map;
		LeaderboardLocal_Upload(user, c.mode, {1, 1, 1, 0});
		EXPECT_TRUE(net.leaderboards.empty()) << c.map << " " << c.mode;
		EXPECT_EQ(kuBoxGame::roles.warnings, std::vector<std::string>{c.warning}) << c.map << " " << c.mode;
	}
}

TEST_F(LeaderboardTest, TheTestCommandsUploadDownloadAndFlush) {
	LeaderboardLocal_Init();
	net.lobby.parms.mapName = "mp/b";
	net.lobby.users.clear();
	net.lobby.AddUser(4, "first", -1);
	net.lobby.AddUser(5, "second", 0);

	Run("testLeaderboardUpload 4 3 2");
	// The arguments are mode, frags and wins: board 1 * 5 + 4 = 9, score 3 * 100 + 2 * 200 = 700.
	// The upload is for the first user in the lobby.
	EXPECT_EQ(net.leaderboards, (std::vector<std::string>{"upload 9 4 700", "flush"}));
	Run("testLeaderboardUpload");
	EXPECT_EQ(net.leaderboards, (std::vector<std::string>{"upload 5 4 20", "flush"}));

	Run("testLeaderboardDownload 17 3 10");
	EXPECT_EQ(net.leaderboards, std::vector<std::string>{"download 0 17 3 10"});
	Run("testLeaderboardDownload");
	// Without arguments the download asks for board 0, from 1, 100 rows.
	EXPECT_EQ(net.leaderboards, std::vector<std::string>{"download 0 0 1 100"});
	Run("testLeaderboardDownload 99");
	EXPECT_TRUE(net.leaderboards.empty());
	EXPECT_EQ(kuBoxGame::roles.warnings,
	          std::vector<std::string>{"Sys_FindLeaderboardDef() Unable to find board 99\n"});

	StartHost();
	net.lobby.parms.mapName = "mp/b";
	gameLocal.gameType = 2;
	Run("testLeaderboardUpload_SendToClients 0 9 9");
	// The arguments 0 9 9 do not show in the result: the board is 7 from gameType 2 on "mp/b", and
	// both users get the same 170. One flush follows both uploads.
	EXPECT_EQ(net.leaderboards, (std::vector<std::string>{"upload 7 1 170", "upload 7 2 170", "flush"}));
}

TEST_F(LeaderboardTest, TheTestCallbackPrintsEveryRowAndItsCopyKeepsThem) {
	leaderboardDefinition_t def;
	def.id = 17;
	def.numColumns = 2;
	kuLeaderboardCallbackTest callback;
	callback.leaderboard = &def;
	callback.totalEntries = 40;
	kuLeaderboardCallback::row_t row;
	row.name = "first";
	row.rank = 1;
	row.columns[0] = 900;
	row.columns[1] = -3;
	callback.rows.Append(row);
	row.name = "second";
	row.rank = 2;
	// A value past 32 bits, to show that columns are kept and printed in 64. columns[1] is not set
	// again, so the second row also prints -3.
	row.columns[0] = 10000000000LL;
	callback.rows.Append(row);
	// The clone is released through kuCallback::Delete, not plain delete. Clearing the original's
	// rows before the call shows that the copy holds its own; def is declared earlier and so
	// outlives the copy that may point to it.
	std::unique_ptr<kuLeaderboardCallback, void (*)(kuCallback*)> copy(callback.Clone(), kuCallback::Delete);
	callback.rows.Clear();
	kuBoxGame::roles.prints.clear();
	copy->Call();
	EXPECT_EQ(kuBoxGame::roles.prints,
	          "Leaderboard information retrieved in user callback.\n"
	          "40 total entries in leaderboard 17.\n"
	          "0: first rank:1, score[0]: 900, score[1]: -3\n"
	          "1: second rank:2, score[0]: 10000000000, score[1]: -3\n");
}

}  // namespace
