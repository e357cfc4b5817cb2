#ifndef RENDERER_MODEL_H
#define RENDERER_MODEL_H

// A model the renderer draws for entities. Least form: what the render world
// and the back end's debug tools read of one; the model manager brings the rest.

#include "kulib/geometry/Bounds.h"

struct renderEntity_s;

// What IsDynamicModel answers.
enum dynamicModel_t {
	DM_STATIC,     // never changes
	DM_CACHED,     // the instance is kept until the entity's callback reports a change
	DM_CONTINUOUS  // rebuilt every frame
};

class kuRenderModel {
public:
	virtual ~kuRenderModel() {}
	virtual const char* Name() const = 0;
	// Bounds as drawn for the entity (null: the model's own).
	virtual kuBounds Bounds(const renderEntity_s* ent = nullptr) const = 0;
	virtual bool IsDefaultModel() const { return false; }
	// One of a world's area models.
	virtual bool IsStaticWorldModel() const { return false; }
	virtual dynamicModel_t IsDynamicModel() const { return DM_STATIC; }
	// False: entities of the model get no area references and are never seen.
	virtual bool ModelHasDrawingSurfaces() const { return true; }
	virtual bool ModelHasInteractingSurfaces() const { return true; }
	virtual bool ModelHasShadowCastingSurfaces() const { return true; }
};

#endif
