// The render system on a real context: 2D drawing lands where it should, the
// GUI model batches and guards its 16-bit indexes, the crop stack, the back
// end's clear, the state cache, screenshots and environment capture.

#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/console/CmdSystem.h"
#include "framework/files/DemoFile.h"
#include "kulib/Str.h"
#include "renderer/BackEnd.h"
#include "renderer/GLState.h"
#include "renderer/GuiModel.h"
#include "renderer/GuiProgram.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderMemory.h"
#include "sys/GLimp.h"

namespace {

// Draws what was queued and leaves it in the back buffer, unpresented.
void DrawFrame() {
	// The swap closes the list built so far and hands it back, and the back end then runs it. The
	// four null arguments skip the timing results. Drawing queued after this call belongs to the
	// next frame.
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

// Window pixel of virtual coordinates (640 x 480 over the 320 x 240 window, y down).
rgb_t VirtualPixel(float x, float y) {
	// ReadPixel counts rows from the bottom, so y is halved and then flipped: virtual (420, 320)
	// becomes window pixel (210, 79).
	return ReadPixel((int)(x / 2), 239 - (int)(y / 2));
}

// The defaults describe a failed read: a reader that gives up early returns ok as false and an
// empty pixel vector, so tests assert ok before they call At.
struct tga_t {
	int width = 0, height = 0, bits = 0, descriptor = 0;
	std::vector<uint8_t> pixels;  // as stored
	size_t fileSize = 0;
	bool ok = false;

	// Blue, green, red of a stored pixel; row 0 is the bottom one.
	rgb_t At(int x, int y) const {
		// Neither coordinate is checked against the size. The stride comes from the header's bit
		// depth, 3 bytes at 24 bits, so the same lookup serves 24-bit and 32-bit files.
		const uint8_t* p = &pixels[((size_t)y * width + x) * (bits / 8)];
		return {p[2], p[1], p[0]};
	}
};

// Reads an uncompressed TGA strictly, so that a short or overlong file fails the test instead of
// passing with wrong pixels. A file that can't be opened leaves fileSize at 0, while one shorter
// than the header still reports its size.
tga_t ReadTGA(const std::string& path) {
	tga_t t;
	std::ifstream f(path, std::ios::binary);
	if (!f) {
		return t;
	}
	std::stringstream s;
	s << f.rdbuf();
	const std::string data = s.str();
	t.fileSize = data.size();
	if (data.size() < 18) {
		return t;
	}
	const uint8_t* h = reinterpret_cast<const uint8_t*>(data.data());
	// TGA stores its sizes low byte first: a width of 320 is the bytes 64 and 1, and 64 | 256
	// gives 320 back.
	t.width = h[12] | (h[13] << 8);
	t.height = h[14] | (h[15] << 8);
	t.bits = h[16];
	t.descriptor = h[17];
	// Pixels are taken to start right after the 18-byte header. A file with an id field would
	// shift them and fail the size check below.
	t.pixels.assign(data.begin() + 18, data.end());
	// Type 2 is uncompressed true colour. The payload must match exactly: 320 x 240 at 24 bits
	// needs 230400 bytes, one more or less clears ok.
	t.ok = h[2] == 2 && t.pixels.size() == (size_t)t.width * t.height * (t.bits / 8);
	return t;
}

bool FileExists(const std::string& path) {
	return access(path.c_str(), F_OK) == 0;
}

// Gives the tests black clears and the 640 x 480 virtual screen. Tests that change either setting
// rely on the next SetUp, or on TearDown, to bring it back.
class RenderSystemTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		// A skip or fatal failure in the base SetUp only returns from that function, so the
		// derived one has to stop by itself before it touches a renderer that may not be up.
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_clear.SetString("2");
		r_useVirtualScreenResolution.SetBool(true);
	}
	void TearDown() override {
		r_clear.SetString("2");
		RenderTest::TearDown();
	}
	// Looks the model up through tr on each call, so no test holds on to a reference across a
	// frame swap.
	kuGuiModel& Gui() { return *tr.guiModel; }
};

TEST_F(RenderSystemTest, FilledQuadsLandOnTheirPixelsOverTheClearColour) {
	// Half the virtual width and height is window x 0..159 and rows 120..239, as window rows count
	// upwards. The checks below sit on both sides of that corner.
	renderSystem->DrawFilled(kuVec4(1, 0, 0, 1), 0, 0, 320, 240);      // top left quarter
	renderSystem->DrawFilled(kuVec4(0, 0, 1, 1), 400, 300, 100, 100);  // window 200..249 x 40..89
	renderSystem->DrawFilled(kuVec4(0, 1, 0, 0.5f), 0, 400, 640, 80);  // half blended over black
	DrawFrame();
	EXPECT_TRUE(Near(ReadPixel(10, 230), 255, 0, 0));
	EXPECT_TRUE(Near(ReadPixel(159, 120), 255, 0, 0));
	EXPECT_TRUE(Near(ReadPixel(160, 120), 0, 0, 0)) << "the quad ends at its edge";
	EXPECT_TRUE(Near(ReadPixel(159, 119), 0, 0, 0));
	EXPECT_TRUE(Near(ReadPixel(225, 65), 0, 0, 255));
	EXPECT_TRUE(Near(ReadPixel(250, 65), 0, 0, 0));
	// Virtual rows 400..479 are window rows 0..39. Half of 255 over black is 127.5, hence the
	// wider tolerance for rounding and blending precision.
	EXPECT_TRUE(Near(ReadPixel(100, 10), 0, 128, 0, 4)) << "alpha blends with what is below";
}

TEST_F(RenderSystemTest, StringsTakeTheirColourEscapesAndAdvanceOnlyForVisibleCharacters) {
	// virtual units are pixels here: each character is an 8 x 16 cell of the sheet, drawn in its
	// colour; the escapes take no room
	r_useVirtualScreenResolution.SetBool(false);
	const struct {
		bool force;
		int first[3], second[3];
	} cases[] = {{false, {255, 0, 0}, {0, 255, 0}}, {true, {0, 0, 255}, {0, 0, 255}}};
	// The first case lets the escapes choose red and then green. The second forces the colour
	// passed in, so both letters come out blue although the escapes are still in the string.
	for (const auto& c : cases) {
		renderSystem->DrawSmallStringExt(16, 32, "^1H^2H", kuVec4(0, 0, 1, 1), c.force);
		renderSystem->DrawBigStringExt(16, 64, "H", kuVec4(1, 1, 1, 1), false);
		DrawFrame();
		// window rows of the cells: y 32..47 down from the top
		const int row = HEIGHT - 48;
		// The first letter fills columns 16..23 and the second 24..31. Glyphs cover only part of
		// their cells, so the test asks for more than 10 tinted pixels rather than a full count.
		const int inFirst = CountTinted(16, row, 8, 16, c.first[0], c.first[1], c.first[2]);
		const int inSecond = CountTinted(24, row, 8, 16, c.second[0], c.second[1], c.second[2]);
		EXPECT_GT(inFirst, 10) << c.force;
		EXPECT_GT(inSecond, 10) << c.force;
		if (!c.force) {
			EXPECT_EQ(CountTinted(16, row, 8, 16, 0, 255, 0), 0) << "the escape changes the colour after it only";
			EXPECT_EQ(CountTinted(24, row, 8, 16, 255, 0, 0), 0);
		}
		// Had the escapes taken cells of their own, the second letter would have moved right into
		// this area, which must stay black.
		EXPECT_EQ(CountNear(32, row, 16, 16, 0, 0, 0), 16 * 16) << "two characters, two cells";
		const int bigRow = HEIGHT - 80;
		// The big letter starts at x 16, so columns 24..31 are its right half; a letter drawn 8
		// wide would leave them empty.
		EXPECT_GT(CountTinted(24, bigRow, 8, 16, 255, 255, 255), 10) << "a big character is 16 wide";
		EXPECT_EQ(renderSystem->GetColor(), 0xFFFFFFFFu) << "white after every string";
	}
}

