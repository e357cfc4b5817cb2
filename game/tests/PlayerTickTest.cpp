// A scripted player on the movement map, commands from a table and no wall
// clock: speed and stamina running, walking, crouching and climbing; the legs
// and turn flags; eye height; the clip model; the script's conditions; the
// distance a second of input covers; impulses once per sequence and the map
// restriction; view-angle limits in no-clip, on a mounted object, dead and in
// a cinematic; and no-clip flight.

#include <gtest/gtest.h>

#include <cmath>

#include "game/Misc.h"
#include "game/Weapon.h"
#include "game/tests/support/MoveGame.h"

namespace {

using namespace kuMoveGame;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyMoveGameFiles));

class PlayerTickTest : public GameTest {
protected:
	float HorizontalSpeed() {
		const kuVec3 v = Phys().GetLinearVelocity();
		return std::sqrt(v.x * v.x + v.y * v.y);
	}
};

TEST_F(PlayerTickTest, OneSecondOfInputCoversTheSpeedOfItsGait) {
	const struct {
		const char* gait;
		int buttons;
		float speed;
	} rows[] = {
	    {"walking", 0, 140.0f},
	    {"running", BUTTON_RUN, 220.0f},
	    {"crouching", BUTTON_CROUCH, 80.0f},
	    // the crouch button takes the run away
	    {"running crouched", BUTTON_RUN | BUTTON_CROUCH, 80.0f},
	};
	// running never tires here
	cvarSystem->SetCVarFloat("pm_stamina", 0.0f);
	for (const auto& row : rows) {
		SCOPED_TRACE(row.gait);
		Place(kuVec3(-200, -96, 0));
		const kuVec3 start = Phys().GetOrigin();
		Move(127, 0, row.buttons);
		Run(Ticks(1.0f));
		// the first tenth of a second accelerates
		const float first = Phys().GetOrigin().x - start.x;
		EXPECT_LT(first, row.speed);
		EXPECT_GT(first, row.speed * 0.8f);
		EXPECT_NEAR(HorizontalSpeed(), row.speed, 1.0f);
		// then the speed's distance in each second of the game's clock
		const float from = Phys().GetOrigin().x;
		const int t0 = gameLocal.time;
		while (gameLocal.time - t0 < 1000) {
			Run(1);
		}
		const float seconds = static_cast<float>(gameLocal.time - t0) * 0.001f;
		EXPECT_NEAR(Phys().GetOrigin().x - from, row.speed * seconds, 1.0f);
		EXPECT_NEAR(Phys().GetOrigin().y, start.y, 0.01f);
		Move(0, 0, 0);
		Run(30);
	}
}

TEST_F(PlayerTickTest, RunningSpendsStaminaAndRestRecoversIt) {
	// 24 s of stamina with a threshold of 45: at once below it, so the run blends towards the walk
	ASSERT_FLOAT_EQ(Player()->stamina, 24.0f);
	Place(kuVec3(0, -96, 0));
	Move(127, 0, BUTTON_RUN);
	Run(Ticks(1.0f));
	EXPECT_NEAR(Player()->stamina, 23.0f, 0.05f);
	const float frac = Player()->stamina / 45.0f;
	EXPECT_NEAR(Player()->bobFrac, frac, 0.01f);
	EXPECT_NEAR(HorizontalSpeed(), 140.0f * (1.0f - frac) + 220.0f * frac, 1.0f);
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_RUN)) << "below the threshold";

	// standing: 0.75 a second, a quarter more for standing still
	const float before = Player()->stamina;
	Move(0, 0, 0);
	Run(Ticks(1.0f));
	EXPECT_NEAR(Player()->stamina - before, 0.75f * 1.25f, 0.02f);
	EXPECT_EQ(Player()->bobFrac, 0.0f);

	// walking recovers without the quarter, and never above the maximum
	Player()->stamina = 10.0f;
	const float walked = Player()->stamina;
	Move(127, 0, 0);
	Run(Ticks(1.0f));
	EXPECT_NEAR(Player()->stamina - walked, 0.75f, 0.02f);
	Player()->stamina = 23.99f;
	Run(Ticks(1.0f));
	EXPECT_FLOAT_EQ(Player()->stamina, 24.0f);

	// no stamina at all with a threshold this small gives the walk
	cvarSystem->SetCVarFloat("pm_staminathreshold", 0.00005f);
	Player()->stamina = 0.0f;
	Move(127, 0, BUTTON_RUN);
	Run(Ticks(0.5f));
	EXPECT_EQ(Player()->bobFrac, 0.0f);
	EXPECT_NEAR(HorizontalSpeed(), 140.0f, 1.0f);

	// a stamina of 0 means running never tires
	cvarSystem->SetCVarFloat("pm_stamina", 0.0f);
	Run(Ticks(0.5f));
	EXPECT_EQ(Player()->bobFrac, 1.0f);
	EXPECT_NEAR(HorizontalSpeed(), 220.0f, 1.0f);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_RUN));
}

