// The self-steering missiles and the QVZ projectile on probe entities: the
// enemy a missile picks, its turn limit, wobble and burst, flights on with no
// enemy or no seek position, the rune cube's flight, kill, health hand-over
// and return, and the QVZ projectile's beams, their damage in turn and the
// explosion through them.

#include <cmath>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/ProbeGame.h"
#include "game/tests/support/ProjectileGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/SaveFiles.h"
#include "game/weapons/Projectile_qvz.h"
#include "renderer/models/Model_local.h"

// A QVZ projectile whose sounds are heard.
class kuLoudQVZ : public kuQVZProjectile {
public:
	CLASS_PROTOTYPE(kuLoudQVZ);
	// Passes the sound key and channel to the probe log instead of a sound system and drops the
	// other arguments. The log lines it leaves are what the tests below count, such as "Sound
	// snd_beam ch=4".
	bool StartSound(const char* soundName, int channel, int, bool, int*) override {
		return kuProbe::LogKeySound(*this, soundName, channel);
	}
};
// The spawnclass of qvz_shot names this class, so it has to be registered under exactly this name
// for Fire and SpawnEntityDef to create it.
CLASS_DECLARATION(kuQVZProjectile, kuLoudQVZ)
END_CLASS

namespace {

using kuProbe::Box;
using kuProbe::Calls;

// The speed of 600 makes 10 units a tick at 60 ticks a second, a step the tests below build on. A
// zero "random" keeps the wobble out of headings that are measured exactly, and fuses of 20 and 30
// outlast the flights. Tests that need other values override single keys through Fire.
const char* const specialDefs = R"(
entityDef guided_shot { "spawnclass" "kuGuidedProjectile" "mass" "1" "velocity" "600 0 0" "random" "0 0 0" "fuse" "20" }
entityDef homing_shot { "spawnclass" "kuHomingProjectile" "mass" "1" "velocity" "600 0 0" "fuse" "20" }
entityDef rune_shot { "spawnclass" "kuZevuRiroMissile" "mass" "1" "velocity" "300 0 0" "random" "0 0 0" "turn_max" "720" "fuse" "30"
	"startingVelocity" "300 0 0" "endingVelocity" "0 0 0" "accelTime" "0" "launchOffset" "0 0 0"
	"def_damage" "damage_rune" "smoke_kill" "rune_smoke" }
entityDef damage_rune { "damage" "1000" }
entityDef qvz_shot { "spawnclass" "kuLoudQVZ" "mass" "1" "velocity" "100 0 0" "fuse" "20" "damageRadius" "512"
	"beam_WidthFly" "4" "beam_WidthExplode" "16" "def_damageFreq" "damage_beam" "def_damage" "damage_qvz"
	"model_two" "models/qvz_two" "snd_beam" "qvz_beam" }
entityDef damage_beam { "damage" "5" }
entityDef damage_qvz { "damage" "50" }
entityDef damage_qvz_splash { "damage" "20" "radius" "512" "push" "0" }
)";

class SpecialEnvironment : public testing::Environment {
public:
	void SetUp() override { kuProbe::WriteFile("def/projectilespecial.def", specialDefs); }
};
// googletest sets up global environments in the order they were added, and these two statics
// initialise from top to bottom. The def file is therefore on disk before kuProbe::Environment is
// set up; swapping the two lines would reverse that.
const testing::Environment* const specialEnvironment = testing::AddGlobalTestEnvironment(new SpecialEnvironment);
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

using kuProbe::Keys;

// Every model exists, so beams and second models get their render entities.
class AnyModels : public kuRecording::RenderModels {
public:
	// One shared model answers for whatever name is asked, so a test can tell that a beam's hModel
	// came from here by comparing it with this address.
	kuRenderModelStatic model;
	AnyModels() { model.InitEmpty("_beam"); }
	kuRenderModel* FindModel(const char*) override { return &model; }
};

class ProjectileSpecialTest : public kuProbe::ProjectileGameTest {
protected:
	AnyModels models;
	kuRenderModelManager* savedModels = nullptr;

