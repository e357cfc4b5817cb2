/*
 * Sweeps a pusher's clip model along a translation and then about a rotation, and carries or
 * shoves the entities in its path out of the way. Both sweeps share one pattern: gather candidates
 * from the swept bounds, optionally clip the pusher's own move, then try the candidates one by one
 * until one blocks. A candidate is recorded just before it is moved, so a blocked push leaves
 * earlier candidates moved until RestorePushedEntityPositions is called. The records pile up
 * across pushes until InitSavingPushedEntityPositions starts a new run. Handlers for blockers can
 * remove entities, even the pusher, so references are looked up again after them.
 */
#include "game/physics/Push.h"

#include <cstring>

#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/items/Item.h"
#include "game/items/Moveable.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Actor.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"

namespace {

// Fraction 1 at the wanted pose means nothing stood in the way. It is the starting answer that a
// trace or a blocker later overwrites.
void ClearResults(trace_s& results, const kuVec3& end, const kuMat3& axis) {
	memset(&results, 0, sizeof(results));
	results.fraction = 1.0f;
	results.endPos = end;
	results.endAxis = axis;
}

// A turned axis drifts from orthonormal; small drift would let boxes creep out of axis over many ticks.
void CleanAxis(kuMat3& axis) {
	// Row 0 keeps its direction, row 2 is made perpendicular to rows 0 and 1, and row 1 is rebuilt
	// from those two. Any error between the first two rows is therefore taken out of row 1.
	axis[0].Normalize();
	axis[2].Cross(axis[0], axis[1]);
	axis[2].Normalize();
	axis[1].Cross(axis[2], axis[0]);
	axis[1].Normalize();
	for (int i = 0; i < 3; i++) {
		kuVec3& row = axis[i];
		for (int j = 0; j < 3; j++) {
			if (kuMath::Fabs(row[j]) < 1e-30f) {
				row[j] = 0.0f;
			}
		}
		for (int j = 0; j < 3; j++) {
			const int a = (j + 1) % 3, b = (j + 2) % 3;
			// Snaps a nearly axial row to an exact one. In (1, 1e-20, 0) the middle value is too
			// large for the cut above, but the exact 1 beside it clears it to (1, 0, 0).
			if (row[a] == 0.0f && row[b] == 0.0f && row[j] != 0.0f) {
				row[j] = row[j] > 0.0f ? 1.0f : -1.0f;
			} else if (row[j] == 1.0f || row[j] == -1.0f) {
				row[a] = 0.0f;
				row[b] = 0.0f;
			}
		}
	}
}

// Normal and distance change sign together, so it stays the same plane in space, seen from its
// other side. It is needed because the traces run the entity against the pusher, while the caller
// wants the pusher's view.
void NegateContactPlane(trace_s& results) {
	results.contact.normal = -results.contact.normal;
	results.contact.dist = -results.contact.dist;
}

// The candidates touched by the swept bounds and fit to be pushed, as safe references.
int ListCandidates(kuPush& push, const kuBounds& pushBounds, int flags, kuEntity* pusher, kuEntityPtr<kuEntity>* refs) {
	// Static to keep the large scratch array off the stack. Its contents are copied into refs
	// before returning, so a later call may overwrite it.
	static kuEntity* entityList[kuPush::MAX_PUSHED_ENTITIES];
	int count = gameLocal.clip.EntitiesTouchingBounds(pushBounds, -1, entityList, kuPush::MAX_PUSHED_ENTITIES);
	count = push.DiscardEntities(entityList, count, flags, pusher);
	for (int i = 0; i < count; i++) {
		refs[i].SetEntity(entityList[i]);
	}
	return count;
}

void SetClipOfListed(kuEntityPtr<kuEntity>* refs, int count, bool enable) {
	for (int i = 0; i < count; i++) {
		if (kuEntity* ent = refs[i].GetEntity()) {
			if (enable) {
				ent->GetPhysics()->EnableClip();
			} else {
				ent->GetPhysics()->DisableClip();
			}
		}
	}
}

// The move stops where the pusher stands, against the entity that blocked it.
void SetBlockedResults(trace_s& results, const trace_s& pushResults, kuClipModel* cm, int checkNum, bool wasEnabled) {
	results = pushResults;
	results.fraction = 0.0f;
	results.endPos = cm->GetOrigin();
	results.endAxis = cm->GetAxis();
	// The trace hit the pusher, so the contact is rewritten to name the entity that blocked it.
	results.contact.entityNum = checkNum;
	results.contact.clipModelId = 0;
	// The sweeps enable the model for their entity traces. A model that came in disabled has to
	// leave that way.
	if (!wasEnabled) {
		cm->Disable();
	}
}

}  // namespace

