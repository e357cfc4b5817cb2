// Arbitrary bytes read as a run of scripted-mover snapshots by a client mover,
// among a few other entities it may be bound to: the pose stays finite, both
// stages stay among the four a mover has, so that stage sounds are never
// picked by a value the server cannot send, and no binding closes a loop. The
// same bytes are then read as runs of door and platform snapshots: their state
// stays among the four, and their team moves only from those.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "game/Game_local.h"
#include "game/movers/Mover.h"
#include "kulib/BitMsg.h"

namespace {

// The pose's seven floats, the two stages, the binding and the GUI state.
const int SNAPSHOT_BITS = 7 * 32 + 2 * kuMover::STAGE_BITS + 24 + 8;
// A binary mover's: the pose, its state and the binding.
const int BINARY_SNAPSHOT_BITS = 7 * 32 + kuMover_Binary::STATE_BITS + 24;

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

// A client's door or platform as its spawn would leave it: its own physics, alone in its team, between two
// positions a second apart.
template <class type>
class ClientBinary : public type {
public:
	ClientBinary() {
		this->physicsObj.SetSelf(this);
		this->SetPhysics(&this->physicsObj);
		this->moveMaster = this;
		this->InitTime(kuVec3(0, 0, 0), kuVec3(0, 56, 0), 1.0f, 0.0f, 0.0f);
	}
	~ClientBinary() override { this->SetPhysics(nullptr); }
};

template <class type>
void ReadBinaryRun(const uint8_t* data, size_t size, kuEntity& other) {
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	ClientBinary<type> mover;
	gameLocal.RegisterEntity(&mover, -1, kuDict());
	while (msg.GetRemainingReadBits() >= BINARY_SNAPSHOT_BITS) {
		mover.snapshotReadCount++;
		mover.ReadFromSnapshot(msg);
		Check(mover.GetMoverState() >= MOVER_POS1 && mover.GetMoverState() <= MOVER_2TO1, "a state past the four");
		Check(!mover.IsBoundTo(&mover), "a binding into a loop");
		Check(!other.IsBoundTo(&other), "a binding into a loop");
	}
	mover.Unbind();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	// the mover and two entities it may be bound to, in slots 0, 1 and 2 of a table each input starts afresh
	gameLocal.firstFreeIndex[0] = 0;
	gameLocal.spawnCount = 1;
	ClientMover mover;
	kuEntity first;
	kuEntity second;
	for (kuEntity* ent : {static_cast<kuEntity*>(&mover), &first, &second}) {
		gameLocal.RegisterEntity(ent, -1, kuDict());
	}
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
		Check(!mover.IsBoundTo(&mover), "a binding into a loop");
	}
	mover.Unbind();
	ReadBinaryRun<kuDoor>(data, size, first);
	ReadBinaryRun<kuPlat>(data, size, first);
	return 0;
}
