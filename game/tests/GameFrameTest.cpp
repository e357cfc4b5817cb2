// The game tick driven by hand, without a wall clock: both clocks at 60 and
// 120 ticks a second, slow motion and the sound world's speed, stopped time,
// gravity, the think walk's filters and order, deactivation, user commands
// with the catch-up of remote players, the result record, cinematic removals,
// the frame timing print and drawing the local view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Event.h"
#include "game/ai/AI.h"
#include "game/tests/support/BoxGame.h"
#include "game/weapons/Projectile.h"
#include "sound/SoundWorldLocal.h"

namespace {

using namespace kuBoxGame;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

class GameFrameTest : public GameTest {
protected:
	kuBoxEntity* Spawn(const char* name, int timeGroup = 0, bool once = false) {
		kuDict args;
		args.Set("classname", "box_thinker");
		args.Set("name", name);
		args.SetBool("think_once", once);
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		ent->timeGroup = timeGroup;
		return static_cast<kuBoxEntity*>(ent);
	}
	static std::vector<std::string> ActiveNames() {
		std::vector<std::string> names;
		for (kuEntity* e = gameLocal.activeEntities.Next(); e != nullptr; e = e->activeNode.Next()) {
			names.push_back(e->GetName());
		}
		return names;
	}
	// Puts a command for a player with the client time given.
	void Put(int player, int clientMs, int8_t forward = 0, uint8_t buttons = 0) {
		usercmd_t cmd = {};
		cmd.clientGameMs = clientMs;
		cmd.forwardMove = forward;
		cmd.rightMove = forward;
		cmd.buttons = buttons;
		cmd.angles[1] = 16384;
		cmds.PutUserCmdForPlayer(player, cmd);
	}
};

// ---- clocks ---------------------------------------------------------------------

TEST_F(GameFrameTest, BothClocksFollowTheTickRate) {
	struct case_t {
		int64_t denominator;
		std::vector<int> times;
	};
	const case_t cases[] = {
	    {6000, {16, 33, 50, 66, 83, 100}},
	    {12000, {8, 16, 25, 33, 41, 50}},
	};
	for (const case_t& c : cases) {
		com_engineHz_denominator = c.denominator;
		LoadBox();
		for (size_t i = 0; i < c.times.size(); i++) {
			Tick();
			SCOPED_TRACE(testing::Message() << c.denominator << " tick " << i + 1);
			EXPECT_EQ(gameLocal.fastTimeGroup.time, c.times[i]);
			EXPECT_EQ(gameLocal.fastTimeGroup.previousTime, i == 0 ? 0 : c.times[i - 1]);
			EXPECT_EQ(gameLocal.slowTimeGroup.time, c.times[i]);  // no slow motion: the clocks agree
			EXPECT_EQ(gameLocal.time, c.times[i]);
			EXPECT_EQ(gameLocal.GetServerGameTimeMs(), c.times[i]);
			EXPECT_EQ(gameLocal.frameNumber, static_cast<int>(i) + 1);
		}
	}
}

TEST_F(GameFrameTest, TicksWithoutAMapDoNothing) {
	gameReturn_t untouched;
	memset(&untouched, 0x5a, sizeof(untouched));
	ret = untouched;
	Tick();
	EXPECT_EQ(gameLocal.frameNumber, 0);
	EXPECT_EQ(memcmp(&ret, &untouched, sizeof(ret)), 0);
}

TEST_F(GameFrameTest, EachTickStepsTheRandomSeedOnce) {
	LoadBox();
	kuRandom expected(gameLocal.random.GetSeed());
	Tick(3);
	expected.RandomInt();
	expected.RandomInt();
	expected.RandomInt();
	EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed());
}

