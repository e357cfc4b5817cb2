// Arbitrary bytes read as a "Player State" object by a remote player and by
// the client's own: armour stays within its byte and the counts are read
// whole or not at all.

#include "fuzz/support/GameInput.h"
#include "fuzz/support/NetPlayers.h"
#include "fuzz/support/SameOutcome.h"

using namespace kuNetPlayersFuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	Start();
	for (int n : {1, 0}) {
		kuPlayer& p = *Player(n);
		ReadMessage(data, size, [&](kuBitMsg& msg) { p.ReadPlayerStateFromSnapshot(msg); });
		CheckPlayer(p);
		for (int c = 0; c < kuInventory::MAX_WEAPONS; c++) {
			KuFuzzCheck(p.inventory.clip[c].Get() >= kuInventory::CLIP_MIN &&
			            p.inventory.clip[c].Get() <= kuInventory::CLIP_MAX);
		}
	}
	KuFuzzSameOutcome::Check(data, size, Outcome());
	return 0;
}
