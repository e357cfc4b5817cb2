// Monsters of the generated definitions (tools/make_monster_data.py) in a fight: reactions over tables of team,
// rank and state, choosing and losing the enemy, the enemy's tracked places, what an actor could see, pain,
// death and the other overrides; launch offsets, the aim's wander and cone against tools/monster_aim_model.py,
// volleys, the muzzle and its light; the melee reach and hits; combat nodes, their save record read by
// tools/read_savegame.py and their drawing; the three area searches on rooms whose walls hide one another.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/tests/support/ActorFixture.h"
#include "game/tests/support/MonsterData.h"
#include "game/weapons/Projectile.h"

const char* ActorTestDefs() {
	kuWriteMonsterData();
	return "entityDef monster_test_drops {\n\t\"inherit\" \"monster_test\"\n\t\"def_drops\" \"probe_crate\"\n"
	       "\t\"def_drops2\" \"probe_crate\"\n}\n";
}

const char* ActorTestScript() {
	static std::string text;
	text = kuMonsterTestScript();
	return text.c_str();
}

// A monster with its state in reach.
class kuFightMonster : public kuAI {
public:
	CLASS_PROTOTYPE(kuFightMonster);
	using kuAI::AI_ACTIVATED;
	using kuAI::AI_DAMAGE;
	using kuAI::AI_DEAD;
	using kuAI::AI_DEST_UNREACHABLE;
	using kuAI::AI_ENEMY_DEAD;
	using kuAI::AI_ENEMY_IN_FOV;
	using kuAI::AI_ENEMY_VISIBLE;
	using kuAI::AI_HIT_ENEMY;
	using kuAI::AI_PAIN;
	using kuAI::AI_TALK;
	using kuAI::currentYaw;
	using kuAI::lastAttackTime;
	using kuAI::lastReachableEnemyPos;
	using kuAI::lastVisibleEnemyPos;
	using kuAI::lastVisibleReachableEnemyPos;
	using kuAI::meleeRange;
	using kuAI::move;
	using kuAI::muzzleFlashEnd;
	using kuAI::physicsObj;
	using kuAI::projectileDef;
	using kuAI::projectileRadius;
	using kuAI::projectileSpeed;
	using kuAI::talkState;
	using kuAI::wakeOnFlashlight;
	bool Link(scriptLink_t which) const { return GetLink(which); }
	void SetLinkTo(scriptLink_t which, bool v) { SetLink(which, v); }
};

CLASS_DECLARATION(kuAI, kuFightMonster)
END_CLASS

// An actor whose ladder state the test sets.
class kuLadderActor : public kuTestActor {
public:
	CLASS_PROTOTYPE(kuLadderActor);
	bool onLadder = false;
	bool OnLadder() const override { return onLadder; }
};

CLASS_DECLARATION(kuTestActor, kuLadderActor)
END_CLASS

namespace {

class CombatTest : public ActorTest {
protected:
	void SetUp() override {
		ActorTest::SetUp();
		gameLocal.previousTime = gameLocal.time - 16;
		Player()->health = 100;
	}
	kuFightMonster* Monster(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {},
	                        const char* def = "monster_test") {
		kuDict args = *gameLocal.FindEntityDefDict(def, false);
		args.Set("classname", def);
		args.Set("name", name);
		args.Set("gravityDir", "0 0 0");
		args.Set("neverDormant", "1");
		for (const auto& [k, v] : keys) {
			if (v == nullptr) {
				args.Delete(k);
			} else {
				args.Set(k, v);
			}
		}
		return static_cast<kuFightMonster*>(gameLocal.SpawnEntityType(kuFightMonster::Type, &args));
	}
	// An actor standing with its feet at the point, a body box of 32 x 32 x 68.
	kuLadderActor* Target(const char* name, const kuVec3& feet, int team = 0) {
		kuDict args = *gameLocal.FindEntityDefDict("actor_test", false);
		args.Set("classname", "actor_test");
		args.Set("name", name);
		auto* a = static_cast<kuLadderActor*>(gameLocal.SpawnEntityType(kuLadderActor::Type, &args));
		a->Place(kuBounds(feet + kuVec3(-16, -16, 0), feet + kuVec3(16, 16, 68)), CONTENTS_BODY);
		// the probe physics keeps the box round its centre: the feet are at the box's bottom
		a->team = team;
		a->health = 100;
		a->testPhysics.ground = true;
		a->flags.takeDamage = true;
		return a;
	}
	kuProbeEntity* Wall(const char* name, const kuBounds& bounds) {
		return Spawn<kuProbeEntity>(name, bounds, CONTENTS_SOLID | CONTENTS_OPAQUE, false);
	}
	static std::string AimModel(const std::string& args) {
		return kuPythonTool::Shell("/usr/bin/python3 tools/monster_aim_model.py " + args);
	}
	static void Tick(int ms) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += ms;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		gameLocal.slowTimeGroup.previousTime = gameLocal.previousTime;
	}
};

// ---- reactions

TEST_F(CombatTest, ReactionsFollowTeamRankTargetingAndVisibility) {
	struct {
		int myTeam, myRank, otherTeam, otherRank;
		bool notarget, hidden;
		int expected;
	} cases[] = {
	    {1, 0, 2, 0, false, false, ATTACK_ON_DAMAGE | ATTACK_ON_ACTIVATE | ATTACK_ON_SIGHT},
	    {1, 0, 2, 5, true, false, ATTACK_ON_DAMAGE | ATTACK_ON_ACTIVATE},
	    {1, 0, 2, 0, false, true, ATTACK_IGNORE},
	    // rank 0 never fights back
	    {1, 0, 1, 0, false, false, ATTACK_IGNORE},
	    {1, 0, 1, -3, false, false, ATTACK_IGNORE},
	    // a ranked monster only against lower ranks
	    {1, 2, 1, 1, false, false, ATTACK_ON_DAMAGE},
	    {1, 2, 1, 2, false, false, ATTACK_IGNORE},
	    {1, 2, 1, 3, false, false, ATTACK_IGNORE},
	    {1, 2, 1, 1, true, false, ATTACK_ON_DAMAGE},
	};
	kuFightMonster* m = Monster("reactor");
	kuLadderActor* other = Target("other", kuVec3(200, 0, 0));
	for (const auto& c : cases) {
		m->team = c.myTeam;
		m->rank = c.myRank;
		other->team = c.otherTeam;
		other->rank = c.otherRank;
		other->flags.notarget = c.notarget;
		other->flags.hidden = c.hidden;
		EXPECT_EQ(m->ReactionTo(other), c.expected)
		    << c.myTeam << "/" << c.myRank << " to " << c.otherTeam << "/" << c.otherRank << " notarget " << c.notarget
		    << " hidden " << c.hidden;
	}
	// not an actor, nothing, and a player flying through walls
	EXPECT_EQ(m->ReactionTo(Wall("crate", kuProbe::Box(kuVec3(0, 300, 32), 16))), ATTACK_IGNORE);
	EXPECT_EQ(m->ReactionTo(nullptr), ATTACK_IGNORE);
	Player()->team = 0;
	EXPECT_EQ(m->ReactionTo(Player()), ATTACK_ON_DAMAGE | ATTACK_ON_ACTIVATE | ATTACK_ON_SIGHT);
	Player()->noclip = true;
	EXPECT_EQ(m->ReactionTo(Player()), ATTACK_IGNORE);
	Player()->noclip = false;
}

// ---- the enemy

TEST_F(CombatTest, SetEnemyJoinsTheEnemysListAndClearEnemyLeavesIt) {
	kuFightMonster* m = Monster("hunter");
	kuLadderActor* a = Target("prey", kuVec3(300, 0, 0));
	m->SetEnemy(a);
	ASSERT_EQ(m->GetEnemy(), a);
	EXPECT_TRUE(a->HasEnemies());
	EXPECT_EQ(a->enemyList.Next(), m);
	EXPECT_FALSE(m->Link(kuFightMonster::AI_ENEMY_DEAD));
	const kuVec3 seen = a->GetPhysics()->GetOrigin();
	EXPECT_EQ(m->lastVisibleEnemyPos, seen);
	EXPECT_EQ(m->lastReachableEnemyPos, seen);
	EXPECT_EQ(m->lastVisibleReachableEnemyPos, seen);

	// the same enemy again changes nothing: not even the sighting
	a->GetPhysics()->SetOrigin(seen + kuVec3(64, 0, 0));
	m->SetEnemy(a);
	EXPECT_EQ(m->lastVisibleEnemyPos, seen);

	// a second monster joins the same list at its end
	kuFightMonster* m2 = Monster("hunter2");
	m2->SetEnemy(a);
	EXPECT_EQ(a->enemyList.Next(), m);
	EXPECT_EQ(m->enemyNode.Next(), m2);

	m->move.moveCommand = MOVE_TO_ENEMY;
	m->ClearEnemy();
	EXPECT_EQ(m->GetEnemy(), nullptr);
	EXPECT_FALSE(m->enemyNode.InList());
	EXPECT_EQ(a->enemyList.Next(), m2);
	EXPECT_TRUE(m->Link(kuFightMonster::AI_ENEMY_DEAD));
	EXPECT_FALSE(m->Link(kuFightMonster::AI_ENEMY_VISIBLE));
	EXPECT_FALSE(m->Link(kuFightMonster::AI_ENEMY_IN_FOV));
	EXPECT_EQ(m->move.moveCommand, MOVE_NONE);
	EXPECT_EQ(m->move.moveStatus, MOVE_STATUS_DEST_NOT_FOUND);

	// null clears
	m2->SetEnemy(nullptr);
	EXPECT_EQ(m2->GetEnemy(), nullptr);
	EXPECT_FALSE(a->HasEnemies());
}