TEST_F(GameFrameTest, SlowMotionRampsInAndOutAndSetsTheSoundSpeed) {
	kuSoundWorldLocal sound(nullptr);
	LoadBox();
	gameLocal.gameSoundWorld = &sound;
	g_slowmoStepRate.SetFloat(0.5f);
	g_enableSlowmo.SetBool(true);
	struct step_t {
		bool wanted;
		int state;
		float scale;
		int slowTime;  // the slowed clock after the tick
	};
	// tick lengths 16, 17, 17, 16, 17, 17 ms; the slowed clock truncates each stretched step
	const step_t steps[] = {
	    {true, 1, 0.625f, 10},  {true, 2, 0.25f, 14}, {true, 2, 0.25f, 18},
	    {false, 3, 0.625f, 28}, {false, 0, 1.0f, 45}, {false, 0, 1.0f, 62},
	};
	for (const step_t& s : steps) {
		g_enableSlowmo.SetBool(s.wanted);
		Tick();
		SCOPED_TRACE(testing::Message() << "frame " << gameLocal.frameNumber);
		EXPECT_EQ(gameLocal.slowmoState, s.state);
		EXPECT_FLOAT_EQ(gameLocal.slowmoScale, s.scale);
		EXPECT_FLOAT_EQ(sound.slowMotionScale, s.scale);
		EXPECT_EQ(gameLocal.slowTimeGroup.time, s.slowTime);
		EXPECT_EQ(gameLocal.time, s.slowTime);  // the slowed clock stays selected after a tick
	}
	EXPECT_EQ(gameLocal.fastTimeGroup.time, 100);

	// a quick reset ends it at once
	g_enableSlowmo.SetBool(true);
	Tick();
	gameLocal.QuickSlowmoReset();
	g_enableSlowmo.SetBool(false);
	Tick();
	EXPECT_EQ(gameLocal.slowmoState, 0);
	EXPECT_FLOAT_EQ(gameLocal.slowmoScale, 1.0f);
	EXPECT_FLOAT_EQ(sound.slowMotionScale, 1.0f);
	gameLocal.gameSoundWorld = nullptr;
}

TEST_F(GameFrameTest, TheAbyssTimePowerUpWantsSlowMotion) {
	LoadBox();
	Player()->powerUpMask = 1 << kuPlayer::ABYSSTIME;
	Tick();
	EXPECT_EQ(gameLocal.slowmoState, 1);
	EXPECT_LT(gameLocal.slowmoScale, 1.0f);
}

TEST_F(GameFrameTest, StoppedTimeHoldsTheClocksWhileThePlayerMoves) {
	LoadBox();
	Spawn("thinker");
	Tick(2);
	Thinks().clear();
	g_stopTime.SetBool(true);
	Put(0, 40);
	Put(0, 56);
	Put(0, 72);
	ret.sessionCommand[0] = 'x';
	const int thinks = Player()->thinks;
	Tick();
	EXPECT_EQ(gameLocal.fastTimeGroup.time, 33);
	EXPECT_EQ(gameLocal.frameNumber, 2);
	EXPECT_EQ(Player()->thinks, thinks + 1);
	EXPECT_EQ(Player()->usercmd.clientGameMs, 40);  // the next pending one
	EXPECT_EQ(cmds.readFrame[0], cmds.writeFrame[0] - 1);
	EXPECT_TRUE(Thinks().empty());
	EXPECT_EQ(ret.sessionCommand[0], 'x');  // the result record is left as it was
}

TEST_F(GameFrameTest, GravityFollowsTheVariableAndZeroBecomesOne) {
	LoadBox();
	g_gravity.SetFloat(800.0f);
	Tick();
	EXPECT_EQ(gameLocal.GetGravity(), kuVec3(0, 0, -800));
	g_gravity.SetFloat(0.0f);
	Tick();
	EXPECT_FLOAT_EQ(g_gravity.GetFloat(), 1.0f);
	EXPECT_EQ(gameLocal.GetGravity(), kuVec3(0, 0, -1));
	EXPECT_FALSE(g_gravity.IsModified());
}

// ---- the think walk -----------------------------------------------------------------

