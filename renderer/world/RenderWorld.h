#ifndef RENDERER_RENDERWORLD_H
#define RENDERER_RENDERWORLD_H

// A scene the game fills with entities and lights and renders through a view.
// Least form: the world holds nothing yet; an entity and a view carry the fields
// the particle generation and the render system read.

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

const int MAX_ENTITY_SHADER_PARMS = 12;

enum { SHADERPARM_RED, SHADERPARM_GREEN, SHADERPARM_BLUE, SHADERPARM_ALPHA };

struct renderEntity_s {
	kuMat3 axis;  // rows: the entity's forward, left and up in the world
	float shaderParms[MAX_ENTITY_SHADER_PARMS];
};
typedef renderEntity_s renderEntity_t;

// One camera, as the game and the GUIs describe it.
struct renderView_s {
	kuVec3 vieworg;
	kuMat3 viewaxis;               // row 0 forward, row 1 left, row 2 up
	int time[2];                   // milliseconds: game time and the time of the GUIs
	float shaderParms[12];         // the materials' global parameters
	int viewEyeBuffer;             // -1 left eye, 1 right eye, 0 both
	float stereoScreenSeparation;  // of the eyes, in screen units
};
typedef renderView_s renderView_t;

class kuMaterial;

// The first hit of a trace through render geometry.
struct modelTrace_s {
	float fraction;  // of the way from start to end
	kuVec3 point;
	kuVec3 normal;
	const kuMaterial* material;
	const char* modelName;  // of the hit entity's model
};

class kuRenderWorld {
public:
	virtual ~kuRenderWorld() {}

	// Traces the world's render geometry; true on a hit. No geometry yet, so nothing is hit.
	virtual bool Trace(modelTrace_s& trace, const kuVec3& start, const kuVec3& end, const float radius,
	                   bool skipDynamic = true, bool skipPlayer = false) const {
		return false;
	}
};

#endif
