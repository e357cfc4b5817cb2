// A scripted player on the movement map, commands from a table and no wall
// clock: speed and stamina running, walking, crouching and climbing; the legs
// and turn flags; eye height; the clip model; the script's conditions; the
// distance a second of input covers; impulses once per sequence and the map
// restriction; view-angle limits in no-clip, on a mounted object, dead and in
// a cinematic; no-clip flight; and shots against the posed model.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/tests/support/MoveGame.h"
#include "game/weapons/Weapon.h"
#include "game/world/Misc.h"
#include "renderer/models/Model_local.h"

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

// A render world in which every model added to it is a standing body, 32 wide and 68 high, at its entity's
// origin: what a trace meets of it is that box. Its handles start above those of the world it stands in for,
// whose entities keep theirs.
class BodyWorld : public kuRoomWorld {
public:
	static const int FIRST = 1000;
	std::vector<renderEntity_s> defs;

	static kuBounds Body() { return kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 68)); }
	int AddEntityDef(const renderEntity_s* re) override {
		defs.push_back(*re);
		defs.back().bounds = Body();
		return FIRST + static_cast<int>(defs.size()) - 1;
	}
	void UpdateEntityDef(int handle, const renderEntity_s* re) override {
		if (handle >= FIRST && handle - FIRST < static_cast<int>(defs.size())) {
			defs[handle - FIRST] = *re;
			defs[handle - FIRST].bounds = Body();
		}
	}
	const renderEntity_s* GetRenderEntity(int handle) const override {
		return handle >= FIRST && handle - FIRST < static_cast<int>(defs.size()) ? &defs[handle - FIRST] : nullptr;
	}
	bool ModelTrace(modelTrace_s& trace, int handle, const kuVec3& start, const kuVec3& end,
	                const float) const override {
		memset(&trace, 0, sizeof(trace));
		trace.fraction = 1.0f;
		const renderEntity_s* re = GetRenderEntity(handle);
		float scale = 0.0f;
		if (re == nullptr ||
		    !kuBounds(re->origin + Body()[0], re->origin + Body()[1]).RayIntersection(start, end - start, scale) ||
		    scale > 1.0f) {
			return false;
		}
		trace.fraction = scale;
		trace.point = start + (end - start) * scale;
		trace.normal = kuVec3(1, 0, 0);
		trace.entity = re;
		return true;
	}
};

