// The animation services of the editing interface: models, offsets and animations of entity definitions, and a
// skeleton posed at any time of one animation without an animator.

#include <cstring>

#include "framework/decls/DeclManager.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/anim/Anim.h"
#include "game/anim/Anim_Blend.h"
#include "kulib/Dict.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Simd.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Answers lookups about the models and animations named by entity definitions, and builds posed
// skeletons and meshes from them. The entity lookups go from a class name or dictionary through
// its "model" key to a model definition, and from there to a render model, an offset or an
// animation; a missing link gives null, 0, an empty string or a zero offset. ANIM_CreateAnimFrame
// fills a caller's joint buffer, and ANIM_CreateMeshForAnim allocates such a buffer, has it posed
// and turns it into a model instance.
const kuDeclModelDef* FindModelDef(const char* name) {
	return static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, name, false));
}

const kuDict* FindEntityDef(const char* classname) {
	return gameLocal.FindEntityDefDict(classname, false);
}

void SetJointIdentity(kuJointMat& j, const kuVec3& origin) {
	// The matrix is three rows of four floats, so 0, 5 and 10 are the diagonal and 3, 7 and 11 the
	// translation.
	for (int k = 0; k < 12; k++) {
		j.mat[k] = (k % 5 == 0) ? 1.0f : 0.0f;
	}
	j.mat[3] = origin.x;
	j.mat[7] = origin.y;
	j.mat[11] = origin.z;
}

}  // namespace

const kuDeclModelDef* ANIM_GetModelDefFromEntityDef(const kuDict* args) {
	const kuDeclModelDef* modelDef = FindModelDef(args->GetString("model"));
	return modelDef != nullptr && modelDef->ModelHandle() != nullptr ? modelDef : nullptr;
}

kuRenderModel* kuGameEdit::ANIM_GetModelFromEntityDef(const char* classname) {
	const kuDict* args = FindEntityDef(classname);
	return args != nullptr ? ANIM_GetModelFromEntityDef(args) : nullptr;
}

const kuVec3& kuGameEdit::ANIM_GetModelOffsetFromEntityDef(const char* classname) {
	const kuDict* args = FindEntityDef(classname);
	if (args == nullptr) {
		return vec3_origin;
	}
	const kuDeclModelDef* modelDef = ANIM_GetModelDefFromEntityDef(args);
	return modelDef != nullptr ? modelDef->GetVisualOffset() : vec3_origin;
}

kuRenderModel* kuGameEdit::ANIM_GetModelFromEntityDef(const kuDict* args) {
	const char* name = args->GetString("model");
	const kuDeclModelDef* modelDef = FindModelDef(name);
	kuRenderModel* model = modelDef != nullptr ? modelDef->ModelHandle() : nullptr;
	if (model == nullptr) {
		model = renderModelManager->FindModel(name);
	}
	// A defaulted model is reported as null here, while ANIM_GetModelFromName leaves that test to
	// its caller.
	return model != nullptr && !model->IsDefaultModel() ? model : nullptr;
}

kuRenderModel* kuGameEdit::ANIM_GetModelFromName(const char* modelName) {
	const kuDeclModelDef* modelDef = FindModelDef(modelName);
	if (modelDef != nullptr && modelDef->ModelHandle() != nullptr) {
		return modelDef->ModelHandle();
	}
	return renderModelManager->FindModel(modelName);
}

kuMD5Anim* kuGameEdit::ANIM_GetAnimFromEntityDef(const char* classname, const char* animname) {
	const kuDict* args = FindEntityDef(classname);
	if (args == nullptr) {
		return nullptr;
	}
	const kuDeclModelDef* modelDef = FindModelDef(args->GetString("model"));
	if (modelDef == nullptr) {
		return nullptr;
	}
	const kuAnim* anim = modelDef->GetAnim(modelDef->GetAnim(animname));
	// the library owns its animations; callers only read them
	return anim != nullptr ? const_cast<kuMD5Anim*>(anim->MD5Anim(0)) : nullptr;
}

int kuGameEdit::ANIM_GetNumAnimsFromEntityDef(const kuDict* args) {
	const kuDeclModelDef* modelDef = FindModelDef(args->GetString("model"));
	return modelDef != nullptr ? modelDef->NumAnims() : 0;
}

const char* kuGameEdit::ANIM_GetAnimNameFromEntityDef(const kuDict* args, int animNum) {
	const kuDeclModelDef* modelDef = FindModelDef(args->GetString("model"));
	const kuAnim* anim = modelDef != nullptr ? modelDef->GetAnim(animNum) : nullptr;
	return anim != nullptr ? anim->FullName() : "";
}

kuMD5Anim* kuGameEdit::ANIM_GetAnim(const char* fileName) {
	return animationLib.GetAnim(fileName);
}

int kuGameEdit::ANIM_GetLength(const kuMD5Anim* anim) {
	return anim != nullptr ? anim->Length() : 0;
}

int kuGameEdit::ANIM_GetNumFrames(const kuMD5Anim* anim) {
	return anim != nullptr ? anim->NumFrames() : 0;
}

