#ifndef UI_CHOICEWINDOW_H
#define UI_CHOICEWINDOW_H

// kuChoiceWindow: one text out of a ";"-separated list, stepped by clicks, arrows and typed
// initials. The choice (its index or its value text) is mirrored into a console variable and a
// GUI state key at once, or with liveUpdate off only on the "cvar read " / "cvar write " events.

#include "ui/Window.h"

class kuCVar;

class kuChoiceWindow : public kuWindow {
public:
	explicit kuChoiceWindow(kuUserInterfaceLocal* gui);

	int Allocated() override { return kuWindow::Allocated(); }
	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kuStr& act) override;
	void Draw(int time, float x, float y) override;
	void RunNamedEvent(const char* eventName) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	void UpdateChoicesAndVals();
	void UpdateChoice();
	void UpdateVars(bool read, bool force = false);
	int NumChoices() const { return choiceList.Num(); }
	const char* ChoiceText(int i) const { return choiceList[i].c_str(); }
	int NumValues() const { return valueList.Num(); }
	const char* ValueText(int i) const { return valueList[i].c_str(); }

	int currentChoice = 0;
	int choiceType = 0;
	kuStr lastChoicesText;
	kuWinStr choices;
	kuStr lastValuesText;
	kuWinStr values;
	kuList<kuStr> choiceList;
	kuList<kuStr> valueList;
	kuWinStr guiStr;  // "gui": the state key receiving the index
	kuWinStr cvar;
	kuCVar* boundCvar = nullptr;
	kuMultiWinVar syncVars;
	kuWinBool liveUpdate;
	kuWinStr updateGroup;

private:
	void ChoiceInit();
	void InitVars();
	void ValidateChoice();
	// The text the bound variables hold for the current choice.
	const char* CurrentStoredText() const;
};

#endif
