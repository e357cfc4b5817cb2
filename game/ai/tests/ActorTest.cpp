// The actor over the generated test actor (tools/make_actor_data.py): field-of-view and sight tests over
// tables of positions, enemy-list queries, the teleport lift, showing and hiding with head, attachments and the
// combat model; the main script thread's state switching, the animation-state channels and how idle channels
// follow a busy one, animation ends, blinking and joint copies against the timing model
// (tools/actor_timing_model.py), footsteps; and the save record, restored and read back by the independent
// reader, with damaged records failing through the reader's error.

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/SaveGame.h"
#include "game/tests/support/ActorFixture.h"
#include "game/tests/support/SaveFiles.h"
#include "game/world/Light.h"
#include "kulib/math/Angles.h"

const char* ActorTestScript() {
	return "";
}

const char* ActorTestDefs() {
	return "";
}

namespace {

// ---- view

// The eye at the origin looking along +x; vertical offsets never leave the field of view.
TEST_F(ActorTest, FieldOfViewOverATableOfPositions) {
	const struct {
		float fov;
		kuVec3 pos;
		bool seen;
	} cases[] = {
	    {90, kuVec3(10, 0, 0), true},        {90, kuVec3(10, 9, 0), true},    {90, kuVec3(10, 11, 0), false},
	    {90, kuVec3(-10, 0, 0), false},      {90, kuVec3(10, 0, 5000), true}, {90, kuVec3(0, 0, 10), false},
	    {90, kuVec3(0, 0, -10), false},      {200, kuVec3(0, 0, 10), true},   {200, kuVec3(0, 0, -10), true},
	    {200, kuVec3(-10, 0, 0), false},     {360, kuVec3(-10, 0, 0), true},  {360, kuVec3(0, 0, 10), true},
	    {360, kuVec3(-10, 0.001f, 0), true}, {0, kuVec3(-10, 0, 0), true},    {0, kuVec3(0, 0, 10), true},
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor = Actor(va("fov%d", n++), {{"eye_height", "0"}});
		actor->SetFOV(c.fov);
		EXPECT_EQ(actor->CheckFOV(c.pos), c.seen) << c.fov << " " << c.pos.ToString(3);
	}
	kuTestActor* wide = Actor("wide", {{"fov", "360"}});
	EXPECT_EQ(wide->GetFOVDot(), -1.0f);
	kuTestActor* none = Actor("none", {{"fov", "0"}});
	EXPECT_EQ(none->GetFOVDot(), 1.0f);
}

// The eye height is measured against the physics' gravity; the view and the render view start there.
TEST_F(ActorTest, TheEyeStandsAgainstGravity) {
	kuTestActor* actor = Actor("eye", {{"eye_height", "60"}});
	EXPECT_EQ(actor->EyeHeight(), 60.0f);
	EXPECT_EQ(actor->GetEyePosition(), kuVec3(0, 0, 60));
	actor->testPhysics.gravityNormal = kuVec3(1, 0, 0);
	actor->viewAxis = kuAngles(0, 90, 0).ToMat3();
	EXPECT_EQ(actor->EyeOffset(), kuVec3(-60, 0, 0));
	kuVec3 origin;
	kuMat3 axis;
	actor->GetViewPos(origin, axis);
	EXPECT_EQ(origin, kuVec3(-60, 0, 0));
	EXPECT_TRUE(axis == actor->viewAxis);
	const renderView_s* view = actor->GetRenderView();
	EXPECT_EQ(view->viewOrigin, kuVec3(-60, 0, 0));
	EXPECT_TRUE(view->viewAxis == actor->viewAxis);
}

// A wall from x 45 to 55 up to z 20 and a floor below z 0; the eye at the origin, or 100 up for the points.
TEST_F(ActorTest, SightIsBlockedByWhatIsOpaqueButNotByTheTargetItself) {
	const int opaque = CONTENTS_SOLID | CONTENTS_OPAQUE;
	auto* wall = Spawn<kuProbeEntity>("wall", kuBounds(kuVec3(45, -100, -100), kuVec3(55, 100, 20)), opaque);
	kuTestActor* actor = Actor("seer", {{"eye_height", "0"}});
	auto* before = Spawn<kuProbeEntity>("before", kuProbe::Box(kuVec3(30, 0, 0), 2));
	auto* behind = Spawn<kuProbeEntity>("behind", kuProbe::Box(kuVec3(100, 0, 0), 2));
	auto* hidden = Spawn<kuProbeEntity>("hidden", kuProbe::Box(kuVec3(30, 0, 0), 2));
	hidden->Hide();
	auto* back = Spawn<kuProbeEntity>("back", kuProbe::Box(kuVec3(-30, 0, 0), 2));
	// an actor behind the wall whose eye looks over it, and a plain entity where its origin is
	kuTestActor* tall = Actor("tall", {{"eye_height", "150"}});
	tall->SetOrigin(kuVec3(100, 0, -50));
	auto* low = Spawn<kuProbeEntity>("low", kuProbe::Box(kuVec3(100, 0, -50), 2));
	const struct {
		kuEntity* target;
		bool useFov;
		bool seen;
	} cases[] = {{before, true, true}, {behind, true, false}, {hidden, false, false}, {back, true, false},
	             {back, false, true},  {wall, true, true},    {tall, true, true},     {low, true, false}};
	for (const auto& c : cases) {
		EXPECT_EQ(actor->CanSee(c.target, c.useFov), c.seen) << c.target->GetName() << " fov " << c.useFov;
	}

	Spawn<kuProbeEntity>("floor", kuBounds(kuVec3(-200, -200, -10), kuVec3(200, 200, 0)), opaque);
	kuTestActor* high = Actor("high", {{"eye_height", "100"}});
	const struct {
		kuVec3 point;
		bool visible;
	} points[] = {{kuVec3(150, 0, -0.5f), true}, {kuVec3(150, 0, -1.5f), false}, {kuVec3(150, 0, 10), true}};
	for (const auto& p : points) {
		EXPECT_EQ(high->PointVisible(p.point), p.visible) << p.point.ToString(2);
	}
}

// A navigation set that finds area 7 for any box and pushes points 1 unit up into it.
class FoundAAS : public kuProbe::AAS {
public:
	mutable kuBounds asked = bounds_zero;
	mutable int askedFlags = 0;
	FoundAAS() : kuProbe::AAS("found") {
		settings.boundingBoxes[0] = kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 72));
	}
	int PointReachableAreaNum(const kuVec3&, const kuBounds& bounds, const int flags) const override {
		asked = bounds;
		askedFlags = flags;
		return 7;
	}
	void PushPointIntoAreaNum(int, kuVec3& origin) const override { origin.z += 1.0f; }
};

