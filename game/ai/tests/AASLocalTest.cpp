// The game's navigation object: its answers without a file, keeping and
// reloading a file, routing against shortest paths computed in tools/ with
// networkx (with areas switched off and obstacles), the caches, the nearest
// goal search, walk and fly paths on a stepped floor, and wall edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/ai/AAS_local.h"
#include "kulib/math/Random.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProgramRun.h"

namespace {

// Runs the navigation object on small worlds made in code. Boxes are built into a file object,
// changed there where a test needs special reachabilities, then written out and loaded by Bind, so
// queries see the loaded copy and not the built one. AddReach changes must be followed by Relink,
// and both must come before Bind. CompareRoutes hands the same saved file to a separate model,
// along with the switches made since loading, and compares the answers. Box order gives the area
// numbers, starting at 1, which the tests use as plain literals.
const int WALK = TRAVEL_WALK | TRAVEL_AIR;
// Holds all of WALK plus flying, so a walking route stays open to it; the goal search tells the
// two apart by the ledge penalty.
const int FLY = TRAVEL_WALK | TRAVEL_FLY | TRAVEL_AIR;

kuBounds Cell(float x0, float y0, float x1, float y1, float z0 = 0, float z1 = 96) {
	return kuBounds(kuVec3(x0, y0, z0), kuVec3(x1, y1, z1));
}

// The n-th reachability of an area's chain and the other way round.
kuReachability* Reach(const kuAASFile* f, int area, int n) {
	kuReachability* r = f->areas[area].reach;
	// n of 0 gives the head of the chain; a chain shorter than asked gives null.
	while (r != nullptr && n-- > 0) {
		r = r->next;
	}
	return r;
}
// Compares pointers, so reach must be the very record in the chain of its fromAreaNum: the loop
// has no other end. The number is how the model names a reachability.
int ChainNumber(const kuAASFile* f, const kuReachability* reach) {
	int n = 0;
	for (const kuReachability* r = f->areas[reach->fromAreaNum].reach; r != reach; r = r->next) {
		n++;
	}
	return n;
}

// Adds a reachability to a built file; Relink puts the reverse chains and the area goals right afterwards.
kuReachability* AddReach(kuAASFileLocal& f, int from, int to, int type, const kuVec3& start, const kuVec3& end,
                         int time, int edgeNum = 0) {
	kuReachability* r = new kuReachability();
	r->travelType = type;
	r->fromAreaNum = static_cast<int16_t>(from);
	// Area numbers are stored in 16 signed bits, which the largest world here, just under 30000
	// areas, still fits.
	r->toAreaNum = static_cast<int16_t>(to);
	r->start = start;
	r->end = end;
	r->travelTime = static_cast<uint16_t>(time);
	r->edgeNum = edgeNum;
	// The new record goes to the front, so chains run from last added to first and the numbers of
	// older reachabilities move up by one.
	r->next = f.areas[from].reach;
	f.areas[from].reach = r;
	return r;
}
// AddReach touches only the forward chains. The reverse heads are cleared first so that linking
// starts from empty chains instead of adding to those the build left.
void Relink(kuAASFileLocal& f) {
	for (int i = 0; i < f.areas.Num(); i++) {
		f.areas[i].revReach = nullptr;
	}
	f.LinkReversedReachability();
}

// The floor edge of box area a that lies on the plane axis = dist, as a signed edge number.
int FloorEdgeOn(const kuAASFileLocal& f, int a, int axis, float dist) {
	const aasArea_s& area = f.areas[a];
	for (int i = 0; i < area.numFaces; i++) {
		// Face and edge indexes carry a direction in their sign; abs gives the place in the list.
		const aasFace_s& face = f.faces[abs(f.faceIndex[area.firstFace + i])];
		if (!(face.flags & FACE_FLOOR)) {
			continue;
		}
		for (int j = 0; j < face.numEdges; j++) {
			const int e = f.edgeIndex[face.firstEdge + j];
			const aasEdge_s& edge = f.edges[abs(e)];
			// Exact comparison holds because box corners are small whole numbers, which floats
			// store without rounding.
			if (f.vertices[edge.vertexNum[0]][axis] == dist && f.vertices[edge.vertexNum[1]][axis] == dist) {
				// Keeps the sign, so the caller learns which way this face runs along the edge.
				return e;
			}
		}
	}
	// Zero can mean "none" because entry 0 of the edge list is a filler, and it could carry no
	// sign.
	return 0;
}

class AASLocalTest : public DeclTest {
protected:
	kuAASLocal* aas = nullptr;

	void TearDown() override {
		// The navigation object goes before the base fixture is torn down; deleting null is fine
		// for a test that never called Bind.
		delete aas;
		aas = nullptr;
		DeclTest::TearDown();
	}

	// Writes the built file and binds a new navigation object to it.
	void Bind(kuAASFileLocal& f, const char* name = "maps/t.aas48", unsigned crc = 5) {
		// A failed ASSERT here leaves only Bind, not the test that called it.
		ASSERT_TRUE(f.Write(name, crc));
		// Lets one test bind several files in turn; pointers taken from the earlier object's file
		// must not be used afterwards.
		delete aas;
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		// Cleared just before Init, so a test may check exactly what loading printed.
		testCommon.Clear();
		ASSERT_TRUE(aas->Init(name, crc)) << (testCommon.warnings.empty() ? "" : testCommon.warnings[0]);
	}

	// Lets a test change loaded records in place, as the walk path test does with the type of a
	// jump.
	kuAASFile* File() { return const_cast<kuAASFile*>(aas->File()); }

	// A grid of cells with gaps, split into clusters by columns of door cells every `band` columns, each
	// door a cluster portal between the bands either side; the reachabilities get random times and some
	// become jumps, some cells ledges or water.
	void Grid(kuAASFileLocal& f, kuRandom& random, int width, int height, int band, std::vector<int>& doors) {
		kuAASWorld w;
		for (int x = 0; x < width; x++) {
			// With a band of 4 and 14 columns, columns 4 and 9 hold doors, and columns 0-3, 5-8
			// and 10-13 become clusters 1, 2 and 3. A band of 0 makes one cluster without doors.
			const bool doorColumn = band > 0 && x % (band + 1) == band;
			const int cluster = band > 0 ? x / (band + 1) + 1 : 1;
			for (int y = 0; y < height; y++) {
				if (doorColumn) {
					// Doors stand only in even rows, so no two of them touch; about one in four of
					// these places stays shut. The rest of the column is left empty.
					if (y % 2 == 0 && random.RandomInt(4) != 0) {
						w.boxes.push_back({Cell(x * 64.0f, y * 64.0f, x * 64.0f + 64, y * 64.0f + 64),
						                   AREA_REACHABLE_WALK, AREACONTENTS_CLUSTERPORTAL, 0});
						// Read after the push: area numbers start at 1, so the size is the number
						// of the box just added.
						doors.push_back(static_cast<int>(w.boxes.size()));
					}
					continue;
				}
				if (random.RandomInt(7) == 0) {
					continue;  // a gap
				}
				aasBox_t b{Cell(x * 64.0f, y * 64.0f, x * 64.0f + 64, y * 64.0f + 64), AREA_REACHABLE_WALK,
				           AREACONTENTS_OBSTACLE, cluster};
				// One draw decides both, so a cell is a ledge or water but never both, each about
				// once in twelve.
				const int kind = random.RandomInt(12);
				if (kind == 0) {
					b.flags |= AREA_LEDGE;
				} else if (kind == 1) {
					b.contents |= AREACONTENTS_WATER;
				}
				w.boxes.push_back(b);
			}
		}
		w.Build(f);
		for (int a = 1; a < f.areas.Num(); a++) {
			for (kuReachability* r = f.areas[a].reach; r != nullptr; r = r->next) {
				// Times run from 1 to 60, never 0, so each step costs something. They are set on
				// the built file, before Bind writes it.
				r->travelTime = static_cast<uint16_t>(1 + random.RandomInt(60));
				if (random.RandomInt(9) == 0) {
					r->travelType = TRAVEL_JUMP;
				}
			}
		}
	}

