// Motion by move type: walking by animation, sliding by velocity, standing
// and lying dead; the way round obstacles, kicking moveables in the way and
// the articulated figure's push.

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "game/weapons/Projectile.h"
#include "renderer/materials/Material.h"

namespace {

// How far the fail-safe and the kick look ahead, and what a kick's box grows by.
const float KICK_AHEAD = 32.0f;
const float KICK_EXPAND = 8.0f;
// Upper limit on the clip models one kick can collect. KickObstacles passes it both as the size of
// its heap array and as the limit of the query, so the two stay in step.
const int MAX_KICK_MODELS = 4096;
const int MAX_AF_TOUCHES = 4096;

}  // namespace

// Shared end of AnimMove and SlideMove. It must run after RunPhysics, because the slide entity,
// the move result and the ground contact it reads are those of the tick just simulated. The first
// three cases exclude one another: a melee hit wins over a kick, and a kick wins over the flier's
// pause.
void kuAI::MoveTail(const kuVec3& oldorigin, const kuVec3& goalPos, bool flying) {
	kuEntity* slideEnt = physicsObj.GetSlideMoveEntity();
	// With afPushMoveables set, this direct hit is left out; PushWithAF deals the attack through
	// the bodies that touch an actor.
	if (!afPushMoveables && attack.Length() != 0 && TestMelee()) {
		DirectDamage(attack.c_str(), enemy.GetEntity());
	} else if (slideEnt != nullptr && slideEnt->IsType(kuMoveable::Type) && slideEnt->GetPhysics()->IsPushable()) {
		// The entity slid against goes in as alwaysKick, so it gets its kick even when the search
		// box ahead does not list it.
		KickObstacles(viewAxis[0], kickForce, slideEnt);
	} else if (flying && physicsObj.GetMoveResult() == MM_BLOCKED) {
		// routing pauses while the flier steers round what blocks it
		move.blockTime = gameLocal.time + 500;
		SetLink(AI_BLOCKED, true);
	}
	if (!flying) {
		// The movers clear AI_BLOCKED before physics, so the fail-safe has to come after it for
		// its signal to outlast this tick's move.
		BlockedFailSafe();
		SetLink(AI_ONGROUND, physicsObj.OnGround());
	}

	const kuVec3& org = physicsObj.GetOrigin();
	// Triggers are tested only after a real change of place, so standing still inside one does not
	// touch it again from here.
	if (oldorigin != org) {
		TouchTriggers();
	}

	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		kuRenderWorld* world = gameLocal.gameRenderWorld;
		const kuBounds& bounds = physicsObj.GetBounds();
		if (flying) {
			world->DebugLine(colorCyan, oldorigin, org, 4000);
			world->DebugBounds(colorOrange, bounds, org, 1);
			world->DebugBounds(colorMagenta, bounds, move.moveDest, 1);
			world->DebugLine(colorRed, org, org + physicsObj.GetLinearVelocity(), 1, true);
			world->DebugLine(colorBlue, org, goalPos, 1, true);
		} else {
			world->DebugBounds(colorMagenta, bounds, org, 1);
			world->DebugBounds(colorMagenta, bounds, move.moveDest, 1);
		}
		const kuVec3 eye = org + EyeOffset();
		world->DebugLine(colorYellow, eye, eye + 16.0f * kuRowTimes(viewAxis[0], physicsObj.GetGravityAxis()), 1, true);
		DrawRoute();
	}
}

