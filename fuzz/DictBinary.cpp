// Arbitrary bytes as the binary form of a dictionary.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "kulib/Dict.h"
#include "kulib/tests/DictTestHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	kuTestMemoryFile in;
	in.bytes.assign(data, data + size);
	kuDict dict;
	try {
		dict.ReadFromFileHandle(&in);
	} catch (const kuException&) {
		if (dict.GetNumKeyVals() != 0) {
			abort();  // a refused file leaves nothing behind
		}
		return 0;
	}
	// What was read writes and reads back the same; a text of 1023 characters reads but is one
	// longer than the writer takes, and writing it is refused with its error.
	bool writable = true;
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = dict.GetKeyVal(i);
		writable = writable && kv->GetKey().Length() <= 1022 && kv->GetValue().Length() <= 1022;
	}
	kuTestMemoryFile out;
	if (!writable) {
		try {
			dict.WriteToFileHandle(&out);
		} catch (const kuException&) {
			return 0;
		}
		abort();
	}
	dict.WriteToFileHandle(&out);
	kuDict again;
	again.ReadFromFileHandle(&out);
	if (again.Checksum() != dict.Checksum() || again.GetNumKeyVals() != dict.GetNumKeyVals()) {
		abort();
	}
	return 0;
}
