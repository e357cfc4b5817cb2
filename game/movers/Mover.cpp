/*
 * Drives an entity along timed straight moves, turns, oscillations and splines, mostly on orders
 * from script events. A move or turn stores its destination, SnapStages splits the time into ramp
 * up, coast and ramp down, and the stage records linearMove and angularMove hold the result.
 * EV_ReachedPos and EV_ReachedAng then step through those stages: the handler hands the current
 * stage to physicsObj and stores the next one, until the finished stage rests the mover and tells
 * the waiting script thread. The time settings are shared between moves and turns, and SnapStages
 * writes its rounded values back to them. Save and Restore must read and write in the same order,
 * and a spline is rebuilt by an event after loading.
 */
#include "game/movers/Mover.h"

#include <cmath>
#include <limits>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics.h"
#include "game/script/Script_Thread.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"
#include "ui/UserInterface.h"

const kuEventDef EV_TeamBlocked("<teamblocked>", "ee");
const kuEventDef EV_PartBlocked("<partblocked>", "e");
// The stage steppers hang on this event and the next. BeginMove and BeginRotation raise them once
// by hand to start the first stage, and a later one means that the running stage has ended.
const kuEventDef EV_ReachedPos("<reachedpos>", nullptr);
const kuEventDef EV_ReachedAng("<reachedang>", nullptr);

const kuEventDef EV_FindGuiTargets("<FindGuiTargets>", nullptr);
// The format letters must agree with the handler's parameters in number and type: five d here for
// the five ints of Event_PostRestore, e for an entity, v for a vector, f for a float, s for a
// string.
const kuEventDef EV_PostRestore("<postrestore>", "ddddd");
const kuEventDef EV_StopMoving("stopMoving", nullptr);
const kuEventDef EV_StopRotating("stopRotating", nullptr);
const kuEventDef EV_Speed("speed", "f");
const kuEventDef EV_Time("time", "f");
const kuEventDef EV_AccelTime("accelTime", "f");
const kuEventDef EV_DecelTime("decelTime", "f");
const kuEventDef EV_MoveTo("moveTo", "e");
const kuEventDef EV_MoveToPos("moveToPos", "v");
const kuEventDef EV_Move("move", "ff");
const kuEventDef EV_MoveAccelerateTo("accelTo", "ff");
const kuEventDef EV_MoveDecelerateTo("decelTo", "ff");
const kuEventDef EV_RotateDownTo("rotateDownTo", "df");
const kuEventDef EV_RotateUpTo("rotateUpTo", "df");
const kuEventDef EV_RotateTo("rotateTo", "v");
const kuEventDef EV_Rotate("rotate", "v");
const kuEventDef EV_RotateOnce("rotateOnce", "v");
const kuEventDef EV_Bob("bob", "ffv");
const kuEventDef EV_Sway("sway", "ffv");
const kuEventDef EV_Mover_OpenPortal("openPortal", nullptr);
const kuEventDef EV_Mover_ClosePortal("closePortal", nullptr);
const kuEventDef EV_AccelSound("accelSound", "s");
const kuEventDef EV_DecelSound("decelSound", "s");
const kuEventDef EV_MoveSound("moveSound", "s");
const kuEventDef EV_Mover_InitGuiTargets("<initguitargets>", nullptr);
const kuEventDef EV_EnableSplineAngles("enableSplineAngles", nullptr);
const kuEventDef EV_DisableSplineAngles("disableSplineAngles", nullptr);
const kuEventDef EV_RemoveInitialSplineAngles("removeInitialSplineAngles", nullptr);
const kuEventDef EV_StartSpline("startSpline", "e");
const kuEventDef EV_StopSpline("stopSpline", nullptr);
const kuEventDef EV_IsMoving("isMoving", nullptr, D_EVENT_INTEGER);
const kuEventDef EV_IsRotating("isRotating", nullptr, D_EVENT_INTEGER);

// The two reached events lead to the Update handlers and not to a "done" handler, because reaching
// the end of a stage usually means starting the next one.
CLASS_DECLARATION(kuEntity, kuMover)
EVENT(EV_FindGuiTargets, kuMover::Event_FindGuiTargets)
EVENT(EV_Thread_SetCallback, kuMover::Event_SetCallback)
EVENT(EV_TeamBlocked, kuMover::Event_TeamBlocked)
EVENT(EV_PartBlocked, kuMover::Event_PartBlocked)
EVENT(EV_ReachedPos, kuMover::Event_UpdateMove)
EVENT(EV_ReachedAng, kuMover::Event_UpdateRotation)
EVENT(EV_PostRestore, kuMover::Event_PostRestore)
EVENT(EV_StopMoving, kuMover::Event_StopMoving)
EVENT(EV_StopRotating, kuMover::Event_StopRotating)
EVENT(EV_Speed, kuMover::Event_SetMoveSpeed)
EVENT(EV_Time, kuMover::Event_SetMoveTime)
EVENT(EV_AccelTime, kuMover::Event_SetAccellerationTime)
EVENT(EV_DecelTime, kuMover::Event_SetDecelerationTime)
EVENT(EV_MoveTo, kuMover::Event_MoveTo)
EVENT(EV_MoveToPos, kuMover::Event_MoveToPos)
EVENT(EV_Move, kuMover::Event_MoveDir)
EVENT(EV_MoveAccelerateTo, kuMover::Event_MoveAccelerateTo)
EVENT(EV_MoveDecelerateTo, kuMover::Event_MoveDecelerateTo)
EVENT(EV_RotateDownTo, kuMover::Event_RotateDownTo)
EVENT(EV_RotateUpTo, kuMover::Event_RotateUpTo)
EVENT(EV_RotateTo, kuMover::Event_RotateTo)
EVENT(EV_Rotate, kuMover::Event_Rotate)
EVENT(EV_RotateOnce, kuMover::Event_RotateOnce)
EVENT(EV_Bob, kuMover::Event_Bob)
EVENT(EV_Sway, kuMover::Event_Sway)
EVENT(EV_Mover_OpenPortal, kuMover::Event_OpenPortal)
EVENT(EV_Mover_ClosePortal, kuMover::Event_ClosePortal)
EVENT(EV_AccelSound, kuMover::Event_SetAccelSound)
EVENT(EV_DecelSound, kuMover::Event_SetDecelSound)
EVENT(EV_MoveSound, kuMover::Event_SetMoveSound)
EVENT(EV_Mover_InitGuiTargets, kuMover::Event_InitGuiTargets)
EVENT(EV_EnableSplineAngles, kuMover::Event_EnableSplineAngles)
EVENT(EV_DisableSplineAngles, kuMover::Event_DisableSplineAngles)
EVENT(EV_RemoveInitialSplineAngles, kuMover::Event_RemoveInitialSplineAngles)
EVENT(EV_StartSpline, kuMover::Event_StartSpline)
EVENT(EV_StopSpline, kuMover::Event_StopSpline)
EVENT(EV_Activate, kuMover::Event_Activate)
EVENT(EV_IsMoving, kuMover::Event_IsMoving)
EVENT(EV_IsRotating, kuMover::Event_IsRotating)
END_CLASS

