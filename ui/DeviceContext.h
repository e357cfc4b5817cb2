#ifndef UI_DEVICECONTEXT_H
#define UI_DEVICECONTEXT_H

// The drawing surface of every GUI window: a 640 x 480 virtual screen with a stack of clip
// rectangles, a transform, a scale and an offset, the current font and the pointer and
// scroll-bar pictures; rectangles, materials, glyphs and laid-out text become 2D geometry for
// the render system. kuDeviceContextOptimized keeps the top clip rectangle's edges and writes
// glyphs of plain text straight into the render system's 2D model. The GUI thread only; the
// materials and the font are not owned.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"
#include "ui/Rectangle.h"

class kuMaterial;
class kuFont;
class kuWinding;
class kuDrawVert;
struct scaledGlyphInfo_t;

// One line of a laid-out text: its pen, the edit cursor it showed and its bytes, and what moves the cursor on past
// it (the bytes it took, and whether a word cut in the middle took the cursor one on). A caller that draws the
// same text again keeps them and paints them again (DrawLines, DrawLaidOutLines) without laying the text out.
// carried: the line starts with bytes the line before carried over (the rest of a line broken at a blank); a line
// without them is laid out from its first byte on as a layout of the text from there lays it out.
struct kuTextLine {
	float x = 0, y = 0;
	int cursor = -1;
	kuStr text;
	int lastBreak = 0;
	bool bumps = false;
	bool carried = false;
};

class kuDeviceContext {
public:
	enum {
		CURSOR_ARROW,
		CURSOR_HAND,
		CURSOR_HAND_JOY1,
		CURSOR_HAND_JOY2,
		CURSOR_HAND_JOY3,
		CURSOR_HAND_JOY4,
		CURSOR_COUNT
	};
	enum {
		SCROLLBAR_HBACK,
		SCROLLBAR_VBACK,
		SCROLLBAR_THUMB,
		SCROLLBAR_RIGHT,
		SCROLLBAR_LEFT,
		SCROLLBAR_UP,
		SCROLLBAR_DOWN,
		SCROLLBAR_COUNT
	};
	enum { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT };

	static kuVec4 colorPurple, colorOrange, colorYellow, colorGreen, colorBlue, colorRed, colorWhite, colorBlack,
	    colorNone;

	kuDeviceContext();
	kuDeviceContext(const kuDeviceContext&) = delete;
	kuDeviceContext& operator=(const kuDeviceContext&) = delete;

	// Looks up the pictures and the default font and resets scale, offset, transform and switches;
	// the clip stack stays.
	void Init();
	void Shutdown();
	void Clear() { ready = false; }
	bool IsReady() const { return ready; }

	void SetTransformInfo(const kuVec3& origin, const kuMat3& axis);
	void GetTransformInfo(kuVec3& origin, kuMat3& axis) const {
		origin = transformOrigin;
		axis = transformAxis;
	}
	// Geometry is scaled by 640 / width and 480 / height, then offset.
	void SetSize(float width, float height);
	void SetOffset(float x, float y) {
		offsetX = x;
		offsetY = y;
	}
	void SetCurrentFont(kuFont* font) { currentFont = font; }
	kuFont* GetCurrentFont() const { return currentFont; }
	void SetOverstrike(bool b) { overstrike = b; }
	bool GetOverstrike() const { return overstrike; }

