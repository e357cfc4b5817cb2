#ifndef RENDERER_MODEL_H
#define RENDERER_MODEL_H

// A model the renderer draws for entities. Least form: what the back end's
// debug tools read of one; the model manager brings the rest.

#include "kulib/geometry/Bounds.h"

struct renderEntity_s;

class kuRenderModel {
public:
	virtual ~kuRenderModel() {}
	virtual const char* Name() const = 0;
	// Bounds as drawn for the entity (null: the model's own).
	virtual kuBounds Bounds(const renderEntity_s* ent = nullptr) const = 0;
};

#endif
