// Render window.

#include "ui/RenderWindow.h"

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "game/GameEdit.h"
#include "kulib/Dict.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Angles.h"
#include "renderer/RenderSystem.h"
#include "renderer/models/Model.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"

namespace {

// The model's rest pose as model-space joint matrices, so that a model whose animation is not
// found still draws.
void DefaultPose(const kuRenderModel* model, kuJointMat* out) {
	const kuJointQuat* pose = model->GetDefaultPose();
	const kuMD5Joint* joints = model->GetJoints();
	const int n = model->NumJoints();
	// Without a pose the matrices stay as SetUpAnimation left them, all zero.
	if (pose == nullptr || joints == nullptr) {
		return;
	}
	kuList<kuMat3> rot;
	kuList<kuVec3> pos;
	rot.SetNum(n);
	pos.SetNum(n);
	for (int i = 0; i < n; i++) {
		const kuMat3 local = pose[i].q.ToMat3();
		// The parent is a pointer into the same joint array, so the difference is its index. A
		// parent is used only if it comes before the child, because its model-space pose must
		// already be computed; otherwise the joint is treated as a root.
		const int p = joints[i].parent != nullptr ? (int)(joints[i].parent - joints) : -1;
		if (p < 0 || p >= i) {
			rot[i] = local;
			pos[i] = pose[i].t;
		} else {
			rot[i] = local * rot[p];
			// The local offset is turned by the parent's rotation and added to its position. With
			// an unrotated parent at (0, 0, 5), an offset of (10, 0, 0) gives (10, 0, 5).
			pos[i] = pose[i].t * rot[p] + pos[p];
		}
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				// The joint matrix is three rows of four with the rotation transposed, hence the
				// swapped indexes. The position fills the fourth column, at elements 3, 7 and 11.
				out[i].mat[r * 4 + c] = rot[i][c][r];
			}
			out[i].mat[r * 4 + 3] = pos[i][r];
		}
	}
}

}  // namespace

kuRenderWindow::kuRenderWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	// The structures are zeroed first so that the joint pointer is null: FreeJoints can then run
	// even if no animation was ever set up.
	memset(&sceneView, 0, sizeof(sceneView));
	memset(&modelEntity, 0, sizeof(modelEntity));
	memset(&sceneLight, 0, sizeof(sceneLight));
	CommonInit();
}

kuRenderWindow::~kuRenderWindow() {
	// the world borrows the joints: it goes first
	if (ownWorld != nullptr && renderSystem != nullptr) {
		renderSystem->FreeRenderWorld(ownWorld);
	}
	ownWorld = nullptr;
	FreeJoints();
}

void kuRenderWindow::CommonInit() {
	// Without a render system there is no world, and PreRender, Render and Draw each return early
	// on the null pointer.
	ownWorld = renderSystem != nullptr ? renderSystem->AllocRenderWorld() : nullptr;
	needsRender = true;
	lightOrigin = kuVec4(-128, 0, 0, 1);
	lightColor = kuVec4(1, 1, 1, 1);
	modelOrigin = kuVec4(0, 0, 0, 0);
	viewOffset = kuVec4(-128, 0, 0, 1);
	animPending = true;
	animation = nullptr;
	animDuration = 0;
	animEnd = -1;
	modelHandle = -1;
}

void kuRenderWindow::FreeJoints() {
	// Deleting a null pointer does nothing, so this can be called repeatedly. Pointer and count
	// are reset together because the entity describes its joints by both.
	delete[] modelEntity.jointMats;
	modelEntity.jointMats = nullptr;
	modelEntity.jointCount = 0;
}

