// The console's input line and its history.

#include "framework/console/EditField.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "kulib/CmdArgs.h"
#include "kulib/Lib.h"
#include "renderer/RenderSystem.h"
#include "sys/Sys.h"

namespace {

// The enumerations call back plain functions, so the running completion lives here while they run.
autoComplete_t globalAutoComplete;
// Text a listed name must begin with. It is a global because the enumeration callbacks take just
// the name; AutoComplete points it at the field's buffer for the length of one listing.
const char* printPrefix = "";

bool CtrlDown() {
	return kuKeyInput::IsDown(K_LCTRL) || kuKeyInput::IsDown(K_RCTRL);
}

bool ShiftDown() {
	return kuKeyInput::IsDown(K_LSHIFT) || kuKeyInput::IsDown(K_RSHIFT);
}

// dest must have room for MAX_EDIT_LINE bytes; longer text is cut to 255 characters and a
// terminator.
void CopyText(char* dest, const char* src) {
	kuStr::Copynz(dest, src, MAX_EDIT_LINE);
}

bool BeginsWith(const char* s, const char* prefix) {
	return kuStr::Icmpn(s, prefix, (int)strlen(prefix)) == 0;
}

// Called once per candidate. The first match is copied whole and later ones shorten currentMatch
// to the common start: "fooBar" and then "fooBaz" leave "fooBa". Case is ignored, and the spelling
// kept is that of the first match.
void FindMatches(const char* s) {
	if (!BeginsWith(s, globalAutoComplete.completionString)) {
		return;
	}
	globalAutoComplete.matchCount++;
	if (globalAutoComplete.matchCount == 1) {
		CopyText(globalAutoComplete.currentMatch, s);
		return;
	}
	// keep the part every match so far has in common
	int i = 0;
	for (; s[i] != '\0'; i++) {
		// Also stops at the end of a shorter currentMatch, whose terminator differs from s[i].
		if (kuStr::Icmpn(globalAutoComplete.currentMatch + i, s + i, 1) != 0) {
			break;
		}
	}
	globalAutoComplete.currentMatch[i] = '\0';
}

// Finds the match at position matchIndex by counting matches in findMatchIndex, so the caller must
// zero that counter before a pass and run the enumerations in the same order on each pass.
void FindIndexMatch(const char* s) {
	if (!BeginsWith(s, globalAutoComplete.completionString)) {
		return;
	}
	if (globalAutoComplete.findMatchIndex == globalAutoComplete.matchIndex) {
		CopyText(globalAutoComplete.currentMatch, s);
	}
	globalAutoComplete.findMatchIndex++;
}

void PrintMatches(const char* s) {
	if (BeginsWith(s, printPrefix)) {
		common->Printf("    %s\n", s);
	}
}

void PrintCvarMatches(const char* s) {
	if (BeginsWith(s, printPrefix)) {
		common->Printf("    %s^7 = \"%s\"\n", s, cvarSystem->GetCVarString(s));
	}
}

}  // namespace

kuEditField::kuEditField() {
	widthInChars = 0;
	Clear();
}

void kuEditField::Clear() {
	buffer[0] = '\0';
	cursor = 0;
	scroll = 0;
	memset(&autoComplete, 0, sizeof(autoComplete));
}

void kuEditField::SetWidthInChars(int w) {
	widthInChars = w;
}

// The check covers the buffer, not the text in it; the editing code counts on a cursor no further
// than strlen(buffer).
void kuEditField::SetCursor(int c) {
	if (kuNever(c < 0 || c >= MAX_EDIT_LINE)) {
		return;
	}
	cursor = c;
}

// A line already shorter than the recorded boundary is left as it is. With length 0 and valid
// false, the next AutoComplete searches afresh from the buffer.
void kuEditField::ClearAutoComplete() {
	if (autoComplete.length > 0 && autoComplete.length <= (int)strlen(buffer)) {
		buffer[autoComplete.length] = '\0';
		if (cursor > autoComplete.length) {
			cursor = autoComplete.length;
		}
	}
	autoComplete.length = 0;
	autoComplete.valid = false;
}