CLASS_DECLARATION(kuEntity, kuSplinePath)
END_CLASS

namespace {

// Sound channels of the stage sounds: the running loop and the one-shot ramps.
const int CHANNEL_MOVE = 3;
const int CHANNEL_RAMP = 4;

// Portal blocking flags: open, and closed to everything.
const int PORTAL_OPEN = 0;
const int PORTAL_CLOSED = 7;

// Bytes a saved GUI target takes.
const int SAVED_GUI_TARGET_BYTES = 4;

kuVec3 ForwardOf(float pitch, float yaw, float roll) {
	return kuAngles(pitch, yaw, roll).ToForward();
}

bool IsZero(const kuAngles& a) {
	return a.pitch == 0.0f && a.yaw == 0.0f && a.roll == 0.0f;
}

// A float product as whole ms (or a truncated code), saturated to the int range, NaN as 0.
int SaturatedMs(double ms) {
	if (std::isnan(ms)) {
		return 0;
	}
	// The range is tested before the cast because converting an out-of-range double to int is
	// undefined in C++. For example 3e9 becomes 2147483647.
	if (ms >= static_cast<double>(std::numeric_limits<int>::max())) {
		return std::numeric_limits<int>::max();
	}
	if (ms <= static_cast<double>(std::numeric_limits<int>::min())) {
		return std::numeric_limits<int>::min();
	}
	return static_cast<int>(ms);
}

// Used where int settings are added up in 64 bits, so that two large times meet at the int limit
// instead of overflowing.
int ClampToInt(int64_t v) {
	if (v > std::numeric_limits<int>::max()) {
		return std::numeric_limits<int>::max();
	}
	if (v < std::numeric_limits<int>::min()) {
		return std::numeric_limits<int>::min();
	}
	return static_cast<int>(v);
}

}  // namespace

// The product is taken in double and the fraction is cut off, not rounded: 1.5 gives 1500 and
// 0.0166 gives 16. Very large values and NaN are handled by SaturatedMs.
int kuMoverSecToMs(float seconds) {
	return SaturatedMs(static_cast<double>(seconds) * 1000.0);
}

kuMover::kuMover()
    : linearMove{STAGE_ACCELERATE, 0, 0, 0, vec3_origin},
      angularMove{STAGE_ACCELERATE, 0, 0, 0, ang_zero},
      moveThread(0),
      rotateThread(0),
      destAngles(ang_zero),
      angleDelta(ang_zero),
      destPosition(vec3_origin),
      moveDelta(vec3_origin),
      moveSpeed(0.0f),
      moveTime(0),
      decelTime(0),
      accelTime(0),
      stopRotation(false),
      useSplineAngles(true),
      lastCommand(COMMAND_NONE),
      damage(0.0f),
      areaPortal(0),
      guiTargets(16) {
	flags.networkSync = true;
}

// physicsObj is a member and dies before the base class destructor runs, so the entity must let go
// of it here or the base would be left with a pointer to a destroyed object.
kuMover::~kuMover() {
	guiTargets.Clear();
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

// The one clock for stage starts, spline offsets and GUI updates. Mixing in another time source
// would start stages too early or too late against the rest.
int kuMover::Now() {
	return gameLocal.slowTimeGroup.time;
}

void kuMover::Spawn() {
	moveThread = 0;
	rotateThread = 0;
	stopRotation = false;
	lastCommand = COMMAND_NONE;

	// The spawn keys are in seconds and the members in milliseconds. With move_speed at its
	// default of 0 the mover is timed by move_time, which defaults to one second.
	accelTime = kuMoverSecToMs(spawnArgs.GetFloat("accel_time", "0"));
	decelTime = kuMoverSecToMs(spawnArgs.GetFloat("decel_time", "0"));
	moveTime = kuMoverSecToMs(spawnArgs.GetFloat("move_time", "1"));
	moveSpeed = spawnArgs.GetFloat("move_speed", "0");
	damage = spawnArgs.GetFloat("damage", "0");

	// Taken from the physics object the entity has at this point. SetPhysics further down replaces
	// it, so what is to be carried over has to be read first.
	destPosition = GetPhysics()->GetOrigin();
	destAngles = GetPhysics()->GetAxis().ToAngles();

	physicsObj.SetSelf(this);
	const kuClipModel* oldClip = GetPhysics()->GetClipModel();
	// physicsObj gets a copy of its own, so that the clip model is not shared with the physics
	// object being replaced. An entity without a clip model passes null on.
	physicsObj.SetClipModel(oldClip != nullptr ? new kuClipModel(oldClip) : nullptr, 1.0f, 0, true);
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetClipMask(CONTENTS_SOLID);
	if (!spawnArgs.GetBool("solid", "1")) {
		physicsObj.SetContents(0);
	}
	// The nopush key counts only for an entity with a render model. One without a model is made a
	// pusher whatever the key says.
	if (renderEntity.hModel == nullptr || !spawnArgs.GetBool("nopush", "0")) {
		physicsObj.SetPusher(0);
	}
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, 0, 0, destPosition, vec3_origin, vec3_origin);
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, destAngles, ang_zero, ang_zero);
	// From here on GetPhysics() returns physicsObj, so its clip model, origin and axis have to be
	// in place already; the portal search below takes its bounds from it.
	SetPhysics(&physicsObj);

	// Portal 0 stands for no portal, and the open and close events do nothing then. The same value
	// is used when there is no render world.
	areaPortal =
	    gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->FindPortal(GetPhysics()->GetAbsBounds()) : 0;

	if (spawnArgs.MatchPrefix("guiTarget") != nullptr) {
		// During map startup the targets named by the keys may not have spawned yet, so the search
		// waits for an event. A mover spawned later can look them up at once.
		if (gameLocal.GameState() == GAMESTATE_STARTUP) {
			PostEventMS(&EV_FindGuiTargets, 0);
		} else {
			FindGuiTargets();
		}
	}

	health = spawnArgs.GetInt("health");
	// Only a mover given health can be damaged, and so reach Killed.
	if (health != 0) {
		flags.takeDamage = true;
	}
}

// ---- stages

