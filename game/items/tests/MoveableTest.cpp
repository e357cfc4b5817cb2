// Moveable props and barrels in a running box game: spawn keys and their
// errors, collision sound and damage with their rate limits, damage switches,
// the initial spline path, killing, the barrel's extra roll on a scripted
// body, every step of the exploding barrel on the game clock with its effects,
// debris and respawn, the client's late explosion, save records and snapshots.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CmdSystem.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "game/movers/Target.h"
#include "game/physics/tests/PythonTool.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/script/Script_Program.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/ModelGame.h"
#include "game/tests/support/SaveFiles.h"
#include "game/weapons/Projectile.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/models/Model_local.h"

namespace {

// What the probes of this test saw, in order.
std::vector<std::string>& Log() {
	// Built on first use and shared by the probe classes and the fixture. It outlives a single
	// test, which is why SetUp empties it.
	static std::vector<std::string> log;
	return log;
}

}  // namespace

// A crate whose sounds are heard.
class kuLoudMoveable : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuLoudMoveable);
	// Records the sound's name and reports success without playing anything. The volume is not
	// passed in here; tests read it from refSound after the call.
	bool StartSound(const char* soundName, int, int, bool, int*) override {
		Log().push_back(std::string("sound ") + soundName);
		return true;
	}
};
CLASS_DECLARATION(kuMoveable, kuLoudMoveable)
END_CLASS

// An exploding barrel whose sounds are heard.
class kuLoudBarrel : public kuExplodingBarrel {
public:
	CLASS_PROTOTYPE(kuLoudBarrel);
	// The entity's name is part of the entry, so a test with several barrels can tell whose sound
	// it was: barrel "b" catching fire logs "sound snd_burn b".
	bool StartSound(const char* soundName, int, int, bool, int*) override {
		Log().push_back(std::string("sound ") + soundName + " " + name.c_str());
		return true;
	}
};
CLASS_DECLARATION(kuExplodingBarrel, kuLoudBarrel)
END_CLASS

// What a hit entity was damaged with.
struct DamageRecord {
	std::string def;
	// The factor handed to Damage, before any definition's damage value is applied to it.
	float scale;
	kuEntity* attacker;
	kuEntity* inflictor;
	kuEntity* victim;
};
std::vector<DamageRecord>& Damages() {
	static std::vector<DamageRecord> list;
	return list;
}

// Stands in for a victim: its Damage notes the arguments and does not pass them on, so the probe
// loses no health and can be hit again and again.
class kuHitProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuHitProbe);
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3&, const char* damageDefName, const float scale,
	            const int) override {
		Damages().push_back({damageDefName, scale, attacker, inflictor, this});
	}
};
CLASS_DECLARATION(kuEntity, kuHitProbe)
END_CLASS

class kuHitMonster : public kuAI {
public:
	CLASS_PROTOTYPE(kuHitMonster);
	// Records the same as kuHitProbe, but on a kuAI. The type is the point: a moveable that hits
	// it takes the definition under "monster_damage" when there is one.
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3&, const char* damageDefName, const float scale,
	            const int) override {
		Damages().push_back({damageDefName, scale, attacker, inflictor, this});
	}
};
CLASS_DECLARATION(kuAI, kuHitMonster)
END_CLASS

// A body that moves to the pose it is given at each evaluation, touching the ground or resting as told.
class ScriptedBody : public kuPhysics_Static {
public:
	// Has no starting value here, so it must be set before the first Evaluate; otherwise the body
	// jumps to an undefined place.
	kuVec3 nextOrigin;
	kuMat3 nextAxis = mat3_identity;
	bool ground = true;
	bool rest = false;
	// Ignores both times and jumps straight to the pose set beforehand. A test therefore sets
	// nextOrigin and nextAxis, calls Think on the barrel and knows exactly how far the body moved
	// in between.
	bool Evaluate(int, int) override {
		SetOrigin(nextOrigin);
		SetAxis(nextAxis);
		return true;
	}
	bool HasGroundContacts() const override { return ground; }
	bool IsAtRest() const override { return rest; }
	const kuVec3& GetGravityNormal() const override {
		// Static because the method returns a reference. Down is fixed at -z, which decides what
		// counts as lying, standing or dropping in the roll tests.
		static const kuVec3 down(0, 0, -1);
		return down;
	}
};

namespace {

using namespace kuBoxGame;

// The numbers here return in the tests: damage_crush takes 5 health and damage_explosion 10, the
// latter within a radius of 128. A barrel without a def_splash_damage key uses damage_explosion.
// The respawn_range of 0 lets a barrel respawn with a player close by, unless a test sets another
// range. debris_abstract and debris_unknown exist to be refused as debris.
const char* const moveableDefs = R"(
entityDef crate { "spawnclass" "kuMoveable" "model" "models/cube.ase" }
entityDef crate_loud { "spawnclass" "kuLoudMoveable" "model" "models/cube.ase" }
entityDef barrel { "spawnclass" "kuBarrel" "model" "models/cube.ase" }
entityDef barrel_thin { "spawnclass" "kuBarrel" "model" "models/thin.ase" }
entityDef barrel_explode { "spawnclass" "kuLoudBarrel" "model" "models/cube.ase" "nodrop" "1" "respawn_range" "0" }
entityDef hit_probe { "spawnclass" "kuHitProbe" }
entityDef hit_monster { "spawnclass" "kuHitMonster" }
entityDef debris_chunk { "spawnclass" "kuDebris" "mass" "1" }
entityDef debris_abstract { "spawnclass" "kuEntity" }
entityDef debris_unknown { "spawnclass" "kuNoSuchClass" }
entityDef damage_explosion { "damage" "10" "radius" "128" }
entityDef damage_crush { "damage" "5" }
)";

// GoogleTest sets environments up in the order they were added and takes them down in reverse. The
// definitions' environment is added first, so it is set up before the one below.
const testing::Environment* const moveableEnvironment =
    testing::AddGlobalTestEnvironment(new DefsEnvironment("def/moveables.def", moveableDefs));
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Cubes of "models/cube.ase" (16 wide) and a slab of "models/thin.ase" with almost no x extent.
class CubeCollision : public kuRecording::CollisionModels {
public:
	// A name that is not listed returns false, which a spawning moveable turns into the game error
	// checked in MissingModelsAreGameErrors.
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		if (std::string(name) == "models/cube.ase") {
			trm.SetupBox(16.0f);
			return true;
		}
		if (std::string(name) == "models/thin.ase") {
			// The x extent is 0.002 in total, small enough for a barrel to have practically no
			// radius. The "no radius" case uses it to show that the roll stays 0 and finite
			// instead of being divided by next to nothing.
			trm.SetupBox(kuBounds(kuVec3(-0.001f, -8, -8), kuVec3(0.001f, 8, 8)));
			return true;
		}
		return false;
	}
};

// Particle models ("*.prt") exist; model names under "models/" are known without being loaded.
class ParticleModels : public kuRecording::RenderModels {
public:
	kuRenderModelStatic particles;
	ParticleModels() { particles.InitEmpty("barrelfire.prt"); }
	kuRenderModel* FindModel(const char* name) override {
		const std::string n(name);
		// The length check comes first so that size() - 4 cannot wrap around on a short name; a
		// bare ".prt" is refused as well.
		return n.size() > 4 && n.compare(n.size() - 4, 4, ".prt") == 0 ? &particles : nullptr;
	}
	kuRenderModel* CheckModel(const char* name) override {
		// A search that may match at position 0 alone is a test for a prefix. So
		// "models/cube32.ase" is accepted as a broken or damaged model, while "broken/missing.ase"
		// is unknown.
		return std::string(name).rfind("models/", 0) == 0 ? &particles : nullptr;
	}
};

class MoveableTest : public ModelGameTest<CubeCollision, ParticleModels> {
protected:
	float savedHz = 60.0f;

	// Some tests change the engine's tick rate, which is global, so the value found here is kept
	// for TearDown. The logs are emptied last, so nothing recorded while the fixture was being set
	// up counts in a test.
	void SetUp() override {
		ModelGameTest::SetUp();
		savedHz = com_engineHz_latched;
		Log().clear();
		Damages().clear();
	}
	void TearDown() override {
		ModelGameTest::TearDown();
		com_engineHz_latched = savedHz;
		// The multiplayer rows of the collision damage table are worked out with 0.1: mass 10
		// gives a factor of 1, and mass 50 a factor of 5.
		g_moveableDamageScale.SetFloat(0.1f);
	}

	template <class T = kuMoveable>
	T* Spawn(const Keys& keys) {
		kuEntity* ent = SpawnKeys(keys);
		// A null entity is let through here, so the caller can decide whether a failed spawn
		// matters. An entity of another class is reported as a failure, but the cast below goes
		// ahead, so T has to fit the classname in the keys.
		EXPECT_TRUE(ent == nullptr || ent->IsType(T::Type));
		return static_cast<T*>(ent);
	}
	void RunUntil(int ms) {
		// Stops at the first tick at or past the given time, so it can overshoot by part of a
		// tick. Tests therefore look a little before and a little after a deadline, never exactly
		// at it. A time already reached runs no tick.
		while (gameLocal.time < ms) {
			Tick();
		}
	}
	// A made-up contact on a surface facing up. With a velocity straight down, the whole speed
	// counts as impact speed, so a test can write the speed it wants as -z. Null means that no
	// entity was hit.
	static trace_s Hit(const kuEntity* ent) {
		trace_s t = {};
		t.fraction = 0.5f;
		t.contact.normal = kuVec3(0, 0, 1);
		t.contact.point = kuVec3(1, 2, 3);
		t.contact.entityNum = ent != nullptr ? ent->entityNumber : ENTITYNUM_NONE;
		return t;
	}
	static int Count(const std::string& line) {
		int n = 0;
		// Compares whole entries, so the barrel's name has to be given for entries of kuLoudBarrel
		// and left out for those of kuLoudMoveable.
		for (const std::string& l : Log()) {
			n += l == line ? 1 : 0;
		}
		return n;
	}
	// Compares addresses and never looks into the entity, so it may be called with a pointer to
	// one that has already been removed.
	bool Alive(const kuEntity* ent) const {
		for (int i = 0; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] == ent) {
				return true;
			}
		}
		return false;
	}
};

// ---- spawn

