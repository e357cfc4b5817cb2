#ifndef FRAMEWORK_CMDSYSTEM_H
#define FRAMEWORK_CMDSYSTEM_H

// The engine's command system, reached through the global `cmdSystem`; the
// interface is the base library's.

#include "kulib/CmdSystem.h"

extern kuCmdSystem* cmdSystem;

#endif
