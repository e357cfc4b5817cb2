// World queries and game services on hand-placed probe entities.

#include <cmath>

#include "cm/CollisionModel.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "game/anim/Anim_Testmodel.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/ProbeGame.h"
#include "game/world/Misc.h"
#include "kulib/MapFile.h"

namespace {

using kuProbe::Calls;

// Registering during static initialisation puts the environment in place before the test runner
// starts, so its set-up comes before the first test. The framework owns the object; the constant
// exists to make the call happen.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

// Adds nothing to the base fixture, but gives these tests a suite name of their own and
// LocationTest a class to extend.
class WorldQueryTest : public kuProbe::GameTest {};

using kuProbe::Box;

TEST_F(WorldQueryTest, TraceEntityIsTheHitEntityOrItsBindMaster) {
	kuProbeEntity* master = Spawn<kuProbeEntity>("master", Box(kuVec3(1000, 0, 0), 8));
	kuProbeEntity* part = Spawn<kuProbeEntity>("part", Box(kuVec3(1000, 40, 0), 8));
	kuProbeEntity* loose = Spawn<kuProbeEntity>("loose", Box(kuVec3(1000, 80, 0), 8));
	// Binding is the one difference between part and loose: a trace that hits part has to answer
	// master, while a hit on loose answers loose itself.
	part->Bind(master, true);
	struct {
		int entityNum;
		const kuEntity* expected;
	} cases[] = {
	    {part->entityNumber, master},
	    {loose->entityNumber, loose},
	    {master->entityNumber, master},
	    {ENTITYNUM_NONE, nullptr},
	    {-1, nullptr},
	    {MAX_GENTITIES, nullptr},
	    {3000, nullptr},
	};
	// An unbound entity, the master included, answers itself. The numbers that name no entity,
	// among them -1 and MAX_GENTITIES on either side of the valid range, have to answer null.
	for (const auto& c : cases) {
		trace_s trace = {};
		trace.contact.entityNum = c.entityNum;
		EXPECT_EQ(gameLocal.GetTraceEntity(trace), c.expected) << c.entityNum;
	}
}

TEST_F(WorldQueryTest, TargetsAreTheEntitiesNamedByKeysThatBeginWithThePrefix) {
	// All five entities exist, so when "d" or "e" is absent from the result the reason is its key
	// and not a failed name lookup.
	for (const char* name : {"a", "b", "c", "d", "e"}) {
		Spawn<kuProbeEntity>(name, Box(kuVec3(1000, 0, 0), 8));
	}
	kuDict args;
	args.Set("target", "a");
	args.Set("Target1", "b");
	// The prefix compares without regard to case, and what follows it is free: a digit, more
	// letters or nothing.
	args.Set("TARGETS_more", "c");
	args.Set("xtarget", "d");       // the prefix only after other characters
	args.Set("targ", "e");          // shorter than the prefix
	args.Set("target9", "nobody");  // names no entity: skipped
	kuList<kuEntityPtr<kuEntity>> list;
	// A leftover entry makes the clearing visible: if the list were appended to, it would hold
	// four entries with "e" at the front.
	list.Append(kuEntityPtr<kuEntity>(gameLocal.FindEntity("e")));  // emptied first
	// The returned count and the list's length must agree. Both are asserted because the lines
	// after them index the list, whose order is that in which the keys were set.
	ASSERT_EQ(gameLocal.GetTargets(args, list, "target"), 3);
	ASSERT_EQ(list.Num(), 3);
	EXPECT_STREQ(list[0].GetEntity()->GetName(), "a");
	EXPECT_STREQ(list[1].GetEntity()->GetName(), "b");
	EXPECT_STREQ(list[2].GetEntity()->GetName(), "c");
}

// What a reference of the class holding the identifier resolves to.
template <class T>
kuEntity* Resolve(int spawnId) {
	// The identifier is a plain int that carries no class, so T alone says what the caller
	// expects, and a mismatch has to show up as null.
	kuEntityPtr<T> ref;
	ref.SetSpawnId(spawnId);
	return ref.GetEntity();
}

TEST_F(WorldQueryTest, AReferenceResolvesOnlyToAnEntityOfItsClassOrOneDerivedFromIt) {
	kuProbeEntity* thing = Spawn<kuProbeEntity>("thing", Box(kuVec3(1000, 0, 0), 8));
	kuEntity* world = gameLocal.entities[ENTITYNUM_WORLD];
	ASSERT_NE(world, nullptr);
	const int thingId = SpawnIdOfEntity(thing);
	const int worldId = SpawnIdOfEntity(world);
	const int playerId = SpawnIdOfEntity(Player());
	EXPECT_EQ(Resolve<kuProbeEntity>(thingId), thing);
	EXPECT_EQ(Resolve<kuEntity>(worldId), world);
	EXPECT_EQ(Resolve<kuPlayer>(playerId), Player());
	// identifiers come from snapshots and saves, which may name an entity of any class
	EXPECT_EQ(Resolve<kuProbeEntity>(worldId), nullptr);
	EXPECT_EQ(Resolve<kuProbeEntity>(playerId), nullptr);
	EXPECT_EQ(Resolve<kuPlayer>(thingId), nullptr);

	// a client respawns a slot whose class changed under the identifier the server sent, which is the old one
	const int slot = thing->entityNumber;
	// Kept so that it can be put back after the slot has been given to another entity.
	const int spawnCount = gameLocal.spawnIds[slot];
	delete thing;
	kuProbeActor* actor = Spawn<kuProbeActor>("in the slot", Box(kuVec3(1000, 0, 0), 8));
	// The rest of the test means something only if the new actor took over the freed slot, so this
	// stops the test when it did not.
	ASSERT_EQ(actor->entityNumber, slot);
	// With the old spawn count restored, thingId matches the new occupant in slot and count. The
	// class is then the one thing left that can turn the reference down.
	gameLocal.spawnIds[slot] = spawnCount;
	EXPECT_EQ(Resolve<kuProbeEntity>(thingId), nullptr);
	// The same identifier does resolve when asked for as a kuActor, which proves that the null
	// above came from the class and not from a stale identifier.
	EXPECT_EQ(Resolve<kuActor>(thingId), actor);
}

TEST_F(WorldQueryTest, EntityUsingDefWalksOnFromTheGivenEntity) {
	kuProbeEntity* a = Spawn<kuProbeEntity>("a", Box(kuVec3(1000, 0, 0), 8));
	kuProbeEntity* b = Spawn<kuProbeEntity>("b", Box(kuVec3(1000, 0, 0), 8));
	kuProbeEntity* c = Spawn<kuProbeEntity>("c", Box(kuVec3(1000, 0, 0), 8));
	SetDef(a, "monster_test");
	SetDef(b, "other");
	SetDef(c, "MONSTER_test");
	// Null starts the search at the beginning, and passing the last hit continues after it, so a
	// caller can loop until null. Here the walk goes a, then c, then null: b has another
	// definition, and c matches although its case differs.
	EXPECT_EQ(gameLocal.FindEntityUsingDef(nullptr, "monster_test"), a);
	EXPECT_EQ(gameLocal.FindEntityUsingDef(a, "monster_test"), c);
	EXPECT_EQ(gameLocal.FindEntityUsingDef(c, "monster_test"), nullptr);
	EXPECT_EQ(gameLocal.FindEntityUsingDef(nullptr, "missing"), nullptr);
}

TEST_F(WorldQueryTest, TraceEntityFindsTheNearestOfTheClassAlongTheSegmentWithGrownBounds) {
	// a segment along x from 1000 to 1200 at y = 0
	const kuVec3 start(1000, 0, 0);
	const kuVec3 end(1200, 0, 0);
	// The segment runs along y = 0, so a box at y = 30 grown to 24 stops 6 short of it. On x, the
	// box at 900 ends at 924, before the start, and the one at 1300 begins at 1276, past the end.
	// The last case lies right on the segment and fails by class alone.
	struct {
		const char* name;
		kuVec3 center;
		bool actor;
		bool found;
	} cases[] = {
	    {"missed by its real bounds", kuVec3(1100, 20, 0), true, true},  // 8 + 16 = 24 reaches y = 0
	    {"out of reach", kuVec3(1100, 30, 0), true, false},
	    {"behind the start", kuVec3(900, 0, 0), true, false},
	    {"beyond the end", kuVec3(1300, 0, 0), true, false},
	    {"not an actor", kuVec3(1050, 0, 0), false, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Both branches are cast to the common base because the conditional operator needs one
		// type for its result.
		kuEntity* ent = c.actor ? static_cast<kuEntity*>(Spawn<kuProbeActor>(c.name, Box(c.center, 8)))
		                        : static_cast<kuEntity*>(Spawn<kuProbeEntity>(c.name, Box(c.center, 8)));
		EXPECT_EQ(gameLocal.FindTraceEntity(start, end, kuActor::Type, nullptr) == ent, c.found);
		// Each case must be alone on the segment, or an entity from an earlier one could be found
		// in its place.
		delete ent;
	}
	// the nearer of two wins; the skipped one is passed over; on equal scales the first spawned
	kuProbeActor* far = Spawn<kuProbeActor>("far", Box(kuVec3(1150, 0, 0), 8));
	kuProbeActor* nearer = Spawn<kuProbeActor>("near", Box(kuVec3(1080, 0, 0), 8));
	// Shifted on y only, so its faces on x equal those of "near" and the segment enters both at
	// the same scale. That makes the tie which the earlier spawned one wins, and the twin appears
	// once "near" is skipped.
	kuProbeActor* twin = Spawn<kuProbeActor>("twin", Box(kuVec3(1080, 5, 0), 8));
	EXPECT_EQ(gameLocal.FindTraceEntity(start, end, kuActor::Type, nullptr), nearer);
	EXPECT_EQ(gameLocal.FindTraceEntity(start, end, kuActor::Type, nearer), twin);
	delete nearer;
	delete twin;
	EXPECT_EQ(gameLocal.FindTraceEntity(start, end, kuActor::Type, nullptr), far);
}

TEST_F(WorldQueryTest, EntitiesWithinRadiusTouchTheBoxInSpawnOrder) {
	kuProbeEntity* inside = Spawn<kuProbeEntity>("inside", Box(kuVec3(1000, 0, 0), 8));
	// The search box spans 950 to 1050 on x. This entity spans 1050 to 1066, so sharing a face is
	// enough, while the next one begins at 1052 and stays out.
	kuProbeEntity* touching = Spawn<kuProbeEntity>("touching", Box(kuVec3(1058, 0, 0), 8));  // face at 1050
	Spawn<kuProbeEntity>("apart", Box(kuVec3(1060, 0, 0), 8));
	kuEntity* list[8] = {};
	ASSERT_EQ(gameLocal.EntitiesWithinRadius(kuVec3(1000, 0, 0), 50, list, 8), 2);
	EXPECT_EQ(list[0], inside);
	EXPECT_EQ(list[1], touching);
	// radius 0: what contains or touches the centre
	ASSERT_EQ(gameLocal.EntitiesWithinRadius(kuVec3(1008, 0, 0), 0, list, 8), 1);
	EXPECT_EQ(list[0], inside);
}

TEST_F(WorldQueryTest, EntitiesWithinRadiusStopAtTheCallersCapacity) {
	for (int i = 0; i < 6; i++) {
		Spawn<kuProbeEntity>(va("p%d", i), Box(kuVec3(1000, 0, 0), 8));
	}
	kuEntity* list[4] = {};
	// A non-null marker for the slots past the capacity. All six entities match, so a search that
	// ignored the limit of 2 would overwrite these slots with p2 and p3.
	kuEntity* const sentinel = gameLocal.world;
	list[2] = sentinel;
	list[3] = sentinel;
	ASSERT_EQ(gameLocal.EntitiesWithinRadius(kuVec3(1000, 0, 0), 10, list, 2), 2);
	EXPECT_STREQ(list[0]->GetName(), "p0");
	EXPECT_STREQ(list[1]->GetName(), "p1");
	EXPECT_EQ(list[2], sentinel);
	EXPECT_EQ(list[3], sentinel);
	// A capacity of zero is a valid request that finds nothing, even though six entities are in
	// reach.
	EXPECT_EQ(gameLocal.EntitiesWithinRadius(kuVec3(1000, 0, 0), 10, list, 0), 0);
}

TEST_F(WorldQueryTest, AnAlertIsSeenInItsFrameAndTheNextOnly) {
	kuProbeActor* actor = Spawn<kuProbeActor>("actor", Box(kuVec3(1000, 0, 0), 8));
	kuProbeEntity* thing = Spawn<kuProbeEntity>("thing", Box(kuVec3(1000, 0, 0), 8));
	// Frames are set by hand because the alert's age is counted in them: raised in 100, it is
	// still seen in 101 and has lapsed in 102.
	gameLocal.frameNumber = 100;
	EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
	gameLocal.AlertAI(actor);
	gameLocal.AlertAI(thing);    // not an actor: the alert stays
	gameLocal.AlertAI(nullptr);  // nor does nothing
	EXPECT_EQ(gameLocal.GetAlertEntity(), actor);
	gameLocal.frameNumber = 101;
	EXPECT_EQ(gameLocal.GetAlertEntity(), actor);
	gameLocal.frameNumber = 102;
	EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
	// an actor that is gone alerts nobody
	gameLocal.frameNumber = 200;
	// The frame stays at 200 from here on, so age cannot explain the null below. The alert has to
	// notice that its actor is gone, even with another actor spawned since.
	gameLocal.AlertAI(actor);
	delete actor;
	Spawn<kuProbeActor>("reuses the slot", Box(kuVec3(1000, 0, 0), 8));
	EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
}

TEST_F(WorldQueryTest, RequirementsAskThePlayersInventory) {
	kuProbeEntity* thing = Spawn<kuProbeEntity>("thing", Box(kuVec3(1000, 0, 0), 8));
	kuDict key;
	key.Set("inv_name", "keycard");
	Player()->items.push_back(key);
	// An empty item name, or an activator that is not a player, counts as met and removes nothing
	// even with remove set. For the player the name matches in any case, and the removal is logged
	// only when the item is held and remove is nonzero.
	struct {
		kuEntity* activator;
		const char* item;
		int remove;
		bool met;
		std::vector<std::string> calls;
	} cases[] = {
	    {Player(), "", 1, true, {}},        {thing, "keycard", 1, true, {}},
	    {nullptr, "keycard", 1, true, {}},  {Player(), "pass", 1, false, {}},
	    {Player(), "KEYCARD", 0, true, {}}, {Player(), "keycard", 1, true, {"RemoveItem keycard"}},
	};
	for (const auto& c : cases) {
		// The call log is shared by all cases, so it is emptied to compare each one with its own
		// calls alone.
		Calls().clear();
		EXPECT_EQ(gameLocal.RequirementMet(c.activator, c.item, c.remove), c.met) << c.item;
		EXPECT_EQ(Calls(), c.calls) << c.item;
	}
}

class LocationTest : public WorldQueryTest {
protected:
	// Spawns from a dictionary of text values, the way a map's keys arrive, so the origin is
	// turned into a string first. The cast holds because the spawned type is named in the same
	// call.
	kuLocationEntity* Location(const char* name, const kuVec3& origin, const char* location) {
		kuDict args;
		args.Set("name", name);
		args.Set("origin", kuProbe::V(origin).c_str());
		args.Set("location", location);
		return static_cast<kuLocationEntity*>(gameLocal.SpawnEntityType(kuLocationEntity::Type, &args));
	}
	void SetUp() override {
		WorldQueryTest::SetUp();
		// areas 1 to 4 beside the first, which covers everything else; 1 and 2 join for locations
		room.rooms[0] = kuBounds(kuVec3(-4096, -4096, -4096), kuVec3(0, 4096, 4096));
		// Area i spans x from i * 100 to i * 100 + 90, so area 2 is 200 to 290. A test point at i
		// * 100 + 50 with y and z at 50 falls well inside area i, and x = 700 falls in none.
		for (int i = 1; i <= 4; i++) {
			room.AddRoom(kuVec3(i * 100.0f, 0, 0), kuVec3(i * 100.0f + 90.0f, 90, 90));
		}
		// One group number for each area, in area order. Areas 1 and 2 share group 1, so a
		// location in either reaches both, while areas 0, 3 and 4 stand alone.
		room.groups = {0, 1, 1, 2, 3};
	}
};

TEST_F(LocationTest, LocationsSpreadOverConnectedAreasAndTheFirstWins) {
	EXPECT_EQ(gameLocal.LocationForPoint(kuVec3(150, 50, 50)), nullptr);  // before spreading
	kuLocationEntity* hall = Location("hall", kuVec3(150, 50, 50), "Hall");
	kuLocationEntity* store = Location("store", kuVec3(350, 50, 50), "Store");
	Location("late", kuVec3(250, 50, 50), "Late");  // area 2 already holds the hall's spread
	Location("lost", kuVec3(700, 50, 50), "Lost");
	gameLocal.SpreadLocations();
	// Exactly one warning: the overlap is a warning, but the location outside all areas is
	// reported as a plain print, which is looked for separately.
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "location entity 'late' overlaps 'hall'");
	EXPECT_NE(testCommon.prints.find("SpreadLocations: location 'lost' is not in a valid area\n"), std::string::npos);
	// Area 2 answers the hall, not the late entity standing in it. Areas 4 and 0 are valid but
	// hold no location, and 5000 lies in no area; all three give null.
	struct {
		kuVec3 point;
		kuLocationEntity* expected;
	} cases[] = {
	    {kuVec3(150, 50, 50), hall},    {kuVec3(250, 50, 50), hall},  {kuVec3(350, 50, 50), store},
	    {kuVec3(450, 50, 50), nullptr}, {kuVec3(-50, 0, 0), nullptr}, {kuVec3(5000, 0, 0), nullptr},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(gameLocal.LocationForPoint(c.point), c.expected) << kuProbe::V(c.point);
	}
	EXPECT_STREQ(hall->GetLocation(), "Hall");
}

TEST_F(LocationTest, AnAreaBeyondTheWorldIsAGameError) {
	Location("hall", kuVec3(150, 50, 50), "Hall");
	// Spread once while the areas are still valid, since a lookup before any spread answers null.
	gameLocal.SpreadLocations();
	// The five areas are numbered 0 to 4, so 5 is the first number out of range. Both the lookup
	// and the spreading have to raise their own error on it.
	room.forcedArea = 5;
	EXPECT_EQ(Error([] { gameLocal.LocationForPoint(kuVec3(150, 50, 50)); }),
	          "kuGameLocal::LocationForPoint: areaNum >= gameRenderWorld->NumAreas()");
	EXPECT_EQ(Error([] { gameLocal.SpreadLocations(); }),
	          "kuGameLocal::SpreadLocations: areaNum >= gameRenderWorld->NumAreas()");
}

TEST_F(LocationTest, ASeparatorOffEveryPortalWarnsAndClosesNothing) {
	kuDict args;
	args.Set("name", "sep");
	args.Set("origin", "150 50 50");
	// The separator still spawns: missing a portal is a warning, not a failure, and no portal
	// state is sent to the render world.
	ASSERT_NE(gameLocal.SpawnEntityType(kuLocationSeparatorEntity::Type, &args), nullptr);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "LocationSeparator 'sep' didn't contact a portal");
	EXPECT_TRUE(room.portals.empty());
}