TEST_F(CombatTest, ADeadEnemyOrADeadMonsterLeavesNoEnemy) {
	kuFightMonster* m = Monster("mourner");
	kuLadderActor* corpse = Target("corpse", kuVec3(100, 0, 0));
	corpse->health = 0;
	m->SetEnemy(corpse);
	EXPECT_EQ(m->GetEnemy(), nullptr);
	EXPECT_FALSE(corpse->HasEnemies());
	EXPECT_TRUE(m->Link(kuFightMonster::AI_ENEMY_DEAD));

	kuLadderActor* alive = Target("alive", kuVec3(200, 0, 0));
	m->SetLinkTo(kuFightMonster::AI_DEAD, true);
	m->SetEnemy(alive);
	EXPECT_EQ(m->GetEnemy(), nullptr);
}

TEST_F(CombatTest, AnEnemyOffTheFloorIsUnreachableForAMonsterMovingToIt) {
	struct {
		bool ground, ladder, unreachable;
	} cases[] = {{true, false, false}, {false, false, true}, {true, true, true}};
	for (const auto& c : cases) {
		kuFightMonster* m = Monster(va("chaser%d%d", c.ground, c.ladder));
		kuLadderActor* a = Target(va("runner%d%d", c.ground, c.ladder), kuVec3(300, 50, 0));
		m->SetEnemy(a);
		a->testPhysics.ground = c.ground;
		a->onLadder = c.ladder;
		a->GetPhysics()->SetOrigin(kuVec3(400, 80, 34));
		m->move.moveCommand = MOVE_TO_ENEMY;
		m->move.moveDest = vec3_origin;
		m->SetLinkTo(kuFightMonster::AI_DEST_UNREACHABLE, !c.unreachable);
		m->SetEnemyPosition();
		EXPECT_EQ(m->Link(kuFightMonster::AI_DEST_UNREACHABLE), c.unreachable) << c.ground << c.ladder;
		// the sighting is recorded either way; only a floor position becomes the destination
		EXPECT_EQ(m->lastVisibleEnemyPos, kuVec3(400, 80, 34));
		EXPECT_EQ(m->move.moveDest, c.unreachable ? vec3_origin : kuVec3(400, 80, 34)) << c.ground << c.ladder;
		m->move.moveCommand = MOVE_NONE;
	}
}

TEST_F(CombatTest, AnUnseenEnemyIsTrackedOnlyWhenItsNoiseIsWithinTheAlertRadius) {
	struct {
		float distance;
		bool alerted, tracked;
	} cases[] = {{2047, true, true}, {2049, true, false}, {500, false, false}};
	for (const auto& c : cases) {
		kuFightMonster* m = Monster(va("listener%g%d", c.distance, c.alerted));
		kuLadderActor* a = Target(va("noisy%g%d", c.distance, c.alerted), kuVec3(100, 0, 0));
		m->SetEnemy(a);
		const kuVec3 first = m->lastVisibleEnemyPos;
		// a wall between them hides the enemy
		kuProbeEntity* wall =
		    Wall(va("wall%g%d", c.distance, c.alerted), kuBounds(kuVec3(40, -4000, -100), kuVec3(50, 4000, 200)));
		const kuVec3 moved = m->physicsObj.GetOrigin() + kuVec3(c.distance - 1.0f, 0, 0);
		a->GetPhysics()->SetOrigin(moved);
		if (c.alerted) {
			gameLocal.AlertAI(a);
		}
		m->UpdateEnemyPosition();
		EXPECT_FALSE(m->Link(kuFightMonster::AI_ENEMY_VISIBLE)) << c.distance;
		EXPECT_EQ(m->lastVisibleEnemyPos, c.tracked ? moved : first) << c.distance << " " << c.alerted;
		gameLocal.lastAIAlertEnt.SetEntity(nullptr);
		wall->PostEventMS(&EV_Remove, 0);
		m->ClearEnemy();
	}
}

TEST_F(CombatTest, AVisibleEnemyInFrontIsInViewAndBehindAWallTheLastSightStaysValid) {
	kuFightMonster* m = Monster("watcher");
	kuLadderActor* a = Target("walker", kuVec3(200, 0, 0));
	m->SetEnemy(a);
	m->UpdateEnemyPosition();
	EXPECT_TRUE(m->Link(kuFightMonster::AI_ENEMY_VISIBLE));
	EXPECT_TRUE(m->Link(kuFightMonster::AI_ENEMY_IN_FOV));
	EXPECT_TRUE(m->EnemyPositionValid());
	// behind the monster: seen, not in its field of view
	a->GetPhysics()->SetOrigin(kuVec3(-200, 0, 34));
	m->UpdateEnemyPosition();
	EXPECT_TRUE(m->Link(kuFightMonster::AI_ENEMY_VISIBLE));
	EXPECT_FALSE(m->Link(kuFightMonster::AI_ENEMY_IN_FOV));

	// it walks out of sight behind a wall: the spot where it was is open, so no longer valid
	Wall("screen", kuBounds(kuVec3(-260, -4000, -100), kuVec3(-250, 4000, 200)));
	a->GetPhysics()->SetOrigin(kuVec3(-300, 0, 34));
	m->UpdateEnemyPosition();
	EXPECT_FALSE(m->Link(kuFightMonster::AI_ENEMY_VISIBLE));
	EXPECT_FALSE(m->EnemyPositionValid()) << "the last sighting at -200 lies open in front of the wall";
	// last seen behind the wall: it may still be there
	m->lastVisibleEnemyPos = kuVec3(-300, 0, 34);
	EXPECT_TRUE(m->EnemyPositionValid());
	m->ClearEnemy();
	EXPECT_FALSE(m->EnemyPositionValid());
}

TEST_F(CombatTest, WhatAnActorCouldSeeGoesThroughThePVSAndTheClipWorld) {
	// two rooms: the monster's and a sealed one
	room.rooms.clear();
	room.areaPortals.clear();
	room.portalSky.clear();
	room.AddRoom(kuVec3(-1000, -1000, -100), kuVec3(1000, 1000, 500));
	room.AddRoom(kuVec3(3000, -1000, -100), kuVec3(5000, 1000, 500));
	room.groups = {0, 1};
	gameLocal.pvs.Shutdown();
	gameLocal.pvs.Init();

	kuFightMonster* m = Monster("seen", {{"origin", "0 0 0"}});
	kuLadderActor* viewer = Target("viewer", kuVec3(500, 0, 0));
	EXPECT_TRUE(m->EntityCanSeePos(viewer, kuVec3(500, 0, 0), m->physicsObj.GetOrigin()));
	// a low wall hides the feet but not the head
	kuProbeEntity* low = Wall("low", kuBounds(kuVec3(200, -100, -100), kuVec3(210, 100, 40)));
	EXPECT_TRUE(m->EntityCanSeePos(viewer, kuVec3(500, 0, 0), m->physicsObj.GetOrigin()));
	low->PostEventMS(&EV_Remove, 0);
	kuEvent::ServiceEvents();
	// a full wall hides both
	Wall("high", kuBounds(kuVec3(200, -100, -100), kuVec3(210, 100, 400)));
	EXPECT_FALSE(m->EntityCanSeePos(viewer, kuVec3(500, 0, 0), m->physicsObj.GetOrigin()));

	// from the sealed room nothing is seen, whatever the line
	kuLadderActor* away = Target("away", kuVec3(4000, 0, 0));
	EXPECT_FALSE(m->EntityCanSeePos(away, kuVec3(4000, 0, 0), kuVec3(-300, 0, 0)));
	// the monster's own body never hides it
	EXPECT_TRUE(m->physicsObj.GetClipModel()->IsEnabled());
}

// ---- talk, activation and the flashlight

