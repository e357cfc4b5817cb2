// Arbitrary snapshots applied by a client over the box map. The input is
// records of a 16-bit object number (little end first), a length byte (its top
// bit marks the object stale) and that many bytes of state; object number
// 0xffff applies the snapshot built so far and starts the next. A snapshot
// either applies or raises the game's recoverable error (host and client do
// not run the same data); either way every entity keeps its own slot. The map
// is kept from one input to the next while an input leaves it as it loaded
// (the clocks, match, portals and synced variables set back, as a load sets
// them); one that changed anything else has it loaded afresh, where
// GameClientSnapshotRead first sets it back with a client's snapshot read.

#include "fuzz/GameNetCommon.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/SameOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > 8192) {
		return 0;
	}
	kuFuzzNet::KeepMap(nullptr);
	const std::string outcome = kuFuzzNet::RunOnKeptMap(false, [&] {
		kuFuzzNet::net->lobby.host = false;
		kuFuzzNet::netCommon.server = false;
		std::string thrown;
		try {
			kuFuzzNet::ReadSnapshots(data, size);
		} catch (const kuException& e) {
			// the snapshot named a class, definition or spawn the client does not have
			thrown = e.GetError();
		}
		kuFuzzNet::CheckGame();
		return thrown + kuFuzzNet::GameState();
	});
	KuFuzzSameOutcome::Check(data, size, outcome);
	return 0;
}
