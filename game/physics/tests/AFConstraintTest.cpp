// The constraint base of articulated figures: a new constraint's rows and
// defaults, the forces its multipliers exert, the error correction with its
// clamp, body changes marking the figure, the checks of adding a constraint,
// and a saved type that differs being refused.

#include <gtest/gtest.h>

#include <string>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "tests/support/TestCommon.h"

namespace {

// Checks the constraint base by itself, through a subclass that opens its rows and multipliers to
// the tests. The first three tests use loose constraints: their fresh state, the force read back
// from hand-written rows, and the error correction formula. The next two put constraints into a
// figure and watch its changed mark and the errors raised on adding. The last one saves a
// constraint and restores it into a second one. Bodies and constraints accepted by a figure are
// not deleted here; the loose ones are freed by the test or live on the stack.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// A constraint of a chosen kind and row count whose rows and multipliers a test writes.
class TestConstraint : public kuAFConstraint {
public:
	// A null name keeps the base's default, which the first test reads back as "noname", and both
	// bodies stay unset. The row count passed to InitSize limits which rows the accessors below
	// may index.
	explicit TestConstraint(int rows, constraintType_t kind = CONSTRAINT_INVALID,
	                        const char* constraintName = nullptr) {
		type = kind;
		if (constraintName != nullptr) {
			name = constraintName;
		}
		InitSize(rows);
	}
	// Leaves the type at the base's default and asks for a single row, since the tests of bodies
	// and names do not look at the rows.
	TestConstraint(const char* constraintName, kuAFBody* b1, kuAFBody* b2) {
		name = constraintName;
		body1 = b1;
		body2 = b2;
		InitSize(1);
	}
	kuMatX& Jacobian1() { return J1; }
	kuMatX& Jacobian2() { return J2; }
	kuVecX& Multipliers() { return lm; }
};

// Makes a box of side 2 centred on the origin. The caller owns the body until it is added to a
// figure; the tests that use no figure delete it themselves.
kuAFBody* Body(const char* name) {
	return new kuAFBody(name, new kuClipModel(kuTraceModel(kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)))), 1.0f);
}

TEST(AFConstraint, NewConstraintHasZeroRowsDefaultsAndNoForce) {
	// Both ends count: zero rows must work too, and AF_MAX_CONSTRAINT_ROWS is the largest size for
	// which the fixed-size bounds still have an entry per row.
	for (int rows = 0; rows <= AF_MAX_CONSTRAINT_ROWS; rows++) {
		SCOPED_TRACE(rows);
		TestConstraint c(rows);
		EXPECT_EQ(c.GetType(), CONSTRAINT_INVALID);
		EXPECT_STREQ(c.GetName().c_str(), "noname");
		EXPECT_EQ(c.GetBody1(), nullptr);
		EXPECT_EQ(c.GetBody2(), nullptr);
		EXPECT_EQ(c.GetPhysics(), nullptr);
		EXPECT_EQ(c.GetNumRows(), rows);
		EXPECT_EQ(c.GetJacobian1().GetNumColumns(), 6);
		EXPECT_EQ(c.GetJacobian2().GetNumRows(), rows);
		ASSERT_EQ(c.GetMultiplier().GetSize(), rows);
		ASSERT_EQ(c.GetRhs1().GetSize(), rows);
		ASSERT_EQ(c.GetRhs2().GetSize(), rows);
		for (int r = 0; r < rows; r++) {
			EXPECT_EQ(c.GetMultiplier()[r], 0.0f);
			EXPECT_EQ(c.GetRhs1()[r], 0.0f);
			for (int k = 0; k < 6; k++) {
				EXPECT_EQ(c.GetJacobian1()[r][k], 0.0f);
				EXPECT_EQ(c.GetJacobian2()[r][k], 0.0f);
			}
		}
		// bounds and softness are sized for six rows whatever the count
		ASSERT_EQ(c.GetLowerBounds().GetSize(), AF_MAX_CONSTRAINT_ROWS);
		for (int r = 0; r < AF_MAX_CONSTRAINT_ROWS; r++) {
			EXPECT_EQ(c.GetLowerBounds()[r], -1e30f);
			EXPECT_EQ(c.GetUpperBounds()[r], 1e30f);
			EXPECT_EQ(c.GetRowEpsilon()[r], 1e-7f);
			EXPECT_EQ(c.GetBoxSourceRows()[r], -1);
		}
		EXPECT_EQ(c.GetBoxSource(), nullptr);
		EXPECT_EQ(c.GetFirstRow(), 0);
		EXPECT_FALSE(c.IsPrimaryAllowed() || c.IsPerFrame() || c.HasNoBodyCollision() || c.IsPrimary());
		kuAFBody* a = Body("a");
		// The force starts as ones so that a GetForce that returned without writing would fail.
		// The body is a stranger to this constraint, whose own bodies are both null.
		kuVec6 force(1, 1, 1, 1, 1, 1);
		c.GetForce(a, force);
		EXPECT_EQ(force, vec6_origin);
		delete a;
	}
}

