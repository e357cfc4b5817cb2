// The drop-down console: text ring, input line, notify lines, overlays, the
// frame-rate display and the debug graphs.

#include "framework/console/Console.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/EventLoop.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/DebugGraph.h"
#include "framework/console/EditField.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "kulib/Lib.h"
#include "kulib/containers/List.h"
#include "renderer/RenderSystem.h"
#include "renderer/ResolutionScale.h"
#include "sys/Input.h"
#include "sys/Sys.h"

namespace {

// Keeps printed text in a ring of fixed-width character cells and draws it as a sliding panel or
// as a few timed lines over the game. Print writes cells at the current line and column, and
// LineFeed moves on, reusing the oldest row once the ring is full. ProcessEvent turns keys into
// edits, scrolling or buffered commands, while Draw advances the slide and paints the panel,
// overlays and graphs. Init must run first: it sets the ring's size, and until then Print drops
// its text. Line numbers keep counting up and are taken modulo totalLines to find a row.
const int LINE_WIDTH = 78;
// With 78 cells to a line this makes 2520 whole lines; the 48 cells left over are not used as a
// row.
const int CON_TEXTSIZE = 0x30000;  // cells
const int NUM_CON_TIMES = 4;
const int SMALLCHAR_WIDTH = 8;
const int SMALLCHAR_HEIGHT = 16;
const int BIGCHAR_WIDTH = 16;
const int FPS_FRAMES = 6;
// A cell holds its colour index in the high byte and its character in the low byte; this one is a
// space (0x20) in colour 7.
const short BLANK_CELL = 0x0720;

kuCVar con_speed("con_speed", "3", CVAR_SYSTEM | CVAR_STATIC, "speed at which the console moves up and down");
kuCVar con_notifyTime("con_notifyTime", "3", CVAR_SYSTEM | CVAR_STATIC,
                      "time messages are displayed onscreen when console is pulled up");
kuCVar con_noPrint("con_noPrint", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT | CVAR_STATIC,
                   "print on the console but not onscreen when console is pulled up");

struct overlayText_t {
	kuStr text;
	justify_t justify;
	int time;
};

class kuConsoleLocal : public kuConsole {
public:
	void Init() override;
	void Shutdown() override;
	bool ProcessEvent(const sysEvent_t* event, bool forceAccept) override;
	bool Active() override { return active; }
	void ClearNotifyLines() override;
	void Open() override;
	void Close() override;
	void Draw(bool forceFullScreen) override;
	void Print(const char* text) override;
	void PrintOverlay(kuOverlayHandle& handle, justify_t justify, const char* text, ...) override KU_PRINTF(4, 5);
	kuDebugGraph* CreateGraph(int numItems) override;
	void DestroyGraph(kuDebugGraph* graph) override;

	void Clear();
	void Dump(const char* fileName);

private:
	void KeyDownEvent(int key);
	void LineFeed();
	void PageUp();
	void PageDown();
	void Top() { displayLine = 0; }
	void Bottom() { displayLine = currentLine; }
	void Scroll();
	void UpdateDisplayFraction();
	void Resize();
	void DrawSolidConsole(float frac);
	void DrawInput();
	void DrawNotify();
	void DrawTextLeftAlign(int x, int& y, const char* text, ...) KU_PRINTF(4, 5);
	void DrawTextRightAlign(int x, int& y, const char* text, ...) KU_PRINTF(4, 5);
	int DrawFPS(int y);
	void DrawOverlayText(int& leftY, int& rightY, int& centerY);
	void DrawDebugGraphs();
	void DrawLineCells(int line, int y, int& currentColor);

	short text[CON_TEXTSIZE];
	// Number of the line being written. It keeps growing past totalLines, so the oldest line a
	// full ring holds is currentLine - totalLines + 1.
	int currentLine = 0;
	int column = 0;
	// Line shown at the bottom of the panel. While equal to currentLine it follows new output;
	// when smaller, the view is scrolled back and stays put.
	int displayLine = 0;
	int lineWidth = 0;
	int totalLines = 0;  // 0 before Init: prints are not kept

	bool active = false;
	float displayFraction = 0.0f;
	float finalFraction = 0.0f;
	int fractionTime = 0;
	int visibleLines = 0;
	int lastKeyEvent = -1;
	int notifyTimes[NUM_CON_TIMES] = {};

