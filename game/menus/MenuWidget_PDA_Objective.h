#ifndef GAME_MENUS_MENUWIDGET_PDA_OBJECTIVE_H
#define GAME_MENUS_MENUWIDGET_PDA_OBJECTIVE_H

// The objectives panel of the player's own PDA: the two newest objectives
// with the newest's description and picture, and the primary objective's
// text. It rolls on for PDA row 0 and off when the selection leaves it.

#include "game/menus/MenuWidget.h"

class kuMenuWidget_PDA_Objective : public kuMenuWidget {
public:
	void Update() override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;
	int ShownPdaRow() const { return shownPdaRow; }

private:
	int shownPdaRow = 0;
};

#endif