TEST_F(MoveableTest, SpawnKeysShapeTheBodyAndTheFlags) {
	LoadBox();
	struct Case {
		Keys keys;
		int contents;
		int clipMask;
		bool damage;
		bool allowStep;
		bool pushable;
		bool rest;
	};
	// The first row is the crate without extra keys; the others add one key and differ from it in
	// what that key controls. Note that damageWhenActive "1" starts the crate with its damage off,
	// and that "noimpact" and "notPushable" both make the body unpushable.
	const Case cases[] = {
	    {{}, 1, 0x521, true, true, true, false},
	    {{{"nonsolid", "1"}}, 0xC00, 0x421, true, true, true, false},
	    {{{"damageWhenActive", "1"}}, 1, 0x521, false, true, true, false},
	    {{{"damageWhenActive", "0"}}, 1, 0x521, true, true, true, false},
	    {{{"allowStep", "0"}}, 1, 0x521, true, false, true, false},
	    {{{"noimpact", "1"}}, 1, 0x521, true, true, false, false},
	    {{{"notPushable", "1"}}, 1, 0x521, true, true, false, false},
	    {{{"nodrop", "1"}}, 1, 0x521, true, true, true, true},
	};
	for (const Case& c : cases) {
		// The row's keys follow the classname, so an empty row still spawns a plain crate.
		Keys keys = {{"classname", "crate"}};
		keys.insert(keys.end(), c.keys.begin(), c.keys.end());
		SCOPED_TRACE(c.keys.empty() ? std::string("none") : std::string(c.keys[0].first));
		kuMoveable* m = Spawn(keys);
		ASSERT_NE(m, nullptr);
		// The entity's physics is the rigid body held inside the moveable itself, not one
		// allocated apart. The save tests check the same link after a restore, where it has to be
		// made again.
		EXPECT_EQ(m->GetPhysics(), &m->GetRigidBody());
		EXPECT_EQ(m->GetPhysics()->GetContents(), c.contents);
		EXPECT_EQ(m->GetPhysics()->GetClipMask(), c.clipMask);
		EXPECT_EQ(m->DamageEnabled(), c.damage);
		EXPECT_EQ(m->AllowStep(), c.allowStep);
		EXPECT_EQ(m->GetRigidBody().IsPushable(), c.pushable);
		EXPECT_EQ(m->GetRigidBody().IsAtRest(), c.rest);
		// A crate spawns either dropping to the floor or at rest, and "nodrop" is what chooses
		// rest.
		EXPECT_EQ(m->GetRigidBody().IsDroppingToFloor(), !c.rest);
		EXPECT_TRUE(m->flags.takeDamage);
		EXPECT_TRUE(m->flags.networkSync);
		EXPECT_EQ(m->GetMinDamageVelocity(), 300.0f);
		EXPECT_EQ(m->GetMaxDamageVelocity(), 700.0f);
		delete m;
	}
}

// Comparisons with NaN are false, so an ordinary range check can let it through. These keys show
// that such values are replaced on spawning: bouncyness ends at 0, the damage speed at its default
// of 300, and the mass at a finite value above 0.
TEST_F(MoveableTest, ClampsAndKeysThatAreNoNumbersKeepTheBodyFinite) {
	LoadBox();
	kuMoveable* m = Spawn({{"classname", "crate"},
	                       {"origin", "0 0 100"},
	                       {"friction", "7"},
	                       {"bouncyness", "nan"},
	                       {"density", "nan"},
	                       {"mass", "nan"},
	                       {"minDamageVelocity", "nan"},
	                       {"init_velocity", "nan 0 0"},
	                       {"init_avelocity", "0 inf 0"},
	                       {"init_velocityDelay", "nan"}});
	float linear = 0, angular = 0, contact = 0;
	m->GetRigidBody().GetFriction(linear, angular, contact);
	EXPECT_EQ(linear, 0.6f);
	EXPECT_EQ(angular, 0.6f);
	// The key of 7 ends up here, limited to 1. The linear and angular friction are 0.6 and do not
	// take the key's value.
	EXPECT_EQ(contact, 1.0f);
	EXPECT_EQ(m->GetRigidBody().GetBouncyness(), 0.0f);
	EXPECT_TRUE(std::isfinite(m->GetRigidBody().GetMass()));
	EXPECT_GT(m->GetRigidBody().GetMass(), 0.0f);
	EXPECT_EQ(m->GetMinDamageVelocity(), 300.0f);
	// Activation is what applies the init_ velocities, so the NaN and infinite parts have their
	// chance to reach the body here. The ticks that follow would spread them into the origin.
	m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	Tick(10);
	const kuVec3& o = m->GetPhysics()->GetOrigin();
	EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z));
	EXPECT_LT(o.z, 100.0f);  // it still falls
}

// The half width of 8 shrinks by a quarter of the key: 4 gives 8 - 1 = 7, and 2 gives 7.5. The
// shape is not read directly; the mass goes with the volume, so a half width of 7 must leave
// (7/8)^3, about 0.67, of the full mass. NaN shrinks nothing.
TEST_F(MoveableTest, ClipShrinkTakesAQuarterOfItsValueOffTheShape) {
	LoadBox();
	struct Case {
		const char* shrink;
		float half;
	};
	// the mass follows the shrunk box's volume
	const float full = Spawn({{"classname", "crate"}, {"nodrop", "1"}})->GetRigidBody().GetMass();
	for (const Case& c : {Case{"0", 8.0f}, Case{"4", 7.0f}, Case{"2", 7.5f}, Case{"nan", 8.0f}}) {
		SCOPED_TRACE(c.shrink);
		kuMoveable* m = Spawn({{"classname", "crate"}, {"nodrop", "1"}, {"clipshrink", c.shrink}});
		EXPECT_NEAR(m->GetRigidBody().GetMass() / full, std::pow(c.half / 8.0f, 3.0f), 1e-4f);
		delete m;
	}
}

// The collision model is needed in any case, but the broken model is looked up on spawning when
// the crate has health and so can be broken. The message prints the origin without decimals, hence
// (1 2 3) for "1.4 2 3".
TEST_F(MoveableTest, MissingModelsAreGameErrors) {
	LoadBox();
	EXPECT_EQ(Error([&] {
		          Spawn({{"classname", "crate"}, {"name", "c1"}, {"model", "models/none.ase"}});
	          }),
	          "kuMoveable 'c1': cannot load collision model models/none.ase");
	EXPECT_EQ(Error([&] {
		          Spawn({{"classname", "crate"},
		                 {"name", "c2"},
		                 {"origin", "1.4 2 3"},
		                 {"health", "10"},
		                 {"broken", "broken/missing.ase"}});
	          }),
	          "kuMoveable 'c2' at (1 2 3): cannot load broken model 'broken/missing.ase'");
	// no health, no need for the broken model
	EXPECT_NE(Spawn({{"classname", "crate"}, {"broken", "broken/missing.ase"}}), nullptr);
}

TEST_F(MoveableTest, OwnerKeyOwnsTheClipModelAfterTheFirstEvents) {
	LoadBox();
	kuMoveable* m = Spawn({{"classname", "crate"}, {"owner", "t1"}});
	kuMoveable* none = Spawn({{"classname", "crate"}, {"owner", "nobody"}});
	// The owner is looked up by name in an event after the spawn, so that it may be spawned later
	// than the crate. Without this tick the clip model would have no owner yet. An unknown name
	// leaves it null.
	Tick();
	EXPECT_EQ(m->GetPhysics()->GetClipModel()->GetOwner(), gameLocal.FindEntity("t1"));
	EXPECT_EQ(none->GetPhysics()->GetClipModel()->GetOwner(), nullptr);
}

// ---- collisions

TEST_F(MoveableTest, BounceVolumeFollowsTheImpactSpeedAndWaitsHalfASecond) {
	LoadBox();
	kuMoveable* m = Spawn({{"classname", "crate_loud"}, {"nodrop", "1"}});
	struct Case {
		float speed;
		bool sound;
		float volume;
	};
	const Case cases[] = {
	    {50.0f, false, 0.0f}, {80.0f, false, 0.0f}, {110.0f, true, std::sqrt(30.0f / 120.0f)},
	    {200.0f, true, 1.0f}, {201.0f, true, 1.0f}, {5000.0f, true, 1.0f},
	};
	// Rows lie 1000 ms apart, more than the 500 ms wait after a bounce, so the sound of one row
	// cannot silence the next.
	int t = 1000;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.speed);
		Log().clear();
		gameLocal.time = t;
		// No impact gives a negative volume, so a value left over from the row before cannot pass
		// for a fresh one.
		m->SetSoundVolume(-1.0f);
		EXPECT_FALSE(m->Collide(Hit(nullptr), kuVec3(0, 0, -c.speed)));
		EXPECT_EQ(Count("sound snd_bounce"), c.sound ? 1 : 0);
		if (c.sound) {
			EXPECT_NEAR(m->refSound.volume, c.volume, 1e-5f);
			EXPECT_EQ(m->GetBounceSoundReadyTime(), t + 500);
		}
		t += 1000;
	}
	// within 500 ms only one sound, however many contacts
	Log().clear();
	gameLocal.time = t;
	m->Collide(Hit(nullptr), kuVec3(0, 0, -300));
	// The wait ends strictly after 500 ms: a contact at t + 500 is still silent, and the one at t
	// + 501 below is heard.
	for (const int dt : {1, 250, 500}) {
		gameLocal.time = t + dt;
		m->Collide(Hit(nullptr), kuVec3(0, 0, -300));
	}
	EXPECT_EQ(Count("sound snd_bounce"), 1);
	gameLocal.time = t + 501;
	m->Collide(Hit(nullptr), kuVec3(0, 0, -300));
	EXPECT_EQ(Count("sound snd_bounce"), 2);
}

// The scale is the square root of (speed - min) / (max - min), limited to 1. With 300 and 700, a
// speed of 400 gives sqrt(100 / 400) = 0.5, and 301 gives 0.05. Exactly the minimum does no
// damage. In multiplayer the plain definition is multiplied by mass times 0.1, so mass 50 gives
// 0.5 * 5 = 2.5 and may exceed 1, while the monster definition keeps 0.5.
TEST_F(MoveableTest, CollisionDamageScalesWithSpeedAndPicksTheDefinition) {
	LoadBox();
	kuEntity* probe = Spawn<kuHitProbe>({{"classname", "hit_probe"}});
	kuEntity* monster = Spawn<kuHitMonster>({{"classname", "hit_monster"}});
	struct Case {
		const char* def;
		const char* monsterDef;
		const char* min;
		const char* max;
		bool atMonster;
		float speed;
		bool multiplayer;
		const char* mass;
		const char* expectDef;  // null: no damage
		float scale;
	};
	const Case cases[] = {
	    {"damage_crush", "", "300", "700", false, 300.0f, false, "10", nullptr, 0},
	    {"damage_crush", "", "300", "700", false, 301.0f, false, "10", "damage_crush", std::sqrt(1.0f / 400.0f)},
	    {"damage_crush", "", "300", "700", false, 400.0f, false, "10", "damage_crush", 0.5f},
	    {"damage_crush", "", "300", "700", false, 700.0f, false, "10", "damage_crush", 1.0f},
	    {"damage_crush", "", "300", "700", false, 900.0f, false, "10", "damage_crush", 1.0f},
	    // an empty range divides by nothing: full scale
	    {"damage_crush", "", "500", "500", false, 501.0f, false, "10", "damage_crush", 1.0f},
	    {"damage_crush", "", "500", "200", false, 501.0f, false, "10", "damage_crush", 1.0f},
	    {"damage_crush", "", "500", "200", false, 400.0f, false, "10", nullptr, 0},
	    // monsters take the monster definition when there is one
	    {"damage_crush", "damage_monster", "300", "700", true, 400.0f, false, "10", "damage_monster", 0.5f},
	    {"", "damage_monster", "300", "700", true, 400.0f, false, "10", "damage_monster", 0.5f},
	    {"damage_crush", "", "300", "700", true, 400.0f, false, "10", "damage_crush", 0.5f},
	    {"", "damage_monster", "300", "700", false, 400.0f, false, "10", nullptr, 0},
	    // multiplayer scales the plain definition by mass and the variable
	    {"damage_crush", "", "300", "700", false, 400.0f, true, "10", "damage_crush", 0.5f},
	    {"damage_crush", "", "300", "700", false, 400.0f, true, "50", "damage_crush", 2.5f},
	    {"damage_crush", "damage_monster", "300", "700", true, 400.0f, true, "50", "damage_monster", 0.5f},
	};
	int t = 10000;
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.def) + "/" + c.monsterDef + " " + std::to_string(c.speed) + " " + c.mass +
		             (c.multiplayer ? " mp" : ""));
		// The crate is spawned as in single player, and the roles are switched just for the
		// collision. The server role goes with multiplayer because a client deals no collision
		// damage.
		roles.multiplayer = false;
		kuMoveable* m = Spawn({{"classname", "crate"},
		                       {"nodrop", "1"},
		                       {"def_damage", c.def},
		                       {"monster_damage", c.monsterDef},
		                       {"minDamageVelocity", c.min},
		                       {"maxDamageVelocity", c.max},
		                       {"mass", c.mass}});
		roles.multiplayer = c.multiplayer;
		roles.server = c.multiplayer;
		Damages().clear();
		gameLocal.time = t;
		m->Collide(Hit(c.atMonster ? monster : probe), kuVec3(0, 0, -c.speed));
		if (c.expectDef == nullptr) {
			EXPECT_TRUE(Damages().empty());
		} else {
			ASSERT_EQ(Damages().size(), 1u);
			EXPECT_EQ(Damages()[0].def, c.expectDef);
			EXPECT_NEAR(Damages()[0].scale, c.scale, 1e-5f);
			EXPECT_EQ(Damages()[0].inflictor, m);
		}
		roles.multiplayer = false;
		roles.server = false;
		delete m;
		t += 2000;
	}
}