// The first call searches, puts the common start of the matches in the buffer and lists the
// candidates; while valid stays true, further calls step through the matches. Names are tried
// first, then arguments if the name is unique or the line already has some.
void kuEditField::AutoComplete() {
	if (!autoComplete.valid) {
		kuCmdArgs args(buffer, true);
		kuStr argsText = args.Args(1, -1);
		CopyText(autoComplete.completionString, args.Argv(0));
		autoComplete.matchCount = 0;
		autoComplete.matchIndex = 0;
		autoComplete.currentMatch[0] = '\0';
		if (autoComplete.completionString[0] == '\0') {
			return;
		}

		// The callbacks work on the global copy, so the state goes out before the enumerations and
		// must come back before matchCount or currentMatch is read.
		globalAutoComplete = autoComplete;
		cmdSystem->CommandCompletion(FindMatches);
		cvarSystem->CommandCompletion(FindMatches);
		autoComplete = globalAutoComplete;
		if (autoComplete.matchCount == 0) {
			return;
		}

		if (autoComplete.matchCount == 1 || argsText.Length() != 0) {
			// complete the first argument instead
			kuStr withArgs = va("%s %s", autoComplete.completionString, argsText.c_str());
			CopyText(autoComplete.completionString, withArgs.c_str());
			// The count restarts for the argument pass, but currentMatch keeps the name found
			// above, which is needed when no argument matches.
			autoComplete.matchCount = 0;
			globalAutoComplete = autoComplete;
			cmdSystem->ArgCompletion(autoComplete.completionString, FindMatches);
			cvarSystem->ArgCompletion(autoComplete.completionString, FindMatches);
			const bool noArgMatch = globalAutoComplete.matchCount == 0;
			autoComplete = globalAutoComplete;
			if (noArgMatch) {
				// If "history" is the sole match for "hi", the line becomes "history " with the
				// cursor after the space. SetBuffer also resets the completion state, so the next
				// call searches again, now with the full name.
				kuStr text = va("%s %s", autoComplete.currentMatch, argsText.c_str());
				SetBuffer(text.c_str());
				return;
			}
			CopyText(buffer, autoComplete.currentMatch);
		} else {
			kuStr text = autoComplete.currentMatch;
			if (argsText.Length() != 0) {
				text += " ";
				text += argsText;
			}
			CopyText(buffer, text.c_str());
		}
		autoComplete.length = cursor = (int)strlen(buffer);
		// A single match leaves nothing to step through, so the next call starts a new search on
		// the completed line.
		autoComplete.valid = autoComplete.matchCount != 1;

		common->Printf("]%s\n", buffer);
		// Set after the buffer was filled, so the listing filters on the completed line and not on
		// the typed one. The reset below keeps this pointer from outliving the field.
		printPrefix = buffer;
		cmdSystem->CommandCompletion(PrintMatches);
		cmdSystem->ArgCompletion(buffer, PrintMatches);
		cvarSystem->CommandCompletion(PrintCvarMatches);
		cvarSystem->ArgCompletion(buffer, PrintMatches);
		printPrefix = "";
		return;
	}

	if (autoComplete.matchCount == 1 || autoComplete.matchCount == 0) {
		return;
	}
	// The index is raised before use, so three matches come up in the order 1, 2, 0, 1.
	autoComplete.matchIndex++;
	if (autoComplete.matchIndex == autoComplete.matchCount) {
		autoComplete.matchIndex = 0;
	}
	autoComplete.findMatchIndex = 0;
	globalAutoComplete = autoComplete;
	cmdSystem->CommandCompletion(FindIndexMatch);
	cmdSystem->ArgCompletion(autoComplete.completionString, FindIndexMatch);
	cvarSystem->CommandCompletion(FindIndexMatch);
	cvarSystem->ArgCompletion(autoComplete.completionString, FindIndexMatch);
	autoComplete = globalAutoComplete;

	CopyText(buffer, autoComplete.currentMatch);
	const int len = (int)strlen(buffer);
	// A shorter match pulls the boundary back to its end. The cursor then sits on the boundary, in
	// front of the completed tail.
	if (autoComplete.length > len) {
		autoComplete.length = len;
	}
	cursor = autoComplete.length;
}

