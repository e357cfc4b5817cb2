// Area damage, pushes, telefrags, decals and blood on probe entities: the calls
// they get, their order and their scales; decals against the reference script.

#include <cstdio>
#include <sstream>

#include "game/tests/support/ProbeGame.h"

namespace {

using kuProbe::Calls;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

using kuProbe::Box;

class AreaDamageTest : public kuProbe::GameTest {
protected:
	std::string world;
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		// Read after the base SetUp, which provides the world entity. Its name appears in the
		// expected lines as the giver of radius pushes.
		world = gameLocal.world->GetName();
		// Both switches are process-wide variables, so they are turned on for each test whatever
		// ran before.
		g_decals.SetBool(true);
		g_bloodEffects.SetBool(true);
	}
	std::string Impulse(const char* name, const char* point, const char* impulse) {
		return std::string("Impulse ") + name + " by=" + world + " id=0 point=" + point + " impulse=" + impulse;
	}
};

TEST_F(AreaDamageTest, DamageFallsOffFromEachTargetsEdgeAndPushesFollow) {
	const kuVec3 o(1000, 0, 0);
	kuProbeProjectile* rocket = Spawn<kuProbeProjectile>("rocket", Box(kuVec3(1000, 30, 0), 4));
	kuProbeActor* gunner = Spawn<kuProbeActor>("gunner", Box(kuVec3(1000, -30, 0), 8));        // gap 22
	kuProbeAttachment* head = Spawn<kuProbeAttachment>("head", Box(kuVec3(1000, -60, 0), 8));  // gap 52
	// Binding the head to the gunner makes it count as the attacker too, so it takes the
	// attacker's reduced damage and push.
	head->SetBody(gunner, "", 0);
	Spawn<kuProbeEntity>("inside", Box(o, 8));                      // contains the origin
	Spawn<kuProbeEntity>("edge", Box(kuVec3(1058, 0, 0), 8));       // face at 50
	Spawn<kuProbeEntity>("atRadius", Box(kuVec3(1108, 0, 0), 8));   // face at 100: no damage
	Spawn<kuProbeEntity>("corner", kuBounds(kuVec3(1060, 80, 0)));  // gap (60, 80): distance 100
	Spawn<kuProbeEntity>("inert", Box(kuVec3(1000, 0, 40), 8), CONTENTS_SOLID, false);
	// Neither this one nor inert is damaged, one through the probe's flag and one through its
	// spawn argument, yet both are pushed. The two halves of a blast choose their targets
	// separately.
	Spawn<kuProbeEntity>("shielded", Box(kuVec3(1000, 0, -40), 8))->canDamage = false;
	kuProbeEntity* spared = Spawn<kuProbeEntity>("spared", Box(kuVec3(970, 0, 0), 8));  // gap 22
	kuProbeEntity* still = Spawn<kuProbeEntity>("still", Box(kuVec3(1030, 0, 0), 8));   // gap 22
	kuProbeEntity* walled = Spawn<kuProbeEntity>("walled", Box(kuVec3(940, 0, 0), 8));  // gap 52
	// Traces that end left of x = 950 hit the world, which among the targets applies just to
	// walled, centred at 940. It is still damaged, but its push is missing from the expected list.
	room.worldHits = [](const kuVec3&, const kuVec3& end) { return end.x < 950.0f; };
	Spawn<kuProbeEntity>("outside", Box(kuVec3(1200, 0, 0), 8));  // not in the box at all

	// The scale is power x (1 - gap / 100), the gap running from the origin to the nearest face of
	// the box. For still it is 2 x 0.78 = 1.56, for walled 2 x 0.48 = 0.96. The gunner has the
	// same gap as still but takes a quarter, 0.39. Spared is left out of the damage and still out
	// of the pushes, so each has one kind of line.
	gameLocal.RadiusDamage(o, rocket, gunner, spared, still, "damage_full", 2.0f);
	(void)walled;
	// Pushes do not fall off: edge and atRadius both get 600. The impulse is the unit direction
	// times 600 plus 600 upwards, so corner, along (0.6, 0.8), gets 360 480 600, inert straight
	// above gets 1200, and shielded straight below gets -600 + 600 = 0. The damage direction runs
	// from the origin to the target's centre, raised by 24.
	EXPECT_EQ(Calls(),
	          // in the clip world's order: the most recently linked first
	          (std::vector<std::string>{
	              "Damage walled inflictor=rocket attacker=gunner dir=-60 0 24 def=damage_full scale=0.96 loc=-1",
	              "Damage still inflictor=rocket attacker=gunner dir=30 0 24 def=damage_full scale=1.56 loc=-1",
	              "Damage edge inflictor=rocket attacker=gunner dir=58 0 24 def=damage_full scale=1 loc=-1",
	              "Damage inside inflictor=rocket attacker=gunner dir=0 0 24 def=damage_full scale=2 loc=-1",
	              "Damage head inflictor=rocket attacker=gunner dir=0 -60 24 def=damage_full scale=0.24 loc=-1",
	              "Damage gunner inflictor=rocket attacker=gunner dir=0 -30 24 def=damage_full scale=0.39 loc=-1",
	              // pushes: push 300 x power 2, the attacker and its head at the attacker push scale 0.5
	              Impulse("spared", "970 0 0", "-600 0 600"),
	              Impulse("shielded", "1000 0 -40", "0 0 0"),
	              Impulse("inert", "1000 0 40", "0 0 1200"),
	              Impulse("corner", "1060 80 0", "360 480 600"),
	              Impulse("atRadius", "1108 0 0", "600 0 600"),
	              Impulse("edge", "1058 0 0", "600 0 600"),
	              Impulse("inside", "1000 0 0", "0 0 600"),  // centred on the origin: straight up
	              Impulse("head", "1000 -60 0", "0 -300 300"),
	              Impulse("gunner", "1000 -30 0", "0 -300 300"),
	          }));
}

