// Radio chatter, phantom objects, shockwaves, mounted objects and mounted weapons on the box map, with crates
// of cube collision models that log the forces they get and sounds that are logged: when the HUD's radio flag
// goes out and targets fire, when and where objects are flung, which objects a wave pushes and how often it
// hurts the player, how a turret turns and fires, and what a save brings back.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/UserCmdMgr.h"
#include "game/SysCvar.h"
#include "game/items/Moveable.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/LoggingSounds.h"
#include "game/tests/support/ModelGame.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"
#include "renderer/materials/Material.h"

namespace {
// Every force a crate gets, as "<name> <time> <force>".
std::vector<std::string>& Forces() {
	// A function-local static is built on first use, so no order of static initialisation matters.
	// One log serves all crates of the program, which is why SetUp empties it before each test.
	static std::vector<std::string> log;
	return log;
}
// Every activation of a probe, as "<name> by <activator> @<time>".
std::vector<std::string>& Activations() {
	static std::vector<std::string> log;
	return log;
}
std::string V(const kuVec3& v, int precision = 2) {
	// The text is copied out before the temporary kuStr dies. Comparing two results compares the
	// vectors to the given number of decimals, two by default, which hides small float noise.
	return kuStr(v.ToString(precision)).c_str();
}
// An angle's difference to another, in -180..180.
float YawDelta(float a, float b) {
	// Yaws on either side of the wrap come out close: 350 against 10 gives 340, normalised to -20.
	return kuAngles(0.0f, a - b, 0.0f).Normalize180().yaw;
}
}  // namespace

// Logs the force and then passes it on, so a crate is still pushed as a plain moveable would be.
class kuForceCrate : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuForceCrate);
	void Spawn() {}
	void AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) override {
		Forces().push_back(std::string(GetName()) + " " + std::to_string(gameLocal.time) + " " + V(force));
		kuMoveable::AddForce(ent, id, point, force);
	}
};
CLASS_DECLARATION(kuMoveable, kuForceCrate)
END_CLASS

// A loose object whose physics keeps the velocities it is given: nothing of the box game's bodies comes to
// rest in between.
class kuThrowProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuThrowProbe);
	// The setters only store the velocity, whatever the id, and the getters hand it back. A test
	// can therefore read a throw or a shake frames after it was set.
	class Body : public kuPhysics_Static {
	public:
		kuVec3 linear = vec3_origin;
		kuVec3 angular = vec3_origin;
		void SetLinearVelocity(const kuVec3& v, int) override { linear = v; }
		void SetAngularVelocity(const kuVec3& v, int) override { angular = v; }
		const kuVec3& GetLinearVelocity(int) const override { return linear; }
		const kuVec3& GetAngularVelocity(int) const override { return angular; }
	};
	Body body;
	// The body is a member and is destroyed before the base class destructor runs. Letting go of
	// it here keeps the base from reaching a physics object that no longer exists.
	~kuThrowProbe() override { SetPhysics(nullptr); }
	void Spawn() {
		// The origin must be taken before the switch: after SetPhysics, GetPhysics answers the
		// body itself and the spawned position would be lost.
		body.SetOrigin(GetPhysics()->GetOrigin());
		SetPhysics(&body);
	}
};
CLASS_DECLARATION(kuEntity, kuThrowProbe)
END_CLASS

class kuActivationProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuActivationProbe);
	void Spawn() {}
	void Event_Activate(kuEntity* activator) {
		// An event may come with no activator. It is logged as "none", which the radio test relies
		// on when the player is gone.
		Activations().push_back(std::string(GetName()) + " by " +
		                        (activator != nullptr ? activator->GetName() : std::string("none")) + " @" +
		                        std::to_string(gameLocal.time));
	}
};
CLASS_DECLARATION(kuEntity, kuActivationProbe)
EVENT(EV_Activate, kuActivationProbe::Event_Activate)
END_CLASS

namespace {

using namespace kuBoxGame;

// The thrown and crate classes differ on purpose: one keeps the velocities it is given, the other
// logs forces. not_a_shot is a valid definition of a class that is no projectile, for the error a
// shot of it raises. The shot's fuse keeps fired projectiles in the entity table long enough to be
// counted.
const char* const mountedDefs = R"(
entityDef crate { "spawnclass" "kuForceCrate" "model" "models/cube.ase" "nodrop" "1" }
entityDef probe { "spawnclass" "kuActivationProbe" }
entityDef thrown { "spawnclass" "kuThrowProbe" }
entityDef func_radiochatter { "spawnclass" "kuFuncRadioChatter" }
entityDef func_phantom_objects { "spawnclass" "kuPhantomObjects" }
entityDef func_shockwave { "spawnclass" "kuShockwave" }
entityDef func_mountedobject { "spawnclass" "kuFuncMountedObject" }
entityDef func_mountedweapon { "spawnclass" "kuFuncMountedWeapon" }
entityDef func_static { "spawnclass" "kuStaticEntity" }
entityDef shot { "spawnclass" "kuProjectile" "mass" "1" "fuse" "60" }
entityDef not_a_shot { "spawnclass" "kuSpawnableEntity" }
entityDef damage_wave { "damage" "10" "knockback" "0" }
)";

// The test framework owns registered environments and sets them up in the order of registration,
// so the definitions are there before the game environment on the next line starts.
const testing::Environment* const defsEnvironment =
    testing::AddGlobalTestEnvironment(new DefsEnvironment("def/mounted.def", mountedDefs));
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

class CubeCollision : public kuRecording::CollisionModels {
public:
	// The box is 16 on a side around the origin, so a crate reaches 8 units from its centre each
	// way. The height test of the waves depends on that. Other model names get no collision model.
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		if (std::string(name) == "models/cube.ase") {
			trm.SetupBox(16.0f);
			return true;
		}
		return false;
	}
};

// The game's generator written out again, for the throw times phantom objects spread.
struct Reference {
	unsigned int seed;
	float Random() {
		// Unsigned arithmetic wraps by the rules of the language, as the generator needs. The low
		// 15 bits over 32768 give a value from 0 up to but not including 1. The copy stays in step
		// only if it draws as often and in the same order as the game does.
		seed = seed * 69069u + 1u;
		return static_cast<float>(seed & 0x7fff) / 32768.0f;
	}
};

// Typed as an entity pointer, which a bare nullptr is not, so that an event gets a null entity as
// its activator argument.
kuEntity* const NONE = nullptr;

