// A player's achievements over the stand-in session: counts kept in the
// user's statistics or only in the manager, unlocking once, the host passing a
// remote player's occurrences to its client, the arcade screen's high score,
// the abyss-time kills, the persistent counts, the classic rules of a finished
// classic level, the demo mode and a user who is not signed in, and the three
// console commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "game/SaveGame.h"
#include "game/tests/support/NetGame.h"
#include "game/tests/support/RecordingManagers.h"

namespace {

using namespace kuNet;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

class AchievementTest : public NetGameTest {
protected:
	void SetUp() override {
		NetGameTest::SetUp();
		Profile().SetDefaults();
		// Emptied last, so a test can compare the whole list with the calls it caused itself.
		net.achievements.calls.clear();
		DemoMode(0);
	}
	void TearDown() override {
		// A test may end with the demo mode on, as the classic one does. The variable belongs to
		// the cvar system, not to the fixture, so it is put back here.
		DemoMode(0);
		Profile().SetDefaults();
		NetGameTest::TearDown();
	}
	// Set as from the command line: a multiplayer game refuses the change.
	static void DemoMode(int value) {
		// The role is lowered just for the assignment and restored before the check, so a failing
		// check cannot leave the game in the wrong role. The assertion leaves this helper but not
		// the calling test, which runs on with the failure recorded.
		const bool multiplayer = kuBoxGame::roles.multiplayer;
		kuBoxGame::roles.multiplayer = false;
		cvarSystem->SetCVarInteger("g_demoMode", value);
		kuBoxGame::roles.multiplayer = multiplayer;
		ASSERT_EQ(cvarSystem->GetCVarInteger("g_demoMode"), value);
	}
	kuPlayerProfile& Profile() { return net.signIn.user.profile; }
	// Dereferences the player without a check: the game must be started and, on a client, the
	// snapshot that brings the player must be read first.
	kuAchievementManager& Manager(int client) { return NetPlayer(client)->achievementManager; }
	std::vector<std::string>& Unlocks() { return net.achievements.calls; }
	// Returns what this one line printed: older output is dropped first, and the text is read as
	// soon as the call returns.
	std::string Run(const std::string& line) {
		kuBoxGame::roles.prints.clear();
		cmdSystem->ExecuteCommandText(line.c_str());
		return kuBoxGame::roles.prints;
	}
};

TEST_F(AchievementTest, KeptCountsGoToTheStatisticsAndAnAchievementUnlocksOnce) {
	StartHost();
	ASSERT_EQ(Manager(0).GetLocalUser(), &net.signIn.user);
	// 9 needs 20 and is kept in the statistics
	for (int i = 0; i < 19; i++) {
		// 19 reports are one short of the 20 needed, so the count must show in the statistic while
		// nothing is unlocked yet. The next report is the twentieth.
		Manager(0).EventCompletesAchievement(9);
	}
	EXPECT_EQ(net.signIn.user.GetStatInt(9), 19);
	EXPECT_TRUE(Unlocks().empty());
	Manager(0).EventCompletesAchievement(9);
	EXPECT_EQ(Unlocks(), std::vector<std::string>{"unlock 9"});
	for (int i = 0; i < 3; i++) {
		Manager(0).EventCompletesAchievement(9);
	}
	EXPECT_EQ(Unlocks().size(), 1u) << "an unlocked achievement counts no further";
	EXPECT_EQ(Manager(0).counts[9], 20);

	// 5 needs 64 and lives only in the counts, which a sync leaves alone
	for (int i = 0; i < 63; i++) {
		Manager(0).EventCompletesAchievement(5);
	}
	// The statistic stays 0 while the manager holds 63. A sync that wrongly copied it would
	// therefore show up as a count of 0 in the check below.
	EXPECT_EQ(net.signIn.user.GetStatInt(5), 0);
	Manager(0).SyncAchievments();
	EXPECT_EQ(Manager(0).counts[5], 63);
	Manager(0).EventCompletesAchievement(5);
	EXPECT_EQ(Unlocks().back(), "unlock 5");

	// a sync fills unlocked ones and takes kept ones from the statistics
	Profile().SetAchievement(13);
	// Written past the manager, so its count of 12 can become 7 only through the sync. In the same
	// way 13 was never reported, and its 50 is the full number an unlocked achievement is given.
	net.signIn.user.SetStatInt(12, 7);
	Manager(0).SyncAchievments();
	EXPECT_EQ(Manager(0).counts[13], 50);
	EXPECT_EQ(Manager(0).counts[12], 7);

	// numbers the manager does not know are refused
	Unlocks().clear();
	// The valid numbers are 0 to 65: -1 and 66 lie just outside either end, and 255 is the largest
	// value the message's one-byte number can carry.
	for (int n : {-1, 66, 255}) {
		Manager(0).EventCompletesAchievement(n);
	}
	EXPECT_TRUE(Unlocks().empty());
}

TEST_F(AchievementTest, ReportsAreDroppedInDemoModeAndWithoutAProfile) {
	StartHost();
	net.lobby.sent.clear();
	DemoMode(1);
	Manager(0).EventCompletesAchievement(1);
	// Both routes are tried: player 0's report would be counted here, player 1's would be sent to
	// its client. The demo mode has to stop each, hence the checks on counts, unlocks and
	// messages.
	Manager(1).EventCompletesAchievement(1);
	EXPECT_EQ(Manager(0).counts[1], 0);
	EXPECT_TRUE(Unlocks().empty());
	EXPECT_TRUE(net.lobby.sent.empty());
	DemoMode(0);

	// the host's own user without a profile: not counted, and not sent to itself
	net.signIn.user.withProfile = false;
	Manager(0).EventCompletesAchievement(1);
	EXPECT_EQ(Manager(0).counts[1], 0);
	EXPECT_TRUE(net.lobby.sent.empty());
	EXPECT_TRUE(Unlocks().empty());
	net.signIn.user.withProfile = true;
}

TEST_F(AchievementTest, TheHostForwardsARemotePlayersReportsToItsClient) {
	StartHost();
	// Having no local user is what marks player 1 as remote, and the rest of the test depends on
	// it.
	ASSERT_EQ(Manager(1).GetLocalUser(), nullptr);
	kuBoxGame::roles.prints.clear();
	net.lobby.sent.clear();
	Manager(1).EventCompletesAchievement(12);
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	EXPECT_EQ(net.lobby.sent[0].to, "user 2");
	EXPECT_EQ(net.lobby.sent[0].type, GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK);
	// The payload is the player's number, then the achievement's: player 1, achievement 12. The
	// client test further down feeds the same two bytes to the receiving side.
	EXPECT_EQ(net.lobby.sent[0].bytes, (std::vector<uint8_t>{1, 12}));
	EXPECT_NE(kuBoxGame::roles.prints.find("Host Sending Achievement\n"), std::string::npos);
	// The host keeps no count for a remote player. Counting here as well would record one
	// occurrence on two machines.
	EXPECT_EQ(Manager(1).counts[12], 0);
	EXPECT_TRUE(Unlocks().empty());

	// once the player's entity is gone nothing is sent
	kuAchievementManager stale = Manager(1);
	// The low bits still name player 1's slot, so a lookup by slot alone would find the live
	// player and send. It is a copy of the manager that is altered, which leaves the real one
	// intact.
	stale.owner += 1 << GENTITYNUM_BITS;  // the slot's spawn count has moved on
	net.lobby.sent.clear();
	stale.EventCompletesAchievement(12);
	EXPECT_TRUE(net.lobby.sent.empty());
	EXPECT_EQ(stale.GetLocalUser(), nullptr);
}

TEST_F(AchievementTest, AClientCountsItsOwnPlayersReportsAndSendsNoneOfARemotePlayers) {
	StartHost();
	kuSnapShot ss;
	// The snapshot has to be taken while this process is still the host, because starting the
	// client replaces the role it is written from.
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	ASSERT_NE(NetPlayer(1), nullptr);
	Manager(1).Init(NetPlayer(1));
	Message m;
	m.msg.WriteByte(1);
	// 46 unlocks on its first occurrence, so a single message is enough to see the report arrive.
	m.msg.WriteByte(46);
	gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK, m.Read());
	EXPECT_EQ(Unlocks(), std::vector<std::string>{"unlock 46"});
	net.lobby.sent.clear();
	Manager(0).Init(NetPlayer(0));
	// From this client's side player 0 is the remote one. Its reports are the host's to forward,
	// so nothing may leave from here.
	Manager(0).EventCompletesAchievement(46);
	EXPECT_TRUE(net.lobby.sent.empty());
}

