// One loaded GUI: loading, state dictionary, events handed to the desktop, save and demo records.

#include "ui/UserInterfaceLocal.h"

#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/File.h"
#include "kulib/Parser.h"
#include "sys/Sys.h"
#include "ui/Window.h"

extern kuCVar r_skipGuiShaders;

kuUserInterfaceLocal::kuUserInterfaceLocal() {}

// While the tree is deleted, the destructors of its windows ask this GUI for its desktop and bind
// handler, so the pointer is cleared after the delete and not before.
kuUserInterfaceLocal::~kuUserInterfaceLocal() {
	delete desktop;
	desktop = nullptr;
}

const char* kuUserInterfaceLocal::Comment() const {
	return desktop != nullptr ? desktop->GetComment() : "";
}

// Finds the file, takes its tokens from the shared parser or reads the text into it, then parses
// each top-level windowDef into the one desktop window. With rebuild, a second windowDef replaces
// the first, since Parse clears the window. The last parameter is ignored.
bool kuUserInterfaceLocal::InitFromFile(const char* qpath, bool rebuild, bool) {
	if (qpath == nullptr || qpath[0] == '\0') {
		return false;
	}
	// Redraw returns at once while this is set, so a half-built tree is not drawn.
	loading = true;
	if (rebuild) {
		// the bind window waiting for a key lives in the tree deleted here
		bindHandler = nullptr;
		delete desktop;
		desktop = nullptr;
		desktop = new kuWindow(this);
	} else if (desktop == nullptr) {
		desktop = new kuWindow(this);
	}

	// The first pass looks for the translated file, the second for the plain one: with sys_lang
	// "english", "guis/main.gui" is tried as "guis/english/main.gui" first. If both miss, source
	// keeps the caller's spelling.
	for (int pass = 0; pass < 2; pass++) {
		source = qpath;
		kuStr candidate;
		for (const char* p = qpath; *p; p++) {
			// Backslashes become slashes and ASCII capitals small letters ('A' + 32 is 'a'), so
			// one file gets one spelling as key in the token parser.
			candidate.Append(*p == '\\' ? '/' : ((*p >= 'A' && *p <= 'Z') ? (char)(*p + 32) : *p));
		}
		if (pass == 0) {
			candidate.Replace("guis/", va("guis/%s/", cvarSystem->GetCVarString("sys_lang")));
		}
		// -1 serves as "no such file": it is set anew for each pass, and a value still there after
		// the read sends the search on.
		timeStamp = -1;
		fileSystem->ReadFile(candidate.c_str(), nullptr, &timeStamp);
		if (timeStamp != -1) {
			source = candidate;
			break;
		}
	}

	state.Set("text", "Test Text!");

	kuTokenParser& parser = uiManagerLocal.mapParser;
	bool listed = parser.IsLoaded() && parser.StartParsing(source.c_str());
	// A list missing from the map's cache is made from the text and stays in the parser for later
	// loads and for EndLevelLoad to write out. If the file cannot be read, the second StartParsing
	// fails as well and the fallback desktop is built.
	if (!listed) {
		kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS |
		             LEXER_ALLOWBACKSLASHCONCAT);
		if (src.LoadFile(source.c_str())) {
			parser.LoadFromParser(src, source.c_str());
		}
		listed = parser.StartParsing(source.c_str());
	}

	if (listed) {
		kuToken token;
		while (parser.ReadToken(&token)) {
			if (token.Icmp("windowDef") == 0) {
				if (desktop->Parse(&parser, rebuild)) {
					// The flag has to follow Parse, which resets flags to 0. Names are resolved
					// last because a script or expression may name a window defined further down.
					desktop->flags |= WINFLAG_DESKTOP;
					desktop->FixupParms();
				}
			}
		}
		// ReadFromDemoFile takes source from this key, so the path travels inside the dictionary.
		state.Set("name", qpath);
		parser.DoneParsing();
	} else {
		// Fallback: a black 640 by 480 screen with the failed path in white. SetupFromState comes
		// after the assignments because it derives the client rectangle from them.
		desktop->flags = WINFLAG_DESKTOP;
		desktop->name = "Desktop";
		desktop->text = va("Invalid GUI: %s", qpath);
		desktop->rect = kuRectangle(0, 0, 640, 480);
		desktop->drawRect = kuRectangle(0, 0, 640, 480);
		desktop->foreColor = kuVec4(1, 1, 1, 1);
		desktop->backColor = kuVec4(0, 0, 0, 1);
		desktop->SetupFromState();
		common->Warning("Couldn't load gui: '%s'", source.c_str());
	}

	interactive = desktop->Interactive();
	// A reload passes here again; the search keeps the GUI from being listed, and later deleted,
	// twice.
	if (uiManagerLocal.guis.FindIndex(this) < 0) {
		uiManagerLocal.guis.Append(this);
	}
	loading = false;
	return true;
}

