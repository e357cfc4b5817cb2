// Drawing movies against a recording 2D interface: state words per mask mode
// and blend code, the stencil order of nested and expiring masks, vertices
// (positions, half floats, both packed colours), the stage fit at several
// render sizes and pixel aspects, black bars, screen-edge anchors, the clock,
// swf_forceAlpha, material overrides, bitmap fills, morphs, the cursor, the
// 2D budget and a frame that allocates nothing.

#include <cmath>
#include <memory>

#include "kulib/CVar.h"
#include "renderer/materials/Material.h"
#include "swf/SWFShapes.h"
#include "swf/tests/SWFRecordingGui.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "sys/Sys.h"

// Draws small movies into a recording 2D interface and checks the recorded calls against
// hand-worked values. The fixture builds a movie from bytes and activates it; the tests then add
// shapes and display entries straight to the movie, call Render, and read back batches, vertices
// and state words from the recorder. Console variables, the movie clock, the mouse position and
// the warning log are global, so SetUp and TearDown put back what a test may have changed.
// Materials are told apart by address alone.
extern kuCVar swf_timescale;
extern kuCVar swf_stopat;
extern kuCVar swf_titleSafe;
extern kuCVar swf_forceAlpha;

namespace {

// The expected state word when no mask is in force, before the blend bits are added. The words for
// one or more masks in force contain these same bits along with the stencil ones.
const uint64_t OVERRIDE = 0x8000000000000040ull;

// A 400 x 300 stage (4:3) around the main frames.
bytes_t StageMovie(const bytes_t& definitions, const std::vector<bytes_t>& frames) {
	// Definitions come first, since a frame can only place a character that is already defined.
	// Each frame is closed by a show tag, so an empty entry still makes one frame, and the frame
	// count given to Movie has to match. The rectangle is in twips, 20 to a pixel: 8000 by 6000
	// gives 400 by 300.
	bytes_t tags = definitions;
	for (const bytes_t& f : frames) {
		Append(tags, f);
		Append(tags, Show());
	}
	Append(tags, Tag(Tag_End));
	return Movie(tags, static_cast<int>(frames.size()), 'F', 8, StageRect(0, 8000, 0, 6000));
}

swfColorRGBA_t Rgba(int r, int g, int b, int a) {
	swfColorRGBA_t c;
	c.r = static_cast<uint8_t>(r), c.g = static_cast<uint8_t>(g), c.b = static_cast<uint8_t>(b);
	c.a = static_cast<uint8_t>(a);
	return c;
}

// Copies the four bytes rather than casting the pointer, which avoids trouble with alignment and
// aliasing. The value is in the machine's own byte order, so the expected words in the tests are
// written that way too.
uint32_t Word(const byte* b) {
	uint32_t w;
	memcpy(&w, b, 4);
	return w;
}

class SWFRenderTest : public testing::Test {
protected:
	// The expected values below rest on these settings: the anchor test works with a title-safe
	// share of 0.005, and the timing tests start from a time scale of 1 with no stop frame.
	void SetUp() override {
		testCommon.Clear();
		swf_timescale.SetFloat(1.0f);
		swf_stopat.SetFloat(0.0f);
		swf_titleSafe.SetFloat(0.005f);
		swf_forceAlpha.SetFloat(0.0f);
		kuSWF::isMouseInClientArea = false;
	}
	// The clock must go back to the system one, or a later test would run on the hand-stepped
	// time. The time scale is reset as well because Render itself sets it to 0 when the stop frame
	// is reached.
	void TearDown() override {
		kuSWF::clock = Sys_Milliseconds;
		swf_timescale.SetFloat(1.0f);
		swf_stopat.SetFloat(0.0f);
		swf_forceAlpha.SetFloat(0.0f);
		kuSWF::isMouseInClientArea = false;
	}

	// The movie made from the bytes, activated, with our own materials.
	std::unique_ptr<kuSWF> Start(const bytes_t& data) {
		// The file is there just while the constructor reads it, so a later test can put its own
		// movie under the same path. The materials are swapped for the fixture's own before
		// activation, so each recorded call can be matched by address.
		const std::string path = "swf/render_test.swf";
		PutGameFile(path, data);
		auto swf = std::make_unique<kuSWF>("render_test");
		RemoveGameFile(path);
		EXPECT_TRUE(swf->IsLoaded());
		swf->guiSolid = &solid;
		swf->white = &whiteMat;
		swf->atlasMaterial = &atlas;
		swf->guiCursor_arrow = &arrow;
		swf->guiCursor_hand = &hand;
		swf->Activate(true);
		return swf;
	}
	// One frame without content. Tests that use it fill the dictionary and the display list by
	// hand, which leaves the tag parser out of what they check.
	std::unique_ptr<kuSWF> Empty() { return Start(StageMovie({}, {bytes_t{}})); }

