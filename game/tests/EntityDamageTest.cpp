// The entity base's damage and touching in small generated scenes: splash
// probes past thin walls, the health floor with pain and death, damage turned
// off, triggers touched in the clip world's order, a toucher or another
// trigger removed inside a touch handler, and bounds that share a face.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/script/Script_Thread.h"
#include "game/tests/support/ProbeGame.h"

// An entity on the base class's damage, recording its reactions.
class kuHurtable : public kuEntity {
public:
	CLASS_PROTOTYPE(kuHurtable);
	kuProbe::Physics probePhysics;
	int feedback = 0;  // added to the amount when this entity attacks
	void Place(const kuBounds& abs, int contents) {
		SetPhysics(&probePhysics);
		probePhysics.Place(this, abs, contents);
	}
	void DamageFeedback(kuEntity* victim, kuEntity* inflictor, int& damage) override { damage += feedback; }
	bool Pain(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3&, int location) override {
		kuProbe::Calls().push_back(std::string("Pain ") + GetName() + " by=" + kuProbe::N(attacker) +
		                           " from=" + kuProbe::N(inflictor) + " damage=" + std::to_string(damage) +
		                           " loc=" + std::to_string(location) + " health=" + std::to_string(health));
		return false;
	}
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3&, int location) override {
		kuProbe::Calls().push_back(std::string("Killed ") + GetName() + " by=" + kuProbe::N(attacker) +
		                           " from=" + kuProbe::N(inflictor) + " damage=" + std::to_string(damage) +
		                           " loc=" + std::to_string(location) + " health=" + std::to_string(health));
	}
};
CLASS_DECLARATION(kuEntity, kuHurtable)
END_CLASS

// A trigger volume that records its touches and runs what the test hands it.
class kuTouchTrigger : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTouchTrigger);
	kuProbe::Physics probePhysics;
	std::function<void()> onTouch;
	void Place(const kuBounds& abs, int contents) {
		SetPhysics(&probePhysics);
		probePhysics.Place(this, abs, contents);
	}
	void Event_Touch(kuEntity* other, trace_s* trace) {
		kuProbe::Calls().push_back(std::string("Touch ") + GetName() + " by=" + kuProbe::N(other) +
		                           " contents=" + std::to_string(trace->contact.contents) +
		                           " ent=" + std::to_string(trace->contact.entityNum == entityNumber));
		if (onTouch) {
			onTouch();
		}
	}
	void Signal(signalNum_t signalNum) override {
		kuProbe::Calls().push_back(std::string("Signal ") + GetName() + " " + std::to_string(signalNum));
	}
};
CLASS_DECLARATION(kuEntity, kuTouchTrigger)
EVENT(EV_Touch, kuTouchTrigger::Event_Touch)
END_CLASS

// A trigger volume with no touch handler.
class kuDeafTrigger : public kuEntity {
public:
	CLASS_PROTOTYPE(kuDeafTrigger);
	kuProbe::Physics probePhysics;
	void Place(const kuBounds& abs, int contents) {
		SetPhysics(&probePhysics);
		probePhysics.Place(this, abs, contents);
	}
};
CLASS_DECLARATION(kuEntity, kuDeafTrigger)
END_CLASS

