// The classic save loader over a one-room level E1M1 holding the player, a monster, a barrel and an item,
// and every kind of moving sector and light. The first byte picks the file: 0, the rest of the input as it
// is; otherwise a save of that level, made in this process, with the rest of the input as patches (two
// bytes of offset, most significant first, and one byte to add), which reaches past the header's checks.
// A save is refused with the fatal classic error or loads; a loaded game is saved again at once, which walks
// everything the load linked. Nothing may read outside the file, crash, hang or leak.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/p_movers.h"
#include "classic/p_saveg.h"
#include "classic/r_data.h"
#include "classic/r_view.h"
#include "classic/v_video.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

namespace {

// What level set-up caches besides the map: the palette, the heads-up font and the status bar's pictures, in
// this target's own order (palette and single pictures first), which its seeds' saves were made against.
kuFuzzLumps ScreenPictures() {
	kuFuzzLumps lumps = {{"PLAYPAL", std::vector<uint8_t>(768 * 14, 0)}};
	std::vector<std::string> names(std::begin(kuFuzzBarPictures), std::end(kuFuzzBarPictures));
	for (const std::string& name : KuFuzzFontAndFaceNames()) {
		names.push_back(name);
	}
	for (const std::string& name : names) {
		lumps.push_back({name, KuFuzzPatch()});
	}
	return lumps;
}

const char* const SAVE_NAME = "fuzz.dsg";

void RunTics(int count) {
	for (int tic = 0; tic < count && g->gameState == GS_LEVEL; tic++) {
		ticcmd_t cmd = {};
		cmd.forwardMove = int8_t(tic % 20 < 10 ? 25 : -25);
		cmd.angleTurn = 300;
		cmd.buttons = uint8_t(tic % 7 == 0 ? BT_ATTACK : 0);
		g->netCmds[0][g->gameTic % BACKUPTICS] = cmd;
		G_Ticker();
		g->gameTic++;
	}
}

// The level mid-play with every kind of record the file holds, saved; its bytes.
std::vector<uint8_t> MakeBaseline(const std::string& base) {
	G_InitNew(2, 1, 1);
	sector_t* room = &g->sectorArray[0];
	line_s tagged = {};
	tagged.tag = 1;
	tagged.sideNum[0] = tagged.sideNum[1] = -1;
	// one sector, several movers: each start sees the sector free
	P_SpawnDoorCloseIn30(room);
	room->specialData = nullptr;
	EV_DoFloor(&tagged, floorRaise24);
	room->specialData = nullptr;
	EV_DoPlat(&tagged, platPerpetual, 0);
	room->specialData = nullptr;
	EV_DoCeiling(&tagged, ceilingCrushAndRaise);
	P_SpawnFireFlicker(room);
	P_SpawnLightFlash(room);
	P_SpawnStrobeFlash(room, FASTDARK, 0);
	P_SpawnGlowingLight(room);
	RunTics(12);
	EV_StopPlat(&tagged);
	EV_CeilingCrushStop(&tagged);
	RunTics(3);
	G_SaveGame(0, "FUZZ");
	G_DoSaveGame();
	char name[260];
	P_SaveGameName(VorkLib::expansionSelected, 0, name, sizeof(name));
	std::vector<uint8_t> bytes;
	if (FILE* f = fopen((base + "/base/" + name).c_str(), "rb")) {
		uint8_t chunk[4096];
		size_t n;
		while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
			bytes.insert(bytes.end(), chunk, chunk + n);
		}
		fclose(f);
	}
	return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp();
	static const std::string base = path.substr(0, path.rfind("/base/"));
	static std::vector<uint8_t> baseline;
	static bool baselineMade = false;
	if (size < 1 || size > 65536) {
		return 0;
	}
	kuFuzzLumps lumps = KuFuzzRoomResources();
	// the room is tagged 1 and holds the player, a monster, a barrel and a clip
	for (auto& lump :
	     KuFuzzRoom({64, 128, 0, 1, 7, 192, 128, 180, 3004, 7, 200, 40, 0, 2035, 7, 100, 200, 0, 2007, 7}, 1)) {
		lumps.push_back(lump);
	}
	for (auto& lump : ScreenPictures()) {
		lumps.push_back(lump);
	}
	VorkLib::SetPlayer(0);
	waitingForWipe = false;
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			R_InitData();
			V_Init();
			g->screenblocks = 11;  // full screen: no border to redraw behind the view
			R_SetViewSize(g->screenblocks, 0);
			R_ExecuteSetViewSize();
			g->playerInGame[0] = 1;
			if (!baselineMade) {
				baselineMade = true;
				baseline = MakeBaseline(base);
			}
			std::vector<uint8_t> file(data + 1, data + size);
			if (data[0] != 0 && !baseline.empty()) {
				file = baseline;
				for (size_t i = 1; i + 3 <= size; i += 3) {
					const size_t at = ((data[i] << 8) | data[i + 1]) % file.size();
					file[at] = uint8_t(file[at] + data[i + 2]);
				}
			}
			if (FILE* f = fopen((base + "/base/" + SAVE_NAME).c_str(), "wb")) {
				if (!file.empty()) {
					fwrite(file.data(), 1, file.size(), f);
				}
				fclose(f);
				G_LoadGame(SAVE_NAME);
				if (G_DoLoadGame()) {
					if (g->loadingGame || !waitingForWipe) {
						__builtin_trap();  // a load that did not finish its bookkeeping
					}
					G_SaveGame(1, "AGAIN");
					G_DoSaveGame();
				} else if (g->loadingGame || waitingForWipe) {
					__builtin_trap();
				}
			}
		}
	} catch (const kuClassicError&) {
		if (g->loadingGame) {
			__builtin_trap();  // a refused save leaves no load running
		}
	}
	waitingForWipe = false;
	KuClassicFuzzClose(path);
	return 0;
}
