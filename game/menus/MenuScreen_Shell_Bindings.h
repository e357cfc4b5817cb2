#ifndef GAME_MENUS_MENUSCREEN_SHELL_BINDINGS_H
#define GAME_MENUS_MENUSCREEN_SHELL_BINDINGS_H

// The key bindings table: the game's bindable commands under their group
// headings, each with the keys, mouse buttons and (with the game pad in use)
// pad buttons bound to it. Selecting a focused row starts the wait for a key;
// the shell handler captures that key and calls back here. Changes reach the
// configuration file once, when the screen is hidden.

#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;
class kuSWFSpriteInstance;

class kuMenuScreen_Shell_Bindings : public kuMenuScreen {
public:
	struct bindInfo_t {
		const char* display;
		const char* bind;  // empty: a group heading
	};
	static const int NUM_BINDS = 37;
	static const bindInfo_t keyboardBinds[NUM_BINDS];

	~kuMenuScreen_Shell_Bindings() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Shows that the screen waits for a key, or stops showing it. The shell's key capture calls it too.
	virtual void ToggleWait(bool wait);
	// Rebuilds the rows from the current bindings.
	virtual void UpdateBindingDisplay();
	// Binds the key to the command of the row at the view index and ends the wait.
	void SetBinding(int keyNum);
	void HandleRestoreDefaults();

	// The second column of a command's row: pad buttons first (without stick directions), then keys and
	// mouse buttons, letters upper-cased.
	static kuStr BindingText(const char* command);
	// The 37 rows as the list shows them.
	static void BuildRows(kuList<kuList<kuStr>>& rows);

	void SetBindingChanged(bool changed) { bindsChanged = changed; }
	bool GetBindingChanged() const { return bindsChanged; }
	bool GetWaiting() const { return waiting; }
	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_Button* GetRestoreButton() const { return btnRestore; }

private:
	void StartWait(int row);

	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnRestore = nullptr;
	kuSWFSpriteInstance* blinder = nullptr;
	kuSWFSpriteInstance* rebind = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	bool bindsChanged = false;
	bool waiting = false;
};

#endif
