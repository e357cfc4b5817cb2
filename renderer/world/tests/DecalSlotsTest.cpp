// The world's decal and overlay objects lent to entities (the longest-lent taken back first), the projections
// queued on them, and which entities a projection reaches.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kulib/geometry/Winding.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelOverlay.h"
#include "renderer/world/tests/GeometryWorldFixture.h"

namespace {

// Projects decals and overlays onto box entities and checks which of the world's objects each
// entity ends up holding. A projection is queued on the object its entity already holds, or on one
// lent from a slot first. The slot records the entity's handle and the last start time, while the
// entity points at the slot's object, so the tests look at both sides of the link. The start times
// passed in decide which object is taken back, so the order and times of the hits matter. The
// checks stop at the queue: no queued projection is clipped into polygons here.
class DecalSlotsTest : public GeometryWorldTest {
protected:
	void SetUp() override {
		GeometryWorldTest::SetUp();
		// The entities in the tests stand at x 50 to 1850, so the two rooms hold them all.
		BuildRoomRow(world, 2, 1000.0f);  // x 0..2000
		box = Model({{TestBox(10), "textures/trace/solid"}});
	}
	// A square of half-size 5 on the -x face of the box at center, the projection origin 20 before it.
	static kuFixedWinding Face(const kuVec3& center) {
		kuFixedWinding w;
		const float x = center.x - 10.0f;
		const kuVec3 pts[4] = {{x, center.y - 5, center.z + 5},
		                       {x, center.y + 5, center.z + 5},
		                       {x, center.y + 5, center.z - 5},
		                       {x, center.y - 5, center.z - 5}};
		// s grows with y and t grows as z falls, matching the order of the corners above: the
		// first one, at low y and high z, gets (0, 0).
		const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
		for (int i = 0; i < 4; i++) {
			w.AddPoint(kuVec5(pts[i], kuVec2(st[i][0], st[i][1])));
		}
		return w;
	}
	void Hit(int handle, int time) {
		// The target is read back from the entity, so the face and the projection origin follow
		// wherever it was placed; the handle must be a live one.
		const kuVec3 center = world.GetRenderEntity(handle)->origin;
		world.ProjectDecal(handle, Face(center), center - kuVec3(30, 0, 0), false, 2.0f,
		                   Material("textures/trace/solid"), time);
	}
	// Null means the entity holds no object, either because none was lent or because it was taken
	// away again.
	kuRenderModelDecal* DecalsOf(int handle) { return world.entityDefList[handle]->decals; }
	kuRenderModelOverlay* OverlaysOf(int handle) { return world.entityDefList[handle]->overlays; }

