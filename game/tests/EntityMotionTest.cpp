// The entity's physics: the bind team's step with test movers (a blocked
// member rolls the team back, reach events only inside the tick, members
// solid for their team), the clip-model and curve keys with their errors,
// placement, the floor, time groups, network smoothing by a table of delta
// lengths and the client's interpolation between two snapshots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/movers/Mover.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics.h"
#include "game/physics/Physics_Actor.h"
#include "game/physics/Physics_Player.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"

using namespace kuBoxGame;

namespace {

const testing::Environment* const boxEnvironment = testing::AddGlobalTestEnvironment(new Environment);

std::vector<std::string>& Log() {
	static std::vector<std::string> log;
	return log;
}

// Static physics that records the team step's calls; each evaluation moves it one unit along x and may push
// an entity, carry a rider by a move, or be blocked.
class StepPhysics : public kuPhysics_Static {
public:
	kuEntity* blocker = nullptr;
	kuEntity* pushes = nullptr;
	kuEntity* rider = nullptr;
	kuVec3 riderMove = vec3_origin;
	int linearEnd = 0;
	int angularEnd = 0;
	int time = 0;
	std::string Name() const { return self != nullptr ? self->GetName() : "?"; }
	bool Evaluate(int timeStep, int endTime) override {
		Log().push_back("eval " + Name() + " " + std::to_string(timeStep) + " " + std::to_string(endTime));
		if (pushes != nullptr) {
			gameLocal.push.SaveEntityPosition(pushes);
		}
		if (rider != nullptr) {
			gameLocal.push.SaveEntityPosition(rider);
			rider->GetPhysics()->Translate(riderMove);
		}
		Translate(kuVec3(1, 0, 0));
		time = endTime;
		return true;
	}
	kuEntity* GetBlockingEntity() const override { return blocker; }
	void SaveState() override {
		Log().push_back("save " + Name());
		saved = current.origin;
	}
	void RestoreState() override {
		Log().push_back("restore " + Name());
		current.origin = saved;
		current.localOrigin = saved;
	}
	void UpdateTime(int endTime) override { time = endTime; }
	int GetTime() const override { return time; }
	void DisableClip() override { Log().push_back("disable " + Name()); }
	void EnableClip() override { Log().push_back("enable " + Name()); }
	void SetPushed(int deltaTime) override { Log().push_back("pushed " + Name() + " " + std::to_string(deltaTime)); }
	int GetLinearEndTime() const override { return linearEnd; }
	int GetAngularEndTime() const override { return angularEnd; }

private:
	kuVec3 saved = vec3_origin;
};

}  // namespace

// A mover double: it runs StepPhysics and records the signal and the events the team step raises.
class kuStepProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuStepProbe);
	StepPhysics step;
	bool animChanged = false;
	int timeStep = 0;  // the tick's own when 0
	void Spawn() { SetPhysics(&step); }
	int GetPhysicsTimeStep() const override { return timeStep != 0 ? timeStep : kuEntity::GetPhysicsTimeStep(); }
	~kuStepProbe() override { SetPhysics(nullptr); }
	void Signal(signalNum_t signalnum) override {
		Log().push_back("signal " + std::to_string(signalnum) + " " + GetName());
		kuEntity::Signal(signalnum);
	}
	bool UpdateAnimationControllers() override { return animChanged; }
	void Event_TeamBlocked(kuEntity* part, kuEntity* blocker) {
		Log().push_back(std::string("teamblocked ") + GetName() + " " + part->GetName() + " " + blocker->GetName());
	}
	void Event_PartBlocked(kuEntity* blocker) {
		Log().push_back(std::string("partblocked ") + GetName() + " " + blocker->GetName());
	}
	void Event_ReachedPos() { Log().push_back(std::string("reachedpos ") + GetName()); }
	void Event_ReachedAng() { Log().push_back(std::string("reachedang ") + GetName()); }
};
CLASS_DECLARATION(kuEntity, kuStepProbe)
EVENT(EV_TeamBlocked, kuStepProbe::Event_TeamBlocked)
EVENT(EV_PartBlocked, kuStepProbe::Event_PartBlocked)
EVENT(EV_ReachedPos, kuStepProbe::Event_ReachedPos)
EVENT(EV_ReachedAng, kuStepProbe::Event_ReachedAng)
END_CLASS

