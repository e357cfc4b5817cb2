// Arbitrary bytes as a classic save file in slot 0: the load page's reader takes the slot's description from
// the file's first bytes, always ending in a zero inside the slot, and measures it as the page draws it.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classic/Globals.h"
#include "classic/m_menu.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp();
	static const std::string base = path.substr(0, path.rfind('/') + 1);
	VorkLib::SetPlayer(0);
	char name[256];
	M_SaveFileName(0, name, sizeof(name));
	const std::string file = base + name;
	mkdir(file.substr(0, file.rfind('/')).c_str(), 0777);
	FILE* f = fopen(file.c_str(), "wb");
	if (f == nullptr) {
		return 0;
	}
	fwrite(data, 1, size, f);
	fclose(f);
	M_ReadSaveStrings();
	const char* description = g->saveDescriptions[0];
	if (memchr(description, 0, SAVESTRINGSIZE) == nullptr || g->loadEntries[0].kind != ENTRY_CHOICE) {
		abort();
	}
	if (size > 0 && size < SAVESTRINGSIZE && memcmp(description, data, strlen(description)) != 0) {
		abort();
	}
	volatile int width = M_StringWidth(description);
	(void)width;
	remove(file.c_str());
	return 0;
}
