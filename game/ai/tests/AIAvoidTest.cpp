// Steering round obstacles: the filters that make an entity an obstacle, the
// way round random layouts of boxes checked against the grown boxes and a
// visibility graph over them, enclosed goals and starts inside obstacles,
// and the node storage left empty after every search. Random layouts with
// turned boxes also go to the checker in tools/, which grows the footprints
// with shapely and searches a visibility graph with networkx.

#include <cmath>
#include <deque>
#include <iomanip>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "game/tests/support/ProbeGame.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Random.h"
#include "tests/support/ProgramRun.h"

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

// A placed body with a velocity.
class MovingPhysics : public kuProbe::Physics {
public:
	kuVec3 velocity = vec3_origin;
	void SetLinearVelocity(const kuVec3& v, int) override { velocity = v; }
	const kuVec3& GetLinearVelocity(int) const override { return velocity; }
};

const float HALF = 16.0f;  // the monster's half width
const float GROW = HALF + 1.0f;

class AvoidTest : public kuProbe::GameTest {
protected:
	kuAASLocal* aas = nullptr;
	std::deque<MovingPhysics> bodies;
	kuEntity* self = nullptr;
	std::vector<kuBounds> boxes;  // the obstacles placed, for the checks

	void SetUp() override {
		kuProbe::GameTest::SetUp();
		kuAASWorld w;
		w.boxes.push_back({kuBounds(kuVec3(-2048, -2048, 0), kuVec3(2048, 2048, 96))});
		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		ASSERT_TRUE(f.Write("maps/avoid.aas48", 5));
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		ASSERT_TRUE(aas->Init("maps/avoid.aas48", 5));
		self = Place(kuProbeActor::Type, "self", kuBounds(kuVec3(-HALF, -HALF, 0), kuVec3(HALF, HALF, 72)));
	}
	void TearDown() override {
		delete aas;
		aas = nullptr;
		bodies.clear();  // each body lets go of its entity before the game frees them
		kuProbe::GameTest::TearDown();
	}
	kuEntity* Place(const kuTypeInfo& type, const char* name, const kuBounds& abs,
	                const kuVec3& velocity = vec3_origin) {
		kuDict args;
		args.Set("name", name);
		kuEntity* ent = gameLocal.SpawnEntityType(type, &args);
		bodies.emplace_back();
		MovingPhysics& body = bodies.back();
		body.velocity = velocity;
		ent->SetPhysics(&body);
		body.Place(ent, abs, CONTENTS_SOLID);
		ent->health = 100;
		return ent;
	}
	kuEntity* Box(const kuTypeInfo& type, float x, float y, float half, float z0 = 0, float z1 = 64) {
		boxes.push_back(kuBounds(kuVec3(x - half, y - half, z0), kuVec3(x + half, y + half, z1)));
		return Place(type, va("box%d", static_cast<int>(boxes.size())), boxes.back());
	}
	// A box of half sizes hx and hy turned by yaw degrees about its centre; its footprint's corners, computed
	// here from the angle rather than through the clip model.
	kuEntity* TurnedBox(const kuTypeInfo& type, float x, float y, float hx, float hy, float yaw,
	                    std::vector<kuVec2>& footprint) {
		kuEntity* ent = Place(type, va("turned%d", static_cast<int>(bodies.size())),
		                      kuBounds(kuVec3(x - hx, y - hy, 0), kuVec3(x + hx, y + hy, 64)));
		MovingPhysics* body = static_cast<MovingPhysics*>(ent->GetPhysics());
		body->clipModel.Link(gameLocal.clip, ent, 0, kuVec3(x, y, 32), kuAngles(0, yaw, 0).ToMat3());
		const float c = cosf(yaw * kuMath::M_DEG2RAD), s = sinf(yaw * kuMath::M_DEG2RAD);
		footprint.clear();
		for (int i = 0; i < 4; i++) {
			const float lx = (i == 1 || i == 2) ? hx : -hx, ly = (i >= 2) ? hy : -hy;
			footprint.push_back(kuVec2(x + c * lx - s * ly, y + s * lx + c * ly));
		}
		return ent;
	}
	// Moves the monster's body to stand at the point.
	void Stand(const kuVec3& at) {
		MovingPhysics* body = static_cast<MovingPhysics*>(self->GetPhysics());
		body->Place(self, kuBounds(kuVec3(-HALF, -HALF, 0), kuVec3(HALF, HALF, 72)).Translate(at), CONTENTS_SOLID);
		body->SetOrigin(at);
	}
	bool Find(const kuVec3& start, const kuVec3& seek, obstaclePath_s& path, const kuEntity* ignore = nullptr) {
		Stand(start);
		const bool found = kuAI::FindPathAroundObstacles(self->GetPhysics(), aas, ignore, start, seek, path);
		EXPECT_EQ(kuAI::ObstacleAvoidanceNodesInUse(), 0);
		return found;
	}
};

