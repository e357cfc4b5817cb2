// Arbitrary bytes read as a run of weapon records of a remote player's weapon
// on a client, six bytes each: the clip stays within its signed 7-bit field
// and the world model names a live entity or none.

#include "fuzz/support/GameInput.h"
#include "fuzz/support/NetPlayers.h"
#include "fuzz/support/SameOutcome.h"

using namespace kuNetPlayersFuzz;

namespace {

const size_t RECORD_BYTES = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	Start();
	weapon->worldModelId = 0;
	for (size_t at = 0; at < size; at += RECORD_BYTES) {
		ReadMessage(data + at, std::min(RECORD_BYTES, size - at),
		            [&](kuBitMsg& msg) { weapon->ReadFromSnapshot(msg); });
		KuFuzzCheck(weapon->AmmoInClip() >= kuInventory::CLIP_MIN && weapon->AmmoInClip() <= kuInventory::CLIP_MAX);
		KuFuzzCheck(weapon->worldModelId == 0 || weapon->GetWorldModel() != nullptr);
	}
	KuFuzzSameOutcome::Check(data, size, Outcome());
	return 0;
}
