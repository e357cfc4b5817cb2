// Splats, projectile shooters, smoke and text entities on a running map whose world records decals, text and
// arrows and whose sounds are logged: what activation switches, when shots, decals and passes come, and the
// fields a save brings back.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclParticle.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/LoggingSounds.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"
#include "game/world/SmokeParticles.h"
#include "game/world/Sound.h"
#include "renderer/materials/Material.h"

namespace {

using namespace kuBoxGame;

// The times matter to the tests: one pass of "puff" lasts 0.5 s, which the smoke test outwaits
// with 600 ms, and the fuse of 60 s keeps a "shot" alive longer than any shooter test runs.
// "not_a_shot" is a valid entity of the wrong class.
class MiscEnvironment : public Environment {
public:
	void SetUp() override {
		WriteFile("def/misctest.def",
		          "entityDef func_splat { \"spawnclass\" \"kuFuncSplat\" }\n"
		          "entityDef func_shooter { \"spawnclass\" \"kuFuncShootProjectile\" }\n"
		          "entityDef func_smoke { \"spawnclass\" \"kuFuncSmoke\" }\n"
		          "entityDef text { \"spawnclass\" \"kuTextEntity\" }\n"
		          "entityDef func_static { \"spawnclass\" \"kuStaticEntity\" }\n"
		          "entityDef func_emitter { \"spawnclass\" \"kuFuncEmitter\" }\n"
		          "entityDef shot { \"spawnclass\" \"kuProjectile\" \"mass\" \"1\" \"fuse\" \"60\" }\n"
		          "entityDef not_a_shot { \"spawnclass\" \"kuSpawnableEntity\" }\n");
		WriteFile("particles/misctest.prt",
		          "particle puff { { material _default count 4 time 0.5 bunching 1 } }\n"
		          "particle burst { { material _default count 3 time 0.2 bunching 0 } }\n");
		Environment::SetUp();
	}
};
// Registration happens as this variable is initialised, before the tests run. GoogleTest deletes
// the environment itself.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new MiscEnvironment);

// Formats without decimals, so the expected strings can be written as plain whole numbers such as
// "0 0 -88". The returned string is a copy and outlives the temporary kuStr.
std::string V(const kuVec3& v) {
	return kuStr(v.ToString(0)).c_str();
}

// A one-room world that records what the entities draw and project.
class DrawWorld : public kuRoomWorld {
public:
	// Text and arrows share this list, so a test can check their order as well as their content.
	// Decals are kept apart.
	std::vector<std::string> draws;
	std::vector<std::string> decals;
	void DrawTextA(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3&,
	               const int align, const int lifetime, bool depthTest) override {
		// Writes text, origin, color, scale, alignment, lifetime and depth test in that order and
		// leaves out the axis. std::to_string() prints six decimals, so a scale of 0.25 appears as
		// "0.250000".
		draws.push_back(std::string("text ") + text + " " + V(origin) + " " + kuStr(color.ToString(1)).c_str() + " " +
		                std::to_string(scale) + " " + std::to_string(align) + " " + std::to_string(lifetime) + " " +
		                (depthTest ? "depth" : "nodepth"));
	}
	void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int size,
	                const int lifeTime) override {
		draws.push_back("arrow " + V(start) + " " + V(end) + " " + kuStr(color.ToString(1)).c_str() + " " +
		                std::to_string(size) + " " + std::to_string(lifeTime));
	}
	void ProjectDecalOntoWorld(const kuFixedWinding&, const kuVec3& projectionOrigin, const bool parallel, const float,
	                           const kuMaterial* material, const int) override {
		decals.push_back(std::string(material != nullptr ? material->GetName() : "<none>") + " " + V(projectionOrigin) +
		                 (parallel ? " parallel" : ""));
	}
};

// Stands for an activation without an activator, typed so that it passes as an entity argument.
kuEntity* const NONE = nullptr;

class MiscEntityTest : public GameTest {
protected:
	DrawWorld world;
	kuLoggingSound::EmitterWorld sounds;
	std::string map;

