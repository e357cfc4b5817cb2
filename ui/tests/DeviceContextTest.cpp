// The device contexts through a recording render system and a fixed-advance font: clipping,
// the clip stack, transforms, pictures, rectangles, the pointer, measures and text layout, and
// the same geometry from both contexts for untransformed text.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/console/KeyInput.h"
#include "kulib/Lib.h"
#include "renderer/Font.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

const kuVec4 white(1, 1, 1, 1);

class DeviceContextTest : public GuiTest {
protected:
	void SetUp() override {
		GuiTest::SetUp();
		Put("newfonts/dctest/48.dat", DcTestFontFile());
		recorder.reset(new kuDcRecorder);
		font = R_RegisterFont("dctest");
		for (kuDeviceContext* d : {static_cast<kuDeviceContext*>(&plain), static_cast<kuDeviceContext*>(&opt)}) {
			d->Init();
			d->SetCurrentFont(font);
		}
		kuLib::frameNumber = 0;  // the edit cursor shows
		// the optimised context clips everything until its first push, as a GUI's screen push
		opt.PushClipRect(kuRectangle(0, 0, 640, 480));
	}
	void TearDown() override {
		plain.Shutdown();
		opt.Shutdown();
		recorder.reset();
		GuiTest::TearDown();
	}
	kuDcRecorder& Rec() { return *recorder; }
	std::unique_ptr<kuDcRecorder> recorder;
	kuFont* font = nullptr;
	kuDeviceContext plain;
	kuDeviceContextOptimized opt;
};

// ----- clipping -----

struct clipCase_t {
	const char* what;
	kuRectangle in;
	bool clipped;
	kuRectangle out;  // when not clipped
};

TEST_F(DeviceContextTest, PlainClippingAppliesEveryRectangleButTheBottomOne) {
	plain.PushClipRect(kuRectangle(0, 0, 640, 480));
	float x = -1000, y = -1000, w = 5000, h = 5000;
	EXPECT_FALSE(plain.ClippedCoords(&x, &y, &w, &h));
	EXPECT_EQ(kuRectangle(x, y, w, h), kuRectangle(-1000, -1000, 5000, 5000));

	plain.PushClipRect(kuRectangle(100, 100, 200, 100));
	const clipCase_t cases[] = {
	    {"inside", {110, 110, 10, 10}, false, {110, 110, 10, 10}},
	    {"over the left and top", {90, 80, 20, 40}, false, {100, 100, 10, 20}},
	    {"over the right and bottom", {290, 190, 20, 20}, false, {290, 190, 10, 10}},
	    {"wider than the clip", {50, 150, 500, 10}, false, {100, 150, 200, 10}},
	    {"right of it", {301, 110, 10, 10}, true, {}},
	    {"starting on its right edge", {300, 110, 10, 10}, true, {}},
	    {"below it", {110, 201, 10, 10}, true, {}},
	    {"wholly left of it", {0, 110, 10, 10}, true, {}},
	    {"wholly above it", {110, 0, 10, 10}, true, {}},
	};
	for (const clipCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		float cx = c.in.x, cy = c.in.y, cw = c.in.w, ch = c.in.h;
		EXPECT_EQ(plain.ClippedCoords(&cx, &cy, &cw, &ch), c.clipped);
		if (!c.clipped) {
			EXPECT_EQ(kuRectangle(cx, cy, cw, ch), c.out);
		}
		// the optimised context, pushed the same rectangles, agrees
		opt.PushClipRect(kuRectangle(0, 0, 640, 480));
		opt.PushClipRect(kuRectangle(100, 100, 200, 100));
		float ox = c.in.x, oy = c.in.y, ow = c.in.w, oh = c.in.h;
		EXPECT_EQ(opt.ClippedCoords(&ox, &oy, &ow, &oh), c.clipped);
		if (!c.clipped) {
			EXPECT_EQ(kuRectangle(ox, oy, ow, oh), c.out);
		}
		opt.PopClipRect();
		opt.PopClipRect();
	}

	// texture coordinates follow the cut
	float tx = 50, ty = 100, tw = 100, th = 50, s1 = 0, t1 = 0, s2 = 1, t2 = 1;
	EXPECT_FALSE(plain.ClippedCoords(&tx, &ty, &tw, &th, &s1, &t1, &s2, &t2));
	EXPECT_FLOAT_EQ(s1, 0.5f);
	EXPECT_FLOAT_EQ(s2, 1);
	EXPECT_FLOAT_EQ(t1, 0);
	EXPECT_FLOAT_EQ(t2, 1);

	plain.EnableClipping(false);
	float fx = 0, fy = 0, fw = 10, fh = 10;
	EXPECT_FALSE(plain.ClippedCoords(&fx, &fy, &fw, &fh));
}

