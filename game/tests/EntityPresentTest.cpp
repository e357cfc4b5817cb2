// How an entity is scheduled and where it is: the think flags on the active
// list within one tick, a team master keeping its physics for a moving
// member, the cached PVS areas with their fallback box for a large entity,
// dormancy under a driven clock in a world of rooms, one of them cut off,
// and overlays, which only skinned models take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/RoomWorld.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model_local.h"

namespace {

using namespace kuBoxGame;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

std::vector<std::string> changes;

}  // namespace

// Logs its dormancy changes.
class kuSleeper : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSleeper);
	void DormantBegin() override {
		changes.push_back(std::string("begin ") + GetName() + "@" + std::to_string(gameLocal.time));
	}
	void DormantEnd() override {
		changes.push_back(std::string("end ") + GetName() + "@" + std::to_string(gameLocal.time));
	}
};
CLASS_DECLARATION(kuEntity, kuSleeper)
END_CLASS

namespace {

class EntityPresentTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		// room 0 is the player's (-512..512); rooms 1..4 follow along x, joined by doors; room 5 has none
		for (int i = 0; i < 4; i++) {
			const float x0 = 512.0f + 256.0f * i;
			room.AddRoom(kuVec3(x0, -512, -512), kuVec3(x0 + 256.0f, 512, 512));
			room.AddDoor(i, i + 1, 0, x0, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
		}
		room.AddRoom(kuVec3(-2048, -512, -512), kuVec3(-1024, 512, 512));
		LoadBox(true);
		Tick();
		changes.clear();
	}
	static kuSleeper* Spawn(const char* name, const kuVec3& origin, bool neverDormant = false) {
		kuDict args;
		args.Set("name", name);
		args.Set("origin", origin.ToString());
		if (neverDormant) {
			args.Set("neverDormant", "1");
		}
		return static_cast<kuSleeper*>(gameLocal.SpawnEntityType(kuSleeper::Type, &args));
	}
};

TEST_F(EntityPresentTest, ClearingAndSettingAFlagInOneTickKeepsTheEntityListedAndUncounted) {
	kuSleeper* e = Spawn("flags", kuVec3(0, 0, 0));
	Tick();  // its first Present
	ASSERT_EQ(e->thinkFlags, 0);
	ASSERT_FALSE(e->IsActive());
	e->BecomeActive(TF_THINK);
	EXPECT_TRUE(e->IsActive());
	const int count = gameLocal.deactivationCount;
	e->BecomeInactive(TF_THINK);
	EXPECT_EQ(gameLocal.deactivationCount, count + 1);
	EXPECT_TRUE(e->IsActive());  // the frame unlinks it after the think walk
	e->BecomeActive(TF_THINK);
	EXPECT_EQ(gameLocal.deactivationCount, count);
	Tick();
	EXPECT_TRUE(e->IsActive());
	e->BecomeInactive(TF_THINK);
	e->BecomeInactive(TF_THINK);  // nothing left to clear: counted once
	EXPECT_EQ(gameLocal.deactivationCount, count + 1);
	Tick();
	EXPECT_FALSE(e->IsActive());
	EXPECT_EQ(gameLocal.deactivationCount, 0);
}

TEST_F(EntityPresentTest, ATeamMasterKeepsItsPhysicsWhileAMemberMoves) {
	kuSleeper* master = Spawn("master", kuVec3(0, 0, 0));
	kuSleeper* member = Spawn("member", kuVec3(8, 0, 0));
	member->Bind(master, true);
	member->BecomeActive(TF_PHYSICS);
	EXPECT_TRUE(master->thinkFlags & TF_PHYSICS);  // a member's physics wakes its master's
	master->BecomeInactive(TF_PHYSICS | TF_THINK);
	EXPECT_TRUE(master->thinkFlags & TF_PHYSICS);
	member->BecomeInactive(TF_PHYSICS);  // the master lies at rest: it stops too
	EXPECT_FALSE(member->thinkFlags & TF_PHYSICS);
	EXPECT_FALSE(master->thinkFlags & TF_PHYSICS);
	EXPECT_TRUE(master->thinkFlags & TF_VISUALS);  // shows where it stopped
}