float kuPush::ClipPush(trace_s& results, kuEntity* pusher, const int flags, const kuVec3& oldOrigin,
                       const kuMat3& oldAxis, kuVec3& newOrigin, kuMat3& newAxis) {
	ClearResults(results, newOrigin, newAxis);
	float mass = 0.0f;

	const kuVec3 translation = newOrigin - oldOrigin;
	// Translation goes first, and the turn below starts from where it ended. A fraction below 1
	// hands the old pose back through both reference parameters and skips the turn.
	if (translation != vec3_origin) {
		mass += ClipTranslationalPush(results, pusher, flags, newOrigin, translation);
		if (results.fraction < 1.0f) {
			newOrigin = oldOrigin;
			newAxis = oldAxis;
			return mass;
		}
	} else {
		newOrigin = oldOrigin;
	}

	// The turn that leads from the old axis to the new one, since oldAxis * rotation gives
	// newAxis. Normalize180 picks the short way round, so 270 degrees becomes -90.
	kuRotation rotation = (oldAxis.Transpose() * newAxis).ToRotation();
	rotation.SetOrigin(newOrigin);
	rotation.Normalize180();
	rotation.SetAngle(rotation.GetAngle());  // the matrix again from axis and angle
	if (rotation.GetAngle() != 0.0f) {
		newAxis = oldAxis * rotation.ToMat3();
		CleanAxis(newAxis);
		kuClipModel* cm = pusher->GetPhysics()->GetClipModel();
		// The turn has to sweep from the translated origin with the old axis, so the clip model is
		// put there first.
		cm->SetPosition(newOrigin, oldAxis);
		mass += ClipRotationalPush(results, pusher, flags, newAxis, rotation);
		// A blocked turn gives up the translation as well. What the translation pushed stays moved
		// and counted in the returned mass until the caller restores it.
		if (results.fraction < 1.0f) {
			newOrigin = oldOrigin;
			newAxis = oldAxis;
		}
	} else {
		newAxis = oldAxis;
	}
	return mass;
}

// The order of the checks matters: a projectile explodes whatever the flags are, and crushing
// comes before gibbing. The last two cases may gib the entity but still return false, so this push
// stops at it all the same.
bool kuPush::HandleBlocker(kuEntity* check, kuClipModel* clipModel, const trace_s& pushResults, int flags,
                           bool translational) {
	if (check->IsType(kuProjectile::Type)) {
		check->ProcessEvent(&EV_Explode);
		return true;
	}
	if ((flags & PUSHFL_CRUSH) != 0) {
		// A negative id is turned into a number counted from zero, so -1 gives 0 and -4 gives 3.
		// Zero or above passes -1.
		const int id = pushResults.contact.clipModelId;
		check->Damage(clipModel->GetEntity(), clipModel->GetEntity(), vec3_origin, "damage_crush", 1.0f,
		              id < 0 ? -1 - id : -1);
		return true;
	}
	if (check->IsType(kuAFEntity_Base::Type)) {
		if (check->spawnArgs.GetBool("gib") && static_cast<kuAFEntity_Base*>(check)->GetAF()->IsActive()) {
			check->ProcessEvent(&EV_Gib, "damage_Gib");
		}
	}
	if (translational && check->IsType(kuMoveableItem::Type)) {
		if (check->spawnArgs.GetBool("gib")) {
			check->ProcessEvent(&EV_Gib, "damage_Gib");
		}
	}
	return false;
}