TEST_F(AreaDamageTest, AttachmentsStandForTheirBodyAsInflictorAndSpared) {
	kuProbeActor* body = Spawn<kuProbeActor>("body", Box(kuVec3(1000, 0, 0), 8));
	// The head, the other actor and its head all have a gap of 16 or less, as the crate has, so
	// each would be damaged if it were not spared.
	kuProbeAttachment* head = Spawn<kuProbeAttachment>("head", Box(kuVec3(1000, 20, 0), 4));
	head->SetBody(body, "", 0);
	kuProbeActor* other = Spawn<kuProbeActor>("other", Box(kuVec3(1000, -20, 0), 4));
	kuProbeAttachment* otherHead = Spawn<kuProbeAttachment>("otherHead", Box(kuVec3(1020, 0, 0), 4));
	otherHead->SetBody(other, "", 0);
	Spawn<kuProbeEntity>("crate", Box(kuVec3(980, 0, 0), 4));
	// the inflictor given as the head: the body and the head are spared; so are the spared one's body and head
	gameLocal.RadiusDamage(kuVec3(1000, 0, 0), head, nullptr, otherHead, nullptr, "damage_nopush", 1.0f);
	// The count is asserted first because the next line reads the first entry. The crate's gap of
	// 16 with a scale of 0.75 gives a radius of 64, and the inflictor is reported as the body
	// although the head was passed.
	ASSERT_EQ(Calls().size(), 1u);
	EXPECT_EQ(Calls()[0], "Damage crate inflictor=body attacker=- dir=-20 0 24 def=damage_nopush scale=0.75 loc=-1");
}

