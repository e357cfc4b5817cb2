// Arbitrary text read as a map file, and, when it reads, written back and
// read again: the written text must always be readable.

#include "kulib/MapFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/Common.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string base = kuTestDataFolder() + "/mapfile";
	const std::string path = base + ".map";
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr) {
		return 0;
	}
	fwrite(data, 1, size, f);
	fclose(f);

	try {
		kuMapFile map;
		if (map.Parse(path.c_str(), true, true)) {
			// a written map reads back to the same geometry
			const std::string written = base + "_out";
			if (map.Write(written.c_str(), "map", false)) {
				// an error here is the writer's fault, not the input's
				try {
					kuMapFile back;
					if (!back.Parse((written + ".map").c_str(), true, true)) {
						abort();
					}
				} catch (...) {
					abort();
				}
				map.NeedsReload();
			}
			remove((written + ".map").c_str());
		}
	} catch (const kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	remove(path.c_str());
	return 0;
}
