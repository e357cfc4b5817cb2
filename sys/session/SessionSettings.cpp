/*
 * Defines the console variables that the session and the network layers share, and computes the
 * checksum by which two builds recognise each other. The header declares the variables extern, so
 * their readers all use these same objects. The traffic code reads the net_force variables anew
 * for each packet it sends or reads, so a change works from the next one. The checksum travels in
 * a server query, and a host whose own checksum differs answers that the asker cannot join.
 */
#include "sys/session/SessionSettings.h"

#include <cstring>

#include "kulib/Lib.h"
#include "kulib/hashing/CRC32.h"

// Like the others here this is a global with a constructor, and C++ sets no order for those across
// source files. Another file's static initialiser must not count on its value.
kuCVar net_verbose("net_verbose", "0", CVAR_BOOL | CVAR_STATIC | CVAR_NOTCHEAT,
                   "Print a bunch of message about the network session");
kuCVar net_verboseReliable("net_verboseReliable", "0", CVAR_BOOL | CVAR_STATIC,
                           "Prints the more spammy messages about reliable network msgs");
// Each direction gets half by integer division: 100 holds a packet 50 ms on the way out and 50 ms
// on the way in.
kuCVar net_forceLatency(
    "net_forceLatency", "0", CVAR_INTEGER | CVAR_STATIC,
    "Simulate network latency (milliseconds round trip time - applied equally on the receive and on "
    "the send)");
kuCVar net_forceDrop("net_forceDrop", "0", CVAR_INTEGER | CVAR_STATIC,
                     "Percentage chance of simulated network packet loss");
// Compared as value times 1024 bytes per second, so 32 allows 32768. At 0 the limit is off.
kuCVar net_forceUpstream("net_forceUpstream", "0", CVAR_FLOAT | CVAR_STATIC,
                         "Force a maximum upstream in kB/s (256kbps <-> 32kB/s)");
// Multiplied by 1024 as well: 64 lets 65536 bytes wait. At 0 nothing queues and packets over the
// limit are dropped.
kuCVar net_forceUpstreamQueue("net_forceUpstreamQueue", "64", CVAR_INTEGER | CVAR_STATIC,
                              "How much data is queued when enforcing upstream (in kB)");
kuCVar net_verboseSimulatedTraffic("net_verboseSimulatedTraffic", "0", CVAR_BOOL | CVAR_STATIC,
                                   "Print some stats about simulated traffic (net_force* cvars)");
// Server queries are broadcast to this port, cut to 16 bits, so a host has to listen on the port
// the searcher has set.
kuCVar net_port("net_port", "27015", CVAR_INTEGER | CVAR_STATIC | CVAR_NOTCHEAT, "host port number");
kuCVar net_connectTimeoutInSeconds("net_connectTimeoutInSeconds", "15", CVAR_INTEGER | CVAR_STATIC,
                                   "timeout (in seconds) while connecting");
// When set, a query is answered without a master user, and the host name in the reply is empty.
kuCVar net_headlessServer("net_headlessServer", "0", CVAR_BOOL | CVAR_STATIC,
                          "toggle to automatically host a game and allow peer[0] to control menus");
kuCVar net_maxSearchResultsToTry("net_maxSearchResultsToTry", "5", CVAR_INTEGER | CVAR_STATIC,
                                 "Max results to try before giving up.");

// The checksum covers this exact text, so changing a single character keeps builds from joining
// each other through a server query.
const char* const netVersion = "PELDRIX 1.1400";

// Computed afresh on each call from the constant text, so the result stays the same for the whole
// run.
uint32_t NetGetVersionChecksum() {
	uint32_t crc;
	CRC32_InitChecksum(crc);
	// strlen leaves out the terminating zero, so 14 bytes are hashed. Both sides must count alike
	// or the checksums differ.
	CRC32_UpdateChecksum(crc, netVersion, (int)strlen(netVersion));
	CRC32_FinishChecksum(crc);
	if (net_verbose.GetBool()) {
		kuLib::Printf("NetGetVersionChecksum - string   : %s\n", netVersion);
		kuLib::Printf("NetGetVersionChecksum - checksum : %u\n", crc);
	}
	return crc;
}

kuCVar ui_skinIndex("ui_skinIndex", "0", CVAR_STATIC | CVAR_ARCHIVE, "Selected skin index");
kuCVar ui_autoSwitch("ui_autoSwitch", "1", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE, "auto switch weapon");
kuCVar ui_autoReload("ui_autoReload", "1", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE, "auto reload weapon");
kuCVar net_maxSearchResults("net_maxSearchResults", "25", CVAR_INTEGER | CVAR_STATIC,
                            "Max results that are allowed to be returned in a search request");
kuCVar net_LobbyCoalesceTimeInSeconds(
    "net_LobbyCoalesceTimeInSeconds", "30", CVAR_INTEGER | CVAR_STATIC,
    "Time in seconds when a lobby will try to coalesce with another lobby when there is only one user.");
kuCVar net_LobbyRandomCoalesceTimeInSeconds("net_LobbyRandomCoalesceTimeInSeconds", "3", CVAR_INTEGER | CVAR_STATIC,
                                            "Random time to add to net_LobbyCoalesceTimeInSeconds");
// Tested when a buffer arrives: ReadTitleStorage then returns early, and values read before stay
// in use.
kuCVar net_ignoreTitleStorage("net_ignoreTitleStorage", "0", CVAR_BOOL | CVAR_STATIC, "Ignore title storage");
kuCVar net_maxLoadResourcesTimeInSeconds(
    "net_maxLoadResourcesTimeInSeconds", "0", CVAR_INTEGER | CVAR_STATIC,
    "How long, in seconds, clients have to load resources. Used for loose asset builds.");
kuCVar net_migrateHost("net_migrateHost", "-1", CVAR_INTEGER | CVAR_STATIC,
                       "Become host of session (0 = party, 1 = game) for testing purposes");
kuCVar net_testPartyMemberConnectFail("net_testPartyMemberConnectFail", "-1", CVAR_INTEGER | CVAR_STATIC,
                                      "Force this party member index to fail to connect to games.");
kuCVar net_offlineTransitionThreshold("net_offlineTransitionThreshold", "1000", CVAR_INTEGER | CVAR_STATIC,
                                      "Time, in milliseconds, to wait before kicking back to the main menu when a "
                                      "profile losses backend connection during an online game");
kuCVar net_verboseResource("net_verboseResource", "0", CVAR_BOOL | CVAR_STATIC,
                           "Prints a bunch of message about network resources");
kuCVar si_splitscreen("si_splitscreen", "0", CVAR_INTEGER | CVAR_STATIC, "force splitscreen");
kuCVar com_deviceZeroOverride("com_deviceZeroOverride", "-1", CVAR_INTEGER | CVAR_STATIC,
                              "change input routing for device 0 to poll a different device");
kuCVar mp_bot_input_override("mp_bot_input_override", "-1", CVAR_INTEGER | CVAR_STATIC,
                             "Override local input routing for bot control");
