/*
 * Appends surfaces to a view's growing pointer list, and multiplies and transposes 4 x 4 matrices.
 */
#include "renderer/world/ViewRecords.h"

#include <cstring>

#include "renderer/world/RenderMemory.h"

void R_LinkDrawSurfToView(drawSurf_t* surf, viewDef_t* view) {
	if (view->surfaceCount >= view->surfaceCapacity) {
		// Capacity runs 2048, 4096, 8192 and so on; only pointers are copied, and the old array is
		// not freed here.
		const int capacity = view->surfaceCapacity > 0 ? view->surfaceCapacity * 2 : 2048;
		drawSurf_t** grown =
		    static_cast<drawSurf_t**>(R_FrameAlloc(capacity * (int)sizeof(drawSurf_t*), FRAME_KIND_SURFACE_POINTERS));
		if (view->surfaceCount > 0) {
			memcpy(grown, view->surfaceList, view->surfaceCount * sizeof(drawSurf_t*));
		}
		view->surfaceList = grown;
		view->surfaceCapacity = capacity;
	}
	view->surfaceList[view->surfaceCount++] = surf;
}

void R_MatrixMultiply(const float a[16], const float b[16], float out[16]) {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			// out is written while a and b are still being read, so it must not overlap either.
			out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
			                 a[i * 4 + 3] * b[3 * 4 + j];
		}
	}
}

void R_MatrixTranspose(const float in[16], float out[16]) {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			// Transposing in place would overwrite unread elements.
			out[i * 4 + j] = in[j * 4 + i];
		}
	}
}
