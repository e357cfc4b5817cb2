// Bind teams: a generated table of bind, joint, body, unbind and quit orders
// over five entities checked after every step (the chain is whole, each
// member points to its head, masters come before what they carry, nothing is
// lost or listed twice), the chain examples, refused binds, warnings, the
// spawn-argument bind, and the master frame with its velocities.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Physics.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Random.h"

using namespace kuBoxGame;

namespace {

const testing::Environment* const boxEnvironment = testing::AddGlobalTestEnvironment(new Environment);

// Static physics whose velocities a test sets.
class MovingPhysics : public kuPhysics_Static {
public:
	kuVec3 linear = vec3_origin;
	kuVec3 angular = vec3_origin;
	const kuVec3& GetLinearVelocity(int) const override { return linear; }
	const kuVec3& GetAngularVelocity(int) const override { return angular; }
};

}  // namespace

// An entity that records its bind hooks and may carry an animator without a model.
class kuBindProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBindProbe);
	std::vector<std::string> hooks;
	std::unique_ptr<kuAnimator> animator;
	MovingPhysics moving;
	void PreBind() override { hooks.push_back("PreBind"); }
	void PostBind() override { hooks.push_back("PostBind"); }
	void PreUnbind() override { hooks.push_back("PreUnbind"); }
	void PostUnbind() override { hooks.push_back("PostUnbind"); }
	kuAnimator* GetAnimator() override { return animator.get(); }
	~kuBindProbe() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuBindProbe)
END_CLASS

namespace {

// The chain from a head, stopping at a repeat so that a loop cannot hang the test.
std::vector<kuEntity*> Chain(kuEntity* head) {
	std::vector<kuEntity*> out;
	std::set<kuEntity*> seen;
	for (kuEntity* e = head; e != nullptr && seen.insert(e).second; e = e->GetNextTeamEntity()) {
		out.push_back(e);
	}
	return out;
}

class EntityBindTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		roles.Clear();
	}

	static kuBindProbe* Spawn(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
		kuDict args;
		args.Set("name", name);
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return static_cast<kuBindProbe*>(gameLocal.SpawnEntityType(kuBindProbe::Type, &args));
	}

	static std::string Names(kuEntity* head) {
		std::string s;
		for (kuEntity* e : Chain(head)) {
			s += (s.empty() ? "" : ",") + std::string(e->GetName());
		}
		return s;
	}
};

// Every structural rule of the chains over the entities given; strict adds the rules that binding keeps
// (masters before what they carry, carried entities without gaps, no team of one).
void ExpectTeamsWhole(const std::vector<kuBindProbe*>& ents, bool strict, const std::string& trace) {
	SCOPED_TRACE(trace);
	std::set<kuEntity*> listed;
	for (kuBindProbe* e : ents) {
		kuEntity* head = e->GetTeamMaster();
		if (head == nullptr) {
			EXPECT_EQ(e->GetNextTeamEntity(), nullptr) << e->GetName() << " links on without a team";
			continue;
		}
		ASSERT_EQ(head->GetTeamMaster(), head) << "the head of " << e->GetName() << " heads no team";
		if (head != e) {
			continue;
		}
		std::set<kuEntity*> seen;
		int count = 0;
		for (kuEntity* m = head; m != nullptr; m = m->GetNextTeamEntity()) {
			ASSERT_TRUE(seen.insert(m).second) << m->GetName() << " listed twice: the chain loops";
			ASSERT_TRUE(listed.insert(m).second) << m->GetName() << " in two chains";
			EXPECT_EQ(m->GetTeamMaster(), head) << m->GetName();
			count++;
		}
		if (strict) {
			EXPECT_GT(count, 1) << "a team of one headed by " << head->GetName();
		}
	}
	for (kuBindProbe* e : ents) {
		if (e->GetTeamMaster() != nullptr) {
			EXPECT_TRUE(listed.count(e) == 1) << e->GetName() << " points to a head whose chain lost it";
		}
		EXPECT_FALSE(e->GetBindJoint() != -1 && e->GetBindBody() != -1) << e->GetName();
		if (!strict) {
			continue;
		}
		kuEntity* master = e->GetBindMaster();
		if (master == nullptr) {
			EXPECT_TRUE(e->GetTeamMaster() == nullptr || e->GetTeamMaster() == e) << e->GetName();
			continue;
		}
		ASSERT_NE(e->GetTeamMaster(), nullptr) << e->GetName() << " is bound but in no team";
		EXPECT_EQ(e->GetTeamMaster(), master->GetTeamMaster()) << e->GetName();
		// the master comes first
		bool masterFirst = false;
		for (kuEntity* m = e->GetTeamMaster(); m != e; m = m->GetNextTeamEntity()) {
			masterFirst |= m == master;
		}
		EXPECT_TRUE(masterFirst) << e->GetName() << " comes before its master " << master->GetName();
	}
	if (!strict) {
		return;
	}
	// what is carried by X follows X without an entity between that X does not carry
	for (kuBindProbe* x : ents) {
		if (x->GetTeamMaster() == nullptr) {
			continue;
		}
		std::vector<kuEntity*> chain = Chain(x->GetTeamMaster());
		size_t at = 0;
		while (chain[at] != x) {
			at++;
		}
		bool left = false;
		for (size_t i = at + 1; i < chain.size(); i++) {
			const bool carried = chain[i]->IsBoundTo(x);
			EXPECT_FALSE(carried && left) << chain[i]->GetName() << " is cut off from " << x->GetName();
			left |= !carried;
		}
	}
}

