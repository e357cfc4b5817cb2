// Player movement on the shipped movement map, driven by scripted input at 60
// and 120 ticks a second: speed, input scale, slick floors, jumps, crouching
// under a ceiling, stairs, slopes, landing, ladders, the leap out of water,
// noclip and spectating, and a walk over the whole map.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/physics/Physics_Parametric.h"
#include "game/physics/Push.h"
#include "game/physics/tests/MoveMap.h"
#include "game/physics/tests/PythonTool.h"
#include "tests/support/TestCommon.h"

CLASS_DECLARATION(kuEntity, kuMovePlayerProbe)
END_CLASS
CLASS_DECLARATION(kuActor, kuMoveMonsterProbe)
END_CLASS

// The map's lift: its own brush model moved by a parametric mover that pushes what stands on it.
class kuMoveLift : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMoveLift);
	kuPhysics_Parametric mover;
	~kuMoveLift() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuMoveLift)
END_CLASS

namespace {

using namespace kuMoveMap;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyMoveFiles));

const kuVec3 EAST(1, 0, 0);
const kuVec3 WEST(-1, 0, 0);

// A run of ticks with one input.
struct step_t {
	int forward, right, buttons;
	kuVec3 look;
	int ticks;
};

// What the independent model gives after each tick.
struct model_t {
	std::vector<float> velocity;  // three a tick
	std::vector<int> walking, crouched, timer, landing, knockback;
};

class PlayerMove : public MoveMapTest, public testing::WithParamInterface<int> {
protected:
	// The independent model's ticks for the steps from this tick on; fields holds the scenario's own JSON
	// fields.
	void RunModel(const std::string& fields, const std::vector<step_t>& steps, model_t& m) {
		std::string spec = va("{\"hz\": %d, \"tick\": %d, %s, \"steps\": [", hz, tick, fields.c_str());
		for (size_t i = 0; i < steps.size(); i++) {
			const step_t& st = steps[i];
			spec += va("%s[%d, %d, %d, %.9g, %.9g, %.9g, %d]", i > 0 ? ", " : "", st.forward, st.right, st.buttons,
			           st.look.x, st.look.y, st.look.z, st.ticks);
		}
		spec += "]}";
		const std::string out =
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/move_player_model.py '" + spec + "'");
		ASSERT_TRUE(kuPythonTool::Numbers<float>(out, "velocity", strtof, m.velocity)) << out;
		auto toInt = [](const char* q, char** end) { return static_cast<int>(strtol(q, end, 10)); };
		for (const auto& [key, list] : {std::pair<const char*, std::vector<int>*>{"walking", &m.walking},
		                                {"crouched", &m.crouched},
		                                {"timer", &m.timer},
		                                {"landing", &m.landing},
		                                {"knockback", &m.knockback}}) {
			ASSERT_TRUE(kuPythonTool::Numbers<int>(out, key, toInt, *list)) << out;
			ASSERT_EQ(list->size(), m.walking.size()) << key;
		}
		ASSERT_EQ(m.velocity.size(), m.walking.size() * 3);
		ASSERT_GT(m.walking.size(), 10u);
	}
	void SetUp() override {
		MoveMapTest::SetUp();
		hz = GetParam();
	}
	float Speed(const kuPhysics_Player& p) const {
		const kuVec3& v = p.GetLinearVelocity();
		return std::sqrt(v.x * v.x + v.y * v.y);
	}
};

TEST_P(PlayerMove, AcceleratesToTheWalkSpeedAndNoFasterDiagonally) {
	const struct {
		const char* name;
		int forward, right;
	} rows[] = {
	    {"straight", 127, 0},
	    {"diagonal", 127, 127},
	    {"half", 64, 0},
	    {"strafe", 0, -127},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		auto ent = Player(kuVec3(0, 0, 0));
		kuPhysics_Player& p = ent->phys;
		Step(p, row.forward, row.right, 0, EAST);
		// the first tick from rest: ground acceleration 10 of the wish speed in one tick's time
		const float first = Speed(p);
		const float dt = static_cast<float>(gameLocal.time - gameLocal.previousTime) * 0.001f;
		const float scale = std::max(std::abs(row.forward), std::abs(row.right)) / 127.0f;
		EXPECT_NEAR(first, 10.0f * dt * 140.0f * scale, 0.01f);
		for (int i = 0; i < Ticks(1.0f); i++) {
			Step(p, row.forward, row.right, 0, EAST);
		}
		EXPECT_NEAR(Speed(p), 140.0f * scale, 0.01f);
		EXPECT_TRUE(p.IsWalking());
		EXPECT_NEAR(p.PlayerGetOrigin().z, 0.0f, REST);
	}
}

TEST_P(PlayerMove, InputScaleByTable) {
	auto ent = Player(kuVec3(0, 0, 0));
	kuPhysics_Player& p = ent->phys;
	Step(p, 0, 0, 0, EAST);  // on the ground: walking
	const struct {
		int forward, right, buttons;
		float scale;
	} rows[] = {
	    {0, 0, 0, 0.0f},
	    {127, 0, 0, 140.0f / 127.0f},
	    {127, 127, 0, 140.0f / (127.0f * std::sqrt(2.0f))},
	    {-127, 0, BUTTON_JUMP, 140.0f / 127.0f},  // vertical input counts only off the ground
	};
	for (const auto& row : rows) {
		usercmd_t cmd{};
		cmd.forwardMove = static_cast<int8_t>(row.forward);
		cmd.rightMove = static_cast<int8_t>(row.right);
		cmd.buttons = static_cast<uint8_t>(row.buttons);
		EXPECT_NEAR(p.CmdScale(cmd), row.scale, 1e-5f) << row.forward << " " << row.right;
	}
}

