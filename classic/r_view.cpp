#include "classic/r_view.h"

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/r_data.h"
#include "classic/tables.h"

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

angle32_t R_PointToAngle2(fixed16_t x1, fixed16_t y1, fixed16_t x2, fixed16_t y2) {
	const fixed16_t dx = (fixed16_t)((uint32_t)x2 - (uint32_t)x1);
	const fixed16_t dy = (fixed16_t)((uint32_t)y2 - (uint32_t)y1);
	if (dx == 0 && dy == 0) {
		return 0;
	}
	const uint32_t ax = dx < 0 ? 0u - (uint32_t)dx : (uint32_t)dx;
	const uint32_t ay = dy < 0 ? 0u - (uint32_t)dy : (uint32_t)dy;
	auto t = [](uint32_t a, uint32_t b) { return tantoangle[SlopeDiv(a, b)]; };
	if (dx >= 0) {
		if (dy >= 0) {
			return ax > ay ? t(ay, ax) : 0x3fffffffu - t(ax, ay);
		}
		return ax > ay ? 0u - t(ay, ax) : 0xc0000000u + t(ax, ay);
	}
	if (dy >= 0) {
		return ax > ay ? 0x7fffffffu - t(ay, ax) : 0x40000000u + t(ax, ay);
	}
	return ax > ay ? 0x80000000u + t(ay, ax) : 0xbfffffffu - t(ax, ay);
}

angle32_t R_PointToAngle(fixed16_t x, fixed16_t y) {
	return R_PointToAngle2(g->viewX, g->viewY, x, y);
}

fixed16_t R_PointToDist(fixed16_t x, fixed16_t y) {
	uint32_t dx = x < g->viewX ? (uint32_t)g->viewX - (uint32_t)x : (uint32_t)x - (uint32_t)g->viewX;
	uint32_t dy = y < g->viewY ? (uint32_t)g->viewY - (uint32_t)y : (uint32_t)y - (uint32_t)g->viewY;
	if (dy > dx) {
		const uint32_t swap = dx;
		dx = dy;
		dy = swap;
	}
	// at the view point itself the slope is 0 / 0: the distance is 0, not a division by zero
	if (dx == 0) {
		return 0;
	}
	if (dx > 0x7fffffffu) {
		dx = 0x7fffffffu;
	}
	if (dy > dx) {
		dy = dx;
	}
	const int slope = FixedDiv((fixed16_t)dy, (fixed16_t)dx) >> 5;
	const angle32_t angle = tantoangle[slope > SLOPERANGE ? SLOPERANGE : slope] + ANG90;
	return FixedDiv((fixed16_t)dx, finesine[angle >> ANGLETOFINESHIFT]);
}
