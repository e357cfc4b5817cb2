// Arbitrary bytes as a file manifest and as a preload manifest: counts are
// bounded by the file, so nothing is allocated for entries the file cannot hold.

#include <cstdlib>

#include "framework/files/File_Manifest.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 20)) {
		return 0;
	}
	kuFileManifest files;
	if (!files.LoadManifestFromFile(new kuFile_Memory("fuzz.manifest", (const char*)data, (int)size))) {
		abort();
	}
	// Each name takes at least its four-byte length.
	if ((size_t)files.NumFiles() * 4 > size) {
		abort();
	}
	for (int i = 0; i < files.NumFiles(); i++) {
		const int found = files.FindFile(files.GetFileNameByIndex(i).c_str());
		if (found < 0 || files.GetFileNameByIndex(found).Icmp(files.GetFileNameByIndex(i).c_str()) != 0) {
			abort();
		}
	}
	kuPreloadManifest preload;
	if (!preload.LoadManifestFromFile(new kuFile_Memory("fuzz.preload", (const char*)data, (int)size))) {
		abort();
	}
	if ((size_t)preload.NumResources() * 24 > size) {
		abort();
	}
	return 0;
}