TEST_F(CombatTest, TalkActivationAndTheFlashlight) {
	kuFightMonster* friendly = Monster("friend", {{"npc_name", "Pal"}, {"talks", "1"}});
	ASSERT_EQ(friendly->GetTalkState(), TALK_OK);
	kuLadderActor* pal = Target("pal", kuVec3(100, 0, 0), 1);
	friendly->TalkTo(pal);
	EXPECT_TRUE(friendly->Link(kuFightMonster::AI_TALK));
	EXPECT_FALSE(friendly->Link(kuFightMonster::AI_ACTIVATED)) << "a teammate talking wakes nothing";
	friendly->TalkTo(nullptr);
	EXPECT_FALSE(friendly->Link(kuFightMonster::AI_TALK));
	// a monster posing as a friend wakes up when the other side talks to it
	Player()->team = 0;
	friendly->TalkTo(Player());
	EXPECT_TRUE(friendly->Link(kuFightMonster::AI_ACTIVATED));
	EXPECT_EQ(friendly->GetEnemy(), Player());

	friendly->flags.hidden = true;
	EXPECT_EQ(friendly->GetTalkState(), TALK_NEVER);
	friendly->flags.hidden = false;
	friendly->SetLinkTo(kuFightMonster::AI_DEAD, true);
	EXPECT_EQ(friendly->GetTalkState(), TALK_DEAD);

	kuFightMonster* sleeper = Monster("sleeper");
	sleeper->TouchedByFlashlight(Player());
	EXPECT_FALSE(sleeper->Link(kuFightMonster::AI_ACTIVATED));
	sleeper->wakeOnFlashlight = true;
	sleeper->TouchedByFlashlight(Player());
	EXPECT_TRUE(sleeper->Link(kuFightMonster::AI_ACTIVATED));
	EXPECT_EQ(sleeper->GetEnemy(), Player());

	// a no-target player is attacked when it activates, a teammate is not
	kuFightMonster* guard = Monster("guard");
	Player()->flags.notarget = true;
	guard->Activate(Player());
	EXPECT_EQ(guard->GetEnemy(), Player());
	Player()->flags.notarget = false;
	kuFightMonster* mate = Monster("mate");
	Player()->team = 1;
	mate->Activate(Player());
	EXPECT_TRUE(mate->Link(kuFightMonster::AI_ACTIVATED));
	EXPECT_EQ(mate->GetEnemy(), nullptr);
	// the dead are not activated
	mate->SetLinkTo(kuFightMonster::AI_ACTIVATED, false);
	mate->SetLinkTo(kuFightMonster::AI_DEAD, true);
	mate->Activate(Player());
	EXPECT_FALSE(mate->Link(kuFightMonster::AI_ACTIVATED));
}

// ---- pain, death and damage

TEST_F(CombatTest, PainFromAnotherTeamMakesTheAttackerTheEnemyAndAlertsOthers) {
	kuFightMonster* m = Monster("hurt");
	kuLadderActor* shooter = Target("shooter", kuVec3(300, 0, 0), 0);
	kuProbeEntity* bolt = Wall("bolt", kuProbe::Box(kuVec3(100, 0, 30), 2));
	bolt->spawnArgs.SetInt("special_damage", 3);
	m->Pain(bolt, shooter, 10, kuVec3(-1, 0, 0), -1);
	EXPECT_TRUE(m->Link(kuFightMonster::AI_DAMAGE));
	EXPECT_EQ(m->GetEnemy(), shooter);
	EXPECT_EQ(gameLocal.GetAlertEntity(), shooter);
	const unsigned char* special = m->scriptObject.GetVariable("AI_SPECIAL_DAMAGE", etype_float);
	ASSERT_NE(special, nullptr);
	EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(special), 3.0f);

	// a teammate's hit leaves a rank-0 monster calm
	kuFightMonster* calm = Monster("calm");
	kuLadderActor* mate = Target("mate", kuVec3(0, 300, 0), 1);
	calm->Pain(nullptr, mate, 10, kuVec3(0, -1, 0), -1);
	EXPECT_EQ(calm->GetEnemy(), nullptr);
	EXPECT_TRUE(calm->Link(kuFightMonster::AI_DAMAGE));
}

TEST_F(CombatTest, ItsOwnProjectilesDoHalfDamageRoundedUpAndHitsOnTheEnemyAreNoted) {
	kuFightMonster* m = Monster("self");
	auto* own = static_cast<kuProjectile*>(gameLocal.SpawnEntityType(kuProjectile::Type, nullptr));
	struct {
		int damage, expected;
	} cases[] = {{1, 1}, {2, 1}, {5, 3}, {10, 5}, {0, 0}};
	for (const auto& c : cases) {
		int d = c.damage;
		m->DamageFeedback(m, own, d);
		EXPECT_EQ(d, c.expected) << c.damage;
	}
	// from something else it is whole
	kuProbeEntity* rock = Wall("rock", kuProbe::Box(kuVec3(0, 400, 0), 4));
	int d = 5;
	m->DamageFeedback(m, rock, d);
	EXPECT_EQ(d, 5);

	kuLadderActor* a = Target("foe", kuVec3(200, 0, 0));
	m->SetEnemy(a);
	d = 7;
	m->DamageFeedback(a, own, d);
	EXPECT_EQ(d, 7);
	EXPECT_TRUE(m->Link(kuFightMonster::AI_HIT_ENEMY));
}

TEST_F(CombatTest, KilledFiresTargetsDropsItsItemsAndEntersTheKilledState) {
	kuFightMonster* m = Monster("victim", {}, "monster_test_drops");
	kuLadderActor* a = Target("killer", kuVec3(200, 0, 0));
	m->SetEnemy(a);
	ASSERT_TRUE(a->HasEnemies());
	m->BeginAttack("melee_test");
	m->Killed(nullptr, a, 100, kuVec3(1, 0, 0), -1);
	EXPECT_TRUE(m->Link(kuFightMonster::AI_DEAD));
	EXPECT_EQ(m->GetEnemy(), nullptr);
	EXPECT_FALSE(a->HasEnemies());
	EXPECT_STREQ(m->GetAttack(), "");
	EXPECT_EQ(m->move.moveType, MOVETYPE_DEAD);
	EXPECT_EQ(m->physicsObj.GetContents(), 0);
	EXPECT_EQ(gameLocal.GetAlertEntity(), a);
	ASSERT_NE(m->GetState(), nullptr);
	EXPECT_STREQ(m->GetState()->Name(), "monster_test::state_Killed");
	// two drops at the monster's origin
	int drops = 0;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (kuStr::Cmp(ent->spawnArgs.GetString("classname"), "probe_crate") == 0) {
			drops++;
			EXPECT_EQ(ent->spawnArgs.GetVector("origin"), m->physicsObj.GetOrigin());
		}
	}
	EXPECT_EQ(drops, 2) << (testCommon.warnings.empty() ? "" : testCommon.warnings.back());

	// a second death only hurts
	m->SetLinkTo(kuFightMonster::AI_PAIN, false);
	m->Killed(nullptr, a, 100, kuVec3(1, 0, 0), -1);
	EXPECT_TRUE(m->Link(kuFightMonster::AI_PAIN));
}

TEST_F(CombatTest, KilledFiresItsTargetsByTheKillerAndRemovesItsPreparedProjectile) {
	Spawn<kuProbeEntity>("lamp1", kuProbe::Box(kuVec3(0, 800, 32), 8));
	kuFightMonster* m = Monster("archer_dies", {{"target", "lamp1"}}, "monster_test_ranged");
	m->FindTargets();
	kuLadderActor* killer = Target("slayer", kuVec3(300, 0, 0));
	kuVec3 muzzle;
	kuMat3 axis;
	m->GetMuzzle("flash", muzzle, axis);
	kuProjectile* prepared = m->CreateProjectile(muzzle, axis[0]);
	ASSERT_NE(prepared, nullptr);
	const int preparedNum = prepared->entityNumber;
	kuProbe::Calls().clear();
	m->Killed(nullptr, killer, 100, kuVec3(1, 0, 0), -1);
	EXPECT_EQ(std::count(kuProbe::Calls().begin(), kuProbe::Calls().end(), "Activate lamp1 by=slayer"), 1)
	    << (kuProbe::Calls().empty() ? "" : kuProbe::Calls()[0]);
	EXPECT_EQ(m->GetPreparedProjectile(), nullptr);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[preparedNum], nullptr) << "removed at once";
}

TEST_F(CombatTest, HidingMakesItUntouchableAndShowingABigMonsterLeavesItNonSolid) {
	struct {
		const char* big;
		int contents;
	} cases[] = {{"0", CONTENTS_BODY}, {"1", 0}};
	for (const auto& c : cases) {
		kuFightMonster* m = Monster(va("shy%s", c.big), {{"big_monster", c.big}});
		m->Hide();
		EXPECT_FALSE(m->flags.takeDamage);
		EXPECT_EQ(m->physicsObj.GetContents(), 0);
		EXPECT_FALSE(m->Link(kuFightMonster::AI_ENEMY_VISIBLE));
		m->Show();
		EXPECT_TRUE(m->flags.takeDamage);
		EXPECT_EQ(m->physicsObj.GetContents(), c.contents) << c.big;
	}
}

