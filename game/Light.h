#ifndef GAME_LIGHT_H
#define GAME_LIGHT_H

// Light entities. For now a light puts a point light of its "light" radius
// (default 300) at its origin into the game render world and keeps its
// handle; the full parsing of its spawn arguments comes with the entity layer.

#include "game/Entity.h"

class kuLight : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLight);

	~kuLight() override;
	void Spawn();
	// The render world's light handle, -1 without one.
	int GetLightDefHandle() const { return lightDefHandle; }
	// The spawn arguments an editor may save: all but the keys holding "editor_" or "parse_" (without case).
	void SaveState(kuDict& args) const;

private:
	int lightDefHandle = -1;
};

#endif
