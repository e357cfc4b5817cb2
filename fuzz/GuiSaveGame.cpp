// Arbitrary bytes as a user interface's save-game record: a read fails cleanly or what it read
// writes back and reads again to the same record.

#include <cstdlib>
#include <string>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "ui/UserInterfaceLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	kuUserInterfaceLocal gui;
	kuFile_Memory in("save", reinterpret_cast<const char*>(data), (int)size);
	if (!gui.ReadFromSaveGame(&in)) {
		return 0;
	}
	kuFile_Memory out("again");
	gui.WriteToSaveGame(&out);
	const std::string first(out.GetDataPtr(), out.Length());
	kuUserInterfaceLocal other;
	kuFile_Memory back("back", first.data(), (int)first.size());
	if (!other.ReadFromSaveGame(&back)) {
		abort();
	}
	kuFile_Memory out2("again2");
	other.WriteToSaveGame(&out2);
	if (std::string(out2.GetDataPtr(), out2.Length()) != first) {
		abort();
	}
	return 0;
}