float kuMover::SnapStages(moveStage_t& stage, int& acceleration, int& movement, int& deceleration, bool fromSpeed,
                          float distance) {
	// Turns the time settings into stage lengths and returns the factor that makes a total
	// distance or angle into a speed per second. Example, with times that snapping leaves alone:
	// accelTime 500, decelTime 500, moveSpeed 100 and distance 200. The ramps cover 50 units, so
	// moveTime becomes 150 * 1000 / 100 + 1000 = 2500 and the coast lasts 1500. The ramps count
	// half, leaving 2000 ms at full speed, and the factor 0.5 turns 200 units into the wanted 100
	// per second.
	const int at = kuPhysics::SnapTimeToPhysicsFrame(accelTime);
	// moveTime shifts by as much as snapping changed the ramp, so the time left for coasting stays
	// the same. The same is done for decelTime below.
	moveTime = ClampToInt(static_cast<int64_t>(moveTime) + at - accelTime);
	accelTime = at;
	const int dt = kuPhysics::SnapTimeToPhysicsFrame(decelTime);
	moveTime = ClampToInt(static_cast<int64_t>(moveTime) + dt - decelTime);
	decelTime = dt;

	if (fromSpeed && moveSpeed != 0.0f) {
		const int total = ClampToInt(static_cast<int64_t>(accelTime) + decelTime);
		// A ramp between rest and full speed averages half the speed, hence the 0.5; the 0.001
		// turns milliseconds into seconds.
		const float rampDistance = static_cast<float>(total) * 0.5f * 0.001f * moveSpeed;
		// The ramps alone would cover the distance, so there is no coast and the top speed stays
		// at or below moveSpeed. With ramps of 1000 ms in all, speed 100 and distance 40, moveTime
		// is 1000 and the peak is 40 * 1000 / 500 = 80.
		if (rampDistance >= distance) {
			moveTime = total;
		} else {
			moveTime = SaturatedMs(static_cast<double>((distance - rampDistance) * 1000.0f / moveSpeed + total));
		}
	}

	moveTime = kuPhysics::SnapTimeToPhysicsFrame(moveTime);
	// A ramp up comes first if there is one. Without it the mover starts at full speed, and it
	// coasts only if the ramp down leaves time for that.
	if (accelTime != 0) {
		stage = STAGE_ACCELERATE;
	} else if (decelTime < moveTime) {
		stage = STAGE_LINEAR;
	} else {
		stage = STAGE_DECELERATE;
	}

	if (accelTime == 0 && decelTime < moveTime) {
		acceleration = 0;
		deceleration = decelTime;
		// Without a ramp up, whatever the ramp down does not use is coast.
		movement = moveTime - decelTime;
	} else if (static_cast<int64_t>(accelTime) + decelTime > moveTime) {
		// The ramps do not fit into moveTime, so both shrink in proportion. With accelTime 600,
		// decelTime 200 and moveTime 400 the ramp up gets 600 * 400 / 800 = 300 and the ramp down
		// the remaining 100. The product is taken in 64 bits because two large times would
		// overflow an int.
		const int64_t scaled =
		    static_cast<int64_t>(accelTime) * moveTime / (static_cast<int64_t>(accelTime) + decelTime);
		acceleration = kuPhysics::SnapTimeToPhysicsFrame(static_cast<int>(scaled));
		// Taken as the remainder rather than scaled on its own, so that the two ramps add up to
		// moveTime exactly even after snapping.
		deceleration = moveTime - acceleration;
		movement = 0;
	} else {
		acceleration = accelTime;
		deceleration = decelTime;
		movement = moveTime - accelTime - decelTime;
	}

	const float fullSpeedTime = static_cast<float>(moveTime) - static_cast<float>(acceleration + deceleration) * 0.5f;
	// A return of 0 tells BeginMove and BeginRotation that there is no time to travel in, and they
	// finish at the destination at once. It also keeps the division below from a zero divisor.
	if (moveTime <= 0 || !(fullSpeedTime > 0.0f)) {
		return 0.0f;
	}
	return 1000.0f / fullSpeedTime;
}

void kuMover::RestAtDestination() {
	// Replaces the running extrapolation with a fixed position, so small errors built up over the
	// stages end on destPosition exactly.
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, 0, 0, destPosition, vec3_origin, vec3_origin);
}

// ---- translations

void kuMover::BeginMove(kuThread*) {
	// Expects destPosition to be set already, in the same local space as the origin read below.
	// lastCommand stays COMMAND_MOVING after a real start, which is what lets a script thread
	// register its wait in Event_SetCallback.
	lastCommand = COMMAND_MOVING;
	moveThread = 0;

	kuVec3 org;
	physicsObj.GetLocalOrigin(org);
	moveDelta = destPosition - org;
	// Already there: DoneMoving resets lastCommand, so a script that asks to wait afterwards gets
	// 0 and is not registered for a move that never ran.
	if (moveDelta.Compare(vec3_origin)) {
		DoneMoving();
		return;
	}

	moveStage_t stage;
	int acceleration;
	int movement;
	int deceleration;
	const float f = SnapStages(stage, acceleration, movement, deceleration, true, moveDelta.Length());
	if (f == 0.0f) {
		// a move with no time to take arrives at once
		DoneMoving();
		return;
	}
	// From here moveDelta is no longer a distance but the full speed per second.
	moveDelta *= f;
	// The record has to be complete before the event is raised, since Event_UpdateMove reads it at
	// once to start the first stage.
	linearMove = {stage, acceleration, movement, deceleration, moveDelta};
	ProcessEvent(&EV_ReachedPos);
}

// Starts the stage held in linearMove.stage and then stores the one to follow, so between calls
// the record names the next stage and not the running one. The start position is measured anew
// each time, which joins a stage to where the last one really ended.
void kuMover::Event_UpdateMove() {
	kuVec3 org;
	physicsObj.GetLocalOrigin(org);
	UpdateMoveSound(linearMove.stage);

	const int now = Now();
	switch (linearMove.stage) {
		case STAGE_ACCELERATE:
			physicsObj.SetLinearExtrapolation(EXTRAPOLATE_ACCEL_LINEAR, now, linearMove.acceleration, org,
			                                  linearMove.dir, vec3_origin);
			// Stages without a length are skipped here. With movement 0 and deceleration 300 the
			// mover goes from the ramp up straight to the ramp down.
			if (linearMove.movement > 0) {
				linearMove.stage = STAGE_LINEAR;
			} else if (linearMove.deceleration > 0) {
				linearMove.stage = STAGE_DECELERATE;
			} else {
				linearMove.stage = STAGE_FINISHED;
			}
			break;
		case STAGE_LINEAR:
			physicsObj.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, now, linearMove.movement, org, linearMove.dir,
			                                  vec3_origin);
			linearMove.stage = linearMove.deceleration != 0 ? STAGE_DECELERATE : STAGE_FINISHED;
			break;
		case STAGE_DECELERATE:
			physicsObj.SetLinearExtrapolation(EXTRAPOLATE_DECEL_LINEAR, now, linearMove.deceleration, org,
			                                  linearMove.dir, vec3_origin);
			linearMove.stage = STAGE_FINISHED;
			break;
		case STAGE_FINISHED:
			if (g_debugMover.GetBool()) {
				gameLocal.Printf("%d: '%s' move done\n", now, GetName());
			}
			DoneMoving();
			break;
	}
}