TEST_F(AreaDamageTest, DefinitionDefaultsAndLimits) {
	struct {
		const char* def;
		kuVec3 attackerAt;  // centre of the attacker's 8-unit box
		kuVec3 otherAt;
		// An @ stands for the world's name, which is known at run time and filled in before
		// comparing. With the default radius 50, other has a gap of 25 and scale 0.5; the attacker
		// has gap 0 and gets 0.5 from its own scale. A push scale of 0 still delivers an impulse,
		// of zero. In the second case the gap is 0.5 of a radius of 1.
		std::vector<std::string> calls;
	} cases[] = {
	    // no keys: damage 20, radius 50, push 2000, attacker damage scale 0.5, attacker push scale 0
	    {"damage_empty",
	     kuVec3(1000, 0, 0),
	     kuVec3(1033, 0, 0),
	     {"Damage other inflictor=- attacker=attacker dir=33 0 24 def=damage_empty scale=0.5 loc=-1",
	      "Damage attacker inflictor=- attacker=attacker dir=0 0 24 def=damage_empty scale=0.5 loc=-1",
	      "Impulse other by=@ id=0 point=1033 0 0 impulse=2000 0 2000",
	      "Impulse attacker by=@ id=0 point=1000 0 0 impulse=0 0 0"}},
	    // radius 0 acts as 1; push 0 pushes nothing
	    {"damage_tiny",
	     kuVec3(1000, 40, 0),
	     kuVec3(1008.5f, 0, 0),
	     {"Damage other inflictor=- attacker=attacker dir=8.5 0 24 def=damage_tiny scale=0.5 loc=-1"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.def);
		Calls().clear();
		kuProbeActor* attacker = Spawn<kuProbeActor>("attacker", Box(c.attackerAt, 8));
		kuProbeEntity* other = Spawn<kuProbeEntity>("other", Box(c.otherAt, 8));
		gameLocal.RadiusDamage(kuVec3(1000, 0, 0), nullptr, attacker, nullptr, nullptr, c.def, 1.0f);
		std::vector<std::string> expected;
		// Taken by value, since the placeholder is replaced in the copy and the table stays as
		// written.
		for (std::string line : c.calls) {
			const size_t at = line.find('@');
			if (at != std::string::npos) {
				line.replace(at, 1, world);
			}
			expected.push_back(line);
		}
		EXPECT_EQ(Calls(), expected);
		// Both must be gone before the next case, or its blast would reach them as well and add
		// lines.
		delete attacker;
		delete other;
	}
}

TEST_F(AreaDamageTest, AMissingDefinitionWarnsAndDoesNothing) {
	// Stands right at the centre, so any damage or push would leave a line.
	Spawn<kuProbeEntity>("crate", Box(kuVec3(1000, 0, 0), 8));
	gameLocal.RadiusDamage(kuVec3(1000, 0, 0), nullptr, nullptr, nullptr, nullptr, "damage_nothing", 1.0f);
	EXPECT_TRUE(Calls().empty());
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Unknown damageDef 'damage_nothing'");
	// no default definition was made: the second call warns again
	gameLocal.RadiusDamage(kuVec3(1000, 0, 0), nullptr, nullptr, nullptr, nullptr, "damage_nothing", 1.0f);
	EXPECT_EQ(testCommon.warnings.size(), 2u);
}

// The engine core in a multiplayer role for the length of a test.
class MultiplayerCommon : public kuTestCommon {
public:
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return true; }
};

TEST_F(AreaDamageTest, MultiplayerTakesTheMultiplayerDefinitionAndSparesDeadPlayers) {
	MultiplayerCommon mp;
	// The game and the library hold separate pointers to the engine core, so both are switched,
	// and both must be put back before the local object ends. The results are copied out and
	// checked after that: a failing assertion in between would leave the pointers on a destroyed
	// object.
	kuCommon* previous = ::common;
	::common = &mp;
	kuLib::common = &mp;
	Player()->Place(Box(kuVec3(1000, 0, 0), 8));
	// Dead, but in the same place as the crate, so it is the player's health that keeps it out of
	// the first list.
	Player()->health = -5;
	Spawn<kuProbeEntity>("crate", Box(kuVec3(1000, 0, 0), 8));
	gameLocal.RadiusDamage(kuVec3(1000, 0, 0), nullptr, nullptr, nullptr, nullptr, "damage_mp_only", 1.0f);
	const std::vector<std::string> calls = Calls();
	Calls().clear();
	Player()->health = 50;  // alive: damaged, and no controller shake in multiplayer
	gameLocal.RadiusDamage(kuVec3(1000, 0, 0), nullptr, nullptr, nullptr, nullptr, "damage_mp_only", 1.0f);
	const std::vector<std::string> alive = Calls();
	::common = previous;
	kuLib::common = previous;
	EXPECT_EQ(
	    calls,
	    (std::vector<std::string>{"Damage crate inflictor=- attacker=- dir=0 0 24 def=damage_mp_only scale=1 loc=-1"}));
	// Two lines are the crate and the player; a shake would make a third. The player was linked
	// first and so comes last, and rfind from position 0 tests for a prefix.
	ASSERT_EQ(alive.size(), 2u);
	EXPECT_EQ(alive[1].rfind("Damage " + std::string(Player()->GetName()), 0), 0u) << alive[1];
}

