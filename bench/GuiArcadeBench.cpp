// Arcade game frames: a running bear, brick or asteroid game's step and draw over drawing its sprites' materials
// straight through the device context. The render system takes the geometry into one scratch
// block, so the times are the game's own work on top of the drawing.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "kulib/CVar.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/math/Math.h"
#include "renderer/Font.h"
#include "tests/support/TestCommon.h"
#include "ui/DeviceContext.h"
#include "ui/GameBearShootWindow.h"
#include "ui/GameBustOutWindow.h"
#include "ui/GameSSDWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/tests/DcTestSupport.h"

// main writes a font, a board image and three small GUI scripts, loads them, and leaves pointers
// to the three game windows in globals the benchmarks use. Each Ku function steps its GUI by 16 ms
// of game time a frame, nudging the game so that it doesn't run dry. Each Std function then draws
// the entities found in that same window, so it depends on what play has left there; registration
// puts each Ku run before its Std twin. Both sides draw through the one device context installed
// as dc.
extern kuCVar bearTurretAngle;

namespace {

class kuScratchRenderSystem : public kuRecordingRenderSystem {
public:
	// Handed out again for every request, so nothing drawn is kept. Each request has to fit in
	// these 64 vertices.
	kuDrawVert verts[64];
	// Goes to the real font code, which is why main writes a font file first.
	kuFont* RegisterFont(const char* name) override { return R_RegisterFont(name); }
	void DrawStretchPic(float x, float y, float w, float h, float, float, float, float, const kuMaterial*) override {
		// Two corners stand for the quad; the stores are kept alive so that a draw isn't optimised
		// away entirely.
		verts[0].xyz.Set(x, y, 0);
		verts[1].xyz.Set(x + w, y + h, 0);
		benchmark::DoNotOptimize(verts);
	}
	kuDrawVert* AllocTris(int, const uint16_t*, int, const kuMaterial*, const stereoDepthType_t) override {
		return verts;
	}
};

kuUserInterfaceLocal* bearGui = nullptr;
kuGameBearShootWindow* bear = nullptr;
kuDeviceContext context;

void KuBearFrame(benchmark::State& state) {
	// Starts later than the time 1 that main passes to Activate. The first frame runs at 116, and
	// steps of 16 ms make about 62 frames a second.
	int time = 100;
	for (auto _ : state) {
		// keep a bear in flight
		if (!bear->bearEnt->isVisible || bear->bearSize == 0.0f) {
			bear->onFire = true;
		}
		bearGui->Redraw(time += 16);
	}
}

void StdBearFrame(benchmark::State& state) {
	for (auto _ : state) {
		// Draws every entity in the list, from last to first, without any game logic. The angle is
		// held in degrees and the context takes radians, so 90 becomes about 1.57.
		for (int i = bear->entityList.Num() - 1; i >= 0; i--) {
			const BSEntity* e = bear->entityList[i];
			context.DrawMaterialRotated(e->pos.x, e->pos.y, e->width, e->height, e->drawMaterial, e->tint, 1, 1,
			                            e->angle * kuMath::M_DEG2RAD);
		}
	}
}

kuUserInterfaceLocal* bustGui = nullptr;
kuGameBustOutWindow* bust = nullptr;

void KuBustFrame(benchmark::State& state) {
	int time = 100;
	for (auto _ : state) {
		// a full board kept in play with one ball bouncing on it
		if (bust->bricksLeft < 20) {
			// The board starts with 108 bricks, so a new game is asked for once 89 or more are
			// gone, before the frames become too cheap.
			bust->onNewGame = true;
		}
		if (bust->ballsActive == 0) {
			// Without a ball there would be no collisions to time. The new one starts at a fixed
			// place and moves right and up, as y grows downwards on the screen, towards the
			// bricks.
			BOEntity* ball = bust->CreateNewBall();
			ball->SetVisible(true);
			ball->pos = kuVec2(300, 300);
			ball->vel = kuVec2(120, -220);
		}
		bustGui->Redraw(time += 16);
	}
}

void StdBustFrame(benchmark::State& state) {
	for (auto _ : state) {
		for (int i = bust->entityList.Num() - 1; i >= 0; i--) {
			const BOEntity* e = bust->entityList[i];
			// Same loop as for the bear game, but with a rotation of 0 for every entity.
			context.DrawMaterialRotated(e->pos.x, e->pos.y, e->width, e->height, e->drawMaterial, e->tint, 1, 1, 0);
		}
	}
}

kuUserInterfaceLocal* ssdGui = nullptr;
kuGameSSDWindow* ssd = nullptr;

void KuSSDFrame(benchmark::State& state) {
	int time = 100;
	for (auto _ : state) {
		// a level kept in play: never beaten, begun again when its rescues complete it
		ssd->gameStats.health = 100;
		// The game is asked to begin its level just when it has stopped; setting this every frame
		// would keep restarting it.
		if (!ssd->gameStats.running) {
			ssd->beginLevel = true;
		}
		ssdGui->Redraw(time += 16);
	}
}

void StdSSDFrame(benchmark::State& state) {
	for (auto _ : state) {
		for (int i = ssd->activeEntities.Num() - 1; i >= 0; i--) {
			const SSDEntity* e = ssd->activeEntities[i];
			// Two opposite corners are projected, and their difference gives the width and height
			// on screen. The first corner adds half the height and the second subtracts it,
			// because world y points up and screen y down.
			const kuVec3 a =
			    e->WorldToScreen(kuVec3(e->position.x - e->size.x / 2, e->position.y + e->size.y / 2, e->position.z));
			const kuVec3 b =
			    e->WorldToScreen(kuVec3(e->position.x + e->size.x / 2, e->position.y - e->size.y / 2, e->position.z));
			context.DrawMaterialRotated(a.x, a.y, b.x - a.x, b.y - a.y, e->material, e->materialColor, 1, 1,
			                            e->rotation * kuMath::M_DEG2RAD);
		}
		// Drawn last, over the entities. A 64 pixel square at (288, 208) is centred on (320, 240),
		// where main puts the cursor.
		context.DrawMaterial(288, 208, 64, 64, ssd->crosshair.crosshairMaterial[0], colorWhite, 1, 1);
	}
}

BENCHMARK(KuBearFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBearFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuBustFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBustFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuSSDFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdSSDFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	const std::string font = DcTestFontFile();
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), (int)font.size(), "fs_basepath");
	// Stays 1, a failing exit code, unless all three game windows are found and the benchmarks
	// run.
	int result = 1;
	{
		// Lives in its own block so that it outlasts every use by the UI and is gone before the
		// declarations and services shut down.
		kuScratchRenderSystem rs;
		uiManager->Init();
		context.Init();
		// The global context is replaced during the run and put back before the local one shuts
		// down.
		kuDeviceContext* savedDc = dc;
		dc = &context;
		const std::string text =
		    "windowDef Desktop { rect 0, 0, 640, 480 gameBearShootDef bear { rect 0, 0, 640, 480 onNewGame 1 } }";
		fileSystem->WriteFile("guis/bench/bear.gui", text.data(), (int)text.size(), "fs_basepath");
		bearGui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/bear.gui", true));
		// a 24-bit board: a brick in every cell
		std::string board(18, '\0');
		// The 18-byte TGA header: uncompressed true colour, 9 pixels wide, 12 high, 24 bits each.
		board[2] = 2;
		board[12] = 9;
		board[14] = 12;
		board[16] = 24;
		// One pixel a cell, three bytes a pixel: 324 bytes after the header, giving 9 * 12 = 108
		// bricks.
		board.append(9 * 12 * 3, (char)200);
		fileSystem->WriteFile("guis/assets/bustout/level1.tga", board.data(), (int)board.size(), "fs_basepath");
		const std::string bustText =
		    "windowDef Desktop { rect 0, 0, 640, 480 gameBustOutDef bust { rect 0, 0, 640, 480 numLevels 1 onNewGame 1 "
		    "} }";
		fileSystem->WriteFile("guis/bench/bust.gui", bustText.data(), (int)bustText.size(), "fs_basepath");
		bustGui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/bust.gui", true));
		if (bustGui != nullptr) {
			drawWin_t* d = bustGui->GetDesktop()->FindChildByName("bust");
			// Null if the script has no such window or it is of another type; the check before the
			// run catches both.
			bust = d != nullptr ? dynamic_cast<kuGameBustOutWindow*>(d->win) : nullptr;
			bustGui->SetCursor(320, 300);
			bustGui->Activate(true, 1);
		}
		const std::string ssdText =
		    "windowDef Desktop { rect 0, 0, 640, 480 gameSSDDef ssd { rect 0, 0, 640, 480 levelcount 1 weaponCount 1"
		    " levelData01 \"10 1000000\" asteroidData01 \"300 600 50 150 0.1 0.5 40 80 3 10 50\""
		    " astronautData01 \"200 400 0.1 0.2 300 500 1 100 -50\" powerupData01 \"200 300 0.1 0.3 400 600\""
		    " weaponData01 \"1000 1 16\" beginLevel 1 } }";
		fileSystem->WriteFile("guis/bench/ssd.gui", ssdText.data(), (int)ssdText.size(), "fs_basepath");
		ssdGui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/ssd.gui", true));
		if (ssdGui != nullptr) {
			drawWin_t* d = ssdGui->GetDesktop()->FindChildByName("ssd");
			ssd = d != nullptr ? dynamic_cast<kuGameSSDWindow*>(d->win) : nullptr;
			ssdGui->SetCursor(320, 240);
			ssdGui->Activate(true, 1);
		}
		if (bearGui != nullptr && bust != nullptr && ssd != nullptr) {
			drawWin_t* d = bearGui->GetDesktop()->FindChildByName("bear");
			bear = d != nullptr ? dynamic_cast<kuGameBearShootWindow*>(d->win) : nullptr;
			bearTurretAngle.SetFloat(40.0f);
			bearGui->Activate(true, 1);
			if (bear != nullptr) {
				// Run inside the block, while the render system, the context and the loaded GUIs
				// all still exist.
				result = kuBenchRatioMain(argc, argv, "an arcade game frame over drawing its sprites straight:", 12);
			}
		}
		dc = savedDc;
		context.Shutdown();
		uiManager->Shutdown();
	}
	R_ResetFonts();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
