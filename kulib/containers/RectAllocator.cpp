#include "kulib/containers/RectAllocator.h"

#include <cstdint>

namespace {

const int64_t MAX_ENCLOSING = 1024;
const int64_t NO_FIT = 16384;  // enclosing side recorded until a candidate fits

// Measured unsigned in 64 bits: sizes past 46340 would overflow a 32-bit
// square, and two squares of the int range fill all 64 bits.
uint64_t Metric(int64_t x, int64_t y) {
	return static_cast<uint64_t>(x * x) + static_cast<uint64_t>(y * y);
}

bool Overlaps(int64_t ax, int64_t ay, int64_t aw, int64_t ah, int64_t bx, int64_t by, int64_t bw, int64_t bh) {
	return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

}  // namespace

int kuSortrects::Compare(const int& a, const int& b) const {
	const kuVec2i& sa = (*sizes)[a];
	const kuVec2i& sb = (*sizes)[b];
	const uint64_t ma = Metric(sa.x, sa.y);
	const uint64_t mb = Metric(sb.x, sb.y);
	return ma > mb ? -1 : (ma < mb ? 1 : 0);
}

namespace {

// With leaveOut a size that cannot be placed gets (-1, -1) and the packing goes
// on; without it the first such size ends the program.
int PackRects(const kuList<kuVec2i>& sizes, kuList<kuVec2i>& positions, kuVec2i& enclosingSize, bool leaveOut) {
	const int num = sizes.Num();
	positions.SetNum(num);
	if (num == 0) {
		enclosingSize = kuVec2i(0, 0);
		return 0;
	}
	int leftOut = 0;

	kuList<int, TAG_KULIB_LIST> order;
	order.SetNum(num);
	for (int i = 0; i < num; i++) {
		kuAssert(sizes[i].x >= 0 && sizes[i].y >= 0);
		order[i] = i;
	}
	order.Sort(kuSortrects(&sizes));

	positions[order[0]] = kuVec2i(0, 0);
	enclosingSize = sizes[order[0]];

	for (int k = 1; k < num; k++) {
		const int r = order[k];
		const int64_t w = sizes[r].x;
		const int64_t h = sizes[r].y;
		int64_t bestX = 0, bestY = 0, bestW = NO_FIT, bestH = NO_FIT;

		for (int j = 0; j < k; j++) {
			if (positions[order[j]].x < 0) {
				continue;
			}
			const kuVec2i& pp = positions[order[j]];
			const kuVec2i& ps = sizes[order[j]];
			const int64_t candidates[3][2] = {
			    {int64_t(pp.x) + ps.x, pp.y},                 // right
			    {pp.x, int64_t(pp.y) + ps.y},                 // below
			    {int64_t(pp.x) + ps.x, int64_t(pp.y) + ps.y}  // diagonally below right
			};
			for (const int64_t* c : candidates) {
				const int64_t cx = c[0];
				const int64_t cy = c[1];
				const int64_t newH = cy + h > enclosingSize.y ? cy + h : enclosingSize.y;
				int64_t newW = cx + w > enclosingSize.x ? cx + w : enclosingSize.x;
				newW = (newW + 31) & ~int64_t(31);
				if (newH > MAX_ENCLOSING || newW > MAX_ENCLOSING) {
					continue;
				}
				const uint64_t metric = Metric(newW, newH);
				const uint64_t bestMetric = Metric(bestW, bestH);
				if (metric > bestMetric) {
					continue;
				}
				// among equals the one nearer the corner wins, at a full tie the later one
				if (metric == bestMetric && cx + cy > bestX + bestY) {
					continue;
				}
				bool overlap = false;
				for (int o = 0; o < k && !overlap; o++) {
					const kuVec2i& op = positions[order[o]];
					if (op.x < 0) {
						continue;
					}
					const kuVec2i& os = sizes[order[o]];
					overlap = Overlaps(cx, cy, w, h, op.x, op.y, os.x, os.y);
				}
				if (overlap) {
					continue;
				}
				bestX = cx;
				bestY = cy;
				bestW = newW;
				bestH = newH;
			}
		}

		if (bestW == NO_FIT) {
			if (!leaveOut) {
				kuLib::FatalError("RectAllocator: couldn't fit everything");
			}
			positions[r] = kuVec2i(-1, -1);
			leftOut++;
			continue;
		}
		positions[r] = kuVec2i(static_cast<int>(bestX), static_cast<int>(bestY));
		enclosingSize = kuVec2i(static_cast<int>(bestW), static_cast<int>(bestH));
	}
	return leftOut;
}

}  // namespace

void RectAllocator(const kuList<kuVec2i>& sizes, kuList<kuVec2i>& positions, kuVec2i& enclosingSize) {
	PackRects(sizes, positions, enclosingSize, false);
}

int RectAllocatorLeavingOut(const kuList<kuVec2i>& sizes, kuList<kuVec2i>& positions, kuVec2i& enclosingSize) {
	return PackRects(sizes, positions, enclosingSize, true);
}

float RectPackingFraction(const kuList<kuVec2i>& sizes, const kuVec2i enclosingSize) {
	// 64-bit areas summed in double: huge sizes must not overflow into a meaningless fraction
	double totalArea = 0.0;
	for (int i = 0; i < sizes.Num(); i++) {
		totalArea += static_cast<double>(int64_t(sizes[i].x) * sizes[i].y);
	}
	const int64_t enclosingArea = int64_t(enclosingSize.x) * enclosingSize.y;
	if (enclosingArea == 0) {
		return 0.0f;
	}
	return static_cast<float>(totalArea) / static_cast<float>(enclosingArea);
}
