// The model an entity def draws this frame: its update callback, the dynamic
// instance kept on the def for the frame and the cache freed with it. Runs on
// the model jobs, one entity per job: only the def and its interactions are
// written, and the callback counter is shared.

#include <atomic>

#include "framework/Common.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"

namespace {

// Whether any side of b lies more than 1 beyond the same side of limit.
bool ExceedsBounds(const kuBounds& b, const kuBounds& limit) {
	for (int i = 0; i < 3; i++) {
		if (b[0][i] < limit[0][i] - 1.0f || b[1][i] > limit[1][i] + 1.0f) {
			return true;
		}
	}
	return false;
}

}  // namespace

bool R_IssueEntityDefCallback(kuRenderEntityLocal* def) {
	const kuBounds oldBounds = def->localReferenceBounds;
	def->archived = false;
	const renderView_s* view = tr.currentViewDef != nullptr ? &tr.currentViewDef->viewParms : nullptr;
	const bool changed = def->parms.updateCallback(&def->parms, view);
	// the model jobs call back at once
	std::atomic_ref<int>(tr.frontEndCounters.c_entityDefCallbacks).fetch_add(1, std::memory_order_relaxed);
	if (def->parms.hModel == nullptr) {
		common->Error("R_IssueEntityDefCallback: dynamic entity callback didn't set model");
		return false;
	}
	if (r_checkBounds.GetBool() && ExceedsBounds(def->localReferenceBounds, oldBounds)) {
		common->Printf("entity %i callback extended reference bounds\n", def->index);
	}
	return changed;
}

void R_ClearEntityDefDynamicModel(kuRenderEntityLocal* def) {
	// empty interactions sit at the tail of the chain
	for (kuInteraction* inter = def->firstInteraction; inter != nullptr && inter->numSurfaces != 0;
	     inter = inter->entityNext) {
		inter->FreeSurfaces();
	}
	def->dynamicModel = nullptr;
	def->dynamicModelFrame = 0;
}

kuRenderModel* R_EntityDefDynamicModel(kuRenderEntityLocal* def) {
	if (def->dynamicModelFrame == tr.frameCount) {
		return def->dynamicModel;
	}
	bool callbackUpdate = false;
	if (def->parms.updateCallback != nullptr) {
		callbackUpdate = R_IssueEntityDefCallback(def);
	}
	kuRenderModel* model = def->parms.hModel;
	if (model == nullptr) {
		common->Error("R_EntityDefDynamicModel: NULL model");
		return nullptr;
	}
	const dynamicModel_t kind = model->IsDynamicModel();
	if (kind == DM_STATIC) {
		def->dynamicModel = nullptr;
		def->dynamicModelFrame = 0;
		return model;
	}

	bool instantiate = true;
	if (callbackUpdate || kind == DM_CONTINUOUS) {
		R_ClearEntityDefDynamicModel(def);
	} else if (def->dynamicModel != nullptr) {
		instantiate = false;
	}
	if (instantiate) {
		def->cachedDynamicModel =
		    model->InstantiateDynamicModel(&def->parms, tr.currentViewDef, def->cachedDynamicModel);
		if (def->cachedDynamicModel == nullptr) {
			// later calls this frame return null at once
			def->dynamicModel = nullptr;
			def->dynamicModelFrame = tr.frameCount;
			def->parms.modelDepthScale = 0.0f;
			return nullptr;
		}
		if (r_checkBounds.GetBool() && ExceedsBounds(def->cachedDynamicModel->Bounds(), def->localReferenceBounds)) {
			common->Printf("entity %i dynamic model exceeded reference bounds\n", def->index);
		}
		def->dynamicModel = def->cachedDynamicModel;
		def->dynamicModelFrame = tr.frameCount;
	}

	const viewDef_t* view = tr.currentViewDef;
	const float depthHack = model->DepthHack();
	if (depthHack != 0.0f && view != nullptr) {
		kuPlane eye, clip;
		kuVec3 ndc;
		R_TransformModelToClip(def->parms.origin, view->worldSpaceEntity.modelToEyeMatrix, view->projMatrix, eye, clip);
		R_TransformClipToDevice(clip, ndc);
		def->parms.modelDepthScale = depthHack * (1.0f - ndc.z);
	} else {
		def->parms.modelDepthScale = 0.0f;
	}
	return def->dynamicModel;
}
