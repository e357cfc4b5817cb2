// The back end's debug drawing: the game's debug lines, texts and polygons, and
// the visualisations the r_show* variables switch on at the end of a view.

#include <cmath>
#include <vector>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "kulib/Thread.h"
#include "kulib/geometry/Bounds.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/SimplexFont.h"
#include "renderer/TestPatterns.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"

// Three fixed arrays hold timed debug shapes: the RB_Add* calls append under one mutex, the
// RB_Clear* calls set the clock and squeeze out expired entries, and the RB_ShowDebug* calls draw
// what is left. RB_RenderDebugTools runs the tools in a fixed order, in which some queue text that
// RB_ShowDebugText draws later in the same pass. The tools mix raw immediate-mode GL with program
// draws and share the GL matrices, the GL_State record and the back end's current space and
// scissor, so a tool that changes one of these directly has to put it back or mark it stale.
// RB_ShowOverdraw stands apart: it draws nothing and rewrites the view's surface list for a later
// draw.
kuCVar r_showCenterOfProjection("r_showCenterOfProjection", "0", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                                "Draw a cross to show the center of projection");
kuCVar r_showLines("r_showLines", "0", CVAR_RENDERER | CVAR_INTEGER | CVAR_STATIC,
                   "1 = draw alternate horizontal lines, 2 = draw alternate vertical lines");

// In each of the three lists the entries below the count are live and the slots above it may hold
// leftovers. The time beside each list is the one given to its last clear, and new lifetimes are
// counted from it.
debugLine_t rb_debugLines[MAX_DEBUG_LINES];
int rb_numDebugLines = 0;
int rb_debugLineTime = 0;
debugText_t rb_debugText[MAX_DEBUG_TEXT];
int rb_numDebugText = 0;
int rb_debugTextTime = 0;
debugPolygon_t rb_debugPolygons[MAX_DEBUG_POLYGONS];
int rb_numDebugPolygons = 0;
int rb_debugPolygonTime = 0;

// ==================== the lists

namespace {

// The game side adds and clears while the back end may be drawing the previous frame.
kuSysMutex& DebugListLock() {
	// Built on the first call, so the lock does not depend on the order in which globals are
	// constructed.
	static kuSysMutex lock;
	return lock;
}

// Moves the entries still alive after time to the front of the list, in order, with move(to, from); returns how
// many are left.
template <typename T, typename Move>
int KeepAlive(T* list, int num, int time, Move move) {
	// An entry whose lifeTime equals time is dropped. With lifeTimes 5, 12, 9, 20 and time 9, the
	// entries 12 and 20 move to slots 0 and 1 and the result is 2; slots 2 and 3 keep their old
	// contents.
	int kept = 0;
	for (int i = 0; i < num; i++) {
		if (list[i].lifeTime > time) {
			// Until the first entry is dropped, source and target are the same slot, and moving a
			// slot onto itself is skipped.
			if (kept != i) {
				move(list[kept], list[i]);
			}
			kept++;
		}
	}
	return kept;
}

// The plain copy for KeepAlive, for entry types whose own assignment will do; polygons bring their
// own move instead.
template <typename T>
void Assign(T& to, const T& from) {
	to = from;
}

}  // namespace

// When the list is full the new line is dropped without a message and the older ones stay.
void RB_AddDebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifeTime,
                     const bool depthTest) {
	kuScopedCriticalSection lock(DebugListLock());
	if (rb_numDebugLines >= MAX_DEBUG_LINES) {
		return;
	}
	debugLine_t& line = rb_debugLines[rb_numDebugLines++];
	line.rgb = color;
	line.start = start;
	line.end = end;
	line.depthTest = depthTest;
	// Counted from the last clear, not from the moment of the call. After a clear at 1000 a
	// lifetime of 500 gives 1500: a clear at 1499 keeps the line, one at 1500 drops it. A lifetime
	// of 0 lasts until the next clear at the same or a later time.
	line.lifeTime = rb_debugLineTime + lifeTime;
}

void RB_ClearDebugLines(int time) {
	kuScopedCriticalSection lock(DebugListLock());
	rb_debugLineTime = time;
	// Time 0 empties the list whatever the lifetimes say, and lifetimes added afterwards count
	// from 0.
	if (time == 0) {
		rb_numDebugLines = 0;
		return;
	}
	rb_numDebugLines = KeepAlive(rb_debugLines, rb_numDebugLines, time, Assign<debugLine_t>);
}

void RB_AddDebugText(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3& viewAxis,
                     const int align, const int lifetime, const bool depthTest) {
	kuScopedCriticalSection lock(DebugListLock());
	if (rb_numDebugText >= MAX_DEBUG_TEXT) {
		return;
	}
	debugText_t& entry = rb_debugText[rb_numDebugText++];
	// A null text still takes a slot, as an empty string, which RB_DrawText returns from at once.
	entry.text = text != nullptr ? text : "";
	entry.origin = origin;
	entry.scale = scale;
	entry.color = color;
	entry.viewAxis = viewAxis;
	entry.align = align;
	entry.lifeTime = rb_debugTextTime + lifetime;
	entry.depthTest = depthTest;
}

void RB_ClearDebugText(int time) {
	kuScopedCriticalSection lock(DebugListLock());
	rb_debugTextTime = time;
	if (time == 0) {
		// Goes over the whole array rather than the live part, because KeepAlive copies entries
		// down and leaves the old strings behind in the slots past the count.
		for (debugText_t& entry : rb_debugText) {
			entry.text.Clear();
		}
		rb_numDebugText = 0;
		return;
	}
	rb_numDebugText = KeepAlive(rb_debugText, rb_numDebugText, time, Assign<debugText_t>);
}

namespace {

// The slot's storage only grows; a winding that refuses to grow keeps the polygon with no points.
// (Heap exhaustion itself is the library's fatal error, raised before anything is changed.)
void CopyWinding(kuWinding& to, const kuWinding& from) {
	if (!to.EnsureCapacity(from.GetNumPoints(), false) || !to.SetNumPoints(from.GetNumPoints())) {
		to.SetNumPoints(0);
		return;
	}
	// Both counts are equal by now, so each point of the slot is overwritten and nothing of its
	// former polygon remains.
	for (int i = 0; i < from.GetNumPoints(); i++) {
		to[i] = from[i];
	}
}

}  // namespace

void RB_AddDebugPolygon(const kuVec4& color, const kuWinding& winding, const int lifeTime, const bool depthTest) {
	kuScopedCriticalSection lock(DebugListLock());
	if (rb_numDebugPolygons >= MAX_DEBUG_POLYGONS) {
		return;
	}
	// The slot is filled before the count is raised, so it does not belong to the list yet.
	debugPolygon_t& poly = rb_debugPolygons[rb_numDebugPolygons];
	// the points first: a fatal error while growing leaves the list as it was
	CopyWinding(poly.winding, winding);
	poly.rgb = color;
	poly.depthTest = depthTest;
	poly.lifeTime = rb_debugPolygonTime + lifeTime;
	rb_numDebugPolygons++;
}

// Unlike the text list, emptying this one leaves the windings' storage in their slots for the next
// polygons to reuse; RB_ShutdownDebugTools is what clears it.
void RB_ClearDebugPolygons(int time) {
	kuScopedCriticalSection lock(DebugListLock());
	rb_debugPolygonTime = time;
	if (time == 0) {
		rb_numDebugPolygons = 0;
		return;
	}
	rb_numDebugPolygons =
	    KeepAlive(rb_debugPolygons, rb_numDebugPolygons, time, [](debugPolygon_t& to, const debugPolygon_t& poly) {
		    to.rgb = poly.rgb;
		    // Goes through CopyWinding so that the target slot reuses the storage it already has.
		    // If that fails, the entry survives with no points and draws as an empty batch.
		    CopyWinding(to.winding, poly.winding);
		    to.depthTest = poly.depthTest;
		    to.lifeTime = poly.lifeTime;
	    });
}

void RB_ShutdownDebugTools() {
	kuScopedCriticalSection lock(DebugListLock());
	// Covers the slots past the count as well, since an expired polygon's winding can still hold
	// storage there.
	for (debugPolygon_t& poly : rb_debugPolygons) {
		poly.winding.Clear();
	}
}

// ==================== the render world's debug calls

void kuRenderWorldLocal::DebugClearLines(int time) {
	RB_ClearDebugLines(time);
	// Lines and texts age together through this one call; polygons have DebugClearPolygons and a
	// clock of their own.
	RB_ClearDebugText(time);
}

void kuRenderWorldLocal::DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifetime,
                                   const bool depthTest) {
	RB_AddDebugLine(color, start, end, lifetime, depthTest);
}

void kuRenderWorldLocal::DebugBounds(const kuVec4& color, const kuBounds& bounds, const kuVec3& org,
                                     const int lifetime) {
	if (bounds.IsCleared()) {
		return;
	}
	kuVec3 v[8];
	// The x term is a Gray code, so corners 0 to 3 walk round the bottom face: (lo,lo), (hi,lo),
	// (hi,hi), (lo,hi) in x and y. Corners 4 to 7 repeat the walk at the upper z. A plain binary
	// order would make the edge loop below draw diagonals.
	for (int i = 0; i < 8; i++) {
		v[i][0] = org[0] + bounds[(i ^ (i >> 1)) & 1][0];
		v[i][1] = org[1] + bounds[(i >> 1) & 1][1];
		v[i][2] = org[2] + bounds[(i >> 2) & 1][2];
	}
	// One bottom edge, one top edge and one upright per step, twelve lines in all. Each takes its
	// own slot, so a nearly full list can end up holding only part of a box.
	for (int i = 0; i < 4; i++) {
		DebugLine(color, v[i], v[(i + 1) & 3], lifetime);
		DebugLine(color, v[4 + i], v[4 + ((i + 1) & 3)], lifetime);
		DebugLine(color, v[i], v[4 + i], lifetime);
	}
}

