#ifndef GAME_ENTITY_H
#define GAME_ENTITY_H

// The base of every object in a map: its slot, name and spawn arguments, its
// render entity and sound from them, its default static physics, its script
// object, signals and targets, its save record and an orderly destruction.
// Subclasses specialise it through the virtual operations, whose order is
// fixed.

#include <type_traits>

#include "game/Class.h"
#include "game/physics/Physics.h"
#include "game/script/Script_Program.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/LinkList.h"
#include "kulib/containers/List.h"
#include "kulib/math/Curve.h"
#include "kulib/math/Vector.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"

extern const kuEventDef EV_Activate;  // "activate" (activator or none)
extern const kuEventDef EV_Touch;     // "<touch>" (toucher, trace or none)

// Actors answer it for their heads too.
extern const kuEventDef EV_StopSound;  // "stopSound" (channel, netSync)

// Posted to start a sound by its shader's name at a later time.
extern const kuEventDef EV_StartSoundShader;  // "startSoundShader" (sound shader name, channel)

// Posted by figures for their delayed starting velocities.
extern const kuEventDef EV_SetLinearVelocity;   // "setLinearVelocity" (velocity)
extern const kuEventDef EV_SetAngularVelocity;  // "setAngularVelocity" (angular velocity)

// Entity events the script threads answer too.
extern const kuEventDef EV_SetShaderParm;     // "setShaderParm" (index, value)
extern const kuEventDef EV_CacheSoundShader;  // "cacheSoundShader" (sound shader name)

class kuAngles;
struct pvsHandle_s;
class kuAnimator;
class kuBitMsg;
class kuDeclEntityDef;
class kuDeclParticle;
class kuDeclSkin;
class kuMaterial;
class kuEntity;
class kuLexer;
class kuSoundShader;
class kuThread;
class kuUserInterface;
struct function_t;
struct lobbyUserID_t;
typedef int jointHandle_t;

// The entity a spawn identifier names, or null once its slot was reused; and the identifier of an entity.
kuEntity* EntityForSpawnIdOrNull(int spawnId);
int SpawnIdOfEntity(const kuEntity* ent);
// Whether the entity is of that class or one derived from it (defined after kuEntity).
inline bool EntityIsType(const kuEntity* ent, const kuTypeInfo& type);

// A reference to an entity by spawn identifier: it resolves to null once the entity is gone and its slot
// reused or emptied, and when the slot holds an entity of another class under that identifier: a
// snapshot from the server or a save file names identifiers, and either may name one another entity holds.
template <class type>
class kuEntityPtr {
public:
	kuEntityPtr() = default;
	explicit kuEntityPtr(type* ent) { SetEntity(ent); }
	void SetEntity(type* ent) { spawnId = SpawnIdOfEntity(ent); }
	type* GetEntity() const {
		kuEntity* ent = EntityForSpawnIdOrNull(spawnId);
		if constexpr (!std::is_same_v<type, kuEntity>) {
			if (ent != nullptr && !EntityIsType(ent, type::Type)) {
				return nullptr;
			}
		}
		return static_cast<type*>(ent);
	}
	int GetSpawnId() const { return spawnId; }
	// For a restore, which reads the identifier the save wrote.
	void SetSpawnId(int id) { spawnId = id; }
	bool IsValid() const { return GetEntity() != nullptr; }

private:
	int spawnId = 0;
};

// The GUI takes the "gui_parm" keys of the dictionary as state strings and "gui_noninteractive"; nothing when
// either is null.
void UpdateGuiParms(kuUserInterface* gui, const kuDict* args);

// Think flags: why an entity is on the active list.
const int TF_THINK = 1;    // runs Think each tick
const int TF_PHYSICS = 2;  // runs its physics each tick
const int TF_ANIMATE = 4;  // updates its animation each tick
const int TF_VISUALS = 8;  // presents itself at the end of the tick