	int safeLeft = 0, safeRight = 640, safeTop = 24, safeBottom = 456, safeWidth = 640, safeHeight = 432;
	int lastVirtualWidth = 0, lastVirtualHeight = 0;

	kuEditField consoleField;
	// Filled by PrintOverlay and emptied by DrawOverlayText at every draw, so the index kept in a
	// handle means something only until then.
	kuList<overlayText_t> overlayText;
	kuList<kuDebugGraph*> debugGraphs;

	int fpsPrevious = 0;
	int fpsIndex = 0;
	int fpsTimes[FPS_FRAMES] = {};
};

kuConsoleLocal localConsole;

void Con_Clear_f(const kuCmdArgs& args) {
	localConsole.Clear();
}

// A dump goes to the save folder only: no absolute names and no ".." parts.
bool DumpNameStaysInSaveFolder(const char* name) {
	if (name[0] == '\0' || name[0] == '/' || name[0] == '\\' || strchr(name, ':') != nullptr) {
		return false;
	}
	// Each part between slashes of either kind is checked on its own, and one that is exactly `..`
	// refuses the name: `logs/../x` is turned down, while `a..b` passes.
	for (const char* part = name; *part != '\0';) {
		const char* end = part;
		while (*end != '\0' && *end != '/' && *end != '\\') {
			end++;
		}
		if (end - part == 2 && part[0] == '.' && part[1] == '.') {
			return false;
		}
		part = *end != '\0' ? end + 1 : end;
	}
	return true;
}

void Con_Dump_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("usage: conDump <filename>\n");
		return;
	}
	kuStr fileName = args.Argv(1);
	if (!DumpNameStaysInSaveFolder(fileName.c_str())) {
		common->Warning("conDump: refusing '%s': the name leaves the save folder", fileName.c_str());
		return;
	}
	fileName.DefaultFileExtension(".txt");
	common->Printf("Dumped console text to %s.\n", fileName.c_str());
	localConsole.Dump(fileName.c_str());
}

bool ShiftDown() {
	return kuKeyInput::IsDown(K_LSHIFT) || kuKeyInput::IsDown(K_RSHIFT);
}

bool CtrlDown() {
	return kuKeyInput::IsDown(K_LCTRL) || kuKeyInput::IsDown(K_RCTRL);
}

void kuConsoleLocal::Init() {
	safeLeft = 0;
	safeRight = 640;
	safeTop = 24;
	safeBottom = 456;
	safeWidth = 640;
	safeHeight = 432;
	lastVirtualWidth = 0;  // the first draw takes the render system's size
	lastVirtualHeight = 0;
	lineWidth = LINE_WIDTH;
	totalLines = CON_TEXTSIZE / lineWidth;
	for (short& cell : text) {
		cell = BLANK_CELL;
	}
	currentLine = 0;
	column = 0;
	displayLine = 0;
	lastKeyEvent = -1;
	active = false;
	overlayText.SetGranularity(16);
	debugGraphs.SetGranularity(16);
	consoleField.Clear();
	consoleField.SetWidthInChars(lineWidth);
	cmdSystem->AddCommand("clear", Con_Clear_f, CMD_SYSTEM, "clears the console");
	cmdSystem->AddCommand("conDump", Con_Dump_f, CMD_SYSTEM, "dumps the console text to a file");
}

void kuConsoleLocal::Shutdown() {
	cmdSystem->RemoveCommand("clear");
	cmdSystem->RemoveCommand("conDump");
	for (int i = 0; i < debugGraphs.Num(); i++) {
		delete debugGraphs[i];
	}
	debugGraphs.Clear();
	overlayText.Clear();
}

void kuConsoleLocal::ClearNotifyLines() {
	for (int& t : notifyTimes) {
		t = 0;
	}
}

void kuConsoleLocal::Open() {
	// An open console is left alone, so a second call can't wipe a half-typed line or restart the
	// slide.
	if (active) {
		return;
	}
	consoleField.ClearAutoComplete();
	consoleField.Clear();
	active = true;
	finalFraction = 0.5f;
	fractionTime = Sys_Milliseconds();
}

