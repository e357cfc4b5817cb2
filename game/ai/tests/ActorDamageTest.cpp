// The actor's located damage over the fully set-up test actor (tools/make_actor_data.py): joint scales and
// their rounding, the health cap and floor, the ignored damage and the few immunities, pain sounds by health,
// pain animations by group and prefix, debounce, threshold and prevented pain, corpses hit again, gibbing,
// the player's kill achievements, and the ragdoll's start with its drops and removed attachments.

#include <climits>
#include <string>
#include <vector>

#include "game/items/Moveable.h"
#include "game/player/Player.h"
#include "game/tests/support/ActorFixture.h"
#include "game/weapons/Projectile.h"
#include "renderer/models/ModelManager.h"

const char* ActorTestScript() {
	return "";
}

const char* ActorTestDefs() {
	return R"(
entityDef damage_actor_10 { "damage" "10" }
entityDef damage_actor_100 { "damage" "100" "gib" "1" }
entityDef damage_actor_nogib { "damage" "100" }
entityDef damage_actor_zero { "damage" "0" }
entityDef damage_actor_huge { "damage" "2000000000" }
entityDef damage_fists { "damage" "10" }
entityDef damage_zadavedu_asteroid { "damage" "10" }
entityDef damage_ZADAVEDU_asteroid_splash { "damage" "10" }
entityDef monster_boss_colossus_test { "inherit" "actor_test_full" }
entityDef monster_stalker_abysstime { "inherit" "actor_test_full" }
entityDef monster_boss_v3er_zadavedu { "inherit" "actor_test_full" }
entityDef projectile_abysstime_killer { "spawnclass" "kuProjectile" }
entityDef projectile_other { "spawnclass" "kuProjectile" }
)";
}

namespace {

// Joints of the test body and their groups: origin, hips (legs 0.5); spine, flash (chest 1); head, eyes (head
// 1.25).
constexpr int J_ORIGIN = 0, J_HIPS = 1, J_SPINE = 2, J_HEAD = 3, J_EYE_L = 4, J_FLASH = 6;

class NetCommon : public kuTestCommon {
public:
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return true; }
};

class ActorDamageTest : public ActorTest {
protected:
	void TearDown() override {
		actor_noDamage.SetBool(false);
		g_debugDamage.SetBool(false);
		ActorTest::TearDown();
	}
	kuTestActor* Full(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {},
	                  const char* def = "actor_test_full") {
		kuTestActor* actor = Actor(name, keys, def);
		actor->flags.takeDamage = true;
		actor->health = 100;
		actor->sounds.clear();
		return actor;
	}
	template <class T>
	T* Entity(const char* name, const char* def = nullptr) {
		kuDict args;
		args.Set("name", name);
		if (def != nullptr) {
			args.Set("classname", def);
		}
		return static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
	}
};

TEST_F(ActorDamageTest, DamageGroupsAndScalesComeFromTheZoneKeys) {
	kuTestActor* actor = Full("zones");
	const std::vector<std::string> groups = {"legs", "legs", "chest", "head", "head", "head", "chest"};
	const std::vector<float> scales = {0.5f, 0.5f, 1.0f, 1.25f, 1.25f, 1.25f, 1.0f};
	ASSERT_EQ(actor->damageGroups.Num(), 7);
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(actor->GetDamageGroup(i), groups[static_cast<size_t>(i)]) << i;
		EXPECT_EQ(actor->damageScale[i], scales[static_cast<size_t>(i)]) << i;
	}
	EXPECT_STREQ(actor->GetDamageGroup(-1), "");
	EXPECT_STREQ(actor->GetDamageGroup(7), "");

	// a later zone key overwrites; every leading and trailing copy of the prefix goes, inner ones stay
	kuTestActor* other = Full("rezoned", {{"damage_zone spine", "spine"},
	                                      {"damage_zone damage_zone armdamage_zone ", "flash"},
	                                      {"damage_zone x damage_zone y", "eye_r"},
	                                      {"damage_scale damage_scale armdamage_scale ", "3"},
	                                      {"damage_scale nosuch", "7"}});
	EXPECT_STREQ(other->GetDamageGroup(J_SPINE), "spine");
	EXPECT_STREQ(other->GetDamageGroup(J_FLASH), "arm");
	EXPECT_STREQ(other->GetDamageGroup(5), "x damage_zone y");
	EXPECT_EQ(other->damageScale[J_FLASH], 3.0f);
	EXPECT_EQ(other->damageScale[J_SPINE], 1.0f);
	EXPECT_EQ(other->damageScale[J_HEAD], 1.25f);
}

