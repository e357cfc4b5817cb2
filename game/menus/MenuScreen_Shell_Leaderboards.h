#ifndef GAME_MENUS_MENUSCREEN_SHELL_LEADERBOARDS_H
#define GAME_MENUS_MENUSCREEN_SHELL_LEADERBOARDS_H

// One leaderboard at a time, one for each multiplayer map and mode that has a
// definition, as a 16-row page of rank, name and score from the row cache.
// The player pages through it, steps to the next or previous board, cycles
// the filter and goes back to the party. While the cache waits or failed, a
// message stands over the list.

#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/Leaderboards.h"

class kuLBCache;
class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;
class kuSWFTextInstance;

struct leaderboardEntry_t {
	const leaderboardDefinition_t* definition = nullptr;  // borrowed from the definition table
	kuStr name;
};

class kuMenuScreen_Shell_Leaderboards : public kuMenuScreen {
public:
	kuMenuScreen_Shell_Leaderboards() { leaderboards.SetGranularity(16); }
	~kuMenuScreen_Shell_Leaderboards() override;

	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;

	virtual void UpdateLeaderboard(const kuLeaderboardCallback* callback);
	virtual void PumpLBCache();
	virtual void RefreshLeaderboard();
	void ShowMessage(bool show, const kuStr& message, bool spinner);
	void SetLeaderboardIndex();

	// The score of a row as the board's first column shows it.
	static kuStr FormatScore(const leaderboardDefinition_t* definition, int64_t value);

	const kuList<leaderboardEntry_t>& GetLeaderboards() const { return leaderboards; }
	int GetLeaderboardIndex() const { return lbIndex; }
	kuLBCache* GetCache() const { return lbCache; }
	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	bool GetRefreshNeeded() const { return refreshNeeded; }
	bool GetRequestAgain() const { return requestAgain; }

private:
	// Brings lbIndex into range; false when there is no board to show.
	bool ClampIndex();
	// Selects the shown board in the cache with its current filter; nothing without boards.
	void SelectCurrentLeaderboard();

	kuList<leaderboardEntry_t> leaderboards;
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	kuMenuWidget_Button* btnPrevious = nullptr;
	kuMenuWidget_Button* btnNext = nullptr;
	kuMenuWidget_Button* btnPageDwn = nullptr;
	kuMenuWidget_Button* btnPageUp = nullptr;
	kuLBCache* lbCache = nullptr;
	kuSWFTextInstance* txtLbType = nullptr;
	int lbIndex = 0;
	bool refreshNeeded = false;
	bool requestAgain = false;
};

#endif
