#ifndef GAME_PHYSICS_PHYSICS_PLAYER_H
#define GAME_PHYSICS_PHYSICS_PLAYER_H

// Physics of the player: an upright box (or eight-sided cylinder) moved
// through the clip world by one tick of the player's input. The input becomes
// a wish direction and speed, the velocity accelerates towards it and slows by
// friction, and a slide move traces along the velocity, steps over small
// obstacles, slides along up to five planes and pushes moveables aside. On a
// network client the player is placed between the two latest snapshots.

#include "framework/console/UsercmdGen.h"
#include "game/physics/Physics_Actor.h"

class kuMaterial;

enum pmtype_t {
	PM_NORMAL,     // walking, falling, swimming, ladders
	PM_DEAD,       // no control, extra friction on the ground
	PM_SPECTATOR,  // free flight with clipping
	PM_FREEZE,     // no movement at all
	PM_NOCLIP      // free flight without clipping
};

enum waterLevel_t { WATERLEVEL_NONE, WATERLEVEL_FEET, WATERLEVEL_WAIST, WATERLEVEL_HEAD };

// movement flags
const int PMF_DUCKED = 0x01;
const int PMF_JUMPED = 0x02;
const int PMF_STEPPED_UP = 0x04;
const int PMF_STEPPED_DOWN = 0x08;
const int PMF_JUMP_HELD = 0x10;
const int PMF_TIME_LAND = 0x20;
const int PMF_TIME_KNOCKBACK = 0x40;
const int PMF_TIME_WATERJUMP = 0x80;
const int PMF_ALL_TIMES = PMF_TIME_WATERJUMP | PMF_TIME_LAND | PMF_TIME_KNOCKBACK;

const int PLAYER_VELOCITY_EXPONENT_BITS = 5;
const int PLAYER_VELOCITY_MANTISSA_BITS = 10;

struct playerPState_s {
	kuVec3 origin;
	kuVec3 velocity;
	kuVec3 localOrigin;  // relative to the master while bound, else the origin
	kuVec3 pushVelocity;
	float stepUp;  // against gravity, during the last move
	int movementType;
	int movementFlags;
	int movementTime;  // ms left on the one running timer
};

// MovePlayer calls so far; the debug messages print it.
extern int c_pmove;

class kuPhysics_Player : public kuPhysics_Actor {
public:
	CLASS_PROTOTYPE(kuPhysics_Player);

	kuPhysics_Player();

	// Its own fields only: the save walks the class chain and writes each base's record before it.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Always true; a time step of 0 while bound keeps the velocity it had.
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	bool Interpolate(const float fraction) override;
	void UpdateTime(int endTimeMSec) override {}
	int GetTime() const override;

