// The animator: channels of blend slots, joint modifications and the figure's pose built into joints.

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/JointMat.h"
#include "kulib/CmdSystem.h"
#include "kulib/math/Simd.h"
#include "renderer/models/ModelManager.h"

namespace {

// Writes an axis and origin into the 3x4 matrix. The axis is stored transposed: its first row
// vector, axis[0], lands in mat[0], mat[4] and mat[8]. The origin fills the fourth column, mat[3],
// mat[7] and mat[11], which is where BuildJoints adds the visual offset.
void SetJoint(kuJointMat& j, const kuMat3& axis, const kuVec3& origin) {
	for (int row = 0; row < 3; row++) {
		for (int c = 0; c < 3; c++) {
			j.mat[row * 4 + c] = axis[c][row];
		}
		j.mat[row * 4 + 3] = origin[row];
	}
}

// A modification of the root joint, whose transform is in model space already.
void ModifyRoot(const jointMod_t& mod, kuMat3& axis, kuVec3& origin) {
	// Vectors multiply matrices from the left here, so the left factor acts first. A local
	// modification therefore turns the joint about its own axes before its existing rotation, and
	// a world one turns the finished result.
	switch (mod.transform_axis) {
		case JOINTMOD_LOCAL:
			axis = mod.mat * axis;
			break;
		case JOINTMOD_WORLD:
			axis = axis * mod.mat;
			break;
		case JOINTMOD_LOCAL_OVERRIDE:
		case JOINTMOD_WORLD_OVERRIDE:
			axis = mod.mat;
			break;
		// JOINTMOD_NONE ends here: an entry made for its position alone leaves the axis as the
		// animation set it, and the position switch does the same in return.
		default:
			break;
	}
	switch (mod.transform_pos) {
		case JOINTMOD_LOCAL:
			origin += mod.pos;
			break;
		// For the root the world kind replaces the origin just as the overrides do, while
		// ModifyChild adds a world position to the animated one.
		case JOINTMOD_LOCAL_OVERRIDE:
		case JOINTMOD_WORLD:
		case JOINTMOD_WORLD_OVERRIDE:
			origin = mod.pos;
			break;
		default:
			break;
	}
}

// A joint modification on a joint below the root, from its parent-relative transform and its parent's
// model-space one.
void ModifyChild(const jointMod_t& mod, const kuMat3& parentAxis, const kuVec3& parentOrigin, const kuMat3& localAxis,
                 const kuVec3& localOrigin, kuMat3& axis, kuVec3& origin) {
	// The unmodified result is localAxis * parentAxis. The local kinds work left of parentAxis, so
	// the modification follows the parent's rotation. JOINTMOD_WORLD multiplies on the right, in
	// model space, and JOINTMOD_WORLD_OVERRIDE ignores both parent and animation.
	switch (mod.transform_axis) {
		case JOINTMOD_LOCAL:
			axis = mod.mat * localAxis * parentAxis;
			break;
		case JOINTMOD_LOCAL_OVERRIDE:
			axis = mod.mat * parentAxis;
			break;
		case JOINTMOD_WORLD:
			axis = localAxis * parentAxis * mod.mat;
			break;
		case JOINTMOD_WORLD_OVERRIDE:
			axis = mod.mat;
			break;
		default:
			axis = localAxis * parentAxis;
			break;
	}
	// A local position is rotated by the parent before it counts. With the parent at (10,0,0),
	// unrotated, a local origin of (2,0,0) and a pos of (0,0,5): local gives (12,0,5), local
	// override (10,0,5), world (12,0,5) and world override (0,0,5). Local and world differ once
	// the parent is rotated.
	switch (mod.transform_pos) {
		case JOINTMOD_LOCAL:
			origin = (localOrigin + mod.pos) * parentAxis + parentOrigin;
			break;
		case JOINTMOD_LOCAL_OVERRIDE:
			origin = mod.pos * parentAxis + parentOrigin;
			break;
		case JOINTMOD_WORLD:
			origin = localOrigin * parentAxis + parentOrigin + mod.pos;
			break;
		case JOINTMOD_WORLD_OVERRIDE:
			origin = mod.pos;
			break;
		default:
			origin = localOrigin * parentAxis + parentOrigin;
			break;
	}
}

// the renderer's variable, declared again here: both share one value
kuCVar r_showSkelAnimator("r_showSkel", "0", CVAR_RENDERER | CVAR_INTEGER, "", 0, 2,
                          kuCmdSystem::ArgCompletion_Integer<0, 2>);

}  // namespace

// Starts without a model: joints stays null and numJoints 0 until SetModel or Restore fills them.
// A lastTransformTime of -1 means that no frame has been built, which FrameStillStands checks for.
kuAnimator::kuAnimator()
    : modelDef(nullptr),
      entity(nullptr),
      numJoints(0),
      joints(nullptr),
      lastTransformTime(-1),
      stoppedAnimatingUpdate(false),
      removeOriginOffset(false),
      forceUpdate(false),
      AFPoseBlendWeight(1.0f),
      AFPoseTime(0) {
	jointMods.SetGranularity(16);
	AFPoseJoints.SetGranularity(1);
	AFPoseJointMods.SetGranularity(1);
	AFPoseJointFrame.SetGranularity(1);
	frameBounds.Clear();
	AFPoseBounds.Clear();
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Reset(nullptr);
		}
	}
}

kuAnimator::~kuAnimator() {
	FreeData();
}

size_t kuAnimator::Allocated() const {
	return jointMods.Allocated() + static_cast<size_t>(numJoints) * sizeof(kuJointMat) +
	       jointMods.Num() * sizeof(jointMod_t*) + AFPoseJointMods.Allocated() + AFPoseJointFrame.Allocated() +
	       AFPoseJoints.Allocated();
}

// Returns the animator to its state without a model while keeping the owner. The entries of
// jointMods belong to the animator and are deleted before the list is cleared. SetModel also runs
// this first, so joint modifications do not carry over to a new model.
void kuAnimator::FreeData() {
	if (entity != nullptr) {
		entity->BecomeInactive(TF_ANIMATE);
	}
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Reset(nullptr);
		}
	}
	for (jointMod_t* mod : jointMods) {
		delete mod;
	}
	jointMods.Clear();
	Mem_Free16(joints);
	joints = nullptr;
	numJoints = 0;
	modelDef = nullptr;
	ForceUpdate();
}