TEST_F(EntityPresentTest, PVSAreasAreCachedAndALargeEntityTakesTheBoxAroundItsOrigin) {
	kuSleeper* e = Spawn("small", kuVec3(600, 0, 0));
	EXPECT_EQ(e->GetNumPVSAreas(), 1);
	EXPECT_EQ(e->GetPVSAreas()[0], 1);
	// the cache holds until the look changes
	e->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
	EXPECT_EQ(e->GetPVSAreas()[0], 1);
	e->UpdateVisuals();
	EXPECT_EQ(e->GetNumPVSAreas(), 1);
	EXPECT_EQ(e->GetPVSAreas()[0], 0);

	// bounds across five areas: the 128-unit box at the origin (x 500) touches rooms 0 and 1
	kuSleeper* large = Spawn("large", kuVec3(500, 0, 0));
	large->renderEntity.bounds = kuBounds(kuVec3(-400, -8, -8), kuVec3(1000, 8, 8));
	large->ClearPVSAreas();
	ASSERT_EQ(large->GetNumPVSAreas(), 2);
	EXPECT_EQ(large->GetPVSAreas()[0] + large->GetPVSAreas()[1], 1);
	EXPECT_EQ(large->GetPVSAreas()[2], 0);
	EXPECT_EQ(large->GetPVSAreas()[3], 0);
	// four areas are kept as they are
	large->renderEntity.bounds = kuBounds(kuVec3(-400, -8, -8), kuVec3(700, 8, 8));
	large->ClearPVSAreas();
	EXPECT_EQ(large->GetNumPVSAreas(), 4);

	large->UpdatePVSAreas(kuVec3(1500, 0, 0));
	EXPECT_EQ(large->GetNumPVSAreas(), 1);
	EXPECT_EQ(large->GetPVSAreas()[0], 4);
}

TEST_F(EntityPresentTest, AnEntityCutOffFromThePlayerSleepsAfterItsDelayAndWakesWhenReachable) {
	// the player's sets as a frame has them while its entities think
	gameLocal.SetupPlayerPVS();
	const int t0 = gameLocal.time;
	kuSleeper* far = Spawn("far", kuVec3(-1500, 0, 0));
	kuSleeper* never = Spawn("never", kuVec3(-1500, 0, 0), true);
	kuSleeper* near = Spawn("near", kuVec3(100, 0, 0));
	struct step_t {
		int at;  // ms after the spawn
		bool far, never, near;
	};
	const step_t steps[] = {
	    {99, false, false, false},  // a new entity's delay is 100 ms
	    {100, true, false, false},
	    {5000, true, false, false},
	};
	for (const step_t& s : steps) {
		SCOPED_TRACE(s.at);
		gameLocal.time = t0 + s.at;
		EXPECT_EQ(far->CheckDormant(), s.far);
		EXPECT_EQ(never->CheckDormant(), s.never);
		EXPECT_EQ(near->CheckDormant(), s.near);
	}
	EXPECT_TRUE(near->flags.awakened);
	EXPECT_EQ(near->dormantStart, 0);
	EXPECT_EQ(changes, (std::vector<std::string>{"begin far@" + std::to_string(t0 + 100)}));

	// moved where the player reaches it: awake at once; cut off again: asleep 3000 ms later
	far->GetPhysics()->SetOrigin(kuVec3(0, 0, 0));
	far->UpdateVisuals();
	EXPECT_FALSE(far->CheckDormant());
	near->GetPhysics()->SetOrigin(kuVec3(-1500, 0, 0));
	near->UpdateVisuals();
	const int cut = gameLocal.time;
	EXPECT_FALSE(near->CheckDormant());
	EXPECT_EQ(near->dormantStart, cut);
	gameLocal.time = cut + 2999;
	EXPECT_FALSE(near->CheckDormant());
	gameLocal.time = cut + 3000;
	EXPECT_TRUE(near->CheckDormant());
	EXPECT_EQ(changes,
	          (std::vector<std::string>{"begin far@" + std::to_string(t0 + 100), "end far@" + std::to_string(t0 + 5000),
	                                    "begin near@" + std::to_string(cut + 3000)}));
}

}  // namespace

