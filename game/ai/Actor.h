#ifndef GAME_AI_ACTOR_H
#define GAME_AI_ACTOR_H

// Actors: the animated, scripted, damageable creature that players and
// monsters share. An actor has a team and rank, an eye and a view axis with a
// field-of-view test, the list of actors that target it, an optional head
// entity whose joints can follow the body, attachments, and a script layer:
// a main state thread and three animation-state channels (torso, legs, head)
// that its subclass runs once per think. All on the game thread.

#include "game/anim/AFEntity.h"
#include "game/anim/IK.h"
#include "kulib/CVar.h"
#include "kulib/math/Angles.h"

class kuAAS;
class kuActor;
class kuPlayer;

extern const kuEventDef AI_SetState;             // "setState" (script state name)
extern const kuEventDef AI_SetNextState;         // "setNextState" (script state name)
extern const kuEventDef AI_AnimState;            // "animState" (channel, state name, blend frames)
extern const kuEventDef AI_PlayAnim;             // "playAnim" (channel, animation) -> 1 when started
extern const kuEventDef AI_PlayCycle;            // "playCycle" (channel, animation) -> 1 when started
extern const kuEventDef AI_IdleAnim;             // "idleAnim" (channel, animation) -> 1 when started
extern const kuEventDef AI_OverrideAnim;         // "overrideAnim" (channel)
extern const kuEventDef AI_EnableAnim;           // "enableAnim" (channel, blend frames)
extern const kuEventDef AI_SetSyncedAnimWeight;  // "setSyncedAnimWeight" (channel, synced animation, weight)
// Sent by animation frame commands.
extern const kuEventDef EV_Footstep;       // "footstep"
extern const kuEventDef EV_FootstepLeft;   // "leftFoot"
extern const kuEventDef EV_FootstepRight;  // "rightFoot"
extern const kuEventDef EV_EnableWalkIK;   // "EnableWalkIK"
extern const kuEventDef EV_DisableWalkIK;  // "DisableWalkIK"
extern const kuEventDef EV_EnableLegIK;    // "EnableLegIK" (leg number)
extern const kuEventDef EV_DisableLegIK;   // "DisableLegIK" (leg number)
extern const kuEventDef AI_EnableEyeFocus;
extern const kuEventDef AI_DisableEyeFocus;
extern const kuEventDef AI_PreventPain;  // (seconds)
extern const kuEventDef AI_DisablePain;
extern const kuEventDef AI_EnablePain;
extern const kuEventDef AI_GetPainAnim;             // -> the pain animation's name
extern const kuEventDef EV_SetDamageGroupScale;     // (group, scale)
extern const kuEventDef EV_SetDamageGroupScaleAll;  // (scale)
extern const kuEventDef EV_GetDamageGroupScale;     // (group) -> scale
extern const kuEventDef EV_SetDamageCap;            // (cap)
extern const kuEventDef AI_SetAnimPrefix;
extern const kuEventDef AI_StopAnim;
extern const kuEventDef AI_SetBlendFrames;
extern const kuEventDef AI_GetBlendFrames;
extern const kuEventDef AI_AnimDone;
extern const kuEventDef AI_HasAnim;
extern const kuEventDef AI_CheckAnim;
extern const kuEventDef AI_ChooseAnim;
extern const kuEventDef AI_AnimLength;
extern const kuEventDef AI_AnimDistance;
extern const kuEventDef AI_GetAnimState;
extern const kuEventDef AI_InAnimState;
extern const kuEventDef AI_FinishAction;
extern const kuEventDef EV_SetWaitState;
extern const kuEventDef EV_GetWaitState;
extern const kuEventDef AI_GetState;
extern const kuEventDef AI_HasEnemies;
extern const kuEventDef AI_NextEnemy;
extern const kuEventDef AI_ClosestEnemyToPoint;
extern const kuEventDef AI_GetHead;

// "actor_noDamage": actors ignore all damage while set.
extern kuCVar actor_noDamage;

// Blend lengths scripts give in frames of 24 a second, as milliseconds (integer division: 2 frames = 83 ms).
constexpr int FRAME2MS(int frames) {
	return frames * 1000 / 24;
}

// One animation channel of an actor (torso, legs or head) with the script thread that picks its animations.
// Constructed idle and disabled; Init gives it its animator and thread.
class kuAnimState {
public:
	bool idleAnim = true;         // plays an idle animation; another channel may take it over
	kuStr state;                  // the state function it runs
	int animBlendFrames = 0;      // for the next animation started here; 0 once used
	int lastAnimBlendFrames = 0;  // of the last state change; what channels synchronised to this one take

