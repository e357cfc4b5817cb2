/*
 * Runs the rules of a multiplayer match as a state machine: warm-up, countdown, play, sudden
 * death, review, next game. Run handles respawns, makes a timed switch that is due and then judges
 * the current state, while NewState does the work of entering one. Scores, wins and pings sit in
 * playerState by client slot, flag points in flagPoints by team. Results go out as reliable
 * messages and snapshots, and the reading methods store them on a client without passing through
 * NewState. Chat, announcer, HUD and scoreboard all draw on this same state.
 */
#include "game/MultiplayerGame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/Leaderboards.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuHandler_Scoreboard.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"
#include "kulib/CmdArgs.h"
#include "kulib/LangDict.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"
#include "sys/Session.h"

kuCVar g_spectatorChat("g_spectatorChat", "0", CVAR_BOOL | CVAR_GAME | CVAR_ARCHIVE,
                       "let spectators talk to everyone during game");

namespace {

// Achievements the rules complete for a player.
const int ACHIEVEMENT_MP_TELEFRAG = 45;
// The suffix is the power-up slot that PlayerDeath tests on the killer, which runs against the
// order of the numbers: slot 1 gives 47 and slot 0 gives 49.
const int ACHIEVEMENT_MP_KILL_WITH_POWERUP_1 = 47;
const int ACHIEVEMENT_MP_MATCH_WITHOUT_DYING = 48;
const int ACHIEVEMENT_MP_KILL_WITH_POWERUP_0 = 49;

// Frags to confirm a leader for, in ms.
const int LEADER_CONFIRM_MS = 2000;

kuLobbyBase* Lobby() {
	return session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
}

}  // namespace

const char* const kuMultiplayerGame::GameStateStrings[NEXTGAME + 1] = {
    "INACTIVE", "WARMUP", "COUNTDOWN", "GAMEON", "SUDDENDEATH", "GAMEREVIEW", "NEXTGAME"};

// Indexed by the SND_ event numbers, which PlayGlobalSound sends over the network as a bare byte.
// Peers whose tables differ in order would play different sounds for the same event.
const char* const kuMultiplayerGame::GlobalSoundStrings[SND_COUNT] = {
    "sound/vo/feedback/voc_youwin.wav",    "sound/vo/feedback/voc_youlose.wav",   "sound/vo/feedback/fight.wav",
    "sound/vo/feedback/three.wav",         "sound/vo/feedback/two.wav",           "sound/vo/feedback/one.wav",
    "sound/vo/feedback/sudden_death.wav",  "sound/vo/ctf/flag_capped_yours.wav",  "sound/vo/ctf/flag_capped_theirs.wav",
    "sound/vo/ctf/flag_return.wav",        "sound/vo/ctf/flag_taken_yours.wav",   "sound/vo/ctf/flag_taken_theirs.wav",
    "sound/vo/ctf/flag_dropped_yours.wav", "sound/vo/ctf/flag_dropped_theirs.wav"};

// Shares its index with skinColors, so the two tables must keep the same order. Precache also
// looks up each name with _berserk and _invuln added, so a new entry needs those variants.
const char* const kuMultiplayerGame::skinNames[numSkins] = {
    "skins/characters/player/marine_mp",        "skins/characters/player/marine_mp_red",
    "skins/characters/player/marine_mp_blue",   "skins/characters/player/marine_mp_green",
    "skins/characters/player/marine_mp_yellow", "skins/characters/player/marine_mp_purple",
    "skins/characters/player/marine_mp_grey",   "skins/characters/player/marine_mp_orange"};

const kuVec3 kuMultiplayerGame::skinColors[numSkins] = {kuVec3(0.25f, 0.25f, 0.25f),    kuVec3(1.0f, 0.0f, 0.0f),
                                                        kuVec3(0.2f, 0.5f, 0.8f),       kuVec3(0.0f, 0.8f, 0.1f),
                                                        kuVec3(1.0f, 0.8f, 0.1f),       kuVec3(0.39f, 0.199f, 0.3f),
                                                        kuVec3(0.425f, 0.484f, 0.445f), kuVec3(0.484f, 0.312f, 0.074f)};

const char* const kuMultiplayerGame::teamNames[2] = {"#str_02499", "#str_02500"};

namespace {
const char* const flagDefs[2] = {"team_CTF_redflag", "team_CTF_blueflag"};
}  // namespace

// The name and display tables are parallel: an index means the same mode in both. The empty last
// entry is left out of the counts GetGameModes returns, 4 here and 5 with CTF.
const char* const kuMultiplayerGame::gameTypeNames_WithoutCTF[5] = {"Deathmatch", "Tourney", "Team DM", "Last Man", ""};
const char* const kuMultiplayerGame::gameTypeDisplayNames_WithoutCTF[5] = {"#str_04260", "#str_04261", "#str_04262",
                                                                           "#str_04263", ""};
const char* const kuMultiplayerGame::gameTypeNames_WithCTF[6] = {"Deathmatch", "Tourney", "Team DM",
                                                                 "Last Man",   "CTF",     ""};
const char* const kuMultiplayerGame::gameTypeDisplayNames_WithCTF[6] = {"#str_04260", "#str_04261",        "#str_04262",
                                                                        "#str_04263", "#str_swf_mode_ctf", ""};

kuMultiplayerGame::kuMultiplayerGame() {
	Clear();
}

kuMultiplayerGame::~kuMultiplayerGame() {
	CleanupScoreboard();
}

// Resets the match rules only; chat and the scoreboard menu are Reset's work, and flagPoints is
// zeroed on entering warm-up. In tourneyPlayer and lastWinner nobody is -1, since 0 is a real
// client number.
void kuMultiplayerGame::Clear() {
	gameState = INACTIVE;
	nextState = INACTIVE;
	nextStateSwitch = 0;
	matchStartedTime = 0;
	for (mpPlayerState_t& ps : playerState) {
		ps = mpPlayerState_t();
	}
	tourneyPlayer[0] = tourneyPlayer[1] = -1;
	lastWinner = -1;
	announcedOne = announcedTwo = announcedThree = false;
	fragLimitTimeout = 0;
	voiceChatThrottle = 0;
	startFragLimit = -1;
}

// Prepares for a new map: clears the rules, empties the chat ring and, in multiplayer only, builds
// the scoreboard menu. That is why users of scoreboardManager test it for null. chatDataUpdated is
// set so that the next DrawChat wipes lines still shown on the HUD.
void kuMultiplayerGame::Reset() {
	Clear();
	chatHistoryIndex = 0;
	chatHistorySize = 0;
	chatDataUpdated = true;
	if (common->IsMultiplayer()) {
		// a new map or restored save brings a fresh menu, never a second one beside the old
		CleanupScoreboard();
		scoreboardManager = new kuMenuHandler_Scoreboard();
		scoreboardManager->Initialize("scoreboard", common->SW());
	}
	warmupEndTime = 0;
	lastChatLineTime = 0;
}

void kuMultiplayerGame::Precache() {
	if (!common->IsMultiplayer()) {
		return;
	}
	declManager->FindType(DECL_ENTITYDEF, gameLocal.GetMPPlayerDefName(), false);
	for (const char* skin : skinNames) {
		declManager->FindSkin(skin, false);
		declManager->FindSkin(va("%s_berserk", skin), false);
		declManager->FindSkin(va("%s_invuln", skin), false);
	}
	for (const char* sound : GlobalSoundStrings) {
		declManager->FindSound(sound, true);
	}
}

// A restart ends in warm-up. A pending timed switch is dropped too, since a countdown's GAMEON
// could otherwise still fire and start a match out of the new warm-up. If warm-up is already
// running, the state stays as it is, but points are zeroed and teams balanced all the same.
void kuMultiplayerGame::MapRestart() {
	if (gameState != WARMUP) {
		NewState(WARMUP);
		nextState = INACTIVE;
		nextStateSwitch = 0;
	}
	flagPoints[0] = flagPoints[1] = 0;
	BalanceTeams();
}

void kuMultiplayerGame::ServerClientConnect(int clientNum) {
	if (clientNum >= 0 && clientNum < NUM_SLOTS) {
		playerState[clientNum] = mpPlayerState_t();
	}
}

// Announces the player and gives the slot a clean record; a client stops there. In last man the
// newcomer starts without lives, so joining a running match adds no fresh contender. Warm-up
// respawns and the countdown hand out the lives.
void kuMultiplayerGame::SpawnPlayer(int clientNum) {
	if (clientNum < 0 || clientNum >= NUM_SLOTS) {
		return;
	}
	const kuLobbyBase* lobby = Lobby();
	AddChatLine(kuLocalization::GetString("#str_07177"),
	            lobby != nullptr ? lobby->GetLobbyUserName(gameLocal.clientLobbyUsers[clientNum]) : "");
	playerState[clientNum] = mpPlayerState_t();
	if (common->IsClient()) {
		return;
	}
	if (gameLocal.gameType == GAME_LASTMAN) {
		playerState[clientNum].fragCount = LASTMAN_NOLIVES;
	}
	kuPlayer* p = PlayerAt(clientNum);
	if (p == nullptr) {
		return;
	}
	p->team = 0;
	p->jointime = Now();
	// Rank 1 puts someone who joins during a tourney match level with a player benched once; at
	// other times a newcomer starts from 0. FillTourneySlots picks the highest rank first.
	p->tourneyRank = gameLocal.gameType == GAME_TOURNEY && gameState == GAMEON ? 1 : 0;
}

// Forgets a winner who leaves, because CycleTourneyPlayers would otherwise keep the first slot for
// whoever holds that client number next.
void kuMultiplayerGame::DisconnectClient(int clientNum) {
	if (lastWinner == clientNum) {
		lastWinner = -1;
	}
	PrintMessageEvent(MSG_LEFTGAME, clientNum, -1);
	CheckAbortGame();
}

// The match timers here are set and compared on this clock, so a new one must use it too. Voice
// chat throttling runs on gameLocal.time and chat fading on clock().
int kuMultiplayerGame::Now() const {
	return gameLocal.serverGameTime[1];
}

// The checked way from a client number to a player: a number out of range, an empty slot and an
// entity of another type all give null. So -1, the mark for nobody, can be passed as it is.
kuPlayer* kuMultiplayerGame::PlayerAt(int clientNum) const {
	if (clientNum < 0 || clientNum >= NUM_SLOTS) {
		return nullptr;
	}
	kuEntity* ent = gameLocal.entities[clientNum];
	return ent != nullptr && ent->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(ent) : nullptr;
}

bool kuMultiplayerGame::IsGametypeTeamBased() const {
	return gameLocal.gameType == GAME_TDM || gameLocal.gameType == GAME_CTF;
}

bool kuMultiplayerGame::IsGametypeFlagBased() const {
	return gameLocal.gameType == GAME_CTF;
}

// Counts by wantSpectate, the player's wish, and not by spectating, which is also set for benched
// tourney players. Spectators enter the total on request but never the team counts. Three red, two
// blue and one spectator give 5, or 6 with countSpectators, and teamcounts of 3 and 2 both times.
int kuMultiplayerGame::NumActualClients(bool countSpectators, int* teamcounts) const {
	if (teamcounts != nullptr) {
		teamcounts[0] = teamcounts[1] = 0;
	}
	int count = 0;
	for (int i = 0; i < gameLocal.clientCount; i++) {
		const kuPlayer* p = PlayerAt(i);
		if (p == nullptr) {
			continue;
		}
		if (p->wantSpectate) {
			count += countSpectators ? 1 : 0;
			continue;
		}
		count++;
		if (teamcounts != nullptr && (p->team == 0 || p->team == 1)) {
			teamcounts[p->team]++;
		}
	}
	return count;
}

bool kuMultiplayerGame::EnoughClientsToPlay() const {
	int team[2];
	const int clients = NumActualClients(false, team);
	if (IsGametypeTeamBased()) {
		return clients >= 2 && team[0] != 0 && team[1] != 0;
	}
	return clients >= 2;
}

