#ifndef GAME_MULTIPLAYERGAME_H
#define GAME_MULTIPLAYERGAME_H

// The multiplayer rules. For now what map loading and spawning ask of them:
// reset, precache, the flag-based mode, a new player and a map restart.

class kuMultiplayerGame {
public:
	enum gameType_t { GAME_DM = 0, GAME_TOURNEY = 1, GAME_TDM = 2, GAME_LASTMAN = 3, GAME_CTF = 4 };

	void Reset() {}
	void Precache() {}
	void SpawnPlayer(int) {}
	void MapRestart() {}
	void ReloadScoreboard() {}
	// One tick of the match rules.
	void Run() {}
	// The multiplayer view of a client; false when nothing was drawn.
	bool Draw(int) { return false; }
	bool IsGametypeTeamBased() const;
	bool IsGametypeFlagBased() const;
};

#endif