TEST_P(PlayerMove, SlickFloorKeepsTheSlide) {
	auto ent = Player(SLICK);
	kuPhysics_Player& p = ent->phys;
	for (int i = 0; i < Ticks(0.5f); i++) {
		Step(p, 127, 0, 0, EAST);
	}
	const float moving = Speed(p);
	EXPECT_GT(moving, 0.0f);
	// no ground friction; gravity acting on the slick ground only adds speed along it
	for (int i = 0; i < Ticks(0.25f); i++) {
		Step(p, 0, 0, 0, EAST);
		EXPECT_GE(Speed(p), moving);
	}

	// the plain floor stops the same slide
	auto plain = Player(kuVec3(0, -64, 0));
	plain->phys.SetLinearVelocity(kuVec3(moving, 0, 0));
	for (int i = 0; i < Ticks(0.5f); i++) {
		Step(plain->phys, 0, 0, 0, EAST);
	}
	EXPECT_EQ(Speed(plain->phys), 0.0f);
}

TEST_P(PlayerMove, HeldJumpJumpsOnceAndReachesTheJumpHeight) {
	auto ent = Player(kuVec3(0, 0, 0));
	kuPhysics_Player& p = ent->phys;
	const float floor = p.PlayerGetOrigin().z;
	Step(p, 0, 0, BUTTON_JUMP, EAST);
	EXPECT_TRUE(p.HasJumped());
	const float dt = static_cast<float>(gameLocal.time - gameLocal.previousTime) * 0.001f;
	EXPECT_NEAR(p.GetLinearVelocity().z, std::sqrt(2.0f * 48.0f * GRAVITY) - GRAVITY * dt, 0.01f);
	float top = 0.0f;
	int jumps = 1;
	for (int i = 0; i < Ticks(1.5f); i++) {
		Step(p, 0, 0, BUTTON_JUMP, EAST);
		jumps += p.HasJumped() ? 1 : 0;
		top = std::max(top, p.PlayerGetOrigin().z - floor);
	}
	EXPECT_EQ(jumps, 1) << "holding the button jumps once";
	EXPECT_LE(top, 48.01f);
	EXPECT_GT(top, 46.5f);
	EXPECT_NEAR(p.PlayerGetOrigin().z, 0.0f, REST);
	// released and pressed again
	Step(p, 0, 0, 0, EAST);
	Step(p, 0, 0, BUTTON_JUMP, EAST);
	EXPECT_TRUE(p.HasJumped());

	// crouched, no jump
	auto low = Player(kuVec3(0, 64, 0));
	Step(low->phys, 0, 0, BUTTON_CROUCH, EAST);
	Step(low->phys, 0, 0, BUTTON_CROUCH | BUTTON_JUMP, EAST);
	EXPECT_FALSE(low->phys.HasJumped());
}

TEST_P(PlayerMove, CrouchedUnderTheLowCeilingStaysCrouchedUntilThereIsRoom) {
	auto ent = Player(LOW_CEILING + kuVec3(-96, 0, 0));  // west of the slab
	kuPhysics_Player& p = ent->phys;
	Step(p, 0, 0, BUTTON_CROUCH, EAST);
	EXPECT_TRUE(p.IsCrouching());
	EXPECT_EQ(p.GetBounds()[1].z, 38.0f);
	// standing, the slab blocks; crouched, the player walks under it
	for (int i = 0; i < Ticks(1.0f); i++) {
		Step(p, 127, 0, BUTTON_CROUCH, EAST);
	}
	EXPECT_GT(p.PlayerGetOrigin().x, -384.0f + 16.0f);
	EXPECT_NEAR(Speed(p), 80.0f, 0.01f) << "crouch speed";
	// releasing crouch under the slab keeps the player crouched
	Step(p, 0, 0, 0, EAST);
	EXPECT_TRUE(p.IsCrouching());
	EXPECT_EQ(p.GetBounds()[1].z, 38.0f);
	for (int i = 0; i < Ticks(3.0f) && p.IsCrouching(); i++) {
		Step(p, 127, 0, 0, EAST);
	}
	EXPECT_FALSE(p.IsCrouching());
	EXPECT_GT(p.PlayerGetOrigin().x, -256.0f + 16.0f) << "stood up only past the slab";
	EXPECT_EQ(p.GetBounds()[1].z, 74.0f);

	// walking standing into the slab's edge stops there
	auto tall = Player(LOW_CEILING + kuVec3(-96, 0, 0));
	for (int i = 0; i < Ticks(1.0f); i++) {
		Step(tall->phys, 127, 0, 0, EAST);
	}
	EXPECT_LE(tall->phys.PlayerGetOrigin().x, -384.0f - 16.0f + 0.5f);
}

