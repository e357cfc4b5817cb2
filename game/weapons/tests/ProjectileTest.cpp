// Projectiles and debris on probe entities: creation and launch from their
// definitions, the flight's thrust, light and removal, every kind of hit with
// its sounds, damage, pushes and decals, the explosion with its splash, debris
// and light fade, fizzles, and the debris' own flight and end.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "game/SaveGame.h"
#include "game/items/Item.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/NetLobby.h"
#include "game/tests/support/ProbeGame.h"
#include "game/tests/support/ProjectileGame.h"
#include "game/tests/support/SaveFiles.h"
#include "game/world/Misc.h"
#include "renderer/materials/Material.h"

// A projectile whose sounds are heard.
class kuLoudProjectile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuLoudProjectile);
	// Looks the key up in the entity's own spawnArgs, so a missing or empty key logs nothing and
	// returns false, which lets a test prove silence by counting log lines. The text carries
	// refSound.volume as it stands at the call, so a bounce that sets its volume first shows up as
	// "vol=0.707", while a sound with an untouched volume reads "vol=0.000".
	bool StartSound(const char* soundName, int channel, int, bool, int*) override {
		const char* value = spawnArgs.GetString(soundName);
		if (value[0] == '\0') {
			return false;
		}
		char text[256];
		snprintf(text, sizeof(text), "Sound %s ch=%d vol=%.3f", soundName, channel, refSound.volume);
		kuProbe::Calls().push_back(text);
		return true;
	}
	// Here the shader is already resolved, so spawnArgs plays no part and the log line starts with
	// "Shader" instead of "Sound". Tests tell by that prefix whether a sound was started by its
	// key or by its shader.
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		kuProbe::LogShader(shader, channel);
		return true;
	}
};
CLASS_DECLARATION(kuProjectile, kuLoudProjectile)
END_CLASS

// Debris whose sounds are heard.
class kuLoudDebris : public kuDebris {
public:
	CLASS_PROTOTYPE(kuLoudDebris);
	bool StartSound(const char* soundName, int channel, int, bool, int*) override {
		// The shared helper writes no volume, so debris lines read "Sound snd_explode ch=3" where
		// a projectile's would go on with "vol=". Expected strings can't be copied between the two
		// kinds of test.
		return kuProbe::LogKeySound(*this, soundName, channel);
	}
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		kuProbe::LogShader(shader, channel);
		return true;
	}
};
CLASS_DECLARATION(kuDebris, kuLoudDebris)
END_CLASS

namespace {

using kuProbe::Box;
using kuProbe::Calls;

// Several names here are part of the behaviour under test. "damage_hit_catch" is "damage_hit" with
// the suffix used when catching, and "projectile_debris" and "projectile_shrapnel" are what an
// explosion with a debris_count spawns, although no test key names them. "shot_heavy" has a mass
// of zero and "debris_nomass" has no mass key, for the two launch errors.
const char* const projectileDefs = R"(
entityDef shot { "spawnclass" "kuLoudProjectile" "mass" "1" }
entityDef shot_heavy { "spawnclass" "kuLoudProjectile" "mass" "0" }
entityDef projectile_abysstime_killer { "spawnclass" "kuLoudProjectile" "mass" "1" }
entityDef damage_hit { "damage" "10" }
entityDef damage_hit_catch { "damage" "5" }
entityDef damage_splash { "damage" "20" "radius" "64" "push" "0" }
entityDef rocket_light { "spawnclass" "kuLoudProjectile" "mass" "1" "mtr_light_shader" "lights/probe"
	"light_radius" "32" "light_color" "0.5 0.25 1" "light_offset" "1 2 3" }
entityDef debris_piece { "spawnclass" "kuLoudDebris" "mass" "2" "fuse" "1" "snd_bounce" "probe_bounce"
	"snd_fizzle" "probe_fizzle" "snd_explode" "probe_explode" }
entityDef debris_nofuse { "spawnclass" "kuLoudDebris" "mass" "2" }
entityDef debris_nomass { "spawnclass" "kuLoudDebris" }
entityDef projectile_debris { "spawnclass" "kuDebris" "mass" "1" "fuse" "1" }
entityDef projectile_shrapnel { "spawnclass" "kuDebris" "mass" "1" "fuse" "1" }
)";

// The surface flag inside the first three materials is what the impact tests depend on: it selects
// keys such as snd_stone and mtr_detonate_stone. The light and decal entries are empty because the
// tests look at their names alone.
const char* const projectileMaterials = R"(
textures/ptest/noimpact { noimpact }
textures/ptest/stone { stone }
textures/ptest/ricochet { ricochet }
lights/probe { }
textures/decals/probe_mark { }
textures/decals/probe_stone { }
)";

class ProjectileEnvironment : public testing::Environment {
public:
	void SetUp() override {
		kuProbe::WriteFile("def/projectiletest.def", projectileDefs);
		kuProbe::WriteFile("materials/projectiletest.mtr", projectileMaterials);
	}
};
// Googletest sets environments up in the order they are registered, and the initialisers of one
// source file run from top to bottom. Standing first, this one writes the definition and material
// files before kuProbe::Environment is set up. Googletest owns and deletes both objects.
const testing::Environment* const projectileEnvironment = testing::AddGlobalTestEnvironment(new ProjectileEnvironment);
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

using kuProbe::Keys;

class ProjectileTest : public kuProbe::ProjectileGameTest {
protected:
	void SetUp() override {
		ProjectileGameTest::SetUp();
		// Decals and projectile lights are switched on by hand so that no test depends on the
		// value an earlier one left. The light test ends its loop with the lights off, which is
		// why TearDown switches them on again.
		g_decals.SetBool(true);
		g_projectileLights.SetBool(true);
		room.decals.clear();
	}
	void TearDown() override {
		g_projectileLights.SetBool(true);
		ProjectileGameTest::TearDown();
	}

	// A projectile of the definition with these keys on top.
	template <class T = kuLoudProjectile>
	T* Make(const char* def, const Keys& keys = {}) {
		return ProjectileGameTest::Make<T>(def, keys);
	}
	// Launches a "shot" from (100, 0, 0) with no push and default powers; Create must run before
	// Launch because it sets the owner and the placement. Without a "fuse" key the launch itself
	// runs a physics step, so the projectile may already have hit something when this returns.
	// Tests that need a longer flight therefore pass a fuse of several seconds.
	kuLoudProjectile* Fire(const Keys& keys, kuEntity* owner = nullptr, const kuVec3& dir = kuVec3(1, 0, 0)) {
		kuLoudProjectile* p = Make("shot", keys);
		p->Create(owner, kuVec3(100, 0, 0), dir);
		p->Launch(kuVec3(100, 0, 0), dir, vec3_origin);
		return p;
	}
	// Time moves in whole frames, so this stops at the first frame at or after the given time, not
	// exactly on it. A time that has already passed runs no tick.
	void RunUntil(int ms) {
		while (gameLocal.time < ms) {
			Tick();
		}
	}
	// The game time at which the entity goes, ticking at most until the limit.
	int RemovedAt(const kuEntity* ent, int limit) {
		while (Alive(ent) && gameLocal.time < limit) {
			Tick();
		}
		// A result of -1 means the limit came first with the entity still there. It has to be
		// checked before subtracting a start time, or it would look like a removal before the
		// launch.
		return Alive(ent) ? -1 : gameLocal.time;
	}
	// Builds a hit half-way along a flight in +x: the body stops at x = 150, the surface point
	// lies at 152 and the normal faces back along -x. A null entity stands for the world, and a
	// null material name leaves the contact without a material, which is a case of its own in the
	// impact tests.
	static trace_s Hit(const kuEntity* ent, const char* material = nullptr) {
		trace_s t = {};
		t.fraction = 0.5f;
		t.endPos = kuVec3(150, 0, 0);
		t.endAxis = mat3_identity;
		t.contact.normal = kuVec3(-1, 0, 0);
		t.contact.point = kuVec3(152, 0, 0);
		t.contact.entityNum = ent != nullptr ? ent->entityNumber : ENTITYNUM_WORLD;
		t.contact.material = material != nullptr ? declManager->FindMaterial(material, false) : nullptr;
		return t;
	}
	static int Count(const kuTypeInfo& type) {
		int n = 0;
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			// IsType also accepts derived classes, so a kuLoudDebris is counted as kuDebris and a
			// kuLoudProjectile as kuProjectile. Callers compare with a count taken beforehand when
			// earlier pieces may still be around.
			n += ent->IsType(type) ? 1 : 0;
		}
		return n;
	}
};