	void SetUp() override {
		collision.worldHasBounds = true;
		collision.worldBounds = kuBounds(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
		ProjectileGameTest::SetUp();
		// The swap comes after the base SetUp, and the saved pointer is what TearDown puts back.
		// Without that the global would point into a destroyed fixture after the test.
		savedModels = renderModelManager;
		renderModelManager = &models;
	}
	void TearDown() override {
		// The base class tears down first, while this manager is still installed, so that whatever
		// it frees there still meets the manager it was created with.
		ProjectileGameTest::TearDown();
		renderModelManager = savedModels;
	}

	// Spawns a T from the def with the keys laid over it, then takes it through Create and Launch
	// with no push velocity. The enemy is set between the two, so Launch still has the chance to
	// replace it with one the owner picks. QVZ projectiles take no enemy: the constexpr branch
	// drops the call for them and the argument is ignored. The caller deletes the result unless
	// the projectile removes itself.
	template <class T>
	T* Fire(const char* def, const Keys& keys, kuEntity* owner, const kuVec3& start, const kuVec3& dir,
	        kuEntity* enemy = nullptr) {
		T* p = Make<T>(def, keys);
		p->Create(owner, start, dir);
		if constexpr (!std::is_base_of_v<kuQVZProjectile, T>) {
			if (enemy != nullptr) {
				p->SetEnemy(enemy);
			}
		}
		p->Launch(start, dir, vec3_origin);
		return p;
	}
	kuProbeActor* Target(const char* name, const kuVec3& at, int contents = CONTENTS_BODY) {
		// Team 1 makes the actor an enemy in the tests where a player aims, and thinking puts it
		// among the active entities that the QVZ projectile chooses from at launch. CONTENTS_BODY
		// is the default; the aiming test passes CONTENTS_SOLID instead.
		kuProbeActor* a = Spawn<kuProbeActor>(name, Box(at, 16), contents);
		a->team = 1;
		a->BecomeActive(TF_THINK);
		return a;
	}
	// Yaw of the flight direction in degrees, from -180 to 180: a velocity of (0, 600, 0) gives
	// 90. It reads the velocity and not the model's angles, so it shows where the missile really
	// goes. The cast is there because GetRigidBody is called on a non-const object.
	static float Heading(const kuProjectile* p) {
		const kuVec3 v = const_cast<kuProjectile*>(p)->GetRigidBody().GetLinearVelocity();
		return kuMath::M_RAD2DEG * std::atan2(v.y, v.x);
	}
	// Ticks up to the frame in which the beams' damage timer runs out.
	void TickToDamage(const kuQVZProjectile* q) {
		// The timer is armed again in the frame in which it runs out, so a changed value marks
		// that frame. The loop has no tick limit and would not end on a projectile whose timer
		// stands still.
		const int due = q->GetNextDamageTime();
		while (q->GetNextDamageTime() == due) {
			Tick();
		}
	}
	// Calls that begin with the prefix and hold the text.
	static int CountWith(const std::string& prefix, const std::string& text) {
		int n = 0;
		for (const std::string& c : Calls()) {
			// The prefix must stand at the very start of the line, while the text may be found
			// anywhere in it, even inside the prefix.
			n += c.compare(0, prefix.size(), prefix) == 0 && c.find(text) != std::string::npos ? 1 : 0;
		}
		return n;
	}
};

// ---- guided and homing missiles

TEST_F(ProjectileSpecialTest, AGuidedMissileTurnsAtMostItsLimitEachTickUntilItFacesItsEnemy) {
	const struct {
		// The key is in degrees a second and the missile keeps degrees a tick: at 60 ticks a
		// second 180 becomes 3, 90 becomes 1.5 and 600 becomes 10.
		const char* turnMax;
		float perTick;
	} cases[] = {{"180", 3.0f}, {"90", 1.5f}, {"600", 10.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.turnMax);
		kuProbeActor* enemy = Target("side", kuVec3(0, 2000, 0));
		auto* p = Fire<kuGuidedProjectile>("guided_shot", {{"turn_max", c.turnMax}}, nullptr, kuVec3(0, 0, 0),
		                                   kuVec3(1, 0, 0), enemy);
		EXPECT_EQ(p->GetEnemy(), enemy);
		EXPECT_FLOAT_EQ(p->GetTurnMax(), c.perTick);
		EXPECT_FLOAT_EQ(p->GetSpeed(), 600.0f);
		float last = Heading(p);
		bool faced = false;
		// The bound only stops a missile that never faces its enemy: even the slowest case, 1.5
		// degrees a tick, could turn 180 degrees in 120 ticks, twice the quarter turn to the side.
		for (int i = 0; i < 120 && !faced; i++) {
			Tick();
			const float now = Heading(p);
			EXPECT_LE(std::fabs(now - last), c.perTick + 1e-3f) << "tick " << i;
			// while it is far off its goal it turns by the whole limit
			if (now < 60.0f) {
				EXPECT_NEAR(now - last, c.perTick, 1e-3f) << "tick " << i;
			}
			// The bearing is taken anew each tick because the missile moves on while it turns.
			// Less than one tick's turn left counts as facing, since from there the next step need
			// not use the whole limit.
			faced = std::fabs(p->GetAngles().yaw - (enemy->GetEyePosition() - p->GetPhysics()->GetOrigin()).ToYaw()) <
			        c.perTick;
			last = now;
		}
		EXPECT_TRUE(faced);
		// Steering changes the direction of the velocity and must keep its length.
		EXPECT_NEAR(p->GetRigidBody().GetLinearVelocity().Length(), 600.0f, 0.5f);
		delete p;
		delete enemy;
	}
}

TEST_F(ProjectileSpecialTest, TheWobbleIsDrawnFromTheGamesGeneratorEvery200Ms) {
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(5000, 0, 0), 8));
	auto* p = Fire<kuGuidedProjectile>("guided_shot", {{"random", "10 20 30"}}, nullptr, kuVec3(0, 0, 0),
	                                   kuVec3(1, 0, 0), mark);
	// A copy of the generator foretells the missile's draws without using them up. It has to be
	// taken after Fire and before Think, or the two sequences would no longer start at the same
	// place.
	kuRandom expect = gameLocal.random;
	// Each draw from 0 to 1 is stretched to -1 to 1, and the braces evaluate from left to right,
	// which gives pitch, yaw and roll in that order. A draw of 0.75 becomes 0.5, and with a yaw
	// scale of 20 the wobble is 10 degrees.
	const float draws[3] = {2.0f * expect.RandomFloat() - 1.0f, 2.0f * expect.RandomFloat() - 1.0f,
	                        2.0f * expect.RandomFloat() - 1.0f};
	// Think is called directly instead of running a whole frame, so that no other entity can draw
	// from the generator in between.
	gameLocal.time += 16;
	p->Think();
	EXPECT_FLOAT_EQ(p->GetRandomAngles().pitch, 10.0f * draws[0]);
	EXPECT_FLOAT_EQ(p->GetRandomAngles().yaw, 20.0f * draws[1]);
	EXPECT_FLOAT_EQ(p->GetRandomAngles().roll, 30.0f * draws[2]);
	// kept until 200 ms have passed, then drawn again
	const kuAngles first = p->GetRandomAngles();
	// Counted from the first draw, the thinks at 100 and 200 ms keep the wobble and the one at 201
	// ms draws again. The limit itself still belongs to the old wobble.
	for (int t : {100, 200}) {
		gameLocal.time += t == 100 ? 100 : 100;
		p->Think();
		EXPECT_TRUE(p->GetRandomAngles() == first) << t;
	}
	gameLocal.time += 1;
	p->Think();
	EXPECT_FALSE(p->GetRandomAngles() == first);
	delete p;
}

TEST_F(ProjectileSpecialTest, WithoutAnEnemyTheMissileSeeksTwoSecondsAheadAndKeepsItsHeading) {
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(0, 3000, 0), 8));
	auto* p = Fire<kuGuidedProjectile>("guided_shot", {}, nullptr, kuVec3(0, 0, 0), kuVec3(1, 0, 0), mark);
	// More than 10 degrees in five ticks shows that the missile was really steering before it
	// loses its enemy; otherwise a steady heading afterwards would prove nothing.
	Tick(5);
	const float turned = Heading(p);
	EXPECT_GT(turned, 10.0f);
	// The missile's reference to its enemy resolves to null once the entity is deleted, so the
	// steering has to cope with losing it in mid-flight.
	delete mark;
	EXPECT_EQ(p->GetEnemy(), nullptr);
	kuVec3 seek;
	p->GetSeekPos(seek);
	// At 600 units a second the point lies 1200 units ahead along the velocity. Its bearing equals
	// the heading, which is why seeking it produces no turn in the 30 ticks that follow.
	const kuVec3 ahead = p->GetPhysics()->GetOrigin() + 2.0f * p->GetRigidBody().GetLinearVelocity();
	EXPECT_NEAR((seek - ahead).Length(), 0.0f, 1e-3f);
	Tick(30);
	EXPECT_NEAR(Heading(p), turned, 0.01f);
	delete p;
}

