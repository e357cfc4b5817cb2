// The navigation views drawn for the local player: what each aas_* variable
// records through the render world's debug calls on a row of rooms, the area
// line printed once per change, numbers out of range, and pulling the player.

#include <algorithm>
#include <string>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "game/ai/AAS_local.h"
#include "game/tests/support/ProbeGame.h"

namespace {

using kuProbe::C;
using kuProbe::V;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

kuBounds Room(float x0, float x1, float z0 = 0) {
	return kuBounds(kuVec3(x0, 0, z0), kuVec3(x1, 128, z0 + 96));
}

void AllOff() {
	for (kuCVar* cvar : {&aas_showAreas, &aas_showWallEdges, &aas_randomPullPlayer, &aas_showPushIntoArea}) {
		cvar->SetBool(false);
	}
	for (kuCVar* cvar : {&aas_showPath, &aas_showFlyPath, &aas_showHideArea, &aas_pullPlayer, &aas_goalArea}) {
		cvar->SetInteger(0);
	}
}

// A body that keeps the velocity it is given, with a player's box round its origin.
class MovingPhysics : public kuProbe::Physics {
public:
	kuVec3 velocity = vec3_origin;
	mutable kuBounds abs;
	void SetLinearVelocity(const kuVec3& v, int) override { velocity = v; }
	const kuVec3& GetLinearVelocity(int) const override { return velocity; }
	const kuBounds& GetAbsBounds(int) const override {
		abs = kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 72)).Translate(GetOrigin());
		return abs;
	}
};

// Four rooms in a row along x, each walkable into the next; the player stands in the first.
class AASDebugTest : public kuProbe::GameTest {
protected:
	kuAASLocal* aas = nullptr;
	const kuVec3 at = kuVec3(32, 64, 0);

	void SetUp() override {
		kuProbe::GameTest::SetUp();
		AllOff();
		kuAASWorld w;
		for (int i = 0; i < 4; i++) {
			w.boxes.push_back({Room(i * 128.0f, i * 128.0f + 128), AREA_REACHABLE_WALK | AREA_REACHABLE_FLY});
		}
		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		ASSERT_TRUE(f.Write("maps/debug.aas48", 5));
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		ASSERT_TRUE(aas->Init("maps/debug.aas48", 5));
		Player()->GetPhysics()->SetOrigin(at);
		testCommon.Clear();
	}
	void TearDown() override {
		AllOff();
		delete aas;
		kuProbe::GameTest::TearDown();
	}
	void Run(const kuVec3& origin) {
		room.draws.clear();
		room.lines.clear();
		testCommon.prints.clear();
		aas->Test(origin);
	}
	// The recorded arrows of one colour, as "start | end".
	std::vector<std::string> Arrows(const kuVec4& color) const {
		std::vector<std::string> out;
		const std::string prefix = "arrow " + C(color) + " | ";
		for (const std::string& d : room.draws) {
			if (d.compare(0, prefix.size(), prefix) == 0) {
				out.push_back(d.substr(prefix.size()));
			}
		}
		return out;
	}
	size_t Lines(const kuVec4& color) const {
		return std::count_if(room.lines.begin(), room.lines.end(),
		                     [&](const kuRoomWorld::line_t& l) { return l.color == color; });
	}
	int NumAreas() const { return aas->File()->areas.Num(); }
};

TEST_F(AASDebugTest, AllOffOrOutOfRangeDrawsAndPrintsNothing) {
	Run(at);
	EXPECT_TRUE(room.draws.empty());
	EXPECT_TRUE(room.lines.empty());
	EXPECT_TRUE(testCommon.prints.empty());
	for (kuCVar* cvar : {&aas_showPath, &aas_showFlyPath, &aas_showHideArea, &aas_pullPlayer}) {
		for (int n : {-1, 0, NumAreas(), NumAreas() + 40}) {
			cvar->SetInteger(n);
			const kuVec3 before = Player()->GetPhysics()->GetLinearVelocity();
			Run(at);
			EXPECT_TRUE(room.draws.empty()) << cvar->GetName() << " " << n;
			EXPECT_TRUE(room.lines.empty()) << cvar->GetName() << " " << n;
			EXPECT_EQ(Player()->GetPhysics()->GetLinearVelocity(), before);
			cvar->SetInteger(0);
		}
	}
}

