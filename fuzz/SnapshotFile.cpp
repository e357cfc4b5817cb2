// The snapshot delta's file form over arbitrary bytes, applied onto a base;
// what it built is then written as a delta against that base and read back,
// which must give the same objects.

#include <cstdlib>
#include <string>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "sys/session/SnapShot.h"

namespace {

std::string Objects(const kuSnapShot& s) {
	std::string text;
	for (int i = 0; i < s.NumObjects(); i++) {
		const objectState_t& o = s.GetObjectStateByIndex(i);
		if (o.buffer.size > 0) {
			text += std::to_string(o.objectNum) + ":" +
			        std::string(reinterpret_cast<const char*>(o.buffer.data), o.buffer.size) + ";";
		}
	}
	return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	kuSnapShot base;
	base.S_AddObject(1, ~0u, "base state", 10, "");
	base.S_AddObject(300, ~0u, "another", 7, "");
	kuSnapShot read = base;
	kuFile_Memory in("delta", reinterpret_cast<const char*>(data), static_cast<int>(size));
	read.ReadDelta(&in, 0);
	read.CleanupEmptyStates();  // deleted objects: absent, as the writer sees them

	kuFile_Memory out("again");
	if (!read.WriteDelta(base, 0, &out, 1 << 24)) {
		abort();  // nothing read can be too big for that
	}
	kuSnapShot again = base;
	kuFile_Memory back("again", static_cast<const char*>(out.GetDataPtr()), out.Length());
	if (!again.ReadDelta(&back, 0) || Objects(again) != Objects(read)) {
		abort();
	}
	return 0;
}