// Ctrl with a letter arrives as the letter's place in the alphabet, so Ctrl-A is 1 and Ctrl-H is
// 8.
void kuEditField::CharEvent(int ch) {
	if (ch == 'v' - 'a' + 1) {  // Ctrl-V
		Paste();
		return;
	}
	if (ch == 'c' - 'a' + 1) {  // Ctrl-C
		Clear();
		return;
	}
	const int len = (int)strlen(buffer);
	if (ch == 'h' - 'a' + 1 || ch == K_BACKSPACE) {
		if (cursor > 0) {
			// The count takes the terminator along: in "abcd" with the cursor at 2, three bytes
			// move down and leave "acd".
			memmove(buffer + cursor - 1, buffer + cursor, len + 1 - cursor);
			cursor--;
			if (cursor < scroll) {
				scroll--;
			}
		}
		return;
	}
	if (ch == 'a' - 'a' + 1) {  // Ctrl-A: line start
		cursor = 0;
		scroll = 0;
		return;
	}
	if (ch == 'e' - 'a' + 1) {  // Ctrl-E: line end
		cursor = len;
		scroll = cursor - widthInChars;
		if (scroll < 0) {
			scroll = 0;
		}
		return;
	}
	if (ch < ' ' || ch > 255) {
		return;
	}

	if (kuKeyInput::GetOverstrikeMode()) {
		// The last byte is kept for the terminator, so the highest cell a character can take is
		// 254.
		if (cursor == MAX_EDIT_LINE - 1) {
			return;
		}
		buffer[cursor] = (char)ch;
		// A character written over the terminator needs a new one behind it; inside the text the
		// old one still stands.
		if (cursor == len) {
			buffer[cursor + 1] = '\0';
		}
	} else {
		if (len == MAX_EDIT_LINE - 1) {
			return;
		}
		memmove(buffer + cursor + 1, buffer + cursor, len + 1 - cursor);
		buffer[cursor] = (char)ch;
	}
	cursor++;
	if (cursor >= widthInChars) {
		scroll++;
	}
}

void kuEditField::KeyDownEvent(int key) {
	const int len = (int)strlen(buffer);

	if ((key == K_INS || key == K_KP_0) && ShiftDown()) {
		ClearAutoComplete();
		Paste();
		return;
	}
	if (key == K_INS) {
		kuKeyInput::SetOverstrikeMode(!kuKeyInput::GetOverstrikeMode());
		return;
	}
	if (key == K_END || (key == K_E && CtrlDown())) {
		cursor = len;
		// Puts the cursor in the last visible cell: 100 characters in a width of 80 give scroll =
		// 21 and the cursor in column 79.
		if (cursor >= scroll + widthInChars) {
			scroll = len - widthInChars + 1;
		}
		// Accepts the shown tail as typed text: with the boundary at the end, ClearAutoComplete
		// has nothing left to cut.
		if (autoComplete.length > 0) {
			autoComplete.length = len;
			autoComplete.valid = false;
		}
		return;
	}
	if (key == K_HOME || (key == K_A && CtrlDown())) {
		cursor = 0;
		scroll = 0;
		if (autoComplete.length > 0) {
			autoComplete.length = 0;
			autoComplete.valid = false;
		}
		return;
	}
	if (key == K_LEFTARROW) {
		if (CtrlDown()) {
			// Spaces go first and then the word, so the cursor lands on a word's first letter:
			// from the end of "bind F1 " it moves to the F.
			while (cursor > 0 && buffer[cursor - 1] == ' ') {
				cursor--;
			}
			while (cursor > 0 && buffer[cursor - 1] != ' ') {
				cursor--;
			}
		} else if (cursor > 0) {
			cursor--;
		}
		if (cursor < scroll) {
			scroll = cursor;
		}
		// The boundary follows the cursor, so a key that ends the completion afterwards cuts the
		// line at the cursor.
		if (autoComplete.length > 0) {
			autoComplete.length = cursor;
		}
		return;
	}
	if (key == K_RIGHTARROW) {
		if (CtrlDown()) {
			while (cursor < len && buffer[cursor] != ' ') {
				cursor++;
			}
			while (cursor < len && buffer[cursor] == ' ') {
				cursor++;
			}
		} else if (cursor < len) {
			cursor++;
		}
		if (cursor >= scroll + widthInChars) {
			scroll = cursor - widthInChars + 1;
		}
		if (autoComplete.length > 0) {
			autoComplete.length = cursor;
		}
		return;
	}
	if (key == K_DEL) {
		if (autoComplete.length > 0) {
			ClearAutoComplete();
		} else if (cursor < len) {
			memmove(buffer + cursor, buffer + cursor + 1, len - cursor);
		}
		return;
	}
	// A modifier pressed on its own must not end a completion, or Shift and a letter would cut the
	// tail before the letter came.
	switch (key) {
		case K_LALT:
		case K_CAPSLOCK:
		case K_LSHIFT:
		case K_RSHIFT:
		case K_LCTRL:
		case K_RCTRL:
		case K_RALT:
			return;
		default:
			ClearAutoComplete();
	}
}

