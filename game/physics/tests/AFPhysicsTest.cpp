// The articulated figure's physics object over 1- to 3-body figures built in
// code: masses, contents, clip masks and bounds; impulses about the threshold
// and past the cap; moving with and without locked world constraints; a
// master bound and released; pushes and saved states; clip queries against a
// floor box; snapshots decoded by tools/gamenet.py; save records read by
// tools/read_savegame.py and restores refused when the figure changed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cm/CollisionModel.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/physics/tests/FloorMap.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "kulib/MapFile.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Quat.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

// The owner of a figure, or a floor or master beside it.
class kuAFProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuAFProbe)
END_CLASS

namespace {

// GoogleTest takes ownership of a registered environment and deletes it itself, so the bare new is
// right. Registering from the initializer of a namespace-scope constant makes sure it happens
// before main starts the run; the pointer itself is not needed again.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// Compares component by component with an absolute tolerance, so a failure names the axis that is
// off and prints both vectors. An eps of 0 demands equal values, which the snapshot tests use for
// origins sent as full floats.
void ExpectVec(const kuVec3& got, const kuVec3& want, float eps = 1e-3f) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got[i], want[i], eps) << "component " << i << ": " << got.ToString(4) << " vs " << want.ToString(4);
	}
}

// Checks the three rows as vectors. The default tolerance is ten times tighter than for positions
// because entries of a rotation lie between -1 and 1.
void ExpectMat(const kuMat3& got, const kuMat3& want, float eps = 1e-4f) {
	for (int r = 0; r < 3; r++) {
		ExpectVec(got[r], want[r], eps);
	}
}

// Dots a world direction with the rows of the axis, which undoes `v * axis`. With rows (0,1,0),
// (-1,0,0), (0,0,1) the world vector (10,0,0) becomes (0,-10,0). Only directions or offsets go in:
// subtract the frame's origin first.
kuVec3 ToBody(const kuMat3& axis, const kuVec3& w) {
	return kuVec3(axis[0] * w, axis[1] * w, axis[2] * w);
}

// A constraint holding a world anchor when it has no second body.
class AnchorConstraint : public kuAFConstraint {
public:
	// Read directly by the tests to see whether a move reached the constraint. It is a world point
	// while body2 is null; binding the figure to a master re-expresses it in the master's frame.
	// With two bodies it is only a marker value that has to stay put.
	kuVec3 anchor;
	// Fills in the base class fields directly. The bodies are borrowed from the figure, and a null
	// b2 ties b1 to the world. The kind matters only to the save tests, where the type is written
	// to the record and compared on restore.
	AnchorConstraint(const char* constraintName, kuAFBody* b1, kuAFBody* b2, const kuVec3& worldAnchor,
	                 constraintType_t kind = CONSTRAINT_INVALID)
	    : anchor(worldAnchor) {
		name = constraintName;
		body1 = b1;
		body2 = b2;
		type = kind;
		InitSize(3);
	}
	// With two bodies the joint travels along with them, so shifting it as well would count the
	// move twice. Only an anchor in the world has to be carried.
	void Translate(const kuVec3& translation) override {
		if (body2 == nullptr) {
			anchor += translation;
		}
	}
	// The rotation is applied to the point about the rotation's own origin, so an anchor lying on
	// the axis stays where it is. A half turn about the x axis through the world origin takes
	// (10,0,100) to (10,0,-100).
	void Rotate(const kuRotation& rotation) override {
		if (body2 == nullptr) {
			anchor = rotation * anchor;
		}
	}
};

// A friction part that counts its passes.
class CountingConstraint : public kuAFConstraint {
public:
	// Borrowed: the vector has to outlive the constraint, so a test declares it before the figure
	// that will own the constraint.
	std::vector<std::string>* log;
	// The argument of the latest friction pass, the inverse of the time step in seconds: a step of
	// 0.025 gives 40.
	float invTimeStep = 0.0f;
	CountingConstraint(const char* constraintName, kuAFBody* b1, std::vector<std::string>* passes) : log(passes) {
		name = constraintName;
		body1 = b1;
		InitSize(1);
	}

protected:
	// Applies no friction at all. It leaves a trace of having been called, and the order of names
	// in the log is the order in which the figure walked its constraints.
	void ApplyFriction(float invStep) override {
		invTimeStep = invStep;
		log->push_back(name.c_str());
	}
};

struct BodySpec {
	const char* name;
	kuVec3 half;
	kuVec3 origin;
	kuAngles angles;
	float density;
	// The three specs use different bits, so a union such as pelvis | torso shows which bodies
	// contributed to it.
	int contents;
};

const BodySpec PELVIS = {"pelvis", kuVec3(4, 4, 2), kuVec3(0, 0, 40), kuAngles(0, 0, 0), 1.0f, 1};
const BodySpec TORSO = {"torso", kuVec3(3, 5, 8), kuVec3(0, 2, 54), kuAngles(10, 90, 0), 2.0f, 0x100};
const BodySpec HEAD = {"head", kuVec3(2, 2, 2), kuVec3(1, 0, 66), kuAngles(0, -30, 20), 0.5f, 0x200};

// Returns a body the caller owns until a figure has accepted it. Origin and axis are set here,
// before the body joins a figure and is linked, so the clip model starts in the right place.
kuAFBody* MakeBody(const BodySpec& s) {
	kuAFBody* body = new kuAFBody(s.name, new kuClipModel(kuTraceModel(kuBounds(-s.half, s.half))), s.density);
	body->SetWorldOrigin(s.origin);
	body->SetWorldAxis(s.angles.ToMat3());
	return body;
}

// The figure of the bodies, owned by owner (none: no owner) and linked for it.
std::unique_ptr<kuPhysics_AF> Figure(const std::vector<BodySpec>& specs, kuEntity* owner = nullptr) {
	auto figure = std::make_unique<kuPhysics_AF>();
	figure->SetSelf(owner);
	// A round value that makes weights easy to work out: a body of mass 256 is pulled with a force
	// of -256000 along z.
	figure->SetGravity(kuVec3(0, 0, -1000));
	for (const BodySpec& s : specs) {
		// the figure owns a body only once it is added
		std::unique_ptr<kuAFBody> body(MakeBody(s));
		// AddBody can raise an error, for instance over a duplicate name, so the unique_ptr keeps
		// hold of the body until the call has returned. Its result is the body's number, which
		// SetContents needs.
		const int id = figure->AddBody(body.get());
		body.release();
		figure->SetContents(s.contents, id);
	}
	// Linked last, once the owner is set and the bodies stand in their places, because the clip
	// models are entered in the world for that owner and at those positions.
	figure->LinkClip();
	return figure;
}

class AFPhysicsTest : public testing::Test {
protected:
	// Owners and masters made by a test. Holding them by pointer keeps the addresses given out by
	// Entity() valid when the vector grows. Figures are locals of the test body, so they are gone
	// before TearDown deletes the entities they point to.
	std::vector<std::unique_ptr<kuAFProbe>> entities;

	// Starts from an empty trace model cache, a fresh clip world and no recorded warnings, so
	// counts and messages come from the test at hand. The fixed time gives the rest times a known
	// start.
	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		gameLocal.clip.Init();
		gameLocal.time = 1000;
		testCommon.Clear();
	}
	// The entities go first, while the clip world still stands; the trace model cache is emptied
	// last, after the clip world has been shut down.
	void TearDown() override {
		entities.clear();
		gameLocal.clip.Shutdown();
		kuClipModel::ClearTraceModelCache();
	}
	kuAFProbe* Entity() {
		entities.push_back(std::make_unique<kuAFProbe>());
		gameLocal.RegisterEntity(entities.back().get(), -1, kuDict());
		return entities.back().get();
	}
};

// ---- construction, masses, contents and bounds -------------------------------------------------------

TEST_F(AFPhysicsTest, NewFigureHasItsDefaults) {
	kuPhysics_AF figure;
	EXPECT_FLOAT_EQ(figure.GetDefaultLinearFriction(), 0.005f);
	EXPECT_FLOAT_EQ(figure.GetDefaultAngularFriction(), 0.005f);
	EXPECT_FLOAT_EQ(figure.GetDefaultContactFriction(), 0.8f);
	EXPECT_FLOAT_EQ(figure.GetBouncyness(), 0.4f);
	// -1 stands for no forced total, as opposed to a real mass set through SetMass with the id -1.
	EXPECT_EQ(figure.GetForcedTotalMass(), -1.0f);
	EXPECT_EQ(figure.GetImpulseThreshold(), 500.0f);
	EXPECT_TRUE(figure.IsChanged());
	EXPECT_FALSE(figure.IsAtRest());
	// The rest time doubles as the flag: -1 means awake, otherwise it is the game time at which
	// the figure came to rest.
	EXPECT_EQ(figure.GetRestStartTime(), -1);
	EXPECT_EQ(figure.GetCurrentState().pushVelocity, vec6_origin);
	EXPECT_EQ(figure.GetSavedState().atRest, -1);
	EXPECT_EQ(figure.GetMasterBody(), nullptr);
	EXPECT_TRUE(figure.IsPushable());
	EXPECT_EQ(figure.GetNumBodies(), 0);
	// These queries answer an id without a body with a neutral value (0, the origin, identity,
	// empty bounds, null), unlike GetBody by number, which raises an error.
	EXPECT_EQ(figure.GetMass(-1), 0.0f);
	EXPECT_EQ(figure.GetContents(-1), 0);
	EXPECT_EQ(figure.GetOrigin(0), vec3_origin);
	EXPECT_EQ(figure.GetAxis(0), mat3_identity);
	EXPECT_EQ(figure.GetBounds(-1), bounds_zero);
	EXPECT_EQ(figure.GetAbsBounds(-1), bounds_zero);
	EXPECT_EQ(figure.GetClipModel(0), nullptr);
	EXPECT_EQ(figure.GetTime(), gameLocal.time);
	EXPECT_FLOAT_EQ(figure.GetJointFrictionScale(), 1.0f);
	EXPECT_FLOAT_EQ(figure.GetContactFrictionScale(), 1.0f);
	// Left uninitialized on purpose: a count of 0 says that no entry may be read.
	kuAFConstraint_Contact* found[4];
	EXPECT_EQ(figure.GetBodyContactConstraints(0, found, 4), 0);
}

