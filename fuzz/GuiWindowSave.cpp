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
	const char font[] = {'k', 'u', 'f', '*', 0, 48, 0, 40, (char)0xff, (char)0xf6, 0, 0};
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath");
	fileSystem->WriteFile("guis/fuzzsave.gui", DESCRIPTION, sizeof(DESCRIPTION) - 1, "fs_basepath");
}

kuUserInterfaceLocal* Fresh() {
	return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/fuzzsave.gui", true, true));
}

std::string Save(kuUserInterfaceLocal* gui) {
	kuFile_Memory out("save");
	gui->WriteToSaveGame(&out);
	return std::string(static_cast<const kuFile_Memory&>(out).GetDataPtr(), out.Length());
}

uint32_t Word(const uint8_t* p) {
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	KuFuzzReset();
	declManager->Init();
	declManager->Init2();
	static kuRecordingRenderSystem render;
	static kuDeviceContext context;
	context.Init();
	dc = &context;
	struct stop_t {
		~stop_t() {
			dc = nullptr;
			context.Shutdown();
			uiManager->Shutdown();
			R_ResetFonts();
			declManager->Shutdown();
		}
	} stop;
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
	std::string record = Save(played);
	if (size > 0 && data[0] == 0xff) {
		record.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
	} else if (size >= 8) {
		const size_t cut = Word(data) % (record.size() + 1);
		const size_t at = Word(data + 4) % (record.size() + 1);
		for (size_t i = 8; i < size && at + i - 8 < record.size(); i++) {
			record[at + i - 8] = (char)data[i];
		}
		record.resize(cut == 0 ? record.size() : cut);
	}

	kuUserInterfaceLocal* first = Fresh();
	kuFile_Memory in("in", record.c_str(), (int)record.size());
	if (!first->ReadFromSaveGame(&in)) {
		return 0;
	}
	first->Redraw(800);
	const std::string again = Save(first);
	kuUserInterfaceLocal* second = Fresh();
	kuFile_Memory back("back", again.c_str(), (int)again.size());
	if (!second->ReadFromSaveGame(&back) || Save(second) != again) {
		abort();
	}
	return 0;
}
