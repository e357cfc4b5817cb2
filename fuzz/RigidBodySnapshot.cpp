// Arbitrary bytes read as a run of rigid-body snapshots by a client body:
// every state read, and every pose between two of them, stays finite with unit
// axes, near the world.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "game/Entity.h"
#include "game/physics/Physics_RigidBody.h"
#include "kulib/BitMsg.h"

namespace {

void Check(bool ok, const char* what) {
	if (!ok) {
		fprintf(stderr, "fuzz: rigid-body snapshot gave %s\n", what);
		abort();
	}
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckState(const rigidBodyPState_s& s) {
	Check(Finite(s.position) && Finite(s.linearMomentum) && Finite(s.angularMomentum), "a non-finite value");
	for (int i = 0; i < 3; i++) {
		Check(Finite(s.orientation[i]) && std::fabs(s.orientation[i].Length() - 1.0f) < 1e-3f,
		      "an axis that is not unit length");
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	kuEntity owner;
	kuPhysics_RigidBody phys;
	owner.SetPhysics(&phys);
	while (msg.GetRemainingReadBits() >= kuPhysics_RigidBody::SNAPSHOT_BITS) {
		owner.snapshotReadCount++;
		phys.ReadFromSnapshot(msg);
		CheckState(phys.GetNextSnapshotState());
		CheckState(phys.GetCurrentState());
		for (float fraction : {0.0f, 0.25f, 1.0f}) {
			phys.Interpolate(fraction);
			CheckState(phys.GetCurrentState());
		}
	}
	owner.SetPhysics(nullptr);
	return 0;
}