TEST_P(PlayerMove, StairsUpAndDownAndTheBlockTooHigh) {
	auto ent = Player(kuVec3(64, STAIRS_Y, 0));
	kuPhysics_Player& p = ent->phys;
	bool steppedUp = false, steppedDown = false;
	float top = 0.0f;
	for (int i = 0; i < Ticks(3.5f); i++) {
		Step(p, 127, 0, 0, EAST);
		if (p.HasSteppedUp() && p.GetStepUp() > 0.0f) {
			steppedUp = true;
			EXPECT_LE(p.GetStepUp(), 16.0f + 0.01f);
		}
		if (p.HasSteppedUp() && p.GetStepUp() < 0.0f) {
			steppedDown = true;
		}
		top = std::max(top, p.PlayerGetOrigin().z);
		EXPECT_FALSE(p.HasJumped());
	}
	EXPECT_TRUE(steppedUp);
	EXPECT_TRUE(steppedDown);
	EXPECT_NEAR(top, 48.0f, REST);
	EXPECT_GT(p.PlayerGetOrigin().x, 448.0f);
	EXPECT_NEAR(p.PlayerGetOrigin().z, 0.0f, REST);

	auto blocked = Player(kuVec3(64, TALL_Y, 0));
	for (int i = 0; i < Ticks(1.0f); i++) {
		Step(blocked->phys, 127, 0, 0, EAST);
	}
	EXPECT_NEAR(blocked->phys.PlayerGetOrigin().x, 128.0f - 16.0f, 0.5f);
	EXPECT_NEAR(blocked->phys.PlayerGetOrigin().z, 0.0f, REST);
}

// Ticks on the map's stairs, block, ramps, ladder, low ceiling and pool against tools/move_world_model.py, which models
// the collision from the clip world's rules and the map's solids on its own: where the player is, whether it
// walks, stands on a slope too steep, climbs, steps up or down, crouches, stands in water or leaps out of it,
// after every tick.
TEST_P(PlayerMove, CollidingTicksAgreeWithTheIndependentModel) {
	const int C = BUTTON_CROUCH;
	const kuVec3 ladder = kuVec3(-1, 0, 0.7f) * (1.0f / std::sqrt(1.49f));  // looking at it and up
	struct {
		const char* name;
		kuVec3 start, facing;
		std::vector<step_t> steps;
	} rows[] = {
	    {"stairs up and down", kuVec3(64, STAIRS_Y, 0), EAST, {{127, 0, 0, EAST, Ticks(3.5f)}}},
	    {"diagonally up the stairs", kuVec3(64, STAIRS_Y - 40, 0), EAST, {{127, 64, 0, EAST, Ticks(2.0f)}}},
	    {"the block too high", kuVec3(64, TALL_Y, 0), EAST, {{127, 0, 0, EAST, Ticks(1.0f)}}},
	    // short of its crest, where the ground normal is the sum over the clip world's contact points
	    {"up the walkable ramp", kuVec3(64, RAMP_Y, 0), EAST, {{127, 0, 0, EAST, Ticks(1.5f)}}},
	    // until it slides back to the floor, where the ground normal is again the sum over the contact points
	    {"against the steep ramp", kuVec3(64, STEEP_Y, 0), EAST, {{127, 0, 0, EAST, Ticks(0.65f)}}},
	    {"crouched under the ceiling",
	     LOW_CEILING + kuVec3(-96, 0, 0),
	     EAST,
	     {{127, 0, C, EAST, Ticks(1.0f)}, {0, 0, 0, EAST, 1}, {127, 0, 0, EAST, Ticks(2.0f)}}},
	    {"standing into the ceiling", LOW_CEILING + kuVec3(-96, 0, 0), EAST, {{127, 0, 0, EAST, Ticks(1.0f)}}},
	    {"up the ladder, then hanging on it",
	     kuVec3(LADDER_X + 16.5f, 0, 0),
	     EAST,
	     {{127, 0, 0, ladder, Ticks(1.0f)}, {0, 0, 0, ladder, Ticks(1.0f)}}},
	    {"over the top of the ladder", kuVec3(LADDER_X + 16.5f, 0, 0), EAST, {{127, 0, 0, ladder, Ticks(2.5f)}}},
	    {"the leap out of the pool",
	     kuVec3(LEDGE_X - 16.0f - 6.0f, 0, 0),
	     WEST,
	     {{127, 0, 0, EAST, 1}, {0, 0, 0, EAST, Ticks(1.0f)}}},
	    {"wading to the ledge", kuVec3(700, 0, 0), EAST, {{127, 0, 0, EAST, Ticks(2.0f)}}},
	};
	auto toInt = [](const char* q, char** end) { return static_cast<int>(strtol(q, end, 10)); };
	int climbing = 0, steppedUp = 0, steppedDown = 0, steep = 0, leaps = 0, waist = 0, ducked = 0, inAir = 0;
	float highest = 0;
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		auto ent = Player(r.start, r.facing);
		kuPhysics_Player& p = ent->phys;
		const kuVec3 o = p.PlayerGetOrigin();
		std::string spec =
		    va("{\"hz\": %d, \"tick\": %d, \"origin\": [%.9g, %.9g, %.9g], \"steps\": [", hz, tick, o.x, o.y, o.z);
		for (size_t i = 0; i < r.steps.size(); i++) {
			const step_t& st = r.steps[i];
			spec += va("%s[%d, %d, %d, %.9g, %.9g, %.9g, %d]", i > 0 ? ", " : "", st.forward, st.right, st.buttons,
			           st.look.x, st.look.y, st.look.z, st.ticks);
		}
		spec += "]}";
		const std::string out =
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/move_world_model.py '" + spec + "'");
		std::vector<float> origin, velocity;
		std::vector<int> walking, ground, onLadder, water, crouched, stepped, waterjump;
		ASSERT_TRUE(kuPythonTool::Numbers<float>(out, "origin", strtof, origin)) << out;
		ASSERT_TRUE(kuPythonTool::Numbers<float>(out, "velocity", strtof, velocity)) << out;
		for (const auto& [key, list] : {std::pair<const char*, std::vector<int>*>{"walking", &walking},
		                                {"ground", &ground},
		                                {"ladder", &onLadder},
		                                {"water", &water},
		                                {"crouched", &crouched},
		                                {"stepped", &stepped},
		                                {"waterjump", &waterjump}}) {
			ASSERT_TRUE(kuPythonTool::Numbers<int>(out, key, toInt, *list)) << out;
		}
		size_t n = 0;
		for (const step_t& st : r.steps) {
			for (int i = 0; i < st.ticks; i++, n++) {
				Step(p, st.forward, st.right, st.buttons, st.look);
				ASSERT_LT(n, walking.size());
				const kuVec3 at = p.PlayerGetOrigin();
				const kuVec3 model(origin[3 * n], origin[3 * n + 1], origin[3 * n + 2]);
				const kuVec3 speed(velocity[3 * n], velocity[3 * n + 1], velocity[3 * n + 2]);
				const int flags = p.GetCurrentState().movementFlags;
				const std::string where = std::string("tick ") + std::to_string(n) + " game " + at.ToString(3) +
				                          " model " + model.ToString(3) + " velocity " +
				                          p.GetLinearVelocity().ToString(2) + " model " + speed.ToString(2);
				ASSERT_LT((at - model).Length(), 0.05f) << where;
				ASSERT_LT((p.GetLinearVelocity() - speed).Length(), 0.05f) << where;
				ASSERT_EQ(p.IsWalking() ? 1 : 0, walking[n]) << where;
				ASSERT_EQ(p.HasGroundPlane() ? 1 : 0, ground[n]) << where;
				ASSERT_EQ(p.OnLadder() ? 1 : 0, onLadder[n]) << where;
				ASSERT_EQ(p.GetWaterLevel(), water[n]) << where;
				ASSERT_EQ(p.IsCrouching() ? 1 : 0, crouched[n]) << where;
				ASSERT_EQ((flags & PMF_STEPPED_UP) ? 1 : (flags & PMF_STEPPED_DOWN) ? 2 : 0, stepped[n]) << where;
				ASSERT_EQ((flags & PMF_TIME_WATERJUMP) ? 1 : 0, waterjump[n]) << where;
				steppedUp += stepped[n] == 1;
				steppedDown += stepped[n] == 2;
				leaps += waterjump[n];
				waist += water[n] == WATERLEVEL_WAIST;
				ducked += crouched[n];
				inAir += ground[n] == 0;
				steep += ground[n] == 1 && walking[n] == 0;
				climbing += onLadder[n];
				highest = std::max(highest, at.z);
			}
		}
		EXPECT_EQ(n, walking.size());
	}
	// the rows met what they are about
	EXPECT_GT(steppedUp, 0);
	EXPECT_GT(steppedDown, 0);
	EXPECT_GT(leaps, 0);
	EXPECT_GT(waist, 0);
	EXPECT_GT(ducked, 0);
	EXPECT_GT(inAir, 0);
	EXPECT_GT(steep, 0);
	EXPECT_GT(climbing, 0);
	EXPECT_GT(highest, 192.0f) << "over the ladder";
}