// An arcade screen: its score is the one state value it keeps.
class ArcadeGui : public kuRecording::Gui {
public:
	// Both overrides use this one dictionary, so the score a command writes is the score the next
	// command reads. The test also sets and reads it directly.
	kuDict values;
	void SetStateInt(const char* var, const int value) override { values.SetInt(var, value); }
	int GetStateInt(const char* var, const char* defaultString) const override {
		return values.GetInt(var, defaultString);
	}
};

TEST_F(AchievementTest, TheArcadeScoreAtOrPastItsMarkReportsItsAchievementOnEveryCommand) {
	StartHost();
	kuPlayer* player = gameLocal.GetLocalPlayer();
	ASSERT_EQ(player, NetPlayer(0));
	ArcadeGui gui;
	kuEntity* screen = Spawn("net_quiet");
	screen->renderEntity.guis[0] = &gui;
	gui.values.SetInt("score", 24950);
	// 24950 + 40 = 24990 earns nothing, while the next command's 100 brings 25090 and the unlock.
	// The mark thus lies above 24990 and no higher than 25090.
	player->HandleGuiCommands(screen, "turkeyscore 40");
	EXPECT_TRUE(Unlocks().empty()) << "short of the mark";
	player->HandleGuiCommands(screen, "turkeyscore 100");
	EXPECT_EQ(gui.values.GetInt("score"), 25090);
	EXPECT_EQ(Unlocks(), std::vector<std::string>{"unlock 12"});
	// every command at or past the mark reports it again; the profile that holds it ignores the rest
	player->HandleGuiCommands(screen, "turkeyscore 0");
	EXPECT_EQ(Unlocks().size(), 1u);
	// Forgetting the unlock makes the repeated report visible: adding 0 points to 25090 unlocks 12
	// a second time, so the command tests the total and not whether the mark was just crossed.
	Profile().SetDefaults();
	player->HandleGuiCommands(screen, "turkeyscore 0");
	EXPECT_EQ(Unlocks(), (std::vector<std::string>{"unlock 12", "unlock 12"}));
	// a new game below the mark reports nothing, to the profile or to anyone else
	net.lobby.sent.clear();
	Profile().SetDefaults();
	Unlocks().clear();
	gui.values.SetInt("score", 100);
	player->HandleGuiCommands(screen, "turkeyscore 200");
	EXPECT_TRUE(Unlocks().empty());
	EXPECT_TRUE(net.lobby.sent.empty());
	// The gui is a local of this test and the entity outlives it, so the pointer is taken back
	// before the gui is destroyed.
	screen->renderEntity.guis[0] = nullptr;
}