	// Asks routing and the model in tools/ the same questions; the model also learns which areas and
	// reachabilities are switched off now.
	void CompareRoutes(kuRandom& random, int numQuestions, const char* fileName = "maps/t.aas48") {
		const kuAASFile* f = aas->File();
		std::ostringstream questions;
		for (int a = 1; a < f->areas.Num(); a++) {
			// The model reads the saved file, which knows nothing of switches made after loading,
			// so the areas and reachabilities now off are listed ahead of the questions.
			if (f->areas[a].travelFlags & TRAVEL_INVALID) {
				questions << "disabled " << a << "\n";
			}
			int n = 0;
			for (const kuReachability* r = f->areas[a].reach; r != nullptr; r = r->next, n++) {
				if (r->travelType & TRAVEL_INVALID) {
					questions << "blocked " << a << " " << n << "\n";
				}
			}
		}
		struct question_t {
			int area, goal, flags;
			kuVec3 origin;
		};
		std::vector<question_t> asked;
		const int flagSets[] = {WALK, FLY, WALK | TRAVEL_JUMP, WALK | TRAVEL_JUMP | TRAVEL_WATER};
		for (int i = 0; i < numQuestions; i++) {
			question_t q;
			// Area 0 is a filler, so the draw runs from 1 to the last area.
			q.area = 1 + random.RandomInt(f->areas.Num() - 1);
			q.goal = 1 + random.RandomInt(f->areas.Num() - 1);
			// Start and goal in one area is a case of its own, checked in RouteEdgesOfTheRange.
			// Skipping it means slightly fewer questions than numQuestions may be asked.
			if (q.goal == q.area) {
				continue;
			}
			q.flags = flagSets[random.RandomInt(4)];
			const kuBounds& b = f->areas[q.area].bounds;
			// Whole offsets from 0 to 63 keep the origin inside the 64-unit cell, and coordinates
			// this small pass through the text file without rounding.
			q.origin = kuVec3(b[0].x + random.RandomInt(64), b[0].y + random.RandomInt(64), b[0].z);
			asked.push_back(q);
			questions << "route " << q.area << " " << q.origin.x << " " << q.origin.y << " " << q.origin.z << " "
			          << q.goal << " " << q.flags << "\n";
		}
		const std::string questionFile = root + "/questions.txt";
		// The unnamed stream closes at the end of this statement, so the file is complete before
		// the model opens it.
		std::ofstream(questionFile) << questions.str();
		// fileName must be the name given to Bind, or the model would answer for another world.
		const kuProgramRun run = kuRunProgram(root, "/usr/bin/python3",
		                                      {"tools/aas_route_model.py", root + "/S/base/" + fileName, questionFile});
		ASSERT_EQ(run.status, 0) << run.err;
		std::istringstream answers(run.out);
		int reached = 0;
		for (const question_t& q : asked) {
			std::string line;
			// Answers come one line to a route question, in the order asked; the "disabled" and
			// "blocked" lines get none.
			ASSERT_TRUE(std::getline(answers, line));
			// A "?" carries no time to compare, so the question is dropped.
			if (line == "?") {
				continue;
			}
			std::istringstream words(line);
			int expected;
			// A line "25 0 2" means a time of 25 with reachability 0 or 2 of the start area as
			// first step; a time of 0 means no route.
			words >> expected;
			std::set<int> firsts;
			for (int n; words >> n;) {
				firsts.insert(n);
			}
			int time;
			const kuReachability* reach;
			const bool found = aas->RouteToGoalArea(q.area, q.origin, q.goal, q.flags, time, &reach);
			const std::string what = "area " + std::to_string(q.area) + " to " + std::to_string(q.goal) + " flags " +
			                         std::to_string(q.flags);
			ASSERT_EQ(found, expected != 0) << what;
			if (!found) {
				continue;
			}
			reached++;
			EXPECT_EQ(time, expected) << what;
			ASSERT_NE(reach, nullptr) << what;
			// Equally short routes may start differently, so any first step the model lists will
			// do.
			EXPECT_EQ(firsts.count(ChainNumber(f, reach)), 1u) << what << ": " << line;
			EXPECT_EQ(aas->TravelTimeToGoalArea(q.area, q.origin, q.goal, q.flags), time) << what;
		}
		// Guards against a run that passes because nearly nothing was reachable: of 150 questions
		// at least 19 must have found a route.
		EXPECT_GT(reached, numQuestions / 8);
	}
};

// Most outputs are given wrong values first, so the checks show that a query without a file writes
// its empty answer rather than leaving the variable alone.
TEST_F(AASLocalTest, WithoutAFileEveryQueryAnswersEmpty) {
	std::unique_ptr<kuAAS> none(kuAAS::Alloc());
	testCommon.Clear();
	EXPECT_FALSE(none->Init("maps/none.aas48", 3));
	ASSERT_EQ(testCommon.dwarnings.size(), 1u);
	EXPECT_EQ(testCommon.dwarnings[0], "Couldn't load AAS file: 'maps/none.aas48'");

	const kuBounds box(kuVec3(-8, -8, -8), kuVec3(8, 8, 8));
	EXPECT_EQ(none->GetSettings(), nullptr);
	EXPECT_EQ(none->PointAreaNum(vec3_origin), 0);
	EXPECT_EQ(none->PointReachableAreaNum(vec3_origin, box, AREA_REACHABLE_WALK), 0);
	EXPECT_EQ(none->BoundsReachableAreaNum(box, AREA_REACHABLE_WALK), 0);
	kuVec3 p(1, 2, 3);
	none->PushPointIntoAreaNum(1, p);
	EXPECT_EQ(p, kuVec3(1, 2, 3));
	EXPECT_EQ(none->AreaCenter(1), vec3_origin);
	EXPECT_EQ(none->AreaFlags(1), 0);
	EXPECT_EQ(none->AreaTravelFlags(1), 0);
	aasTrace_s trace;
	trace.fraction = 0.5f;
	trace.lastAreaNum = trace.numAreas = 7;
	// True with fraction 0 reads as blocked at the very start, so callers see no free way.
	EXPECT_TRUE(none->Trace(trace, vec3_origin, kuVec3(100, 0, 0)));
	EXPECT_EQ(trace.fraction, 0.0f);
	EXPECT_EQ(trace.lastAreaNum, 0);
	EXPECT_EQ(trace.numAreas, 0);
	EXPECT_EQ(none->GetPlane(3), kuPlane(0, 0, 0, 0));
	int verts[2] = {5, 5};
	none->GetEdgeVertexNumbers(2, verts);
	EXPECT_EQ(verts[0], 0);
	EXPECT_EQ(verts[1], 0);
	kuVec3 s(1, 1, 1), e(1, 1, 1);
	none->GetEdge(2, s, e);
	EXPECT_EQ(s, vec3_origin);
	EXPECT_EQ(e, vec3_origin);
	int edges[4];
	EXPECT_EQ(none->GetWallEdges(1, box, TRAVEL_WALK, edges, 4), 0);
	EXPECT_FALSE(none->SetAreaState(box, AREACONTENTS_CLUSTERPORTAL, true));
	EXPECT_EQ(none->AddObstacle(box), -1);
	none->RemoveObstacle(0);
	none->RemoveAllObstacles();
	int time = 9;
	// Points at a local only to be something other than null; it is never followed.
	const kuReachability* reach = reinterpret_cast<const kuReachability*>(&time);
	EXPECT_FALSE(none->RouteToGoalArea(1, vec3_origin, 2, WALK, time, &reach));
	EXPECT_EQ(time, 0);
	EXPECT_EQ(reach, nullptr);
	EXPECT_EQ(none->TravelTimeToGoalArea(1, vec3_origin, 2, WALK), 0);
	const kuVec3 goal(50, 60, 70);
	aasPath_s path;
	// Path queries succeed without a file and head straight for the goal, while the route queries
	// above report failure.
	EXPECT_TRUE(none->WalkPathToGoal(path, 1, vec3_origin, 2, goal, WALK));
	EXPECT_EQ(path.moveGoal, goal);
	EXPECT_EQ(path.moveAreaNum, 1);
	EXPECT_EQ(path.type, PATHTYPE_WALK);
	EXPECT_TRUE(none->FlyPathToGoal(path, 1, vec3_origin, 2, goal, FLY));
	EXPECT_EQ(path.moveGoal, goal);
	kuVec3 endPos;
	int endArea = 9;
	EXPECT_TRUE(none->WalkPathValid(1, vec3_origin, 2, goal, WALK, endPos, endArea));
	// The goal counts as reached, yet the end area is reset to 0, as no area is known.
	EXPECT_EQ(endPos, goal);
	EXPECT_EQ(endArea, 0);
	endArea = 9;
	EXPECT_TRUE(none->FlyPathValid(1, vec3_origin, 2, goal, FLY, endPos, endArea));
	EXPECT_EQ(endPos, goal);
	EXPECT_EQ(endArea, 0);

	struct anyArea_t : kuAASCallback {
		bool TestArea(const kuAAS*, int) override { return true; }
	} any;
	aasGoal_s found;
	// The search fails but still fills in the start area and origin. With a file loaded a failed
	// search leaves the goal as it was, which NearestGoalSearch checks.
	EXPECT_FALSE(none->FindNearestGoal(found, 3, goal, vec3_origin, WALK, nullptr, 0, any));
	EXPECT_EQ(found.areaNum, 3);
	EXPECT_EQ(found.origin, goal);
	testCommon.Clear();
	none->Stats();
	EXPECT_EQ(testCommon.prints, "");
}

TEST_F(AASLocalTest, InitKeepsTheFileOfTheSameNameAndChecksumAndReloadsAnother) {
	kuAASWorld w;
	w.boxes.push_back({Cell(0, 0, 128, 128)});
	w.boxes.push_back({Cell(128, 32, 160, 96), AREA_REACHABLE_WALK, AREACONTENTS_CLUSTERPORTAL});
	w.boxes.push_back({Cell(160, 0, 288, 128)});
	kuAASFileLocal f;
	w.Build(f);
	Bind(f, "maps/keep.aas48", 5);
	EXPECT_EQ(testCommon.prints, "[Load AAS]\nloading maps/keep.aas48\ndone.\n");
	ASSERT_NE(aas->GetSettings(), nullptr);
	EXPECT_EQ(aas->GetSettings()->fileExtension, "aas48");

	EXPECT_TRUE(aas->SetAreaState(Cell(130, 40, 150, 90), AREACONTENTS_CLUSTERPORTAL, true));
	EXPECT_TRUE(aas->AreaTravelFlags(2) & TRAVEL_INVALID);
	EXPECT_EQ(aas->AddObstacle(Cell(60, 60, 70, 70)), 0);
	// The first reachability of the door area leads into room 1, where the obstacle stands, and an
	// obstacle blocks the ways into its area.
	EXPECT_TRUE(Reach(aas->File(), 2, 0)->travelType & TRAVEL_INVALID);
	const kuAASFile* loaded = aas->File();

	testCommon.Clear();
	// Names match whatever their case, and the message shows the name as first loaded.
	EXPECT_TRUE(aas->Init("MAPS/Keep.AAS48", 5));
	EXPECT_EQ(testCommon.prints, "Keeping maps/keep.aas48\n");
	EXPECT_EQ(aas->File(), loaded);
	EXPECT_TRUE(aas->AreaTravelFlags(2) & TRAVEL_INVALID) << "switched-off areas stay";
	EXPECT_FALSE(Reach(aas->File(), 2, 0)->travelType & TRAVEL_INVALID) << "obstacles go";
	// Handle 0 again: the obstacle list was emptied and its numbering restarted.
	EXPECT_EQ(aas->AddObstacle(Cell(60, 60, 70, 70)), 0);

	// another checksum loads the file again (0 takes any file), with every area on
	testCommon.Clear();
	EXPECT_TRUE(aas->Init("maps/keep.aas48", 0));
	EXPECT_EQ(testCommon.prints, "[Load AAS]\nloading maps/keep.aas48\ndone.\n");
	EXPECT_FALSE(aas->AreaTravelFlags(2) & TRAVEL_INVALID);
	// one the file does not hold leaves the object without a file, answering as such
	testCommon.Clear();
	EXPECT_FALSE(aas->Init("maps/keep.aas48", 6));
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"AAS file 'maps/keep.aas48' is out of date"});
	EXPECT_EQ(testCommon.dwarnings, std::vector<std::string>{"Couldn't load AAS file: 'maps/keep.aas48'"});
	EXPECT_EQ(aas->GetSettings(), nullptr);
	EXPECT_EQ(aas->PointAreaNum(kuVec3(64, 64, 8)), 0);
}

