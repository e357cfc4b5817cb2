// Arbitrary bytes read as a run of static-physics snapshots: every state read
// and every pose between two of them stays finite, with unit quaternions.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "game/physics/Physics.h"
#include "kulib/BitMsg.h"

namespace {

// Reads snapshots from one message into a single physics object, checking each new state and three
// poses between it and the previous one; the first failed check prints its reason and aborts.
void Check(bool ok, const char* what) {
	if (!ok) {
		fprintf(stderr, "fuzz: static snapshot gave %s\n", what);
		abort();
	}
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckState(const staticInterpolatePState_t& s) {
	Check(Finite(s.origin) && Finite(s.localOrigin), "a non-finite position");
	// A NaN length fails here too, since comparing NaN with 1e-3 gives false.
	Check(std::fabs(s.axis.Length() - 1.0f) < 1e-3f && std::fabs(s.localAxis.Length() - 1.0f) < 1e-3f,
	      "a quaternion that is not unit length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	kuPhysics_Static phys;
	// 384 bits are 48 bytes, so an input of 47 bytes or fewer checks nothing.
	while (msg.GetRemainingReadBits() >= 384) {
		phys.ReadFromSnapshot(msg);
		CheckState(phys.GetNextSnapshotState());
		// Covers both ends of the interpolation, 0 and 1, as well as a point between.
		for (float fraction : {0.0f, 0.25f, 1.0f}) {
			const staticPState_s pose =
			    InterpolateStaticPState(phys.GetPreviousSnapshotState(), phys.GetNextSnapshotState(), fraction);
			Check(Finite(pose.origin) && Finite(pose.localOrigin), "a non-finite pose");
			for (int i = 0; i < 3; i++) {
				Check(Finite(pose.axis[i]) && Finite(pose.localAxis[i]), "a non-finite axis");
			}
		}
	}
	return 0;
}