// Aim targets sit at the eye and between eye, feet and the body's centre; sounds start at the sound joint or
// the eye; the navigation location is the floor under the actor, moved into the area a walking box finds.
TEST_F(ActorTest, AimTargetsSoundOriginAndNavigationLocation) {
	kuTestActor* actor = Actor("aimed", {{"eye_height", "64"}});
	actor->Place(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 72)), CONTENTS_BODY);
	kuVec3 headPos, chestPos;
	actor->GetAIAimTargets(kuVec3(100, 0, 0), headPos, chestPos);
	EXPECT_EQ(headPos, kuVec3(100, 0, 64));
	// the centre of the local bounds (the box about the placed centre) is the origin
	EXPECT_EQ(chestPos, kuVec3(100, 0, 32));

	kuVec3 origin;
	kuMat3 axis;
	ASSERT_TRUE(actor->GetPhysicsToSoundTransform(origin, axis));
	EXPECT_EQ(origin, kuVec3(0, 0, 64));
	EXPECT_TRUE(axis == mat3_identity);

	kuVec3 pos;
	int area = -1;
	actor->GetAASLocation(nullptr, pos, area);
	EXPECT_EQ(area, 0);
	FoundAAS aas;
	actor->GetAASLocation(&aas, pos, area);
	EXPECT_EQ(area, 7);
	EXPECT_EQ(aas.askedFlags, AREA_REACHABLE_WALK);
	EXPECT_EQ(aas.asked[0], kuVec3(-16, -16, -72));
	EXPECT_EQ(aas.asked[1], kuVec3(16, 16, 32));
	kuProbe::AAS empty("empty", false);
	area = -1;
	actor->GetAASLocation(&empty, pos, area);
	EXPECT_EQ(area, 0);
}

// ---- enemies

// Hidden actors are skipped, dead ones count; the first of equal candidates wins; -9999 health never does.
TEST_F(ActorTest, EnemyListQueriesSkipHiddenActorsAndKeepTheFirstOfEquals) {
	kuTestActor* target = Actor("target");
	EXPECT_FALSE(target->HasEnemies());
	EXPECT_EQ(target->ClosestEnemyToPoint(vec3_origin), nullptr);
	EXPECT_EQ(target->EnemyWithMostHealth(), nullptr);
	const struct {
		const char* name;
		kuVec3 origin;
		int health;
		bool hidden;
	} enemies[] = {{"near_hidden", kuVec3(1, 0, 0), 500, true},
	               {"first", kuVec3(10, 0, 0), 50, false},
	               {"twin", kuVec3(-10, 0, 0), 50, false},
	               {"dead", kuVec3(30, 0, 0), -5, false},
	               {"floor", kuVec3(40, 0, 0), -9999, false}};
	std::vector<kuTestActor*> made;
	for (const auto& e : enemies) {
		kuTestActor* enemy = Actor(e.name);
		enemy->SetOrigin(e.origin);
		enemy->health = e.health;
		if (e.hidden) {
			enemy->Hide();
		}
		enemy->enemyNode.AddToEnd(target->enemyList);
		made.push_back(enemy);
	}
	EXPECT_TRUE(target->HasEnemies());
	EXPECT_EQ(target->ClosestEnemyToPoint(vec3_origin), made[1]);
	EXPECT_EQ(target->ClosestEnemyToPoint(kuVec3(29, 0, 0)), made[3]);
	EXPECT_EQ(target->EnemyWithMostHealth(), made[1]);
	for (kuTestActor* enemy : {made[1], made[2], made[3]}) {
		enemy->Hide();
	}
	EXPECT_TRUE(target->HasEnemies());
	EXPECT_EQ(target->EnemyWithMostHealth(), nullptr);
	EXPECT_EQ(target->ClosestEnemyToPoint(kuVec3(-100, 0, 0)), made[4]);
	made[4]->Hide();
	EXPECT_FALSE(target->HasEnemies());
	// an enemy that goes away leaves the list
	delete made[0];
	EXPECT_EQ(target->enemyList.Num(), 4);
}

// ---- teleport, visibility and the combat model

TEST_F(ActorTest, TeleportLiftsTheActorAQuarterUnitAndTurnsItsView) {
	kuTestActor* actor = Actor("jumper");
	actor->Teleport(kuVec3(10, 20, 30), kuAngles(0, 90, 0), nullptr);
	EXPECT_EQ(actor->GetPhysics()->GetOrigin(), kuVec3(10, 20, 30.25f));
	EXPECT_TRUE(actor->viewAxis == kuAngles(0, 90, 0).ToMat3());
}

// Hiding takes the head, the entities bound to the actor and the combat models with it; showing brings them
// back. An entity bound to something else stays as it is.
TEST_F(ActorTest, ShowAndHideCarryTheHeadAttachmentsAndCombatModels) {
	kuTestActor* actor = Actor("shown");
	kuAFAttachment* headEnt = Head(actor);
	auto* held = Spawn<kuProbeEntity>("held", kuProbe::Box(kuVec3(0, 0, 40), 2));
	held->Bind(actor, true);
	auto* other = Spawn<kuProbeEntity>("other", kuProbe::Box(kuVec3(50, 0, 0), 2));
	auto* onHeld = Spawn<kuProbeEntity>("onHeld", kuProbe::Box(kuVec3(0, 0, 44), 1));
	onHeld->Bind(held, true);
	actor->Present();
	headEnt->Present();
	actor->SetCombatModel();
	actor->LinkCombat();
	ASSERT_NE(actor->GetCombatModel(), nullptr);
	ASSERT_NE(headEnt->GetCombatModel(), nullptr);
	EXPECT_TRUE(actor->GetCombatModel()->IsLinked());
	EXPECT_TRUE(headEnt->GetCombatModel()->IsLinked());

	actor->Hide();
	EXPECT_TRUE(actor->IsHidden());
	EXPECT_TRUE(headEnt->IsHidden());
	EXPECT_TRUE(held->IsHidden());
	EXPECT_FALSE(onHeld->IsHidden());
	EXPECT_FALSE(other->IsHidden());
	EXPECT_FALSE(actor->GetCombatModel()->IsLinked());
	EXPECT_FALSE(headEnt->GetCombatModel()->IsLinked());
	// a hidden actor links nothing
	actor->LinkCombat();
	EXPECT_FALSE(actor->GetCombatModel()->IsLinked());

	actor->Show();
	EXPECT_FALSE(actor->IsHidden());
	EXPECT_FALSE(headEnt->IsHidden());
	EXPECT_FALSE(held->IsHidden());
	EXPECT_TRUE(actor->GetCombatModel()->IsLinked());
	EXPECT_TRUE(headEnt->GetCombatModel()->IsLinked());

	// with the bounding box for combat there is no combat model to link
	kuTestActor* boxed = Actor("boxed", {{"use_combat_bbox", "1"}});
	boxed->useCombatBBox = true;
	boxed->Present();
	boxed->SetCombatModel();
	EXPECT_EQ(boxed->GetCombatModel(), nullptr);
	boxed->Hide();
	boxed->Show();
	EXPECT_EQ(boxed->GetCombatModel(), nullptr);
}

