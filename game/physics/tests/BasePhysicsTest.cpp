// Base physics: ground contacts by gravity over a table of normals, the
// contact-entity list with entities that go away, the neutral answers,
// IsOutsideWorld at the widened world's edge, and the save record with the
// counts a restore refuses; the velocity drawing, recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Physics_Base.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "tests/support/TestCommon.h"

// A registered entity whose physics counts its wake-ups and what it was told touches it.
class kuBaseProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBaseProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuBaseProbe)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon));

// Base physics whose contacts and bounds a test sets.
class TestPhysics : public kuPhysics_Base {
public:
	// Returned for every id; zero bounds at the origin until a test sets them.
	kuBounds absBounds = bounds_zero;
	// Counts each Activate call, including the one made when the physics is installed in an
	// entity, so tests compare against a value taken beforehand.
	int activations = 0;
	// Appends a contact directly, with no collision test and no check that the entity number is in
	// use.
	void AddContact(const kuVec3& normal, int entityNum = ENTITYNUM_WORLD, int id = 0) {
		contactInfo_t& c = contacts.Alloc();
		// Clears the fields that are not passed in, so that a contact holds no leftover memory
		// when it is compared or saved.
		memset(&c, 0, sizeof(c));
		c.normal = normal;
		c.entityNum = entityNum;
		c.clipModelId = id;
	}
	const kuBounds& GetAbsBounds(int) const override { return absBounds; }
	void Activate() override { activations++; }
};

// The caller owns the returned entity, and resetting the pointer is how tests make it go away. A
// physics passed in stays the caller's too: it is detached with SetPhysics(nullptr) before it is
// deleted.
std::unique_ptr<kuBaseProbe> Registered(TestPhysics* physics = nullptr) {
	auto ent = std::make_unique<kuBaseProbe>();
	gameLocal.RegisterEntity(ent.get(), -1, kuDict());
	if (physics != nullptr) {
		ent->SetPhysics(physics);
	}
	return ent;
}

// The rows bracket the limit. Dotted with the unit vector against gravity, the normals give 1, 0,
// 0.001, -1, 0 and 1, and only values above zero count as ground. A vertical wall is therefore not
// ground, and without gravity nothing is.
TEST(BasePhysics, GroundContactsLeanAgainstGravity) {
	const struct {
		const char* name;
		kuVec3 gravity;
		kuVec3 normal;
		bool ground;
	} rows[] = {
	    {"floor", kuVec3(0, 0, -1066), kuVec3(0, 0, 1), true},
	    {"wall", kuVec3(0, 0, -1066), kuVec3(1, 0, 0), false},
	    {"wall tilted up a little", kuVec3(0, 0, -1066), kuVec3(0.9999f, 0, 0.001f), true},
	    {"ceiling", kuVec3(0, 0, -1066), kuVec3(0, 0, -1), false},
	    {"no gravity", kuVec3(0, 0, 0), kuVec3(0, 0, 1), false},
	    {"sideways gravity", kuVec3(-10, 0, 0), kuVec3(1, 0, 0), true},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		TestPhysics phys;
		phys.SetGravity(r.gravity);
		// Entity 7 and clip model 2 are mere numbers here. Asking for 8 or for model 3 shows that
		// both have to match, not just the lean of the normal.
		phys.AddContact(r.normal, 7, 2);
		EXPECT_EQ(phys.HasGroundContacts(), r.ground);
		EXPECT_EQ(phys.IsGroundEntity(7), r.ground);
		EXPECT_FALSE(phys.IsGroundEntity(8));
		EXPECT_EQ(phys.IsGroundClipModel(7, 2), r.ground);
		EXPECT_FALSE(phys.IsGroundClipModel(7, 3));
	}
}