	kuRenderModel* box = nullptr;
};

TEST_F(DecalSlotsTest, TheSeventeenthEntityTakesTheObjectLentLongestAgo) {
	std::vector<int> handles;
	for (int i = 0; i < 17; i++) {
		handles.push_back(AddEntity(box, kuVec3(50.0f + 100.0f * i, 0, 0)));
	}
	// Times 100 to 115 rise with the slot index, which leaves slot 0 as the one lent longest ago.
	for (int i = 0; i < 16; i++) {
		Hit(handles[i], 100 + i);
		ASSERT_NE(DecalsOf(handles[i]), nullptr) << i;
		EXPECT_EQ(DecalsOf(handles[i]), world.decalSlots[i].decals) << "the lowest of the equal untouched slots";
		EXPECT_EQ(DecalsOf(handles[i])->NumDeferredDecals(), 1);
	}
	Hit(handles[16], 200);
	// The old holder's pointer has to be cleared when the object moves on, or two entities would
	// share one object and show each other's decals.
	EXPECT_EQ(DecalsOf(handles[0]), nullptr) << "the first entity no longer shows its decals";
	EXPECT_EQ(DecalsOf(handles[16]), world.decalSlots[0].decals);
	EXPECT_EQ(world.decalSlots[0].entityHandle, handles[16]);
	EXPECT_EQ(world.decalSlots[0].lastStartTime, 200);
	// A count of 2 here would mean that the projection queued for the first entity at time 100
	// came along with the object.
	EXPECT_EQ(DecalsOf(handles[16])->NumDeferredDecals(), 1) << "emptied for its new entity";
	for (int i = 1; i < 16; i++) {
		EXPECT_EQ(DecalsOf(handles[i]), world.decalSlots[i].decals) << i;
	}
	// a second projection on an entity that holds an object queues on it, lending nothing
	Hit(handles[5], 300);
	EXPECT_EQ(DecalsOf(handles[5])->NumDeferredDecals(), 2);
	// Slot 1, last used at 101, is now the next to be taken back, so a needless second lending
	// would have shown up here as a changed handle.
	EXPECT_EQ(world.decalSlots[1].entityHandle, handles[1]);
	// the ring keeps the newest four
	for (int t = 301; t < 306; t++) {
		Hit(handles[5], t);
	}
	EXPECT_EQ(DecalsOf(handles[5])->NumDeferredDecals(), 4);
	// Seven projections were queued on this entity, at 105 and 300 to 305; the four left run from
	// 302 to 305, oldest first.
	EXPECT_EQ(DecalsOf(handles[5])->DeferredDecal(0).startTime, 302);
	EXPECT_EQ(DecalsOf(handles[5])->DeferredDecal(3).startTime, 305);
}

TEST_F(DecalSlotsTest, EqualStartTimesGiveBackTheLowerSlotFirst) {
	std::vector<int> handles;
	for (int i = 0; i < 18; i++) {
		handles.push_back(AddEntity(box, kuVec3(50.0f + 100.0f * i, 0, 0)));
	}
	// slots 0 and 1 at 100, the rest later
	for (int i = 0; i < 16; i++) {
		Hit(handles[i], i < 2 ? 100 : 200 + i);
	}
	Hit(handles[16], 500);
	EXPECT_EQ(DecalsOf(handles[16]), world.decalSlots[0].decals);
	EXPECT_EQ(DecalsOf(handles[0]), nullptr);
	// Slot 0 now carries time 500, so slot 1 is the only one left at 100 and goes next; slot 2, at
	// 202, stays with its entity.
	Hit(handles[17], 500);
	EXPECT_EQ(DecalsOf(handles[17]), world.decalSlots[1].decals);
	EXPECT_EQ(DecalsOf(handles[1]), nullptr);
	EXPECT_EQ(DecalsOf(handles[2]), world.decalSlots[2].decals);
}

TEST_F(DecalSlotsTest, OverlaysAreLentTheSameWayAndOnlyToModelsKeptUntilTheirCallbackChanges) {
	DynamicModel* cached = new DynamicModel;
	cached->kind = DM_CACHED;
	Model({{TestBox(10), "textures/trace/solid"}}, cached);
	DynamicModel* continuous = new DynamicModel;
	Model({{TestBox(10), "textures/trace/solid"}}, continuous);
	const kuPlane axes[2] = {kuPlane(0, 1, 0, 0), kuPlane(0, 0, 1, 0)};
	const kuMaterial* blood = Material("textures/trace/solid");

	const int onStatic = AddEntity(box, kuVec3(50, 0, 0));
	const int onContinuous = AddEntity(continuous, kuVec3(150, 0, 0));
	world.ProjectOverlay(onStatic, axes, blood, 10);
	world.ProjectOverlay(onContinuous, axes, blood, 10);
	EXPECT_EQ(OverlaysOf(onStatic), nullptr) << "an overlay on a static model is ignored";
	EXPECT_EQ(OverlaysOf(onContinuous), nullptr);

	// The two ignored overlays must not have used up a slot: entity i is expected in slot i, and
	// the seventeenth, at time 116, in slot 0.
	std::vector<int> handles;
	for (int i = 0; i < 17; i++) {
		handles.push_back(AddEntity(cached, kuVec3(250.0f + 100.0f * i, 0, 0)));
		world.ProjectOverlay(handles[i], axes, blood, 100 + i);
	}
	EXPECT_EQ(OverlaysOf(handles[0]), nullptr);
	EXPECT_EQ(OverlaysOf(handles[16]), world.overlaySlots[0].overlays);
	EXPECT_EQ(OverlaysOf(handles[16])->NumDeferredOverlays(), 1);
	EXPECT_EQ(OverlaysOf(handles[16])->DeferredOverlay(0).startTime, 116);
	EXPECT_EQ(OverlaysOf(handles[16])->DeferredOverlay(0).material, blood);
	EXPECT_EQ(OverlaysOf(handles[16])->DeferredOverlay(0).texturePlanes[1], axes[1]);
	for (int i = 1; i < 16; i++) {
		EXPECT_EQ(OverlaysOf(handles[i]), world.overlaySlots[i].overlays) << i;
	}
	EXPECT_EQ(world.decalSlots[0].entityHandle, -1) << "overlays take nothing from the decal slots";
}

TEST_F(DecalSlotsTest, WorldProjectionsReachOnlyStaticModelsThatAllowThem) {
	DynamicModel* animated = new DynamicModel;
	Model({{TestBox(10), "textures/trace/solid"}}, animated);
	const kuVec3 at(500, 0, 0);
	const int plain = AddEntity(box, at);
	const int moving = AddEntity(animated, at);
	// The next three entities are copies of the plain one at the same place, differing only in the
	// flag or custom material, so position cannot explain a different result.
	renderEntity_s re = *world.GetRenderEntity(plain);
	re.noWorldDecals = true;
	const int refusing = world.AddEntityDef(&re);
	re.noWorldDecals = false;
	re.customMaterial = Material("textures/trace/nooverlays");
	const int customRefusing = world.AddEntityDef(&re);
	// The box's own material is the same in each copy; here the custom material accepts decals,
	// and the projection is queued with force set, which lets it onto surfaces whose own material
	// takes no overlays.
	re.customMaterial = Material("textures/trace/solid");
	const int custom = world.AddEntityDef(&re);
	const int far = AddEntity(box, kuVec3(1500, 0, 0));

	// The volume spans x 470 to 490, from the projection origin to the box face, far from the box
	// around x 1500.
	world.ProjectDecalOntoWorld(Face(at), at - kuVec3(30, 0, 0), false, 2.0f, Material("textures/trace/solid"), 50);
	ASSERT_NE(DecalsOf(plain), nullptr);
	EXPECT_EQ(DecalsOf(plain)->NumDeferredDecals(), 1);
	EXPECT_FALSE(DecalsOf(plain)->DeferredDecal(0).force);
	EXPECT_EQ(DecalsOf(moving), nullptr) << "a dynamic model is ignored";
	EXPECT_EQ(DecalsOf(refusing), nullptr);
	EXPECT_EQ(DecalsOf(customRefusing), nullptr);
	ASSERT_NE(DecalsOf(custom), nullptr);
	EXPECT_TRUE(DecalsOf(custom)->DeferredDecal(0).force) << "a custom material forces the projection";
	EXPECT_EQ(DecalsOf(far), nullptr) << "outside the projection's bounds";

	// the entity itself can still be hit
	Hit(refusing, 60);
	ASSERT_NE(DecalsOf(refusing), nullptr);
	Hit(moving, 60);
	EXPECT_EQ(DecalsOf(moving), nullptr);

	// the projection moved into the entity's space
	const decalProjectionParms_t& local = DecalsOf(plain)->DeferredDecal(0);
	// The entity stands at x 500, so the world origin at 470 becomes -30 and the winding's plane
	// at 490 becomes -10.
	EXPECT_NEAR((local.projectionOrigin - kuVec3(-30, 0, 0)).Length(), 0.0f, 1e-4f);
	EXPECT_NEAR(local.projectionBounds[0].x, -30.0f, 1e-4f);
	EXPECT_NEAR(local.projectionBounds[1].x, -10.0f, 1e-4f);

	// a winding of three points makes no projection
	kuFixedWinding three;
	three.AddPoint(kuVec5(kuVec3(0, 0, 0), kuVec2(0, 0)));
	three.AddPoint(kuVec5(kuVec3(0, 1, 0), kuVec2(1, 0)));
	three.AddPoint(kuVec5(kuVec3(0, 1, 1), kuVec2(1, 1)));
	// Cleared so that the comparison below sees only the text printed by this one call.
	testCommon.prints.clear();
	world.ProjectDecal(far, three, kuVec3(-30, 0, 0), false, 2.0f, nullptr, 70);
	// The rejected winding must not cost a slot either: the entity still holds no object.
	EXPECT_EQ(DecalsOf(far), nullptr);
	EXPECT_EQ(testCommon.prints, "kuRenderModelDecal::CreateProjectionInfo: winding must have 4 points\n");
}

TEST_F(DecalSlotsTest, RemoveDecalsForgetsTheObjectsAndBadHandlesAreErrors) {
	const int a = AddEntity(box, kuVec3(50, 0, 0));
	const kuPlane axes[2] = {kuPlane(0, 1, 0, 0), kuPlane(0, 0, 1, 0)};
	Hit(a, 10);
	kuRenderModelDecal* lent = DecalsOf(a);
	ASSERT_NE(lent, nullptr);
	world.RemoveDecals(a);
	EXPECT_EQ(DecalsOf(a), nullptr);
	EXPECT_EQ(world.decalSlots[0].decals, lent) << "the object stays in its slot";
	// Only the entity's pointer is dropped; the slot goes on naming the entity until it is lent
	// again or the defs are freed.
	EXPECT_EQ(world.decalSlots[0].entityHandle, a);

	// The four cases expect the same text, followed by the offending index. Only one entity
	// exists, so 5 and 9 both lie past the end.
	const std::string message = "kuRenderWorld::ProjectOverlay: index = ";
	struct Case {
		const char* what;
		std::function<void()> call;
		std::string error;
	} cases[] = {
	    {"remove -1", [&] { world.RemoveDecals(-1); }, message + "-1"},
	    {"remove past the end", [&] { world.RemoveDecals(5); }, message + "5"},
	    {"decal -1", [&] { world.ProjectDecal(-1, Face(kuVec3(0, 0, 0)), kuVec3(0, 0, 0), false, 1, nullptr, 0); },
	     message + "-1"},
	    {"overlay past the end", [&] { world.ProjectOverlay(9, axes, nullptr, 0); }, message + "9"},
	};
	for (const Case& c : cases) {
		testCommon.errors.clear();
		EXPECT_THROW(c.call(), kuException) << c.what;
		// Must be an ASSERT, since back() on an empty container is undefined.
		ASSERT_FALSE(testCommon.errors.empty()) << c.what;
		EXPECT_EQ(testCommon.errors.back(), c.error) << c.what;
	}
	// freeing the defs hands every object back
	world.FreeDefs();
	// The handle was still set after RemoveDecals, so it is FreeDefs that resets it, along with
	// the start time of 10.
	EXPECT_EQ(world.decalSlots[0].entityHandle, -1);
	EXPECT_EQ(world.decalSlots[0].lastStartTime, 0);
}

}  // namespace
