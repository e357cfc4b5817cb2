// Arcade game frames: a running bear or brick game's step and draw over drawing its sprites' materials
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
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/tests/DcTestSupport.h"

extern kuCVar bearTurretAngle;

namespace {

class kuScratchRenderSystem : public kuRecordingRenderSystem {
public:
	kuDrawVert verts[64];
	kuFont* RegisterFont(const char* name) override { return R_RegisterFont(name); }
	void DrawStretchPic(float x, float y, float w, float h, float, float, float, float, const kuMaterial*) override {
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
			bust->onNewGame = true;
		}
		if (bust->ballsActive == 0) {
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
			context.DrawMaterialRotated(e->pos.x, e->pos.y, e->width, e->height, e->drawMaterial, e->tint, 1, 1, 0);
		}
	}
}

BENCHMARK(KuBearFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBearFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuBustFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBustFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	const std::string font = DcTestFontFile();
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), (int)font.size(), "fs_basepath");
	int result = 1;
	{
		kuScratchRenderSystem rs;
		uiManager->Init();
		context.Init();
		kuDeviceContext* savedDc = dc;
		dc = &context;
		const std::string text =
		    "windowDef Desktop { rect 0, 0, 640, 480 gameBearShootDef bear { rect 0, 0, 640, 480 onNewGame 1 } }";
		fileSystem->WriteFile("guis/bench/bear.gui", text.data(), (int)text.size(), "fs_basepath");
		bearGui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/bear.gui", true));
		// a 24-bit board: a brick in every cell
		std::string board(18, '\0');
		board[2] = 2;
		board[12] = 9;
		board[14] = 12;
		board[16] = 24;
		board.append(9 * 12 * 3, (char)200);
		fileSystem->WriteFile("guis/assets/bustout/level1.tga", board.data(), (int)board.size(), "fs_basepath");
		const std::string bustText =
		    "windowDef Desktop { rect 0, 0, 640, 480 gameBustOutDef bust { rect 0, 0, 640, 480 numLevels 1 onNewGame 1 "
		    "} }";
		fileSystem->WriteFile("guis/bench/bust.gui", bustText.data(), (int)bustText.size(), "fs_basepath");
		bustGui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/bench/bust.gui", true));
		if (bustGui != nullptr) {
			drawWin_t* d = bustGui->GetDesktop()->FindChildByName("bust");
			bust = d != nullptr ? dynamic_cast<kuGameBustOutWindow*>(d->win) : nullptr;
			bustGui->SetCursor(320, 300);
			bustGui->Activate(true, 1);
		}
		if (bearGui != nullptr && bust != nullptr) {
			drawWin_t* d = bearGui->GetDesktop()->FindChildByName("bear");
			bear = d != nullptr ? dynamic_cast<kuGameBearShootWindow*>(d->win) : nullptr;
			bearTurretAngle.SetFloat(40.0f);
			bearGui->Activate(true, 1);
			if (bear != nullptr) {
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