class MountedEntityTest : public ModelGameTest<CubeCollision, KnownModels> {
protected:
	kuLoggingSound::EmitterWorld sounds;
	usercmd_t cmd = {};
	float savedGravity = 1066.0f;

	void SetUp() override {
		ModelGameTest::SetUp();
		Forces().clear();
		Activations().clear();
		// the room has no floor: the player stays where it is
		savedGravity = g_gravity.GetFloat();
		g_gravity.SetFloat(0.0f);
		LoadBox();
		gameLocal.gameSoundWorld = &sounds;
		// Warnings from loading the map are dropped here, so that WarnedOf finds only what the
		// test itself causes.
		roles.Clear();
	}
	void TearDown() override { ModelGameTest::TearDown(); }
	// Puts the classname before the given keys, checks the type that came out and resolves targets
	// at once rather than waiting for a frame. Whatever a "target" key names must therefore be
	// spawned earlier. A failed spawn is reported and answers null.
	template <class T>
	T* Spawn(const char* classname, const Keys& keys) {
		Keys all = {{"classname", classname}};
		all.insert(all.end(), keys.begin(), keys.end());
		kuEntity* ent = SpawnKeys(all);
		EXPECT_TRUE(ent != nullptr && ent->IsType(T::Type)) << classname;
		if (ent != nullptr) {
			ent->FindTargets();
		}
		return static_cast<T*>(ent);
	}
	// Ticks with the player's command, attack held or not.
	void Run(int ticks = 1) {
		for (int i = 0; i < ticks; i++) {
			cmd.clientGameMs = gameLocal.time + 16;
			cmds.PutUserCmdForPlayer(0, cmd);
			gameLocal.RunFrame(cmds, ret);
		}
	}
	// Time moves in whole frames, so this stops at the first frame at or past the time and can
	// overshoot by part of a frame. Callers leave a margin of about 17 ms for that.
	void RunUntil(int time) {
		while (gameLocal.time < time) {
			Run();
		}
	}
	void Attack(bool held) { cmd.buttons = held ? BUTTON_ATTACK : 0; }
	// A user command holds an angle as 16 bits for a full turn: 90 degrees becomes 16384, and 270
	// becomes 49152, which as a short is -16384. The mask makes negative yaws wrap the same way.
	void Look(float yaw) { cmd.angles[1] = static_cast<short>(static_cast<int>(yaw * 65536.0f / 360.0f) & 0xffff); }
	static int Projectiles() {
		int n = 0;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			n += gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuProjectile::Type) ? 1 : 0;
		}
		return n;
	}
	// Answers a text instead of an empty string when nothing is thrown, so a missing error shows
	// up plainly in the comparison. Exceptions of other types pass through to the test framework.
	static std::string ErrorOf(const std::function<void()>& f) {
		try {
			f();
		} catch (const kuException& e) {
			return e.GetError();
		}
		return "<no error>";
	}
	bool WarnedOf(const std::string& text) const {
		for (const std::string& w : roles.warnings) {
			if (w.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
};

// ---- radio chatter

TEST_F(MountedEntityTest, RadioChatterLightsTheHudWhileItsMessagePlaysThenFiresItsTargets) {
	Spawn<kuActivationProbe>("probe", {{"name", "after"}});
	// The reset time comes from three sources: a 500 ms sound gives 650, a "time" of 2 gives 2000,
	// and with neither a sound played nor a time key it is 5000. The case without a player must
	// stay last, because deleting the player cannot be undone within the loop.
	const struct {
		const char* what;
		Keys keys;
		bool player;
		std::vector<std::string> plays;
		int resetMs;  // after the activation
	} cases[] = {
	    // the logged sound plays for half a second
	    {"a message", {{"snd_radiochatter", "radio_hello"}}, true, {"start radio_hello@12"}, 650},
	    {"no message: its time", {{"time", "2"}}, true, {}, 2000},
	    // the last case: the player goes before it
	    {"no local player: no sound, the targets alone", {{"snd_radiochatter", "radio_hello"}}, false, {}, 5000},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Keys keys = c.keys;
		keys.push_back({"target", "after"});
		kuFuncRadioChatter* radio = Spawn<kuFuncRadioChatter>("func_radiochatter", keys);
		if (!c.player) {
			delete Player();
		}
		kuMenuHandler_HUD* hud = c.player ? Player()->hudManager : nullptr;
		Run();
		// Emptied after the frame and right before the activation, so that the sounds and
		// activations counted below come from the radio alone.
		sounds.log.clear();
		Activations().clear();
		const int from = gameLocal.time;
		radio->ProcessEvent(&EV_Activate, NONE);
		if (hud != nullptr) {
			EXPECT_TRUE(hud->radioMessage);
		}
		std::vector<std::string> plays;
		for (const kuLoggingSound::play_t& p : sounds.log) {
			plays.push_back(p.what);
		}
		EXPECT_EQ(plays, c.plays);
		// The two stops, one 17 ms before the due time and one 17 ms after it, enclose the frame
		// in which the targets fire. A later or earlier reset fails one of the two checks.
		RunUntil(from + c.resetMs - 17);
		EXPECT_TRUE(Activations().empty()) << "not before its time";
		if (hud != nullptr) {
			EXPECT_TRUE(hud->radioMessage);
		}
		RunUntil(from + c.resetMs + 17);
		ASSERT_EQ(Activations().size(), 1u);
		// rfind with position 0 tests only the start of the string, so the time after the "@" is
		// left open. The targets see the local player as activator although the radio itself was
		// activated by none.
		EXPECT_EQ(Activations()[0].rfind(c.player ? "after by player1 @" : "after by none @", 0), 0u)
		    << Activations()[0];
		if (hud != nullptr) {
			EXPECT_FALSE(hud->radioMessage);
		}
		delete radio;
	}
}

// ---- phantom objects

class PhantomTest : public MountedEntityTest {
protected:
	kuPhantomObjects* phantom = nullptr;
	std::vector<kuEntity*> crates;

	// Spawns the objects before the phantom that targets them, in the order of the target keys, so
	// that index i means the same object in crates, in the throw times and in the aim points. It
	// appends to crates: a test that calls it twice must delete the objects and clear the list in
	// between.
	void Place(const Keys& keys) {
		const char* const spots[] = {"200 20 40", "200 100 40", "200 -60 40"};
		for (int i = 0; i < 3; i++) {
			const std::string name = "crate" + std::to_string(i + 1);
			crates.push_back(Spawn<kuThrowProbe>("thrown", {{"name", name.c_str()}, {"origin", spots[i]}}));
		}
		Keys all = {{"target", "crate1"}, {"target1", "crate2"}, {"target2", "crate3"}};
		all.insert(all.end(), keys.begin(), keys.end());
		phantom = Spawn<kuPhantomObjects>("func_phantom_objects", all);
		Run();
	}
};

TEST_F(PhantomTest, ObjectsShakeMoreAndMoreAndAreFlungInOrderAtThePlayersEyesOverTheirTime) {
	Place({});
	EXPECT_TRUE(phantom->IsHidden());
	EXPECT_EQ(phantom->GetPhysics()->GetContents(), 0);
	// The seed has to be read right before the activation. A draw from the game's generator in
	// between would shift the whole expected sequence.
	Reference ref = {static_cast<unsigned int>(gameLocal.random.GetSeed())};
	const int from = gameLocal.time;
	phantom->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(phantom->GetTarget(), Player());
	// the spread: steps of (u + 1) / 2 * (1 - i / n) + 0.1, scaled onto the 4 s after the first second
	float f = 0.0f;
	// Each step is taken before its own addition, so the first is 0 and the last stays below the
	// total. Were each u 0, the steps would be 0, 600 and 1033 and f would end at 1.3. That makes
	// s about 3.08 and the throws due about 1000, 2846 and 4178 ms after the activation.
	int steps[3];
	for (int i = 0; i < 3; i++) {
		steps[i] = static_cast<int>(f * 1000.0f);
		f += (ref.Random() + 1.0f) * 0.5f * (1.0f - static_cast<float>(i) / 3.0f) + 0.1f;
	}
	const float s = 4.0f / f;
	ASSERT_EQ(phantom->GetTargetTimes().Num(), 3);
	std::vector<int> due;
	for (int i = 0; i < 3; i++) {
		due.push_back(static_cast<int>(static_cast<float>(from + 1000) + static_cast<float>(steps[i]) * s));
		EXPECT_EQ(phantom->GetTargetTimes()[i], due[i]) << i;
	}
	EXPECT_EQ(due[0], from + 1000) << "the first a second after the activation";
	EXPECT_LT(due[0], due[1]);
	EXPECT_LT(due[1], due[2]);
	EXPECT_LE(due[2], from + 5000);

	// Zero stands for not thrown yet. Once an object has its time here the loop skips it, since
	// its velocity stays set and would look like a new throw in each later frame.
	std::vector<int> thrown(3, 0);
	std::vector<float> lastSpin(3, 0.0f);
	while (gameLocal.time < from + 5100) {
		Run();
		for (int i = 0; i < 3; i++) {
			kuPhysics* phys = crates[i]->GetPhysics();
			if (thrown[i] != 0) {
				continue;
			}
			const float t = static_cast<float>(due[i] - gameLocal.time) / 1000.0f;
			// The probe's body starts at rest and shaking only turns it, so the first linear
			// velocity seen is the throw.
			if (phys->GetLinearVelocity().LengthSqr() > 0.0f) {
				thrown[i] = gameLocal.time;
				EXPECT_GT(gameLocal.time, due[i]) << i;
				EXPECT_LE(gameLocal.time, due[i] + 17) << i << ": on the first think past its time";
				// no gravity: straight at the eyes from where it was
				const kuVec3 v = phys->GetLinearVelocity();
				// 1200 is the speed of a phantom that has no "speed" key.
				EXPECT_NEAR(v.Length(), 1200.0f, 1.0f);
				// at the eyes it last saw: the player's, seen from everywhere in the empty room
				const kuVec3 aim = phantom->GetLastTargetPos()[i];
				EXPECT_FLOAT_EQ(aim.x, Player()->GetEyePosition().x);
				EXPECT_FLOAT_EQ(aim.y, Player()->GetEyePosition().y);
				// on an arc under the body's gravity: straight at it seen from above, and no lower than the line
				kuVec3 to = aim - phys->GetOrigin();
				to.Normalize();
				kuVec3 dir = v;
				dir.Normalize();
				kuVec3 flatTo(to.x, to.y, 0.0f);
				kuVec3 flatDir(dir.x, dir.y, 0.0f);
				// Dropping z shortens the vectors, so they are made unit length again before the
				// product is read as a cosine. A cosine of 0.9999 allows less than one degree of
				// error.
				flatTo.Normalize();
				flatDir.Normalize();
				EXPECT_GT(flatDir * flatTo, 0.9999f) << i << " " << V(dir) << " " << V(to);
				EXPECT_GE(dir.z, to.z - 0.0001f) << i;
				// Without an end time a throw clears the object's time to 0. With one, the next
				// test finds a new time there instead.
				EXPECT_EQ(phantom->GetTargetTimes()[i], 0) << "thrown once";
				continue;
			}
			const kuVec3 w = phys->GetAngularVelocity();
			// The shaking takes the last second before the throw, so with more than a second left
			// the object must not turn at all.
			if (t > 1.0f) {
				EXPECT_EQ(w, vec3_origin) << i << ": still before its shaking";
				continue;
			}
			// at most shake_ang on each axis, scaled by how far the shaking has come
			const float k = 1.0f - t;
			for (int a = 0; a < 3; a++) {
				// With 250 ms left t is 0.25 and k is 0.75, so no axis may turn faster than 48.75.
				// At the due time the full 65 is allowed. The 0.01 is for rounding.
				EXPECT_LE(std::fabs(w[a]), 65.0f * k + 0.01f) << i << " axis " << a;
			}
			lastSpin[i] = std::max(lastSpin[i], w.Length());
		}
	}
	for (int i = 0; i < 3; i++) {
		EXPECT_NE(thrown[i], 0) << i;
		EXPECT_GT(lastSpin[i], 20.0f) << i << ": it shook";
	}
	Run(2);
	EXPECT_EQ(phantom->thinkFlags & TF_THINK, 0) << "nothing left to throw";
}

TEST_F(PhantomTest, WithAnEndTimeObjectsAreFlungAgainAfterTheirWaitsUntilItPasses) {
	Place({{"end_time", "10"}, {"time", "3"}});
	const int from = gameLocal.time;
	phantom->ProcessEvent(&EV_Activate, Player());
	EXPECT_EQ(phantom->GetEndTime(), from + 10000);
	std::vector<int> last(3, 0);
	// The first due times are the starting point. From here on a changed entry means that the
	// object was thrown and given its next time in that frame.
	for (int i = 0; i < 3; i++) {
		last[i] = phantom->GetTargetTimes()[i];
	}
	int throws = 0;
	// The bound a second past the end time ends the loop even if the phantom fails to stop, and
	// the checks below then report it.
	while ((phantom->thinkFlags & TF_THINK) != 0 && gameLocal.time < from + 11000) {
		Run();
		for (int i = 0; i < 3; i++) {
			const int next = phantom->GetTargetTimes()[i];
			if (next == last[i]) {
				continue;
			}
			throws++;
			// thrown now: the next one between 1 and 3 s later
			EXPECT_GT(gameLocal.time, last[i]);
			EXPECT_GE(next - gameLocal.time, 1000) << i;
			EXPECT_LT(next - gameLocal.time, 3000) << i;
			last[i] = next;
		}
	}
	// With a "time" of 3 the first throws come within 3 s, and each later one follows in under 3 s
	// plus a frame. Even the slowest object is thrown at about 3, 6 and 9 s, before the 10 s are
	// over.
	EXPECT_GE(throws, 3 * 3) << "each object three times at least in ten seconds";
	EXPECT_LE(gameLocal.time, from + 10000 + 17) << "it stops once the end time passes";
	EXPECT_EQ(phantom->thinkFlags & TF_THINK, 0);
}

TEST_F(PhantomTest, AnObjectThatCannotSeeThePlayerFliesAtTheLastPlaceItSawItsEyes) {
	Place({{"time", "2"}});
	// an opaque cube between the first object and where the player will step
	kuEntity* wall = Spawn<kuMoveable>("crate", {{"name", "wall"}, {"origin", "100 -43 35"}});
	// Seen from above, the line from the first object to the player's new place crosses x = 100 at
	// y = -43, the middle of the cube. The lines from the other two cross there at about -5 and
	// -81, clear of its 8 units each way, and so does the first object's line to the old place, at
	// 20.
	wall->GetPhysics()->SetContents(CONTENTS_OPAQUE);
	phantom->ProcessEvent(&EV_Activate, Player());
	const kuVec3 seen = Player()->GetEyePosition();
	// One think with the player still in the old place, so that the aim points hold its eyes there
	// before it moves.
	Run();
	// the player steps aside, out of the first object's sight behind the cube
	Player()->SetOrigin(kuVec3(10, -100, 30));
	const kuVec3 moved = Player()->GetEyePosition();
	// With a "time" of 2 the last throw is due within 2 s; the 100 ms more leave room for the
	// frame that carries it out.
	RunUntil(gameLocal.time + 2100);
	const kuVec3 aims[] = {seen, moved, moved};
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(V(phantom->GetLastTargetPos()[i]), V(aims[i]));
		const kuVec3 v = crates[i]->GetPhysics()->GetLinearVelocity();
		ASSERT_GT(v.LengthSqr(), 0.0f) << "thrown";
		kuVec3 flat(aims[i].x - crates[i]->GetPhysics()->GetOrigin().x,
		            aims[i].y - crates[i]->GetPhysics()->GetOrigin().y, 0.0f);
		flat.Normalize();
		kuVec3 dir(v.x, v.y, 0.0f);
		dir.Normalize();
		EXPECT_GT(dir * flat, 0.9999f) << V(dir) << " " << V(flat);
	}
}

TEST_F(PhantomTest, ASecondActivationADeadTargetOrNoneStopsTheThrows) {
	// The lambdas read phantom through this when they are called, after Place has made a new one
	// for the case, and not when the table is built.
	const struct {
		const char* what;
		std::function<void()> stop;
	} cases[] = {
	    {"activated again", [this] { phantom->ProcessEvent(&EV_Activate, NONE); }},
	    {"the target died", [this] { Player()->health = 0; }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Place({});
		phantom->ProcessEvent(&EV_Activate, Player());
		Run();
		EXPECT_NE(phantom->thinkFlags & TF_THINK, 0);
		c.stop();
		Run(2);
		EXPECT_EQ(phantom->thinkFlags & TF_THINK, 0);
		// Without a stop the last throw would come at most 5 s after the activation, so half a
		// second more shows that none was only late.
		RunUntil(gameLocal.time + 5500);
		for (kuEntity* crate : crates) {
			EXPECT_EQ(crate->GetPhysics()->GetLinearVelocity(), vec3_origin) << crate->GetName();
		}
		// The next case needs a living target again, and the names crate1 to crate3 must be free
		// before Place uses them once more.
		Player()->health = 100;
		for (kuEntity* crate : crates) {
			delete crate;
		}
		crates.clear();
		delete phantom;
	}
	// no actor to aim at (the activator is none and there is no local player): off at the first think
	Place({});
	kuEntity* player = gameLocal.entities[0];
	// The slot is empty only during the activation, so that no local player is found to aim at. It
	// is filled again before the next frame, which runs the player's command.
	gameLocal.entities[0] = nullptr;
	phantom->ProcessEvent(&EV_Activate, NONE);
	gameLocal.entities[0] = player;
	Run();
	EXPECT_EQ(phantom->thinkFlags & TF_THINK, 0);
}

// ---- shockwaves

class WaveTest : public MountedEntityTest {
protected:
	// the wave at (0 -300 30): the player (10 20 30) is 320 units off
	kuShockwave* Wave(const Keys& keys) {
		// Keys given by the test come after the defaults and replace those of the same name, as
		// the height test does with the damage definition.
		Keys all = {{"origin", "0 -300 30"}, {"def_player_damage", "damage_wave"}};
		all.insert(all.end(), keys.begin(), keys.end());
		return Spawn<kuShockwave>("func_shockwave", all);
	}
	void Crate(const char* name, const char* origin) {
		Spawn<kuMoveable>("crate", {{"name", name}, {"origin", origin}});
	}
	static std::vector<std::string> Pushed(const std::string& name) {
		std::vector<std::string> out;
		for (const std::string& f : Forces()) {
			// The space after the name keeps a crate from being counted under another one whose
			// name merely begins the same way.
			if (f.rfind(name + " ", 0) == 0) {
				out.push_back(f);
			}
		}
		return out;
	}
};

TEST_F(WaveTest, AWavePushesEachObjectOnceAsItsFrontPassesAndHurtsThePlayerOnce) {
	Crate("near", "100 -300 30");
	Crate("mid", "200 -300 30");
	Crate("far", "300 -300 30");
	Crate("beyond", "0 300 30");  // 600 off: never reached
	kuShockwave* wave = Wave({});
	Run();
	EXPECT_TRUE(Forces().empty()) << "off until activated";
	const int from = gameLocal.time;
	wave->ProcessEvent(&EV_Activate, NONE);
	std::vector<int> health;
	int previousRadius = 0;
	std::vector<std::pair<std::string, float>> crossings = {{"near", 100.0f}, {"mid", 200.0f}, {"far", 300.0f}};
	while (gameLocal.time < from + 1100) {
		// Only entries added past this mark belong to the coming frame, which ties each push to
		// the radius the front had at that time.
		const size_t before = Forces().size();
		const int healthBefore = Player()->health;
		Run();
		// The default wave grows from 8 to 512 units in 1000 ms. After 500 ms its radius is 260,
		// so "near" and "mid" have been pushed and "far" has not.
		const float r = 8.0f + static_cast<float>(gameLocal.time - from) / 1000.0f * 504.0f;
		for (const auto& [name, dist] : crossings) {
			const bool crosses = gameLocal.time - from <= 1000 && dist <= r && dist > previousRadius;
			int pushes = 0;
			for (size_t i = before; i < Forces().size(); i++) {
				pushes += Forces()[i].rfind(name + " ", 0) == 0 ? 1 : 0;
			}
			EXPECT_EQ(pushes, crosses ? 1 : 0) << name << " at radius " << r;
		}
		if (Player()->health != healthBefore) {
			health.push_back(gameLocal.time - from);
			// the player is 320.2 off: hurt while the front's last 20 units hold it
			EXPECT_GE(r, 320.0f);
			// The front is a band 20 units deep behind the radius, so the damage may come some
			// frames after the radius first reaches the player.
			EXPECT_LT(r - 20.0f, 320.2f);
		}
		// Rounding down is exact enough because the crates stand at whole distances: after a
		// radius of 99.9 the crate at 100 still lies ahead, after 100.5 it does not.
		previousRadius = static_cast<int>(std::floor(r));
		if (gameLocal.time - from >= 1000) {
			// A radius beyond any crate, so that no crossing is expected once the wave's second is
			// over.
			previousRadius = 1 << 20;
		}
	}
	EXPECT_EQ(health.size(), 1u) << "hurt once";
	EXPECT_FALSE(wave->IsWaveActive());
	EXPECT_TRUE(Pushed("beyond").empty());
	// outward and up: (1 0 0) raised by 4 in z, times the crate's mass and the magnitude
	const float mass = static_cast<kuMoveable*>(gameLocal.FindEntity("near"))->GetPhysics()->GetMass();
	// The vector (1 0 4) is sqrt(17) long. With the default magnitude of 100 the force for each
	// unit of mass is about (24.25 0 97.01), much more up than out.
	const kuVec3 expected = kuVec3(1, 0, 4) * (mass * 100.0f / std::sqrt(17.0f));
	const std::vector<std::string> near = Pushed("near");
	ASSERT_EQ(near.size(), 1u);
	EXPECT_NE(near[0].find(V(expected)), std::string::npos) << near[0] << " " << V(expected);

	// a second wave: the player can be hurt again; a crate inside the first think's radius is passed over
	Crate("close", "12 -300 30");
	// The first wave's pushes must go, or "mid" would count twice. The close crate is 12 units
	// off, while one frame already takes the radius from 8 to about 16.
	Forces().clear();
	const int again = gameLocal.time;
	const int healthBefore = Player()->health;
	wave->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(wave->IsWaveActive());
	EXPECT_FALSE(wave->PlayerDamaged());
	RunUntil(again + 1100);
	EXPECT_LT(Player()->health, healthBefore);
	EXPECT_TRUE(Pushed("close").empty()) << "the front had to pass the last wave's radius first";
	EXPECT_EQ(Pushed("mid").size(), 1u);
}

TEST_F(WaveTest, AWaveOfAHeightMovesOnlyWhatIsWithinHalfOfItAboveAndBelow) {
	Crate("level", "100 -300 30");
	Crate("below", "100 -280 0");    // 30 under the centre: its box reaches into the wave's
	Crate("above", "100 -320 78");   // 48 over: its box starts 8 above the wave's top
	Crate("under", "100 -260 -26");  // 56 under
	// Half of 64 either way puts the wave between z -2 and 62. With 8 units around each centre,
	// "below" spans -8 to 8 and overlaps it, "above" starts at 70 and "under" ends at -18.
	kuShockwave* wave = Wave({{"height", "64"}, {"def_player_damage", ""}});
	wave->ProcessEvent(&EV_Activate, NONE);
	RunUntil(gameLocal.time + 1100);
	EXPECT_EQ(Pushed("level").size(), 1u);
	EXPECT_EQ(Pushed("below").size(), 1u);
	EXPECT_TRUE(Pushed("above").empty());
	EXPECT_TRUE(Pushed("under").empty());
	EXPECT_EQ(Player()->health, 100) << "no damage definition: no damage";
}

TEST_F(WaveTest, AWaveStartedOnSpawnRunsAtOnce) {
	// No frame is run and no event sent, so the wave has to be active and thinking as soon as its
	// spawn is done.
	kuShockwave* wave = Wave({{"start_on", "1"}});
	EXPECT_TRUE(wave->IsWaveActive());
	EXPECT_NE(wave->thinkFlags & TF_THINK, 0);
}

// ---- mounted objects

TEST_F(MountedEntityTest, AMountedObjectsYawLimitsWrapAroundItsFacing) {
	// The limits are the facing less and plus the half arc, brought into -180..180: 170 + 45 is
	// 215, which becomes -145. Past the wrap the minimum is larger than the maximum, and a half
	// arc of 180 makes the two equal.
	const struct {
		float yaw;
		int harc;
		int min;
		int max;
	} cases[] = {
	    {170, 45, 125, -145}, {0, 45, -45, 45}, {-90, 30, -120, -60}, {180, 10, 170, -170}, {90, 180, -90, -90},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.yaw);
		const std::string angle = std::to_string(c.yaw);
		const std::string harc = std::to_string(c.harc);
		kuFuncMountedObject* mount = Spawn<kuFuncMountedObject>(
		    "func_mountedobject", {{"angle", angle.c_str()}, {"harc", harc.c_str()}, {"varc", "12"}});
		int yawMin = 0;
		int yawMax = 0;
		int pitch = 0;
		mount->GetAngleRestrictions(yawMin, yawMax, pitch);
		EXPECT_EQ(yawMin, c.min);
		EXPECT_EQ(yawMax, c.max);
		EXPECT_EQ(pitch, 12);
		delete mount;
	}
	kuFuncMountedObject* plain = Spawn<kuFuncMountedObject>("func_mountedobject", {});
	EXPECT_EQ(plain->harc, 45);
	EXPECT_EQ(plain->varc, 30);
}

TEST_F(MountedEntityTest, APlayerTouchingAMountedObjectIsBoundToItAndItsFunctionStartsOnce) {
	// The script has to be compiled before the mount spawns, because the name in "call" is looked
	// up then. The unknown name further down is reported without a frame being run.
	ASSERT_TRUE(gameLocal.program.CompileText("maps/mounted.script", "void on_mount() { }\n", true))
	    << testCommon.prints;
	kuFuncMountedObject* mount =
	    Spawn<kuFuncMountedObject>("func_mountedobject", {{"name", "seat"}, {"call", "on_mount"}});
	ASSERT_NE(mount->GetScriptFunction(), nullptr);
	kuActivationProbe* other = Spawn<kuActivationProbe>("probe", {{"name", "other"}});
	mount->ProcessEvent(&EV_Activate, other);
	EXPECT_FALSE(mount->IsMounted()) << "only a player mounts";
	// Compared by difference, since other threads may exist already. No frame runs between the
	// touches and the counts, so the threads are counted as the touches left them.
	const int threads = kuThread::GetThreads().Num();
	trace_s trace = {};
	mount->ProcessEvent(&EV_Touch, Player(), &trace);
	EXPECT_TRUE(mount->IsMounted());
	EXPECT_EQ(mount->MountedPlayer(), Player());
	EXPECT_EQ(Player()->mountedObject, mount);
	EXPECT_EQ(Player()->GetBindMaster(), mount);
	EXPECT_EQ(kuThread::GetThreads().Num(), threads + 1) << "the function runs on a new thread";
	mount->ProcessEvent(&EV_Touch, Player(), &trace);
	EXPECT_EQ(kuThread::GetThreads().Num(), threads + 1) << "mounted once";

	kuFuncMountedObject* lost =
	    Spawn<kuFuncMountedObject>("func_mountedobject", {{"name", "lost"}, {"origin", "1 2 3"}, {"call", "nowhere"}});
	EXPECT_EQ(lost->GetScriptFunction(), nullptr);
	EXPECT_TRUE(WarnedOf("kuFuncMountedObject 'lost' at (1 2 3) calls unknown function 'nowhere'"));
	// a mount removed under its player leaves no pointer behind
	delete mount;
	EXPECT_EQ(Player()->mountedObject, nullptr);
}

// ---- mounted weapons

class WeaponTest : public MountedEntityTest {
protected:
	kuFuncMountedWeapon* gun = nullptr;
	kuStaticEntity* turret = nullptr;

	// The turret must exist before the gun that targets it. The barrel stands apart from the gun's
	// own origin, and with mount false the player stays off the gun, for the test with nobody on
	// it.
	void Build(const Keys& keys, bool mount = true) {
		turret = Spawn<kuStaticEntity>("func_static", {{"name", "barrel"}, {"origin", "0 0 60"}});
		Keys all = {{"name", "gun"}, {"origin", "0 0 30"}, {"target", "barrel"}, {"def_projectile", "shot"}};
		all.insert(all.end(), keys.begin(), keys.end());
		gun = Spawn<kuFuncMountedWeapon>("func_mountedweapon", all);
		Run();  // the post-spawn step finds the turret
		if (mount) {
			gun->ProcessEvent(&EV_Activate, Player());
		}
	}
	// Holds attack for the time, answering the game times of the shots.
	std::vector<int> Hold(int ms) {
		cmds.ResetPlayerInput(0);
		Attack(true);
		std::vector<int> shots;
		// A shot is noticed by the change of the gun's next fire time, read once a frame, so one
		// frame adds at most one entry. The entries are those values, and their differences are
		// the gaps between shots.
		int last = gun->GetNextFireTime();
		const int until = gameLocal.time + ms;
		while (gameLocal.time < until) {
			Run();
			if (gun->GetNextFireTime() != last) {
				last = gun->GetNextFireTime();
				shots.push_back(last);
			}
		}
		Attack(false);
		cmds.ResetPlayerInput(0);
		return shots;
	}
};

TEST_F(WeaponTest, AMountedWeaponFiresAtMostItsRateWhileAttackIsHeld) {
	// The delay is 1000 ms over the rate, so 10 gives 100. Zero and negative rates warn and fall
	// back to the default of three shots a second.
	const struct {
		const char* rate;
		float delay;
		bool warns;
	} cases[] = {
	    {nullptr, 1000.0f / 3.0f, false},
	    {"10", 100.0f, false},
	    {"0", 1000.0f / 3.0f, true},
	    {"-2", 1000.0f / 3.0f, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.rate != nullptr ? c.rate : "default");
		roles.Clear();
		Keys keys;
		if (c.rate != nullptr) {
			keys.push_back({"firerate", c.rate});
		}
		Build(keys);
		EXPECT_FLOAT_EQ(gun->GetFireDelay(), c.delay);
		EXPECT_EQ(WarnedOf("\"firerate\""), c.warns);
		const int before = Projectiles();
		const int from = gameLocal.time;
		const std::vector<int> shots = Hold(2000);
		ASSERT_GE(shots.size(), 2u);
		// The one added is for the shot at the start of the span: a rate of 10 allows 21 shots in
		// 2000 ms, the default 7.
		EXPECT_LE(static_cast<float>(shots.size()), 2000.0f / c.delay + 1.0f);
		for (size_t i = 1; i < shots.size(); i++) {
			// The gun fires on the first think after its delay has run out, so a gap is longer
			// than the delay but by no more than a frame.
			EXPECT_GT(static_cast<float>(shots[i] - shots[i - 1]), c.delay);
			EXPECT_LE(static_cast<float>(shots[i] - shots[i - 1]), c.delay + 17.0f);
		}
		EXPECT_GT(shots[0], from);
		EXPECT_EQ(Projectiles(), before + static_cast<int>(shots.size()));
		// the gun may think before the player takes the release
		Run();
		const int held = gun->GetNextFireTime();
		// Forty frames are over 600 ms, longer than the longest delay of 333, so a gun that went
		// on firing would show it.
		Run(40);
		EXPECT_EQ(gun->GetNextFireTime(), held) << "released: no more shots";
		// the player leaves the mount for the next case
		Player()->Unbind();
		Player()->mountedObject = nullptr;
		delete gun;
		delete turret;
	}
}

TEST_F(WeaponTest, WithNobodyOnItNothingFiresAndTheTurretStays) {
	const struct {
		const char* what;
		bool mount;
	} cases[] = {
	    {"nobody mounted", false},
	    {"the player went on to another mount", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Build({}, c.mount);
		if (c.mount) {
			// Activating the seat moves the player's mountedObject from the gun to the seat. The
			// gun must go by that and stop obeying the player who once mounted it.
			Spawn<kuFuncMountedObject>("func_mountedobject", {{"name", "seat"}})->ProcessEvent(&EV_Activate, Player());
			EXPECT_EQ(Player()->mountedObject, gameLocal.FindEntity("seat"));
		}
		Run();
		// The axis is read after a frame, when an earlier turn of the turret has settled, so that
		// only the look that follows could change it.
		const kuMat3 axis = turret->GetPhysics()->GetAxis();
		Look(30);
		EXPECT_TRUE(Hold(1000).empty());
		EXPECT_EQ(Projectiles(), 0);
		EXPECT_EQ(turret->GetPhysics()->GetAxis(), axis);
		Player()->Unbind();
		Player()->mountedObject = nullptr;
		delete gun;
		delete turret;
	}
}

TEST_F(WeaponTest, TheTurretFollowsThePlayersViewWithinTheArcs) {
	Build({{"harc", "45"}, {"varc", "20"}});
	bool clamped = false;
	// The gun faces 0, so 90, 180 and 270 lie outside its 45 degrees either way, while 330 is -30
	// and lies within. The flag proves that at least one view was really stopped at the limit.
	for (float yaw : {0.0f, 20.0f, 90.0f, 180.0f, 270.0f, 330.0f}) {
		SCOPED_TRACE(yaw);
		Look(yaw);
		Run(3);
		const float view = Player()->viewAngles.yaw;
		EXPECT_GE(view, -45.01f);
		EXPECT_LE(view, 45.01f);
		clamped = clamped || std::fabs(std::fabs(view) - 45.0f) < 0.01f;
		const kuAngles aim = turret->GetPhysics()->GetAxis().ToAngles();
		// Compared through YawDelta because the axis and the view may give the same direction as
		// angles a full turn apart.
		EXPECT_NEAR(YawDelta(aim.yaw, view), 0.0f, 0.1f);
	}
	EXPECT_TRUE(clamped) << "some look lay outside the arc";
}

TEST_F(WeaponTest, BadTargetsAndProjectilesWarnAtSpawnAndAShotOfNoProjectileIsAGameError) {
	kuFuncMountedWeapon* alone = Spawn<kuFuncMountedWeapon>("func_mountedweapon", {{"def_projectile", "shot"}});
	Run();
	EXPECT_TRUE(WarnedOf("kuFuncMountedWeapon::Spawn:  Please target one model for a turret"));
	EXPECT_EQ(alone->GetTurret(), nullptr);
	roles.Clear();
	Build({{"def_projectile", "nothing_like_it"}});
	EXPECT_TRUE(WarnedOf("Invalid projectile on func_mountedweapon."));
	EXPECT_EQ(gun->GetProjectileDef(), nullptr);
	// off the mount first: what is bound to a removed entity goes with it
	Player()->Unbind();
	Player()->mountedObject = nullptr;
	delete gun;
	delete turret;

	// The definition exists, so the gun spawns with it and the class is found wrong only when a
	// shot is made. The error is therefore awaited from the frames and not from Build.
	Build({{"def_projectile", "not_a_shot"}});
	Attack(true);
	const int entities = gameLocal.entityCount;
	const std::string error = ErrorOf([&] { RunUntil(gameLocal.time + 1000); });
	EXPECT_EQ(error, "'not_a_shot' is not an kuProjectile");
	EXPECT_LE(gameLocal.entityCount, entities + 1) << "what spawned went again";
}

// ---- saves

TEST_F(WeaponTest, ARestoredTurretStillTurnsAndFires) {
	Build({{"harc", "60"}});
	Look(20);
	Run(3);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, "maps/box.map", &room));
	gameLocal.gameSoundWorld = &sounds;
	// The restore replaces the entities, so the gun and turret pointers from before it are dead.
	// The gun is looked up by name and the turret is asked from it.
	kuEntity* ent = gameLocal.FindEntity("gun");
	ASSERT_TRUE(ent != nullptr && ent->IsType(kuFuncMountedWeapon::Type));
	gun = static_cast<kuFuncMountedWeapon*>(ent);
	EXPECT_FLOAT_EQ(gun->GetFireDelay(), 1000.0f / 3.0f) << "the keys are read again";
	ASSERT_NE(gun->GetProjectileDef(), nullptr);
	EXPECT_EQ(gun->harc, 60);
	EXPECT_EQ(Player()->mountedObject, gun);
	Look(-40);
	// The gun finds its mounted player and its turret again only with a frame run, so both are
	// checked after it. The player's own mountedObject is there straight after the restore.
	Run();
	EXPECT_TRUE(gun->IsMounted()) << "the mount is the restored player's";
	EXPECT_EQ(gun->MountedPlayer(), Player());
	ASSERT_NE(gun->GetTurret(), nullptr);
	Run(2);
	const float view = Player()->viewAngles.yaw;
	EXPECT_NEAR(YawDelta(gun->GetTurret()->GetPhysics()->GetAxis().ToAngles().yaw, view), 0.0f, 0.1f);
	const std::vector<int> shots = Hold(1000);
	EXPECT_GE(shots.size(), 2u);
	// Nothing was fired before the save, so the projectiles in the table are exactly the shots of
	// this hold.
	EXPECT_EQ(Projectiles(), static_cast<int>(shots.size()));
}