// Location scales round up; a scale passed with the hit truncates first.
TEST_F(ActorDamageTest, HitsCostTheScaledDamageRoundedUp) {
	const struct {
		const char* def;
		float scale;
		int location;
		int health;
	} cases[] = {
	    {"damage_actor_10", 1.0f, J_HEAD, 87},     // 12.5 rounds up to 13
	    {"damage_actor_10", 1.0f, J_EYE_L, 87},    // every joint of the group
	    {"damage_actor_10", 1.0f, J_ORIGIN, 95},   // legs 0.5
	    {"damage_actor_10", 1.0f, J_SPINE, 90},    // chest 1
	    {"damage_actor_10", 1.0f, -1, 90},         // outside the joints: unscaled
	    {"damage_actor_10", 1.0f, 7, 90},          //
	    {"damage_actor_10", 0.55f, J_HEAD, 93},    // 5.5 truncates to 5, then 6.25 rounds up to 7
	    {"damage_actor_10", 0.05f, J_HIPS, 100},   // nothing left: no harm
	    {"damage_actor_zero", 1.0f, J_HEAD, 100},  //
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor = Full(va("scaled%d", n++));
		actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), c.def, c.scale, c.location);
		EXPECT_EQ(actor->health, c.health) << c.def << " " << c.scale << " " << c.location;
		EXPECT_EQ(actor->GetDamageForLocation(10, c.location), c.location == J_HEAD || c.location == J_EYE_L    ? 13
		                                                       : c.location == J_ORIGIN || c.location == J_HIPS ? 5
		                                                                                                        : 10);
	}
}

// The cap keeps a living actor from going below it; health never goes below -999; every lethal hit kills again.
TEST_F(ActorDamageTest, TheCapAndTheFloorBoundHealth) {
	const struct {
		int cap;
		int health;
		int after;
		bool killed;
	} cases[] = {
	    {1, 5, 1, false},       {0, 5, 0, true},     {-1, 5, -95, true},
	    {-1, -990, -999, true}, {50, 40, 50, false},  // a hit on an actor already below the cap raises it to the cap
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor = Full(va("capped%d", n++));
		actor->damageCap = c.cap;
		actor->health = c.health;
		actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_actor_nogib", 1.0f, -1);
		EXPECT_EQ(actor->health, c.after) << c.cap << " " << c.health;
		EXPECT_EQ(actor->calls, c.killed ? std::vector<std::string>{"Killed 100 -1"} : std::vector<std::string>{})
		    << c.cap << " " << c.health;
		// a survivor feels pain
		EXPECT_EQ(actor->sounds.size(), c.killed ? 0u : 1u) << c.cap << " " << c.health;
	}
	// a corpse hit again is killed again and stays at the floor
	kuTestActor* corpse = Full("corpse");
	for (int i = 0; i < 3; i++) {
		corpse->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_actor_nogib", 20.0f, -1);
	}
	EXPECT_EQ(corpse->health, -999);
	EXPECT_EQ(corpse->calls.size(), 3u);
}

// A definition's damage times a huge scale, or on a low health, stays in range instead of wrapping.
TEST_F(ActorDamageTest, HugeDamageNeitherWrapsTheAmountNorTheHealth) {
	kuTestActor* actor = Full("huge");
	actor->health = -5;
	actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_actor_huge", 1000.0f, J_HEAD);
	EXPECT_EQ(actor->health, -999);
	EXPECT_EQ(actor->calls.size(), 1u);
	EXPECT_EQ(actor->GetDamageForLocation(INT_MAX, J_HEAD), INT_MAX);
}

TEST_F(ActorDamageTest, IgnoredDamageAndUnknownDefinitions) {
	kuTestActor* actor = Full("still");
	actor_noDamage.SetBool(true);
	actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_actor_10", 1.0f, -1);
	EXPECT_EQ(actor->health, 100);
	actor_noDamage.SetBool(false);
	actor->flags.takeDamage = false;
	actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_actor_10", 1.0f, -1);
	EXPECT_EQ(actor->health, 100);
	actor->flags.takeDamage = true;
	EXPECT_NE(ErrorOf([&] {
		          actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "nosuch", 1.0f, -1);
	          }).find("Unknown damageDef 'nosuch'"),
	          std::string::npos);
}

