// The scene database on worlds built in code: def handles and updates, area references, point and bounds
// queries, portal states and connected areas, the interaction table, the derived data of defs and the
// world's console commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/CmdArgs.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/tests/TestWorlds.h"
#include "tests/support/TestCommon.h"

namespace {

// The bodies are empty because the tests only need the names to resolve. The light listing prints
// these names in lower case.
const char* TEST_LIGHT_MATERIALS =
    "lights/defaultPointLight { }\n"
    "lights/defaultProjectedLight { }\n"
    "lights/round { }\n";

// Holds no geometry: it answers with whatever bounds and drawing flag a test has set, so a test
// can change the model under an entity between two updates.
class BoxModel : public kuRenderModelStatic {
public:
	kuBounds box = kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
	bool drawing = true;
	const char* Name() const override { return "models/box"; }
	kuBounds Bounds(const renderEntity_s*) const override { return box; }
	bool ModelHasDrawingSurfaces() const override { return drawing; }
};

renderEntity_s Entity(kuRenderModel* model, const kuVec3& origin) {
	// Clearing the record leaves each test to set only the fields it is about. A zero axis would
	// shrink any turned bounds to a point, hence the identity below.
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = model;
	re.origin = origin;
	re.axis = mat3_identity;
	return re;
}

// The material stays null, so a light made from this takes the default point light material. The
// first three parameters start at 1, the values that modulateLights multiplies.
renderLight_s PointLight(const kuVec3& origin, float radius) {
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.origin = origin;
	rl.axis = mat3_identity;
	rl.isPointLight = true;
	rl.pointRadius = kuVec3(radius, radius, radius);
	rl.materialParms[0] = rl.materialParms[1] = rl.materialParms[2] = 1.0f;
	return rl;
}

// Follows one def's own chain, which ends in null; a def without references gives an empty list.
// The numbers are sorted because the order of the chain is not what the tests check.
std::vector<int> RefAreas(const areaLink_t* ref) {
	std::vector<int> areas;
	for (; ref != nullptr; ref = ref->ownerNext) {
		areas.push_back(ref->area->areaNumber);
	}
	std::sort(areas.begin(), areas.end());
	return areas;
}

// Walks the ring of one area. The area's own entityRefs is the ring's head and marks its end, so
// an empty ring is a head linked to itself. The area must come by reference: the head of a copy
// would have another address and the loop would not stop at it. The order is kept, since a test
// checks it.
std::vector<int> RingEntities(const portalArea_t& area) {
	std::vector<int> handles;
	for (const areaLink_t* l = area.entityRefs.areaNext; l != &area.entityRefs; l = l->areaNext) {
		handles.push_back(l->entityDef->index);
	}
	return handles;
}

// The same walk over the area's separate ring of lights, with lightRefs as the head.
std::vector<int> RingLights(const portalArea_t& area) {
	std::vector<int> handles;
	for (const areaLink_t* l = area.lightRefs.areaNext; l != &area.lightRefs; l = l->areaNext) {
		handles.push_back(l->lightDef->index);
	}
	return handles;
}

// The text of the recoverable error the call raises, or "" when it raises none.
template <class F>
std::string ErrorOf(F f) {
	// Cleared first so that the last error in the list belongs to this call.
	testCommon.errors.clear();
	try {
		f();
	} catch (const kuException&) {
		// The "?" keeps an exception that recorded no text apart from a call that raised nothing.
		return testCommon.errors.empty() ? "?" : testCommon.errors.back();
	}
	return "";
}

// Gives each test an empty world that is registered in the global tr as the main world, together
// with the frame data and default light materials the defs need. Tests build their rooms
// themselves.
class RenderWorldTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The text goes in before Start, and the lookups follow once the declarations are up.
		Put("materials/lights.mtr", TEST_LIGHT_MATERIALS);
		Start();
		defaultPoint = declManager->FindMaterial("lights/defaultPointLight");
		defaultProjected = declManager->FindMaterial("lights/defaultProjectedLight");
		// Drops what start-up printed, so that tests compare only their own output.
		testCommon.Clear();
		R_InitFrameData();
		tr.viewCounter = 1;
		// Defs added without changing this get 1 as their lastModifiedFrame, the value the update
		// tests compare against.
		tr.frameCount = 1;
		// The list and modulate commands work on this world; with a null pointer here they print
		// nothing.
		tr.mainWorld = &world;
		tr.renderWorlds.Append(&world);
		// the default light materials, as start-up finds them
		tr.materialDefaultPointLight = defaultPoint;
		tr.materialDefaultProjectedLight = defaultProjected;
	}
	void TearDown() override {
		// The world goes first, while the frame data, the materials and the declarations its defs
		// use still exist. tr must then let go of the pointer, because the world is a member of
		// the fixture and dies with it.
		world.FreeWorld();
		tr.renderWorlds.Remove(&world);
		tr.mainWorld = nullptr;
		tr.currentViewDef = nullptr;
		tr.materialDefaultPointLight = tr.materialDefaultProjectedLight = nullptr;
		R_ShutdownFrameData();
		// The cvar outlives the test, and one test turns it on; resetting it here also covers a
		// test that ends early.
		cvarSystem->SetCVarBool("r_skipUpdates", false);
		DeclTest::TearDown();
	}
	// Calls the command function directly with the line split into arguments. Prints are cleared
	// first, so afterwards they hold the output of this one command.
	void Command(void (*f)(const kuCmdArgs&), const char* line) {
		kuCmdArgs args(line, false);
		testCommon.prints.clear();
		f(args);
	}

	kuRenderWorldLocal world;
	// Destroyed before world, as members go in reverse order. FreeWorld in TearDown therefore has
	// to run while the model is still there.
	BoxModel box;
	const kuMaterial* defaultPoint = nullptr;
	const kuMaterial* defaultProjected = nullptr;
};