TEST_P(PlayerMove, WalkableRampIsClimbedTheSteepOneIsNot) {
	auto ramp = Player(kuVec3(64, RAMP_Y, 0));
	for (int i = 0; i < Ticks(2.0f); i++) {
		Step(ramp->phys, 127, 0, 0, EAST);
	}
	EXPECT_NEAR(ramp->phys.PlayerGetOrigin().z, 96.0f, REST);
	EXPECT_TRUE(ramp->phys.IsWalking());

	auto steep = Player(kuVec3(64, STEEP_Y, 0));
	float top = 0.0f;
	bool steepSeen = false;
	for (int i = 0; i < Ticks(2.0f); i++) {
		Step(steep->phys, 127, 0, 0, EAST);
		top = std::max(top, steep->phys.PlayerGetOrigin().z);
		if (steep->phys.HasGroundPlane() && !steep->phys.IsWalking()) {
			steepSeen = true;
			EXPECT_LE(-steep->phys.GetLinearVelocity().z, 150.0f + GRAVITY * 0.001f * 17.0f);
		}
	}
	EXPECT_LT(top, 64.0f) << "never near the landing at 128";
	EXPECT_TRUE(steepSeen);
}

TEST_P(PlayerMove, HardLandingStartsTheLandingTimer) {
	// arriving at the floor faster than 200 after a tick without ground contacts
	const struct {
		float speed;
		bool timer;
	} rows[] = {{-400.0f, true}, {-150.0f, false}};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.speed);
		auto ent = Player(kuVec3(0, 0, 0));
		kuPhysics_Player& p = ent->phys;
		const kuVec3 rest = p.PlayerGetOrigin();
		p.SetOrigin(rest + kuVec3(0, 0, 200));
		Step(p, 0, 0, 0, EAST);  // a tick in the air: no contacts
		ASSERT_EQ(p.GetNumContacts(), 0);
		p.SetOrigin(rest + kuVec3(0, 0, 0.02f));  // within contact reach
		p.SetLinearVelocity(kuVec3(0, 0, row.speed));
		Step(p, 0, 0, 0, EAST);
		const playerPState_s& s = p.GetCurrentState();
		EXPECT_TRUE(p.IsWalking());
		EXPECT_EQ((s.movementFlags & PMF_TIME_LAND) != 0, row.timer);
		if (!row.timer) {
			continue;
		}
		const int first = gameLocal.time - gameLocal.previousTime;
		EXPECT_EQ(s.movementTime, 250 - first) << "counted down once in the same move";
		// while it runs no ladder is grabbed and knock-back does not start
		p.SetKnockBack(500);
		EXPECT_EQ(p.GetCurrentState().movementFlags & PMF_TIME_KNOCKBACK, 0);
		int ran = first;
		while (p.GetCurrentState().movementTime != 0) {
			Step(p, 0, 0, 0, EAST);
			ran += gameLocal.time - gameLocal.previousTime;
		}
		EXPECT_GE(ran, 250);
		EXPECT_LT(ran, 250 + 17);
		EXPECT_EQ(p.GetCurrentState().movementFlags & PMF_ALL_TIMES, 0);
	}
}