	// Clips the rectangle, and the texture coordinates when all four are given; true when
	// nothing is left.
	virtual bool ClippedCoords(float* x, float* y, float* w, float* h, float* s1 = nullptr, float* t1 = nullptr,
	                           float* s2 = nullptr, float* t2 = nullptr);
	virtual void PushClipRect(kuRectangle r);
	virtual void PopClipRect();
	virtual void EnableClipping(bool b);
	// One line at the pen (x, baseline y): adjust is added after every glyph, a limit above 0
	// draws at most that many bytes, cursor is the edit cursor's byte index or -1. Returns the
	// text's byte length.
	virtual int DrawTextA(float x, float y, float scale, kuVec4 color, const char* text, float adjust, int limit,
	                      int style, int cursor = -1);

	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* mat);
	// The angle in radians, about the rectangle's centre.
	void DrawStretchPicRotated(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                           const kuMaterial* mat, float angle);
	// The polygon, cut to the virtual screen, as a fan of triangles in the current colour.
	void DrawWinding(kuWinding& w, const kuMaterial* mat);
	// A negative size or scale mirrors the picture, a scale above 1 repeats it.
	void DrawMaterial(float x, float y, float w, float h, const kuMaterial* mat, const kuVec4& color,
	                  float scalex = 1.0f, float scaley = 1.0f);
	// Only an angle of exactly 0 is clipped by the stack.
	void DrawMaterialRotated(float x, float y, float w, float h, const kuMaterial* mat, const kuVec4& color,
	                         float scalex, float scaley, float angle);
	void DrawFilledRect(float x, float y, float w, float h, const kuVec4& color);
	// Four edges of the given thickness.
	void DrawRect(float x, float y, float w, float h, float size, const kuVec4& color);
	void DrawMaterialRect(float x, float y, float w, float h, float size, const kuMaterial* mat, const kuVec4& color);

	// 1 to 5 choose the hand, marked by the game-pad button bound to "_use" when the pad is on.
	void SetCursor(int n);
	int GetCursor() const { return cursorKind; }
	// Clamps the caller's position to the screen and draws the pointer there, unclipped.
	void DrawCursor(float* x, float* y, float size);
	void PaintChar(float x, float y, const scaledGlyphInfo_t& glyph);
	// The blinking edit cursor ("_" in overstrike, else "|").
	void DrawEditCursor(float x, float y, float scale);

	// Lays the text out in the rectangle: alignment 0 left, 1 centre, 2 right; wrapping at blanks;
	// CR, LF and their pairs break lines. With breaks, the list receives the byte index at which
	// each displayed line starts; with painted, each line laid out (painted or, with calcOnly, not).
	// Without wrapping, returns the byte count of the first line, else the number of widest characters
	// that fit across.
	// A line whose glyphs the clip would all throw away is not painted; the colours of its escapes are set.
	int DrawTextA(const char* text, float textScale, int textAlign, kuVec4 color, kuRectangle rectDraw, bool wrap,
	              int cursor = -1, bool calcOnly = false, kuList<int>* breaks = nullptr, int limit = 0,
	              kuList<kuTextLine>* painted = nullptr);
	// Measures a wrapped text again into the line starts and lines its last measure (DrawTextA with calcOnly, the
	// same font, scale, alignment, rectangle and cursor) left, where only the bytes from changedFrom on changed: from
	// the last line before that byte that starts with nothing carried, what measuring the whole text gives.
	int RemeasureText(const char* text, float textScale, int textAlign, kuRectangle rectDraw, int cursor,
	                  int changedFrom, kuList<int>& breaks, kuList<kuTextLine>& lines);
	// Paints again the lines a laid-out text painted, in the colour given: as the layout painted them, for the
	// same font and scale.
	void DrawLines(const kuList<kuTextLine>& lines, float textScale, kuVec4 color);
	// Paints the lines a wrapped text was laid out in, as laying it out left-aligned in the rectangle with the
	// cursor would paint them: the lines depend on the text, font, scale and width alone.
	void DrawLaidOutLines(const kuList<kuTextLine>& lines, float textScale, kuVec4 color, kuRectangle rectDraw,
	                      int cursor);

	int CharWidth(char c, float scale);
	// Colour escapes measure nothing; a limit above 0 stops at that byte.
	int TextWidth(const char* text, float scale, int limit);
	int TextHeight(const char* text, float scale, int limit);
	int MaxCharWidth(float scale);
	int MaxCharHeight(float scale);

	const kuMaterial* GetScrollBarImage(int index) const;
	int GetTextRegion(const char* text, float textScale, kuRectangle rectDraw, float xStart, float yStart) { return 0; }

