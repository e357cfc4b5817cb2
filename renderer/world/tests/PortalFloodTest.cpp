// Portal visibility on worlds built in code: the areas, view entities and view lights a scripted eye
// reaches with their scissor rectangles, closed doors, fogged-out portals, loops, light floods and a chain
// of areas far longer than a small thread's stack would hold as recursion.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/tests/TestWorlds.h"
#include "tests/support/TestCommon.h"

namespace {

class BoxModel : public kuRenderModelStatic {
public:
	kuBounds box = kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
	const char* Name() const override { return "models/box"; }
	kuBounds Bounds(const renderEntity_s*) const override { return box; }
};

renderEntity_s Entity(kuRenderModel* model, const kuVec3& origin) {
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = model;
	re.origin = origin;
	re.axis = mat3_identity;
	return re;
}

renderLight_s PointLight(const kuVec3& origin, float radius, const kuMaterial* material) {
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.origin = origin;
	rl.axis = mat3_identity;
	rl.isPointLight = true;
	rl.pointRadius = kuVec3(radius, radius, radius);
	rl.material = material;
	return rl;
}

class PortalFloodTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/lights.mtr",
		    "lights/defaultPointLight { }\n"
		    "lights/defaultProjectedLight { }\n"
		    "lights/round { { map _white colored zeroClamp } }\n"
		    "lights/fog { fogLight { alpha parm3 } }\n");
		Start();
		round = declManager->FindMaterial("lights/round");
		fog = declManager->FindMaterial("lights/fog");
		testCommon.Clear();
		R_InitFrameData();
		tr.viewCounter = 1;
		tr.renderWorlds.Append(&world);
		tr.identityEntity.modelMatrix[0] = tr.identityEntity.modelMatrix[5] = tr.identityEntity.modelMatrix[10] = 1.0f;
	}
	void TearDown() override {
		world.FreeWorld();
		tr.renderWorlds.Remove(&world);
		tr.currentViewDef = nullptr;
		R_ShutdownFrameData();
		for (const char* name : {"r_usePortals", "r_useEntityPortalCulling", "r_useLightAreaCulling"}) {
			cvarSystem->SetCVarString(name, "1");  // their defaults
		}
		DeclTest::TearDown();
	}
	// Floods from the eye and returns the areas reached.
	std::vector<int> Flood(const kuVec3& eye, const kuMat3& axis = AxisAlongX(), int viewId = 0) {
		view = TestView(&world, eye, axis);
		view->viewParms.viewId = viewId;
		world.FindViewLightsAndEntities();
		std::vector<int> areas;
		for (int i = 0; i < world.numPortalAreas; i++) {
			if (world.portalAreas[i].viewCount == tr.viewCounter) {
				areas.push_back(i);
			}
		}
		return areas;
	}
	// The entity's view entity in the current view, or null.
	const viewEntity_t* Seen(int handle) const {
		const kuRenderEntityLocal* def = world.entityDefList[handle];
		return def->viewCount == tr.viewCounter ? def->viewEntity : nullptr;
	}
	const viewLight_t* Lit(int handle) const {
		const kuRenderLightLocal* light = world.lightDefList[handle];
		return light->viewCount == tr.viewCounter ? light->viewLight : nullptr;
	}
	static bool Inside(const kuScreenRect& inner, const kuScreenRect& outer) {
		return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
	}

	kuRenderWorldLocal world;
	viewDef_t* view = nullptr;
	BoxModel box;
	const kuMaterial* round = nullptr;
	const kuMaterial* fog = nullptr;
};

