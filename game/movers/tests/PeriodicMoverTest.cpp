// Rotaters, bobbers, pendulums and risers on a running one-room map: each one's motion over game time from its
// keys, switching and rising on activation, the pendulum's frequency from its length and the gravity (and the
// error where no swing can come of it), crushing, dormancy and saves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/movers/Mover.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"

namespace {

using namespace kuBoxGame;

// The function-local static is built on first use, so the probe class and every test share one
// list without depending on the order in which globals are initialised.
std::vector<std::string>& Log() {
	static std::vector<std::string> log;
	return log;
}

// Each definition carries nothing but its spawn class, so a key that a test leaves out is tested
// at the default the class itself applies.
const char* const periodicDefs = R"(
entityDef rotater { "spawnclass" "kuRotater" }
entityDef bobber { "spawnclass" "kuBobber" }
entityDef pendulum { "spawnclass" "kuPendulum" }
entityDef riser { "spawnclass" "kuRiser" }
entityDef periodic_probe { "spawnclass" "kuPeriodicProbe" }
)";

// The definitions are written before the base SetUp runs, so they are already on disk for anything
// it starts.
class PeriodicEnvironment : public Environment {
public:
	void SetUp() override {
		WriteFile("def/periodictest.def", periodicDefs);
		Environment::SetUp();
	}
};
// Registration happens while globals are initialised, before the tests run. GoogleTest takes
// ownership of the environment, so it must not be deleted here; the constant exists only to make
// the call.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new PeriodicEnvironment);

const double SQRT_HALF = std::sqrt(0.5);
// A null that still has the entity pointer type, so an event argument built from it is an entity
// argument; a bare nullptr carries no such type.
kuEntity* const NONE = nullptr;

// An angle in -180..180.
float N180(float a) {
	// fmod keeps the sign of its dividend, so a negative remainder needs another 360. 190 gives
	// 370, then 10, then -170; -190 gives -10, then 350, then 170. Exactly 180 comes out as -180.
	a = std::fmod(a + 180.0f, 360.0f);
	return (a < 0.0f ? a + 360.0f : a) - 180.0f;
}
const double PI = 3.14159265358979;

// Tests build entity text with Mover, start it with Load, look movers up with Find and advance the
// game with RunTo. Pointers from Find belong to the loaded map and must be fetched again after a
// new Load or a Restore.
class PeriodicMoverTest : public GameTest {
protected:
	// Name of the map from the latest Load; Restore passes it on, so a save is restored into the
	// map it was made on.
	std::string mapName;