	kuAnimState() = default;
	~kuAnimState();
	kuAnimState(const kuAnimState&) = delete;
	kuAnimState& operator=(const kuAnimState&) = delete;

	void Save(kuSaveGame* savefile) const;
	// A damaged record ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	// Makes the thread when there is none, ending and under the owner's control.
	void Init(kuActor* owner, kuAnimator* channelAnimator, int animChannel);
	void Shutdown();
	// Lets go of the thread without deleting it: an abandoned load deletes it with its other objects.
	void ForgetThread();
	// Starts the actor's script function name on the channel's thread; an unknown name is an error.
	void SetState(const char* name, int blendFrames);
	void StopAnim(int frames);
	void PlayAnim(int anim);
	void CycleAnim(int anim);
	void BecomeIdle() { idleAnim = true; }
	bool Disabled() const { return disabled; }
	// Only when disabled: runs again, restarting its last state.
	void Enable(int blendFrames);
	void Disable();
	// Whether the current animation ends within blendFrames; never for a looping one.
	bool AnimDone(int blendFrames) const;
	bool IsIdle() const { return disabled || idleAnim; }
	// The current animation's flags, none while disabled or once the animation is done.
	animFlags_t GetAnimFlags() const;
	// Runs the thread unless disabled; false when disabled.
	bool UpdateState();

	kuThread* GetThread() const { return thread; }
	kuAnimator* GetAnimator() const { return animator; }
	int GetChannel() const { return channel; }

private:
	kuActor* actor = nullptr;
	kuAnimator* animator = nullptr;
	kuThread* thread = nullptr;  // owned
	int channel = ANIMCHANNEL_ALL;
	bool disabled = true;
};

// A body joint whose transform the head copies every frame.
struct copyJoint_t {
	jointModTransform_t mod;  // JOINTMOD_LOCAL_OVERRIDE or JOINTMOD_WORLD_OVERRIDE
	jointHandle_t from;       // on the body
	jointHandle_t to;         // on the head
};

// An entity bound to one of the actor's joints.
struct attachInfo_t {
	kuEntityPtr<kuEntity> ent;
	int channel;  // the animation channel that owns the joint
};

class kuActor : public kuAFEntity_Gibbable {
public:
	CLASS_PROTOTYPE(kuActor);

	int team = 0;                     // actors of one team are allies
	int rank = 0;                     // within its team
	kuMat3 viewAxis = mat3_identity;  // where the actor looks (row 0 forward); its physics stays upright
	kuLinkList<kuActor> enemyNode;    // in the enemy list of the actor this one targets
	kuLinkList<kuActor> enemyList;    // the actors that target this one

	kuActor();
	~kuActor() override;
	// Spawn keys to fields, the figure, attachments, damage groups, head, blink, sound joint and script object.
	void Spawn();
	// Spawns the head again (nothing on a client), then as FinishSetup.
	virtual void Restart();
	// Constructs the script object when "scriptobject" names one, then sets up the body.
	void FinishSetup();
	void SetupHead();
	// Loads the figure "ragdoll" names without starting it; false without one.
	bool LoadAF() override;
	// Binds a spawned entity to the joint its "joint" key names and records it.
	void Attach(kuEntity* ent);
	// Posts the removal of the attachments whose "remove" key is set; the list stays.
	void RemoveAttachments();
	void Save(kuSaveGame* savefile) const;
	// Counts are bounded by the bytes left: a damaged record ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	// ---- eye and view
	virtual float EyeHeight() const { return eyeOffset.z; }
	void SetEyeHeight(float height) { eyeOffset.z = height; }
	// The eye height along gravity.
	kuVec3 EyeOffset() const;
	kuVec3 GetEyePosition() const;
	const kuAngles& GetDeltaViewAngles() const { return deltaViewAngles; }
	void SetDeltaViewAngles(const kuAngles& delta) { deltaViewAngles = delta; }
	void SetFOV(float fov);
	float GetFOVDot() const { return fovDot; }
	bool CheckFOV(const kuVec3& pos) const;
	bool CanSee(kuEntity* ent, bool useFov) const;
	bool PointVisible(const kuVec3& point) const;
	const kuVec3& GetModelOffset() const { return modelOffset; }

	// ---- enemies: the actors of enemyList that are not hidden
	bool HasEnemies() const;
	kuActor* ClosestEnemyToPoint(const kuVec3& pos);
	kuActor* EnemyWithMostHealth();

	// ---- combat model
	void SetCombatModel();
	void LinkCombat() override;
	void UnlinkCombat() override;

