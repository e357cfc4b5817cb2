#include "game/MultiplayerGame.h"

#include <cstdarg>
#include <cstdio>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/Player.h"
#include "kulib/BitMsg.h"
#include "sys/Session.h"

bool kuMultiplayerGame::IsGametypeTeamBased() const {
	return gameLocal.gameType == GAME_TDM || gameLocal.gameType == GAME_CTF;
}

bool kuMultiplayerGame::IsGametypeFlagBased() const {
	return gameLocal.gameType == GAME_CTF;
}

void kuMultiplayerGame::AddChatLine(const char* fmt, ...) {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	calls.Append(va("chat %s", text));
}

void kuMultiplayerGame::PlayGlobalSound(int toPlayerNum, int evt, const char* shader) {
	calls.Append(va("sound %d %d %s", toPlayerNum, evt, shader != nullptr ? shader : "-"));
}

void kuMultiplayerGame::PrintMessageEvent(int msgEvent, int parm1, int parm2) {
	calls.Append(va("message %d %d %d", msgEvent, parm1, parm2));
}

namespace {

int Clamp(int value, int low, int high) {
	return value < low ? low : (value > high ? high : value);
}

}  // namespace

const char* const kuMultiplayerGame::GameStateStrings[NEXTGAME + 1] = {
    "INACTIVE", "WARMUP", "COUNTDOWN", "GAMEON", "SUDDENDEATH", "GAMEREVIEW", "NEXTGAME"};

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
	if (newState >= INACTIVE && newState <= NEXTGAME && newState != gameState) {
		gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[newState]);
		gameState = static_cast<gameState_t>(newState);
		if (gameState == GAMEON) {
			startFragLimit = gameLocal.serverInfo.GetInt("si_fragLimit");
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
		for (int i = 0; i < 8; i++) {
			if ((powerups & (1 << i)) != 0) {
				player->GivePowerUp(i, 0, 3);
			}
		}
		player->Spectate(spectating == 1, false);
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

void kuMultiplayerGame::ProcessChatMessage(int clientNum, bool team, const char* name, const char* text,
                                           const char* sound) {
	calls.Append(va("chat %d %d %s: %s", clientNum, team ? 1 : 0, name, text));
}

void kuMultiplayerGame::DropWeapon(int clientNum) {
	calls.Append(va("dropweapon %d", clientNum));
}

void kuMultiplayerGame::ProcessVoiceChat(int clientNum, bool team, int index) {
	calls.Append(va("voice %d %d %d", clientNum, team ? 1 : 0, index));
}

void kuMultiplayerGame::ServerClientConnect(int clientNum) {
	calls.Append(va("connect %d", clientNum));
}

void kuMultiplayerGame::DisconnectClient(int clientNum) {
	calls.Append(va("disconnect %d", clientNum));
}
