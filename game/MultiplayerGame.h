#ifndef GAME_MULTIPLAYERGAME_H
#define GAME_MULTIPLAYERGAME_H

// The multiplayer rules: the five modes, the match states from warm-up to the
// review with their limits and respawns, scoring, the capture-the-flag flags,
// teams and their balance, the tourney queue, and the match state every
// snapshot carries with the messages that keep clients in step. The host runs
// them; clients only read the state. Around them: the five-line chat, text
// and voice chat routing, match events as chat lines, the announcer, the
// scoreboard and the HUD's multiplayer parts.

#include "game/menus/MenuHandler.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "sys/Session.h"
#include "sys/Sys.h"

class kuBitMsg;
class kuCmdArgs;
class kuItemTeam;
class kuPlayer;

class kuMultiplayerGame {
public:
	enum gameType_t { GAME_DM = 0, GAME_TOURNEY = 1, GAME_TDM = 2, GAME_LASTMAN = 3, GAME_CTF = 4 };
	enum gameState_t { INACTIVE = 0, WARMUP, COUNTDOWN, GAMEON, SUDDENDEATH, GAMEREVIEW, NEXTGAME };
	enum snd_evt_t {
		SND_YOUWIN = 0,
		SND_YOULOSE,
		SND_FIGHT,
		SND_THREE,
		SND_TWO,
		SND_ONE,
		SND_SUDDENDEATH,
		SND_FLAG_CAPTURED_YOURS,
		SND_FLAG_CAPTURED_THEIRS,
		SND_FLAG_RETURN,
		SND_FLAG_TAKEN_YOURS,
		SND_FLAG_TAKEN_THEIRS,
		SND_FLAG_DROPPED_YOURS,
		SND_FLAG_DROPPED_THEIRS,
		SND_COUNT  // no table sound: a shader is named instead
	};
	enum msg_evt_t {
		MSG_SUICIDE = 0,
		MSG_KILLED,
		MSG_KILLEDTEAM,
		MSG_DIED,
		MSG_SUDDENDEATH,
		MSG_JOINEDSPEC,
		MSG_TIMELIMIT,
		MSG_FRAGLIMIT,
		MSG_TELEFRAGGED,
		MSG_JOINTEAM,
		MSG_LEADLOST,
		MSG_POINTLIMIT,
		MSG_FLAGTAKEN,
		MSG_FLAGDROP,
		MSG_FLAGRETURN,
		MSG_FLAGCAPTURE,
		MSG_SCOREUPDATE,
		MSG_LEFTGAME,
		MSG_COUNT
	};

	static const int NUM_SLOTS = 8;
	static const int ASYNC_PLAYER_FRAG_BITS = -10;
	static const int ASYNC_PLAYER_WINS_BITS = 7;
	static const int ASYNC_PLAYER_PING_BITS = 10;
	// The fragCount of a player out of Last Man lives.
	static constexpr int LASTMAN_NOLIVES = -20;
	static const int numSkins = 8;
	static const char* const GameStateStrings[NEXTGAME + 1];
	static const char* const GlobalSoundStrings[SND_COUNT];
	static const char* const skinNames[numSkins];
	static const kuVec3 skinColors[numSkins];
	static const char* const teamNames[2];

	struct mpPlayerState_t {
		int ping = 0;
		int fragCount = 0;  // frags, or the lives left in Last Man
		int teamFragCount = 0;
		int wins = 0;
		int deaths = 0;
	};

	kuMultiplayerGame();
	~kuMultiplayerGame();
	kuMultiplayerGame(const kuMultiplayerGame&) = delete;
	kuMultiplayerGame& operator=(const kuMultiplayerGame&) = delete;

	// Lifecycle.
	void Clear();
	void Shutdown() { Clear(); }
	void Reset();
	void Precache();
	void MapRestart();
	void ReloadScoreboard();
	void CleanupScoreboard();
	void ServerClientConnect(int clientNum);
	void SpawnPlayer(int clientNum);
	void DisconnectClient(int clientNum);

	// One tick of the rules, on the host.
	void Run();
	void NewState(gameState_t news, kuPlayer* player = nullptr);
	// The multiplayer view of a client; false when nothing was drawn.
	bool Draw(int clientNum);
	void UpdateHud(kuPlayer* player, kuMenuHandler_HUD* hudManager);
	void UpdateScoreboard(kuMenuHandler_Scoreboard* scoreboard, kuPlayer* owner);
	void DrawScoreBoard(kuPlayer* player);
	void SetScoreboardActive(bool active);
	bool IsScoreboardActive() const;
	bool HandleGuiEvent(const sysEvent_t* sev);
	void GetSpectateText(kuPlayer* player, kuStr spectatetext[2], bool scoreboard);
	int GetGameModes(const char*** gameModes, const char*** gameModesDisplay);
	// The HUD clock: "WMP %i" in the countdown, else "%i:%i%i". Static buffer.
	const char* GameTime();

	bool IsGametypeTeamBased() const;
	bool IsGametypeFlagBased() const;
	gameState_t GetGameState() const { return gameState; }
	bool Warmup() const { return gameState == WARMUP; }
	int NumActualClients(bool countSpectators, int* teamcount = nullptr) const;
	bool EnoughClientsToPlay() const;
	bool TimeLimitHit() const;
	bool PointLimitHit() const;
	int WinningTeam() const;
	kuPlayer* FragLeader();
	kuPlayer* FragLimitHit();
	bool CanPlay(const kuPlayer* p) const;
	bool WantRespawn(const kuPlayer* p) const;