TEST(BasePhysics, GravityNormalAndNeutralAnswers) {
	TestPhysics phys;
	EXPECT_EQ(phys.GetGravity(), gameLocal.GetGravity());
	phys.SetGravity(kuVec3(0, 3, -4));
	// (0, 3, -4) is 5 long, so the normal is (0, 0.6, -0.8).
	EXPECT_NEAR(phys.GetGravityNormal().y, 0.6f, 1e-6f);
	EXPECT_NEAR(phys.GetGravityNormal().z, -0.8f, 1e-6f);
	phys.SetGravity(vec3_origin);
	// Zero gravity has no direction; the normal becomes the zero vector instead of the result of a
	// division by zero.
	EXPECT_EQ(phys.GetGravityNormal(), vec3_origin);
	phys.SetClipMask(5);
	EXPECT_EQ(phys.GetClipMask(), 5);
	EXPECT_TRUE(phys.IsPushable());
	EXPECT_TRUE(phys.IsAtRest());
	EXPECT_EQ(phys.GetClipModel(), nullptr);
	trace_s tr;
	// Starts from a value other than the expected one, so the 0 below proves that ClipTranslation
	// wrote the fraction.
	tr.fraction = 0.5f;
	phys.ClipTranslation(tr, kuVec3(10, 0, 0), nullptr);
	EXPECT_EQ(tr.fraction, 0.0f);
}

TEST(BasePhysics, ContactEntitiesDropThoseThatAreGone) {
	TestPhysics phys;
	auto a = Registered();
	auto b = Registered();
	auto c = Registered();
	phys.AddContactEntity(a.get());
	phys.AddContactEntity(b.get());
	// A second add of the same entity, which must leave the list at a and b.
	phys.AddContactEntity(a.get());
	ASSERT_EQ(phys.GetNumContactEntities(), 2) << "an entity already listed is not added again";
	b.reset();
	// The entity is already listed, so this call adds nothing. It is made for its side effect: the
	// search through the list removes the entry of the destroyed b.
	phys.AddContactEntity(a.get());
	ASSERT_EQ(phys.GetNumContactEntities(), 1) << "the walk drops every stale entry";
	phys.AddContactEntity(c.get());
	// Removing the first entry moves c down to index 0.
	phys.RemoveContactEntity(a.get());
	ASSERT_EQ(phys.GetNumContactEntities(), 1);
	EXPECT_EQ(phys.GetContactEntity(0), c.get());
}

TEST(BasePhysics, ContactsTellAndWakeTheEntitiesTheyTouch) {
	// Both physics objects are allocated by hand because they must outlive their use by the
	// entities, and they are deleted at the end of the test.
	auto* floorPhysics = new TestPhysics;
	auto floor = Registered(floorPhysics);
	auto* cratePhysics = new TestPhysics;
	auto crate = Registered(cratePhysics);
	// The crate's physics needs to know its own entity: that is what it enters in the floor's
	// list, and how it recognises a contact with itself.
	cratePhysics->SetSelf(crate.get());
	cratePhysics->AddContact(kuVec3(0, 0, 1), floor->entityNumber);
	cratePhysics->AddContact(kuVec3(0, 0, 1), crate->entityNumber);  // itself: not told
	cratePhysics->AddContact(kuVec3(0, 0, 1), MAX_GENTITIES + 5);    // out of the table: skipped
	// Walks the three contacts and adds the crate to the contact list of each valid other entity's
	// physics. Only the floor qualifies, so its list grows to one and the crate's own stays empty.
	cratePhysics->AddContactEntitiesForContacts();
	ASSERT_EQ(floorPhysics->GetNumContactEntities(), 1);
	EXPECT_EQ(floorPhysics->GetContactEntity(0), crate.get());
	EXPECT_EQ(cratePhysics->GetNumContactEntities(), 0);

	const int installed = cratePhysics->activations;  // installing the physics woke it once
	// The wake-up runs opposite to the contact: the floor goes through the entities that touch it
	// and activates their physics, here the crate's.
	floorPhysics->ActivateContactEntities();
	EXPECT_EQ(cratePhysics->activations, installed + 1);

	// Has to undo both sides, the crate's own contacts and its entry in the floor's list;
	// otherwise the floor would go on waking an entity that no longer touches it.
	cratePhysics->ClearContacts();
	EXPECT_EQ(cratePhysics->GetNumContacts(), 0);
	EXPECT_EQ(floorPhysics->GetNumContactEntities(), 0) << "the floor forgets the crate";
	// Detach first, delete second. The entities are destroyed only when the test returns, and by
	// then they must not hold pointers to freed physics.
	crate->SetPhysics(nullptr);
	floor->SetPhysics(nullptr);
	delete cratePhysics;
	delete floorPhysics;
}

