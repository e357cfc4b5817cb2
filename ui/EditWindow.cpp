// Edit windows: typing, cursor keys, wrapping and scrolling, the scroll bar, the source file and
// the console variable.

#include "ui/EditWindow.h"

#include <cstdint>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/FileSystem.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/SliderWindow.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/WindowShared.h"

// Turns characters and keys into edits of the field's text and paints it with as little new layout
// as possible. HandleEvent copies the text into the static editBuffer, which all edit windows
// share, edits it there, and Commit stores it back before the console variable and the script see
// it. EnsureCursorVisible clamps the cursor, measures the text and sets the scroll position that
// Draw paints from. The caches pens, laidOut and drawn each keep the text and measure they were
// made for, and are compared with the current ones before use. PostParse connects the variable and
// the scroll bar first.
char kuEditWindow::editBuffer[MAX_EDITFIELD];

namespace {

const char* EditGuiName(const kuUserInterfaceLocal* gui) {
	return gui != nullptr ? gui->GetSourceFile() : "";
}

bool IsBlank(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The index of the first byte where the two differ, n when the first n are the same.
int FirstDifference(const char* a, const char* b, int n) {
	int i = 0;
	// Whole blocks of 8 bytes are compared first; memcpy makes the loads legal at any alignment. A
	// differing block leaves i at its start for the byte loop to finish: with the first difference
	// at 13, the blocks stop at 8 and the bytes go on to 13.
	for (; i + 8 <= n; i += 8) {
		uint64_t x, y;
		memcpy(&x, a + i, 8);
		memcpy(&y, b + i, 8);
		if (x != y) {
			break;
		}
	}
	while (i < n && a[i] == b[i]) {
		i++;
	}
	return i;
}

}  // namespace

kuEditWindow::kuEditWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	EditInit();
}

kuEditWindow::~kuEditWindow() {
	// Once InitScroller has run, the scroll bar is deleted with the window's other children, so
	// deleting it here as well would free it twice.
	if (!scrollBarIsChild) {
		delete scrollBar;
	}
}

void kuEditWindow::EditInit() {
	maxChars = 128;
	numeric = false;
	scrollX = 0;
	cursorIndex = 0;
	cursorRow = 0;
	cvarMax = 0;
	wrap = false;
	sourceName.Empty();
	scrollBarSize = 0;
	drawnLength = 0;
	forceScroll = false;
	password = false;
	liveUpdate = true;
	readonly = false;
	boundCvar = nullptr;
	// The scroll bar exists from construction on, so code that sets its range or value needs no
	// null test; until InitScroller this window owns it.
	scrollBar = new kuSliderWindow(gui);
	scrollBarIsChild = false;
}

bool kuEditWindow::Parse(kuTokenParser* src, bool rebuild) {
	// A rebuild takes the old bar away with the children, so a fresh one, owned by this window
	// again, replaces the pointer before the base class parses. A bar that never became a child is
	// simply kept.
	if (rebuild && scrollBarIsChild) {
		// the clean-up of a rebuild deletes the scroll bar with the other children
		scrollBar = new kuSliderWindow(gui);
		scrollBarIsChild = false;
	}
	return kuWindow::Parse(src, rebuild);
}

