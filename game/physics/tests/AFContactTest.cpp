// Contacts of figure bodies: the contact row with its bounce, the friction
// rows and their bounds, fixed friction directions, contact motors and the
// impulse friction over a table of contacts against an independent model
// (tools/af_contact_model.py); the friction scales; the lines drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

namespace {

// Sets up a contact between a figure's body and the world or a second body, then compares the rows
// it builds with those a Python script computes from the same input. Setup makes the single
// contact row; ApplyFriction then either hands the figure a friction constraint for the frame or,
// with impulse friction on, changes the body's velocity directly. The frame list has to be emptied
// between rounds, or rows of an earlier one would still be counted. Two console variables steer
// the friction and are shared by the whole program, so the fixture puts them back.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// The start state and contact settings of one body. The velocity holds the linear part first and
// the angular part after it.
struct BodyCase {
	kuVec3 origin;
	kuAngles angles;
	kuVec6 velocity;
	float friction;  // contact friction
	float bounce;
	kuVec3 frictionDir;  // zero: none
	kuVec3 motorDir;
	// With a force of zero no motor row is expected, even if a direction is set.
	float motorForce;
	float motorVelocity;
};

// One contact to build. While secondBody is false, b2 is not read and the contact is against the
// world.
struct ContactCase {
	const char* name;
	BodyCase b1;
	bool secondBody;
	BodyCase b2;
	kuVec3 point;
	kuVec3 normal;
	float figureScale;  // 0: none
	bool impulse;
};

const kuVec3 NONE(0, 0, 0);

// The first two rows differ mainly in the speed into the floor, 1 against 5, so that one stays
// below the speed at which bounce sets in and the other goes above it. Where two bodies have
// different friction, 0.9 and 0.3, the lower one counts, unless body1 has a fixed friction
// direction: then its own friction is taken, 0.9 times the scale of 2, whatever body2 has. The
// impulse rows come last and expect no friction constraint in the figure.
const ContactCase CASES[] = {
    {"slow onto the floor: no bounce",
     {kuVec3(0, 0, 4), kuAngles(0, 0, 0), kuVec6(0, 0, -1, 0, 0, 0), 0.8f, 0.4f, NONE, NONE, 0, 0},
     false,
     {},
     kuVec3(1, 2, 0),
     kuVec3(0, 0, 1),
     0,
     false},
    {"fast onto the floor bounces",
     {kuVec3(0, 0, 4), kuAngles(0, 0, 0), kuVec6(0, 0, -5, 0, 0, 0), 0.8f, 0.4f, NONE, NONE, 0, 0},
     false,
     {},
     kuVec3(0, 0, 0),
     kuVec3(0, 0, 1),
     0,
     false},
    {"turning and sliding on a slope",
     {kuVec3(2, -1, 6), kuAngles(20, 35, -10), kuVec6(4, -2, -6, 1, 0.5f, -2), 0.5f, 0.2f, NONE, NONE, 0, 0},
     false,
     {},
     kuVec3(3, 0, 2),
     kuVec3(0.6f, 0, 0.8f),
     0.5f,
     false},
    {"two bodies of the figure: the lower friction bounds",
     {kuVec3(0, 0, 10), kuAngles(0, 30, 0), kuVec6(1, 0, -8, 0, 0, 1), 0.9f, 0.5f, NONE, NONE, 0, 0},
     true,
     {kuVec3(1, 1, 0), kuAngles(10, 0, 5), kuVec6(0, 0, 3, 0, 1, 0), 0.3f, 0.0f, NONE, NONE, 0, 0},
     kuVec3(0.5f, 0.5f, 5),
     kuVec3(0, 0.28f, 0.96f),
     0,
     false},
    {"a fixed friction direction takes body1's scaled friction over body2's",
     {kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(2, 3, 0, 0, 0, 0), 0.9f, 0.0f, kuVec3(1, 0, 0.5f), NONE, 0, 0},
     true,
     {kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0), 0.1f, 0.0f, NONE, NONE, 0, 0},
     kuVec3(0, 0, 5),
     kuVec3(0, 0, 1),
     2.0f,
     false},
    {"a contact motor drives along its direction",
     {kuVec3(0, 0, 4), kuAngles(0, 45, 0), kuVec6(0, 0, 0, 0, 0, 0), 0.6f, 0.0f, NONE, kuVec3(1, 1, 0.3f), 500, 40},
     false,
     {},
     kuVec3(0, 0, 0),
     kuVec3(0, 0, 1),
     0,
     false},
    {"a motor on a body touching another: the same signs on both",
     {kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0), 0.6f, 0.0f, kuVec3(0, 1, 0), kuVec3(1, 0, 0), 100,
      -5},
     true,
     {kuVec3(0, 3, 0), kuAngles(0, 90, 0), kuVec6(0, 0, 0, 0, 0, 0), 0.7f, 0.0f, NONE, NONE, 0, 0},
     kuVec3(0, 1, 5),
     kuVec3(0, -0.6f, 0.8f),
     0,
     false},
    {"a motor without force adds no row",
     {kuVec3(0, 0, 4), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0), 0.6f, 0.0f, NONE, kuVec3(1, 0, 0), 0, 40},
     false,
     {},
     kuVec3(0, 0, 0),
     kuVec3(0, 0, 1),
     0,
     false},
    {"no contact friction: no friction whatever the scale",
     {kuVec3(0, 0, 4), kuAngles(0, 0, 0), kuVec6(5, 0, 0, 0, 0, 0), 0.0f, 0.0f, NONE, NONE, 0, 0},
     false,
     {},
     kuVec3(0, 0, 0),
     kuVec3(0, 0, 1),
     3.0f,
     false},
    {"impulse friction on a spinning, sliding body",
     {kuVec3(0, 0, 4), kuAngles(10, 20, 30), kuVec6(6, -3, -1, 0.5f, -1, 2), 0.8f, 0.0f, NONE, NONE, 0, 0},
     false,
     {},
     kuVec3(1, 0, 0),
     kuVec3(0, 0, 1),
     0,
     true},
    {"impulse friction moves body1 only",
     {kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(3, 0, 0, 0, 0, 0), 0.5f, 0.0f, NONE, NONE, 0, 0},
     true,
     {kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(-1, 0, 0, 0, 0, 0), 0.9f, 0.0f, NONE, NONE, 0, 0},
     kuVec3(0, 0, 5),
     kuVec3(0, 0, 1),
     0.5f,
     true},
};