// The wait starts with a collision that is fast enough and hits an entity, even if no definition
// applies: here there is a monster definition alone and the probe is no monster.
TEST_F(MoveableTest, DamageWaitsASecondEvenWhenNothingWasHurt) {
	LoadBox();
	kuEntity* probe = Spawn<kuHitProbe>({{"classname", "hit_probe"}});
	kuMoveable* m = Spawn({{"classname", "crate"}, {"nodrop", "1"}, {"monster_damage", "damage_monster"}});
	gameLocal.time = 5000;
	m->Collide(Hit(probe), kuVec3(0, 0, -800));
	EXPECT_TRUE(Damages().empty());
	EXPECT_EQ(m->GetDamageReadyTime(), 6000);

	kuMoveable* d = Spawn({{"classname", "crate"}, {"nodrop", "1"}, {"def_damage", "damage_crush"}});
	// The first hit makes the crate ready at 6000, and the time must be past that, so 5500 and
	// 6000 do nothing. 6001 hits and moves the time on to 7001, which rules out 6500 and 7001;
	// 7002 hits again.
	for (const int at : {5000, 5500, 6000, 6001, 6500, 7001, 7002}) {
		gameLocal.time = at;
		d->Collide(Hit(probe), kuVec3(0, 0, -800));
	}
	EXPECT_EQ(Damages().size(), 3u);  // 5000, 6001, 7002

	// no damage without a hit entity, too slow, or on a client; none of these delays the next
	kuMoveable* e = Spawn({{"classname", "crate"}, {"nodrop", "1"}, {"def_damage", "damage_crush"}});
	Damages().clear();
	gameLocal.time = 9000;
	e->Collide(Hit(nullptr), kuVec3(0, 0, -800));
	e->Collide(Hit(probe), kuVec3(0, 0, -100));
	// Entity numbers outside the table, below and above, have to be treated as no entity. Used as
	// an index they would read beyond the entity list.
	trace_s wild = Hit(probe);
	wild.contact.entityNum = -7;
	e->Collide(wild, kuVec3(0, 0, -800));
	wild.contact.entityNum = MAX_GENTITIES + 3;
	e->Collide(wild, kuVec3(0, 0, -800));
	EXPECT_EQ(e->GetDamageReadyTime(), 0);
	EXPECT_TRUE(Damages().empty());
}

TEST_F(MoveableTest, DamageIsCreditedToTheAttackerElseTheClipModelsOwner) {
	LoadBox();
	kuEntity* probe = Spawn<kuHitProbe>({{"classname", "hit_probe"}});
	kuMoveable* owned =
	    Spawn({{"classname", "crate"}, {"nodrop", "1"}, {"def_damage", "damage_crush"}, {"owner", "t1"}});
	// The "owner" key takes effect in an event after the spawn; without this tick the first
	// collision would have nobody to credit.
	Tick();
	kuEntity* t1 = gameLocal.FindEntity("t1");
	kuEntity* t2 = gameLocal.FindEntity("t2");
	owned->Collide(Hit(probe), kuVec3(0, 0, -800));
	owned->SetAttacker(t2);
	// Passes the one second wait for damage, as does the second step below. Otherwise the later
	// collisions would record nothing and the count of three would fail.
	gameLocal.time += 2000;
	owned->Collide(Hit(probe), kuVec3(0, 0, -800));
	// a thrower that is gone no longer counts
	kuEntity* thrower = Spawn<kuHitProbe>({{"classname", "hit_probe"}});
	owned->SetAttacker(thrower);
	delete thrower;
	gameLocal.time += 2000;
	owned->Collide(Hit(probe), kuVec3(0, 0, -800));
	ASSERT_EQ(Damages().size(), 3u);
	EXPECT_EQ(Damages()[0].attacker, t1);
	EXPECT_EQ(Damages()[1].attacker, t2);
	EXPECT_EQ(Damages()[2].attacker, t1);
}

// A call that changes the state with a duration posts an event to change it back. A call for the
// state already set must post nothing, or the first one here would come back after 5 s and switch
// the damage over; the check at 6000 ms looks for that.
TEST_F(MoveableTest, EnableDamageSwitchesAndReturnsAfterItsDuration) {
	LoadBox();
	kuMoveable* m = Spawn({{"classname", "crate"}, {"nodrop", "1"}});
	ASSERT_TRUE(m->DamageEnabled());
	const int start = gameLocal.time;
	m->EnableDamage(true, 5.0f);  // already on: nothing, nothing posted
	// Off for two seconds. The checks at 1950 and 2100 ms stand on either side of the return, with
	// room for the length of a tick.
	m->EnableDamage(false, 2.0f);
	EXPECT_FALSE(m->DamageEnabled());
	RunUntil(start + 1950);
	EXPECT_FALSE(m->DamageEnabled());
	RunUntil(start + 2100);
	EXPECT_TRUE(m->DamageEnabled());
	RunUntil(start + 6000);
	EXPECT_TRUE(m->DamageEnabled());

	m->EnableDamage(false, 0.0f);  // no duration: stays off
	RunUntil(start + 9000);
	EXPECT_FALSE(m->DamageEnabled());

	// the script event forgets the thrower
	m->SetAttacker(gameLocal.FindEntity("t1"));
	// Scripts pass numbers as floats, so 1 switches on and 0 switches off. Unlike a direct call to
	// EnableDamage, this way takes no duration.
	m->ProcessEvent(&EV_EnableDamage, 1.0f);
	EXPECT_TRUE(m->DamageEnabled());
	EXPECT_EQ(m->GetAttacker(), nullptr);
	m->ProcessEvent(&EV_EnableDamage, 0.0f);
	EXPECT_FALSE(m->DamageEnabled());
}

TEST_F(MoveableTest, IsAtRestAnswersTheScriptWithTheBodysRest) {
	LoadBox();
	kuMoveable* resting = Spawn({{"classname", "crate"}, {"nodrop", "1"}});
	kuMoveable* falling = Spawn({{"classname", "crate"}, {"origin", "0 0 300"}});
	// Script events answer through the program's return slot. It is set to -1 first, a value that
	// neither answer has, so an event that wrote nothing would be noticed.
	float* answer = gameLocal.program.ReturnDef()->value.floatPtr;
	*answer = -1.0f;
	resting->ProcessEvent(&EV_IsAtRest);
	EXPECT_EQ(*answer, 1.0f);
	falling->ProcessEvent(&EV_IsAtRest);
	EXPECT_EQ(*answer, 0.0f);
}

// The first contact starts the effect and blocks it until 4500. At 4500 it is still blocked, at
// 4501 it starts again, and 4501 + 3500 = 8001 is the next time. The speed of 10 is far below the
// 80 needed for a bounce sound, so the effect does not depend on that limit.
TEST_F(MoveableTest, CollideEffectStartsEveryThreeAndAHalfSeconds) {
	LoadBox();
	kuMoveable* m = Spawn({{"classname", "crate"}, {"nodrop", "1"}, {"fx_collide", "fx/sparks"}});
	for (const int at : {1000, 2000, 4500, 4501}) {
		gameLocal.time = at;
		m->Collide(Hit(nullptr), kuVec3(0, 0, -10));
	}
	EXPECT_EQ(m->GetCollideFxReadyTime(), 8001);
}

// ---- killing

TEST_F(MoveableTest, KilledSwitchesModelRemovesUnbindsAndFiresTargets) {
	LoadBox();
	struct Case {
		Keys keys;
		bool removed;
		bool bound;
	};
	// "explode" removes the crate about a second after its death, unless there is a broken model
	// to show in its place. Being bound survives the death except with "unbindondeath".
	const Case cases[] = {
	    {{}, false, true},
	    {{{"explode", "1"}}, true, true},
	    {{{"explode", "1"}, {"broken", "models/cube32.ase"}}, false, true},
	    {{{"unbindondeath", "1"}}, false, false},
	};
	for (const Case& c : cases) {
		Keys keys = {{"classname", "crate"}, {"nodrop", "1"}};
		keys.insert(keys.end(), c.keys.begin(), c.keys.end());
		SCOPED_TRACE(c.keys.empty() ? std::string("none") : std::string(c.keys.back().first));
		kuMoveable* m = Spawn(keys);
		m->Bind(gameLocal.FindEntity("t1"), true);
		m->Killed(nullptr, nullptr, 10, vec3_origin, 0);
		EXPECT_FALSE(m->flags.takeDamage);
		EXPECT_EQ(m->IsBound(), c.bound);
		const int at = gameLocal.time;
		// The removal is an event in the future and not part of Killed, so the crate must still be
		// in the entity table just before the second is over.
		RunUntil(at + 980);
		EXPECT_TRUE(Alive(m));
		RunUntil(at + 1100);
		EXPECT_EQ(Alive(m), !c.removed);
		if (!c.removed) {
			// The crates that stay are still bound in two of the three cases, so they are released
			// before being deleted.
			m->Unbind();
			delete m;
		}
	}
}

// ---- the initial spline

