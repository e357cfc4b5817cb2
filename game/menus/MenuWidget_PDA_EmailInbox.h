#ifndef GAME_MENUS_MENUWIDGET_PDA_EMAILINBOX_H
#define GAME_MENUS_MENUWIDGET_PDA_EMAILINBOX_H

// The inbox of the selected PDA: an owner line over a seven-row list of its
// e-mails (sender, subject, date), which scrolls and wraps past seven.

#include "game/menus/MenuWidget.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuWidget_DynamicList;

class kuMenuWidget_PDA_EmailInbox : public kuMenuWidget {
public:
	static constexpr int MAX_EMAIL_ITEMS = 7;

	kuMenuWidget_PDA_EmailInbox() { emailRows.SetGranularity(16); }

	// Builds the e-mail list with its buttons and scroll bar.
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	// Follows the focus of the PDA list, whose buttons it observes.
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	kuMenuWidget_DynamicList* GetEmailList() const { return emailList; }
	int ShownPdaRow() const { return shownPdaRow; }

private:
	// Back at the first e-mail.
	void ResetEmailList();

	kuMenuWidget_DynamicList* emailList = nullptr;  // a child, owned through the child list
	int shownPdaRow = 0;
	kuList<kuList<kuStr>> emailRows;
};

#endif
