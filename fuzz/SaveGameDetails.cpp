// Arbitrary bytes as a save's "game.details". The reader always answers; a
// file it takes as whole must write back with its checksum and read again to
// the same pairs.

#include "sys/SaveGameDetails.h"

#include <cstdlib>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "sys/SaveGameThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	kuFile_Memory in("game.details", reinterpret_cast<const char*>(data), static_cast<int>(size));
	kuSaveGameDetails details;
	if (!SavegameReadDetailsFromFile(&in, details)) {
		abort();  // the outcome is the damaged flag, never the result
	}
	if (details.damaged || details.descriptors.FindKey("ignore_checksum") != nullptr) {
		return 0;
	}
	kuDict written = details.descriptors;
	written.Set("checksum", va("%i", written.Checksum()));
	kuFile_Memory out("game.details");
	written.WriteToIniFile(&out);
	kuFile_Memory back("game.details", static_cast<const char*>(out.GetDataPtr()), out.Length());
	kuSaveGameDetails again;
	SavegameReadDetailsFromFile(&back, again);
	if (again.damaged || again.descriptors.Checksum() != details.descriptors.Checksum()) {
		abort();
	}
	return 0;
}