// An entity moving by player physics that is no client's: another machine's player as the host sees it.
class kuPlayerPhysicsProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlayerPhysicsProbe);
	kuPhysics_Player walk;
	void Spawn() {
		walk.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 74)))), 1.0f);
		SetPhysics(&walk);
	}
	~kuPlayerPhysicsProbe() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuPlayerPhysicsProbe)
END_CLASS

// Static physics over a floor 100 below its origin, or standing on it.
class FloorPhysics : public kuPhysics_Static {
public:
	bool grounded = false;
	mutable kuVec3 asked = vec3_origin;
	bool HasGroundContacts() const override { return grounded; }
	void ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel*) const override {
		asked = translation;
		memset(&results, 0, sizeof(results));
		const float length = translation.Length();
		results.fraction = length > 100.0f ? 100.0f / length : 1.0f;
		results.endPos = GetOrigin() + translation * results.fraction;
	}
};

class kuFloorProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFloorProbe);
	FloorPhysics floorProbe;
	~kuFloorProbe() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuFloorProbe)
END_CLASS

// Actor physics whose master turn a test sets.
class TurningActorPhysics : public kuPhysics_Actor {
public:
	void SetMasterDeltaYaw(float yaw) { masterDeltaYaw = yaw; }
};

// An actor whose physics is the upright actor physics.
class kuActorProbe : public kuActor {
public:
	CLASS_PROTOTYPE(kuActorProbe);
	TurningActorPhysics actorPhysics;
	void Spawn() {
		actorPhysics.SetSelf(this);
		actorPhysics.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 32)))), 1.0f);
		SetPhysics(&actorPhysics);
	}
	~kuActorProbe() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuActor, kuActorProbe)
END_CLASS

namespace {

class EntityMotionTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		gameLocal.previousTime = 100;
		gameLocal.time = 116;
		Log().clear();
		roles.Clear();
	}
	void TearDown() override {
		roles.multiplayer = false;
		roles.server = false;
		GameTest::TearDown();
	}

	template <class T>
	static T* Spawn(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
		kuDict args;
		args.Set("name", name);
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args));
	}
	// A master with two members bound in a row, every one active for physics.
	void Team(kuStepProbe*& a, kuStepProbe*& b, kuStepProbe*& c) {
		a = Spawn<kuStepProbe>("A");
		b = Spawn<kuStepProbe>("B");
		c = Spawn<kuStepProbe>("C");
		b->Bind(a, true);
		c->Bind(b, true);
		Log().clear();
	}
};

TEST_F(EntityMotionTest, BlockedMiddleMemberRollsTheTeamBack) {
	kuStepProbe *a, *b, *c;
	Team(a, b, c);
	kuStepProbe* wall = Spawn<kuStepProbe>("wall");
	kuStepProbe* crate = Spawn<kuStepProbe>("crate");
	b->step.blocker = wall;
	a->step.pushes = crate;
	const kuVec3 aBefore = a->GetPhysics()->GetOrigin();
	Log().clear();

	EXPECT_FALSE(a->RunPhysics());
	const std::vector<std::string> want = {
	    "disable A",         "save A",        "disable B",     "save B",
	    "disable C",         "save C",        "eval A 16 116", "save crate",
	    "eval B 16 116",     "enable A",      "enable B",      "enable C",
	    "restore A",         "restore crate", "signal 5 A",    "teamblocked A B wall",
	    "partblocked B wall"};
	EXPECT_EQ(Log(), want);
	EXPECT_EQ(a->GetPhysics()->GetOrigin(), aBefore) << "the master is back where the tick found it";
	EXPECT_EQ(a->renderEntity.origin, aBefore) << "and its look with it";
	for (kuStepProbe* e : {a, b, c}) {
		EXPECT_EQ(e->GetPhysics()->GetTime(), 116) << e->GetName();
	}

	// members run only through their master
	Log().clear();
	EXPECT_FALSE(b->RunPhysics());
	EXPECT_TRUE(Log().empty());

	// a client undoes the same but raises nothing
	roles.multiplayer = true;
	Log().clear();
	EXPECT_FALSE(a->RunPhysics());
	ASSERT_FALSE(Log().empty());
	EXPECT_EQ(Log().back(), "restore crate");
}