// A monster's shot (solid and render models, the player's own box left out) hits the model the player shows,
// wherever the player has gone, and passes where there is none or while the player is hidden.
TEST_F(PlayerTickTest, AShotHitsThePlayersPosedModel) {
	BodyWorld bodies;
	bodies.rooms = room.rooms;
	bodies.portalSky = room.portalSky;
	bodies.areaPortals = room.areaPortals;
	kuRenderWorld* const drawn = gameLocal.gameRenderWorld;
	gameLocal.gameRenderWorld = &bodies;
	kuRenderModelStatic model;
	model.InitEmpty("body");
	Player()->GetRenderEntity()->hModel = &model;
	Player()->UpdateVisuals();
	Place(kuVec3(0, -96, 0));
	const kuVec3 at = Phys().GetOrigin();
	const int shot = CONTENTS_SOLID | CONTENTS_RENDERMODEL;
	const struct {
		const char* what;
		kuVec3 from, to;
		bool hidden;
		bool hit;
	} cases[] = {
	    {"at the chest", kuVec3(60, 0, 40), kuVec3(-60, 0, 40), false, true},
	    {"at the knees from the side", kuVec3(0, 60, 10), kuVec3(0, -60, 10), false, true},
	    {"over the head", kuVec3(60, 0, 80), kuVec3(-60, 0, 80), false, false},
	    {"beside it", kuVec3(60, 24, 40), kuVec3(-60, 24, 40), false, false},
	    {"at the chest while hidden", kuVec3(60, 0, 40), kuVec3(-60, 0, 40), true, false},
	    {"at the chest shown again", kuVec3(60, 0, 40), kuVec3(-60, 0, 40), false, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.hidden != Player()->IsHidden()) {
			c.hidden ? Player()->Hide() : Player()->Show();
		}
		Run(1);
		trace_s tr;
		gameLocal.clip.Translation(tr, at + c.from, at + c.to, nullptr, mat3_identity, shot, nullptr);
		EXPECT_EQ(tr.fraction < 1.0f && tr.contact.entityNum == Player()->entityNumber, c.hit)
		    << tr.fraction << " entity " << tr.contact.entityNum;
		if (c.hit) {
			kuVec3 back = c.from - c.to;
			back.Normalize();
			EXPECT_NEAR((tr.endPos - at) * back, 16.0f, 0.5f) << "on the body's side";
		}
	}
	// the model goes where the player goes
	Place(at + kuVec3(-64, 0, 0));
	trace_s tr;
	gameLocal.clip.Translation(tr, at + kuVec3(-4, 60, 40), at + kuVec3(-4, -60, 40), nullptr, mat3_identity, shot,
	                           nullptr);
	EXPECT_NE(tr.contact.entityNum, Player()->entityNumber) << "the model moved with the player";
	gameLocal.clip.Translation(tr, at + kuVec3(-64, 60, 40), at + kuVec3(-64, -60, 40), nullptr, mat3_identity, shot,
	                           nullptr);
	EXPECT_EQ(tr.contact.entityNum, Player()->entityNumber);

	Player()->FreeModelDef();
	Player()->GetRenderEntity()->hModel = nullptr;
	gameLocal.gameRenderWorld = drawn;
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
	// the player holds slots 0, 2, 3 (the PDA) and 18; the selection takes only a held, defined slot
	Impulse(2);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 2);
	// the same sequence again does nothing
	Player()->idealWeapon = 0;
	Run(3);
	EXPECT_EQ(Player()->idealWeapon.Get(), 0);
	Impulse(27);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 18);
	// a slot without a definition is refused with the selection's message
	testCommon.Clear();
	Impulse(5);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 18);
	EXPECT_NE(testCommon.prints.find("Invalid weapon\n"), std::string::npos);
	// the PDA's slot is forced, but without a PDA only the tip shows
	Player()->tipUp = false;
	Impulse(19);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 18);
	EXPECT_TRUE(Player()->tipUp);
	// the selection switches the weapon through its script: the raised slot is the ideal one
	for (int i = 0; i < 10; i++) {
		Run(1);
	}
	EXPECT_EQ(Player()->currentWeapon, 18);
	ASSERT_NE(Player()->weapon.GetEntity(), nullptr);
	EXPECT_EQ(Player()->weapon.GetEntity()->GetStatus(), WP_READY);

	const kuStr mapName = gameLocal.mapFileName;
	gameLocal.mapFileName = "maps/game/vori_ruvo1_test.map";
	for (const int impulse : {0, 2, 12, 28, 31}) {
		Player()->idealWeapon = 3;
		Impulse(impulse);
		Run(1);
		EXPECT_EQ(Player()->idealWeapon.Get(), 3) << impulse;
	}
	Impulse(27);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 18) << "not restricted";
	// case matters
	gameLocal.mapFileName = "maps/game/VORI_RUVO1.map";
	Impulse(0);
	Run(1);
	EXPECT_EQ(Player()->idealWeapon.Get(), 0);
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

class PlayerViewTest : public GameTest {
protected:
	// A carried weapon with a zoom of 40.
	kuWeapon* Arm() {
		// the weapon the player made for itself, with no slot to load: the tick leaves its fields alone
		kuWeapon* w = Player()->weapon.GetEntity();
		EXPECT_NE(w, nullptr);
		Player()->idealWeapon = -1;
		w->zoomFov = 40;
		// a weapon spawned without a def has no sway: give it the sway a def gets when it names none
		w->weaponAngleOffsetAverages = 10;
		w->weaponAngleOffsetScale = 0.25f;
		w->weaponAngleOffsetMax = 10.0f;
		w->weaponOffsetTime = 400.0f;
		w->weaponOffsetScale = 0.005f;
		return w;
	}
	static float Length(const kuVec3& v) { return v.Length(); }
};

