// Springs of articulated figures: forces and length rows over a table of
// bodies placed in code against an independent model (tools/af_joint_model.py),
// anchors and centre, the world anchor carried by the figure's moves and its
// master, the save record, and the lines and circles it draws.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/RoomWorld.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

// Builds small articulated figures in code and checks a spring constraint at the stages of its
// life: evaluated, moved with its figure, saved and restored, drawn. The tests place bodies first,
// then add the spring and set its anchors, because the anchors are given as world points and kept
// relative to the bodies. Expected forces and rows come from a Python script fed the same state as
// JSON; the other expectations are worked out by hand. The entity class here serves as figure
// owner and as master. The trace model cache, the message log and gameLocal.gameRenderWorld are
// shared between tests, so they are cleared or reset around use.
class kuSpringProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSpringProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuSpringProbe)
END_CLASS

namespace {

// The initializer does the work: it registers the environment before main runs, and Google Test
// then owns the object. The pointer is just a place to hang that call.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// A spring whose step a test runs.
class TestSpring : public kuAFConstraint_Spring {
public:
	using kuAFConstraint_Spring::Evaluate;
	using kuAFConstraint_Spring::kuAFConstraint_Spring;
};

// One row of the model comparison. The first anchor is the same world point (1, 3, 3) in all rows,
// so a row's spring length is the distance from there to its end.
struct SpringCase {
	const char* name;
	// When false the spring gets a null second body and its far end is a fixed point, of the world
	// or, with master set, of the master's frame.
	bool secondBody;
	bool master;
	kuVec3 end;  // the second anchor in the world
	// A minLength or maxLength of 0 stands for no limit on that side, which is why the "no limits"
	// row may lie about 197 units long.
	float stretch, compress, damping, rest, minLength, maxLength;
	float invTimeStep;
};

const SpringCase SPRINGS[] = {
    {"stretched", true, false, kuVec3(0, 30, 10), 2, 1, 0.5f, 10, 0, 0, 60},
    {"compressed", true, false, kuVec3(0, 4, 2), 1, 3, 0.5f, 20, 0, 0, 60},
    {"no constants: the limits alone", true, false, kuVec3(0, 50, 0), 0, 0, 1, 10, 0, 40, 60},
    {"below the minimum", true, false, kuVec3(0, 3, 0), 1, 1, 1, 10, 8, 0, 60},
    {"above the maximum, clamped", true, false, kuVec3(0, 0, 2000), 1, 1, 1, 10, 0, 100, 60},
    {"to a world point", false, false, kuVec3(5, -20, 0), 1.5f, 1, 2, 4, 0, 10, 30},
    {"to a point of the master", false, true, kuVec3(5, -20, 0), 1.5f, 1, 2, 4, 0, 10, 30},
    {"inside the limits", true, false, kuVec3(0, 20, 0), 1, 1, 1, 10, 5, 30, 60},
    {"no limits", true, false, kuVec3(0, 200, 0), 1, 1, 1, 10, 0, 0, 60},
    {"at rest length", true, false, kuVec3(0, 10, 0), 1, 1, 0, 10, 0, 0, 60},
};

class AFSpringTest : public testing::Test {
protected:
	// Cached trace models and logged messages outlive a test, so both are dropped here to start
	// from a known state.
	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
	}
	void TearDown() override { kuClipModel::ClearTraceModelCache(); }
};

