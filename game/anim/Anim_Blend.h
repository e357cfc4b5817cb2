#ifndef GAME_ANIM_ANIM_BLEND_H
#define GAME_ANIM_ANIM_BLEND_H

// Model definitions ("model" declarations): an animated entity's skinned mesh, skin, visual offset, joint
// channels and named animations, each animation with the commands that run when its frames are reached.

#include "game/anim/Anim.h"
#include "renderer/models/Model.h"

class kuDeclModelDef;
class kuDeclSkin;
class kuDict;
class kuEntity;
class kuRestoreGame;
class kuSaveGame;
class kuSoundShader;
struct function_t;

// Animation channels; every joint is on channel 0 and on at most one other.
enum {
	ANIMCHANNEL_ALL,
	ANIMCHANNEL_TORSO,
	ANIMCHANNEL_LEGS,
	ANIMCHANNEL_HEAD,
	ANIMCHANNEL_EYELIDS,
	ANIM_NumAnimChannels
};
extern const char* const channelNames[ANIM_NumAnimChannels];

// An animation plays its first file and mixes in at most two more of the same length.
constexpr int ANIM_MaxSyncedAnims = 3;

struct modelDefJoint_t {
	int jointHandle;  // the joint's own index
	int parentNum;    // -1 for the root
	int channel;
};

typedef enum {
	FC_SCRIPTFUNCTION,
	FC_SCRIPTFUNCTIONOBJECT,
	FC_EVENTFUNCTION,
	FC_SOUND,
	FC_SOUND_VOICE,
	FC_SOUND_VOICE2,
	FC_SOUND_BODY,
	FC_SOUND_BODY2,
	FC_SOUND_BODY3,
	FC_SOUND_WEAPON,
	FC_SOUND_ITEM,
	FC_SOUND_GLOBAL,
	FC_SOUND_CHATTER,
	FC_SKIN,
	FC_TRIGGER,
	FC_TRIGGER_SMOKE_PARTICLE,
	FC_MELEE,
	FC_DIRECTDAMAGE,
	FC_BEGINATTACK,
	FC_ENDATTACK,
	FC_MUZZLEFLASH,
	FC_CREATEMISSILE,
	FC_LAUNCHMISSILE,
	FC_FIREMISSILEATTARGET,
	FC_FOOTSTEP,
	FC_LEFTFOOT,
	FC_RIGHTFOOT,
	FC_ENABLE_EYE_FOCUS,
	FC_DISABLE_EYE_FOCUS,
	FC_FX,
	FC_DISABLE_GRAVITY,
	FC_ENABLE_GRAVITY,
	FC_JUMP,
	FC_ENABLE_CLIP,
	FC_DISABLE_CLIP,
	FC_ENABLE_WALK_IK,
	FC_DISABLE_WALK_IK,
	FC_ENABLE_LEG_IK,
	FC_DISABLE_LEG_IK,
	FC_RECORDDEMO,
	FC_AVIGAME,
	FC_LAUNCH_PROJECTILE,
	FC_TRIGGER_FX,
	FC_START_EMITTER,
	FC_STOP_EMITTER
} frameCommandType_t;

struct frameLookup_t {
	int num;           // commands on the frame
	int firstCommand;  // index of its first one in the command list
};

struct frameCommand_t {
	frameCommandType_t type;
	kuStr* string;  // owned by the command, or null
	union {
		const function_t* function;
		const kuSoundShader* soundShader;
		const kuDeclSkin* skin;
		int index;  // a joint handle or a leg number
	};
};

struct animFlags_t {
	bool prevent_idle_override : 1;
	bool random_cycle_start : 1;
	bool ai_no_turn : 1;
	bool anim_turn : 1;
};

// One named animation of a model definition: up to three synced skeletal animations, the flags and the frame
// commands.
class kuAnim {
public:
	kuAnim();
	kuAnim(const kuDeclModelDef* modelDef, const kuAnim* anim);
	~kuAnim();
	kuAnim(const kuAnim&) = delete;
	kuAnim& operator=(const kuAnim&) = delete;

