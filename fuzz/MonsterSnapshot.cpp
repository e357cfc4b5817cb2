// Arbitrary bytes read as a run of monster snapshots: every state read stays
// finite, and writing it again gives the snapshot's own size.

#include <cmath>

#include "fuzz/support/Fuzz.h"
#include "game/physics/Physics_Monster.h"
#include "kulib/BitMsg.h"

namespace {

const int SNAPSHOT_BITS = 321;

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
	kuPhysics_Monster phys;
	while (msg.GetRemainingReadBits() >= SNAPSHOT_BITS) {
		phys.ReadFromSnapshot(msg);
		const monsterPState_s& s = phys.GetCurrentState();
		KuFuzzCheck(Finite(s.origin) && Finite(s.velocity) && Finite(s.localOrigin) && Finite(s.pushVelocity));
		unsigned char buffer[64];
		kuBitMsg out;
		out.InitWrite(buffer, sizeof(buffer));
		phys.WriteToSnapshot(out);
		KuFuzzCheck(static_cast<int>(sizeof(buffer)) * 8 - out.GetRemainingWriteBits() == SNAPSHOT_BITS);
	}
	return 0;
}
