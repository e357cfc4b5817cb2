// The editing interface's services for an articulated-figure editor: a figure
// spawned in front of the player, entities reloaded after their declaration
// changed or was thrown back, and a mesh posed by a map entity's body keys.

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/decls/DeclAF.h"
#include "framework/decls/DeclManager.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/JointMat.h"
#include "game/player/Player.h"
#include "kulib/Dict.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/models/Model.h"
#include "renderer/world/RenderWorld.h"

namespace {

// What the declaration's joint lookups need of the mesh being built.
struct jointTransformData_t {
	const renderEntity_s* ent;
	const kuMD5Joint* joints;
};

// A name of its own: the figure's loader has a lookup of the same name and signature.
namespace mesh {
bool GetJointTransform(void* model, const kuJointMat* frame, const char* jointName, kuVec3& origin, kuMat3& axis) {
	// model must point to a jointTransformData_t, and frame must hold at least jointCount matrices
	// in the order of the mesh's joints, since one index serves both arrays.
	const jointTransformData_t* data = static_cast<const jointTransformData_t*>(model);
	for (int i = 0; i < data->ent->jointCount; i++) {
		// Names compare without regard to case, and the first match wins.
		if (data->joints[i].name.Icmp(jointName) == 0) {
			origin = JointOrigin(frame[i]);
			axis = JointAxis(frame[i]);
			return true;
		}
	}
	// An unknown joint leaves origin and axis as the caller had them, so the result has to be
	// tested.
	return false;
}
}  // namespace mesh

// Writes the transpose: a row of axis becomes a column of the 3x4 matrix, with the origin in the
// fourth column. For example axis[1][2] lands in mat[9].
void SetJoint(kuJointMat& j, const kuMat3& axis, const kuVec3& origin) {
	for (int row = 0; row < 3; row++) {
		for (int c = 0; c < 3; c++) {
			j.mat[row * 4 + c] = axis[c][row];
		}
	}
	j.mat[3] = origin.x;
	j.mat[7] = origin.y;
	j.mat[11] = origin.z;
}

// The figure entities whose figure is the named one.
template <class F>
void ForFigureEntities(const char* name, F&& call) {
	// The next entity is read from ent after the call, so a callback must not delete the entity it
	// is given.
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuAFEntity_Base::Type)) {
			kuAFEntity_Base* figure = static_cast<kuAFEntity_Base*>(ent);
			if (kuStr::Icmp(name, figure->GetAFName()) == 0) {
				call(figure);
			}
		}
	}
}

// A bone has its direction given by its two end points instead of angles. Its third row runs from
// v1 to v2, the first is horizontal and at right angles to it, and the second completes the frame.
// From (0,0,0) to (10,0,0) the rows are (0,1,0), (0,0,1) and (1,0,0).
kuMat3 DeclaredBodyAxis(const kuDeclAF_Body& body) {
	if (body.modelType != TRMSHAPE_BONE) {
		return body.angles.ToMat3();
	}
	kuMat3 axis;
	axis[2] = body.v2.ToVec3() - body.v1.ToVec3();
	axis[2].Normalize();
	const kuVec3& z = axis[2];
	if (z.x != 0.0f || z.y != 0.0f) {
		axis[0].Set(-z.y, z.x, 0.0f);
		axis[0].Normalize();
	} else {
		// A vertical bone has no horizontal part to build the first row from, so the x axis stands
		// in.
		axis[0].Set(1.0f, 0.0f, 0.0f);
	}
	axis[1] = axis[2].Cross(axis[0]);
	return axis;
}

}  // namespace

