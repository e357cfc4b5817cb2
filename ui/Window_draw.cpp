// Window layout and drawing: rectangles from rect, one frame of the tree through the device
// context, rotation and shear, background, border and text, the debugging overlays, and the
// coordinate helpers of event handling.

#include <cstdio>

#include "framework/decls/DeclManager.h"
#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "kulib/math/Rotation.h"
#include "renderer/materials/Material.h"
#include "ui/DeviceContext.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/WindowShared.h"

// Turns rect into the rectangles a window draws with and paints the tree, parent first, through
// the device context. CalcClientRect works out drawRect, clientRect and textRect relative to the
// parent's client area; CalcRects and Redraw add the parent's origin for one pass, hand clientRect
// plus xOffset and yOffset on as the origin of the drawing list, then take the addition off again.
// Between passes only actualX and actualY remember where the window was placed, and Contains
// depends on that pair. The Window_ helpers take plain values instead of a kuWindow, so full and
// simple windows can share them.
extern kuCVar gui_debug;
extern kuCVar gui_edit;
extern kuCVar hud_titlesafe;
extern kuCVar r_skipGuiShaders;

namespace {

// The gui_debug report is cut at this length, as the fixed buffer it replaces was.
const int DEBUG_REPORT_MAX = 16384 - 1;

void DrawLabel(const char* text, float scale, const kuRectangle& r) {
	dc->DrawTextA(text, scale, 0, kuDeviceContext::colorWhite, r, false);
}

}  // namespace

// ----- layout -----

void Window_InsetRects(const kuRectangle& r, uint32_t flags, float borderSize, float textAlignx, float textAligny,
                       const kuRectangle& drawRect, kuRectangle& clientRect, kuRectangle& textRect) {
	clientRect = drawRect;
	if (r.h > 0.0f && r.w > 0.0f) {
		if ((flags & WINFLAG_BORDER) && borderSize != 0.0f) {
			clientRect.x += borderSize;
			clientRect.y += borderSize;
			clientRect.w -= borderSize;
			clientRect.h -= borderSize;
		}
		textRect = clientRect;
		// textAlignx and textAligny shift the text without narrowing it: a client rectangle of
		// (10, 20, 100, 50) with offsets (5, 0) gives a text rectangle of (17, 22, 98, 48).
		textRect.x += 2.0f + textAlignx;
		textRect.w -= 2.0f;
		textRect.y += 2.0f + textAligny;
		textRect.h -= 2.0f;
	}
}

void Window_SetupTransforms(const kuVec2& origin, float x, float y, float rotate, const kuVec2& shear) {
	kuMat3 trans;
	trans.Identity();
	// origin is the centre of rect in the parent's coordinates, so the pass's (x, y) has to be
	// added to turn about the place drawn: rect (10, 20, 100, 40) has origin (60, 40), and drawn
	// at (200, 100) it pivots on (260, 140).
	const kuVec3 org(origin.x + x, origin.y + y, 0);
	if (rotate != 0.0f) {
		const kuRotation rot(org, kuVec3(0, 0, 1), rotate);
		trans = rot.ToMat3();
	}
	if (shear.x != 0.0f || shear.y != 0.0f) {
		kuMat3 smat;
		smat.Identity();
		smat[0][1] = shear.x;
		smat[1][0] = shear.y;
		trans = trans * smat;
	}
	// Without rotation or shear nothing is sent, which leaves the transform already in the
	// context; in Redraw that is how a plain child turns along with its parent.
	if (!trans.Compare(mat3_identity, 1e-6f)) {
		dc->SetTransformInfo(org, trans);
	}
}

