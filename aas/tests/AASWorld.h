#ifndef AAS_TESTS_AASWORLD_H
#define AAS_TESTS_AASWORLD_H

// Navigation files built in code from boxes, as the map build would make
// them: one area per box with its six faces (the bottom one a floor), a
// tree of axial planes that puts every box in its own leaf with solid round
// it, walk reachabilities between boxes that touch side by side on the same
// floor, and one cluster holding every area unless the boxes name their
// clusters: then a box of cluster 0 is a portal between the clusters of the
// boxes it touches. A box may also be cut by one more plane (a wall at an
// angle): the side its normal faces is solid; its faces stay the box's.

#include <algorithm>
#include <string>
#include <vector>

#include "aas/AASFile_local.h"

struct aasBox_t {
	kuBounds bounds;
	int flags = AREA_REACHABLE_WALK;
	int contents = 0;
	int cluster = 1;
	// with a normal that is not zero, the part where normal·p > dist is solid
	kuVec3 cutNormal = vec3_origin;
	float cutDist = 0.0f;
};

class kuAASWorld {
public:
	std::vector<aasBox_t> boxes;
	// split where the two sides are nearest in size, rather than at the first plane that divides them
	bool balanced = false;

	// The plane pair of axis at dist: the even one faces up the axis.
	int Plane(kuAASFileLocal& f, int axis, float dist) {
		for (int i = 0; i < f.planeList.Num(); i += 2) {
			if (f.planeList[i].Normal()[axis] == 1.0f && f.planeList[i].Dist() == dist) {
				return i;
			}
		}
		kuVec3 n = vec3_origin;
		n[axis] = 1.0f;
		f.planeList.Append(kuPlane(n, dist));
		f.planeList.Append(-kuPlane(n, dist));
		return f.planeList.Num() - 2;
	}

	// The plane pair of any normal at dist: the even one faces along the normal.
	int Plane(kuAASFileLocal& f, const kuVec3& normal, float dist) {
		for (int i = 0; i < f.planeList.Num(); i += 2) {
			if (f.planeList[i].Normal() == normal && f.planeList[i].Dist() == dist) {
				return i;
			}
		}
		f.planeList.Append(kuPlane(normal, dist));
		f.planeList.Append(-kuPlane(normal, dist));
		return f.planeList.Num() - 2;
	}

	int Vertex(kuAASFileLocal& f, const kuVec3& v) {
		for (int i = 0; i < f.vertices.Num(); i++) {
			if (f.vertices[i] == v) {
				return i;
			}
		}
		return f.vertices.Append(v);
	}

	int Node(kuAASFileLocal& f, int planeNum, int front, int back) {
		aasNode_s n{};
		n.planeNum = static_cast<uint16_t>(planeNum);
		n.children[0] = front;
		n.children[1] = back;
		return f.nodes.Append(n);
	}

	// A leaf box: up to six nodes that keep the box and make the rest of its cell solid; a side the
	// cell already has is not split again, as the map build would not.
	int Leaf(kuAASFileLocal& f, int box, const kuBounds& cell) {
		const kuBounds& b = boxes[box].bounds;
		int child = -(box + 1);
		if (boxes[box].cutNormal != vec3_origin) {
			child = Node(f, Plane(f, boxes[box].cutNormal, boxes[box].cutDist), 0, child);
		}
		for (int axis = 2; axis >= 0; axis--) {
			if (b[1][axis] != cell[1][axis]) {
				child = Node(f, Plane(f, axis, b[1][axis]), 0, child);
			}
			if (b[0][axis] != cell[0][axis]) {
				child = Node(f, Plane(f, axis, b[0][axis]), child, 0);
			}
		}
		return child;
	}