	// Scoring.
	void PlayerDeath(kuPlayer* dead, kuPlayer* killer, bool telefrag);
	void TeamScore(int entityNumber, int team, int delta);
	void PlayerScoreCTF(int playerIdx, int delta);
	void TeamScoreCTF(int team, int delta);
	int GetFlagPoints(int team) const;

	// Flags of capture the flag.
	void FindTeamFlags();
	kuItemTeam* GetTeamFlag(int team);
	// 0 at its base, 1 carried, 2 dropped, 3 none.
	int GetFlagStatus(int team);
	int GetFlagCarrier(int team) const;
	void SetFlagMsg(bool b) { flagMsgOn = b; }
	bool IsFlagMsgOn() const;

	// Teams and the tourney queue.
	void SwitchToTeam(int clientNum, int oldteam, int newteam);
	void BalanceTeams();
	void FillTourneySlots();
	void CycleTourneyPlayers();
	void UpdateTourneyLine();

	// End of a round.
	void UpdateWinsLosses(kuPlayer* winner);
	void GameHasBeenWon();
	void SuddenRespawn();

	void ToggleSpectate();
	void DropWeapon(int clientNum);
	// "team=%d score=%d tks=%d"; empty for a slot without a player.
	void PlayerStats(int clientNum, char* data, const int len) const;
	const char* GetTeamName(int team) const;
	const char* GetSkinName(int skin) const;
	const kuVec3& GetSkinColor(int skin) const;

	// The match state in every snapshot: the slots' lobby users, the state, the tourney pair, the scores (clamped
	// to what their bits hold) and the flags.
	void WriteToSnapshot(kuBitMsg& msg) const;
	void ReadFromSnapshot(kuBitMsg& msg);

	// Chat, match messages and the announcer.
	void AddChatLine(const char* fmt, ...) KU_PRINTF(2, 3);
	void DrawChat(kuPlayer* player);
	void MessageMode(const kuCmdArgs& args);
	static void MessageMode_f(const kuCmdArgs& args);
	void VoiceChat(const kuCmdArgs& args, bool team);
	static void VoiceChat_f(const kuCmdArgs& args);
	static void VoiceChatTeam_f(const kuCmdArgs& args);
	void PlayGlobalSound(int toPlayerNum, int evt, const char* shader);
	void PlayTeamSound(int toTeam, int evt, const char* shader);
	void PrintMessageEvent(int msgEvent, int parm1, int parm2);

	// Client side.
	void ClientReadStartState(kuBitMsg& msg);
	void ClientReadWarmupTime(kuBitMsg& msg);
	void ClientReadMatchStartedTime(kuBitMsg& msg);
	void ClientReadAchievementUnlock(kuBitMsg& msg);

	// Host side.
	void ProcessChatMessage(int clientNum, bool team, const char* name, const char* text, const char* sound);
	void ProcessVoiceChat(int clientNum, bool team, int index);
	void ServerWriteInitialReliableMessages(int clientNum, lobbyUserID_t lobbyUserId);

	int flagCarrier[2] = {-1, -1};
	gameState_t gameState = INACTIVE;
	gameState_t nextState = INACTIVE;
	mpPlayerState_t playerState[NUM_SLOTS];
	int nextStateSwitch = 0;
	int warmupEndTime = 0;
	int matchStartedTime = 0;
	int tourneyPlayer[2] = {-1, -1};
	int lastWinner = -1;
	bool announcedOne = false;
	bool announcedTwo = false;
	bool announcedThree = false;
	int fragLimitTimeout = 0;
	int voiceChatThrottle = 0;
	int startFragLimit = -1;
	kuItemTeam* teamFlags[2] = {nullptr, nullptr};
	int flagPoints[2] = {0, 0};
	bool flagMsgOn = true;

	static const int NUM_CHAT_NOTIFY = 5;
	static const int CHAT_FADE_TIME = 400;
	struct mpChatLine_t {
		kuStr line;
		short fade = 0;  // starts at 6, gone below 0
	};
	mpChatLine_t chatHistory[NUM_CHAT_NOTIFY];
	int chatHistoryIndex = 0;
	int chatHistorySize = 0;
	bool chatDataUpdated = false;
	int lastChatLineTime = 0;
	// The wall clock the chat fades by.
	int (*clock)() = Sys_Milliseconds;

	kuMenuHandler_Scoreboard* scoreboardManager = nullptr;
	kuList<mpScoreboardInfo> scoreboardList;

	static const char* const gameTypeNames_WithoutCTF[5];
	static const char* const gameTypeDisplayNames_WithoutCTF[5];
	static const char* const gameTypeNames_WithCTF[6];
	static const char* const gameTypeDisplayNames_WithCTF[6];

private:
	// The game time of this tick, in ms.
	int Now() const;
	// The player in a client slot, or null.
	kuPlayer* PlayerAt(int clientNum) const;
	void CheckRespawns(kuPlayer* spectator = nullptr);
	void CheckAbortGame();
	// "si_fragLimit", or 400 when missing or outside 1..400.
	int PointLimit() const;
	void SendToAll(int type, const kuBitMsg& msg) const;
	void SendToClient(int clientNum, int type, const kuBitMsg& msg) const;
	void SendTime(int type, int time) const;
	// The lobby user name of a client; empty for a number outside the slots.
	const char* ClientName(int clientNum) const;
	// The end of the winner's round: the review, its message event and the results.
	void ReviewAfterWin(kuPlayer* winner, int msgEvent, int parm);
};

#endif
