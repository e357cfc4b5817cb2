#ifndef UI_LISTWINDOW_H
#define UI_LISTWINDOW_H

// kuListWindow: rows of text read from the GUI's state ("<listname>_item_<i>"), optionally in
// tab columns of text or icons, with a single or multiple selection written back to the state
// ("<listname>_sel_<i>", "<listname>_numsel"), moved by mouse, arrow, page and wheel keys and by
// typing the first letters of a row. Its scroll bar is an owned slider child.

#include "kulib/containers/HashTable.h"
#include "ui/Window.h"

class kuSliderWindow;

enum { TAB_TEXT, TAB_ICON };

struct listTab_t {
	int x = 0;
	int w = 0;  // -1: up to the right edge
	int align = 0;
	int valign = 0;
	int type = TAB_TEXT;
	kuVec2 iconSize = kuVec2(0, 0);
	float iconVOffset = 0;
};

class kuListWindow : public kuWindow {
public:
	// Rows read from the state at most.
	static constexpr int MAX_LIST_ITEMS = 1024;

	explicit kuListWindow(kuUserInterfaceLocal* gui);
	~kuListWindow() override;

	int Allocated() override { return kuWindow::Allocated(); }
	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override {
		return kuWindow::GetWinVarByName(name, fixup, owner);
	}
	bool Parse(kuTokenParser* src, bool rebuild = true) override;
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kuStr& act) override;
	void Draw(int time, float x, float y) override;
	void HandleBuddyUpdate(kuWindow* buddy) override;
	void StateChanged(bool redraw) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	// Rereads rows and selection from the state.
	void UpdateList();
	void SetCurrentSel(int index);
	void AddCurrentSel(int index);
	void ClearSelection(int index);
	// The first selected row, 0 without a selection.
	int GetCurrentSel() const { return selection.Num() > 0 ? selection[0] : 0; }
	bool IsSelected(int index) const { return selection.FindIndex(index) >= 0; }

	kuList<listTab_t> tabInfo;
	int firstVisible = 0;
	float scrollBarSize = 0;
	bool horizontal = false;
	kuStr tabStopStr, tabAlignStr, tabVAlignStr, tabTypeStr, tabIconSizeStr, tabIconVOffsetStr;
	kuHashTable<const kuMaterial*> icons;
	bool multipleSel = false;
	kuList<kuStr> listItems;
	kuSliderWindow* scrollBar = nullptr;  // a child once parsed; owned until then
	kuList<int> selection;
	kuStr listName;
	int lastClickTime = 0;
	int lastTypeTime = 0;
	kuStr typeAhead;

private:
	void ListInit();
	void InitScroller(bool horizontal);
	void BuildTabs();
	int VisibleLines();
	void WriteSelection();
	bool scrollBarIsChild = false;
};

#endif
