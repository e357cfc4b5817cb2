// The device context: clipping, transforms, pictures, rectangles and text layout in the 640 x 480
// virtual screen.

#include "ui/DeviceContext.h"

#include <cmath>
#include <cstring>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "renderer/Font.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"

// Turns drawing calls into renderer quads and triangles. A call sets the renderer's colour, cuts
// its rectangle and texture coordinates with ClippedCoords, then goes out as a stretched picture
// or, under a transform, as a winding cut to the screen. The optimized context holds the running
// intersection of its clip rectangles as four edges and writes glyph vertices itself when there is
// no transform or text cursor. Wrapped text goes through LayOut, which can record each line so
// that later calls repaint or partly remeasure it. Init must run before drawing, since it sets the
// scale, materials, font and colours used here.
kuDeviceContext* dc = nullptr;

// These shared colours get their values in Init, so code that reads them earlier does not see the
// values set there.
kuVec4 kuDeviceContext::colorPurple;
kuVec4 kuDeviceContext::colorOrange;
kuVec4 kuDeviceContext::colorYellow;
kuVec4 kuDeviceContext::colorGreen;
kuVec4 kuDeviceContext::colorBlue;
kuVec4 kuDeviceContext::colorRed;
kuVec4 kuDeviceContext::colorWhite;
kuVec4 kuDeviceContext::colorBlack;
kuVec4 kuDeviceContext::colorNone;

namespace {

// The optimized context intersects its first clip rectangle with this one, so nothing pushed there
// can reach past the virtual screen.
const kuRectangle baseScreenRect(0, 0, 640, 480);
// Two triangles, 3-0-2 and 2-0-1, over corners stored top left, top right, bottom right, bottom
// left. PaintUntransformed must fill its vertices in that order.
const uint16_t quadPicIndexes[6] = {3, 0, 2, 2, 0, 1};

// Gives null when there is no declaration manager. With guiSort the sort order is changed on the
// material that the manager returned.
const kuMaterial* GuiMaterial(const char* name, bool guiSort) {
	if (declManager == nullptr) {
		return nullptr;
	}
	const kuMaterial* mat = declManager->FindMaterial(name);
	if (mat != nullptr && guiSort) {
		mat->SetSort(SORT_GUI);
	}
	return mat;
}

// The colour's four bytes are copied as they lie in memory, so the caller must pass a value
// already packed in vertex byte order, as GetColor and PackColor give it.
void SetVert(kuDrawVert& v, float x, float y, float z, float s, float t, uint32_t color) {
	v.xyz.Set(x, y, z);
	v.SetTexCoord(s, t);
	v.normal[0] = 128;
	v.normal[1] = 128;
	v.normal[2] = 255;
	v.normal[3] = 0;
	v.tangent[0] = 255;
	v.tangent[1] = 128;
	v.tangent[2] = 128;
	v.tangent[3] = 255;
	memcpy(v.color, &color, 4);
	v.color2[0] = v.color2[1] = v.color2[2] = v.color2[3] = 0x80;
}

// The escape's colour: "^0" is the text's own, any other code the table's with the text's alpha.
kuVec4 EscapeColor(uint32_t code, const kuVec4& color) {
	if (code == '0') {
		return color;
	}
	const kuVec4& c = *kuStr::ColorForIndex((int)code);
	return kuVec4(c.x, c.y, c.z, color.w);
}

// A null result means there is no room or no GUI model, and the caller must then skip writing
// vertices.
kuDrawVert* AllocFromGuiModel(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material) {
	return tr_guiModel != nullptr ? tr_guiModel->AllocTris(numVerts, indexes, numIndexes, material, 0, STEREODEPTH_NONE)
	                              : nullptr;
}

}  // namespace

// PaintUntransformed gets its glyph vertices through this pointer, so another allocator can be put
// in place. It may return null: that glyph is skipped and the pen still advances.
kuDeviceContextOptimized::allocGlyphTris_t kuDeviceContextOptimized::allocGlyphTris = AllocFromGuiModel;

// ----- lifecycle -----

kuDeviceContext::kuDeviceContext() {
	clipStack.SetGranularity(16);
	transformAxis.Identity();
}

// Can run without a declaration manager or a renderer: materials and font then stay null, and the
// measuring methods answer 0 for a null font. The clip stack is not touched here; Shutdown is what
// empties it.
void kuDeviceContext::Init() {
	scaleX = scaleY = 1;
	offsetX = offsetY = 0;
	whiteMaterial = GuiMaterial("guis/assets/white.tga", true);
	currentFont = renderSystem != nullptr ? renderSystem->RegisterFont(DEFAULT_FONT) : nullptr;
	colorPurple = kuVec4(1, 0, 1, 1);
	colorOrange = kuVec4(1, 1, 0, 1);
	colorYellow = kuVec4(0, 1, 1, 1);
	colorGreen = kuVec4(0, 1, 0, 1);
	colorBlue = kuVec4(0, 0, 1, 1);
	colorRed = kuVec4(1, 0, 0, 1);
	colorWhite = kuVec4(1, 1, 1, 1);
	colorBlack = kuVec4(0, 0, 0, 1);
	colorNone = kuVec4(0, 0, 0, 0);
	static const char* const cursors[CURSOR_COUNT] = {
	    "ui/assets/guicursor_arrow.tga",  "ui/assets/guicursor_hand.tga",   "ui/assets/guicursor_hand_a.tga",
	    "ui/assets/guicursor_hand_b.tga", "ui/assets/guicursor_hand_x.tga", "ui/assets/guicursor_hand_y.tga"};
	for (int i = 0; i < CURSOR_COUNT; i++) {
		// The first two pictures, arrow and hand, get the GUI sort order; the joystick hands keep
		// the order their materials already have.
		cursorMaterials[i] = GuiMaterial(cursors[i], i < 2);
	}
	static const char* const bars[SCROLLBAR_COUNT] = {"ui/assets/scrollbarh.tga",      "ui/assets/scrollbarv.tga",
	                                                  "ui/assets/scrollbar_thumb.tga", "ui/assets/scrollbar_right.tga",
	                                                  "ui/assets/scrollbar_left.tga",  "ui/assets/scrollbar_up.tga",
	                                                  "ui/assets/scrollbar_down.tga"};
	for (int i = 0; i < SCROLLBAR_COUNT; i++) {
		scrollBarMaterials[i] = GuiMaterial(bars[i], true);
	}
	clippingOn = true;
	overstrike = true;
	cursorKind = CURSOR_ARROW;
	transformAxis.Identity();
	transformIsIdentity = true;
	transformOrigin = kuVec3(0, 0, 0);
	ready = true;
}