TEST_F(DeviceContextTest, OptimizedPushesIntersectAndTheSwitchPushesOrPops) {
	opt.PushClipRect(kuRectangle(0, 0, 640, 480));
	opt.PushClipRect(kuRectangle(100, 100, 100, 100));
	opt.PushClipRect(kuRectangle(300, 300, 50, 50));  // disjoint: a rectangle of negative size
	float x = 120, y = 120, w = 10, h = 10;
	EXPECT_TRUE(opt.ClippedCoords(&x, &y, &w, &h));
	x = 310, y = 310, w = 10, h = 10;
	EXPECT_TRUE(opt.ClippedCoords(&x, &y, &w, &h));
	opt.PopClipRect();
	x = 120, y = 120, w = 10, h = 10;
	EXPECT_FALSE(opt.ClippedCoords(&x, &y, &w, &h));

	// on while on: nothing; off: the top rectangle goes; on: the screen, edges a screen beyond it
	opt.EnableClipping(true);
	x = 250, y = 120, w = 10, h = 10;
	EXPECT_TRUE(opt.ClippedCoords(&x, &y, &w, &h));
	opt.EnableClipping(false);
	x = 250, y = 120, w = 10, h = 10;
	EXPECT_FALSE(opt.ClippedCoords(&x, &y, &w, &h));
	opt.EnableClipping(true);
	x = 700, y = 500, w = 10, h = 10;
	EXPECT_FALSE(opt.ClippedCoords(&x, &y, &w, &h));
	opt.PopClipRect();
	opt.PopClipRect();
	// an empty stack after pops clips to the screen
	x = 630, y = 10, w = 20, h = 10;
	EXPECT_FALSE(opt.ClippedCoords(&x, &y, &w, &h));
	EXPECT_FLOAT_EQ(w, 10);
}

// ----- pictures and rectangles -----

TEST_F(DeviceContextTest, MaterialsMirrorRepeatScaleAndOffset) {
	struct case_t {
		float w, scalex;
		float s1, s2;
	} const cases[] = {{100, 1, 0, 1}, {100, -1, 1, 0}, {-100, 1, 1, 0}, {100, 2, 0, 2}};
	for (const case_t& c : cases) {
		Rec().Reset();
		plain.DrawMaterial(10, 20, c.w, 50, nullptr, white, c.scalex, 1);
		ASSERT_EQ(Rec().pics.size(), 1u);
		EXPECT_FLOAT_EQ(Rec().pics[0].w, 100);
		EXPECT_FLOAT_EQ(Rec().pics[0].s1, c.s1);
		EXPECT_FLOAT_EQ(Rec().pics[0].s2, c.s2);
	}
	Rec().Reset();
	plain.SetSize(320, 240);
	plain.SetOffset(5, 7);
	plain.DrawMaterial(10, 20, 30, 40, nullptr, kuVec4(1, 0, 0, 0.5f));
	ASSERT_EQ(Rec().pics.size(), 1u);
	const dcPic_t& p = Rec().pics[0];
	EXPECT_EQ(kuRectangle(p.x, p.y, p.w, p.h), kuRectangle(25, 47, 60, 80));
	EXPECT_EQ(p.color, kuVec4(1, 0, 0, 0.5f));
}

TEST_F(DeviceContextTest, RotatedMaterialsAreClippedOnlyUnrotated) {
	plain.PushClipRect(kuRectangle(0, 0, 640, 480));
	plain.PushClipRect(kuRectangle(0, 0, 50, 50));
	plain.DrawMaterialRotated(100, 100, 40, 20, nullptr, white, 1, 1, 0);
	EXPECT_TRUE(Rec().pics.empty());
	EXPECT_TRUE(Rec().tris.empty());
	plain.DrawMaterialRotated(100, 100, 40, 20, nullptr, white, 1, 1, (float)M_PI / 2);
	Rec().Flush();
	ASSERT_EQ(Rec().tris.size(), 1u);
	const dcTris_t& t = Rec().tris[0];
	ASSERT_EQ(t.verts.size(), 4u);
	EXPECT_EQ(t.indexes, std::vector<uint16_t>({0, 1, 2, 0, 2, 3}));
	// a quarter turn about the centre (120, 110): the top-left corner goes to (130, 90)
	EXPECT_NEAR(t.verts[0].xyz.x, 130, 1e-4);
	EXPECT_NEAR(t.verts[0].xyz.y, 90, 1e-4);
	EXPECT_EQ(t.verts[0].color2[0], 0x80);
}