// background must not be null: under the natural-scale flag its image size is read without a test.
// DrawBackground tests it before calling.
void Window_DrawMaterial(const kuRectangle& r, const kuMaterial* background, const kuVec4& color, float matScalex,
                         float matScaley, uint32_t flags) {
	float scalex = matScalex, scaley = matScaley;
	if (flags & WINFLAG_NATURALMATSCALE) {
		const int iw = background->GetImageWidth(), ih = background->GetImageHeight();
		// a material without an image keeps the authored factors
		if (iw > 0 && ih > 0) {
			// The authored factors are replaced, not multiplied: a 256 by 64 rectangle over a 128
			// by 64 image gets the factors 2 and 1.
			scalex = r.w / (float)iw;
			scaley = r.h / (float)ih;
		}
	}
	dc->DrawMaterial(r.x, r.y, r.w, r.h, background, color, scalex, scaley);
}

void Window_DrawText(const char* text, float scale, int align, const kuVec4& color, const kuRectangle& textRect,
                     int textShadow, uint32_t flags) {
	const bool wrap = (flags & WINFLAG_NOWRAP) == 0;
	if (textShadow != 0) {
		// Colour codes in the text would tint the shadow, so they are stripped from a copy and the
		// caller's string keeps them.
		kuStr shadow = text;
		shadow.RemoveColors();
		kuRectangle r = textRect;
		r.x += textShadow;
		r.y += textShadow;
		dc->DrawTextA(shadow.c_str(), scale, align, colorBlack, r, wrap, -1);
	}
	dc->DrawTextA(text, scale, align, color, textRect, wrap, -1);
}