void kuRenderWorldLocal::DebugClearPolygons(int time) {
	RB_ClearDebugPolygons(time);
}

void kuRenderWorldLocal::DebugPolygon(const kuVec4& color, const kuWinding& winding, const int lifeTime,
                                      const bool depthTest) {
	RB_AddDebugPolygon(color, winding, lifeTime, depthTest);
}

void kuRenderWorldLocal::DrawTextA(const char* text, const kuVec3& origin, float scale, const kuVec4& color,
                                   const kuMat3& viewAxis, const int align, const int lifetime, bool depthTest) {
	RB_AddDebugText(text, origin, scale, color, viewAxis, align, lifetime, depthTest);
}

float kuRenderWorldLocal::DrawTextLength(const char* text, float scale, int len) {
	return RB_DrawTextLength(text, scale, len);
}

// ==================== stroke text

namespace {

// A glyph row holds the number of points, then the advance width, then the x, y pairs. Characters
// outside the font give null, which callers treat as no strokes and no width. The parameter is
// unsigned so that bytes above 127 do not turn into negative indexes.
const int* Glyph(unsigned char c) {
	if (c < SIMPLEX_FIRST_CHAR || c >= SIMPLEX_FIRST_CHAR + SIMPLEX_CHARS) {
		return nullptr;
	}
	return simplex[c - SIMPLEX_FIRST_CHAR];
}

// Width of the text up to its next newline.
float LineWidth(const char* text, float scale) {
	float width = 0.0f;
	for (; *text != '\0' && *text != '\n'; text++) {
		if (const int* glyph = Glyph((unsigned char)*text)) {
			width += glyph[1] * scale;
		}
	}
	return width;
}

}  // namespace

// Unlike LineWidth this does not stop at a newline, so the widths of several lines add up. A len
// of 0 means the whole string; otherwise at most len characters are measured.
float RB_DrawTextLength(const char* text, float scale, int len) {
	if (text == nullptr || *text == '\0') {
		return 0.0f;
	}
	float width = 0.0f;
	for (int i = 0; text[i] != '\0' && (len == 0 || i < len); i++) {
		if (const int* glyph = Glyph((unsigned char)text[i])) {
			width += glyph[1] * scale;
		}
	}
	return width;
}

// Draws at once with the matrices, depth state and line width in force, and takes no lock. The
// whole text is one GL_LINES batch, so the caller must not have a batch open.
void RB_DrawText(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3& viewAxis,
                 const int align) {
	if (text == nullptr || *text == '\0') {
		return;
	}
	const kuVec3& left = viewAxis[1];
	const kuVec3& up = viewAxis[2];
	qglBegin(GL_LINES);
	qglColor3f(color.x, color.y, color.z);
	// A leading newline starts the text one row below the origin. The first pass of the loop then
	// places that row for i == 0, so the same newline is not counted twice: "\nab" puts ab on row
	// 1, and "ab\ncd" uses rows 0 and 1.
	int line = text[0] == '\n' ? 1 : 0;
	kuVec3 pen = origin;
	for (int i = 0; text[i] != '\0'; i++) {
		if (i == 0 || text[i] == '\n') {
			pen = origin - up * (line * (float)SIMPLEX_LINE_HEIGHT * scale);
			line++;
			if (align != 0) {
				// At a newline the line to measure begins one character further on; at the start
				// of the text it begins right here.
				const char* start = text[i] == '\n' ? text + i + 1 : text + i;
				const float width = LineWidth(start, scale);
				pen += left * (align == 2 ? width : width * 0.5f);
			}
		}
		const int* glyph = Glyph((unsigned char)text[i]);
		if (glyph == nullptr) {
			continue;
		}
		const int* points = glyph + 2;
		// Neighbouring points become separate segments, and a (-1, -1) pair lifts the pen: both
		// the segment reaching it and the one leaving it are skipped. Points A, B, (-1, -1), C, D
		// give the lines AB and CD.
		for (int p = 0; p + 1 < glyph[0]; p++) {
			const int* a = points + p * 2;
			const int* b = a + 2;
			if ((a[0] == -1 && a[1] == -1) || (b[0] == -1 && b[1] == -1)) {
				continue;
			}
			// Glyph x grows to the right, which is against the left axis, hence the minus.
			const kuVec3 from = pen - left * (a[0] * scale) + up * (a[1] * scale);
			const kuVec3 to = pen - left * (b[0] * scale) + up * (b[1] * scale);
			qglVertex3f(from.x, from.y, from.z);
			qglVertex3f(to.x, to.y, to.z);
		}
		pen -= left * (glyph[1] * scale);
	}
	qglEnd();
}

// ==================== shared set-up

namespace {

// No current space: the next surface loads its matrices.
const viewEntity_t* const NO_SPACE = nullptr;

// The rectangle's far edges are inclusive, so 0 to 639 is 640 pixels wide, and it is relative to
// the viewport. Recording it in currentScissor lets the surface set-up skip a scissor that is
// already in force.
void SetViewScissor(const viewDef_t* view) {
	const kuScreenRect& s = view->viewScissor;
	GL_Scissor(view->viewportRect.x1 + s.x1, view->viewportRect.y1 + s.y1, s.x2 - s.x1 + 1, s.y2 - s.y1 + 1);
	backEnd.currentScissor = s;
}

void LoadProjection(const float projection[16]) {
	qglMatrixMode(GL_PROJECTION);
	qglLoadMatrixf(projection);
	// The mode goes back to model-view because LoadModelView and the tools load matrices without
	// choosing a mode first.
	qglMatrixMode(GL_MODELVIEW);
}

// Sets the fixed-function matrix and the programs' clip matrix together, then records the space.
// The surface set-up trusts that record, so code that alters either matrix directly must reset
// currentSpace or call this again.
void LoadModelView(const viewEntity_t* space) {
	qglLoadMatrixf(space->modelToEyeMatrix);
	RB_SetMVP(space->modelToClip);
	backEnd.currentSpace = space;
}

// World space, the view scissor and no texture or program: the immediate-mode batches' set-up.
void SetWorldSpace(const viewDef_t* view) {
	LoadModelView(&view->worldSpaceEntity);
	SetViewScissor(view);
	// Immediate-mode vertices take their colour from qglColor* only while no program is bound and
	// texturing is off.
	RB_UnbindProgram();
	GL_SelectTexture(0);
	globalImages->BindNull();
	qglDisable(GL_TEXTURE_2D);
}

// Texturing back on for the passes after the tools.
void EndFixedFunction() {
	qglEnable(GL_TEXTURE_2D);
}

// Clamps the variable to 1 to 10: a setting of 0 gives 1, and 25 gives 10.
int DebugLineWidth() {
	const int width = r_debugLineWidth.GetInteger();
	return width < 1 ? 1 : (width > 10 ? 10 : width);
}

// Scales v to unit length and returns the length it had: for (3, 4, 0) the squared length is 25,
// inv is 0.2 and the result is 5. A zero vector avoids the division, stays zero and returns 0.
float NormalizeFast(kuVec3& v) {
	const float lengthSq = v * v;
	const float inv = lengthSq <= kuMath::FLT_SMALLEST_NON_DENORMAL ? 1e30f : 1.0f / std::sqrt(lengthSq);
	v *= inv;
	return inv * lengthSq;
}

kuVec3 Normalized(kuVec3 v) {
	NormalizeFast(v);
	return v;
}

// Tangent x normal, negated by the tangent's sign bit.
kuVec3 Bitangent(const kuDrawVert& v) {
	const kuVec3 tangent = Normalized(v.GetTangent());
	const kuVec3 normal = Normalized(v.GetNormal());
	// Not normalised again, so the result is shorter than one unit when tangent and normal are not
	// perpendicular.
	kuVec3 bitangent = tangent.Cross(normal);
	if ((v.tangent[3] & 0x80) != 0) {
		bitangent = -bitangent;
	}
	return bitangent;
}

void Vertex(const kuVec3& v) {
	qglVertex3f(v.x, v.y, v.z);
}

// The surface's geometry when it has vertices to read; null otherwise.
const srfTriangles_t* Geometry(const drawSurf_t* surf) {
	const srfTriangles_t* tri = surf->frontEndTriangles;
	if (tri == nullptr || tri->numVerts == 0 || tri->verts == nullptr || tri->indexes == nullptr) {
		return nullptr;
	}
	return tri;
}

// The index refers to a vertex of the geometry; broken geometry draws nothing rather than reading past it.
bool TriangleInRange(const srfTriangles_t* tri, int firstIndex) {
	// Checks the vertex numbers but not the position in the index list: callers must make sure
	// that firstIndex + 2 is still inside numIndexes.
	for (int k = 0; k < 3; k++) {
		if (tri->indexes[firstIndex + k] >= tri->numVerts) {
			return false;
		}
	}
	return true;
}

// GL matrices are stored column by column and kuRenderMatrix is addressed row first, so the
// translation in elements 12 to 14 lands in out[0][3] to out[2][3].
void ColumnToRow(const float column[16], kuRenderMatrix& out) {
	for (int row = 0; row < 4; row++) {
		for (int col = 0; col < 4; col++) {
			out[row][col] = column[col * 4 + row];
		}
	}
}

// World point into model space: subtract the origin, then project on the three axes. This undoes
// GlobalPoint as long as the axes are perpendicular and of unit length. With unrotated axes and
// the origin at (10, 0, 0), the point (12, 3, 0) becomes (2, 3, 0).
void LocalPoint(const float m[16], const kuVec3& in, kuVec3& out) {
	const kuVec3 d(in.x - m[12], in.y - m[13], in.z - m[14]);
	out.x = d.x * m[0] + d.y * m[1] + d.z * m[2];
	out.y = d.x * m[4] + d.y * m[5] + d.z * m[6];
	out.z = d.x * m[8] + d.y * m[9] + d.z * m[10];
}

// Model point into world space; elements 0 to 11 carry the axes and 12 to 14 the origin.
void GlobalPoint(const float m[16], const kuVec3& in, kuVec3& out) {
	out.x = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
	out.y = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
	out.z = in.x * m[2] + in.y * m[6] + in.z * m[10] + m[14];
}

}  // namespace