// Counts queued indexes rather than pixels, since a rejected character must not even reach the GUI
// model. A drawn one is a quad of two triangles, 6 indexes.
TEST_F(RenderSystemTest, CharactersAboveTheScreenAndSpacesDrawNothing) {
	const struct {
		int y, ch;
		int surfaceIndexes;
	} cases[] = {{-17, 'A', 0}, {-16, 'A', 6}, {10, ' ', 0}, {10, 'A' | 0x100, 6}};
	for (const auto& c : cases) {
		Gui().Clear();
		// The count after Clear need not be zero, because the first index is rounded up, so the
		// test compares differences.
		const int before = Gui().NumIndexes();
		renderSystem->DrawSmallChar(0, c.y, c.ch);
		EXPECT_EQ(Gui().NumIndexes() - before, c.surfaceIndexes) << c.y << " " << c.ch;
	}
	// the glyph cell of 'A' (row 4, column 1) in the 16 x 16 sheet
	Gui().Clear();
	renderSystem->DrawSmallChar(0, 0, 'A');
	// The character's quad is the last four vertices. 'A' is 65, or 4 * 16 + 1, so its cell starts
	// at s 1/16 and t 4/16; vertex 2 is the opposite corner at 2/16 and 5/16.
	const kuDrawVert* v = Gui().Vertexes() + Gui().NumVerts() - 4;
	EXPECT_FLOAT_EQ(v[0].GetTexCoordS(), 0.0625f);
	EXPECT_FLOAT_EQ(v[0].GetTexCoordT(), 0.25f);
	EXPECT_FLOAT_EQ(v[2].GetTexCoordS(), 0.125f);
	EXPECT_FLOAT_EQ(v[2].GetTexCoordT(), 0.3125f);
}

// Follows how draw requests gather into surfaces. Requests with the same material and state extend
// the current surface, and a state change opens a new one once the current surface holds
// something.
TEST_F(RenderSystemTest, SurfacesSplitOnStateChangesAndStartTheirIndexesOnSixteenBytes) {
	const kuMaterial* m = tr.materialWhite;
	Gui().Clear();
	renderSystem->SetGLState(0);
	renderSystem->DrawStretchPic(0, 0, 1, 1, 0, 0, 1, 1, m);
	// Same material and state as the quad before, so the triangle joins its surface: 6 + 3 makes
	// the 9 indexes expected below.
	renderSystem->DrawStretchTri(kuVec2(0, 0), kuVec2(1, 0), kuVec2(0, 1), kuVec2(0, 0), kuVec2(1, 0), kuVec2(0, 1), m);
	renderSystem->SetGLState(GLST_DEPTHFUNC_ALWAYS);
	renderSystem->DrawStretchPic(0, 0, 1, 1, 0, 0, 1, 1, m);
	renderSystem->SetGLState(0);
	// Back at the first surface's state, yet it gets a third surface. Joining the first would draw
	// this quad before the second one and change the order of blending.
	renderSystem->DrawStretchPic(0, 0, 1, 1, 0, 0, 1, 1, m);
	// Setting the state that is already current must not open a fourth, empty surface.
	renderSystem->SetGLState(0);
	ASSERT_EQ(Gui().NumSurfaces(), 3) << "never merged backwards";
	EXPECT_EQ(Gui().Surface(0).numIndexes, 9);
	for (int i = 0; i < 3; i++) {
		// Indexes are 2 bytes each, so a multiple of 8 indexes is a 16-byte boundary. The 9
		// indexes of the first surface round up to 16, where the second begins.
		EXPECT_EQ(Gui().Surface(i).firstIndex % 8, 0) << i;
	}
	EXPECT_EQ(Gui().Surface(1).firstIndex, 16);

	// a material change on an empty surface reuses it; after Clear the first index rounds up
	const int used = Gui().NumIndexes();
	Gui().Clear();
	EXPECT_EQ(Gui().NumSurfaces(), 1);
	// With surfaces starting at 0, 16 and 24 the last one ends at 30, and (30 + 7) & ~7 gives 32.
	EXPECT_EQ(Gui().Surface(0).firstIndex, (used + 7) & ~7);
	renderSystem->DrawStretchPic(0, 0, 1, 1, 0, 0, 1, 1, tr.materialCharSet);
	EXPECT_EQ(Gui().NumSurfaces(), 1);
	EXPECT_EQ(Gui().Surface(0).material, tr.materialCharSet);
}

TEST_F(RenderSystemTest, QuadsPastSixtyFiveThousandVerticesStillDrawWhereTheyWereAsked) {
	// 17000 quads are 68000 vertices: the last ones cannot be reached by 16-bit indexes from
	// the batch's first vertex
	renderSystem->SetColor(kuVec4(1, 0, 0, 1));
	// These quads share the top left window pixel, which keeps the rest of the screen black for
	// the checks after the frame.
	for (int i = 0; i < 16999; i++) {
		renderSystem->DrawStretchPic(0, 0, 2, 2, 0, 0, 1, 1, tr.materialWhite);
	}
	renderSystem->SetColor(kuVec4(0, 0, 1, 1));
	renderSystem->DrawStretchPic(400, 300, 40, 40, 0, 0, 1, 1, tr.materialWhite);
	// One batch reaches at most 65536 vertices with 16-bit indexes, which is 16384 quads, so 17000
	// need at least two.
	ASSERT_GE(Gui().NumSurfaces(), 2) << "a new batch starts before the indexes would wrap";
	for (int s = 0; s < Gui().NumSurfaces(); s++) {
		const guiModelSurface_t& surf = Gui().Surface(s);
		for (int i = 0; i < surf.numIndexes; i++) {
			// Indexes count from their surface's firstVert, so the sum is the real vertex. A
			// wrapped index could still pass this range check, which is why the pixels are read as
			// well.
			ASSERT_LT(surf.firstVert + Gui().Indexes()[surf.firstIndex + i], Gui().NumVerts());
		}
	}
	DrawFrame();
	EXPECT_TRUE(Near(VirtualPixel(420, 320), 0, 0, 255));
	EXPECT_TRUE(Near(VirtualPixel(1, 1), 255, 0, 0));
	EXPECT_TRUE(Near(VirtualPixel(100, 100), 0, 0, 0));
}