TEST_F(PhantomTest, ASaveBringsBackThrowTimesAndAimAndTheIndependentReaderWalksTheRecordsToTheByte) {
	Place({{"end_time", "8"}, {"speed", "900"}});
	kuFuncRadioChatter* radio = Spawn<kuFuncRadioChatter>("func_radiochatter", {{"snd_radiochatter", "radio_hi"}});
	kuShockwave* wave = Spawn<kuShockwave>(
	    "func_shockwave", {{"name", "wave"}, {"duration", "800"}, {"height", "32"}, {"magnitude", "50"}});
	Run();
	phantom->ProcessEvent(&EV_Activate, Player());
	radio->ProcessEvent(&EV_Activate, NONE);
	const int waveStart = gameLocal.time;
	wave->ProcessEvent(&EV_Activate, NONE);
	// Five frames are long enough for the records to hold values in motion and short enough that
	// the wave of 800 ms is still active, has not reached the player and the radio has not reset.
	Run(5);

	SaveFiles files;
	files.Write([&](kuSaveGame& s) {
		s.WriteObjectList();
		radio->Save(&s);
		phantom->Save(&s);
		wave->Save(&s);
	});
	std::string expected = "chatter time 0.65\n";
	// The throw span of 4 is the default time of 5 s less the 1 s of shaking. The end time, the
	// target's spawn id and the lines for each object depend on the run and are filled in from the
	// live phantom.
	expected += va("phantom end %d throw 4 shake 1 ang 65 65 65 speed 900 wait 1000 3000 target %d\n",
	               phantom->GetEndTime(), SpawnIdOfEntity(Player()));
	for (int i = 0; i < 3; i++) {
		const kuVec3& p = phantom->GetLastTargetPos()[i];
		expected += va("  throw %d at %g %g %g\n", phantom->GetTargetTimes()[i], p.x, p.y, p.z);
	}
	expected +=
	    va("shockwave active 1 start %d duration 800 sizes 8 512 %g magnitude 50 height 32 damaged 0 front 20\n",
	       waveStart, wave->GetCurrentSize());
	// The reader is a separate tool, so a change to the order or size of the saved fields has to
	// be made there too, or its text no longer matches.
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--mounted", "mounted_save"), expected + "end\n");

	// the whole game saved and restored: the same times and aim points, still thinking
	std::vector<int> times;
	for (int i = 0; i < 3; i++) {
		// Copied by value, as is the name below, because the phantom they come from does not
		// outlive the restore.
		times.push_back(phantom->GetTargetTimes()[i]);
	}
	const std::string name = phantom->GetName();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, "maps/box.map", &room));
	kuEntity* back = gameLocal.FindEntity(name.c_str());
	ASSERT_TRUE(back != nullptr && back->IsType(kuPhantomObjects::Type));
	const auto* p = static_cast<kuPhantomObjects*>(back);
	ASSERT_EQ(p->GetTargetTimes().Num(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(p->GetTargetTimes()[i], times[i]);
	}
	EXPECT_EQ(p->GetTarget(), Player());
	EXPECT_NE(p->thinkFlags & TF_THINK, 0);
}

