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
	// Delayed initial velocities of an activated figure.
	void Event_SetLinearVelocity(const kuVec3& velocity);
	void Event_SetAngularVelocity(const kuVec3& velocity);

	kuAF af;
	kuClipModel* combatModel = nullptr;  // owned
	int savedCombatContents = 0;
	kuVec3 originAtSpawn = vec3_origin;
	kuMat3 axisAtSpawn = mat3_identity;
	int nextBounceSoundTime = 0;

private:
	bool afActive = false;
};

// The common base of the figures a player drives or that drive themselves; what the player looks at is
// told a vehicle by this type.
class kuAFEntity_Vehicle : public kuAFEntity_Base {
public:
	CLASS_PROTOTYPE(kuAFEntity_Vehicle);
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