// The signals script threads can wait on; 1 and 4 are raised by scripts only.
enum signalNum_t : int {  // fixed type: a script's out-of-range number stays comparable
	SIGNAL_TOUCHED = 0,
	SIGNAL_TRIGGERED = 2,
	SIGNAL_REMOVED = 3,
	SIGNAL_BLOCKED = 5,
	SIGNAL_MOVER_POS1 = 6,
	SIGNAL_MOVER_POS2 = 7,
	SIGNAL_MOVER_1TO2 = 8,
	SIGNAL_MOVER_2TO1 = 9,
	NUM_SIGNALS = 10
};

// A script function waiting on a signal, by the number of its thread.
struct signal_t {
	int threadnum;
	const function_t* function;
};

// One list per signal number; a thread is in a list at most once.
struct signalList_t {
	static constexpr int MAX_SIGNALS_PER_LIST = 16;
	kuList<signal_t> signal[NUM_SIGNALS];
};

class kuEntity : public kuClass {
public:
	CLASS_PROTOTYPE(kuEntity);

	static const int MAX_PVS_AREAS = 4;
	static const int MAX_PVS_BOUNDS_AREAS = 32;  // asked of the PVS at once
	static const int DELAY_DORMANT_TIME = 3000;  // ms cut off before it sleeps

	int entityNumber;                    // index in the game's entity table; ENTITYNUM_NONE until registered
	int entityDefNumber;                 // the entity definition it was spawned from, -1 none
	kuLinkList<kuEntity> spawnNode;      // in the game's spawned list
	kuLinkList<kuEntity> activeNode;     // in the game's active list; linked exactly while active
	kuLinkList<kuEntity> aimAssistNode;  // in the aim-assist list; its owner is set where it is linked
	kuLinkList<kuEntity> snapshotNode;   // client: in the list of the entities the last snapshot carried
	int snapshotChangeCount;             // change count of its snapshot object a client last saw
	bool snapshotStale;                  // client: hidden while the host's object for it is stale

	kuStr name;
	kuDict spawnArgs;
	kuScriptObject scriptObject;
	int thinkFlags;    // TF_ bits; the entity is on the active list while any is set
	int dormantStart;  // game time it was first found cut off from every player, 0 when not
	bool cinematic;    // part of a cinematic: keeps thinking while one runs

	renderView_s* renderView;  // owned; its own view, made on first use
	kuEntity* cameraTarget;    // whose view its remote-view surfaces show

	kuList<kuEntityPtr<kuEntity>> targets;  // the entities its "target" keys name
	int health;

	struct entityFlags_s {
		bool notarget : 1;            // monsters and security cameras pass it over
		bool noKnockback : 1;         // hits push it nowhere
		bool takeDamage : 1;          // can be damaged
		bool hidden : 1;              // not drawn
		bool bindOrientated : 1;      // a bind follows the master's orientation
		bool solidForTeam : 1;        // stays solid while its team moves
		bool forcePhysicsUpdate : 1;  // visuals follow the physics every tick, moved or not
		bool selected : 1;            // in the entity editor's selection; set and cleared only by the editing tools
		bool neverDormant : 1;
		bool dormant : 1;
		bool awakened : 1;         // has been in a player's PVS once
		bool networkSync : 1;      // its own state travels in snapshots
		bool grabbed : 1;          // held by the grabber
		bool skipReplication : 1;  // not replicated to clients ("net_skip_replication"); events still queue
	} flags;

	int timeGroup;  // 0 the slowed clock, 1 the real-time clock
	bool noGrab;    // the grabber must not pick it up

	renderEntity_s xrayEntity;  // the render entity again, drawn with the x-ray skin
	int xrayEntityHandle;
	const kuDeclSkin* xraySkin;

	renderEntity_s renderEntity;  // its model as the render world sees it
	int modelDefHandle;           // its render-world handle, -1 none
	refSound_t refSound;          // its sound emitter (owned) and the sound's parameters

	kuEntity* bindMaster;  // the entity it is bound to, or none
	jointHandle_t bindJoint;
	int bindBody;
	kuEntity* teamMaster;  // master of its physics team
	kuEntity* teamChain;   // next entity of the team

