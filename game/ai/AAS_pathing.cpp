// Path finding: the point a monster heads for now along its route, found by
// walking the floor (or tracing, for fliers) a bounded way ahead, and the wall
// edges round an area for obstacle avoidance.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/ai/AAS_local.h"

namespace {

// Limits how many reachabilities one call follows along the route. Running out is not a failure:
// the path then ends at the furthest point checked so far.
constexpr int MAX_PATH_STEPS = 10;
constexpr float MAX_PATH_DISTANCE_SQR = 250000.0f;  // 500 ahead
constexpr float SUBSAMPLE_STEP = 0.125f;            // one sample every 8 units
// Caps the sample count before the float is turned into an int. The comparison that uses it is
// written so that a length that is not a number also falls to the cap.
constexpr int MAX_SUBSAMPLES = 1 << 20;

// One wall edge as a link in a chain. verts holds its start and end vertex in walking order, so
// two links fit together when verts[1] of one equals verts[0] of the other.
struct wallEdgeLink_s {
	int edgeNum;
	int verts[2];
	wallEdgeLink_s* next;
};

// The four entries are a ring of the areas left most recently. Callers fill it with the start area
// at first, so no entry is ever unset.
bool InLastAreas(const int lastAreas[4], int areaNum) {
	return lastAreas[0] == areaNum || lastAreas[1] == areaNum || lastAreas[2] == areaNum || lastAreas[3] == areaNum;
}

// The normal is normalized before the distance is taken from it, so that Distance() gives real
// units. The thresholds of 0.1 and 0.5 used with these planes depend on that.
kuPlane PlaneThrough(const kuVec3& normal, const kuVec3& point) {
	kuPlane plane;
	plane.SetNormal(normal);
	plane.Normalize();
	plane.SetDist(plane.Normal() * point);
	return plane;
}

}  // namespace

// Finds where an edge crosses the plane; split is left alone when it does not. With distances 3
// and -1 the point lies 3 / (3 - -1) = 0.75 of the way from v1 to v2. The sign of edgeNum gives a
// direction, which does not matter here, so it is dropped.
bool kuAASLocal::EdgeSplitPoint(kuVec3& split, int edgeNum, const kuPlane& plane) const {
	const aasEdge_s& edge = file->edges[abs(edgeNum)];
	const kuVec3& v1 = file->vertices[edge.vertexNum[0]];
	const kuVec3& v2 = file->vertices[edge.vertexNum[1]];
	const float d1 = plane.Distance(v1);
	const float d2 = plane.Distance(v2);
	if (std::signbit(d1) == std::signbit(d2)) {
		return false;
	}
	split = v1 + (v2 - v1) * (d1 / (d1 - d2));
	return true;
}

// Cuts the edges of the area's floor faces with the vertical path plane and picks one crossing by
// its distance along the path. With closest set it is the nearest one not more than 0.1 behind the
// front plane and under 500 ahead, which is where the path enters. Otherwise it is the furthest
// one, where the path leaves. split is written only when a crossing is found.
bool kuAASLocal::FloorEdgeSplitPoint(kuVec3& split, int areaNum, const kuPlane& pathPlane, const kuPlane& frontPlane,
                                     bool closest) const {
	const aasArea_s& area = file->areas[areaNum];
	float bestDist = closest ? 500.0f : -0.1f;
	bool found = false;
	for (int i = 0; i < area.numFaces; i++) {
		const aasFace_s& face = file->faces[abs(file->faceIndex[area.firstFace + i])];
		if (!(face.flags & FACE_FLOOR)) {
			continue;
		}
		for (int j = 0; j < face.numEdges; j++) {
			kuVec3 mid;
			if (!EdgeSplitPoint(mid, file->edgeIndex[face.firstEdge + j], pathPlane)) {
				continue;
			}
			const float dist = frontPlane.Distance(mid);
			if (closest ? (dist >= -0.1f && dist < bestDist) : dist > bestDist) {
				bestDist = dist;
				split = mid;
				found = true;
			}
		}
	}
	return found;
}