TEST_F(EntityBindTest, GeneratedOrdersKeepEveryChainWhole) {
	for (int withQuit = 0; withQuit < 2; withQuit++) {
		for (int seed = 1; seed <= 400; seed++) {
			std::vector<kuBindProbe*> ents;
			for (int i = 0; i < 5; i++) {
				ents.push_back(Spawn(va("e%d_%d_%d", withQuit, seed, i)));
			}
			kuRandom random(seed);
			std::string trace;
			bool quitHappened = false;
			for (int step = 0; step < 14; step++) {
				kuBindProbe* a = ents[random.RandomInt(5)];
				kuBindProbe* b = ents[random.RandomInt(5)];
				const int op = random.RandomInt(withQuit ? 5 : 4);
				trace += va(" %d:%s>%s", op, a->GetName(), b->GetName());
				if (op <= 2) {
					const bool refused = a == b || b->IsBoundTo(a);
					const std::string err = Error([&] {
						if (op == 0) {
							a->Bind(b, random.RandomInt(2) != 0);
						} else if (op == 1) {
							a->BindToJoint(b, jointHandle_t(random.RandomInt(3)), true);
						} else {
							a->BindToBody(b, random.RandomInt(3), false);
						}
					});
					EXPECT_EQ(err, refused ? "Tried to bind an object to itself." : "<no error>") << trace;
					if (!refused) {
						EXPECT_EQ(a->GetBindMaster(), b) << trace;
					}
				} else if (op == 3) {
					a->Unbind();
					EXPECT_EQ(a->GetBindMaster(), nullptr);
				} else {
					a->QuitTeam();
					EXPECT_EQ(a->GetTeamMaster(), nullptr);
					quitHappened = true;
				}
				ExpectTeamsWhole(ents, !quitHappened, trace);
				if (testing::Test::HasFailure()) {
					return;
				}
			}
			for (kuBindProbe* e : ents) {
				e->Unbind();
				e->QuitTeam();
			}
			for (kuBindProbe* e : ents) {
				delete e;
			}
		}
	}
}

TEST_F(EntityBindTest, TheChainExamples) {
	kuBindProbe* x = Spawn("X");
	kuBindProbe* y = Spawn("Y");
	kuBindProbe* z = Spawn("Z");
	y->Bind(x, true);
	z->Bind(y, true);
	EXPECT_EQ(Names(x), "X,Y,Z");
	for (kuEntity* e : {static_cast<kuEntity*>(x), static_cast<kuEntity*>(y), static_cast<kuEntity*>(z)}) {
		EXPECT_EQ(e->GetTeamMaster(), x);
	}
	EXPECT_TRUE(gameLocal.sortTeamMasters);
	EXPECT_NE(x->thinkFlags & TF_PHYSICS, 0) << "the team's master wakes";
	y->Unbind();
	EXPECT_EQ(x->GetTeamMaster(), nullptr) << "X is left alone";
	EXPECT_EQ(x->GetNextTeamEntity(), nullptr);
	EXPECT_EQ(Names(y), "Y,Z");
	EXPECT_EQ(y->GetTeamMaster(), y);
	EXPECT_EQ(z->GetTeamMaster(), y);
	EXPECT_EQ(y->hooks, (std::vector<std::string>{"PreBind", "PostBind", "PreUnbind", "PostUnbind"}));

	// the second of X, Y, W leaves; W, bound to X only, stays
	kuBindProbe* w = Spawn("W");
	z->Unbind();
	y->Bind(x, false);
	w->Bind(x, false);
	EXPECT_EQ(Names(x), "X,Y,W");
	y->Unbind();
	EXPECT_EQ(Names(x), "X,W");
	EXPECT_EQ(y->GetTeamMaster(), nullptr);

	// a head whose team has one other member leaves that member teamless
	x->QuitTeam();
	EXPECT_EQ(w->GetTeamMaster(), nullptr);
	EXPECT_EQ(x->GetTeamMaster(), nullptr);
	EXPECT_EQ(w->GetBindMaster(), x) << "quitting the team is not unbinding";

	// a bound entity joins after what its master already carries, not at the end
	kuBindProbe* a = Spawn("A");
	kuBindProbe* b = Spawn("B");
	kuBindProbe* c = Spawn("C");
	kuBindProbe* d = Spawn("D");
	b->Bind(a, true);
	c->Bind(b, true);
	d->Bind(a, true);
	EXPECT_EQ(Names(a), "A,B,C,D");
	kuBindProbe* e = Spawn("E");
	e->Bind(b, true);
	EXPECT_EQ(Names(a), "A,B,C,E,D");
	// a head with its team binds as one: its carried entities come along
	kuBindProbe* p = Spawn("P");
	kuBindProbe* q = Spawn("Q");
	q->Bind(p, true);
	p->Bind(d, true);
	EXPECT_EQ(Names(a), "A,B,C,E,D,P,Q");
	EXPECT_EQ(q->GetTeamMaster(), a);
}

