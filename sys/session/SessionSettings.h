#ifndef SYS_SESSION_SESSIONSETTINGS_H
#define SYS_SESSION_SESSIONSETTINGS_H

// The session's console variables that the network layers below it read.

#include <cstdint>

#include "kulib/CVar.h"
#include "kulib/Str.h"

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
extern kuCVar net_bw_challenge_enable;

// A leaderboard the game registers at start-up; the column definitions are the game's.
struct columnDef_t;
enum rankOrder_t { RANK_GREATEST_FIRST, RANK_LEAST_FIRST };
struct leaderboardDefinition_t {
	int32_t id = 0;
	int32_t numColumns = 0;
	const columnDef_t* columnDefs = nullptr;
	rankOrder_t rankOrder = RANK_GREATEST_FIRST;
	bool supportsAttachments = false;
	bool checkAgainstCurrent = false;
	kuStr boardName;
};
const int MAX_LEADERBOARDS = 256;
// Null when every slot is taken: the definition is not made.
leaderboardDefinition_t* Sys_CreateLeaderboardDef(int id, int numColumns, const columnDef_t* columnDefs,
                                                  rankOrder_t rankOrder, bool supportsAttachments,
                                                  bool checkAgainstCurrent);
const leaderboardDefinition_t* Sys_FindLeaderboardDef(int id);
void Sys_DestroyLeaderboardDefs();
int Sys_NumLeaderboardDefs();

// "PELDRIX 1.1400"; peers compare its CRC-32 when a host asks them to.
extern const char* const netVersion;
uint32_t NetGetVersionChecksum();

#endif