// Tests whether a straight walk from origin to goalOrigin stays on connected floor. It steps from
// area to area: find where the path leaves the current floor, then find a walk reachability to a
// neighbour whose floor begins at that same spot. On success endPos is the last floor crossing
// looked at, not the goal itself. A goalAreaNum of 0, as the callers here pass, leaves the
// distance test to end the walk.
bool kuAASLocal::WalkPathValid(int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin,
                               int travelFlags, kuVec3& endPos, int& endAreaNum) const {
	if (file == nullptr) {
		endPos = goalOrigin;
		endAreaNum = 0;
		return true;
	}
	const kuAASSettings& settings = file->settings;
	// The cross product with gravity gives a sideways normal, so this plane stands upright and
	// contains the line of travel. The front plane below faces along the path instead and measures
	// progress.
	const kuPlane pathPlane = PlaneThrough((goalOrigin - origin).Cross(settings.gravityDir), origin);
	kuPlane frontPlane = PlaneThrough(goalOrigin - origin, origin);
	const kuPlane farPlane = PlaneThrough(frontPlane.Normal(), goalOrigin);

	int lastAreas[4] = {areaNum, areaNum, areaNum, areaNum};
	int lastAreaIndex = 0;
	int curAreaNum = areaNum;
	// a straight walk crosses each area at most once; a file whose areas say otherwise ends it
	for (int step = 0; step <= file->areas.Num(); step++) {
		// An area whose floor the path plane does not cut gives no way out, so the walk is taken
		// to have got no further than its origin.
		if (!FloorEdgeSplitPoint(endPos, curAreaNum, pathPlane, frontPlane, false)) {
			endPos = origin;
		}
		// The far plane faces along the path through the goal, so a distance above -0.5 means that
		// this floor reaches to within half a unit of the goal or past it.
		if (farPlane.Distance(endPos) > -0.5f || curAreaNum == goalAreaNum) {
			endAreaNum = curAreaNum;
			return true;
		}
		// Moving the front plane up to the exit point makes the next search ignore crossings
		// behind it, so a neighbour has to continue the path from here.
		frontPlane.SetDist(frontPlane.Normal() * endPos);

		const kuReachability* taken = nullptr;
		for (const kuReachability* r = file->areas[curAreaNum].reach; r != nullptr; r = r->next) {
			// Skipping the areas just left keeps the walk from turning back over the edge it has
			// just crossed.
			if (r->travelType != TRAVEL_WALK || InLastAreas(lastAreas, r->toAreaNum)) {
				continue;
			}
			const aasArea_s& to = file->areas[r->toAreaNum];
			if ((to.travelFlags & ~travelFlags) || (to.flags & AREA_LEDGE)) {
				continue;
			}
			kuVec3 p;
			if (!FloorEdgeSplitPoint(p, r->toAreaNum, pathPlane, frontPlane, true)) {
				continue;
			}
			// The gap between leaving one floor and entering the next is split into a part along
			// gravity, which may be up to a step high, and a level part, which must be within 0.2
			// units. A larger level gap means the floors do not meet on this line.
			const kuVec3 dir = endPos - p;
			const float along = dir * settings.gravityDir;
			if (fabsf(along) > settings.maxStepHeight) {
				continue;
			}
			if ((dir - settings.gravityDir * along).LengthSqr() > 0.2f * 0.2f) {
				continue;
			}
			taken = r;
			break;
		}
		if (taken == nullptr) {
			return false;
		}
		lastAreas[lastAreaIndex] = curAreaNum;
		lastAreaIndex = (lastAreaIndex + 1) & 3;
		curAreaNum = taken->toAreaNum;
	}
	return false;
}