float kuPush::ClipTranslationalPush(trace_s& results, kuEntity* pusher, const int flags, const kuVec3& newOrigin,
                                    const kuVec3& translation) {
	kuClipModel* cm = pusher->GetPhysics()->GetClipModel();
	ClearResults(results, newOrigin, cm->GetAxis());
	float totalMass = 0.0f;
	// A clip model without width along x has nothing to push with.
	if (translation == vec3_origin || cm->GetBounds()[0].x >= cm->GetBounds()[1].x) {
		return 0.0f;
	}

	// Direction of the impulse per unit of mass, with an upward share added after normalizing. A
	// push along x gives (10, 0, 10), straight up gives (0, 0, 20), and straight down cancels to
	// zero.
	kuVec3 dir = translation;
	dir.Normalize();
	dir.z += 1.0f;
	dir *= 10.0f;

	kuBounds pushBounds;
	pushBounds.FromBoundsTranslation(cm->GetBounds(), cm->GetOrigin(), cm->GetAxis(), translation);

	const bool wasEnabled = cm->IsEnabled();
	// Keeps the pusher's own model out of the bounds query and out of its own trace.
	cm->Disable();
	kuEntityPtr<kuEntity> candidates[MAX_PUSHED_ENTITIES];
	const int count = ListCandidates(*this, pushBounds, flags, pusher, candidates);

	kuVec3 clipMove, clipOrigin;
	if ((flags & PUSHFL_CLIP) != 0) {
		// The pushable entities are taken out of the way for this trace, so that the pusher's own
		// move is cut short by the things it cannot push.
		SetClipOfListed(candidates, count, false);
		gameLocal.clip.Translation(results, cm->GetOrigin(), cm->GetOrigin() + translation, cm, cm->GetAxis(),
		                           pusher->GetPhysics()->GetClipMask(), nullptr);
		SetClipOfListed(candidates, count, true);
		if (results.fraction == 0.0f) {
			if (wasEnabled) {
				cm->Enable();
			}
			return 0.0f;
		}
		// The entities are pushed by the part of the move the pusher can make: 32 units at
		// fraction 0.5 push by 16.
		clipMove = results.endPos - cm->GetOrigin();
		clipOrigin = results.endPos;
	} else {
		clipMove = translation;
		clipOrigin = newOrigin;
	}

	// The traces of the entities have to be able to hit the pusher, so its model is enabled
	// whatever its state was before.
	cm->Enable();
	const kuVec3 oldOrigin = cm->GetOrigin();
	const kuEntityPtr<kuEntity> pusherRef(pusher);

	for (int i = 0; i < count; i++) {
		// a handler run for an earlier entity may have removed this one
		kuEntity* check = candidates[i].GetEntity();
		if (check == nullptr) {
			continue;
		}
		kuPhysics* p = check->GetPhysics();
		trace_s pushResults;
		p->DisableClip();
		const int res = TryTranslatePushEntity(pushResults, check, cm, flags, clipOrigin, clipMove);
		p->EnableClip();

		if (res == PUSH_OK) {
			// Contacts are evaluated with the pusher linked at newOrigin, so the entity can find
			// it there. It is then linked back, because the next candidate has to be tried against
			// the starting position.
			cm->Link(gameLocal.clip, cm->GetEntity(), cm->GetId(), newOrigin, cm->GetAxis());
			p->EvaluateContacts();
			cm->Link(gameLocal.clip, cm->GetEntity(), cm->GetId(), oldOrigin, cm->GetAxis());
			const kuVec3 impulse = (flags & PUSHFL_APPLYIMPULSE) != 0 ? p->GetMass() * dir : vec3_origin;
			check->ApplyImpulse(cm->GetEntity(), cm->GetId(), cm->GetOrigin(), impulse);
			totalMass += p->GetMass();
		} else if (res == PUSH_BLOCKED) {
			// Read before the handler runs, since the handler may remove the entity.
			const int checkNum = check->entityNumber;
			const bool goesOn = HandleBlocker(check, cm, pushResults, flags, true);
			if (pusherRef.GetEntity() == nullptr) {
				return totalMass;  // its clip model went with it
			}
			// A blocker that exploded or was crushed is passed over: it is not moved here and its
			// mass is not counted.
			if (goesOn) {
				continue;
			}
			SetBlockedResults(results, pushResults, cm, checkNum, wasEnabled);
			return totalMass;
		}
	}
	if (!wasEnabled) {
		cm->Disable();
	}
	return totalMass;
}

