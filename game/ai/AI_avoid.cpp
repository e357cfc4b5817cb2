// Steering a walking monster round actors, props and navigation walls: a 2D
// search over obstacle polygons grown by the monster's box, so the monster
// is a point, giving the first point of the way round.

#include <cmath>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/geometry/Box.h"
#include "kulib/geometry/Winding2D.h"
#include "renderer/world/RenderWorld.h"

namespace {

const int MAX_AAS_WALL_EDGES = 256;
const int MAX_OBSTACLES = 256;
// Ceiling on live nodes, tested before each expansion. One expansion can add two nodes, so a
// search may end one above it, at 257.
const int MAX_PATH_NODES = 256;
const int MAX_OBSTACLE_PATH = 64;
const int MAX_CLIP_MODELS = 4096;
const int NODE_BLOCK_SIZE = 128;

// One polygon the monster's centre may not enter. The winding is already grown by the monster's
// box, and bounds is taken from the grown winding, so it serves as a cheap reject before the
// winding tests.
struct obstacle_s {
	kuVec2 bounds[2];
	kuWinding2D winding;
	// Null marks a navigation wall, which GetPointOutsideObstacles treats differently from an
	// actor or prop.
	kuEntity* entity;
};

// A point of the search tree together with the leg that leaves it. With edge -1 the leg heads
// straight for the seek position; otherwise it runs along that edge of the obstacle.
struct pathNode_s {
	// Way round the obstacle, 0 or 1. It is also the index of the parent's child slot that holds
	// this node.
	int side;
	kuVec2 pos;
	kuVec2 delta;
	// Init leaves this unset. PrunePathTree fills it in for the nodes it visits, so it must run
	// before FindOptimalPath.
	float distSqr;
	// Kept even when the leg leaves the obstacle for the seek position, so that the blocking test
	// can skip the polygon the node is touching.
	int obstacle;
	int edge;
	int depth;
	pathNode_s* parent;
	pathNode_s* children[2];
	// Serves three lists in turn: the allocator's free list, the search queue, and the chain of
	// expanded nodes that DrawPathTree follows.
	pathNode_s* next;
	void Init() {
		side = 0;
		pos = kuVec2(0, 0);
		delta = kuVec2(0, 0);
		obstacle = -1;
		edge = -1;
		depth = 0;
		parent = children[0] = children[1] = next = nullptr;
	}
};

// Blocks of nodes kept for the whole game: searches run every think and must not allocate.
struct nodeBlock_s {
	pathNode_s nodes[NODE_BLOCK_SIZE];
	nodeBlock_s* next;
};

struct pathNodeAllocator_s {
	nodeBlock_s* blocks = nullptr;
	pathNode_s* free = nullptr;
	int total = 0;
	int active = 0;

