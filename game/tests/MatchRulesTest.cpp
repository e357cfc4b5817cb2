// The match rules on the host, under a scripted clock: each mode from warm-up
// through the countdown and its announcements, play, the frag, time and point
// limits, sudden death, the review and the next warm-up; scoring per mode,
// Last Man lives, flags, team switches and balancing with party mates, the
// tourney queue, wins and losses, respawn and spectate requests and the abort
// check. Message events and announcer sounds are read from what the host
// sends and plays.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/items/Item.h"
#include "game/tests/support/MatchShow.h"
#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;
using mp_t = kuMultiplayerGame;

// The two flag classes are what StartMatch places in a capture the flag map. Their "team" key, 0
// for red and 1 for blue, is the index the tests pass to Flag().
const char* const ruleDefs = R"(
entityDef player_vorkmarine_ctf { "spawnclass" "kuNetPlayer" }
entityDef team_CTF_redflag { "spawnclass" "kuItemTeam" "team" "0" }
entityDef team_CTF_blueflag { "spawnclass" "kuItemTeam" "team" "1" }
)";

// Registered while this constant is initialised, which puts it in place before the tests run.
// googletest owns the environment from here on and deletes it, so nothing in the tests may free
// it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/rules.def", ruleDefs));

// Tests drive the rules by hand: StartMatch builds a host with its map, At sets the clock and runs
// one tick, and what the host sends gathers in net.lobby.sent. Announcer sounds are recorded into
// that same list, so an expected text such as "message 4 -1 -1|sound -1 6 -" also checks the order
// of messages and sounds.
class MatchRulesTest : public NetGameTest {
protected:
	// The rules object belongs to gameLocal, so a test that starts several matches in a loop works
	// on the same one throughout. A value poked into it by hand has to be set again after each
	// StartMatch.
	mp_t& mp = gameLocal.mpGame;
	// The scripted time in milliseconds. At moves it and StartMatch puts it back to 0; tests add
	// to it for "the next tick", as in At(now + 100).
	int now = 0;
	PlayRecorder sounds;

	// A host of the mode with n players: slot i is lobby user i + 1 named "p<i>", on the team and with the party
	// token given (teams 0 and distinct tokens otherwise). Frag limit 3, no time limit, spectators allowed.
	void StartMatch(int mode, int players, const std::vector<int>& teams = {},
	                const std::vector<uint32_t>& tokens = {}) {
		kuBoxGame::roles.multiplayer = true;
		kuBoxGame::roles.server = true;
		net.lobby.host = true;
		// Emptied first because one test may start several matches. The users must be in the lobby
		// before the map is loaded, as the client count is checked against them right after the
		// load.
		net.lobby.users.clear();
		for (int i = 0; i < players; i++) {
			// Slot 0 is the host's own player: its third argument is -1 where the others get 0, 1,
			// 2 and so on, and its user number 1 is the handle signed in below.
			net.lobby.AddUser(i + 1, "p" + std::to_string(i), i == 0 ? -1 : i - 1);
			// Slots past the end of the list get 100, 101, 102 and so on, so that no two players
			// share a party by accident and balancing treats them as strangers.
			net.lobby.users.back().partyToken = i < static_cast<int>(tokens.size()) ? tokens[i] : 100 + i;
		}
		net.signIn.user.localUserHandle = 1;
		// The one player start is at 10 20 30. The test of respawn requests compares a respawned
		// player with this spot, so moving it means changing the numbers there too.
		std::string ents = kuBoxGame::Ent("\"classname\" \"worldspawn\"") +
		                   kuBoxGame::Ent("\"classname\" \"info_player_start\" \"origin\" \"10 20 30\"");
		if (mode == mp_t::GAME_CTF) {
			ents += kuBoxGame::Ent("\"classname\" \"team_CTF_redflag\" \"origin\" \"100 0 0\"") +
			        kuBoxGame::Ent("\"classname\" \"team_CTF_blueflag\" \"origin\" \"-100 0 0\"");
		}
		const std::string map = kuBoxGame::Map("rules", ents);
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, mode, 0);
		ASSERT_EQ(gameLocal.clientCount, players);
		// The players exist only after the load. The team is written straight into the player and
		// not through SwitchToTeam, so this sends no team message and touches no scores. A list
		// shorter than the player count leaves the rest as they spawned.
		for (size_t i = 0; i < teams.size(); i++) {
			NetPlayer(static_cast<int>(i))->team = teams[i];
		}
		// Each call sets these three keys again, so a test that wants another limit has to set it
		// after StartMatch, inside the loop if it has one.
		gameLocal.serverInfo.SetInt("si_fragLimit", 3);
		gameLocal.serverInfo.SetInt("si_timeLimit", 0);
		gameLocal.serverInfo.SetInt("si_spectators", 1);
		now = 0;
		sounds.into = &net.lobby.sent;
		gameLocal.gameSoundWorld = &sounds;
		mp.chatHistorySize = 0;
		mp.chatHistoryIndex = 0;
		// Done last, so that nothing the load and the first spawns sent shows up in a test's first
		// Heard or Sent.
		net.lobby.sent.clear();
	}

	// One tick of the rules at ms.
	void At(int ms) {
		// Both game clocks get the same value before the rules run, so a deadline held against
		// either falls on the tick the test names. Time may also jump: one call far ahead is still
		// a single tick.
		now = ms;
		gameLocal.serverGameTime[1] = ms;
		gameLocal.time = ms;
		mp.Run();
	}
	// Ticks every step ms up to and including ms.
	void RunTo(int ms, int step = 100) {
		// From 0 to 250 with a step of 100 this ticks at 100, 200 and then, through the last
		// branch, at 250. A target at or before the current time runs no tick at all.
		while (now + step <= ms) {
			At(now + step);
		}
		if (now < ms) {
			At(ms);
		}
	}
	// Warm-up, the countdown and the first tick of play.
	void ToGameOn() {
		// Bounded at 400 ticks, which is 40 s of game time, so that a match that never starts
		// fails the assertion below instead of hanging the run. The countdown takes 15 s of that.
		// It starts from the current time, so it also serves for a second round.
		for (int i = 0; i < 400 && mp.gameState != mp_t::GAMEON; i++) {
			At(now + 100);
		}
		ASSERT_EQ(mp.gameState, mp_t::GAMEON);
		// Drops the announcements of the countdown, and the line below drops the remaining
		// messages, so a test sees just what happens in play.
		Heard();
		net.lobby.sent.clear();
	}
	// Takes the message events and sounds out of the list and joins them with "|", so the next
	// call gives just what came after this one. Other messages stay behind: the first test asks
	// Sent for the warm-up time after it has called this.
	std::string Heard() { return TakeHeard(net.lobby.sent); }
	// Goes straight to the rules' PlayerDeath without dealing damage, which is why tests that want
	// the victim to come back set forceRespawn themselves. A killer of -1 passes a null pointer
	// and stands for the world.
	void Kill(int dead, int killer, bool telefrag = false) {
		mp.PlayerDeath(NetPlayer(dead), killer >= 0 ? NetPlayer(killer) : nullptr, telefrag);
	}
	// The reliable messages of a type the host sent, as "<to>:<first byte>".
	std::vector<std::string> Sent(int type) const {
		// Leaves the list as it is, so asking twice gives the same answer until something clears
		// it. A message without a body shows "-" in place of its first byte.
		std::vector<std::string> out;
		for (const sent_t& s : net.lobby.sent) {
			if (s.type == type) {
				out.push_back(s.to + ":" + (s.bytes.empty() ? std::string("-") : std::to_string(s.bytes[0])));
			}
		}
		return out;
	}
	// The entity is deleted before the rules are told, so the player is already gone when they
	// look at who is left. The abort check answers inside this call; callers see the new state
	// without running a tick.
	void Leave(int client) {
		delete gameLocal.entities[client];
		mp.DisconnectClient(client);
	}
	kuItemTeam* Flag(int team) { return mp.GetTeamFlag(team); }
};

