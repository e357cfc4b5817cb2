#ifndef GAME_FX_H
#define GAME_FX_H

// Effect entities. For now the class, which the effect test command spawns
// with its "fx" and "test" keys, and the one-shot start that frame commands
// use; playing an effect comes with the entity layer.

#include "game/Entity.h"

class kuEntityFx : public kuEntity {
public:
	CLASS_PROTOTYPE(kuEntityFx);

	// Spawns a one-shot effect entity at the origin and axis given, else at the entity's, bound to the entity
	// when asked; null when it cannot spawn.
	static kuEntityFx* StartFx(const char* fx, const kuVec3* useOrigin, const kuMat3* useAxis, kuEntity* ent,
	                           bool bind);
};

#endif
