// Save records of a GUI holding the arcade game windows (bear and brick games), damaged by the input: the first four
// bytes choose where the record is cut, the second four where the rest is laid over it, or with
// a first byte of 0xff the input is the record. A read fails cleanly, or what it read plays on,
// saves, reads into a fresh GUI and saves to the same bytes.

#include <cstdlib>
#include <string>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/Font.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

const char DESCRIPTION[] =
    "windowDef Desktop { rect 0, 0, 640, 480"
    " gameBearShootDef bear { rect 0, 0, 640, 480 onNewGame 1 }"
    " gameBustOutDef bust { rect 0, 0, 640, 480 numLevels 1 onNewGame 1 } }";

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	const char font[] = {'k', 'u', 'f', '*', 0, 48, 0, 40, (char)0xff, (char)0xf6, 0, 0};
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font, sizeof(font), "fs_basepath");
	fileSystem->WriteFile("guis/fuzzarcade.gui", DESCRIPTION, sizeof(DESCRIPTION) - 1, "fs_basepath");
	// a 9 x 12 board, top row first, a brick of each power-up kind in every row
	std::string board(18, '\0');
	board[2] = 2;
	board[12] = 9;
	board[14] = 12;
	board[16] = 32;
	board[17] = 8 | 0x20;
	for (int i = 0; i < 9 * 12; i++) {
		const char px[4] = {(char)(i * 7), 100, (char)200,
		                    (char)(i % 9 == 0   ? 0
		                           : i % 3 == 0 ? 255
		                           : i % 3 == 1 ? 60
		                                        : 200)};
		board.append(px, 4);
	}
	fileSystem->WriteFile("guis/assets/bustout/level1.tga", board.data(), (int)board.size(), "fs_basepath");
}

kuUserInterfaceLocal* Fresh() {
	return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/fuzzarcade.gui", true, true));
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
	played->Activate(true, 100);
	played->Redraw(200);
	played->GetDesktop()->FindChildByName("bear")->win->GetWinVarByName("onFire")->Set("1");
	played->SetCursor(320, 300);
	sysEvent_t click = {};
	click.type = SEV_KEY;
	click.value = K_MOUSE1;
	click.value2 = 1;
	played->HandleEvent(&click, 210);
	for (int t = 216; t < 1200; t += 16) {
		played->Redraw(t);
	}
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
	for (int t = 600; t < 700; t += 16) {
		first->Redraw(t);
	}
	const std::string again = Save(first);
	kuUserInterfaceLocal* second = Fresh();
	kuFile_Memory back("back", again.c_str(), (int)again.size());
	if (!second->ReadFromSaveGame(&back) || Save(second) != again) {
		abort();
	}
	return 0;
}