TEST_F(EntityMotionTest, UnblockedTeamHandsOutPushesAndReachEvents) {
	kuStepProbe *a, *b, *c;
	Team(a, b, c);
	kuStepProbe* crate = Spawn<kuStepProbe>("crate");
	b->step.pushes = crate;
	c->flags.solidForTeam = true;
	// ends exactly now, at the tick's start, before it and past it
	a->step.linearEnd = 116;
	b->step.linearEnd = 100;
	b->step.angularEnd = 101;
	c->step.linearEnd = 117;
	c->step.angularEnd = 116;
	Log().clear();
	EXPECT_TRUE(a->RunPhysics());
	const std::vector<std::string> want = {"disable A",     "save A",        "disable B",     "save B",
	                                       "save C",        "eval A 16 116", "eval B 16 116", "save crate",
	                                       "eval C 16 116", "enable A",      "enable B",      "pushed crate 16",
	                                       "reachedpos A",  "reachedang B",  "reachedang C"};
	EXPECT_EQ(Log(), want);
	EXPECT_EQ(c->renderEntity.origin, c->GetPhysics()->GetOrigin()) << "moved members show where they are";
}

// A team carrying the local player marks every member while it does, and tells the player of the push; another
// machine's player is told too but leaves the mark off; the mark goes when the team's physics stops.
TEST_F(EntityMotionTest, ATeamCarryingTheLocalPlayerMarksItsMembers) {
	gameLocal.SpawnPlayer(0);
	kuPlayer* local = Player(0);
	ASSERT_NE(local, nullptr);
	ASSERT_EQ(local->entityNumber, gameLocal.GetLocalClientNum());
	kuPlayerPhysicsProbe* other = Spawn<kuPlayerPhysicsProbe>("other");
	ASSERT_NE(other->entityNumber, gameLocal.GetLocalClientNum());
	kuStepProbe *a, *b, *c;
	Team(a, b, c);
	auto marks = [&] {
		return std::to_string(a->renderEntity.localPlayerMoved) + std::to_string(b->renderEntity.localPlayerMoved) +
		       std::to_string(c->renderEntity.localPlayerMoved);
	};

	// the middle member carries the player 8 units in the tick of 16 ms
	b->step.rider = local;
	b->step.riderMove = kuVec3(8, 0, 0);
	local->physicsObj.ClearPushedVelocity();
	EXPECT_TRUE(a->RunPhysics());
	EXPECT_EQ(marks(), "111");
	EXPECT_TRUE(local->physicsObj.GetPushedLinearVelocity().Compare(kuVec3(500, 0, 0), 0.05f))
	    << local->physicsObj.GetPushedLinearVelocity().ToString(3);

	b->step.rider = other;
	EXPECT_TRUE(a->RunPhysics());
	EXPECT_EQ(marks(), "000") << "a tick without the local player clears the mark";
	EXPECT_TRUE(other->walk.GetPushedLinearVelocity().Compare(kuVec3(500, 0, 0), 0.05f));

	// a blocked tick leaves the mark as it was
	b->step.rider = local;
	EXPECT_TRUE(a->RunPhysics());
	c->step.blocker = other;
	EXPECT_FALSE(a->RunPhysics());
	EXPECT_EQ(marks(), "111");
	c->step.blocker = nullptr;

	for (kuStepProbe* e : {a, b, c}) {
		e->BecomeInactive(TF_PHYSICS);
	}
	EXPECT_EQ(marks(), "000") << "a team at rest moves no player";
}