TEST_F(PlayerViewTest, StandingStillThereIsNoBobButTheVelocityTilt) {
	Run(5);
	EXPECT_EQ(Player()->bobCycle, 0);
	EXPECT_EQ(Player()->bobfracsin, 0.0f);
	EXPECT_EQ(Player()->viewBob, vec3_origin);
	// pushed along without moving the sticks: no bob, only the tilt of the velocity
	Phys().SetLinearVelocity(kuVec3(100, 0, 0));
	Player()->BobCycle(vec3_origin);
	EXPECT_EQ(Player()->bobCycle, 0);
	EXPECT_NEAR(Player()->viewBobAngles.pitch, 100 * 0.002f, 1e-5f);
	EXPECT_NEAR(Player()->viewBobAngles.roll, 0.0f, 1e-5f);
	// a push of the same velocity is riding, not moving
	Player()->BobCycle(kuVec3(100, 0, 0));
	EXPECT_EQ(Player()->xyspeed, 0.0f);
	EXPECT_NEAR(Player()->viewBobAngles.pitch, 0.0f, 1e-5f);
}

TEST_F(PlayerViewTest, WalkingBobsTheViewWithTheCycle) {
	Place(kuVec3(-200, -96, 0));
	Move(127, 0, 0);
	Run(30);
	for (int i = 0; i < 40; i++) {
		const int old = Player()->bobCycle;
		Run(1);
		SCOPED_TRACE(i);
		const int dt = gameLocal.time - gameLocal.previousTime;
		const int next = static_cast<int>(static_cast<float>(dt) * 0.3f + static_cast<float>(old));
		EXPECT_EQ(Player()->bobCycle, next & 255);
		EXPECT_EQ(Player()->bobFoot, (next & 255) >> 7);
		const float sine = std::fabs(std::sin(static_cast<float>(next & 127) / 127.0f * kuMath::PI));
		EXPECT_NEAR(Player()->bobfracsin, sine, 1e-5f);
		// the speed is below 200, so the amplitudes take 200
		EXPECT_NEAR(Player()->xyspeed, 140.0f, 0.5f);
		const float forward = Phys().GetLinearVelocity() * Player()->viewAngles.ToForward();
		EXPECT_NEAR(Player()->viewBobAngles.pitch, forward * 0.002f + sine * 0.002f * 200.0f, 1e-3f);
		const float roll = sine * 0.002f * 200.0f;
		EXPECT_NEAR(Player()->viewBobAngles.roll, Player()->bobFoot != 0 ? -roll : roll, 1e-3f);
		EXPECT_NEAR(Player()->viewBob.z, sine * Player()->xyspeed * 0.005f, 1e-3f);
	}
	// bob up never passes 6 units, at any speed
	Phys().SetLinearVelocity(kuVec3(5000, 0, 0));
	Player()->bobCycle = 63;
	Player()->BobCycle(vec3_origin);
	EXPECT_LE(Player()->viewBob.z, 6.0f);
	EXPECT_GT(Player()->viewBob.z, 5.9f);
}

TEST_F(PlayerViewTest, AStepUpLowersTheViewWhichCatchesUpIn200ms) {
	Place(kuVec3(64, kuMoveMap::STAIRS_Y, 0));
	Move(127, 0, 0);
	float lowest = 0.0f;
	bool stepped = false;
	for (int i = 0; i < 60; i++) {
		Run(1);
		if (!stepped && Phys().HasSteppedUp()) {
			stepped = true;
			// the whole step at once, less what the bob raises
			EXPECT_NEAR(Player()->viewBob.z,
			            -Phys().GetStepUp() + std::min(Player()->bobfracsin * Player()->xyspeed * 0.005f, 6.0f), 1e-3f);
		}
		lowest = std::min(lowest, Player()->viewBob.z);
	}
	EXPECT_TRUE(stepped);
	EXPECT_GE(lowest, -32.0f) << "at most twice the step size";
	EXPECT_LT(lowest, -14.0f);
	// on the landing, 200 ms after the last step nothing is left of it
	Move(0, 0, 0);
	Run(20);
	EXPECT_NEAR(Player()->viewBob.z, 0.0f, 1e-3f);
}

