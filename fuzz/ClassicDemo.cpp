// Arbitrary bytes as a demo lump, beside a one-room level E1M1 with its texture, sky and flats: the demo is
// refused with a warning, or plays tic by tic through the game's ticker until it ends at its marker or at
// the lump's end; nothing is read outside the lump and the demo buffer is released at its end.

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/r_data.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp();
	if (size > 65536) {
		return 0;
	}
	kuFuzzLumps lumps = KuFuzzRoomResources();
	lumps.insert(lumps.end(), KuFuzzScreenLumps().begin(), KuFuzzScreenLumps().end());
	// player 1's start in the middle of the room, facing north
	for (auto& lump : KuFuzzRoom({128, 128, 90, 1, 7}, 0)) {
		lumps.push_back(lump);
	}
	lumps.push_back({"DEMO1", std::vector<uint8_t>(data, data + size)});
	VorkLib::SetPlayer(0);
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			R_InitData();
			g->playerInGame[0] = 1;
			G_DeferedPlayDemo("demo1");
			// a tic reads at least four bytes a player, so the demo has ended well before this
			for (int tic = 0; tic < 40000 && (g->demoPlayback || g->gameAction == ga_playdemo); tic++) {
				G_Ticker();
				g->gameTic++;
			}
			if (g->demoPlayback || g->demoBuffer) {
				__builtin_trap();  // a demo that does not end, or keeps its buffer
			}
		}
	} catch (const kuClassicError&) {
	}
	G_ReleaseDemo();
	KuClassicFuzzClose(path);
	return 0;
}
