// The grabber in a running box game, run straight by the test on a clock it steps itself: what it may pick
// up, holding and its time, the shake, throwing or dropping by distance, cooldowns, forced drops, beams and
// the warp, caught projectiles, and its record through a whole game's save and restore.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/items/Moveable.h"
#include "game/player/PlayerViewFX.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/ModelGame.h"
#include "game/weapons/Grabber.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"
#include "kulib/geometry/TraceModel.h"

namespace {

// the view's full-screen warp, which a hold switches on
bool WarpOn(kuPlayer* player) {
	// The cast has no check: it holds as long as the effect named "warp" is a FullscreenFX_Warp. A
	// player without such an effect counts as having the warp off.
	const FullscreenFX* warp = player->playerView.fxManager->FindFX("warp");
	return warp != nullptr && static_cast<const FullscreenFX_Warp*>(warp)->grabberEnabled;
}

// Every impulse a probe took: its size along z and x.
struct Impulse {
	std::string who;
	kuVec3 impulse;
	kuVec3 point;
};
// One list serves every probe crate and outlives each test, so SetUp empties it. The tests that
// count throws clear it again before each count, or a throw from an earlier case would be counted
// too.
std::vector<Impulse>& Impulses() {
	static std::vector<Impulse> list;
	return list;
}

}  // namespace

// A crate whose impulses are seen.
class kuFeltMoveable : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuFeltMoveable);
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) override {
		// The name is copied into a string, so the record can still be read after a test deletes
		// the crate. The impulse then goes on to the base class, and the crate is pushed as any
		// moveable would be.
		Impulses().push_back({name.c_str(), impulse, point});
		kuMoveable::ApplyImpulse(ent, id, point, impulse);
	}
};
CLASS_DECLARATION(kuMoveable, kuFeltMoveable)
END_CLASS

// An entity that carries a grabber and saves it with itself, as a weapon does.
class kuGrabberHolder : public kuEntity {
public:
	CLASS_PROTOTYPE(kuGrabberHolder);
	kuGrabber grabber;
	void Spawn() { grabber.Initialize(); }
	void Save(kuSaveGame* savefile) const { grabber.Save(savefile); }
	void Restore(kuRestoreGame* savefile) { grabber.Restore(savefile); }
};
CLASS_DECLARATION(kuEntity, kuGrabberHolder)
END_CLASS

namespace {

using namespace kuBoxGame;

// The numbers here are part of what the tests expect: a crate's mass of 10 gives the throw of 1000
// × 10 and the shake of 450 × 10 times the part of the hold gone by. Crates use kuFeltMoveable so
// that their impulses reach the list.
const char* const grabberDefs = R"(
entityDef crate { "spawnclass" "kuFeltMoveable" "model" "models/cube.ase" "mass" "10" }
entityDef crate_wide { "spawnclass" "kuFeltMoveable" "model" "models/wide.ase" "mass" "10" }
entityDef crate_wider { "spawnclass" "kuFeltMoveable" "model" "models/wider.ase" "mass" "10" }
entityDef barrel_burning { "spawnclass" "kuExplodingBarrel" "model" "models/cube.ase" "mass" "10" }
entityDef moveable_item_cell { "spawnclass" "kuMoveableItem" "model" "models/cube.ase" }
entityDef grabber_holder { "spawnclass" "kuGrabberHolder" }
entityDef shot { "spawnclass" "kuProjectile" "mass" "2" }
entityDef projectile_abysstime_killer { "spawnclass" "kuProjectile" "mass" "2" }
entityDef marker { "spawnclass" "kuSpawnableEntity" "model" "models/cube.ase" }
)";