TEST_F(AFSpringTest, ForcesAndRowsFollowTheModel) {
	// The expected numbers come from a Python script, so without an interpreter there is nothing
	// to compare with and the test is skipped, not failed.
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	for (const SpringCase& c : SPRINGS) {
		SCOPED_TRACE(c.name);
		kuPhysics_AF figure;
		// The body is turned and moving on purpose: with no rotation or velocity, a mix-up of
		// frames or a missing damping term could go unnoticed.
		kuAFBody* b1 = Body("b1", kuVec3(1, 2, 3), kuAngles(10, 20, 30), kuVec6(1, 0, 0.5f, 0, 0.2f, 0.1f));
		figure.AddBody(b1);
		kuAFBody* b2 = nullptr;
		if (c.secondBody) {
			// The body's origin is set off from the anchor by (1, 1, 0), so the spring's force
			// acts on a lever arm and the torque part is tested as well.
			b2 = Body("b2", c.end + kuVec3(1, 1, 0), kuAngles(0, -45, 5), kuVec6(-1, 2, 0, 0.3f, 0, 0));
			figure.AddBody(b2);
		}
		TestSpring* spring = new TestSpring("spring", b1, b2);
		figure.AddConstraint(spring);
		spring->SetAnchor(kuVec3(1, 3, 3), c.end);
		spring->SetSpring(c.stretch, c.compress, c.damping, c.rest);
		spring->SetLimit(c.minLength, c.maxLength);
		kuSpringProbe owner;
		kuSpringProbe masterEnt;
		if (c.master) {
			masterEnt.GetPhysics()->SetOrigin(kuVec3(0, 0, 50));
			// With the master at (0, 0, 50) and turned a quarter, the world point (5, -20, 0)
			// becomes (-20, -5, -50) in its frame.
			masterEnt.GetPhysics()->SetAxis(kuAngles(0, 90, 0).ToMat3());
			figure.SetSelf(&owner);
			owner.Bind(&masterEnt, true);
			figure.SetMaster(&masterEnt);  // carries the world point into the master's frame
			figure.PutToRest();
			// owner is declared after figure and so is destroyed before it; this drops the
			// figure's pointer to it in time.
			figure.SetSelf(nullptr);
		}
		// Fetched after the binding above, since it feeds both the model's input and the check
		// that the master takes no force.
		kuAFBody* master = figure.GetMasterBody();
		// Nine significant digits are enough to carry a float through text unchanged, so the model
		// starts from the same values as the spring.
		const std::string json = "{\"body1\": " + BodyJson(b1) + ", \"body2\": " + BodyJson(b2) +
		                         ", \"master\": " + BodyJson(master) + ", \"anchor1\": " + Vec(spring->GetAnchor1()) +
		                         ", \"anchor2\": " + Vec(spring->GetAnchor2()) +
		                         Fmt(", \"stretch\": %.9g, \"compress\": %.9g, \"damping\": %.9g, \"rest\": %.9g, "
		                             "\"min\": %.9g, \"max\": %.9g, \"invTimeStep\": %.9g}",
		                             c.stretch, c.compress, c.damping, c.rest, c.minLength, c.maxLength, c.invTimeStep);
		const std::string want = Shell(Python() + " tools/af_joint_model.py spring '" + json + "'");
		for (kuAFBody* b : {b1, b2}) {
			if (b != nullptr) {
				// The spring's forces are read back from this accumulator, so it must start at
				// zero or earlier forces would be counted as the spring's.
				b->GetCurrent()->externalForce.Zero();
			}
		}
		spring->Evaluate(c.invTimeStep);

		const std::vector<float> force1 = Field(want, "force1");
		const std::vector<float> force2 = Field(want, "force2");
		ASSERT_EQ(force1.size(), 6u) << want;
		// float against double: the tolerance follows the largest component
		float scale1 = 1.0f;
		// Starting from 1 keeps the tolerance from shrinking to nothing when the expected force is
		// zero. A largest component of 400 allows an error of 0.004.
		float scale2 = 1.0f;
		for (int k = 0; k < 6; k++) {
			scale1 = std::max(scale1, fabsf(force1[k]));
			scale2 = std::max(scale2, fabsf(force2[k]));
		}
		for (int k = 0; k < 6; k++) {
			EXPECT_NEAR(b1->GetCurrent()->externalForce[k], force1[k], 1e-5f * scale1) << "body1 force " << k;
			if (b2 != nullptr) {
				EXPECT_NEAR(b2->GetCurrent()->externalForce[k], force2[k], 1e-5f * scale2) << "body2 force " << k;
			}
		}
		if (master != nullptr) {
			EXPECT_EQ(master->GetCurrent()->externalForce, vec6_origin) << "the master body takes no force";
		}
		const int rows = static_cast<int>(Field(want, "rows")[0]);
		ASSERT_EQ(spring->GetNumRows(), rows) << want;
		// A row exists when a length limit is broken; otherwise the spring acts through external
		// forces alone and there are no row values to read.
		if (rows == 1) {
			const std::vector<float> J1 = Field(want, "J1");
			const std::vector<float> J2 = Field(want, "J2");
			for (int k = 0; k < 6; k++) {
				EXPECT_NEAR(spring->GetJacobian1()[0][k], J1[k], 1e-4f * (1.0f + fabsf(J1[k]))) << "J1 " << k;
				EXPECT_NEAR(spring->GetJacobian2()[0][k], J2[k], 1e-4f * (1.0f + fabsf(J2[k]))) << "J2 " << k;
			}
			EXPECT_NEAR(spring->GetRhs1()[0], Field(want, "c1")[0], 1e-3f);
			// The correction is capped at 256. The row ending at z = 2000 overshoots its maximum
			// of 100 by about 1897 and exercises that cap.
			EXPECT_LE(fabsf(spring->GetRhs1()[0]), 256.0f);
			EXPECT_EQ(spring->GetRhs2()[0], 0.0f);
			// Bounds from 0 up to a huge value make the row one-sided: it may drive the length
			// back inside the limit but never hold it at the limit.
			EXPECT_EQ(spring->GetLowerBounds()[0], 0.0f);
			EXPECT_EQ(spring->GetUpperBounds()[0], 1e30f);
			EXPECT_EQ(spring->GetRowEpsilon()[0], 1e-7f);
		}
		EXPECT_FALSE(spring->IsPrimaryAllowed());
		EXPECT_FALSE(spring->IsPerFrame());
	}
}

