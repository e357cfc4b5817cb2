// Arbitrary bytes as a resource container extracted to a folder, and as a
// file manifest whose names a build reads. The first byte chooses: bit 0 the
// manifest, bit 1 the sound-file copy of extraction. Whatever the stored names
// say, extraction writes nothing outside its output folder.

#include <ftw.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Resource.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/containers/List.h"

namespace {

std::string outputFolder;  // with its closing '/'
bool escaped = false;

// Removes what extraction wrote, noting any file outside the output folder.
int Remove(const char* path, const struct stat*, int type, struct FTW*) {
	if (type != FTW_DP && strncmp(path, outputFolder.c_str(), outputFolder.size()) != 0) {
		escaped = true;
	}
	remove(path);
	return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (1 << 16)) {
		return 0;
	}
	const std::string save = cvarSystem->GetCVarString("fs_savepath");
	const char* name = (data[0] & 1) ? "maps/fuzz.manifest" : "fuzz/fuzz.resources";
	if (fileSystem->WriteFile(name, data + 1, (int)size - 1, "fs_savepath") != (int)size - 1) {
		abort();
	}
	if (data[0] & 1) {
		kuList<kuStr> names;
		kuResourceContainer::ReadManifestFile(name, names);
		// each name takes its four-byte length and its characters
		size_t total = 0;
		for (const kuStr& n : names) {
			total += 4 + n.Length();
		}
		if (total > size - 1) {
			abort();
		}
		return 0;
	}
	const std::string scratch = save + "/fuzzout";
	outputFolder = scratch + "/inner/out/";
	kuResourceContainer::ExtractResourceFile(name, (scratch + "/inner/out").c_str(), (data[0] & 2) != 0);
	escaped = false;
	nftw(scratch.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
	if (escaped) {
		abort();
	}
	return 0;
}
