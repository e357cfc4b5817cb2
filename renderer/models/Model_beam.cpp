#include "renderer/models/Model_local.h"

// Least form: the beam's quad is built with the dynamic models; until then nothing is drawn.

kuBounds kuRenderModelBeam::Bounds(const renderEntity_s*) const {
	return bounds;
}

kuRenderModel* kuRenderModelBeam::InstantiateDynamicModel(const renderEntity_s*, const viewDef_t*,
                                                          kuRenderModel* cachedModel) {
	delete cachedModel;
	return nullptr;
}