TEST_F(DeviceContextTest, TransformedPicturesBecomePolygonsCutToTheScreen) {
	kuMat3 nearIdentity = mat3_identity;
	nearIdentity[0][1] = 5e-7f;
	plain.SetTransformInfo(kuVec3(0, 0, 0), nearIdentity);
	plain.DrawStretchPic(10, 10, 20, 20, 0, 0, 1, 1, nullptr);
	EXPECT_EQ(Rec().pics.size(), 1u);
	EXPECT_TRUE(Rec().tris.empty());

	// scaled by 2 about (600, 240): the right part leaves the screen and is cut off
	kuMat3 twice = mat3_identity * 2.0f;
	plain.SetTransformInfo(kuVec3(600, 240, 0), twice);
	plain.DrawStretchPic(590, 230, 40, 20, 0, 0, 1, 1, nullptr);
	Rec().Flush();
	ASSERT_EQ(Rec().tris.size(), 1u);
	const dcTris_t& t = Rec().tris[0];
	ASSERT_GE(t.verts.size(), 3u);
	EXPECT_EQ(t.indexes.size(), 3 * (t.verts.size() - 2));
	float minX = 1e9f, maxX = -1e9f;
	for (const kuDrawVert& v : t.verts) {
		minX = std::min(minX, v.xyz.x);
		maxX = std::max(maxX, v.xyz.x);
	}
	EXPECT_NEAR(minX, 580, 1e-3);
	EXPECT_NEAR(maxX, 640, 1e-3);
	// the texture follows the cut: s at the screen edge is (640 - 580) / 80
	bool edge = false;
	for (const kuDrawVert& v : t.verts) {
		if (fabsf(v.xyz.x - 640) < 1e-3f) {
			edge = true;
			EXPECT_NEAR(HalfToFloat(v.st[0]), 0.75f, 1e-3);
		}
	}
	EXPECT_TRUE(edge);
}

TEST_F(DeviceContextTest, RectanglesDrawNothingTransparentAndFourEdges) {
	plain.DrawFilledRect(0, 0, 10, 10, kuVec4(1, 1, 1, 0));
	plain.DrawRect(0, 0, 10, 10, 1, kuVec4(1, 1, 1, 0));
	EXPECT_TRUE(Rec().pics.empty());
	plain.DrawFilledRect(1, 2, 3, 4, white);
	ASSERT_EQ(Rec().pics.size(), 1u);
	EXPECT_EQ(Rec().pics[0].s2, 0);
	Rec().Reset();
	plain.DrawRect(10, 20, 100, 50, 2, kuVec4(0, 1, 0, 1));
	ASSERT_EQ(Rec().pics.size(), 4u);
	const kuRectangle expected[4] = {{10, 20, 2, 50}, {108, 20, 2, 50}, {10, 20, 100, 2}, {10, 68, 100, 2}};
	for (int i = 0; i < 4; i++) {
		const dcPic_t& p = Rec().pics[i];
		EXPECT_EQ(kuRectangle(p.x, p.y, p.w, p.h), expected[i]) << i;
		EXPECT_EQ(p.color, kuVec4(0, 1, 0, 1));
	}
}

TEST_F(DeviceContextTest, PointerIsClampedAndChosenByTheUseBinding) {
	float x = -5, y = 500;
	plain.DrawCursor(&x, &y, 32);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 480);
	ASSERT_EQ(Rec().pics.size(), 1u);
	EXPECT_EQ(kuRectangle(Rec().pics[0].x, Rec().pics[0].y, Rec().pics[0].w, Rec().pics[0].h),
	          kuRectangle(0, 480, 32, 32));

	kuKeyInput::Init();
	struct case_t {
		int n;
		bool pad;
		bool bound;
		int kind;
	} const cases[] = {
	    {0, false, false, 0}, {6, true, true, 0}, {3, false, true, 1}, {3, true, false, 1}, {3, true, true, 3}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.n);
		cvarSystem->SetCVarBool("in_useJoystick", c.pad);
		kuKeyInput::SetBinding(K_JOY1 + 1, c.bound ? "_use" : "");
		plain.SetCursor(c.n);
		EXPECT_EQ(plain.GetCursor(), c.kind);
	}
	kuKeyInput::Shutdown();
	cvarSystem->SetCVarBool("in_useJoystick", false);
}

// ----- text -----

TEST_F(DeviceContextTest, MeasuresSkipColourEscapes) {
	struct case_t {
		const char* text;
		int limit;
		int width;
	} const cases[] = {{"^1ab", 0, 20}, {"a^ b", 0, 40}, {"ab^", 0, 30}, {"abcd", 2, 20}, {"^1abcd", 3, 10}};
	for (const case_t& c : cases) {
		EXPECT_EQ(plain.TextWidth(c.text, 1, c.limit), c.width) << c.text;
	}
	EXPECT_EQ(plain.TextWidth(nullptr, 1, 0), 0);
	EXPECT_EQ(plain.CharWidth('x', 0.5f), 5);
	EXPECT_EQ(plain.MaxCharWidth(1), 10);
	EXPECT_EQ(plain.TextHeight("ignored", 1, 0), 12);
}