TEST_P(PlayerMove, LadderIsClimbedAtMostAtItsSpeed) {
	auto ent = Player(kuVec3(LADDER_X + 16.5f, 0, 0));
	kuPhysics_Player& p = ent->phys;
	const kuVec3 up = kuVec3(-1, 0, 0.7f) * (1.0f / std::sqrt(1.49f));  // looking at it and up
	bool climbing = false;
	for (int i = 0; i < Ticks(1.0f); i++) {
		Step(p, 127, 0, 0, up);
		climbing = climbing || p.OnLadder();
		EXPECT_LE(p.GetLinearVelocity().z, 100.0f + 0.01f);
	}
	EXPECT_TRUE(climbing);
	EXPECT_GT(p.PlayerGetOrigin().z, 50.0f);
	EXPECT_LT(p.PlayerGetOrigin().z, 101.0f);
	// no input: gravity brakes the climb and the player then hangs still
	for (int i = 0; i < Ticks(0.5f); i++) {
		Step(p, 0, 0, 0, up);
		EXPECT_TRUE(p.OnLadder());
	}
	const float hang = p.PlayerGetOrigin().z;
	for (int i = 0; i < Ticks(0.5f); i++) {
		Step(p, 0, 0, 0, up);
		EXPECT_TRUE(p.OnLadder());
	}
	EXPECT_NEAR(p.PlayerGetOrigin().z, hang, 0.01f);
}

TEST_P(PlayerMove, WaistDeepFacingTheLedgeLeapsOut) {
	// a little way off the ledge's face, within the 30 units the leap looks ahead
	auto ent = Player(kuVec3(LEDGE_X - 16.0f - 6.0f, 0, 0), WEST);
	kuPhysics_Player& p = ent->phys;
	EXPECT_EQ(p.GetWaterLevel(), WATERLEVEL_WAIST);
	EXPECT_EQ(p.GetWaterType() & CONTENTS_WATER, CONTENTS_WATER);
	Step(p, 127, 0, 0, EAST);
	const playerPState_s& s = p.GetCurrentState();
	EXPECT_NE(s.movementFlags & PMF_TIME_WATERJUMP, 0);
	EXPECT_GT(s.movementTime, 2000 - 20);
	bool onLedge = false;
	for (int i = 0; i < Ticks(1.0f) && !onLedge; i++) {
		Step(p, 0, 0, 0, EAST);
		onLedge = p.IsWalking() && std::fabs(p.PlayerGetOrigin().z - 18.0f) < REST;
	}
	EXPECT_TRUE(onLedge) << "at " << p.PlayerGetOrigin().ToString(1);
	EXPECT_GT(p.PlayerGetOrigin().x, LEDGE_X);
	EXPECT_EQ(p.GetWaterLevel(), WATERLEVEL_NONE);
	EXPECT_EQ(p.GetCurrentState().movementFlags & PMF_TIME_WATERJUMP, 0) << "the ground ends the leap";

	// waist deep without input, the player sinks at no more than 60
	auto swimmer = Player(kuVec3(768, 0, 9), WEST);
	int ticks = 0;
	while (swimmer->phys.PlayerGetOrigin().z > REST && ticks < Ticks(2.0f)) {
		Step(swimmer->phys, 0, 0, 0, WEST);
		EXPECT_EQ(swimmer->phys.GetWaterLevel(), WATERLEVEL_WAIST);
		EXPECT_GE(swimmer->phys.GetLinearVelocity().z, -60.01f);
		ticks++;
	}
	EXPECT_GT(ticks, Ticks(0.1f));
}