TEST_F(PlayerViewTest, ALandingDipsTheViewFor450ms) {
	Run(5);
	Player()->landChange = -24;
	Player()->landTime = gameLocal.time;
	float deepest = 0.0f;
	int deepestAt = 0;
	while (gameLocal.time - Player()->landTime < 600) {
		Run(1);
		const int d = gameLocal.time - Player()->landTime;
		float f = 0.0f;
		if (d < 150) {
			f = static_cast<float>(d) / 150.0f * -24.0f;
		} else if (d < 450) {
			f = (1.0f - static_cast<float>(d - 150) / 300.0f) * -24.0f;
		}
		EXPECT_NEAR(Player()->viewBob.z, f, 1e-3f) << d;
		if (Player()->viewBob.z < deepest) {
			deepest = Player()->viewBob.z;
			deepestAt = d;
		}
	}
	EXPECT_NEAR(deepest, -24.0f, 3.0f);
	EXPECT_NEAR(deepestAt, 150, 17);
	EXPECT_EQ(Player()->viewBob.z, 0.0f);
}

TEST_F(PlayerViewTest, TheFieldOfViewZoomsAndStaysInRange) {
	const struct {
		float fov;
		float expect;
	} rows[] = {{80, 80}, {130, 130}, {0.5f, 1}, {200, 179}, {-5, 1}};
	for (const auto& row : rows) {
		cvarSystem->SetCVarFloat("g_fov", row.fov);
		EXPECT_FLOAT_EQ(Player()->CalcFov(true), row.expect) << row.fov;
	}
	cvarSystem->SetCVarFloat("g_fov", 80.0f);

	// the zoom button blends to the weapon's zoom over 200 ms and back
	Arm();
	Move(0, 0, BUTTON_ZOOM);
	Run(1);
	const int start = gameLocal.time;
	EXPECT_FLOAT_EQ(Player()->CalcFov(true), 80.0f);
	while (gameLocal.time - start < 100) {
		Run(1);
	}
	const float half = 80.0f + (40.0f - 80.0f) * static_cast<float>(gameLocal.time - start) / 200.0f;
	EXPECT_NEAR(Player()->CalcFov(true), half, 1e-3f);
	Run(10);
	EXPECT_FLOAT_EQ(Player()->CalcFov(true), 40.0f);
	EXPECT_FLOAT_EQ(Player()->CalcFov(false), 80.0f) << "the weapon's zoom only when honoured";
	Move(0, 0, 0);
	Run(14);
	EXPECT_FLOAT_EQ(Player()->CalcFov(true), 80.0f);

	// the effect swings between the default and 20 more, unclamped
	Player()->StartFxFov(10.0f);
	float lo = 1000.0f;
	float hi = -1000.0f;
	for (int i = 0; i < 60; i++) {
		Run(1);
		lo = std::min(lo, Player()->CalcFov(true));
		hi = std::max(hi, Player()->CalcFov(true));
	}
	EXPECT_GE(lo, 80.0f - 1e-3f);
	EXPECT_LE(hi, 100.0f + 1e-3f);
	EXPECT_GT(hi - lo, 15.0f);
	Player()->Event_StopFxFov();
	Player()->SetInfluenceFov(200.0f);
	EXPECT_FLOAT_EQ(Player()->CalcFov(true), 200.0f) << "an influence is not clamped";
	Player()->SetInfluenceFov(0.0f);
	EXPECT_FLOAT_EQ(Player()->CalcFov(true), 80.0f);
}

TEST_F(PlayerViewTest, TheViewPivotsAboutTheHeadsNodalPoint) {
	Run(2);
	kuVec3 origin;
	kuMat3 axis;
	Player()->GetViewPos(origin, axis);
	const kuVec3 eye = Phys().GetOrigin() + kuVec3(0, 0, 68);
	EXPECT_NEAR((origin - (eye + kuVec3(3, 0, 0))).Length(), 0.0f, 1e-3f);
	EXPECT_NEAR((Player()->renderView.viewOrigin - origin).Length(), 0.0f, 1e-3f);
	EXPECT_EQ(Player()->renderView.viewId, Player()->entityNumber + 1) << "the player's own model is left out";
	// looking 60 down, the nodal offset turns with the view: 3 along it, 6 along its up, 6 down
	Turn(60, 0);
	Run(1);
	Player()->GetViewPos(origin, axis);
	const float c = 0.5f;
	const float s = std::sqrt(3.0f) * 0.5f;
	EXPECT_NEAR((origin - (eye + kuVec3(3 * c + 6 * s, 0, -6 - 3 * s + 6 * c))).Length(), 0.0f, 1e-3f);

	// dead: from the eye itself, pitched up and rolled
	Player()->health = 0;
	Player()->GetViewPos(origin, axis);
	EXPECT_EQ(origin, Player()->GetEyePosition());
	const kuAngles a = axis.ToAngles();
	EXPECT_NEAR(a.pitch, -15.0f, 0.01f);
	EXPECT_NEAR(a.roll, 40.0f, 0.01f);
}