bool kuGameEdit::AF_SpawnEntity(const char* fileName) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || !gameLocal.CheatsOk(false)) {
		return false;
	}
	const kuDeclAF* af = static_cast<const kuDeclAF*>(declManager->FindType(DECL_AF, fileName));
	if (af == nullptr) {
		return false;
	}

	const float yaw = player->viewAngles.yaw;
	kuDict args;
	args.Set("angle", va("%f", yaw + 180.0f));
	// The figure stands 80 units ahead along the view's yaw, with pitch left out, and one unit up.
	// A player at the origin with yaw 90 gets it at (0,80,1), turned to 270 so that it faces him.
	const kuVec3 org =
	    player->GetPhysics()->GetOrigin() + kuAngles(0.0f, yaw, 0.0f).ToForward() * 80.0f + kuVec3(0.0f, 0.0f, 1.0f);
	args.Set("origin", org.ToString(2));
	args.Set("spawnclass", "kuAFEntity_Generic");
	// A declaration that names no model falls back to the figure's own name as the model.
	args.Set("model", af->model.Length() > 0 ? af->model.c_str() : fileName);
	if (af->skin.Length() > 0) {
		args.Set("skin", af->skin.c_str());
	}
	args.Set("articulatedFigure", fileName);
	args.Set("nodrop", "1");

	kuEntity* ent = gameLocal.SpawnEntityType(kuAFEntity_Generic::Type, &args);
	if (ent == nullptr) {
		return false;
	}
	kuAFEntity_Generic* figure = static_cast<kuAFEntity_Generic*>(ent);
	figure->BecomeActive(TF_THINK);
	figure->flags.forcePhysicsUpdate = true;
	figure->KeepRunningPhysics();
	player->dragEntity.SetSelected(figure);
	return true;
}

void kuGameEdit::AF_UpdateEntities(const char* fileName) {
	kuStr name = fileName;
	// The entities hold the figure's name without an extension, so one passed in would match none
	// of them.
	name.StripFileExtension();
	ForFigureEntities(name.c_str(), [](kuAFEntity_Base* figure) {
		figure->LoadAF();
		// LoadAF comes first, so that the figure put to rest is the newly loaded one.
		figure->GetAFPhysics()->PutToRest();
	});
}

void kuGameEdit::AF_UndoChanges() {
	const int num = declManager->GetNumDecls(DECL_AF);
	for (int i = 0; i < num; i++) {
		const kuDeclAF* decl = static_cast<const kuDeclAF*>(declManager->DeclByIndex(DECL_AF, i, false));
		if (decl == nullptr || !decl->modified) {
			continue;
		}
		// The name is copied because the declaration it comes from is invalidated next and the
		// name is still needed for two lookups.
		const kuStr name = decl->GetName();
		const_cast<kuDeclAF*>(decl)->Invalidate();
		// Looked up again before the entities reload, so that their LoadAF does not meet the
		// declaration in its invalidated state.
		declManager->FindType(DECL_AF, name.c_str());
		ForFigureEntities(name.c_str(), [](kuAFEntity_Base* figure) { figure->LoadAF(); });
	}
}