	bool useClientInterpolation;  // clients interpolate its physics between snapshots
	kuVec3 originDelta;           // added to the physics origin when no physics-to-visual transform applies
	kuMat3 axisDelta;             // render axis = physics axis * axisDelta in the same case
	int mpGUIState;               // the multiplayer GUI state last written, -1 none
	int newSnapshotState;         // 0 before any snapshot, 1 after the first, 2 after later ones
	int snapshotReadCount;        // snapshots read for it; its physics interpolates only after the first

	// Network state kept by the game: the key tying a client's predicted copy to the host's (-1 none) and what
	// the last applied snapshot said of it.
	int predictionKey = -1;
	int snapshotChanged = 0;
	int snapshotSize = 0;

	kuEntity();
	// Releases, in order: its script object, the active list, waiting signal threads, its physics' contacts,
	// the entities bound to it, its own bind, its name, view and signals, its render entities and sound, its
	// slot.
	~kuEntity() override;

	// Reads the base spawn arguments: called once by the spawner, before the subclasses' Spawn.
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// Counts past their limits or the bytes left end the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	// ---- virtual operations, in their fixed order
	virtual void UpdateChangeableSpawnArgs(const kuDict* source);
	virtual renderView_s* GetRenderView();
	// One tick: its physics, then its look.
	virtual void Think();
	virtual void DormantBegin() {}
	virtual void DormantEnd() {}
	// Hands the render entity to the render world, once per tick.
	virtual void Present();
	virtual renderEntity_s* GetRenderEntity() { return &renderEntity; }
	virtual int GetModelDefHandle() { return modelDefHandle; }
	virtual void SetModel(const char* modelname);
	// The render entity's skin; null removes it.
	virtual void SetSkin(const kuDeclSkin* skin);
	const kuDeclSkin* GetSkin() const { return renderEntity.customSkin; }
	virtual void SetColor(float red, float green, float blue);
	virtual void SetColor(const kuVec3& color) {
		SetColor(color.x, color.y, color.z);
		UpdateVisuals();
	}
	virtual void GetColor(kuVec3& out) const;
	virtual void SetColor(const kuVec4& color);
	virtual void GetColor(kuVec4& out) const;
	virtual void FreeModelDef();
	virtual void FreeLightDef() {}
	// A clip model beside the physics' own through which the entity is touched (a trigger box), or null.
	virtual const kuClipModel* GetTouchClipModel() const { return nullptr; }
	// Whether the clip model is one the entity holds beside its physics' own for touching (trigger volumes).
	virtual bool OwnsTouchClipModel(const kuClipModel* clip) const {
		return clip != nullptr && clip == GetTouchClipModel();
	}
	virtual void Hide();
	virtual void Show();
	// A decal of the material, size units wide at a random turn, on a skinned model only.
	virtual void ProjectOverlay(const kuVec3& origin, const kuVec3& dir, float size, const char* material);
	virtual bool UpdateAnimationControllers() { return false; }
	// The animator of an animated entity, null for others.
	virtual kuAnimator* GetAnimator() { return nullptr; }
	virtual bool CanPlayChatterSounds() const { return true; }
	virtual void PreBind() {}
	virtual void PostBind() {}
	virtual void PreUnbind() {}
	virtual void PostUnbind() {}
	virtual bool GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) { return false; }
	virtual bool GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis);
	virtual bool Collide(const trace_s& collision, const kuVec3& velocity) { return false; }
	virtual void GetImpactInfo(kuEntity* ent, int id, const kuVec3& point, impactInfo_s* info) {
		GetPhysics()->GetImpactInfo(id, point, info);
	}
	// An impulse at a point of clip model id, applied by ent.
	virtual void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) {
		GetPhysics()->ApplyImpulse(id, point, impulse);
	}
	virtual void AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) {
		GetPhysics()->AddForce(id, point, force);
	}
	// Wakes the entity's physics, moved by what it lies on or touches.
	virtual void ActivatePhysics(kuEntity* ent) { GetPhysics()->Activate(); }
	virtual bool IsAtRest() const { return GetPhysics()->IsAtRest(); }
	virtual int GetRestStartTime() const { return GetPhysics()->GetRestStartTime(); }
	// What touches the entity's physics, which then wakes it when the entity moves.
	virtual void AddContactEntity(kuEntity* ent) { GetPhysics()->AddContactEntity(ent); }
	virtual void RemoveContactEntity(kuEntity* ent) { GetPhysics()->RemoveContactEntity(ent); }
	// Whether a splash from origin reaches the entity, with the point it reaches.
	virtual bool CanDamage(const kuVec3& origin, kuVec3& damagePoint) const;
	// Damage from a damage definition, scaled; location is a joint or -1.
	virtual void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	                    const float damageScale, const int location);
	// The hit surface's sound and wound decal, from the spawn arguments or else the damage definition.
	virtual void AddDamageEffect(const trace_s& collision, const kuVec3& velocity, const char* damageDefName);
	virtual void DamageFeedback(kuEntity* victim, kuEntity* inflictor, int& damage) {}
	virtual bool Pain(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) {
		return false;
	}
	virtual void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) {}
	virtual bool ShouldConstructScriptObjectAtSpawn() const { return true; }
	// Starts the script object's constructor on a new thread at the next thread service; the thread or null.
	virtual kuThread* ConstructScriptObject();
	// Runs the script object's destructor at once; nothing while the map shuts down.
	virtual void DeconstructScriptObject();
	virtual bool HandleSingleGuiCommand(kuEntity* entityGui, kuLexer* src) { return false; }
	virtual void Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity* destination);
	// Opens the entity's editing dialog; none is offered here.
	virtual void ShowEditingDialog() {}
	// Snapshots: the client's tick between snapshots at the server time and interpolation fraction, and the
	// entity's own state after the header the game writes.
	virtual void ClientThink(const int curTime, const float fraction, const bool predict);
	virtual void ClientPredictionThink() { Think(); }
	virtual void WriteToSnapshot(kuBitMsg& msg) const {}
	virtual void ReadFromSnapshot(const kuBitMsg& msg) {}
	// A network event from the other side, due now; false for an event the entity does not know.
	virtual bool ServerReceiveEvent(int event, int time, const kuBitMsg& msg) { return false; }
	virtual bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg);
	// The length of the current tick in ms.
	virtual int GetPhysicsTimeStep() const;

	// ---- sounds and GUIs until their layer lands
	// Plays the sound shader named by a spawn-argument key, to every peer when broadcast; false when the key is
	// missing or empty, true without playing outside a new frame.
	virtual bool StartSound(const char* soundName, int channel, int soundShaderFlags, bool broadcast, int* length);
	// The shader on the channel of the entity's emitter, made on first use; the lead-in's length in ms.
	virtual bool StartSoundShader(const kuSoundShader* shader, int channel, int soundShaderFlags, bool broadcast,
	                              int* length);
	// channel 0: every channel.
	virtual void StopSound(int channel, bool broadcast);
	// Taken up by the emitter at its next update.
	void SetSoundVolume(float volume) { refSound.volume = volume; }
	// Lets its sounds finish unless immediate.
	void FreeSoundEmitter(bool immediate);
	kuSoundEmitter* GetSoundEmitter() const { return refSound.referenceSound; }
	int GetListenerId() const { return refSound.listenerId; }
	// Network events of the entity base; subclasses number theirs from EVENT_MAXEVENTS.
	enum { EVENT_STARTSOUNDSHADER, EVENT_STOPSOUNDSHADER, EVENT_MAXEVENTS };
	// Triggers each of the entity's GUIs at the current game time.
	virtual void TriggerGuis();
	// Runs a GUI's command string for this entity, the one using the screen on entityGui; true when it closes.
	bool HandleGuiCommands(kuEntity* entityGui, const char* cmds);

	// ---- naming and definitions
	// Moves the entity in the name hash and the script program's entity table to a new name; empty leaves it
	// unnamed. "NULL" and "null_entity" are a game error.
	void SetName(const char* newname);
	const char* GetName() const { return name.c_str(); }
	// "*unknown*" for an entity spawned without a definition.
	const char* GetEntityDefName() const;
	// Values beginning with "#str_" become their localised texts.
	void FixupLocalizedStrings();

	// ---- signals, targets and the script object
	void SetSignal(signalNum_t signalnum, kuThread* thread, const function_t* function);
	bool HasSignal(signalNum_t signalnum) const;
	void ClearSignal(kuThread* thread, signalNum_t signalnum);
	void ClearSignalThread(signalNum_t signalnum, kuThread* thread);
	// Runs each waiting function once on its thread and forgets them all. Virtual so that test doubles see it.
	virtual void Signal(signalNum_t signalnum);
	void SignalEvent(kuThread* thread, signalNum_t signalnum);
	const signalList_t* GetSignals() const { return signals; }
	// Fills targets from the "target" keys; one naming this entity is a game error.
	void FindTargets();
	// Drops the targets that no longer resolve, keeping the order of the rest.
	void RemoveNullTargets();
	// A random live target, never the one named ignore while another exists; null with none.
	kuEntity* RandomTarget(const char* ignore);

	// ---- physics
	kuPhysics* GetPhysics() const { return physics; }
	// Installs the physics (null: the default one, which otherwise drops its clip model); the new one learns
	// its owner, the time and the bind.
	void SetPhysics(kuPhysics* phys);
	void RestorePhysics(kuPhysics* phys) { physics = phys; }
	// The default physics from the spawn arguments' clip model keys, at the pose.
	void InitDefaultPhysics(const kuVec3& origin, const kuMat3& axis);
	void SetOrigin(const kuVec3& org);
	// An actor's physics stays upright: the axis is where the actor looks.
	void SetAxis(const kuMat3& axis);
	void SetAngles(const kuAngles& ang);
	// One tick of the bind team this entity heads; false when blocked, or when it does not head a team that
	// runs. A blocked team goes back to where it was, but for the blocked part and what follows it.
	bool RunPhysics();
	void UpdateFromPhysics(bool moveBack);
	// The client's team step, then the entity's own physics between the two latest snapshots.
	void InterpolatePhysics(const float fraction);
	void InterpolatePhysicsOnly(const float fraction, bool updateTeam = false);
	bool GetFloorPos(float maxDist, kuVec3& floorPos) const;
	// The curve of the first "curve_" key, owned by the caller; null without one.
	kuCurve_Spline<kuVec3>* GetSpline() const;
	void DetermineTimeGroup(bool slowmo);
	void SetGrabbedState(bool grabbed) { flags.grabbed = grabbed; }
	bool IsGrabbed() const { return flags.grabbed; }
	// A client's correction keeps the old look and slides to the new pose.
	void DecayOriginAndAxisDelta();
	void CreateDeltasFromOldOriginAndAxis(const kuVec3& oldOrigin, const kuMat3& oldAxis);

	// ---- binding: the three forms unbind first and put the entity into its master's bind team
	bool IsBound() const { return bindMaster != nullptr; }
	// Whether master is found by following the bind masters up from this entity.
	bool IsBoundTo(const kuEntity* master) const;
	kuEntity* GetBindMaster() const { return bindMaster; }
	jointHandle_t GetBindJoint() const { return bindJoint; }
	int GetBindBody() const { return bindBody; }
	// The frame the entity is bound to: a joint's, a body's or the master's; false when unbound.
	bool GetMasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const;
	void Bind(kuEntity* master, bool orientated);
	void BindToJoint(kuEntity* master, const char* jointname, bool orientated);
	void BindToJoint(kuEntity* master, jointHandle_t jointnum, bool orientated);
	void BindToBody(kuEntity* master, int bodyId, bool orientated);
	// Refuses itself, the world and a master carried by this entity; false when nothing is to be bound.
	bool InitBind(kuEntity* master);
	void FinishBind();
	// What is bound to this entity leaves the old team with it.
	void Unbind();
	// Unbinds and removes everything bound directly to this entity.
	void RemoveBinds();
	void JoinTeam(kuEntity* teammember);
	void QuitTeam();
	kuEntity* GetTeamMaster() const { return teamMaster; }
	kuEntity* GetNextTeamEntity() const { return teamChain; }
	// Between the master's frame and the world; an unbound entity's frame is the world's.
	kuVec3 GetLocalVector(const kuVec3& vec) const;
	kuVec3 GetLocalCoordinates(const kuVec3& vec) const;
	kuVec3 GetWorldVector(const kuVec3& vec) const;
	kuVec3 GetWorldCoordinates(const kuVec3& vec) const;
	// From this entity's model frame to the world.
	void ConvertLocalToWorldTransform(kuVec3& offset, kuMat3& axis);
	// With the master's motion, its turn included, for a bound entity.
	void GetWorldVelocities(kuVec3& linearVelocity, kuVec3& angularVelocity) const;

	// ---- presentation and activity
	bool IsHidden() const { return flags.hidden; }
	// Indices outside the render entity's parameters only warn.
	void SetShaderParm(int parmnum, float value);
	// Refreshes the render entity and sound from the physics and schedules one Present this tick.
	void UpdateVisuals();
	// Joins or leaves the game's active list as the flags get set or all clear.
	void BecomeActive(int flags);
	void BecomeInactive(int flags);
	bool IsActive() const { return activeNode.InList(); }
	// The render areas the entity is in, from its origin (at most MAX_PVS_AREAS).
	int GetNumPVSAreas();
	const int* GetPVSAreas();
	// The areas of the single point, at most MAX_PVS_AREAS.
	void UpdatePVSAreas(const kuVec3& pos);
	void ClearPVSAreas() { numPVSAreas = -1; }
	// Sleeps cut off from the local player (or never yet seen by it); DormantBegin and DormantEnd mark the
	// changes. True while dormant.
	bool CheckDormant();
	bool DoDormantTests();

	// ---- network
	// Host, in a new frame: the event with its parameters (msg may be null) to every client but the excluded
	// user (an invalid one excludes nobody); with saveEvent also kept for clients that join later.
	void ServerSendEvent(int eventId, const kuBitMsg* msg, bool saveEvent, const lobbyUserID_t& excluded) const;
	// The same to every client; excludedPeer is -1.
	void ServerSendEvent(int eventId, const kuBitMsg* msg, bool saveEvent, int excludedPeer) const;
	// Client, in a new frame: the event to the host, stamped with the server time the client knows.
	void ClientSendEvent(int eventId, const kuBitMsg* msg) const;
	// Snapshot fields: the binding in 24 bits, the colour in 32, the first GUI's "networkState" in 8. A
	// binding to itself, to one carried by this entity or to a master the client lacks leaves it unbound.
	void WriteBindToSnapshot(kuBitMsg& msg) const;
	void ReadBindFromSnapshot(const kuBitMsg& msg);
	void WriteColorToSnapshot(kuBitMsg& msg) const;
	void ReadColorFromSnapshot(const kuBitMsg& msg);
	void WriteGUIToSnapshot(kuBitMsg& msg) const;
	void ReadGUIFromSnapshot(const kuBitMsg& msg);
	// Each target entity gets EV_Activate from the activator.
	void ActivateTargets(kuEntity* activator) const;

	// ---- touching
	// Touches every trigger the physics overlaps; true when one was touched.
	bool TouchTriggers() const;
	// Whether the entity or a member of its bind team has an area in the set.
	bool PhysicsTeamInPVS(pvsHandle_s pvsHandle);
	// 0 before any snapshot, 1 at the first, 2 from then on.
	void FlagNewSnapshot();
	// The game's entry on a client: counts the snapshot and reads the entity's own state.
	void ReadFromSnapshot_Ex(const kuBitMsg& msg);
	void BecomeReplicated() { flags.skipReplication = false; }

	// The render entity's update callback: brings an animated entity's joints to the current time.
	static bool ModelCallback(renderEntity_s* renderEntity, const renderView_s* renderView);
	// Builds the animator's frame at the time of the render entity's clock (without one, the game time, which
	// in single player is the entity's own clock's); whether the frame changed. Safe on the render world's jobs.
	bool UpdateRenderEntity(renderEntity_s* renderEntity, const renderView_s* renderView);