	// A shape character of one fill: the square (x, y, size) as two triangles.
	static kuSWFShape* Square(kuSWF& swf, int id, float x, float y, float size, swfFillStyle_t style = {}) {
		kuSWFDictionaryEntry* e = swf.AddDictionaryEntry(id, SWF_DICT_SHAPE);
		// The start and end bounds are equal, as for a shape that does not morph. The bounds
		// matter to the result when a material override is stretched over them, so they have to
		// match the vertices.
		kuSWFShape* shape = e->shape;
		shape->startBounds.tl.Set(x, y);
		shape->startBounds.br.Set(x + size, y + size);
		shape->endBounds = shape->startBounds;
		kuSWFShapeDrawFill& fill = shape->fillDraws.Alloc();
		fill.style = style;
		// The corners run from the top left round by the top right, so vertex 0 is the top left
		// and vertex 2 the bottom right. The tests read those two indices to get a square's
		// position and extent.
		fill.startVerts.Append(kuVec2(x, y));
		fill.startVerts.Append(kuVec2(x + size, y));
		fill.startVerts.Append(kuVec2(x + size, y + size));
		fill.startVerts.Append(kuVec2(x, y + size));
		for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
			fill.indices.Append(i);
		}
		return shape;
	}
	static swfDisplayEntry_t& Put(kuSWFSpriteInstance* sprite, int depth, int character, int clipDepth = 0) {
		// Appends without sorting, so callers add entries in rising depth order. The entry gets no
		// sprite instance here; a sprite character put this way is one that has none, which the
		// test of missing pieces uses. A clipDepth above 0 makes the entry a mask up to that
		// depth.
		swfDisplayEntry_t& e = sprite->displayList.Alloc();
		e.depth = static_cast<uint16_t>(depth);
		e.characterID = static_cast<uint16_t>(character);
		e.clipDepth = static_cast<uint16_t>(clipDepth);
		return e;
	}

	kuSWFRecordingGui gui;
	kuMaterial solid, whiteMat, atlas, arrow, hand, other;
};

TEST_F(SWFRenderTest, StateWordsForMaskModesAndBlendCodes) {
	// A mask count of -2 stands for writing a mask and -1 for taking one out; in both the blend
	// code has no effect. A positive count n puts n + 128 into the stencil reference, so 1 gives
	// 129 and 128 gives 256, which wraps to 0. Counts below -2 and unknown blend codes fall back
	// to the plain word.
	auto swf = Empty();
	struct {
		int masks;
		int blend;
		uint64_t want;
	} cases[] = {
	    {-2, 8, 0x600000000780ull},  // no blend bits while writing masks
	    {-1, 3, 0x800000000780ull},
	    {0, 0, OVERRIDE | 0x28},
	    {0, 1, OVERRIDE | 0x28},
	    {0, 2, OVERRIDE | 0x28},
	    {0, 3, OVERRIDE | 0x2a},
	    {0, 4, OVERRIDE | 0x4000a},
	    {0, 5, OVERRIDE | 0xc0008},
	    {0, 6, OVERRIDE | 0x80008},
	    {0, 7, OVERRIDE | 0x40008},
	    {0, 8, OVERRIDE | 0x8},
	    {0, 9, OVERRIDE | 0x40008},
	    {0, 10, OVERRIDE | 0x28},
	    {0, 12, OVERRIDE | 0x28},
	    {0, 13, OVERRIDE | 0x2a},
	    {0, 14, OVERRIDE | 0x2a},
	    {0, 200, OVERRIDE | 0x28},
	    {1, 0, 0x8000005ff0000040ull | (129ull << 20) | 0x28},
	    {3, 8, 0x8000005ff0000040ull | (131ull << 20) | 0x8},
	    {128, 0, 0x8000005ff0000040ull | 0x28},  // the reference wraps in its 8 bits
	    {-3, 0, OVERRIDE | 0x28},
	};
	for (const auto& c : cases) {
		swfRenderState_t s;
		s.activeMasks = c.masks;
		s.blendMode = static_cast<uint8_t>(c.blend);
		EXPECT_EQ(swf->GLStateForRenderState(s), c.want) << c.masks << " " << c.blend;
	}
}

