// The figure's solver: trees built over tables of figures (chains, branches,
// loops, world constraints, lone bodies) with linear time on and off; tree
// solves checked against a dense solve of the same constraint system in
// doubles; the auxiliary LCP checked for its bounds, complementarity, box rows
// and failure; and a warm step that allocates nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/math/Angles.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

// A bare entity that gives a figure an owner. Warnings about a figure quote the owner's name and
// type, so the expected texts below contain 'kuAFSolverProbe' and break if this class is renamed.
class kuAFSolverProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFSolverProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuAFSolverProbe)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon));

// A constraint of 1 to 6 fixed rows, standing for any kind.
class RowsConstraint : public kuAFConstraint {
public:
	// Tests write the Jacobians, right-hand sides and bounds straight into the base class's
	// arrays, so InitSize has to come before any accessor is used. A row left unset is expected to
	// act on nothing: the 'dead' joint further down relies on its Jacobians being zero.
	RowsConstraint(const char* constraintName, kuAFBody* b1, kuAFBody* b2, int rows, bool primary = true) {
		name = constraintName;
		body1 = b1;
		body2 = b2;
		fl.allowPrimary = primary;
		InitSize(rows);
	}
	kuMatX& Jac1() { return J1; }
	kuMatX& Jac2() { return J2; }
	kuVecX& Rhs1() { return c1; }
	kuVecX& Rhs2() { return c2; }
	void SetBounds(int row, float low, float high) {
		lo[row] = low;
		hi[row] = high;
	}
	void SetEpsilon(int row, float eps) { e[row] = eps; }
	// Ties the bounds of one row to the multiplier that the source's row gets in the same solve,
	// as friction depends on a contact's normal force. Both row numbers count within their own
	// constraint, not within the whole solve.
	void SetBox(kuAFConstraint* source, int row, int sourceRow) {
		boxConstraint = source;
		boxIndex[row] = sourceRow;
	}
	// Lets a test plant a first row that no solve has assigned, to imitate a source left over from
	// an earlier step.
	void SetFirstRow(int row) { firstIndex = row; }
};

// Builds a box centred on its own origin, so a half size of 2 gives sides of 4 and a volume of 64.
// The caller gets a raw pointer, and every test hands it to a figure through AddBody and leaves
// the deleting to others.
kuAFBody* MakeBody(const char* name, const kuVec3& half, float density = 1.0f, const kuVec3& origin = vec3_origin,
                   const kuAngles& angles = ang_zero) {
	kuAFBody* body = new kuAFBody(name, new kuClipModel(kuTraceModel(kuBounds(-half, half))), density);
	body->SetWorldOrigin(origin);
	body->SetWorldAxis(angles.ToMat3());
	return body;
}

// Joins: body1 -> body2 (-1 the world), whether it may be primary.
struct Join {
	int body1;
	int body2;
	bool primary;
};

// One figure described by numbers, with what BuildTrees should make of it. Bodies are known by
// their index, which is also the id they get from being added in that order.
struct TreeCase {
	const char* name;
	int numBodies;
	std::vector<Join> joins;
	bool linearTime;
	std::vector<int> parents;          // -1 none
	std::vector<std::string> primary;  // constraint names
	std::vector<std::string> auxiliary;
	// The order within a tree counts, because it is compared element by element with sortedBodies:
	// a parent stands before its children, so a chain listed leaf first gives {2, 1, 0}.
	std::vector<std::vector<int>> trees;  // sorted body numbers of each tree
	bool multipleTreesWarning;
};

// Names joins by their place in the table, so that the expected primary and auxiliary lists can be
// written as c0, c1 and so on.
std::string JoinName(size_t i) {
	return "c" + std::to_string(i);
}

class AFSolverTest : public testing::Test {
protected:
	// Keeps the owners alive while figures and warnings refer to them. Owner returns a plain
	// pointer that is valid until this vector is cleared.
	std::vector<std::unique_ptr<kuAFSolverProbe>> entities;

	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		gameLocal.clip.Init();
		gameLocal.time = 1000;
		testCommon.Clear();
		// Both cvars are global and some tests switch them, so they are set before and after each
		// test; otherwise one test's setting would choose the solver path of the next.
		af_useLinearTime.SetBool(true);
		af_useSymmetry.SetBool(true);
	}
	void TearDown() override {
		af_useLinearTime.SetBool(true);
		af_useSymmetry.SetBool(true);
		// The entities go while the clip world still exists, and only then is it shut down and the
		// trace model cache emptied, the reverse of the order in SetUp.
		entities.clear();
		gameLocal.clip.Shutdown();
		kuClipModel::ClearTraceModelCache();
	}
	// Registers a new probe under the given name. Only tests that read warnings naming the owner
	// need one; the other figures here run without a self.
	kuAFSolverProbe* Owner(const char* name) {
		entities.push_back(std::make_unique<kuAFSolverProbe>());
		gameLocal.RegisterEntity(entities.back().get(), -1, kuDict());
		entities.back()->SetName(name);
		return entities.back().get();
	}
};

// Keeps the list's order, so comparing the result checks the order of the constraints as well as
// which ones are there.
std::vector<std::string> Names(const kuList<kuAFConstraint*>& list) {
	std::vector<std::string> out;
	for (const kuAFConstraint* c : list) {
		out.push_back(c->GetName().c_str());
	}
	return out;
}

// ---- building trees ---------------------------------------------------------------------------------

