#ifndef GAME_ENTITY_H
#define GAME_ENTITY_H

// The base of every entity. For now what the game object model, the entity
// table, map spawning and the world queries use: number, name, spawn
// arguments, list nodes, time group, the skip-replication flag, health and the
// damage, splash and impulse hooks, targets, the bind master, the script
// object, and static physics placed at the spawn arguments' "origin".

#include "game/Class.h"
#include "game/physics/Physics.h"
#include "game/script/Script_Program.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/LinkList.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

extern const kuEventDef EV_Activate;  // "activate" (activator or none)

class kuAnimator;
class kuBitMsg;
class kuDeclSkin;
class kuEntity;
class kuSoundShader;
struct function_t;
struct renderEntity_s;
struct renderView_s;

// The entity a spawn identifier names, or null once its slot was reused; and the identifier of an entity.
kuEntity* EntityForSpawnIdOrNull(int spawnId);
int SpawnIdOfEntity(const kuEntity* ent);

// A reference to an entity by spawn identifier: it resolves to null once the entity is gone and its slot
// reused or emptied.
template <class type>
class kuEntityPtr {
public:
	kuEntityPtr() = default;
	explicit kuEntityPtr(type* ent) { SetEntity(ent); }
	void SetEntity(type* ent) { spawnId = SpawnIdOfEntity(ent); }
	type* GetEntity() const { return static_cast<type*>(EntityForSpawnIdOrNull(spawnId)); }
	int GetSpawnId() const { return spawnId; }
	// For a restore, which reads the identifier the save wrote.
	void SetSpawnId(int id) { spawnId = id; }
	bool IsValid() const { return GetEntity() != nullptr; }

private:
	int spawnId = 0;
};

// Think flags: why an entity is on the active list.
const int TF_THINK = 1;    // runs Think each tick
const int TF_PHYSICS = 2;  // runs its physics each tick
const int TF_ANIMATE = 4;  // updates its animation each tick
const int TF_VISUALS = 8;  // presents itself at the end of the tick

class kuEntity : public kuClass {
public:
	ABSTRACT_PROTOTYPE(kuEntity);

	int entityNumber;  // index in the game's entity table
	kuStr name;
	int timeGroup;   // 0 the slowed clock, 1 the real-time clock
	int thinkFlags;  // TF_ bits; the entity is on the active list while any is set

	struct entityFlags_s {
		bool skipReplication : 1;  // spawned with a non-zero "net_skip_replication": events still queue on clients
		bool cinematic : 1;        // keeps thinking while a cinematic runs
		bool isDormant : 1;
		bool takedamage : 1;
		bool hidden : 1;
		bool notarget : 1;       // monsters looking for a target pass it over
		bool networkSync : 1;    // "networkSync": the entity's own state travels in snapshots
		bool snapshotStale : 1;  // client: hidden while the host's object for it is stale
		bool selected : 1;       // in the entity editor's selection; set and cleared only by the editing tools
	} fl;

	int health;
	kuList<kuEntityPtr<kuEntity>> targets;  // the entities this one targets
	kuEntity* bindMaster;                   // the entity it is bound to, or none
	int bindJoint = -1;                     // the master's joint it is bound to, -1 none
	int bindBody = -1;                      // the master's body it is bound to, -1 none
	kuScriptObject scriptObject;

	// Network state: the definition it was spawned from (-1 none), the key tying a client's predicted copy
	// to the host's (-1 none), what the last applied snapshot said of it, and its link in the game's list
	// of the entities that snapshot carried.
	int entityDefNumber = -1;
	int predictionKey = -1;
	int snapshotChanged = 0;
	int snapshotSize = 0;
	int snapshotReadCount = 0;  // snapshots read for it; its physics interpolates only after the first
	kuLinkList<kuEntity> snapshotNode;

	kuDict spawnArgs;
	kuLinkList<kuEntity> spawnNode;   // in the game's spawned list
	kuLinkList<kuEntity> activeNode;  // in the game's active list

	kuEntity();
	~kuEntity() override;

