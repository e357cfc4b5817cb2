#ifndef RENDERER_RENDERWORLD_H
#define RENDERER_RENDERWORLD_H

// A scene the game fills with entities and lights and renders through a view.
// Least form: the world holds nothing yet and a view records the camera only.

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

// One camera, as the game and the GUIs describe it.
struct renderView_s {
	kuVec3 vieworg;
	kuMat3 viewaxis;               // row 0 forward, row 1 left, row 2 up
	int time[2];                   // milliseconds: game time and the time of the GUIs
	float shaderParms[12];         // the materials' global parameters
	int viewEyeBuffer;             // -1 left eye, 1 right eye, 0 both
	float stereoScreenSeparation;  // of the eyes, in screen units
};

class kuRenderWorld {
public:
	virtual ~kuRenderWorld() {}
};

#endif