	void SetAnim(const kuDeclModelDef* modelDef, const char* sourcename, const char* animname, int num,
	             const kuMD5Anim* md5anims[ANIM_MaxSyncedAnims]);
	const char* Name() const { return name.c_str(); }
	const char* FullName() const { return realname.c_str(); }
	const kuMD5Anim* MD5Anim(int num) const;
	const kuDeclModelDef* ModelDef() const { return modelDef; }
	int NumAnims() const { return numAnims; }
	int Length() const;
	int NumFrames() const;
	const kuVec3& TotalMovementDelta() const;
	bool GetOrigin(kuVec3& offset, int animNum, int time, int cyclecount) const;
	bool GetOriginRotation(kuQuat& rotation, int animNum, int currentTime, int cyclecount) const;
	bool GetBounds(kuBounds& bounds, int animNum, int time, int cyclecount) const;
	// Null when the command was stored, else the error text.
	const char* AddFrameCommand(const kuDeclModelDef* modelDef, int framenum, kuLexer& src, const kuDict* def);
	// Runs the commands of the frames after from up to and including to, wrapping after the last frame.
	void CallFrameCommands(kuEntity* ent, int from, int to) const;
	bool HasFrameCommands() const { return frameCommands.Num() != 0; }
	// The first frame (0-based) with a command of the kind, -1 when none.
	int FindFrameForFrameCommand(frameCommandType_t framecommand, const frameCommand_t** command) const;
	void SetAnimFlags(const animFlags_t& animflags) { flags = animflags; }
	const animFlags_t& GetAnimFlags() const { return flags; }
	// The stored commands and the per-frame index, as they are.
	const kuList<frameCommand_t>& FrameCommands() const { return frameCommands; }
	const kuList<frameLookup_t>& FrameLookup() const { return frameLookup; }

private:
	void FreeCommands();
	// Runs one stored command, the index-th, of the 0-based frame.
	void CallFrameCommand(kuEntity* ent, const frameCommand_t& command, int index, int frame) const;
	// A synced animation, or null once the library that lent it was shut down.
	const kuMD5Anim* Synced(int num) const { return generation == animationLib.Generation() ? anims[num] : nullptr; }
	void ReleaseAnims();

	const kuDeclModelDef* modelDef;
	const kuMD5Anim* anims[ANIM_MaxSyncedAnims];
	int numAnims;
	int generation;  // of the animation library when the animations were taken
	kuStr name;
	kuStr realname;
	kuList<frameLookup_t> frameLookup;
	kuList<frameCommand_t> frameCommands;
	animFlags_t flags;
	// frames whose direct_damage command already warned
	mutable kuList<int> warnedDirectDamage;
};

class kuDeclModelDef : public kuDecl {
public:
	kuDeclModelDef();
	~kuDeclModelDef() override;

	size_t Size() const override { return sizeof(kuDeclModelDef); }
	const char* DefaultDefinition() const override { return "{ }"; }
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;

	void Touch() const;
	const kuDeclSkin* GetDefaultSkin() const { return skin; }
	const kuDeclSkin* GetSkin() const { return skin; }
	const kuJointQuat* GetDefaultPose() const { return modelHandle->GetDefaultPose(); }
	// Default-pose joints in model space; frees and clears the array without a usable model.
	void SetupJoints(int* numJoints, kuJointMat** jointList, kuBounds& frameBounds, bool removeOriginOffset) const;
	kuRenderModel* ModelHandle() const { return modelHandle; }
	// Joint handles from a list of names: "*" adds a joint's descendants, "-" removes.
	void GetJointList(const char* jointnames, kuList<jointHandle_t>& jointList) const;
	const modelDefJoint_t* FindJoint(const char* name) const;