// Moves from start towards end in even steps and returns the last point that the valid function
// accepts. Each point is checked from origin, where the monster stands, and not from start. If the
// first sample already fails, the result is start and endAreaNum keeps the value the caller put
// there.
kuVec3 kuAASLocal::SubSamplePath(PathValidFn valid, int areaNum, const kuVec3& origin, const kuVec3& start,
                                 const kuVec3& end, int travelFlags, int& endAreaNum) const {
	const kuVec3 dir = end - start;
	const float samples = dir.Length() * SUBSAMPLE_STEP;
	// A distance of 100 gives 12.5, so 13 parts, and the loop tries 1/13 to 12/13 of the way. The
	// end itself is not tried; the callers come here after it has been refused.
	const int numSamples = samples < MAX_SUBSAMPLES ? static_cast<int>(samples) + 1 : MAX_SUBSAMPLES;
	kuVec3 point = start;
	for (int i = 1; i < numSamples; i++) {
		const kuVec3 next = start + dir * (static_cast<float>(i) / numSamples);
		if ((point - next).LengthSqr() > MAX_PATH_DISTANCE_SQR) {
			break;
		}
		kuVec3 endPos;
		int curAreaNum;
		if (!(this->*valid)(areaNum, origin, 0, next, travelFlags, endPos, curAreaNum)) {
			break;
		}
		point = next;
		endAreaNum = curAreaNum;
	}
	return point;
}

kuVec3 kuAASLocal::SubSampleWalkPath(int areaNum, const kuVec3& origin, const kuVec3& start, const kuVec3& end,
                                     int travelFlags, int& endAreaNum) const {
	return SubSamplePath(&kuAASLocal::WalkPathValid, areaNum, origin, start, end, travelFlags, endAreaNum);
}

// Follows the route one reachability at a time and moves moveGoal forward while a straight walk
// from origin to it stays valid, so the monster cuts corners instead of visiting every edge. It
// stops at the first point that cannot be walked to directly, at a reachability that needs a
// special move, or at the goal. False means that no route was found.
bool kuAASLocal::WalkPathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum,
                                const kuVec3& goalOrigin, int travelFlags) const {
	path.type = PATHTYPE_WALK;
	path.moveGoal = origin;
	path.moveAreaNum = areaNum;
	path.secondaryGoal = origin;
	path.reachability = nullptr;

	if (file == nullptr || areaNum == goalAreaNum) {
		path.moveGoal = goalOrigin;
		return true;
	}
	int lastAreas[4] = {areaNum, areaNum, areaNum, areaNum};
	int lastAreaIndex = 0;
	int curAreaNum = areaNum;
	const kuReachability* reach = nullptr;
	kuVec3 endPos;
	int endAreaNum;
	for (int i = 0; i < MAX_PATH_STEPS; i++) {
		int travelTime;
		// The route is asked for again from every area passed, starting at the point reached so
		// far. reach can be null even on success, so both are tested.
		if (!RouteToGoalArea(curAreaNum, path.moveGoal, goalAreaNum, travelFlags, travelTime, &reach) ||
		    reach == nullptr) {
			return false;
		}
		// The start of the first reachability is accepted without a test, since it leaves the area
		// the monster is already in. Later ones must be within 500 units and in a straight walk;
		// otherwise the goal is slid from the last good point as far towards them as it will go.
		if (curAreaNum != areaNum) {
			if ((reach->start - origin).LengthSqr() > MAX_PATH_DISTANCE_SQR ||
			    !WalkPathValid(areaNum, origin, 0, reach->start, travelFlags, endPos, endAreaNum)) {
				path.moveGoal =
				    SubSampleWalkPath(areaNum, origin, path.moveGoal, reach->start, travelFlags, path.moveAreaNum);
				return true;
			}
		}
		path.moveGoal = reach->start;
		path.moveAreaNum = curAreaNum;
		// Jumps, drops and the like cannot be walked across. moveGoal stays at their starting
		// point and the switch below records the move.
		if (reach->travelType != TRAVEL_WALK) {
			break;
		}
		if (!WalkPathValid(areaNum, origin, 0, reach->end, travelFlags, endPos, endAreaNum)) {
			return true;
		}
		path.moveGoal = reach->end;
		path.moveAreaNum = reach->toAreaNum;
		if (reach->toAreaNum == goalAreaNum) {
			if (!WalkPathValid(areaNum, origin, 0, goalOrigin, travelFlags, endPos, endAreaNum)) {
				path.moveGoal =
				    SubSampleWalkPath(areaNum, origin, path.moveGoal, goalOrigin, travelFlags, path.moveAreaNum);
			} else {
				path.moveGoal = goalOrigin;
				path.moveAreaNum = goalAreaNum;
			}
			return true;
		}
		lastAreas[lastAreaIndex] = curAreaNum;
		lastAreaIndex = (lastAreaIndex + 1) & 3;
		curAreaNum = reach->toAreaNum;
		// Coming back to an area left within the last four steps means the travel times lead in a
		// circle. The point reached so far is kept as a plain walk.
		if (InLastAreas(lastAreas, curAreaNum)) {
			common->Warning("kuAASLocal::WalkPathToGoal: local routing minimum going from area %d to area %d", areaNum,
			                goalAreaNum);
			break;
		}
	}
	switch (reach->travelType) {
		case TRAVEL_WALKOFFLEDGE:
			path.type = PATHTYPE_WALKOFFLEDGE;
			break;
		case TRAVEL_BARRIERJUMP:
			path.type = PATHTYPE_BARRIERJUMP;
			break;
		case TRAVEL_JUMP:
			path.type = PATHTYPE_JUMP;
			break;
		default:
			return true;
	}
	// For a special move, moveGoal is where it begins and secondaryGoal is where it lands. Plain
	// walks returned earlier with both this and reachability at their defaults.
	path.secondaryGoal = reach->end;
	path.reachability = reach;
	return true;
}