	void SetUp() override {
		GameTest::SetUp();
		// The log outlives a test, so entries from an earlier one would otherwise spoil the exact
		// comparison in the crushing test.
		Log().clear();
	}
	void TearDown() override {
		// The pendulum's expected periods rest on 1066, so the cvar goes back to it whatever
		// gravity a test's world keys asked for.
		g_gravity.SetFloat(1066.0f);
		GameTest::TearDown();
	}
	// Starts a fresh map holding the world, a player start and the given entities. With player
	// true, client 0 is spawned as well, which is why tests use gameLocal.entities[0] as the
	// activating player.
	void Load(const std::string& entities, bool player = true, const std::string& worldKeys = "") {
		// The counter runs across all tests in the process, so each load writes a map under a name
		// of its own: periodic1, periodic2 and so on.
		static int loads = 0;
		mapName = Map("periodic" + std::to_string(++loads),
		              Ent("\"classname\" \"worldspawn\" " + worldKeys) +
		                  Ent("\"classname\" \"info_player_start\" \"origin\" \"-400 -400 0\"") + entities);
		gameLocal.InitFromNewMap(mapName.c_str(), &room, nullptr, -2, 0);
		if (player) {
			gameLocal.SpawnPlayer(0);
		}
	}
	// The test world's stand-in areas never count as a player's, so a mover would go dormant after 3 s: only the
	// dormancy test lets them.
	static std::string Mover(const std::string& cls, const std::string& name, const std::string& keys,
	                         const std::string& origin = "0 0 0",
	                         const std::string& bounds = "\"mins\" \"-8 -8 -8\" \"maxs\" \"8 8 8\"",
	                         bool maySleep = false) {
		return Ent("\"classname\" \"" + cls + "\" \"name\" \"" + name + "\" \"origin\" \"" + origin + "\" " + bounds +
		           (maySleep ? " " : " \"neverDormant\" \"1\" ") + keys);
	}
	// Gives null both for an unknown name and for an entity of another type; the type check is
	// what makes the downcast valid. The damage probe is no periodic mover and has to be looked up
	// through gameLocal.
	static kuMover_Periodic* Find(const char* name) {
		kuEntity* ent = gameLocal.FindEntity(name);
		return ent != nullptr && ent->IsType(kuMover_Periodic::Type) ? static_cast<kuMover_Periodic*>(ent) : nullptr;
	}
	static int Now() { return gameLocal.slowTimeGroup.time; }
	// Ticks until the game time is at least ms.
	void RunTo(int ms) {
		// The tick limit ends the loop if the clock stands still. Time advances by whole frames
		// and may pass ms, so expectations are computed from Now() and not from the time asked
		// for. A time already past runs no tick.
		for (int i = 0; i < 100000 && Now() < ms; i++) {
			Tick();
		}
	}
	static kuAngles Angles(const kuMover_Periodic* m) { return m->GetPhysics()->GetAxis().ToAngles(); }
	bool Restore(const kuGameSaves::save_t& save) { return kuGameSaves::RestoreInto(save, mapName.c_str(), &room); }
};

}  // namespace

// Records the damage that crushing gives it.
class kuPeriodicProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPeriodicProbe);
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3&, const char* damageDefName,
	            const float damageScale, const int location) override {
		// Both entities are dereferenced unchecked, so neither may be null. std::to_string prints
		// six decimals, hence the "15.000000" expected in the crushing test.
		Log().push_back(std::string("damage ") + inflictor->GetName() + " " + attacker->GetName() + " " +
		                damageDefName + " " + std::to_string(damageScale) + " " + std::to_string(location));
	}
};
// Registers the class under its name, so that the "spawnclass" key of periodic_probe can find it.
// It adds no event handlers of its own.
CLASS_DECLARATION(kuEntity, kuPeriodicProbe)
END_CLASS