// Lights bound to an actor go off when it hides and on again when it shows, unless its "lights_off" key is set.
// A light bound to something else keeps its level.
TEST_F(ActorTest, LightsBoundToAnActorSwitchWithIt) {
	const auto lamp = [](const char* name) {
		kuDict args;
		args.Set("name", name);
		args.Set("origin", "0 0 40");
		args.Set("light", "100");
		return static_cast<kuLight*>(gameLocal.SpawnEntityType(kuLight::Type, &args));
	};
	const struct {
		const char* lightsOff;
		int levelShown;  // the bound light's level once the actor shows again; 1 is full
	} cases[] = {{nullptr, 1}, {"0", 1}, {"1", 0}};
	for (const auto& c : cases) {
		const std::string name = std::string("lit_") + (c.lightsOff != nullptr ? c.lightsOff : "none");
		kuTestActor* actor =
		    c.lightsOff != nullptr ? Actor(name.c_str(), {{"lights_off", c.lightsOff}}) : Actor(name.c_str());
		kuLight* bound = lamp((name + "_bound").c_str());
		bound->Bind(actor, true);
		auto* held = Spawn<kuProbeEntity>((name + "_held").c_str(), kuProbe::Box(kuVec3(0, 0, 40), 2));
		held->Bind(actor, true);
		kuLight* onHeld = lamp((name + "_onHeld").c_str());
		onHeld->Bind(held, true);
		ASSERT_EQ(bound->GetLevelCount(), 1);
		ASSERT_EQ(bound->GetLevel(), 1);

		actor->Hide();
		EXPECT_TRUE(bound->IsHidden()) << name;
		EXPECT_EQ(bound->GetLevel(), 0) << name;
		EXPECT_EQ(bound->GetRenderLight()->materialParms[SHADERPARM_RED], 0.0f) << name;
		EXPECT_EQ(onHeld->GetLevel(), 1) << name;

		SetTime(2000);
		actor->Show();
		EXPECT_FALSE(bound->IsHidden()) << name;
		EXPECT_EQ(bound->GetLevel(), c.levelShown) << name;
		EXPECT_EQ(bound->GetRenderLight()->materialParms[SHADERPARM_RED], static_cast<float>(c.levelShown)) << name;
		if (c.levelShown != 0) {
			// switched on anew: the time-offset parameter is the time it came on
			EXPECT_EQ(bound->GetRenderLight()->materialParms[4], -2.0f) << name;
		}
		EXPECT_EQ(onHeld->GetLevel(), 1) << name;
		SetTime(1000);
	}
}

// A removed actor takes its head and attachments with it; an attachment already gone is skipped.
TEST_F(ActorTest, RemovingAnActorRemovesItsHeadAndAttachments) {
	kuTestActor* actor = Actor("doomed");
	kuAFAttachment* headEnt = Head(actor);
	auto* gun = Spawn<kuProbeEntity>("gun", kuProbe::Box(kuVec3(0, 0, 40), 2));
	auto* gone = Spawn<kuProbeEntity>("gone", kuProbe::Box(kuVec3(0, 0, 40), 2));
	actor->AddAttachment(gun, ANIMCHANNEL_TORSO);
	actor->AddAttachment(gone, ANIMCHANNEL_TORSO);
	const int headId = gameLocal.GetSpawnId(headEnt);
	const int gunId = gameLocal.GetSpawnId(gun);
	delete gone;
	delete actor;
	EXPECT_TRUE(headEnt->IsHidden());
	EXPECT_EQ(headEnt->GetBody(), nullptr);
	kuEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.EntityForSpawnId(headId), nullptr);
	EXPECT_EQ(gameLocal.EntityForSpawnId(gunId), nullptr);
}

// Every actor joins the aim-assist candidates at the end and leaves when it goes.
TEST_F(ActorTest, ActorsJoinTheAimAssistCandidatesInOrder) {
	const int before = gameLocal.aimAssistCandidates.Num();
	kuTestActor* a = Actor("a");
	kuTestActor* b = Actor("b");
	ASSERT_EQ(gameLocal.aimAssistCandidates.Num(), before + 2);
	EXPECT_EQ(gameLocal.aimAssistCandidates.Prev(), b);
	delete b;
	EXPECT_EQ(gameLocal.aimAssistCandidates.Prev(), a);
}

// ---- the main script thread

// A state that names itself on every run is run 20 times in one update, then the warning; the next update
// takes the pending state up again.
TEST_F(ActorTest, AStateLoopIsCutAfterTwentyRunsWithAWarning) {
	kuTestActor* actor = Actor("looper");
	actor->UpdateScript();  // the constructor sets state_rest
	ASSERT_STREQ(actor->GetState()->Name(), "actor_test::state_rest");
	actor->SetState("state_switch");
	testCommon.Clear();
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 20.0f);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("kuActor::UpdateScript: exited loop to prevent lockup"), std::string::npos)
	    << testCommon.warnings[0];
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 40.0f);
}

// "setState" switches at once, in the same update; naming the current state restarts it; a waiting state
// is not run again until its time.
TEST_F(ActorTest, SetStateSwitchesAtOnceAndRestartsTheCurrentState) {
	kuDict keys;
	kuTestActor* actor = Actor("switcher", {{"scriptobject", "actor_probe"}});
	actor->UpdateScript();
	actor->SetState("state_ping");
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 11.0f);
	EXPECT_STREQ(actor->GetState()->Name(), "actor_test::state_pong");
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 11.0f);
	actor->ProcessEvent(&AI_SetState, "state_pong");
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 21.0f);
	EXPECT_TRUE(testCommon.warnings.empty());

	actor->SetState("state_wait");
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 22.0f);
	SetTime(1999);
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 22.0f);
	SetTime(2000);
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 122.0f);

	// a state that sets itself with "setState" restarts in the same update until the cut
	actor->SetState("state_restart");
	testCommon.Clear();
	actor->UpdateScript();
	EXPECT_EQ(Var(actor, "runs"), 142.0f);
	EXPECT_EQ(testCommon.warnings.size(), 1u);
}

// With ai_debugScript naming the actor's entity number, state and animation-state switches are printed.
TEST_F(ActorTest, ScriptDebuggingPrintsTheStatesOfThatActorAlone) {
	kuTestActor* watched = Actor("watched");
	kuTestActor* other = Actor("unwatched");
	ai_debugScript.SetInteger(watched->entityNumber);
	testCommon.Clear();
	for (kuTestActor* actor : {watched, other}) {
		actor->SetState("state_rest");
		actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 0);
	}
	ai_debugScript.SetInteger(-1);
	EXPECT_NE(testCommon.prints.find("1000: watched: State: actor_test::state_rest\n"), std::string::npos)
	    << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("1000: watched: Animstate: torso_idle\n"), std::string::npos);
	EXPECT_EQ(testCommon.prints.find("unwatched"), std::string::npos);
}