	int NumAnims() const { return anims.Num() + 1; }
	const kuAnim* GetAnim(int index) const;
	// The number of a variant by its full name, or of one of an alias's variants drawn at random; 0 for none.
	int GetSpecificAnim(const char* name) const;
	int GetAnim(const char* name) const;
	bool HasAnim(const char* name) const;
	const kuVec3& GetVisualOffset() const { return offset; }
	const modelDefJoint_t* GetJoint(int jointHandle) const;
	const char* GetJointName(int jointHandle) const;
	int NumJoints() const { return joints.Num(); }
	const kuList<modelDefJoint_t>& Joints() const { return joints; }
	const int* JointParents() const { return jointParents.Ptr(); }
	int NumJointsOnChannel(int channel) const;
	const int* GetChannelJoints(int channel) const;
	const char* GetModelName() const;
	void CopyDecl(const kuDeclModelDef* decl);

private:
	bool ParseAnim(kuLexer& src, int numDefaultAnims);
	bool ParseMesh(kuLexer& src);
	bool ParseRemove(kuLexer& src, int& numDefaultAnims);
	bool ParseChannel(kuLexer& src);

	kuVec3 offset;
	kuList<modelDefJoint_t> joints;
	kuList<int> jointParents;
	kuList<int> channelJoints[ANIM_NumAnimChannels];
	kuRenderModel* modelHandle;
	kuList<kuAnim*> anims;
	const kuDeclSkin* skin;
};

// One blend slot of an animator channel: an animation playing once, looping or frozen on a frame, with its own
// clock, playback rate, cycle count and weight fade.
class kuAnimBlend {
public:
	kuAnimBlend() { Reset(nullptr); }

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile, const kuDeclModelDef* modelDef);

	void Reset(const kuDeclModelDef* modelDef);
	void PlayAnim(const kuDeclModelDef* modelDef, int animNum, int currentTime, int blendTime);
	void CycleAnim(const kuDeclModelDef* modelDef, int animNum, int currentTime, int blendTime);
	void SetFrame(const kuDeclModelDef* modelDef, int animNum, int frame, int currentTime, int blendTime);
	// Fades out over clearTime, or empties the slot at once for 0.
	void Clear(int currentTime, int clearTime);
	void SetWeight(float newWeight, int currentTime, int blendTime);
	float GetWeight(int currentTime) const;
	float GetFinalWeight() const { return blendEndValue; }
	int NumSyncedAnims() const;
	bool SetSyncedAnimWeight(int num, float weight);

	void SetCycleCount(int count);
	int GetCycleCount() const { return cycle; }
	void SetPlaybackRate(int currentTime, float newRate);
	float GetPlaybackRate() const { return rate; }
	void SetStartTime(int startTime);
	int GetStartTime() const { return animNum != 0 ? starttime : 0; }
	int GetEndTime() const { return animNum != 0 ? endtime : 0; }
	int PlayLength() const;
	void AllowMovement(bool allow) { allowMove = allow; }
	void AllowFrameCommands(bool allow) { allowFrameCommands = allow; }

	// The animation time in ms at a game time.
	int AnimTime(int currentTime) const;
	// The 1-based frame shown at a game time.
	int GetFrameNumber(int currentTime) const;
	bool IsDone(int currentTime) const;
	// Whether the pose at the time can differ from the one before.
	bool FrameHasChanged(int currentTime) const;
	// Runs the frame commands the span of game time crossed.
	void CallFrameCommands(kuEntity* ent, int fromTime, int toTime) const;

	const kuAnim* Anim() const;
	int AnimNum() const { return animNum; }
	const char* AnimName() const;
	const char* AnimFullName() const;
	int NumFrames() const;
	int Length() const;

	// Blends the slot's joints of a channel into the pose; true when it contributed. Allocates nothing.
	bool BlendAnim(int currentTime, int channel, int numJoints, kuJointQuat* blendFrame, float& blendWeight,
	               bool removeOriginOffset, bool overrideBlend, bool printInfo) const;
	void BlendOrigin(int currentTime, kuVec3& blendPos, float& blendWeight, bool removeOriginOffset) const;
	void BlendDelta(int fromTime, int toTime, kuVec3& blendDelta, float& blendWeight) const;
	void BlendDeltaRotation(int fromTime, int toTime, kuQuat& blendDelta, float& blendWeight) const;
	bool AddBounds(int currentTime, kuBounds& bounds, bool removeOriginOffset) const;