TEST_P(PlayerMove, NoclipGoesThroughWallsAndSpectatorsIgnoreVerticalInput) {
	auto ghost = Player(kuVec3(64, TALL_Y, 0));
	ghost->phys.SetSpeed(200.0f, 80.0f);
	ghost->phys.SetMovementType(PM_NOCLIP);
	for (int i = 0; i < Ticks(1.0f); i++) {
		Step(ghost->phys, 127, 0, 0, EAST);
	}
	EXPECT_GT(ghost->phys.PlayerGetOrigin().x, 200.0f) << "through the block";
	EXPECT_NEAR(ghost->phys.PlayerGetOrigin().z, 0.0f, REST);
	// an impulse does nothing in noclip
	const kuVec3 v = ghost->phys.GetLinearVelocity();
	ghost->phys.ApplyImpulse(0, vec3_origin, kuVec3(0, 0, 5000));
	EXPECT_EQ(ghost->phys.GetLinearVelocity(), v);

	auto spectator = Player(kuVec3(0, 0, 200));
	spectator->phys.SetSpeed(450.0f, 80.0f);
	spectator->phys.SetMovementType(PM_SPECTATOR);
	spectator->phys.SetLinearVelocity(vec3_origin);
	const float height = spectator->phys.PlayerGetOrigin().z;
	for (int i = 0; i < Ticks(0.5f); i++) {
		Step(spectator->phys, 127, 0, BUTTON_JUMP, EAST);
	}
	EXPECT_FLOAT_EQ(spectator->phys.PlayerGetOrigin().z, height) << "no gravity, no climbing";
	EXPECT_GT(spectator->phys.PlayerGetOrigin().x, 50.0f);

	auto frozen = Player(kuVec3(0, 64, 100));
	frozen->phys.SetMovementType(PM_FREEZE);
	const kuVec3 held = frozen->phys.PlayerGetOrigin();
	for (int i = 0; i < 10; i++) {
		Step(frozen->phys, 127, 0, 0, EAST);
	}
	EXPECT_EQ(frozen->phys.PlayerGetOrigin(), held);
}

TEST_P(PlayerMove, WalkOverTheMapReachesItsWaypoints) {
	// up the stairs and down, across the hall to the ladder, up it and down again, then through the pool
	// and out of the water onto the ledge
	auto ent = Player(kuVec3(64, STAIRS_Y, 0));
	kuPhysics_Player& p = ent->phys;
	enum mode_t { WALK, CLIMB, DESCEND };
	const kuVec3 atLadder = kuVec3(-1, 0, 0.7f) * (1.0f / std::sqrt(1.49f));
	const struct {
		kuVec3 target;
		float tolerance;
		mode_t mode;
	} waypoints[] = {
	    {kuVec3(300, STAIRS_Y, 48), 24.0f, WALK},       // the landing
	    {kuVec3(520, STAIRS_Y, 0), 24.0f, WALK},        // down again
	    {kuVec3(520, 0, 0), 24.0f, WALK},               // into the middle
	    {kuVec3(LADDER_X + 17, 0, 0), 8.0f, WALK},      // at the foot of the ladder
	    {kuVec3(LADDER_X + 17, 0, 120), 24.0f, CLIMB},  // up it
	    {kuVec3(LADDER_X + 17, 0, 0), 24.0f, DESCEND},  // down again, backwards
	    {kuVec3(700, 0, 0), 24.0f, WALK},               // into the pool
	    {kuVec3(LEDGE_X + 48, 0, 18), 24.0f, WALK},     // out of the water onto the ledge
	};
	for (const auto& w : waypoints) {
		SCOPED_TRACE(w.target.ToString(0));
		bool reached = false;
		for (int i = 0; i < Ticks(12.0f) && !reached; i++) {
			kuVec3 flat = w.target - p.PlayerGetOrigin();
			flat.z = 0.0f;
			flat.Normalize();
			switch (w.mode) {
				case WALK:
					Step(p, 127, 0, 0, flat);
					break;
				case CLIMB:
					Step(p, 127, 0, 0, atLadder);
					break;
				case DESCEND:
					Step(p, -127, 0, 0, atLadder);
					break;
			}
			reached = (w.target - p.PlayerGetOrigin()).Length() < w.tolerance;
		}
		EXPECT_TRUE(reached) << "at " << p.PlayerGetOrigin().ToString(1);
	}
	EXPECT_EQ(p.GetWaterLevel(), WATERLEVEL_NONE);
}

TEST_P(PlayerMove, OutsideTheWorldIsOnlyWarnedAbout) {
	auto ent = Player(kuVec3(5000, 0, 0));
	kuPhysics_Player& p = ent->phys;
	p.SetMovementType(PM_NOCLIP);
	EXPECT_EQ(Error([&] {
		          for (int i = 0; i < 3; i++) {
			          Step(p, 127, 0, 0, EAST);
		          }
	          }),
	          "<no error>");
	EXPECT_GT(p.PlayerGetOrigin().x, 5000.0f) << "it keeps moving";
}

TEST_P(PlayerMove, RidesTheLiftWhenItMoves) {
	const kuVec3 liftOrigin(1184, 0, 0);
	auto lift = std::make_unique<kuMoveLift>();
	gameLocal.RegisterEntity(lift.get(), -1, kuDict());
	lift->SetPhysics(&lift->mover);
	kuClipModel* model = new kuClipModel("lift1");
	ASSERT_EQ(model->GetBounds()[1].z - model->GetBounds()[0].z, 8.0f) << "the map's platform";
	lift->mover.SetClipModel(model, 1.0f);
	lift->mover.SetContents(CONTENTS_SOLID);
	lift->mover.SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
	lift->mover.SetPusher(0);
	lift->mover.SetOrigin(liftOrigin);
	const float top = liftOrigin.z + model->GetBounds()[1].z;

	// walk onto the platform from the west and stand there
	auto ent = Player(liftOrigin + kuVec3(-96, 0, 0));
	kuPhysics_Player& p = ent->phys;
	for (int i = 0; i < Ticks(3.0f) && p.PlayerGetOrigin().x < liftOrigin.x; i++) {
		Step(p, 127, 0, 0, EAST);
	}
	for (int i = 0; i < Ticks(0.5f); i++) {
		Step(p, 0, 0, 0, EAST);
	}
	ASSERT_NEAR(p.PlayerGetOrigin().z, top, REST) << "on the platform at " << p.PlayerGetOrigin().ToString(1);
	EXPECT_EQ(p.GetGroundEntity(), lift.get());

	// the lift rises 96 at 120 a second; the player rides it up without input
	lift->mover.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, gameLocal.time, 800, liftOrigin, kuVec3(0, 0, 120),
	                                   vec3_origin);
	for (int i = 0; i < Ticks(1.2f); i++) {
		const int step = NextTick();
		lift->RunPhysics();
		p.SetPlayerInput(usercmd_t{}, EAST);
		p.Evaluate(step, gameLocal.time);
		EXPECT_GE(p.PlayerGetOrigin().z, lift->mover.GetOrigin().z + top - liftOrigin.z - REST - 0.5f) << i;
	}
	EXPECT_NEAR(lift->mover.GetOrigin().z, liftOrigin.z + 96.0f, 0.01f);
	EXPECT_NEAR(p.PlayerGetOrigin().z, top + 96.0f, REST + 0.5f);
	EXPECT_NEAR(p.PlayerGetOrigin().x, liftOrigin.x, 32.0f) << "still on it";
}