// Unknown states and channels are errors with the messages scripts see.
TEST_F(ActorTest, UnknownStatesAndChannelsAreErrors) {
	kuTestActor* actor = Actor("strict");
	const struct {
		std::function<void()> call;
		const char* error;
	} cases[] = {
	    {[&] { actor->SetState("nosuch"); }, "Unknown function 'nosuch' in 'actor_test'"},
	    {[&] { actor->SetState(static_cast<const function_t*>(nullptr)); }, "kuActor::SetState: Null state"},
	    {[&] { actor->SetAnimState(1, "nosuch", 0); }, "Can't find function 'nosuch' in object 'actor_test'"},
	    {[&] { actor->SetAnimState(4, "torso_idle", 0); }, "kuActor::SetAnimState: Unknown anim group"},
	    {[&] { actor->GetAnimState(0); }, "kuActor::GetAnimState: Unknown anim group"},
	    {[&] { actor->InAnimState(5, "x"); }, "kuActor::InAnimState: Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_PlayAnim, 4, "idle"); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_PlayCycle, -1, "idle"); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_IdleAnim, 7, "idle"); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_OverrideAnim, 0); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_EnableAnim, 99, 2); }, "Unknown anim group"},
	    {[&] { actor->ProcessEvent(&AI_SetSyncedAnimWeight, 1000000, 0, 1.0f); }, "Unknown anim group"},
	};
	for (const auto& c : cases) {
		EXPECT_NE(ErrorOf(c.call).find(c.error), std::string::npos) << c.error << ": " << ErrorOf(c.call);
	}
}

// An actor without a script object runs no script: updates do nothing, state events warn and do nothing.
TEST_F(ActorTest, AnActorWithoutAScriptThreadRunsNoScript) {
	kuTestActor* actor = Actor("mute", {{"scriptobject", nullptr}});
	ASSERT_EQ(actor->GetScriptThread(), nullptr);
	actor->UpdateScript();
	actor->ProcessEvent(&AI_SetState, "state_rest");
	actor->ProcessEvent(&AI_SetNextState, "state_rest");
	actor->SetState("state_rest");
	actor->UpdateScript();
	EXPECT_EQ(actor->GetState(), nullptr);
	EXPECT_EQ(testCommon.warnings.size(), 3u);
	EXPECT_TRUE(testCommon.errors.empty());
}

// ---- animation-state channels

// Setting a torso or legs state wakes the other body channel; an overridden channel stays out until then.
TEST_F(ActorTest, OverrideDisablesAChannelUntilTheOtherBodyChannelGetsAState) {
	kuTestActor* actor = Actor("channels");
	actor->SetAnimState(ANIMCHANNEL_LEGS, "legs_idle", 4);
	actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 4);
	actor->UpdateAnimState();
	EXPECT_EQ(Var(actor, "legsRuns"), 1.0f);
	EXPECT_EQ(Var(actor, "torsoRuns"), 1.0f);
	EXPECT_TRUE(actor->InAnimState(ANIMCHANNEL_LEGS, "legs_idle"));
	EXPECT_STREQ(actor->GetAnimState(ANIMCHANNEL_TORSO), "torso_idle");
	EXPECT_TRUE(actor->AllowsPain());

	actor->ProcessEvent(&AI_OverrideAnim, ANIMCHANNEL_LEGS);
	EXPECT_TRUE(actor->legsAnim.Disabled());
	EXPECT_TRUE(actor->legsAnim.IsIdle());
	actor->UpdateAnimState();
	EXPECT_EQ(Var(actor, "legsRuns"), 1.0f);
	// the legs follow the torso's animation
	EXPECT_EQ(ChannelAnim(actor->GetAnimator(), ANIMCHANNEL_LEGS),
	          ChannelAnim(actor->GetAnimator(), ANIMCHANNEL_TORSO));

	actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 2);
	EXPECT_FALSE(actor->legsAnim.Disabled());
	EXPECT_EQ(actor->legsAnim.lastAnimBlendFrames, 2);
	actor->UpdateAnimState();
	EXPECT_EQ(Var(actor, "legsRuns"), 2.0f);

	// enabling a channel that runs changes nothing
	actor->ProcessEvent(&AI_EnableAnim, ANIMCHANNEL_LEGS, 7);
	EXPECT_EQ(actor->legsAnim.lastAnimBlendFrames, 2);
}

// Idle channels follow the one that plays; a prevent_idle_override animation leaves them alone.
TEST_F(ActorTest, IdleChannelsFollowAPlayingChannelUnlessItsAnimationPreventsIt) {
	kuTestActor* actor = Actor("coupled");
	kuAnimator* animator = actor->GetAnimator();
	const int idle = animator->GetAnim("idle");
	const int walk = animator->GetAnim("walk");
	const int pain = animator->GetAnim("pain");
	ASSERT_TRUE(idle != 0 && walk != 0 && pain != 0);
	actor->SetAnimState(ANIMCHANNEL_LEGS, "legs_idle", 0);
	actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 0);
	actor->UpdateAnimState();
	ASSERT_TRUE(actor->legsAnim.IsIdle() && actor->torsoAnim.IsIdle());
	EXPECT_EQ(ChannelAnim(animator, ANIMCHANNEL_LEGS), idle);

	const struct {
		int channel;
		const char* anim;
		bool cycle;
		int torso, legs;
	} steps[] = {
	    {ANIMCHANNEL_TORSO, "walk", false, walk, walk},  // the idle legs follow the torso
	    {ANIMCHANNEL_TORSO, "pain", false, pain, walk},  // not this one: it prevents the idle override
	    {ANIMCHANNEL_LEGS, "idle", true, pain, idle},    // the busy torso keeps its own
	};
	for (const auto& s : steps) {
		actor->ProcessEvent(s.cycle ? &AI_PlayCycle : &AI_PlayAnim, s.channel, s.anim);
		EXPECT_EQ(Returned(), 1) << s.anim;
		EXPECT_EQ(ChannelAnim(animator, ANIMCHANNEL_TORSO), s.torso) << s.anim;
		EXPECT_EQ(ChannelAnim(animator, ANIMCHANNEL_LEGS), s.legs) << s.anim;
	}

	// the idle torso follows the playing legs; with a prefix "hurt" the prefixed animation plays first
	actor->ProcessEvent(&AI_IdleAnim, ANIMCHANNEL_TORSO, "idle");
	actor->SetAnimPrefix("hurt");
	actor->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_LEGS, "walk");
	EXPECT_EQ(ChannelAnim(animator, ANIMCHANNEL_LEGS), animator->GetAnim("hurt_walk"));
	EXPECT_EQ(ChannelAnim(animator, ANIMCHANNEL_TORSO), animator->GetAnim("hurt_walk"));
	actor->SetAnimPrefix("");

	// a missing animation starts nothing, and an idle event for it makes the channel idle
	actor->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, "walk");
	ASSERT_FALSE(actor->torsoAnim.IsIdle());
	actor->ProcessEvent(&AI_IdleAnim, ANIMCHANNEL_TORSO, "nosuch");
	EXPECT_EQ(Returned(), 0);
	EXPECT_TRUE(actor->torsoAnim.IsIdle());
	EXPECT_EQ(ChannelAnim(animator, ANIMCHANNEL_TORSO), walk);
}

// The game culls an animated body and traces it by its animation's bounds: each frame's must hold every joint
// of the body as that frame poses it, or a body whose feet are out of view is not drawn and a look at its head
// misses it.
TEST_F(ActorTest, EachAnimationsBoundsHoldEveryJointOfTheBodyItPoses) {
	kuTestActor* actor = Actor("posed");
	kuAnimator* animator = actor->GetAnimator();
	for (const char* name : {"idle", "walk", "pain", "blink", "turn", "walk_strafe"}) {
		const int anim = animator->GetAnim(name);
		ASSERT_NE(anim, 0) << name;
		animator->ClearAllAnims(0, 0);
		animator->PlayAnim(ANIMCHANNEL_ALL, anim, 0, 0);
		const int length = animator->AnimLength(anim);
		ASSERT_GT(length, 0) << name;
		for (int time = 0; time <= length; time += 20) {
			kuBounds bounds;
			ASSERT_TRUE(animator->GetBounds(time, bounds)) << name;
			for (int joint = 0; joint < animator->NumJoints(); joint++) {
				kuVec3 at;
				kuMat3 axis;
				ASSERT_TRUE(animator->GetJointTransform(joint, time, at, axis));
				EXPECT_TRUE(bounds.ContainsPoint(at))
				    << name << " at " << time << " ms: joint " << joint << " at (" << at.ToString() << ") outside ("
				    << bounds[0].ToString() << ") (" << bounds[1].ToString() << ")";
			}
		}
	}
}

