#ifndef GAME_ANIM_ANIM_TESTMODEL_H
#define GAME_ANIM_ANIM_TESTMODEL_H

// The test model of the model-testing console commands. For now only the
// class, whose frame commands may name functions it does not have.

#include "game/Entity.h"

class kuTestModel : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTestModel);
};

#endif