// Drops the old model before looking for the new one, so an empty name or a failed lookup leaves
// the animator with no model and returns null. Callers that need the running animations must copy
// the slots first, as Restore does.
kuRenderModel* kuAnimator::SetModel(const char* modelname) {
	FreeData();
	if (modelname == nullptr || modelname[0] == '\0') {
		return nullptr;
	}
	// a model declaration still loading is missing for now: the model is set anew once the main thread has it
	modelDef = static_cast<const kuDeclModelDef*>(gameLocal.FindDecl(DECL_MODELDEF, modelname, false));
	if (modelDef == nullptr) {
		return nullptr;
	}
	kuRenderModel* renderModel = modelDef->ModelHandle();
	if (renderModel == nullptr) {
		// A definition without a render model is not kept, so after this call a modelDef that is
		// set had a model to go with it.
		modelDef = nullptr;
		return nullptr;
	}
	renderModelManager->FindModel(renderModel->Name());
	// Hands over numJoints and joints to be filled, and with them frameBounds, which GetBounds
	// falls back on while no animation or pose supplies bounds.
	modelDef->SetupJoints(&numJoints, &joints, frameBounds, removeOriginOffset);
	renderModel->Reset();
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Reset(modelDef);
		}
	}
	return renderModel;
}

// Writes the fields in the exact order Restore reads them, so a change to one needs the same
// change in the other. Each list is preceded by its count.
void kuAnimator::Save(kuSaveGame* savefile) const {
	savefile->WriteModelDef(modelDef);
	savefile->WriteObject(entity);
	savefile->WriteInt(jointMods.Num());
	for (const jointMod_t* mod : jointMods) {
		savefile->WriteInt(mod->jointnum);
		savefile->WriteMat3(mod->mat);
		savefile->WriteVec3(mod->pos);
		savefile->WriteInt(mod->transform_pos);
		savefile->WriteInt(mod->transform_axis);
	}
	savefile->WriteInt(numJoints);
	// Writes numJoints matrices without the padding one that follows an odd count; Restore makes
	// that copy again.
	for (int i = 0; i < numJoints; i++) {
		for (float v : joints[i].mat) {
			savefile->WriteFloat(v);
		}
	}
	savefile->WriteInt(lastTransformTime);
	savefile->WriteBool(stoppedAnimatingUpdate);
	savefile->WriteBool(forceUpdate);
	savefile->WriteBounds(frameBounds);
	savefile->WriteFloat(AFPoseBlendWeight);
	savefile->WriteInt(AFPoseJoints.Num());
	for (int joint : AFPoseJoints) {
		savefile->WriteInt(joint);
	}
	savefile->WriteInt(AFPoseJointMods.Num());
	for (const kuAFPoseJointMod& mod : AFPoseJointMods) {
		savefile->WriteInt(mod.mod);
		savefile->WriteMat3(mod.axis);
		savefile->WriteVec3(mod.origin);
	}
	savefile->WriteInt(AFPoseJointFrame.Num());
	for (const kuJointQuat& j : AFPoseJointFrame) {
		savefile->WriteFloat(j.q.x);
		savefile->WriteFloat(j.q.y);
		savefile->WriteFloat(j.q.z);
		savefile->WriteFloat(j.q.w);
		savefile->WriteVec3(j.t);
	}
	savefile->WriteBounds(AFPoseBounds);
	savefile->WriteInt(AFPoseTime);
	savefile->WriteBool(removeOriginOffset);
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			slot.Save(savefile);
		}
	}
}

