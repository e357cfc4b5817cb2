#ifndef GAME_ITEMS_ITEM_H
#define GAME_ITEMS_ITEM_H

// Pickups: items that give their "inv_" attributes to the player who touches
// or activates them, spin and bob, respawn in multiplayer or go away in single
// player; moveable items, which fall and bounce as rigid bodies and are touched
// through a trigger box that follows them, and the drops of dying entities.
// Power-ups, PDA and video downloads, objective notices with their
// completions, and the removers of inventory items. The team flag of capture
// the flag: taken by an enemy touch, carried on its taker's joint, dropped,
// returned and captured, with the rules' scores, announcements and HUDs.

#include "game/Entity.h"
#include "game/physics/Physics_RigidBody.h"

class kuAnimatedEntity;
class kuClipModel;
class kuDeclParticle;
class kuDeclSkin;
class kuMaterial;
class kuPlayer;
struct function_t;

// Give flags of every give operation.
const unsigned int GIVE_FEEDBACK = 1;      // check whether it can be given, with feedback
const unsigned int GIVE_UPDATE_STATE = 2;  // really change the receiver
const unsigned int GIVE_BY_WEAPON = 4;     // the give comes from a weapon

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
	// Touched through its trigger box, which is no clip model of its body.
	const kuClipModel* GetTouchClipModel() const override { return pickupTrigger; }
	const kuDeclParticle* GetSmokeTrail() const { return smokeTrail; }
	int GetSmokeTrailStart() const { return smokeTrailStart; }
	bool SmokeRepeats() const { return smokeRepeats; }
	int GetBounceSoundReadyTime() const { return bounceSoundReadyTime; }

	// Think flag of the smoke trail.
	static constexpr int TF_PARTICLE = 16;

protected:
	void UndoPickup() override;
	// The trigger box at the body's origin, never turned.
	void LinkTrigger();
	kuPhysics_RigidBody& Body() { return rigidBody; }

private:
	kuPhysics_RigidBody rigidBody;
	kuClipModel* pickupTrigger;
	const kuDeclParticle* smokeTrail;
	int smokeTrailStart;
	int bounceSoundReadyTime;
	bool smokeRepeats;

	void Event_DropToFloor() {}
	void Event_Gib(const char* damageDefName);
};

// An item that grants a timed power-up instead of its attributes.
class kuItemPowerup : public kuItem {
public:
	CLASS_PROTOTYPE(kuItemPowerup);

	kuItemPowerup() = default;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	bool GiveToPlayer(kuPlayer* player, unsigned int giveFlags) override;

	int GetPowerupTime() const { return powerupTime; }
	int GetPowerupType() const { return powerupType; }

private:
	int powerupTime = 0;  // seconds
	int powerupType = 0;
};

// Gives the player the video declaration named by "video".
class kuVideoCDItem : public kuItem {
public:
	CLASS_PROTOTYPE(kuVideoCDItem);
	bool GiveToPlayer(kuPlayer* player, unsigned int giveFlags) override;
};

// Gives the player the PDA declaration named by "pda_name", or its own without one.
class kuPDAItem : public kuItem {
public:
	CLASS_PROTOTYPE(kuPDAItem);
	bool GiveToPlayer(kuPlayer* player, unsigned int giveFlags) override;
	// The shared give of both PDA items.
	static bool GivePDA(const kuEntity* item, kuPlayer* player, unsigned int giveFlags);
};

class kuMoveablePDAItem : public kuMoveableItem {
public:
	CLASS_PROTOTYPE(kuMoveablePDAItem);
	bool GiveToPlayer(kuPlayer* player, unsigned int giveFlags) override;
};

// Invisible; once activated it shows its objective on the local player's HUD, arms the completion of the same
// title and takes the notice down once the player has walked away.
class kuObjective : public kuItem {
public:
	CLASS_PROTOTYPE(kuObjective);

	static constexpr int NOTICE_POLL = 100;          // ms between two looks at the player
	static constexpr int NOTICE_SETTLE = 2000;       // ms before the player's place is taken
	static constexpr float NOTICE_DISTANCE = 64.0f;  // units the player walks before the notice goes

	kuObjective() = default;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	const kuVec3& GetObjectivePlayerPos() const { return objectivePlayerPos; }
	const kuMaterial* GetScreenshot() const { return screenshotMaterial; }
	// The screenshot of a map: in a folder named after it, with the extension ".tga".
	static kuStr ScreenshotName(const char* mapName, const char* screenshot);

