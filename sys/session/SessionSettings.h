#ifndef SYS_SESSION_SESSIONSETTINGS_H
#define SYS_SESSION_SESSIONSETTINGS_H

// The session's console variables that the network layers below it read.

#include <cstdint>

#include "kulib/CVar.h"
#include "kulib/Str.h"
#include "sys/Leaderboards.h"

extern kuCVar net_verbose;
extern kuCVar net_verboseReliable;
// Traffic simulation of the session port and its queues.
extern kuCVar net_forceLatency;
extern kuCVar net_forceDrop;
extern kuCVar net_forceUpstream;
extern kuCVar net_forceUpstreamQueue;
// the host's bandwidth throttle of its peers' snapshots
extern kuCVar net_peer_throttle_bps_host_threshold;
extern kuCVar net_peer_throttle_bps_peer_threshold_pct;
extern kuCVar net_verboseSimulatedTraffic;
// The port, the hello wait, a host without users of its own, and how many search results are tried.
extern kuCVar net_port;
extern kuCVar net_connectTimeoutInSeconds;
extern kuCVar net_headlessServer;
extern kuCVar net_maxSearchResultsToTry;
extern kuCVar net_maxSearchResults;
extern kuCVar net_LobbyCoalesceTimeInSeconds;
extern kuCVar net_LobbyRandomCoalesceTimeInSeconds;
extern kuCVar net_ignoreTitleStorage;
extern kuCVar net_maxLoadResourcesTimeInSeconds;
// Test hooks: pick a new host (0 party, 1 and 2 game, more both), fail one party member's connect.
extern kuCVar net_migrateHost;
extern kuCVar net_testPartyMemberConnectFail;
extern kuCVar net_offlineTransitionThreshold;
extern kuCVar net_verboseResource;
extern kuCVar si_splitscreen;
extern kuCVar com_deviceZeroOverride;
extern kuCVar mp_bot_input_override;
extern kuCVar net_bw_challenge_enable;

// "PELDRIX 1.1400"; peers compare its CRC-32 when a host asks them to.
extern const char* const netVersion;
uint32_t NetGetVersionChecksum();

#endif
