#ifndef RENDERER_RENDERTOOLS_H
#define RENDERER_RENDERTOOLS_H

// Debug drawing of the back end: the game's temporary lines, texts and polygons
// in the world, and the visualisations the r_show* variables switch on, drawn
// at the end of every view.
// - The three lists have fixed capacities; an add past them is dropped. Each
//   entry expires by the caller's clock: its life time is the lifetime passed
//   plus the list's debug time, and a clear with a later or equal time removes it.
// - Adds and clears come from the game side, any thread; the back end only reads
//   the lists while drawing, on the thread that owns the context. One lock keeps
//   the two from overlapping.
// - Immediate-mode batches go through the fixed-function pipeline with the
//   view's projection and model-view matrices (OpenGL conventions) on the stacks.

#include "kulib/CVar.h"
#include "kulib/Str.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

struct drawSurf_t;
struct srfTriangles_t;
class kuBounds;

const int MAX_DEBUG_LINES = 16384;
const int MAX_DEBUG_TEXT = 512;
const int MAX_DEBUG_POLYGONS = 8192;

struct debugLine_t {
	kuVec4 rgb;
	kuVec3 start;
	kuVec3 end;
	bool depthTest;
	int lifeTime;  // expiry on the caller's clock
};

struct debugText_t {
	kuStr text;
	kuVec3 origin;
	float scale;
	kuVec4 color;
	kuMat3 viewAxis;
	int align;  // 0 left, 2 right, else centred on the origin
	int lifeTime;
	bool depthTest;
};

struct debugPolygon_t {
	kuVec4 rgb;
	kuWinding winding;  // owned; its storage is reused by later entries of the slot
	bool depthTest;
	int lifeTime;
};

extern debugLine_t rb_debugLines[MAX_DEBUG_LINES];
extern int rb_numDebugLines;
extern int rb_debugLineTime;
extern debugText_t rb_debugText[MAX_DEBUG_TEXT];
extern int rb_numDebugText;
extern int rb_debugTextTime;
extern debugPolygon_t rb_debugPolygons[MAX_DEBUG_POLYGONS];
extern int rb_numDebugPolygons;
extern int rb_debugPolygonTime;

extern kuCVar r_showCenterOfProjection;
extern kuCVar r_showLines;

// ---- the game's debug geometry (through the render world)
void RB_AddDebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifeTime,
                     const bool depthTest);
// time 0 empties the list whatever the entries' lives.
void RB_ClearDebugLines(int time);
void RB_AddDebugText(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3& viewAxis,
                     const int align, const int lifetime, const bool depthTest);
void RB_ClearDebugText(int time);
// Width of the first length characters (0: all) in the stroke font; characters outside 32..126 count 0.
float RB_DrawTextLength(const char* text, float scale, int len);
// A polygon whose points cannot be stored is kept with none.
void RB_AddDebugPolygon(const kuVec4& color, const kuWinding& winding, const int lifeTime, const bool depthTest);
void RB_ClearDebugPolygons(int time);
// Releases the polygons' point storage; called by the render system's shut-down.
void RB_ShutdownDebugTools();

// ---- drawing, back end only, with the view of backEnd.viewDef
void RB_ShowDebugLines();
void RB_ShowDebugText();
void RB_ShowDebugPolygons();
// One text in the stroke font, lines 36 x scale apart; left = viewAxis[1], up = viewAxis[2].
void RB_DrawText(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3& viewAxis,
                 const int align);

// The visualisation sequence ending a view; a view without entities gets only the test image and the line grid.
void RB_RenderDebugTools(drawSurf_t** drawSurfs, int numDrawSurfs);
// With r_showOverDraw, replaces the view's surfaces by the overdraw material before the view is drawn.
void RB_ShowOverdraw();
// The surface's model-view when its entity is not the current space, its scissor when that changed.
void RB_SimpleSurfaceSetup(const drawSurf_t* surf);
// Every surface through the counted draw with the program bound; depth-hacked entities get their projection.
void RB_RenderDrawSurfListWithFunction(drawSurf_t** drawSurfs, int numDrawSurfs);
// Two line loops and four edges; cleared bounds draw nothing.
void RB_DrawBounds(const kuBounds& bounds);
// The outline, pushed out by radius, of every triangle facing away from point.
void RB_DrawExpandedTriangles(const srfTriangles_t* tri, const float radius, const kuVec3& vieworg);

#endif