// Googletest sets environments up in the order they were added, and objects in one file are
// initialised from top to bottom. DefsEnvironment is therefore set up before Environment; swapping
// the two declarations would swap that. Googletest also owns and deletes both.
const testing::Environment* const grabberEnvironment =
    testing::AddGlobalTestEnvironment(new DefsEnvironment("def/grabber.def", grabberDefs));
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Cubes 16 wide, and two of radius just under and just over the grabber's limit (half sizes 55 and 56).
class CubeCollision : public kuRecording::CollisionModels {
public:
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		const std::string n(name);
		// The radius runs to the corner of the box, half × √3: 55 gives about 95.3 and 56 about
		// 97.0, one on either side of 96. An unknown name also gets 56 here, but the check below
		// refuses it before any box is made.
		const float half = n == "models/cube.ase" ? 8.0f : n == "models/wide.ase" ? 55.0f : 56.0f;
		if (n != "models/cube.ase" && n != "models/wide.ase" && n != "models/wider.ase") {
			return false;
		}
		trm.SetupBox(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
		return true;
	}
	// The grabber sweeps a box: it stops where the box first touches the clip model's box.
	void Translation(trace_s* results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
	                 const kuMat3& axis, int mask, int model, const kuVec3& modelOrigin,
	                 const kuMat3& modelAxis) override {
		// Point traces, and traces against anything but the clip model's box, take the base
		// class's path unchanged.
		if (trm == nullptr || model != TRM_HANDLE) {
			kuRecording::CollisionModels::Translation(results, start, end, trm, axis, mask, model, modelOrigin,
			                                          modelAxis);
			return;
		}
		// Sweeping one box against another is the same as tracing a point against the target grown
		// by the size of the mover. With a target from -8 to 8 and a mover from -4 to 4, the grown
		// box runs from -12 to 12. The sizes are simply added, so both boxes are taken as lying
		// along the same axes.
		const kuBounds own = trmBounds;
		trmBounds = kuBounds(own[0] - trm->bounds[1], own[1] - trm->bounds[0]);
		kuRecording::CollisionModels::Translation(results, start, end, nullptr, axis, mask, model, modelOrigin,
		                                          modelAxis);
		// The grown box fits this one sweep; left in place, it would make the target too large for
		// later traces and grow again with the next sweep.
		trmBounds = own;
	}
};

// The tests set up a scene, step time with Advance and run one grabber frame with Update. No test
// here calls Tick after SetUp, so a crate stays at the distance it was given and the limits can be
// tested to the unit and the millisecond.
class GrabberTest : public ModelGameTest<CubeCollision, KnownModels> {
protected:
	kuGrabberHolder* holder = nullptr;
	kuPlayer* player = nullptr;
	const kuVec3 eye = kuVec3(0.0f, 0.0f, 64.0f);

	void SetUp() override {
		ModelGameTest::SetUp();
		// The tests compare exact points, distances and impulses, which leaves no room for random
		// motion. TearDown switches it back on.
		g_grabberRandomMotion.SetBool(false);
		Impulses().clear();
		LoadBox();
		Tick();
		player = Player();
		player->GetPhysics()->SetOrigin(kuVec3(0.0f, 0.0f, 0.0f));
		holder = static_cast<kuGrabberHolder*>(Spawn({{"classname", "grabber_holder"}, {"name", "holder"}}));
		Tick();  // the beams link to each other
		Look();
	}
	void TearDown() override {
		ModelGameTest::TearDown();
		// Cvars keep their values from one test to the next. The shake test leaves the shake off
		// and relies on this reset; a test that changes another cvar needs a line here as well.
		g_grabberRandomMotion.SetBool(true);
		g_grabberHoldSeconds.SetFloat(3.0f);
		g_grabberEnableShake.SetBool(true);
	}

