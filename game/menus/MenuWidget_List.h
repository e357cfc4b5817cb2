#ifndef GAME_MENUS_MENUWIDGET_LIST_H
#define GAME_MENUS_MENUWIDGET_LIST_H

// A window of a longer sequence of options in the fixed slots "item%d" of the
// list's sprite, one child widget a slot. The list picks which option each
// slot shows, keeps the focused option and scrolls the window; the server
// browser's rows and a lobby's users are lists of their own.

#include "game/menus/MenuHandler.h"
#include "game/menus/MenuWidget.h"
#include "kulib/LangDict.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuWidget_List : public kuMenuWidget {
public:
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	virtual void Scroll(int delta, bool wrapAround = false);
	virtual void ScrollOffset(int delta);
	virtual int GetTotalNumberOfOptions() const { return children.Num(); }
	virtual bool PrepareListElement(kuMenuWidget& widget, int optionIndex) { return true; }

	// The two scrolling rules; they change nothing but the two outputs.
	void CalculatePositionFromIndexDelta(int& outIndex, int& outOffset, int currentIndex, int currentOffset,
	                                     int windowSize, int maxSize, int indexDelta, bool allowWrapping,
	                                     bool wrapAround = false) const;
	void CalculatePositionFromOffsetDelta(int& outIndex, int& outOffset, int currentIndex, int currentOffset,
	                                      int windowSize, int maxSize, int offsetDelta) const;

	int GetNumVisibleOptions() const { return numVisibleOptions; }
	void SetNumVisibleOptions(int num) { numVisibleOptions = num; }
	int GetViewOffset() const { return viewOffset; }
	void SetViewOffset(int offset) { viewOffset = offset; }
	int GetViewIndex() const { return viewIndex; }
	void SetViewIndex(int index) { viewIndex = index; }
	bool GetAllowWrapping() const { return allowWrapping; }
	void SetAllowWrapping(bool b) { allowWrapping = b; }

protected:
	// Binds the list's own sprite; false without a movie or a sprite.
	bool BindListSprite();
	// Binds a child to the slot sprite name under the list's sprite.
	bool BindSlot(kuMenuWidget& child, const char* slotName);
	// "upIndicator" and "downIndicator" for n options.
	void UpdateIndicators(int numOptions);

	int numVisibleOptions = 0;
	int viewOffset = 0;
	int viewIndex = 0;
	bool allowWrapping = false;
};

struct browserEntry_t {
	kuStr serverName;
	int serverIndex = -1;
	int players = 0;
	int maxPlayers = 0;
	bool joinable = false;
	bool validMap = false;
	kuStrId mapName;
	kuStr modeName;
};

// The server browser's rows; an entry without a name is not shown.
class kuMenuWidget_GameBrowserList : public kuMenuWidget_List {
public:
	kuMenuWidget_GameBrowserList() { games.SetGranularity(16); }
	void Update() override;
	int GetTotalNumberOfOptions() const override { return games.Num(); }
	bool PrepareListElement(kuMenuWidget& widget, int optionIndex) override;

	void AddGame(kuStr serverName, kuStrId mapName, kuStr modeName, int serverIndex, int players, int maxPlayers,
	             bool joinable, bool validMap);
	void ClearGames() { games.Clear(); }
	int GetServerIndex();

private:
	kuList<browserEntry_t, TAG_MENU_LIST> games;
};

// A lobby's users: slot i always shows user i, under stroked column headings.
class kuMenuWidget_LobbyList : public kuMenuWidget_List {
public:
	kuMenuWidget_LobbyList() { headings.SetGranularity(16); }
	void Update() override;
	int GetTotalNumberOfOptions() const override { return numEntries; }
	bool PrepareListElement(kuMenuWidget& widget, int optionIndex) override;

	void SetHeadingInfo(kuList<kuStr>& list);
	void SetEntryData(int index, kuStr name, voiceStateDisplay_t voiceState);
	void SetNumEntries(int num) { numEntries = num; }
	int GetNumEntries() const { return numEntries; }

private:
	kuList<kuStr, TAG_MENU_LIST> headings;
	int numEntries = 0;
};

#endif
