#ifndef FRAMEWORK_CVARSYSTEM_H
#define FRAMEWORK_CVARSYSTEM_H

// The engine's console variable system, reached through the global
// `cvarSystem`; the declarations and the interface are the base library's.

#include "framework/console/CmdSystem.h"
#include "kulib/CVar.h"

extern kuCVarSystem* cvarSystem;

#endif