// Whether the segment runs through the inside of a box grown by the monster, by more than the margin.
bool SegmentEnters(const kuVec3& a, const kuVec3& b, const kuBounds& box, float margin) {
	const float lo[2] = {box[0].x - GROW + margin, box[0].y - GROW + margin};
	const float hi[2] = {box[1].x + GROW - margin, box[1].y + GROW - margin};
	float t0 = 0.0f, t1 = 1.0f;
	const float p[2] = {a.x, a.y};
	const float d[2] = {b.x - a.x, b.y - a.y};
	for (int i = 0; i < 2; i++) {
		if (fabsf(d[i]) < 1e-6f) {
			if (p[i] <= lo[i] || p[i] >= hi[i]) {
				return false;
			}
			continue;
		}
		float e0 = (lo[i] - p[i]) / d[i], e1 = (hi[i] - p[i]) / d[i];
		if (e0 > e1) {
			std::swap(e0, e1);
		}
		t0 = std::max(t0, e0);
		t1 = std::min(t1, e1);
	}
	return t0 < t1;
}

bool Inside(const kuVec3& p, const std::vector<kuBounds>& boxes, float margin) {
	for (const kuBounds& b : boxes) {
		if (p.x > b[0].x - GROW + margin && p.x < b[1].x + GROW - margin && p.y > b[0].y - GROW + margin &&
		    p.y < b[1].y + GROW - margin) {
			return true;
		}
	}
	return false;
}

// A visibility graph over the grown boxes' corners: whether a way from start to goal exists.
bool VisibilityPath(const kuVec3& start, const kuVec3& goal, const std::vector<kuBounds>& boxes) {
	std::vector<kuVec3> nodes = {start, goal};
	for (const kuBounds& b : boxes) {
		for (int c = 0; c < 4; c++) {
			const float x = (c & 1) ? b[1].x + GROW + 0.5f : b[0].x - GROW - 0.5f;
			const float y = (c & 2) ? b[1].y + GROW + 0.5f : b[0].y - GROW - 0.5f;
			const kuVec3 p(x, y, 0);
			if (!Inside(p, boxes, 0.0f)) {
				nodes.push_back(p);
			}
		}
	}
	std::vector<bool> seen(nodes.size(), false);
	std::queue<size_t> open;
	open.push(0);
	seen[0] = true;
	while (!open.empty()) {
		const size_t i = open.front();
		open.pop();
		if (i == 1) {
			return true;
		}
		for (size_t j = 0; j < nodes.size(); j++) {
			if (seen[j]) {
				continue;
			}
			bool blocked = false;
			for (const kuBounds& b : boxes) {
				if (SegmentEnters(nodes[i], nodes[j], b, 0.05f)) {
					blocked = true;
					break;
				}
			}
			if (!blocked) {
				seen[j] = true;
				open.push(j);
			}
		}
	}
	return false;
}

TEST_F(AvoidTest, NothingNearOrAFreeLineGivesTheSeekPositionItself) {
	obstaclePath_s path;
	EXPECT_TRUE(Find(kuVec3(0, 0, 0), kuVec3(300, 0, 0), path));
	EXPECT_EQ(path.seekPos, kuVec3(300, 0, 0));
	EXPECT_EQ(path.firstBlocker, nullptr);
	// an actor beside the line is no reason to turn
	Box(kuActor::Type, 150, 200, 16);
	EXPECT_TRUE(Find(kuVec3(0, 0, 0), kuVec3(300, 0, 0), path));
	EXPECT_EQ(path.seekPos, kuVec3(300, 0, 0));
	// without navigation nothing is tested
	EXPECT_TRUE(
	    kuAI::FindPathAroundObstacles(self->GetPhysics(), nullptr, nullptr, kuVec3(0, 0, 0), kuVec3(300, 0, 0), path));
	EXPECT_EQ(path.seekPos, kuVec3(300, 0, 0));
}