// ---- ranged attacks

TEST_F(CombatTest, LaunchOffsetsComeFromTheLaunchMissileFrameCommands) {
	kuFightMonster* m = Monster("archer", {}, "monster_test_ranged");
	const kuList<kuVec3>& offsets = m->GetMissileLaunchOffsets();
	const int attackAnim = m->GetAnimator()->GetAnim("range_attack");
	ASSERT_GT(attackAnim, 0);
	ASSERT_EQ(offsets.Num(), m->GetAnimator()->NumAnims() + 1);
	EXPECT_EQ(offsets[0], vec3_origin);
	// the flash joint where the attack puts it at its launch frame, the third: 125 ms in
	kuVec3 joint;
	kuMat3 axis;
	ASSERT_TRUE(m->GetJointTransformForAnim(m->GetAnimator()->GetJointHandle("flash"), attackAnim, 125, joint, axis));
	EXPECT_TRUE(offsets[attackAnim].Compare(joint, 0.001f)) << offsets[attackAnim].ToString();
	EXPECT_NE(offsets[attackAnim], vec3_origin);
	EXPECT_EQ(offsets[m->GetAnimator()->GetAnim("stand")], vec3_origin) << "no launch command";
}

TEST_F(CombatTest, TheProjectileDefinitionGivesSizeSpeedAndGravity) {
	kuFightMonster* m = Monster("sizer", {}, "monster_test_ranged");
	ASSERT_NE(m->projectileDef, nullptr);
	EXPECT_NEAR(m->projectileRadius, sqrtf(12.0f), 1e-3f);
	EXPECT_FLOAT_EQ(m->projectileSpeed, 600.0f);
	EXPECT_EQ(m->GetPreparedProjectile(), nullptr) << "the probe projectile is gone";
}

TEST_F(CombatTest, TheFastSineAndTheAimsWanderMatchTheReference) {
	std::ostringstream angles;
	const float as[] = {0.0f, 0.5f, 1.5707f, 2.0f, 3.14159f, 4.0f, 4.8f, 6.0f, 7.5f, -1.0f, 100.0f};
	for (float a : as) {
		angles << " " << a;
	}
	std::istringstream sines(AimModel("sin" + angles.str()));
	for (float a : as) {
		float expected = 0.0f;
		sines >> expected;
		EXPECT_FLOAT_EQ(kuAimFastSin(a), expected) << a;
		EXPECT_NEAR(kuAimFastSin(a), sinf(a), 1e-5f) << a;
	}

	struct {
		int time, entity;
		float accuracy, pitch, yaw, currentYaw, cone;
	} cases[] = {
	    {1000, 21, 7, 0, 0, 0, -1},     {123456, 40, 7, 5, 90, 90, -1}, {5000, 21, 0, 3, 45, 0, -1},
	    {2500, 33, 7, 0, 170, 0, 70},   {2500, 33, 7, 0, -170, 0, 70},  {7777, 50, 10, -2, 60, 100, 30},
	    {9000, 21, 7, 0, 300, -10, 70},
	};
	for (const auto& c : cases) {
		std::istringstream out(AimModel(
		    va("aim %d %d %g %g %g %g %g", c.time, c.entity, c.accuracy, c.pitch, c.yaw, c.currentYaw, c.cone)));
		float pitch = 0, yaw = 0;
		out >> pitch >> yaw;
		kuAngles ang(c.pitch, c.yaw, 0);
		kuAimInaccuracy(c.time, c.entity, c.accuracy, ang);
		if (c.cone >= 0) {
			ang.yaw = kuAimConeClamp(ang.yaw, c.currentYaw, c.cone);
		}
		EXPECT_FLOAT_EQ(ang.pitch, pitch) << c.time << " " << c.entity;
		EXPECT_FLOAT_EQ(ang.yaw, yaw) << c.time << " " << c.entity;
		if (c.cone >= 0) {
			EXPECT_LE(fabsf(kuAngleNormalize180(ang.yaw - c.currentYaw)), c.cone + 1e-3f);
		}
	}
	// two monsters at one moment aim differently
	kuAngles first(0, 0, 0), second(0, 0, 0);
	kuAimInaccuracy(4000, 21, 7, first);
	kuAimInaccuracy(4000, 22, 7, second);
	EXPECT_NE(first.yaw, second.yaw);
}

TEST_F(CombatTest, AVolleyWithoutSpreadFliesOneWayAndNoProjectilesStillFlashes) {
	g_muzzleFlash.SetBool(true);
	kuFightMonster* m =
	    Monster("gunner", {{"num_projectiles", "3"}, {"projectile_spread", "0"}}, "monster_test_ranged");
	kuLadderActor* a = Target("mark", kuVec3(400, 0, 0));
	m->SetEnemy(a);
	Tick(16);
	kuProjectile* last = m->LaunchProjectile("flash", a, false);
	ASSERT_NE(last, nullptr);
	EXPECT_TRUE(last->IsLaunched());
	EXPECT_EQ(last->GetOwner(), m);
	EXPECT_EQ(m->GetPreparedProjectile(), nullptr);
	EXPECT_EQ(m->lastAttackTime, gameLocal.time);
	std::vector<kuProjectile*> volley;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuProjectile::Type) && static_cast<kuProjectile*>(ent)->IsLaunched()) {
			volley.push_back(static_cast<kuProjectile*>(ent));
		}
	}
	ASSERT_EQ(volley.size(), 3u);
	// the prepared one keeps the facing it was made with; the two made during the volley face the aim
	// a projectile flies along its third axis (its model's up)
	const kuVec3 aimed = last->GetPhysics()->GetAxis()[2];
	int alongAim = 0;
	for (kuProjectile* p : volley) {
		alongAim += p->GetPhysics()->GetAxis()[2].Compare(aimed, 1e-5f) ? 1 : 0;
	}
	EXPECT_GE(alongAim, 2);
	EXPECT_GT(aimed.x, 0.95f) << aimed.ToString();
	// the light of the flash is in the render world until its time runs out
	EXPECT_NE(m->GetMuzzleFlashHandle(), -1);
	EXPECT_EQ(m->muzzleFlashEnd, gameLocal.time + 100);
	Tick(50);
	m->UpdateMuzzleFlash();
	EXPECT_NE(m->GetMuzzleFlashHandle(), -1);
	Tick(50);
	m->UpdateMuzzleFlash();
	EXPECT_EQ(m->GetMuzzleFlashHandle(), -1);

	// none: the prepared projectile stays, the flash and the time still happen
	kuFightMonster* dud = Monster("dud", {{"num_projectiles", "0"}}, "monster_test_ranged");
	dud->SetEnemy(a);
	Tick(16);
	kuProjectile* prepared = dud->LaunchProjectile("flash", a, false);
	ASSERT_NE(prepared, nullptr);
	EXPECT_FALSE(prepared->IsLaunched());
	EXPECT_EQ(dud->GetPreparedProjectile(), prepared);
	EXPECT_EQ(dud->lastAttackTime, gameLocal.time);
	EXPECT_NE(dud->GetMuzzleFlashHandle(), -1);
	g_muzzleFlash.SetBool(false);
}

TEST_F(CombatTest, AVolleysSpreadFollowsTheSeededGameGenerator) {
	kuFightMonster* m =
	    Monster("scatter", {{"num_projectiles", "4"}, {"projectile_spread", "12"}, {"origin", "0 4000 0"}},
	            "monster_test_ranged");
	m->currentYaw = 20.0f;
	m->viewAxis = kuAngles(0, 20, 0).ToMat3();
	std::vector<kuProjectile*> before;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuProjectile::Type)) {
			before.push_back(static_cast<kuProjectile*>(ent));
		}
	}
	gameLocal.random.SetSeed(4321);
	ASSERT_NE(m->LaunchProjectile("flash", nullptr, false), nullptr);
	// the projectiles made during the volley, in spawn order: the second to the fourth
	std::vector<kuVec3> dirs;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuProjectile::Type) && std::find(before.begin(), before.end(), ent) == before.end() &&
		    ent != m->GetPreparedProjectile()) {
			dirs.push_back(ent->GetPhysics()->GetAxis()[2]);
		}
	}
	std::istringstream out(AimModel("spread 4321 12 4 0 20"));
	std::vector<kuVec3> expected(4);
	for (kuVec3& e : expected) {
		out >> e.x >> e.y >> e.z;
	}
	// the first of the volley is the one prepared at the joint, which keeps its own facing
	ASSERT_EQ(dirs.size(), 4u);
	for (size_t i = 1; i < 4; i++) {
		EXPECT_TRUE(dirs[i].Compare(expected[i], 1e-4f))
		    << i << ": " << dirs[i].ToString() << " vs " << expected[i].ToString();
		EXPECT_GT(dirs[i] * m->viewAxis[0], cosf(12.0f * kuMath::M_DEG2RAD) - 1e-4f) << "within the spread";
	}
}