	kuEntity* Spawn(const Keys& keys) { return SpawnKeys(keys); }
	// A crate of the class on the view ray, its centre at that distance from the eye.
	kuEntity* Crate(float distance, const char* classname = "crate", const char* name = "box") {
		// The object is held 72 in front of the eye, so its distance from that goal is the
		// distance given here less 72: a crate at 200 starts 128 away, one at 72 starts on the
		// goal.
		const kuVec3 at = eye + kuVec3(distance, 0.0f, 0.0f);
		return Spawn({{"classname", classname}, {"name", name}, {"origin", at.ToString()}});
	}
	// The player looks along +x from the eye, whatever its own tick made of its view.
	void Look() {
		player->firstPersonViewOrigin = eye;
		player->firstPersonViewAxis = mat3_identity;
	}
	// Steps the game's clocks without running the world: nothing moves but what the grabber moves.
	void Advance(int ms) {
		// All the clocks move by the same amount because a grabbed object changes its time group:
		// whichever clock is read, the same time has passed.
		gameLocal.time += ms;
		gameLocal.slowTimeGroup.time += ms;
		gameLocal.fastTimeGroup.time += ms;
	}
	int Update(bool attack, bool hide = false) {
		// The view is set again before every frame, so the ray and the goal stay where Crate
		// expects them. The assignment below replaces the whole button mask, so no button from an
		// earlier frame stays down.
		Look();
		player->usercmd.buttons = attack ? BUTTON_ATTACK : 0;
		return holder->grabber.Update(player, hide);
	}
	static int Beams() {
		int n = 0;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			n += gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(kuBeam::Type) ? 1 : 0;
		}
		return n;
	}
	int Throws(const std::string& who) const {
		int n = 0;
		for (const Impulse& i : Impulses()) {
			// The tests look for the shake along z, while a throw goes along the view, which is
			// +x. Asking for a positive x keeps the two apart.
			n += i.who == who && i.impulse.x > 0.0f ? 1 : 0;
		}
		return n;
	}
};

// ---- what may be picked up

// Only the first 15 and 11 characters of the two prefixes are compared.

TEST_F(GrabberTest, OnlySmallSlowGrabbableObjectsWithinReachArePickedUp) {
	struct Case {
		const char* what;
		Keys keys;
		float distance;
		kuVec3 velocity;
		int state;  // without attack
	};
	const Case cases[] = {
	    {"a crate within reach", {{"classname", "crate"}}, 200.0f, vec3_origin, kuGrabber::TARGETING},
	    {"a crate past the reach", {{"classname", "crate"}}, 400.0f, vec3_origin, kuGrabber::IDLE},
	    {"radius just under 96", {{"classname", "crate_wide"}}, 200.0f, vec3_origin, kuGrabber::TARGETING},
	    {"radius just over 96", {{"classname", "crate_wider"}}, 200.0f, vec3_origin, kuGrabber::IDLE},
	    {"moving at 1499", {{"classname", "crate"}}, 200.0f, kuVec3(0, 1499, 0), kuGrabber::TARGETING},
	    {"moving at 1500", {{"classname", "crate"}}, 200.0f, kuVec3(0, 1500, 0), kuGrabber::IDLE},
	    {"noGrab", {{"classname", "crate"}, {"noGrab", "1"}}, 200.0f, vec3_origin, kuGrabber::IDLE},
	    {"a moveable item", {{"classname", "moveable_item_cell"}}, 200.0f, vec3_origin, kuGrabber::TARGETING},
	    {"a plain entity", {{"classname", "marker"}, {"solid", "1"}}, 200.0f, vec3_origin, kuGrabber::IDLE},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Keys keys = c.keys;
		const kuVec3 at = eye + kuVec3(c.distance, 0.0f, 0.0f);
		const std::string origin = at.ToString();
		keys.push_back({"origin", origin.c_str()});
		keys.push_back({"name", "target"});
		kuEntity* ent = nullptr;
		try {
			ent = Spawn(keys);
		} catch (const kuException& e) {
			FAIL() << e.GetError();
		}
		ASSERT_NE(ent, nullptr);
		ent->GetPhysics()->SetLinearVelocity(c.velocity);
		// The frame without attack shows what the object alone leads to; the frame with attack
		// then has to grab exactly those that were targeted.
		EXPECT_EQ(Update(false), c.state);
		EXPECT_EQ(Update(true), c.state == kuGrabber::TARGETING ? kuGrabber::HOLDING : kuGrabber::IDLE);
		EXPECT_EQ(holder->grabber.GetDragged(), c.state == kuGrabber::TARGETING ? ent : nullptr);
		EXPECT_EQ(ent->IsGrabbed(), c.state == kuGrabber::TARGETING);
		// The grabber lets go before the entity is deleted, so it is not left holding a dead
		// object. The second added below outlasts the cool-down, which would otherwise show up as
		// RELEASED in the next case.
		holder->grabber.StopDrag(true);
		delete ent;
		Advance(1000);
	}
}

