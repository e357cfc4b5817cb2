#ifndef GAME_MENUS_MENUSCREEN_PDA_USEREMAILS_H
#define GAME_MENUS_MENUSCREEN_PDA_USEREMAILS_H

// The PDA's e-mail screen: beside the PDA list, the inbox of the selected
// PDA; an e-mail opens in a reading pane (subject over a scrolling body)
// that covers the inbox and the PDA list until it is closed again.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_InfoBox.h"
#include "game/menus/MenuWidget_PDA_EmailInbox.h"
#include "game/menus/MenuWidget_ScrollBar.h"

class kuMenuScreen_PDA_UserEmails : public kuMenuScreen {
public:
	~kuMenuScreen_PDA_UserEmails() override;

	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Opens (true) or closes (false) the reading pane.
	void ShowEmail(bool show);
	// The focused e-mail into the reading pane.
	void UpdateEmail();
	// Hands a scroll to the PDA list, the e-mail list or the reading pane; false without the list it picked.
	bool ScrollCorrectList(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget);

	bool IsReadingEmail() const { return readingEmail; }
	bool IsEmailInfoHovered() const { return emailInfoHovered; }
	kuMenuWidget_PDA_EmailInbox& InboxWidget() { return inboxWidget; }
	kuMenuWidget_InfoBox& EmailInfoBox() { return emailInfoBox; }

private:
	kuMenuWidget_PDA_EmailInbox inboxWidget;
	kuMenuWidget_InfoBox emailInfoBox;
	kuMenuWidget_ScrollBar emailScrollBar;
	bool readingEmail = false;
	bool emailInfoHovered = false;
};

#endif