TEST_F(PlayerTickTest, TheLadderIsClimbedAtWalkingSpeedWithoutSpendingStamina) {
	// in front of the ladder face, looking at it
	Place(kuVec3(kuMoveMap::LADDER_X + 20.0f, 0, 0));
	Turn(0, 180);
	Run(1);
	const float stamina = Player()->stamina;
	const float startZ = Phys().GetOrigin().z;
	Move(127, 0, BUTTON_RUN);
	Run(Ticks(0.5f));
	EXPECT_TRUE(Phys().OnLadder());
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_ONLADDER));
	EXPECT_GT(Phys().GetOrigin().z, startZ + 20.0f) << "climbing";
	EXPECT_EQ(Player()->bobFrac, 0.0f) << "no run on a ladder";
	EXPECT_GE(Player()->stamina, stamina) << "no stamina spent on a ladder";
}

TEST_F(PlayerTickTest, CrouchingLowersTheEyeAtTheCrouchRate) {
	EXPECT_FLOAT_EQ(Player()->EyeHeight(), 68.0f);
	Move(0, 0, BUTTON_CROUCH);
	Run(1);
	// 68 * 0.87 + 32 * 0.13
	EXPECT_NEAR(Player()->EyeHeight(), 63.32f, 0.01f);
	Run(60);
	EXPECT_NEAR(Player()->EyeHeight(), 32.0f, 0.01f);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_CROUCH));
	Move(0, 0, 0);
	Run(60);
	EXPECT_NEAR(Player()->EyeHeight(), 68.0f, 0.01f);
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_CROUCH));

	// dead: down to 10
	Player()->health = 0;
	Run(90);
	EXPECT_NEAR(Player()->EyeHeight(), 10.0f, 0.01f);
	EXPECT_EQ(Phys().GetContents(), kuPlayer::CONTENTS_CORPSE_AND_MONSTERCLIP);
	EXPECT_EQ(Phys().GetClipMask(), kuPlayer::MASK_DEAD_MOVE);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_DEAD));
}

TEST_F(PlayerTickTest, TheClipModelFollowsThePlayersState) {
	const kuVec3 origin = Phys().GetOrigin();
	EXPECT_EQ(Phys().GetBounds(), kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 74)));
	EXPECT_EQ(Phys().GetContents(), CONTENTS_BODY);
	EXPECT_EQ(Phys().GetClipMask(), kuPlayer::MASK_PLAYER_MOVE);

	Player()->spectating = true;
	Player()->SetClipModel();
	EXPECT_EQ(Phys().GetBounds(), kuBounds(kuVec3(-16, -16, -16), kuVec3(16, 16, 16)));
	EXPECT_EQ(Phys().GetOrigin(), origin) << "installing keeps the origin";
	EXPECT_EQ(Phys().GetClipModel()->GetOrigin(), origin);

	Player()->spectating = false;
	cvarSystem->SetCVarBool("pm_usecylinder", true);
	Player()->SetClipModel();
	const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(Phys().GetClipModel()->GetTraceModelHandle());
	ASSERT_NE(trm, nullptr);
	EXPECT_EQ(trm->type, TRMSHAPE_CYLINDER);
	EXPECT_EQ(trm->numVerts, 16) << "eight sides";
	EXPECT_EQ(Phys().GetOrigin(), origin);
}