	// Takes the entity's slot, its name, its position and its clip model from the spawn dictionary the game holds.
	void Spawn();
	// The default physics at origin and axis, with the clip model the spawn arguments describe ("clipmodel", or
	// "mins" and "maxs" or "size" shaped by "cylinder" or "cone", or "model"), unless "noclipmodel".
	void InitDefaultPhysics(const kuVec3& origin, const kuMat3& axis);
	// Name, spawn arguments, clock, think flags and position; Restore puts the name back into the hash and
	// builds the clip model again from the spawn arguments.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// One tick of the entity's own behaviour.
	virtual void Think() {}
	// Plays the sound shader named by a spawn-argument key, to every peer when broadcast; false when nothing
	// played. No sounds until the sound layer of entities lands.
	virtual bool StartSound(const char* soundName, int channel, int soundShaderFlags, bool broadcast, int* length) {
		return false;
	}
	// Plays a sound shader on a channel; false without one. Nothing is heard until the sound layer of
	// entities lands.
	virtual bool StartSoundShader(const kuSoundShader* shader, int channel, int soundShaderFlags, bool broadcast,
	                              int* length) {
		if (length != nullptr) {
			*length = 0;
		}
		return shader != nullptr;
	}
	// Whether chatter sounds may play now.
	virtual bool CanPlayChatterSounds() const { return true; }
	// The render entity's skin; null removes it. Kept by the entity layer's render entity.
	virtual void SetSkin(const kuDeclSkin* skin) {}
	// A network event from the other side, due now; false for an event the entity does not know.
	virtual bool ServerReceiveEvent(int event, int time, const kuBitMsg& msg) { return false; }
	virtual bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) { return false; }
	// Damage from a damage definition, scaled; location is a joint or -1.
	virtual void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	                    const float damageScale, const int location) {}
	// Whether a splash from origin reaches the entity, with the point it reaches.
	virtual bool CanDamage(const kuVec3& origin, kuVec3& damagePoint) const;
	// An impulse at a point of clip model id, applied by ent.
	virtual void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) {}
	// Wakes the script threads waiting for the signal on this entity (2: triggered).
	virtual void Signal(int signalNum) {}
	// Triggers each of the entity's GUIs at the current game time.
	virtual void TriggerGuis() {}
	kuEntity* GetBindMaster() const { return bindMaster; }
	// The frame the entity is bound to: the master body's pose, or the whole master's; false when unbound
	// or bound to a joint, which takes the master's animation.
	bool GetMasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const;
	bool IsBound() const { return bindMaster != nullptr; }
	// Binds to the master as a whole (no joint, no body).
	void Bind(kuEntity* master, bool orientated);
	void Unbind();
	bool IsAtRest() const { return GetPhysics()->IsAtRest(); }
	// What touches the entity's physics, which then wakes it when the entity moves.
	void AddContactEntity(kuEntity* ent) { GetPhysics()->AddContactEntity(ent); }
	void RemoveContactEntity(kuEntity* ent) { GetPhysics()->RemoveContactEntity(ent); }
	// Wakes the entity's physics, moved by what it lies on or touches.
	void ActivatePhysics(kuEntity* ent) { GetPhysics()->Activate(); }
	bool IsHidden() const { return fl.hidden; }

	// Editing: placing, the model, sound and colour, and the spawn arguments that can change while the entity
	// lives. What the model, sound and colour change comes with the entity layer's render entity and sound.
	void SetOrigin(const kuVec3& org);
	void SetAxis(const kuMat3& axis);
	virtual void SetModel(const char* modelname) {}
	// channel 0: every channel.
	virtual void StopSound(int channel, bool broadcast) {}
	virtual void SetColor(const kuVec3& color) {}
	virtual void UpdateChangeableSpawnArgs(const kuDict* source) {}
	// Opens the entity's editing dialog; none is offered here.
	virtual void ShowEditingDialog() {}

	// The render entity record with its model, origin and axis, or null for an entity that draws nothing.
	virtual renderEntity_s* GetRenderEntity() { return nullptr; }
	// The animator of an animated entity, null for others.
	virtual kuAnimator* GetAnimator() { return nullptr; }

	// The view the entity looks through, or null.
	virtual renderView_s* GetRenderView() { return nullptr; }
	virtual void FreeModelDef() {}
	virtual void FreeLightDef() {}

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
	// The physics in use learns its owner, so that its clip models link for this entity.
	void SetPhysics(kuPhysics* phys) {
		physics = phys != nullptr ? phys : &defaultPhysics;
		physics->SetSelf(this);
	}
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