// Reads back what Save wrote, checking each count, joint number and enumeration value before it is
// used as a size or index. The definition comes first because the limits, and the restoring of the
// blend slots, depend on it.
void kuAnimator::Restore(kuRestoreGame* savefile) {
	savefile->ReadModelDef(modelDef);
	entity = savefile->ReadEntity("kuAnimator::Restore: the owner");
	// the saved counts size lists: none may be negative or exceed the definition's joints
	const int maxJoints = modelDef != nullptr ? modelDef->NumJoints() : 0;
	const auto readCount = [&](const char* what) {
		int num = 0;
		savefile->ReadInt(num);
		if (num < 0 || num > maxJoints) {
			savefile->Error("kuAnimator::Restore: %d %s for a model of %d joints", num, what, maxJoints);
		}
		return num;
	};
	// a kind outside its enumeration has no meaning and may not be held in it
	const auto readKind = [&](const char* what, int last) {
		int value = 0;
		savefile->ReadInt(value);
		if (value < 0 || value > last) {
			savefile->Error("kuAnimator::Restore: %s %d outside 0..%d", what, value, last);
		}
		return value;
	};

	const int numMods = readCount("joint modifications");
	jointMods.SetNum(0);
	for (int i = 0; i < numMods; i++) {
		jointMod_t* mod = new jointMod_t;
		try {
			// Until Append succeeds nothing but this pointer owns the entry, hence the delete on
			// failure. Once listed, it is deleted by FreeData, even if a later read is refused.
			jointMods.Append(mod);
		} catch (...) {
			delete mod;
			throw;
		}
		savefile->ReadInt(mod->jointnum);
		savefile->ReadMat3(mod->mat);
		savefile->ReadVec3(mod->pos);
		mod->transform_pos = static_cast<jointModTransform_t>(readKind("position transform", JOINTMOD_WORLD_OVERRIDE));
		mod->transform_axis = static_cast<jointModTransform_t>(readKind("axis transform", JOINTMOD_WORLD_OVERRIDE));
		if (mod->jointnum < 0 || mod->jointnum >= maxJoints) {
			savefile->Error("kuAnimator::Restore: joint modification of joint %d", mod->jointnum);
		}
		// the frame builder walks them in joint order, each joint's parent already placed
		if (i > 0 && mod->jointnum <= jointMods[i - 1]->jointnum) {
			savefile->Error("kuAnimator::Restore: joint modification of joint %d after joint %d", mod->jointnum,
			                jointMods[i - 1]->jointnum);
		}
	}

	int savedJoints = 0;
	savefile->ReadInt(savedJoints);
	// The saved skeleton is held to MD5_MAX_JOINTS and not to the definition's count, since a
	// differing count is accepted here and dealt with at the end.
	if (savedJoints < 0 || savedJoints > MD5_MAX_JOINTS) {
		savefile->Error("kuAnimator::Restore: %d joints", savedJoints);
	}
	Mem_Free16(joints);
	joints = nullptr;
	numJoints = 0;
	if (savedJoints > 0) {
		// Rounds the allocation up to an even number of matrices: 71 joints give (71 + 1) & ~1 =
		// 72, while 70 give 71 & ~1 = 70.
		joints = static_cast<kuJointMat*>(Mem_Alloc16(((savedJoints + 1) & ~1) * sizeof(kuJointMat), TAG_KULIB));
		if (joints == nullptr) {
			savefile->Error("kuAnimator::Restore: out of memory for %d joints", savedJoints);
		}
		numJoints = savedJoints;
		for (int i = 0; i < numJoints; i++) {
			for (float& v : joints[i].mat) {
				savefile->ReadFloat(v);
			}
		}
		// With an odd count the spare matrix gets a copy of the last joint, as CreateFrame does
		// after each build, so it never holds unset memory.
		if (numJoints & 1) {
			joints[numJoints] = joints[numJoints - 1];
		}
	}
	savefile->ReadInt(lastTransformTime);
	savefile->ReadBool(stoppedAnimatingUpdate);
	savefile->ReadBool(forceUpdate);
	savefile->ReadBounds(frameBounds);
	savefile->ReadFloat(AFPoseBlendWeight);
	const int numPoseJoints = readCount("pose joints");
	AFPoseJoints.SetNum(numPoseJoints);
	for (int& joint : AFPoseJoints) {
		savefile->ReadInt(joint);
		if (joint < 0 || joint >= maxJoints) {
			savefile->Error("kuAnimator::Restore: pose joint %d", joint);
		}
	}
	const int numPoseMods = readCount("pose joint modifications");
	AFPoseJointMods.SetNum(numPoseMods);
	for (kuAFPoseJointMod& mod : AFPoseJointMods) {
		mod.mod = static_cast<AFJointModType_t>(readKind("pose joint modification", AF_JOINTMOD_BOTH));
		savefile->ReadMat3(mod.axis);
		savefile->ReadVec3(mod.origin);
	}
	const int numPoseFrame = readCount("pose transforms");
	// a pose in use is read at every joint of the saved skeleton
	if (numPoseJoints != 0 && numPoseFrame != numJoints) {
		savefile->Error("kuAnimator::Restore: %d pose transforms for a pose over %d joints", numPoseFrame, numJoints);
	}
	AFPoseJointFrame.SetNum(numPoseFrame);
	for (kuJointQuat& j : AFPoseJointFrame) {
		savefile->ReadFloat(j.q.x);
		savefile->ReadFloat(j.q.y);
		savefile->ReadFloat(j.q.z);
		savefile->ReadFloat(j.q.w);
		savefile->ReadVec3(j.t);
		// Save does not write this component, so it gets a defined value here.
		j.w = 0.0f;
	}
	savefile->ReadBounds(AFPoseBounds);
	savefile->ReadInt(AFPoseTime);
	savefile->ReadBool(removeOriginOffset);
	for (auto& channel : channels) {
		for (kuAnimBlend& slot : channel) {
			slot.Restore(savefile, modelDef);
		}
	}

	// a definition whose skeleton changed since the save gets joints of its own: the saved ones would be
	// read past their end
	if (modelDef != nullptr && modelDef->ModelHandle() != nullptr && numJoints != modelDef->NumJoints()) {
		gameLocal.Warning("kuAnimator::Restore: model '%s' has %d joints, the save %d; rebuilt",
		                  modelDef->GetModelName(), modelDef->NumJoints(), numJoints);
		// SetModel resets the slots through FreeData, so the restored animations are set aside and
		// put back afterwards. The joint modifications are not set aside and are dropped with the
		// old joints.
		kuAnimBlend saved[ANIM_NumAnimChannels][ANIM_NumAnimSlots];
		for (int c = 0; c < ANIM_NumAnimChannels; c++) {
			for (int s = 0; s < ANIM_NumAnimSlots; s++) {
				saved[c][s] = channels[c][s];
			}
		}
		kuEntity* owner = entity;
		// With the owner hidden, FreeData cannot call BecomeInactive on it, and the owner's own
		// thinking state is left as it is.
		entity = nullptr;
		SetModel(modelDef->GetName());
		entity = owner;
		for (int c = 0; c < ANIM_NumAnimChannels; c++) {
			for (int s = 0; s < ANIM_NumAnimSlots; s++) {
				channels[c][s] = saved[c][s];
			}
		}
		// The restored pose was sized for the saved joint count. With this list empty, CreateFrame
		// starts from the model's default pose and BlendAFPose does nothing.
		AFPoseJoints.Clear();
	}
}

// Returns null without a definition. The queries by number below go through here and turn null
// into a neutral answer: an empty string, zero, or cleared flags.
const kuAnim* kuAnimator::GetAnim(int index) const {
	return modelDef != nullptr ? modelDef->GetAnim(index) : nullptr;
}

// Answers 0 when there is no definition, so callers have to treat 0 as no animation.
int kuAnimator::GetAnim(const char* name) const {
	return modelDef != nullptr ? modelDef->GetAnim(name) : 0;
}

bool kuAnimator::HasAnim(const char* name) const {
	return modelDef != nullptr && modelDef->HasAnim(name);
}

const char* kuAnimator::AnimName(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->Name() : "";
}

const char* kuAnimator::AnimFullName(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->FullName() : "";
}

int kuAnimator::AnimLength(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->Length() : 0;
}

const kuVec3& kuAnimator::TotalMovementDelta(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	// The result is a reference, so the fallback is the global zero vector and not a temporary,
	// which would be gone on return.
	return anim != nullptr ? anim->TotalMovementDelta() : vec3_origin;
}

animFlags_t kuAnimator::GetAnimFlags(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->GetAnimFlags() : animFlags_t{};
}

int kuAnimator::NumFrames(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->NumFrames() : 0;
}

int kuAnimator::NumSyncedAnims(int animNum) const {
	const kuAnim* anim = GetAnim(animNum);
	return anim != nullptr ? anim->NumAnims() : 0;
}

void kuAnimator::GetJointList(const char* jointnames, kuList<jointHandle_t>& jointList) const {
	if (modelDef != nullptr) {
		modelDef->GetJointList(jointnames, jointList);
	}
}

// Slot 0 holds the channel's newest animation. The pointer names the slot and not the animation in
// it: after a later PushAnims the same pointer shows the new animation, and the old one sits in
// slot 1.
kuAnimBlend* kuAnimator::CurrentAnim(int channelNum) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::CurrentAnim : channel out of range");
	}
	return &channels[channelNum][0];
}

// Clears each slot of one channel with the given time. As in the other channel methods, the code
// after the range check relies on Error not returning.
void kuAnimator::Clear(int channelNum, int currentTime, int cleartime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::Clear : channel out of range");
	}
	for (kuAnimBlend& slot : channels[channelNum]) {
		slot.Clear(currentTime, cleartime);
	}
	ForceUpdate();
}

