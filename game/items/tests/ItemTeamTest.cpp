// The capture-the-flag flag on a host with test players, on a scripted clock:
// its state table row by row with the pickup delay, the warm-up and countdown
// refusals, the return points and capture scores, the drop's toss and
// placement, the timed return, teams outside 0 and 1, what the rules announce,
// the scripts and skins, first-person hiding, every HUD, and the nuggets
// against an independent model of the seeded draws; then its snapshot and
// events read by the independent bit reader and by a client.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/decls/DeclSkin.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/physics/tests/PythonTool.h"
#include "game/script/Script_Program.h"
#include "game/tests/support/MatchShow.h"
#include "game/tests/support/NetGame.h"
#include "kulib/math/Angles.h"

// A flag whose freed render entities are counted.
class kuCountedFlag : public kuItemTeam {
public:
	CLASS_PROTOTYPE(kuCountedFlag);
	int modelFrees = 0;
	void FreeModelDef() override {
		modelFrees++;
		kuItemTeam::FreeModelDef();
	}
};
CLASS_DECLARATION(kuItemTeam, kuCountedFlag)
END_CLASS

namespace {

using namespace kuNet;
using mp_t = kuMultiplayerGame;

const char* const flagDefs = R"(
entityDef player_vorkmarine_ctf { "spawnclass" "kuNetPlayer" }
entityDef team_CTF_redflag { "spawnclass" "kuCountedFlag" "team" "0" "skin" "skins/flag_red" "skin_carried" "skins/flag_red_carried" "script_taken" "flag_taken" "script_returned" "flag_returned" "script_dropped" "" "script_captured" "no_such_function" }
entityDef team_CTF_blueflag { "spawnclass" "kuCountedFlag" "team" "1" }
entityDef flag_green { "spawnclass" "kuCountedFlag" "team" "2" }
entityDef flag_nugget { "spawnclass" "kuMoveableItem" }
entityDef flag_nugget_unused { "spawnclass" "kuMoveableItem" }
)";

const char* const flagScript = R"(
float flagTaken;
float flagReturned;
void flag_taken() { flagTaken = flagTaken + 1; }
void flag_returned() { flagReturned = flagReturned + 1; }
)";

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/flags.def", flagDefs));

class ItemTeamTest : public NetGameTest {
protected:
	mp_t& mp = gameLocal.mpGame;
	PlayRecorder sounds;
	HudScreen huds[MAX_CLIENTS];

	void TearDown() override {
		si_flagDropTimeLimit.SetInteger(30);
		pm_thirdPerson.SetBool(false);
		NetGameTest::TearDown();
	}

	// A host of capture the flag with n players, slot i on team i % 2, each with a HUD; the red flag at (100, 0,
	// 0) and the blue one at (-100, 0, 0) with the extra pairs given; play on at time 1000.
	void StartCTF(int players = 2, const std::string& redPairs = "", const std::string& extra = "") {
		kuBoxGame::roles.multiplayer = true;
		kuBoxGame::roles.server = true;
		net.lobby.host = true;
		net.lobby.users.clear();
		for (int i = 0; i < players; i++) {
			net.lobby.AddUser(i + 1, "p" + std::to_string(i), i == 0 ? -1 : i - 1);
		}
		net.signIn.user.localUserHandle = 1;
		const std::string ents =
		    kuBoxGame::Ent("\"classname\" \"worldspawn\"") +
		    kuBoxGame::Ent("\"classname\" \"info_player_start\" \"origin\" \"10 20 30\"") +
		    kuBoxGame::Ent("\"classname\" \"team_CTF_redflag\" \"origin\" \"100 0 0\"" + redPairs) +
		    kuBoxGame::Ent("\"classname\" \"team_CTF_blueflag\" \"origin\" \"-100 0 0\"") + extra;
		// a map of its own each time: a loaded map of the same name and age would be taken again
		static int maps = 0;
		const std::string map = kuBoxGame::Map("flags" + std::to_string(maps++), ents, flagScript);
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, mp_t::GAME_CTF, 0);
		ASSERT_EQ(gameLocal.clientCount, players);
		for (int i = 0; i < players; i++) {
			NetPlayer(i)->team = i % 2;
			NetPlayer(i)->hud = &huds[i];
		}
		sounds.into = &net.lobby.sent;
		gameLocal.gameSoundWorld = &sounds;
		mp.gameState = mp_t::GAMEON;
		mp.flagPoints[0] = mp.flagPoints[1] = 0;  // as the warm-up's end clears them
		At(1000);
		net.lobby.sent.clear();
	}
	void At(int ms) {
		gameLocal.serverGameTime[1] = ms;
		gameLocal.time = ms;
	}
	std::string Heard() { return TakeHeard(net.lobby.sent); }
	kuCountedFlag* Flag(int team) { return static_cast<kuCountedFlag*>(mp.GetTeamFlag(team)); }
	// A touch of the flag by the player, with the events it posts served.
	void Touch(kuEntity* flag, int client) {
		flag->ProcessEvent(&EV_Touch, NetPlayer(client), static_cast<const trace_s*>(nullptr));
		kuEvent::ServiceEvents();
	}
	int Score(int client) const { return mp.playerState[client].fragCount; }
	// What the flag's status is, as the rules answer it: "base", "carried", "dropped".
	std::string Status(int team) {
		static const char* const names[] = {"base", "carried", "dropped", "none"};
		return names[mp.GetFlagStatus(team)];
	}
	float ScriptCount(const char* name) const { return *gameLocal.program.GetDefList(name)->value.floatPtr; }
};

