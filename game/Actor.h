#ifndef GAME_ACTOR_H
#define GAME_ACTOR_H

// Actors: players' and monsters' common class. For now the class, which the
// alerts and area damage test for, the event that sets an actor's script
// state and the gibs of a death; animation channels and script threads come
// with the actor layer.

#include "game/Entity.h"
#include "kulib/math/Angles.h"

extern const kuEventDef AI_SetState;  // "setState" (script state name)
// Sent by animation frame commands.
extern const kuEventDef EV_Footstep;       // "footstep"
extern const kuEventDef EV_FootstepLeft;   // "leftFoot"
extern const kuEventDef EV_FootstepRight;  // "rightFoot"
extern const kuEventDef EV_EnableWalkIK;   // "EnableWalkIK"
extern const kuEventDef EV_DisableWalkIK;  // "DisableWalkIK"
extern const kuEventDef EV_EnableLegIK;    // "EnableLegIK" (leg number)
extern const kuEventDef EV_DisableLegIK;   // "DisableLegIK" (leg number)

class kuActor : public kuEntity {
public:
	CLASS_PROTOTYPE(kuActor);

	// The eye's height above the origin.
	virtual float EyeHeight() const { return 0.0f; }
	// Spawns gibs flying along dir, as the damage definition says.
	virtual void SpawnGibs(const kuVec3& dir, const char* damageDefName) {}

	// What the view turned by beside the user's own angles: a pusher or a turning master turns it.
	const kuAngles& GetDeltaViewAngles() const { return deltaViewAngles; }
	void SetDeltaViewAngles(const kuAngles& delta) { deltaViewAngles = delta; }

	kuMat3 viewAxis = mat3_identity;  // where the actor looks; its physics stays upright

private:
	kuAngles deltaViewAngles = kuAngles(0.0f, 0.0f, 0.0f);
};

#endif
