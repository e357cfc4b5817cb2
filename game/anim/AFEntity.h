#ifndef GAME_ANIM_AFENTITY_H
#define GAME_ANIM_AFENTITY_H

// Articulated figures and their attachments (a head on a body). For now the
// classes the ragdoll commands remove, the body an attachment is attached to,
// which area damage puts in its place, and what the editing tools read of a
// figure: whether it is active, its bodies and their pose. Each figure entity
// carries its animator and its figure.

#include "game/Entity.h"
#include "game/anim/AF.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Force.h"
#include "game/physics/Physics_AF.h"

// A model fixed to a joint of another entity, in practice a head on a body. It owns no physics: what
// reaches it is passed on to the body as a hit at that joint.
class kuAFAttachment : public kuAnimatedEntity {
public:
	CLASS_PROTOTYPE(kuAFAttachment);

	~kuAFAttachment() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void SetBody(kuEntity* bodyEnt, const char* headModel, jointHandle_t attachJoint);
	void ClearBody();
	kuEntity* GetBody() const { return body; }
	jointHandle_t GetBodyJoint() const { return bodyJoint; }
	void PlayIdleAnim(int blendTime);

	void Think() override;
	void Hide() override;
	void Show() override;
	void GetImpactInfo(kuEntity* ent, int id, const kuVec3& point, impactInfo_s* info) override;
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) override;
	void AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) override;
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	            const float damageScale, const int location) override;
	void AddDamageEffect(const trace_s& collision, const kuVec3& velocity, const char* damageDefName) override;

	void SetCombatModel();
	kuClipModel* GetCombatModel() const { return combatModel; }
	virtual void LinkCombat();
	virtual void UnlinkCombat();

private:
	kuEntity* body = nullptr;
	kuClipModel* combatModel = nullptr;  // owned
	int idleAnim = 0;
	jointHandle_t bodyJoint = -1;
};

// An animated entity that owns an articulated figure and a combat model made from its render entity, which
// weapons and damage hit while the figure or the entity's own physics moves it.
class kuAFEntity_Base : public kuAnimatedEntity {
public:
	CLASS_PROTOTYPE(kuAFEntity_Base);

	kuAFEntity_Base();
	~kuAFEntity_Base() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Loads the figure the spawn arguments name at the spawn pose; false only without "articulatedFigure".
	virtual bool LoadAF();
	virtual void LinkCombat();
	virtual void UnlinkCombat();

	void Think() override;
	void FreeModelDef() override;
	bool UpdateAnimationControllers() override;
	bool GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) override;
	bool Collide(const trace_s& collision, const kuVec3& velocity) override;
	void GetImpactInfo(kuEntity* ent, int id, const kuVec3& point, impactInfo_s* info) override;
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) override;
	void AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force) override;
	void ShowEditingDialog() override {}

	void SetCombatModel();
	kuClipModel* GetCombatModel() const { return combatModel; }
	void SetCombatContents(bool enable);

	kuAF* GetAF() { return &af; }
	const char* GetAFName() const { return af.GetName(); }
	// Whether the figure simulates: started, or marked so by code that built its bodies itself. An active
	// figure moves by the figure's physics.
	bool IsActiveAF() const { return af.IsActive() || afActive; }
	void SetActiveAF(bool active) {
		afActive = active;
		SetPhysics(active ? af.GetPhysics() : nullptr);
	}
	kuPhysics_AF* GetAFPhysics() { return af.GetPhysics(); }
	// The body a clip model stands for. A loaded figure answers through its joint table (-1 for a joint no
	// body contains); bodies built in code carry their own numbers, and anything else gives body 0.
	int BodyForClipModelId(int id) const;
	// The bodies' poses ("body <name>": origin and angles, 8 decimals) and the entity's binding keys.
	void SaveState(kuDict& args) const;
	void LoadState(const kuDict& args) { af.LoadState(args); }
	void AddBindConstraints() { af.AddBindConstraints(); }
	void RemoveBindConstraints() { af.RemoveBindConstraints(); }
	int GetNextBounceSoundTime() const { return nextBounceSoundTime; }

	// Spawns the figures the entity drops for the kind ("gib": every "def_dropgibAF..." key), posed as the
	// dropper stands now; the figure entities are appended to the list.
	static void DropAFs(kuEntity* ent, const char* type, kuList<kuEntity*>* list);