// Works in two stages: the animation gives joints relative to their parents, then a pass along the
// joint list multiplies them by their parents into model space. Without a usable model or
// animation it returns with the buffer untouched, so a caller that needs defined contents must
// fill it beforehand.
void kuGameEdit::ANIM_CreateAnimFrame(const kuRenderModel* model, const kuMD5Anim* anim, int numJoints,
                                      kuJointMat* joints, int time, const kuVec3& offset, bool remove_origin_offset) {
	if (model == nullptr || model->IsDefaultModel() || anim == nullptr) {
		return;
	}
	if (numJoints != model->NumJoints()) {
		gameLocal.Error("ANIM_CreateAnimFrame: different # of joints in renderEntity_t than in model (%s)",
		                model->Name());
	}
	if (model->NumJoints() == 0) {
		return;
	}
	if (joints == nullptr) {
		gameLocal.Error("ANIM_CreateAnimFrame: NULL joint frame pointer on model (%s)", model->Name());
	}
	if (numJoints != anim->NumJoints()) {
		gameLocal.Warning("Model '%s' has different # of joints than anim '%s'", model->Name(), anim->Name());
		// Model and animation cannot be matched joint by joint, so the skeleton collapses onto
		// offset without rotation instead of taking a wrong pose.
		for (int i = 0; i < numJoints; i++) {
			SetJointIdentity(joints[i], offset);
		}
		return;
	}
	// the pose buffer lives on the stack, so its size is the format's joint limit
	if (numJoints > MD5_MAX_JOINTS) {
		gameLocal.Error("ANIM_CreateAnimFrame: %d joints on model (%s), at most %d", numJoints, model->Name(),
		                MD5_MAX_JOINTS);
	}

	int index[MD5_MAX_JOINTS];
	alignas(16) kuJointQuat pose[MD5_MAX_JOINTS];
	for (int i = 0; i < numJoints; i++) {
		index[i] = i;
	}
	frameBlend_t frame;
	anim->ConvertTimeToFrame(time, 1, frame);
	anim->GetInterpolatedFrame(frame, pose, index, numJoints);
	SIMDProcessor->ConvertJointQuatsToJointMats(joints, pose, numJoints);

	// Joint 0 is moved before the parent pass, so its descendants inherit the shift. With an
	// animated root at (10, 0, 40) and an offset of (0, 0, 2), removal gives (0, 0, 2) and the
	// other branch (10, 0, 42). The root's rotation stays in both cases.
	if (remove_origin_offset) {
		joints[0].mat[3] = offset.x;
		joints[0].mat[7] = offset.y;
		joints[0].mat[11] = offset.z;
	} else {
		joints[0].mat[3] += offset.x;
		joints[0].mat[7] += offset.y;
		joints[0].mat[11] += offset.z;
	}

	// parents precede their children in the model's joint list
	const kuMD5Joint* md5joints = model->GetJoints();
	int parents[MD5_MAX_JOINTS];
	for (int i = 0; i < numJoints; i++) {
		parents[i] = md5joints[i].parent != nullptr ? static_cast<int>(md5joints[i].parent - md5joints) : -1;
	}
	for (int i = 1; i < numJoints; i++) {
		// A joint can be multiplied once its parent is in model space, hence the ascending walk
		// and the test for a lower parent index. A joint that fails the test keeps its matrix.
		if (parents[i] >= 0 && parents[i] < i) {
			SIMDProcessor->TransformJoints(joints, parents, i, i);
		}
	}
}

kuRenderModel* kuGameEdit::ANIM_CreateMeshForAnim(kuRenderModel* model, const char* classname, const char* animname,
                                                  int frame, bool remove_origin_offset) {
	if (model == nullptr || model->IsDefaultModel()) {
		return nullptr;
	}
	const kuDict* args = FindEntityDef(classname);
	if (args == nullptr) {
		return nullptr;
	}

	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.bounds.Clear();

	const kuMD5Anim* md5anim = nullptr;
	kuVec3 offset(0.0f, 0.0f, 0.0f);
	const kuDeclModelDef* modelDef = ANIM_GetModelDefFromEntityDef(args);
	if (modelDef != nullptr) {
		const kuAnim* anim = modelDef->GetAnim(modelDef->GetAnim(animname));
		// With a model definition an unknown animation ends the call; the file lookup below is not
		// tried.
		if (anim == nullptr) {
			return nullptr;
		}
		md5anim = anim->MD5Anim(0);
		ent.customSkin = modelDef->GetDefaultSkin();
		offset = modelDef->GetVisualOffset();
	} else {
		kuStr filename = animname;
		kuStr ext;
		filename.ExtractFileExtension(ext);
		// A name with an extension is taken as a file name. Without one, "walk" is looked up under
		// the entity's key "anim walk".
		if (ext.Length() == 0) {
			filename = args->GetString(va("anim %s", animname));
		}
		md5anim = animationLib.GetAnim(filename.c_str());
	}
	if (md5anim == nullptr) {
		return nullptr;
	}

	const char* skin = args->GetString("skin");
	// This runs after the definition's default skin was set, so the entity's own "skin" key wins.
	if (skin[0] != '\0') {
		ent.customSkin = declManager->FindSkin(skin);
	}

	ent.jointCount = model->NumJoints();
	// The count is rounded up to even, with a minimum of two: 5 joints get 6 matrices, 0 joints
	// get 2. For an odd count the spare one receives a copy of the last joint.
	const int allocated = (ent.jointCount + 1) & ~1;
	ent.jointMats =
	    static_cast<kuJointMat*>(Mem_Alloc16((allocated > 2 ? allocated : 2) * sizeof(kuJointMat), TAG_KULIB));
	// Frames become milliseconds at 24 a second: frame 12 is 500, and frame 1 is 41 by integer
	// division.
	gameEdit->ANIM_CreateAnimFrame(model, md5anim, ent.jointCount, ent.jointMats, frame * 1000 / 24, offset,
	                               remove_origin_offset);
	if (ent.jointCount & 1) {
		ent.jointMats[ent.jointCount] = ent.jointMats[ent.jointCount - 1];
	}
	ent.hModel = model;
	kuRenderModel* newModel = model->InstantiateDynamicModel(&ent, nullptr, nullptr);
	// The instance must not keep a pointer to the joints, because they are freed here before it is
	// returned.
	Mem_Free16(ent.jointMats);
	return newModel;
}