TEST_F(WorldQueryTest, PortalStatesAndThePortalSkyPassThrough) {
	gameLocal.SetPortalState(3, PORTAL_BLOCKS_VIEW | PORTAL_BLOCKS_LOCATION);
	gameLocal.SetPortalState(1, 0);
	// Each entry is the portal's number and then its state, in call order. The two flags combine
	// to 3, and a state of 0 is passed on like any other.
	EXPECT_EQ(room.portals, (std::vector<std::string>{"3 3", "1 0"}));
	kuProbeEntity* sky = Spawn<kuProbeEntity>("sky", Box(kuVec3(1000, 0, 0), 8));
	gameLocal.SetPortalSkyEnt(sky);
	EXPECT_EQ(gameLocal.portalSkyEnt, sky);
	gameLocal.SetPortalSkyEnt(nullptr);
	EXPECT_EQ(gameLocal.portalSkyEnt, nullptr);
	gameLocal.portalSkyActive = true;
	EXPECT_TRUE(gameLocal.IsPortalSkyAcive());
}

TEST_F(WorldQueryTest, NavigationSetsAreFoundByIndexAndByTheFirstMatchingName) {
	// Stays in the list as a set without data: it counts in NumAAS and keeps its index, yet asking
	// for it gives null.
	kuProbe::AAS empty("empty", false);
	kuProbe::AAS first("first");
	kuProbe::AAS second("second");
	SetAAS({&empty, &first, &second});
	// Names and sets are matched by position, so the names have to be appended in the order of the
	// sets above. The comparison respects case, which is why "AAS96" finds nothing.
	gameLocal.aasNames.Append("aas48");
	gameLocal.aasNames.Append("aas48");
	gameLocal.aasNames.Append("aas96");
	EXPECT_EQ(gameLocal.NumAAS(), 3);
	struct {
		int index;
		kuAAS* expected;
	} byIndex[] = {{-1, nullptr}, {0, nullptr}, {1, &first}, {2, &second}, {3, nullptr}};
	for (const auto& c : byIndex) {
		EXPECT_EQ(gameLocal.GetAAS(c.index), c.expected) << c.index;
	}
	// the first "aas48" has no file: the later one of that name is not tried
	EXPECT_EQ(gameLocal.GetAAS("aas48"), nullptr);
	EXPECT_EQ(gameLocal.GetAAS("aas96"), &second);
	EXPECT_EQ(gameLocal.GetAAS("AAS96"), nullptr);
	EXPECT_EQ(gameLocal.GetAAS("aas32"), nullptr);
	// The sets are locals of this test and are destroyed before the fixture's tear-down runs, so
	// the game must let go of its pointers to them here.
	gameLocal.aasList.Clear();
	gameLocal.aasNames.Clear();
}