TEST_F(MoveableTest, TheSplineIsRetimedFromActivationAndEndsAtItsLastKnot) {
	LoadBox();
	kuMoveable* m = Spawn({{"classname", "crate"},
	                       {"nodrop", "1"},
	                       {"initialSplineTime", "450"},
	                       {"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 100 0 0 ) ( 200 0 0 ) )"}});
	Tick(3);
	const int t = gameLocal.time;
	m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	ASSERT_NE(m->GetInitialSpline(), nullptr);
	EXPECT_EQ(m->GetInitialSpline()->GetKeyCount(), 3);
	EXPECT_EQ(m->GetInitialSpline()->GetKeyTime(0), static_cast<float>(t));
	EXPECT_EQ(m->GetInitialSpline()->GetKeyTime(1), static_cast<float>(t + 225));
	EXPECT_EQ(m->GetInitialSpline()->GetKeyTime(2), static_cast<float>(t + 450));
	// The entity thinks for as long as it has a path to follow; the flag must go together with the
	// spline, as the end of the test checks.
	EXPECT_NE(m->thinkFlags & TF_THINK, 0);
	EXPECT_NEAR(m->GetInitialSplineLocalDir().x, 1.0f, 1e-5f);

	while (gameLocal.time < t + 450) {
		EXPECT_NE(m->GetInitialSpline(), nullptr) << gameLocal.time;
		Tick();
	}
	// the first think at or after the end lets it go
	EXPECT_EQ(m->GetInitialSpline(), nullptr);
	EXPECT_EQ(m->thinkFlags & TF_THINK, 0);
}

// A direction needs two points, so a single knot counts as no path: activation leaves no spline, a
// zero direction and no thinking, and following it reports false.
TEST_F(MoveableTest, OneKnotOrNoCurveIsNoPath) {
	LoadBox();
	for (const char* curve : {"1 ( ( 5 5 5 ) )", ""}) {
		SCOPED_TRACE(curve);
		Keys keys = {{"classname", "crate"}, {"nodrop", "1"}};
		if (curve[0] != '\0') {
			keys.push_back({"curve_CatmullRomSpline", curve});
		}
		kuMoveable* m = Spawn(keys);
		m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		EXPECT_EQ(m->GetInitialSpline(), nullptr);
		EXPECT_EQ(m->GetInitialSplineLocalDir(), vec3_origin);
		EXPECT_EQ(m->thinkFlags & TF_THINK, 0);
		EXPECT_FALSE(m->FollowInitialSplinePath());
	}
}

// The curve is parsed while spawning, so a broken key shows up when the map loads and not in the
// middle of a game when something triggers the crate. The comparison covers the start of the
// message; the rest is the parser's own wording.
TEST_F(MoveableTest, APathThatDoesNotParseIsASpawnErrorNotOneOfTheActivation) {
	LoadBox();
	const std::string error = Error([&] {
		Spawn({{"classname", "crate"}, {"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 1 x"}});
	});
	EXPECT_EQ(error.rfind("file curve_, line 1: ", 0), 0u) << error;
}

// The velocity is the distance to the path point times the tick rate, so that one tick covers it.
// From (10 20 30) to (300 0 0) at 60 Hz that is 290 * 60 = 17400 along x, -1200 along y and -1800
// along z. A fixed rate in the code would fail at 120 Hz.
TEST_F(MoveableTest, TheBodyIsSentToThePathPointInOneTickAtEitherRate) {
	LoadBox();
	kuVec3 lastAngular(0.0f, 0.0f, 0.0f);
	for (const float hz : {60.0f, 120.0f}) {
		SCOPED_TRACE(hz);
		com_engineHz_latched = hz;
		kuMoveable* m = Spawn({{"classname", "crate"},
		                       {"nodrop", "1"},
		                       {"origin", "10 20 30"},
		                       {"initialSplineTime", "300"},
		                       {"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 300 0 0 ) ( 600 0 0 ) )"}});
		m->GetPhysics()->SetGravity(vec3_origin);
		m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		const int t = gameLocal.time;
		// turned a quarter left after activation, the path's start direction now points along y
		m->GetPhysics()->SetAxis(kuAngles(0, 90, 0).ToMat3());
		gameLocal.time = t + 150;  // the middle knot, whose value is exact
		ASSERT_TRUE(m->FollowInitialSplinePath());
		const kuVec3 v = m->GetPhysics()->GetLinearVelocity();
		EXPECT_NEAR(v.x, (300.0f - 10.0f) * hz, 1e-2f * hz);
		EXPECT_NEAR(v.y, -20.0f * hz, 1e-3f * hz);
		EXPECT_NEAR(v.z, -30.0f * hz, 1e-3f * hz);
		// the turn is about -z, back onto the tangent
		kuVec3 w = m->GetPhysics()->GetAngularVelocity();
		ASSERT_GT(w.Length(), 0.0f);
		// The same turn in half the time needs twice the speed. The 60 Hz pass comes first and
		// leaves its result in lastAngular for this comparison.
		if (hz == 120.0f) {
			EXPECT_NEAR(w.Length() / lastAngular.Length(), 2.0f, 1e-3f);
		}
		lastAngular = w;
		w.Normalize();
		EXPECT_NEAR(w.z, -1.0f, 1e-4f);
		// Puts the clock back from the middle of the path, so the second rate starts from the same
		// time as the first.
		gameLocal.time = t;
		delete m;
	}
}

// A Python model computes the expected knot times, start direction and velocities independently,
// one case to a line. The fields are read strictly in the order in which it prints them, so a
// change to either side must be made in both.
TEST_F(MoveableTest, ThePathFollowsTheModelAtEitherRate) {
	LoadBox();
	std::istringstream model(kuPythonTool::Shell(kuPythonTool::Python() + " tools/moveable_path_model.py"));
	std::string line;
	int cases = 0;
	while (std::getline(model, line)) {
		SCOPED_TRACE(line);
		std::istringstream in(line);
		std::string word;
		int n = 0;
		in >> word >> n;
		ASSERT_EQ(word, "case");
		ASSERT_GE(n, 2);
		std::vector<kuVec3> knots(n);
		for (kuVec3& k : knots) {
			in >> k.x >> k.y >> k.z;
		}
		int total = 0;
		int start = 0;
		kuMat3 axis0;
		kuMat3 axis1;
		kuVec3 origin;
		int index = 0;
		float hz = 0.0f;
		in >> total >> start;
		// The first axis is the body's pose at activation and the second its pose while following.
		// They are kept apart because the start direction is stored relative to the first one.
		for (kuMat3* m : {&axis0, &axis1}) {
			for (int r = 0; r < 3; r++) {
				in >> (*m)[r][0] >> (*m)[r][1] >> (*m)[r][2];
			}
		}
		in >> origin.x >> origin.y >> origin.z >> index >> hz;
		std::vector<float> times(n);
		for (float& t : times) {
			in >> t;
		}
		kuVec3 local;
		kuVec3 velocity;
		kuVec3 turn;
		float angle = 0.0f;
		in >> local.x >> local.y >> local.z >> velocity.x >> velocity.y >> velocity.z >> turn.x >> turn.y >> turn.z >>
		    angle;
		// A line that is too short or holds a word in place of a number stops the test here,
		// before half-read values are compared.
		ASSERT_FALSE(in.fail());

		// Builds the key in the form the spawn code parses: the count, then the points in
		// parentheses, as in "2 ( ( 0 0 0 ) ( 5 0 0 ) )".
		std::string curve = std::to_string(n) + " (";
		for (const kuVec3& k : knots) {
			curve += va(" ( %g %g %g )", k.x, k.y, k.z);
		}
		curve += " )";
		kuMoveable* m = Spawn({{"classname", "crate"},
		                       {"nodrop", "1"},
		                       {"initialSplineTime", va("%d", total)},
		                       {"curve_CatmullRomSpline", curve.c_str()}});
		m->GetPhysics()->SetAxis(axis0);
		// Game time and both time groups move together, since an event runs on its entity's own
		// clock and the knots are timed from there.
		gameLocal.time = gameLocal.fastTimeGroup.time = gameLocal.slowTimeGroup.time = start;
		m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		ASSERT_NE(m->GetInitialSpline(), nullptr);
		for (int i = 0; i < n; i++) {
			EXPECT_NEAR(m->GetInitialSpline()->GetKeyTime(i), times[i], 1e-3f) << i;
		}
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(m->GetInitialSplineLocalDir()[k], local[k], 1e-4f) << k;
		}

		// Set after the activation, together with the second pose: rate, axis and origin matter to
		// the step being measured, not to the stored path.
		com_engineHz_latched = hz;
		m->GetPhysics()->SetAxis(axis1);
		m->GetPhysics()->SetOrigin(origin);
		// The time of a knot, where the curve passes through the given point, so the body's target
		// there does not hang on how the spline is interpolated.
		gameLocal.time = static_cast<int>(times[index]);
		ASSERT_TRUE(m->FollowInitialSplinePath());
		const kuVec3 v = m->GetPhysics()->GetLinearVelocity();
		for (int k = 0; k < 3; k++) {
			// The allowance grows with the value, a thousandth of it plus a small constant,
			// because velocities reach the thousands when a distance has to be covered in one
			// tick.
			EXPECT_NEAR(v[k], velocity[k], 1e-3f * std::fabs(velocity[k]) + 0.05f) << k;
		}
		// the turn, through the body's tensor as the setter takes it
		const kuVec3 w =
		    m->GetRigidBody().GetCurrentState().angularMomentum * m->GetRigidBody().GetInertiaTensor().Inverse();
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(w[k], turn[k] * angle, 1e-3f * angle + 1e-3f) << k;
		}
		delete m;
		cases++;
	}
	// If the tool printed nothing, the loop would run no case and the test would pass; this count
	// prevents that.
	EXPECT_GT(cases, 20);
}