namespace {

using kuProbe::Box;
using kuProbe::Calls;

class Environment : public kuProbe::Environment {
public:
	void SetUp() override {
		kuProbe::WriteFile("def/damagetest.def",
		                   "entityDef damage_5010 { \"damage\" \"5010\" }\n"
		                   "entityDef damage_3 { \"damage\" \"3\" }\n"
		                   "entityDef damage_heal_most { \"damage\" \"-2147483648\" }\n");
		kuProbe::Environment::SetUp();
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

class EntityDamageTest : public kuProbe::GameTest {
protected:
	kuHurtable* Hurtable(const char* name, const kuBounds& abs, int health, int contents = CONTENTS_SOLID) {
		kuHurtable* ent = Spawn<kuHurtable>(name, abs, contents);
		ent->health = health;
		return ent;
	}
};

TEST_F(EntityDamageTest, SplashProbesGoRoundAThinWall) {
	// the target's centre (0, 0, 100) is hidden behind a wall that stops 10 units under its top probe; the
	// target is a body, which the solid-only probes pass through
	kuHurtable* target = Hurtable("target", Box(kuVec3(0, 0, 100), 20), 100, CONTENTS_BODY);
	Spawn<kuProbeEntity>("wall", kuBounds(kuVec3(-40, -40, 50), kuVec3(40, 40, 105)));
	kuVec3 point(1, 2, 3);
	EXPECT_TRUE(target->CanDamage(kuVec3(0, 0, 300), point));
	// the first five probes end inside the wall's reach or the box; the sixth (+15 up) arrives
	EXPECT_EQ(point, kuVec3(0, 0, 115));

	// walled on every side: nothing arrives, the point stays
	Spawn<kuProbeEntity>("lid", kuBounds(kuVec3(-60, -60, 130), kuVec3(60, 60, 140)));
	point.Set(1, 2, 3);
	EXPECT_FALSE(target->CanDamage(kuVec3(0, 0, 300), point));
	EXPECT_EQ(point, kuVec3(1, 2, 3));
}

TEST_F(EntityDamageTest, AnEntityInFrontBlocksAndTheTargetItselfDoesNot) {
	kuHurtable* target = Hurtable("target", Box(kuVec3(200, 0, 0), 10), 100);
	kuVec3 point;
	// the first probe stops on the target itself: that counts as arriving
	EXPECT_TRUE(target->CanDamage(kuVec3(0, 0, 0), point));
	EXPECT_EQ(point.x, 190.0f);
	Spawn<kuProbeEntity>("shield", kuBounds(kuVec3(100, -100, -100), kuVec3(110, 100, 100)));
	EXPECT_FALSE(target->CanDamage(kuVec3(0, 0, 0), point));
}

TEST_F(EntityDamageTest, DamageHealthFloorPainAndDeath) {
	struct {
		const char* def;
		int health;
		int feedback;
		bool takeDamage;
		int healthAfter;
		std::vector<std::string> calls;
	} cases[] = {
	    {"damage_5010", 10, 0, true, -999, {"Killed victim by=attacker from=rocket damage=5010 loc=7 health=-999"}},
	    {"damage_3", 10, 0, true, 7, {"Pain victim by=attacker from=rocket damage=3 loc=7 health=7"}},
	    {"damage_3", 3, 0, true, 0, {"Killed victim by=attacker from=rocket damage=3 loc=7 health=0"}},
	    // the attacker's feedback changes the amount first
	    {"damage_3", 10, 5, true, 2, {"Pain victim by=attacker from=rocket damage=8 loc=7 health=2"}},
	    {"damage_3", 10, -3, true, 10, {}},
	    // no "damage" key: nothing at all
	    {"damage_empty", 10, 0, true, 10, {}},
	    {"damage_5010", 10, 0, false, 10, {}},
	    {"no_such_definition", 10, 0, false, 10, {}},
	    // a healing amount past the int range stops at its top
	    {"damage_heal_most",
	     100,
	     0,
	     true,
	     INT_MAX,
	     {"Pain victim by=attacker from=rocket damage=-2147483648 loc=7 health=2147483647"}},
	};
	kuHurtable* attacker = Hurtable("attacker", Box(kuVec3(0, 100, 0), 4), 100);
	kuHurtable* rocket = Hurtable("rocket", Box(kuVec3(0, 50, 0), 4), 100);
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.def) + " from " + std::to_string(c.health));
		Calls().clear();
		kuHurtable* victim = Hurtable("victim", Box(kuVec3(0, 0, 0), 4), c.health);
		victim->flags.takeDamage = c.takeDamage;
		attacker->feedback = c.feedback;
		victim->Damage(rocket, attacker, kuVec3(1, 0, 0), c.def, 3.0f, 7);
		EXPECT_EQ(victim->health, c.healthAfter);
		EXPECT_EQ(Calls(), c.calls);
		delete victim;
	}
}