TEST_F(AFPhysicsTest, MassesContentsMasksAndBoundsOfOneToThreeBodies) {
	const std::vector<std::vector<BodySpec>> figures = {{PELVIS}, {PELVIS, TORSO}, {PELVIS, TORSO, HEAD}};
	for (const auto& specs : figures) {
		SCOPED_TRACE(specs.size());
		kuAFProbe* owner = Entity();
		auto figure = std::make_unique<kuPhysics_AF>();
		figure->SetSelf(owner);
		// The mask, frictions and bouncyness are set before bodies are added, because AddBody
		// passes them on to bodies that have no values of their own. Body 1 sets its own first and
		// has to keep them, as the checks further down show.
		figure->SetClipMask(0x31);
		figure->SetDefaultFriction(0.1f, 0.2f, 0.3f);
		figure->SetBouncyness(0.25f);
		float total = 0.0f;
		int contents = 0;
		for (size_t i = 0; i < specs.size(); i++) {
			kuAFBody* body = MakeBody(specs[i]);
			if (i == 1) {
				body->SetClipMask(0x4);  // its own: kept
				body->SetFriction(0.5f, 0.5f, 2.0f);
				body->SetBouncyness(0.9f);
			}
			EXPECT_EQ(figure->AddBody(body), static_cast<int>(i));
			EXPECT_EQ(body->GetClipModel()->GetId(), static_cast<int>(i));
			figure->SetContents(specs[i].contents, static_cast<int>(i));
			total += body->GetMass();
			contents |= specs[i].contents;
			// Full box volume from half extents: (2x)(2y)(2z) = 8xyz, so the pelvis gives 4*4*2*8
			// = 256. The tolerance scales with the volume because the mass is a rounded float.
			const float h = specs[i].half.x * specs[i].half.y * specs[i].half.z * 8.0f;
			EXPECT_NEAR(figure->GetMass(static_cast<int>(i)), h * specs[i].density, h * 1e-5f);
		}
		figure->LinkClip();
		EXPECT_NEAR(figure->GetMass(-1), total, total * 1e-5f);
		// A number past the last body is treated like -1 and yields the total, not zero and not an
		// error.
		EXPECT_EQ(figure->GetMass(99), figure->GetMass(-1));
		EXPECT_EQ(figure->GetContents(-1), contents);
		EXPECT_EQ(figure->GetNumClipModels(), static_cast<int>(specs.size()));
		for (int i = 0; i < figure->GetNumBodies(); i++) {
			const kuAFBody* body = figure->GetBody(i);
			EXPECT_EQ(body->GetClipMask(), i == 1 ? 0x4 : 0x31) << i;
			EXPECT_FLOAT_EQ(body->GetLinearFriction(), i == 1 ? 0.5f : 0.1f) << i;
			EXPECT_FLOAT_EQ(body->GetContactFriction(), i == 1 ? 2.0f : 0.3f) << i;
			EXPECT_FLOAT_EQ(body->GetBouncyness(), i == 1 ? 0.9f : 0.25f) << i;
			EXPECT_EQ(figure->GetClipModel(i), body->GetClipModel());
			EXPECT_EQ(figure->GetBounds(i), body->GetClipModel()->GetBounds());
			EXPECT_EQ(figure->GetAbsBounds(i), body->GetClipModel()->GetAbsBounds());
		}

		// the whole figure's bounds: every corner taken into body 0's frame
		const kuAFBody* root = figure->GetBody(0);
		// Worked out here independently of the figure: body corner to world, then into the frame
		// of body 0, then into one box. Transforming only the two extreme corners would give the
		// wrong box for the turned torso and head.
		kuBounds want;
		want.Clear();
		kuBounds abs;
		abs.Clear();
		for (int i = 0; i < figure->GetNumBodies(); i++) {
			const kuAFBody* body = figure->GetBody(i);
			const kuBounds& local = body->GetClipModel()->GetBounds();
			for (int c = 0; c < 8; c++) {
				// The bits of c choose min or max for each axis: bit 0 for x, bit 1 for y, bit 2
				// for z. So c = 5 (binary 101) is the corner with max x, min y and max z, and 0 to
				// 7 visits the eight corners once.
				const kuVec3 corner(local[c & 1].x, local[(c >> 1) & 1].y, local[(c >> 2) & 1].z);
				// A row vector times the axis turns body coordinates into world ones; ToBody on
				// the next line goes the other way for the root body.
				const kuVec3 world = body->GetWorldOrigin() + corner * body->GetWorldAxis();
				want.AddPoint(ToBody(root->GetWorldAxis(), world - root->GetWorldOrigin()));
			}
			// World bounds share one frame already, so their union needs no corner work and is
			// compared exactly.
			abs.AddBounds(body->GetClipModel()->GetAbsBounds());
		}
		const kuBounds got = figure->GetBounds(-1);
		ExpectVec(got[0], want[0]);
		ExpectVec(got[1], want[1]);
		EXPECT_EQ(figure->GetAbsBounds(-1), abs);
		EXPECT_EQ(figure->ComputeBounds(-1), got);

		// With the id -1 the contents go to the whole figure, so the combined value drops to 0.
		figure->SetContents(0, -1);
		EXPECT_EQ(figure->GetContents(-1), 0);
	}
}

// SetMass with a body number leaves the forced total at -1, while the id -1 stores it. Both raise
// the changed flag, which is cleared in between so that the second check is not satisfied by the
// first call.
TEST_F(AFPhysicsTest, SetMassForcesTheTotalOnlyForTheWholeFigure) {
	auto figure = Figure({PELVIS, TORSO, HEAD});
	figure->ClearChanged();
	figure->SetMass(80.0f, 0);
	EXPECT_EQ(figure->GetForcedTotalMass(), -1.0f);
	EXPECT_TRUE(figure->IsChanged());
	figure->ClearChanged();
	figure->SetMass(80.0f, -1);
	EXPECT_EQ(figure->GetForcedTotalMass(), 80.0f);
	EXPECT_TRUE(figure->IsChanged());
}

// Each thread's record of the whole figure's bounds is its own, so parallel jobs cannot overwrite each other's.
TEST_F(AFPhysicsTest, WholeFigureBoundsAreNotSharedBetweenThreads) {
	auto small = Figure({PELVIS, HEAD});
	auto large = Figure({TORSO, PELVIS});
	// Kept as a reference into this thread's record on purpose. The expected value is taken by
	// value from ComputeBounds, so it cannot change together with the record it is compared
	// against.
	const kuBounds& mine = small->GetBounds(-1);
	const kuBounds want = small->ComputeBounds(-1);
	kuBounds theirs;
	// The result is copied inside the thread, since that thread's record does not outlive it.
	// Joining before the comparisons orders the write to `theirs` before the reads.
	std::thread other([&] { theirs = large->GetBounds(-1); });
	other.join();
	EXPECT_EQ(mine, want) << "another thread's query left this one alone";
	EXPECT_EQ(theirs, large->ComputeBounds(-1));
	// Without this the test would prove nothing: if both figures had equal bounds, an overwritten
	// record would go unnoticed.
	EXPECT_NE(theirs, want);
}

// ---- bodies and constraints of the figure ---------------------------------------------------------

TEST_F(AFPhysicsTest, BodiesAreCheckedFoundSwappedAndDeletedWithTheirConstraints) {
	auto figure = Figure({PELVIS, TORSO, HEAD});
	kuAFBody* pelvis = figure->GetBody(0);
	kuAFBody* torso = figure->GetBody(1);
	kuAFBody* head = figure->GetBody(2);
	// Names are matched without regard to case, for bodies and further down for constraints. An
	// unknown name gives null, whereas a number out of range raises an error.
	EXPECT_EQ(figure->GetBody("TORSO"), torso);
	EXPECT_EQ(figure->GetBody("tail"), nullptr);
	EXPECT_NE(Error([&] { figure->GetBody(3); }).find("GetBody: no body with id 3 exists"), std::string::npos);
	EXPECT_NE(Error([&] { figure->GetBody(-1); }).find("no body with id -1"), std::string::npos);
	EXPECT_EQ(figure->GetBodyId(head), 2);
	EXPECT_EQ(figure->GetBodyId("Head"), 2);
	kuAFBody stranger;
	EXPECT_NE(Error([&] { figure->GetBodyId(&stranger); }).find("is not part of the articulated figure"),
	          std::string::npos);

	// A refused body stays with the caller, which is why the twin and the shapeless body are
	// deleted by hand afterwards. Refused are the same body twice, a second body of an existing
	// name, and a body without a clip model.
	EXPECT_NE(Error([&] { figure->AddBody(torso); }).find("kuPhysics_AF::AddBody: body 'torso' added twice."),
	          std::string::npos);
	kuAFBody* twin = MakeBody(TORSO);
	EXPECT_NE(Error([&] { figure->AddBody(twin); }).find("a body with the name 'torso' already exists."),
	          std::string::npos);
	delete twin;
	kuAFBody* shapeless = new kuAFBody();
	shapeless->SetName("ghost");
	EXPECT_NE(Error([&] { figure->AddBody(shapeless); }).find("body 'ghost' has no clip model."), std::string::npos);
	delete shapeless;

	// Head and torso share the neck, head and world share the pin, torso and pelvis share the
	// hips. Deleting the head therefore has to take two constraints and leave one, whether the
	// head is first body or stands alone.
	figure->AddConstraint(new AnchorConstraint("hips", torso, pelvis, vec3_origin));
	figure->AddConstraint(new AnchorConstraint("neck", head, torso, vec3_origin));
	figure->AddConstraint(new AnchorConstraint("pin", head, nullptr, vec3_origin));
	// Forcing a number swaps two bodies: head, torso, pelvis after the first call, and the
	// original order again after the second.
	figure->ForceBodyId(head, 0);
	EXPECT_EQ(figure->GetBody(0), head);
	EXPECT_EQ(figure->GetBody(2), pelvis);
	figure->ForceBodyId(head, 2);

	figure->ClearChanged();
	figure->DeleteBody("head");
	EXPECT_TRUE(figure->IsChanged());
	EXPECT_EQ(figure->GetNumBodies(), 2);
	ASSERT_EQ(figure->GetNumConstraints(), 1) << "the neck and the pin went with the head";
	EXPECT_STREQ(figure->GetConstraint(0)->GetName().c_str(), "hips");
	// Body 0 is the pelvis, the second body of the hips, so a constraint goes along with either of
	// its bodies. The torso then becomes number 0, and the id in its clip model has to follow,
	// since that id is how a clip result names a body.
	figure->DeleteBody(0);
	EXPECT_EQ(figure->GetNumConstraints(), 0);
	EXPECT_EQ(figure->GetBody(0), torso);
	EXPECT_EQ(torso->GetClipModel()->GetId(), 0) << "later bodies move down one number";
	// Emptied so that the warning looked for below can only come from the failed delete. An
	// unknown name warns and changes nothing.
	testCommon.Clear();
	figure->DeleteBody("tail");
	EXPECT_EQ(figure->GetNumBodies(), 1);
	EXPECT_FALSE(testCommon.warnings.empty());

	figure->AddConstraint(new AnchorConstraint("a", torso, nullptr, vec3_origin));
	figure->AddConstraint(new AnchorConstraint("b", torso, nullptr, vec3_origin));
	// Deleting "A" removes the constraint named "a", and "b" moves down to index 0.
	figure->DeleteConstraint("A");
	ASSERT_EQ(figure->GetNumConstraints(), 1);
	EXPECT_STREQ(figure->GetConstraint(0)->GetName().c_str(), "b");
	figure->DeleteConstraint(0);
	EXPECT_EQ(figure->GetNumConstraints(), 0);
}