TEST_F(AFSolverTest, TreesFollowTheConstraintsThatMayBePrimary) {
	// The cases vary one thing at a time. A join becomes auxiliary when it goes to the world, may
	// not be primary, or would close a loop; with linear time off all joins do, and each body is
	// then a tree of its own.
	const std::vector<TreeCase> cases = {
	    {"chain", 3, {{1, 0, true}, {2, 1, true}}, true, {-1, 0, 1}, {"c0", "c1"}, {}, {{0, 1, 2}}, false},
	    // children in constraint order, breadth before depth
	    {"branches",
	     5,
	     {{3, 1, true}, {1, 0, true}, {2, 0, true}, {4, 1, true}},
	     true,
	     {-1, 0, 0, 1, 1},
	     {"c0", "c1", "c2", "c3"},
	     {},
	     {{0, 1, 2, 3, 4}},
	     false},
	    {"bodies listed leaf first",
	     3,
	     {{0, 1, true}, {1, 2, true}},
	     true,
	     {1, 2, -1},
	     {"c0", "c1"},
	     {},
	     {{2, 1, 0}},
	     false},
	    // the third closes the loop, the fourth finds its first body joined already
	    {"loop",
	     3,
	     {{1, 0, true}, {2, 1, true}, {0, 2, true}, {2, 0, true}},
	     true,
	     {-1, 0, 1},
	     {"c0", "c1"},
	     {"c2", "c3"},
	     {{0, 1, 2}},
	     false},
	    {"to the world", 2, {{0, -1, true}, {1, 0, true}}, true, {-1, 0}, {"c1"}, {"c0"}, {{0, 1}}, false},
	    {"never primary", 2, {{1, 0, false}}, true, {-1, -1}, {}, {"c0"}, {{0}, {1}}, true},
	    {"lone bodies", 3, {{1, 0, true}}, true, {-1, 0, -1}, {"c0"}, {}, {{0, 1}, {2}}, true},
	    {"one body", 1, {}, true, {-1}, {}, {}, {{0}}, false},
	    {"linear time off",
	     3,
	     {{1, 0, true}, {2, 1, true}, {0, -1, true}},
	     false,
	     {-1, -1, -1},
	     {},
	     {"c0", "c1", "c2"},
	     {{0}, {1}, {2}},
	     false},
	};
	for (const TreeCase& tc : cases) {
		SCOPED_TRACE(tc.name);
		testCommon.Clear();
		// The figure is local to the loop body, so the one of the previous case is already gone
		// when its owner is freed here.
		entities.clear();
		af_useLinearTime.SetBool(tc.linearTime);
		kuPhysics_AF figure;
		figure.SetSelf(Owner("ragdoll"));
		std::vector<kuAFBody*> bodies;
		for (int i = 0; i < tc.numBodies; i++) {
			bodies.push_back(MakeBody(("b" + std::to_string(i)).c_str(), kuVec3(2, 2, 2)));
			figure.AddBody(bodies.back());
		}
		for (size_t i = 0; i < tc.joins.size(); i++) {
			const Join& j = tc.joins[i];
			// The index -1 becomes a null second body, which stands for the world.
			figure.AddConstraint(new RowsConstraint(JoinName(i).c_str(), bodies[j.body1],
			                                        j.body2 >= 0 ? bodies[j.body2] : nullptr, 3, j.primary));
		}
		figure.BuildTrees();

		for (int i = 0; i < tc.numBodies; i++) {
			const kuAFBody* parent = bodies[i]->GetParentBody();
			// The parent is turned back into an index, with -1 for a root. The cast is only there
			// because GetBodyId takes a pointer to a non-const body.
			EXPECT_EQ(parent != nullptr ? figure.GetBodyId(const_cast<kuAFBody*>(parent)) : -1, tc.parents[i])
			    << "body " << i;
			// A primary constraint is what links a body to its parent, so a root has none and
			// every other body has one.
			EXPECT_EQ(bodies[i]->GetPrimaryConstraint() != nullptr, tc.parents[i] >= 0);
			int uses = 0;
			for (const Join& j : tc.joins) {
				// A join counts once for each body at its ends, and a world end of -1 matches no
				// body. In the loop case body 0 takes part in c0, c2 and c3, so it must list three
				// constraints, primary or not.
				uses += (j.body1 == i) + (j.body2 == i);
			}
			EXPECT_EQ(bodies[i]->GetConstraints().Num(), uses) << "body " << i;
		}
		EXPECT_EQ(Names(figure.GetPrimaryConstraints()), tc.primary);
		EXPECT_EQ(Names(figure.GetAuxiliaryConstraints()), tc.auxiliary);
		for (const kuAFConstraint* c : figure.GetPrimaryConstraints()) {
			EXPECT_TRUE(c->IsPrimary());
			// Primary constraints are solved by the trees and take no row in the auxiliary system,
			// so their first row stays at 0.
			EXPECT_EQ(c->GetFirstRow(), 0);
		}
		for (const kuAFConstraint* c : figure.GetAuxiliaryConstraints()) {
			EXPECT_FALSE(c->IsPrimary());
		}
		// This has to be fatal, since the loop below indexes the figure's trees by the expected
		// count.
		ASSERT_EQ(figure.GetTrees().Num(), static_cast<int>(tc.trees.size()));
		for (size_t t = 0; t < tc.trees.size(); t++) {
			const kuAFTree* tree = figure.GetTrees()[t];
			std::vector<int> order;
			for (kuAFBody* body : tree->sortedBodies) {
				order.push_back(figure.GetBodyId(body));
				EXPECT_EQ(body->GetTree(), tree);
			}
			EXPECT_EQ(order, tc.trees[t]) << "tree " << t;
		}
		// The warning is about bodies left apart while trees are in use. The case with linear time
		// off also ends with three trees but expects no warning.
		EXPECT_EQ(Warned("Articulated figure has multiple separate tree structures for entity 'ragdoll' type "
		                 "'kuAFSolverProbe'."),
		          tc.multipleTreesWarning);
	}
}

// Bodies 0, 1 and 2 form one chain while body 3 stays alone. Two bodies under one root would close
// a loop if joined, even when no constraint links them directly, as with 2 and 0; a body paired
// with itself counts as well.
TEST_F(AFSolverTest, ClosedLoopsAreThoseOfOneRoot) {
	kuPhysics_AF figure;
	std::vector<kuAFBody*> b;
	for (int i = 0; i < 4; i++) {
		b.push_back(MakeBody(("b" + std::to_string(i)).c_str(), kuVec3(2, 2, 2)));
		figure.AddBody(b.back());
	}
	figure.AddConstraint(new RowsConstraint("c0", b[1], b[0], 3));
	figure.AddConstraint(new RowsConstraint("c1", b[2], b[1], 3));
	figure.BuildTrees();
	EXPECT_TRUE(figure.IsClosedLoop(b[2], b[0]));
	EXPECT_TRUE(figure.IsClosedLoop(b[0], b[0]));
	EXPECT_FALSE(figure.IsClosedLoop(b[3], b[2]));
}

// Both boxes have the same shape, so their masses are m and 2m and the sum is 3m. Forcing 6m gives
// a factor of 2, hence 2m and 4m. Inertia grows in line with mass, so it doubles too, and the
// inverse mass and inverse inertia must be halved along with it.
TEST_F(AFSolverTest, ForcedTotalMassScalesEveryBodyAndItsInertia) {
	kuPhysics_AF figure;
	kuAFBody* light = MakeBody("light", kuVec3(1, 1, 1));
	kuAFBody* heavy = MakeBody("heavy", kuVec3(1, 1, 1), 2.0f);
	const float lightMass = light->GetMass();
	const kuMat3 lightInertia = light->GetInertiaTensor();
	figure.AddBody(light);
	figure.AddBody(heavy);
	figure.SetMass(lightMass * 6.0f);  // twice the masses of 1 and 2
	EXPECT_TRUE(figure.IsChanged());
	figure.BuildTrees();
	EXPECT_NEAR(light->GetMass(), 2.0f * lightMass, 1e-3f);
	EXPECT_NEAR(heavy->GetMass(), 4.0f * lightMass, 1e-3f);
	EXPECT_NEAR(light->GetInverseMass(), 1.0f / (2.0f * lightMass), 1e-6f);
	// The argument -1 asks for the mass of the whole figure instead of one body.
	EXPECT_NEAR(figure.GetMass(-1), 6.0f * lightMass, 1e-3f);
	for (int r = 0; r < 3; r++) {
		EXPECT_NEAR(light->GetInertiaTensor()[r][r], 2.0f * lightInertia[r][r], 1e-3f);
		EXPECT_NEAR(light->GetInverseInertiaTensor()[r][r], 1.0f / (2.0f * lightInertia[r][r]), 1e-6f);
	}

	// without bodies the forced mass is simply the total
	kuPhysics_AF empty;
	empty.SetMass(60.0f);
	empty.BuildTrees();
	EXPECT_EQ(empty.GetMass(-1), 60.0f);
	EXPECT_EQ(empty.GetTrees().Num(), 0);
}

