#ifndef BENCH_SUPPORT_GUIBENCH_H
#define BENCH_SUPPORT_GUIBENCH_H

// GUI benchmarks on a render system that takes the geometry into one scratch block, so the times
// are the GUI's own work: the services, the declarations, a tiny font and the GUI manager started
// around the benchmark with the device context drawing through the scratch block.

#include <benchmark/benchmark.h>

#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/Font.h"
#include "tests/support/TestCommon.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/tests/DcTestSupport.h"

// Each benchmark writes its own stretched pictures into verts.
class kuScratchRenderSystem : public kuRecordingRenderSystem {
public:
	kuDrawVert verts[64];
	kuFont* RegisterFont(const char* name) override { return R_RegisterFont(name); }
	kuDrawVert* AllocTris(int, const uint16_t*, int, const kuMaterial*, const stereoDepthType_t) override {
		return verts;
	}
	static kuDrawVert* Glyphs(int, const uint16_t*, int, const kuMaterial*) { return scratch->verts; }
	static inline kuScratchRenderSystem* scratch = nullptr;
};

// Runs `run` (which returns the program's result) with RS as the render system and `context` as
// the device context, all started before and shut down after.
template <class RS, class Run>
int kuGuiBenchMain(kuDeviceContextOptimized& context, Run run) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	const std::string font = DcTestFontFile();
	fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), (int)font.size(), "fs_basepath");
	int result = 1;
	{
		RS rs;
		kuScratchRenderSystem::scratch = &rs;
		const kuDeviceContextOptimized::allocGlyphTris_t previous = kuDeviceContextOptimized::allocGlyphTris;
		kuDeviceContextOptimized::allocGlyphTris = kuScratchRenderSystem::Glyphs;
		uiManager->Init();
		context.Init();
		kuDeviceContext* savedDc = dc;
		dc = &context;
		result = run();
		dc = savedDc;
		context.Shutdown();
		uiManager->Shutdown();
		kuDeviceContextOptimized::allocGlyphTris = previous;
		kuScratchRenderSystem::scratch = nullptr;
	}
	R_ResetFonts();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}

#endif