namespace {

TEST_F(PeriodicMoverTest, ARotaterTogglesOnEachActivationAndStopsWhereItIs) {
	Load(Mover("rotater", "spinner", "\"start_on\" \"1\" \"speed\" \"45\" \"x_axis\" \"1\"") +
	     Mover("rotater", "still", "\"speed\" \"90\"", "100 0 0") +
	     Mover("rotater", "pitcher", "\"y_axis\" \"1\"", "200 0 0"));
	kuMover_Periodic* spinner = Find("spinner");
	kuMover_Periodic* still = Find("still");
	ASSERT_NE(spinner, nullptr);
	ASSERT_NE(still, nullptr);
	EXPECT_EQ(std::string(spinner->spawnArgs.GetString("rotate")), "1") << "on from its spawn";
	EXPECT_EQ(static_cast<kuRotater*>(spinner)->GetActivatedBy(), spinner) << "by itself";
	const int start = Now();
	RunTo(start + 1000);
	const float turned = N180(Angles(spinner).roll);
	EXPECT_NEAR(turned, 45.0f * (Now() - start) / 1000.0f, 1.0f) << "45 a second about the roll axis";
	EXPECT_NEAR(Angles(spinner).yaw, 0.0f, 1e-3f);
	EXPECT_NEAR(Angles(still).yaw, 0.0f, 1e-3f) << "a rotater starts still";

	// off: it stays where it stopped
	kuEntity* player = gameLocal.entities[0];
	spinner->ProcessEvent(&EV_Activate, player);
	EXPECT_EQ(std::string(spinner->spawnArgs.GetString("rotate")), "0");
	EXPECT_EQ(static_cast<kuRotater*>(spinner)->GetActivatedBy(), player);
	// A frame passes before the angle is read, so the reference is where the rotater stands once
	// the switch has taken effect.
	Tick();
	const float stopped = Angles(spinner).roll;
	RunTo(Now() + 500);
	EXPECT_NEAR(Angles(spinner).roll, stopped, 1e-3f);
	// and on again, from there
	spinner->ProcessEvent(&EV_Activate, NONE);
	EXPECT_EQ(static_cast<kuRotater*>(spinner)->GetActivatedBy(), nullptr);
	const int again = Now();
	RunTo(again + 400);
	// The difference is wrapped, not the two angles, so the check holds even if the roll crosses
	// the end of its range on the way.
	EXPECT_NEAR(N180(Angles(spinner).roll - stopped), 45.0f * (Now() - again) / 1000.0f, 1.0f);

	// the default speed about yaw, and pitch with "y_axis"
	still->ProcessEvent(&EV_Activate, NONE);
	Find("pitcher")->ProcessEvent(&EV_Activate, NONE);
	const int on = Now();
	RunTo(on + 200);
	EXPECT_NEAR(N180(Angles(still).yaw), 90.0f * (Now() - on) / 1000.0f, 0.5f);
	// The pitcher has no "speed" key, so this pins the default of 100 degrees a second: about 20
	// degrees after 200 ms. The other rotater has its own 90 and reaches about 18.
	EXPECT_NEAR(N180(Angles(Find("pitcher")).pitch), 100.0f * (Now() - on) / 1000.0f, 0.5f);
}

TEST_F(PeriodicMoverTest, BobbersOscillateFromTheirPhaseAndEqualOnesStayInStep) {
	// the defaults: along z, 2000 ms a quarter swing, 64 × 2 × √½ units at its top
	Load(Mover("bobber", "bob", "") +
	     Mover("bobber", "sideways", "\"x_axis\" \"1\" \"height\" \"10\" \"speed\" \"2\"", "0 -200 0") +
	     Mover("bobber", "late", "\"phase\" \"1.5\"", "0 100 0"));
	const kuMover_Periodic* bob = Find("bob");
	const kuMover_Periodic* sideways = Find("sideways");
	const kuMover_Periodic* late = Find("late");
	ASSERT_NE(late, nullptr);
	// The times must ascend, as RunTo cannot go back.
	for (const int at : {500, 2000, 4000, 6000, 7000}) {
		RunTo(at);
		SCOPED_TRACE(Now());
		// The top is 64 × 2 × √½ = 90.5 units. The bobber is there at 2000 ms, back at its origin
		// at 4000, at -90.5 at 6000 and at -64 at 7000.
		const double z = 64.0 * 2.0 * SQRT_HALF * std::sin(PI / 2.0 * Now() / 2000.0);
		EXPECT_NEAR(bob->GetPhysics()->GetOrigin().z, z, 0.05);
		// A "speed" of 2 seconds makes a quarter swing of 1000 ms, so this one moves twice as fast
		// as the default, with a top of 14.1 units.
		const double x = 10.0 * 2.0 * SQRT_HALF * std::sin(PI / 2.0 * Now() / 1000.0);
		EXPECT_NEAR(sideways->GetPhysics()->GetOrigin().x, x, 0.05);
		EXPECT_NEAR(sideways->GetPhysics()->GetOrigin().y, -200.0f, 1e-4f);
		EXPECT_NEAR(sideways->GetPhysics()->GetOrigin().z, 0.0f, 1e-4f);
		// the phase is an absolute start time: before it the bobber rests
		const double lateZ = Now() < 1500 ? 0.0 : 64.0 * 2.0 * SQRT_HALF * std::sin(PI / 2.0 * (Now() - 1500) / 2000.0);
		EXPECT_NEAR(late->GetPhysics()->GetOrigin().z, lateZ, 0.05);
	}

	// one spawned later on another map time still swings with the first: its start is the phase, not its spawn
	const int now = Now();
	kuDict args;
	args.Set("classname", "bobber");
	args.Set("name", "newcomer");
	args.Set("origin", "0 200 0");
	args.Set("neverDormant", "1");
	args.Set("mins", "-8 -8 -8");
	args.Set("maxs", "8 8 8");
	kuEntity* newcomer = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &newcomer));
	RunTo(now + 300);
	// The first bobber has moved on too, so both are read at the same moment. The newcomer has no
	// "phase" key, so its start is 0 like the first one's.
	EXPECT_NEAR(newcomer->GetPhysics()->GetOrigin().z, bob->GetPhysics()->GetOrigin().z, 1e-3f);
}