	// Splits the boxes at a plane with every box wholly on one side.
	int Tree(kuAASFileLocal& f, const std::vector<int>& list, const kuBounds& cell) {
		if (list.size() == 1) {
			return Leaf(f, list[0], cell);
		}
		int bestAxis = -1;
		float bestDist = 0.0f;
		size_t bestSmaller = 0;
		for (int axis = 0; axis < 3; axis++) {
			for (int candidate : list) {
				const float d = boxes[candidate].bounds[1][axis];
				std::vector<int> front, back;
				for (int b : list) {
					if (boxes[b].bounds[0][axis] >= d) {
						front.push_back(b);
					} else if (boxes[b].bounds[1][axis] <= d) {
						back.push_back(b);
					}
				}
				if (!front.empty() && !back.empty() && front.size() + back.size() == list.size()) {
					const size_t smaller = std::min(front.size(), back.size());
					if (balanced && smaller > bestSmaller) {
						bestAxis = axis;
						bestDist = d;
						bestSmaller = smaller;
					}
					if (balanced) {
						continue;
					}
					const int node = Node(f, Plane(f, axis, d), 0, 0);
					kuBounds frontCell = cell;
					kuBounds backCell = cell;
					frontCell[0][axis] = d;
					backCell[1][axis] = d;
					const int frontChild = Tree(f, front, frontCell);
					const int backChild = Tree(f, back, backCell);
					f.nodes[node].children[0] = frontChild;
					f.nodes[node].children[1] = backChild;
					return node;
				}
			}
		}
		if (bestAxis < 0) {
			return 0;  // boxes that overlap: not a world this builder makes
		}
		std::vector<int> front, back;
		for (int b : list) {
			(boxes[b].bounds[0][bestAxis] >= bestDist ? front : back).push_back(b);
		}
		const int node = Node(f, Plane(f, bestAxis, bestDist), 0, 0);
		kuBounds frontCell = cell;
		kuBounds backCell = cell;
		frontCell[0][bestAxis] = bestDist;
		backCell[1][bestAxis] = bestDist;
		const int frontChild = Tree(f, front, frontCell);
		const int backChild = Tree(f, back, backCell);
		f.nodes[node].children[0] = frontChild;
		f.nodes[node].children[1] = backChild;
		return node;
	}

	void Face(kuAASFileLocal& f, int area, int axis, int side, const kuBounds& b) {
		aasFace_s face{};
		face.planeNum = static_cast<uint16_t>(Plane(f, axis, b[side][axis]));
		face.flags = (axis == 2 && side == 0) ? FACE_FLOOR : 0;
		face.areas[0] = static_cast<int16_t>(area);
		face.firstEdge = f.edgeIndex.Num();
		const int u = (axis + 1) % 3;
		const int v = (axis + 2) % 3;
		kuVec3 corners[4];
		for (int k = 0; k < 4; k++) {
			corners[k][axis] = b[side][axis];
			corners[k][u] = b[(k == 1 || k == 2) ? 1 : 0][u];
			corners[k][v] = b[(k >= 2) ? 1 : 0][v];
		}
		for (int k = 0; k < 4; k++) {
			aasEdge_s e;
			e.vertexNum[0] = Vertex(f, corners[k]);
			e.vertexNum[1] = Vertex(f, corners[(k + 1) % 4]);
			f.edgeIndex.Append(f.edges.Append(e));
		}
		face.numEdges = 4;
		const int faceNum = f.faces.Append(face);
		f.faceIndex.Append(side == 0 ? faceNum : -faceNum);
	}

	static bool Touch(const kuBounds& a, const kuBounds& b) {
		if (a[0].z != b[0].z) {
			return false;
		}
		for (int axis = 0; axis < 2; axis++) {
			const int o = axis ^ 1;
			const bool meet = a[1][axis] == b[0][axis] || b[1][axis] == a[0][axis];
			if (meet && a[0][o] < b[1][o] && b[0][o] < a[1][o]) {
				return true;
			}
		}
		return false;
	}

