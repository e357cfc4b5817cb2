// What players read and hear of a match: the five-line chat and its fading
// under a scripted wall clock, text and voice chat audiences, match events as
// lines of a test language file, announcer sounds, the HUD clock and panel,
// scoreboard rows and information line, spectator texts, and the say, sayTeam
// and testid commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "game/items/Item.h"
#include "game/tests/support/MatchShow.h"
#include "game/tests/support/NetGame.h"
#include "game/world/Misc.h"
#include "kulib/CmdArgs.h"
#include "kulib/CmdSystem.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "swf/SWF.h"
#include "swf/SWFDisplayEntry.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"

namespace {

using namespace kuNet;
using mp_t = kuMultiplayerGame;

// Entity definitions the test maps need beyond the defaults. The spawn classes make players
// kuNetPlayer, whose extra fields the tests read, and give each flag its team number: 0 is red and
// 1 is blue, the same numbers the tests put into a player's team.
const char* const showDefs = R"(
entityDef player_vorkmarine_ctf { "spawnclass" "kuNetPlayer" }
entityDef team_CTF_redflag { "spawnclass" "kuItemTeam" "team" "0" }
entityDef team_CTF_blueflag { "spawnclass" "kuItemTeam" "team" "1" }
entityDef info_location { "spawnclass" "kuLocationEntity" }
)";

// A small dictionary in which nearly every id has its own wording, so an expected text also shows
// which id was looked up. The team names sit under two pairs of ids in opposite order: 02499 and
// 02500 are Red and Blue, 11110 and 11111 are Blue and Red. Id 99001 mixes %d with four %s for the
// testid test.
const char* const language = R"({
	"#str_04293"	"%s suicided"
	"#str_04292"	"%s was killed by %s"
	"#str_04291"	"%s was team-killed by %s"
	"#str_04289"	"%s died"
	"#str_04287"	"Sudden death"
	"#str_04285"	"%s spectates"
	"#str_04284"	"Time is up"
	"#str_04283"	"%s is the last one standing"
	"#str_04282"	"%s team wins"
	"#str_04281"	"%s wins"
	"#str_04290"	"%s was telefragged by %s"
	"#str_04280"	"%s joined %s"
	"#str_02499"	"Red"
	"#str_02500"	"Blue"
	"#str_06732"	"The leader lost the lead"
	"#str_11100"	"%s team captured the most"
	"#str_11110"	"Blue"
	"#str_11111"	"Red"
	"#str_11101"	"%s took their flag"
	"#str_11102"	"%s took our flag"
	"#str_11103"	"Their flag is down"
	"#str_11104"	"Our flag is down"
	"#str_11105"	"The %s flag is home"
	"#str_11120"	"%s returned their flag"
	"#str_11121"	"%s returned our flag"
	"#str_11122"	"%s captured their flag"
	"#str_11123"	"%s captured our flag"
	"#str_11107"	"Red %d Blue %d"
	"#str_11604"	"%s left"
	"#str_04246"	"Spectating"
	"#str_04247"	"Ready"
	"#str_06736"	"Out"
	"#str_07003"	" - not in line"
	"#str_07004"	" - next in line"
	"#str_07005"	" - second in line"
	"#str_07006"	" - place %d in line"
	"#str_07007"	"Out of lives"
	"#str_07008"	"Following %s"
	"#str_respawn_message"	"Press fire to play"
	"#str_01982"	"Frag limit"
	"#str_01983"	"Time limit"
	"#str_04264"	"Lives"
	"#str_11108"	"Capture limit %d"
	"#str_online_game_starts_in_second"	"Next game in <DNT_VAL> second"
	"#str_online_game_starts_in_seconds"	"Next game in <DNT_VAL> seconds"
	"#str_99001"	"%s has %d of %s and %s and %s"
}
)";

class ShowEnvironment : public kuNet::Environment {
public:
	void SetUp() override {
		// The definitions are written before the base environment starts, so that they are already
		// in place when it sets up the game.
		kuBoxGame::WriteFile("def/show.def", showDefs);
		kuNet::Environment::SetUp();
	}
};

// Registering from a static initializer gets the environment in before the tests are run.
// Googletest takes ownership of the object, so nothing here deletes it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ShowEnvironment);

// File-level state, because the game's clock is set to the plain function WallClock, which has no
// other way to reach a value that a test moves forward.
int wall = 0;
int WallClock() {
	return wall;
}

// Fixture for the whole suite. A test starts a match, acts on mp or runs a console command, and
// then reads the effects back through NewLine, LastChat and Out. Out empties the list of sent
// messages that LastChat searches, so within one check LastChat has to be called first.
class MatchShowTest : public NetGameTest {
protected:
	mp_t& mp = gameLocal.mpGame;
	// Records the sounds played on this machine. StartMatch points it at the lobby's list of sent
	// messages, so sounds and messages land in one list and a test can check their order against
	// each other.
	PlayRecorder sounds;

