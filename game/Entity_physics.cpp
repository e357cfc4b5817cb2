// The entity's physics: the default static physics from the spawn arguments,
// the bind team's step with its undo when a member is blocked, the client's
// interpolation, placement, the floor, the spawn-argument curve, time groups
// and the smoothing that hides network corrections.

#include <algorithm>
#include <memory>

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/movers/Mover.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Actor.h"
#include "game/physics/Physics_Player.h"
#include "kulib/CVar.h"
#include "kulib/Lexer.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Curve.h"

// This cap takes over from the proportional rate for large errors. At the default values that
// happens beyond 25 / 0.06, or about 417 units.
kuCVar net_errorSmoothingMaxDecay("net_errorSmoothingMaxDecay", "25.0", CVAR_FLOAT | CVAR_STATIC,
                                  "Max rate at which origin error smoothing decays (in units per game frame)");
kuCVar net_errorSmoothingDecay("net_errorSmoothingDecay", "0.06", CVAR_FLOAT | CVAR_STATIC,
                               "Rate at which error smoothing decays (in percent per game frame)");

namespace {

const int MIN_CLIPMODEL_SIDES = 3;
const float SMOOTHING_SNAP_DISTANCE = 0.01f;
const int CURVE_KNOT_SPACING_MS = 100;
const char* const ABNORMAL_VELOCITY_PUSHER = "houndola";

}  // namespace

// ---- installing

void kuEntity::SetPhysics(kuPhysics* phys) {
	if (physics != nullptr) {
		physics->ClearContacts();
	}
	if (phys != nullptr) {
		// The default physics gives up its clip model, otherwise the entity would keep a second
		// collision shape beside that of its new physics.
		defaultPhysics.SetClipModel(nullptr, 1.0f, 0, true);
		physics = phys;
		physics->SetSelf(this);
		physics->Activate();
	} else {
		physics = &defaultPhysics;
		physics->SetSelf(this);
	}
	// The incoming physics may have been idle or never bound, so it is given the current time and
	// the entity's present master before use.
	physics->UpdateTime(gameLocal.time);
	physics->SetMaster(bindMaster, flags.bindOrientated);
}

// The shape comes from the first source that yields one: the "clipmodel" key, then mins and maxs,
// then size, then the render model. "noclipmodel" blocks all but the first. A "clipmodel" that
// fails its check falls through to the others, and with no source at all the clip model stays
// null.
void kuEntity::InitDefaultPhysics(const kuVec3& origin, const kuMat3& axis) {
	kuClipModel* clipModel = nullptr;
	const char* temp = nullptr;
	if (spawnArgs.GetString("clipmodel", "", &temp) && kuClipModel::CheckModel(temp)) {
		clipModel = new kuClipModel(temp);
	}
	if (clipModel == nullptr && !spawnArgs.GetBool("noclipmodel", "0")) {
		kuBounds bounds;
		bool hasBounds = false;
		if (spawnArgs.FindKey("mins") != nullptr && spawnArgs.FindKey("maxs") != nullptr) {
			const kuVec3 mins = spawnArgs.GetVector("mins");
			const kuVec3 maxs = spawnArgs.GetVector("maxs");
			if (mins.x > maxs.x || mins.y > maxs.y || mins.z > maxs.z) {
				gameLocal.Error("Invalid bounds '%.2f %.2f %.2f'-'%.2f %.2f %.2f' on entity '%s'", mins.x, mins.y,
				                mins.z, maxs.x, maxs.y, maxs.z, name.c_str());
			}
			bounds = kuBounds(mins, maxs);
			hasBounds = true;
		} else if (spawnArgs.FindKey("size") != nullptr) {
			const kuVec3 size = spawnArgs.GetVector("size");
			if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) {
				gameLocal.Error("Invalid size '%.2f %.2f %.2f' on entity '%s'", size.x, size.y, size.z, name.c_str());
			}
			// The box is centred on the origin sideways but stands on it: a size of 32 32 64 gives
			// -16 -16 0 to 16 16 64.
			bounds =
			    kuBounds(kuVec3(-size.x * 0.5f, -size.y * 0.5f, 0.0f), kuVec3(size.x * 0.5f, size.y * 0.5f, size.z));
			hasBounds = true;
		}
		if (hasBounds) {
			kuTraceModel trm;
			// a side count past what a trace model holds only warns there; held here so no count overflows
			int sides = 0;
			// A count of zero or less does not select the shape, so the cone is tried next and
			// then the box. A count of 1 or 2 is raised to 3.
			if (spawnArgs.GetInt("cylinder", "0", sides) && sides > 0) {
				trm.SetupCylinder(bounds, std::clamp(sides, MIN_CLIPMODEL_SIDES, MAX_TRM_VERTICES));
			} else if (spawnArgs.GetInt("cone", "0", sides) && sides > 0) {
				trm.SetupCone(bounds, std::clamp(sides, MIN_CLIPMODEL_SIDES, MAX_TRM_VERTICES));
			} else {
				trm.SetupBox(bounds);
			}
			clipModel = new kuClipModel(trm);
		} else if (spawnArgs.GetString("model", "", &temp) && temp[0] != '\0' && kuClipModel::CheckModel(temp)) {
			clipModel = new kuClipModel(temp);
		}
	}
	defaultPhysics.SetSelf(this);
	defaultPhysics.SetClipModel(clipModel, 1.0f, 0, true);
	defaultPhysics.SetOrigin(origin, -1);
	defaultPhysics.SetAxis(axis, -1);
	physics = &defaultPhysics;
}

