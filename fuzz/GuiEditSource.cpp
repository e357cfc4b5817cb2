// Arbitrary bytes as the "source" file of edit windows (single-line, wrapping, read-only and
// password forms), then typed into, edited with every editing key and drawn.

#include <cstdlib>
#include <string>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GuiFuzz.h"
#include "fuzz/support/SameOutcome.h"
#include "renderer/Font.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/EditWindow.h"
#include "ui/UserInterfaceLocal.h"

namespace {

const char DESCRIPTION[] =
    "windowDef Desktop { rect 0, 0, 640, 480"
    " editDef one { rect 10, 10, 200, 20 source \"guis/fuzz.txt\" maxchars 4096 }"
    " editDef wrapped { rect 10, 40, 200, 100 source \"guis/fuzz.txt\" wrap 1 maxchars 8000 }"
    " editDef forced { rect 10, 150, 200, 60 source \"guis/fuzz.txt\" wrap 1 forceScroll 1 readonly 1 }"
    " editDef secret { rect 10, 220, 200, 20 source \"guis/fuzz.txt\" password 1 numeric 1 } }";

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuGuiFuzzFiles("guis/fuzzedit.gui", DESCRIPTION, sizeof(DESCRIPTION) - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	const KuFuzzInput input;
	kuGuiFuzzSession session(true);
	struct stop_t {
		~stop_t() { kuKeyInput::ClearStates(); }
	} stop;
	fileSystem->WriteFile("guis/fuzz.txt", data, (int)size, "fs_basepath");
	uiManager->Init();
	kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/fuzzedit.gui", true, true));
	if (gui == nullptr || gui->GetDesktop() == nullptr) {
		abort();
	}
	gui->Activate(true, 1);
	// t counts the events (it picks the typed characters); a key's down, up and character come in one frame, as
	// the game hands a frame's events over, so that the windows' time line runs once for them
	int t = 2;
	int frame = 2;
	std::string outcome;
	static const int keys[] = {K_HOME,      K_END,     K_LEFTARROW, K_RIGHTARROW, K_UPARROW, K_DOWNARROW,
	                           K_BACKSPACE, K_DEL,     K_INS,       K_ENTER,      K_ESCAPE,  K_HOME,
	                           K_DOWNARROW, K_UPARROW, K_BACKSPACE, K_END,        K_DEL,     K_INS};
	for (const char* name : {"one", "wrapped", "forced", "secret"}) {
		drawWin_t* d = gui->GetDesktop()->FindChildByName(name);
		kuEditWindow* e = d != nullptr ? dynamic_cast<kuEditWindow*>(d->win) : nullptr;
		if (e == nullptr) {
			abort();
		}
		gui->GetDesktop()->SetFocus(e);
		gui->Redraw(frame++);
		t++;
		for (int ctrl = 0; ctrl < 2; ctrl++) {
			kuKeyInput::PreliminaryKeyEvent(K_LCTRL, ctrl != 0);
			for (int key : keys) {
				sysEvent_t ev = {};
				ev.type = SEV_KEY;
				ev.value = key;
				ev.value2 = 1;
				gui->HandleEvent(&ev, frame);
				ev.value2 = 0;
				gui->HandleEvent(&ev, frame);
				t += 2;
				ev = sysEvent_t{};
				ev.type = SEV_CHAR;
				ev.value = size > 0 ? data[(size_t)t % size] : 'a';
				gui->HandleEvent(&ev, frame++);
				t++;
				if (e->GetCursorIndex() > e->text.Length() || e->GetCursorIndex() < -1) {
					abort();
				}
			}
			gui->Redraw(frame++);
			t++;
		}
		outcome += std::string(name) + " " + std::to_string(e->GetCursorIndex()) + " " + e->text.c_str() + "\n";
	}
	KuFuzzSameOutcome::Check(data, size, outcome);
	return 0;
}