	void SetUp() override {
		NetGameTest::SetUp();
		const std::string text = language;
		// The dictionary is parsed from memory with an explicit byte count, hence the std::string
		// copy. A failed load is fatal here, and googletest then skips the test body.
		ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(text.data()),
		                                           static_cast<int>(text.size()), "strings/test.lang"));
		wall = 0;
		mp.clock = WallClock;
	}
	void TearDown() override {
		// The clock, the cvar and the dictionary outlive a single test, so they are put back here;
		// otherwise the next test would start with a stopped clock or with spectator chat still
		// allowed.
		mp.clock = Sys_Milliseconds;
		cvarSystem->SetCVarBool("g_spectatorChat", false);
		kuLocalization::ClearDictionary();
		NetGameTest::TearDown();
	}

	// A host of the mode with n players: slot i is lobby user i + 1 named "p<i>", on the team given; slot 0 is
	// this machine's. Frag limit 3, no time limit.
	void StartMatch(int mode, int players, const std::vector<int>& teams = {}, const std::string& extra = "") {
		// The roles, the lobby and the signed-in user are set up before the map starts, because
		// the start makes one client for each lobby user; the client count is checked right after
		// it.
		kuBoxGame::roles.multiplayer = true;
		kuBoxGame::roles.server = true;
		net.lobby.host = true;
		net.lobby.users.clear();
		for (int i = 0; i < players; i++) {
			net.lobby.AddUser(i + 1, "p" + std::to_string(i), i == 0 ? -1 : i - 1);
		}
		// Handle 1 is the user added for i = 0, which is what makes slot 0 the local client. The
		// same offset explains the expected outputs: a message to "user 3" goes to slot 2.
		net.signIn.user.localUserHandle = 1;
		std::string ents = kuBoxGame::Ent("\"classname\" \"worldspawn\"") +
		                   kuBoxGame::Ent("\"classname\" \"info_player_start\" \"origin\" \"10 20 30\"") + extra;
		if (mode == mp_t::GAME_CTF) {
			ents += kuBoxGame::Ent("\"classname\" \"team_CTF_redflag\" \"origin\" \"100 0 0\"") +
			        kuBoxGame::Ent("\"classname\" \"team_CTF_blueflag\" \"origin\" \"-100 0 0\"");
		}
		const std::string map = kuBoxGame::Map("show", ents);
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, mode, 0);
		ASSERT_EQ(gameLocal.clientCount, players);
		// Teams are written straight into the players after the start, replacing whatever the game
		// gave them. An empty list leaves the game's choice, and a shorter list changes just the
		// first slots.
		for (size_t i = 0; i < teams.size(); i++) {
			NetPlayer(static_cast<int>(i))->team = teams[i];
		}
		gameLocal.serverInfo.SetInt("si_fragLimit", 3);
		gameLocal.serverInfo.SetInt("si_timeLimit", 0);
		// Hooked up after the map start, so sounds of the start itself are not recorded.
		sounds.into = &net.lobby.sent;
		gameLocal.gameSoundWorld = &sounds;
		// The state is assigned directly and not through NewState, so nothing that a change of
		// state sets off, such as opening or closing the scoreboard, takes place.
		mp.gameState = mp_t::GAMEON;
		// The history restarts at index 0 but seenLines does not. A test that starts a second
		// match and then calls NewLine must set seenLines to 0 itself, or NewLine takes the reset
		// index for news and looks up slot -1.
		mp.chatHistoryIndex = 0;
		mp.chatHistorySize = 0;
		net.lobby.sent.clear();
	}
	// The newest chat line, or "" when none was added since the last call.
	std::string NewLine() {
		// Compares the running index with the one seen last time. If several lines were added in
		// between, the newest is returned and the others are skipped.
		if (mp.chatHistoryIndex == seenLines) {
			return "";
		}
		seenLines = mp.chatHistoryIndex;
		// The index counts on without wrapping and names the next free place, so the newest line
		// is one before it, modulo the size. After six lines the index is 6 and the newest is in
		// slot 5 % 5 = 0.
		return mp.chatHistory[(mp.chatHistoryIndex - 1) % mp_t::NUM_CHAT_NOTIFY].line.c_str();
	}
	// What was sent and played since the last call: "<to> <type>", with a played shader as "local <name>".
	std::vector<std::string> Out() {
		std::vector<std::string> out;
		for (const sent_t& s : net.lobby.sent) {
			// Type -1 marks an entry from the sound recorder, whose bytes are the shader name.
			// Other entries are network messages, shown with their recipient and type number.
			if (s.type == -1) {
				out.push_back("local " + std::string(s.bytes.begin(), s.bytes.end()));
			} else {
				out.push_back(s.to + " " + std::to_string(s.type));
			}
		}
		net.lobby.sent.clear();
		return out;
	}
	// The two strings of the last chat message sent.
	std::string LastChat() {
		// Walks backwards with an unsigned counter: the test comes before the decrement, so the
		// body sees size - 1 down to 0 and an empty list is not entered. The entry is read without
		// being removed, so Out still reports it afterwards.
		for (size_t i = net.lobby.sent.size(); i-- > 0;) {
			const sent_t& s = net.lobby.sent[i];
			if (s.type == GAME_RELIABLE_MESSAGE_CHAT || s.type == GAME_RELIABLE_MESSAGE_TCHAT) {
				kuBitMsg msg;
				msg.InitRead(s.bytes.data(), static_cast<int>(s.bytes.size()));
				char name[128];
				char text[128];
				msg.ReadString(name, sizeof(name));
				msg.ReadString(text, sizeof(text));
				return std::string(name) + "|" + text;
			}
		}
		return "";
	}
	std::string Run(const std::string& line) {
		// Earlier prints are dropped first, so the result is exactly what this one command
		// printed, or an empty string when it printed nothing.
		kuBoxGame::roles.prints.clear();
		cmdSystem->ExecuteCommandText(line.c_str());
		return kuBoxGame::roles.prints;
	}
	int seenLines = 0;
};

TEST_F(MatchShowTest, TheChatKeepsTheLastFiveLinesAndFadesThemByTheWallClock) {
	StartMatch(mp_t::GAME_DM, 2);
	kuNetPlayer* p = NetPlayer(0);
	wall = 1000;
	for (int i = 1; i <= 6; i++) {
		mp.AddChatLine("line %d", i);
	}
	EXPECT_EQ(mp.chatHistorySize, 5);
	EXPECT_EQ(mp.chatHistory[0].line, "line 6") << "the oldest slot is overwritten";
	mp.DrawChat(p);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(p->chat[i], "4 line " + std::to_string(i + 2));
	}
	wall += 400;
	mp.DrawChat(p);
	EXPECT_EQ(mp.chatHistory[1].fade, 6) << "a step needs more than 400 ms";

	// each step over 400 ms takes one level; the HUD sees at most 4
	for (const char* shown : {"4", "4", "3", "2", "1", "0"}) {
		wall += 401;
		mp.DrawChat(p);
		EXPECT_EQ(p->chat[0], std::string(shown) + " line 2");
		EXPECT_EQ(p->chat[4], std::string(shown) + " line 6");
	}
	wall += 401;
	mp.DrawChat(p);
	EXPECT_EQ(mp.chatHistorySize, 0) << "gone on the seventh step";
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(p->chat[i], "") << i;
	}

	// an older line goes first and the newer one moves up to slot 0
	mp.AddChatLine("old");
	// Four steps bring "old" from 6 to 2 before "new" arrives at 6. Three more take "old" through
	// 1 and 0 and then out, while "new" stands at 3, which is the level expected in slot 0.
	for (int i = 0; i < 4; i++) {
		wall += 401;
		mp.DrawChat(p);
	}
	mp.AddChatLine("new");
	for (int i = 0; i < 3; i++) {
		wall += 401;
		mp.DrawChat(p);
	}
	EXPECT_EQ(mp.chatHistorySize, 1);
	EXPECT_EQ(p->chat[0], "3 new");
	EXPECT_EQ(p->chat[1], "");
}

// The engine core's chat lines reach the chat through a command; its text is never a format.
TEST_F(MatchShowTest, TheChatLineCommandAddsItsTextAsItStands) {
	StartMatch(mp_t::GAME_DM, 2);
	kuNetPlayer* p = NetPlayer(0);
	// The quotes keep the text together as one argument. Read as a format, the %s and %d in it
	// would fetch arguments that were not passed.
	cmdSystem->ExecuteCommandText("addChatLine \"50%s off %d\"");
	EXPECT_EQ(NewLine(), "50%s off %d");
	mp.DrawChat(p);
	EXPECT_EQ(p->chat[0], "4 50%s off %d");
	cmdSystem->ExecuteCommandText("addChatLine");
	EXPECT_EQ(mp.chatHistorySize, 2) << "a missing text is an empty line";
}

TEST_F(MatchShowTest, AChatReachesItsAudienceByTeamStateAndSpectatorRule) {
	struct case_t {
		const char* what;
		int sender;
		bool team;
		mp_t::gameState_t state;
		bool spectatorChat;
		const char* line;  // shown here, at client 0
		std::vector<std::string> out;
		const char* sent;  // the name and text of the last chat message
	};
	// Slots 0 and 1 are on team 0, slots 2 and 3 on team 1, and slot 3 spectates. The local client
	// gets its chat by having it shown, so it does not appear in the sent list: team chat of p1 is
	// shown here and sent to user 2 alone, the sender itself. Team chat of p2 goes to users 3 and
	// 4, since a spectator still hears its team. A spectator's own chat reaches spectators, unless
	// it is public and either the cvar or the warm-up opens it to all.
	const case_t cases[] = {
	    {"public", 1, false, mp_t::GAMEON, false, "p1^0: hi\n", {"all 2"}, "p1|hi"},
	    {"team of the local client", 1, true, mp_t::GAMEON, false, "(team) p1^0: hi\n", {"user 2 2"}, "(team) p1|hi"},
	    {"the other team", 2, true, mp_t::GAMEON, false, "", {"user 3 2", "user 4 2"}, "(team) p2|hi"},
	    {"spectator in play", 3, false, mp_t::GAMEON, false, "", {"user 4 2"}, "(spectating) p3|hi"},
	    {"spectator in sudden death", 3, false, mp_t::SUDDENDEATH, false, "", {"user 4 2"}, "(spectating) p3|hi"},
	    {"spectator allowed to talk",
	     3,
	     false,
	     mp_t::GAMEON,
	     true,
	     "(spectating) p3^0: hi\n",
	     {"all 2"},
	     "(spectating) p3|hi"},
	    {"spectator in warm-up",
	     3,
	     false,
	     mp_t::WARMUP,
	     false,
	     "(spectating) p3^0: hi\n",
	     {"all 2"},
	     "(spectating) p3|hi"},
	    {"spectator team chat in warm-up", 3, true, mp_t::WARMUP, true, "", {"user 4 2"}, "(spectating) p3|hi"},
	    {"the server itself", -1, true, mp_t::GAMEON, false, "server^0: hi\n", {"all 2"}, "server|hi"},
	    {"a slot without a player", 5, false, mp_t::GAMEON, false, "", {}, ""},
	};
	// Every case starts a fresh match, because the state, the spectator flag and the chat history
	// would otherwise carry over from the case before.
	for (const case_t& c : cases) {
		StartMatch(mp_t::GAME_TDM, 4, {0, 0, 1, 1});
		NetPlayer(3)->spectating = true;
		seenLines = 0;
		mp.gameState = c.state;
		cvarSystem->SetCVarBool("g_spectatorChat", c.spectatorChat);
		const std::string name = c.sender < 0 ? "server" : "p" + std::to_string(c.sender);
		mp.ProcessChatMessage(c.sender, c.team, name.c_str(), "hi", nullptr);
		EXPECT_EQ(NewLine(), c.line) << c.what;
		EXPECT_EQ(LastChat(), c.sent) << c.what;
		EXPECT_EQ(Out(), c.out) << c.what;
	}
}

