#ifndef SYS_SESSION_SESSIONSETTINGS_H
#define SYS_SESSION_SESSIONSETTINGS_H

// The session's console variables that the network layers below it read.

#include "kulib/CVar.h"

extern kuCVar net_verbose;
extern kuCVar net_verboseReliable;

#endif