TEST_F(CombatTest, ATargetBehindIsShotAtMostTheConeOffTheFacing) {
	kuFightMonster* m = Monster("turret", {{"attack_cone", "30"}, {"num_projectiles", "2"}}, "monster_test_ranged");
	kuLadderActor* a = Target("behind", kuVec3(-400, 10, 0));
	m->SetEnemy(a);
	kuProjectile* p = m->LaunchProjectile("", a, true);
	ASSERT_NE(p, nullptr);
	const float yaw = p->GetPhysics()->GetAxis()[2].ToYaw();
	EXPECT_NEAR(fabsf(kuAngleNormalize180(yaw - m->currentYaw)), 30.0f, 0.01f) << yaw;
	// unclamped it turns round
	kuFightMonster* free = Monster("free", {{"num_projectiles", "2"}}, "monster_test_ranged");
	free->SetEnemy(a);
	kuProjectile* q = free->LaunchProjectile("", a, false);
	ASSERT_NE(q, nullptr);
	EXPECT_GT(fabsf(kuAngleNormalize180(q->GetPhysics()->GetAxis()[2].ToYaw() - free->currentYaw)), 150.0f);
}

TEST_F(CombatTest, TheMuzzleMovesIntoTheBodyUnlessForced) {
	struct {
		const char* force;
		bool atJoint;
	} cases[] = {{"1", true}, {"0", false}};
	float y = 0;
	for (const auto& c : cases) {
		y += 1000;
		kuFightMonster* m = Monster(va("muzzle%s", c.force),
		                            {{"forceMuzzle", c.force}, {"num_projectiles", "2"}, {"origin", va("0 %g 0", y)}},
		                            "monster_test_ranged");
		kuVec3 joint;
		kuMat3 axis;
		m->GetMuzzle("flash", joint, axis);
		// the flash joint, above the head, sits inside a ceiling
		Wall(va("ceiling%s", c.force), kuBounds(kuVec3(-100, y - 100, 72), kuVec3(100, y + 100, 300)));
		ASSERT_GT(joint.z, 72.0f);
		kuProjectile* p = m->LaunchProjectile("flash", nullptr, false);
		ASSERT_NE(p, nullptr);
		// the second of the volley is made where the launch starts
		const kuVec3 start = p->GetPhysics()->GetOrigin();
		if (c.atJoint) {
			EXPECT_TRUE(start.Compare(joint, 0.01f)) << start.ToString() << " " << joint.ToString();
		} else {
			// traced from the body's centre up to the joint: stopped under the ceiling by the projectile's size
			const kuVec3 center = m->physicsObj.GetAbsBounds().GetCenter();
			EXPECT_NEAR(start.x, center.x, 0.01f);
			EXPECT_NEAR(start.y, center.y, 0.01f);
			EXPECT_LE(start.z, 72.0f - 1.9f) << start.ToString();
			EXPECT_GT(start.z, 60.0f) << start.ToString();
		}
	}
	// from an empty joint name the missing projectile is prepared along the facing
	kuFightMonster* facing =
	    Monster("facing", {{"num_projectiles", "0"}, {"origin", "0 -3000 0"}}, "monster_test_ranged");
	facing->currentYaw = 30.0f;
	facing->viewAxis = kuAngles(0, 30, 0).ToMat3();
	kuProjectile* prepared = facing->LaunchProjectile("", nullptr, false);
	ASSERT_NE(prepared, nullptr);
	EXPECT_TRUE(prepared->GetPhysics()->GetAxis()[2].Compare(facing->viewAxis[0], 1e-5f))
	    << prepared->GetPhysics()->GetAxis()[2].ToString();
	// an empty joint name: in front of the body, half its height up
	kuFightMonster* m = Monster("plainmuzzle", {{"gravityDir", "0 0 -1"}}, "monster_test_ranged");
	kuVec3 muzzle;
	kuMat3 axis = mat3_zero;
	m->GetMuzzle("", muzzle, axis);
	EXPECT_TRUE(muzzle.Compare(m->physicsObj.GetOrigin() + kuVec3(14, 0, 34), 0.01f)) << muzzle.ToString();
	EXPECT_EQ(axis, mat3_zero) << "the axis is not written";
	EXPECT_EQ(ErrorOf([&] { m->GetMuzzle("nowhere", muzzle, axis); }),
	          "Unknown joint 'nowhere' on monster_test_ranged");
}

TEST_F(CombatTest, WithoutAProjectileALaunchWarnsAndAnAimAtAThingTriesOnePoint) {
	kuFightMonster* m = Monster("unarmed");
	EXPECT_EQ(m->LaunchProjectile("flash", nullptr, false), nullptr);
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_EQ(testCommon.warnings.back(), "unarmed (monster_test) doesn't have a projectile specified");
	kuVec3 dir;
	EXPECT_FALSE(m->GetAimDir(kuVec3(0, 0, 40), Player(), m, dir));
	EXPECT_TRUE(dir.Compare(kuVec3(1, 0, 0), 1e-5f));

	kuFightMonster* r = Monster("aimer", {}, "monster_test_ranged");
	kuProbeEntity* crate = Wall("target_crate", kuProbe::Box(kuVec3(300, 0, 40), 16));
	EXPECT_TRUE(r->GetAimDir(kuVec3(0, 0, 40), crate, r, dir));
	EXPECT_TRUE(dir.Compare(kuVec3(1, 0, 0), 1e-3f)) << dir.ToString();
}

TEST_F(CombatTest, TheAimTriesTheHeadThenTheChestOfAnActor) {
	kuFightMonster* m = Monster("aimer2", {{"origin", "0 0 0"}}, "monster_test_ranged");
	kuLadderActor* a = Target("aimed", kuVec3(400, 0, 0));
	m->SetEnemy(a);
	kuVec3 head, chest;
	a->GetAIAimTargets(m->lastVisibleEnemyPos, head, chest);
	const kuVec3 fire(0, 0, 100);
	ASSERT_GT(head.z, 120.0f);
	ASSERT_LT(chest.z, 90.0f);
	kuVec3 toHead = head - fire;
	toHead.Normalize();
	kuVec3 toChest = chest - fire;
	toChest.Normalize();
	kuVec3 dir;
	ASSERT_TRUE(m->GetAimDir(fire, a, m, dir));
	EXPECT_TRUE(dir.Compare(toHead, 1e-3f)) << dir.ToString();
	// a wall over the line to the head: the chest
	Wall("lintel", kuBounds(kuVec3(200, -100, 105), kuVec3(210, 100, 300)));
	ASSERT_TRUE(m->GetAimDir(fire, a, m, dir));
	EXPECT_TRUE(dir.Compare(toChest, 1e-3f)) << dir.ToString();
	// and over both: no trajectory, the direction still usable
	Wall("door", kuBounds(kuVec3(220, -100, -100), kuVec3(230, 100, 300)));
	EXPECT_FALSE(m->GetAimDir(fire, a, m, dir));
	EXPECT_FLOAT_EQ(dir.Length(), 1.0f);
}

// ---- melee

TEST_F(CombatTest, MeleeReachIsABoxAroundTheMonsterAndAFreeEyeLine) {
	struct {
		kuVec3 feet;
		float range;
		bool inReach;
	} cases[] = {
	    {{60, 0, 0}, 64, true},
	    // the enemy's face touches the reach box: in
	    {{80, 0, 0}, 64, true},
	    {{80.5f, 0, 0}, 64, false},
	    {{70, 70, 0}, 64, true},
	    {{0, 0, 72}, 64, true},
	    {{0, 0, 73}, 64, false},
	    {{10, 0, 0}, 0, false},
	};
	kuFightMonster* m = Monster("brawler", {{"origin", "0 0 0"}});
	m->physicsObj.SetOrigin(vec3_origin);
	kuLadderActor* a = Target("boxer", kuVec3(60, 0, 0));
	m->SetEnemy(a);
	for (const auto& c : cases) {
		a->GetPhysics()->SetOrigin(c.feet + kuVec3(0, 0, 34));
		m->meleeRange = c.range;
		EXPECT_EQ(m->TestMelee(), c.inReach) << c.feet.ToString() << " range " << c.range;
	}
	// a wall between the eyes
	m->meleeRange = 64;
	a->GetPhysics()->SetOrigin(kuVec3(60, 0, 34));
	ASSERT_TRUE(m->TestMelee());
	Wall("pane", kuBounds(kuVec3(30, -50, -10), kuVec3(32, 50, 200)));
	EXPECT_FALSE(m->TestMelee());
	m->ClearEnemy();
	EXPECT_FALSE(m->TestMelee());
}