// The mover named "houndola" gives a player no push of 600 units a second or more, measured over the
// master's own step; any other name, even the same letters in another case, pushes as usual, and what is not a
// player is pushed as usual by it too.
TEST_F(EntityMotionTest, ThePusherNamedHoundolaDropsAPlayersAbnormalPush) {
	gameLocal.SpawnPlayer(0);
	kuPlayer* player = Player(0);
	ASSERT_NE(player, nullptr);
	struct case_t {
		const char* master;
		float move;  // along x within the tick of 16 ms; the master's own step is 32 ms
		float velocity;
	};
	const case_t cases[] = {
	    {"lift", 9.6f, 600.0f},                                    // over the tick: 9.6 / 0.016
	    {"lift", 19.2f, 1200.0f},                                  // no limit for other pushers
	    {"Houndola", 19.2f, 1200.0f},                              // the name is compared with case
	    {"houndola", 9.6f, 300.0f},                                // over its own step: 9.6 / 0.032
	    {"houndola", 19.1f, 596.875f}, {"houndola", 19.2f, 0.0f},  // 600 a second is dropped whole
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(std::string(c.master) + " " + std::to_string(c.move));
		kuStepProbe* master = Spawn<kuStepProbe>(c.master);
		master->timeStep = 32;
		master->step.rider = player;
		master->step.riderMove = kuVec3(c.move, 0, 0);
		player->physicsObj.ClearPushedVelocity();
		master->BecomeActive(TF_PHYSICS);
		EXPECT_TRUE(master->RunPhysics());
		EXPECT_NEAR(player->physicsObj.GetPushedLinearVelocity().x, c.velocity, 0.05f);
		delete master;
	}

	kuStepProbe* master = Spawn<kuStepProbe>("houndola");
	kuStepProbe* crate = Spawn<kuStepProbe>("crate");
	master->timeStep = 32;
	master->step.pushes = crate;
	master->BecomeActive(TF_PHYSICS);
	Log().clear();
	EXPECT_TRUE(master->RunPhysics());
	EXPECT_NE(std::find(Log().begin(), Log().end(), "pushed crate 16"), Log().end()) << "over the tick, not its step";
}

TEST_F(EntityMotionTest, WithoutPhysicsOnlyTheAnimationWakes) {
	kuStepProbe* a = Spawn<kuStepProbe>("A");
	a->BecomeInactive(TF_PHYSICS | TF_ANIMATE);
	a->animChanged = true;
	EXPECT_FALSE(a->RunPhysics());
	EXPECT_NE(a->thinkFlags & TF_ANIMATE, 0);
	EXPECT_TRUE(Log().empty());
	// a lone entity is a team of one
	a->BecomeActive(TF_PHYSICS);
	EXPECT_TRUE(a->RunPhysics());
	EXPECT_EQ(Log()[0], "disable A");
}

TEST_F(EntityMotionTest, InstallingPhysics) {
	kuStepProbe* master = Spawn<kuStepProbe>("M");
	kuEntity* e = Spawn<kuStepProbe>("E", {{"size", "8 8 8"}});
	auto* mine = static_cast<kuStepProbe*>(e);
	// the spawn installed the step physics: the default one let its clip model go
	e->SetPhysics(nullptr);
	EXPECT_EQ(e->GetPhysics()->GetNumClipModels(), 0);
	e->Bind(master, false);
	mine->step.UpdateTime(0);
	e->SetPhysics(&mine->step);
	EXPECT_EQ(mine->step.GetTime(), gameLocal.time);
	EXPECT_TRUE(mine->step.IsBoundToMaster()) << "the new physics learns the bind";
	e->RestorePhysics(nullptr);
	EXPECT_EQ(e->GetPhysics(), nullptr);
	e->RestorePhysics(&mine->step);
}

