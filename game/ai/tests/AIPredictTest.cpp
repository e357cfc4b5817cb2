// Looking ahead: predicted moves split into frames under gravity, blocked by
// walls, climbing steps, stopping at ledges and obstacle areas, with and
// without navigation data; launch angles against the closed-form ballistic
// solutions, and the trajectory tests' rejections.

#include <algorithm>
#include <cmath>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/tests/support/ProbeGame.h"
#include "kulib/math/Random.h"

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

void ExpectNear(const kuVec3& a, const kuVec3& b, float eps = 0.01f) {
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

class PredictTest : public kuProbe::GameTest {
protected:
	kuAASLocal* aas = nullptr;
	void TearDown() override {
		delete aas;
		kuProbe::GameTest::TearDown();
	}
	// Binds a navigation object to rooms of the boxes.
	void Rooms(const std::vector<aasBox_t>& boxes) {
		kuAASWorld w;
		w.boxes = boxes;
		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		ASSERT_TRUE(f.Write("maps/predict.aas48", 5));
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		ASSERT_TRUE(aas->Init("maps/predict.aas48", 5));
	}
	kuAASFile* File() { return const_cast<kuAASFile*>(aas->File()); }
};

kuBounds Room(float x0, float x1, float z0 = 0) {
	return kuBounds(kuVec3(x0, 0, z0), kuVec3(x1, 128, z0 + 96));
}

// Without navigation data: free flight in frames, gravity added with the nominal frame time.
TEST_F(PredictTest, FramesSplitTheTimeAndGravityUsesTheNominalFrame) {
	const kuVec3 g = DEFAULT_GRAVITY_VEC3;
	struct {
		int total, frame;
		std::vector<int> frames;
	} cases[] = {{250, 100, {100, 100, 50}}, {50, 100, {50}}, {300, 100, {100, 100, 100}}, {1000, 1000, {1000}}};
	for (const auto& c : cases) {
		const kuVec3 start(0, 0, 500);
		const kuVec3 v0(100, 20, 0);
		kuVec3 pos = start, vel = v0;
		for (int ms : c.frames) {
			pos += vel * (ms * 0.001f);
			vel += g * (c.frame * 0.001f);
		}
		predictedPath_s path;
		EXPECT_FALSE(kuAI::PredictPath(nullptr, nullptr, start, v0, c.total, c.frame, 7, path));
		ExpectNear(path.endPos, pos);
		ExpectNear(path.endVelocity, vel);
		EXPECT_EQ(path.endTime, c.total);
		EXPECT_EQ(path.stopEvent, 0);
		EXPECT_EQ(path.blocker, nullptr);
	}
}

TEST_F(PredictTest, WithoutNavigationAWallReportsBlockedOnlyWhenAsked) {
	collision.sweepFraction = 0.5f;  // every world trace stops halfway, against no plane
	predictedPath_s path;
	// a zero normal never reads as floor: the step-up goes up, fails to help, and the move is blocked
	EXPECT_TRUE(
	    kuAI::PredictPath(nullptr, nullptr, kuVec3(0, 0, 0), kuVec3(100, 0, 0), 1000, 100, PREDICT_STOP_BLOCKED, path));
	EXPECT_EQ(path.stopEvent, PREDICT_STOP_BLOCKED);
	ExpectNear(path.endPos, kuVec3(5, 0, 0));
	EXPECT_EQ(path.endTime, 0);
	// not asked for: the whole time runs
	EXPECT_FALSE(kuAI::PredictPath(nullptr, nullptr, kuVec3(0, 0, 0), kuVec3(100, 0, 0), 1000, 100, 0, path));
	EXPECT_EQ(path.stopEvent, 0);
	EXPECT_EQ(path.endTime, 1000);
}

TEST_F(PredictTest, AWallAheadBlocksAtItsFoot) {
	Rooms({{Room(0, 128)}});
	predictedPath_s path;
	EXPECT_TRUE(
	    kuAI::PredictPath(nullptr, aas, kuVec3(64, 64, 1), kuVec3(200, 0, 0), 1000, 1000, PREDICT_STOP_BLOCKED, path));
	EXPECT_EQ(path.stopEvent, PREDICT_STOP_BLOCKED);
	EXPECT_NEAR(path.endPos.x, 128.0f, 0.2f);
	EXPECT_NEAR(path.endPos.z, 1.0f, 0.01f);
	ExpectNear(path.endNormal, kuVec3(-1, 0, 0), 0.01f);  // the wall
	// without the blocked stop the body keeps sliding and the whole time runs
	EXPECT_FALSE(kuAI::PredictPath(nullptr, aas, kuVec3(64, 64, 1), kuVec3(200, 0, 0), 1000, 1000, 0, path));
	EXPECT_EQ(path.endTime, 1000);
	EXPECT_LE(path.endPos.x, 128.0f);
}

TEST_F(PredictTest, AStepNoHigherThanTheStepHeightIsClimbed) {
	Rooms({{Room(0, 128)}, {Room(128, 1024, 8)}});
	predictedPath_s path;
	EXPECT_FALSE(
	    kuAI::PredictPath(nullptr, aas, kuVec3(64, 64, 1), kuVec3(100, 0, 0), 1000, 1000, PREDICT_STOP_BLOCKED, path));
	EXPECT_EQ(path.stopEvent, 0);
	// the step up starts from the slide's start; the climbing slide ends on the new floor, and the next one
	// moves the frame's delta again
	EXPECT_NEAR(path.endPos.x, 264.0f, 0.2f);
	EXPECT_NEAR(path.endPos.z, 8.0f, 0.2f);
	ExpectNear(path.endNormal, vec3_origin);  // the last trace met nothing
	EXPECT_EQ(path.blocker, nullptr);
}

TEST_F(PredictTest, AStepHigherThanTheStepHeightBlocksAtItsFoot) {
	Rooms({{Room(0, 128)}, {Room(128, 256, 40)}});
	predictedPath_s path;
	EXPECT_TRUE(
	    kuAI::PredictPath(nullptr, aas, kuVec3(64, 64, 1), kuVec3(100, 0, 0), 1000, 1000, PREDICT_STOP_BLOCKED, path));
	EXPECT_EQ(path.stopEvent, PREDICT_STOP_BLOCKED);
	EXPECT_NEAR(path.endPos.x, 128.0f, 0.2f);
	EXPECT_NEAR(path.endPos.z, 1.0f, 0.01f);
}

TEST_F(PredictTest, LedgeAndObstacleAreasStopOnlyWhenAsked) {
	Rooms({{Room(0, 128)}, {Room(128, 256), AREA_REACHABLE_WALK | AREA_LEDGE}, {Room(256, 384)}});
	File()->areas[3].travelFlags |= TRAVEL_INVALID;
	struct {
		kuVec3 start;
		int stop;
		int event;
		float endX;
	} cases[] = {
	    {kuVec3(64, 64, 1), PREDICT_STOP_LEDGE, PREDICT_STOP_LEDGE, 128},
	    {kuVec3(64, 64, 1), PREDICT_STOP_OBSTACLE, 0, 0},  // the ledge is no obstacle
	    {kuVec3(192, 64, 1), PREDICT_STOP_OBSTACLE, PREDICT_STOP_OBSTACLE, 256},
	    {kuVec3(192, 64, 1), PREDICT_STOP_LEDGE, PREDICT_STOP_LEDGE, 192},  // starting on the ledge stops at once
	};
	for (const auto& c : cases) {
		predictedPath_s path;
		const bool stopped = kuAI::PredictPath(nullptr, aas, c.start, kuVec3(100, 0, 0), 1000, 1000, c.stop, path);
		EXPECT_EQ(stopped, c.event != 0) << c.start.x << " " << c.stop;
		EXPECT_EQ(path.stopEvent, c.event);
		if (c.event != 0) {
			EXPECT_NEAR(path.endPos.x, c.endX, 0.2f);
			EXPECT_EQ(path.blocker, gameLocal.world);
			EXPECT_EQ(path.endTime, 0);
		}
	}
}

TEST_F(PredictTest, AnEntityInTheWayIsTheBlocker) {
	Rooms({{Room(0, 512)}});
	kuProbeEntity* crate = Spawn<kuProbeEntity>("crate", kuProbe::Box(kuVec3(200, 64, 16), 16));
	predictedPath_s path;
	kuAI::PredictPath(nullptr, aas, kuVec3(64, 64, 16), kuVec3(200, 0, 0), 1000, 1000, 0, path);
	EXPECT_EQ(path.blocker, crate);
	EXPECT_LE(path.endPos.x, 184.01f);
	// the entity moved is never its own blocker
	kuAI::PredictPath(crate, aas, kuVec3(64, 64, 16), kuVec3(100, 0, 0), 1000, 1000, 0, path);
	EXPECT_NE(path.blocker, crate);
}

// ---- launch angles

// The closed form: tan θ = (s² ± √(s⁴ − G(Gx² + 2ys²))) / (Gx), G the downward gravity's size.
TEST(BallisticsTest, AnglesMatchTheClosedForm) {
	kuRandom random(11);
	int both = 0, none = 0;
	for (int i = 0; i < 400; i++) {
		const kuVec3 start((random.RandomFloat() * 2 - 1) * 500, (random.RandomFloat() * 2 - 1) * 500,
		                   (random.RandomFloat() * 2 - 1) * 200);
		const kuVec3 end((random.RandomFloat() * 2 - 1) * 1500, (random.RandomFloat() * 2 - 1) * 1500,
		                 (random.RandomFloat() * 2 - 1) * 400);
		const float s = 200 + random.RandomFloat() * 900;
		const float G = 200 + random.RandomFloat() * 1200;
		const double x = std::hypot(double(end.x) - start.x, double(end.y) - start.y);
		const double y = double(end.z) - start.z;
		const double under = double(s) * s * s * s - G * (G * x * x + 2 * y * s * s);
		ballistics_s bal[2];
		const int n = Ballistics(start, end, s, -G, bal);
		if (under <= 1e-3 * double(s) * s * s * s) {
			if (under < -1e-3 * double(s) * s * s * s) {
				EXPECT_EQ(n, 0);
				none++;
			}
			continue;
		}
		ASSERT_EQ(n, 2) << i;
		both++;
		std::vector<double> expected = {std::atan((s * s + std::sqrt(under)) / (G * x)) * 180 / M_PI,
		                                std::atan((s * s - std::sqrt(under)) / (G * x)) * 180 / M_PI};
		std::vector<double> got = {bal[0].pitch, bal[1].pitch};
		std::sort(expected.begin(), expected.end());
		std::sort(got.begin(), got.end());
		for (int k = 0; k < 2; k++) {
			EXPECT_NEAR(got[k], expected[k], 0.05) << i;
		}
		for (int k = 0; k < 2; k++) {
			EXPECT_NEAR(bal[k].flightTime, x / (std::cos(bal[k].pitch * M_PI / 180) * s),
			            1e-3 * (1 + bal[k].flightTime));
		}
	}
	EXPECT_GT(both, 50);
	EXPECT_GT(none, 20);
}

TEST(BallisticsTest, NoDistanceOrNoReachGivesNoSolution) {
	ballistics_s bal[2];
	EXPECT_EQ(Ballistics(kuVec3(0, 0, 0), kuVec3(0, 0, 0), 500, -800, bal), 0);
	EXPECT_EQ(Ballistics(kuVec3(0, 0, 0), kuVec3(100000, 0, 0), 100, -800, bal), 0);
}

class TrajectoryTest : public PredictTest {
protected:
	size_t Sweeps() const {
		return std::count_if(collision.calls.begin(), collision.calls.end(),
		                     [](const std::string& c) { return c.compare(0, 12, "Translation ") == 0; });
	}
};

TEST_F(TrajectoryTest, StraightAimsAndMissingTargets) {
	kuProbeEntity* target = Spawn<kuProbeEntity>("target", kuProbe::Box(kuVec3(0, 0, 500), 8));
	kuVec3 aim;
	EXPECT_FALSE(kuAI::PredictTrajectory(kuVec3(0, 0, 0), kuVec3(0, 0, 500), 300, kuVec3(0, 0, -800), nullptr, -1, 1000,
	                                     nullptr, nullptr, 0, aim));
	// zero gravity: one straight trace, aim straight up
	collision.calls.clear();
	EXPECT_TRUE(kuAI::PredictTrajectory(kuVec3(0, 0, 0), kuVec3(0, 0, 500), 300, vec3_origin, nullptr, -1, 1000,
	                                    nullptr, target, 0, aim));
	ExpectNear(aim, kuVec3(0, 0, 1), 1e-5f);
	EXPECT_EQ(Sweeps(), 1u);
	// starting inside the target: no trace at all
	collision.calls.clear();
	EXPECT_TRUE(kuAI::PredictTrajectory(kuVec3(4, 0, 500), kuVec3(0, 0, 500), 300, kuVec3(0, 0, -800), nullptr, -1,
	                                    1000, nullptr, target, 0, aim));
	EXPECT_EQ(Sweeps(), 0u);
	// out of reach: the straight direction and false
	EXPECT_FALSE(kuAI::PredictTrajectory(kuVec3(0, 0, 0), kuVec3(50000, 0, 0), 100, kuVec3(0, 0, -800), nullptr, -1,
	                                     1000, nullptr, target, 0, aim));
	ExpectNear(aim, kuVec3(1, 0, 0), 1e-5f);
}

TEST_F(TrajectoryTest, TheFlatArcComesFirstAndTheLobOnlyWhenAllowed) {
	kuProbeEntity* target = Spawn<kuProbeEntity>("target", kuProbe::Box(kuVec3(800, 0, 0), 8));
	const kuVec3 fire(0, 0, 0), at(800, 0, 0), gravity(0, 0, -800);
	ballistics_s bal[2];
	ASSERT_EQ(Ballistics(fire, at, 1000, -800, bal), 2);
	const float flat = std::min(bal[0].pitch, bal[1].pitch);
	const float lob = std::max(bal[0].pitch, bal[1].pitch);
	kuVec3 aim;
	ASSERT_TRUE(kuAI::PredictTrajectory(fire, at, 1000, gravity, nullptr, -1, 10000, nullptr, target, 0, aim));
	EXPECT_NEAR(asinf(aim.z) * kuMath::M_RAD2DEG, flat, 0.01f);
	// both arcs blocked by the world: the flat one comes back with false
	collision.sweepFraction = 0.5f;
	EXPECT_FALSE(kuAI::PredictTrajectory(fire, at, 1000, gravity, nullptr, -1, 10000, nullptr, target, 0, aim));
	EXPECT_NEAR(asinf(aim.z) * kuMath::M_RAD2DEG, flat, 0.01f);
	collision.sweepFraction = 1.0f;
	// a wall half way that the flat arc meets and the lob clears
	Spawn<kuProbeEntity>("wall", kuBounds(kuVec3(392, -50, 0), kuVec3(408, 50, 300)));
	EXPECT_TRUE(kuAI::PredictTrajectory(fire, at, 1000, gravity, nullptr, -1, 10000, nullptr, target, 0, aim));
	EXPECT_NEAR(asinf(aim.z) * kuMath::M_RAD2DEG, lob, 0.01f);
	// the lob's apex above the allowed height: no way, the flat direction comes back
	EXPECT_FALSE(kuAI::PredictTrajectory(fire, at, 1000, gravity, nullptr, -1, 400, nullptr, target, 0, aim));
	EXPECT_NEAR(asinf(aim.z) * kuMath::M_RAD2DEG, flat, 0.01f);
}

TEST_F(TrajectoryTest, AnApexAboveTheAllowedHeightIsRejectedBeforeAnyTrace) {
	// straight up 800 per second under 800: the apex is 400 above the start
	collision.calls.clear();
	EXPECT_FALSE(
	    kuAI::TestTrajectory(kuVec3(0, 0, 0), kuVec3(400, 0, 0), 800, -800, 2, 300, nullptr, -1, nullptr, nullptr, 0));
	EXPECT_EQ(Sweeps(), 0u);
	// allowed: four segments traced
	EXPECT_TRUE(
	    kuAI::TestTrajectory(kuVec3(0, 0, 0), kuVec3(400, 0, 0), 800, -800, 2, 500, nullptr, -1, nullptr, nullptr, 0));
	EXPECT_EQ(Sweeps(), 4u);
	// drawn: the red segments and a green box at the end
	room.lines.clear();
	room.draws.clear();
	EXPECT_TRUE(kuAI::TestTrajectory(kuVec3(0, 0, 0), kuVec3(400, 0, 0), 800, -800, 2, 500, nullptr, -1, nullptr,
	                                 nullptr, 100));
	EXPECT_EQ(room.lines.size(), 4u);
	ASSERT_EQ(room.draws.size(), 1u);
	EXPECT_EQ(room.draws[0].substr(0, 7 + kuProbe::C(colorGreen).size()), "bounds " + kuProbe::C(colorGreen));
}

}  // namespace
