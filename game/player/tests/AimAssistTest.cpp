// Aim assist in a running box game against a reference computed here from the rules in double precision:
// the score, the friction radius, the target chosen by score, sight, distance, facing and ties, adhesion and
// friction on and off the ray, the switches, and what the game hands the command generator.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/UsercmdGenLocal.h"
#include "game/items/Moveable.h"
#include "game/player/AimAssist.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/ModelGame.h"
#include "kulib/geometry/TraceModel.h"

// An actor that is never spawned: only its points are asked for.
class kuPointActor : public kuActor {
public:
	// The prototype and the declaration below give the class its own type information under
	// kuActor, with no events of its own. The actor test builds one on the stack and sets its
	// origin and eye height by hand.
	CLASS_PROTOTYPE(kuPointActor);
};
CLASS_DECLARATION(kuActor, kuPointActor)
END_CLASS

namespace {

using namespace kuBoxGame;

// The model name must match the one CubeCollision::TrmFromModel answers to, since it refuses any
// other name.
const char* const aimDefs = R"(
entityDef target_box { "spawnclass" "kuMoveable" "model" "models/cube.ase" "mass" "10" }
)";

// googletest runs the SetUp of global environments in the order they were registered, and the
// initialisers of one source file run from top to bottom. The definition file is therefore set up
// before the game environment on the next statement.
const testing::Environment* const aimEnvironment =
    testing::AddGlobalTestEnvironment(new DefsEnvironment("def/aim.def", aimDefs));
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

class CubeCollision : public kuRecording::CollisionModels {
public:
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		if (std::string(name) != "models/cube.ase") {
			return false;
		}
		// A cube of side 16 around the model's origin. Its centre is thus the entity's origin,
		// which lets the tests compare the aim point with the spawn position exactly.
		trm.SetupBox(16.0f);
		return true;
	}
};

// ---- the reference, from the rules alone

struct View {
	kuVec3 origin;
	// Row 0 looks forward, row 1 left and row 2 up, which is how Ahead() combines them.
	kuMat3 axis;
};

// The products are taken in double so that the reference does not share the rounding of float
// code. Both vectors must have a length: a point at the view origin would divide zero by zero.
double Cosine(const kuVec3& d, const kuVec3& forward) {
	const double dl = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
	const double fl =
	    std::sqrt(double(forward.x) * forward.x + double(forward.y) * forward.y + double(forward.z) * forward.z);
	return (double(d.x) * forward.x + double(d.y) * forward.y + double(d.z) * forward.z) / (dl * fl);
}

// Facing gives up to 800 points and closeness up to 200. A point 100 ahead scores 800 + (1 -
// 100/3000) * 200 = 993.3. Behind the view the facing part is 0 but closeness still counts, so 300
// behind scores 180. From maxDistance on, only facing is left.
double RefScore(const kuVec3& point, const View& v, double maxDistance = 3000.0) {
	const kuVec3 d = point - v.origin;
	const double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
	const double c = Cosine(d, v.axis[0]);
	double angle = c > 1.0 ? 0.8 : c < 0.0 ? 0.0 : 0.8 * c;
	if (distance < maxDistance) {
		angle += (1.0 - distance / maxDistance) * 0.2;
	}
	return angle * 1000.0;
}

// The radius grows in a straight line from 96 at the eye to 192 at 768, then shrinks back to 96 at
// 1024. Distances of 384 and 896 both lie halfway and give 144. Zero and anything past 1024 give
// the minimum of 96.
double RefFrictionRadius(double distance) {
	if (distance <= 0.0 || distance > 1024.0) {
		return 96.0;
	}
	double t = distance / 768.0;
	if (distance > 768.0) {
		t = 1.0 - (distance - 768.0) / (1024.0 - 768.0);
	}
	return 96.0 + (192.0 - 96.0) * t;
}

// Distance from the point to the view ray, by Pythagoras from the full distance and its part along
// the ray. Ahead(400, 30, -20) lies sqrt(900 + 400) = 36.06 away.
double RefRayDistance(const kuVec3& point, const View& v) {
	const kuVec3 d = point - v.origin;
	const double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
	const double c = Cosine(d, v.axis[0]);
	// Rounding can lift the cosine just above 1 for a point on the ray, which counts as no
	// distance at all.
	if (c > 1.0) {
		return 0.0;
	}
	// The ray starts at the eye, so for a point behind it the nearest place on the ray is the eye
	// itself.
	if (c < 0.0) {
		return distance;
	}
	return std::sqrt(std::max(0.0, distance * distance - (c * distance) * (c * distance)));
}