// Three equal knots make a path of no length. Its tangent is zero and cannot be normalised, so the
// turn has to be left out altogether, while the body is still sent to the point.
TEST_F(MoveableTest, APathWithoutATangentTurnsNothingAndStaysFinite) {
	LoadBox();
	kuMoveable* m = Spawn(
	    {{"classname", "crate"}, {"nodrop", "1"}, {"curve_CatmullRomSpline", "3 ( ( 4 4 4 ) ( 4 4 4 ) ( 4 4 4 ) )"}});
	m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	ASSERT_NE(m->GetInitialSpline(), nullptr);
	gameLocal.time += 16;
	ASSERT_TRUE(m->FollowInitialSplinePath());
	const kuVec3 w = m->GetPhysics()->GetAngularVelocity();
	EXPECT_EQ(w, vec3_origin);
	const kuVec3 v = m->GetPhysics()->GetLinearVelocity();
	EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

// Tested in steps across the whole range of a cosine, with an allowance of 0.0001 rad. Rounding
// can push the dot product of two unit vectors slightly past 1, where an unguarded arc cosine
// gives NaN; values outside therefore count as -1 or 1.
TEST_F(MoveableTest, TheApproximateArcCosineStaysCloseAndClamps) {
	for (float a = -1.0f; a <= 1.0f; a += 0.01f) {
		EXPECT_NEAR(kuMoveable::ApproxAcos(a), std::acos(a), 1e-4f) << a;
	}
	EXPECT_FLOAT_EQ(kuMoveable::ApproxAcos(-3.0f), kuMath::PI);
	EXPECT_EQ(kuMoveable::ApproxAcos(3.0f), 0.0f);
}

// ---- barrels

TEST_F(MoveableTest, BarrelsRollTheirModelWhereTheBodySlides) {
	LoadBox();
	// the long axis (row 2) along -y: the barrel lies on its side
	const kuMat3 lying(1, 0, 0, 0, 0, 1, 0, -1, 0);
	// Rolling 10 units on a radius of 8 takes 10 / 8 rad, which is about 71.6 degrees.
	const float rollFor10 = 10.0f * 180.0f / (8.0f * kuMath::PI);
	struct Case {
		const char* what;
		const char* def;
		kuMat3 axis;
		kuVec3 move;
		bool ground;
		bool rest;
		float roll;
		bool prevMoves;
	};
	// Just the movement across the long axis and along the ground makes a lying barrel roll, so
	// the row with a drop expects the same angle as the one without. Standing, in the air or
	// without a radius it gets no roll. At rest the previous origin is not updated either, which
	// is why prevMoves is false there.
	const Case cases[] = {
	    {"lying, across", "barrel", lying, kuVec3(10, 0, 0), true, false, rollFor10, true},
	    {"lying, backwards", "barrel", lying, kuVec3(-10, 0, 0), true, false, -rollFor10, true},
	    {"lying, with a drop", "barrel", lying, kuVec3(10, 0, -5), true, false, rollFor10, true},
	    {"lying, along its axis", "barrel", lying, kuVec3(0, 10, 0), true, false, 0.0f, true},
	    {"standing", "barrel", mat3_identity, kuVec3(10, 0, 0), true, false, 0.0f, true},
	    {"in the air", "barrel", lying, kuVec3(10, 0, 0), false, false, 0.0f, true},
	    {"at rest", "barrel", lying, kuVec3(10, 0, 0), true, true, 0.0f, false},
	    {"no radius", "barrel_thin", lying, kuVec3(10, 0, 0), true, false, 0.0f, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuBarrel* b = Spawn<kuBarrel>({{"classname", c.def}, {"nodrop", "1"}});
		auto scripted = std::make_unique<ScriptedBody>();
		ScriptedBody& body = *scripted;
		body.SetOrigin(b->GetPhysics()->GetOrigin());
		body.SetAxis(c.axis);
		b->SetPhysics(&body);
		b->BecomeActive(TF_PHYSICS);
		body.ground = c.ground;
		body.rest = c.rest;
		// the first think only learns the pose
		body.nextOrigin = body.GetOrigin();
		body.nextAxis = c.axis;
		// The pose has to be learned even in the "at rest" row, and a resting barrel does not
		// update it. The flag is therefore off for the first think and set to the row's value for
		// the second.
		body.rest = false;
		b->Think();
		body.rest = c.rest;
		const kuVec3 start = b->GetPrevOrigin();
		body.nextOrigin = start + c.move;
		b->Think();
		EXPECT_NEAR(b->GetExtraRollAngle(), c.roll, 1e-3f);
		EXPECT_EQ(b->GetPrevOrigin(), c.prevMoves ? start + c.move : start);
		// The extra roll is applied to the model alone, about its own z axis and without an
		// offset. The body keeps the axis the physics gave it.
		const kuMat3 expect = kuRotation(vec3_origin, kuVec3(0, 0, 1), c.roll).ToMat3();
		kuVec3 o;
		kuMat3 a;
		EXPECT_TRUE(b->GetPhysicsToVisualTransform(o, a));
		EXPECT_EQ(o, vec3_origin);
		for (int r = 0; r < 3; r++) {
			for (int k = 0; k < 3; k++) {
				EXPECT_NEAR(a[r][k], expect[r][k], 1e-5f);
				EXPECT_TRUE(std::isfinite(a[r][k]));
			}
		}
		scripted.reset();
		delete b;
	}
}

// The model prints "case" lines, which begin a new barrel, and "step" lines with a pose, two flags
// and the expected angle. The angle adds up within a case, so an error in one step also shows in
// the steps after it.
TEST_F(MoveableTest, TheExtraRollFollowsTheModelStepByStep) {
	LoadBox();
	std::istringstream model(kuPythonTool::Shell(kuPythonTool::Python() + " tools/barrel_roll_model.py"));
	std::string line;
	std::string name;
	kuBarrel* b = nullptr;
	std::unique_ptr<ScriptedBody> body;
	int steps = 0;
	int cases = 0;
	// Called before a new case and once more after the loop, because the last case has no "case"
	// line after it. On the first call there is no barrel and nothing happens.
	auto finish = [&] {
		if (b != nullptr) {
			body.reset();
			delete b;
			b = nullptr;
		}
	};
	while (std::getline(model, line)) {
		std::istringstream in(line);
		std::string word;
		in >> word;
		if (word == "case") {
			finish();
			in >> name;
			b = Spawn<kuBarrel>({{"classname", "barrel"}, {"nodrop", "1"}});
			body = std::make_unique<ScriptedBody>();
			b->SetPhysics(body.get());
			b->BecomeActive(TF_PHYSICS);
			cases++;
			continue;
		}
		ASSERT_EQ(word, "step");
		// A step before the first case would have no barrel to move.
		ASSERT_NE(b, nullptr);
		kuVec3 o;
		kuMat3 a;
		int ground = 0;
		int rest = 0;
		float angle = 0.0f;
		in >> o.x >> o.y >> o.z;
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				in >> a[r][c];
			}
		}
		in >> ground >> rest >> angle;
		ASSERT_FALSE(in.fail()) << line;
		SCOPED_TRACE(name + ": " + line);
		body->nextOrigin = o;
		body->nextAxis = a;
		body->ground = ground != 0;
		body->rest = rest != 0;
		b->Think();
		// The angle is a running sum, so rounding adds up with it; the allowance has a fixed part
		// and one in proportion to the angle.
		EXPECT_NEAR(b->GetExtraRollAngle(), angle, 2e-3f + 1e-4f * std::fabs(angle));
		steps++;
	}
	finish();
	// the model ran through: every case and step it prints was compared
	EXPECT_GT(cases, 30);
	EXPECT_GT(steps, 100);
}

// The body's own turn of 0.5 rad already covers 0.5 * 8 = 4 of the 10 units. The model is turned
// for the 6 units left, 6 / 8 = 0.75 rad or about 43 degrees. Adding the full 71.6 would make the
// barrel spin faster than it moves.
TEST_F(MoveableTest, ABodyThatTurnsAsItRollsGetsOnlyTheShortfall) {
	LoadBox();
	const kuMat3 lying(1, 0, 0, 0, 0, 1, 0, -1, 0);
	kuBarrel* b = Spawn<kuBarrel>({{"classname", "barrel"}, {"nodrop", "1"}});
	auto scripted = std::make_unique<ScriptedBody>();
	ScriptedBody& body = *scripted;
	body.SetOrigin(b->GetPhysics()->GetOrigin());
	body.SetAxis(lying);
	b->SetPhysics(&body);
	b->BecomeActive(TF_PHYSICS);
	body.nextOrigin = body.GetOrigin();
	body.nextAxis = lying;
	b->Think();
	// the body itself turned 0.5 rad about its long axis; rolling 10 units needs 10/8 rad
	body.nextOrigin = body.GetOrigin() + kuVec3(10, 0, 0);
	// The long axis lies along y, so that is the axis to turn about. kuRotation takes degrees,
	// hence the conversion from 0.5 rad.
	body.nextAxis = lying * kuRotation(vec3_origin, kuVec3(0, 1, 0), 0.5f * 180.0f / kuMath::PI).ToMat3();
	b->Think();
	EXPECT_NEAR(b->GetExtraRollAngle(), (10.0f - 0.5f * 8.0f) * 180.0f / (8.0f * kuMath::PI), 2e-2f);
	scripted.reset();
	delete b;
}

// The radius is half the cube's width of 16. The cube is equally long in all directions, and the
// roll axis is then z, index 2. Both effect handles start at -1, meaning that nothing has been
// added to the render world, and the health is 5 when no key gives one.
TEST_F(MoveableTest, SpawnedBarrelsMeasureTheirBody) {
	LoadBox();
	kuBarrel* b = Spawn<kuBarrel>({{"classname", "barrel"}, {"origin", "5 6 7"}, {"nodrop", "1"}});
	EXPECT_EQ(b->GetRadius(), 8.0f);
	EXPECT_EQ(b->GetRollAxisIndex(), 2);
	EXPECT_EQ(b->GetPrevOrigin(), kuVec3(5, 6, 7));
	EXPECT_EQ(b->GetExtraRollAngle(), 0.0f);
	kuExplodingBarrel* e = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"time", "2.5"}});
	EXPECT_EQ(e->health, 5);
	EXPECT_TRUE(e->IsStable());
	EXPECT_EQ(e->GetState(), BARREL_INTACT);
	EXPECT_EQ(e->GetParticleHandle(), -1);
	EXPECT_EQ(e->GetLightHandle(), -1);
	EXPECT_EQ(e->GetKeyTime(), 2.5f);
}

// ---- exploding barrels

TEST_F(MoveableTest, ABurningBarrelExplodesAfterItsFuseAndIgnoresMoreDamage) {
	LoadBox();
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>(
	    {{"classname", "barrel_explode"}, {"name", "b"}, {"burn", "3"}, {"model_burn", "fire.prt"}});
	const int t = gameLocal.time;
	b->Killed(nullptr, nullptr, 5, vec3_origin, 0);
	EXPECT_EQ(b->GetState(), BARREL_BURNING);
	EXPECT_EQ(Count("sound snd_burn b"), 1);
	EXPECT_EQ(b->GetParticleHandle(), 0);
	EXPECT_EQ(b->GetParticleEntity().materialParms[5], 1.0f);
	EXPECT_NE(b->thinkFlags & TF_THINK, 0);
	b->Killed(nullptr, nullptr, 5, vec3_origin, 0);  // ignored while it burns
	EXPECT_EQ(Count("sound snd_burn b"), 1);
	RunUntil(t + 2950);
	EXPECT_EQ(b->GetState(), BARREL_BURNING);
	RunUntil(t + 3050);
	EXPECT_EQ(b->GetState(), BARREL_EXPLODED);
	EXPECT_EQ(Count("sound snd_explode b"), 1);
	EXPECT_TRUE(b->IsHidden());
	EXPECT_EQ(b->GetPhysics()->GetContents(), 0);
}