	void Build(kuAASFileLocal& f) {
		f.Clear();
		f.vertices.Append(vec3_origin);
		f.edges.Append(aasEdge_s{{0, 0}});
		f.edgeIndex.Append(0);
		f.faces.Append(aasFace_s{});
		f.faceIndex.Append(0);
		f.areas.Append(aasArea_s{});
		f.nodes.Append(aasNode_s{});
		Plane(f, 0, 0.0f);
		for (size_t i = 0; i < boxes.size(); i++) {
			aasArea_s a{};
			a.flags = static_cast<uint16_t>(boxes[i].flags);
			a.contents = static_cast<uint16_t>(boxes[i].contents);
			a.firstFace = f.faceIndex.Num();
			a.cluster = 1;
			a.clusterAreaNum = static_cast<int16_t>(i);
			const int areaNum = f.areas.Append(a);
			for (int axis = 0; axis < 3; axis++) {
				for (int side = 0; side < 2; side++) {
					Face(f, areaNum, axis, side, boxes[i].bounds);
				}
			}
			f.areas[areaNum].numFaces = 6;
			f.areas[areaNum].travelFlags = f.AreaContentsTravelFlags(areaNum);
		}
		for (size_t i = 0; i < boxes.size(); i++) {
			for (size_t j = 0; j < boxes.size(); j++) {
				if (i != j && Touch(boxes[i].bounds, boxes[j].bounds)) {
					kuReachability* r = new kuReachability();
					r->travelType = TRAVEL_WALK;
					r->fromAreaNum = static_cast<int16_t>(i + 1);
					r->toAreaNum = static_cast<int16_t>(j + 1);
					r->start = boxes[i].bounds.GetCenter();
					r->end = boxes[j].bounds.GetCenter();
					r->travelTime = 10;
					r->next = f.areas[i + 1].reach;
					f.areas[i + 1].reach = r;
				}
			}
		}
		std::vector<int> all;
		for (size_t i = 0; i < boxes.size(); i++) {
			all.push_back(static_cast<int>(i));
		}
		const int root =
		    all.empty() ? 0 : Tree(f, all, kuBounds(kuVec3(-1e6f, -1e6f, -1e6f), kuVec3(1e6f, 1e6f, 1e6f)));
		// the root is node 1: when the tree starts at a leaf chain, node 1 is that chain's top
		if (root != 1 && root != 0) {
			std::swap(f.nodes[1], f.nodes[root]);
			for (int i = 1; i < f.nodes.Num(); i++) {
				for (int& c : f.nodes[i].children) {
					if (c == 1) {
						c = root;
					} else if (c == root) {
						c = 1;
					}
				}
			}
		}
		f.DeleteClusters();
		int numClusters = 0;
		for (const aasBox_t& b : boxes) {
			numClusters = std::max(numClusters, b.cluster);
		}
		// portals first, so each cluster's list of them is known before its areas are numbered
		for (size_t i = 0; i < boxes.size(); i++) {
			if (boxes[i].cluster != 0) {
				continue;
			}
			aasPortal_s p{};
			p.areaNum = static_cast<int16_t>(i + 1);
			int n = 0;
			for (size_t j = 0; j < boxes.size() && n < 2; j++) {
				if (boxes[j].cluster > 0 && Touch(boxes[i].bounds, boxes[j].bounds) &&
				    (n == 0 || boxes[j].cluster != p.clusters[0])) {
					p.clusters[n++] = static_cast<int16_t>(boxes[j].cluster);
				}
			}
			f.areas[i + 1].cluster = static_cast<int16_t>(-f.portals.Append(p));
			f.areas[i + 1].clusterAreaNum = 0;
		}
		for (int c = 1; c <= numClusters; c++) {
			aasCluster_s cluster{};
			for (size_t i = 0; i < boxes.size(); i++) {
				if (boxes[i].cluster == c) {
					f.areas[i + 1].cluster = static_cast<int16_t>(c);
					f.areas[i + 1].clusterAreaNum = static_cast<int16_t>(cluster.numAreas++);
				}
			}
			cluster.firstPortal = f.portalIndex.Num();
			for (int p = 1; p < f.portals.Num(); p++) {
				for (int side = 0; side < 2; side++) {
					if (f.portals[p].clusters[side] == c) {
						f.portals[p].clusterAreaNum[side] = static_cast<int16_t>(cluster.numAreas++);
						f.portalIndex.Append(p);
						cluster.numPortals++;
					}
				}
			}
			cluster.numReachableAreas = cluster.numAreas;
			f.clusters.Append(cluster);
		}
		if (f.portalIndex.Num() == 0) {
			f.portalIndex.Append(0);
		}
		f.LinkReversedReachability();
		f.FinishAreas();
	}
};

#endif