void kuConsoleLocal::Close() {
	active = false;
	finalFraction = 0.0f;
	// Zeroing the shown fraction as well makes the panel vanish at once; lowering only the target
	// would slide it out. The notify times are cleared below so that lines already printed don't
	// appear over the game when the panel goes.
	displayFraction = 0.0f;
	fractionTime = Sys_Milliseconds();
	ClearNotifyLines();
}

void kuConsoleLocal::Clear() {
	for (short& cell : text) {
		cell = BLANK_CELL;
	}
	// The line number and column are kept, so output carries on where it was; just the cells and
	// any scrolling back are reset.
	Bottom();
}

void kuConsoleLocal::Dump(const char* fileName) {
	kuFile* f = fileSystem->OpenFileWrite(fileName, "fs_savepath");
	if (f == nullptr) {
		common->Warning("couldn't open %s", fileName);
		return;
	}
	// First line still in the ring: with currentLine 3000 and 2520 lines it is 481. Before the
	// ring has filled, the result is negative and 0 is used.
	int l = currentLine - totalLines + 1;
	if (l < 0) {
		l = 0;
	}
	// leading empty lines are left out
	for (; l <= currentLine; l++) {
		const short* line = text + (l % totalLines) * lineWidth;
		bool any = false;
		for (int x = 0; x < lineWidth; x++) {
			if ((line[x] & 0xff) > ' ') {
				any = true;
				break;
			}
		}
		if (any) {
			break;
		}
	}
	char buffer[LINE_WIDTH + 3];
	for (; l <= currentLine; l++) {
		const short* line = text + (l % totalLines) * lineWidth;
		int len = 0;
		for (int x = 0; x < lineWidth; x++) {
			buffer[x] = (char)(line[x] & 0xff);
		}
		// Trims trailing blanks, so an empty line in the middle comes out as a bare line end. The
		// unsigned compare keeps characters above 127, which would be negative as a signed char
		// and be cut.
		for (len = lineWidth; len > 0; len--) {
			if ((unsigned char)buffer[len - 1] > ' ') {
				break;
			}
		}
		buffer[len] = '\r';
		buffer[len + 1] = '\n';
		f->Write(buffer, len + 2);
	}
	fileSystem->CloseFile(f);
}

void kuConsoleLocal::LineFeed() {
	if (currentLine >= 0) {
		notifyTimes[currentLine & (NUM_CON_TIMES - 1)] = Sys_Milliseconds();
	}
	column = 0;
	if (displayLine == currentLine) {
		displayLine++;
	}
	currentLine++;
	// Once the ring is full this row still holds the oldest line, so it has to be blanked before
	// Print writes to it.
	short* row = text + (currentLine % totalLines) * lineWidth;
	for (int i = 0; i < lineWidth; i++) {
		row[i] = BLANK_CELL;
	}
}

void kuConsoleLocal::Print(const char* txt) {
	if (totalLines == 0 || txt == nullptr) {
		return;
	}
	// Each call starts in colour 7, so an escape in one print doesn't tint the next. In the
	// escape, `0` also means 7 and other characters give their low four bits: `1` (0x31) gives 1.
	int color = 7;
	while (*txt != '\0') {
		const int c = (unsigned char)*txt;
		if (kuStr::IsColor(txt)) {
			color = txt[1] == '0' ? 7 : (txt[1] & 15);
			txt += 2;
			continue;
		}
		const int prev = column > 0 ? (text[(currentLine % totalLines) * lineWidth + column - 1] & 0xff) : 0;
		// Word wrap, decided at a word's first character. At column 70 a 10-letter word would
		// reach 80, so it moves to the next line; one that would just touch the edge (70 + 8 = 78)
		// moves too. A word as long as a whole line or longer stays and is split by the default
		// case below. Colour escapes inside the word count towards its length.
		if (c > ' ' && (column == 0 || prev <= ' ')) {
			int wordLen = 0;
			while (wordLen < lineWidth && (unsigned char)txt[wordLen] > ' ') {
				wordLen++;
			}
			if (wordLen != lineWidth && column + wordLen >= lineWidth) {
				LineFeed();
			}
		}
		txt++;
		switch (c) {
			case '\n':
				LineFeed();
				break;
			case '\r':
				column = 0;
				break;
			case '\t':
				// Writes at least one space, then goes on to the next multiple of 4: from column 5
				// it fills 5, 6 and 7. A tab that hits the right edge ends with the line feed.
				do {
					text[(currentLine % totalLines) * lineWidth + column] = (short)((color << 8) | ' ');
					column++;
					if (column >= lineWidth) {
						LineFeed();
						break;
					}
				} while (column & 3);
				break;
			default:
				text[(currentLine % totalLines) * lineWidth + column] = (short)((color << 8) | c);
				column++;
				if (column >= lineWidth) {
					LineFeed();
				}
				break;
		}
	}
	if (currentLine >= 0) {
		notifyTimes[currentLine & (NUM_CON_TIMES - 1)] = Sys_Milliseconds();
	}
}