// Poses the model in its af_pose, lets the declaration resolve against that pose, reads the "body
// " keys, then rebuilds the joints from parent to child and instantiates the mesh. The body on
// joint "origin" moves the whole mesh through meshOrigin and meshAxis; other bodies bend single
// joints. Returns null when the figure, the model or the pose is missing.
kuRenderModel* kuGameEdit::AF_CreateMesh(const kuDict& args, kuVec3& meshOrigin, kuMat3& meshAxis, bool& poseIsSet) {
	// Set before the first early return, so the caller has a zero origin and an identity axis even
	// on failure.
	poseIsSet = false;
	meshOrigin.Zero();
	meshAxis.Identity();

	const kuDict* def = gameLocal.FindEntityDefDict(args.GetString("classname"));
	const auto keyOf = [&](const char* key) {
		const char* value = args.GetString(key);
		// The map entity's own value wins over its entity definition. An empty value counts as
		// missing, and without a definition it is returned as it is.
		return value[0] != '\0' || def == nullptr ? value : def->GetString(key);
	};

	const kuDeclAF* af = static_cast<const kuDeclAF*>(declManager->FindType(DECL_AF, keyOf("articulatedFigure")));
	if (af == nullptr) {
		return nullptr;
	}
	const kuDeclModelDef* modelDef =
	    static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, keyOf("model"), false));
	if (modelDef == nullptr) {
		return nullptr;
	}
	kuRenderModel* model = modelDef->ModelHandle();
	if (model != nullptr && !model->IsLoaded()) {
		model->LoadModel();
	}
	if (model == nullptr || model->IsDefaultModel()) {
		return nullptr;
	}
	const kuAnim* pose = modelDef->GetAnim(modelDef->GetAnim("af_pose"));
	const kuMD5Anim* md5 = pose != nullptr ? pose->MD5Anim(0) : nullptr;
	if (md5 == nullptr) {
		return nullptr;
	}

	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.customSkin = modelDef->GetDefaultSkin();
	// Zeroed bounds would be a point at the origin; Clear makes them empty.
	ent.bounds.Clear();
	ent.jointCount = model->NumJoints();
	const int numJoints = ent.jointCount;
	if (numJoints <= 0) {
		return nullptr;
	}
	// the skinning reads joints in pairs: an odd count gets a copy of its last one
	const int allocated = (numJoints + 1) & ~1;
	// Aligned memory, to be released with Mem_Free16. There is no return between here and that
	// call, and an added one would have to free it. Seven joints allocate eight matrices.
	ent.jointMats = static_cast<kuJointMat*>(Mem_Alloc16(allocated * sizeof(kuJointMat), TAG_AF));
	ANIM_CreateAnimFrame(model, md5, numJoints, ent.jointMats, 1, modelDef->GetVisualOffset(), false);

	const kuMD5Joint* joints = model->GetJoints();
	jointTransformData_t data = {&ent, joints};
	// The declaration gets the joint lookup and the posed frame here, before the bodies' origins
	// and axes are read from it below.
	af->Finish(mesh::GetJointTransform, ent.jointMats, &data);

	const int numBodies = af->bodies.Num();
	std::vector<kuVec3> bodyOrigin(numBodies), newOrigin(numBodies);
	std::vector<kuMat3> bodyAxis(numBodies), newAxis(numBodies);
	for (int i = 0; i < numBodies; i++) {
		const kuDeclAF_Body& body = *af->bodies[i];
		bodyAxis[i] = DeclaredBodyAxis(body);
		bodyOrigin[i] = body.origin.ToVec3();
		newOrigin[i] = bodyOrigin[i];
		newAxis[i] = bodyAxis[i];
	}

	for (const kuKeyValue* kv = args.MatchPrefix("body "); kv != nullptr; kv = args.MatchPrefix("body ", kv)) {
		kuStr bodyName = kv->GetKey();
		bodyName.StripLeading("body ");
		bodyName.StripTrailing("body ");
		int i = 0;
		while (i < numBodies && af->bodies[i]->name.Icmp(bodyName.c_str()) != 0) {
			i++;
		}
		if (i >= numBodies) {
			// A key for a body the figure does not have is skipped.
			continue;
		}
		// Zeroed first because sscanf leaves unread values alone: a key with three numbers gives a
		// position and no rotation.
		kuVec3 origin(0.0f, 0.0f, 0.0f);
		kuAngles angles(0.0f, 0.0f, 0.0f);
		sscanf(kv->GetValue().c_str(), "%f %f %f %f %f %f", &origin.x, &origin.y, &origin.z, &angles.pitch, &angles.yaw,
		       &angles.roll);
		if (af->bodies[i]->jointName.Icmp("origin") == 0) {
			// Solved so that the declared body, put through meshAxis and meshOrigin, lands on the
			// key's pose. With an unrotated body declared at (0,0,10) and a key of "100 0 50 0 90
			// 0", meshOrigin becomes (100,0,40).
			meshAxis = bodyAxis[i].Transpose() * angles.ToMat3();
			meshOrigin = origin - bodyOrigin[i] * meshAxis;
			poseIsSet = true;
		} else {
			newOrigin[i] = origin;
			newAxis[i] = angles.ToMat3();
		}
	}

	// An untouched copy of the pose: the loop below overwrites ent.jointMats but still needs the
	// original offsets between joints and parents.
	const std::vector<kuJointMat> poseFrame(ent.jointMats, ent.jointMats + numJoints);
	// A joint no body drives keeps -1 and so takes the default case of the switch.
	std::vector<int> jointMod(numJoints, -1);
	std::vector<kuMat3> modAxis(numJoints, mat3_zero);
	std::vector<kuVec3> modOrigin(numJoints, vec3_origin);
	for (int i = 0; i < numBodies; i++) {
		const kuDeclAF_Body& body = *af->bodies[i];
		if (body.jointName.Icmp("origin") == 0) {
			continue;
		}
		for (int j = 0; j < numJoints; j++) {
			if (joints[j].name.Icmp(body.jointName.c_str()) == 0) {
				jointMod[j] = body.jointMod;
				// The joint's rotation relative to its declared body, applied to the body's new
				// axis taken back into mesh space. For a body without a key in an unmoved mesh
				// this gives the pose axis again. It waits until the keys are read, so the
				// "origin" body may come anywhere among them.
				modAxis[j] = (bodyAxis[i] * JointAxis(poseFrame[j]).Transpose()).Transpose() *
				             (newAxis[i] * meshAxis.Transpose());
				modOrigin[j] = JointOrigin(poseFrame[j]);
				break;
			}
		}
	}

	// Joint 0 keeps its pose. A parent has to come before its children in the array, because its
	// finished matrix is read here.
	for (int j = 1; j < numJoints; j++) {
		const int p = joints[j].parent != nullptr ? static_cast<int>(joints[j].parent - joints) : 0;
		const kuMat3 poseAxis = JointAxis(poseFrame[j]);
		const kuMat3 parentPoseAxis = JointAxis(poseFrame[p]);
		// The pose relative to the parent, which undriven joints carry along when the parent
		// moves.
		const kuMat3 localAxis = poseAxis * parentPoseAxis.Transpose();
		const kuVec3 localOrigin = (JointOrigin(poseFrame[j]) - JointOrigin(poseFrame[p])) * parentPoseAxis.Transpose();
		const kuMat3 parentAxis = JointAxis(ent.jointMats[p]);
		const kuVec3 parentOrigin = JointOrigin(ent.jointMats[p]);
		switch (jointMod[j]) {
			case DECLAF_JOINTMOD_ORIGIN:
				SetJoint(ent.jointMats[j], localAxis * parentAxis, modOrigin[j]);
				break;
			case DECLAF_JOINTMOD_AXIS:
				// The body decides the rotation, while the position still follows the parent.
				SetJoint(ent.jointMats[j], modAxis[j], parentOrigin + localOrigin * parentAxis);
				break;
			case DECLAF_JOINTMOD_BOTH:
				SetJoint(ent.jointMats[j], modAxis[j], modOrigin[j]);
				break;
			default:
				SetJoint(ent.jointMats[j], localAxis * parentAxis, parentOrigin + localOrigin * parentAxis);
				break;
		}
	}
	if ((numJoints & 1) != 0) {
		// The padding matrix is filled after posing, so that it matches the final last joint: with
		// seven joints, element 7 copies element 6.
		ent.jointMats[numJoints] = ent.jointMats[numJoints - 1];
	}

	ent.hModel = model;
	kuRenderModel* mesh = model->InstantiateDynamicModel(&ent, nullptr, nullptr);
	// Freed after the mesh has been instantiated from these matrices.
	Mem_Free16(ent.jointMats);
	return mesh;
}
