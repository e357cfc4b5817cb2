#ifndef GAME_MENUS_MENUSCREEN_SHELL_DEV_H
#define GAME_MENUS_MENUSCREEN_SHELL_DEV_H

// The front end's developer map list: the levels of the three campaigns under
// their headings and two test maps; one press starts the chosen map in
// developer mode.

#include "game/menus/MenuScreen.h"
#include "kulib/containers/List.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Dev : public kuMenuScreen {
public:
	struct devOption_t {
		const char* map;  // null for a heading row
		const char* name;
	};

	~kuMenuScreen_Shell_Dev() override;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	void SetupDevOptions();
	const kuList<devOption_t, TAG_MENU_LIST>& GetDevOptions() const { return devOptions; }
	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	kuList<devOption_t, TAG_MENU_LIST> devOptions;
};

// The scroll bindings every shell option list shares: the keys, the wheel and
// the left stick scroll through the repeater, and their releases stop it.
void ShellBindStandardListEvents(kuMenuWidget* list);

// The frame of a shell screen under a heading: the command bar offers back and
// select, the movie's heading shows the given text with its gradient after it,
// and the back button binds to its sprite.
void ShellUpdateHeadedScreen(kuMenuScreen* screen, const char* heading, kuMenuWidget_Button* back);
// The heading and the back button alone, for screens whose prompts follow their own state.
void ShellUpdateHeading(kuMenuScreen* screen, const char* heading, kuMenuWidget_Button* back);

#endif