void kuEditField::Paste() {
	char* text = Sys_GetClipboardData();
	if (text == nullptr) {
		return;
	}
	for (const char* c = text; *c != '\0'; c++) {
		const int ch = (unsigned char)*c;
		// A Ctrl-V inside the clipboard text would make CharEvent call Paste again. What passes
		// goes through CharEvent and so obeys the length limit and the overstrike mode.
		if (ch > 127 || ch == 'v' - 'a' + 1) {
			continue;
		}
		CharEvent(ch);
	}
	Mem_Free16(text);
}

// text must not point into this field's own buffer, since Clear empties that before the copy.
void kuEditField::SetBuffer(const char* text) {
	Clear();
	if (text == nullptr) {
		return;
	}
	CopyText(buffer, text);
	cursor = (int)strlen(buffer);
}

void kuEditField::Draw(int x, int y, int width, bool showCursor) {
	// One cell more than the text, for the cursor at the end of the line.
	const int len = (int)strlen(buffer) + 1;
	int prestep;
	if (len <= widthInChars) {
		prestep = 0;
	} else {
		if (scroll + widthInChars > len) {
			scroll = len - widthInChars;
			if (scroll < 0) {
				scroll = 0;
			}
		}
		prestep = scroll;
		// never start in the middle of a colour code
		if (prestep + 1 < len && kuStr::IsColor(buffer + prestep)) {
			prestep += 2;
		}
		if (prestep > 0 && kuStr::IsColor(buffer + prestep - 1)) {
			prestep++;
		}
	}
	int drawLen = widthInChars;
	if (drawLen > len - prestep) {
		drawLen = len - prestep;
	}
	// str needs a byte behind the copied part for its terminator, so drawLen may be 255 at most.
	if (drawLen >= MAX_EDIT_LINE) {
		common->Error("drawLen >= MAX_EDIT_LINE");
	}
	char str[MAX_EDIT_LINE];
	if (drawLen < 0) {
		drawLen = 0;
	}
	memcpy(str, buffer + prestep, drawLen);
	str[drawLen] = '\0';
	renderSystem->DrawSmallStringExt(x, y, str, colorWhite, false);

	// Blinks by frame count: shown for 16 frames, hidden for the next 16.
	if (!showCursor || (kuLib::frameNumber >> 4) & 1) {
		return;
	}
	const int cursorChar = kuKeyInput::GetOverstrikeMode() ? 11 : 10;
	// A colour code takes two characters in the buffer but no width on screen: in "^1ab" with the
	// cursor at 4 the offset is 4 - 2 = 2 cells, or 16 pixels.
	int colorCodes = 0;
	for (int i = prestep; i < cursor; i++) {
		if (kuStr::IsColor(buffer + i)) {
			colorCodes++;
			i++;
		}
	}
	renderSystem->DrawSmallChar(x + 8 * (cursor - prestep - 2 * colorCodes), y, cursorChar);
}

// ---- history

kuConsoleHistory consoleHistory;

namespace {

const char* const HISTORY_FILE = "consoleHistory.txt";

void History_f(const kuCmdArgs& args) {
	consoleHistory.PrintHistory();
}

void ClearHistory_f(const kuCmdArgs& args) {
	consoleHistory.ClearHistory();
}

kuCommandLink historyLink("history", History_f, "Displays the console command history");
kuCommandLink clearHistoryLink("clearHistory", ClearHistory_f, "Clears the console history");

}  // namespace