// A body's mass can only go bad through its save record: write a good body, put the value into its mass.
void RestoreWithMass(kuAFBody* body, float badMass) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) { body->Save(&save); });
	std::vector<unsigned char> bytes(files.state.Length());
	memcpy(bytes.data(), files.state.GetDataPtr(), bytes.size());
	// floats are saved big-endian
	auto be = [](float f) {
		// Copying the bits and shifting puts the high byte first whatever the order of the
		// machine: 1.0f is 0x3F800000 and becomes 3F 80 00 00.
		unsigned int u;
		memcpy(&u, &f, 4);
		return std::vector<unsigned char>{static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
		                                  static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
	};
	const std::vector<unsigned char> good = be(body->GetMass());
	const std::vector<unsigned char> bad = be(badMass);
	int found = 0;
	// Every offset is tried, since nothing here knows how the record is aligned. The bound i + 4
	// <= size also copes with a record shorter than four bytes, where size - 4 would wrap round.
	for (size_t i = 0; i + 4 <= bytes.size(); i++) {
		if (memcmp(bytes.data() + i, good.data(), 4) == 0) {
			memcpy(bytes.data() + i, bad.data(), 4);
			found++;
		}
	}
	// A second match would mean that some other field was overwritten as well. The assertion
	// leaves only this helper, so the calling test still runs on with the body not restored.
	ASSERT_EQ(found, 1) << "the mass is one float of the record";
	files.SetState(bytes);
	kuRestoreGame restore = files.Reader();
	body->Restore(&restore);
}

TEST_F(AFSolverTest, BodiesWithoutAPositiveFiniteMassAreRefused) {
	// NaN needs its own case because every ordered comparison with it is false, so a check written
	// as mass <= 0 would let it through. Infinity is positive and needs the finite part of the
	// check.
	for (const float mass : {0.0f, -1.0f, NAN, HUGE_VALF}) {
		SCOPED_TRACE(mass);
		kuPhysics_AF figure;
		figure.AddBody(MakeBody("good", kuVec3(1, 1, 1)));
		// Uneven sides and an odd density keep the mass from sharing its bit pattern with other
		// values in the record, which RestoreWithMass depends on.
		kuAFBody* bad = MakeBody("bad", kuVec3(1, 1.5f, 1.25f), 1.3f);
		figure.AddBody(bad);
		RestoreWithMass(bad, mass);
		// A forced total is waiting, and its factor comes from the sum of the masses, which one
		// bad mass would spoil for all bodies. The good body shows that the error names the right
		// one.
		figure.SetMass(100.0f);
		EXPECT_EQ(Error([&] { figure.BuildTrees(); }),
		          "kuPhysics_AF::BuildTrees: body 'bad' has no positive finite mass.");
	}
}

// An unknown name is an error when looked up but only a warning when deleted. The texts are
// compared character for character, including the line break that ends the two look-up errors and
// is absent from the error for a bad id.
TEST_F(AFSolverTest, LookUpAndDeletionTextsAreTheFiguresOwn) {
	kuPhysics_AF figure;
	figure.SetSelf(Owner("chain"));
	kuAFBody* a = MakeBody("a", kuVec3(1, 1, 1));
	kuAFBody* b = MakeBody("b", kuVec3(1, 1, 1));
	figure.AddBody(a);
	figure.AddBody(b);
	figure.AddConstraint(new RowsConstraint("link", b, a, 3));
	EXPECT_EQ(Error([&] { figure.GetBodyId("tail"); }),
	          "GetBodyId: no body with the name 'tail' is not part of the articulated figure.\n");
	EXPECT_EQ(Error([&] { figure.GetConstraintId("hook"); }),
	          "GetConstraintId: no constraint with the name 'hook' is not part of the articulated figure.\n");
	figure.DeleteBody("tail");
	figure.DeleteConstraint("hook");
	EXPECT_TRUE(
	    Warned("DeleteBody: no body found in the articulated figure with the name 'tail' for entity 'chain' type "
	           "'kuAFSolverProbe'."));
	EXPECT_TRUE(
	    Warned("DeleteConstraint: no constriant found in the articulated figure with the name 'hook' for "
	           "entity 'chain' type 'kuAFSolverProbe'."));
	// Two bodies have the ids 0 and 1, so 2 is the first id past the end.
	EXPECT_EQ(Error([&] { figure.DeleteBody(2); }), "DeleteBody: no body with id 2.");

	figure.ClearChanged();
	// The body is called 'a', so names are matched without regard to case. Deleting it also takes
	// out the link that used it, and b moves from id 1 to 0, which its clip model must follow. The
	// pointer a is not used from here on.
	figure.DeleteBody("A");
	EXPECT_TRUE(figure.IsChanged());
	EXPECT_EQ(figure.GetNumConstraints(), 0);
	figure.BuildTrees();
	EXPECT_EQ(figure.GetTrees().Num(), 1);
	EXPECT_EQ(b->GetClipModel()->GetId(), 0);
}

TEST_F(AFSolverTest, ATreeWithoutRootIsAnError) {
	// A tree made on its own, outside BuildTrees, has no root to start sorting from.
	kuAFTree tree;
	EXPECT_EQ(Error([&] { tree.SortBodies(); }), "Articulated figure tree has no root.");
}

TEST_F(AFSolverTest, TreesDrawAnArrowFromEveryParentToItsChild) {
	kuPhysics_AF figure;
	kuAFBody* root = MakeBody("root", kuVec3(1, 1, 1), 1.0f, kuVec3(0, 0, 10));
	kuAFBody* arm = MakeBody("arm", kuVec3(1, 1, 1), 1.0f, kuVec3(4, 0, 10));
	kuAFBody* hand = MakeBody("hand", kuVec3(1, 1, 1), 1.0f, kuVec3(8, 0, 10));
	// The bodies and the joints are added out of order on purpose: the arrows must follow the tree
	// from the root outwards, not the figure's lists.
	figure.AddBody(hand);
	figure.AddBody(root);
	figure.AddBody(arm);
	figure.AddConstraint(new RowsConstraint("wrist", hand, arm, 3));
	figure.AddConstraint(new RowsConstraint("shoulder", arm, root, 3));
	figure.BuildTrees();
	kuRecordingWorld world;
	gameLocal.gameRenderWorld = &world;
	figure.GetTrees()[0]->DebugDraw(kuVec4(1, 0, 0, 1));
	// The recording world lives on the stack, so the global pointer is cleared before it goes out
	// of scope.
	gameLocal.gameRenderWorld = nullptr;
	// An entry reads as four colour values, the parent's origin, the child's origin and a last
	// value of 1.
	EXPECT_EQ(world.log, (std::vector<std::string>{"arrow 1 0 0 1 0 0 10 4 0 10 1", "arrow 1 0 0 1 4 0 10 8 0 10 1"}));
}

// ---- tree solves against a dense solve --------------------------------------------------------------

// Solves a x = b in place by Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
	const size_t n = b.size();
	for (size_t c = 0; c < n; c++) {
		size_t p = c;
		for (size_t r = c + 1; r < n; r++) {
			// The largest entry left in the column becomes the pivot, which keeps the factors f at
			// 1 or below in size and so limits how far rounding errors grow.
			if (std::fabs(a[r][c]) > std::fabs(a[p][c])) {
				p = r;
			}
		}
		std::swap(a[c], a[p]);
		std::swap(b[c], b[p]);
		for (size_t r = c + 1; r < n; r++) {
			const double f = a[r][c] / a[c][c];
			for (size_t k = c; k < n; k++) {
				a[r][k] -= f * a[c][k];
			}
			b[r] -= f * b[c];
		}
	}
	std::vector<double> x(n);
	// Testing before the decrement lets an unsigned index run from n - 1 down to 0 and stop
	// without wrapping.
	for (size_t i = n; i-- > 0;) {
		double s = b[i];
		for (size_t k = i + 1; k < n; k++) {
			s -= a[i][k] * x[k];
		}
		x[i] = s / a[i][i];
	}
	return x;
}

