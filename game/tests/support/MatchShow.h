#ifndef GAME_TESTS_SUPPORT_MATCHSHOW_H
#define GAME_TESTS_SUPPORT_MATCHSHOW_H

// Recording doubles of what a match shows and plays: the game sound world's
// direct plays, the HUD screen and the scoreboard menu, each call one line.

#include <cstdint>
#include <string>
#include <vector>

#include "game/Game_local.h"
#include "game/MultiplayerGame.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuHandler_Scoreboard.h"
#include "game/tests/support/NetLobby.h"
#include "tests/support/QuietSoundWorld.h"

namespace kuNet {

// Direct plays by shader name; or, given a lobby's record, into it beside its messages as type -1 "to local"
// with the shader's name as bytes, so that one list keeps the order of what was played and what was sent.
class PlayRecorder : public kuQuietSoundWorld {
public:
	std::vector<sent_t>* into = nullptr;
	std::vector<std::string> plays;
	int PlayShaderDirectly(const char* name, int channel) override {
		if (into == nullptr) {
			plays.push_back(name);
		} else {
			const std::string shader = name;
			into->push_back(
			    {"local@" + std::to_string(channel), -1, std::vector<uint8_t>(shader.begin(), shader.end())});
		}
		return 1;
	}
};

class HudScreen : public kuMenuScreen_HUD {
public:
	std::vector<std::string> calls;
	void UpdateMessage(bool show, const kuStr& text) override {
		calls.push_back("message " + std::to_string(show) + " " + text.c_str());
	}
	void UpdateGameTime(const char* time) override { calls.push_back(std::string("time ") + time); }
	void ToggleMPInfo(bool show, bool showTeams, bool isCTF) override {
		calls.push_back("mpinfo " + std::to_string(show) + std::to_string(showTeams) + std::to_string(isCTF));
	}
	void SetTeamScore(int team, int score) override {
		calls.push_back("teamscore " + std::to_string(team) + " " + std::to_string(score));
	}
	void SetTeam(int team) override { calls.push_back("team " + std::to_string(team)); }
	void SetFlagState(int team, int status) override {
		calls.push_back("flagstate " + std::to_string(team) + " " + std::to_string(status));
	}
};

// The message events and sounds the rules raised since the last call, "|"-separated, as "message <event> <p1>
// <p2>" and "sound <client or -1> <event> <shader or ->"; they leave the record of what was sent.
inline std::string TakeHeard(std::vector<sent_t>& all) {
	std::string out;
	std::vector<sent_t> kept;
	auto param = [](uint8_t b) { return b == 255 ? -1 : static_cast<int>(b); };
	auto client = [](const std::string& to) {
		if (to == "all") {
			return -1;
		}
		const localUserHandle_t handle = static_cast<localUserHandle_t>(std::stoul(to.substr(5)));
		for (int i = 0; i < MAX_CLIENTS; i++) {
			if (gameLocal.clientLobbyUsers[i].localUserHandle == handle) {
				return i;
			}
		}
		return -2;
	};
	for (size_t i = 0; i < all.size(); i++) {
		const sent_t& s = all[i];
		std::string line;
		if (s.type == GAME_RELIABLE_MESSAGE_DB) {
			line = "message " + std::to_string(s.bytes[0]) + " " + std::to_string(param(s.bytes[1])) + " " +
			       std::to_string(param(s.bytes[2]));
		} else if (s.type == GAME_RELIABLE_MESSAGE_SOUND_EVENT) {
			line = "sound " + std::to_string(client(s.to)) + " " + std::to_string(s.bytes[0]) + " -";
		} else if (s.type == -1) {
			const std::string shader(s.bytes.begin(), s.bytes.end());
			int evt = kuMultiplayerGame::SND_COUNT;
			for (int e = 0; e < kuMultiplayerGame::SND_COUNT; e++) {
				evt = shader == kuMultiplayerGame::GlobalSoundStrings[e] ? e : evt;
			}
			// a sound for everybody is played here and sent to all
			const bool toAll = i + 1 < all.size() && all[i + 1].type == GAME_RELIABLE_MESSAGE_SOUND_EVENT &&
			                   all[i + 1].to == "all" && all[i + 1].bytes[0] == evt;
			line = "sound " + std::to_string(toAll ? -1 : gameLocal.GetLocalClientNum()) + " " + std::to_string(evt) +
			       " " + (evt == kuMultiplayerGame::SND_COUNT ? shader : "-");
			i += toAll ? 1 : 0;
		} else {
			kept.push_back(s);
			continue;
		}
		out += (out.empty() ? "" : "|") + line;
	}
	all = kept;
	return out;
}

class Hud : public kuMenuHandler_HUD {
public:
	HudScreen screen;
	bool hasScreen = true;
	kuMenuScreen_HUD* GetHud() override { return hasScreen ? &screen : nullptr; }
};

class Scoreboard : public kuMenuHandler_Scoreboard {
public:
	std::vector<std::string> calls;
	bool active = false;
	// The rows of the last update, "<name> <score> <team> <wins> <ping> <spectate data>", and its information line.
	std::vector<std::string> rows;
	std::vector<int> voices;  // each row's voice state
	std::string info;
	void Initialize(const char* swfFile, kuSoundWorld*) override { calls.push_back(std::string("init ") + swfFile); }
	void ActivateMenu(bool show) override {
		active = show;
		calls.push_back("activate " + std::to_string(show));
	}
	bool IsActive() override { return active; }
	bool HandleGuiEvent(const sysEvent_t*) override {
		calls.push_back("event");
		return true;
	}
	void Update() override { calls.push_back("update"); }
	void SetActivationScreen(int screen, int) override { calls.push_back("screen " + std::to_string(screen)); }
	void SetTeamScores(int r, int b) override {
		calls.push_back("teamscores " + std::to_string(r) + " " + std::to_string(b));
	}
	void UpdateScoreboard(kuList<mpScoreboardInfo>& data, const kuStr& gameInfo) override {
		rows.clear();
		voices.clear();
		for (int i = 0; i < data.Num(); i++) {
			const mpScoreboardInfo& r = data[i];
			voices.push_back(r.voiceState);
			rows.push_back(std::string(r.name.c_str()) + " " + std::to_string(r.score) + " " + std::to_string(r.team) +
			               " " + std::to_string(r.wins) + " " + std::to_string(r.ping) + " " + r.spectateText.c_str());
		}
		info = gameInfo.c_str();
		calls.push_back("rows");
	}
	void UpdateScoreboardSelection() override { calls.push_back("selection"); }
	void UpdateSpectating(const kuStr& spectate, const kuStr& follow) override {
		calls.push_back(std::string("spectating ") + spectate.c_str() + "|" + follow.c_str());
	}
};

}  // namespace kuNet

#endif
