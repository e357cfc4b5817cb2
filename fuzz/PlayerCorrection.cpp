// Arbitrary bytes read as a run of commands a remote client sends the host,
// 24 bytes each: the reported position and squared speed as floats, then the
// command's server and client times. After each correction the player stays
// at a finite place no farther than it could have gone, never across the wall
// that splits the room, and no faster than its fastest move.

#include <cstring>

#include "fuzz/support/GameInput.h"
#include "fuzz/support/NetPlayers.h"
#include "fuzz/support/SameOutcome.h"
#include "game/SysCvar.h"

using namespace kuNetPlayersFuzz;

namespace {

const size_t CMD_BYTES = 24;

float FloatAt(const uint8_t* p) {
	float f;
	memcpy(&f, p, sizeof(f));
	return f;
}

int IntAt(const uint8_t* p) {
	int v;
	memcpy(&v, p, sizeof(v));
	return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	Start();
	kuPlayer& p = *Player(1);
	p.physicsObj.SetClipMask(kuPlayer::MASK_PLAYER_MOVE);
	cmds.readFrame[1] = 0;
	cmds.writeFrame[1] = 4;
	for (size_t at = 0; at + CMD_BYTES <= size && at < 64 * CMD_BYTES; at += CMD_BYTES) {
		const uint8_t* c = data + at;
		p.oldCmd = p.usercmd;
		p.usercmd.position = kuVec3(FloatAt(c), FloatAt(c + 4), FloatAt(c + 8));
		p.usercmd.speedSquared = FloatAt(c + 12);
		p.usercmd.serverGameMs = IntAt(c + 16);
		p.usercmd.clientGameMs = IntAt(c + 20);
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		const kuVec3 before = p.physicsObj.GetOrigin();
		const float speedBefore = p.physicsObj.GetLinearVelocity().Length();
		p.RunPhysics_RemoteClientCorrection();
		const kuVec3 after = p.physicsObj.GetOrigin();
		KuFuzzCheck(Finite(after) && Finite(p.physicsObj.GetLinearVelocity()));
		const float fastest = std::max(p.FastestMove(), speedBefore);
		const float reach = fastest * 0.016f + pm_clientAuthoritative_warnDist.GetFloat();
		KuFuzzCheck((after - before).Length() <= reach + 0.01f);
		KuFuzzCheck((before.x < 0.0f) == (after.x < 0.0f));
		KuFuzzCheck(p.physicsObj.GetLinearVelocity().Length() <= fastest * 1.001f + 0.01f);
	}
	KuFuzzSameOutcome::Check(data, size, Outcome());
	return 0;
}