// Three rooms in one cluster keep the counts small: a single route makes one area cache and one
// portal cache, with an area cache entry for each of the three rooms.
TEST_F(AASLocalTest, StatsPrintTheFileAndItsRouting) {
	kuAASWorld w;
	w.boxes.push_back({Cell(0, 0, 128, 128)});
	w.boxes.push_back({Cell(128, 0, 256, 128)});
	w.boxes.push_back({Cell(256, 0, 384, 128)});
	kuAASFileLocal f;
	w.Build(f);
	Bind(f, "maps/stats.aas48");
	int time;
	const kuReachability* reach;
	ASSERT_TRUE(aas->RouteToGoalArea(1, kuVec3(10, 10, 0), 3, WALK, time, &reach));
	testCommon.Clear();
	// The file's own report is captured and pasted into the expected text, so this test does not
	// depend on its wording.
	File()->PrintInfo();
	const std::string info = testCommon.prints;
	testCommon.Clear();
	aas->Stats();
	const int cacheKB = aas->CacheMemory() >> 10;
	// The 6 travel times pair each way into an area with each way out: one for either end room and
	// 2 * 2 for the middle one. Sizes are cut to whole KB, so the small ones read 0.
	const std::string expected = "[maps/stats.aas48]\n" + info + "     1 area cache (" + std::to_string(cacheKB) +
	                             " KB)\n     1 portal cache (0 KB)\n     2 total cache (" + std::to_string(cacheKB) +
	                             " KB)\n     6 area travel times (0 KB)\n" +
	                             "     3 area cache entries (0 KB)\n     4 portal cache entries (0 KB)\n";
	EXPECT_EQ(testCommon.prints, expected);
}

TEST_F(AASLocalTest, RoutesEqualShortestPathsOverClusteredGrids) {
	for (int seed = 1; seed <= 3; seed++) {
		kuRandom random(seed * 7919);
		kuAASFileLocal f;
		std::vector<int> doors;
		// The first seed gives one undivided cluster, the other two give three clusters joined by
		// doors, so routing is tried with and without portals.
		Grid(f, random, 14, 9, seed == 1 ? 0 : 4, doors);
		Bind(f);
		SCOPED_TRACE(seed);
		CompareRoutes(random, 150);
	}
}

