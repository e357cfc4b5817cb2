#ifndef BENCH_SUPPORT_COLLISIONBENCHMAP_H
#define BENCH_SUPPORT_COLLISIONBENCHMAP_H

// The generated map of 20 furnished rooms the collision benchmarks run through, with the
// materials its brushes name and no collision files left from an earlier run.

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/support/BenchTable.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"

// Writes materials/<materialFile>.mtr and maps/<map>.map, starts the images and declarations and
// parses the map; false when the map could not be made or read.
inline bool kuBenchCollisionMap(kuMapFile& mapFile, const char* materialFile, const char* map) {
	const char* materials =
	    "_tracemodel { }\ntextures/a { }\ntextures/b { }\ntextures/clip { nonsolid playerclip }\n"
	    "textures/water { water }\n";
	const std::string mtr = std::string("materials/") + materialFile + ".mtr";
	fileSystem->WriteFile(mtr.c_str(), materials, (int)strlen(materials), "fs_basepath");
	globalImages->Init();
	declManager->Init();
	declManager->Init2();
	const std::string name = std::string("maps/") + map;
	const kuStr path = fileSystem->RelativePathToOSPath((name + ".map").c_str(), "fs_basepath");
	const std::string command = "python3 '" + kuBenchSource("tools/make_cm_map.py") + "' '" +
	                            std::string(path.c_str()) + "' --scene bench --grid 20";
	if (system(command.c_str()) != 0 || !mapFile.Parse(name.c_str())) {
		return false;
	}
	fileSystem->RemoveFile((name + ".cm").c_str());
	fileSystem->RemoveFile(("generated/" + name + ".bcm").c_str());
	return true;
}

#endif