void ExpectVec(const kuVec3& got, const kuVec3& want, float eps = 1e-3f) {
	EXPECT_NEAR(got.x, want.x, eps);
	EXPECT_NEAR(got.y, want.y, eps);
	EXPECT_NEAR(got.z, want.z, eps);
}

// ---- creation and launch

TEST_F(ProjectileTest, CreateTurnsTheThirdAxisAlongTheFlightAndSetsUpTheLight) {
	kuProbeEntity* gunner = Spawn<kuProbeEntity>("gunner", Box(kuVec3(0, 0, 0), 8));
	kuLoudProjectile* p = Make("rocket_light");
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::SPAWNED);
	EXPECT_EQ(p->GetPhysics(), &p->GetRigidBody());
	EXPECT_TRUE(p->flags.networkSync);

	kuVec3 dir(1, 1, 0);
	dir.Normalize();
	p->Create(gunner, kuVec3(10, 20, 30), dir);
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::CREATED);
	EXPECT_EQ(p->GetOwner(), gunner);
	ExpectVec(p->GetPhysics()->GetOrigin(), kuVec3(10, 20, 30));
	const kuMat3 axis = p->GetPhysics()->GetAxis();
	ExpectVec(axis[2], dir);
	// The body is turned a quarter about its second row: row 2 takes the flight direction, row 0
	// the negated third row of the direction's own matrix, and row 1 stays. Code that needs the
	// flight direction must therefore read axis[2], not axis[0]; the launch and thruster tests
	// rely on the same layout.
	ExpectVec(axis[0], -dir.ToMat3()[2]);
	ExpectVec(axis[1], dir.ToMat3()[1]);
	EXPECT_EQ(p->GetRigidBody().GetClipModel()->GetOwner(), gunner);

	const renderLight_s& light = p->GetRenderLight();
	EXPECT_TRUE(light.isPointLight);
	ASSERT_NE(light.material, nullptr);
	EXPECT_STREQ(light.material->GetName(), "lights/probe");
	ExpectVec(light.pointRadius, kuVec3(32, 32, 32));
	EXPECT_FLOAT_EQ(light.materialParms[0], 0.5f);
	EXPECT_FLOAT_EQ(light.materialParms[1], 0.25f);
	EXPECT_FLOAT_EQ(light.materialParms[2], 1.0f);
	// light_color gives three numbers, yet the fourth parameter must still be 1. The damage power
	// on the next line is also 1, because just a launch has the argument to change it.
	EXPECT_FLOAT_EQ(light.materialParms[3], 1.0f);
	EXPECT_FLOAT_EQ(p->GetDamagePower(), 1.0f);
}

TEST_F(ProjectileTest, LaunchSetsVelocityPushGravityThrustAndTheBodyFromTheDefinition) {
	kuLoudProjectile* p = Make("shot", {{"mass", "2"},
	                                    {"velocity", "300 0 0"},
	                                    {"gravity", "100"},
	                                    {"thrust", "50"},
	                                    {"thrust_end", "0.5"},
	                                    {"bounce", "0.3"},
	                                    {"linear_friction", "0.2"},
	                                    {"angular_friction", "7"},
	                                    {"contact_friction", "0.4"},
	                                    {"smoke_fly", "probe_smoke"},
	                                    {"fuse", "3"}});
	const kuVec3 dir(0, 1, 0);
	p->Create(nullptr, kuVec3(0, 0, 100), dir);
	// The last three arguments are the time since firing, the launch power and the damage power.
	// The launch power of 2 scales both velocity and thrust, so 50 becomes 100 further down, while
	// the push is added unscaled. The damage power of 3 is stored apart and leaves the motion
	// alone.
	p->Launch(kuVec3(0, 0, 100), dir, kuVec3(0, 0, 10), 0.0f, 2.0f, 3.0f);
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::LAUNCHED);
	EXPECT_TRUE(p->IsLaunched());
	kuPhysics_RigidBody& body = p->GetRigidBody();
	ExpectVec(body.GetLinearVelocity(), kuVec3(0, 600, 10));  // 300 x power 2, plus the push
	// The definition gives gravity as one positive number, and the launch turns it into a vector
	// pointing down, so 100 becomes (0, 0, -100).
	ExpectVec(body.GetGravity(), kuVec3(0, 0, -100));
	EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);
	EXPECT_FLOAT_EQ(body.GetBouncyness(), 0.3f);
	float linear = 0, angular = 0, contact = 0;
	body.GetFriction(linear, angular, contact);
	EXPECT_FLOAT_EQ(linear, 0.2f);
	EXPECT_FLOAT_EQ(contact, 0.4f);
	EXPECT_NE(angular, 7.0f);  // out of range: the body's own stays
	EXPECT_FLOAT_EQ(p->GetThrust(), 100.0f);
	// thrust_end is in seconds and counts from the launch, while the stored end is an absolute
	// game time in milliseconds: 0.5 gives now plus 500.
	EXPECT_EQ(p->GetThrustEndTime(), gameLocal.time + 500);
	EXPECT_FLOAT_EQ(p->GetDamagePower(), 3.0f);
	ExpectVec(p->GetLaunchOrigin(), kuVec3(0, 0, 100));
	ExpectVec(p->GetLaunchAxis()[2], dir);
	EXPECT_EQ(p->GetThruster().GetPhysics(), &body);
	// the smoke's cycle starts at the launch and stops with the flight
	ASSERT_NE(p->GetSmokeFly(), nullptr);
	EXPECT_EQ(p->GetSmokeFlyTime(), gameLocal.time);
	p->Fizzle();
	EXPECT_EQ(p->GetSmokeFlyTime(), 0);
}

TEST_F(ProjectileTest, ContentsAndClipMaskFollowTheDefinitionsSwitches) {
	struct Case {
		const char* def;
		Keys keys;
		int contents;
		int clipMask;
	};
	// no_contents takes 0x200 out of both values, so 0xa01 becomes 0x801 and the contents drop to
	// 0. detonate_on_trigger adds 0x1000 to the contents and leaves the clip mask alone. With both
	// keys the two changes combine to 0x1000 and 0x801. The last row is picked by the definition's
	// name, and its 0x20 replaces everything instead of being added.
	const Case cases[] = {
	    {"shot", {}, 0x200, 0xa01},
	    {"shot", {{"no_contents", "1"}}, 0, 0x801},
	    {"shot", {{"detonate_on_trigger", "1"}}, 0x1200, 0xa01},
	    {"shot", {{"detonate_on_trigger", "1"}, {"no_contents", "1"}}, 0x1000, 0x801},
	    {"projectile_abysstime_killer", {}, 0x20, 0x20},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.def + std::string(c.keys.empty() ? "" : c.keys.back().first));
		kuLoudProjectile* p = Make(c.def, c.keys);
		p->Create(nullptr, vec3_origin, kuVec3(1, 0, 0));
		p->Launch(vec3_origin, kuVec3(1, 0, 0), vec3_origin);
		EXPECT_EQ(p->GetPhysics()->GetContents(), c.contents);
		EXPECT_EQ(p->GetPhysics()->GetClipMask(), c.clipMask);
		// Deleted at once, so that the next case, launched from the same point, doesn't start
		// inside this projectile.
		delete p;
	}
}

