// Arbitrary bytes as a GUI description: tokenised as the GUI loader does and loaded into a user
// interface, which must always come out usable, then driven: time passes, named events, scripts,
// transitions and frames drawn through a recording render system.

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GuiFuzz.h"
#include "fuzz/support/SameOutcome.h"
#include "kulib/CVar.h"
#include "kulib/Parser.h"
#include "renderer/Font.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

extern kuCVar gui_debug;

namespace {

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuGuiFuzzFiles();
}

// The names of the tree's named events, a few of them.
void NamedEvents(kuWindow* win, std::vector<std::string>& names, int depth = 0) {
	if (depth > 64) {
		return;
	}
	for (const namedEvent_t* ev : win->namedEvents) {
		if (names.size() < 16) {
			names.push_back(ev->name.c_str());
		}
	}
	for (kuWindow* child : win->children) {
		NamedEvents(child, names, depth + 1);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	const KuFuzzInput input;
	// the declarations start once a process, and again only after an input that made some of its own
	kuGuiFuzzSession session(true);
	struct stop_t {
		~stop_t() { gui_debug.SetInteger(0); }
	} stop;
	const std::string text(reinterpret_cast<const char*>(data), size);
	kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS |
	             LEXER_ALLOWBACKSLASHCONCAT);
	try {
		src.LoadMemory(text.c_str(), (int)text.size(), "guis/fuzz.gui");
		kuTokenParser& cache = uiManagerLocal.MapParser();
		cache.Clear();
		cache.LoadFromParser(src, "guis/fuzz.gui");
	} catch (const kuException&) {
		return 0;  // the text parser refused it: the GUI loader would fall back to the invalid GUI
	}
	kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->Alloc());
	if (!gui->InitFromFile("guis/fuzz.gui") || gui->GetDesktop() == nullptr) {
		abort();
	}
	gui->StateChanged(1);
	gui->Activate(true, 2);
	// the compiled expressions run at a few times, forced and reused
	for (int t : {0, 2, 1000}) {
		gui->SetTime(t);
		gui->GetDesktop()->EvalRegs(-1, true);
		gui->GetDesktop()->EvalRegs(1, false);
	}
	// scripts by name, the time line and transitions over several frames, in both debug overlays
	std::vector<std::string> names = {"go"};
	NamedEvents(gui->GetDesktop(), names);
	int frame = 0;
	for (int t : {5, 6, 250, 999, 1000, 1001, 4000, 4000, 100000}) {
		if (frame < (int)names.size()) {
			gui->HandleNamedEvent(names[frame].c_str());
		}
		gui_debug.SetInteger(frame % 3);
		gui->Redraw(t, (frame & 1) != 0);
		// and a few events over whatever tree it is
		static const int keys[] = {K_MOUSE1, K_TAB,  K_DOWNARROW, K_ESCAPE,    K_ENTER,
		                           K_MOUSE2, K_PGDN, K_MOUSE1,    K_RIGHTARROW};
		sysEvent_t ev = {};
		ev.type = SEV_MOUSE;
		ev.value = (frame * 97) % 640 - 320;
		ev.value2 = (frame * 53) % 480 - 240;
		gui->HandleEvent(&ev, t);
		ev.type = SEV_KEY;
		ev.value = keys[frame];
		ev.value2 = 1;
		gui->HandleEvent(&ev, t);
		ev.value2 = 0;
		gui->HandleEvent(&ev, t);
		ev = sysEvent_t{};
		ev.type = SEV_CHAR;
		ev.value = 'a' + frame;
		gui->HandleEvent(&ev, t);
		frame++;
	}
	// what the GUI came to: an input meets the declarations earlier inputs left, and must end as it would alone
	if (KuFuzzSameOutcome::On()) {
		KuFuzzSameOutcome::Check(data, size, KuGuiFuzzSave(gui));
	}
	return 0;
}