// Clears the channels and the articulated pose, but leaves joint modifications in place;
// ClearAllJoints removes those.
void kuAnimator::ClearAllAnims(int currentTime, int cleartime) {
	for (int i = 0; i < ANIM_NumAnimChannels; i++) {
		Clear(i, currentTime, cleartime);
	}
	ClearAFPose();
}

// Makes slot 0 free for a new animation by moving the older ones down a slot; the oldest falls off
// the end. With three slots holding A, B and C, the result is empty, A, B. The channel number is
// not checked here, so callers do that first.
void kuAnimator::PushAnims(int channelNum, int currentTime, int blendTime) {
	kuAnimBlend* channel = channels[channelNum];
	// An animation with no weight, or one started at this very time, is not worth a slot. It stays
	// in slot 0 and the caller overwrites it, so two starts at the same time do not push older
	// animations out.
	if (channel[0].GetWeight(currentTime) == 0.0f || channel[0].GetStartTime() == currentTime) {
		return;
	}
	// Runs from the last slot down: counting upwards would copy slot 0 into each of the others.
	for (int i = ANIM_NumAnimSlots - 1; i > 0; i--) {
		channel[i] = channel[i - 1];
	}
	channel[0].Reset(modelDef);
	// The animation just moved is cleared over the same blendTime that the caller gives the new
	// one.
	channel[1].Clear(currentTime, blendTime);
	ForceUpdate();
}

// Starts an animation in slot 0 after moving the current one down. An unknown animation number
// returns before the push, so the channel keeps playing what it had. CycleAnim and SetFrame follow
// the same steps.
void kuAnimator::PlayAnim(int channelNum, int animNum, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::PlayAnim : channel out of range");
	}
	if (modelDef == nullptr || modelDef->GetAnim(animNum) == nullptr) {
		return;
	}
	PushAnims(channelNum, currentTime, blendTime);
	channels[channelNum][0].PlayAnim(modelDef, animNum, currentTime, blendTime);
	// ServiceAnims takes TF_ANIMATE off the owner once nothing is animating, so each start has to
	// switch it on again.
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

void kuAnimator::CycleAnim(int channelNum, int animNum, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::CycleAnim : channel out of range");
	}
	if (modelDef == nullptr || modelDef->GetAnim(animNum) == nullptr) {
		return;
	}
	PushAnims(channelNum, currentTime, blendTime);
	channels[channelNum][0].CycleAnim(modelDef, animNum, currentTime, blendTime);
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

void kuAnimator::SetFrame(int channelNum, int animNum, int frame, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::SetFrame : channel out of range");
	}
	if (modelDef == nullptr || modelDef->GetAnim(animNum) == nullptr) {
		return;
	}
	PushAnims(channelNum, currentTime, blendTime);
	channels[channelNum][0].SetFrame(modelDef, animNum, frame, currentTime, blendTime);
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

// Makes one channel play what another plays. If both already hold the same animation with the same
// start and end times, nothing is pushed and the weight alone is adjusted, so repeated calls do
// not fill the slots with copies.
void kuAnimator::SyncAnimChannels(int channelNum, int fromChannelNum, int currentTime, int blendTime) {
	if (channelNum < 0 || channelNum >= ANIM_NumAnimChannels || fromChannelNum < 0 ||
	    fromChannelNum >= ANIM_NumAnimChannels) {
		gameLocal.Error("kuAnimator::SyncToChannel : channel out of range");
	}
	kuAnimBlend& fromBlend = channels[fromChannelNum][0];
	// This reference names slot 0 itself, so it remains valid across the push below, after which
	// it is the slot to fill.
	kuAnimBlend& toBlend = channels[channelNum][0];
	const float weight = fromBlend.GetFinalWeight();
	if (fromBlend.Anim() != toBlend.Anim() || fromBlend.GetStartTime() != toBlend.GetStartTime() ||
	    fromBlend.GetEndTime() != toBlend.GetEndTime()) {
		PushAnims(channelNum, currentTime, blendTime);
		toBlend = fromBlend;
		// The copy brings the source's blend values along. Zeroing them lets the weight in this
		// channel rise from nothing towards the source's final weight.
		toBlend.blendStartValue = 0.0f;
		toBlend.blendEndValue = 0.0f;
	}
	toBlend.SetWeight(weight, currentTime - 1, blendTime);
	// ServiceAnims calls the frame commands of each slot, so with both channels playing the same
	// animation the copy must keep quiet or the commands would run twice.
	toBlend.AllowFrameCommands(false);
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
}

// jointMods stays sorted by joint number.
jointMod_t* kuAnimator::FindOrAddJointMod(jointHandle_t jointnum) {
	// Stops at the first larger joint number, which leaves i at the insertion point. With
	// modifications on joints 2, 5 and 9, asking for 7 stops at index 2 and gives 2, 5, 7, 9.
	// BuildJoints depends on this order, and on there being one entry per joint.
	int i = 0;
	for (; i < jointMods.Num(); i++) {
		if (jointMods[i]->jointnum == jointnum) {
			return jointMods[i];
		}
		if (jointMods[i]->jointnum > jointnum) {
			break;
		}
	}
	jointMod_t* jointMod = new jointMod_t;
	jointMod->jointnum = jointnum;
	jointMod->pos.Zero();
	jointMod->mat.Identity();
	// Both kinds start as none, so setting the position does not touch the axis and the other way
	// round.
	jointMod->transform_pos = JOINTMOD_NONE;
	jointMod->transform_axis = JOINTMOD_NONE;
	try {
		jointMods.Insert(jointMod, i);
	} catch (...) {
		delete jointMod;
		throw;
	}
	return jointMod;
}

// Sets the position half of the joint's modification and keeps its axis half. Passing
// JOINTMOD_NONE turns the position off but leaves the entry in the list; ClearJoint removes it.
void kuAnimator::SetJointPos(jointHandle_t jointnum, jointModTransform_t transform_type, const kuVec3& pos) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || jointnum < 0 || jointnum >= numJoints) {
		return;
	}
	jointMod_t* jointMod = FindOrAddJointMod(jointnum);
	jointMod->pos = pos;
	jointMod->transform_pos = transform_type;
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
	ForceUpdate();
}

void kuAnimator::SetJointAxis(jointHandle_t jointnum, jointModTransform_t transform_type, const kuMat3& mat) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || jointnum < 0 || jointnum >= numJoints) {
		return;
	}
	jointMod_t* jointMod = FindOrAddJointMod(jointnum);
	jointMod->mat = mat;
	jointMod->transform_axis = transform_type;
	if (entity != nullptr) {
		entity->BecomeActive(TF_ANIMATE);
	}
	ForceUpdate();
}