float kuPush::ClipRotationalPush(trace_s& results, kuEntity* pusher, const int flags, const kuMat3& newAxis,
                                 const kuRotation& rotation) {
	kuClipModel* cm = pusher->GetPhysics()->GetClipModel();
	ClearResults(results, cm->GetOrigin(), newAxis);
	float totalMass = 0.0f;
	if (rotation.GetAngle() == 0.0f || cm->GetBounds()[0].x >= cm->GetBounds()[1].x) {
		return 0.0f;
	}

	kuBounds pushBounds;
	pushBounds.FromBoundsRotation(cm->GetBounds(), cm->GetOrigin(), cm->GetAxis(), rotation);

	const bool wasEnabled = cm->IsEnabled();
	cm->Disable();
	kuEntityPtr<kuEntity> candidates[MAX_PUSHED_ENTITIES];
	const int count = ListCandidates(*this, pushBounds, flags, pusher, candidates);

	kuRotation clipRotation;
	kuMat3 clipAxis;
	if ((flags & PUSHFL_CLIP) != 0) {
		// As with translation, pushable entities do not stop the pusher's own turn.
		SetClipOfListed(candidates, count, false);
		gameLocal.clip.Rotation(results, cm->GetOrigin(), rotation, cm, cm->GetAxis(),
		                        pusher->GetPhysics()->GetClipMask(), nullptr);
		SetClipOfListed(candidates, count, true);
		if (results.fraction == 0.0f) {
			if (wasEnabled) {
				cm->Enable();
			}
			return 0.0f;
		}
		clipRotation = rotation;
		// The entities turn by the part the pusher can make: 90 degrees at fraction 0.5 gives 45.
		clipRotation.Scale(results.fraction);
		clipAxis = results.endAxis;
	} else {
		clipRotation = rotation;
		clipAxis = newAxis;
	}

	cm->Enable();
	// Kept because a successful TryRotatePushEntity leaves the pusher linked with the turned axis.
	// The relink after the contacts uses this to put it back for the next candidate.
	const kuMat3 oldAxis = cm->GetAxis();
	const kuEntityPtr<kuEntity> pusherRef(pusher);

	for (int i = 0; i < count; i++) {
		kuEntity* check = candidates[i].GetEntity();
		if (check == nullptr) {
			continue;
		}
		kuPhysics* p = check->GetPhysics();
		trace_s pushResults;
		p->DisableClip();
		const int res = TryRotatePushEntity(pushResults, check, cm, flags, clipAxis, clipRotation);
		p->EnableClip();

		if (res == PUSH_OK) {
			cm->Link(gameLocal.clip, cm->GetEntity(), cm->GetId(), cm->GetOrigin(), newAxis);
			p->EvaluateContacts();
			cm->Link(gameLocal.clip, cm->GetEntity(), cm->GetId(), cm->GetOrigin(), oldAxis);
			check->ApplyImpulse(cm->GetEntity(), cm->GetId(), cm->GetOrigin(), vec3_origin);
			totalMass += p->GetMass();
		} else if (res == PUSH_BLOCKED) {
			const int checkNum = check->entityNumber;
			const bool goesOn = HandleBlocker(check, cm, pushResults, flags, false);
			if (pusherRef.GetEntity() == nullptr) {
				return totalMass;
			}
			if (goesOn) {
				continue;
			}
			SetBlockedResults(results, pushResults, cm, checkNum, wasEnabled);
			return totalMass;
		}
	}
	if (!wasEnabled) {
		cm->Disable();
	}
	return totalMass;
}

// Callers name at most one of the two models: clipModel to trace against the pusher, or skipModel
// to trace without it. skipModel is enabled afterwards regardless of its earlier state, so it has
// to come in enabled.
void kuPush::ClipEntityTranslation(trace_s& trace, const kuEntity* ent, const kuClipModel* clipModel,
                                   kuClipModel* skipModel, const kuVec3& translation) {
	if (skipModel != nullptr) {
		skipModel->Disable();
	}
	ent->GetPhysics()->ClipTranslation(trace, translation, clipModel);
	if (skipModel != nullptr) {
		skipModel->Enable();
	}
}

void kuPush::ClipEntityRotation(trace_s& trace, const kuEntity* ent, const kuClipModel* clipModel,
                                kuClipModel* skipModel, const kuRotation& rotation) {
	if (skipModel != nullptr) {
		skipModel->Disable();
	}
	ent->GetPhysics()->ClipRotation(trace, rotation, clipModel);
	if (skipModel != nullptr) {
		skipModel->Enable();
	}
}