// A limit of 0 means no limit. Otherwise minutes become ms, so a limit of 10 is hit 600000 ms
// after matchStartedTime.
bool kuMultiplayerGame::TimeLimitHit() const {
	const int timeLimit = gameLocal.serverInfo.GetInt("si_timeLimit");
	return timeLimit != 0 && Now() >= matchStartedTime + timeLimit * 60000;
}

int kuMultiplayerGame::PointLimit() const {
	const int limit = gameLocal.serverInfo.GetInt("si_fragLimit", "400");
	return limit < 1 || limit > 400 ? 400 : limit;
}

// A tie never ends the match here, even at the limit: at 5 to 5 with a limit of 5, play goes on
// until one team leads.
bool kuMultiplayerGame::PointLimitHit() const {
	if (flagPoints[0] == flagPoints[1]) {
		return false;
	}
	const int high = flagPoints[0] > flagPoints[1] ? flagPoints[0] : flagPoints[1];
	return high >= PointLimit();
}

int kuMultiplayerGame::WinningTeam() const {
	if (flagPoints[0] > flagPoints[1]) {
		return 0;
	}
	return flagPoints[1] > flagPoints[0] ? 1 : -1;
}

bool kuMultiplayerGame::CanPlay(const kuPlayer* p) const {
	return !p->wantSpectate;
}

bool kuMultiplayerGame::WantRespawn(const kuPlayer* p) const {
	return p->forceRespawn && !p->wantSpectate;
}

// Works in two passes: the first finds the highest score among those who qualify, the second sets
// isLeader on each active player who holds it. Team modes return the last one marked, whose team
// is what matters, or null when both teams share the top. Other modes need exactly one holder, so
// scores of 7, 7 and 3 mark two leaders and return null. isLeader is refreshed by each call, and
// CheckRespawns reads it in sudden death.
kuPlayer* kuMultiplayerGame::FragLeader() {
	const bool teamBased = IsGametypeTeamBased();
	// Last man leaves out players who have spent their lives, and a tourney counts only its pair,
	// so a benched player's old score cannot lead.
	auto qualifies = [&](const kuPlayer* p) {
		if (!CanPlay(p) || (gameLocal.gameType == GAME_LASTMAN && p->lastManOver)) {
			return false;
		}
		return gameLocal.gameType != GAME_TOURNEY || p->entityNumber == tourneyPlayer[0] ||
		       p->entityNumber == tourneyPlayer[1];
	};
	auto score = [&](const kuPlayer* p) {
		return teamBased ? playerState[p->entityNumber].teamFragCount : playerState[p->entityNumber].fragCount;
	};
	int high = -9999;
	for (int i = 0; i < gameLocal.clientCount; i++) {
		const kuPlayer* p = PlayerAt(i);
		if (p != nullptr && qualifies(p) && score(p) > high) {
			high = score(p);
		}
	}
	kuPlayer* leader = nullptr;
	int count = 0;
	bool teamLead[2] = {false, false};
	for (int i = 0; i < gameLocal.clientCount; i++) {
		kuPlayer* p = PlayerAt(i);
		if (p == nullptr) {
			continue;
		}
		p->isLeader = false;
		if (!qualifies(p) || p->spectating || score(p) != high) {
			continue;
		}
		p->isLeader = true;
		leader = p;
		count++;
		if (teamBased && (p->team == 0 || p->team == 1)) {
			teamLead[p->team] = true;
		}
	}
	if (teamBased) {
		return teamLead[0] && teamLead[1] ? nullptr : leader;
	}
	return count == 1 ? leader : nullptr;
}

// Flag games are decided on flagPoints and leave at once. Last man reads fragCount as lives left,
// so the leader wins once no other active player has a life, whatever the limit. Elsewhere the
// leader must reach the limit: with 20 set, 19 gives null and 20 returns the leader.
kuPlayer* kuMultiplayerGame::FragLimitHit() {
	if (IsGametypeFlagBased()) {
		return nullptr;
	}
	kuPlayer* leader = FragLeader();
	if (leader == nullptr) {
		return nullptr;
	}
	int fragLimit = gameLocal.serverInfo.GetInt("si_fragLimit");
	if (fragLimit < 1) {
		fragLimit = 400;
	}
	if (gameLocal.gameType == GAME_LASTMAN) {
		for (int i = 0; i < gameLocal.clientCount; i++) {
			const kuPlayer* p = PlayerAt(i);
			if (p != nullptr && p != leader && CanPlay(p) && playerState[i].fragCount > 0) {
				return nullptr;
			}
		}
		return leader;
	}
	const mpPlayerState_t& ps = playerState[leader->entityNumber];
	return (IsGametypeTeamBased() ? ps.teamFragCount : ps.fragCount) >= fragLimit ? leader : nullptr;
}

// The review must be entered first: NewState counts the wins, and GameHasBeenWon then uploads
// those counts. CheckAbortGame enters the review without this method, so an aborted match uploads
// no statistics. Flag games pass no winner, and UpdateWinsLosses goes by the points instead.
void kuMultiplayerGame::ReviewAfterWin(kuPlayer* winner, int msgEvent, int parm) {
	NewState(GAMEREVIEW, winner);
	PrintMessageEvent(msgEvent, parm, -1);
	GameHasBeenWon();
}

void kuMultiplayerGame::Run() {
	if (gameState == INACTIVE) {
		NewState(WARMUP);
	}
	CheckRespawns();
	// nextState holds a state to enter later, and INACTIVE means nothing is pending. It is cleared
	// after NewState, so the new state's case below runs in the same pass with nothing booked,
	// which NEXTGAME relies on to move straight to warm-up.
	if (nextState != INACTIVE && Now() > nextStateSwitch) {
		NewState(nextState);
		nextState = INACTIVE;
	}
	if (const kuLobbyBase* lobby = Lobby()) {
		for (int i = 0; i < NUM_SLOTS; i++) {
			if (gameLocal.entities[i] != nullptr) {
				playerState[i].ping = lobby->GetLobbyUserQoS(gameLocal.clientLobbyUsers[i]);
			}
		}
	}

	const bool teamBased = IsGametypeTeamBased();
	// The frag limit message names a team in team modes and a player otherwise, so its parameter
	// changes meaning. PrintMessageEvent reads it by the same test.
	auto fragLimitParm = [&](const kuPlayer* p) { return teamBased ? p->team : p->entityNumber; };
	switch (gameState) {
		case WARMUP:
			if (EnoughClientsToPlay()) {
				NewState(COUNTDOWN);
				nextState = GAMEON;
				nextStateSwitch = Now() + cvarSystem->GetCVarInteger("g_countDown") * 1000;
			}
			announcedOne = announcedTwo = announcedThree = false;
			break;
		case COUNTDOWN: {
			// The division cuts off, so 2 means 2000 to 2999 ms left, the moment to say three. The
			// flags keep a number from being repeated by each run within its second.
			const int seconds = (nextStateSwitch - Now()) / 1000;
			if (seconds == 2 && !announcedThree) {
				announcedThree = true;
				PlayGlobalSound(-1, SND_THREE, nullptr);
			} else if (seconds == 1 && !announcedTwo) {
				announcedTwo = true;
				PlayGlobalSound(-1, SND_TWO, nullptr);
			} else if (seconds == 0 && !announcedOne) {
				announcedOne = true;
				PlayGlobalSound(-1, SND_ONE, nullptr);
			}
			break;
		}
		case GAMEON:
			if (IsGametypeFlagBased()) {
				if (PointLimitHit()) {
					ReviewAfterWin(nullptr, MSG_POINTLIMIT, WinningTeam());
				} else if (TimeLimitHit()) {
					if (EnoughClientsToPlay() && WinningTeam() == -1) {
						NewState(SUDDENDEATH);
					} else {
						ReviewAfterWin(nullptr, MSG_TIMELIMIT, -1);
					}
				}
				break;
			}
			if (kuPlayer* leader = FragLimitHit()) {
				// Reaching the limit does not win at once: for 2 seconds a rival can still undo
				// the lead. Zero means no confirmation is running. If it begins at 50000, the win
				// is granted on the first run after 52000 that still finds a leader.
				if (fragLimitTimeout == 0) {
					gameLocal.DPrintf("enter FragLimit timeout, player %d is leader\n", leader->entityNumber);
					fragLimitTimeout = Now() + LEADER_CONFIRM_MS;
				} else if (fragLimitTimeout < Now()) {
					ReviewAfterWin(leader, MSG_FRAGLIMIT, fragLimitParm(leader));
				}
			} else if (fragLimitTimeout != 0) {
				// the leader lost the lead while it was being confirmed
				if (gameLocal.gameType == GAME_LASTMAN) {
					// Gives those not yet out one more respawn, since they may have no lives left
					// with which to settle the match.
					SuddenRespawn();
				}
				PrintMessageEvent(MSG_LEADLOST, -1, -1);
				// Must be zero on entering sudden death, where a leftover value would read as a
				// confirmation under way and hold back respawns in CheckRespawns.
				fragLimitTimeout = 0;
				NewState(SUDDENDEATH);
			} else if (TimeLimitHit()) {
				if (kuPlayer* timeLeader = FragLeader()) {
					ReviewAfterWin(timeLeader, MSG_TIMELIMIT, -1);
				} else {
					NewState(SUDDENDEATH);
				}
			} else {
				// Reached only while no limit is hit and no leader is being confirmed, so this
				// call moves nobody while a result is being settled.
				BalanceTeams();
			}
			break;
		case SUDDENDEATH:
			if (IsGametypeFlagBased()) {
				if (flagPoints[0] != flagPoints[1]) {
					ReviewAfterWin(nullptr, MSG_POINTLIMIT, WinningTeam());
				}
				break;
			}
			// Sudden death asks for a sole leader, not for the limit. A lost lead stops the
			// confirmation but keeps the state, so this repeats until a lead lasts the 2 seconds.
			if (kuPlayer* leader = FragLeader()) {
				if (fragLimitTimeout == 0) {
					gameLocal.DPrintf("enter sudden death FragLeader timeout, player %d is leader\n",
					                  leader->entityNumber);
					fragLimitTimeout = Now() + LEADER_CONFIRM_MS;
				} else if (fragLimitTimeout < Now()) {
					ReviewAfterWin(leader, MSG_FRAGLIMIT, fragLimitParm(leader));
				}
			} else if (fragLimitTimeout != 0) {
				if (gameLocal.gameType == GAME_LASTMAN) {
					SuddenRespawn();
				}
				PrintMessageEvent(MSG_LEADLOST, -1, -1);
				fragLimitTimeout = 0;
			}
			break;
		case GAMEREVIEW:
			// Booked on the first run in review, as NewState has cleared nextState; later runs
			// find it set and wait.
			if (nextState == INACTIVE) {
				nextState = NEXTGAME;
				nextStateSwitch = Now() + cvarSystem->GetCVarInteger("g_gameReviewPause") * 1000;
			}
			break;
		case NEXTGAME:
			// Passes on in the run that enters it: flags go home, warm-up starts, a tourney seats
			// its next pair, and those willing to play are put through CheckRespawns by name.
			if (nextState == INACTIVE) {
				if (IsGametypeFlagBased()) {
					for (int team = 0; team < 2; team++) {
						FindTeamFlags();
						if (teamFlags[team] != nullptr) {
							teamFlags[team]->Return(nullptr);
						}
					}
				}
				NewState(WARMUP);
				if (gameLocal.gameType == GAME_TOURNEY) {
					CycleTourneyPlayers();
				}
				for (int i = 0; i < gameLocal.clientCount; i++) {
					kuPlayer* p = PlayerAt(i);
					if (p != nullptr && CanPlay(p)) {
						CheckRespawns(p);
					}
				}
			}
			break;
		case INACTIVE:
			break;
	}
}