protected:
	void Event_SetConstraintPosition(const char* name, const kuVec3& pos);

	kuAF af;
	kuClipModel* combatModel = nullptr;  // owned
	int savedCombatContents = 0;
	kuVec3 originAtSpawn = vec3_origin;
	kuMat3 axisAtSpawn = mat3_identity;
	int nextBounceSoundTime = 0;

private:
	bool afActive = false;
};

class kuDeclParticle;
class kuPlayer;

// The common base of the figures a player drives or that drive themselves; what the player looks at is
// told a vehicle by this type. Vehicles save nothing of their own: a restored one builds its wheels again
// from its spawn arguments and the restored figure.
class kuAFEntity_Vehicle : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_Vehicle);

	kuAFEntity_Vehicle();
	void Spawn();
	void Restore(kuRestoreGame* savefile);
	// Enters with no driver, leaves when the driver uses it again; another player changes nothing.
	void Use(kuPlayer* player);
	// One steering step towards the driver's wish.
	float GetSteerAngle();

	kuPlayer* GetDriver() const { return driver; }
	jointHandle_t GetEyesJoint() const { return eyesJoint; }
	jointHandle_t GetSteeringWheelJoint() const { return steeringWheelJoint; }
	float GetWheelRadius() const { return wheelRadius; }
	float GetSteerSpeed() const { return steerSpeed; }
	float GetCurrentSteerAngle() const { return steerAngle; }
	const kuDeclParticle* GetDustSmoke() const { return dustSmoke; }

	// The driver's wish for a right move, in degrees, and the motor's velocity and force for a forward move.
	static float IdealSteerAngle(int rightMove);
	static float DriveVelocity(int forwardMove);
	static float DriveForce(int forwardMove);

protected:
	// The keys every vehicle reads; at spawn and again on restore.
	void ReadVehicleKeys();
	// After a restore, the player riding the vehicle is its driver; that player may be restored after it.
	void FindRestoredDriver();
	// The wheel's roll for a speed over the last frame, in radians.
	float RollAngle(float speed) const;
	// Dust where the bodies touch the ground, every eighth frame.
	void EmitDust(kuAFBody* const* bodies, int numBodies);

	kuPlayer* driver = nullptr;
	jointHandle_t eyesJoint = -1;
	jointHandle_t steeringWheelJoint = -1;
	float wheelRadius = 0.0f;
	float steerAngle = 0.0f;
	float steerSpeed = 0.0f;
	const kuDeclParticle* dustSmoke = nullptr;
	bool driverRestored = false;  // set by a restore until the driver is looked for
};

// A chassis body on four suspensions; the two front wheels steer and drive.
class kuAFEntity_VehicleSimple : public kuAFEntity_Vehicle {
public:
	CLASS_PROTOTYPE(kuAFEntity_VehicleSimple);

	~kuAFEntity_VehicleSimple() override;
	void Spawn();
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	kuClipModel* GetWheelModel() const { return wheelModel; }
	kuAFConstraint_Suspension* GetSuspension(int i) const { return suspensions[i]; }
	float GetWheelAngle(int i) const { return wheelAngles[i]; }

protected:
	void BuildWheels();

	kuClipModel* wheelModel = nullptr;  // owned
	kuAFConstraint_Suspension* suspensions[4] = {};
	jointHandle_t wheelJoints[4] = {-1, -1, -1, -1};
	float wheelAngles[4] = {};
};

// Four wheel bodies on hinges; the front hinges steer, the rear wheels drive.
class kuAFEntity_VehicleFourWheels : public kuAFEntity_Vehicle {
public:
	CLASS_PROTOTYPE(kuAFEntity_VehicleFourWheels);