// A collision model manager that knows one model, "models/crate.lwo".
class CrateCollision : public kuRecording::CollisionModels {
public:
	static const int CRATE = 7;
	int LoadModel(const char* name) override { return strcmp(name, "models/crate.lwo") == 0 ? CRATE : 0; }
	bool GetModelBounds(int model, kuBounds& bounds) const override {
		if (model != CRATE) {
			return false;
		}
		bounds = kuBounds(kuVec3(-4, -5, -6), kuVec3(4, 5, 6));
		return true;
	}
};

TEST_F(EntityMotionTest, ClipModelKeys) {
	CrateCollision crates;
	struct Restore {
		kuCollisionModelManager* before;
		~Restore() { collisionModelManager = before; }
	} restore{collisionModelManager};
	collisionModelManager = &crates;
	const kuBounds crate(kuVec3(-4, -5, -6), kuVec3(4, 5, 6));
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		int clipModels;
		kuBounds bounds;
		int vertices;  // of the trace model, 0 unchecked; -1 a collision model instead
	};
	const case_t cases[] = {
	    // an accepted "clipmodel" is taken before any bounds; a refused one falls through to them
	    {{{"clipmodel", "models/crate.lwo"}}, 1, crate, -1},
	    {{{"clipmodel", "models/crate.lwo"}, {"size", "2 2 2"}}, 1, crate, -1},
	    {{{"clipmodel", "models/nowhere.lwo"}, {"size", "2 2 2"}}, 1, kuBounds(kuVec3(-1, -1, 0), kuVec3(1, 1, 2)), 8},
	    // without bounds the model itself, when the collision models know it
	    {{{"model", "models/crate.lwo"}}, 1, crate, -1},
	    {{{"model", "models/nowhere.lwo"}}, 0, bounds_zero, 0},
	    {{{"size", "32 32 64"}}, 1, kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 64)), 8},
	    {{{"mins", "-1 -2 -3"}, {"maxs", "4 5 6"}}, 1, kuBounds(kuVec3(-1, -2, -3), kuVec3(4, 5, 6)), 8},
	    // mins alone falls through to size
	    {{{"mins", "-100 -100 -100"}, {"size", "2 2 2"}}, 1, kuBounds(kuVec3(-1, -1, 0), kuVec3(1, 1, 2)), 0},
	    {{{"size", "16 16 16"}, {"cylinder", "2"}}, 1, kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)), 6},
	    {{{"size", "16 16 16"}, {"cone", "5"}}, 1, kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)), 6},
	    {{{"size", "16 16 16"}, {"noclipmodel", "1"}}, 0, bounds_zero, 0},
	    {{{"clipmodel", "models/nowhere.lwo"}}, 0, bounds_zero, 0},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(n);
		kuDict args;
		args.Set("name", va("keys%d", n++));
		for (const auto& kv : c.keys) {
			args.Set(kv.first, kv.second);
		}
		kuEntity* e = gameLocal.SpawnEntityType(kuBoxEntity::Type, &args);
		ASSERT_EQ(e->GetPhysics()->GetNumClipModels(), c.clipModels);
		if (c.clipModels == 0) {
			delete e;
			continue;
		}
		EXPECT_TRUE(e->GetPhysics()->GetBounds().Compare(c.bounds, 1e-4f));
		EXPECT_EQ(e->GetPhysics()->GetClipModel()->GetCollisionModelHandle(),
		          c.vertices == -1 ? CrateCollision::CRATE : 0);
		if (c.vertices > 0) {
			const kuTraceModel* trm =
			    kuClipModel::GetCachedTraceModel(e->GetPhysics()->GetClipModel()->GetTraceModelHandle());
			ASSERT_NE(trm, nullptr);
			EXPECT_EQ(trm->numVerts, c.vertices);
		}
		delete e;
	}
	kuDict bad;
	bad.Set("name", "inverted");
	bad.Set("mins", "1 0 0");
	bad.Set("maxs", "0 5 5");
	EXPECT_EQ(Error([&] { gameLocal.SpawnEntityType(kuBoxEntity::Type, &bad); }),
	          "Invalid bounds '1.00 0.00 0.00'-'0.00 5.00 5.00' on entity 'inverted'");
	bad.Clear();
	bad.Set("name", "negative");
	bad.Set("size", "4 -1 4");
	EXPECT_EQ(Error([&] { gameLocal.SpawnEntityType(kuBoxEntity::Type, &bad); }),
	          "Invalid size '4.00 -1.00 4.00' on entity 'negative'");
}

