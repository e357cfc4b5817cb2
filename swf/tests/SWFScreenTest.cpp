// Movies drawn on the virtual display through the real renderer and read back:
// opaque and translucent squares, an add term, a masked square, a bitmap fill
// out of the image atlas, a morph half-way, black bars beside a narrow stage,
// the cursor, the clear the 2D view gives the stencil, and a text field in the
// engine's generated DejaVu font whose lit pixels lie in the glyph quads its layout gives.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"
#include "swf/SWFShapes.h"
#include "swf/SWFText.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "sys/GLimp.h"

extern kuCVar swf_timescale;

namespace {

class SWFScreenTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		// masks need a stencil: without one this must fail, not pass blind
		ASSERT_GE(glimpConfig.stencilBits, 8);
		swf_timescale.SetFloat(0.0f);
	}
	void TearDown() override {
		swf.reset();
		kuSWF::isMouseInClientArea = false;
		swf_timescale.SetFloat(1.0f);
		RenderTest::TearDown();
	}

	// A stage of w x h pixels with nothing on its timeline but the definitions.
	// A movie of its own name keeps its atlas apart from pictures earlier tests' movies left loaded.
	void Start(int w, int h, const bytes_t& definitions = {}, const std::string& name = "screen_test") {
		bytes_t tags = definitions + Show() + Tag(Tag_End);
		PutGameFile("swf/" + name + ".swf", Movie(tags, 1, 'F', 8, StageRect(0, w * 20, 0, h * 20)));
		swf = std::make_unique<kuSWF>(name.c_str());
		RemoveGameFile("swf/" + name + ".swf");
		ASSERT_TRUE(swf->IsLoaded());
		ASSERT_NE(swf->white, nullptr);
		swf->Activate(true);
	}
	kuSWFShape* Square(int id, float x, float y, float size, swfColorRGBA_t color) {
		kuSWFShape* shape = swf->AddDictionaryEntry(id, SWF_DICT_SHAPE)->shape;
		shape->startBounds.tl.Set(x, y);
		shape->startBounds.br.Set(x + size, y + size);
		shape->endBounds = shape->startBounds;
		kuSWFShapeDrawFill& fill = shape->fillDraws.Alloc();
		fill.style.startColor = color;
		for (const kuVec2& v : {kuVec2(x, y), kuVec2(x + size, y), kuVec2(x + size, y + size), kuVec2(x, y + size)}) {
			fill.startVerts.Append(v);
		}
		for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
			fill.indices.Append(i);
		}
		return shape;
	}
	swfDisplayEntry_t& Put(int depth, int character, int clipDepth = 0) {
		swfDisplayEntry_t& e = swf->GetMainSpriteInstance()->displayList.Alloc();
		e.depth = static_cast<uint16_t>(depth);
		e.characterID = static_cast<uint16_t>(character);
		e.clipDepth = static_cast<uint16_t>(clipDepth);
		return e;
	}
	void Frame() {
		swf->Render(renderSystem);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// The window pixel under a stage point of a stage as tall as the window.
	rgb_t StagePixel(float x, float y) const {
		const float scale = HEIGHT / swf->frameHeight;
		const float tx = (WIDTH - swf->frameWidth * scale) * 0.5f;
		return ReadPixel(static_cast<int>(x * scale + tx), HEIGHT - 1 - static_cast<int>(y * scale));
	}
	static swfColorRGBA_t Rgba(int r, int g, int b, int a) {
		swfColorRGBA_t c;
		c.r = static_cast<uint8_t>(r), c.g = static_cast<uint8_t>(g), c.b = static_cast<uint8_t>(b);
		c.a = static_cast<uint8_t>(a);
		return c;
	}

	// An opaque picture of one colour, as a 32-bit uncompressed TGA.
	static bytes_t TGA(int size, int r, int g, int b) {
		bytes_t tga(18, 0);
		tga[2] = 2;
		tga[12] = static_cast<uint8_t>(size);
		tga[14] = static_cast<uint8_t>(size);
		tga[16] = 32;
		tga[17] = 8;
		for (int i = 0; i < size * size; i++) {
			Append(tga, {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255});
		}
		return tga;
	}

	std::unique_ptr<kuSWF> swf;
};

// The framebuffer rounds each channel to the nearest of its 256 levels; a blend worked out here in floats
// may lie on the other side of a half level from the one the GPU computed: one level either way, no more.
const int ROUNDING_LEVELS = 1;
#define EXPECT_PIXEL(pixel, wantR, wantG, wantB)                                                                 \
	do {                                                                                                         \
		const rgb_t got = (pixel);                                                                               \
		EXPECT_TRUE(Near(got, wantR, wantG, wantB, ROUNDING_LEVELS))                                             \
		    << got.r << " " << got.g << " " << got.b << " want " << (wantR) << " " << (wantG) << " " << (wantB); \
	} while (0)

