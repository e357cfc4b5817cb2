// The scripted mover on a running box map: stage lengths, speeds and arrival
// times by a table of keys at several tick rates, against a Python model too;
// direction codes, turns up and down, endless spins, bob and sway, waiting
// for a move and waking the waiting threads, stage sounds in order, crush
// damage, portals, "movestate" on GUIs, curves with their knot times and
// ramps, saves that come back byte for byte, resume a curve, are read by the
// independent reader and survive an out-of-memory anywhere, snapshots with
// their stages, binding and GUI state, and the mended faults (no speed for bob
// and sway, a move of no time, seconds past the int range or not a number,
// one knot, damaged counts, stages past the last from a server, bindings into
// a loop).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "game/SaveGame.h"
#include "game/movers/Mover.h"
#include "game/physics/tests/ExpectNear.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveBytes.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"

namespace {

using namespace kuBoxGame;
using namespace kuSaveBytes;
using namespace kuGameSaves;

// One log takes stage sounds, GUI calls and crush damage alike, so a test can compare the order of
// events across sources. It is a function-local static and outlives each test, which is why the
// fixture's SetUp clears it.
std::vector<std::string>& Log() {
	static std::vector<std::string> log;
	return log;
}

// The spawnclass strings must match the classes declared further down. The defs carry no sizes or
// times: Mover() or the test's own Ent() text gives each entity its bounds, and the keys under
// test come from the test.
const char* const moverDefs = R"(
entityDef mover { "spawnclass" "kuMover" }
entityDef sound_mover { "spawnclass" "kuSoundMover" }
entityDef path { "spawnclass" "kuSplinePath" }
entityDef crush_probe { "spawnclass" "kuCrushProbe" }
entityDef claim_mover { "spawnclass" "kuClaimMover" }
)";

class MoverEnvironment : public Environment {
public:
	void SetUp() override {
		// Written before the base class sets up, so that the def file is already there for
		// whatever that set-up reads.
		WriteFile("def/movertest.def", moverDefs);
		Environment::SetUp();
	}
};
// googletest takes ownership of the environment, so nothing here deletes it. The constant exists
// to make the registration run during static initialisation, before the tests start.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new MoverEnvironment);

// A room whose one door is the portal any bounds crossing x = 0 touch.
class PortalRoom : public kuRoomWorld {
public:
	// Only x is looked at, with both ends inclusive. A door at the origin spans -4 to 4 and gets
	// portal 1; a mover at x = -200 spans -208 to -192 and gets 0. Without a door in the world the
	// answer is 0 for any bounds.
	int FindPortal(const kuBounds& b) const override {
		return !doors.empty() && b[0].x <= 0.0f && b[1].x >= 0.0f ? 1 : 0;
	}
};

// A GUI that records the states it is given.
class StateGui : public kuRecording::Gui {
public:
	void SetStateString(const char* key, const char* value) override {
		Log().push_back(std::string("gui ") + key + "=" + value);
	}
	void StateChanged(int time, bool redraw) override {
		Log().push_back("changed " + std::to_string(time) + (redraw ? " redraw" : ""));
	}
	int networkState = 0;
	// Only "networkState" has a value that a test can set; any other key reads as 0, whatever
	// default the caller passes.
	int GetStateInt(const char* key, const char*) const override {
		return std::string(key) == "networkState" ? networkState : 0;
	}
	// The value is logged but not stored, so networkState keeps what the test gave it. A mover
	// that stays silent on a repeated state therefore cannot owe that to this GUI remembering the
	// last one.
	void SetStateInt(const char* key, const int value) override {
		Log().push_back(std::string("gui int ") + key + "=" + std::to_string(value));
	}
	void HandleNamedEvent(const char* name) override { Log().push_back(std::string("gui event ") + name); }
};

// Where two big-endian ints stand one after the other, or npos.
size_t FindPair(const bytes_t& b, int first, int second) {
	// Tries each byte offset, as fields in a save need not be aligned, and returns the first
	// match. Writing the bound as at + 8 <= size keeps a buffer shorter than eight bytes from
	// wrapping round the unsigned subtraction.
	for (size_t at = 0; at + 8 <= b.size(); at++) {
		if (BE32(b, at) == first && BE32(b, at + 4) == second) {
			return at;
		}
	}
	return std::string::npos;
}

// Builds a small map from text for each test, with helpers to send script events and read back
// their results. Tests advance the game by Tick() and then look at the mover, so a check made
// before a Tick sees the command taken but not yet the new pose.
class MoverTest : public GameTest {
protected:
	// The game is handed the address of this world by Load and Restore, so it must live as long as
	// the map does. A member does, where a local in a test body would not.
	PortalRoom world;
	std::string mapName;

	void SetUp() override {
		GameTest::SetUp();
		// Two rooms meeting in the plane x = 0, with one door in that plane. This is the plane
		// FindPortal tests against, so a mover standing across it gets the door's portal.
		world.AddRoom(kuVec3(-1024, -1024, -512), kuVec3(0, 1024, 512));
		world.AddRoom(kuVec3(0, -1024, -512), kuVec3(1024, 1024, 512));
		world.AddDoor(0, 1, 0, 0.0f, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
		Log().clear();
	}
	void TearDown() override {
		for (int i = 0; i < MAX_GENTITIES; i++) {
			if (kuEntity* ent = gameLocal.entities[i]) {
				// The GUIs are locals of the test body and are already destroyed when TearDown
				// runs. The slots are cleared by reference before the base class shuts the game
				// down, so that it finds no dangling pointers there.
				for (kuUserInterface*& gui : ent->GetRenderEntity()->guis) {
					gui = nullptr;  // the test's own
				}
			}
		}
		GameTest::TearDown();
	}

	// The map: a world, a start, and the given entities; each load a map of its own name, as the game keeps
	// the last map file it read.
	void Load(const std::string& entities) {
		// Static, so the number goes on rising across tests and not just within one: no two loads
		// in a run share a map name.
		static int loads = 0;
		mapName = Map("movers" + std::to_string(++loads),
		              Ent("\"classname\" \"worldspawn\"") +
		                  Ent("\"classname\" \"info_player_start\" \"origin\" \"-500 -500 0\"") + entities);
		gameLocal.InitFromNewMap(mapName.c_str(), &world, nullptr, -2, 0);
	}
	// The given keys are added to a fixed place and size: 200 units left of the portal plane, a
	// box of 16 units a side. A mover that needs another origin or size is written out with Ent(),
	// as the portal test's door is.
	static std::string Mover(const std::string& name, const std::string& keys, const std::string& classname = "mover") {
		return Ent("\"classname\" \"" + classname + "\" \"name\" \"" + name +
		           "\" \"origin\" \"-200 0 0\" \"mins\" \"-8 -8 -8\" \"maxs\" \"8 8 8\" " + keys);
	}
	// The cast is unchecked, so the name must belong to a kuMover. Targets, paths and the crush
	// probe are fetched with gameLocal.FindEntity instead.
	kuMover* Find(const char* name) { return static_cast<kuMover*>(gameLocal.FindEntity(name)); }
	// A name that is not registered fails the test with that name in the message, but the null is
	// still returned to the caller, because EXPECT does not stop the test.
	static const kuEventDef* Ev(const char* name) {
		const kuEventDef* ev = kuEventDef::FindEvent(name);
		EXPECT_NE(ev, nullptr) << name;
		return ev;
	}
	// Reads the script program's one return slot as a float, so it holds the result of the last
	// event that returned something. Read it straight after the event: IsMoving and IsRotating
	// send events of their own and overwrite it.
	static float Returned() { return *gameLocal.program.ReturnDef()->value.floatPtr; }
	static bool IsMoving(kuMover* m) {
		m->ProcessEvent(Ev("isMoving"));
		return Returned() != 0.0f;
	}
	static bool IsRotating(kuMover* m) {
		m->ProcessEvent(Ev("isRotating"));
		return Returned() != 0.0f;
	}
	static int Now() { return gameLocal.slowTimeGroup.time; }
	// Ticks until the mover rests (at most the ticks given); the time it came to rest, -1 when it did not.
	int RunUntilRest(kuMover* m, int maxTicks = 2000) {
		// Both conditions are needed. During a curve isMoving answers false while the last command
		// is still COMMAND_SPLINE, and a bob leaves the command at NONE while the mover moves on.
		// The time is taken before the extra Tick, so callers can compare it with the move's
		// length. At least one Tick always runs; the default of 2000 is about 33 seconds at 60 Hz.
		for (int i = 0; i < maxTicks; i++) {
			Tick();
			if (!IsMoving(m) && m->GetLastCommand() == kuMover::COMMAND_NONE) {
				const int rest = Now();
				Tick();  // the pose the rest put it in
				return rest;
			}
		}
		return -1;
	}
	// Loads into the map name of the latest Load and the same world object. The entities are
	// created anew, so pointers a test took before the call must be looked up again.
	bool Restore(const save_t& save) { return kuGameSaves::RestoreInto(save, mapName.c_str(), &world); }
};

}  // namespace

