// The classic simulation's speed: each map runs for a minute of game time (2100 tics) after its set-up, and the
// counter "x35" says how many times faster than the 35 tics a second the game needs that was. Our own generated
// map always runs; every map of the data file named by CLASSIC_DATA_FILE (any free classic data set) runs too
// when the variable is set, once quiet and once with every monster awake; and its busiest map (the most things)
// once more with everything going ("data-busiest"): monsters hunting, the player walking, firing and using by
// script, and the special lines set off in turn.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "classic/ClassicDefs.h"
#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/ClassicPlay.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "tests/support/TestCommon.h"

namespace {

const int MINUTE = 60 * 35;

// A row of rooms with a crowd: monsters that stand and animate, items, barrels and flickering decorations.
std::vector<uint8_t> OwnMap() {
	kuWadWriter::map_t map = kuWadWriter::Rooms(8);
	map.things.push_back({64, 128, 0, 1, 7});
	const int16_t kinds[] = {3001, 3004, 9, 3002, 3005, 3006, 2035, 2011, 2014, 2007, 44, 45, 46, 34};
	int n = 0;
	for (int16_t x = 96; x < 8 * 256 - 32; x += 48) {
		for (int16_t y = 32; y < 256 - 16; y += 48) {
			map.things.push_back({x, y, (int16_t)(45 * (n % 8)), kinds[n % 14], 7});
			n++;
		}
	}
	kuWadWriter wad = kuWadWriter::StartupData();
	wad.AddMap("E1M1", map);
	return wad.Bytes();
}

// Every monster of the level targets the player's body and starts chasing it.
void WakeEveryone(mobj_t* prey) {
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		mobj_t* mo = reinterpret_cast<mobj_t*>(th);
		if (th->function == P_MobjThinker && !mo->player && (mo->flags & MOF_KILLCOUNTED) && mo->info->seeState) {
			mo->target = prey;
			P_SetMobjState(mo, mo->info->seeState);
		}
	}
}

// Sets up the map of the data file and runs a minute of tics per iteration; with fire, the player turns on the
// spot holding the attack button with a chaingun and endless bullets, so shots, aiming, damage and deaths run;
// awake, every monster hunts the player, who cannot die.
void RunMap(benchmark::State& state, const std::vector<uint8_t>& bytes, const std::string& marker, bool fire = false,
            bool awake = false) {
	static bool started = false;
	if (!started) {
		started = true;
		kuTestStartServices();
	}
	kuClassicHarness harness;
	kuTestInstance instance;
	harness.WriteBaseFile("BENCH.WAD", bytes);
	const char* names[] = {"BENCH.WAD", nullptr};
	int episode = 1, map = 1;
	try {
		W_InitMultipleFiles(names);
		R_InitData();
		kuClassicPlay::SelectMap(marker, &episode, &map);
		g->gameSkill = 2;
		g->playerInGame[0] = 1;
		player_s* p = &g->players[0];
		p->health = 100;
		p->readyWeapon = p->pendingWeapon = fire ? wp_chaingun : wp_pistol;
		p->weaponOwned[wp_fist] = p->weaponOwned[wp_pistol] = p->weaponOwned[wp_chaingun] = 1;
		p->ammo[am_clip] = p->maxAmmo[am_clip] = 200;
		g->gameEpisode = episode;  // the level's music follows the game's map
		g->gameMap = map;
		if (awake) {
			p->cheats |= CF_GODMODE;
		}
		P_SetupLevel(episode, map, 1, 2);
		if (awake) {
			WakeEveryone(p->mo);
		}
	} catch (const kuClassicError& e) {
		state.SkipWithError(e.GetError());
		return;
	}
	int objects = 0;
	for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
		objects++;
	}
	for (auto _ : state) {
		for (int i = 0; i < MINUTE; i++) {
			if (fire) {
				g->players[0].cmd.buttons = BT_ATTACK;
				g->players[0].cmd.angleTurn = 1 << 8;
				g->players[0].ammo[am_clip] = 200;
			}
			P_Ticker();
		}
	}
	state.counters["x35"] = benchmark::Counter((double)state.iterations() * MINUTE / 35, benchmark::Counter::kIsRate);
	state.counters["thinkers"] = objects;
	state.counters["kills"] = g->players[0].killCount;
}

