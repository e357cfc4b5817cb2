#ifndef GAME_PHYSICS_PHYSICS_MONSTER_H
#define GAME_PHYSICS_PHYSICS_MONSTER_H

// Physics of monsters and other actors moved by their AI: each tick walks the
// delta the AI set (stepping up stairs and down slopes), or slides along the
// velocity under gravity while airborne or flying. A zero walking delta puts
// the monster to rest until a new delta, velocity or impulse wakes it.

#include "game/physics/Physics_Actor.h"

// The move results of the last evaluation.
enum monsterMoveResult_t {
	MM_OK = 0,       // the whole delta, touching nothing
	MM_SLIDING = 1,  // touched something and slid along it
	MM_BLOCKED = 2,
	MM_STEPPED = 3,  // up a stair, or down a slope or stair
	MM_FALLING = 4   // in the air and moving down
};

struct monsterPState_s {
	int atRest;  // -1 while moving, else the game time it came to rest
	bool onGround;
	kuVec3 origin;
	kuVec3 velocity;
	kuVec3 localOrigin;
	kuVec3 pushVelocity;
};

const int MONSTER_VELOCITY_EXPONENT_BITS = 5;
const int MONSTER_VELOCITY_MANTISSA_BITS = 10;

class kuPhysics_Monster : public kuPhysics_Actor {
public:
	CLASS_PROTOTYPE(kuPhysics_Monster);

	kuPhysics_Monster();

	// Its own fields only: the save walks the class chain and writes each base's record before it.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// A time step of 0 while bound keeps the velocity it had.
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	void UpdateTime(int endTimeMSec) override {}
	int GetTime() const override;

	void GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const override;
	void ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) override;
	void Activate() override;
	void PutToRest() override;
	bool IsAtRest() const override { return current.atRest >= 0; }
	int GetRestStartTime() const override { return current.atRest; }

	void SaveState() override { saved = current; }
	void RestoreState() override;

	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	void Translate(const kuVec3& translation, int id = -1) override;
	void Rotate(const kuRotation& rotation, int id = -1) override;
	void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) override;
	const kuVec3& GetLinearVelocity(int id = 0) const override { return current.velocity; }

	void SetMaster(kuEntity* master, const bool orientated = true) override;
	void SetPushed(int deltaTime) override;
	const kuVec3& GetPushedLinearVelocity(const int id = 0) const override { return current.pushVelocity; }

	// 321 bits: origin, velocity, local origin, push velocity, rest time and the ground bit.
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// Straight into the state in use; values that are not finite keep the old ones and positions stay
	// near the world.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	// The walking move of the next evaluation; a non-zero one wakes the monster.
	void SetDelta(const kuVec3& d);
	void SetMaxStepHeight(const float newMaxStepHeight) { maxStepHeight = newMaxStepHeight; }
	float GetMaxStepHeight() const { return maxStepHeight; }
	bool OnGround() const { return current.onGround; }
	kuEntity* GetSlideMoveEntity() const { return slideMoveEntity; }
	int GetMoveResult() const { return lastMoveResult; }
	void ForceDeltaMove(bool force) { deltaMoveForced = force; }
	void UseFlyMove(bool fly) { flyMove = fly; }
	void UseVelocityMove(bool velocity) { velocityMove = velocity; }
	void EnableImpact() { impactDisabled = false; }
	void DisableImpact() { impactDisabled = true; }

	const monsterPState_s& GetCurrentState() const { return current; }

private:
	monsterPState_s current;
	monsterPState_s saved;
	float maxStepHeight;
	float floorCosineLimit;
	kuVec3 delta;
	bool deltaMoveForced;
	bool flyMove;
	bool velocityMove;
	bool impactDisabled;
	int lastMoveResult;
	kuEntity* slideMoveEntity;

	void CheckGround(monsterPState_s& state);
	int SlideMove(kuVec3& start, kuVec3& velocity, const kuVec3& move);
	int StepMove(kuVec3& start, kuVec3& velocity, const kuVec3& move);
	void Rest();
	void Link(const kuVec3& origin, const kuMat3& axis);
};

void kuPhysics_Monster_SavePState(kuSaveGame* savefile, const monsterPState_s& state);
void kuPhysics_Monster_RestorePState(kuRestoreGame* savefile, monsterPState_s& state);

#endif