TEST_F(AchievementTest, TheFifthAbyssTimeKillUnlocksItsAchievement) {
	StartHost();
	for (int i = 0; i < 4; i++) {
		Manager(0).IncrementAbyssTimeKills();
	}
	EXPECT_TRUE(Unlocks().empty());
	// The first four kills are tallied apart from the achievement counts, so 33 still reads 0
	// here. The fifth makes the one report that unlocks it.
	EXPECT_EQ(Manager(0).counts[33], 0);
	Manager(0).IncrementAbyssTimeKills();
	EXPECT_EQ(Unlocks(), std::vector<std::string>{"unlock 33"});
}

TEST_F(AchievementTest, CountsTravelBetweenLevelsInThePersistentInfo) {
	StartHost();
	Manager(0).counts[5] = 17;
	// 65 is the last number and 0, checked below, the first, so both ends of the range are
	// covered. The negative value shows that the sign survives the trip through text.
	Manager(0).counts[65] = -3;
	const kuDict info = gameLocal.GetPersistentPlayerInfo(0);
	EXPECT_STREQ(info.GetString("ach_5"), "17");
	EXPECT_STREQ(info.GetString("ach_65"), "-3");
	EXPECT_STREQ(info.GetString("ach_0"), "0");
	kuAchievementManager next;
	next.RestorePersistentData(info);
	EXPECT_EQ(next.counts[5], 17);
	EXPECT_EQ(next.counts[65], -3);
	// This manager still holds 17 from the restore above, so reading 0 afterwards proves that a
	// missing key overwrites the old count.
	next.RestorePersistentData(kuDict());
	EXPECT_EQ(next.counts[5], 0) << "a new game starts from nothing";
}