// Rows of a random joint, well away from singular: rows of the identity, disturbed.
void RandomRows(std::mt19937& rng, kuMatX& j, float sign) {
	std::uniform_real_distribution<float> u(-0.3f, 0.3f);
	for (int r = 0; r < j.GetNumRows(); r++) {
		for (int c = 0; c < 6; c++) {
			j[r][c] = sign * ((r == c ? 1.0f : 0.0f) + u(rng));
		}
	}
}

// The plain pointers refer to bodies and joints handed over to the figure, so they are of use only
// while it lives. Moving the struct is fine, as the figure itself stays where it is.
struct RandomFigure {
	std::unique_ptr<kuPhysics_AF> figure;
	std::vector<kuAFBody*> bodies;
	std::vector<RowsConstraint*> joins;
};

// A random tree of bodies joined to earlier ones, with random rows, velocities and forces.
RandomFigure MakeRandomTree(unsigned seed, int numBodies) {
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	std::uniform_real_distribution<float> size(1.0f, 4.0f);
	RandomFigure f;
	f.figure = std::make_unique<kuPhysics_AF>();
	for (int i = 0; i < numBodies; i++) {
		kuAFBody* body =
		    MakeBody(("b" + std::to_string(i)).c_str(), kuVec3(size(rng), size(rng), size(rng)), 1.0f,
		             kuVec3(10 * u(rng), 10 * u(rng), 10 * u(rng)), kuAngles(180 * u(rng), 180 * u(rng), 180 * u(rng)));
		body->GetCurrent()->spatialVelocity = kuVec6(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
		body->GetCurrent()->externalForce =
		    kuVec6(100 * u(rng), 100 * u(rng), 100 * u(rng), 100 * u(rng), 100 * u(rng), 100 * u(rng));
		f.figure->AddBody(body);
		f.bodies.push_back(body);
	}
	for (int i = 1; i < numBodies; i++) {
		// Joining body i to one of 0 to i - 1 can't close a loop and leaves no body out, so the
		// result is one tree rooted at body 0 with numBodies - 1 joints, all of them primary.
		const int parent = std::uniform_int_distribution<int>(0, i - 1)(rng);
		const int rows = std::uniform_int_distribution<int>(1, 6)(rng);
		RowsConstraint* c = new RowsConstraint(("j" + std::to_string(i)).c_str(), f.bodies[i], f.bodies[parent], rows);
		RandomRows(rng, c->Jac1(), 1.0f);
		RandomRows(rng, c->Jac2(), -1.0f);
		for (int r = 0; r < rows; r++) {
			c->Rhs1()[r] = u(rng);
			c->Rhs2()[r] = u(rng);
		}
		f.figure->AddConstraint(c);
		f.joins.push_back(c);
	}
	return f;
}

// The figure's bodies' dense inverse spatial inertias, in doubles.
std::vector<double> InverseInertia(kuAFBody* body, int r) {
	std::vector<double> row(6);
	for (int c = 0; c < 6; c++) {
		row[c] = body->GetInverseWorldSpatialInertia()[r][c];
	}
	return row;
}

// The accelerations of each body under its forces plus v / dt.
std::vector<std::vector<double>> Accelerations(const RandomFigure& f, const std::vector<std::vector<double>>& force,
                                               double dt) {
	std::vector<std::vector<double>> acc;
	for (size_t i = 0; i < f.bodies.size(); i++) {
		std::vector<double> a(6);
		for (int r = 0; r < 6; r++) {
			const std::vector<double> m = InverseInertia(f.bodies[i], r);
			for (int c = 0; c < 6; c++) {
				a[r] += m[c] * force[i][c];
			}
			a[r] += f.bodies[i]->GetCurrent()->spatialVelocity[r] / dt;
		}
		acc.push_back(a);
	}
	return acc;
}

// The total forces of every body from a dense solve of all joins together.
std::vector<std::vector<double>> DenseForces(const RandomFigure& f, double dt) {
	const size_t nb = f.bodies.size();
	auto index = [&](const kuAFBody* b) {
		for (size_t i = 0; i < nb; i++) {
			if (f.bodies[i] == b) {
				return static_cast<int>(i);
			}
		}
		// A body that is not found, or the world, gives -1, and that would index before the start
		// of a row below. Joints from MakeRandomTree have two bodies of the figure, so it doesn't
		// come up there.
		return -1;
	};
	// every row as a 6 nb vector
	std::vector<std::vector<double>> rows;
	std::vector<double> rhs;
	for (RowsConstraint* c : f.joins) {
		for (int r = 0; r < c->GetNumRows(); r++) {
			// Only the two blocks of six that belong to the joint's bodies are filled. The rest
			// stays zero, so products of whole rows pick up just the bodies that two joints share.
			std::vector<double> row(6 * nb);
			for (int k = 0; k < 6; k++) {
				row[6 * index(c->GetBody1()) + k] = c->GetJacobian1()[r][k];
				row[6 * index(c->GetBody2()) + k] = c->GetJacobian2()[r][k];
			}
			rows.push_back(row);
			rhs.push_back((c->GetRhs1()[r] + c->GetRhs2()[r]) / dt);
		}
	}
	std::vector<std::vector<double>> external(nb, std::vector<double>(6));
	for (size_t i = 0; i < nb; i++) {
		for (int k = 0; k < 6; k++) {
			external[i][k] = f.bodies[i]->GetCurrent()->externalForce[k];
		}
	}
	const std::vector<std::vector<double>> acc = Accelerations(f, external, dt);
	const size_t m = rows.size();
	// M^-1 J' column by column
	std::vector<std::vector<double>> mj(m, std::vector<double>(6 * nb));
	for (size_t r = 0; r < m; r++) {
		for (size_t b = 0; b < nb; b++) {
			for (int k = 0; k < 6; k++) {
				const std::vector<double> inv = InverseInertia(f.bodies[b], k);
				for (int l = 0; l < 6; l++) {
					mj[r][6 * b + k] += inv[l] * rows[r][6 * b + l];
				}
			}
		}
	}
	std::vector<std::vector<double>> a(m, std::vector<double>(m));
	std::vector<double> b(m);
	for (size_t r = 0; r < m; r++) {
		for (size_t c = 0; c < m; c++) {
			for (size_t k = 0; k < 6 * nb; k++) {
				a[r][c] += rows[r][k] * mj[c][k];
			}
		}
		double s = rhs[r];
		for (size_t bi = 0; bi < nb; bi++) {
			for (int k = 0; k < 6; k++) {
				s += rows[r][6 * bi + k] * acc[bi][k];
			}
		}
		// The joint forces have to cancel what the row would do without them, hence the minus
		// sign.
		b[r] = -s;
	}
	const std::vector<double> lambda = DenseSolve(a, b);
	std::vector<std::vector<double>> total = external;
	for (size_t r = 0; r < m; r++) {
		for (size_t bi = 0; bi < nb; bi++) {
			for (int k = 0; k < 6; k++) {
				total[bi][k] += rows[r][6 * bi + k] * lambda[r];
			}
		}
	}
	return total;
}

// Each call depends on the ones before: the trees decide which constraints are primary, the bodies
// and constraints are then evaluated, the factoring uses both, and the forces use the factors.
// AuxiliaryForces may follow. Nothing is integrated, so velocities and external forces can still
// be read as they went in.
void PrimaryStep(kuPhysics_AF& figure, float dt) {
	figure.BuildTrees();
	figure.EvaluateBodies();
	figure.EvaluateConstraints(dt);
	figure.PrimaryFactor();
	figure.PrimaryForces(dt);
}

TEST_F(AFSolverTest, TreeForcesAgreeWithADenseSolve) {
	const float dt = 1.0f / 60.0f;
	for (unsigned seed = 1; seed <= 24; seed++) {
		// Spreads the sizes without a table: seed 1 gives 9 bodies, seed 13 the smallest figure
		// with 3 and seed 17 the largest with 31.
		const int numBodies = 2 + static_cast<int>(seed * 7 % 30);
		SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << numBodies << " bodies");
		RandomFigure f = MakeRandomTree(seed, numBodies);
		PrimaryStep(*f.figure, dt);
		EXPECT_EQ(f.figure->GetTrees().Num(), 1);
		const std::vector<std::vector<double>> want = DenseForces(f, dt);
		// The tolerance follows the largest force of the dense solve, because small elements carry
		// the rounding of large ones. With a largest force of 100 it is 0.2, and starting at 1
		// keeps it from shrinking to nothing.
		double scale = 1.0;
		for (const auto& force : want) {
			for (double v : force) {
				scale = std::max(scale, std::fabs(v));
			}
		}
		for (int i = 0; i < numBodies; i++) {
			for (int k = 0; k < 6; k++) {
				ASSERT_NEAR(f.bodies[i]->GetTotalForce()[k], want[i][k], 2e-3 * scale)
				    << "body " << i << " element " << k;
			}
		}
		// Every joint was built to be invertible, so a warning here would point to a factoring
		// that failed although the forces came out close.
		EXPECT_EQ(testCommon.warnings.size(), 0u);
	}
}