void kuDeviceContext::Shutdown() {
	clipStack.Clear();
	ready = false;
}

// ----- transform and size -----

void kuDeviceContext::SetTransformInfo(const kuVec3& origin, const kuMat3& axis) {
	transformOrigin = origin;
	transformAxis = axis;
	// Only the axis decides. With an identity axis Transform computes p - origin + origin, so
	// whatever the origin is, points stay put and the short drawing path can be used.
	transformIsIdentity = true;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (fabsf(axis[i][j] - mat3_identity[i][j]) > 1e-6f) {
				transformIsIdentity = false;
			}
		}
	}
}

// Sets how many virtual units one unit of the given size covers: 1280 x 960 gives a scale of 0.5,
// so x = 200 is sent as 100 plus the offset. Neither size may be zero, as both are divisors.
void kuDeviceContext::SetSize(float width, float height) {
	scaleX = 640.0f / width;
	scaleY = 480.0f / height;
}

// Rotates about transformOrigin, with the axis rows as the images of the x, y and z directions.
// With origin (320, 240, 0) and rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), the point (330, 240, 0)
// becomes (320, 250, 0).
kuVec3 kuDeviceContext::Transform(const kuVec3& p) const {
	const kuVec3 d = p - transformOrigin;
	const kuMat3& m = transformAxis;
	return kuVec3(d.x * m[0].x + d.y * m[1].x + d.z * m[2].x, d.x * m[0].y + d.y * m[1].y + d.z * m[2].y,
	              d.x * m[0].z + d.y * m[1].z + d.z * m[2].z) +
	       transformOrigin;
}

// ----- clipping -----

bool kuDeviceContext::ClippedCoords(float* x, float* y, float* w, float* h, float* s1, float* t1, float* s2,
                                    float* t2) {
	// With clipping off or nothing pushed the size is not looked at, so even an empty rectangle is
	// reported as drawable.
	if (!clippingOn || clipStack.Num() == 0) {
		return false;
	}
	// the bottom entry is the whole screen and clips nothing
	for (int i = clipStack.Num() - 1; i >= 1; i--) {
		// Rectangles are pushed here without being intersected, so each one has to be applied in
		// turn, from the newest down.
		const kuRectangle& r = clipStack[i];
		// Stops once nothing is left. This also keeps the texture step below from dividing by a
		// zero width or height.
		if (*w <= 0 || *h <= 0) {
			break;
		}
		const float ox = *x, oy = *y, ow = *w, oh = *h;
		// With x = 10, w = 50 and a clip from 20 to 120, x becomes 20 and w becomes 40.
		if (*x < r.x) {
			*w -= r.x - *x;
			*x = r.x;
		} else if (*x > r.x + r.w) {
			*x = *y = *w = *h = 0;
		}
		if (*y < r.y) {
			*h -= r.y - *y;
			*y = r.y;
		} else if (*y > r.y + r.h) {
			*x = *y = *w = *h = 0;
		}
		if (*w > r.w || *x + *w > r.x + r.w) {
			*w = r.Right() - *x;
		}
		if (*h > r.h || *y + *h > r.y + r.h) {
			*h = r.Bottom() - *y;
		}
		// The texture range shrinks by the same share as the rectangle. In the case of x = 10, w =
		// 50 cut to x = 20, w = 40, the shares are 0.2 and 1, so s from 0 to 1 becomes 0.2 to 1.
		// Without this a cut picture would be squeezed instead of cropped.
		if (s1 != nullptr && s2 != nullptr && t1 != nullptr && t2 != nullptr) {
			const float a = (*x - ox) / ow, b = (*x + *w - ox) / ow;
			const float ns1 = *s1 + (*s2 - *s1) * a, ns2 = *s1 + (*s2 - *s1) * b;
			const float c = (*y - oy) / oh, d = (*y + *h - oy) / oh;
			const float nt1 = *t1 + (*t2 - *t1) * c, nt2 = *t1 + (*t2 - *t1) * d;
			*s1 = ns1, *s2 = ns2, *t1 = nt1, *t2 = nt2;
		}
	}
	// a rectangle wholly left of or above the clip ends with a negative size: nothing is left of it
	return *w <= 0 || *h <= 0;
}

// Stored as given. The first rectangle pushed is the one ClippedCoords never tests, so clipping
// starts with the second.
void kuDeviceContext::PushClipRect(kuRectangle r) {
	clipStack.Append(r);
}

void kuDeviceContext::PopClipRect() {
	if (clipStack.Num() > 0) {
		clipStack.RemoveIndex(clipStack.Num() - 1);
	}
}

// The stack stays as it is, so turning clipping back on restores the same rectangles.
void kuDeviceContext::EnableClipping(bool b) {
	clippingOn = b;
}

// One test against the four edges replaces the walk over the stack, because PushClipRect has
// already intersected the rectangles. When this returns true the coordinates may be half changed,
// so the caller must not use them.
bool kuDeviceContextOptimized::ClippedCoords(float* x, float* y, float* w, float* h, float* s1, float* t1, float* s2,
                                             float* t2) {
	const float L = clipLeft, R = clipRight, T = clipTop, B = clipBottom;
	const float ox = *x, oy = *y, ow = *w, oh = *h;
	if (ox >= L && oy >= T) {
		// The common case, wholly inside, returns with the rectangle and texture coordinates
		// untouched.
		if (ox + ow <= R && oy + oh <= B) {
			return false;
		}
		if (ox > R || oy > B) {
			return true;
		}
	}
	if (ox < L) {
		*w = ow - (L - ox);
		*x = L;
		if (oy < T) {
			*h -= T - oy;
			*y = T;
		} else if (oy > B) {
			return true;
		}
	} else if (oy < T) {
		if (ox > R) {
			return true;
		}
		*h = oh - (T - oy);
		*y = T;
	}
	if (*x + *w > R) {
		*w = R - *x;
	}
	if (*y + *h > B) {
		*h = B - *y;
	}
	if (*w <= 0 || *h <= 0) {
		return true;
	}
	// Testing s1 alone means the four texture pointers must be given together or not at all. The
	// steps above only shrink the size, so a positive remainder proves that ow and oh are positive
	// divisors.
	if (s1 != nullptr) {
		const float a = (*x - ox) / ow, b = (*x + *w - ox) / ow;
		const float ns1 = *s1 + (*s2 - *s1) * a, ns2 = *s1 + (*s2 - *s1) * b;
		const float c = (*y - oy) / oh, d = (*y + *h - oy) / oh;
		const float nt1 = *t1 + (*t2 - *t1) * c, nt2 = *t1 + (*t2 - *t1) * d;
		*s1 = ns1, *s2 = ns2, *t1 = nt1, *t2 = nt2;
	}
	return false;
}