// Three named actors take damage only from their one inflictor or ignore two definitions.
TEST_F(ActorDamageTest, TheNamedImmunitiesHoldForTheirActorsAlone) {
	auto* missile = Entity<kuZevuRiroMissile>("rune");
	auto* killer = Entity<kuProjectile>("killer", "projectile_abysstime_killer");
	auto* other = Entity<kuProjectile>("other", "projectile_other");
	const struct {
		const char* def;
		bool boss;
		kuEntity* inflictor;
		const char* damage;
		int health;
	} cases[] = {
	    {"monster_boss_colossus_test", true, other, "damage_actor_10", 100},
	    {"monster_boss_colossus_test", true, nullptr, "damage_actor_10", 100},
	    {"monster_boss_colossus_test", true, missile, "damage_actor_10", 90},
	    {"monster_boss_colossus_test", false, other, "damage_actor_10", 90},
	    {"monster_stalker_abysstime", true, other, "damage_actor_10", 100},
	    {"monster_stalker_abysstime", true, killer, "damage_actor_10", 90},
	    {"monster_stalker_abysstime", false, other, "damage_actor_10", 90},
	    {"monster_boss_v3er_zadavedu", false, other, "damage_zadavedu_asteroid", 100},
	    {"monster_boss_v3er_zadavedu", false, other, "damage_ZADAVEDU_asteroid_splash", 100},
	    {"monster_boss_v3er_zadavedu", false, other, "damage_actor_10", 90},
	    {"actor_test_full", false, other, "damage_zadavedu_asteroid", 90},
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor = Full(va("named%d", n++), {{"finalBoss", c.boss ? "1" : "0"}}, c.def);
		ASSERT_STREQ(actor->GetEntityDefName(), c.def);
		actor->Damage(c.inflictor, nullptr, kuVec3(1, 0, 0), c.damage, 1.0f, -1);
		EXPECT_EQ(actor->health, c.health) << c.def << " " << c.boss << " " << c.damage;
	}
}

// Pain sounds by health, limited by the pain delay even where the animation is not allowed.
TEST_F(ActorDamageTest, PainSoundsFollowHealthBandsAndTheDelay) {
	const struct {
		int health;
		const char* sound;
	} bands[] = {{100, "actor_test_pain_small"}, {76, "actor_test_pain_small"}, {75, "actor_test_pain_medium"},
	             {51, "actor_test_pain_medium"}, {50, "actor_test_pain_large"}, {26, "actor_test_pain_large"},
	             {25, "actor_test_pain_huge"},   {1, "actor_test_pain_huge"}};
	kuTestActor* actor = Full("sounds");
	for (const auto& b : bands) {
		actor->sounds.clear();
		actor->ClearPain();
		actor->health = b.health;
		actor->Pain(nullptr, nullptr, 10, kuVec3(1, 0, 0), -1);
		EXPECT_EQ(actor->sounds, std::vector<std::string>{std::string(b.sound) + " 1"}) << b.health;
	}

	kuTestActor* slow = Full("slow", {{"pain_delay", "0.5"}});
	slow->allowPain = false;
	ASSERT_EQ(slow->painDelay, 500);
	const struct {
		int time;
		bool sound;
	} steps[] = {{1000, true}, {1200, false}, {1499, false}, {1500, true}, {1600, false}};
	for (const auto& s : steps) {
		SetTime(s.time);
		slow->sounds.clear();
		EXPECT_FALSE(slow->Pain(nullptr, nullptr, 10, kuVec3(1, 0, 0), -1));
		EXPECT_EQ(slow->sounds.size(), s.sound ? 1u : 0u) << s.time;
	}
}

// Pain plays only when allowed, not prevented and over the threshold.
TEST_F(ActorDamageTest, PainAnimationsNeedPermissionTimeAndThreshold) {
	const struct {
		bool allow;
		int preventUntil;
		int threshold;
		int damage;
		bool pain;
	} cases[] = {
	    {true, 0, 0, 1, true},    {false, 0, 0, 10, false}, {true, 1500, 0, 10, false}, {true, 1000, 0, 10, true},
	    {true, 0, 20, 19, false}, {true, 0, 20, 20, true},  {true, 0, 20, 100, true},   {true, 999, 0, 10, true},
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor = Full(va("pain%d", n++), {{"pain_threshold", va("%d", c.threshold)}});
		actor->allowPain = c.allow;
		actor->preventPainTime = c.preventUntil;
		EXPECT_EQ(actor->Pain(nullptr, nullptr, c.damage, kuVec3(1, 0, 0), -1), c.pain)
		    << c.allow << " " << c.preventUntil << " " << c.threshold << " " << c.damage;
		EXPECT_EQ(actor->sounds.size(), 1u);
	}
}

