// The OpenGL side of the renderer against a real context (software rasteriser
// under a virtual X server of the test's own): start-up and capabilities, the
// video commands, buffer objects and the vertex cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "kulib/ParallelJobList.h"
#include "kulib/containers/List.h"
#include "renderer/BackEnd.h"
#include "renderer/BufferObject.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/VertexCache.h"
#include "renderer/tests/GLDrivers.h"
#include "sys/GLimp.h"
#include "sys/Input.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/TestCommon.h"

// The display's libraries keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
	// The leak checker looks this function up by its C name, hence extern "C". Each line is one
	// "leak:" pattern, and a leak is ignored when a frame of its allocation stack matches.
	return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
	       "leak:libgallium\n";
}

namespace {

kuVirtualDisplay display;
// Stays false when the display cannot start. SetUp then skips each test, and TearDown must look at
// it too, since it also runs after a skip.
bool displayUp = false;

bool Has(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

// Clears the capture first, so the text returned is what this one command printed. That also
// discards the start-up messages, which is why SetUp keeps a copy of them.
std::string Exec(const char* command) {
	testCommon.Clear();
	cmdSystem->ExecuteCommandText(command);
	return testCommon.prints;
}

// GL storage size of a buffer name, bound to the array target.
int StorageSize(uintptr_t name, GLenum target) {
	// GL leaves the variable alone when the query fails, so -1 tells a failure from a real size.
	GLint size = -1;
	qglBindBufferARB(target, (GLuint)name);
	qglGetBufferParameterivARB(target, GL_BUFFER_SIZE, &size);
	return size;
}

// Asks the driver for the bytes it stores, so a test compares what arrived in the buffer and not
// the caller's own memory. A range outside the buffer is a GL error and leaves the zeros in place.
// The buffer stays bound to the target afterwards.
std::vector<uint8_t> ReadBack(uintptr_t name, GLenum target, int offset, int bytes) {
	std::vector<uint8_t> out(bytes);
	qglBindBufferARB(target, (GLuint)name);
	qglGetBufferSubDataARB(target, offset, bytes, out.data());
	return out;
}

class OpenGLTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		// Comes before the first context is made, so the libraries are already pinned when the
		// first restart between tests would let go of them.
		kuPinGLDrivers();
		displayUp = display.Start();
		// the render system starts only with its materials and programs: the engine's own, from the source tree
		const std::string here = __FILE__;
		// Cuts the path of this source file at its own folder:
		// "/src/renderer/tests/OpenGLTest.cpp" gives "/src/". The slash at the end is kept because
		// the names below are appended directly.
		const std::string root = here.substr(0, here.rfind("renderer/tests/"));
		const std::string dir = std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/materials";
		// The steps are chained with &&, so a failure of any of them makes the result nonzero. The
		// programs go to "/../" of the materials folder, that is into base beside it, and this
		// works only once mkdir has made that folder.
		ASSERT_EQ(system(("mkdir -p '" + dir + "' && cp '" + root + "base/materials/engine.mtr' '" + dir +
		                  "/' && cp -r '" + root + "base/renderprogs' '" + dir + "/../'")
		                     .c_str()),
		          0);
		parallelJobManager->Init();
	}
	static void TearDownTestSuite() { display.Stop(); }

	// The order matters. Declarations come up before the render system, which needs its materials,
	// and the window variables are set before InitOpenGL, which opens the window with them. Tests
	// rely on the 320 x 240 chosen here.
	void SetUp() override {
		if (!displayUp) {
			GTEST_SKIP() << "no Xvfb";
		}
		testCommon.Clear();
		declManager->Init();
		r_fullscreen.SetInteger(0);
		r_windowWidth.SetInteger(320);
		r_windowHeight.SetInteger(240);
		renderSystem->InitOpenGL();
		renderSystem->Init();
		ASSERT_TRUE(renderSystem->IsOpenGLRunning()) << testCommon.prints;
		startupPrints = testCommon.prints;
	}
	// Takes things down in the reverse order: input first, then the render system, and the
	// declarations last.
	void TearDown() override {
		if (displayUp) {
			Sys_ShutdownInput();
			renderSystem->Shutdown();
			declManager->Shutdown();
		}
	}