// The same input script through the game and through the independent model of the movement over a flat
// floor (tools/move_player_model.py); they agree tick by tick until the model's run ends before a landing:
// velocities, walking, crouching and the movement timer with its landing and knock-back bits.
TEST_P(PlayerMove, TicksAgreeWithTheIndependentModel) {
	const kuVec3 up = kuVec3(0.8f, 0, 0.6f);
	const kuVec3 pool(POOL_X0 + 24.0f, 0, 0);
	const struct {
		const char* name;
		kuVec3 start;
		pmtype_t type;
		float speed;
		bool slick;
		std::vector<step_t> steps;
		float jump = 48.0f;
		int knockback = 0;     // ms of knock-back started before the first step
		float landing = 0.0f;  // falling this fast onto the floor after a tick off it
		float depth = 0.0f;    // of the water the player wades in
	} rows[] = {
	    {"straight to the top speed and stopping",
	     kuVec3(0, 0, 0),
	     PM_NORMAL,
	     140,
	     false,
	     {{127, 0, 0, EAST, 40}, {0, 0, 0, EAST, 20}}},
	    {"diagonal", kuVec3(0, 0, 0), PM_NORMAL, 140, false, {{127, 127, 0, EAST, 40}}},
	    {"back and half right, turning",
	     kuVec3(0, 0, 0),
	     PM_NORMAL,
	     140,
	     false,
	     {{-127, 64, 0, EAST, 20}, {-127, 64, 0, kuVec3(0.6f, 0.8f, 0), 20}}},
	    {"slick floor", SLICK, PM_NORMAL, 140, true, {{127, 0, 0, EAST, 30}, {0, 0, 0, EAST, 20}}},
	    {"held jump", kuVec3(0, 0, 0), PM_NORMAL, 140, false, {{0, 0, BUTTON_JUMP, EAST, 120}}},
	    {"running jump",
	     kuVec3(0, 0, 0),
	     PM_NORMAL,
	     140,
	     false,
	     {{127, 0, 0, EAST, 20}, {127, 0, BUTTON_JUMP, EAST, 120}}},
	    {"noclip climbing", kuVec3(0, 0, 0), PM_NOCLIP, 200, false, {{127, 0, BUTTON_JUMP, up, 40}, {0, 0, 0, up, 20}}},
	    {"spectating",
	     kuVec3(0, 0, 0),
	     PM_SPECTATOR,
	     450,
	     false,
	     {{127, -127, BUTTON_JUMP, EAST, 40}, {0, 0, 0, EAST, 20}}},
	    {"crouched walk, then standing",
	     kuVec3(0, 0, 0),
	     PM_NORMAL,
	     140,
	     false,
	     {{127, 0, BUTTON_CROUCH, EAST, 40}, {127, 0, 0, EAST, 30}}},
	    {"crouched with jump held, then jumping on standing",
	     kuVec3(0, 0, 0),
	     PM_NORMAL,
	     140,
	     false,
	     {{0, 0, BUTTON_JUMP | BUTTON_CROUCH, EAST, 20}, {0, 0, BUTTON_JUMP, EAST, 120}}},
	    {"crouching in the air",
	     kuVec3(0, 0, 0),
	     PM_NORMAL,
	     140,
	     false,
	     {{127, 0, BUTTON_JUMP, EAST, 10}, {127, 0, BUTTON_CROUCH, EAST, 60}}},
	    {"a higher jump", kuVec3(0, 0, 0), PM_NORMAL, 140, false, {{0, 0, BUTTON_JUMP, EAST, 120}}, 80.0f},
	    {"knock-back until its timer runs out",
	     kuVec3(0, 0, 0),
	     PM_NORMAL,
	     140,
	     false,
	     {{127, 0, 0, EAST, 30}, {0, 0, 0, EAST, 20}},
	     48.0f,
	     300},
	    {"hard landing", kuVec3(0, 0, 0), PM_NORMAL, 140, false, {{0, 0, 0, EAST, 24}}, 48.0f, 0, 300.0f},
	    {"soft landing", kuVec3(0, 0, 0), PM_NORMAL, 140, false, {{0, 0, 0, EAST, 24}}, 48.0f, 0, 150.0f},
	    {"wading", pool, PM_NORMAL, 140, false, {{127, 0, 0, EAST, 40}}, 48.0f, 0, 0.0f, 48.0f},
	    {"wading diagonally, crouched",
	     pool,
	     PM_NORMAL,
	     140,
	     false,
	     {{127, -127, BUTTON_CROUCH, EAST, 30}},
	     48.0f,
	     0,
	     0.0f,
	     48.0f},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		auto ent = Player(row.start);
		kuPhysics_Player& p = ent->phys;
		p.SetSpeed(row.speed, 80.0f);
		p.SetMaxJumpHeight(row.jump);
		p.SetMovementType(row.type);
		if (row.type == PM_SPECTATOR) {
			p.SetOrigin(p.PlayerGetOrigin() + kuVec3(0, 0, 200));
		}
		if (row.knockback > 0) {
			p.SetKnockBack(row.knockback);
		}
		if (row.landing > 0.0f) {
			// a tick well off the floor leaves no ground contacts behind; then back, falling
			const kuVec3 rest = p.PlayerGetOrigin();
			p.SetOrigin(rest + kuVec3(0, 0, 8));
			Step(p, 0, 0, 0, EAST);
			p.SetOrigin(rest);
			p.SetLinearVelocity(kuVec3(0, 0, -row.landing));
		}
		if (row.depth > 0.0f) {
			// the water has no gravity: the player sinks onto the floor
			for (int i = 0; i < 120 && !p.IsWalking(); i++) {
				Step(p, 0, 0, 0, EAST);
			}
			ASSERT_TRUE(p.IsWalking());
			ASSERT_EQ(p.GetWaterLevel(), WATERLEVEL_WAIST);
			p.SetLinearVelocity(vec3_origin);
		}

		model_t m;
		RunModel(va("\"type\": %d, \"slick\": %s, \"walk\": %g, \"crouch\": 80, \"jump\": %g, \"knockback\": %d, "
		            "\"depth\": %g, \"had\": %s, \"velocity\": [0, 0, %g]",
		            static_cast<int>(row.type), row.slick ? "true" : "false", row.speed, row.jump, row.knockback,
		            row.depth, row.landing > 0.0f ? "false" : "true", -row.landing),
		         row.steps, m);
		if (HasFatalFailure()) {
			return;
		}
		const std::vector<int>& walking = m.walking;
		const std::vector<float>& velocity = m.velocity;

		size_t n = 0;
		for (const step_t& st : row.steps) {
			for (int k = 0; k < st.ticks && n < walking.size(); k++, n++) {
				Step(p, st.forward, st.right, st.buttons, st.look);
				const kuVec3& v = p.GetLinearVelocity();
				for (int c = 0; c < 3; c++) {
					ASSERT_NEAR(v[c], velocity[n * 3 + c], 0.05f) << "tick " << n << " component " << c;
				}
				if (row.type == PM_NORMAL) {
					const playerPState_s& state = p.GetCurrentState();
					ASSERT_EQ(p.IsWalking() ? 1 : 0, walking[n]) << "tick " << n;
					ASSERT_EQ(p.IsCrouching() ? 1 : 0, m.crouched[n]) << "tick " << n;
					ASSERT_EQ(state.movementTime, m.timer[n]) << "tick " << n;
					ASSERT_EQ((state.movementFlags & PMF_TIME_LAND) != 0 ? 1 : 0, m.landing[n]) << "tick " << n;
					ASSERT_EQ((state.movementFlags & PMF_TIME_KNOCKBACK) != 0 ? 1 : 0, m.knockback[n]) << "tick " << n;
				}
			}
		}
	}
}