int kuPush::TryTranslatePushEntity(trace_s& results, kuEntity* check, kuClipModel* clipModel, const int flags,
                                   const kuVec3& newOrigin, const kuVec3& move) {
	kuPhysics* p = check->GetPhysics();
	ClearResults(results, newOrigin, clipModel->GetAxis());
	kuVec3 checkMove;
	trace_s trace;

	if (p->IsGroundClipModel(clipModel->GetEntity()->entityNumber, clipModel->GetId())) {
		// a rider goes the whole way unless something above or ahead stops it
		ClipEntityTranslation(trace, check, nullptr, clipModel, move);
		if (trace.fraction < 1.0f) {
			// A rider stopped early may still be fine if the pusher can slide on beneath it. For a
			// move of 16 stopped at 0.75 the rider goes 12, and the remaining 4 are traced
			// backwards against the pusher. A hit there means the pusher would run into it.
			checkMove = move * trace.fraction;
			ClipEntityTranslation(results, check, clipModel, nullptr, -(move - checkMove));
			if (results.fraction < 1.0f) {
				NegateContactPlane(results);
				return PUSH_BLOCKED;
			}
		} else {
			checkMove = move;
		}
	} else {
		// only the part of the move after the pusher reaches the entity
		ClipEntityTranslation(results, check, clipModel, nullptr, -move);
		// Tracing the entity backwards against the resting pusher equals moving the pusher
		// forwards. No hit means the pusher never reaches it.
		if (results.fraction >= 1.0f) {
			return PUSH_NO;
		}
		// With a move of 16 and a hit at 0.25, the pusher covers 4 before touching, so the entity
		// has to give way by 12.
		checkMove = move * (1.0f - results.fraction);
		ClipEntityTranslation(trace, check, nullptr, clipModel, checkMove);
		if (trace.fraction < 1.0f) {
			NegateContactPlane(results);
			return PUSH_BLOCKED;
		}
	}

	// Has to come before the move, or the saved state would already be the pushed one.
	SaveEntityPosition(check);
	p->Translate(checkMove);
	return PUSH_OK;
}

int kuPush::TryRotatePushEntity(trace_s& results, kuEntity* check, kuClipModel* clipModel, const int flags,
                                const kuMat3& newAxis, const kuRotation& rotation) {
	kuPhysics* p = check->GetPhysics();
	ClearResults(results, clipModel->GetOrigin(), newAxis);
	float checkAngle;
	kuVec3 rotationPoint;
	trace_s trace;

	if (p->IsGroundClipModel(clipModel->GetEntity()->entityNumber, clipModel->GetId())) {
		ClipEntityRotation(trace, check, nullptr, clipModel, rotation);
		if (trace.fraction < 1.0f) {
			checkAngle = rotation.GetAngle() * trace.fraction;
			// The rest of the turn, reversed. A rider stopped after 30 of 90 degrees is traced by
			// -60 against the pusher.
			const kuRotation back(rotation.GetOrigin(), rotation.GetVec(), -(rotation.GetAngle() - checkAngle));
			ClipEntityRotation(results, check, clipModel, nullptr, back);
			if (results.fraction < 1.0f) {
				NegateContactPlane(results);
				return PUSH_BLOCKED;
			}
		} else {
			checkAngle = rotation.GetAngle();
		}
		rotationPoint = p->GetOrigin();
	} else {
		ClipEntityRotation(results, check, clipModel, nullptr, -rotation);
		if (results.fraction >= 1.0f) {
			return PUSH_NO;
		}
		// The spot where the pusher touches the entity later serves as the pivot for standing an
		// actor upright. A rider uses its own origin instead.
		rotationPoint = results.contact.point;
		checkAngle = rotation.GetAngle() * (1.0f - results.fraction);
		const kuRotation part(rotation.GetOrigin(), rotation.GetVec(), checkAngle);
		ClipEntityRotation(trace, check, nullptr, clipModel, part);
		if (trace.fraction < 1.0f) {
			NegateContactPlane(results);
			return PUSH_BLOCKED;
		}
	}

	SaveEntityPosition(check);
	const kuRotation newRotation(rotation.GetOrigin(), rotation.GetVec(), checkAngle);
	p->Rotate(newRotation);
	// The pusher has to stand in its turned pose before the upright test below, which traces
	// against it too.
	clipModel->Link(gameLocal.clip, clipModel->GetEntity(), clipModel->GetId(), clipModel->GetOrigin(), newAxis);

	if (p->IsType(kuPhysics_Actor::Type)) {
		// an actor's box must stay axis-aligned
		rotationPoint = newRotation * rotationPoint;
		// The actor has already been turned at this point. Its state was saved above, so a restore
		// can still undo the failed attempt.
		if (!RotateEntityToAxial(check, rotationPoint)) {
			return PUSH_BLOCKED;
		}
		if (check->IsType(kuActor::Type) &&
		    p->IsGroundClipModel(clipModel->GetEntity()->entityNumber, clipModel->GetId())) {
			kuActor* actor = static_cast<kuActor*>(check);
			kuAngles delta = actor->GetDeltaViewAngles();
			// The box ends up axis-aligned again, so a rider's share of the turn goes into its
			// view yaw instead. A quarter turn about z changes the yaw by 90 degrees.
			delta.yaw += newRotation.ToMat3()[0].ToYaw();
			actor->SetDeltaViewAngles(delta);
		}
	}
	return PUSH_OK;
}

