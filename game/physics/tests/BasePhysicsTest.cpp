// Base physics: ground contacts by gravity over a table of normals, the
// contact-entity list with entities that go away, the neutral answers,
// IsOutsideWorld at the widened world's edge, and the save record with the
// counts a restore refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Physics_Base.h"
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
	kuBounds absBounds = bounds_zero;
	int activations = 0;
	void AddContact(const kuVec3& normal, int entityNum = ENTITYNUM_WORLD, int id = 0) {
		contactInfo_t& c = contacts.Alloc();
		memset(&c, 0, sizeof(c));
		c.normal = normal;
		c.entityNum = entityNum;
		c.clipModelId = id;
	}
	const kuBounds& GetAbsBounds(int) const override { return absBounds; }
	void Activate() override { activations++; }
};

std::unique_ptr<kuBaseProbe> Registered(TestPhysics* physics = nullptr) {
	auto ent = std::make_unique<kuBaseProbe>();
	gameLocal.RegisterEntity(ent.get(), -1, kuDict());
	if (physics != nullptr) {
		ent->SetPhysics(physics);
	}
	return ent;
}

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
	EXPECT_NEAR(phys.GetGravityNormal().y, 0.6f, 1e-6f);
	EXPECT_NEAR(phys.GetGravityNormal().z, -0.8f, 1e-6f);
	phys.SetGravity(vec3_origin);
	EXPECT_EQ(phys.GetGravityNormal(), vec3_origin);
	phys.SetClipMask(5);
	EXPECT_EQ(phys.GetClipMask(), 5);
	EXPECT_TRUE(phys.IsPushable());
	EXPECT_TRUE(phys.IsAtRest());
	EXPECT_EQ(phys.GetClipModel(), nullptr);
	trace_s tr;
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
	phys.AddContactEntity(a.get());
	ASSERT_EQ(phys.GetNumContactEntities(), 2) << "an entity already listed is not added again";
	b.reset();
	phys.AddContactEntity(a.get());
	ASSERT_EQ(phys.GetNumContactEntities(), 1) << "the walk drops every stale entry";
	phys.AddContactEntity(c.get());
	phys.RemoveContactEntity(a.get());
	ASSERT_EQ(phys.GetNumContactEntities(), 1);
	EXPECT_EQ(phys.GetContactEntity(0), c.get());
}

TEST(BasePhysics, ContactsTellAndWakeTheEntitiesTheyTouch) {
	auto* floorPhysics = new TestPhysics;
	auto floor = Registered(floorPhysics);
	auto* cratePhysics = new TestPhysics;
	auto crate = Registered(cratePhysics);
	cratePhysics->SetSelf(crate.get());
	cratePhysics->AddContact(kuVec3(0, 0, 1), floor->entityNumber);
	cratePhysics->AddContact(kuVec3(0, 0, 1), crate->entityNumber);  // itself: not told
	cratePhysics->AddContact(kuVec3(0, 0, 1), MAX_GENTITIES + 5);    // out of the table: skipped
	cratePhysics->AddContactEntitiesForContacts();
	ASSERT_EQ(floorPhysics->GetNumContactEntities(), 1);
	EXPECT_EQ(floorPhysics->GetContactEntity(0), crate.get());
	EXPECT_EQ(cratePhysics->GetNumContactEntities(), 0);

	const int installed = cratePhysics->activations;  // installing the physics woke it once
	floorPhysics->ActivateContactEntities();
	EXPECT_EQ(cratePhysics->activations, installed + 1);

	cratePhysics->ClearContacts();
	EXPECT_EQ(cratePhysics->GetNumContacts(), 0);
	EXPECT_EQ(floorPhysics->GetNumContactEntities(), 0) << "the floor forgets the crate";
	crate->SetPhysics(nullptr);
	floor->SetPhysics(nullptr);
	delete cratePhysics;
	delete floorPhysics;
}

TEST(BasePhysics, OutsideWorldPastTheWidenedBounds) {
	// without a map the clip world is the point at the origin
	const float edge = 128.0f;
	const struct {
		float at;
		bool outside;
	} rows[] = {{0.0f, false}, {edge, false}, {edge + 1.0f, true}, {-edge - 1.0f, true}};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.at);
		TestPhysics phys;
		// the near face of a box 10 long lies at r.at
		if (r.at >= 0) {
			phys.absBounds = kuBounds(kuVec3(r.at, 0, 0), kuVec3(r.at + 10.0f, 1, 1));
		} else {
			phys.absBounds = kuBounds(kuVec3(r.at - 10.0f, 0, 0), kuVec3(r.at, 1, 1));
		}
		EXPECT_EQ(phys.IsOutsideWorld(), r.outside);
	}
}

// Ints are stored big-endian.
std::vector<unsigned char> BigEndian(int value) {
	const auto u = static_cast<uint32_t>(value);
	return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
	        static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

// Marks where the record starts in the state file.
const int RECORD_MARK = 0x5eed1e55;

SaveFiles SavedBase(const TestPhysics& phys) {
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		save.WriteInt(RECORD_MARK);
		phys.Save(&save);
	});
	return files;
}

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
	TestPhysics phys;
	SaveFiles files = SavedBase(phys);
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	const std::vector<unsigned char> whole(data, data + files.state.Length());
	// the contact count follows the owner, the mask and the two gravity vectors
	const std::vector<unsigned char> markBytes = BigEndian(RECORD_MARK);
	const auto mark = std::search(whole.begin(), whole.end(), markBytes.begin(), markBytes.end());
	ASSERT_NE(mark, whole.end());
	const size_t contactCount = static_cast<size_t>(mark - whole.begin()) + 4 + 32;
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
		std::copy(count.begin(), count.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.at));
		files.SetState(bytes);
		TestPhysics back;
		EXPECT_NE(Error([&] { RestoreBase(files, back); }).find("contact"), std::string::npos);
	}
}

}  // namespace