TEST_F(MatchShowTest, VoiceChatsFollowThePlayersKeysAndTheThrottle) {
	StartMatch(mp_t::GAME_DM, 3, {0, 0, 1});
	// A voice chat is named by its position among the player's snd_voc keys, so here index 0 is
	// help and index 1 is thanks; the matching txt_voc key gives the text shown. Slot 2 gets no
	// keys of its own here.
	for (int i : {0, 1}) {
		kuDict& args = NetPlayer(i)->spawnArgs;
		args.Set("snd_voc_help", "vo_help");
		args.Set("txt_voc_help", "Help!");
		args.Set("snd_voc_thanks", "vo_thanks");
		args.Set("txt_voc_thanks", "Thanks");
	}

	// on the host: public during play starts the sound on the player for everybody
	mp.ProcessVoiceChat(1, false, 1);
	// In public play the sound comes from the speaking player's entity. That is why it shows up in
	// the player's own record, and the lobby list holds just the chat text.
	EXPECT_EQ(NetPlayer(1)->sounds, (std::vector<std::string>{"snd_voc_thanks@0 to all"}));
	EXPECT_EQ(NewLine(), "p1^0: Thanks\n");
	EXPECT_EQ(Out(), (std::vector<std::string>{"all 2"}));
	// team chat: each team mate hears it directly, in client order
	mp.ProcessVoiceChat(1, true, 0);
	EXPECT_EQ(NewLine(), "(team) p1^0: Help!\n");
	// Slots 0 and 1 share a team. Slot 0 is local and hears the shader played here, slot 1 gets it
	// as message 5, and the chat text goes out after the sounds. The local client's text is shown
	// and not sent, so only user 2 is listed for message 2.
	EXPECT_EQ(Out(), (std::vector<std::string>{"local vo_help", "user 2 5", "user 2 2"}));
	// in the countdown a public voice chat is heard by everybody directly as well
	mp.gameState = mp_t::COUNTDOWN;
	mp.ProcessVoiceChat(1, false, 0);
	// With no sound started on the player, the shader is played here and sent to all as message 5,
	// this time after the text. The count of the player's own sounds below stays at 1, left from
	// the first call.
	EXPECT_EQ(Out(), (std::vector<std::string>{"all 2", "local vo_help", "all 5"}));
	EXPECT_EQ(NetPlayer(1)->sounds.size(), 1u);
	// an index beyond the keys, a negative one, a spectator and an empty slot send nothing
	NetPlayer(0)->spectating = true;
	for (const auto& [client, index] : std::vector<std::pair<int, int>>{{1, 2}, {1, -1}, {0, 0}, {6, 0}}) {
		mp.ProcessVoiceChat(client, false, index);
		EXPECT_TRUE(Out().empty()) << client << " " << index;
	}
	NetPlayer(0)->spectating = false;

	// on a client: the request names the index among the player's voice keys
	kuBoxGame::roles.server = false;
	struct case_t {
		const char* line;
		int time;
		const char* printed;
		std::vector<std::string> out;
	};
	// The cases run in order and share one throttle across both commands. The request at 5000
	// passes, the one at 5999 is dropped 999 ms later, and the one at 6000 passes, so a dropped
	// request does not restart the second. Sound names match without regard to case, and an
	// unknown name is reported and not sent.
	const case_t cases[] = {
	    {"clientVoiceChat", 0, "clientVoiceChat: bad args\n", {}},
	    {"clientVoiceChat vo_help vo_thanks", 0, "clientVoiceChat: bad args\n", {}},
	    {"clientVoiceChat VO_THANKS", 5000, "", {"host 10"}},
	    {"clientVoiceChatTeam vo_help", 5999, "", {}},  // within the second after
	    {"clientVoiceChatTeam vo_help", 6000, "", {"host 10"}},
	    {"clientVoiceChat vo_none", 8000, "Voice command not found: vo_none\n", {}},
	};
	for (const case_t& c : cases) {
		gameLocal.time = c.time;
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
		const bool sent = !net.lobby.sent.empty();
		kuBitMsg msg;
		int index = -1;
		int team = -1;
		// The request is decoded before Out clears the list. It holds the index as a long,
		// followed by one bit that is set for team chat.
		if (sent) {
			msg.InitRead(net.lobby.sent.back().bytes.data(), static_cast<int>(net.lobby.sent.back().bytes.size()));
			index = msg.ReadLong();
			team = msg.ReadBits(1);
		}
		EXPECT_EQ(Out(), c.out) << c.line;
		if (sent) {
			const bool teamChat = std::string(c.line).find("Team") != std::string::npos;
			EXPECT_EQ(index, teamChat ? 0 : 1) << c.line;
			EXPECT_EQ(team, teamChat ? 1 : 0) << c.line;
		}
	}
	kuBoxGame::roles.multiplayer = false;
	EXPECT_EQ(Run("clientVoiceChat vo_help"), "clientVoiceChat: only valid in multiplayer\n");
}