	void Spawn();
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	kuAFBody* GetWheelBody(int i) const { return wheelBodies[i]; }
	kuAFConstraint_Hinge* GetSteeringHinge(int i) const { return steeringHinges[i]; }
	float GetWheelAngle(int i) const { return wheelAngles[i]; }

protected:
	void FindWheels();

	kuAFBody* wheelBodies[4] = {};
	kuAFConstraint_Hinge* steeringHinges[2] = {};
	jointHandle_t wheelJoints[4] = {-1, -1, -1, -1};
	float wheelAngles[4] = {};
};

// Six driven wheel bodies; four hinges steer, the rear two against the front two.
class kuAFEntity_VehicleSixWheels : public kuAFEntity_Vehicle {
public:
	CLASS_PROTOTYPE(kuAFEntity_VehicleSixWheels);

	void Spawn();
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	kuAFBody* GetWheelBody(int i) const { return wheelBodies[i]; }
	kuAFConstraint_Hinge* GetSteeringHinge(int i) const { return steeringHinges[i]; }
	float GetWheelAngle(int i) const { return wheelAngles[i]; }
	float GetDriveForce() const { return driveForce; }
	float GetDriveVelocity() const { return driveVelocity; }
	float GetDriveSteerAngle() const { return driveSteerAngle; }

protected:
	void FindWheels();

	// what the self-driving vehicle sets when nobody drives
	float driveForce = 0.0f;
	float driveVelocity = 0.0f;
	float driveSteerAngle = 0.0f;
	kuAFBody* wheelBodies[6] = {};
	kuAFConstraint_Hinge* steeringHinges[4] = {};
	jointHandle_t wheelJoints[6] = {-1, -1, -1, -1, -1, -1};
	float wheelAngles[6] = {};
};

// A six-wheel vehicle that steers itself from waypoint to waypoint and starts each one's "call" function.
class kuAFEntity_VehicleAutomated : public kuAFEntity_VehicleSixWheels {
public:
	CLASS_PROTOTYPE(kuAFEntity_VehicleAutomated);

	void Spawn();
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void PostSpawn();

	kuEntity* GetWaypoint() const { return waypoint; }
	float GetSteeringSpeed() const { return steeringSpeed; }
	float GetCurrentSteering() const { return currentSteering; }
	// The heading error towards a yaw, wrapped into [-180, 180] and clamped to the largest steering.
	static float HeadingError(float currentYaw, float desiredYaw);

protected:
	void ReadAutomatedKeys();
	void Event_SetVelocity(float velocity);
	void Event_SetTorque(float torque);
	void Event_SetSteeringSpeed(float speed);
	void Event_SetWayPoint(kuEntity* ent);

	kuEntity* waypoint = nullptr;
	float steeringSpeed = 0.0f;
	float currentSteering = 0.0f;
	float originHeight = 0.0f;
};

// A hanging pipe shaken by a steam jet on one of its bodies, with an optional steam model on that body.
class kuAFEntity_SteamPipe : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_SteamPipe);

	kuAFEntity_SteamPipe();
	~kuAFEntity_SteamPipe() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	int GetSteamBody() const { return steamBody; }
	float GetSteamForce() const { return steamForce; }
	float GetSteamUpForce() const { return steamUpForce; }
	const kuForce_Constant& GetForce() const { return force; }
	int GetSteamModelDefHandle() const { return steamModelDefHandle; }
	const renderEntity_s& GetSteamRenderEntity() const { return steamRenderEntity; }

private:
	void SetupSteam();
	void InitSteamRenderEntity();

	int steamBody = 0;
	float steamForce = 0.0f;
	float steamUpForce = 0.0f;
	kuForce_Constant force;
	renderEntity_s steamRenderEntity;
	int steamModelDefHandle = -1;
};

// A claw whose four fingers are hinges of its figure, opened and closed by steering them.
class kuAFEntity_ClawFourFingers : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_ClawFourFingers);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	kuAFConstraint_Hinge* GetFinger(int i) const { return fingers[i]; }

private:
	void Event_SetFingerAngle(float angle);
	void Event_StopFingers();

	kuAFConstraint_Hinge* fingers[4] = {};
};