	std::string startupPrints;
};

TEST_F(OpenGLTest, StartUpReportsAndFlagsWhatTheRealContextGives) {
	const std::string& log = startupPrints;
	EXPECT_TRUE(Has(log, "----- R_InitOpenGL -----\n")) << log;
	char line[64];
	// versionText may carry more than a number; atof reads the leading part and stops, so "4.5
	// (Core Profile)" would give "4.5".
	snprintf(line, sizeof(line), "OpenGL Version: %3.1f\n", atof(glConfig.versionText));
	EXPECT_TRUE(Has(log, line)) << log;
	EXPECT_TRUE(Has(log, std::string("OpenGL Vendor : ") + glConfig.vendorText + "\n")) << log;
	EXPECT_GE(glConfig.versionNumber, 3.2f);
	EXPECT_TRUE(glConfig.hasGLSL);

	// Every flag of an extension follows the real extension list, and each is logged.
	const struct {
		const char* name;
		bool flag;
	} exts[] = {
	    {"GL_ARB_multitexture", glConfig.hasMultitexture},
	    {"GL_EXT_direct_state_access", glConfig.hasDirectStateAccess},
	    {"GL_EXT_texture_filter_anisotropic", glConfig.hasAnisotropicFilter},
	    {"GL_ARB_seamless_cube_map", glConfig.hasSeamlessCubeMap},
	    {"GL_ARB_framebuffer_sRGB", glConfig.hasFramebufferSRGB},
	    {"GL_ARB_vertex_buffer_object", glConfig.hasVertexBufferObjects},
	    {"GL_ARB_map_buffer_range", glConfig.hasMapBufferRange},
	    {"GL_ARB_vertex_array_object", glConfig.hasVertexArrayObjects},
	    {"GL_ARB_draw_elements_base_vertex", glConfig.hasDrawElementsBaseVertex},
	    {"GL_ARB_fragment_program", glConfig.hasFragmentPrograms},
	    {"GL_ARB_uniform_buffer_object", glConfig.hasUniformBuffers},
	    {"GL_EXT_depth_bounds_test", glConfig.hasDepthBoundsTest},
	    {"GL_ARB_occlusion_query", glConfig.hasOcclusionQuery},
	    {"GL_ARB_debug_output", glConfig.hasDebugOutput},
	};
	// A blank at either end lets the first and last names of the list be found in the same way as
	// the others, as " name ". Without the blanks a name could match the beginning of a longer
	// one.
	const std::string list = std::string(" ") + glConfig.extensionsText + " ";
	for (const auto& e : exts) {
		const bool listed = Has(list, std::string(" ") + e.name + " ");
		EXPECT_EQ(e.flag, listed) << e.name;
		// Both outcomes have a line of their own: "...using NAME" when the extension is listed and
		// "X..NAME not found" when it is not. The test thus holds for any driver, whatever it
		// offers.
		EXPECT_TRUE(Has(log, std::string(listed ? "...using " : "X..") + e.name + (listed ? "\n" : " not found\n")))
		    << e.name;
	}
	EXPECT_EQ(glConfig.driverKind, 0) << "GLSL 1.50 on desktop Mesa";
	EXPECT_EQ(glConfig.hasGpuSkinning, glConfig.hasUniformBuffers);
	EXPECT_GE(glConfig.uniformBufferAlignment, 256);
	EXPECT_GT(glConfig.maxTextureSize, 0);
	EXPECT_NE(glConfig.globalVertexArray, 0u);
	EXPECT_EQ(glConfig.nativeWidth, 320);
	EXPECT_EQ(glConfig.colorBits, glimpConfig.colorBits);

	// SetUp has already started OpenGL, so its heading must be cleared away before a second call
	// can be shown to print none.
	testCommon.Clear();
	renderSystem->InitOpenGL();
	EXPECT_FALSE(Has(testCommon.prints, "R_InitOpenGL")) << "a second start-up does nothing";
}