// Pushes the overlap of r with the current top, so the top entry alone describes the clip. Over a
// bare screen, (600, 10, 100, 50) is stored as (600, 10, 40, 50). Rectangles that do not meet give
// a negative size, which puts the right edge left of the left one or the bottom above the top.
void kuDeviceContextOptimized::PushClipRect(kuRectangle r) {
	kuRectangle t = clipStack.Num() > 0 ? clipStack[clipStack.Num() - 1] : baseScreenRect;
	if (t.x < r.x) {
		t.w -= r.x - t.x;
		t.x = r.x;
	}
	if (t.y < r.y) {
		t.h -= r.y - t.y;
		t.y = r.y;
	}
	if (t.x + t.w > r.x + r.w) {
		t.w = r.x + r.w - t.x;
	}
	if (t.y + t.h > r.y + r.h) {
		t.h = r.y + r.h - t.y;
	}
	clipStack.Append(t);
	clipLeft = t.x;
	clipRight = t.x + t.w;
	clipTop = t.y;
	clipBottom = t.y + t.h;
}

void kuDeviceContextOptimized::PopClipRect() {
	if (clipStack.Num() > 0) {
		clipStack.RemoveIndex(clipStack.Num() - 1);
	}
	// The edges are a copy of the top entry and must be reloaded after each pop; an empty stack
	// means the whole virtual screen.
	if (clipStack.Num() > 0) {
		const kuRectangle& t = clipStack[clipStack.Num() - 1];
		clipLeft = t.x;
		clipRight = t.x + t.w;
		clipTop = t.y;
		clipBottom = t.y + t.h;
	} else {
		clipLeft = 0;
		clipRight = 640;
		clipTop = 0;
		clipBottom = 480;
	}
}

void kuDeviceContextOptimized::EnableClipping(bool b) {
	// Turning clipping on pushes an entry and turning it off pops one, so a repeated call must do
	// nothing or the stack would lose its balance.
	if (b == clippingOn) {
		return;
	}
	clippingOn = b;
	if (b) {
		PushClipRect(baseScreenRect);
		clipLeft = -640;
		clipRight = 1280;
		clipTop = -480;
		clipBottom = 960;
	} else {
		PopClipRect();
	}
}

// ----- pictures -----

void kuDeviceContext::BuildQuad(kuWinding& win, float x, float y, float w, float h, float s1, float t1, float s2,
                                float t2) {
	// Corners run top left, top right, bottom right, bottom left. Only the positions are
	// transformed; the texture coordinates stay with their corners.
	win.Clear();
	win.AddPoint(kuVec5(kuVec3(x, y, 0), kuVec2(s1, t1)));
	win.AddPoint(kuVec5(kuVec3(x + w, y, 0), kuVec2(s2, t1)));
	win.AddPoint(kuVec5(kuVec3(x + w, y + h, 0), kuVec2(s2, t2)));
	win.AddPoint(kuVec5(kuVec3(x, y + h, 0), kuVec2(s1, t2)));
	for (int i = 0; i < win.GetNumPoints(); i++) {
		const kuVec3 p = Transform(kuVec3(win[i].x, win[i].y, win[i].z));
		win[i].x = p.x;
		win[i].y = p.y;
		win[i].z = p.z;
	}
}

void kuDeviceContext::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                     const kuMaterial* mat) {
	// The renderer's stretched picture is an upright rectangle, so it serves only while the axis
	// is the identity. Otherwise the four corners are moved one by one and drawn as a winding.
	if (transformIsIdentity) {
		renderSystem->DrawStretchPic(x * scaleX + offsetX, y * scaleY + offsetY, w * scaleX, h * scaleY, s1, t1, s2, t2,
		                             mat);
		return;
	}
	kuFixedWinding win;
	BuildQuad(win, x, y, w, h, s1, t1, s2, t2);
	DrawWinding(win, mat);
}

void kuDeviceContext::DrawStretchPicRotated(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                            const kuMaterial* mat, float angle) {
	kuFixedWinding win;
	BuildQuad(win, x, y, w, h, s1, t1, s2, t2);
	// The angle is in radians and, with y growing downwards, turns clockwise. For a 10 x 10
	// picture at (0, 0) and a quarter turn, the top left corner has dx = dy = -5 and lands at (10,
	// 0), the old top right.
	const float cx = x + w * 0.5f, cy = y + h * 0.5f;
	const float c = cosf(angle), s = sinf(angle);
	for (int i = 0; i < win.GetNumPoints(); i++) {
		const float dx = win[i].x - cx, dy = win[i].y - cy;
		win[i].x = cx + c * dx - s * dy;
		win[i].y = cy + s * dx + c * dy;
	}
	DrawWinding(win, mat);
}

