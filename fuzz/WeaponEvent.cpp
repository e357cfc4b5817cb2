// Arbitrary bytes read as a run of entity events to a remote player's weapon
// on a client: each an event number, a length and that many bytes. Every
// event is handled, and a skin comes only from the table or is none.

#include "fuzz/support/GameInput.h"
#include "fuzz/support/NetPlayers.h"
#include "fuzz/support/SameOutcome.h"

using namespace kuNetPlayersFuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	Start();
	weapon->GetRenderEntity()->customSkin = nullptr;
	ReadEvents(data, size,
	           [&](int event, kuBitMsg& msg) { KuFuzzCheck(weapon->ClientReceiveEvent(event, gameLocal.time, msg)); });
	weapon->GetRenderEntity()->customSkin = nullptr;
	KuFuzzSameOutcome::Check(data, size, Outcome());
	return 0;
}