TEST_F(CombatTest, AMeleeHitDamagesTheEnemyAndAMissPlaysItsSound) {
	kuFightMonster* m = Monster("striker");
	kuLadderActor* a = Target("struck", kuVec3(50, 0, 0));
	m->SetEnemy(a);
	const int health = a->health;
	Tick(16);
	EXPECT_TRUE(m->AttackMelee("melee_test"));
	EXPECT_LT(a->health, health);
	EXPECT_TRUE(m->Link(kuFightMonster::AI_HIT_ENEMY));
	EXPECT_EQ(m->lastAttackTime, gameLocal.time);

	a->GetPhysics()->SetOrigin(kuVec3(500, 0, 34));
	const int after = a->health;
	EXPECT_FALSE(m->AttackMelee("melee_test"));
	EXPECT_EQ(a->health, after);
	EXPECT_EQ(ErrorOf([&] { m->AttackMelee("melee_nothing"); }), "Unknown melee 'melee_nothing'");

	// a direct hit ends the attack; a thing that takes no damage is not hit
	kuProbeEntity* target = Spawn<kuProbeEntity>("anvil", kuProbe::Box(kuVec3(40, 40, 30), 8));
	m->BeginAttack("melee_test");
	kuProbe::Calls().clear();
	m->DirectDamage("melee_test", target);
	ASSERT_EQ(kuProbe::Calls().size(), 1u);
	EXPECT_NE(kuProbe::Calls()[0].find("Damage anvil inflictor=striker attacker=striker dir=1 0 0.5 def=melee_test"),
	          std::string::npos)
	    << kuProbe::Calls()[0];
	EXPECT_STREQ(m->GetAttack(), "");
	target->flags.takeDamage = false;
	m->BeginAttack("melee_test");
	kuProbe::Calls().clear();
	m->DirectDamage("melee_test", target);
	EXPECT_TRUE(kuProbe::Calls().empty());
	EXPECT_STREQ(m->GetAttack(), "melee_test");
	EXPECT_EQ(ErrorOf([&] { m->DirectDamage("melee_nothing", target); }),
	          "Unknown damage def 'melee_nothing' on 'striker'");
}

// ---- combat nodes

kuCombatNode* Node(const char* name, const kuVec3& origin, float yaw,
                   std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
	kuDict args = *gameLocal.FindEntityDefDict("combat_node_test", false);
	args.Set("classname", "combat_node_test");
	args.Set("name", name);
	args.Set("origin", origin.ToString());
	args.SetFloat("angle", yaw);
	for (const auto& [k, v] : keys) {
		args.Set(k, v);
	}
	return static_cast<kuCombatNode*>(gameLocal.SpawnEntityType(kuCombatNode::Type, &args));
}

TEST_F(CombatTest, ACombatNodeSeesWithinItsConeDistanceAndHeight) {
	kuCombatNode* node = Node("node", kuVec3(0, 0, 0), 0);
	EXPECT_FLOAT_EQ(node->GetMinHeight(), -64.0f);
	EXPECT_FLOAT_EQ(node->GetMaxHeight(), 64.0f);
	kuLadderActor* a = Target("subject", kuVec3(200, 0, 0));
	struct {
		kuVec3 pos;
		bool inView;
	} cases[] = {
	    {{200, 0, 0}, true},     {{200, 190, 0}, true}, {{200, 210, 0}, false}, {{20, 0, 0}, false},
	    {{520, 0, 0}, false},    {{-200, 0, 0}, false}, {{200, 0, 64}, false},  // feet exactly at the top
	    {{200, 0, -132}, true},                                                 // head exactly at the bottom
	    {{200, 0, -133}, false},
	};
	// the actor's box: -16..16 around its centre, so its bounds reach 34 up and down
	for (const auto& c : cases) {
		const kuBounds& b = a->GetPhysics()->GetBounds();
		const kuVec3 pos = c.pos - kuVec3(0, 0, b[0].z);
		EXPECT_EQ(node->EntityInView(a, pos), c.inView) << c.pos.ToString();
	}
	a->health = 0;
	EXPECT_FALSE(node->EntityInView(a, kuVec3(200, 0, 34)));
	EXPECT_FALSE(node->EntityInView(nullptr, kuVec3(200, 0, 34)));

	// a half-open field sees everything in front
	kuCombatNode* wide = Node("wide", kuVec3(0, 0, 0), 90, {{"fov", "180"}});
	kuLadderActor* b = Target("side", kuVec3(0, 0, 0));
	EXPECT_TRUE(wide->GetConeLeft().Compare(kuVec3(0, 1, 0), 1e-5f));
	EXPECT_TRUE(wide->GetConeRight().Compare(kuVec3(0, 1, 0), 1e-5f));
	EXPECT_TRUE(wide->EntityInView(b, kuVec3(-500, 40, 0)));
	EXPECT_FALSE(wide->EntityInView(b, kuVec3(-500, -40, 0)));
}

TEST_F(CombatTest, ActivationTogglesANodeAndAUseOnceNodeIsUsedUp) {
	kuCombatNode* node = Node("toggle", kuVec3(0, 0, 0), 0, {{"start_off", "1"}});
	EXPECT_TRUE(node->IsDisabled());
	node->ProcessEvent(&EV_Activate, Player());
	EXPECT_FALSE(node->IsDisabled());
	node->ProcessEvent(&EV_Activate, Player());
	EXPECT_TRUE(node->IsDisabled());
	node->ProcessEvent(&EV_Activate, Player());

	const kuEventDef* markUsed = kuEventDef::FindEvent("markUsed");
	ASSERT_NE(markUsed, nullptr);
	node->ProcessEvent(markUsed);
	EXPECT_FALSE(node->IsDisabled()) << "not use_once";
	kuCombatNode* once = Node("once", kuVec3(0, 0, 0), 0, {{"use_once", "1"}});
	once->ProcessEvent(markUsed);
	EXPECT_TRUE(once->IsDisabled());
}

TEST_F(CombatTest, TheNodesDrawingShowsItsConeColouredByThePlayer) {
	Node("drawn", kuVec3(0, 0, 0), 0);
	Node("off", kuVec3(0, 500, 0), 0, {{"start_off", "1"}});
	// a node facing along its right side's normal draws nothing
	Player()->GetPhysics()->SetOrigin(kuVec3(200, 0, 0));
	room.lines.clear();
	room.draws.clear();
	kuCombatNode::DrawDebugInfo();
	// five lines and a box for each node
	auto count = [&](const kuVec4& color) {
		int lines = 0;
		for (const auto& l : room.lines) {
			lines += l.color == color;
		}
		return lines;
	};
	EXPECT_EQ(count(colorYellow), 5);
	EXPECT_EQ(count(colorMdGrey), 5);
	ASSERT_EQ(room.draws.size(), 2u);
	EXPECT_EQ(room.draws[0], "bounds " + kuProbe::C(colorYellow) + " | -16 -16 0 | 16 16 64 | 0 0 0 | 1");
	Player()->GetPhysics()->SetOrigin(kuVec3(-200, 0, 0));
	room.lines.clear();
	room.draws.clear();
	kuCombatNode::DrawDebugInfo();
	EXPECT_EQ(count(colorRed), 5);
	EXPECT_EQ(count(colorYellow), 0);
}

TEST_F(CombatTest, TheCombatNodeRecordIsReadByTheIndependentReader) {
	kuCombatNode* node = Node("saved", kuVec3(10, 20, 30), 90, {{"offset", "1 2 3"}, {"start_off", "1"}});
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		node->kuCombatNode::Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--combatnode", "combat_node");
	EXPECT_FLOAT_EQ(node->GetMinHeight(), -31.0f);
	EXPECT_NE(out.find("combatnode min 32 max 512 cone 0 height -31 97"), std::string::npos) << out;
	EXPECT_NE(out.find("offset 1 2 3 disabled 1"), std::string::npos) << out;
	EXPECT_NE(out.find("end"), std::string::npos) << out;

	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuCombatNode fresh;
	fresh.kuCombatNode::Restore(&restore);
	EXPECT_TRUE(fresh.IsDisabled());
	EXPECT_EQ(fresh.GetOffset(), kuVec3(1, 2, 3));
	EXPECT_EQ(fresh.GetConeLeft(), node->GetConeLeft());
	EXPECT_FLOAT_EQ(fresh.GetMaxHeight(), node->GetMaxHeight());
}

// ---- area searches on rooms whose walls hide one another

