// Arbitrary bytes read as a run of entity events to a remote player on a
// client: each an event number, a length and that many bytes. No event moves
// the player to a place that is not a number or gives a power-up past the
// eight.

#include "fuzz/support/GameInput.h"
#include "fuzz/support/NetPlayers.h"
#include "fuzz/support/SameOutcome.h"

using namespace kuNetPlayersFuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	Start();
	kuPlayer& p = *Player(1);
	ReadEvents(data, size, [&](int event, kuBitMsg& msg) {
		p.ClientReceiveEvent(event, gameLocal.time, msg);
		CheckPlayer(p);
	});
	p.inventory.pickupNames.Clear();
	KuFuzzSameOutcome::Check(data, size, Outcome());
	return 0;
}