int kuEntity::GetPhysicsTimeStep() const {
	return gameLocal.time - gameLocal.previousTime;
}

// ---- the bind team's step

bool kuEntity::RunTeamPhysics(int endTime, kuEntity*& blockedPart, kuEntity*& blockingEntity) {
	blockedPart = nullptr;
	blockingEntity = nullptr;
	// This must come before the first Evaluate, because the positions of entities pushed during
	// the step are restored from here if the step fails.
	gameLocal.push.InitSavingPushedEntityPositions();

	// team mates must not collide with each other while they move
	for (kuEntity* part = this; part != nullptr; part = part->teamChain) {
		if (part->physics != nullptr) {
			if (!part->flags.solidForTeam) {
				part->physics->DisableClip();
			}
			// Every state is saved before any member moves, so that the undo goes back to the
			// start of the step for the whole team.
			part->physics->SaveState();
		}
	}

	const int timeStep = GetPhysicsTimeStep();
	for (kuEntity* part = this; part != nullptr; part = part->teamChain) {
		if (part->physics == nullptr) {
			continue;
		}
		const bool moved = part->physics->Evaluate(timeStep, endTime);
		if (kuEntity* blocker = part->physics->GetBlockingEntity()) {
			blockedPart = part;
			blockingEntity = blocker;
			// Members after the blocked one are not evaluated at all in this step.
			break;
		}
		if (moved || part->flags.forcePhysicsUpdate) {
			part->UpdateFromPhysics(false);
		}
		if (part->UpdateAnimationControllers()) {
			part->BecomeActive(TF_ANIMATE);
		}
	}

	// Clipping comes back on before the blocked case is examined, so both ways out leave it
	// enabled. Members that are solid for the team never had it turned off.
	for (kuEntity* part = this; part != nullptr; part = part->teamChain) {
		if (part->physics != nullptr && !part->flags.solidForTeam) {
			part->physics->EnableClip();
		}
	}

	if (blockedPart == nullptr) {
		return false;
	}
	// the blocked part and what follows it stay as their evaluation left them
	for (kuEntity* part = this; part != blockedPart; part = part->teamChain) {
		if (part->physics != nullptr) {
			part->physics->RestoreState();
			part->UpdateFromPhysics(true);
		}
	}
	for (kuEntity* part = this; part != nullptr; part = part->teamChain) {
		if (part->physics != nullptr) {
			// The clocks still move to the end of the step, even though the motion was undone, so
			// the lost time is not made up later.
			part->physics->UpdateTime(endTime);
		}
	}
	gameLocal.push.RestorePushedEntityPositions();
	return true;
}