TEST_F(GameFrameTest, TheSlowedGroupThinksFirstThenTheRealTimeGroup) {
	g_slowmoStepRate.SetFloat(1.0f);
	LoadBox(false);
	Spawn("a");
	Spawn("fast", 1);
	Spawn("b");
	g_enableSlowmo.SetBool(true);
	Tick();  // slowed clock at 4, real-time clock at 16
	EXPECT_EQ(Thinks(), (std::vector<std::string>{"a@4", "b@4", "fast@16"}));
	// the map's four entities present themselves once after their spawn
	EXPECT_EQ(gameLocal.thinkedEntities, 6);
	Thinks().clear();
	Tick();
	EXPECT_EQ(gameLocal.thinkedEntities, 2);
}

TEST_F(GameFrameTest, TimingEveryEntityDropsTheTimeGroupFilter) {
	LoadBox(false);
	Spawn("a");
	Spawn("fast", 1);
	g_timeentities.SetFloat(100000.0f);  // no think is that slow: nothing printed
	Tick();
	// the real-time entity thinks in the main walk and again in the second group's
	EXPECT_EQ(Thinks(), (std::vector<std::string>{"a@16", "fast@16", "fast@16"}));
	EXPECT_EQ(roles.prints.find("entity '"), std::string::npos);
	g_timeentities.SetFloat(0.000001f);
	Thinks().clear();
	Tick();
	EXPECT_NE(roles.prints.find("33: entity 'a': "), std::string::npos);
}

TEST_F(GameFrameTest, ACinematicHoldsBackEntitiesNotMarkedForIt) {
	LoadBox();
	kuBoxEntity* actor = Spawn("actor");
	actor->cinematic = true;
	Spawn("extra");
	Spawn("fast", 1);
	gameLocal.inCinematic = true;
	Tick();
	// the real-time entity is not marked either: held in the walk, it still thinks in its own group
	EXPECT_EQ(Thinks(), (std::vector<std::string>{"actor@16", "fast@16"}));
	g_cinematic.SetBool(false);
	Thinks().clear();
	Tick();
	EXPECT_EQ(Thinks(), (std::vector<std::string>{"actor@33", "extra@33", "fast@33", "fast@33"}));
}

TEST_F(GameFrameTest, EntitiesThatClearTheirFlagsLeaveTheListAfterTheWalk) {
	LoadBox(false);
	Spawn("once", 0, true);
	Spawn("always");
	Tick();
	EXPECT_EQ(Thinks(), (std::vector<std::string>{"once@16", "always@16"}));
	EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"always"}));
	EXPECT_EQ(gameLocal.deactivationCount, 0);
}

TEST_F(GameFrameTest, SortingWithoutBindTeamsOrPushersKeepsTheOrder) {
	LoadBox(false);
	Spawn("a");
	Spawn("b");
	gameLocal.sortTeamMasters = true;
	gameLocal.sortPushers = true;
	Tick();
	EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"a", "b"}));
	EXPECT_FALSE(gameLocal.sortTeamMasters);
	EXPECT_FALSE(gameLocal.sortPushers);
}

TEST_F(GameFrameTest, TimedEventsRunOnTheirOwnClock) {
	g_slowmoStepRate.SetFloat(1.0f);
	LoadBox(false);
	kuBoxEntity* slow = Spawn("slow");
	kuBoxEntity* fast = Spawn("fast", 1);
	g_enableSlowmo.SetBool(true);
	slow->PostEventMS(&EV_Remove, 10);
	fast->PostEventMS(&EV_Remove, 10);
	Tick();  // real time 16: the fast one is due; the slowed clock is at 4
	EXPECT_EQ(gameLocal.FindEntity("fast"), nullptr);
	EXPECT_NE(gameLocal.FindEntity("slow"), nullptr);
	Tick(2);  // slowed clock at 12
	EXPECT_EQ(gameLocal.FindEntity("slow"), nullptr);
}

