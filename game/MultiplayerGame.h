#ifndef GAME_MULTIPLAYERGAME_H
#define GAME_MULTIPLAYERGAME_H

// The multiplayer rules. For now what map loading, spawning and the network
// code ask of them: reset, precache, the flag-based mode, a new player, a map
// restart, the match state every snapshot carries, the start state of a
// joining client and the readers of the rules' messages. Until the rules'
// own handlers are built, what the reliable messages hand them is kept, one
// line per call, in `calls`.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/Session.h"

class kuBitMsg;

class kuMultiplayerGame {
public:
	enum gameType_t { GAME_DM = 0, GAME_TOURNEY = 1, GAME_TDM = 2, GAME_LASTMAN = 3, GAME_CTF = 4 };
	enum gameState_t { INACTIVE = 0, WARMUP, COUNTDOWN, GAMEON, SUDDENDEATH, GAMEREVIEW, NEXTGAME };
	// One past the last global sound event: the sound a shader index names.
	static const int SND_COUNT = 14;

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
	gameState_t GetGameState() const { return gameState; }

	// The match state in every snapshot: the slots' lobby users, the state, the tourney pair, the scores (clamped
	// to what their bits hold) and the flags.
	void WriteToSnapshot(kuBitMsg& msg) const;
	void ReadFromSnapshot(kuBitMsg& msg);

	// Client side.
	void AddChatLine(const char* fmt, ...) KU_PRINTF(2, 3);
	void PlayGlobalSound(int toPlayerNum, int evt, const char* shader);
	void PrintMessageEvent(int msgEvent, int parm1, int parm2);
	void ClientReadStartState(kuBitMsg& msg);
	void ClientReadWarmupTime(kuBitMsg& msg);
	void ClientReadMatchStartedTime(kuBitMsg& msg);
	void ClientReadAchievementUnlock(kuBitMsg& msg);

	// Host side.
	void ProcessChatMessage(int clientNum, bool team, const char* name, const char* text, const char* sound);
	void DropWeapon(int clientNum);
	void ProcessVoiceChat(int clientNum, bool team, int index);
	void ServerClientConnect(int clientNum);
	void DisconnectClient(int clientNum);
	void ServerWriteInitialReliableMessages(int clientNum, lobbyUserID_t lobbyUserId);

	static const int NUM_SLOTS = 8;
	static const int ASYNC_PLAYER_FRAG_BITS = -10;
	static const int ASYNC_PLAYER_WINS_BITS = 7;
	static const int ASYNC_PLAYER_PING_BITS = 10;
	static const char* const GameStateStrings[NEXTGAME + 1];

	struct mpPlayerState_t {
		int ping = 0;
		int fragCount = 0;
		int teamFragCount = 0;
		int wins = 0;
	};

	gameState_t gameState = INACTIVE;
	int nextStateSwitch = 0;
	int warmupEndTime = 0;
	int matchStartedTime = 0;
	int startFragLimit = 0;
	int tourneyPlayer[2] = {-1, -1};
	int flagPoints[2] = {0, 0};
	int flagCarrier[2] = {-1, -1};
	mpPlayerState_t playerState[NUM_SLOTS];
	kuList<kuStr> calls;
};

#endif