// Returns true only when this entity stepped its team and nothing blocked it. An entity without
// physics thinking, or one that is not the master, gets false.
bool kuEntity::RunPhysics() {
	if ((thinkFlags & TF_PHYSICS) == 0) {
		if (UpdateAnimationControllers()) {
			BecomeActive(TF_ANIMATE);
		}
		return false;
	}
	// the master runs the whole team
	if (teamMaster != nullptr && teamMaster != this) {
		return false;
	}

	const int startTime = gameLocal.previousTime;
	const int endTime = gameLocal.time;
	kuEntity* blockedPart = nullptr;
	kuEntity* blockingEntity = nullptr;
	if (RunTeamPhysics(endTime, blockedPart, blockingEntity)) {
		// A client takes the undo but raises no signal or events for it. Elsewhere the master
		// hears of the block first and the blocked member after it.
		if (common->IsClient()) {
			return false;
		}
		Signal(SIGNAL_BLOCKED);
		ProcessEvent(&EV_TeamBlocked, blockedPart, blockingEntity);
		blockedPart->ProcessEvent(&EV_PartBlocked, blockingEntity);
		return false;
	}

	// The flag is cleared on each step and set again only if the local player is among those
	// pushed. The rest of the team then copies it from the master.
	renderEntity.localPlayerMoved = false;
	// a player this one mover pushes takes no push of 600 units a second or more, over the master's step
	const bool abnormalPusher = name.Cmp(ABNORMAL_VELOCITY_PUSHER) == 0;
	for (int i = 0; i < gameLocal.push.GetNumPushedEntities(); i++) {
		kuEntity* ent = gameLocal.push.GetPushedEntity(i);
		if (ent == nullptr) {
			continue;  // removed while it was pushed
		}
		kuPhysics* pushed = ent->GetPhysics();
		const bool player = pushed->IsType(kuPhysics_Player::Type);
		if (player && ent->entityNumber == gameLocal.GetLocalClientNum()) {
			renderEntity.localPlayerMoved = true;
		}
		if (player && abnormalPusher) {
			static_cast<kuPhysics_Player*>(pushed)->SetPushedWithAbnormalVelocityHack(GetPhysicsTimeStep());
		} else {
			pushed->SetPushed(endTime - startTime);
		}
	}
	for (kuEntity* part = teamChain; part != nullptr; part = part->teamChain) {
		part->renderEntity.localPlayerMoved = renderEntity.localPlayerMoved;
	}

	if (common->IsClient()) {
		return true;
	}
	// a move or turn that ended within this tick
	for (kuEntity* part = this; part != nullptr; part = part->teamChain) {
		if (part->physics == nullptr) {
			continue;
		}
		const int linearEnd = part->physics->GetLinearEndTime();
		// The start is excluded and the end included, so ticks that follow on from each other
		// report an end time once. For a step from 1000 to 1016, an end at 1016 counts now, while
		// one at 1000 belonged to the step before.
		if (linearEnd > startTime && linearEnd <= endTime) {
			part->ProcessEvent(&EV_ReachedPos);
		}
		const int angularEnd = part->physics->GetAngularEndTime();
		if (angularEnd > startTime && angularEnd <= endTime) {
			part->ProcessEvent(&EV_ReachedAng);
		}
	}
	return true;
}

void kuEntity::UpdateFromPhysics(bool moveBack) {
	// An actor riding a master turns its view by the same yaw as the master. If the master turned
	// 10 degrees, 10 is added, and moveBack takes 10 off again when the step is undone.
	if (IsType(kuActor::Type) && bindMaster != nullptr && physics->IsType(kuPhysics_Actor::Type)) {
		kuActor* actor = static_cast<kuActor*>(this);
		const float deltaYaw = static_cast<kuPhysics_Actor*>(physics)->GetMasterDeltaYaw();
		kuAngles delta = actor->GetDeltaViewAngles();
		delta.yaw += moveBack ? -deltaYaw : deltaYaw;
		actor->SetDeltaViewAngles(delta);
	}
	UpdateVisuals();
}