TEST_F(AASDebugTest, WithoutAFileNothingHappens) {
	kuAASLocal empty;
	aas_showAreas.SetBool(true);
	aas_showPath.SetInteger(2);
	room.draws.clear();
	empty.Test(at);
	empty.ShowWalkPath(at, 2, kuVec3(200, 64, 0));
	EXPECT_TRUE(room.draws.empty());
	EXPECT_TRUE(room.lines.empty());
}

TEST_F(AASDebugTest, ShowAreasDrawsTheAreaAndPrintsItsLineOnlyOnChange) {
	aas_showAreas.SetBool(true);
	Run(at);
	EXPECT_EQ(testCommon.prints, "area 1: AREA_REACHABLE_WALK AREA_REACHABLE_FLY \n");
	// a box area: 6 faces of 4 edges, the floor's as arrows, the rest as lines; a normal arrow per face
	EXPECT_EQ(Lines(colorRed), 20u);
	EXPECT_EQ(Arrows(colorRed).size(), 4u);
	EXPECT_EQ(Arrows(colorGreen).size(), 6u);
	const kuAASFile* f = aas->File();
	ASSERT_NE(f->areas[1].reach, nullptr);
	EXPECT_EQ(Arrows(colorCyan),
	          std::vector<std::string>{V(f->areas[1].reach->start) + " | " + V(f->areas[1].reach->end) + " | 2 | 0"});
	// the floor's normal arrow points up 5 units from its centre, seen from inside the area
	const std::vector<std::string> normals = Arrows(colorGreen);
	EXPECT_NE(std::find(normals.begin(), normals.end(), "64 64 0 | 64 64 5 | 1 | 0"), normals.end());

	Run(at + kuVec3(10, 0, 0));
	EXPECT_EQ(testCommon.prints, "");  // same area: no line
	EXPECT_FALSE(room.lines.empty());
	Run(kuVec3(300, 64, 0));
	EXPECT_EQ(testCommon.prints, "area 3: AREA_REACHABLE_WALK AREA_REACHABLE_FLY \n");
}

TEST_F(AASDebugTest, ShowAreasWithAGoalPrintsTheTravelTimeAndNextArea) {
	aas_showAreas.SetBool(true);
	aas_goalArea.SetInteger(4);
	Run(kuVec3(200, 64, 0));
	int travelTime = 0;
	const kuReachability* reach = nullptr;
	ASSERT_TRUE(aas->RouteToGoalArea(2, kuVec3(200, 64, 0), 4, TRAVEL_WALK | TRAVEL_AIR, travelTime, &reach));
	ASSERT_NE(reach, nullptr);
	EXPECT_EQ(testCommon.prints.substr(0, testCommon.prints.find('\n') + 1),
	          std::string(va("\rtt = %4d to area %4d", travelTime, reach->toAreaNum)) +
	              "area 2: AREA_REACHABLE_WALK AREA_REACHABLE_FLY \n");
}

TEST_F(AASDebugTest, WalkAndFlyPathsDrawEachStepAndTheMoveGoal) {
	const kuVec3 goal = aas->AreaCenter(4);
	struct {
		kuCVar* cvar;
		kuVec4 stepColour;
	} cases[] = {{&aas_showPath, colorGreen}, {&aas_showFlyPath, colorPurple}};
	for (const auto& c : cases) {
		c.cvar->SetInteger(4);
		Run(at);
		c.cvar->SetInteger(0);
		// three reachabilities to the fourth room: one step arrow and one reachability arrow each
		const std::vector<std::string> steps = Arrows(c.stepColour);
		const std::vector<std::string> reaches = Arrows(colorCyan);
		ASSERT_EQ(steps.size(), 3u) << c.cvar->GetName();
		ASSERT_EQ(reaches.size(), 3u);
		EXPECT_EQ(steps[0].substr(0, V(at).size()), V(at));
		for (size_t i = 1; i < steps.size(); i++) {  // each step starts where the last reachability ended
			const std::string lastEnd = reaches[i - 1].substr(reaches[i - 1].find(" | ") + 3);
			EXPECT_EQ(steps[i].substr(0, steps[i].find(" | ")), lastEnd.substr(0, lastEnd.find(" | ")));
		}
		aasPath_s path;
		ASSERT_TRUE(c.cvar == &aas_showPath
		                ? aas->WalkPathToGoal(path, 1, at, 4, goal, TRAVEL_WALK | TRAVEL_AIR)
		                : aas->FlyPathToGoal(path, 1, at, 4, goal, TRAVEL_WALK | TRAVEL_FLY | TRAVEL_AIR));
		EXPECT_EQ(Arrows(colorBlue), std::vector<std::string>{V(at) + " | " + V(path.moveGoal) + " | 2 | 0"});
	}
}