TEST_F(AchievementTest, TheSaveRecordKeepsItsOrderAndARestoreSyncsFromTheProfile) {
	StartHost();
	kuAchievementManager& saved = Manager(0);
	for (int i = 0; i < kuAchievementManager::ACHIEVEMENTS_NUM; i++) {
		// A different value in each slot, so a shifted or swapped count cannot pass: slot 0 holds
		// 100 and slot 65 holds 165.
		saved.counts[i] = 100 + i;
	}
	saved.lastKillTime = 7;
	saved.damagedThisLevel = true;
	saved.abyssTimeKills = 3;
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	{
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		saved.Save(&save);
		save.Close();
	}
	// owner, the counts, the kill time, the reserved word, the flag and the abyss-time kills, big-endian
	ASSERT_GE(state.Length(), 4 * 69 + 1 + 4);
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state.GetDataPtr());
	// The record takes 281 bytes: the owner, 66 counts, the kill time and the reserved word make
	// 69 words or 276 bytes, then come one flag byte and a last word. Changing the order or a size
	// here breaks existing saves.
	const int end = state.Length();
	auto wordAt = [&](int at) {
		return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
	};
	int at = 0;
	// Looks for the record byte by byte, recognising it by the owner followed by the first count,
	// 100. If nothing matches, the loop stops 7 bytes before the end and the assertion after it
	// fails, so no read leaves the buffer.
	while (at + 8 <= end && !(wordAt(at) == saved.owner && wordAt(at + 4) == 100)) {
		at++;
	}
	ASSERT_LE(at + 4 * 69 + 1 + 4, end);
	EXPECT_EQ(wordAt(at + 4 + 65 * 4), 165);
	EXPECT_EQ(wordAt(at + 4 * 67), 7);
	EXPECT_EQ(wordAt(at + 4 * 68), 0);
	EXPECT_EQ(bytes[at + 4 * 69], 1);
	// The one-byte flag puts this word at offset 277, off any four-byte boundary, which is why
	// words are put together from single bytes.
	EXPECT_EQ(wordAt(at + 4 * 69 + 1), 3);

	// Changed after saving, so the source of each restored count can be told: the save holds 109
	// and 112 for 9 and 12, yet 20 and 4 are expected, while 5 keeps its saved 105.
	Profile().SetAchievement(9);
	net.signIn.user.SetStatInt(12, 4);
	kuFile_Memory stateIn("stateIn", static_cast<const char*>(state.GetDataPtr()), state.Length());
	kuFile_Memory stringsIn("stringsIn", static_cast<const char*>(strings.GetDataPtr()), strings.Length());
	kuRestoreGame restore(&stateIn, &stringsIn, SAVEGAME_VERSION);
	// Set after the restore object is built, so that reading starts exactly at the manager's
	// record whatever the constructor did to the position.
	stateIn.Seek(at, FS_FROM_START);
	kuAchievementManager loaded;
	loaded.Restore(&restore);
	EXPECT_EQ(loaded.owner, saved.owner);
	EXPECT_EQ(loaded.counts[5], 105) << "not kept: as saved";
	EXPECT_EQ(loaded.counts[9], 20) << "unlocked: full";
	EXPECT_EQ(loaded.counts[12], 4) << "kept: the statistic";
	EXPECT_EQ(loaded.lastKillTime, 7);
	EXPECT_TRUE(loaded.damagedThisLevel);
	EXPECT_EQ(loaded.abyssTimeKills, 3);
}

// One finished classic level: the game, the results and what they earn.
struct classicCase_t {
	const char* what;
	currentGame_t game;
	int skill, mission, map, episode;
	bool complete;
	std::vector<int> statsBefore;
	// Compared as a sequence, so the order in which the rules are applied counts too.
	std::vector<std::string> unlocks;
	std::vector<int> statsAfter;  // the classic statistics 67..74 set afterwards
	int profileSaves;
};

