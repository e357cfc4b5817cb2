#ifndef GAME_MENUS_MENUSCREEN_SCOREBOARD_H
#define GAME_MENUS_MENUSCREEN_SCOREBOARD_H

// The scoreboard's two screens: "sbDefault" for modes without teams and
// "sbTeam" for team modes. Each shows eight player rows with the headings,
// the match line, the team scores and the spectator texts, keeps the
// highlight on a player row, and turns a press on a row into a profile
// request and a press on its voice icon into a mute of that row's player.

#include "game/menus/MenuHandler_Scoreboard.h"
#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuWidget_ScoreboardList;

class kuMenuScreen_Scoreboard : public kuMenuScreen {
public:
	kuMenuScreen_Scoreboard() = default;
	~kuMenuScreen_Scoreboard() override = default;

	void Initialize(kuMenuHandler* handler) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;

	virtual void SetPlayerData(const kuList<scoreboardInfo_t>& rows);
	virtual void UpdateTeamScores(int r, int b);
	virtual void UpdateGameInfo(const kuStr& gameInfo);
	virtual void UpdateSpectating(const kuStr& spectating, const kuStr& follow);
	virtual void UpdateHighlight();

	kuMenuWidget_ScoreboardList* GetPlayerList() const { return playerList; }

protected:
	// Builds the list and the bindings under the sprite the subclass names.
	void Build(kuMenuHandler* handler, const char* sprite);
	kuMenuHandler_Scoreboard* Handler();
	// The red and the blue row counts as the navigation sees them: one block when the layout is not split.
	void RowCounts(int& red, int& blue);
	// The focus moves to row n of the list, with the focus sound, when it is not there already.
	void FocusRow(int row);
	// The handler's position of the player shown in row n; -1 for an empty row or none.
	int PositionOfRow(int row);

	kuMenuWidget_ScoreboardList* playerList = nullptr;  // a child of the screen
};

class kuMenuScreen_Scoreboard_Team : public kuMenuScreen_Scoreboard {
public:
	kuMenuScreen_Scoreboard_Team() = default;
	~kuMenuScreen_Scoreboard_Team() override = default;

	void Initialize(kuMenuHandler* handler) override;
};

#endif