TEST_F(SWFRenderTest, VerticesCarryPositionsHalfFloatsAndBothPackedColours) {
	auto swf = Empty();
	swfFillStyle_t style;
	style.startColor = Rgba(255, 0, 0, 128);
	Square(*swf, 100, 10, 20, 30, style);
	swfDisplayEntry_t& e = Put(swf->GetMainSpriteInstance(), 1, 100);
	// Entry offset, stage scale and virtual scale all apply: the corner at x = 10 moves to 15,
	// becomes 30 at render scale 2 and 24 after the factor 640 / 800. The blue factor of 0.5 has
	// no blue to act on, so the colour stays plain red with its alpha of 128.
	e.matrix.tx = 5;
	e.cxf.mul.Set(1.0f, 1.0f, 0.5f, 1.0f);
	e.cxf.add.Set(0.2f, 0.0f, 0.0f, 0.0f);
	gui.width = 800;
	gui.height = 600;  // scale 2, no border
	swf->Render(&gui);

	const auto batches = gui.Of(guiCall_t::TRIS);
	ASSERT_EQ(batches.size(), 1u);
	EXPECT_EQ(batches[0].material, &solid);
	EXPECT_EQ(batches[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
	EXPECT_EQ(gui.BatchStates()[0], OVERRIDE | 0x28);
	const float vx = 640.0f / 800.0f, vy = 480.0f / 600.0f;
	const float want[4][2] = {{15, 20}, {45, 20}, {45, 50}, {15, 50}};
	for (int i = 0; i < 4; i++) {
		const kuDrawVert& v = gui.Vert(batches[0], i);
		EXPECT_FLOAT_EQ(v.xyz.x, want[i][0] * 2 * vx) << i;
		EXPECT_FLOAT_EQ(v.xyz.y, want[i][1] * 2 * vy) << i;
		EXPECT_EQ(v.xyz.z, 0.0f);
		EXPECT_EQ(v.st[0], 0) << "solid fills take no texture coordinates";
		EXPECT_EQ(v.st[1], 0);
		EXPECT_EQ(Word(v.normal), 0x00ff8080u);
		EXPECT_EQ(Word(v.tangent), 0xff8080ffu);
		EXPECT_EQ(Word(v.color), PackColor(kuVec4(1.0f, 0.0f, 0.0f, 128 / 255.0f)));
		// 128 + add x 127 to the nearest byte: 0.2 is 153, and nothing added is exactly 128
		EXPECT_EQ(Word(v.color2), 0x80808099u);
	}
}

TEST_F(SWFRenderTest, TheStageFillsTheHeightAtEveryRenderSizeAndPixelAspect) {
	struct {
		int w, h;
		float aspect;
		float renderW, renderH;
	} cases[] = {
	    {640, 480, 1.0f, 640, 480},                                   // 4:3 on 4:3: no border
	    {1280, 720, 1.0f, 1280, 720},                                 // 16:9: border each side
	    {1920, 1080, 1.0f, 1920, 1080}, {640, 480, 2.0f, 1280, 480},  // wide pixels widen the target
	    {640, 480, 0.5f, 640, 960},                                   // tall pixels heighten it
	};
	for (const auto& c : cases) {
		// A fresh movie for each size, while the recorder is shared and has to be cleared, or the
		// single batch expected below would be counted together with those of earlier sizes.
		auto swf = Empty();
		Square(*swf, 100, 0, 0, 400);
		Put(swf->GetMainSpriteInstance(), 1, 100);
		gui.Clear();
		gui.width = c.w;
		gui.height = c.h;
		gui.pixelAspect = c.aspect;
		gui.virtualWidth = 640;
		gui.virtualHeight = 480;
		swf->Render(&gui);
		// Height alone sets the scale. At 1280 x 720 it is 720 / 300 = 2.4, the stage is 960 wide
		// and 160 pixels stay free on each side. At pixel aspect 0.5 the target is 640 x 960, the
		// scale 3.2 and the stage 1280 wide, so tx is -320 and the border negative: the sides run
		// off the target.
		const float scale = c.renderH / 300.0f;
		const float tx = (c.renderW - 400 * scale) * 0.5f;
		EXPECT_FLOAT_EQ(swf->renderBorder, tx / scale) << c.w << "x" << c.h << " " << c.aspect;
		EXPECT_FLOAT_EQ(swf->scaleToVirtual.x, 640.0f / c.renderW);
		EXPECT_FLOAT_EQ(swf->scaleToVirtual.y, 480.0f / c.renderH);
		const auto batches = gui.Of(guiCall_t::TRIS);
		ASSERT_EQ(batches.size(), 1u);
		EXPECT_FLOAT_EQ(gui.Vert(batches[0], 0).xyz.x, tx * 640.0f / c.renderW);
		EXPECT_FLOAT_EQ(gui.Vert(batches[0], 2).xyz.x, (tx + 400 * scale) * 640.0f / c.renderW);
		// The square is 400 units high on a stage of 300, so its lower edge lies below the target.
		// The render height cancels out, which makes the expected value 640 for each case.
		EXPECT_NEAR(gui.Vert(batches[0], 2).xyz.y, 400 * scale * 480.0f / c.renderH, 1e-3f);
	}
}

TEST_F(SWFRenderTest, BlackBarsBesideAFourByThreeStageOnAWideTarget) {
	auto swf = Empty();
	swf->blackbars = true;
	gui.width = gui.virtualWidth = 1280;
	gui.height = gui.virtualHeight = 720;
	swf->Render(&gui);
	// The scale is 720 / 300 = 2.4. Each side bar reaches half a pixel into the stage, 160.5 wide
	// with the right one starting at 1119.5, and the top and bottom bars are just that half pixel,
	// since the stage fills the height.
	const float tx = (1280 - 400 * 2.4f) * 0.5f;  // 160
	const auto pics = gui.Of(guiCall_t::PIC);
	ASSERT_EQ(pics.size(), 4u);
	struct {
		float x, y, w, h;
	} want[] = {
	    {0, 0, tx + 0.5f, 720}, {1280 - (tx + 0.5f), 0, tx + 0.5f, 720}, {0, 0, 1280, 0.5f}, {0, 719.5f, 1280, 0.5f}};
	for (int i = 0; i < 4; i++) {
		EXPECT_FLOAT_EQ(pics[i].x, want[i].x) << i;
		EXPECT_FLOAT_EQ(pics[i].y, want[i].y) << i;
		EXPECT_FLOAT_EQ(pics[i].w, want[i].w) << i;
		EXPECT_FLOAT_EQ(pics[i].h, want[i].h) << i;
		EXPECT_EQ(pics[i].material, &whiteMat);
		EXPECT_EQ(pics[i].s2, 1.0f);
	}
	for (const guiCall_t& c : gui.Of(guiCall_t::COLOR)) {
		EXPECT_EQ(c.color, kuVec4(0, 0, 0, 1));
	}
	EXPECT_EQ(gui.Of(guiCall_t::STATE).size(), 1u) << "only the closing state word";
	// Render leaves the state word at 0 as its very last call, so whatever is drawn afterwards
	// does not inherit the movie's blending or stencil bits.
	EXPECT_EQ(gui.calls.back().state, 0u);
}

TEST_F(SWFRenderTest, MasksGoIntoTheStencilAndComeOutWhenTheyExpire) {
	auto swf = Empty();
	Square(*swf, 100, 0, 0, 10);
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	Put(*&root, 1, 100, 3);  // masks depths 2-3
	Put(root, 2, 100, 4);    // masks depths 3-4
	Put(root, 3, 100);
	Put(root, 4, 100);
	Put(root, 5, 100);  // both expired before it
	Put(root, 6, 100, 9);
	Put(root, 7, 100);  // still in force at the end
	swf->Render(&gui);
	// Words for drawing a mask into the stencil and for drawing the same shape again to take it
	// out. Shapes between the two are compared against the number of masks in force.
	const uint64_t in = 0x600000000780ull, out = 0x800000000780ull;
	auto eq = [](int n) { return 0x8000005ff0000040ull | (static_cast<uint64_t>((n + 128) & 0xff) << 20) | 0x28; };
	// In order: the masks at depths 1 and 2 go in, depth 3 draws under two. The first mask ends
	// after depth 3, so it comes out before depth 4 draws under one. The second comes out before
	// depth 5, which draws unmasked. The mask at depth 6 goes in, depth 7 draws under it, and with
	// no later entry to end it, it comes out when the list is done.
	EXPECT_EQ(gui.BatchStates(),
	          (std::vector<uint64_t>{in, in, eq(2), out, eq(1), out, OVERRIDE | 0x28, in, eq(1), out}));
	for (const guiCall_t& b : gui.Of(guiCall_t::TRIS)) {
		EXPECT_EQ(b.material, &solid);
	}
}

TEST_F(SWFRenderTest, MasksPastTheLimitWarnOnceAndTouchNoStencil) {
	auto swf = Empty();
	Square(*swf, 100, 0, 0, 10);
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	// Two masks more than the limit, each reaching to depth 1000, so none has expired when the
	// shape at depth 999 is drawn.
	for (int i = 0; i < kuSWF::MAX_MASKS + 2; i++) {
		Put(root, i + 1, 100, 1000);
	}
	Put(root, 999, 100);
	swf->Render(&gui);
	const auto states = gui.BatchStates();
	int in = 0, outs = 0;
	for (uint64_t s : states) {
		in += s == 0x600000000780ull;
		outs += s == 0x800000000780ull;
	}
	EXPECT_EQ(in, kuSWF::MAX_MASKS);
	EXPECT_EQ(outs, kuSWF::MAX_MASKS) << "every mask drawn in is taken out again";
	EXPECT_EQ(CountWarnings("masks in force"), 1);
	// The batch right after the last mask that was drawn in is the shape itself, so the two
	// surplus masks made no batch. Its reference stands at the limit and does not count them.
	EXPECT_EQ(states[kuSWF::MAX_MASKS],
	          0x8000005ff0000040ull | (static_cast<uint64_t>((kuSWF::MAX_MASKS + 128) & 0xff) << 20) | 0x28);
}

TEST_F(SWFRenderTest, AMaskOfASpriteCountsButDrawsNothing) {
	auto swf = Start(StageMovie(DefineSprite(10, {bytes_t{}}), {Place({.depth = 1, .character = 10, .clipDepth = 3})}));
	Square(*swf, 100, 0, 0, 10);
	Put(swf->GetMainSpriteInstance(), 2, 100);
	swf->Render(&gui);
	// One batch in all: the shape at depth 2 is compared against 129, one mask in force, though no
	// batch wrote that mask to the stencil or took it out.
	EXPECT_EQ(gui.BatchStates(), (std::vector<uint64_t>{0x8000005ff0000040ull | (129ull << 20) | 0x28}));
}

TEST_F(SWFRenderTest, ChildrenAnchorToTheScreenEdges) {
	// Each case gives the expected position as a function for each axis; returning the composed
	// value means that axis is not anchored. The names with "abs" leave out the title-safe margin
	// ts. Upper and lower case do not matter, and a prefix may stand before the edge name. moveX
	// and moveY tell whether the shift is also stored in the child's xOffset and yOffset, which
	// the right-hand and top-left corners do not do.
	struct {
		const char* name;
		float ex, ey;  // stage units
		// expected translation in render pixels, from RW, RH, W, H, ts and scale s
		float (*x)(float RW, float W, float ex, float ts, float s, float composed);
		float (*y)(float RH, float H, float ey, float ts, float s, float composed);
		bool moveX, moveY;
	} cases[] = {
	    {"_bottomRight", 350, 250,
	     [](float RW, float W, float ex, float ts, float s, float) { return RW - (W - ex + W * ts) * s; },
	     [](float RH, float H, float ey, float ts, float s, float) { return RH - (H - ey + H * ts) * s; }, false,
	     false},
	    {"_TOPLEFT", 10, 20, [](float, float W, float ex, float ts, float s, float) { return (ex + W * ts) * s; },
	     [](float, float H, float ey, float ts, float s, float) { return (ey + H * ts) * s; }, false, false},
	    {"_left", 10, 20, [](float, float W, float ex, float ts, float s, float) { return (ex + W * ts) * s; },
	     [](float, float, float, float, float, float c) { return c; }, true, false},
	    {"_bottomLeft", 10, 280, [](float, float W, float ex, float ts, float s, float) { return (ex + W * ts) * s; },
	     [](float RH, float H, float ey, float ts, float s, float) { return RH - (H - ey + H * ts) * s; }, true, true},
	    {"_my_absRight", 390, 20, [](float RW, float W, float ex, float, float s, float) { return RW - (W - ex) * s; },
	     [](float, float, float, float, float, float c) { return c; }, true, false},
	    {"_x_absleft", 15, 20, [](float, float, float ex, float, float s, float) { return ex * s; },
	     [](float, float, float, float, float, float c) { return c; }, true, false},
	    {"_absBottomRight", 390, 290,
	     [](float RW, float W, float ex, float, float s, float) { return RW - (W - ex) * s; },
	     [](float RH, float H, float ey, float, float s, float) { return RH - (H - ey) * s; }, false, false},
	    {"_other", 10, 20, [](float, float, float, float, float, float c) { return c; },
	     [](float, float, float, float, float, float c) { return c; }, false, false},
	};
	// Three different borders: none at 640 x 480, 160 pixels each side at 1280 x 720, and -180 at
	// 1080 x 1080, where the stage is wider than the target.
	const int sizes[][2] = {{640, 480}, {1280, 720}, {1080, 1080}};
	for (const auto& c : cases) {
		for (const auto& size : sizes) {
			auto swf = Start(StageMovie(
			    DefineSprite(10, {bytes_t{}}),
			    {Place({.depth = 1,
			            .character = 10,
			            .matrix = placeMatrix_t{.tx = static_cast<int>(c.ex * 20), .ty = static_cast<int>(c.ey * 20)},
			            .name = c.name})}));
			// The square's corner is at the child's origin, so vertex 0 lands exactly on the
			// child's translation and can be compared with it directly.
			Square(*swf, 100, 0, 0, 1);
			kuSWFSpriteInstance* child = swf->GetMainSpriteInstance()->displayList[0].spriteInstance;
			ASSERT_NE(child, nullptr);
			Put(child, 1, 100);
			gui.Clear();
			// With the virtual size equal to the render size the recorded positions are render
			// pixels, the unit of the expected values.
			gui.width = gui.virtualWidth = size[0];
			gui.height = gui.virtualHeight = size[1];
			swf->Render(&gui);
			const float RW = size[0], RH = size[1], s = RH / 300.0f, tx = (RW - 400 * s) * 0.5f;
			const float ts = 0.005f;
			const float composedX = s * c.ex + tx, composedY = s * c.ey;
			const auto batches = gui.Of(guiCall_t::TRIS);
			ASSERT_EQ(batches.size(), 1u) << c.name;
			// For "_left" at 640 x 480 the scale is 1.6 and the border 0: (10 + 400 x 0.005) x 1.6
			// = 19.2. Unanchored it would be 16, so xOffset is 3.2 / 1.6 = 2 stage units. The
			// offset is in stage units, hence the division by s.
			const float wantX = c.x(RW, 400, c.ex, ts, s, composedX);
			const float wantY = c.y(RH, 300, c.ey, ts, s, composedY);
			EXPECT_NEAR(gui.Vert(batches[0], 0).xyz.x, wantX, 1e-2f) << c.name << " " << size[0];
			EXPECT_NEAR(gui.Vert(batches[0], 0).xyz.y, wantY, 1e-2f) << c.name << " " << size[0];
			EXPECT_NEAR(child->xOffset, c.moveX ? (wantX - composedX) / s : 0.0f, 1e-3f) << c.name;
			EXPECT_NEAR(child->yOffset, c.moveY ? (wantY - composedY) / s : 0.0f, 1e-3f) << c.name;
		}
	}
}

// A time of the clock that many milliseconds back, never 0: a movie reads 0 as not yet run, and a test process
// whose clock has run just that long would land on it.
int Ago(int ms) {
	const int t = Sys_Milliseconds() - ms;
	return t != 0 ? t : -1;
}

TEST_F(SWFRenderTest, TheClockCatchesUpAtMostTenFramesAndHonoursPauseScaleAndStop) {
	std::vector<bytes_t> frames(100);
	auto swf = Start(StageMovie({}, frames));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	ASSERT_EQ(root->currentFrame, 1);
	// 2.5 s at 24 fps: 60 frames pass, 10 run
	const int start = Ago(2500);
	// The last render time moves on by the whole delay even though just ten frames run, so the
	// other fifty are dropped rather than played in later renders.
	swf->lastRenderTime = start;
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 11);
	// over all 60 frames (one more if the machine stalls for a frame)
	EXPECT_GE(swf->lastRenderTime, start + 2500);
	EXPECT_LE(swf->lastRenderTime, start + 2542);
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 11) << "no time passed";

	swf->paused = true;
	swf->lastRenderTime = Ago(1000);
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 11);
	// The time follows the clock during a pause, so unpausing does not set off a burst of catch-up
	// frames. The 20 ms leave room for the time between the render and this check.
	EXPECT_GE(swf->lastRenderTime, Sys_Milliseconds() - 20) << "paused time does not accumulate";
	swf->paused = false;

	swf_timescale.SetFloat(0.0f);
	swf->lastRenderTime = Ago(1000);
	gui.Clear();
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 11);
	EXPECT_FALSE(gui.calls.empty()) << "drawing goes on";
	swf_timescale.SetFloat(2.0f);
	swf->lastRenderTime = Ago(125);  // 6 frames at 48 fps
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 17);

	// The movie already stands on frame 17, so Render sets the time scale to 0 and plays nothing,
	// although a second has passed.
	swf_timescale.SetFloat(1.0f);
	swf_stopat.SetFloat(17.0f);
	swf->lastRenderTime = Ago(1000);
	swf->Render(&gui);
	EXPECT_EQ(swf_timescale.GetFloat(), 0.0f);
	EXPECT_EQ(root->currentFrame, 17);

	swf->lastRenderTime = 0;  // the first frame after activation runs one frame
	swf_stopat.SetFloat(0.0f);
	swf_timescale.SetFloat(1.0f);
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 18);
	EXPECT_NE(swf->lastRenderTime, 0);
}