// A mover whose stage sounds go into the log.
class kuSoundMover : public kuMover {
public:
	CLASS_PROTOTYPE(kuSoundMover);
	// Logs name and channel, ignores the remaining arguments and reports success. The length
	// pointer is never written.
	bool StartSound(const char* soundName, int channel, int, bool, int*) override {
		Log().push_back("start " + std::string(soundName) + " " + std::to_string(channel));
		return true;
	}
	void StopSound(int channel, bool) override { Log().push_back("stop " + std::to_string(channel)); }
};
CLASS_DECLARATION(kuMover, kuSoundMover)
END_CLASS

// A mover whose waiting threads a test names, as "waitFor" on a thread would.
class kuClaimMover : public kuMover {
public:
	CLASS_PROTOTYPE(kuClaimMover);
	// Sets the two waiting thread numbers directly, so a test can tie two different threads to the
	// move and the turn without running a script.
	void Claim(int moveNum, int rotateNum) {
		moveThread = moveNum;
		rotateThread = rotateNum;
	}
};
CLASS_DECLARATION(kuMover, kuClaimMover)
END_CLASS

// What a crushed entity is dealt.
class kuCrushProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCrushProbe);
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	            const float damageScale, const int location) override {
		// std::to_string prints a float with six decimals, so a scale of 3 is expected as 3.000000
		// in the log. The direction is reduced to whether it equals the zero vector.
		Log().push_back(std::string("damage ") + inflictor->GetName() + " " + attacker->GetName() + " " +
		                damageDefName + " " + std::to_string(damageScale) + " " + std::to_string(location) +
		                (dir == vec3_origin ? " no dir" : " dir"));
	}
};
CLASS_DECLARATION(kuEntity, kuCrushProbe)
END_CLASS

// ---- stages -------------------------------------------------------------------------------

TEST_F(MoverTest, StageLengthsSpeedsAndArrivalFollowTheKeysAtTwoTickRates) {
	// The stage columns hold what the move really uses, in milliseconds. accelTime holds the
	// mover's own setting afterwards, which can differ: ramps of 600 and 600 in a 1000 ms move run
	// as 500 and 500, yet the setting still reads 600.
	struct case_t {
		const char* what;
		int hz;
		const char* keys;
		float distance;
		kuMover::moveStage_t first;
		int acceleration, movement, deceleration;
		int moveTime, accelTime;
		float speed;  // of the linear stage, units per second
	};
	// Times round up to a tick: at 60 Hz, 1001 ms becomes tick 61, at 1016 ms. With a 10 ms ramp,
	// the 990 ms left over round up to 1000 and the ramp to 16, giving 1016 in all. A ramp covers
	// half the way a linear stage of its length would, so the speed is distance / (linear + ramps
	// / 2): 100 units over 1000 + 8 ms give 100000 / 1008.
	const case_t cases[] = {
	    {"plain second", 60, "", 100, kuMover::STAGE_LINEAR, 0, 1000, 0, 1000, 0, 100},
	    {"1001 ms snaps to 1016", 60, "\"move_time\" \"1.0015\"", 100, kuMover::STAGE_LINEAR, 0, 1016, 0, 1016, 0,
	     100000.0f / 1016},
	    {"ramps scaled into the time", 60, "\"accel_time\" \"0.6\" \"decel_time\" \"0.6\"", 100,
	     kuMover::STAGE_ACCELERATE, 500, 0, 500, 1000, 600, 200},
	    {"speed with ramps longer than the way", 60, "\"move_speed\" \"100\" \"accel_time\" \"1\" \"decel_time\" \"1\"",
	     50, kuMover::STAGE_ACCELERATE, 1000, 0, 1000, 2000, 1000, 50},
	    {"speed alone", 60, "\"move_speed\" \"100\"", 50, kuMover::STAGE_LINEAR, 0, 500, 0, 500, 0, 100},
	    {"deceleration all the way", 60, "\"decel_time\" \"1\"", 100, kuMover::STAGE_DECELERATE, 0, 0, 1000, 1000, 0,
	     200},
	    {"10 ms ramp snaps to 16", 60, "\"accel_time\" \"0.01\"", 100, kuMover::STAGE_ACCELERATE, 16, 1000, 0, 1016, 16,
	     100000.0f / 1008},
	    {"17 ms ramp snaps to 33", 60, "\"accel_time\" \"0.017\"", 100, kuMover::STAGE_ACCELERATE, 33, 983, 0, 1016, 33,
	     100000.0f / 999.5f},
	    {"250 ms ramp stays", 60, "\"accel_time\" \"0.25\"", 100, kuMover::STAGE_ACCELERATE, 250, 750, 0, 1000, 250,
	     100000.0f / 875},
	    {"50 Hz: 10 ms ramp snaps to 20", 50, "\"accel_time\" \"0.01\"", 100, kuMover::STAGE_ACCELERATE, 20, 1000, 0,
	     1020, 20, 100000.0f / 1010},
	    {"50 Hz: 1001 ms snaps to 1020", 50, "\"move_time\" \"1.0015\"", 100, kuMover::STAGE_LINEAR, 0, 1020, 0, 1020,
	     0, 100000.0f / 1020},
	};
	for (const case_t& c : cases) {
		// Sets the tick rate. It is changed while no map is running, so a map has one rate from
		// its first tick to its last.
		com_engineHz_denominator = 100 * c.hz;
		Load(Mover("m", c.keys));
		Tick();
		kuMover* m = Find("m");
		ASSERT_NE(m, nullptr) << c.what;
		const kuVec3 start = m->GetPhysics()->GetOrigin();
		const kuVec3 dest = start + kuVec3(c.distance, 0, 0);
		const int startTime = Now();
		// The event is handled at once, so the stage lengths and the physics' first extrapolation
		// can be checked before any Tick.
		m->ProcessEvent(Ev("moveToPos"), dest);

		const kuMover::linearMove_t& lm = m->GetLinearMove();
		EXPECT_EQ(lm.acceleration, c.acceleration) << c.what;
		EXPECT_EQ(lm.movement, c.movement) << c.what;
		EXPECT_EQ(lm.deceleration, c.deceleration) << c.what;
		EXPECT_EQ(m->GetMoveTime(), c.moveTime) << c.what;
		EXPECT_EQ(m->GetAccelTime(), c.accelTime) << c.what;
		// dir is the velocity of the linear stage, not a unit vector, so its length is the speed
		// in units per second. The move runs along +x, so x alone holds it.
		EXPECT_NEAR(lm.dir.x, c.speed, 0.01f) << c.what;
		EXPECT_EQ(m->GetMoverPhysics().GetLinearExtrapolationType(),
		          c.first == kuMover::STAGE_ACCELERATE ? EXTRAPOLATE_ACCEL_LINEAR
		          : c.first == kuMover::STAGE_LINEAR   ? EXTRAPOLATE_LINEAR
		                                               : EXTRAPOLATE_DECEL_LINEAR)
		    << c.what;

		const int restTime = RunUntilRest(m);
		ASSERT_GE(restTime, startTime + c.moveTime) << c.what;
		// Ticks fall on whole milliseconds, so at 60 Hz they lie 16 or 17 ms apart. 1000 / 60 is
		// 16 in integer division, and the added 1 covers the longer gap.
		EXPECT_LE(restTime, startTime + c.moveTime + 1000 / c.hz + 1) << c.what << ": the tick it ends in";
		EXPECT_EQ(m->GetPhysics()->GetOrigin(), dest) << c.what << ": rests exactly at its destination";
		gameLocal.MapShutdown();
	}
}