// Moves by the distance the animation covers. The order matters: choose a goal, turn, take the
// animation's delta with the axes from before and after the turn, then run physics.
void kuAI::AnimMove() {
	// Origin and axis are copied, not referenced, since Turn and RunPhysics change the originals
	// and both old values are needed afterwards.
	const kuVec3 oldorigin = physicsObj.GetOrigin();
	const kuMat3 oldaxis = viewAxis;
	SetLink(AI_BLOCKED, false);

	kuVec3 goalPos = move.moveDest;
	bool faced = false;
	// Relies on the order of the command enum: values below MOVE_TO_ENEMY are treated as standing
	// still. Renewing lastMoveTime here keeps time spent standing from counting toward the blocked
	// fail-safe.
	if (move.moveCommand < MOVE_TO_ENEMY) {
		move.lastMoveOrigin.Zero();
		move.lastMoveTime = gameLocal.time;
		move.obstacle.SetEntity(nullptr);
		if (move.moveCommand == MOVE_FACE_ENEMY && enemy.GetEntity() != nullptr) {
			TurnToward(lastVisibleEnemyPos);
			faced = true;
		} else if (move.moveCommand == MOVE_FACE_ENTITY && move.goalEntity.GetEntity() != nullptr) {
			TurnToward(move.goalEntity.GetEntity()->GetPhysics()->GetOrigin());
			faced = true;
		}
	} else {
		move.obstacle.SetEntity(nullptr);
	}
	// GetMovePos can end the move through StopMove, so the tests of moveCommand further down may
	// see MOVE_NONE instead of the command this tick began with. It fills goalPos even when it
	// returns false.
	if (!faced && GetMovePos(goalPos)) {
		if (move.moveCommand != MOVE_WANDER) {
			kuVec3 newDest;
			CheckObstacleAvoidance(goalPos, newDest);
			goalPos = newDest;
		}
		TurnToward(goalPos);
	}

	Turn();

	kuVec3 delta;
	if (move.moveCommand == MOVE_SLIDE_TO_POSITION) {
		// The slide position is worked back from the end, not summed up per tick, so errors do not
		// build up. At 100 units per second with 250 ms left, the goal lies 25 units short of
		// moveDest, and delta covers whatever gap remains to it.
		if (gameLocal.time < move.startTime + move.duration) {
			const float remaining = static_cast<float>(move.startTime + move.duration - gameLocal.time) / 1000.0f;
			goalPos = move.moveDest - move.moveDir * remaining;
			delta = goalPos - oldorigin;
			delta.z = 0.0f;
		} else {
			// The delta has to be taken before StopMove, which overwrites moveDest with the
			// current origin; afterwards the last step would come out as zero.
			delta = move.moveDest - oldorigin;
			delta.z = 0.0f;
			StopMove(MOVE_STATUS_DONE);
		}
	} else if (allowMove) {
		GetMoveDelta(oldaxis, viewAxis, delta);
		// never past the destination
		if (move.moveCommand == MOVE_TO_POSITION && (oldorigin - move.moveDest).Length() < delta.Length()) {
			delta = move.moveDest - oldorigin;
		}
	} else {
		delta.Zero();
	}

	physicsObj.UseFlyMove(false);
	physicsObj.SetDelta(delta);
	physicsObj.ForceDeltaMove(disableGravity);
	RunPhysics();

	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorCyan, oldorigin, physicsObj.GetOrigin(), 5000);
	}
	MoveTail(oldorigin, goalPos, false);
}