void kuMultiplayerGame::SendToAll(int type, const kuBitMsg& msg) const {
	if (kuLobbyBase* lobby = Lobby()) {
		lobby->SendReliable(type, msg, false, 0xff);
	}
}

void kuMultiplayerGame::SendToClient(int clientNum, int type, const kuBitMsg& msg) const {
	kuLobbyBase* lobby = Lobby();
	if (lobby != nullptr && clientNum >= 0 && clientNum < NUM_SLOTS) {
		lobby->SendReliableToLobbyUser(gameLocal.clientLobbyUsers[clientNum], type, msg);
	}
}

// The time goes out as a full 32-bit value, the width that ClientReadWarmupTime and
// ClientReadMatchStartedTime read back.
void kuMultiplayerGame::SendTime(int type, int time) const {
	byte buffer[8];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteBits(time, 32);
	SendToAll(type, msg);
}

// Does the one-time work of entering a state. gameState changes only on the last line, so whatever
// the cases call still sees the state being left. Booking the next timed switch is the caller's
// task, though the review drops a pending one. player is the winner and matters only to the
// review.
void kuMultiplayerGame::NewState(gameState_t news, kuPlayer* player) {
	gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[news]);
	switch (news) {
		case WARMUP:
			flagPoints[0] = flagPoints[1] = 0;
			if (IsGametypeFlagBased()) {
				for (int i = 0; i < gameLocal.clientCount; i++) {
					if (PlayerAt(i) != nullptr) {
						playerState[i].fragCount = 0;
					}
				}
			}
			SetScoreboardActive(false);
			break;
		case COUNTDOWN: {
			warmupEndTime = Now() + cvarSystem->GetCVarInteger("g_countDown") * 1000;
			SendTime(GAME_RELIABLE_MESSAGE_WARMUPTIME, warmupEndTime);
			const int lives = gameLocal.serverInfo.GetInt("si_fragLimit");
			for (int i = 0; i < gameLocal.clientCount && i < NUM_SLOTS; i++) {
				// In last man fragCount counts lives down from the frag limit; elsewhere it counts
				// frags up from 0. With a limit of 5, each slot starts with 5 lives. wins is left
				// alone, so it adds up over matches.
				const int start = gameLocal.gameType == GAME_LASTMAN ? lives : 0;
				playerState[i].fragCount = start;
				playerState[i].teamFragCount = start;
				playerState[i].deaths = 0;
			}
			SetScoreboardActive(false);
			break;
		}
		case GAMEON: {
			// The map restart comes first; points, start time and the players' places are set
			// after it, so that they hold for the restarted map.
			gameLocal.LocalMapRestart();
			byte buffer[1];
			kuBitMsg restart;
			restart.InitWrite(buffer, sizeof(buffer));
			restart.WriteBits(0, 1);
			SendToAll(GAME_RELIABLE_MESSAGE_RESTART, restart);
			flagPoints[0] = flagPoints[1] = 0;
			PlayGlobalSound(-1, SND_FIGHT, nullptr);
			matchStartedTime = Now();
			SendTime(GAME_RELIABLE_MESSAGE_MATCH_STARTED_TIME, matchStartedTime);
			fragLimitTimeout = 0;
			const int fragLimit = gameLocal.serverInfo.GetInt("si_fragLimit");
			for (int i = 0; i < gameLocal.clientCount; i++) {
				kuPlayer* p = PlayerAt(i);
				if (p == nullptr) {
					continue;
				}
				p->wantSpectate = false;
				p->isLeader = false;
				// A tourney fields only the chosen pair. The others watch and gain one rank for
				// each match they sit out, so those who waited longest come up first in
				// FillTourneySlots, while the pair drops back to 0.
				if (gameLocal.gameType == GAME_TOURNEY && i != tourneyPlayer[0] && i != tourneyPlayer[1]) {
					p->ServerSpectate(true);
					kuLib::Printf("TOURNEY NewState GAMEON :> Player %d Benched \n", i);
					p->tourneyRank++;
				} else {
					const int start = gameLocal.gameType == GAME_LASTMAN ? fragLimit : 0;
					playerState[i].fragCount = start;
					playerState[i].teamFragCount = start;
					p->ServerSpectate(false);
					kuLib::Printf("TOURNEY NewState :> Player %d On Deck \n", i);
					if (gameLocal.gameType == GAME_TOURNEY) {
						p->tourneyRank = 0;
					}
				}
				// Marks those who are here when play starts. In a last man match CheckRespawns
				// demands this mark before it lets a player back in.
				p->lastManPresent = true;
			}
			// Kept for the scoreboard, which goes on showing the number of lives the match began
			// with even if the server's setting changes during play.
			startFragLimit = fragLimit;
			SetScoreboardActive(false);
			break;
		}
		case SUDDENDEATH:
			PrintMessageEvent(MSG_SUDDENDEATH, -1, -1);
			PlayGlobalSound(-1, SND_SUDDENDEATH, nullptr);
			break;
		case GAMEREVIEW:
			// An aborted countdown still has its switch to GAMEON booked, which would start the
			// match out of the review. Run also needs the empty value here before it books
			// NEXTGAME.
			nextState = INACTIVE;
			flagMsgOn = false;
			for (int i = 0; i < gameLocal.clientCount; i++) {
				if (kuPlayer* p = PlayerAt(i)) {
					p->ServerSpectate(true);
					kuLib::Printf("TOURNEY NewState GAMEREVIEW :> Player %d Benched \n", i);
				}
			}
			UpdateWinsLosses(player);
			flagMsgOn = true;
			SetScoreboardActive(true);
			break;
		case INACTIVE:
		case NEXTGAME:
			break;
	}
	gameState = news;
}

// Settles who plays and who watches. A player is considered when forceRespawn is set or when
// passed as spectator, which also overrides a wish to spectate. Mode and state then decide: the
// deathmatch and flag modes respawn in warm-up, countdown and play, a tourney only its pair, and
// last man by lives. During the review nobody is respawned.
void kuMultiplayerGame::CheckRespawns(kuPlayer* spectator) {
	const int mode = gameLocal.gameType;
	for (int i = 0; i < gameLocal.clientCount; i++) {
		kuPlayer* p = PlayerAt(i);
		if (p == nullptr) {
			continue;
		}
		if (p->wantSpectate && p != spectator) {
			// Acts once, when the wish is new: the frags are forfeited, the tourney queue is told
			// its places again, and the match is checked for too few players.
			if (!p->spectating) {
				playerState[i].fragCount = 0;
				p->ServerSpectate(true);
				kuLib::Printf("TOURNEY CheckRespawns :> Player %d Wants Spectate \n", i);
				if (mode == GAME_TOURNEY) {
					UpdateTourneyLine();
				}
				CheckAbortGame();
			}
			continue;
		}
		if (!p->forceRespawn && p != spectator) {
			continue;
		}
		const bool playing = gameState == WARMUP || gameState == COUNTDOWN || gameState == GAMEON;
		// Nobody comes back while a leader is being confirmed. Otherwise team modes respawn anyone
		// who asks, while the other modes respawn only players whom the last FragLeader call
		// marked and bench the rest.
		if (gameState == SUDDENDEATH && mode != GAME_LASTMAN) {
			if (fragLimitTimeout != 0) {
				continue;
			}
			if (IsGametypeTeamBased() || p->isLeader) {
				p->ServerSpectate(false);
			} else {
				p->ServerSpectate(true);
				CheckAbortGame();
			}
			continue;
		}
		switch (mode) {
			case GAME_DM:
			case GAME_TDM:
			case GAME_CTF:
				if (playing) {
					p->ServerSpectate(false);
				}
				break;
			case GAME_TOURNEY:
				if (i == tourneyPlayer[0] || i == tourneyPlayer[1]) {
					if (playing) {
						p->ServerSpectate(false);
						kuLib::Printf("TOURNEY CheckRespawns :> Player %d On Deck \n", i);
					}
				} else if (gameState == WARMUP) {
					// In warm-up a free slot is filled at once, and this player respawns only if
					// the choice fell on them.
					FillTourneySlots();
					if (i == tourneyPlayer[0] || i == tourneyPlayer[1]) {
						p->ServerSpectate(false);
						kuLib::Printf("TOURNEY CheckRespawns WARMUP :> Player %d On Deck \n", i);
					}
				}
				break;
			case GAME_LASTMAN:
				if (gameState == WARMUP || gameState == COUNTDOWN) {
					// Each respawn before play sets the full number of lives, which also replaces
					// the LASTMAN_NOLIVES a newcomer was given in SpawnPlayer.
					playerState[i].fragCount = gameLocal.serverInfo.GetInt("si_fragLimit");
					p->ServerSpectate(false);
				} else if (gameState == GAMEON || gameState == SUDDENDEATH) {
					// Needs a life left or the extra chance from SuddenRespawn. The life itself
					// was taken in PlayerDeath, so nothing is subtracted here.
					if ((playerState[i].fragCount > 0 || p->lastManPlayAgain) && p->lastManPresent) {
						if (playerState[i].fragCount <= 0) {
							// the extra life is used by this respawn
							p->lastManPlayAgain = false;
						}
						p->ServerSpectate(false);
					} else if (fragLimitTimeout == 0 && !p->lastManOver) {
						common->DPrintf("client %d has lost all last man lives\n", i);
						// Not reached while a leader is being confirmed: if that lead is lost,
						// SuddenRespawn may still grant another chance, and it skips players
						// already marked lastManOver.
						p->lastManOver = true;
						playerState[i].fragCount = LASTMAN_NOLIVES;
						p->ServerSpectate(true);
						// If nobody else is still in, this player is put back on the field after
						// all, even without lives.
						bool othersLeft = false;
						for (int j = 0; j < gameLocal.clientCount && !othersLeft; j++) {
							const kuPlayer* other = PlayerAt(j);
							othersLeft = j != i && other != nullptr && !other->wantSpectate && !other->lastManOver;
						}
						if (!othersLeft) {
							p->ServerSpectate(false);
						}
					}
				}
				break;
			default:
				break;
		}
	}
}

// Ends a match that has lost its players by going straight to the review with no winner. A tourney
// needs both of its pair on the field; during warm-up a missing one only frees the slot for
// FillTourneySlots. The other modes go by EnoughClientsToPlay.
void kuMultiplayerGame::CheckAbortGame() {
	const bool running = gameState == COUNTDOWN || gameState == GAMEON || gameState == SUDDENDEATH;
	if (gameLocal.gameType == GAME_TOURNEY) {
		auto gone = [&](int slot) {
			const kuPlayer* p = PlayerAt(tourneyPlayer[slot]);
			return tourneyPlayer[slot] == -1 || p == nullptr || p->spectating;
		};
		if (gameState == WARMUP) {
			for (int slot = 0; slot < 2; slot++) {
				if (tourneyPlayer[slot] != -1 && gone(slot)) {
					tourneyPlayer[slot] = -1;
				}
			}
		} else if (running && (gone(0) || gone(1))) {
			NewState(GAMEREVIEW);
		}
		return;
	}
	if (running && !EnoughClientsToPlay()) {
		NewState(GAMEREVIEW);
	}
}

// ---- scoring ---------------------------------------------------------------------------

