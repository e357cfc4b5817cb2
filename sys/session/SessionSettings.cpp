#include "sys/session/SessionSettings.h"

#include <cstring>

#include "kulib/Lib.h"
#include "kulib/hashing/CRC32.h"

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
kuCVar net_port("net_port", "27015", CVAR_INTEGER | CVAR_STATIC | CVAR_NOTCHEAT, "host port number");
kuCVar net_connectTimeoutInSeconds("net_connectTimeoutInSeconds", "15", CVAR_INTEGER | CVAR_STATIC,
                                   "timeout (in seconds) while connecting");
kuCVar net_headlessServer("net_headlessServer", "0", CVAR_BOOL | CVAR_STATIC,
                          "toggle to automatically host a game and allow peer[0] to control menus");
kuCVar net_maxSearchResultsToTry("net_maxSearchResultsToTry", "5", CVAR_INTEGER | CVAR_STATIC,
                                 "Max results to try before giving up.");

const char* const netVersion = "PELDRIX 1.1400";

uint32_t NetGetVersionChecksum() {
	uint32_t crc;
	CRC32_InitChecksum(crc);
	CRC32_UpdateChecksum(crc, netVersion, (int)strlen(netVersion));
	CRC32_FinishChecksum(crc);
	if (net_verbose.GetBool()) {
		kuLib::Printf("NetGetVersionChecksum - string   : %s\n", netVersion);
		kuLib::Printf("NetGetVersionChecksum - checksum : %u\n", crc);
	}
	return crc;
}