// Moves by steering the velocity instead of by animation. Unlike AnimMove it turns after physics,
// so the facing can follow the new velocity.
void kuAI::SlideMove() {
	const kuVec3 oldorigin = physicsObj.GetOrigin();
	SetLink(AI_BLOCKED, false);

	kuVec3 goalPos = move.moveDest;
	bool faced = false;
	if (move.moveCommand < MOVE_TO_ENEMY) {
		move.lastMoveOrigin.Zero();
		move.lastMoveTime = gameLocal.time;
		if (move.moveCommand == MOVE_FACE_ENEMY && enemy.GetEntity() != nullptr) {
			TurnToward(lastVisibleEnemyPos);
			faced = true;
		} else if (move.moveCommand == MOVE_FACE_ENTITY && move.goalEntity.GetEntity() != nullptr) {
			TurnToward(move.goalEntity.GetEntity()->GetPhysics()->GetOrigin());
			faced = true;
		}
	}
	move.obstacle.SetEntity(nullptr);
	if (!faced && GetMovePos(goalPos)) {
		kuVec3 newDest;
		CheckObstacleAvoidance(goalPos, newDest);
		TurnToward(newDest);
		goalPos = newDest;
	}

	if (move.moveCommand == MOVE_SLIDE_TO_POSITION) {
		if (gameLocal.time < move.startTime + move.duration) {
			const float remaining = static_cast<float>(move.startTime + move.duration - gameLocal.time) / 1000.0f;
			goalPos = move.moveDest - move.moveDir * remaining;
		} else {
			// Copied before StopMove resets moveDest to the current origin; the steering below
			// still needs the real end point.
			goalPos = move.moveDest;
			StopMove(MOVE_STATUS_DONE);
		}
	}

	const kuVec3 vel = physicsObj.GetLinearVelocity();
	const float dt = TickSeconds();
	kuVec3 newVel = vel;
	// With practically no speed allowed, horizontal motion is stopped outright and the vertical
	// velocity is left to gravity.
	if (flySpeed < kuMath::FLT_SMALLEST_NON_DENORMAL) {
		newVel.x = 0.0f;
		newVel.y = 0.0f;
	} else {
		// Pulls toward the goal as seen from where the current velocity leads in 0.3 s, less some
		// damping. On one axis at 100 units per second with dt 0.016, a goal 100 units off gives
		// (100 - 30) * 0.016 - 0.24 = +0.88, while one 20 units off gives -0.16 - 0.24 = -0.4.
		// Braking thus begins before arrival.
		kuVec3 w = vel + (goalPos - (oldorigin + 0.3f * vel)) * dt - vel * 0.15f * dt;
		const float speed = w.Length();
		// The limit is measured on the full 3D length, so vertical speed uses up part of what is
		// left for x and y.
		if (speed > flySpeed) {
			w *= flySpeed / speed;
		}
		// gravity keeps acting: the vertical velocity stays the physics'
		newVel.Set(w.x, w.y, vel.z);
	}
	physicsObj.SetLinearVelocity(newVel);
	physicsObj.UseVelocityMove(true);
	RunPhysics();

	// The command is read afresh because GetMovePos or the end of a slide may have stopped the
	// move. The 0.1 limit is on squared speed, about 0.32 units per second; below that a yaw taken
	// from the velocity would jitter.
	if (move.moveCommand == MOVE_FACE_ENEMY && enemy.GetEntity() != nullptr) {
		TurnToward(lastVisibleEnemyPos);
	} else if (move.moveCommand == MOVE_FACE_ENTITY && move.goalEntity.GetEntity() != nullptr) {
		TurnToward(move.goalEntity.GetEntity()->GetPhysics()->GetOrigin());
	} else if (move.moveCommand != MOVE_NONE && newVel.x * newVel.x + newVel.y * newVel.y > 0.1f) {
		TurnToward(newVel.ToYaw());
	}
	Turn();

	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorCyan, oldorigin, physicsObj.GetOrigin(), 5000);
	}
	MoveTail(oldorigin, goalPos, false);
}

// Turns on the spot. A dead character leaves before physics runs, and AI_ONGROUND is set false
// whatever the ground contact is.
void kuAI::StaticMove() {
	if (GetLink(AI_DEAD)) {
		return;
	}
	kuEntity* goal = move.goalEntity.GetEntity();
	if (move.moveCommand == MOVE_FACE_ENEMY) {
		// moveDest stands in as the point to face when the entity handle no longer resolves.
		TurnToward(enemy.GetEntity() != nullptr ? lastVisibleEnemyPos : move.moveDest);
	} else if (move.moveCommand == MOVE_FACE_ENTITY) {
		TurnToward(goal != nullptr ? goal->GetPhysics()->GetOrigin() : move.moveDest);
	} else if (move.moveCommand != MOVE_NONE) {
		TurnToward(move.moveDest);
	}
	Turn();

	physicsObj.ForceDeltaMove(true);
	RunPhysics();
	SetLink(AI_ONGROUND, false);

	if (!afPushMoveables && attack.Length() != 0 && TestMelee()) {
		DirectDamage(attack.c_str(), enemy.GetEntity());
	}

	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		const kuVec3& org = physicsObj.GetOrigin();
		gameLocal.gameRenderWorld->DebugBounds(colorMagenta, physicsObj.GetBounds(), org, 1);
		gameLocal.gameRenderWorld->DebugLine(colorBlue, org, move.moveDest, 1, true);
		const kuVec3 eye = org + EyeOffset();
		gameLocal.gameRenderWorld->DebugLine(
		    colorYellow, eye, eye + 16.0f * kuRowTimes(viewAxis[0], physicsObj.GetGravityAxis()), 1, true);
	}
}