void kuMultiplayerGame::PlayerDeath(kuPlayer* dead, kuPlayer* killer, bool telefrag) {
	// Deaths before play count for nothing. After that the mode decides whose fragCount moves: in
	// last man the dead player's, as a lost life, otherwise the killer's. The suicide branches
	// print their own message and return, so the kill messages and achievements at the end are for
	// kills of someone else.
	if (gameState == WARMUP || gameState == COUNTDOWN) {
		return;
	}
	if (dead == nullptr) {
		kuLib::Warning("kuMultiplayerGame::PlayerDeath dead ptr == NULL, kill will not count");
		return;
	}
	const int deadNum = dead->entityNumber;
	if (deadNum < 0 || deadNum >= NUM_SLOTS || (killer != nullptr && killer->entityNumber >= NUM_SLOTS)) {
		return;
	}
	playerState[deadNum].deaths++;
	if (killer == nullptr) {
		PrintMessageEvent(MSG_DIED, deadNum, -1);
		// With no killer the dead player pays in every mode: a frag, or a life in last man. Team
		// scores stay as they are.
		playerState[deadNum].fragCount--;
		return;
	}
	const int killerNum = killer->entityNumber;
	const bool suicide = killer == dead;
	// The team score has no home of its own: each member carries the same running teamFragCount,
	// so a team point must be added to all of them. SwitchToTeam copies it to a newcomer.
	auto addTeam = [&](int team, int delta) {
		for (int i = 0; i < gameLocal.clientCount; i++) {
			const kuPlayer* p = PlayerAt(i);
			if (p != nullptr && p->team == team) {
				playerState[i].teamFragCount += delta;
			}
		}
	};
	if (gameLocal.gameType == GAME_LASTMAN) {
		playerState[deadNum].fragCount--;
		if (suicide) {
			PrintMessageEvent(MSG_SUICIDE, deadNum, -1);
			return;
		}
	} else if (IsGametypeTeamBased()) {
		const int team = killer->team;
		if (suicide) {
			playerState[killerNum].fragCount--;
			addTeam(team, -1);
			PrintMessageEvent(MSG_SUICIDE, deadNum, -1);
			return;
		}
		// Killing a team mate costs killer and team a point; killing an opponent earns both one.
		// With red at 6, a red player's kill of a blue one puts 7 in each red slot.
		const int delta = dead->team == team ? -1 : 1;
		playerState[killerNum].fragCount += delta;
		addTeam(team, delta);
	} else {
		if (suicide) {
			playerState[killerNum].fragCount--;
			PrintMessageEvent(MSG_SUICIDE, deadNum, -1);
			return;
		}
		playerState[killerNum].fragCount++;
	}

	// Tested first, so a telefrag gives neither the power-up achievements nor the team kill
	// message.
	if (telefrag) {
		killer->achievementManager.EventCompletesAchievement(ACHIEVEMENT_MP_TELEFRAG);
		PrintMessageEvent(MSG_TELEFRAGGED, deadNum, killerNum);
	} else if (IsGametypeTeamBased() && dead->team == killer->team) {
		PrintMessageEvent(MSG_KILLEDTEAM, deadNum, killerNum);
	} else {
		if (killer->PowerUpActive(1)) {
			killer->achievementManager.EventCompletesAchievement(ACHIEVEMENT_MP_KILL_WITH_POWERUP_1);
		}
		if (killer->PowerUpActive(0)) {
			killer->achievementManager.EventCompletesAchievement(ACHIEVEMENT_MP_KILL_WITH_POWERUP_0);
		}
		PrintMessageEvent(MSG_KILLED, deadNum, killerNum);
	}
}

void kuMultiplayerGame::TeamScore(int entityNumber, int team, int delta) {
	if (entityNumber < 0 || entityNumber >= NUM_SLOTS) {
		return;
	}
	playerState[entityNumber].fragCount += delta;
	for (int i = 0; i < gameLocal.clientCount; i++) {
		const kuPlayer* p = PlayerAt(i);
		if (p != nullptr && p->team == team) {
			playerState[i].teamFragCount += delta;
		}
	}
}

void kuMultiplayerGame::PlayerScoreCTF(int playerIdx, int delta) {
	if (playerIdx >= 0 && playerIdx < NUM_SLOTS) {
		playerState[playerIdx].fragCount += delta;
	}
}

// Points are added in any state, but the score line is announced only in play and sudden death.
// The limit is not judged here: Run sees the new points on its next pass.
void kuMultiplayerGame::TeamScoreCTF(int team, int delta) {
	if (team != 0 && team != 1) {
		return;
	}
	flagPoints[team] += delta;
	if (gameState == GAMEON || gameState == SUDDENDEATH) {
		PrintMessageEvent(MSG_SCOREUPDATE, flagPoints[0], flagPoints[1]);
	}
}

int kuMultiplayerGame::GetFlagPoints(int team) const {
	return team == 0 || team == 1 ? flagPoints[team] : 0;
}

// ---- flags -----------------------------------------------------------------------------

void kuMultiplayerGame::FindTeamFlags() {
	// Walks the entities made from each flag definition until one is a kuItemTeam of the wanted
	// team, as the definition name alone proves neither.
	for (int team = 0; team < 2; team++) {
		// an entry not found now is gone: a flag of an earlier map or restart must not linger here
		teamFlags[team] = nullptr;
		for (kuEntity* ent = gameLocal.FindEntityUsingDef(nullptr, flagDefs[team]); ent != nullptr;
		     ent = gameLocal.FindEntityUsingDef(ent, flagDefs[team])) {
			if (ent->IsType(kuItemTeam::Type) && static_cast<kuItemTeam*>(ent)->team == team) {
				teamFlags[team] = static_cast<kuItemTeam*>(ent);
				break;
			}
		}
	}
}

// Looks the flag up on each call, since a pointer kept from earlier could outlive its entity. Null
// outside flag games, for a bad team number and when no such flag is found.
kuItemTeam* kuMultiplayerGame::GetTeamFlag(int team) {
	if (!IsGametypeFlagBased() || (team != 0 && team != 1)) {
		return nullptr;
	}
	FindTeamFlags();
	return teamFlags[team];
}

// 0 means neither carried nor dropped, 1 carried, 2 dropped and 3 no flag. Carried is tested
// before dropped, so a flag with both marks counts as carried.
int kuMultiplayerGame::GetFlagStatus(int team) {
	const kuItemTeam* flag = GetTeamFlag(team);
	if (flag == nullptr) {
		return 3;
	}
	if (flag->carried) {
		return 1;
	}
	return flag->dropped ? 2 : 0;
}

// team is that of the player, not of the flag. -1 means nobody carries one; if several do, a
// warning is printed and the highest client number is returned.
int kuMultiplayerGame::GetFlagCarrier(int team) const {
	int carrier = -1;
	for (int i = 0; i < gameLocal.clientCount; i++) {
		const kuPlayer* p = PlayerAt(i);
		if (p == nullptr || p->team != team || !p->carryingFlag) {
			continue;
		}
		if (carrier != -1) {
			gameLocal.Warning("BUG: more than one flag carrier on %s team", team == 0 ? "red" : "blue");
		}
		carrier = i;
	}
	return carrier;
}

bool kuMultiplayerGame::IsFlagMsgOn() const {
	return (gameState == WARMUP || gameState == GAMEON || gameState == SUDDENDEATH) && flagMsgOn;
}

// ---- teams and the tourney queue -------------------------------------------------------

void kuMultiplayerGame::SwitchToTeam(int clientNum, int oldteam, int newteam) {
	// Moves the player along with what hangs on the team: the lobby's record, the voice groups and
	// the team score. During play the change also kills the player; otherwise only a carried flag
	// is dropped. An oldteam of -1 means there was no team before, so nobody is killed and no flag
	// falls.
	kuPlayer* p = PlayerAt(clientNum);
	if (p == nullptr) {
		return;
	}
	p->team = newteam;
	if (kuLobbyBase* lobby = Lobby()) {
		lobby->SetLobbyUserTeam(gameLocal.clientLobbyUsers[clientNum], newteam);
	}
	if (session != nullptr) {
		session->SetVoiceGroupsToTeams();
	}
	if (newteam >= 0 && !common->IsClient()) {
		PrintMessageEvent(MSG_JOINTEAM, clientNum, newteam);
	}
	// Taken from the first player found on the new team, as team mates hold equal counts. On an
	// empty team it starts at 0.
	playerState[clientNum].teamFragCount = 0;
	for (int i = 0; i < gameLocal.clientCount; i++) {
		const kuPlayer* other = PlayerAt(i);
		if (i != clientNum && other != nullptr && other->team == newteam) {
			playerState[clientNum].teamFragCount = playerState[i].teamFragCount;
			break;
		}
	}
	if (gameState == GAMEON || (gameState == SUDDENDEATH && IsGametypeFlagBased())) {
		if (oldteam == -1) {
			return;
		}
		if (p->privateCameraView != nullptr) {
			// the camera may have been removed since the player looked through it
			bool exists = false;
			// Only the pointer's value is compared with the entity table, so a camera that is
			// already gone is not read.
			for (int i = 0; i < MAX_GENTITIES && !exists; i++) {
				exists = gameLocal.entities[i] == p->privateCameraView;
			}
			if (exists) {
				byte buffer[16];
				kuBitMsg event;
				event.InitWrite(buffer, sizeof(buffer));
				event.WriteBits(gameLocal.GetSpawnId(p), 32);
				event.WriteByte(kuPlayer::EVENT_ENDPRIVATECAMERA);
				event.WriteBits(gameLocal.time, 32);
				event.WriteByte(0);
				SendToAll(GAME_RELIABLE_MESSAGE_EVENT, event);
				p->SetPrivateCameraView(nullptr);
			}
		}
		p->Kill(true, true);
		if (IsGametypeFlagBased()) {
			p->DropFlag();
		}
		CheckAbortGame();
	} else if (oldteam != -1 && IsGametypeFlagBased()) {
		p->DropFlag();
	}
}

// Moves players off the bigger team until the counts differ by less than 2. Half the difference is
// enough, because each move takes one from one side and adds one to the other: 5 against 2 needs
// one move and ends 4 to 3. A moved player fails the mover test afterwards, as team has changed,
// so no later pass picks them again.
void kuMultiplayerGame::BalanceTeams() {
	if (!IsGametypeTeamBased()) {
		return;
	}
	int teamCount[2];
	NumActualClients(false, teamCount);
	const int diff = teamCount[0] > teamCount[1] ? teamCount[0] - teamCount[1] : teamCount[1] - teamCount[0];
	if (diff < 2) {
		return;
	}
	int moves = diff / 2;
	const int bigger = teamCount[1] > teamCount[0] ? 1 : 0;
	const int smaller = 1 - bigger;
	const kuLobbyBase* lobby = Lobby();
	// Players with equal party tokens count as mates. Without a lobby each token is 0, and
	// everyone looks like a mate of everyone else.
	auto token = [&](int client) {
		return lobby != nullptr ? lobby->GetLobbyUserPartyToken(gameLocal.clientLobbyUsers[client]) : 0u;
	};
	auto mover = [&](int client) {
		const kuPlayer* p = PlayerAt(client);
		return p != nullptr && p->team == bigger && CanPlay(p);
	};
	auto hasMateOn = [&](int client, int team) {
		for (int j = 0; j < gameLocal.clientCount; j++) {
			const kuPlayer* q = PlayerAt(j);
			if (j != client && q != nullptr && q->team == team && CanPlay(q) && token(j) == token(client)) {
				return true;
			}
		}
		return false;
	};
	// party mates on the smaller team first, then those without a mate on their own team, then anyone
	for (int i = 0; i < gameLocal.clientCount && moves > 0; i++) {
		if (mover(i) && hasMateOn(i, smaller)) {
			SwitchToTeam(i, bigger, smaller);
			moves--;
		}
	}
	for (int i = 0; i < gameLocal.clientCount && moves > 0; i++) {
		if (mover(i) && !hasMateOn(i, bigger)) {
			SwitchToTeam(i, bigger, smaller);
			moves--;
		}
	}
	for (int i = 0; i < gameLocal.clientCount && moves > 0; i++) {
		if (mover(i)) {
			SwitchToTeam(i, bigger, smaller);
			moves--;
		}
	}
}

