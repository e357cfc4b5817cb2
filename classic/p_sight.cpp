/*
 * Decides whether one object can see another. P_CheckSight rejects sector pairs by a bit table,
 * then puts the trace, the target and the slope window in g and starts at the last node.
 * P_CrossBSPNode takes the looker's side first, and P_CrossSubsector tests the lines of each leaf,
 * raising bottomSlope or lowering topSlope until the window closes. As that state is shared,
 * P_CheckSight must set it before the other two run.
 */
#include "classic/p_sight.h"

#include <algorithm>
#include <cstdint>

#include "classic/Globals.h"
#include "classic/m_fixed.h"

namespace {

// Map heights may lie more than 32767 units apart, beyond what a fixed-point difference holds; the slope window
// only compares, so such a difference stops at the end of the range.
fixed16_t HeightSum(int64_t a, int64_t b) {
	return (fixed16_t)std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX);
}

}  // namespace

int P_DivlineSide(fixed16_t x, fixed16_t y, const divline_t* node) {
	if (!node->dx) {
		if (x == node->x) {
			return 2;
		}
		if (x <= node->x) {
			return node->dy > 0;
		}
		return node->dy < 0;
	}
	if (!node->dy) {
		// The point's x against the partition's y, as recorded demos expect.
		if (x == node->y) {
			return 2;
		}
		if (y <= node->y) {
			return node->dx < 0;
		}
		return node->dx > 0;
	}
	// Fractions are dropped before multiplying. With a partition from 0,0 running 64,64, the point
	// 10,0 gives left 640 and right 0, so front; 10.5,10 gives 640 twice and counts as on the
	// line.
	const int64_t left =
	    (int64_t)(node->dy >> FRACBITS) * (int64_t)((int32_t)((uint32_t)x - (uint32_t)node->x) >> FRACBITS);
	const int64_t right =
	    (int64_t)((int32_t)((uint32_t)y - (uint32_t)node->y) >> FRACBITS) * (int64_t)(node->dx >> FRACBITS);
	if (right < left) {
		return 0;
	}
	return left == right ? 2 : 1;
}

fixed16_t P_InterceptVector2(const divline_t* v2, const divline_t* v1) {
	return P_InterceptVector(v2, v1);
}

int P_CrossSubsector(int num) {
	const subsec_t* sub = &g->subsecArray[num];
	for (int i = 0; i < sub->numLines; i++) {
		const seg_t* seg = &g->segArray[sub->firstLine + i];
		line_s* line = seg->linedef;
		// Several segs can share a line; the stamp lets each line be tested once per trace.
		if (line->validCount == g->visitCount) {
			continue;
		}
		line->validCount = g->visitCount;
		const vert_t* v1 = line->v1;
		const vert_t* v2 = line->v2;
		int s1 = P_DivlineSide(v1->x, v1->y, &g->sightTrace);
		int s2 = P_DivlineSide(v2->x, v2->y, &g->sightTrace);
		if (s1 == s2) {
			continue;
		}
		divline_t divl = {v1->x, v1->y, (fixed16_t)((uint32_t)v2->x - (uint32_t)v1->x),
		                  (fixed16_t)((uint32_t)v2->y - (uint32_t)v1->y)};
		// The line's ends straddle the trace, but the trace may still stop short of the line, so
		// its own ends are tested too.
		s1 = P_DivlineSide(g->sightTrace.x, g->sightTrace.y, &divl);
		s2 = P_DivlineSide(g->sightTargetX, g->sightTargetY, &divl);
		if (s1 == s2) {
			continue;
		}
		// A two-sided flag without a back side loads with no back sector: it blocks like a wall.
		if (!(line->flags & ML_TWOSIDED) || !seg->backSector) {
			return 0;
		}
		const sector_t* front = seg->frontSector;
		const sector_t* back = seg->backSector;
		if (front->floorHeight == back->floorHeight && front->ceilingHeight == back->ceilingHeight) {
			continue;
		}
		const fixed16_t top = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
		const fixed16_t bottom = front->floorHeight > back->floorHeight ? front->floorHeight : back->floorHeight;
		if (bottom >= top) {
			return 0;
		}
		// Dividing by the fraction scales a height to the full trace: a step 16 above the eyes,
		// met halfway, gives slope 32.
		const fixed16_t frac = P_InterceptVector2(&g->sightTrace, &divl);
		if (front->floorHeight != back->floorHeight) {
			const fixed16_t slope = FixedDiv(HeightSum(bottom, -(int64_t)g->sightZStart), frac);
			if (slope > g->bottomSlope) {
				g->bottomSlope = slope;
			}
		}
		if (front->ceilingHeight != back->ceilingHeight) {
			const fixed16_t slope = FixedDiv(HeightSum(top, -(int64_t)g->sightZStart), frac);
			if (slope < g->topSlope) {
				g->topSlope = slope;
			}
		}
		if (g->topSlope <= g->bottomSlope) {
			return 0;
		}
	}
	return 1;
}

int P_CrossBSPNode(int node) {
	// Children must come before their parents (checked at load), so this ends.
	if (node == -1) {
		// This test must precede the flag test, since -1 has every bit set. P_CheckSight passes -1
		// when there are no nodes.
		return P_CrossSubsector(0);
	}
	if (node & NF_SUBSECTOR) {
		return P_CrossSubsector(node & ~NF_SUBSECTOR);
	}
	const node_t* bsp = &g->nodeArray[node];
	const divline_t partition = {bsp->x, bsp->y, bsp->dx, bsp->dy};
	int side = P_DivlineSide(g->sightTrace.x, g->sightTrace.y, &partition);
	if (side == 2) {
		side = 0;
	}
	if (!P_CrossBSPNode(bsp->children[side])) {
		return 0;
	}
	// A target exactly on the partition gives 2, which matches neither side, so the far child is
	// walked as well.
	if (side == P_DivlineSide(g->sightTargetX, g->sightTargetY, &partition)) {
		return 1;
	}
	return P_CrossBSPNode(bsp->children[side ^ 1]);
}

int P_CheckSight(mobj_t* t1, mobj_t* t2) {
	const int s1 = (int)(t1->subsector->sector - g->sectorArray);
	const int s2 = (int)(t2->subsector->sector - g->sectorArray);
	// One bit per ordered sector pair: with 10 sectors, pair 2,3 is bit 23, found in byte 2 as bit
	// 7.
	const int pnum = s1 * g->sectorCount + s2;
	if (g->rejectMatrix[pnum >> 3] & (1 << (pnum & 7))) {
		return 0;
	}
	g->visitCount++;
	// The eyes sit at three quarters of the height: 42 for a height of 56.
	g->sightZStart = HeightSum(t1->z, t1->height - (t1->height >> 2));
	g->topSlope = HeightSum((int64_t)t2->z + t2->height, -(int64_t)g->sightZStart);
	g->bottomSlope = HeightSum(t2->z, -(int64_t)g->sightZStart);
	g->sightTrace.x = t1->x;
	g->sightTrace.y = t1->y;
	g->sightTargetX = t2->x;
	g->sightTargetY = t2->y;
	g->sightTrace.dx = (fixed16_t)((uint32_t)t2->x - (uint32_t)t1->x);
	g->sightTrace.dy = (fixed16_t)((uint32_t)t2->y - (uint32_t)t1->y);
	return P_CrossBSPNode(g->nodeCount - 1);
}
