#ifndef RENDERER_RENDERWORLDLOCAL_H
#define RENDERER_RENDERWORLDLOCAL_H

// The render system's world: empty until the scene database exists.

#include "renderer/RenderWorld.h"

class kuRenderWorldLocal : public kuRenderWorld {};

#endif