// Fills only slots that hold -1, so a winner already seated stays. The highest tourneyRank goes
// first, then the earliest jointime: ranks 2, 1 and 2 with join times 900, 100 and 400 seat the
// third player, then the first. A slot keeps -1 when nobody is left.
void kuMultiplayerGame::FillTourneySlots() {
	kuLib::Printf("TOURNEY :> Executing FillTourneySlots  \n");
	for (int slot = 0; slot < 2; slot++) {
		if (tourneyPlayer[slot] != -1) {
			continue;
		}
		const kuPlayer* best = nullptr;
		for (int i = 0; i < gameLocal.clientCount; i++) {
			const kuPlayer* p = PlayerAt(i);
			if (p == nullptr || i == tourneyPlayer[0] || i == tourneyPlayer[1]) {
				continue;
			}
			if (p->wantSpectate) {
				kuLib::Printf("FillTourneySlots: Skipping Player %d ( Wants Spectate )\n", i);
				continue;
			}
			if (best == nullptr || p->tourneyRank > best->tourneyRank ||
			    (p->tourneyRank == best->tourneyRank && p->jointime <= best->jointime)) {
				best = p;
			}
		}
		if (best != nullptr) {
			tourneyPlayer[slot] = best->entityNumber;
		}
	}
	kuLib::Printf("TOURNEY :> Player 1: %d Player 2: %d \n", tourneyPlayer[0], tourneyPlayer[1]);
}

// Sets up the next duel: the last winner keeps the first slot if still present, the queue supplies
// the rest and the others are benched. After a match without a winner lastWinner is -1, so both
// places come from the queue.
void kuMultiplayerGame::CycleTourneyPlayers() {
	tourneyPlayer[0] = tourneyPlayer[1] = -1;
	if (PlayerAt(lastWinner) != nullptr) {
		tourneyPlayer[0] = lastWinner;
	}
	FillTourneySlots();
	for (int i = 0; i < gameLocal.clientCount; i++) {
		kuPlayer* p = PlayerAt(i);
		if (p == nullptr) {
			continue;
		}
		if (i == tourneyPlayer[0] || i == tourneyPlayer[1]) {
			p->ServerSpectate(false);
			kuLib::Printf("TOURNEY CycleTourneyPlayers:> Player %d On Deck \n", i);
		} else {
			p->ServerSpectate(true);
			kuLib::Printf("TOURNEY CycleTourneyPlayers:> Player %d Benched \n", i);
		}
	}
	UpdateTourneyLine();
}

void kuMultiplayerGame::UpdateTourneyLine() {
	if (gameLocal.gameType != GAME_TOURNEY) {
		return;
	}
	int rankAbove = INT_MAX;
	bool first = true;
	for (int place = 1; place <= gameLocal.clientCount; place++) {
		const kuPlayer* best = nullptr;
		for (int i = 0; i < gameLocal.clientCount; i++) {
			const kuPlayer* p = PlayerAt(i);
			if (p == nullptr || i == tourneyPlayer[0] || i == tourneyPlayer[1] || p->wantSpectate) {
				continue;
			}
			if ((first || p->tourneyRank < rankAbove) && (best == nullptr || p->tourneyRank > best->tourneyRank)) {
				best = p;
			}
		}
		if (best == nullptr) {
			break;
		}
		byte buffer[4];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteByte(place);
		SendToClient(best->entityNumber, GAME_RELIABLE_MESSAGE_TOURNEYLINE, msg);
		rankAbove = best->tourneyRank;
		first = false;
	}
}

// ---- end of a round --------------------------------------------------------------------

void kuMultiplayerGame::UpdateWinsLosses(kuPlayer* winner) {
	// Counts wins and plays each player the fitting sound. A named winner brings along the team in
	// team modes; in a tourney only the beaten rival hears the loss, not the bench. Flag games
	// arrive without a winner, so the team with more points is taken, and a tie counts for nobody.
	auto win = [&](int i) {
		playerState[i].wins++;
		PlayGlobalSound(i, SND_YOUWIN, nullptr);
	};
	auto lose = [&](int i) { PlayGlobalSound(i, SND_YOULOSE, nullptr); };
	if (winner != nullptr) {
		for (int i = 0; i < gameLocal.clientCount; i++) {
			const kuPlayer* p = PlayerAt(i);
			if (p == nullptr) {
				continue;
			}
			if (IsGametypeTeamBased()) {
				if (p == winner || p->team == winner->team) {
					win(i);
				} else {
					lose(i);
				}
			} else if (gameLocal.gameType == GAME_TOURNEY) {
				if (p == winner) {
					win(i);
				} else if (i == tourneyPlayer[0] || i == tourneyPlayer[1]) {
					lose(i);
				}
			} else if (p == winner) {
				win(i);
			} else if (CanPlay(p)) {
				lose(i);
			}
		}
		lastWinner = winner->entityNumber;
		return;
	}
	if (IsGametypeFlagBased()) {
		const int team = WinningTeam();
		for (int i = 0; i < gameLocal.clientCount && team != -1; i++) {
			const kuPlayer* p = PlayerAt(i);
			if (p == nullptr) {
				continue;
			}
			if (p->team == team) {
				win(i);
			} else {
				lose(i);
			}
		}
	}
	lastWinner = -1;
}

void kuMultiplayerGame::GameHasBeenWon() {
	const kuLobbyBase* lobby = Lobby();
	if (lobby != nullptr && (lobby->GetMatchParms().matchFlags & MATCH_STATS_B) != 0) {
		for (int i = 0; i < gameLocal.clientCount && i < NUM_SLOTS; i++) {
			leaderboardStats_t stats = {playerState[i].fragCount, playerState[i].wins, playerState[i].teamFragCount,
			                            playerState[i].deaths};
			LeaderboardLocal_Upload(gameLocal.clientLobbyUsers[i], gameLocal.gameType, stats);
		}
		// session needs no test here: Lobby gives a lobby only when there is a session.
		session->LeaderboardFlush();
	}
	for (int i = 0; i < gameLocal.clientCount; i++) {
		kuPlayer* p = PlayerAt(i);
		// Zero deaths are not enough. The tourney bench and last man players without lives are
		// passed over below, since someone who never took part has no deaths either.
		if (p == nullptr || playerState[i].deaths != 0) {
			continue;
		}
		if (gameLocal.gameType == GAME_TOURNEY && i != tourneyPlayer[0] && i != tourneyPlayer[1]) {
			continue;
		}
		if (gameLocal.gameType == GAME_LASTMAN && playerState[i].fragCount == LASTMAN_NOLIVES) {
			continue;
		}
		p->achievementManager.EventCompletesAchievement(ACHIEVEMENT_MP_MATCH_WITHOUT_DYING);
	}
}

// Grants one more respawn to each last man player not yet out. CheckRespawns spends it only when
// no normal life is left, so a player with lives keeps it in reserve.
void kuMultiplayerGame::SuddenRespawn() {
	if (gameLocal.gameType != GAME_LASTMAN) {
		return;
	}
	for (int i = 0; i < gameLocal.clientCount; i++) {
		kuPlayer* p = PlayerAt(i);
		if (p != nullptr && CanPlay(p) && !p->lastManOver) {
			p->lastManPlayAgain = true;
		}
	}
}

// ---- requests and look-ups -------------------------------------------------------------

void kuMultiplayerGame::ToggleSpectate() {
	// Only asks the host; the local player does not change here. Entering spectator mode needs
	// si_spectators, leaving it does not. The bit sent is the wanted state: 1 to watch, 0 to play.
	const kuPlayer* p = gameLocal.GetLocalPlayer();
	if (p == nullptr) {
		return;
	}
	if (!p->spectating && gameLocal.serverInfo.GetInt("si_spectators") == 0) {
		AddChatLine("%s", kuLocalization::GetString("#str_06747"));
		return;
	}
	if (kuLobbyBase* lobby = Lobby()) {
		byte buffer[4];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteBits(p->spectating ? 0 : 1, 1);
		lobby->SendReliableToHost(GAME_RELIABLE_MESSAGE_SPECTATE, msg);
	}
}

void kuMultiplayerGame::DropWeapon(int clientNum) {
	if (kuPlayer* p = PlayerAt(clientNum)) {
		p->DropWeapon(false);
	}
}

// Leaves an empty string when the slot has no player. A player on team 1 with 12 frags and a team
// score of 30 gives "team=1 score=12 tks=30".
void kuMultiplayerGame::PlayerStats(int clientNum, char* data, const int len) const {
	if (data == nullptr || len <= 0) {
		return;
	}
	data[0] = '\0';
	// a slot at the client count is past every spawned player, and may be past the score records
	if (clientNum < 0 || clientNum >= gameLocal.clientCount) {
		return;
	}
	const kuPlayer* p = PlayerAt(clientNum);
	if (p == nullptr) {
		return;
	}
	kuStr::snPrintf(data, len, "team=%d score=%d tks=%d", p->team, playerState[clientNum].fragCount,
	                playerState[clientNum].teamFragCount);
}

// Returns a language key, not shown text. A number outside the table is pulled to its nearest end,
// so -1 gives the first team and 5 the second; the skin look-ups below do the same.
const char* kuMultiplayerGame::GetTeamName(int team) const {
	return teamNames[team < 0 ? 0 : (team > 1 ? 1 : team)];
}

const char* kuMultiplayerGame::GetSkinName(int skin) const {
	return skinNames[skin < 0 ? 0 : (skin >= numSkins ? numSkins - 1 : skin)];
}

const kuVec3& kuMultiplayerGame::GetSkinColor(int skin) const {
	return skinColors[skin < 0 ? 0 : (skin >= numSkins ? numSkins - 1 : skin)];
}

// ---- replication -----------------------------------------------------------------------

namespace {

int Clamp(int value, int low, int high) {
	return value < low ? low : (value > high ? high : value);
}

}  // namespace

// Field order and widths are a contract with ReadFromSnapshot, whose size sum must change with
// them. Scores are clamped for the wire only: 450 frags travel as 400, while playerState here
// keeps 450. The match start time is not included and goes out in messages of its own.
void kuMultiplayerGame::WriteToSnapshot(kuBitMsg& msg) const {
	for (int i = 0; i < NUM_SLOTS; i++) {
		msg.WriteBits(static_cast<int>(gameLocal.clientLobbyUsers[i].localUserHandle), 32);
		msg.WriteBits(gameLocal.clientLobbyUsers[i].lobbyType, 8);
	}
	msg.WriteByte(gameState);
	msg.WriteBits(nextStateSwitch, 32);
	msg.WriteShort(tourneyPlayer[0]);
	msg.WriteShort(tourneyPlayer[1]);
	for (const mpPlayerState_t& ps : playerState) {
		// The frag width is a negative constant, which makes the field signed and able to carry
		// scores below zero. ReadFromSnapshot's size sum therefore counts it with a minus sign.
		msg.WriteBits(Clamp(ps.fragCount, -100, 400), ASYNC_PLAYER_FRAG_BITS);
		msg.WriteBits(Clamp(ps.teamFragCount, -100, 400), ASYNC_PLAYER_FRAG_BITS);
		msg.WriteBits(Clamp(ps.wins, 0, 100), ASYNC_PLAYER_WINS_BITS);
		msg.WriteBits(Clamp(ps.ping, 0, 999), ASYNC_PLAYER_PING_BITS);
	}
	msg.WriteShort(flagPoints[0]);
	msg.WriteShort(flagPoints[1]);
	msg.WriteShort(flagCarrier[0]);
	msg.WriteShort(flagCarrier[1]);
}

