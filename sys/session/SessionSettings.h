#ifndef SYS_SESSION_SESSIONSETTINGS_H
#define SYS_SESSION_SESSIONSETTINGS_H

// The session's console variables that the network layers below it read.

#include "kulib/CVar.h"

extern kuCVar net_verbose;
extern kuCVar net_verboseReliable;
// Traffic simulation of the session port and its queues.
extern kuCVar net_forceLatency;
extern kuCVar net_forceDrop;
extern kuCVar net_forceUpstream;
extern kuCVar net_forceUpstreamQueue;
extern kuCVar net_verboseSimulatedTraffic;

#endif
