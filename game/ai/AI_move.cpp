// Move commands: what each writes into the move state and the script flags,
// how its destination is found in the navigation set, when it counts as
// reached, and the seek point the motion routines head for every tick.

#include <cmath>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/player/Player.h"

// Common end of a move, whether it succeeded or failed: AI_MOVE_DONE goes true in both cases and
// only the status tells them apart. It replaces moveDest with the current origin and clears
// AI_DEST_UNREACHABLE, so read the old destination before calling and raise that flag after. The
// wander heading and blockTime are left alone.
void kuAI::StopMove(moveStatus_t status) {
	SetLink(AI_MOVE_DONE, true);
	SetLink(AI_FORWARD, false);
	move.moveCommand = MOVE_NONE;
	move.moveStatus = status;
	move.toAreaNum = 0;
	move.goalEntity.SetEntity(nullptr);
	move.moveDest = physicsObj.GetOrigin();
	SetLink(AI_DEST_UNREACHABLE, false);
	SetLink(AI_OBSTACLE_IN_PATH, false);
	SetLink(AI_BLOCKED, false);
	move.startTime = gameLocal.time;
	move.duration = 0;
	move.range = 0.0f;
	move.speed = 0.0f;
	move.anim = 0;
	move.moveDir.Zero();
	move.lastMoveOrigin.Zero();
	move.lastMoveTime = gameLocal.time;
}

// Takes the command as a parameter, since pursuits test for arrival before they become the current
// command.
bool kuAI::ReachedPos(const kuVec3& pos, const moveCommand_t moveCommand) const {
	const kuVec3& origin = physicsObj.GetOrigin();
	float tolerance = 16.0f;
	// The slide type is checked first, so its tight 4-unit tolerance also holds when it pursues an
	// enemy or entity.
	if (move.moveType == MOVETYPE_SLIDE) {
		tolerance = 4.0f;
	} else if (moveCommand == MOVE_TO_ENEMY || moveCommand == MOVE_TO_ENTITY) {
		// Pursuits count as arrived when the body's box meets a 16-unit cube round the target,
		// because two solid bodies can touch long before their origins come close.
		const kuBounds target(pos - kuVec3(8.0f, 8.0f, 8.0f), pos + kuVec3(8.0f, 8.0f, 8.0f));
		return physicsObj.GetAbsBounds().IntersectsBounds(target);
	}
	// The height range is lopsided: with the origin at z 100, positions from 92 to 164 pass.
	return fabsf(pos.x - origin.x) <= tolerance && fabsf(pos.y - origin.y) <= tolerance && origin.z - 8.0f <= pos.z &&
	       pos.z <= origin.z + 64.0f;
}

// Returns 0 without navigation data, which the callers treat as no area.
int kuAI::PointReachableAreaNum(const kuVec3& pos, const float boundsScale) const {
	if (aas == nullptr) {
		return 0;
	}
	// Scale widens the search sideways and downward, but the top stays at 32 units. A half-width
	// of 16 with scale 2 searches 32 units to either side.
	const kuVec3 size = aas->GetSettings()->boundingBoxes[0][1] * boundsScale;
	const kuBounds bounds(-size, kuVec3(size.x, size.y, 32.0f));
	const int flags = move.moveType == MOVETYPE_FLY ? AREA_REACHABLE_WALK | AREA_REACHABLE_FLY : AREA_REACHABLE_WALK;
	return aas->PointReachableAreaNum(pos, bounds, flags);
}

// Area 0 on either end means no path. Both points are pushed into their areas as copies, so the
// caller's vectors stay as they were.
bool kuAI::PathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum,
                      const kuVec3& goalOrigin) const {
	if (aas == nullptr) {
		return false;
	}
	if (areaNum == 0 || goalAreaNum == 0) {
		return false;
	}
	kuVec3 org = origin;
	aas->PushPointIntoAreaNum(areaNum, org);
	kuVec3 goal = goalOrigin;
	aas->PushPointIntoAreaNum(goalAreaNum, goal);
	if (move.moveType == MOVETYPE_FLY) {
		return aas->FlyPathToGoal(path, areaNum, org, goalAreaNum, goal, travelFlags);
	}
	return aas->WalkPathToGoal(path, areaNum, org, goalAreaNum, goal, travelFlags);
}