private:
	// The animation of a slot that moves its owner between the two times (only one that turns it with
	// turnsOnly), its weight at the later time and the two animation times, the later one past the earlier;
	// null when the slot moves nothing.
	const kuAnim* DeltaSpan(int fromTime, int toTime, bool turnsOnly, float& weight, int& time1, int& time2) const;
	friend class kuAnimator;  // copies a slot with its fade cleared
	void UpdateEndTime();
	// The first steps of PlayAnim, CycleAnim and SetFrame; the animation, or null when the slot stays empty.
	const kuAnim* StartAnim(const kuDeclModelDef* modelDef, int animNum, int currentTime, int blendTime);

	const kuDeclModelDef* modelDef;
	int starttime;
	int endtime;
	int timeOffset;
	float rate;
	int blendStartTime;
	int blendDuration;
	float blendStartValue;
	float blendEndValue;
	float animWeights[ANIM_MaxSyncedAnims];
	short cycle;
	short frame;
	short animNum;
	bool allowMove;
	bool allowFrameCommands;
};

typedef enum {
	JOINTMOD_NONE,
	JOINTMOD_LOCAL,
	JOINTMOD_LOCAL_OVERRIDE,
	JOINTMOD_WORLD,
	JOINTMOD_WORLD_OVERRIDE
} jointModTransform_t;

typedef enum { AF_JOINTMOD_AXIS, AF_JOINTMOD_ORIGIN, AF_JOINTMOD_BOTH } AFJointModType_t;

struct jointMod_t {
	jointHandle_t jointnum;
	kuMat3 mat;
	kuVec3 pos;
	jointModTransform_t transform_pos;
	jointModTransform_t transform_axis;
};

struct kuAFPoseJointMod {
	AFJointModType_t mod = AF_JOINTMOD_AXIS;
	kuMat3 axis = mat3_identity;
	kuVec3 origin = kuVec3(0.0f, 0.0f, 0.0f);
};

constexpr int ANIM_NumAnimSlots = 3;

// The skeleton of one animated entity: five channels of three blend slots, joint modifications and an
// articulated-figure pose, built into model-space joints at most once per game time.
class kuAnimator {
public:
	kuAnimator();
	~kuAnimator();
	kuAnimator(const kuAnimator&) = delete;
	kuAnimator& operator=(const kuAnimator&) = delete;

	size_t Allocated() const;
	size_t Size() const { return Allocated() + sizeof(*this); }
	void Save(kuSaveGame* savefile) const;
	// Into a freshly made animator.
	void Restore(kuRestoreGame* savefile);

	void SetEntity(kuEntity* ent) { entity = ent; }
	kuEntity* GetEntity() const { return entity; }
	void RemoveOriginOffset(bool remove) { removeOriginOffset = remove; }
	bool RemoveOrigin() const { return removeOriginOffset; }
	void GetJointList(const char* jointnames, kuList<jointHandle_t>& jointList) const;
	int NumJoints() const { return numJoints; }
	kuRenderModel* SetModel(const char* modelname);
	kuRenderModel* ModelHandle() const { return modelDef != nullptr ? modelDef->ModelHandle() : nullptr; }
	const kuDeclModelDef* ModelDef() const { return modelDef; }
	void ForceUpdate() {
		lastTransformTime = -1;
		forceUpdate = true;
	}
	void ClearForceUpdate() { forceUpdate = false; }
	// Builds the joints for the time unless they are current; true when they were rebuilt. Touches only this
	// animator, so it may run in the renderer's parallel jobs.
	bool CreateFrame(int currentTime, bool force);
	bool FrameHasChanged(int currentTime) const;
	void GetJoints(int* numJoints, kuJointMat** jointsPtr) {
		*numJoints = this->numJoints;
		*jointsPtr = joints;
	}