// Without a head entity the head channel plays on the body's channel 3, but play, cycle and idle events for
// it start nothing; with a head they play on the head, and the head follows the body by animation name.
TEST_F(ActorTest, TheHeadChannelNeedsAHeadEntityForItsEvents) {
	kuTestActor* actor = Actor("headless");
	EXPECT_EQ(actor->headAnim.GetAnimator(), actor->GetAnimator());
	EXPECT_EQ(actor->headAnim.GetChannel(), ANIMCHANNEL_HEAD);
	for (const kuEventDef* event : {&AI_PlayAnim, &AI_PlayCycle, &AI_IdleAnim}) {
		*gameLocal.program.ReturnDef()->value.floatPtr = 7.0f;
		actor->ProcessEvent(event, ANIMCHANNEL_HEAD, "idle");
		EXPECT_EQ(Returned(), 0) << event->GetName();
	}
	EXPECT_EQ(ChannelAnim(actor->GetAnimator(), ANIMCHANNEL_HEAD), 0);
	EXPECT_EQ(actor->GetAnim(ANIMCHANNEL_HEAD, "idle"), 0);

	kuTestActor* headed = Actor("headed");
	kuAFAttachment* headEnt = Head(headed);
	headed->SetupBody();
	EXPECT_EQ(headed->headAnim.GetAnimator(), headEnt->GetAnimator());
	EXPECT_EQ(headed->headAnim.GetChannel(), ANIMCHANNEL_ALL);
	headed->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 0);
	headed->SetAnimState(ANIMCHANNEL_HEAD, "head_idle", 0);
	headed->UpdateAnimState();
	EXPECT_EQ(Var(headed, "headRuns"), 1.0f);
	kuAnimator* headAnimator = headEnt->GetAnimator();
	EXPECT_EQ(ChannelAnim(headAnimator, ANIMCHANNEL_ALL), headAnimator->GetAnim("idle"));
	// the torso blinks: the idle head plays its own "blink" from the same start
	headed->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, "blink");
	EXPECT_EQ(ChannelAnim(headAnimator, ANIMCHANNEL_ALL), headAnimator->GetAnim("blink"));
	EXPECT_EQ(headAnimator->CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime(),
	          headed->GetAnimator()->CurrentAnim(ANIMCHANNEL_TORSO)->GetStartTime());
	// the torso's walk has no head animation of its name: the head goes back to its idle
	headed->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, "walk");
	EXPECT_EQ(ChannelAnim(headAnimator, ANIMCHANNEL_ALL), headAnimator->GetAnim("idle"));
}

// An idle head leads idle body channels, follows a busy torso, and only cycles its own animation while the
// torso's animation prevents the idle override. Body animations are found by the head's animation name.
TEST_F(ActorTest, AnIdleHeadLeadsIdleBodyChannelsAndFollowsABusyTorso) {
	kuTestActor* actor = Actor("nodder");
	kuAFAttachment* headEnt = Head(actor);
	actor->SetupBody();
	kuAnimator* body = actor->GetAnimator();
	kuAnimator* headAnimator = headEnt->GetAnimator();
	actor->SetAnimState(ANIMCHANNEL_LEGS, "legs_idle", 0);
	actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 0);
	actor->UpdateAnimState();
	ASSERT_TRUE(actor->torsoAnim.IsIdle() && actor->legsAnim.IsIdle());

	actor->ProcessEvent(&AI_IdleAnim, ANIMCHANNEL_HEAD, "blink");
	EXPECT_EQ(Returned(), 1);
	EXPECT_TRUE(actor->headAnim.IsIdle());
	EXPECT_EQ(ChannelAnim(headAnimator, ANIMCHANNEL_ALL), headAnimator->GetAnim("blink"));
	EXPECT_EQ(ChannelAnim(body, ANIMCHANNEL_TORSO), body->GetAnim("blink"));
	EXPECT_EQ(ChannelAnim(body, ANIMCHANNEL_LEGS), body->GetAnim("blink"));

	// a busy torso: the head follows it, and with no head animation of the torso's name it idles
	actor->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, "walk");
	actor->ProcessEvent(&AI_IdleAnim, ANIMCHANNEL_HEAD, "pain");
	EXPECT_EQ(ChannelAnim(headAnimator, ANIMCHANNEL_ALL), headAnimator->GetAnim("idle"));
	EXPECT_EQ(ChannelAnim(body, ANIMCHANNEL_TORSO), body->GetAnim("walk"));

	// the torso's pain prevents the override: the head cycles its own, the torso keeps its pain
	actor->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, "pain");
	actor->ProcessEvent(&AI_IdleAnim, ANIMCHANNEL_HEAD, "blink");
	EXPECT_EQ(ChannelAnim(headAnimator, ANIMCHANNEL_ALL), headAnimator->GetAnim("blink"));
	EXPECT_EQ(ChannelAnim(body, ANIMCHANNEL_TORSO), body->GetAnim("pain"));

	// overriding the head makes it follow the busy torso again
	actor->ProcessEvent(&AI_OverrideAnim, ANIMCHANNEL_HEAD);
	EXPECT_TRUE(actor->headAnim.Disabled());
	EXPECT_EQ(ChannelAnim(headAnimator, ANIMCHANNEL_ALL), headAnimator->GetAnim("pain"));
}

// "setSyncedAnimWeight" weighs one of the synced animations on the event's channel and on the idle channels that
// follow it. The weights show in the slot's origin, the weighted sum of its animations' origins: the walk moves
// along x, the synced sideways walk along y.
TEST_F(ActorTest, SyncedAnimWeightsReachTheChannelsThatFollowTheEventsChannel) {
	kuTestActor* headless = Actor("weighed");
	kuTestActor* headed = Actor("weighedHead");
	Head(headed);
	headed->SetupBody();
	// running states make the idle flags count
	for (kuTestActor* actor : {headless, headed}) {
		actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 0);
		actor->SetAnimState(ANIMCHANNEL_LEGS, "legs_idle", 0);
		actor->SetAnimState(ANIMCHANNEL_HEAD, "head_idle", 0);
		actor->UpdateAnimState();
	}
	const int syncedAnim = headless->GetAnimator()->GetAnim("walk_strafe");
	ASSERT_NE(syncedAnim, 0);
	ASSERT_EQ(headless->GetAnimator()->NumSyncedAnims(syncedAnim), 2);
	const int at = 1200;  // within the walk, which starts at 1000 ms

	// the weight of synced animation 1 on each body channel 0..3, read back from the slot's origin
	const auto weights = [&](kuTestActor* actor) {
		std::vector<float> out;
		for (int channel = ANIMCHANNEL_ALL; channel <= ANIMCHANNEL_HEAD; channel++) {
			const kuAnimBlend* blend = actor->GetAnimator()->CurrentAnim(channel);
			kuVec3 pos(0, 0, 0), walk, strafe;
			float weight = 0.0f;
			blend->BlendOrigin(at, pos, weight, false);
			const int t = blend->AnimTime(at);
			blend->Anim()->GetOrigin(walk, 0, t, blend->GetCycleCount());
			blend->Anim()->GetOrigin(strafe, 1, t, blend->GetCycleCount());
			EXPECT_NE(strafe.y, 0.0f);
			EXPECT_FLOAT_EQ(pos.x, walk.x) << "synced animation 0 keeps its full weight";
			out.push_back(pos.y / strafe.y);
		}
		return out;
	};

	const struct {
		int channel;
		bool head;                           // the actor has a head entity
		bool torsoIdle, legsIdle, headIdle;  // the animation states' idle flags
		std::vector<float> expected;         // channels 0 (all), 1 (torso), 2 (legs), 3 (head)
	} cases[] = {
	    {ANIMCHANNEL_TORSO, false, false, false, true, {0, 0.5f, 0, 0}},
	    {ANIMCHANNEL_TORSO, false, false, true, true, {0, 0.5f, 0.5f, 0}},
	    {ANIMCHANNEL_TORSO, true, false, true, true, {0.5f, 0.5f, 0.5f, 0}},
	    {ANIMCHANNEL_TORSO, true, false, false, false, {0, 0.5f, 0, 0}},
	    {ANIMCHANNEL_LEGS, false, false, false, true, {0, 0, 0.5f, 0}},
	    {ANIMCHANNEL_LEGS, false, true, false, true, {0, 0.5f, 0.5f, 0}},
	    {ANIMCHANNEL_LEGS, true, true, false, true, {0.5f, 0.5f, 0.5f, 0}},
	    {ANIMCHANNEL_LEGS, true, true, false, false, {0, 0.5f, 0.5f, 0}},
	    {ANIMCHANNEL_LEGS, true, false, true, true, {0, 0, 0.5f, 0}},
	    {ANIMCHANNEL_HEAD, false, false, true, true, {0, 0, 0, 0.5f}},
	    {ANIMCHANNEL_HEAD, false, true, false, true, {0, 0.5f, 0, 0.5f}},
	    {ANIMCHANNEL_HEAD, true, true, false, true, {0.5f, 0.5f, 0, 0}},
	    {ANIMCHANNEL_HEAD, true, true, true, true, {0.5f, 0.5f, 0.5f, 0}},
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		const auto& c = cases[i];
		kuTestActor* actor = c.head ? headed : headless;
		for (int channel = ANIMCHANNEL_ALL; channel <= ANIMCHANNEL_HEAD; channel++) {
			actor->GetAnimator()->PlayAnim(channel, syncedAnim, 1000, 0);
		}
		ASSERT_EQ(weights(actor), std::vector<float>(4, 0.0f)) << "case " << i;
		actor->torsoAnim.idleAnim = c.torsoIdle;
		actor->legsAnim.idleAnim = c.legsIdle;
		actor->headAnim.idleAnim = c.headIdle;
		actor->ProcessEvent(&AI_SetSyncedAnimWeight, c.channel, 1, 0.5f);
		EXPECT_EQ(weights(actor), c.expected) << "case " << i;
	}

	// an index outside the animation's synced ones changes nothing
	for (int channel = ANIMCHANNEL_ALL; channel <= ANIMCHANNEL_HEAD; channel++) {
		headless->GetAnimator()->PlayAnim(channel, syncedAnim, 1000, 0);
	}
	headless->torsoAnim.idleAnim = headless->legsAnim.idleAnim = true;
	for (int index : {-1, 2, ANIM_MaxSyncedAnims}) {
		headless->ProcessEvent(&AI_SetSyncedAnimWeight, ANIMCHANNEL_TORSO, index, 0.25f);
		EXPECT_EQ(weights(headless), std::vector<float>(4, 0.0f)) << index;
	}
}