// Asks for more quads than the model holds. A request must be taken whole or not at all, since
// half a quad would leave a stray triangle, and the overflow must not flood the console.
TEST_F(RenderSystemTest, AFrameFullOfIndexesDropsWholeRequestsAndWarnsOnce) {
	// Drops warnings from earlier work so that the count below belongs to this overflow.
	testCommon.Clear();
	int drawn = 0;
	for (int i = 0; i < 20010; i++) {
		const int before = Gui().NumIndexes();
		renderSystem->DrawStretchPic(0, 0, 1, 1, 0, 0, 1, 1, tr.materialWhite);
		// An unchanged index count marks a dropped request. With 6 indexes per quad, MAX_INDEXES /
		// 6 requests fit.
		drawn += Gui().NumIndexes() != before;
	}
	EXPECT_EQ(drawn, kuGuiModel::MAX_INDEXES / 6);
	int warnings = 0;
	for (const std::string& w : testCommon.warnings) {
		warnings += w.find("kuGuiModel::AllocTris: MAX_INDEXES exceeded") != std::string::npos;
	}
	EXPECT_EQ(warnings, 1);
	EXPECT_LE(Gui().NumIndexes(), kuGuiModel::MAX_INDEXES);
	EXPECT_EQ(renderSystem->AllocTris(3, nullptr, 0, nullptr, STEREODEPTH_NONE), nullptr) << "no material";
}

// The player view's overlays and full-screen effects lay the screen drawn so far back over it, tinted, and
// upright: the overlays with texture rows top first, the effects with the rows swapped as captures are
// stored; whether the view captured the screen itself first or the back end copies it for the
// post-process surface.
TEST_F(RenderSystemTest, TintsOverTheCurrentRenderScaleTheScreenBelowInPlace) {
	// t1 and t2 are the texture rows at the top and bottom of the screen. The last material takes
	// them as 1 to 0, the others as 0 to 1.
	struct {
		const char* material;
		float r, g, b;
		float t1, t2;
	} tints[] = {{"textures/decals/tunnel", 0.5f, 0.5f, 0.5f, 0, 1},
	             {"textures/decals/berserk", 1.0f, 0.2f, 0.2f, 0, 1},
	             {"textures/decals/irblend", 0.2f, 1.0f, 0.2f, 0, 1},
	             {"armorViewEffect", 0.4f, 0.6f, 1.0f, 0, 1},
	             {"textures/v3qvz/enviro_suit", 0.3f, 1.0f, 0.3f, 1, 0}};
	// The three channels differ within and between the halves, so an upside-down image or swapped
	// channels can't match by chance.
	const rgb_t top = {204, 153, 102}, bottom = {51, 102, 255};
	for (const auto& t : tints) {
		for (bool captured : {false, true}) {
			// The material is looked up without creating a default, so a missing declaration shows
			// up as null here instead of as wrong colours later.
			const kuMaterial* m = declManager->FindMaterial(t.material, false);
			ASSERT_NE(m, nullptr) << t.material;
			renderSystem->DrawFilled(kuVec4(top.r / 255.0f, top.g / 255.0f, top.b / 255.0f, 1), 0, 0, 640, 240);
			renderSystem->DrawFilled(kuVec4(bottom.r / 255.0f, bottom.g / 255.0f, bottom.b / 255.0f, 1), 0, 240, 640,
			                         240);
			// With the capture the material reads an image the view has already filled. Without it
			// the back end has to copy the screen before it draws the surface; both paths must
			// give the same picture.
			if (captured) {
				renderSystem->CaptureRenderToImage("_currentRender");
			}
			// The fills above left their own colour current. White keeps it from multiplying into
			// the tint being measured.
			renderSystem->SetColor4(1, 1, 1, 1);
			renderSystem->DrawStretchPic(0, 0, 640, 480, 0, t.t1, 1, t.t2, m);
			DrawFrame();
			// Two heights in each half, one near the screen's edge and one nearer the middle,
			// catch both a flip and a shifted or scaled copy.
			for (float y : {10.0f, 200.0f, 280.0f, 470.0f}) {
				const rgb_t& below = y < 240 ? top : bottom;
				const rgb_t got = VirtualPixel(320, y);
				// For the berserk tint over the lower colour, 51, 102, 255 times 1, 0.2, 0.2 gives
				// about 51, 20, 51.
				EXPECT_TRUE(Near(got, (int)(below.r * t.r), (int)(below.g * t.g), (int)(below.b * t.b), 3))
				    << t.material << (captured ? " captured" : "") << " at y " << y << ": " << got.r << "," << got.g
				    << "," << got.b;
			}
		}
	}
}

// A one-pixel stripe pattern read back through the captured screen keeps every pixel its own: a capture
// sampled between texels, or with a wider filter footprint, smears each stripe into its neighbours.
TEST_F(RenderSystemTest, TheCurrentRenderGivesBackOnePixelStripesExactly) {
	const kuMaterial* m = declManager->FindMaterial("textures/decals/tunnel", false);
	ASSERT_NE(m, nullptr);
	// Columns and rows are tested apart, because an offset along one axis leaves stripes along the
	// other unharmed.
	for (bool columns : {true, false}) {
		// one window pixel is two virtual units
		const int count = columns ? WIDTH : HEIGHT;
		for (int i = 0; i < count; i++) {
			// Odd stripes are white and even ones black, so a sample taken half a pixel off mixes
			// both and misses either expected value.
			const float v = (i & 1) != 0 ? 1.0f : 0.0f;
			if (columns) {
				renderSystem->DrawFilled(kuVec4(v, v, v, 1), i * 2.0f, 0, 2, 480);
			} else {
				renderSystem->DrawFilled(kuVec4(v, v, v, 1), 0, i * 2.0f, 640, 2);
			}
		}
		renderSystem->CaptureRenderToImage("_currentRender");
		renderSystem->SetColor4(1, 1, 1, 1);
		renderSystem->DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, m);
		DrawFrame();
		// Four bytes per pixel keep each row a multiple of four, so the default pack alignment
		// adds no padding and the plain index below holds.
		std::vector<uint8_t> p((size_t)WIDTH * HEIGHT * 4);
		// DrawFrame doesn't present, so the finished frame is still in the back buffer.
		qglReadBuffer(GL_BACK);
		qglReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
		int wrong = 0;
		for (int y = 0; y < HEIGHT; y++) {
			for (int x = 0; x < WIDTH; x++) {
				// virtual rows run down, window rows up; the material halves the image
				const int stripe = columns ? x : HEIGHT - 1 - y;
				// Half of 255 is 127.5, which may be stored as 127 or 128; the tolerance of 1
				// takes either.
				const int want = (stripe & 1) != 0 ? 127 : 0;
				const uint8_t* px = &p[((size_t)y * WIDTH + x) * 4];
				if (abs(px[0] - want) > 1 || abs(px[1] - want) > 1 || abs(px[2] - want) > 1) {
					// Spells out the first four bad pixels for each direction and just counts the
					// rest, as one wrong filter could spoil most of the 76800.
					if (wrong++ < 4) {
						ADD_FAILURE() << (columns ? "columns" : "rows") << " at " << x << "," << y << ": " << (int)px[0]
						              << " where " << want;
					}
				}
			}
		}
		EXPECT_EQ(wrong, 0) << (columns ? "columns" : "rows");
	}
}

