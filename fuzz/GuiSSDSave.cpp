// Save records of a GUI holding the asteroid shooter, damaged by the input: the first four bytes
// choose where the record is cut, the second four where the rest is laid over it, or with a first
// byte of 0xff the input is the record. A read fails cleanly and leaves the game and the shared
// pools as they were, or what it read plays on, saves, reads into a fresh GUI and saves to the
// same bytes.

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
#include "ui/GameSSDWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

const char DESCRIPTION[] =
    "windowDef Desktop { rect 0, 0, 640, 480"
    " gameSSDDef ssd { rect 0, 0, 640, 480 levelcount 1 weaponCount 2"
    " levelData01 \"10 3\" asteroidData01 \"400 600 50 150 0.1 0.5 100 300 2 10 50\""
    " astronautData01 \"2000 2500 0.1 0.2 200 400 1 100 -50\" powerupData01 \"800 900 0.1 0.3 150 250\""
    " weaponData01 \"1000 1 16\" weaponData02 \"2000 5 32\" beginLevel 1 } }";

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuGuiFuzzFiles("guis/fuzzssd.gui", DESCRIPTION, sizeof(DESCRIPTION) - 1);
}

kuUserInterfaceLocal* Fresh() {
	return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/fuzzssd.gui", true, true));
}

kuGameSSDWindow* Game(kuUserInterfaceLocal* gui) {
	drawWin_t* d = gui->GetDesktop() != nullptr ? gui->GetDesktop()->FindChildByName("ssd") : nullptr;
	kuGameSSDWindow* game = d != nullptr ? dynamic_cast<kuGameSSDWindow*>(d->win) : nullptr;
	KuFuzzCheck(game != nullptr);
	return game;
}

void Click(kuUserInterfaceLocal* gui, int time) {
	sysEvent_t click = {};
	click.type = SEV_KEY;
	click.value = K_MOUSE1;
	click.value2 = 1;
	gui->HandleEvent(&click, time);
}

// The slots in use, whoever holds them.
int SlotsInUse() {
	int n = 0;
	for (const SSDEntity& e : SSDAsteroid::asteroidPool) {
		n += e.inUse;
	}
	for (const SSDEntity& e : SSDAstronaut::astronautPool) {
		n += e.inUse;
	}
	for (const SSDEntity& e : SSDExplosion::explosionPool) {
		n += e.inUse;
	}
	for (const SSDEntity& e : SSDPoints::pointsPool) {
		n += e.inUse;
	}
	for (const SSDEntity& e : SSDProjectile::projectilePool) {
		n += e.inUse;
	}
	for (const SSDEntity& e : SSDPowerup::powerupPool) {
		n += e.inUse;
	}
	return n;
}

// A level in play: entities of every kind, shots on whatever is under the cursor; saved, then its slots go free,
// so that a record read later may take them.
std::string PlayedRecord() {
	kuGameSSDWindow::random.SetSeed(7);
	kuUserInterfaceLocal* played = Fresh();
	KuFuzzCheck(played != nullptr && played->GetDesktop() != nullptr);
	played->Activate(true, 100);
	played->SetCursor(320, 240);
	int t = 100;
	for (int i = 0; i < 40; i++) {
		played->Redraw(t += 16);
		if (i % 3 == 0) {
			Click(played, t);
		}
	}
	KuFuzzCheck(Game(played)->activeEntities.Num() > 0);
	const std::string record = KuGuiFuzzSave(played);
	Game(played)->ResetGameStats();
	KuFuzzCheck(SlotsInUse() == 0);
	return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	StartOnce();
	const KuFuzzInput input;
	kuGuiFuzzSession session(true);
	uiManager->Init();

	// the play before the save is the same for every input, and took most of the time: it is played once, and
	// every input's own play draws the same numbers
	static const std::string played = PlayedRecord();
	kuGameSSDWindow::random.SetSeed(7);
	int t = 740;
	std::string record = played;
	KuGuiFuzzDamage(record, data, size);

	kuUserInterfaceLocal* first = Fresh();
	kuGameSSDWindow* game = Game(first);
	kuFile_Memory in("in", record.c_str(), (int)record.size());
	if (!first->ReadFromSaveGame(&in)) {
		// nothing of a refused record is left in the pools
		KuFuzzCheck(SlotsInUse() == 0 && game->activeEntities.Num() == 0);
		KuFuzzSameOutcome::Check(data, size, "refused");
		return 0;
	}
	KuFuzzCheck(SlotsInUse() == game->activeEntities.Num());
	for (int i = 0; i < 20; i++) {
		first->Redraw(t += 16);
		if (i % 4 == 0) {
			Click(first, t);
		}
	}
	const std::string again = KuGuiFuzzSave(first);
	game->ResetGameStats();
	kuUserInterfaceLocal* second = Fresh();
	kuFile_Memory back("back", again.c_str(), (int)again.size());
	KuFuzzCheck(second->ReadFromSaveGame(&back) && KuGuiFuzzSave(second) == again);
	KuFuzzSameOutcome::Check(data, size, again);
	return 0;
}
