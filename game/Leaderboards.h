#ifndef GAME_LEADERBOARDS_H
#define GAME_LEADERBOARDS_H

// One leaderboard per multiplayer map and game mode, identifier map index × 5 + mode, and the score a
// player's match statistics earn in each mode.

#include "sys/Leaderboards.h"
#include "sys/Session.h"

const int GAME_MODE_COUNT = 5;

// A player's match statistics.
struct leaderboardStats_t {
	int32_t frags;
	int32_t wins;
	int32_t teamFrags;
	int32_t deaths;
};

extern const columnDef_t gameMode_columnDefs[GAME_MODE_COUNT][1];

// Defines a board for every mode each listed map supports.
void LeaderboardLocal_Init();
void LeaderboardLocal_Shutdown();
int LeaderboardLocal_GetID(int mapIndex, int gameMode);
// The score of the statistics in that mode; 32-bit arithmetic.
int32_t LeaderboardLocal_Score(int gameMode, const leaderboardStats_t& stats);
// Posts the user's score to the board of the match's map and that mode; warns when there is none.
void LeaderboardLocal_Upload(lobbyUserID_t lobbyUserID, int gameMode, const leaderboardStats_t& stats);

// Prints what a download returned.
class kuLeaderboardCallbackTest : public kuLeaderboardCallback {
public:
	void Call() override;
	kuLeaderboardCallback* Clone() const override { return HeapCopyOf(*this); }
};

#endif