TEST_F(PlayerTickTest, ConditionsFollowTheMovesOnTheGround) {
	const struct {
		const char* what;
		int forward;
		int right;
		bool fwd, back, left, right_;
	} rows[] = {
	    {"forward", 127, 0, true, false, false, false}, {"backward", -127, 0, false, true, false, false},
	    {"left", 0, -127, false, false, true, false},   {"right", 0, 127, false, false, false, true},
	    {"standing", 0, 0, false, false, false, false},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		Place(kuVec3(0, -96, 0));
		Move(row.forward, row.right, 0);
		Run(10);
		EXPECT_EQ(Player()->GetScriptBool(kuPlayer::AI_FORWARD), row.fwd);
		EXPECT_EQ(Player()->GetScriptBool(kuPlayer::AI_BACKWARD), row.back);
		EXPECT_EQ(Player()->GetScriptBool(kuPlayer::AI_STRAFE_LEFT), row.left);
		EXPECT_EQ(Player()->GetScriptBool(kuPlayer::AI_STRAFE_RIGHT), row.right_);
		EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_ONGROUND));
		Move(0, 0, 0);
	}
	// an influence stops them all
	Move(127, 0, 0);
	Run(10);
	Player()->SetInfluenceLevel(1);
	Run(1);
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_FORWARD));
}

TEST_F(PlayerTickTest, AJumpLeavesTheGroundAndIsLogged) {
	const int logged = Player()->currentLoggedAccel;
	Move(0, 0, BUTTON_JUMP);
	Run(1);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_JUMP));
	EXPECT_EQ(Player()->currentLoggedAccel, logged + 1);
	const auto& entry = Player()->loggedAccel[logged & (kuPlayer::NUM_LOGGED_ACCELS - 1)];
	EXPECT_EQ(entry.dir, kuVec3(0, 0, 200));
	EXPECT_EQ(entry.time, gameLocal.time);
	Run(2);
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_ONGROUND));
	// a change of moves is logged as its difference
	Move(50, -20, 0);
	Run(1);
	const auto& fwd = Player()->loggedAccel[(Player()->currentLoggedAccel - 2) & 15];
	const auto& side = Player()->loggedAccel[(Player()->currentLoggedAccel - 1) & 15];
	EXPECT_EQ(fwd.dir, kuVec3(50, 0, 0));
	EXPECT_EQ(side.dir, kuVec3(0, -20, 0));
}

TEST_F(PlayerTickTest, TheLegsTurnWhenTheViewTurnsTooFarStandingStill) {
	Move(0, 0, 0);
	Run(2);
	// a small turn: the legs stay where they pointed, behind the view
	Turn(0, 20);
	Run(1);
	EXPECT_NEAR(Player()->idealLegsYaw, -20.0f, 0.01f);
	EXPECT_NEAR(Player()->legsYaw, -20.0f, 0.01f);
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_TURN_LEFT));
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_TURN_RIGHT));
	// past 45 degrees the legs step round
	Turn(0, 30);
	Run(1);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_TURN_RIGHT));
	EXPECT_EQ(Player()->idealLegsYaw, 0.0f);
	// and blend round from -50
	EXPECT_NEAR(Player()->legsYaw, -45.0f, 0.01f);
	Run(1);
	EXPECT_NEAR(Player()->legsYaw, -40.5f, 0.01f);
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_TURN_RIGHT));
	Turn(0, -100);
	Run(1);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_TURN_LEFT));

	// walking backwards and to the right points the legs along the move
	Move(-100, 100, 0);
	Run(1);
	EXPECT_NEAR(Player()->idealLegsYaw, 45.0f, 0.01f);
	EXPECT_TRUE(Player()->legsForward) << "only crouching keeps the legs back";
}

TEST_F(PlayerTickTest, AnImpulseIsPerformedOncePerSequenceAndNotOnRestrictedMaps) {
	Impulse(5);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 5);
	// the same sequence again does nothing
	Player()->idealWeapon = -1;
	Run(3);
	EXPECT_EQ(Player()->idealWeapon.Get(), -1);
	Impulse(27);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 18);
	Impulse(19);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 3) << "the PDA's slot";
	Impulse(13);
	Run(1);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_RELOAD));

	const kuStr mapName = gameLocal.mapFileName;
	gameLocal.mapFileName = "maps/game/vori_ruvo1_test.map";
	for (const int impulse : {0, 7, 12, 28, 31}) {
		Player()->idealWeapon = -1;
		Impulse(impulse);
		Run(1);
		EXPECT_EQ(Player()->idealWeapon.Get(), -1) << impulse;
	}
	Impulse(27);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 18) << "not restricted";
	// case matters
	gameLocal.mapFileName = "maps/game/VORI_RUVO1.map";
	Impulse(2);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 2);
	gameLocal.mapFileName = mapName;
}