TEST_F(AASLocalTest, RoutesFollowSwitchedAreasAndObstaclesInAnyOrder) {
	kuRandom random(424242);
	kuAASFileLocal f;
	std::vector<int> doors;
	Grid(f, random, 14, 9, 4, doors);
	Bind(f);
	// A draw with hardly any doors would leave nothing to switch and prove little.
	ASSERT_GE(doors.size(), 3u);
	const kuAASFile* file = aas->File();

	// doors off and on; the state a query sees is what the model is told
	std::set<int> off;
	for (int round = 0; round < 3; round++) {
		for (int d : doors) {
			if (random.RandomInt(2) == 0) {
				// Each chosen door is flipped from its present state, so over the rounds doors go
				// off, come back on or keep their state.
				const bool disable = !off.count(d);
				const kuBounds& b = file->areas[d].bounds;
				// Drawing each side in by 24 leaves a 16-unit square in the middle of the 64-unit
				// door, which cannot touch a neighbouring cell.
				EXPECT_TRUE(aas->SetAreaState(Cell(b[0].x + 24, b[0].y + 24, b[1].x - 24, b[1].y - 24, 8, 40),
				                              AREACONTENTS_CLUSTERPORTAL, disable));
				// insert and erase return different types; the casts to void give the conditional
				// one type.
				disable ? (void)off.insert(d) : (void)off.erase(d);
			}
		}
		std::set<int> disabled;
		for (int a = 1; a < file->areas.Num(); a++) {
			if (file->areas[a].travelFlags & TRAVEL_INVALID) {
				disabled.insert(a);
			}
		}
		// Comparing whole sets also shows that no area besides the chosen doors was switched.
		EXPECT_EQ(disabled, off);
		SCOPED_TRACE(round);
		CompareRoutes(random, 60);
	}

	// obstacles on random cells, added and removed in random order: a reachability is blocked exactly while
	// an obstacle stands on the cell it enters
	std::vector<std::pair<int, int>> present;  // handle order: cell
	std::vector<int> cells;
	for (int a = 1; a < file->areas.Num(); a++) {
		// Takes the ordinary cells, whose cluster number is positive, and leaves the doors out.
		// Doors still off from the last round stay off during the obstacle steps.
		if (file->areas[a].cluster > 0) {
			cells.push_back(a);
		}
	}
	for (int step = 0; step < 24; step++) {
		if (!present.empty() && random.RandomInt(3) == 0) {
			// A handle is a place in the list, so removing obstacle 1 of 0, 1, 2 turns 2 into 1.
			// Erasing from `present` at the same place keeps both lists in step.
			const int i = random.RandomInt(static_cast<int>(present.size()));
			aas->RemoveObstacle(i);
			present.erase(present.begin() + i);
		} else {
			const int cell = cells[random.RandomInt(static_cast<int>(cells.size()))];
			// An 8-unit cube round the centre stays well inside its 64-unit cell, so it blocks
			// that cell alone.
			const kuVec3 c = file->areas[cell].bounds.GetCenter();
			EXPECT_EQ(aas->AddObstacle(kuBounds(c - kuVec3(4, 4, 4), c + kuVec3(4, 4, 4))),
			          static_cast<int>(present.size()));
			present.push_back({static_cast<int>(present.size()), cell});
		}
		// A multiset, because several obstacles may stand on one cell. With two there, each way in
		// has a disableCount of 2, and removing one must leave it blocked.
		std::multiset<int> standing;
		for (auto& p : present) {
			standing.insert(p.second);
		}
		for (int a = 1; a < file->areas.Num(); a++) {
			for (const kuReachability* r = file->areas[a].reach; r != nullptr; r = r->next) {
				const bool blocked = (r->travelType & TRAVEL_INVALID) != 0;
				ASSERT_EQ(blocked, standing.count(r->toAreaNum) > 0) << "step " << step;
				ASSERT_EQ(r->disableCount, standing.count(r->toAreaNum));
			}
		}
		// Holds at steps 7, 15 and 23: the flags are checked after each step, but starting the
		// model's program costs far more.
		if (step % 8 == 7) {
			SCOPED_TRACE(step);
			CompareRoutes(random, 40);
		}
	}
	aas->RemoveAllObstacles();
	for (int a = 1; a < file->areas.Num(); a++) {
		for (const kuReachability* r = file->areas[a].reach; r != nullptr; r = r->next) {
			EXPECT_FALSE(r->travelType & TRAVEL_INVALID);
		}
	}
}

TEST_F(AASLocalTest, RouteEdgesOfTheRange) {
	kuAASWorld w;
	w.boxes.push_back({Cell(0, 0, 128, 128)});
	w.boxes.push_back({Cell(128, 32, 160, 96), AREA_REACHABLE_WALK, AREACONTENTS_CLUSTERPORTAL, 0});
	w.boxes.push_back({Cell(160, 0, 288, 128), AREA_REACHABLE_WALK, 0, 2});
	kuAASFileLocal f;
	w.Build(f);
	Bind(f);
	int time = 5;
	const kuReachability* reach = nullptr;
	// A route to the start's own area succeeds with time 0 and no reachability, so callers must
	// not follow `reach` on success alone.
	EXPECT_TRUE(aas->RouteToGoalArea(1, vec3_origin, 1, WALK, time, &reach));
	EXPECT_EQ(time, 0);
	EXPECT_EQ(reach, nullptr);
	EXPECT_EQ(aas->TravelTimeToGoalArea(1, vec3_origin, 1, WALK), 0);
	const int built = aas->CachesBuilt();
	// The world has areas 1 to 3, so 0 and 4 are the nearest numbers out of range on either side.
	struct case_t {
		int area, goal;
		const char* print;
	} cases[] = {
	    {0, 1, "RouteToGoalArea: areaNum 0 out of range\n"},
	    {4, 1, "RouteToGoalArea: areaNum 4 out of range\n"},
	    {1, 0, "RouteToGoalArea: goalAreaNum 0 out of range\n"},
	    {1, 4, "RouteToGoalArea: goalAreaNum 4 out of range\n"},
	    {-3, 1, "RouteToGoalArea: areaNum -3 out of range\n"},
	};
	for (const case_t& c : cases) {
		testCommon.Clear();
		EXPECT_FALSE(aas->RouteToGoalArea(c.area, vec3_origin, c.goal, WALK, time, &reach));
		EXPECT_EQ(testCommon.prints, c.print);
	}
	EXPECT_EQ(aas->CachesBuilt(), built) << "no cache is touched";

	// a start in the portal area comes from the portal cache; the portal as goal lies in the start's cluster
	ASSERT_TRUE(aas->RouteToGoalArea(2, kuVec3(144, 64, 48), 3, WALK, time, &reach));
	EXPECT_EQ(reach->toAreaNum, 3);
	// the goal's start time, the reachability, the portal flood's start time, and the origin at its start
	EXPECT_EQ(time, 1 + 10 + 1 + 1);
	ASSERT_TRUE(aas->RouteToGoalArea(1, kuVec3(64, 64, 0), 2, WALK, time, &reach));
	EXPECT_EQ(reach->toAreaNum, 2);
	ASSERT_TRUE(aas->RouteToGoalArea(3, kuVec3(224, 64, 0), 1, WALK, time, &reach));
	EXPECT_EQ(reach->toAreaNum, 2);
	// Comes to 24, which is 11 more than the 13 from the door: one further reachability of 10 and
	// 1 for crossing the door area.
	EXPECT_EQ(time, 1 + 10 + 1 + 10 + 1 + 1);  // start, two reachabilities, the portal crossed, no way in
}

TEST_F(AASLocalTest, ALongRouteSaturatesInsteadOfWrapping) {
	// a corridor whose times add up past 16 bits: it must read as very long, not short or unreachable
	kuAASWorld w;
	// Eight cells mean seven steps of 12000. Five steps make 60000 and still fit 16 bits, six make
	// 72000 and do not.
	for (int i = 0; i < 8; i++) {
		w.boxes.push_back({Cell(i * 64.0f, 0, i * 64.0f + 64, 64)});
	}
	kuAASFileLocal f;
	w.Build(f);
	for (int a = 1; a < f.areas.Num(); a++) {
		for (kuReachability* r = f.areas[a].reach; r != nullptr; r = r->next) {
			r->travelTime = 12000;
		}
	}
	Bind(f);
	int previous = 0;
	for (int goal = 2; goal <= 8; goal++) {
		const int t = aas->TravelTimeToGoalArea(1, kuVec3(32, 32, 0), goal, WALK);
		// A wrapped sum would fall back at the sixth step, to about 72000 - 65536 = 6464, below
		// the time before it; a saturated one never falls.
		EXPECT_GE(t, previous) << goal;
		EXPECT_LE(t, MAX_TRAVEL_TIME);
		previous = t;
	}
	EXPECT_EQ(previous, MAX_TRAVEL_TIME);
	int time;
	const kuReachability* reach;
	// Even at the capped time the route must exist and name its first step.
	ASSERT_TRUE(aas->RouteToGoalArea(1, kuVec3(32, 32, 0), 8, WALK, time, &reach));
	EXPECT_EQ(reach->toAreaNum, 2);
}

TEST_F(AASLocalTest, AnUnflaggedAreaWithReachabilitiesHasCrossingTimes) {
	// the middle room has no reachable flag, yet routes run through it
	kuAASWorld w;
	w.boxes.push_back({Cell(0, 0, 64, 64)});
	// Flags of 0 here: the tables of times between ways in and ways out must not depend on the
	// reachable flag.
	w.boxes.push_back({Cell(64, 0, 128, 64), 0});
	w.boxes.push_back({Cell(128, 0, 192, 64)});
	kuAASFileLocal f;
	w.Build(f);
	Bind(f);
	for (int a = 1; a <= 3; a++) {
		for (const kuReachability* r = aas->File()->areas[a].reach; r != nullptr; r = r->next) {
			EXPECT_NE(r->areaTravelTimes, nullptr) << a;
		}
	}
	// 23 in both directions: two steps of 10 and three single units, one of them for crossing the
	// unflagged room.
	EXPECT_EQ(aas->TravelTimeToGoalArea(1, kuVec3(32, 32, 48), 3, WALK), 1 + 10 + 1 + 10 + 1);
	EXPECT_EQ(aas->TravelTimeToGoalArea(3, kuVec3(160, 32, 48), 1, WALK), 1 + 10 + 1 + 10 + 1);
}