// One step of a timeline: at a time, after an optional action, the state and what was heard.
struct step_t {
	int at;
	// Runs before the clock moves, that is, still at the time of the previous step. The first tick
	// after that step is the first one to see its effect.
	std::function<void()> act;
	mp_t::gameState_t state;
	// All that was heard since the previous step, not just on the last tick, so an empty text also
	// proves silence in between.
	const char* heard;
};

TEST_F(MatchRulesTest, ADeathmatchWarmsUpCountsDownPlaysReviewsAndWarmsUpAgain) {
	StartMatch(mp_t::GAME_DM, 2);
	// Switched on for the state traces checked at the end of this test, and off again after them
	// because a cvar outlives the test.
	cvarSystem->SetCVarBool("developer", true);
	NetPlayer(1)->wantSpectate = true;
	// The countdown entered at 1000 lasts 15 s, with announcements 2, 1 and 0 s before its end at
	// 16000. The tick at 16200 sees the third frag; 16200 + 2000 = 18200 is still within the
	// confirmation and 18300 is past it. The review's first own tick is 18400, so 28400 is not yet
	// past its 10 s and 28500 is.
	const step_t steps[] = {
	    {100, nullptr, mp_t::WARMUP, ""},
	    {900, nullptr, mp_t::WARMUP, ""},  // one player who plays is not enough
	    {1000,
	     [&] {
		     NetPlayer(1)->wantSpectate = false;
		     NetPlayer(1)->forceRespawn = true;
	     },
	     mp_t::COUNTDOWN, ""},
	    {13000, nullptr, mp_t::COUNTDOWN, ""},
	    {14000, nullptr, mp_t::COUNTDOWN, "sound -1 3 -"},
	    {15000, nullptr, mp_t::COUNTDOWN, "sound -1 4 -"},
	    {16000, nullptr, mp_t::COUNTDOWN, "sound -1 5 -"},  // the switch is due once the time is past it
	    {16100, nullptr, mp_t::GAMEON, "sound -1 2 -"},
	    {16200,
	     [&] {
		     Kill(1, 0);
		     Kill(1, 0);
		     Kill(1, 0);
	     },
	     mp_t::GAMEON, "message 1 1 0|message 1 1 0|message 1 1 0"},
	    {18200, nullptr, mp_t::GAMEON, ""},  // the leader is confirmed for 2 s
	    {18300, nullptr, mp_t::GAMEREVIEW, "sound 0 0 -|sound 1 1 -|message 7 0 -1"},
	    {28400, nullptr, mp_t::GAMEREVIEW, ""},  // 10 s from the first tick of the review
	    {28500, nullptr, mp_t::WARMUP, ""},
	    {28600, nullptr, mp_t::COUNTDOWN, ""},
	};
	for (const step_t& s : steps) {
		if (s.act) {
			s.act();
		}
		RunTo(s.at);
		EXPECT_EQ(mp.gameState, s.state) << "at " << s.at;
		EXPECT_EQ(Heard(), s.heard) << "at " << s.at;
		if (s.at == 1000) {
			EXPECT_EQ(mp.warmupEndTime, 16000);
			EXPECT_EQ(Sent(GAME_RELIABLE_MESSAGE_WARMUPTIME).size(), 1u);
		}
		if (s.at == 16100) {
			EXPECT_EQ(mp.matchStartedTime, 16100);
			// Sent shows the first byte of the time, which is its low one: 16100 = 62 * 256 + 228.
			EXPECT_EQ(Sent(GAME_RELIABLE_MESSAGE_MATCH_STARTED_TIME), std::vector<std::string>{"all:228"});
			EXPECT_EQ(Sent(GAME_RELIABLE_MESSAGE_RESTART), std::vector<std::string>{"all:0"});
			EXPECT_EQ(mp.startFragLimit, 3);
		}
		if (s.at == 18300) {
			EXPECT_EQ(mp.playerState[0].wins, 1);
			EXPECT_EQ(mp.playerState[1].wins, 0);
			EXPECT_EQ(mp.lastWinner, 0);
			EXPECT_TRUE(NetPlayer(0)->spectating && NetPlayer(1)->spectating) << "everybody watches the review";
		}
		if (s.at == 28500) {
			EXPECT_FALSE(NetPlayer(0)->spectating || NetPlayer(1)->spectating) << "back into play for the warm-up";
		}
	}
	const std::string& prints = kuBoxGame::roles.prints;
	// NEXTGAME never shows in the steps above, because the game enters and leaves it before the
	// check at 28500. The printed trace is where the test can see that it was passed through.
	for (const char* trace : {"INACTIVE -> WARMUP\n", "WARMUP -> COUNTDOWN\n", "COUNTDOWN -> GAMEON\n",
	                          "enter FragLimit timeout, player 0 is leader\n", "GAMEON -> GAMEREVIEW\n",
	                          "GAMEREVIEW -> NEXTGAME\n", "NEXTGAME -> WARMUP\n"}) {
		EXPECT_NE(prints.find(trace), std::string::npos) << trace;
	}
	cvarSystem->SetCVarBool("developer", false);
}

TEST_F(MatchRulesTest, ALeaderTiedWithinTheConfirmationLeadsToSuddenDeathWonByTheNextSingleLeader) {
	StartMatch(mp_t::GAME_DM, 3);
	ToGameOn();
	// The times below count from the first tick of play, so they do not depend on how long the
	// warm-up and countdown took.
	const int start = now;
	// Player 0 reaches 3 at +100 and would be confirmed at +2100. The second action follows that
	// tick, so the tick at +200 finds 3 to 3 and goes to sudden death. There player 1 leads 4 to 3
	// from +3100: +5100 is still being confirmed, and +5200 ends the match.
	const step_t steps[] = {
	    {start + 100,
	     [&] {
		     for (int i = 0; i < 3; i++) {
			     Kill(2, 0);
		     }
	     },
	     mp_t::GAMEON, "message 1 2 0|message 1 2 0|message 1 2 0"},
	    {start + 1500,
	     [&] {
		     for (int i = 0; i < 3; i++) {
			     Kill(2, 1);
		     }
	     },
	     mp_t::SUDDENDEATH, "message 1 2 1|message 1 2 1|message 1 2 1|message 10 -1 -1|message 4 -1 -1|sound -1 6 -"},
	    {start + 3000, nullptr, mp_t::SUDDENDEATH, ""},
	    {start + 3100, [&] { Kill(2, 1); }, mp_t::SUDDENDEATH, "message 1 2 1"},
	    {start + 5100, nullptr, mp_t::SUDDENDEATH, ""},
	    {start + 5200, nullptr, mp_t::GAMEREVIEW, "sound 0 1 -|sound 1 0 -|sound 2 1 -|message 7 1 -1"},
	};
	for (const step_t& s : steps) {
		if (s.act) {
			s.act();
		}
		RunTo(s.at);
		EXPECT_EQ(mp.gameState, s.state) << "at +" << s.at - start;
		EXPECT_EQ(Heard(), s.heard) << "at +" << s.at - start;
	}
	EXPECT_EQ(mp.lastWinner, 1);
}