void kuDeviceContext::DrawWinding(kuWinding& w, const kuMaterial* mat) {
	// The planes face inwards and keep 0 <= x <= 640 and 0 <= y <= 480. They work in virtual
	// coordinates, so this cut has to come before the scale and offset are applied.
	static const kuPlane screenPlanes[4] = {kuPlane(1, 0, 0, 0), kuPlane(-1, 0, 0, 640), kuPlane(0, 1, 0, 0),
	                                        kuPlane(0, -1, 0, 480)};
	for (const kuPlane& p : screenPlanes) {
		if (!w.ClipInPlace(p, 0.1f)) {
			return;
		}
	}
	const int n = w.GetNumPoints();
	if (n < 3) {
		return;
	}
	// A convex winding of n points becomes a fan of n - 2 triangles around point 0; a quad gives
	// 0-1-2 and 0-2-3. Clipping can add points, so the array is sized for the largest winding.
	uint16_t indexes[3 * (MAX_POINTS_ON_WINDING - 2)];
	int numIndexes = 0;
	for (int i = 2; i < n; i++) {
		indexes[numIndexes++] = 0;
		indexes[numIndexes++] = (uint16_t)(i - 1);
		indexes[numIndexes++] = (uint16_t)i;
	}
	kuDrawVert* verts = renderSystem->AllocTris(n, indexes, numIndexes, mat, STEREODEPTH_NONE);
	if (verts == nullptr) {
		return;
	}
	// Vertices carry their own colour, so the caller must have called SetColor before it gets
	// here.
	const uint32_t color = renderSystem->GetColor();
	for (int i = 0; i < n; i++) {
		SetVert(verts[i], w[i].x * scaleX + offsetX, w[i].y * scaleY + offsetY, w[i].z, w[i].s, w[i].t, color);
	}
}

void kuDeviceContext::DrawMaterial(float x, float y, float w, float h, const kuMaterial* mat, const kuVec4& color,
                                   float scalex, float scaley) {
	renderSystem->SetColor(color);
	// A negative scale means a mirrored picture and is moved into the sign of the size, so a
	// negative scale and a negative size cancel out. With w = 50 and scalex = -1, w ends as 50
	// again with s running from 1 to 0. The position does not move.
	if (scalex < 0) {
		w = -w;
		scalex = -scalex;
	}
	if (scaley < 0) {
		h = -h;
		scaley = -scaley;
	}
	float s1, s2, t1, t2;
	if (w < 0) {
		w = -w;
		s1 = scalex;
		s2 = 0;
	} else {
		s1 = 0;
		s2 = scalex;
	}
	if (h < 0) {
		h = -h;
		t1 = scaley;
		t2 = 0;
	} else {
		t1 = 0;
		t2 = scaley;
	}
	// Must follow the sign handling, because clipping takes a negative size to mean that nothing
	// is left.
	if (ClippedCoords(&x, &y, &w, &h, &s1, &t1, &s2, &t2)) {
		return;
	}
	DrawStretchPic(x, y, w, h, s1, t1, s2, t2, mat);
}

void kuDeviceContext::DrawMaterialRotated(float x, float y, float w, float h, const kuMaterial* mat,
                                          const kuVec4& color, float scalex, float scaley, float angle) {
	renderSystem->SetColor(color);
	if (scalex < 0) {
		w = -w;
		scalex = -scalex;
	}
	if (scaley < 0) {
		h = -h;
		scaley = -scaley;
	}
	float s1, s2, t1, t2;
	if (w < 0) {
		w = -w;
		s1 = scalex;
		s2 = 0;
	} else {
		s1 = 0;
		s2 = scalex;
	}
	if (h < 0) {
		h = -h;
		t1 = scaley;
		t2 = 0;
	} else {
		t1 = 0;
		t2 = scaley;
	}
	// Clip rectangles are upright and cannot cut a turned picture, so they apply at angle 0 only.
	// At other angles the cut is the one DrawWinding makes at the screen's edges.
	if (angle == 0.0f && ClippedCoords(&x, &y, &w, &h, &s1, &t1, &s2, &t2)) {
		return;
	}
	DrawStretchPicRotated(x, y, w, h, s1, t1, s2, t2, mat, angle);
}

// ----- rectangles -----

void kuDeviceContext::DrawFilledRect(float x, float y, float w, float h, const kuVec4& color) {
	if (color.w == 0.0f) {
		return;
	}
	renderSystem->SetColor(color);
	if (ClippedCoords(&x, &y, &w, &h)) {
		return;
	}
	DrawStretchPic(x, y, w, h, 0, 0, 0, 0, whiteMaterial);
}

void kuDeviceContext::DrawRect(float x, float y, float w, float h, float size, const kuVec4& color) {
	if (color.w == 0.0f) {
		return;
	}
	renderSystem->SetColor(color);
	// The frame is clipped as a whole before its sides are placed, so a side that falls outside is
	// drawn along the clip's edge.
	if (ClippedCoords(&x, &y, &w, &h)) {
		return;
	}
	DrawStretchPic(x, y, size, h, 0, 0, 0, 0, whiteMaterial);
	DrawStretchPic(x + w - size, y, size, h, 0, 0, 0, 0, whiteMaterial);
	DrawStretchPic(x, y, w, size, 0, 0, 0, 0, whiteMaterial);
	DrawStretchPic(x, y + h - size, w, size, 0, 0, 0, 0, whiteMaterial);
}

void kuDeviceContext::DrawMaterialRect(float x, float y, float w, float h, float size, const kuMaterial* mat,
                                       const kuVec4& color) {
	if (color.w == 0.0f) {
		return;
	}
	renderSystem->SetColor(color);
	// Here each side is clipped by itself inside DrawMaterial, so a side outside the clip
	// disappears, unlike in DrawRect.
	DrawMaterial(x, y, size, h, mat, color);
	DrawMaterial(x + w - size, y, size, h, mat, color);
	DrawMaterial(x, y, w, size, mat, color);
	DrawMaterial(x, y + h - size, w, size, mat, color);
}

// ----- pointer -----

void kuDeviceContext::SetCursor(int n) {
	// Within 1 to 5 the number does not choose the picture: the input device and the key bound to
	// "_use" do. Anything else gives the arrow.
	if (n < 1 || n > 5) {
		cursorKind = CURSOR_ARROW;
		return;
	}
	const keyBindings_t keys = kuKeyInput::KeyBindingsFromBinding("_use", true, false);
	if (kuLib::cvarSystem == nullptr || !kuLib::cvarSystem->GetCVarBool("in_useJoystick")) {
		cursorKind = CURSOR_HAND;
		return;
	}
	const int key = keys.gamepad.Length() > 0 ? kuKeyInput::StringToKeyNum(keys.gamepad.c_str()) : 0;
	switch (key) {
		case 0:
			cursorKind = CURSOR_HAND;
			break;
		case K_JOY1:
		case K_JOY1 + 1:
		case K_JOY1 + 2:
		case K_JOY1 + 3:
			// The first four joystick buttons map in order to the four joystick hands, so those
			// cursor kinds must stay consecutive.
			cursorKind = CURSOR_HAND_JOY1 + (key - K_JOY1);
			break;
		// Any other button leaves the cursor as it was.
		default:
			break;
	}
}