TEST_F(RenderWorldTest, FreedHandlesAreReusedLowestFirstAndBadHandlesArePrinted) {
	BuildRoomRow(world, 3);
	const renderEntity_s re = Entity(&box, kuVec3(50, 0, 0));
	EXPECT_EQ(world.AddEntityDef(&re), 0);
	EXPECT_EQ(world.AddEntityDef(&re), 1);
	EXPECT_EQ(world.AddEntityDef(&re), 2);
	// Freed in the order 1, 0 but handed out again as 0, 1: the lowest free slot wins, not the one
	// freed last. With both filled, the next add extends the list with 3.
	world.FreeEntityDef(1);
	world.FreeEntityDef(0);
	EXPECT_EQ(world.AddEntityDef(&re), 0);
	EXPECT_EQ(world.AddEntityDef(&re), 1);
	EXPECT_EQ(world.AddEntityDef(&re), 3);

	const renderLight_s rl = PointLight(kuVec3(50, 0, 0), 30);
	// Lights are numbered in a list of their own, starting from 0 beside the entities.
	EXPECT_EQ(world.AddLightDef(&rl), 0);
	EXPECT_EQ(world.AddLightDef(&rl), 1);
	world.FreeLightDef(0);
	EXPECT_EQ(world.AddLightDef(&rl), 0);

	// Leaves a hole in a list of length 4. Handle 2 is then in range but empty, while 9 and -1 are
	// out of range, and the two situations print different messages. The limits in the texts are
	// the list lengths: 4 entities, 2 lights.
	world.FreeEntityDef(2);
	struct printCase_t {
		std::function<void()> call;
		const char* text;
	} cases[] = {
	    {[&] { world.FreeEntityDef(2); }, "kuRenderWorld::FreeEntityDef: handle 2 is NULL\n"},
	    {[&] { world.FreeEntityDef(9); }, "kuRenderWorld::FreeEntityDef: handle 9 > 4\n"},
	    {[&] { EXPECT_EQ(world.GetRenderEntity(2), nullptr); }, "kuRenderWorld::GetRenderEntity: handle 2 is NULL\n"},
	    {[&] { EXPECT_EQ(world.GetRenderEntity(-1), nullptr); },
	     "kuRenderWorld::GetRenderEntity: invalid handle -1 [0, 4]\n"},
	    {[&] { world.FreeLightDef(5); }, "kuRenderWorld::FreeLightDef: invalid handle 5 [0, 2]\n"},
	    {[&] { EXPECT_EQ(world.GetRenderLight(7), nullptr); }, "kuRenderWorld::GetRenderLight: handle 7 > 2\n"},
	};
	for (const printCase_t& c : cases) {
		testCommon.prints.clear();
		c.call();
		EXPECT_EQ(testCommon.prints, c.text);
	}
	ASSERT_NE(world.GetRenderEntity(3), nullptr);
	EXPECT_EQ(world.GetRenderEntity(3)->origin, kuVec3(50, 0, 0)) << "the world keeps its own copy";
}

TEST_F(RenderWorldTest, AnUnchangedUpdateChangesNothingAndAChangedOneRebuilds) {
	BuildRoomRow(world, 3);
	renderEntity_s re = Entity(&box, kuVec3(50, 0, 0));
	const int h = world.AddEntityDef(&re);
	kuRenderEntityLocal* def = world.entityDefList[h];
	// Kept to be compared as a pointer: an update that rebuilds nothing must leave this very chain
	// in place.
	areaLink_t* refs = def->entityRefs;
	EXPECT_EQ(RefAreas(refs), std::vector<int>{0});

	// Another frame than the one of the add, so that a touched def would show 7 instead of 1.
	tr.frameCount = 7;
	renderEntity_s same = re;
	world.UpdateEntityDef(h, &same);
	EXPECT_EQ(def->lastModifiedFrame, 1) << "nothing changed, not even the frame";
	EXPECT_EQ(def->entityRefs, refs);

	// The box then spans 185..205 and crosses the plane at x = 200.
	re.origin = kuVec3(195, 0, 0);  // reaches over the portal into room 2
	world.UpdateEntityDef(h, &re);
	EXPECT_EQ(def->lastModifiedFrame, 7);
	EXPECT_EQ(RefAreas(def->entityRefs), (std::vector<int>{1, 2}));
	EXPECT_EQ(def->globalReferenceBounds, kuBounds(kuVec3(185, -10, -10), kuVec3(205, 10, 10)));

	// a model without drawing surfaces is never referenced; cleared bounds neither
	box.drawing = false;
	// The flag and the bounds belong to the model and not to the record, so the origin moves as
	// well to give the update a changed record to act on. The same holds for the cleared bounds
	// below.
	re.origin = kuVec3(50, 0, 0);
	world.UpdateEntityDef(h, &re);
	EXPECT_EQ(def->entityRefs, nullptr);
	box.drawing = true;
	box.box.Clear();
	re.origin = kuVec3(60, 0, 0);
	world.UpdateEntityDef(h, &re);
	EXPECT_EQ(def->entityRefs, nullptr);

	// alwaysUpdate rebuilds an identical record
	box.box = kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
	re.alwaysUpdate = 1;
	// This update still differs from the last one by the flag itself. Only the next, in frame 9,
	// passes an identical record, and it is the one that shows the forced rebuild.
	world.UpdateEntityDef(h, &re);
	tr.frameCount = 9;
	world.UpdateEntityDef(h, &re);
	EXPECT_EQ(def->lastModifiedFrame, 9);

	cvarSystem->SetCVarBool("r_skipUpdates", true);
	re.origin = kuVec3(250, 0, 0);
	world.UpdateEntityDef(h, &re);
	EXPECT_EQ(world.GetRenderEntity(h)->origin, kuVec3(60, 0, 0)) << "r_skipUpdates ignores updates";
}

