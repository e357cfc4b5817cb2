#ifndef UI_BINDWINDOW_H
#define UI_BINDWINDOW_H

// kuBindWindow: a click makes it wait for the next key, which becomes a "bind" (or, for ESCAPE,
// a "clearbind") command line for the console command named by its "bind" variable.
// kuFieldWindow: a one-line text scrolled so that its end stays in view, with an edit cursor
// taken from a state key; it edits nothing itself.

#include "ui/Window.h"

class kuBindWindow : public kuWindow {
public:
	explicit kuBindWindow(kuUserInterfaceLocal* gui);

	int Allocated() override { return kuWindow::Allocated(); }
	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	// The command line for the key after a click; the text lives until the next command.
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kuStr& act) override;
	void Draw(int time, float x, float y) override;

	bool IsAwaitingKey() const { return awaitingKey; }

	kuWinStr bind;
	bool awaitingKey = false;

private:
	void CommonInit();
	// The bound keys' text from the state, "*" indirection and all.
	void RefreshBind();
};

class kuFieldWindow : public kuWindow {
public:
	explicit kuFieldWindow(kuUserInterfaceLocal* gui);

	void Draw(int time, float x, float y) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;
	// Scrolls by as many leading bytes as the text's end overflows textRect.
	void CalcPaintOffset(int len);

	int cursorPosition = 0;
	int measuredLength = 0;
	int measuredCursor = 0;
	int paintOffset = 0;
	bool showCursor = false;
	kuStr cursorVar;

private:
	void CommonInit();
};

#endif