TEST_F(ProjectileSpecialTest, TheBurstSpeedsUpOnceInsideItsDistanceAndEndsTheSteering) {
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(300, 0, 0), 8));
	auto* p =
	    Fire<kuGuidedProjectile>("guided_shot", {{"burstMode", "1"}, {"burstDist", "64"}, {"burstVelocity", "1.5"}},
	                             nullptr, kuVec3(0, 0, 0), kuVec3(1, 0, 0), mark);
	int burstAt = -1;
	// Forty ticks at 10 units would carry the missile 400 units, past the mark at 300, so a burst
	// that has not come by then is missing.
	for (int i = 0; i < 40 && burstAt < 0; i++) {
		Tick();
		if (p->IsUnguided()) {
			burstAt = i;
		}
	}
	ASSERT_GE(burstAt, 0);
	// within 64 of the mark's origin as measured from the nose, 10 units a tick
	const kuVec3 nose = p->GetPhysics()->GetOrigin() + 10.0f * p->GetPhysics()->GetAxis()[0];
	// The 11 units of slack allow for one tick's travel of 10 units and rounding, as the position
	// is read after the tick and not at the moment of the distance check.
	EXPECT_LT((mark->GetPhysics()->GetOrigin() - nose).Length(), 64.0f + 11.0f);
	// The launch speed times burstVelocity: 600 x 1.5 = 900.
	EXPECT_NEAR(p->GetRigidBody().GetLinearVelocity().Length(), 900.0f, 0.5f);
	// once: the speed stays and the mark moving aside no longer turns it
	mark->GetPhysics()->SetOrigin(kuVec3(300, 500, 0));
	const kuVec3 v = p->GetRigidBody().GetLinearVelocity();
	// A missile that still steered would turn towards the moved mark in these five ticks, and one
	// that burst again would reach 1350.
	Tick(5);
	EXPECT_NEAR((p->GetRigidBody().GetLinearVelocity() - v).Length(), 0.0f, 1e-3f);
	delete p;
}

TEST_F(ProjectileSpecialTest, APlayersMissileTakesTheEnemyItAimsAtOrItsStrongestEnemy) {
	kuProbePlayer* player = Player();
	// The identity axis makes the player look along +x, straight at the actor placed 300 units
	// before the eyes.
	player->viewAxis = mat3_identity;
	const kuVec3 eye = player->GetEyePosition();
	kuProbeActor* aimed = Target("aimed", eye + kuVec3(300, 0, 0), CONTENTS_SOLID);
	kuProbeActor* weak = Target("weak", kuVec3(0, 900, 0));
	kuProbeActor* strong = Target("strong", kuVec3(0, -900, 0));
	weak->health = 20;
	strong->health = 80;
	// The weak enemy goes into the list first, so a choice by list order would return it. The
	// strong one is expected because its health is 80 against 20.
	weak->enemyNode.AddToEnd(player->enemyList);
	strong->enemyNode.AddToEnd(player->enemyList);
	const struct {
		const char* name;
		int aimedTeam;
		bool aimedThere;
		kuEntity* want;
	} cases[] = {
	    {"an enemy in the aim", 1, true, aimed},
	    {"a friend in the aim", 0, true, strong},
	    {"nothing in the aim", 1, false, strong},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		aimed->team = c.aimedTeam;
		// Clearing the contents takes the actor out of the way of the aim without moving or
		// deleting it, so the same actor serves the three cases.
		aimed->GetPhysics()->GetClipModel()->SetContents(c.aimedThere ? CONTENTS_SOLID : 0);
		auto* p = Fire<kuGuidedProjectile>("guided_shot", {}, player, eye, kuVec3(1, 0, 0));
		// Fire was given no enemy here, so the one found was chosen by the missile itself from its
		// owner.
		EXPECT_EQ(p->GetEnemy(), c.want);
		auto* h = Fire<kuHomingProjectile>("homing_shot", {}, player, eye, kuVec3(1, 0, 0));
		EXPECT_EQ(h->GetEnemy(), c.want);
		delete p;
		delete h;
	}
	// an owner that is neither monster nor player leaves the enemy it was given
	kuProbeEntity* turret = Spawn<kuProbeEntity>("turret", Box(kuVec3(0, 0, 500), 8));
	auto* p = Fire<kuGuidedProjectile>("guided_shot", {}, turret, kuVec3(0, 0, 400), kuVec3(1, 0, 0), weak);
	EXPECT_EQ(p->GetEnemy(), weak);
	delete p;
}

TEST_F(ProjectileSpecialTest, AHomingMissileScalesItsAnglesByDistanceAndFliesPlainWithoutASeekPosition) {
	// no seek position: a plain flight
	auto* plain = Fire<kuHomingProjectile>("homing_shot", {}, nullptr, kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	Tick(10);
	EXPECT_NEAR(Heading(plain), 0.0f, 1e-4f);
	EXPECT_NEAR(plain->GetRigidBody().GetLinearVelocity().Length(), 600.0f, 1e-2f);
	delete plain;

	// one step without the turn limit: angles += goal - f x angles, f = 2 x distance / clamp distance, at most 1
	const struct {
		// The worked steps, from yaw 30 with a goal of 60 and a clamp distance of 256: at 1000
		// units f is capped at 1, so 30 + 60 - 30 = 60. At 64 units f is 0.5, so 30 + 60 - 15 =
		// 75. At 32 units f is 0.25, so 30 + 60 - 7.5 = 82.5. Close to its goal the missile turns
		// past the bearing.
		float distance;
		float yaw;
	} cases[] = {{1000.0f, 60.0f}, {64.0f, 60.0f + 0.5f * 30.0f}, {32.0f, 60.0f + 0.75f * 30.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.distance);
		const kuVec3 dir = kuAngles(0, 30, 0).ToForward();
		// A turn_max of 60000 comes to 1000 degrees a tick, far above the turns tested, so the
		// formula shows without being cut off.
		auto* h = Fire<kuHomingProjectile>("homing_shot", {{"turn_max", "60000"}, {"clamp_dist", "256"}}, nullptr,
		                                   kuVec3(0, 0, 0), dir);
		EXPECT_NEAR(h->GetAngles().yaw, 30.0f, 1e-3f);
		// Distance and bearing are measured from the nose, 10 units ahead of the origin. Placing
		// the seek position from the nose makes both exact; from the origin they would be slightly
		// off, which matters most at 32 units.
		const kuVec3 nose = h->GetPhysics()->GetOrigin() + 10.0f * h->GetPhysics()->GetAxis()[0];
		h->SetSeekPos(nose + c.distance * kuAngles(0, 60, 0).ToForward());
		gameLocal.time += 16;
		h->Think();
		EXPECT_NEAR(h->GetAngles().yaw, c.yaw, 1e-2f);
		delete h;
	}

	// with its limit it turns 3 degrees a tick and keeps steering inside the burst
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(0, 500, 0), 8));
	// The burst distance of 2000 is well beyond the 500 units to the mark, so the missile is
	// inside it from the start.
	auto* h = Fire<kuHomingProjectile>("homing_shot", {{"burstMode", "1"}, {"burstDist", "2000"}}, nullptr,
	                                   kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	h->SetEnemy(mark);
	h->SetSeekPos(kuVec3(0, 500, 0));
	float last = Heading(h);
	for (int i = 0; i < 5; i++) {
		Tick();
		EXPECT_NEAR(Heading(h) - last, 3.0f, 1e-2f) << i;
		last = Heading(h);
	}
	// For the guided missile this flag came with a fixed course. Here it is set although the
	// heading changed on each of the five ticks.
	EXPECT_TRUE(h->IsUnguided());
	// Neither the def nor the keys give a burstVelocity, so the factor of 1.25 is the default.
	EXPECT_NEAR(h->GetRigidBody().GetLinearVelocity().Length(), 600.0f * 1.25f, 0.1f);
	delete h;
}