TEST_F(AvoidTest, OnlyStandingLiveActorsAndMoveablesInTheBandAreObstacles) {
	struct {
		const char* what;
		bool obstacle;
	} cases[] = {
	    {"standing actor", true}, {"moveable", true},      {"moving alike", false}, {"moving against", true},
	    {"dead actor", false},    {"ignored", false},      {"low box", false},      {"high box", false},
	    {"plain entity", false},  {"step-high box", true},
	};
	for (const auto& c : cases) {
		const std::string what = c.what;
		MovingPhysics* body = static_cast<MovingPhysics*>(self->GetPhysics());
		body->velocity = kuVec3(100, 0, 0);
		kuEntity* ent = nullptr;
		const float x = 200 + 1000.0f * (&c - cases);  // each case far from the others
		if (what == "moveable") {
			ent = Box(kuMoveable::Type, x, 0, 16);
		} else if (what == "plain entity") {
			ent = Box(kuProbeEntity::Type, x, 0, 16);
		} else if (what == "low box") {  // clip models' bounds are one unit larger: the top reads 13
			ent = Box(kuMoveable::Type, x, 0, 16, 0, 12);
		} else if (what == "step-high box") {
			ent = Box(kuMoveable::Type, x, 0, 16, 0, 15);
		} else if (what == "high box") {
			ent = Box(kuMoveable::Type, x, 0, 16, 74, 120);  // the bottom reads 73, above the head
		} else {
			ent = Box(kuActor::Type, x, 0, 16);
		}
		MovingPhysics* obBody = static_cast<MovingPhysics*>(ent->GetPhysics());
		if (what == "moving alike") {
			obBody->velocity = kuVec3(50, 5, 0);
		} else if (what == "moving against") {
			obBody->velocity = kuVec3(-50, 0, 0);
		} else if (what == "dead actor") {
			ent->health = 0;
		}
		obstaclePath_s path;
		const kuVec3 start(x - 200, 0, 0), seek(x + 200, 0, 0);
		EXPECT_TRUE(Find(start, seek, path, what == "ignored" ? ent : nullptr)) << what;
		if (c.obstacle) {
			EXPECT_NE(path.seekPos, seek) << what;
			EXPECT_EQ(path.firstBlocker, ent) << what;
			EXPECT_FALSE(SegmentEnters(start, path.seekPos, boxes.back(), 0.1f)) << what;
		} else {
			EXPECT_EQ(path.seekPos, seek) << what;
			EXPECT_EQ(path.firstBlocker, nullptr) << what;
		}
	}
}

TEST_F(AvoidTest, RandomLayoutsNeverSteerIntoAnObstacleAndFailOnlyWithoutAWay) {
	kuRandom random(5);
	int found = 0, notFound = 0;
	for (int layout = 0; layout < 40; layout++) {
		// a fresh game per layout: the entities of the last one gone
		TearDown();
		bodies.clear();
		boxes.clear();
		SetUp();
		const int numBoxes = 1 + random.RandomInt(10);
		for (int i = 0; i < numBoxes; i++) {
			const float x = 60 + random.RandomFloat() * 280;
			const float y = -150 + random.RandomFloat() * 300;
			Box(random.RandomInt(2) ? kuActor::Type : kuMoveable::Type, x, y, 8 + random.RandomFloat() * 24);
		}
		const kuVec3 start(0, 0, 0), seek(400, random.RandomFloat() * 100 - 50, 0);
		if (Inside(start, boxes, -1.0f) || Inside(seek, boxes, -1.0f)) {
			continue;
		}
		obstaclePath_s path;
		const bool ok = Find(start, seek, path);
		for (const kuBounds& b : boxes) {
			EXPECT_FALSE(SegmentEnters(path.startFree, path.seekPos, b, 0.1f))
			    << "layout " << layout << " seek " << kuProbe::V(path.seekPos);
		}
		if (ok) {
			found++;
		} else {
			notFound++;
			EXPECT_FALSE(VisibilityPath(start, seek, boxes)) << "layout " << layout;
		}
	}
	EXPECT_GT(found, 10);
	EXPECT_LE(kuAI::ObstacleAvoidanceNodesProvided(), 384);  // the node limit holds: at most three blocks
}