kuWinVar* kuRenderWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	struct {
		const char* name;
		kuWinVar* var;
	} const vars[] = {
	    {"model", &model},
	    {"anim", &anim},
	    {"lightOrigin", &lightOrigin},
	    {"lightColor", &lightColor},
	    {"modelOrigin", &modelOrigin},
	    {"modelRotate", &modelRotate},
	    {"viewOffset", &viewOffset},
	    {"needsRender", &needsRender},
	};
	// These names are matched without regard to case and take precedence over the base window's
	// variables.
	for (const auto& v : vars) {
		if (kuStr::Icmp(_name, v.name) == 0) {
			return v.var;
		}
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

bool kuRenderWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	if (kuStr::Icmp(_name, "animClass") == 0) {
		// animClass is a plain string read once from the description, not a window variable, so
		// GetWinVarByName does not list it.
		ParseString(src, animClass);
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

void kuRenderWindow::PreRender() {
	if (!needsRender || ownWorld == nullptr || gameEdit == nullptr) {
		return;
	}
	// The world is emptied first, so the light and entity handles from the last build are replaced
	// below.
	ownWorld->InitFromMap(nullptr);
	kuDict spawnArgs;
	spawnArgs.Set("classname", "light");
	spawnArgs.Set("name", "light_1");
	// The light passes through text with two decimals here; Render sets origin and color again
	// from the unrounded variables. The model's origin is read only in this function, so a change
	// to it needs needsRender set again.
	spawnArgs.Set("origin", lightOrigin.value.ToVec3().ToString(2));
	spawnArgs.Set("_color", lightColor.value.ToVec3().ToString(2));
	gameEdit->ParseSpawnArgsToRenderLight(&spawnArgs, &sceneLight);
	lightHandle = ownWorld->AddLightDef(&sceneLight);
	if (model.Length() == 0) {
		common->Warning("Window '%s' in gui '%s': no model set", name.c_str(),
		                gui != nullptr ? gui->GetSourceFile() : "");
	}
	// the world just dropped the entity; its joints go with it
	FreeJoints();
	// This must follow FreeJoints, since clearing the structure also clears the only pointer to
	// the joints.
	memset(&modelEntity, 0, sizeof(modelEntity));
	modelHandle = -1;
	spawnArgs.Clear();
	spawnArgs.Set("classname", "func_static");
	spawnArgs.Set("model", model.c_str());
	spawnArgs.Set("origin", modelOrigin.c_str());
	gameEdit->ParseSpawnArgsToRenderEntity(&spawnArgs, &modelEntity);
	// Without a model the handle stays -1, and Render returns before it would use it.
	if (modelEntity.hModel != nullptr) {
		modelEntity.axis = kuAngles(modelRotate.value.x, modelRotate.value.y, modelRotate.value.z).ToMat3();
		for (int i = 0; i < 4; i++) {
			modelEntity.materialParms[i] = 1.0f;
		}
		modelHandle = ownWorld->AddEntityDef(&modelEntity);
	}
	// The rebuilt entity has no joints: an animation already running would hand the pose
	// services a joint count of 0, so it is set up again on the next Render.
	if (animation != nullptr) {
		animPending = true;
	}
	needsRender = false;
}

bool kuRenderWindow::SetUpAnimation(int time) {
	// A bound name is fetched from the GUI state here, so the lookup below uses the current text.
	if (anim.IsBound() && anim.RawName()[0] != '\0') {
		anim.text = anim.GetDict()->GetString(anim.GetName());
	}
	// Cleared before the exits below, so a failed lookup is not repeated at every draw.
	animPending = false;
	if (anim.Length() == 0 || animClass.Length() == 0 || gameEdit == nullptr) {
		return true;
	}
	FreeJoints();
	modelEntity.jointCount = modelEntity.hModel->NumJoints();
	if (modelEntity.jointCount > 0) {
		// Rounds the allocation up to an even number: 5 joints get 6 matrices and 6 get 6.
		// jointCount keeps the real number, and the spare matrix stays zero.
		const int allocated = (modelEntity.jointCount + 1) & ~1;
		modelEntity.jointMats = new kuJointMat[allocated];
		memset(modelEntity.jointMats, 0, sizeof(kuJointMat) * allocated);
		DefaultPose(modelEntity.hModel, modelEntity.jointMats);
	}
	kuMD5Anim* const previous = animation;
	animation = gameEdit->ANIM_GetAnimFromEntityDef(animClass.c_str(), anim.c_str());
	// The joints already hold the default pose, so the model can still be drawn.
	if (animation == nullptr) {
		return false;
	}
	animDuration = gameEdit->ANIM_GetLength(animation);
	// set up again after a rebuild, the same animation keeps its loop
	if (animation != previous) {
		animEnd = time + animDuration;
	}
	return true;
}

void kuRenderWindow::BuildAnimation(int time) {
	if (animPending && modelEntity.hModel != nullptr) {
		SetUpAnimation(time);
	}
}

void kuRenderWindow::Render(int time) {
	if (ownWorld == nullptr || lightHandle < 0) {
		return;
	}
	sceneLight.origin = lightOrigin.value.ToVec3();
	sceneLight.materialParms[SHADERPARM_RED] = lightColor.value.x;
	sceneLight.materialParms[SHADERPARM_GREEN] = lightColor.value.y;
	sceneLight.materialParms[SHADERPARM_BLUE] = lightColor.value.z;
	ownWorld->UpdateLightDef(lightHandle, &sceneLight);
	// The light is updated before this test and follows its variables even while no model is
	// loaded.
	if (modelEntity.hModel == nullptr) {
		return;
	}
	bool pose = true;
	if (animPending) {
		pose = SetUpAnimation(time);
	}
	if (pose && animation != nullptr && gameEdit != nullptr) {
		int frameTime;
		// animEnd is the GUI time at which the current pass ends. With a length of 1000 set up at
		// time 5000 it is 6000: time 5250 gives frame time 1000 + 5250 - 6000 = 250, and time 6001
		// starts over at 0 with the end at 7001.
		if (animEnd < time) {
			animEnd = time + animDuration;
			frameTime = 0;
		} else {
			frameTime = animDuration + time - animEnd;
		}
		gameEdit->ANIM_CreateAnimFrame(modelEntity.hModel, animation, modelEntity.jointCount, modelEntity.jointMats,
		                               frameTime, vec3_origin, false);
	}
	// This is reached even when no animation was found, so the entity still gets its rotation and
	// the joints allocated in this call.
	modelEntity.axis = kuAngles(modelRotate.value.x, modelRotate.value.y, modelRotate.value.z).ToMat3();
	ownWorld->UpdateEntityDef(modelHandle, &modelEntity);
}

void kuRenderWindow::Draw(int time, float, float) {
	// PreRender goes first because it creates the light and entity that Render updates.
	PreRender();
	Render(time);
	// an empty rectangle has no field of view to render with
	if (ownWorld == nullptr || !(drawRect.w > 0.0f) || !(drawRect.h > 0.0f)) {
		return;
	}
	memset(&sceneView, 0, sizeof(sceneView));
	sceneView.viewOrigin = viewOffset.value.ToVec3();
	sceneView.viewAxis = mat3_identity;
	for (int i = 0; i < 4; i++) {
		sceneView.globalParms[i] = 1.0f;
	}
	sceneView.fovX = 90.0f;
	// With 90 degrees across, the half width is 1 at distance 1, so the half height is h / w. A
	// rectangle of 640 x 480 gives 2 * atan(0.75), about 73.7 degrees.
	sceneView.fovY = 2.0f * atanf(drawRect.h / drawRect.w) * kuMath::M_RAD2DEG;
	sceneView.times[0] = time;
	ownWorld->RenderScene(&sceneView);
}
