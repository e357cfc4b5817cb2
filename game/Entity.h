#ifndef GAME_ENTITY_H
#define GAME_ENTITY_H

// The base of every entity. For now the fields the game object model reads:
// the entity number, name, time group and the skip-replication flag.

#include "game/Class.h"
#include "kulib/Str.h"

extern const kuEventDef EV_Activate;  // "activate" (activator or none)

class kuEntity : public kuClass {
public:
	ABSTRACT_PROTOTYPE(kuEntity);

	int entityNumber;  // index in the game's entity table
	kuStr name;
	int timeGroup;  // 0 the slowed clock, 1 the real-time clock

	struct entityFlags_s {
		bool skipReplication : 1;  // spawned with a non-zero "net_skip_replication": events still queue on clients
	} fl;

	kuEntity();
	~kuEntity() override;

	const char* GetName() const { return name.c_str(); }

	// Refresh the render entity and sound, then hand it to the render world.
	void UpdateVisuals() {}
	virtual void Present() {}
};

#endif