TEST_F(AreaDamageTest, TheLocalPlayerShakesAndSplashKillsAreCountedForTheAttackingPlayer) {
	kuProbePlayer* player = Player();
	player->Place(Box(kuVec3(950, 0, 0), 8));
	kuProbeProjectile* rocket = Spawn<kuProbeProjectile>("rocket", Box(kuVec3(1000, 0, 50), 1));
	kuProbeActor* victim = Spawn<kuProbeActor>("victim", Box(kuVec3(1000, 0, 0), 8));
	// The three targets all end with no health left, but just the victim was a living actor
	// beforehand. The corpse had already died and the crate is no actor, so one kill is expected.
	victim->damageTaken = 100;
	kuProbeActor* corpse = Spawn<kuProbeActor>("corpse", Box(kuVec3(1010, 0, 0), 8));
	corpse->health = 0;
	corpse->damageTaken = 100;
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", Box(kuVec3(1020, 0, 0), 8));
	crate->damageTaken = 100;
	gameLocal.RadiusDamage(kuVec3(1000, 0, 0), rocket, player, nullptr, nullptr, "damage_nopush", 1.0f);
	EXPECT_EQ(player->numProjectileKills, 1);  // the living actor; not the corpse, not the crate
	// Four damage lines, for crate, corpse, victim and player, and one shake. The rocket is the
	// inflictor and gets none.
	EXPECT_EQ(Calls().size(), 5u);
	// the player was linked first, so it is damaged last, and shakes right after
	EXPECT_EQ(Calls()[3].rfind("Damage " + std::string(player->GetName()), 0), 0u);
	EXPECT_EQ(Calls()[4], std::string("Shake ") + player->GetName() + " 10");
	// an inflictor that is no projectile counts nothing
	victim->health = 100;
	gameLocal.RadiusDamage(kuVec3(1000, 0, 0), crate, player, nullptr, nullptr, "damage_nopush", 1.0f);
	EXPECT_EQ(player->numProjectileKills, 1);
}

TEST_F(AreaDamageTest, PushesLeaveProjectilesAndRenderModelsAndMovePlayersOnlyStraightUp) {
	kuProbePlayer* player = Player();
	player->Place(Box(kuVec3(1000, 10, 0), 8));
	Spawn<kuProbeProjectile>("rocket", Box(kuVec3(1000, 20, 0), 4));
	kuProbeEntity* decor = Spawn<kuProbeEntity>("decor", Box(kuVec3(1000, 30, 0), 4));
	// Gives the clip model a render model, which alone must exempt this box, well within the
	// radius of 64.
	decor->probePhysics.clipModel.LoadModel(3);
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", Box(kuVec3(1030, 0, 0), 4));
	kuProbeEntity* pusher = Spawn<kuProbeEntity>("pusher", Box(kuVec3(970, 0, 0), 4));
	(void)crate;
	// The pusher is the inflictor, so its scale of 0.5 turns a push of 100 into 50. The player is
	// not pushed at all in this mode, and neither are the rocket and the decor.
	gameLocal.RadiusPush(kuVec3(1000, 0, 0), 64, 100, pusher, nullptr, 0.5f, false);
	EXPECT_EQ(Calls(), (std::vector<std::string>{
	                       Impulse("pusher", "970 0 0", "-50 0 50"),
	                       Impulse("crate", "1030 0 0", "100 0 100"),
	                   }));
	Calls().clear();
	// The last argument turns the push straight up and lets it reach the player. The pusher is now
	// the entity to ignore, so it has no line.
	gameLocal.RadiusPush(kuVec3(1000, 0, 0), 64, 100, nullptr, pusher, 1.0f, true);
	EXPECT_EQ(Calls(), (std::vector<std::string>{
	                       Impulse("crate", "1030 0 0", "0 0 100"),
	                       Impulse(player->GetName(), "1000 10 0", "0 0 100"),
	                   }));
}

