// Arbitrary text as the INI form of a dictionary.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "kulib/Dict.h"
#include "kulib/tests/DictTestHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 65536) {
		return 0;
	}
	kuTestMemoryFile in;
	in.bytes.assign(data, data + size);
	kuDict dict;
	try {
		dict.ReadFromIniFile(&in);
		// Whatever the writer keeps it reads back: a second trip changes nothing.
		kuTestMemoryFile out;
		dict.WriteToIniFile(&out);
		kuDict again;
		again.ReadFromIniFile(&out);
		kuTestMemoryFile out2;
		again.WriteToIniFile(&out2);
		kuDict third;
		third.ReadFromIniFile(&out2);
		if (third.Checksum() != again.Checksum() || third.GetNumKeyVals() != again.GetNumKeyVals()) {
			abort();
		}
	} catch (const kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	return 0;
}
