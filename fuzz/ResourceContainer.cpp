// Arbitrary bytes as a resource container: opening checks the table against
// the file, so every entry it accepts reads back whole from inside the data.

#include <cstdlib>
#include <vector>

#include "framework/files/FileSystem.h"
#include "framework/files/File_Resource.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 20)) {
		return 0;
	}
	kuResourceContainer container;
	kuFile* file = new kuFile_Memory("fuzz.resources", (const char*)data, (int)size);
	if (!container.InitFromFile("fuzz.resources", file, 3)) {
		if (container.GetFile() != nullptr || container.GetNumEntries() != 0) {
			abort();  // a refused container keeps nothing
		}
		return 0;
	}
	std::vector<char> buffer;
	for (const kuResourceCacheEntry& row : container.entries) {
		if (row.offset < 0 || row.length < 0 || (size_t)row.offset + row.length > size || row.containerIndex != 3) {
			abort();
		}
		if (container.FindEntry(row.name.c_str()) < 0) {
			abort();  // every canonical name is found again
		}
		kuFile_InnerResource inner(row.name.c_str(), container.GetFile(), row.offset, row.length);
		buffer.resize(row.length + 1);
		if (inner.Read(buffer.data(), row.length + 1) != row.length) {
			abort();
		}
	}
	return 0;
}
