// The match state clients see: the game-state object of every snapshot
// (written with its scores clamped, decoded field by field by the network
// tool, and read back by a client), the start state and countdown a joining
// client is sent, and the client's readers of the start state and of
// achievement unlocks, which stop at the end mark, the message's end or eight
// entries and act only for players.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;

// Initialising this pointer at namespace scope registers the environment before main runs the
// tests. Googletest takes ownership of it, so nothing here deletes it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

// Runs the network tool through the shell and returns what it wrote to standard output. The script
// path is relative, so the tests must run from the directory that holds tools/. The arguments are
// pasted in unquoted, which works because callers pass only a subcommand, a number and hex digits.
std::string Tool(const std::string& args) {
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	std::string out;
	FILE* p = popen((python + " tools/gamenet.py " + args).c_str(), "r");
	EXPECT_NE(p, nullptr);
	char chunk[4096];
	// A read of zero bytes ends the loop. The chunk has no terminator, so the append needs the
	// count.
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	EXPECT_EQ(pclose(p), 0) << out;
	return out;
}

class MatchStateTest : public NetGameTest {};

// One host snapshot is checked from two sides: the tool decodes its bytes, then the same snapshot
// is read by a client in this process. Hand-built bad objects follow, and rely on the state which
// those reads left behind.
TEST_F(MatchStateTest, TheGameStateObjectClampsScoresAndReadsBack) {
	StartHost();
	kuMultiplayerGame& mp = gameLocal.mpGame;
	mp.gameState = kuMultiplayerGame::GAMEON;
	mp.nextStateSwitch = 12345;
	mp.tourneyPlayer[0] = 1;
	mp.flagPoints[1] = -3;
	mp.flagCarrier[0] = 1;
	struct case_t {
		int frags, teamFrags, wins, ping;
		int sentFrags, sentTeamFrags, sentWins, sentPing;
	};
	// Both frag counts are held to -100..400, wins to 0..100 and ping to 0..999. The first row
	// goes over or under each limit, so 450 frags are sent as 400 and a ping of 1500 as 999; the
	// last row is in range and passes unchanged.
	const case_t cases[] = {
	    {450, -150, 120, 1500, 400, -100, 100, 999},
	    {-150, 400, -5, -1, -100, 400, 0, 0},
	    {7, 8, 9, 10, 7, 8, 9, 10},
	};
	// The initialiser follows playerState's order, ping first, not the order of case_t. The third
	// row lands in a slot without a user, whose scores are sent all the same.
	for (int i = 0; i < 3; i++) {
		mp.playerState[i] = {cases[i].ping, cases[i].frags, cases[i].teamFrags, cases[i].wins};
	}
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	const std::string decoded = Tool("gamestate " + Hex(ObjectBytes(ss, SNAPOBJ_GAME_STATE)));
	for (const std::string& f :
	     {std::string(
	          "\"users\": [{\"handle\": 1, \"type\": 2}, {\"handle\": 2, \"type\": 2}, {\"handle\": 0, \"type\": 255}"),
	      std::string("\"state\": 3"), std::string("\"next_switch\": 12345"), std::string("\"tourney\": [1, -1]"),
	      std::string("\"flag_points\": [0, -3]"), std::string("\"flag_carrier\": [1, -1]"),
	      std::string("\"complete\": true")}) {
		EXPECT_NE(decoded.find(f), std::string::npos) << f << " in " << decoded;
	}
	for (const case_t& c : cases) {
		// The match is on text, so the key order and spacing here must equal the tool's output
		// exactly.
		const std::string player =
		    "{\"frags\": " + std::to_string(c.sentFrags) + ", \"ping\": " + std::to_string(c.sentPing) +
		    ", \"team_frags\": " + std::to_string(c.sentTeamFrags) + ", \"wins\": " + std::to_string(c.sentWins) + "}";
		EXPECT_NE(decoded.find(player), std::string::npos) << player << " in " << decoded;
	}

	cvarSystem->SetCVarBool("developer", true);
	StartClient();
	gameLocal.mpGame.gameState = kuMultiplayerGame::INACTIVE;  // the host's rules shared this process
	// Set after the snapshot was written, so a startFragLimit of 25 can only come from the
	// client's own server info, not from the host's bytes.
	gameLocal.serverInfo.SetInt("si_fragLimit", 25);
	gameLocal.clientLobbyUsers[0] = lobbyUserID_t();
	gameLocal.ClientReadSnapshot(ss);
	EXPECT_EQ(gameLocal.clientLobbyUsers[0], lobbyUserID_t(1, 2)) << "the slots' users come with the state";
	EXPECT_EQ(gameLocal.mpGame.gameState, kuMultiplayerGame::GAMEON);
	EXPECT_EQ(gameLocal.mpGame.startFragLimit, 25);
	EXPECT_NE(kuBoxGame::roles.prints.find("INACTIVE -> GAMEON\n"), std::string::npos);
	// the players this snapshot spawned on the client start with empty scores; the next one fills them
	gameLocal.ClientReadSnapshot(ss);
	EXPECT_EQ(gameLocal.mpGame.playerState[0].fragCount, 400);
	EXPECT_EQ(gameLocal.mpGame.playerState[1].wins, 0);
	EXPECT_EQ(gameLocal.mpGame.nextStateSwitch, 12345);
	cvarSystem->SetCVarBool("developer", false);

	// a state past NEXTGAME, or a cut object, leaves the client's as it was
	Message bad;
	// Eight empty users, each a 32-bit handle of 0 and an 8-bit type of 255, take 40 bytes. The
	// state byte and the zeroed remainder follow them.
	for (int i = 0; i < 8; i++) {
		bad.msg.WriteBits(0, 32);
		bad.msg.WriteBits(255, 8);
	}
	bad.msg.WriteByte(9);
	for (int i = 0; i < 14; i++) {
		bad.msg.WriteLong(0);
	}
	kuSnapShot badState;
	badState.S_AddObject(SNAPOBJ_GAME_STATE, ~0u, reinterpret_cast<const char*>(bad.buffer), bad.msg.GetSize(), "");
	gameLocal.ClientReadSnapshot(badState);
	EXPECT_EQ(gameLocal.mpGame.gameState, kuMultiplayerGame::GAMEON);
	kuSnapShot cut;
	// Twenty bytes hold exactly four of the five-byte users, so slot 1 lies inside the part that
	// did arrive.
	cut.S_AddObject(SNAPOBJ_GAME_STATE, ~0u, reinterpret_cast<const char*>(bad.buffer), 20, "");
	gameLocal.ClientReadSnapshot(cut);
	EXPECT_EQ(gameLocal.clientLobbyUsers[1], lobbyUserID_t()) << "the whole bad object was read";
	// A real user goes back into slot 1, since a partial read would overwrite it with the empty
	// one and so be noticed.
	gameLocal.clientLobbyUsers[1] = lobbyUserID_t(2, 2);
	gameLocal.ClientReadSnapshot(cut);
	EXPECT_EQ(gameLocal.clientLobbyUsers[1], lobbyUserID_t(2, 2)) << "a cut object is not read";
}