TEST_F(ProjectileTest, AMassOfZeroIsAGameErrorNamingTheDefinition) {
	kuLoudProjectile* p = Make("shot_heavy");
	p->Create(nullptr, vec3_origin, kuVec3(1, 0, 0));
	// Error runs the lambda and hands back the text of the game error it raised. The newline
	// belongs to the message and is compared too.
	EXPECT_EQ(Error([&] { p->Launch(vec3_origin, kuVec3(1, 0, 0), vec3_origin); }), "Invalid mass on 'shot_heavy'\n");
}

TEST_F(ProjectileTest, TheFuseEndsTheFlightByExplodingFizzlingOrRemoval) {
	struct Case {
		Keys keys;
		float timeSinceFire;
		int endState;   // after the fuse
		int removedBy;  // ms after launch
	};
	// A fuse that runs out starts a second wait, the remove time, which is 1500 ms unless the
	// definition sets it. So a fuse of 0.5 that fizzles is gone after 500 + 1500 = 2000 ms, and
	// one that explodes with a remove_time of 100 after 600 ms. In the last row 0.3 s have already
	// passed on a fuse of 0.1 s, so the wait for the fuse is zero and just the 100 ms remain.
	const Case cases[] = {
	    // no fuse: one physics step now, removed after the remove time
	    {{}, 0.0f, kuProjectile::LAUNCHED, 1500},
	    {{{"remove_time", "200"}}, 0.0f, kuProjectile::LAUNCHED, 200},
	    {{{"fuse", "0.5"}}, 0.0f, kuProjectile::FIZZLED, 500 + 1500},
	    {{{"fuse", "0.5"}, {"detonate_on_fuse", "1"}, {"remove_time", "100"}}, 0.0f, kuProjectile::EXPLODED, 600},
	    // a launch later than the fuse: the event at once
	    {{{"fuse", "0.1"}, {"detonate_on_fuse", "1"}, {"remove_time", "100"}}, 0.3f, kuProjectile::EXPLODED, 100},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.keys.empty() ? std::string("no fuse") : c.keys[0].second);
		kuLoudProjectile* p = Make("shot", c.keys);
		p->Create(nullptr, kuVec3(100, 0, 0), kuVec3(1, 0, 0));
		const int launched = gameLocal.time;
		p->Launch(kuVec3(100, 0, 0), kuVec3(1, 0, 0), vec3_origin, c.timeSinceFire);
		const int at = RemovedAt(p, launched + 5000);
		ASSERT_NE(at, -1);
		EXPECT_GE(at - launched, c.removedBy);
		EXPECT_LE(at - launched, c.removedBy + 20);  // within a tick
	}
	// the state after the fuse, seen before removal
	kuLoudProjectile* p = Fire({{"fuse", "0.1"}});
	// 120 ms is past the fuse of 100 ms by at least one frame and far from the removal 1500 ms
	// later, so the ended projectile can still be examined: hidden, without contents, but present.
	RunUntil(gameLocal.time + 120);
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::FIZZLED);
	EXPECT_TRUE(p->IsHidden());
	EXPECT_EQ(p->GetPhysics()->GetContents(), 0);
	EXPECT_EQ(CountOf("Sound snd_fizzle"), 0);  // no such key: nothing plays
}

TEST_F(ProjectileTest, TheStaticQueriesReadTheDefinitionWithoutSpawning) {
	kuDict def;
	// An empty definition gives zero vectors instead of an error, so callers may ask before they
	// know whether the keys are set.
	EXPECT_EQ(kuProjectile::GetVelocity(&def), kuVec3(0, 0, 0));
	EXPECT_EQ(kuProjectile::GetGravity(&def), kuVec3(0, 0, 0));
	def.Set("velocity", "100 2 3");
	def.Set("gravity", "800");
	EXPECT_EQ(kuProjectile::GetVelocity(&def), kuVec3(100, 2, 3));
	EXPECT_EQ(kuProjectile::GetGravity(&def), kuVec3(0, 0, -800));
}

TEST_F(ProjectileTest, TracersFollowTheGamesDrawAboveAHalf) {
	int tracers = 0;
	for (int i = 0; i < 16; i++) {
		// A copy of the game's generator taken before the shot makes the same draw that the launch
		// will make, without using it up. This holds as long as nothing in spawning, Create or
		// Launch draws a number before the tracer decision; a new draw there would shift the
		// sequence and fail the comparison.
		kuRandom copy = gameLocal.random;
		const bool expected = copy.RandomFloat() > 0.5f;
		kuLoudProjectile* p =
		    Fire({{"tracers", "1"}, {"model_tracer", "tracer.prt"}, {"snd_tracer", "t"}, {"snd_fly", "f"}});
		EXPECT_EQ(p->IsTracer(), expected) << i;
		// The two sounds exclude each other on channel 3, and the launch's sound has to be the
		// last call logged. A sound started after it would break this check.
		EXPECT_EQ(Calls().back(), expected ? "Sound snd_tracer ch=3 vol=0.000" : "Sound snd_fly ch=3 vol=0.000");
		tracers += p->IsTracer() ? 1 : 0;
		delete p;
	}
	// Both outcomes must turn up within the 16 shots, otherwise one side of the comparison above
	// would have gone untested.
	EXPECT_GT(tracers, 0);
	EXPECT_LT(tracers, 16);
}

// ---- flight

TEST_F(ProjectileTest, TheThrusterPushesAlongTheFirstAxisWhileThinkingUntilItsEnd) {
	for (bool thinking : {true, false}) {
		SCOPED_TRACE(thinking);
		kuLoudProjectile* p =
		    Fire({{"mass", "1"}, {"thrust", "100"}, {"thrust_end", "0.1"}, {"fuse", "5"}}, nullptr, kuVec3(0, 0, 1));
		if (thinking) {
			p->BecomeActive(TF_THINK);
		}
		const kuVec3 first = p->GetPhysics()->GetAxis()[0];
		Tick();
		// the first axis row, not the flight direction (third row)
		ExpectVec(p->GetThruster().GetForce(), thinking ? first * 100.0f : vec3_origin);
		// The product of two vectors is their dot product, so this asks whether the body gained
		// speed along the thrust axis. Without TF_THINK the force stays zero although the thrust
		// and its end time are set.
		EXPECT_EQ(p->GetPhysics()->GetLinearVelocity() * first > 0.0f, thinking);
		RunUntil(gameLocal.time + 200);
		const kuVec3 v = p->GetPhysics()->GetLinearVelocity();
		Tick(3);
		ExpectVec(p->GetPhysics()->GetLinearVelocity(), v);  // past the end: no more push
		delete p;
	}
}

TEST_F(ProjectileTest, AProjectileOfASpectatingPlayerGoesOnItsNextThink) {
	kuLoudProjectile* p = Fire({{"fuse", "5"}}, Player());
	Tick();
	ASSERT_TRUE(Alive(p));
	Player()->spectating = true;
	// The first tick above shows that the owner alone is no reason to go. Two more leave room for
	// the think that sees the flag and for a removal carried out in the following frame.
	Tick(2);
	EXPECT_FALSE(Alive(p));
	Player()->spectating = false;
}

TEST_F(ProjectileTest, TheLightIsAddedOnlyWhileProjectileLightsAreOn) {
	for (bool on : {true, false}) {
		SCOPED_TRACE(on);
		g_projectileLights.SetBool(on);
		kuLoudProjectile* p = Make("rocket_light", {{"fuse", "5"}});
		p->Create(nullptr, kuVec3(100, 0, 0), kuVec3(1, 0, 0));
		p->Launch(kuVec3(100, 0, 0), kuVec3(1, 0, 0), vec3_origin);
		Tick();
		// A handle of -1 means that no light is in the world. The light's definition is filled in
		// by Create whatever the setting, so the handle is the thing to test here and not the
		// render light.
		EXPECT_EQ(p->GetLightHandle() != -1, on);
		if (on) {
			// the offset turns with the body
			const kuPhysics* phys = p->GetPhysics();
			ExpectVec(p->GetRenderLight().origin, phys->GetOrigin() + kuVec3(1, 2, 3) * phys->GetAxis());
		}
		delete p;
	}
}

// ---- impact