	void SetUp() override {
		GameTest::SetUp();
		// The splat test counts projected decals, so the setting is switched on here rather than
		// taken as found.
		g_decals.SetBool(true);
		world.AddRoom(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
		// "aim" lies 100 units along x at the height of 40 that Spawn() uses by default, so the
		// direction from a spawned shooter to it is exactly 1 0 0.
		map = Map("misc", Ent("\"classname\" \"worldspawn\"") +
		                      Ent("\"classname\" \"info_player_start\" \"name\" \"start\" \"origin\" \"0 0 0\"") +
		                      Ent("\"classname\" \"target_null\" \"name\" \"aim\" \"origin\" \"100 0 40\""));
		gameLocal.InitFromNewMap(map.c_str(), &world, nullptr, -2, 0);
		gameLocal.gameSoundWorld = &sounds;
		// entities out of a player's sight fall dormant
		gameLocal.SpawnPlayer(0);
		// Drops the messages of loading and of the player's spawn, so a warning found later
		// belongs to the test.
		roles.Clear();
	}
	void TearDown() override {
		// The console variables outlive the fixture. Without this reset the text test would leave
		// developer mode on for the tests after it.
		cvarSystem->SetCVarBool("developer", false);
		GameTest::TearDown();
	}
	// Keys passed in replace the default origin. Targets are not looked up here, so a test whose
	// entity has one runs a tick before it relies on the target.
	template <class T>
	T* Spawn(const char* classname, const std::vector<std::pair<const char*, const char*>>& keys) {
		kuDict args;
		args.Set("classname", classname);
		args.Set("origin", "0 0 40");
		for (const auto& k : keys) {
			args.Set(k.first, k.second);
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(T::Type));
		return static_cast<T*>(ent);
	}
	// Returns what was played since the last call and empties the log, so each call covers one
	// stretch of the test.
	std::vector<std::string> Plays() {
		std::vector<std::string> out;
		for (const kuLoggingSound::play_t& p : sounds.log) {
			out.push_back(p.what);
		}
		sounds.log.clear();
		return out;
	}
	// Walks the whole entity table, since removed entities leave empty slots between live ones.
	static int Projectiles() {
		int n = 0;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuProjectile::Type)) {
				n++;
			}
		}
		return n;
	}
	// Ends on the first tick at or past the time, which may be a few milliseconds late.
	void TickUntil(int time) {
		while (gameLocal.time < time) {
			Tick();
		}
	}
};