TEST_F(PeriodicMoverTest, APendulumSwingsAtTheFrequencyItsLengthAndTheGravityGive) {
	// 64 units below its origin under 1066: 0.375 swings a second, a half period of 1333 ms; 4 below counts as 8:
	// 1.06 a second, 471 ms; a "freq" key is taken as it stands
	struct {
		const char* keys;
		const char* bounds;
		// Milliseconds, 500 divided by the swings a second: 500 / 0.375 = 1333, and 500 / 2 = 250
		// for the "freq" key. The 0.375 agrees with sqrt(1066 / (3 × 64)) / 2π.
		int halfPeriod;
	} cases[] = {
	    {"", "\"mins\" \"-4 -4 -64\" \"maxs\" \"4 4 0\"", 1333},
	    {"", "\"mins\" \"-4 -4 -4\" \"maxs\" \"4 4 0\"", 471},
	    {"\"freq\" \"2\"", "\"mins\" \"-4 -4 -64\" \"maxs\" \"4 4 0\"", 250},
	};
	std::string ents;
	for (size_t i = 0; i < std::size(cases); i++) {
		ents += Mover("pendulum", "p" + std::to_string(i), cases[i].keys, std::to_string(100 * i) + " 0 0",
		              cases[i].bounds);
	}
	Load(ents);
	for (size_t i = 0; i < std::size(cases); i++) {
		SCOPED_TRACE(i);
		const kuMover_Periodic* p = Find(("p" + std::to_string(i)).c_str());
		ASSERT_NE(p, nullptr);
		// the roll follows a sine of four half periods' length, 30 × 2 degrees a second at its fastest
		const int d = cases[i].halfPeriod;
		// For the first case 60 × 1.333 × √½ = 56.6 degrees, for the "freq" case only 10.6: a
		// faster pendulum swings less far, as its greatest speed stays the same.
		const double top = 60.0 * d / 1000.0 * SQRT_HALF;
		// These are an eighth, a quarter, a half and three quarters of the full sine: 0.71 of the
		// top, the top, the middle and the top on the other side.
		for (const int at : {d / 2, d, 2 * d, 3 * d}) {
			RunTo(at);
			const double roll = top * std::sin(PI / 2.0 * Now() / d);
			EXPECT_NEAR(N180(Angles(p).roll), roll, 0.02 * top + 0.05) << Now();
			EXPECT_NEAR(Angles(p).yaw, 0.0f, 1e-3f);
		}
		// The clock has run past the next case's first sample, so the map is started again for it.
		// This also replaces the pendulums, which is why p is looked up inside the loop.
		gameLocal.MapShutdown();
		Load(ents);
	}
}

