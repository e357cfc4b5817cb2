#ifndef GAME_MENUS_MENUHANDLER_H
#define GAME_MENUS_MENUHANDLER_H

// The in-game menus the multiplayer rules fill: the HUD screen and the
// scoreboard. For now only what the rules hand them; their movies come with
// the menu layers.

#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuSoundWorld;
struct sysEvent_t;

// A lobby user's voice icon: 0 none, 1 to 4 kinds of talking or muted.
typedef int voiceStateDisplay_t;

// One row of the scoreboard.
struct mpScoreboardInfo {
	voiceStateDisplay_t voiceState = 0;
	int score = 0;
	int wins = 0;
	int ping = 0;
	int team = -1;
	int playerNum = 0;
	kuStr spectateData;
	kuStr name;
};

class kuMenuScreen_HUD {
public:
	virtual ~kuMenuScreen_HUD() {}
	virtual void UpdateMessage(bool show, const kuStr& text) {}
	virtual void UpdateGameTime(const char* time) {}
	virtual void ToggleMPInfo(bool show, bool showTeams, bool isCTF) {}
	virtual void SetTeamScore(int team, int score) {}
	virtual void SetTeam(int team) {}
};

class kuMenuHandler_HUD {
public:
	virtual ~kuMenuHandler_HUD() {}
	// The HUD screen, or null.
	virtual kuMenuScreen_HUD* GetHud() { return nullptr; }
};

class kuMenuHandler_Scoreboard {
public:
	virtual ~kuMenuHandler_Scoreboard() {}
	virtual void Initialize(const char* swfFile, kuSoundWorld* sw) {}
	virtual void ActivateMenu(bool show) { active = show; }
	virtual bool IsActive() const { return active; }
	virtual bool HandleGuiEvent(const sysEvent_t* sev) { return false; }
	virtual void Update() {}
	virtual void SetActivationScreen(int screen, int trans) {}
	virtual void SetTeamScores(int r, int b) {}
	virtual void UpdateScoreboard(kuList<mpScoreboardInfo>& data, const kuStr& gameInfo) {}
	virtual void UpdateScoreboardSelection() {}
	virtual void UpdateSpectating(const kuStr& spectate, const kuStr& follow) {}

protected:
	bool active = false;
};

#endif