// The clamped position is written back through the pointers, so the caller's own pointer position
// is held on the screen too. Clip rectangles do not apply.
void kuDeviceContext::DrawCursor(float* x, float* y, float size) {
	if (*x < 0) {
		*x = 0;
	}
	if (*x >= 640) {
		*x = 640;
	}
	if (*y < 0) {
		*y = 0;
	}
	if (*y >= 480) {
		*y = 480;
	}
	renderSystem->SetColor(colorWhite);
	DrawStretchPic(*x, *y, size, size, 0, 0, 1, 1, cursorMaterials[cursorKind]);
}

const kuMaterial* kuDeviceContext::GetScrollBarImage(int index) const {
	return index >= 0 && index < SCROLLBAR_COUNT ? scrollBarMaterials[index] : scrollBarMaterials[0];
}

// ----- glyphs and measures -----

void kuDeviceContext::PaintGlyph(float x, float y, const scaledGlyphInfo_t& glyph) {
	// The pen's y is the baseline: with y = 100 and a glyph top of 12, the picture starts at 88.
	float gx = x + glyph.left, gy = y - glyph.top, gw = glyph.width, gh = glyph.height;
	float s1 = glyph.s1, t1 = glyph.t1, s2 = glyph.s2, t2 = glyph.t2;
	if (ClippedCoords(&gx, &gy, &gw, &gh, &s1, &t1, &s2, &t2)) {
		return;
	}
	DrawStretchPic(gx, gy, gw, gh, s1, t1, s2, t2, glyph.material);
}

void kuDeviceContext::PaintChar(float x, float y, const scaledGlyphInfo_t& glyph) {
	PaintGlyph(x, y, glyph);
}

bool kuDeviceContext::CursorBlinkedOff() {
	// Bit 4 of the frame number flips every 16 frames: shown in frames 0 to 15, hidden in 16 to
	// 31.
	return (kuLib::frameNumber & 0x10) != 0;
}

void kuDeviceContext::PaintCursorGlyph(float x, float y, float scale) {
	if (currentFont == nullptr) {
		return;
	}
	scaledGlyphInfo_t glyph;
	currentFont->GetScaledGlyph(scale, overstrike ? '_' : '|', glyph);
	PaintChar(x, y, glyph);
}

void kuDeviceContext::DrawEditCursor(float x, float y, float scale) {
	if (CursorBlinkedOff()) {
		return;
	}
	PaintCursorGlyph(x, y, scale);
}

int kuDeviceContext::CharWidth(char c, float scale) {
	// The cast keeps a character of 0x80 or more from becoming a negative glyph code where char is
	// signed.
	return currentFont != nullptr ? kuMath::ClampedInt(currentFont->GetGlyphWidth(scale, (uint8_t)c)) : 0;
}

// Works byte by byte. A colour escape adds no width, but its two bytes count towards the limit:
// "^1ab" with limit 3 measures just the "a". A limit of 0 or less means the whole text.
int kuDeviceContext::TextWidth(const char* text, float scale, int limit) {
	if (text == nullptr || currentFont == nullptr) {
		return 0;
	}
	float width = 0;
	for (int i = 0; text[i] != '\0' && (limit <= 0 || i < limit);) {
		if (kuStr::IsColor(text + i)) {
			i += 2;
			continue;
		}
		width += currentFont->GetGlyphWidth(scale, (uint8_t)text[i]);
		i++;
	}
	return kuMath::ClampedInt(width);
}

// The height of one line, whatever the text or limit.
int kuDeviceContext::TextHeight(const char* text, float scale, int limit) {
	return currentFont != nullptr ? kuMath::ClampedInt(currentFont->GetLineHeight(scale)) : 0;
}

int kuDeviceContext::MaxCharWidth(float scale) {
	return currentFont != nullptr ? kuMath::ClampedInt(currentFont->GetMaxCharWidth(scale)) : 0;
}

int kuDeviceContext::MaxCharHeight(float scale) {
	return currentFont != nullptr ? kuMath::ClampedInt(currentFont->GetLineHeight(scale)) : 0;
}

// ----- one line of text -----

int kuDeviceContext::DrawTextA(float x, float y, float scale, kuVec4 color, const char* text, float adjust, int limit,
                               int style, int cursor) {
	return PaintLine(x, y, scale, color, text, adjust, limit, cursor, true);
}

// Returns the text's full byte length even when the limit or a zero alpha stops it from being
// painted. With paint false it still walks the escapes, so the renderer is left with the same
// colour as after painting.
int kuDeviceContext::PaintLine(float x, float y, float scale, kuVec4 color, const char* text, float adjust, int limit,
                               int cursor, bool paint) {
	if (text == nullptr) {
		return 0;
	}
	const int n = (int)strlen(text);
	if (color.w == 0.0f) {
		return n;
	}
	renderSystem->SetColor(color);
	const int end = limit > 0 && limit < n ? limit : n;
	float lastAdvance = 0;
	for (int p = 0; p < end;) {
		if (kuStr::IsColor(text + p)) {
			const kuVec4 newColor = EscapeColor((uint8_t)text[p + 1], color);
			// A cursor on either byte of an escape has no glyph of its own, so it is drawn back
			// over the previous one. After an advance of 10 with no adjust it sits 4 units back on
			// the "^" and 2 on the code, the latter already in the new colour.
			if (cursor == p) {
				if (paint && !CursorBlinkedOff()) {
					PaintCursorGlyph(lastAdvance <= 0 ? x : x - 2 * (adjust + lastAdvance) / 5, y, scale);
				}
			} else if (cursor == p + 1) {
				renderSystem->SetColor(newColor);
				if (paint && !CursorBlinkedOff()) {
					PaintCursorGlyph(lastAdvance <= 0 ? x : x - (adjust + lastAdvance) / 5, y, scale);
				}
			}
			renderSystem->SetColor(newColor);
			p += 2;
			continue;
		}
		const uint32_t c = kuStr::UTF8Char(text, p);
		if (!paint || currentFont == nullptr) {
			continue;
		}
		scaledGlyphInfo_t glyph;
		currentFont->GetScaledGlyph(scale, c, glyph);
		PaintChar(x, y, glyph);
		lastAdvance = glyph.advance;
		// Reading the character moved p past it, so p - 1 is its last byte. The cursor is drawn
		// before x advances, to sit under or at the glyph it belongs to.
		if (cursor == p - 1 && !CursorBlinkedOff()) {
			PaintCursorGlyph(x, y, scale);
		}
		x += glyph.advance + adjust;
	}
	// A cursor just past the last byte, such as 3 in "abc", matches no glyph in the loop and is
	// drawn at the final pen position.
	if (paint && cursor == end) {
		DrawEditCursor(x, y, scale);
	}
	return n;
}