TEST_F(PeriodicMoverTest, AFrequencyThatGivesNoSwingIsTheGamesError) {
	// a key of 0 or less, or no key without gravity to swing by (where the frequency would be 0 and its half
	// period a division by it)
	struct {
		const char* keys;
		float gravity;
	} cases[] = {{"\"freq\" \"0\"", 1066.0f}, {"\"freq\" \"-1\"", 1066.0f}, {"", 0.0f}, {"", -100.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.keys + std::string(" at ") + std::to_string(c.gravity));
		// The error is raised while the map spawns its entities, so the whole Load sits inside the
		// call that catches it and returns its text.
		const std::string error = Error([&] {
			Load(Mover("pendulum", "swing", c.keys), true, "\"gravity\" \"" + std::to_string(c.gravity) + "\"");
		});
		EXPECT_EQ(error, "Invalid frequency on entity 'swing'");
		// Clears what the interrupted load left behind before the next case starts a map.
		gameLocal.MapShutdown();
	}
}

TEST_F(PeriodicMoverTest, ARiserRisesOnceWhenActivatedAndAHidingOneHides) {
	// "time" is in seconds and "height" works as units a second here, so this riser climbs 2 × 16
	// = 32 units, not 16.
	Load(Mover("riser", "lift", "\"time\" \"2\" \"height\" \"16\"") +
	     Mover("riser", "hider", "\"hide\" \"1\"", "100 0 0"));
	kuMover_Periodic* lift = Find("lift");
	kuMover_Periodic* hider = Find("hider");
	ASSERT_NE(hider, nullptr);
	RunTo(500);
	EXPECT_EQ(lift->GetPhysics()->GetOrigin().z, 0.0f) << "at rest until activated";
	lift->ProcessEvent(&EV_Activate, NONE);
	const int from = Now();
	RunTo(from + 1000);
	EXPECT_NEAR(lift->GetPhysics()->GetOrigin().z, 16.0f * (Now() - from) / 1000.0f, 0.01f);
	RunTo(from + 3000);
	EXPECT_NEAR(lift->GetPhysics()->GetOrigin().z, 32.0f, 0.01f) << "16 a second for 2 s, then stopped";

	// "hide" spawns it hidden: activated, it shows and rises; activated again while visible, it hides
	EXPECT_TRUE(hider->IsHidden());
	hider->ProcessEvent(&EV_Activate, NONE);
	EXPECT_FALSE(hider->IsHidden());
	const int shown = Now();
	RunTo(shown + 1000);
	const float risen = hider->GetPhysics()->GetOrigin().z;
	EXPECT_NEAR(risen, 32.0f * (Now() - shown) / 1000.0f, 0.01f);
	hider->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(hider->IsHidden());
	// shown again, the rise starts over from where it is
	hider->ProcessEvent(&EV_Activate, NONE);
	EXPECT_FALSE(hider->IsHidden());
	const int again = Now();
	RunTo(again + 500);
	EXPECT_NEAR(hider->GetPhysics()->GetOrigin().z, risen + 32.0f * (Now() - again) / 1000.0f, 0.01f);
}

TEST_F(PeriodicMoverTest, KeysFarOutOfRangeGiveBoundedTimes) {
	// seconds become milliseconds clamped to what an int holds, NaN as 0: nothing undefined reaches the physics
	Load(Mover("bobber", "huge", "\"speed\" \"1e30\" \"phase\" \"-1e30\"") +
	     Mover("bobber", "nan", "\"speed\" \"nan\" \"phase\" \"nan\"", "100 0 0") +
	     Mover("riser", "forever", "\"time\" \"1e30\" \"height\" \"8\"", "200 0 0"));
	// Bobbers move from their phase on their own, but a riser needs activation before its duration
	// is put to use.
	Find("forever")->ProcessEvent(&EV_Activate, NONE);
	RunTo(1000);
	for (const char* name : {"huge", "nan", "forever"}) {
		const kuVec3& origin = Find(name)->GetPhysics()->GetOrigin();
		EXPECT_TRUE(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z)) << name;
	}
	EXPECT_EQ(Find("nan")->GetPhysics()->GetOrigin().z, 0.0f) << "a duration of 0 keeps it where it is";
	// At 8 units a second it should be near 8 after one second. A duration that had turned into 0
	// or a negative number would leave it near the floor.
	EXPECT_GT(Find("forever")->GetPhysics()->GetOrigin().z, 4.0f);
}

