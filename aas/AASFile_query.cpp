// The geometric questions asked of a loaded navigation file on every monster
// think: plain walks over the node array that allocate nothing.

#include "aas/AASFile_local.h"
#include "framework/Common.h"

namespace {

constexpr float TRACEPLANE_EPSILON = 0.125f;
constexpr float ON_EPSILON = 0.1f;

// One piece of a trace still to be walked. Pieces further along the trace lie lower on the stack.
struct traceStack_s {
	kuVec3 start;
	kuVec3 end;
	// The plane crossed to enter this piece, 0 for the whole trace. It becomes the hit plane if
	// the piece is blocked.
	int planeNum;
	// The subtree to walk the piece through: positive is a node, negative an area, 0 solid.
	int nodeNum;
};

}  // namespace

kuVec3 kuAASFileLocal::EdgeCenter(int edgeNum) const {
	const aasEdge_s& edge = edges[abs(edgeNum)];
	return (vertices[edge.vertexNum[0]] + vertices[edge.vertexNum[1]]) * 0.5f;
}

// Averages one vertex per edge. A negative edge index means the edge runs backwards, so its second
// vertex is taken, and a closed loop of edges counts each corner once.
kuVec3 kuAASFileLocal::FaceCenter(int faceNum) const {
	const aasFace_s& face = faces[faceNum];
	kuVec3 center = vec3_origin;
	// A face without edges gives the origin and keeps the division below away from zero.
	if (face.numEdges <= 0) {
		return center;
	}
	for (int i = 0; i < face.numEdges; i++) {
		const int e = edgeIndex[face.firstEdge + i];
		center += vertices[edges[abs(e)].vertexNum[e < 0 ? 1 : 0]];
	}
	return center * (1.0f / face.numEdges);
}

// The plain mean of the face centers, not weighted by face size. The sign of a face index tells
// the side and has no bearing on the center.
kuVec3 kuAASFileLocal::AreaCenter(int areaNum) const {
	const aasArea_s& area = areas[areaNum];
	kuVec3 center = vec3_origin;
	if (area.numFaces <= 0) {
		return center;
	}
	for (int i = 0; i < area.numFaces; i++) {
		center += FaceCenter(abs(faceIndex[area.firstFace + i]));
	}
	return center * (1.0f / area.numFaces);
}

kuBounds kuAASFileLocal::EdgeBounds(int edgeNum) const {
	const aasEdge_s& edge = edges[abs(edgeNum)];
	kuBounds bounds(vertices[edge.vertexNum[0]]);
	bounds.AddPoint(vertices[edge.vertexNum[1]]);
	return bounds;
}

kuBounds kuAASFileLocal::FaceBounds(int faceNum) const {
	const aasFace_s& face = faces[faceNum];
	kuBounds bounds;
	bounds.Clear();
	for (int i = 0; i < face.numEdges; i++) {
		const int e = edgeIndex[face.firstEdge + i];
		bounds.AddPoint(vertices[edges[abs(e)].vertexNum[e < 0 ? 1 : 0]]);
	}
	return bounds;
}

kuBounds kuAASFileLocal::AreaBounds(int areaNum) const {
	const aasArea_s& area = areas[areaNum];
	kuBounds bounds;
	bounds.Clear();
	for (int i = 0; i < area.numFaces; i++) {
		bounds.AddBounds(FaceBounds(abs(faceIndex[area.firstFace + i])));
	}
	return bounds;
}

int kuAASFileLocal::AreaContentsTravelFlags(int areaNum) const {
	return (areas[areaNum].contents & AREACONTENTS_WATER) ? TRAVEL_WATER : TRAVEL_AIR;
}

// Averages the centers of the floor faces and drops that point onto the ground. Areas that can be
// neither walked nor flown, or that ask for it by flag, use the center of all their faces.
kuVec3 kuAASFileLocal::AreaReachableGoal(int areaNum) const {
	const aasArea_s& area = areas[areaNum];
	if (!(area.flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY)) || (area.flags & AREA_GOAL_AT_CENTER)) {
		return AreaCenter(areaNum);
	}
	kuVec3 center = vec3_origin;
	int numFaces = 0;
	for (int i = 0; i < area.numFaces; i++) {
		const int f = abs(faceIndex[area.firstFace + i]);
		if (faces[f].flags & FACE_FLOOR) {
			center += FaceCenter(f);
			numFaces++;
		}
	}
	if (numFaces > 0) {
		center *= 1.0f / numFaces;
	}
	// Starts one unit above the floor so that the trace begins inside the area, and reaches down
	// to 1023 below it.
	const kuVec3 start = center + kuVec3(0, 0, 1);
	const kuVec3 end = center + kuVec3(0, 0, 1 - 1024);
	aasTrace_s trace;
	Trace(trace, start, end);
	return trace.endPos;
}

// Walks down to a leaf and turns its negative child number into an area. A point exactly on a
// plane goes to the front child. Solid, or a file with no tree, gives 0.
int kuAASFileLocal::PointAreaNum(const kuVec3& origin) const {
	int nodeNum = RootNode();
	while (nodeNum > 0) {
		const aasNode_s& node = nodes[nodeNum];
		if (planeList[node.planeNum].Distance(origin) >= 0.0f) {
			nodeNum = node.children[0];
		} else {
			nodeNum = node.children[1];
		}
	}
	return nodeNum < 0 ? -nodeNum : 0;
}