// A figure that can burst into gibs; a thrown one gibs where it lands.
class kuAFEntity_Gibbable : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_Gibbable);

	~kuAFEntity_Gibbable() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	virtual void SpawnGibs(const kuVec3& dir, const char* damageDefName);
	virtual void Gib(const kuVec3& dir, const char* damageDefName);
	void InitSkeletonModel();
	void SetThrown(bool isThrown);
	bool IsGibbed() const { return gibbed; }
	bool IsThrown() const { return thrown; }
	kuRenderModel* GetSkeletonModel() const { return skeletonModel; }

	void Present() override;
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	            const float damageScale, const int location) override;
	bool Collide(const trace_s& collision, const kuVec3& velocity) override;

protected:
	void Event_Gib(const char* damageDefName);

	kuRenderModel* skeletonModel = nullptr;  // the model manager's
	int skeletonDefHandle = -1;
	bool gibbed = false;
	bool thrown = false;
};

// The plain ragdoll maps place: at rest or falling from its spawn pose, woken by "activate".
class kuAFEntity_Generic : public kuAFEntity_Gibbable {
public:
	CLASS_PROTOTYPE(kuAFEntity_Generic);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void KeepRunningPhysics() { keepPhysicsActive = true; }

protected:
	void Event_Activate(kuEntity* activator);

private:
	bool keepPhysicsActive = false;
};

// A ragdoll with a separate head model hung on a joint, which follows its visibility, combat model, decals
// and gibbing.
class kuAFEntity_WithAttachedHead : public kuAFEntity_Gibbable {
public:
	CLASS_PROTOTYPE(kuAFEntity_WithAttachedHead);

	~kuAFEntity_WithAttachedHead() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void SetupHead();
	kuAFAttachment* GetHead() const { return head.GetEntity(); }

	void Think() override;
	void LinkCombat() override;
	void UnlinkCombat() override;
	void Hide() override;
	void Show() override;
	void ProjectOverlay(const kuVec3& origin, const kuVec3& dir, float size, const char* material) override;
	void Gib(const kuVec3& dir, const char* damageDefName) override;

protected:
	void Event_Gib(const char* damageDefName);
	void Event_Activate(kuEntity* activator);

private:
	kuEntityPtr<kuAFAttachment> head;
};

// An entity whose physics is a figure built in code, drawn as one render model per body placed at that
// body's pose. It has no animator and no figure declaration.
class kuMultiModelAF : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMultiModelAF);

	~kuMultiModelAF() override;
	void Spawn();
	// A figure is rebuilt by its subclass, never read back; only its owner is set again.
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void Present() override;

	// The body's render model by name; an empty name leaves the body undrawn.
	void SetModelForId(int id, const kuStr& modelName);
	kuPhysics_AF* GetFigurePhysics() { return &figurePhysics; }
	const kuList<kuRenderModel*>& GetBodyModels() const { return bodyModels; }
	const kuList<int>& GetBodyModelDefHandles() const { return bodyModelDefHandles; }

protected:
	kuPhysics_AF figurePhysics;

private:
	kuList<kuRenderModel*> bodyModels;
	kuList<int> bodyModelDefHandles;
};

// A chain of identical links hanging from its spawn point, or lying loose with "drop".
class kuChain : public kuMultiModelAF {
public:
	CLASS_PROTOTYPE(kuChain);

	void Spawn();
	// Nothing of the figure is saved: a restored chain is built again from its spawn arguments.
	void Restore(kuRestoreGame* savefile);
	void BuildChain(const kuStr& name, const kuVec3& origin, float linkLength, float linkWidth, float density,
	                int numLinks, bool bindToWorld = true);

private:
	void BuildFromSpawnArgs(const kuVec3& origin);
};

class kuPlayer;
class kuEntityFx;

// The companion of a dead body that a player harvests: touched with the right weapon it burns the body, plays
// an effect, gives the player an item after a delay and removes the body. It rides on the body, bound to it.
class kuHarvestable : public kuEntity {
public:
	CLASS_PROTOTYPE(kuHarvestable);