// The surface's model-view when its entity changes, its scissor when that changes.
void RB_SimpleSurfaceSetup(const drawSurf_t* surf) {
	const viewDef_t* view = backEnd.viewDef;
	// A surface without an entity keeps the matrices of whatever was set up before it.
	if (surf->entitySpace != nullptr && surf->entitySpace != backEnd.currentSpace) {
		LoadModelView(surf->entitySpace);
	}
	if (r_useScissor.GetBool() && !backEnd.currentScissor.Equals(surf->scissor)) {
		backEnd.currentScissor = surf->scissor;
		GL_Scissor(view->viewportRect.x1 + surf->scissor.x1, view->viewportRect.y1 + surf->scissor.y1,
		           surf->scissor.x2 - surf->scissor.x1 + 1, surf->scissor.y2 - surf->scissor.y1 + 1);
	}
}

namespace {

// Projection with the entity's depth hack, column order.
void HackedProjection(const viewDef_t* view, const viewEntity_t* space, float out[16]) {
	for (int i = 0; i < 16; i++) {
		out[i] = view->projMatrix[i];
	}
	// Elements 2, 6, 10 and 14 make up clip z in column order. Scaling them and leaving w alone
	// squeezes the entity into a quarter of the depth range. This case wins when an entity has
	// both hacks.
	if (space->weaponDepthRange) {
		for (int i : {2, 6, 10, 14}) {
			out[i] *= 0.25f;
		}
	} else if (space->modelDepthScale != 0.0f) {
		// Takes a constant off clip z before the division by w, so the pull towards the viewer
		// fades as distance grows.
		out[14] -= space->modelDepthScale;
	}
}

}  // namespace

// Every surface through the counted draw with the program bound; depth-hacked entities get their projection.
void RB_RenderDrawSurfListWithFunction(drawSurf_t** drawSurfs, int numDrawSurfs) {
	const viewDef_t* view = backEnd.viewDef;
	// Forces the first surface to load its matrices, whatever an earlier tool left recorded.
	backEnd.currentSpace = NO_SPACE;
	for (int i = 0; i < numDrawSurfs; i++) {
		const drawSurf_t* surf = drawSurfs[i];
		const viewEntity_t* space = surf->entitySpace;
		if (space == nullptr) {
			continue;
		}
		// Must test the same two conditions as HackedProjection, or a surface would get a changed
		// projection that is never taken back.
		const bool hacked = space->weaponDepthRange || space->modelDepthScale != 0.0f;
		if (space != backEnd.currentSpace) {
			if (hacked) {
				float projection[16], mvp[16];
				HackedProjection(view, space, projection);
				LoadProjection(projection);
				// The hack has to reach both consumers: the GL stacks for fixed-function drawing
				// and the row-ordered clip matrix for the program.
				R_MatrixMultiply(space->modelToEyeMatrix, projection, mvp);
				kuRenderMatrix clip;
				ColumnToRow(mvp, clip);
				qglLoadMatrixf(space->modelToEyeMatrix);
				RB_SetMVP(clip);
				backEnd.currentSpace = space;
			} else {
				LoadModelView(space);
			}
		}
		if (r_useScissor.GetBool() && !backEnd.currentScissor.Equals(surf->scissor)) {
			backEnd.currentScissor = surf->scissor;
			GL_Scissor(view->viewportRect.x1 + surf->scissor.x1, view->viewportRect.y1 + surf->scissor.y1,
			           surf->scissor.x2 - surf->scissor.x1 + 1, surf->scissor.y2 - surf->scissor.y1 + 1);
		}
		RB_DrawElementsWithCounters(surf);
		// The GL projection is shared, so the plain one returns before the next surface. As a
		// result, neighbouring surfaces of one hacked entity each rebuild their matrices.
		if (hacked) {
			LoadProjection(view->projMatrix);
			backEnd.currentSpace = NO_SPACE;  // the next surface rebuilds its clip matrix
		}
	}
}

// Draws in the current space and colour: two loops for the bottom and top faces, then four
// uprights. It opens its own batches, so none may be open at the call.
void RB_DrawBounds(const kuBounds& bounds) {
	if (bounds.IsCleared()) {
		return;
	}
	const kuVec3& lo = bounds[0];
	const kuVec3& hi = bounds[1];
	for (float z : {lo.z, hi.z}) {
		qglBegin(GL_LINE_LOOP);
		qglVertex3f(lo.x, lo.y, z);
		qglVertex3f(lo.x, hi.y, z);
		qglVertex3f(hi.x, hi.y, z);
		qglVertex3f(hi.x, lo.y, z);
		qglEnd();
	}
	qglBegin(GL_LINES);
	const float corners[4][2] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
	for (const auto& c : corners) {
		qglVertex3f(c[0], c[1], lo.z);
		qglVertex3f(c[0], c[1], hi.z);
	}
	qglEnd();
}

namespace {

// A polygon in front of the eye covering the screen, drawn with the state of the stencil test in force.
void RB_PolygonClear() {
	// The attribute push and pop brackets the raw state changes, so GL_State's record still
	// matches the driver afterwards. Matrices are not part of it and are pushed separately.
	qglPushAttrib(GL_ALL_ATTRIB_BITS);
	qglPushMatrix();
	qglLoadIdentity();
	qglDisable(GL_TEXTURE_2D);
	qglDisable(GL_DEPTH_TEST);
	qglDisable(GL_CULL_FACE);
	qglDisable(GL_SCISSOR_TEST);
	qglBegin(GL_POLYGON);
	// At distance 10, a half width of 20 reaches about 63 degrees to either side of the view
	// direction.
	qglVertex3f(-20, -20, -10);
	qglVertex3f(20, -20, -10);
	qglVertex3f(20, 20, -10);
	qglVertex3f(-20, 20, -10);
	qglEnd();
	qglPopAttrib();
	qglPopMatrix();
}

void DrawInteractionList(const drawSurf_t* list) {
	for (const drawSurf_t* surf = list; surf != nullptr; surf = surf->lightChainNext) {
		RB_SimpleSurfaceSetup(surf);
		RB_DrawElementsWithCounters(surf);
	}
}

// ==================== the tools

void RB_ShowLightCount() {
	// Counts in the stencil buffer how many light interactions touch a pixel, then paints each
	// count in its own colour. Mode 1 counts the surfaces that match the depth buffer, mode 2 adds
	// the hidden ones, and higher modes also print the average over the window.
	const int mode = r_showLightCount.GetInteger();
	if (mode == 0) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	LoadModelView(&view->worldSpaceEntity);
	SetViewScissor(view);
	// Only the stencil is cleared: the depth-equal test below compares with the depths the view
	// has already drawn.
	GL_Clear(false, false, true, 0, 0.0f, 0.0f, 0.0f, 0.0f);
	uint64_t state = GLST_DEPTHMASK | GLST_DEPTHFUNC_EQUAL | GLST_STENCIL_FUNC_ALWAYS | GLST_STENCIL_MAKE_REF(0) |
	                 GLST_STENCIL_MAKE_MASK(255) | GLST_STENCIL_OP_FAIL_KEEP | GLST_STENCIL_OP_PASS_INCR;
	state |= mode >= 2 ? GLST_STENCIL_OP_ZFAIL_INCR : GLST_STENCIL_OP_ZFAIL_KEEP;
	GL_State(state);
	RB_BindImageOnUnit(0, globalImages->defaultImage);
	renderProgManager.BindShader_Color();
	for (const viewLight_t* light = view->lightList; light != nullptr; light = light->next) {
		DrawInteractionList(light->globalLightSurfaces);
		DrawInteractionList(light->localLightSurfaces);
	}
	RB_UnbindProgram();

	// white shows through where six or more lights meet
	GL_Clear(true, false, false, 0, 1.0f, 1.0f, 1.0f, 1.0f);
	const float colors[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
	globalImages->BindNull();
	// Counts 0 to 5 come out black, red, green, blue, cyan and magenta. Each pass covers the
	// screen, and the stencil test lets through just the pixels with that count.
	for (int value = 0; value < 6; value++) {
		GL_State(GLST_DEPTHFUNC_ALWAYS | GLST_STENCIL_FUNC_EQUAL | GLST_STENCIL_MAKE_REF(value) |
		         GLST_STENCIL_MAKE_MASK(255));
		// an always/keep word leaves the stencil test as it was
		qglEnable(GL_STENCIL_TEST);
		qglStencilFunc(GL_EQUAL, value, 255);
		qglColor3f(colors[value][0], colors[value][1], colors[value][2]);
		RB_PolygonClear();
	}
	qglDisable(GL_STENCIL_TEST);
	// The stencil test was switched by raw GL calls that GL_State did not see, so the default
	// state is set again here with the second argument true.
	GL_State(0, true);

	if (mode > 2) {
		const int w = tr.GetWidth(), h = tr.GetHeight();
		std::vector<uint8_t> stencil((size_t)w * h);
		qglReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
		double sum = 0.0;
		for (uint8_t s : stencil) {
			sum += s;
		}
		common->Printf("overdraw: %5.1f\n", stencil.empty() ? 0.0 : sum / (double)stencil.size());
	}
}

// Calls draw with the three vertices of each in-range triangle of every surface that has geometry and that
// keep (when given) passes; one primitive batch per surface, in the surface's own space.
template <typename DrawTriangle>
void DrawSurfaceTriangles(drawSurf_t** drawSurfs, int numDrawSurfs, GLenum primitive, DrawTriangle draw,
                          bool (*keep)(const drawSurf_t*) = nullptr) {
	for (int i = 0; i < numDrawSurfs; i++) {
		const srfTriangles_t* tri = Geometry(drawSurfs[i]);
		if (tri == nullptr || (keep != nullptr && !keep(drawSurfs[i]))) {
			continue;
		}
		// Matrices and scissor may not change inside a batch, so the set-up comes before qglBegin.
		// For the same reason draw may issue nothing but vertices and their attributes.
		RB_SimpleSurfaceSetup(drawSurfs[i]);
		qglBegin(primitive);
		// The bound of j + 2 leaves out an incomplete triangle at the end of the index list.
		for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
			if (!TriangleInRange(tri, j)) {
				continue;
			}
			draw(tri->verts[tri->indexes[j]], tri->verts[tri->indexes[j + 1]], tri->verts[tri->indexes[j + 2]]);
		}
		qglEnd();
	}
}

void RB_ShowTexturePolarity(drawSurf_t** drawSurfs, int numDrawSurfs) {
	if (!r_showTexturePolarity.GetBool()) {
		return;
	}
	GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA);
	const auto drawTriangle = [](const kuDrawVert& a, const kuDrawVert& b, const kuDrawVert& c) {
		const kuVec2 sa = a.GetTexCoord(), sb = b.GetTexCoord(), sc = c.GetTexCoord();
		// Twice the signed area of the triangle in texture space. Corners (0,0), (1,0), (0,1) give
		// +1 and green; swapping the last two gives -1 and red, a mirrored mapping. Close to zero
		// the mapping has collapsed, which shows blue.
		const float d = (sb.x - sa.x) * (sc.y - sa.y) - (sb.y - sa.y) * (sc.x - sa.x);
		if (std::fabs(d) < 0.0001f) {
			qglColor4f(0, 0, 1, 0.5f);
		} else if (d < 0.0f) {
			qglColor4f(1, 0, 0, 0.5f);
		} else {
			qglColor4f(0, 1, 0, 0.5f);
		}
		Vertex(a.xyz);
		Vertex(b.xyz);
		Vertex(c.xyz);
	};
	DrawSurfaceTriangles(drawSurfs, numDrawSurfs, GL_TRIANGLES, drawTriangle);
	GL_State(0);
}