// Frames become milliseconds by integer division; an animation is done that many milliseconds before its end,
// a cycling one never. The times come from the timing model.
TEST_F(ActorTest, AnimationEndsAndBlendTimesFollowTheTimingModel) {
	const int frames[] = {0, 1, 2, 3, 12, 24, 25, -1, -2};
	std::string ours;
	for (int f : frames) {
		ours += (ours.empty() ? "" : " ") + std::to_string(FRAME2MS(f));
	}
	EXPECT_EQ(ours + "\n", Model("frames 0 1 2 3 12 24 25 -1 -2"));
	EXPECT_EQ(FRAME2MS(2), 83);

	kuTestActor* actor = Actor("ender");
	actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 0);
	actor->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, "walk");  // 10 frames: 375 ms
	const int end = actor->GetAnimator()->CurrentAnim(ANIMCHANNEL_TORSO)->GetEndTime();
	ASSERT_EQ(end, 1000 + 375);
	std::istringstream firsts(Model("done " + std::to_string(end) + " 0 2 5"));
	for (int blend : {0, 2, 5}) {
		int first = 0;
		firsts >> first;
		SetTime(first - 1);
		EXPECT_FALSE(actor->torsoAnim.AnimDone(blend)) << blend;
		SetTime(first);
		EXPECT_TRUE(actor->torsoAnim.AnimDone(blend)) << blend;
	}
	// a done animation lends the channel no flags any more
	actor->ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, "pain");
	EXPECT_TRUE(actor->torsoAnim.GetAnimFlags().prevent_idle_override);
	SetTime(gameLocal.time + 10000);
	EXPECT_FALSE(actor->torsoAnim.GetAnimFlags().prevent_idle_override);

	actor->ProcessEvent(&AI_PlayCycle, ANIMCHANNEL_TORSO, "walk");
	SetTime(gameLocal.time + 100000);
	EXPECT_FALSE(actor->torsoAnim.AnimDone(0));
	EXPECT_FALSE(actor->torsoAnim.AnimDone(100));
}

// With the game's generator seeded, the blink times are those of the timing model; nothing blinks without eye
// focus, while dead, or before its time.
TEST_F(ActorTest, BlinkTimesFollowTheSeededGenerator) {
	for (int seed : {0, 1, 12345, -7}) {
		kuTestActor* actor = Actor(va("blinker%d", seed));
		actor->allowEyeFocus = true;
		actor->health = 100;
		actor->SetBlink(actor->GetAnimator()->GetAnim("blink"), 500, 8000);
		gameLocal.random.SetSeed(seed);
		SetTime(1000);
		std::string ours;
		for (int i = 0; i < 6; i++) {
			actor->CheckBlink();
			ours += (i ? " " : "") + std::to_string(actor->GetBlinkTime());
			// nothing happens before the blink time
			SetTime(actor->GetBlinkTime() - 1);
			const int before = actor->GetBlinkTime();
			actor->CheckBlink();
			EXPECT_EQ(actor->GetBlinkTime(), before);
			SetTime(actor->GetBlinkTime());
		}
		EXPECT_EQ(ours + "\n", Model(va("blink %d 1000 500 8000 6", seed))) << seed;
		EXPECT_EQ(ChannelAnim(actor->GetAnimator(), ANIMCHANNEL_EYELIDS), actor->GetAnimator()->GetAnim("blink"));
	}
	// hours into a game the blink time still falls on the whole millisecond the draw gives
	kuTestActor* late = Actor("late");
	late->allowEyeFocus = true;
	late->health = 100;
	late->SetBlink(late->GetAnimator()->GetAnim("blink"), 500, 8000);
	gameLocal.random.SetSeed(0);  // single-precision sums would give 20000500
	SetTime(20000001);
	late->CheckBlink();
	EXPECT_EQ(std::to_string(late->GetBlinkTime()) + "\n", Model("blink 0 20000001 500 8000 1"));
	SetTime(1000);

	kuTestActor* still = Actor("still");
	still->SetBlink(still->GetAnimator()->GetAnim("blink"), 500, 8000);
	still->CheckBlink();
	EXPECT_EQ(still->GetBlinkTime(), 0);
	still->allowEyeFocus = true;
	still->health = 0;  // dead
	still->CheckBlink();
	EXPECT_EQ(still->GetBlinkTime(), 0);
}