	// Grows by a whole block when the free list is empty. The node comes back with stale contents,
	// so the caller has to call Init.
	pathNode_s* Alloc() {
		if (free == nullptr) {
			nodeBlock_s* block = static_cast<nodeBlock_s*>(Mem_Alloc16(sizeof(nodeBlock_s), TAG_BLOCKALLOC));
			block->next = blocks;
			blocks = block;
			for (int i = 0; i < NODE_BLOCK_SIZE; i++) {
				block->nodes[i].next = free;
				free = &block->nodes[i];
			}
			total += NODE_BLOCK_SIZE;
		}
		pathNode_s* node = free;
		free = node->next;
		active++;
		return node;
	}
	// Overwrites next, so a freed node must no longer be reached through the queue or the draw
	// chain. The memory stays in its block for reuse.
	void Free(pathNode_s* node) {
		node->next = free;
		free = node;
		active--;
	}
	// Releases the blocks whatever the active count says, so no search tree may be held across
	// this call.
	void Shutdown() {
		while (blocks != nullptr) {
			nodeBlock_s* next = blocks->next;
			Mem_Free16(blocks);
			blocks = next;
		}
		free = nullptr;
		total = 0;
		active = 0;
	}
};

pathNodeAllocator_s pathNodeAllocator;

kuVec2 Flat(const kuVec3& v) {
	return kuVec2(v.x, v.y);
}

bool BoundsOverlap(const kuVec2 a[2], const kuVec2 b[2]) {
	// Bounds that merely touch count as overlapping.
	return !(a[1].x < b[0].x || a[1].y < b[0].y || a[0].x > b[1].x || a[0].y > b[1].y);
}

// The 2D line through two points with its normal normalised.
kuVec3 Line2D(const kuVec2& start, const kuVec2& end) {
	// The normal is the direction turned a quarter left: from (0,0) to (10,0) it is (0,1), and
	// LineDist then gives 2 for the point (3,2).
	kuVec2 n(start.y - end.y, end.x - start.x);
	const float len = sqrtf(n.x * n.x + n.y * n.y);
	if (len > 0.0f) {
		n.x /= len;
		n.y /= len;
	}
	return kuVec3(n.x, n.y, -(start.x * n.x + start.y * n.y));
}

// The extent of the bounds along a direction.
void AxisProjection(const kuBounds& b, const kuVec3& dir, float& lo, float& hi) {
	const kuVec3 center = (b[0] + b[1]) * 0.5f;
	const kuVec3 extents = b[1] - center;
	const float c = center * dir;
	// Absolute components give the half-width along dir without visiting the eight corners. A box
	// from z 0 to 72 with dir straight up has centre 36 and half-width 36, so the result is 0 to
	// 72.
	const float e = fabsf(extents.x * dir.x) + fabsf(extents.y * dir.y) + fabsf(extents.z * dir.z);
	lo = c - e;
	hi = c + e;
}

// Signed distance, positive on the side the normal points to. It is in world units because Line2D
// normalises the normal.
float LineDist(const kuVec3& line, const kuVec2& p) {
	return line.x * p.x + line.y * p.y + line.z;
}

void DrawWinding(const kuWinding2D& w, float height, const kuVec4& color) {
	for (int i = 0; i < w.numPoints; i++) {
		const kuVec2& a = w.p[i];
		const kuVec2& b = w.p[(i + 1) % w.numPoints];
		gameLocal.gameRenderWorld->DebugArrow(color, kuVec3(a.x, a.y, height), kuVec3(b.x, b.y, height), 4);
	}
}

// Returns the lowest index among the obstacles holding the point, or -1 when none does.
int PointInsideObstacle(const obstacle_s* obstacles, int numObstacles, const kuVec2& point) {
	for (int i = 0; i < numObstacles; i++) {
		const kuVec2* b = obstacles[i].bounds;
		if (point.x < b[0].x || point.y < b[0].y || point.x > b[1].x || point.y > b[1].y) {
			continue;
		}
		if (obstacles[i].winding.PointInside(point, 0.1f)) {
			return i;
		}
	}
	return -1;
}

// Moves the point out of the obstacles in place. Both outputs stay -1 when the point was already
// free or when no free place was found; in either case the point is unchanged.
void GetPointOutsideObstacles(const obstacle_s* obstacles, int numObstacles, kuVec2& point, int* obstacle,
                              int* edgeNum) {
	if (obstacle != nullptr) {
		*obstacle = -1;
	}
	if (edgeNum != nullptr) {
		*edgeNum = -1;
	}
	const int inside = PointInsideObstacle(obstacles, numObstacles, point);
	if (inside == -1) {
		return;
	}
	const kuWinding2D& w = obstacles[inside].winding;
	// For a wall the single edge tried is edge 0, the wall line itself. The other edges would put
	// the point behind or beside the wall.
	const int numEdges = obstacles[inside].entity == nullptr ? 1 : w.numPoints;
	int bestEdge = 0;
	float bestDist = 1e30f;
	kuVec3 bestLine(0.0f, 0.0f, 0.0f);  // no edge nearer than the bound (NaN distances) leaves the point where it is
	for (int i = 0; i < numEdges; i++) {
		// The vertices are taken in reverse so that the normal points into the polygon and d is
		// the depth. For a wall from (0,0) to (10,0) the point (5,3) has depth 3, and moving it
		// 3.5 against the normal gives (5,-0.5), half a unit clear.
		const kuVec3 line = Line2D(w.p[(i + 1) % w.numPoints], w.p[i]);
		const float d = LineDist(line, point);
		if (d < bestDist) {
			bestDist = d;
			bestEdge = i;
			bestLine = line;
		}
	}
	const kuVec2 out(point.x - (bestDist + 0.5f) * bestLine.x, point.y - (bestDist + 0.5f) * bestLine.y);
	if (PointInsideObstacle(obstacles, numObstacles, out) == -1) {
		point = out;
		if (obstacle != nullptr) {
			*obstacle = inside;
		}
		if (edgeNum != nullptr) {
			*edgeNum = bestEdge;
		}
		return;
	}

	// The nearest edge led into another obstacle, so spread breadth first over overlapping
	// obstacles and try the places where their outlines cross. The visited flags let each obstacle
	// in once, so the queue cannot outgrow MAX_OBSTACLES.
	int queue[MAX_OBSTACLES];
	bool visited[MAX_OBSTACLES] = {};
	int head = 0, tail = 0;
	queue[tail++] = inside;
	visited[inside] = true;
	float bestDistSqr = 1e30f;
	kuVec2 best;
	int bestObstacle = -1, bestHitEdge = -1;
	while (head < tail) {
		const int i = queue[head++];
		kuWinding2D wi = obstacles[i].winding;
		// Both outlines are expanded, by different amounts, so that their crossings lie off the
		// real polygons and can pass the inside test below.
		wi.Expand(0.5f);
		for (int j = 0; j < numObstacles; j++) {
			if (visited[j] || !BoundsOverlap(obstacles[i].bounds, obstacles[j].bounds)) {
				continue;
			}
			queue[tail++] = j;
			visited[j] = true;
			kuWinding2D wj = obstacles[j].winding;
			wj.Expand(0.2f);
			for (int k = 0; k < wi.numPoints; k++) {
				const kuVec2 dir = wi.p[(k + 1) % wi.numPoints] - wi.p[k];
				float s[2];
				int edges[2];
				if (!wj.RayIntersection(wi.p[k], dir, s[0], s[1], edges)) {
					continue;
				}
				for (int h = 0; h < 2; h++) {
					const kuVec2 candidate = wi.p[k] + dir * s[h];
					if (PointInsideObstacle(obstacles, numObstacles, candidate) != -1) {
						continue;
					}
					const float dSqr = (candidate - point).LengthSqr();
					if (dSqr < bestDistSqr) {
						bestDistSqr = dSqr;
						best = candidate;
						// The obstacle reported is the neighbour whose outline was hit, which may
						// not be the one the point started in.
						bestObstacle = j;
						bestHitEdge = edges[h];
					}
				}
			}
		}
		// Stops at the first obstacle that yields a free crossing. The result is the nearest of
		// that obstacle's crossings, not necessarily the nearest of the whole cluster.
		if (bestObstacle != -1) {
			point = best;
			if (obstacle != nullptr) {
				*obstacle = bestObstacle;
			}
			if (edgeNum != nullptr) {
				*edgeNum = bestHitEdge;
			}
			return;
		}
	}
	gameLocal.Warning("GetPointOutsideObstacles: no valid point found");
}

// Finds the obstacle entered first along delta. The outputs may name an obstacle beyond the end of
// the move, so they count as a block only when the result is true.
bool GetFirstBlockingObstacle(const obstacle_s* obstacles, int numObstacles, int skipObstacle, const kuVec2& start,
                              const kuVec2& delta, float& blockingScale, int& blockingObstacle, int& blockingEdgeNum) {
	kuVec2 box[2] = {kuVec2(start.x - 1.0f, start.y - 1.0f), kuVec2(start.x + 1.0f, start.y + 1.0f)};
	// Stretches the box on the side the move goes to. From (100,100) with delta (-20,5) it spans x
	// 79 to 101 and y 99 to 106.
	box[delta.x < 0.0f ? 0 : 1].x += delta.x;
	box[delta.y < 0.0f ? 0 : 1].y += delta.y;
	blockingScale = 1e30f;
	blockingObstacle = -1;
	blockingEdgeNum = -1;
	const float length = delta.Length();
	for (int i = 0; i < numObstacles; i++) {
		if (i == skipObstacle || !BoundsOverlap(obstacles[i].bounds, box)) {
			continue;
		}
		float s1, s2;
		int edges[2];
		if (obstacles[i].winding.RayIntersection(start, delta, s1, s2, edges)) {
			// Scales times length are world units: 0.25 of a 40 unit move is 10 units ahead. Entry
			// may lie at most a hundredth behind the start and exit must lie ahead, so an obstacle
			// being left does not block. A zero delta is blocked by nothing.
			if (s1 < blockingScale && s1 * length > -0.01f && s2 * length > 0.01f) {
				blockingScale = s1;
				blockingObstacle = i;
				blockingEdgeNum = edges[0];
			}
		}
	}
	return blockingScale < 1.0f;
}

// Collects actors and props first, then navigation walls if a detour is needed. clipBounds is an
// output that BuildPathTree later uses as the limit of the search.
int GetObstacles(const kuPhysics* physics, const kuAAS* aas, const kuEntity* ignore, int areaNum,
                 const kuVec3& startPos, const kuVec3& seekPos, obstacle_s* obstacles, int maxObstacles,
                 kuBounds& clipBounds) {
	const kuBounds& own = physics->GetBounds();
	// One unit of slack on each side, so a path along a grown edge keeps the monster's box off the
	// real obstacle.
	const kuVec2 expBounds[2] = {kuVec2(own[0].x - 1.0f, own[0].y - 1.0f), kuVec2(own[1].x + 1.0f, own[1].y + 1.0f)};
	const kuVec3 up = -physics->GetGravityNormal();
	float lo, hi;
	AxisProjection(physics->GetAbsBounds(), up, lo, hi);
	// Measured from the bottom of the monster's box along up. Anything whose top is below this can
	// be stepped over, and anything starting above headHeight can be walked under.
	const float stepHeight = lo + aas->GetSettings()->maxStepHeight;
	const float headHeight = hi;

	clipBounds = kuBounds(startPos);
	clipBounds.AddPoint(seekPos);
	clipBounds.ExpandSelf(256.0f);
	kuClipModel* clipModels[MAX_CLIP_MODELS];
	const int numClipModels =
	    gameLocal.clip.ClipModelsTouchingBounds(clipBounds, physics->GetClipMask(), clipModels, MAX_CLIP_MODELS);
	const bool draw = ai_showObstacleAvoidance.GetBool() && gameLocal.gameRenderWorld != nullptr;

	int numObstacles = 0;
	for (int i = 0; i < numClipModels && numObstacles < maxObstacles; i++) {
		const kuClipModel* clipModel = clipModels[i];
		if (!clipModel->IsTraceModel()) {
			continue;
		}
		kuEntity* obEnt = clipModel->GetEntity();
		if (obEnt == nullptr) {
			continue;
		}
		if (obEnt->IsType(kuActor::Type)) {
			const kuPhysics* obPhys = obEnt->GetPhysics();
			if (obPhys == physics || obEnt == ignore || obEnt->health <= 0) {
				continue;
			}
			const kuVec3& v1 = physics->GetLinearVelocity();
			const kuVec3& v2 = obPhys->GetLinearVelocity();
			// The limits are squared speeds, so both must move faster than 10 units per second. A
			// positive dot product means they head broadly the same way, and such an actor is not
			// treated as an obstacle.
			if (v1.LengthSqr() > 100.0f && v2.LengthSqr() > 100.0f && v1 * v2 > 0.0f) {
				continue;
			}
		} else if (!obEnt->IsType(kuMoveable::Type)) {
			continue;
		}
		float obLo, obHi;
		AxisProjection(clipModel->GetAbsBounds(), up, obLo, obHi);
		if (obHi < stepHeight || obLo > headHeight) {
			continue;
		}
		const kuBox box(clipModel->GetBounds(), clipModel->GetOrigin(), clipModel->GetAxis());
		// The outline of an oriented box seen along gravity has at most six corners.
		kuVec3 silVerts[6];
		const int numVerts = box.GetParallelProjectionSilhouetteVerts(physics->GetGravityNormal(), silVerts);
		obstacle_s& ob = obstacles[numObstacles];
		ob.winding.numPoints = 0;
		for (int j = 0; j < numVerts; j++) {
			ob.winding.p[ob.winding.numPoints++] = Flat(silVerts[j]);
		}
		if (draw) {
			// Flattens the corners for drawing, which is harmless as the winding has already
			// copied their x and y. The white outline is the shape before it is grown.
			for (int j = 0; j < numVerts; j++) {
				silVerts[j].z = startPos.z;
			}
			for (int j = 0; j < numVerts; j++) {
				gameLocal.gameRenderWorld->DebugArrow(colorWhite, silVerts[j], silVerts[(j + 1) % numVerts], 4);
			}
		}
		// Grows the outline by the monster's box so that the monster can be treated as a point.
		// The bounds have to be taken after this.
		ob.winding.ExpandForAxialBox(expBounds);
		ob.winding.GetBounds(ob.bounds);
		ob.entity = obEnt;
		numObstacles++;
	}

	// Without actors or props no walls are gathered either, and the search then finds the straight
	// line clear.
	if (numObstacles == 0) {
		return 0;
	}
	float scale;
	int blockObstacle, blockEdge;
	// The start is free and the straight line is open, so the obstacles found are dropped and the
	// costlier wall query is skipped.
	if (PointInsideObstacle(obstacles, numObstacles, Flat(startPos)) == -1 &&
	    !GetFirstBlockingObstacle(obstacles, numObstacles, -1, Flat(startPos), Flat(seekPos) - Flat(startPos), scale,
	                              blockObstacle, blockEdge)) {
		return 0;
	}

	const float halfBoundsSize = (expBounds[1].x - expBounds[0].x) * 0.5f;
	int wallEdges[MAX_AAS_WALL_EDGES];
	const int numWallEdges = aas->GetWallEdges(areaNum, clipBounds, TRAVEL_WALK, wallEdges, MAX_AAS_WALL_EDGES);
	// The loop compares an edge with just the entries before and after it, so walls that share a
	// vertex must be neighbours in the list to be joined.
	aas->SortWallEdges(wallEdges, numWallEdges);
	int lastVerts[2] = {0, 0};
	kuVec2 lastNormal(0, 0);
	int nextVerts[2] = {0, 0};
	kuVec2 nextNormal(0, 0);
	for (int i = 0; i < numWallEdges && numObstacles < maxObstacles; i++) {
		kuVec3 start3, end3;
		aas->GetEdge(wallEdges[i], start3, end3);
		int verts[2];
		aas->GetEdgeVertexNumbers(wallEdges[i], verts);
		const kuVec2 start = Flat(start3), end = Flat(end3);
		kuVec2 dir = end - start;
		dir.Normalize();
		const kuVec2 normal(dir.y, -dir.x);
		// For the last of several edges nextVerts still holds that edge's own vertices, so its end
		// is treated as not joined.
		if (i < numWallEdges - 1) {
			kuVec3 ns, ne;
			aas->GetEdge(wallEdges[i + 1], ns, ne);
			aas->GetEdgeVertexNumbers(wallEdges[i + 1], nextVerts);
			kuVec2 nd = Flat(ne) - Flat(ns);
			nd.Normalize();
			nextNormal = kuVec2(nd.y, -nd.x);
		}
		obstacle_s& ob = obstacles[numObstacles];
		// A quad reaching back from the wall line, away from normal, by half the grown box. With
		// half size 16, a lone wall from (0,0) to (10,0) becomes (11,0), (-1,0), (-1,16), (11,16).
		ob.winding.numPoints = 4;
		ob.winding.p[0] = end;
		ob.winding.p[1] = start;
		ob.winding.p[2] = start - dir - normal * halfBoundsSize;
		ob.winding.p[3] = end + dir - normal * halfBoundsSize;
		// At a shared vertex the back corner is also pushed along the neighbour's normal so the
		// two quads close up behind the corner. A free end is lengthened by one unit instead.
		if (lastVerts[1] == verts[0]) {
			ob.winding.p[2] -= lastNormal * halfBoundsSize;
		} else {
			ob.winding.p[1] -= dir;
		}
		if (verts[1] == nextVerts[0]) {
			ob.winding.p[3] -= nextNormal * halfBoundsSize;
		} else {
			ob.winding.p[0] += dir;
		}
		ob.winding.GetBounds(ob.bounds);
		ob.entity = nullptr;
		numObstacles++;
		lastVerts[0] = verts[0];
		lastVerts[1] = verts[1];
		lastNormal = normal;
	}

	if (draw) {
		for (int i = 0; i < numObstacles; i++) {
			DrawWinding(obstacles[i].winding, startPos.z, colorGreen);
		}
	}
	return numObstacles;
}

// Frees children before their node and leaves the parent's link alone, so a caller that keeps the
// parent must clear that link itself.
void FreePathTree_r(pathNode_s* node) {
	if (node->children[0] != nullptr) {
		FreePathTree_r(node->children[0]);
	}
	if (node->children[1] != nullptr) {
		FreePathTree_r(node->children[1]);
	}
	pathNodeAllocator.Free(node);
}

void DrawPathTree(const pathNode_s* root, float height) {
	for (const pathNode_s* node = root; node != nullptr; node = node->next) {
		// One arrow per node is enough, because both children of a fork sit at the same point.
		const pathNode_s* child = node->children[0] != nullptr ? node->children[0] : node->children[1];
		if (child == nullptr) {
			continue;
		}
		const kuVec4& color = node->edge == -1 ? colorYellow : (child == node->children[1] ? colorBlue : colorRed);
		gameLocal.gameRenderWorld->DebugArrow(color, kuVec3(node->pos.x, node->pos.y, height),
		                                      kuVec3(child->pos.x, child->pos.y, height), 1);
	}
}

// Tells whether the segment crosses a leg between this node and the root. Two segments cross when
// each has its ends on opposite sides of the other's line.
bool LineIntersectsPath(const kuVec2& start, const kuVec2& end, const pathNode_s* node) {
	const kuVec3 line = Line2D(start, end);
	for (; node != nullptr && node->parent != nullptr; node = node->parent) {
		const float d0 = LineDist(line, node->pos);
		const float d1 = LineDist(line, node->parent->pos);
		if (std::signbit(d0) == std::signbit(d1)) {
			continue;
		}
		const kuVec3 segment = Line2D(node->pos, node->parent->pos);
		if (std::signbit(LineDist(segment, start)) != std::signbit(LineDist(segment, end))) {
			return true;
		}
	}
	return false;
}

int StepEdge(int edge, int side, int n) {
	// Side 1 steps forward and side 0 back; adding n keeps the sum from going negative. With n 4,
	// edge 0 on side 0 gives 3, and edge 3 on side 1 gives 0.
	return (edge + n + 2 * side - 1) % n;
}

// Chooses the leg that leaves the node: along its edge to the next corner or, unless blocked is
// set, straight to the seek position when the way opens. Returns false if the branch would retrace
// itself, and the node then stays an unexpanded leaf.
bool GetPathNodeDelta(pathNode_s* node, const obstacle_s* obstacles, const kuVec2& seekPos, bool blocked) {
	const kuWinding2D& w = obstacles[node->obstacle].winding;
	const int n = w.numPoints;
	node->delta = w.p[(node->edge + node->side) % n] - node->pos;
	// Skips corners within a tenth of a unit, which would give a leg of no length. The guard ends
	// the loop after one round if the whole polygon is that small.
	for (int guard = 0; node->delta.LengthSqr() <= 0.01f && guard < n; guard++) {
		node->edge = StepEdge(node->edge, node->side, n);
		node->delta = w.p[(node->edge + node->side) % n] - node->pos;
	}
	if (!blocked) {
		const kuVec2 toSeek = seekPos - node->pos;
		// Cross product of the edge and the way to the seek position, with its sign flipped for
		// side 0. Edge (10,0) and way (5,8) give 80, so side 1 may leave the obstacle and side 0
		// must keep following it.
		const float facing = (2.0f * node->side - 1.0f) * (node->delta.x * toSeek.y - node->delta.y * toSeek.x);
		// The test starts at the parent because the leg ending at this node touches the new line
		// at its start.
		if (facing >= 0.0f && !LineIntersectsPath(node->pos, seekPos, node->parent)) {
			node->delta = toSeek;
			node->edge = -1;
			return true;
		}
	}
	if (node->edge != -1) {
		const float end = (node->pos + node->delta) * node->delta;
		const float begin = node->pos * node->delta;
		// An ancestor that followed the same edge over an overlapping stretch means the branch has
		// gone round in a circle. The stretches are compared by projecting them on delta.
		for (const pathNode_s* n2 = node->parent; n2 != nullptr; n2 = n2->parent) {
			if (n2->obstacle == node->obstacle && n2->edge == node->edge && n2->pos * node->delta <= end &&
			    begin <= (n2->pos + n2->delta) * node->delta) {
				return false;
			}
		}
	}
	return true;
}

// Links the child into the tree at once, so it is freed with the tree even if it is never queued.
pathNode_s* NewChild(pathNode_s* node, int side, const kuVec2& pos, int obstacle, int edge) {
	pathNode_s* child = pathNodeAllocator.Alloc();
	child->Init();
	child->side = side;
	child->pos = pos;
	child->obstacle = obstacle;
	child->edge = edge;
	child->depth = node->depth + 1;
	child->parent = node;
	node->children[side] = child;
	return child;
}

pathNode_s* BuildPathTree(const obstacle_s* obstacles, int numObstacles, const kuBounds& clipBounds,
                          const kuVec2& startPos, const kuVec2& seekPos, obstaclePath_s& path) {
	// The root has edge -1, so the first leg is the straight line. Nodes are expanded breadth
	// first, which tries short detours before long ones.
	pathNode_s* root = pathNodeAllocator.Alloc();
	root->Init();
	root->pos = startPos;
	root->delta = seekPos - startPos;
	pathNode_s* queueFirst = root;
	pathNode_s* queueLast = root;
	root->next = nullptr;
	pathNode_s* expandedLast = nullptr;
	// Depth of the shallowest node whose straight leg got through. Branches more than twice as
	// deep are given up; until one gets through, the limit is 128.
	int bestDepth = 64;

	auto enqueue = [&](pathNode_s* n) {
		n->next = nullptr;
		if (queueLast != nullptr) {
			queueLast->next = n;
		} else {
			queueFirst = n;
		}
		queueLast = n;
	};

	while (queueFirst != nullptr && pathNodeAllocator.active < MAX_PATH_NODES) {
		pathNode_s* node = queueFirst;
		queueFirst = node->next;
		if (queueFirst == nullptr) {
			queueLast = nullptr;
		}
		node->next = nullptr;
		// A node leaving the queue is rechained in order of expansion through the same next field.
		if (expandedLast != nullptr) {
			expandedLast->next = node;
		}
		expandedLast = node;

		if (node->depth > bestDepth * 2) {
			continue;
		}
		const kuVec2 end = node->pos + node->delta;
		// Obstacles were gathered inside clipBounds alone, so a leg ending within 10 units of its
		// border, or beyond it, is not followed.
		if (end.x - 10.0f < clipBounds[0].x || end.x + 10.0f > clipBounds[1].x || end.y - 10.0f < clipBounds[0].y ||
		    end.y + 10.0f > clipBounds[1].y) {
			continue;
		}
		float scale;
		int blockObstacle, blockEdge;
		if (GetFirstBlockingObstacle(obstacles, numObstacles, node->obstacle, node->pos, node->delta, scale,
		                             blockObstacle, blockEdge)) {
			// Walls have no entity, so after a wall this stays null and a later block by an actor
			// or prop can still fill it.
			if (path.firstBlocker == nullptr) {
				path.firstBlocker = obstacles[blockObstacle].entity;
			}
			node->delta *= scale;
			const kuVec2 at = node->pos + node->delta;
			// A straight leg that hits something forks into both ways round. A leg already
			// following an edge keeps its side when it runs into the next obstacle.
			if (node->edge == -1) {
				for (int side = 0; side < 2; side++) {
					pathNode_s* child = NewChild(node, side, at, blockObstacle, blockEdge);
					if (GetPathNodeDelta(child, obstacles, seekPos, true)) {
						enqueue(child);
					}
				}
			} else {
				pathNode_s* child = NewChild(node, node->side, at, blockObstacle, blockEdge);
				if (GetPathNodeDelta(child, obstacles, seekPos, true)) {
					enqueue(child);
				}
			}
		} else {
			// The leg is clear, so the child sits at its end. After a straight leg that is the
			// seek position, and the child is left unqueued as a finished leaf.
			pathNode_s* child = NewChild(node, node->side, node->pos + node->delta, node->obstacle, node->edge);
			if (node->edge == -1) {
				if (node->depth < bestDepth) {
					bestDepth = node->depth;
				}
			} else {
				const int n = obstacles[node->obstacle].winding.numPoints;
				child->edge = StepEdge(node->edge, node->side, n);
				if (GetPathNodeDelta(child, obstacles, seekPos, false)) {
					enqueue(child);
				}
			}
		}
	}
	// nodes still queued were never expanded: they hang on the tree and are freed with it
	return root;
}

// Walks the tree depth first by parent links, without a stack, setting distSqr on the way down.
// The leaf handling therefore finds its ancestors' distances already set.
void PrunePathTree(pathNode_s* root, const kuVec2& seekPos) {
	pathNode_s* node = root;
	while (node != nullptr) {
		node->distSqr = (seekPos - node->pos).LengthSqr();
		if (node->children[0] != nullptr) {
			node = node->children[0];
		} else if (node->children[1] != nullptr) {
			node = node->children[1];
		} else {
			// a leaf: keep the branch only down to its node nearest the seek position
			pathNode_s* bestNode = node;
			for (pathNode_s* n = node->parent; n != nullptr; n = n->parent) {
				// Stops at a fork, since cutting at or above it would also remove the other
				// branch.
				if (n->children[1] != nullptr && n->children[0] != nullptr) {
					break;
				}
				if (n->distSqr < bestNode->distSqr) {
					bestNode = n;
				}
			}
			if (bestNode != node) {
				for (int i = 0; i < 2; i++) {
					if (bestNode->children[i] != nullptr) {
						FreePathTree_r(bestNode->children[i]);
						bestNode->children[i] = nullptr;
					}
				}
				node = bestNode;
			}
			// Climbs until a parent has a second child not yet visited; reaching the root means
			// the walk is done.
			for (; node->parent != nullptr; node = node->parent) {
				if (node->parent->children[1] != nullptr && node->parent->children[1] != node) {
					node = node->parent->children[1];
					break;
				}
			}
			if (node->parent == nullptr) {
				break;
			}
		}
	}
}

// Shortens the route from root to leaf by jumping from each point to the farthest later node in a
// clear line. Returns the number of points, at most MAX_OBSTACLE_PATH, so a very long route may
// stop before the leaf.
int OptimizePath(const pathNode_s* root, const pathNode_s* leafNode, const obstacle_s* obstacles, int numObstacles,
                 kuVec2 optimized[MAX_OBSTACLE_PATH]) {
	int numPathPoints = 0;
	optimized[numPathPoints++] = root->pos;
	const pathNode_s* curNode = root;
	kuVec2 curPos = root->pos;
	while (curNode != leafNode && numPathPoints < MAX_OBSTACLE_PATH) {
		const pathNode_s* chosen = nullptr;
		const pathNode_s* child = nullptr;
		// Nodes fork downwards, so the child on this route is found by climbing from the leaf.
		for (const pathNode_s* n = leafNode; n != nullptr && n != curNode; n = n->parent) {
			if (n->parent == curNode) {
				child = n;
			}
		}
		for (const pathNode_s* n = leafNode; n != nullptr && n != curNode; n = n->parent) {
			if (n == child) {
				break;
			}
			if (n->obstacle == curNode->obstacle) {
				continue;
			}
			const kuVec2 delta = n->pos - curPos;
			const float length = delta.Length();
			kuVec2 box[2] = {kuVec2(curPos.x - 1.0f, curPos.y - 1.0f), kuVec2(curPos.x + 1.0f, curPos.y + 1.0f)};
			box[delta.x < 0.0f ? 0 : 1].x += delta.x;
			box[delta.y < 0.0f ? 0 : 1].y += delta.y;
			bool blocked = false;
			for (int i = 0; i < numObstacles && !blocked; i++) {
				if (!BoundsOverlap(obstacles[i].bounds, box)) {
					continue;
				}
				float s[2];
				if (!obstacles[i].winding.RayIntersection(curPos, delta, s[0], s[1])) {
					continue;
				}
				for (float sc : s) {
					// The target lies on its own obstacle's outline, so a hit on that obstacle in
					// the last half unit is allowed. On a 40 unit line, scale 0.99 is 39.6 and
					// passes, while 0.9 is 36 and blocks.
					if (sc >= 0.0f && sc <= 1.0f && (i != n->obstacle || sc * length < length - 0.5f)) {
						blocked = true;
					}
				}
			}
			if (!blocked) {
				chosen = n;
				break;
			}
		}
		// No shortcut is open, so take the tree's own next node, whose leg the search has already
		// checked.
		if (chosen == nullptr) {
			chosen = child;
		}
		if (chosen == nullptr) {
			break;
		}
		optimized[numPathPoints++] = chosen->pos;
		curPos = chosen->pos;
		curNode = chosen;
	}
	return numPathPoints;
}

float PathLength(const kuVec2* optimized, int numPathPoints, const kuVec2& curDir) {
	if (numPathPoints < 2) {
		return 0.0f;
	}
	float length = 0.0f;
	for (int i = 0; i < numPathPoints - 1; i++) {
		length += (optimized[i + 1] - optimized[i]).Length();
	}
	// Starting against the present movement costs 100 units: 250 units backwards counts as 350 and
	// loses to 300 forwards. Standing still gives a zero dot product and no penalty.
	if ((optimized[1] - optimized[0]) * curDir < 0.0f) {
		length += 100.0f;
	}
	return length;
}

// The second point of a path, or its start when it has no second one.
kuVec2 SecondPoint(const kuVec2* optimized, int numPathPoints) {
	return numPathPoints > 1 ? optimized[1] : optimized[0];
}

// Picks the node nearest the goal and, among nodes about equally near, the one with the shortest
// optimised path. seekPos receives the first point to walk to; the result tells whether the goal
// itself was reached.
bool FindOptimalPath(const pathNode_s* root, const obstacle_s* obstacles, int numObstacles, float height,
                     const kuVec3& curDir, kuVec3& seekPos) {
	kuVec2 optimized[MAX_OBSTACLE_PATH];
	const kuVec2 dir2 = Flat(curDir);
	seekPos.Set(0.0f, 0.0f, height);
	bool pathToGoalExists = false;
	const pathNode_s* bestNode = root;
	float bestPathLength = 1e30f;
	bool optimizedPathCalculated = false;

	const pathNode_s* node = root;
	while (node != nullptr) {
		if (node->distSqr < 0.1f) {
			pathToGoalExists = true;
		}
		if (node->distSqr <= bestNode->distSqr) {
			if (fabsf(node->distSqr - bestNode->distSqr) < 0.1f) {
				// The best node's own length is worked out at the first tie after it changed,
				// since a sole winner needs no comparison.
				if (!optimizedPathCalculated) {
					const int n = OptimizePath(root, bestNode, obstacles, numObstacles, optimized);
					bestPathLength = PathLength(optimized, n, dir2);
					const kuVec2 p = SecondPoint(optimized, n);
					seekPos.x = p.x;
					seekPos.y = p.y;
				}
				const int n = OptimizePath(root, node, obstacles, numObstacles, optimized);
				const float length = PathLength(optimized, n, dir2);
				if (length < bestPathLength) {
					bestNode = node;
					bestPathLength = length;
					const kuVec2 p = SecondPoint(optimized, n);
					seekPos.x = p.x;
					seekPos.y = p.y;
				}
				optimizedPathCalculated = true;
			} else {
				// A clearly nearer node wins whatever its path length, so the length known so far
				// no longer applies.
				bestNode = node;
				optimizedPathCalculated = false;
			}
		}
		if (node->children[0] != nullptr) {
			node = node->children[0];
		} else if (node->children[1] != nullptr) {
			node = node->children[1];
		} else {
			for (; node->parent != nullptr; node = node->parent) {
				if (node->parent->children[1] != nullptr && node->parent->children[1] != node) {
					node = node->parent->children[1];
					break;
				}
			}
			if (node->parent == nullptr) {
				break;
			}
		}
	}

	if (!pathToGoalExists) {
		// No branch reaches the goal, so head for the end of the first straight leg, where it met
		// its obstacle, or stay at the start if the root has no child.
		const kuVec2 p = root->children[0] != nullptr ? root->children[0]->pos : root->pos;
		seekPos.x = p.x;
		seekPos.y = p.y;
	} else if (!optimizedPathCalculated) {
		const int n = OptimizePath(root, bestNode, obstacles, numObstacles, optimized);
		const kuVec2 p = SecondPoint(optimized, n);
		seekPos.x = p.x;
		seekPos.y = p.y;
	}

	if (ai_showObstacleAvoidance.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		// Computed afresh because the array may hold the path of a tied node that lost.
		const int n = OptimizePath(root, bestNode, obstacles, numObstacles, optimized);
		for (int i = 0; i < n - 1; i++) {
			gameLocal.gameRenderWorld->DebugArrow(colorCyan, kuVec3(optimized[i].x, optimized[i].y, height + 4.0f),
			                                      kuVec3(optimized[i + 1].x, optimized[i + 1].y, height + 4.0f), 1);
		}
	}
	return pathToGoalExists;
}

}  // namespace

