#ifndef GAME_MENUS_MENUSCREEN_SHELL_LOAD_H
#define GAME_MENUS_MENUSCREEN_SHELL_LOAD_H

// The load screen: the listed saves newest first beside the panel describing
// the focused one; a press focuses a row, a second loads it (asking first in a
// running game), and a damaged save is offered for deletion instead.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_Shell_SaveInfo.h"
#include "kulib/Str.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Load : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_Load() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Rebuilds the saves, the rows, the prompts and the delete button from the session's listing.
	virtual void UpdateSaveEnumerations();
	void LoadGame(int row);
	void LoadDamagedGame(int row);
	void DeleteGame(int row);

	const shellSaveList_t& GetSortedSaves() const { return sortedSaves; }
	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_Shell_SaveInfo* GetSaveInfo() const { return saveInfo; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }
	kuMenuWidget_Button* GetDeleteButton() const { return btnDelete; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Shell_SaveInfo* saveInfo = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	kuMenuWidget_Button* btnDelete = nullptr;
	shellSaveList_t sortedSaves;
	bool refreshing = false;  // a row's focus during the rebuild asks for the rebuild again
};

// ---- what the load and save screens share

// A save's row: "^1" with the damaged or newer-version text, else the map name after "^3" for the
// autosave and "^6" for the quick save.
kuStr ShellSaveRowText(const kuSaveGameDetails& save);
// Appends a row of the one text, in room for one: a row made in a list's first room held sixteen texts.
void ShellAddSaveRow(kuList<kuList<kuStr>>& rows, const kuStr& text);
// The session's save-game manager runs a command.
bool ShellSaveManagerWorking();
// The session lists a save of this folder name (compared as the session stores it).
bool ShellSaveListed(const char* folder);
// Asks whether to delete the save; an accepted answer deletes that folder while the session lists it.
void ShellQueueDeleteDialog(const char* folder);
// The row buttons, back and delete buttons of a save list screen under its sprite.
void ShellBuildSaveList(kuMenuScreen* screen, kuMenuHandler* data, kuMenuWidget_DynamicList*& options,
                        kuMenuWidget_Shell_SaveInfo*& saveInfo, kuMenuWidget_Button*& back,
                        kuMenuWidget_Button*& remove);
// The focus stays on a row: past the last row it moves to the last, and the window follows it back.
void ShellClampSaveList(kuMenuWidget_DynamicList* options);
// The delete button shows its label on the PC layout, nothing on others; without a label it clears its sprite.
void ShellShowDeleteButton(kuMenuScreen* screen, kuMenuWidget_Button* remove, bool show);
// The local player is dead: it exists and its health is 0 or less.
bool ShellLocalPlayerDead(kuMenuHandler* handler);

#endif
