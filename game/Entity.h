#ifndef GAME_ENTITY_H
#define GAME_ENTITY_H

// The base of every entity. For now what the game object model and the
// entity table use: number, name, spawn arguments, list nodes, time group and
// the skip-replication flag.

#include "game/Class.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/LinkList.h"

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

	kuDict spawnArgs;
	kuLinkList<kuEntity> spawnNode;   // in the game's spawned list
	kuLinkList<kuEntity> activeNode;  // in the game's active list

	kuEntity();
	~kuEntity() override;

	// Takes the entity's slot and its name from the spawn dictionary the game holds.
	void Spawn();

	const char* GetName() const { return name.c_str(); }
	// Moves the entity in the name hash to a new name.
	void SetName(const char* newname);

	// Refresh the render entity and sound, then hand it to the render world.
	void UpdateVisuals() {}
	virtual void Present() {}
};

#endif