TEST_F(MatchShowTest, MatchEventsBecomeLocalisedLinesAndReachEveryPeer) {
	struct case_t {
		int mode, event, p1, p2;
		const char* line;
	};
	// The local client is slot 0 on team 0, so in the flag events a first number of 0 gives "our
	// flag" and 1 gives "their flag". In event 9 the second number is the team joined. The win
	// event changes its wording with the mode: a player, the last one standing, or a team.
	const case_t cases[] = {
	    {mp_t::GAME_DM, 0, 1, -1, "p1 suicided"},
	    {mp_t::GAME_DM, 1, 1, 2, "p1 was killed by p2"},
	    {mp_t::GAME_TDM, 2, 1, 2, "p1 was team-killed by p2"},
	    {mp_t::GAME_DM, 3, 2, -1, "p2 died"},
	    {mp_t::GAME_DM, 4, -1, -1, "Sudden death"},
	    {mp_t::GAME_DM, 5, 1, -1, "p1 spectates"},
	    {mp_t::GAME_DM, 6, -1, -1, "Time is up"},
	    {mp_t::GAME_DM, 7, 2, -1, "p2 wins"},
	    {mp_t::GAME_LASTMAN, 7, 2, -1, "p2 is the last one standing"},
	    {mp_t::GAME_TDM, 7, 1, -1, "Blue team wins"},
	    {mp_t::GAME_DM, 8, 1, 2, "p1 was telefragged by p2"},
	    {mp_t::GAME_TDM, 9, 1, 1, "p1 joined Blue"},
	    {mp_t::GAME_TDM, 9, 1, 0, "p1 joined Red"},
	    {mp_t::GAME_DM, 10, -1, -1, "The leader lost the lead"},
	    {mp_t::GAME_CTF, 11, 0, -1, "Red team captured the most"},
	    {mp_t::GAME_CTF, 12, 0, 2, "p2 took our flag"},
	    {mp_t::GAME_CTF, 12, 1, 2, "p2 took their flag"},
	    {mp_t::GAME_CTF, 12, 1, 255, ""},
	    {mp_t::GAME_CTF, 13, 0, -1, "Our flag is down"},
	    {mp_t::GAME_CTF, 13, 1, -1, "Their flag is down"},
	    {mp_t::GAME_CTF, 14, 0, 1, "p1 returned our flag"},
	    {mp_t::GAME_CTF, 14, 1, 2, "p2 returned their flag"},
	    {mp_t::GAME_CTF, 14, 1, 255, "The Blue flag is home"},
	    {mp_t::GAME_CTF, 14, 0, -1, "The Red flag is home"},
	    {mp_t::GAME_CTF, 15, 0, 1, "p1 captured our flag"},
	    {mp_t::GAME_CTF, 15, 1, 9, ""},
	    {mp_t::GAME_CTF, 16, 3, 2, "Red 3 Blue 2"},
	    {mp_t::GAME_DM, 17, 2, -1, "p2 left"},
	    // numbers from a peer outside the slots name nobody
	    {mp_t::GAME_DM, 0, 255, -1, " suicided"},
	    {mp_t::GAME_DM, 1, 8, 200, " was killed by "},
	    {mp_t::GAME_DM, 17, -7, -1, " left"},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 3, {0, 0, 1});
		// Needed with each new match, whose chat index starts at 0 again.
		seenLines = 0;
		mp.PrintMessageEvent(c.event, c.p1, c.p2);
		const std::string what = std::to_string(c.event) + " " + std::to_string(c.p1) + " " + std::to_string(c.p2);
		EXPECT_EQ(NewLine(), c.line) << what;
		// The message goes out even when the line shown is empty, as for a flag taken by player
		// 255, who does not exist.
		ASSERT_EQ(net.lobby.sent.size(), 1u) << what;
		const sent_t s = net.lobby.sent[0];
		EXPECT_EQ(s.to, "all");
		EXPECT_EQ(s.type, GAME_RELIABLE_MESSAGE_DB);
		// Each number travels as one byte, so -1 for "no player" arrives as 255 and -7 as 249.
		// This is why the table also passes 255 directly: both forms have to read as nobody.
		EXPECT_EQ(s.bytes, (std::vector<uint8_t>{static_cast<uint8_t>(c.event), static_cast<uint8_t>(c.p1 & 0xff),
		                                         static_cast<uint8_t>(c.p2 & 0xff)}))
		    << what;
	}

	// an unknown event shows and sends nothing; a client only shows
	StartMatch(mp_t::GAME_DM, 3);
	seenLines = 0;
	for (int event : {18, -1, 1000}) {
		mp.PrintMessageEvent(event, 1, 2);
		EXPECT_EQ(NewLine(), "") << event;
		EXPECT_TRUE(Out().empty()) << event;
	}
	kuBoxGame::roles.server = false;
	mp.PrintMessageEvent(mp_t::MSG_SUICIDE, 1, -1);
	EXPECT_EQ(NewLine(), "p1 suicided");
	EXPECT_TRUE(Out().empty());
}

TEST_F(MatchShowTest, TheAnnouncerPlaysHereAndIsSentToAllOneClientOrOneTeam) {
	StartMatch(mp_t::GAME_TDM, 4, {0, 1, 0, 1});
	struct case_t {
		const char* what;
		int to, event;
		const char* shader;
		std::vector<std::string> out;
	};
	// A target of -1 means everybody, which covers both playing the sound here and sending it; a
	// slot number reaches that client alone. An event without a shader is sent as message 4. A
	// given shader name is sent as message 5 and used in place of the event's own sound. An event
	// that has no sound, like 40, does nothing.
	const case_t cases[] = {
	    {"everybody", -1, mp_t::SND_FIGHT, nullptr, {"local sound/vo/feedback/fight.wav", "all 4"}},
	    {"this machine's client", 0, mp_t::SND_YOUWIN, nullptr, {"local sound/vo/feedback/voc_youwin.wav"}},
	    {"another client", 2, mp_t::SND_YOULOSE, nullptr, {"user 3 4"}},
	    {"a shader for everybody", -1, mp_t::SND_COUNT, "vo_help", {"local vo_help", "all 5"}},
	    {"a shader for a client", 3, mp_t::SND_COUNT, "vo_help", {"user 4 5"}},
	    {"no sound at all", -1, 40, nullptr, {}},
	};
	for (const case_t& c : cases) {
		mp.PlayGlobalSound(c.to, c.event, c.shader);
		EXPECT_EQ(Out(), c.out) << c.what;
	}
	// The teams alternate, so team 1 is slots 1 and 3, both remote, and team 0 is slots 0 and 2,
	// of which slot 0 is played here.
	mp.PlayTeamSound(1, mp_t::SND_FLAG_TAKEN_YOURS, nullptr);
	EXPECT_EQ(Out(), (std::vector<std::string>{"user 2 4", "user 4 4"}));
	mp.PlayTeamSound(0, mp_t::SND_FLAG_TAKEN_THEIRS, nullptr);
	EXPECT_EQ(Out(), (std::vector<std::string>{"local sound/vo/ctf/flag_taken_theirs.wav", "user 3 4"}));
	// a client plays what it is told and sends nothing
	kuBoxGame::roles.server = false;
	mp.PlayGlobalSound(-1, mp_t::SND_THREE, nullptr);
	// Slot 2 is not this machine's client, so a client neither plays this sound nor passes it on.
	mp.PlayGlobalSound(2, mp_t::SND_TWO, nullptr);
	EXPECT_EQ(Out(), (std::vector<std::string>{"local sound/vo/feedback/three.wav"}));
}

TEST_F(MatchShowTest, TheHudClockCountsDownTheWarmUpAndShowsTimeLeftOrPlayed) {
	StartMatch(mp_t::GAME_DM, 1);
	struct case_t {
		mp_t::gameState_t state;
		int warmupEnd, now, started, limit, countDown;
		const char* text;
		int warmupEndAfter;
	};
	// The countdown shows whole seconds left plus one: 5000 - 4000 gives 1 + 1 = 2, and 999 ms
	// left gives 0 + 1 = 1. An end time that is reached or passed is moved on: 2000 + 15 * 1000 =
	// 17000, shown as 16. In play with a limit of 10 minutes, 600000 - (546000 - 1000) = 55000 ms
	// is 0:55. Without a limit the time played is shown, 125000 ms as 2:05. Negative results show
	// 0:00.
	const case_t cases[] = {
	    {mp_t::COUNTDOWN, 5000, 4000, 0, 0, 15, "WMP 2", 5000},
	    {mp_t::COUNTDOWN, 5000, 4001, 0, 0, 15, "WMP 1", 5000},
	    {mp_t::COUNTDOWN, 1000, 2000, 0, 0, 15, "WMP 16", 17000},  // passed: starts over
	    {mp_t::COUNTDOWN, 2000, 2000, 0, 0, 0, "WMP 5", 6000},     // the count-down's least is 4 s
	    {mp_t::GAMEON, 0, 546000, 1000, 10, 15, "0:55", 0},
	    {mp_t::GAMEON, 0, 536000, 1000, 10, 15, "1:05", 0},
	    {mp_t::SUDDENDEATH, 0, 126000, 1000, 0, 15, "2:05", 0},
	    {mp_t::GAMEREVIEW, 0, 200000, 1000, 1, 15, "0:00", 0},
	    {mp_t::WARMUP, 0, 500, 1000, 0, 15, "0:00", 0},
	};
	for (const case_t& c : cases) {
		mp.gameState = c.state;
		mp.warmupEndTime = c.warmupEnd;
		mp.matchStartedTime = c.started;
		gameLocal.serverGameTime[1] = c.now;
		gameLocal.serverInfo.SetInt("si_timeLimit", c.limit);
		cvarSystem->SetCVarInteger("g_countDown", c.countDown);
		EXPECT_STREQ(mp.GameTime(), c.text) << c.text;
		EXPECT_EQ(mp.warmupEndTime, c.warmupEndAfter) << c.text;
	}
	// TearDown does not reset this cvar, and the last case may not leave later tests with another
	// count-down.
	cvarSystem->SetCVarInteger("g_countDown", 15);
}