TEST_F(ProjectileTest, HitsDecideBetweenEndingBouncingAndDetonating) {
	kuProbeEntity* gunner = Spawn<kuProbeEntity>("gunner", Box(kuVec3(0, 0, 0), 8));
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", Box(kuVec3(160, 0, 0), 8));
	kuProbeActor* imp = Spawn<kuProbeActor>("imp", Box(kuVec3(160, 40, 0), 8));
	struct Case {
		const char* what;
		Keys keys;
		kuEntity* hit;
		const char* material;
		float speed;
		bool result;
		std::vector<std::string> calls;
		int state;
	};
	// The world rows use three speeds: 150 is silent, 300 plays at 0.707, the square root of one
	// half, and 500 reaches full volume. The number is matched as text, so a change to the volume
	// curve shows up here.
	const std::string bounce = "Sound snd_bounce ch=0 vol=";
	// The result and the state are separate answers. The owner and the noimpact surface return
	// true but leave the state LAUNCHED, and just the crate row reaches EXPLODED.
	// detonate_on_world doesn't cover actors, so the imp is passed over, and without the bounce
	// sound too, although the key is set and the speed would be enough. A snd_ricochet key
	// replaces the bounce sound and leaves the volume untouched.
	const Case cases[] = {
	    {"the owner", {{"detonate_on_world", "1"}}, gunner, nullptr, 300, true, {}, kuProjectile::LAUNCHED},
	    {"world, no detonation, 300",
	     {{"snd_bounce", "b"}},
	     nullptr,
	     nullptr,
	     300,
	     false,
	     {bounce + "0.707"},
	     kuProjectile::LAUNCHED},
	    {"world, no detonation, 500",
	     {{"snd_bounce", "b"}},
	     nullptr,
	     nullptr,
	     500,
	     false,
	     {bounce + "1.000"},
	     kuProjectile::LAUNCHED},
	    {"world, no detonation, 150", {{"snd_bounce", "b"}}, nullptr, nullptr, 150, false, {}, kuProjectile::LAUNCHED},
	    {"ricochet sound",
	     {{"snd_bounce", "b"}, {"snd_ricochet", "r"}},
	     nullptr,
	     nullptr,
	     300,
	     false,
	     {"Sound snd_ricochet ch=7 vol=0.000"},
	     kuProjectile::LAUNCHED},
	    {"actor, no detonation on actors",
	     {{"detonate_on_world", "1"}, {"snd_bounce", "b"}},
	     imp,
	     nullptr,
	     300,
	     false,
	     {},
	     kuProjectile::LAUNCHED},
	    {"noimpact surface",
	     {{"detonate_on_world", "1"}},
	     nullptr,
	     "textures/ptest/noimpact",
	     300,
	     true,
	     {},
	     kuProjectile::LAUNCHED},
	    {"an entity, detonating",
	     {{"detonate_on_world", "1"}, {"def_damage", "damage_hit"}, {"push", "50"}, {"snd_explode", "e"}},
	     crate,
	     nullptr,
	     300,
	     true,
	     {"Impulse crate by=shot_p id=0 point=152 0 0 impulse=50 0 0",
	      "Damage crate inflictor=shot_p attacker=gunner dir=1 0 0 def=damage_hit scale=1 loc=-1",
	      "Sound snd_explode ch=3 vol=0.000"},
	     kuProjectile::EXPLODED},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuLoudProjectile* p = Fire(c.keys, gunner);
		// The log quotes entity names, so the projectile gets a fixed one. Clearing the calls
		// afterwards drops whatever the launch logged and leaves just those of the hit.
		p->SetName("shot_p");
		Calls().clear();
		const bool result = p->Collide(Hit(c.hit, c.material), kuVec3(c.speed, 0, 0));
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(Calls(), c.calls);
		EXPECT_EQ(p->GetProjectileState(), c.state);
		delete p;
	}
}

TEST_F(ProjectileTest, ANoImpactSurfaceRemovesTheProjectileAtOnce) {
	// With a fuse of 5 s still running, being gone after a single tick can come from nothing but
	// the surface hit.
	kuLoudProjectile* p = Fire({{"detonate_on_world", "1"}, {"fuse", "5"}});
	EXPECT_TRUE(p->Collide(Hit(nullptr, "textures/ptest/noimpact"), kuVec3(300, 0, 0)));
	Tick();
	EXPECT_FALSE(Alive(p));
}

TEST_F(ProjectileTest, TheImpactSoundAndDecalFollowTheSurface) {
	struct Case {
		const char* material;
		std::string shader;
		std::string decal;
	};
	// Sound and decal are looked up separately. For stone both have their own key, snd_stone and
	// mtr_detonate_stone. For the ricochet surface neither exists, so the sound falls back to
	// snd_metal, although snd_impact is set as well, and the decal to plain mtr_detonate.
	const Case cases[] = {
	    {nullptr, "probe_metal", "textures/decals/probe_mark"},  // no material counts as metal
	    {"textures/ptest/stone", "probe_stone", "textures/decals/probe_stone"},
	    // no sound of the surface: the metal one comes before the plain impact
	    {"textures/ptest/ricochet", "probe_metal", "textures/decals/probe_mark"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.material != nullptr ? c.material : "none");
		kuLoudProjectile* p = Fire({{"detonate_on_world", "1"},
		                            {"impact_damage_effect", "1"},
		                            {"snd_metal", "probe_metal"},
		                            {"snd_stone", "probe_stone"},
		                            {"snd_impact", "probe_impact"},
		                            {"mtr_detonate", "textures/decals/probe_mark"},
		                            {"mtr_detonate_stone", "textures/decals/probe_stone"},
		                            {"decal_size", "10"}});
		kuProbeEntity* wall = Spawn<kuProbeEntity>("wall", Box(kuVec3(160, 0, 0), 8));
		Calls().clear();
		room.decals.clear();
		EXPECT_TRUE(p->Collide(Hit(wall, c.material), kuVec3(300, 0, 0)));
		EXPECT_EQ(CountOf("Shader " + c.shader + " ch=3"), 1);
		ASSERT_EQ(room.decals.size(), 1u);
		EXPECT_EQ(room.decals[0].material, c.decal);
		delete p;
		delete wall;
	}
}

TEST_F(ProjectileTest, AShotWithoutAFuseThatHitsInItsLaunchStepStaysEndedAndHitsOnce) {
	Tick();  // a frame of time behind the game, as a weapon's shot has
	// the world is hit half-way along every step, so the one step the launch runs ends the shot
	collision.sweepFraction = 0.5f;
	Calls().clear();
	// No fuse is given, so the launch runs its own physics step and the hit happens inside Fire,
	// before it returns. The check below guards the order of work in Launch: setting LAUNCHED
	// after that step would bring an exploded shot back to life and let it hit again.
	kuLoudProjectile* p = Fire({{"detonate_on_world", "1"}, {"snd_explode", "e"}, {"velocity", "800 0 0"}});
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::EXPLODED) << "the launch ends as the hit left it";
	EXPECT_EQ(CountOf("Sound snd_explode"), 1);
	RunUntil(gameLocal.time + 200);
	EXPECT_EQ(CountOf("Sound snd_explode"), 1) << "an ended shot hits nothing more";
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::EXPLODED);
	collision.sweepFraction = 1.0f;
}

