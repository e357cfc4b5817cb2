#ifndef CLASSIC_TESTS_SUPPORT_DATASET_H
#define CLASSIC_TESTS_SUPPORT_DATASET_H

// What the tests over a real data set share: the file CLASSIC_DATA_FILE names read as the only data file,
// the maps it holds, and a player set up as each map starts. Without the variable the test is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/info.h"
#include "classic/p_mobj.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/w_wad.h"
#include "tests/support/TestCommon.h"

// A test over the named data set: it is copied to the harness's base folder as "DATA.WAD" and read as the only
// data file, with its textures, before the test body runs; bytes holds the file.
class kuDataSetTest : public ::testing::Test {
protected:
	void SetUp() override {
		const char* path = getenv("CLASSIC_DATA_FILE");
		if (!path || !path[0]) {
			GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
		}
		harness.emplace();
		instance.emplace();
		bytes = kuReadHostFile(path);
		ASSERT_FALSE(bytes.empty()) << path;
		harness->WriteBaseFile("DATA.WAD", bytes);
		const char* names[] = {"DATA.WAD", nullptr};
		W_InitMultipleFiles(names);
		R_InitData();
	}

	void TearDown() override {
		instance.reset();
		harness.reset();
	}

	std::optional<kuClassicHarness> harness;
	std::optional<kuTestInstance> instance;
	std::vector<uint8_t> bytes;
};

// The names of the lumps just before a "THINGS" lump in the data files read, in their order.
inline std::vector<std::string> kuLumpsBeforeThings() {
	std::vector<std::string> found;
	for (int lump = 0; lump + 1 < W_NumLumps(); lump++) {
		char name[9] = {}, next[9] = {};
		memcpy(name, lumpinfo[lump].name, 8);
		memcpy(next, lumpinfo[lump + 1].name, 8);
		if (strcmp(next, "THINGS") == 0) {
			found.push_back(name);
		}
	}
	return found;
}

// The episode and map a marker "MAPnn" or "EnMn" names, setting the game mode it implies; false for any other.
inline bool kuReadMapMarker(const std::string& marker, int& episode, int& map) {
	episode = 1;
	map = 0;
	if (sscanf(marker.c_str(), "MAP%2d", &map) == 1) {
		g->gameMode = GM_COMMERCIAL;
	} else if (sscanf(marker.c_str(), "E%1dM%1d", &episode, &map) == 2) {
		g->gameMode = GM_REGISTERED;
	} else {
		return false;
	}
	return true;
}

// How many things of the map's THINGS lump a single-player game of the skill spawns that carry one of the flags
// (MOF_KILLCOUNTED for monsters, MOF_ITEMCOUNTED for items): read from the lump, not from what set-up made.
inline int kuMapThingsWithFlags(const std::string& marker, int skill, int flags) {
	const int lump = W_CheckNumForName(marker.c_str());
	if (lump < 0 || lump + 1 >= W_NumLumps()) {
		return 0;
	}
	const int length = W_LumpLength(lump + 1);
	std::vector<uint8_t> things(size_t(length > 0 ? length : 0));
	if (length > 0) {
		W_ReadLump(lump + 1, things.data());
	}
	const int bit = skill <= 0 ? 1 : skill >= 4 ? 4 : 1 << (skill - 1);
	int count = 0;
	for (size_t at = 0; at + 10 <= things.size(); at += 10) {
		const int type = int16_t(things[at + 6] | things[at + 7] << 8);
		const int options = int16_t(things[at + 8] | things[at + 9] << 8);
		// a first-game map ends its things at the first of the second game's monsters
		const int secondGame[] = {64, 65, 66, 67, 68, 69, 71, 84, 88, 89};
		if (marker[0] == 'E' && std::find(std::begin(secondGame), std::end(secondGame), type) != std::end(secondGame)) {
			break;
		}
		if (!(options & bit) || (options & MTF_NOTSINGLE)) {
			continue;
		}
		for (int kind = 0; kind < NUMMOBJTYPES; kind++) {
			if (mobjinfo[kind].editorNumber == type && (mobjinfo[kind].flags & flags)) {
				count++;
				break;
			}
		}
	}
	return count;
}

// Player 1 alone in a new game of the skill on the map, with 100 health and nothing else, before level set-up.
inline player_s* kuDataSetNewGame(int episode, int map, int skill) {
	g->gameSkill = skill;
	g->playerInGame[0] = 1;
	player_s* p = &g->players[0];
	*p = player_s{};
	p->health = 100;
	g->gameEpisode = episode;  // the level's music follows the game's map
	g->gameMap = map;
	return p;
}

#endif