// The layouts and answers as the checker in tools/ reads them.
std::string Point2(const char* key, float x, float y) {
	std::ostringstream s;
	s << std::setprecision(9) << key << " " << x << " " << y << "\n";
	return s.str();
}

TEST_F(AvoidTest, TurnedLayoutsAgreeWithTheGrownPolygonsAndTheirVisibilityGraph) {
	kuRandom random(11);
	std::ostringstream layouts;
	layouts << std::setprecision(9) << "grow " << GROW << " " << GROW << "\n";
	struct answer_t {
		int layout;
		bool found;
		std::string record;  // shown with a disagreement, to replay it in the checker
	};
	std::vector<answer_t> answers;
	for (int layout = 0; layout < 48; layout++) {
		TearDown();
		bodies.clear();
		boxes.clear();
		SetUp();
		std::ostringstream record;
		record << std::setprecision(9) << "layout " << layout << "\n";
		// every third layout rings the goal with turned boxes, closed or with gaps
		const bool ring = layout % 3 == 0;
		const kuVec3 start(0, 0, 0);
		const kuVec3 seek =
		    ring ? kuVec3(300, random.RandomFloat() * 40 - 20, 0) : kuVec3(400, random.RandomFloat() * 100 - 50, 0);
		const int numBoxes = ring ? 8 : 2 + random.RandomInt(14);
		std::vector<std::vector<kuVec2>> footprints;
		for (int i = 0; i < numBoxes; i++) {
			std::vector<kuVec2> footprint;
			if (ring) {
				const float angle = i * 45.0f + random.RandomFloat() * 10;
				const float r = 64 + random.RandomFloat() * 8;
				TurnedBox(kuMoveable::Type, seek.x + r * cosf(angle * kuMath::M_DEG2RAD),
				          seek.y + r * sinf(angle * kuMath::M_DEG2RAD), 6 + random.RandomFloat() * 12, 4, angle + 90,
				          footprint);
			} else if (random.RandomInt(3) == 0) {  // actors stand upright and square to the world
				const float x = 60 + random.RandomFloat() * 280;
				const float y = -160 + random.RandomFloat() * 320;
				const float half = 8 + random.RandomFloat() * 16;
				Box(kuActor::Type, x, y, half);
				for (int c = 0; c < 4; c++) {
					footprint.push_back(kuVec2(x + ((c & 1) ? half : -half), y + ((c & 2) ? half : -half)));
				}
			} else {
				const float x = 60 + random.RandomFloat() * 280;
				const float y = -160 + random.RandomFloat() * 320;
				TurnedBox(kuMoveable::Type, x, y, 6 + random.RandomFloat() * 40, 6 + random.RandomFloat() * 20,
				          random.RandomFloat() * 180, footprint);
			}
			record << "obstacle" << std::setprecision(9);
			for (const kuVec2& p : footprint) {
				record << " " << p.x << " " << p.y;
			}
			record << "\n";
			footprints.push_back(footprint);
		}
		// starts and goals inside a grown footprint are pushed out first: the other tests cover that
		bool clearEnds = true;
		for (const std::vector<kuVec2>& f : footprints) {
			for (const kuVec3& p : {start, seek}) {
				kuVec2 lo = f[0], hi = f[0];
				for (const kuVec2& q : f) {
					lo.x = std::min(lo.x, q.x);
					lo.y = std::min(lo.y, q.y);
					hi.x = std::max(hi.x, q.x);
					hi.y = std::max(hi.y, q.y);
				}
				if (p.x > lo.x - GROW - 2 && p.x < hi.x + GROW + 2 && p.y > lo.y - GROW - 2 && p.y < hi.y + GROW + 2) {
					clearEnds = false;
				}
			}
		}
		if (!clearEnds) {
			continue;
		}
		obstaclePath_s path;
		const bool ok = Find(start, seek, path);
		record << Point2("start", start.x, start.y) << Point2("goal", seek.x, seek.y)
		       << Point2("from", path.startFree.x, path.startFree.y) << Point2("seek", path.seekPos.x, path.seekPos.y)
		       << "end\n";
		layouts << record.str();
		answers.push_back({layout, ok, record.str()});
	}
	ASSERT_GT(answers.size(), 20u);
	const kuStr file = fileSystem->RelativePathToOSPath("avoid/layouts.txt");
	const std::string text = layouts.str();
	ASSERT_EQ(fileSystem->WriteFile("avoid/layouts.txt", text.data(), static_cast<int>(text.size())),
	          static_cast<int>(text.size()));
	const kuStr folder = fileSystem->RelativePathToOSPath("avoid");
	const kuProgramRun run = kuRunProgram(folder.c_str(), "/usr/bin/python3", {"tools/avoid_model.py", file.c_str()});
	ASSERT_EQ(run.status, 0) << run.err;
	std::istringstream lines(run.out);
	int found = 0, closed = 0;
	for (const answer_t& a : answers) {
		std::string line;
		ASSERT_TRUE(std::getline(lines, line)) << "no answer for layout " << a.layout;
		std::istringstream words(line);
		int layout;
		std::string segment, way;
		words >> layout >> segment;
		if (segment == "enters") {
			int obstacle;
			words >> obstacle;
		}
		words >> way;
		ASSERT_EQ(layout, a.layout) << line;
		EXPECT_EQ(segment, "clear") << "layout " << layout << ": the way to the seek point runs into an obstacle\n"
		                            << a.record;
		// a found way must exist, and a way with room to spare must be found; ties may go either way
		if (a.found) {
			EXPECT_NE(way, "noway") << line << "\n" << a.record;
		} else {
			EXPECT_NE(way, "way") << line << "\n" << a.record;
		}
		found += a.found;
		closed += way == "noway";
	}
	EXPECT_GT(found, 10);
	EXPECT_GT(closed, 0);  // some layouts close the way, so failing is checked too
}