// A movie clock the test steps by hand.
int givenNow = 0;
// Takes no argument, like Sys_Milliseconds, so the time it returns lives in a global that the test
// sets before each render.
int GivenClock() {
	return givenNow;
}

TEST_F(SWFRenderTest, FramesAndTheSeedFollowTheGivenClockNotTheWallClock) {
	givenNow = 5000;
	// Has to be set before Start, because the activation there takes its random seed from the
	// clock.
	kuSWF::clock = GivenClock;
	std::vector<bytes_t> frames(100);
	auto swf = Start(StageMovie({}, frames));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	ASSERT_EQ(root->currentFrame, 1);
	EXPECT_EQ(swf->random, 5000) << "seeded by the given clock";

	// the wall clock runs on past several frames' time while the given one stands: no frame plays
	const int wall = Sys_Milliseconds();
	int renders = 0;
	// 130 ms is a little over three frames at 24 fps. At least two renders are asked for, so a
	// machine that stalls through the whole wait still tests something.
	while (Sys_Milliseconds() - wall < 130 || renders < 2) {
		swf->Render(&gui);
		renders++;
	}
	EXPECT_EQ(root->currentFrame, 1) << renders << " renders";

	// stepped a 24 fps frame's time a render: a frame a render, whatever the wall clock does
	for (int i = 1; i <= 30; i++) {
		// A frame lasts 41.67 ms, so 42 ms is just enough for one. The surplus stays small: 30
		// steps make 1260 ms, or 30.24 frames, which is still 30 whole frames.
		givenNow += 42;
		swf->Render(&gui);
		ASSERT_EQ(root->currentFrame, 1 + i);
	}
	// half a frame's time a render: a frame every other render
	for (int i = 1; i <= 10; i++) {
		// Ten steps of 21 ms make 210 ms, or 5.04 frames, so the movie goes from frame 31 to 36.
		// This works only if the part of a frame left over is kept from one render to the next.
		givenNow += 21;
		swf->Render(&gui);
	}
	EXPECT_EQ(root->currentFrame, 36);

	// set back past a whole number of frames: the count starts again from it, whatever it read before
	givenNow = swf->lastRenderTime - 1010;
	// The render after the jump back plays nothing and just takes the new time as its starting
	// point. The next 42 ms then play one frame, instead of waiting for the clock to pass its old
	// value.
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 36);
	givenNow += 42;
	swf->Render(&gui);
	EXPECT_EQ(root->currentFrame, 37);

	// the wall clock again: an activation starts from it
	kuSWF::clock = Sys_Milliseconds;
	// Switched off first so that the second call is a real activation, which takes the current
	// time from whichever clock is set.
	swf->Activate(false);
	swf->Activate(true);
	EXPECT_GE(swf->lastRenderTime, wall);
}