TEST_F(MatchRulesTest, TheTimeLimitEndsPlayWithTheLeaderOrGoesToSuddenDeathOnATie) {
	struct case_t {
		const char* what;
		int timeLimit;
		int frags0, frags1;
		mp_t::gameState_t state;
		const char* heard;
	};
	// The scores stay below the frag limit of 3, so that the time limit alone can end play here.
	const case_t cases[] = {
	    {"a leader wins", 1, 2, 1, mp_t::GAMEREVIEW, "sound 0 0 -|sound 1 1 -|message 6 -1 -1"},
	    {"a tie", 1, 2, 2, mp_t::SUDDENDEATH, "message 4 -1 -1|sound -1 6 -"},
	    {"no limit", 0, 2, 1, mp_t::GAMEON, ""},
	};
	for (const case_t& c : cases) {
		StartMatch(mp_t::GAME_DM, 2);
		gameLocal.serverInfo.SetInt("si_timeLimit", c.timeLimit);
		ToGameOn();
		mp.playerState[0].fragCount = c.frags0;
		mp.playerState[1].fragCount = c.frags1;
		// The limit is in minutes. One tick short of 60000 ms play goes on, and at exactly 60000
		// it ends: this limit acts when it is reached, while the countdown waits until its time is
		// past.
		At(mp.matchStartedTime + 59900);
		EXPECT_EQ(mp.gameState, mp_t::GAMEON) << c.what;
		At(mp.matchStartedTime + 60000);
		if (c.timeLimit == 0) {
			// With a limit of 0 a single tick two hours into the match must still find play going
			// on.
			At(mp.matchStartedTime + 2 * 3600000);
		}
		EXPECT_EQ(mp.gameState, c.state) << c.what;
		EXPECT_EQ(Heard(), c.heard) << c.what;
	}
}

TEST_F(MatchRulesTest, ATeamMatchCountsDownOnlyWithBothTeamsManned) {
	StartMatch(mp_t::GAME_TDM, 2, {0, 0});
	RunTo(1000);
	EXPECT_EQ(mp.gameState, mp_t::WARMUP);
	// Two different values, so that the check after the switch can tell a reset from a score
	// carried along: player 1 gives up its 9 and starts the empty blue team at 0.
	mp.playerState[0].teamFragCount = 4;
	mp.playerState[1].teamFragCount = 9;
	mp.SwitchToTeam(1, 0, 1);
	EXPECT_EQ(Heard(), "message 9 1 1");
	EXPECT_EQ(net.lobby.users[1].team, 1) << "the lobby keeps the team";
	EXPECT_EQ(net.voiceRegroups, 1);
	EXPECT_EQ(mp.playerState[1].teamFragCount, 0) << "nobody else on blue";
	EXPECT_GT(NetPlayer(1)->health, 0) << "no kill outside play";
	At(1100);
	EXPECT_EQ(mp.gameState, mp_t::COUNTDOWN);

	// during play a switch sends the player through the spectators, ends its camera view and takes the new team's score
	ToGameOn();
	// Player 1 is alone on blue, so this is blue's score, and player 0 has to pick it up when it
	// joins.
	mp.playerState[1].teamFragCount = 6;
	kuNetBox* camera = Spawn("net_quiet");
	NetPlayer(0)->privateCameraView = camera;
	mp.SwitchToTeam(0, 0, 1);
	EXPECT_EQ(mp.playerState[0].teamFragCount, 6);
	EXPECT_TRUE(NetPlayer(0)->spectating && NetPlayer(0)->forceRespawn) << "to the spectators, back at once";
	EXPECT_EQ(NetPlayer(0)->privateCameraView, nullptr);
	ASSERT_EQ(Sent(GAME_RELIABLE_MESSAGE_EVENT).size(), 1u);
	// Sent gives no more than a first byte, so the event is read from the raw message: 32 bits of
	// spawn id, then the event number. The size check above makes sure that the loop finds one and
	// the pointer is not null.
	const sent_t* sent = nullptr;
	for (const sent_t& s : net.lobby.sent) {
		sent = s.type == GAME_RELIABLE_MESSAGE_EVENT ? &s : sent;
	}
	kuBitMsg event;
	event.InitRead(sent->bytes.data(), static_cast<int>(sent->bytes.size()));
	EXPECT_EQ(event.ReadBits(32), gameLocal.GetSpawnId(NetPlayer(0)));
	EXPECT_EQ(event.ReadByte(), kuPlayer::EVENT_ENDPRIVATECAMERA);
	// both are blue now: red is empty, so the match is abandoned
	EXPECT_EQ(mp.gameState, mp_t::GAMEREVIEW);
}

