// The asteroid shooter's data texts: the first byte chooses the record kind, the rest is the text
// of a description key's value. The parser reports what is missing or wrong and reads on; it
// never throws, writes past the lists or reads the same text two ways.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GuiFuzz.h"
#include "fuzz/support/SameOutcome.h"
#include "renderer/Font.h"
#include "ui/DeviceContext.h"
#include "ui/GameSSDWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

const char DESCRIPTION[] =
    "windowDef Desktop { rect 0, 0, 640, 480 gameSSDDef ssd { rect 0, 0, 640, 480 levelcount 1 weaponCount 1 } }";

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuGuiFuzzFiles("guis/fuzzssddata.gui", DESCRIPTION, sizeof(DESCRIPTION) - 1);
}

// The record of the kind as bytes.
std::string Record(kuGameSSDWindow* game, int kind) {
	switch (kind) {
		case 0:
			return std::string(reinterpret_cast<const char*>(&game->levelData[0]), sizeof(SSDLevelData));
		case 1:
			return std::string(reinterpret_cast<const char*>(&game->asteroidData[0]), sizeof(SSDAsteroidData));
		case 2:
			return std::string(reinterpret_cast<const char*>(&game->astronautData[0]), sizeof(SSDAstronautData));
		case 3:
			return std::string(reinterpret_cast<const char*>(&game->powerupData[0]), sizeof(SSDPowerupData));
		default:
			return std::string(reinterpret_cast<const char*>(&game->weaponData[0]), sizeof(SSDWeaponData));
	}
}

void Parse(kuGameSSDWindow* game, int kind, const kuStr& text) {
	switch (kind) {
		case 0:
			game->ParseLevelData(0, text);
			break;
		case 1:
			game->ParseAsteroidData(0, text);
			break;
		case 2:
			game->ParseAstronautData(0, text);
			break;
		case 3:
			game->ParsePowerupData(0, text);
			break;
		default:
			game->ParseWeaponData(0, text);
			break;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzInput input;
	if (size == 0 || size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	// the declarations the window's materials make are the same every input: started once, they are found
	// again instead of parsed again
	kuGuiFuzzSession session(true);
	uiManager->Init();
	kuUserInterfaceLocal* gui =
	    static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/fuzzssddata.gui", true, true));
	KuFuzzCheck(gui != nullptr && gui->GetDesktop() != nullptr);
	drawWin_t* d = gui->GetDesktop()->FindChildByName("ssd");
	kuGameSSDWindow* game = d != nullptr ? dynamic_cast<kuGameSSDWindow*>(d->win) : nullptr;
	KuFuzzCheck(game != nullptr);
	const int kind = data[0] % 5;
	const kuStr text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1).c_str());
	try {
		Parse(game, kind, text);
		const std::string once = Record(game, kind);
		Parse(game, kind, text);
		KuFuzzCheck(Record(game, kind) == once);
		KuFuzzSameOutcome::Check(data, size, once);
	} catch (const kuException&) {
		abort();  // a bad text is reported and read on, never thrown out of the description
	}
	KuFuzzCheck(game->levelData.Num() == 1 && game->weaponData.Num() == 1);
	KuFuzzCheck(testCommon.fatalErrors.empty());
	return 0;
}