int kuDeviceContextOptimized::DrawTextA(float x, float y, float scale, kuVec4 color, const char* text, float adjust,
                                        int limit, int style, int cursor) {
	if (!transformIsIdentity || cursor != -1) {
		return kuDeviceContext::DrawTextA(x, y, scale, color, text, adjust, limit, style, cursor);
	}
	return PaintUntransformed(x, y, scale, color, text, adjust, true);
}

// Returns 0 for a fully transparent text, where PaintLine returns the length. The starting colour
// goes into the vertices without a SetColor; escapes do set the renderer's colour.
int kuDeviceContextOptimized::PaintUntransformed(float x, float y, float scale, kuVec4 color, const char* text,
                                                 float adjust, bool paint) {
	if (text == nullptr || text[0] == '\0' || color.w == 0.0f) {
		return 0;
	}
	const int n = (int)strlen(text);
	uint32_t packed = PackColor(color);
	for (int p = 0; p < n;) {
		const uint32_t c = kuStr::UTF8Char(text, p);
		if (c == C_COLOR_ESCAPE) {
			// a "^" ending the text has no code to read
			if (p >= n) {
				break;
			}
			const kuVec4 newColor = EscapeColor(kuStr::UTF8Char(text, p), color);
			renderSystem->SetColor(newColor);
			packed = PackColor(newColor);
			continue;
		}
		if (!paint || currentFont == nullptr) {
			continue;
		}
		scaledGlyphInfo_t glyph;
		currentFont->GetScaledGlyph(scale, c, glyph);
		float gx = x + glyph.left, gy = y - glyph.top, gw = glyph.width, gh = glyph.height;
		float s1 = glyph.s1, t1 = glyph.t1, s2 = glyph.s2, t2 = glyph.t2;
		if (!ClippedCoords(&gx, &gy, &gw, &gh, &s1, &t1, &s2, &t2)) {
			if (kuDrawVert* v = allocGlyphTris(4, quadPicIndexes, 6, glyph.material)) {
				// These vertices bypass DrawStretchPic, so the scale and offset have to be applied
				// here.
				const float l = gx * scaleX + offsetX, r = (gx + gw) * scaleX + offsetX;
				const float t = gy * scaleY + offsetY, b = (gy + gh) * scaleY + offsetY;
				SetVert(v[0], l, t, 0, s1, t1, packed);
				SetVert(v[1], r, t, 0, s2, t1, packed);
				SetVert(v[2], r, b, 0, s2, t2, packed);
				SetVert(v[3], l, b, 0, s1, t2, packed);
			}
		}
		// The pen moves on for a clipped glyph too, or the glyphs after it would shift.
		x += glyph.advance + adjust;
	}
	return n;
}

// ----- laid-out text -----

bool kuDeviceContext::LineClippedAway(float y, float scale) const {
	if (currentFont == nullptr) {
		return false;
	}
	float reachTop, reachBottom;
	currentFont->GetGlyphReach(scale, reachTop, reachBottom);
	// the clip rounds each glyph's edges by itself: a line this near the clip's edge is painted
	const float slack = 1.0f + (fabsf(y) + reachBottom - reachTop) * 1e-5f;
	const float lineTop = y + reachTop - slack, lineBottom = y + reachBottom + slack;
	// wholly below or wholly above a clip of no negative size, every glyph's clip ends with no height or width
	// (NaN compares false: such a line is painted)
	if (clipsByEdges) {
		// The cast relies on clipsByEdges being set on optimized contexts only.
		const kuDeviceContextOptimized* o = static_cast<const kuDeviceContextOptimized*>(this);
		return o->clipTop <= o->clipBottom && (lineTop > o->clipBottom || lineBottom < o->clipTop);
	}
	// the plain context applies its top rectangle first, and never the bottom one
	if (!clippingOn || clipStack.Num() < 2) {
		return false;
	}
	// A piece must pass every rectangle, so missing the top one is enough to be clipped away.
	const kuRectangle& r = clipStack[clipStack.Num() - 1];
	return r.w >= 0 && r.h >= 0 && (lineTop > r.y + r.h || lineBottom < r.y);
}

int kuDeviceContext::DrawLaidOutLine(float x, float y, float scale, kuVec4 color, const char* text, int cursor) {
	if (!LineClippedAway(y, scale)) {
		return DrawTextA(x, y, scale, color, text, 0, 0, 0, cursor);
	}
	// what the virtual one-line DrawTextA would run, without its glyphs: the colours it leaves set stay set
	if (clipsByEdges && transformIsIdentity && cursor == -1) {
		return static_cast<kuDeviceContextOptimized*>(this)->PaintUntransformed(x, y, scale, color, text, 0, false);
	}
	return PaintLine(x, y, scale, color, text, 0, 0, cursor, false);
}

// Uses the positions and cursors stored in the lines, so the scale should be the one they were
// laid out with.
void kuDeviceContext::DrawLines(const kuList<kuTextLine>& lines, float textScale, kuVec4 color) {
	for (const kuTextLine& line : lines) {
		DrawLaidOutLine(line.x, line.y, textScale, color, line.text.c_str(), line.cursor);
	}
}

namespace {

// The cursor a laid-out line shows, from the one the layout reached it with; cursor becomes the next line's.
int StepCursorOverLine(const kuTextLine& line, int& cursor) {
	if (line.bumps && cursor >= line.lastBreak) {
		cursor++;
	}
	const int shown = cursor;
	if (cursor < line.lastBreak) {
		cursor = -1;
	} else if (cursor >= 0) {
		cursor -= line.lastBreak + 1;
	}
	return shown;
}

}  // namespace