TEST_F(AFSolverTest, ALoneBodyKeepsItsForcesAndSingularJointsWarn) {
	const float dt = 0.01f;
	kuPhysics_AF figure;
	kuAFBody* lone = MakeBody("lone", kuVec3(1, 2, 3));
	lone->GetCurrent()->externalForce = kuVec6(1, 2, 3, 4, 5, 6);
	figure.AddBody(lone);
	PrimaryStep(figure, dt);
	for (int k = 0; k < 6; k++) {
		// Exact equality is meant: with no joint, the external force must reach the total without
		// any arithmetic that could round it.
		EXPECT_EQ(lone->GetTotalForce()[k], static_cast<float>(k + 1));
	}

	// rows that act on nothing: K is zero and cannot be inverted, the step goes on
	kuPhysics_AF broken;
	kuAFBody* root = MakeBody("root", kuVec3(1, 1, 1));
	kuAFBody* limb = MakeBody("limb", kuVec3(1, 1, 1));
	broken.AddBody(root);
	broken.AddBody(limb);
	broken.AddConstraint(new RowsConstraint("dead", limb, root, 1));
	PrimaryStep(broken, dt);
	EXPECT_TRUE(Warned("kuAFTree::Factor: couldn't invert 1x1 matrix for constraint 'dead'"));

	// a centre of mass off the origin makes the inertia not sparse
	testCommon.Clear();
	kuPhysics_AF offset;
	kuAFBody* a = MakeBody("a", kuVec3(1, 1, 1));
	kuAFBody* b = MakeBody("b", kuVec3(1, 1, 1));
	// The cast works because the getter returns a reference to the body's own value. With the
	// centre of mass at the origin, the blocks that couple linear and angular motion vanish, and
	// moving it to (1, 0, 0) fills them.
	const_cast<kuVec3&>(b->GetCenterOfMass()) = kuVec3(1, 0, 0);
	offset.AddBody(a);
	offset.AddBody(b);
	RowsConstraint* link = new RowsConstraint("link", b, a, 3);
	// The generator is a temporary that lasts until the end of this statement, which is all
	// RandomRows needs. Filling the first Jacobian alone is enough to make K invertible, so the
	// sparse warning isn't mixed up with a failed inversion.
	RandomRows(*std::make_unique<std::mt19937>(5), link->Jac1(), 1.0f);
	offset.AddConstraint(link);
	PrimaryStep(offset, dt);
	EXPECT_FALSE(b->HasSparseSpatialInertia());
	EXPECT_TRUE(Warned("spatial inertia is not sparse for body b"));
}

TEST_F(AFSolverTest, FactorTakesEveryChildsPartOutOfItsParent) {
	// a root with two children: its block inertia loses both, so it is below the plain inertia
	kuPhysics_AF figure;
	kuAFBody* root = MakeBody("root", kuVec3(2, 2, 2));
	kuAFBody* left = MakeBody("left", kuVec3(1, 1, 1));
	kuAFBody* right = MakeBody("right", kuVec3(1, 1, 1));
	figure.AddBody(root);
	figure.AddBody(left);
	figure.AddBody(right);
	// Both children get a single row along x, equal and opposite on child and root, so their x
	// motions are locked together while all other directions stay free.
	for (kuAFBody* child : {left, right}) {
		RowsConstraint* c = new RowsConstraint(child->GetName().c_str(), child, root, 1);
		c->Jac1()[0][0] = 1.0f;
		c->Jac2()[0][0] = -1.0f;
		figure.AddConstraint(c);
	}
	PrimaryStep(figure, 0.01f);
	// along x each child is pinned rigidly: the root moves with the sum of the three masses
	const float m = root->GetMass() + left->GetMass() + right->GetMass();
	// The volumes are 64, 8 and 8 at density 1, so the x element should come to 80. No row touches
	// y, where the root must still show its own 64 alone.
	EXPECT_NEAR(root->GetBlockInertia()[0][0], m, 1e-3f * m);
	EXPECT_NEAR(root->GetBlockInertia()[1][1], root->GetMass(), 1e-3f);
}

// ---- the auxiliary solve ------------------------------------------------------------------------------

// A chain of three with a loop closed back to the root, a row to the world bounded below, and a lone body
// joined to the chain's end from another tree.
struct AuxFigure {
	std::unique_ptr<kuPhysics_AF> figure;
	std::vector<kuAFBody*> bodies;
	std::vector<RowsConstraint*> rows;  // every constraint, in list order
};