// Takes over the sender's view whole or not at all. The state is assigned directly, because
// NewState would also restart the map, move players and send messages; only the starting frag
// limit and the scoreboard follow the change here.
void kuMultiplayerGame::ReadFromSnapshot(kuBitMsg& msg) {
	// a cut object would put its missing fields' -1 into the slots' users and the scores
	const int objectBits = NUM_SLOTS * (32 + 8) + 8 + 32 + 2 * 16 +
	                       NUM_SLOTS * (-2 * ASYNC_PLAYER_FRAG_BITS + ASYNC_PLAYER_WINS_BITS + ASYNC_PLAYER_PING_BITS) +
	                       4 * 16;
	if (msg.GetRemainingReadBits() < objectBits) {
		return;
	}
	for (int i = 0; i < NUM_SLOTS; i++) {
		const uint32_t handle = static_cast<uint32_t>(msg.ReadBits(32));
		const int type = msg.ReadBits(8);
		gameLocal.clientLobbyUsers[i] = lobbyUserID_t(handle, static_cast<uint8_t>(type));
	}
	const int newState = msg.ReadByte();
	nextStateSwitch = msg.ReadBits(32);
	// A number outside the enum is ignored, as it would index past GameStateStrings. An unchanged
	// state does nothing, so a scoreboard the player has opened is not closed by each snapshot.
	if (newState >= INACTIVE && newState <= NEXTGAME && newState != gameState) {
		gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[newState]);
		gameState = static_cast<gameState_t>(newState);
		if (gameState == GAMEON) {
			startFragLimit = gameLocal.serverInfo.GetInt("si_fragLimit");
		}
		// the review shows the scores; warm-up, countdown and play put them away
		if (gameState == GAMEREVIEW) {
			SetScoreboardActive(true);
		} else if (gameState == WARMUP || gameState == COUNTDOWN || gameState == GAMEON) {
			SetScoreboardActive(false);
		}
	}
	tourneyPlayer[0] = msg.ReadShort();
	tourneyPlayer[1] = msg.ReadShort();
	for (mpPlayerState_t& ps : playerState) {
		ps.fragCount = msg.ReadBits(ASYNC_PLAYER_FRAG_BITS);
		ps.teamFragCount = msg.ReadBits(ASYNC_PLAYER_FRAG_BITS);
		ps.wins = msg.ReadBits(ASYNC_PLAYER_WINS_BITS);
		ps.ping = msg.ReadBits(ASYNC_PLAYER_PING_BITS);
	}
	flagPoints[0] = msg.ReadShort();
	flagPoints[1] = msg.ReadShort();
	flagCarrier[0] = msg.ReadShort();
	flagCarrier[1] = msg.ReadShort();
}

// Brings a joining client up to date, including what snapshots leave out: the match start time,
// the starting frag limit and the other players' power-ups. The header takes 7 bytes and each
// player 3 (8, 15 and 1 bits). NUM_SLOTS closes the list, a number no entry can have.
void kuMultiplayerGame::ServerWriteInitialReliableMessages(int clientNum, lobbyUserID_t lobbyUserId) {
	kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	if (lobby == nullptr) {
		return;
	}
	byte buffer[1024];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(gameState);
	msg.WriteBits(matchStartedTime, 32);
	msg.WriteShort(startFragLimit);
	for (int i = 0; i < NUM_SLOTS; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (i == clientNum || ent == nullptr || !ent->IsType(kuPlayer::Type)) {
			continue;
		}
		const kuPlayer* player = static_cast<kuPlayer*>(ent);
		msg.WriteByte(i);
		msg.WriteBits(player->powerUpMask & 0x7fff, 15);
		msg.WriteBits(player->spectating ? 1 : 0, 1);
	}
	msg.WriteByte(NUM_SLOTS);
	lobby->SendReliableToLobbyUser(lobbyUserId, GAME_RELIABLE_MESSAGE_STARTSTATE, msg);
	// The joining client was not there when NewState sent the countdown's end time to all, so it
	// gets the time here.
	if (gameState == COUNTDOWN) {
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteBits(warmupEndTime, 32);
		lobby->SendReliableToLobbyUser(lobbyUserId, GAME_RELIABLE_MESSAGE_WARMUPTIME, msg);
	}
}

void kuMultiplayerGame::ClientReadStartState(kuBitMsg& msg) {
	const int state = msg.ReadByte();
	const int started = msg.ReadBits(32);
	const int fragLimit = msg.ReadShort();
	// The header is read whole before anything is stored, so a message that is too short changes
	// nothing.
	if (msg.IsReadOverflowed()) {
		return;
	}
	if (state >= INACTIVE && state <= NEXTGAME) {
		gameState = static_cast<gameState_t>(state);
	}
	matchStartedTime = started;
	startFragLimit = fragLimit;
	// at most one entry per slot, up to the end mark or the message's end
	for (int entries = 0; entries < NUM_SLOTS; entries++) {
		const int client = msg.ReadByte();
		if (client < 0 || client >= NUM_SLOTS) {
			break;
		}
		// Both fields are read before the entity is looked up: an entry for a player not present
		// here must still be taken off the message, or the next one would start in the wrong
		// place.
		const int powerups = msg.ReadBits(15);
		const int spectating = msg.ReadBits(1);
		if (msg.IsReadOverflowed()) {
			break;
		}
		kuEntity* ent = gameLocal.entities[client];
		if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
			continue;
		}
		kuPlayer* player = static_cast<kuPlayer*>(ent);
		// spectating first: turning it on clears the power-ups the entry then gives
		player->Spectate(spectating == 1, false);
		for (int i = 0; i < 8; i++) {
			if ((powerups & (1 << i)) != 0) {
				player->GivePowerUp(i, 0, 3);
			}
		}
	}
}

void kuMultiplayerGame::ClientReadWarmupTime(kuBitMsg& msg) {
	const int time = msg.ReadBits(32);
	if (!msg.IsReadOverflowed()) {
		warmupEndTime = time;
	}
}

void kuMultiplayerGame::ClientReadMatchStartedTime(kuBitMsg& msg) {
	const int time = msg.ReadBits(32);
	if (!msg.IsReadOverflowed()) {
		matchStartedTime = time;
	}
}

void kuMultiplayerGame::ClientReadAchievementUnlock(kuBitMsg& msg) {
	const int client = msg.ReadByte();
	const int achievement = msg.ReadByte();
	// only a player's slot, and only an achievement the manager counts
	if (msg.IsReadOverflowed() || client < 0 || client >= NUM_SLOTS ||
	    achievement >= kuAchievementManager::ACHIEVEMENTS_NUM) {
		return;
	}
	kuEntity* ent = gameLocal.entities[client];
	if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
		return;
	}
	kuLib::Printf("Client Receiving Achievement\n");
	static_cast<kuPlayer*>(ent)->achievementManager.EventCompletesAchievement(achievement);
}

// ---- chat, match messages and the announcer --------------------------------------------

const char* kuMultiplayerGame::ClientName(int clientNum) const {
	// peers send parameters as bytes: anything outside the slots names nobody
	if (clientNum < 0 || clientNum >= NUM_SLOTS) {
		return "";
	}
	const kuLobbyBase* lobby = Lobby();
	return lobby != nullptr ? lobby->GetLobbyUserName(gameLocal.clientLobbyUsers[clientNum]) : "";
}

// Formats a line, prints it to the console and stores it in a ring of NUM_CHAT_NOTIFY entries.
// chatHistoryIndex grows with each line and is reduced by the modulo on use; chatHistorySize tells
// how many of the latest entries are live. Text past 1023 characters is cut. fmt is a real format
// string, so fixed text goes in through "%s".
void kuMultiplayerGame::AddChatLine(const char* fmt, ...) {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	gameLocal.Printf("%s\n", text);
	mpChatLine_t& line = chatHistory[chatHistoryIndex % NUM_CHAT_NOTIFY];
	line.line = text;
	// DrawChat passes on at most 4, so a line shows the same value at 6, 5 and 4 before it starts
	// to fade.
	line.fade = 6;
	chatHistoryIndex++;
	if (chatHistorySize < NUM_CHAT_NOTIFY) {
		chatHistorySize++;
	}
	chatDataUpdated = true;
	lastChatLineTime = clock();
}

// Ages the chat and, only if something changed, hands the lines to the HUD. A step falls due when
// more than CHAT_FADE_TIME has passed since the last step or the last new line, so lively chat
// holds back the fading. Live lines fill the first HUD slots, oldest first, and the rest are
// cleared.
void kuMultiplayerGame::DrawChat(kuPlayer* player) {
	if (player == nullptr) {
		return;
	}
	const int now = clock();
	if (now - lastChatLineTime > CHAT_FADE_TIME) {
		if (chatHistorySize > 0) {
			// The size shrinks inside the loop, so the start is taken from a copy. Lines that drop
			// below 0 are the oldest, having lost at least as many steps as newer ones, so
			// lowering the count removes just those.
			const int live = chatHistorySize;
			for (int i = chatHistoryIndex - live; i < chatHistoryIndex; i++) {
				mpChatLine_t& line = chatHistory[i % NUM_CHAT_NOTIFY];
				line.fade--;
				if (line.fade < 0) {
					chatHistorySize--;
				}
			}
			chatDataUpdated = true;
		}
		lastChatLineTime = now;
	}
	if (!chatDataUpdated) {
		return;
	}
	int slot = 0;
	for (int i = chatHistoryIndex - chatHistorySize; i < chatHistoryIndex; i++, slot++) {
		const mpChatLine_t& line = chatHistory[i % NUM_CHAT_NOTIFY];
		player->AddChatMessage(slot, std::min(4, std::max(0, static_cast<int>(line.fade))), line.line);
	}
	for (; slot < NUM_CHAT_NOTIFY; slot++) {
		player->ClearChatMessage(slot);
	}
	chatDataUpdated = false;
}

void kuMultiplayerGame::MessageMode(const kuCmdArgs& args) {
	kuPlayer* p = PlayerAt(gameLocal.GetLocalClientNum());
	if (p == nullptr || p->spectating) {
		return;
	}
	// Argc counts the command itself, so 2 means one argument was given; its text does not matter.
	p->isChatting = args.Argc() == 2 ? 2 : 1;
}

void kuMultiplayerGame::MessageMode_f(const kuCmdArgs& args) {
	if (!common->IsMultiplayer()) {
		return;
	}
	gameLocal.mpGame.MessageMode(args);
}

// Sends the position of the chosen command among the player's snd_voc_ keys, not its name: a match
// on the third key goes out as 2. ProcessVoiceChat walks the same keys to find it again, so both
// ends need the same player definition. The name typed is compared with the key's value, not with
// the key.
void kuMultiplayerGame::VoiceChat(const kuCmdArgs& args, bool team) {
	if (!common->IsMultiplayer()) {
		common->Printf("clientVoiceChat: only valid in multiplayer\n");
		return;
	}
	if (args.Argc() != 2) {
		common->Printf("clientVoiceChat: bad args\n");
		return;
	}
	if (gameLocal.time < voiceChatThrottle) {
		return;
	}
	kuPlayer* p = gameLocal.GetLocalPlayer();
	if (p == nullptr) {
		return;
	}
	const char* voc = args.Argv(1);
	int index = 0;
	const kuKeyValue* kv = p->spawnArgs.MatchPrefix("snd_voc_");
	for (; kv != nullptr; kv = p->spawnArgs.MatchPrefix("snd_voc_", kv), index++) {
		if (kv->GetValue().Icmp(voc) == 0) {
			break;
		}
	}
	if (kv == nullptr) {
		common->Printf("Voice command not found: %s\n", voc);
		return;
	}
	// Set only once a command was found, so a mistyped name does not cost the one second wait.
	voiceChatThrottle = gameLocal.time + 1000;
	byte buffer[16];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteLong(index);
	msg.WriteBits(team ? 1 : 0, 1);
	if (kuLobbyBase* lobby = Lobby()) {
		lobby->SendReliableToHost(GAME_RELIABLE_MESSAGE_VCHAT, msg);
	}
}

void kuMultiplayerGame::VoiceChat_f(const kuCmdArgs& args) {
	gameLocal.mpGame.VoiceChat(args, false);
}

void kuMultiplayerGame::VoiceChatTeam_f(const kuCmdArgs& args) {
	gameLocal.mpGame.VoiceChat(args, true);
}