TEST_F(ItemTeamTest, TheFlagFollowsItsStateTableWithScoresAndAnnouncements) {
	StartCTF(3);  // red: 0 and 2, blue: 1
	kuCountedFlag* red = Flag(0);
	ASSERT_NE(red, nullptr);
	EXPECT_EQ(red->GetReturnOrigin(), kuVec3(100, 0, 20));
	EXPECT_EQ(red->GetPhysics()->GetContents(), 0) << "touched through its trigger box only";

	struct step_t {
		const char* what;
		int at;
		std::function<void()> act;
		const char* status;
		const char* heard;
		int scores[3];
		int carrier;
	};
	const step_t steps[] = {
	    {"an own-team touch at the base does nothing", 1000, [&] { Touch(red, 0); }, "base", "", {0, 0, 0}, -1},
	    {"an enemy touch takes it",
	     1100,
	     [&] { Touch(red, 1); },
	     "carried",
	     "sound 1 11 -|sound 0 10 -|sound 2 10 -|message 12 0 1",
	     {0, 0, 0},
	     1},
	    {"nobody takes a carried flag", 1200, [&] { Touch(red, 1); }, "carried", "", {0, 0, 0}, 1},
	    {"the carrier drops it",
	     2000,
	     [&] { NetPlayer(1)->DropFlag(); },
	     "dropped",
	     "sound 1 13 -|sound 0 12 -|sound 2 12 -|message 13 0 -1",
	     {0, 0, 0},
	     -1},
	    {"within the pickup delay an enemy cannot take it", 2499, [&] { Touch(red, 1); }, "dropped", "", {0, 0, 0}, -1},
	    {"nor a teammate return it", 2499, [&] { Touch(red, 2); }, "dropped", "", {0, 0, 0}, -1},
	    {"after the delay a teammate returns it for 5 points",
	     2500,
	     [&] { Touch(red, 2); },
	     "base",
	     "sound 0 9 -|sound 2 9 -|sound 1 9 -|message 14 0 2",
	     {0, 0, 5},
	     -1},
	    {"taken again",
	     3000,
	     [&] { Touch(red, 1); },
	     "carried",
	     "sound 1 11 -|sound 0 10 -|sound 2 10 -|message 12 0 1",
	     {0, 0, 5},
	     1},
	    {"the capture scores the carrier's team and the carrier",
	     3100,
	     [&] {
		     red->Capture();
		     kuEvent::ServiceEvents();
	     },
	     "base",
	     "sound 1 8 -|sound 0 7 -|sound 2 7 -|message 16 0 1|message 15 0 1",
	     {0, 10, 5},
	     -1},
	    {"a capture with no carrier on record only returns it",
	     3200,
	     [&] { red->ProcessEvent(&EV_FlagCapture); },
	     "base",
	     "",
	     {0, 10, 5},
	     -1},
	};
	for (const step_t& step : steps) {
		At(step.at);
		step.act();
		EXPECT_EQ(Status(0), step.status) << step.what;
		EXPECT_EQ(Heard(), step.heard) << step.what;
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(Score(i), step.scores[i]) << step.what << ": client " << i;
		}
		EXPECT_EQ(mp.flagCarrier[0], step.carrier) << step.what;
		EXPECT_EQ(NetPlayer(1)->carryingFlag, step.carrier == 1) << step.what;
	}
	EXPECT_EQ(mp.GetFlagPoints(1), 1);
	EXPECT_EQ(mp.GetFlagPoints(0), 0);
	EXPECT_EQ(red->GetPhysics()->GetOrigin(), kuVec3(100, 0, 20)) << "back at its base";
	EXPECT_EQ(red->GetBindMaster(), nullptr);
}