TEST_F(ProjectileTest, AnExplosionHappensOnceWithItsSplashAndSparesTheEntityHitDirectly) {
	kuProbeEntity* gunner = Spawn<kuProbeEntity>("gunner", Box(kuVec3(0, 0, 0), 8));
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", Box(kuVec3(160, 0, 0), 8));
	// The splash starts at (148, 0, 0) with a radius of 64. This entity is about 30 units away and
	// gets damaged, and the gunner at 148 units is out of reach. The crate lies within the radius
	// as well, so a single damage line for it proves that the direct target is left out of the
	// splash.
	Spawn<kuProbeEntity>("near", Box(kuVec3(150, 30, 0), 8));
	kuLoudProjectile* p = Fire({{"detonate_on_world", "1"},
	                            {"def_damage", "damage_hit"},
	                            {"def_splash_damage", "damage_splash"},
	                            {"snd_explode", "e"},
	                            {"fuse", "5"}},
	                           gunner);
	p->SetName("rocket");
	Calls().clear();
	EXPECT_TRUE(p->Collide(Hit(crate), kuVec3(300, 0, 0)));
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::EXPLODED);
	EXPECT_TRUE(p->IsHidden());
	EXPECT_FALSE(p->flags.takeDamage);
	EXPECT_EQ(CountOf("Damage crate"), 1);  // the direct hit only
	EXPECT_EQ(CountOf("Damage near inflictor=rocket attacker=gunner"), 1);
	EXPECT_EQ(CountOf("Sound snd_explode"), 1);
	ExpectVec(p->GetPhysics()->GetOrigin(), kuVec3(148, 0, 0));  // end + 2 x the normal

	// a second explosion, collision or fuse does nothing
	Calls().clear();
	// Each of the three ways to end a flight is tried on a projectile that has already exploded.
	// Collide still returns true, so a moving body would stop, but no damage and no sound may
	// follow and the state must not turn into FIZZLED.
	p->Explode(Hit(crate), nullptr);
	EXPECT_TRUE(p->Collide(Hit(crate), kuVec3(300, 0, 0)));
	p->Fizzle();
	EXPECT_EQ(CountOf("Damage"), 0);
	EXPECT_EQ(CountOf("Sound"), 0);
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::EXPLODED);
}

TEST_F(ProjectileTest, ADelayedSplashKeepsTheProjectileUntilItRuns) {
	Spawn<kuProbeEntity>("near", Box(kuVec3(150, 30, 0), 8));
	kuLoudProjectile* p = Fire(
	    {{"detonate_on_world", "1"}, {"def_splash_damage", "damage_splash"}, {"delay_splash", "2"}, {"fuse", "9"}});
	const int t = gameLocal.time;
	Calls().clear();
	p->Collide(Hit(nullptr), kuVec3(300, 0, 0));
	EXPECT_EQ(CountOf("Damage near"), 0);
	// The delay of 2 s is bracketed: at 1980 ms nothing may have happened, and by 2040 ms the
	// splash must have run exactly once. The projectile has to outlive the delay because it is the
	// one that deals the splash, so its removal moves to 100 ms after it.
	RunUntil(t + 1980);
	EXPECT_EQ(CountOf("Damage near"), 0);
	RunUntil(t + 2040);
	EXPECT_EQ(CountOf("Damage near"), 1);
	EXPECT_TRUE(Alive(p));  // 2100 ms, not the 1500 of the default
	const int at = RemovedAt(p, t + 3000);
	EXPECT_GE(at - t, 2100);
	EXPECT_LE(at - t, 2120);
}

TEST_F(ProjectileTest, TheExplosionLightFadesToBlackOverItsTime) {
	kuLoudProjectile* p = Fire({{"detonate_on_world", "1"},
	                            {"mtr_explode_light_shader", "lights/probe"},
	                            {"explode_light_radius", "100"},
	                            {"explode_light_color", "1 0.5 0.25"},
	                            {"explode_light_fadetime", "0.5"},
	                            {"fuse", "9"}});
	p->Collide(Hit(nullptr), kuVec3(300, 0, 0));
	const int start = p->GetLightFadeStart();
	EXPECT_EQ(start, gameLocal.time);
	EXPECT_GE(p->GetLightFadeEnd() - start, 500);  // up to the next whole frame
	EXPECT_LE(p->GetLightFadeEnd() - start, 517);
	Tick();
	EXPECT_NE(p->GetLightHandle(), -1);  // added at full colour, faded from the next tick
	Tick();
	// Each colour is its starting value times the share of the fade still left. With 250 of 500 ms
	// gone, red would be 0.5, green 0.25 and blue 0.125. The divisor is the rounded fade time and
	// not the 500 ms of the definition, which would give a slightly different colour.
	const float frac = static_cast<float>(gameLocal.time - start) / (p->GetLightFadeEnd() - start);
	EXPECT_NEAR(p->GetRenderLight().materialParms[0], 1.0f - frac, 1e-4f);
	EXPECT_NEAR(p->GetRenderLight().materialParms[1], 0.5f * (1.0f - frac), 1e-4f);
	// RunUntil may stop a little past the end, so the colour must stay at zero there and not go
	// negative.
	RunUntil(p->GetLightFadeEnd());
	EXPECT_FLOAT_EQ(p->GetRenderLight().materialParms[0], 0.0f);
}

TEST_F(ProjectileTest, DebrisAndShrapnelCountsAreDrawnBelowTheDefinitionsBound) {
	for (const char* count : {"1", "5"}) {
		SCOPED_TRACE(count);
		kuLoudProjectile* p = Fire({{"detonate_on_world", "1"}, {"debris_count", count}, {"fuse", "9"}});
		const int before = Count(kuDebris::Type);
		// the same draws as the explosion: a count, then three per piece
		kuRandom copy = gameLocal.random;
		const int n = atoi(count);
		// The mask keeps the draw between 0 and 32767, and the remainder by n is then 0 to n - 1.
		// A debris_count of 1 therefore gives no pieces at all, and 5 gives at most 4. A draw of
		// 13 with a count of 5 means 3 pieces, after which nine numbers are skipped to reach the
		// shrapnel draw.
		const int debris = (copy.RandomInt() & 0x7fff) % n;
		for (int i = 0; i < 3 * debris; i++) {
			copy.RandomInt();
		}
		const int shrapnel = (copy.RandomInt() & 0x7fff) % n;
		p->Collide(Hit(nullptr), kuVec3(300, 0, 0));
		// The difference is used because pieces from the previous round are still alive: no tick
		// runs in this test, so their fuses don't burn down.
		EXPECT_EQ(Count(kuDebris::Type) - before, debris + shrapnel);
		if (n == 1) {
			EXPECT_EQ(debris + shrapnel, 0);
		}
		delete p;
	}
}

TEST_F(ProjectileTest, DebrisThatCannotSpawnIsSkippedAndAnotherClassIsAnError) {
	// the debris definition names a class that is no debris for this test
	kuDict* def = const_cast<kuDict*>(gameLocal.FindEntityDefDict("projectile_debris", false));
	ASSERT_NE(def, nullptr);
	// This changes the game's shared definition, not a copy, so it is put back below before the
	// last check. Error catches the exception, which makes sure that the restoring line is
	// reached.
	def->Set("spawnclass", "kuProbeEntity");
	kuLoudProjectile* p = Fire({{"detonate_on_world", "1"}, {"debris_count", "100"}, {"fuse", "9"}});
	kuRandom copy = gameLocal.random;
	// A draw of zero would spawn nothing and raise no error, so the test first makes sure that at
	// least one piece is due.
	ASSERT_GT((copy.RandomInt() & 0x7fff) % 100, 0);
	EXPECT_EQ(Error([&] { p->Collide(Hit(nullptr), kuVec3(300, 0, 0)); }), "'projectile_debris' is not an kuDebris");
	def->Set("spawnclass", "kuDebris");
	EXPECT_EQ(Count(kuProbeEntity::Type), 0);  // the wrong piece is not left behind
}

TEST_F(ProjectileTest, AFullEntityTableSkipsDebrisWithAWarningInsteadOfEndingTheMap) {
	kuLoudProjectile* p = Fire({{"detonate_on_world", "1"}, {"debris_count", "100"}, {"fuse", "9"}});
	kuRandom copy = gameLocal.random;
	ASSERT_GT((copy.RandomInt() & 0x7fff) % 100, 0);
	// fill every free slot
	std::vector<kuEntity*> fillers;
	// The projectile was fired before this loop, so it has its slot already. From here on each
	// spawn attempt of the explosion fails, which must end in a warning while the explosion itself
	// still completes.
	while (GameHasFreeEntitySlot(false)) {
		fillers.push_back(gameLocal.SpawnEntityType(kuProbeEntity::Type, nullptr, false));
	}
	testCommon.Clear();
	EXPECT_EQ(Error([&] { p->Collide(Hit(nullptr), kuVec3(300, 0, 0)); }), "<no error>");
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::EXPLODED);
	bool warned = false;
	for (const std::string& w : testCommon.warnings) {
		warned = warned || w.find("'projectile_debris' did not spawn") != std::string::npos ||
		         w.find("'projectile_shrapnel' did not spawn") != std::string::npos;
	}
	EXPECT_TRUE(warned);
	for (kuEntity* e : fillers) {
		// The fillers are freed by hand to give the entity slots back before the fixture is torn
		// down.
		delete e;
	}
}