TEST_F(DeviceContextTest, OneLineColoursFollowTheEscapes) {
	const kuVec4 given(0.5f, 0.5f, 0.5f, 0.75f);
	const kuVec4& one = *kuStr::ColorForIndex('1');
	const kuVec4 escaped(one.x, one.y, one.z, 0.75f);
	EXPECT_EQ(plain.DrawTextA(0, 100, 1, given, "ab^1cd^0e", 0, 0, 0), 9);
	ASSERT_EQ(Rec().pics.size(), 5u);
	const kuVec4 expected[5] = {given, given, escaped, escaped, given};
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(Rec().pics[i].color, expected[i]) << i;
		EXPECT_FLOAT_EQ(Rec().pics[i].x, 10.0f * i + 1) << i;
		EXPECT_FLOAT_EQ(Rec().pics[i].y, 90) << i;
	}
	// the optimised path writes the same quads with packed colours
	EXPECT_EQ(opt.DrawTextA(0, 100, 1, given, "ab^1cd^0e", 0, 0, 0), 9);
	Rec().Flush();
	ASSERT_EQ(Rec().tris.size(), 5u);
	for (int i = 0; i < 5; i++) {
		const dcTris_t& t = Rec().tris[i];
		EXPECT_TRUE(t.glyph);
		EXPECT_EQ(t.indexes, std::vector<uint16_t>({3, 0, 2, 2, 0, 1}));
		EXPECT_FLOAT_EQ(t.verts[0].xyz.x, Rec().pics[i].x);
		EXPECT_FLOAT_EQ(t.verts[0].xyz.y, Rec().pics[i].y);
		EXPECT_FLOAT_EQ(t.verts[2].xyz.x, Rec().pics[i].x + 8);
		EXPECT_FLOAT_EQ(t.verts[2].xyz.y, Rec().pics[i].y + 12);
		uint32_t packed;
		memcpy(&packed, t.verts[0].color, 4);
		EXPECT_EQ(packed, PackColor(expected[i])) << i;
	}
	// alpha 0 draws nothing; the plain form still counts the bytes
	Rec().Reset();
	EXPECT_EQ(plain.DrawTextA(0, 100, 1, kuVec4(1, 1, 1, 0), "abc", 0, 0, 0), 3);
	EXPECT_EQ(opt.DrawTextA(0, 100, 1, kuVec4(1, 1, 1, 0), "abc", 0, 0, 0), 0);
	EXPECT_TRUE(Rec().pics.empty());
	EXPECT_TRUE(Rec().tris.empty());
}

TEST_F(DeviceContextTest, AnEscapeAtTheEndOfTheTextReadsNoFurther) {
	// exactly as long as the text, so a read past its end is caught
	std::unique_ptr<char[]> text(new char[4]);
	memcpy(text.get(), "ab^", 4);
	EXPECT_EQ(opt.DrawTextA(0, 100, 1, white, text.get(), 0, 0, 0), 3);
	Rec().Flush();
	EXPECT_EQ(Rec().tris.size(), 2u);
	EXPECT_EQ(plain.DrawTextA(0, 100, 1, white, text.get(), 0, 0, 0), 3);
	EXPECT_EQ(Rec().pics.size(), 3u);  // the plain form draws a lone "^"
}

TEST_F(DeviceContextTest, TheEditCursorBlinksAtItsByte) {
	plain.DrawTextA(0, 100, 1, white, "abc", 0, 0, 0, 1);
	ASSERT_EQ(Rec().pics.size(), 4u);
	EXPECT_FLOAT_EQ(Rec().pics[2].x, 11);  // the cursor at the pen of "b"
	Rec().Reset();
	plain.DrawTextA(0, 100, 1, white, "abc", 0, 0, 0, 3);
	ASSERT_EQ(Rec().pics.size(), 4u);
	EXPECT_FLOAT_EQ(Rec().pics[3].x, 31);  // after the last character
	Rec().Reset();
	kuLib::frameNumber = 0x10;
	plain.DrawTextA(0, 100, 1, white, "abc", 0, 0, 0, 1);
	EXPECT_EQ(Rec().pics.size(), 3u);
	kuLib::frameNumber = 0;
	// the optimised context hands text with a cursor to the plain form
	Rec().Reset();
	opt.DrawTextA(0, 100, 1, white, "abc", 0, 0, 0, 1);
	EXPECT_EQ(Rec().pics.size(), 4u);
	EXPECT_TRUE(Rec().tris.empty());
}

// The baselines of the glyph pictures drawn, in order, one per line.
std::vector<float> Baselines(const kuDcRecorder& rec) {
	std::vector<float> out;
	for (const dcPic_t& p : rec.pics) {
		if (out.empty() || out.back() != p.y + 10) {
			out.push_back(p.y + 10);
		}
	}
	return out;
}