// Crops are in window pixels and anchor at the top left, while the rectangle counts rows from the
// bottom with both ends included. The inner 40 x 30 crop is therefore x 0..39 and rows 210..239.
TEST_F(RenderSystemTest, CropsNestFromTheTopLeftAndOverflowIsAnError) {
	renderSystem->CropRenderSize(100, 50);
	renderSystem->CropRenderSize(40, 30);
	kuScreenRect rc;
	tr.GetCroppedViewport(&rc);
	EXPECT_EQ(rc.x1, 0);
	EXPECT_EQ(rc.x2, 39);
	EXPECT_EQ(rc.y2, HEIGHT - 1) << "the top edge of the window";
	EXPECT_EQ(rc.y1, HEIGHT - 30);
	renderSystem->UnCrop();
	renderSystem->UnCrop();
	EXPECT_EQ(tr.currentRenderCrop, 0);
	// Entry 0 is the whole screen and can't be popped; both this and an empty crop size throw
	// instead of corrupting the stack.
	EXPECT_THROW(renderSystem->UnCrop(), kuException);
	EXPECT_THROW(renderSystem->CropRenderSize(0, 10), kuException);

	// The base entry takes one slot, so MAX_RENDER_CROPS - 1 pushes fill the stack exactly.
	for (int i = 0; i < MAX_RENDER_CROPS - 1; i++) {
		renderSystem->CropRenderSize(10, 10);
	}
	// Kept to show that the refused push changes neither the index nor the base entry.
	const kuScreenRect whole = tr.cropStack[0];
	EXPECT_THROW(renderSystem->CropRenderSize(10, 10), kuException) << "past the stack's eight entries";
	EXPECT_EQ(tr.currentRenderCrop, MAX_RENDER_CROPS - 1);
	EXPECT_TRUE(tr.cropStack[0].Equals(whole));
}

// Covers the forms of r_clear: a preset number, three colour components, or 0 for no clear. For
// the last, the green painted beforehand has to survive.
TEST_F(RenderSystemTest, TheSetBufferCommandClearsAsRClearAsks) {
	const struct {
		const char* value;
		bool cleared;
		int r, g, b;
	} cases[] = {
	    {"2", true, 0, 0, 0}, {"1", true, 102, 0, 64}, {"0.5 0.5 0.5", true, 128, 128, 128}, {"0", false, 0, 255, 0}};
	for (const auto& c : cases) {
		// a known colour under the frame, which only a clear removes
		qglScissor(0, 0, WIDTH, HEIGHT);
		qglClearColor(0, 1, 0, 1);
		qglClear(GL_COLOR_BUFFER_BIT);
		r_clear.SetString(c.value);
		// A list without a view would not be drawn at all, so this small quad brings one. It
		// covers 5 x 5 window pixels at the top left, well away from the pixel that is read.
		renderSystem->DrawFilled(kuVec4(1, 1, 1, 1), 0, 0, 10, 10);
		DrawFrame();
		EXPECT_TRUE(Near(ReadPixel(200, 100), c.r, c.g, c.b, 2)) << c.value;
	}
}

TEST_F(RenderSystemTest, AFrameWithoutViewsIsNeitherDrawnNorPresented) {
	// No drawing was queued since the last swap, so the list holds just its head and the
	// set-buffer command.
	const emptyCommand_t* cmds = renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
	ASSERT_NE(cmds, nullptr);
	int views = 0;
	for (const emptyCommand_t* c = cmds; c != nullptr; c = c->next) {
		// Adds a bool, so either kind of view command counts as 1.
		views += c->commandId == RCMD_DRAW_VIEW_GUI || c->commandId == RCMD_DRAW_VIEW_3D;
	}
	EXPECT_EQ(views, 0);
	ASSERT_EQ(cmds->next->commandId, RCMD_SET_BUFFER) << "every list starts with its set-buffer command";
	EXPECT_EQ(cmds->next->next, nullptr);
	// Starts at 1 so that a 0 proves the swap wrote the result.
	uint64_t times[4] = {1, 1, 1, 1};
	renderSystem->SwapCommandBuffers(&times[0], &times[1], &times[2], &times[3]);
	EXPECT_EQ(times[1], 0u) << "nothing ran";
	const int frame = renderSystem->GetFrameCount();
	renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
	// The frame counter belongs to the swap and moves on even when nothing was drawn.
	EXPECT_EQ(renderSystem->GetFrameCount(), frame + 1);
}

// The platform's resize handler keeps the window layer's drawable size; the render system's size stayed the one of
// the last mode set, so frames after a resize were built for the old size.
TEST_F(RenderSystemTest, AResizedWindowLeftTheRenderSizeAtTheOldOne) {
	const int width = glimpConfig.nativeWidth, height = glimpConfig.nativeHeight;
	// Plays the part of the resize handler: just the window layer's size changes, and the swap has
	// to carry it over.
	glimpConfig.nativeWidth = WIDTH + 160;
	glimpConfig.nativeHeight = HEIGHT + 90;
	renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(renderSystem->GetWidth(), WIDTH + 160);
	EXPECT_EQ(renderSystem->GetHeight(), HEIGHT + 90);
	glimpConfig.nativeWidth = width;
	glimpConfig.nativeHeight = height;
	// A second swap is needed after restoring the fields, as the render size is taken over there;
	// otherwise later tests would run at the larger size.
	renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(renderSystem->GetWidth(), WIDTH);
	EXPECT_EQ(renderSystem->GetHeight(), HEIGHT);
}