void kuEntity::Think() {
	RunPhysics();
	Present();
}

void kuEntity::ClientThink(const int, const float fraction, const bool) {
	InterpolatePhysics(fraction);
	Present();
}

void kuEntity::InterpolatePhysics(const float fraction) {
	if ((thinkFlags & TF_PHYSICS) == 0) {
		if (UpdateAnimationControllers()) {
			BecomeActive(TF_ANIMATE);
		}
		return;
	}
	// The master steps the whole team first. After that each entity, master or not, may replace
	// its own result with the interpolated one below. The blocked result is ignored, so no block
	// events are raised here.
	if (teamMaster == nullptr || teamMaster == this) {
		kuEntity* blockedPart = nullptr;
		kuEntity* blockingEntity = nullptr;
		RunTeamPhysics(gameLocal.time, blockedPart, blockingEntity);
		for (int i = 0; i < gameLocal.push.GetNumPushedEntities(); i++) {
			gameLocal.push.GetPushedEntity(i)->GetPhysics()->SetPushed(GetPhysicsTimeStep());
		}
	}
	if (physics != nullptr && useClientInterpolation && physics->Interpolate(fraction)) {
		UpdateFromPhysics(false);
	}
}

// A lighter path than InterpolatePhysics: it does not test TF_PHYSICS, and the team members are
// evaluated without saved states, clip changes or a check for blockers.
void kuEntity::InterpolatePhysicsOnly(const float fraction, bool updateTeam) {
	if (physics != nullptr && useClientInterpolation && physics->Interpolate(fraction)) {
		UpdateFromPhysics(false);
	}
	if (!updateTeam) {
		return;
	}
	// The walk starts after this entity, which has already taken its own position from the
	// interpolation.
	for (kuEntity* part = teamChain; part != nullptr; part = part->teamChain) {
		if (part->physics == nullptr) {
			continue;
		}
		if (part->physics->Evaluate(GetPhysicsTimeStep(), gameLocal.time) || part->flags.forcePhysicsUpdate) {
			part->UpdateFromPhysics(false);
		}
		if (part->UpdateAnimationControllers()) {
			part->BecomeActive(TF_ANIMATE);
		}
	}
}

// ---- placement

void kuEntity::SetOrigin(const kuVec3& org) {
	GetPhysics()->SetOrigin(org, -1);
	UpdateVisuals();
}

void kuEntity::SetAxis(const kuMat3& axis) {
	// an actor stays upright: only where it looks turns
	if (GetPhysics()->IsType(kuPhysics_Actor::Type) && IsType(kuActor::Type)) {
		static_cast<kuActor*>(this)->viewAxis = axis;
	} else {
		GetPhysics()->SetAxis(axis, -1);
	}
	UpdateVisuals();
}

void kuEntity::SetAngles(const kuAngles& ang) {
	// Going through SetAxis keeps its special case for actors.
	SetAxis(ang.ToMat3());
}

void kuEntity::Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity*) {
	GetPhysics()->SetOrigin(origin, -1);
	// Unlike SetAxis, this turns the physics itself, even for an actor.
	GetPhysics()->SetAxis(angles.ToMat3(), -1);
	UpdateVisuals();
}

// ---- queries

bool kuEntity::GetFloorPos(float maxDist, kuVec3& floorPos) const {
	if (physics->HasGroundContacts()) {
		floorPos = physics->GetOrigin();
		return true;
	}
	trace_s result;
	physics->ClipTranslation(result, physics->GetGravityNormal() * maxDist, nullptr);
	if (result.fraction < 1.0f) {
		floorPos = result.endPos;
		return true;
	}
	floorPos = physics->GetOrigin();
	return false;
}