// Removes both halves of a joint's modification. The list is sorted, so the search ends at the
// first larger joint number, and a joint without an entry changes nothing.
void kuAnimator::ClearJoint(jointHandle_t jointnum) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || jointnum < 0 || jointnum >= numJoints) {
		return;
	}
	for (int i = 0; i < jointMods.Num(); i++) {
		if (jointMods[i]->jointnum == jointnum) {
			delete jointMods[i];
			jointMods.RemoveIndex(i);
			ForceUpdate();
			break;
		}
		if (jointMods[i]->jointnum > jointnum) {
			break;
		}
	}
}

void kuAnimator::ClearAllJoints() {
	// Asked before the list is emptied, so an update is forced only if there was something to
	// remove.
	if (jointMods.Num() != 0) {
		ForceUpdate();
	}
	for (jointMod_t* mod : jointMods) {
		delete mod;
	}
	jointMods.Clear();
}

// Begins a new articulated pose: call this, then SetAFPoseJointMod for each driven joint, then
// FinishAFPose. Each round has to start here, because FinishAFPose adds ancestors to AFPoseJoints,
// and without a restart those would count as driven joints.
void kuAnimator::InitAFPose() {
	if (modelDef == nullptr) {
		return;
	}
	const int num = modelDef->NumJoints();
	AFPoseJoints.SetNum(0);
	AFPoseJoints.Resize(num > 0 ? num : 1);
	// Sized by joint number, while AFPoseJoints lists which entries are in use. Entries not set
	// through SetAFPoseJointMod are not read by FinishAFPose.
	AFPoseJointMods.SetNum(num);
	AFPoseJointFrame.SetNum(num);
}

void kuAnimator::SetAFPoseJointMod(jointHandle_t jointNum, AFJointModType_t mod, const kuMat3& axis,
                                   const kuVec3& origin) {
	// joints the definition does not have (or the pose was not sized for) are ignored
	if (modelDef == nullptr || jointNum < 0 || jointNum >= modelDef->NumJoints() || jointNum >= AFPoseJointMods.Num()) {
		return;
	}
	AFPoseJointMods[jointNum].mod = mod;
	AFPoseJointMods[jointNum].axis = axis;
	AFPoseJointMods[jointNum].origin = origin;
	// Binary search for the first entry not below jointNum. In 3, 8, 12 a search for 10 moves lo
	// to 2, and 10 is inserted before 12. A search for 8 ends at index 1 on an equal entry, so a
	// joint set twice is listed once and its newer values win.
	int lo = 0, hi = AFPoseJoints.Num();
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (AFPoseJoints[mid] < jointNum) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	if (lo >= AFPoseJoints.Num() || AFPoseJoints[lo] != jointNum) {
		AFPoseJoints.Insert(jointNum, lo);
	}
}

// Turns the model-space transforms of the driven joints into a complete parent-relative pose. The
// other joints take their local transforms from frame 0 of the animation, so they follow their
// driven parents. The result goes to AFPoseJointFrame, where BlendAFPose and CreateFrame read it.
void kuAnimator::FinishAFPose(int animNum, const kuBounds& bounds, int time) {
	if (modelDef == nullptr) {
		return;
	}
	const kuAnim* anim = modelDef->GetAnim(animNum);
	const int numJointsDef = modelDef->NumJoints();
	// The work arrays below hold MD5_MAX_JOINTS entries, so a larger skeleton must not get past
	// this check.
	if (anim == nullptr || numJointsDef == 0 || numJointsDef > MD5_MAX_JOINTS) {
		return;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim == nullptr) {
		return;
	}
	if (numJointsDef != md5anim->NumJoints()) {
		gameLocal.Warning("Model '%s' has different # of joints than anim '%s'", modelDef->GetModelName(),
		                  md5anim->Name());
		return;
	}
	alignas(16) kuJointQuat jointFrame[MD5_MAX_JOINTS];
	alignas(16) kuJointMat jointMats[MD5_MAX_JOINTS];
	md5anim->GetSingleFrame(0, jointFrame, modelDef->GetChannelJoints(ANIMCHANNEL_ALL),
	                        modelDef->NumJointsOnChannel(ANIMCHANNEL_ALL));
	// CreateFrame's blending is given the same flag, so the root of this pose agrees with that of
	// the animations.
	if (removeOriginOffset) {
		jointFrame[0].t.Zero();
	}
	SIMDProcessor->ConvertJointQuatsToJointMats(jointMats, jointFrame, numJointsDef);
	const int* parents = modelDef->JointParents();

	int i = 0;
	// The root has no parent to be combined with, so it is handled before the loop. The driven
	// list is sorted, so joint 0 can appear nowhere but first.
	if (AFPoseJoints.Num() != 0 && AFPoseJoints[0] == 0) {
		const kuAFPoseJointMod& mod = AFPoseJointMods[0];
		kuMat3 axis = JointAxis(jointMats[0]);
		kuVec3 origin = JointOrigin(jointMats[0]);
		if (mod.mod != AF_JOINTMOD_ORIGIN) {
			axis = mod.axis;
		}
		if (mod.mod != AF_JOINTMOD_AXIS) {
			origin = mod.origin;
		}
		SetJoint(jointMats[0], axis, origin);
		i = 1;
	}
	int first = 1;
	for (; i < AFPoseJoints.Num(); i++) {
		const int j = AFPoseJoints[i];
		// Brings the joints between two driven ones into model space. For driven joints 4 and 7
		// the ranges are 1 to 3, 5 to 6, and 8 to the end. Neighbours such as 4 and 5 leave an
		// empty range, which is skipped. Parents come before their children, so a driven joint's
		// parent is already in model space when it is read.
		if (j - 1 >= first) {
			SIMDProcessor->TransformJoints(jointMats, parents, first, j - 1);
		}
		first = j + 1;
		const kuJointMat& parent = jointMats[parents[j]];
		const kuMat3 parentAxis = JointAxis(parent);
		const kuVec3 parentOrigin = JointOrigin(parent);
		// Joint j has not been transformed yet, so this is still its parent-relative transform,
		// needed for whichever half the modification does not supply.
		const kuMat3 localAxis = JointAxis(jointMats[j]);
		const kuVec3 localOrigin = JointOrigin(jointMats[j]);
		const kuAFPoseJointMod& mod = AFPoseJointMods[j];
		kuMat3 axis;
		kuVec3 origin;
		switch (mod.mod) {
			case AF_JOINTMOD_ORIGIN:
				axis = localAxis * parentAxis;
				origin = mod.origin;
				break;
			case AF_JOINTMOD_BOTH:
				axis = mod.axis;
				origin = mod.origin;
				break;
			default:
				axis = mod.axis;
				origin = localOrigin * parentAxis + parentOrigin;
				break;
		}
		SetJoint(jointMats[j], axis, origin);
	}
	if (first <= numJointsDef - 1) {
		SIMDProcessor->TransformJoints(jointMats, parents, first, numJointsDef - 1);
	}
	if (numJointsDef > 1) {
		// Blending works on parent-relative transforms, so the model-space result is converted
		// back. The root is the same in both spaces and is left out.
		SIMDProcessor->UntransformJoints(jointMats, parents, 1, numJointsDef - 1);
	}
	AFPoseJointFrame.SetNum(numJointsDef);
	SIMDProcessor->ConvertJointMatsToJointQuats(AFPoseJointFrame.Ptr(), jointMats, numJointsDef);

	// the chains from the driven joints up to the root
	bool marked[MD5_MAX_JOINTS] = {};
	for (int joint : AFPoseJoints) {
		// A driven joint's new local transform is right only under the parents it was computed
		// against, so its ancestors must be blended from this pose too. If joint 7 hangs on 4 and
		// 4 on 0, all three are marked. Meeting a marked joint ends the walk, as the rest of its
		// chain is done.
		for (int k = joint; k >= 0 && !marked[k]; k = parents[k]) {
			marked[k] = true;
		}
	}
	AFPoseJoints.SetNum(0);
	// Rebuilding the list by joint number keeps it sorted and free of duplicates.
	for (int k = 0; k < numJointsDef; k++) {
		if (marked[k]) {
			AFPoseJoints.Append(k);
		}
	}
	AFPoseBounds = bounds;
	AFPoseTime = time;
	ForceUpdate();
}

