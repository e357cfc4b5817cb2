#ifndef CLASSIC_TESTS_SPECIALSTESTSUPPORT_H
#define CLASSIC_TESTS_SPECIALSTESTSUPPORT_H

// The fixture of the line and sector special tests: a data file with switch pictures of each group, a cycle
// of animated wall textures and flats, and a row of rooms (room k is sector k, tag k + 1) with a player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/p_movers.h"
#include "classic/p_setup.h"
#include "classic/p_specials.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

class kuSpecialsTest : public testing::Test {
protected:
	static const fixed16_t U = FRACUNIT;

	// Switch pairs of groups 1, 2 and 3, a wall cycle of four and the flat cycles NUKAGE (3) and FWATER (4).
	static kuWadWriter Data() {
		kuWadWriter wad = kuWadWriter::StartupData();
		std::vector<kuWadWriter::texture_t> textures;
		for (const char* name : {"SW1BRCOM", "SW2BRCOM", "SW1EXIT", "SW2EXIT", "SW1BLUE", "SW2BLUE", "SW1PANEL",
		                         "SW2PANEL", "BLODGR1", "BLODGR2", "BLODGR3", "BLODGR4"}) {
			textures.push_back({name, 16, 16, {{0, 0, 0}}});
		}
		wad.AddLump("TEXTURE2", kuWadWriter::Textures(textures));
		// a later flat range is the one found; it repeats the rooms' flat
		wad.AddLump("F_START", "");
		for (const char* name :
		     {"FLOOR1", "NUKAGE1", "NUKAGE2", "NUKAGE3", "FWATER1", "FWATER2", "FWATER3", "FWATER4"}) {
			wad.AddLump(name, std::vector<uint8_t>(4096, 7));
		}
		wad.AddLump("F_END", "");
		return wad;
	}

	// Loads the map as E1M1 of a full first game and sets it up at skill 2 with player 1 in room 0.
	void Open(const kuWadWriter::map_t& map, kuWadWriter wad = Data()) {
		wad.AddMap("E1M1", map);
		harness.WriteBaseFile("M.WAD", wad.Bytes());
		const char* names[] = {"M.WAD", nullptr};
		W_InitMultipleFiles(names);
		R_InitData();
		g->gameMode = GM_REGISTERED;
		P_InitSwitchList();
		P_InitPicAnims();
		Restart();
	}
	// A fresh level from the same data.
	void Restart() {
		g->gameSkill = 2;
		g->gameEpisode = g->gameMap = 1;
		g->gameAction = ga_nothing;
		P_SetupLevel(1, 1, 1, g->gameSkill);
		player = Player(128, 128);
	}
	player_s* Player(int x, int y) {
		player_s* p = &g->players[0];
		*p = player_s{};
		p->health = 100;
		p->viewHeight = 41 * U;
		for (int i = 0; i < NUMAMMO; i++) {
			p->maxAmmo[i] = maxammo[i];
		}
		g->playerInGame[0] = 1;
		mapthing_t start = {(int16_t)x, (int16_t)y, 0, 1, 7};
		P_SpawnPlayer(&start);
		return p;
	}
	mobj_t* Spawn(mobjtype_t type, int x, int y) { return P_SpawnMobj(x * U, y * U, SPAWN_ON_FLOOR, type); }

	// The two-sided line between room k - 1 (behind) and room k (in front), in a map of count rooms.
	static int JoinLine(int count, int k) { return 2 * count + 1 + k; }
	line_s* Join(int count, int k) { return &g->lineArray[JoinLine(count, k)]; }

	// The error a call raised, or "" when it returned.
	template <typename F>
	static std::string ErrorOf(F call) {
		try {
			call();
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}

	kuClassicHarness harness;
	kuTestInstance instance;
	player_s* player = nullptr;
};

#endif