TEST_F(ProjectileSpecialTest, ACaughtGuidedMissileTurnsOnItsOldOwner) {
	kuProbeActor* shooter = Target("shooter", kuVec3(-500, 0, 0));
	kuProbeActor* mark = Target("mark", kuVec3(500, 0, 0));
	auto* p = Fire<kuGuidedProjectile>("guided_shot", {}, shooter, kuVec3(0, 0, 0), kuVec3(1, 0, 0), mark);
	// The catch replaces both ends: the catcher becomes the owner, and the mark the missile was
	// flying at gives way to the shooter as enemy.
	p->CatchProjectile(Player(), "_catch");
	EXPECT_EQ(p->GetOwner(), Player());
	EXPECT_EQ(p->GetEnemy(), shooter);
	delete p;
}

// ---- the rune cube

TEST_F(ProjectileSpecialTest, TheRuneCubeAcceleratesByTheSumOfItsTwoVelocities) {
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(9000, 0, 0), 8));
	auto* r = Fire<kuZevuRiroMissile>(
	    "rune_shot", {{"startingVelocity", "15 0 0"}, {"endingVelocity", "1500 0 0"}, {"accelTime", "5"}}, nullptr,
	    kuVec3(0, 0, 0), kuVec3(1, 0, 0), mark);
	// it passes through everything
	EXPECT_EQ(r->GetRigidBody().GetClipMask(), 0);
	EXPECT_NEAR(r->GetRigidBody().GetLinearVelocity().Length(), 15.0f, 1e-3f);
	const int launched = gameLocal.time;
	for (int ms : {1000, 2500, 4000}) {
		// The clock is set from the launch time and not moved in frames, so the speed must follow
		// from the time passed and not from the number of thinks.
		gameLocal.time = launched + ms;
		r->Think();
		// The gain over the whole accelTime is 15 + 1500 = 1515 on top of the starting 15. After
		// 1000 ms the speed is 15 + 303 = 318, after 2500 ms 772.5 and after 4000 ms 1227.
		EXPECT_NEAR(r->GetSpeed(), 15.0f + 1515.0f * ms / 5000.0f, 0.01f) << ms;
	}
	delete r;
}

TEST_F(ProjectileSpecialTest, TheRuneCubeKillsItsTargetHandsOverItsHealthAndReturnsToItsPlayer) {
	const struct {
		// The pool receives the health the target had, 30, and not the 1000 points of damage; a
		// target marked as boss hands over nothing.
		const char* boss;
		float pool;
	} cases[] = {{"0", 30.0f}, {"1", 0.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.boss);
		kuProbePlayer* player = Player();
		player->health = 50;
		player->inventory.maxHealth = 100;
		player->healthPool = 0.0f;
		player->viewAxis = mat3_identity;
		kuProbeActor* mark = Target("mark", player->GetEyePosition() + kuVec3(400, 0, 0));
		mark->spawnArgs.Set("boss", c.boss);
		mark->health = 30;
		Calls().clear();
		auto* r = Fire<kuZevuRiroMissile>("rune_shot", {}, player, player->GetEyePosition(), kuVec3(1, 0, 0));
		ASSERT_EQ(r->GetEnemy(), mark);
		// With an enemy found the destination stays at zero; the fixed point ahead is set in the
		// case without one, as the next test shows.
		EXPECT_EQ(r->GetDestination(), vec3_origin);
		EXPECT_EQ(player->zevuRiroProjectile.GetEntity(), r);
		// One counter serves both loops: the way out may take 200 ticks and the whole flight about
		// 400, so a cube that never turns back fails instead of hanging the test.
		int ticks = 0;
		while (!r->IsReturning() && ticks++ < 200) {
			Tick();
		}
		ASSERT_TRUE(r->IsKilling());
		EXPECT_EQ(CountOf("Damage mark inflictor=" + std::string(r->GetName()) + " attacker=player1"), 1)
		    << (Calls().empty() ? "" : Calls().back());
		EXPECT_FLOAT_EQ(player->healthPool, c.pool);
		EXPECT_FLOAT_EQ(mark->GetAF()->GetPhysics()->GetTimeScale(), 0.25f);
		EXPECT_NE(r->GetKillSmoke(), nullptr);
		EXPECT_EQ(r->GetOrbitOrigin(), mark->GetPhysics()->GetAbsBounds().GetCenter());
		// back to the eyes: then fizzled, hidden, and gone two seconds later
		while (r->GetProjectileState() == kuProjectile::LAUNCHED && ticks++ < 400) {
			Tick();
		}
		ASSERT_EQ(r->GetProjectileState(), kuProjectile::FIZZLED);
		EXPECT_TRUE(r->IsHidden());
		EXPECT_EQ(player->zevuRiroProjectile.GetEntity(), nullptr);
		const int returned = gameLocal.time;
		// The cube deletes itself during this loop, so from here on the pointer is handed to Alive
		// and not used in any other way.
		while (Alive(r) && gameLocal.time < returned + 3000) {
			Tick();
		}
		EXPECT_FALSE(Alive(r));
		EXPECT_NEAR(gameLocal.time - returned, 2000, 20);
		// The killed target is still an entity; it has to go before the next case spawns another
		// with the same name in the same place.
		delete mark;
	}
}