TEST_F(MoverTest, StagesEqualTheReferenceModelAtThreeTickRates) {
	struct keys_t {
		const char* accel;
		const char* decel;
		const char* move;
		const char* speed;
		float distance;
	};
	// Strings, so that the mover's keys and the model's input are the same text, parsed once on
	// each side. The rows mix moves by time and by speed, with ramps that fit, ramps that are too
	// long and ramps shorter than a tick.
	const keys_t keys[] = {
	    {"0", "0", "1", "0", 100},          {"0.6", "0.6", "1", "0", 100}, {"0.3", "0.2", "2", "0", 64},
	    {"0", "1", "1", "0", 100},          {"0", "0.5", "1.5", "0", 100}, {"0.01", "0", "1", "0", 100},
	    {"0.017", "0.033", "0.7", "0", 10}, {"1", "1", "0", "100", 50},    {"0.25", "0.25", "0", "64", 300},
	    {"0", "0", "0", "40", 90},          {"0.4", "0", "0", "0", 30},    {"0.2", "3", "1", "0", 128},
	};
	for (int hz : {60, 50, 144}) {
		std::string input;
		// One line for each row, all sent in a single run of the model for this rate. The results
		// come back in the same order.
		for (const keys_t& k : keys) {
			input += va("%d %s %s %s %s %g\n", hz, k.accel, k.decel, k.move, k.speed, k.distance);
		}
		// The quoted END keeps the shell from expanding anything in the input.
		const std::string model =
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/mover_model.py <<'END'\n" + input + "END\n");
		std::istringstream lines(model);
		com_engineHz_denominator = 100 * hz;
		for (const keys_t& k : keys) {
			const std::string what = va("%d Hz, accel %s decel %s move %s speed %s over %g", hz, k.accel, k.decel,
			                            k.move, k.speed, k.distance);
			int first, acceleration, movement, deceleration, moveTime, accelTime;
			float speed;
			// Takes exactly seven numbers for each row, so the stream stays in step with the keys.
			// ASSERT and not EXPECT: after a failed read the later rows would be compared with the
			// wrong numbers.
			ASSERT_TRUE(lines >> first >> acceleration >> movement >> deceleration >> moveTime >> accelTime >> speed)
			    << what << "\n"
			    << model;
			Load(Mover("m", va("\"accel_time\" \"%s\" \"decel_time\" \"%s\" \"move_time\" \"%s\" \"move_speed\" \"%s\"",
			                   k.accel, k.decel, k.move, k.speed)));
			Tick();
			kuMover* m = Find("m");
			const kuVec3 dest = m->GetPhysics()->GetOrigin() + kuVec3(0, k.distance, 0);
			const int startTime = Now();
			m->ProcessEvent(Ev("moveToPos"), dest);
			// 3 is the value of STAGE_FINISHED: the model says that the move has no stage to run.
			// The stage lengths are then not compared, only that the mover is no longer moving.
			if (first == 3) {
				EXPECT_FALSE(IsMoving(m)) << what << ": arrives at once";
			} else {
				const kuMover::linearMove_t& lm = m->GetLinearMove();
				EXPECT_EQ(lm.acceleration, acceleration) << what;
				EXPECT_EQ(lm.movement, movement) << what;
				EXPECT_EQ(lm.deceleration, deceleration) << what;
				EXPECT_EQ(m->GetMoveTime(), moveTime) << what;
				EXPECT_EQ(m->GetAccelTime(), accelTime) << what;
				// The tolerance is relative to the speed, as the rows' speeds differ widely. This
				// test moves along y, where the table test above moves along x.
				EXPECT_NEAR(lm.dir.y, speed, speed * 1e-5f) << what;
				const int restTime = RunUntilRest(m);
				EXPECT_GE(restTime, startTime + moveTime) << what;
				// where ticks are not whole milliseconds each stage starts at the tick its predecessor ended in
				EXPECT_LE(restTime, startTime + moveTime + 1000 / hz + 3) << what << ": in the tick it ends";
			}
			// For a move that ended at once this is the first Tick since the command, and the one
			// that brings the pose to the destination. After RunUntilRest it changes nothing.
			Tick();
			EXPECT_EQ(m->GetPhysics()->GetOrigin(), dest) << what;
			gameLocal.MapShutdown();
		}
	}
}

TEST_F(MoverTest, AMoveWithNoTimeArrivesAtOnceAndAMoveToWhereItIsEndsAtOnce) {
	Load(Mover("m", "\"move_time\" \"0\""));
	Tick();
	kuMover* m = Find("m");
	const kuVec3 dest = m->GetPhysics()->GetOrigin() + kuVec3(0, 40, 0);
	m->ProcessEvent(Ev("moveToPos"), dest);
	// No Tick has run yet: the move ends inside the event itself. The origin follows with the next
	// Tick.
	EXPECT_FALSE(IsMoving(m));
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_NONE);
	Tick();
	EXPECT_EQ(m->GetPhysics()->GetOrigin(), dest);

	// With a move time of one second again, only the zero distance can be what ends the next move
	// at once.
	m->ProcessEvent(Ev("time"), 1.0f);
	m->ProcessEvent(Ev("moveToPos"), dest);
	EXPECT_FALSE(IsMoving(m));
	m->ProcessEvent(&EV_Thread_SetCallback);
	EXPECT_EQ(Returned(), 0.0f) << "nothing left to wait for";
}

TEST_F(MoverTest, DirectionCodesPickTheTableVectors) {
	// The mover stands turned by 90 degrees on purpose. Codes -7 to -12 must still give the same
	// world vectors as -1 to -6.
	Load(Mover("m", "\"angle\" \"90\""));
	Tick();
	kuMover* m = Find("m");
	const float s = std::sin(0.5f * kuMath::M_DEG2RAD);
	const float c13 = std::cos(-13.0f * kuMath::M_DEG2RAD);
	const float s13 = std::sin(-13.0f * kuMath::M_DEG2RAD);
	struct case_t {
		float code;
		kuVec3 dir;
	};
	// Whole codes from -1 to -12 come from the table; any other value is a yaw in degrees. So -13,
	// one past the table, is a heading of -13 degrees, and -0.5 is a heading of half a degree
	// below zero rather than a code.
	const case_t cases[] = {
	    {-1, {0, 0, 1}},  {-2, {0, 0, -1}}, {-3, {-1, 0, 0}},     {-4, {1, 0, 0}},
	    {-5, {0, 1, 0}},  {-6, {0, -1, 0}}, {-7, {0, 0, 1}},      {-8, {0, 0, -1}},
	    {-9, {-1, 0, 0}}, {-10, {1, 0, 0}}, {-11, {0, 1, 0}},     {-12, {0, -1, 0}},
	    {0, {1, 0, 0}},   {90, {0, 1, 0}},  {-13, {c13, s13, 0}}, {-0.5f, {std::cos(0.5f * kuMath::M_DEG2RAD), -s, 0}},
	};
	for (const case_t& cs : cases) {
		kuVec3 v;
		m->VectorForDir(cs.code, v);
		ExpectVec(v, cs.dir, 1e-5f, "code " + std::to_string(cs.code));
	}
	// "move" goes the distance along the code's vector
	const kuVec3 start = m->GetPhysics()->GetOrigin();
	m->ProcessEvent(Ev("move"), -1.0f, 64.0f);
	EXPECT_EQ(m->GetDestPosition(), start + kuVec3(0, 0, 64));
	ASSERT_NE(RunUntilRest(m), -1);
	EXPECT_EQ(m->GetPhysics()->GetOrigin(), start + kuVec3(0, 0, 64));
}

// ---- rotations ------------------------------------------------------------------------------

TEST_F(MoverTest, TurnsUpAndDownGoTheWayAskedAndRestNormalised) {
	struct case_t {
		const char* event;
		int axis;
		float angle;
		float destYaw;
		float restYaw;
	};
	// The mover starts at yaw 45. Down to 90 cannot be reached by falling, so the target drops a
	// full turn to 90 - 360 = -270; up to 30 becomes 30 + 360 = 390. Targets already on the asked
	// side, 10 and 100, stay as they are. At rest the yaw is brought back into one turn.
	const case_t cases[] = {
	    {"rotateDownTo", 1, 90, -270, 90},
	    {"rotateUpTo", 1, 30, 390, 30},
	    {"rotateDownTo", 1, 10, 10, 10},
	    {"rotateUpTo", 1, 100, 100, 100},
	};
	for (const case_t& c : cases) {
		Load(Mover("m", "\"angle\" \"45\""));
		Tick();
		kuMover* m = Find("m");
		m->ProcessEvent(Ev(c.event), c.axis, c.angle);
		EXPECT_FLOAT_EQ(m->GetDestAngles().yaw, c.destYaw) << c.event << " " << c.angle;
		EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_ROTATING);
		// Capped, so that a turn which never ends fails the check below instead of hanging the
		// test.
		for (int i = 0; i < 200 && IsRotating(m); i++) {
			Tick();
		}
		EXPECT_FALSE(IsRotating(m));
		kuAngles ang;
		m->GetMoverPhysics().GetLocalAngles(ang);
		EXPECT_NEAR(ang.yaw, c.restYaw, 1e-3f) << c.event << " " << c.angle;
		gameLocal.MapShutdown();
	}
	Load(Mover("m", ""));
	// The axes run from 0 to 2, and 3 and -1 are the values just outside on either side.
	EXPECT_EQ(Error([&] { Find("m")->ProcessEvent(Ev("rotateUpTo"), 3, 10.0f); }), "Invalid axis");
	EXPECT_EQ(Error([&] { Find("m")->ProcessEvent(Ev("rotateDownTo"), -1, 10.0f); }), "Invalid axis");
}