void kuMover::DoneMoving() {
	// A spline ride ends where the spline has brought the mover, so destPosition is not imposed on
	// it.
	if (lastCommand != COMMAND_SPLINE) {
		RestAtDestination();
	}
	lastCommand = COMMAND_NONE;
	// The thread has to be told before its number is cleared, or it would not learn that the move
	// ended.
	kuThread::ObjectMoveDone(moveThread, this);
	moveThread = 0;
	StopSound(CHANNEL_MOVE, false);
}

// ---- rotations

void kuMover::BeginRotation(kuThread*, bool stopwhendone) {
	// Turns run on time alone and take no account of moveSpeed. destAngles must be set beforehand;
	// stopwhendone decides whether the mover halts on them or spins on.
	lastCommand = COMMAND_ROTATING;
	rotateThread = 0;
	// Event_SetMoveSpeed leaves moveTime at 0, so a turn ordered after it starts from the shortest
	// whole time instead.
	if (moveTime == 0) {
		moveTime = 1;
	}

	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	// The difference is taken from the angles as they were given, not normalized. That keeps the
	// direction and the full turns: from 0 to -270 turns back by 270 degrees, although the end
	// looks the same as 90.
	angleDelta = destAngles - ang;
	if (IsZero(angleDelta)) {
		destAngles.Normalize360();
		physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, destAngles, ang_zero, ang_zero);
		stopRotation = false;
		DoneRotating();
		return;
	}

	moveStage_t stage;
	int acceleration;
	int movement;
	int deceleration;
	const float f = SnapStages(stage, acceleration, movement, deceleration, false, 0.0f);
	if (f == 0.0f) {
		// a negative move time leaves no time to turn: the turn ends at its destination
		destAngles.Normalize360();
		physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, destAngles, ang_zero, ang_zero);
		stopRotation = false;
		DoneRotating();
		return;
	}
	// A ramp down ends at a standstill, so a turn that has one stops even if the caller asked for
	// an endless spin.
	stopRotation = stopwhendone || deceleration != 0;
	angleDelta *= f;
	angularMove = {stage, acceleration, movement, deceleration, angleDelta};
	ProcessEvent(&EV_ReachedAng);
}

// Works like Event_UpdateMove, with the next stage stored while the current one runs. The
// difference lies in the coast and the finish, where a turn may be left spinning.
void kuMover::Event_UpdateRotation() {
	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	UpdateRotationSound(angularMove.stage);

	const int now = Now();
	switch (angularMove.stage) {
		case STAGE_ACCELERATE:
			physicsObj.SetAngularExtrapolation(EXTRAPOLATE_ACCEL_LINEAR, now, angularMove.acceleration, ang,
			                                   angularMove.rate, ang_zero);
			if (angularMove.movement > 0) {
				angularMove.stage = STAGE_LINEAR;
			} else if (angularMove.deceleration > 0) {
				angularMove.stage = STAGE_DECELERATE;
			} else {
				angularMove.stage = STAGE_FINISHED;
			}
			break;
		case STAGE_LINEAR:
			// The coast may end by itself if something follows it, either a stop or a ramp down.
			// Otherwise EXTRAPOLATE_NO_STOP keeps the mover turning after the stage time is up.
			if (stopRotation || angularMove.deceleration != 0) {
				physicsObj.SetAngularExtrapolation(EXTRAPOLATE_LINEAR, now, angularMove.movement, ang, angularMove.rate,
				                                   ang_zero);
			} else {
				physicsObj.SetAngularExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, now, angularMove.movement,
				                                   ang, angularMove.rate, ang_zero);
			}
			angularMove.stage = angularMove.deceleration != 0 ? STAGE_DECELERATE : STAGE_FINISHED;
			break;
		case STAGE_DECELERATE:
			physicsObj.SetAngularExtrapolation(EXTRAPOLATE_DECEL_LINEAR, now, angularMove.deceleration, ang,
			                                   angularMove.rate, ang_zero);
			angularMove.stage = STAGE_FINISHED;
			break;
		case STAGE_FINISHED:
			lastCommand = COMMAND_NONE;
			if (stopRotation) {
				// Normalizing is left to the end, when the direction of the turn no longer matters
				// and only the orientation counts.
				destAngles.Normalize360();
				physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, destAngles, ang_zero, ang_zero);
				stopRotation = false;
			} else if (physicsObj.GetAngularExtrapolationType() == EXTRAPOLATE_ACCEL_LINEAR) {
				// only a ramp up: keep the speed it reached
				physicsObj.SetAngularExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, now, 0, ang,
				                                   angularMove.rate, ang_zero);
			}
			if (g_debugMover.GetBool()) {
				gameLocal.Printf("%d: '%s' rotation done\n", now, GetName());
			}
			DoneRotating();
			break;
	}
}

// Leaves the physics alone, so a caller that wants the mover to stand still must set the resting
// angles first. An endless spin also comes through here: the waiting thread is released while the
// mover goes on turning.
void kuMover::DoneRotating() {
	lastCommand = COMMAND_NONE;
	kuThread::ObjectMoveDone(rotateThread, this);
	rotateThread = 0;
	StopSound(CHANNEL_MOVE, false);
}

// ---- sounds

void kuMover::UpdateMoveSound(moveStage_t stage) {
	switch (stage) {
		case STAGE_ACCELERATE:
			// The ramp sound and the running loop use separate channels, so both can be heard
			// during a ramp up without one cutting off the other.
			StartSound("snd_accel", CHANNEL_RAMP, 0, false, nullptr);
			StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
			break;
		case STAGE_LINEAR:
			StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
			break;
		case STAGE_DECELERATE:
			// The loop ends as the ramp down begins, and its own one-shot sound takes over.
			StopSound(CHANNEL_MOVE, false);
			StartSound("snd_decel", CHANNEL_RAMP, 0, false, nullptr);
			break;
		case STAGE_FINISHED:
			StopSound(CHANNEL_MOVE, false);
			break;
	}
}

void kuMover::UpdateRotationSound(moveStage_t stage) {
	UpdateMoveSound(stage);
}

// ---- translation commands

void kuMover::MoveToPos(const kuVec3& pos) {
	// World coordinates are converted to the mover's local space, because BeginMove compares the
	// destination with the local origin.
	destPosition = GetLocalCoordinates(pos);
	BeginMove(nullptr);
}

void kuMover::Event_MoveTo(kuEntity* ent) {
	if (ent == nullptr) {
		gameLocal.Warning("Entity not found");
		return;
	}
	destPosition = GetLocalCoordinates(ent->GetPhysics()->GetOrigin());
	BeginMove(kuThread::CurrentThread());
}

void kuMover::Event_MoveToPos(const kuVec3& pos) {
	MoveToPos(pos);
}

