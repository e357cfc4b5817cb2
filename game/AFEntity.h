#ifndef GAME_AFENTITY_H
#define GAME_AFENTITY_H

// Attachments of articulated figures (a head on a body). For now only the body
// they are attached to, which area damage puts in their place.

#include "game/Entity.h"

class kuAFAttachment : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFAttachment);

	void SetBody(kuEntity* bodyEnt) { body = bodyEnt; }
	kuEntity* GetBody() const { return body; }

private:
	kuEntity* body = nullptr;
};

#endif