TEST(BasePhysics, OutsideWorldPastTheWidenedBounds) {
	// without a map the clip world is the point at the origin
	const float edge = 128.0f;
	// A box counts as outside only when it lies wholly past the edge. With its near face at 128 it
	// still touches and is inside; at 129 it is outside, and likewise at -129.
	const struct {
		float at;
		bool outside;
	} rows[] = {{0.0f, false}, {edge, false}, {edge + 1.0f, true}, {-edge - 1.0f, true}};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.at);
		TestPhysics phys;
		// the near face of a box 10 long lies at r.at
		if (r.at >= 0) {
			// y and z run from 0 to 1, well within the world, so x alone decides the answer.
			phys.absBounds = kuBounds(kuVec3(r.at, 0, 0), kuVec3(r.at + 10.0f, 1, 1));
		} else {
			// On the negative side the box extends away from the origin as well: for -129 it spans
			// -139 to -129.
			phys.absBounds = kuBounds(kuVec3(r.at - 10.0f, 0, 0), kuVec3(r.at, 1, 1));
		}
		EXPECT_EQ(phys.IsOutsideWorld(), r.outside);
	}
}

// Ints are stored big-endian.
std::vector<unsigned char> BigEndian(int value) {
	// The shifts work on the unsigned value, so negative numbers split cleanly: -1 becomes four
	// bytes of 0xff, and 3 becomes 0, 0, 0, 3.
	const auto u = static_cast<uint32_t>(value);
	return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
	        static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

// Marks where the record starts in the state file.
const int RECORD_MARK = 0x5eed1e55;

// Saves the physics by calling Save directly, with the mark just before it. The object list comes
// first in the file, so the record does not begin at a fixed offset of its own; the mark makes it
// findable.
SaveFiles SavedBase(const TestPhysics& phys) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		save.WriteInt(RECORD_MARK);
		phys.Save(&save);
	});
	return files;
}

// Mirrors SavedBase step by step: object list, mark, record. It returns void because ASSERT_EQ
// needs that, and a wrong mark leaves the function before Restore can read from the wrong place.
void RestoreBase(SaveFiles& files, TestPhysics& back) {
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	int mark = 0;
	restore.ReadInt(mark);
	ASSERT_EQ(mark, RECORD_MARK);
	back.Restore(&restore);
}

TEST(BasePhysics, SaveRecordRoundTrips) {
	TestPhysics phys;
	phys.SetClipMask(17);
	phys.SetGravity(kuVec3(0, 0, -800));
	phys.AddContact(kuVec3(0, 0, 1), 3, 1);
	phys.AddContact(kuVec3(1, 0, 0), 4, 0);
	// Must stay alive until after the restore, since the restored contact list is expected to lead
	// back to this very entity.
	auto touching = Registered();
	phys.AddContactEntity(touching.get());
	SaveFiles files = SavedBase(phys);
	TestPhysics back;
	RestoreBase(files, back);
	EXPECT_EQ(back.GetClipMask(), 17);
	EXPECT_EQ(back.GetGravity(), kuVec3(0, 0, -800));
	ASSERT_EQ(back.GetNumContacts(), 2);
	EXPECT_EQ(back.GetContact(1).entityNum, 4);
	ASSERT_EQ(back.GetNumContactEntities(), 1);
	EXPECT_EQ(back.GetContactEntity(0), touching.get());
}

