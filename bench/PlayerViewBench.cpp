// One drawn frame of the player's view with every full-screen effect forced on
// and every overlay up (blobs, armour pulse, QVZ vision, test material, fade),
// as a ratio to the plain scene render of the same view. The renderer records
// the calls, so the ratio is the view's own work per frame over handing the
// scene to the render world.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/GameBench.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/player/PlayerViewFX.h"
#include "game/tests/support/ViewRecorder.h"

namespace {

const char* const MAP_NAME = "maps/bench_view.map";

struct viewScene_t {
	kuViewRecord::RenderSystem rs;
	kuViewRecord::World world;
	kuPlayer* player = nullptr;

	bool Start() {
		world.AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
		gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		player = static_cast<kuPlayer*>(gameLocal.entities[0]);
		if (player == nullptr) {
			return false;
		}
		renderView_s& v = player->renderView;
		v = renderView_s();
		v.viewId = 1;
		v.fovX = 90.0f;
		v.fovY = 75.0f;
		v.viewAxis = mat3_identity;
		player->hasRenderView = true;
		return true;
	}
	void Clear() {
		kuViewRecord::Ops().clear();
		rs.tris.clear();
		world.scenes.clear();
	}
};

void KuPlayerViewAllEffects(benchmark::State& state) {
	viewScene_t scene;
	if (!scene.Start()) {
		state.SkipWithError("the player did not spawn");
		return;
	}
	kuPlayerView& view = scene.player->playerView;
	kuDict hit;
	hit.Set("blob_time", "100000");
	hit.Set("blob_width", "64");
	hit.Set("blob_height", "64");
	for (int i = 0; i < kuPlayerView::MAX_SCREEN_BLOBS; i++) {
		view.lastDamageTime = 0.0f;
		view.DamageImpulse(kuVec3(0, 0, 0), &hit);
	}
	view.qvzVision = true;
	view.Fade(kuVec4(0, 0, 0, 0.5f), 0);
	scene.player->lastArmorPulse = gameLocal.GetTimeGroupTime(1);
	g_testFullscreenFX.SetInteger(-2);
	g_testPostProcess.SetString("textures/decals/tunnel");
	for (auto _ : state) {
		scene.Clear();
		scene.player->RenderPlayerView(scene.player->hudManager);
		benchmark::DoNotOptimize(kuViewRecord::Ops().data());
	}
	g_testFullscreenFX.SetInteger(-1);
	g_testPostProcess.SetString("");
	gameLocal.MapShutdown();
}

void StdPlayerViewAllEffects(benchmark::State& state) {
	viewScene_t scene;
	if (!scene.Start()) {
		state.SkipWithError("the player did not spawn");
		return;
	}
	for (auto _ : state) {
		scene.Clear();
		scene.world.RenderScene(scene.player->GetRenderView());
		benchmark::DoNotOptimize(kuViewRecord::Ops().data());
	}
	gameLocal.MapShutdown();
}

BENCHMARK(KuPlayerViewAllEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdPlayerViewAllEffects)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" }\n",
	                       MAP_NAME,
	                       "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	                       "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n",
	                       "a view frame with every effect / the plain scene render of the view:", 24);
}