TEST_F(MoverTest, ARotateSpinsOnWithoutEndAndAnAccelerationOnlyKeepsItsSpeed) {
	Load(Mover("spin", "") + Ent("\"classname\" \"mover\" \"name\" \"ramp\" \"accel_time\" \"1\""));
	Tick();
	kuMover* m = Find("spin");
	kuMover* ramp = Find("ramp");
	m->ProcessEvent(Ev("rotate"), kuVec3(0, 90, 0));
	ramp->ProcessEvent(Ev("rotate"), kuVec3(0, 90, 0));
	EXPECT_FLOAT_EQ(m->GetAngularMove().rate.yaw, 90.0f);
	EXPECT_EQ(m->GetMoverPhysics().GetAngularExtrapolationType(), EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP);
	// Taken before any Tick, so it is the time the spin began and the turned angle can be worked
	// out from it.
	const int start = Now();
	Tick(180);
	EXPECT_TRUE(IsRotating(m));
	EXPECT_TRUE(IsRotating(ramp));
	EXPECT_EQ(ramp->GetMoverPhysics().GetAngularExtrapolationType(), EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP)
	    << "after its ramp the mover keeps the speed it reached";
	kuAngles ang;
	m->GetMoverPhysics().GetLocalAngles(ang);
	// 90 degrees a second over 180 ticks at 60 Hz is 3000 ms, so 270 degrees. The fmod keeps the
	// check right for longer runs that pass a full turn.
	const float turned = 90.0f * static_cast<float>(Now() - start) / 1000.0f;
	EXPECT_NEAR(ang.yaw, std::fmod(turned, 360.0f), 0.05f);
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_ROTATING) << "an endless spin never ends its linear stage";
	EXPECT_EQ(ramp->GetLastCommand(), kuMover::COMMAND_NONE) << "the ramp's stages are over";

	m->ProcessEvent(Ev("stopRotating"));
	EXPECT_FALSE(IsRotating(m));
}

TEST_F(MoverTest, BobAndSwayOscillateAndRefuseASpeedOfNoneOrBelow) {
	Load(Mover("m", ""));
	Tick();
	kuMover* m = Find("m");
	for (const char* ev : {"bob", "sway"}) {
		// NaN compares false with everything, so a plain test for speed <= 0 would let it through.
		// It has to be refused with the same message as 0 and -1.
		for (float speed : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
			EXPECT_EQ(Error([&] { m->ProcessEvent(Ev(ev), speed, 0.0f, kuVec3(0, 0, 8)); }),
			          "Cannot set speed less than or equal to 0.")
			    << ev << " " << speed;
		}
	}
	EXPECT_FALSE(IsMoving(m));
	m->ProcessEvent(Ev("bob"), 2.0f, 0.5f, kuVec3(0, 0, 8));
	const kuExtrapolate<kuVec3>& lin = m->GetMoverPhysics().GetCurrentState().linearExtrapolation;
	EXPECT_EQ(lin.GetExtrapolationType(), EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP);
	// A bob's speed of 2 is its cycle in seconds: the phase of 0.5 puts the start at 2000 * 0.5 =
	// 1000 and each half swing takes 2000 / 2 = 1000. The start is not offset by the current game
	// time.
	EXPECT_EQ(lin.GetStartTime(), 1000);
	EXPECT_EQ(lin.GetDuration(), 1000);
	m->ProcessEvent(Ev("sway"), 2.0f, 0.5f, kuVec3(0, 3, 4));
	const kuExtrapolate<kuAngles>& ang = m->GetMoverPhysics().GetCurrentState().angularExtrapolation;
	EXPECT_EQ(ang.GetExtrapolationType(), EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP);
	// For a sway the cycle comes from the length of the vector, |(0, 3, 4)| = 5, divided by the
	// speed: 2500 ms. The phase of 0.5 gives 1250, and here the duration is the whole 2500.
	EXPECT_EQ(ang.GetStartTime(), 1250);  // d = 5 / 2 s
	EXPECT_EQ(ang.GetDuration(), 2500);
	Tick(30);
	// Neither motion has an end of its own, so RunUntilRest on this mover would only run out of
	// ticks.
	EXPECT_TRUE(IsMoving(m));
	EXPECT_TRUE(IsRotating(m));
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_NONE) << "nothing to wait for";
	kuAngles a;
	m->GetMoverPhysics().GetLocalAngles(a);
	EXPECT_TRUE(std::isfinite(a.yaw));
}

// ---- commands, errors and waits ---------------------------------------------------------------

TEST_F(MoverTest, TimeEventsTakeSecondsAndRefuseTheirBadValues) {
	Load(Mover("m", ""));
	kuMover* m = Find("m");
	struct case_t {
		const char* event;
		float value;
		const char* error;
	};
	const case_t cases[] = {
	    {"speed", 0, "Cannot set speed less than or equal to 0."},
	    {"time", -1, "Cannot set time less than or equal to 0."},
	    {"time", 0, "Cannot set time less than or equal to 0."},
	    {"accelTime", -0.5f, "Cannot set acceleration time less than 0."},
	    {"decelTime", -0.5f, "Cannot set deceleration time less than 0."},
	};
	for (const case_t& c : cases) {
		EXPECT_EQ(Error([&] { m->ProcessEvent(Ev(c.event), c.value); }), c.error) << c.event;
	}
	m->ProcessEvent(Ev("accelTime"), 0.25f);
	m->ProcessEvent(Ev("decelTime"), 0.5f);
	m->ProcessEvent(Ev("time"), 2.5f);
	EXPECT_EQ(m->GetAccelTime(), 250);
	EXPECT_EQ(m->GetDecelTime(), 500);
	EXPECT_EQ(m->GetMoveTime(), 2500);
	m->ProcessEvent(Ev("time"), 1e12f);
	EXPECT_EQ(m->GetMoveTime(), std::numeric_limits<int>::max()) << "saturated";
	// Move time and move speed exclude each other: setting a speed clears the time, and a later
	// move works out its time from the distance.
	m->ProcessEvent(Ev("speed"), 50.0f);
	EXPECT_EQ(m->GetMoveTime(), 0);

	EXPECT_EQ(Error([&] { m->ProcessEvent(Ev("accelTo"), 10.0f, 1.0f); }),
	          "kuMover::Event_MoveAccelerateTo: not moving.");
	EXPECT_EQ(Error([&] { m->ProcessEvent(Ev("decelTo"), 10.0f, 1.0f); }),
	          "kuMover::Event_MoveDecelerateTo: not moving.");
	// The mover is at rest in all four calls, yet a negative time gives the time's own error. So
	// the time is checked before the motion, and swapping the two checks would change the message.
	EXPECT_EQ(Error([&] { m->ProcessEvent(Ev("accelTo"), 10.0f, -1.0f); }),
	          "kuMover::Event_MoveAccelerateTo: cannot set acceleration time less than 0.");
	EXPECT_EQ(Error([&] { m->ProcessEvent(Ev("decelTo"), 10.0f, -1.0f); }),
	          "kuMover::Event_MoveDecelerateTo: cannot set deceleration time less than 0.");

	m->ProcessEvent(Ev("moveTo"), static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(roles.warnings.back(), "Entity not found");
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_NONE);
}

TEST_F(MoverTest, SecondsBecomeSaturatedMillisecondsAndNotANumberNone) {
	struct case_t {
		float seconds;
		int ms;
	};
	// Fractions are cut off, not rounded: 16.6 ms becomes 16. Negative times stay negative here,
	// as refusing them is left to the events. Converting an out-of-range or NaN float to int is
	// undefined in C++, so these cases need their own handling before the cast.
	const case_t cases[] = {
	    {1.0f, 1000},
	    {0.0166f, 16},
	    {-0.25f, -250},
	    {1e10f, std::numeric_limits<int>::max()},
	    {-1e10f, std::numeric_limits<int>::min()},
	    {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()},
	    {std::numeric_limits<float>::quiet_NaN(), 0},
	};
	for (const case_t& c : cases) {
		EXPECT_EQ(kuMoverSecToMs(c.seconds), c.ms) << c.seconds;
	}
	// The same conversion applies to spawn keys, which are not refused as the events' arguments
	// are: a mover can really hold times at both ends of the int range.
	Load(Mover("m", "\"accel_time\" \"nan\" \"decel_time\" \"1e20\" \"move_time\" \"-1e20\""));
	kuMover* m = Find("m");
	EXPECT_EQ(m->GetAccelTime(), 0);
	EXPECT_EQ(m->GetDecelTime(), std::numeric_limits<int>::max());
	EXPECT_EQ(m->GetMoveTime(), std::numeric_limits<int>::min());
	// Only a finite position is asked for, not a particular path. With times this large, sums of
	// stage lengths are where an int could overflow.
	m->ProcessEvent(Ev("moveToPos"), kuVec3(0, 0, 0));
	Tick(5);
	const kuVec3& o = m->GetPhysics()->GetOrigin();
	EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z));
}

