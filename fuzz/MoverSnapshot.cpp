// Arbitrary bytes read as a run of scripted-mover snapshots by a client mover:
// the pose stays finite, and both stages stay among the four a mover has, so
// that stage sounds are never picked by a value the server cannot send.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "game/Mover.h"
#include "kulib/BitMsg.h"

namespace {

// The pose's seven floats and the two stages.
const int SNAPSHOT_BITS = 7 * 32 + 2 * kuMover::STAGE_BITS;

void Check(bool ok, const char* what) {
	if (!ok) {
		fprintf(stderr, "fuzz: mover snapshot gave %s\n", what);
		abort();
	}
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A client's mover: its own physics installed as a spawn would.
class ClientMover : public kuMover {
public:
	ClientMover() {
		physicsObj.SetSelf(this);
		SetPhysics(&physicsObj);
	}
	~ClientMover() override { SetPhysics(nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	ClientMover mover;
	while (msg.GetRemainingReadBits() >= SNAPSHOT_BITS) {
		mover.snapshotReadCount++;
		mover.ReadFromSnapshot(msg);
		Check(Finite(mover.GetPhysics()->GetOrigin()), "a non-finite origin");
		Check(mover.GetLinearMove().stage >= kuMover::STAGE_ACCELERATE &&
		          mover.GetLinearMove().stage <= kuMover::STAGE_FINISHED,
		      "a translation stage past the last");
		Check(mover.GetAngularMove().stage >= kuMover::STAGE_ACCELERATE &&
		          mover.GetAngularMove().stage <= kuMover::STAGE_FINISHED,
		      "a rotation stage past the last");
	}
	return 0;
}