kuAFBody* MakeBody(const char* name, const BodyCase& b) {
	kuAFBody* body = Body(name, b.origin, b.angles, b.velocity);
	return body;
}

// A zero direction is not passed on, so the body goes on reporting that it has none and ModelBody
// writes null for it. The motor's force and velocity are set in either case and have no effect
// here without a direction.
void Configure(kuAFBody* body, const BodyCase& b) {
	body->SetFriction(0.01f, 0.01f, b.friction);
	body->SetBouncyness(b.bounce);
	if (b.frictionDir != NONE) {
		body->SetFrictionDirection(b.frictionDir);
	}
	if (b.motorDir != NONE) {
		body->SetContactMotorDirection(b.motorDir);
	}
	body->SetContactMotorForce(b.motorForce);
	body->SetContactMotorVelocity(b.motorVelocity);
}

// Extends the shared JSON of a body: the closing brace is cut off, the contact settings are
// appended and the brace is put back, which relies on BodyJson ending in exactly that character.
// Mass, inertia, friction and directions are read back from the body, so the model works with what
// the body really holds. Nine significant digits are enough to carry a float through text
// unchanged.
std::string ModelBody(const kuAFBody* body, const BodyCase& b) {
	std::string json = BodyJson(body);
	json.pop_back();
	kuVec3 dir;
	kuVec3 motor;
	const bool hasDir = body->GetFrictionDirection(dir);
	const bool hasMotor = body->GetContactMotorDirection(motor);
	json += ", \"invMass\": " + Fmt("%.9g", body->GetInverseMass()) +
	        ", \"invInertia\": " + Mat(body->GetInverseInertiaTensor()) +
	        ", \"friction\": " + Fmt("%.9g", body->GetContactFriction()) + ", \"bounce\": " + Fmt("%.9g", b.bounce) +
	        ", \"frictionDir\": " + (hasDir ? Vec(dir) : "null") +
	        ", \"motorDir\": " + (hasMotor ? Vec(motor) : "null") + ", \"motorForce\": " + Fmt("%.9g", b.motorForce) +
	        ", \"motorVelocity\": " + Fmt("%.9g", b.motorVelocity) + "}";
	return json;
}