TEST_F(AASLocalTest, AnAreaTakesAtMost256Reachabilities) {
	for (int count : {256, 257}) {
		kuAASWorld w;
		w.boxes.push_back({Cell(0, 0, 64, 64)});
		w.boxes.push_back({Cell(64, 0, 128, 64)});
		kuAASFileLocal f;
		w.Build(f);
		// Starts at 1 because the build already gave area 1 its way into area 2, so the chain ends
		// with exactly `count` reachabilities.
		for (int i = 1; i < count; i++) {
			AddReach(f, 1, 2, TRAVEL_WALK, kuVec3(32, 32, 48), kuVec3(96, 32, 48), i);
		}
		Relink(f);
		// Written and loaded by hand instead of through Bind, whose check would fail where Init is
		// meant to throw.
		ASSERT_TRUE(f.Write("maps/many.aas48", 5));
		std::unique_ptr<kuAAS> set(kuAAS::Alloc());
		testCommon.Clear();
		if (count == 256) {
			EXPECT_TRUE(set->Init("maps/many.aas48", 5));
			// The quickest added reachability takes 1 and starts at the origin, so the total is
			// only 3.
			EXPECT_EQ(set->TravelTimeToGoalArea(1, kuVec3(32, 32, 48), 2, WALK), 1 + 1 + 1);
		} else {
			EXPECT_THROW(set->Init("maps/many.aas48", 5), kuException);
			EXPECT_EQ(testCommon.errors, std::vector<std::string>{"i >= MAX_REACH_PER_AREA"});
			// the file is let go: the same name again is loaded again, not kept half set up
			EXPECT_EQ(set->GetSettings(), nullptr);
			EXPECT_EQ(set->TravelTimeToGoalArea(1, kuVec3(32, 32, 48), 2, WALK), 0);
			testCommon.Clear();
			// Had the failed load kept its file, this call would find the same name and checksum
			// and answer "Keeping" instead of throwing again.
			EXPECT_THROW(set->Init("maps/many.aas48", 5), kuException);
			EXPECT_EQ(testCommon.prints.find("Keeping"), std::string::npos);
		}
	}
}

TEST_F(AASLocalTest, SettingUpAndRoutingSurviveEveryAllocationFailure) {
	kuRandom random(3);
	kuAASFileLocal f;
	std::vector<int> doors;
	Grid(f, random, 6, 4, 2, doors);
	ASSERT_TRUE(f.Write("maps/sweep.aas48", 5));
	const kuVec3 origin = f.areas[1].bounds.GetCenter();
	const int goal = f.areas.Num() - 1;
	std::unique_ptr<kuAAS> whole(kuAAS::Alloc());
	ASSERT_TRUE(whole->Init("maps/sweep.aas48", 5));
	// The answer of an undisturbed object is what each run that gets through loading must match.
	const int expected = whole->TravelTimeToGoalArea(1, origin, goal, FLY);
	const int runs = kuTestSweepAllocationFailures([&]() {
		// Each run starts from a new object, and the smart pointer frees it even when a failing
		// allocation throws out of the run.
		std::unique_ptr<kuAAS> set(kuAAS::Alloc());
		if (!set->Init("maps/sweep.aas48", 5)) {
			return false;
		}
		return set->TravelTimeToGoalArea(1, origin, goal, FLY) == expected;
	});
	// A handful of runs would mean that the sweep had hardly met an allocation.
	EXPECT_GT(runs, 10);
}

TEST_F(AASLocalTest, CachesAreReusedPerTravelFlagsAndTrimmedOldestFirst) {
	kuRandom random(99);
	kuAASFileLocal f;
	std::vector<int> doors;
	// 40 by 30 cells without bands make one cluster of roughly a thousand areas, so each goal
	// needs a sizeable cache of its own and the limit is reached before the goals run out.
	Grid(f, random, 40, 30, 0, doors);
	Bind(f);
	const int numAreas = aas->File()->areas.Num();
	const kuVec3 origin = aas->File()->areas[1].bounds.GetCenter();
	int time;
	const kuReachability* reach;

	aas->RouteToGoalArea(1, origin, numAreas - 1, WALK, time, &reach);
	const int built = aas->CachesBuilt();
	EXPECT_GT(built, 0);
	if (kuAllocationCounter::Available()) {
		kuAllocationCounter::Start();
	}
	for (int i = 0; i < 3; i++) {
		// The first query has already built what these need: the same goal and flags are answered
		// from the caches, even for another start area.
		aas->RouteToGoalArea(1, origin, numAreas - 1, WALK, time, &reach);
		aas->TravelTimeToGoalArea(5, origin, numAreas - 1, WALK);
	}
	if (kuAllocationCounter::Available()) {
		EXPECT_EQ(kuAllocationCounter::Stop(), 0);
	}
	EXPECT_EQ(aas->CachesBuilt(), built) << "asked again: answered from the caches";
	aas->RouteToGoalArea(1, origin, numAreas - 1, WALK | TRAVEL_JUMP, time, &reach);
	EXPECT_EQ(aas->CachesBuilt(), 2 * built) << "other flags, caches of their own";

	// a cache holds its record and 3 bytes an area: fill past the limit with one goal after another
	if (kuAllocationCounter::Available()) {
		kuAllocationCounter::Start();
	}
	const int before = aas->CachesBuilt();
	int goal = 2;
	while (aas->CacheMemory() <= ROUTING_CACHE_LIMIT) {
		aas->RouteToGoalArea(1, origin, goal, WALK, time, &reach);
		// Goals run upward from 2 and would come round to 1 only after the last area, where the
		// next check ends the test instead of letting the loop go on for ever.
		goal = goal % (numAreas - 1) + 1;
		ASSERT_NE(goal, 1) << "the grid is too small to fill the caches";
	}
	if (kuAllocationCounter::Available()) {
		// a flood allocates nothing but its new caches: the record and its two arrays
		EXPECT_EQ(kuAllocationCounter::Stop(), 3 * (aas->CachesBuilt() - before));
	}
	// The loop has already moved on to the next goal, so the last one asked is one lower. If the
	// loop never ran, goal is still 2 and the last question was for the final area.
	const int lastGoal = goal == 2 ? numAreas - 1 : goal - 1;
	aas->RouteToGoalArea(1, origin, lastGoal, WALK, time, &reach);
	// Trimming is left to the start of a query, which may then build a cache again, so some slack
	// above the limit is allowed.
	EXPECT_LE(aas->CacheMemory(), ROUTING_CACHE_LIMIT + 64 * 1024) << "trimmed at the next query";
	int rebuilt = aas->CachesBuilt();
	aas->RouteToGoalArea(1, origin, lastGoal, WALK, time, &reach);
	EXPECT_EQ(aas->CachesBuilt(), rebuilt) << "the newest stay";
	// The final area was the very first goal asked for and the loop never reached it again, so its
	// cache is among the oldest and must be built anew.
	aas->RouteToGoalArea(1, origin, numAreas - 1, WALK, time, &reach);
	EXPECT_GT(aas->CachesBuilt(), rebuilt) << "the oldest went first";
}

// Accepts the listed areas and records every area it was asked about.
class ListCallback : public kuAASCallback {
public:
	std::set<int> accept;
	std::vector<int> asked;
	bool TestArea(const kuAAS*, int areaNum) override {
		// Recorded before the verdict and in the order asked, so a test can also see the areas
		// that were refused. The growing vector may allocate.
		asked.push_back(areaNum);
		return accept.count(areaNum) > 0;
	}
};