TEST_F(WorldQueryTest, ObstaclesAndAreaStatesGoToEverySetUnderTheFirstSetsHandle) {
	EXPECT_EQ(gameLocal.AddAASObstacle(Box(kuVec3(0, 0, 0), 1)), -1);  // no sets
	EXPECT_TRUE(Calls().empty());
	kuProbe::AAS a("a");
	kuProbe::AAS b("b");
	// The second set numbers its obstacles from 7, so the results 0 and 1 below can only be the
	// first set's handles.
	b.nextObstacle = 7;
	SetAAS({&a, &b});
	EXPECT_EQ(gameLocal.AddAASObstacle(Box(kuVec3(1, 2, 3), 1)), 0);
	EXPECT_EQ(gameLocal.AddAASObstacle(Box(kuVec3(1, 2, 3), 1)), 1);
	gameLocal.RemoveAASObstacle(1);
	gameLocal.RemoveAllAASObstacles();
	gameLocal.SetAASAreaState(Box(kuVec3(0, 0, 0), 2), 4, true);
	// One log shared by both sets shows that each call reaches a before b. Boxes are logged as
	// minimum then maximum: centre 1 2 3 with half size 1 gives 0 1 2 and 2 3 4.
	EXPECT_EQ(Calls(), (std::vector<std::string>{
	                       "a AddObstacle 0 1 2 2 3 4",
	                       "b AddObstacle 0 1 2 2 3 4",
	                       "a AddObstacle 0 1 2 2 3 4",
	                       "b AddObstacle 0 1 2 2 3 4",
	                       "a RemoveObstacle 1",
	                       "b RemoveObstacle 1",
	                       "a RemoveAllObstacles",
	                       "b RemoveAllObstacles",
	                       "a SetAreaState -2 -2 -2 2 2 2 4 1",
	                       "b SetAreaState -2 -2 -2 2 2 2 4 1",
	                   }));
	gameLocal.aasList.Clear();
}