TEST_F(MatchStateTest, AJoinerDuringTheCountdownGetsTheStartStateThenTheCountdown) {
	StartHost();
	gameLocal.mpGame.gameState = kuMultiplayerGame::COUNTDOWN;
	gameLocal.mpGame.warmupEndTime = 90000;
	gameLocal.mpGame.matchStartedTime = 500;
	gameLocal.mpGame.startFragLimit = 10;
	// 0x4005 is 16389 in the decoded text. Its top bit is bit 14, the highest that the 15-bit
	// field can carry.
	NetPlayer(1)->powerUpMask = 0x4005;
	NetPlayer(1)->spectating = true;
	net.lobby.sent.clear();
	net.lobby.AddUser(9, "joiner", 3);
	Tick();
	// These point into the lobby's own list, so nothing more may be sent while they are in use.
	std::vector<const sent_t*> toJoiner;
	for (const sent_t& s : net.lobby.sent) {
		if (s.to == "user 9") {
			toJoiner.push_back(&s);
		}
	}
	ASSERT_EQ(toJoiner.size(), 3u);
	EXPECT_EQ(toJoiner[1]->type, GAME_RELIABLE_MESSAGE_STARTSTATE);
	EXPECT_EQ(toJoiner[2]->type, GAME_RELIABLE_MESSAGE_WARMUPTIME);
	const std::string start = Tool("reliable 11 " + Hex(toJoiner[1]->bytes));
	for (const char* f : {"\"state\": 2", "\"start_time\": 500", "\"frag_limit\": 10",
	                      "\"players\": [{\"client\": 0, \"powerups\": 0, \"spectating\": 0}, {\"client\": 1, "
	                      "\"powerups\": 16389, \"spectating\": 1}]",
	                      "\"complete\": true"}) {
		EXPECT_NE(start.find(f), std::string::npos) << f << " in " << start;
	}
	EXPECT_NE(Tool("reliable 12 " + Hex(toJoiner[2]->bytes)).find("\"time\": 90000"), std::string::npos);
}