TEST_F(ItemTeamTest, WarmUpAndCountdownRefuseEveryTouchAndOnlyFlagModesHaveFlags) {
	StartCTF();
	for (const mp_t::gameState_t state : {mp_t::WARMUP, mp_t::COUNTDOWN}) {
		mp.gameState = state;
		Touch(Flag(0), 1);
		EXPECT_EQ(Status(0), "base") << state;
	}
	mp.gameState = mp_t::GAMEON;
	Touch(Flag(0), 1);
	EXPECT_EQ(Status(0), "carried");
	// outside a flag mode a flag's pickup refuses everyone
	kuItemTeam* blue = Flag(1);
	gameLocal.gameType = mp_t::GAME_TDM;
	EXPECT_FALSE(blue->Pickup(NetPlayer(0)));
	gameLocal.gameType = mp_t::GAME_CTF;
	EXPECT_TRUE(blue->Pickup(NetPlayer(0)));
}

TEST_F(ItemTeamTest, APickupDelayKeyAndADropByDeathChangeTheDropAndItsWait) {
	StartCTF(2, " \"pickupDelay\" \"2000\"");
	kuItemTeam* red = Flag(0);
	Touch(red, 1);
	NetPlayer(1)->GetPhysics()->SetOrigin(kuVec3(300, 40, 0));
	red->ProcessEvent(&EV_DropFlag, 1);  // the carrier died: no toss
	NetPlayer(1)->carryingFlag = false;
	EXPECT_EQ(red->GetPhysics()->GetLinearVelocity(), vec3_origin);
	EXPECT_EQ(red->GetPhysics()->GetOrigin(), kuVec3(300, 40, 9.6f)) << "raised by 0.6 of its height";
	const kuAngles angles = red->GetPhysics()->GetAxis().ToAngles();
	EXPECT_NEAR(angles.pitch, 0.0f, 1e-3f);
	EXPECT_NEAR(angles.roll, 0.0f, 1e-3f);
	At(2999);
	Touch(red, 1);
	EXPECT_EQ(Status(0), "dropped");
	At(3000);
	Touch(red, 1);
	EXPECT_EQ(Status(0), "carried");
	// the player's own drop always tosses it up
	NetPlayer(1)->DropFlag();
	EXPECT_EQ(red->GetPhysics()->GetLinearVelocity(), kuVec3(0, 0, 20));
}

TEST_F(ItemTeamTest, ADroppedFlagReturnsByItselfAfterTheLimitButNotAFlagOfAnotherTeam) {
	StartCTF(2, "", kuBoxGame::Ent("\"classname\" \"flag_green\" \"name\" \"green\" \"origin\" \"0 300 0\""));
	si_flagDropTimeLimit.SetInteger(2);
	kuItemTeam* red = Flag(0);
	kuItemTeam* green = static_cast<kuItemTeam*>(gameLocal.FindEntity("green"));
	ASSERT_NE(green, nullptr);
	Touch(red, 1);
	NetPlayer(1)->DropFlag();
	for (kuItemTeam* flag : {red, green}) {
		flag->carried = false;
		flag->dropped = true;
	}
	green->ProcessEvent(&EV_DropFlag, 0);
	Heard();
	At(3000);  // exactly the limit
	red->Think();
	green->Think();
	EXPECT_EQ(Status(0), "dropped");
	At(3001);
	red->Think();
	EXPECT_EQ(Status(0), "base");
	EXPECT_EQ(Heard(), "sound 0 9 -|sound 1 9 -|message 14 0 -1");
	At(100000);
	green->Think();
	green->Return(nullptr);
	EXPECT_TRUE(green->dropped) << "a flag of a team outside 0 and 1 never returns";
}