TEST_F(PortalFloodTest, AnEyeSeesDownARowOfRoomsThroughNarrowingPortals) {
	BuildRoomRow(world, 4);
	for (int i = 0; i < 4; i++) {
		const renderEntity_s re = Entity(&box, kuVec3(i * 100.0f + 50, 0, 0));
		world.AddEntityDef(&re);
	}
	EXPECT_EQ(Flood(kuVec3(10, 0, 0)), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(view->startArea, 0);
	// the own room fills the view; each further room is seen through a smaller rectangle
	EXPECT_TRUE(world.areaViewRects[0].Equals(view->viewScissor));
	for (int i = 1; i < 4; i++) {
		const kuScreenRect& r = world.areaViewRects[i];
		EXPECT_TRUE(Inside(r, world.areaViewRects[i - 1])) << i;
		EXPECT_FALSE(r.Equals(world.areaViewRects[i - 1])) << i;
		EXPECT_NEAR(r.x1 + r.x2, 639, 2) << "centred";
		ASSERT_NE(Seen(i), nullptr) << i;
		EXPECT_TRUE(Seen(i)->scissor.Equals(r)) << "an entity takes the rectangle its area was seen through";
	}
	// the first portal, 40 to either side at 90 ahead with a 90 degree view: 40 / 90 of the half width
	const kuScreenRect& first = world.areaViewRects[1];
	EXPECT_NEAR(first.x2 - first.x1, 639 * 40.0f / 90.0f + 2, 3);
	// the view's entity list holds each once, newest first
	int count = 0;
	for (const viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
		EXPECT_EQ(v->entityDef->index, 3 - count);
		count++;
	}
	EXPECT_EQ(count, 4);
}

TEST_F(PortalFloodTest, ClosedDoorsViewFiltersAndTheCullingModesDecideWhatIsSeen) {
	BuildRoomRow(world, 4);
	const renderEntity_s near = Entity(&box, kuVec3(150, 0, 0));
	const renderEntity_s far = Entity(&box, kuVec3(250, 0, 0));
	const renderEntity_s aside = Entity(&box, kuVec3(250, 300, 0));  // in room 2, out of the portals' sight
	renderEntity_s hidden = Entity(&box, kuVec3(150, 0, 0));
	hidden.hideInViewId = 5;
	renderEntity_s only = Entity(&box, kuVec3(150, 0, 0));
	only.onlyInViewId = 6;
	for (const renderEntity_s* re : {&near, &far, &aside, static_cast<const renderEntity_s*>(&hidden),
	                                 static_cast<const renderEntity_s*>(&only)}) {
		world.AddEntityDef(re);
	}

	struct floodCase_t {
		const char* what;
		int door2;
		int viewId;
		int culling;
		std::vector<int> areas;
		std::vector<bool> seen;  // per entity
	} cases[] = {
	    {"open", 0, 5, 1, {0, 1, 2, 3}, {true, true, false, false, false}},
	    {"door closed", PORTAL_BLOCKS_ALL, 5, 1, {0, 1}, {true, false, false, false, false}},
	    {"location only", PORTAL_BLOCKS_LOCATION, 6, 1, {0, 1, 2, 3}, {true, true, false, true, true}},
	    {"no portal culling", 0, 6, 0, {0, 1, 2, 3}, {true, true, true, true, true}},
	    {"exact culling", 0, 6, 2, {0, 1, 2, 3}, {true, true, false, true, true}},
	};
	for (const floodCase_t& c : cases) {
		world.SetPortalState(2, c.door2);
		cvarSystem->SetCVarInteger("r_useEntityPortalCulling", c.culling);
		EXPECT_EQ(Flood(kuVec3(10, 0, 0), AxisAlongX(), c.viewId), c.areas) << c.what;
		for (size_t i = 0; i < c.seen.size(); i++) {
			EXPECT_EQ(Seen((int)i) != nullptr, c.seen[i]) << c.what << " entity " << i;
		}
	}

	// portals off, or an eye outside the world: every area with the whole view
	world.SetPortalState(2, PORTAL_BLOCKS_ALL);
	cvarSystem->SetCVarBool("r_usePortals", false);
	EXPECT_EQ(Flood(kuVec3(10, 0, 0)), (std::vector<int>{0, 1, 2, 3}));
	cvarSystem->SetCVarBool("r_usePortals", true);
	EXPECT_EQ(Flood(kuVec3(-50, 0, 0)), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(view->startArea, -1);
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(world.areaViewRects[i].Equals(view->viewScissor)) << i;
		EXPECT_TRUE(view->connectedAreaFlags[i]) << i;
	}
}

TEST_F(PortalFloodTest, AnEyeAlmostOnAPortalPassesItUnclipped) {
	BuildRoomRow(world, 3);
	EXPECT_EQ(Flood(kuVec3(99.5f, 0, 0)), (std::vector<int>{0, 1, 2}));
	EXPECT_TRUE(world.areaViewRects[1].Equals(view->viewScissor)) << "within 1 unit: the whole view goes through";
	EXPECT_FALSE(world.areaViewRects[2].Equals(view->viewScissor));
	// looking back: the portal behind the view is clipped away, the one touched is passed whatever the view
	const kuMat3 back(-1, 0, 0, 0, -1, 0, 0, 0, 1);
	EXPECT_EQ(Flood(kuVec3(150, 0, 0), back), (std::vector<int>{0, 1}));
	EXPECT_EQ(Flood(kuVec3(99.5f, 0, 0), back), (std::vector<int>{0, 1}));
	EXPECT_TRUE(world.areaViewRects[1].Equals(view->viewScissor));
}

TEST_F(PortalFloodTest, AFogLightClosesPortalsAsFarAwayAsItsThicknessSays) {
	BuildRoomRow(world, 3, 600.0f);
	// a fog around the first portal, 590 ahead of the eye
	renderLight_s rl = PointLight(kuVec3(600, 0, 0), 100, fog);
	rl.materialParms[3] = 1.0f;
	const int h = world.AddLightDef(&rl);
	ASSERT_TRUE(fog->IsFogLight());
	EXPECT_EQ(world.interAreaPortals[0].fogLight, world.lightDefList[h]);
	EXPECT_EQ(world.interAreaPortals[1].fogLight, nullptr);

	struct fogCase_t {
		float alpha;
		std::vector<int> areas;
	} cases[] = {
	    {1.0f, {0}},           // alpha up to 1: 500 units of fog
	    {0.2f, {0}},           // the same
	    {1000.0f, {0, 1, 2}},  // 1000 units: the portal is still in view
	    {400.0f, {0}},
	};
	for (const fogCase_t& c : cases) {
		world.lightDefList[h]->parms.materialParms[3] = c.alpha;
		EXPECT_EQ(Flood(kuVec3(10, 0, 0)), c.areas) << c.alpha;
	}
	// freeing the fog opens the portal again
	world.FreeLightDef(h);
	EXPECT_EQ(world.interAreaPortals[0].fogLight, nullptr);
	EXPECT_EQ(Flood(kuVec3(10, 0, 0)), (std::vector<int>{0, 1, 2}));
}

TEST_F(PortalFloodTest, ALoopIsFloodedWithoutCyclingAndItsFarRoomSeenBothWays) {
	BuildLoop(world);
	const float s = kuMath::SQRT_1OVER2;
	const kuMat3 diagonal(s, s, 0, -s, s, 0, 0, 0, 1);
	EXPECT_EQ(Flood(kuVec3(-60, -60, 0), diagonal), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(view->startArea, 0);
	// room 2 is reached through rooms 1 and 3: its rectangle is the union of both
	const kuScreenRect& r2 = world.areaViewRects[2];
	EXPECT_LE(r2.x1, world.areaViewRects[3].x2);
	EXPECT_GE(r2.x2, world.areaViewRects[1].x1);
	EXPECT_FALSE(r2.IsEmpty());
	// two doors shut it off
	world.SetPortalState(2, PORTAL_BLOCKS_VIEW);
	world.SetPortalState(3, PORTAL_BLOCKS_VIEW);
	EXPECT_EQ(Flood(kuVec3(-60, -60, 0), diagonal), (std::vector<int>{0, 1, 3}));
	EXPECT_FALSE(view->connectedAreaFlags[2]);
}

TEST_F(PortalFloodTest, ViewLightsTakeTheirScissorAndSkipClosedOffAreasWhenShadowless) {
	BuildRoomRow(world, 3);
	// a light in room 2 that reaches into room 1
	renderLight_s rl = PointLight(kuVec3(250, 0, 0), 80, round);
	rl.noShadowCasting = true;
	const int h = world.AddLightDef(&rl);
	const renderLight_s inRoom0 = PointLight(kuVec3(50, 0, 0), 20, round);
	const int h0 = world.AddLightDef(&inRoom0);

	Flood(kuVec3(10, 0, 0));
	ASSERT_NE(Lit(h), nullptr);
	ASSERT_NE(Lit(h0), nullptr);
	EXPECT_TRUE(Lit(h0)->scissor.Equals(view->viewScissor));
	kuScreenRect both = world.areaViewRects[1];
	both.Union(world.areaViewRects[2]);
	EXPECT_TRUE(Lit(h)->scissor.Equals(both)) << "the union of the rectangles it was seen through";
	EXPECT_EQ(Lit(h)->lightDef, world.lightDefList[h]);

	struct lightCase_t {
		bool noShadows;
		bool force;
		bool areaCulling;
		bool lit;
	} cases[] = {
	    {true, false, true, false},  // its own area is cut off and it casts no shadow into view
	    {false, false, true, true},  // a shadow caster may still shade what is seen
	    {true, true, true, true},    // forced shadows are never culled by area
	    {true, false, false, true},  // culling off
	};
	world.SetPortalState(2, PORTAL_BLOCKS_ALL);
	for (const lightCase_t& c : cases) {
		kuRenderLightLocal* light = world.lightDefList[h];
		light->parms.noShadowCasting = c.noShadows;
		light->parms.forceShadowCasting = c.force;
		cvarSystem->SetCVarBool("r_useLightAreaCulling", c.areaCulling);
		EXPECT_EQ(Flood(kuVec3(10, 0, 0)), (std::vector<int>{0, 1}));
		EXPECT_EQ(Lit(h) != nullptr, c.lit) << c.noShadows << c.force << c.areaCulling;
	}
}

TEST_F(PortalFloodTest, ALightWithPrelitShadowsReferencesOnlyTheAreasItSeesThroughPortals) {
	BuildRoomRow(world, 4);
	// a light in room 0 whose box covers every room, but only the portal at x = 100 is in its sight line
	renderLight_s rl = PointLight(kuVec3(50, 0, 0), 400, round);
	rl.prelitShadowModel = &box;
	rl.pointCenter = kuVec3(0, 0, 0);
	const int h = world.AddLightDef(&rl);
	std::vector<int> areas;
	for (const areaLink_t* ref = world.lightDefList[h]->lightRefs; ref != nullptr; ref = ref->ownerNext) {
		areas.push_back(ref->area->areaNumber);
	}
	std::sort(areas.begin(), areas.end());
	EXPECT_EQ(areas, (std::vector<int>{0, 1, 2, 3})) << "the portals line up, so it sees down the row";
	// closed doors do not stop light
	world.SetPortalState(1, PORTAL_BLOCKS_ALL);
	rl.origin = kuVec3(51, 0, 0);
	world.UpdateLightDef(h, &rl);
	int refs = 0;
	for (const areaLink_t* ref = world.lightDefList[h]->lightRefs; ref != nullptr; ref = ref->ownerNext) {
		refs++;
	}
	EXPECT_EQ(refs, 4);
	// outside the world such a light references nothing
	rl.origin = kuVec3(-500, 0, 0);
	world.UpdateLightDef(h, &rl);
	EXPECT_EQ(world.lightDefList[h]->areaNum, -1);
	EXPECT_EQ(world.lightDefList[h]->lightRefs, nullptr);
}

// ---- a chain of areas on a small thread

struct chainRun_t {
	PortalFloodTest* test;
	kuRenderWorldLocal* world;
	int reached = 0;
	int lightRefs = 0;
	int entityRefs = 0;
	bool failed = false;
};

void* RunChain(void* data) {
	chainRun_t* run = static_cast<chainRun_t*>(data);
	kuRenderWorldLocal& world = *run->world;
	try {
		viewDef_t* view = TestView(&world, kuVec3(10, 0, 0), AxisAlongX());
		world.FindViewLightsAndEntities();
		for (int i = 0; i < world.numPortalAreas; i++) {
			run->reached += world.portalAreas[i].viewCount == tr.viewCounter ? 1 : 0;
		}
		(void)view;
		// an entity spanning the chain pushes through a tree as deep as the chain
		static BoxModel longBox;
		longBox.box = kuBounds(kuVec3(-10, -10, -10), kuVec3(600000, 10, 10));
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = &longBox;
		re.origin = kuVec3(50, 0, 0);
		re.axis = mat3_identity;
		const int h = world.AddEntityDef(&re);
		for (const areaLink_t* ref = world.entityDefList[h]->entityRefs; ref != nullptr; ref = ref->ownerNext) {
			run->entityRefs++;
		}
		// a light that floods the chain through its portals
		renderLight_s rl;
		memset(&rl, 0, sizeof(rl));
		rl.origin = kuVec3(10, 0, 0);
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(600000, 600000, 600000);
		rl.prelitShadowModel = &longBox;
		const int l = world.AddLightDef(&rl);
		for (const areaLink_t* ref = world.lightDefList[l]->lightRefs; ref != nullptr; ref = ref->ownerNext) {
			run->lightRefs++;
		}
		world.SetPortalState(1, PORTAL_BLOCKS_ALL);
	} catch (...) {
		run->failed = true;
	}
	return nullptr;
}

TEST_F(PortalFloodTest, AChainOfFiveThousandAreasFloodsOnASmallThread) {
	const int AREAS = 5000;
	// a tree as deep as the chain, portals that keep their size on screen
	BuildRoomRow(world, AREAS, 100.0f, 0.0f, true, 0.4f);
	chainRun_t run;
	run.test = this;
	run.world = &world;
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, &attr, RunChain, &run), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	EXPECT_FALSE(run.failed);
	EXPECT_EQ(run.reached, AREAS);
	EXPECT_EQ(run.entityRefs, AREAS);
	EXPECT_EQ(run.lightRefs, AREAS);
	EXPECT_FALSE(world.AreasAreConnected(0, AREAS - 1, PORTAL_BLOCKS_VIEW));
	EXPECT_TRUE(world.AreasAreConnected(1, AREAS - 1, PORTAL_BLOCKS_VIEW));
}

}  // namespace