TEST_F(AASDebugTest, WallEdgesAndPushIntoArea) {
	aas_showWallEdges.SetBool(true);
	Run(at);
	int edges[1024];
	const int n = aas->GetWallEdges(1, kuBounds(at).Expand(256), TRAVEL_WALK, edges, 1024);
	EXPECT_GT(n, 0);
	EXPECT_EQ(Lines(colorRed), static_cast<size_t>(n));
	for (const auto& l : room.lines) {
		EXPECT_FALSE(l.depthTest);
	}
	aas_showWallEdges.SetBool(false);

	aas_showPushIntoArea.SetBool(true);
	const kuVec3 outside(32, -20, 0);  // beside the first room
	Run(outside);
	kuVec3 pushed = outside;
	aas->PushPointIntoAreaNum(
	    aas->PointReachableAreaNum(outside, aas->DefaultSearchBounds(), AREA_REACHABLE_WALK | AREA_REACHABLE_FLY),
	    pushed);
	EXPECT_EQ(Arrows(colorGreen), std::vector<std::string>{V(outside) + " | " + V(pushed) + " | 1 | 0"});
}

TEST_F(AASDebugTest, HideAreaDrawsAYellowConeAtTheTarget) {
	aas_showHideArea.SetInteger(3);
	Run(at);
	// 18 steps round the base, each joined to the previous point and to the tip
	EXPECT_EQ(Lines(colorYellow), 36u);
	const kuVec3 tip = aas->AreaCenter(3) + kuVec3(0, 0, 1 + 48);
	size_t toTip = 0;
	for (const auto& l : room.lines) {
		if (l.color == colorYellow && (l.end - tip).Length() < 0.01f) {
			toTip++;
		}
	}
	EXPECT_EQ(toTip, 18u);
}

TEST_F(AASDebugTest, PullPlayerWalksThePlayerToTheGoalAndStops) {
	MovingPhysics body;
	kuPhysics* const previous = Player()->GetPhysics();
	Player()->SetPhysics(&body);
	body.velocity = kuVec3(0, 0, -7);  // the fall goes on under the pull
	aas_pullPlayer.SetInteger(4);
	const kuVec3 goal = aas->AreaCenter(4);
	kuVec3 org = at;
	bool stopped = false;
	for (int tick = 0; tick < 400 && !stopped; tick++) {
		body.SetOrigin(org);
		const kuVec3 given = body.velocity;
		body.velocity = kuVec3(0, 0, given.z);
		Run(org);
		const kuVec3 v = body.velocity;
		if (v.x == 0.0f && v.y == 0.0f) {
			stopped = true;
			break;
		}
		EXPECT_NEAR(kuVec3(v.x, v.y, 0).Length(), 100.0f, 0.01f);
		EXPECT_EQ(v.z, -7.0f);
		EXPECT_GT(v.x, 0.0f);  // towards the fourth room
		EXPECT_EQ(Arrows(colorBlue).size(), 1u);
		org += kuVec3(v.x, v.y, 0) * 0.1f;
	}
	EXPECT_TRUE(stopped);
	EXPECT_TRUE(body.GetAbsBounds(-1).Expand(8).ContainsPoint(goal));
	EXPECT_GT(org.x, goal.x - 24 - 10.01f);  // stopped within the tick it came near
	// the view turned towards the goal, a tenth of the way each tick
	EXPECT_NEAR(kuAngles(Player()->viewAngles).Normalize180().yaw, 0.0f, 1.0f);
	Player()->SetPhysics(previous);
}

TEST_F(AASDebugTest, RandomPullPlayerPicksAReachableAreaAndIgnoresOneOutOfRange) {
	aas_randomPullPlayer.SetBool(true);
	for (int bad : {NumAreas(), 1000, -3}) {
		aas_pullPlayer.SetInteger(bad);
		Run(at);
		EXPECT_GT(aas_pullPlayer.GetInteger(), 0) << bad;
		EXPECT_LT(aas_pullPlayer.GetInteger(), NumAreas()) << bad;
	}
	// a target on the way is kept and its path drawn
	aas_pullPlayer.SetInteger(4);
	Run(at);
	EXPECT_EQ(aas_pullPlayer.GetInteger(), 4);
	EXPECT_FALSE(Arrows(colorBlue).empty());
}

}  // namespace
