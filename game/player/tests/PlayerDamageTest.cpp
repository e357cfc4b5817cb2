// The player's damage, death and health: the points a hit costs under
// difficulty, scale, self damage, god mode and invulnerability, armour and the
// team rule; dynamic protection over time; knock-back velocity and time; the
// debug line; death with its fade, respawn window, corpse contents and the
// health floor; air in an airless
// room and its refill; the heart rate and beat volume; and the rumble slots.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/decls/DeclEntityDef.h"
#include "game/MultiplayerGame.h"
#include "game/SysCvar.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/HurtPlayer.h"
#include "game/weapons/Weapon.h"
#include "renderer/materials/Material.h"

namespace {

using namespace kuHurt;

// The namespace-scope initialiser registers the environment before RUN_ALL_TESTS can start.
// Googletest takes ownership and deletes the object itself, so nothing here may free it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

class PlayerDamageTest : public HurtTest {
protected:
	// A name that is not found is reported as a non-fatal failure and null still goes back to the
	// caller. ASSERT_NE cannot be used here, because it returns without a value.
	const kuDict* Def(const char* name) {
		const kuDict* d = gameLocal.FindEntityDefDict(name, false);
		EXPECT_NE(d, nullptr) << name;
		return d;
	}
};

TEST_F(PlayerDamageTest, PointsFollowDifficultyScaleSelfDamageGodAndArmour) {
	struct case_t {
		const char* what;
		int skill;
		const char* def;
		float scale;
		int who;  // 0 the enemy, 1 the player itself, 2 the world
		bool god;
		bool invulnerable;
		int armor;
		int health;
		// Points taken by the armour. Where armour helps, health and saved add up to the whole
		// hit: 14 + 6 and 18 + 2 both make 20.
		int saved;
	};
	// The enemy's 20 points become 10, 20, 34 and 70 on skills 0 to 3, factors of 0.5, 1, 1.7 and
	// 3.5. Single player armour takes 30%, so 20 points give 6 saved, but no more than the armour
	// left, as the row with 2 shows. The god row carries 50 armour to show that a stopped hit does
	// not use armour either.
	const case_t cases[] = {
	    {"normal", 1, "damage_twenty", 1.0f, 0, false, false, 0, 20, 0},
	    {"easy halves", 0, "damage_twenty", 1.0f, 0, false, false, 0, 10, 0},
	    {"easy keeps one point", 0, "damage_one", 1.0f, 0, false, false, 0, 1, 0},
	    {"hard", 2, "damage_twenty", 1.0f, 0, false, false, 0, 34, 0},
	    {"hardest", 3, "damage_twenty", 1.0f, 0, false, false, 0, 70, 0},
	    {"the world ignores difficulty", 3, "damage_twenty", 1.0f, 2, false, false, 0, 20, 0},
	    {"scale after difficulty", 0, "damage_twenty", 1.5f, 0, false, false, 0, 15, 0},
	    {"own hit, no self scale", 1, "damage_twenty", 1.0f, 1, false, false, 0, 20, 0},
	    {"own hit, self scale", 1, "damage_selfhalf", 1.0f, 1, false, false, 0, 5, 0},
	    {"god", 1, "damage_twenty", 1.0f, 0, true, false, 50, 0, 0},
	    {"invulnerable", 1, "damage_twenty", 1.0f, 0, false, true, 0, 0, 0},
	    {"god does not stop noGod", 1, "damage_nogod", 1.0f, 0, true, false, 0, 20, 0},
	    {"armour takes its share", 1, "damage_twenty", 1.0f, 0, false, false, 10, 14, 6},
	    {"armour runs out", 1, "damage_twenty", 1.0f, 0, false, false, 2, 18, 2},
	    {"a point always goes through", 1, "damage_one", 1.0f, 0, false, false, 100, 1, 0},
	    {"noArmor", 1, "damage_noarmor", 1.0f, 0, false, false, 100, 20, 0},
	};
	for (const case_t& c : cases) {
		// Each row sets every input again, so no skill, flag or armour carries over from the row
		// before.
		g_skill.SetInteger(c.skill);
		P()->godmode = c.god;
		// Bit 4 of the mask (16) is the invulnerability powerup.
		P()->inventory.powerupMask = c.invulnerable ? 16 : 0;
		P()->inventory.armor = c.armor;
		kuEntity* who = c.who == 0 ? enemy : (c.who == 1 ? static_cast<kuEntity*>(P()) : gameLocal.world);
		// No row expects -1, so a result that is never written fails, even in the rows that expect
		// 0.
		int health = -1;
		int saved = -1;
		P()->CalcDamagePoints(who, who, Def(c.def), c.scale, 0, &health, &saved);
		EXPECT_EQ(health, c.health) << c.what;
		EXPECT_EQ(saved, c.saved) << c.what;
	}
}

TEST_F(PlayerDamageTest, MultiplayerHalvesOwnHitsUsesItsArmourAndSparesTeamMates) {
	kuBoxGame::roles.multiplayer = true;
	kuBoxGame::roles.server = true;
	int health = 0;
	int saved = 0;
	// The same definition costs the player the full 20 in the single player table above, so the
	// halving comes from the multiplayer role alone.
	P()->CalcDamagePoints(P(), P(), Def("damage_twenty"), 1.0f, 0, &health, &saved);
	EXPECT_EQ(health, 10) << "self damage without a key: half";
	P()->inventory.armor = 100;
	// 60% of 20 is 12 for the armour, which leaves 8 for health. With 100 armour the amount
	// carried is no limit.
	P()->CalcDamagePoints(enemy, enemy, Def("damage_twenty"), 1.0f, 0, &health, &saved);
	EXPECT_EQ(saved, 12) << "60% in multiplayer";
	EXPECT_EQ(health, 8);
	// Without armour the team cases below can expect the whole 20 in health instead of 8.
	P()->inventory.armor = 0;

	// a team mate's hit costs nothing unless the server allows it or the definition ignores teams
	ASSERT_EQ(Error([&] { gameLocal.SpawnPlayer(1); }), "<no error>");
	kuEntity* mate = Player(1);
	ASSERT_NE(mate, nullptr);
	static_cast<kuPlayer*>(mate)->team = P()->team;
	// The game type is put back at the end of the test. Both ASSERTs, which would leave the test
	// early, come before the change, and the EXPECTs after it do not return.
	const int gameType = gameLocal.gameType;
	gameLocal.gameType = kuMultiplayerGame::GAME_TDM;
	struct case_t {
		const char* def;
		bool teamDamage;
		int health;
	};
	const case_t cases[] = {{"damage_twenty", false, 0}, {"damage_twenty", true, 20}, {"damage_noteam", false, 20}};
	for (const case_t& c : cases) {
		gameLocal.serverInfo.SetBool("si_teamDamage", c.teamDamage);
		P()->CalcDamagePoints(mate, mate, Def(c.def), 1.0f, 0, &health, &saved);
		EXPECT_EQ(health, c.health) << c.def << " team damage " << c.teamDamage;
	}
	// The other of teams 0 and 1. Team damage is off again, so the full 20 shows that the earlier
	// zero came from the shared team and not from the attacker being a player.
	static_cast<kuPlayer*>(mate)->team = 1 - P()->team;
	gameLocal.serverInfo.SetBool("si_teamDamage", false);
	P()->CalcDamagePoints(mate, mate, Def("damage_twenty"), 1.0f, 0, &health, &saved);
	EXPECT_EQ(health, 20) << "an enemy";
	gameLocal.gameType = gameType;
}

TEST_F(PlayerDamageTest, DynamicProtectionLowersOnlyForSpacedHitsAndTheTickRaisesItAgain) {
	struct step_t {
		int time;
		int damage;
		int adjusted;
		float scale;
	};
	// each spaced hit drops the scale before scaling; hits close together keep it
	const step_t steps[] = {
	    {10000, 20, 19, 0.95f},
	    {10100, 20, 19, 0.95f},
	    {10200, 1, 1, 0.95f},
	    {11000, 20, 18, 0.90f},
	};
	for (const step_t& s : steps) {
		SetTime(s.time);
		// The scale falls by 0.05 a step: 20 x 0.95 = 19, then 20 x 0.90 = 18. A single point
		// stays 1 at 0.95 and is not lost to the scaling.
		EXPECT_EQ(P()->AdjustDamageAmount(s.damage), s.adjusted) << s.time;
		EXPECT_NEAR(P()->damageScale, s.scale, 1e-5f) << s.time;
		// The next step's spacing is measured from this time, so the test records it after each
		// direct call. The second and third hits come 100 ms after the one before and keep 0.95;
		// the fourth comes 800 ms after and lowers it to 0.90.
		P()->lastDamageTime = s.time;
	}
	EXPECT_EQ(P()->AdjustDamageAmount(0), 0) << "nothing stays nothing";
	EXPECT_EQ(P()->AdjustDamageAmount(-5), -5);

	g_skill.SetInteger(2);
	// 9 s after the last recorded hit, a gap that would lower the scale on skill 1. On skill 2 it
	// stays at 0.90, so 20 still gives 18.
	SetTime(20000);
	EXPECT_EQ(P()->AdjustDamageAmount(20), 18) << "harder skills keep the scale they have";
	EXPECT_NEAR(P()->damageScale, 0.90f, 1e-5f);

	// the tick gives 0.05 back each tick once 500 ms passed since the hit
	g_skill.SetInteger(1);
	P()->lastDamageTime = 11000;
	// The clock is already far past 11000 + 500, so both ticks count: 0.90 to 0.95 to 1.0.
	for (int t = 1; t <= 2; t++) {
		Tick();
	}
	EXPECT_NEAR(P()->damageScale, 1.0f, 1e-5f);
}

TEST_F(PlayerDamageTest, KnockBackPushesAlongTheHitForAClampedTime) {
	struct case_t {
		const char* def;
		bool self;
		float speed;
		int time;
	};
	// An enemy's push gives 5 units of speed and 2 ms for each point: 60 gives 300 and 120 ms. The
	// time is held between 50 and 200 ms, while the speed is not held in these rows: 150 still
	// gives 750.
	const case_t cases[] = {
	    {"damage_kick20", false, 100.0f, 50},    // 40 ms raised to the floor
	    {"damage_kick60", false, 300.0f, 120},   //
	    {"damage_kick150", false, 750.0f, 200},  // 300 ms held to the ceiling
	    {"damage_kickself", true, 250.0f, 200},  // its own push scale
	};
	for (const case_t& c : cases) {
		// Velocity and knock-back time start from zero in each row, so the values checked come
		// from this hit alone. The physics hands out its state as const, hence the cast.
		P()->physicsObj.SetLinearVelocity(vec3_origin);
		kuPhysics_Player& physics = P()->physicsObj;
		const_cast<playerPState_s&>(physics.GetCurrentState()).movementTime = 0;
		kuEntity* who = c.self ? static_cast<kuEntity*>(P()) : enemy;
		// The direction is deliberately not of unit length. It must be normalised before the push,
		// or damage_kick20 would give 200 instead of 100.
		P()->Damage(who, who, kuVec3(0.0f, 2.0f, 0.0f), c.def, 1.0f, 0);
		const kuVec3 v = physics.GetLinearVelocity();
		EXPECT_NEAR(v.y, c.speed, 1e-3f) << c.def;
		EXPECT_NEAR(v.x, 0.0f, 1e-3f) << c.def;
		EXPECT_EQ(physics.GetCurrentState().movementTime, c.time) << c.def;
	}
	// The same definition pushed at 300 above, so a velocity of exactly zero is the flag's doing.
	P()->flags.noKnockback = true;
	P()->physicsObj.SetLinearVelocity(vec3_origin);
	P()->Damage(enemy, enemy, kuVec3(0.0f, 1.0f, 0.0f), "damage_kick60", 1.0f, 0);
	EXPECT_EQ(P()->physicsObj.GetLinearVelocity(), vec3_origin) << "no knock-back flag";
}

TEST_F(PlayerDamageTest, AHitCostsHealthAndArmourPrintsItsLineAndIsRemembered) {
	P()->inventory.armor = 10;
	g_debugDamage.SetInteger(1);
	P()->Damage(enemy, enemy, kuVec3(3.0f, 0.0f, 0.0f), "damage_twenty", 1.0f, 0);
	// 6 saved by the armour, then the dynamic protection's first step
	EXPECT_EQ(P()->inventory.armor, 4);
	// 20 points less 6 for the armour leave 14, and 14 x 0.95 = 13.3 costs 13 whole points: 100 -
	// 13 = 87. The debug line shows 014 because it prints the points before that scale, with the
	// health from before the hit.
	EXPECT_EQ(P()->health, 87);
	EXPECT_NE(
	    kuBoxGame::roles.prints.find("client:00\tdamage type:damage_twenty\t\thealth:100\tdamage:014\tarmor:006\n"),
	    std::string::npos)
	    << kuBoxGame::roles.prints;
	EXPECT_EQ(P()->lastDamageDef, declManager->FindType(DECL_ENTITYDEF, "damage_twenty")->Index());
	// The hit came in as (3, 0, 0); the direction is kept at unit length.
	EXPECT_EQ(P()->lastDamageDir, kuVec3(1.0f, 0.0f, 0.0f));
	EXPECT_EQ(P()->lastDamageTime, gameLocal.time);
	EXPECT_TRUE(P()->tookDamageThisLevel);

	// what is not hurt, ignores the player or is unknown changes nothing
	const int health = P()->health;
	P()->Damage(enemy, enemy, vec3_origin, "damage_ignored", 1.0f, 0);
	P()->Damage(enemy, enemy, vec3_origin, "no_such_damage", 1.0f, 0);
	// Each flag is put back right after its hit, so only one reason at a time can stop the damage.
	P()->noclip = true;
	P()->Damage(enemy, enemy, vec3_origin, "damage_twenty", 1.0f, 0);
	P()->noclip = false;
	P()->flags.takeDamage = false;
	P()->Damage(enemy, enemy, vec3_origin, "damage_twenty", 1.0f, 0);
	P()->flags.takeDamage = true;
	EXPECT_EQ(P()->health, health);
	// Of the four hits without effect only the unknown name warns; the others are dropped
	// silently.
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_EQ(kuBoxGame::roles.warnings[0], "Unknown damageDef 'no_such_damage'");
}

TEST_F(PlayerDamageTest, DeathFadesOpensTheRespawnWindowAndMakesACorpseThatStillTakesHits) {
	ASSERT_EQ(Error([&] { P()->Damage(enemy, enemy, vec3_origin, "damage_huge", 1.0f, 0); }), "<no error>");
	EXPECT_EQ(P()->health, -999) << "the floor";
	EXPECT_TRUE(P()->GetScriptBool(kuPlayer::AI_DEAD));
	EXPECT_TRUE(P()->flags.noKnockback);
	EXPECT_TRUE(P()->flags.takeDamage);
	EXPECT_EQ(P()->physicsObj.GetContents(), CONTENTS_CORPSE | CONTENTS_MONSTERCLIP);
	// no ragdoll: the definition's delay of 2 s, then 10 s more
	EXPECT_EQ(P()->minRespawnTime, 12000);
	EXPECT_EQ(P()->maxRespawnTime, 22000);
	EXPECT_EQ(P()->playerView.fadeToColor, colorBlack) << "the view fades to black";
	EXPECT_NE(P()->playerView.fadeTime, 0);
	// the killer is looked at
	EXPECT_NEAR(P()->viewAngles.yaw, 0.0f, 1e-3f);
	EXPECT_EQ(P()->inventory.powerupMask, 0);

	// a second kill only sets the pain flag
	P()->SetScriptBool(kuPlayer::AI_PAIN, false);
	P()->Killed(enemy, enemy, 10, vec3_origin, 0);
	EXPECT_TRUE(P()->GetScriptBool(kuPlayer::AI_PAIN));
	EXPECT_EQ(P()->minRespawnTime, 12000);

	// the heart slows to nothing over ten seconds
	EXPECT_EQ(P()->heartInfo.endValue, 0.0f);
	EXPECT_EQ(P()->heartInfo.duration, 10000);
}

TEST_F(PlayerDamageTest, DeathAsksForDiedOncePastTheRespawnWindow) {
	P()->Damage(enemy, enemy, vec3_origin, "damage_huge", 1.0f, 0);
	ASSERT_LE(P()->health, 0);
	// Emptied after the death, so that a command found later must come from EvaluateControls.
	gameLocal.sessionCommand = "";
	SetTime(11000);
	P()->EvaluateControls();
	EXPECT_EQ(gameLocal.sessionCommand, "");
	// The hit at 10000 opens the window at 12000. 11000 was too early, and this is 16 ms past it.
	SetTime(12016);
	P()->EvaluateControls();
	EXPECT_EQ(gameLocal.sessionCommand, "died");
}

TEST_F(PlayerDamageTest, LookingAtTheKillerTurnsOnlyTheYaw) {
	const kuVec3 at = P()->GetPhysics()->GetOrigin();
	struct case_t {
		kuVec3 killer;
		float yaw;
	};
	// Yaw is the angle of the killer's offset in the horizontal plane: +y is 90, -x is 180 and -y
	// is 270. The heights of 50 and -20 would tilt the view if the pitch followed them.
	const case_t cases[] = {{kuVec3(0, 100, 50), 90.0f}, {kuVec3(-100, 0, -20), 180.0f}, {kuVec3(0, -10, 0), 270.0f}};
	for (const case_t& c : cases) {
		enemy->GetPhysics()->SetOrigin(at + c.killer);
		P()->LookAtKiller(nullptr, enemy);
		kuAngles seen = P()->viewAngles;
		// Brings the yaw into 0 to 360, so that -90 and 270 compare equal. It works on a copy, and
		// the player's own angles are checked below as they were left.
		seen.Normalize360();
		EXPECT_NEAR(seen.yaw, c.yaw, 1e-3f);
		EXPECT_EQ(P()->viewAngles.pitch, 0.0f);
		EXPECT_EQ(P()->viewAngles.roll, 0.0f);
	}
}

TEST_F(PlayerDamageTest, AirRunsOutInTheAirlessRoomHurtsOnItsDelayAndRefillsOutside) {
	gameLocal.vacuumAreaNum = 0;  // the room the player stands in
	P()->airMsec = 1000;
	// With the last hurt at time 0, the delay has long passed and the first hurt comes as soon as
	// the air is gone.
	P()->lastAirDamage = 0;
	// Off, so that each hurt costs its full 10 points and the health steps are exact.
	g_useDynamicProtection.SetBool(false);
	SetTime(10500);
	P()->UpdateAir();
	EXPECT_TRUE(P()->airless);
	EXPECT_EQ(P()->airMsec, 500);
	// 1000 ms pass with only 500 ms of air left; the rest stops at 0 and does not go negative.
	SetTime(11500);
	P()->UpdateAir();
	EXPECT_EQ(P()->airMsec, 0);
	EXPECT_EQ(P()->health, 90) << "out of air: the first hurt";
	SetTime(12000);
	P()->UpdateAir();
	EXPECT_EQ(P()->health, 90) << "the definition's 1 s delay";
	// 1100 ms after the hurt at 11500, so the 1 s delay is over. At 12000 only 500 ms had passed.
	SetTime(12600);
	P()->UpdateAir();
	EXPECT_EQ(P()->health, 80);

	// the environment time keeps the air
	P()->inventory.powerupMask |= 128;
	// Bit 7 of the mask goes with entry 7 of the end times, set far ahead so that the powerup does
	// not run out during the test. The player is still in the airless area, yet the 1000 ms up to
	// 13600 refill the air from 0 to 1000.
	P()->inventory.powerupEnd[7] = 100000;
	SetTime(13600);
	P()->UpdateAir();
	EXPECT_FALSE(P()->airless);
	EXPECT_EQ(P()->airMsec, 1000);
	P()->inventory.powerupMask = 0;

	// outside the airless room the air comes back at game speed up to its length
	gameLocal.vacuumAreaNum = 1;
	pm_airMsec.SetInteger(3000);
	SetTime(15600);
	P()->UpdateAir();
	EXPECT_EQ(P()->airMsec, 3000);
	EXPECT_EQ(P()->health, 80);
}

TEST_F(PlayerDamageTest, TheHeartFollowsHealthStaminaAndHitsAndBeatsAtItsVolume) {
	struct rate_t {
		int health;
		float stamina;
		float staminaLength;
		int sinceHit;  // -1 never hit
		int rate;
	};
	// From a resting 70, losing 50 health adds 10. Empty stamina adds 45, and half adds 22.5, cut
	// to 92. A recent hit adds 15, 10 or 5 as it ages, and nothing after 6 s.
	const rate_t rates[] = {
	    {100, 24.0f, 24.0f, -1, 70},   {50, 24.0f, 24.0f, -1, 80},
	    {100, 0.0f, 24.0f, -1, 115},   {100, 12.0f, 24.0f, -1, 92},
	    {100, 24.0f, 24.0f, 500, 85},  {100, 24.0f, 24.0f, 2000, 80},
	    {100, 24.0f, 24.0f, 4000, 75}, {100, 24.0f, 24.0f, 6000, 70},
	    {100, 5.0f, 0.0f, -1, 70},  // no stamina length: rested
	};
	for (const rate_t& r : rates) {
		P()->health = r.health;
		P()->stamina = r.stamina;
		pm_stamina.SetFloat(r.staminaLength);
		P()->lastDamageTime = r.sinceHit < 0 ? 0 : gameLocal.time - r.sinceHit;
		EXPECT_EQ(P()->GetBaseHeartRate(), r.rate) << r.health << " " << r.stamina << " " << r.sinceHit;
	}

	struct volume_t {
		int rate;
		int base;
		int health;
		float volume;
	};
	// With health left, the volume rises in a line from -40 at the base rate to 5 at 130, so 100
	// lies halfway at -17.5. At zero health or below it runs from -40 at a rate of 30 to 15 at 70,
	// so 50 gives -12.5.
	const volume_t volumes[] = {
	    {70, 70, 100, -40.0f},   {100, 70, 100, -17.5f}, {130, 70, 100, 5.0f},
	    {130, 130, 100, -40.0f},  // the ceiling as base: no range, silent
	    {30, 70, 0, -40.0f},     {70, 70, 0, 15.0f},     {50, 70, -10, -12.5f},
	};
	for (const volume_t& v : volumes) {
		EXPECT_NEAR(kuPlayer::HeartbeatVolume(v.rate, v.base, v.health), v.volume, 1e-4f)
		    << v.rate << " " << v.base << " " << v.health;
	}

	// a stopped heart does not beat
	P()->health = 100;
	P()->heartInfo.Init(0, 0, 0.0f, 0.0f);
	// Marks the heart as just adjusted, so that no new target replaces the zero rate set above.
	P()->lastHeartAdjust = gameLocal.time;
	// An arbitrary mark: if it is unchanged after the call, no beat was recorded.
	P()->lastHeartBeat = 123;
	P()->SetCurrentHeartRate();
	EXPECT_EQ(P()->heartRate, 0);
	EXPECT_EQ(P()->lastHeartBeat, 123);
	// adrenaline races it
	P()->inventory.powerupMask = 8;
	P()->SetCurrentHeartRate();
	EXPECT_EQ(P()->heartRate, 135);
	EXPECT_EQ(P()->lastHeartBeat, gameLocal.time);
}

TEST_F(PlayerDamageTest, TheHeartIsRetargetedOnlyEveryTwoAndAHalfSeconds) {
	P()->heartInfo.Init(0, 0, 70.0f, 70.0f);
	// Lower health raises the base rate above 70, so a retarget would show in endValue. After 1000
	// ms it must not happen; after 2600 ms, past the 2500 limit, it must.
	P()->health = 50;
	P()->lastHeartAdjust = gameLocal.time - 1000;
	P()->SetCurrentHeartRate();
	EXPECT_EQ(P()->heartInfo.endValue, 70.0f);
	P()->lastHeartAdjust = gameLocal.time - 2600;
	P()->SetCurrentHeartRate();
	EXPECT_EQ(P()->heartInfo.endValue, static_cast<float>(P()->GetBaseHeartRate()));
	EXPECT_EQ(P()->heartInfo.startTime, gameLocal.time);
	EXPECT_EQ(P()->heartInfo.duration, 2500);
}

TEST_F(PlayerDamageTest, RumbleRequestsMergeFillFreeSlotsAndEnd) {
	P()->SetControllerShake(0.5f, 100, 0.4f, 200);
	// Both strengths are averaged, (0.5 + 0.55) / 2 = 0.525 and (0.4 + 0.45) / 2 = 0.425, and the
	// end moves out to the new request's 300 ms.
	P()->SetControllerShake(0.55f, 300, 0.45f, 300);  // within 0.1: merged into slot 0
	EXPECT_NEAR(P()->shake[0].high, 0.525f, 1e-6f);
	EXPECT_NEAR(P()->shake[0].low, 0.425f, 1e-6f);
	EXPECT_EQ(P()->shake[0].highEnd, gameLocal.time + 300);
	EXPECT_EQ(P()->shake[1].highEnd, 0) << "no second slot taken";
	// Too far from slot 0 to merge, so this request and the next take slots 1 and 2, which fills
	// all three.
	P()->SetControllerShake(1.0f, 50, 0.0f, 50);
	P()->SetControllerShake(0.2f, 50, 0.1f, 50);
	EXPECT_EQ(P()->shake[1].high, 1.0f);
	EXPECT_EQ(P()->shake[2].high, 0.2f);
	P()->SetControllerShake(0.8f, 50, 0.8f, 50);  // all busy: slot 0 goes
	EXPECT_EQ(P()->shake[0].high, 0.8f);

	int low = 0;
	int high = 0;
	// The results come back low first, while SetControllerShake takes high first. Each motor gets
	// its strongest running request scaled to 65535: high is 1.0 from slot 1, low is 0.8 from slot
	// 0.
	P()->GetControllerShake(low, high);
	EXPECT_EQ(high, 65535);
	EXPECT_EQ(low, static_cast<int>(0.8f * 65535.0f));
	// The replacement in slot 0 lasts 50 ms like the others; the 300 ms of the merged request went
	// with it, so 60 ms is enough to end them all.
	SetTime(gameLocal.time + 60);
	P()->GetControllerShake(low, high);
	EXPECT_EQ(high, 0) << "every request ended";
	EXPECT_EQ(low, 0);
	P()->ResetControllerShake();
	EXPECT_EQ(P()->shake[0].high, 0.0f);
}

TEST_F(PlayerDamageTest, KillOnRequestDamagesItselfOrSendsTheTourneyPlayerToTheSpectators) {
	// God mode would stop the damage, so Kill has to switch it off before the player can die.
	P()->godmode = true;
	P()->Kill(true, false);
	EXPECT_FALSE(P()->godmode);
	EXPECT_LE(P()->health, 0);
	EXPECT_FALSE(P()->forceRespawn);
	EXPECT_EQ(P()->minRespawnTime, gameLocal.time + 2000);
	EXPECT_EQ(P()->maxRespawnTime, gameLocal.time + 12000);
	const int health = P()->health;
	// A second request on a dead player must not take the health any lower.
	P()->Kill(false, false);
	EXPECT_EQ(P()->health, health) << "the dead are left alone";
}

TEST_F(PlayerDamageTest, AMultiplayerRespawnLoadsItsWeaponWithAnEmptyClip) {
	// slot 1 holds a weapon of 8 rounds a clip; the player carries 20 bullets and maybe remembers a clip
	struct case_t {
		const char* what;
		bool multiplayer;
		const char* remembered;
		int clip;
		int reserve;
	} cases[] = {
	    {"single player, a clip remembered", false, "5", 5, 20},
	    {"single player, none remembered: filled from the reserve", false, "-1", 8, 12},
	    {"multiplayer, a clip remembered", true, "5", 0, 20},
	    {"multiplayer, none remembered", true, "-1", 0, 20},
	};
	// Carrying 20 bullets, a remembered clip of 5 is restored without touching the reserve. With
	// -1, 8 rounds move into the clip and leave 12. In multiplayer the clip is 0 and the reserve
	// stays 20 in both rows.
	for (const case_t& c : cases) {
		kuBoxGame::roles.multiplayer = c.multiplayer;
		kuBoxGame::roles.server = c.multiplayer;
		P()->spawnArgs.Set("def_weapon1", "weapon_clipped");
		P()->spawnArgs.Set("current_weapon", "1");
		P()->spawnArgs.Set("ammo_bullets", "20");
		P()->spawnArgs.Set("clip1", c.remembered);
		// The same player is respawned in each row, so the count of thinks is compared with its
		// value just before the spawn.
		const int thinks = P()->thinks;
		ASSERT_EQ(Error([&] { P()->SpawnToPoint(kuVec3(0, 0, 0), ang_zero); }), "<no error>") << c.what;
		EXPECT_EQ(P()->thinks, thinks + 1) << c.what << ": the spawn ends with one think";
		const kuWeapon* w = P()->weapon.GetEntity();
		ASSERT_NE(w, nullptr);
		// Fatal, because the checks below read the weapon's definition and clip, which need a
		// loaded weapon.
		ASSERT_TRUE(w->IsLinked()) << c.what << ": the spawn's think loaded it";
		EXPECT_STREQ(w->GetDeclEntityDef()->GetName(), "weapon_clipped") << c.what;
		EXPECT_EQ(P()->currentWeapon, 1) << c.what;
		EXPECT_EQ(w->AmmoInClip(), c.clip) << c.what;
		EXPECT_EQ(P()->inventory.ammo[1], c.reserve) << c.what;
		EXPECT_FALSE(P()->respawning) << c.what;
	}
}

}  // namespace