TEST_F(MoverTest, AccelerateAndDecelerateToChangeTheSpeedOfAMove) {
	Load(Mover("m", "\"move_time\" \"10\""));
	Tick();
	kuMover* m = Find("m");
	// 100 units in 10 seconds is 10 units a second, the speed the accelTo and decelTo calls below
	// start from.
	m->ProcessEvent(Ev("moveToPos"), m->GetPhysics()->GetOrigin() + kuVec3(100, 0, 0));
	Tick();
	EXPECT_NEAR(m->GetMoverPhysics().GetLinearVelocity().x, 10.0f, 1e-3f);
	m->ProcessEvent(Ev("accelTo"), 5.0f, 1.0f);
	EXPECT_EQ(m->GetMoverPhysics().GetLinearExtrapolationType(), EXTRAPOLATE_LINEAR) << "already faster";
	m->ProcessEvent(Ev("accelTo"), 30.0f, 0.5f);
	EXPECT_EQ(m->GetMoverPhysics().GetLinearExtrapolationType(), EXTRAPOLATE_ACCEL_LINEAR);
	EXPECT_EQ(m->GetLinearMove().acceleration, 500);
	// 15 ticks at 60 Hz are 250 ms, half of the 500 ms ramp: 10 + (30 - 10) / 2 = 20.
	Tick(15);
	EXPECT_NEAR(m->GetMoverPhysics().GetLinearVelocity().x, 20.0f, 1e-2f) << "half way from 10 to 30";
	m->ProcessEvent(Ev("decelTo"), 15.0f, 0.25f);
	EXPECT_EQ(m->GetMoverPhysics().GetLinearExtrapolationType(), EXTRAPOLATE_DECEL_LINEAR);
	EXPECT_EQ(m->GetLinearMove().deceleration, 250);
	// 6 ticks are 100 ms of the 250 ms ramp. The speed falls from the 20 it had reached, not from
	// 30: 20 - 5 * 100 / 250 = 18.
	Tick(6);
	EXPECT_NEAR(m->GetMoverPhysics().GetLinearVelocity().x, 18.0f, 1e-2f) << "two fifths of the way to 15";
	m->ProcessEvent(Ev("stopMoving"));
	EXPECT_FALSE(IsMoving(m));
	// Stopping makes the current place the destination, so the two agree afterwards and nothing is
	// left to travel.
	EXPECT_EQ(m->GetDestPosition(), m->GetPhysics()->GetOrigin());
}

TEST_F(MoverTest, AThreadClaimsAMoveOnceAndIsWokenWhenItEnds) {
	Load(Mover("m", ""));
	Tick();
	kuMover* m = Find("m");
	m->ProcessEvent(Ev("moveToPos"), m->GetPhysics()->GetOrigin() + kuVec3(10, 0, 0));
	m->ProcessEvent(&EV_Thread_SetCallback);
	EXPECT_EQ(Returned(), 1.0f) << "the first wait waits";
	m->ProcessEvent(&EV_Thread_SetCallback);
	EXPECT_EQ(Returned(), 0.0f) << "a second wait on the same move returns at once";

	// A new command gives something new to wait for, even while the claimed move is still running.
	m->ProcessEvent(Ev("rotateOnce"), kuVec3(0, 30, 0));
	m->ProcessEvent(&EV_Thread_SetCallback);
	EXPECT_EQ(Returned(), 1.0f) << "the turn is claimed apart from the move";
	ASSERT_NE(RunUntilRest(m), -1);
	m->ProcessEvent(&EV_Thread_SetCallback);
	EXPECT_EQ(Returned(), 0.0f) << "ended";
}

TEST_F(MoverTest, TheEndsOfAMoveAndATurnWakeTheirOwnWaitingThreads) {
	Load(Mover("m", "\"move_time\" \"0.5\"", "claim_mover"));
	Tick();
	kuClaimMover* m = static_cast<kuClaimMover*>(Find("m"));
	kuThread* moveWaiter = new kuThread();
	kuThread* turnWaiter = new kuThread();
	// The test keeps ownership of both threads and deletes them at its end.
	moveWaiter->ManualDelete();
	turnWaiter->ManualDelete();
	m->ProcessEvent(Ev("moveToPos"), m->GetPhysics()->GetOrigin() + kuVec3(0, 0, 32));
	m->ProcessEvent(Ev("rotateOnce"), kuVec3(0, 90, 0));
	// The wait has two sides and both are set by hand: the mover knows which thread to wake for
	// the move and which for the turn, and each thread knows which entity it waits for.
	m->Claim(moveWaiter->GetThreadNum(), turnWaiter->GetThreadNum());
	moveWaiter->WaitForEntity(m->entityNumber);
	turnWaiter->WaitForEntity(m->entityNumber);
	// 20 ticks are about 333 ms of the 500 ms move, so both still wait. The 15 after them bring it
	// to about 583 ms, past the end of both move and turn.
	Tick(20);
	EXPECT_TRUE(moveWaiter->IsWaiting());
	EXPECT_TRUE(turnWaiter->IsWaiting());
	Tick(15);
	EXPECT_FALSE(moveWaiter->IsWaiting()) << "woken by the end of the move";
	EXPECT_FALSE(turnWaiter->IsWaiting()) << "woken by the end of the turn";
	delete moveWaiter;
	delete turnWaiter;
}

// ---- sounds, damage, portals, GUIs --------------------------------------------------------------

TEST_F(MoverTest, EachStagePlaysItsSoundsInOrder) {
	Load(Mover("m", "\"accel_time\" \"0.25\" \"decel_time\" \"0.25\"", "sound_mover"));
	Tick();
	kuMover* m = Find("m");
	Log().clear();
	m->ProcessEvent(Ev("moveToPos"), m->GetPhysics()->GetOrigin() + kuVec3(64, 0, 0));
	ASSERT_NE(RunUntilRest(m), -1);
	// The whole log is compared, so a sound that is missing, played twice or out of order fails.
	// The repeats are expected: snd_move is started by the acceleration and again by the linear
	// stage.
	const std::vector<std::string> want = {
	    "start snd_accel 4",
	    "start snd_move 3",  // acceleration
	    "start snd_move 3",  // linear
	    "stop 3",
	    "start snd_decel 4",  // deceleration
	    "stop 3",             // finished
	    "stop 3",             // done
	};
	EXPECT_EQ(Log(), want);
}

TEST_F(MoverTest, ABlockedMoverCrushesWithItsDamageOnly) {
	Load(Mover("hurts", "\"damage\" \"3\"") + Mover("harmless", "") +
	     Ent("\"classname\" \"crush_probe\" \"name\" \"probe\""));
	kuEntity* probe = gameLocal.FindEntity("probe");
	Log().clear();
	Find("hurts")->ProcessEvent(&EV_PartBlocked, probe);
	Find("harmless")->ProcessEvent(&EV_PartBlocked, probe);
	// Only one line, since a mover without damage must not call Damage at all, not even with 0.
	// The mover is both inflictor and attacker, and its "damage" key arrives as the scale of the
	// damage def.
	const std::vector<std::string> want = {"damage hurts hurts damage_moverCrush 3.000000 -1 no dir"};
	EXPECT_EQ(Log(), want);
}

TEST_F(MoverTest, PortalsOpenAndCloseOnRequestAndSavesKeepTheirState) {
	Load(Ent("\"classname\" \"mover\" \"name\" \"door\" \"origin\" \"0 0 0\" \"mins\" \"-4 -32 -32\" \"maxs\" "
	         "\"4 32 32\"") +
	     Mover("far", ""));
	kuMover* door = Find("door");
	EXPECT_EQ(door->GetAreaPortal(), 1);
	EXPECT_EQ(Find("far")->GetAreaPortal(), 0);
	door->ProcessEvent(Ev("closePortal"));
	EXPECT_EQ(world.GetPortalState(1), 7);
	door->ProcessEvent(Ev("openPortal"));
	EXPECT_EQ(world.GetPortalState(1), 0);
	// This mover's portal number is 0, which stands for none, so its request must not reach the
	// world.
	Find("far")->ProcessEvent(Ev("closePortal"));
	EXPECT_EQ(world.GetPortalState(1), 0) << "a mover on no portal changes none";

	door->ProcessEvent(Ev("closePortal"));
	const save_t save = Save();
	// The world object is used again by the restore and would still hold the closed state. Opening
	// the portal by hand first shows that it is the loaded mover that closes it again.
	world.SetPortalState(1, 0);
	ASSERT_TRUE(Restore(save));
	EXPECT_EQ(world.GetPortalState(1), 7);
}

TEST_F(MoverTest, MovestateReachesEveryGuiOfTheTargetsAndTheMoversOwn) {
	Load(Mover("m", "\"guiTarget\" \"screen\" \"guiTarget2\" \"gone\"") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\"") +
	     Ent("\"classname\" \"target_null\" \"name\" "
	         "\"gone\""));
	Tick();
	kuMover* m = Find("m");
	EXPECT_EQ(m->NumGuiTargets(), 2) << "found once the map's entities exist";
	StateGui screenGui0;
	StateGui screenGui2;
	StateGui ownGui;
	// Slot 1 is left empty between two used ones, so the update has to go on past an empty slot
	// and not stop there.
	gameLocal.FindEntity("screen")->GetRenderEntity()->guis[0] = &screenGui0;
	gameLocal.FindEntity("screen")->GetRenderEntity()->guis[2] = &screenGui2;
	m->GetRenderEntity()->guis[1] = &ownGui;
	// Leaves the mover with a target whose entity no longer exists. The update must skip it and
	// still serve the others.
	delete gameLocal.FindEntity("gone");
	Log().clear();
	roles.Clear();
	m->ProcessEvent(Ev("<initguitargets>"));
	const std::string now = std::to_string(Now());
	const std::vector<std::string> want = {"gui movestate=1", "changed " + now + " redraw",   // the target's first
	                                       "gui movestate=1", "changed " + now + " redraw",   // and its third
	                                       "gui movestate=1", "changed " + now + " redraw"};  // the mover's own
	EXPECT_EQ(Log(), want);
	EXPECT_NE(roles.prints.find("Setting movestate to 1\n"), std::string::npos);
}