// A driver's fence that never signals: each wait times out after a millisecond, as the real wait does.
int stuckFenceWaits = 0;
GLenum APIENTRY StuckClientWaitSync(GLsync, GLbitfield, GLuint64) {
	stuckFenceWaits++;
	// The sleep makes real time pass with each call. Without it the swap would spin through its
	// waits until its 10000 ms are over; with it the test still takes about that long for a wait
	// that runs to the bound.
	Sys_Sleep(1);
	return GL_TIMEOUT_EXPIRED;
}

TEST_F(OpenGLTest, AFenceThatNeverSignalsDoesNotHoldTheSwapForGood) {
	if (!glConfig.hasSync) {
		GTEST_SKIP() << "no sync objects: the swap finishes the GPU instead";
	}
	const auto real = qglClientWaitSync;
	qglClientWaitSync = StuckClientWaitSync;
	stuckFenceWaits = 0;
	// the second swap waits on the first one's fence at the latest
	GL_BlockingSwapBuffers();
	// Whether the first swap already waits depends on which fence it looks at. The second is made
	// only if nothing waited yet, so the test pays for the long wait once and the warning is
	// expected exactly once.
	if (stuckFenceWaits == 0) {
		GL_BlockingSwapBuffers();
	}
	// Put back before the checks, so that the shutdown in TearDown swaps and waits with the
	// driver's own function.
	qglClientWaitSync = real;
	EXPECT_GT(stuckFenceWaits, 0);
	const std::string said = "GL_BlockingSwapBuffers: the GPU has not reached the fence in 10000 ms; going on";
	EXPECT_EQ(std::count(testCommon.warnings.begin(), testCommon.warnings.end(), said), 1) << testCommon.prints;
}

TEST_F(OpenGLTest, ExtensionChecksMatchWholeNamesOnly) {
	const char* real = glConfig.extensionsText;
	// A made-up list with the hard positions: GL_ARB_sync and GL_ARB_timer_query are only
	// beginnings of listed names, foo is only an ending, and GL_X is last with no blank behind it.
	// The empty name must not be found either.
	glConfig.extensionsText = "GL_ARB_sync_objects GL_EXT_foo GL_ARB_timer_query2 GL_X";
	const struct {
		const char* name;
		bool found;
	} cases[] = {{"GL_ARB_sync", false}, {"GL_EXT_foo", true},          {"GL_ARB_timer_query", false},
	             {"GL_X", true},         {"GL_ARB_sync_objects", true}, {"", false},
	             {"foo", false}};
	for (const auto& c : cases) {
		EXPECT_EQ(R_CheckExtension(c.name), c.found) << c.name;
	}
	glConfig.extensionsText = real;
}

TEST_F(OpenGLTest, GfxInfoPrintsTheDriverModeAndStereoLines) {
	std::string out = Exec("gfxInfo");
	EXPECT_TRUE(Has(out, std::string("\nGL_RENDERER: ") + glConfig.rendererText + "\n")) << out;
	EXPECT_TRUE(Has(out, "MODE: 0, 320 x 240 windowed hz:N/A\n-------\n")) << out;
	EXPECT_TRUE(Has(out, "Forcing swapInterval 1\n")) << out;
	EXPECT_TRUE(Has(out, "Stereo mode: STEREO3D_OFF\n")) << out;
	EXPECT_TRUE(Has(out, "OpenGl quad buffer stereo pixel format not available\n")) << out;
	EXPECT_FALSE(Has(out, "screen size manually forced")) << out;
	EXPECT_TRUE(Has(out, "^2GPU skeletal animation available\n")) << out;

	// 7 is no stereo mode the command knows, which brings out the "Unknown" line. The value is
	// held only while the command runs and reset before the checks, so that a failed check cannot
	// leave it behind.
	glConfig.stereoMode = 7;
	glConfig.screenWidthCm = 0.0f;
	// 50 / 2.54 is 19.685 inches of width; times 18.357559 / 16 that is 22.585, printed as 22.6.
	// The measured width of 0 is printed as it is, beside the forced one.
	r_forceScreenWidthCentimeters.SetFloat(50.0f);
	out = Exec("gfxInfo");
	glConfig.stereoMode = 0;
	r_forceScreenWidthCentimeters.SetFloat(0.0f);
	EXPECT_TRUE(Has(out, "Stereo mode: Unknown (7)\n")) << out;
	EXPECT_TRUE(Has(out, "  0.0 cm screen width ( 0.0\" diagonal)\n")) << out;
	// 50 / 2.54 x 18.357559 / 16
	EXPECT_TRUE(Has(out, "screen size manually forced to  50.0 cm width (22.6\" diagonal)\n")) << out;

	// the mode line gives the render size, which the stereo layout divides
	const struct {
		int stereoMode;
		const char* line;
	} modes[] = {
	    {1, "MODE: 0, 160 x 240 windowed"}, {2, "MODE: 0, 320 x 120 windowed"}, {6, "MODE: 0, 320 x 720 windowed"}};
	for (const auto& m : modes) {
		glConfig.stereoMode = m.stereoMode;
		out = Exec("gfxInfo");
		glConfig.stereoMode = 0;
		EXPECT_TRUE(Has(out, m.line)) << m.stereoMode << "\n" << out;
	}
}