TEST_F(AreaDamageTest, KillBoxFilters) {
	kuProbeEntity* arriving = Spawn<kuProbeEntity>("arriving", Box(kuVec3(1000, 0, 0), 16));
	kuProbePlayer* player = Player();
	player->Place(Box(kuVec3(1000, 10, 0), 8));
	kuProbePlayer* jumper = Spawn<kuProbePlayer>("jumper", Box(kuVec3(1000, -10, 0), 8));
	// Marks the jumper as in the middle of a teleport, which gives it a TeleportDeath naming its
	// killer instead of the usual damage.
	jumper->teleportEntity.SetEntity(arriving);
	Spawn<kuProbeEntity>("crate", Box(kuVec3(1010, 0, 0), 4));
	Spawn<kuProbeEntity>("inert", Box(kuVec3(990, 0, 0), 4), CONTENTS_SOLID, false);
	kuProbeEntity* decor = Spawn<kuProbeEntity>("decor", Box(kuVec3(1000, 0, 10), 4));
	decor->probePhysics.clipModel.LoadModel(1);
	kuProbeEntity* apart = Spawn<kuProbeEntity>("apart", Box(kuVec3(1000, 0, -10), 4));
	// Its box overlaps the arriving one, but the probe physics is told the two do not touch.
	// KillBox has to ask for actual contact, not stop at the bounds.
	arriving->probePhysics.apart.push_back(&apart->probePhysics.clipModel);
	Spawn<kuProbeEntity>("trigger", Box(kuVec3(1000, 5, 5), 4), CONTENTS_TRIGGER);
	// The mask decides which contents can be hit. It leaves out CONTENTS_TRIGGER, so the trigger
	// survives although it overlaps.
	arriving->probePhysics.clipMask = CONTENTS_SOLID | CONTENTS_BODY;

	const std::string telefrag = " inflictor=arriving attacker=arriving dir=0 0 0 def=damage_telefrag scale=1 loc=-1";
	gameLocal.KillBox(arriving, false);
	EXPECT_EQ(Calls(), (std::vector<std::string>{
	                       "Damage crate" + telefrag,
	                       "TeleportDeath jumper killer=" + std::to_string(arriving->entityNumber),
	                       "Damage " + std::string(player->GetName()) + telefrag,
	                   }));
	Calls().clear();
	// The probes stay in place after the first call, so the same crowd is tested again and the
	// flag alone narrows the result to the jumper.
	gameLocal.KillBox(arriving, true);  // only players in the middle of a teleport
	EXPECT_EQ(Calls(),
	          (std::vector<std::string>{"TeleportDeath jumper killer=" + std::to_string(arriving->entityNumber)}));
	// without clip models nothing happens
	Calls().clear();
	kuDict args;
	args.Set("name", "ghost");
	// Spawned with just a name and no box, so it has no clip model to overlap anything with.
	kuEntity* ghost = gameLocal.SpawnEntityType(kuProbeEntity::Type, &args);
	gameLocal.KillBox(ghost, false);
	EXPECT_TRUE(Calls().empty());
}

// ---- decals and blood against the reference script

struct reference_t {
	std::vector<kuVec5> points;
	kuVec3 projection;
	float fade = 0;
	bool parallel = false;
	// The generator's state after the script has made its draws. Comparing it with the game's
	// shows that both drew equally often.
	int seed = 0;
	kuVec3 sweepStart, sweepEnd;
	float sweepHalf = 0;
	float size = 0;
};

