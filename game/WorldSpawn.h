#ifndef GAME_WORLDSPAWN_H
#define GAME_WORLDSPAWN_H

// The world: the first entity of every map, in slot 4094. It applies the
// map's gravity and stamina, compiles and starts the map's own script, starts
// the functions its "call" keys name, and refuses to be removed.

#include "game/Entity.h"

class kuWorldspawn : public kuEntity {
public:
	CLASS_PROTOTYPE(kuWorldspawn);

	~kuWorldspawn() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

private:
	void ApplySettings();
	void Event_Remove();
};

#endif
