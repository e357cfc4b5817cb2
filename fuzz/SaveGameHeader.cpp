// Arbitrary bytes as a save game's header (game name, map name, console flag
// and server information ahead of the compressed state); the first byte is
// skipped (the details file has its own target). What reads must write back
// and read again to the same.

#include <cstdlib>

#include "framework/CommonLocal.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"

namespace {

void Header(const uint8_t* data, int size) {
	kuFile_Memory in("fuzz.save", (const char*)data, size);
	saveGameHeader_t header;
	if (!Com_ReadSaveGameHeader(in, header)) {
		return;
	}
	if (in.Tell() > size) {
		abort();
	}
	kuFile_Memory out("fuzz.save");
	out.WriteString(header.gameName.c_str());
	out.WriteString(header.mapName.c_str());
	out.WriteBool(header.consoleUsed);
	header.serverInfo.WriteToFileHandle(&out);
	kuFile_Memory back("fuzz.save", static_cast<const char*>(out.GetDataPtr()), out.Length());
	saveGameHeader_t again;
	if (!Com_ReadSaveGameHeader(back, again) || again.gameName.Cmp(header.gameName.c_str()) != 0 ||
	    again.mapName.Cmp(header.mapName.c_str()) != 0 || again.consoleUsed != header.consoleUsed ||
	    again.serverInfo.Checksum() != header.serverInfo.Checksum() || back.Tell() != out.Length()) {
		abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (1 << 16)) {
		return 0;
	}
	try {
		Header(data + 1, (int)size - 1);
	} catch (const kuException&) {
		// refused with its error
	}
	return 0;
}