TEST_F(ItemTeamTest, AReturnOfACarriedFlagWithoutACarrierWarnsAndStillReturns) {
	StartCTF();
	kuItemTeam* red = Flag(0);
	red->carried = true;
	kuBoxGame::roles.Clear();
	red->Return(NetPlayer(1));
	EXPECT_EQ(kuBoxGame::roles.warnings, std::vector<std::string>{"BUG: carried flag has no carrier before return"});
	EXPECT_EQ(Status(0), "base");
}

TEST_F(ItemTeamTest, ScriptsSkinsAndEveryHudFollowTheFlag) {
	StartCTF();
	kuItemTeam* red = Flag(0);
	ASSERT_NE(red->GetScriptTaken(), nullptr);
	ASSERT_NE(red->GetScriptReturned(), nullptr);
	EXPECT_EQ(red->GetScriptDropped(), nullptr) << "an empty key names none";
	EXPECT_EQ(red->GetScriptCaptured(), nullptr) << "an unknown function is none";
	EXPECT_EQ(Flag(1)->GetScriptTaken(), nullptr);
	ASSERT_NE(red->GetSkinCarried(), nullptr);
	EXPECT_EQ(Flag(1)->GetSkinDefault(), nullptr) << "a missing key names no skin";

	for (HudScreen& hud : huds) {
		hud.calls.clear();
	}
	Touch(red, 1);
	EXPECT_EQ(red->GetRenderEntity()->customSkin, red->GetSkinCarried());
	const std::vector<std::string> taken = {"flagstate 0 1", "flagstate 1 0", "teamscore 0 0", "teamscore 1 0"};
	EXPECT_EQ(huds[0].calls, taken);
	EXPECT_EQ(huds[1].calls, taken);
	Tick();
	EXPECT_EQ(ScriptCount("flagTaken"), 1.0f);

	NetPlayer(1)->DropFlag();
	EXPECT_EQ(red->GetRenderEntity()->customSkin, red->GetSkinDefault());
	EXPECT_EQ(huds[0].calls.back(), "teamscore 1 0");
	EXPECT_EQ(huds[0].calls[huds[0].calls.size() - 4], "flagstate 0 2");
	red->Return(nullptr);
	Tick();
	EXPECT_EQ(ScriptCount("flagReturned"), 1.0f);
	EXPECT_EQ(ScriptCount("flagTaken"), 1.0f);
}

TEST_F(ItemTeamTest, TheCarrierInFirstPersonDoesNotSeeHisFlag) {
	StartCTF();
	kuCountedFlag* blue = Flag(1);
	Touch(blue, 0);  // the local player (client 0) carries it
	ASSERT_EQ(blue->GetBindMaster(), NetPlayer(0));
	gameLocal.newFrame = true;
	blue->modelFrees = 0;
	blue->Present();
	EXPECT_EQ(blue->modelFrees, 1);
	EXPECT_NE(blue->thinkFlags & TF_VISUALS, 0) << "it presents again once it may be seen";
	pm_thirdPerson.SetBool(true);
	blue->modelFrees = 0;
	blue->Present();
	EXPECT_EQ(blue->modelFrees, 0);
	// another player's flag is seen in first person
	pm_thirdPerson.SetBool(false);
	kuCountedFlag* red = Flag(0);
	Touch(red, 1);
	red->modelFrees = 0;
	red->Present();
	EXPECT_EQ(red->modelFrees, 0);
}

