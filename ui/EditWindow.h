#ifndef UI_EDITWINDOW_H
#define UI_EDITWINDOW_H

// kuEditWindow: a text field editing the window's text: single-line with sideways scrolling, or
// wrapping with an owned vertical scroll bar; read-only, numeric and password forms; optionally
// filled from a file and mirrored into a console variable. Edits go through a static buffer of
// MAX_EDITFIELD characters, so the text never grows past MAX_EDITFIELD - 1 by typing.

#include "ui/DeviceContext.h"
#include "ui/Window.h"

class kuCVar;
class kuDeviceContext;
class kuSliderWindow;

class kuEditWindow : public kuWindow {
public:
	static const int MAX_EDITFIELD = 4096;

	explicit kuEditWindow(kuUserInterfaceLocal* gui);
	~kuEditWindow() override;

	int Allocated() override { return kuWindow::Allocated(); }
	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	bool Parse(kuTokenParser* src, bool rebuild = true) override;
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kuStr& act) override;
	void GainFocus() override;
	void Draw(int time, float x, float y) override;
	void HandleBuddyUpdate(kuWindow* buddy) override {}
	void RunNamedEvent(const char* eventName) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	void UpdateCvar(bool read, bool force = false);
	void EnsureCursorVisible();
	int GetCursorIndex() const { return cursorIndex; }
	const kuList<int>& LineStarts() const { return lineStarts; }

	int maxChars = 128;
	int scrollX = 0;
	int cursorIndex = 0;
	int cursorRow = 0;
	int cvarMax = 0;
	bool wrap = false;
	bool readonly = false;
	bool numeric = false;
	kuStr sourceName;
	kuSliderWindow* scrollBar = nullptr;
	kuList<int> lineStarts;
	float scrollBarSize = 0;
	int drawnLength = 0;
	bool forceScroll = false;
	kuWinBool password;
	kuWinStr cvar;
	kuCVar* boundCvar = nullptr;
	kuWinBool liveUpdate;
	kuWinStr cvarGroup;

private:
	void EditInit();
	void InitCvar();
	void InitScroller(bool horizontal);
	// Read-only fields have no cursor, one-character fields keep it at 0, and every other cursor
	// stays inside the text.
	void CursorRule();
	// The edit buffer back into text, the console variable and onAction.
	void Commit();
	// The text with one "*" per character in a password field.
	kuStr ShownText() const;

	bool scrollBarIsChild = false;
	static char editBuffer[MAX_EDITFIELD];
	// What lineStarts was laid out for: a layout walks the whole text, and a key that only moves the cursor
	// lays out the same text again.
	struct laidOut_t {
		bool done = false;
		const kuDeviceContext* dc = nullptr;
		const kuFont* font = nullptr;
		float scale = 0;
		float width = 0;
		int align = 0;
		kuStr text;
		kuList<kuTextLine> lines;  // what a frame of a wrapped field paints, at the same width
	} laidOut;
	// The pen before each byte of a one-line text (an escape's bytes have no width), for what it was measured
	// with: a key that only moves the cursor measures the same text again.
	struct pens_t {
		const kuDeviceContext* dc = nullptr;
		const kuFont* font = nullptr;
		float scale = 0;
		kuStr text;
		kuList<int64_t> x;
		kuList<uint8_t> step;  // 1 where a character's step starts, 0 at an escape's code
	} pens;
	// Where the cursor's pen is in the one-line text, from the start of the text.
	int64_t CursorPen();
	// The lines the last frame painted, with what they were laid out for: a frame that draws the same text in
	// the same place with the same cursor paints them again instead of laying the whole text out again.
	struct drawn_t {
		bool done = false;
		const kuDeviceContext* dc = nullptr;
		const kuFont* font = nullptr;
		float scale = 0;
		kuRectangle rect;
		bool wrap = false;
		int cursor = -1;
		kuStr text;
		kuList<kuTextLine> lines;
	} drawn;
};

#endif