TEST_F(AASLocalTest, NearestGoalSearch) {
	// a corridor 1 - 2 - 3 - 4 - 5 with area 2 a ledge, and a side room 6 off area 3
	kuAASWorld w;
	for (int i = 0; i < 5; i++) {
		w.boxes.push_back({Cell(i * 64.0f, 0, i * 64.0f + 64, 64), AREA_REACHABLE_WALK | (i == 1 ? AREA_LEDGE : 0)});
	}
	w.boxes.push_back({Cell(128, 64, 192, 128)});
	kuAASFileLocal f;
	w.Build(f);
	Bind(f);
	const kuVec3 origin(32, 32, 0);
	aasGoal_s goal;

	ListCallback start;
	// The start area is offered too, and when accepted the goal is the searcher's own origin, not
	// the centre of the area.
	start.accept = {1};
	EXPECT_TRUE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, nullptr, 0, start));
	EXPECT_EQ(goal.areaNum, 1);
	EXPECT_EQ(goal.origin, origin);

	ListCallback far;
	// Both lie past the ledge, but room 6 is one step from area 3 by its side while area 5 is two,
	// so 6 wins.
	far.accept = {5, 6};
	far.asked.reserve(64);  // the search's own allocations are counted, not the callback's
	if (kuAllocationCounter::Available()) {
		kuAllocationCounter::Start();
	}
	EXPECT_TRUE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, nullptr, 0, far));
	if (kuAllocationCounter::Available()) {
		EXPECT_EQ(kuAllocationCounter::Stop(), 0);
	}
	EXPECT_EQ(goal.areaNum, 6);
	EXPECT_EQ(goal.origin, aas->AreaCenter(6));
	EXPECT_EQ(std::count(far.asked.begin(), far.asked.end(), 2), 0) << "a ledge area is never offered";

	// the ledge costs walkers 250 more, fliers nothing: a goal past it loses to one without
	kuAASFileLocal g;
	kuAASWorld v;
	v.boxes.push_back({Cell(0, 0, 64, 64)});
	v.boxes.push_back({Cell(64, 0, 128, 64), AREA_REACHABLE_WALK | AREA_LEDGE});
	v.boxes.push_back({Cell(128, 0, 192, 64)});
	v.boxes.push_back({Cell(0, 64, 64, 128)});
	v.boxes.push_back({Cell(0, 128, 64, 192)});
	v.boxes.push_back({Cell(0, 192, 64, 256)});
	v.Build(g);
	Bind(g, "maps/ledge.aas48");
	ListCallback ends;
	ends.accept = {3, 6};
	EXPECT_TRUE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, nullptr, 0, ends));
	EXPECT_EQ(goal.areaNum, 6) << "three rooms round beat one ledge";
	// Without the penalty, area 3 is two steps away and area 6 three, so the answer flips.
	EXPECT_TRUE(aas->FindNearestGoal(goal, 1, origin, origin, FLY, nullptr, 0, ends));
	EXPECT_EQ(goal.areaNum, 3) << "fliers take no ledge penalty";

	// an obstacle over every way out leaves the goal as it was
	aasObstacle_s blocks[2];
	// Lies across x = 64, the border to the ledge room, and stops at y = 60, so the way to area 4
	// over y = 64 stays open.
	blocks[0].absBounds = Cell(60, -100, 68, 60, -50, 150);
	EXPECT_TRUE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, blocks, 1, ends));
	EXPECT_EQ(goal.areaNum, 6) << "the ledge way shut, the other stays";
	blocks[1].absBounds = Cell(-100, 60, 100, 68, -50, 150);
	// A number no area has, to show that a failed search writes nothing.
	goal.areaNum = 77;
	EXPECT_FALSE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, blocks, 2, ends));
	EXPECT_EQ(goal.areaNum, 77);
	// The search itself fills in the grown box: 16 more on each side, 72 more below and nothing
	// above, so -100 becomes -116 and -50 becomes -122.
	EXPECT_EQ(blocks[1].expAbsBounds, kuBounds(kuVec3(-116, 44, -122), kuVec3(116, 84, 150)));
}

TEST_F(AASLocalTest, ASwitchedOffDoorCutsRoutesAndGoalSearchesUntilItOpens) {
	kuAASWorld w;
	w.boxes.push_back({Cell(0, 0, 128, 128)});
	w.boxes.push_back({Cell(128, 32, 160, 96), AREA_REACHABLE_WALK, AREACONTENTS_CLUSTERPORTAL, 0});
	w.boxes.push_back({Cell(160, 0, 288, 128), AREA_REACHABLE_WALK, 0, 2});
	kuAASFileLocal f;
	w.Build(f);
	Bind(f);
	const kuVec3 origin(64, 64, 48);
	// A small box within the door area is enough, since the whole area it touches is switched, not
	// just the part covered.
	const kuBounds door = Cell(140, 60, 150, 70, 10, 20);
	ListCallback beyond;
	beyond.accept = {3};
	aasGoal_s goal;
	ASSERT_GT(aas->TravelTimeToGoalArea(1, origin, 3, WALK), 0);
	EXPECT_TRUE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, nullptr, 0, beyond));

	EXPECT_TRUE(aas->SetAreaState(door, AREACONTENTS_CLUSTERPORTAL, true));
	// The route above was answered from caches built while the door was open; switching it must
	// drop them, or the old time would come back.
	EXPECT_EQ(aas->TravelTimeToGoalArea(1, origin, 3, WALK), 0);
	goal.areaNum = 9;
	EXPECT_FALSE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, nullptr, 0, beyond));
	EXPECT_EQ(goal.areaNum, 9);
	// the same state again: still true, and the caches stay
	const int built = aas->CachesBuilt();
	EXPECT_TRUE(aas->SetAreaState(door, AREACONTENTS_CLUSTERPORTAL, true));
	EXPECT_EQ(aas->TravelTimeToGoalArea(1, origin, 3, WALK), 0);
	EXPECT_EQ(aas->CachesBuilt(), built);
	EXPECT_FALSE(aas->SetAreaState(door, AREACONTENTS_OBSTACLE, true)) << "no area of those contents there";

	EXPECT_TRUE(aas->SetAreaState(door, AREACONTENTS_CLUSTERPORTAL, false));
	EXPECT_GT(aas->TravelTimeToGoalArea(1, origin, 3, WALK), 0);
	EXPECT_TRUE(aas->FindNearestGoal(goal, 1, origin, origin, WALK, nullptr, 0, beyond));
	EXPECT_EQ(goal.areaNum, 3);
}

// A stepped floor along x: 1 flat, 2 flat, 3 up a step of 8, 4 a ledge drop, and a jump from 3 to 5.
class AASPathTest : public AASLocalTest {
protected:
	void SetUp() override {
		AASLocalTest::SetUp();
		kuAASWorld w;
		w.boxes.push_back({Cell(0, 0, 128, 128)});
		w.boxes.push_back({Cell(128, 0, 256, 128)});
		// The floors lie at 0, 0, 8 and 40: the rise of 8 can be walked, the rise of 32 is marked
		// as a ledge.
		w.boxes.push_back({Cell(256, 0, 384, 128, 8, 104)});
		w.boxes.push_back({Cell(384, 0, 512, 128, 40, 136), AREA_REACHABLE_WALK | AREA_LEDGE});
		w.boxes.push_back({Cell(256, 256, 384, 384, 0, 96)});
		kuAASFileLocal f;
		w.Build(f);
		// boundaries crossed where the rooms meet, over the floor edge they share
		AddReach(f, 2, 3, TRAVEL_WALK, kuVec3(254, 64, 0), kuVec3(258, 64, 8), 5, FloorEdgeOn(f, 2, 0, 256));
		AddReach(f, 3, 2, TRAVEL_WALK, kuVec3(258, 64, 8), kuVec3(254, 64, 0), 5, FloorEdgeOn(f, 3, 0, 256));
		AddReach(f, 3, 4, TRAVEL_WALK, kuVec3(382, 64, 8), kuVec3(386, 64, 40), 5);
		AddReach(f, 3, 5, TRAVEL_JUMP, kuVec3(320, 126, 8), kuVec3(320, 260, 0), 30);
		// Moves the crossing points onto the floor, two units either side of the plane x = 128
		// where rooms 1 and 2 meet.
		for (kuReachability* r = f.areas[1].reach; r != nullptr; r = r->next) {
			r->start = kuVec3(126, 64, 0);
			r->end = kuVec3(130, 64, 0);
			r->edgeNum = FloorEdgeOn(f, 1, 0, 128);
		}
		for (kuReachability* r = f.areas[2].reach; r != nullptr; r = r->next) {
			// The chain of area 2 also holds the way into area 3 added above, which must keep its
			// own points.
			if (r->toAreaNum == 1) {
				r->start = kuVec3(130, 64, 0);
				r->end = kuVec3(126, 64, 0);
				r->edgeNum = FloorEdgeOn(f, 2, 0, 128);
			}
		}
		// Linking and finishing come after the last change to the reachabilities and before the
		// file is written.
		Relink(f);
		f.FinishAreas();
		Bind(f);
	}
};

