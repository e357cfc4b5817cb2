#ifndef RENDERER_TESTS_VIEWSETUP_H
#define RENDERER_TESTS_VIEWSETUP_H

// Pieces of the hand-built views the back end's tests and benchmarks draw
// without a front end: the whole-window rectangle, the render system's fixed
// surfaces and one view drawn over a black window.

#include <cstring>

#include "kulib/geometry/DrawVert.h"
#include "renderer/BackEnd.h"
#include "renderer/GLState.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/ScreenRect.h"
#include "renderer/VertexCache.h"

// The whole window as a viewport or scissor, over the full depth range.
inline kuScreenRect FullScreenRect(int width, int height) {
	kuScreenRect r;
	r.x1 = r.y1 = 0;
	r.x2 = (short)(width - 1);
	r.y2 = (short)(height - 1);
	r.zmin = 0.0f;
	r.zmax = 1.0f;
	return r;
}

// The render system's unit cube and full-screen quad in the static cache, as a frame hands them over; false
// when the render system has not made them.
inline bool UploadFixedSurfaces() {
	struct {
		srfTriangles_t* tri;
		drawSurf_t* surf;
	} fixed[] = {{tr.unitCubeTriangles, &backEnd.unitCubeSurface}, {tr.unitQuadTriangles, &backEnd.unitQuadSurface}};
	for (const auto& f : fixed) {
		if (f.tri == nullptr) {
			return false;
		}
		memset(f.surf, 0, sizeof(*f.surf));
		f.surf->vertexHandle = vertexCache.AllocStaticVertex(f.tri->verts, f.tri->numVerts * (int)sizeof(kuDrawVert));
		f.surf->indexHandle = vertexCache.AllocStaticIndex(f.tri->indexes, f.tri->numIndexes * 2);
		f.surf->indexCount = f.tri->numIndexes;
	}
	return true;
}

// The view drawn over a black window of the given size, finished on the GPU so pixels can be read back.
inline void DrawViewOverBlack(viewDef_t* view, int width, int height) {
	GL_SetDefaultState();
	GL_Scissor(0, 0, width, height);
	GL_Clear(true, false, false, 0, 0.0f, 0.0f, 0.0f, 1.0f);
	drawViewCommand_t cmd = {RCMD_DRAW_VIEW_3D, nullptr, view};
	RB_DrawView(&cmd, 0);
	qglFinish();
}

#endif