// A count past the limit or past what the save still holds stops the restore with the reader's error.
TEST(BasePhysics, RestoreRefusesCountsTheSaveCannotHold) {
	// An empty physics keeps the layout simple: both counts are zero and no contact data lies
	// between them, so the contact-entity count sits 4 bytes after the contact count.
	TestPhysics phys;
	SaveFiles files = SavedBase(phys);
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	// A copy, because SetState replaces the contents of the files inside the loop while each row
	// starts again from the undamaged bytes.
	const std::vector<unsigned char> whole(data, data + files.state.Length());
	// the contact count follows the owner, the mask and the two gravity vectors
	const std::vector<unsigned char> markBytes = BigEndian(RECORD_MARK);
	const auto mark = std::search(whole.begin(), whole.end(), markBytes.begin(), markBytes.end());
	ASSERT_NE(mark, whole.end());
	// Skips the 4 bytes of the mark and then 32 bytes of record: 4 for the owner, 4 for the mask
	// and 12 for each of the two gravity vectors.
	const size_t contactCount = static_cast<size_t>(mark - whole.begin()) + 4 + 32;
	// The counts fail for different reasons. -1 and MAX_SAVED_CONTACTS + 1 are out of range; 3 and
	// 2 are small, but the record ends too soon to hold that many; 0x7fffffff would also overflow
	// a 32-bit int if multiplied by an element size.
	const struct {
		const char* name;
		size_t at;
		int count;
	} rows[] = {
	    {"negative contacts", contactCount, -1},
	    {"contacts past the limit", contactCount, kuPhysics_Base::MAX_SAVED_CONTACTS + 1},
	    {"contacts past the bytes left", contactCount, 3},
	    {"contact entities past the bytes left", contactCount + 4, 2},
	    {"huge contact entities", contactCount + 4, 0x7fffffff},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		std::vector<unsigned char> bytes = whole;
		const std::vector<unsigned char> count = BigEndian(r.count);
		// Overwrites the 4 bytes in place, so the file keeps its length and the count is its only
		// difference from a good save.
		std::copy(count.begin(), count.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.at));
		files.SetState(bytes);
		TestPhysics back;
		// Looks for a word from the error message. A restore that went through gives "<no error>",
		// which does not contain it, so silent acceptance fails too.
		EXPECT_NE(Error([&] { RestoreBase(files, back); }).find("contact"), std::string::npos);
	}
}

// ---- velocity drawing ------------------------------------------------------------------------

// A placed body with the velocities a test sets.
class MovingPhysics : public kuPhysics_Base {
public:
	// Away from zero on all three axes, so a drawing that forgot to add the origin would be
	// noticed.
	kuVec3 origin = kuVec3(10, 20, 30);
	kuMat3 axis = mat3_identity;
	kuVec3 linear = vec3_origin;
	kuVec3 angular = vec3_origin;
	const kuVec3& GetOrigin(int) const override { return origin; }
	const kuMat3& GetAxis(int) const override { return axis; }
	const kuVec3& GetLinearVelocity(int) const override { return linear; }
	const kuVec3& GetAngularVelocity(int) const override { return angular; }
};

// The recorder's lines and arrows, kept as numbers too.
class VelocityWorld : public kuRecordingWorld {
public:
	// The text log rounds coordinates and leaves out the lifetime; these records keep both
	// exactly, so tests can compare with a tolerance.
	struct drawn_t {
		bool arrow;
		kuVec4 color;
		kuVec3 start, end;
		int lifetime;
	};
	// Lines and arrows share one list in the order they were drawn, which lets a test check the
	// sequence as well as the shapes.
	std::vector<drawn_t> drawn;
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifetime,
	               const bool depthTest) override {
		// Calling the base keeps the text log in step with the list: one entry in each per call.
		kuRecordingWorld::DebugLine(color, start, end, lifetime, depthTest);
		drawn.push_back({false, color, start, end, lifetime});
	}
	void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int size,
	                const int lifeTime) override {
		kuRecordingWorld::DebugArrow(color, start, end, size, lifeTime);
		EXPECT_EQ(size, 1);
		drawn.push_back({true, color, start, end, lifeTime});
	}
};

void ExpectNear(const kuVec3& got, const kuVec3& want, float eps = 1e-3f) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got[i], want[i], eps) << got.ToString(4) << " vs " << want.ToString(4);
	}
}

