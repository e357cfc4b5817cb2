#ifndef FUZZ_SUPPORT_GLASSGAME_H
#define FUZZ_SUPPORT_GLASSGAME_H

// The glass targets' game: a one-room map whose models are the test panes (game/tests/support/GlassPane.h).

#include "fuzz/support/OneRoomGame.h"
#include "game/tests/support/GlassPane.h"

inline void KuFuzzStartGlassGame() {
	KuFuzzGameSetup setup;
	setup.defs = "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n";
	setup.mapName = "maps/fuzzglass.map";
	setup.makeModels = []() -> kuRenderModelManager* { return new kuGlassPane::PaneModels; };
	KuFuzzStartGame(setup);
}

#endif