	void Event_Trigger(kuEntity* activator);
	void Event_HideObjective(kuEntity* e);
	void Event_GetPlayerPos();

private:
	kuVec3 objectivePlayerPos = vec3_origin;
	const kuMaterial* screenshotMaterial = nullptr;
};

// Invisible; takes the inventory item named by "remove" from the player who activates it.
class kuItemRemover : public kuEntity {
public:
	CLASS_PROTOTYPE(kuItemRemover);

	void Spawn() {}
	void RemoveItem(kuPlayer* player);
	void Event_Trigger(kuEntity* activator);
};

// The completion of the objective of the same title: once armed by it, an activation takes the "remove" item and
// marks the objective complete, then takes the notice down as the objective does.
class kuObjectiveComplete : public kuItemRemover {
public:
	CLASS_PROTOTYPE(kuObjectiveComplete);

	kuObjectiveComplete() = default;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	const kuVec3& GetObjectivePlayerPos() const { return objectivePlayerPos; }

	void Event_Trigger(kuEntity* activator);
	void Event_HideObjective(kuEntity* e);
	void Event_GetPlayerPos();

private:
	kuVec3 objectivePlayerPos = vec3_origin;
};

// The flag of a team in capture the flag: at its base, carried by an enemy, or dropped where its carrier fell.
class kuItemTeam : public kuMoveableItem {
public:
	CLASS_PROTOTYPE(kuItemTeam);

	// Entity events of the flag.
	static constexpr int FLAG_NETEVENT_TAKE = 5;  // the taker's entity number, 12 bits
	static constexpr int FLAG_NETEVENT_DROP = 6;  // one bit: the carrier died
	static constexpr int FLAG_NETEVENT_RETURN = 7;
	static constexpr int FLAG_NETEVENT_CAPTURE = 8;
	static constexpr int RETURN_POINTS = 5;    // to a teammate who returns the dropped flag
	static constexpr int CAPTURE_POINTS = 10;  // to the carrier who captures
	// Live nuggets a flag keeps at most, and the gap between two when none is given (ms).
	static constexpr int MAX_NUGGETS = 64;
	static constexpr int DEFAULT_NUGGET_FREQUENCY = 1000;

	int team = -1;  // 0 red, 1 blue
	bool carried = false;
	bool dropped = false;
	bool hidden = false;  // in this view only: a spectator following its carrier does not see it

	kuItemTeam();
	~kuItemTeam() override;

	void Spawn();

	void Think() override;
	void Present() override;
	void FreeLightDef() override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;
	bool Pickup(kuPlayer* player) override;

	// The carrier lets go (died: without the toss).
	void Drop(bool died = false);
	// Back to its base, by the returning player or by the rules (null); only flags of team 0 or 1.
	void Return(kuPlayer* player = nullptr);
	void Capture();
	// Every player's HUD shows both flags' states and both capture scores.
	static void UpdateGuis();
	void SpawnNugget(const kuVec3& pos);

	const kuVec3& GetReturnOrigin() const { return returnOrigin; }
	const kuMat3& GetReturnAxis() const { return returnAxis; }
	int GetLastDropTime() const { return lastDropTime; }
	int GetLastNuggetTime() const { return lastNuggetTime; }
	const char* GetNuggetName() const { return nuggetName.c_str(); }
	const kuDeclSkin* GetSkinDefault() const { return skinDefault; }
	const kuDeclSkin* GetSkinCarried() const { return skinCarried; }
	const function_t* GetScriptTaken() const { return scriptTaken; }
	const function_t* GetScriptDropped() const { return scriptDropped; }
	const function_t* GetScriptReturned() const { return scriptReturned; }
	const function_t* GetScriptCaptured() const { return scriptCaptured; }
	int NumLiveNuggets();

	void Event_TakeFlag(kuEntity* e);
	void Event_DropFlag(int died);
	void Event_FlagReturn(kuEntity* e);
	void Event_FlagCapture();

private:
	kuVec3 returnOrigin;
	kuMat3 returnAxis;
	int lastDropTime;
	const kuDeclSkin* skinDefault;
	const kuDeclSkin* skinCarried;
	const function_t* scriptTaken;
	const function_t* scriptDropped;
	const function_t* scriptReturned;
	const function_t* scriptCaptured;
	int lightDefHandle;
	int lastNuggetTime;
	kuStr nuggetName;                       // empty for none
	kuList<kuEntityPtr<kuEntity>> nuggets;  // the drops that may still lie about

	// The script function a spawn key names, or null.
	const function_t* LoadScript(const char* key) const;
	void StartScript(const function_t* func);
	void PrivateReturn();
};

#endif
