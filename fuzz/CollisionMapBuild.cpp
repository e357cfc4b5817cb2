// Arbitrary text as a ".map" whose entities are built into collision
// models: a map the reader refuses builds nothing; every model built keeps
// the invariants, and its trace-model conversion ends either way.

#include <string>

#include "fuzz/CollisionCommon.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 14)) {
		return 0;
	}
	KuCmStartOnce();
	kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
	KuCmCheck(fileSystem->WriteFile("maps/fuzzbuild.map", data, (int)size, "fs_basepath") == (int)size);
	kuMapFile map;
	try {
		if (!map.Parse("maps/fuzzbuild")) {
			return 0;
		}
	} catch (const kuException&) {
		return 0;
	}
	cm.SetupHash();
	for (int i = 0; i < map.entities.Num() && i < 8; i++) {
		cm_model_s* m = cm.CollisionModelForMapEntity(map.entities[i]);
		if (m == nullptr) {
			continue;
		}
		KuCmCheckModel(m);
		KuCmCheck(m->maxVertices == m->numVertices && m->maxEdges == m->numEdges);
		kuTraceModel trm;
		cm.TrmFromModel(m, trm);
		cm.FreeModel(m);
	}
	cm.ShutdownHash();
	return 0;
}