TEST_F(SWFScreenTest, SolidTranslucentAndAddedColoursBlendFromStraightColour) {
	Start(320, 240);
	Square(1, 10, 10, 40, Rgba(0, 0, 255, 255));  // opaque blue
	Square(2, 60, 10, 40, Rgba(255, 0, 0, 128));  // half red over the black frame
	Square(3, 110, 10, 40, Rgba(128, 128, 128, 255));
	Put(1, 1);
	Put(2, 2);
	Put(3, 3).cxf.add.Set(0.0f, 0.25f, 0.0f, 0.0f);  // a green add term
	Put(4, 1).matrix.tx = 160;                       // blue, then half red over it
	Put(5, 2).matrix.tx = 110;
	Frame();
	EXPECT_PIXEL(StagePixel(30, 30), 0, 0, 255);
	EXPECT_PIXEL(StagePixel(80, 30), 128, 0, 0);
	// the add term is packed as 128 + add x 127 in bytes: 0.25 arrives as (160 - 128) / 127
	const int green = static_cast<int>((128 / 255.0f + 32 / 127.0f) * 255 + 0.5f);
	EXPECT_PIXEL(StagePixel(130, 30), 128, green, 128);
	EXPECT_PIXEL(StagePixel(190, 30), 128, 0, 127);
	EXPECT_PIXEL(StagePixel(200, 200), 0, 0, 0);
}

TEST_F(SWFScreenTest, AnOpaqueFillHidesWhatLiesUnderItExactly) {
	Start(320, 240);
	Square(1, 0, 0, 320, Rgba(255, 255, 255, 255));
	Square(2, 20, 20, 100, Rgba(255, 0, 0, 255));
	Square(3, 140, 20, 100, Rgba(0, 0, 0, 255));
	Put(1, 1);
	Put(2, 2);
	Put(3, 3);
	Frame();
	// nothing added is exactly nothing: full red, and not a level of the white behind
	const struct {
		float x, y;
		int r, g, b;
	} cases[] = {{60, 60, 255, 0, 0}, {190, 60, 0, 0, 0}, {280, 200, 255, 255, 255}};
	for (const auto& c : cases) {
		const rgb_t got = StagePixel(c.x, c.y);
		EXPECT_TRUE(Near(got, c.r, c.g, c.b, 0)) << c.x << " " << c.y << ": " << got.r << " " << got.g << " " << got.b;
	}
}

TEST_F(SWFScreenTest, AMaskShowsOnlyWhatItCovers) {
	Start(320, 240);
	Square(1, 40, 40, 40, Rgba(255, 255, 255, 255));  // the mask
	Square(2, 20, 20, 120, Rgba(0, 255, 0, 255));
	Put(1, 1, 2);
	Put(2, 2);                  // masked
	Put(3, 2).matrix.tx = 150;  // past the mask: whole
	Frame();
	EXPECT_PIXEL(StagePixel(60, 60), 0, 255, 0);
	EXPECT_PIXEL(StagePixel(30, 30), 0, 0, 0);
	EXPECT_PIXEL(StagePixel(120, 120), 0, 0, 0);
	EXPECT_PIXEL(StagePixel(180, 30), 0, 255, 0);
	EXPECT_PIXEL(StagePixel(260, 120), 0, 255, 0);
	// the next frame starts from the view's clear again
	Frame();
	EXPECT_PIXEL(StagePixel(60, 60), 0, 255, 0);
	EXPECT_PIXEL(StagePixel(30, 30), 0, 0, 0);
}