void kuAI::DeadMove() {
	kuVec3 delta;
	// The same axis goes in twice because no turn happens in between; the body moves only as its
	// animation carries it.
	GetMoveDelta(viewAxis, viewAxis, delta);
	physicsObj.SetDelta(delta);
	RunPhysics();
	SetLink(AI_ONGROUND, physicsObj.OnGround());
}

// Records what stands in the way and aims newPos at its origin, so the mover turns toward the
// obstacle instead of round it. The entity must not be null.
void kuAI::BlockedBy(kuEntity* ent, kuVec3& newPos) {
	if (!ent->IsType(kuActor::Type)) {
		move.moveStatus = MOVE_STATUS_BLOCKED_BY_OBSTACLE;
	} else if (ent == enemy.GetEntity()) {
		move.moveStatus = MOVE_STATUS_BLOCKED_BY_ENEMY;
	} else {
		move.moveStatus = MOVE_STATUS_BLOCKED_BY_MONSTER;
	}
	newPos = ent->GetPhysics()->GetOrigin();
	move.obstacle.SetEntity(ent);
}

// Turns a goal into the point to head for now, and writes newPos on every way out.
// AI_OBSTACLE_IN_PATH means something was found on the way; move.obstacle is set only when the
// character is actually held up by it.
void kuAI::CheckObstacleAvoidance(const kuVec3& goalPos, kuVec3& newPos) {
	if (ignoreObstacles) {
		newPos = goalPos;
		move.obstacle.SetEntity(nullptr);
		return;
	}

	const kuVec3& origin = physicsObj.GetOrigin();
	SetLink(AI_OBSTACLE_IN_PATH, false);
	obstaclePath_s path;
	const bool foundPath = FindPathAroundObstacles(&physicsObj, aas, enemy.GetEntity(), origin, goalPos, path);
	if (ai_showObstacleAvoidance.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		const kuVec3 base = goalPos + kuVec3(1.0f, 1.0f, 0.0f);
		gameLocal.gameRenderWorld->DebugLine(colorBlue, base, base + kuVec3(0.0f, 0.0f, 64.0f));
		gameLocal.gameRenderWorld->DebugLine(foundPath ? colorYellow : colorRed, path.seekPos,
		                                     path.seekPos + kuVec3(0.0f, 0.0f, 64.0f));
	}

	if (!foundPath) {
		kuEntity* blocker = nullptr;
		if (path.firstBlocker != nullptr) {
			SetLink(AI_OBSTACLE_IN_PATH, true);
			// A blocker counts only once it is within 2 units of touching. Farther off, just the
			// flag is raised and the character keeps moving toward seekPos.
			if (physicsObj.GetAbsBounds().Expand(2.0f).IntersectsBounds(
			        path.firstBlocker->GetPhysics()->GetAbsBounds())) {
				blocker = path.firstBlocker;
			}
		} else if (path.startBlocker != nullptr) {
			SetLink(AI_OBSTACLE_IN_PATH, true);
			if (physicsObj.GetAbsBounds().Expand(2.0f).IntersectsBounds(
			        path.startBlocker->GetPhysics()->GetAbsBounds())) {
				blocker = path.startBlocker;
			}
		} else {
			move.moveStatus = MOVE_STATUS_BLOCKED_BY_WALL;
		}
		if (blocker != nullptr) {
			BlockedBy(blocker, newPos);
			return;
		}
	} else if (path.seekBlocker != nullptr) {
		SetLink(AI_OBSTACLE_IN_PATH, true);
		// With dir normalized, the dot product below is the progress toward the goal in units. A
		// detour point 40 units to the side but 0.5 ahead counts as blocked; one 5 units ahead is
		// followed.
		kuVec3 dir = goalPos - origin;
		dir.Normalize();
		// the way round starts at the obstacle itself: blocked
		if ((path.seekPos - origin) * dir < 1.0f) {
			BlockedBy(path.seekBlocker, newPos);
			return;
		}
	}
	newPos = path.seekPos;
	move.obstacle.SetEntity(nullptr);
}