// The pain animation by damage group and prefix; legs and unknown groups take the plain one.
TEST_F(ActorDamageTest, PainAnimationsFollowTheGroupAndThePrefix) {
	const struct {
		const char* prefix;
		int location;
		const char* anim;
	} cases[] = {
	    {"", J_HEAD, "pain_head"},     {"", J_SPINE, "pain"},
	    {"", J_ORIGIN, "pain"},        {"", -1, "pain"},
	    {"hurt", J_HEAD, "pain_head"}, {"hurt", J_SPINE, "hurt_pain_chest"},
	    {"hurt", J_HIPS, "hurt_pain"}, {"hurt", -1, "hurt_pain"},
	    {"none", J_HEAD, "pain_head"}, {"none", J_FLASH, "pain"},
	    {"none", J_ORIGIN, "pain"},
	};
	kuTestActor* actor = Full("anims");
	actor->allowPain = true;
	for (const auto& c : cases) {
		actor->ClearPain();
		actor->SetAnimPrefix(c.prefix);
		EXPECT_TRUE(actor->Pain(nullptr, nullptr, 10, kuVec3(1, 0, 0), c.location));
		EXPECT_STREQ(actor->GetPainAnim().c_str(), c.anim) << c.prefix << " " << c.location;
	}
	g_debugDamage.SetBool(true);
	testCommon.Clear();
	actor->ClearPain();
	actor->SetAnimPrefix("hurt");
	actor->Pain(nullptr, nullptr, 10, kuVec3(1, 0, 0), J_SPINE);
	EXPECT_NE(testCommon.prints.find("Damage: joint: 'spine', zone 'chest', anim 'hurt_pain_chest'"), std::string::npos)
	    << testCommon.prints;
}

// Gibbing needs health below -20 and both "gib" keys; a gib hides the head.
TEST_F(ActorDamageTest, GibbingNeedsBothKeysAndDeepEnoughDamage) {
	const struct {
		const char* actorGib;
		const char* def;
		int health;
		bool gib;
	} cases[] = {
	    {"1", "damage_actor_100", 100, false},  // 0 is not below -20
	    {"1", "damage_actor_100", 79, true},    //
	    {"1", "damage_actor_100", 80, false},   // -20 exactly
	    {"0", "damage_actor_100", 5, false},    //
	    {"1", "damage_actor_nogib", 5, false},  //
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor = Full(va("gib%d", n++), {{"gib", c.actorGib}});
		actor->health = c.health;
		actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), c.def, 1.0f, -1);
		const bool gibbed = actor->calls.size() == 2 && actor->calls[1] == std::string("Gib ") + c.def;
		EXPECT_EQ(gibbed, c.gib) << c.actorGib << " " << c.def << " " << c.health;
	}

	// a multiplayer game never gibs an actor
	kuTestActor* netted = Full("netted");
	netted->realGib = true;
	NetCommon net;
	kuCommon* previous = ::common;
	::common = &net;
	kuLib::common = &net;
	netted->Gib(kuVec3(0, 0, 1), "damage_actor_100");
	::common = previous;
	kuLib::common = previous;
	EXPECT_FALSE(netted->IsGibbed());
	EXPECT_FALSE(netted->GetHeadEntity()->IsHidden());

	kuTestActor* actor = Full("splat");
	actor->realGib = true;
	ASSERT_NE(actor->GetHeadEntity(), nullptr);
	actor->Gib(kuVec3(0, 0, 1), "damage_actor_100");
	EXPECT_TRUE(actor->IsGibbed() || !g_bloodEffects.GetBool());
	EXPECT_TRUE(actor->GetHeadEntity()->IsHidden());
}

// A hit of zero on a loaded figure puts it to rest and wakes the physics.
TEST_F(ActorDamageTest, AHarmlessHitRestsTheFigure) {
	kuTestActor* actor = Full("rest");
	ASSERT_TRUE(actor->af.IsLoaded());
	actor->thinkFlags = 0;
	actor->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_actor_zero", 1.0f, -1);
	EXPECT_NE(actor->thinkFlags & TF_PHYSICS, 0);
	EXPECT_EQ(actor->health, 100);
}

