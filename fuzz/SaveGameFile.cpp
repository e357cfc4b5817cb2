// Arbitrary bytes as a file of a save folder read back by the save-game
// thread; the first byte says whether it carries its checksum. What reads must
// be exactly the file's data, after a checksum that matches it.

#include <cstdlib>
#include <cstring>

#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/hashing/MD5.h"
#include "sys/SaveGameThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (1 << 20)) {
		return 0;
	}
	const bool checksummed = data[0] & 1;
	const char* bytes = reinterpret_cast<const char*>(data + 1);
	const int length = static_cast<int>(size - 1);
	kuFile_Memory in("data.bin", bytes, length);
	kuFile_SaveGame file("data.bin", SAVEGAMEFILE_BINARY);
	if (data[0] & 2) {
		file.SetMaxLength(64);  // a memory file of fixed size
	}
	if (!SaveGameReadFileData(&in, &file, checksummed)) {
		return 0;
	}
	const int skip = checksummed ? 4 : 0;
	if (file.Length() != length - skip ||
	    (file.Length() > 0 && memcmp(file.GetDataPtr(), bytes + skip, file.Length()) != 0) || file.Tell() != 0) {
		abort();
	}
	if (checksummed) {
		const uint32_t sum = MD5_BlockChecksum(file.GetDataPtr(), (uint64_t)file.Length());
		const uint8_t* stored = data + 1;
		if (((uint32_t)stored[0] << 24 | (uint32_t)stored[1] << 16 | (uint32_t)stored[2] << 8 | stored[3]) != sum) {
			abort();
		}
	}
	return 0;
}