TEST_F(EntityBindTest, RefusedBindsAndWarnings) {
	kuBindProbe* x = Spawn("X");
	kuBindProbe* y = Spawn("Y");
	kuBindProbe* z = Spawn("Z");
	EXPECT_EQ(Error([&] { x->Bind(x, true); }), "Tried to bind an object to itself.");
	EXPECT_EQ(Error([&] { gameLocal.world->Bind(x, true); }), "Tried to bind world to another entity");

	// binding back along the bind chain would loop: refused before anything changes
	y->Bind(x, true);
	z->Bind(y, true);
	EXPECT_EQ(Error([&] { x->Bind(z, true); }), "Tried to bind an object to itself.");
	EXPECT_EQ(Error([&] { x->Bind(y, true); }), "Tried to bind an object to itself.");
	EXPECT_EQ(x->GetBindMaster(), nullptr);
	EXPECT_FALSE(x->IsBoundTo(z));
	EXPECT_EQ(Names(x), "X,Y,Z");

	// the world takes nothing: the entity ends unbound
	z->Bind(gameLocal.world, true);
	EXPECT_EQ(z->GetBindMaster(), nullptr);
	EXPECT_EQ(Names(x), "X,Y");

	// a named joint without an animator: a warning and no bind
	roles.Clear();
	z->BindToJoint(x, "hand", true);
	EXPECT_EQ(z->GetBindMaster(), nullptr);
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_EQ(roles.warnings[0], "kuEntity::BindToJoint: entity 'X' cannot support skeletal models.");

	// a joint the master's model lacks: a warning, then a bind to the master's frame
	roles.Clear();
	x->animator = std::make_unique<kuAnimator>();
	z->BindToJoint(x, "hand", false);
	EXPECT_EQ(z->GetBindMaster(), x);
	EXPECT_EQ(z->GetBindJoint(), -1);
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_EQ(roles.warnings[0], "kuEntity::BindToJoint: joint 'hand' not found on entity 'X'.");

	roles.Clear();
	z->BindToBody(y, -2, true);
	EXPECT_EQ(z->GetBindMaster(), y);
	EXPECT_EQ(z->GetBindBody(), -2);
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_EQ(roles.warnings[0], "kuEntity::BindToBody: body '-2' not found.");
	x->animator.reset();
}

TEST_F(EntityBindTest, RemovingAMasterRemovesWhatItCarries) {
	kuBindProbe* x = Spawn("X");
	kuBindProbe* y = Spawn("Y");
	kuBindProbe* z = Spawn("Z");
	kuBindProbe* w = Spawn("W");
	y->Bind(x, true);
	z->Bind(y, true);
	w->Bind(x, true);
	const int yNum = y->entityNumber;
	const int zNum = z->entityNumber;
	delete y;
	EXPECT_EQ(Names(x), "X,W");
	EXPECT_EQ(z->GetBindMaster(), nullptr);
	EXPECT_EQ(z->GetTeamMaster(), nullptr);
	Tick();  // the removal posted to what y carried
	EXPECT_EQ(gameLocal.entities[yNum], nullptr);
	EXPECT_EQ(gameLocal.entities[zNum], nullptr);
	EXPECT_EQ(w->GetBindMaster(), x);
}