TEST_F(AFPhysicsTest, DefaultFrictionIsIgnoredOutOfRange) {
	kuPhysics_AF figure;
	// Valid values first, then three calls with one value out of range: angular 1.2, linear -0.1
	// and contact 1.5. The defaults have to read 0.1, 0.2 and 0.3 at the end. A single body's own
	// contact friction is less strict; another test sets it to 2.
	figure.SetDefaultFriction(0.1f, 0.2f, 0.3f);
	figure.SetDefaultFriction(0.1f, 1.2f, 0.3f);
	figure.SetDefaultFriction(-0.1f, 0.2f, 0.3f);
	figure.SetDefaultFriction(0.1f, 0.2f, 1.5f);
	EXPECT_FLOAT_EQ(figure.GetDefaultLinearFriction(), 0.1f);
	EXPECT_FLOAT_EQ(figure.GetDefaultAngularFriction(), 0.2f);
	EXPECT_FLOAT_EQ(figure.GetDefaultContactFriction(), 0.3f);
}

TEST_F(AFPhysicsTest, FrictionPassDentsAndScales) {
	// Declared before the figure so that it is destroyed after it: the joint, owned by the figure,
	// holds a pointer to this vector.
	std::vector<std::string> passes;
	auto figure = Figure({PELVIS, TORSO});
	CountingConstraint* joint = new CountingConstraint("joint", figure->GetBody(0), &passes);
	figure->AddConstraint(joint);
	// A frame constraint is only lent to the figure, so it can live on the stack. It is declared
	// after the figure and dies before it, hence the RemoveFrameConstraints at the end of the
	// test.
	CountingConstraint frame("frame", figure->GetBody(1), &passes);
	figure->AddFrameConstraint(&frame);
	EXPECT_EQ(frame.GetPhysics(), figure.get());
	EXPECT_FALSE(figure->GetAuxiliaryConstraints().Num());
	// The step is in seconds and the end time in milliseconds, while the dents below are given in
	// seconds. The step of 0.025 s reaches the constraint as 1 / 0.025 = 40.
	figure->ApplyFriction(0.025f, 1000.0f);
	EXPECT_EQ(passes, std::vector<std::string>{"frame"}) << "only the solver lists are walked; trees are built later";
	EXPECT_FLOAT_EQ(frame.invTimeStep, 40.0f);

	// a dip to 0.2 between 1 s and 2 s: 1 at the edges, 0.2 at the midpoint, 0 (none) outside
	figure->SetJointFrictionDent(0.2f, 1.0f, 2.0f);
	figure->SetContactFrictionDent(0.5f, 0.0f, 4.0f);
	// The scale falls in a straight line to the dent's value at the midpoint and climbs back.
	// Joint at 1250 ms: halfway from 1 s to the midpoint 1.5 s, so 1 - 0.8 * 0.5 = 0.6. Contact,
	// with its midpoint at 2 s: 1 - 0.5 * 1.25 / 2 = 0.6875 at the same time, and 0.5 + 0.5 * 0.5
	// / 2 = 0.625 at 2500 ms, on the way up.
	const struct {
		float endTime;
		float joint;
		float contact;
	} rows[] = {
	    {500.0f, 1.0f, 1.0f - 0.5f * 0.5f / 2.0f},  {1250.0f, 0.6f, 1.0f - 1.25f * 0.5f / 2.0f},
	    {1500.0f, 0.2f, 1.0f - 1.5f * 0.5f / 2.0f}, {1750.0f, 0.6f, 1.0f - 1.75f * 0.5f / 2.0f},
	    {2500.0f, 1.0f, 0.5f + 0.5f * 0.5f / 2.0f},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.endTime);
		figure->ApplyFriction(0.016f, r.endTime);
		// no dent (outside its span) falls back to the default of 1
		EXPECT_NEAR(figure->GetJointFrictionScale(), r.joint, 1e-5f);
		EXPECT_NEAR(figure->GetContactFrictionScale(), r.contact, 1e-5f);
	}
	// At 3 s the joint dent, which ended at 2 s, is over, so the scale set next is the one that is
	// read back.
	figure->ApplyFriction(0.016f, 3000.0f);
	figure->SetJointFrictionScale(0.3f);
	EXPECT_FLOAT_EQ(figure->GetJointFrictionScale(), 0.3f);
	// 4500 ms lies past the end of the contact dent at 4 s, so the variable decides the contact
	// scale. It is global to the program and is put back to 0 for the tests that follow.
	af_contactFrictionScale.SetFloat(0.7f);
	figure->ApplyFriction(0.016f, 4500.0f);
	EXPECT_FLOAT_EQ(figure->GetContactFrictionScale(), 0.7f);
	af_contactFrictionScale.SetFloat(0.0f);

	// The earlier passes logged the frame constraint too, so the log is emptied before checking
	// that a skipped pass adds nothing. 1500 ms is the midpoint of the joint dent: had the dent
	// been worked out, the scale would read 0.2 and not 0.3.
	passes.clear();
	af_skipFriction.SetBool(true);
	figure->ApplyFriction(0.016f, 1500.0f);
	af_skipFriction.SetBool(false);
	EXPECT_TRUE(passes.empty());
	EXPECT_FLOAT_EQ(figure->GetJointFrictionScale(), 0.3f) << "skipped: the dent was not worked out";
	// Has to happen before `frame` leaves scope, otherwise the figure would be destroyed holding a
	// pointer to a dead constraint.
	figure->RemoveFrameConstraints();
	EXPECT_EQ(figure->GetFrameConstraints().Num(), 0);
}

// ---- impulses, forces and rest --------------------------------------------------------------------

TEST_F(AFPhysicsTest, ImpulsesActFromTheThresholdAndAreCapped) {
	// The threshold is the default of 500 and is inclusive: 499 is dropped whole, 500 acts in
	// full. Impulses longer than 100000 are cut to that length and keep their direction.
	const struct {
		const char* name;
		float length;
		bool acts;
		float effective;  // the length whose change it makes
	} rows[] = {
	    {"just below", 499.0f, false, 0.0f},
	    {"at the threshold", 500.0f, true, 500.0f},
	    {"well above", 5000.0f, true, 5000.0f},
	    {"past the cap", 200000.0f, true, 100000.0f},
	};
	// (0.6, 0.8, 0) has length 1, so the row's length is the length of the impulse.
	const kuVec3 dir = kuVec3(3, 4, 0) * 0.2f;
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		auto figure = Figure({PELVIS, TORSO});
		kuAFBody* torso = figure->GetBody(1);
		// Three units above the origin, so a horizontal impulse also turns the body. For the
		// length 500 the impulse is (300, 400, 0) and its moment (0,0,3) x (300,400,0) = (-1200,
		// 900, 0).
		const kuVec3 point = torso->GetWorldOrigin() + kuVec3(0, 0, 3);
		figure->ApplyImpulse(1, point, dir * r.length);
		const kuVec3 linear = figure->GetLinearVelocity(1);
		if (!r.acts) {
			EXPECT_EQ(linear, vec3_origin);
			EXPECT_EQ(figure->GetAngularVelocity(1), vec3_origin);
			continue;
		}
		// Change of velocity is impulse over mass: 500 on the torso of mass 1920 gives about 0.26
		// along dir. Body 0 stays at zero, because an impulse acts on the struck body alone until
		// the constraints are solved.
		ExpectVec(linear, dir * (r.effective * torso->GetInverseMass()), 1e-3f);
		EXPECT_EQ(figure->GetLinearVelocity(0), vec3_origin);
		// the angular impulse is taken from the impulse as given, then capped
		kuVec3 angular = kuVec3(0, 0, 3).Cross(dir * r.length);
		// For the longest row the moment is 3 * 200000 = 600000 and is cut to 100000. Taking it
		// from the already capped impulse would give 300000 first, but the cap hides that
		// difference here.
		if (angular.Length() > 100000.0f) {
			angular *= 100000.0f / angular.Length();
		}
		const kuMat3& axis = torso->GetWorldAxis();
		// The stored inverse inertia belongs to the body's frame. With row-vector axes, Transpose
		// * tensor * axis turns it into the world frame, where the angular impulse is given.
		const kuMat3 invWorld = axis.Transpose() * torso->GetInverseInertiaTensor() * axis;
		ExpectVec(figure->GetAngularVelocity(1), invWorld * angular, 1e-4f);
		EXPECT_FALSE(figure->IsAtRest());
	}
	auto figure = Figure({PELVIS});
	figure->DisableImpact();
	EXPECT_FALSE(figure->IsPushable());
	// 10000 is far above the threshold, so the zero velocity can only be due to the disabled
	// impact. The same switch stops AddForce.
	figure->ApplyImpulse(0, vec3_origin, kuVec3(1e4f, 0, 0));
	figure->AddForce(0, vec3_origin, kuVec3(1e4f, 0, 0));
	EXPECT_EQ(figure->GetLinearVelocity(0), vec3_origin);
	EXPECT_EQ(figure->GetBody(0)->GetCurrent()->externalForce, vec6_origin);
	figure->EnableImpact();
	figure->ApplyImpulse(1, vec3_origin, kuVec3(1e4f, 0, 0));  // no such body
	figure->AddForce(-1, vec3_origin, kuVec3(1e4f, 0, 0));
	EXPECT_EQ(figure->GetBody(0)->GetCurrent()->externalForce, vec6_origin);
	// External force holds the force in its first three parts and the moment in the last three.
	// The offset (0,1,0) crossed with (2,0,0) gives (0,0,-2).
	figure->AddForce(0, PELVIS.origin + kuVec3(0, 1, 0), kuVec3(2, 0, 0));
	EXPECT_EQ(figure->GetBody(0)->GetCurrent()->externalForce, kuVec6(2, 0, 0, 0, 0, -2));
}