// Returns the first matching area the box touches. Where a plane cuts the box, the back child is
// searched by recursion and the front one by the loop, so back areas win.
int kuAASFileLocal::BoundsReachableAreaNum_r(int nodeNum, const kuBounds& bounds, int areaFlags,
                                             int excludeTravelFlags) const {
	while (nodeNum != 0) {
		if (nodeNum < 0) {
			const aasArea_s& area = areas[-nodeNum];
			if ((area.flags & areaFlags) && !(area.travelFlags & excludeTravelFlags)) {
				return -nodeNum;
			}
			// An area that fails the flags counts like solid, which lets the caller go on to its
			// other child.
			return 0;
		}
		const aasNode_s& node = nodes[nodeNum];
		const int side = bounds.PlaneSide(planeList[node.planeNum], ON_EPSILON);
		if (side == PLANE_SIDE_FRONT) {
			nodeNum = node.children[0];
		} else if (side == PLANE_SIDE_BACK) {
			nodeNum = node.children[1];
		} else {
			const int res = BoundsReachableAreaNum_r(node.children[1], bounds, areaFlags, excludeTravelFlags);
			if (res != 0) {
				return res;
			}
			nodeNum = node.children[0];
		}
	}
	return 0;
}

int kuAASFileLocal::BoundsReachableAreaNum(const kuBounds& bounds, int areaFlags, int excludeTravelFlags) const {
	return BoundsReachableAreaNum_r(RootNode(), bounds, areaFlags, excludeTravelFlags);
}

// Tries the point's own area, then a trace 32 up if the point is in solid, then one 32 down, and
// last a box growing around the original point. Returns 0 if none is usable.
int kuAASFileLocal::PointReachableAreaNum(const kuVec3& origin, const kuBounds& searchBounds, int areaFlags,
                                          int excludeTravelFlags) const {
	// One shared bit of areaFlags is enough, while a single excluded travel bit rules the area
	// out.
	auto usable = [&](int a) { return (areas[a].flags & areaFlags) && !(areas[a].travelFlags & excludeTravelFlags); };
	int areaList[32];
	kuVec3 pointList[32];
	aasTrace_s trace;
	trace.areas = areaList;
	trace.points = pointList;
	trace.maxAreas = 32;
	trace.traceOutOfSolid = 1;

	kuVec3 p = origin;
	const int areaNum = PointAreaNum(p);
	if (areaNum != 0) {
		if (usable(areaNum)) {
			return areaNum;
		}
	} else {
		Trace(trace, p, p + kuVec3(0, 0, 32));
		if (trace.numAreas >= 1) {
			if (usable(areaList[0])) {
				return areaList[0];
			}
			// The entry point lies 0.125 short of the floor plane, so it is lifted inside. From z
			// 14 under a floor at 16, the entry is at 15.875 and p ends at 16.875.
			p = pointList[0];
			p.z += 1.0f;
		}
	}
	Trace(trace, p, p - kuVec3(0, 0, 32));
	if (trace.lastAreaNum != 0) {
		if (usable(trace.lastAreaNum)) {
			return trace.lastAreaNum;
		}
		p = trace.endPos;
	}
	// Twelve steps up to the full search box, smallest first, so that near areas are preferred.
	// Step 3 uses a quarter of it.
	for (int i = 1; i <= 12; i++) {
		const float f = static_cast<float>(i) / 12.0f;
		const kuBounds bounds(origin + searchBounds[0] * f, origin + searchBounds[1] * f);
		const int a = BoundsReachableAreaNum(bounds, areaFlags, excludeTravelFlags);
		if (a != 0 && usable(a)) {
			return a;
		}
	}
	return 0;
}

// Moves the point onto each face plane it lies behind, in one pass. Planes come in opposite pairs,
// so flipping the lowest bit for a negative face index turns the normal into the area. At d = -5
// the point moves 5 along the normal.
void kuAASFileLocal::PushPointIntoAreaNum(int areaNum, kuVec3& point) const {
	const aasArea_s& area = areas[areaNum];
	for (int i = 0; i < area.numFaces; i++) {
		const int f = faceIndex[area.firstFace + i];
		const kuPlane& plane = planeList[faces[abs(f)].planeNum ^ (f < 0 ? 1 : 0)];
		const float d = plane.Distance(point);
		if (d < 0.0f) {
			point -= d * plane.Normal();
		}
	}
}

