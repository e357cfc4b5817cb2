#ifndef GAME_SOUND_H
#define GAME_SOUND_H

// Speaker entities. For now the class the entity editor picks, with the sound
// shader its "s_shader" names; playing comes with the entity layer.

#include "game/Entity.h"

class kuSound : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSound);
};

#endif
