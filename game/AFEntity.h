#ifndef GAME_AFENTITY_H
#define GAME_AFENTITY_H

// Articulated figures and their attachments (a head on a body). For now the
// classes the ragdoll commands remove and the body an attachment is attached
// to, which area damage puts in its place.

#include "game/Entity.h"

class kuAFAttachment : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFAttachment);

	void SetBody(kuEntity* bodyEnt) { body = bodyEnt; }
	kuEntity* GetBody() const { return body; }

private:
	kuEntity* body = nullptr;
};

class kuAFEntity_Base : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFEntity_Base);
};

class kuAFEntity_Generic : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_Generic);
};

class kuAFEntity_WithAttachedHead : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_WithAttachedHead);
};

#endif