TEST_F(GameFrameTest, ThePlayerPVSLivesOnlyDuringTheTick) {
	LoadBox();
	Tick();
	EXPECT_EQ(gameLocal.playerPVS.i, -1);
	EXPECT_EQ(gameLocal.playerConnectedAreas.i, -1);
	// every slot is free again: 64 ticks cannot run out of sets
	Tick(70);
	EXPECT_EQ(gameLocal.frameNumber, 71);
}

// ---- user commands --------------------------------------------------------------------

TEST_F(GameFrameTest, TheLocalPlayerTakesOneCommandATickOrRepeatsItsLast) {
	LoadBox();
	Put(0, 16, 100, 1);
	Put(0, 33, 50, 2);
	Put(0, 50, 25, 4);
	Tick();
	EXPECT_EQ(Player()->usercmd.clientGameMs, 16);
	Tick(2);
	EXPECT_EQ(Player()->usercmd.clientGameMs, 50);
	EXPECT_EQ(gameLocal.usercmdClientTime[0], 50);
	Tick();
	EXPECT_EQ(Player()->usercmd.clientGameMs, 50);
	EXPECT_EQ(Player()->usercmd.forwardMove, 25);  // the local player's repeat keeps its moves
	// the spawn's think applied the start's yaw against the empty command it had: the commands' yaw of 90 is a
	// turn of 90 from there, and the repeat keeps it
	EXPECT_FLOAT_EQ(Player()->viewAngles.yaw, 90.0f);
}

TEST_F(GameFrameTest, ASilentRemotePlayerRepeatsItsCommandStandingStill) {
	LoadBox();
	gameLocal.SpawnPlayer(1);
	Put(1, 0);
	Put(1, 16, 100, 3);
	Tick(2);  // one command a tick: the server time moved on by as much as the client's
	EXPECT_EQ(Player(1)->usercmd.forwardMove, 100);
	EXPECT_EQ(gameLocal.lastCmdClientTime[1], 16);
	Tick();  // nothing more came
	EXPECT_EQ(Player(1)->usercmd.forwardMove, 0);
	EXPECT_EQ(Player(1)->usercmd.rightMove, 0);
	EXPECT_EQ(Player(1)->usercmd.buttons, 3);
	EXPECT_EQ(Player(1)->usercmd.angles[1], 16384);
	EXPECT_EQ(gameLocal.lastCmdServerTime[1], 50);
}

TEST_F(GameFrameTest, TheCommandsOfAFrameAreForgottenWithItsMapAndItsGame) {
	// a spawn's think reads the ring of the commands being run: once the ring's owner is gone the game must not
	// hold it
	for (const bool wholeGame : {false, true}) {
		LoadBox();
		Tick();
		EXPECT_EQ(gameLocal.userCmdMgr, &cmds);
		if (wholeGame) {
			gameLocal.Shutdown();
			gameLocal.Init();
		} else {
			gameLocal.MapShutdown();
		}
		EXPECT_EQ(gameLocal.userCmdMgr, nullptr) << (wholeGame ? "game shut down" : "map shut down");
	}
}

TEST_F(GameFrameTest, CatchingUpRunsAtMostFifteenExtraCommands) {
	LoadBox();
	gameLocal.SpawnPlayer(1);
	// commands 100 ms apart: every one is over the allowance (83 ms at 60 ticks a second)
	for (int i = 0; i < 21; i++) {
		Put(1, i * 100);
	}
	gameLocal.time = 1;  // server delta 1: no initial run, the passes only
	const int before = cmds.readFrame[1];
	gameLocal.RunAllUserCmdsForPlayer(cmds, 1);
	EXPECT_EQ(cmds.readFrame[1] - before, 15);
	EXPECT_EQ(gameLocal.lastCmdClientTime[1], (before + 15) * 100);

	// a backlog within the allowance runs no extra command
	kuUserCmdMgr close;
	cmds = close;
	for (int i = 0; i < 6; i++) {
		Put(1, i * 16);
	}
	const int start = cmds.readFrame[1];
	gameLocal.RunAllUserCmdsForPlayer(cmds, 1);
	EXPECT_EQ(cmds.readFrame[1], start);
}