void kuWindow::CalcClientRect(float xofs, float yofs) {
	const kuRectangle& r = rect.value;
	drawRect = r;
	// With this flag rect.x and rect.y name the far corner: rect (100, 80, 40, 20) is drawn from
	// (60, 60).
	if (flags & WINFLAG_INVERTRECT) {
		drawRect.x = r.x - r.w;
		drawRect.y = r.y - r.h;
	}
	// Centring replaces the position on its axis, including an inverted one: a window 100 wide in
	// a parent 640 wide starts at 270. A window without a parent keeps its own position.
	if ((flags & (WINFLAG_HCENTER | WINFLAG_VCENTER)) != 0 && parent != nullptr) {
		if (flags & WINFLAG_HCENTER) {
			drawRect.x = (parent->rect.value.w - r.w) * 0.5f;
		} else {
			drawRect.y = (parent->rect.value.h - r.h) * 0.5f;
		}
	}
	drawRect.x += xofs;
	drawRect.y += yofs;
	Window_InsetRects(r, flags, borderSize, textAlignx, textAligny, drawRect, clientRect, textRect);
	origin = kuVec2(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
}

// The desktop runs this before it routes an event, so hit tests match the current rect values even
// if no frame was drawn since they changed. Unlike Redraw it does not stop at hidden windows.
void kuWindow::CalcRects(float x, float y) {
	CalcClientRect(0, 0);
	drawRect.x += x;
	drawRect.y += y;
	clientRect.x += x;
	clientRect.y += y;
	actualX = drawRect.x;
	actualY = drawRect.y;
	for (const drawWin_t& d : drawList) {
		if (d.win != nullptr) {
			d.win->CalcRects(clientRect.x + xOffset, clientRect.y + yOffset);
		}
	}
	// drawRect has to return to parent-relative values, because Contains adds actualX -
	// drawRect.x; leaving the origin in would make that difference zero.
	drawRect.x -= x;
	drawRect.y -= y;
	clientRect.x -= x;
	clientRect.y -= y;
}

// Only this window is laid out here; its children get their new origin from the next CalcRects or
// Redraw.
void kuWindow::Size(float x, float y, float w, float h) {
	rect = kuRectangle(x, y, w, h);
	CalcClientRect(0, 0);
}

void kuWindow::Move(float x, float y) {
	// An expression still driving rect would write its own value over the new position at the next
	// evaluation.
	DisableRegister("rect");
	const kuRectangle r = rect.value;
	rect = kuRectangle(x, y, r.w, r.h);
}

void kuWindow::SetupBackground() {
	if (backGroundName.IsBound()) {
		backGroundName.Update();
	}
	// With an empty name, or before the declaration manager exists, background keeps the material
	// it had.
	if (backGroundName.Length() > 0 && declManager != nullptr) {
		background = declManager->FindMaterial(backGroundName.c_str(), true);
		if (background != nullptr && background->GetState() != DS_DEFAULTED) {
			background->SetSort(SORT_GUI);
		}
	}
	// Reached on every path, so the variable knows the window's background field even while the
	// name is empty.
	backGroundName.SetMaterialSlot(&background);
}

void kuWindow::SetFont() {
	if (dc != nullptr) {
		dc->SetCurrentFont(font);
	}
}

float kuWindow::GetMaxCharHeight() {
	// The context measures with its current font, which another window may have set, so this
	// window's font goes in first.
	SetFont();
	return dc != nullptr ? (float)dc->MaxCharHeight(textScale) : 0.0f;
}

float kuWindow::GetMaxCharWidth() {
	SetFont();
	return dc != nullptr ? (float)dc->MaxCharWidth(textScale) : 0.0f;
}

// ----- hit tests and coordinates -----

namespace {

bool Inside(const kuRectangle& r, float x, float y) {
	// Only a rectangle empty in both directions is rejected. The edges count as inside, so a point
	// on the line shared by two adjoining windows hits both and the search order decides.
	if (r.w == 0.0f && r.h == 0.0f) {
		return false;
	}
	return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

}  // namespace

// Example: drawRect at (10, 10) was placed at (110, 60), so a clientRect at (12, 12) is tested at
// (112, 62).
bool kuWindow::Contains(const kuRectangle& sr, float x, float y) {
	kuRectangle r = sr;
	r.x += actualX - drawRect.x;
	r.y += actualY - drawRect.y;
	return Inside(r, x, y);
}

bool kuWindow::Contains(float x, float y) {
	kuRectangle r = drawRect;
	r.x = actualX;
	r.y = actualY;
	return Inside(r, x, y);
}

// For a window at (10, 5) in a parent at (100, 50), the screen point (130, 70) becomes (20, 15);
// ClientToScreen is the exact reverse. Only the corners of rect count, not scroll offsets or
// centring.
void kuWindow::ScreenToClient(kuRectangle* r) {
	for (kuWindow* w = this; w != nullptr; w = w->parent) {
		r->x -= w->rect.value.x;
		r->y -= w->rect.value.y;
	}
}

void kuWindow::ClientToScreen(kuRectangle* r) {
	for (kuWindow* w = this; w != nullptr; w = w->parent) {
		r->x += w->rect.value.x;
		r->y += w->rect.value.y;
	}
}

// ----- drawing -----

void kuWindow::SetupTransforms(float x, float y) {
	Window_SetupTransforms(origin, x, y, rotate.value, shear);
}

void kuWindow::DrawBackground(const kuRectangle& r) {
	if (backColor.value.w != 0.0f) {
		dc->DrawFilledRect(r.x, r.y, r.w, r.h, backColor.value);
	}
	// Drawn after the fill, so the colour shows through where the material is transparent. A
	// matColor with zero alpha skips the material altogether.
	if (background != nullptr && matColor.value.w != 0.0f) {
		Window_DrawMaterial(r, background, matColor.value, matScalex, matScaley, flags);
	}
}

void kuWindow::DrawBorderAndCaption(const kuRectangle& r) {
	if ((flags & WINFLAG_BORDER) && borderSize != 0.0f && borderColor.value.w != 0.0f) {
		dc->DrawRect(r.x, r.y, r.w, r.h, borderSize, borderColor.value);
	}
}

void kuWindow::Draw(int, float, float) {
	// A bound text is refreshed before the length test, otherwise text that has just become
	// non-empty would be missed.
	if (text.IsBound()) {
		text.Update();
	}
	if (text.Length() == 0) {
		return;
	}
	Window_DrawText(text.c_str(), textScale, textAlign, foreColor.value, textRect, textShadow, flags);
	if (gui_edit.GetBool()) {
		// The labels sit above the upper left and below the lower right corner, outside the client
		// rectangle Redraw clips to.
		dc->EnableClipping(false);
		const kuRectangle& r = rect.value;
		DrawLabel(va("x: %i  y: %i", (int)r.x, (int)r.y), 0.25f, kuRectangle(r.x, r.y - 15, 100, 20));
		DrawLabel(va("w: %i  h: %i", (int)r.w, (int)r.h), 0.25f, kuRectangle(r.x + r.w, r.y + r.h + 5, 100, 20));
		dc->EnableClipping(true);
	}
}

void kuWindow::DebugDraw(int, float, float) {
	if (dc == nullptr) {
		return;
	}
	dc->EnableClipping(false);
	if (gui_debug.GetInteger() == 1) {
		dc->DrawRect(drawRect.x, drawRect.y, drawRect.w, drawRect.h, 1, kuDeviceContext::colorRed);
	} else if (gui_debug.GetInteger() == 2) {
		kuStr report;
		if (text.Length() > 0) {
			report = text.c_str();
			report += "\n";
		}
		const kuRectangle& r = rect.value;
		char line[256];
		snprintf(line, sizeof(line), "Rect: %0.1f, %0.1f, %0.1f, %0.1f\n", r.x, r.y, r.w, r.h);
		report += line;
		snprintf(line, sizeof(line), "Draw Rect: %0.1f, %0.1f, %0.1f, %0.1f\n", drawRect.x, drawRect.y, drawRect.w,
		         drawRect.h);
		report += line;
		snprintf(line, sizeof(line), "Client Rect: %0.1f, %0.1f, %0.1f, %0.1f\n", clientRect.x, clientRect.y,
		         clientRect.w, clientRect.h);
		report += line;
		snprintf(line, sizeof(line), "Cursor: %0.1f : %0.1f\n", gui != nullptr ? gui->CursorX() : 0.0f,
		         gui != nullptr ? gui->CursorY() : 0.0f);
		report += line;
		// The window's text comes first in the report, so a very long text pushes the rectangle
		// lines past the cut.
		if (report.Length() > DEBUG_REPORT_MAX) {
			report = report.Left(DEBUG_REPORT_MAX);
		}
		dc->DrawTextA(report.c_str(), textScale, textAlign, foreColor.value, textRect, true);
	}
	dc->EnableClipping(true);
}

void kuWindow::Redraw(float x, float y, bool hud) {
	// Values of r_skipGuiShaders: 1 stops everything, 2 still runs the time line but draws
	// nothing, 3 draws without running the time line, and above 4 only the Draw step is left out.
	const int skip = r_skipGuiShaders.GetInteger();
	if (skip == 1 || dc == nullptr) {
		return;
	}
	const int time = gui != nullptr ? gui->GetTime() : 0;
	if ((flags & WINFLAG_DESKTOP) && skip != 3) {
		// Runs ahead of the layout, so what scripts and transitions change is visible in this same
		// frame.
		RunTimeEvents(time);
	}
	if (skip == 2) {
		return;
	}
	// Both overlays come before the visibility test and so appear for a hidden window too. At time
	// 5000 with a time line started at 2000 this one shows 3.0 seconds.
	if (flags & WINFLAG_SHOWTIME) {
		const char* guiName = gui != nullptr ? gui->State().GetString("name") : "";
		dc->DrawTextA(va(" %0.1f seconds\n%s", (float)(time - timeLineStart) / 1000.0f, guiName), 0.35f, 0,
		              kuDeviceContext::colorWhite, kuRectangle(100, 0, 80, 80), false);
	}
	if (flags & WINFLAG_SHOWCOORDS) {
		dc->EnableClipping(false);
		const float cx = gui != nullptr ? gui->CursorX() : 0.0f, cy = gui != nullptr ? gui->CursorY() : 0.0f;
		DrawLabel(va("x: %i y: %i  cursorx: %i cursory: %i", (int)rect.value.x, (int)rect.value.y, (int)cx, (int)cy),
		          0.25f, kuRectangle(0, 0, 100, 20));
		dc->EnableClipping(true);
	}
	// A hidden window takes its whole subtree with it, and actualX and actualY keep the last
	// placement.
	if (!visible) {
		return;
	}
	CalcClientRect(0, 0);
	SetFont();
	if (hud) {
		const float f = hud_titlesafe.GetFloat();
		// With f at 0.05, s is 1.11: a 640 by 480 GUI is set up as about 711 by 533 with an offset
		// of (32, 24). f has to stay below 0.5, where the divisor reaches zero.
		const float s = 1.0f / (1.0f - 2.0f * f);
		dc->SetSize(forceAspectWidth * s, forceAspectHeight * s);
		dc->SetOffset(forceAspectWidth * f, forceAspectHeight * f);
	} else {
		dc->SetSize(forceAspectWidth, forceAspectHeight);
		dc->SetOffset(0, 0);
	}
	// From here on the rectangles carry the pass's origin until the subtractions at the end, so a
	// return added in between would leave them shifted for hit tests and later passes.
	drawRect.x += x;
	drawRect.y += y;
	clientRect.x += x;
	clientRect.y += y;
	textRect.x += x;
	textRect.y += y;
	actualX = drawRect.x;
	actualY = drawRect.y;

	kuVec3 oldOrigin;
	kuMat3 oldTrans;
	// Saved before this window's own transform and put back after the drawing list, so children
	// inherit the rotation and later siblings do not.
	dc->GetTransformInfo(oldOrigin, oldTrans);
	SetupTransforms(x, y);
	DrawBackground(drawRect);
	DrawBorderAndCaption(drawRect);
	// Read once, so that push and pop stay paired. The push follows the background and border,
	// which may lie outside clientRect.
	const bool clip = (flags & WINFLAG_NOCLIP) == 0;
	if (clip) {
		dc->PushClipRect(clientRect);
	}
	if (skip <= 4) {
		Draw(time, x, y);
	}
	if (gui_debug.GetInteger() != 0) {
		DebugDraw(time, x, y);
	}
	// List order is painting order: a later entry covers an earlier one.
	for (const drawWin_t& d : drawList) {
		if (d.win != nullptr) {
			d.win->Redraw(clientRect.x + xOffset, clientRect.y + yOffset, hud);
		} else if (d.simp != nullptr) {
			d.simp->Redraw(clientRect.x + xOffset, clientRect.y + yOffset);
		}
	}
	dc->SetTransformInfo(oldOrigin, oldTrans);
	if (clip) {
		dc->PopClipRect();
	}

	const bool menu = gui != nullptr && (gui->IsActive() || (flags & WINFLAG_MENUGUI) != 0);
	if (gui != nullptr && (gui_edit.GetBool() ||
	                       ((flags & WINFLAG_DESKTOP) && !(flags & WINFLAG_NOCURSOR) && !hideCursor.value && menu))) {
		// The cursor is drawn after the subtree, on top of it, and without any window's rotation.
		dc->SetTransformInfo(vec3_origin, mat3_identity);
		gui->DrawCursor();
	}
	if (gui_debug.GetInteger() != 0 && (flags & WINFLAG_DESKTOP)) {
		dc->EnableClipping(false);
		const float cx = gui != nullptr ? gui->CursorX() : 0.0f, cy = gui != nullptr ? gui->CursorY() : 0.0f;
		DrawLabel(va("x: %1.f y: %1.f", cx, cy), 0.25f, kuRectangle(0, 0, 100, 20));
		DrawLabel(gui != nullptr ? gui->GetSourceFile() : "", 0.25f, kuRectangle(0, 20, 300, 20));
		dc->EnableClipping(true);
	}

	drawRect.x -= x;
	drawRect.y -= y;
	clientRect.x -= x;
	clientRect.y -= y;
	textRect.x -= x;
	textRect.y -= y;
}
