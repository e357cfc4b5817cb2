// Arbitrary bytes as the navigation file of a map, bound to the game's
// navigation object: whatever a file that loads holds, routing, goal searches,
// walk and fly paths, wall edges, area switching and obstacles answer within
// their ranges, and a file routing refuses is a game error, nothing worse.

#include <cstring>

#include "aas/AASFile.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/ai/AAS_local.h"

namespace {

class AnyOther : public kuAASCallback {
public:
	int start = 0;
	bool TestArea(const kuAAS*, int areaNum) override { return areaNum != start; }
};

void Ask(kuAASLocal& aas) {
	const kuAASFile* f = aas.File();
	const int numAreas = f->areas.Num();
	const int flagSets[] = {TRAVEL_WALK | TRAVEL_AIR, TRAVEL_WALK | TRAVEL_FLY | TRAVEL_AIR, 0x7FFFFFFE};
	const int step = numAreas > 24 ? numAreas / 24 : 1;
	for (int a = 1; a < numAreas; a += step) {
		const kuVec3 origin = f->areas[a].center;
		for (int g = 1; g < numAreas; g += step) {
			for (int flags : flagSets) {
				int time;
				const kuReachability* reach;
				if (aas.RouteToGoalArea(a, origin, g, flags, time, &reach) && a != g) {
					KuFuzzCheck(reach != nullptr && reach->fromAreaNum == a && time >= 0 && time <= MAX_TRAVEL_TIME);
				}
			}
			try {
				aasPath_s path;
				if (aas.WalkPathToGoal(path, a, origin, g, f->areas[g].center, flagSets[0])) {
					KuFuzzCheck(path.moveAreaNum >= 0 && path.moveAreaNum < numAreas);
				}
				aas.FlyPathToGoal(path, a, origin, g, f->areas[g].center, flagSets[1]);
			} catch (const kuException&) {
				// a trace deeper than its stack
			}
		}
		AnyOther other;
		other.start = a;
		aasGoal_s goal;
		aasObstacle_s obstacle;
		obstacle.absBounds = kuBounds(origin).Expand(8.0f);
		if (aas.FindNearestGoal(goal, a, origin, origin + kuVec3(100, 0, 0), flagSets[0], &obstacle, 1, other)) {
			KuFuzzCheck(goal.areaNum > 0 && goal.areaNum < numAreas);
		}
		int edges[64];
		const int n = aas.GetWallEdges(a, f->areas[a].bounds.Expand(64.0f), TRAVEL_WALK, edges, 64);
		KuFuzzCheck(n >= 0 && n <= 64);
		aas.SortWallEdges(edges, n);
	}
	const kuBounds everywhere(kuVec3(-1e5f, -1e5f, -1e5f), kuVec3(1e5f, 1e5f, 1e5f));
	aas.SetAreaState(everywhere, AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_OBSTACLE, true);
	const int first = aas.AddObstacle(kuBounds(vec3_origin).Expand(64.0f));
	const int second = aas.AddObstacle(everywhere);
	KuFuzzCheck(first == 0 && second == 1);
	int time;
	const kuReachability* reach;
	aas.RouteToGoalArea(1, vec3_origin, numAreas - 1, flagSets[0], time, &reach);
	aas.RemoveObstacle(0);
	aas.SetAreaState(everywhere, AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_OBSTACLE, false);
	aas.RouteToGoalArea(numAreas - 1, vec3_origin, 1, flagSets[1], time, &reach);
	aas.RemoveAllObstacles();
	aas.Stats();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	KuFuzzCheck(fileSystem->WriteFile("fuzzaas/route.aas48", data, static_cast<int>(size), "fs_savepath") ==
	            static_cast<int>(size));
	kuAASLocal aas;
	try {
		if (!aas.Init("fuzzaas/route.aas48", 0)) {
			KuFuzzCheck(aas.File() == nullptr);
			return 0;
		}
	} catch (const kuException&) {
		// too many reachabilities in an area, or a goal point traced deeper than the stack: the file is let go
		KuFuzzCheck(aas.File() == nullptr);
		return 0;
	}
	Ask(aas);
	return 0;
}