// Runs the script by a relative path, so the tests must start from the folder that holds tools/.
// Expectations are used because an assertion returns no value and cannot stand in this function.
// On failure the empty point list makes ExpectDecal fail as well.
reference_t Reference(const std::string& args) {
	reference_t ref;
	FILE* pipe = popen(("/usr/bin/python3 tools/decal_reference.py " + args).c_str(), "r");
	EXPECT_NE(pipe, nullptr);
	if (pipe == nullptr) {
		return ref;
	}
	char line[512];
	while (fgets(line, sizeof(line), pipe) != nullptr) {
		std::istringstream in(line);
		std::string word;
		in >> word;
		if (word == "proj") {
			in >> ref.projection.x >> ref.projection.y >> ref.projection.z;
		} else if (word == "fade") {
			in >> ref.fade;
		} else if (word == "parallel") {
			int p;
			in >> p;
			ref.parallel = p != 0;
		} else if (word == "seed") {
			in >> ref.seed;
		} else if (word == "sweep") {
			in >> ref.sweepStart.x >> ref.sweepStart.y >> ref.sweepStart.z >> ref.sweepEnd.x >> ref.sweepEnd.y >>
			    ref.sweepEnd.z >> ref.sweepHalf;
		} else if (word == "size") {
			in >> ref.size;
		} else {
			kuVec5 p;
			// A line without a keyword is a winding point. Its first number has already been read
			// as the word, so the whole line is parsed again from the start.
			std::istringstream point(line);
			point >> p.x >> p.y >> p.z >> p.s >> p.t;
			ref.points.push_back(p);
		}
	}
	// The status is nonzero when the script fails, so a broken reference cannot pass unnoticed.
	EXPECT_EQ(pclose(pipe), 0);
	return ref;
}

void ExpectDecal(const kuProbe::World::decal_t& got, const reference_t& ref) {
	// Both sizes are asserted before any point is indexed. A failure leaves this helper, and the
	// calling test goes on.
	ASSERT_EQ(got.winding.GetNumPoints(), 4);
	ASSERT_EQ(ref.points.size(), 4u);
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(got.winding[i].x, ref.points[i].x, 2e-3) << i;
		EXPECT_NEAR(got.winding[i].y, ref.points[i].y, 2e-3) << i;
		EXPECT_NEAR(got.winding[i].z, ref.points[i].z, 2e-3) << i;
		// Texture coordinates must match exactly, while positions pass through trigonometry in two
		// languages and get a tolerance of 0.002.
		EXPECT_EQ(got.winding[i].s, ref.points[i].s) << i;
		EXPECT_EQ(got.winding[i].t, ref.points[i].t) << i;
	}
	EXPECT_NEAR(got.projectionOrigin.x, ref.projection.x, 2e-3);
	EXPECT_NEAR(got.projectionOrigin.y, ref.projection.y, 2e-3);
	EXPECT_NEAR(got.projectionOrigin.z, ref.projection.z, 2e-3);
	EXPECT_NEAR(got.fadeDepth, ref.fade, 1e-4);
	EXPECT_EQ(got.parallel, ref.parallel);
}

TEST_F(AreaDamageTest, DecalWindingsMatchTheReference) {
	struct {
		kuVec3 origin, dir;
		float depth;
		bool parallel;
		float size, angle;
		int seed;
	} cases[] = {
	    {kuVec3(10, 20, 30), kuVec3(0, 0, -1), 8, true, 16, 0.5f, 0},  // along z: left is the x axis
	    {kuVec3(10, 20, 30), kuVec3(0, 0, 5), 8, false, 16, 2.0f, 0},
	    {kuVec3(-5, 7, 1), kuVec3(1, 2, -0.5f), 4, true, 10, 4.0f, 0},            // folded past pi
	    {kuVec3(0, 0, 0), kuVec3(-3, 0.5f, 0), 12, false, 32, 5.5f, 0},           // folded past 3 pi / 2
	    {kuVec3(100, -50, 8), kuVec3(0.3f, -0.7f, 0.1f), 6, true, 24, -1.0f, 0},  // negative: reduced
	    {kuVec3(1, 1, 1), kuVec3(0, 1, 0), 2, true, 8, 0.0f, 12345},              // random rotation
	    {kuVec3(1, 1, 1), kuVec3(1, 0, 0), 2, false, 8, 0.0f, -98765},
	};
	for (const auto& c : cases) {
		char args[512];
		// Nine digits carry a float through text without loss, which the angle needs since the
		// rotation is computed from it. The other values are short enough for %g.
		snprintf(args, sizeof(args), "decal %g %g %g %g %g %g %g %d %g %.9g %d", c.origin.x, c.origin.y, c.origin.z,
		         c.dir.x, c.dir.y, c.dir.z, c.depth, c.parallel ? 1 : 0, c.size, c.angle, c.seed);
		SCOPED_TRACE(args);
		const reference_t ref = Reference(args);
		room.decals.clear();
		// The script received the same seed. In the cases with a nonzero angle the generator must
		// come out as it went in.
		gameLocal.random.SetSeed(c.seed);
		gameLocal.ProjectDecal(c.origin, c.dir, c.depth, c.parallel, c.size, "textures/decals/probe", c.angle);
		ASSERT_EQ(room.decals.size(), 1u);
		ExpectDecal(room.decals[0], ref);
		EXPECT_EQ(room.decals[0].material, "textures/decals/probe");
		EXPECT_EQ(room.decals[0].startTime, gameLocal.GetTimeGroupTime(0));
		// only a zero angle draws a random number
		EXPECT_EQ(gameLocal.random.GetSeed(), ref.seed);
	}
}

