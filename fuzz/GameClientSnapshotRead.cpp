// Arbitrary snapshots read by a client over the box map, the map loaded once a
// process: the input is as GameClientSnapshot's (records of a 16-bit object
// number, little end first, a length byte whose top bit marks the object stale
// and that many bytes of state; object number 0xffff applies the snapshot built
// so far). After each input the game goes back to the map as it loaded, with a
// client's snapshot read first where GameClientSnapshot loads it afresh.

#include "fuzz/GameNetCommon.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/SameOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > 8192) {
		return 0;
	}
	kuFuzzNet::KeepMap(nullptr);
	kuFuzzNet::net->lobby.host = false;
	kuFuzzNet::netCommon.server = false;
	std::string outcome;
	try {
		kuFuzzNet::ReadSnapshots(data, size);
	} catch (const kuException& e) {
		// the snapshot named a class, definition or spawn the client does not have
		outcome = e.GetError();
	}
	kuFuzzNet::CheckGame();
	KuFuzzSameOutcome::Check(data, size, outcome + kuFuzzNet::GameState());
	kuFuzzNet::RestoreKeptMap();
	return 0;
}
