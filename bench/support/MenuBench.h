#ifndef BENCH_SUPPORT_MENUBENCH_H
#define BENCH_SUPPORT_MENUBENCH_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/tests/SWFTestHelpers.h"
#include "tests/support/TestCommon.h"

// The library, a fixture movie written where the game folder finds it and the managers a menu needs, once for the
// program; source is the movie in the tree, swfPath its name in the game folder.
inline bool kuBenchStartMenuServices(const char* source, const char* swfPath) {
	static bool started = false, ok = false;
	if (started) {
		return ok;
	}
	started = true;
	kuTestStartServices();
	std::ifstream in(kuBenchSource(source), std::ios::binary);
	const std::vector<char> movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const std::string font = FixedAdvanceFont();
	if (movie.empty() ||
	    fileSystem->WriteFile(swfPath, movie.data(), static_cast<int>(movie.size()), "fs_basepath") !=
	        static_cast<int>(movie.size()) ||
	    fileSystem->WriteFile("newfonts/fixed/48.dat", font.data(), static_cast<int>(font.size()), "fs_basepath") !=
	        static_cast<int>(font.size())) {
		return false;
	}
	declManager->Init();
	globalImages->Init();
	atexit([] {
		R_ResetFonts();
		globalImages->Shutdown();
		declManager->Shutdown();
		kuTestStopServices();
	});
	ok = true;
	return true;
}

#endif