// A render system of a given size and pixel aspect.
class SizedRenderSystem : public kuRecordingRenderSystem {
public:
	float pixelAspect = 1.0f;
	float GetPixelAspect() const override { return pixelAspect; }
};

TEST_F(WorldQueryTest, FieldOfViewForSquareWideAndTallScreens) {
	SizedRenderSystem rs;
	// Equal width and height give the base for both angles, whatever the pixel aspect. Otherwise y
	// comes from the base as if the screen were 16:9, and x from y by the real ratio. For base 90,
	// y = 2 * atan(tan(45) * 9 / 16) = 58.72; at 1280 by 1024, x = 2 * atan(0.5625 * 1.25) =
	// 70.22. A pixel aspect of 2 doubles that ratio and gives 109.17.
	struct {
		float base;
		int width, height;
		float aspect;
		float x, y;
	} cases[] = {
	    {90, 640, 640, 1, 90, 90},                      // square: the base for both
	    {75, 1024, 1024, 2, 75, 75},                    // square in pixels
	    {90, 1920, 1080, 1, 90, 58.7155071f},           // 16:9 keeps the base
	    {90, 1080, 1920, 1, 35.1153937f, 58.7155071f},  // tall
	    {90, 1280, 1024, 1, 70.2240224f, 58.7155071f},
	    {90, 1280, 1024, 2, 109.165889f, 58.7155071f},  // wide pixels
	    {75, 640, 480, 1, 59.8404440f, 46.6921257f},
	};
	for (const auto& c : cases) {
		rs.virtualWidth = c.width;
		rs.virtualHeight = c.height;
		rs.pixelAspect = c.aspect;
		// Zero is not an expected angle in any case, so an output that was left unwritten fails
		// the comparison.
		float x = 0, y = 0;
		gameLocal.CalcFov(c.base, x, y);
		EXPECT_NEAR(x, c.x, 1e-3) << c.width << "x" << c.height;
		EXPECT_NEAR(y, c.y, 1e-3) << c.width << "x" << c.height;
	}
}