TEST_F(EntityMotionTest, CurveKeys) {
	struct case_t {
		const char* key;
		const char* kind;
	};
	const case_t cases[] = {
	    {"curve_CatmullRomSpline", "CatmullRom"},
	    {"curve_catmullromspline", "CatmullRom"},
	    {"curve_nubs", "NonUniform"},
	    {"curve_NURBS", "NURBS"},
	    {"curve_anything", "BSpline"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.key);
		kuBoxEntity* e = Spawn<kuBoxEntity>(c.key, {{c.key, "3 ( ( 0 0 0 ) ( 10 0 0 ) ( 10 20 0 ) )"}});
		std::unique_ptr<kuCurve_Spline<kuVec3>> spline(e->GetSpline());
		ASSERT_NE(spline, nullptr);
		EXPECT_EQ(spline->GetKeyCount(), 3);
		EXPECT_EQ(spline->GetKeyTime(1), 100.0f);
		EXPECT_EQ(spline->GetKeyTime(2), 200.0f);
		// clamped: before the first key the curve holds the first point
		EXPECT_TRUE(spline->GetCurrentValue(-50.0f).Compare(kuVec3(0, 0, 0), 1e-3f));
		EXPECT_EQ(spline->GetBoundaryType(), BOUNDARY_CLAMPED);
		const bool catmull = dynamic_cast<kuCurve_CatmullRomSpline<kuVec3>*>(spline.get()) != nullptr;
		const bool nurbs = dynamic_cast<kuCurve_NURBS<kuVec3>*>(spline.get()) != nullptr;
		const bool nubs = dynamic_cast<kuCurve_NonUniformBSpline<kuVec3>*>(spline.get()) != nullptr;
		const bool bspline = dynamic_cast<kuCurve_BSpline<kuVec3>*>(spline.get()) != nullptr;
		EXPECT_EQ(catmull, std::string(c.kind) == "CatmullRom");
		EXPECT_EQ(nurbs, std::string(c.kind) == "NURBS");
		EXPECT_EQ(nubs && !nurbs, std::string(c.kind) == "NonUniform");
		EXPECT_EQ(bspline && !nubs, std::string(c.kind) == "BSpline");
		if (bspline) {
			EXPECT_EQ(static_cast<kuCurve_BSpline<kuVec3>*>(spline.get())->GetOrder(), 4);
		}
		delete e;
	}
	kuBoxEntity* none = Spawn<kuBoxEntity>("none", {{"curvature", "1"}});
	EXPECT_EQ(none->GetSpline(), nullptr);

	// malformed text is the lexer's error; a count past the points given stops at the first missing one
	kuBoxEntity* cut = Spawn<kuBoxEntity>("cut", {{"curve_nubs", "2000000000 ( ( 1 2 3 ) )"}});
	std::unique_ptr<kuCurve_Spline<kuVec3>> partial;
	const std::string err = Error([&] { partial.reset(cut->GetSpline()); });
	EXPECT_NE(err.find("curve_"), std::string::npos) << err;
	kuBoxEntity* open = Spawn<kuBoxEntity>("open", {{"curve_nubs", "1 ( 1 2 3 ) )"}});
	EXPECT_NE(Error([&] { delete open->GetSpline(); }).find("expected '('"), std::string::npos);
}