TEST_F(MatchShowTest, TheHudShowsTheStateMessageOrClockAndTheTeamPanel) {
	struct case_t {
		int mode;
		mp_t::gameState_t state;
		std::vector<std::string> calls;
	};
	// Warm-up and sudden death show a message in place of the clock. In team deathmatch warm-up
	// both scores are first set to 0 and then overwritten player by player in slot order, so team
	// 0 gets 4 from slot 0 and then 5 from slot 2, and 5 is what stays. Deathmatch reports team -1
	// although the player has been given a team.
	const case_t cases[] = {
	    {mp_t::GAME_DM, mp_t::GAMEON, {"time 0:00", "mpinfo 100", "team -1"}},
	    {mp_t::GAME_DM, mp_t::WARMUP, {"message 1 #str_04251", "mpinfo 100", "team -1"}},
	    {mp_t::GAME_TDM,
	     mp_t::WARMUP,
	     {"message 1 #str_04251", "teamscore 0 0", "teamscore 1 0", "mpinfo 110", "teamscore 0 4", "teamscore 1 6",
	      "teamscore 0 5", "team 1"}},
	    {mp_t::GAME_TDM, mp_t::GAMEREVIEW, {"time 0:00", "mpinfo 110", "team 1"}},
	    {mp_t::GAME_CTF, mp_t::SUDDENDEATH, {"message 1 #str_04252", "mpinfo 111", "team 1"}},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 3, {0, 1, 0});
		mp.gameState = c.state;
		gameLocal.serverGameTime[1] = 0;
		mp.matchStartedTime = 0;
		mp.playerState[0].teamFragCount = 4;
		mp.playerState[1].teamFragCount = 6;
		mp.playerState[2].teamFragCount = 5;
		Hud hud;
		mp.UpdateHud(NetPlayer(1), &hud);
		EXPECT_EQ(hud.screen.calls, c.calls) << c.mode << " " << c.state;
		// Two ways of having nothing to draw on: a HUD that reports no screen, and no HUD at all.
		// Both calls have to return without touching the screen.
		hud.hasScreen = false;
		mp.UpdateHud(NetPlayer(1), &hud);  // without a screen nothing is asked
		mp.UpdateHud(NetPlayer(1), nullptr);
	}
}

TEST_F(MatchShowTest, ScoreboardRowsAreOrderedByTeamThenScoreWithTheInformationLine) {
	struct case_t {
		const char* what;
		int mode;
		mp_t::gameState_t state;
		std::vector<int> teams, frags;
		int timeLimit;
		std::vector<std::string> rows;
		const char* info;
		std::vector<std::string> calls;
	};
	// A row reads name, score, team, wins, ping and status, with the local player's name in
	// colour. Scores are clamped to -100 and 400, so -150 and 500 show as -100 and 400, and wins
	// are clamped to 100. Equal scores keep slot order, as p1 before p3. Modes without teams show
	// team -1 and send no team scores. A player out of lives sorts last, with a score of 0.
	const case_t cases[] = {
	    {"team deathmatch",
	     mp_t::GAME_TDM,
	     mp_t::GAMEON,
	     {1, 0, 1, 0},
	     {5, 2, 7, 2},
	     10,
	     {"p1 2 0 100 10 ", "p3 2 0 0 30 Spectating", "p2 7 1 0 20 ", "^3p0^0 5 1 0 0 "},
	     "Frag limit: 3        Time limit: 10",
	     {"teamscores 20 30", "rows", "selection", "update"}},
	    {"deathmatch with clamped scores",
	     mp_t::GAME_DM,
	     mp_t::GAMEON,
	     {},
	     {-150, 500, 3, 3},
	     0,
	     {"p1 400 -1 100 10 ", "p2 3 -1 0 20 ", "p3 3 -1 0 30 Spectating", "^3p0^0 -100 -1 0 0 "},
	     "Frag limit: 3",
	     {"rows", "selection", "update"}},
	    {"warm-up",
	     mp_t::GAME_DM,
	     mp_t::WARMUP,
	     {},
	     {0, 0, 0, 0},
	     0,
	     {"^3p0^0 0 -1 0 0 Ready", "p1 0 -1 100 10 Ready", "p2 0 -1 0 20 Ready", "p3 0 -1 0 30 Spectating"},
	     "Frag limit: 3",
	     {"rows", "selection", "update"}},
	    {"last man out of lives",
	     mp_t::GAME_LASTMAN,
	     mp_t::GAMEON,
	     {},
	     {2, mp_t::LASTMAN_NOLIVES, 1, 1},
	     0,
	     {"^3p0^0 2 -1 0 0 ", "p2 1 -1 0 20 ", "p3 1 -1 0 30 Spectating", "p1 0 -1 100 10 Out"},
	     "Lives: 4",
	     {"rows", "selection", "update"}},
	    {"capture the flag",
	     mp_t::GAME_CTF,
	     mp_t::GAMEON,
	     {0, 1, 0, 1},
	     {1, 1, 1, 1},
	     0,
	     {"^3p0^0 1 0 0 0 ", "p2 1 0 0 20 ", "p1 1 1 100 10 ", "p3 1 1 0 30 Spectating"},
	     "Capture limit 3",
	     {"teamscores 2 1", "rows", "selection", "update"}},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 4, c.teams);
		NetPlayer(3)->spectating = true;
		mp.gameState = c.state;
		mp.startFragLimit = 4;
		mp.flagPoints[0] = 2;
		mp.flagPoints[1] = 1;
		gameLocal.serverInfo.SetInt("si_timeLimit", c.timeLimit);
		for (int i = 0; i < 4; i++) {
			mp.playerState[i].fragCount = c.frags[i];
			mp.playerState[i].wins = i == 1 ? 150 : 0;
			mp.playerState[i].ping = i * 10;
			// Gives slots 0 to 3 the team scores 10, 20, 30 and 20. In the team deathmatch case
			// team 1 holds slots 0 and 2, with 10 and 30, and the board shows 30.
			mp.playerState[i].teamFragCount = i < 2 ? (i + 1) * 10 : (4 - i) * 10 + 10;
		}
		Scoreboard board;
		mp.UpdateScoreboard(&board, NetPlayer(0));
		EXPECT_EQ(board.rows, c.rows) << c.what;
		EXPECT_EQ(board.info, c.info) << c.what;
		EXPECT_EQ(board.calls, c.calls) << c.what;
	}
}

TEST_F(MatchShowTest, EachRowShowsTheVoiceStateTheSessionGivesItsPlayer) {
	// p1 muted here, p2 talking; p0, this machine's, is not listed: not talking
	StartMatch(mp_t::GAME_DM, 3);
	// Keyed by lobby user, so 2 is p1 and 3 is p2. The frag counts put the rows in the order p1,
	// p2, p0, which differs from the slots, so a voice state looked up by row number would land on
	// the wrong player.
	net.voiceStates = {{2, 1}, {3, 5}};
	mp.playerState[1].fragCount = 2;
	mp.playerState[2].fragCount = 1;
	Scoreboard board;
	mp.UpdateScoreboard(&board, NetPlayer(0));
	const std::vector<std::string> rows = {"p1 2 -1 0 0 ", "p2 1 -1 0 0 ", "^3p0^0 0 -1 0 0 "};
	EXPECT_EQ(board.rows, rows);
	// The recorded values are the session's state plus 10: 1 gives 11 and 5 gives 15. The unlisted
	// p0 gets 14, the same as a listed state of 4.
	EXPECT_EQ(board.voices, (std::vector<int>{11, 15, 14})) << "each its own user's, as the session shows it";
	// a mute toggled meanwhile shows at the next update
	net.voiceStates[2] = 4;
	mp.UpdateScoreboard(&board, NetPlayer(0));
	EXPECT_EQ(board.voices, (std::vector<int>{14, 15, 14}));
}