// Only these four can be reached by name as window variables; numeric, wrap, readonly and the
// other plain members are set by ParseInternalVar alone.
kuWinVar* kuEditWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	if (kuWinVar* var = Window_NamedVar(
	        _name,
	        {{"cvar", &cvar}, {"password", &password}, {"liveUpdate", &liveUpdate}, {"cvarGroup", &cvarGroup}})) {
		return var;
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

bool kuEditWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	if (kuStr::Icmp(_name, "maxchars") == 0) {
		maxChars = src->ParseInt();
		return true;
	}
	// Plain bool members share one table, so a new switch of that kind needs only another row.
	// password stands apart below because it is a window variable and not a bool.
	struct flag_t {
		const char* name;
		bool* value;
	} const flagVars[] = {
	    {"numeric", &numeric}, {"wrap", &wrap}, {"readonly", &readonly}, {"forceScroll", &forceScroll}};
	for (const flag_t& f : flagVars) {
		if (kuStr::Icmp(_name, f.name) == 0) {
			*f.value = src->ParseBool();
			return true;
		}
	}
	if (kuStr::Icmp(_name, "source") == 0) {
		ParseString(src, sourceName);
		return true;
	}
	if (kuStr::Icmp(_name, "password") == 0) {
		password = src->ParseBool();
		return true;
	}
	if (kuStr::Icmp(_name, "cvarMax") == 0) {
		cvarMax = src->ParseInt();
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

void kuEditWindow::InitCvar() {
	// Reset first, so that a field with no variable name, or an unknown one, ends up with null,
	// which UpdateCvar takes as nothing to do.
	boundCvar = nullptr;
	if (cvar.Length() == 0) {
		return;
	}
	boundCvar = cvarSystem != nullptr ? cvarSystem->Find(cvar.c_str()) : nullptr;
	if (boundCvar == nullptr) {
		common->Warning("kuEditWindow::InitCvar: gui '%s' window '%s' references undefined cvar '%s'", EditGuiName(gui),
		                name.c_str(), cvar.c_str());
	}
}

// Copies between the text and the variable, from the variable when read is true. With liveUpdate
// off only forced calls get through, which leaves the exchange to Activate and the named events.
void kuEditWindow::UpdateCvar(bool read, bool force) {
	if ((!force && !liveUpdate) || boundCvar == nullptr) {
		return;
	}
	if (read) {
		text = boundCvar->GetString();
		return;
	}
	boundCvar->SetString(text.c_str());
	// The limit applies to the variable and not to the text: with cvarMax 100, typing 250 stores
	// 100, and the field shows 100 only after the next read. A cvarMax of 0 means no limit.
	if (cvarMax != 0 && boundCvar->GetInteger() > cvarMax) {
		boundCvar->SetInteger(cvarMax);
	}
}

void kuEditWindow::InitScroller(bool horizontal) {
	scrollBarSize = Window_InitScroller(this, scrollBar, horizontal);
	scrollBarIsChild = true;
}

void kuEditWindow::PostParse() {
	kuWindow::PostParse();
	// From here on maxChars is not 0, so the "no limit" case that HandleEvent tests for does not
	// arise from a field parsed with 0.
	if (maxChars == 0) {
		maxChars = 10;
	}
	// A source file replaces the text even when it can't be read: contents then stays empty and so
	// does the field.
	if (sourceName.Length() > 0) {
		// the file's buffer goes back even when copying it runs out of memory
		struct fileBuffer_t {
			void* data = nullptr;
			~fileBuffer_t() {
				if (data != nullptr) {
					fileSystem->FreeFile(data);
				}
			}
		} buffer;
		const int len = fileSystem != nullptr ? fileSystem->ReadFile(sourceName.c_str(), &buffer.data) : -1;
		kuStr contents;
		if (len > 0 && buffer.data != nullptr) {
			const char* p = static_cast<const char*>(buffer.data);
			// the text ends at the first NUL, as text always does
			for (int i = 0; i < len && p[i] != '\0'; i++) {
				contents.Append(p[i]);
			}
		}
		text = contents.c_str();
	}
	// The order matters: InitScroller sets scrollBarSize, which EnsureCursorVisible subtracts from
	// the width before it measures a wrapped text and sets the bar's range.
	InitCvar();
	InitScroller(false);
	CursorRule();
	EnsureCursorVisible();
	flags |= WINFLAG_CAN_FOCUS;
}

// Keeps cursorIndex valid: -1 in a read-only field, 0 in a field of one character, otherwise from
// 0 to the text's length, where the length itself means behind the last byte. At 0 in a
// one-character field, a key typed in overstrike replaces the character.
void kuEditWindow::CursorRule() {
	if (readonly) {
		cursorIndex = -1;
		return;
	}
	if (maxChars == 1) {
		cursorIndex = 0;
		return;
	}
	const int len = text.Length();
	if (cursorIndex < 0) {
		cursorIndex = 0;
	} else if (cursorIndex > len) {
		cursorIndex = len;
	}
}

void kuEditWindow::GainFocus() {
	if (text.IsBound()) {
		// A bound text is fetched first, since the cursor goes to the end of its current value.
		text.Update();
	}
	cursorIndex = text.Length();
	EnsureCursorVisible();
}

void kuEditWindow::Activate(bool activate, kuStr& act) {
	kuWindow::Activate(activate, act);
	if (activate && boundCvar != nullptr) {
		// Forced, so that a field with liveUpdate off also starts from the variable's present
		// value.
		UpdateCvar(true, true);
	}
	EnsureCursorVisible();
}

// Handles events such as "cvar write video": the prefix chooses the direction, and the rest must
// equal cvarGroup. Both directions are forced, which is how a group of fields with liveUpdate off
// is loaded or applied together.
void kuEditWindow::RunNamedEvent(const char* eventName) {
	static const char read[] = "cvar read ", write[] = "cvar write ";
	if (kuStr::Cmpn(eventName, read, (int)sizeof(read) - 1) == 0) {
		if (cvarGroup.text.Cmp(eventName + sizeof(read) - 1) == 0) {
			UpdateCvar(true, true);
		}
	} else if (kuStr::Cmpn(eventName, write, (int)sizeof(write) - 1) == 0) {
		if (cvarGroup.text.Cmp(eventName + sizeof(write) - 1) == 0) {
			UpdateCvar(false, true);
		}
	}
}

// A password gives one star for each byte, so the cursor's byte index means the same place in the
// stars as in the text.
kuStr kuEditWindow::ShownText() const {
	if (!password) {
		return text.text;
	}
	kuStr stars;
	stars.EnsureAlloced(text.Length() + 1);
	static const char run[] = "****************************************************************";
	for (int left = text.Length(); left > 0; left -= (int)sizeof(run) - 1) {
		// The last piece may be shorter than the run, so only the bytes still left are appended.
		stars.AppendBytes(run, left < (int)sizeof(run) - 1 ? left : (int)sizeof(run) - 1);
	}
	return stars;
}

void kuEditWindow::EnsureCursorVisible() {
	CursorRule();
	if (dc == nullptr) {
		return;
	}
	// The font must be current before anything is measured, because the widths below and the cache
	// tests use the context's current font.
	SetFont();
	if (!wrap) {
		// in 64 bits: a GUI's text scale may make every glyph as wide as the int range
		const int64_t cursorX =
		    password ? (int64_t)(cursorIndex > 0 ? cursorIndex : 0) * dc->CharWidth('*', textScale) : CursorPen();
		const int64_t maxWidth = kuMath::ClampedInt(GetMaxCharWidth());
		const int64_t right = kuMath::ClampedInt(textRect.w);
		int64_t x = scrollX;
		// Scrolling left jumps seven widest characters before the cursor, so the next few steps
		// left need no scrolling. With a widest character of 10, scrollX 195 and the cursor at
		// 200, 190 is below 195 and x becomes 130.
		if (cursorX - maxWidth < x) {
			x = cursorX - maxWidth * 7;
		}
		// Scrolling right goes just far enough to leave one widest character after the cursor:
		// with width 100, widest character 10, the cursor at 200 and scrollX 0, x becomes 110 and
		// the cursor shows at 90. This test comes second, so it has the last word in a narrow
		// field.
		if (cursorX - right + maxWidth > x) {
			x = cursorX - right + maxWidth;
		}
		scrollX = x < 0 ? 0 : kuMath::ClampedInt(x);
		// A high end of 0 tells Draw that there is nothing to scroll vertically.
		scrollBar->SetRange(0, 0, 1);
		return;
	}
	kuRectangle rect = textRect;
	rect.w -= scrollBarSize;
	// the breaks depend on the text, the font, its scale and the width alone (never on the cursor)
	const float scale = textScale;
	const int align = textAlign;
	const int cursor = (flags & WINFLAG_FOCUS) ? cursorIndex : -1;
	// Any difference here can move every line break, so the old lines are of no use and the whole
	// text is laid out. A cursor that merely moved changes neither test, and the kept lines are
	// used as they are.
	const bool sameMeasure = laidOut.done && laidOut.dc == dc && laidOut.font == dc->GetCurrentFont() &&
	                         laidOut.scale == scale && laidOut.width == rect.w && laidOut.align == align;
	const int kept = laidOut.text.Length(), len = text.Length();
	const bool sameText = kept == len && memcmp(laidOut.text.c_str(), text.c_str(), (size_t)len) == 0;
	if (!sameMeasure) {
		lineStarts.Clear();
		laidOut.lines.SetNum(0);
		dc->DrawTextA(text.c_str(), scale, align, colorWhite, rect, true, cursor, true, &lineStarts, 0, &laidOut.lines);
	} else if (!sameText) {
		// the lines before the first changed byte stand (an edit changes the text from its cursor on)
		const int changedFrom = FirstDifference(laidOut.text.c_str(), text.c_str(), kept < len ? kept : len);
		dc->RemeasureText(text.c_str(), scale, align, rect, cursor, changedFrom, lineStarts, laidOut.lines);
	}
	laidOut.done = true;
	laidOut.dc = dc;
	laidOut.font = dc->GetCurrentFont();
	laidOut.scale = scale;
	laidOut.width = rect.w;
	laidOut.align = align;
	// laidOut.text must end up equal to the text that lineStarts describes, because the next call
	// finds its first changed byte by comparing against it.
	if (!sameText) {
		laidOut.text = text.c_str();
	}
	const float lineHeight = GetMaxCharHeight() + 5;
	// The test for a positive line height keeps the division from running on 0.
	const int visibleLines = lineHeight > 0 && textRect.h > 0 ? kuMath::ClampedInt(textRect.h / lineHeight) : 0;
	const int lines = lineStarts.Num();
	if (lines < visibleLines) {
		scrollBar->SetRange(0, 0, 1);
	} else {
		// With 8 lines of which 5 fit, the range is 0 to 4, while the last line already shows at
		// value 3, the value forceScroll sets.
		scrollBar->SetRange(0, (float)(lines - visibleLines + 1), 1);
	}
	if (forceScroll) {
		scrollBar->SetValue((float)(lines - visibleLines));
		return;
	}
	if (readonly) {
		return;
	}
	// The cursor's row is the last line that starts at or before it: with starts 0, 10 and 25,
	// index 10 is in row 1 and index 24 too.
	cursorRow = 0;
	for (int i = 0; i < lines; i++) {
		if (lineStarts[i] <= cursorIndex) {
			cursorRow = i;
		}
	}
	const int topLine = kuMath::ClampedInt(scrollBar->GetValue());
	if (cursorRow < topLine) {
		scrollBar->SetValue((float)cursorRow);
	} else if (cursorRow >= (int64_t)topLine + visibleLines) {
		scrollBar->SetValue((float)(cursorRow - visibleLines + 1));
	}
}

// Returns the cursor's distance from the start of an unwrapped line. pens.x[i] is the pen before
// byte i, with one more entry for the end; pens.step[i] is 1 where a step starts and 0 on the
// second byte of a colour escape. For "a^1b" with widths 8 and 7, x is 0, 8, 8, 8, 15 and step is
// 1, 1, 0, 1, 1.
int64_t kuEditWindow::CursorPen() {
	const char* s = text.c_str();
	const int len = text.Length();
	const int kept = pens.text.Length();
	const bool sameMeasure = pens.dc == dc && pens.font == dc->GetCurrentFont() && pens.scale == textScale &&
	                         pens.x.Num() == kept + 1 && pens.step.Num() == kept + 1;
	if (!sameMeasure || kept != len || memcmp(pens.text.c_str(), s, (size_t)len) != 0) {
		// a key edits the text at the cursor: the steps before the first changed byte stand, measured again
		// from the last that reads none of it (a step reads its byte and the next)
		int from = 0;
		// the bytes after the last changed one: their old steps move with them, as far as the edit moved them
		int tail = 0;
		if (sameMeasure) {
			const int shorter = kept < len ? kept : len;
			const int same = FirstDifference(pens.text.c_str(), s, shorter);
			const char* old = pens.text.c_str();
			// The bound keeps the common tail from overlapping the common start. From "hello" to
			// "helo", 3 bytes are the same in front, so the tail can be just the "o".
			while (tail < shorter - same && old[kept - 1 - tail] == s[len - 1 - tail]) {
				tail++;
			}
			// Two bytes back, a step reads only unchanged bytes. If that place is the second byte
			// of an escape, the loop goes back to its "^", since measuring may begin only where a
			// step starts.
			from = same - 2;
			while (from > 0 && pens.step[from] == 0) {
				from--;
			}
			from = from < 0 ? 0 : from;
		}
		int64_t x = from > 0 ? pens.x[from] : 0;
		pens.dc = dc;
		pens.font = dc->GetCurrentFont();
		pens.scale = textScale;
		pens.text = s;
		// the tail's old steps to where the edit moved them: before a shrink, after a growth
		const auto moveTail = [&] {
			// tail + 1 entries move, because the pen behind the last byte goes with them. The
			// ranges can overlap, hence memmove.
			memmove(pens.x.Ptr() + len - tail, pens.x.Ptr() + kept - tail, (size_t)(tail + 1) * sizeof(int64_t));
			memmove(pens.step.Ptr() + len - tail, pens.step.Ptr() + kept - tail, (size_t)tail + 1);
		};
		// A shrinking list must move its tail before SetNum cuts off the entries it is read from;
		// a growing one has no room for it until SetNum has run. At equal lengths the tail is
		// already in place.
		if (tail > 0 && len < kept) {
			moveTail();
		}
		pens.x.SetNum(len + 1);
		pens.step.SetNum(len + 1);
		if (tail > 0 && len > kept) {
			moveTail();
		}
		// Without a common tail this lies beyond the loop's end, so no old entry is taken up
		// again.
		const int moved = tail > 0 ? len - tail : len + 1;
		for (int i = from; i < len;) {
			// where a step of the moved bytes starts as their old one started, the rest steps as it stepped
			if (i >= moved && pens.step[i] == 1) {
				// The rest keeps its widths and only shifts by the change in front of it: if the
				// old pen here was 40 and the new one is 48, every later pen gets 8 added and no
				// glyph is measured.
				const int64_t by = x - pens.x[i];
				for (int j = i; j <= len; j++) {
					pens.x[j] += by;
				}
				x = pens.x[len];
				break;
			}
			pens.x[i] = x;
			pens.step[i] = 1;
			if (s[i] == '^' && i + 1 < len && s[i + 1] != ' ') {
				pens.x[i + 1] = x;  // a colour escape has no width
				pens.step[i + 1] = 0;
				i += 2;
				continue;
			}
			x += dc->CharWidth(s[i], textScale);
			i++;
		}
		pens.x[len] = x;
		pens.step[len] = 1;
	}
	// Covers the -1 of a read-only field as well as a cursor at the start.
	if (cursorIndex <= 0) {
		return 0;
	}
	return pens.x[cursorIndex < len ? cursorIndex : len];
}

// The text is stored first, because UpdateCvar writes it to the variable, and the script runs last
// and finds both up to date.
void kuEditWindow::Commit() {
	text = editBuffer;
	UpdateCvar(false);
	RunScript(ON_ACTION);
}

const char* kuEditWindow::HandleEvent(const sysEvent_t* event, bool* updateVisuals) {
	// The base class sees the events of a wrapped field first, and an answer that isn't empty ends
	// the handling here.
	if (wrap) {
		const char* ret = kuWindow::HandleEvent(event, updateVisuals);
		if (ret != nullptr && ret[0] != '\0') {
			return ret;
		}
	}
	if (event->type != SEV_CHAR && event->type != SEV_KEY) {
		return "";
	}
	if (text.IsBound()) {
		text.Update();
	}
	// Zeroing the whole buffer and copying at most MAX_EDITFIELD - 1 bytes guarantees a
	// terminator, also after a character is written at the old end in overstrike.
	memset(editBuffer, 0, sizeof(editBuffer));
	strncpy(editBuffer, text.c_str(), MAX_EDITFIELD - 1);
	const int len = (int)strlen(editBuffer);
	// the text may have changed under the cursor (a state key, a console variable): every index
	// below stays inside the buffer's text
	if (!readonly && (cursorIndex < 0 || cursorIndex > len)) {
		cursorIndex = cursorIndex < 0 ? 0 : len;
	}
	// Read-only fields keep cursorIndex at -1, so the code below works with this local copy, which
	// is a valid index in either case.
	const int cursor = readonly ? 0 : cursorIndex;

	if (event->type == SEV_CHAR) {
		const int key = event->value;
		if (key == '`') {
			return "";
		}
		if (updateVisuals != nullptr) {
			*updateVisuals = true;
		}
		if (readonly) {
			return "";
		}
		int n = len;
		if (maxChars != 0 && n > maxChars) {
			n = maxChars;
		}
		const bool printable = (key >= 32 && key <= 126) || (key >= 161 && key <= 255);
		// A numeric field takes digits and the point alone, so a minus sign is refused.
		if (numeric ? !((key >= '0' && key <= '9') || key == '.') : !printable) {
			return "";
		}
		if (dc != nullptr && dc->GetOverstrike()) {
			// Overwriting inside the text needs no room; only at the end does the text grow, and
			// there the last byte of the buffer must stay free for the terminator.
			if ((maxChars != 0 && cursor >= maxChars) || (cursor >= len && len >= MAX_EDITFIELD - 1)) {
				return "";
			}
			editBuffer[cursor] = (char)key;
		} else {
			if (n >= MAX_EDITFIELD - 1 || (maxChars != 0 && n >= maxChars)) {
				return "";
			}
			// The count includes the terminator: typing x at index 1 of "abc" moves "bc" and its
			// NUL, 3 bytes, one place on and gives "axbc".
			memmove(&editBuffer[cursor + 1], &editBuffer[cursor], (size_t)(len - cursor + 1));
			editBuffer[cursor] = (char)key;
		}
		Commit();
		// n is the length before the edit, so a cursor at the old end also steps past the new
		// character.
		if (cursorIndex <= n) {
			cursorIndex++;
		}
		EnsureCursorVisible();
		return "";
	}

	const int key = event->value;
	// A value2 of 0 is a key being released: it runs the release scripts and edits nothing.
	if (event->value2 == 0) {
		if (key == K_ENTER || key == K_KP_ENTER) {
			RunScript(ON_ENTERRELEASE);
			return cmd.c_str();
		}
		RunScript(ON_ACTIONRELEASE);
		return "";
	}
	if (updateVisuals != nullptr) {
		*updateVisuals = true;
	}
	const bool ctrl = kuKeyInput::IsDown(K_LCTRL) || kuKeyInput::IsDown(K_RCTRL);
	const int lines = lineStarts.Num();
	switch (key) {
		case K_BACKSPACE:
			if (!readonly && cursor > 0) {
				if (cursor >= len) {
					editBuffer[len - 1] = '\0';
					cursorIndex = len - 1;
				} else {
					// Moves the rest and its terminator over the byte before the cursor: at index
					// 2 of "abcd", 3 bytes move to index 1 and give "acd". The cursor is set
					// before Commit, so the action script runs with the new index; scrolling waits
					// for Draw, which notices the changed length.
					memmove(&editBuffer[cursor - 1], &editBuffer[cursor], (size_t)(len + 1 - cursor));
					cursorIndex = cursor - 1;
				}
				Commit();
				CursorRule();
			}
			return "";
		case K_DEL:
			if (!readonly && cursor < len) {
				memmove(&editBuffer[cursor], &editBuffer[cursor + 1], (size_t)(len - cursor));
				Commit();
				CursorRule();
			}
			return "";
		case K_INS:
			if (!readonly && dc != nullptr) {
				dc->SetOverstrike(!dc->GetOverstrike());
			}
			return "";
		case K_HOME:
			// An unwrapped field has no line starts, so lines is 0 and Home goes to the start of
			// the text.
			if (ctrl || cursorRow <= 0 || cursorRow >= lines) {
				cursorIndex = 0;
			} else {
				cursorIndex = lineStarts[cursorRow];
			}
			break;
		case K_END:
			if (ctrl || cursorRow < -1 || cursorRow >= lines - 1) {
				cursorIndex = len;
			} else {
				// One byte before the next line's start: with starts 0, 10 and 25, End in row 0
				// goes to 9. The last row has no next start and takes the text's length instead.
				cursorIndex = lineStarts[cursorRow + 1] - 1;
			}
			break;
		case K_LEFTARROW:
			if (ctrl) {
				// Blanks before the cursor are skipped first, then the word: from the end of "one
				// two  ", index 9, it passes 7 and stops at 4.
				int c = cursor;
				while (c > 0 && IsBlank(editBuffer[c - 1])) {
					c--;
				}
				while (c > 0 && !IsBlank(editBuffer[c - 1])) {
					c--;
				}
				cursorIndex = c;
			} else if (cursor > 0) {
				cursorIndex = cursor - 1;
			}
			break;
		case K_RIGHTARROW:
			if (cursor < len) {
				if (ctrl) {
					// The reverse order of the move left, so it stops at the start of the next
					// word: in "one two", from 0 past 3 to 4.
					int c = cursor;
					while (c < len && !IsBlank(editBuffer[c])) {
						c++;
					}
					while (c < len && IsBlank(editBuffer[c])) {
						c++;
					}
					cursorIndex = c;
				} else {
					cursorIndex = cursor + 1;
				}
			}
			break;
		case K_UPARROW:
			if (ctrl) {
				scrollBar->SetValue(scrollBar->GetValue() - 1);
			} else if (cursorRow > 0 && cursorRow < lines) {
				// Moving by the distance between the two line starts keeps the byte column: with
				// starts 0 and 10, index 13 becomes 3. Ctrl moves the bar alone and leaves the
				// cursor.
				cursorIndex += lineStarts[cursorRow - 1] - lineStarts[cursorRow];
				EnsureCursorVisible();
			}
			return "";
		case K_DOWNARROW:
			if (ctrl) {
				scrollBar->SetValue(scrollBar->GetValue() + 1);
			} else if (cursorRow >= 0 && cursorRow < lines - 1) {
				cursorIndex += lineStarts[cursorRow + 1] - lineStarts[cursorRow];
				EnsureCursorVisible();
			}
			return "";
		case K_ENTER:
		case K_KP_ENTER:
			RunScript(ON_ACTION);
			RunScript(ON_ENTER);
			return cmd.c_str();
		case K_ESCAPE:
			RunScript(ON_ESC);
			return cmd.c_str();
		default:
			return "";
	}
	// Home, End, Left and Right end here. In a read-only field this also sets the cursor back to
	// -1.
	EnsureCursorVisible();
	return "";
}

void kuEditWindow::Draw(int, float, float) {
	kuVec4 color = foreColor.value;
	// With liveUpdate on, the variable is read every frame, so a change made elsewhere shows at
	// once.
	UpdateCvar(true);
	if (text.IsBound()) {
		text.Update();
	}
	const int len = text.Length();
	// A new length means that the text changed since the last frame; the bar returns to the top
	// and EnsureCursorVisible then scrolls to the cursor as needed.
	if (len != drawnLength) {
		scrollBar->SetValue(0);
		EnsureCursorVisible();
		drawnLength = len;
	}
	// the text itself, or the stars standing for it (a copy only then)
	const kuStr stars = password ? ShownText() : kuStr();
	const char* shown = password ? stars.c_str() : text.c_str();
	if (cursorIndex > len) {
		cursorIndex = len;
	}
	if (dc == nullptr) {
		return;
	}
	kuRectangle rect = textRect;
	// The left edge moves out by scrollX and the width grows by the same, so the right edge stays:
	// x 100 and width 200 with scrollX 30 become 70 and 230.
	rect.x -= (float)scrollX;
	rect.w += (float)scrollX;
	if (wrap && scrollBar->GetHigh() > 0) {
		const float lineHeight = GetMaxCharHeight() + 5;
		// The height is made large enough for all lines plus one, so the layout isn't cut off, and
		// the top moves up by whole scrolled lines: value 3 at line height 20 is 60 units.
		rect.h = (float)(lineStarts.Num() + 1) * lineHeight;
		rect.w -= scrollBarSize;
		rect.y -= scrollBar->GetValue() * lineHeight;
	}
	if (hover && !noEvents && gui != nullptr && Contains(gui->CursorX(), gui->CursorY())) {
		color = hoverColor.value;
	} else {
		hover = false;
	}
	int drawCursor = -1;
	if (flags & WINFLAG_FOCUS) {
		color = hoverColor.value;
		drawCursor = cursorIndex;
	}
	SetFont();
	const int shownLength = password ? stars.Length() : len;
	if (shownLength == 0) {
		// Empty text is still drawn, because a field in focus has to show its cursor; nothing is
		// worth keeping for it.
		dc->DrawTextA(shown, textScale, 0, color, rect, wrap, drawCursor);
		return;
	}
	// a wrapped field's lines as its last layout left them, when that was at this width: a frame of the field in
	// focus, whose cursor moves between frames, paints them without laying its text out again
	if (wrap && !password && laidOut.done && laidOut.dc == dc && laidOut.font == dc->GetCurrentFont() &&
	    laidOut.scale == textScale && laidOut.width == rect.w && laidOut.text.Length() == len &&
	    memcmp(laidOut.text.c_str(), shown, (size_t)len) == 0) {
		// The width must match exactly: a wrapped field with nothing to scroll doesn't give up the
		// bar's width above, so unless that is 0 it goes on to the cache below.
		dc->DrawLaidOutLines(laidOut.lines, textScale, color, rect, drawCursor);
		return;
	}
	// the colour only paints: the lines are laid out by the text, the font, the rectangle and the cursor
	if (drawn.done && drawn.dc == dc && drawn.font == dc->GetCurrentFont() && drawn.scale == textScale &&
	    drawn.rect == rect && drawn.wrap == wrap && drawn.cursor == drawCursor && drawn.text.Length() == shownLength &&
	    memcmp(drawn.text.c_str(), shown, (size_t)shownLength) == 0) {
		dc->DrawLines(drawn.lines, textScale, color);
		return;
	}
	// Cleared first, since the layout fills this list with the lines it paints. Whatever the test
	// above compares must be stored below, or a later frame would repaint old lines.
	drawn.lines.Clear();
	dc->DrawTextA(shown, textScale, 0, color, rect, wrap, drawCursor, false, nullptr, 0, &drawn.lines);
	drawn.done = true;
	drawn.dc = dc;
	drawn.font = dc->GetCurrentFont();
	drawn.scale = textScale;
	drawn.rect = rect;
	drawn.wrap = wrap;
	drawn.cursor = drawCursor;
	drawn.text = shown;
}