// The nuggets thrown over thinks at every step ms from..to, as "<time> <vx> <vy> <vz>" lines.
std::string Nuggets(kuItemTeam* flag, int from, int to, int step, std::vector<kuEntity*>* thrown = nullptr) {
	std::string out;
	for (int t = from; t <= to; t += step) {
		gameLocal.serverGameTime[1] = t;
		gameLocal.time = t;
		const int before = flag->NumLiveNuggets();
		flag->Think();
		if (flag->NumLiveNuggets() == before) {
			continue;
		}
		// the newest entity of the nugget class
		kuEntity* nugget = nullptr;
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			if (kuStr::Cmp(ent->spawnArgs.GetString("classname"), "flag_nugget") == 0 &&
			    (nugget == nullptr || ent->entityNumber > nugget->entityNumber)) {
				nugget = ent;
			}
		}
		if (nugget == nullptr) {
			return out + "no nugget entity";
		}
		if (thrown != nullptr) {
			thrown->push_back(nugget);
		}
		const kuVec3 v = nugget->GetPhysics()->GetLinearVelocity();
		out += va("%d %.3f %.3f %.3f\n", t, v.x, v.y, v.z);
	}
	return out;
}

TEST_F(ItemTeamTest, NuggetsFollowTheSeededDrawsOfTheModelAndNeverFloodTheEntityTable) {
	struct row_t {
		int seed;
		const char* frequency;  // null: the key is missing
		int yaw;
		int pitch;
		float velocity;
	} rows[] = {
	    {1234, "300", 360, 30, 1.0f},
	    {99, nullptr, 360, 30, 1.0f},  // missing: a nugget a second, not one a think
	    {7, "0", 0, 0, 2.5f},          // no ranges: no yaw or pitch draws
	    {31337, "150", 90, 45, 0.5f},
	};
	for (const row_t& row : rows) {
		std::string pairs = " \"nugget_name\" \"flag_nugget\"";
		pairs += va(" \"nugget_yaw\" \"%d\" \"nugget_pitch\" \"%d\" \"nugget_velocity\" \"%g\"", row.yaw, row.pitch,
		            row.velocity);
		if (row.frequency != nullptr) {
			pairs += va(" \"nugget_frequency\" \"%s\"", row.frequency);
		}
		StartCTF(2, pairs);
		kuItemTeam* red = Flag(0);
		gameLocal.random.SetSeed(row.seed);
		Touch(red, 1);
		const int frequency = row.frequency != nullptr ? atoi(row.frequency) : 0;
		std::string thinks;
		for (int t = 1000; t <= 4000; t += 16) {
			thinks += " " + std::to_string(t);
		}
		const std::string expected =
		    kuPythonTool::Shell(va("/usr/bin/python3 tools/flag_nugget_model.py %d 1000 %d %d %d %g", row.seed,
		                           frequency, row.yaw, row.pitch, row.velocity) +
		                        thinks);
		EXPECT_EQ(Nuggets(red, 1000, 4000, 16), expected) << "seed " << row.seed;
		EXPECT_FALSE(expected.empty());
	}

	// thrown nuggets ignore pushes; at most 64 lie about, and a removed one makes room again
	StartCTF(2, " \"nugget_name\" \"flag_nugget\" \"nugget_frequency\" \"1\"");
	kuItemTeam* red = Flag(0);
	Touch(red, 1);
	std::vector<kuEntity*> thrown;
	Nuggets(red, 1000, 1000 + 200 * 16, 16, &thrown);
	EXPECT_EQ(red->NumLiveNuggets(), kuItemTeam::MAX_NUGGETS);
	ASSERT_EQ(thrown.size(), static_cast<size_t>(kuItemTeam::MAX_NUGGETS));
	kuPhysics* body = thrown[0]->GetPhysics();
	const kuVec3 before = body->GetLinearVelocity();
	body->ApplyImpulse(0, body->GetOrigin(), kuVec3(0, 0, 5000));
	EXPECT_EQ(body->GetLinearVelocity(), before);
	delete thrown[0];
	Nuggets(red, 5000, 5000, 16, &thrown);
	EXPECT_EQ(red->NumLiveNuggets(), kuItemTeam::MAX_NUGGETS);
	EXPECT_EQ(thrown.size(), static_cast<size_t>(kuItemTeam::MAX_NUGGETS) + 1);

	// a class that cannot be spawned throws nothing, and the carrier keeps the flag
	StartCTF(2, " \"nugget_name\" \"no_such_nugget\"");
	Touch(Flag(0), 1);
	Nuggets(Flag(0), 1000, 3000, 16);
	EXPECT_EQ(Flag(0)->NumLiveNuggets(), 0);
	EXPECT_EQ(Status(0), "carried");
}