TEST_F(MatchShowTest, TheReviewCountsDownToTheNextGameOnTheInformationLine) {
	StartMatch(mp_t::GAME_DM, 1);
	mp.gameState = mp_t::GAMEREVIEW;
	gameLocal.serverGameTime[1] = 1000;
	struct case_t {
		int left;
		const char* info;
	};
	// The time left is rounded up to whole seconds, so 1500 ms reads 2, and 1 ms still reads 1
	// with the singular text. The line appears from 1 to 29 seconds: 29001 ms would round to 30
	// and gives an empty line, as do zero and negative times.
	for (const case_t& c :
	     {case_t{10000, "Next game in 10 seconds"}, case_t{1500, "Next game in 2 seconds"},
	      case_t{1000, "Next game in 1 second"}, case_t{1, "Next game in 1 second"},
	      case_t{29000, "Next game in 29 seconds"}, case_t{29001, ""}, case_t{0, ""}, case_t{-5000, ""}}) {
		mp.nextStateSwitch = 1000 + c.left;
		Scoreboard board;
		mp.UpdateScoreboard(&board, NetPlayer(0));
		EXPECT_EQ(board.info, c.info) << c.left;
	}
	Scoreboard board;
	mp.UpdateScoreboard(&board, nullptr);
	EXPECT_TRUE(board.calls.empty()) << "nothing without a player";
}

TEST_F(MatchShowTest, SpectatorTextsFollowModeWishAndTheFollowedPlayer) {
	struct case_t {
		int mode;
		mp_t::gameState_t state;
		bool wantSpectate, scoreboard;
		int line;
		bool slotsTaken;
		const char* status;
	};
	// The invitation to play needs the wish flag set, no scoreboard in the way and a free place.
	// In a tourney a free place means that the two playing slots are not both taken; in last man
	// it means that the game has not begun. Otherwise the tourney text gives the place in line: 1
	// is next, 2 is second, higher ones are numbered, and 0 is not in line.
	const case_t cases[] = {
	    {mp_t::GAME_DM, mp_t::GAMEON, false, false, 0, false, "Spectating"},
	    {mp_t::GAME_DM, mp_t::GAMEON, true, false, 0, false, "Press fire to play"},
	    {mp_t::GAME_DM, mp_t::GAMEON, true, true, 0, false, "Spectating"},
	    {mp_t::GAME_TOURNEY, mp_t::GAMEON, false, false, 1, false, "Spectating - next in line"},
	    {mp_t::GAME_TOURNEY, mp_t::GAMEON, false, true, 2, false, "Spectating - second in line"},
	    {mp_t::GAME_TOURNEY, mp_t::GAMEON, true, false, 5, true, "Spectating - place 5 in line"},
	    {mp_t::GAME_TOURNEY, mp_t::GAMEON, true, false, 0, true, "Spectating - not in line"},
	    {mp_t::GAME_TOURNEY, mp_t::GAMEON, true, false, 1, false, "Press fire to play"},
	    {mp_t::GAME_LASTMAN, mp_t::GAMEON, false, false, 0, false, "Out of lives"},
	    {mp_t::GAME_LASTMAN, mp_t::GAMEON, true, false, 0, false, "Spectating - not in line"},
	    {mp_t::GAME_LASTMAN, mp_t::WARMUP, true, false, 0, false, "Press fire to play"},
	};
	for (const case_t& c : cases) {
		StartMatch(c.mode, 3);
		mp.gameState = c.state;
		// -1 marks a playing slot as empty.
		mp.tourneyPlayer[0] = c.slotsTaken ? 0 : -1;
		mp.tourneyPlayer[1] = c.slotsTaken ? 1 : -1;
		kuNetPlayer* p = NetPlayer(2);
		p->spectating = true;
		p->wantSpectate = c.wantSpectate;
		p->tourneyLine = c.line;
		p->spectator = 1;
		kuStr texts[2];
		mp.GetSpectateText(p, texts, c.scoreboard);
		EXPECT_EQ(texts[0], c.status) << c.mode << " " << c.wantSpectate << c.scoreboard << " " << c.line;
		EXPECT_EQ(texts[1], "Following p1");
	}
	kuStr texts[2];
	NetPlayer(2)->spectator = 2;
	mp.GetSpectateText(NetPlayer(2), texts, false);
	EXPECT_EQ(texts[1], "") << "following nobody else";
	NetPlayer(2)->spectating = false;
	// For a player who is not spectating the texts are left exactly as passed in, so a caller has
	// to start with empty strings if it wants empty output.
	kuStr untouched[2] = {"a", "b"};
	mp.GetSpectateText(NetPlayer(2), untouched, false);
	EXPECT_EQ(untouched[0], "a");
}

TEST_F(MatchShowTest, DrawingShowsTheFollowedPlayersHudTheSpectatorLinesAndTheChat) {
	StartMatch(mp_t::GAME_CTF, 3, {0, 1, 0});
	Scoreboard* board = new Scoreboard;
	// The existing scoreboard is cleaned up before the recording one takes its place. From then on
	// mp holds the board, and the CleanupScoreboard at the end of the test disposes of it, so the
	// board pointer must not be used after that.
	mp.CleanupScoreboard();
	mp.scoreboardManager = board;
	Hud hud;
	kuNetPlayer* local = NetPlayer(0);
	// The replacement HUD lives on the stack, so the player's own one is kept here and put back at
	// the end; the player must not be left pointing at an object that is gone.
	kuMenuHandler_HUD* own = local->hudManager;
	local->hudManager = &hud;
	local->spectating = true;
	local->spectator = 1;
	// Player 1 is on team 1 and so carries the flag of team 0. That is the flag hidden from view
	// while the local player follows the carrier.
	NetPlayer(1)->carryingFlag = true;
	NetPlayer(2)->needsIcon = true;
	mp.flagPoints[0] = mp.flagPoints[1] = 0;
	mp.AddChatLine("hello");

	EXPECT_TRUE(mp.Draw(0));
	EXPECT_EQ(hud.screen.calls.back(), "team 1") << "the followed player's team";
	EXPECT_TRUE(mp.GetTeamFlag(0)->hidden) << "the flag the followed player carries";
	EXPECT_FALSE(mp.GetTeamFlag(1)->hidden);
	EXPECT_EQ(board->calls, (std::vector<std::string>{"spectating Spectating|Following p1"}));
	EXPECT_EQ(local->chat[0], "4 hello");
	EXPECT_EQ(local->iconHides, 1);
	EXPECT_EQ(NetPlayer(2)->iconHides, 0);

	// the scoreboard while it is up
	board->calls.clear();
	mp.SetScoreboardActive(true);
	EXPECT_TRUE(mp.IsScoreboardActive());
	EXPECT_TRUE(mp.HandleGuiEvent(nullptr));
	NetPlayer(1)->carryingFlag = false;
	local->spectating = false;
	EXPECT_TRUE(mp.Draw(0));
	EXPECT_TRUE(mp.GetTeamFlag(0)->hidden) << "a flag stays as it was once the local player plays";
	// The whole sequence in order: choosing the team screen, opening, the forwarded GUI event,
	// then the drawing. The spectator texts are still passed on, but both are empty because the
	// local player is now playing.
	EXPECT_EQ(board->calls, (std::vector<std::string>{"screen 1", "activate 1", "event", "spectating |",
	                                                  "teamscores 0 0", "rows", "selection", "update"}));
	mp.SetScoreboardActive(false);
	EXPECT_FALSE(mp.HandleGuiEvent(nullptr));

	// nothing to draw without the local player or the one it follows
	local->spectating = true;
	// No player exists in slot 5, nor in slot 6 below, so Draw reports false.
	local->spectator = 5;
	EXPECT_FALSE(mp.Draw(0));
	EXPECT_FALSE(mp.Draw(6));
	mp.CleanupScoreboard();
	EXPECT_FALSE(mp.IsScoreboardActive());
	// Without a scoreboard the request to open it has no effect, which the refused event on the
	// next step shows.
	mp.SetScoreboardActive(true);
	EXPECT_FALSE(mp.HandleGuiEvent(nullptr));
	local->hudManager = own;
}