double RefFriction(const kuVec3& point, const View& v) {
	const kuVec3 d = point - v.origin;
	const double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
	const double radius = RefFrictionRadius(distance);
	const double ray = RefRayDistance(point, v);
	return radius > ray ? 1.0 + (0.4 - 1.0) * (1.0 - ray / radius) : 1.0;
}

double Normalize180(double a) {
	// fmod keeps the sign and leaves a value between -360 and 360, so a single turn either way is
	// enough: 270 becomes -90.
	a = std::fmod(a, 360.0);
	if (a > 180.0) {
		a -= 360.0;
	} else if (a < -180.0) {
		a += 360.0;
	}
	return a;
}

// Pitch and yaw of the correction toward the point.
std::pair<double, double> RefAdhesion(const kuVec3& point, const View& v) {
	const kuVec3 f = v.axis[0];
	const kuVec3 d = point - v.origin;
	auto angles = [](const kuVec3& x) {
		const double yaw = std::atan2(double(x.y), double(x.x)) * 180.0 / M_PI;
		// Pitch is negative upward, so a point above the view asks for a negative correction.
		const double pitch = -std::atan2(double(x.z), std::sqrt(double(x.x) * x.x + double(x.y) * x.y)) * 180.0 / M_PI;
		return std::make_pair(Normalize180(pitch), Normalize180(yaw));
	};
	const auto view = angles(f);
	const auto target = angles(d);
	// At most 0.6 degrees of the remaining angle count per update. The difference is not wrapped
	// again, which holds here because the fixture looks along yaw 0, far from the jump at 180.
	const double yawStep = std::clamp(target.second - view.second, -0.6, 0.6);
	const double pitchStep = std::clamp(target.first - view.first, -0.6, 0.6);
	// The share of the step is a quarter up to 72 units from the ray, then falls to nothing at 96.
	// For Ahead(200, 90) it is 1 - 90/96 = 0.0625, so a clamped yaw step of 0.6 pulls by 0.0375.
	const double share = std::clamp(std::min(0.25, 1.0 - RefRayDistance(point, v) / 96.0), 0.0, 1.0);
	return {pitchStep * share, yawStep * share};
}

class AimAssistTest : public ModelGameTest<CubeCollision, KnownModels> {
protected:
	kuPlayer* player = nullptr;
	View view;

	void SetUp() override {
		ModelGameTest::SetUp();
		LoadBox();
		Tick();
		player = Player();
		player->aimAssist.Init(player);
		Aim(kuAngles(0.0f, 0.0f, 0.0f));
		// Switched on for the tests here, and switched off again in TearDown.
		cvarSystem->SetCVarBool("aa_targetAimAssistEnable", true);
	}
	void TearDown() override {
		ModelGameTest::TearDown();
		// The switches live in the console variable system, which outlasts the game of one test.
		// They go back to the state the next test expects: the whole off, both parts on.
		cvarSystem->SetCVarBool("aa_targetAimAssistEnable", false);
		cvarSystem->SetCVarBool("aa_targetAdhesionEnable", true);
		cvarSystem->SetCVarBool("aa_targetFrictionEnable", true);
	}
	// Stores the eye position and axis the player itself reports, so the reference and the game
	// start from the same view. Ahead() reads this copy, so it has to be refreshed after any
	// change of view or place.
	void Aim(const kuAngles& angles) {
		player->viewAngles = angles;
		player->GetViewPos(view.origin, view.axis);
	}
	// A box on the aim-assist list, its centre at the point; shown unless asked.
	kuEntity* Target(const kuVec3& at, bool candidate = true, bool shown = true) {
		kuDict args;
		args.Set("classname", "target_box");
		args.Set("origin", at.ToString());
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent, true, true);
		EXPECT_NE(ent, nullptr);
		// A box left off the list can block the line of sight but cannot be chosen, which is how
		// the tests make walls.
		if (candidate) {
			ent->aimAssistNode.SetOwner(ent);
			ent->aimAssistNode.AddToEnd(gameLocal.aimAssistCandidates);
		}
		ent->SetOrigin(at);
		ent->BecomeActive(TF_THINK);
		if (!shown) {
			ent->Hide();
		}
		return ent;
	}
	kuVec3 Ahead(float forward, float left = 0.0f, float up = 0.0f) const {
		return view.origin + view.axis[0] * forward + view.axis[1] * left + view.axis[2] * up;
	}
	// Sets the velocity without running a tick, so the player does not leave the place recorded in
	// view. Update() pulls the view at 50 and leaves it alone at 10.
	void Move(float speed) { player->GetPhysics()->SetLinearVelocity(kuVec3(speed, 0.0f, 0.0f)); }
};