TEST_F(GrabberTest, SmallMonstersAreKnownByTheirClassNamePastItsFirstEightCharacters) {
	// The first eight characters are skipped, whatever they are: eight x's do as well as
	// "monster_", and "flying_ember" fails because "mber" is left. Ember and crawler match as
	// prefixes, so a longer name passes; shade and mite must match to the end, so "_2" or a plural
	// fails.
	const std::pair<const char*, bool> cases[] = {
	    {"monster_flying_ember", true},
	    {"monster_flying_ember_red", true},
	    {"monster_beast_crawler", true},
	    {"xxxxxxxxbeast_crawler_big", true},
	    {"monster_flying_shade", true},
	    {"monster_flying_shade_2", false},
	    {"monster_beast_wisp", true},
	    {"monster_beast_mite", true},
	    {"monster_beast_mites", false},
	    // the whole prefix counts: one character short matches none
	    {"monster_flying_embe", false},
	    {"monster_beast_crawle", false},
	    {"flying_ember", false},
	    {"short", false},
	    {"", false},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(kuGrabber::grabbableAI(c.first), c.second) << c.first;
	}
	EXPECT_FALSE(kuGrabber::grabbableAI(nullptr));
}

// ---- holding, throwing and dropping

TEST_F(GrabberTest, AGrabTakesTheObjectGravityOffAndBindsTheDragBeforeTheView) {
	kuEntity* crate = Crate(200.0f);
	const kuVec3 gravity = crate->GetPhysics()->GetGravity();
	ASSERT_NE(gravity, vec3_origin);
	EXPECT_EQ(Update(true), kuGrabber::HOLDING) << "out of reach only just now";
	EXPECT_EQ(crate->GetPhysics()->GetGravity(), vec3_origin);
	EXPECT_EQ(crate->timeGroup, 1);
	EXPECT_EQ(holder->grabber.GetLocalPlayerPoint(), kuVec3(72.0f, 0.0f, 0.0f));
	EXPECT_EQ(holder->grabber.GetDragForce().GetPhysics(), crate->GetPhysics());
	// 200 from the eye less the 72 of the goal.
	EXPECT_FLOAT_EQ(holder->grabber.GetDragForce().GetDistanceToGoal(), 128.0f);
	EXPECT_EQ(holder->grabber.GetHoldEndTime(), gameLocal.time + 3000);
	EXPECT_TRUE(WarpOn(player));
	EXPECT_NE(holder->grabber.GetWarpId(), -1);
	ASSERT_NE(holder->grabber.GetBeam(), nullptr);
	ASSERT_NE(holder->grabber.GetBeamEnd(), nullptr);
	EXPECT_FALSE(holder->grabber.GetBeam()->IsHidden());
	EXPECT_EQ(holder->grabber.GetBeamEnd()->GetPhysics()->GetOrigin(), crate->GetPhysics()->GetOrigin());

	// A release has to undo whatever the grab changed: gravity, time group, warp and drag. The
	// beam is hidden but still exists, so it can be shown again for another hold.
	holder->grabber.StopDrag(true);
	EXPECT_EQ(crate->GetPhysics()->GetGravity(), gravity);
	EXPECT_EQ(crate->timeGroup, 0);
	EXPECT_FALSE(crate->IsGrabbed());
	EXPECT_FALSE(WarpOn(player));
	EXPECT_EQ(holder->grabber.GetWarpId(), -1);
	EXPECT_TRUE(holder->grabber.GetBeam()->IsHidden());
	EXPECT_EQ(holder->grabber.GetDragForce().GetPhysics(), nullptr);
	EXPECT_EQ(holder->grabber.GetLastFiredTime(), gameLocal.time);
}