TEST_F(PlayerViewTest, AModelViewWithoutACameraJointLooksFromTheEye) {
	Turn(10, 30);
	Run(2);
	cvarSystem->SetCVarInteger("pm_modelView", 1);
	Player()->CalculateFirstPersonView();
	EXPECT_EQ(Player()->firstPersonViewOrigin, Player()->GetEyePosition());
	const kuMat3 expect = Player()->viewAngles.ToMat3();
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR((Player()->firstPersonViewAxis[i] - expect[i]).Length(), 0.0f, 1e-5f) << i;
	}
	// only while dead with 2
	cvarSystem->SetCVarInteger("pm_modelView", 2);
	Player()->CalculateFirstPersonView();
	kuVec3 origin;
	kuMat3 axis;
	Player()->GetViewPos(origin, axis);
	EXPECT_EQ(Player()->firstPersonViewOrigin, origin);
}

TEST_F(PlayerViewTest, TheThirdPersonCameraStopsShortOfAWall) {
	// backed up to the ladder's wall at x -240, looking along x
	Place(kuVec3(kuMoveMap::LADDER_X + 40.0f, 0, 0));
	cvarSystem->SetCVarBool("pm_thirdPerson", true);
	cvarSystem->SetCVarFloat("pm_thirdPersonRange", 80.0f);
	Run(1);
	kuVec3 eye;
	kuMat3 axis;
	Player()->GetViewPos(eye, axis);
	const renderView_s& view = Player()->renderView;
	EXPECT_EQ(view.viewId, 0) << "the player's own model is drawn";
	EXPECT_NEAR(view.viewOrigin.x, kuMoveMap::LADDER_X + 4.0f, 0.5f) << "the camera's box stops at the wall";
	EXPECT_GT(view.viewOrigin.z, eye.z + 8.0f) << "and rises by what was cut off";
	EXPECT_LE(view.viewOrigin.z, eye.z + 8.0f + 32.0f);

	// in the open 80 behind, 8 up, looking at the point 512 ahead
	cvarSystem->SetCVarBool("pm_thirdPersonClip", false);
	Run(1);
	EXPECT_NEAR(view.viewOrigin.x, eye.x - 80.0f, 0.05f);
	EXPECT_NEAR(view.viewOrigin.z, eye.z + 8.0f, 0.05f);
	EXPECT_NEAR(view.viewAxis.ToAngles().pitch, -std::atan2(-8.0f, 592.0f) * kuMath::M_RAD2DEG, 0.01f);

	// an angle of 180 puts it in front, looking back
	cvarSystem->SetCVarFloat("pm_thirdPersonAngle", 180.0f);
	Run(1);
	EXPECT_NEAR(view.viewOrigin.x, eye.x + 80.0f, 0.05f);
	EXPECT_NEAR(std::fabs(view.viewAxis.ToAngles().yaw), 180.0f, 0.01f);
}