class AFContactTest : public testing::Test {
protected:
	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
	}
	// Both variables outlive a test. A friction scale left at 3 would reach later tests whose
	// figure has no scale of its own, and impulse friction left on would take away their friction
	// rows.
	void TearDown() override {
		af_useImpulseFriction.SetBool(false);
		af_contactFrictionScale.SetFloat(0.0f);
		kuClipModel::ClearTraceModelCache();
	}
};

// The wanted values come as one flat list, row after row with six numbers each, so row 1, column 2
// is entry 8. The tolerance grows with the value: 1e-4 near zero, 1e-3 for a value of 9. A wrong
// size ends this helper but not the calling test.
void ExpectRowsNear(const kuMatX& got, const std::vector<float>& want, int rows, const char* what) {
	ASSERT_EQ(want.size(), static_cast<size_t>(rows * 6)) << what;
	for (int r = 0; r < rows; r++) {
		for (int k = 0; k < 6; k++) {
			const float w = want[static_cast<size_t>(r * 6 + k)];
			EXPECT_NEAR(got[r][k], w, 1e-4f * (1.0f + fabsf(w))) << what << " row " << r << " " << k;
		}
	}
}

TEST_F(AFContactTest, RowsFrictionAndMotorsFollowTheModel) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	for (const ContactCase& c : CASES) {
		SCOPED_TRACE(c.name);
		kuPhysics_AF figure;
		kuAFBody* b1 = MakeBody("b1", c.b1);
		figure.AddBody(b1);
		Configure(b1, c.b1);
		kuAFBody* b2 = nullptr;
		if (c.secondBody) {
			b2 = MakeBody("b2", c.b2);
			figure.AddBody(b2);
			Configure(b2, c.b2);
		}
		figure.SetContactFrictionScale(c.figureScale);
		figure.EvaluateBodies();
		af_useImpulseFriction.SetBool(c.impulse);
		// Kept to show after ApplyFriction that the second body's velocity has not changed at all.
		const kuVec6 before2 = b2 != nullptr ? b2->GetCurrent()->spatialVelocity : kuVec6(0, 0, 0, 0, 0, 0);

		contactInfo_t info;
		// Setup gets the whole structure, so the fields not set below must be zero and not
		// leftovers from the stack.
		memset(&info, 0, sizeof(info));
		info.point = c.point;
		info.normal = c.normal;
		info.normal.Normalize();
		// The contact is not added to the figure; SetPhysics alone lets ApplyFriction find the
		// figure whose frame list it fills. Being declared after the figure, it is also destroyed
		// before it.
		auto contact = std::make_unique<kuAFConstraint_Contact>();
		contact->SetPhysics(&figure);
		contact->Setup(b1, b2, info);

		// A figure scale of zero means none is set, and the console variable is zero here too, so
		// the model has to multiply by 1 and not by 0.
		const float scale = c.figureScale > 0.0f ? c.figureScale : 1.0f;
		// The JSON is passed between single quotes on a shell command line, so no text in it may
		// contain one.
		const std::string want =
		    Shell(Python() + " tools/af_contact_model.py '{\"body1\": " + ModelBody(b1, c.b1) +
		          ", \"body2\": " + (b2 != nullptr ? ModelBody(b2, c.b2) : "null") + ", \"point\": " + Vec(info.point) +
		          ", \"normal\": " + Vec(info.normal) + ", \"scale\": " + Fmt("%.9g", scale) +
		          ", \"impulse\": " + (c.impulse ? "true" : "false") + "}'");
		// The contact and the friction share key names such as J1 and c1. Cutting the answer in
		// two makes each lookup find the values of its own part.
		const size_t split = want.find("\"friction\":");
		ASSERT_NE(split, std::string::npos) << want;
		const std::string contactPart = want.substr(0, split);
		const std::string frictionPart = want.substr(split);

		EXPECT_EQ(contact->GetType(), CONSTRAINT_CONTACT);
		EXPECT_STREQ(contact->GetName().c_str(), "contact");
		EXPECT_TRUE(contact->IsPerFrame());
		EXPECT_FALSE(contact->IsPrimaryAllowed());
		ASSERT_EQ(contact->GetNumRows(), 1);
		ExpectRowsNear(contact->GetJacobian1(), Numbers(contactPart, "J1"), 1, "contact J1");
		ExpectRowsNear(contact->GetJacobian2(), Numbers(contactPart, "J2"), 1, "contact J2");
		EXPECT_NEAR(contact->GetRhs1()[0], Numbers(contactPart, "c1")[0], 1e-4f);
		EXPECT_EQ(contact->GetRhs2()[0], 0.0f);
		EXPECT_EQ(contact->GetLowerBounds()[0], 0.0f);
		EXPECT_EQ(contact->GetUpperBounds()[0], kuMath::INFINITY);
		EXPECT_EQ(contact->GetRowEpsilon()[0], 1e-6f);
		EXPECT_EQ(contact->GetBoxSource(), nullptr);
		EXPECT_EQ(contact->GetBoxSourceRows()[0], -1);
		kuVec3 center;
		contact->GetCenter(center);
		// The contact hands back the very point it was given, so an exact comparison is right.
		EXPECT_EQ(center, c.point);

		contact->ApplyFriction(60.0f);
		kuAFConstraint_ContactFriction* fc = contact->GetFrictionConstraint();
		// The model's null covers both the cases without friction and the impulse cases. For
		// impulses nothing is said about the contact's friction constraint, only that the figure
		// received no row.
		if (frictionPart.find("\"friction\": null") != std::string::npos) {
			EXPECT_EQ(figure.GetFrameConstraints().Num(), 0);
			if (!c.impulse) {
				EXPECT_EQ(fc, nullptr);
			}
		} else {
			ASSERT_NE(fc, nullptr);
			ASSERT_EQ(figure.GetFrameConstraints().Num(), 1);
			EXPECT_EQ(figure.GetFrameConstraints()[0], fc);
			EXPECT_EQ(fc->GetType(), CONSTRAINT_FRICTION);
			EXPECT_STREQ(fc->GetName().c_str(), "contactFriction");
			EXPECT_TRUE(fc->IsPerFrame());
			EXPECT_EQ(fc->GetBody1(), b1);
			EXPECT_EQ(fc->GetBody2(), b2);
			const std::vector<float> c1 = Numbers(frictionPart, "c1");
			const std::vector<float> lo = Numbers(frictionPart, "lo");
			const std::vector<float> hi = Numbers(frictionPart, "hi");
			const std::vector<float> boxed = Numbers(frictionPart, "boxed");
			const int rows = static_cast<int>(c1.size());
			ASSERT_EQ(fc->GetNumRows(), rows) << frictionPart;
			ExpectRowsNear(fc->GetJacobian1(), Numbers(frictionPart, "J1"), rows, "friction J1");
			ExpectRowsNear(fc->GetJacobian2(), Numbers(frictionPart, "J2"), rows, "friction J2");
			for (int r = 0; r < rows; r++) {
				const size_t i = static_cast<size_t>(r);
				EXPECT_NEAR(fc->GetRhs1()[r], c1[i], 1e-5f) << r;
				EXPECT_EQ(fc->GetRhs2()[r], 0.0f) << r;
				EXPECT_NEAR(fc->GetLowerBounds()[r], lo[i], 1e-5f) << r;
				EXPECT_NEAR(fc->GetUpperBounds()[r], hi[i], 1e-5f) << r;
				// A row marked as boxed refers to row 0, the contact's only row, and one that is
				// not has -1. The source of these rows is the contact itself.
				EXPECT_EQ(fc->GetBoxSourceRows()[r], boxed[i] != 0.0f ? 0 : -1) << r;
			}
			EXPECT_EQ(fc->GetBoxSource(), contact.get());
		}
		// The velocity is compared in every case, so a contact that works through rows must also
		// leave body1 moving as the model says.
		const std::vector<float> velocity = Numbers(want, "velocity");
		ASSERT_EQ(velocity.size(), 6u);
		for (int k = 0; k < 6; k++) {
			const float w = velocity[static_cast<size_t>(k)];
			EXPECT_NEAR(b1->GetCurrent()->spatialVelocity[k], w, 1e-4f * (1.0f + fabsf(w))) << "velocity " << k;
		}
		if (b2 != nullptr) {
			EXPECT_EQ(b2->GetCurrent()->spatialVelocity, before2) << "only body1 takes the impulse";
		}
		// The figure's list points at the contact's friction constraint, so it is emptied while
		// the contact still exists.
		figure.RemoveFrameConstraints();
	}
}