// Blends the finished pose into blendFrame at the listed joints alone, leaving the others as the
// channels set them. An empty AFPoseJoints means there is no pose, and the false result tells
// CreateFrame so.
bool kuAnimator::BlendAFPose(kuJointQuat* blendFrame) const {
	if (AFPoseJoints.Num() == 0) {
		return false;
	}
	SIMDProcessor->BlendJoints(blendFrame, AFPoseJointFrame.Ptr(), AFPoseBlendWeight, AFPoseJoints.Ptr(),
	                           AFPoseJoints.Num());
	return true;
}

void kuAnimator::ClearAFPose() {
	if (AFPoseJoints.Num() != 0) {
		ForceUpdate();
	}
	AFPoseBlendWeight = 1.0f;
	// Emptying this list is what ends the pose. AFPoseJointFrame keeps its old contents, which are
	// not read while the list is empty.
	AFPoseJoints.SetNum(0);
	AFPoseBounds.Clear();
	AFPoseTime = 0;
}

void kuAnimator::ServiceAnims(int fromtime, int totime) {
	if (modelDef == nullptr) {
		return;
	}
	if (modelDef->ModelHandle() != nullptr) {
		for (auto& channel : channels) {
			for (kuAnimBlend& slot : channel) {
				slot.CallFrameCommands(entity, fromtime, totime);
			}
		}
	}
	if (!IsAnimating(totime)) {
		// Asks for one more build after the last animation ends. Without it FrameStillStands would
		// see finished slots and the joints would stay at the frame before the final one.
		// CreateFrame resets it.
		stoppedAnimatingUpdate = true;
		if (entity != nullptr) {
			entity->BecomeInactive(TF_ANIMATE);
			// The owner stops animating but still gets a visual update, through which the final
			// pose can be shown.
			entity->BecomeActive(TF_VISUALS);
		}
	}
}

bool kuAnimator::IsAnimating(int currentTime) const {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr) {
		return false;
	}
	if (AFPoseCurrent(currentTime)) {
		return true;
	}
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			if (!slot.IsDone(currentTime)) {
				return true;
			}
		}
	}
	return false;
}

bool kuAnimator::FrameHasChanged(int currentTime) const {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr) {
		return false;
	}
	if (AFPoseCurrent(currentTime)) {
		return true;
	}
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			if (slot.FrameHasChanged(currentTime)) {
				return true;
			}
		}
	}
	// A forced update counts as a change only while something is animating; on a figure at rest it
	// does not make this true.
	return forceUpdate && IsAnimating(currentTime);
}

// Tells CreateFrame that the joints it already has will do: either they were built for this very
// time, or a frame exists, no final update is pending, no current pose drives the figure and each
// slot is done.
bool kuAnimator::FrameStillStands(int currentTime) const {
	if (lastTransformTime == currentTime) {
		return true;
	}
	if (lastTransformTime == -1 || stoppedAnimatingUpdate || AFPoseCurrent(currentTime)) {
		return false;
	}
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			if (!slot.IsDone(currentTime)) {
				return false;
			}
		}
	}
	return true;
}

bool kuAnimator::BlendChannels(int currentTime, int num, kuJointQuat* jointFrame, bool debugInfo) {
	const kuRenderModel* model = modelDef->ModelHandle();
	bool hasAnim = false;
	// BlendAnim adds to this weight. The newest slot goes first and the older ones share what is
	// left, so the loop stops when the weight reaches 1.
	float baseBlend = 0.0f;
	for (kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		if (slot.BlendAnim(currentTime, ANIMCHANNEL_ALL, num, jointFrame, baseBlend, removeOriginOffset, false,
		                   debugInfo)) {
			hasAnim = true;
			if (baseBlend >= 1.0f) {
				break;
			}
		}
	}
	// The whole-body channel comes first, and the part channels get what it left over. With
	// baseBlend at 0.4, each part channel starts from 0.4 in its own copy and fills the remaining
	// 0.6 for its joints. At 1 they are skipped.
	if (baseBlend < 1.0f) {
		for (int c = ANIMCHANNEL_TORSO; c <= ANIMCHANNEL_HEAD; c++) {
			if (modelDef->NumJointsOnChannel(c) == 0) {
				continue;
			}
			float blendWeight = baseBlend;
			for (kuAnimBlend& slot : channels[c]) {
				if (slot.BlendAnim(currentTime, c, num, jointFrame, blendWeight, removeOriginOffset, false,
				                   debugInfo)) {
					hasAnim = true;
					if (blendWeight >= 1.0f) {
						break;
					}
				}
			}
			if (debugInfo && AFPoseJoints.Num() == 0 && blendWeight == 0.0f) {
				gameLocal.Printf("%d: %s using default pose in model '%s'\n", currentTime, channelNames[c],
				                 model->Name());
			}
		}
	}
	// Eyelids are blended last and even when the whole-body channel has full weight. This call
	// passes true where the others pass false, and the weight is tested after BlendAnim, so the
	// newest slot gets its turn in any case.
	if (modelDef->NumJointsOnChannel(ANIMCHANNEL_EYELIDS) != 0) {
		float blendWeight = baseBlend;
		for (kuAnimBlend& slot : channels[ANIMCHANNEL_EYELIDS]) {
			if (slot.BlendAnim(currentTime, ANIMCHANNEL_EYELIDS, num, jointFrame, blendWeight, removeOriginOffset, true,
			                   debugInfo)) {
				hasAnim = true;
				if (blendWeight >= 1.0f) {
					break;
				}
			}
		}
	}
	return hasAnim;
}