// ---- curves -----------------------------------------------------------------------------------

namespace {
// The number before the brackets is the count of knots. The line starts at the origin Mover()
// gives, so a mover set on it does not jump at the start.
const std::string straightPath =
    Ent("\"classname\" \"path\" \"name\" \"line\" \"curve_CatmullRomSpline\" \"5 ( ( -200 0 0 ) ( -100 0 0 ) ( 0 0 0 ) "
        "( 100 0 0 ) ( 200 0 0 ) )\"");
// Starts at the same place but runs along +y, so the curve's first direction has a yaw of 90
// degrees.
const std::string sidePath =
    Ent("\"classname\" \"path\" \"name\" \"side\" \"curve_CatmullRomSpline\" \"3 ( ( -200 0 0 ) ( -200 100 0 ) ( -200 "
        "200 0 ) )\"");
}  // namespace

TEST_F(MoverTest, ACurveGetsItsKnotTimesFromNowAndHalvedRamps) {
	Load(Mover("m", "\"move_time\" \"4\" \"accel_time\" \"3\" \"decel_time\" \"3\"") + straightPath);
	// Starting at a round time well away from 0 shows that the knot times count from now. At 60
	// Hz, 10000 ms falls exactly on tick 600.
	while (Now() < 10000) {
		Tick();
	}
	ASSERT_EQ(Now(), 10000);
	kuMover* m = Find("m");
	m->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("line"));
	// Ramps of 3000 + 3000 do not fit into 4000 ms, so each is scaled to 3000 * 4000 / 6000 =
	// 2000. Unlike a plain move, a curve writes the scaled values back to the mover's settings.
	EXPECT_EQ(m->GetAccelTime(), 2000);
	EXPECT_EQ(m->GetDecelTime(), 2000);
	const kuCurve_Spline<kuVec3>* spline = m->GetMoverPhysics().GetSpline();
	ASSERT_NE(spline, nullptr);
	ASSERT_EQ(spline->GetKeyCount(), 5);
	for (int i = 0; i < 5; i++) {
		// Five knots have four spans, so 4000 ms puts them 1000 ms apart, from 10000 to 14000.
		EXPECT_FLOAT_EQ(spline->GetKeyTime(i), 10000.0f + 1000.0f * static_cast<float>(i));
	}
	EXPECT_EQ(m->GetMoverPhysics().GetSplineAcceleration(), 2000);
	EXPECT_EQ(m->GetMoverPhysics().GetSplineDeceleration(), 2000);
	EXPECT_TRUE(m->GetMoverPhysics().UsingSplineAngles());
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_SPLINE);

	Tick(60);
	EXPECT_FALSE(IsMoving(m)) << "a curve is not a linear move";
	EXPECT_GT(m->GetPhysics()->GetOrigin().x, -200.0f);
	// Waiting goes by the command and not by isMoving, which has just answered false, so a script
	// can wait for a curve as well.
	m->ProcessEvent(&EV_Thread_SetCallback);
	EXPECT_EQ(Returned(), 1.0f);
	while (Now() < 14000) {
		Tick();
	}
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_NONE) << "the curve's end ended the move";
	ExpectVec(m->GetPhysics()->GetOrigin(), kuVec3(200, 0, 0), 0.01f, "at the curve's end");

	// a translation afterwards takes the changed ramps
	m->ProcessEvent(Ev("moveToPos"), kuVec3(200, 100, 0));
	EXPECT_EQ(m->GetLinearMove().acceleration, 2000);
	EXPECT_EQ(m->GetLinearMove().deceleration, 2000);
}

TEST_F(MoverTest, SplineAnglesFollowTheSwitchesAndStopSplineDropsTheCurve) {
	Load(Mover("m", "\"move_time\" \"2\"") + straightPath + sidePath +
	     Ent("\"classname\" \"path\" \"name\" \"nocurve\""));
	Tick();
	kuMover* m = Find("m");
	m->ProcessEvent(Ev("startSpline"), static_cast<kuEntity*>(nullptr));
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_NONE) << "no entity does nothing";
	m->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("nocurve"));
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_NONE);
	EXPECT_EQ(m->GetMoverPhysics().GetSpline(), nullptr) << "an entity without a curve starts nothing";

	m->ProcessEvent(Ev("disableSplineAngles"));
	m->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("line"));
	EXPECT_FALSE(m->GetMoverPhysics().UsingSplineAngles());
	m->ProcessEvent(Ev("enableSplineAngles"));
	EXPECT_FALSE(m->GetMoverPhysics().UsingSplineAngles()) << "takes effect at the next start";
	m->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("side"));
	EXPECT_TRUE(m->GetMoverPhysics().UsingSplineAngles());
	m->ProcessEvent(Ev("removeInitialSplineAngles"));
	// The curve's first yaw of 90 is cancelled by an angular start value of -90, so the mover
	// keeps the way it faced when the curve began.
	const kuAngles cancel = m->GetMoverPhysics().GetCurrentState().angularExtrapolation.GetStartValue();
	EXPECT_NEAR(cancel.yaw, -90.0f, 1e-3f) << "the curve starts along +y";
	EXPECT_EQ(cancel.pitch, 0.0f);
	Tick(30);
	m->ProcessEvent(Ev("stopSpline"));
	EXPECT_EQ(m->GetMoverPhysics().GetSpline(), nullptr);
}

TEST_F(MoverTest, ACurveOfOneKnotPutsTheMoverOnItAndEndsTheMove) {
	Load(Mover("m", "") +
	     Ent("\"classname\" \"path\" \"name\" \"dot\" \"curve_CatmullRomSpline\" \"1 ( ( 50 60 70 ) )\""));
	Tick();
	kuMover* m = Find("m");
	// With a single knot there are no spans to share the move time between. The mover is placed on
	// the knot and the command ends within the event.
	m->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("dot"));
	EXPECT_EQ(m->GetMoverPhysics().GetSpline(), nullptr);
	EXPECT_EQ(m->GetLastCommand(), kuMover::COMMAND_NONE);
	m->ProcessEvent(&EV_Thread_SetCallback);
	EXPECT_EQ(Returned(), 0.0f) << "nothing to wait for";
	Tick();
	EXPECT_EQ(m->GetPhysics()->GetOrigin(), kuVec3(50, 60, 70));
}

TEST_F(MoverTest, ActivateShowsTheMoverAndRunsItsOwnCurve) {
	Load(
	    Mover("m", "\"curve_CatmullRomSpline\" \"2 ( ( -200 0 0 ) ( -100 0 0 ) )\" \"health\" \"5\" \"target\" \"t\"") +
	    Ent("\"classname\" \"target_null\" \"name\" \"t\""));
	Tick();
	kuMover* m = Find("m");
	EXPECT_TRUE(m->flags.takeDamage);
	m->Hide();
	EXPECT_EQ(m->GetPhysics()->GetContents(), 0);
	// A null activator is passed, so activation must work without one. It undoes Hide, solid
	// contents included, and then starts the curve given in the mover's own keys.
	m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	EXPECT_FALSE(m->IsHidden());
	EXPECT_EQ(m->GetPhysics()->GetContents(), CONTENTS_SOLID);
	EXPECT_NE(m->GetMoverPhysics().GetSpline(), nullptr);
	// The mover takes damage only because it has a health key, and being killed turns that off
	// again.
	m->Killed(nullptr, nullptr, 5, vec3_origin, 0);
	EXPECT_FALSE(m->flags.takeDamage);
}

// ---- saves ------------------------------------------------------------------------------------

TEST_F(MoverTest, ASaveComesBackByteForByteAndRunsOnTheSame) {
	Load(Mover("m", "\"accel_time\" \"0.5\" \"guiTarget\" \"screen\"") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\""));
	Tick();
	kuMover* m = Find("m");
	m->ProcessEvent(Ev("moveToPos"), kuVec3(0, 0, 0));
	// With the half-second accel_time, this spin runs through its stages and the last command
	// returns to NONE. An unramped endless spin would keep COMMAND_ROTATING, and RunUntilRest
	// below would never see the mover rest.
	m->ProcessEvent(Ev("rotate"), kuVec3(0, 45, 0));
	Tick(20);
	// the first load wakes the entities that had left the active list, so the game's own lists settle after it
	ASSERT_TRUE(Restore(Save()));
	const save_t second = Save();
	ASSERT_TRUE(Restore(second));
	// Compared after inflating, so the check is on the saved fields themselves.
	EXPECT_EQ(Inflate(second.state), Inflate(Save().state));

	m = Find("m");
	EXPECT_EQ(m->NumGuiTargets(), 1);
	EXPECT_EQ(m->GetLinearMove().acceleration, 500);
	ASSERT_NE(RunUntilRest(m), -1);
	EXPECT_EQ(m->GetPhysics()->GetOrigin(), kuVec3(0, 0, 0));
}