// The force on a body is its transposed Jacobian times the multipliers. For body a the first three
// components are 1 * 2, 2 * -1 and 3 * 0.5, giving 2, -2 and 1.5, and the last three repeat the
// multipliers. For body b the first three change sign, and the rest are zero because J2 was left
// zero there. A body that is neither of the two, or null, gets a zero force, not the previous
// content of f.
TEST(AFConstraint, ForceIsTheTransposedRowsTimesTheMultipliers) {
	kuAFBody* a = Body("a");
	kuAFBody* b = Body("b");
	kuAFBody* other = Body("other");
	TestConstraint c("c", a, b);
	TestConstraint wide(3);
	// rows: J1 row r = (r+1) * e_r and e_(r+3); J2 the negative; multipliers 2, -1, 0.5
	for (int r = 0; r < 3; r++) {
		wide.Jacobian1()[r][r] = static_cast<float>(r + 1);
		wide.Jacobian1()[r][r + 3] = 1.0f;
		wide.Jacobian2()[r][r] = -static_cast<float>(r + 1);
	}
	wide.Multipliers()[0] = 2.0f;
	wide.Multipliers()[1] = -1.0f;
	wide.Multipliers()[2] = 0.5f;
	wide.SetBody1(a);
	wide.SetBody2(b);
	kuVec6 f;
	wide.GetForce(a, f);
	EXPECT_EQ(f, kuVec6(2, -2, 1.5f, 2, -1, 0.5f));
	wide.GetForce(b, f);
	EXPECT_EQ(f, kuVec6(-2, 2, -1.5f, 0, 0, 0));
	wide.GetForce(other, f);
	EXPECT_EQ(f, vec6_origin);
	wide.GetForce(nullptr, f);
	EXPECT_EQ(f, vec6_origin);
	delete a;
	delete b;
	delete other;
}

// The result is -0.5 * error * invTimeStep, held within -256 and 256. An error of 8.5 at 60 gives
// -255, just inside the clamp, while 1000 would give -30000 and comes back as -256. The sign is
// opposite to the error's, so the correction works against it.
TEST(AFConstraint, ErrorCorrectionIsHalfTheErrorPerStepClampedAt256) {
	const struct {
		float error;
		float invTimeStep;
		float rhs;
	} rows[] = {
	    {2.0f, 60.0f, -60.0f},     {-2.0f, 60.0f, 60.0f}, {8.5f, 60.0f, -255.0f},  {1000.0f, 60.0f, -256.0f},
	    {-1000.0f, 60.0f, 256.0f}, {0.0f, 60.0f, 0.0f},   {1e30f, 60.0f, -256.0f}, {0.01f, 1.0f, -0.005f},
	};
	for (const auto& r : rows) {
		EXPECT_EQ(kuAFConstraint::ErrorCorrection(r.error, r.invTimeStep), r.rhs) << r.error << " at " << r.invTimeStep;
	}
}

// The steps build on each other, so their order matters: body2 can become a without both bodies
// being the same because body1 has moved on to c by then. Setting a body that is already in place
// must leave the mark clear, and this holds for null, the world, as well.
TEST(AFConstraint, OnlyAnotherBodyMarksTheFigureChanged) {
	kuPhysics_AF figure;
	kuAFBody* a = Body("a");
	kuAFBody* b = Body("b");
	kuAFBody* c = Body("c");
	figure.AddBody(a);
	figure.AddBody(b);
	figure.AddBody(c);
	TestConstraint* joint = new TestConstraint("joint", a, b);
	figure.AddConstraint(joint);
	EXPECT_EQ(joint->GetPhysics(), &figure);
	EXPECT_TRUE(figure.IsChanged());
	const struct {
		const char* name;
		bool first;
		kuAFBody* body;
		bool changes;
	} steps[] = {
	    {"body1 again", true, a, false},
	    {"body2 again", false, b, false},
	    {"another body1", true, c, true},
	    {"another body2", false, a, true},
	    {"body2 to the world", false, nullptr, true},
	    {"the world again", false, nullptr, false},
	};
	for (const auto& s : steps) {
		SCOPED_TRACE(s.name);
		// Adding the joint set the mark, and so does a step that changes a body; without clearing
		// it here a later step could not show that it changed nothing.
		figure.ClearChanged();
		if (s.first) {
			joint->SetBody1(s.body);
		} else {
			joint->SetBody2(s.body);
		}
		EXPECT_EQ(figure.IsChanged(), s.changes);
		EXPECT_EQ(s.first ? joint->GetBody1() : joint->GetBody2(), s.body);
	}
	// outside a figure nothing is marked
	TestConstraint loose("loose", a, b);
	figure.ClearChanged();
	loose.SetBody1(c);
	EXPECT_FALSE(figure.IsChanged());
}