TEST_F(RenderSystemTest, RenderSizeFollowsTheStereoMode) {
	const int mode = glConfig.stereoMode;
	const float aspect = glConfig.pixelAspect;
	// At an aspect of 1 the expected values are the bare factors: halving the width of a
	// compressed mode doubles the aspect, halving the height halves it. Full side by side halves
	// the width but keeps 1.
	glConfig.pixelAspect = 1.0f;
	const struct {
		int mode;
		int width, height;
		float pixelAspect;
	} cases[] = {{STEREO3D_OFF, WIDTH, HEIGHT, 1.0f},
	             {STEREO3D_SIDE_BY_SIDE_COMPRESSED, WIDTH / 2, HEIGHT, 2.0f},
	             {STEREO3D_TOP_AND_BOTTOM_COMPRESSED, WIDTH, HEIGHT / 2, 0.5f},
	             {STEREO3D_SIDE_BY_SIDE, WIDTH / 2, HEIGHT, 1.0f},
	             {STEREO3D_INTERLACED, WIDTH, HEIGHT / 2, 0.5f},
	             {STEREO3D_HDMI_720, WIDTH, 720, 1.0f}};
	for (const auto& c : cases) {
		// The getters work from the current mode on each call, so writing the field is enough here
		// and no swap is needed.
		glConfig.stereoMode = c.mode;
		EXPECT_EQ(renderSystem->GetWidth(), c.width) << c.mode;
		EXPECT_EQ(renderSystem->GetHeight(), c.height) << c.mode;
		EXPECT_FLOAT_EQ(renderSystem->GetPixelAspect(), c.pixelAspect) << c.mode;
		EXPECT_EQ(renderSystem->GetVirtualWidth(), 640) << "the virtual screen stays";
	}
	// Must come before the width check at the end, which expects the undivided window width.
	glConfig.stereoMode = mode;
	glConfig.pixelAspect = aspect;
	EXPECT_FALSE(renderSystem->AreAutomaticBackgroundSwapsRunning());
	// With the virtual screen off, the virtual size is the render size itself.
	r_useVirtualScreenResolution.SetBool(false);
	EXPECT_EQ(renderSystem->GetVirtualWidth(), WIDTH);
}

// Draws the GUI once and expects it in both eyes' parts of the window. Each output layout gets one
// red and one black pixel per eye.
TEST_F(RenderSystemTest, StereoDrawsTheGuiIntoBothEyesAndComposesThem) {
	// the left half of the virtual screen is red: the left half of each eye's image
	const struct {
		int mode;
		int width, height;
		int red[2][2], black[2][2];  // window pixels, one in each eye's part of the output
	} cases[] = {
	    {STEREO3D_SIDE_BY_SIDE_COMPRESSED, WIDTH / 2, HEIGHT, {{40, 120}, {200, 120}}, {{120, 120}, {280, 120}}},
	    {STEREO3D_SIDE_BY_SIDE, WIDTH / 2, HEIGHT, {{40, 120}, {200, 120}}, {{120, 120}, {280, 120}}},
	    {STEREO3D_TOP_AND_BOTTOM_COMPRESSED, WIDTH, HEIGHT / 2, {{40, 60}, {40, 180}}, {{200, 60}, {200, 180}}},
	};
	for (const auto& c : cases) {
		stereoRender_enable.SetInteger(c.mode);
		// The cvar takes effect at a swap. The GUI must be drawn after it, or it would be built
		// for the previous eye size.
		renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
		ASSERT_EQ(renderSystem->GetStereo3DMode(), c.mode);
		EXPECT_EQ(renderSystem->GetWidth(), c.width);
		EXPECT_EQ(renderSystem->GetHeight(), c.height);
		renderSystem->DrawFilled(kuVec4(1, 0, 0, 1), 0, 0, 320, 480);
		DrawFrame();
		for (int eye = 0; eye < 2; eye++) {
			EXPECT_TRUE(Near(ReadPixel(c.red[eye][0], c.red[eye][1]), 255, 0, 0)) << c.mode << " eye " << eye;
			EXPECT_TRUE(Near(ReadPixel(c.black[eye][0], c.black[eye][1]), 0, 0, 0)) << c.mode << " eye " << eye;
		}
	}
	// Back to mono with a swap of its own, so the next test doesn't start in stereo.
	stereoRender_enable.SetInteger(0);
	renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(renderSystem->GetStereo3DMode(), 0);
}

TEST_F(RenderSystemTest, FullScreenGuisStandApartByTheViewsSeparationForGuisInStereo) {
	// 3 cm between the eyes on a 6 cm screen: a quarter of each eye's width, of which depth 1 shifts the
	// left-half red quad by half, 20 of its 160 pixels, to either side of its edge at 80
	r_forceScreenWidthCentimeters.SetFloat(6.0f);
	cvarSystem->SetCVarFloat("stereoRender_interOccularCentimeters", 3.0f);
	cvarSystem->SetCVarFloat("stereoRender_defaultGuiDepth", 1.0f);
	stereoRender_enable.SetInteger(STEREO3D_SIDE_BY_SIDE);
	renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
	ASSERT_EQ(renderSystem->GetStereo3DMode(), STEREO3D_SIDE_BY_SIDE);
	// which of the window's halves, as "red at 70 and 90" and "red at 70 only": 'r' both, 'e' the edge, 'k' none
	auto halves = [&]() {
		renderSystem->DrawFilled(kuVec4(1, 0, 0, 1), 0, 0, 320, 480);
		DrawFrame();
		std::string out;
		for (int half = 0; half < 2; half++) {
			const bool at70 = Near(ReadPixel(half * 160 + 70, 120), 255, 0, 0);
			const bool at90 = Near(ReadPixel(half * 160 + 90, 120), 255, 0, 0);
			out += at70 && at90 ? 'r' : (at70 ? 'e' : 'k');
		}
		return out;
	};
	struct case_t {
		float convergence;
		bool swap;
	};
	const case_t cases[] = {{0.0f, false}, {6.0f, false}, {6.0f, true}};
	// Indexed by the swap flag. The case without convergence is left out, having no shift to
	// compare.
	std::string shifted[2];
	for (const case_t& c : cases) {
		cvarSystem->SetCVarFloat("stereoRender_convergence", c.convergence);
		stereoRender_swapEyes.SetBool(c.swap);
		const std::string seen = halves();
		if (c.convergence == 0.0f) {
			EXPECT_EQ(seen, "ee") << "a head-mounted display: no separation";
		} else {
			// The eyes must shift in opposite directions. Which one goes right is left open; the
			// comparison after the loop checks that swapping reverses it.
			EXPECT_TRUE(seen == "rk" || seen == "kr") << seen << " swap " << c.swap;
			shifted[c.swap ? 1 : 0] = seen;
		}
	}
	EXPECT_NE(shifted[0], shifted[1]) << "swapping the eyes swaps their shifts";
	// These settings outlive the test, so they are set back, and the last swap makes the stereo
	// mode follow.
	stereoRender_swapEyes.SetBool(false);
	cvarSystem->SetCVarFloat("stereoRender_convergence", 6.0f);
	cvarSystem->SetCVarFloat("stereoRender_defaultGuiDepth", 0.0f);
	r_forceScreenWidthCentimeters.SetFloat(0.0f);
	stereoRender_enable.SetInteger(0);
	renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
}