	void FreeData();
	const kuAnim* GetAnim(int index) const;
	int GetAnim(const char* name) const;
	bool HasAnim(const char* name) const;
	void ServiceAnims(int fromtime, int totime);
	bool IsAnimating(int currentTime) const;
	int NumAnims() const { return modelDef != nullptr ? modelDef->NumAnims() : 0; }
	const char* AnimName(int animNum) const;
	const char* AnimFullName(int animNum) const;
	int AnimLength(int animNum) const;
	const kuVec3& TotalMovementDelta(int animNum) const;
	animFlags_t GetAnimFlags(int animNum) const;
	int NumFrames(int animNum) const;
	int NumSyncedAnims(int animNum) const;

	void ClearAllAnims(int currentTime, int cleartime);
	void SetJointPos(jointHandle_t jointnum, jointModTransform_t transform_type, const kuVec3& pos);
	void SetJointAxis(jointHandle_t jointnum, jointModTransform_t transform_type, const kuMat3& mat);
	void ClearJoint(jointHandle_t jointnum);
	void ClearAllJoints();

	void InitAFPose();
	void SetAFPoseJointMod(jointHandle_t jointNum, AFJointModType_t mod, const kuMat3& axis, const kuVec3& origin);
	void FinishAFPose(int animnum, const kuBounds& bounds, int time);
	void SetAFPoseBlendWeight(float blendWeight) { AFPoseBlendWeight = blendWeight; }
	bool BlendAFPose(kuJointQuat* blendFrame) const;
	void ClearAFPose();

	kuAnimBlend* CurrentAnim(int channelNum);
	void Clear(int channelNum, int currentTime, int cleartime);
	void SetFrame(int channelNum, int animnum, int frame, int currenttime, int blendtime);
	void CycleAnim(int channelNum, int animnum, int currenttime, int blendtime);
	void PlayAnim(int channelNum, int animnum, int currenttime, int blendTime);
	void SyncAnimChannels(int channelNum, int fromChannelNum, int currenttime, int blendTime);

	jointHandle_t GetJointHandle(const char* name) const;
	const char* GetJointName(jointHandle_t handle) const;
	int GetChannelForJoint(jointHandle_t joint) const;
	bool GetJointTransform(jointHandle_t jointHandle, int currenttime, kuVec3& offset, kuMat3& axis);
	bool GetJointLocalTransform(jointHandle_t jointHandle, int currentTime, kuVec3& offset, kuMat3& axis);
	jointHandle_t GetFirstChild(jointHandle_t jointnum) const;
	jointHandle_t GetFirstChild(const char* name) const;

	void GetDelta(int fromtime, int totime, kuVec3& delta) const;
	bool GetDeltaRotation(int fromtime, int totime, kuMat3& delta) const;
	void GetOrigin(int currentTime, kuVec3& pos) const;
	bool GetBounds(int currentTime, kuBounds& bounds);

private:
	void PushAnims(int channel, int currentTime, int blendTime);
	jointMod_t* FindOrAddJointMod(jointHandle_t jointnum);
	bool AFPoseCurrent(int currentTime) const { return AFPoseJoints.Num() != 0 && currentTime <= AFPoseTime; }
	// The steps of CreateFrame: whether the joints of the last build still stand at the time; the channels
	// blended into the frame (true when a slot blended); the frame built into model-space joints with the
	// joint modifications.
	bool FrameStillStands(int currentTime) const;
	bool BlendChannels(int currentTime, int num, kuJointQuat* jointFrame, bool debugInfo);
	void BuildJoints(const kuJointQuat* jointFrame, int num);

	const kuDeclModelDef* modelDef;
	kuEntity* entity;
	kuAnimBlend channels[ANIM_NumAnimChannels][ANIM_NumAnimSlots];
	kuList<jointMod_t*> jointMods;
	int numJoints;
	kuJointMat* joints;
	mutable int lastTransformTime;  // -1 forces the next build
	mutable bool stoppedAnimatingUpdate;
	bool removeOriginOffset;
	bool forceUpdate;
	kuBounds frameBounds;
	float AFPoseBlendWeight;
	kuList<int> AFPoseJoints;
	kuList<kuAFPoseJointMod> AFPoseJointMods;
	kuList<kuJointQuat> AFPoseJointFrame;
	kuBounds AFPoseBounds;
	int AFPoseTime;
};

#endif
