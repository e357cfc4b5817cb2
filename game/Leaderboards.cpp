#include "game/Leaderboards.h"

void LeaderboardLocal_Upload(lobbyUserID_t, int, leaderboardStats_t&) {
	// no board is defined yet, so there is nothing to post to
}