	// ---- head and attachments; a head whose entity is gone counts as none
	kuAFAttachment* GetHeadEntity() const { return head.GetEntity(); }
	void SetHeadEntity(kuAFAttachment* ent) { head.SetEntity(ent); }
	const kuList<attachInfo_t>& GetAttachments() const { return attachments; }
	void AddAttachment(kuEntity* ent, int channel);
	void AddCopyJoint(jointModTransform_t mod, jointHandle_t from, jointHandle_t to);
	const kuList<copyJoint_t>& GetCopyJoints() const { return copyJoints; }

	// ---- entity operations
	renderView_s* GetRenderView() override;
	void Hide() override;
	void Show() override;
	void ProjectOverlay(const kuVec3& origin, const kuVec3& dir, float size, const char* material) override;
	bool UpdateAnimationControllers() override;
	bool GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) override;
	bool GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) override;
	bool ShouldConstructScriptObjectAtSpawn() const override { return false; }
	// Makes or reuses the main thread and starts the script object's constructor on it at its next run.
	kuThread* ConstructScriptObject() override;
	void Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity* destination) override;
	int GetDefaultSurfaceType() const override { return 3; }  // flesh

	// ---- damage, pain and ragdoll
	void SetupDamageGroups();
	// Empty for a location outside the joints.
	const char* GetDamageGroup(int location) const;
	int GetDamageForLocation(int damage, int location) const;
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	            const float scale, const int location) override;
	bool Pain(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void ClearPain() { painDebounceTime = 0; }
	bool StartRagdoll();
	void StopRagdoll();
	void Gib(const kuVec3& dir, const char* damageDefName) override;
	void SpawnGibs(const kuVec3& dir, const char* damageDefName) override;
	int GetDamageCap() const { return damageCap; }
	// The achievements a player's first lethal hit earns, in order; the player's kill counters move on.
	void KillAchievements(kuPlayer* player, kuEntity* inflictor, kuList<int>& earned);
	const kuStr& GetPainAnim() const { return painAnim; }
	const kuList<kuStr>& GetDamageGroups() const { return damageGroups; }
	const kuList<float>& GetDamageScales() const { return damageScale; }

	// ---- the actor's own operations
	// Clears the animations and joints of the body, finds the eyes and the eye height, and gives the
	// animation channels their animators.
	void SetupBody();
	virtual void GetViewPos(kuVec3& origin, kuMat3& axis) const;
	virtual void GetAIAimTargets(const kuVec3& lastSightPos, kuVec3& headPos, kuVec3& chestPos);
	virtual bool OnLadder() const { return false; }
	virtual void GetAASLocation(kuAAS* aas, kuVec3& pos, int& areaNum) const;

	// ---- script: the main thread's states; without a main thread the actor runs no script
	kuThread* GetScriptThread() const { return scriptThread; }
	void ShutdownThreads();
	// For an abandoned load, which deletes the threads it read with its other objects.
	void ForgetThreads();
	const function_t* GetScriptFunction(const char* funcname);
	void SetState(const function_t* newState);
	void SetState(const char* statename);
	const function_t* GetState() const { return state; }
	const function_t* GetNextState() const { return nextState; }
	// Switches states until the thread waits or stays in its state; at most 20 runs a call.
	void UpdateScript();

	// ---- animation-state channels: 1 torso, 2 legs, 3 head
	kuAnimState* GetAnimStateChannel(int channel);
	void UpdateAnimState();
	void SetAnimState(int channel, const char* statename, int blendFrames);
	const char* GetAnimState(int channel) const;
	bool InAnimState(int channel, const char* statename) const;
	const char* WaitState() const;
	void SetWaitState(const char* waitstate) { waitState = waitstate; }
	void SetAnimPrefix(const char* prefix) { animPrefix = prefix; }
	// The animation of the name on the channel's animator, the prefixed name first; 0 for none.
	int GetAnim(int channel, const char* animname);
	void SyncAnimChannels(int toChannel, int fromChannel, int blendFrames);
	void CheckBlink();
	void CopyJointsFromBodyToHead();
	void PlayFootStepSound();
	bool AllowsPain() const { return allowPain; }
	bool AllowsEyeFocus() const { return allowEyeFocus; }
	int GetBlinkTime() const { return blinkTime; }
	void SetBlink(int anim, int minMs, int maxMs) {
		blinkAnim = anim;
		blinkMin = minMs;
		blinkMax = maxMs;
	}

	// ---- script events of the state layer
	void Event_SetState(const char* statename);
	void Event_SetNextState(const char* statename);
	void Event_AnimState(int channel, const char* statename, int blendFrames);
	void Event_PlayAnim(int channel, const char* animname);
	void Event_PlayCycle(int channel, const char* animname);
	void Event_IdleAnim(int channel, const char* animname);
	void Event_OverrideAnim(int channel);
	void Event_EnableAnim(int channel, int blendFrames);
	void Event_SetSyncedAnimWeight(int channel, int anim, float weight);
	void Event_Footstep();
	void Event_EnableEyeFocus();
	void Event_DisableEyeFocus();
	void Event_EnableWalkIK();
	void Event_DisableWalkIK();
	void Event_EnableLegIK(int num);
	void Event_DisableLegIK(int num);
	void Event_PreventPain(float duration);
	void Event_DisablePain();
	void Event_EnablePain();
	void Event_GetPainAnim();
	void Event_SetDamageGroupScale(const char* groupName, float scale);
	void Event_SetDamageGroupScaleAll(float scale);
	void Event_GetDamageGroupScale(const char* groupName);
	void Event_SetDamageCap(float cap);
	void Event_SetAnimPrefix(const char* prefix);
	void Event_StopAnim(int channel, int frames);
	void Event_SetBlendFrames(int channel, int blendFrames);
	void Event_GetBlendFrames(int channel);
	void Event_AnimDone(int channel, int blendFrames);
	void Event_HasAnim(int channel, const char* animname);
	void Event_CheckAnim(int channel, const char* animname);
	void Event_ChooseAnim(int channel, const char* animname);
	void Event_AnimLength(int channel, const char* animname);
	void Event_AnimDistance(int channel, const char* animname);
	void Event_GetAnimState(int channel);
	void Event_InAnimState(int channel, const char* statename);
	void Event_FinishAction(const char* actionname);
	void Event_SetWaitState(const char* waitstate);
	void Event_GetWaitState();
	void Event_GetState();
	void Event_HasEnemies();
	void Event_NextEnemy(kuEntity* ent);
	void Event_ClosestEnemyToPoint(const kuVec3& pos);
	void Event_GetHead();
	void Event_StopSound(int channel, int netSync);

protected:
	kuThread* scriptThread = nullptr;  // owned
	const function_t* state = nullptr;
	const function_t* nextState = nullptr;

	float fovDot = 0.0f;  // cosine of half the field of view; exactly 1 skips the test
	kuVec3 eyeOffset = vec3_origin;
	kuVec3 modelOffset = vec3_origin;
	kuAngles deltaViewAngles = ang_zero;

	int painDebounceTime = 0;
	int painDelay = 0;
	int painThreshold = 0;
	kuList<kuStr> damageGroups;  // per joint of the body model
	kuList<float> damageScale;   // per joint
	bool useCombatBBox = false;  // hits use the physics bounds, no combat model
	kuEntityPtr<kuAFAttachment> head;
	kuList<copyJoint_t> copyJoints;
	jointHandle_t leftEyeJoint = -1;
	jointHandle_t rightEyeJoint = -1;
	jointHandle_t soundJoint = -1;  // none: sounds start at the eye
	kuIK_Walk walkIK;
	kuStr animPrefix;
	kuStr painAnim;
	int blinkAnim = 0;  // 0 never blinks
	int blinkTime = 0;
	int blinkMin = 0;
	int blinkMax = 0;
	kuStr waitState;
	kuAnimState headAnim;
	kuAnimState torsoAnim;
	kuAnimState legsAnim;
	bool allowPain = false;
	bool allowEyeFocus = false;
	bool finalBoss = false;
	int preventPainTime = 0;
	bool nonFistDamageTaken = false;  // not saved
	kuList<attachInfo_t> attachments;
	int damageCap = -1;  // while >= 0 damage never takes health below it

private:
	// The script event's channel state, or the error "Unknown anim group".
	kuAnimState& EventChannel(int channel);
	// The animation for a play, cycle or idle event, with its message when missing; 0 for none.
	int EventAnim(int channel, const char* animname);
	// The play and cycle events: starts the animation once, or as a cycle, and brings idle channels along.
	void StartEventAnim(int channel, const char* animname, bool cycle);
	// Whether the channel plays on the head entity's animator.
	bool HeadChannel(int channel) const { return channel == ANIMCHANNEL_HEAD && head.GetEntity() != nullptr; }
	bool DebuggingScript() const;
	// The body animator, or the head's for channel 3; null for channel 3 without a head.
	kuAnimator* ChannelAnimator(int channel);
	// A leg index a script gave, or a warning and false.
	bool ValidLeg(int num, const char* eventName) const;
};

#endif