// The achievements of a player's lethal hit, over a table of conditions; only the first lethal hit counts.
TEST_F(ActorDamageTest, APlayersKillEarnsTheAchievementsOfItsConditions) {
	kuProbePlayer* player = Player();
	player->health = 100;
	auto* missile = Entity<kuZevuRiroMissile>("rune");
	auto* plain = Entity<kuProjectile>("plain_projectile");
	auto* grabbed = Entity<kuProjectile>("grabbed_projectile");
	grabbed->launchedFromGrabber = true;
	auto* crate = Entity<kuMoveable>("crate");
	const struct {
		const char* name;
		kuEntity* inflictor;
		bool nonFist;
		const char* expansion;
		int team;
		int playerHealth;
		std::vector<int> earned;
	} cases[] = {
	    {"plain", plain, true, "v3", 0, 100, {}},
	    {"fisted", plain, false, "v3", 0, 100, {9}},
	    {"fistedLater", plain, false, "v3er", 0, 100, {}},
	    {"monster_boss_vessra_1", plain, true, "v3", 0, 100, {18}},
	    {"vessraaftercin", plain, true, "v3er", 0, 100, {}},
	    {"monster_boss_torvak", plain, true, "z3uz", 0, 100, {20}},
	    {"a_monster_boss_torvak", plain, true, "v3", 0, 100, {}},
	    {"monster_boss_colossus", missile, true, "v3", 0, 100, {21, 27}},
	    {"STALKER_frenzy", plain, true, "v3", 0, 100, {35}},
	    {"monster_stalker_abysstime2", plain, true, "v3", 0, 100, {34}},
	    {"Stalker", plain, true, "v3", 0, 100, {36}},
	    {"grabbed", grabbed, true, "v3er", 1, 100, {38}},
	    {"grabbedAlly", grabbed, true, "v3er", 0, 100, {}},
	    {"lastBreath", plain, true, "v3", 1, 1, {7}},
	    {"lastBreathAlly", plain, true, "v3", 0, 1, {}},
	};
	for (const auto& c : cases) {
		player->spawnArgs.Set("player_expansion", c.expansion);
		player->health = c.playerHealth;
		player->team = 0;
		kuTestActor* actor = Full(c.name, {{"team", va("%d", c.team)}});
		actor->nonFistDamageTaken = c.nonFist;
		kuList<int> earned;
		actor->KillAchievements(player, c.inflictor, earned);
		EXPECT_EQ(std::vector<int>(earned.Ptr(), earned.Ptr() + earned.Num()), c.earned) << c.name;
	}
	player->spawnArgs.Set("player_expansion", "v3er");
	player->health = 100;

	// a moveable the player threw at an enemy
	kuTestActor* crushed = Full("crushed", {{"team", "1"}});
	crushed->nonFistDamageTaken = true;
	crate->SetAttacker(player);
	kuList<int> earned;
	crushed->KillAchievements(player, crate, earned);
	ASSERT_EQ(earned.Num(), 1);
	EXPECT_EQ(earned[0], 38);

	// the chainsaw slot, the berserk power-up and the abyss-time counter
	player->currentWeapon = player->weapon_chainsaw = 3;
	player->powerUpMask = (1 << 0) | (1 << kuPlayer::ABYSSTIME);
	const int kills = player->achievementManager.abyssTimeKills;
	kuTestActor* sawn = Full("sawn");
	earned.Clear();
	sawn->KillAchievements(player, plain, earned);
	EXPECT_EQ(std::vector<int>(earned.Ptr(), earned.Ptr() + earned.Num()), (std::vector<int>{39, 23}));
	EXPECT_EQ(player->achievementManager.abyssTimeKills, kills + 1);
	player->currentWeapon = -1;
	player->powerUpMask = 0;

	// two shotgun kills of the imp model within 100 ms earn one; a kill only notes its time when it does not
	kuRenderModel* impModel = renderModelManager->AllocModel();
	impModel->InitEmpty("models/md5/monsters/imp/imp.md5mesh");
	auto* pellet = Entity<kuProjectile>("a_shotgun_pellet");
	kuTestActor* imp = Full("imp");
	imp->nonFistDamageTaken = true;
	kuRenderModel* ownModel = imp->GetRenderEntity()->hModel;
	imp->GetRenderEntity()->hModel = impModel;
	player->achievementManager.lastKillTime = -1000;
	const struct {
		int time;
		kuEntity* inflictor;
		bool earns;
		int lastKill;
	} shots[] = {
	    {5000, pellet, false, 5000}, {5100, pellet, true, 5000},  {5101, pellet, false, 5101},
	    {5150, plain, false, 5101},  {5300, pellet, false, 5300},
	};
	for (const auto& shotCase : shots) {
		SetTime(shotCase.time);
		earned.Clear();
		imp->KillAchievements(player, shotCase.inflictor, earned);
		EXPECT_EQ(earned.Num() == 1 && earned[0] == 11, shotCase.earns) << shotCase.time;
		EXPECT_EQ(player->achievementManager.lastKillTime, shotCase.lastKill) << shotCase.time;
	}
	imp->GetRenderEntity()->hModel = ownModel;
	renderModelManager->FreeModel(impModel);

	// the hooks run from a player's lethal hit on a living actor only, once
	player->powerUpMask = 1 << kuPlayer::ABYSSTIME;
	kuTestActor* victim = Full("victim");
	victim->health = 10;
	const int before = player->achievementManager.abyssTimeKills;
	victim->Damage(plain, player, kuVec3(1, 0, 0), "damage_actor_10", 1.0f, -1);
	victim->Damage(plain, player, kuVec3(1, 0, 0), "damage_actor_10", 1.0f, -1);
	kuTestActor* spared = Full("spared");
	spared->Damage(plain, player, kuVec3(1, 0, 0), "damage_actor_10", 1.0f, -1);
	kuTestActor* byWorld = Full("byWorld");
	byWorld->health = 10;
	byWorld->Damage(plain, nullptr, kuVec3(1, 0, 0), "damage_actor_10", 1.0f, -1);
	EXPECT_EQ(player->achievementManager.abyssTimeKills, before + 1);
	player->powerUpMask = 0;
}