void RB_ShowTangentSpace(drawSurf_t** drawSurfs, int numDrawSurfs) {
	const int mode = r_showTangentSpace.GetInteger();
	if (mode == 0) {
		return;
	}
	GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA);
	const auto drawTriangle = [mode](const kuDrawVert& a, const kuDrawVert& b, const kuDrawVert& c) {
		for (const kuDrawVert* v : {&a, &b, &c}) {
			// Mode 1 shows the tangent, 2 the bitangent and other values the normal.
			const kuVec3 frame = mode == 1 ? v->GetTangent() : (mode == 2 ? Bitangent(*v) : v->GetNormal());
			// Maps -1 to 1 onto the colour range 0 to 1, so a vector along +z shows as (0.5, 0.5,
			// 1).
			qglColor4f(frame.x * 0.5f + 0.5f, frame.y * 0.5f + 0.5f, frame.z * 0.5f + 0.5f, 0.5f);
			Vertex(v->xyz);
		}
	};
	DrawSurfaceTriangles(drawSurfs, numDrawSurfs, GL_TRIANGLES, drawTriangle);
	GL_State(0);
}

void RB_ShowVertexColor(drawSurf_t** drawSurfs, int numDrawSurfs) {
	if (!r_showVertexColor.GetBool()) {
		return;
	}
	GL_State(0);
	const auto drawTriangle = [](const kuDrawVert& a, const kuDrawVert& b, const kuDrawVert& c) {
		for (const kuDrawVert* v : {&a, &b, &c}) {
			qglColor4ubv(v->color);
			Vertex(v->xyz);
		}
	};
	DrawSurfaceTriangles(drawSurfs, numDrawSurfs, GL_TRIANGLES, drawTriangle);
}

void RB_ShowTris(drawSurf_t** drawSurfs, int numDrawSurfs) {
	const int mode = r_showTris.GetInteger();
	if (mode == 0) {
		return;
	}
	// The negative offset pulls the lines towards the viewer, so they do not flicker against the
	// filled surfaces they lie on.
	GL_PolygonOffset(-1.0f, -2.0f);
	uint64_t state = GLST_POLYMODE_LINE | GLST_POLYGON_OFFSET | GLST_DEPTHMASK | GLST_ALPHAMASK;
	switch (mode) {
		case 1:  // visible edges only
			break;
		case 2:
			// Edges behind other surfaces show too; mode 3 adds the faces turned away from the
			// viewer.
			state |= GLST_DEPTHFUNC_ALWAYS;
			break;
		case 3:
			state |= GLST_DEPTHFUNC_ALWAYS;
			GL_Cull(CULL_TWO_SIDED);
			break;
		default:
			// From mode 4 the lines are drawn at 0.4 alpha, so places where many edges overlap
			// look brighter.
			state |= GLST_DEPTHFUNC_ALWAYS | GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA;
			GL_Cull(CULL_TWO_SIDED);
			break;
	}
	GL_State(state);
	renderProgManager.BindShader_Color();
	GL_Color(1.0f, 1.0f, 1.0f, mode >= 4 ? 0.4f : 1.0f);
	RB_RenderDrawSurfListWithFunction(drawSurfs, numDrawSurfs);
	RB_UnbindProgram();
	// The cull mode was changed only for these modes, and the next tool expects front-sided
	// culling.
	if (mode >= 3) {
		GL_Cull(CULL_FRONT_SIDED);
	}
	GL_State(0);
}

void RB_ShowUnsmoothedTangents(drawSurf_t** drawSurfs, int numDrawSurfs) {
	if (!r_showUnsmoothedTangents.GetBool()) {
		return;
	}
	GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA);
	qglColor4f(0, 1, 0, 0.5f);
	const auto drawTriangle = [](const kuDrawVert& a, const kuDrawVert& b, const kuDrawVert& c) {
		Vertex(a.xyz);
		Vertex(b.xyz);
		Vertex(c.xyz);
	};
	// Captures nothing, so it converts to the plain function pointer that DrawSurfaceTriangles
	// takes.
	const auto keep = [](const drawSurf_t* surf) {
		return surf->material != nullptr && surf->material->UseUnsmoothedTangents();
	};
	DrawSurfaceTriangles(drawSurfs, numDrawSurfs, GL_TRIANGLES, drawTriangle, keep);
	GL_State(0);
}

void RB_ShowSurfaceInfo() {
	if (!r_showSurfaceInfo.GetBool() || tr.mainWorld == nullptr || tr.lastPrimaryView == nullptr) {
		return;
	}
	const renderView_s& primary = tr.lastPrimaryView->viewParms;
	// The trace follows the primary view even while another view is being drawn. It starts 16
	// units in front of the eye and runs 1000 units on.
	const kuVec3 start = primary.viewOrigin + primary.viewAxis[0] * 16.0f;
	const kuVec3 end = start + primary.viewAxis[0] * 1000.0f;
	modelTrace_s trace{};
	if (!tr.mainWorld->Trace(trace, start, end, 0.0f, false, false)) {
		return;
	}
	GL_State(GLST_POLYMODE_LINE | GLST_POLYGON_OFFSET | GLST_DEPTHFUNC_ALWAYS);
	qglColor3f(1, 1, 1);
	// the text goes through the world, to be drawn with the debug texts of this frame
	kuRenderWorldLocal* world = static_cast<kuRenderWorldLocal*>(tr.mainWorld);
	const kuMat3& axis = primary.viewAxis;
	const char* modelName =
	    trace.entity != nullptr && trace.entity->hModel != nullptr ? trace.entity->hModel->Name() : "";
	// The model name goes 12 units above the hit in red, and the material name at the hit in blue.
	// With lifetime 0 they last until the next clear at the same or a later time.
	world->DrawTextA(modelName, trace.point + axis[2] * 12.0f, 0.35f, kuVec4(1, 0, 0, 1), axis, 1, 0, false);
	world->DrawTextA(trace.material != nullptr ? trace.material->GetName() : "", trace.point, 0.35f, kuVec4(0, 0, 1, 1),
	                 axis, 1, 0, false);
	GL_State(0);
}