TEST_F(MatchRulesTest, DeathsScorePerMode) {
	struct case_t {
		const char* what;
		int mode;
		mp_t::gameState_t state;
		int dead, killer;
		bool telefrag;
		int startFrags;
		// One value for each client. Clients 0 and 2 are on red and client 1 on blue, and a team
		// score is held by each member: a kill by client 0 in a team mode gives {1, 0, 1}.
		std::vector<int> frags, teamFrags, deaths;
		const char* heard;
	};
	// A suicide or a killed team mate costs the killer a point, and in team modes its team one as
	// well; the death still counts for the victim. In Last Man the count is lives: from 3 each, a
	// kill gives {3, 2, 3}, the victim losing one and the killer gaining none. A telefrag is
	// reported as message 8 in place of the usual 1.
	const case_t cases[] = {
	    {"deathmatch kill",
	     mp_t::GAME_DM,
	     mp_t::GAMEON,
	     1,
	     0,
	     false,
	     0,
	     {1, 0, 0},
	     {0, 0, 0},
	     {0, 1, 0},
	     "message 1 1 0"},
	    {"deathmatch suicide",
	     mp_t::GAME_DM,
	     mp_t::GAMEON,
	     0,
	     0,
	     false,
	     0,
	     {-1, 0, 0},
	     {0, 0, 0},
	     {1, 0, 0},
	     "message 0 0 -1"},
	    {"killed by the world",
	     mp_t::GAME_DM,
	     mp_t::GAMEON,
	     1,
	     -1,
	     false,
	     0,
	     {0, -1, 0},
	     {0, 0, 0},
	     {0, 1, 0},
	     "message 3 1 -1"},
	    {"telefrag",
	     mp_t::GAME_TOURNEY,
	     mp_t::SUDDENDEATH,
	     1,
	     0,
	     true,
	     0,
	     {1, 0, 0},
	     {0, 0, 0},
	     {0, 1, 0},
	     "message 8 1 0"},
	    {"team kill of an enemy",
	     mp_t::GAME_TDM,
	     mp_t::GAMEON,
	     1,
	     0,
	     false,
	     0,
	     {1, 0, 0},
	     {1, 0, 1},
	     {0, 1, 0},
	     "message 1 1 0"},
	    {"team suicide",
	     mp_t::GAME_TDM,
	     mp_t::GAMEON,
	     0,
	     0,
	     false,
	     0,
	     {-1, 0, 0},
	     {-1, 0, -1},
	     {1, 0, 0},
	     "message 0 0 -1"},
	    {"team mate killed",
	     mp_t::GAME_CTF,
	     mp_t::GAMEON,
	     2,
	     0,
	     false,
	     0,
	     {-1, 0, 0},
	     {-1, 0, -1},
	     {0, 0, 1},
	     "message 2 2 0"},
	    {"last man kill",
	     mp_t::GAME_LASTMAN,
	     mp_t::GAMEON,
	     1,
	     0,
	     false,
	     3,
	     {3, 2, 3},
	     {0, 0, 0},
	     {0, 1, 0},
	     "message 1 1 0"},
	    {"last man suicide",
	     mp_t::GAME_LASTMAN,
	     mp_t::GAMEON,
	     0,
	     0,
	     false,
	     3,
	     {2, 3, 3},
	     {0, 0, 0},
	     {1, 0, 0},
	     "message 0 0 -1"},
	    {"nothing in warm-up", mp_t::GAME_DM, mp_t::WARMUP, 1, 0, false, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, ""},
	    {"nothing in the countdown",
	     mp_t::GAME_TDM,
	     mp_t::COUNTDOWN,
	     1,
	     0,
	     false,
	     0,
	     {0, 0, 0},
	     {0, 0, 0},
	     {0, 0, 0},
	     ""},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 3, {0, 1, 0});
		// Set by hand and with no tick afterwards: deaths are scored inside PlayerDeath, so the
		// warm-up and countdown need not be played through.
		mp.gameState = c.state;
		for (int i = 0; i < 3; i++) {
			mp.playerState[i].fragCount = c.startFrags;
		}
		// the player's achievement counts live on across matches
		const int telefrags = NetPlayer(0)->achievementManager.counts[45];
		Kill(c.dead, c.killer, c.telefrag);
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(mp.playerState[i].fragCount, c.frags[i]) << c.what << " client " << i;
			EXPECT_EQ(mp.playerState[i].teamFragCount, c.teamFrags[i]) << c.what << " client " << i;
			EXPECT_EQ(mp.playerState[i].deaths, c.deaths[i]) << c.what << " client " << i;
		}
		EXPECT_EQ(Heard(), c.heard) << c.what;
		EXPECT_EQ(NetPlayer(0)->achievementManager.counts[45] - telefrags, c.telefrag ? 1 : 0) << c.what;
	}

	// power-ups 0 and 1 of the killer complete their achievements; a null victim is only reported
	StartMatch(mp_t::GAME_DM, 2);
	mp.gameState = mp_t::GAMEON;
	NetPlayer(0)->powerUpMask = 3;
	Kill(1, 0);
	EXPECT_EQ(NetPlayer(0)->achievementManager.counts[47], 1);
	EXPECT_EQ(NetPlayer(0)->achievementManager.counts[49], 1);
	// The warnings are compared as a whole list below, so earlier ones have to go first.
	kuBoxGame::roles.Clear();
	mp.PlayerDeath(nullptr, NetPlayer(0), false);
	EXPECT_EQ(kuBoxGame::roles.warnings,
	          std::vector<std::string>{"kuMultiplayerGame::PlayerDeath dead ptr == NULL, kill will not count"});
	EXPECT_EQ(mp.playerState[0].fragCount, 1);

	// the capture scores of the flag
	StartMatch(mp_t::GAME_CTF, 2, {0, 1});
	mp.TeamScore(0, 0, 5);
	EXPECT_EQ(mp.playerState[0].fragCount, 5);
	EXPECT_EQ(mp.playerState[0].teamFragCount, 5);
	EXPECT_EQ(mp.playerState[1].teamFragCount, 0);
	mp.PlayerScoreCTF(1, 2);
	mp.PlayerScoreCTF(8, 2);
	EXPECT_EQ(mp.playerState[1].fragCount, 2);
	// The point counts even though nothing is sent. It comes back as blue's 1 in the "message 16 2
	// 1" that follows red's score.
	mp.TeamScoreCTF(1, 1);
	EXPECT_EQ(Heard(), "") << "no score message outside play";
	mp.gameState = mp_t::GAMEON;
	mp.TeamScoreCTF(0, 2);
	// There are just the teams 0 and 1. A score for team 2 must send nothing and leave both totals
	// as they are.
	mp.TeamScoreCTF(2, 5);
	EXPECT_EQ(Heard(), "message 16 2 1");
	EXPECT_EQ(mp.GetFlagPoints(0), 2);
	EXPECT_EQ(mp.GetFlagPoints(1), 1);
}

TEST_F(MatchRulesTest, LastManPlayersLoseLivesAndSitOutUntilOneIsLeft) {
	StartMatch(mp_t::GAME_LASTMAN, 3);
	// In this mode the frag limit is the number of lives each player starts with.
	gameLocal.serverInfo.SetInt("si_fragLimit", 2);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(mp.playerState[i].fragCount, mp_t::LASTMAN_NOLIVES) << "out of lives until the countdown";
	}
	ToGameOn();
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(mp.playerState[i].fragCount, 2);
		EXPECT_TRUE(NetPlayer(i)->lastManPresent);
	}
	// one life left: back into play
	Kill(1, 0);
	// Stands for the player's request to come back. The rules serve it on the next tick, and that
	// is where they decide between play and the bench.
	NetPlayer(1)->forceRespawn = true;
	At(now + 100);
	EXPECT_FALSE(NetPlayer(1)->spectating);
	EXPECT_FALSE(NetPlayer(1)->lastManOver);
	// none left: out, shown as -20, watching
	Kill(1, 0);
	NetPlayer(1)->forceRespawn = true;
	At(now + 100);
	EXPECT_TRUE(NetPlayer(1)->lastManOver);
	EXPECT_TRUE(NetPlayer(1)->spectating);
	EXPECT_EQ(mp.playerState[1].fragCount, mp_t::LASTMAN_NOLIVES);
	EXPECT_EQ(mp.gameState, mp_t::GAMEON);
	// the last rival loses its lives: the survivor wins after the confirmation
	Kill(2, 0);
	Kill(2, 0);
	Heard();
	At(now + 100);
	EXPECT_EQ(mp.gameState, mp_t::GAMEON);
	// One jump past the 2 s of confirmation that began on the tick before. A jump of exactly 2000
	// would still find the match in play.
	At(now + 2100);
	EXPECT_EQ(mp.gameState, mp_t::GAMEREVIEW);
	EXPECT_EQ(Heard(), "sound 0 0 -|sound 1 1 -|sound 2 1 -|message 7 0 -1");
}

TEST_F(MatchRulesTest, LastManGivesEveryoneLeftAnotherLifeWhenTheLeaderLosesTheLead) {
	StartMatch(mp_t::GAME_LASTMAN, 3);
	gameLocal.serverInfo.SetInt("si_fragLimit", 1);
	ToGameOn();
	Kill(1, 0);
	Kill(2, 0);
	At(now + 100);
	ASSERT_NE(mp.fragLimitTimeout, 0) << "player 0 leads with the others at 0";
	Kill(0, -1);  // the world takes the leader's last life: a three-way tie at 0
	Heard();
	At(now + 100);
	EXPECT_EQ(mp.gameState, mp_t::SUDDENDEATH);
	EXPECT_EQ(Heard(), "message 10 -1 -1|message 4 -1 -1|sound -1 6 -");
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(NetPlayer(i)->lastManPlayAgain) << i;
	}
	// the extra life brings a player back once
	NetPlayer(1)->forceRespawn = true;
	At(now + 100);
	EXPECT_FALSE(NetPlayer(1)->spectating);
	EXPECT_FALSE(NetPlayer(1)->lastManOver);
	EXPECT_FALSE(NetPlayer(1)->lastManPlayAgain);
	// The respawn above has used up lastManPlayAgain, so the same request now puts the player out.
	NetPlayer(1)->forceRespawn = true;
	At(now + 100);
	EXPECT_TRUE(NetPlayer(1)->lastManOver);
}