TEST_F(PeriodicMoverTest, CrushingDamagesTheBlockerOnlyWithPositiveDamage) {
	Load(Mover("rotater", "crusher", "\"damage\" \"15\"") + Mover("rotater", "gentle", "", "100 0 0") +
	     Ent("\"classname\" \"periodic_probe\" \"name\" \"probe\""));
	kuEntity* probe = gameLocal.FindEntity("probe");
	ASSERT_NE(probe, nullptr);
	EXPECT_EQ(Find("crusher")->GetCrushDamage(), 15.0f);
	Find("crusher")->ProcessEvent(&EV_PartBlocked, probe);
	Find("gentle")->ProcessEvent(&EV_PartBlocked, probe);
	Find("crusher")->ProcessEvent(&EV_TeamBlocked, probe, probe);
	// One entry from three events: the rotater without a "damage" key adds none, and neither does
	// the team-blocked event. The mover is both inflictor and attacker, and its damage of 15
	// arrives as the damage scale.
	EXPECT_EQ(Log(), std::vector<std::string>{"damage crusher crusher damage_moverCrush 15.000000 -1"});
}

TEST_F(PeriodicMoverTest, APeriodicMoverFarFromEveryPlayerGoesDormantAndStopsUnlessNeverDormant) {
	// no player: every area is cut off; after 3000 ms a mover goes dormant and stands
	const std::string box = "\"mins\" \"-8 -8 -8\" \"maxs\" \"8 8 8\"";
	// Passing true for maySleep leaves out the "neverDormant" key that Mover otherwise adds; the
	// waker sets it among its own keys, so that key is the only setting in which the two differ.
	Load(Mover("rotater", "sleeper", "\"start_on\" \"1\"", "0 0 0", box, true) +
	         Mover("rotater", "waker", "\"start_on\" \"1\" \"neverDormant\" \"1\"", "100 0 0", box, true),
	     false);
	RunTo(4000);
	const float slept = Angles(Find("sleeper")).yaw;
	const float woke = Angles(Find("waker")).yaw;
	RunTo(4500);
	EXPECT_TRUE(Find("sleeper")->flags.dormant);
	// An exact comparison, as a sleeping rotater must not turn at all. At the default 100 degrees
	// a second the waker turns about 50 in the same 500 ms, too little to come round to its old
	// yaw.
	EXPECT_EQ(Angles(Find("sleeper")).yaw, slept);
	EXPECT_FALSE(Find("waker")->flags.dormant);
	EXPECT_NE(Angles(Find("waker")).yaw, woke);
}

