// Arbitrary snapshots applied by a client over the box map. The input is
// records of a 16-bit object number (little end first), a length byte (its top
// bit marks the object stale) and that many bytes of state; object number
// 0xffff applies the snapshot built so far and starts the next. A snapshot
// either applies or raises the game's recoverable error (host and client do
// not run the same data); either way every entity keeps its own slot.

#include "fuzz/GameNetCommon.h"
#include "fuzz/support/GameInput.h"
#include "sys/session/SnapShot.h"

namespace {

void Apply(kuSnapShot& ss) {
	gameLocal.ClientReadSnapshot(ss);
	kuFuzzNet::CheckGame();
	ss.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > 8192) {
		return 0;
	}
	kuFuzzNet::StartOnce();
	try {
		kuFuzzNet::LoadMap(false);
		kuSnapShot ss;
		for (size_t at = 0; at + 3 <= size;) {
			const int id = data[at] | (data[at + 1] << 8);
			const bool stale = (data[at + 2] & 0x80) != 0;
			const size_t wanted = data[at + 2] & 0x7f;
			const size_t n = wanted < size - at - 3 ? wanted : size - at - 3;
			if (id == 0xffff) {
				Apply(ss);
			} else {
				ss.S_AddObject(id, ~0u, reinterpret_cast<const char*>(data + at + 3), static_cast<int>(n), "")->stale =
				    stale;
			}
			at += 3 + n;
		}
		Apply(ss);
	} catch (const kuException&) {
		// the snapshot named a class, definition or spawn the client does not have
	}
	kuFuzzNet::CheckGame();
	kuFuzzNet::UnloadMap();
	return 0;
}
