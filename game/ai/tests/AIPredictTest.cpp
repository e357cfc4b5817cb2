// Looking ahead: predicted moves split into frames under gravity, blocked by
// walls, climbing steps, stopping at ledges and obstacle areas, with and
// without navigation data, and through generated corridors against the
// reference in tools/; launch angles against the closed-form ballistic
// solutions, and the trajectory tests' rejections.

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/tests/support/ProbeGame.h"
#include "kulib/math/Random.h"
#include "tests/support/ProgramRun.h"

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuProbe::Environment);

void ExpectNear(const kuVec3& a, const kuVec3& b, float eps = 0.01f) {
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

// A prediction asked of the world and the reference.
struct asked_t {
	kuVec3 start, velocity;
	int total, frame, stop;
};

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

	int events[8] = {};
	int stepsClimbed = 0;

	// Builds the rooms, switches off the travel of those listed, and holds each prediction asked to what
	// tools/predict_model.py works out for the same boxes; false after the first disagreement.
	bool AgreeWithTheReference(int world, const std::vector<aasBox_t>& rooms, const std::vector<size_t>& switchedOff,
	                           const std::vector<asked_t>& asked) {
		TearDown();
		SetUp();
		Rooms(rooms);
		for (size_t r : switchedOff) {
			File()->areas[r + 1].travelFlags |= TRAVEL_INVALID;
		}
		const kuAASSettings* settings = aas->GetSettings();
		std::ostringstream text;
		text << std::setprecision(9) << "settings " << settings->maxStepHeight << " " << settings->minFloorCos << " "
		     << settings->gravity.x << " " << settings->gravity.y << " " << settings->gravity.z << "\n";
		for (size_t r = 0; r < rooms.size(); r++) {
			const kuBounds& b = rooms[r].bounds;
			text << "box " << b[0].x << " " << b[0].y << " " << b[0].z << " " << b[1].x << " " << b[1].y << " "
			     << b[1].z << " " << File()->areas[r + 1].flags << " " << File()->areas[r + 1].travelFlags;
			const kuVec3& n = rooms[r].cutNormal;
			if (n != vec3_origin) {
				text << " " << n.x << " " << n.y << " " << n.z << " " << rooms[r].cutDist;
			}
			text << "\n";
		}
		for (const asked_t& a : asked) {
			text << "predict " << a.start.x << " " << a.start.y << " " << a.start.z << " " << a.velocity.x << " "
			     << a.velocity.y << " " << a.velocity.z << " " << a.total << " " << a.frame << " " << a.stop << "\n";
		}
		const std::string body = text.str();
		EXPECT_EQ(fileSystem->WriteFile("predict/world.txt", body.data(), static_cast<int>(body.size())),
		          static_cast<int>(body.size()));
		const kuStr folder = fileSystem->RelativePathToOSPath("predict");
		const kuStr file = fileSystem->RelativePathToOSPath("predict/world.txt");
		const kuProgramRun run =
		    kuRunProgram(folder.c_str(), "/usr/bin/python3", {"tools/predict_model.py", file.c_str()});
		EXPECT_EQ(run.status, 0) << run.err;
		std::istringstream lines(run.out);
		for (const asked_t& a : asked) {
			std::string line;
			EXPECT_TRUE(std::getline(lines, line));
			std::istringstream words(line);
			int stopped = 0, event = 0, time = 0;
			kuVec3 pos, vel, normal;
			words >> stopped >> event >> time >> pos.x >> pos.y >> pos.z >> vel.x >> vel.y >> vel.z >> normal.x >>
			    normal.y >> normal.z;
			predictedPath_s path;
			const bool got = kuAI::PredictPath(nullptr, aas, a.start, a.velocity, a.total, a.frame, a.stop, path);
			std::ostringstream what;
			what << "world " << world << " start " << kuProbe::V(a.start) << " velocity " << kuProbe::V(a.velocity)
			     << " " << a.total << "/" << a.frame << " stop " << a.stop << "\nreference " << line << "\n"
			     << body;
			EXPECT_EQ(got, stopped != 0) << what.str();
			EXPECT_EQ(path.stopEvent, event) << what.str();
			EXPECT_EQ(path.endTime, time) << what.str();
			EXPECT_LT((path.endPos - pos).Length(), 0.05f) << kuProbe::V(path.endPos) << "\n" << what.str();
			EXPECT_LT((path.endVelocity - vel).Length(), 0.05f) << kuProbe::V(path.endVelocity) << "\n" << what.str();
			EXPECT_LT((path.endNormal - normal).Length(), 1e-4f) << kuProbe::V(path.endNormal) << "\n" << what.str();
			if (::testing::Test::HasFailure()) {
				return false;
			}
			events[path.stopEvent]++;
			stepsClimbed += path.endPos.z > 2;
		}
		return true;
	}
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

// Corridors of rooms with random floor heights (steps to climb, steps too high, drops), ledges and switched-off
// rooms, walked along at random speeds: each prediction against the reference in tools/.
TEST_F(PredictTest, GeneratedCorridorsAgreeWithTheReference) {
	kuRandom random(3);
	for (int world = 0; world < 24; world++) {
		std::vector<aasBox_t> rooms;
		float x = 0, floor = 0;
		for (int r = 0; r < 6; r++) {
			const float length = 96 + random.RandomInt(4) * 32;
			aasBox_t room{Room(x, x + length, floor)};
			if (r > 0 && random.RandomInt(6) == 0) {
				room.flags |= AREA_LEDGE;
			}
			rooms.push_back(room);
			x += length;
			// heights kept well away from the step height, so both sides decide alike
			const int kind = random.RandomInt(4);
			floor += kind == 0   ? 0
			         : kind == 1 ? 2 + random.RandomInt(9)
			         : kind == 2 ? 22 + random.RandomInt(20)
			                     : -(16 + random.RandomInt(40));
		}
		std::vector<size_t> switchedOff;
		for (size_t r = 1; r < rooms.size(); r++) {
			if (random.RandomInt(6) == 0) {
				switchedOff.push_back(r);
			}
		}
		std::vector<asked_t> asked;
		// single frames, as the monsters predict: under gravity a later frame starts an eighth of a unit above a
		// floor and dips through it by less than the tree's epsilon, which only the tree itself reproduces
		const int times[][2] = {{1000, 1000}, {500, 500}, {50, 100}, {1500, 1500}, {250, 250}};
		for (int q = 0; q < 8; q++) {
			asked_t a;
			// the side walls are never reached: a point within a tenth of a unit of a navigation face is classed
			// by the tree's epsilon, which only the tree itself reproduces
			a.start = kuVec3(16 + random.RandomFloat() * 64, 48 + random.RandomFloat() * 32, 1);
			a.velocity = kuVec3(100 + random.RandomFloat() * 300, (random.RandomFloat() * 2 - 1) * 25, 0);
			const int* t = times[random.RandomInt(5)];
			a.total = t[0];
			a.frame = t[1];
			a.stop = random.RandomInt(8);
			asked.push_back(a);
		}
		if (!AgreeWithTheReference(world, rooms, switchedOff, asked)) {
			return;
		}
	}
	// every kind of ending was met
	EXPECT_GT(events[0], 0);
	EXPECT_GT(events[PREDICT_STOP_BLOCKED], 0);
	EXPECT_GT(events[PREDICT_STOP_LEDGE], 0);
	EXPECT_GT(events[PREDICT_STOP_OBSTACLE], 0);
	EXPECT_GT(stepsClimbed, 0);
}

// Walls at angles across a wide hall: walks on the floor in one frame, and falls through the air over
// several frames, gravity added between them, until the wall stops or turns it in the last.
TEST_F(PredictTest, WallsAtAnglesAgreeWithTheReferenceOverSeveralFrames) {
	kuRandom random(11);
	int multiFrame = 0;
	for (int world = 0; world < 16; world++) {
		const float length = 256 + random.RandomInt(4) * 64;
		aasBox_t hall{kuBounds(kuVec3(0, 0, 0), kuVec3(length, 1024, 1024))};
		// the wall's normal turned 10 to 60 degrees either way from the walk's direction, crossing the middle
		// of the hall 64 units before its end
		const float turn = kuMath::M_DEG2RAD * (10 + random.RandomFloat() * 50) * (random.RandomInt(2) ? 1.0f : -1.0f);
		hall.cutNormal = kuVec3(cosf(turn), sinf(turn), 0);
		hall.cutDist = hall.cutNormal * kuVec3(length - 64, 512, 0);
		std::vector<asked_t> asked;
		for (int q = 0; q < 8; q++) {
			asked_t a;
			const bool air = q % 2 == 1;
			a.start = kuVec3(32 + random.RandomFloat() * 64, 448 + random.RandomFloat() * 128,
			                 air ? 600 + random.RandomFloat() * 200 : 1);
			a.velocity = kuVec3(300 + random.RandomFloat() * 300, (random.RandomFloat() * 2 - 1) * 40, 0);
			const int frames[] = {50, 100, 200};
			a.frame = air ? frames[random.RandomInt(3)] : 1000;
			a.total = 1000;
			if (air) {
				// falls free over frames and meets the wall in the last: a later frame that starts an eighth of
				// a unit before a wall at an angle is classed by the tree's epsilon in float, which only the
				// tree itself reproduces
				const float reach = (hall.cutDist - hall.cutNormal * a.start) / (hall.cutNormal * a.velocity);
				a.total = (static_cast<int>(reach * 1000) / a.frame + 1) * a.frame;
				multiFrame += a.total / a.frame >= 3;
			}
			a.stop = random.RandomInt(2) ? PREDICT_STOP_BLOCKED : 0;
			asked.push_back(a);
		}
		if (!AgreeWithTheReference(world, {hall}, {}, asked)) {
			return;
		}
	}
	// walls were met, some blocking and some slid along
	EXPECT_GT(events[0], 0);
	EXPECT_GT(events[PREDICT_STOP_BLOCKED], 0);
	EXPECT_GT(multiFrame, 0);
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