TEST_F(AFSpringTest, AnchorsAndCentre) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(10, 0, 0), kuAngles(0, 90, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 10, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	kuAFConstraint_Spring* spring = new kuAFConstraint_Spring("spring", b1, b2);
	figure.AddConstraint(spring);
	EXPECT_EQ(spring->GetType(), CONSTRAINT_SPRING);
	EXPECT_STREQ(spring->GetName().c_str(), "spring");
	spring->SetAnchor(kuVec3(10, 1, 0), kuVec3(3, 10, 0));
	// body1 turned a quarter: its y axis is the world's -x
	EXPECT_TRUE(spring->GetAnchor1().Compare(kuVec3(1, 0, 0), 1e-5f)) << spring->GetAnchor1().ToString();
	EXPECT_TRUE(spring->GetAnchor2().Compare(kuVec3(3, 0, 0), 1e-5f));
	// The centre is the midpoint of the anchors in the world: (10, 1, 0) and (3, 10, 0) give (6.5,
	// 5.5, 0).
	kuVec3 center;
	spring->GetCenter(center);
	EXPECT_TRUE(center.Compare(kuVec3(6.5f, 5.5f, 0), 1e-4f)) << center.ToString();
	spring->SetAnchor(kuVec3(4, 4, 4), kuVec3(4, 4, 4));
	spring->GetCenter(center);
	EXPECT_TRUE(center.Compare(kuVec3(4, 4, 4), 1e-4f)) << "coincident anchors: that point";
}