TEST_F(MiscEntityTest, ASplatTogglesLikeAnEmitterAndProjectsItsDecalsAlongItsUpAxisAfterTheDelay) {
	// The decal's origin is the entity's height less the splat distance: 40 - 128 = -88 by default
	// and 40 - 32 = 8 in the second case. Where two materials are possible the expected text
	// starts at the space, and the name is checked against the set instead.
	const struct {
		const char* what;
		std::vector<std::pair<const char*, const char*>> keys;
		int delayMs;
		std::vector<std::string> decals;  // each a material of the set
		std::set<std::string> materials;
	} cases[] = {
	    {"defaults: one decal 128 deep after 0.25 s",
	     {{"mtr_splat1", "textures/decals/a"}},
	     250,
	     {"textures/decals/a 0 0 -88 parallel"},
	     {"textures/decals/a"}},
	    {"three of two materials, 32 deep after half a second",
	     {{"mtr_splat1", "textures/decals/a"},
	      {"mtr_splat2", "textures/decals/b"},
	      {"splatCount", "3"},
	      {"splatDistance", "32"},
	      {"splatDelay", "0.5"}},
	     500,
	     {" 0 0 8 parallel", " 0 0 8 parallel", " 0 0 8 parallel"},
	     {"textures/decals/a", "textures/decals/b"}},
	    {"no materials: only the sound", {}, 250, {}, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// A copy, because the cases are const; the two sounds are added to each so that both
		// moments can be heard.
		std::vector<std::pair<const char*, const char*>> keys = c.keys;
		keys.push_back({"snd_spurt", "spurt"});
		keys.push_back({"snd_splat", "splat"});
		kuFuncSplat* splat = Spawn<kuFuncSplat>("func_splat", keys);
		Tick();
		// Sounds and decals from before the activation are thrown away, so everything recorded
		// from here on is the splat's answer to it.
		Plays();
		world.decals.clear();
		splat->ProcessEvent(&EV_Activate, NONE);
		// The emitter was running since it spawned, so the first activation stops it, and the same
		// activation starts the spurt and the delay.
		EXPECT_TRUE(splat->IsStopped()) << "the emitter's toggle";
		EXPECT_EQ(Plays(), std::vector<std::string>{"start spurt@0"});
		const int from = gameLocal.time;
		TickUntil(from + c.delayMs - 20);  // a tick short of the delay
		EXPECT_TRUE(world.decals.empty());
		// The decals have to be there by the first tick past the delay: for 250 ms none may show
		// at the check from 230 ms on, and all must at the one from 266 ms on.
		TickUntil(from + c.delayMs + 16);
		// Fatal, because the loop below indexes both lists by the same number.
		ASSERT_EQ(world.decals.size(), c.decals.size());
		for (size_t i = 0; i < c.decals.size(); i++) {
			const std::string& d = world.decals[i];
			// An entry starts with the material's name up to the first space; the rest, position
			// and "parallel", is compared on its own.
			const std::string material = d.substr(0, d.find(' '));
			EXPECT_EQ(c.materials.count(material), 1u) << d;
			EXPECT_NE(d.find(c.decals[i].substr(c.decals[i].find(' '))), std::string::npos) << d;
		}
		// The splat sound starts once, however many decals were projected, and also when there
		// were none.
		EXPECT_EQ(Plays(), std::vector<std::string>{"start splat@0"});
		splat->ProcessEvent(&EV_Activate, NONE);
		EXPECT_FALSE(splat->IsStopped());
		// Removed before the next case, so its sounds and decals cannot mix with those of the next
		// splat.
		delete splat;
	}
}

TEST_F(MiscEntityTest, AShooterAimedAtItsTargetLaunchesOncePerDelayUntilActivatedAgain) {
	kuFuncShootProjectile* shooter = Spawn<kuFuncShootProjectile>(
	    "func_shooter", {{"target", "aim"}, {"def_projectile", "shot"}, {"speed", "500"}, {"spawn_delay_ms", "2000"}});
	Tick();
	EXPECT_EQ(shooter->thinkFlags & TF_THINK, 0) << "off until activated";
	shooter->ProcessEvent(&EV_Activate, NONE);
	// From 0 0 40 to the target at 100 0 40 is 100 units along x, which normalises to 1 0 0. Times
	// the speed of 500 it gives the velocity checked below.
	EXPECT_EQ(shooter->GetShootDir(), kuVec3(1, 0, 0));
	const int from = gameLocal.time;
	Tick();
	ASSERT_EQ(Projectiles(), 1) << "the first shot on the next think";
	kuEntity* first = shooter->LastProjectile();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->GetPhysics()->GetLinearVelocity(), kuVec3(500, 0, 0));
	EXPECT_EQ(shooter->GetRespawnTime(), gameLocal.time + 2000);
	std::vector<int> shots = {gameLocal.time - from};
	int seen = 1;
	// A new shot is noticed by the change of the last projectile, and "first" then moves on to it.
	// With a delay of 2 s, shots come shortly after 0, 2 and 4 s, so 4.5 s hold three and not a
	// fourth.
	while (gameLocal.time < from + 4500) {
		Tick();
		if (shooter->LastProjectile() != first) {
			first = shooter->LastProjectile();
			shots.push_back(gameLocal.time - from);
			seen++;
		}
	}
	ASSERT_EQ(seen, 3);
	EXPECT_GE(shots[1] - shots[0], 2000);
	// The shot falls on the first think at or after its time, so it may be late by up to a tick.
	EXPECT_LT(shots[1] - shots[0], 2000 + 17);
	EXPECT_GE(shots[2] - shots[1], 2000);
	shooter->ProcessEvent(&EV_Activate, NONE);
	EXPECT_EQ(shooter->thinkFlags & TF_THINK, 0) << "a second activation stops it";
	const kuEntity* last = shooter->LastProjectile();
	// Longer than the 2 s delay, so a shooter still running would have launched again.
	TickUntil(gameLocal.time + 2500);
	EXPECT_EQ(shooter->LastProjectile(), last);
}