// The floor's friction directions, and the scale taken from the dent, the figure or the variable in turn.
TEST_F(AFContactTest, FloorDirectionsAndTheScalesInTurn) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 4), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	b1->SetFriction(0.01f, 0.01f, 0.5f);
	contactInfo_t info;
	memset(&info, 0, sizeof(info));
	info.normal = kuVec3(0, 0, 1);
	kuAFConstraint_Contact contact;
	contact.SetPhysics(&figure);
	contact.Setup(b1, nullptr, info);

	struct Case {
		const char* what;
		float cvar;
		float figureScale;
		float want;
	} cases[] = {
	    {"none: unchanged", 0.0f, 0.0f, 0.5f},
	    {"the variable", 3.0f, 0.0f, 1.5f},
	    {"the figure's beats the variable", 3.0f, 0.5f, 0.25f},
	};
	// With a contact friction of 0.5 the variable's 3 gives 1.5. The figure's 0.5 gives 0.25 and
	// not 0.75, so it replaces the variable and is not multiplied with it.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		af_contactFrictionScale.SetFloat(c.cvar);
		figure.SetContactFrictionScale(c.figureScale);
		contact.ApplyFriction(60.0f);
		const kuAFConstraint_ContactFriction* fc = contact.GetFrictionConstraint();
		ASSERT_NE(fc, nullptr);
		ASSERT_EQ(fc->GetNumRows(), 2);
		EXPECT_NEAR(fc->GetUpperBounds()[0], c.want, 1e-6f);
		EXPECT_NEAR(fc->GetLowerBounds()[1], -c.want, 1e-6f);
		const kuVec3 a(fc->GetJacobian1()[0][0], fc->GetJacobian1()[0][1], fc->GetJacobian1()[0][2]);
		const kuVec3 b(fc->GetJacobian1()[1][0], fc->GetJacobian1()[1][1], fc->GetJacobian1()[1][2]);
		EXPECT_EQ(a, kuVec3(1, 0, 0));
		// For the normal (0, 0, 1) this is the first direction crossed with the normal, so both
		// friction rows lie in the floor and are perpendicular.
		EXPECT_EQ(b, kuVec3(0, -1, 0));
		figure.RemoveFrameConstraints();
	}
	// a dent of the step is taken before the figure's own scale
	figure.SetContactFrictionDent(0.2f, 900.0f, 1100.0f);
	// The dent's scale is worked out by the figure's own friction step, so this has to run before
	// the contact asks for it. The time is 1000 * 1000 milliseconds, or 1000 seconds, halfway
	// between 900 and 1100, where the full dent of 0.2 is expected. The last case left the
	// figure's scale at 0.5 and the variable at 3, so the wanted 0.1 can come from neither.
	figure.ApplyFriction(1.0f / 60.0f, 1000.0f * 1000.0f);
	// Clears whatever the figure's step put in the list before the contact adds its own friction.
	figure.RemoveFrameConstraints();
	contact.ApplyFriction(60.0f);
	EXPECT_NEAR(contact.GetFrictionConstraint()->GetUpperBounds()[0], 0.5f * 0.2f, 1e-5f);
	figure.RemoveFrameConstraints();
}