// Local-override copies take the body joint's local transform; world-override copies its world transform in
// the head's own frame.
TEST_F(ActorTest, CopiedJointsTakeTheBodyTransformInEitherMode) {
	kuTestActor* actor = Actor("copier");
	kuAFAttachment* headEnt = Head(actor);
	headEnt->GetPhysics()->SetOrigin(kuVec3(5, 6, 7));
	headEnt->GetPhysics()->SetAxis(kuAngles(0, 90, 0).ToMat3());
	kuAnimator* body = actor->GetAnimator();
	kuAnimator* headAnimator = headEnt->GetAnimator();
	actor->ProcessEvent(&AI_PlayCycle, ANIMCHANNEL_TORSO, "walk");
	SetTime(1100);
	actor->AddCopyJoint(JOINTMOD_LOCAL_OVERRIDE, body->GetJointHandle("spine"), headAnimator->GetJointHandle("lid"));
	actor->AddCopyJoint(JOINTMOD_WORLD_OVERRIDE, body->GetJointHandle("flash"), headAnimator->GetJointHandle("eye_l"));
	actor->CopyJointsFromBodyToHead();

	kuVec3 want, got;
	kuMat3 wantAxis, gotAxis;
	ASSERT_TRUE(body->GetJointLocalTransform(body->GetJointHandle("spine"), gameLocal.time, want, wantAxis));
	ASSERT_TRUE(
	    headAnimator->GetJointLocalTransform(headAnimator->GetJointHandle("lid"), gameLocal.time, got, gotAxis));
	EXPECT_TRUE(got.Compare(want, 1e-4f)) << got.ToString(4) << " vs " << want.ToString(4);
	EXPECT_TRUE(gotAxis.Compare(wantAxis, 1e-4f));

	ASSERT_TRUE(actor->GetJointWorldTransform(body->GetJointHandle("flash"), gameLocal.time, want, wantAxis));
	const kuMat3 headAxis = kuAngles(0, 90, 0).ToMat3();
	const kuVec3 rel = want - kuVec3(5, 6, 7);
	const kuVec3 local(rel * headAxis[0], rel * headAxis[1], rel * headAxis[2]);
	ASSERT_TRUE(headAnimator->GetJointTransform(headAnimator->GetJointHandle("eye_l"), gameLocal.time, got, gotAxis));
	EXPECT_TRUE(got.Compare(local, 1e-3f)) << got.ToString(4) << " vs " << local.ToString(4);
	EXPECT_TRUE(gotAxis.Compare(wantAxis * headAxis.Transpose(), 1e-4f));

	// without a head nothing is copied and nothing fails
	kuTestActor* headless = Actor("headless");
	headless->AddCopyJoint(JOINTMOD_LOCAL_OVERRIDE, 1, 1);
	headless->CopyJointsFromBodyToHead();
}

// The footstep sound follows the ground's surface type, then the plain key; no ground, no material or no key
// plays nothing.
TEST_F(ActorTest, FootstepsFollowTheSurfaceUnderfoot) {
	const kuMaterial* metal = declManager->FindMaterial("textures/actor_test/metal");
	const kuMaterial* stone = declManager->FindMaterial("textures/actor_test/stone");
	ASSERT_EQ(metal->GetSurfaceType(), 1);
	const struct {
		bool ground;
		const kuMaterial* material;
		const char* metalKey;
		const char* plainKey;
		const char* sound;
	} cases[] = {
	    {true, metal, "actor_test_step_metal", "actor_test_step", "actor_test_step_metal 3"},
	    {true, stone, "actor_test_step_metal", "actor_test_step", "actor_test_step 3"},
	    {true, metal, "", "actor_test_step", "actor_test_step 3"},
	    {true, stone, "actor_test_step_metal", "", nullptr},
	    {true, nullptr, "actor_test_step_metal", "actor_test_step", nullptr},
	    {false, metal, "actor_test_step_metal", "actor_test_step", nullptr},
	};
	int n = 0;
	for (const auto& c : cases) {
		kuTestActor* actor =
		    Actor(va("walker%d", n++), {{"snd_footstep_metal", c.metalKey}, {"snd_footstep", c.plainKey}});
		actor->testPhysics.ground = c.ground;
		actor->testPhysics.contact.material = c.material;
		for (const kuEventDef* event : {&EV_Footstep, &EV_FootstepLeft, &EV_FootstepRight}) {
			actor->sounds.clear();
			actor->ProcessEvent(event);
			EXPECT_EQ(actor->sounds,
			          c.sound != nullptr ? std::vector<std::string>{c.sound} : std::vector<std::string>{})
			    << n << " " << event->GetName();
		}
	}
}

// ---- save and restore

template <class T>
void Fill(kuList<T>& list, std::initializer_list<T> values) {
	list.Clear();
	for (const T& v : values) {
		list.Append(v);
	}
}

// What each level of the actor's class chain above the entity base writes by itself, then each thread's
// record, their references resolved against the objects. (The entity base's render entity is rebuilt from the
// animation after a restore, which is no concern of the actor's.)
std::vector<std::vector<unsigned char>> LevelRecords(kuTestActor* actor, const std::vector<kuClass*>& objects) {
	std::vector<std::vector<unsigned char>> out;
	std::vector<std::function<void(kuSaveGame&)>> levels = {
	    [&](kuSaveGame& save) { actor->kuAnimatedEntity::Save(&save); },
	    [&](kuSaveGame& save) { actor->kuAFEntity_Base::Save(&save); },
	    [&](kuSaveGame& save) { actor->kuAFEntity_Gibbable::Save(&save); },
	    [&](kuSaveGame& save) { actor->kuActor::Save(&save); }};
	for (kuClass* obj : objects) {
		if (obj->IsType(kuThread::Type)) {
			levels.push_back([obj](kuSaveGame& save) { static_cast<kuThread*>(obj)->Save(&save); });
		}
	}
	for (const auto& level : levels) {
		kuFile_Memory state("state"), strings("strings");
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		for (kuClass* obj : objects) {
			save.AddObject(obj);
		}
		level(save);
		out.push_back(Bytes(state));
	}
	return out;
}