// ---- state wrapper ----

int glCalls = 0;
// The real entry points, null until a StateCacheTest has been set up. The wrappers forward to
// them, so the driver's state stays true and can be queried.
decltype(qglDepthFunc) realDepthFunc;
decltype(qglBlendFunc) realBlendFunc;
decltype(qglEnable) realEnable;
decltype(qglDisable) realDisable;
decltype(qglDepthMask) realDepthMask;
decltype(qglStencilFunc) realStencilFunc;
// APIENTRY and the exact parameters are needed, since this function is put in place of the loaded
// OpenGL pointer.
void APIENTRY CountDepthFunc(GLenum f) {
	glCalls++;
	realDepthFunc(f);
}
void APIENTRY CountBlendFunc(GLenum s, GLenum d) {
	glCalls++;
	realBlendFunc(s, d);
}
void APIENTRY CountEnable(GLenum c) {
	glCalls++;
	realEnable(c);
}
void APIENTRY CountDisable(GLenum c) {
	glCalls++;
	realDisable(c);
}
void APIENTRY CountDepthMask(GLboolean m) {
	glCalls++;
	realDepthMask(m);
}
void APIENTRY CountStencilFunc(GLenum f, GLint r, GLuint m) {
	glCalls++;
	realStencilFunc(f, r, m);
}

// An engine core that records a render demo.
class DemoRecordingCommon : public kuTestCommon {
public:
	kuDemoFile* demo = nullptr;
	// Returns null until a test sets demo, which is how the renderer learns that nothing is being
	// recorded.
	kuDemoFile* WriteDemo() override { return demo; }
};

TEST_F(RenderSystemTest, DemoPicsWriteOnlyTheGuiMarkerIntoTheRecordedDemo) {
	DemoRecordingCommon recording;
	kuCommon* saved = common;
	common = &recording;
	renderSystem->WriteDemoPics();  // nothing is recorded: nothing happens
	kuDemoFile demo;
	ASSERT_TRUE(demo.OpenForWriting("demos/pics.demo"));
	recording.demo = &demo;
	renderSystem->WriteDemoPics();
	common = saved;
	demo.Close();

	ASSERT_TRUE(demo.OpenForReading("demos/pics.demo"));
	// No record written here is -1, so a read that stores nothing can't pass for a value.
	int record = -1, command = -1, more = -1;
	demo.ReadInt(record);
	demo.ReadInt(command);
	EXPECT_EQ(record, 1) << "a render-world record";
	EXPECT_EQ(command, 14) << "of the GUI model, with no data";
	EXPECT_EQ(demo.ReadInt(more), 0) << "and nothing after it";
	demo.Close();
}

// Counts the OpenGL calls behind GL_State by putting wrappers over six function pointers. The
// saved pointers are filled before the first replacement, or a wrapper would forward to itself.
class StateCacheTest : public RenderSystemTest {
protected:
	void SetUp() override {
		RenderSystemTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		realDepthFunc = qglDepthFunc;
		realBlendFunc = qglBlendFunc;
		realEnable = qglEnable;
		realDisable = qglDisable;
		realDepthMask = qglDepthMask;
		realStencilFunc = qglStencilFunc;
		qglDepthFunc = CountDepthFunc;
		qglBlendFunc = CountBlendFunc;
		qglEnable = CountEnable;
		qglDisable = CountDisable;
		qglDepthMask = CountDepthMask;
		qglStencilFunc = CountStencilFunc;
		// Brings cache and driver to the same known state, so that a test's call count doesn't
		// depend on what ran before.
		GL_SetDefaultState();
	}
	void TearDown() override {
		// When the first setup was skipped nothing was saved, and restoring would overwrite the
		// pointers with null.
		if (realDepthFunc != nullptr) {
			qglDepthFunc = realDepthFunc;
			qglBlendFunc = realBlendFunc;
			qglEnable = realEnable;
			qglDisable = realDisable;
			qglDepthMask = realDepthMask;
			qglStencilFunc = realStencilFunc;
		}
		// One test turns the caching off; left that way, later tests would see redundant calls.
		r_useStateCaching.SetBool(true);
		RenderSystemTest::TearDown();
	}
	GLint Get(GLenum name) {
		// Asks the driver, not the cache, so that a disagreement between the two shows. The -1
		// stands out if the query fails.
		GLint v = -1;
		qglGetIntegerv(name, &v);
		return v;
	}
};

TEST_F(StateCacheTest, ARepeatedStateWordIssuesNoOpenGLCalls) {
	const uint64_t blend = GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLST_DEPTHFUNC_ALWAYS;
	glCalls = 0;
	GL_State(blend);
	// Starting from state 0, three parts differ: the depth function, the blend switch and the
	// blend factors.
	EXPECT_EQ(glCalls, 3) << "depth function, blend enable, blend function";
	glCalls = 0;
	GL_State(blend);
	EXPECT_EQ(glCalls, 0);
	// The counter is still 0 from the check above, so no reset is needed. The added bit changes
	// depth writes alone.
	GL_State(blend | GLST_DEPTHMASK);
	EXPECT_EQ(glCalls, 1) << "only the field that changed";
	glCalls = 0;
	// The word equals the current one, and the force flag makes it go out in full anyway. This
	// matters after code has changed OpenGL state behind the cache.
	GL_State(blend | GLST_DEPTHMASK, true);
	EXPECT_GT(glCalls, 3) << "forced: every field";
	r_useStateCaching.SetBool(false);
	glCalls = 0;
	GL_State(blend | GLST_DEPTHMASK);
	EXPECT_GT(glCalls, 3) << "caching off";
}

TEST_F(StateCacheTest, TheDefaultStateIsTheStateTheCacheRecords) {
	EXPECT_EQ(GL_GetCurrentState(), 0u);
	EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LEQUAL) << "state 0 is less-or-equal";
	// so a word that only turns on depth writes keeps the function the cache believes in
	GL_State(GLST_DEPTHMASK);
	GL_State(0);
	EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LEQUAL);
}