TEST_F(ProjectileSpecialTest, ARuneCubeWithoutAnActorFliesToItsPointKillsNothingAndReturns) {
	kuProbePlayer* player = Player();
	player->viewAxis = mat3_identity;
	const kuVec3 start = player->GetEyePosition();
	auto* r = Fire<kuZevuRiroMissile>("rune_shot", {}, player, start, kuVec3(1, 0, 0));
	EXPECT_EQ(r->GetEnemy(), nullptr);
	EXPECT_EQ(r->GetDestination(), start + kuVec3(256, 0, 0));
	Calls().clear();
	int ticks = 0;
	float farthest = 0.0f;
	while (r->GetProjectileState() == kuProjectile::LAUNCHED && ticks++ < 400) {
		Tick();
		farthest = std::max(farthest, r->GetPhysics()->GetOrigin().x - start.x);
	}
	EXPECT_EQ(r->GetProjectileState(), kuProjectile::FIZZLED);
	EXPECT_FALSE(r->IsKilling());
	// it turns once within 32 units of the point; the turn takes it a little further
	EXPECT_GT(farthest, 256.0f - 32.0f);
	// The limit of 720 degrees a second is 12 a tick, and 300 units a second is 5 units a tick, so
	// the turning circle has a radius of about 24 units. Starting the turn some 32 units short of
	// the point, the cube stays within this margin.
	EXPECT_LT(farthest, 256.0f + 32.0f);
	EXPECT_EQ(CountOf("Damage"), 0);
}

// ---- the QVZ projectile