void RB_ShowEdges(drawSurf_t** drawSurfs, int numDrawSurfs) {
	if (!r_showEdges.GetBool()) {
		return;
	}
	GL_State(GLST_DEPTHFUNC_ALWAYS);
	for (int i = 0; i < numDrawSurfs; i++) {
		const srfTriangles_t* tri = Geometry(drawSurfs[i]);
		if (tri == nullptr) {
			continue;
		}
		RB_SimpleSurfaceSetup(drawSurfs[i]);
		const int numTris = tri->numIndexes / 3;
		qglBegin(GL_LINES);
		qglColor3f(1, 1, 0);
		// An edge is shared when some triangle runs along it in the opposite direction. With
		// triangles 0,1,2 and 2,1,3 the edge 1-2 is shared and the other four are drawn in yellow.
		// Vertex numbers are compared, not positions, so duplicated vertices break an edge. The
		// search is quadratic in the number of triangles.
		for (int j = 0; j < numTris * 3; j += 3) {
			for (int k = 0; k < 3; k++) {
				const int a = tri->indexes[j + k];
				const int b = tri->indexes[j + (k + 1) % 3];
				bool shared = false;
				// another triangle running the other way along this edge
				for (int m = 0; m < numTris * 3 && !shared; m += 3) {
					for (int n = 0; n < 3 && !shared; n++) {
						shared = tri->indexes[m + n] == b && tri->indexes[m + (n + 1) % 3] == a;
					}
				}
				if (!shared && a < tri->numVerts && b < tri->numVerts) {
					Vertex(tri->verts[a].xyz);
					Vertex(tri->verts[b].xyz);
				}
			}
		}
		if (tri->silEdges != nullptr) {
			qglColor3f(1, 0, 0);
			for (int e = 0; e < tri->numSilEdges; e++) {
				const silEdge_t& edge = tri->silEdges[e];
				// Real triangles are numbered 0 to numTris - 1, so numTris itself marks a side
				// with no triangle. Those silhouette edges are drawn in red.
				if ((edge.tri1 == numTris || edge.tri2 == numTris) && edge.vert1 < tri->numVerts &&
				    edge.vert2 < tri->numVerts) {
					Vertex(tri->verts[edge.vert1].xyz);
					Vertex(tri->verts[edge.vert2].xyz);
				}
			}
		}
		qglEnd();
	}
	GL_State(0);
}

void RB_ShowNormals(drawSurf_t** drawSurfs, int numDrawSurfs) {
	// The absolute value is the length of the drawn axes; a negative value also switches on the
	// vertex and triangle numbers.
	const float value = r_showNormals.GetFloat();
	if (value == 0.0f) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	globalImages->BindNull();
	GL_State(GLST_POLYMODE_LINE | (r_debugLineDepthTest.GetBool() ? GLST_DEPTHFUNC_LESS : GLST_DEPTHFUNC_ALWAYS));
	const float size = std::fabs(value);
	for (int i = 0; i < numDrawSurfs; i++) {
		const srfTriangles_t* tri = Geometry(drawSurfs[i]);
		if (tri == nullptr) {
			continue;
		}
		RB_SimpleSurfaceSetup(drawSurfs[i]);
		qglBegin(GL_LINES);
		for (int j = 0; j < tri->numVerts; j++) {
			const kuDrawVert& v = tri->verts[j];
			// In colour order: normal blue, tangent red, bitangent green.
			const kuVec3 frame[3] = {Normalized(v.GetNormal()), Normalized(v.GetTangent()), Bitangent(v)};
			const float colors[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
			for (int k = 0; k < 3; k++) {
				qglColor3f(colors[k][0], colors[k][1], colors[k][2]);
				Vertex(v.xyz);
				Vertex(v.xyz + frame[k] * size);
			}
		}
		qglEnd();
	}
	if (value < 0.0f && tr.lastPrimaryView != nullptr) {
		const kuMat3& axis = tr.lastPrimaryView->viewParms.viewAxis;
		// The labels are placed in world space and turned to the viewer, so the entities' matrices
		// must not apply any more. They need a loop of their own because RB_DrawText opens its own
		// batches.
		SetWorldSpace(view);
		for (int i = 0; i < numDrawSurfs; i++) {
			const srfTriangles_t* tri = Geometry(drawSurfs[i]);
			if (tri == nullptr || drawSurfs[i]->entitySpace == nullptr) {
				continue;
			}
			const float* model = drawSurfs[i]->entitySpace->modelMatrix;
			for (int j = 0; j < tri->numVerts; j++) {
				const kuDrawVert& v = tri->verts[j];
				kuVec3 pos;
				// One unit along the tangent and 0.2 along the normal keeps the number clear of
				// the vertex and the surface.
				GlobalPoint(model, v.xyz + Normalized(v.GetTangent()) + Normalized(v.GetNormal()) * 0.2f, pos);
				RB_DrawText(va("%d", j), pos, 0.01f, kuVec4(1, 1, 1, 1), axis, 1);
			}
			for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
				if (!TriangleInRange(tri, j)) {
					continue;
				}
				const kuDrawVert& a = tri->verts[tri->indexes[j]];
				const kuVec3 centroid =
				    (a.xyz + tri->verts[tri->indexes[j + 1]].xyz + tri->verts[tri->indexes[j + 2]].xyz) * (1.0f / 3.0f);
				kuVec3 pos;
				GlobalPoint(model, centroid + Normalized(a.GetNormal()) * 0.2f, pos);
				// Triangle numbers in cyan at the centroid, vertex numbers above in white; j
				// counts indexes, so indexes 6 to 8 belong to triangle 2.
				RB_DrawText(va("%d", j / 3), pos, 0.01f, kuVec4(0, 1, 1, 1), axis, 1);
			}
		}
	}
	GL_State(0);
}

void RB_ShowViewEntitys(const viewEntity_t* entities) {
	const int mode = r_showViewEntitys.GetInteger();
	// Mode 1 draws the boxes, mode 2 adds the printed list and the labels, and mode 3 adds the
	// bounds of the dynamic model.
	if (mode == 0) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	if (mode >= 2) {
		common->Printf("view entities: ");
		for (const viewEntity_t* ent = entities; ent != nullptr; ent = ent->next) {
			if (ent->entityDef != nullptr) {
				// Angle brackets mark the directly visible entities; the boxes below use white for
				// these and blue for the rest.
				common->Printf(ent->entityDef->IsDirectlyVisible() ? "<%i> " : "%i ", ent->entityDef->index);
			}
		}
		common->Printf("\n");
	}
	const kuMat3& axis = (tr.lastPrimaryView != nullptr ? tr.lastPrimaryView : view)->viewParms.viewAxis;
	RB_UnbindProgram();
	globalImages->BindNull();
	GL_State(GLST_POLYMODE_LINE | GLST_DEPTHFUNC_ALWAYS);
	GL_Cull(CULL_TWO_SIDED);
	for (const viewEntity_t* ent = entities; ent != nullptr; ent = ent->next) {
		kuRenderEntityLocal* def = ent->entityDef;
		if (def == nullptr) {
			continue;  // the world's own space
		}
		// The reference bounds are in the entity's own space, so its matrices are loaded before
		// the box is drawn.
		LoadModelView(ent);
		const kuVec4 color = def->IsDirectlyVisible() ? kuVec4(1, 1, 1, 1) : kuVec4(0, 0, 1, 1);
		qglColor3f(color.x, color.y, color.z);
		RB_DrawBounds(def->localReferenceBounds);
		// Cleared bounds have no corner to hang a label on.
		if (mode >= 2 && !def->localReferenceBounds.IsCleared()) {
			kuVec3 corner;
			GlobalPoint(ent->modelMatrix, def->localReferenceBounds[1], corner);
			const char* name = def->parms.hModel != nullptr ? def->parms.hModel->Name() : "";
			// Goes into the debug text list in world space, so the corner was transformed first.
			// RB_ShowDebugText draws it later in the same pass.
			RB_AddDebugText(va("%i:%s", def->index, name), corner, 0.25f, color, axis, 1, 0, false);
		}
		// a def without a model is an error to the front end; the tool only skips it
		if (mode >= 3 && def->parms.hModel != nullptr) {
			const kuRenderModel* dynamic = R_EntityDefDynamicModel(def);
			if (dynamic != nullptr) {
				const kuBounds drawn = dynamic->Bounds();
				// A yellow box appears only where the generated model's bounds differ from the
				// reference bounds.
				if (drawn != def->localReferenceBounds) {
					qglColor3f(1, 1, 0);
					RB_DrawBounds(drawn);
				}
			}
		}
	}
	GL_Cull(CULL_FRONT_SIDED);
	// The last entity's matrices are still loaded; later world-space drawing needs the world's.
	LoadModelView(&view->worldSpaceEntity);
	GL_State(0);
}

void RB_ShowLights() {
	// Each light's index is printed in any mode that is not 0; the filled volume comes with mode 2
	// and its outline with mode 3.
	const int mode = r_showLights.GetInteger();
	if (mode == 0) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	GL_State(0);
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	LoadProjection(identity);
	qglLoadIdentity();
	renderProgManager.BindShader_Color();
	GL_Cull(CULL_TWO_SIDED);
	common->Printf("volumes: ");
	int count = 0;
	for (const viewLight_t* light = view->lightList; light != nullptr; light = light->next, count++) {
		kuRenderMatrix volume;
		// The inverse light projection takes the unit cube to the light's volume in the world, and
		// the world's clip matrix takes that to the screen. One cube therefore serves lights of
		// any shape.
		kuRenderMatrix::Multiply(view->worldSpaceEntity.modelToClip, light->inverseBaseLightProject, volume);
		RB_SetMVP(volume);
		if (mode >= 2) {
			GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLST_DEPTHFUNC_ALWAYS |
			         GLST_DEPTHMASK);
			GL_Color(0.0f, 0.0f, 1.0f, 0.25f);
			RB_DrawElementsWithCounters(&backEnd.unitCubeSurface);
		}
		if (mode >= 3) {
			GL_State(GLST_POLYMODE_LINE | GLST_DEPTHFUNC_ALWAYS | GLST_DEPTHMASK);
			GL_Color(1.0f, 1.0f, 1.0f, 1.0f);
			RB_DrawElementsWithCounters(&backEnd.unitCubeSurface);
		}
		// A light without a def prints as -1 but still counts towards the total.
		common->Printf("%i ", light->lightDef != nullptr ? light->lightDef->index : -1);
	}
	common->Printf(" = %i total\n", count);
	RB_UnbindProgram();
	GL_Cull(CULL_FRONT_SIDED);
	LoadProjection(view->projMatrix);
	qglLoadIdentity();
	// The clip matrix still belongs to the last light's volume, so the next surface must load its
	// own.
	backEnd.currentSpace = NO_SPACE;
	GL_State(0);
}