TEST_F(PeriodicMoverTest, ASavedGameComesBackSpinningBobbingAndRisingWhereItWas) {
	Load(Mover("rotater", "spinner", "\"start_on\" \"1\" \"damage\" \"3\"") + Mover("bobber", "bob", "", "100 0 0") +
	     Mover("riser", "lift", "\"time\" \"4\" \"height\" \"8\"", "200 0 0"));
	// The first activation stops the rotater and the second starts it again. It ends up spinning
	// with the player as its activator instead of itself, so the save must carry a reference to
	// another entity.
	Find("spinner")->ProcessEvent(&EV_Activate, gameLocal.entities[0]);
	Find("spinner")->ProcessEvent(&EV_Activate, gameLocal.entities[0]);
	Find("lift")->ProcessEvent(&EV_Activate, NONE);
	RunTo(1000);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// The game plays on after saving to get reference poses at about 2000 ms. The restored game
	// then runs from the save to the same moment and must arrive at the same values. The riser's 4
	// seconds are not over by then, so its motion is compared in mid-rise.
	RunTo(2000);
	const float yaw = Angles(Find("spinner")).yaw;
	const float z = Find("bob")->GetPhysics()->GetOrigin().z;
	const float lift = Find("lift")->GetPhysics()->GetOrigin().z;
	const int at = Now();

	ASSERT_TRUE(Restore(save));
	RunTo(at);
	// The poses are compared to a thousandth, so the restored clock has to land on exactly the
	// same frame time.
	ASSERT_EQ(Now(), at);
	kuMover_Periodic* spinner = Find("spinner");
	ASSERT_NE(spinner, nullptr);
	EXPECT_NEAR(Angles(spinner).yaw, yaw, 1e-3f);
	EXPECT_NEAR(Find("bob")->GetPhysics()->GetOrigin().z, z, 1e-3f);
	EXPECT_NEAR(Find("lift")->GetPhysics()->GetOrigin().z, lift, 1e-3f);
	EXPECT_EQ(spinner->GetCrushDamage(), 3.0f);
	// After a restore the active physics must again be the object inside the mover itself, not
	// another instance.
	EXPECT_EQ(spinner->GetPhysics(), &spinner->GetParametricPhysics());
	EXPECT_EQ(static_cast<kuRotater*>(spinner)->GetActivatedBy(), gameLocal.entities[0]);
}

TEST_F(PeriodicMoverTest, TheIndependentReaderWalksTheRotaterAndBobberRecordsToTheByte) {
	Load(Mover("rotater", "spinner", "\"start_on\" \"1\" \"damage\" \"2.5\" \"speed\" \"30\"") +
	     Mover("bobber", "bob", "\"phase\" \"0.25\" \"speed\" \"3\"", "100 0 0"));
	RunTo(200);
	kuMover_Periodic* spinner = Find("spinner");
	kuMover_Periodic* bob = Find("bob");
	spinner->ProcessEvent(&EV_Activate, gameLocal.entities[0]);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list comes first, then the three records in the order in which the expected
		// text lists them. Changing the order here means changing it there and in the reader too.
		save.WriteObjectList();
		// The qualified calls bypass virtual dispatch and name one class's Save each, so the
		// periodic part and the rotater's own part are written as separate records.
		spinner->kuMover_Periodic::Save(&save);
		static_cast<kuRotater*>(spinner)->kuRotater::Save(&save);
		bob->kuMover_Periodic::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--periodic", "periodic_save");
	// Builds the text the reader should print from the mover's live state. Times are cast to float
	// because %g takes a floating-point argument.
	const auto line = [](const char* kind, const kuMover_Periodic* m) {
		const parametricPState_s& c = m->GetParametricPhysics().GetCurrentState();
		return std::string(
		    va("%s damage %g origin %g %g %g linear 0x%x %g %g angular 0x%x %g %g\n", kind, m->GetCrushDamage(),
		       c.origin.x, c.origin.y, c.origin.z, c.linearExtrapolation.GetExtrapolationType(),
		       static_cast<float>(c.linearExtrapolation.GetStartTime()),
		       static_cast<float>(c.linearExtrapolation.GetDuration()), c.angularExtrapolation.GetExtrapolationType(),
		       static_cast<float>(c.angularExtrapolation.GetStartTime()),
		       static_cast<float>(c.angularExtrapolation.GetDuration())));
	};
	const std::string expected = line("rotater", spinner) + "activatedBy " +
	                             std::to_string(gameLocal.GetSpawnId(gameLocal.entities[0])) + "\n" +
	                             line("bobber", bob);
	EXPECT_EQ(out, expected + "end\n");
	// A phase of 0.25 seconds is 250 ms, and half the "speed" of 3 seconds is 1500 ms.
	EXPECT_NE(out.find("0x60 250 1500"), std::string::npos) << "the bobber's phase and quarter swing\n" << out;
}

