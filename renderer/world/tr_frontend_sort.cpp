// The sort of a view's draw surfaces (by sort value, then farther geometry first, then list order) and the
// order in which its entities are handed to the model jobs.

#include <cstring>

#include "kulib/geometry/RenderMatrix.h"
#include "renderer/models/Model.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

// Pending ranges of the quicksort; past this the ranges are finished by selection.
const int SORT_STACK = 128;

// Unsigned bits that order like the float itself, for every finite value and the infinities.
uint32_t OrderedFloatBits(float f) {
	uint32_t bits;
	memcpy(&bits, &f, sizeof(bits));
	return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Keys sort descending: the sort value inverted so that smaller values come first, then the depth, then the
// position counted down from the end, so that an earlier surface comes first and no two keys are equal.
uint64_t PrimaryKey(const drawSurf_t* surf) {
	const uint64_t depth = surf->sortDepthKnown ? surf->sortDepth : R_DrawSurfSortDepth(surf);
	return (uint64_t)~OrderedFloatBits(surf->sortKey) << 32 | depth << 16;
}

bool Greater(const drawSortKey_t& a, const drawSortKey_t& b) {
	return a.primary > b.primary || (a.primary == b.primary && a.position > b.position);
}

void Swap(drawSortKey_t& a, drawSortKey_t& b) {
	const drawSortKey_t t = a;
	a = b;
	b = t;
}

}  // namespace

uint16_t R_DrawSurfSortDepth(const drawSurf_t* surf) {
	if (surf->frontEndTriangles == nullptr || surf->entitySpace == nullptr) {
		return 0;
	}
	float min = 0.0f, max = 1.0f;
	kuRenderMatrix::DepthBoundsForBounds(min, max, surf->entitySpace->modelToClip, surf->frontEndTriangles->bounds,
	                                     true);
	const float scaled = min * 65535.0f;
	return scaled < 0.0f ? 0 : (scaled >= 65535.0f ? 65535 : (uint16_t)scaled);
}

void R_SortDrawSurfKeys(drawSortKey_t* keys, int count) {
	struct range_t {
		int low, high;
	} stack[SORT_STACK];
	int depth = 0;
	int low = 0, high = count - 1;
	for (;;) {
		if (high - low >= 4 && depth < SORT_STACK - 1) {
			const drawSortKey_t pivot = keys[(low + high) / 2];
			int i = low, j = high;
			while (i <= j) {
				while (Greater(keys[i], pivot)) {
					i++;
				}
				while (Greater(pivot, keys[j])) {
					j--;
				}
				if (i <= j) {
					Swap(keys[i], keys[j]);
					i++;
					j--;
				}
			}
			stack[depth++] = range_t{i, high};
			high = j;
			continue;
		}
		// a small range, or too deep a split: selection
		for (int j = high; j > low; j--) {
			int smallest = low;
			for (int k = low + 1; k <= j; k++) {
				if (Greater(keys[smallest], keys[k])) {
					smallest = k;
				}
			}
			Swap(keys[smallest], keys[j]);
		}
		if (depth == 0) {
			return;
		}
		depth--;
		low = stack[depth].low;
		high = stack[depth].high;
	}
}

void R_SortDrawSurfs(drawSurf_t** list, int count) {
	if (count <= 1) {
		return;
	}
	// in frame memory: a view may hold more surfaces than a stack has room for
	drawSortKey_t* keys =
	    static_cast<drawSortKey_t*>(R_FrameAlloc(count * (int)sizeof(drawSortKey_t), FRAME_KIND_SURFACE_POINTERS));
	drawSurf_t** old =
	    static_cast<drawSurf_t**>(R_FrameAlloc(count * (int)sizeof(drawSurf_t*), FRAME_KIND_SURFACE_POINTERS));
	if (keys == nullptr || old == nullptr) {
		return;  // out of frame memory on a job thread: raised after the batch; the list stays as it was
	}
	for (int i = 0; i < count; i++) {
		keys[i].primary = PrimaryKey(list[i]);
		keys[i].position = (uint32_t)(count - i);
		old[i] = list[i];
	}
	R_SortDrawSurfKeys(keys, count);
	for (int i = 0; i < count; i++) {
		list[i] = old[count - keys[i].position];
	}
}

viewEntity_t* R_SortViewEntities(viewEntity_t* vEntities) {
	// dynamic models first (their jobs take longest), then the world's area models, then the rest reversed
	viewEntity_t* dynamics = nullptr;
	viewEntity_t** dynamicTail = &dynamics;
	viewEntity_t* areas = nullptr;
	viewEntity_t** areaTail = &areas;
	viewEntity_t* others = nullptr;
	for (viewEntity_t* v = vEntities; v != nullptr;) {
		viewEntity_t* next = v->next;
		const kuRenderModel* model = v->entityDef->parms.hModel;
		if (model->IsDynamicModel() != DM_STATIC) {
			*dynamicTail = v;
			dynamicTail = &v->next;
		} else if (model->IsStaticWorldModel()) {
			*areaTail = v;
			areaTail = &v->next;
		} else {
			v->next = others;
			others = v;
		}
		v = next;
	}
	*areaTail = others;
	*dynamicTail = areas;
	return dynamics;
}