// The join 'loop' may be primary but becomes auxiliary because j1 and j2 already connect its
// bodies. With 'floor' and 'other' that makes 2 + 1 + 2 = 5 auxiliary rows, which cover a loop,
// the world and a coupling of two trees.
AuxFigure MakeAuxFigure(unsigned seed) {
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	AuxFigure f;
	f.figure = std::make_unique<kuPhysics_AF>();
	for (int i = 0; i < 4; i++) {
		kuAFBody* body = MakeBody(("b" + std::to_string(i)).c_str(), kuVec3(2, 3, 1), 1.0f, kuVec3(0, 0, 8 * i),
		                          kuAngles(30 * u(rng), 90 * u(rng), 0));
		body->GetCurrent()->spatialVelocity = kuVec6(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
		// A load of 1000 times the mass along -z gives the bodies weight, so the auxiliary rows
		// have something to carry.
		body->GetCurrent()->externalForce = kuVec6(0, 0, -1000 * body->GetMass(), 0, 0, 0);
		f.figure->AddBody(body);
		f.bodies.push_back(body);
	}
	auto add = [&](const char* name, int b1, int b2, int n, bool primary) {
		RowsConstraint* c = new RowsConstraint(name, f.bodies[b1], b2 >= 0 ? f.bodies[b2] : nullptr, n, primary);
		RandomRows(rng, c->Jac1(), 1.0f);
		if (b2 >= 0) {
			RandomRows(rng, c->Jac2(), -1.0f);
		}
		f.figure->AddConstraint(c);
		f.rows.push_back(c);
		return c;
	};
	add("j1", 1, 0, 3, true);
	add("j2", 2, 1, 3, true);
	add("loop", 2, 0, 2, true);
	RowsConstraint* floor = add("floor", 0, -1, 1, false);
	// With a lower bound of 0 the row can push but not pull, like a contact.
	floor->SetBounds(0, 0.0f, kuMath::INFINITY);
	RowsConstraint* other = add("other", 3, 2, 2, false);
	// Only the first row is limited. Each body has a volume of 48 and so a load of 48000, against
	// which 50 is little, so the upper and lower bound checks can come into play.
	other->SetBounds(0, -50.0f, 50.0f);
	return f;
}

// w = J a + c / dt + e x / dt of each auxiliary row after the solve, with the rows' solution x.
struct RowResult {
	double x, w, lo, hi;
};

// Recomputes w from the bodies' total forces instead of asking the solver for it. It must run
// after AuxiliaryForces, when the totals hold the auxiliary part, and before any integration
// changes the velocities.
std::vector<RowResult> AuxiliaryResults(const kuPhysics_AF& figure, double dt) {
	std::vector<RowResult> out;
	for (const kuAFConstraint* c : figure.GetAuxiliaryConstraints()) {
		for (int r = 0; r < c->GetNumRows(); r++) {
			double w = c->GetRhs1()[r] / dt + c->GetRowEpsilon()[r] * c->GetMultiplier()[r] / dt;
			for (int side = 0; side < 2; side++) {
				kuAFBody* body = side == 0 ? c->GetBody1() : c->GetBody2();
				// The world doesn't move, so it adds neither an acceleration nor a second
				// right-hand side.
				if (body == nullptr) {
					continue;
				}
				const kuMatX& j = side == 0 ? c->GetJacobian1() : c->GetJacobian2();
				if (side == 1) {
					w += c->GetRhs2()[r] / dt;
				}
				for (int k = 0; k < 6; k++) {
					double a = body->GetCurrent()->spatialVelocity[k] / dt;
					for (int l = 0; l < 6; l++) {
						a += body->GetInverseWorldSpatialInertia()[k][l] * body->GetTotalForce()[l];
					}
					w += j[r][k] * a;
				}
			}
			out.push_back({c->GetMultiplier()[r], w, c->GetLowerBounds()[r], c->GetUpperBounds()[r]});
		}
	}
	return out;
}

TEST_F(AFSolverTest, AuxiliaryRowsMeetTheirBoundsAndComplementarity) {
	const float dt = 1.0f / 60.0f;
	for (unsigned seed = 1; seed <= 12; seed++) {
		SCOPED_TRACE(seed);
		AuxFigure f = MakeAuxFigure(seed);
		PrimaryStep(*f.figure, dt);
		EXPECT_EQ(Names(f.figure->GetAuxiliaryConstraints()), (std::vector<std::string>{"loop", "floor", "other"}));
		ASSERT_TRUE(f.figure->AuxiliaryForces(dt));
		const std::vector<RowResult> rows = AuxiliaryResults(*f.figure, dt);
		ASSERT_EQ(rows.size(), 5u);
		// The same scaling as in the tree test, here by the largest multiplier.
		double scale = 1.0;
		for (const RowResult& r : rows) {
			scale = std::max({scale, std::fabs(r.x)});
		}
		for (size_t k = 0; k < rows.size(); k++) {
			const RowResult& r = rows[k];
			EXPECT_GE(r.x, r.lo - 1e-4 * scale) << "row " << k;
			EXPECT_LE(r.x, r.hi + 1e-4 * scale) << "row " << k;
			const double tol = 2e-3 * scale;
			// A multiplier at its lower bound may leave w positive, one at its upper bound may
			// leave it negative, and one in between must bring it to zero. For the floor, x = 0
			// with w > 0 means the body is already moving off. An infinite bound is never reached,
			// so such a side drops through to the next test.
			if (r.x <= r.lo + 1e-4 * scale) {
				EXPECT_GE(r.w, -tol) << "row " << k << " at its lower bound";
			} else if (r.x >= r.hi - 1e-4 * scale) {
				EXPECT_LE(r.w, tol) << "row " << k << " at its upper bound";
			} else {
				EXPECT_NEAR(r.w, 0.0, tol) << "row " << k << " between its bounds";
			}
		}
		// the primary rows still hold with the auxiliary forces in
		for (kuAFConstraint* c : f.figure->GetPrimaryConstraints()) {
			for (int r = 0; r < c->GetNumRows(); r++) {
				double w = (c->GetRhs1()[r] + c->GetRhs2()[r]) / dt;
				for (int side = 0; side < 2; side++) {
					kuAFBody* body = side == 0 ? c->GetBody1() : c->GetBody2();
					const kuMatX& j = side == 0 ? c->GetJacobian1() : c->GetJacobian2();
					for (int k = 0; k < 6; k++) {
						double a = body->GetCurrent()->spatialVelocity[k] / dt;
						for (int l = 0; l < 6; l++) {
							a += body->GetInverseWorldSpatialInertia()[k][l] * body->GetTotalForce()[l];
						}
						w += j[r][k] * a;
					}
				}
				EXPECT_NEAR(w, 0.0, 2e-3 * scale) << c->GetName().c_str() << " row " << r;
			}
		}
		for (const kuAFBody* body : f.bodies) {
			// The responses serve only during the solve, so no body may keep a pointer to them
			// after it.
			EXPECT_EQ(body->GetResponses(), nullptr);
		}
	}
}

// Each seed is built twice from scratch, once for each setting, so nothing carries over between
// the two solves. Multipliers and total forces are both compared, since equal multipliers alone
// wouldn't show that they were applied equally.
TEST_F(AFSolverTest, SymmetryGivesTheSameSolution) {
	const float dt = 1.0f / 60.0f;
	for (unsigned seed = 1; seed <= 8; seed++) {
		SCOPED_TRACE(seed);
		std::vector<float> solutions[2];
		for (int sym = 0; sym < 2; sym++) {
			af_useSymmetry.SetBool(sym != 0);
			AuxFigure f = MakeAuxFigure(seed);
			PrimaryStep(*f.figure, dt);
			ASSERT_TRUE(f.figure->AuxiliaryForces(dt));
			for (const kuAFConstraint* c : f.figure->GetAuxiliaryConstraints()) {
				for (int r = 0; r < c->GetNumRows(); r++) {
					solutions[sym].push_back(c->GetMultiplier()[r]);
				}
			}
			for (const kuAFBody* body : f.bodies) {
				for (int k = 0; k < 6; k++) {
					solutions[sym].push_back(body->GetTotalForce()[k]);
				}
			}
		}
		ASSERT_EQ(solutions[0].size(), solutions[1].size());
		for (size_t i = 0; i < solutions[0].size(); i++) {
			// The tolerance is relative for large values and an absolute 0.001 for those below 1,
			// where a relative one would be too strict near zero.
			EXPECT_NEAR(solutions[0][i], solutions[1][i], 1e-3f * std::max(1.0f, std::fabs(solutions[0][i]))) << i;
		}
	}
}

TEST_F(AFSolverTest, BoxRowsFollowTheirSourceRowOfThisStep) {
	const float dt = 1.0f / 60.0f;
	kuPhysics_AF figure;
	kuAFBody* body = MakeBody("crate", kuVec3(2, 2, 2));
	body->GetCurrent()->externalForce = kuVec6(0, 0, -1000, 0, 0, 0);
	body->GetCurrent()->spatialVelocity = kuVec6(40, 0, 0, 0, 0, 0);
	figure.AddBody(body);
	// seven rows before the contact, holding nothing of the crate's slide
	RowsConstraint* spin = new RowsConstraint("spin", body, nullptr, 3, false);
	// Elements 3 to 5 are the angular part. The crate neither turns nor has a torque, so these
	// rows and the idle ones carry about nothing and serve to push the contact away from row 0.
	for (int r = 0; r < 3; r++) {
		spin->Jac1()[r][3 + r] = 1.0f;
	}
	RowsConstraint* idle = new RowsConstraint("idle", body, nullptr, 4, false);
	idle->Jac1()[0][3] = 1.0f;
	idle->Jac1()[1][4] = 1.0f;
	idle->Jac1()[2][5] = 1.0f;
	idle->Jac1()[3][4] = 1.0f;
	RowsConstraint* contact = new RowsConstraint("contact", body, nullptr, 1, false);
	contact->Jac1()[0][2] = 1.0f;
	contact->SetBounds(0, 0.0f, kuMath::INFINITY);
	RowsConstraint* friction = new RowsConstraint("friction", body, nullptr, 1, false);
	friction->Jac1()[0][0] = 1.0f;
	friction->SetBounds(0, -0.5f, 0.5f);
	friction->SetBox(contact, 0, 0);
	figure.AddConstraint(spin);
	figure.AddConstraint(idle);
	figure.AddConstraint(contact);
	figure.AddConstraint(friction);
	PrimaryStep(figure, dt);
	ASSERT_TRUE(figure.AuxiliaryForces(dt));
	// Rows 0 to 2 are spin and 3 to 6 idle, so the contact starts at 7. Had the box row been
	// resolved as 0 without adding this offset, friction would follow a spin row and come out near
	// zero.
	EXPECT_EQ(contact->GetFirstRow(), 7);
	const float normal = contact->GetMultiplier()[0];
	// The downward force is 1000 and there is no vertical speed, so the contact needs just that
	// much to hold.
	EXPECT_NEAR(normal, 1000.0f, 1.0f);
	// the slide is far too fast to stop: friction stands at half the normal force
	EXPECT_NEAR(friction->GetMultiplier()[0], -0.5f * normal, 1e-2f * normal);

	// a source that is not in this step's list, with a stale first row, does not scale the bounds
	RowsConstraint stale("stale", body, nullptr, 1, false);
	stale.SetFirstRow(0);
	friction->SetBox(&stale, 0, 0);
	PrimaryStep(figure, dt);
	ASSERT_TRUE(figure.AuxiliaryForces(dt));
	EXPECT_NEAR(friction->GetMultiplier()[0], -0.5f, 1e-3f);

	// past the rows: none either
	friction->SetBox(contact, 0, 3);
	PrimaryStep(figure, dt);
	ASSERT_TRUE(figure.AuxiliaryForces(dt));
	EXPECT_NEAR(friction->GetMultiplier()[0], -0.5f, 1e-3f);
}

TEST_F(AFSolverTest, ABoxRowOnAPrimaryConstraintIsAnError) {
	kuPhysics_AF figure;
	kuAFBody* a = MakeBody("a", kuVec3(1, 1, 1));
	kuAFBody* b = MakeBody("b", kuVec3(1, 1, 1));
	figure.AddBody(a);
	figure.AddBody(b);
	RowsConstraint* joint = new RowsConstraint("joint", b, a, 3);
	std::mt19937 rng(3);
	RandomRows(rng, joint->Jac1(), 1.0f);
	RandomRows(rng, joint->Jac2(), -1.0f);
	RowsConstraint* friction = new RowsConstraint("friction", b, nullptr, 1, false);
	friction->Jac1()[0][0] = 1.0f;
	friction->SetBox(joint, 0, 0);
	figure.AddConstraint(joint);
	figure.AddConstraint(friction);
	PrimaryStep(figure, 0.01f);
	// The joint is solved in the tree and has no multiplier in the auxiliary system that could
	// scale the friction bounds.
	EXPECT_EQ(Error([&] { figure.AuxiliaryForces(0.01f); }), "cannot reference primary constraints for the box index");
}

TEST_F(AFSolverTest, AFailedSolveAppliesNoAuxiliaryForce) {
	const float dt = 1.0f / 60.0f;
	AuxFigure f = MakeAuxFigure(7);
	PrimaryStep(*f.figure, dt);
	// A good solve first leaves auxiliary forces and responses behind, so the failing step has old
	// values to clear and not just fresh zeros.
	ASSERT_TRUE(f.figure->AuxiliaryForces(dt));

	// a broken right-hand side makes the solver give up
	f.rows[3]->Rhs1()[0] = NAN;
	PrimaryStep(*f.figure, dt);
	// The totals are taken after the primary solve and must come back bit for bit, so a failed
	// solve may not add even a part of its result.
	std::vector<std::vector<float>> primaryTotals;
	for (const kuAFBody* body : f.bodies) {
		primaryTotals.emplace_back(body->GetTotalForce().ToFloatPtr(), body->GetTotalForce().ToFloatPtr() + 6);
	}
	EXPECT_FALSE(f.figure->AuxiliaryForces(dt));
	for (size_t i = 0; i < f.bodies.size(); i++) {
		const kuAFBody* body = f.bodies[i];
		for (int k = 0; k < 6; k++) {
			EXPECT_EQ(body->GetAuxiliaryForce()[k], 0.0f);
			EXPECT_EQ(body->GetTotalForce()[k], primaryTotals[i][k]);
		}
		EXPECT_EQ(body->GetResponses(), nullptr);
		EXPECT_EQ(body->GetNumResponses(), 0);
	}

	// and the next step solves again
	f.rows[3]->Rhs1()[0] = 0.0f;
	PrimaryStep(*f.figure, dt);
	EXPECT_TRUE(f.figure->AuxiliaryForces(dt));
}

// A random tree has no auxiliary rows, so the call must report success and leave every total
// exactly as it was.
TEST_F(AFSolverTest, OnlyPrimaryConstraintsNeedNoLCP) {
	RandomFigure f = MakeRandomTree(4, 6);
	PrimaryStep(*f.figure, 0.01f);
	std::vector<float> before;
	for (const kuAFBody* body : f.bodies) {
		before.insert(before.end(), body->GetTotalForce().ToFloatPtr(), body->GetTotalForce().ToFloatPtr() + 6);
	}
	EXPECT_TRUE(f.figure->AuxiliaryForces(0.01f));
	std::vector<float> after;
	for (const kuAFBody* body : f.bodies) {
		after.insert(after.end(), body->GetTotalForce().ToFloatPtr(), body->GetTotalForce().ToFloatPtr() + 6);
	}
	EXPECT_EQ(before, after);
}

TEST_F(AFSolverTest, AWarmStepAllocatesNothing) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted under the address sanitizer only";
	}
	const float dt = 1.0f / 60.0f;
	for (const bool symmetric : {true, false}) {
		af_useSymmetry.SetBool(symmetric);
		AuxFigure f = MakeAuxFigure(11);
		// The trees are built once, outside the counted step, because the figure's own constraints
		// don't change between steps.
		f.figure->BuildTrees();
		// A constraint that takes part for one step at a time, as a contact would. It lives on the
		// stack, so the figure must have let go of it before the scope ends.
		RowsConstraint frame("frame", f.bodies[1], nullptr, 2, false);
		frame.Jac1()[0][2] = 1.0f;
		frame.Jac1()[1][0] = 1.0f;
		frame.SetBounds(0, 0.0f, kuMath::INFINITY);
		auto step = [&] {
			f.figure->AddFrameConstraint(&frame);
			f.figure->EvaluateBodies();
			f.figure->EvaluateConstraints(dt);
			f.figure->AddFrameConstraints();
			f.figure->PrimaryFactor();
			f.figure->PrimaryForces(dt);
			EXPECT_TRUE(f.figure->AuxiliaryForces(dt));
			// Without this the next call of the lambda would add the same constraint on top of the
			// one still listed.
			f.figure->RemoveFrameConstraints();
		};
		// Two uncounted steps give the buffers time to grow to the size this figure needs; only
		// the third has to manage without allocating.
		step();
		step();
		kuAllocationCounter::Start();
		step();
		const int allocations = kuAllocationCounter::Stop();
		EXPECT_EQ(allocations, 0) << (symmetric ? "symmetric" : "square");
	}
}

}  // namespace