TEST_F(OpenGLTest, ListModesNumbersMonitorsFromOneAndModesFromZero) {
	std::string expected;
	// The number of displays is not known beforehand: the loop ends at the first index without a
	// mode list. The expected text is built from the same lists the command prints, so it fits
	// whatever the virtual display offers.
	for (int d = 0;; d++) {
		kuList<vidMode_t> modes;
		if (!R_GetModeListForDisplay(d, modes)) {
			break;
		}
		for (int i = 0; i < modes.Num(); i++) {
			char line[80];
			snprintf(line, sizeof(line), "Monitor %i, mode %3i: %4i x %4i @ %ihz\n", d + 1, i, modes[i].width,
			         modes[i].height, modes[i].refreshRate);
			expected += line;
		}
	}
	ASSERT_FALSE(expected.empty());
	EXPECT_TRUE(Has(expected, "Monitor 1, mode   0: ")) << expected;
	// Compared as a whole, so an extra line, a missing one or another order fails too.
	EXPECT_EQ(Exec("listModes"), expected);
}

TEST_F(OpenGLTest, VidRestartWithWordsMovesTheRunningWindow) {
	// Differs from the 320 x 240 of SetUp in both directions, so the native size can only match if
	// the restart applied it.
	r_windowWidth.SetInteger(400);
	r_windowHeight.SetInteger(300);
	Exec("vid_restart partial windowed");
	EXPECT_EQ(glConfig.nativeWidth, 400);
	EXPECT_EQ(glConfig.nativeHeight, 300);
	EXPECT_TRUE(renderSystem->IsOpenGLRunning());
}

TEST_F(OpenGLTest, SizeUpAndDownStepTheScreenFraction) {
	const struct {
		// A step is 10 and the result is held between 10 and 100: 95 + 10 = 105 becomes 100, and
		// 15 - 10 = 5 becomes 10. The rows at 100 and 10 show that the ends stay put.
		const char* command;
		int before, after;
	} cases[] = {{"sizeUp", 95, 100},  {"sizeUp", 100, 100}, {"sizeUp", 50, 60},
	             {"sizeDown", 15, 10}, {"sizeDown", 10, 10}, {"sizeDown", 50, 40}};
	for (const auto& c : cases) {
		r_screenFraction.SetInteger(c.before);
		Exec(c.command);
		EXPECT_EQ(r_screenFraction.GetInteger(), c.after) << c.command << " " << c.before;
	}
	r_screenFraction.SetInteger(100);
}

