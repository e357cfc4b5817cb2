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
#include "fuzz/support/GuiFuzz.h"
#include "fuzz/support/SameOutcome.h"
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
	KuGuiFuzzFiles("guis/fuzzarcade.gui", DESCRIPTION, sizeof(DESCRIPTION) - 1);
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

// Both games a second in play, a shot fired and the ball in the air, saved.
std::string PlayedRecord() {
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
	return KuGuiFuzzSave(played);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	const KuFuzzInput input;
	kuGuiFuzzSession session(true);
	uiManager->Init();

	// the play before the save is the same for every input, and took most of the time: it is played once
	static const std::string played = PlayedRecord();
	std::string record = played;
	KuGuiFuzzDamage(record, data, size);

	const std::string outcome = KuGuiFuzzReadBack(record, Fresh, [](kuUserInterfaceLocal* first) {
		for (int t = 600; t < 700; t += 16) {
			first->Redraw(t);
		}
	});
	KuFuzzSameOutcome::Check(data, size, outcome);
	return 0;
}
