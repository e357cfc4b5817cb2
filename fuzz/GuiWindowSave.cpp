// Save records of a GUI with every window kind, damaged by the input: the input's first four
// bytes choose where the record is cut, the rest is laid over it from the fifth byte on
// (offset in the second four bytes), or with a first byte of 0xff the input is the record. A
// read fails cleanly, or what it read saves, reads into a fresh GUI and saves to the same bytes.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GuiFuzz.h"
#include "fuzz/support/SameOutcome.h"
#include "renderer/Font.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

const char DESCRIPTION[] =
    "windowDef Desktop { rect 0, 0, 640, 480 float level 3"
    " windowDef plain { rect 5, 5, 50, 10 text \"simple\" }"
    " windowDef button { rect 10, 20, 100, 30 forecolor 1, 1, 1, 1"
    "  onAction { set \"cmd\" \"clicked\" ; } onTime 0 { set \"text\" \"started\" ; }"
    "  onNamedEvent fade { transition \"forecolor\" \"1 1 1 1\" \"0 0 0 0\" \"1000\" ;"
    "   transition \"plain::rect\" \"5 5 50 10\" \"100 100 50 10\" \"1000\" ; } }"
    " windowDef shown { rect 0, 0, 10, 10 visible (\"gui::flag\" == 1) }"
    " editDef name { rect 10, 60, 200, 20 text \"gui::player\" }"
    " choiceDef pick { rect 10, 90, 200, 20 choices \"A;B;C\" gui \"picked\" }"
    " bindDef key { rect 10, 120, 200, 20 bind \"_attack\" }"
    " listDef list { rect 10, 180, 200, 80 listname \"L\" }"
    " fieldDef line { rect 10, 150, 200, 20 text \"gui::line\" cursorvar \"pos\" } }";

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuGuiFuzzFiles("guis/fuzzsave.gui", DESCRIPTION, sizeof(DESCRIPTION) - 1);
}

kuUserInterfaceLocal* Fresh() {
	return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/fuzzsave.gui", true, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	KuFuzzReset();
	kuGuiFuzzSession session(true);
	uiManager->Init();

	kuUserInterfaceLocal* played = Fresh();
	if (played == nullptr || played->GetDesktop() == nullptr) {
		abort();
	}
	played->SetStateString("flag", "1");
	played->Activate(true, 100);
	played->Redraw(200);
	played->HandleNamedEvent("fade");
	played->Redraw(700);
	std::string record = KuGuiFuzzSave(played);
	KuGuiFuzzDamage(record, data, size);

	KuFuzzSameOutcome::Check(data, size,
	                         KuGuiFuzzReadBack(record, Fresh, [](kuUserInterfaceLocal* first) { first->Redraw(800); }));
	return 0;
}