protected:
	void UpdateModelTransform();
	void UpdateModel();
	void UpdateSound();

private:
	kuPhysics_Static defaultPhysics;
	kuPhysics* physics;
	int numPVSAreas;
	int PVSAreas[MAX_PVS_AREAS];
	signalList_t* signals;  // owned; made on first use

	void UpdatePVSAreas();
	// Save, evaluate and undo of the team this entity heads; true when a member was blocked.
	bool RunTeamPhysics(int endTime, kuEntity*& blockedPart, kuEntity*& blockingEntity);

	void Event_FindTargets() { FindTargets(); }
	void Event_ActivateTargets(kuEntity* activator) { ActivateTargets(activator); }
	void Event_NumTargets();
	void Event_GetTarget(float index);
	void Event_RandomTarget(const char* ignore);
	void Event_CallFunction(const char* funcname);
	void Event_HasFunction(const char* funcname);
	void Event_Hide() { Hide(); }
	void Event_SpawnBind();

	// The script events of the entity base.
	void Event_GetName();
	void Event_SetName(const char* newname);
	void Event_Bind(kuEntity* master);
	void Event_BindPosition(kuEntity* master);
	void Event_BindToJoint(kuEntity* master, const char* jointname, float orientated);
	void Event_Unbind();
	void Event_RemoveBinds();
	void Event_SetOwner(kuEntity* owner);
	void Event_SetModel(const char* modelname);
	void Event_SetSkin(const char* skinname);
	void Event_GetShaderParm(int parmnum);
	void Event_SetShaderParm(int parmnum, float value);
	void Event_SetShaderParms(float parm0, float parm1, float parm2, float parm3);
	void Event_SetColor(float red, float green, float blue);
	void Event_GetColor();
	void Event_IsHidden();
	void Event_Show();
	void Event_CacheSoundShader(const char* soundName);
	void Event_StartSoundShader(const char* soundName, int channel);
	void Event_StartSound(const char* soundName, int channel, int netSync);
	void Event_StopSound(int channel, int netSync);
	void Event_FadeSound(int channel, float to, float over);
	void Event_GetWorldOrigin();
	void Event_SetWorldOrigin(const kuVec3& org);
	void Event_GetOrigin();
	void Event_SetOrigin(const kuVec3& org);
	void Event_GetAngles();
	void Event_SetAngles(const kuVec3& ang);
	void Event_GetLinearVelocity();
	void Event_SetLinearVelocity(const kuVec3& velocity);
	void Event_GetAngularVelocity();
	void Event_SetAngularVelocity(const kuVec3& velocity);
	void Event_GetSize();
	void Event_SetSize(const kuVec3& mins, const kuVec3& maxs);
	void Event_GetMins();
	void Event_GetMaxs();
	void Event_Touches(kuEntity* ent);
	void Event_SetGuiParm(const char* key, const char* val);
	void Event_SetGuiFloat(const char* key, float f);
	void Event_GetNextKey(const char* prefix, const char* lastMatch);
	void Event_SetKey(const char* key, const char* value);
	void Event_GetKey(const char* key);
	void Event_GetIntKey(const char* key);
	void Event_GetFloatKey(const char* key);
	void Event_GetVectorKey(const char* key);
	void Event_GetEntityKey(const char* key);
	void Event_RestorePosition();
	void Event_UpdateCameraTarget();
	void Event_DistanceTo(kuEntity* ent);
	void Event_DistanceToPoint(const kuVec3& point);
	void Event_StartFx(const char* fx);
	void Event_WaitFrame();
	void Event_Wait(float time);
	void Event_SetNeverDormant(int enable);
	void Event_SetGui(int guiNum, const char* guiName);
	void Event_PrecacheGui(const char* guiName);
	void Event_GetGuiParm(int guiNum, const char* key);
	void Event_GetGuiParmFloat(int guiNum, const char* key);
	void Event_GuiNamedEvent(int guiNum, const char* event);
};