TEST_F(GameFrameTest, ARemotePlayerBehindItsClientRunsItsLastCommandAgain) {
	LoadBox();
	gameLocal.SpawnPlayer(1);
	Put(1, 500);
	gameLocal.lastCmdClientTime[1] = 0;
	gameLocal.lastCmdServerTime[1] = 0;
	gameLocal.time = 16;  // the client ran 500 ms while the server ran 16
	const int read = cmds.readFrame[1];
	net_usercmd_timing_debug.SetBool(true);
	gameLocal.RunAllUserCmdsForPlayer(cmds, 1);
	net_usercmd_timing_debug.SetBool(false);
	EXPECT_EQ(cmds.readFrame[1], read);
	EXPECT_NE(roles.prints.find("Running duplicated command for player 1"), std::string::npos);
}

TEST_F(GameFrameTest, RemoteCommandRatesPickTheScriptTickRate) {
	LoadBox();
	gameLocal.SpawnPlayer(1);
	kuPlayer& remote = *Player(1);
	struct case_t {
		int gap;
		float fps;
	};
	const case_t cases[] = {{8, 120.0f}, {11, 120.0f}, {12, 60.0f}, {16, 60.0f}};
	const kuVarDef* fps = gameLocal.program.GetDef(&type_float, "GAME_FPS", &def_namespace);
	ASSERT_NE(fps, nullptr);
	for (const case_t& c : cases) {
		usercmd_t first = {};
		usercmd_t second = {};
		second.clientGameMs = c.gap;
		gameLocal.RunSingleUserCmd(first, remote);
		gameLocal.RunSingleUserCmd(second, remote);
		EXPECT_FLOAT_EQ(*fps->value.floatPtr, c.fps) << c.gap;
	}
}

TEST_F(GameFrameTest, ARunCommandCarriesThePlayersLaunchCountForTheHostsPredictionKeys) {
	LoadBox();
	kuPlayer& player = *Player();
	for (const int launches : {0, 3, 65537}) {
		player.projectileLaunches = launches;
		usercmd_t cmd = {};
		cmd.fireCount = 9;
		gameLocal.RunSingleUserCmd(cmd, player);
		EXPECT_EQ(cmd.fireCount, launches & 0xffff) << launches;
	}
}

// ---- the result record and the frame print ------------------------------------------

TEST_F(GameFrameTest, TheResultCarriesTheSessionCommandOnceAndTheShake) {
	LoadBox();
	Player()->SetControllerShake(0.5f, 1000000, 0.25f, 1000000);
	ret.syncNextGameFrame = true;
	gameLocal.sessionCommand = std::string(2000, 'c').c_str();
	Tick();
	EXPECT_EQ(strlen(ret.sessionCommand), 1023u);
	EXPECT_EQ(ret.vibrationLow, 16383);
	EXPECT_EQ(ret.vibrationHigh, 32767);
	EXPECT_TRUE(ret.syncNextGameFrame);  // the engine's flag
	Tick();
	EXPECT_STREQ(ret.sessionCommand, "");
}

TEST_F(GameFrameTest, FrameTimingPrintsTheThinkCount) {
	LoadBox();
	Spawn("a");
	Spawn("b");
	Tick();  // the map's entities present themselves once after their spawn
	g_frametime.SetBool(true);
	Tick();
	const size_t at = roles.prints.find("game 33: all:");
	ASSERT_NE(at, std::string::npos) << roles.prints;
	EXPECT_NE(roles.prints.find(" th:", at), std::string::npos);
	EXPECT_NE(roles.prints.find(" ev:", at), std::string::npos);
	// the player and its flashlight keep real time
	EXPECT_NE(roles.prints.find(" 3 ents \n", at), std::string::npos) << roles.prints.substr(at);
}

// ---- the camera and drawing --------------------------------------------------------------