TEST_F(MountedEntityTest, APhantomRecordWithATargetCountOutsideTheEntityTableIsRefused) {
	// One below the range, one just above the table's size and the largest int, which would
	// overflow if it were multiplied into a size before being checked.
	for (int n : {-1, MAX_GENTITIES + 1, 0x7fffffff}) {
		SCOPED_TRACE(n);
		SaveFiles files;
		files.Write([&](kuSaveGame& s) {
			// The fields stand in the order the record is saved: end time, throw span, shake time,
			// shake angles, speed, shortest and longest wait, target, and last the count under
			// test. A change to Save has to be followed here.
			s.WriteInt(0);
			s.WriteFloat(4.0f);
			s.WriteFloat(1.0f);
			s.WriteVec3(kuVec3(65, 65, 65));
			s.WriteFloat(1200.0f);
			s.WriteInt(1000);
			s.WriteInt(3000);
			s.WriteInt(0);
			s.WriteInt(n);
			// room for many entries, so that only the count itself is refused
			for (int i = 0; i < 4 * (MAX_GENTITIES + 2); i++) {
				// An entry is a time and three floats, four values of four bytes, so these zeros
				// would be enough for a count one past the table.
				s.WriteInt(0);
			}
		});
		kuPhantomObjects phantom;
		kuRestoreGame reader = files.Reader();
		EXPECT_EQ(ErrorOf([&] { phantom.Restore(&reader); }),
		          std::string("kuRestoreGame: bad phantom target count ") + std::to_string(n));
	}
}

