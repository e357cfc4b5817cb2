// Actor physics: the upright axis by a table of gravity directions, when the
// clip model is linked again and at which axis, the master and the ground
// entity, and the save record.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Actor.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

// Runs kuPhysics_Actor through a thin subclass and checks how gravity turns into an upright axis,
// when the clip model is relinked, and what mass, a master, a ground entity and a save do to its
// state. The probe is a bare entity that can own a clip model or stand in as master or ground.
// Tests that link clip models or register entities call gameLocal.clip.Init() first and Shutdown()
// last. The block between them makes the physics and entities go out of scope while the clip world
// still exists.
class kuActorPhysicsProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuActorPhysicsProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuActorPhysicsProbe)
END_CLASS

namespace {

// Runs during static initialisation, so gtest knows the environment before the first test starts.
// gtest takes ownership of the object, so nothing here deletes it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon));

// What the subclasses set: the carrying master and the entity stood on.
class ActorPhysics : public kuPhysics_Actor {
public:
	void SetMasterEntity(kuEntity* ent) { masterEntity = ent; }
	// Goes through an entity handle rather than a plain pointer, which lets the ground read as
	// null once the entity is destroyed.
	void SetGround(kuEntity* ent) { groundEntityPtr.SetEntity(ent); }
	float MasterYaw() const { return masterYaw; }
	float InvMass() const { return invMass; }
};

// A box 32 wide and 72 tall with its origin at the middle of the underside. SetClipModel takes it
// over, so callers do not delete it.
kuClipModel* Box() {
	return new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 72))));
}

void ExpectMat(const kuMat3& got, const kuMat3& want) {
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(got[r][c], want[r][c], 1e-6f) << "row " << r << " column " << c;
		}
	}
}

// The expected rows are the x, y and z axes, with z the unit vector against gravity. For (500, 0,
// 0) z is (-1, 0, 0), whatever the strength; with no gravity the frame is the identity.
TEST(ActorPhysics, UprightAxisFollowsGravity) {
	const struct {
		const char* name;
		kuVec3 gravity;
		kuMat3 axis;
	} rows[] = {
	    {"down", kuVec3(0, 0, -1066), mat3_identity},
	    {"none", kuVec3(0, 0, 0), mat3_identity},
	    {"along +x", kuVec3(500, 0, 0), kuMat3(kuVec3(0, -1, 0), kuVec3(0, 0, 1), kuVec3(-1, 0, 0))},
	    {"up", kuVec3(0, 0, 800), kuMat3(kuVec3(1, 0, 0), kuVec3(0, -1, 0), kuVec3(0, 0, -1))},
	    {"along -y", kuVec3(0, -3, 0), kuMat3(kuVec3(-1, 0, 0), kuVec3(0, 0, 1), kuVec3(0, 1, 0))},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		ActorPhysics phys;
		phys.SetGravity(row.gravity);
		ExpectMat(phys.GetGravityAxis(), row.axis);
		// the axis stays a right-handed frame
		const kuMat3& a = phys.GetGravityAxis();
		// In a right-handed frame x cross y is z. A mirrored frame would give -z here and a length
		// of 2.
		EXPECT_NEAR((a[0].Cross(a[1]) - a[2]).Length(), 0.0f, 1e-6f);
	}
	// a tilted gravity keeps x level and z against gravity
	ActorPhysics tilted;
	// The vector is 13 long (9 + 16 + 144 = 169), which gives the 1/13 in the expected z axis.
	tilted.SetGravity(kuVec3(3, 4, -12));
	EXPECT_NEAR(tilted.GetGravityAxis()[0].z, 0.0f, 1e-6f);
	EXPECT_TRUE(tilted.GetGravityAxis()[2].Compare(kuVec3(-3, -4, 12) * (1.0f / 13.0f), 1e-6f));
}

