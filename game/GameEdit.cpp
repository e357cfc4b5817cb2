// The editing services' light and model records and the animation frame checks.

#include "game/GameEdit.h"

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "kulib/Dict.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Angles.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

namespace {

void ParmsFromArgs(const kuDict* args, float* parms, int first, int last) {
	for (int i = first; i <= last; i++) {
		parms[i] = args->GetFloat(va("shaderParm%i", i), "0");
	}
}

}  // namespace

void kuGameEdit::ParseSpawnArgsToRenderLight(const kuDict* args, renderLight_s* renderLight) {
	memset(renderLight, 0, sizeof(*renderLight));
	if (!args->GetVector("light_origin", "", renderLight->origin)) {
		args->GetVector("origin", "", renderLight->origin);
	}
	renderLight->axis = mat3_identity;
	kuVec3 target, up, right;
	const bool projected = args->GetVector("light_target", "", target) && args->GetVector("light_up", "", up) &&
	                       args->GetVector("light_right", "", right);
	if (projected) {
		renderLight->projTarget = target;
		renderLight->projUp = up;
		renderLight->projRight = right;
		args->GetVector("light_start", "", renderLight->projStart);
		if (!args->GetVector("light_end", "", renderLight->projEnd)) {
			renderLight->projEnd = target;
		}
	} else {
		renderLight->isPointLight = true;
		if (!args->GetVector("light_radius", "", renderLight->pointRadius)) {
			const float radius = args->GetFloat("light", "300");
			renderLight->pointRadius = kuVec3(radius, radius, radius);
		}
		args->GetVector("light_center", "", renderLight->pointCenter);
	}
	const kuVec3 color = args->GetVector("_color", "1 1 1");
	renderLight->materialParms[SHADERPARM_RED] = color.x;
	renderLight->materialParms[SHADERPARM_GREEN] = color.y;
	renderLight->materialParms[SHADERPARM_BLUE] = color.z;
	renderLight->materialParms[SHADERPARM_ALPHA] = args->GetFloat("shaderParm3", "1");
	ParmsFromArgs(args, renderLight->materialParms, 4, 7);
	renderLight->noShadowCasting = args->GetBool("noshadows", "0");
	renderLight->noSpecularLighting = args->GetBool("nospecular", "0");
	renderLight->isParallel = args->GetBool("parallel", "0");
	renderLight->material = declManager->FindMaterial(args->GetString("texture", "lights/squarelight1"));
}

void kuGameEdit::ParseSpawnArgsToRenderEntity(const kuDict* args, renderEntity_s* renderEntity) {
	memset(renderEntity, 0, sizeof(*renderEntity));
	const char* modelName = args->GetString("model", "");
	if (modelName[0] != '\0' && renderModelManager != nullptr) {
		// model definitions come with the animation system; until then the name is a model file
		renderEntity->hModel = renderModelManager->CheckModel(modelName);
	}
	if (renderEntity->hModel != nullptr) {
		renderEntity->bounds = renderEntity->hModel->Bounds(renderEntity);
	}
	renderEntity->origin = args->GetVector("origin", "0 0 0");
	if (args->FindKey("rotation") != nullptr) {
		renderEntity->axis = args->GetMatrix("rotation", "1 0 0 0 1 0 0 0 1");
	} else {
		renderEntity->axis = kuAngles(0, args->GetFloat("angle", "0"), 0).ToMat3();
	}
	const char* material = args->GetString("shader", "");
	if (material[0] != '\0') {
		renderEntity->customMaterial = declManager->FindMaterial(material);
	}
	renderEntity->materialParms[SHADERPARM_RED] = args->GetFloat("shaderParm0", "1");
	renderEntity->materialParms[SHADERPARM_GREEN] = args->GetFloat("shaderParm1", "1");
	renderEntity->materialParms[SHADERPARM_BLUE] = args->GetFloat("shaderParm2", "1");
	renderEntity->materialParms[SHADERPARM_ALPHA] = args->GetFloat("shaderParm3", "1");
	ParmsFromArgs(args, renderEntity->materialParms, 4, MAX_ENTITY_SHADER_PARMS - 1);
}

void kuGameEdit::ANIM_CreateAnimFrame(const kuRenderModel* model, const kuMD5Anim* anim, int numJoints,
                                      kuJointMat* frame, int, const kuVec3&, bool) {
	if (model == nullptr || anim == nullptr || model->IsDefaultModel()) {
		return;
	}
	if (numJoints != model->NumJoints()) {
		gameLocal.Error("ANIM_CreateAnimFrame: different # of joints in renderEntity_t than in model (%s)",
		                model->Name());
	}
	if (model->NumJoints() == 0) {
		return;
	}
	if (frame == nullptr) {
		gameLocal.Error("ANIM_CreateAnimFrame: NULL joint frame pointer on model (%s)", model->Name());
	}
	// animations hold no frames until their reader lands: the pose is left as it is
}