TEST_F(GrabberTest, ReleasingWithinSixtyFourOfTheGoalThrowsAndFartherDrops) {
	struct Case {
		float fromGoal;
		bool thrown;
	};
	// The limit itself still throws: a crate at 136 is 64 from the goal and flies, one at 137 is
	// 65 away and drops.
	for (const Case c : {Case{64.0f, true}, Case{65.0f, false}, Case{0.0f, true}, Case{200.0f, false}}) {
		SCOPED_TRACE(c.fromGoal);
		Impulses().clear();
		kuEntity* crate = Crate(72.0f + c.fromGoal);
		// The crate starts with some speed, so that the zero checked after a drop is not just the
		// value it began with.
		crate->GetPhysics()->SetLinearVelocity(kuVec3(0, 0, 5));
		ASSERT_EQ(Update(true), kuGrabber::HOLDING);
		EXPECT_FLOAT_EQ(holder->grabber.GetDragForce().GetDistanceToGoal(), c.fromGoal);
		EXPECT_EQ(Update(false), kuGrabber::RELEASED);
		ASSERT_EQ(Throws("box"), c.thrown ? 1 : 0);
		if (c.thrown) {
			EXPECT_EQ(Impulses().back().impulse, kuVec3(1000.0f * 10.0f, 0, 0)) << "forward × 1000 × mass";
			EXPECT_TRUE(static_cast<kuMoveable*>(crate)->DamageEnabled());
			EXPECT_EQ(static_cast<kuMoveable*>(crate)->GetAttacker(), player);
		} else {
			EXPECT_EQ(crate->GetPhysics()->GetLinearVelocity(), vec3_origin) << "a drop stops it";
		}
		delete crate;
		Advance(1000);
	}
}

TEST_F(GrabberTest, AfterAReleaseTheGrabberCoolsDownAndAForcedDropCoolsDownLess) {
	kuEntity* crate = Crate(100.0f);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	ASSERT_EQ(Update(false), kuGrabber::RELEASED);
	// The cool-down ends at exactly 1000 ms: 999 is still RELEASED, one more allows targeting. The
	// thrown crate is still on the ray because the world is not run. After a forced drop the same
	// edge lies at 250 ms.
	Advance(999);
	EXPECT_EQ(Update(true), kuGrabber::RELEASED) << "still cooling down";
	EXPECT_EQ(holder->grabber.GetDragged(), nullptr) << "nothing is picked up while cooling";
	Advance(1);
	EXPECT_EQ(Update(false), kuGrabber::TARGETING);

	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	Impulses().clear();
	EXPECT_EQ(Update(true, true), kuGrabber::RELEASED) << "a hidden weapon drops what it holds";
	EXPECT_EQ(holder->grabber.GetDragged(), nullptr);
	EXPECT_EQ(Throws("box"), 0);
	Advance(249);
	EXPECT_EQ(Update(false), kuGrabber::RELEASED);
	Advance(1);
	EXPECT_EQ(Update(false), kuGrabber::TARGETING);
	(void)crate;
}