TEST_F(SWFRenderTest, InactiveOrUnloadedMoviesNeitherAdvanceNorDraw) {
	auto swf = Empty();
	Square(*swf, 100, 0, 0, 10);
	Put(swf->GetMainSpriteInstance(), 1, 100);
	swf->Activate(false);
	swf->Render(&gui);
	// Not even the closing state word is recorded, so Render returns before it touches the
	// interface.
	EXPECT_TRUE(gui.calls.empty());
	kuSWF none("no_such_movie");
	none.Render(&gui);
	EXPECT_TRUE(gui.calls.empty());
}

TEST_F(SWFRenderTest, InvisibleSpritesAreSkippedUnlessAlphaIsForced) {
	auto swf = Start(StageMovie(DefineSprite(10, {bytes_t{}}),
	                            {Place({.depth = 1,
	                                    .character = 10,
	                                    .cxform = placeCxform_t{.mul = std::vector<int>{256, 256, 256, 0}},
	                                    .name = "clip"})}));
	swfFillStyle_t style;
	style.startColor = Rgba(0, 255, 0, 255);
	Square(*swf, 100, 0, 0, 10, style);
	Put(swf->GetMainSpriteInstance()->displayList[0].spriteInstance, 1, 100);
	swf->Render(&gui);
	EXPECT_TRUE(gui.Of(guiCall_t::TRIS).empty());
	// The clip's alpha factor is 0, so its contents are skipped. The forced alpha takes the place
	// of that product, which brings the shape back at 0.5 rather than 0.
	swf_forceAlpha.SetFloat(0.5f);
	swf->Render(&gui);
	const auto batches = gui.Of(guiCall_t::TRIS);
	ASSERT_EQ(batches.size(), 1u);
	EXPECT_EQ(Word(gui.Vert(batches[0], 0).color), PackColor(kuVec4(0.0f, 1.0f, 0.0f, 0.5f)));
	EXPECT_EQ(Word(gui.Vert(batches[0], 0).color2), 0x80808080u) << "nothing added";
}