TEST_F(ActorTest, SaveLoadSaveGivesTheSameStateAndTheSameBytes) {
	kuTestActor* actor = Actor("saved");
	kuTestActor* enemy = Actor("enemy");
	kuTestActor* other = Actor("other");
	enemy->enemyNode.AddToEnd(actor->enemyList);
	other->enemyNode.AddToEnd(actor->enemyList);
	actor->team = 2;
	actor->rank = 3;
	actor->viewAxis = kuAngles(10, 20, 30).ToMat3();
	Fill<kuStr>(actor->damageGroups, {"head", "", "chest"});
	Fill(actor->damageScale, {1.0f, 0.5f, 2.0f});
	actor->AddCopyJoint(JOINTMOD_WORLD_OVERRIDE, 3, 1);
	actor->AddAttachment(enemy, ANIMCHANNEL_TORSO);
	actor->SetAnimPrefix("hurt");
	actor->SetAnimState(ANIMCHANNEL_TORSO, "torso_idle", 3);
	actor->SetAnimState(ANIMCHANNEL_LEGS, "legs_walk", 2);
	actor->UpdateAnimState();
	actor->UpdateScript();
	actor->SetState("state_ping");
	actor->ProcessEvent(&AI_SetNextState, "state_pong");

	auto objects = [](std::initializer_list<kuClass*> ents) {
		std::vector<kuClass*> list(ents);
		for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
			list.push_back(kuThread::GetThreads()[i]);
		}
		return list;
	};
	// what is drawn is settled before the save, as at the end of a game tick: the frame of this time is built,
	// as a restore builds it for the render entity's bounds
	for (kuTestActor* ent : {actor, enemy, other}) {
		ent->kuAnimatedEntity::UpdateAnimation();
		ent->Present();
		ent->BecomeInactive(TF_VISUALS);
		kuBounds bounds;
		ent->GetAnimator()->GetBounds(gameLocal.time, bounds);
	}
	SaveFiles first;
	const std::vector<kuClass*> listed = objects({actor, enemy, other});
	SaveAll(first, listed);
	const auto levelsBefore = LevelRecords(actor, listed);
	const std::string state = actor->GetState() != nullptr ? actor->GetState()->Name() : "-";
	const std::string next = actor->GetNextState() != nullptr ? actor->GetNextState()->Name() : "-";
	// the game's entity table comes back from its own block of the save: the test keeps it aside
	std::vector<std::pair<int, int>> table;
	for (kuEntity* ent :
	     {static_cast<kuEntity*>(actor), static_cast<kuEntity*>(enemy), static_cast<kuEntity*>(other)}) {
		table.emplace_back(ent->entityNumber, gameLocal.spawnIds[ent->entityNumber]);
	}
	delete actor;
	delete enemy;
	delete other;
	ASSERT_EQ(kuThread::GetThreads().Num(), 0);

	kuRestoreGame restore = first.Reader();
	restore.CreateObjects();
	restore.RestoreObjects();
	std::vector<kuClass*> back;
	for (int i = 1; i < restore.NumObjects(); i++) {
		back.push_back(restore.ObjectAt(i));
	}
	ASSERT_EQ(back.size(), 3u + 12u);  // three actors, four threads each
	for (size_t i = 0; i < table.size(); i++) {
		auto* ent = static_cast<kuTestActor*>(back[i]);
		gameLocal.entities[table[i].first] = ent;
		gameLocal.spawnIds[table[i].first] = table[i].second;
		// the test's physics is no part of the record: it is put back as spawning put it
		ent->SetPhysics(&ent->testPhysics);
	}
	auto* again = static_cast<kuTestActor*>(back[0]);
	EXPECT_EQ(again->team, 2);
	EXPECT_EQ(again->enemyList.Num(), 2);
	EXPECT_EQ(again->enemyList.Next(), back[1]);
	EXPECT_EQ(again->GetState() != nullptr ? again->GetState()->Name() : "-", state);
	EXPECT_EQ(again->GetNextState() != nullptr ? again->GetNextState()->Name() : "-", next);
	EXPECT_EQ(again->damageGroups.Num(), 3);
	EXPECT_STREQ(again->GetAnimState(ANIMCHANNEL_LEGS), "legs_walk");
	EXPECT_EQ(again->torsoAnim.lastAnimBlendFrames, 3);
	EXPECT_EQ(again->GetAttachments()[0].ent.GetEntity(), back[1]);

	const auto levelsAfter = LevelRecords(again, back);
	ASSERT_EQ(levelsBefore.size(), 4u + 12u);
	for (size_t i = 0; i < levelsBefore.size(); i++) {
		EXPECT_TRUE(levelsBefore[i] == levelsAfter[i]) << "record " << i;
	}
	SaveFiles second;
	SaveAll(second, back);
	EXPECT_TRUE(Bytes(first.strings) == Bytes(second.strings));

	// the restored actor runs on: the pending state starts at its next update
	again->UpdateScript();
	EXPECT_STREQ(again->GetState()->Name(), "actor_test::state_pong");
	for (auto it = back.rbegin(); it != back.rend(); ++it) {
		if ((*it)->IsType(kuEntity::Type)) {
			delete *it;
		}
	}
}

// The actor's own record as the independent reader reads it, field by field.
TEST_F(ActorTest, TheIndependentReaderReadsTheActorRecord) {
	kuTestActor* actor = Actor("record");
	actor->team = 1;
	actor->rank = 4;
	Fill<kuStr>(actor->damageGroups, {"legs", "head"});
	Fill(actor->damageScale, {0.25f, 3.0f});
	actor->AddCopyJoint(JOINTMOD_LOCAL_OVERRIDE, 2, 3);
	actor->SetAnimState(ANIMCHANNEL_HEAD, "head_idle", 5);
	actor->SetWaitState("pain");
	actor->UpdateScript();
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		actor->kuActor::Save(&save);
	});
	const std::string dir = testing::TempDir();
	const std::string state = dir + "/actor_state.bin";
	const std::string strings = dir + "/actor_strings.bin";
	for (const auto& [path, file] :
	     {std::pair<std::string, kuFile_Memory*>{state, &files.state}, {strings, &files.strings}}) {
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(file->GetDataPtr(), 1, static_cast<size_t>(file->Length()), f);
		fclose(f);
	}
	const std::string out = Shell("/usr/bin/python3 tools/read_savegame.py --actor '" + state + "' '" + strings + "'");
	for (const char* line :
	     {"team 1 rank 4", "enemies 0", "damage groups legs,head", "damage scales 0.25 3", "copy joints 2:2>3",
	      "animstate head_idle 5 5 3 idle 0 disabled 0", "animstate  0 0 2 idle 1 disabled 1", "wait pain",
	      "state state_rest next state_rest", "damage cap -1", "end"}) {
		EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
	}
}

// A damaged count in the record ends the load through the reader's error instead of a huge allocation or a
// read past the end: every count, in turn, made huge or negative.
TEST_F(ActorTest, DamagedCountsInTheRecordFailThroughTheReader) {
	kuTestActor* actor = Actor("damaged");
	Fill<kuStr>(actor->damageGroups, {"a"});
	Fill(actor->damageScale, {1.0f});
	actor->AddCopyJoint(JOINTMOD_LOCAL_OVERRIDE, 2, 3);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		actor->kuActor::Save(&save);
	});
	const std::vector<unsigned char> good = Bytes(files.state);
	// the offsets of the counts: after team, rank and the axis (11 ints) the enemy count; after fov, eye, model
	// offset, angles and the pain ints (4 + 10 + 3 ints) the damage groups; the string reference; the scales
	const int enemies = 4 + 44;
	const int groups = enemies + 4 + 4 + 36 + 12;
	const int scales = groups + 4 + 4;
	const int copies = scales + 4 + 4 + 1 + 4;
	for (int at : {enemies, groups, scales, copies}) {
		for (int value : {0x7fffffff, -1, 1000000}) {
			std::vector<unsigned char> bad = good;
			bad[at] = static_cast<unsigned char>(value >> 24);
			bad[at + 1] = static_cast<unsigned char>(value >> 16);
			bad[at + 2] = static_cast<unsigned char>(value >> 8);
			bad[at + 3] = static_cast<unsigned char>(value);
			files.SetState(bad);
			files.stringsIn = std::make_unique<kuFile_Memory>(
			    "stringsIn", static_cast<const char*>(files.strings.GetDataPtr()), files.strings.Length());
			kuRestoreGame restore = files.Reader();
			auto fresh = std::make_unique<kuTestActor>();
			const std::string error = ErrorOf([&] {
				restore.CreateObjects();
				fresh->kuActor::Restore(&restore);
			});
			EXPECT_FALSE(error.empty()) << at << " " << value;
			fresh.reset();
		}
	}
	// the good record reads back
	files.SetState(good);
	kuRestoreGame restore = files.Reader();
	auto fresh = std::make_unique<kuTestActor>();
	EXPECT_EQ(ErrorOf([&] {
		          restore.CreateObjects();
		          fresh->kuActor::Restore(&restore);
	          }),
	          "");
	EXPECT_EQ(fresh->damageGroups.Num(), 1);
}

// The generated meshes are well formed for another reader too.
TEST_F(ActorTest, TheGeneratedMeshesReadInAnotherReader) {
	if (system("command -v assimp > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "assimp-utils is not installed";
	}
	for (const char* mesh : {"body", "head"}) {
		const std::string out = Shell(std::string("assimp info base/models/actor_test/") + mesh + ".md5mesh");
		EXPECT_NE(out.find("Meshes:             1"), std::string::npos) << out;
	}
}

}  // namespace