TEST_F(AASPathTest, WalkPaths) {
	aasPath_s path;
	const kuVec3 origin(32, 64, 0);

	EXPECT_TRUE(aas->WalkPathToGoal(path, 1, origin, 1, kuVec3(100, 100, 0), WALK));
	EXPECT_EQ(path.moveGoal, kuVec3(100, 100, 0));
	EXPECT_EQ(path.moveAreaNum, 1);
	EXPECT_EQ(path.type, PATHTYPE_WALK);

	// flat floor and a step of 8 up: straight to the goal
	const kuVec3 inThree(320, 64, 8);
	EXPECT_TRUE(aas->WalkPathToGoal(path, 1, origin, 3, inThree, WALK));
	EXPECT_EQ(path.moveGoal, inThree);
	EXPECT_EQ(path.moveAreaNum, 3);
	EXPECT_EQ(path.type, PATHTYPE_WALK);
	// A plain walk names no reachability; only a special move at the end of the walk fills it in.
	EXPECT_EQ(path.reachability, nullptr);

	// the next step a jump: its start to head for, its end beyond
	EXPECT_TRUE(aas->WalkPathToGoal(path, 3, inThree, 5, kuVec3(320, 320, 0), WALK | TRAVEL_JUMP));
	EXPECT_EQ(path.type, PATHTYPE_JUMP);
	EXPECT_EQ(path.moveGoal, kuVec3(320, 126, 8));
	EXPECT_EQ(path.moveAreaNum, 3);
	EXPECT_EQ(path.secondaryGoal, kuVec3(320, 260, 0));
	ASSERT_NE(path.reachability, nullptr);
	EXPECT_EQ(path.reachability->toAreaNum, 5);
	EXPECT_FALSE(aas->WalkPathToGoal(path, 3, inThree, 5, kuVec3(320, 320, 0), WALK)) << "no jump asked for";
	// each special move names its path type; the walk ends at its start either way
	const struct {
		int travel, type;
	} moves[] = {{TRAVEL_WALKOFFLEDGE, PATHTYPE_WALKOFFLEDGE},
	             {TRAVEL_BARRIERJUMP, PATHTYPE_BARRIERJUMP},
	             {TRAVEL_JUMP, PATHTYPE_JUMP}};
	// Finds the jump in the loaded file, not the built one, because its type is changed under the
	// live object below.
	kuReachability* jump = File()->areas[3].reach;
	while (jump != nullptr && jump->toAreaNum != 5) {
		jump = jump->next;
	}
	ASSERT_NE(jump, nullptr);
	for (const auto& move : moves) {
		jump->travelType = move.travel;
		EXPECT_TRUE(aas->WalkPathToGoal(path, 3, inThree, 5, kuVec3(320, 320, 0), WALK | move.travel));
		EXPECT_EQ(path.type, move.type) << move.travel;
		EXPECT_EQ(path.moveGoal, kuVec3(320, 126, 8));
		EXPECT_EQ(path.secondaryGoal, kuVec3(320, 260, 0));
	}
	// Put back, so the checks that follow run on the world as SetUp made it.
	jump->travelType = TRAVEL_JUMP;

	// toward a ledge the walk stops where the ledge's reachability starts
	EXPECT_TRUE(aas->WalkPathToGoal(path, 2, kuVec3(192, 64, 0), 4, kuVec3(448, 64, 40), WALK));
	EXPECT_EQ(path.moveGoal, kuVec3(382, 64, 8));
	EXPECT_EQ(path.moveAreaNum, 3);
	EXPECT_EQ(path.type, PATHTYPE_WALK);

	// a goal point that no straight walk reaches (beyond the ledge) is sub-sampled toward in steps of about
	// 8 from the last reachability's end; the last sample short of the ledge is kept
	const kuVec3 beyond(448, 64, 40);
	EXPECT_TRUE(aas->WalkPathToGoal(path, 1, origin, 3, beyond, WALK));
	const kuVec3 from(258, 64, 8);
	// The way is (190, 0, 32), about 192.7 long; an eighth of that is 24.08, cut to 24 and one
	// added.
	const int samples = static_cast<int>((beyond - from).Length() * 0.125f) + 1;
	ASSERT_EQ(samples, 25);
	// Sample 16 of 25 lies at x = 258 + 121.6 = 379.6, still short of the ledge at 384; sample 17
	// would be at 387.2.
	const kuVec3 expected = from + (beyond - from) * (16.0f / samples);
	EXPECT_NEAR(path.moveGoal.x, expected.x, 0.01f);
	EXPECT_NEAR(path.moveGoal.z, expected.z, 0.01f);
	EXPECT_EQ(path.moveAreaNum, 3);
}

TEST_F(AASPathTest, WalkValidityOverStepsAndLedges) {
	kuVec3 end;
	int endArea = -1;
	// The third argument is an area at which the walk may end early, and 0 asks for none, so the
	// walk has to come all the way to the goal point.
	EXPECT_TRUE(aas->WalkPathValid(1, kuVec3(32, 64, 0), 0, kuVec3(320, 64, 8), WALK, end, endArea));
	EXPECT_EQ(endArea, 3);
	EXPECT_FALSE(aas->WalkPathValid(1, kuVec3(32, 64, 0), 0, kuVec3(448, 64, 40), WALK, end, endArea));
	EXPECT_NEAR(end.x, 384.0f, 0.01f) << "stopped at the ledge";
	// The same walk that failed at the ledge succeeds here, because it enters area 2 before it
	// gets there.
	EXPECT_TRUE(aas->WalkPathValid(1, kuVec3(32, 64, 0), 2, kuVec3(448, 64, 40), WALK, end, endArea));
	EXPECT_EQ(endArea, 2) << "the goal area ends the walk";
}

TEST_F(AASLocalTest, ARouteGoingRoundWarnsAndKeepsItsBestPoint) {
	// areas 1, 2 and 4 share one place in their cluster, so each takes the second reachability of its chain,
	// as the flood stored it for area 4: 1 -> 2 and 2 -> 1, round and round
	kuAASWorld w;
	w.boxes.push_back({Cell(0, 0, 64, 64)});
	w.boxes.push_back({Cell(64, 0, 128, 64)});
	w.boxes.push_back({Cell(192, 0, 256, 64)});
	w.boxes.push_back({Cell(128, 0, 192, 64)});
	kuAASFileLocal f;
	w.Build(f);
	// The built links go, so the chains hold exactly what is added here and their order is known.
	f.DeleteReachabilities();
	// AddReach puts the newest first, so the way added first ends as number 1: 1 to 2, 2 to 1 and
	// 4 to 3. The flood stores number 1 for area 4, and areas 1 and 2 read it as theirs.
	AddReach(f, 1, 2, TRAVEL_WALK, kuVec3(62, 32, 0), kuVec3(66, 32, 0), 10);
	AddReach(f, 1, 4, TRAVEL_WALK, kuVec3(62, 32, 0), kuVec3(130, 32, 0), 10);
	AddReach(f, 2, 1, TRAVEL_WALK, kuVec3(66, 32, 0), kuVec3(62, 32, 0), 10);
	AddReach(f, 2, 4, TRAVEL_WALK, kuVec3(126, 32, 0), kuVec3(130, 32, 0), 10);
	AddReach(f, 4, 3, TRAVEL_WALK, kuVec3(190, 32, 0), kuVec3(194, 32, 0), 10);
	AddReach(f, 4, 2, TRAVEL_WALK, kuVec3(130, 32, 0), kuVec3(126, 32, 0), 10);
	Relink(f);
	// Overwritten just before the file is saved, so the three areas read one cache entry; the
	// cluster is told it has two places to match.
	f.areas[1].clusterAreaNum = f.areas[2].clusterAreaNum = f.areas[4].clusterAreaNum = 0;
	f.areas[3].clusterAreaNum = 1;
	f.clusters[1].numAreas = f.clusters[1].numReachableAreas = 2;
	Bind(f);

	aasPath_s path;
	testCommon.Clear();
	// The query still succeeds: it warns once and gives the start of the first reachability, so
	// the caller has somewhere to go.
	EXPECT_TRUE(aas->WalkPathToGoal(path, 1, kuVec3(32, 32, 0), 3, kuVec3(224, 32, 0), WALK));
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"kuAASLocal::WalkPathToGoal: local routing minimum "
	                                                        "going from area 1 to area 3"});
	EXPECT_EQ(path.moveGoal, kuVec3(62, 32, 0));
	EXPECT_EQ(path.moveAreaNum, 1);
	EXPECT_EQ(path.type, PATHTYPE_WALK);
	testCommon.Clear();
	EXPECT_TRUE(aas->FlyPathToGoal(path, 1, kuVec3(32, 32, 8), 3, kuVec3(224, 32, 8), FLY));
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"kuAASLocal::FlyPathToGoal: local routing minimum "
	                                                        "going from area 1 to area 3"});
	EXPECT_EQ(path.moveAreaNum, 1);
}

