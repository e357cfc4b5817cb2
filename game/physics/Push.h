#ifndef GAME_PHYSICS_PUSH_H
#define GAME_PHYSICS_PUSH_H

// Moves other entities out of the way of a moving or turning entity, the
// pusher. Every entity moved is recorded with its physics state first, so the
// bind team's step can put the whole tick back when a pusher ends up blocked.
// Entities are held by spawn identifier: a handler run during a push (an
// explosion, crush damage, a gib) may remove any of them.

#include "cm/CollisionModel.h"
#include "game/Entity.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Rotation.h"
#include "kulib/math/Vector.h"

class kuClipModel;

// push flags
const int PUSHFL_ONLYMOVEABLE = 0x01;      // only moveables
const int PUSHFL_NOGROUNDENTITIES = 0x02;  // not what stands on the pusher
const int PUSHFL_CLIP = 0x04;              // clip the pusher's own move first
const int PUSHFL_CRUSH = 0x08;             // crush blockers and keep pushing
const int PUSHFL_APPLYIMPULSE = 0x10;      // pushed entities get an impulse (translations only)

// results of trying to push one entity
const int PUSH_NO = 0;
const int PUSH_OK = 1;
const int PUSH_BLOCKED = 2;

class kuPush {
public:
	static constexpr int MAX_PUSHED_ENTITIES = 4096;  // the game's entity limit

	struct pushed_s {
		kuEntityPtr<kuEntity> ent;
		kuAngles deltaViewAngles;  // an actor's view before the push turned it
	};

	kuPush() : numPushedEntities(0) {}

	// Moves the pusher from the old to the new pose, first along the translation, then about the rotation,
	// pushing what is in the way. Blocked: the new pose is put back to the old. Returns the mass pushed.
	float ClipPush(trace_s& results, kuEntity* pusher, const int flags, const kuVec3& oldOrigin, const kuMat3& oldAxis,
	               kuVec3& newOrigin, kuMat3& newAxis);
	float ClipTranslationalPush(trace_s& results, kuEntity* pusher, const int flags, const kuVec3& newOrigin,
	                            const kuVec3& translation);
	float ClipRotationalPush(trace_s& results, kuEntity* pusher, const int flags, const kuMat3& newAxis,
	                         const kuRotation& rotation);

	// Starts a new push run: the records of the last one are forgotten.
	void InitSavingPushedEntityPositions() { numPushedEntities = 0; }
	// Records the entity once per run and saves its physics state; past the limit a game error.
	void SaveEntityPosition(kuEntity* ent);
	// Every recorded entity still present back where the run found it, in the order recorded.
	void RestorePushedEntityPositions();

	int GetNumPushedEntities() const { return numPushedEntities; }
	// Null once the entity has been removed during the run.
	kuEntity* GetPushedEntity(int i) const { return pushedEntities[i].ent.GetEntity(); }

	// Exposed for the tests of single steps.
	int TryTranslatePushEntity(trace_s& results, kuEntity* check, kuClipModel* clipModel, const int flags,
	                           const kuVec3& newOrigin, const kuVec3& move);
	int TryRotatePushEntity(trace_s& results, kuEntity* check, kuClipModel* clipModel, const int flags,
	                        const kuMat3& newAxis, const kuRotation& rotation);
	bool RotateEntityToAxial(kuEntity* ent, kuVec3 rotationPoint);
	int DiscardEntities(kuEntity* entityList[], int numEntities, int flags, kuEntity* pusher);

private:
	pushed_s pushedEntities[MAX_PUSHED_ENTITIES];
	int numPushedEntities;

	void ClipEntityRotation(trace_s& trace, const kuEntity* ent, const kuClipModel* clipModel, kuClipModel* skipModel,
	                        const kuRotation& rotation);
	void ClipEntityTranslation(trace_s& trace, const kuEntity* ent, const kuClipModel* clipModel,
	                           kuClipModel* skipModel, const kuVec3& translation);
	// What a blocking entity suffers; true when the push goes on past it.
	bool HandleBlocker(kuEntity* check, kuClipModel* clipModel, const trace_s& pushResults, int flags,
	                   bool translational);
};

#endif
