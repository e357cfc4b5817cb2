// Arbitrary bytes read as a run of player snapshots by a client's player:
// every state read and every position between two of them stays finite.

#include <cmath>

#include "fuzz/support/Fuzz.h"
#include "game/physics/Physics_Player.h"
#include "kulib/BitMsg.h"

namespace {

const int SNAPSHOT_BITS = 240;

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	kuPhysics_Player phys;
	while (msg.GetRemainingReadBits() >= SNAPSHOT_BITS) {
		phys.ReadFromSnapshot(msg);
		const playerPState_s& next = phys.GetNextSnapshotState();
		KuFuzzCheck(Finite(next.origin) && Finite(next.velocity) && Finite(next.localOrigin));
		for (float fraction : {0.0f, 0.5f, 1.0f}) {
			phys.Interpolate(fraction);
			KuFuzzCheck(Finite(phys.PlayerGetOrigin()) && Finite(phys.GetLinearVelocity()));
		}
	}
	return 0;
}
