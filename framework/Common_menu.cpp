// The thin layer between the engine core and the game's front-end shell: the
// menu's visibility, its input, its per-frame sync with the session, and the
// lists of multiplayer modes and maps built once at start-up.

#include "framework/CommonLocal.h"
#include "framework/console/Console.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "sys/Session.h"

void kuCommonLocal::InitializeMPMapsModes() {
	const char** modes = nullptr;
	const char** displays = nullptr;
	const int numModes = game != nullptr ? game->GetMPGameModes(&modes, &displays) : 0;
	multiplayerModes.Clear();
	multiplayerModeTitles.Clear();
	for (int i = 0; i < numModes; i++) {
		multiplayerModes.Append(modes[i]);
		multiplayerModeTitles.Append(displays[i]);
	}

	multiplayerMaps.Clear();
	// a mode past bit 31 cannot be recorded
	const int recordedModes = numModes < 32 ? numModes : 32;
	const int numMaps = declManager->GetNumDecls(DECL_MAPDEF);
	for (int i = 0; i < numMaps; i++) {
		const kuDeclEntityDef* def =
		    static_cast<const kuDeclEntityDef*>(declManager->DeclByIndex(DECL_MAPDEF, i, true));
		if (def == nullptr) {
			continue;
		}
		int bits = 0;
		for (int m = 0; m < recordedModes; m++) {
			if (def->dict.GetInt(multiplayerModes[m].c_str(), "0") != 0) {
				bits |= 1 << m;
			}
		}
		if (bits == 0) {
			continue;
		}
		mpMap_t map;
		map.fileName = def->GetName();
		map.displayName = def->dict.GetString("name", def->GetName());
		map.modeBits = bits;
		multiplayerMaps.Append(map);
	}
}

void kuCommonLocal::OnStartHosting(kuMatchParameters& parms) {
	if ((parms.matchFlags & MATCH_HOST_PICKS_RANDOM) == 0) {
		return;
	}
	const int numMaps = multiplayerMaps.Num();
	// with nothing to host, or an index naming no map, the parameters stay as given
	if (numMaps == 0 || parms.gameMap >= numMaps) {
		Warning("OnStartHosting: no multiplayer map %d to host", parms.gameMap);
		return;
	}
	const int frame = kuLib::frameNumber < 0 ? -kuLib::frameNumber : kuLib::frameNumber;
	if (parms.gameMap < 0) {
		if (parms.gameMode < 0) {
			parms.gameMap = (int8_t)(frame % numMaps);
		} else {
			kuList<int> candidates;
			for (int i = 0; i < numMaps; i++) {
				if (parms.gameMode < 32 && (multiplayerMaps[i].modeBits & (1 << parms.gameMode)) != 0) {
					candidates.Append(i);
				}
			}
			if (candidates.Num() > 0) {
				parms.gameMap = (int8_t)candidates[frame % candidates.Num()];
			} else {
				parms.gameMode = -1;
				parms.gameMap = (int8_t)(frame % numMaps);
			}
		}
	}
	const mpMap_t& map = multiplayerMaps[parms.gameMap];
	if (parms.gameMode < 0) {
		kuList<int> candidates;
		for (int m = 0; m < 32; m++) {
			if ((map.modeBits & (1 << m)) != 0) {
				candidates.Append(m);
			}
		}
		parms.gameMode = (int8_t)candidates[(frame / numMaps) % candidates.Num()];
	}
	parms.mapName = map.fileName;
	parms.numSlots = (uint8_t)session->GetTitleStorageInt("MAX_PLAYERS_ALLOWED", 4);
}

void kuCommonLocal::StartMenu(bool playIntro) {
	if (game != nullptr && game->Shell_IsActive()) {
		return;
	}
	if (readDemo != nullptr) {
		// the menu takes the screen from a playing demo: unloading the map stops it
		UnloadMap();
	}
	if (game != nullptr) {
		game->Shell_Show(true);
		game->Shell_SyncWithSession();
	}
	console->Close();
}

void kuCommonLocal::ExitMenu() {
	if (game != nullptr) {
		game->Shell_Show(false);
	}
}

bool kuCommonLocal::MenuEvent(const sysEvent_t* event) {
	if (session->GetSignInManager().ProcessInputEvent(event)) {
		return true;
	}
	if (game == nullptr) {
		return false;
	}
	if (game->Shell_IsActive()) {
		return game->Shell_HandleGuiEvent(event);
	}
	return game->HandlePlayerGuiEvent(event);
}

void kuCommonLocal::GuiFrameEvents() {
	if (game != nullptr) {
		game->Shell_SyncWithSession();
	}
}