bool MoveCallback(renderEntity_s* re, const renderView_s*) {
	// Reports no change and leaves the record alone; the test needs an entity that has a callback,
	// not one that moves.
	return false;
}

// A model that touches the plane between two rooms from either side, or stands within a unit of it, is
// referenced by both, as is a light whose volume does: a door flush with its doorway from the far room was
// referenced by the far room alone, so the near room's view, stopped at the shut door's portal, never drew it.
TEST_F(RenderWorldTest, AVolumeTouchingThePlaneBetweenRoomsIsReferencedByBoth) {
	// The box spans x - 10 to x + 10. At 210 it starts on the plane at 200, at 211 it starts one
	// unit beyond and still counts for both rooms, at 211.5 the gap is 1.5 and only room 2 is
	// left. The low side mirrors this.
	BuildRoomRow(world, 3);
	const struct {
		float x;  // the box reaches 10 to either side of it; the plane is at 200
		std::vector<int> areas;
	} cases[] = {{210.0f, {1, 2}}, {190.0f, {1, 2}}, {210.5f, {1, 2}}, {189.5f, {1, 2}},
	             {211.0f, {1, 2}}, {189.0f, {1, 2}}, {211.5f, {2}},    {188.5f, {1}}};
	for (const auto& c : cases) {
		renderEntity_s re = Entity(&box, kuVec3(c.x, 0, 0));
		const int h = world.AddEntityDef(&re);
		EXPECT_EQ(RefAreas(world.entityDefList[h]->entityRefs), c.areas) << "a model at x = " << c.x;
		world.FreeEntityDef(h);

		// Radius 10 gives the light the same extent as the box, so one table of areas serves both.
		renderLight_s rl = PointLight(kuVec3(c.x, 0, 0), 10);
		const int l = world.AddLightDef(&rl);
		EXPECT_EQ(RefAreas(world.lightDefList[l]->lightRefs), c.areas) << "a light at x = " << c.x;
		world.FreeLightDef(l);
	}
}

TEST_F(RenderWorldTest, ACallbackEntityThatOnlyAnimatesKeepsItsReferences) {
	BuildRoomRow(world, 3);
	renderEntity_s re = Entity(nullptr, kuVec3(50, 0, 0));
	re.updateCallback = MoveCallback;
	// Half the size of the model's box, so the check on localReferenceBounds can tell which of the
	// two was used.
	re.bounds = kuBounds(kuVec3(-5, -5, -5), kuVec3(5, 5, 5));
	re.hModel = &box;
	const int h = world.AddEntityDef(&re);
	kuRenderEntityLocal* def = world.entityDefList[h];
	EXPECT_EQ(def->localReferenceBounds, re.bounds) << "the record's bounds, not the model's";
	areaLink_t* refs = def->entityRefs;
	// A change that moves nothing: model, origin and bounds stay the same. The new parameter must
	// arrive in the def while the references and lastModifiedFrame stay as they were.
	re.materialParms[0] = 0.5f;
	re.callbackContext = &re;  // a context forces the update through
	tr.frameCount = 4;
	world.UpdateEntityDef(h, &re);
	EXPECT_EQ(def->entityRefs, refs);
	EXPECT_EQ(def->parms.materialParms[0], 0.5f);
	EXPECT_EQ(def->lastModifiedFrame, 1);
}