TEST_F(SWFRenderTest, FillKindsChooseMaterialColourAndTextureMapping) {
	auto swf = Start(StageMovie(DefineSprite(10, {bytes_t{}}), {Place({.depth = 1, .character = 10, .name = "clip"})}));
	kuSWFDictionaryEntry* image = swf->AddDictionaryEntry(50, SWF_DICT_IMAGE);
	image->imageSize = kuVec2i(8, 8);
	// A scale other than 1 in red shows that the image's channel scale goes into the vertex
	// colour: the bitmap fill comes out at red 0.5.
	image->channelScale.Set(0.5f, 1.0f, 1.0f, 1.0f);
	swfFillStyle_t gradient;
	gradient.type = 1;
	swfFillStyle_t bitmap;
	bitmap.type = 4;
	bitmap.bitmapId = 50;
	swfFillStyle_t badBitmap = bitmap;
	badBitmap.bitmapId = 51;  // not an image
	swfFillStyle_t solidFill;
	solidFill.startColor = Rgba(255, 255, 255, 255);
	Square(*swf, 100, 0, 0, 10, gradient);
	Square(*swf, 101, 0, 0, 10, bitmap);
	Square(*swf, 102, 0, 0, 10, badBitmap);
	Square(*swf, 103, 0, 0, 10, solidFill);
	kuSWFSpriteInstance* clip = swf->GetMainSpriteInstance()->displayList[0].spriteInstance;
	for (int i = 0; i < 4; i++) {
		Put(clip, i + 1, 100 + i);
	}
	swf->Render(&gui);
	auto batches = gui.Of(guiCall_t::TRIS);
	ASSERT_EQ(batches.size(), 4u);
	EXPECT_EQ(batches[0].material, &solid);
	EXPECT_EQ(Word(gui.Vert(batches[0], 0).color), PackColor(kuVec4(1, 1, 1, 1))) << "gradients draw white";
	EXPECT_EQ(batches[1].material, &atlas);
	EXPECT_EQ(Word(gui.Vert(batches[1], 0).color), PackColor(kuVec4(0.5f, 1, 1, 1)));
	EXPECT_EQ(batches[2].material, &solid) << "a bitmap id that names no image is a plain fill";
	EXPECT_EQ(Word(gui.Vert(batches[2], 0).color), PackColor(kuVec4(1, 1, 1, 1)));
	EXPECT_EQ(gui.Vert(batches[0], 0).st[0], 0x1418) << "clamped to 0.001";
	EXPECT_EQ(gui.Vert(batches[0], 2).st[0], 0x3bfd) << "clamped to 0.999";

	// an override stretches over the bounds; its solid fills keep s = t = 0
	clip->SetMaterial(&other, 20, 10);
	gui.Clear();
	swf->Render(&gui);
	batches = gui.Of(guiCall_t::TRIS);
	ASSERT_EQ(batches.size(), 4u);
	// The override replaces the material of each fill and also drops what belonged to the old one:
	// the bitmap fill is now plain white, without the image's red scale of 0.5.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(batches[i].material, &other) << i;
		EXPECT_EQ(Word(gui.Vert(batches[i], 0).color), PackColor(kuVec4(1, 1, 1, 1))) << i;
	}
	// The override is 20 by 10 over bounds of 10 by 10. The far corner gets s = 10 / 20 = 0.5 and
	// t = 10 / 10 = 1, which is clamped to 0.999.
	EXPECT_EQ(gui.Vert(batches[0], 2).st[0], FloatToHalf(0.5f));
	EXPECT_EQ(gui.Vert(batches[0], 2).st[1], 0x3bfd);
	EXPECT_EQ(gui.Vert(batches[0], 0).st[0], 0x1418);
	EXPECT_EQ(gui.Vert(batches[3], 2).st[0], 0);
	EXPECT_EQ(gui.Vert(batches[3], 2).st[1], 0);
}

