// Arbitrary text as a map's world file. The world tree is either ignored or
// every node child points forward inside it, and the world test of a few
// faces ends.

#include <string>

#include "fuzz/CollisionCommon.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	KuCmStartOnce();
	kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
	KuCmCheck(fileSystem->WriteFile("maps/fuzzworld.proc", data, (int)size, "fs_basepath") == (int)size);
	cm.LoadProcBSP("maps/fuzzworld");
	if (cm.procNodes != nullptr) {
		for (int i = 0; i < cm.numProcNodes; i++) {
			for (int k = 0; k < 2; k++) {
				const int child = cm.procNodes[i].children[k];
				KuCmCheck(child <= 0 || (child > i && child < cm.numProcNodes));
			}
		}
		for (float z : {-64.0f, 0.0f, 64.0f}) {
			kuFixedWinding w;
			for (const kuVec3& p : {kuVec3(-32, -32, z), kuVec3(32, -32, z), kuVec3(32, 32, z), kuVec3(-32, 32, z)}) {
				w.AddPoint(p);
			}
			cm.ChoppedAwayByProcBSP(w, kuPlane(kuVec3(0, 0, 1), z), 1);
		}
	} else {
		KuCmCheck(cm.numProcNodes == 0);
	}
	cm.FreeProcNodes();
	return 0;
}