bool kuAASLocal::FlyPathValid(int areaNum, const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin,
                              int travelFlags, kuVec3& endPos, int& endAreaNum) const {
	if (file == nullptr) {
		endPos = goalOrigin;
		endAreaNum = 0;
		return true;
	}
	// The trace must run its full length. When it is cut short, endPos and endAreaNum tell how far
	// it got.
	aasTrace_s trace;
	file->Trace(trace, origin, goalOrigin);
	endPos = trace.endPos;
	endAreaNum = trace.lastAreaNum;
	return trace.fraction >= 1.0f;
}

kuVec3 kuAASLocal::SubSampleFlyPath(int areaNum, const kuVec3& origin, const kuVec3& start, const kuVec3& end,
                                    int travelFlags, int& endAreaNum) const {
	return SubSamplePath(&kuAASLocal::FlyPathValid, areaNum, origin, start, end, travelFlags, endAreaNum);
}

// Follows the route as WalkPathToGoal does, but checks points with a trace and treats every travel
// type alike, so the type stays PATHTYPE_WALK. When the next point is out of reach it keeps the
// last good one and does not sample in between.
bool kuAASLocal::FlyPathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum,
                               const kuVec3& goalOrigin, int travelFlags) const {
	path.type = PATHTYPE_WALK;
	path.moveGoal = origin;
	path.moveAreaNum = areaNum;
	path.secondaryGoal = origin;
	path.reachability = nullptr;

	if (file == nullptr || areaNum == goalAreaNum) {
		path.moveGoal = goalOrigin;
		return true;
	}
	int lastAreas[4] = {areaNum, areaNum, areaNum, areaNum};
	int lastAreaIndex = 0;
	int curAreaNum = areaNum;
	kuVec3 endPos;
	int endAreaNum;
	for (int i = 0; i < MAX_PATH_STEPS; i++) {
		int travelTime;
		const kuReachability* reach = nullptr;
		if (!RouteToGoalArea(curAreaNum, path.moveGoal, goalAreaNum, travelFlags, travelTime, &reach) ||
		    reach == nullptr) {
			return false;
		}
		if (curAreaNum != areaNum) {
			if ((reach->start - origin).LengthSqr() > MAX_PATH_DISTANCE_SQR ||
			    !FlyPathValid(areaNum, origin, 0, reach->start, travelFlags, endPos, endAreaNum)) {
				return true;
			}
		}
		path.moveGoal = reach->start;
		path.moveAreaNum = curAreaNum;
		if (!FlyPathValid(areaNum, origin, 0, reach->end, travelFlags, endPos, endAreaNum)) {
			return true;
		}
		path.moveGoal = reach->end;
		path.moveAreaNum = reach->toAreaNum;
		if (reach->toAreaNum == goalAreaNum) {
			if (FlyPathValid(areaNum, origin, 0, goalOrigin, travelFlags, endPos, endAreaNum)) {
				path.moveGoal = goalOrigin;
				path.moveAreaNum = goalAreaNum;
			}
			return true;
		}
		lastAreas[lastAreaIndex] = curAreaNum;
		lastAreaIndex = (lastAreaIndex + 1) & 3;
		curAreaNum = reach->toAreaNum;
		if (InLastAreas(lastAreas, curAreaNum)) {
			common->Warning("kuAASLocal::FlyPathToGoal: local routing minimum going from area %d to area %d", areaNum,
			                goalAreaNum);
			break;
		}
	}
	return true;
}