TEST_F(ProjectileTest, ADirectKillCountsForTheOwnerAndTheCountIsClearedAfterTheHit) {
	kuProbeActor* imp = Spawn<kuProbeActor>("imp", Box(kuVec3(160, 0, 0), 8));
	imp->health = 5;
	imp->damageTaken = 10;
	kuLoudProjectile* p =
	    Fire({{"detonate_on_world", "1"}, {"detonate_on_actor", "1"}, {"def_damage", "damage_hit"}, {"fuse", "9"}},
	         Player());
	Player()->numProjectileKills = 0;
	// The hit count is compared with its value before the shot, because it grows over the player's
	// shots. The kill count is set to zero instead, as it covers one projectile at a time.
	const int hits = Player()->numProjectileHits;
	EXPECT_TRUE(p->Collide(Hit(imp), kuVec3(300, 0, 0)));
	EXPECT_EQ(Player()->numProjectileHits, hits + 1);
	EXPECT_EQ(Player()->numProjectileKills, 0);  // counted, then cleared for the next projectile
	EXPECT_EQ(CountOf("Damage imp inflictor=- attacker=player1"), 0);
	EXPECT_EQ(CountOf("Damage imp"), 1);
}

// The engine core of a match's host.
class HostCommon : public kuTestCommon {
public:
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return true; }
};

TEST_F(ProjectileTest, TwoKillsByOneRocketInAMatchEarnItsOwnerTheAchievement) {
	// the owner is the player of this machine, whose profile the lobby finds
	kuNet::SessionStandIn standIn;
	kuNet::Session& net = standIn.net;
	net.lobby.AddUser(1, "host", -1);
	net.signIn.user.localUserHandle = 1;
	gameLocal.clientLobbyUsers[0] = net.lobby.users[0].id;
	// The achievement goes to the local user that the player's manager finds through the lobby, so
	// a broken set-up is caught here and not mistaken for an unlock that failed to come.
	ASSERT_EQ(Player()->achievementManager.GetLocalUser(), &net.signIn.user);
	struct Case {
		const char* what;
		bool match;
		const char* name;
		bool splashKills;
		bool earned;
	};
	// Each of the first three rows takes away one condition: the second victim, the rocket's name,
	// or the match. Just the last row has all of them. The number after "projectile_rocket_"
	// differs from row to row and doesn't matter.
	const Case cases[] = {
	    {"one kill", true, "projectile_rocket_1", false, false},
	    {"two kills by another projectile", true, "projectile_bullet_1", true, false},
	    {"two kills outside a match", false, "projectile_rocket_2", true, false},
	    {"the hit and the splash each kill", true, "projectile_rocket_3", true, true},
	};
	HostCommon host;
	kuCommon* previous = ::common;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		net.achievements.calls.clear();
		net.signIn.user.profile.SetDefaults();
		Player()->achievementManager.counts[50] = 0;
		// The first victim dies by def_damage and the second by the splash, since it is about 30
		// units from the explosion and the radius is 64. With health 5 and damageTaken 10 a hit is
		// fatal; a health of 100 lets the second one survive. Both kills must be counted before
		// the explosion clears the number.
		kuProbeActor* hit = Spawn<kuProbeActor>("hit", Box(kuVec3(160, 0, 0), 8));
		hit->health = 5;
		hit->damageTaken = 10;
		kuProbeActor* near = Spawn<kuProbeActor>("near", Box(kuVec3(150, 30, 0), 8));
		near->health = c.splashKills ? 5 : 100;
		near->damageTaken = 10;
		kuLoudProjectile* p = Fire({{"detonate_on_world", "1"},
		                            {"detonate_on_actor", "1"},
		                            {"def_damage", "damage_hit"},
		                            {"def_splash_damage", "damage_splash"},
		                            {"fuse", "9"}},
		                           Player());
		p->SetName(c.name);
		if (c.match) {
			::common = &host;
			// The engine is reached through two pointers, the global one and the library's, and
			// both must point to the host for the hit to see a match. They are swapped just around
			// Collide, so that spawning and firing run with the usual engine core.
			kuLib::common = &host;
		}
		const std::string error = Error([&] { p->Collide(Hit(hit), kuVec3(300, 0, 0)); });
		::common = previous;
		// Both pointers go back before the assertion that follows. A failed ASSERT leaves the
		// function at once, and they would then point to the destroyed local host.
		kuLib::common = previous;
		ASSERT_EQ(error, "<no error>");
		EXPECT_LE(hit->health, 0);
		EXPECT_EQ(near->health <= 0, c.splashKills);
		EXPECT_EQ(net.achievements.calls,
		          c.earned ? std::vector<std::string>{"unlock 50"} : std::vector<std::string>{});
		EXPECT_EQ(Player()->numProjectileKills, 0) << "counted afresh for the next projectile";
		delete p;
		delete hit;
		delete near;
	}
}

TEST_F(ProjectileTest, FizzlingEndsQuietlyAndAPendingFuseStillPlaysItsEffect) {
	kuLoudProjectile* p =
	    Fire({{"fuse", "0.2"}, {"detonate_on_fuse", "1"}, {"snd_fizzle", "f"}, {"snd_impact", "probe_impact"}});
	const int t = gameLocal.time;
	Calls().clear();
	p->Fizzle();
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::FIZZLED);
	EXPECT_EQ(Calls(), std::vector<std::string>{"Sound snd_fizzle ch=3 vol=0.000"});
	// the fuse's explosion is refused, but its impact effect plays
	RunUntil(t + 220);
	EXPECT_EQ(CountOf("Shader probe_impact"), 1);
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::FIZZLED);
	const int at = RemovedAt(p, t + 3000);
	// The removal counts from the fizzle, not from the fuse. Had the fuse event at 200 ms started
	// the wait again, the projectile would stay until about 1700 ms and miss the upper bound.
	EXPECT_GE(at - t, 1500);
	EXPECT_LE(at - t, 1520);
}

TEST_F(ProjectileTest, TouchExplodesUnlessTheToucherIsTheOwnerOrATeamFlag) {
	kuProbeEntity* gunner = Spawn<kuProbeEntity>("gunner", Box(kuVec3(0, 0, 0), 8));
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", Box(kuVec3(160, 0, 0), 8));
	kuEntity* flag = gameLocal.SpawnEntityType(kuItemTeam::Type, nullptr, false);
	struct Case {
		kuEntity* toucher;
		int state;
	};
	const Case cases[] = {
	    {gunner, kuProjectile::LAUNCHED}, {flag, kuProjectile::LAUNCHED}, {crate, kuProjectile::EXPLODED}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.toucher->GetName());
		kuLoudProjectile* p = Fire({{"fuse", "9"}}, gunner);
		trace_s t = Hit(c.toucher);
		// The event is sent directly, so neither movement nor clipping decides whether a touch
		// happens. No detonate key is set either, which shows that a touch explodes the projectile
		// without asking for one.
		p->ProcessEvent(&EV_Touch, c.toucher, &t);
		EXPECT_EQ(p->GetProjectileState(), c.state);
		delete p;
	}
	delete flag;
}