TEST_F(DeviceContextTest, LayoutAlignsWrapsAndBreaksLines) {
	const kuRectangle r(100, 50, 50, 200);
	// without wrapping: the first line's bytes; a line wider than the box ends after its first overflow
	EXPECT_EQ(plain.DrawTextA("abc\ndef", 1, 0, white, r, false), 3);
	EXPECT_EQ(Rec().pics.size(), 3u);
	Rec().Reset();
	EXPECT_EQ(plain.DrawTextA("abcdefgh", 1, 0, white, kuRectangle(0, 0, 25, 100), false), 3);
	EXPECT_EQ(Rec().pics.size(), 3u);

	// wrapping after the blank: the second word on the next baseline, line height plus 5 lower
	Rec().Reset();
	EXPECT_EQ(plain.DrawTextA("abc def", 1, 0, white, r, true), 50 / 11);
	EXPECT_EQ(Baselines(Rec()), std::vector<float>({62, 79}));
	ASSERT_EQ(Rec().pics.size(), 7u);
	EXPECT_FLOAT_EQ(Rec().pics[4].x, 101);

	struct case_t {
		const char* text;
		int lines;
	} const cases[] = {{"ab\r\ncd", 2}, {"ab\n\rcd", 2}, {"ab\n\ncd", 3}, {"ab^1", 1}, {"ab\ncd^", 2}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.text);
		Rec().Reset();
		plain.DrawTextA(c.text, 1, 0, white, r, true);
		EXPECT_EQ(Baselines(Rec()).size(), (size_t)c.lines - (strstr(c.text, "\n\n") ? 1 : 0));
	}

	// centred and right aligned
	Rec().Reset();
	plain.DrawTextA("ab", 1, 1, white, kuRectangle(100, 0, 100, 50), true);
	plain.DrawTextA("ab", 1, 2, white, kuRectangle(100, 0, 100, 50), true);
	ASSERT_EQ(Rec().pics.size(), 4u);
	EXPECT_FLOAT_EQ(Rec().pics[0].x, 141);
	EXPECT_FLOAT_EQ(Rec().pics[2].x, 181);

	// lines below the box are not drawn
	Rec().Reset();
	plain.DrawTextA("a\nb\nc", 1, 0, white, kuRectangle(0, 0, 50, 30), true);
	EXPECT_EQ(Rec().pics.size(), 2u);
}

TEST_F(DeviceContextTest, MeasuringFillsTheLineStartsAndDrawsNothing) {
	struct case_t {
		const char* text;
		std::vector<int> breaks;
	} const cases[] = {
	    {"ab cd\nef", {0, 3, 6, 8}},
	    {"abcdef", {0, 4, 6}},  // a word cut in the middle
	    {"a^1b cd", {0, 5, 7}},
	    {"", {0}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.text);
		kuList<int> breaks;
		plain.DrawTextA(c.text, 1, 0, white, kuRectangle(0, 0, 30, 0), true, -1, true, &breaks);
		EXPECT_EQ(std::vector<int>(breaks.Ptr(), breaks.Ptr() + breaks.Num()), c.breaks);
	}
	EXPECT_TRUE(Rec().pics.empty());
}

// What a layout drew, place, glyph and colour of each picture, as one number.
uint64_t PicturesDigest(const kuDcRecorder& rec) {
	uint64_t h = 1469598103934665603ull;
	for (const dcPic_t& p : rec.pics) {
		const float values[] = {p.x, p.y, p.w, p.s1, p.t1, p.color.x, p.color.y, p.color.z, p.color.w};
		for (float v : values) {
			h = (h ^ (uint64_t)(int64_t)std::lround(v * 64)) * 1099511628211ull;
		}
	}
	return h;
}

// The line starts and the drawn pictures of texts where the pending line's bytes are not all the text's: escapes
// before line breaks and at the end, pairs of breaks, words cut in the middle and carried over, several bytes of
// one character, and the cursor on each kind of byte. The figures are those of the layout that appended a byte at
// a time and read each character by itself.
TEST_F(DeviceContextTest, LayoutOfEscapesBreaksAndCutWordsStaysAsItWas) {
	struct case_t {
		const char* text;
		float width;
		int cursor;
		std::vector<int> breaks;
		size_t pictures;
		uint64_t digest;
	} const cases[] = {
	    {"ab^\ncd ef", 30, -1, {0, 6, 9}, 6, 4914406702369422555ull},
	    {"a^\n^\rb c\r\nd", 30, 3, {0, 7, 10, 11}, 6, 4885095067563884203ull},
	    {"^1abcdefghij^2klm nop", 30, 7, {0, 5, 9, 14, 18, 21}, 18, 3721092567434630427ull},
	    {"abcdefghijklmnopqrstu vw", 45, 22, {0, 5, 10, 15, 20, 24}, 25, 1523196167179892513ull},
	    {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac x", 30, 4, {0, 6, 16, 17}, 10, 6233325477007561147ull},
	    {"one two  three\n\nfour^", 45, 15, {0, 4, 8, 13, 15, 16, 21}, 20, 2316254515222955363ull},
	    {"^^^1a^ b^", 20, 2, {0, 5, 9}, 6, 6551702823246190715ull},
	    {"the quick\tbrown fox\x7f jumps over  the lazy dog^3 again and\xc3\xa9 again",
	     45,
	     30,
	     {0, 4, 9, 10, 15, 16, 21, 26, 27, 32, 33, 38, 42, 48, 53, 54, 60, 65},
	     63,
	     4638297047047881257ull},
	    {"a b c d e f g h i j k l m n o p q r s t u v w x y z",
	     33,
	     51,
	     {0, 2, 6, 8, 12, 14, 18, 20, 24, 26, 30, 32, 36, 38, 42, 44, 48, 51},
	     52,
	     15384181914693591219ull},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.text);
		const kuRectangle r(5, 5, c.width, 400);
		kuList<int> breaks;
		plain.DrawTextA(c.text, 1, 0, white, r, true, c.cursor, true, &breaks);
		Rec().Reset();
		plain.DrawTextA(c.text, 1, 0, white, r, true, c.cursor);
		EXPECT_EQ(std::vector<int>(breaks.Ptr(), breaks.Ptr() + breaks.Num()), c.breaks);
		EXPECT_EQ(Rec().pics.size(), c.pictures);
		EXPECT_EQ(PicturesDigest(Rec()), c.digest);
	}
}