TEST_F(ProjectileSpecialTest, TheQVZProjectileBeamsAtTheLiveActorsNearItsLaunch) {
	// With a damageRadius of 512 only "far" fails by distance. The others stand within reach, and
	// each is left out for one reason of its own: no health, hidden, not thinking, out of reach of
	// damage, not taking damage, not an actor, or being the owner.
	kuProbeActor* near = Target("near", kuVec3(300, 0, 0));
	Target("far", kuVec3(900, 0, 0));
	Target("dead", kuVec3(0, 300, 0))->health = 0;
	Target("hidden", kuVec3(0, -300, 0))->Hide();
	Target("asleep", kuVec3(-300, 0, 0))->BecomeInactive(TF_THINK);
	Target("walled", kuVec3(0, 0, 300))->canDamage = false;
	Target("nobody", kuVec3(0, 0, -300))->flags.takeDamage = false;
	Spawn<kuProbeEntity>("crate", Box(kuVec3(200, 200, 0), 8), CONTENTS_BODY)->BecomeActive(TF_THINK);
	kuProbeActor* owner = Target("owner", kuVec3(-50, 0, 0));
	// the frame takes the one that stopped thinking off the active list
	Tick();
	auto* q = Fire<kuLoudQVZ>("qvz_shot", {}, owner, kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	std::string names;
	// Gathers the names for the failure message, so a wrong count shows which target slipped in.
	for (int i = 0; i < q->NumBeams(); i++) {
		names += std::string(q->Beam(i).target.GetEntity()->GetName()) + " ";
	}
	ASSERT_EQ(q->NumBeams(), 1) << names;
	const beamTarget_t& beam = q->Beam(0);
	EXPECT_EQ(beam.target.GetEntity(), near);
	EXPECT_GE(beam.modelDefHandle, 0);
	EXPECT_EQ(beam.renderEntity.hModel, &models.model);
	// Parameter 11 carries the beam's width, here beam_WidthFly, and parameter 3 is 1 while the
	// target can be reached.
	EXPECT_FLOAT_EQ(beam.renderEntity.materialParms[11], 4.0f);
	EXPECT_FLOAT_EQ(beam.renderEntity.materialParms[3], 1.0f);
	EXPECT_GE(q->GetSecondModelHandle(), 0);
	EXPECT_TRUE(q->GetSecondModel().noShadowCasting);
	EXPECT_TRUE(q->GetSecondModel().noSelfShadowing);
	// A third of a second passes before the first beam damage, so nobody is hurt in the launch
	// frame.
	EXPECT_EQ(q->GetNextDamageTime(), gameLocal.time + 333);
	EXPECT_EQ(CountOf("Sound snd_beam ch=4"), 1);
	// targets are fixed at launch: one that comes near later gets none
	Target("late", kuVec3(100, 0, 0));
	Tick(3);
	EXPECT_EQ(q->NumBeams(), 1);
}

TEST_F(ProjectileSpecialTest, ALoneCorpsePlaysTheBeamSoundWithoutABeamAndAnEmptyBoxIsSilent) {
	for (bool corpse : {true, false}) {
		SCOPED_TRACE(corpse);
		kuProbeActor* body = corpse ? Target("corpse", kuVec3(100, 0, 0)) : nullptr;
		if (body != nullptr) {
			body->health = 0;
		}
		Calls().clear();
		auto* q = Fire<kuLoudQVZ>("qvz_shot", {}, nullptr, kuVec3(0, 0, 0), kuVec3(1, 0, 0));
		EXPECT_EQ(q->NumBeams(), 0);
		// The sound depends on something being found in the box and not on a beam being made: the
		// corpse is found and then refused for its health, yet the sound has already been earned.
		EXPECT_EQ(CountOf("Sound snd_beam"), corpse ? 1 : 0);
		delete q;
		delete body;
	}
}

TEST_F(ProjectileSpecialTest, EachPeriodOnlyTheFirstExistingTargetIsDamagedOrHidden) {
	Target("one", kuVec3(200, 0, 0));
	Target("two", kuVec3(0, 200, 0));
	// Without speed the projectile stays at the origin, so reach and damage direction are the same
	// in each period.
	auto* q = Fire<kuLoudQVZ>("qvz_shot", {{"velocity", "0 0 0"}}, Player(), kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	ASSERT_EQ(q->NumBeams(), 2);
	// first and second in the list's order
	auto* first = static_cast<kuProbeActor*>(q->Beam(0).target.GetEntity());
	// Which of the two comes first depends on the order in which the entities are found, so the
	// test reads it from the beams instead of assuming it.
	auto* second = static_cast<kuProbeActor*>(q->Beam(1).target.GetEntity());
	const std::string firstName = first->GetName();
	const std::string secondName = second->GetName();
	Calls().clear();
	const int launched = gameLocal.time;
	while (gameLocal.time < launched + 2000) {
		Tick();
	}
	// 2000 ms hold six periods of 333 ms, but a period ends on a frame and so lasts a little
	// longer, which can push the last one out. Hence five or six.
	const int periods = CountOf("Damage " + firstName + " inflictor=");
	EXPECT_GE(periods, 5);
	EXPECT_LE(periods, 6);
	EXPECT_EQ(CountOf("Damage " + secondName), 0);
	kuVec3 toFirst = first->GetPhysics()->GetOrigin();
	toFirst.Normalize();
	// Comparing with the count above shows that each of the hits had this same attacker,
	// direction, definition and scale, and not just the first.
	EXPECT_EQ(CountOf("Damage " + firstName + " inflictor=" + std::string(q->GetName()) +
	                  " attacker=player1 dir=" + kuProbe::V(toFirst) + " def=damage_beam scale=1 loc=-1"),
	          periods);
	// the first one out of reach: its beam goes dark, and still the second waits
	first->canDamage = false;
	TickToDamage(q);
	EXPECT_FLOAT_EQ(q->Beam(0).renderEntity.materialParms[3], 0.0f);
	EXPECT_FLOAT_EQ(q->Beam(1).renderEntity.materialParms[3], 1.0f);
	// An unreachable first target still uses up the period; its turn does not pass to the next.
	EXPECT_EQ(CountOf("Damage " + secondName), 0);
	// once it is gone the second is next; the deleted one's beam stops updating
	const kuVec3 end = kuVec3(q->Beam(0).renderEntity.materialParms[8], q->Beam(0).renderEntity.materialParms[9],
	                          q->Beam(0).renderEntity.materialParms[10]);
	delete first;
	// Twenty-five ticks are about 417 ms, longer than one period of 333 ms, so the damage timer
	// runs out at least once.
	Tick(25);
	// The deleted target keeps its place among the beams with an empty reference, and the search
	// for the one to damage passes over it.
	EXPECT_GE(CountOf("Damage " + secondName), 1);
	EXPECT_EQ(kuVec3(q->Beam(0).renderEntity.materialParms[8], q->Beam(0).renderEntity.materialParms[9],
	                 q->Beam(0).renderEntity.materialParms[10]),
	          end);
	// without a damage definition every period only hides the beam
	delete q;
	Calls().clear();
	auto* quiet = Fire<kuLoudQVZ>("qvz_shot", {{"velocity", "0 0 0"}, {"def_damageFreq", ""}}, Player(),
	                              kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	TickToDamage(quiet);
	EXPECT_EQ(CountOf("Damage"), 0);
	// Hiding for a period works through parameter 0, unlike the target out of reach above, whose
	// parameter 3 went to 0.
	EXPECT_FLOAT_EQ(quiet->Beam(0).renderEntity.materialParms[0], 0.0f);
	// shown again on the frames between
	Tick();
	EXPECT_FLOAT_EQ(quiet->Beam(0).renderEntity.materialParms[0], 1.0f);
	delete quiet;
}

TEST_F(ProjectileSpecialTest, TheExplosionHitsEveryReachableTargetAndTheBeamsGoAtOnceOrAfter750Ms) {
	const struct {
		const char* name;
		bool hitEntity;
		// Milliseconds from the explosion until the beams' render entities are gone: with nothing
		// hit they go inside Explode, with an entity hit they stay for 750.
		int removedAfter;
		bool splash;
	} cases[] = {{"nothing hit", false, 0, false}, {"an entity hit", true, 750, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		kuProbeActor* a = Target("a", kuVec3(200, 0, 0));
		kuProbeActor* b = Target("b", kuVec3(0, 200, 0));
		kuProbeActor* c2 = Target("c", kuVec3(0, -200, 0));
		auto* q = Fire<kuLoudQVZ>("qvz_shot", {{"velocity", "0 0 0"}, {"def_splash_damage", "damage_qvz_splash"}},
		                          Player(), kuVec3(0, 0, 0), kuVec3(1, 0, 0));
		ASSERT_EQ(q->NumBeams(), 3);
		// Reach is taken away after the launch, so this target has a beam but must be spared by
		// the explosion.
		c2->canDamage = false;
		Calls().clear();
		trace_s t = {};
		t.endPos = kuVec3(0, 0, 0);
		t.endAxis = mat3_identity;
		t.contact.normal = kuVec3(0, 0, 1);
		t.contact.entityNum = c.hitEntity ? a->entityNumber : ENTITYNUM_WORLD;
		// The id turns into a joint as -1 - id, so -3 gives -1 + 3 = 2, which appears as loc=2 in
		// the damage call even when no entity is passed to Explode.
		t.contact.clipModelId = -3;  // joint 2
		q->Explode(t, c.hitEntity ? a : nullptr);
		EXPECT_EQ(CountOf("Damage a inflictor=" + std::string(q->GetName()) +
		                  " attacker=player1 dir=1 0 0 "
		                  "def=damage_qvz scale=1 loc=2"),
		          1);
		// The space after the name keeps the lines with damage_qvz_splash out of the count.
		EXPECT_EQ(CountWith("Damage b inflictor=", "def=damage_qvz "), 1);
		EXPECT_EQ(CountWith("Damage c", "def=damage_qvz "), 0);
		for (int i = 0; i < 3; i++) {
			// A beam widens to beam_WidthExplode when its target is hit; the one out of reach
			// keeps its flying width.
			EXPECT_FLOAT_EQ(q->Beam(i).renderEntity.materialParms[11],
			                q->Beam(i).target.GetEntity() == c2 ? 4.0f : 16.0f);
		}
		EXPECT_EQ(q->GetSecondModelHandle(), -1);
		// One hit is counted for each damaged beam target, a and b. The player lives on through
		// both cases, so the counter is reset at the end of the loop.
		EXPECT_EQ(Player()->numProjectileHits, 2);
		// the splash follows only a direct hit, and spares the entity hit
		EXPECT_EQ(CountWith("Damage b inflictor=" + std::string(q->GetName()), "def=damage_qvz_splash"),
		          c.splash ? 1 : 0);
		EXPECT_EQ(CountWith("Damage a inflictor=", "def=damage_qvz_splash"), 0);
		const int exploded = gameLocal.time;
		// Where the beams went at once the loop does not run and the time difference is 0;
		// otherwise it ends at the first frame at or after 750 ms, which the tolerance of 17
		// allows for.
		while (q->Beam(0).modelDefHandle >= 0 && gameLocal.time < exploded + 2000) {
			Tick();
		}
		EXPECT_EQ(q->Beam(0).modelDefHandle, -1);
		EXPECT_EQ(q->Beam(1).modelDefHandle, -1);
		EXPECT_NEAR(gameLocal.time - exploded, c.removedAfter, 17);
		delete q;
		delete a;
		delete b;
		delete c2;
		Player()->numProjectileHits = 0;
	}
}

TEST_F(ProjectileSpecialTest, TheExplodingBeamsSparePlayersInClientSlots) {
	kuProbePlayer* other = Spawn<kuProbePlayer>("other", Box(kuVec3(200, 0, 0), 16), CONTENTS_BODY);
	other->BecomeActive(TF_THINK);
	// Puts the player's entity number below clientCount, which makes it a client slot.
	gameLocal.clientCount = other->entityNumber + 1;
	kuProbeActor* monster = Target("monster", kuVec3(0, 200, 0));
	auto* q = Fire<kuLoudQVZ>("qvz_shot", {{"velocity", "0 0 0"}}, Player(), kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	// The other player is a full target at launch, with a beam and the qvzVision effect; it is the
	// explosion that leaves it out.
	ASSERT_EQ(q->NumBeams(), 2);
	EXPECT_TRUE(other->playerView.qvzVision);
	Calls().clear();
	trace_s t = {};
	t.endAxis = mat3_identity;
	t.contact.normal = kuVec3(0, 0, 1);
	t.contact.entityNum = ENTITYNUM_WORLD;
	q->Explode(t, nullptr);
	EXPECT_EQ(CountOf("Damage other"), 0);
	EXPECT_EQ(CountOf("Damage monster"), 1);
	delete q;
	delete monster;
}

TEST_F(ProjectileSpecialTest, BothModelsSpinWithTheClock) {
	auto* q = Fire<kuLoudQVZ>("qvz_shot", {{"velocity", "0 0 0"}}, nullptr, kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	// 5000 wraps to 904 for both models. 8191 is the last millisecond before both wrap, 4095 and
	// 2047, so each stands just short of a full turn.
	for (int t : {1000, 5000, 4095 + 4096}) {
		SCOPED_TRACE(t);
		gameLocal.time = t;
		q->Think();
		// The body turns once in 4096 ms and the second model once in 2048. At 1000 ms that is
		// about -87.9 and -175.8 degrees. The masks work as a remainder because both periods are
		// powers of two.
		const float a = static_cast<float>(t & 4095) * 360.0f / -4096.0f;
		const float b = static_cast<float>(t & 2047) * 360.0f / -2048.0f;
		const kuMat3 want = kuAngles(a, a, 0).ToMat3();
		const kuMat3 wantTwo = kuAngles(b, b, 0).ToMat3();
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				EXPECT_NEAR(q->GetPhysics()->GetAxis()[i][j], want[i][j], 1e-4f);
				EXPECT_NEAR(q->GetSecondModel().axis[i][j], wantTwo[i][j], 1e-4f);
			}
		}
	}
	delete q;
}

// ---- out of memory

TEST_F(ProjectileSpecialTest, BeamsAndSteeringSurviveEveryAllocationFailureAndLeakNothing) {
	// The targets stand at x from 100 to 290, within the radius of 512, so the run has 20 beams to
	// make room for.
	for (int i = 0; i < 20; i++) {
		Target(va("t%d", i), kuVec3(100.0f + 10.0f * i, 50, 0));
	}
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(0, 800, 0), 8));
	auto spawn = [](const char* def) {
		kuDict args;
		args.Set("classname", def);
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent, true);
		return ent;
	};
	// a run may end in an out-of-memory error anywhere: its projectiles go with it
	struct Leftovers {
		~Leftovers() {
			for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr;) {
				// The next entity is read before the delete, which takes the current one out of
				// the list.
				kuEntity* next = ent->spawnNode.Next();
				if (ent->IsType(kuProjectile::Type)) {
					delete ent;
				}
				ent = next;
			}
		}
	};
	auto run = [&] {
		// Declared first so that its destructor clears the projectiles on each way out, be it the
		// early return, the normal end or an exception.
		Leftovers leftovers;
		// a spawn that runs out of memory is refused as a whole
		kuEntity* qe = spawn("qvz_shot");
		kuEntity* ge = qe != nullptr ? spawn("guided_shot") : nullptr;
		if (ge == nullptr) {
			return false;
		}
		auto* q = static_cast<kuQVZProjectile*>(qe);
		auto* g = static_cast<kuGuidedProjectile*>(ge);
		q->Create(Player(), vec3_origin, kuVec3(1, 0, 0));
		q->Launch(vec3_origin, kuVec3(1, 0, 0), vec3_origin);
		g->Create(nullptr, vec3_origin, kuVec3(1, 0, 0));
		g->SetEnemy(mark);
		g->Launch(vec3_origin, kuVec3(1, 0, 0), vec3_origin);
		// 400 ms is past the first damage time of 333, so the think also goes through the beam
		// damage.
		gameLocal.time += 400;
		q->Think();
		g->Think();
		trace_s t = {};
		t.endAxis = mat3_identity;
		t.contact.normal = kuVec3(0, 0, 1);
		t.contact.entityNum = ENTITYNUM_WORLD;
		q->Explode(t, nullptr);
		// True only for a run that got through whole, with no beam missing and the enemy kept.
		return q->NumBeams() == 20 && g->GetEnemy() == mark;
	};
	ExpectFailingAllocationsLeaveNothing(run);
}

