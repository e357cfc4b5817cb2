#ifndef GAME_ENTITY_H
#define GAME_ENTITY_H

// The base of every entity. For now what the game object model, the entity
// table and map spawning use: number, name, spawn arguments, list nodes, time
// group, the skip-replication flag, and static physics placed at the spawn
// arguments' "origin".

#include "game/Class.h"
#include "game/physics/Physics.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/LinkList.h"

extern const kuEventDef EV_Activate;  // "activate" (activator or none)

class kuBitMsg;
struct renderEntity_s;
struct renderView_s;

// Think flags: why an entity is on the active list.
const int TH_THINK = 1;
const int TH_ANIMATE = 2;
const int TH_PHYSICS = 4;
const int TH_UPDATEVISUALS = 8;

class kuEntity : public kuClass {
public:
	ABSTRACT_PROTOTYPE(kuEntity);

	int entityNumber;  // index in the game's entity table
	kuStr name;
	int timeGroup;   // 0 the slowed clock, 1 the real-time clock
	int thinkFlags;  // TH_ bits; the entity is on the active list while any is set

	struct entityFlags_s {
		bool skipReplication : 1;  // spawned with a non-zero "net_skip_replication": events still queue on clients
		bool cinematic : 1;        // keeps thinking while a cinematic runs
		bool isDormant : 1;
		bool networkSync : 1;    // "networkSync": the entity's own state travels in snapshots
		bool snapshotStale : 1;  // client: hidden while the host's object for it is stale
		bool takedamage : 1;
	} fl;

	// Network state: the definition it was spawned from (-1 none), the key tying a client's predicted copy
	// to the host's (-1 none), what the last applied snapshot said of it, and its link in the game's list
	// of the entities that snapshot carried.
	int entityDefNumber = -1;
	int predictionKey = -1;
	int snapshotChanged = 0;
	int snapshotSize = 0;
	kuLinkList<kuEntity> snapshotNode;

	kuDict spawnArgs;
	kuLinkList<kuEntity> spawnNode;   // in the game's spawned list
	kuLinkList<kuEntity> activeNode;  // in the game's active list

	kuEntity();
	~kuEntity() override;

	// Takes the entity's slot, its name and its position from the spawn dictionary the game holds.
	void Spawn();
	// Name, spawn arguments, clock, think flags and position; Restore puts the name back into the hash.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// One tick of the entity's own behaviour.
	virtual void Think() {}
	// A network event from the other side, due now; false for an event the entity does not know.
	virtual bool ServerReceiveEvent(int event, int time, const kuBitMsg& msg) { return false; }
	virtual bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) { return false; }
	// The view the entity looks through, or null.
	virtual renderView_s* GetRenderView() { return nullptr; }
	// The render entity, or null for an entity that draws nothing.
	virtual renderEntity_s* GetRenderEntity() { return nullptr; }
	virtual void FreeModelDef() {}
	virtual void FreeLightDef() {}
	// Damage from a damage definition, scaled; location is a joint or -1.
	virtual void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	                    const float damageScale, const int location) {}

	// Snapshots: the entity's own state after the header the game writes, and the client's tick between
	// snapshots at the server time and interpolation fraction.
	virtual void WriteToSnapshot(kuBitMsg& msg) const {}
	virtual void ReadFromSnapshot(const kuBitMsg& msg) {}
	virtual void ClientThink(const int curTime, const float fraction, const bool predict) {}
	void FlagNewSnapshot() {}
	void ReadFromSnapshot_Ex(const kuBitMsg& msg) { ReadFromSnapshot(msg); }
	void BecomeReplicated() { fl.skipReplication = false; }
	// Joins or leaves the game's active list as the flags get set or all clear.
	void BecomeActive(int flags);
	void BecomeInactive(int flags);
	bool IsActive() const { return activeNode.InList(); }
	// Bind teams are not built yet: every entity is its own master.
	kuEntity* GetTeamMaster() const { return nullptr; }
	kuEntity* GetNextTeamEntity() const { return nullptr; }

	const char* GetName() const { return name.c_str(); }
	// The entity definition it was spawned from ("classname").
	const char* GetEntityDefName() const { return spawnArgs.GetString("classname"); }
	kuPhysics* GetPhysics() const { return physics; }
	// The render areas the entity is in, from its origin (at most MAX_PVS_AREAS).
	int GetNumPVSAreas();
	const int* GetPVSAreas();
	void SetPhysics(kuPhysics* phys) { physics = phys != nullptr ? phys : &defaultPhysics; }
	// Moves the entity in the name hash to a new name.
	void SetName(const char* newname);

	// Refresh the render entity and sound, then hand it to the render world.
	void UpdateVisuals() {}
	virtual void Present() {}

	static const int MAX_PVS_AREAS = 4;

private:
	kuPhysics_Static defaultPhysics;
	int numPVSAreas = 0;
	int PVSAreas[MAX_PVS_AREAS] = {};

	void UpdatePVSAreas();
	kuPhysics* physics;
};

#endif