TEST_F(AvoidTest, AnEnclosedGoalFailsAndSteersToWhereTheStraightMoveMeetsTheRing) {
	// a closed ring of boxes round the goal
	for (int i = -2; i <= 2; i++) {
		Box(kuMoveable::Type, 300 + i * 32.0f, -64, 16);
		Box(kuMoveable::Type, 300 + i * 32.0f, 64, 16);
		Box(kuMoveable::Type, 236, i * 32.0f, 16);
		Box(kuMoveable::Type, 364, i * 32.0f, 16);
	}
	obstaclePath_s path;
	EXPECT_FALSE(Find(kuVec3(0, 0, 0), kuVec3(300, 0, 0), path));
	// the ring's outer face at x = 236 - 16 - 17
	EXPECT_NEAR(path.seekPos.x, 203.0f, 0.6f);
	EXPECT_NEAR(path.seekPos.y, 0.0f, 0.6f);
}

TEST_F(AvoidTest, AStartInsideAnObstacleIsPushedOutAndNamesIt) {
	kuEntity* crate = Box(kuMoveable::Type, 10, 0, 16);
	obstaclePath_s path;
	Find(kuVec3(0, 0, 0), kuVec3(300, 0, 0), path);
	EXPECT_EQ(path.startBlocker, crate);
	EXPECT_FALSE(Inside(path.startFree, boxes, 0.1f));
	EXPECT_EQ(path.seekBlocker, nullptr);
}

TEST_F(AvoidTest, AStartOnTheSeekPositionReportsTheStart) {
	// both points inside one box, pushed out through the same side onto one spot: the best path is the root
	// alone, a path of one point, and the start itself is where to head
	Box(kuMoveable::Type, 0, 0, 16);
	obstaclePath_s path;
	EXPECT_TRUE(Find(kuVec3(30, 0, 0), kuVec3(30.2f, 0, 0), path));
	EXPECT_NEAR(path.startFree.x, 16 + GROW + 0.5f, 0.01f);
	EXPECT_NEAR(path.seekPos.x, path.startFree.x, 0.01f);
	EXPECT_NEAR(path.seekPos.y, path.startFree.y, 0.01f);
}