TEST_F(RenderWorldTest, UpdatesAreRefusedWithTheirErrors) {
	// Two rooms joined by one portal. Areas 0 and 1 and portal handle 1 exist, so area 2 and
	// portal 2 in the table are the first numbers past the end.
	BuildRoomRow(world, 2);
	renderEntity_s none = Entity(nullptr, kuVec3(50, 0, 0));
	const renderEntity_s re = Entity(&box, kuVec3(50, 0, 0));
	const renderLight_s rl = PointLight(kuVec3(50, 0, 0), 10);
	struct errorCase_t {
		std::function<void()> call;
		const char* error;
	} cases[] = {
	    {[&] { world.AddEntityDef(&none); }, "kuRenderWorld::UpdateEntityDef: NULL hModel"},
	    {[&] { world.UpdateEntityDef(10001, &re); }, "kuRenderWorld::UpdateEntityDef: index = 10001"},
	    {[&] { world.UpdateEntityDef(-1, &re); }, "kuRenderWorld::UpdateEntityDef: index = -1"},
	    {[&] { world.UpdateLightDef(10001, &rl); }, "kuRenderWorld::UpdateLightDef: index = 10001"},
	    {[&] { world.NumPortalsInArea(2); }, "kuRenderWorld::NumPortalsInArea: bad areanum 2"},
	    {[&] { world.GetPortal(2, 0); }, "kuRenderWorld::GetPortal: areaNum > numAreas"},
	    {[&] { world.GetPortal(0, 1); }, "kuRenderWorld::GetPortal: portalNum > numPortals"},
	    {[&] { world.SetPortalState(2, 7); }, "SetPortalState: bad portal number 2"},
	    {[&] { world.GetPortalState(-1); }, "GetPortalState: bad portal number -1"},
	    {[&] { world.AreasAreConnected(0, 2, PORTAL_BLOCKS_VIEW); },
	     "kuRenderWorldLocal::AreAreasConnected: bad parms: 0, 2"},
	    {[&] { world.AreasAreConnected(0, 1, (portalConnection_t)3); },
	     "kuRenderWorldLocal::AreasAreConnected: bad connection number: 3\n"},
	};
	for (const errorCase_t& c : cases) {
		// The whole text is compared, down to the newline that one of the messages ends with.
		EXPECT_EQ(ErrorOf(c.call), c.error);
	}
	EXPECT_EQ(world.AddEntityDef(&re), 0) << "a refused add leaves its slot free";
	// handle 0 is no portal: ignored
	EXPECT_EQ(ErrorOf([&] { world.SetPortalState(0, 7); }), "");
	EXPECT_EQ(world.GetPortalState(0), 0);
	// Area -1 is what PointInArea gives for solid space. It is connected to nothing and raises no
	// error, unlike an area number past the end.
	EXPECT_FALSE(world.AreasAreConnected(-1, 0, PORTAL_BLOCKS_VIEW));
}

// The rooms are split along x alone, 100 units each, which is why a point 900 away in y and z
// still lies in room 1. Solid space below 0 and above 400 answers -1.
TEST_F(RenderWorldTest, PointAndBoundsQueriesWalkTheAreaTree) {
	BuildRoomRow(world, 4);
	struct pointCase_t {
		kuVec3 point;
		int area;
	} points[] = {
	    {kuVec3(50, 0, 0), 0},      {kuVec3(150, 900, -900), 1}, {kuVec3(399, 0, 0), 3},
	    {kuVec3(-1, 0, 0), -1},     {kuVec3(401, 0, 0), -1},     {kuVec3(200, 0, 0), 1},  // on a plane: back side
	    {kuVec3(200.01f, 0, 0), 2},
	};
	for (const pointCase_t& c : points) {
		EXPECT_EQ(world.PointInArea(c.point), c.area) << c.point.x;
	}

	struct boundsCase_t {
		kuBounds b;
		// How many areas the query may write. A box reaching over rooms 1 and 2 with room for one
		// number gives just that one.
		int capacity;
		std::vector<int> areas;
	} boxes[] = {
	    {kuBounds(kuVec3(10, 0, 0), kuVec3(20, 5, 5)), 4, {0}},
	    {kuBounds(kuVec3(150, 0, 0), kuVec3(350, 5, 5)), 4, {1, 2, 3}},
	    // full after the first: the area behind the first crossed plane
	    {kuBounds(kuVec3(150, 0, 0), kuVec3(250, 5, 5)), 1, {1}},
	    {kuBounds(kuVec3(-50, 0, 0), kuVec3(50, 5, 5)), 4, {0}},
	    {kuBounds(kuVec3(-50, 0, 0), kuVec3(-20, 5, 5)), 4, {}},
	};
	for (const boundsCase_t& c : boxes) {
		// Larger than any capacity in the table, so the limit that counts is the one passed in.
		int areas[8];
		const int n = world.BoundsInAreas(c.b, areas, c.capacity);
		// Only the first n entries were written. They are sorted because the order in which the
		// tree is walked is not checked; parts of a box in solid space add nothing.
		std::vector<int> got(areas, areas + n);
		std::sort(got.begin(), got.end());
		EXPECT_EQ(got, c.areas) << c.b[0].x << ".." << c.b[1].x;
	}

	kuRenderWorldLocal empty;
	EXPECT_EQ(empty.PointInArea(kuVec3(0, 0, 0)), -1) << "no world loaded";
	int areas[2];
	EXPECT_EQ(empty.BoundsInAreas(kuBounds(kuVec3(0, 0, 0), kuVec3(1, 1, 1)), areas, 2), 0);
}