// A JSON field's text as it stands, "-" when missing.
std::string Field(const std::string& json, const char* key) {
	const std::string k = std::string("\"") + key + "\": ";
	const size_t at = json.find(k);
	if (at == std::string::npos) {
		return "-";
	}
	const size_t start = at + k.size();
	return json.substr(start, json.find_first_of(",}", start) - start);
}

TEST_F(ItemTeamTest, TheHostsEventsAndSnapshotReadAsTheIndependentReaderDecodesThem) {
	StartCTF();
	gameLocal.newFrame = true;
	kuItemTeam* red = Flag(0);
	Touch(red, 1);
	byte buffer[128];
	kuBitMsg snap;
	snap.InitWrite(buffer, sizeof(buffer));
	red->WriteToSnapshot(snap);
	const std::string state = kuPythonTool::Shell("/usr/bin/python3 tools/gamenet.py teamflag " +
	                                              Hex(std::vector<uint8_t>(buffer, buffer + snap.GetSize())));
	EXPECT_EQ(Field(state, "carried"), "1") << state;
	EXPECT_EQ(Field(state, "dropped"), "0");
	EXPECT_EQ(Field(state, "master"), "1") << "bound to its carrier";
	EXPECT_EQ(Field(state, "hidden"), "0");
	EXPECT_EQ(Field(state, "complete"), "true");
	EXPECT_LT(std::stoi(Field(state, "bits_left")), 8);

	NetPlayer(1)->DropFlag();
	At(2000);
	Touch(red, 1);
	red->ProcessEvent(&EV_DropFlag, 1);
	NetPlayer(1)->carryingFlag = false;
	red->Return(nullptr);
	At(3000);
	Touch(red, 1);
	red->ProcessEvent(&EV_FlagCapture);
	std::vector<std::string> events;
	for (const sent_t& s : net.lobby.sent) {
		if (s.type == GAME_RELIABLE_MESSAGE_EVENT) {
			const std::string e = kuPythonTool::Shell("/usr/bin/python3 tools/gamenet.py flagevent " + Hex(s.bytes));
			EXPECT_EQ(Field(e, "entity"), std::to_string(red->entityNumber)) << e;
			EXPECT_EQ(Field(e, "complete"), "true") << e;
			EXPECT_EQ(Field(e, "params_complete"), "true") << e;
			events.push_back(Field(e, "event") + ":" + Field(e, "taker") + ":" + Field(e, "died") + ":" +
			                 Field(e, "size"));
		}
	}
	const std::vector<std::string> expected = {"5:1:-:2", "6:-:0:1", "5:1:-:2", "6:-:1:1",
	                                           "7:-:-:0", "5:1:-:2", "8:-:-:0"};
	EXPECT_EQ(events, expected);
}