TEST_F(MoveableTest, ExplodeEventsAndGrabbedFireFollowTheStateTable) {
	LoadBox();
	struct Case {
		const char* what;
		explodingBarrelState_t from;
		int action;  // 0 explode event, 1 killed, 2 start burning, 3 stop burning, 4 activate
		explodingBarrelState_t to;
	};
	// An explosion is final until a respawn: an exploded barrel ignores further events. A burning
	// one ignores being killed but obeys the explode event, which is how the fuse can end the
	// fire. Without a "burn" key, an intact barrel that is killed explodes at once.
	const Case cases[] = {
	    {"intact, explode", BARREL_INTACT, 0, BARREL_EXPLODED},
	    {"burning, explode", BARREL_BURNING, 0, BARREL_EXPLODED},
	    {"exploded, explode", BARREL_EXPLODED, 0, BARREL_EXPLODED},
	    {"intact, killed", BARREL_INTACT, 1, BARREL_EXPLODED},
	    {"burning, killed", BARREL_BURNING, 1, BARREL_BURNING},
	    {"exploded, killed", BARREL_EXPLODED, 1, BARREL_EXPLODED},
	    {"intact, grabbed", BARREL_INTACT, 2, BARREL_BURNING},
	    {"burning, released", BARREL_BURNING, 3, BARREL_INTACT},
	    {"intact, activate", BARREL_INTACT, 4, BARREL_EXPLODED},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Log().clear();
		kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"name", "s"}});
		if (c.from == BARREL_BURNING) {
			b->StartBurning();
		} else if (c.from == BARREL_EXPLODED) {
			b->ProcessEvent(&EV_Explode);
		}
		ASSERT_EQ(b->GetState(), c.from);
		// Taken after the barrel was brought to its first state, because getting to
		// BARREL_EXPLODED has already logged a sound. The difference later counts what the action
		// itself caused.
		const int explosions = Count("sound snd_explode s");
		switch (c.action) {
			case 0:
				b->ProcessEvent(&EV_Explode);
				break;
			case 1:
				b->Killed(nullptr, nullptr, 5, vec3_origin, 0);
				break;
			case 2:
				b->StartBurning();
				break;
			case 3:
				b->StopBurning();
				break;
			default:
				b->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
				break;
		}
		EXPECT_EQ(b->GetState(), c.to);
		const bool exploded = c.from != BARREL_EXPLODED && c.to == BARREL_EXPLODED;
		EXPECT_EQ(Count("sound snd_explode s") - explosions, exploded ? 1 : 0);
		// Releasing takes the fire away and clears its start time, so the barrel is as it was
		// before it was grabbed and can be lit again.
		if (c.action == 3) {
			EXPECT_EQ(b->GetParticleHandle(), -1);
			EXPECT_EQ(b->GetParticleStartTime(), 0);
		}
		// grabbing burns without a timer
		if (c.action == 2) {
			RunUntil(gameLocal.time + 5000);
			EXPECT_EQ(b->GetState(), BARREL_BURNING);
		}
		delete b;
	}
}

// Stability decides what a touch does. A stable barrel ignores it, while one marked unstable
// explodes between 30 and 50 ms later, even at a speed of 10. The delay means the barrel does not
// explode inside the collision call.
TEST_F(MoveableTest, AThrownBarrelExplodesShortlyAfterItHitsSomething) {
	LoadBox();
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}});
	b->Collide(Hit(nullptr), kuVec3(0, 0, -10));
	Tick(5);
	EXPECT_EQ(b->GetState(), BARREL_INTACT);  // stable: nothing
	b->SetStability(false);
	const int t = gameLocal.time;
	b->Collide(Hit(nullptr), kuVec3(0, 0, -10));
	RunUntil(t + 30);
	EXPECT_EQ(b->GetState(), BARREL_INTACT);
	RunUntil(t + 50);
	EXPECT_EQ(b->GetState(), BARREL_EXPLODED);
}

TEST_F(MoveableTest, SplashDamageSetsABarrelOffUnlessItIsBoundOrNotSolid) {
	LoadBox();
	// other damage is the entity's own: it takes health, and sets the barrel off at once when it kills
	struct Case {
		const char* what;
		const char* def;
		bool bound;
		bool hidden;
		const char* health;
		int wantHealth;
		bool explodesAtOnce;
		bool explodes;
	};
	// For a barrel that is free and solid, splash damage takes no health and posts the explosion
	// about 400 ms ahead. If it is bound or has no contents, the same definition works as ordinary
	// damage: 100 - 10 = 90. The last row has 5 health, which damage_crush uses up, so it is the
	// one that has exploded by the first check.
	const Case cases[] = {
	    {"splash", "damage_explosion", false, false, "100", 100, false, true},
	    {"plain damage", "damage_crush", false, false, "100", 95, false, false},
	    {"bound", "damage_explosion", true, false, "100", 90, false, false},
	    {"no contents", "damage_explosion", false, true, "100", 90, false, false},
	    {"plain damage that kills", "damage_crush", false, false, "5", 0, true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"health", c.health}});
		if (c.bound) {
			b->Bind(gameLocal.FindEntity("t1"), true);
		}
		if (c.hidden) {
			b->GetPhysics()->SetContents(0);
		}
		const int t = gameLocal.time;
		b->Damage(nullptr, nullptr, vec3_origin, c.def, 1.0f, -1);
		EXPECT_EQ(b->health, c.wantHealth);
		RunUntil(t + 380);
		EXPECT_EQ(b->GetState() == BARREL_EXPLODED, c.explodesAtOnce);
		RunUntil(t + 420);
		EXPECT_EQ(b->GetState() == BARREL_EXPLODED, c.explodes);
		b->Unbind();
		delete b;
	}
}

// Neighbours follow about 400 ms later and not inside the first explosion, so a row of barrels
// goes off one after another. The barrels at 40 units are within the radius of 128; the one at 400
// is out of reach of the first and of its neighbours.
TEST_F(MoveableTest, AnExplosionSetsOffItsNeighbourAndSparesFarOnes) {
	LoadBox();
	kuExplodingBarrel* a = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"origin", "0 0 0"}});
	kuExplodingBarrel* near = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"origin", "40 0 0"}});
	kuExplodingBarrel* far = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"origin", "400 0 0"}});
	kuExplodingBarrel* quiet =
	    Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"origin", "-40 0 0"}, {"def_splash_damage", ""}});
	Tick();
	const int t = gameLocal.time;
	a->ProcessEvent(&EV_Explode);
	EXPECT_EQ(a->GetState(), BARREL_EXPLODED);
	RunUntil(t + 450);
	EXPECT_EQ(near->GetState(), BARREL_EXPLODED);
	EXPECT_EQ(far->GetState(), BARREL_INTACT);
	EXPECT_EQ(quiet->GetState(), BARREL_EXPLODED);  // it was hit by a's splash
	// the quiet one's own explosion hurt nobody: the far one is still intact well after
	RunUntil(t + 1500);
	EXPECT_EQ(far->GetState(), BARREL_INTACT);
}

TEST_F(MoveableTest, TheSplashHurtsWhatStandsNearAndSparesWhatStandsFar) {
	LoadBox();
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"origin", "0 0 0"}});
	kuEntity* near = Spawn<kuHitProbe>({{"classname", "hit_probe"}, {"origin", "60 0 0"}, {"size", "16"}});
	kuEntity* far = Spawn<kuHitProbe>({{"classname", "hit_probe"}, {"origin", "300 0 0"}, {"size", "16"}});
	near->flags.takeDamage = far->flags.takeDamage = true;
	kuEntity* by = gameLocal.FindEntity("t1");
	Tick();
	Damages().clear();
	// The attacker given to Killed has to come through to the splash, so that the one who shot the
	// barrel is credited for what it hurts. The barrel itself is the inflictor. At 60 units the
	// near probe is inside the radius of 128, at 300 the other is not.
	b->Killed(nullptr, by, 5, vec3_origin, 0);
	ASSERT_EQ(Damages().size(), 1u);
	EXPECT_EQ(Damages()[0].def, "damage_explosion");
	EXPECT_EQ(Damages()[0].inflictor, b);
	EXPECT_EQ(Damages()[0].attacker, by);
	EXPECT_EQ(Damages()[0].victim, near);
	EXPECT_NE(far, nullptr);
}

TEST_F(MoveableTest, ExplosionEffectsLightTheViewBrieflyAndMarkTheFloor) {
	LoadBox();
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"},
	                                                 {"name", "fx"},
	                                                 {"origin", "0 0 10"},
	                                                 {"model_damage", "models/cube32.ase"},
	                                                 {"model_detonate", "boom.prt"},
	                                                 {"mtr_lightexplode", "lights/boom"},
	                                                 {"light_radius", "300"},
	                                                 {"mtr_burnmark", "textures/burn"}});
	Tick();
	b->ProcessEvent(&EV_Explode);
	// The light is timed on the server's game clock, not on gameLocal.time, so start and age are
	// both taken from there.
	const int t = gameLocal.GetServerGameTimeMs();
	EXPECT_EQ(b->GetLightHandle(), 0);
	// One number in "light_radius" is used for the three directions. The light hangs 128 units
	// above the barrel's origin, as the next check shows.
	EXPECT_EQ(b->GetLight().pointRadius, kuVec3(300, 300, 300));
	EXPECT_NEAR(b->GetLight().origin.z, b->GetPhysics()->GetOrigin().z + 128.0f, 1e-4f);
	EXPECT_TRUE(b->GetLight().isPointLight);
	EXPECT_EQ(b->GetLight().materialParms[0], 2.0f);
	EXPECT_EQ(b->GetLightStartTime(), t);
	EXPECT_EQ(b->GetParticleHandle(), 0);
	EXPECT_EQ(b->GetParticleEntity().materialParms[0], 1.0f);
	EXPECT_LT(b->GetParticleEntity().materialParms[5], 90.0f);
	// the damaged model is shown, and solid again
	EXPECT_FALSE(b->IsHidden());
	EXPECT_EQ(b->GetPhysics()->GetContents(), 1);
	// The light is checked before the tick, so it must still be on at exactly 250 ms. The loop
	// ends after the first tick beyond that, by which time it has to be gone.
	while (gameLocal.GetServerGameTimeMs() - t <= 250) {
		EXPECT_EQ(b->GetLightHandle(), 0);
		Tick();
	}
	EXPECT_EQ(b->GetLightHandle(), -1);
}