TEST_F(AFPhysicsTest, ImpactInfoOfABodyAndOfNone) {
	auto figure = Figure({PELVIS, TORSO});
	figure->SetAngularVelocity(kuVec3(0, 0, 2), 1);
	figure->SetLinearVelocity(kuVec3(1, 0, 0), 1);
	impactInfo_s info;
	// Position is reported relative to the body's origin, and velocity is that of the struck
	// point: (1,0,0) plus (0,0,2) x (1,0,0) = (0,2,0), which makes (1,2,0).
	const kuVec3 point = TORSO.origin + kuVec3(1, 0, 0);
	figure->GetImpactInfo(1, point, &info);
	EXPECT_FLOAT_EQ(info.invMass, 1.0f / figure->GetBody(1)->GetMass());
	ExpectVec(info.position, kuVec3(1, 0, 0));
	ExpectVec(info.velocity, kuVec3(1, 2, 0));
	// For an id without a body the inverse mass is 0, which a collision response reads as
	// immovable, and the velocity is zero.
	figure->GetImpactInfo(5, point, &info);
	EXPECT_EQ(info.invMass, 0.0f);
	EXPECT_EQ(info.velocity, vec3_origin);
	figure->SetLinearVelocity(kuVec3(9, 9, 9), 7);  // out of range: nothing
	EXPECT_EQ(figure->GetLinearVelocity(7), vec3_origin);
}

TEST_F(AFPhysicsTest, RestingFigureWakesWithItsWeightOnce) {
	kuAFProbe* owner = Entity();
	auto figure = Figure({PELVIS, TORSO}, owner);
	// Setting a velocity activates the owner's physics thinking; PutToRest takes the flag away
	// again and zeroes the velocities.
	figure->SetLinearVelocity(kuVec3(5, 0, 0), 0);
	EXPECT_TRUE(owner->thinkFlags & TF_PHYSICS);
	// Moved on from the 1000 of SetUp so that the rest time is seen to come from the clock at the
	// moment of resting.
	gameLocal.time = 2500;
	figure->PutToRest();
	EXPECT_TRUE(figure->IsAtRest());
	EXPECT_EQ(figure->GetRestStartTime(), 2500);
	EXPECT_EQ(figure->GetLinearVelocity(0), vec3_origin);
	EXPECT_FALSE(owner->thinkFlags & TF_PHYSICS);

	// Moving a resting figure wakes it: the owner thinks again, both timers restart at 0, and the
	// bodies receive their weight as external force, -256000 along z for the pelvis.
	figure->Translate(kuVec3(0, 0, 10));
	EXPECT_FALSE(figure->IsAtRest());
	EXPECT_TRUE(owner->thinkFlags & TF_PHYSICS);
	EXPECT_EQ(figure->GetCurrentState().activateTime, 0.0f);
	EXPECT_EQ(figure->GetCurrentState().noMoveTime, 0.0f);
	for (int i = 0; i < 2; i++) {
		const kuAFBody* body = figure->GetBody(i);
		EXPECT_EQ(body->GetCurrent()->externalForce, kuVec6(0, 0, -1000.0f * body->GetMass(), 0, 0, 0));
	}
	// The figure is awake by now. If the weight were added on each activation and not only on the
	// change from rest, it would double here.
	figure->Translate(kuVec3(0, 0, 10));
	EXPECT_EQ(figure->GetBody(0)->GetCurrent()->externalForce,
	          kuVec6(0, 0, -1000.0f * figure->GetBody(0)->GetMass(), 0, 0, 0))
	    << "a moving figure gets no more";
}

// ---- moving the whole figure ----------------------------------------------------------------------

TEST_F(AFPhysicsTest, TranslateAndRotateCarryWorldAnchorsUnlessLocked) {
	for (bool locked : {false, true}) {
		SCOPED_TRACE(locked ? "locked" : "free");
		kuAFProbe* owner = Entity();
		auto figure = Figure({PELVIS, TORSO}, owner);
		// One anchor in the world and one joint between two bodies. The first has to follow the
		// figure unless world constraints are locked; the second stays as given in both passes.
		AnchorConstraint* pin = new AnchorConstraint("pin", figure->GetBody(0), nullptr, kuVec3(0, 0, 100));
		AnchorConstraint* hips = new AnchorConstraint("hips", figure->GetBody(1), figure->GetBody(0), kuVec3(1, 1, 1));
		figure->AddConstraint(pin);
		figure->AddConstraint(hips);
		figure->LockWorldConstraints(locked);
		figure->Translate(kuVec3(10, 0, 0), 1);  // the number is ignored: everything moves
		ExpectVec(figure->GetOrigin(0), PELVIS.origin + kuVec3(10, 0, 0));
		ExpectVec(figure->GetOrigin(1), TORSO.origin + kuVec3(10, 0, 0));
		ExpectVec(figure->GetBody(1)->GetClipModel()->GetOrigin(), TORSO.origin + kuVec3(10, 0, 0));
		ExpectVec(pin->anchor, locked ? kuVec3(0, 0, 100) : kuVec3(10, 0, 100));
		ExpectVec(hips->anchor, kuVec3(1, 1, 1));

		// The turn's axis runs through (10,0,0) along z, where the pelvis and the free pin stand
		// after the translation. The free pin therefore keeps its place here, and the half turn
		// below is what shows that anchors are rotated.
		const kuRotation quarter(kuVec3(10, 0, 0), kuVec3(0, 0, 1), 90.0f);
		figure->Rotate(quarter);
		ExpectVec(figure->GetOrigin(1), quarter * (TORSO.origin + kuVec3(10, 0, 0)));
		EXPECT_NEAR(figure->GetOrigin(1).x, 12.0f, 1e-4f) << "a quarter turn about z takes +y to -x";
		// The turn is multiplied on the right of the body's axis: body to world first, then the
		// turn in the world. The clip model has to end up with the same axis, or later clip
		// queries would use a stale pose.
		ExpectMat(figure->GetAxis(1), TORSO.angles.ToMat3() * quarter.ToMat3());
		ExpectMat(figure->GetBody(1)->GetClipModel()->GetAxis(), figure->GetAxis(1));
		ExpectVec(pin->anchor, locked ? kuVec3(0, 0, 100) : kuVec3(10, 0, 100));
		// About the x axis through the world origin, so z changes sign: the free pin goes from
		// (10,0,100) to (10,0,-100), while the locked one keeps the place it was created with.
		figure->Rotate(kuRotation(kuVec3(0, 0, 0), kuVec3(1, 0, 0), 180.0f));
		ExpectVec(pin->anchor, locked ? kuVec3(0, 0, 100) : kuVec3(10, 0, -100));
	}
}

TEST_F(AFPhysicsTest, PlacingTheFigurePlacesBodyZero) {
	auto figure = Figure({TORSO, PELVIS});
	// The figure moves by the difference between the target and the origin of body 0. From
	// (0,2,54) to (100,0,0) that is (100,-2,-54), so the pelvis lands at (100,-2,-14).
	figure->SetOrigin(kuVec3(100, 0, 0));
	ExpectVec(figure->GetOrigin(0), kuVec3(100, 0, 0));
	ExpectVec(figure->GetOrigin(1), kuVec3(100, 0, 0) + PELVIS.origin - TORSO.origin);
	const kuMat3 target = kuAngles(0, 45, 30).ToMat3();
	// Turns the whole figure about the origin of body 0, which is why that origin is still
	// (100,0,0) afterwards.
	figure->SetAxis(target);
	ExpectMat(figure->GetAxis(0), target);
	ExpectVec(figure->GetOrigin(0), kuVec3(100, 0, 0));
	// body 1 kept its place relative to body 0
	const kuVec3 before = ToBody(TORSO.angles.ToMat3(), PELVIS.origin - TORSO.origin);
	ExpectVec(ToBody(figure->GetAxis(0), figure->GetOrigin(1) - figure->GetOrigin(0)), before);
}

// A chain without links has no body to move: placing, turning and clipping change nothing.
TEST_F(AFPhysicsTest, FigureWithoutBodiesStaysAndHitsNothing) {
	kuPhysics_AF figure;
	figure.SetOrigin(kuVec3(1, 2, 3));
	figure.SetAxis(kuAngles(0, 90, 0).ToMat3());
	EXPECT_EQ(figure.GetOrigin(0), vec3_origin);
	trace_s tr;
	// Preset to 0, the opposite of the expected 1, so a query that returned without filling in the
	// result would be caught. The same is done before the rotation.
	tr.fraction = 0.0f;
	figure.ClipTranslation(tr, kuVec3(0, 0, -100), nullptr);
	EXPECT_EQ(tr.fraction, 1.0f);
	EXPECT_EQ(tr.endPos, vec3_origin);
	tr.fraction = 0.0f;
	figure.ClipRotation(tr, kuRotation(vec3_origin, kuVec3(0, 0, 1), 90), nullptr);
	EXPECT_EQ(tr.fraction, 1.0f);
	EXPECT_EQ(tr.endAxis, mat3_identity);
	EXPECT_EQ(figure.ClipContents(nullptr), 0);
	// With no body 0 there is no movement to take a push velocity from, so it stays zero.
	figure.SetPushed(16);
	EXPECT_EQ(figure.GetPushedLinearVelocity(), vec3_origin);
}

