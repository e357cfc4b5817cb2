#ifndef GAME_AFENTITY_H
#define GAME_AFENTITY_H

// Articulated figures and their attachments (a head on a body). For now the
// classes the ragdoll commands remove, the body an attachment is attached to,
// which area damage puts in its place, and what the editing tools read of a
// figure: whether it is active, its bodies and their pose.

#include "game/Entity.h"
#include "game/physics/Physics_AF.h"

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

	// Whether the figure simulates; the figure's own code sets it once it lands. An active figure moves by
	// the figure's physics.
	bool IsActiveAF() const { return afActive; }
	void SetActiveAF(bool active) {
		afActive = active;
		SetPhysics(active ? &afPhysics : nullptr);
	}
	kuPhysics_AF* GetAFPhysics() { return &afPhysics; }
	// The body a clip model stands for: each body's clip model carries the body's identifier; a joint
	// (a negative identifier) or an unknown one gives body 0.
	int BodyForClipModelId(int id) const;
	// The bodies' poses ("body <name>": origin and angles, 8 decimals) and the entity's binding keys.
	void SaveState(kuDict& args) const;

private:
	bool afActive = false;
	kuPhysics_AF afPhysics;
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