protected:
	// Where a layout resumes: the first byte of a line with nothing carried into it, and its pen's y.
	struct layoutStart_t {
		int from;
		float y;
	};
	int LayOut(const char* text, float textScale, int textAlign, kuVec4 color, kuRectangle rectDraw, bool wrap,
	           int cursor, bool calcOnly, kuList<int>* breaks, int limit, kuList<kuTextLine>* painted,
	           const layoutStart_t* start);
	// One line of a layout at the pen (x, baseline y), as the virtual one-line DrawTextA paints it; a line that the
	// clip throws away whole only sets the colours its escapes set.
	int DrawLaidOutLine(float x, float y, float scale, kuVec4 color, const char* text, int cursor);
	// True when every glyph (and edit cursor) painted at pen y lies wholly above or below the clip.
	bool LineClippedAway(float y, float scale) const;
	// The one-line text of the plain context; with paint false only its colours are set.
	int PaintLine(float x, float y, float scale, kuVec4 color, const char* text, float adjust, int limit, int cursor,
	              bool paint);
	// The glyph quad, texture coordinates and all, through the clip and the render system.
	void PaintGlyph(float x, float y, const scaledGlyphInfo_t& glyph);
	void PaintCursorGlyph(float x, float y, float scale);
	static bool CursorBlinkedOff();
	// (p - origin) * axis + origin.
	kuVec3 Transform(const kuVec3& p) const;
	void BuildQuad(kuWinding& w, float x, float y, float w_, float h, float s1, float t1, float s2, float t2);

	const kuMaterial* cursorMaterials[CURSOR_COUNT] = {};
	const kuMaterial* scrollBarMaterials[SCROLLBAR_COUNT] = {};
	const kuMaterial* whiteMaterial = nullptr;
	kuFont* currentFont = nullptr;
	float scaleX = 1, scaleY = 1;
	float offsetX = 0, offsetY = 0;
	int cursorKind = CURSOR_ARROW;
	kuList<kuRectangle> clipStack;
	bool clippingOn = true;
	bool overstrike = true;
	kuMat3 transformAxis;
	bool transformIsIdentity = true;
	kuVec3 transformOrigin = kuVec3(0, 0, 0);
	bool ready = false;
	// kuDeviceContextOptimized: it clips by its cached edges and paints untransformed text without a cursor itself
	bool clipsByEdges = false;
};

class kuDeviceContextOptimized : public kuDeviceContext {
public:
	// Where glyph quads go: the render system's 2D model unless a test records them.
	typedef kuDrawVert* (*allocGlyphTris_t)(int numVerts, const uint16_t* indexes, int numIndexes,
	                                        const kuMaterial* material);
	static allocGlyphTris_t allocGlyphTris;

	kuDeviceContextOptimized() { clipsByEdges = true; }

	bool ClippedCoords(float* x, float* y, float* w, float* h, float* s1 = nullptr, float* t1 = nullptr,
	                   float* s2 = nullptr, float* t2 = nullptr) override;
	void PushClipRect(kuRectangle r) override;
	void PopClipRect() override;
	void EnableClipping(bool b) override;
	int DrawTextA(float x, float y, float scale, kuVec4 color, const char* text, float adjust, int limit, int style,
	              int cursor = -1) override;
	using kuDeviceContext::DrawTextA;

private:
	friend class kuDeviceContext;  // a layout tests its lines against the edges and sets a skipped line's colours
	// The one-line text of untransformed text without a cursor; with paint false only its colours are set.
	int PaintUntransformed(float x, float y, float scale, kuVec4 color, const char* text, float adjust, bool paint);

	float clipLeft = 0, clipRight = 0, clipTop = 0, clipBottom = 0;
};

// The device context every window draws through; the GUI manager points it at one of its two.
extern kuDeviceContext* dc;

#endif