// Each case sends a seven-byte header (state, time, frag limit) and then three-byte entries: a
// client number, 15 power-up bits and a spectating bit.
TEST_F(MatchStateTest, TheStartStateStopsAtItsEndAndActsOnlyForPlayers) {
	StartHost();
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	ASSERT_NE(NetPlayer(0), nullptr);
	ASSERT_NE(NetPlayer(1), nullptr);
	struct entry_t {
		int client, powerups, spectating;
	};
	struct case_t {
		const char* what;
		std::vector<entry_t> entries;
		bool endMark;
		int mask0, mask1;
		bool spectating1;
	};
	// Client 5 has no player, so its entry is skipped and the next one still counts. Client 9 is
	// no slot at all, so it ends the list and player 1 keeps a mask of 0. In the last case eight
	// entries for player 0 use up the limit before player 1's 32 is reached.
	const case_t cases[] = {
	    {"no other players", {}, true, 0, 0, false},
	    {"both", {{0, 1, 0}, {1, 16, 1}}, true, 1, 16, true},
	    {"an empty slot first", {{5, 7, 1}, {1, 2, 0}}, true, 0, 2, false},
	    {"only bits 0 to 7 give", {{0, 0x7f00, 0}}, true, 0, 0, false},
	    {"no end mark", {{1, 8, 1}}, false, 0, 8, true},
	    {"a number past the slots ends it", {{9, 1, 0}, {1, 16, 1}}, true, 0, 0, false},
	    {"nine entries: the ninth is not read",
	     {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 32, 1}},
	     false,
	     1,
	     0,
	     false},
	};
	for (const case_t& c : cases) {
		// The players carry over from case to case, so what an earlier message gave them has to be
		// cleared first.
		NetPlayer(0)->powerUpMask = 0;
		NetPlayer(1)->powerUpMask = 0;
		NetPlayer(1)->spectating = false;
		Message m;
		m.msg.WriteByte(kuMultiplayerGame::GAMEON);
		m.msg.WriteLong(777);
		// A negative limit shows that the short is read back with its sign.
		m.msg.WriteShort(-2);
		for (const entry_t& e : c.entries) {
			m.msg.WriteByte(e.client);
			m.msg.WriteBits(e.powerups, 15);
			m.msg.WriteBits(e.spectating, 1);
		}
		if (c.endMark) {
			// 8 is one past the last client slot, so it cannot be mistaken for a player's entry.
			m.msg.WriteByte(8);
		}
		gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_STARTSTATE, m.Read());
		EXPECT_EQ(gameLocal.mpGame.matchStartedTime, 777) << c.what;
		EXPECT_EQ(gameLocal.mpGame.startFragLimit, -2) << c.what;
		EXPECT_EQ(NetPlayer(0)->powerUpMask, c.mask0) << c.what;
		EXPECT_EQ(NetPlayer(1)->powerUpMask, c.mask1) << c.what;
		EXPECT_EQ(NetPlayer(1)->spectating, c.spectating1) << c.what;
	}
	// a message cut inside its header changes nothing
	gameLocal.mpGame.matchStartedTime = 1;
	Message cut;
	cut.msg.WriteByte(kuMultiplayerGame::WARMUP);
	gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_STARTSTATE, cut.Read());
	EXPECT_EQ(gameLocal.mpGame.matchStartedTime, 1);
}

