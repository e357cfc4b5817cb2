// Arbitrary bytes read as a run of player snapshots by a client's player:
// every state read and every position between two of them stays finite.

#include "fuzz/support/PhysicsFuzz.h"
#include "game/physics/Physics_Player.h"

namespace {

const int SNAPSHOT_BITS = 240;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzReadSnapshots<kuPhysics_Player>(data, size, SNAPSHOT_BITS, [](kuPhysics_Player& phys) {
		const playerPState_s& next = phys.GetNextSnapshotState();
		KuFuzzCheck(KuFuzzFinite(next.origin) && KuFuzzFinite(next.velocity) && KuFuzzFinite(next.localOrigin));
		for (float fraction : {0.0f, 0.5f, 1.0f}) {
			phys.Interpolate(fraction);
			KuFuzzCheck(KuFuzzFinite(phys.PlayerGetOrigin()) && KuFuzzFinite(phys.GetLinearVelocity()));
		}
	});
}