bool kuConsoleLocal::ProcessEvent(const sysEvent_t* event, bool forceAccept) {
	if (kuNever(event == nullptr)) {
		return false;
	}
	// Under forceAccept the grave key isn't a toggle and goes on to the ordinary key handling, so
	// it can't close a console that is being forced to take input.
	const bool consoleKey = event->type == SEV_KEY && event->value == K_GRAVE &&
	                        cvarSystem->GetCVarBool("com_allowConsole") && !forceAccept;
	if (consoleKey) {
		if (event->value2 != 0) {
			consoleField.ClearAutoComplete();
			if (active) {
				Close();
				Sys_GrabMouseCursor(true);
			} else {
				consoleField.Clear();
				active = true;
				finalFraction = ShiftDown() ? 0.2f : 0.5f;
				fractionTime = Sys_Milliseconds();
			}
		}
		return true;
	}
	if (!active && !forceAccept) {
		return false;
	}
	if (event->type == SEV_CHAR) {
		// The toggle key can produce a character event as well; without this test it would be
		// typed into the input line.
		if (event->value != '`' && event->value != '~') {
			consoleField.CharEvent(event->value);
		}
		return true;
	}
	if (event->type == SEV_KEY) {
		if (event->value2 != 0) {
			KeyDownEvent(event->value);
		}
		return true;
	}
	return false;
}

void kuConsoleLocal::KeyDownEvent(int key) {
	if (key >= K_F1 && key <= K_F12) {
		kuKeyInput::ExecKeyBinding(key);
		return;
	}
	if (key == K_L && CtrlDown()) {
		Clear();
		return;
	}
	if (key == K_ENTER || key == K_KP_ENTER) {
		// No copy is made of the field's text, so the echo, the buffering and the history entry
		// have to come before the Clear below.
		const char* line = consoleField.GetBuffer();
		common->Printf("]%s\n", line);
		cmdSystem->BufferCommandText(EXEC_APPEND, line);
		cmdSystem->BufferCommandText(EXEC_APPEND, "\n");
		if (line[0] != '\0' && line[0] != '\n') {
			consoleHistory.AddToHistory(line, true);
		}
		consoleField.Clear();
		consoleField.SetWidthInChars(lineWidth);
		common->UpdateScreen(false);
		return;
	}
	if (key == K_TAB) {
		consoleField.AutoComplete();
		return;
	}
	if (key == K_UPARROW || (key == K_P && CtrlDown())) {
		kuStr hist = consoleHistory.RetrieveFromHistory(true);
		if (hist.Length() != 0) {
			consoleField.SetBuffer(hist.c_str());
		}
		return;
	}
	if (key == K_DOWNARROW || (key == K_N && CtrlDown())) {
		kuStr hist = consoleHistory.RetrieveFromHistory(false);
		if (hist.Length() != 0) {
			consoleField.SetBuffer(hist.c_str());
		} else {
			consoleField.Clear();
		}
		return;
	}
	if (key == K_HOME && CtrlDown()) {
		Top();
		return;
	}
	if (key == K_END && CtrlDown()) {
		Bottom();
		return;
	}
	if (key == K_PGUP) {
		PageUp();
		lastKeyEvent = eventLoop->Milliseconds();
		return;
	}
	if (key == K_PGDN) {
		PageDown();
		lastKeyEvent = eventLoop->Milliseconds();
		return;
	}
	if (key == K_MWHEELUP) {
		PageUp();
		return;
	}
	if (key == K_MWHEELDOWN) {
		PageDown();
		return;
	}
	consoleField.KeyDownEvent(key);
}