TEST_F(AFPhysicsTest, MasterCarriesWorldAnchorsIntoItsFrameAndBack) {
	kuAFProbe* master = Entity();
	master->SetOrigin(kuVec3(50, -20, 10));
	master->SetAxis(kuAngles(0, 90, 0).ToMat3());
	kuAFProbe* owner = Entity();
	auto figure = Figure({PELVIS, TORSO}, owner);
	AnchorConstraint* pin = new AnchorConstraint("pin", figure->GetBody(0), nullptr, kuVec3(60, -20, 10));
	AnchorConstraint* hips = new AnchorConstraint("hips", figure->GetBody(1), figure->GetBody(0), kuVec3(1, 2, 3));
	figure->AddConstraint(pin);
	figure->AddConstraint(hips);
	owner->Bind(master, true);
	// Put to rest first so that waking through the bind can be seen.
	figure->PutToRest();
	figure->SetMaster(master);
	ASSERT_NE(figure->GetMasterBody(), nullptr);
	EXPECT_FALSE(figure->IsAtRest()) << "binding wakes the figure";
	ExpectVec(figure->GetMasterBody()->GetWorldOrigin(), kuVec3(50, -20, 10));
	ExpectMat(figure->GetMasterBody()->GetWorldAxis(), kuAngles(0, 90, 0).ToMat3());
	// 10 along world x is 10 along the master's -y (its x is world y)
	ExpectVec(pin->anchor, kuVec3(0, -10, 0));
	ExpectVec(hips->anchor, kuVec3(1, 2, 3));
	// A bound figure cannot be pushed, since its master moves it, unless that is forced.
	EXPECT_FALSE(figure->IsPushable());
	figure->SetForcePushable(true);
	EXPECT_TRUE(figure->IsPushable());

	// the master moves: a second bind only refreshes the master body
	master->SetOrigin(kuVec3(0, 0, 0));
	figure->SetMaster(master);
	ExpectVec(figure->GetMasterBody()->GetWorldOrigin(), vec3_origin);
	ExpectVec(pin->anchor, kuVec3(0, -10, 0));
	// Release converts anchors with the master body's latest pose. Without moving the master back
	// and refreshing that pose, the pin would come out at (10,0,0) and not at its old place
	// (60,-20,10).
	master->SetOrigin(kuVec3(50, -20, 10));
	figure->SetMaster(master);

	figure->SetMaster(nullptr);
	EXPECT_EQ(figure->GetMasterBody(), nullptr);
	ExpectVec(pin->anchor, kuVec3(60, -20, 10));
	ExpectVec(hips->anchor, kuVec3(1, 2, 3));
	figure->SetMaster(nullptr);  // nothing to release
	EXPECT_EQ(figure->GetMasterBody(), nullptr);

	// bound again, placing is relative to the master
	figure->SetMaster(master);
	// Taken as an offset in the master's frame: (50,-20,10) plus 5 along z gives (50,-20,15). The
	// identity axis below likewise means the axis of the master, a yaw of 90.
	figure->SetOrigin(kuVec3(0, 0, 5));
	ExpectVec(figure->GetOrigin(0), kuVec3(50, -20, 15));
	figure->SetAxis(mat3_identity);
	ExpectMat(figure->GetAxis(0), kuAngles(0, 90, 0).ToMat3());
	ExpectVec(figure->GetOrigin(0), kuVec3(50, -20, 15));
}

TEST_F(AFPhysicsTest, PushesAndSavedStates) {
	auto figure = Figure({PELVIS, TORSO});
	// The push velocity is the movement since the last saved state over the given time, so this
	// call sets the starting pose.
	figure->SaveState();
	figure->Translate(kuVec3(1.6f, 0, 0));
	// The turn's centre is the pelvis's new origin, so body 0 does not shift any further and the
	// linear push comes from the translation alone: 1.6 units in 16 ms is 100 per second. The 9
	// degrees make 0.157 rad, or about 9.82 rad per second.
	figure->Rotate(kuRotation(PELVIS.origin + kuVec3(1.6f, 0, 0), kuVec3(0, 0, 1), 9.0f));
	figure->SetPushed(16);
	ExpectVec(figure->GetPushedLinearVelocity(), kuVec3(100, 0, 0), 1e-2f);
	// the saved axis turned into the current one by 9 degrees about z, as a velocity with the sign turned
	ExpectVec(figure->GetPushedAngularVelocity(5), kuVec3(0, 0, -9.0f * kuMath::M_DEG2RAD / 0.016f), 1e-3f);
	// Pushes add up, and the saved state is still the old one, so the same 100 is added a second
	// time.
	figure->SetPushed(16);
	ExpectVec(figure->GetPushedLinearVelocity(), kuVec3(200, 0, 0), 2e-2f);

	const kuVec3 moved = figure->GetOrigin(1);
	figure->SetLinearVelocity(kuVec3(3, 0, 0), 1);
	// Saved with velocity 3, then changed in three ways: moved, stopped, put to rest. RestoreState
	// has to undo them exactly, which is why positions are compared with EXPECT_EQ.
	figure->SaveState();
	figure->Translate(kuVec3(0, 50, 0));
	figure->SetLinearVelocity(kuVec3(0, 0, 0), 1);
	figure->PutToRest();
	figure->RestoreState();
	EXPECT_EQ(figure->GetOrigin(1), moved);
	EXPECT_EQ(figure->GetLinearVelocity(1), kuVec3(3, 0, 0));
	EXPECT_FALSE(figure->IsAtRest());
	EXPECT_EQ(figure->GetSavedState().pushVelocity, figure->GetCurrentState().pushVelocity);
}

// ---- clip queries on one floor box -----------------------------------------------------------------

// A world of one floor brush, 16 thick with its top at z = 0.
class AFFloorTest : public AFPhysicsTest {
protected:
	kuMapFile mapFile;
	// The base class sets up the clip world before a map exists, so clip.Init has to run again
	// once the collision map is loaded. A failed ASSERT here makes GoogleTest skip the test body,
	// while TearDown still runs.
	void SetUp() override {
		AFPhysicsTest::SetUp();
		const std::string map = kuFloorMapText("textures/af_floor");
		ASSERT_EQ(fileSystem->WriteFile("maps/af_floor.map", map.data(), static_cast<int>(map.size()), "fs_basepath"),
		          static_cast<int>(map.size()));
		ASSERT_TRUE(mapFile.Parse("maps/af_floor.map"));
		collisionModelManager->LoadMap(&mapFile);
		gameLocal.clip.Init();
	}
	// The base class shuts down entities and clip world first; only then is the collision map they
	// refer to freed.
	void TearDown() override {
		AFPhysicsTest::TearDown();
		collisionModelManager->FreeMap();
	}
};

TEST_F(AFFloorTest, ClipQueriesAgainstAFloorBox) {
	// the same floor as a model of its own
	kuClipModel floor(kuTraceModel(kuBounds(kuVec3(-512, -512, -16), kuVec3(512, 512, 0))));
	kuAFProbe* owner = Entity();
	auto figure = Figure({PELVIS, TORSO}, owner);  // the pelvis's bottom is 38 above the floor
	// A body collides only with contents in its clip mask, so both must include solid for the
	// floor to stop them.
	for (int i = 0; i < 2; i++) {
		figure->GetBody(i)->SetClipMask(CONTENTS_SOLID);
	}
	const float pelvisBottom = PELVIS.origin.z - PELVIS.half.z;
	const float torsoBottom = figure->GetAbsBounds(1)[0].z - vec3_boxEpsilon.z;

	trace_s tr;
	figure->ClipTranslation(tr, kuVec3(0, 0, -100), nullptr);
	// The figure stops where its first body touches. The pelvis's underside is at 38 and the
	// tilted torso's at about 45.6, so a drop of 100 ends at a fraction near 0.38.
	const float lowest = std::min(pelvisBottom, torsoBottom);
	EXPECT_NEAR(tr.fraction, lowest / 100.0f, 0.01f);
	EXPECT_EQ(tr.contact.entityNum, ENTITYNUM_WORLD);
	// The end position reported is that of body 0: its origin comes down from z = 40 to about 2.
	ExpectVec(tr.endPos, PELVIS.origin + kuVec3(0, 0, -100) * tr.fraction);
	ExpectMat(tr.endAxis, mat3_identity);

	figure->ClipTranslation(tr, kuVec3(0, 0, 100), nullptr);
	EXPECT_EQ(tr.fraction, 1.0f) << "nothing above";
	ExpectVec(tr.endPos, PELVIS.origin + kuVec3(0, 0, 100));

	// against the floor alone
	figure->ClipTranslation(tr, kuVec3(0, 0, -100), &floor);
	EXPECT_NEAR(tr.fraction, lowest / 100.0f, 0.01f);

	// a half turn about a point on the floor swings the bodies into it
	const kuRotation swing(kuVec3(0, 0, 0), kuVec3(1, 0, 0), 180.0f);
	figure->ClipRotation(tr, swing, nullptr);
	EXPECT_LT(tr.fraction, 1.0f);
	EXPECT_GT(tr.fraction, 0.0f);
	// The reported end pose is the pose after the part of the turn that fits, so scaling the same
	// rotation by the fraction must reproduce it.
	kuRotation partial = swing;
	partial.Scale(tr.fraction);
	ExpectVec(tr.endPos, partial * PELVIS.origin);
	ExpectMat(tr.endAxis, partial.ToMat3());
	// Spinning in place about the vertical through the pelvis keeps the heights of both bodies, so
	// nothing is hit.
	figure->ClipRotation(tr, kuRotation(PELVIS.origin, kuVec3(0, 0, 1), 90.0f), nullptr);
	EXPECT_EQ(tr.fraction, 1.0f);

	// no entity is passed: the figure's own bodies answer too
	EXPECT_EQ(figure->ClipContents(nullptr), PELVIS.contents | TORSO.contents);
	EXPECT_EQ(figure->ClipContents(&floor), 0);
	// Clearing the bodies' own contents removes their share from the answer, and what is found
	// after this comes from the floor.
	figure->SetContents(0, -1);
	EXPECT_EQ(figure->ClipContents(nullptr), 0);
	figure->Translate(kuVec3(0, 0, -40));  // the pelvis sinks 2 into the floor
	EXPECT_EQ(figure->ClipContents(nullptr), CONTENTS_SOLID);
	EXPECT_NE(figure->ClipContents(&floor), 0);
	figure->DisableClip();
	EXPECT_FALSE(figure->GetBody(0)->GetClipModel()->IsEnabled());
	figure->EnableClip();
	EXPECT_TRUE(figure->GetBody(1)->GetClipModel()->IsEnabled());
	figure->UnlinkClip();
	EXPECT_FALSE(figure->GetBody(1)->GetClipModel()->IsLinked());
	figure->LinkClip();
	EXPECT_TRUE(figure->GetBody(1)->GetClipModel()->IsLinked());
	// Linking again has to enter the model for the owner, since that is how a trace finds the
	// entity it hit.
	EXPECT_EQ(figure->GetBody(1)->GetClipModel()->GetEntity(), owner);
}

