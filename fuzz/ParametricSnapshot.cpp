// Arbitrary bytes read as a run of mover snapshots by a client mover: every
// pose read, and every pose between two of them, stays finite with unit axes.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "game/Entity.h"
#include "game/physics/Physics_Parametric.h"
#include "kulib/BitMsg.h"

namespace {

const int SNAPSHOT_BITS = 224;

void Check(bool ok, const char* what) {
	if (!ok) {
		fprintf(stderr, "fuzz: mover snapshot gave %s\n", what);
		abort();
	}
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckPose(const kuPhysics_Parametric& phys) {
	Check(Finite(phys.GetOrigin()), "a non-finite origin");
	for (int i = 0; i < 3; i++) {
		Check(Finite(phys.GetAxis()[i]) && std::fabs(phys.GetAxis()[i].Length() - 1.0f) < 1e-3f,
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
	kuPhysics_Parametric phys;
	owner.SetPhysics(&phys);
	while (msg.GetRemainingReadBits() >= SNAPSHOT_BITS) {
		owner.snapshotReadCount++;
		phys.ReadFromSnapshot(msg);
		CheckPose(phys);
		for (float fraction : {0.0f, 0.25f, 1.0f}) {
			phys.Interpolate(fraction);
			CheckPose(phys);
		}
	}
	owner.SetPhysics(nullptr);
	return 0;
}
