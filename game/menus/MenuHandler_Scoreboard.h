#ifndef GAME_MENUS_MENUHANDLER_SCOREBOARD_H
#define GAME_MENUS_MENUHANDLER_SCOREBOARD_H

// The match's scoreboard over the movie "scoreboard": screen 0 lists the
// players of a mode without teams, screen 1 the red and the blue team. The
// multiplayer rules open, close and feed it every frame; it turns their
// entries into display rows, keeps the last entries so that a row leads back
// to its lobby user, and hands profile and mute requests to the session.

#include "game/menus/MenuHandler.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/Session.h"

class kuMenuScreen_Scoreboard;
class kuPlayer;

// One display row: the column texts, the client number (-1 for an empty row) and the voice icon.
struct scoreboardInfo_t {
	kuList<kuStr> values;
	int index = -1;
	voiceStateDisplay_t voiceState = 0;
};

class kuMenuHandler_Scoreboard : public kuMenuHandler {
public:
	enum { SCOREBOARD_AREA_DEFAULT = 0, SCOREBOARD_AREA_TEAM = 1, SCOREBOARD_NUM_AREAS = 3 };
	static constexpr int NUM_ROWS = 8;
	// rows 0-3 are the red team's and 4-7 the blue team's while both teams fit
	static constexpr int TEAM_ROWS = 4;

	kuMenuHandler_Scoreboard();
	~kuMenuHandler_Scoreboard() override;

	void Initialize(const char* swfFile, kuSoundWorld* soundWorld) override;
	void Update() override;
	void ActivateMenu(bool show) override;
	void TriggerMenu() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	kuMenuScreen* GetMenuScreen(int index) override;

	virtual void SetActivationScreen(int screen, int trans);
	virtual void SetTeamScores(int r, int b);
	virtual void UpdateScoreboard(kuList<mpScoreboardInfo>& data, const kuStr& gameInfo);
	virtual void UpdateScoreboardSelection();
	virtual void UpdateSpectating(const kuStr& spectate, const kuStr& follow);

	// Rows of team 1 for team 1, of everybody else for any other team.
	int GetNumPlayers(int team) const;
	// True while the red rows stand in 0-3 and the blue rows from 4; false when there is no blue row or a
	// team holds more than four players, and then the rows follow each other without padding.
	bool IsSplitLayout() const;
	void AddPlayerInfo(int clientNum, voiceStateDisplay_t voiceState, int team, const kuStr& name, int score, int wins,
	                   int ping, const kuStr& spectateText);
	// The lobby user of the player at a position of the player order (red, then blue, without padding);
	// the identity is left alone for a position outside it.
	void GetUserID(int position, lobbyUserID_t& id);
	// The position of a client number in the player order, -1 when it is not there.
	int PositionOfClient(int clientNum) const;
	void ViewPlayerProfile(int position);
	void MutePlayer(int position);

	const kuList<scoreboardInfo_t>& GetDisplayRows() const { return displayRows; }
	int GetActivationScreen() const { return activationScreen; }
	int GetRedTeamScore() const { return redTeamScore; }
	int GetBlueTeamScore() const { return blueTeamScore; }

	// The state and game the handler reads; tests replace them.
	virtual bool InGameReview() const;
	// Whether the local player's scoreboard key holds the board open (it goes when the key comes up).
	virtual bool HeldOpen() const;
	virtual kuPlayer* LocalPlayer() const;
	virtual lobbyUserID_t LobbyUserOfClient(int clientNum) const;
	// The movie's "closeScoreboard": the multiplayer rules close the scoreboard.
	virtual void CloseFromMovie();

protected:
	kuMenuScreen_Scoreboard* ScoreboardScreen(int index);
	// The screen the rows go to: the free-for-all one when it is next or the one to activate, else the team one.
	kuMenuScreen_Scoreboard* TargetScreen();

	int redTeamScore = 0;
	int blueTeamScore = 0;
	int activationScreen = -1;
	kuList<mpScoreboardInfo> cachedEntries;
	kuList<scoreboardInfo_t> redRows;
	kuList<scoreboardInfo_t> blueRows;
	// the rows the screen was last given
	kuList<scoreboardInfo_t> displayRows;
};

#endif