TEST_F(PlayerTickTest, TheFirstTickAfterStartUpDropsAStaleImpulse) {
	// a restart leaves the game starting up; its first tick takes the command's sequence as performed
	cmd.impulse = 5;
	cmd.impulseSequence = 40;
	Player()->spawnAnglesSet = false;
	Player()->lastImpulseSequence = 7;
	Player()->idealWeapon = -1;
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), -1);
	EXPECT_EQ(Player()->lastImpulseSequence, 40);
}

TEST_F(PlayerTickTest, TheButtonMaskHoldsAButtonOffUntilItIsReleased) {
	Player()->buttonMask = BUTTON_ATTACK;
	Move(0, 0, BUTTON_ATTACK | BUTTON_RUN);
	Run(3);
	EXPECT_EQ(Player()->usercmd.buttons, BUTTON_RUN);
	Move(0, 0, 0);
	Run(1);
	EXPECT_EQ(Player()->buttonMask, 0);
	Move(0, 0, BUTTON_ATTACK);
	Run(1);
	EXPECT_EQ(Player()->usercmd.buttons, BUTTON_ATTACK);
}

TEST_F(PlayerTickTest, ViewAnglesFollowTheCommandWithinTheirLimits) {
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.yaw, 0.0f, 0.01f) << "the start's angle";
	Turn(0, 30);
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.yaw, 30.0f, 0.01f);
	EXPECT_NEAR(Player()->viewAxis[0].ToYaw(), 30.0f, 0.01f) << "the body turns with the view";

	// pitch limits from the variables, but always +-89 in no-clip
	cvarSystem->SetCVarFloat("pm_minviewpitch", -30.0f);
	cvarSystem->SetCVarFloat("pm_maxviewpitch", 20.0f);
	Turn(60, 0);
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.pitch, 20.0f, 0.01f);
	Turn(-150, 0);
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.pitch, -30.0f, 0.01f);
	Player()->noclip = true;
	Turn(-150, 0);
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.pitch, -89.0f, 0.01f);
	Turn(250, 0);
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.pitch, 89.0f, 0.01f);
	Player()->noclip = false;

	// a cinematic holds the view whatever the command says
	Player()->SetViewAngles(kuAngles(0, 10, 0));
	gameLocal.inCinematic = true;
	Turn(10, 40);
	Run(2);
	EXPECT_NEAR(Player()->viewAngles.yaw, 10.0f, 0.01f);
	gameLocal.inCinematic = false;
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.yaw, 10.0f, 0.01f) << "and picks up from there";
	EXPECT_NEAR(Player()->viewAngles.pitch, 0.0f, 0.01f);
}

TEST_F(PlayerTickTest, AMountedObjectLimitsTheViewToItsArc) {
	kuDict args;
	args.Set("classname", "func_mountedobject");
	kuEntity* ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	auto* mount = static_cast<kuFuncMountedObject*>(ent);
	// facing 180 with 10 degrees each side: yaw minimum 170, maximum -170
	mount->GetPhysics()->SetAxis(kuAngles(0, 180, 0).ToMat3());
	mount->harc = 10;
	mount->varc = 20;
	int yawMin = 0;
	int yawMax = 0;
	int pitch = 0;
	mount->GetAngleRestrictions(yawMin, yawMax, pitch);
	EXPECT_EQ(yawMin, 170);
	EXPECT_EQ(yawMax, -170);
	EXPECT_EQ(pitch, 20);

	Player()->mountedObject = mount;
	const struct {
		float yaw;
		float pitch;
		float expectYaw;
		float expectPitch;
	} rows[] = {
	    {175, 0, 175, 0}, {160, 0, 170, 0}, {-175, 0, -175, 0}, {-160, 30, -170, 20}, {180, -40, 180, -20},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.yaw);
		Player()->SetViewAngles(kuAngles(row.pitch, row.yaw, 0));
		Run(1);
		EXPECT_NEAR(Player()->viewAngles.yaw, row.expectYaw, 0.01f);
		EXPECT_NEAR(Player()->viewAngles.pitch, row.expectPitch, 0.01f);
	}
	// mounted, the player neither moves nor blocks
	const kuVec3 at = Phys().GetOrigin();
	Move(127, 0, BUTTON_JUMP);
	Run(10);
	EXPECT_EQ(Phys().GetOrigin(), at);
	EXPECT_EQ(Phys().GetContents(), 0);
	EXPECT_EQ(Phys().GetCurrentState().movementType, PM_FREEZE);
	Player()->mountedObject = nullptr;
}