TEST_F(OpenGLTest, GammaRampFollowsBrightnessAndGamma) {
	R_SetColorMappings();
	for (int i = 0; i < 256; i++) {
		// At brightness and gamma 1 the ramp is a straight line from 8 to 16 bits. The factor 257
		// maps the ends exactly: 0 to 0 and 255 x 257 = 65535.
		ASSERT_EQ(tr_gammaRamp[i], i * 257) << i;
	}
	r_brightness.SetFloat(2.0f);
	R_SetColorMappings();
	// Reset at once; the ramp already built keeps the values for brightness 2 until the mappings
	// are set again. Entry 100 doubles to 200, and entry 128 would be 256 x 257 = 65792, past 16
	// bits, and stops at 65535.
	r_brightness.SetFloat(1.0f);
	EXPECT_EQ(tr_gammaRamp[0], 0);
	EXPECT_EQ(tr_gammaRamp[100], 200 * 257);
	EXPECT_EQ(tr_gammaRamp[128], 65535) << "clamped";
	EXPECT_EQ(tr_gammaRamp[255], 65535);
}

// ---- buffer objects ----

TEST_F(OpenGLTest, BufferStoragePadsButUploadsExactlyTheCallersBytes) {
	// Exactly 1000 bytes on the heap: an upload of the padded 1008 would read past them.
	std::unique_ptr<uint8_t[]> data(new uint8_t[1000]);
	for (int i = 0; i < 1000; i++) {
		// The cast wraps the product, giving a pattern in which neighbouring bytes differ, so a
		// shifted upload would show.
		data[i] = (uint8_t)(i * 7);
	}
	kuVertexBuffer vb;
	ASSERT_TRUE(vb.AllocBufferObject(data.get(), 1000));
	EXPECT_EQ(vb.GetSize(), 1000);
	EXPECT_TRUE(vb.OwnsBuffer());
	// Storage is rounded up to 16 bytes: 1000 becomes 63 x 16 = 1008, and so does 999 below.
	// GetSize still reports the 1000 asked for.
	EXPECT_EQ(StorageSize(vb.GetAPIObject(), GL_ARRAY_BUFFER), 1008);
	EXPECT_EQ(ReadBack(vb.GetAPIObject(), GL_ARRAY_BUFFER, 0, 1000),
	          std::vector<uint8_t>(data.get(), data.get() + 1000));

	kuIndexBuffer ib;
	ASSERT_TRUE(ib.AllocBufferObject(data.get(), 999));
	EXPECT_EQ(StorageSize(ib.GetAPIObject(), GL_ELEMENT_ARRAY_BUFFER), 1008);

	kuJointBuffer jb;
	ASSERT_TRUE(jb.AllocBufferObject(nullptr, 5461));
	// A joint takes 48 bytes: 5461 x 48 = 262128, already a multiple of 16, so nothing is added.
	EXPECT_EQ(StorageSize(jb.GetAPIObject(), GL_UNIFORM_BUFFER), 262128);
	EXPECT_EQ(GL_CheckErrors(), false);
}

TEST_F(OpenGLTest, ReferencesShareTheOwnersBufferWithoutFreeingIt) {
	kuVertexBuffer owner;
	ASSERT_TRUE(owner.AllocBufferObject(nullptr, 4096));
	kuVertexBuffer mid;
	mid.Reference(owner, 1024, 2048);
	{
		kuVertexBuffer ref;
		// The offset is relative to the reference it is taken from and is stored from the start of
		// the owner's buffer: 1024 + 256 = 1280. The inner block ends the life of ref while the
		// owner is still in use.
		ref.Reference(mid, 256, 64);
		EXPECT_EQ(ref.GetOffset(), 1280);
		EXPECT_EQ(ref.GetSize(), 64);
		EXPECT_FALSE(ref.OwnsBuffer());
		EXPECT_EQ(ref.GetAPIObject(), owner.GetAPIObject());
	}
	EXPECT_TRUE(qglIsBufferARB((GLuint)owner.GetAPIObject())) << "a reference never frees";
	// The name is copied first, since freeing resets the owner to an empty object and the check
	// below needs the old name.
	const uintptr_t name = owner.GetAPIObject();
	owner.FreeBufferObject();
	EXPECT_FALSE(qglIsBufferARB((GLuint)name));
	EXPECT_EQ(owner.GetSize(), 0);
	EXPECT_TRUE(owner.OwnsBuffer()) << "fresh";
}