TEST_F(StateCacheTest, StencilTestFollowsFunctionAndOperationsOnly) {
	const uint64_t refAndMask = GLST_STENCIL_MAKE_REF(128) | GLST_STENCIL_MAKE_MASK(255);
	// A reference and mask with the always-pass function and no operation have no effect on
	// drawing, so the test stays disabled. The reference is still handed to OpenGL.
	GL_State(refAndMask | GLST_STENCIL_FUNC_ALWAYS);
	EXPECT_EQ(Get(GL_STENCIL_TEST), GL_FALSE);
	EXPECT_EQ(Get(GL_STENCIL_REF), 128);
	GL_State(refAndMask | GLST_STENCIL_FUNC_EQUAL | GLST_STENCIL_OP_PASS_INCR);
	EXPECT_EQ(Get(GL_STENCIL_TEST), GL_TRUE);
	EXPECT_EQ(Get(GL_STENCIL_FUNC), GL_EQUAL);
	EXPECT_EQ(Get(GL_STENCIL_PASS_DEPTH_PASS), GL_INCR);
	// The word just set holds stencil fields alone, so removing them leaves 0.
	EXPECT_EQ(GL_GetCurrentStateMinusStencil(), 0u);

	// Components are clamped to 0..1, 2 to 1 and -1 to 0, and the three-argument form supplies an
	// alpha of 1.
	GL_Color(2.0f, -1.0f, 0.5f);
	const float* c = RB_GetParm(GUIPARM_COLOR);
	EXPECT_EQ(kuVec4(c[0], c[1], c[2], c[3]), kuVec4(1, 0, 0.5f, 1));

	testCommon.Clear();
	// Units run from 0 to maxTextureImageUnits - 1, so this is the first invalid one. It must warn
	// and leave the current unit alone.
	GL_SelectTexture(glConfig.maxTextureImageUnits);
	EXPECT_EQ(backEnd.glState.currentTextureUnit, 0);
	EXPECT_EQ(testCommon.warnings.size(), 1u);
}

// ---- screenshots ----

// The engine core's screen update draws a known screen: left half red, a green bar at the top right.
class kuScreenCommon : public kuTestCommon {
public:
	int updates = 0;
	void UpdateScreen(bool, bool) override {
		updates++;
		renderSystem->DrawFilled(kuVec4(1, 0, 0, 1), 0, 0, 320, 480);
		// In window pixels the bar is x 160..319 and rows 190..239, the area Expected returns
		// green for.
		renderSystem->DrawFilled(kuVec4(0, 1, 0, 1), 320, 0, 320, 100);
		DrawFrame();
	}
};

// A global, so the pointer set in SetUp refers to an object that outlives the tests.
kuScreenCommon screenCommon;

class ScreenshotTest : public RenderSystemTest {
protected:
	void SetUp() override {
		RenderSystemTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		(void)system(("rm -rf '" + SavePath("screenshots") + "' '" + SavePath("env") + "'").c_str());
		// Stays null when SetUp stopped early, which tells TearDown that there is nothing to put
		// back.
		previous = ::common;
		::common = &screenCommon;
		screenCommon.Clear();
	}
	void TearDown() override {
		if (previous != nullptr) {
			::common = previous;
		}
		RenderSystemTest::TearDown();
	}
	std::string Run(const char* command) {
		// Clearing first makes the returned text the output of this command alone.
		screenCommon.Clear();
		cmdSystem->ExecuteCommandText(command);
		return screenCommon.prints;
	}
	// The known screen as window pixels, bottom row first.
	static rgb_t Expected(int x, int y) {
		if (x < 160) {
			return {255, 0, 0};
		}
		return y >= 190 ? rgb_t{0, 255, 0} : rgb_t{0, 0, 0};
	}
	// Pixels of the file that differ from the screen repeated in tiles of the window's size.
	static int Mismatches(const tga_t& t) {
		int bad = 0;
		for (int y = 0; y < t.height; y++) {
			for (int x = 0; x < t.width; x++) {
				const rgb_t e = Expected(x % WIDTH, y % HEIGHT);
				bad += !Near(t.At(x, y), e.r, e.g, e.b, 8);
			}
		}
		return bad;
	}
	kuCommon* previous = nullptr;
};

TEST_F(ScreenshotTest, TheCommandWritesNumberedTwentyFourBitFilesOfTheScreen) {
	std::string out = Run("screenshot");
	// SetUp removed the folder, so numbering starts at 1. The second command below must find that
	// name taken and move on to 2.
	EXPECT_NE(out.find("Wrote screenshots/shot00001.tga\n"), std::string::npos) << out;
	const tga_t t = ReadTGA(SavePath("screenshots/shot00001.tga"));
	ASSERT_TRUE(t.ok);
	// An 18-byte header and three bytes per pixel: 18 + 230400.
	EXPECT_EQ(t.fileSize, 18u + WIDTH * HEIGHT * 3);
	EXPECT_EQ(t.bits, 24);
	EXPECT_EQ(t.descriptor, 0) << "bottom-left origin";
	EXPECT_EQ(t.width, WIDTH);
	EXPECT_EQ(t.height, HEIGHT);
	// the back buffer of the frame just drawn, not a black front buffer
	EXPECT_LE(Mismatches(t), WIDTH * HEIGHT / 100);

	out = Run("screenshot");
	EXPECT_NE(out.find("Wrote screenshots/shot00002.tga\n"), std::string::npos) << out;
}

// Many small quads, more than half of the GUI model's indexes, under the known screen.
class kuBusyScreenCommon : public kuScreenCommon {
public:
	static void DrawSmallQuads() {
		// Takes 60% of the index space, so one such frame fits and two don't. Multiplying before
		// dividing keeps the integer arithmetic from losing quads.
		for (int i = 0; i < kuGuiModel::MAX_INDEXES * 6 / 10 / 6; i++) {
			renderSystem->DrawFilled(kuVec4(0, 0, 1, 1), 0, 0, 1, 1);
		}
	}
	void UpdateScreen(bool, bool) override {
		updates++;
		// These come before the known screen, so an overflow would drop the green bar, the last
		// quad drawn.
		DrawSmallQuads();
		renderSystem->DrawFilled(kuVec4(1, 0, 0, 1), 0, 0, 320, 480);
		renderSystem->DrawFilled(kuVec4(0, 1, 0, 1), 320, 0, 320, 100);
		DrawFrame();
	}
};

TEST_F(ScreenshotTest, WithTheNextFrameDrawnAlreadyTheShotStillHoldsItsWholeScreen) {
	kuBusyScreenCommon busy;
	::common = &busy;
	testCommon.Clear();
	// as under com_smp 1: the game thread drew the next frame, all blue, before the command runs
	kuBusyScreenCommon::DrawSmallQuads();
	// Stays queued when the command runs. If the shot's own redraw were added to it, the model
	// would need about 120% of its indexes.
	renderSystem->DrawFilled(kuVec4(0, 0, 1, 1), 0, 0, 640, 480);
	cmdSystem->ExecuteCommandText("screenshot screenshots/busy.tga");
	::common = &screenCommon;
	// the renderer warns through the base library's engine core
	for (const std::string& w : testCommon.warnings) {
		EXPECT_EQ(w.find("MAX_INDEXES exceeded"), std::string::npos) << w;
	}
	const tga_t t = ReadTGA(SavePath("screenshots/busy.tga"));
	ASSERT_TRUE(t.ok) << busy.prints;
	EXPECT_LE(Mismatches(t), WIDTH * HEIGHT / 100) << "the green bar drawn last is there";
}

