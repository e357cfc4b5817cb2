#include "classic/r_view.h"

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/r_data.h"

void R_Init() {
	R_InitData();
	I_Printf("\nR_InitData");
}

void R_RenderPlayerView() {}

void R_ExecuteSetViewSize() {
	g->setSizeNeeded = 0;
}

void R_FillBackScreen() {}

void R_DrawViewBorder() {}

namespace {

int PointOnSide(fixed16_t x, fixed16_t y, fixed16_t x0, fixed16_t y0, fixed16_t ddx, fixed16_t ddy) {
	if (ddx == 0) {
		return x <= x0 ? ddy > 0 : ddy < 0;
	}
	if (ddy == 0) {
		return y <= y0 ? ddx < 0 : ddx > 0;
	}
	// wrapping differences, as the fixed-point arithmetic always had
	const fixed16_t dx = (fixed16_t)((uint32_t)x - (uint32_t)x0);
	const fixed16_t dy = (fixed16_t)((uint32_t)y - (uint32_t)y0);
	if ((ddy ^ ddx ^ dx ^ dy) < 0) {
		return (ddy ^ dx) < 0;
	}
	const fixed16_t left = FixedMul(ddy >> FRACBITS, dx);
	const fixed16_t right = FixedMul(dy, ddx >> FRACBITS);
	return right < left ? 0 : 1;
}

}  // namespace

int R_PointOnSide(fixed16_t x, fixed16_t y, const node_t* node) {
	return PointOnSide(x, y, node->x, node->y, node->dx, node->dy);
}

int R_PointOnSegSide(fixed16_t x, fixed16_t y, const seg_t* seg) {
	return PointOnSide(x, y, seg->v1->x, seg->v1->y, (fixed16_t)((uint32_t)seg->v2->x - (uint32_t)seg->v1->x),
	                   (fixed16_t)((uint32_t)seg->v2->y - (uint32_t)seg->v1->y));
}

subsec_t* R_PointInSubsector(fixed16_t x, fixed16_t y) {
	if (g->nodeCount == 0) {
		return g->subsecArray;
	}
	// set-up checked that children precede parents, so this walk ends
	int node = g->nodeCount - 1;
	while (!(node & NF_SUBSECTOR)) {
		const node_t* n = &g->nodeArray[node];
		node = n->children[R_PointOnSide(x, y, n)];
	}
	return &g->subsecArray[node & ~NF_SUBSECTOR];
}