// A GUI file or save may give any float: measures end at the int range instead of wrapping.
TEST_F(DeviceContextTest, ScalesAndRectanglesPastTheIntRangeMeasureAtItsEnds) {
	EXPECT_EQ(plain.CharWidth('x', 1e30f), INT_MAX);
	EXPECT_EQ(plain.MaxCharWidth(1e30f), INT_MAX);
	EXPECT_EQ(plain.TextHeight("x", -1e30f, 0), INT_MIN);
	EXPECT_EQ(plain.TextWidth("abc", 1e30f, 0), INT_MAX);
	EXPECT_EQ(plain.DrawTextA("ab", 1, 0, white, kuRectangle(0, 0, 1e24f, 50), true, -1, true), INT_MAX);
	EXPECT_EQ(plain.DrawTextA("ab", 1e30f, 0, white, kuRectangle(0, 0, -1e24f, 50), true, -1, true), INT_MIN);
	EXPECT_EQ(plain.DrawTextA("a b", 1e30f, 0, white, kuRectangle(0, 0, 30, 1e30f), true), 0);
}

TEST_F(DeviceContextTest, EmptyTextShowsOnlyTheCursor) {
	plain.DrawTextA("", 1, 0, white, kuRectangle(20, 30, 100, 50), true, 0);
	ASSERT_EQ(Rec().pics.size(), 1u);
	EXPECT_FLOAT_EQ(Rec().pics[0].x, 21);
	EXPECT_FLOAT_EQ(Rec().pics[0].y, 30 + 12 - 10);
}

TEST_F(DeviceContextTest, BothContextsLayTextOutAlike) {
	const char* text = "^2Wrapped ^7and ^1coloured^0 text\nover lines";
	const kuRectangle r(10, 10, 120, 200);
	plain.DrawTextA(text, 1, 1, white, r, true);
	const std::vector<dcPic_t> pics = Rec().pics;
	Rec().Reset();
	opt.DrawTextA(text, 1, 1, white, r, true);
	Rec().Flush();
	ASSERT_EQ(Rec().tris.size(), pics.size());
	for (size_t i = 0; i < pics.size(); i++) {
		const kuDrawVert& v = Rec().tris[i].verts[0];
		EXPECT_FLOAT_EQ(v.xyz.x, pics[i].x) << i;
		EXPECT_FLOAT_EQ(v.xyz.y, pics[i].y) << i;
		uint32_t packed;
		memcpy(&packed, v.color, 4);
		EXPECT_EQ(packed, PackColor(pics[i].color)) << i;
	}
}

// Everything a recorder holds, in order, as text: the colours set, the pictures and the triangle lists.
std::string Recorded(kuDcRecorder& rec) {
	rec.Flush();
	std::string out;
	char b[160];
	for (const kuVec4& c : rec.colors) {
		snprintf(b, sizeof(b), "colour %a %a %a %a\n", c.x, c.y, c.z, c.w);
		out += b;
	}
	for (const dcPic_t& p : rec.pics) {
		snprintf(b, sizeof(b), "pic %a %a %a %a %a %a %a %a %p %a\n", p.x, p.y, p.w, p.h, p.s1, p.t1, p.s2, p.t2,
		         (const void*)p.material, p.color.x + 2 * p.color.y + 4 * p.color.z + 8 * p.color.w);
		out += b;
	}
	for (const dcTris_t& t : rec.tris) {
		out += t.glyph ? "glyph" : "tris";
		for (const kuDrawVert& v : t.verts) {
			uint32_t packed;
			memcpy(&packed, v.color, 4);
			snprintf(b, sizeof(b), " %a,%a,%a %x %x %x", v.xyz.x, v.xyz.y, v.xyz.z, v.st[0], v.st[1], packed);
			out += b;
		}
		out += "\n";
	}
	return out;
}