TEST_F(WorldQueryTest, LevelMapIsParsedAgainWithItsPrimitivesAndAfterAFailure) {
	// the map load dropped the primitives: asking parses the file again
	kuMapFile* before = gameLocal.mapFile;
	ASSERT_NE(before, nullptr);
	EXPECT_FALSE(before->hasPrimitiveData);
	kuMapFile* map = gameLocal.GetLevelMap();
	ASSERT_NE(map, nullptr);
	EXPECT_TRUE(map->hasPrimitiveData);
	EXPECT_EQ(gameLocal.GetLevelMap(), map);  // kept while it holds primitives

	gameLocal.mapFileName = "maps/probe_later.map";
	// Clearing the flag puts the map back in the state the load leaves it in, which makes the next
	// request parse the file under the new name.
	map->hasPrimitiveData = false;
	EXPECT_EQ(gameLocal.GetLevelMap(), nullptr);  // missing file
	EXPECT_EQ(gameLocal.mapFile, nullptr);
	// A failed parse must not be remembered: once the file exists, the same request succeeds
	// without any reset in between.
	kuProbe::WriteFile("maps/probe_later.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	map = gameLocal.GetLevelMap();  // tried again
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(map->entities.Num(), 1);

	// Without a name there is nothing to parse from. The request answers null, but unlike a failed
	// parse it leaves the current map in place.
	gameLocal.mapFileName.Clear();
	map->hasPrimitiveData = false;
	EXPECT_EQ(gameLocal.GetLevelMap(), nullptr);
	EXPECT_EQ(gameLocal.mapFile, map);  // kept without primitives when there is no name
	gameLocal.mapFileName = "maps/probe.map";
}

TEST_F(WorldQueryTest, FrameCommandsRunScriptFunctionsOnTheFrameCommandThread) {
	const function_t* func = gameLocal.program.FindFunction("vork_main");
	ASSERT_NE(func, nullptr);
	ASSERT_NE(gameLocal.frameCommandThread, nullptr);
	kuProbeEntity* ent = Spawn<kuProbeEntity>("walker", Box(kuVec3(1000, 0, 0), 8));
	gameLocal.CallFrameCommand(ent, func);
	EXPECT_EQ(gameLocal.frameCommandThread->GetSelf(), ent);
	EXPECT_EQ(gameLocal.frameCommandThread->GetFunction(), func);
	// The function has run to its end inside the call, so the caller need not wait for the thread.
	EXPECT_TRUE(gameLocal.frameCommandThread->IsDoneProcessing());

	kuProbeEntity* other = Spawn<kuProbeEntity>("other", Box(kuVec3(1000, 0, 0), 8));
	// an object type with one method, as the compiler makes them
	kuProgram& program = gameLocal.program;
	kuTypeDef* objType = program.AllocType(etype_object, nullptr, "walker_object", 0, &type_object);
	objType->def = program.AllocDef(objType, "walker_object", &def_namespace, false);
	kuTypeDef methodType(etype_function, &def_function, "walker_object::footstep", 8, &type_void);
	// A method takes its object as the first parameter, so the type is described with self before
	// the program is asked for it.
	methodType.AddFunctionParm(objType, "self");
	// The definition uses the type GetType returns, not the local description, and is scoped to
	// the object's own definition, which makes it a method and not a global function.
	kuVarDef* method = program.AllocDef(program.GetType(methodType, true), "footstep", objType->def, true);
	function_t& footstep = program.AllocFunction(method);
	objType->AddFunction(&footstep);
	// The type is looked up by name, so it has to be complete, with its method added, before the
	// entity takes it.
	ASSERT_TRUE(other->scriptObject.SetType("walker_object"));
	EXPECT_EQ(other->scriptObject.GetFunction("footstep"), &footstep);
	gameLocal.CallObjectFrameCommand(other, "footstep");
	EXPECT_EQ(gameLocal.frameCommandThread->GetSelf(), other);
	EXPECT_EQ(gameLocal.frameCommandThread->GetFunction(), &footstep);

	// This entity was never given a script object, so the name cannot be found, and the error
	// names both the function and the entity.
	EXPECT_EQ(Error([&] { gameLocal.CallObjectFrameCommand(ent, "missing"); }),
	          "Unknown function 'missing' called for frame command on entity 'walker'");
	kuDict args;
	args.Set("name", "model");
	kuEntity* testModel = gameLocal.SpawnEntityType(kuTestModel::Type, &args);
	// A test model is the exception: an unknown function is passed over without an error. The
	// thread still holds the previous entity as self, so nothing was started for it.
	EXPECT_EQ(Error([&] { gameLocal.CallObjectFrameCommand(testModel, "missing"); }), "<no error>");
	EXPECT_EQ(gameLocal.frameCommandThread->GetSelf(), other);
}

TEST_F(WorldQueryTest, GlobalMaterialOverridesEveryViewUntilCleared) {
	const kuMaterial* material = declManager->FindMaterial("textures/probe/global");
	kuProbeEntity* camera = Spawn<kuProbeEntity>("camera", Box(kuVec3(0, 0, 0), 8));
	// The view is asked for again after every change, because the override is checked on the view
	// each request returns. The camera was spawned before the material was set, so existing
	// entities are affected too.
	EXPECT_EQ(camera->GetRenderView()->overrideMaterial, nullptr);
	gameLocal.SetGlobalMaterial(material);
	EXPECT_EQ(gameLocal.GetGlobalMaterial(), material);
	EXPECT_EQ(camera->GetRenderView()->overrideMaterial, material);
	gameLocal.SetGlobalMaterial(nullptr);
	EXPECT_EQ(camera->GetRenderView()->overrideMaterial, nullptr);
}

}  // namespace