TEST_F(MiscEntityTest, AShooterWithoutATargetKeepsAStationaryProjectileAndEachActivationAddsOne) {
	kuFuncShootProjectile* shooter = Spawn<kuFuncShootProjectile>(
	    "func_shooter", {{"def_projectile", "shot"}, {"speed", "500"}, {"spawn_delay_ms", "100"}});
	Tick();  // an activation at game time 0 would schedule no shot
	shooter->ProcessEvent(&EV_Activate, NONE);
	// The "speed" key says 500, but without a target to give a direction the activation sets the
	// speed to 0.
	EXPECT_EQ(shooter->GetShootSpeed(), 0.0f) << "no target: stationary";
	Tick();
	ASSERT_EQ(Projectiles(), 1);
	EXPECT_EQ(shooter->LastProjectile()->GetPhysics()->GetLinearVelocity(), vec3_origin);
	// Zero means that no further shot is scheduled; the shot just made has used up the one from
	// the activation.
	EXPECT_EQ(shooter->GetRespawnTime(), 0);
	// Twenty ticks are more than 300 ms, three times the delay of 100 ms, so a repeating shooter
	// would show by now.
	Tick(20);
	EXPECT_EQ(Projectiles(), 1) << "no delay without speed";
	// Here a second activation does not switch the shooter off as it does with an aimed one. It
	// schedules one more projectile.
	shooter->ProcessEvent(&EV_Activate, NONE);
	EXPECT_NE(shooter->thinkFlags & TF_THINK, 0) << "a waiting stationary shooter keeps running";
	Tick();
	EXPECT_EQ(Projectiles(), 2) << "the earlier one stays";
}

TEST_F(MiscEntityTest, AShooterWhoseDefinitionIsNoProjectileWarnsWithItsNameAndLaunchesNothing) {
	kuFuncShootProjectile* shooter = Spawn<kuFuncShootProjectile>(
	    "func_shooter", {{"name", "gun"}, {"target", "aim"}, {"def_projectile", "not_a_shot"}, {"speed", "500"}});
	Tick();
	const int before = gameLocal.entityCount;
	shooter->ProcessEvent(&EV_Activate, NONE);
	Tick(3);
	EXPECT_EQ(shooter->LastProjectile(), nullptr);
	ASSERT_FALSE(roles.warnings.empty());
	// The warning has to name both the definition and the shooter, so that a mapper can find the
	// entity to change.
	EXPECT_NE(roles.warnings.back().find("not_a_shot"), std::string::npos) << roles.warnings.back();
	EXPECT_NE(roles.warnings.back().find("gun"), std::string::npos);
	// what spawned went again
	int spawnables = 0;
	// Looks for leftovers by type in every slot: the entity of the wrong class was created before
	// the mismatch was noticed and must not stay behind.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuSpawnableEntity::Type)) {
			spawnables++;
		}
	}
	EXPECT_EQ(spawnables, 0);
	EXPECT_LE(gameLocal.entityCount, before + 1);
}

TEST_F(MiscEntityTest, SmokeRunsPassAfterPassAndActivationLetsTheRunningPassBeTheLast) {
	kuFuncSmoke* smoke = Spawn<kuFuncSmoke>("func_smoke", {{"smoke", "puff"}});
	ASSERT_NE(smoke->GetSmoke(), nullptr);
	EXPECT_EQ(smoke->GetPhysics()->GetContents(), 0);
	EXPECT_NE(smoke->thinkFlags & kuFuncSmoke::TF_PARTICLE, 0);
	EXPECT_TRUE(smoke->Restarts());
	// The smoke time is the start of the running pass. Later checks use it to tell a new pass from
	// the old one, and 0 stands for no pass.
	const int start = smoke->GetSmokeTime();
	EXPECT_EQ(start, gameLocal.time);
	// The pass lasts 500 ms, so at 600 ms the first is over and the time must have moved on.
	TickUntil(start + 600);
	EXPECT_GT(smoke->GetSmokeTime(), start) << "a new pass after the first";
	EXPECT_GE(gameLocal.smokeParticles->NumLive(), 3);

	// Activation does not cut the smoke off. It clears the restart flag, and the running pass
	// plays to its end.
	smoke->ProcessEvent(&EV_Activate, NONE);
	EXPECT_FALSE(smoke->Restarts());
	const int pass = smoke->GetSmokeTime();
	Tick(2);
	// While that last pass runs, another activation neither turns the restart back on nor moves
	// the start of the pass.
	smoke->ProcessEvent(&EV_Activate, NONE);
	EXPECT_FALSE(smoke->Restarts()) << "activated again within the pass: still the last";
	EXPECT_EQ(smoke->GetSmokeTime(), pass);
	// With no restart the end of the pass sets the time to 0 and drops the particle flag, so the
	// entity is now really off.
	TickUntil(pass + 600);
	EXPECT_EQ(smoke->GetSmokeTime(), 0);
	EXPECT_EQ(smoke->thinkFlags & kuFuncSmoke::TF_PARTICLE, 0);

	// From the off state an activation begins a new pass at the current time and lets it repeat
	// again.
	smoke->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(smoke->Restarts());
	EXPECT_EQ(smoke->GetSmokeTime(), gameLocal.time);
	EXPECT_NE(smoke->thinkFlags & kuFuncSmoke::TF_PARTICLE, 0);
}