TEST_F(SWFScreenTest, ABitmapFillSamplesItsAtlasBorderNotTheAtlasBackground) {
	// 4 x 4 pixels: three columns blue, the last green 200 (stored at full range, scaled back when drawn).
	// With its border the picture takes two 4 x 4 blocks of the block-compressed atlas, one colour each.
	bytes_t xrgb;
	for (int y = 0; y < 4; y++) {
		for (int x = 0; x < 4; x++) {
			Append(xrgb, x < 3 ? bytes_t{0, 0, 0, 255} : bytes_t{0, 0, 200, 0});
		}
	}
	bytes_t lossless = U16(1);
	Append(lossless, {5});
	Append(lossless, U16(4));
	Append(lossless, U16(4));
	Append(lossless, Zlib(xrgb));
	Start(320, 240, Tag(Tag_DefineBitsLossless, lossless, true), "screen_test_bitmap");
	ASSERT_GT(swf->dictionary.Num(), 1);
	ASSERT_EQ(swf->dictionary[1].type, SWF_DICT_IMAGE);
	ASSERT_EQ(swf->dictionary[1].imageSize, kuVec2i(4, 4));
	ASSERT_NE(swf->atlasMaterial, nullptr);

	// the picture stretched over the square 40..120: 20 stage units a pixel
	kuSWFShape* shape = Square(2, 40, 40, 80, Rgba(255, 255, 255, 255));
	swfFillStyle_t& style = shape->fillDraws[0].style;
	style.type = 4;
	style.subType = 1;
	style.bitmapId = 1;
	style.startMatrix.xx = style.startMatrix.yy = 80 * 20 / 4.0f;
	Put(1, 2);
	Frame();
	EXPECT_PIXEL(StagePixel(50, 80), 0, 0, 255);
	EXPECT_PIXEL(StagePixel(80, 80), 0, 0, 255);
	EXPECT_PIXEL(StagePixel(110, 80), 0, 200, 0);
	// filtering at the picture's edges reads the copied border, never the red atlas background beside it
	EXPECT_PIXEL(StagePixel(40, 80), 0, 0, 255);
	EXPECT_PIXEL(StagePixel(119, 80), 0, 200, 0);
	EXPECT_PIXEL(StagePixel(80, 40), 0, 0, 255);
	EXPECT_PIXEL(StagePixel(110, 119), 0, 200, 0);
	EXPECT_PIXEL(StagePixel(35, 80), 0, 0, 0);
	EXPECT_PIXEL(StagePixel(125, 80), 0, 0, 0);
	RemoveGameFile("generated/swf/screen_test_bitmap.tga");
}

TEST_F(SWFScreenTest, AMorphHalfWayDrawsTheMeanShapeAndColour) {
	Start(320, 240);
	// a square 20..60 that becomes 100..180, red becoming blue
	kuSWFShape* shape = swf->AddDictionaryEntry(1, SWF_DICT_MORPH)->shape;
	shape->startBounds.tl.Set(20, 20);
	shape->startBounds.br.Set(60, 60);
	shape->endBounds.tl.Set(100, 100);
	shape->endBounds.br.Set(180, 180);
	kuSWFShapeDrawFill& fill = shape->fillDraws.Alloc();
	fill.style.startColor = Rgba(255, 0, 0, 255);
	fill.style.endColor = Rgba(0, 0, 255, 255);
	const float a = 20, b = 60, c = 100, d = 180;
	for (const kuVec2& v : {kuVec2(a, a), kuVec2(b, a), kuVec2(b, b), kuVec2(a, b)}) {
		fill.startVerts.Append(v);
	}
	for (const kuVec2& v : {kuVec2(c, c), kuVec2(d, c), kuVec2(d, d), kuVec2(c, d)}) {
		fill.endVerts.Append(v);
	}
	for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
		fill.indices.Append(i);
	}
	Put(1, 1).ratio = 0.5f;
	Frame();
	// half-way: 60..120, colour (127.5, 0, 127.5)
	EXPECT_PIXEL(StagePixel(64, 64), 127, 0, 127);
	EXPECT_PIXEL(StagePixel(116, 116), 127, 0, 127);
	EXPECT_PIXEL(StagePixel(55, 90), 0, 0, 0);
	EXPECT_PIXEL(StagePixel(125, 90), 0, 0, 0);
}

TEST_F(SWFScreenTest, ANarrowStageGetsBlackBarsBesideIt) {
	Start(120, 240);  // half as wide as the window is for its height
	Square(1, 0, 0, 240, Rgba(255, 255, 0, 255));
	Put(1, 1);
	swf->blackbars = true;
	Frame();
	const int left = (WIDTH - 120) / 2;
	EXPECT_PIXEL(ReadPixel(left + 5, HEIGHT / 2), 255, 255, 0);
	EXPECT_PIXEL(ReadPixel(WIDTH - left - 5, HEIGHT / 2), 255, 255, 0);
	EXPECT_PIXEL(ReadPixel(left - 3, HEIGHT / 2), 0, 0, 0);
	EXPECT_PIXEL(ReadPixel(WIDTH - left + 3, HEIGHT / 2), 0, 0, 0);
}