TEST_F(RenderWorldTest, PortalsAnswerTheirStatesAndCutConnections) {
	BuildRoomRow(world, 3);
	EXPECT_EQ(world.NumAreas(), 3);
	EXPECT_EQ(world.NumPortals(), 2);
	EXPECT_EQ(world.NumPortalsInArea(0), 1);
	EXPECT_EQ(world.NumPortalsInArea(1), 2);
	// The second portal of room 1, the one to room 2. The area asked from comes first in areas.
	// The handle counts portals of the whole world from 1.
	const portalExit_t exit = world.GetPortal(1, 1);
	EXPECT_EQ(exit.areas[0], 1);
	EXPECT_EQ(exit.areas[1], 2);
	EXPECT_EQ(exit.portalHandle, 2);
	EXPECT_EQ(exit.blockingBits, 0);
	ASSERT_NE(exit.winding, nullptr);
	EXPECT_EQ(exit.winding->GetNumPoints(), 4);

	EXPECT_EQ(world.FindPortal(kuBounds(kuVec3(190, 0, 0), kuVec3(210, 1, 1))), 2);
	EXPECT_EQ(world.FindPortal(kuBounds(kuVec3(100, 40, 40), kuVec3(101, 41, 41))), 1) << "touching counts";
	// 0 means that no portal touches the bounds, which works because handles start at 1.
	EXPECT_EQ(world.FindPortal(kuBounds(kuVec3(140, 0, 0), kuVec3(160, 1, 1))), 0);

	const portalConnection_t kinds[] = {PORTAL_BLOCKS_VIEW, PORTAL_BLOCKS_LOCATION, PORTAL_BLOCKS_AIR};
	for (portalConnection_t kind : kinds) {
		EXPECT_TRUE(world.AreasAreConnected(0, 2, kind));
	}
	// a closed door cuts every kind; a location separator only location
	world.SetPortalState(2, PORTAL_BLOCKS_ALL);
	EXPECT_EQ(world.GetPortalState(2), PORTAL_BLOCKS_ALL);
	for (portalConnection_t kind : kinds) {
		// Portal 2 is the only way from room 1 to room 2, so closing it cuts 0 from 2 for every
		// kind and leaves 0 and 1 joined through portal 1.
		EXPECT_FALSE(world.AreasAreConnected(0, 2, kind)) << kind;
		EXPECT_TRUE(world.AreasAreConnected(0, 1, kind)) << kind;
	}
	world.SetPortalState(2, PORTAL_BLOCKS_NONE);
	world.SetPortalState(1, PORTAL_BLOCKS_LOCATION);
	// The way from 0 to 2 leads through portal 1, which now blocks location but not view. The
	// rooms 1 and 2 do not need that portal and keep their location connection.
	EXPECT_TRUE(world.AreasAreConnected(0, 2, PORTAL_BLOCKS_VIEW));
	EXPECT_FALSE(world.AreasAreConnected(0, 2, PORTAL_BLOCKS_LOCATION));
	EXPECT_TRUE(world.AreasAreConnected(1, 2, PORTAL_BLOCKS_LOCATION));
	// open and closed again: not connected again
	world.SetPortalState(1, PORTAL_BLOCKS_NONE);
	EXPECT_TRUE(world.AreasAreConnected(0, 2, PORTAL_BLOCKS_LOCATION));
	world.SetPortalState(1, PORTAL_BLOCKS_LOCATION);
	EXPECT_FALSE(world.AreasAreConnected(0, 2, PORTAL_BLOCKS_LOCATION));

	// a loop stays connected with one door closed, and splits with two
	BuildLoop(world);
	world.SetPortalState(1, PORTAL_BLOCKS_ALL);
	// With portal 1 closed, 0 still reaches 1 the other way round the loop. Closing portal 2 as
	// well shuts area 1 in: it is connected to itself alone, while 0 and 3 stay joined.
	EXPECT_TRUE(world.AreasAreConnected(0, 1, PORTAL_BLOCKS_VIEW));
	world.SetPortalState(2, PORTAL_BLOCKS_ALL);
	EXPECT_FALSE(world.AreasAreConnected(0, 1, PORTAL_BLOCKS_VIEW));
	EXPECT_TRUE(world.AreasAreConnected(1, 1, PORTAL_BLOCKS_VIEW));
	EXPECT_TRUE(world.AreasAreConnected(0, 3, PORTAL_BLOCKS_VIEW));
}

