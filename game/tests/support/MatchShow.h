#ifndef GAME_TESTS_SUPPORT_MATCHSHOW_H
#define GAME_TESTS_SUPPORT_MATCHSHOW_H

// Recording doubles of what a match shows and plays: the game sound world's
// direct plays, the HUD screen and the scoreboard menu, each call one line.

#include <string>
#include <vector>

#include "game/menus/MenuHandler_HUD.h"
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
};

class Hud : public kuMenuHandler_HUD {
public:
	HudScreen screen;
	bool hasScreen = true;
	kuMenuScreen_HUD* GetHud() override { return hasScreen ? &screen : nullptr; }
};

class Scoreboard : public kuMenuHandler_Scoreboard {
public:
	std::vector<std::string> calls;
	// The rows of the last update, "<name> <score> <team> <wins> <ping> <spectate data>", and its information line.
	std::vector<std::string> rows;
	std::string info;
	void Initialize(const char* swfFile, kuSoundWorld*) override { calls.push_back(std::string("init ") + swfFile); }
	void ActivateMenu(bool show) override {
		active = show;
		calls.push_back("activate " + std::to_string(show));
	}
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
		for (int i = 0; i < data.Num(); i++) {
			const mpScoreboardInfo& r = data[i];
			rows.push_back(std::string(r.name.c_str()) + " " + std::to_string(r.score) + " " + std::to_string(r.team) +
			               " " + std::to_string(r.wins) + " " + std::to_string(r.ping) + " " + r.spectateData.c_str());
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