TEST_F(EntityMotionTest, PlacementAndTheFloor) {
	kuFloorProbe* e = Spawn<kuFloorProbe>("E", {{"size", "8 8 8"}, {"origin", "0 0 100"}});
	e->Teleport(kuVec3(5, 6, 200), kuAngles(0, 90, 0), nullptr);
	EXPECT_EQ(e->GetPhysics()->GetOrigin(), kuVec3(5, 6, 200));
	EXPECT_TRUE(e->GetPhysics()->GetAxis().Compare(kuAngles(0, 90, 0).ToMat3(), 1e-5f));
	EXPECT_EQ(e->renderEntity.origin, kuVec3(5, 6, 200));
	e->SetAngles(kuAngles(0, 45, 0));
	EXPECT_TRUE(e->renderEntity.axis.Compare(kuAngles(0, 45, 0).ToMat3(), 1e-5f));

	// a floor 100 below along gravity: within reach it is found, out of reach the origin stands
	e->SetPhysics(&e->floorProbe);
	e->SetOrigin(kuVec3(5, 6, 200));
	kuVec3 floor;
	EXPECT_TRUE(e->GetFloorPos(150.0f, floor));
	EXPECT_EQ(e->floorProbe.asked, kuVec3(0, 0, -150));
	EXPECT_EQ(floor, kuVec3(5, 6, 100));
	EXPECT_FALSE(e->GetFloorPos(50.0f, floor));
	EXPECT_EQ(floor, kuVec3(5, 6, 200));
	e->floorProbe.grounded = true;
	EXPECT_TRUE(e->GetFloorPos(1.0f, floor)) << "standing: the origin is the floor";
	EXPECT_EQ(floor, kuVec3(5, 6, 200));
	e->SetPhysics(nullptr);

	// an actor stays upright: only its view turns
	kuActorProbe* actor = Spawn<kuActorProbe>("actor");
	const kuMat3 upright = actor->GetPhysics()->GetAxis();
	actor->SetAxis(kuAngles(0, 30, 0).ToMat3());
	EXPECT_EQ(actor->GetPhysics()->GetAxis(), upright);
	EXPECT_TRUE(actor->viewAxis.Compare(kuAngles(0, 30, 0).ToMat3(), 1e-6f));

	// carried by a turning master its view turns with it, and back when the move is undone
	kuBoxEntity* lift = Spawn<kuBoxEntity>("lift");
	actor->actorPhysics.SetMasterDeltaYaw(15.0f);
	actor->UpdateFromPhysics(false);
	EXPECT_EQ(actor->GetDeltaViewAngles().yaw, 0.0f) << "unbound: no turn";
	actor->Bind(lift, true);
	actor->UpdateFromPhysics(false);
	EXPECT_EQ(actor->GetDeltaViewAngles().yaw, 15.0f);
	actor->UpdateFromPhysics(true);
	EXPECT_EQ(actor->GetDeltaViewAngles().yaw, 0.0f);
	actor->Unbind();

	e->SetGrabbedState(true);
	EXPECT_TRUE(e->IsGrabbed());
	e->SetGrabbedState(false);
	EXPECT_FALSE(e->IsGrabbed());
}

TEST_F(EntityMotionTest, TimeGroups) {
	kuBoxEntity* e = Spawn<kuBoxEntity>("E");
	for (bool multiplayer : {false, true}) {
		roles.multiplayer = multiplayer;
		e->DetermineTimeGroup(true);
		EXPECT_EQ(e->timeGroup, 0);
		e->DetermineTimeGroup(false);
		EXPECT_EQ(e->timeGroup, multiplayer ? 0 : 1);
	}
}

