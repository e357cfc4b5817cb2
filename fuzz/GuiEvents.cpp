// Arbitrary event sequences driving a loaded menu GUI: each four bytes are one key, button,
// motion, character, named event, time step or frame. Routing must never lose the tree, read
// outside a window or end in anything but a usable GUI.

#include <cstdlib>
#include <string>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GuiFuzz.h"
#include "fuzz/support/SameOutcome.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// Turns fuzz bytes into GUI input and frames on one fixed menu, then hands the GUI's saved state
// over as the input's outcome. The menu file is set up once per process, but each input loads its
// own GUI from it, fills the list rows and activates it before the first record runs. One running
// time value is shared by the records, and just the frame records move it on. Edit mode and held
// keys live outside the GUI, so they carry from record to record and are reset when the input
// ends.
extern kuCVar gui_edit;

namespace {

// Buttons, a modal dialog, a movable bordered panel with nested windows, hover and escape
// scripts, transitions, a window focusing the desktop and one re-parsed over another.
const char* const MENU =
    "windowDef Desktop { rect 0, 0, 640, 480 menugui 1 onESC { set \"cmd\" \"close\" ; }"
    " onAction { setFocus \"Desktop\" ; }"
    " windowDef play { rect 20, 20, 200, 40 text \"Play\" onAction { set \"cmd\" \"play\" ; }"
    "  onMouseEnter { transition \"forecolor\" \"1 1 1 1\" \"1 0 0 1\" \"200\" ; }"
    "  onMouseExit { set \"cmd\" \"exit\" ; } onActionRelease { set \"gui::released\" \"1\" ; } }"
    " windowDef panel { rect 100, 100, 300, 200 bordersize 8 bordercolor 1, 1, 1, 1"
    "  windowDef ok { rect 10, 10, 50, 20 wantenter 1 onAction { setFocus \"cancel\" ; set \"cmd\" \"ok\" ; } }"
    "  windowDef cancel { rect 70, 10, 50, 20 onAction { resetTime \"panel\" \"0\" ; } onESC { set \"cmd\" \"c\" ; } }"
    "  windowDef inner { rect 10, 40, 200, 100 onAction { setFocus \"play\" ; }"
    "   windowDef deep { rect 5, 5, 50, 50 noevents 0 onAction { showCursor \"0\" ; } } } }"
    " windowDef dialog { rect 300, 300, 200, 100 modal 1 onAction { set \"visible\" \"0\" ; } }"
    " windowDef again { rect 500, 0, 100, 100 windowDef gone { rect 0, 0, 10, 10 onAction { set \"cmd\" \"g\" ; } } }"
    " windowDef again { rect 500, 0, 100, 100 onAction { set \"cmd\" \"again\" ; } }"
    " sliderDef volume { rect 20, 400, 200, 20 cvar \"s_volume_dB\" step 2 low -10 high 10 }"
    " sliderDef thin { rect 250, 400, 8, 8 vertical 1 verticalflip 1 cvar \"s_volume_dB\" liveUpdate 0 cvarGroup \"g\""
    "  onNamedEvent x { } }"
    " listDef levels { rect 300, 100, 300, 120 listname \"lv\" multipleSel 1 tabstops \"0, 100\" tabTypes \"0, 1\""
    "  tabIconSizes \"8,8\" mtr_a \"guis/assets/white\" onEnter { set \"cmd\" \"enter\" ; }"
    "  onAction { set \"gui::lv_clicked\" \"1\" ; } } }";

// A record's byte picks a key modulo the 20 entries, so 27 gives index 7, K_LSHIFT. Adding or
// reordering entries changes what existing inputs press.
const int keys[] = {K_MOUSE1, K_MOUSE2,   K_MOUSE3,     K_TAB,       K_ESCAPE,     K_JOY9,      K_ENTER,
                    K_LSHIFT, 'a',        K_BACKSPACE,  K_LCTRL,     K_UPARROW,    K_DOWNARROW, K_PGUP,
                    K_PGDN,   K_MWHEELUP, K_MWHEELDOWN, K_LEFTARROW, K_RIGHTARROW, K_KP_ENTER};

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	// MENU is a pointer, so its length must come from strlen; sizeof would give the size of the
	// pointer.
	KuGuiFuzzFiles("guis/fuzzmenu.gui", MENU, (int)strlen(MENU));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	KuFuzzReset();
	kuGuiFuzzSession session(true);
	// Declared after the session, so it is destroyed first: the cvar and key states are reset
	// before the session ends, on a normal return.
	struct stop_t {
		~stop_t() {
			gui_edit.SetBool(false);
			kuKeyInput::ClearStates();
		}
	} stop;
	kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->Alloc());
	// The description is fixed, so a failed load here is not the input's doing and stops the run.
	if (!gui->InitFromFile("guis/fuzzmenu.gui") || gui->GetDesktop() == nullptr) {
		abort();
	}
	// Rows 0, 3, 6 and 9 put the mtr_a name in their second column, which the list's tabTypes
	// marks 1; the others have three columns against two tab stops.
	for (int i = 0; i < 12; i++) {
		gui->SetStateString(va("lv_item_%i", i), i % 3 == 0 ? va("row %i\tmtr_a", i) : va("row %i\tx\ty", i));
	}
	gui->Activate(true, 1);
	int time = 2;
	// A tail shorter than four bytes is ignored: with 10 bytes, records start at 0 and 4, and the
	// last two go unread.
	for (size_t at = 0; at + 4 <= size; at += 4) {
		const uint8_t op = data[at], a = data[at + 1], b = data[at + 2], c = data[at + 3];
		sysEvent_t ev = {};
		switch (op % 8) {
			case 0:
			case 1:
				ev.type = SEV_KEY;
				ev.value = keys[a % (sizeof(keys) / sizeof(keys[0]))];
				ev.value2 = b & 1;
				// Shift and control are also recorded as held or released before the event goes
				// out, so that handlers asking for the key state see this change.
				if (ev.value == K_LSHIFT || ev.value == K_LCTRL) {
					kuKeyInput::PreliminaryKeyEvent(ev.value, ev.value2 != 0);
				}
				gui->HandleEvent(&ev, time);
				break;
			case 2:
				ev.type = SEV_MOUSE;
				// small moves, and now and then the "no position" value
				ev.value = c == 255 ? -2000 : (int)(int8_t)a * 4;
				// The byte is taken as signed, so 255 moves by -4 and the range is -512 to 508.
				ev.value2 = (int)(int8_t)b * 4;
				gui->HandleEvent(&ev, time);
				break;
			case 3:
				// Integer scaling reaches both edges: 0 gives 0, 128 gives 321 across, and 255
				// gives 640 or 480.
				gui->SetCursor((float)(a * 640 / 255), (float)(b * 480 / 255));
				break;
			case 4:
				ev.type = SEV_CHAR;
				ev.value = a;
				gui->HandleEvent(&ev, time);
				break;
			case 5:
				// Steps run from 0 to 2040, so time never goes back, and a zero step redraws at
				// the same time.
				time += a * 8;
				gui->Redraw(time, (b & 1) != 0);
				break;
			case 6:
				gui_edit.SetBool((a & 1) != 0);
				break;
			default:
				if (a & 1) {
					gui->Trigger(time);
				} else {
					gui->StateChanged(time, true);
				}
				// Group g is the one the thin slider names; with liveUpdate 0 there, these events
				// are its explicit cvar read and write.
				gui->HandleNamedEvent((c & 1) ? "cvar write g" : "cvar read g");
				// An even b deactivates the GUI, and later records still reach it in that state.
				gui->Activate((b & 1) != 0, time);
				break;
		}
	}
	gui->Redraw(time + 1);
	KuFuzzSameOutcome::Check(data, size, KuGuiFuzzSave(gui));
	return 0;
}