void kuConsoleLocal::PageUp() {
	displayLine -= 2;
	if (currentLine - displayLine >= totalLines) {
		displayLine = currentLine - totalLines + 1;
	}
}

void kuConsoleLocal::PageDown() {
	displayLine += 2;
	if (displayLine > currentLine) {
		displayLine = currentLine;
	}
}

void kuConsoleLocal::Scroll() {
	// Repeat for a held key: nothing in the first 200 ms after the press, then one page step per
	// call. lastKeyEvent isn't renewed here, so the repeat speed follows the frame rate.
	if (lastKeyEvent == -1 || lastKeyEvent + 200 > eventLoop->Milliseconds()) {
		return;
	}
	if (kuKeyInput::IsDown(K_PGUP)) {
		PageUp();
	} else if (kuKeyInput::IsDown(K_PGDN)) {
		PageDown();
	}
}

void kuConsoleLocal::UpdateDisplayFraction() {
	const int now = Sys_Milliseconds();
	if (con_speed.GetFloat() <= 0.1f) {
		fractionTime = now;
		displayFraction = finalFraction;
		return;
	}
	// At the default speed of 3, a 16 ms frame moves the panel by 0.048, so half a screen takes
	// about 167 ms. The clamps below stop a long frame from overshooting the target.
	const float step = con_speed.GetFloat() * (now - fractionTime) * 0.001f;
	if (finalFraction < displayFraction) {
		displayFraction -= step;
		if (displayFraction < finalFraction) {
			displayFraction = finalFraction;
		}
	} else if (finalFraction > displayFraction) {
		displayFraction += step;
		if (displayFraction > finalFraction) {
			displayFraction = finalFraction;
		}
	}
	fractionTime = now;
}

void kuConsoleLocal::Resize() {
	const int w = renderSystem->GetVirtualWidth();
	const int h = renderSystem->GetVirtualHeight();
	if (w == lastVirtualWidth && h == lastVirtualHeight) {
		return;
	}
	lastVirtualWidth = w;
	lastVirtualHeight = h;
	safeRight = w - safeLeft;
	safeWidth = safeRight - safeLeft;
	safeBottom = h - safeTop;
	safeHeight = h - 2 * safeTop;
}

void kuConsoleLocal::DrawLineCells(int line, int y, int& currentColor) {
	// The line number must be 0 or more: % of a negative number is negative or zero and could
	// index before the ring. Both callers leave such lines out.
	const short* row = text + (line % totalLines) * lineWidth;
	for (int x = 0; x < lineWidth; x++) {
		const int ch = row[x] & 0xff;
		if (ch == ' ') {
			continue;
		}
		const int color = (row[x] >> 8) & 15;
		// currentColor belongs to the caller and lives across rows, so the colour is set only
		// where it changes. It must match the renderer's colour on entry, or the first cells come
		// out in the wrong one.
		if (color != currentColor) {
			currentColor = color;
			renderSystem->SetColor(*kuStr::ColorForIndex(color));
		}
		renderSystem->DrawSmallChar(safeLeft + (x + 1) * SMALLCHAR_WIDTH, y, ch);
	}
}