TEST_F(PeriodicMoverTest, SnapshotsCarryThePoseAndTheBindingAsTheBitReaderReadsThem) {
	// a bobber riding a spinning rotater: a turned pose and a binding to read
	Load(Mover("rotater", "spinner", "\"start_on\" \"1\" \"speed\" \"45\" \"networkSync\" \"1\"") +
	     Mover("bobber", "bob", "\"bind\" \"spinner\" \"networkSync\" \"1\"", "32 0 0") +
	     Mover("rotater", "copy", "", "300 0 0"));
	RunTo(700);
	// The spinner has no master and the bobber has the spinner, so both forms of the binding field
	// are read.
	const struct {
		const char* name;
		int master;  // entity number, 4095 for none
	} cases[] = {{"spinner", 4095}, {"bob", Find("spinner")->entityNumber}};
	for (const auto& c : cases) {
		kuMover_Periodic* m = Find(c.name);
		ASSERT_NE(m, nullptr) << c.name;
		// The message needs 7 × 32 + 24 = 248 bits, which is 31 bytes, so 256 leaves ample room.
		unsigned char buffer[256];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		m->WriteToSnapshot(msg);
		std::string hex;
		for (int i = 0; i < msg.GetSize(); i++) {
			// Two digits for each byte, with a leading zero where needed, keep the string in step
			// with the bytes.
			hex += va("%02x", buffer[i]);
		}
		// The script path is relative, so the test has to run from the directory that holds tools.
		const std::string json = kuPythonTool::Shell(kuPythonTool::Python() + " tools/gamenet.py periodicmover " + hex);
		const auto parseFloat = [](const char* p, char** end) { return strtof(p, end); };
		const auto parseInt = [](const char* p, char** end) { return static_cast<int>(strtol(p, end, 10)); };
		std::vector<float> origin, quat;
		std::vector<int> master, left;
		ASSERT_TRUE(kuPythonTool::Numbers<float>(json, "origin", parseFloat, origin)) << json;
		ASSERT_TRUE(kuPythonTool::Numbers<float>(json, "quat", parseFloat, quat)) << json;
		ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "master", parseInt, master)) << json;
		ASSERT_TRUE(kuPythonTool::Numbers<int>(json, "bits_left", parseInt, left)) << json;
		ASSERT_EQ(origin.size(), 3u) << json;
		ASSERT_EQ(quat.size(), 4u) << json;
		const parametricPState_s& state = m->GetParametricPhysics().GetCurrentState();
		EXPECT_EQ(kuVec3(origin[0], origin[1], origin[2]), state.origin) << c.name << " " << json;
		const kuQuat q = state.axis.ToQuat();
		// Exact equality holds only if the seven floats travel at full precision.
		EXPECT_EQ(kuQuat(quat[0], quat[1], quat[2], quat[3]), q) << c.name << " " << json;
		EXPECT_EQ(master, std::vector<int>{c.master}) << c.name << " " << json;
		EXPECT_EQ(left, std::vector<int>{0}) << "7 floats and 24 bits fill whole bytes: " << json;
		EXPECT_NE(json.find("\"complete\": true"), std::string::npos) << json;

		// a client's mover takes the pose it reads
		kuMover_Periodic* copy = Find("copy");
		copy->snapshotReadCount = 1;
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		copy->ReadFromSnapshot(in);
		EXPECT_EQ(copy->GetParametricPhysics().GetCurrentState().origin, state.origin) << c.name;
		// The axis is rebuilt from a quaternion, and that conversion rounds, so it gets a
		// tolerance where the origin is compared exactly.
		EXPECT_TRUE(copy->GetPhysics()->GetAxis().Compare(state.axis, 1e-5f)) << c.name;
		// Reading the bobber's snapshot gives the copy a master, so it is released at the end of
		// each pass.
		copy->Unbind();
	}
	// Had the spinner not turned, the quaternions above would be the identity and their comparison
	// would prove little. At 45 degrees a second it has turned about 31 by 700 ms.
	EXPECT_NE(Angles(Find("spinner")).yaw, 0.0f) << "turned";
}

}  // namespace