TEST_F(MiscEntityTest, SmokeStartedOffOrWithoutADeclarationEmitsNothingUntilItHasBoth) {
	kuFuncSmoke* off = Spawn<kuFuncSmoke>("func_smoke", {{"smoke", "puff"}, {"start_off", "1"}});
	// Has no smoke declaration, while the other one has the declaration but starts off; each lacks
	// one of the two things needed.
	kuFuncSmoke* none = Spawn<kuFuncSmoke>("func_smoke", {});
	EXPECT_EQ(off->GetSmokeTime(), 0);
	EXPECT_EQ(off->thinkFlags & kuFuncSmoke::TF_PARTICLE, 0);
	EXPECT_EQ(none->GetSmoke(), nullptr);
	Tick(5);
	EXPECT_EQ(gameLocal.smokeParticles->NumLive(), 0);
	// The flag goes up although there is nothing to emit, so the flag alone does not prove that
	// smoke is produced.
	none->ProcessEvent(&EV_Activate, NONE);
	EXPECT_NE(none->thinkFlags & kuFuncSmoke::TF_PARTICLE, 0) << "the flag only";
	Tick(5);
	EXPECT_EQ(gameLocal.smokeParticles->NumLive(), 0);
	off->ProcessEvent(&EV_Activate, NONE);
	Tick(10);
	EXPECT_GT(gameLocal.smokeParticles->NumLive(), 0);
}

TEST_F(MiscEntityTest, TextShowsInDeveloperModeOrWhenForcedWithArrowsToItsTargets) {
	kuTextEntity* quiet = Spawn<kuTextEntity>("text", {{"text", "quiet"}});
	kuTextEntity* forced = Spawn<kuTextEntity>("text", {{"text", "hello"}, {"force", "1"}, {"target", "aim"}});
	EXPECT_EQ(quiet->thinkFlags & TF_THINK, 0) << "developer is off";
	world.draws.clear();
	Tick();
	// The first tick lets the text find its target, and what it drew is dropped. The list then
	// holds the draws of exactly one tick.
	world.draws.clear();
	Tick();
	// Text first, then the arrow from the entity to "aim". The text is white at scale 0.25, the
	// arrow blue with size 1, and both have a lifetime of 0 and are drawn anew by each think.
	const std::vector<std::string> expected = {"text hello 0 0 40 1 1 1 1 0.250000 1 0 nodepth",
	                                           "arrow 0 0 40 100 0 40 0 0 1 1 1 0"};
	EXPECT_EQ(world.draws, expected);
	EXPECT_EQ(quiet->thinkFlags, 0) << "nothing left to do";
	EXPECT_NE(forced->thinkFlags & TF_THINK, 0);

	cvarSystem->SetCVarBool("developer", true);
	// Spawned after the switch, so it thinks from the start without "force".
	kuTextEntity* dev = Spawn<kuTextEntity>("text", {{"text", "dev"}});
	EXPECT_NE(dev->thinkFlags & TF_THINK, 0);
}

