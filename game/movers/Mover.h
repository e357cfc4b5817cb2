#ifndef GAME_MOVERS_MOVER_H
#define GAME_MOVERS_MOVER_H

// Movers. kuMover is the script-driven one: scripts send it to places, push it along directions, turn, spin,
// bob and sway it, or run it along a curve. Each move is cut into an acceleration, a linear and a deceleration
// stage whose lengths are whole game ticks, so that waits, saves and clients agree to the millisecond. Its
// clock is the slowed one (time group 0). Binary movers, doors and platforms go between two positions.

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

// ---- two-position movers

// Shared with the scripted mover: the portal under a mover and its GUI targets.
extern const kuEventDef EV_FindGuiTargets;        // "<FindGuiTargets>"
extern const kuEventDef EV_Mover_OpenPortal;      // "openPortal"
extern const kuEventDef EV_Mover_ClosePortal;     // "closePortal"
extern const kuEventDef EV_Mover_InitGuiTargets;  // "<initguitargets>"

enum moverState_t : int { MOVER_POS1, MOVER_POS2, MOVER_1TO2, MOVER_2TO1 };

// A mover between two positions on a straight line. Movers sharing a "team" key move as one: the first of
// them to spawn is the master, the others hang off it in the activate chain, and every use goes to it.
class kuMover_Binary : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMover_Binary);

	static constexpr int STATE_BITS = 3;  // the state in a snapshot
	static constexpr int SHADERPARM_BUDDY = 7;

	kuMover_Binary();
	~kuMover_Binary() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// A damaged record ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	void PreBind() override;
	void PostBind() override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// A state outside the four is refused: the old one stays.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	// Speeds in units a second, times in seconds; both put the mover at pos1.
	void InitSpeed(const kuVec3& mpos1, const kuVec3& mpos2, float mspeed, float maccel, float mdecel);
	void InitTime(const kuVec3& mpos1, const kuVec3& mpos2, float mtime, float maccel, float mdecel);
	void SetMoverState(moverState_t newstate, int time);
	void MatchActivateTeam(moverState_t newstate, int time);
	void GotoPosition1();
	void GotoPosition2();
	void Use_BinaryMover(kuEntity* activator);
	void UpdateMoverSound(moverState_t state);
	void UpdateBuddies(int val);
	void SetGuiState(const char* key, const char* val) const;
	void SetGuiStates(const char* state);
	void FindGuiTargets();
	void SetBlocked(bool b);
	bool IsBlocked() const { return blocked; }
	kuEntity* GetActivator() const { return activatedBy.GetEntity(); }
	void Enable(bool b) { enabled = b; }
	void SetPortalState(bool open);
	static void GetMovedir(float angle, kuVec3& movedir);
	void BindTeam(kuEntity* bindTo);
	void JoinActivateTeam(kuMover_Binary* master);

	moverState_t GetMoverState() const { return moverState; }
	kuMover_Binary* GetMoveMaster() const { return moveMaster; }
	kuMover_Binary* GetActivateChain() const { return activateChain; }
	bool IsEnabled() const { return enabled; }
	const kuVec3& GetPos1() const { return pos1; }
	const kuVec3& GetPos2() const { return pos2; }
	int GetDuration() const { return duration; }
	int GetAccelTime() const { return accelTime; }
	int GetDecelTime() const { return decelTime; }
	int GetStateStartTime() const { return stateStartTime; }
	int GetAreaPortal() const { return areaPortal; }
	float GetWait() const { return wait; }
	float GetDamage() const { return damage; }
	int GetUpdateStatus() const { return updateStatus; }
	kuPhysics_Parametric& GetMoverPhysics() { return physicsObj; }

	// The door, the platform and the elevator work the team directly.
	kuVec3 pos1;
	kuVec3 pos2;
	moverState_t moverState;
	kuMover_Binary* moveMaster;
	kuMover_Binary* activateChain;