TEST_F(MoveableTest, AnExplodedBarrelIsRemovedOrRespawnsAwayFromPlayers) {
	LoadBox();  // the player stands at 10 20 30
	// and hangs there: the box has no floor to stand on
	Player()->noclip = true;
	{
		kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"origin", "300 0 0"}});
		const int t = gameLocal.time;
		b->ProcessEvent(&EV_Explode);
		RunUntil(t + 4980);
		EXPECT_TRUE(Alive(b));
		RunUntil(t + 5050);
		EXPECT_FALSE(Alive(b));
	}
	struct Case {
		const char* what;
		const char* origin;
		const char* range;
		int respawnAt;  // ms after the explosion
	};
	// The player is 70 units from the second barrel, inside its range of 256, so its respawn is
	// put off from 2 s to 5 s and then to 8 s. The first is about 292 units away and comes back at
	// once when its time is up. A range of 0 switches the check off.
	const Case cases[] = {
	    {"far from the player", "300 0 0", "256", 2000},
	    {"near the player, retried", "10 20 100", "256", 2000 + 3000 * 100},  // never within the run
	    {"near, no range check", "10 20 100", "0", 2000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"},
		                                                 {"origin", c.origin},
		                                                 {"respawn", "2"},
		                                                 {"respawn_again", "3"},
		                                                 {"respawn_range", c.range},
		                                                 {"health", "7"}});
		const kuVec3 home = b->GetRespawnOrigin();
		const int t = gameLocal.time;
		b->GetPhysics()->SetOrigin(home + kuVec3(0, 0, 50));
		b->ProcessEvent(&EV_Explode);
		// Emptied so that the 7 found after the respawn must have been filled in again from the
		// "health" key.
		b->health = 0;
		RunUntil(t + 1980);
		EXPECT_EQ(b->GetState(), BARREL_EXPLODED);
		RunUntil(t + 8100);
		EXPECT_TRUE(Alive(b));  // never removed while it waits to respawn
		if (c.respawnAt <= 8100) {
			EXPECT_EQ(b->GetState(), BARREL_INTACT);
			EXPECT_FALSE(b->IsHidden());
			EXPECT_EQ(b->health, 7);
			EXPECT_TRUE(b->flags.takeDamage);
			EXPECT_EQ(b->GetPhysics()->GetContents(), 1);
		} else {
			EXPECT_EQ(b->GetState(), BARREL_EXPLODED);
		}
		delete b;
	}
}

// The numbered debris keys are independent: the unknown definition under def_debris1 is passed
// over and does not stop def_debris2, which leaves two pieces. They start at the barrel's origin
// with the barrel as their owner.
TEST_F(MoveableTest, DebrisFliesFromTheBarrelAndAWrongClassIsLeftOut) {
	LoadBox();
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"},
	                                                 {"origin", "0 0 40"},
	                                                 {"def_debris", "debris_chunk"},
	                                                 {"def_debris1", "no_such_definition"},
	                                                 {"def_debris2", "debris_chunk"},
	                                                 {"respawn", "1"}});
	b->ProcessEvent(&EV_Explode);
	int debris = 0;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuDebris::Type)) {
			kuDebris* d = static_cast<kuDebris*>(ent);
			EXPECT_EQ(d->GetOwner(), b);
			EXPECT_TRUE(d->IsLaunched());
			EXPECT_EQ(d->GetPhysics()->GetOrigin(), b->GetPhysics()->GetOrigin());
			EXPECT_NEAR(d->GetRenderEntity()->materialParms[7], (gameLocal.time + 1500) / 1000.0f, 1e-3f);
			debris++;
		}
	}
	EXPECT_EQ(debris, 2);

	// something that is not debris, or nothing at all: a warning, nothing is left behind, and the barrel still
	// respawns
	for (const char* def : {"target_null", "debris_abstract", "debris_unknown"}) {
		SCOPED_TRACE(def);
		kuExplodingBarrel* w = Spawn<kuExplodingBarrel>(
		    {{"classname", "barrel_explode"}, {"origin", "200 0 40"}, {"def_debris", def}, {"respawn", "1"}});
		// Counted before the explosion, so an entity that was spawned and then found to be no
		// debris must have been removed again by the time the count is repeated.
		const int spawned = gameLocal.spawnedEntities.Num();
		roles.Clear();
		const int t = gameLocal.time;
		w->ProcessEvent(&EV_Explode);
		ASSERT_FALSE(roles.warnings.empty());
		EXPECT_NE(roles.warnings.back().find("'projectile_debris' is not an kuDebris"), std::string::npos);
		EXPECT_EQ(gameLocal.spawnedEntities.Num(), spawned);
		// Reaching the respawn shows that the explosion ran to its end after the warning,
		// including the part that posts the next events.
		RunUntil(t + 1100);
		EXPECT_EQ(w->GetState(), BARREL_INTACT);
		delete w;
	}
}

// Both barrels name the same target, 800 units from either and so beyond any splash. The quiet one
// goes first, because after the other the target has already exploded and could not show a
// difference.
TEST_F(MoveableTest, AnExplosionWithTriggerTargetsActivatesThem) {
	LoadBox();
	kuExplodingBarrel* target =
	    Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"name", "far"}, {"origin", "400 400 0"}});
	kuExplodingBarrel* quiet = Spawn<kuExplodingBarrel>(
	    {{"classname", "barrel_explode"}, {"origin", "-400 400 0"}, {"target", "far"}, {"def_splash_damage", ""}});
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"},
	                                                 {"origin", "400 -400 0"},
	                                                 {"triggerTargets", "1"},
	                                                 {"target", "far"},
	                                                 {"def_splash_damage", ""}});
	Tick();
	quiet->ProcessEvent(&EV_Explode);
	EXPECT_EQ(target->GetState(), BARREL_INTACT);  // no "triggerTargets": its targets stay
	b->ProcessEvent(&EV_Explode);
	EXPECT_EQ(target->GetState(), BARREL_EXPLODED);
}

// ---- network

TEST_F(MoveableTest, ClientsPlayOnlyExplosionsThatAreNotTooLate) {
	LoadBox();
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"name", "net"}});
	roles.multiplayer = true;
	roles.server = false;
	const int now = 50000;
	struct Case {
		int sent;  // the explosion's time in the event
		const char* lapse;
		bool plays;
	};
	// An explosion is played while its age is below the limit: 999 ms plays and 1000 does not.
	// "explode_lapse" replaces the limit in milliseconds, in both directions. A time in the future
	// plays too. With INT_MIN, plain int subtraction from the current time would overflow, so the
	// age has to be worked out in another way.
	const Case cases[] = {
	    {now, nullptr, true},
	    {now - 800, nullptr, true},
	    {now - 999, nullptr, true},
	    {now - 1000, nullptr, false},
	    {now - 1200, nullptr, false},
	    {now - 1200, "2000", true},
	    {now - 300, "200", false},
	    {now + 5000, nullptr, true},
	    // times of a packet that no host sends: too late, and no overflow on the way
	    {INT_MIN, nullptr, false},
	    {INT_MAX, nullptr, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.sent);
		if (c.lapse != nullptr) {
			b->spawnArgs.Set("explode_lapse", c.lapse);
		} else {
			// The barrel is shared by the rows, so a limit from the row before has to be taken out
			// again.
			b->spawnArgs.Delete("explode_lapse");
		}
		Log().clear();
		gameLocal.slowTimeGroup.time = now;
		gameLocal.fastTimeGroup.time = now;
		byte buffer[16];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteLong(c.sent);
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		// True means that the event was understood, also when it came too late to be played. The
		// sound count is what tells the two apart.
		EXPECT_TRUE(b->ClientReceiveEvent(kuExplodingBarrel::BARREL_EVENT_EXPLODE, now, in));
		EXPECT_EQ(Count("sound snd_explode net"), c.plays ? 1 : 0);
	}
	// a client never explodes a barrel itself
	b->Killed(nullptr, nullptr, 5, vec3_origin, 0);
	EXPECT_EQ(b->GetState(), BARREL_INTACT);
	roles.multiplayer = false;
}

// The bits written are the size of the buffer less what remains. The barrel needs one more than
// the body for its hidden flag. Hidden is sent first and shown second, so the copy has to follow
// in both directions, and its contents must go with it to 0 and back to 1.
TEST_F(MoveableTest, SnapshotsCarryTheBodyAndTheHiddenBit) {
	LoadBox();
	kuExplodingBarrel* host = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}, {"origin", "30 40 50"}});
	kuExplodingBarrel* copy = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}});
	kuMoveable* crate = Spawn({{"classname", "crate"}, {"nodrop", "1"}, {"origin", "-30 -40 50"}});
	kuMoveable* crateCopy = Spawn({{"classname", "crate"}, {"nodrop", "1"}});
	for (const bool hidden : {true, false}) {
		SCOPED_TRACE(hidden);
		if (hidden) {
			host->Hide();
		} else {
			host->Show();
		}
		byte buffer[256];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		host->WriteToSnapshot(msg);
		EXPECT_EQ((static_cast<int>(sizeof(buffer)) * 8 - msg.GetRemainingWriteBits()),
		          kuPhysics_RigidBody::SNAPSHOT_BITS + 1);
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		copy->ReadFromSnapshot(in);
		EXPECT_EQ(copy->IsHidden(), hidden);
		EXPECT_EQ(copy->GetPhysics()->GetContents(), hidden ? 0 : 1);
	}
	byte buffer[256];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	crate->WriteToSnapshot(msg);
	EXPECT_EQ((static_cast<int>(sizeof(buffer)) * 8 - msg.GetRemainingWriteBits()), kuPhysics_RigidBody::SNAPSHOT_BITS);
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	crateCopy->ReadFromSnapshot(in);
	// What was read is found in the body's next snapshot state, the one a client moves towards, so
	// the position is looked up there and not in the current origin.
	EXPECT_EQ(crateCopy->GetRigidBody().GetNextSnapshotState().position, kuVec3(-30, -40, 50));
}

// ---- save games

TEST_F(MoveableTest, SaveRecordsRestoreEveryField) {
	LoadBox();
	kuExplodingBarrel* b = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"},
	                                                 {"origin", "1 2 3"},
	                                                 {"def_damage", "damage_crush"},
	                                                 {"monster_damage", "damage_monster"},
	                                                 {"broken", "models/cube32.ase"},
	                                                 {"fx_collide", "fx/sparks"},
	                                                 {"time", "4"},
	                                                 {"mtr_lightexplode", "lights/boom"}});
	b->SetAttacker(gameLocal.FindEntity("t1"));
	b->SetStability(false);
	b->StartBurning();
	b->AddLight("lights/boom", false);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// The qualified calls write the record of one class at a time, from the base to the
		// derived class. Restore has to read them in the same order, since the data follows on
		// without gaps.
		b->kuMoveable::Save(&save);
		b->kuBarrel::Save(&save);
		b->kuExplodingBarrel::Save(&save);
	});
	try {
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuExplodingBarrel copy;
		// The spawn arguments are not part of these three records, so they are copied by hand
		// before Restore may need them.
		copy.spawnArgs.Copy(b->spawnArgs);
		copy.kuMoveable::Restore(&restore);
		copy.kuBarrel::Restore(&restore);
		copy.kuExplodingBarrel::Restore(&restore);
		EXPECT_EQ(copy.GetBrokenModelName(), "models/cube32.ase");
		EXPECT_EQ(copy.GetMinDamageVelocity(), 300.0f);
		EXPECT_EQ(copy.GetPhysics(), &copy.GetRigidBody());
		EXPECT_EQ(copy.GetRigidBody().GetOrigin(), b->GetRigidBody().GetOrigin());
		EXPECT_EQ(copy.GetRadius(), 8.0f);
		EXPECT_EQ(copy.GetRollAxisIndex(), 2);
		EXPECT_EQ(copy.GetState(), BARREL_BURNING);
		EXPECT_EQ(copy.GetRespawnOrigin(), b->GetRespawnOrigin());
		EXPECT_EQ(copy.GetKeyTime(), 4.0f);
		EXPECT_FALSE(copy.IsStable());
		EXPECT_EQ(copy.GetParticleHandle(), 0);  // added to the world afresh
		EXPECT_EQ(copy.GetLightHandle(), 0);
		EXPECT_EQ(copy.GetLight().materialParms[0], 2.0f);
		// The rigid body is a member of the copy. It is detached so that the entity's base class
		// does not meet a destroyed body when the copy goes out of scope.
		copy.SetPhysics(nullptr);
	} catch (const kuException& e) {
		FAIL() << e.GetError();
	}
}