void RB_ShowTextureVectors(drawSurf_t** drawSurfs, int numDrawSurfs) {
	const float length = r_showTextureVectors.GetFloat();
	if (length == 0.0f) {
		return;
	}
	GL_State(0);
	const auto drawTriangle = [length](const kuDrawVert& a, const kuDrawVert& b, const kuDrawVert& c) {
		const kuVec3 normal = Normalized((a.xyz - b.xyz).Cross(c.xyz - b.xyz));
		// Lifted 0.1 along the normal so the lines do not lie in the surface itself.
		const kuVec3 center = (a.xyz + b.xyz + c.xyz) * (1.0f / 3.0f) + normal * 0.1f;
		const kuVec3 d1 = b.xyz - a.xyz, d2 = c.xyz - a.xyz;
		const kuVec2 st1 = b.GetTexCoord() - a.GetTexCoord(), st2 = c.GetTexCoord() - a.GetTexCoord();
		// Solves for the directions in which s and t grow. With edges (2,0,0) and (0,2,0) and
		// texture steps (1,0) and (0,1) the area is 1, s becomes (1,0,0) and t becomes (0,1,0). At
		// zero area there is no solution and the division below would fail, so the triangle is
		// left out.
		const float area = st1.x * st2.y - st1.y * st2.x;
		if (area == 0.0f) {
			return;
		}
		const float inv = 1.0f / area;
		const kuVec3 s = Normalized((d1 * st2.y - d2 * st1.y) * inv);
		const kuVec3 t = Normalized((d2 * st1.x - d1 * st2.x) * inv);
		qglColor3f(1, 0, 0);
		Vertex(center);
		Vertex(center + s * length);
		qglColor3f(0, 1, 0);
		Vertex(center);
		Vertex(center + t * length);
	};
	DrawSurfaceTriangles(drawSurfs, numDrawSurfs, GL_LINES, drawTriangle);
}

void RB_ShowDominantTris(drawSurf_t** drawSurfs, int numDrawSurfs) {
	if (!r_showDominantTri.GetBool()) {
		return;
	}
	GL_State(GLST_DEPTHFUNC_LESS);
	GL_PolygonOffset(-1.0f, -2.0f);
	qglEnable(GL_POLYGON_OFFSET_LINE);
	globalImages->BindNull();
	for (int i = 0; i < numDrawSurfs; i++) {
		const srfTriangles_t* tri = Geometry(drawSurfs[i]);
		if (tri == nullptr || tri->dominantTris == nullptr) {
			continue;
		}
		RB_SimpleSurfaceSetup(drawSurfs[i]);
		qglColor3f(1, 1, 0);
		qglBegin(GL_LINES);
		// Entry j belongs to vertex j, and its two corners complete that vertex's dominant
		// triangle. The line runs from the vertex to the triangle's centroid.
		for (int j = 0; j < tri->numVerts; j++) {
			const dominantTri_t& dom = tri->dominantTris[j];
			if (dom.corner2 >= tri->numVerts || dom.corner3 >= tri->numVerts) {
				continue;
			}
			const kuVec3& p = tri->verts[j].xyz;
			const kuVec3 mid = (p + tri->verts[dom.corner2].xyz + tri->verts[dom.corner3].xyz) * (1.0f / 3.0f);
			Vertex(p);
			Vertex(mid);
		}
		qglEnd();
	}
	qglDisable(GL_POLYGON_OFFSET_LINE);
}

void RB_ShowPortals() {
	if (!r_showPortals.GetBool()) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	LoadModelView(&view->worldSpaceEntity);
	SetViewScissor(view);
	renderProgManager.BindShader_Color();
	GL_State(GLST_DEPTHFUNC_ALWAYS);
	// The world draws with the program, matrices and scissor set above, so that set-up has to come
	// first.
	if (view->viewWorld != nullptr) {
		view->viewWorld->ShowPortals();
	}
	RB_UnbindProgram();
	GL_State(0);
}

void DrawShadowEdges(const drawSurf_t* list) {
	for (const drawSurf_t* surf = list; surf != nullptr; surf = surf->lightChainNext) {
		const srfTriangles_t* tri = surf->frontEndTriangles;
		kuVertexBuffer vertices;
		// The indexes are read from memory but the shadow vertices live in the vertex cache; a
		// surface missing either is skipped.
		if (tri == nullptr || tri->indexes == nullptr ||
		    !vertexCache.GetVertexBuffer(surf->shadowVertexHandle, &vertices)) {
			continue;
		}
		RB_SimpleSurfaceSetup(surf);
		qglBindBufferARB(GL_ARRAY_BUFFER, (GLuint)vertices.GetAPIObject());
		// The buffer was bound behind the back end's record. Zeroing the record makes the next
		// counted draw bind its own buffer and layout instead of taking this one for it.
		backEnd.glState.currentVertexBuffer = 0;
		backEnd.glState.vertexLayout = 0;
		// generic attribute 0 would stand in for the position array; the next counted draw enables them again
		for (GLuint attrib : {0u, 2u, 3u, 4u, 8u, 9u}) {
			qglDisableVertexAttribArrayARB(attrib);
		}
		qglEnableClientState(GL_VERTEX_ARRAY);
		// Shadow vertices are 16 bytes apart and three floats of each are read. The same 16 turns
		// the buffer size into the vertex count that bounds the indexes below.
		qglVertexPointer(3, GL_FLOAT, 16, (const void*)(uintptr_t)vertices.GetOffset());
		const int numShadowVerts = vertices.GetSize() / 16;
		qglBegin(GL_LINES);
		for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
			const int i0 = tri->indexes[j], i1 = tri->indexes[j + 1], i2 = tri->indexes[j + 2];
			if (i0 >= numShadowVerts || i1 >= numShadowVerts || i2 >= numShadowVerts) {
				continue;
			}
			// a side quad's triangle has one vertex at infinity (odd); its other two run along the silhouette
			const int odd = (i0 & 1) + (i1 & 1) + (i2 & 1);
			// Indexes 4, 7, 6 have one odd member, so the line runs from 4 to 6. Triangles with
			// none, two or three odd indexes add no line.
			if (odd != 1) {
				continue;
			}
			if (i0 & 1) {
				qglArrayElement(i1);
				qglArrayElement(i2);
			} else if (i1 & 1) {
				qglArrayElement(i0);
				qglArrayElement(i2);
			} else {
				qglArrayElement(i0);
				qglArrayElement(i1);
			}
		}
		qglEnd();
		qglDisableClientState(GL_VERTEX_ARRAY);
	}
}

void RB_ShowSilhouette() {
	if (!r_showSilhouette.GetBool()) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	globalImages->BindNull();
	RB_UnbindProgram();
	qglDisable(GL_TEXTURE_2D);
	qglColor3f(0, 0, 0);
	GL_State(GLST_POLYMODE_LINE | GLST_DEPTHFUNC_ALWAYS);
	GL_Cull(CULL_TWO_SIDED);
	renderProgManager.BindShader_Color();
	GL_Color(0.0f, 0.0f, 0.0f, 1.0f);
	// The surfaces go down first as a black wireframe, so the shadow edges added afterwards stand
	// out on top.
	RB_RenderDrawSurfListWithFunction(view->surfaceList, view->surfaceCount);
	RB_UnbindProgram();

	// The surface list leaves the matrices of its last entity or no current space, so world space
	// is loaded afresh.
	LoadModelView(&view->worldSpaceEntity);
	qglColor3f(0.5f, 0, 0);
	// Additive blending with a red of 0.5: an edge crossed twice reaches full red.
	GL_State(GLST_SRCBLEND_ONE | GLST_DSTBLEND_ONE);
	for (const viewLight_t* light = view->lightList; light != nullptr; light = light->next) {
		DrawShadowEdges(light->globalShadowSurfaces);
		DrawShadowEdges(light->localShadowSurfaces);
	}
	GL_State(0);
	qglColor3f(1, 1, 1);
	GL_Cull(CULL_FRONT_SIDED);
}

// Pixels drawn next start at the window's lower left, over everything and untinted; the matrices stay as they were.
void StartWholeWindowPixels() {
	qglPushMatrix();
	qglLoadIdentity();
	qglMatrixMode(GL_PROJECTION);
	qglPushMatrix();
	qglLoadIdentity();
	qglOrtho(0, 1, 0, 1, -1, 1);
	// GL transforms the raster position when it is set, so both stacks can be popped straight
	// afterwards and the position stays.
	qglRasterPos2f(0, 0);
	qglPopMatrix();
	qglMatrixMode(GL_MODELVIEW);
	qglPopMatrix();
	GL_State(GLST_DEPTHFUNC_ALWAYS);
	qglColor3f(1, 1, 1);
	RB_UnbindProgram();
	globalImages->BindNull();
}

void RB_ShowDepthBuffer() {
	if (!r_showDepth.GetBool()) {
		return;
	}
	const int w = tr.GetWidth(), h = tr.GetHeight();
	StartWholeWindowPixels();
	// A float and an RGBA pixel are both four bytes, so this one buffer serves the read and the
	// draw. On a little-endian machine depth 1.0 has the bytes 0, 0, 128, 63 and shows as a mid
	// blue.
	std::vector<float> depth((size_t)w * h, 0.0f);
	qglReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
	// the float bits shown as colours
	qglDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, depth.data());
	GL_State(0);
}