TEST_F(SWFScreenTest, TheCursorIsTheArrowOrOverAHitTheHand) {
	PutGameFile("ui/assets/guicursor_arrow.tga", TGA(8, 0, 255, 255));
	PutGameFile("ui/assets/guicursor_hand.tga", TGA(8, 255, 0, 255));
	Start(320, 240);
	Square(1, 0, 0, 320, Rgba(0, 0, 0, 255));  // a black stage: the frame before is not cleared
	Put(1, 1);
	swf->mouseEnabled = true;
	swf->useInhibitControl = false;
	kuSWF::isMouseInClientArea = true;
	kuSWF::mouseX = 101;
	kuSWF::mouseY = 82;
	// 32 x 32 pixels with its corner one left of and two above the mouse
	Frame();
	EXPECT_PIXEL(StagePixel(101, 81), 0, 255, 255);
	EXPECT_PIXEL(StagePixel(131, 111), 0, 255, 255);
	EXPECT_PIXEL(StagePixel(98, 90), 0, 0, 0);
	EXPECT_PIXEL(StagePixel(110, 79), 0, 0, 0);
	EXPECT_PIXEL(StagePixel(133, 90), 0, 0, 0);
	EXPECT_PIXEL(StagePixel(110, 113), 0, 0, 0);

	swf->hasHitObject = true;
	Frame();
	EXPECT_PIXEL(StagePixel(116, 96), 255, 0, 255);

	// nor is it drawn with the mouse outside the window
	kuSWF::isMouseInClientArea = false;
	Frame();
	EXPECT_PIXEL(StagePixel(116, 96), 0, 0, 0);
	RemoveGameFile("ui/assets/guicursor_arrow.tga");
	RemoveGameFile("ui/assets/guicursor_hand.tga");
}

std::string ReadSourceFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

TEST_F(SWFScreenTest, ATextFieldLightsOnlyItsGlyphQuads) {
	// the font the build generates from DejaVu, copied into the test's game folder
	for (const char* file : {"48.dat", "48.tga"}) {
		const std::string bytes = ReadSourceFile(std::string("base/newfonts/Arial_Narrow/") + file);
		ASSERT_FALSE(bytes.empty()) << file << ": the build writes it";
		WriteTextFile(BasePath(std::string("newfonts/Arial_Narrow/") + file), bytes);
	}
	Start(320, 240);
	kuFont* font = R_RegisterFont("Arial_Narrow");
	ASSERT_NE(font, nullptr);
	swf->AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = font;
	kuSWFEditText* def = swf->AddDictionaryEntry(2, SWF_DICT_EDITTEXT)->edittext;
	def->fontID = 1;
	def->fontHeight = 960;  // 48 pixels: scale 1
	def->bounds.br = kuVec2(280, 100);
	def->initialText = "HIT";
	swfDisplayEntry_t* e = swf->GetMainSpriteInstance()->AddDisplayEntry(1, 2);
	ASSERT_NE(e, nullptr);
	e->matrix.tx = 20;
	e->matrix.ty = 30;
	Frame();

	// the quads of the layout rules: pen from the box's left, baseline one ascender below the first line's top
	struct quad_t {
		float x0, y0, x1, y1;
	};
	std::vector<quad_t> quads;
	const float y1 = 1.15f;
	const float baseline = font->GetAscender(1.0f) + y1;
	float pen = 0.0f;
	for (const char* c = "HIT"; *c != '\0'; c++) {
		scaledGlyphInfo_t g;
		font->GetScaledGlyph(1.0f, static_cast<uint32_t>(*c), g);
		const float left = 20 + pen + g.left;
		const float top = 30 + baseline - g.top;
		quads.push_back({left, top, left + g.width + 1, top + g.height + 1});
		pen += g.advance;
	}
	// every lit stage pixel in the field's area is inside a quad (a pixel of slack), and every quad has some
	std::vector<int> litIn(quads.size(), 0);
	int litOutside = 0;
	for (int y = 20; y < 140; y++) {
		for (int x = 10; x < 300; x++) {
			const rgb_t p = StagePixel(x + 0.5f, y + 0.5f);
			if (p.r + p.g + p.b < 3 * 96) {
				continue;
			}
			bool inside = false;
			for (size_t q = 0; q < quads.size(); q++) {
				if (x + 1 >= quads[q].x0 && x <= quads[q].x1 && y + 1 >= quads[q].y0 && y <= quads[q].y1) {
					litIn[q]++;
					inside = true;
				}
			}
			litOutside += !inside;
		}
	}
	EXPECT_EQ(litOutside, 0);
	for (size_t q = 0; q < quads.size(); q++) {
		EXPECT_GT(litIn[q], 20) << "glyph " << q;
	}
	// the H's left stem is near white at its middle: the glyph image's own edge shading aside
	const float stem = quads[0].x0 + 1.0f + 0.15f * (quads[0].x1 - quads[0].x0);
	const rgb_t p = StagePixel(stem, (quads[0].y0 + quads[0].y1) * 0.5f);
	EXPECT_GE(p.r + p.g + p.b, 3 * 200) << p.r << " " << p.g << " " << p.b;
}

}  // namespace
