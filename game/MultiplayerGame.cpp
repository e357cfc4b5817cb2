#include "game/MultiplayerGame.h"

#include <cstdarg>
#include <cstdio>

#include "game/Game_local.h"
#include "kulib/BitMsg.h"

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

void kuMultiplayerGame::ClientReadStartState(const kuBitMsg& msg) {
	calls.Append(va("startstate %d", msg.GetRemainingReadBits()));
}

void kuMultiplayerGame::ClientReadWarmupTime(const kuBitMsg& msg) {
	calls.Append(va("warmup %d", msg.GetRemainingReadBits()));
}

void kuMultiplayerGame::ClientReadMatchStartedTime(const kuBitMsg& msg) {
	calls.Append(va("matchstart %d", msg.GetRemainingReadBits()));
}

void kuMultiplayerGame::ClientReadAchievementUnlock(const kuBitMsg& msg) {
	calls.Append(va("achievement %d", msg.GetRemainingReadBits()));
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

void kuMultiplayerGame::ServerWriteInitialReliableMessages(int clientNum, lobbyUserID_t lobbyUserId) {
	calls.Append(va("initial %d %u", clientNum, lobbyUserId.localUserHandle));
}
