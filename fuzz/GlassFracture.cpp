// Arbitrary pane models cut into glass shards: a header (entity number, area
// limit, scratch flag), then vertices of five floats and 32-bit indexes, any
// bits at all, non-finite ones included. The cut either refuses the pane with a
// warning or ends with shards numbered by their index on the physics parts,
// no more than the cap allows, linked symmetrically.

#include <cstring>

#include "fuzz/support/Fuzz.h"
#include "game/items/BrittleFracture.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size) {
	T value{};
	if (size >= sizeof(T)) {
		memcpy(&value, data, sizeof(T));
		data += sizeof(T);
		size -= sizeof(T);
	}
	return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzInput input;
	if (size > (1 << 14)) {
		return 0;
	}
	const int entityNum = Take<int32_t>(data, size);
	float maxArea = Take<float>(data, size);
	const uint8_t flags = Take<uint8_t>(data, size);
	const uint8_t numVerts = Take<uint8_t>(data, size);
	// the spawn keys clamp the area limit like this
	if (!(maxArea >= 100.0f)) {
		maxArea = 100.0f;
	} else if (maxArea > 10000.0f) {
		maxArea = 10000.0f;
	}
	kuVec5 verts[256];
	for (int i = 0; i < numVerts; i++) {
		verts[i] = Take<kuVec5>(data, size);
	}
	int indexes[1024];
	int numIndexes = 0;
	while (size >= sizeof(int32_t) && numIndexes < 1024) {
		indexes[numIndexes++] = Take<int32_t>(data, size);
	}

	{
		kuPhysics_StaticMulti physics;
		kuGlassFracture glass(physics);
		glass.SetMaxShardArea(maxArea);
		glass.SetScratchSurface((flags & 1) != 0);
		const glassPane_s pane = {verts, numVerts, indexes, numIndexes};
		const int made = glass.CreateFractures(pane, entityNum, kuVec3(0, 0, 0), mat3_identity);
		KuFuzzCheck(made == glass.NumShards());
		// each merged polygon gives at least one shard, the splits stop at the cap
		KuFuzzCheck(made <= kuGlassFracture::MAX_SHARDS + numIndexes / 3);
		for (int i = 0; i < glass.NumShards(); i++) {
			KuFuzzCheck(glass.GetShard(i)->clipModel->GetId() == i);
			KuFuzzCheck(physics.GetClipModel(i) == glass.GetShard(i)->clipModel);
		}
		// the search grows with the square of the count; the cap test covers the large panes
		if (glass.NumShards() <= 256) {
			glass.FindNeighbours();
			for (int i = 0; i < glass.NumShards(); i++) {
				shard_s* a = glass.GetShard(i);
				for (shard_s* b : a->neighbours) {
					KuFuzzCheck(b != a && b->neighbours.FindIndex(a) != -1);
				}
			}
		}
	}
	// the shards' trace models stay cached as they do in a map until it ends: each input is a map of its own
	kuClipModel::ClearTraceModelCache();
	return 0;
}