// Turns the blended parent-relative frame into model-space matrices in joints, applying the
// modifications on the way down the hierarchy so that children inherit them. It needs jointMods
// sorted and room for num matrices in joints.
void kuAnimator::BuildJoints(const kuJointQuat* jointFrame, int num) {
	SIMDProcessor->ConvertJointQuatsToJointMats(joints, jointFrame, num);
	const int* parents = modelDef->JointParents();

	int i = 0;
	if (jointMods.Num() != 0 && jointMods[0]->jointnum == 0) {
		const jointMod_t* mod = jointMods[0];
		kuMat3 axis = JointAxis(joints[0]);
		kuVec3 origin = JointOrigin(joints[0]);
		ModifyRoot(*mod, axis, origin);
		SetJoint(joints[0], axis, origin);
		i = 1;
	}
	// Added after the root's modification, so it also applies to an overridden origin, and before
	// the children are transformed, so that they move with the root.
	joints[0].mat[3] += modelDef->GetVisualOffset().x;
	joints[0].mat[7] += modelDef->GetVisualOffset().y;
	joints[0].mat[11] += modelDef->GetVisualOffset().z;

	int first = 1;
	for (; i < jointMods.Num(); i++) {
		const jointMod_t* mod = jointMods[i];
		const int j = mod->jointnum;
		// The list is sorted, so the entries that follow are out of range as well.
		if (j >= num) {
			break;
		}
		// Transforms the unmodified joints in between, range by range, as FinishAFPose does. This
		// joint's parent is then in model space while the joint itself is still parent-relative,
		// which is what ModifyChild expects.
		if (j - 1 >= first) {
			SIMDProcessor->TransformJoints(joints, parents, first, j - 1);
		}
		first = j + 1;
		const kuMat3 parentAxis = JointAxis(joints[parents[j]]);
		const kuVec3 parentOrigin = JointOrigin(joints[parents[j]]);
		const kuMat3 localAxis = JointAxis(joints[j]);
		const kuVec3 localOrigin = JointOrigin(joints[j]);
		kuMat3 axis;
		kuVec3 origin;
		ModifyChild(*mod, parentAxis, parentOrigin, localAxis, localOrigin, axis, origin);
		SetJoint(joints[j], axis, origin);
	}
	if (first <= num - 1) {
		SIMDProcessor->TransformJoints(joints, parents, first, num - 1);
	}
}

// Builds the joints for currentTime: a starting pose, the channels blended over it, then the
// articulated pose, then the joint modifications. False means the joints were not rebuilt, either
// because they still stand or because there was nothing to build from.
bool kuAnimator::CreateFrame(int currentTime, bool force) {
	const kuRenderModel* model = modelDef != nullptr ? modelDef->ModelHandle() : nullptr;
	if (model == nullptr || joints == nullptr) {
		return false;
	}
	if (!force && r_showSkelAnimator.GetInteger() == 0 && FrameStillStands(currentTime)) {
		return false;
	}
	// Recorded before the checks below, so a second unforced call for the same time returns early
	// even if this one builds nothing.
	lastTransformTime = currentTime;
	stoppedAnimatingUpdate = false;

	const bool debugInfo =
	    (entity != nullptr && entity->entityNumber == g_debugAnim.GetInteger()) || g_debugAnim.GetInteger() == -2;
	if (debugInfo) {
		gameLocal.Printf("---------------\n%d: entity '%s':\n", currentTime,
		                 entity != nullptr ? entity->GetName() : "");
		gameLocal.Printf("model '%s':\n", model->Name());
	}

	const int num = modelDef->NumJoints();
	if (num <= 0 || num > MD5_MAX_JOINTS || num > numJoints) {
		return false;
	}
	// Joints that no animation covers keep this starting pose. With an articulated pose present
	// they take its transforms, and otherwise the model's default ones.
	const kuJointQuat* defaultPose = AFPoseJoints.Num() != 0 ? AFPoseJointFrame.Ptr() : model->GetDefaultPose();
	if (defaultPose == nullptr) {
		return false;
	}
	alignas(16) kuJointQuat jointFrame[MD5_MAX_JOINTS];
	SIMDProcessor->Memcpy(jointFrame, defaultPose, num * static_cast<int>(sizeof(kuJointQuat)));

	const bool hasAnim = BlendChannels(currentTime, num, jointFrame, debugInfo);
	// BlendAFPose stands first so that it runs whether or not an animation was blended. With no
	// pose, animation or modification, the joints keep their earlier contents.
	if (!BlendAFPose(jointFrame) && !hasAnim && jointMods.Num() == 0) {
		return false;
	}

	BuildJoints(jointFrame, num);
	if (num & 1) {
		// Keeps the spare matrix after an odd count equal to the last joint. The joints array
		// therefore has to be allocated with an even number of entries.
		joints[num] = joints[num - 1];
	}
	return true;
}

bool kuAnimator::GetJointTransform(jointHandle_t jointHandle, int currentTime, kuVec3& offset, kuMat3& axis) {
	if (modelDef == nullptr || jointHandle < 0 || jointHandle >= modelDef->NumJoints() || jointHandle >= numJoints) {
		return false;
	}
	// The result is ignored on purpose: false also covers joints that are still current, and the
	// matrices are read either way.
	CreateFrame(currentTime, false);
	offset = JointOrigin(joints[jointHandle]);
	axis = JointAxis(joints[jointHandle]);
	return true;
}