TEST_F(AimAssistTest, TheScoreAndTheFrictionRadiusFollowTheReference) {
	// The points cover both sides of the 3000 limit, places behind the view, one almost square to
	// it and one close to the eye.
	const kuVec3 points[] = {
	    Ahead(100),       Ahead(100, 50),  Ahead(100, 0, -80), Ahead(2999), Ahead(3000),
	    Ahead(3500, 100), Ahead(-100, 10), Ahead(0.001f, 40),  Ahead(1, 0), Ahead(700, -700, 30),
	};
	for (const kuVec3& p : points) {
		// The tolerance of 0.05 is on a scale of 0 to 1000, which leaves room for float rounding
		// but not for a wrong weight.
		EXPECT_NEAR(player->aimAssist.ComputeEntityAimAssistScore(p, view.origin, view.axis), RefScore(p, view), 0.05)
		    << p.ToString();
	}
	for (const float d :
	     {0.0f, 1.0f, 100.0f, 384.0f, 767.0f, 768.0f, 769.0f, 896.0f, 1023.0f, 1024.0f, 1025.0f, 5000.0f}) {
		EXPECT_NEAR(player->aimAssist.ComputeFrictionRadius(d), RefFrictionRadius(d), 1e-3) << d;
	}
	// The peak and the far end are also checked against plain numbers, independent of the
	// reference function.
	EXPECT_FLOAT_EQ(player->aimAssist.ComputeFrictionRadius(768.0f), 192.0f);
	EXPECT_FLOAT_EQ(player->aimAssist.ComputeFrictionRadius(1024.0f), 96.0f);
}

