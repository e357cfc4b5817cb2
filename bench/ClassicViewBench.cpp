// The classic 3D view's speed at 960 x 600, high detail: each map is drawn from viewpoints spread over its
// subsectors, eight directions each, and the counter "x35" says how many times the 35 frames a second the
// game needs that was ("fps" is the plain rate). Our own map of stepped rooms always runs; every map of the
// data file named by CLASSIC_DATA_FILE (any free classic data set) runs too when the variable is set.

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
#include "classic/info.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/r_data.h"
#include "classic/r_things.h"
#include "classic/r_view.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "tests/support/TestCommon.h"

namespace {

// Eight rooms in a row, each with its own floor step and light, so walls, steps and planes all show.
std::vector<uint8_t> OwnMap() {
	kuWadWriter::map_t map = kuWadWriter::Rooms(8);
	for (size_t k = 0; k < map.sectors.size(); k++) {
		map.sectors[k].floor = (int16_t)(8 * (k % 3));
		map.sectors[k].ceiling = (int16_t)(128 + 16 * (k % 2));
		map.sectors[k].light = (int16_t)(255 - 24 * k);
	}
	for (auto& side : map.sides) {
		if (side.middle == "-") {
			side.upper = side.lower = "WALLTEX";
		}
	}
	map.things.push_back({64, 128, 0, 1, 7});
	kuWadWriter wad = kuWadWriter::StartupData();
	wad.AddMap("E1M1", map);
	return wad.Bytes();
}

struct viewpoint_t {
	fixed16_t x, y;
};

// The middle of every few subsectors' segs: inside them, since subsectors are convex.
std::vector<viewpoint_t> Viewpoints() {
	std::vector<viewpoint_t> points;
	const int step = g->subsecCount / 16 > 1 ? g->subsecCount / 16 : 1;
	for (int s = 0; s < g->subsecCount; s += step) {
		const subsec_t& sub = g->subsecArray[s];
		int64_t x = 0, y = 0;
		for (int k = 0; k < sub.numLines; k++) {
			x += g->segArray[sub.firstLine + k].v1->x;
			y += g->segArray[sub.firstLine + k].v1->y;
		}
		if (sub.numLines) {
			points.push_back({(fixed16_t)(x / sub.numLines), (fixed16_t)(y / sub.numLines)});
		}
	}
	return points;
}

void RenderMap(benchmark::State& state, const std::vector<uint8_t>& bytes, const std::string& marker) {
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
	mobj_t body = {};
	try {
		W_InitMultipleFiles(names);
		V_Init();
		g->screenblocks = 11;
		g->detailLevel = 0;
		R_Init();
		R_InitSprites(sprnames);
		R_ExecuteSetViewSize();
		if (marker[0] == 'M') {
			g->gameMode = GM_COMMERCIAL;
			map = atoi(marker.c_str() + 3);
		} else {
			g->gameMode = GM_REGISTERED;
			episode = marker[1] - '0';
			map = marker[3] - '0';
		}
		g->gameSkill = 2;
		g->playerInGame[0] = 1;
		g->gameEpisode = episode;  // the level's music follows the game's map
		g->gameMap = map;
		P_SetupLevel(episode, map, 1, 2);
		g->skyFlatNum = W_CheckNumForName("F_SKY1") >= 0 ? R_FlatNumForName("F_SKY1") : -1;
		const int sky = R_CheckTextureNumForName("SKY1");
		g->skyTextureNum = sky > 0 ? sky : 0;
	} catch (const kuClassicError& e) {
		state.SkipWithError(e.GetError());
		return;
	}
	g->players[0].mo = &body;
	const std::vector<viewpoint_t> points = Viewpoints();
	int64_t frames = 0;
	for (auto _ : state) {
		for (const viewpoint_t& p : points) {
			body.x = p.x;
			body.y = p.y;
			body.subsector = R_PointInSubsector(p.x, p.y);
			g->players[0].viewZ = body.subsector->sector->floorHeight + 41 * FRACUNIT;
			for (int a = 0; a < 8; a++) {
				body.angle = (angle32_t)a * ANG45 + 0x1234567;
				R_RenderPlayerView(&g->players[0]);
				frames++;
			}
		}
		benchmark::DoNotOptimize(g->screenPtrs[0][SCREENSIZE / 2]);
	}
	state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
	state.counters["x35"] = benchmark::Counter((double)frames / 35, benchmark::Counter::kIsRate);
	state.counters["views"] = (double)points.size() * 8;
}

// x35: frames drawn a second over the 35 the game shows
const kuBenchAims aims("35 frames a second", {{"x35", kuBenchAim::AtLeast(1.0)}});

const int registered = [] {
	static const std::vector<uint8_t> own = OwnMap();
	benchmark::RegisterBenchmark("ClassicView/own/E1M1", [](benchmark::State& s) {
		RenderMap(s, own, "E1M1");
	})->Unit(benchmark::kMillisecond);
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (path == nullptr || path[0] == '\0') {
		kuBenchSkipped("ClassicView/data", "CLASSIC_DATA_FILE names no data file");
	} else {
		static const std::vector<uint8_t> data = kuReadHostFile(path);
		if (kuWadWriter::MapMarkers(data).empty()) {
			kuBenchFailed("ClassicView/data", std::string("no maps read from ") + path);
		}
		for (const std::string& marker : kuWadWriter::MapMarkers(data)) {
			benchmark::RegisterBenchmark(("ClassicView/data/" + marker).c_str(), [marker](benchmark::State& s) {
				RenderMap(s, data, marker);
			})->Unit(benchmark::kMillisecond);
		}
	}
	return 0;
}();

}  // namespace