TEST_F(EntityDamageTest, NoInflictorOrAttackerIsTheWorld) {
	kuHurtable* victim = Hurtable("victim", Box(kuVec3(0, 0, 0), 4), 10);
	victim->Damage(nullptr, nullptr, kuVec3(1, 0, 0), "damage_3", 1.0f, -1);
	const std::string world = gameLocal.world->GetName();
	EXPECT_EQ(Calls(),
	          (std::vector<std::string>{"Pain victim by=" + world + " from=" + world + " damage=3 loc=-1 health=7"}));
}

TEST_F(EntityDamageTest, TriggersThatListenAreTouchedInTheClipWorldsOrder) {
	kuDeafTrigger* deaf = Spawn<kuDeafTrigger>("deaf", Box(kuVec3(0, 0, 0), 30), CONTENTS_TRIGGER);
	kuTouchTrigger* first = Spawn<kuTouchTrigger>("first", Box(kuVec3(0, 0, 0), 30), CONTENTS_TRIGGER);
	kuTouchTrigger* second = Spawn<kuTouchTrigger>("second", Box(kuVec3(10, 0, 0), 30), CONTENTS_TRIGGER);
	Spawn<kuTouchTrigger>("solid", Box(kuVec3(0, 0, 0), 30), CONTENTS_SOLID);    // not a trigger
	Spawn<kuTouchTrigger>("far", Box(kuVec3(500, 0, 0), 30), CONTENTS_TRIGGER);  // not overlapped
	kuProbeEntity* walker = Spawn<kuProbeEntity>("walker", Box(kuVec3(0, 0, 0), 8), CONTENTS_SOLID);
	(void)deaf;
	(void)first;
	(void)second;
	Calls().clear();
	EXPECT_TRUE(walker->TouchTriggers());
	const std::string t = std::to_string(CONTENTS_TRIGGER);
	EXPECT_EQ(Calls(), (std::vector<std::string>{"Signal second 0", "Touch second by=walker contents=" + t + " ent=1",
	                                             "Signal first 0", "Touch first by=walker contents=" + t + " ent=1"}));

	// only the deaf trigger: nothing touched
	kuProbeEntity* loner = Spawn<kuProbeEntity>("loner", Box(kuVec3(-25, 0, 0), 2), CONTENTS_SOLID);
	delete first;
	delete second;
	Calls().clear();
	EXPECT_FALSE(loner->TouchTriggers());
	EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(EntityDamageTest, ATouchHandlerRemovingTheToucherEndsTheCall) {
	kuTouchTrigger* later = Spawn<kuTouchTrigger>("later", Box(kuVec3(0, 0, 0), 30), CONTENTS_TRIGGER);
	kuTouchTrigger* killer = Spawn<kuTouchTrigger>("killer", Box(kuVec3(0, 0, 0), 30), CONTENTS_TRIGGER);
	kuProbeEntity* walker = Spawn<kuProbeEntity>("walker", Box(kuVec3(0, 0, 0), 8), CONTENTS_SOLID);
	killer->onTouch = [walker] { delete walker; };
	(void)later;
	Calls().clear();
	testCommon.Clear();
	EXPECT_TRUE(walker->TouchTriggers());
	EXPECT_EQ(Calls(), (std::vector<std::string>{"Signal killer 0", "Touch killer by=walker contents=" +
	                                                                    std::to_string(CONTENTS_TRIGGER) + " ent=1"}));
	EXPECT_NE(testCommon.prints.find("entity was removed while touching triggers\n"), std::string::npos);
}

TEST_F(EntityDamageTest, ATouchHandlerRemovingAnotherTriggerLeavesItUntouched) {
	kuTouchTrigger* victim = Spawn<kuTouchTrigger>("victim", Box(kuVec3(0, 0, 0), 30), CONTENTS_TRIGGER);
	kuTouchTrigger* remover = Spawn<kuTouchTrigger>("remover", Box(kuVec3(0, 0, 0), 30), CONTENTS_TRIGGER);
	kuTouchTrigger* after = Spawn<kuTouchTrigger>("after", Box(kuVec3(0, 0, 0), 30), CONTENTS_TRIGGER);
	kuProbeEntity* walker = Spawn<kuProbeEntity>("walker", Box(kuVec3(0, 0, 0), 8), CONTENTS_SOLID);
	// collected newest first: after, remover, victim; the remover takes the victim with it
	remover->onTouch = [victim] { delete victim; };
	(void)after;
	Calls().clear();
	EXPECT_TRUE(walker->TouchTriggers());
	const std::string t = std::to_string(CONTENTS_TRIGGER);
	EXPECT_EQ(Calls(),
	          (std::vector<std::string>{"Signal after 0", "Touch after by=walker contents=" + t + " ent=1",
	                                    "Signal remover 0", "Touch remover by=walker contents=" + t + " ent=1"}));
}

TEST_F(EntityDamageTest, TouchesCountsSharedFacesAndNotTheNullEntity) {
	const kuEventDef* touches = kuEventDef::FindEvent("touches");
	ASSERT_NE(touches, nullptr);
	kuProbeEntity* a = Spawn<kuProbeEntity>("a", kuBounds(kuVec3(0, 0, 0), kuVec3(10, 10, 10)));
	kuProbeEntity* face = Spawn<kuProbeEntity>("face", kuBounds(kuVec3(10, 0, 0), kuVec3(20, 10, 10)));
	kuProbeEntity* gap = Spawn<kuProbeEntity>("gap", kuBounds(kuVec3(10.5f, 0, 0), kuVec3(20, 10, 10)));
	auto result = [&](kuEntity* other) {
		*gameLocal.program.ReturnDef()->value.floatPtr = -1.0f;
		// as the interpreter passes a script's entity argument
		intptr_t data[D_EVENT_MAXARGS] = {reinterpret_cast<intptr_t>(other)};
		a->ProcessEventArgPtr(touches, data);
		return *gameLocal.program.ReturnDef()->value.floatPtr;
	};
	EXPECT_EQ(result(face), 1.0f);
	EXPECT_EQ(result(gap), 0.0f);
	EXPECT_EQ(result(nullptr), 0.0f);
}

}  // namespace