// Searches breadth first from areaNum through reachabilities that match travelFlags, into
// neighbours touching bounds, and collects the floor edges that no such reachability crosses. The
// edge numbers keep their sign, and the return value is how many were written, at most maxEdges.
// The queue and the visited marks are shared tables made by SetupRoutingCache.
int kuAASLocal::GetWallEdges(int areaNum, const kuBounds& bounds, int travelFlags, int* edges, int maxEdges) const {
	if (file == nullptr || areaNum <= 0 || areaNum >= file->areas.Num() || maxEdges <= 0) {
		return 0;
	}
	int numEdges = 0;
	int queueStart = 0;
	int queueEnd = 0;
	wallEdgeQueue[queueEnd++] = areaNum;
	wallEdgeVisited[areaNum] = 1;
	// The visited marks must be zero again for the next call. Clearing just the queued areas does
	// that without going over the whole table, so every return after the first mark has to go
	// through here.
	auto finish = [&]() {
		for (int i = 0; i < queueEnd; i++) {
			wallEdgeVisited[wallEdgeQueue[i]] = 0;
		}
		return numEdges;
	};
	while (queueStart < queueEnd) {
		const int curAreaNum = wallEdgeQueue[queueStart++];
		const aasArea_s& area = file->areas[curAreaNum];
		for (int i = 0; i < area.numFaces; i++) {
			const int faceNum = abs(file->faceIndex[area.firstFace + i]);
			const aasFace_s& face = file->faces[faceNum];
			if (!(face.flags & FACE_FLOOR)) {
				continue;
			}
			for (int j = 0; j < face.numEdges; j++) {
				const int edgeNum = file->edgeIndex[face.firstEdge + j];
				const int absEdge = abs(edgeNum);
				// an edge between two floor faces of one area is inside the floor
				bool shared = false;
				for (int k = 0; k < area.numFaces && !shared; k++) {
					const int otherNum = abs(file->faceIndex[area.firstFace + k]);
					const aasFace_s& other = file->faces[otherNum];
					if (otherNum == faceNum || !(other.flags & FACE_FLOOR)) {
						continue;
					}
					for (int l = 0; l < other.numEdges; l++) {
						if (abs(file->edgeIndex[other.firstEdge + l]) == absEdge) {
							shared = true;
							break;
						}
					}
				}
				if (shared) {
					continue;
				}
				bool crossed = false;
				for (const kuReachability* r = area.reach; r != nullptr && !crossed; r = r->next) {
					crossed = (r->travelType & travelFlags) && abs(r->edgeNum) == absEdge;
				}
				if (crossed) {
					continue;
				}
				bool known = false;
				// Compared with the sign, so an edge used in both directions by two areas is
				// listed once for each direction.
				for (int k = 0; k < numEdges && !known; k++) {
					known = edges[k] == edgeNum;
				}
				if (known) {
					continue;
				}
				edges[numEdges++] = edgeNum;
				if (numEdges >= maxEdges) {
					return finish();
				}
			}
		}
		for (const kuReachability* r = area.reach; r != nullptr; r = r->next) {
			if (!(r->travelType & travelFlags) || wallEdgeVisited[r->toAreaNum]) {
				continue;
			}
			if (!file->areas[r->toAreaNum].bounds.IntersectsBounds(bounds)) {
				continue;
			}
			// Marked when queued rather than when taken, so an area enters the queue once and the
			// queue cannot outgrow its one entry per area.
			wallEdgeVisited[r->toAreaNum] = 1;
			wallEdgeQueue[queueEnd++] = r->toAreaNum;
		}
	}
	return finish();
}