// Returns true when a flagged area or solid stops the trace, false when it runs to its end. The
// caller sets the flags, the list buffers and maxAreas beforehand; the results are reset here.
bool kuAASFileLocal::Trace(aasTrace_s& trace, const kuVec3& start, const kuVec3& end) const {
	traceStack_s stack[MAX_AAS_TREE_DEPTH];
	int top = 0;
	trace.numAreas = 0;
	trace.lastAreaNum = 0;
	trace.blockingAreaNum = 0;
	stack[top++] = {start, end, 0, RootNode()};

	// where the trace stopped at entry s with the plane it was entered through
	auto stopAt = [&](const traceStack_s& s) {
		if (trace.lastAreaNum == 0) {
			trace.fraction = 0.0f;
		} else {
			trace.fraction = (s.start - start).Length() / (end - start).Length();
		}
		trace.endPos = s.start;
		trace.planeNum = s.planeNum;
		// Turns the plane to face back towards the start: moving along +x into a plane with normal
		// +x reports its opposite.
		if (trace.lastAreaNum != 0 && (end - start) * planeList[s.planeNum].Normal() > 0.0f) {
			trace.planeNum ^= 1;
		}
	};

	while (top > 0) {
		traceStack_s* cur = &stack[top - 1];
		bool popped = false;
		while (!popped) {
			const int nodeNum = cur->nodeNum;
			if (nodeNum < 0) {
				const int a = -nodeNum;
				const aasArea_s& area = areas[a];
				if ((area.flags & trace.flags) || (area.travelFlags & trace.travelFlags)) {
					stopAt(*cur);
					trace.blockingAreaNum = a;
					return true;
				}
				trace.lastAreaNum = a;
				// A full list stops the recording but not the trace, and lastAreaNum still follows
				// it.
				if (trace.numAreas < trace.maxAreas) {
					if (trace.areas != nullptr) {
						trace.areas[trace.numAreas] = a;
					}
					if (trace.points != nullptr) {
						trace.points[trace.numAreas] = cur->start;
					}
					trace.numAreas++;
				}
				top--;
				popped = true;
			} else if (nodeNum == 0) {
				// Leading solid is skipped on request, but once an area has been entered solid
				// stops the trace.
				if (trace.lastAreaNum == 0 && trace.traceOutOfSolid) {
					top--;
					popped = true;
					continue;
				}
				stopAt(*cur);
				trace.blockingAreaNum = 0;
				return true;
			} else {
				const aasNode_s& node = nodes[nodeNum];
				const kuPlane& plane = planeList[node.planeNum];
				const float front = plane.Distance(cur->start);
				const float back = plane.Distance(cur->end);
				// A piece lying within the epsilon of the plane at both ends goes to the front
				// child.
				if (front >= -ON_EPSILON && back >= -ON_EPSILON) {
					cur->nodeNum = node.children[0];
				} else if (front < ON_EPSILON && back < ON_EPSILON) {
					cur->nodeNum = node.children[1];
				} else {
					const int side = front < 0.0f ? 1 : 0;
					double frac;
					if (front < 0.0f) {
						frac = (static_cast<double>(front) + TRACEPLANE_EPSILON) / (static_cast<double>(front) - back);
					} else {
						frac = (static_cast<double>(front) - TRACEPLANE_EPSILON) / (static_cast<double>(front) - back);
					}
					// A start closer to the plane than 0.125 gives a negative fraction: front 0.11
					// and back -5 make about -0.003. The split then falls just past the start.
					if (frac < 0.0) {
						frac = 0.001;
					} else if (frac > 1.0) {
						frac = 0.999;
					}
					const kuVec3 s = cur->start;
					const kuVec3 mid = s + (cur->end - s) * static_cast<float>(frac);
					const int oldPlane = cur->planeNum;
					// The current entry keeps the far part and the near part is pushed above it,
					// so areas are met in order from the start.
					cur->start = mid;
					cur->planeNum = node.planeNum;
					cur->nodeNum = node.children[side ^ 1];
					stack[top++] = {s, mid, oldPlane, node.children[side]};
					cur = &stack[top - 1];
				}
				// Checked after each push, so a full stack is reported before another split could
				// write past its end.
				if (top >= MAX_AAS_TREE_DEPTH) {
					common->Error("kuAASFileLocal::Trace: stack overflow\n");
				}
			}
		}
	}
	// Reached with no area when skipped solid was all there was; the trace then counts as not
	// having moved.
	if (trace.lastAreaNum == 0) {
		trace.fraction = 0.0f;
		trace.endPos = start;
	} else {
		trace.fraction = 1.0f;
		trace.endPos = end;
	}
	trace.planeNum = 0;
	return false;
}

// Counts nodes on the longest path, with node 1 at depth 1; leaves add nothing. The walk ends only
// because the tree has no cycle.
int kuAASFileLocal::MaxTreeDepth() const {
	// kept on a list of its own: a file's tree may be far deeper than the call stack
	struct entry_t {
		int nodeNum;
		int depth;
	};
	int maxDepth = 0;
	if (nodes.Num() < 2) {
		return 0;
	}
	kuList<entry_t> stack;
	stack.Append({1, 1});
	while (stack.Num() > 0) {
		const entry_t e = stack[stack.Num() - 1];
		stack.SetNum(stack.Num() - 1);
		if (e.depth > maxDepth) {
			maxDepth = e.depth;
		}
		for (int c : nodes[e.nodeNum].children) {
			if (c > 0) {
				stack.Append({c, e.depth + 1});
			}
		}
	}
	return maxDepth;
}