TEST_F(MoverTest, ASaveInMidCurveResumesWithTheSameTimesAndRamps) {
	Load(Mover("m", "\"move_time\" \"4\" \"accel_time\" \"1\" \"decel_time\" \"1\"") + straightPath);
	Tick();
	kuMover* m = Find("m");
	// The default is to use the curve's angles. Turning them off lets the check after the restore
	// tell a saved switch from the default.
	m->ProcessEvent(Ev("disableSplineAngles"));
	m->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("line"));
	const float start = m->GetMoverPhysics().GetSpline()->GetKeyTime(0);
	Tick(90);
	const kuVec3 at = m->GetPhysics()->GetOrigin();
	ASSERT_TRUE(Restore(Save()));
	m = Find("m");
	EXPECT_EQ(m->GetMoverPhysics().GetSpline(), nullptr) << "rebuilt once every entity exists";
	// The rebuild waits in the event queue, and this Tick runs it.
	Tick();
	const kuCurve_Spline<kuVec3>* spline = m->GetMoverPhysics().GetSpline();
	ASSERT_NE(spline, nullptr);
	// The curve keeps its first start time instead of starting again at the time of loading, so
	// the mover goes on from where it was.
	EXPECT_FLOAT_EQ(spline->GetKeyTime(0), start);
	EXPECT_FLOAT_EQ(spline->GetKeyTime(4) - spline->GetKeyTime(0), 4000.0f);
	EXPECT_EQ(m->GetMoverPhysics().GetSplineAcceleration(), 1000);
	EXPECT_EQ(m->GetMoverPhysics().GetSplineDeceleration(), 1000);
	EXPECT_FALSE(m->GetMoverPhysics().UsingSplineAngles());
	Tick();
	EXPECT_GT(m->GetPhysics()->GetOrigin().x, at.x) << "and goes on along it";

	// the curve's entity gone by the time the rebuild runs: a warning, and no curve
	delete gameLocal.FindEntity("line");
	roles.Clear();
	// The rebuild event sent by hand, with start time 0, a total of 4000 ms, ramps of 1000 and
	// 1000, and the curve's angles on.
	m->ProcessEvent(Ev("<postrestore>"), 0, 4000, 1000, 1000, 1);
	ASSERT_FALSE(roles.warnings.empty());
	EXPECT_EQ(roles.warnings.back(), "Invalid spline entity during restore\n");
}

TEST_F(MoverTest, AnOutOfMemoryAnywhereInARestoreOfMoversLeavesNothing) {
	// Between them the two movers hold a GUI target, a move, a turn and a curve, so the failures
	// can strike while each of these is being restored.
	Load(Mover("m", "\"guiTarget\" \"screen\" \"move_time\" \"2\"") + Mover("rider", "") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\"") + straightPath);
	Tick();
	Find("m")->ProcessEvent(Ev("moveToPos"), kuVec3(0, 0, 0));
	Find("m")->ProcessEvent(Ev("rotate"), kuVec3(0, 30, 0));
	Find("rider")->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("line"));
	Tick(5);
	const save_t save = Save();
	// The running game is shut down first, so anything found after a failed restore must have been
	// left by that restore.
	gameLocal.MapShutdown();
	// into the one-room world: the two-room one's visibility set building is not under test here
	ExpectOutOfMemoryRestoresLeaveNothing(save, [&](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame(mapName.c_str(), &room, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

TEST_F(MoverTest, ADamagedGuiTargetCountFailsThroughTheReader) {
	Load(Mover("m", "\"guiTarget\" \"screen\"") + Ent("\"classname\" \"target_null\" \"name\" \"screen\""));
	Tick();
	const int screenId = gameLocal.GetSpawnId(gameLocal.FindEntity("screen"));
	const save_t save = Save();
	const bytes_t raw = Inflate(save.state);
	// The list is saved as its count followed by the spawn ids. With one target the bytes to find
	// are 1 and then the screen's id, and only the count in front is overwritten.
	const size_t at = FindPair(raw, 1, screenId);
	ASSERT_NE(at, std::string::npos);
	// A negative count and one of 2^30. Neither may be used as a size: the second would ask for
	// gigabytes if memory were taken before the check.
	for (int count : {-1, 1 << 30}) {
		bytes_t damaged = raw;
		PutBE32(damaged, at, count);
		EXPECT_EQ(Error([&] {
			          Restore({Deflate(damaged), save.strings});
		          }),
		          "kuRestoreGame: bad GUI target count " + std::to_string(count));
		// A failed restore must leave no entity behind, not even those read before the bad count.
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << count;
		}
	}
	// The undamaged save still loads, so the failures above left the game able to start again.
	EXPECT_TRUE(Restore(save));
}

// ---- snapshots --------------------------------------------------------------------------------

TEST_F(MoverTest, SnapshotsCarryThePoseAndStagesAndRefuseStagesPastTheLast) {
	Load(Mover("m", "\"accel_time\" \"0.5\"") + Mover("client", "", "sound_mover"));
	Tick();
	kuMover* m = Find("m");
	kuMover* client = Find("client");
	m->ProcessEvent(Ev("moveToPos"), kuVec3(0, 0, 0));
	Tick(3);

	unsigned char buffer[256];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	m->WriteToSnapshot(msg);
	// The pose takes 7 * 32 = 224 bits, the stages 3 bits each, the binding 24 and the GUI state
	// 8: 262 bits, rounded up to 33 bytes. That leaves the 2 padding bits the Python reader must
	// report.
	EXPECT_EQ(msg.GetSize(), (7 * 32 + 2 * kuMover::STAGE_BITS + 24 + 8 + 7) / 8) << "pose, stages, binding, GUI";
	Log().clear();
	std::string hex;
	for (int i = 0; i < msg.GetSize(); i++) {
		hex += va("%02x", buffer[i]);
	}
	const std::string json = kuPythonTool::Shell(kuPythonTool::Python() + " tools/gamenet.py mover " + hex);
	const auto parseFloat = [](const char* p, char** end) { return strtof(p, end); };
	const auto parseInt = [](const char* p, char** end) { return static_cast<int>(strtol(p, end, 10)); };
	std::vector<float> origin;
	std::vector<int> linearStage, angularStage, left;
	ASSERT_TRUE(kuPythonTool::Numbers<float>(json, "origin", parseFloat, origin)) << json;
	ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "linear_stage", parseInt, linearStage)) << json;
	ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "angular_stage", parseInt, angularStage)) << json;
	ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "bits_left", parseInt, left)) << json;
	ASSERT_EQ(origin.size(), 3u);
	EXPECT_EQ(kuVec3(origin[0], origin[1], origin[2]), m->GetPhysics()->GetOrigin()) << json;
	EXPECT_EQ(linearStage, std::vector<int>{m->GetLinearMove().stage});
	EXPECT_EQ(angularStage, std::vector<int>{m->GetAngularMove().stage});
	EXPECT_EQ(left, std::vector<int>{2}) << "the byte's padding alone";
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	client->ReadFromSnapshot(in);
	EXPECT_EQ(client->GetLinearMove().stage, kuMover::STAGE_LINEAR);
	EXPECT_EQ(client->GetAngularMove().stage, kuMover::STAGE_ACCELERATE);
	// A change of stage plays the sounds of the stage being left. The client goes from ACCELERATE
	// to LINEAR, so it plays those of the acceleration.
	const std::vector<std::string> linearChanged = {"start snd_accel 4", "start snd_move 3"};
	EXPECT_EQ(Log(), linearChanged) << "the sounds of the stage the server started";

	struct case_t {
		int linear, angular;
		kuMover::moveStage_t wantLinear, wantAngular;
		std::vector<std::string> sounds;
	};
	// The client is not reset between rows, so each row starts from the stages the one before it
	// left. The two stages are checked apart: in the last row 3 is taken for the move while 5 is
	// ignored for the turn. An ignored or unchanged value plays nothing.
	const std::vector<case_t> cases = {
	    {4, 2, kuMover::STAGE_LINEAR, kuMover::STAGE_DECELERATE, {"start snd_accel 4", "start snd_move 3"}},
	    {7, 7, kuMover::STAGE_LINEAR, kuMover::STAGE_DECELERATE, {}},
	    {1, 2, kuMover::STAGE_LINEAR, kuMover::STAGE_DECELERATE, {}},
	    {3, 5, kuMover::STAGE_FINISHED, kuMover::STAGE_DECELERATE, {"start snd_move 3"}},
	};
	for (const case_t& c : cases) {
		msg.InitWrite(buffer, sizeof(buffer));
		// Builds the message by hand in the order WriteToSnapshot uses: pose, linear stage,
		// angular stage, binding, GUI state. This way a stage no mover would hold can be sent. A
		// change to the snapshot layout has to be made here as well.
		m->GetMoverPhysics().WriteToSnapshot(msg);
		msg.WriteBits(c.linear, kuMover::STAGE_BITS);
		msg.WriteBits(c.angular, kuMover::STAGE_BITS);
		msg.WriteBits(4095, 24);  // unbound
		msg.WriteBits(0, 8);
		in.InitRead(buffer, msg.GetSize());
		Log().clear();
		client->ReadFromSnapshot(in);
		EXPECT_EQ(client->GetLinearMove().stage, c.wantLinear) << c.linear << " " << c.angular;
		EXPECT_EQ(client->GetAngularMove().stage, c.wantAngular) << c.linear << " " << c.angular;
		EXPECT_EQ(Log(), c.sounds) << c.linear << " " << c.angular;
	}
	// a message cut short after the pose reads -1 for each stage, which must leave them as they were: the
	// host's snapshot writer refused a stage of -1
	msg.InitWrite(buffer, sizeof(buffer));
	m->GetMoverPhysics().WriteToSnapshot(msg);
	in.InitRead(buffer, msg.GetSize());
	client->ReadFromSnapshot(in);
	EXPECT_EQ(client->GetLinearMove().stage, kuMover::STAGE_FINISHED);
	EXPECT_EQ(client->GetAngularMove().stage, kuMover::STAGE_DECELERATE);
	ExpectVec(client->GetMoverPhysics().GetOrigin(), m->GetPhysics()->GetOrigin(), 1e-4f, "the pose");
}