// Reorders the edges in place so that edges which meet end to start follow one another. Every edge
// begins as a chain of its own, and chains are joined until none fit. Edges 5-7, 7-9 and 3-5 first
// become 5-7, 7-9, and then 3-5 is put in front.
void kuAASLocal::SortWallEdges(int* edges, int numEdges) const {
	if (numEdges <= 1) {
		return;
	}
	// obstacle avoidance sorts at most 256; more go on the heap rather than the stack
	constexpr int LOCAL_EDGES = 256;
	wallEdgeLink_s localLinks[LOCAL_EDGES];
	wallEdgeLink_s* localFirsts[LOCAL_EDGES];
	wallEdgeLink_s* localLasts[LOCAL_EDGES];
	kuList<wallEdgeLink_s> heapLinks;
	kuList<wallEdgeLink_s*> heapFirsts;
	kuList<wallEdgeLink_s*> heapLasts;
	wallEdgeLink_s* links = localLinks;
	wallEdgeLink_s** firsts = localFirsts;
	wallEdgeLink_s** lasts = localLasts;
	// The lists get their full size before any pointer into them is taken, because the chains
	// point at the links and must not see them move.
	if (numEdges > LOCAL_EDGES) {
		heapLinks.SetNum(numEdges);
		heapFirsts.SetNum(numEdges);
		heapLasts.SetNum(numEdges);
		links = heapLinks.Ptr();
		firsts = heapFirsts.Ptr();
		lasts = heapLasts.Ptr();
	}
	for (int i = 0; i < numEdges; i++) {
		links[i].edgeNum = edges[i];
		GetEdgeVertexNumbers(edges[i], links[i].verts);
		links[i].next = nullptr;
		firsts[i] = lasts[i] = &links[i];
	}
	int numChains = numEdges;
	int i = 0;
	while (i < numChains) {
		int joined = -1;
		// A chain is compared with later chains but not with itself, so a closed loop of edges
		// stays an open list and the final walk over it ends.
		for (int j = i + 1; j < numChains; j++) {
			if (firsts[i]->verts[0] == lasts[j]->verts[1]) {
				lasts[j]->next = firsts[i];
				firsts[i] = firsts[j];
				joined = j;
				break;
			}
			if (lasts[i]->verts[1] == firsts[j]->verts[0]) {
				lasts[i]->next = firsts[j];
				lasts[i] = lasts[j];
				joined = j;
				break;
			}
		}
		if (joined < 0) {
			i++;
			continue;
		}
		// The joined chain's ends now belong to chain i, so its slot is closed up. The search then
		// starts again from the first chain, since the longer one may fit a chain that was passed
		// over before.
		for (int k = joined; k < numChains - 1; k++) {
			firsts[k] = firsts[k + 1];
			lasts[k] = lasts[k + 1];
		}
		numChains--;
		i = 0;
	}
	int n = 0;
	for (int c = 0; c < numChains; c++) {
		for (const wallEdgeLink_s* link = firsts[c]; link != nullptr; link = link->next) {
			edges[n++] = link->edgeNum;
		}
	}
}
