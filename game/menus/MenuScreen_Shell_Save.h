#ifndef GAME_MENUS_MENUSCREEN_SHELL_SAVE_H
#define GAME_MENUS_MENUSCREEN_SHELL_SAVE_H

// The save screen of the in-game shell: a new save into a free numbered folder
// through the first row while the list is not full, or over a listed save
// after a question; saves can be deleted too. The autosave is not listed.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_Shell_SaveInfo.h"
#include "kulib/Str.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Save : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_Save() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	virtual void UpdateSaveEnumerations();
	void SaveGame(int row);
	void DeleteGame(int row);

	// The list has no new-save row: 15 saves besides the autosave.
	static bool ListFull();
	// The folder of a new save: the prefix and the lowest number no listed save and no folder on disk takes.
	static kuStr NewSaveFolder();

	const shellSaveList_t& GetSortedSaves() const { return sortedSaves; }
	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_Shell_SaveInfo* GetSaveInfo() const { return saveInfo; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }
	kuMenuWidget_Button* GetDeleteButton() const { return btnDelete; }

private:
	// The overwrite question for entry index of sortedSaves; nothing outside it.
	void AskOverwrite(int index);

	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Shell_SaveInfo* saveInfo = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	kuMenuWidget_Button* btnDelete = nullptr;
	shellSaveList_t sortedSaves;
	bool refreshing = false;
};

#endif
