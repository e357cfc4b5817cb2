#ifndef GAME_MENUS_MENUWIDGET_DYNAMICLIST_H
#define GAME_MENUS_MENUWIDGET_DYNAMICLIST_H

// The option list of nearly every screen: a table of rows of texts poured
// into the buttons of the visible slots. The scoreboard's rows, the shell's
// menu bar (centred on the stage) and the tab bar (laid out around the
// focused tab) are built on it, with the buttons the two bars drive.

#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_List.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuWidget_DynamicList : public kuMenuWidget_List {
public:
	kuMenuWidget_DynamicList() { listItemInfo.SetGranularity(16); }
	void Update() override;
	int GetTotalNumberOfOptions() const override;
	bool PrepareListElement(kuMenuWidget& widget, int optionIndex) override;

	// Binds every child to its slot under "info", "list", in order.
	virtual void Recalculate();
	virtual void SetListData(kuList<kuList<kuStr>>& rows);

	int NumRows() const { return listItemInfo.Num(); }
	const kuList<kuStr>& GetRow(int index) const { return listItemInfo[index]; }
	void SetTooltipLabels(bool b) { tooltipLabels = b; }
	void SetCountChildren(bool b) { countChildren = b; }
	bool GetCountChildren() const { return countChildren; }

protected:
	kuList<kuList<kuStr>, TAG_MENU_LIST> listItemInfo;
	bool countChildren = false;
	bool tooltipLabels = false;
};

// Scoreboard rows: the buttons carry their own data.
class kuMenuWidget_ScoreboardList : public kuMenuWidget_DynamicList {
public:
	void Update() override;
	int GetTotalNumberOfOptions() const override { return children.Num(); }
};

class kuSWFEditText;
class kuSWFSpriteInstance;
class kuSWFTextInstance;

// The label "txtVal" of a bar's button, drawn stroked, and its measured width. A text that already holds the label,
// stroked so, is not written again, which would only drop its width: that width stays while what it was measured
// of stays, the text itself, its definition, the string the dictionary shows for the label and the stroke's glyph
// spacing. A new text, another label or any of these changed and it is written and measured again.
class kuMenuBarLabel {
public:
	// The text, null when the sprite has none.
	kuSWFTextInstance* Write(kuSWFSpriteInstance* sprite, const kuStr& label);
	float Measure(kuSWFTextInstance& text);

private:
	bool Holds(const kuSWFTextInstance& text, const kuStr& label) const;

	const kuSWFTextInstance* measured = nullptr;
	const kuSWFEditText* definition = nullptr;
	kuStr shown;
	float spacer = 0.0f;
	int width = 0;
};

class kuMenuWidget_MenuBar : public kuMenuWidget_DynamicList {
public:
	kuMenuWidget_MenuBar() { headings.SetGranularity(16); }
	void Update() override;
	int GetTotalNumberOfOptions() const override { return children.Num(); }
	bool PrepareListElement(kuMenuWidget& widget, int optionIndex) override;

	virtual void SetButtonSpacing(float spacing) { buttonSpacing = spacing; }
	virtual void SetListHeadings(kuList<kuStr>& list);

	float GetTotalWidth() const { return totalWidth; }

private:
	kuList<kuStr, TAG_MENU_LIST> headings;
	float totalWidth = 0.0f;
	float nextXPos = 0.0f;
	float buttonSpacing = 0.0f;
};

class kuMenuWidget_NavBar : public kuMenuWidget_DynamicList {
public:
	kuMenuWidget_NavBar() { headings.SetGranularity(16); }
	void Update() override;
	int GetTotalNumberOfOptions() const override { return children.Num(); }
	bool PrepareListElement(kuMenuWidget& widget, int optionIndex) override;

	virtual void SetInitialXPos(float x) { initialXPos = x; }
	virtual void SetButtonSpacing(float left, float right, float focused) {
		spacingLeft = left;
		spacingRight = right;
		spacingFocused = focused;
	}
	virtual void SetListHeadings(kuList<kuStr>& list);

private:
	kuList<kuStr, TAG_MENU_LIST> headings;
	float initialXPos = 0.0f;
	float currentXPos = 0.0f;
	float spacingLeft = 0.0f;
	float spacingRight = 0.0f;
	float spacingFocused = 0.0f;
};

// An entry of the menu bar, at the x its bar gave it.
class kuMenuWidget_MenuButton : public kuMenuWidget_Button {
public:
	void Update() override;
	void SetPosition(float x) { xPosition = x; }
	float GetPosition() const { return xPosition; }
	kuMenuBarLabel& BarLabel() { return barLabel; }

private:
	float xPosition = 0.0f;
	kuMenuBarLabel barLabel;
};

// A tab of the nav bar: left of the focused tab, right of it, or the focused one.
class kuMenuWidget_NavButton : public kuMenuWidget_Button {
public:
	enum navWidgetState_t { NAV_WIDGET_LEFT = 0, NAV_WIDGET_RIGHT, NAV_WIDGET_SELECTED };

	void Update() override;
	bool ExecuteEvent(const kuWidgetEvent& event) override;
	void SetNavIndex(int index, navWidgetState_t state) {
		navIndex = index;
		navState = state;
	}
	int GetNavIndex() const { return navIndex; }
	navWidgetState_t GetNavState() const { return navState; }
	void SetPosition(float x) { xPosition = x; }
	float GetPosition() const { return xPosition; }
	kuMenuBarLabel& BarLabel() { return barLabel; }

private:
	int navIndex = 0;
	float xPosition = 0.0f;
	navWidgetState_t navState = NAV_WIDGET_LEFT;
	kuMenuBarLabel barLabel;
};

#endif
