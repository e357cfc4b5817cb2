#ifndef GAME_MENUS_MENUWIDGET_PDA_USERDATA_H
#define GAME_MENUS_MENUWIDGET_PDA_USERDATA_H

// The owner's card of the selected PDA: name, identifier, post or location,
// rank and clearance. Row 0 is the player's own PDA, which shows the local
// user's name and where the player stands.

#include "game/menus/MenuWidget.h"

class kuMenuWidget_PDA_UserData : public kuMenuWidget {
public:
	void Update() override;
	// Follows the selection of the PDA list, whose buttons it observes.
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;
	int ShownPdaRow() const { return shownPdaRow; }

private:
	int shownPdaRow = 0;
};

#endif