void RB_ShowIntensity() {
	if (!r_showIntensity.GetBool()) {
		return;
	}
	const int w = tr.GetWidth(), h = tr.GetHeight();
	std::vector<uint8_t> colors((size_t)w * h * 4);
	qglReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, colors.data());
	// The brightest of the three channels picks a colour on a ramp from red through green to blue.
	// A value of 1 gives (254, 2, 0), 64 gives (128, 128, 0), 128 gives (0, 254, 0) and 255 gives
	// (0, 0, 254). Alpha is kept.
	for (size_t i = 0; i < colors.size(); i += 4) {
		int m = colors[i];
		m = colors[i + 1] > m ? colors[i + 1] : m;
		m = colors[i + 2] > m ? colors[i + 2] : m;
		if (m < 128) {
			colors[i] = (uint8_t)(2 * (128 - m));
			colors[i + 1] = (uint8_t)(2 * m);
			colors[i + 2] = 0;
		} else {
			colors[i] = 0;
			colors[i + 1] = (uint8_t)(2 * (255 - m));
			colors[i + 2] = (uint8_t)(2 * (m - 128));
		}
	}
	StartWholeWindowPixels();
	qglDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, colors.data());
	GL_State(0);
}

void RB_ShowCenterOfProjection() {
	if (!r_showCenterOfProjection.GetBool()) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	const int w = view->viewScissor.GetWidth();
	const int h = view->viewScissor.GetHeight();
	// Clearing under a scissor 3 pixels wide draws a line without any geometry. The step of 0.125
	// is exact in binary, so the loop does reach 1.0 and gives nine positions in each direction.
	for (float f = 0.0f; f <= 1.0f; f += 0.125f) {
		GL_Scissor((int)(w * f - 1), 0, 3, h);
		GL_Clear(true, false, false, 0, 1.0f, 0.0f, 0.0f, 1.0f);
		GL_Scissor(0, (int)(h * f - 1), w, 3);
		GL_Clear(true, false, false, 0, 1.0f, 0.0f, 0.0f, 1.0f);
	}
	// Painted after the red grid, so the two middle lines end up green. For a width of 640 the
	// upright one covers pixels 319 to 321.
	GL_Scissor((int)(w * 0.5f - 1), 0, 3, h);
	GL_Clear(true, false, false, 0, 0.0f, 1.0f, 0.0f, 1.0f);
	GL_Scissor(0, (int)(h * 0.5f - 1), w, 3);
	GL_Clear(true, false, false, 0, 0.0f, 1.0f, 0.0f, 1.0f);
	GL_Scissor(0, 0, w, h);
}

void RB_ShowLines() {
	const int mode = r_showLines.GetInteger();
	if (mode == 0) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	qglEnable(GL_SCISSOR_TEST);
	const int eye = view->viewParms.stereoEye;
	// Red marks eye 0, green eye 1 and blue any other value, so the lines tell which eye is on
	// screen.
	const float r = eye == 0 ? 1.0f : 0.0f, g = eye == 1 ? 1.0f : 0.0f, b = (eye != 0 && eye != 1) ? 1.0f : 0.0f;
	const int start = mode > 2 ? 1 : 0;
	const int w = tr.GetWidth(), h = tr.GetHeight();
	const bool horizontal = mode == 1 || mode == 3;
	for (int i = start; i < (horizontal ? h : w); i += 2) {
		if (horizontal) {
			GL_Scissor(0, i, w, 1);
		} else {
			GL_Scissor(i, 0, 1, h);
		}
		GL_Clear(true, false, false, 0, r, g, b, 1.0f);
	}
}

void RB_ShowTrace(drawSurf_t** drawSurfs, int numDrawSurfs) {
	const int mode = r_showTrace.GetInteger();
	if (mode == 0) {
		return;
	}
	const viewDef_t* view = backEnd.viewDef;
	// Mode 2 traces with a radius of 5, other modes trace a thin line.
	const float radius = mode == 2 ? 5.0f : 0.0f;
	const kuVec3 start = view->viewParms.viewOrigin;
	const kuVec3 end = start + view->viewParms.viewAxis[0] * 4000.0f;
	RB_BindImageOnUnit(0, globalImages->whiteImage);
	for (int i = 0; i < numDrawSurfs; i++) {
		const drawSurf_t* surf = drawSurfs[i];
		const srfTriangles_t* tri = Geometry(surf);
		if (tri == nullptr || surf->entitySpace == nullptr) {
			continue;
		}
		kuVec3 localStart, localEnd;
		// The triangles and bounds are in model space, so the trace is brought there instead of
		// moving the surface into the world.
		LocalPoint(surf->entitySpace->modelMatrix, start, localStart);
		LocalPoint(surf->entitySpace->modelMatrix, end, localEnd);
		// A cheap rejection before the exact trace: the box grows by the radius so that a near
		// miss which the radius would still touch is kept.
		kuBounds expanded = tri->bounds;
		for (int k = 0; k < 3; k++) {
			expanded[0][k] -= radius;
			expanded[1][k] += radius;
		}
		if (!expanded.LineIntersection(localStart, localEnd)) {
			continue;
		}
		// the surface highlighted, then its bounds
		RB_SimpleSurfaceSetup(surf);
		LoadModelView(surf->entitySpace);
		GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA);
		renderProgManager.BindShader_Color();
		GL_Color(1.0f, 0.0f, 0.0f, 0.25f);
		RB_DrawElementsWithCounters(surf);
		RB_UnbindProgram();
		qglDisable(GL_TEXTURE_2D);
		GL_State(GLST_DEPTHFUNC_ALWAYS);
		// The program above took its colour from GL_Color; with no program bound the lines take
		// theirs from qglColor*.
		qglColor4f(1, 1, 1, 1);
		RB_DrawBounds(tri->bounds);
		if (radius != 0.0f) {
			qglColor4f(0.5f, 0.5f, 1.0f, 1.0f);
			RB_DrawExpandedTriangles(tri, radius, localStart);
		}
		const localTraceHit_t hit = R_LocalTrace(localStart, localEnd, radius, tri);
		// A fraction of 1 means the trace reached its end without touching a triangle. Otherwise a
		// box 2 units wide marks the hit.
		if (hit.fraction < 1.0f) {
			qglColor4f(1, 1, 1, 1);
			RB_DrawBounds(kuBounds(hit.point - kuVec3(1, 1, 1), hit.point + kuVec3(1, 1, 1)));
		}
	}
	GL_State(0);
}

}  // namespace

// Outlines each triangle pushed out by radius in its own plane, with rounded corners. vieworg has
// to be in the same space as the vertices.
void RB_DrawExpandedTriangles(const srfTriangles_t* tri, const float radius, const kuVec3& vieworg) {
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		if (!TriangleInRange(tri, i)) {
			continue;
		}
		const kuVec3 p[3] = {tri->verts[tri->indexes[i]].xyz, tri->verts[tri->indexes[i + 1]].xyz,
		                     tri->verts[tri->indexes[i + 2]].xyz};
		const kuVec3 d[3] = {p[0] - p[1], p[1] - p[2], p[2] - p[0]};
		const kuVec3 n = d[0].Cross(d[1]);
		// Skips triangles whose normal n points to the side vieworg is on, leaving one facing.
		if (n * p[0] < n * vieworg) {
			continue;
		}
		kuVec3 dir[3];
		for (int j = 0; j < 3; j++) {
			// In the plane, perpendicular to the edge and pointing outwards: for corners (0,0),
			// (1,0), (0,1) the first edge gives (0,-1), away from the third corner.
			dir[j] = Normalized(n.Cross(d[j]));
		}
		qglBegin(GL_LINE_LOOP);
		for (int j = 0; j < 3; j++) {
			const int k = (j + 1) % 3;
			const kuVec3 mid = Normalized(dir[j] + dir[k]);
			// Edges j and k meet at corner p[k]. Five directions turn from one edge's outward
			// direction to the other's, so three corners give a loop of fifteen points.
			const kuVec3 steps[5] = {dir[j], Normalized(dir[j] + mid), mid, Normalized(mid + dir[k]), dir[k]};
			for (const kuVec3& e : steps) {
				Vertex(p[k] + e * radius);
			}
		}
		qglEnd();
	}
}

// ==================== debug lists drawn

namespace {

void DebugDrawSetup() {
	const viewDef_t* view = backEnd.viewDef;
	// Set explicitly because LoadModelView loads into whichever matrix stack is selected.
	qglMatrixMode(GL_MODELVIEW);
	SetWorldSpace(view);
}

}  // namespace

void RB_ShowDebugLines() {
	// Held until the drawing is done, so the list cannot change between the two passes; callers of
	// the add and clear functions wait that long.
	kuScopedCriticalSection lock(DebugListLock());
	if (rb_numDebugLines == 0 || backEnd.viewDef == nullptr) {
		return;
	}
	DebugDrawSetup();
	qglLineWidth((float)DebugLineWidth());
	const bool depthTestAll = r_debugLineDepthTest.GetBool();
	// Depth state cannot change inside a batch, so there are two passes: first the lines that
	// ignore depth, then the tested ones. With r_debugLineDepthTest set, both passes are tested.
	GL_State(GLST_POLYMODE_LINE | (depthTestAll ? GLST_DEPTHFUNC_LESS : GLST_DEPTHFUNC_ALWAYS));
	qglBegin(GL_LINES);
	for (int i = 0; i < rb_numDebugLines; i++) {
		const debugLine_t& line = rb_debugLines[i];
		if (!line.depthTest) {
			qglColor3f(line.rgb.x, line.rgb.y, line.rgb.z);
			Vertex(line.start);
			Vertex(line.end);
		}
	}
	qglEnd();
	// With depthTestAll the first pass already used this state.
	if (!depthTestAll) {
		GL_State(GLST_POLYMODE_LINE | GLST_DEPTHFUNC_LESS);
	}
	qglBegin(GL_LINES);
	for (int i = 0; i < rb_numDebugLines; i++) {
		const debugLine_t& line = rb_debugLines[i];
		if (line.depthTest) {
			qglColor4fv(line.rgb.ToFloatPtr());
			Vertex(line.start);
			Vertex(line.end);
		}
	}
	qglEnd();
	qglLineWidth(1);
	GL_State(0);
	EndFixedFunction();
}