TEST_F(SWFRenderTest, MorphsInterpolateAtTheirRatio) {
	auto swf = Empty();
	kuSWFDictionaryEntry* e = swf->AddDictionaryEntry(100, SWF_DICT_MORPH);
	kuSWFShape* shape = e->shape;
	shape->startBounds.br.Set(10, 10);
	shape->endBounds.tl.Set(10, 0);
	shape->endBounds.br.Set(30, 20);
	kuSWFShapeDrawFill& fill = shape->fillDraws.Alloc();
	fill.style.startColor = Rgba(255, 0, 0, 255);
	fill.style.endColor = Rgba(0, 0, 255, 0);
	fill.startVerts.Append(kuVec2(0, 0));
	fill.startVerts.Append(kuVec2(10, 0));
	fill.startVerts.Append(kuVec2(10, 10));
	fill.endVerts.Append(kuVec2(10, 0));
	fill.endVerts.Append(kuVec2(30, 0));
	fill.endVerts.Append(kuVec2(30, 20));
	for (uint16_t i : {0, 1, 2}) {
		fill.indices.Append(i);
	}
	shape->lineDraws.Alloc().startVerts.Append(kuVec2(0, 0));  // morph lines are not drawn
	struct {
		float ratio;
		float x2, y2;
		kuVec4 color;
	} cases[] = {
	    {0.0f, 10, 10, kuVec4(1, 0, 0, 1)},
	    {0.5f, 20, 15, kuVec4(0.5f, 0, 0.5f, 0.5f)},
	};
	for (const auto& c : cases) {
		// The entry of the previous ratio has to go, or both morphs would be drawn and the single
		// batch expected below would not hold.
		swf->GetMainSpriteInstance()->displayList.Clear();
		Put(swf->GetMainSpriteInstance(), 1, 100).ratio = c.ratio;
		gui.Clear();
		swf->Render(&gui);
		const auto batches = gui.Of(guiCall_t::TRIS);
		ASSERT_EQ(batches.size(), 1u);
		const float s = 480.0f / 300.0f;
		EXPECT_EQ(batches[0].material, &solid);
		// Vertex 2 goes from (10, 10) to (30, 20), so halfway it is at (20, 15). The colour, alpha
		// included, is interpolated by the same ratio.
		EXPECT_NEAR(gui.Vert(batches[0], 2).xyz.x, c.x2 * s, 1e-3f) << c.ratio;
		EXPECT_NEAR(gui.Vert(batches[0], 2).xyz.y, c.y2 * s, 1e-3f) << c.ratio;
		EXPECT_EQ(Word(gui.Vert(batches[0], 0).color), PackColor(c.color)) << c.ratio;
	}
}

