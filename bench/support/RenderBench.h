#ifndef BENCH_SUPPORT_RENDERBENCH_H
#define BENCH_SUPPORT_RENDERBENCH_H

// The render system started once for a benchmark program, on the software
// rasteriser under a virtual X server: the engine's materials, the white
// picture they show and the render programs copied from the source tree into
// the base folder, and an optional extra material file written beside them.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/BenchTable.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "kulib/ParallelJobList.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/TestCommon.h"

// True when the renderer is up in a width x height window; tried only on the
// first call. extraMaterials, when given, is written to materials/<extraName>.
inline bool kuBenchStartRenderer(int width, int height, const char* extraName = nullptr,
                                 const char* extraMaterials = nullptr) {
	static kuVirtualDisplay display;
	static bool up = false, tried = false;
	if (!tried) {
		tried = true;
		kuTestStartServices();
		if (!display.Start()) {
			return false;
		}
		const std::string root = kuBenchSource("");
		const std::string base = std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/";
		const std::string copy = "mkdir -p '" + base + "materials' '" + base + "guis/assets' && cp '" + root +
		                         "base/materials/engine.mtr' '" + base + "materials/' && cp '" + root +
		                         "base/guis/assets/white.tga' '" + base + "guis/assets/' && cp -r '" + root +
		                         "base/renderprogs' '" + base + "'";
		if (system(copy.c_str()) != 0) {
			return false;
		}
		if (extraName != nullptr) {
			FILE* f = fopen((base + "materials/" + extraName).c_str(), "wb");
			if (f == nullptr) {
				return false;
			}
			fputs(extraMaterials, f);
			fclose(f);
		}
		parallelJobManager->Init();
		declManager->Init();
		r_fullscreen.SetInteger(0);
		r_windowWidth.SetInteger(width);
		r_windowHeight.SetInteger(height);
		renderSystem->InitOpenGL();
		renderSystem->Init();
		up = renderSystem->IsOpenGLRunning();
	}
	return up;
}

#endif