TEST_F(AchievementTest, AFinishedClassicLevelEarnsItsGamesAchievements) {
	// The statistics follow from the episode: at skill 3 episode 2 sets 68 and 72 and episode 4
	// sets 70 and 74, that is 66 + episode and 70 + episode, while skill 1 sets neither. The rows
	// that end on map 8 of mission 0 save the profile once, even when no statistic changes. The
	// second game marks episode statistics too, 71 in the last row, but unlocks nothing from them.
	const classicCase_t cases[] = {
	    {"episode 2 ends at skill 3", CLASSIC_GAME_1, 3, 0, 8, 2, false, {}, {"unlock 51", "unlock 53"}, {68, 72}, 1},
	    {"skill 4, everything found",
	     CLASSIC_GAME_1,
	     4,
	     0,
	     3,
	     1,
	     true,
	     {},
	     {"unlock 51", "unlock 57", "unlock 58"},
	     {},
	     0},
	    {"episode 1 at skill 1 saves but marks nothing", CLASSIC_GAME_1, 1, 0, 8, 1, false, {}, {"unlock 51"}, {}, 1},
	    {"all four episodes at skill 3",
	     CLASSIC_GAME_1,
	     3,
	     0,
	     8,
	     4,
	     false,
	     {67, 68, 69, 71, 72, 73},
	     {"unlock 51", "unlock 52", "unlock 53", "unlock 54", "unlock 55", "unlock 56"},
	     {67, 68, 69, 70, 71, 72, 73, 74},
	     1},
	    {"an episode without a statistic", CLASSIC_GAME_1, 3, 0, 8, 7, false, {}, {"unlock 51"}, {}, 1},
	    {"the second game's map 30 at skill 2",
	     CLASSIC_GAME_2,
	     2,
	     1,
	     30,
	     1,
	     false,
	     {},
	     {"unlock 59", "unlock 60"},
	     {},
	     0},
	    {"map 30 at skill 3, everything found",
	     CLASSIC_GAME_2,
	     3,
	     1,
	     30,
	     1,
	     true,
	     {},
	     {"unlock 59", "unlock 64", "unlock 60", "unlock 62"},
	     {},
	     0},
	    {"the episode add-on's map 8", CLASSIC_GAME_2, 2, 5, 8, 1, false, {}, {"unlock 59", "unlock 61"}, {}, 0},
	    {"the second game never reads the episodes",
	     CLASSIC_GAME_2,
	     3,
	     0,
	     8,
	     1,
	     false,
	     {67, 68, 69, 70},
	     {"unlock 59"},
	     {67, 68, 69, 70, 71},
	     1},
	};
	for (const classicCase_t& c : cases) {
		// This has to clear the statistics along with the achievements: the second case expects
		// none set, although the first leaves 68 and 72 behind.
		Profile().SetDefaults();
		Unlocks().clear();
		net.signIn.user.profileSaves = 0;
		for (int stat : c.statsBefore) {
			net.signIn.user.SetStatInt(stat, 1);
		}
		kuBoxGame::roles.currentGame = c.game;
		// Just one of the three results falls short, 9 of 10, and that alone must deny the rewards
		// for finding everything.
		const int found = c.complete ? 10 : 9;
		kuAchievementManager::CheckVorkClassicsAchievements(found, 10, 10, c.skill, c.mission, c.map, c.episode, 10, 10,
		                                                    10);
		EXPECT_EQ(Unlocks(), c.unlocks) << c.what;
		std::vector<int> set;
		// Scans wider than the classic range 67 to 74, so a mark set just beside it is noticed as
		// well.
		for (int stat = 60; stat < 80; stat++) {
			if (net.signIn.user.GetStatInt(stat) != 0) {
				set.push_back(stat);
			}
		}
		EXPECT_EQ(set, c.statsAfter) << c.what;
		EXPECT_EQ(net.signIn.user.profileSaves, c.profileSaves) << c.what;
	}

	// an unlocked one is not unlocked again, and nothing happens without a signed-in user or a profile
	Profile().SetDefaults();
	Profile().SetAchievement(51);
	Unlocks().clear();
	kuBoxGame::roles.currentGame = CLASSIC_GAME_1;
	// With totals of 0 there is nothing to miss, so 0 of 0 counts as everything found and gives 57
	// and 58, as the full level above does.
	kuAchievementManager::CheckVorkClassicsAchievements(0, 0, 0, 4, 0, 1, 1, 0, 0, 0);
	EXPECT_EQ(Unlocks(), (std::vector<std::string>{"unlock 57", "unlock 58"}));
	Unlocks().clear();
	net.signIn.user.withProfile = false;
	kuAchievementManager::CheckVorkClassicsAchievements(0, 0, 0, 4, 0, 8, 1, 0, 0, 0);
	kuAchievementManager::LocalUser_CompleteAchievement(63);
	net.signIn.user.withProfile = true;
	// The profile is back before the user signs out, so each of the two conditions has to stop the
	// calls by itself.
	net.signIn.signedIn = false;
	kuAchievementManager::CheckVorkClassicsAchievements(0, 0, 0, 4, 0, 8, 1, 0, 0, 0);
	kuAchievementManager::LocalUser_CompleteAchievement(63);
	net.signIn.signedIn = true;
	EXPECT_TRUE(Unlocks().empty());
	// the classic games' own reports ignore the demo mode
	DemoMode(1);
	kuAchievementManager::LocalUser_CompleteAchievement(63);
	EXPECT_EQ(Unlocks(), std::vector<std::string>{"unlock 63"});
}