TEST_F(ItemTeamTest, AClientFollowsTheFourEventsAndRefusesATakerThatIsNoPlayer) {
	StartCTF();
	kuItemTeam* red = Flag(0);
	kuBoxGame::roles.server = false;  // from here on a client of the same match
	ASSERT_TRUE(common->IsClient());
	auto receive = [&](int event, const std::function<void(kuBitMsg&)>& write) {
		Message m;
		if (write) {
			write(m.msg);
		}
		return red->ClientReceiveEvent(event, gameLocal.time, m.Read());
	};
	struct row_t {
		const char* what;
		int event;
		int param;  // -1: none
		int bits;
		bool handled;
		const char* status;
		const char* warning;
	} rows[] = {
	    {"an empty slot takes nothing", 5, 40, GENTITYNUM_BITS, false, "base", "NULL player takes flag?\n"},
	    {"the flag itself is no taker", 5, red->entityNumber, GENTITYNUM_BITS, false, "base",
	     "NULL player takes flag?\n"},
	    {"a player takes it", 5, 1, GENTITYNUM_BITS, true, "carried", nullptr},
	    {"dropped as its carrier died", 6, 1, 1, true, "dropped", nullptr},
	    {"returned", 7, -1, 0, true, "base", nullptr},
	    {"taken again", 5, 1, GENTITYNUM_BITS, true, "carried", nullptr},
	    {"captured", 8, -1, 0, true, "base", nullptr},
	    {"an item's event is not the flag's", 3, -1, 0, false, "base", nullptr},
	};
	for (const row_t& row : rows) {
		kuBoxGame::roles.Clear();
		// the player's own snapshot says whether it carries a flag
		NetPlayer(1)->carryingFlag = false;
		const bool handled = receive(row.event, [&](kuBitMsg& msg) {
			if (row.param >= 0) {
				msg.WriteBits(row.param, row.bits);
			}
		});
		EXPECT_EQ(handled, row.handled) << row.what;
		EXPECT_EQ(Status(0), row.status) << row.what;
		// the test players have no joints to bind to
		std::vector<std::string> warnings;
		for (const std::string& w : kuBoxGame::roles.warnings) {
			if (w.rfind("kuEntity::BindToJoint", 0) != 0) {
				warnings.push_back(w);
			}
		}
		EXPECT_EQ(warnings, row.warning != nullptr ? std::vector<std::string>{row.warning} : std::vector<std::string>{})
		    << row.what;
		EXPECT_FALSE(red->IsHidden()) << row.what;
		// a client keeps no carrier record and scores nothing: the rules' own messages bring those
		EXPECT_EQ(mp.flagCarrier[0], -1) << row.what;
		EXPECT_EQ(mp.GetFlagPoints(1), 0) << row.what;
	}
	EXPECT_EQ(Heard(), "") << "announcements come from the host";

	// a snapshot of a carried flag binds it to its carrier and refreshes the HUDs when it changed
	kuBoxGame::roles.server = true;
	At(5000);
	NetPlayer(1)->carryingFlag = false;
	Touch(red, 1);
	ASSERT_EQ(Status(0), "carried");
	byte buffer[128];
	kuBitMsg snap;
	snap.InitWrite(buffer, sizeof(buffer));
	red->WriteToSnapshot(snap);
	kuBoxGame::roles.server = false;
	red->ProcessEvent(&EV_FlagReturn, static_cast<kuEntity*>(nullptr));
	ASSERT_EQ(Status(0), "base");
	huds[0].calls.clear();
	kuBitMsg in;
	in.InitRead(buffer, snap.GetSize());
	in.SetHasChanged(true);
	red->ReadFromSnapshot(in);
	EXPECT_EQ(Status(0), "carried");
	EXPECT_EQ(red->GetBindMaster(), NetPlayer(1));
	EXPECT_EQ(red->GetRenderEntity()->customSkin, red->GetSkinCarried());
	EXPECT_EQ(huds[0].calls.size(), 4u);
}

TEST_F(ItemTeamTest, AnOutOfMemoryAnywhereInASpawnOrATakeLeavesNothing) {
	StartCTF(2, " \"nugget_name\" \"flag_nugget\"");
	// the definitions are parsed once, outside the sweep
	Flag(1)->SpawnNugget(vec3_origin);
	delete gameLocal.FindEntityUsingDef(nullptr, "flag_nugget");
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();
	// what a run made goes again whether or not an allocation failed in it
	auto removeAll = [] {
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr;) {
			kuEntity* next = ent->spawnNode.Next();
			if (ent->spawnArgs.GetBool("swept") ||
			    kuStr::Cmp(ent->spawnArgs.GetString("classname"), "flag_nugget") == 0) {
				delete ent;
			}
			ent = next;
		}
	};
	const int runs = kuTestSweepAllocationFailures([&] {
		struct cleanup_t {
			std::function<void()> run;
			~cleanup_t() { run(); }
		} cleanup{removeAll};
		kuDict args;
		args.Set("classname", "team_CTF_blueflag");  // no scripts: no threads to outlive the run
		args.Set("nugget_name", "flag_nugget");
		args.Set("swept", "1");
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		kuItemTeam* flag = static_cast<kuItemTeam*>(ent);
		NetPlayer(0)->carryingFlag = false;
		flag->ProcessEvent(&EV_TakeFlag, NetPlayer(0));
		flag->Think();
		flag->SpawnNugget(flag->GetPhysics()->GetOrigin());
		flag->Drop(false);
		return flag->dropped && flag->NumLiveNuggets() == 1;
	});
	EXPECT_GT(runs, 1);
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), baseSpawned);
}