TEST_F(GameFrameTest, ACinematicCameraRemovesWhatItsKeysAsk) {
	struct case_t {
		const char* cameraKeys;
		bool doomedRemoved;
	};
	const case_t cases[] = {{"", true}, {"\"ignore_enemies\" \"1\"", false}};
	for (const case_t& c : cases) {
		LoadBox();
		kuDict doomedArgs;
		doomedArgs.Set("classname", "target_null");
		doomedArgs.Set("name", "doomed");
		doomedArgs.Set("cinematic_remove", "1");
		ASSERT_TRUE(gameLocal.SpawnEntityDef(doomedArgs));
		// a projectile goes whatever its keys; a monster without an enemy stays whatever its keys, one that fights
		// goes
		kuDict boltArgs;
		boltArgs.Set("name", "bolt");
		ASSERT_NE(gameLocal.SpawnEntityType(kuProjectile::Type, &boltArgs), nullptr);
		kuDict monsterArgs;
		monsterArgs.Set("name", "monster");
		monsterArgs.Set("cinematic_remove", "1");
		ASSERT_NE(gameLocal.SpawnEntityType(kuAI::Type, &monsterArgs), nullptr);
		kuDict fighterArgs;
		fighterArgs.Set("name", "fighter");
		auto* fighter = static_cast<kuAI*>(gameLocal.SpawnEntityType(kuAI::Type, &fighterArgs));
		ASSERT_NE(fighter, nullptr);
		fighter->SetEnemy(Player());
		ASSERT_TRUE(fighter->IsActive());
		kuDict camArgs;
		camArgs.Set("classname", "target_null");
		camArgs.Set("name", "cam");
		if (c.cameraKeys[0] != '\0') {
			camArgs.Set("ignore_enemies", "1");
		}
		kuEntity* cam = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(camArgs, &cam));
		gameLocal.SetCamera(cam);
		EXPECT_TRUE(gameLocal.inCinematic);
		EXPECT_TRUE(Player()->inCinematic);
		EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("r_znear"), 1.0f);
		Tick();
		EXPECT_EQ(gameLocal.FindEntity("doomed") == nullptr, c.doomedRemoved) << c.cameraKeys;
		EXPECT_EQ(gameLocal.FindEntity("bolt") == nullptr, c.doomedRemoved) << c.cameraKeys;
		EXPECT_NE(gameLocal.FindEntity("monster"), nullptr) << c.cameraKeys;
		EXPECT_EQ(gameLocal.FindEntity("fighter") == nullptr, c.doomedRemoved) << c.cameraKeys;
		EXPECT_NE(gameLocal.FindEntity("t1"), nullptr);
		gameLocal.SetCamera(nullptr);
		EXPECT_FALSE(gameLocal.inCinematic);
		EXPECT_FALSE(Player()->inCinematic);
		EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("r_znear"), 3.0f);
	}
}

TEST_F(GameFrameTest, ADeadPlayerTakesNoCamera) {
	LoadBox();
	Player()->health = 0;
	gameLocal.SetCamera(gameLocal.world);
	EXPECT_FALSE(gameLocal.inCinematic);
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
}

TEST_F(GameFrameTest, DrawShowsTheLocalViewOrReportsNothing) {
	LoadBox(false);
	EXPECT_FALSE(gameLocal.Draw(-1));
	EXPECT_FALSE(gameLocal.Draw(0));  // an empty slot
	gameLocal.SpawnPlayer(0);
	EXPECT_TRUE(gameLocal.Draw(0));  // the spawn's think made its view
	Player()->hasRenderView = false;
	EXPECT_FALSE(gameLocal.Draw(0));  // without a view nothing is drawn
	Tick();
	EXPECT_TRUE(gameLocal.Draw(0));
	ASSERT_NE(Player()->GetRenderView(), nullptr);
	EXPECT_EQ(Player()->GetRenderView()->times[1], 16);
	EXPECT_FALSE(gameLocal.Draw(MAX_CLIENTS));
}

}  // namespace