TEST_F(AimAssistTest, TheBestVisibleCandidateInFrontAndWithinReachIsChosen) {
	struct Case {
		const char* what;
		std::vector<kuVec3> targets;  // on the list, in order
		std::vector<kuVec3> walls;    // not on the list
		int hidden;                   // index of a hidden target, -1 none
		int chosen;                   // index, -1 none
	};
	// In the third case the second box is closer but 200 up, and scores 716 + 170 = 886 against
	// 800 + 140 = 940: facing outweighs closeness. The box behind would still score 180, so its
	// refusal does not follow from a score of zero. The pairs at 60 left and right score the same,
	// and list order decides.
	const Case cases[] = {
	    {"one ahead", {Ahead(300)}, {}, -1, 0},
	    {"nearer the ray wins", {Ahead(300, 120), Ahead(300, 20)}, {}, -1, 1},
	    {"nearer wins on the same ray", {Ahead(900), Ahead(400, 0, 200)}, {}, -1, 0},
	    {"behind the view", {Ahead(-300)}, {}, -1, -1},
	    {"past the reach", {Ahead(3100)}, {}, -1, -1},
	    {"behind a wall", {Ahead(400)}, {Ahead(200)}, -1, -1},
	    {"a wall hides the best: the next is taken", {Ahead(400), Ahead(300, 100)}, {Ahead(200)}, -1, 1},
	    {"hidden", {Ahead(300)}, {}, 0, -1},
	    {"ties keep the first", {Ahead(300, 60), Ahead(300, -60)}, {}, -1, 0},
	    {"ties keep the first, other order", {Ahead(300, -60), Ahead(300, 60)}, {}, -1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<kuEntity*> spawned;
		for (size_t i = 0; i < c.targets.size(); i++) {
			spawned.push_back(Target(c.targets[i], true, static_cast<int>(i) != c.hidden));
		}
		std::vector<kuEntity*> walls;
		for (const kuVec3& w : c.walls) {
			walls.push_back(Target(w, false));
		}
		// Starts with a value no case expects, so a search that finds nothing must be seen to
		// write zero into it.
		kuVec3 aim(1, 2, 3);
		kuEntity* found = player->aimAssist.FindAimAssistTarget(aim);
		EXPECT_EQ(found, c.chosen < 0 ? nullptr : spawned[c.chosen]);
		EXPECT_EQ(aim, c.chosen < 0 ? vec3_origin : c.targets[c.chosen]) << "the clip model's centre";
		// The boxes go before the next case, or they would compete with its targets or stand in
		// their line of sight.
		for (kuEntity* e : spawned) {
			delete e;
		}
		for (kuEntity* e : walls) {
			delete e;
		}
	}
}

TEST_F(AimAssistTest, AdhesionPullsByTheShareOfTheClampedStepAndFrictionSlowsOverTheTarget) {
	struct Case {
		const char* what;
		kuVec3 at;
		float speed;
		bool adhesion;  // any correction expected
	};
	// On the ray there is no angle left to correct, but friction is at its strongest. At
	// Ahead(600, 150) the ray distance is past 96, so nothing pulls, while the friction radius
	// there is 173 and the scalar is still 0.92. The two helps thus have different reaches.
	const Case cases[] = {
	    {"on the ray, moving", Ahead(400), 50.0f, false},
	    {"near the ray, moving", Ahead(400, 30, -20), 50.0f, true},
	    {"far to the side, moving", Ahead(200, 90), 50.0f, true},
	    {"past the adhesion radius, moving", Ahead(600, 150), 50.0f, false},
	    {"near the ray, standing", Ahead(400, 30, -20), 10.0f, false},
	    {"near the ray, optimal distance", Ahead(768, 40), 50.0f, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		kuEntity* t = Target(c.at);
		Move(c.speed);
		player->aimAssist.Update();
		EXPECT_EQ(player->aimAssist.GetLastTarget(), t);
		EXPECT_EQ(player->aimAssist.GetTargetPosition(), c.at);
		const kuAngles a = player->aimAssist.GetAngleCorrection();
		const auto ref = RefAdhesion(c.at, view);
		if (c.speed > 10.0f) {
			EXPECT_NEAR(a.pitch, ref.first, 2e-4);
			EXPECT_NEAR(a.yaw, ref.second, 2e-4);
		} else {
			EXPECT_EQ(a, ang_zero) << "standing still: friction only";
		}
		// Catches a reference and a game that agree on zero where a pull was expected, which the
		// comparison above would let through.
		EXPECT_EQ(a.pitch != 0.0f || a.yaw != 0.0f, c.adhesion);
		EXPECT_LE(std::fabs(a.yaw), 0.15f + 1e-6f) << "a quarter of 0.6 at most";
		EXPECT_EQ(a.roll, 0.0f);
		EXPECT_NEAR(player->aimAssist.GetFrictionScalar(), RefFriction(c.at, view), 1e-4);
		delete t;
	}

	// on the crosshair the scalar is the full friction
	kuEntity* t = Target(Ahead(500));
	player->aimAssist.Update();
	EXPECT_NEAR(player->aimAssist.GetFrictionScalar(), 0.4f, 1e-5);
	delete t;
}

TEST_F(AimAssistTest, EachSwitchTurnsItsPartOffAndTheWholeIsOffByDefault) {
	kuEntity* t = Target(Ahead(400, 30, -20));
	Move(50.0f);
	struct Case {
		const char* var;
		bool adhesion;
		bool friction;
	};
	for (const Case c : {Case{"aa_targetAdhesionEnable", false, true}, Case{"aa_targetFrictionEnable", true, false},
	                     Case{"aa_targetAimAssistEnable", false, false}}) {
		SCOPED_TRACE(c.var);
		// One switch is off at a time and goes back on at the end of the pass. Update() has to run
		// in between for the outputs to follow the change.
		cvarSystem->SetCVarBool(c.var, false);
		player->aimAssist.Update();
		const kuAngles a = player->aimAssist.GetAngleCorrection();
		EXPECT_EQ(a.yaw != 0.0f, c.adhesion);
		EXPECT_EQ(player->aimAssist.GetFrictionScalar() < 1.0f, c.friction);
		cvarSystem->SetCVarBool(c.var, true);
	}
	kuCVar* enable = cvarSystem->Find("aa_targetAimAssistEnable");
	ASSERT_NE(enable, nullptr);
	EXPECT_NE(enable->GetFlags() & CVAR_ARCHIVE, 0) << "kept with the settings";
	// The box still stands in view and the player still moves, so the neutral outputs and the
	// missing target come from the switch alone.
	cvarSystem->SetCVarBool("aa_targetAimAssistEnable", false);
	player->aimAssist.Update();
	EXPECT_EQ(player->aimAssist.GetAngleCorrection(), ang_zero);
	EXPECT_EQ(player->aimAssist.GetFrictionScalar(), 1.0f);
	EXPECT_EQ(player->aimAssist.GetLastTarget(), nullptr);
	delete t;
}

TEST_F(AimAssistTest, TheGameHandsTheLocalPlayersOutputsToTheCommandGenerator) {
	kuEntity* t = Target(Ahead(400, 30, -20));
	Move(50.0f);
	player->aimAssist.Update();
	// Filled with a value no update gives, so the call must be seen to overwrite it. The check on
	// yaw below keeps the comparison from passing on two zeros.
	kuAngles a(9, 9, 9);
	gameLocal.GetAimAssistAngles(a);
	EXPECT_EQ(a, player->aimAssist.GetAngleCorrection());
	EXPECT_NE(a.yaw, 0.0f);
	EXPECT_EQ(gameLocal.GetAimAssistSensitivity(), player->aimAssist.GetFrictionScalar());
	EXPECT_LT(gameLocal.GetAimAssistSensitivity(), 1.0f);
	delete t;

	// the player's own tick recomputes them: with nothing to aim at they are cleared
	Tick();
	gameLocal.GetAimAssistAngles(a);
	EXPECT_EQ(a, ang_zero);
	EXPECT_EQ(gameLocal.GetAimAssistSensitivity(), 1.0f);

	// With the map gone, nothing below may go through player. The game has to answer neutral
	// values by itself.
	gameLocal.MapShutdown();
	a = kuAngles(9, 9, 9);
	gameLocal.GetAimAssistAngles(a);
	EXPECT_EQ(a, ang_zero) << "no local player";
	EXPECT_EQ(gameLocal.GetAimAssistSensitivity(), 1.0f);
}

// The command generator reads between ticks from the main thread while the game thread may be in the next
// update: every read is one whole update's pair of angles and its friction, never a mix.
TEST_F(AimAssistTest, OutputsReadFromAnotherThreadAreEachOneWholeUpdate) {
	kuEntity* left = Target(Ahead(400, 30, -20));
	Move(50.0f);
	player->aimAssist.Update();
	// Here the box is to the left and below, so both angles are +0.15. The second box is to the
	// right and above, which makes both -0.15. A pair put together from two updates would have
	// mixed signs and match neither.
	const kuAngles a = player->aimAssist.GetAngleCorrection();
	const float fa = player->aimAssist.GetFrictionScalar();
	delete left;
	kuEntity* right = Target(Ahead(300, -50, 25));
	player->aimAssist.Update();
	const kuAngles b = player->aimAssist.GetAngleCorrection();
	ASSERT_NE(a, b);

	std::atomic<bool> done{false};
	std::atomic<int> mixed{0};
	std::thread reader([&] {
		while (!done.load()) {
			kuAngles got;
			gameLocal.GetAimAssistAngles(got);
			const float f = gameLocal.GetAimAssistSensitivity();
			if (!(got == a || got == b || got == ang_zero) || !(f == fa || f <= 1.0f)) {
				mixed++;
			}
		}
	});
	for (int i = 0; i < 2000; i++) {
		// The box jumps between the two places measured above, in the same order, so each update
		// reproduces one of the known pairs bit for bit and exact comparison is allowed.
		right->GetPhysics()->SetOrigin(i % 2 == 0 ? Ahead(400, 30, -20) : Ahead(300, -50, 25));
		right->UpdateVisuals();
		player->aimAssist.Update();
	}
	done = true;
	// The reader must have ended before the counter is judged and before the fixture tears the
	// game down.
	reader.join();
	EXPECT_EQ(mixed.load(), 0);
	delete right;
}

// The engine whose game is this test's: the command generator asks it for the aim help.
class GameRoles : public kuBoxGame::RoleCommon {
public:
	kuGame* Game() override { return &gameLocal; }
};

// A clock and no input: the view turns only by what the game adds.
class StillDevices : public kuUsercmdDevices {
public:
	// The clock stands still until the test moves it.
	int now = 1000;
	int Milliseconds() override { return now; }
	int PollMouse(int[256][2]) override { return 0; }
	int PollKeyboard() override { return 0; }
	int ReturnKeyboard(int, int&, bool&) override { return 0; }
	void EndKeyboard() override {}
	int PollJoystick(int) override { return 0; }
	bool ReturnJoystick(int, int&, int&) override { return false; }
	void EndJoystick() override {}
};

TEST_F(AimAssistTest, TheCommandGeneratorAddsTheCorrectionToTheNextCommandsAngles) {
	kuEntity* t = Target(Ahead(400, 30, -20));
	Move(50.0f);
	player->aimAssist.Update();
	const kuAngles correction = player->aimAssist.GetAngleCorrection();
	ASSERT_NE(correction.yaw, 0.0f);
	ASSERT_NE(correction.pitch, 0.0f);

	GameRoles engine;
	// The library and the engine each hold their own pointer to the common interface, so both are
	// set here and both are put back at the end, before engine goes out of scope.
	kuLib::common = &engine;
	::common = &engine;
	StillDevices dev;
	kuUsercmdGenLocal& gen = localUsercmdGen;
	gen.SetDevices(&dev);
	gen.InitForNewMap();
	gen.BuildCurrentUsercmd(-1);
	// The baseline is read after a first command, so whatever that one did to the angles is not
	// counted in the loop.
	const kuAngles before = gen.ViewAngles();
	for (int i = 1; i <= 3; i++) {
		dev.now += 16;
		gen.BuildCurrentUsercmd(0);
		// The correction is not recomputed between commands, so it adds up: with 0.15 degrees,
		// three commands turn the view by 0.45.
		EXPECT_NEAR(gen.ViewAngles().yaw, before.yaw + correction.yaw * i, 1e-4) << i;
		EXPECT_NEAR(gen.ViewAngles().pitch, before.pitch + correction.pitch * i, 1e-4) << i;
	}
	const usercmd_t cmd = gen.GetCurrentUsercmd();
	// The command carries angles as 16 bits for a full turn, cut towards zero: 0.45 degrees is
	// 81.92 and goes out as 81. Values past half a turn wrap to negative, so 270 goes out as
	// -16384.
	EXPECT_EQ(cmd.angles[1], static_cast<int16_t>(static_cast<int>(gen.ViewAngles().yaw * 65536.0f / 360.0f)));
	// The generator is a global and dev is a local, so the pointer has to be dropped before this
	// function returns.
	gen.SetDevices(nullptr);
	gen.InitForNewMap();
	kuLib::common = &roles;
	::common = &roles;
	delete t;
}

TEST_F(AimAssistTest, AnActorIsAimedAtByItsHeadPointAndItsEye) {
	kuPointActor actor;
	actor.GetPhysics()->SetOrigin(kuVec3(100, 200, 0));
	actor.SetEyeHeight(60.0f);
	kuVec3 primary, secondary;
	ASSERT_TRUE(player->aimAssist.ComputeTargetPos(&actor, primary, secondary));
	EXPECT_EQ(secondary, actor.GetEyePosition());
	// With the eye 60 above the origin the primary point is 54 above it.
	EXPECT_EQ(primary, kuVec3(100, 200, 0) + actor.EyeOffset() * 0.9f) << "no head entity: 0.9 of the eye";
	EXPECT_FALSE(player->aimAssist.ComputeTargetPos(nullptr, primary, secondary));
	// The outputs still held the actor's points from the call above, so a refusal must clear them
	// and not leave them as they were.
	EXPECT_EQ(primary, vec3_origin);
	EXPECT_EQ(secondary, vec3_origin);

	// The position is asked for directly, so the box need not be on the candidate list. It is no
	// actor, and both points are the centre of its clip model.
	kuEntity* box = Target(Ahead(100), false);
	ASSERT_TRUE(player->aimAssist.ComputeTargetPos(box, primary, secondary));
	EXPECT_EQ(primary, Ahead(100));
	EXPECT_EQ(secondary, primary);
	delete box;
}

}  // namespace