TEST_F(ProjectileTest, ACaughtProjectileChangesOwnerAndTakesTheSuffixedDamageWhenItExists) {
	kuProbeEntity* gunner = Spawn<kuProbeEntity>("gunner", Box(kuVec3(0, 0, 0), 8));
	kuLoudProjectile* p = Fire({{"def_damage", "damage_hit"}, {"fuse", "9"}}, gunner);
	p->CatchProjectile(Player(), "_nosuch");
	// The owner is kept twice, in the projectile and in its clip model, and both must change
	// together. The owner changes even when no damage definition with the suffix exists.
	EXPECT_EQ(p->GetOwner(), Player());
	EXPECT_EQ(p->GetRigidBody().GetClipModel()->GetOwner(), Player());
	EXPECT_STREQ(p->spawnArgs.GetString("def_damage"), "damage_hit");
	// The suffix is added to the current def_damage: "damage_hit" and "_catch" give a definition
	// that exists, so the key is rewritten. "damage_hit_nosuch" doesn't exist, and the earlier
	// catch therefore left the key as it was.
	p->CatchProjectile(Player(), "_catch");
	EXPECT_STREQ(p->spawnArgs.GetString("def_damage"), "damage_hit_catch");
}

TEST_F(ProjectileTest, TheScriptEventsCreateLaunchAndReportTheState) {
	kuLoudProjectile* p = Make("shot", {{"fuse", "9"}, {"velocity", "10 0 0"}, {"gravity", "0"}});
	p->ProcessEvent(&EV_CreateProjectile, static_cast<kuEntity*>(Player()), kuVec3(1, 2, 3), kuVec3(0, 1, 0));
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::CREATED);
	EXPECT_EQ(p->GetOwner(), Player());
	p->ProcessEvent(&EV_LaunchProjectile, kuVec3(1, 2, 3), kuVec3(0, 1, 0), kuVec3(0, 0, 5));
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::LAUNCHED);
	// The velocity of 10 is turned along the given direction (0, 1, 0), and the push of 5 is added
	// in world space, just as with a direct call to Launch.
	ExpectVec(p->GetPhysics()->GetLinearVelocity(), kuVec3(0, 10, 5));
	p->ProcessEvent(&EV_SetGravity, 50.0f);
	ExpectVec(p->GetRigidBody().GetGravity(), kuVec3(0, 0, -50));
}

// ---- debris

TEST_F(ProjectileTest, DebrisWithoutAFuseIsGoneAfterItsFirstStep) {
	kuLoudDebris* d = Make<kuLoudDebris>("debris_nofuse");
	d->Create(nullptr, kuVec3(0, 0, 50), mat3_identity);
	d->Launch();
	EXPECT_TRUE(d->IsLaunched());
	// A single tick is enough. Unlike a projectile without a fuse, which stays for its remove
	// time, debris without one goes right after its step.
	Tick();
	EXPECT_FALSE(Alive(d));
}

TEST_F(ProjectileTest, DebrisPlaysOneBounceSoundAndEndsOnItsFuse) {
	kuLoudDebris* d = Make<kuLoudDebris>("debris_piece");
	d->Create(Player(), kuVec3(0, 0, 50), mat3_identity);
	EXPECT_EQ(d->GetPhysics()->GetContents(), 0);
	EXPECT_TRUE(d->noGrab);
	d->Launch();
	EXPECT_EQ(d->GetRigidBody().GetClipMask(), 0x21);
	EXPECT_EQ(d->GetRigidBody().GetClipModel()->GetOwner(), Player());
	Calls().clear();
	for (int i = 0; i < 3; i++) {
		// Debris returns false from a hit, so the body keeps moving and can bounce again, while
		// the sound is spent by the first of the three hits. It is logged as a shader, whereas the
		// fizzle sound below is logged by its key.
		EXPECT_FALSE(d->Collide(Hit(nullptr), kuVec3(0, 0, -100)));
	}
	EXPECT_EQ(Calls(), std::vector<std::string>{"Shader probe_bounce ch=3"});
	const int t = gameLocal.time;
	Calls().clear();
	const int at = RemovedAt(d, t + 3000);
	// No tick has run since the launch, so t is also the launch time. The piece goes when its fuse
	// of 1 s ends, with no further remove time as a projectile would have, and it plays the fizzle
	// sound on the way out.
	EXPECT_GE(at - t, 1000);
	EXPECT_LE(at - t, 1020);
	EXPECT_EQ(CountOf("Sound snd_fizzle"), 1);
}

TEST_F(ProjectileTest, AnEndedPieceIgnoresAnotherFizzleOrExplosion) {
	kuLoudDebris* d = Make<kuLoudDebris>("debris_piece");
	d->Create(nullptr, kuVec3(0, 0, 50), mat3_identity);
	d->Launch();
	Calls().clear();
	d->Explode();
	EXPECT_TRUE(d->IsHidden());
	d->Fizzle();
	d->Explode();
	// Comparing the whole log, and not just a count, shows that the later Fizzle and the second
	// Explode added nothing of any kind.
	EXPECT_EQ(Calls(), std::vector<std::string>{"Sound snd_explode ch=3"});
}

TEST_F(ProjectileTest, RandomVelocityScalesEachComponentByItsOwnDraw) {
	kuLoudDebris* d = Make<kuLoudDebris>("debris_piece", {{"velocity", "100 100 100"}, {"random_velocity", "1"}});
	d->Create(nullptr, kuVec3(0, 0, 50), mat3_identity);
	// The copy is taken right before the launch and draws in the order x, y, z. Each draw plus 0.5
	// is a factor between 0.5 and 1.5, so a draw of 0.25 turns 100 into 75. The identity axis
	// keeps the components where they are, so each can be compared with its own factor.
	kuRandom copy = gameLocal.random;
	const float x = copy.RandomFloat() + 0.5f;
	const float y = copy.RandomFloat() + 0.5f;
	const float z = copy.RandomFloat() + 0.5f;
	d->Launch();
	ExpectVec(d->GetRigidBody().GetLinearVelocity(), kuVec3(100 * x, 100 * y, 100 * z), 1e-2f);
	// If all three factors were equal, a launch that used one draw for the whole vector would pass
	// as well.
	EXPECT_FALSE(x == y && y == z);
}

TEST_F(ProjectileTest, DebrisWithoutMassIsAGameError) {
	kuLoudDebris* d = Make<kuLoudDebris>("debris_nomass");
	d->Create(nullptr, vec3_origin, mat3_identity);
	// A missing mass key counts as zero, so it raises the same message as a projectile with an
	// explicit mass of 0.
	EXPECT_EQ(Error([&] { d->Launch(); }), "Invalid mass on 'debris_nomass'\n");
}

}  // namespace

namespace {

// Deletes the projectiles, debris and emitters a run left, also when an allocation failed half-way.
struct Leftovers {
	~Leftovers() {
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr;) {
			// The next entity is read before the delete, because the list node lives inside the
			// entity and is gone with it.
			kuEntity* next = ent->spawnNode.Next();
			if (ent->IsType(kuProjectile::Type) || ent->IsType(kuDebris::Type)) {
				delete ent;
			}
			ent = next;
		}
	}
};

TEST_F(ProjectileTest, AFlightAndExplosionSurviveEveryAllocationFailureAndLeakNothing) {
	Spawn<kuProbeEntity>("near", Box(kuVec3(150, 30, 0), 8));
	const kuRandom seed = gameLocal.random;
	auto run = [&] {
		// Declared first, so it is destroyed last, and also when an exception leaves the lambda
		// early. The entity called "near" is spawned outside and survives the runs.
		Leftovers leftovers;
		gameLocal.random = seed;  // the same debris every run
		kuLoudProjectile* p = Fire({{"detonate_on_world", "1"},
		                            {"def_splash_damage", "damage_splash"},
		                            {"mtr_explode_light_shader", "lights/probe"},
		                            {"explode_light_radius", "50"},
		                            {"smoke_fly", "probe_smoke"},
		                            {"debris_count", "6"},
		                            {"fuse", "9"}});
		// Thinking once before and once after the hit takes the run through the flight as well as
		// through the ended state with its explosion light.
		p->Think();
		p->Collide(Hit(nullptr), kuVec3(300, 0, 0));
		p->Think();
		return p->GetProjectileState() == kuProjectile::EXPLODED;
	};
	ExpectFailingAllocationsLeaveNothing(run);
}

