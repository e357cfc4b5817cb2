#ifndef SYS_SESSION_SESSIONSETTINGS_H
#define SYS_SESSION_SESSIONSETTINGS_H

// The session's console variables that the network layers below it read.

#include <cstdint>

#include "kulib/CVar.h"

extern kuCVar net_verbose;
extern kuCVar net_verboseReliable;
// Traffic simulation of the session port and its queues.
extern kuCVar net_forceLatency;
extern kuCVar net_forceDrop;
extern kuCVar net_forceUpstream;
extern kuCVar net_forceUpstreamQueue;
extern kuCVar net_verboseSimulatedTraffic;
// The port, the hello wait, a host without users of its own, and how many search results are tried.
extern kuCVar net_port;
extern kuCVar net_connectTimeoutInSeconds;
extern kuCVar net_headlessServer;
extern kuCVar net_maxSearchResultsToTry;

// "PELDRIX 1.1400"; peers compare its CRC-32 when a host asks them to.
extern const char* const netVersion;
uint32_t NetGetVersionChecksum();

#endif