TEST_F(MatchStateTest, AchievementUnlocksActOnlyForAPlayerAndAKnownAchievement) {
	StartHost();
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	kuNetBox* box = Spawn("net_quiet");
	ASSERT_GE(box->entityNumber, MAX_CLIENTS);
	struct case_t {
		int client;
		int achievement;
		bool counted;
	};
	// 65 is the highest achievement accepted and 66 the first refused. Clients 8 and 200 lie past
	// the slots, and slot 5 is empty.
	const case_t cases[] = {{1, 65, true},   {1, 66, false}, {1, 255, false}, {8, 3, false},
	                        {200, 3, false}, {5, 3, false},  {0, 0, true}};
	for (const case_t& c : cases) {
		// Without this, the print from an accepted case would still be found in the refused ones
		// after it.
		kuBoxGame::roles.Clear();
		Message m;
		m.msg.WriteByte(c.client);
		m.msg.WriteByte(c.achievement);
		gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK, m.Read());
		EXPECT_EQ(kuBoxGame::roles.prints.find("Client Receiving Achievement\n") != std::string::npos, c.counted)
		    << c.client << " " << c.achievement;
	}
	EXPECT_EQ(NetPlayer(1)->achievementManager.counts[65], 1);
	// player 0 is the host's: its user is not this machine's, so its manager counts nothing here
	EXPECT_EQ(NetPlayer(0)->achievementManager.counts[0], 0);
	// the countdown and match start times arrive whole or not at all
	gameLocal.mpGame.warmupEndTime = 4;
	Message shortTime;
	shortTime.msg.WriteByte(1);
	gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_WARMUPTIME, shortTime.Read());
	EXPECT_EQ(gameLocal.mpGame.warmupEndTime, 4);
}

TEST_F(MatchStateTest, TheReadersSurviveAllocationFailures) {
	StartHost();
	gameLocal.mpGame.gameState = kuMultiplayerGame::GAMEREVIEW;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);
	StartClient();
	gameLocal.ClientReadSnapshot(ss);
	// The body may run many times, so it sets WARMUP itself and builds fresh messages on each run.
	// The snapshot holds GAMEREVIEW, so ending in GAMEON shows that the start state was applied
	// after it. The result is true only once state, start time and player 0's power-up bit have
	// all arrived.
	const int runs = kuTestSweepAllocationFailures([&] {
		gameLocal.mpGame.gameState = kuMultiplayerGame::WARMUP;
		gameLocal.ClientReadSnapshot(ss);
		Message start;
		start.msg.WriteByte(kuMultiplayerGame::GAMEON);
		start.msg.WriteLong(3);
		start.msg.WriteShort(4);
		start.msg.WriteByte(0);
		start.msg.WriteBits(1, 15);
		start.msg.WriteBits(0, 1);
		start.msg.WriteByte(8);
		gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_STARTSTATE, start.Read());
		Message unlock;
		unlock.msg.WriteByte(1);
		unlock.msg.WriteByte(2);
		gameLocal.ProcessReliableMessage(-1, GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK, unlock.Read());
		return gameLocal.mpGame.gameState == kuMultiplayerGame::GAMEON && gameLocal.mpGame.matchStartedTime == 3 &&
		       (NetPlayer(0)->powerUpMask & 1) != 0;
	});
	EXPECT_GE(runs, 1);
}

}  // namespace