void RB_ShowDebugText() {
	kuScopedCriticalSection lock(DebugListLock());
	if (rb_numDebugText == 0 || backEnd.viewDef == nullptr) {
		return;
	}
	DebugDrawSetup();
	qglLineWidth((float)DebugLineWidth());
	const bool depthTestAll = r_debugLineDepthTest.GetBool();
	GL_State(GLST_POLYMODE_LINE | (depthTestAll ? GLST_DEPTHFUNC_LESS : GLST_DEPTHFUNC_ALWAYS));
	// Two passes for the same reason as with the lines; here RB_DrawText opens a batch of its own
	// for each text.
	for (int i = 0; i < rb_numDebugText; i++) {
		const debugText_t& t = rb_debugText[i];
		if (!t.depthTest) {
			RB_DrawText(t.text.c_str(), t.origin, t.scale, t.color, t.viewAxis, t.align);
		}
	}
	if (!depthTestAll) {
		GL_State(GLST_POLYMODE_LINE | GLST_DEPTHFUNC_LESS);
	}
	for (int i = 0; i < rb_numDebugText; i++) {
		const debugText_t& t = rb_debugText[i];
		if (t.depthTest) {
			RB_DrawText(t.text.c_str(), t.origin, t.scale, t.color, t.viewAxis, t.align);
		}
	}
	qglLineWidth(1);
	GL_State(0);
	EndFixedFunction();
}

void RB_ShowDebugPolygons() {
	kuScopedCriticalSection lock(DebugListLock());
	if (rb_numDebugPolygons == 0 || backEnd.viewDef == nullptr) {
		return;
	}
	DebugDrawSetup();
	const bool filled = r_debugPolygonFilled.GetBool();
	// Pulls the polygons towards the viewer, so one laid exactly on a wall still passes the depth
	// test.
	GL_PolygonOffset(-1.0f, -2.0f);
	if (filled) {
		GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLST_DEPTHMASK | GLST_POLYGON_OFFSET);
	} else {
		GL_State(GLST_POLYMODE_LINE | GLST_POLYGON_OFFSET);
	}
	// every polygon is depth tested, whatever its flag says
	for (int i = 0; i < rb_numDebugPolygons; i++) {
		const debugPolygon_t& poly = rb_debugPolygons[i];
		qglColor4fv(poly.rgb.ToFloatPtr());
		qglBegin(GL_POLYGON);
		for (int j = 0; j < poly.winding.GetNumPoints(); j++) {
			const kuVec5& p = poly.winding[j];
			qglVertex3f(p.x, p.y, p.z);
		}
		qglEnd();
	}
	GL_State(0);
	// The offset is switched off by a raw call for the mode that was used, which is why the state
	// is set once more below with its second argument true.
	qglDisable(filled ? GL_POLYGON_OFFSET_FILL : GL_POLYGON_OFFSET_LINE);
	GL_State(0, true);
	EndFixedFunction();
}

// ==================== the sequence

void RB_RenderDebugTools(drawSurf_t** drawSurfs, int numDrawSurfs) {
	const viewDef_t* view = backEnd.viewDef;
	if (view == nullptr) {
		return;
	}
	// A view with no entities or only a gui has no surfaces for the other tools, so just the test
	// image and the line pattern run. This returns before the log blocks are opened, so they stay
	// paired.
	if (view->entityList == nullptr || view->guiOnly) {
		RB_TestImage();
		RB_ShowLines();
		return;
	}
	renderLog.OpenMainBlock(MRB_DRAW_DEBUG_TOOLS);
	renderLog.OpenBlock("RB_RenderDebugTools");
	renderLog.Printf("---------- RB_RenderDebugTools ----------\n");

	GL_State(0);
	SetViewScissor(view);
	// the fixed-function stacks carry the view for the immediate-mode batches
	LoadProjection(view->projMatrix);
	LoadModelView(&view->worldSpaceEntity);
	RB_UnbindProgram();
	qglDisable(GL_TEXTURE_2D);

	// Runs first because it clears the colour buffer and repaints the screen; any overlay drawn
	// earlier would be lost.
	RB_ShowLightCount();
	RB_ShowTexturePolarity(drawSurfs, numDrawSurfs);
	RB_ShowTangentSpace(drawSurfs, numDrawSurfs);
	RB_ShowVertexColor(drawSurfs, numDrawSurfs);
	RB_ShowTris(drawSurfs, numDrawSurfs);
	RB_ShowUnsmoothedTangents(drawSurfs, numDrawSurfs);
	RB_ShowSurfaceInfo();
	RB_ShowEdges(drawSurfs, numDrawSurfs);
	RB_ShowNormals(drawSurfs, numDrawSurfs);
	RB_ShowViewEntitys(view->entityList);
	RB_ShowLights();
	// RB_ShowLights leaves an identity model-view and no current space.
	LoadModelView(&view->worldSpaceEntity);
	RB_ShowTextureVectors(drawSurfs, numDrawSurfs);
	RB_ShowDominantTris(drawSurfs, numDrawSurfs);
	if (r_testGamma.GetInteger() > 0) {
		RB_TestGamma();
	}
	if (r_testGammaBias.GetInteger() > 0) {
		RB_TestGammaBias();
	}
	RB_TestImage();
	// the test image loads matrices of its own
	LoadProjection(view->projMatrix);
	LoadModelView(&view->worldSpaceEntity);
	RB_UnbindProgram();
	qglDisable(GL_TEXTURE_2D);
	RB_ShowPortals();
	RB_ShowSilhouette();
	// This and the intensity view replace the whole picture, so the tools after them remain
	// visible on top and those before them do not.
	RB_ShowDepthBuffer();
	RB_ShowIntensity();
	RB_ShowCenterOfProjection();
	RB_ShowLines();
	RB_ShowDebugLines();
	// Comes after RB_ShowSurfaceInfo and RB_ShowViewEntitys, so the texts they queued appear in
	// this same view.
	RB_ShowDebugText();
	RB_ShowDebugPolygons();
	RB_ShowTrace(drawSurfs, numDrawSurfs);

	RB_UnbindProgram();
	qglEnable(GL_TEXTURE_2D);
	// The tools change GL by raw calls as well, so the pass ends by setting texturing and the
	// default state again for whatever draws next.
	GL_State(0, true);
	renderLog.CloseBlock();
	renderLog.CloseMainBlock();
}

// ==================== overdraw

void RB_ShowOverdraw() {
	const int mode = r_showOverDraw.GetInteger();
	// The back end sees the view as const; the cast is there because the surface list and the
	// light chains are replaced here.
	viewDef_t* view = const_cast<viewDef_t*>(backEnd.viewDef);
	if (mode == 0 || view == nullptr) {
		return;
	}
	const kuMaterial* material = declManager->FindMaterial("textures/common/overdrawtest", false);
	// Returns before anything is changed, so without the material the view draws as usual.
	if (material == nullptr) {
		return;
	}
	// A first walk just to size the array; the second walk below must follow the same chains or
	// the counts would not match.
	int interactions = 0;
	for (const viewLight_t* light = view->lightList; light != nullptr; light = light->next) {
		for (const drawSurf_t* s = light->localLightSurfaces; s != nullptr; s = s->lightChainNext) {
			interactions++;
		}
		for (const drawSurf_t* s = light->globalLightSurfaces; s != nullptr; s = s->lightChainNext) {
			interactions++;
		}
	}
	const int numSurfs = view->surfaceCount;
	// Frame memory, so nothing here frees it. It is laid out as the view's own surfaces first,
	// then the light interactions.
	drawSurf_t** list = static_cast<drawSurf_t**>(
	    R_FrameAlloc((int)sizeof(drawSurf_t*) * (numSurfs + interactions), FRAME_KIND_SURFACE_POINTERS));
	for (int i = 0; i < numSurfs; i++) {
		list[i] = view->surfaceList[i];
		// The surfaces themselves are changed, not copies, and one without a material stays that
		// way.
		if (list[i]->material != nullptr) {
			list[i]->material = material;
		}
	}
	int n = numSurfs;
	for (viewLight_t* light = view->lightList; light != nullptr; light = light->next) {
		for (const drawSurf_t* chains : {light->localLightSurfaces, light->globalLightSurfaces}) {
			for (const drawSurf_t* s = chains; s != nullptr; s = s->lightChainNext) {
				drawSurf_t* surf = const_cast<drawSurf_t*>(s);
				surf->material = material;
				list[n++] = surf;
			}
		}
		// no lighting is drawn
		light->localLightSurfaces = nullptr;
		light->globalLightSurfaces = nullptr;
	}
	// With 100 surfaces and 40 interactions, mode 1 draws entries 0 to 99, mode 2 the 40 from
	// entry 100 on, and other modes all 140.
	switch (mode) {
		case 1:
			view->surfaceList = list;
			view->surfaceCount = numSurfs;
			break;
		case 2:
			view->surfaceList = list + numSurfs;
			view->surfaceCount = interactions;
			break;
		default:
			view->surfaceList = list;
			view->surfaceCount = numSurfs + interactions;
			break;
	}
}