TEST_F(AvoidTest, TheSearchIsDrawnOnlyWhenAsked) {
	Box(kuMoveable::Type, 200, 0, 40);
	obstaclePath_s path;
	room.draws.clear();
	Find(kuVec3(0, 0, 0), kuVec3(400, 0, 0), path);
	EXPECT_TRUE(room.draws.empty());
	ai_showObstacleAvoidance.SetInteger(1);
	Find(kuVec3(0, 0, 0), kuVec3(400, 0, 0), path);
	ai_showObstacleAvoidance.SetInteger(0);
	auto count = [&](const kuVec4& color, int size) {
		const std::string prefix = "arrow " + kuProbe::C(color) + " | ";
		const std::string suffix = " | " + std::to_string(size) + " | 0";
		return std::count_if(room.draws.begin(), room.draws.end(), [&](const std::string& d) {
			return d.compare(0, prefix.size(), prefix) == 0 &&
			       d.compare(d.size() - suffix.size(), suffix.size(), suffix) == 0;
		});
	};
	EXPECT_EQ(count(colorWhite, 4), 4);   // the box's silhouette
	EXPECT_GE(count(colorGreen, 4), 4);   // the grown winding, and the walls' when near
	EXPECT_GE(count(colorYellow, 1), 1);  // the tree: the root heads for the goal
	EXPECT_GE(count(colorCyan, 1), 1);    // the chosen path
	// the chosen path starts at the start, at the monster's height plus 4
	const std::string first = "arrow " + kuProbe::C(colorCyan) + " | " + kuProbe::V(path.startFree + kuVec3(0, 0, 4));
	EXPECT_NE(std::find_if(room.draws.begin(), room.draws.end(),
	                       [&](const std::string& d) { return d.compare(0, first.size(), first) == 0; }),
	          room.draws.end());
}

TEST_F(AvoidTest, NodesGoBackAfterEverySearchAndAreReleasedAtTheEnd) {
	Box(kuMoveable::Type, 200, 0, 40);
	obstaclePath_s path;
	EXPECT_TRUE(Find(kuVec3(0, 0, 0), kuVec3(400, 0, 0), path));
	EXPECT_GT(kuAI::ObstacleAvoidanceNodesProvided(), 0);
	kuAI::FreeObstacleAvoidanceNodes();
	EXPECT_EQ(kuAI::ObstacleAvoidanceNodesProvided(), 0);
	EXPECT_TRUE(Find(kuVec3(0, 0, 0), kuVec3(400, 0, 0), path));
}

}  // namespace

namespace {

// A corridor of navigation floor, 512 by 128: its sides are walls for the search.
class AvoidWallTest : public AvoidTest {
protected:
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		kuAASWorld w;
		w.boxes.push_back({kuBounds(kuVec3(0, 0, 0), kuVec3(512, 128, 96))});
		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		ASSERT_TRUE(f.Write("maps/corridor.aas48", 5));
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		ASSERT_TRUE(aas->Init("maps/corridor.aas48", 5));
		self = Place(kuProbeActor::Type, "self", kuBounds(kuVec3(-HALF, -HALF, 0), kuVec3(HALF, HALF, 72)));
	}
};

TEST_F(AvoidWallTest, WallsKeepTheWayInsideAndNameNoBlocker) {
	kuEntity* actor = Box(kuActor::Type, 100, 64, 16);
	obstaclePath_s path;
	// out of the corridor through its side: only the wall blocks, so no blocker is named and no way found
	EXPECT_FALSE(Find(kuVec3(100, 64, 0), kuVec3(300, 400, 0), path));
	EXPECT_EQ(path.firstBlocker, nullptr);
	EXPECT_EQ(path.startBlocker, actor);
	EXPECT_NEAR(path.startFree.y, 64 + 16 + GROW + 0.5f, 0.01f);  // out through the nearest side, 0.5 beyond
	EXPECT_NEAR(path.startFree.x, 100.0f, 0.01f);
	// along the corridor past the actor: round it, inside the corridor
	EXPECT_TRUE(Find(kuVec3(20, 30, 0), kuVec3(400, 100, 0), path));
	EXPECT_EQ(path.firstBlocker, actor);
	EXPECT_FALSE(SegmentEnters(path.startFree, path.seekPos, boxes.back(), 0.1f));
	EXPECT_GE(path.seekPos.y, 0.0f);
	EXPECT_LE(path.seekPos.y, 128.0f);
}

}  // namespace
