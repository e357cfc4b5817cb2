#ifndef GAME_MENUS_MENUWIDGET_SHELL_SAVEINFO_H
#define GAME_MENUS_MENUWIDGET_SHELL_SAVEINFO_H

// The panel beside the save lists of the load and save screens: the date,
// difficulty, play time and game of the save whose row has the focus, and
// whether it is damaged or from a newer version.

#include "game/menus/MenuWidget.h"
#include "kulib/Str.h"
#include "kulib/containers/StaticList.h"
#include "sys/SaveGameDetails.h"
#include "sys/Session.h"

// The saves of the session's last listing, at most MAX_SAVEGAMES, in display order.
typedef kuStaticList<kuSaveGameDetails, MAX_SAVEGAMES> shellSaveList_t;

// Copies the session's listed saves and sorts them newest first; on the save screen the autosave is left out.
void ShellSortedSaves(shellSaveList_t& out, bool withoutAutosave);

class kuMenuWidget_Shell_SaveInfo : public kuMenuWidget {
public:
	void Update() override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	void SetForSaveScreen(bool b) { forSaveScreen = b; }
	bool GetForSaveScreen() const { return forSaveScreen; }
	int GetLoadIndex() const { return loadIndex; }
	void SetLoadIndex(int index) { loadIndex = index; }

	// The text the panel shows for loadIndex; empty when it lies outside the saves.
	kuStr Description() const;
	// The description of one save.
	static kuStr Describe(const kuSaveGameDetails& save);
	// The format with up to three "%s" filled in order; every other conversion and a fourth "%s" stand as
	// written, "%%" as one '%'. A language file's format thus never reads an argument that is not there.
	static kuStr FormatInfo(const char* format, const char* first, const char* second, const char* third);

private:
	int loadIndex = 0;
	bool forSaveScreen = false;
};

#endif