class SearchTest : public CombatTest {
protected:
	kuAASLocal* aas = nullptr;
	// three rooms in a row, then one round the corner of the third: the first sees the second only
	void SetUp() override {
		CombatTest::SetUp();
		room.rooms.clear();
		room.areaPortals.clear();
		room.portalSky.clear();
		const int a = room.AddRoom(kuVec3(0, 0, -64), kuVec3(256, 256, 192));
		const int b = room.AddRoom(kuVec3(256, 0, -64), kuVec3(512, 256, 192));
		const int c = room.AddRoom(kuVec3(512, 0, -64), kuVec3(768, 256, 192));
		const int d = room.AddRoom(kuVec3(512, 256, -64), kuVec3(768, 512, 192));
		room.AddDoor(a, b, 0, 256, kuVec3(0, 96, 0), kuVec3(0, 160, 128));
		room.AddDoor(b, c, 0, 512, kuVec3(0, 96, 0), kuVec3(0, 160, 128));
		room.AddDoor(c, d, 1, 256, kuVec3(576, 0, 0), kuVec3(704, 0, 128));
		room.groups = {0, 0, 0, 0};
		gameLocal.pvs.Shutdown();
		gameLocal.pvs.Init();

		kuAASWorld w;
		const int walk = AREA_REACHABLE_WALK | AREA_REACHABLE_FLY;
		w.boxes = {{kuBounds(kuVec3(0, 0, 0), kuVec3(256, 256, 96)), walk},
		           {kuBounds(kuVec3(256, 0, 0), kuVec3(512, 256, 96)), walk},
		           {kuBounds(kuVec3(512, 0, 0), kuVec3(768, 256, 96)), walk},
		           {kuBounds(kuVec3(512, 256, 0), kuVec3(768, 512, 96)), walk}};
		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		ASSERT_TRUE(f.Write("maps/combat.aas48", 5));
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		ASSERT_TRUE(aas->Init("maps/combat.aas48", 5));
		gameLocal.aasNames.Append("aas48");
		gameLocal.aasList.Append(aas);
	}
	void TearDown() override {
		gameLocal.aasNames.Clear();
		gameLocal.aasList.Clear();
		CombatTest::TearDown();
		delete aas;
	}
	// Every area the callback accepts, by its centre's room.
	std::vector<int> Accepted(kuAASCallback& cb) {
		std::vector<int> rooms;
		for (int i = 1; i < aas->File()->areas.Num(); i++) {
			if (cb.TestArea(aas, i)) {
				rooms.push_back(room.PointInArea(aas->AreaCenter(i) + kuVec3(0, 0, 1)));
			}
		}
		return rooms;
	}
};

TEST_F(SearchTest, CoverIsWhereTheHidingPositionsPVSDoesNotReach) {
	// from the first room the second is seen; the third only through two doors in a line, the fourth not
	kuAASFindCover cover(kuVec3(128, 128, 0));
	const std::vector<int> rooms = Accepted(cover);
	EXPECT_EQ(std::count(rooms.begin(), rooms.end(), 0), 0);
	EXPECT_EQ(std::count(rooms.begin(), rooms.end(), 1), 0);
	EXPECT_GT(std::count(rooms.begin(), rooms.end(), 3), 0);

	// the move command heads for the nearest hidden area
	kuFightMonster* m = Monster("hider", {{"origin", "300 128 0"}});
	kuLadderActor* foe = Target("seeker", kuVec3(128, 128, 0));
	ASSERT_TRUE(m->MoveToCover(foe, kuVec3(128, 128, 0)));
	EXPECT_EQ(m->move.moveCommand, MOVE_TO_COVER);
	const int goalRoom = room.PointInArea(m->move.moveDest + kuVec3(0, 0, 1));
	EXPECT_TRUE(goalRoom == 2 || goalRoom == 3) << m->move.moveDest.ToString();
	kuAASFindCover check(kuVec3(128, 128, 0));
	EXPECT_TRUE(check.TestArea(aas, m->move.toAreaNum));
}

TEST_F(SearchTest, OutOfRangeKeepsTheHorizontalDistanceAndAClearLine) {
	kuAASFindAreaOutOfRange any(kuVec3(128, 128, 40), 0);
	EXPECT_EQ(Accepted(any).size(), 4u) << "distance 0 takes every area with a clear line";
	kuAASFindAreaOutOfRange far(kuVec3(128, 128, 40), 400);
	const std::vector<int> rooms = Accepted(far);
	EXPECT_EQ(std::count(rooms.begin(), rooms.end(), 0), 0);
	EXPECT_EQ(std::count(rooms.begin(), rooms.end(), 1), 0);
	EXPECT_GT(rooms.size(), 0u);
	// a wall cuts every line
	Wall("blind", kuBounds(kuVec3(200, -10, -100), kuVec3(210, 600, 300)));
	kuAASFindAreaOutOfRange blocked(kuVec3(128, 128, 40), 0);
	const std::vector<int> left = Accepted(blocked);
	EXPECT_EQ(std::count(left.begin(), left.end(), 0), 1);
	EXPECT_EQ(left.size(), 1u);
}

TEST_F(SearchTest, AnAttackPositionIsAwayFromTheMonsterInTheTargetsSightWithATrajectory) {
	kuFightMonster* m = Monster("sniper", {{"origin", "400 128 0"}}, "monster_test_ranged");
	kuLadderActor* target = Target("mark", kuVec3(128, 128, 0));
	kuAASFindAttackPosition find(m, m->physicsObj.GetGravityAxis(), target, kuVec3(128, 128, 0), vec3_origin);
	const std::vector<int> rooms = Accepted(find);
	EXPECT_EQ(std::count(rooms.begin(), rooms.end(), 1), 0) << "the monster's own area is within 64 of it";
	EXPECT_GT(std::count(rooms.begin(), rooms.end(), 0), 0);
	// hidden from the target round the corner
	EXPECT_EQ(std::count(rooms.begin(), rooms.end(), 3), 0);

	ASSERT_TRUE(m->MoveToAttackPosition(target, 0));
	EXPECT_EQ(m->move.moveCommand, MOVE_TO_ATTACK_POSITION);
	const int goalRoom = room.PointInArea(m->move.moveDest + kuVec3(0, 0, 1));
	EXPECT_TRUE(goalRoom == 0 || goalRoom == 2) << m->move.moveDest.ToString();

	// a wall round the target leaves no trajectory from anywhere
	Wall("bunker", kuBounds(kuVec3(90, 0, -100), kuVec3(100, 256, 300)));
	Wall("bunker2", kuBounds(kuVec3(160, 0, -100), kuVec3(170, 256, 300)));
	kuAASFindAttackPosition none(m, m->physicsObj.GetGravityAxis(), target, kuVec3(128, 128, 0), vec3_origin);
	const std::vector<int> walled = Accepted(none);
	EXPECT_EQ(std::count(walled.begin(), walled.end(), 2), 0);
}

TEST_F(SearchTest, AnEnemyInAReachableAreaBecomesTheMoveGoalAndOneOutsideIsUnreachable) {
	kuFightMonster* m = Monster("stalker", {{"origin", "128 128 0"}});
	kuLadderActor* a = Target("quarry", kuVec3(640, 384, 0));
	m->SetEnemy(a);
	m->move.moveCommand = MOVE_TO_ENEMY;
	m->SetLinkTo(kuFightMonster::AI_DEST_UNREACHABLE, true);
	m->SetEnemyPosition();
	EXPECT_FALSE(m->Link(kuFightMonster::AI_DEST_UNREACHABLE));
	EXPECT_EQ(m->move.toAreaNum, m->PointReachableAreaNum(a->GetPhysics()->GetOrigin(), 1.0f));
	EXPECT_NE(m->move.toAreaNum, 0);
	EXPECT_EQ(m->move.moveDest, m->lastVisibleReachableEnemyPos);

	// far outside every area, with nothing reachable remembered either
	kuFightMonster* m2 = Monster("stalker2", {{"origin", "128 128 0"}});
	kuLadderActor* b = Target("flier", kuVec3(5000, 5000, 0));
	m2->SetEnemy(b);
	m2->move.moveCommand = MOVE_TO_ENEMY;
	m2->move.moveDest = kuVec3(1, 2, 3);
	m2->SetEnemyPosition();
	EXPECT_TRUE(m2->Link(kuFightMonster::AI_DEST_UNREACHABLE));
	EXPECT_EQ(m2->move.moveDest, kuVec3(1, 2, 3)) << "the destination stays";
}

TEST_F(SearchTest, MovingOutOfRangeHeadsForAnAreaAtTheDistance) {
	kuFightMonster* m = Monster("shy", {{"origin", "300 128 0"}});
	kuLadderActor* a = Target("bully", kuVec3(128, 128, 0));
	ASSERT_TRUE(m->MoveOutOfRange(a, 400));
	EXPECT_EQ(m->move.moveCommand, MOVE_OUT_OF_RANGE);
	const kuVec3 c = aas->AreaCenter(m->move.toAreaNum);
	const kuVec3 from = a->GetPhysics()->GetOrigin();
	EXPECT_GE((c.x - from.x) * (c.x - from.x) + (c.y - from.y) * (c.y - from.y), 400.0f * 400.0f) << c.ToString();
}