// Gives the direction for a script's number: -1 to -12 are fixed directions and other values are a
// yaw in degrees. The codes -3 to -6 use the mover's yaw only and stay level, while -9 to -12
// follow its full orientation.
void kuMover::VectorForDir(float dir, kuVec3& vec) const {
	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	// The fraction is cut off before the choice, so -1.5 counts as -1 and means up. A heading of
	// -1 to -12 degrees has to be given the other way round, such as 350 for -10.
	switch (SaturatedMs(dir)) {
		case -1:
		case -7:
			vec.Set(0.0f, 0.0f, 1.0f);
			break;
		case -2:
		case -8:
			vec.Set(0.0f, 0.0f, -1.0f);
			break;
		case -3:
			vec = ForwardOf(0.0f, ang.yaw + 90.0f, 0.0f);
			break;
		case -4:
			vec = ForwardOf(0.0f, ang.yaw - 90.0f, 0.0f);
			break;
		case -5:
			vec = ForwardOf(0.0f, ang.yaw, 0.0f);
			break;
		case -6:
			vec = ForwardOf(0.0f, ang.yaw + 180.0f, 0.0f);
			break;
		case -9:
			ang.ToVectors(nullptr, &vec);
			vec = -vec;
			break;
		case -10:
			ang.ToVectors(nullptr, &vec);
			break;
		case -11:
			ang.ToVectors(&vec);
			break;
		case -12:
			ang.ToVectors(&vec);
			vec = -vec;
			break;
		default:
			vec = GetWorldVector(ForwardOf(0.0f, dir, 0.0f));
			break;
	}
}

void kuMover::Event_MoveDir(float dir, float dist) {
	kuVec3 org;
	kuVec3 vec;
	physicsObj.GetLocalOrigin(org);
	VectorForDir(dir, vec);
	// The distance counts from where the mover is now, so a command given during a move starts
	// from the current point and not from the old destination.
	destPosition = org + vec * dist;
	BeginMove(kuThread::CurrentThread());
}

void kuMover::Event_SetMoveSpeed(float speed) {
	// Written as a negated comparison so that NaN is refused as well as zero and negative values.
	if (!(speed > 0.0f)) {
		gameLocal.Error("Cannot set speed less than or equal to 0.");
	}
	// Speed and time exclude each other. A speed other than 0 makes SnapStages work out moveTime
	// from the distance; Event_SetMoveTime clears the speed so that the time is used as given.
	moveTime = 0;
	moveSpeed = speed;
}

void kuMover::Event_SetMoveTime(float time) {
	if (!(time > 0.0f)) {
		gameLocal.Error("Cannot set time less than or equal to 0.");
	}
	moveSpeed = 0.0f;
	moveTime = kuMoverSecToMs(time);
}

void kuMover::Event_SetAccellerationTime(float time) {
	if (time < 0.0f) {
		gameLocal.Error("Cannot set acceleration time less than 0.");
	}
	accelTime = kuMoverSecToMs(time);
}

void kuMover::Event_SetDecelerationTime(float time) {
	if (time < 0.0f) {
		gameLocal.Error("Cannot set deceleration time less than 0.");
	}
	decelTime = kuMoverSecToMs(time);
}

void kuMover::Event_MoveAccelerateTo(float speed, float time) {
	if (time < 0.0f) {
		gameLocal.Error("kuMover::Event_MoveAccelerateTo: cannot set acceleration time less than 0.");
	}
	const kuVec3 v = physicsObj.GetLinearVelocity();
	const float length = v.Length();
	if (length == 0.0f) {
		gameLocal.Error("kuMover::Event_MoveAccelerateTo: not moving.");
	}
	// Already at the wanted speed or faster: the running motion is left as it is.
	if (length >= speed) {
		return;
	}
	const int at = kuPhysics::SnapTimeToPhysicsFrame(kuMoverSecToMs(time));
	lastCommand = COMMAND_MOVING;
	kuVec3 org;
	physicsObj.GetLocalOrigin(org);
	linearMove.stage = STAGE_ACCELERATE;
	linearMove.acceleration = at;
	linearMove.movement = 0;
	linearMove.deceleration = 0;
	StartSound("snd_accel", CHANNEL_RAMP, 0, false, nullptr);
	StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
	// The present velocity is the base and only the missing speed is ramped up on top of it, in
	// the same direction. Going from 100 to 150 means a base of 100 and a ramp of 50, so there is
	// no jump at the start.
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_ACCEL_LINEAR, Now(), at, org, v / length * (speed - length), v);
}

void kuMover::Event_MoveDecelerateTo(float speed, float time) {
	if (time < 0.0f) {
		gameLocal.Error("kuMover::Event_MoveDecelerateTo: cannot set deceleration time less than 0.");
	}
	const kuVec3 v = physicsObj.GetLinearVelocity();
	const float length = v.Length();
	if (length == 0.0f) {
		gameLocal.Error("kuMover::Event_MoveDecelerateTo: not moving.");
	}
	if (speed >= length) {
		return;
	}
	const int dt = kuPhysics::SnapTimeToPhysicsFrame(kuMoverSecToMs(time));
	lastCommand = COMMAND_MOVING;
	kuVec3 org;
	physicsObj.GetLocalOrigin(org);
	linearMove.stage = STAGE_DECELERATE;
	linearMove.acceleration = 0;
	linearMove.movement = 0;
	linearMove.deceleration = dt;
	StartSound("snd_decel", CHANNEL_RAMP, 0, false, nullptr);
	StartSound("snd_move", CHANNEL_MOVE, 0, false, nullptr);
	const kuVec3 unit = v / length;
	// Here the target speed is the base, and the excess above it fades out. Slowing from 100 to 40
	// means a base of 40 and a ramp down of 60.
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_DECEL_LINEAR, Now(), dt, org, unit * (length - speed), unit * speed);
}

void kuMover::Event_StopMoving() {
	// The current position becomes the destination, so that DoneMoving rests the mover here
	// instead of jumping to the old goal.
	physicsObj.GetLocalOrigin(destPosition);
	DoneMoving();
}

// ---- rotation commands

void kuMover::Event_RotateTo(const kuVec3& angles) {
	destAngles = kuAngles(angles);
	BeginRotation(kuThread::CurrentThread(), true);
}

void kuMover::Event_RotateDownTo(int axis, float angle) {
	if (axis < 0 || axis > 2) {
		gameLocal.Error("Invalid axis");
	}
	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	// Only the chosen axis changes; the other two keep the destination of the last turn.
	destAngles[axis] = angle;
	// Makes sure the turn goes downwards. From 90 to 180 the destination becomes -180, a turn of
	// -270 degrees. An angle already below the current one is kept.
	if (destAngles[axis] > ang[axis]) {
		destAngles[axis] -= 360.0f;
	}
	BeginRotation(kuThread::CurrentThread(), true);
}

void kuMover::Event_RotateUpTo(int axis, float angle) {
	if (axis < 0 || axis > 2) {
		gameLocal.Error("Invalid axis");
	}
	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	destAngles[axis] = angle;
	// The mirror case: from 270 to 90 the destination becomes 450, a turn of +180 degrees.
	if (destAngles[axis] < ang[axis]) {
		destAngles[axis] += 360.0f;
	}
	BeginRotation(kuThread::CurrentThread(), true);
}