// Repaints recorded lines from the left edge of a possibly different rectangle: the stored x, y
// and cursor are ignored and only the text and break data are used.
void kuDeviceContext::DrawLaidOutLines(const kuList<kuTextLine>& lines, float textScale, kuVec4 color,
                                       kuRectangle rectDraw, int cursor) {
	// the pen and the cursor step from line to line as the layout steps them
	const int lineSkip = MaxCharHeight(textScale);
	float y = rectDraw.y + lineSkip;
	for (const kuTextLine& line : lines) {
		const int shown = StepCursorOverLine(line, cursor);
		DrawLaidOutLine(rectDraw.x, y, textScale, color, line.text.c_str(), shown);
		y += (float)lineSkip + 5.0f;
		// Stops where a painting layout of the same text stops, at the first line whose baseline
		// would fall below the rectangle.
		if (y > rectDraw.Bottom()) {
			break;
		}
	}
}

namespace {

// The pending line's width: escapes measure nothing but their code character, as when read.
float BufferWidth(const kuFont* font, float scale, const kuStr& buff) {
	float width = 0;
	const char* s = buff.c_str();
	for (int p = 0; s[p] != '\0';) {
		// A "^" that ends the text is measured as itself, as LayOut does, so the carried width
		// agrees with the width first added up.
		if (s[p] == C_COLOR_ESCAPE && s[p + 1] != '\0') {
			p++;
		}
		width += font->GetGlyphWidth(scale, kuStr::UTF8Char(s, p));
	}
	return width;
}

}  // namespace

int kuDeviceContext::DrawTextA(const char* text, float textScale, int textAlign, kuVec4 color, kuRectangle rectDraw,
                               bool wrap, int cursor, bool calcOnly, kuList<int>* breaks, int limit,
                               kuList<kuTextLine>* painted) {
	return LayOut(text, textScale, textAlign, color, rectDraw, wrap, cursor, calcOnly, breaks, limit, painted, nullptr);
}

// Lays out again only from a line near the change, and appends to the lines kept before it. The
// lists must come from an earlier measure with the same scale, alignment and rectangle; only the
// text from changedFrom on and the cursor may differ.
int kuDeviceContext::RemeasureText(const char* text, float textScale, int textAlign, kuRectangle rectDraw, int cursor,
                                   int changedFrom, kuList<int>& breaks, kuList<kuTextLine>& lines) {
	// the last line that starts before the changed byte (a line's end reads the byte after it: a CR LF pair, a
	// character's bytes), then back to one with nothing carried into it
	int k = -1;
	// breaks[i] is the byte where line i starts, with one more entry after the last line. Lists
	// that do not match this way lead to a full measure.
	if (breaks.Num() == lines.Num() + 1) {
		int lo = 1, hi = lines.Num() - 1;
		while (lo <= hi) {
			const int mid = lo + (hi - lo) / 2;
			if (breaks[mid] < changedFrom) {
				k = mid;
				lo = mid + 1;
			} else {
				hi = mid - 1;
			}
		}
		// LayOut can resume only with an empty buffer, so a line that began with leftover bytes is
		// no place to start.
		while (k >= 1 && lines[k].carried) {
			k--;
		}
	}
	if (k < 1 || breaks[k] >= changedFrom) {
		breaks.Clear();
		lines.SetNum(0);
		return DrawTextA(text, textScale, textAlign, colorWhite, rectDraw, true, cursor, true, &breaks, 0, &lines);
	}
	// the cursor steps over the lines kept as the layout stepped it (they showed the cursor of the last measure)
	for (int i = 0; i < k; i++) {
		// Besides refreshing each kept line, this moves the cursor on until it is relative to line
		// k, which is what LayOut expects.
		lines[i].cursor = StepCursorOverLine(lines[i], cursor);
	}
	const layoutStart_t start = {breaks[k], lines[k].y};
	breaks.SetNum(k + 1);
	lines.SetNum(k);
	return LayOut(text, textScale, textAlign, colorWhite, rectDraw, true, cursor, true, &breaks, 0, &lines, &start);
}