TEST_F(OpenGLTest, MappingSetsAndClearsTheMappedBitAndUpdatesWhileMappedAreFatal) {
	kuIndexBuffer ib;
	ASSERT_TRUE(ib.AllocBufferObject(nullptr, 64));
	uint8_t* p = static_cast<uint8_t*>(ib.MapBuffer(BM_WRITE));
	ASSERT_NE(p, nullptr);
	EXPECT_TRUE(ib.IsMapped());
	// The mapped state must not show in the size: it is still 64 while the buffer is mapped.
	EXPECT_EQ(ib.GetSize(), 64);
	memset(p, 0x5A, 64);
	uint8_t more[64] = {};
	EXPECT_THROW(ib.Update(more, 64), kuTestFatalError);
	ib.UnmapBuffer();
	EXPECT_FALSE(ib.IsMapped());
	EXPECT_EQ(ReadBack(ib.GetAPIObject(), GL_ELEMENT_ARRAY_BUFFER, 0, 64), std::vector<uint8_t>(64, 0x5A));
	// Now unmapped, so only the size can be the reason: 65 bytes do not fit into the 64 allocated.
	EXPECT_THROW(ib.Update(more, 65), kuTestFatalError);

	kuVertexBuffer mapped;
	ASSERT_TRUE(mapped.AllocBufferObject(nullptr, 32));
	mapped.MapBuffer(BM_WRITE);
	const GLuint name = (GLuint)mapped.GetAPIObject();
	mapped.FreeBufferObject();  // unmaps before deleting
	EXPECT_FALSE(qglIsBufferARB(name));
	EXPECT_EQ(GL_CheckErrors(), false);

	EXPECT_THROW(kuVertexBuffer().AllocBufferObject(nullptr, 0), kuException);
	EXPECT_THROW(kuJointBuffer().AllocBufferObject(nullptr, -1), kuException);
}

// ---- vertex cache ----

// The render system's first frame holds the 2D blocks: these tests start on a frame set of their own.
void StartEmptyFrameSet() {
	// The switch moves on to the next frame's set, and the three high-water marks are cleared so
	// that the statistics start from nothing as well. Code that relies on an offset of 0 has to
	// call this first.
	vertexCache.BeginBackEnd();
	vertexCache.mostUsedVertex = vertexCache.mostUsedIndex = vertexCache.mostUsedJoint = 0;
}

