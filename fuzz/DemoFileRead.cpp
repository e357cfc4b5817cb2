// Arbitrary files read as demos. The first byte gives the number of items to read, the next
// bytes which item each is; the rest is the file. A damaged string index ends in the
// recoverable error, which is fine.

#include "framework/console/CVarSystem.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/MemoryFile.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Dict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (1 << 18)) {
		return 0;
	}
	const size_t numOps = data[0] % 32;
	if (size < 1 + numOps) {
		return 0;
	}
	const uint8_t* ops = data + 1;
	kuFile* f = fileSystem->OpenFileWrite("fuzz/input.demo");
	if (f == nullptr) {
		return 0;
	}
	f->Write(data + 1 + numOps, static_cast<int>(size - 1 - numOps));
	fileSystem->CloseFile(f);

	cvarSystem->SetCVarBool("com_preloadDemos", numOps & 1);
	kuDemoFile demo;
	if (!demo.OpenForReading("fuzz/input.demo")) {
		return 0;
	}
	try {
		for (size_t i = 0; i < numOps && demo.IsOpen(); i++) {
			switch (ops[i] & 3) {
				case 0: {
					int v;
					demo.ReadInt(v);
					break;
				}
				case 1:
					demo.ReadHashString();
					break;
				case 2: {
					kuDict dict;
					demo.ReadDict(dict);
					break;
				}
				default: {
					char buf[4096];
					demo.Read(buf, 1 + (ops[i] >> 2) * 64);
					break;
				}
			}
		}
	} catch (const kuException&) {
		// "demo hash index out of range": the demo closed itself
	}
	demo.Close();
	kuTestRemoveSaved("fuzz/input.demo");
	return 0;
}