TEST_F(PlayerViewTest, TheViewWeaponFollowsTheViewWithItsOffsetsAndLag) {
	Arm();
	Run(5);
	kuVec3 origin;
	kuMat3 axis;
	Player()->CalculateViewWeaponPos(origin, axis);
	// 3 ahead of the view, turned only by the idle sway
	EXPECT_NEAR((origin - (Player()->firstPersonViewOrigin + Player()->firstPersonViewAxis[0] * 3.0f)).Length(), 0.0f,
	            1e-3f);
	cvarSystem->SetCVarFloat("g_gunScale", 2.0f);
	Player()->CalculateViewWeaponPos(origin, axis);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(Length(axis[i]), 2.0f, 1e-4f) << i;
	}
	cvarSystem->SetCVarFloat("g_gunScale", 1.0f);

	// no turning lag before 64 frames have been logged
	gameLocal.frameNumber = 10;
	EXPECT_EQ(Player()->GunTurningOffset(), ang_zero);
	// then the average of the last ten views behind the current one, scaled by a quarter, at most 10
	gameLocal.frameNumber = 200;
	for (int k = 0; k < kuPlayer::NUM_LOGGED_VIEW_ANGLES; k++) {
		Player()->loggedViewAngles[k] = ang_zero;
	}
	Player()->loggedViewAngles[200 & 63] = kuAngles(0, 170, 0);
	for (int k = 1; k < 10; k++) {
		// behind by 20 yaw across the wrap, and 4 pitch
		Player()->loggedViewAngles[(200 - k) & 63] = kuAngles(4, -170, 0);
	}
	const kuAngles lag = Player()->GunTurningOffset();
	EXPECT_NEAR(lag.yaw, 20.0f * 9.0f / 10.0f * 0.25f, 1e-3f);
	EXPECT_NEAR(lag.pitch, 4.0f * 9.0f / 10.0f * 0.25f, 1e-3f);
	Player()->loggedViewAngles[(200 - 1) & 63] = kuAngles(0, 170 + 150, 0);
	EXPECT_LE(std::fabs(Player()->GunTurningOffset().yaw), 10.0f) << "clamped";

	// a jump bounces the gun for 400 ms
	Player()->currentLoggedAccel = 0;
	Player()->loggedAccel[0] = {gameLocal.time - 100, kuVec3(0, 0, 200)};
	Player()->loggedAccel[1] = {gameLocal.time - 200, kuVec3(0, 0, 200)};
	Player()->currentLoggedAccel = 2;
	// index 0 is the oldest kept and is never walked
	const float f = (std::cos(200.0f / 400.0f * kuMath::TWO_PI) - 1.0f) * 0.5f * 0.005f;
	EXPECT_NEAR(Player()->GunAcceleratingOffset().z, 200.0f * f, 1e-4f);
	Player()->loggedAccel[1].time = gameLocal.time - 400;
	EXPECT_EQ(Player()->GunAcceleratingOffset(), vec3_origin);
}

TEST_F(PlayerViewTest, AnInfluenceFreezesThePlayerAndClearsProjectiles) {
	kuDict args;
	args.Set("classname", "test_projectile");
	kuEntity* shot = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &shot));
	const int shotNum = shot->entityNumber;
	Move(127, 0, 0);
	Run(10);
	Player()->SetInfluenceLevel(2);
	Run(1);
	EXPECT_EQ(gameLocal.entities[shotNum], nullptr) << "projectiles are removed";
	EXPECT_EQ(Phys().GetCurrentState().movementType, PM_FREEZE);
	EXPECT_TRUE(Player()->GetScriptBool(kuPlayer::AI_ONGROUND));
	EXPECT_EQ(Player()->bobCycle, 0);
	const kuVec3 at = Phys().GetOrigin();
	Run(5);
	EXPECT_EQ(Phys().GetOrigin(), at);
	Player()->SetInfluenceLevel(0);
	EXPECT_EQ(Phys().GetLinearVelocity(), vec3_origin);

	// level 3 slows the walk to a third and turns the view a degree a tick
	Player()->SetInfluenceLevel(3);
	const float yaw = Player()->viewAngles.yaw;
	Turn(0, 30);
	Run(1);
	EXPECT_NEAR(Player()->viewAngles.yaw, yaw + 1.0f, 1e-3f);

	Player()->SetInfluenceView("", "", 0.0f, Player());
	EXPECT_EQ(Player()->influenceEntity, nullptr) << "only with a radius";
	Player()->SetInfluenceView(nullptr, nullptr, 50.0f, Player());
	EXPECT_EQ(Player()->influenceEntity, Player());
	EXPECT_EQ(Player()->influenceMaterial, nullptr);
}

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
