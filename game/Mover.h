#ifndef GAME_MOVER_H
#define GAME_MOVER_H

// Movers. kuMover is the script-driven one: scripts send it to places, push it along directions, turn, spin,
// bob and sway it, or run it along a curve. Each move is cut into an acceleration, a linear and a deceleration
// stage whose lengths are whole game ticks, so that waits, saves and clients agree to the millisecond. Its
// clock is the slowed one (time group 0). Platforms, for now, are their type and their physics run.

#include "game/Entity.h"
#include "game/physics/Physics_Parametric.h"

class kuThread;

// What the bind-team step tells movers: the team was blocked (the blocked part, the blocker), this part was
// blocked (the blocker), and a move or a turn ended within the tick.
extern const kuEventDef EV_TeamBlocked;  // "<teamblocked>"
extern const kuEventDef EV_PartBlocked;  // "<partblocked>"
extern const kuEventDef EV_ReachedPos;   // "<reachedpos>"
extern const kuEventDef EV_ReachedAng;   // "<reachedang>"

// Seconds from keys and scripts as whole ms, truncated; saturated to the int range, NaN as 0.
int kuMoverSecToMs(float seconds);

class kuMover : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMover);

	enum moveStage_t : int { STAGE_ACCELERATE, STAGE_LINEAR, STAGE_DECELERATE, STAGE_FINISHED };
	enum moverCommand_t : int { COMMAND_NONE, COMMAND_ROTATING, COMMAND_MOVING, COMMAND_SPLINE };

	struct linearMove_t {
		moveStage_t stage;
		int acceleration;
		int movement;
		int deceleration;
		kuVec3 dir;  // velocity of the linear stage, units per second
	};
	struct angularMove_t {
		moveStage_t stage;
		int acceleration;
		int movement;
		int deceleration;
		kuAngles rate;  // degrees per second
	};

	static const int STAGE_BITS = 3;  // each stage in a snapshot

	kuMover();
	~kuMover() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// A damaged record ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	void Hide() override;
	void Show() override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// Stages above the finished one are refused: the old ones stay.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	virtual void DoneMoving();
	virtual void DoneRotating();
	virtual void BeginMove(kuThread* thread);
	virtual void BeginRotation(kuThread* thread, bool stopwhendone);

	void MoveToPos(const kuVec3& pos);
	void VectorForDir(float dir, kuVec3& vec) const;
	void UpdateMoveSound(moveStage_t stage);
	void UpdateRotationSound(moveStage_t stage);
	void SetGuiState(const char* key, const char* val) const;
	void SetGuiStates(const char* state);
	void FindGuiTargets();
	void SetPortalState(bool open);

	kuPhysics_Parametric& GetMoverPhysics() { return physicsObj; }
	const linearMove_t& GetLinearMove() const { return linearMove; }
	const angularMove_t& GetAngularMove() const { return angularMove; }
	moverCommand_t GetLastCommand() const { return lastCommand; }
	int GetMoveTime() const { return moveTime; }
	int GetAccelTime() const { return accelTime; }
	int GetDecelTime() const { return decelTime; }
	const kuAngles& GetDestAngles() const { return destAngles; }
	const kuVec3& GetDestPosition() const { return destPosition; }
	int GetAreaPortal() const { return areaPortal; }
	int NumGuiTargets() const { return guiTargets.Num(); }

protected:
	kuPhysics_Parametric physicsObj;
	linearMove_t linearMove;
	angularMove_t angularMove;
	int moveThread;
	int rotateThread;
	kuAngles destAngles;
	kuAngles angleDelta;
	kuVec3 destPosition;
	kuVec3 moveDelta;
	float moveSpeed;
	int moveTime;
	int decelTime;
	int accelTime;
	bool stopRotation;
	bool useSplineAngles;
	kuEntityPtr<kuEntity> splineEntity;
	moverCommand_t lastCommand;
	float damage;
	int areaPortal;
	kuList<kuEntityPtr<kuEntity>> guiTargets;

	// The game's slowed clock, which every mover times itself by.
	static int Now();
	// Snaps the ramps and move time, then picks the first stage and the stage lengths. The speed factor, 0
	// when the whole move has no length (it then arrives at once).
	float SnapStages(moveStage_t& stage, int& acceleration, int& movement, int& deceleration, bool fromSpeed,
	                 float distance);
	void RestAtDestination();
	void StartSpline(kuEntity* ent);

	void Event_FindGuiTargets() { FindGuiTargets(); }
	void Event_SetCallback();
	void Event_TeamBlocked(kuEntity* blockedPart, kuEntity* blockingEntity);
	void Event_PartBlocked(kuEntity* blockingEntity);
	void Event_UpdateMove();
	void Event_UpdateRotation();
	void Event_PostRestore(int start, int total, int accel, int decel, int useSplineAng);
	void Event_StopMoving();
	void Event_StopRotating();
	void Event_SetMoveSpeed(float speed);
	void Event_SetMoveTime(float time);
	void Event_SetAccellerationTime(float time);
	void Event_SetDecelerationTime(float time);
	void Event_MoveTo(kuEntity* ent);
	void Event_MoveToPos(const kuVec3& pos);
	void Event_MoveDir(float dir, float dist);
	void Event_MoveAccelerateTo(float speed, float time);
	void Event_MoveDecelerateTo(float speed, float time);
	void Event_RotateDownTo(int axis, float angle);
	void Event_RotateUpTo(int axis, float angle);
	void Event_RotateTo(const kuVec3& angles);
	void Event_Rotate(const kuVec3& angles);
	void Event_RotateOnce(const kuVec3& angles);
	void Event_Bob(float speed, float phase, const kuVec3& depth);
	void Event_Sway(float speed, float phase, const kuVec3& depth);
	void Event_OpenPortal();
	void Event_ClosePortal();
	void Event_SetAccelSound(const char*) {}
	void Event_SetDecelSound(const char*) {}
	void Event_SetMoveSound(const char*) {}
	void Event_InitGuiTargets() { SetGuiStates("1"); }
	void Event_EnableSplineAngles() { useSplineAngles = true; }
	void Event_DisableSplineAngles() { useSplineAngles = false; }
	void Event_RemoveInitialSplineAngles();
	void Event_StartSpline(kuEntity* ent);
	void Event_StopSpline();
	void Event_Activate(kuEntity* activator);
	void Event_IsMoving();
	void Event_IsRotating();
};

// A place for curve definitions in maps: an entity with a "curve_" key and nothing more.
class kuSplinePath : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSplinePath);
	void Spawn() {}
};

class kuPlat : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlat);
	void Spawn() {}
	// The platform's own physics for this tick as a new push run; a failed push leaves it where it was
	// and nothing is put back. True when it moved.
	bool RunPhysics_NoBlocking();
};

#endif