TEST_F(MountedEntityTest, SpawnsAndARestoreWithEachAllocationFailingInTurnLeaveNothingBehind) {
	// Both are spawned first because the kinds below name them as targets.
	Spawn<kuMoveable>("crate", {{"name", "box1"}, {"origin", "100 0 40"}});
	Spawn<kuStaticEntity>("func_static", {{"name", "barrel"}, {"origin", "0 0 60"}});
	const std::vector<kuGameSaves::spawnKind_t> kinds = {
	    {&kuFuncRadioChatter::Type, {{"snd_radiochatter", "radio_hi"}}},
	    {&kuPhantomObjects::Type, {{"target", "box1"}, {"end_time", "5"}}},
	    {&kuShockwave::Type, {{"start_on", "1"}}},
	    {&kuFuncMountedObject::Type, {{"harc", "20"}}},
	    {&kuFuncMountedWeapon::Type, {{"target", "barrel"}, {"def_projectile", "shot"}}},
	};
	// A fatal failure inside the helper only returns from the helper. This wrapper ends the test
	// as well, so that the rest does not run on a broken game.
	ASSERT_NO_FATAL_FAILURE(kuGameSaves::ExpectOutOfMemorySpawnsLeaveNothing(kinds));
	kuEntity* weapon = nullptr;
	for (const kuGameSaves::spawnKind_t& kind : kinds) {
		kuDict args = kuGameSaves::SpawnArgs(kind);
		kuEntity* ent = gameLocal.SpawnEntityType(*kind.type, &args);
		ent->FindTargets();
		// The weapon is mounted only after a frame, once its post-spawn step has found the turret.
		// The plain mount is left alone, as the player can be on one mount at a time.
		if (kind.type == &kuFuncMountedWeapon::Type) {
			weapon = ent;
		} else if (kind.type != &kuFuncMountedObject::Type) {
			ent->ProcessEvent(&EV_Activate, Player());
		}
	}
	Run();
	weapon->ProcessEvent(&EV_Activate, Player());
	Run(2);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// The game is shut down and started anew so that the restores begin with an empty game and
	// take their state from the save alone.
	gameLocal.Shutdown();
	gameLocal.Init();
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

}  // namespace
