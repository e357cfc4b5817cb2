#ifndef RENDERER_RENDERWORLD_H
#define RENDERER_RENDERWORLD_H

// What a scene is drawn from: render entities and the view onto them. Least
// form for now: the fields the particle generation of the declarations reads.

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

const int MAX_ENTITY_SHADER_PARMS = 12;

enum { SHADERPARM_RED, SHADERPARM_GREEN, SHADERPARM_BLUE, SHADERPARM_ALPHA };

struct renderEntity_s {
	kuMat3 axis;  // rows: the entity's forward, left and up in the world
	float shaderParms[MAX_ENTITY_SHADER_PARMS];
};
typedef renderEntity_s renderEntity_t;

struct renderView_s {
	kuVec3 vieworg;
	kuMat3 viewaxis;  // rows: forward, left, up
	int time[2];      // milliseconds
};
typedef renderView_s renderView_t;

#endif
