#ifndef FRAMEWORK_EDITFIELD_H
#define FRAMEWORK_EDITFIELD_H

// The console's one-line editor with Tab completion of command names,
// variable names and arguments, and the history of lines typed into the
// console, kept in "consoleHistory.txt" across runs. Main thread only.

#include "kulib/Str.h"

const int MAX_EDIT_LINE = 256;

struct autoComplete_t {
	bool valid;  // several matches: Tab cycles through them
	int length;  // typed part of the line; the rest is the completed tail (0: none shown)
	char completionString[MAX_EDIT_LINE];
	char currentMatch[MAX_EDIT_LINE];
	int matchCount;
	int matchIndex;
	int findMatchIndex;
};

class kuEditField {
public:
	kuEditField();

	void Clear();
	void SetWidthInChars(int w);
	void SetCursor(int c);
	int GetCursor() const { return cursor; }
	// Cuts the completed tail, if any, and ends the completion.
	void ClearAutoComplete();
	int GetAutoCompleteLength() const { return autoComplete.length; }
	void AutoComplete();
	void CharEvent(int ch);
	void KeyDownEvent(int key);
	void Paste();
	const char* GetBuffer() const { return buffer; }
	// At most 255 characters; the cursor goes to the end.
	void SetBuffer(const char* text);
	// width is not used: the field shows widthInChars characters.
	void Draw(int x, int y, int width, bool showCursor);

private:
	int cursor;
	int scroll;
	int widthInChars;
	char buffer[MAX_EDIT_LINE];
	autoComplete_t autoComplete;
};

class kuConsoleHistory {
public:
	// A line that differs from the newest is stored; writeFile saves the kept lines.
	void AddToHistory(const char* line, bool writeFile = true);
	// An empty text when there is nothing further in that direction.
	kuStr RetrieveFromHistory(bool backward);
	void LoadHistoryFile();
	void PrintHistory();
	// The file keeps its lines.
	void ClearHistory();

private:
	static const int COMMAND_HISTORY = 64;
	int upPoint = 0;
	int downPoint = 0;
	int returnLine = 0;
	int numHistory = 0;
	kuStr historyLines[COMMAND_HISTORY];
};

extern kuConsoleHistory consoleHistory;

#endif