// Compares a spring ending at a world point with one ending on a second body, with world
// constraints locked and unlocked, then follows the world point through binding and release.
TEST_F(AFSpringTest, TheWorldAnchorMovesWithTheFigureUnlessLockedOrJoined) {
	for (bool locked : {false, true}) {
		SCOPED_TRACE(locked);
		kuPhysics_AF figure;
		kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
		kuAFBody* b2 = Body("b2", kuVec3(0, 5, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		figure.AddBody(b2);
		kuAFConstraint_Spring* world = new kuAFConstraint_Spring("world", b1, nullptr);
		kuAFConstraint_Spring* joined = new kuAFConstraint_Spring("joined", b1, b2);
		figure.AddConstraint(world);
		figure.AddConstraint(joined);
		world->SetAnchor(vec3_origin, kuVec3(0, 0, 100));
		// The point is body2's own origin, so its stored anchor is zero and stays zero while the
		// body carries it along.
		joined->SetAnchor(vec3_origin, kuVec3(0, 5, 0));
		figure.LockWorldConstraints(locked);
		figure.Translate(kuVec3(7, 0, 0));
		EXPECT_EQ(world->GetAnchor2(), locked ? kuVec3(0, 0, 100) : kuVec3(7, 0, 100));
		EXPECT_EQ(joined->GetAnchor2(), vec3_origin) << "in body2's frame: untouched";
		// Half a turn about the x direction through (7, 0, 0) takes the moved anchor (7, 0, 100)
		// to (7, 0, -100); the locked one stays at (0, 0, 100).
		figure.Rotate(kuRotation(kuVec3(7, 0, 0), kuVec3(1, 0, 0), 180.0f));
		EXPECT_TRUE(world->GetAnchor2().Compare(locked ? kuVec3(0, 0, 100) : kuVec3(7, 0, -100), 1e-3f))
		    << world->GetAnchor2().ToString();
		EXPECT_EQ(joined->GetAnchor2(), vec3_origin);
	}
	// bound to a master the world point is held in its frame, and the other end still lies where it was
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_Spring* world = new kuAFConstraint_Spring("world", b1, nullptr);
	figure.AddConstraint(world);
	world->SetAnchor(vec3_origin, kuVec3(10, 0, 0));
	kuSpringProbe owner;
	kuSpringProbe master;
	master.SetOrigin(kuVec3(0, 0, 20));
	master.SetAxis(kuAngles(0, 90, 0).ToMat3());
	figure.SetSelf(&owner);
	owner.Bind(&master, true);
	figure.SetMaster(&master);
	figure.PutToRest();
	kuVec3 center;
	world->GetCenter(center);
	// The midpoint of (0, 0, 0) and (10, 0, 0) is unchanged, so binding altered how the anchor is
	// stored, not where it lies.
	EXPECT_TRUE(center.Compare(kuVec3(5, 0, 0), 1e-4f)) << center.ToString();
	// In the master's frame the stored anchor is now (0, -10, -20).
	EXPECT_FALSE(world->GetAnchor2().Compare(kuVec3(10, 0, 0), 1e-3f));
	// Releasing the master must turn the stored anchor back into a world point, or it would jump
	// by the master's transform.
	figure.SetMaster(nullptr);
	EXPECT_TRUE(world->GetAnchor2().Compare(kuVec3(10, 0, 0), 1e-4f));
	figure.PutToRest();
	figure.SetSelf(nullptr);
}

TEST_F(AFSpringTest, SaveRecordRoundTripsAndAnotherKindIsRefused) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(1, 0, 0), kuAngles(0, 30, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_Spring* spring = new kuAFConstraint_Spring("spring", b1, nullptr);
	figure.AddConstraint(spring);
	spring->SetAnchor(kuVec3(2, 0, 0), kuVec3(0, 0, 9));
	spring->SetSpring(1.5f, 2.5f, 0.25f, 6);
	spring->SetLimit(2, 12);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list goes ahead of the record because the reading side calls CreateObjects
		// before Restore.
		save.WriteObjectList();
		spring->Save(&save);
	});
	// the record comes first: the trace models follow when the save closes
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	// Pins down where the constraint's type sits, since the refusal check below patches this same
	// byte. Writing anything more ahead of the record would move it.
	EXPECT_EQ(data[7], CONSTRAINT_SPRING);

	kuAFConstraint_Spring back("spring", b1, nullptr);
	{
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		EXPECT_EQ(Error([&] { back.Restore(&restore); }), "<no error>");
	}
	EXPECT_EQ(back.GetAnchor1(), spring->GetAnchor1());
	EXPECT_EQ(back.GetAnchor2(), kuVec3(0, 0, 9));
	// Rest length and limits are compared through the shapes they draw, by recording both springs
	// into separate worlds.
	kuRecordingWorld drawnA;
	kuRecordingWorld drawnB;
	gameLocal.gameRenderWorld = &drawnA;
	spring->DebugDraw();
	gameLocal.gameRenderWorld = &drawnB;
	back.DebugDraw();
	gameLocal.gameRenderWorld = nullptr;
	EXPECT_EQ(drawnA.log, drawnB.log) << "the same constants draw the same";

	// a cone limit's record where the spring's was
	kuAFConstraint_Spring other("spring", b1, nullptr);
	// The bytes are copied because data points into the buffer of files.state, which SetState is
	// about to replace.
	std::vector<unsigned char> bytesIn(data, data + files.state.Length());
	bytesIn[7] = CONSTRAINT_CONELIMIT;
	files.SetState(bytesIn);
	kuRestoreGame refused = files.Reader();
	refused.CreateObjects();
	EXPECT_NE(Error([&] { other.Restore(&refused); }).find("constraint 'spring' of type 10 was saved as type 13"),
	          std::string::npos);
}