// Builds a curve from the first key that starts with "curve_", whose remaining letters choose the
// type. The result is null without such a key, and otherwise a new object that the caller must
// delete.
kuCurve_Spline<kuVec3>* kuEntity::GetSpline() const {
	const kuKeyValue* kv = spawnArgs.MatchPrefix("curve_");
	if (kv == nullptr) {
		return nullptr;
	}
	// Six is the length of "curve_", so "curve_nurbs" leaves "nurbs". Any ending not listed below
	// gives a plain B-spline.
	const char* kind = kv->GetKey().c_str() + 6;
	std::unique_ptr<kuCurve_Spline<kuVec3>> spline;
	if (kuStr::Icmp(kind, "CatmullRomSpline") == 0) {
		spline = std::make_unique<kuCurve_CatmullRomSpline<kuVec3>>();
	} else if (kuStr::Icmp(kind, "nubs") == 0) {
		spline = std::make_unique<kuCurve_NonUniformBSpline<kuVec3>>();
	} else if (kuStr::Icmp(kind, "nurbs") == 0) {
		spline = std::make_unique<kuCurve_NURBS<kuVec3>>();
	} else {
		spline = std::make_unique<kuCurve_BSpline<kuVec3>>();
	}
	spline->SetBoundaryType(BOUNDARY_CLAMPED);

	const kuStr& value = kv->GetValue();
	kuLexer lex;
	lex.LoadMemory(value.c_str(), value.Length(), "curve_", 1);
	// The value is a count followed by that many points in parentheses, such as "2 ( ( 0 0 0 ) (
	// 64 0 0 ) )". A count of zero gives a curve without points.
	const int numPoints = lex.ParseInt();
	lex.ExpectTokenString("(");
	for (int i = 0; i < numPoints; i++) {
		kuVec3 v;
		// a count past the points given ends at the first point missing, not after the count
		if (!lex.Parse1DMatrix(3, v.ToFloatPtr())) {
			break;
		}
		// Points get evenly spaced times: 0, 100, 200 and so on, in milliseconds.
		spline->AddValue(static_cast<float>(i * CURVE_KNOT_SPACING_MS), v);
	}
	lex.ExpectTokenString(")");
	return spline.release();
}

void kuEntity::DetermineTimeGroup(bool slowmo) {
	// Multiplayer puts every entity in group 0, whatever slowmo says.
	if (slowmo || common->IsMultiplayer()) {
		timeGroup = 0;
	} else {
		timeGroup = 1;
	}
}

// ---- network smoothing

void kuEntity::DecayOriginAndAxisDelta() {
	const float d = originDelta.Length();
	if (d > SMOOTHING_SNAP_DISTANCE) {
		// The offset shrinks by a share of its length up to the cap. At the defaults, 100 units
		// lose 6 and become 94, while 1000 would lose 60 but are held to 25 and become 975.
		const float step = std::min(d * net_errorSmoothingDecay.GetFloat(), net_errorSmoothingMaxDecay.GetFloat());
		originDelta -= originDelta * (step / d);
	} else {
		// Small remainders snap to zero, since a proportional decay would never get there. The
		// threshold also keeps the division above away from a zero length.
		originDelta.Zero();
	}
	// The rotation moves by the same share towards identity on each call, with no cap and no snap.
	axisDelta = Slerp(axisDelta.ToQuat(), mat3_identity.ToQuat(), net_errorSmoothingDecay.GetFloat()).ToMat3();
}

void kuEntity::CreateDeltasFromOldOriginAndAxis(const kuVec3& oldOrigin, const kuMat3& oldAxis) {
	if (physics == nullptr) {
		return;
	}
	// The physics must already hold the corrected position, because the delta is what leads from
	// there back to the old one. An old x of 100 and a new x of 110 give -10, which
	// DecayOriginAndAxisDelta then wears down over later calls.
	originDelta = oldOrigin - physics->GetOrigin();
	// the render axis is the physics axis times this delta, so that product must give the old axis
	axisDelta = physics->GetAxis().Inverse() * oldAxis;
}