// Only a player's hits that are not the fists' mark the actor.
TEST_F(ActorDamageTest, NonFistDamageIsMarkedForPlayersOnly) {
	const struct {
		bool byPlayer;
		const char* def;
		bool marked;
	} cases[] = {{true, "damage_fists", false}, {true, "damage_actor_10", true}, {false, "damage_actor_10", false}};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor = Full(va("fist%d", n++));
		actor->Damage(nullptr, c.byPlayer ? Player() : nullptr, kuVec3(1, 0, 0), c.def, 1.0f, -1);
		EXPECT_EQ(actor->nonFistDamageTaken, c.marked) << c.byPlayer << " " << c.def;
	}
}

// The ragdoll starts once from the current pose with its ramps, removes the attachments that ask for it, and
// stops again.
TEST_F(ActorDamageTest, TheRagdollStartsWithItsRampsAndDropsWhatItShould) {
	kuTestActor* bare = Full("bare", {{"ragdoll", nullptr}});
	EXPECT_FALSE(bare->af.IsLoaded());
	EXPECT_FALSE(bare->StartRagdoll());

	kuTestActor* actor = Full("ragdoll", {{"ragdoll_slomoStart", "-1"}});
	ASSERT_TRUE(actor->af.IsLoaded());
	ASSERT_FALSE(actor->af.IsActive());
	ASSERT_EQ(actor->GetAttachments().Num(), 3);  // the head and two attachments
	kuEntityPtr<kuEntity> gun, badge;
	for (int i = 0; i < actor->GetAttachments().Num(); i++) {
		kuEntity* ent = actor->GetAttachments()[i].ent.GetEntity();
		if (ent->spawnArgs.GetBool("remove")) {
			gun.SetEntity(ent);
		} else if (ent != actor->GetHeadEntity()) {
			badge.SetEntity(ent);
		}
	}
	ASSERT_NE(gun.GetEntity(), nullptr);
	ASSERT_NE(badge.GetEntity(), nullptr);

	EXPECT_TRUE(actor->StartRagdoll());
	EXPECT_TRUE(actor->af.IsActive());
	EXPECT_TRUE(actor->StartRagdoll());
	kuEvent::ServiceEvents();
	EXPECT_EQ(gun.GetEntity(), nullptr);
	EXPECT_NE(badge.GetEntity(), nullptr);
	EXPECT_NE(actor->GetHeadEntity(), nullptr);
	EXPECT_EQ(actor->GetAttachments().Num(), 3);

	actor->StopRagdoll();
	EXPECT_FALSE(actor->af.IsActive());
	actor->StopRagdoll();
	EXPECT_FALSE(actor->af.IsActive());
}

}  // namespace