TEST_F(EntityMotionTest, SmoothingDecaysByTheDeltaLength) {
	kuBoxEntity* e = Spawn<kuBoxEntity>("E");
	struct case_t {
		float length;
		float after;
	};
	// at most 25 a tick, else 6 percent; 0.01 and below snaps to zero
	const case_t cases[] = {
	    {1000.0f, 975.0f}, {416.0f, 416.0f * 0.94f}, {100.0f, 94.0f}, {1.0f, 0.94f}, {0.0101f, 0.0101f * 0.94f},
	    {0.01f, 0.0f},     {0.005f, 0.0f},           {0.0f, 0.0f}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.length);
		const kuVec3 dir(0, 0, -1);
		e->originDelta = dir * c.length;
		e->axisDelta = mat3_identity;
		e->DecayOriginAndAxisDelta();
		EXPECT_NEAR(e->originDelta.Length(), c.after, 1e-3f * std::max(1.0f, c.after));
		if (c.after > 0.0f) {
			EXPECT_TRUE((e->originDelta * (1.0f / c.after)).Compare(dir, 1e-4f)) << "along its own direction";
		}
	}
	// the axis turns 6 percent of the way back to the identity
	e->axisDelta = kuAngles(0, 50, 0).ToMat3();
	e->DecayOriginAndAxisDelta();
	EXPECT_TRUE(e->axisDelta.Compare(kuAngles(0, 47, 0).ToMat3(), 1e-4f));

	// a correction keeps the old look: physics plus the deltas give the old pose
	e->SetOrigin(kuVec3(10, 0, 0));
	e->SetAxis(kuAngles(0, 20, 0).ToMat3());
	const kuMat3 oldAxis = kuAngles(30, 60, -10).ToMat3();
	e->CreateDeltasFromOldOriginAndAxis(kuVec3(4, 4, 4), oldAxis);
	EXPECT_EQ(e->originDelta, kuVec3(-6, 4, 4));
	e->UpdateVisuals();
	EXPECT_EQ(e->renderEntity.origin, kuVec3(4, 4, 4));
	EXPECT_TRUE(e->renderEntity.axis.Compare(oldAxis, 1e-4f)) << "the look stays where it was";
}

TEST_F(EntityMotionTest, ClientInterpolatesBetweenTwoSnapshots) {
	kuBoxEntity* e = Spawn<kuBoxEntity>("E");
	e->BecomeActive(TF_PHYSICS);
	auto snapshot = [&](const kuVec3& origin) {
		kuPhysics_Static source;
		source.SetOrigin(origin);
		unsigned char buffer[64];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		source.WriteToSnapshot(msg);
		kuBitMsg reader;
		reader.InitRead(buffer, msg.GetSize());
		e->GetPhysics()->ReadFromSnapshot(reader);
		e->snapshotReadCount++;
	};
	snapshot(kuVec3(0, 0, 0));
	snapshot(kuVec3(100, -40, 8));
	e->ClientThink(gameLocal.time, 0.25f, false);
	EXPECT_TRUE(e->GetPhysics()->GetOrigin().Compare(kuVec3(25, -10, 2), 1e-4f));
	EXPECT_TRUE(e->renderEntity.origin.Compare(kuVec3(25, -10, 2), 1e-4f)) << "shown where it is";
	e->useClientInterpolation = false;
	e->InterpolatePhysicsOnly(1.0f);
	EXPECT_TRUE(e->GetPhysics()->GetOrigin().Compare(kuVec3(25, -10, 2), 1e-4f)) << "interpolation is off";
	e->useClientInterpolation = true;
	e->InterpolatePhysicsOnly(1.0f);
	EXPECT_TRUE(e->GetPhysics()->GetOrigin().Compare(kuVec3(100, -40, 8), 1e-4f));
}

}  // namespace