void kuMover::Event_Rotate(const kuVec3& angles) {
	// BeginRotation clears rotateThread, so a thread waiting on the turn in progress is released
	// first; afterwards its number would be lost.
	if (rotateThread != 0) {
		DoneRotating();
	}
	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	// The argument is a rate per second, while BeginRotation wants a destination. This is the same
	// full-speed time that SnapStages divides by, so the rate comes out again. With moveTime 1000,
	// accelTime 200 and 90 degrees per second the time is 900, the angle 81, and 81 * 1000 / 900
	// is 90 again.
	const int64_t spinTime = static_cast<int64_t>(moveTime) - (static_cast<int64_t>(accelTime) + decelTime) / 2;
	destAngles = ang + kuAngles(angles) * (static_cast<float>(spinTime) * 0.001f);
	BeginRotation(kuThread::CurrentThread(), false);
}

void kuMover::Event_RotateOnce(const kuVec3& angles) {
	if (rotateThread != 0) {
		DoneRotating();
	}
	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	destAngles = ang + kuAngles(angles);
	BeginRotation(kuThread::CurrentThread(), true);
}

void kuMover::Event_StopRotating() {
	physicsObj.GetLocalAngles(destAngles);
	// Needed here because DoneRotating does not stop the physics.
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, destAngles, ang_zero, ang_zero);
	DoneRotating();
}

// ---- oscillations

void kuMover::Event_Bob(float speed, float phase, const kuVec3& depth) {
	if (!(speed > 0.0f)) {
		gameLocal.Error("Cannot set speed less than or equal to 0.");
	}
	kuVec3 org;
	physicsObj.GetLocalOrigin(org);
	// The start time is made from the phase alone and not from the present time, so movers with
	// equal speed and phase swing in step whenever they were started. A speed of 4 and a phase of
	// 0.25 give a start of 1000 ms and a duration of 2000 ms. EXTRAPOLATE_NO_STOP carries the sine
	// on past that duration.
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP,
	                                  SaturatedMs(static_cast<double>(speed) * 1000.0 * phase),
	                                  SaturatedMs(static_cast<double>(speed) * 500.0), org, depth * 2.0f, vec3_origin);
}

void kuMover::Event_Sway(float speed, float phase, const kuVec3& depth) {
	if (!(speed > 0.0f)) {
		gameLocal.Error("Cannot set speed less than or equal to 0.");
	}
	kuAngles ang;
	physicsObj.GetLocalAngles(ang);
	// The time in seconds follows from the depth: a depth of 10 degrees at speed 5 takes 2
	// seconds, and the rate is 10 / (2 * 0.7071), about 7.07. The phase is a fraction of that
	// time, so 0.5 starts at 1000 ms.
	const float d = depth.Length() / speed;
	// no depth: no sway, rather than a speed of 0 / 0
	const kuAngles rate = d > 0.0f ? kuAngles(depth) * (1.0f / (d * kuMath::SQRT_1OVER2)) : ang_zero;
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP,
	                                   SaturatedMs(static_cast<double>(phase) * d * 1000.0),
	                                   SaturatedMs(static_cast<double>(d) * 1000.0), ang, rate, ang_zero);
}

// ---- portals, queries, waits

void kuMover::SetPortalState(bool open) {
	gameLocal.SetPortalState(areaPortal, open ? PORTAL_OPEN : PORTAL_CLOSED);
}

void kuMover::Event_OpenPortal() {
	if (areaPortal != 0) {
		SetPortalState(true);
	}
}

void kuMover::Event_ClosePortal() {
	if (areaPortal != 0) {
		SetPortalState(false);
	}
}

void kuMover::Event_IsMoving() {
	// Any extrapolation counts, so a bobbing mover reports that it is moving although no move
	// command is under way.
	kuThread::ReturnInt(physicsObj.GetLinearExtrapolationType() != EXTRAPOLATE_NONE ? 1 : 0);
}

void kuMover::Event_IsRotating() {
	kuThread::ReturnInt(physicsObj.GetAngularExtrapolationType() != EXTRAPOLATE_NONE ? 1 : 0);
}

void kuMover::Event_SetCallback() {
	// Registers the calling script thread with the command given last and answers 1, or 0 if there
	// is nothing to wait for. lastCommand is cleared on success, so one command accepts one waiter
	// and a second call gets 0.
	if (lastCommand == COMMAND_ROTATING && rotateThread == 0) {
		lastCommand = COMMAND_NONE;
		rotateThread = kuThread::CurrentThreadNum();
		kuThread::ReturnInt(1);
	} else if ((lastCommand == COMMAND_MOVING || lastCommand == COMMAND_SPLINE) && moveThread == 0) {
		lastCommand = COMMAND_NONE;
		moveThread = kuThread::CurrentThreadNum();
		kuThread::ReturnInt(1);
	} else {
		kuThread::ReturnInt(0);
	}
}

// ---- blocking

void kuMover::Event_PartBlocked(kuEntity* blockingEntity) {
	if (blockingEntity == nullptr) {
		return;
	}
	if (damage > 0.0f) {
		// Damage is dealt again with each such event, so something that stays in the way can be
		// hurt repeatedly.
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", damage, -1);
	}
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' blocked by '%s'\n", Now(), GetName(), blockingEntity->GetName());
	}
}

void kuMover::Event_TeamBlocked(kuEntity* blockedPart, kuEntity* blockingEntity) {
	if (g_debugMover.GetBool()) {
		gameLocal.Printf("%d: '%s' stopped due to team member '%s' blocked by '%s'\n", Now(), GetName(),
		                 blockedPart != nullptr ? blockedPart->GetName() : "",
		                 blockingEntity != nullptr ? blockingEntity->GetName() : "");
	}
}

// ---- GUIs

void kuMover::FindGuiTargets() {
	gameLocal.GetTargets(spawnArgs, guiTargets, "guiTarget");
}

void kuMover::SetGuiState(const char* key, const char* val) const {
	gameLocal.Printf("Setting %s to %s\n", key, val);
	for (int i = 0; i < guiTargets.Num(); i++) {
		kuEntity* ent = guiTargets[i].GetEntity();
		// The list holds entity pointers that can outlive their entity; one that no longer
		// resolves is passed over.
		if (ent == nullptr) {
			continue;
		}
		for (int j = 0; j < MAX_RENDERENTITY_GUI; j++) {
			if (kuUserInterface* gui = ent->GetRenderEntity()->guis[j]) {
				gui->SetStateString(key, val);
				gui->StateChanged(Now(), true);
			}
		}
		ent->UpdateVisuals();
	}
}

// Sets the state both on the GUIs of the target entities and on those of the mover itself, which
// need no guiTarget key.
void kuMover::SetGuiStates(const char* state) {
	if (guiTargets.Num() != 0) {
		SetGuiState("movestate", state);
	}
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		if (kuUserInterface* gui = renderEntity.guis[i]) {
			gui->SetStateString("movestate", state);
			gui->StateChanged(Now(), true);
		}
	}
}

