// Arbitrary bytes as a navigation file. A load either refuses or gives a file
// whose every record names only what its lists hold: the area queries then
// run on it without reading outside the lists, and writing it and loading that
// again gives as many records.

#include <cstring>

#include "aas/AASFile_local.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"

namespace {

// An area number a query may answer: 0 for none, even in a file without areas.
bool AreaNum(const kuAASFileLocal& f, int a) {
	return a == 0 || (a > 0 && a < f.areas.Num());
}

void Query(const kuAASFileLocal& f) {
	const kuVec3 points[] = {vec3_origin, kuVec3(64, 64, 8), kuVec3(-100, 37, 500), kuVec3(1e6f, -1e6f, 3)};
	const kuBounds box(kuVec3(-16, -16, 0), kuVec3(16, 16, 72));
	for (const kuVec3& p : points) {
		const int a = f.PointAreaNum(p);
		KuFuzzCheck(AreaNum(f, a));
		KuFuzzCheck(AreaNum(f, f.BoundsReachableAreaNum(box.Translate(p), AREA_REACHABLE_WALK, TRAVEL_INVALID)));
		try {
			const int r = f.PointReachableAreaNum(p, box, AREA_REACHABLE_WALK, TRAVEL_INVALID);
			KuFuzzCheck(AreaNum(f, r));
			int areas[8];
			aasTrace_s trace;
			trace.maxAreas = 8;
			trace.areas = areas;
			f.Trace(trace, p, p + kuVec3(300, 200, -100));
			KuFuzzCheck(trace.numAreas >= 0 && trace.numAreas <= 8);
		} catch (const kuException&) {
			// a trace deeper than its stack
		}
		if (a != 0) {
			kuVec3 q = p;
			f.PushPointIntoAreaNum(a, q);
		}
	}
	f.PrintInfo();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	KuFuzzCheck(fileSystem->WriteFile("fuzzaas/in.aas48", data, static_cast<int>(size), "fs_savepath") ==
	            static_cast<int>(size));
	kuAASFileLocal f;
	bool loaded = false;
	try {
		loaded = f.Load("fuzzaas/in.aas48", 0);
	} catch (const kuException&) {
		// the goal search of an area traced deeper than its stack
		return 0;
	}
	if (!loaded) {
		KuFuzzCheck(!testCommon.warnings.empty());
		return 0;
	}
	Query(f);
	KuFuzzCheck(f.Write("fuzzaas/out.aas48", 0));
	kuAASFileLocal g;
	KuFuzzCheck(g.Load("fuzzaas/out.aas48", 0));
	KuFuzzCheck(g.areas.Num() == f.areas.Num() && g.nodes.Num() == f.nodes.Num() && g.faces.Num() == f.faces.Num() &&
	            g.planeList.Num() == f.planeList.Num() && g.NumReachabilities() == f.NumReachabilities());
	return 0;
}
