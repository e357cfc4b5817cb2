#ifndef GAME_ITEM_H
#define GAME_ITEM_H

// Pickups: items that give their "inv_" attributes to the player who touches
// or activates them, spin and bob, respawn in multiplayer or go away in single
// player; moveable items, which fall and bounce as rigid bodies and are touched
// through a trigger box that follows them, and the drops of dying entities.
// The team flag of capture the flag, for now its team, whether it is carried
// or lies dropped, and its return to its base.

#include "game/Entity.h"
#include "game/physics/Physics_RigidBody.h"

class kuAnimatedEntity;
class kuClipModel;
class kuDeclParticle;
class kuMaterial;
class kuPlayer;

// Give flags of every give operation.
const unsigned int GIVE_FEEDBACK = 1;      // check whether it can be given, with feedback
const unsigned int GIVE_UPDATE_STATE = 2;  // really change the receiver

extern const kuEventDef EV_DropToFloor;
extern const kuEventDef EV_RespawnItem;
extern const kuEventDef EV_RespawnFx;
extern const kuEventDef EV_GetPlayerPos;
extern const kuEventDef EV_HideObjective;
extern const kuEventDef EV_FlagReturn;
extern const kuEventDef EV_TakeFlag;
extern const kuEventDef EV_DropFlag;
extern const kuEventDef EV_FlagCapture;
extern const kuEventDef EV_Gib;

class kuItem : public kuEntity {
public:
	CLASS_PROTOTYPE(kuItem);

	// Entity events of items; 2 stays unused, the flag takes 5 to 8.
	static constexpr int ITEM_NETEVENT_RESPAWN = 3;
	static constexpr int ITEM_NETEVENT_RESPAWNFX = 4;
	static constexpr int CONTENTS_PICKUP = 0x1000;  // "trigger"
	static constexpr int SND_CHANNEL_ITEM = 7;

	kuItem();
	~kuItem() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void Present() override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void ClientPredictionThink() override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;

	virtual bool GiveToPlayer(kuPlayer* player, unsigned int giveFlags);
	// True when the item was picked up.
	virtual bool Pickup(kuPlayer* player);

	// Every spawn key starting with "inv_" (case-sensitive), without that prefix; attr is not cleared.
	void GetAttributes(kuDict& attr) const;

	static bool ModelCallback(renderEntity_s* renderEntity, const renderView_s* renderView);
	// The shell pulse for the view; false when the view time did not change.
	bool UpdateRenderEntity(renderEntity_s* renderEntity, const renderView_s* renderView) const;

	void Event_DropToFloor();
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_Trigger(kuEntity* activator);
	void Event_Respawn();
	void Event_RespawnFx();

	const kuVec3& GetRestOrigin() const { return restOrigin; }
	bool IsSpinning() const { return spinning; }
	bool PickupEnabled() const { return pickupEnabled; }
	int GetShellHandle() const { return shellHandle; }
	int GetPredictedPickupTime() const { return predictedPickupTime; }
	void SetShellPulse(bool on) { shellPulse = on; }

protected:
	// Shows a picked-up item again after its second give pass was refused, so that it is not lost for the
	// map.
	virtual void UndoPickup();
	// The client got a visible item while its own pickup was predicted and the host has run its commands
	// past it.
	bool PickupNotConfirmed(bool hiddenBit) const;

private:
	kuVec3 restOrigin;
	bool spinning;
	bool shellPulse;
	bool pickupEnabled;
	int shellHandle;
	const kuMaterial* highlightMaterial;
	// The shell fields change from the render callback, which sees the item as const.
	mutable bool shellInView;
	mutable int shellViewStartTime;
	mutable int shellLastCycle;
	mutable int shellLastViewTime;
	int predictedPickupTime;

	void FreeShell();
};

class kuMoveableItem : public kuItem {
public:
	CLASS_PROTOTYPE(kuMoveableItem);

	static constexpr int CONTENTS_BODY = 0x800;       // of clip models built from render models
	static constexpr int CLIPMASK_MOVEABLE = 0x21;    // "solid" and "moveableclip"
	static constexpr int DEFAULT_DROP_LIFE = 300000;  // ms a dropped item lies unless picked up
	static constexpr int BOUNCE_SOUND_GAP = 500;      // ms between two bounce sounds

	kuMoveableItem();
	~kuMoveableItem() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	bool Collide(const trace_s& collision, const kuVec3& velocity) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	bool Pickup(kuPlayer* player) override;

	void Gib(const kuVec3& dir, const char* damageDefName);

	// A dropped item of the class at the pose, moving; pickup only after an activation delay (ms) when it is
	// nonzero, removal after removeDelay ms (five minutes for 0). Null when nothing spawned.
	static kuEntity* DropItem(const char* classname, const kuVec3& origin, const kuMat3& axis, const kuVec3& velocity,
	                          int activateDelay, int removeDelay);
	// Every "def_drop<type>Item" key of the entity, at its joint, offset and rotation; then its
	// "skin_drop<type>" skin.
	static void DropItems(kuAnimatedEntity* ent, const char* type, kuList<kuEntity*>* list);

	const kuPhysics_RigidBody& GetRigidBody() const { return rigidBody; }
	const kuClipModel* GetPickupTrigger() const { return pickupTrigger; }
	const kuDeclParticle* GetSmokeTrail() const { return smokeTrail; }
	int GetSmokeTrailStart() const { return smokeTrailStart; }
	bool SmokeRepeats() const { return smokeRepeats; }
	int GetBounceSoundReadyTime() const { return bounceSoundReadyTime; }

	// Think flag of the smoke trail.
	static constexpr int TF_PARTICLE = 16;

protected:
	void UndoPickup() override;

private:
	kuPhysics_RigidBody rigidBody;
	kuClipModel* pickupTrigger;
	const kuDeclParticle* smokeTrail;
	int smokeTrailStart;
	int bounceSoundReadyTime;
	bool smokeRepeats;

	void LinkTrigger();
	void Event_DropToFloor() {}
	void Event_Gib(const char* damageDefName);
};

class kuItemTeam : public kuEntity {
public:
	CLASS_PROTOTYPE(kuItemTeam);

	int team = -1;  // 0 red, 1 blue
	bool carried = false;
	bool dropped = false;
	bool hidden = false;  // a spectator following its carrier does not see it

	void Spawn();
	// Back to its base, by the returning player or by the rules (null).
	void Return(kuPlayer* player = nullptr);
	void Hide() override { hidden = true; }
	void Show() override { hidden = false; }
};

#endif