// ---- snapshots -------------------------------------------------------------------------------------

// The numbers of a line of JSON, in order, keys left out.
std::vector<float> Numbers(const std::string& json) {
	std::vector<float> out;
	bool inString = false;
	for (const char* p = json.c_str(); *p != 0;) {
		if (*p == '"') {
			inString = !inString;
			p++;
			continue;
		}
		if (!inString && (*p == '-' || (*p >= '0' && *p <= '9'))) {
			char* end = nullptr;
			out.push_back(strtof(p, &end));
			p = end;
			continue;
		}
		p++;
	}
	return out;
}

// Two lowercase digits per byte, so that a snapshot can be passed to the tool as one command line
// argument.
std::string Hex(const byte* data, int size) {
	std::string out;
	for (int i = 0; i < size; i++) {
		out += va("%02x", data[i]);
	}
	return out;
}

// Repeats the three shapes under new names, because a figure refuses two bodies of the same name.
// The name table limits n to 8. Each body is shifted 16 along y from the one before: body 3 is a
// pelvis at (0,48,40).
std::vector<BodySpec> Bodies(int n) {
	std::vector<BodySpec> specs;
	for (int i = 0; i < n; i++) {
		BodySpec s = i % 3 == 0 ? PELVIS : (i % 3 == 1 ? TORSO : HEAD);
		static const char* const names[] = {"body0", "body1", "body2", "body3", "body4", "body5", "body6", "body7"};
		s.name = names[i];
		s.origin += kuVec3(0, 16.0f * i, 0);
		specs.push_back(s);
	}
	return specs;
}

// A figure in motion with a resting time, push velocity and body velocities to send.
void Stir(kuPhysics_AF& figure) {
	// The order counts. PutToRest zeroes velocities, so they are written after it, straight into
	// the state without waking the figure. The zero translation then wakes it, which adds the
	// weight, and only the 0.8 moved after SaveState counts as a push: 0.8 / 0.016 = 50 per
	// second.
	figure.PutToRest();
	for (int i = 0; i < figure.GetNumBodies(); i++) {
		figure.GetBody(i)->GetCurrent()->spatialVelocity = kuVec6(1.5f * (i + 1), -2, 0.25f, 4, -0.5f, 8);
	}
	figure.Translate(kuVec3(0, 0, 0));
	figure.SaveState();
	figure.Translate(kuVec3(0.8f, 0, 0));
	figure.SetPushed(16);
}

TEST_F(AFPhysicsTest, SnapshotFieldsDecodeAndReadBack) {
	const bool python = HavePython();
	for (int n : {1, 2, 5}) {
		SCOPED_TRACE(n);
		auto figure = Figure(Bodies(n));
		Stir(*figure);
		byte buffer[2048];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		figure->WriteToSnapshot(msg);
		// The message only tells how much room is left, so the bits written are the capacity minus
		// that.
		const int bits = msg.GetMaxSize() * 8 - msg.GetRemainingWriteBits();
		// A header of 200 bits (three words, six 16-bit velocities, a count byte) and 288 bits per
		// body (origin and compressed quaternion as full floats, six 16-bit velocities). Two
		// bodies make 776 bits, or 97 bytes.
		EXPECT_EQ(bits, 3 * 32 + 6 * 16 + 8 + n * (6 * 32 + 6 * 16));

		if (python) {
			const std::string json = Shell(Python() + " tools/gamenet.py afsnapshot " + Hex(buffer, msg.GetSize()));
			EXPECT_NE(json.find("\"at_rest\": -1"), std::string::npos) << json;
			EXPECT_NE(json.find(va("\"num_bodies\": %d", n)), std::string::npos) << json;
			EXPECT_NE(json.find("\"complete\": true"), std::string::npos) << json;
			// Velocities travel as 16-bit floats, which are coarse: a push of about 50 arrives as
			// 49.96875, which is 1/32 short.
			EXPECT_NE(json.find("\"push_velocity\": [49.96875, "), std::string::npos) << json;
			EXPECT_NE(json.find("\"bits_left\": 0"), std::string::npos) << json;
			// every body's fields in the tool's (sorted) order: compressed axis, origin, velocity
			const std::vector<float> values = Numbers(json.substr(json.find("\"bodies\"")));
			ASSERT_GE(values.size(), static_cast<size_t>(12 * n)) << json;
			for (int i = 0; i < n; i++) {
				SCOPED_TRACE(i);
				const kuAFBody* body = figure->GetBody(i);
				const kuCQuat q = body->GetWorldAxis().ToCQuat();
				// Twelve numbers per body, so body i starts at 12 * i. Axis and origin are full
				// floats and must match exactly.
				const float* v = &values[static_cast<size_t>(12 * i)];
				EXPECT_EQ(v[0], q.x);
				EXPECT_EQ(v[1], q.y);
				EXPECT_EQ(v[2], q.z);
				for (int k = 0; k < 3; k++) {
					EXPECT_EQ(v[3 + k], body->GetWorldOrigin()[k]);
				}
				for (int k = 0; k < 6; k++) {
					const float want = body->GetCurrent()->spatialVelocity[k];
					// Relative tolerance for the 16-bit floats: a velocity of -2 may be off by
					// about 0.004.
					EXPECT_NEAR(v[6 + k], want, fabsf(want) / 512.0f) << "velocity " << k;
				}
			}
		}

		// a figure of the same bodies reads every field back
		auto peer = Figure(Bodies(n));
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		peer->ReadFromSnapshot(in);
		// Header and bodies both fill whole bytes (200 and 288 bits), so nothing may be left over
		// once the peer has read its message.
		EXPECT_EQ(in.GetRemainingReadBits(), msg.GetSize() * 8 - bits);
		EXPECT_EQ(peer->GetCurrentState().atRest, figure->GetCurrentState().atRest);
		EXPECT_EQ(peer->GetCurrentState().activateTime, figure->GetCurrentState().activateTime);
		EXPECT_NEAR(peer->GetPushedLinearVelocity().x, 50.0f, 0.05f);
		for (int i = 0; i < n; i++) {
			EXPECT_EQ(peer->GetOrigin(i), figure->GetOrigin(i));
			ExpectMat(peer->GetAxis(i), figure->GetAxis(i), 1e-5f);
			// Compared exactly although sent in 16 bits, because values such as 1.5, -2 and 0.25
			// need only a few mantissa bits.
			EXPECT_EQ(peer->GetLinearVelocity(i), figure->GetLinearVelocity(i));
			// The clip model has to be moved along with the state, otherwise the peer would
			// collide at the old place.
			ExpectVec(peer->GetBody(i)->GetClipModel()->GetOrigin(), figure->GetOrigin(i), 0.0f);
		}
	}
}

// A peer's figure of another body count cannot be matched body by body: the state stays as it was.
TEST_F(AFPhysicsTest, SnapshotOfAnotherBodyCountChangesNothing) {
	auto sender = Figure(Bodies(2));
	Stir(*sender);
	byte buffer[1024];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	sender->WriteToSnapshot(msg);

	auto receiver = Figure(Bodies(3));
	receiver->SetLinearVelocity(kuVec3(7, 0, 0), 0);
	// A copy, not a reference, because the read below could change the state it is compared with.
	const AFPState_s before = receiver->GetCurrentState();
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	receiver->ReadFromSnapshot(in);
	EXPECT_EQ(receiver->GetCurrentState().atRest, before.atRest);
	EXPECT_EQ(receiver->GetCurrentState().pushVelocity, before.pushVelocity);
	EXPECT_EQ(receiver->GetLinearVelocity(0), kuVec3(7, 0, 0));
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(receiver->GetOrigin(i), Bodies(3)[i].origin);
	}
	// The count is the last field of the header, so a mismatch is noticed there. The two bodies
	// sent, 2 * 288 = 576 bits, have to remain unread.
	const int headerBits = 3 * 32 + 6 * 16 + 8;
	EXPECT_EQ(in.GetRemainingReadBits(), msg.GetSize() * 8 - headerBits) << "no body was read";
}