TEST_F(ItemTeamTest, AFlagHasOneTriggerBoxAndNoneIsLeftAtItsBase) {
	StartCTF();
	kuItemTeam* red = Flag(0);
	// the flag's trigger boxes touching a box around a point
	auto triggersAt = [&](const kuVec3& point, float size) {
		kuClipModel* models[MAX_GENTITIES];
		const int n = gameLocal.clip.ClipModelsTouchingBounds(kuBounds(point).Expand(size), kuItem::CONTENTS_PICKUP,
		                                                      models, MAX_GENTITIES);
		int own = 0;
		for (int i = 0; i < n; i++) {
			own += models[i]->GetEntity() == red ? 1 : 0;
		}
		return own;
	};
	EXPECT_EQ(triggersAt(vec3_origin, 500.0f), 1) << "one in the whole room";
	EXPECT_EQ(triggersAt(kuVec3(100, 0, 0), 2.0f), 1) << "at its base";
	Touch(red, 1);
	NetPlayer(1)->GetPhysics()->SetOrigin(kuVec3(400, 0, 0));
	NetPlayer(1)->DropFlag();
	EXPECT_EQ(triggersAt(vec3_origin, 500.0f), 1);
	// back at its base its box is there again, and still the only one
	red->Return(nullptr);
	EXPECT_EQ(triggersAt(kuVec3(100, 0, 20), 2.0f), 1);
	EXPECT_EQ(triggersAt(vec3_origin, 500.0f), 1);
	EXPECT_EQ(red->GetPickupTrigger()->GetOrigin(), kuVec3(100, 0, 20));
}

// Every contents query finds the trigger's contents: a player's touch reaches whatever trigger box it overlaps.
class TouchingCollision : public kuRecording::CollisionModels {
public:
	int Contents(const kuVec3&, const kuTraceModel*, const kuMat3&, int, int, const kuVec3&, const kuMat3&) override {
		return kuItem::CONTENTS_PICKUP;
	}
};

TEST_F(ItemTeamTest, AnEnemyWalkingIntoTheFlagTakesItThroughItsTriggerBox) {
	StartCTF();
	kuItemTeam* red = Flag(0);
	TouchingCollision touching;
	kuCollisionModelManager* saved = collisionModelManager;
	collisionModelManager = &touching;
	NetPlayer(1)->GetPhysics()->SetOrigin(kuVec3(400, 0, 0));
	const bool farTouched = NetPlayer(1)->TouchTriggers();
	NetPlayer(1)->GetPhysics()->SetOrigin(red->GetPhysics()->GetOrigin());
	const bool touched = NetPlayer(1)->TouchTriggers();
	collisionModelManager = saved;
	EXPECT_FALSE(farTouched);
	EXPECT_TRUE(touched);
	kuEvent::ServiceEvents();
	EXPECT_EQ(Status(0), "carried");
	EXPECT_TRUE(NetPlayer(1)->carryingFlag);
}

// The parse state of an entity definition, without parsing it.
kuDeclState DefState(const char* name) {
	for (int i = 0; i < declManager->GetNumDecls(DECL_ENTITYDEF); i++) {
		const kuDecl* decl = declManager->DeclByIndex(DECL_ENTITYDEF, i, false);
		if (kuStr::Icmp(decl->GetName(), name) == 0) {
			return decl->GetState();
		}
	}
	return DS_DEFAULTED;
}

TEST_F(ItemTeamTest, TheNuggetsDefinitionIsParsedWhenTheMapLoadsNotWhenTheFirstDrops) {
	ASSERT_EQ(DefState("flag_nugget_unused"), DS_UNPARSED);
	// the game thread may not parse a declaration: a first drop in play would end the game
	StartCTF(2, " \"nugget_name\" \"flag_nugget_unused\"");
	EXPECT_EQ(DefState("flag_nugget_unused"), DS_PARSED);
}

}  // namespace