// Delivers one line to those allowed to see it. A negative client number has no player behind it
// and goes to everyone. A spectator reaches other spectators, and everyone only outside team chat,
// when g_spectatorChat is set or no match is in play. Team chat from anyone else reaches the team.
void kuMultiplayerGame::ProcessChatMessage(int clientNum, bool team, const char* name, const char* text,
                                           const char* sound) {
	kuPlayer* sender = nullptr;
	if (clientNum >= 0) {
		sender = PlayerAt(clientNum);
		if (sender == nullptr) {
			return;
		}
	}
	const char* prefix = nullptr;
	bool toAll = true;
	bool toSpectators = false;
	if (sender != nullptr && sender->spectating) {
		prefix = "spectating";
		toSpectators = true;
		toAll = false;
		if (!team && (g_spectatorChat.GetBool() || (gameState != GAMEON && gameState != SUDDENDEATH))) {
			toAll = true;
		}
	} else if (sender != nullptr && team) {
		prefix = "team";
		toAll = false;
	}
	const kuStr shownName = prefix != nullptr ? kuStr(va("(%s) %s", prefix, name)) : kuStr(name);

	byte buffer[256];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteString(shownName.c_str(), -1, true);
	msg.WriteString(text, -1, false);

	if (toAll) {
		AddChatLine("%s^0: %s\n", shownName.c_str(), text);
		SendToAll(GAME_RELIABLE_MESSAGE_CHAT, msg);
		if (sound != nullptr) {
			PlayGlobalSound(-1, SND_COUNT, sound);
		}
		return;
	}
	const int localClient = gameLocal.GetLocalClientNum();
	for (int i = 0; i < gameLocal.clientCount && i < NUM_SLOTS; i++) {
		kuPlayer* to = PlayerAt(i);
		if (to == nullptr) {
			continue;
		}
		// sender is not null here: without a sender toAll stays true and the method has already
		// returned.
		if (toSpectators ? !to->spectating : to->team != sender->team) {
			continue;
		}
		if (sound != nullptr) {
			PlayGlobalSound(i, SND_COUNT, sound);
		}
		if (i == localClient) {
			AddChatLine("%s^0: %s\n", shownName.c_str(), text);
		} else if (kuLobbyBase* lobby = Lobby()) {
			lobby->SendReliableToLobbyUser(gameLocal.clientLobbyUsers[i], GAME_RELIABLE_MESSAGE_CHAT, msg);
		}
	}
}

// Turns the index from VoiceChat back into a key by stepping through the snd_voc_ keys. An index
// past the last one leaves keyval null and is refused, as is a negative one.
void kuMultiplayerGame::ProcessVoiceChat(int clientNum, bool team, int index) {
	kuPlayer* p = PlayerAt(clientNum);
	if (p == nullptr || p->spectating) {
		return;
	}
	const kuKeyValue* keyval = p->spawnArgs.MatchPrefix("snd_voc_");
	for (int i = 0; keyval != nullptr && i < index; i++) {
		keyval = p->spawnArgs.MatchPrefix("snd_voc_", keyval);
	}
	if (keyval == nullptr || index < 0) {
		common->DPrintf("ProcessVoiceChat: unknown chat index %d\n", index);
		return;
	}
	const kuStr sndKey = keyval->GetKey();
	// Skipping the 4 characters of "snd_" turns snd_voc_x into txt_voc_x, the key of the text that
	// belongs to the sound.
	const kuStr textKey = va("txt_%s", sndKey.c_str() + 4);
	const kuStr name = ClientName(clientNum);
	const kuStr text = p->spawnArgs.GetString(textKey.c_str());
	const kuStr sound = p->spawnArgs.GetString(sndKey.c_str());
	// In team chat, countdown and review the sound goes straight to the receivers. Otherwise the
	// player entity plays it, and the line is sent without a sound, or it would be heard twice.
	if (team || gameState == COUNTDOWN || gameState == GAMEREVIEW) {
		ProcessChatMessage(clientNum, team, name.c_str(), text.c_str(), sound.c_str());
	} else {
		p->StartSound(sndKey.c_str(), 0, 0, true, nullptr);
		ProcessChatMessage(clientNum, false, name.c_str(), text.c_str(), nullptr);
	}
}

// Prints an event in the local language and, unless this is a client, sends its number and
// parameters on, so that each machine words it for itself. What parm1 and parm2 mean depends on
// the event: players for a kill, team and player for a flag, points for a score update. An unknown
// event returns before anything is sent.
void kuMultiplayerGame::PrintMessageEvent(int msgEvent, int parm1, int parm2) {
	const kuPlayer* local = gameLocal.GetLocalPlayer();
	auto L = [](const char* key) { return kuLocalization::GetString(key); };
	switch (msgEvent) {
		case MSG_SUICIDE:
			AddChatLine(L("#str_04293"), ClientName(parm1));
			break;
		case MSG_KILLED:
			AddChatLine(L("#str_04292"), ClientName(parm1), ClientName(parm2));
			break;
		case MSG_KILLEDTEAM:
			AddChatLine(L("#str_04291"), ClientName(parm1), ClientName(parm2));
			break;
		case MSG_DIED:
			AddChatLine(L("#str_04289"), ClientName(parm1));
			break;
		case MSG_SUDDENDEATH:
			AddChatLine("%s", L("#str_04287"));
			break;
		case MSG_JOINEDSPEC:
			AddChatLine(L("#str_04285"), ClientName(parm1));
			break;
		case MSG_TIMELIMIT:
			AddChatLine("%s", L("#str_04284"));
			break;
		case MSG_FRAGLIMIT:
			if (gameLocal.gameType == GAME_LASTMAN) {
				AddChatLine(L("#str_04283"), ClientName(parm1));
			} else if (IsGametypeTeamBased()) {
				AddChatLine(L("#str_04282"), L(teamNames[parm1 != 0 ? 1 : 0]));
			} else {
				AddChatLine(L("#str_04281"), ClientName(parm1));
			}
			break;
		case MSG_TELEFRAGGED:
			AddChatLine(L("#str_04290"), ClientName(parm1), ClientName(parm2));
			break;
		case MSG_JOINTEAM:
			AddChatLine(L("#str_04280"), ClientName(parm1), L(parm2 != 0 ? "#str_02500" : "#str_02499"));
			break;
		case MSG_LEADLOST:
			AddChatLine("%s", L("#str_06732"));
			break;
		case MSG_POINTLIMIT:
			AddChatLine(L("#str_11100"), L(parm1 != 0 ? "#str_11110" : "#str_11111"));
			break;
		case MSG_FLAGTAKEN:
			// The wording depends on whether the team in parm1 is the local player's own, so one
			// event reads differently on the two sides. Without a local player nothing is printed,
			// but the event is still sent.
			if (local != nullptr && parm2 >= 0 && parm2 < NUM_SLOTS) {
				AddChatLine(L(parm1 == local->team ? "#str_11102" : "#str_11101"), ClientName(parm2));
			}
			break;
		case MSG_FLAGDROP:
			if (local != nullptr) {
				AddChatLine("%s", L(parm1 == local->team ? "#str_11104" : "#str_11103"));
			}
			break;
		case MSG_FLAGRETURN:
			if (local != nullptr) {
				// With no valid slot in parm2, be it -1 here or 255 from the network, the return
				// is credited to no player and only the team is named.
				if (parm2 >= 0 && parm2 < NUM_SLOTS) {
					AddChatLine(L(parm1 == local->team ? "#str_11121" : "#str_11120"), ClientName(parm2));
				} else {
					AddChatLine(L("#str_11105"), L(parm1 != 0 ? "#str_11110" : "#str_11111"));
				}
			}
			break;
		case MSG_FLAGCAPTURE:
			if (local != nullptr && parm2 >= 0 && parm2 < NUM_SLOTS) {
				AddChatLine(L(parm1 == local->team ? "#str_11123" : "#str_11122"), ClientName(parm2));
			}
			break;
		case MSG_SCOREUPDATE:
			AddChatLine(L("#str_11107"), parm1, parm2);
			break;
		case MSG_LEFTGAME:
			AddChatLine(L("#str_11604"), ClientName(parm1));
			break;
		default:
			gameLocal.DPrintf("PrintMessageEvent: unknown message type %d\n", msgEvent);
			return;
	}
	if (!common->IsClient()) {
		byte buffer[8];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// the parameters travel as bytes: no player (-1) arrives as 255
		msg.WriteByte(msgEvent);
		msg.WriteByte(parm1 & 0xff);
		msg.WriteByte(parm2 & 0xff);
		SendToAll(GAME_RELIABLE_MESSAGE_DB, msg);
	}
}

// Plays a sound for one player or, with a negative number, for everyone: directly here and by
// message elsewhere. A given shader takes precedence, and evt is then ignored, which is why chat
// can pass SND_COUNT. A client stops after the local part and sends nothing on.
void kuMultiplayerGame::PlayGlobalSound(int toPlayerNum, int evt, const char* shader) {
	// a network event outside the table has no sound to play
	if (shader == nullptr && (evt < 0 || evt >= SND_COUNT)) {
		return;
	}
	const int localClient = gameLocal.GetLocalClientNum();
	if (toPlayerNum < 0 || toPlayerNum == localClient) {
		if (gameLocal.gameSoundWorld != nullptr) {
			gameLocal.gameSoundWorld->PlayShaderDirectly(shader != nullptr ? shader : GlobalSoundStrings[evt], -1);
		}
	}
	if (common->IsClient() || toPlayerNum == localClient) {
		return;
	}
	byte buffer[16];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	int type = GAME_RELIABLE_MESSAGE_SOUND_EVENT;
	if (shader != nullptr) {
		const kuSoundShader* decl = declManager->FindSound(shader, true);
		// A named sound travels as a declaration index, put through ServerRemapDecl first, and not
		// as text. Index 0 is used when the look-up gives null.
		msg.WriteLong(gameLocal.ServerRemapDecl(-1, DECL_SOUND, decl != nullptr ? decl->Index() : 0));
		type = GAME_RELIABLE_MESSAGE_SOUND_INDEX;
	} else {
		msg.WriteByte(evt);
	}
	if (toPlayerNum < 0) {
		SendToAll(type, msg);
	} else {
		SendToClient(toPlayerNum, type, msg);
	}
}

void kuMultiplayerGame::PlayTeamSound(int toTeam, int evt, const char* shader) {
	for (int i = 0; i < gameLocal.clientCount && i < NUM_SLOTS; i++) {
		kuPlayer* p = PlayerAt(i);
		if (p != nullptr && p->team == toTeam) {
			PlayGlobalSound(i, evt, shader);
		}
	}
}

// ---- scoreboard and HUD ---------------------------------------------------------------

void kuMultiplayerGame::ReloadScoreboard() {
	if (scoreboardManager != nullptr) {
		scoreboardManager->Initialize("scoreboard", common->SW());
	}
	Precache();
}

// The null left behind lets Reset and the destructor both call this without deleting the menu
// twice.
void kuMultiplayerGame::CleanupScoreboard() {
	delete scoreboardManager;
	scoreboardManager = nullptr;
}

// Draws the frame for one client. A spectator looks through the player named by spectator, so view
// and scores come from viewPlayer while the HUD menu, the chat and the scoreboard stay those of
// player. False means there was nobody to look through and no view was drawn.
bool kuMultiplayerGame::Draw(int clientNum) {
	for (int i = 0; i < NUM_SLOTS; i++) {
		kuPlayer* p = PlayerAt(i);
		if (p != nullptr && !p->NeedsIcon()) {
			p->HidePlayerIcons();
		}
	}
	kuPlayer* player = PlayerAt(clientNum);
	if (player == nullptr) {
		return false;
	}
	kuPlayer* viewPlayer = player;
	if (player->spectating) {
		viewPlayer = PlayerAt(player->spectator);
		if (viewPlayer == nullptr) {
			return false;
		}
		if (gameLocal.gameType == GAME_CTF) {
			const int enemy = viewPlayer->team == 0 ? 1 : 0;
			if (kuItemTeam* flag = GetTeamFlag(enemy)) {
				// Set on each frame, so the flag shows again as soon as the followed player no
				// longer carries it.
				flag->hidden = viewPlayer->carryingFlag;
			}
		}
	}
	UpdateHud(viewPlayer, player->hudManager);
	viewPlayer->RenderPlayerView(player->hudManager);
	if (scoreboardManager != nullptr) {
		kuStr spectatetext[2];
		if (player->spectating) {
			GetSpectateText(player, spectatetext, true);
		}
		scoreboardManager->UpdateSpectating(spectatetext[0], spectatetext[1]);
	}
	DrawChat(player);
	player->UpdateChattingHud();
	if (IsScoreboardActive()) {
		UpdateScoreboard(scoreboardManager, player);
	}
	return true;
}