TEST_F(RenderWorldTest, AreaRingsListEntitiesInLinkOrderAndLightsNewestFirst) {
	BuildRoomRow(world, 2);
	// The box spans 40..60 and the lights below 30..70, so each def has exactly one reference, in
	// area 0.
	const renderEntity_s re = Entity(&box, kuVec3(50, 0, 0));
	for (int i = 0; i < 3; i++) {
		world.AddEntityDef(&re);
	}
	const renderLight_s rl = PointLight(kuVec3(50, 0, 0), 20);
	for (int i = 0; i < 3; i++) {
		world.AddLightDef(&rl);
	}
	EXPECT_EQ(RingEntities(world.portalAreas[0]), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(RingLights(world.portalAreas[0]), (std::vector<int>{2, 1, 0}));
	EXPECT_TRUE(RingEntities(world.portalAreas[1]).empty());
	// Taken from the middle of the ring, so its neighbours have to be joined to each other.
	world.FreeEntityDef(1);
	EXPECT_EQ(RingEntities(world.portalAreas[0]), (std::vector<int>{0, 2}));
	// Three entities and three lights made one link each, and the freed entity gave its link back:
	// 6 - 1 = 5.
	EXPECT_EQ(world.areaLinkPool.GetAllocCount(), 5);
	EXPECT_EQ(ErrorOf([&] { world.AddEntityRefToArea(nullptr, &world.portalAreas[0]); }),
	          "kuRenderWorldLocal::AddEntityRefToArea: NULL def");
}

TEST_F(RenderWorldTest, TheInteractionTableGrowsForEveryHandlePastItAndKeepsItsPairs) {
	BuildRoomRow(world, 2);
	const renderEntity_s re = Entity(&box, kuVec3(50, 0, 0));
	const renderLight_s rl = PointLight(kuVec3(50, 0, 0), 20);
	world.AddEntityDef(&re);
	world.AddLightDef(&rl);
	// The table has to exist before AllocAndLink stores a pair in it. One def of each kind plus
	// 100 gives 101 by 101.
	world.ResizeInteractionTable();  // the table as interaction generation makes it: defs + 100
	EXPECT_EQ(world.interactionTableWidth, 101);
	EXPECT_EQ(world.interactionTableHeight, 101);
	kuInteraction* pair = kuInteraction::AllocAndLink(world.entityDefList[0], world.lightDefList[0]);
	// A pair is stored at light index * width + entity index, so entity 0 with light 0 is entry 0
	// whatever the width.
	EXPECT_EQ(world.interactionTable[0], pair);

	// adding past the width resizes; updating a handle past it (as demos do) resizes too
	for (int i = 1; i <= 100; i++) {
		world.AddEntityDef(&re);
	}
	EXPECT_GE(world.interactionTableWidth, world.entityDefList.Num());
	// This handle was never added: the update itself creates the def, extending the list up to it.
	// The light below does the same along the table's other side.
	world.UpdateEntityDef(5000, &re);
	world.UpdateLightDef(3000, &rl);
	EXPECT_GT(world.interactionTableWidth, 5000);
	EXPECT_GT(world.interactionTableHeight, 3000);
	EXPECT_EQ(world.interactionTable[0], pair) << "the old pair kept its entry";
	kuInteraction* far = kuInteraction::AllocAndLink(world.entityDefList[5000], world.lightDefList[3000]);
	// The width has to be read anew after a resize, because it is the length of a row: an index
	// worked out with the old width would point at another pair.
	EXPECT_EQ(world.interactionTable[3000 * world.interactionTableWidth + 5000], far);

	// an empty pair still frees its entry
	far->MakeEmpty();
	// The entry now holds a marker instead of the pair, which is still linked to both defs. The
	// marker is not null, so an emptied pair differs from one that was never made or has been
	// freed.
	EXPECT_EQ(world.interactionTable[3000 * world.interactionTableWidth + 5000], EMPTY_INTERACTION);
	world.FreeEntityDef(5000);
	EXPECT_EQ(world.interactionTable[3000 * world.interactionTableWidth + 5000], nullptr);
	// Freeing the entity also took the pair off the light's list; below, freeing a light does the
	// same for the entity. A link left on either side would point at a freed pair.
	EXPECT_EQ(world.lightDefList[3000]->firstInteraction, nullptr);
	// freeing the light unlinks its pair from the entity
	world.FreeLightDef(0);
	EXPECT_EQ(world.entityDefList[0]->firstInteraction, nullptr);
	EXPECT_EQ(world.interactionTable[0], nullptr);
	// Both pairs went back to the pool, one through its entity and the other through its light.
	EXPECT_EQ(world.interactionPool.GetAllocCount(), 0);
}

TEST_F(RenderWorldTest, LightUpdatesRebuildOnlyWhenTheShapeChanges) {
	BuildRoomRow(world, 3);
	// Radius 30 gives 120..180, inside room 1. Moved to x = 190 below it becomes 160..220 and
	// crosses the plane at 200.
	renderLight_s rl = PointLight(kuVec3(150, 0, 0), 30);
	rl.material = declManager->FindMaterial("lights/round");
	// Only the pointer matters here: the test follows whether the light keeps it or drops it.
	kuRenderModel* prelit = &box;
	rl.prelitShadowModel = prelit;
	// A global setting, switched back on in the last line of the test.
	cvarSystem->SetCVarBool("r_useLightPortalFlow", false);
	const int h = world.AddLightDef(&rl);
	kuRenderLightLocal* light = world.lightDefList[h];
	areaLink_t* refs = light->lightRefs;
	EXPECT_EQ(RefAreas(refs), std::vector<int>{1});
	EXPECT_EQ(light->areaNum, 1);

	rl.materialParms[0] = 0.25f;
	world.UpdateLightDef(h, &rl);
	EXPECT_EQ(light->lightRefs, refs) << "parameters only: kept";
	EXPECT_EQ(light->parms.materialParms[0], 0.25f);
	EXPECT_EQ(light->parms.prelitShadowModel, prelit);

	rl.origin = kuVec3(190, 0, 0);
	world.UpdateLightDef(h, &rl);
	EXPECT_EQ(RefAreas(light->lightRefs), (std::vector<int>{1, 2}));
	EXPECT_EQ(light->parms.prelitShadowModel, nullptr) << "a moved light loses its prelit shadows";
	// The record passed in still carries the prelit model, so this shows that a further update
	// does not bring it back once the light has moved.
	world.UpdateLightDef(h, &rl);
	EXPECT_EQ(light->parms.prelitShadowModel, nullptr) << "for good";

	// without a material of its own the light keeps the one it resolved, which never equals the record's
	// null, so every update rebuilds
	const kuMaterial* round = rl.material;
	rl.material = nullptr;
	world.UpdateLightDef(h, &rl);
	EXPECT_EQ(light->lightShader, round);
	for (int i = 0; i < 2; i++) {
		// Cleared by hand, so that finding it set again proves this update went through the
		// rebuild.
		light->lightHasMoved = false;
		world.UpdateLightDef(h, &rl);
		EXPECT_TRUE(light->lightHasMoved);
	}
	const renderLight_s fresh = PointLight(kuVec3(50, 0, 0), 10);
	EXPECT_EQ(world.lightDefList[world.AddLightDef(&fresh)]->lightShader, defaultPoint)
	    << "a new one takes the default";
	cvarSystem->SetCVarBool("r_useLightPortalFlow", true);
}

TEST_F(RenderWorldTest, LightProjectionsMapTheirVolumesOntoTheTextureCube) {
	BuildRoomRow(world, 3);
	// a point light of radius (100, 200, 300), turned a quarter about z and moved
	renderLight_s point = PointLight(kuVec3(10, 20, 30), 0);
	// Replaces the radius of 0 passed above. Three different values reveal axes that were mixed
	// up.
	point.pointRadius = kuVec3(100, 200, 300);
	const int hp = world.AddLightDef(&point);
	const kuRenderLightLocal* lp = world.lightDefList[hp];
	// Planes 0, 1 and 3 take x, y and z from minus the radius to plus the radius onto 0..1, with
	// 0.5 at the centre. Plane 2 is the divisor and stays 1 for a point light, as the arbitrary
	// point (5, 7, 9) shows.
	struct planeCase_t {
		int plane;
		kuVec3 local;
		float value;
	} cases[] = {
	    {0, kuVec3(-100, 0, 0), 0.0f}, {0, kuVec3(100, 0, 0), 1.0f}, {1, kuVec3(0, -200, 0), 0.0f},
	    {1, kuVec3(0, 200, 0), 1.0f},  {2, kuVec3(5, 7, 9), 1.0f},   {3, kuVec3(0, 0, -300), 0.0f},
	    {3, kuVec3(0, 0, 300), 1.0f},  {3, kuVec3(0, 0, 0), 0.5f},
	};
	for (const planeCase_t& c : cases) {
		EXPECT_NEAR(lp->lightProject[c.plane].Distance(point.origin + c.local), c.value, 1e-5f) << c.plane;
	}
	// The origin minus and plus the radius on each axis: 10 - 100 = -90 up to 10 + 100 = 110, and
	// likewise for y and z.
	EXPECT_TRUE(lp->globalLightBounds.Compare(kuBounds(kuVec3(-90, -180, -270), kuVec3(110, 220, 330)), 1e-2f));
	EXPECT_EQ(lp->globalLightOrigin, point.origin);

	// a projected light whose start and end lie closer than 8 and 16
	renderLight_s proj;
	memset(&proj, 0, sizeof(proj));
	proj.axis = mat3_identity;
	proj.origin = kuVec3(50, 0, 0);
	proj.projTarget = kuVec3(100, 0, 0);
	proj.projRight = kuVec3(0, -50, 0);
	proj.projUp = kuVec3(0, 0, 50);
	// The start at 2 is raised to 8. The end at 10 would then be only 2 beyond it and is raised to
	// 16, so the falloff at the end is (16 - 8) / 16 = 0.5.
	proj.projStart = kuVec3(2, 0, 0);
	proj.projEnd = kuVec3(10, 0, 0);
	const kuRenderLightLocal* lj = world.lightDefList[world.AddLightDef(&proj)];
	const kuPlane& falloff = lj->lightProject[3];
	EXPECT_NEAR(falloff.Distance(kuVec3(50 + 8, 0, 0)), 0.0f, 1e-5f) << "near raised to 8";
	// (far - near) / far at the far distance
	EXPECT_NEAR(falloff.Distance(kuVec3(50 + 16, 0, 0)), 0.5f, 1e-5f) << "far raised to 16";
	// the target's end maps to the middle of the texture
	const kuPlane& s = lj->lightProject[0];
	const kuPlane& q = lj->lightProject[2];
	const kuVec3 target = proj.origin + proj.projTarget;
	// For a projected light the texture coordinate is s divided by q, so neither plane means
	// anything here without the other.
	EXPECT_NEAR(s.Distance(target) / q.Distance(target), 0.5f, 1e-5f);
	EXPECT_EQ(lj->lightShader, defaultProjected);

	// a parallel light without a direction sits far straight above
	renderLight_s parallel = PointLight(kuVec3(1, 2, 3), 50);
	parallel.isParallel = true;
	const kuRenderLightLocal* la = world.lightDefList[world.AddLightDef(&parallel)];
	// 100000 units from the light's origin: z = 3 + 100000.
	EXPECT_EQ(la->globalLightOrigin, kuVec3(1, 2, 100003));
	// Now the centre gives the direction, and only the direction: its length of 3 does not matter,
	// and the origin ends up at y = 2 + 100000.
	parallel.pointCenter = kuVec3(0, 3, 0);
	world.UpdateLightDef(la->index, &parallel);
	EXPECT_EQ(la->globalLightOrigin, kuVec3(1, 100002, 3));

	// the shading centre turns with the light
	renderLight_s turned = PointLight(kuVec3(100, 0, 0), 50);
	// A quarter turn about z that takes local +x to world +y, so the centre (10, 0, 0) adds (0,
	// 10, 0) to the origin.
	turned.axis = kuMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
	turned.pointCenter = kuVec3(10, 0, 0);
	EXPECT_EQ(world.lightDefList[world.AddLightDef(&turned)]->globalLightOrigin, kuVec3(100, 10, 0));
}

TEST_F(RenderWorldTest, RecreatingReferencesGivesAreaModelsTheirOwnAreaOnly) {
	BuildRoomRow(world, 3);
	// handles below the area count are the world's area models, whatever their bounds say
	BoxModel big;
	// Around x = 150 this spans -350..650, all three rooms. References made from the bounds would
	// list each room for each of these entities.
	big.box = kuBounds(kuVec3(-500, -10, -10), kuVec3(500, 10, 10));
	renderEntity_s area = Entity(&big, kuVec3(150, 0, 0));
	for (int i = 0; i < 3; i++) {
		world.AddEntityDef(&area);
	}
	const renderEntity_s re = Entity(&box, kuVec3(195, 0, 0));
	world.AddEntityDef(&re);
	const renderLight_s rl = PointLight(kuVec3(50, 0, 0), 20);
	world.AddLightDef(&rl);
	// Throws the references away and makes them again, this time with handles 0 to 2 tied to the
	// area of the same number. Handle 3 is an ordinary entity, and its box at 185..205 still gives
	// rooms 1 and 2.
	world.RegenerateWorld();
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(RefAreas(world.entityDefList[i]->entityRefs), std::vector<int>{i});
	}
	EXPECT_EQ(RefAreas(world.entityDefList[3]->entityRefs), (std::vector<int>{1, 2}));
	EXPECT_EQ(RefAreas(world.lightDefList[0]->lightRefs), std::vector<int>{0});

	// Only the entity that uses this model loses its references; the area entities use the other
	// one and keep theirs.
	R_CheckForEntityDefsUsingModel(&box);
	EXPECT_EQ(world.entityDefList[3]->entityRefs, nullptr);
	EXPECT_NE(world.entityDefList[0]->entityRefs, nullptr);
}