TEST_F(OpenGLTest, FrameAllocationsPackBackToBackAndResolveForOneFrame) {
	StartEmptyFrameSet();
	uint8_t a[100], b[50];
	memset(a, 1, sizeof(a));
	memset(b, 2, sizeof(b));
	const vertCacheHandle_t ha = vertexCache.AllocVertex(a, 100);
	const vertCacheHandle_t hb = vertexCache.AllocVertex(b, 50);
	// A handle is one integer with offset and size packed into fields; shift and mask take them
	// out again. The second block starts at 100, directly behind the first, because frame
	// allocations of vertices are not rounded up as static data is.
	EXPECT_EQ((ha >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK, 0u);
	EXPECT_EQ((ha >> VERTCACHE_SIZE_SHIFT) & VERTCACHE_SIZE_MASK, 100u);
	EXPECT_EQ((hb >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK, 100u);
	// 0 is the handle for "nothing", which is what an allocation of no bytes returns.
	EXPECT_EQ(vertexCache.AllocVertex(a, 0), 0u);
	EXPECT_TRUE(vertexCache.CacheIsCurrent(ha));

	// A frame's data is written before the switch and read after it. From here on the handles
	// resolve to buffers, while CacheIsCurrent, which asks about the frame now being filled, turns
	// false.
	vertexCache.BeginBackEnd();
	kuVertexBuffer vb;
	ASSERT_TRUE(vertexCache.GetVertexBuffer(hb, &vb));
	EXPECT_EQ(vb.GetOffset(), 100);
	EXPECT_EQ(vb.GetSize(), 50);
	std::vector<uint8_t> expected(a, a + 100);
	std::copy(b, b + 50, std::back_inserter(expected));
	EXPECT_EQ(ReadBack(vb.GetAPIObject(), GL_ARRAY_BUFFER, 0, 150), expected);
	EXPECT_FALSE(vertexCache.CacheIsCurrent(ha));

	vertexCache.BeginBackEnd();
	// One switch later the handle is too old. The call must return false and leave the caller's
	// buffer object as it was, here still without a name.
	kuVertexBuffer untouched;
	EXPECT_FALSE(vertexCache.GetVertexBuffer(hb, &untouched));
	EXPECT_EQ(untouched.GetAPIObject(), 0u);

	float joints[120] = {};
	// 120 floats are 480 bytes, and at 48 bytes a joint that makes 10.
	const vertCacheHandle_t hj = vertexCache.AllocJoint(joints, 480);
	vertexCache.BeginBackEnd();
	kuJointBuffer jb;
	ASSERT_TRUE(vertexCache.GetJointBuffer(hj, &jb));
	EXPECT_EQ(jb.GetNumJoints(), 10);
	EXPECT_EQ(GL_CheckErrors(), false);
}

TEST_F(OpenGLTest, StaticHandlesResolveEveryFrameUntilTheStaticDataIsFreed) {
	uint16_t indexes[3] = {0, 1, 2};
	// Three 16-bit indexes are 6 bytes, rounded up to 16 in the handle. The loop reads back only
	// the 6 that were given, each as low byte, then high byte.
	const vertCacheHandle_t h = vertexCache.AllocStaticIndex(indexes, sizeof(indexes));
	EXPECT_EQ((h >> VERTCACHE_SIZE_SHIFT) & VERTCACHE_SIZE_MASK, 16u) << "padded to 16";
	for (int frame = 0; frame < 3; frame++) {
		vertexCache.BeginBackEnd();
		kuIndexBuffer ib;
		ASSERT_TRUE(vertexCache.GetIndexBuffer(h, &ib));
		EXPECT_EQ(ReadBack(ib.GetAPIObject(), GL_ELEMENT_ARRAY_BUFFER, 0, 6), std::vector<uint8_t>({0, 0, 1, 0, 2, 0}));
	}
	vertexCache.FreeStaticData();
	EXPECT_EQ(vertexCache.staticData.indexMemUsed.load(), 0);
}

TEST_F(OpenGLTest, AllocationPastTheCapacityIsAnError) {
	geoBufferSet_t& set = vertexCache.frameData[vertexCache.listNum];
	// Sets the fill level by hand instead of filling the memory. It has to be set again before the
	// second attempt, because the first one succeeds and uses up the last 16 bytes.
	set.vertexMemUsed = VERTCACHE_VERTEX_MEMORY_PER_FRAME - 16;
	EXPECT_NE(vertexCache.AllocVertex(nullptr, 16), 0u) << "ends exactly at the capacity";
	set.vertexMemUsed = VERTCACHE_VERTEX_MEMORY_PER_FRAME - 16;
	EXPECT_THROW(vertexCache.AllocVertex(nullptr, 17), kuException);
	ASSERT_FALSE(testCommon.errors.empty());
	EXPECT_EQ(testCommon.errors.back(), "Out of vertex cache");
	// Leaves the set with the forged fill level before the test ends.
	vertexCache.BeginBackEnd();
}

// An error thrown on a job thread would end it; the main thread reports at the frame switch.
TEST_F(OpenGLTest, RunningOutOnAJobThreadIsReportedByTheMainThread) {
	geoBufferSet_t& set = vertexCache.frameData[vertexCache.listNum];
	set.indexMemUsed = VERTCACHE_INDEX_MEMORY_PER_FRAME;
	// Starts as 1 so that the 0 checked below must have come from the failed allocation.
	vertCacheHandle_t h = 1;
	std::thread job([&h] { h = vertexCache.AllocIndex(nullptr, 4); });
	job.join();
	EXPECT_EQ(h, 0u);
	testCommon.Clear();
	// The failure was only noted on the job thread, which got 0 back. The switch raises it here
	// and clears the note, so the next switch passes.
	EXPECT_THROW(vertexCache.BeginBackEnd(), kuException);
	ASSERT_FALSE(testCommon.errors.empty());
	EXPECT_EQ(testCommon.errors.back(), "Out of index cache");
	EXPECT_NO_THROW(vertexCache.BeginBackEnd()) << "reported once";
}

TEST_F(OpenGLTest, ConcurrentAllocationsGetDisjointRanges) {
	const int threads = 4, perThread = 200, bytes = 24;
	// Sized before the threads start, so each one appends to its own list and needs no lock for
	// it.
	std::vector<std::vector<vertCacheHandle_t>> handles(threads);
	std::vector<std::thread> jobs;
	for (int t = 0; t < threads; t++) {
		jobs.emplace_back([t, &handles] {
			uint8_t data[bytes];
			// Each thread writes its own number, counted from 1. Had two ranges overlapped, a
			// block would hold another thread's number, and memory that was not written would not
			// pass for thread 0.
			memset(data, t + 1, bytes);
			for (int i = 0; i < perThread; i++) {
				handles[t].push_back(vertexCache.AllocVertex(data, bytes));
			}
		});
	}
	for (std::thread& j : jobs) {
		j.join();
	}
	// Only after the threads are joined: the switch ends the frame whose handles they are still
	// being given.
	vertexCache.BeginBackEnd();
	for (int t = 0; t < threads; t++) {
		for (vertCacheHandle_t h : handles[t]) {
			kuVertexBuffer vb;
			ASSERT_TRUE(vertexCache.GetVertexBuffer(h, &vb));
			ASSERT_EQ(ReadBack(vb.GetAPIObject(), GL_ARRAY_BUFFER, vb.GetOffset(), bytes),
			          std::vector<uint8_t>(bytes, (uint8_t)(t + 1)));
		}
	}
}

// The frame stamp wraps at 15 bits; a handle that old must not pass for a current one.
TEST_F(OpenGLTest, AHandleAWrapOfFramesOldIsRefused) {
	uint8_t data[64] = {};
	const vertCacheHandle_t h = vertexCache.AllocVertex(data, 64);
	for (int i = 0; i < 2; i++) {
		vertexCache.BeginBackEnd();
	}
	// Two switches plus 32766 make 32768 frames, exactly 2 to the power of 15, so the stamp in the
	// handle equals that of the current frame. A comparison of stamps alone would accept it.
	vertexCache.currentFrame += 32768 - 2;  // the same stamp, the same set
	EXPECT_FALSE(vertexCache.CacheIsCurrent(h));
	// After one more switch the handle would count as the previous frame's, the age at which
	// handles normally resolve, so the lookup has to refuse it on its own.
	vertexCache.BeginBackEnd();
	kuVertexBuffer vb;
	EXPECT_FALSE(vertexCache.GetVertexBuffer(h, &vb));
}

TEST_F(OpenGLTest, VertexCacheStatisticsPrintOnlyWhenAsked) {
	StartEmptyFrameSet();
	vertexCache.AllocVertex(nullptr, 2048);
	testCommon.Clear();
	vertexCache.BeginBackEnd();
	EXPECT_FALSE(Has(testCommon.prints, "allocations"));
	cvarSystem->SetCVarBool("r_showVertexCache", true);
	// The switch above began a new frame, so it needs an allocation of its own. The count of 1
	// shows that the earlier one was not carried over, and 2048 bytes print as 2kB.
	vertexCache.AllocVertex(nullptr, 2048);
	vertexCache.BeginBackEnd();
	// Switched off before the check, so that the variable does not stay on for later tests.
	cvarSystem->SetCVarBool("r_showVertexCache", false);
	EXPECT_TRUE(Has(testCommon.prints, ": 1 allocations, 2kB vertex, 0kB index, 0kB joint : 2kB vertex"))
	    << testCommon.prints;
}

}  // namespace