// The scoreboard key (impulse 19) shows the scores to the local player only; in a match it never opens the PDA.
TEST_F(MatchShowTest, TheScoreboardImpulseShowsTheScoresToTheLocalPlayerOnly) {
	StartMatch(mp_t::GAME_TDM, 2, {0, 1});
	Scoreboard* board = new Scoreboard;
	mp.CleanupScoreboard();
	mp.scoreboardManager = board;
	NetPlayer(1)->PerformImpulse(19);
	EXPECT_FALSE(mp.IsScoreboardActive()) << "another player's impulse";
	EXPECT_FALSE(NetPlayer(0)->objectiveSystemOpen);
	NetPlayer(0)->PerformImpulse(19);
	EXPECT_TRUE(mp.IsScoreboardActive());
	EXPECT_EQ(board->calls, (std::vector<std::string>{"screen 1", "activate 1"})) << "the team screen";
	EXPECT_FALSE(NetPlayer(0)->objectiveSystemOpen);
	mp.CleanupScoreboard();
}

TEST_F(MatchShowTest, EachPlayerOfAMatchHasItsMessagesMovieWithTheChatLinesAndWhomTheSpectatorFollows) {
	const bytes_t movie = ReadHostFile("base/swf/mp_messages.swf");
	ASSERT_FALSE(movie.empty()) << "base/swf/mp_messages.swf is made by the build";
	// The movie and the font have to be in the game's file system before StartMatch, because the
	// players load their messages movie as the match starts.
	PutGameFile("swf/mp_messages.swf", movie);
	kuBoxGame::WriteFile("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
	StartMatch(mp_t::GAME_DM, 3);
	// the players of later tests load no movie
	RemoveGameFile("swf/mp_messages.swf");
	for (int i = 0; i < 3; i++) {
		ASSERT_NE(NetPlayer(i)->mpMessages, nullptr) << i;
		EXPECT_TRUE(NetPlayer(i)->mpMessages->IsActive()) << i;
	}
	kuNetPlayer* local = NetPlayer(0);
	kuSWFScriptObject& root = local->mpMessages->GetRootObject();
	kuSWFTextInstance* spectating = root.GetNestedText("txtSpectating");
	kuSWFTextInstance* follow = root.GetNestedText("txtFollow");
	ASSERT_NE(spectating, nullptr);
	ASSERT_NE(follow, nullptr);

	// chat lines fade with their age level; a cleared one is hidden and empty
	struct line_t {
		int level;
		float alpha;
	};
	// The alpha is 0.5 plus an eighth for each level, with the level clamped to 0 to 4: level 3
	// gives 0.5 + 0.375 = 0.875, -1 counts as 0 and 9 counts as 4.
	const line_t lines[] = {{-1, 0.5f}, {0, 0.5f}, {1, 0.625f}, {2, 0.75f}, {3, 0.875f}, {4, 1.0f}, {9, 1.0f}};
	for (const line_t& c : lines) {
		local->kuPlayer::AddChatMessage(2, c.level, "gg");
		kuSWFSpriteInstance* line = root.GetNestedSprite("_left", "mpChat", "info2");
		kuSWFTextInstance* text = root.GetNestedText("_left", "mpChat", "info2", "txtVal");
		ASSERT_NE(line, nullptr);
		ASSERT_NE(text, nullptr);
		EXPECT_TRUE(line->IsVisible()) << c.level;
		ASSERT_NE(line->FindOwnEntry(), nullptr);
		EXPECT_FLOAT_EQ(line->FindOwnEntry()->cxf.mul.w, c.alpha) << c.level;
		EXPECT_EQ(text->GetText(), "gg") << c.level;
	}
	local->kuPlayer::ClearChatMessage(2);
	EXPECT_FALSE(root.GetNestedSprite("_left", "mpChat", "info2")->IsVisible());
	EXPECT_EQ(root.GetNestedText("_left", "mpChat", "info2", "txtVal")->GetText(), "");
	local->kuPlayer::AddChatMessage(7, 4, "no such line");  // beyond the movie's lines: nothing

	// the spectating local player's texts, whichever player's HUD is drawn
	local->spectating = true;
	local->spectator = 1;
	NetPlayer(2)->UpdateSpectatingText();
	EXPECT_EQ(spectating->GetText(), "Spectating");
	EXPECT_TRUE(spectating->tooltip);
	EXPECT_EQ(follow->GetText(), "Following p1");
	EXPECT_EQ(NetPlayer(2)->mpMessages->GetRootObject().GetNestedText("txtFollow")->GetText(), "")
	    << "the drawn player's own movie is left alone";
	// under the scoreboard the texts go
	mp.SetScoreboardActive(true);
	local->UpdateSpectatingText();
	EXPECT_EQ(spectating->GetText(), "");
	EXPECT_EQ(follow->GetText(), "");
	mp.SetScoreboardActive(false);
	// following a client without an entity: the texts stay as they were
	spectating->SetText("kept");
	local->spectator = 5;
	local->UpdateSpectatingText();
	EXPECT_EQ(spectating->GetText(), "kept");
	// an inactive movie takes nothing
	local->spectator = 1;
	local->mpMessages->Activate(false);
	local->UpdateSpectatingText();
	local->kuPlayer::AddChatMessage(0, 4, "unseen");
	// "kept" is still the text set before: the spectator target is valid again, so the inactive
	// movie is the sole reason for no update.
	EXPECT_EQ(spectating->GetText(), "kept");
	EXPECT_EQ(root.GetNestedText("_left", "mpChat", "info0", "txtVal")->GetText(), "");
	R_ResetFonts();
	RemoveGameFile("newfonts/Arial_Narrow/48.dat");
}

TEST_F(MatchShowTest, AnOpenScoreboardTakesThePlayersInputAndHoldsBackTheControls) {
	StartMatch(mp_t::GAME_DM, 2);
	Scoreboard* board = new Scoreboard;
	mp.CleanupScoreboard();
	mp.scoreboardManager = board;
	sysEvent_t click = {};
	click.type = SEV_KEY;
	click.value = K_MOUSE1;
	click.value2 = 1;
	struct {
		bool multiplayer, open;
		bool taken, inhibited;
	} cases[] = {
	    {true, false, false, false},
	    {true, true, true, true},
	    {false, true, false, false},  // single player has no scoreboard to take input
	};
	for (const auto& c : cases) {
		kuBoxGame::roles.multiplayer = c.multiplayer;
		// In the last case the scoreboard is asked to open while the game is single player, so the
		// role alone has to stop the event and leave the controls free.
		mp.SetScoreboardActive(c.open);
		board->calls.clear();
		EXPECT_EQ(gameLocal.HandlePlayerGuiEvent(&click), c.taken) << c.multiplayer << c.open;
		EXPECT_EQ(gameLocal.InhibitControls(), c.inhibited) << c.multiplayer << c.open;
		EXPECT_EQ(board->calls, c.taken ? std::vector<std::string>{"event"} : std::vector<std::string>{});
	}
	kuBoxGame::roles.multiplayer = true;
	mp.SetScoreboardActive(false);
	EXPECT_FALSE(gameLocal.InhibitControls());
}

TEST_F(MatchShowTest, TheReviewOpensTheScoreboardOnHostAndClientsAndPlayPutsItAway) {
	StartMatch(mp_t::GAME_TDM, 2, {0, 1});
	Scoreboard* board = new Scoreboard;
	mp.CleanupScoreboard();
	mp.scoreboardManager = board;
	// the host changes state itself; a client takes the state from the snapshot
	const struct {
		mp_t::gameState_t state;
		bool open;
	} steps[] = {{mp_t::GAMEREVIEW, true}, {mp_t::WARMUP, false},    {mp_t::GAMEREVIEW, true},
	             {mp_t::COUNTDOWN, false}, {mp_t::GAMEREVIEW, true}, {mp_t::GAMEON, false}};
	for (const auto& step : steps) {
		mp.NewState(step.state);
		mp.gameState = step.state;
		EXPECT_EQ(mp.IsScoreboardActive(), step.open) << "host " << step.state;
	}
	// Host and client share one mp here. The new state is set just for writing the snapshot, then
	// the state shown before is put back, so that reading the snapshot is a real change of state,
	// as it would be on a client. It starts as GAMEON, the last state of the host loop.
	mp_t::gameState_t shown = mp.gameState;
	for (const auto& step : steps) {
		uint8_t buffer[4096];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		mp.gameState = step.state;
		mp.WriteToSnapshot(msg);
		mp.gameState = shown;
		kuBitMsg read;
		read.InitRead(buffer, msg.GetSize());
		mp.ReadFromSnapshot(read);
		shown = mp.gameState;
		EXPECT_EQ(mp.IsScoreboardActive(), step.open) << "client " << step.state;
	}
	// Three reviews in the host loop and three in the client loop, so a review that selected the
	// screen twice or not at all would change the count.
	EXPECT_EQ(std::count(board->calls.begin(), board->calls.end(), "screen 1"), 6) << "the team screen of a team match";
}

TEST_F(MatchShowTest, TheChatEntryOpensForEverybodyOrTheTeamButNotForSpectators) {
	StartMatch(mp_t::GAME_DM, 2);
	kuNetPlayer* p = NetPlayer(0);
	Run("clientMessageMode");
	// The value 1 is chat to everybody and 2 is chat to the team. The team form takes exactly one
	// argument; with two the command falls back to everybody.
	EXPECT_EQ(p->isChatting, 1);
	Run("clientMessageMode 1");
	EXPECT_EQ(p->isChatting, 2);
	Run("clientMessageMode 1 2");
	EXPECT_EQ(p->isChatting, 1);
	p->isChatting = 0;
	p->spectating = true;
	Run("clientMessageMode");
	EXPECT_EQ(p->isChatting, 0);
	p->spectating = false;
	kuBoxGame::roles.multiplayer = false;
	Run("clientMessageMode");
	EXPECT_EQ(p->isChatting, 0);
}

TEST_F(MatchShowTest, TheMenusAreOfferedEveryModeWithCaptureTheFlag) {
	const char** names = nullptr;
	const char** displays = nullptr;
	ASSERT_EQ(gameLocal.GetMPGameModes(&names, &displays), 5);
	EXPECT_STREQ(names[4], "CTF");
	EXPECT_STREQ(displays[4], "#str_swf_mode_ctf");
	// The five modes fill 0 to 4, and an empty string in slot 5 ends the list.
	EXPECT_STREQ(names[5], "");
	EXPECT_STREQ(names[2], "Team DM");
	EXPECT_STREQ(displays[3], "#str_04263");
}

TEST_F(MatchShowTest, SayAndSayTeamSendOneTextWithTheLocationInCaptureTheFlag) {
	kuBoxGame::roles.multiplayer = false;
	EXPECT_EQ(Run("say hi"), "say can only be used in a multiplayer game\n");
	EXPECT_EQ(Run("sayTeam hi"), "sayTeam can only be used in a multiplayer game\n");

	StartMatch(mp_t::GAME_CTF, 2, {0, 0},
	           kuBoxGame::Ent("\"classname\" \"info_location\" \"name\" \"loc\" \"location\" \"Reactor\" "
	                          "\"origin\" \"0 0 0\""));
	// The location entity is spread over the map by hand here, before the team chat that looks up
	// the place a player is in.
	gameLocal.SpreadLocations();
	EXPECT_EQ(Run("say"), "usage: say <text>\n");
	EXPECT_EQ(Run("sayTeam"), "usage: sayTeam <text>\n");
	EXPECT_TRUE(Out().empty());

	// the host routes its own chat at once
	Run("say hello   there  world");
	EXPECT_EQ(NewLine(), "p0^0: hello there world\n");
	EXPECT_EQ(LastChat(), "p0|hello there world");
	EXPECT_EQ(Out(), (std::vector<std::string>{"all 2"}));
	Run("sayTeam hi");
	EXPECT_EQ(NewLine(), "(team) p0^0: [Reactor] hi\n");
	// Discards what the team chat sent, so that the next check on the list sees the client's
	// message alone.
	Out();

	// a client sends it to the host
	kuBoxGame::roles.server = false;
	Run("sayTeam on my way");
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	EXPECT_EQ(net.lobby.sent[0].to, "host");
	EXPECT_EQ(net.lobby.sent[0].type, GAME_RELIABLE_MESSAGE_TCHAT);
	kuBitMsg msg;
	msg.InitRead(net.lobby.sent[0].bytes.data(), static_cast<int>(net.lobby.sent[0].bytes.size()));
	char name[64];
	char text[64];
	msg.ReadString(name, sizeof(name));
	msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(name, "p0");
	EXPECT_STREQ(text, "[Reactor] on my way");
	Out();
	Run("say on my way");
	EXPECT_EQ(LastChat(), "p0|on my way") << "no location in public chat";
	EXPECT_EQ(Out(), (std::vector<std::string>{"host 2"}));
	EXPECT_EQ(NewLine(), "") << "a client shows its chat when the host sends it back";

	// outside a flag match team chat names no place
	StartMatch(mp_t::GAME_TDM, 2, {0, 0},
	           kuBoxGame::Ent("\"classname\" \"info_location\" \"name\" \"loc\" \"location\" \"Reactor\" "
	                          "\"origin\" \"0 0 0\""));
	gameLocal.SpreadLocations();
	seenLines = 0;
	Run("sayTeam hi");
	EXPECT_EQ(NewLine(), "(team) p0^0: hi\n");
}

TEST_F(MatchShowTest, TestIdShowsALocalisedTextAsItIsNeverAsAFormat) {
	kuBoxGame::roles.multiplayer = false;
	struct case_t {
		const char* line;
		const char* shown;
	};
	// The id may come with or without its prefix, in either case, and split from its number by a
	// space. An unknown id is shown as itself. In 99001 the first three %s become "<nothing>",
	// while %d and the fourth %s stay as text, so no missing argument is ever read.
	const case_t cases[] = {
	    {"testid 02499", "Red"},        {"testid #str_02499", "Red"},
	    {"testid #str_ 02499", "Red"},  {"testid #STR_02500", "Blue"},
	    {"testid 98765", "#str_98765"}, {"testid 99001", "<nothing> has %d of <nothing> and <nothing> and %s"},
	};
	for (const case_t& c : cases) {
		Run(c.line);
		EXPECT_EQ(NewLine(), c.shown) << c.line;
	}
	EXPECT_EQ(Run("testid"), "usage: testid <string id>\n");
	EXPECT_EQ(NewLine(), "");
}

}  // namespace
