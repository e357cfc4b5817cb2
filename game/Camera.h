#ifndef GAME_CAMERA_H
#define GAME_CAMERA_H

// The base of the entities that can take over the player's view. For now only
// its type, which the scripts' "setCamera" asks for; the view and the camera
// kinds come with the cameras themselves.

#include "game/Entity.h"

class kuCamera : public kuEntity {
public:
	ABSTRACT_PROTOTYPE(kuCamera);
};

#endif