TEST_F(AreaDamageTest, BloodSplatsSweepASquareAndProjectWhereItStops) {
	struct {
		kuVec3 origin, dir;
		float size;
		int seed;
		float fraction;
	} cases[] = {
	    {kuVec3(0, 0, 0), kuVec3(1, 0, 0), 10, 7, 0.5f},
	    {kuVec3(5, -3, 40), kuVec3(0, 0, -1), 24, 31337, 1.0f},
	    {kuVec3(100, 100, 0), kuVec3(0.6f, 0.8f, 0), 6, -4, 0.0f},
	};
	for (const auto& c : cases) {
		char args[512];
		snprintf(args, sizeof(args), "blood %g %g %g %g %g %g %g %d %g", c.origin.x, c.origin.y, c.origin.z, c.dir.x,
		         c.dir.y, c.dir.z, c.size, c.seed, c.fraction);
		SCOPED_TRACE(args);
		const reference_t ref = Reference(args);
		room.decals.clear();
		collision.calls.clear();
		collision.sweepFraction = c.fraction;
		gameLocal.random.SetSeed(c.seed);
		gameLocal.BloodSplat(c.origin, c.dir, c.size, "textures/decals/blood");
		ASSERT_EQ(collision.calls.size(), 1u);
		const float h = ref.sweepHalf;
		// The swept shape is flat, with no depth in x and h to either side in y and z: a square of
		// side 2h.
		EXPECT_EQ(collision.calls[0], "Translation " + kuProbe::V(ref.sweepStart) + " | " + kuProbe::V(ref.sweepEnd) +
		                                  " | " + kuProbe::V(kuVec3(0, -h, -h)) + " " + kuProbe::V(kuVec3(0, h, h)) +
		                                  " | 1 | 0");
		ASSERT_EQ(room.decals.size(), 1u);
		ExpectDecal(room.decals[0], ref);
		EXPECT_EQ(gameLocal.random.GetSeed(), ref.seed);  // two draws: the size and the rotation
	}
}

TEST_F(AreaDamageTest, SwitchedOffDecalsAndBloodDrawNothing) {
	g_decals.SetBool(false);
	gameLocal.random.SetSeed(99);
	// An angle of 0 would draw a random number if decals were on, so the seed still being 99 at
	// the end shows that the call stopped before any draw.
	gameLocal.ProjectDecal(kuVec3(0, 0, 0), kuVec3(1, 0, 0), 4, true, 8, "textures/decals/probe", 0.0f);
	g_decals.SetBool(true);
	g_bloodEffects.SetBool(false);
	gameLocal.BloodSplat(kuVec3(0, 0, 0), kuVec3(1, 0, 0), 8, "textures/decals/blood");
	g_bloodEffects.SetBool(true);
	EXPECT_TRUE(room.decals.empty());
	EXPECT_TRUE(collision.calls.empty());
	EXPECT_EQ(gameLocal.random.GetSeed(), 99);
}

}  // namespace