// The busiest map with everything going, through the same script as the data-set play test.
void RunAwake(benchmark::State& state, const std::vector<uint8_t>& bytes, const std::string& marker) {
	static bool started = false;
	if (!started) {
		started = true;
		kuTestStartServices();
	}
	kuClassicHarness harness;
	kuTestInstance instance;
	harness.WriteBaseFile("BENCH.WAD", bytes);
	const char* names[] = {"BENCH.WAD", nullptr};
	kuClassicPlay play;
	try {
		W_InitMultipleFiles(names);
		R_InitData();
		g->gameMode = marker[0] == 'M' ? GM_COMMERCIAL : GM_REGISTERED;
		P_Init();
		play.Start(marker);
	} catch (const kuClassicError& e) {
		state.SkipWithError(e.GetError());
		return;
	}
	const int thinkers = play.Thinkers();
	for (auto _ : state) {
		try {
			for (int i = 0; i < MINUTE; i++) {
				play.Tic();
			}
		} catch (const kuClassicError& e) {
			state.SkipWithError(e.GetError());
			return;
		}
	}
	state.counters["x35"] = benchmark::Counter((double)state.iterations() * MINUTE / 35, benchmark::Counter::kIsRate);
	state.counters["thinkers"] = thinkers;
	state.counters["awake"] = play.Awake();
	state.counters["kills"] = g->players[0].killCount;
}

// x35: a minute of game time over the minute the game needs it in
const kuBenchAims aims("35 tics a second", {{"x35", kuBenchAim::AtLeast(1.0)}});

const int registered = [] {
	static const std::vector<uint8_t> own = OwnMap();
	benchmark::RegisterBenchmark("ClassicMinute/own/E1M1", [](benchmark::State& s) { RunMap(s, own, "E1M1"); })
	    ->Iterations(1)
	    ->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("ClassicMinute/own-fire/E1M1",
	                             [](benchmark::State& s) { RunMap(s, own, "E1M1", true); })
	    ->Iterations(1)
	    ->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("ClassicMinute/own-awake/E1M1",
	                             [](benchmark::State& s) { RunMap(s, own, "E1M1", true, true); })
	    ->Iterations(1)
	    ->Unit(benchmark::kMillisecond);
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (path == nullptr || path[0] == '\0') {
		kuBenchSkipped("ClassicMinute/data", "CLASSIC_DATA_FILE names no data file");
	} else {
		static const std::vector<uint8_t> data = kuReadHostFile(path);
		if (kuWadWriter::MapMarkers(data).empty()) {
			kuBenchFailed("ClassicMinute/data", std::string("no maps read from ") + path);
		}
		for (const std::string& marker : kuWadWriter::MapMarkers(data)) {
			benchmark::RegisterBenchmark(("ClassicMinute/data/" + marker).c_str(),
			                             [marker](benchmark::State& s) { RunMap(s, data, marker); })
			    ->Iterations(1)
			    ->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark(("ClassicMinute/data-awake/" + marker).c_str(),
			                             [marker](benchmark::State& s) { RunMap(s, data, marker, true, true); })
			    ->Iterations(1)
			    ->Unit(benchmark::kMillisecond);
		}
		const std::string busiest = kuClassicPlay::BusiestMap(data);
		if (!busiest.empty()) {
			benchmark::RegisterBenchmark(("ClassicMinute/data-busiest/" + busiest).c_str(),
			                             [busiest](benchmark::State& s) { RunAwake(s, data, busiest); })
			    ->Iterations(1)
			    ->Unit(benchmark::kMillisecond);
		}
	}
	return 0;
}();

}  // namespace
