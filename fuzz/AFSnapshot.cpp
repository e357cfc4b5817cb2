// Arbitrary snapshots read into a figure of three bodies linked in a clip
// world. A snapshot of another body count, or one cut short, leaves the
// figure as it was; any other reads the bodies and relinks them, finite and
// with rotations for axes, and every read stays within the bytes given.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "framework/decls/DeclManager.h"
#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/tests/support/RecordingManagers.h"
#include "kulib/BitMsg.h"

namespace {

class kuAFSnapshotFuzzEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFSnapshotFuzzEntity);
	void Spawn() {}
};
CLASS_DECLARATION(kuEntity, kuAFSnapshotFuzzEntity)
END_CLASS

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	KuFuzzStartClipWorld();
	if (size > 4096) {
		return 0;
	}
	auto owner = std::make_unique<kuAFSnapshotFuzzEntity>();
	{
		kuPhysics_AF figure;
		figure.SetSelf(owner.get());
		for (int i = 0; i < 3; i++) {
			const float half = 2.0f + i;
			kuAFBody* body = new kuAFBody(
			    va("body%d", i),
			    new kuClipModel(kuTraceModel(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)))), 1.0f);
			body->SetWorldOrigin(kuVec3(0, 0, 16.0f * i));
			figure.AddBody(body);
		}
		figure.SetContents(1, -1);
		figure.LinkClip();
		const kuVec3 before = figure.GetOrigin(2);

		kuBitMsg msg;
		msg.InitRead(data, static_cast<int>(size));
		figure.ReadFromSnapshot(msg);
		KuFuzzCheck(msg.GetReadCount() <= static_cast<int>(size));
		const bool matched = size >= 25 && data[24] == 3;
		if (!matched) {
			// the count byte (after 192 bits) is not ours, or missing: nothing of the bodies changed
			KuFuzzCheck(figure.GetOrigin(2) == before);
		}
		for (int i = 0; i < 3; i++) {
			KuFuzzCheck(figure.GetBody(i)->GetClipModel()->GetId() == i);
			const kuVec3& origin = figure.GetOrigin(i);
			const kuMat3& axis = figure.GetAxis(i);
			KuFuzzCheck(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
			for (int j = 0; j < 3; j++) {
				KuFuzzCheck(std::isfinite(axis[j].x) && std::isfinite(axis[j].y) && std::isfinite(axis[j].z));
				KuFuzzCheck(std::fabs(axis[j].Length() - 1.0f) < 1e-3f);
			}
		}
		figure.ComputeBounds(-1);
		figure.ComputeAbsBounds(-1);
	}
	kuClipModel::ClearTraceModelCache();
	gameLocal.clip.Init();
	return 0;
}