TEST_F(MatchRulesTest, TheLastOfTwoPlayersOutTogetherIsReturnedToPlay) {
	StartMatch(mp_t::GAME_LASTMAN, 2);
	gameLocal.serverInfo.SetInt("si_fragLimit", 1);
	ToGameOn();
	Kill(0, -1);
	Kill(1, -1);
	NetPlayer(0)->forceRespawn = true;
	NetPlayer(1)->forceRespawn = true;
	At(now + 100);
	EXPECT_TRUE(NetPlayer(0)->lastManOver && NetPlayer(1)->lastManOver);
	EXPECT_TRUE(NetPlayer(0)->spectating);
	EXPECT_FALSE(NetPlayer(1)->spectating) << "nobody else was left to play";
	// Coming back this way gives no life: the count stays at the mark for a player who is out.
	EXPECT_EQ(mp.playerState[1].fragCount, mp_t::LASTMAN_NOLIVES);
}

TEST_F(MatchRulesTest, CaptureTheFlagEndsOnPointsOrInSuddenDeathAndReturnsTheFlags) {
	StartMatch(mp_t::GAME_CTF, 2, {0, 1});
	gameLocal.serverInfo.SetInt("si_fragLimit", 2);
	ToGameOn();
	ASSERT_NE(Flag(0), nullptr) << "the flags of the restarted map are found";
	ASSERT_NE(Flag(1), nullptr);
	// The states run 0 at its base, 1 carried, 2 dropped and 3 for no such flag, the last shown
	// with team 2, which does not exist.
	EXPECT_EQ(mp.GetFlagStatus(0), 0);
	Flag(0)->carried = true;
	EXPECT_EQ(mp.GetFlagStatus(0), 1);
	Flag(1)->dropped = true;
	EXPECT_EQ(mp.GetFlagStatus(1), 2);
	EXPECT_EQ(mp.GetFlagStatus(2), 3);

	mp.TeamScoreCTF(0, 2);
	mp.TeamScoreCTF(1, 2);
	Heard();
	At(now + 100);
	EXPECT_EQ(mp.gameState, mp_t::GAMEON) << "equal scores at the limit play on";
	// Now 3 to 2. The match ends on the very next tick, without the 2 s of confirmation a
	// deathmatch leader has to hold out.
	mp.TeamScoreCTF(1, 1);
	Heard();
	At(now + 100);
	EXPECT_EQ(mp.gameState, mp_t::GAMEREVIEW);
	EXPECT_EQ(Heard(), "sound 0 1 -|sound 1 0 -|message 11 1 -1");
	EXPECT_EQ(mp.playerState[1].wins, 1);
	// lastWinner names a client. A team's victory is counted in the wins of its players and leaves
	// it at -1.
	EXPECT_EQ(mp.lastWinner, -1);

	// the next round starts with both flags at their bases
	mp.flagCarrier[0] = 1;
	// The tick at +100 starts the 10 s of review, +10100 is not yet past them and +10200 is, so
	// this stops on the first tick of the new warm-up.
	RunTo(now + 10200);
	EXPECT_EQ(mp.gameState, mp_t::WARMUP);
	EXPECT_FALSE(Flag(0)->carried);
	EXPECT_FALSE(Flag(1)->dropped);
	EXPECT_EQ(mp.flagCarrier[0], -1);
	EXPECT_EQ(mp.GetFlagPoints(0), 0);

	// a tie at the time limit goes to sudden death; the first different score ends it
	gameLocal.serverInfo.SetInt("si_timeLimit", 1);
	ToGameOn();
	At(mp.matchStartedTime + 60000);
	EXPECT_EQ(mp.gameState, mp_t::SUDDENDEATH);
	mp.TeamScoreCTF(0, 1);
	Heard();
	At(now + 100);
	EXPECT_EQ(mp.gameState, mp_t::GAMEREVIEW);
	EXPECT_EQ(Heard(), "sound 0 0 -|sound 1 1 -|message 11 0 -1");
}

TEST_F(MatchRulesTest, AnAbandonedCaptureTheFlagMatchWithEqualScoresHasNoWinner) {
	StartMatch(mp_t::GAME_CTF, 2, {0, 1});
	ToGameOn();
	Leave(1);
	EXPECT_EQ(mp.gameState, mp_t::GAMEREVIEW);
	EXPECT_EQ(Heard(), "message 17 1 -1") << "no win or lose sound";
	EXPECT_EQ(mp.lastWinner, -1);
	EXPECT_EQ(mp.playerState[0].wins, 0);
}

TEST_F(MatchRulesTest, FlagsAreFoundOnTheirOwnAndNeverFromAnEarlierMap) {
	StartMatch(mp_t::GAME_CTF, 2, {0, 1});
	kuItemTeam* red = Flag(0);
	ASSERT_NE(red, nullptr);
	delete red;
	EXPECT_EQ(Flag(0), nullptr) << "a removed flag is not kept";
	EXPECT_NE(Flag(1), nullptr) << "a missing red flag leaves the blue one found";
	EXPECT_EQ(mp.GetFlagStatus(0), 3);

	// carriers: the last one in client order, with a warning for a second
	NetPlayer(0)->carryingFlag = true;
	// The argument is the carrier's own team, not that of the flag. mp.flagCarrier goes the other
	// way: further down, entry 1 holds client 0, a red player with the blue flag.
	EXPECT_EQ(mp.GetFlagCarrier(0), 0);
	NetPlayer(1)->team = 0;
	NetPlayer(1)->carryingFlag = true;
	kuBoxGame::roles.Clear();
	EXPECT_EQ(mp.GetFlagCarrier(0), 1);
	EXPECT_EQ(kuBoxGame::roles.warnings, std::vector<std::string>{"BUG: more than one flag carrier on red team"});
	EXPECT_EQ(mp.GetFlagCarrier(1), -1);

	// a player switching teams drops the flag it carries
	NetPlayer(1)->team = 1;
	NetPlayer(0)->carryingFlag = true;
	Flag(1)->carried = true;
	mp.flagCarrier[1] = 0;
	mp.SwitchToTeam(0, 0, 1);
	EXPECT_FALSE(NetPlayer(0)->carryingFlag);
	EXPECT_TRUE(Flag(1)->dropped);
	EXPECT_EQ(mp.flagCarrier[1], -1);
	// a return is announced only while flag messages are on
	Heard();
	Flag(1)->Return(NetPlayer(1));
	EXPECT_EQ(Heard(), "");
	mp.gameState = mp_t::WARMUP;
	Flag(1)->dropped = true;
	Flag(1)->Return(NetPlayer(1));
	EXPECT_FALSE(Flag(1)->dropped);
	// the rules' return names no player, and both teams hear it
	EXPECT_EQ(Heard(), "sound 0 9 -|sound 1 9 -|message 14 1 -1");

	// outside capture the flag there are no flags
	StartMatch(mp_t::GAME_TDM, 2);
	EXPECT_EQ(mp.GetFlagStatus(0), 3);
	EXPECT_EQ(mp.GetTeamFlag(1), nullptr);
}

