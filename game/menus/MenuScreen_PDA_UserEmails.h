#ifndef GAME_MENUS_MENUSCREEN_PDA_USEREMAILS_H
#define GAME_MENUS_MENUSCREEN_PDA_USEREMAILS_H

// The PDA's e-mail screen: for now its sprite and whether an e-mail is open;
// the inbox and the reading pane come with their widgets.

#include "game/menus/MenuScreen.h"

class kuMenuScreen_PDA_UserEmails : public kuMenuScreen {
public:
	void Initialize(kuMenuHandler* data) override;
	// The close prompts; the screen's own come with its widgets.
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	// Opens (true) or closes (false) the reading pane.
	void ShowEmail(bool show) { readingEmail = show; }
	bool IsReadingEmail() const { return readingEmail; }

private:
	bool readingEmail = false;
};

#endif
