// Arbitrary bytes read as a run of monster snapshots: every state read stays
// finite, and writing it again gives the snapshot's own size.

#include "fuzz/support/PhysicsFuzz.h"
#include "game/physics/Physics_Monster.h"

namespace {

const int SNAPSHOT_BITS = 321;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzReadSnapshots<kuPhysics_Monster>(data, size, SNAPSHOT_BITS, [](kuPhysics_Monster& phys) {
		const monsterPState_s& s = phys.GetCurrentState();
		KuFuzzCheck(KuFuzzFinite(s.origin) && KuFuzzFinite(s.velocity) && KuFuzzFinite(s.localOrigin) &&
		            KuFuzzFinite(s.pushVelocity));
		unsigned char buffer[64];
		kuBitMsg out;
		out.InitWrite(buffer, sizeof(buffer));
		phys.WriteToSnapshot(out);
		KuFuzzCheck(static_cast<int>(sizeof(buffer)) * 8 - out.GetRemainingWriteBits() == SNAPSHOT_BITS);
	});
}