TEST_F(SWFRenderTest, LinesDrawAsOutlinesWithTheWhiteMaterial) {
	auto swf = Empty();
	kuSWFShape* shape = Square(*swf, 100, 0, 0, 10);
	shape->fillDraws.Clear();
	kuSWFShapeDrawLine& line = shape->lineDraws.Alloc();
	line.style.startColor = Rgba(0, 0, 255, 255);
	line.startVerts.Append(kuVec2(0, 0));
	line.startVerts.Append(kuVec2(10, 10));
	// A line is a triangle with one corner used twice. It has no area, so it shows only when drawn
	// as an outline, which is why its state word differs from that of a fill by 0x800.
	for (uint16_t i : {0, 0, 1}) {
		line.indices.Append(i);
	}
	Put(swf->GetMainSpriteInstance(), 1, 100).blendMode = 8;
	swf->Render(&gui);
	const auto batches = gui.Of(guiCall_t::TRIS);
	ASSERT_EQ(batches.size(), 1u);
	EXPECT_EQ(batches[0].material, &whiteMat);
	EXPECT_EQ(gui.BatchStates()[0], OVERRIDE | 0x8 | 0x800);
	EXPECT_EQ(Word(gui.Vert(batches[0], 1).color), PackColor(kuVec4(0, 0, 1, 1)));
}

TEST_F(SWFRenderTest, TheCursorFollowsTheMouseWithTheHandOverHits) {
	auto swf = Empty();
	swf->mouseEnabled = true;
	swf->useInhibitControl = false;
	kuSWF::isMouseInClientArea = true;
	kuSWF::mouseX = 100;
	kuSWF::mouseY = 50;
	gui.width = gui.virtualWidth = 1280;
	gui.height = gui.virtualHeight = 720;
	for (bool hit : {false, true}) {
		swf->hasHitObject = hit;
		gui.Clear();
		swf->Render(&gui);
		const auto pics = gui.Of(guiCall_t::PIC);
		ASSERT_EQ(pics.size(), 1u);
		// The picture is shifted by one stage unit to the left and two up, then scaled and moved
		// past the border: (100 - 1) x 2.4 + 160 = 397.6 and (50 - 2) x 2.4 = 115.2. Its size
		// stays at 32 and does not follow the scale.
		EXPECT_FLOAT_EQ(pics[0].x, 99 * 2.4f + 160);
		EXPECT_FLOAT_EQ(pics[0].y, 48 * 2.4f);
		EXPECT_EQ(pics[0].w, 32.0f);
		EXPECT_EQ(pics[0].material, hit ? &hand : &arrow);
		const auto states = gui.Of(guiCall_t::STATE);
		ASSERT_EQ(states.size(), 2u);
		EXPECT_EQ(states[0].state, 0x2cu);
		EXPECT_EQ(states[1].state, 0u);
	}
	// With this set, the cursor is drawn only while the movie inhibits control, so it disappears
	// here although the mouse is enabled and inside the window.
	swf->useInhibitControl = true;  // and the movie does not inhibit
	gui.Clear();
	swf->Render(&gui);
	EXPECT_TRUE(gui.Of(guiCall_t::PIC).empty());
}

TEST_F(SWFRenderTest, AFrameAllocatesNothingAndAFullBudgetDropsBatches) {
	auto swf = Start(
	    StageMovie(DefineSprite(10, {bytes_t{}}), {Place({.depth = 1, .character = 10, .name = "_bottomRight"})}));
	Square(*swf, 100, 0, 0, 10);
	kuSWFSpriteInstance* clip = swf->GetMainSpriteInstance()->displayList[0].spriteInstance;
	Put(clip, 1, 100, 3);
	for (int i = 2; i < 40; i++) {
		Put(clip, i, 100);
	}
	// Recording is off because the recorder would allocate for its own lists. The first render
	// lets buffers grow to their size, and the second has to manage with them. The clip's edge
	// name and its mask bring anchoring and the stencil into the checked path.
	gui.record = false;
	swf->Render(&gui);
	gui.Clear();
	Mem_TestFailAllocation(1);
	swf->Render(&gui);
	// Read before the failing of allocations is switched off again, and checked only afterwards,
	// so that the test's own reporting can allocate.
	const bool failed = Mem_TestAllocationFailed();
	Mem_TestFailAllocation(0);
	EXPECT_FALSE(failed);

	gui.record = true;
	// Each square takes four vertices, so 40 vertices hold ten of the clip's batches. Those that
	// no longer fit are left out without ending the frame, and the closing state word still comes.
	gui.vertexBudget = 4 * 10;
	gui.Clear();
	swf->Render(&gui);
	EXPECT_EQ(gui.Of(guiCall_t::TRIS).size(), 10u) << "the batches past the budget are dropped";
	EXPECT_EQ(gui.calls.back().state, 0u);
}

TEST_F(SWFRenderTest, MissingPiecesWarnAndDrawingGoesOn) {
	auto swf = Empty();
	Square(*swf, 100, 0, 0, 10);
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	swf->AddDictionaryEntry(20, SWF_DICT_SPRITE);
	Put(root, 1, 20);   // a sprite entry without an instance
	Put(root, 2, 999);  // no such character
	Put(root, 3, 100);
	swf->Render(&gui);
	// The two broken entries come before the good one in the list, so this batch shows that the
	// loop went on past them.
	EXPECT_EQ(gui.Of(guiCall_t::TRIS).size(), 1u);
	EXPECT_EQ(CountWarnings("RenderSprite: spriteInstance == NULL"), 1);
	swfRenderState_t state;
	// Called directly with null, each of the three warns and returns. The sprite warning then
	// stands at two, since the entry at depth 1 already raised it once.
	swf->RenderShape(&gui, nullptr, state);
	swf->RenderMorphShape(&gui, nullptr, state);
	swf->RenderSprite(&gui, nullptr, state);
	EXPECT_EQ(CountWarnings("RenderShape: shape == NULL"), 1);
	EXPECT_EQ(CountWarnings("RenderMorphShape: shape == NULL"), 1);
	EXPECT_EQ(CountWarnings("RenderSprite: spriteInstance == NULL"), 2);
}

}  // namespace