namespace {

// ---- integration --------------------------------------------------------------------------------------

bool Orthonormal(const kuMat3& m, float eps) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (fabsf(m[i] * m[j] - (i == j ? 1.0f : 0.0f)) > eps) {
				return false;
			}
		}
	}
	// The products of the rows would also pass for a mirrored matrix. Its triple product is -1 and
	// not 1, so this line rejects it.
	return fabsf(m[0].Cross(m[1]) * m[2] - 1.0f) <= eps;
}

// One free step by hand: forces, integration, state swap.
void FreeStep(kuPhysics_AF& figure, float dt) {
	figure.BuildTrees();
	figure.EvaluateBodies();
	figure.EvaluateConstraints(dt);
	figure.PrimaryFactor();
	figure.PrimaryForces(dt);
	figure.Evolve(dt);
	figure.SwapStates();
}

TEST_F(AFSolverTest, FreeBodiesFallTurnAndLoseTheirFriction) {
	const float dt = 0.02f;
	kuPhysics_AF figure;
	figure.SetGravity(kuVec3(0, 0, -1000));
	kuAFBody* body = MakeBody("crate", kuVec3(1, 2, 3), 1.0f, kuVec3(5, 6, 7));
	body->SetFriction(0.1f, 0.2f, 0.8f);
	figure.AddBody(body);
	figure.AddGravity();
	const float w = 2.0f;
	body->GetCurrent()->spatialVelocity = kuVec6(10, 0, 0, 0, 0, w);
	FreeStep(figure, dt);
	// the velocity of the step moves the body, the friction comes off after
	const float vz = -1000.0f * dt;
	EXPECT_NEAR(body->GetWorldOrigin().x, 5 + 10 * dt, 1e-4f);
	EXPECT_NEAR(body->GetWorldOrigin().z, 7 + vz * dt, 1e-4f);
	EXPECT_NEAR(body->GetLinearVelocity().x, 10 * 0.9f, 1e-4f);
	EXPECT_NEAR(body->GetLinearVelocity().z, vz * 0.9f, 1e-3f);
	EXPECT_NEAR(body->GetAngularVelocity().z, w * 0.8f, 1e-5f);
	// a positive turn about z takes the x axis towards y
	const kuMat3& axis = body->GetWorldAxis();
	EXPECT_NEAR(axis[0].x, cosf(w * dt), 1e-5f);
	EXPECT_NEAR(axis[0].y, sinf(w * dt), 1e-5f);
	EXPECT_NEAR(axis[1].x, -sinf(w * dt), 1e-5f);
	EXPECT_TRUE(Orthonormal(axis, 1e-5f));

	// gravity is added once per call, into the state the next step uses
	figure.ClearExternalForce();
	// Both states are checked, because a force left in the other one would come back after the
	// next swap.
	EXPECT_EQ(body->GetCurrent()->externalForce, vec6_origin);
	EXPECT_EQ(body->GetNext()->externalForce, vec6_origin);
	figure.AddGravity();
	EXPECT_NEAR(body->GetCurrent()->externalForce[2], -1000.0f * body->GetMass(), 1e-2f);

	const kuVec6 before = body->GetCurrent()->spatialVelocity;
	figure.AddPushVelocity(kuVec6(1, 2, 3, 4, 5, 6));
	EXPECT_EQ(body->GetCurrent()->spatialVelocity, before + kuVec6(1, 2, 3, 4, 5, 6));
}

