// Arbitrary snapshots read into multi-part static physics that holds a few
// parts: the bytes are the bit messages of two snapshots in turn (the first
// byte says where the second starts, the second byte gives the interpolation
// fraction in 256ths). After each read the physics interpolates and every
// all-parts operation runs; every pose stays finite with unit axes, and no
// part count read indexes past the parts held.

#include <cmath>
#include <cstring>

#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/Fuzz.h"
#include "game/physics/Physics_StaticMulti.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"

namespace {

bool FinitePose(const kuPhysics_StaticMulti& phys, int i) {
	const kuVec3& o = phys.GetOrigin(i);
	const kuMat3& a = phys.GetAxis(i);
	if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z)) {
		return false;
	}
	for (int r = 0; r < 3; r++) {
		const float length = a[r].Length();
		if (!std::isfinite(length) || std::fabs(length - 1.0f) > 1e-2f) {
			return false;
		}
	}
	return true;
}

void Read(kuPhysics_StaticMulti& phys, const uint8_t* data, size_t size, float fraction) {
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	phys.ReadFromSnapshot(msg);
	KuFuzzCheck(phys.Interpolate(fraction));
	KuFuzzCheck(phys.GetNumParts() == phys.GetNumSnapshotStates());
	for (int i = 0; i < phys.GetNumParts(); i++) {
		KuFuzzCheck(FinitePose(phys, i));
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	KuFuzzStartClipWorld();
	if (size < 2 || size > (1 << 16)) {
		return 0;
	}
	const size_t split = std::min<size_t>(data[0], size - 2);
	const float fraction = data[1] / 256.0f;
	const uint8_t* first = data + 2;
	const size_t firstSize = split;
	const uint8_t* second = first + split;
	const size_t secondSize = size - 2 - split;

	kuPhysics_StaticMulti phys;
	for (int i = 0; i < 3; i++) {
		phys.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2)))), 1.0f, i);
		phys.SetOrigin(kuVec3(10.0f * i, 0, 0), i);
	}
	Read(phys, first, firstSize, fraction);
	Read(phys, second, secondSize, fraction);
	phys.Translate(kuVec3(1, 2, 3), -1);
	phys.SetOrigin(kuVec3(5, 5, 5), -1);
	phys.SetAxis(mat3_identity, -1);
	phys.LinkClip();
	phys.Evaluate(16, 16);
	for (int i = -1; i < phys.GetNumClipModels() + 1; i++) {
		phys.GetOrigin(i);
		phys.GetAxis(i);
		phys.GetBounds(i);
		phys.GetContents(i);
	}
	byte buffer[1 + 255 * 48];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	phys.WriteToSnapshot(out);
	KuFuzzCheck(!out.IsOverflowed());
	phys.UnlinkClip();
	return 0;
}