// The result has two meanings: the routed travel time when the points lie in different areas, or
// the horizontal distance when they share an area or no navigation data exists. A negative value
// means no route, so test for it before comparing.
float kuAI::TravelDistance(const kuVec3& start, const kuVec3& end) const {
	if (aas != nullptr) {
		const int fromArea = PointReachableAreaNum(start);
		const int toArea = PointReachableAreaNum(end);
		if (fromArea == 0 || toArea == 0) {
			return -1.0f;
		}
		if (fromArea != toArea) {
			int travelTime = 0;
			const kuReachability* reach = nullptr;
			if (!aas->RouteToGoalArea(fromArea, start, toArea, travelFlags, travelTime, &reach)) {
				return -1.0f;
			}
			if (ai_debugMove.GetBool()) {
				if (move.moveType == MOVETYPE_FLY) {
					aas->ShowFlyPath(start, toArea, end);
				} else {
					aas->ShowWalkPath(start, toArea, end);
				}
			}
			return static_cast<float>(travelTime);
		}
	}
	kuVec3 delta = end - start;
	// Height is dropped: an offset of (30, 40, 100) gives 50.
	delta.z = 0.0f;
	const float dist = delta.Length();
	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorBlue, start, end, 1, false);
		const kuPlayer* player = gameLocal.GetLocalPlayer();
		gameLocal.gameRenderWorld->DrawTextA(va("%d", static_cast<int>(dist)), (start + end) * 0.5f, 0.1f, colorWhite,
		                                     player != nullptr ? player->viewAxis : mat3_identity, 1);
	}
	return dist;
}

// The flag has to follow StopMove, which clears it. The constant false lets callers fail with a
// single return statement.
bool kuAI::MoveUnreachable() {
	StopMove(MOVE_STATUS_DEST_UNREACHABLE);
	SetLink(AI_DEST_UNREACHABLE, true);
	return false;
}

void kuAI::MoveUnderWay(bool forward) {
	move.moveStatus = MOVE_STATUS_MOVING;
	SetLink(AI_MOVE_DONE, false);
	SetLink(AI_DEST_UNREACHABLE, false);
	SetLink(AI_FORWARD, forward);
}

// Writes only the fields shared by the commands. toAreaNum, range, anim and duration keep their
// earlier values, so a caller that needs them must set them itself.
void kuAI::BeginMove(moveCommand_t command, const kuVec3& dest, kuEntity* goalEnt, float speed, bool forward) {
	move.moveDest = dest;
	move.goalEntity.SetEntity(goalEnt);
	move.moveCommand = command;
	move.startTime = gameLocal.time;
	move.speed = speed;
	MoveUnderWay(forward);
}

// Heads straight for the point with no route. GetMovePos returns false for this command, which
// also keeps the walking and sliding code from steering round obstacles.
bool kuAI::DirectMoveToPosition(const kuVec3& pos) {
	if (ReachedPos(pos, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	BeginMove(MOVE_TO_POSITION_DIRECT, pos, nullptr, flySpeed, true);
	if (move.moveType == MOVETYPE_FLY) {
		kuVec3 dir = pos - physicsObj.GetOrigin();
		dir.Normalize();
		physicsObj.SetLinearVelocity(dir * flySpeed);
	}
	return true;
}

bool kuAI::MoveToEnemyHeight() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr || move.moveType != MOVETYPE_FLY) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	kuVec3 dest = move.moveDest;
	// Only the height is new; x and y come from the existing moveDest. An enemy at z 100 with eyes
	// 64 up and a flyOffset of 20 gives 184.
	dest.z = lastVisibleEnemyPos.z + enemyEnt->EyeOffset().z + static_cast<float>(flyOffset);
	BeginMove(MOVE_TO_ENEMYHEIGHT, dest, enemyEnt, 0.0f, false);
	return true;
}

