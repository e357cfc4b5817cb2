#ifndef GAME_MENUS_MENUWIDGET_COMMANDBAR_H
#define GAME_MENUS_MENUWIDGET_COMMANDBAR_H

// The strip of button prompts at the foot of a menu: up to six prompts, each a
// controller button's icon beside a label, each running its action when it is
// clicked or its key is pressed.

#include "game/menus/MenuWidget.h"
#include "kulib/Str.h"

class kuMenuWidget_CommandBar : public kuMenuWidget {
public:
	enum buttonId_t { BUTTON_JOY1 = 0, BUTTON_JOY2, BUTTON_JOY3, BUTTON_JOY4, BUTTON_JOY10, BUTTON_TAB, MAX_BUTTONS };

	struct commandBarButton_t {
		kuStr label;
		kuWidgetAction action;  // type 0: the slot is not in use
	};

	static const char* const BUTTON_NAMES[MAX_BUTTONS];

	void Update() override;
	bool ExecuteEvent(const kuWidgetEvent& event) override;

	void ClearAllButtons();
	commandBarButton_t& GetButton(buttonId_t id) { return buttons[id]; }
	void SetAlignment(int a) { alignment = a; }
	int GetAlignment() const { return alignment; }

private:
	int numButtons = MAX_BUTTONS;
	commandBarButton_t buttons[MAX_BUTTONS];
	int alignment = 0;
};

#endif