	~kuHarvestable() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Init(kuEntity* parent);
	void SetParent(kuEntity* parent);
	// The body was gibbed: its harvest sound stops.
	void Gib();
	void Think() override;

	kuEntity* GetParent() const { return parent.GetEntity(); }
	kuClipModel* GetTrigger() const { return trigger; }
	int GetStartTime() const { return startTime; }
	bool WasGiven() const { return given; }
	kuEntityFx* GetFx() const;
	// The effect's axis by "fx_orient"; false when it has none.
	bool GetFxOrientationAxis(kuMat3& axis);

private:
	kuEntityPtr<kuEntity> parent;
	float triggerSize = 0.0f;
	kuClipModel* trigger = nullptr;  // owned
	float giveDelay = 0.0f;
	float removeDelay = 0.0f;
	bool given = false;
	kuEntityPtr<kuPlayer> player;
	int startTime = 0;
	bool fxFollowPlayer = false;
	kuEntityPtr<kuEntityFx> fx;
	kuStr fxOrient;

	void CalcTriggerBounds(float size, kuBounds& bounds);
	void BeginBurn();
	void BeginFX();
	void RemoveWithBody();
	void Event_SpawnHarvestTrigger();
	void Event_Touch(kuEntity* other, trace_s* trace);
};

// A headed ragdoll that makes its own harvestable (its "def_harvest_type") once spawned.
class kuAFEntity_Harvest : public kuAFEntity_WithAttachedHead {
public:
	CLASS_PROTOTYPE(kuAFEntity_Harvest);

	~kuAFEntity_Harvest() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void Gib(const kuVec3& dir, const char* damageDefName) override;
	kuHarvestable* GetHarvestable() const { return harvestEnt.GetEntity(); }

private:
	kuEntityPtr<kuHarvestable> harvestEnt;

	void Event_SpawnHarvestEntity();
};

// The map's animated prop: plays one animation, or a numbered sequence one per activation, fires its targets
// as each ends, launches projectiles between two joints on a script's request, plays footsteps and can fall
// as a ragdoll.
class kuAnimated : public kuAFEntity_Gibbable {
public:
	CLASS_PROTOTYPE(kuAnimated);

	~kuAnimated() override;
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// The figure "ragdoll" names, loaded as declared; false without one.
	bool LoadAF() override;
	// Sounds come from the sound joint; false without one, so they come from the entity's origin.
	bool GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) override;
	bool StartRagdoll();
	void PlayNextAnim();

	int GetCurrentAnimIndex() const { return current_anim_index; }
	int GetNumAnims() const { return num_anims; }
	int GetAnimNum() const { return anim; }
	int GetBlendFrames() const { return blendFrames; }
	jointHandle_t GetSoundJoint() const { return soundJoint; }
	bool IsActivated() const { return activated; }
	int GetAchievement() const { return achievement; }
	kuEntity* GetActivator() const { return activator.GetEntity(); }

private:
	void Event_Activate(kuEntity* activatedBy);
	void Event_Start();
	void Event_StartRagdoll();
	void Event_AnimDone(int animIndex);
	void Event_Footstep();
	void Event_LaunchMissiles(const char* projectileName, const char* sound, const char* launchJoint,
	                          const char* targetJoint, int numShots, float frameDelay);
	void Event_LaunchMissilesUpdate(int launchJoint, int targetJoint, int numShots, int frameDelay);
	void Event_SetAnimation(const char* animName);
	void Event_GetAnimationLength();
	// Cycles animNum on every joint with the blend-in, for "cycle" plays (the last of a looping sequence for
	// ever), and posts its end with the index; then shows it at once.
	void StartAnimation(int animNum, int index, bool loopForever);
	// "kuAnimated 'name' at (origin)", the start of the class's messages.
	kuStr Where() const;

	int num_anims = 0;
	int current_anim_index = 0;
	int anim = 0;
	int blendFrames = 0;
	jointHandle_t soundJoint = -1;
	kuEntityPtr<kuEntity> activator;
	bool activated = false;
	int achievement = -1;
};

#endif