const char* kuUserInterfaceLocal::HandleEvent(const sysEvent_t* event, int _time, bool* updateVisuals) {
	time = _time;
	// A waiting bind window gets the next key press, ahead of the desktop. It is cleared before
	// the call, so it takes one key and may register itself again while handling it. Key releases
	// still go to the desktop.
	if (bindHandler != nullptr && event->type == SEV_KEY && event->value2 == 1) {
		kuWindow* handler = bindHandler;
		bindHandler = nullptr;
		return handler->HandleEvent(event, updateVisuals);
	}
	if (event->type == SEV_MOUSE) {
		// Mouse events carry movement, not position. The lower bound is kept here: a cursor at 5
		// moved by -8 stops at 0.
		cursorX += event->value;
		cursorY += event->value2;
		if (cursorX < 0) {
			cursorX = 0;
		}
		if (cursorY < 0) {
			cursorY = 0;
		}
	}
	if (desktop != nullptr) {
		return desktop->HandleEvent(event, updateVisuals);
	}
	return "";
}

void kuUserInterfaceLocal::HandleNamedEvent(const char* namedEvent) {
	if (desktop != nullptr) {
		desktop->RunNamedEvent(namedEvent);
	}
}

// The time is stored before drawing because expressions read it through GetTime as register 0. The
// clip rectangle pushed here must be popped on the same path.
void kuUserInterfaceLocal::Redraw(int _time, bool hud) {
	if (r_skipGuiShaders.GetInteger() > 5 || loading || desktop == nullptr) {
		return;
	}
	time = _time;
	if (dc != nullptr) {
		dc->PushClipRect(uiManagerLocal.ScreenRect());
	}
	desktop->Redraw(0, 0, hud);
	if (dc != nullptr) {
		dc->PopClipRect();
	}
}

void kuUserInterfaceLocal::DrawCursor() {
	if (dc == nullptr) {
		return;
	}
	const bool menu = desktop == nullptr || (desktop->GetFlags() & WINFLAG_MENUGUI) != 0;
	// The cursor is 32 units for a menu GUI or one without a desktop, else 56.
	dc->DrawCursor(&cursorX, &cursorY, menu ? 32.0f : 56.0f);
}

const char* kuUserInterfaceLocal::GetStateString(const char* varName, const char* defaultString) const {
	return state.GetString(varName, defaultString);
}

// Goes through atoi, so "2" is true while "true" is 0 and thus false; the default string is
// converted the same way.
bool kuUserInterfaceLocal::GetStateBool(const char* varName, const char* defaultString) const {
	return GetStateInt(varName, defaultString) != 0;
}

int kuUserInterfaceLocal::GetStateInt(const char* varName, const char* defaultString) const {
	return atoi(state.GetString(varName, defaultString));
}

float kuUserInterfaceLocal::GetStateFloat(const char* varName, const char* defaultString) const {
	return (float)atof(state.GetString(varName, defaultString));
}

void kuUserInterfaceLocal::StateChanged(int _time, bool redraw) {
	time = _time;
	if (desktop != nullptr) {
		desktop->StateChanged(redraw);
	}
	// The "noninteractive" state key overrides what the windows say; without it, an onAction
	// script in the tree decides.
	if (state.GetInt("noninteractive") != 0) {
		interactive = false;
	} else {
		interactive = desktop != nullptr && desktop->Interactive();
	}
}

const char* kuUserInterfaceLocal::Activate(bool activate, int _time) {
	time = _time;
	active = activate;
	if (desktop == nullptr) {
		return "";
	}
	// Emptied first so commands of an earlier activation are not returned again. The result points
	// into this member and holds until the next Activate changes it.
	activateStr.Empty();
	desktop->Activate(activate, activateStr);
	return activateStr.c_str();
}

void kuUserInterfaceLocal::Trigger(int _time) {
	time = _time;
	if (desktop != nullptr) {
		desktop->Trigger();
	}
}

// Walks the tree by the draw lists. Where a window knows a "bind" variable, the keys bound to that
// command are stored in the state under the variable's name, so texts can show them.
static void SetBindingNames(kuWindow* win, kuDict& state) {
	if (kuWinVar* var = win->GetWinVarByName("bind")) {
		state.Set(var->GetName(), kuKeyInput::KeysFromBinding(var->GetName()));
	}
	for (int i = 0; i < win->drawList.Num(); i++) {
		if (win->drawList[i].win != nullptr) {
			SetBindingNames(win->drawList[i].win, state);
		}
	}
}

void kuUserInterfaceLocal::SetKeyBindingNames() {
	if (desktop != nullptr) {
		SetBindingNames(desktop, state);
	}
}

size_t kuUserInterfaceLocal::Size() {
	size_t size = state.Allocated() + (size_t)kuGuiStrHeap(source) + 376;
	if (desktop != nullptr) {
		size += (size_t)desktop->Size();
	}
	return size;
}

// ----- save games and demos -----

