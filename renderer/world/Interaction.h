#ifndef RENDERER_INTERACTION_H
#define RENDERER_INTERACTION_H

// One light-entity pair of a world: in both defs' lists and in the world's
// interaction table. Least form: the links and the table; the surfaces a pair
// lights and shadows come with the interaction code. Game thread.

class kuRenderEntityLocal;
class kuRenderLightLocal;
struct interactionSurface_t;

class kuInteraction {
public:
	int numSurfaces;  // -1 not created (handled each frame), 0 empty, else entries of surfaces
	interactionSurface_t* surfaces;
	kuRenderEntityLocal* entityDef;
	kuRenderLightLocal* lightDef;
	kuInteraction* lightNext;
	kuInteraction* lightPrev;
	kuInteraction* entityNext;
	kuInteraction* entityPrev;
	bool staticInteraction;

	// A new pair at the head of both lists, stored in the table when there is one.
	static kuInteraction* AllocAndLink(kuRenderEntityLocal* edef, kuRenderLightLocal* ldef);
	// Out of both lists and the table, back to the world's pool.
	void UnlinkAndFree();
	void Unlink();
	// Nothing to light or shadow: moved to the tails of both lists and marked empty in the table.
	void MakeEmpty();
	// The surfaces made at level load. No surfaces are built yet, so the pair stays dynamic.
	void CreateStaticInteraction() {}
};

#endif
