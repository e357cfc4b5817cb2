#include "sys/session/SessionSettings.h"

kuCVar net_verbose("net_verbose", "0", CVAR_BOOL | CVAR_STATIC | CVAR_NOTCHEAT,
                   "Print a bunch of message about the network session");
kuCVar net_verboseReliable("net_verboseReliable", "0", CVAR_BOOL | CVAR_STATIC,
                           "Prints the more spammy messages about reliable network msgs");
kuCVar net_forceLatency(
    "net_forceLatency", "0", CVAR_INTEGER | CVAR_STATIC,
    "Simulate network latency (milliseconds round trip time - applied equally on the receive and on "
    "the send)");
kuCVar net_forceDrop("net_forceDrop", "0", CVAR_INTEGER | CVAR_STATIC,
                     "Percentage chance of simulated network packet loss");
kuCVar net_forceUpstream("net_forceUpstream", "0", CVAR_FLOAT | CVAR_STATIC,
                         "Force a maximum upstream in kB/s (256kbps <-> 32kB/s)");
kuCVar net_forceUpstreamQueue("net_forceUpstreamQueue", "64", CVAR_INTEGER | CVAR_STATIC,
                              "How much data is queued when enforcing upstream (in kB)");
kuCVar net_verboseSimulatedTraffic("net_verboseSimulatedTraffic", "0", CVAR_BOOL | CVAR_STATIC,
                                   "Print some stats about simulated traffic (net_force* cvars)");