TEST_F(MoverTest, TheIndependentReaderWalksTheMoverRecordToTheByte) {
	Load(Ent("\"classname\" \"mover\" \"name\" \"door\" \"origin\" \"0 0 0\" \"mins\" \"-4 -32 -32\" \"maxs\" "
	         "\"4 32 32\" \"guiTarget\" \"screen\" \"move_time\" \"3\" \"decel_time\" \"0.5\" \"damage\" \"2.5\"") +
	     Ent("\"classname\" \"target_null\" \"name\" \"screen\"") + straightPath);
	Tick();
	kuMover* m = Find("door");
	m->ProcessEvent(Ev("closePortal"));
	m->ProcessEvent(Ev("startSpline"), gameLocal.FindEntity("line"));
	m->ProcessEvent(Ev("rotateOnce"), kuVec3(0, 90, 0));
	Tick(10);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list goes first, as it does in a full save, because the mover's record refers
		// to other entities through it.
		save.WriteObjectList();
		m->Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--mover", "mover_save");

	const kuPhysics_Parametric& p = m->GetMoverPhysics();
	const parametricPState_s& c = p.GetCurrentState();
	const kuMover::linearMove_t& lm = m->GetLinearMove();
	const kuMover::angularMove_t& am = m->GetAngularMove();
	const kuCurve_Spline<kuVec3>* spline = p.GetSpline();
	ASSERT_NE(spline, nullptr);
	const kuVec3& o = c.origin;
	const kuVec3& dp = m->GetDestPosition();
	const kuAngles& da = m->GetDestAngles();
	// The text the reader should print, made from the live mover in the order of the fields in the
	// save. A field added to kuMover::Save needs a change in the reader and here.
	std::string want =
	    va("physics pusher 0x1 %g %g %g linear 0x%x %g %g angular 0x%x %g %g\n", o.x, o.y, o.z,
	       c.linearExtrapolation.GetExtrapolationType(), static_cast<float>(c.linearExtrapolation.GetStartTime()),
	       static_cast<float>(c.linearExtrapolation.GetDuration()), c.angularExtrapolation.GetExtrapolationType(),
	       static_cast<float>(c.angularExtrapolation.GetStartTime()),
	       static_cast<float>(c.angularExtrapolation.GetDuration()));
	want += va("linearMove %d %d %d %d %g %g %g\n", lm.stage, lm.acceleration, lm.movement, lm.deceleration, lm.dir.x,
	           lm.dir.y, lm.dir.z);
	want += va("angularMove %d %d %d %d %g %g %g\n", am.stage, am.acceleration, am.movement, am.deceleration,
	           am.rate.pitch, am.rate.yaw, am.rate.roll);
	// No thread waits for the move or the turn in this test, so both numbers are 0.
	want += "threads 0 0\n";
	want += va("dest %g %g %g %g %g %g\n", dp.x, dp.y, dp.z, da.pitch, da.yaw, da.roll);
	want += va("times 0 %d %d %d %d 1 %d 2.5\n", m->GetMoveTime(), m->GetDecelTime(), m->GetAccelTime(), 1,
	           m->GetLastCommand());
	want += "portal 1 7\n";
	want += va("guitargets %d\n", gameLocal.GetSpawnId(gameLocal.FindEntity("screen")));
	// The curve is saved as what is needed to rebuild it: its entity, start time, total time, the
	// two ramps and the angle switch. Here that is 3000 ms in all, no acceleration, 500 ms of
	// deceleration and angles on.
	want += va("spline %d %d 3000 0 500 1\n", gameLocal.GetSpawnId(gameLocal.FindEntity("line")),
	           static_cast<int>(spline->GetKeyTime(0)));
	want += "end\n";
	EXPECT_EQ(out, want);
}

TEST_F(MoverTest, SnapshotsCarryTheBindingAndTheGuiStateAndIgnoreBindingsIntoALoop) {
	Load(Mover("m", "") + Mover("client", "") + Mover("master", "") + Mover("other", ""));
	Tick();
	kuMover* m = Find("m");
	kuMover* client = Find("client");
	kuMover* master = Find("master");
	StateGui serverGui;
	StateGui clientGui;
	serverGui.networkState = 0x1ff;  // the low 8 bits travel
	m->GetRenderEntity()->guis[0] = &serverGui;
	client->GetRenderEntity()->guis[0] = &clientGui;
	// m stays bound to master to the end of the test, and the last part relies on that when it
	// writes m's snapshot again.
	m->Bind(master, true);

	unsigned char buffer[256];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	m->WriteToSnapshot(msg);
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	Log().clear();
	client->ReadFromSnapshot(in);
	EXPECT_EQ(client->GetBindMaster(), master);
	EXPECT_TRUE(client->flags.bindOrientated);
	EXPECT_EQ(client->GetBindJoint(), -1);
	EXPECT_EQ(client->GetBindBody(), -1);
	const std::vector<std::string> guiChanged = {"gui int networkState=255", "gui event networkState"};
	EXPECT_EQ(Log(), guiChanged);
	Log().clear();
	// Starts reading again at the front of the same bytes.
	in.InitRead(buffer, msg.GetSize());
	client->ReadFromSnapshot(in);
	EXPECT_TRUE(Log().empty()) << "the same GUI state again changes nothing";

	const int self = client->entityNumber;
	const int other = Find("other")->entityNumber;
	const int masterNum = master->entityNumber;
	struct case_t {
		const char* what;
		int bind;
		kuEntity* wantMaster;
		int wantJoint;
		int wantBody;
	};
	// a joint or body the master lacks is taken as sent, as the host itself binds so; the master's
	// frame falls back where it has no such joint or body
	const case_t cases[] = {
	    {"unbound", 4095, nullptr, -1, -1},
	    {"bound to another, not orientated", other, Find("other"), -1, -1},
	    {"to itself: ignored", self, Find("other"), -1, -1},
	    {"to a joint of a master without an animator", masterNum | 1 << 13 | 3 << 15, master, 3, -1},
	    {"to a body the master does not have", masterNum | 2 << 13 | 9 << 15, master, -1, 9},
	    {"to an empty slot: unbound", 4000, nullptr, -1, -1},
	};
	for (const case_t& c : cases) {
		msg.InitWrite(buffer, sizeof(buffer));
		m->GetMoverPhysics().WriteToSnapshot(msg);
		msg.WriteBits(0, kuMover::STAGE_BITS);
		msg.WriteBits(0, kuMover::STAGE_BITS);
		msg.WriteBits(c.bind, 24);
		msg.WriteBits(0, 8);
		in.InitRead(buffer, msg.GetSize());
		client->ReadFromSnapshot(in);
		EXPECT_EQ(client->GetBindMaster(), c.wantMaster) << c.what;
		EXPECT_FALSE(client->IsBoundTo(client)) << c.what;
		if (c.wantMaster != nullptr) {
			EXPECT_EQ(client->GetBindJoint(), c.wantJoint) << c.what;
			EXPECT_EQ(client->GetBindBody(), c.wantBody) << c.what;
		}
	}
	// a master bound to the client: the client bound to it would close a loop
	client->Unbind();
	master->Unbind();
	master->Bind(client, false);
	msg.InitWrite(buffer, sizeof(buffer));
	// m is still bound to master, so this message asks the client to bind to master as well, which
	// is now bound to the client.
	m->WriteToSnapshot(msg);
	in.InitRead(buffer, msg.GetSize());
	client->ReadFromSnapshot(in);
	EXPECT_EQ(client->GetBindMaster(), nullptr);
	// The refused binding must leave the existing one alone: only the client's own request is
	// dropped.
	EXPECT_EQ(master->GetBindMaster(), client);
}