// Scaling by mass makes the change of speed depend on force alone, so heavy and light things fly
// off alike. With fwd (1, 0, 0), r 0.4, force 100 and mass 10, the impulse is (1000, 200, 500):
// mostly away, a little sideways, and lifted.
void kuAI::KickEntity(kuEntity* ent, float force) {
	const kuVec3& entOrigin = ent->GetPhysics()->GetOrigin();
	kuVec3 fwd = entOrigin - physicsObj.GetOrigin();
	fwd.Normalize();
	const float r = gameLocal.random.RandomFloat() * 2.0f - 1.0f;
	const float mass = ent->GetPhysics()->GetMass();
	const float scale = force * mass;
	kuVec3 impulse;
	impulse.x = (fwd.x - fwd.y * r * 0.5f) * scale;
	impulse.y = (fwd.y + fwd.x * r * 0.5f) * scale;
	impulse.z = (fwd.z + 0.5f) * scale;
	ent->ApplyImpulse(this, 0, entOrigin, impulse);
}

void kuAI::KickObstacles(const kuVec3& dir, float force, kuEntity* alwaysKick) {
	const kuBounds& absBounds = physicsObj.GetAbsBounds();
	// For a body spanning -16 to 16 and a kick along +x, the shift gives 16 to 48 and the growth 8
	// to 56. Adding the origin stretches the box back to 0, so nothing close to the body is
	// missed. The direction should have unit length.
	kuBounds bounds = absBounds.Translate(dir * KICK_AHEAD).Expand(KICK_EXPAND);
	bounds.AddPoint(physicsObj.GetOrigin());
	kuClipModel** clipModels = new kuClipModel*[MAX_KICK_MODELS];
	const int num =
	    gameLocal.clip.ClipModelsTouchingBounds(bounds, physicsObj.GetClipMask(), clipModels, MAX_KICK_MODELS);
	for (int i = 0; i < num; i++) {
		kuClipModel* cm = clipModels[i];
		kuEntity* obEnt = cm->GetEntity();
		// alwaysKick is skipped here since it gets its own kick after the loop; otherwise it could
		// be kicked twice.
		if (obEnt == alwaysKick || obEnt == this || !cm->IsTraceModel()) {
			continue;
		}
		if (obEnt->IsType(kuMoveable::Type) && obEnt->GetPhysics()->IsPushable()) {
			KickEntity(obEnt, force);
		}
	}
	delete[] clipModels;
	if (alwaysKick != nullptr) {
		KickEntity(alwaysKick, force);
	}
}

// Lets the bodies of the articulated figure hurt or shove what they touch. One entity may touch
// several bodies, so those already dealt with are kept in a list and each is handled once, by its
// first touch.
void kuAI::PushWithAF() {
	afTouch_s* touchList = new afTouch_s[MAX_AF_TOUCHES];
	kuEntity** pushed = new kuEntity*[MAX_AF_TOUCHES];
	// The figure has to take the current animation pose first, or the touches would be those of an
	// earlier one.
	af.ChangePose(this, gameLocal.time);
	const int num = af.EntitiesTouchingAF(touchList);
	int numPushed = 0;
	for (int i = 0; i < num; i++) {
		kuEntity* ent = touchList[i].touchedEnt;
		if (ent->IsType(kuProjectile::Type)) {
			continue;
		}
		bool handled = false;
		for (int j = 0; j < numPushed; j++) {
			handled = handled || pushed[j] == ent;
		}
		if (handled) {
			continue;
		}
		pushed[numPushed++] = ent;
		kuVec3 dir = ent->GetPhysics()->GetAbsBounds().GetCenter() - touchList[i].touchedByBody->GetWorldOrigin();
		dir.Normalize();
		if (attack.Length() != 0 && ent->IsType(kuActor::Type)) {
			ent->Damage(this, this, dir, attack.c_str(), 1.0f, -1);
		} else {
			// Sets the velocity instead of adding to it, so repeated touches over several ticks do
			// not speed the entity up beyond 100 units per second.
			ent->GetPhysics()->SetLinearVelocity(100.0f * dir, touchList[i].touchedClipModel->GetId());
		}
	}
	delete[] pushed;
	delete[] touchList;
}