void kuMultiplayerGame::UpdateHud(kuPlayer* player, kuMenuHandler_HUD* hudManager) {
	if (player == nullptr || hudManager == nullptr) {
		return;
	}
	kuMenuScreen_HUD* hud = hudManager->GetHud();
	if (hud == nullptr) {
		return;
	}
	const bool teamBased = IsGametypeTeamBased();
	if (gameState == WARMUP) {
		hud->UpdateMessage(true, "#str_04251");
		if (teamBased) {
			hud->SetTeamScore(0, 0);
			hud->SetTeamScore(1, 0);
		}
	} else if (gameState == SUDDENDEATH) {
		hud->UpdateMessage(true, "#str_04252");
	} else {
		hud->UpdateGameTime(GameTime());
	}
	hud->ToggleMPInfo(true, teamBased, gameLocal.gameType == GAME_CTF);
	if (gameLocal.gameType == GAME_TDM && (gameState == WARMUP || gameState == COUNTDOWN || gameState == GAMEON)) {
		for (int i = 0; i < gameLocal.clientCount && i < NUM_SLOTS; i++) {
			if (const kuPlayer* p = PlayerAt(i)) {
				// Team mates hold the same teamFragCount, so several writes for one team all set
				// the same number.
				hud->SetTeamScore(p->team, playerState[i].teamFragCount);
			}
		}
	}
	hud->SetTeam(teamBased ? player->team : -1);
}

// The text lives in one static buffer, so the next call overwrites it. In countdown it is the time
// until warmupEndTime; otherwise the time left under a time limit, or the time played without one.
// With a 10 minute limit and 125 s played, 475 s remain and the text is 7:55.
const char* kuMultiplayerGame::GameTime() {
	static char buff[16];
	const int now = Now();
	if (gameState == COUNTDOWN) {
		int ms = warmupEndTime - now;
		if (ms < 1) {
			// An end time already passed is moved to a full countdown from now. If that is still
			// not ahead, g_countDown is zero or less and dashes are shown.
			warmupEndTime = now + g_countDown.GetInteger() * 1000;
			ms = warmupEndTime - now;
		}
		if (ms < 1) {
			kuStr::snPrintf(buff, sizeof(buff), "WMP --");
		} else {
			// Adds 1 because the division cuts off: 2500 ms left shows 3, and the last second
			// shows 1.
			kuStr::snPrintf(buff, sizeof(buff), "WMP %i", ms / 1000 + 1);
		}
		return buff;
	}
	const int timeLimit = gameLocal.serverInfo.GetInt("si_timeLimit");
	int ms = timeLimit != 0 ? timeLimit * 60000 - (now - matchStartedTime) : now - matchStartedTime;
	if (ms < 0) {
		ms = 0;
	}
	const int s = ms / 1000;
	const int m = s / 60;
	const int sec = s % 60;
	// Tens and ones are printed apart to keep the leading zero: 65 s gives 1:05.
	kuStr::snPrintf(buff, sizeof(buff), "%i:%i%i", m, sec / 10, sec % 10);
	return buff;
}

void kuMultiplayerGame::DrawScoreBoard(kuPlayer* player) {
	if (IsScoreboardActive()) {
		UpdateScoreboard(scoreboardManager, player);
	}
}

void kuMultiplayerGame::SetScoreboardActive(bool active) {
	if (scoreboardManager == nullptr) {
		return;
	}
	if (active) {
		scoreboardManager->SetActivationScreen(IsGametypeTeamBased() ? 1 : 0, 0);
		scoreboardManager->ActivateMenu(true);
	} else {
		scoreboardManager->ActivateMenu(false);
	}
}

bool kuMultiplayerGame::IsScoreboardActive() const {
	return scoreboardManager != nullptr && scoreboardManager->IsActive();
}

// True tells the caller that the scoreboard took the event, which it does whenever it is open.
bool kuMultiplayerGame::HandleGuiEvent(const sysEvent_t* sev) {
	if (!IsScoreboardActive()) {
		return false;
	}
	scoreboardManager->HandleGuiEvent(sev);
	return true;
}

// Builds the rows, team totals and info line afresh and hands them to the menu. A team's total is
// taken from the last member read, as members hold equal counts. owner is only tested for null.
void kuMultiplayerGame::UpdateScoreboard(kuMenuHandler_Scoreboard* scoreboard, kuPlayer* owner) {
	if (owner == nullptr) {
		return;
	}
	auto L = [](const char* key) { return kuLocalization::GetString(key); };
	int redScore = 0;
	int blueScore = 0;
	const bool teamBased = IsGametypeTeamBased();
	const int localClient = gameLocal.GetLocalClientNum();
	scoreboardList.Clear();
	scoreboardList.SetGranularity(16);
	for (int i = 0; i < NUM_SLOTS && i < gameLocal.clientCount; i++) {
		const kuPlayer* p = PlayerAt(i);
		if (p == nullptr) {
			continue;
		}
		mpScoreboardInfo info;
		info.clientNum = i;
		info.score = std::clamp(playerState[i].fragCount, -100, 400);
		info.team = -1;
		if (teamBased) {
			info.team = p->team;
			if (p->team == 0) {
				redScore = playerState[i].teamFragCount;
			} else if (p->team == 1) {
				blueScore = playerState[i].teamFragCount;
			}
		}
		bool outOfLives = false;
		// LASTMAN_NOLIVES is a marker and no score, so the row shows 0 instead.
		if (gameLocal.gameType == GAME_LASTMAN && playerState[i].fragCount == LASTMAN_NOLIVES) {
			outOfLives = true;
			info.score = 0;
			info.team = -1;
			if (gameState != WARMUP) {
				info.spectateText = L("#str_06736");
			}
		}
		if (!outOfLives) {
			if (gameState == WARMUP) {
				info.spectateText = L(p->spectating ? "#str_04246" : "#str_04247");
			} else if (p->spectating) {
				info.spectateText = L("#str_04246");
			}
		}
		info.wins = std::clamp(playerState[i].wins, 0, 100);
		info.ping = playerState[i].ping;
		const char* name = ClientName(i);
		info.name = i == localClient ? kuStr(va("^3%s^0", name)) : kuStr(name);
		info.voiceState =
		    session != nullptr
		        ? session->GetDisplayStateFromVoiceState(session->GetLobbyUserVoiceState(gameLocal.clientLobbyUsers[i]))
		        : 0;

		// Finds the row's place: lower team first, then higher score. Equal scores go behind those
		// already there, so ties keep client order: 5, 9 and 5 from clients 0, 1 and 2 end up as
		// 1, 0, 2.
		int at = 0;
		for (; at < scoreboardList.Num(); at++) {
			const mpScoreboardInfo& row = scoreboardList[at];
			if (row.team > info.team || (row.team == info.team && row.score < info.score)) {
				break;
			}
		}
		scoreboardList.Insert(info, at);
	}

	kuStr gameInfo;
	if (gameState == GAMEREVIEW) {
		// Rounds up, so 4200 ms left reads as 5. Outside 1 to 29 the line stays empty, and a
		// single second has a text of its own.
		const int n = static_cast<int>(ceilf(static_cast<float>(nextStateSwitch - Now()) / 1000.0f));
		if (n == 1 || (n >= 2 && n <= 29)) {
			kuStr line = L(n == 1 ? "#str_online_game_starts_in_second" : "#str_online_game_starts_in_seconds");
			line.Replace("<DNT_VAL>", va("%d", n));
			gameInfo = line;
		}
	} else {
		if (gameLocal.gameType == GAME_LASTMAN) {
			const int lives = gameState == GAMEON || gameState == SUDDENDEATH
			                      ? startFragLimit
			                      : gameLocal.serverInfo.GetInt("si_fragLimit");
			gameInfo = va("%s: %i", L("#str_04264"), lives);
		} else if (gameLocal.gameType == GAME_CTF) {
			gameInfo = va(L("#str_11108"), gameLocal.serverInfo.GetInt("si_fragLimit"));
		} else {
			gameInfo = va("%s: %i", L("#str_01982"), gameLocal.serverInfo.GetInt("si_fragLimit"));
		}
		const int timeLimit = gameLocal.serverInfo.GetInt("si_timeLimit");
		if (timeLimit > 0) {
			gameInfo += va("        %s: %i", L("#str_01983"), timeLimit);
		}
	}

	if (scoreboard != nullptr) {
		if (gameLocal.gameType == GAME_CTF) {
			scoreboard->SetTeamScores(flagPoints[0], flagPoints[1]);
		} else if (gameLocal.gameType == GAME_TDM) {
			scoreboard->SetTeamScores(redScore, blueScore);
		}
		scoreboard->UpdateScoreboard(scoreboardList, gameInfo);
		scoreboard->UpdateScoreboardSelection();
		scoreboard->Update();
	}
}

void kuMultiplayerGame::GetSpectateText(kuPlayer* player, kuStr spectatetext[2], bool scoreboard) {
	if (player == nullptr || !player->spectating) {
		return;
	}
	auto L = [](const char* key) { return kuLocalization::GetString(key); };
	kuStr line;
	const int place = player->tourneyLine;
	if (place == 1) {
		line = L("#str_07004");
	} else if (place == 2) {
		line = L("#str_07005");
	} else if (place != 0) {
		line = va(L("#str_07006"), place);
	} else {
		line = L("#str_07003");
	}
	const kuStr tourneyText = kuStr(L("#str_04246")) + line;
	if (!player->wantSpectate || scoreboard) {
		if (gameLocal.gameType == GAME_TOURNEY) {
			spectatetext[0] = tourneyText;
		} else if (gameLocal.gameType == GAME_LASTMAN) {
			spectatetext[0] = L("#str_07007");
		} else {
			spectatetext[0] = L("#str_04246");
		}
	} else {
		if (gameLocal.gameType == GAME_LASTMAN) {
			if (gameState != GAMEON) {
				spectatetext[0] = L("#str_respawn_message");
			} else {
				spectatetext[0] = kuStr(L("#str_04246")) + L("#str_07003");
			}
		} else if (gameLocal.gameType == GAME_TOURNEY && tourneyPlayer[0] != -1 && tourneyPlayer[1] != -1 &&
		           tourneyPlayer[0] != player->entityNumber && tourneyPlayer[1] != player->entityNumber) {
			spectatetext[0] = tourneyText;
		} else {
			spectatetext[0] = L("#str_respawn_message");
		}
	}
	if (player->spectator != player->entityNumber && PlayerAt(player->spectator) != nullptr) {
		spectatetext[1] = va(L("#str_07008"), ClientName(player->spectator));
	}
}

// Points the caller at static tables, which it must neither change nor free, and returns the
// number of modes without the empty end entry. Without a session CTF counts as enabled.
int kuMultiplayerGame::GetGameModes(const char*** gameModes, const char*** gameModesDisplay) {
	const bool ctf = session == nullptr || session->GetTitleStorageBool("CTF_Enabled", true);
	if (ctf) {
		*gameModes = const_cast<const char**>(gameTypeNames_WithCTF);
		*gameModesDisplay = const_cast<const char**>(gameTypeDisplayNames_WithCTF);
		return 5;
	}
	*gameModes = const_cast<const char**>(gameTypeNames_WithoutCTF);
	*gameModesDisplay = const_cast<const char**>(gameTypeDisplayNames_WithoutCTF);
	return 4;
}