// ---- save and restore

TEST_F(ProjectileSpecialTest, SavedBeamsAndSteeringComeBackAndTheBeamsAreAddedAfresh) {
	Target("one", kuVec3(200, 0, 0));
	Target("two", kuVec3(0, 200, 0));
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(0, 900, 0), 8));
	auto* q = Fire<kuLoudQVZ>("qvz_shot", {{"velocity", "0 0 0"}}, Player(), kuVec3(0, 0, 0), kuVec3(1, 0, 0));
	auto* g = Fire<kuGuidedProjectile>("guided_shot", {{"random", "5 5 0"}, {"burstMode", "1"}}, nullptr,
	                                   kuVec3(0, 0, 0), kuVec3(1, 0, 0), mark);
	Tick(3);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// The qualified call writes just this class's own fields, without those of its bases. The
		// restore below has to read the QVZ projectile first and the guided one second, as they
		// are written here.
		q->kuQVZProjectile::Save(&save);
		g->kuGuidedProjectile::Save(&save);
	});
	try {
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuQVZProjectile qCopy;
		qCopy.kuQVZProjectile::Restore(&restore);
		ASSERT_EQ(qCopy.NumBeams(), 2);
		for (int i = 0; i < 2; i++) {
			// A render handle means nothing in another session, so Restore must add the beam again
			// and take the handle it gets.
			EXPECT_GE(qCopy.Beam(i).modelDefHandle, 0);
			EXPECT_FLOAT_EQ(qCopy.Beam(i).renderEntity.materialParms[11], 4.0f);
		}
		EXPECT_GE(qCopy.GetSecondModelHandle(), 0);
		EXPECT_EQ(qCopy.GetNextDamageTime(), q->GetNextDamageTime());
		kuGuidedProjectile gCopy;
		gCopy.kuGuidedProjectile::Restore(&restore);
		EXPECT_FLOAT_EQ(gCopy.GetSpeed(), g->GetSpeed());
		EXPECT_TRUE(gCopy.GetAngles() == g->GetAngles());
		EXPECT_TRUE(gCopy.GetRandomAngles() == g->GetRandomAngles());
		EXPECT_FLOAT_EQ(gCopy.GetTurnMax(), g->GetTurnMax());
	} catch (const kuException& e) {
		FAIL() << e.GetError();
	}
}