TEST_F(GrabberTest, HoldingEndsWithADropOnEachOfItsOtherEnds) {
	struct Case {
		const char* what;
		std::function<void(kuEntity* crate)> cause;
	};
	const Case cases[] = {
	    {"the owner dies", [&](kuEntity*) { player->health = 0; }},
	    {"the hold runs out", [&](kuEntity*) { Advance(3001); }},
	    {"out of reach for more than 500 ms",
	     [&](kuEntity* crate) {
		     crate->GetPhysics()->SetOrigin(eye + kuVec3(300, 0, 0));
		     // The 500 ms count from this frame, the first to find the crate 228 from its goal. A
		     // frame at 500 still holds; the last millisecond makes it 501, and the frame the loop
		     // runs next lets go.
		     EXPECT_EQ(Update(true), kuGrabber::HOLDING);
		     Advance(500);
		     EXPECT_EQ(Update(true), kuGrabber::HOLDING) << "500 ms is still held";
		     Advance(1);
	     }},
	    {"the object is hidden", [&](kuEntity* crate) { crate->Hide(); }},
	    {"the owner stands on it", [&](kuEntity* crate) { crate->GetPhysics()->SetOrigin(kuVec3(0, 0, -16)); }},
	    {"a reload impulse",
	     [&](kuEntity*) {
		     // The sequence number changes along with the impulse, which marks it as a new one.
		     // The loop puts both back afterwards, so the next case does not begin with a reload.
		     player->usercmd.impulseSequence++;
		     player->usercmd.impulse = 13;
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		player->health = 100;
		player->usercmd.impulse = 0;
		Impulses().clear();
		// The crate sits right on the goal, where letting go of attack would throw it. Attack
		// stays down in the frame under test, so a release without a throw can come only from the
		// cause.
		kuEntity* crate = Crate(72.0f);
		ASSERT_EQ(Update(true), kuGrabber::HOLDING);
		const int seq = player->usercmd.impulseSequence;
		const int impulse = player->usercmd.impulse;
		c.cause(crate);
		const int state = [&] {
			Look();
			player->usercmd.buttons = BUTTON_ATTACK;
			return holder->grabber.Update(player, false);
		}();
		EXPECT_EQ(state, kuGrabber::RELEASED);
		EXPECT_EQ(holder->grabber.GetDragged(), nullptr);
		EXPECT_FALSE(crate->IsGrabbed());
		EXPECT_EQ(Throws("box"), 0) << "dropped, not thrown";
		player->usercmd.impulseSequence = static_cast<uint8_t>(seq);
		player->usercmd.impulse = static_cast<uint8_t>(impulse);
		delete crate;
		Advance(1000);
	}
}

TEST_F(GrabberTest, TheShakeStartsAtFourFifthsOfTheHoldAndFlipsEachFrame) {
	kuEntity* crate = Crate(72.0f);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	Advance(2399);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	EXPECT_TRUE(Impulses().empty()) << "no shake before 2.4 s";
	Advance(1);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	ASSERT_EQ(Impulses().size(), 1u);
	// The strength grows with the part of the hold gone by: 2400 of 3000 ms gives 0.8, so 3600. At
	// 2700 ms it is 0.9 with the sign turned, so -4050.
	EXPECT_FLOAT_EQ(Impulses()[0].impulse.z, 450.0f * 10.0f * 0.8f);
	EXPECT_EQ(Impulses()[0].point, crate->GetPhysics()->GetOrigin() + kuVec3(0, 1, 0));
	Advance(300);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	ASSERT_EQ(Impulses().size(), 2u);
	EXPECT_FLOAT_EQ(Impulses()[1].impulse.z, -450.0f * 10.0f * 0.9f);

	g_grabberEnableShake.SetBool(false);
	// This makes 2800 ms, past the start of the shake and before the end of the hold, so a missing
	// third impulse is due to the switch alone.
	Advance(100);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	EXPECT_EQ(Impulses().size(), 2u) << "switched off";
}

TEST_F(GrabberTest, ACaughtProjectileIsAlwaysThrownAndGetsItsContentsBack) {
	for (const char* def : {"shot", "projectile_abysstime_killer"}) {
		SCOPED_TRACE(def);
		kuEntity* ent = Spawn({{"classname", def}, {"name", "p"}});
		kuProjectile* p = static_cast<kuProjectile*>(ent);
		// That is 228 from the goal, where a crate would be dropped, so a throw from here shows
		// that projectiles do not follow the distance rule.
		const kuVec3 at = eye + kuVec3(300.0f, 0.0f, 0.0f);
		p->Create(nullptr, at, kuVec3(-1, 0, 0));
		p->Launch(at, kuVec3(-1, 0, 0), vec3_origin);
		// Launch sent it toward the player. With its speed at zero, the forward speed checked at
		// the end must come from the throw.
		p->GetPhysics()->SetLinearVelocity(vec3_origin);
		const int contents = p->GetPhysics()->GetContents();
		const int clipMask = p->GetPhysics()->GetClipMask();
		ASSERT_EQ(Update(true), kuGrabber::HOLDING);
		EXPECT_EQ(p->GetPhysics()->GetContents(), 0);
		EXPECT_EQ(p->GetPhysics()->GetClipMask(), 0x101);
		EXPECT_EQ(p->GetOwner(), player);
		EXPECT_EQ(Update(false), kuGrabber::RELEASED) << "far from the goal, still thrown";
		EXPECT_TRUE(p->launchedFromGrabber);
		// The plain shot gets back the contents and clip mask it had before the grab, while the
		// other def gets fixed values in their place.
		EXPECT_EQ(p->GetPhysics()->GetContents(), kuStr::Cmp(def, "shot") == 0 ? contents : 512);
		EXPECT_EQ(p->GetPhysics()->GetClipMask(), kuStr::Cmp(def, "shot") == 0 ? clipMask : 0xA01);
		EXPECT_GT(p->GetPhysics()->GetLinearVelocity().x, 0.0f) << "thrown forward";
		delete p;
		Advance(1000);
	}
}

// ---- save

TEST_F(GrabberTest, AHoldSavedAndRestoredHoldsTheSameObjectAndSavesTheSameBytes) {
	Crate(72.0f + 30.0f);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	// The hold is partly used up before the save, so a restore that began it anew would give a
	// later end time than the one compared below.
	Advance(400);
	ASSERT_EQ(Update(true), kuGrabber::HOLDING);
	holder->grabber.SetDragDistance(300.0f);
	const int beams = Beams();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// Read before the restore, because the entities are looked up again by name afterwards and the
	// old holder is no longer the one to ask.
	const int endTime = holder->grabber.GetHoldEndTime();

	ASSERT_TRUE(kuGameSaves::RestoreInto(save, "maps/box.map", &room));
	kuGrabberHolder* back = static_cast<kuGrabberHolder*>(gameLocal.FindEntity("holder"));
	ASSERT_NE(back, nullptr);
	kuEntity* crate = gameLocal.FindEntity("box");
	ASSERT_NE(crate, nullptr);
	EXPECT_EQ(back->grabber.GetDragged(), crate);
	EXPECT_TRUE(crate->IsGrabbed());
	EXPECT_EQ(back->grabber.GetHoldEndTime(), endTime);
	EXPECT_FLOAT_EQ(back->grabber.GetDragDistance(), 300.0f);
	EXPECT_NE(back->grabber.GetBeam(), nullptr);
	EXPECT_EQ(back->grabber.GetBeam()->GetTarget(), back->grabber.GetBeamEnd());
	EXPECT_EQ(Beams(), beams) << "the restore makes no beams of its own";
	EXPECT_EQ(back->grabber.GetLocalPlayerPoint(), kuVec3(72.0f, 0.0f, 0.0f));
	// Nothing was released before the save, so this is still the starting value. It lies a full
	// cool-down before time zero, which lets a new grabber work at once.
	EXPECT_EQ(back->grabber.GetLastFiredTime(), -1000);
	EXPECT_EQ(crate->GetPhysics()->GetGravity(), vec3_origin) << "still held without gravity";

	// the crate's own physics came back after the grabber's record: the next frame pulls that one
	player = Player();
	// Update runs on the fixture's own player and holder, so both must point to the restored
	// entities before it is called.
	holder = back;
	EXPECT_EQ(Update(true), kuGrabber::HOLDING);
	EXPECT_EQ(back->grabber.GetDragForce().GetPhysics(), crate->GetPhysics());
}

}  // namespace