// Searches outward from the character for an area the callback accepts. The entity's own box is
// passed as an obstacle so that the way there does not lead through it. Neither aas nor ent is
// checked here; the callers do that first.
bool kuAI::FindMoveGoal(const kuVec3& target, kuEntity* ent, kuAASCallback& callback, aasGoal_s& goal) const {
	const kuVec3& org = physicsObj.GetOrigin();
	aasObstacle_s obstacle;
	obstacle.absBounds = ent->GetPhysics()->GetAbsBounds();
	obstacle.expAbsBounds = obstacle.absBounds;
	return aas->FindNearestGoal(goal, PointReachableAreaNum(org), org, target, travelFlags, &obstacle, 1, callback);
}

bool kuAI::MoveOutOfRange(kuEntity* ent, float range) {
	if (aas == nullptr || ent == nullptr) {
		return MoveUnreachable();
	}
	// For the current enemy the last seen position is used, not the true one, so the character
	// acts on what it knows.
	const kuVec3 pos = ent == enemy.GetEntity() ? lastVisibleEnemyPos : ent->GetPhysics()->GetOrigin();
	kuAASFindAreaOutOfRange findGoal(pos, range);
	aasGoal_s goal;
	if (!FindMoveGoal(pos, ent, findGoal, goal)) {
		return MoveUnreachable();
	}
	if (ReachedPos(goal.origin, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	BeginMove(MOVE_OUT_OF_RANGE, goal.origin, ent, flySpeed, true);
	// Set after the goal is found because GetMovePos follows a route only when toAreaNum is not 0.
	move.toAreaNum = goal.areaNum;
	move.range = range;
	return true;
}

bool kuAI::MoveToAttackPosition(kuEntity* ent, int attackAnim) {
	if (aas == nullptr || ent == nullptr) {
		return MoveUnreachable();
	}
	const kuVec3 pos = ent == enemy.GetEntity() ? lastVisibleEnemyPos : ent->GetPhysics()->GetOrigin();
	// an animation without a launch offset fires from the origin
	const kuVec3 fireOffset =
	    attackAnim >= 0 && attackAnim < missileLaunchOffset.Num() ? missileLaunchOffset[attackAnim] : vec3_origin;
	kuAASFindAttackPosition findGoal(this, physicsObj.GetGravityAxis(), ent, pos, fireOffset);
	aasGoal_s goal;
	if (!FindMoveGoal(pos, ent, findGoal, goal)) {
		return MoveUnreachable();
	}
	// There is no arrival test before this, unlike in MoveToCover; if the character already stands
	// at the spot, GetMovePos ends the move on a later tick.
	BeginMove(MOVE_TO_ATTACK_POSITION, goal.origin, ent, flySpeed, true);
	move.toAreaNum = goal.areaNum;
	move.anim = attackAnim;
	return true;
}

// Cover is sought from hideFromPos, while ent only supplies the box to keep clear of; the two need
// not be in the same place.
bool kuAI::MoveToCover(kuEntity* ent, const kuVec3& hideFromPos) {
	if (aas == nullptr || ent == nullptr) {
		return MoveUnreachable();
	}
	kuAASFindCover findCover(hideFromPos);
	aasGoal_s goal;
	if (!FindMoveGoal(hideFromPos, ent, findCover, goal)) {
		return MoveUnreachable();
	}
	if (ReachedPos(goal.origin, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	BeginMove(MOVE_TO_COVER, goal.origin, ent, flySpeed, true);
	move.toAreaNum = goal.areaNum;
	return true;
}

bool kuAI::SlideToPosition(const kuVec3& pos, float time) {
	// Stopping first zeroes moveDir and duration, which matters when the time snaps to 0: the
	// division below is skipped and the next motion tick goes straight to the end of the slide.
	StopMove(MOVE_STATUS_DONE);
	BeginMove(MOVE_SLIDE_TO_POSITION, pos, nullptr, 0.0f, false);
	move.duration = kuPhysics::SnapTimeToPhysicsFrame(kuMath::SecondsToMs(time));
	if (move.duration > 0) {
		// Uses the snapped duration, not the requested time, so speed and end time agree. 200
		// units in 500 ms gives 400 units per second, and with 250 ms left the motion code aims
		// 100 units short of pos.
		move.moveDir = (pos - physicsObj.GetOrigin()) / (static_cast<float>(move.duration) / 1000.0f);
		if (move.moveType != MOVETYPE_FLY) {
			move.moveDir.z = 0.0f;
		}
		move.speed = move.moveDir.Length();
	}
	return true;
}

// Prepares a pursuit and may move pos into its area. False does not mean the move was stopped: a
// failed route only raises AI_DEST_UNREACHABLE and leaves the current command running, and without
// navigation data a pursuit already under way just gets its destination updated.
bool kuAI::RoutePursuit(kuVec3& pos, moveCommand_t command) {
	move.toAreaNum = 0;
	if (aas != nullptr) {
		move.toAreaNum = PointReachableAreaNum(pos);
		aas->PushPointIntoAreaNum(move.toAreaNum, pos);
		const kuVec3& org = physicsObj.GetOrigin();
		aasPath_s path;
		if (!PathToGoal(path, PointReachableAreaNum(org), org, move.toAreaNum, pos)) {
			SetLink(AI_DEST_UNREACHABLE, true);
			return false;
		}
		return true;
	}
	if (move.moveCommand == command) {
		move.moveDest = pos;
		return false;
	}
	// A fresh pursuit without navigation data needs a first heading, which GetMovePos then holds
	// until nextWanderTime.
	if (!NewWanderDir(pos)) {
		return MoveUnreachable();
	}
	return true;
}

// Called by scripts or the like to begin a pursuit and by GetMovePos on each tick to renew it, so
// it must not restart what is already running.
bool kuAI::MoveToEntity(kuEntity* ent) {
	if (ent == nullptr) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	kuVec3 pos = ent->GetPhysics()->GetOrigin();
	// The floor is looked up only for a new pursuit or when the target has moved since the last
	// call.
	if (move.moveType != MOVETYPE_FLY && (move.moveCommand != MOVE_TO_ENTITY || move.goalEntityOrigin != pos)) {
		ent->GetFloorPos(64.0f, pos);
	}
	if (ReachedPos(pos, MOVE_TO_ENTITY)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	if (!RoutePursuit(pos, MOVE_TO_ENTITY)) {
		return false;
	}
	// The start time changes only for a new command or a new target; the per-tick renewal would
	// otherwise keep resetting it.
	if (move.moveCommand != MOVE_TO_ENTITY || move.goalEntity.GetEntity() != ent) {
		move.startTime = gameLocal.time;
		move.goalEntity.SetEntity(ent);
		move.moveCommand = MOVE_TO_ENTITY;
	}
	move.moveDest = pos;
	// Stores the raw origin, not the floor position in pos, because the test above compares it
	// with the raw origin.
	move.goalEntityOrigin = ent->GetPhysics()->GetOrigin();
	move.speed = flySpeed;
	MoveUnderWay(true);
	return true;
}

bool kuAI::MoveToPosition(const kuVec3& pos) {
	if (ReachedPos(pos, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	kuVec3 org = pos;
	move.toAreaNum = 0;
	if (aas != nullptr) {
		move.toAreaNum = PointReachableAreaNum(org);
		aas->PushPointIntoAreaNum(move.toAreaNum, org);
		const int areaNum = PointReachableAreaNum(physicsObj.GetOrigin());
		aasPath_s path;
		if (!PathToGoal(path, areaNum, physicsObj.GetOrigin(), move.toAreaNum, org)) {
			return MoveUnreachable();
		}
	}
	// With navigation data, area 0 has already failed in PathToGoal, so this wander start serves
	// only characters without such data.
	if (move.toAreaNum == 0 && !NewWanderDir(org)) {
		return MoveUnreachable();
	}
	BeginMove(MOVE_TO_POSITION, org, nullptr, flySpeed, true);
	return true;
}

bool kuAI::MoveToEnemy() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	// Standing at the last reachable position is success only if the enemy is also there and
	// visible. Otherwise the character has come as near as it can, and the move ends as
	// unreachable.
	if (ReachedPos(lastVisibleReachableEnemyPos, MOVE_TO_ENEMY)) {
		if (!ReachedPos(lastVisibleEnemyPos, MOVE_TO_ENEMY) || !GetLink(AI_ENEMY_VISIBLE)) {
			return MoveUnreachable();
		}
		StopMove(MOVE_STATUS_DONE);
		return true;
	}
	kuVec3 pos = lastVisibleReachableEnemyPos;
	if (!RoutePursuit(pos, MOVE_TO_ENEMY)) {
		return false;
	}
	if (move.moveCommand != MOVE_TO_ENEMY) {
		move.moveCommand = MOVE_TO_ENEMY;
		move.startTime = gameLocal.time;
	}
	move.moveDest = pos;
	move.goalEntity.SetEntity(enemyEnt);
	move.speed = flySpeed;
	MoveUnderWay(true);
	return true;
}

// The destination is merely a point 256 units ahead. GetMovePos pushes it forward again as the
// character walks, so a wander does not end by arriving.
bool kuAI::WanderAround() {
	StopMove(MOVE_STATUS_DONE);
	const kuVec3 dest = physicsObj.GetOrigin() + kuRowTimes(viewAxis[0], physicsObj.GetGravityAxis()) * 256.0f;
	move.moveDest = dest;
	if (!NewWanderDir(dest)) {
		return MoveUnreachable();
	}
	BeginMove(MOVE_WANDER, dest, nullptr, flySpeed, true);
	return true;
}

// Tries a yaw by predicting one second of movement at 48 units per second. On success moveDir
// holds the direction to steer by; on failure moveDir and wanderYaw have still been changed, so
// callers must try another heading or stop.
bool kuAI::StepDirection(float dir) {
	move.wanderYaw = dir;
	move.moveDir = kuAngles(0.0f, move.wanderYaw, 0.0f).ToForward();

	const kuVec3& org = physicsObj.GetOrigin();
	const bool flying = move.moveType == MOVETYPE_FLY;
	// Walkers also refuse ledges and obstacles; a flier cares only about being blocked.
	const int stops = flying ? PREDICT_STOP_BLOCKED : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE;
	predictedPath_s path;
	PredictPath(this, aas, org, move.moveDir * 48.0f, 1000, 1000, stops, path);

	// Running into the pursued entity itself is the aim, so it counts as a free way.
	if (path.blocker != nullptr && path.blocker == move.goalEntity.GetEntity() &&
	    (move.moveCommand == MOVE_TO_ENEMY || move.moveCommand == MOVE_TO_ENTITY)) {
		return true;
	}
	if (!flying || path.stopEvent != PREDICT_STOP_BLOCKED) {
		return path.stopEvent == 0;
	}

	// a flier blocked ahead tries below, then heights up to the ceiling
	move.moveDir = path.endVelocity * (1.0f / 48.0f);
	// Drops up to 1024 units to find the floor, then tests the same heading from there. Success
	// tilts moveDir downward.
	PredictPath(this, aas, org, kuVec3(0.0f, 0.0f, -1024.0f), 1000, 1000, PREDICT_STOP_BLOCKED, path);
	const kuVec3 floorPos = path.endPos;
	PredictPath(this, aas, floorPos, move.moveDir * 48.0f, 1000, 1000, PREDICT_STOP_BLOCKED, path);
	if (path.stopEvent == 0) {
		move.moveDir.z = -1.0f;
		return true;
	}
	PredictPath(this, aas, org, kuVec3(0.0f, 0.0f, 256.0f), 1000, 1000, PREDICT_STOP_BLOCKED, path);
	const kuVec3 ceilingPos = path.endPos;
	// The limit runs one step past the ceiling so that the ceiling height itself is tried. From z
	// 0 with a ceiling at 150, the starts are 0, 64, 128 and then 150.
	for (float z = org.z; z <= ceilingPos.z + 64.0f; z += 64.0f) {
		const kuVec3 start = z <= ceilingPos.z ? kuVec3(org.x, org.y, z) : ceilingPos;
		PredictPath(this, aas, start, move.moveDir * 48.0f, 1000, 1000, PREDICT_STOP_BLOCKED, path);
		if (path.stopEvent == 0) {
			move.moveDir.z = 1.0f;
			return true;
		}
	}
	return false;
}

// Picks one of eight headings toward dest in order of preference: the diagonal, the single axes,
// the old heading, a sweep of the rest, and turning back last. The first that StepDirection
// accepts wins; if none does, the move is stopped.
bool kuAI::NewWanderDir(const kuVec3& dest) {
	// Holds the chosen heading for 500 to 1000 ms, with random spread so the choice is not renewed
	// every tick.
	move.nextWanderTime = gameLocal.time + static_cast<int>(gameLocal.random.RandomFloat() * 500.0f + 500.0f);

	// Cuts the yaw down to a multiple of 45: 100 becomes 90, and turnaround becomes 270. Headings
	// are whole multiples throughout, which is what makes the exact float comparisons below work.
	const float olddir = kuAngles(0.0f, 45.0f * truncf(currentYaw / 45.0f), 0.0f).Normalize360().yaw;
	const float turnaround = kuAngles(0.0f, olddir - 180.0f, 0.0f).Normalize360().yaw;

	const kuVec3& org = physicsObj.GetOrigin();
	const float deltax = dest.x - org.x;
	const float deltay = dest.y - org.y;
	const float NONE = -1.0f;
	float d1 = NONE;
	// Offsets of 10 units or less on an axis count as none, so a nearly aligned character does not
	// weave from side to side.
	if (deltax > 10.0f) {
		d1 = 0.0f;
	} else if (deltax < -10.0f) {
		d1 = 180.0f;
	}
	float d2 = NONE;
	if (deltay < -10.0f) {
		d2 = 270.0f;
	} else if (deltay > 10.0f) {
		d2 = 90.0f;
	}

	if (d1 != NONE && d2 != NONE) {
		float tdir;
		// With dest 100 units along +x and 50 along -y, d1 is 0 and d2 is 270, so 315 is tried.
		if (d1 == 0.0f) {
			tdir = d2 == 90.0f ? 45.0f : 315.0f;
		} else {
			tdir = d2 == 90.0f ? 135.0f : 225.0f;
		}
		if (tdir != turnaround && StepDirection(tdir)) {
			return true;
		}
	}

	// The y axis goes first whenever its offset is larger, and half the time otherwise, so that
	// characters do not repeat the same choice against the same wall.
	if ((gameLocal.random.RandomInt() & 1) != 0 || fabsf(deltay) > fabsf(deltax)) {
		const float tdir = d1;
		d1 = d2;
		d2 = tdir;
	}
	if (d1 != NONE && d1 != turnaround && StepDirection(d1)) {
		return true;
	}
	if (d2 != NONE && d2 != turnaround && StepDirection(d2)) {
		return true;
	}
	if (StepDirection(olddir)) {
		return true;
	}
	if ((gameLocal.random.RandomInt() & 1) != 0) {
		for (int tdir = 0; tdir <= 315; tdir += 45) {
			if (static_cast<float>(tdir) != turnaround && StepDirection(static_cast<float>(tdir))) {
				return true;
			}
		}
	} else {
		for (int tdir = 315; tdir >= 0; tdir -= 45) {
			if (static_cast<float>(tdir) != turnaround && StepDirection(static_cast<float>(tdir))) {
				return true;
			}
		}
	}
	// Going straight back was skipped in the steps above, to keep the character from pacing to and
	// fro; it is taken only when nothing else is open.
	if (StepDirection(turnaround)) {
		return true;
	}
	StopMove(MOVE_STATUS_DEST_UNREACHABLE);
	return false;
}

// Gives the motion code its point for this tick. True means steer toward seekPos; false means
// there is nothing to steer for, because the command handles its own motion or the move has just
// ended. It can stop the move, so callers must read the command again afterwards.
bool kuAI::GetMovePos(kuVec3& seekPos) {
	const kuVec3& org = physicsObj.GetOrigin();
	seekPos = org;

	switch (move.moveCommand) {
		case MOVE_NONE:
		case MOVE_FACE_ENEMY:
		case MOVE_FACE_ENTITY:
			seekPos = move.moveDest;
			return false;
		case MOVE_TO_POSITION_DIRECT:
			seekPos = move.moveDest;
			if (ReachedPos(move.moveDest, move.moveCommand)) {
				StopMove(MOVE_STATUS_DONE);
			}
			return false;
		case MOVE_SLIDE_TO_POSITION:
			seekPos = org;
			return false;
		case MOVE_TO_ENTITY:
			// Renewed on each call so that the destination follows a moving target.
			MoveToEntity(move.goalEntity.GetEntity());
			break;
		default:
			break;
	}

	move.moveStatus = MOVE_STATUS_MOVING;
	bool result = false;
	// While a block pause lasts, both arrival and route are skipped and the code falls through to
	// the wander steering. A block at 10000 with 500 ms added keeps routing off up to and
	// including 10500.
	if (gameLocal.time > move.blockTime) {
		if (move.moveCommand == MOVE_WANDER) {
			move.moveDest = org + kuRowTimes(viewAxis[0], physicsObj.GetGravityAxis()) * 256.0f;
		} else if (ReachedPos(move.moveDest, move.moveCommand)) {
			StopMove(MOVE_STATUS_DONE);
			seekPos = org;
			return false;
		}

		if (aas != nullptr && move.toAreaNum != 0) {
			const int areaNum = PointReachableAreaNum(org);
			aasPath_s path;
			if (PathToGoal(path, areaNum, org, move.toAreaNum, move.moveDest)) {
				seekPos = path.moveGoal;
				result = true;
				// Expires the wander heading, so that if the route is lost later a new direction
				// is chosen instead of an old one resumed.
				move.nextWanderTime = 0;
			} else {
				SetLink(AI_DEST_UNREACHABLE, true);
			}
		}
	}

	if (!result) {
		// steering without a route: the last wander direction while it holds, else a new one
		if ((gameLocal.time <= move.nextWanderTime && StepDirection(move.wanderYaw)) || NewWanderDir(move.moveDest)) {
			// The point lies far ahead because only its direction matters; the heading is checked
			// again on the next call.
			seekPos = org + move.moveDir * 2048.0f;
			if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
				gameLocal.gameRenderWorld->DebugLine(colorYellow, org, seekPos, 1, true);
			}
			result = true;
		} else {
			StopMove(MOVE_STATUS_DEST_UNREACHABLE);
			// Raised again since StopMove has just cleared it.
			SetLink(AI_DEST_UNREACHABLE, true);
			seekPos = org;
			return false;
		}
	} else {
		// Only a real route clears the flag. Wandering for lack of one leaves it raised, so
		// scripts can still see that the destination is out of reach.
		SetLink(AI_DEST_UNREACHABLE, false);
	}

	if (result && ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorCyan, physicsObj.GetOrigin(), seekPos);
	}
	return result;
}

// Notices a character that stays within blockedRadius of one spot while it has an enemy. A
// negative radius turns the check off.
void kuAI::BlockedFailSafe() {
	if (!ai_blockedFailSafe.GetBool() || blockedRadius < 0.0f) {
		return;
	}
	const kuVec3& org = physicsObj.GetOrigin();
	// Being airborne, lacking an enemy or getting clear of the radius moves the reference point
	// here and restarts the clock.
	if (!physicsObj.OnGround() || enemy.GetEntity() == nullptr ||
	    (org - move.lastMoveOrigin).LengthSqr() > blockedRadius * blockedRadius) {
		move.lastMoveOrigin = org;
		move.lastMoveTime = gameLocal.time;
	}
	// Both waits must have run out, so a character that stands still to attack is not reported.
	// With blockedMoveTime 1000 and no recent attack, a clock started at 5000 raises the flag
	// after 6000; restarting it spaces out the next signal.
	if (move.lastMoveTime < gameLocal.time - blockedMoveTime && lastAttackTime < gameLocal.time - blockedAttackTime) {
		SetLink(AI_BLOCKED, true);
		move.lastMoveTime = gameLocal.time;
	}
}

void kuAI::DrawRoute() const {
	if (aas == nullptr || move.toAreaNum == 0) {
		return;
	}
	// These commands do not follow a route, yet toAreaNum may still hold an area from an earlier
	// move, so testing it for 0 is not enough.
	switch (move.moveCommand) {
		case MOVE_NONE:
		case MOVE_FACE_ENEMY:
		case MOVE_FACE_ENTITY:
		case MOVE_TO_POSITION_DIRECT:
		case MOVE_WANDER:
			return;
		default:
			break;
	}
	if (move.moveType == MOVETYPE_FLY) {
		aas->ShowFlyPath(physicsObj.GetOrigin(), move.toAreaNum, move.moveDest);
	} else {
		aas->ShowWalkPath(physicsObj.GetOrigin(), move.toAreaNum, move.moveDest);
	}
}