TEST_F(ScreenshotTest, LargerAndOddSizesAreReadInTilesAtTheirPlaces) {
	// 480 wide takes a second tile column; 161 leaves rows of 483 bytes, which a read padded to
	// four bytes would skew
	const struct {
		const char* command;
		int width, height;
	} cases[] = {{"screenshot 480 300", 480, 300}, {"screenshot 161 100", 161, 100}, {"screenshot 30 20 3", 30, 20}};
	for (const auto& c : cases) {
		// The counter runs on across commands, so the redraws are measured as a difference.
		const int before = screenCommon.updates;
		const std::string out = Run(c.command);
		ASSERT_NE(out.find("Wrote "), std::string::npos) << out;
		const size_t at = out.find("Wrote ") + 6;
		// Cuts the name out of the printed line: at skips the 6 characters of "Wrote ", and the 4
		// keeps ".tga".
		const std::string name = out.substr(at, out.find(".tga", at) + 4 - at);
		const tga_t t = ReadTGA(SavePath(name));
		ASSERT_TRUE(t.ok) << c.command << " " << name << " " << t.fileSize << " " << out;
		EXPECT_EQ(t.width, c.width);
		EXPECT_EQ(t.height, c.height);
		EXPECT_EQ(Mismatches(t), 0) << c.command;
		// Rounds up in both directions: 480 x 300 needs 2 x 2 tiles and so 4 redraws, 161 x 100
		// needs one. The third number of the last command is a blend count and redraws its one
		// tile 3 times.
		const int tiles = ((c.width + WIDTH - 1) / WIDTH) * ((c.height + HEIGHT - 1) / HEIGHT);
		const int blends = strcmp(c.command, "screenshot 30 20 3") == 0 ? 3 : 1;
		EXPECT_EQ(screenCommon.updates - before, tiles * blends) << c.command;
	}
}

TEST_F(ScreenshotTest, NamesOutsideTheSaveFolderAndFailedWritesAreRefused) {
	for (const char* name : {"../escaped.tga", "shots/../../escaped.tga", "/tmp/escaped.tga", "..\\escaped.tga"}) {
		// The quotes keep the slashes, dots and backslash together as one argument.
		const std::string out = Run(va("screenshot \"%s\"", name));
		EXPECT_EQ(out.find("Wrote"), std::string::npos) << name << ": " << out;
		EXPECT_NE(out.find("Could not write"), std::string::npos) << name;
	}
	EXPECT_FALSE(FileExists(SavePath("../escaped.tga")));
	EXPECT_FALSE(FileExists("/tmp/escaped.tga"));

	// a file where the folder should be: the write fails and says so
	WriteTextFile(SavePath("screenshots"), "in the way");
	// Creating the file needs a folder of that name, which can't be made while a plain file holds
	// it.
	const std::string out = Run("screenshot screenshots/shot.tga");
	EXPECT_EQ(out.find("Wrote"), std::string::npos) << out;
	EXPECT_NE(out.find("Could not write screenshots/shot.tga"), std::string::npos) << out;
	// The header has 16 bits for the width, at most 65535.
	EXPECT_FALSE(renderSystem->TakeScreenshot(70000, 10, "big.tga", 1, nullptr)) << "no TGA holds that width";

	// One argument too many prints the usage text instead of taking a shot.
	EXPECT_NE(Run("screenshot 1 2 3 4").find("usage: screenshot\n"), std::string::npos);
}

TEST_F(ScreenshotTest, ACapturedCropIsReadTightlyPacked) {
	// An odd width on purpose: 101 pixels of 3 bytes are 303 bytes, which a four-byte alignment
	// would pad to 304 and so skew each following row.
	renderSystem->CropRenderSize(101, 50);
	renderSystem->DrawFilled(kuVec4(0, 0, 1, 1), 0, 0, 100, 960);
	// Has to run before the UnCrop, as the capture takes its size from the current crop.
	renderSystem->CaptureRenderToFile("capture.tga", false);
	renderSystem->UnCrop();
	const tga_t t = ReadTGA(SavePath("capture.tga"));
	ASSERT_TRUE(t.ok);
	ASSERT_EQ(t.width, 101);
	ASSERT_EQ(t.height, 50);
	// a vertical edge stays vertical in every row
	for (int y = 0; y < t.height; y++) {
		ASSERT_TRUE(Near(t.At(0, y), 0, 0, 255))
		    << y << ": " << t.At(0, y).r << "," << t.At(0, y).g << "," << t.At(0, y).b << " bits " << t.bits;
		ASSERT_TRUE(Near(t.At(100, y), 0, 0, 0)) << y;
	}
}

TEST_F(ScreenshotTest, AmbientMapsAreWrittenFromSixSquareFacesOfOneSize) {
	const char* faces[6] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
	// Writes six faces of one flat colour, 4 high. The face numbered oddFace gets oddWidth instead
	// of 4; -1 matches none and gives a valid set.
	const auto writeFaces = [&](int oddFace, int oddWidth) {
		for (int i = 0; i < 6; i++) {
			const int w = i == oddFace ? oddWidth : 4;
			std::vector<uint8_t> pic((size_t)w * 4 * 4);
			for (size_t p = 0; p < pic.size(); p += 4) {
				pic[p] = 200;
				pic[p + 1] = 100;
				pic[p + 2] = 50;
				pic[p + 3] = 255;
			}
			R_WriteTGA(va("env/room%s.tga", faces[i]), pic.data(), w, 4, false, "fs_basepath");
		}
	};

	// Face 3 is "_ny", so the message must name that file and its 8 x 4 size, and no map may be
	// started.
	writeFaces(3, 8);
	std::string out = Run("makeAmbientMap room 2");
	EXPECT_NE(out.find("env/room_ny.tga is 8 x 4; every face must be square and of one size.\n"), std::string::npos)
	    << out;
	EXPECT_EQ(out.find("writing"), std::string::npos);

	writeFaces(-1, 4);
	out = Run("makeAmbientMap room 2");
	for (const char* kind : {"amb", "spec"}) {
		for (const char* face : faces) {
			// Two kinds with six faces each make 12 files at the size asked for, 2 x 2, so (1, 1)
			// is the last pixel.
			const tga_t t = ReadTGA(SavePath(va("env/room_%s%s.tga", kind, face)));
			ASSERT_TRUE(t.ok) << kind << face << out;
			EXPECT_EQ(t.width, 2);
			EXPECT_TRUE(Near(t.At(1, 1), 200, 100, 50, 1)) << "one colour everywhere averages to itself";
		}
	}
	// A size of 1 is turned down with the usage text, and a name without source faces reports
	// failure.
	EXPECT_NE(Run("makeAmbientMap room 1").find("USAGE: ambientshot <basename> [size]\n"), std::string::npos);
	EXPECT_NE(Run("makeAmbientMap missing").find("failed.\n"), std::string::npos);
}

}  // namespace