TEST_F(AFSpringTest, DrawsItsLineRestLengthAndLimits) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_Spring* spring = new kuAFConstraint_Spring("spring", b1, nullptr);
	figure.AddConstraint(spring);
	spring->SetAnchor(kuVec3(0, 0, 0), kuVec3(10, 0, 0));
	const char* const green = "0 1 0 1";
	const char* const white = "1 1 1 1";
	// The anchors are 10 apart with their midpoint at x = 5, and lengths are drawn centred there.
	// Rest length 4 puts circles at 7 and 3; 16 puts them at 13 and -3, with lines joining them to
	// the anchors. Limits 6 and 20 give 8 and 2, then 15 and -5.
	const struct {
		const char* name;
		float rest, minLength, maxLength;
		std::vector<std::string> drawn;
	} rows[] = {
	    {"longer than at rest",
	     4,
	     0,
	     0,
	     {Fmt("line %s 0 0 0 10 0 0", green), Fmt("circle %s 7 0 0 1 0 0 1 10", white),
	      Fmt("circle %s 3 0 0 1 0 0 1 10", white)}},
	    {"shorter than at rest: the rest length stays visible",
	     16,
	     0,
	     0,
	     {Fmt("line %s 0 0 0 10 0 0", green), Fmt("circle %s 13 0 0 1 0 0 1 10", white),
	      Fmt("circle %s -3 0 0 1 0 0 1 10", white), Fmt("line %s 10 0 0 13 0 0", white),
	      Fmt("line %s 0 0 0 -3 0 0", white)}},
	    {"with both limits",
	     10,
	     6,
	     20,
	     {Fmt("line %s 0 0 0 10 0 0", green), Fmt("circle %s 10 0 0 1 0 0 1 10", white),
	      Fmt("circle %s 0 0 0 1 0 0 1 10", white), "circle 0 0 1 1 8 0 0 1 0 0 2 10",
	      "circle 0 0 1 1 2 0 0 1 0 0 2 10", "circle 1 0 0 1 15 0 0 1 0 0 2 10", "circle 1 0 0 1 -5 0 0 1 0 0 2 10"}},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		spring->SetSpring(1, 1, 1, r.rest);
		spring->SetLimit(r.minLength, r.maxLength);
		kuRecordingWorld world;
		gameLocal.gameRenderWorld = &world;
		spring->DebugDraw();
		// The recorder is local to this pass, so the global pointer must not outlive it.
		gameLocal.gameRenderWorld = nullptr;
		// Whole logs are compared, so the order of the draw calls matters as well as their
		// content.
		EXPECT_EQ(world.log, r.drawn);
	}
}

TEST_F(AFSpringTest, TheFigureRecordWithASpringReadsToItsEnd) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(1, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(1, 8, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	kuAFConstraint_Spring* spring = new kuAFConstraint_Spring("spring", b1, b2);
	figure.AddConstraint(spring);
	spring->SetAnchor(kuVec3(2, 0, 0), kuVec3(1, 9.5f, 0));
	spring->SetSpring(1.5f, 2.5f, 0.25f, 6);
	spring->SetLimit(2, 12);
	std::string out;
	// A fatal assertion inside a helper leaves just the helper; this wrapper makes it end the test
	// too, before out is examined.
	ASSERT_NO_FATAL_FAILURE(ReadFigureRecord(figure, "spring", &out));
	// Anchors appear in body frames: (2, 0, 0) less (1, 0, 0) is 1 0 0, and (1, 9.5, 0) less (1,
	// 8, 0) is 0 1.5 0. The spring constants, rest length and limits follow in the order they were
	// set.
	EXPECT_NE(out.find("constraints 10\nspring 1 0 0 | 0 1.5 0 | 1.5 2.5 0.25 6 2 12\n"), std::string::npos) << out;
	// The closing line shows that the reader stayed in step after the spring; a record of the
	// wrong size would shift whatever follows it.
	EXPECT_NE(out.find("\nend\n"), std::string::npos) << out;
}

}  // namespace