TEST_F(RenderWorldTest, TheCommandsListDefsAndModulateLights) {
	BuildRoomRow(world, 2);
	// Spans 85..105 across the plane at 100, which makes the 2 refs in the listing.
	const renderEntity_s re = Entity(&box, kuVec3(95, 0, 0));
	world.AddEntityDef(&re);
	world.AddEntityDef(&re);
	// The freed slot keeps its line in the listing but is not counted as active.
	world.FreeEntityDef(0);
	renderLight_s rl = PointLight(kuVec3(50, 0, 0), 20);
	// Not 1, so that multiplying by 0.5 to get 0.4 can be told from simply storing 0.5.
	rl.materialParms[0] = 0.8f;
	world.AddLightDef(&rl);
	world.AddLightDef(&rl);
	world.ResizeInteractionTable();
	kuInteraction::AllocAndLink(world.entityDefList[1], world.lightDefList[0]);

	Command(R_ListRenderEntityDefs_f, "listRenderEntityDefs");
	EXPECT_EQ(testCommon.prints, "   0: FREED\n   1:   1 intr  2 refs models/box\ntotal active: 1\n");
	Command(R_ListRenderLightDefs_f, "listRenderLightDefs");
	EXPECT_EQ(testCommon.prints,
	          "   0:   1 intr  1 refs lights/defaultpointlight\n   1:   0 intr  1 refs lights/defaultpointlight\n"
	          "2 lightDefs, 1 interactions, 2 areaRefs\n");

	// One value instead of three prints the usage line and no count of modulated lights.
	Command(R_ModulateLights_f, "modulateLights 0.5");
	EXPECT_EQ(testCommon.prints, "usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
	Command(R_ModulateLights_f, "modulateLights 0.5 0.5 2");
	EXPECT_EQ(testCommon.prints, "modulated 2 lights\n");
	EXPECT_FLOAT_EQ(world.lightDefList[0]->parms.materialParms[0], 0.4f);
	EXPECT_FLOAT_EQ(world.lightDefList[1]->parms.materialParms[1], 0.5f);
	EXPECT_FLOAT_EQ(world.lightDefList[1]->parms.materialParms[2], 2.0f);

	tr.mainWorld = nullptr;
	Command(R_ListRenderEntityDefs_f, "listRenderEntityDefs");
	Command(R_ModulateLights_f, "modulateLights 1 1 1");
	EXPECT_EQ(testCommon.prints, "") << "nothing without a primary world";
}

}  // namespace