protected:
	float wait;
	float damage;
	int duration;
	int accelTime;
	int decelTime;
	kuEntityPtr<kuEntity> activatedBy;
	int stateStartTime;
	kuStr team;
	bool enabled;
	int moveThread;
	int updateStatus;
	kuList<kuStr> buddies;
	kuPhysics_Parametric physicsObj;
	int areaPortal;
	bool blocked;
	bool playerOnly;
	kuList<kuEntityPtr<kuEntity>> guiTargets;

	// The game's slowed clock, which every mover times itself by.
	static int Now();
	// Both positions and timings from a duration already snapped.
	void InitPositions(const kuVec3& mpos1, const kuVec3& mpos2, int mduration, float maccel, float mdecel);
	// The way back from a move under way takes as long as the way already gone.
	void Reverse(moverState_t newstate);
	void ActivateKeyed(const char* prefix, kuEntity* activator) const;

	void Event_SetCallback();
	void Event_ReturnToPos1();
	void Event_Use_BinaryMover(kuEntity* activator);
	void Event_Reached_BinaryMover();
	void Event_MatchActivateTeam(int newstate, int time);
	void Event_Enable();
	void Event_Disable();
	void Event_OpenPortal();
	void Event_ClosePortal();
	void Event_FindGuiTargets() { FindGuiTargets(); }
	void Event_InitGuiTargets();
};

// A binary mover that opens when something walks into it: its trigger volume spans the whole door team,
// widened along its thinnest axis. Doors lock, need items, wait for another door, crush or reverse, and keep
// the portal and the navigation areas under them shut while they are.
class kuDoor : public kuMover_Binary {
public:
	CLASS_PROTOTYPE(kuDoor);

	static constexpr int TRIGGER_ID = 255;
	static constexpr int SOUND_TRIGGER_ID = 254;
	static constexpr int LOCKED_SOUND_INTERVAL = 10000;

	kuDoor();
	~kuDoor() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// A damaged record ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void Hide() override;
	void Show() override;
	void PreBind() override;
	void PostBind() override;

	void Open();
	void Close();
	void Lock(int f);
	int IsLocked() const;
	bool IsOpen() const { return moverState != MOVER_POS1; }
	bool IsNoTouch() const { return noTouch; }
	bool AllowPlayerOnly(kuEntity* ent) const;
	void SetCompanion(kuDoor* door) { companionDoor = door; }
	void SetAASAreaState(bool closed);
	void Use(kuEntity* other, kuEntity* activator);
	void CalcTriggerBounds(float size, kuBounds& bounds);
	void GetLocalTriggerPosition(const kuClipModel* trigger);

	const kuClipModel* GetTrigger() const { return trigger; }
	const kuClipModel* GetSoundTrigger() const { return sndTrigger; }
	bool OwnsTouchClipModel(const kuClipModel* clip) const override {
		return clip != nullptr && (clip == trigger || clip == sndTrigger);
	}
	int GetNormalAxisIndex() const { return normalAxisIndex; }
	bool IsAASAreaClosed() const { return aasAreaClosed; }

private:
	float triggersize;
	bool crusher;
	bool noTouch;
	bool aasAreaClosed;
	kuStr buddyName;
	int nextSndTriggerTime;
	kuVec3 localTriggerOrigin;
	kuMat3 localTriggerAxis;
	kuStr requiredItem;  // "requires"; the plain name is a keyword
	int removeItem;
	kuStr syncLock;
	int normalAxisIndex;
	kuClipModel* trigger;
	kuClipModel* sndTrigger;
	kuDoor* companionDoor;

	// The door "syncLock" names, when it is a door and open.
	bool SyncLockOpen() const;
	void FollowMaster();

	void Event_TeamBlocked(kuEntity* blockedEntity, kuEntity* blockingEntity);
	void Event_PartBlocked(kuEntity* blockingEntity);
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_Activate(kuEntity* activator);
	void Event_StartOpen();
	void Event_SpawnDoorTrigger();
	void Event_SpawnSoundTrigger();
	void Event_Open() { Open(); }
	void Event_Close() { Close(); }
	void Event_Lock(int f) { Lock(f); }
	void Event_IsOpen();
	void Event_Locked();
	void Event_Reached_BinaryMover();
	void Event_SpectatorTouch(kuEntity* other, trace_s* trace);
	void Event_OpenPortal();
	void Event_ClosePortal();
};

// A lift: placed at its top, it rests at the bottom and rises when a living player steps onto it.
class kuPlat : public kuMover_Binary {
public:
	CLASS_PROTOTYPE(kuPlat);

	static constexpr int TRIGGER_ID = 255;

	kuPlat();
	~kuPlat() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void PreBind() override;
	void PostBind() override;

	// One tick of the bind team without blocking: a blocked member stops the run and nothing is put back.
	// True when the team ran to the end.
	bool RunPhysics_NoBlocking();
	void SpawnPlatTrigger(const kuVec3& pos);
	void GetLocalTriggerPosition(const kuClipModel* trigger);
	const kuClipModel* GetTrigger() const { return trigger; }
	bool OwnsTouchClipModel(const kuClipModel* clip) const override { return clip != nullptr && clip == trigger; }

private:
	kuClipModel* trigger;
	kuVec3 localTriggerOrigin;
	kuMat3 localTriggerAxis;

	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_TeamBlocked(kuEntity* blockedEntity, kuEntity* blockingEntity);
	void Event_PartBlocked(kuEntity* blockingEntity);
};