// On the ladder, in the air and pressed against it, the game and the model agree too.
TEST_P(PlayerMove, LadderTicksAgreeWithTheIndependentModel) {
	const kuVec3 atLadder = kuVec3(-1, 0, 0.7f) * (1.0f / std::sqrt(1.49f));
	const kuVec3 level(-1, 0, 0);
	const struct {
		const char* name;
		std::vector<step_t> steps;
	} rows[] = {
	    {"climbing, then hanging", {{127, 0, 0, atLadder, 30}, {0, 0, 0, atLadder, 20}}},
	    {"looking level, sideways", {{0, 127, 0, level, 20}, {0, -127, 0, level, 20}}},
	    {"down, then up by the jump button", {{-127, 0, 0, atLadder, 15}, {0, 0, BUTTON_JUMP, level, 20}}},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		auto ent = Player(kuVec3(LADDER_X + 16.5f, 0, 0));
		kuPhysics_Player& p = ent->phys;
		p.SetOrigin(kuVec3(LADDER_X + 16.5f, 0, 60));
		p.SetLinearVelocity(vec3_origin);
		model_t m;
		RunModel("\"ladder\": [1, 0, 0]", row.steps, m);
		if (HasFatalFailure()) {
			return;
		}
		const std::vector<int>& walking = m.walking;
		const std::vector<float>& velocity = m.velocity;
		size_t n = 0;
		for (const step_t& st : row.steps) {
			for (int k = 0; k < st.ticks && n < walking.size(); k++, n++) {
				Step(p, st.forward, st.right, st.buttons, st.look);
				ASSERT_TRUE(p.OnLadder()) << "tick " << n;
				const kuVec3& v = p.GetLinearVelocity();
				for (int c = 0; c < 3; c++) {
					ASSERT_NEAR(v[c], velocity[n * 3 + c], 0.05f) << "tick " << n << " component " << c;
				}
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(TickRates, PlayerMove, testing::Values(60, 120),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

}  // namespace