TEST_F(AASPathTest, FlyPaths) {
	aasPath_s path;
	EXPECT_TRUE(aas->FlyPathToGoal(path, 1, kuVec3(32, 64, 48), 3, kuVec3(320, 64, 48), FLY));
	EXPECT_EQ(path.moveGoal, kuVec3(320, 64, 48));
	EXPECT_EQ(path.moveAreaNum, 3);
	kuVec3 end;
	int endArea;
	EXPECT_TRUE(aas->FlyPathValid(1, kuVec3(32, 64, 48), 0, kuVec3(320, 64, 48), FLY, end, endArea));
	EXPECT_EQ(endArea, 3);
	// The goal lies outside the room, so the flight ends at the wall y = 128, give or take the
	// small tolerance.
	EXPECT_FALSE(aas->FlyPathValid(1, kuVec3(32, 64, 48), 0, kuVec3(32, 200, 48), FLY, end, endArea));
	EXPECT_NEAR(end.y, 128.0f, 0.2f);
}

TEST_F(AASPathTest, WallEdgesAndTheirOrder) {
	// Reaches two units past x = 128, just enough to bring in room 2 but not room 3.
	const kuBounds near(kuVec3(-1, -1, -1), kuVec3(130, 129, 10));
	int edges[32];
	const int n = aas->GetWallEdges(1, near, TRAVEL_WALK, edges, 32);
	// room 1's floor less the edge into room 2, and room 2's floor less the edges into 1 and 3
	ASSERT_EQ(n, 3 + 2);
	const int crossed = FloorEdgeOn(*static_cast<const kuAASFileLocal*>(aas->File()), 1, 0, 128);
	for (int i = 0; i < n; i++) {
		// The sign only gives the direction of an edge, so both sides are compared without it.
		EXPECT_NE(abs(edges[i]), abs(crossed));
	}
	// The last argument limits what is written, and the count returned stops there too.
	EXPECT_EQ(aas->GetWallEdges(1, near, TRAVEL_WALK, edges, 1), 1);
	EXPECT_EQ(aas->GetWallEdges(1, kuBounds(kuVec3(0, 0, 0), kuVec3(10, 10, 10)), TRAVEL_WALK, edges, 32), 3)
	    << "neighbours outside the bounds are not walked";
	// No reachability here is of the flying kind, so all four edges of room 1 count as walls and
	// room 2 is never entered.
	EXPECT_EQ(aas->GetWallEdges(1, near, TRAVEL_FLY, edges, 32), 4) << "only the asked kind of travel crosses";

	// the three wall edges of room 1 join end to end, whatever order they come in
	int three[3];
	ASSERT_EQ(aas->GetWallEdges(1, kuBounds(kuVec3(0, 0, 0), kuVec3(10, 10, 10)), TRAVEL_WALK, three, 3), 3);
	const int order[3][3] = {{2, 0, 1}, {1, 2, 0}, {0, 1, 2}};
	for (const auto& o : order) {
		int e[3] = {three[o[0]], three[o[1]], three[o[2]]};
		aas->SortWallEdges(e, 3);
		for (int i = 0; i + 1 < 3; i++) {
			int a[2], b[2];
			aas->GetEdgeVertexNumbers(e[i], a);
			aas->GetEdgeVertexNumbers(e[i + 1], b);
			// The end of each edge is the start of the next. Only two joins are checked, since the
			// side open to room 2 keeps the three edges from closing into a ring.
			EXPECT_EQ(a[1], b[0]);
		}
	}
	int v[2], w[2];
	aas->GetEdgeVertexNumbers(three[0], v);
	aas->GetEdgeVertexNumbers(-three[0], w);
	// A negative edge number is the same edge walked backwards, so its two ends change places.
	EXPECT_EQ(v[0], w[1]);
	EXPECT_EQ(v[1], w[0]);
}

TEST_F(AASLocalTest, WallEdgesOfALargeFileOnASmallStack) {
	// a line of areas, each with one square face (a floor only for the first) and a walk to the next:
	// the walk visits them all, more than a visited mark and a queue on a small stack would hold
	const int numAreas = 30000;
	kuAASFileLocal f;
	// Each list gets a filler at 0, so real entries start at 1 and their numbers can carry a sign.
	f.vertices.Append(vec3_origin);
	f.edges.Append(aasEdge_s{{0, 0}});
	f.edgeIndex.Append(0);
	f.faces.Append(aasFace_s{});
	f.faceIndex.Append(0);
	f.areas.Append(aasArea_s{});
	f.planeList.Append(kuPlane(0, 0, 1, 0));
	f.planeList.Append(kuPlane(0, 0, -1, 0));
	for (int i = 1; i < numAreas; i++) {
		const int v = f.vertices.Num();
		f.vertices.Append(kuVec3(i * 10.0f, 0, 0));
		f.vertices.Append(kuVec3(i * 10.0f + 10, 0, 0));
		f.vertices.Append(kuVec3(i * 10.0f + 10, 10, 0));
		f.vertices.Append(kuVec3(i * 10.0f, 10, 0));
		aasFace_s face{};
		face.flags = i == 1 ? FACE_FLOOR : 0;
		face.areas[0] = static_cast<int16_t>(i);
		face.firstEdge = f.edgeIndex.Num();
		face.numEdges = 4;
		for (int k = 0; k < 4; k++) {
			// Append returns the new entry's place, which goes straight into the index list. For k
			// = 3 the remainder leads back to the first corner and closes the square.
			f.edgeIndex.Append(f.edges.Append(aasEdge_s{{v + k, v + (k + 1) % 4}}));
		}
		aasArea_s a{};
		a.flags = AREA_REACHABLE_WALK;
		// Read before the face is appended below, when the list length is the place the face is
		// about to take.
		a.firstFace = f.faceIndex.Num();
		a.numFaces = 1;
		a.cluster = 1;
		f.faceIndex.Append(f.faces.Append(face));
		f.areas.Append(a);
	}
	for (int i = 1; i + 1 < numAreas; i++) {
		// Links run one way only, and the last area has none, so the walk must follow the whole
		// line from area 1.
		AddReach(f, i, i + 1, TRAVEL_WALK, kuVec3(i * 10.0f + 9, 5, 0), kuVec3(i * 10.0f + 11, 5, 0), 1);
	}
	f.DeleteClusters();
	f.clusters.Append(aasCluster_s{numAreas - 1, 0, 0, 0});
	f.portalIndex.Append(0);
	Relink(f);
	Bind(f, "maps/line.aas48");

	struct args_t {
		kuAASLocal* aas;
		int count;
		// The results live on the test's own stack, so the thread's small one has to hold only the
		// query itself.
		int edges[8];
	} args{aas, -1, {}};
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	// A queue of one int for each of 30000 areas would take 120000 bytes, more than the 98304
	// given here, so keeping it on the stack would overflow.
	pthread_attr_setstacksize(&attr, 96 * 1024);
	pthread_t thread;
	ASSERT_EQ(pthread_create(
	              &thread, &attr,
	              [](void* p) -> void* {
		              // Captures nothing, because pthread_create takes a plain function pointer;
		              // the object and the results pass through the argument.
		              args_t* a = static_cast<args_t*>(p);
		              const kuBounds everywhere(kuVec3(-1e6f, -1e6f, -1e6f), kuVec3(1e6f, 1e6f, 1e6f));
		              a->count = a->aas->GetWallEdges(1, everywhere, TRAVEL_WALK, a->edges, 8);
		              return nullptr;
	              },
	              &args),
	          0);
	// The thread writes into `args`, so its count may be read only after the join.
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	// Only the first area has a floor face, so its four edges are the answer although the walk
	// visits the whole line; -1 would mean that the thread never stored a result.
	EXPECT_EQ(args.count, 4);
}

}  // namespace