	void GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const override;
	void ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) override;
	bool IsAtRest() const override { return false; }
	int GetRestStartTime() const override { return -1; }

	void SaveState() override { saved = current; }
	void RestoreState() override;

	// Placing resets both snapshot states to the current one; Rotate does not.
	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	void Translate(const kuVec3& translation, int id = -1) override;
	void Rotate(const kuRotation& rotation, int id = -1) override;
	void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) override {
		current.velocity = newLinearVelocity;
	}
	const kuVec3& GetLinearVelocity(int id = 0) const override { return current.velocity; }

	void SetMaster(kuEntity* master, const bool orientated = true) override;
	// On a client only the local player takes pushes; the downward part of a push is dropped.
	void SetPushed(int deltaTime) override;
	const kuVec3& GetPushedLinearVelocity(const int id = 0) const override { return current.pushVelocity; }

	// 240 bits: origin, velocity and the local origin's offset.
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// Into the newer snapshot state; values that are not finite keep the old ones and positions stay near
	// the world.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	void SetPlayerInput(const usercmd_t& cmd, const kuVec3& forwardVector);
	void SetSpeed(const float newWalkSpeed, const float newCrouchSpeed);
	void SetMaxStepHeight(const float newMaxStepHeight) { maxStepHeight = newMaxStepHeight; }
	float GetMaxStepHeight() const { return maxStepHeight; }
	void SetMaxJumpHeight(const float newMaxJumpHeight) { maxJumpHeight = newMaxJumpHeight; }
	void SetMovementType(const pmtype_t type) { current.movementType = type; }
	// Only when no timer runs.
	void SetKnockBack(const int knockBackTime);
	void SetDebugLevel(bool set) { debugLevel = set ? 1 : 0; }

	const kuVec3& PlayerGetOrigin() const { return current.origin; }
	int GetWaterLevel() const { return waterLevel; }
	int GetWaterType() const { return waterType; }
	bool HasJumped() const { return (current.movementFlags & PMF_JUMPED) != 0; }
	bool HasSteppedUp() const { return (current.movementFlags & (PMF_STEPPED_UP | PMF_STEPPED_DOWN)) != 0; }
	float GetStepUp() const { return current.stepUp; }
	bool IsCrouching() const { return (current.movementFlags & PMF_DUCKED) != 0; }
	bool OnLadder() const { return onLadder; }
	void ClearPushedVelocity() { current.pushVelocity.Zero(); }

	// Whether a client's player rides a pusher; justBecameUnlocked is true on the move off it.
	bool ClientPusherLocked(bool& justBecameUnlocked);
	// As SetPushed, but a push of 600 units per second or more is dropped.
	void SetPushedWithAbnormalVelocityHack(int deltaTime);

	const playerPState_s& GetCurrentState() const { return current; }
	const playerPState_s& GetPreviousSnapshotState() const { return previous; }
	const playerPState_s& GetNextSnapshotState() const { return next; }
	bool IsWalking() const { return isWalking; }
	bool HasGroundPlane() const { return hasGroundPlane; }

	// The factor that turns command units into speed; exposed for the tests of the input scale.
	float CmdScale(const usercmd_t& cmd) const;

	// The movement of one tick; Evaluate calls it.
	void MovePlayer(int msec);

private:
	playerPState_s current;
	playerPState_s saved;
	playerPState_s previous;
	playerPState_s next;

	float walkSpeed;
	float crouchSpeed;
	float maxStepHeight;
	float maxJumpHeight;
	int debugLevel;

	usercmd_t command;
	kuVec3 inputForward;

	int tickMsec;
	float tickSeconds;
	float moveSpeed;
	kuVec3 forwardDir;
	kuVec3 rightDir;

	bool isWalking;
	bool hasGroundPlane;
	trace_s groundTrace;
	const kuMaterial* groundMaterial;

	bool onLadder;
	kuVec3 ladderNormal;

	int waterLevel;
	int waterType;

	bool pusherLocked;

	void Accelerate(const kuVec3& wishdir, const float wishspeed, const float accel);
	void SlideMove(bool gravity, bool stepUp, bool stepDown, bool push);
	void Friction();
	void WaterJumpMove();
	void WaterMove();
	void AirMove();
	void WalkMove();
	void DeadMove();
	void NoclipMove();
	void SpectatorMove();
	void LadderMove();
	void CorrectAllSolid(trace_s& trace, int contents);
	void CheckGround();
	void CheckDuck();
	void CheckLadder();
	bool CheckJump();
	bool CheckWaterJump();
	void SetWaterLevel();
	void DropTimers();

	bool Slick() const;
	// +127 for jump alone, -127 for crouch alone, else 0.
	float VerticalInput() const;
	void Trace(trace_s& results, const kuVec3& start, const kuVec3& end) const;
	void Link(const kuVec3& origin, const kuMat3& axis);
	void ResetSnapshotStates();
};

void kuPhysics_Player_SavePState(kuSaveGame* savefile, const playerPState_s& state);
void kuPhysics_Player_RestorePState(kuRestoreGame* savefile, playerPState_s& state);

#endif