// ----- lines outside the clip -----

// A laid-out text paints no line whose glyphs the clip throws away, yet sets every colour its escapes set: through
// both contexts, in ten windows, the layout, DrawLines and DrawLaidOutLines record what painting every line they
// laid out with the one-line DrawTextA records. The windows put lines wholly and partly outside the clip on both
// sides, the cursor on lines out of view (on an escape's code it sets the escape's colour first), turn the glyphs
// upside down, transform the context, give the clip no or a negative size or switch it off.
TEST_F(DeviceContextTest, LinesOutsideTheClipAreNotPaintedAndTheRestAreAsBefore) {
	std::string text;
	for (int i = 0; i < 40; i++) {
		text += "^" + std::to_string(i % 10) + "row " + std::to_string(i) + (i % 4 == 3 ? "\n" : " ^ ^^words ");
	}
	const int escapeOnLine = (int)text.find("^7row 17");
	kuMat3 turned;
	turned.Identity();
	turned[0] = kuVec3(0.8f, 0.6f, 0);
	turned[1] = kuVec3(-0.6f, 0.8f, 0);
	const struct window_t {
		const char* what;
		kuRectangle clip;
		float top;  // of the laid-out rectangle
		float scale;
		int cursor;
		bool turned;
		bool clipping;
	} windows[] = {
	    {"a view in the middle of the text", kuRectangle(0, 100, 640, 60), -300, 1, -1, false, true},
	    {"the cursor on an escape's code above the view", kuRectangle(0, 300, 640, 50), 20, 1, escapeOnLine + 1, false,
	     true},
	    {"the cursor below the view", kuRectangle(5, 40, 300, 30), 10, 1, (int)text.size() - 30, false, true},
	    {"a view between two lines' glyphs", kuRectangle(0, 35.5f, 640, 3), 10, 1, -1, false, true},
	    {"lines cut by the view's edges", kuRectangle(0, 102.5f, 640, 25), -200, 1, 40, false, true},
	    {"glyphs upside down", kuRectangle(0, 200, 640, 40), 400, -1, -1, false, true},
	    {"a smaller scale", kuRectangle(20, 60, 200, 33), -50, 0.5f, 100, false, true},
	    {"a turned context", kuRectangle(0, 150, 640, 40), -100, 1, -1, true, true},
	    {"a view of no height, and one of a negative size", kuRectangle(0, 120, 640, 0), -100, 1, -1, false, true},
	    {"the clip switched off", kuRectangle(0, 120, 640, 30), -100, 1, 12, false, false},
	};
	const kuVec4 given(0.5f, 0.75f, 1, 0.5f);
	for (const window_t& w : windows) {
		for (kuDeviceContext* d : {static_cast<kuDeviceContext*>(&plain), static_cast<kuDeviceContext*>(&opt)}) {
			SCOPED_TRACE(std::string(w.what) + (d == &plain ? ", plain" : ", optimized"));
			d->SetTransformInfo(kuVec3(300, 200, 0), w.turned ? turned : mat3_identity);
			if (d == &plain) {
				plain.PushClipRect(kuRectangle(0, 0, 640, 480));  // the bottom rectangle clips nothing
			}
			d->PushClipRect(w.clip);
			if (w.clip.h == 0) {
				d->PushClipRect(kuRectangle(0, 400, 640, 20));  // disjoint: the optimized one's is negative
			}
			d->EnableClipping(w.clipping);
			const kuRectangle rect(10, w.top, 200, 4000);
			kuList<kuTextLine> lines;
			Rec().Reset();
			d->DrawTextA(text.c_str(), w.scale, 0, given, rect, true, w.cursor, false, nullptr, 0, &lines);
			const std::string laidOut = Recorded(Rec());
			ASSERT_GE(lines.Num(), 10);
			Rec().Reset();
			d->DrawLines(lines, w.scale, given);
			const std::string again = Recorded(Rec());
			Rec().Reset();
			d->DrawLaidOutLines(lines, w.scale, given, rect, w.cursor);
			const std::string steppedAgain = Recorded(Rec());
			Rec().Reset();
			for (const kuTextLine& line : lines) {
				d->DrawTextA(line.x, line.y, w.scale, given, line.text.c_str(), 0, 0, 0, line.cursor);
			}
			const std::string everyLine = Recorded(Rec());
			EXPECT_EQ(laidOut, everyLine);
			EXPECT_EQ(again, everyLine);
			EXPECT_EQ(steppedAgain, everyLine);
			EXPECT_NE(everyLine.find("colour"), std::string::npos);
			d->EnableClipping(true);
			if (w.clip.h == 0) {
				d->PopClipRect();
			}
			d->PopClipRect();
			if (d == &plain) {
				plain.PopClipRect();
			}
			d->SetTransformInfo(kuVec3(0, 0, 0), mat3_identity);
		}
	}
}