// A reader outside the engine decodes the same bytes, so a mistake made alike in Save and Restore
// would still show. Any field added to, moved in or dropped from a record changes this text and
// needs the same change in the reader.
TEST_F(MoveableTest, TheIndependentReaderWalksTheThreeRecordsToTheByte) {
	LoadBox();
	kuMoveable* crate = Spawn({{"classname", "crate"},
	                           {"origin", "1 2 3"},
	                           {"nodrop", "1"},
	                           {"def_damage", "damage_crush"},
	                           {"fx_collide", "fx/sparks"},
	                           {"minDamageVelocity", "250"},
	                           {"explode", "1"},
	                           {"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 100 0 0 ) ( 200 0 0 ) )"}});
	kuBarrel* barrel = Spawn<kuBarrel>({{"classname", "barrel"}, {"origin", "40 0 0"}, {"nonsolid", "1"}});
	kuExplodingBarrel* boom = Spawn<kuExplodingBarrel>(
	    {{"classname", "barrel_explode"}, {"origin", "-40 0 0"}, {"monster_damage", "damage_monster"}, {"time", "2"}});
	// events run on the entity's clock: both clocks at 5000
	gameLocal.time = gameLocal.fastTimeGroup.time = gameLocal.slowTimeGroup.time = 5000;
	crate->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	boom->StartBurning();
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		crate->kuMoveable::Save(&save);
		barrel->kuMoveable::Save(&save);
		barrel->kuBarrel::Save(&save);
		boom->kuMoveable::Save(&save);
		boom->kuBarrel::Save(&save);
		boom->kuExplodingBarrel::Save(&save);
	});
	// The 5000 in the crate's line and in the "explode" line come from the clock set above. The
	// barrels have no curve and show -1 in that place with a zero direction. 3072 is 0xC00, the
	// contents of a "nonsolid" body, along with its clip mask of 0x421.
	const std::string out = kuPythonTool::ReadSave(files, "--moveables", "moveable_save");
	EXPECT_EQ(out,
	          "crate - damage_crush - 0 fx/sparks 0 250 700 1 0 1 1 0 0 5000 1 0 0\n"
	          "body 0x521 1 2 3 0.6 1\n"
	          "barrel - - - 0 - 0 300 700 0 0 1 1 0 0 -1 0 0 0\n"
	          "body 0x421 40 0 0 0.6 3072\n"
	          "roll 8 2 40 0 0 0\n"
	          "exploding - - damage_monster 0 - 0 300 700 0 0 1 1 0 0 -1 0 0 0\n"
	          "body 0x521 -40 0 0 0.6 1\n"
	          "roll 8 2 -40 0 0 0\n"
	          "explode -40 0 0 1 0 -1 barrelfire.prt - 5000 0 2 1\n"
	          "end\n");
}

// The start direction is relative to the body's pose at activation. It has to be read from the
// save: worked out again on loading, it would use a pose the body may have reached by turning on
// its way.
TEST_F(MoveableTest, ARestoredPathKeepsItsSavedStartDirection) {
	LoadBox();
	kuMoveable* m = Spawn({{"classname", "crate"},
	                       {"nodrop", "1"},
	                       {"angle", "90"},
	                       {"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 100 0 0 ) ( 200 0 0 ) )"}});
	m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	const kuVec3 dir = m->GetInitialSplineLocalDir();
	ASSERT_NEAR(dir.y, -1.0f, 1e-4f);  // the path runs along x, the body looks along y
	const int start = static_cast<int>(m->GetInitialSpline()->GetKeyTime(0));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		m->kuMoveable::Save(&save);
	});
	try {
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuMoveable copy;
		copy.spawnArgs.Copy(m->spawnArgs);
		copy.kuMoveable::Restore(&restore);
		ASSERT_NE(copy.GetInitialSpline(), nullptr);
		EXPECT_EQ(copy.GetInitialSpline()->GetKeyTime(0), static_cast<float>(start));
		EXPECT_EQ(copy.GetInitialSplineLocalDir(), dir);
		EXPECT_NE(copy.thinkFlags & TF_THINK, 0);
		// The copy is a local object, so its thinking is switched off and its body detached before
		// it is destroyed at the end of the block.
		copy.BecomeInactive(TF_THINK);
		copy.SetPhysics(nullptr);
	} catch (const kuException& e) {
		FAIL() << e.GetError();
	}
}

TEST_F(MoveableTest, AGameWithPropsComesBackWholeAndUnderFailingAllocationsLeavesNothing) {
	LoadBox();
	kuMoveable* crate = Spawn({{"classname", "crate"},
	                           {"name", "crate"},
	                           {"origin", "0 0 100"},
	                           {"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 100 0 0 ) ( 200 0 0 ) )"}});
	Spawn<kuBarrel>({{"classname", "barrel"}, {"name", "roller"}, {"origin", "100 0 0"}});
	kuExplodingBarrel* hot = Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"},
	                                                   {"name", "hot"},
	                                                   {"origin", "-200 0 0"},
	                                                   {"mtr_lightexplode", "lights/boom"}});
	Tick();
	crate->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	hot->StartBurning();
	hot->AddLight("lights/boom", true);
	Tick();
	// Kept by value, because the shutdown below destroys the entities. The pointers from before it
	// must not be used afterwards, so the restored entities are looked up by name.
	const kuVec3 crateAt = crate->GetPhysics()->GetOrigin();
	const kuGameSaves::save_t save = kuGameSaves::Save();

	gameLocal.Shutdown();
	gameLocal.Init();
	try {
		kuFile_Memory state("state", reinterpret_cast<const char*>(save.state.data()),
		                    static_cast<int>(save.state.size()));
		kuFile_Memory strings("strings", reinterpret_cast<const char*>(save.strings.data()),
		                      static_cast<int>(save.strings.size()));
		ASSERT_TRUE(gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, &state, &strings, SAVEGAME_VERSION));
	} catch (const kuException& e) {
		FAIL() << e.GetError();
	}
	kuEntity* c = gameLocal.FindEntity("crate");
	kuEntity* r = gameLocal.FindEntity("roller");
	kuEntity* h = gameLocal.FindEntity("hot");
	ASSERT_TRUE(c != nullptr && c->IsType(kuMoveable::Type));
	ASSERT_TRUE(r != nullptr && r->IsType(kuBarrel::Type));
	ASSERT_TRUE(h != nullptr && h->IsType(kuExplodingBarrel::Type));
	EXPECT_EQ(c->GetPhysics(), &static_cast<kuMoveable*>(c)->GetRigidBody());
	EXPECT_EQ(c->GetPhysics()->GetOrigin(), crateAt);
	EXPECT_NE(static_cast<kuMoveable*>(c)->GetInitialSpline(), nullptr);
	EXPECT_EQ(static_cast<kuBarrel*>(r)->GetRadius(), 8.0f);
	EXPECT_EQ(static_cast<kuExplodingBarrel*>(h)->GetState(), BARREL_BURNING);
	EXPECT_EQ(static_cast<kuExplodingBarrel*>(h)->GetLightHandle(), 0);
	// Running on exercises links that the checks above do not reach, such as the path still being
	// followed and the barrel still burning.
	Tick(30);  // and they go on

	gameLocal.Shutdown();
	gameLocal.Init();
	// Loads the same save while allocations are made to fail. The game was shut down and started
	// anew just before, so the sweep does not begin with the entities restored above.
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, [&](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame("maps/box.map", &room, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

TEST_F(MoveableTest, AnOutOfMemoryAnywhereInASpawnLeavesNothing) {
	LoadBox();
	// Spawned and deleted once before counting, so that whatever is loaded or registered on first
	// use is already there and does not look like a leftover.
	delete Spawn<kuExplodingBarrel>({{"classname", "barrel_explode"}});
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();
	const int runs = kuTestSweepAllocationFailures([&] {
		kuDict args;
		args.Set("classname", "barrel_explode");
		args.Set("fx_collide", "fx/sparks");
		args.Set("curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 100 0 0 ) ( 200 0 0 ) )");
		kuEntity* ent = nullptr;
		// A spawn that failed for lack of memory reports false. One that succeeded must be
		// complete, with the entity using its own rigid body, and is deleted here so that the
		// counts return to their starting values.
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		const bool whole =
		    ent->IsType(kuExplodingBarrel::Type) && ent->GetPhysics() == &static_cast<kuMoveable*>(ent)->GetRigidBody();
		delete ent;
		return whole;
	});
	EXPECT_GT(runs, 1);
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), baseSpawned);
}

// ---- the editing commands on real bodies

TEST_F(MoveableTest, KillMoveablesRemovesRealCratesAndBarrels) {
	LoadBox();
	kuMoveable* crate = Spawn({{"classname", "crate"}});
	kuBarrel* barrel = Spawn<kuBarrel>({{"classname", "barrel"}});
	kuEntity* probe = Spawn<kuHitProbe>({{"classname", "hit_probe"}});
	cmdSystem->ExecuteCommandText("killMoveables");
	// The command leaves the removal to events, so they are run here before the entity table is
	// checked. The probe is no moveable and has to stay.
	kuEvent::ServiceEvents();
	EXPECT_FALSE(Alive(crate));
	EXPECT_FALSE(Alive(barrel));
	EXPECT_TRUE(Alive(probe));
}

// A single body in motion is enough to refuse the save, and the warning names it. The thrown crate
// spawns at rest because of "nodrop"; the activation gives it its speed. After it is put to rest,
// the same command writes the map.
TEST_F(MoveableTest, SaveMoveablesWaitsUntilTheRealBodiesRest) {
	LoadBox();
	Spawn({{"classname", "crate"}, {"name", "resting"}, {"origin", "8 0 0"}, {"nodrop", "1"}});
	kuMoveable* thrown = Spawn({{"classname", "crate"},
	                            {"name", "thrown"},
	                            {"origin", "-8 0 0"},
	                            {"nodrop", "1"},
	                            {"init_velocity", "0 0 200"}});
	thrown->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
	ASSERT_FALSE(thrown->IsAtRest());
	roles.Clear();
	cmdSystem->ExecuteCommandText("saveMoveables");
	ASSERT_FALSE(roles.warnings.empty());
	EXPECT_NE(roles.warnings.back().find("map not saved because the moveable entity thrown is not at rest"),
	          std::string::npos);
	EXPECT_EQ(roles.prints.find("writing"), std::string::npos);

	thrown->GetRigidBody().PutToRest();
	// Removes the warning of the refused attempt, which would otherwise fail the check for an
	// empty list below.
	roles.Clear();
	cmdSystem->ExecuteCommandText("saveMoveables");
	EXPECT_TRUE(roles.warnings.empty());
	EXPECT_NE(roles.prints.find("writing maps/box.map"), std::string::npos) << roles.prints;
}

}  // namespace