// v turned about the unit axis k by the angle, right-handed.
kuVec3 Turned(const kuVec3& v, const kuVec3& k, float degrees) {
	// Rodrigues' formula: v cos t + (k x v) sin t + k (k . v)(1 - cos t), computed in double to
	// keep rounding well below the tolerance. k must have length 1. Turning (0, 0, 4) about +x by
	// 90 degrees gives (0, -4, 0).
	const double t = degrees * 3.14159265358979323846 / 180.0;
	const kuVec3 kv = k.Cross(v);
	const double along = k * v;
	kuVec3 out;
	for (int i = 0; i < 3; i++) {
		out[i] = static_cast<float>(v[i] * std::cos(t) + kv[i] * std::sin(t) + k[i] * along * (1.0 - std::cos(t)));
	}
	return out;
}

class BasePhysicsDrawing : public testing::Test {
protected:
	VelocityWorld world;
	kuRenderWorld* previous = nullptr;
	void SetUp() override {
		// The render world is a global, so the old pointer is kept and put back in TearDown, which
		// runs even after a failed assertion. Otherwise later tests would draw into a destroyed
		// fixture.
		previous = gameLocal.gameRenderWorld;
		gameLocal.gameRenderWorld = &world;
	}
	void TearDown() override { gameLocal.gameRenderWorld = previous; }
};

TEST_F(BasePhysicsDrawing, LinearVelocityIsARedArrowOfAtMostTen) {
	// The velocity is scaled by 0.1 and the arrow then cut to 10. (300, -400, 0) is 500 long,
	// scales to 50 and is shortened to (6, -8, 0), keeping its direction. At 2 the arrow is 0.2
	// long and drawn, while 0.1 is not enough.
	const struct {
		kuVec3 velocity;
		bool drawn;
		kuVec3 arrow;
	} rows[] = {
	    {kuVec3(0, 0, 50), true, kuVec3(0, 0, 5)},
	    {kuVec3(1, 0, 0), false, vec3_origin},  // exactly 0.1 long once scaled
	    {kuVec3(0, 2, 0), true, kuVec3(0, 0.2f, 0)},
	    {kuVec3(0, 0, 100), true, kuVec3(0, 0, 10)},
	    {kuVec3(300, -400, 0), true, kuVec3(6, -8, 0)},
	    {vec3_origin, false, vec3_origin},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.velocity.ToString(1));
		MovingPhysics phys;
		phys.linear = r.velocity;
		// The world is shared by all rows, so the list is emptied before each drawing to make the
		// counts below belong to this row alone.
		world.drawn.clear();
		phys.DrawVelocity(0, 0.1f, 4.0f);
		if (!r.drawn) {
			EXPECT_TRUE(world.drawn.empty());
			continue;
		}
		ASSERT_EQ(world.drawn.size(), 1u);
		EXPECT_TRUE(world.drawn[0].arrow);
		EXPECT_EQ(world.drawn[0].color, colorRed);
		EXPECT_EQ(world.drawn[0].start, phys.origin);
		ExpectNear(world.drawn[0].end, phys.origin + r.arrow);
	}
}