// ---- show, hide, activate, kill

void kuMover::Hide() {
	kuEntity::Hide();
	// A hidden mover must not go on blocking, so its contents are cleared too. Show brings them
	// back, but only if the solid key allows it, as in Spawn.
	physicsObj.SetContents(0);
}

void kuMover::Show() {
	kuEntity::Show();
	if (spawnArgs.GetBool("solid", "1")) {
		physicsObj.SetContents(CONTENTS_SOLID);
	}
	SetPhysics(&physicsObj);
}

void kuMover::Event_Activate(kuEntity*) {
	Show();
	// The mover passes itself as the spline entity; if it has no spline of its own, StartSpline
	// returns without starting a ride.
	StartSpline(this);
}

void kuMover::Killed(kuEntity*, kuEntity*, int, const kuVec3&, int) {
	// Cleared before the targets fire, so that further damage does not count as another death.
	flags.takeDamage = false;
	ActivateTargets(this);
}

// ---- splines

void kuMover::Event_StartSpline(kuEntity* ent) {
	StartSpline(ent);
}

void kuMover::StartSpline(kuEntity* ent) {
	if (ent == nullptr) {
		return;
	}
	splineEntity.SetEntity(ent);
	// This code owns the spline it gets back: it is either deleted here or handed over to
	// physicsObj.
	kuCurve_Spline<kuVec3>* spline = ent->GetSpline();
	if (spline == nullptr) {
		return;
	}
	lastCommand = COMMAND_SPLINE;
	moveThread = 0;

	// Ramps too long for the ride are set to half of it each: moveTime 1001 gives 500 and 501. The
	// members themselves change, so later moves start from the shortened ramps. Event_PostRestore
	// relies on the saved lengths and does not repeat this.
	if (static_cast<int64_t>(accelTime) + decelTime > moveTime) {
		accelTime = moveTime / 2;
		decelTime = moveTime - accelTime;
	}
	// A spline has no stages to step through, so the next EV_ReachedPos goes straight to
	// DoneMoving.
	linearMove.stage = STAGE_FINISHED;
	linearMove.acceleration = accelTime;
	linearMove.movement = moveTime;
	linearMove.deceleration = decelTime;

	if (spline->GetKeyCount() < 2) {
		// one knot has no spacing to time: the mover is put on it and the move ends
		if (spline->GetKeyCount() == 1) {
			destPosition = spline->GetCurrentValue(0.0f);
		}
		delete spline;
		// DoneMoving skips the resting position for a spline command, so the command is changed
		// first to have the mover placed on destPosition.
		lastCommand = COMMAND_MOVING;
		DoneMoving();
		return;
	}
	spline->SetUniformTimes(static_cast<float>(moveTime));
	// Spacing comes first, then the shift that puts the first knot at the present time. At time
	// 5000 with a first knot at 0 and moveTime 2000 the ride runs from 5000 to 7000.
	spline->OffsetTimes(static_cast<float>(Now()) - spline->GetKeyTime(0));
	physicsObj.SetSpline(spline, accelTime, decelTime, useSplineAngles);
	// Ends any straight move still running, so that it does not add to the motion along the
	// spline.
	RestAtDestination();
}

void kuMover::Event_StopSpline() {
	physicsObj.SetSpline(nullptr, 0, 0, useSplineAngles);
	splineEntity.SetEntity(nullptr);
}

void kuMover::Event_RemoveInitialSplineAngles() {
	const kuCurve_Spline<kuVec3>* spline = physicsObj.GetSpline();
	if (spline == nullptr) {
		return;
	}
	// The heading of the spline at time 0 is set as resting angles with its sign turned round, to
	// offset the heading the spline gives: a yaw of 90 becomes -90.
	const kuAngles ang = spline->GetCurrentFirstDerivative(0.0f).ToAngles();
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, -ang, ang_zero, ang_zero);
}

void kuMover::Event_PostRestore(int start, int total, int accel, int decel, int useSplineAng) {
	// Rebuilds the ride from the numbers Save wrote. The knots come from the spline entity again,
	// and shifting them to the old start time lets the mover go on from where it was, not from the
	// beginning.
	kuEntity* ent = splineEntity.GetEntity();
	kuCurve_Spline<kuVec3>* spline = ent != nullptr ? ent->GetSpline() : nullptr;
	if (spline == nullptr) {
		common->Warning("Invalid spline entity during restore\n");
		return;
	}
	if (spline->GetKeyCount() < 2) {
		destPosition = spline->GetCurrentValue(0.0f);
		delete spline;
		RestAtDestination();
		return;
	}
	spline->SetUniformTimes(static_cast<float>(total));
	spline->OffsetTimes(static_cast<float>(start) - spline->GetKeyTime(0));
	physicsObj.SetSpline(spline, accel, decel, useSplineAng != 0);
	RestAtDestination();
}

// ---- snapshots

void kuMover::WriteToSnapshot(kuBitMsg& msg) const {
	// The order and the bit widths must match ReadFromSnapshot, because the message carries no
	// field names.
	physicsObj.WriteToSnapshot(msg);
	msg.WriteBits(linearMove.stage, STAGE_BITS);
	msg.WriteBits(angularMove.stage, STAGE_BITS);
	WriteBindToSnapshot(msg);
	WriteGUIToSnapshot(msg);
}

void kuMover::ReadFromSnapshot(const kuBitMsg& msg) {
	const moveStage_t oldLinearStage = linearMove.stage;
	const moveStage_t oldAngularStage = angularMove.stage;

	physicsObj.ReadFromSnapshot(msg);
	kuBitMsg& in = const_cast<kuBitMsg&>(msg);
	const int linearStage = in.ReadBits(STAGE_BITS);
	const int angularStage = in.ReadBits(STAGE_BITS);
	ReadBindFromSnapshot(msg);
	ReadGUIFromSnapshot(msg);
	// three bits carry up to 7 and a message cut short reads -1; only the four stages are ours
	if (linearStage >= 0 && linearStage <= STAGE_FINISHED) {
		linearMove.stage = static_cast<moveStage_t>(linearStage);
	}
	if (angularStage >= 0 && angularStage <= STAGE_FINISHED) {
		angularMove.stage = static_cast<moveStage_t>(angularStage);
	}

	// The stored stage is the next one, so when it changes, the old value names the stage that has
	// just begun, and that is the sound to play.
	if (linearMove.stage != oldLinearStage) {
		UpdateMoveSound(oldLinearStage);
	}
	if (angularMove.stage != oldAngularStage) {
		UpdateMoveSound(oldAngularStage);
	}
	UpdateVisuals();
}