// A snapshot cut short (also where a read that did not fit consumed nothing and a later, shorter one
// took the count's place) fills no body with the stream's -1 words: the figure stays as it was.
TEST_F(AFPhysicsTest, CutSnapshotChangesNothing) {
	auto sender = Figure(Bodies(3));
	Stir(*sender);
	byte buffer[1024];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	sender->WriteToSnapshot(msg);
	const int headerBytes = (3 * 32 + 6 * 16 + 8) / 8;
	const int fullBytes = msg.GetSize();

	// the atRest word, noMoveTime, then 24 bits: activateTime does not fit, a velocity and the count 3 do
	const byte shifted[] = {0xff, 0xff, 0xff, 0xf9, 0x0f, 0x00, 0x00, 0x00, 0xdf, 0xff, 0x03};
	// For three bodies the header takes 25 bytes and the whole snapshot 25 + 3 * 36 = 133. The
	// cuts leave 25, 35 and 132 of them, so the count of 3 is readable and matches although body
	// data is lacking.
	const struct {
		const char* name;
		const byte* data;
		int size;
	} rows[] = {
	    {"up to the count", buffer, headerBytes},
	    {"within the first body", buffer, headerBytes + 10},
	    {"one byte short", buffer, fullBytes - 1},
	    {"count read out of place", shifted, static_cast<int>(sizeof(shifted))},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		auto receiver = Figure(Bodies(3));
		receiver->SetLinearVelocity(kuVec3(7, 0, 0), 0);
		const AFPState_s before = receiver->GetCurrentState();
		kuBitMsg in;
		in.InitRead(r.data, r.size);
		receiver->ReadFromSnapshot(in);
		EXPECT_EQ(receiver->GetCurrentState().atRest, before.atRest);
		EXPECT_EQ(receiver->GetCurrentState().noMoveTime, before.noMoveTime);
		EXPECT_EQ(receiver->GetCurrentState().pushVelocity, before.pushVelocity);
		EXPECT_EQ(receiver->GetLinearVelocity(0), kuVec3(7, 0, 0));
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(receiver->GetOrigin(i), Bodies(3)[i].origin);
			// Checked apart from the state: a partial read that had moved only the clip model
			// would otherwise go unseen.
			ExpectVec(receiver->GetBody(i)->GetClipModel()->GetOrigin(), Bodies(3)[i].origin, 0.0f);
		}
	}
}

// Raw floats from a peer that are not numbers keep what the figure had, and a compressed quaternion longer
// than a unit one still gives a rotation.
TEST_F(AFPhysicsTest, SnapshotValuesThatAreNotNumbersAreKept) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct {
		const char* name;
		// In the order they are written: noMoveTime, then activateTime.
		float times[2];
		float body[6];  // origin, compressed quaternion
	} rows[] = {
	    {"nan times", {nan, inf}, {1, 2, 3, 0, 0, 0}},
	    {"nan origin", {0, 0}, {nan, 2, -inf, 0, 0, 0}},
	    {"quaternion too long", {0, 0}, {1, 2, 3, 3, 4, 0}},
	    {"quaternion at the float limit", {0, 0}, {1, 2, 3, 3e38f, -3e38f, 3e38f}},
	    {"quaternion nan", {0, 0}, {1, 2, 3, nan, 0, inf}},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		auto figure = Figure(Bodies(1));
		const AFPState_s before = figure->GetCurrentState();
		const kuVec3 origin = figure->GetOrigin(0);
		const kuMat3 axis = figure->GetAxis(0);
		byte buffer[256];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// Writes by hand the same field order and widths as WriteToSnapshot, since a stirred
		// figure would not produce such values. A change of the format has to be made here too, or
		// the fields would be read out of place.
		msg.WriteLong(-1);
		msg.WriteFloat(r.times[0]);
		msg.WriteFloat(r.times[1]);
		for (int i = 0; i < 6; i++) {
			msg.WriteFloat(0.0f, AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
		}
		msg.WriteByte(1);
		for (float v : r.body) {
			msg.WriteFloat(v);
		}
		for (int i = 0; i < 6; i++) {
			// Six ones as a marker: reading them back as the velocity proves that the body was
			// taken in and not refused as a whole.
			msg.WriteFloat(1.0f, AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
		}
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		figure->ReadFromSnapshot(in);

		const AFPState_s& s = figure->GetCurrentState();
		EXPECT_EQ(s.noMoveTime, std::isfinite(r.times[0]) ? r.times[0] : before.noMoveTime);
		EXPECT_EQ(s.activateTime, std::isfinite(r.times[1]) ? r.times[1] : before.activateTime);
		EXPECT_EQ(figure->GetLinearVelocity(0), kuVec3(1, 1, 1)) << "the body was read";
		for (int i = 0; i < 3; i++) {
			// Decided per component: in the row with the bad origin, x and z keep the figure's
			// values while y becomes 2.
			EXPECT_EQ(figure->GetOrigin(0)[i], std::isfinite(r.body[i]) ? r.body[i] : origin[i]);
		}
		const kuMat3& m = figure->GetAxis(0);
		// Double precision on purpose. The square of 3e38 overflows a float but is about 9e76 as a
		// double, so that row counts as finite: its quaternion is too long but usable, and the old
		// axis need not be kept.
		const double x = r.body[3], y = r.body[4], z = r.body[5];
		const bool kept = !std::isfinite(x * x + y * y + z * z);
		if (kept) {
			ExpectMat(m, axis, 0.0f);
		}
		// Whatever came in, the axis must be a rotation: rows of length 1 and perpendicular to one
		// another. For the quaternion (3,4,0), of length 5, this holds only if it is brought back
		// to unit length first.
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(m[i].Length(), 1.0f, 1e-5f);
			EXPECT_NEAR(m[i] * m[(i + 1) % 3], 0.0f, 1e-5f);
		}
	}
}

// ---- save games ------------------------------------------------------------------------------------

// The figure written as the save game writes objects: listed, then saved through its class chain.
void SaveFigure(const kuPhysics_AF& figure, SaveFiles& files) {
	files.Write([&](kuSaveGame& save) {
		save.AddObject(&figure);
		save.WriteObjectList();
	});
}

// The figure a save test writes: three bodies in motion, a master, a joint and a world pin, settings off
// their defaults. With changed set, the figure a later save would refuse.
struct SaveSubject {
	int bodies = 3;
	constraintType_t jointType = CONSTRAINT_INVALID;  // a record of its type alone
	bool pin = true;
};

// Adds the constraint, which the figure owns once it is in.
void Add(kuPhysics_AF& figure, kuAFConstraint* constraint) {
	// Keeps the constraint from leaking if AddConstraint throws, which the allocation failure
	// sweep provokes.
	std::unique_ptr<kuAFConstraint> owned(constraint);
	figure.AddConstraint(constraint);
	owned.release();
}

// Builds the same figure for saving and for restoring into. The restore compares body count,
// constraint count and constraint types with the record, so this function and the subject together
// stand for the figure's declaration.
std::unique_ptr<kuPhysics_AF> BuildSubject(const SaveSubject& subject) {
	auto figure = Figure(std::vector<BodySpec>(Bodies(subject.bodies)));
	figure->SetClipMask(0x21);
	Add(*figure,
	    new AnchorConstraint("hips", figure->GetBody(1), figure->GetBody(0), kuVec3(1, 2, 3), subject.jointType));
	if (subject.pin) {
		Add(*figure, new AnchorConstraint("pin", figure->GetBody(0), nullptr, kuVec3(0, 0, 90)));
	}
	return figure;
}

// Moves settings off their defaults so that a field lost by save or restore shows up as a
// difference. It needs at least three bodies, because body 2 gets its own friction.
void Stage(kuPhysics_AF& figure) {
	Stir(figure);
	figure.SetDefaultFriction(0.1f, 0.2f, 0.3f);
	figure.SetBouncyness(0.6f);
	figure.SetMass(70.0f, -1);
	figure.SetSuspendSpeed(kuVec2(11, 12), kuVec2(13, 14));
	figure.SetSuspendTolerance(2.0f, 3.0f, 4.0f);
	figure.SetSuspendTime(0.5f, 9.0f);
	figure.SetImpulseThreshold(250.0f);
	figure.SetTimeScale(0.75f);
	figure.SetJointFrictionScale(0.4f);
	figure.SetContactFrictionScale(0.45f);
	figure.SetJointFrictionDent(0.2f, 1.0f, 2.0f);
	figure.SetContactFrictionDent(0.5f, 3.0f, 5.0f);
	// Works out the dents at 1.5 s. The joint dent is at its midpoint and gives 0.2; the contact
	// dent starts at 3 s and gives none. So one is saved in effect and the other is not.
	figure.ApplyFriction(0.016f, 1500.0f);
	figure.SetComeToRest(false);
	figure.LockWorldConstraints(true);
	figure.DisableImpact();
	figure.GetBody(2)->SetFriction(0.5f, 0.6f, 1.5f);
	// Goes to the body directly, because the figure's own AddForce drops forces once impact is
	// disabled. Being off centre by 1 along z, it adds a moment as well.
	figure.GetBody(1)->AddForce(figure.GetOrigin(1) + kuVec3(0, 0, 1), kuVec3(10, 0, 0));
}

class AFSaveTest : public AFPhysicsTest {};