TEST_F(MatchRulesTest, BalancingMovesHalfTheDifferenceKeepingPartiesTogether) {
	struct case_t {
		const char* what;
		std::vector<int> teams;
		std::vector<uint32_t> tokens;
		std::vector<int> spectators;
		std::vector<int> after;
	};
	// Half the difference is rounded down: 5 to 2 moves one, 6 to 2 moves two, 4 to 3 moves none.
	// Without parties the lowest clients go first. Client 3 jumps the queue because its token 7 is
	// also client 5's on blue; clients 0 and 1 with token 9 are passed over for 2 and 3. With two
	// spectators, 5 to 1 counts as 3 to 1, and client 2 moves.
	const case_t cases[] = {
	    {"5 to 2 moves one", {0, 0, 0, 0, 0, 1, 1}, {}, {}, {1, 0, 0, 0, 0, 1, 1}},
	    {"6 to 2 moves two", {0, 0, 0, 0, 0, 0, 1, 1}, {}, {}, {1, 1, 0, 0, 0, 0, 1, 1}},
	    {"4 to 3 stays", {0, 0, 0, 0, 1, 1, 1}, {}, {}, {0, 0, 0, 0, 1, 1, 1}},
	    {"blue bigger", {1, 1, 1, 0}, {}, {}, {0, 1, 1, 0}},
	    {"a party mate on the smaller team goes first",
	     {0, 0, 0, 0, 0, 1, 1},
	     {1, 2, 3, 7, 4, 7, 5},
	     {},
	     {0, 0, 0, 1, 0, 1, 1}},
	    {"a party together on the bigger team moves last",
	     {0, 0, 0, 0, 0, 0, 1, 1},
	     {9, 9, 1, 2, 3, 4, 5, 6},
	     {},
	     {0, 0, 1, 1, 0, 0, 1, 1}},
	    {"only the party left", {0, 0, 0, 1}, {9, 9, 9, 1}, {}, {1, 0, 0, 1}},
	    {"spectators neither count nor move", {0, 0, 0, 0, 0, 1}, {}, {0, 1}, {0, 0, 1, 0, 0, 1}},
	};
	for (const case_t& c : cases) {
		StartMatch(mp_t::GAME_TDM, static_cast<int>(c.teams.size()), c.teams, c.tokens);
		for (int s : c.spectators) {
			NetPlayer(s)->wantSpectate = true;
		}
		mp.gameState = mp_t::WARMUP;
		mp.BalanceTeams();
		for (size_t i = 0; i < c.teams.size(); i++) {
			EXPECT_EQ(NetPlayer(static_cast<int>(i))->team, c.after[i]) << c.what << " client " << i;
		}
	}
	// in play the moved player is sent to the spectators to come back at once, and is told of its new team
	StartMatch(mp_t::GAME_TDM, 4, {0, 0, 0, 1});
	ToGameOn();
	EXPECT_EQ(NetPlayer(0)->team, 1) << "balanced every tick of play";
	// the match's start spawns each player onto the smaller team: no trip through the spectators is needed
	EXPECT_FALSE(NetPlayer(0)->spectating);
	// and at a map restart, which also ends the match
	NetPlayer(0)->team = 0;
	// Gives the last check below something to find: a kill on the switch would take this health
	// away.
	NetPlayer(0)->health = 100;
	Heard();
	mp.MapRestart();
	EXPECT_EQ(mp.gameState, mp_t::WARMUP);
	EXPECT_EQ(mp.nextState, mp_t::INACTIVE);
	EXPECT_EQ(NetPlayer(0)->team, 1);
	EXPECT_EQ(Heard(), "message 9 0 1");
	EXPECT_GT(NetPlayer(0)->health, 0) << "no kill in warm-up";
}

TEST_F(MatchRulesTest, TheTourneyWinnerKeepsItsSlotAndTheLongestWaitingChallengerPlays) {
	StartMatch(mp_t::GAME_TOURNEY, 4);
	// Clients 1 and 3 share the earliest join and take the two slots. On the bench, client 2 at
	// 200 has waited longer than client 0 at 300 and so becomes the next challenger.
	const int joined[] = {300, 100, 200, 100};
	for (int i = 0; i < 4; i++) {
		NetPlayer(i)->jointime = joined[i];
		NetPlayer(i)->forceRespawn = true;
	}
	kuBoxGame::roles.Clear();
	At(100);
	// equal ranks: the earliest join, and of equal joins the later client
	EXPECT_EQ(mp.tourneyPlayer[0], 3);
	EXPECT_EQ(mp.tourneyPlayer[1], 1);
	EXPECT_NE(kuBoxGame::roles.prints.find("TOURNEY :> Player 1: 3 Player 2: 1 \n"), std::string::npos);
	EXPECT_EQ(mp.gameState, mp_t::COUNTDOWN);
	ToGameOn();
	EXPECT_TRUE(NetPlayer(0)->spectating && NetPlayer(2)->spectating) << "the bench watches";
	EXPECT_FALSE(NetPlayer(1)->spectating || NetPlayer(3)->spectating);
	EXPECT_EQ(NetPlayer(0)->tourneyRank, 1);
	EXPECT_EQ(NetPlayer(1)->tourneyRank, 0);

	for (int i = 0; i < 3; i++) {
		Kill(1, 3);
	}
	Heard();
	At(now + 100);
	At(now + 2100);
	ASSERT_EQ(mp.gameState, mp_t::GAMEREVIEW);
	EXPECT_EQ(Heard(), "sound 1 1 -|sound 3 0 -|message 7 3 -1") << "only the two in the round hear the result";
	EXPECT_EQ(mp.lastWinner, 3);

	net.lobby.sent.clear();
	RunTo(now + 10200);
	EXPECT_EQ(mp.gameState, mp_t::WARMUP);
	EXPECT_EQ(mp.tourneyPlayer[0], 3);
	EXPECT_EQ(mp.tourneyPlayer[1], 2) << "rank 1 and the earlier join of the two on the bench";
	EXPECT_FALSE(NetPlayer(2)->spectating);
	EXPECT_TRUE(NetPlayer(0)->spectating && NetPlayer(1)->spectating);
	// Lobby users are numbered one above clients: client 0 is told place 1 and client 1, who has
	// just lost, place 2. The two in the slots are sent nothing.
	EXPECT_EQ(Sent(GAME_RELIABLE_MESSAGE_TOURNEYLINE), (std::vector<std::string>{"user 1:1", "user 2:2"}));
}