TEST_F(PlayerTickTest, ADeadPlayerLooksUpOrAtItsBody) {
	Player()->health = 0;
	Run(1);
	EXPECT_EQ(Player()->viewAngles.pitch, -15.0f);
	EXPECT_EQ(Player()->viewAngles.roll, 40.0f);
	cvarSystem->SetCVarBool("pm_thirdPersonDeath", true);
	Turn(20, 20);
	Run(1);
	EXPECT_EQ(Player()->viewAngles.pitch, 30.0f);
	EXPECT_EQ(Player()->viewAngles.roll, 0.0f);
	EXPECT_EQ(Phys().GetCurrentState().movementType, PM_DEAD);
}

TEST_F(PlayerTickTest, NoClipFliesThroughWallsAtItsOwnSpeed) {
	// towards the tall block of its lane, which a walker cannot pass
	Place(kuVec3(64, kuMoveMap::TALL_Y, 0));
	Player()->noclip = true;
	const kuVec3 start = Phys().GetOrigin();
	Move(127, 0, BUTTON_RUN);
	Run(Ticks(1.0f));
	EXPECT_EQ(Phys().GetCurrentState().movementType, PM_NOCLIP);
	EXPECT_EQ(Phys().GetContents(), 0);
	EXPECT_EQ(Player()->bobFrac, 0.0f);
	EXPECT_GT(Phys().GetOrigin().x, 256.0f + 16.0f) << "through the block at 128..256";
	// no gravity; the view tilts a little down with the speed
	EXPECT_NEAR(Phys().GetOrigin().z, start.z, 5.0f);
	EXPECT_FALSE(Player()->GetScriptBool(kuPlayer::AI_ONGROUND));
	// looking up flies up
	Turn(-60, 0);
	Run(Ticks(0.5f));
	EXPECT_GT(Phys().GetOrigin().z, start.z + 50.0f);
}

TEST_F(PlayerTickTest, ThePhysicsTimeStepIsTheCommandsUnlessOutOfRange) {
	const struct {
		int step;
		int expect;
	} rows[] = {{16, 16}, {1, 1}, {20, 20}, {25, -1}, {0, -1}, {-5, -1}};
	for (const auto& row : rows) {
		Player()->oldCmd.clientGameMs = 1000;
		Player()->usercmd.clientGameMs = 1000 + row.step;
		const int tick = gameLocal.time - gameLocal.previousTime;
		EXPECT_EQ(Player()->GetPhysicsTimeStep(), row.expect < 0 ? tick : row.expect) << row.step;
	}
}

TEST_F(PlayerTickTest, WithoutNavigationTheLocationIsTheOrigin) {
	kuVec3 pos;
	int area = -1;
	Player()->GetAASLocation(nullptr, pos, area);
	EXPECT_EQ(area, 0);
	EXPECT_EQ(pos, Phys().GetOrigin());
}

}  // namespace

namespace {

using namespace kuMoveGame;

// ---- the first-person view

class PlayerViewTest : public GameTest {};

TEST_F(PlayerViewTest, AZeroVerticalFieldOfViewIsAnError) {
	// a camera whose own view has no height
	kuDict args;
	args.Set("classname", "test_weapon");
	kuEntity* ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	Player()->SetPrivateCameraView(Player());
	Player()->renderView.fovY = 0.0f;
	Player()->hasRenderView = true;
	EXPECT_EQ(Error([&] { Player()->CalculateRenderView(); }), "renderView->fov_y == 0");
	Player()->SetPrivateCameraView(nullptr);
	EXPECT_EQ(Error([&] { Player()->CalculateRenderView(); }), "<no error>");
	EXPECT_GT(Player()->renderView.fovY, 0.0f);
}

}  // namespace