namespace {

// A model rebuilt from its joints, or a static one.
class OverlayModel : public kuRenderModelStatic {
public:
	dynamicModel_t kind;
	explicit OverlayModel(dynamicModel_t kind) : kind(kind) { InitEmpty("overlay_model"); }
	dynamicModel_t IsDynamicModel() const override { return kind; }
};

class OverlayWorld : public kuRoomWorld {
public:
	struct overlay_t {
		int handle;
		kuPlane planes[2];
		std::string material;
		int start;
	};
	std::vector<overlay_t> overlays;
	int AddEntityDef(const renderEntity_s*) override { return 5; }
	void UpdateEntityDef(int, const renderEntity_s*) override {}
	void FreeEntityDef(int) override {}
	void ProjectOverlay(int handle, const kuPlane planes[2], const kuMaterial* material, const int start) override {
		overlays.push_back({handle, {planes[0], planes[1]}, material->GetName(), start});
	}
};

TEST_F(EntityPresentTest, AnOverlayGoesOntoASkinnedModelOnlyAndSpansItsSizeAroundTheHit) {
	OverlayWorld world;
	kuRenderWorld* saved = gameLocal.gameRenderWorld;
	gameLocal.gameRenderWorld = &world;
	OverlayModel skinned(DM_CACHED);
	OverlayModel rigid(DM_STATIC);
	kuSleeper* e = Spawn("target", kuVec3(100, 0, 0));
	e->renderEntity.axis = kuAngles(0, 90, 0).ToMat3();
	e->renderEntity.hModel = &rigid;
	e->ProjectOverlay(kuVec3(100, 0, 8), kuVec3(-1, 0, 0), 16.0f, "textures/decal");  // no definition yet
	e->modelDefHandle = 5;
	e->ProjectOverlay(kuVec3(100, 0, 8), kuVec3(-1, 0, 0), 16.0f, "textures/decal");
	EXPECT_TRUE(world.overlays.empty());

	e->renderEntity.hModel = &skinned;
	gameLocal.slowTimeGroup.time = 1234;
	const kuVec3 hit(100, 0, 8);
	// the frame the planes are given in; the overlay's visual update then takes the physics pose again
	const kuMat3 toLocal = e->renderEntity.axis.Transpose();
	const kuVec3 localHit = (hit - e->renderEntity.origin) * toLocal;
	e->ProjectOverlay(hit, kuVec3(-1, 0, 0), 16.0f, "textures/decal");
	ASSERT_EQ(world.overlays.size(), 1u);
	const OverlayWorld::overlay_t& o = world.overlays[0];
	EXPECT_EQ(o.handle, 5);
	EXPECT_EQ(o.material, "textures/decal");
	EXPECT_EQ(o.start, 1234);
	EXPECT_TRUE(e->thinkFlags & TF_VISUALS);
	// in the entity's space: the hit at the centre, the texture running 0..1 across 16 units in the wall's plane
	for (int k = 0; k < 2; k++) {
		const kuVec3 n = o.planes[k].Normal();
		EXPECT_NEAR(n * localHit + o.planes[k].d, 0.5f, 1e-4f);
		EXPECT_NEAR(n.Length(), 1.0f / 16.0f, 1e-5f);
		// perpendicular to the direction of the hit
		EXPECT_NEAR(n * (kuVec3(-1, 0, 0) * toLocal), 0.0f, 1e-5f);
	}
	EXPECT_NEAR(o.planes[0].Normal() * o.planes[1].Normal(), 0.0f, 1e-6f);
	e->modelDefHandle = -1;
	e->renderEntity.hModel = nullptr;
	gameLocal.gameRenderWorld = saved;
}

}  // namespace