// The shooter was an entity of its own: its "solid", "hide" and "inline" did nothing and the influence fade and
// the turret search, which ask for static entities, passed it by.
TEST_F(MiscEntityTest, AShooterIsAStaticEntityPlacedByItsSolidHideAndInlineKeys) {
	// "solid" alone gives contents; "hide" or "inline" beside it takes them away again.
	const struct {
		std::vector<std::pair<const char*, const char*>> keys;
		int contents;
	} cases[] = {
	    {{}, 0},
	    {{{"solid", "1"}}, CONTENTS_SOLID},
	    {{{"solid", "1"}, {"hide", "1"}}, 0},
	    {{{"solid", "1"}, {"inline", "1"}}, 0},
	};
	for (const auto& c : cases) {
		std::vector<std::pair<const char*, const char*>> keys = c.keys;
		// A size gives both entities a box of their own, so no model is needed for them to be
		// solid.
		keys.push_back({"size", "16 16 16"});
		kuFuncShootProjectile* shooter = Spawn<kuFuncShootProjectile>("func_shooter", keys);
		// The same keys on a plain static entity serve as the measure: the shooter has to come out
		// with the same contents and the same visibility.
		kuStaticEntity* prop = Spawn<kuStaticEntity>("func_static", keys);
		SCOPED_TRACE(shooter->spawnArgs.GetString("solid") + std::string(" ") + shooter->spawnArgs.GetString("hide") +
		             " " + shooter->spawnArgs.GetString("inline"));
		EXPECT_TRUE(shooter->IsType(kuStaticEntity::Type));
		EXPECT_EQ(shooter->GetPhysics()->GetContents(), c.contents);
		EXPECT_EQ(prop->GetPhysics()->GetContents(), c.contents);
		EXPECT_EQ(shooter->IsHidden(), prop->IsHidden());
	}
	// "inline" hides the shooter even without "solid".
	kuFuncShootProjectile* inlined = Spawn<kuFuncShootProjectile>("func_shooter", {{"inline", "1"}});
	EXPECT_TRUE(inlined->IsHidden());
}

TEST_F(MiscEntityTest, ASaveBringsBackTheShooterSmokeAndTextFields) {
	kuFuncShootProjectile* shooter = Spawn<kuFuncShootProjectile>(
	    "func_shooter",
	    {{"name", "gun"}, {"target", "aim"}, {"def_projectile", "shot"}, {"speed", "250"}, {"spawn_delay_ms", "700"}});
	Spawn<kuFuncSmoke>("func_smoke", {{"name", "fog"}, {"smoke", "puff"}});
	Spawn<kuTextEntity>("text", {{"name", "label"}, {"text", "saved words"}, {"force", "1"}, {"playerOriented", "1"}});
	Tick();
	// The activation and the fade move the fields away from their spawn values, so a restore that
	// merely spawned the entities anew would not pass.
	shooter->ProcessEvent(&EV_Activate, NONE);
	shooter->Fade(kuVec4(1, 0, 0, 1), 5.0f);
	Tick(3);
	// Noted before the save, because the restore replaces the entities and the old pointers may
	// not be used after it.
	const int respawn = shooter->GetRespawnTime();
	const int fadeEnd = shooter->GetFadeEnd();
	const int smokeTime = static_cast<kuFuncSmoke*>(gameLocal.FindEntity("fog"))->GetSmokeTime();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, map.c_str(), &world));
	kuEntity* gun = gameLocal.FindEntity("gun");
	kuEntity* fog = gameLocal.FindEntity("fog");
	kuEntity* label = gameLocal.FindEntity("label");
	ASSERT_TRUE(gun != nullptr && gun->IsType(kuFuncShootProjectile::Type));
	ASSERT_TRUE(fog != nullptr && fog->IsType(kuFuncSmoke::Type));
	ASSERT_TRUE(label != nullptr && label->IsType(kuTextEntity::Type));
	const auto* g = static_cast<kuFuncShootProjectile*>(gun);
	EXPECT_EQ(g->GetRespawnTime(), respawn);
	EXPECT_EQ(g->GetShootSpeed(), 250.0f);
	EXPECT_EQ(g->GetShootDir(), kuVec3(1, 0, 0));
	// A wrong order of reading would shift every field behind it, so the fade is checked along
	// with the shooter's own values.
	EXPECT_EQ(g->GetFadeEnd(), fadeEnd) << "the static entity's fields come first";
	const auto* f = static_cast<kuFuncSmoke*>(fog);
	EXPECT_EQ(f->GetSmokeTime(), smokeTime);
	ASSERT_NE(f->GetSmoke(), nullptr);
	EXPECT_STREQ(f->GetSmoke()->GetName(), "puff");
	EXPECT_TRUE(f->Restarts());
	world.draws.clear();
	Tick();
	ASSERT_FALSE(world.draws.empty());
	// A result of 0 from rfind() with position 0 means that the entry begins with this text. That
	// the label draws at all shows that it thinks again after the restore.
	EXPECT_EQ(world.draws[0].rfind("text saved words ", 0), 0u) << world.draws[0];
}