inline bool EntityIsType(const kuEntity* ent, const kuTypeInfo& type) {
	return ent->IsType(type);
}

// An entity with a skeletal model: its animator steps once a tick and gives the joints in world space, and
// wounded joints bleed smoke until their particles finish.
class kuAnimatedEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAnimatedEntity);

	// Network event: a damage effect at a joint.
	enum { EVENT_ADD_DAMAGE_EFFECT = kuEntity::EVENT_MAXEVENTS, EVENT_MAXEVENTS };

	kuAnimatedEntity();
	~kuAnimatedEntity() override;
	// The animator only: damage effects do not survive a save.
	void Save(kuSaveGame* savefile) const;
	// The animator comes back with its model, so a figure restored after it can load over that model.
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	kuAnimator* GetAnimator() override { return animator; }
	// The model definition's mesh, animated by the animator; a plain model name falls back to the entity's.
	void SetModel(const char* modelname) override;
	// Runs the frame commands passed since the last tick and rebuilds the render entity only when the
	// animator's frame changed.
	void UpdateAnimation();
	// The joint in world space at the time: the animator's transform carried by the render entity's pose;
	// false for an invalid joint.
	virtual bool GetJointWorldTransform(jointHandle_t jointHandle, int currentTime, kuVec3& offset, kuMat3& axis);
	// The joint in model space in one frame of an animation (numbered from 1); false for a bad number or joint.
	bool GetJointTransformForAnim(jointHandle_t jointHandle, int animNum, int frameTime, kuVec3& offset,
	                              kuMat3& axis) const;
	void AddDamageEffect(const trace_s& collision, const kuVec3& velocity, const char* damageDefName) override;
	// The effect of a hit at a point given in the joint's space; also what a client makes of the host's event.
	void AddLocalDamageEffect(jointHandle_t jointNum, const kuVec3& localOrigin, const kuVec3& localNormal,
	                          const kuVec3& localDir, const kuDeclEntityDef* def, const kuMaterial* collisionMaterial);
	// Drops the finished effects and emits the others' smoke.
	void UpdateDamageEffects();
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void ClientPredictionThink() override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;
	// The surface type of a hit material that names none: metal.
	virtual int GetDefaultSurfaceType() const { return 1; }
	int NumDamageEffects() const;

protected:
	kuAnimator* animator;  // owned

private:
	struct damageEffect_s {
		jointHandle_t jointNum;
		kuVec3 localOrigin;
		kuVec3 localNormal;
		int time;  // 0: finished, freed at the next update
		const kuDeclParticle* type;
		damageEffect_s* next;
	};
	damageEffect_s* damageEffects = nullptr;  // newest first
	void Event_GetJointHandle(const char* jointname);
	void Event_ClearAllJoints();
	void Event_ClearJoint(int jointnum);
	void Event_SetJointPos(int jointnum, int transform_type, const kuVec3& pos);
	void Event_SetJointAngle(int jointnum, int transform_type, const kuVec3& angles);
	void Event_GetJointPos(int jointnum);
	void Event_GetJointAngle(int jointnum);
};

// The entity flags as the two bytes saved games carry, bit 0 the lowest bit of the first byte.
uint16_t kuPackEntityFlags(const kuEntity::entityFlags_s& f);
kuEntity::entityFlags_s kuUnpackEntityFlags(uint16_t packed);

#endif
