#ifndef GAME_LEADERBOARDS_H
#define GAME_LEADERBOARDS_H

// The online leaderboards of multiplayer maps and modes. For now what the
// match rules hand them at the end of a ranked match.

#include "sys/Session.h"

// One player's match, as the rules kept it.
struct leaderboardStats_t {
	int frags;
	int wins;
	int teamFrags;
	int deaths;
};

// The player's score on the board of this map and mode; the boards themselves come with the leaderboards.
void LeaderboardLocal_Upload(lobbyUserID_t lobbyUserID, int gameType, leaderboardStats_t& stats);

#endif