// Each refused constraint has one thing wrong, apart from the first row: a constraint added twice
// also clashes with its own name, so the check for the same object has to come before the one for
// names. Names are compared without regard to case, as "FIRST" and "FiRsT" show.
TEST(AFConstraint, AddingChecksBodiesAndNames) {
	kuPhysics_AF figure;
	kuAFBody* a = Body("a");
	kuAFBody* b = Body("b");
	figure.AddBody(a);
	figure.AddBody(b);
	kuAFBody* stranger = Body("stranger");
	TestConstraint* first = new TestConstraint("first", a, b);
	figure.AddConstraint(first);
	const struct {
		const char* name;
		TestConstraint* constraint;
		const char* error;
	} rows[] = {
	    {"twice", first, "kuPhysics_AF::AddConstraint: constraint 'first' added twice."},
	    {"same name", new TestConstraint("FIRST", b, a),
	     "kuPhysics_AF::AddConstraint: a constraint with the name 'FIRST' already exists."},
	    {"no body1", new TestConstraint("none", nullptr, a),
	     "kuPhysics_AF::AddConstraint: body1 == NULL on constraint 'none'."},
	    {"foreign body1", new TestConstraint("f1", stranger, a),
	     "kuPhysics_AF::AddConstraint: body1 of constraint 'f1' is not part of the articulated figure."},
	    {"foreign body2", new TestConstraint("f2", a, stranger),
	     "kuPhysics_AF::AddConstraint: body2 of constraint 'f2' is not part of the articulated figure."},
	    {"same bodies", new TestConstraint("same", a, a),
	     "kuPhysics_AF::AddConstraint: body1 and body2 of constraint 'same' are the same."},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		EXPECT_NE(Error([&] { figure.AddConstraint(r.constraint); }).find(r.error), std::string::npos);
		// A refused constraint stays with the caller, so it is freed here. The one named first is
		// in the figure already and must not be deleted.
		if (r.constraint != first) {
			delete r.constraint;
		}
	}
	// None of the refused constraints may have been left in the list.
	EXPECT_EQ(figure.GetNumConstraints(), 1);
	EXPECT_EQ(figure.GetConstraint("FiRsT"), first);
	EXPECT_EQ(figure.GetConstraint("none"), nullptr);
	EXPECT_NE(Error([&] { figure.GetConstraint(1); }).find("no constraint with id 1"), std::string::npos);
	// A null body2 is accepted and means the world, unlike a null body1. The id is the place in
	// the list, so the second constraint gets 1, the id that raised an error just before.
	TestConstraint* world = new TestConstraint("to the world", b, nullptr);
	figure.AddConstraint(world);
	EXPECT_EQ(figure.GetConstraintId(world), 1);
	delete stranger;
}

// Only equality of the two types counts: CONSTRAINT_INVALID is accepted when it was also saved,
// and refused against CONSTRAINT_FRICTION.
TEST(AFConstraint, RestoreRefusesAnotherType) {
	const struct {
		constraintType_t saved;
		constraintType_t restored;
		bool refused;
	} rows[] = {
	    {CONSTRAINT_HINGE, CONSTRAINT_HINGE, false},
	    {CONSTRAINT_INVALID, CONSTRAINT_INVALID, false},
	    {CONSTRAINT_HINGE, CONSTRAINT_CONELIMIT, true},
	    {CONSTRAINT_FRICTION, CONSTRAINT_INVALID, true},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(static_cast<int>(r.saved) * 100 + r.restored);
		TestConstraint saved(1, r.saved, "elbow");
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			// The object list goes ahead of the constraint's own data, matching CreateObjects
			// ahead of Restore on the reading side.
			save.WriteObjectList();
			saved.Save(&save);
		});
		TestConstraint restored(1, r.restored, "elbow");
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		const std::string error = Error([&] { restored.Restore(&restore); });
		if (r.refused) {
			EXPECT_NE(error.find(va("kuAFConstraint::Restore: constraint 'elbow' of type %d was saved as type %d",
			                        r.restored, r.saved)),
			          std::string::npos)
			    << error;
		} else {
			EXPECT_EQ(error, "<no error>");
		}
		EXPECT_EQ(restored.GetType(), r.restored) << "a restore never changes the type";
	}
}

}  // namespace