TEST(ActorPhysics, RelinksAtTheUprightAxisOnlyWhenItChanges) {
	gameLocal.clip.Init();
	{
		auto ent = std::make_unique<kuActorPhysicsProbe>();
		ActorPhysics phys;
		// The owner has to be set before the clip model, because SetClipModel links the box under
		// that entity.
		phys.SetSelf(ent.get());
		kuClipModel* box = Box();
		phys.SetClipModel(box, 1.0f);
		EXPECT_TRUE(box->IsLinked());
		EXPECT_EQ(box->GetEntity(), ent.get());
		ExpectMat(box->GetAxis(), mat3_identity);
		EXPECT_EQ(phys.GetClipModel(), box);
		EXPECT_EQ(phys.GetNumClipModels(), 1);

		// linked by hand at another axis: the same gravity changes nothing, a new one relinks upright
		const kuMat3 turned = kuAngles(0, 40, 0).ToMat3();
		// The 40 degree turn serves as a marker: it survives as long as nothing relinks the box
		// upright.
		box->Link(gameLocal.clip, ent.get(), 0, kuVec3(5, 0, 0), turned);
		phys.SetGravity(phys.GetGravity());
		ExpectMat(box->GetAxis(), turned);
		// Gravity now points up, so the upright axis flips. Only the axis may change; the origin
		// given by hand has to survive the relink.
		phys.SetGravity(kuVec3(0, 0, 500));
		ExpectMat(box->GetAxis(), phys.GetGravityAxis());
		EXPECT_EQ(box->GetOrigin(), kuVec3(5, 0, 0));

		// LinkClip keeps the clip model's own axis; SetClipModel with the same model keeps it and relinks upright
		box->Link(gameLocal.clip, ent.get(), 0, kuVec3(5, 0, 0), turned);
		phys.UnlinkClip();
		EXPECT_FALSE(box->IsLinked());
		phys.LinkClip();
		EXPECT_TRUE(box->IsLinked());
		ExpectMat(box->GetAxis(), turned);
		phys.SetClipModel(box, 1.0f);
		EXPECT_EQ(phys.GetClipModel(), box) << "kept, not deleted";
		ExpectMat(box->GetAxis(), phys.GetGravityAxis());

		phys.SetContents(CONTENTS_BODY);
		EXPECT_EQ(phys.GetContents(), CONTENTS_BODY);
		phys.DisableClip();
		EXPECT_FALSE(box->IsEnabled());
		phys.EnableClip();
		EXPECT_TRUE(box->IsEnabled());
		EXPECT_EQ(phys.GetOrigin(), box->GetOrigin());
		EXPECT_EQ(phys.GetBounds(), box->GetBounds());

		// a new clip model replaces the old one, which is deleted (ASan sees a leak otherwise)
		phys.SetClipModel(Box(), 1.0f);
		EXPECT_NE(phys.GetClipModel(), nullptr);
	}
	gameLocal.clip.Shutdown();
}

TEST(ActorPhysics, MassMasterAndGround) {
	gameLocal.clip.Init();
	{
		ActorPhysics phys;
		EXPECT_EQ(phys.GetMass(), 100.0f);
		EXPECT_EQ(phys.InvMass(), 0.01f);
		phys.SetMass(40.0f);
		EXPECT_EQ(phys.GetMass(), 40.0f);
		// SetMass has to update the stored inverse along with the mass, here from 0.01 to 0.025.
		EXPECT_EQ(phys.InvMass(), 1.0f / 40.0f);
		EXPECT_EQ(phys.GetMasterDeltaYaw(), 0.0f);

		auto lift = std::make_unique<kuActorPhysicsProbe>();
		gameLocal.RegisterEntity(lift.get(), -1, kuDict());
		EXPECT_TRUE(phys.IsPushable());
		phys.SetMasterEntity(lift.get());
		EXPECT_FALSE(phys.IsPushable()) << "carried by a master it is not pushed";
		phys.SetMasterEntity(nullptr);
		EXPECT_TRUE(phys.IsPushable());

		EXPECT_EQ(phys.GetGroundEntity(), nullptr);
		phys.SetGround(lift.get());
		EXPECT_EQ(phys.GetGroundEntity(), lift.get());
		// Destroys the entity while the physics still refers to it as ground.
		lift.reset();
		EXPECT_EQ(phys.GetGroundEntity(), nullptr) << "the ground entity is gone";
	}
	gameLocal.clip.Shutdown();
}

TEST(ActorPhysics, SaveRecordRoundTrips) {
	gameLocal.clip.Init();
	{
		SaveFiles files;
		ActorPhysics phys;
		// Upward gravity and a mass of 55 both differ from a fresh object's values, so a restore
		// that skipped them would show.
		phys.SetGravity(kuVec3(0, 0, 300));
		phys.SetClipModel(Box(), 1.0f);
		phys.SetMass(55.0f);
		files.Write([&](kuSaveGame& save) {
			save.WriteObjectList();
			save.WriteStaticObject(phys);
		});
		ActorPhysics back;
		kuRestoreGame restore = files.Reader();
		// The reader follows the order of writing: the object list first, then the static object's
		// record.
		restore.CreateObjects();
		ASSERT_EQ(Error([&] { restore.ReadStaticObject(back); }), "<no error>");
		ExpectMat(back.GetGravityAxis(), phys.GetGravityAxis());
		EXPECT_EQ(back.GetMass(), 55.0f);
		EXPECT_EQ(back.InvMass(), 1.0f / 55.0f);
		ASSERT_NE(back.GetClipModel(), nullptr);
		EXPECT_EQ(back.GetClipModel()->GetBounds(), phys.GetClipModel()->GetBounds());
		EXPECT_EQ(back.GetGroundEntity(), nullptr);
	}
	gameLocal.clip.Shutdown();
}

}  // namespace