TEST_F(AFSolverTest, VelocitiesAreHeldToTheirLimitsAndAxesStayOrthonormal) {
	const float dt = 1.0f / 60.0f;
	kuPhysics_AF figure;
	kuAFBody* body = MakeBody("spinner", kuVec3(1, 1, 1), 1.0f, vec3_origin, kuAngles(10, 20, 30));
	// With no linear or angular friction, the velocities read after the step are the limited ones
	// themselves.
	body->SetFriction(0.0f, 0.0f, 0.8f);
	figure.AddBody(body);
	body->GetCurrent()->spatialVelocity = kuVec6(1e5f, 1e5f, 0, 300, -400, 0);
	FreeStep(figure, dt);
	// The limits are distances and angles per step, so dividing by dt gives speeds: a linear limit
	// of 128 at 60 steps a second is 7680, well below the starting speed of about 141000.
	EXPECT_NEAR(body->GetLinearVelocity().Length(), af_maxLinearVelocity.GetFloat() / dt, 1.0f);
	EXPECT_NEAR(body->GetAngularVelocity().Length(), af_maxAngularVelocity.GetFloat() / dt, 1e-2f);
	// Limiting must scale the whole vector. Cutting each component by itself would turn the axis,
	// and 300 to -400 would no longer give -0.75.
	EXPECT_NEAR(body->GetAngularVelocity().x / body->GetAngularVelocity().y, -0.75f, 1e-5f) << "direction kept";
	// Each step multiplies in another small turn, so rounding would slowly skew the axes if they
	// were not brought back to orthonormal.
	for (int i = 0; i < 200; i++) {
		FreeStep(figure, dt);
	}
	EXPECT_TRUE(Orthonormal(body->GetWorldAxis(), 1e-5f));

	// with the limits off nothing is held
	af_maxLinearVelocity.SetFloat(0.0f);
	body->GetCurrent()->spatialVelocity = kuVec6(1e5f, 0, 0, 0, 0, 0);
	FreeStep(figure, dt);
	EXPECT_EQ(body->GetLinearVelocity().x, 1e5f);
	// The fixture doesn't reset this cvar, so the test does it here. Only EXPECT checks stand
	// between the change and this line, so a failure can't skip it.
	af_maxLinearVelocity.SetFloat(128.0f);
}

}  // namespace