// numHistory counts the lines stored since the last clear and does not wrap; a line's slot is its
// number modulo 64, so the newest 64 stay.
void kuConsoleHistory::AddToHistory(const char* line, bool writeFile) {
	if (line == nullptr) {
		return;
	}
	bool printable = false;
	for (const char* c = line; *c != '\0'; c++) {
		if ((unsigned char)*c > ' ') {
			printable = true;
			break;
		}
	}
	if (!printable) {
		return;
	}
	if (numHistory > 0 && kuStr::Icmp(line, historyLines[(numHistory - 1) % COMMAND_HISTORY].c_str()) == 0) {
		// A repeated line isn't stored again, but if it is also the one last recalled, the next
		// step back starts from it.
		if (kuStr::Icmp(line, historyLines[returnLine % COMMAND_HISTORY].c_str()) == 0) {
			upPoint = returnLine;
		}
		return;
	}
	// Going back now gives the new line first, and downPoint past the end means there is nothing
	// ahead.
	returnLine = upPoint = numHistory;
	downPoint = numHistory + 1;
	historyLines[numHistory % COMMAND_HISTORY] = line;
	numHistory++;
	if (!writeFile) {
		return;
	}
	kuFile* f = fileSystem->OpenFileWrite(HISTORY_FILE, "fs_savepath");
	if (f == nullptr) {
		return;
	}
	const int first = numHistory > COMMAND_HISTORY ? numHistory - COMMAND_HISTORY : 0;
	for (int i = first; i < numHistory; i++) {
		const kuStr& l = historyLines[i % COMMAND_HISTORY];
		f->Write(l.c_str(), l.Length());
		f->Write("\n", 1);
	}
	fileSystem->CloseFile(f);
}

kuStr kuConsoleHistory::RetrieveFromHistory(bool backward) {
	if (numHistory == 0) {
		return "";
	}
	if (backward) {
		// Lower numbers have had their slots overwritten by newer lines. upPoint stays put here,
		// so repeated steps back give the same result.
		if (upPoint < numHistory - COMMAND_HISTORY || upPoint < 0) {
			return "";
		}
		const int returnNumber = upPoint;
		returnLine = upPoint;
		downPoint = returnNumber + 1;
		upPoint--;
		return historyLines[returnNumber % COMMAND_HISTORY];
	}
	if (downPoint >= numHistory) {
		// Lets a step back after running off the new end return the newest line again.
		upPoint = downPoint - 1;
		return "";
	}
	const int returnNumber = downPoint;
	returnLine = downPoint;
	upPoint = downPoint - 1;
	downPoint++;
	return historyLines[returnNumber % COMMAND_HISTORY];
}

void kuConsoleHistory::LoadHistoryFile() {
	void* data = nullptr;
	const int len = fileSystem->ReadFile(HISTORY_FILE, &data);
	if (len < 0 || data == nullptr) {
		return;
	}
	// the buffer goes back even when storing a line runs out of memory
	struct fileBuffer_t {
		void* data;
		~fileBuffer_t() { fileSystem->FreeFile(data); }
	} held = {data};
	const char* text = static_cast<const char*>(data);
	int start = 0;
	while (start < len) {
		int end = start;
		while (end < len && text[end] != '\n' && text[end] != '\0') {
			end++;
		}
		kuStr line;
		for (int i = start; i < end; i++) {
			line.Append(text[i]);
		}
		line.StripTrailingWhitespace();
		if (line.Length() == 0) {
			break;  // an empty read ends the file
		}
		// Saving is off, or the file would be rewritten from the first few lines while its
		// contents are still being loaded.
		AddToHistory(line.c_str(), false);
		if (end < len && text[end] == '\0') {
			break;
		}
		start = end + 1;
	}
}

void kuConsoleHistory::PrintHistory() {
	const int first = numHistory > COMMAND_HISTORY ? numHistory - COMMAND_HISTORY : 0;
	for (int i = first; i < numHistory; i++) {
		common->Printf("%c%c%c%4i: %s\n", i == upPoint ? 'U' : ' ', i == downPoint ? 'D' : ' ',
		               i == returnLine ? 'R' : ' ', i, historyLines[i % COMMAND_HISTORY].c_str());
	}
}

// Resetting the counters is enough: the old texts stay in their slots, out of reach, until new
// lines replace them.
void kuConsoleHistory::ClearHistory() {
	upPoint = 0;
	downPoint = 0;
	returnLine = 0;
	numHistory = 0;
}