// Gives the transform relative to the parent by undoing the parent's part of the model-space one.
// The first call also brings the parent's matrix up to date. Joint 0 keeps its model-space values.
bool kuAnimator::GetJointLocalTransform(jointHandle_t jointHandle, int currentTime, kuVec3& offset, kuMat3& axis) {
	if (!GetJointTransform(jointHandle, currentTime, offset, axis)) {
		return false;
	}
	if (jointHandle > 0) {
		const int parent = modelDef->JointParents()[jointHandle];
		const kuMat3 parentAxis = JointAxis(joints[parent]);
		const kuVec3 parentOrigin = JointOrigin(joints[parent]);
		// For a pure rotation the transpose is the inverse. With an unrotated parent at (10,0,0),
		// a joint at (12,0,5) gets the offset (2,0,5).
		const kuMat3 inverse = parentAxis.Transpose();
		axis = axis * inverse;
		offset = (offset - parentOrigin) * inverse;
	}
	return true;
}

jointHandle_t kuAnimator::GetJointHandle(const char* name) const {
	const kuRenderModel* model = ModelHandle();
	return model != nullptr ? model->GetJointHandle(name) : -1;
}

const char* kuAnimator::GetJointName(jointHandle_t handle) const {
	const kuRenderModel* model = ModelHandle();
	return model != nullptr ? model->GetJointName(handle) : "";
}

int kuAnimator::GetChannelForJoint(jointHandle_t joint) const {
	if (modelDef == nullptr) {
		gameLocal.Error("kuAnimator::GetChannelForJoint: NULL model");
	}
	if (joint < 0 || joint >= numJoints) {
		gameLocal.Error("kuAnimator::GetChannelForJoint: invalid joint num (%d)", joint);
	}
	return modelDef->GetJoint(joint)->channel;
}

jointHandle_t kuAnimator::GetFirstChild(const char* name) const {
	return GetFirstChild(GetJointHandle(name));
}

// Finds the first joint in the definition's order whose parent is jointnum. A joint without
// children returns itself, so callers detect a leaf by comparing the result with what they passed.
jointHandle_t kuAnimator::GetFirstChild(jointHandle_t jointnum) const {
	if (modelDef == nullptr) {
		return -1;
	}
	const kuList<modelDefJoint_t>& list = modelDef->Joints();
	for (const modelDefJoint_t& joint : list) {
		if (joint.parentNum == jointnum) {
			return joint.jointHandle;
		}
	}
	return jointnum;
}

// Blends the root's position from the animations without building a frame. Joint modifications and
// the articulated pose are therefore not part of the result.
void kuAnimator::GetOrigin(int currentTime, kuVec3& pos) const {
	pos.Zero();
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || modelDef->NumJoints() == 0) {
		return;
	}
	float weight = 0.0f;
	for (const kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		slot.BlendOrigin(currentTime, pos, weight, removeOriginOffset);
	}
	const int rootChannel = modelDef->GetJoint(0)->channel;
	// If the root belongs to the whole-body channel, its slots were blended above and must not be
	// counted twice.
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kuAnimBlend& slot : channels[rootChannel]) {
			slot.BlendOrigin(currentTime, pos, weight, removeOriginOffset);
		}
	}
	// Matches the offset that BuildJoints adds to the root.
	pos += modelDef->GetVisualOffset();
}

// Blends the movement between two times, using the whole-body channel and then the root's own, as
// GetOrigin does. Equal times give zero.
void kuAnimator::GetDelta(int fromtime, int totime, kuVec3& delta) const {
	delta.Zero();
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || fromtime == totime || modelDef->NumJoints() == 0) {
		return;
	}
	float weight = 0.0f;
	for (const kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		slot.BlendDelta(fromtime, totime, delta, weight);
	}
	const int rootChannel = modelDef->GetJoint(0)->channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kuAnimBlend& slot : channels[rootChannel]) {
			slot.BlendDelta(fromtime, totime, delta, weight);
		}
	}
}

bool kuAnimator::GetDeltaRotation(int fromtime, int totime, kuMat3& delta) const {
	delta.Identity();
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr || fromtime == totime || modelDef->NumJoints() == 0) {
		return false;
	}
	// Starts from the identity rotation; the slots blend into q while weight records whether any
	// of them contributed.
	kuQuat q(0.0f, 0.0f, 0.0f, 1.0f);
	float weight = 0.0f;
	for (const kuAnimBlend& slot : channels[ANIMCHANNEL_ALL]) {
		slot.BlendDeltaRotation(fromtime, totime, q, weight);
	}
	const int rootChannel = modelDef->GetJoint(0)->channel;
	if (rootChannel != ANIMCHANNEL_ALL) {
		for (const kuAnimBlend& slot : channels[rootChannel]) {
			slot.BlendDeltaRotation(fromtime, totime, q, weight);
		}
	}
	if (weight > 0.0f) {
		delta = q.ToMat3();
		return true;
	}
	return false;
}

// Joins the bounds of the articulated pose and of the slots that supply some. A success is
// remembered in frameBounds, so a figure that no longer has a source of bounds keeps its last
// ones.
bool kuAnimator::GetBounds(int currentTime, kuBounds& bounds) {
	if (modelDef == nullptr || modelDef->ModelHandle() == nullptr) {
		return false;
	}
	int count = 0;
	if (AFPoseJoints.Num() != 0) {
		bounds = AFPoseBounds;
		count = 1;
	} else {
		bounds.Clear();
	}
	for (const auto& channel : channels) {
		for (const kuAnimBlend& slot : channel) {
			if (slot.AddBounds(currentTime, bounds, removeOriginOffset)) {
				count++;
			}
		}
	}
	if (count == 0) {
		// The remembered bounds were stored after the visual offset was added, so they are
		// returned as they are; translating them again would shift them twice.
		if (!frameBounds.IsCleared()) {
			bounds = frameBounds;
			return true;
		}
		// With nothing remembered either, the caller gets zeroed bounds and false.
		bounds.Zero();
		return false;
	}
	bounds.TranslateSelf(modelDef->GetVisualOffset());
	if (g_debugBounds.GetBool()) {
		const float x = bounds[1].x - bounds[0].x, y = bounds[1].y - bounds[0].y;
		if (x > 2048.0f || y > 2048.0f) {
			if (entity != nullptr) {
				gameLocal.Warning("big frameBounds on entity '%s' with model '%s': %f,%f", entity->GetName(),
				                  modelDef->ModelHandle()->Name(), x, y);
			} else {
				gameLocal.Warning("big frameBounds on model '%s': %f,%f", modelDef->ModelHandle()->Name(), x, y);
			}
		}
	}
	frameBounds = bounds;
	return true;
}