void kuConsoleLocal::DrawSolidConsole(float frac) {
	const int vw = renderSystem->GetVirtualWidth();
	const int vh = renderSystem->GetVirtualHeight();
	int lines = (int)(vh * frac);
	if (lines <= 0) {
		return;
	}
	if (lines > vh) {
		lines = vh;
	}
	float y = vh * frac - 2.0f;
	if (y < 1.0f) {
		y = 0.0f;
	} else {
		renderSystem->DrawFilled(kuVec4(0.0f, 0.0f, 0.0f, 0.75f), 0.0f, 0.0f, (float)vw, y);
	}
	renderSystem->DrawFilled(colorOrange, 0.0f, y, (float)vw, 2.0f);
	renderSystem->SetColor(colorOrange);

	kuStr version;
	version.Format("%s.%i.%i", "PELDRIX 1", 1400, 0);
	const int versionLen = version.Length();
	for (int i = 0; i < versionLen; i++) {
		renderSystem->DrawSmallChar(safeWidth - (versionLen - i) * SMALLCHAR_WIDTH, lines - 60, version[i]);
	}

	visibleLines = lines;
	int rows = (lines - SMALLCHAR_WIDTH) / SMALLCHAR_WIDTH;
	int textY = lines - 48;
	int currentColor = 7;
	renderSystem->SetColor(*kuStr::ColorForIndex(currentColor));
	if (displayLine != currentLine) {
		// scrolled back: marks on the bottom row
		for (int k = 0; 4 * k < lineWidth; k++) {
			renderSystem->DrawSmallChar(safeLeft + 8 + 32 * k, textY, '^');
		}
		textY -= SMALLCHAR_HEIGHT;
		rows--;
	}
	int row = displayLine;
	for (int i = 0; i < rows; i++, textY -= SMALLCHAR_HEIGHT, row--) {
		if (row < 0) {
			break;
		}
		if (currentLine - row >= totalLines) {
			continue;  // older than the buffer holds
		}
		DrawLineCells(row, textY, currentColor);
	}
	DrawInput();
	renderSystem->SetColor(colorWhite);
}

void kuConsoleLocal::DrawInput() {
	const int y = visibleLines - 32;
	const int typed = consoleField.GetAutoCompleteLength();
	const int textLen = (int)strlen(consoleField.GetBuffer());
	if (typed != 0 && textLen > typed) {
		renderSystem->DrawFilled(kuVec4(0.8f, 0.2f, 0.2f, 0.45f), (float)(safeLeft + 16 + typed * SMALLCHAR_WIDTH),
		                         (float)(visibleLines - 30), (float)((textLen - typed) * SMALLCHAR_WIDTH), 14.0f);
	}
	renderSystem->SetColor(*kuStr::ColorForIndex(7));
	renderSystem->DrawSmallChar(safeLeft + 8, y, ']');
	consoleField.Draw(safeLeft + 16, y, renderSystem->GetVirtualWidth() - 24, true);
}

void kuConsoleLocal::DrawNotify() {
	if (totalLines == 0) {
		return;
	}
	int currentColor = 7;
	renderSystem->SetColor(*kuStr::ColorForIndex(currentColor));
	int v = 0;
	const int now = Sys_Milliseconds();
	for (int i = currentLine - NUM_CON_TIMES + 1; i <= currentLine; i++) {
		if (i < 0) {
			continue;
		}
		const int time = notifyTimes[i & (NUM_CON_TIMES - 1)];
		if (time == 0 || now - time > con_notifyTime.GetFloat() * 1000.0f) {
			continue;
		}
		DrawLineCells(i, v, currentColor);
		v += SMALLCHAR_HEIGHT;
	}
	renderSystem->SetColor(colorWhite);
}

void kuConsoleLocal::Draw(bool forceFullScreen) {
	Resize();
	if (forceFullScreen) {
		// Close resets the slide, so the stored fraction stays 0 and the panel is drawn from the
		// fixed 1.0 below. As Close also clears active, the flag has to be set again after it.
		Close();
		active = true;  // keys still go to the console
		Scroll();
		UpdateDisplayFraction();
		DrawSolidConsole(1.0f);
	} else {
		Scroll();
		UpdateDisplayFraction();
		if (displayFraction != 0.0f) {
			DrawSolidConsole(displayFraction);
		} else if (!con_noPrint.GetBool()) {
			DrawNotify();
		}
	}
	int leftY = safeTop;
	int rightY = safeTop;
	int centerY = safeTop;
	// Goes first, so that rightY is already below the frame-rate block when right-aligned overlays
	// are placed.
	if (cvarSystem->GetCVarInteger("com_showFPS") != 0) {
		rightY = DrawFPS(rightY);
	}
	DrawOverlayText(leftY, rightY, centerY);
	DrawDebugGraphs();
}

// ---- overlays, frame rate and graphs

void kuConsoleLocal::PrintOverlay(kuOverlayHandle& handle, justify_t justify, const char* fmt, ...) {
	// The index alone isn't enough: the list is emptied at each draw, so an old index may now
	// belong to another message. The time tells them apart.
	if (handle.index >= 0 && handle.index < overlayText.Num() && overlayText[handle.index].time == handle.time) {
		return;  // already posted this frame
	}
	char string[16384];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(string, sizeof(string), fmt, argptr);
	va_end(argptr);
	overlayText_t entry;
	entry.text = string;
	entry.justify = justify;
	entry.time = Sys_Milliseconds();
	handle.index = overlayText.Append(entry);
	handle.time = entry.time;
}