TEST_F(MiscEntityTest, TheIndependentReaderWalksTheRecordsOfStaticModelsEmittersShootersSmokeAndTextToTheByte) {
	kuStaticEntity* prop = Spawn<kuStaticEntity>("func_static", {{"runGui", "1"}});
	kuFuncEmitter* jet = Spawn<kuFuncEmitter>("func_emitter", {{"start_off", "1"}});
	kuFuncShootProjectile* gun = Spawn<kuFuncShootProjectile>(
	    "func_shooter", {{"target", "aim"}, {"def_projectile", "shot"}, {"speed", "250"}, {"spawn_delay_ms", "700"}});
	kuFuncSmoke* fog = Spawn<kuFuncSmoke>("func_smoke", {{"smoke", "puff"}});
	kuTextEntity* label = Spawn<kuTextEntity>("text", {{"text", "two words"}, {"playerOriented", "1"}});
	Tick(3);
	// The activation has to come before the fade: it sets the active state and stamps the spawn
	// time with the current time, which the expected record relies on.
	prop->ProcessEvent(&EV_Activate, NONE);
	prop->Fade(kuVec4(0, 0.5f, 1, 1), 2.0f);
	gun->ProcessEvent(&EV_Activate, NONE);
	Tick();
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// The qualified calls name the class whose Save() runs and bypass virtual dispatch, so
		// each writes the record of exactly that class.
		prop->kuStaticEntity::Save(&save);
		jet->kuFuncEmitter::Save(&save);
		gun->Save(&save);
		fog->Save(&save);
		label->Save(&save);
	});
	// Spawn time and fade start are the same number, since activation and fade happened on one
	// tick. The fade of 2 s then ends at that time plus 2000.
	const int at = prop->GetSpawnTime();
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--misc", "misc_save"),
	          std::string(va("static spawned %d active 1 fade 1 1 1 1 to 0 0.5 1 1 %d %d gui 1\n", at, at, at + 2000)) +
	              "emitter stopped 1\n" +
	              va("shooter delay 700 next %d speed 250 dir 1 0 0 shot\n", gun->GetRespawnTime()) +
	              va("smoke puff from %d restart 1\n", fog->GetSmokeTime()) + "text 'two words' oriented 1\nend\n");
}

TEST_F(MiscEntityTest, SpawnsAndARestoreWithEachAllocationFailingInTurnLeaveNothingBehind) {
	// The keys are chosen so that each kind takes hold of something as it spawns, such as a model,
	// a projectile definition, a particle or a text, which a failed spawn must then give back.
	const std::vector<kuGameSaves::spawnKind_t> kinds = {
	    {&kuStaticEntity::Type, {{"solid", "1"}, {"runGui", "1"}, {"model", "smoke.prt"}}},
	    {&kuFuncEmitter::Type, {{"start_off", "1"}}},
	    {&kuFuncSplat::Type, {{"mtr_splat1", "textures/decals/a"}}},
	    {&kuFuncShootProjectile::Type, {{"target", "aim"}, {"def_projectile", "shot"}, {"speed", "100"}}},
	    {&kuFuncSmoke::Type, {{"smoke", "puff"}}},
	    {&kuTextEntity::Type, {{"text", "words"}, {"force", "1"}}},
	    {&kuSound::Type, {{"s_shader", "hum"}, {"wait", "1"}, {"random", "0.5"}}},
	};
	// Stops the test if the helper fails fatally; going on to save a game in that state would say
	// little.
	ASSERT_NO_FATAL_FAILURE(kuGameSaves::ExpectOutOfMemorySpawnsLeaveNothing(kinds));
	for (const kuGameSaves::spawnKind_t& kind : kinds) {
		kuDict args = kuGameSaves::SpawnArgs(kind);
		kuEntity* ent = gameLocal.SpawnEntityType(*kind.type, &args);
		ent->ProcessEvent(&EV_Activate, NONE);
	}
	// Two ticks after the activations the entities are at work, so the save covers running state
	// and not just fresh spawns.
	Tick(2);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// Clears the saved map away first, so that whatever a failed restore leaves behind stands out.
	gameLocal.Shutdown();
	gameLocal.Init();
	// The helper repeats this restore with its own files; the map's name and the world come from
	// the fixture.
	kuGameSaves::ExpectOutOfMemoryRestoresLeaveNothing(save, [this](kuFile* state, kuFile* strings) {
		return gameLocal.InitFromSaveGame(map.c_str(), &world, nullptr, state, strings, SAVEGAME_VERSION);
	});
}

}  // namespace