namespace {

// Writes the length and then the bytes, without a terminator: "abc" is the number 3 and three
// characters. ReadText expects exactly this form.
void WriteText(kuFile* f, const kuStr& s) {
	const int len = s.Length();
	f->Write(&len, sizeof(len));
	f->Write(s.c_str(), len);
}

// Save files may be streams that cannot tell how much is left: the text is read in pieces, so
// a length beyond the bytes there fails at the first short read, having taken no more memory
// than the bytes that were there.
bool ReadText(kuFile* f, kuStr& out) {
	int len = 0;
	if (f->Read(&len, sizeof(len)) != sizeof(len)) {
		return false;
	}
	if (len < 0 || len > kuFile::MAX_STRING_LENGTH) {
		return false;
	}
	out.Empty();
	char buffer[1024];
	while (len > 0) {
		// A text of 2500 bytes is read as 1024, 1024 and 452.
		const int n = len < (int)sizeof(buffer) ? len : (int)sizeof(buffer);
		if (f->Read(buffer, n) != n) {
			return false;
		}
		for (int i = 0; i < n; i++) {
			out.Append(buffer[i]);
		}
		len -= n;
	}
	return true;
}

}  // namespace

// ReadFromSaveGame reads the fields in this same order, so a change here needs its twin there.
// Whether a desktop follows is not recorded: the reading GUI must have one if the writing GUI had.
bool kuUserInterfaceLocal::WriteToSaveGame(kuFile* savefile) const {
	const int num = state.GetNumKeyVals();
	savefile->Write(&num, sizeof(num));
	for (int i = 0; i < num; i++) {
		const kuKeyValue* kv = state.GetKeyVal(i);
		WriteText(savefile, kv->GetKey());
		WriteText(savefile, kv->GetValue());
	}
	savefile->Write(&active, sizeof(active));
	savefile->Write(&interactive, sizeof(interactive));
	savefile->Write(&uniqued, sizeof(uniqued));
	savefile->Write(&time, sizeof(time));
	WriteText(savefile, activateStr);
	WriteText(savefile, pendingCmd);
	WriteText(savefile, returnCmd);
	savefile->Write(&cursorX, sizeof(cursorX));
	savefile->Write(&cursorY, sizeof(cursorY));
	if (desktop != nullptr) {
		desktop->WriteToSaveGame(savefile);
	}
	return true;
}

bool kuUserInterfaceLocal::ReadFromSaveGame(kuFile* savefile) {
	state.Clear();
	int num = 0;
	// A negative count is refused here; one that is too large fails at the first string the file
	// cannot supply.
	if (savefile->Read(&num, sizeof(num)) != sizeof(num) || num < 0) {
		common->Warning("GUI save record of %s is damaged", source.c_str());
		return false;
	}
	kuStr key, value;
	for (int i = 0; i < num; i++) {
		if (!ReadText(savefile, key) || !ReadText(savefile, value)) {
			common->Warning("GUI save record of %s is damaged", source.c_str());
			return false;
		}
		state.Set(key.c_str(), value.c_str());
	}
	// The three flags are read as bytes and compared with 0, so a damaged byte such as 7 cannot
	// end up as the raw content of a bool.
	uint8_t flagBytes[3];
	if (savefile->Read(flagBytes, 3) != 3 || savefile->Read(&time, sizeof(time)) != sizeof(time) ||
	    !ReadText(savefile, activateStr) || !ReadText(savefile, pendingCmd) || !ReadText(savefile, returnCmd) ||
	    savefile->Read(&cursorX, sizeof(cursorX)) != sizeof(cursorX) ||
	    savefile->Read(&cursorY, sizeof(cursorY)) != sizeof(cursorY)) {
		common->Warning("GUI save record of %s is damaged", source.c_str());
		return false;
	}
	active = flagBytes[0] != 0;
	interactive = flagBytes[1] != 0;
	uniqued = flagBytes[2] != 0;
	if (desktop != nullptr) {
		return desktop->ReadFromSaveGame(savefile);
	}
	return true;
}

void kuUserInterfaceLocal::WriteToDemoFile(kuDemoFile* f) {
	f->WriteDict(state);
	if (desktop != nullptr) {
		desktop->WriteToDemoFile(f);
	}
	f->WriteFloat(cursorX);
	f->WriteFloat(cursorY);
}

// Reuses the desktop or makes one, then restores the cursor. The order mirrors WriteToDemoFile.
// Repeated reads into the same GUI leave a single entry in demoGuis.
void kuUserInterfaceLocal::ReadFromDemoFile(kuDemoFile* f) {
	f->ReadDict(state);
	source = state.GetString("name");
	if (desktop != nullptr) {
		f->Log("re-using gui\n");
		desktop->ReadFromDemoFile(f, false);
	} else {
		f->Log("creating new gui\n");
		desktop = new kuWindow(this);
		desktop->flags = WINFLAG_DESKTOP;
		desktop->ReadFromDemoFile(f, true);
	}
	f->ReadFloat(cursorX);
	f->ReadFloat(cursorY);
	if (uiManagerLocal.demoGuis.FindIndex(this) < 0) {
		uiManagerLocal.demoGuis.Append(this);
	}
}