bool kuPush::RotateEntityToAxial(kuEntity* ent, kuVec3 rotationPoint) {
	kuPhysics* p = ent->GetPhysics();
	kuMat3 axis = p->GetAxis(0);
	if (axis == mat3_identity) {
		return true;
	}
	// Up to four tries to undo the tilt about a pivot. Partial progress is kept, and each hit
	// moves the pivot to the contact point so the next try rolls around the obstacle. After a
	// failure the entity stays as far as it got.
	for (int i = 0; i < 4; i++) {
		kuRotation r = axis.ToRotation();
		r.SetAngle(-r.GetAngle());
		r.SetOrigin(rotationPoint);
		if (r.GetAngle() == 0.0f) {
			p->SetAxis(mat3_identity);
			return true;
		}
		trace_s trace;
		ClipEntityRotation(trace, ent, nullptr, nullptr, r);
		// The axis is set to the exact identity rather than the traced one, so rounding cannot
		// leave a slight tilt.
		if (trace.fraction >= 1.0f) {
			p->SetOrigin(trace.endPos);
			p->SetAxis(mat3_identity);
			return true;
		}
		if (trace.fraction > 0.0f) {
			p->SetOrigin(trace.endPos);
			p->SetAxis(trace.endAxis);
			axis = trace.endAxis;
		}
		rotationPoint = trace.contact.point;
	}
	return false;
}

// Packs the kept entities at the front of the same array, in order. The write index never passes
// the read index, so no unread entry is lost.
int kuPush::DiscardEntities(kuEntity* entityList[], int numEntities, int flags, kuEntity* pusher) {
	kuPhysics* pusherPhysics = pusher->GetPhysics();
	int kept = 0;
	for (int i = 0; i < numEntities; i++) {
		kuEntity* check = entityList[i];
		kuPhysics* p = check->GetPhysics();
		if (!p->IsPushable()) {
			continue;
		}
		// An entity whose clip mask ignores the pusher's contents is left where it is.
		if ((p->GetClipMask() & pusherPhysics->GetContents()) == 0) {
			continue;
		}
		if (check->IsType(kuPlayer::Type) && static_cast<kuPlayer*>(check)->noclip) {
			continue;
		}
		if ((flags & PUSHFL_ONLYMOVEABLE) != 0 && !check->IsType(kuMoveable::Type)) {
			continue;
		}
		if ((flags & PUSHFL_NOGROUNDENTITIES) != 0 && pusherPhysics->IsGroundEntity(check->entityNumber)) {
			continue;
		}
		entityList[kept++] = check;
	}
	return kept;
}

void kuPush::SaveEntityPosition(kuEntity* ent) {
	// The first record wins. An entity pushed by both translation and turn has to return to its
	// state before the first, and saving again would overwrite that.
	for (int i = 0; i < numPushedEntities; i++) {
		if (pushedEntities[i].ent.GetEntity() == ent) {
			return;
		}
	}
	if (numPushedEntities >= MAX_PUSHED_ENTITIES) {
		gameLocal.Error("more than MAX_GENTITIES pushed entities");
	}
	pushed_s& record = pushedEntities[numPushedEntities++];
	record.ent.SetEntity(ent);
	record.deltaViewAngles.Zero();
	if (ent->IsType(kuActor::Type)) {
		record.deltaViewAngles = static_cast<kuActor*>(ent)->GetDeltaViewAngles();
	}
	ent->GetPhysics()->SaveState();
}

// The records stay listed afterwards, so a new run still has to be started explicitly.
void kuPush::RestorePushedEntityPositions() {
	for (int i = 0; i < numPushedEntities; i++) {
		kuEntity* ent = pushedEntities[i].ent.GetEntity();
		if (ent == nullptr) {
			continue;  // removed during the run
		}
		if (ent->IsType(kuActor::Type)) {
			static_cast<kuActor*>(ent)->SetDeltaViewAngles(pushedEntities[i].deltaViewAngles);
		}
		ent->GetPhysics()->RestoreState();
	}
}