TEST_F(SearchTest, TheFirstVisiblePointOfARouteIsWhereTheMonsterCanSee) {
	kuFightMonster* m = Monster("router", {{"origin", "128 128 0"}});
	const kuVec3 here(200, 128, 1);
	// the same area, or a visible start: the start
	EXPECT_EQ(m->FirstVisiblePointOnPath(here, kuVec3(100, 100, 1), TRAVEL_WALK), here);
	EXPECT_EQ(m->FirstVisiblePointOnPath(here, kuVec3(700, 400, 1), TRAVEL_WALK), here);
	// the start hidden behind a wall: the first reachability end that is seen
	Wall("veil", kuBounds(kuVec3(560, -10, -100), kuVec3(570, 600, 300)));
	const kuVec3 hidden(700, 400, 1);
	const kuVec3 p = m->FirstVisiblePointOnPath(hidden, kuVec3(100, 128, 1), TRAVEL_WALK | TRAVEL_AIR);
	EXPECT_NE(p, hidden);
	EXPECT_TRUE(m->PointVisible(p)) << p.ToString();
}

// ---- cover on the shipped side-room map (tools/make_sideroom_map.py): its rooms and doorways as the render
// world's areas and portals, its navigation file as shipped

class SideRoomTest : public CombatTest {
protected:
	kuAASLocal* aas = nullptr;
	void SetUp() override {
		CombatTest::SetUp();
		room.rooms.clear();
		room.areaPortals.clear();
		room.portalSky.clear();
		std::istringstream layout(kuPythonTool::Shell("/usr/bin/python3 tools/make_sideroom_map.py --layout"));
		std::string kind;
		while (layout >> kind) {
			if (kind == "room") {
				kuVec3 lo, hi;
				layout >> lo.x >> lo.y >> lo.z >> hi.x >> hi.y >> hi.z;
				room.AddRoom(lo, hi);
			} else {
				int a, b, axis;
				float coord;
				kuVec3 lo, hi;
				layout >> a >> b >> axis >> coord >> lo.x >> lo.y >> lo.z >> hi.x >> hi.y >> hi.z;
				room.AddDoor(a, b, axis, coord, lo, hi);
			}
		}
		ASSERT_EQ(room.rooms.size(), 4u);
		ASSERT_EQ(room.doors.size(), 3u);
		room.groups = {0, 0, 0, 0};
		gameLocal.pvs.Shutdown();
		gameLocal.pvs.Init();

		std::ifstream in("base/maps/game/sideroom.aas48");
		const std::string nav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		ASSERT_FALSE(nav.empty());
		// the checksum the shipped file carries for its map
		const unsigned int crc = static_cast<unsigned int>(std::stoul(nav.substr(nav.find("\n\n") + 2)));
		kuProbe::WriteFile("maps/sideroom.aas48", nav);
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		ASSERT_TRUE(aas->Init("maps/sideroom.aas48", crc));
		gameLocal.aasNames.Append("aas48");
		gameLocal.aasList.Append(aas);
	}
	void TearDown() override {
		gameLocal.aasNames.Clear();
		gameLocal.aasList.Clear();
		CombatTest::TearDown();
		delete aas;
	}
	// The rooms (render areas) of the navigation areas the callback accepts, doorways counted in each room
	// they reach into.
	std::set<int> Accepted(kuAASCallback& cb) {
		std::set<int> rooms;
		for (int i = 1; i < aas->File()->areas.Num(); i++) {
			if (cb.TestArea(aas, i)) {
				int areas[4];
				const int n = room.BoundsInAreas(aas->File()->areas[i].bounds, areas, 4);
				rooms.insert(areas, areas + n);
			}
		}
		return rooms;
	}
};

TEST_F(SideRoomTest, CoverIsTheRoomBehindTheWallReachedRoundThroughTheSideRoom) {
	// 0 the hall, 1 the lair, 2 the side room off it, 3 the hiding room behind the hall's wall
	const struct {
		kuVec3 from;
		std::set<int> hidden;
	} cases[] = {
	    {kuVec3(64, 0, -96), {3}},     // the hiding room only: a line to it would cross the middle wall twice
	    {kuVec3(128, 240, -96), {0}},  // and from there the hall
	    {kuVec3(400, 0, -96), {}},     // the lair sees every room: no cover
	    {kuVec3(400, 240, -96), {}},   // the side room too
	};
	for (const auto& c : cases) {
		kuAASFindCover cover(c.from);
		EXPECT_EQ(Accepted(cover), c.hidden) << c.from.ToString();
	}

	// the monster in the lair hides from the player in the hall: it heads for the hiding room, its route
	// leaving the lair by the side room's doorway rather than the hall's
	kuFightMonster* m = Monster("hider", {{"origin", "400 0 -96"}});
	kuLadderActor* foe = Target("seeker", kuVec3(64, 0, -96));
	ASSERT_TRUE(m->MoveToCover(foe, kuVec3(64, 0, -96)));
	EXPECT_EQ(m->move.moveCommand, MOVE_TO_COVER);
	EXPECT_EQ(room.PointInArea(m->move.moveDest + kuVec3(0, 0, 1)), 3) << m->move.moveDest.ToString();
	EXPECT_NEAR(m->move.moveDest.z, -96.0f, 1.0f) << "on the floor";
	const int from = aas->PointAreaNum(kuVec3(400, 0, -90));
	int time = 0;
	const kuReachability* reach = nullptr;
	ASSERT_TRUE(
	    aas->RouteToGoalArea(from, kuVec3(400, 0, -90), m->move.toAreaNum, TRAVEL_WALK | TRAVEL_AIR, time, &reach));
	ASSERT_NE(reach, nullptr);
	EXPECT_EQ(room.PointInArea(aas->AreaCenter(reach->toAreaNum) + kuVec3(0, 0, 1)), 1) << "a doorway of the lair";
	EXPECT_GT(aas->AreaCenter(reach->toAreaNum).y, 0.0f) << "toward the side room";

	// from inside the lair there is nowhere to hide from someone standing in it
	kuFightMonster* m2 = Monster("exposed", {{"origin", "300 -40 -96"}});
	EXPECT_FALSE(m2->MoveToCover(foe, kuVec3(400, 0, -96)));
	EXPECT_EQ(m2->move.moveStatus, MOVE_STATUS_DEST_UNREACHABLE);
}

// Every walk of every shipped navigation file starts and ends on its areas' floors, where a walking path arrives,
// and names the edge of its area's floor it crosses, lying where the two areas meet: the obstacle avoidance takes
// every other floor edge for a wall.
TEST_F(SideRoomTest, ShippedWalksEndOnTheFloorAndCrossTheFloorEdgeWhereTheirAreasMeet) {
	int files = 0, walks = 0;
	for (const auto& entry : std::filesystem::recursive_directory_iterator("base/maps")) {
		if (entry.path().extension() != ".aas48") {
			continue;
		}
		std::ifstream in(entry.path());
		const std::string nav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		kuProbe::WriteFile("maps/shipped.aas48", nav);
		kuAASFileLocal f;
		const unsigned int crc = static_cast<unsigned int>(std::stoul(nav.substr(nav.find("\n\n") + 2)));
		ASSERT_TRUE(f.Load("maps/shipped.aas48", crc)) << entry.path();
		files++;
		for (int i = 1; i < f.areas.Num(); i++) {
			for (const kuReachability* r = f.areas[i].reach; r != nullptr; r = r->next) {
				if (r->travelType != TRAVEL_WALK) {
					continue;
				}
				walks++;
				const kuBounds& from = f.areas[i].bounds;
				const kuBounds& to = f.areas[r->toAreaNum].bounds;
				EXPECT_FLOAT_EQ(r->start.z, from[0].z) << entry.path() << " area " << i;
				EXPECT_FLOAT_EQ(r->end.z, to[0].z) << entry.path() << " area " << i;
				ASSERT_GT(r->edgeNum, 0) << entry.path() << " area " << i;
				// on the side of its own floor that touches the other area
				const kuVec3& a = f.vertices[f.edges[r->edgeNum].vertexNum[0]];
				const kuVec3& b = f.vertices[f.edges[r->edgeNum].vertexNum[1]];
				bool onTheMeeting = false;
				for (int axis = 0; axis < 2; axis++) {
					for (const float c : {from[0][axis], from[1][axis]}) {
						const bool touches =
						    (c == from[1][axis] && c == to[0][axis]) || (c == from[0][axis] && c == to[1][axis]);
						onTheMeeting |= touches && a[axis] == c && b[axis] == c;
					}
				}
				EXPECT_TRUE(onTheMeeting && a.z == from[0].z && b.z == from[0].z)
				    << entry.path() << " area " << i << " to " << r->toAreaNum << ": " << a.ToString() << " "
				    << b.ToString();
			}
		}
	}
	EXPECT_GT(files, 10);
	EXPECT_GT(walks, 10);
}

}  // namespace