// A contact never set up has no body: its friction does nothing.
TEST_F(AFContactTest, AContactWithoutBodyHasNoFriction) {
	kuPhysics_AF figure;
	kuAFConstraint_Contact contact;
	contact.SetPhysics(&figure);
	EXPECT_EQ(Error([&] { contact.ApplyFriction(60.0f); }), "<no error>");
	EXPECT_EQ(contact.GetFrictionConstraint(), nullptr);
	EXPECT_EQ(figure.GetFrameConstraints().Num(), 0);
}

TEST_F(AFContactTest, DrawsTheNormalAndACrossInThePlane) {
	kuRecordingWorld world;
	kuRenderWorld* const old = gameLocal.gameRenderWorld;
	gameLocal.gameRenderWorld = &world;
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 4), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	contactInfo_t info;
	memset(&info, 0, sizeof(info));
	info.point = kuVec3(1, 2, 0);
	info.normal = kuVec3(0, 0, 1);
	kuAFConstraint_Contact contact;
	contact.Setup(b1, nullptr, info);
	contact.DebugDraw();
	// The recording world is on the stack, so the global pointer must not keep pointing at it
	// after the test.
	gameLocal.gameRenderWorld = old;
	// Four numbers of colour, then start and end. The normal runs 6 units up from (1, 2, 0), and
	// the two lines of the cross reach 2 units to either side of the point, along x and along y.
	const std::vector<std::string> want = {
	    "line 1 1 1 1 1 2 0 1 2 6",
	    "line 1 1 1 1 -1 2 0 3 2 0",
	    "line 1 1 1 1 1 4 0 1 0 0",
	};
	EXPECT_EQ(world.log, want);
}

}  // namespace
