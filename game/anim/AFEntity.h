#ifndef GAME_ANIM_AFENTITY_H
#define GAME_ANIM_AFENTITY_H

// Articulated figures and their attachments (a head on a body). For now the
// classes the ragdoll commands remove, the body an attachment is attached to,
// which area damage puts in its place, and what the editing tools read of a
// figure: whether it is active, its bodies and their pose. Each figure entity
// carries its animator and its figure.

#include "game/Entity.h"
#include "game/anim/AF.h"
#include "game/anim/Anim_Blend.h"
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

	kuAFEntity_Base() { af.SetAnimator(&animator); }

	kuAnimator* GetAnimator() override { return &animator; }
	kuAF* GetAF() { return &af; }
	// Whether the figure simulates: started, or marked so by code that built its bodies itself. An active
	// figure moves by the figure's physics.
	bool IsActiveAF() const { return af.IsActive() || afActive; }
	void SetActiveAF(bool active) {
		afActive = active;
		SetPhysics(active ? af.GetPhysics() : nullptr);
	}
	kuPhysics_AF* GetAFPhysics() { return af.GetPhysics(); }
	// The body a clip model stands for. A loaded figure answers through its joint table (-1 for a joint no
	// body contains); bodies built in code carry their own numbers, and anything else gives body 0.
	int BodyForClipModelId(int id) const;
	// The bodies' poses ("body <name>": origin and angles, 8 decimals) and the entity's binding keys.
	void SaveState(kuDict& args) const;

private:
	bool afActive = false;
	kuAnimator animator;
	kuAF af;
};

class kuAFEntity_Generic : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_Generic);
};

class kuAFEntity_WithAttachedHead : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_WithAttachedHead);
};

// An entity whose physics is a figure built in code, drawn as one render model per body placed at that
// body's pose. It has no animator and no figure declaration.
class kuMultiModelAF : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMultiModelAF);

	~kuMultiModelAF() override;
	void Spawn();
	// A figure is rebuilt by its subclass, never read back; only its owner is set again.
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void Present() override;

	// The body's render model by name; an empty name leaves the body undrawn.
	void SetModelForId(int id, const kuStr& modelName);
	kuPhysics_AF* GetFigurePhysics() { return &figurePhysics; }
	const kuList<kuRenderModel*>& GetBodyModels() const { return bodyModels; }
	const kuList<int>& GetBodyModelDefHandles() const { return bodyModelDefHandles; }

protected:
	kuPhysics_AF figurePhysics;

private:
	kuList<kuRenderModel*> bodyModels;
	kuList<int> bodyModelDefHandles;
};

// A chain of identical links hanging from its spawn point, or lying loose with "drop".
class kuChain : public kuMultiModelAF {
public:
	CLASS_PROTOTYPE(kuChain);

	void Spawn();
	// Nothing of the figure is saved: a restored chain is built again from its spawn arguments.
	void Restore(kuRestoreGame* savefile);
	void BuildChain(const kuStr& name, const kuVec3& origin, float linkLength, float linkWidth, float density,
	                int numLinks, bool bindToWorld = true);

private:
	void BuildFromSpawnArgs(const kuVec3& origin);
};

#endif
