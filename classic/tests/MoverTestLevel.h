#ifndef CLASSIC_TESTS_MOVERTESTLEVEL_H
#define CLASSIC_TESTS_MOVERTESTLEVEL_H

// A small level for the moving-sector and light tests: rooms in a row (kuWadWriter::Rooms), three flats and two
// wall textures of known heights, every sound effect, a sound front end whose started sounds are collected after
// each tic, and the level ticker.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "classic/Globals.h"
#include "classic/m_random.h"
#include "classic/p_movers.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/s_sound.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "framework/console/CVarSystem.h"

// Sound numbers the movers play.
enum {
	SND_PSTART = 18,
	SND_PSTOP = 19,
	SND_DOROPN = 20,
	SND_DORCLS = 21,
	SND_STNMOV = 22,
	SND_OOF = 34,
	SND_BDOPN = 88,
	SND_BDCLS = 89
};

// Flat numbers and wall textures of the level.
enum { FLAT_FLOOR1 = 0, FLAT_SLIME = 1, FLAT_GRASS = 2 };
const int TALL_TEXTURE_HEIGHT = 40;  // "TALLTEX"; "WALLTEX" (also "-") is 16

class kuMoverLevel {
public:
	static const fixed16_t U = FRACUNIT;

	struct sound_t {
		int tic;
		int sfx;
		const void* origin;
		bool operator==(const sound_t& o) const { return tic == o.tic && sfx == o.sfx && origin == o.origin; }
	};

	kuMoverLevel() { cvarSystem->SetCVarInteger("s_volume_sound", 15); }
	~kuMoverLevel() { cvarSystem->SetCVarInteger("s_volume_sound", 8); }

	void Load(const kuWadWriter::map_t& map) {
		W_Shutdown();  // the directory is read once per process otherwise
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddSoundEffects();
		// a later flat range and texture list replace the start-up data's own
		wad.AddLump("F_START", "");
		wad.AddLump("FLOOR1", std::vector<uint8_t>(4096, 7));
		wad.AddLump("SLIME", std::vector<uint8_t>(4096, 8));
		wad.AddLump("GRASS", std::vector<uint8_t>(4096, 9));
		wad.AddLump("F_END", "");
		wad.AddLump("TEXTURE1", kuWadWriter::Textures({{"WALLTEX", 16, 16, {{0, 0, 0}}},
		                                               {"TALLTEX", 16, TALL_TEXTURE_HEIGHT, {{0, 0, 0}}}}));
		wad.AddMap("E1M1", map);
		harness.WriteBaseFile("M.WAD", wad.Bytes());
		const char* names[] = {"M.WAD", nullptr};
		W_InitMultipleFiles(names);
		R_InitData();
		if (g->channels == nullptr) {
			g->numChannels = 16;
			S_Init(15, 8);
		}
		g->gameEpisode = g->gameMap = 1;
		P_SetupLevel(1, 1, 1, g->gameSkill);
		// the level start of the specials empties these lists; the tests start each level with them empty
		memset(g->activeCeilings, 0, sizeof(g->activeCeilings));
		memset(g->activePlats, 0, sizeof(g->activePlats));
		tic = 0;
		sounds.clear();
		Collect();
	}

	sector_t& Sector(int i) { return g->sectorArray[i]; }
	// The two-sided line between room k - 1 (behind) and room k (in front).
	line_s* Join(int k) {
		int seen = 0;
		for (int i = 0; i < g->lineCount; i++) {
			if ((g->lineArray[i].flags & ML_TWOSIDED) && ++seen == k) {
				return &g->lineArray[i];
			}
		}
		return nullptr;
	}
	// A line of the level carrying the tag (and special); its front sector is room k.
	line_s* TaggedLine(int tag, int special = 0, int k = 1) {
		line_s* line = Join(k);
		line->tag = (int16_t)tag;
		line->special = (int16_t)special;
		return line;
	}

	// One level tic through the ticker, then the sounds it started.
	void Tic() {
		Collect();
		P_Ticker();
		tic++;
		Collect();
	}
	void Tics(int count) {
		for (int i = 0; i < count; i++) {
			Tic();
		}
	}
	// Tics until the sector is free again; the tic it became free, or -1 after limit tics.
	int RunUntilFree(const sector_t& sec, int limit = 20000) {
		for (int i = 0; i < limit; i++) {
			Tic();
			if (sec.specialData == nullptr) {
				return tic;
			}
		}
		return -1;
	}
	// Sounds started since the level loaded, from the given origin.
	std::vector<sound_t> SoundsFrom(const void* origin) {
		std::vector<sound_t> out;
		for (const sound_t& s : Sounds()) {
			if (s.origin == origin) {
				out.push_back(s);
			}
		}
		return out;
	}
	// Every sound started since the level loaded, labelled with the number of tics run before it started.
	const std::vector<sound_t>& Sounds() {
		Collect();
		return sounds;
	}
	// Live thinkers running the routine.
	static int Thinkers(think_t routine) {
		int n = 0;
		for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
			n += t->function == routine;
		}
		return n;
	}
	// The next count gameplay random numbers, without using them up.
	static std::vector<int> NextRandoms(int count) {
		const int saved = g->prndIndex;
		std::vector<int> out;
		for (int i = 0; i < count; i++) {
			out.push_back(P_Random());
		}
		g->prndIndex = saved;
		return out;
	}

	// Sounds started since the last collection are taken from the channels, which are then freed.
	void Collect() {
		for (int i = 0; i < g->numChannels; i++) {
			channel_t& c = g->channels[i];
			if (c.sfxinfo != nullptr) {
				sounds.push_back({tic, int(c.sfxinfo - S_sfx), c.origin});
				S_StopChannel(i);
			}
		}
	}

	kuClassicHarness harness;
	kuTestInstance instance;
	int tic = 0;

private:
	std::vector<sound_t> sounds;
};

inline std::ostream& operator<<(std::ostream& os, const kuMoverLevel::sound_t& s) {
	return os << "{tic " << s.tic << ", sfx " << s.sfx << "}";
}

#endif
