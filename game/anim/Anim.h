#ifndef GAME_ANIM_ANIM_H
#define GAME_ANIM_ANIM_H

// Model definitions ("model" declarations): for now only the declaration the
// save game refers to by name.

#include "framework/decls/DeclManager.h"

class kuDeclModelDef : public kuDecl {};

#endif