// ----- measuring again after an edit -----

// Sixteen edits, one after the other, each measured again from the lines the measure before left: the line starts
// and every line (its pen, cursor, bytes, break and what it carries) are those of measuring the whole text. The
// edits change the byte after a lone CR into LF and take a pair's LF away, open and close blanks that carry words
// over, put a "^" before a line break, cut a character of two bytes and change the first and the last bytes.
TEST_F(DeviceContextTest, AnEditLaysTheTextOutAsAWholeLayoutDoes) {
	std::string text =
	    "the quick brown fox jumps over the lazy dog\r\nabcdefghijklmnopqrstuvwxyzabcdefghij ^1colour^0 words\rxyz"
	    "\n\nmore words to wrap over a few lines\n\xc3\xa9t\xc3\xa9 and the last line of the text";
	struct edit_t {
		const char* what;
		const char* at;  // the edit starts at this text's first place, or at the end when null
		int erase;
		const char* insert;
	} const edits[] = {
	    {"a character at the end", nullptr, 0, "!"},
	    {"a character in a word cut in the middle", "mnop", 0, "x"},
	    {"the byte after a lone CR made an LF", "\rxyz", 1, "\r\n"},
	    {"the LF of a pair taken out", "\r\nab", 2, "\r"},
	    {"a blank in a cut word", "qrst", 0, " "},
	    {"a blank taken out, joining two words", " fox", 1, ""},
	    {"a caret before a line break", "\n\nmore", 0, "^"},
	    {"a character at the start", "the quick", 0, "T"},
	    {"a character of two bytes", "wrap", 0, "\xc3\xa9"},
	    {"the first byte of one taken out", "\xa9t\xc3", 0, ""},
	    {"a run of bytes over two lines taken out", "lazy", 12, ""},
	    {"a word wider than a line at the end", nullptr, 0, " abcdefghijklmnopqrstuvwxyz0123456789"},
	    {"line breaks in a line", "over a", 0, "\n\n\n"},
	    {"the last byte taken out", nullptr, -1, ""},
	    {"a tab", "words to", 0, "\t"},
	    {"the start of the last line", "and the last", 1, "A"},
	};
	const kuRectangle rect(5, 10, 97, 400);
	auto measure = [&](const std::string& t, int cursor, kuList<int>& breaks, kuList<kuTextLine>& lines) {
		breaks.Clear();
		lines.SetNum(0);
		plain.DrawTextA(t.c_str(), 1, 0, white, rect, true, cursor, true, &breaks, 0, &lines);
	};
	auto lineText = [](const kuList<kuTextLine>& lines) {
		std::string out;
		char b[80];
		for (const kuTextLine& l : lines) {
			snprintf(b, sizeof(b), "%a %a %d %d %d %d |", l.x, l.y, l.cursor, l.lastBreak, l.bumps, l.carried);
			out += b + std::string(l.text.c_str()) + "|\n";
		}
		return out;
	};
	kuList<int> breaks, whole;
	kuList<kuTextLine> lines, wholeLines;
	measure(text, 0, breaks, lines);
	for (const edit_t& e : edits) {
		SCOPED_TRACE(e.what);
		const std::string before = text;
		if (e.at == nullptr) {
			if (e.erase < 0) {
				text.erase(text.size() - 1);
			}
			text += e.insert;
		} else {
			const size_t at = text.find(e.at);
			ASSERT_NE(at, std::string::npos);
			const size_t from = e.at[0] == '\xa9' ? at - 1 : at;  // the lead byte of the character found
			text.replace(from, (size_t)e.erase, e.insert);
		}
		size_t changed = 0;
		while (changed < before.size() && changed < text.size() && before[changed] == text[changed]) {
			changed++;
		}
		const int cursor = (int)changed + (int)strlen(e.insert);
		plain.RemeasureText(text.c_str(), 1, 0, rect, cursor, (int)changed, breaks, lines);
		measure(text, cursor, whole, wholeLines);
		EXPECT_EQ(std::vector<int>(breaks.begin(), breaks.end()), std::vector<int>(whole.begin(), whole.end()));
		EXPECT_EQ(lineText(lines), lineText(wholeLines));
		EXPECT_GT(wholeLines.Num(), 10);
	}
}

TEST(RectangleTest, TextOfAnyValueFits) {
	const kuRectangle big(3.4e38f, -3.4e38f, 1.5f, -2);
	char expected[256];
	snprintf(expected, sizeof(expected), "%.2f %.2f %.2f %.2f", 3.4e38f, -3.4e38f, 1.5f, -2.0f);
	EXPECT_STREQ(big.String(), expected);
	// eight results stay valid
	const char* first = kuRectangle(1, 2, 3, 4).String();
	for (int i = 0; i < 7; i++) {
		kuRectangle(5, 6, 7, 8).String();
	}
	EXPECT_STREQ(first, "1.00 2.00 3.00 4.00");
}

}  // namespace