namespace {

// The probe map with a second room that no portal joins to the first.
class TeamPvsTest : public kuProbe::GameTest {
protected:
	void SetUp() override {
		room.AddRoom(kuVec3(10000, -500, -500), kuVec3(11000, 500, 500));
		kuProbe::GameTest::SetUp();
	}
};

TEST_F(TeamPvsTest, ABindTeamIsInTheSetWhenAnyMemberIs) {
	kuProbeEntity* near = Spawn<kuProbeEntity>("near", kuProbe::Box(kuVec3(0, 0, 0), 4));
	kuProbeEntity* farMaster = Spawn<kuProbeEntity>("farMaster", kuProbe::Box(kuVec3(10500, 0, 0), 4));
	kuProbeEntity* farAlone = Spawn<kuProbeEntity>("farAlone", kuProbe::Box(kuVec3(10500, 100, 0), 4));
	// their areas from where they were placed (the render entity's pose), not from their spawn
	for (kuEntity* ent :
	     {static_cast<kuEntity*>(near), static_cast<kuEntity*>(farMaster), static_cast<kuEntity*>(farAlone)}) {
		ent->UpdateVisuals();
		ent->ClearPVSAreas();
	}
	const pvsHandle_t pvs = gameLocal.pvs.SetupCurrentPVS(kuVec3(0, 0, 0));
	EXPECT_TRUE(near->PhysicsTeamInPVS(pvs));
	EXPECT_FALSE(farAlone->PhysicsTeamInPVS(pvs));
	EXPECT_FALSE(farMaster->PhysicsTeamInPVS(pvs));
	// the near one joins the far master's team: the whole team is in the set, from either member
	near->Bind(farMaster, false);
	near->ClearPVSAreas();
	EXPECT_TRUE(farMaster->PhysicsTeamInPVS(pvs));
	EXPECT_TRUE(near->PhysicsTeamInPVS(pvs));
	EXPECT_FALSE(farAlone->PhysicsTeamInPVS(pvs));
	gameLocal.pvs.FreeCurrentPVS(pvs);
}

}  // namespace