TEST_F(EntityBindTest, SpawnArgumentsBind) {
	kuBindProbe* x = Spawn("X", {{"origin", "10 0 0"}});
	struct case_t {
		std::vector<std::pair<const char*, const char*>> keys;
		kuEntity* master;
		bool orientated;
		int body;
	};
	const case_t cases[] = {
	    {{{"bind", "X"}}, x, true, -1},
	    {{{"bind", "X"}, {"bindOrientated", "0"}}, x, false, -1},
	    {{{"bind", "X"}, {"bindToBody", "2"}}, x, true, 2},
	    {{{"bind", "nobody"}}, nullptr, false, -1},
	    {{{"bind", "WorldSpawn"}}, nullptr, false, -1},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(n);
		kuDict args;
		args.Set("name", va("spawned%d", n++));
		for (const auto& kv : c.keys) {
			args.Set(kv.first, kv.second);
		}
		kuEntity* e = gameLocal.SpawnEntityType(kuBindProbe::Type, &args);
		EXPECT_EQ(e->GetBindMaster(), nullptr) << "the bind waits for its event";
		Tick();
		EXPECT_EQ(e->GetBindMaster(), c.master);
		if (c.master != nullptr) {
			EXPECT_EQ(e->flags.bindOrientated, c.orientated);
			EXPECT_EQ(e->GetBindBody(), c.body);
		}
		delete e;
	}
	roles.Clear();
	kuDict args;
	args.Set("bind", "X");
	args.Set("bindToJoint", "hand");
	kuEntity* e = gameLocal.SpawnEntityType(kuBindProbe::Type, &args);
	const std::string name = e->GetName();
	EXPECT_EQ(Error([&] { Tick(); }),
	          "Cannot bind to joint 'hand' on '" + name + "'.  Entity does not support skeletal models.");
	x->animator = std::make_unique<kuAnimator>();
	EXPECT_EQ(Error([&] { e->ProcessEvent(kuEventDef::FindEvent("<spawnbind>")); }),
	          "Joint 'hand' not found for bind on '" + name + "'");
	x->animator.reset();
}

// Placed masters: the conversions undo each other, and a turning master adds its spin to what it carries.
TEST_F(EntityBindTest, MasterFrameAndVelocities) {
	kuBindProbe* master = Spawn("M");
	kuBindProbe* rider = Spawn("R");
	const kuVec3 p(3, -7, 11);
	EXPECT_EQ(rider->GetWorldCoordinates(p), p) << "unbound: the world's frame";
	EXPECT_EQ(rider->GetLocalVector(p), p);

	master->SetOrigin(kuVec3(100, 50, -20));
	master->SetAxis(kuAngles(20, 65, -10).ToMat3());
	rider->SetOrigin(kuVec3(110, 50, -20));
	rider->Bind(master, true);
	kuVec3 origin;
	kuMat3 axis;
	ASSERT_TRUE(rider->GetMasterPosition(origin, axis));
	EXPECT_EQ(origin, kuVec3(100, 50, -20));
	for (const kuVec3& v : {kuVec3(0, 0, 0), kuVec3(1, 2, 3), kuVec3(-40, 0.5f, 900)}) {
		EXPECT_TRUE(rider->GetLocalCoordinates(rider->GetWorldCoordinates(v)).Compare(v, 1e-3f));
		EXPECT_TRUE(rider->GetWorldCoordinates(rider->GetLocalCoordinates(v)).Compare(v, 1e-3f));
		EXPECT_TRUE(rider->GetLocalVector(rider->GetWorldVector(v)).Compare(v, 1e-3f));
	}
	// the master's x axis in its own frame is (1, 0, 0)
	EXPECT_TRUE(rider->GetLocalVector(axis[0]).Compare(kuVec3(1, 0, 0), 1e-5f));

	// an offset in the master's own model frame to the world
	kuVec3 offset(1, 0, 0);
	kuMat3 local = mat3_identity;
	master->ConvertLocalToWorldTransform(offset, local);
	EXPECT_TRUE(offset.Compare(kuVec3(100, 50, -20) + axis[0], 1e-4f));
	EXPECT_TRUE(local.Compare(axis, 1e-5f));

	// a master spinning about z at 2 rad/s carries a rider 10 units along x at 20 units/s along y
	master->SetAxis(mat3_identity);
	master->SetPhysics(&master->moving);
	master->moving.angular = kuVec3(0, 0, 2);
	master->moving.linear = kuVec3(5, 0, 0);
	master->SetOrigin(kuVec3(100, 50, -20));
	rider->SetPhysics(&rider->moving);
	rider->moving.SetOrigin(kuVec3(10, 0, 0), -1);
	rider->moving.Evaluate(16, 16);
	rider->moving.linear = kuVec3(0, 0, 1);
	kuVec3 linear;
	kuVec3 angular;
	rider->GetWorldVelocities(linear, angular);
	EXPECT_TRUE(linear.Compare(kuVec3(5, 20, 1), 1e-4f)) << linear.x << " " << linear.y << " " << linear.z;
	EXPECT_EQ(angular, vec3_origin) << "its own angular velocity as its physics gives it";
}

}  // namespace