TEST_F(MatchRulesTest, TheTourneyLineGivesPlacesByRankAndNoneToASharedRank) {
	StartMatch(mp_t::GAME_TOURNEY, 7);
	mp.tourneyPlayer[0] = 4;
	mp.tourneyPlayer[1] = 5;
	// Clients 4 and 5 hold the slots and client 6 wants to spectate, so their ranks must not
	// count. Of the rest the highest rank comes first: client 0 with 2 gets place 1 and client 3
	// with 0 gets place 3. Clients 1 and 2 share rank 1; the first of them gets place 2 and the
	// other no message.
	const int ranks[] = {2, 1, 1, 0, 9, 9, 5};
	for (int i = 0; i < 7; i++) {
		NetPlayer(i)->tourneyRank = ranks[i];
	}
	NetPlayer(6)->wantSpectate = true;
	mp.UpdateTourneyLine();
	EXPECT_EQ(Sent(GAME_RELIABLE_MESSAGE_TOURNEYLINE), (std::vector<std::string>{"user 1:1", "user 2:2", "user 4:3"}));
}

TEST_F(MatchRulesTest, TheAbortCheckEndsAMatchThatLostItsPlayers) {
	struct case_t {
		const char* what;
		int mode;
		mp_t::gameState_t state;
		std::function<void()> act;
		mp_t::gameState_t after;
	};
	const case_t cases[] = {
	    {"deathmatch player leaves", mp_t::GAME_DM, mp_t::GAMEON, [&] { Leave(1); }, mp_t::GAMEREVIEW},
	    {"countdown player wants to spectate", mp_t::GAME_DM, mp_t::COUNTDOWN,
	     [&] {
		     NetPlayer(1)->wantSpectate = true;
		     At(now + 100);
	     },
	     mp_t::GAMEREVIEW},
	    {"warm-up player leaves", mp_t::GAME_DM, mp_t::WARMUP, [&] { Leave(1); }, mp_t::WARMUP},
	    {"tourney slot player leaves", mp_t::GAME_TOURNEY, mp_t::SUDDENDEATH, [&] { Leave(0); }, mp_t::GAMEREVIEW},
	    {"tourney warm-up empties the slot", mp_t::GAME_TOURNEY, mp_t::WARMUP, [&] { Leave(0); }, mp_t::WARMUP},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 2);
		mp.gameState = c.state;
		mp.nextState = c.state == mp_t::COUNTDOWN ? mp_t::GAMEON : mp_t::INACTIVE;
		// So far ahead that the pending switch cannot fall due during the test. A change of state
		// can then come from the action alone.
		mp.nextStateSwitch = 1000000000;
		mp.tourneyPlayer[0] = 0;
		mp.tourneyPlayer[1] = 1;
		mp.lastWinner = 1;
		c.act();
		EXPECT_EQ(mp.gameState, c.after) << c.what;
		if (c.mode == mp_t::GAME_TOURNEY && c.after == mp_t::WARMUP) {
			EXPECT_EQ(mp.tourneyPlayer[0], -1) << c.what;
			EXPECT_EQ(mp.tourneyPlayer[1], 1) << c.what;
		}
		if (c.after == mp_t::GAMEREVIEW) {
			// A countdown has its switch to play pending. If that survived the abort, it could
			// still start a match without enough players.
			EXPECT_NE(mp.nextState, mp_t::GAMEON) << c.what << ": the pending switch is dropped";
		}
	}
	StartMatch(mp_t::GAME_DM, 3);
	mp.lastWinner = 2;
	Leave(2);
	EXPECT_EQ(mp.lastWinner, -1) << "a winner who left is forgotten";
}

TEST_F(MatchRulesTest, RespawnAndSpectateRequestsFollowTheStateAndMode) {
	struct case_t {
		const char* what;
		int mode;
		mp_t::gameState_t state;
		bool confirming, leader, wantSpectate;
		bool spectatingAfter;
	};
	const case_t cases[] = {
	    {"play", mp_t::GAME_DM, mp_t::GAMEON, false, false, false, false},
	    {"team warm-up", mp_t::GAME_TDM, mp_t::WARMUP, false, false, false, false},
	    {"review: no respawn", mp_t::GAME_DM, mp_t::GAMEREVIEW, false, false, false, true},
	    {"sudden death while confirming", mp_t::GAME_DM, mp_t::SUDDENDEATH, true, true, false, true},
	    {"sudden death, not leading", mp_t::GAME_DM, mp_t::SUDDENDEATH, false, false, false, true},
	    {"sudden death, leading", mp_t::GAME_DM, mp_t::SUDDENDEATH, false, true, false, false},
	    {"team sudden death", mp_t::GAME_CTF, mp_t::SUDDENDEATH, false, false, false, false},
	    {"a wish to spectate wins", mp_t::GAME_DM, mp_t::GAMEON, false, false, true, true},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 3, {0, 1, 1});
		mp.gameState = c.state;
		mp.nextState = mp_t::INACTIVE;
		// Far enough ahead that the confirmation is still open on the single tick this case runs.
		mp.fragLimitTimeout = c.confirming ? now + 100000 : 0;
		mp.playerState[2].fragCount = 5;
		kuNetPlayer* p = NetPlayer(2);
		// Players start on the opposite side from their wish: one who wants to spectate starts in
		// play, the others start out watching. A player still watching afterwards was therefore
		// refused, unless it had asked for that.
		p->spectating = !c.wantSpectate;
		p->isLeader = c.leader;
		p->wantSpectate = c.wantSpectate;
		p->forceRespawn = true;
		// Away from the player start, so that standing at 10 20 afterwards proves the rules moved
		// the player.
		p->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
		Heard();
		At(now + 100);
		EXPECT_EQ(p->spectating, c.spectatingAfter) << c.what;
		if (!c.spectatingAfter) {
			EXPECT_FALSE(p->forceRespawn) << c.what << ": the request is served";
			// 5 over a spawn point, from where the spawn's own think has it fall through its tick of 100 ms
			// (the spot floats: the room's floor is far below)
			const kuVec3 at = p->GetPhysics()->GetOrigin();
			EXPECT_EQ(kuVec3(at.x, at.y, 0), kuVec3(10, 20, 0)) << c.what << ": at a spawn point";
			EXPECT_TRUE(at.z > 25.0f && at.z < 35.0f) << c.what << ": falling from 5 over it, at " << at.z;
		}
		if (c.wantSpectate) {
			// The 5 set above is lost on going to the spectators.
			EXPECT_EQ(mp.playerState[2].fragCount, 0) << c.what;
		}
	}
	// back from spectating, a team player takes the emptier team (its own on a tie); the ping is the lobby's
	StartMatch(mp_t::GAME_TDM, 3, {0, 0, 0});
	net.lobby.users[1].qos = 1500;
	mp.gameState = mp_t::GAMEON;
	NetPlayer(2)->spectating = true;
	NetPlayer(2)->forceRespawn = true;
	At(now + 100);
	EXPECT_EQ(NetPlayer(2)->team, 1);
	EXPECT_EQ(mp.playerState[1].ping, 1500);
}