// The two missiles keep their own layouts: the guided one's wobble time sits
// between the wobble and the turn limit, the homing one's seek position at the end.
TEST_F(ProjectileSpecialTest, EachSteeringMissileSavesItsFieldsInItsOwnOrder) {
	kuProbeEntity* mark = Spawn<kuProbeEntity>("mark", Box(kuVec3(0, 900, 0), 8));
	// The numbers differ from one another, so two fields swapped in the save would show up in the
	// comparisons below.
	const Keys keys = {{"random", "5 5 0"}, {"turn_max", "120"}, {"clamp_dist", "300"},
	                   {"burstMode", "1"},  {"burstDist", "70"}, {"burstVelocity", "1.75"}};
	const kuVec3 dir = kuAngles(0, 30, 0).ToForward();
	for (const bool homing : {false, true}) {
		SCOPED_TRACE(homing ? "homing" : "guided");
		kuGuidedProjectile* g = nullptr;
		kuHomingProjectile* h = nullptr;
		if (homing) {
			h = Fire<kuHomingProjectile>("homing_shot", keys, nullptr, kuVec3(0, 0, 0), dir, mark);
			h->SetSeekPos(kuVec3(0, 900, 0));
		} else {
			g = Fire<kuGuidedProjectile>("guided_shot", keys, nullptr, kuVec3(0, 0, 0), dir, mark);
		}
		Tick(3);
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			save.WriteObjectList();
			if (homing) {
				h->kuHomingProjectile::Save(&save);
			} else {
				g->kuGuidedProjectile::Save(&save);
			}
			// A marker behind the last field: it reads back intact only if the fields above it
			// were read with exactly the sizes that were written.
			save.WriteInt(0x5eed);
		});
		try {
			kuRestoreGame restore = files.Reader();
			restore.CreateObjects();
			kuClass* enemy = nullptr;
			float speed = 0.0f, turnMax = 0.0f, clampDist = 0.0f, burstDist = 0.0f, burstVelocity = 0.0f;
			kuAngles scale, wobble, angles;
			int wobbleTime = 0;
			bool burstMode = false, unGuided = false;
			// These reads spell out the layout by hand instead of calling Restore, so a matching
			// change to both Save and Restore, which would break old saves, still fails here.
			restore.ReadObject(enemy);
			restore.ReadFloat(speed);
			restore.ReadAngles(scale);
			restore.ReadAngles(wobble);
			if (!homing) {
				restore.ReadInt(wobbleTime);
			}
			restore.ReadFloat(turnMax);
			restore.ReadFloat(clampDist);
			restore.ReadAngles(angles);
			restore.ReadBool(burstMode);
			restore.ReadBool(unGuided);
			restore.ReadFloat(burstDist);
			restore.ReadFloat(burstVelocity);
			kuVec3 seekPos;
			if (homing) {
				restore.ReadVec3(seekPos);
			}
			int end = 0;
			restore.ReadInt(end);
			EXPECT_EQ(end, 0x5eed);

			// the save lists no objects, so the enemy goes as none
			EXPECT_EQ(enemy, nullptr);
			EXPECT_NEAR(speed, 600.0f, 1e-2f);
			EXPECT_TRUE(scale == kuAngles(5, 5, 0));
			// The limit is saved in its converted form, degrees a tick: 120 / 60 = 2.
			EXPECT_FLOAT_EQ(turnMax, 120.0f / com_engineHz_latched);
			EXPECT_FLOAT_EQ(clampDist, 300.0f);
			EXPECT_TRUE(burstMode);
			EXPECT_FLOAT_EQ(burstDist, 70.0f);
			EXPECT_FLOAT_EQ(burstVelocity, 1.75f);
			if (homing) {
				EXPECT_TRUE(angles == h->GetAngles());
				EXPECT_EQ(unGuided, h->IsUnguided());
				EXPECT_TRUE(seekPos == kuVec3(0, 900, 0));
				// The homing missile stores its wobble scale but leaves the wobble itself at zero.
				EXPECT_TRUE(wobble == ang_zero);
			} else {
				EXPECT_TRUE(angles == g->GetAngles());
				EXPECT_EQ(unGuided, g->IsUnguided());
				EXPECT_TRUE(wobble == g->GetRandomAngles());
				EXPECT_GT(wobbleTime, 0);
				// The saved time is that of the next draw, which lies at most 200 ms ahead.
				EXPECT_LE(wobbleTime, gameLocal.time + 200);
			}
		} catch (const kuException& e) {
			FAIL() << e.GetError();
		}
	}
}

TEST_F(ProjectileSpecialTest, ASavedBeamCountPastTheEntityTableIsARestoreError) {
	// A negative count, the first one above the table size, and one so large that reserving room
	// for it before checking would be ruinous.
	for (int count : {-1, MAX_GENTITIES + 1, 1 << 30}) {
		SCOPED_TRACE(count);
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			save.WriteObjectList();
			// The beam count is the first field Restore reads, so nothing needs to follow it: the
			// error has to come before the missing beams are read.
			save.WriteInt(count);
		});
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuQVZProjectile copy;
		EXPECT_EQ(Error([&] { copy.kuQVZProjectile::Restore(&restore); }),
		          "kuQVZProjectile::Restore: " + std::to_string(count) + " beams");
	}
}

}  // namespace