// Collects text in a pending buffer until it grows too wide or a line break comes, sends out the
// part up to the last break point and carries the rest to the next line. Returns how many of the
// widest characters fit the width or, without wrap, the byte where the first line was cut.
int kuDeviceContext::LayOut(const char* text, float textScale, int textAlign, kuVec4 color, kuRectangle rectDraw,
                            bool wrap, int cursor, bool calcOnly, kuList<int>* breaks, int limit,
                            kuList<kuTextLine>* painted, const layoutStart_t* start) {
	// scales and rectangles come from GUI files and saves, so any float may reach here
	const float charSkip = (float)MaxCharWidth(textScale) + 1.0f;
	const int lineSkip = MaxCharHeight(textScale);
	const int fit = kuMath::ClampedInt(rectDraw.w / charSkip);
	// Painting an empty text can still show the cursor. Measuring goes on instead, so that breaks
	// receives its first entry.
	if (!calcOnly && (text == nullptr || text[0] == '\0')) {
		if (cursor == 0) {
			renderSystem->SetColor(color);
			DrawEditCursor(rectDraw.x, rectDraw.y + lineSkip, textScale);
		}
		return fit;
	}
	if (text == nullptr) {
		text = "";
	}
	float y = start != nullptr ? start->y : rectDraw.y + lineSkip;
	if (breaks != nullptr && start == nullptr) {
		breaks->Append(0);
	}
	int count = 0;
	float width = 0;
	kuStr buff;
	kuStr line;
	// The buffer length at which the line would be cut; 0 means no break point has been found yet.
	int lastBreak = 0;
	float widthAtBreak = 0;
	bool wordBreak = false;
	// text index of the pending line's first byte; the buffer holds the text's bytes but for
	// line breaks read after a "^"
	const int from = start != nullptr ? start->from : 0;
	int bufStart = from;
	// the buffer's last bytes are the text's from runFrom on, appended in one go when the buffer is read: a
	// character at a time, the appends cost as much as the rest of the layout
	int runFrom = from;
	bool carried = false;
	const int len = (int)strlen(text);
	// the pending line never holds more than the text: grown once here, not 32 bytes at a time
	buff.EnsureAlloced(len + 1);
	line.EnsureAlloced(len + 1);
	const kuFont* const font = currentFont;
	for (int p = from; p < len;) {
		// a run of printable single-byte characters that neither fill the line nor end the text, read as the
		// steps below read each of them, with fewer tests a character
		if (font != nullptr) {
			// The last byte is left to the steps below, which close the final line when the text
			// ends.
			while (p + 1 < len) {
				const uint8_t b = (uint8_t)text[p];
				if (b < 0x20 || b >= 0x80 || b == C_COLOR_ESCAPE) {
					break;
				}
				const float widened = width + font->GetGlyphWidth(textScale, b);
				if (widened > rectDraw.w) {
					break;
				}
				width = widened;
				p++;
				if (wrap && b == ' ') {
					// The run is not yet in the buffer, so its length is added by hand. The space
					// itself stays on the line it ends.
					lastBreak = buff.Length() + p - runFrom;
					widthAtBreak = width;
				}
			}
		}
		int at = p;
		uint32_t c = kuStr::UTF8Char(text, p);
		const bool isBreakChar = c == '\r' || c == '\n';
		bool lineBreak = false;
		if (isBreakChar) {
			lineBreak = true;
			// CR LF and LF CR count as one line break, while two equal characters make two.
			if (p < len && ((c == '\r' && text[p] == '\n') || (c == '\n' && text[p] == '\r'))) {
				p++;
			}
		} else if (p >= len) {
			// The end of the text acts as a line break, which sends out whatever is still pending.
			lineBreak = true;
		}
		if (c == C_COLOR_ESCAPE && p < len) {
			at = p;  // the "^" stays in the run
			c = kuStr::UTF8Char(text, p);
			if (p >= len) {
				lineBreak = true;
			}
		}
		// a line break's bytes are not the buffer's
		int runEnd = at;
		if (c != '\r' && c != '\n') {
			if (currentFont != nullptr) {
				width += currentFont->GetGlyphWidth(textScale, c);
			}
			runEnd = p;
		}
		const int buffLength = buff.Length() + runEnd - runFrom;
		// At 10 units a character and a width of 100, "one two three" overflows at the "r". The
		// last break point is 8, so "one two " goes out and "thr" is carried. With no break point
		// the word is cut right after the character that overflowed.
		if (!lineBreak && width > rectDraw.w) {
			if (lastBreak == 0 && buffLength > 0) {
				lastBreak = buffLength;
				widthAtBreak = width;
				wordBreak = true;
			}
		} else if (lineBreak) {
			lastBreak = buffLength;
			widthAtBreak = width;
		} else {
			if (wrap && (c == ' ' || c == '\t')) {
				lastBreak = buffLength;
				widthAtBreak = width;
			}
			if (runEnd != p) {
				// a line break after a "^" ends the run without ending the line
				buff.AppendBytes(text + runFrom, runEnd - runFrom);
				runFrom = p;
			}
			continue;
		}
		buff.AppendBytes(text + runFrom, runEnd - runFrom);
		runFrom = p;

		const float lineWidth = widthAtBreak > 0 ? widthAtBreak : width;
		float x = rectDraw.x;
		if (textAlign == ALIGN_CENTER) {
			x = rectDraw.x + (rectDraw.w - lineWidth) * 0.5f;
		} else if (textAlign == ALIGN_RIGHT) {
			x = rectDraw.x + rectDraw.w - lineWidth;
		}
		const bool bumps = (wrap || lastBreak > 0) && wordBreak && lastBreak == buff.Length();
		if (wrap || lastBreak > 0) {
			// the cursor of a word cut in the middle shows on one line only
			if (bumps && cursor >= lastBreak) {
				cursor++;
			}
		} else if (calcOnly) {
			return 0;
		}
		// No break point at this stage means a blank line, and the whole, empty buffer is taken.
		const int take = lastBreak > 0 ? lastBreak : buff.Length();
		buff.Left(take, line);
		if (!calcOnly) {
			count += DrawLaidOutLine(x, y, textScale, color, line.c_str(), cursor);
		}
		if (painted != nullptr) {
			if (painted->Num() == painted->NumAllocated()) {
				// Grows to 16, 48, 112 and so on, so the copying stays in proportion to the number
				// of lines.
				painted->Resize(painted->Num() * 2 + 16);  // a long text has thousands of lines
			}
			kuTextLine& kept = painted->Alloc();
			kept.x = x;
			kept.y = y;
			kept.cursor = cursor;
			kept.text = line;
			// These three fields let StepCursorOverLine and RemeasureText pick up from this line
			// later without a new layout.
			kept.lastBreak = lastBreak;
			kept.bumps = bumps;
			kept.carried = carried;
		}
		// find where the rest of the buffer starts in the text
		int t = bufStart;
		const char* taken = buff.c_str();
		// The buffer may lack line breaks that followed a "^", so positions cannot simply be added
		// up. In "a^", newline, "b" the buffer holds "a^b"; the newline matches nothing and is
		// stepped over, and t ends at 4.
		for (int b = 0; b < take && t < len; t++) {
			if (text[t] == taken[b]) {
				b++;
			}
		}
		// The line has been drawn and recorded by now, so its string can serve as scratch space.
		buff.Right(buff.Length() - take, line);
		buff = line;
		// With nothing carried, the next line starts at the read position, which is already past
		// the line break; t would still point in front of it.
		bufStart = buff.Length() > 0 ? t : p;
		carried = buff.Length() > 0;
		// Must stay in step with StepCursorOverLine, which replays this on recorded lines.
		if (cursor < lastBreak) {
			cursor = -1;
		} else if (cursor >= 0) {
			cursor -= lastBreak + 1;
		}
		if (!wrap) {
			return lastBreak;
		}
		// Checked after the line is painted, so the limit can be passed by part of a line. While
		// measuring, the count stays 0 and the limit has no effect.
		if (limit != 0 && count > limit) {
			break;
		}
		y += (float)lineSkip + 5.0f;
		// Measuring does not stop at the bottom: it records all lines, however tall the text is.
		if (!calcOnly && y > rectDraw.Bottom()) {
			break;
		}
		if (breaks != nullptr) {
			breaks->Append(bufStart);
		}
		// The carried bytes are measured afresh, and the break state starts empty, so a carried
		// word that is itself too wide gets cut in the middle.
		width = currentFont != nullptr ? BufferWidth(currentFont, textScale, buff) : 0;
		lastBreak = 0;
		widthAtBreak = 0;
		wordBreak = false;
	}
	return fit;
}