TEST_F(MatchRulesTest, TheEndOfAMatchUploadsRankedResultsAndRewardsPlayersWhoNeverDied) {
	struct case_t {
		const char* what;
		int mode;
		uint8_t matchFlags;
		std::vector<int> deaths, frags;
		std::vector<int> rewarded;
		int flushes;
	};
	// The reward needs no deaths and a part in the match: client 1 misses it in the first row
	// through its one death, client 2 in the tourney because it holds no slot, and client 0 in
	// Last Man because it is out of lives. The ranked row alone uploads the leaderboards.
	const case_t cases[] = {
	    {"ranked deathmatch", mp_t::GAME_DM, 0x04, {0, 1, 0}, {1, 1, 1}, {1, 0, 1}, 1},
	    {"unranked", mp_t::GAME_DM, 0x02, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0},
	    {"tourney counts its pair", mp_t::GAME_TOURNEY, 0, {0, 0, 0}, {1, 1, 1}, {1, 1, 0}, 0},
	    {"last man out of lives", mp_t::GAME_LASTMAN, 0, {0, 0, 0}, {mp_t::LASTMAN_NOLIVES, 0, 2}, {0, 1, 1}, 0},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 3);
		net.lobby.parms.matchFlags = c.matchFlags;
		net.leaderboardFlushes = 0;
		mp.tourneyPlayer[0] = 0;
		mp.tourneyPlayer[1] = 1;
		for (int i = 0; i < 3; i++) {
			mp.playerState[i].deaths = c.deaths[i];
			mp.playerState[i].fragCount = c.frags[i];
		}
		// the local player counts its reward; a remote player's goes to its client
		net.signIn.user.profile.ClearAchievement(48);
		const int counted = NetPlayer(0)->achievementManager.counts[48];
		net.lobby.sent.clear();
		mp.GameHasBeenWon();
		for (int i = 0; i < 3; i++) {
			int reported = 0;
			if (i == 0) {
				reported = NetPlayer(0)->achievementManager.counts[48] - counted;
			} else {
				for (const kuNet::sent_t& sent : net.lobby.sent) {
					// The message holds the client and then the achievement number, 48. Matches
					// are added up, so a reward sent twice would show as 2 and fail.
					reported += sent.type == GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK &&
					            sent.bytes == std::vector<uint8_t>{(uint8_t)i, 48};
				}
			}
			EXPECT_EQ(reported, c.rewarded[i]) << c.what << " client " << i;
		}
		EXPECT_EQ(net.leaderboardFlushes, c.flushes) << c.what;
	}
}

TEST_F(MatchRulesTest, PlayerStatsAndLookUpsStayInsideTheirTables) {
	StartMatch(mp_t::GAME_TDM, 3, {1, 0, 0});
	mp.playerState[0].fragCount = 7;
	mp.playerState[0].teamFragCount = -3;
	delete gameLocal.entities[1];
	struct case_t {
		int client;
		int len;
		const char* text;
	};
	// A length of 5 leaves room for four characters and the terminator, hence "team". Clients -1
	// and 8 are outside the table, 1 has just lost its entity and 3 never joined. For all four the
	// "stale" text must be replaced by an empty one.
	const case_t cases[] = {
	    {0, 64, "team=1 score=7 tks=-3"}, {0, 5, "team"}, {-1, 64, ""}, {1, 64, ""}, {3, 64, ""}, {8, 64, ""},
	};
	for (const case_t& c : cases) {
		char buffer[64] = "stale";
		gameLocal.GetClientStats(c.client, buffer, c.len);
		EXPECT_STREQ(buffer, c.text) << c.client << " in " << c.len;
	}
	EXPECT_STREQ(mp.GetTeamName(-5), "#str_02499");
	EXPECT_STREQ(mp.GetTeamName(7), "#str_02500");
	EXPECT_STREQ(mp.GetSkinName(99), "skins/characters/player/marine_mp_orange");
	EXPECT_EQ(mp.GetSkinColor(-1), kuVec3(0.25f, 0.25f, 0.25f));

	struct flagMsg_t {
		mp_t::gameState_t state;
		bool on;
	};
	for (const flagMsg_t& f :
	     {flagMsg_t{mp_t::WARMUP, true}, flagMsg_t{mp_t::COUNTDOWN, false}, flagMsg_t{mp_t::GAMEON, true},
	      flagMsg_t{mp_t::SUDDENDEATH, true}, flagMsg_t{mp_t::GAMEREVIEW, false}}) {
		mp.gameState = f.state;
		EXPECT_EQ(mp.IsFlagMsgOn(), f.on) << f.state;
	}
	mp.gameState = mp_t::GAMEON;
	// This switch wins over the state: play would have the messages on, as the loop above shows.
	mp.SetFlagMsg(false);
	EXPECT_FALSE(mp.IsFlagMsgOn());
}

TEST_F(MatchRulesTest, ASpectateRequestIsSentOnlyWhenSpectatorsAreAllowed) {
	StartMatch(mp_t::GAME_DM, 2);
	// With the server role off, the request travels as a message to the host, which is what lets
	// Sent see it.
	kuBoxGame::roles.server = false;  // the local client's own request
	gameLocal.serverInfo.SetInt("si_spectators", 0);
	mp.ToggleSpectate();
	EXPECT_EQ(mp.chatHistorySize, 1);
	// The index has already moved on past the new line, so the entry is one back, wrapped to the
	// size of the ring.
	EXPECT_EQ(mp.chatHistory[(mp.chatHistoryIndex - 1) % mp_t::NUM_CHAT_NOTIFY].line, "#str_06747");
	EXPECT_TRUE(Sent(GAME_RELIABLE_MESSAGE_SPECTATE).empty());
	gameLocal.serverInfo.SetInt("si_spectators", 1);
	mp.ToggleSpectate();
	NetPlayer(0)->spectating = true;
	// Even with the key gone the player may ask to leave the spectators. The first byte tells the
	// two requests apart: 1 to go there, 0 to come back.
	gameLocal.serverInfo.Delete("si_spectators");
	mp.ToggleSpectate();  // leaving the spectators is always asked for
	EXPECT_EQ(Sent(GAME_RELIABLE_MESSAGE_SPECTATE), (std::vector<std::string>{"host:1", "host:0"}));
}

TEST_F(MatchRulesTest, AJoinerStartsOnRedWithFreshScoresItsJoinTimeAndRank) {
	struct case_t {
		int mode;
		mp_t::gameState_t state;
		int rank, frags;
	};
	// Joining a tourney in play means rank 1, behind nobody only in warm-up, where it is 0.
	// Joining Last Man in play means no lives, so the joiner sits out until the next match.
	const case_t cases[] = {
	    {mp_t::GAME_TOURNEY, mp_t::GAMEON, 1, 0},
	    {mp_t::GAME_TOURNEY, mp_t::WARMUP, 0, 0},
	    {mp_t::GAME_LASTMAN, mp_t::GAMEON, 0, mp_t::LASTMAN_NOLIVES},
	    {mp_t::GAME_TDM, mp_t::SUDDENDEATH, 0, 0},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 2, {1, 1});
		mp.gameState = c.state;
		// Every value is nonzero, so that a count the spawn forgot to reset would show up below.
		mp.playerState[1] = {5, 6, 7, 8, 9};
		NetPlayer(1)->tourneyRank = 4;
		// This is the clock the join time has to match, and later the tourney orders players of
		// equal rank by it.
		gameLocal.serverGameTime[1] = 5000;
		mp.SpawnPlayer(1);
		EXPECT_EQ(NetPlayer(1)->team, 0) << c.mode;
		EXPECT_EQ(NetPlayer(1)->jointime, 5000) << c.mode;
		EXPECT_EQ(NetPlayer(1)->tourneyRank, c.rank) << c.mode;
		EXPECT_EQ(mp.playerState[1].fragCount, c.frags) << c.mode;
		EXPECT_EQ(mp.playerState[1].wins, 0) << c.mode;
		EXPECT_EQ(mp.playerState[1].deaths, 0) << c.mode;
	}
}

}  // namespace