// A search frees its whole tree before returning, so between searches this should read 0.
int kuAI::ObstacleAvoidanceNodesInUse() {
	return pathNodeAllocator.active;
}

int kuAI::ObstacleAvoidanceNodesProvided() {
	return pathNodeAllocator.total;
}

void kuAI::FreeObstacleAvoidanceNodes() {
	pathNodeAllocator.Shutdown();
}

// On return path.seekPos is the next point to walk to, not the final goal. True means a way to the
// freed seek position was found, or that there was no navigation data or physics to search with.
bool kuAI::FindPathAroundObstacles(const kuPhysics* physics, const kuAAS* aas, const kuEntity* ignore,
                                   const kuVec3& startPos, const kuVec3& seekPos, obstaclePath_s& path) {
	// The outputs are filled first so that the early returns leave a usable path straight to the
	// seek position.
	path.seekPos = seekPos;
	path.firstBlocker = nullptr;
	path.startFree = startPos;
	path.startBlocker = nullptr;
	path.seekFree = seekPos;
	path.seekBlocker = nullptr;
	if (aas == nullptr || aas->GetSettings() == nullptr || physics == nullptr) {
		return true;
	}

	const kuVec3& maxs = aas->GetSettings()->boundingBoxes[0][1];
	const kuBounds searchBounds(-maxs, kuVec3(maxs.x, maxs.y, 32.0f));
	const int areaNum =
	    aas->PointReachableAreaNum(path.startFree, searchBounds, AREA_REACHABLE_WALK | AREA_REACHABLE_FLY);
	aas->PushPointIntoAreaNum(areaNum, path.startFree);

	obstacle_s obstacles[MAX_OBSTACLES];
	kuBounds clipBounds;
	const int numObstacles = GetObstacles(physics, aas, ignore, areaNum, path.startFree, path.seekFree, obstacles,
	                                      MAX_OBSTACLES, clipBounds);

	kuVec2 start = Flat(path.startFree);
	int insideObstacle;
	GetPointOutsideObstacles(obstacles, numObstacles, start, &insideObstacle, nullptr);
	if (insideObstacle != -1) {
		path.startBlocker = obstacles[insideObstacle].entity;
	}
	kuVec2 goal = Flat(path.seekFree);
	GetPointOutsideObstacles(obstacles, numObstacles, goal, &insideObstacle, nullptr);
	if (insideObstacle != -1) {
		path.seekBlocker = obstacles[insideObstacle].entity;
	}
	// Just x and y come from the 2D search; the heights stay as they were.
	path.startFree.x = start.x;
	path.startFree.y = start.y;
	path.seekFree.x = goal.x;
	path.seekFree.y = goal.y;

	// Start and goal were over 2 units apart but got pushed to within 1 unit of each other.
	// Searching from there would report success without getting the monster any nearer, so this
	// counts as no path.
	if ((goal - start).LengthSqr() < 1.0f && (Flat(seekPos) - Flat(startPos)).LengthSqr() > 4.0f) {
		return false;
	}

	pathNode_s* root = BuildPathTree(obstacles, numObstacles, clipBounds, start, goal, path);
	const float height = physics->GetOrigin().z;
	if (ai_showObstacleAvoidance.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		// Must come before pruning, which frees nodes that the draw chain still links.
		DrawPathTree(root, height);
	}
	PrunePathTree(root, goal);
	const bool reached =
	    FindOptimalPath(root, obstacles, numObstacles, height, physics->GetLinearVelocity(), path.seekPos);
	// The result is already copied into path, so the whole tree can go back to the allocator. A
	// return added after BuildPathTree has to do this too, or its nodes count against the limit of
	// later searches.
	FreePathTree_r(root);
	return reached;
}