void kuConsoleLocal::DrawTextLeftAlign(int x, int& y, const char* fmt, ...) {
	char string[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(string, sizeof(string), fmt, argptr);
	va_end(argptr);
	renderSystem->DrawSmallStringExt(x, y + 2, string, colorWhite, true);
	y += SMALLCHAR_HEIGHT + 4;
}

void kuConsoleLocal::DrawTextRightAlign(int x, int& y, const char* fmt, ...) {
	char string[1024];
	va_list argptr;
	va_start(argptr, fmt);
	int length = kuStr::vsnPrintf(string, sizeof(string), fmt, argptr);
	va_end(argptr);
	if (length < 0) {
		length = sizeof(string) - 1;  // cut: the kept part still ends at x
	}
	renderSystem->DrawSmallStringExt(x - length * SMALLCHAR_WIDTH, y + 2, string, colorWhite, true);
	y += SMALLCHAR_HEIGHT + 4;
}

void kuConsoleLocal::DrawOverlayText(int& leftY, int& rightY, int& centerY) {
	for (int i = 0; i < overlayText.Num(); i++) {
		const kuStr& t = overlayText[i].text;
		int maxWidth = 0;
		int numLines = 0;
		// First pass: counts the lines and finds the widest, because the background has to be
		// drawn before the text it sits behind. The inner loop stops at a newline and the outer
		// j++ steps over it, so `ab\ncd` gives 2 lines of width 2 and a box 24 wide and 40 high.
		for (int j = 0; j < t.Length(); j++) {
			int w = 0;
			for (; j < t.Length() && t[j] != '\n'; j++) {
				w++;
			}
			numLines++;
			if (w > maxWidth) {
				maxWidth = w;
			}
		}
		const int height = numLines * (SMALLCHAR_HEIGHT + 4);
		const int width = (maxWidth + 1) * SMALLCHAR_WIDTH;
		const kuVec4 background(0.0f, 0.0f, 0.0f, 0.75f);
		const justify_t justify = overlayText[i].justify;
		if (justify == JUSTIFY_LEFT) {
			renderSystem->DrawFilled(background, (float)(safeLeft - 4), (float)leftY, (float)width, (float)height);
		} else if (justify == JUSTIFY_RIGHT) {
			renderSystem->DrawFilled(background, (float)(safeRight - width - 4), (float)rightY, (float)width,
			                         (float)height);
		} else {
			renderSystem->DrawFilled(background, (float)(safeLeft + (safeWidth - width - 4) / 2), (float)centerY,
			                         (float)width, (float)height);
		}

		kuStr singleLine;
		for (int j = 0; j < t.Length(); j++) {
			singleLine.Empty();
			for (; j < t.Length() && t[j] != '\n'; j++) {
				singleLine.Append(t[j]);
			}
			// Each line drawn advances its y by 20, the same as the height reckoned per line, so
			// the next overlay on that side begins below this box. Both centre cases share
			// centerY.
			switch (justify) {
				case JUSTIFY_LEFT:
					DrawTextLeftAlign(safeLeft, leftY, "%s", singleLine.c_str());
					break;
				case JUSTIFY_RIGHT:
					DrawTextRightAlign(safeRight, rightY, "%s", singleLine.c_str());
					break;
				case JUSTIFY_CENTER_LEFT:
					DrawTextLeftAlign(safeLeft + (safeWidth - width) / 2, centerY, "%s", singleLine.c_str());
					break;
				case JUSTIFY_CENTER_RIGHT:
					DrawTextRightAlign(safeLeft + (safeWidth + width) / 2, centerY, "%s", singleLine.c_str());
					break;
			}
		}
	}
	overlayText.SetNum(0);  // the storage stays for the next frame
}

int kuConsoleLocal::DrawFPS(int y) {
	const int now = Sys_Milliseconds();
	fpsTimes[fpsIndex % FPS_FRAMES] = now - fpsPrevious;
	fpsIndex++;
	fpsPrevious = now;
	// The first sample is measured from 0, not from a real frame. It sits in slot 0 until the
	// seventh call overwrites it, so no rate is shown before that.
	if (fpsIndex > FPS_FRAMES) {
		int total = 0;
		for (int t : fpsTimes) {
			total += t;
		}
		// Rate from the sum of FPS_FRAMES frame times, rounded to the nearest; 6000000 is built on
		// that count being six. A sum of 96 ms gives 62500 thousandths, plus 500, over 1000, so 63
		// fps. A sum of 0 would divide by zero and shows 6000 instead.
		const int fps = total == 0 ? 6000 : (6000000 / total + 500) / 1000;
		kuStr s;
		s.Format("%ifps", fps);
		renderSystem->DrawBigStringExt(safeRight - s.Length() * BIGCHAR_WIDTH, y + 2, s.c_str(), colorWhite, true);
	}
	y += SMALLCHAR_HEIGHT + 4;
	if (cvarSystem->GetCVarInteger("com_showFPS") == 2) {
		return y;
	}

	kuStr resolutionText;
	resolutionScale.GetConsoleText(resolutionText);
	renderSystem->DrawBigStringExt(safeRight - resolutionText.Length() * BIGCHAR_WIDTH, y + 2, resolutionText.c_str(),
	                               colorWhite, true);
	y += SMALLCHAR_HEIGHT + 4;

	const kuGameThread& thread = commonLocal.gameThread;
	const uint32_t idle =
	    (uint32_t)(commonLocal.previousFrameTiming.startRenderTime - commonLocal.previousFrameTiming.finishSyncTime);
	const uint32_t backEnd = (uint32_t)commonLocal.backEndMicroseconds;
	const uint32_t shadow = (uint32_t)commonLocal.shadowMicroseconds;
	const uint32_t gpu = (uint32_t)commonLocal.gpuMicroseconds;
	const int maxTime = 17;
	const uint32_t maxMicroseconds = 16001;
	kuStr lines[7];
	lines[0].Format("%sG+RF: %4d", thread.threadTime >= maxTime ? "^1" : "", thread.threadTime);
	lines[1].Format("%sG: %4d", thread.threadGameTime >= maxTime ? "^1" : "", thread.threadGameTime);
	lines[2].Format("%sRF: %4d", thread.threadRenderTime >= maxTime ? "^1" : "", thread.threadRenderTime);
	lines[3].Format("%sRB: %4.1f", backEnd >= maxMicroseconds ? "^1" : "", backEnd / 1000.0f);
	lines[4].Format("%sSV: %4.1f", shadow >= maxMicroseconds ? "^1" : "", shadow / 1000.0f);
	lines[5].Format("%sIDLE: %4.1f", idle >= maxMicroseconds ? "^1" : "", idle / 1000.0f);
	lines[6].Format("%sGPU: %4.1f", gpu >= maxMicroseconds ? "^1" : "", gpu / 1000.0f);
	for (const kuStr& line : lines) {
		// The `^1` escape takes up no room on screen, so it is left out of the length; otherwise
		// marked lines would end two characters short of the right edge.
		renderSystem->DrawSmallStringExt(safeRight - line.LengthWithoutColors() * SMALLCHAR_WIDTH, y + 2, line.c_str(),
		                                 colorWhite, false);
		y += SMALLCHAR_HEIGHT + 4;
	}
	return y + BIGCHAR_WIDTH + 4;
}

kuDebugGraph* kuConsoleLocal::CreateGraph(int numItems) {
	kuDebugGraph* graph = new kuDebugGraph(numItems);
	debugGraphs.Append(graph);
	return graph;
}

void kuConsoleLocal::DestroyGraph(kuDebugGraph* graph) {
	// Off the list first, or DrawDebugGraphs would go on to render a freed graph.
	debugGraphs.Remove(graph);
	delete graph;
}

void kuConsoleLocal::DrawDebugGraphs() {
	for (int i = 0; i < debugGraphs.Num(); i++) {
		debugGraphs[i]->Render(renderSystem);
	}
}

}  // namespace

// Other code reaches the file-local object through this pointer. It can be used before Init,
// though prints made that early are dropped.
kuConsole* console = &localConsole;