TEST_F(ProjectileTest, TheConsoleSpawnsAProjectileInFrontOfThePlayerAndRemovesIt) {
	Player()->viewAngles = kuAngles(0, 90, 0);
	testCommon.prints.clear();
	cmdSystem->ExecuteCommandText("spawn shot name console_shot\n");
	kuEntity* ent = gameLocal.FindEntity("console_shot");
	ASSERT_NE(ent, nullptr);
	ASSERT_TRUE(ent->IsType(kuProjectile::Type));
	kuProjectile* p = static_cast<kuProjectile*>(ent);
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::SPAWNED);
	EXPECT_EQ(p->GetPhysics(), &p->GetRigidBody());
	// With a yaw of 90 the player looks along +y, so the 80 units in front end up in y and not in
	// x. The projectile is spawned but neither created nor launched, hence the state SPAWNED, no
	// contents and no movement during the tick.
	ExpectVec(p->GetPhysics()->GetOrigin(), kuVec3(0, 80, 1));  // 80 in front, one up
	EXPECT_EQ(p->GetPhysics()->GetContents(), 0);
	Tick();
	ExpectVec(p->GetPhysics()->GetOrigin(), kuVec3(0, 80, 1));  // at rest until launched

	cmdSystem->ExecuteCommandText("remove console_shot\n");
	EXPECT_EQ(gameLocal.FindEntity("console_shot"), nullptr);
	EXPECT_FALSE(Alive(p));
}

// The world all water.
class WaterCollision : public kuProbe::Collision {
public:
	int Contents(const kuVec3&, const kuTraceModel*, const kuMat3&, int contentMask, int, const kuVec3&,
	             const kuMat3&) override {
		// Returns just the part of the question that concerns water, so a query that doesn't ask
		// for water finds nothing anywhere. Otherwise it behaves like the base class.
		return contentMask & CONTENTS_WATER;
	}
};

TEST_F(ProjectileTest, AnExplosionInWaterSplashesAndAChaingunBulletShowsOnlyTheSplash) {
	WaterCollision water;
	collisionModelManager = &water;
	struct Case {
		const char* damage;
		bool model;
	};
	for (const Case& c : {Case{"damage_hit", true}, Case{"damage_bullet_chaingun", false}}) {
		SCOPED_TRACE(c.damage);
		kuLoudProjectile* p =
		    Fire({{"detonate_on_world", "1"}, {"model_detonate", "boom.prt"}, {"def_damage", c.damage}, {"fuse", "9"}});
		const int emitters = Count(kuFuncEmitter::Type);
		p->Collide(Hit(nullptr), kuVec3(300, 0, 0));
		// The first case leaves its splash emitter behind when its projectile is deleted, so the
		// count is taken afresh each round: 0 becomes 1, then 1 becomes 2. The projectile stays
		// visible when it shows the detonation model and is hidden for the chaingun bullet, which
		// has the model key too but doesn't use it.
		EXPECT_EQ(Count(kuFuncEmitter::Type), emitters + 1);
		EXPECT_EQ(p->IsHidden(), !c.model);
		delete p;
	}
	// each splash goes after 1500 ms
	const int t = gameLocal.time;
	// Both splashes started at the same game time, as no tick ran between the cases, so one wait
	// covers the two. The limit of 3000 ms keeps the loop from running on if one should stay.
	while (Count(kuFuncEmitter::Type) > 0 && gameLocal.time < t + 3000) {
		Tick();
	}
	EXPECT_GE(gameLocal.time - t, 1500);
	EXPECT_LE(gameLocal.time - t, 1520);
	// The global pointer must leave the local object before the function returns, or the tear-down
	// would call into a destroyed collision manager.
	collisionModelManager = &collision;
}

TEST_F(ProjectileTest, SaveRecordsRestoreTheFlightAndAddTheLightAfresh) {
	kuProbeEntity* gunner = Spawn<kuProbeEntity>("gunner", Box(kuVec3(0, 0, 0), 8));
	kuLoudProjectile* p = Make(
	    "rocket_light",
	    {{"fuse", "9"}, {"velocity", "100 0 0"}, {"thrust", "3"}, {"thrust_end", "2"}, {"random_shader_spin", "1"}});
	p->Create(gunner, kuVec3(100, 0, 0), kuVec3(0, 1, 0));
	p->Launch(kuVec3(100, 0, 0), kuVec3(0, 1, 0), vec3_origin, 0.0f, 1.0f, 2.0f);
	// The light is added by thinking, not by the launch, so a couple of ticks are needed before
	// there is a handle to compare with.
	Tick(2);
	ASSERT_NE(p->GetLightHandle(), -1);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// The class is named in the call, so exactly the kuProjectile record is written and the
		// plain kuProjectile below can read it back. The object list comes first because the
		// record refers to other entities, such as the owner; the reader creates those objects in
		// the same order before it restores.
		p->kuProjectile::Save(&save);
	});
	try {
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuProjectile copy;
		// The spawn arguments are handed over by hand before Restore, since the copy was built
		// directly and not spawned from a definition.
		copy.spawnArgs.Copy(p->spawnArgs);
		copy.kuProjectile::Restore(&restore);
		EXPECT_EQ(copy.GetProjectileState(), kuProjectile::LAUNCHED);
		EXPECT_FLOAT_EQ(copy.GetThrust(), 3.0f);
		EXPECT_EQ(copy.GetThrustEndTime(), p->GetThrustEndTime());
		EXPECT_FLOAT_EQ(copy.GetDamagePower(), 2.0f);
		EXPECT_EQ(copy.GetPhysics(), &copy.GetRigidBody());
		ExpectVec(copy.GetRigidBody().GetOrigin(), p->GetRigidBody().GetOrigin());
		ExpectVec(copy.GetRigidBody().GetLinearVelocity(), p->GetRigidBody().GetLinearVelocity());
		EXPECT_EQ(copy.GetThruster().GetPhysics(), &copy.GetRigidBody());
		EXPECT_NE(copy.GetLightHandle(), -1);  // added to the world afresh
		ExpectVec(copy.GetRenderLight().pointRadius, kuVec3(32, 32, 32));
		// The restored copy is a local object with a light of its own in the world, which is taken
		// out here while the copy still exists.
		copy.FreeLightDef();
	} catch (const kuException& e) {
		FAIL() << e.GetError();
	}
}

TEST_F(ProjectileTest, ASavedStateOutsideTheFiveIsARestoreError) {
	kuLoudProjectile* p = Fire({{"fuse", "9"}});
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		p->kuProjectile::Save(&save);
	});
	std::vector<unsigned char> bytes(
	    reinterpret_cast<const unsigned char*>(files.state.GetDataPtr()),
	    reinterpret_cast<const unsigned char*>(files.state.GetDataPtr()) + files.state.Length());
	// big-endian, as the save writes them: the state 2, then the damage power 1.0
	const unsigned char pattern[8] = {0, 0, 0, 2, 0x3f, 0x80, 0, 0};
	// The first match is used and a missing one fails the test, so a changed record layout doesn't
	// lead to some other byte being altered. The pattern depends on the default damage power of
	// 1.0 that Fire launches with.
	size_t at = std::string::npos;
	for (size_t i = 0; i + 8 <= bytes.size(); i++) {
		if (at == std::string::npos && memcmp(&bytes[i], pattern, 8) == 0) {
			at = i;
		}
	}
	ASSERT_NE(at, std::string::npos);
	// In big-endian order the fourth byte is the lowest, so writing 7 there turns the state from 2
	// into 7 and leaves the rest of the record as it was.
	bytes[at + 3] = 7;
	files.SetState(bytes);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuProjectile copy;
	EXPECT_EQ(Error([&] { copy.kuProjectile::Restore(&restore); }), "kuProjectile::Restore: invalid state 7");
}

}  // namespace