// The arc starts 4 units out along the body's z axis (its x axis when turning about z), turns the way the
// velocity does by 20 degrees per blue line and ends in a blue arrow at the drawn angle, four degrees per
// radian per second held within 60 and 360; the lines last 1 ms. Angles that are whole steps are left out: the length's
// rounding decides whether the last step is drawn.
TEST_F(BasePhysicsDrawing, AngularVelocityIsABlueArcAroundTheOrigin) {
	const kuMat3 turned = kuAngles(45, 0, 0).ToMat3();
	// The angles follow from speed times 4: 0.25 gives 1, raised to 60; 26 gives 104; -500 gives
	// 2000, lowered to 360. For (20, 0, 20) the speed is 28.284, hence 113.137. There the z axis
	// minus its part along the turn is (-0.5, 0, 0.5), which is scaled to length 4 for the start.
	const struct {
		const char* name;
		kuVec3 angular;
		kuMat3 axis;
		float angle;  // 0: nothing drawn
		kuVec3 start;
	} rows[] = {
	    {"too slow", kuVec3(0.02f, 0, 0), mat3_identity, 0, vec3_origin},
	    {"slow, raised to 60", kuVec3(0.25f, 0, 0), mat3_identity, 60, kuVec3(0, 0, 4)},
	    {"between", kuVec3(0, 26, 0), mat3_identity, 104, kuVec3(0, 0, 4)},
	    {"backwards", kuVec3(-31, 0, 0), mat3_identity, 124, kuVec3(0, 0, 4)},
	    {"about z: from the x axis", kuVec3(0, 0, 21), mat3_identity, 84, kuVec3(4, 0, 0)},
	    {"the body's own axes", kuVec3(0, 21, 0), turned, 84, turned[2] * 4.0f},
	    {"oblique: z loses its part along the turn", kuVec3(20, 0, 20), mat3_identity, 113.137f,
	     kuVec3(-1, 0, 1) * (4.0f / std::sqrt(2.0f))},
	    {"fast, lowered to 360", kuVec3(0, 0, -500), mat3_identity, 360, kuVec3(4, 0, 0)},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		MovingPhysics phys;
		phys.angular = r.angular;
		phys.axis = r.axis;
		world.drawn.clear();
		phys.DrawVelocity(0, 0.1f, 4.0f);
		if (r.angle == 0) {
			EXPECT_TRUE(world.drawn.empty());
			continue;
		}
		// The unit turning axis keeps the velocity's sign. A negative velocity flips the axis, so
		// the angles below stay positive while the arc runs backwards.
		kuVec3 k = r.angular;
		k.Normalize();
		// Every step but the last is a line. For 104 degrees the quotient 5.2 rounds up to 6,
		// giving five lines that end at 20 to 100 and an arrow for the remaining 4.
		const int lines = static_cast<int>(std::ceil(r.angle / 20.0f)) - 1;
		ASSERT_EQ(world.drawn.size(), static_cast<size_t>(lines + 1));
		kuVec3 from = phys.origin + r.start;
		// Runs one past the lines on purpose: index lines is the closing arrow.
		for (int i = 0; i <= lines; i++) {
			SCOPED_TRACE(i);
			const VelocityWorld::drawn_t& d = world.drawn[static_cast<size_t>(i)];
			EXPECT_EQ(d.arrow, i == lines);
			EXPECT_EQ(d.color, colorBlue);
			EXPECT_EQ(d.lifetime, d.arrow ? 0 : 1);
			const float at = i == lines ? r.angle : 20.0f * (i + 1);
			ExpectNear(d.start, from);
			ExpectNear(d.end, phys.origin + Turned(r.start, k, at));
			// Each piece has to start where the previous one was actually drawn to, so a gap in
			// the arc fails the check.
			from = d.end;
		}
	}
}

TEST_F(BasePhysicsDrawing, BothVelocitiesDrawTogetherAndNothingWithoutAWorld) {
	MovingPhysics phys;
	phys.linear = kuVec3(0, 0, 50);
	phys.angular = kuVec3(0, 0, 20);
	phys.DrawVelocity(0, 0.1f, 4.0f);
	// One red arrow comes first. The spin of 20 gives 80 degrees: three blue lines to 20, 40 and
	// 60 and a blue arrow to 80, five drawings in all.
	ASSERT_EQ(world.drawn.size(), 5u);
	EXPECT_EQ(world.drawn[0].color, colorRed);
	EXPECT_EQ(world.drawn[4].color, colorBlue);
	EXPECT_EQ(world.log.size(), 5u);

	// Without a render world DrawVelocity has to return quietly. The list still holds the five
	// earlier drawings, so it is cleared before the call, and TearDown restores the global.
	gameLocal.gameRenderWorld = nullptr;
	world.drawn.clear();
	phys.DrawVelocity(0, 0.1f, 4.0f);
	EXPECT_TRUE(world.drawn.empty());
}

}  // namespace
