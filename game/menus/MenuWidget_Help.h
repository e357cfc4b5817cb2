#ifndef GAME_MENUS_MENUWIDGET_HELP_H
#define GAME_MENUS_MENUWIDGET_HELP_H

// The tooltip with the description of the option under the mouse or in focus:
// it observes a screen's option buttons and animates its text panel in and out.

#include "game/menus/MenuWidget.h"
#include "kulib/Str.h"

class kuMenuWidget_Help : public kuMenuWidget {
public:
	void Update() override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	const kuStr& GetFocusedMessage() const { return lastFocusedMessage; }
	const kuStr& GetHoveredMessage() const { return lastHoveredMessage; }
	bool IsMessageHidden() const { return hideMessage; }

private:
	kuStr lastFocusedMessage;
	kuStr lastHoveredMessage;
	bool hideMessage = false;
};

#endif