TEST_F(AFSaveTest, AnIndependentReaderWalksTheFigureRecord) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	auto figure = BuildSubject({});
	Stage(*figure);
	SaveFiles files;
	SaveFigure(*figure, files);
	const std::string dir = testing::TempDir();
	const std::string state = dir + "/af_state.bin";
	const std::string strings = dir + "/af_strings.bin";
	// The helper may fail with an ASSERT, which leaves only the helper; this wrapper ends the test
	// too, so the tool is not run on files that were not written.
	ASSERT_NO_FATAL_FAILURE(WriteSaveFiles(files, state, strings));
	const std::string out = Shell(Python() + " tools/read_savegame.py --figure '" + state + "' '" + strings + "'");
	// Joins numbers with single spaces at six significant digits, the form in which the tool
	// prints them, so both texts can be compared as strings.
	auto g = [](std::initializer_list<float> values) {
		std::string text;
		for (float v : values) {
			text += va("%s%.6g", text.empty() ? "" : " ", v);
		}
		return text;
	};
	const AFPState_s& cur = figure->GetCurrentState();
	const AFPState_s& sav = figure->GetSavedState();
	std::string want = "objects kuPhysics_AF\n";
	want += va("tracemodels %d\n", kuClipModel::NumCachedTraceModels());
	// 33 is the clip mask 0x21 from BuildSubject, followed by the gravity of (0, 0, -1000) from
	// Figure.
	want += "base 0 33 0 0 -1000 0 0\n";
	auto state6 = [&](const char* label, const AFPState_s& st) {
		const kuVec6& p = st.pushVelocity;
		return std::string(va("%s %d %s | %s\n", label, st.atRest,
		                      g({st.noMoveTime, st.activateTime, st.lastTimeStep}).c_str(),
		                      g({p[0], p[1], p[2], p[3], p[4], p[5]}).c_str()));
	};
	want += state6("current", cur);
	want += state6("saved", sav);
	// Expected values are read from the live figure, not typed in, so a change to the specs needs
	// no change here.
	for (int i = 0; i < figure->GetNumBodies(); i++) {
		const kuAFBody* b = figure->GetBody(i);
		const AFBodyState_s* st = b->GetCurrent();
		const kuVec6& v = st->spatialVelocity;
		const kuVec6& f = st->externalForce;
		want += va(
		    "body %d %s %d mass %s inertia %s origin %s velocity %s force %s\n", i,
		    g({b->GetLinearFriction(), b->GetAngularFriction(), b->GetContactFriction(), b->GetBouncyness()}).c_str(),
		    b->GetClipMask(), g({b->GetMass(), b->GetInverseMass()}).c_str(),
		    g({b->GetInertiaTensor()[0][0], b->GetInertiaTensor()[1][1], b->GetInertiaTensor()[2][2]}).c_str(),
		    g({st->worldOrigin.x, st->worldOrigin.y, st->worldOrigin.z}).c_str(),
		    g({v[0], v[1], v[2], v[3], v[4], v[5]}).c_str(), g({f[0], f[1], f[2], f[3], f[4], f[5]}).c_str());
	}
	want += "master none\n";
	// The two constraints, hips and pin, are both recorded with type 0.
	want += "constraints 0 0\n";
	want += va("changed True friction %s mass %s\n", g({0.1f, 0.2f, 0.3f, 0.6f}).c_str(),
	           g({figure->GetMass(-1), 70.0f}).c_str());
	want += "suspend 11 12 13 14 tolerance 2 3 4 time 0.5 9\n";
	want += "impulse 250 0.75 ramp 0 0\n";
	// Scale set, dent value, dent start and end, then the scale the dent gives at the time of
	// saving. For the contact the last one is 0, since its dent had not begun.
	want += va("joint 0.4 0.2 1 2 %s | contact 0.45 0.5 3 5 0\n", g({figure->GetJointFrictionScale()}).c_str());
	want += "flags 1 1 0 1 1 1 0\n";
	want += "end\n";
	// One comparison of the whole text, so an added, dropped or reordered field in the record
	// fails the test even where its neighbours still look right.
	EXPECT_EQ(out, want);
}

// The figure state as a list of values to compare.
std::vector<float> Values(const kuPhysics_AF& figure) {
	std::vector<float> v;
	const AFPState_s* states[] = {&figure.GetCurrentState(), &figure.GetSavedState()};
	for (const AFPState_s* st : states) {
		v.push_back(static_cast<float>(st->atRest));
		v.insert(v.end(), {st->noMoveTime, st->activateTime, st->lastTimeStep});
		v.insert(v.end(), st->pushVelocity.p, st->pushVelocity.p + 6);
	}
	for (int i = 0; i < figure.GetNumBodies(); i++) {
		const kuAFBody* b = figure.GetBody(i);
		const AFBodyState_s* st = b->GetCurrent();
		v.insert(v.end(), {b->GetLinearFriction(), b->GetAngularFriction(), b->GetContactFriction(), b->GetBouncyness(),
		                   static_cast<float>(b->GetClipMask()), b->GetMass(), b->GetInverseMass()});
		v.insert(v.end(), st->worldOrigin.ToFloatPtr(), st->worldOrigin.ToFloatPtr() + 3);
		v.insert(v.end(), st->worldAxis.ToFloatPtr(), st->worldAxis.ToFloatPtr() + 9);
		v.insert(v.end(), st->spatialVelocity.p, st->spatialVelocity.p + 6);
		v.insert(v.end(), st->externalForce.p, st->externalForce.p + 6);
		v.insert(v.end(), b->GetAtRestOrigin().ToFloatPtr(), b->GetAtRestOrigin().ToFloatPtr() + 3);
		v.insert(v.end(), b->GetInertiaTensor().ToFloatPtr(), b->GetInertiaTensor().ToFloatPtr() + 9);
	}
	v.insert(v.end(),
	         {figure.GetDefaultLinearFriction(), figure.GetDefaultAngularFriction(), figure.GetDefaultContactFriction(),
	          figure.GetBouncyness(), figure.GetMass(-1), figure.GetForcedTotalMass(), figure.GetImpulseThreshold(),
	          figure.GetJointFrictionScale(), figure.GetContactFrictionScale(),
	          static_cast<float>(figure.IsImpactDisabled()), static_cast<float>(figure.GetMasterBody() != nullptr)});
	// The flag pushed just before tells whether these three numbers follow, so a figure with a
	// master cannot equal one without.
	if (figure.GetMasterBody() != nullptr) {
		const kuVec3& o = figure.GetMasterBody()->GetWorldOrigin();
		v.insert(v.end(), {o.x, o.y, o.z});
	}
	return v;
}

// A restore into the figure built as the subject says; the error text, "<no error>" when it read.
std::string Restore(SaveFiles& files, const SaveSubject& subject, std::vector<float>* values = nullptr) {
	return Error([&] {
		kuRestoreGame restore = files.Reader();
		try {
			restore.CreateObjects();
			kuClipModel::RestoreTraceModels(&restore);
			// the game builds the figure from its declaration before its state is read back
			auto figure = BuildSubject(subject);
			restore.CallRestore_r(figure->GetType(), figure.get());
			if (values != nullptr) {
				*values = Values(*figure);
			}
			EXPECT_TRUE(figure->IsChanged()) << "the solver rebuilds after a load";
		} catch (...) {
			// the load's objects go whatever ended it
			restore.DeleteObjects();
			throw;
		}
		restore.DeleteObjects();
	});
}

TEST_F(AFSaveTest, RestoredFigureReadsBackEqual) {
	for (bool withMaster : {false, true}) {
		SCOPED_TRACE(withMaster);
		std::vector<float> want;
		SaveFiles files;
		{
			kuAFProbe* master = Entity();
			master->SetOrigin(kuVec3(5, 6, 7));
			kuAFProbe* owner = Entity();
			auto figure = BuildSubject({});
			figure->SetSelf(owner);
			if (withMaster) {
				owner->Bind(master, true);
				figure->SetMaster(master);
			}
			Stage(*figure);
			// Taken before saving, and the figure is destroyed before the restore, so the
			// comparison cannot read live state by accident.
			want = Values(*figure);
			SaveFigure(*figure, files);
			// Detaches the figure from its owner before it is destroyed at the end of this block.
			figure->SetSelf(nullptr);
		}
		// With the cache emptied, the trace models have to come from the save and cannot be found
		// left over from the figure that was saved.
		kuClipModel::ClearTraceModelCache();
		std::vector<float> got;
		EXPECT_EQ(Restore(files, {}, &got), "<no error>");
		// In the pass with a master, the figure restored into was never bound, so its master body
		// and the position of that body can only come from the record.
		EXPECT_EQ(got, want);
	}
}

TEST_F(AFSaveTest, RestoreRefusesAFigureWhoseDeclarationChanged) {
	SaveFiles files;
	{
		auto figure = BuildSubject({});
		Stage(*figure);
		SaveFigure(*figure, files);
	}
	// Each row departs from the saved figure in one respect, so the expected message is tied to a
	// single check.
	const struct {
		const char* name;
		SaveSubject subject;
		const char* error;
	} rows[] = {
	    {"a body fewer", {2, CONSTRAINT_INVALID, true}, "the save has 3 bodies where the figure has 2"},
	    {"a body more", {4, CONSTRAINT_INVALID, true}, "the save has 3 bodies where the figure has 4"},
	    {"a constraint fewer", {3, CONSTRAINT_INVALID, false}, "the save has 2 constraints where the figure has 1"},
	    {"a joint of another kind", {3, CONSTRAINT_HINGE, true}, "constraint 'hips' of type 4 was saved as type 0"},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		kuClipModel::ClearTraceModelCache();
		files.Reopen();
		const std::string error = Restore(files, r.subject);
		EXPECT_NE(error.find(r.error), std::string::npos) << error;
	}
	// The same files restored into the matching figure: the refusals above were due to the figures
	// and left nothing behind that spoils a later load.
	kuClipModel::ClearTraceModelCache();
	files.Reopen();
	EXPECT_EQ(Restore(files, {}), "<no error>");
}

TEST_F(AFSaveTest, CutRecordIsRefused) {
	SaveFiles files;
	{
		auto figure = BuildSubject({});
		Stage(*figure);
		SaveFigure(*figure, files);
	}
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	// Copied out first, since SetState replaces the buffer that `data` points into.
	const std::vector<unsigned char> whole(data, data + files.state.Length());
	// Cuts of one byte, of 200 bytes and down to a little over half, so that the data runs out at
	// different depths of the record.
	for (size_t cut : {whole.size() - 1, whole.size() - 200, whole.size() / 2 + 100}) {
		SCOPED_TRACE(cut);
		files.SetState(std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
		kuClipModel::ClearTraceModelCache();
		EXPECT_NE(Restore(files, {}), "<no error>");
	}
}

TEST_F(AFSaveTest, RestoreSurvivesEveryAllocationFailure) {
	SaveFiles files;
	std::vector<float> want;
	{
		auto figure = BuildSubject({});
		Stage(*figure);
		want = Values(*figure);
		SaveFigure(*figure, files);
	}
	// Count of live class objects before the sweep. Finding the same number afterwards shows that
	// failed restores deleted the objects they had created.
	const int base = kuClass::NumObjects();
	const int runs = kuTestSweepAllocationFailures([&] {
		// Run repeatedly, so each run starts over with an empty cache and reopened files;
		// otherwise a run could profit from what an earlier one had loaded.
		kuClipModel::ClearTraceModelCache();
		files.Reopen();
		std::vector<float> got;
		std::string error;
		try {
			error = Restore(files, {}, &got);
		} catch (const kuAllocError&) {
			// the test's own figure could not be made
			throw kuException("out of memory");
		}
		// Restore turns errors into text, but the sweep has to see a failed run as an exception,
		// so the text is thrown again. A run that succeeds must also have restored the right
		// values, not merely have ended without an error.
		if (error != "<no error>") {
			throw kuException(error.c_str());
		}
		return got == want;
	});
	// Guards against an empty sweep: with just a run or two, hardly an allocation would have been
	// made to fail.
	EXPECT_GT(runs, 3);
	EXPECT_EQ(kuClass::NumObjects(), base);
}

}  // namespace
