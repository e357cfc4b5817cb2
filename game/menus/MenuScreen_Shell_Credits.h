#ifndef GAME_MENUS_MENUSCREEN_SHELL_CREDITS_H
#define GAME_MENUS_MENUSCREEN_SHELL_CREDITS_H

// The credits: a list of lines rolled up through sixteen text lines of the
// shell's movie, one line each time the movie calls "updateCredits". After a
// completed campaign they end the game; otherwise they lead back.

#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuWidget_Button;
class kuRefreshCredits;

enum creditType_t { CREDIT_BLANK = -1, CREDIT_ENTRY = 0, CREDIT_TITLE = 1, CREDIT_SUBHEADING = 2, CREDIT_HEADING = 3 };

struct creditInfo_t {
	int type = CREDIT_BLANK;
	kuStr text;
};

class kuMenuScreen_Shell_Credits : public kuMenuScreen {
public:
	// The movie lines the roll fills, bottom one last.
	static const int NUM_MOVIE_LINES = 16;

	~kuMenuScreen_Shell_Credits() override;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Registers "updateCredits" on the movie and fills the list.
	void SetupCreditList();
	// One step of the roll; past the last line it leaves the screen.
	void UpdateCredits();

	const kuList<creditInfo_t>& GetCreditList() const { return *creditList; }
	int GetCreditIndex() const { return creditIndex; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }

private:
	// The game ends here: appended, since the roll runs inside the movie's own drawing.
	void Leave();

	kuMenuWidget_Button* btnBack = nullptr;
	// the process's lines, shared by every screen: a copy for each shell made was hundreds of texts
	const kuList<creditInfo_t>* creditList = &NO_CREDITS;
	static const kuList<creditInfo_t> NO_CREDITS;
	int creditIndex = 0;
	// the movie's callback, held so that it can be told when this screen goes
	kuRefreshCredits* refresh = nullptr;
};

#endif