// One command line and what it does to the user.
struct commandCase_t {
	const char* line;
	std::string printed;
	std::vector<std::string> calls;  // unlocks and locks, the first three when there are more
	// The statistic is 5 before each command, so 5 means untouched, 20 filled by an unlock and 0
	// cleared by a reset.
	int stat9;
	int profileSaves;
};

TEST_F(AchievementTest, UnlockAndResetTakeOneAchievementOrAllAndRefuseOtherNumbers) {
	const std::string usageUnlock = "usage: AchievementsUnlock [0-65]\n";
	// The profile is not reset between rows: the third still expects 66 calls although the first
	// two unlocked 9 and 0, so the command does not skip what is already held. Text that is no
	// number acts as 0.
	const commandCase_t cases[] = {
	    {"AchievementsUnlock 9", "", {"unlock 9"}, 20, 1},
	    {"AchievementsUnlock abc", "", {"unlock 0"}, 5, 1},
	    {"AchievementsUnlock", "", {"unlock 0", "unlock 1", "unlock 2"}, 20, 1},
	    {"AchievementsUnlock 66", usageUnlock, {}, 5, 0},
	    {"AchievementsUnlock -1", usageUnlock, {}, 5, 0},
	    {"AchievementsUnlock 100", usageUnlock, {}, 5, 0},
	    {"AchievementsReset 9", "", {"lock 9"}, 0, 1},
	    {"AchievementsReset", "", {"lock 0", "lock 1", "lock 2"}, 0, 1},
	    {"AchievementsReset 300", "usage: AchievementsReset [0-65]\n", {}, 5, 0},
	};
	for (const commandCase_t& c : cases) {
		Unlocks().clear();
		net.signIn.user.profileSaves = 0;
		net.signIn.user.SetStatInt(9, 5);
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
		std::vector<std::string> first(Unlocks().begin(), Unlocks().begin() + std::min<size_t>(3, Unlocks().size()));
		EXPECT_EQ(first, c.calls) << c.line;
		// Three listed calls stand for the whole range 0 to 65, so the total is checked too.
		if (c.calls.size() == 3) {
			EXPECT_EQ(Unlocks().size(), 66u) << c.line;
		}
		EXPECT_EQ(net.signIn.user.GetStatInt(9), c.stat9) << c.line;
		EXPECT_EQ(net.signIn.user.profileSaves, c.profileSaves) << c.line;
	}
	net.signIn.signedIn = false;
	for (const char* line : {"AchievementsUnlock 3", "AchievementsReset", "AchievementsList"}) {
		Unlocks().clear();
		EXPECT_EQ(Run(line), "Must be signed in\n") << line;
		EXPECT_TRUE(Unlocks().empty()) << line;
	}
	net.signIn.signedIn = true;
}

TEST_F(AchievementTest, TheListShowsCountsAndBothStatesOfEveryAchievement) {
	StartHost();
	net.signIn.user.SetStatInt(9, 4);
	Manager(0).counts[5] = 12;
	Profile().SetAchievement(2);
	const std::string out = Run("AchievementsList");
	std::vector<std::string> lines;
	// Relies on the output ending in a newline: after the last line end + 1 equals the size and
	// the loop stops.
	for (size_t at = 0; at < out.size();) {
		const size_t end = out.find('\n', at);
		lines.push_back(out.substr(at, end - at));
		at = end + 1;
	}
	// With one line for each number from 0 to 65, an index into lines is also the achievement's
	// number.
	ASSERT_EQ(lines.size(), 66u);
	// a kept count is the statistic's even when unlocked; another is the player's own
	EXPECT_EQ(lines[2], "02:  0/ 1 | ^2unlocked^0 |  ^1unknown^0 | (unknown) ");
	EXPECT_EQ(lines[5], "05: 12/64 |   ^3locked^0 |  ^1unknown^0 | (unknown) ");
	EXPECT_EQ(lines[9], "09:  4/20 |   ^3locked^0 |  ^1unknown^0 | (unknown) ");
	// 65 needs 0 occurrences and is still shown as locked: the state comes from the profile and
	// not from comparing the two numbers.
	EXPECT_EQ(lines[65], "65:  0/ 0 |   ^3locked^0 |  ^1unknown^0 | (unknown) ");
}

}  // namespace