void kuMover::ClientThink(const int, const float fraction, const bool) {
	// these movers carry their bind team with them on clients
	static const char* const teamMovers[] = {"blueshotty_door", "redshotty_door", "Red_blastshield_mover",
	                                         "Blue_blastshield_mover"};
	bool wholeTeam = false;
	for (const char* teamMover : teamMovers) {
		// Cmp returns 0 for equal names. For these movers the interpolation below takes in the
		// whole bind team.
		if (name.Cmp(teamMover) == 0) {
			wholeTeam = true;
		}
	}
	InterpolatePhysicsOnly(fraction, wholeTeam);
	Present();
}

// ---- save and restore

void kuMover::Save(kuSaveGame* savefile) const {
	// Restore reads the fields in exactly this order; a field added here needs its counterpart
	// there at the same place.
	savefile->WriteStaticObject(physicsObj);

	savefile->WriteInt(linearMove.stage);
	savefile->WriteInt(linearMove.acceleration);
	savefile->WriteInt(linearMove.movement);
	savefile->WriteInt(linearMove.deceleration);
	savefile->WriteVec3(linearMove.dir);

	savefile->WriteInt(angularMove.stage);
	savefile->WriteInt(angularMove.acceleration);
	savefile->WriteInt(angularMove.movement);
	savefile->WriteInt(angularMove.deceleration);
	savefile->WriteFloat(angularMove.rate.pitch);
	savefile->WriteFloat(angularMove.rate.yaw);
	savefile->WriteFloat(angularMove.rate.roll);

	savefile->WriteInt(moveThread);
	savefile->WriteInt(rotateThread);
	savefile->WriteAngles(destAngles);
	savefile->WriteAngles(angleDelta);
	savefile->WriteVec3(destPosition);
	savefile->WriteVec3(moveDelta);
	savefile->WriteFloat(moveSpeed);
	savefile->WriteInt(moveTime);
	savefile->WriteInt(decelTime);
	savefile->WriteInt(accelTime);
	savefile->WriteBool(stopRotation);
	savefile->WriteBool(useSplineAngles);
	savefile->WriteInt(lastCommand);
	savefile->WriteFloat(damage);

	savefile->WriteInt(areaPortal);
	// The portal state is written only if there is a portal. Restore makes the same test on the
	// number just read, which keeps both sides in step.
	if (areaPortal > 0) {
		savefile->WriteInt(gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->GetPortalState(areaPortal)
		                                                        : 0);
	}

	savefile->WriteInt(guiTargets.Num());
	for (int i = 0; i < guiTargets.Num(); i++) {
		savefile->WriteInt(guiTargets[i].GetSpawnId());
	}

	kuEntity* ent = splineEntity.GetEntity();
	// Fetched only to find out whether the entity can still supply a spline after loading. It is
	// this method's own object and is deleted at the end; deleting null does nothing.
	kuCurve_Spline<kuVec3>* entitySpline = ent != nullptr ? ent->GetSpline() : nullptr;
	const kuCurve_Spline<kuVec3>* spline = physicsObj.GetSpline();
	if (entitySpline != nullptr && spline != nullptr) {
		const float first = spline->GetKeyTime(0);
		const float last = spline->GetKeyTime(spline->GetKeyCount() - 1);
		savefile->WriteBool(true);
		savefile->WriteInt(splineEntity.GetSpawnId());
		savefile->WriteInt(SaturatedMs(first));
		// The knots themselves are not saved. The start and the length are enough, since
		// Event_PostRestore spaces them evenly again.
		savefile->WriteInt(SaturatedMs(last - first));
		savefile->WriteInt(physicsObj.GetSplineAcceleration());
		savefile->WriteInt(physicsObj.GetSplineDeceleration());
		savefile->WriteInt(physicsObj.UsingSplineAngles() ? 1 : 0);
	} else {
		savefile->WriteBool(false);
	}
	delete entitySpline;
}

void kuMover::Restore(kuRestoreGame* savefile) {
	savefile->ReadStaticObject(physicsObj);
	// The state of physicsObj has to be read before it is made the entity's physics again.
	RestorePhysics(&physicsObj);

	int value;
	savefile->ReadInt(value);
	linearMove.stage = static_cast<moveStage_t>(value);
	savefile->ReadInt(linearMove.acceleration);
	savefile->ReadInt(linearMove.movement);
	savefile->ReadInt(linearMove.deceleration);
	savefile->ReadVec3(linearMove.dir);

	savefile->ReadInt(value);
	angularMove.stage = static_cast<moveStage_t>(value);
	savefile->ReadInt(angularMove.acceleration);
	savefile->ReadInt(angularMove.movement);
	savefile->ReadInt(angularMove.deceleration);
	savefile->ReadFloat(angularMove.rate.pitch);
	savefile->ReadFloat(angularMove.rate.yaw);
	savefile->ReadFloat(angularMove.rate.roll);

	savefile->ReadInt(moveThread);
	savefile->ReadInt(rotateThread);
	savefile->ReadAngles(destAngles);
	savefile->ReadAngles(angleDelta);
	savefile->ReadVec3(destPosition);
	savefile->ReadVec3(moveDelta);
	savefile->ReadFloat(moveSpeed);
	savefile->ReadInt(moveTime);
	savefile->ReadInt(decelTime);
	savefile->ReadInt(accelTime);
	savefile->ReadBool(stopRotation);
	savefile->ReadBool(useSplineAngles);
	savefile->ReadInt(value);
	lastCommand = static_cast<moverCommand_t>(value);
	savefile->ReadFloat(damage);

	savefile->ReadInt(areaPortal);
	if (areaPortal > 0) {
		int portalState;
		savefile->ReadInt(portalState);
		gameLocal.SetPortalState(areaPortal, portalState);
	}

	// The count comes from the file, so it is read with an upper limit and the size of an entry
	// before the list is sized by it.
	const int num = savefile->ReadCount(MAX_GENTITIES, SAVED_GUI_TARGET_BYTES, "GUI target");
	guiTargets.SetNum(0);
	guiTargets.Resize(num);
	for (int i = 0; i < num; i++) {
		int spawnId;
		savefile->ReadInt(spawnId);
		kuEntityPtr<kuEntity> target;
		// Only the spawn id is stored and the entity is not looked up here, so the target may be
		// restored later than this mover.
		target.SetSpawnId(spawnId);
		guiTargets.Append(target);
	}

	bool hasSpline;
	savefile->ReadBool(hasSpline);
	if (hasSpline) {
		int spawnId;
		int start;
		int total;
		int accel;
		int decel;
		int useAngles;
		savefile->ReadInt(spawnId);
		splineEntity.SetSpawnId(spawnId);
		savefile->ReadInt(start);
		savefile->ReadInt(total);
		savefile->ReadInt(accel);
		savefile->ReadInt(decel);
		savefile->ReadInt(useAngles);
		// The spline is fetched through an event because its entity may not be restored yet at
		// this point.
		PostEventMS(&EV_PostRestore, 0, start, total, accel, decel, useAngles);
	}
}