// Movers that run one parametric extrapolation by themselves: the physics does the moving, the classes only
// set it up. They may go dormant, and a dormant one stands still.
class kuMover_Periodic : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMover_Periodic);

	kuMover_Periodic();
	~kuMover_Periodic() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	float GetCrushDamage() const { return damage; }
	const kuPhysics_Parametric& GetParametricPhysics() const { return physicsObj; }

protected:
	float damage;
	kuPhysics_Parametric physicsObj;

	// The first part of every subclass's spawn: the physics over a copy of the spawned clip model.
	void SetupPhysics();

	void Event_TeamBlocked(kuEntity* blockedEntity, kuEntity* blockingEntity);
	void Event_PartBlocked(kuEntity* blockingEntity);
};

// Spins about one axis; each activation switches it on or off ("rotate" in its spawn arguments).
class kuRotater : public kuMover_Periodic {
public:
	CLASS_PROTOTYPE(kuRotater);

	kuRotater();

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	kuEntity* GetActivatedBy() const { return activatedBy.GetEntity(); }

private:
	kuEntityPtr<kuEntity> activatedBy;

	void Event_Activate(kuEntity* activator);
};

// Bobs along one axis for ever, from an absolute start time so that equal bobbers stay in step.
class kuBobber : public kuMover_Periodic {
public:
	CLASS_PROTOTYPE(kuBobber);

	void Spawn();
};

// Swings about its roll axis, its frequency from its length and the gravity when no key gives it.
class kuPendulum : public kuMover_Periodic {
public:
	CLASS_PROTOTYPE(kuPendulum);

	void Spawn();
};

// Rises once when activated; a visible one with "hide" set hides instead.
class kuRiser : public kuMover_Periodic {
public:
	CLASS_PROTOTYPE(kuRiser);

	void Spawn();

private:
	void Event_Activate(kuEntity* activator);
};

// A lift of several floors on the scripted mover: one position per floor, a door per floor and a cabin door, all
// of them shut before the cabin moves and the floor's and the cabin's opened on arrival.
class kuElevator : public kuMover {
public:
	CLASS_PROTOTYPE(kuElevator);

	enum elevatorState_t : int { ELEVATOR_START, ELEVATOR_IDLE, ELEVATOR_DOORS_WAIT };

	struct elevatorFloor_t {
		kuVec3 pos;  // the elevator's origin at the floor, in world coordinates
		kuStr door;  // the floor's door, may be empty
		int floor;
	};

	kuElevator();
	~kuElevator() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// A damaged record (floor count past the bytes left) ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	bool HandleSingleGuiCommand(kuEntity* entityGui, kuLexer* src) override;
	void DoneMoving() override;
	void BeginMove(kuThread* thread) override;

	// The first floor entry of that number, or none.
	const elevatorFloor_t* GetFloorInfo(int floor) const;
	// The master of the named door's team when both are doors; none for an empty or unknown name.
	kuDoor* GetDoor(const char* name) const;
	void OpenInnerDoor();
	void OpenFloorDoor(int floor);
	void CloseAllDoors();
	void DisableAllDoors();
	void EnableProperDoors();

	elevatorState_t GetState() const { return state; }
	int GetCurrentFloor() const { return currentFloor; }
	int GetPendingFloor() const { return pendingFloor; }
	int GetLastFloor() const { return lastFloor; }
	bool ControlsDisabled() const { return controlsDisabled; }
	const kuList<elevatorFloor_t>& GetFloors() const { return floors; }

private:
	elevatorState_t state;
	kuList<elevatorFloor_t> floors;
	int currentFloor;
	int pendingFloor;
	int lastFloor;
	bool controlsDisabled;
	float returnTime;
	int returnFloor;
	int lastTouchTime;

	kuDoor* InnerDoor() const { return GetDoor(spawnArgs.GetString("innerdoor", "")); }
	void SetStatusGuis(const char* floor);

	void Event_Activate(kuEntity* activator);
	void Event_TeamBlocked(kuEntity* blockedEntity, kuEntity* blockingEntity);
	void Event_PostFloorArrival();
	void Event_GotoFloor(int floor);
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_SetGuiStates();
};

#endif
