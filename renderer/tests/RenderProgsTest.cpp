// The GPU program manager against a real context (software rasteriser under a
// virtual X server of the test's own): the shipped programs build, the cache
// files are written and reused, binds and uploads, and pixels drawn through
// the color and texture programs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystem.h"
#include "renderer/tests/GLDrivers.h"
#include "sys/GLimp.h"
#include "sys/Input.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/TestCommon.h"

// The display's libraries keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
	// LeakSanitizer looks this function up by its C name and reads one pattern per line. A leak is
	// ignored when a pattern matches a module, function or source file in its allocation stack.
	return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
	       "leak:libgallium\n";
}

namespace {

namespace fs = std::filesystem;

// One display serves the whole suite, while the window and GL context are made anew for each test.
kuVirtualDisplay display;
// Remembers whether the display started, so that SetUp can skip the tests and TearDown can leave a
// renderer alone that was never brought up.
bool displayUp = false;

// Entry points the renderer itself does not call; the test draws with them directly.
struct {
	void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
	void(APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
	void(APIENTRY* Clear)(GLbitfield);
	void(APIENTRY* Disable)(GLenum);
	void(APIENTRY* DrawArrays)(GLenum, GLint, GLsizei);
	void(APIENTRY* GenTextures)(GLsizei, GLuint*);
	void(APIENTRY* DeleteTextures)(GLsizei, const GLuint*);
	void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
	void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
	void(APIENTRY* GetProgramiv)(GLuint, GLenum, GLint*);
	void(APIENTRY* GetActiveUniform)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);
	GLint(APIENTRY* GetUniformLocation)(GLuint, const GLchar*);
	void(APIENTRY* GetUniformfv)(GLuint, GLint, GLfloat*);
	GLuint(APIENTRY* GetCurrentProgram)();
} gl;

// The pointer's own type drives the cast, so a call site can't name a different one. Nothing
// compares that type with the entry point's real signature, so the declaration in gl must be
// right.
template <class T>
void Fetch(T& ptr, const char* name) {
	ptr = reinterpret_cast<T>(GLimp_ExtensionPointer(name));
}

// Asks the GL itself and not the manager, which lets a test see the two disagree. Starting from -1
// tells a query that wrote nothing from a real program 0.
GLint CurrentGLProgram() {
	GLint p = -1;
	qglGetIntegerv(GL_CURRENT_PROGRAM, &p);
	return p;
}

// Output is cleared first, so the result belongs to this command alone.
std::string Exec(const char* command) {
	testCommon.Clear();
	cmdSystem->ExecuteCommandText(command);
	return testCommon.prints;
}

bool Has(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

// Generated files, the converted shaders and their uniform lists, are looked up under this folder;
// the sources lie under BasePath().
fs::path SavePath() {
	return fs::path(cvarSystem->GetCVarString("fs_savepath")) / "base";
}
fs::path BasePath() {
	return fs::path(cvarSystem->GetCVarString("fs_basepath")) / "base";
}

// A missing file reads as an empty string, so callers that depend on the contents check for that
// themselves.
std::string ReadAll(const fs::path& p) {
	std::ifstream f(p, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

// The stream closes on return, so the text is complete on disk before the next step. Writing also
// renews the file's time, so a SetTime for the same file has to come after it.
void WriteAll(const fs::path& p, const std::string& text) {
	fs::create_directories(p.parent_path());
	std::ofstream f(p, std::ios::binary);
	f << text;
}

// Sets access and modification time alike. Times are whole seconds here, which is why the tests
// put files 50 or 100 seconds apart instead of relying on the order of writes.
void SetTime(const fs::path& p, time_t when) {
	struct utimbuf t = {when, when};
	utime(p.c_str(), &t);
}

// The shipped sources, copied into the test's own game folder.
void InstallShippedPrograms() {
	const fs::path to = BasePath() / "renderprogs";
	fs::create_directories(to);
	// The path is relative, so the tests must run from the folder that holds base/. If it is
	// missing, the iterator throws and the suite's setup fails.
	for (const auto& entry : fs::directory_iterator("base/renderprogs")) {
		fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
	}
}

class RenderProgsTest : public ::testing::Test {
protected:
	// The drivers are pinned before the display starts and before the first context is made. The
	// sources are copied here too, since each SetUp builds its programs from them.
	static void SetUpTestSuite() {
		kuPinGLDrivers();
		displayUp = display.Start();
		InstallShippedPrograms();
	}
	static void TearDownTestSuite() { display.Stop(); }

	void SetUp() override {
		if (!displayUp) {
			GTEST_SKIP() << "no Xvfb";
		}
		testCommon.Clear();
		r_fullscreen.SetInteger(0);
		// ClearTo, ReadPixels and the pixel positions in the tests all count on a window of 64 by
		// 64.
		r_windowWidth.SetInteger(64);
		r_windowHeight.SetInteger(64);
		r_useUniformArrays.SetBool(true);
		// With exports on, start-up converts the sources again, so a cache file altered by an
		// earlier test has no effect on this one.
		r_alwaysExportGLSL.SetBool(true);
		renderSystem->InitOpenGL();
		ASSERT_TRUE(renderSystem->IsOpenGLRunning()) << testCommon.prints;
		// Copies are kept because the tests clear testCommon before the commands they check.
		startupPrints = testCommon.prints;
		startupWarnings = testCommon.warnings;

		// Entry points are fetched once the context is running. A further member of gl needs its
		// own line here before a test may call it.
		Fetch(gl.Viewport, "glViewport");
		Fetch(gl.ClearColor, "glClearColor");
		Fetch(gl.Clear, "glClear");
		Fetch(gl.Disable, "glDisable");
		Fetch(gl.DrawArrays, "glDrawArrays");
		Fetch(gl.GenTextures, "glGenTextures");
		Fetch(gl.DeleteTextures, "glDeleteTextures");
		Fetch(gl.TexImage2D, "glTexImage2D");
		Fetch(gl.TexParameteri, "glTexParameteri");
		Fetch(gl.GetUniformfv, "glGetUniformfv");
		Fetch(gl.GetUniformLocation, "glGetUniformLocation");
	}
	// GoogleTest runs TearDown even when SetUp skipped the test, hence the check. The switches are
	// put back for the next test, whatever this one set.
	void TearDown() override {
		if (displayUp) {
			Sys_ShutdownInput();
			renderSystem->Shutdown();
		}
		r_useUniformArrays.SetBool(true);
		r_alwaysExportGLSL.SetBool(true);
	}

	// A full-window quad in clip space: position at location 0, texture coordinates at 8.
	void DrawQuad() {
		// Five floats make a vertex, so the stride is 20 bytes and the texture coordinates start
		// at byte 12. The order bottom left, bottom right, top left, top right makes two triangles
		// as a strip.
		const float verts[] = {
		    // x, y, z, s, t
		    -1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1,
		};
		GLuint buffer = 0;
		qglGenBuffersARB(1, &buffer);
		qglBindBufferARB(GL_ARRAY_BUFFER, buffer);
		qglBufferDataARB(GL_ARRAY_BUFFER, sizeof(verts), verts, GL_STATIC_DRAW);
		// The attribute pointers are offsets into the buffer bound at the time of the call, so the
		// bind above has to come first.
		qglVertexAttribPointerARB(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(0));
		qglVertexAttribPointerARB(8, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
		qglEnableVertexAttribArrayARB(0);
		qglEnableVertexAttribArrayARB(8);
		// Parameter values reach the GL here, just before the draw. When no program is bound the
		// answer is false and the draw is left out, but the cleanup below still runs.
		if (renderProgManager.CommitUniforms()) {
			gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		}
		qglDisableVertexAttribArrayARB(0);
		qglDisableVertexAttribArrayARB(8);
		qglBindBufferARB(GL_ARRAY_BUFFER, 0);
		qglDeleteBuffersARB(1, &buffer);
	}

	// Depth test, culling and blending are switched off so that state left by the renderer can't
	// hide or mix the quad. The viewport is set here and not in DrawQuad, so a test calls this
	// before its first draw.
	void ClearTo(float r, float g, float b) {
		gl.Viewport(0, 0, 64, 64);
		gl.Disable(GL_DEPTH_TEST);
		gl.Disable(GL_CULL_FACE);
		gl.Disable(GL_BLEND);
		gl.ClearColor(r, g, b, 1.0f);
		gl.Clear(GL_COLOR_BUFFER_BIT);
	}

	// Four bytes per pixel, with rows running from the bottom up as the GL returns them: pixel (x,
	// y) starts at 4 * (y * 64 + x).
	std::vector<uint8_t> ReadPixels() {
		std::vector<uint8_t> px(64 * 64 * 4);
		qglReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		return px;
	}

	// The four rows fill four parameters in succession, starting at the X row. With the identity,
	// the quad's positions are already clip space and cover the window.
	static void SetIdentityMVP() {
		const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		renderProgManager.SetRenderParms(RENDERPARM_MVPMATRIX_X, rows, 4);
	}

	// What start-up printed and warned about, held apart from testCommon.
	std::string startupPrints;
	std::vector<std::string> startupWarnings;
};

TEST_F(RenderProgsTest, EveryShippedProgramConvertsCompilesAndLinks) {
	EXPECT_TRUE(Has(startupPrints, "----- Initializing Render Shaders -----\n"));
	EXPECT_FALSE(Has(startupPrints, "While compiling")) << startupPrints;
	EXPECT_FALSE(Has(startupPrints, "While linking")) << startupPrints;
	// The message is evaluated only when the check fails, and then the list has a first element.
	EXPECT_TRUE(startupWarnings.empty()) << startupWarnings.front();

	ASSERT_EQ(renderProgManager.NumPrograms(), NUM_BUILTIN_ROWS);
	// Start-up adds one vertex shader, one fragment shader and one program per row in the same
	// order, so a row's three indices are equal. 0xFFFFFFFF marks an entry without a GL object.
	for (int i = 0; i < NUM_BUILTIN_ROWS; i++) {
		const glslProgramRecord_t& prog = renderProgManager.Program(i);
		SCOPED_TRACE(renderProgManager.VertexShader(i).name.c_str());
		EXPECT_NE(renderProgManager.VertexShader(i).progId, 0xFFFFFFFFu);
		EXPECT_NE(renderProgManager.FragmentShader(i).progId, 0xFFFFFFFFu);
		EXPECT_NE(prog.progId, 0xFFFFFFFFu);
		EXPECT_EQ(prog.vertexShaderIndex, i);
		EXPECT_EQ(prog.fragmentShaderIndex, i);
		kuStr expected = renderProgManager.VertexShader(i).name;
		// A program is named after its shader without the extension: "color.vfp" gives "color".
		expected.StripFileExtension();
		EXPECT_STREQ(prog.name.c_str(), expected.c_str());
	}
	// Built-in numbers and slots are different things. These three numbers have no row, and -1
	// says so.
	for (int n : {2, 29, 33}) {
		EXPECT_EQ(renderProgManager.BuiltinSlot(n), -1) << n;
	}
	// Each row owns its own slot.
	std::vector<int> seen;
	for (int n = 0; n < MAX_BUILTINS; n++) {
		const int slot = renderProgManager.BuiltinSlot(n);
		if (slot != -1) {
			EXPECT_EQ(std::count(seen.begin(), seen.end(), slot), 0) << n;
			seen.push_back(slot);
		}
	}
	// No slot was seen twice and as many were found as there are rows, so numbers with a row and
	// rows match one to one.
	EXPECT_EQ(seen.size(), (size_t)NUM_BUILTIN_ROWS);
	EXPECT_EQ(renderProgManager.BuiltinSlot(BUILTIN_SHADOW), 29);
	EXPECT_EQ(renderProgManager.BuiltinSlot(BUILTIN_TEXTURE), 2);

	// This program uses joints at all times, so it counts as skinned but not as optionally
	// skinned. Without GPU skinning it isn't built and there is nothing to ask.
	if (glConfig.hasGpuSkinning) {
		EXPECT_TRUE(renderProgManager.VertexShader(renderProgManager.BuiltinSlot(BUILTIN_DEPTH_SKINNED)).usesJoints);
		EXPECT_FALSE(
		    renderProgManager.VertexShader(renderProgManager.BuiltinSlot(BUILTIN_DEPTH_SKINNED)).optionalSkinning);
	}
	EXPECT_FALSE(renderProgManager.VertexShader(renderProgManager.BuiltinSlot(BUILTIN_DEPTH)).usesJoints);
}

TEST_F(RenderProgsTest, CacheFilesAreWrittenForEveryStage) {
	const fs::path glsl = SavePath() / "renderprogs/glsl-1.50";
	const fs::path hlsl = SavePath() / "renderprogs/hlsl";
	for (const char* name : {"color", "texture", "interaction_skinned", "stereoInterlace"}) {
		SCOPED_TRACE(name);
		for (const char* stage : {"vertex", "fragment"}) {
			const std::string text = ReadAll(glsl / (std::string(name) + "_" + stage + ".glsl"));
			// Searching backwards from position 0 can match only at the start, which makes this a
			// test for a prefix.
			EXPECT_EQ(text.rfind("#version 150\n", 0), 0u);
			EXPECT_TRUE(fs::exists(hlsl / (std::string(name) + "_" + stage + ".hlsl")));
			const std::string uniforms = ReadAll(glsl / (std::string(name) + "_" + stage + ".uniforms"));
			// Must hold before the next line, where an empty string would make size() - 1 wrap
			// around.
			ASSERT_GE(uniforms.size(), 1u);
			EXPECT_EQ(uniforms.substr(uniforms.size() - 1), "\n");
		}
	}
	// The color program's fragment stage reads exactly the colour.
	EXPECT_EQ(ReadAll(glsl / "color_fragment.uniforms"), "rpColor\n\n");
	const int color = renderProgManager.BuiltinSlot(BUILTIN_COLOR);
	ASSERT_EQ(renderProgManager.FragmentShader(color).uniforms.Num(), 1);
	EXPECT_EQ(renderProgManager.FragmentShader(color).uniforms[0], RENDERPARM_COLOR);
	const kuList<int>& vertexList = renderProgManager.VertexShader(color).uniforms;
	// The vertex stage lists the matrix rows in order, one index after the other. The order
	// matters because uniform arrays are filled in list order.
	ASSERT_EQ(vertexList.Num(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(vertexList[i], RENDERPARM_MVPMATRIX_X + i);
	}
}

// With the export switch off, a cache at least as new as its source is read back as it is,
// and a newer source rebuilds it.
TEST_F(RenderProgsTest, CacheIsReusedUntilTheSourceChanges) {
	const fs::path source = BasePath() / "renderprogs/color.pixel";
	const fs::path cache = SavePath() / "renderprogs/glsl-1.50/color_fragment.glsl";
	// Start-up wrote this file with exports on, so it is the text a rebuild has to produce again.
	const std::string original = ReadAll(cache);
	ASSERT_FALSE(original.empty());

	// A marker only the cache holds shows which text was compiled.
	const std::string marked = original + "\n// from the cache\n";
	// The marker is a GLSL comment, so the changed cache still compiles.
	WriteAll(cache, marked);
	const time_t now = time(nullptr);
	// Both files get the same time, the borderline case: a rebuild would overwrite the file and
	// lose the marker.
	SetTime(source, now - 100);
	SetTime(cache, now - 100);

	r_alwaysExportGLSL.SetBool(false);
	Exec("reloadShaders");
	EXPECT_EQ(ReadAll(cache), marked) << "same time stamps: the cache is current";

	SetTime(cache, now - 50);
	Exec("reloadShaders");
	EXPECT_EQ(ReadAll(cache), marked) << "a cache newer than its source is current";

	// The source is now 50 seconds newer than the cache, and the rebuilt file must equal the first
	// export byte for byte.
	SetTime(source, now);
	Exec("reloadShaders");
	EXPECT_EQ(ReadAll(cache), original) << "a newer source rebuilds the cache";
	EXPECT_NE(renderProgManager.Program(renderProgManager.BuiltinSlot(BUILTIN_COLOR)).progId, 0xFFFFFFFFu);
}

TEST_F(RenderProgsTest, UnreadableCacheFilesAreErrors) {
	const fs::path cache = SavePath() / "renderprogs/glsl-1.50/color_fragment.glsl";
	const fs::path uniforms = SavePath() / "renderprogs/glsl-1.50/color_fragment.uniforms";
	const fs::path source = BasePath() / "renderprogs/color.pixel";
	const time_t now = time(nullptr);
	// The source is made old, so with exports off the loader goes to the cache and its uniform
	// list.
	SetTime(source, now - 100);
	r_alwaysExportGLSL.SetBool(false);
	kuList<int> list;

	// One known name followed by an unknown one: the load has to stop at the second instead of
	// dropping it.
	WriteAll(uniforms, "rpColor\nrpNoSuchThing\n\n");
	SetTime(cache, now);
	EXPECT_THROW(renderProgManager.LoadGLSLShader(GL_FRAGMENT_SHADER, "color.vfp", list), kuException);
	EXPECT_EQ(testCommon.errors.back(),
	          "couldn't find uniform rpNoSuchThing for renderprogs/glsl-1.50/color_fragment.glsl");

	// Names may be parted by a blank as well as by a line end. The expected count of two also
	// shows that nothing from the failed load before stays in the list.
	WriteAll(uniforms, "rpColor rpUser3\n\n");
	const uint32_t shader = renderProgManager.LoadGLSLShader(GL_FRAGMENT_SHADER, "color.vfp", list);
	EXPECT_NE(shader, 0xFFFFFFFFu);
	// A shader loaded directly through LoadGLSLShader isn't entered in the manager's lists, so the
	// test has to delete it.
	qglDeleteShader(shader);
	ASSERT_EQ(list.Num(), 2);
	EXPECT_EQ(list[0], RENDERPARM_COLOR);
	EXPECT_EQ(list[1], 131);

	// An empty file is an error, whereas a shader without uniforms has a file with a single line
	// end, as the cacheonly test uses.
	WriteAll(uniforms, "");
	SetTime(cache, now);
	EXPECT_THROW(renderProgManager.LoadGLSLShader(GL_FRAGMENT_SHADER, "color.vfp", list), kuException);
	EXPECT_EQ(testCommon.errors.back(),
	          "uniform file renderprogs/glsl-1.50/color_fragment.uniforms could not be loaded and may be corrupt");
	// With exports back on, the reload writes a proper uniform list over the damaged one.
	r_alwaysExportGLSL.SetBool(true);
	Exec("reloadShaders");
}

// Without its source a shader builds only from a current cache, and only while exports are off.
TEST_F(RenderProgsTest, MissingSourceWarnsUnlessTheCacheMayBeUsed) {
	WriteAll(SavePath() / "renderprogs/glsl-1.50/cacheonly_fragment.glsl",
	         "#version 150\nout vec4 fo_FragColor;\nvoid main() { fo_FragColor = vec4( 1.0 ); }\n");
	WriteAll(SavePath() / "renderprogs/glsl-1.50/cacheonly_fragment.uniforms", "\n");
	// The cases are no source and no cache, a cache that exporting forbids to use, and a cache
	// that may be used. The last one alone builds.
	const struct {
		const char* name;
		bool alwaysExport;
		bool built;
	} cases[] = {
	    {"nothing_here.vfp", false, false},
	    {"cacheonly.vfp", true, false},
	    {"cacheonly.vfp", false, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.name) + (c.alwaysExport ? " exporting" : ""));
		r_alwaysExportGLSL.SetBool(c.alwaysExport);
		kuList<int> list;
		// An entry put in beforehand shows that loading empties the list and doesn't append to it.
		list.Append(RENDERPARM_COLOR);
		testCommon.Clear();
		const uint32_t shader = renderProgManager.LoadGLSLShader(GL_FRAGMENT_SHADER, c.name, list);
		if (c.built) {
			EXPECT_NE(shader, 0xFFFFFFFFu);
			EXPECT_TRUE(testCommon.warnings.empty());
			EXPECT_EQ(list.Num(), 0) << "the uniform file lists nothing";
			qglDeleteShader(shader);
		} else {
			EXPECT_EQ(shader, 0xFFFFFFFFu);
			ASSERT_EQ(testCommon.warnings.size(), 1u);
			// The warning names the stage's source file, not the name passed in: for a fragment
			// shader "cacheonly.vfp" becomes "renderprogs/cacheonly.pixel".
			kuStr source = kuStr("renderprogs/") + c.name;
			source.SetFileExtension(".pixel");
			EXPECT_EQ(testCommon.warnings[0], std::string("Couldn't load shader source '") + source.c_str() + "'");
		}
	}
}

// The joint block reaches binding point 0: one joint that halves x shrinks the quad to the middle.
TEST_F(RenderProgsTest, SkinnedProgramsReadTheirJointsAtBindingPointZero) {
	if (!glConfig.hasGpuSkinning) {
		GTEST_SKIP() << "no GPU skinning";
	}
	void(APIENTRY * vertexAttrib4f)(GLuint, GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
	Fetch(vertexAttrib4f, "glVertexAttrib4f");
	// A joint is three rows of four floats. The first row halves x, and the other two leave y and
	// z as they are.
	const float joint[12] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	GLuint ubo = 0;
	qglGenBuffersARB(1, &ubo);
	qglBindBufferARB(GL_UNIFORM_BUFFER, ubo);
	// Room for 768 vectors, or 256 joints of three rows. Just the first 48 bytes get values, which
	// is enough because the attributes below select joint 0 alone.
	qglBufferDataARB(GL_UNIFORM_BUFFER, 768 * 16, nullptr, GL_STATIC_DRAW);
	qglBufferSubDataARB(GL_UNIFORM_BUFFER, 0, sizeof(joint), joint);
	qglBindBufferRange(GL_UNIFORM_BUFFER, 0, ubo, 0, 768 * 16);
	// DrawQuad enables no arrays at locations 3 and 4, so these constant values apply to all four
	// vertices.
	vertexAttrib4f(3, 0, 0, 0, 0);  // joint 0 for every weight
	vertexAttrib4f(4, 1, 0, 0, 0);  // all of the weight on the first

	SetIdentityMVP();
	renderProgManager.BindShader_DepthSkinned();
	ASSERT_TRUE(renderProgManager.ShaderUsesJoints());
	ClearTo(1, 1, 1);
	DrawQuad();
	const std::vector<uint8_t> px = ReadPixels();
	// Halved, the quad covers clip x from -0.5 to 0.5, which is columns 16 to 47 of 64. In row 32,
	// columns 4 and 60 lie outside it and column 32 inside.
	EXPECT_EQ(px[4 * (32 * 64 + 4)], 255) << "left edge stays clear";
	EXPECT_EQ(px[4 * (32 * 64 + 32)], 0) << "the middle is drawn black";
	EXPECT_EQ(px[4 * (32 * 64 + 60)], 255) << "right edge stays clear";
	qglBindBufferARB(GL_UNIFORM_BUFFER, 0);
	qglDeleteBuffersARB(1, &ubo);
}

TEST_F(RenderProgsTest, BadSourceIsReportedWithTheNumberedTextAndBuildsNoShader) {
	// The undeclared name gets through the conversion and is refused by the GLSL compiler, so the
	// failure comes from the compile step. No vertex source is needed, as just the fragment stage
	// is loaded.
	WriteAll(BasePath() / "renderprogs/broken.pixel",
	         "struct PS_OUT { float4 color : COLOR; };\n"
	         "void main( out PS_OUT result ) {\n"
	         "\tresult.color = undefinedThing;\n"
	         "}\n");
	kuList<int> list;
	testCommon.Clear();
	EXPECT_EQ(renderProgManager.LoadGLSLShader(GL_FRAGMENT_SHADER, "broken.vfp", list), 0xFFFFFFFFu);
	EXPECT_TRUE(Has(testCommon.prints, "While compiling fragment program renderprogs/broken.pixel\n"))
	    << testCommon.prints;
	// The listing shows the converted GLSL, not the source file, so the line numbers in the
	// compiler's messages can be matched to it.
	EXPECT_TRUE(Has(testCommon.prints, "  1: #version 150\n")) << testCommon.prints;
	EXPECT_TRUE(Has(testCommon.prints, "undefinedThing")) << testCommon.prints;
}

TEST_F(RenderProgsTest, MaterialProgramsAreFoundOnceAndIgnoreCase) {
	// Shaders loaded at start-up are found again under their own index whatever the case of the
	// name, and the unchanged count shows that no second copy was made.
	EXPECT_EQ(renderProgManager.FindVertexShader("interaction.vfp"), 6);
	EXPECT_EQ(renderProgManager.FindVertexShader("INTERACTION.VFP"), 6);
	EXPECT_EQ(renderProgManager.NumVertexShaders(), NUM_BUILTIN_ROWS);

	// A new program whose vertex stage reads rpEnableSkinning switches skinning itself.
	WriteAll(BasePath() / "renderprogs/custom.vertex",
	         "uniform float4 rpEnableSkinning : register( c51 );\n"
	         "uniform float4 rpMVPmatrixX : register( c21 );\n"
	         "struct VS_IN { float4 position : POSITION; };\n"
	         "struct VS_OUT { float4 position : POSITION; };\n"
	         "void main( VS_IN vertex, out VS_OUT result ) {\n"
	         "\tresult.position = vertex.position * rpEnableSkinning.x + rpMVPmatrixX;\n"
	         "}\n");
	WriteAll(BasePath() / "renderprogs/custom.pixel",
	         "uniform float4 rpUser2 : register( c130 );\n"
	         "struct PS_OUT { float4 color : COLOR; };\n"
	         "void main( out PS_OUT result ) { result.color = rpUser2; }\n");
	const int v = renderProgManager.FindVertexShader("custom.vfp");
	const int f = renderProgManager.FindFragmentShader("custom.vfp");
	// New shaders are appended after the built-in rows, so the first one gets the index equal to
	// the row count.
	EXPECT_EQ(v, NUM_BUILTIN_ROWS);
	EXPECT_EQ(f, NUM_BUILTIN_ROWS);
	EXPECT_TRUE(renderProgManager.VertexShader(v).usesJoints);
	EXPECT_TRUE(renderProgManager.VertexShader(v).optionalSkinning);
	EXPECT_FALSE(renderProgManager.VertexShader(renderProgManager.FindVertexShader("color.vfp")).optionalSkinning);
	ASSERT_EQ(renderProgManager.FragmentShader(f).uniforms.Num(), 1);
	// The list holds parameter indices, and rpUser2 lies two past the first user parameter.
	EXPECT_EQ(renderProgManager.FragmentShader(f).uniforms[0], RENDERPARM_USER + 2);

	const int p = renderProgManager.FindGLSLProgram("custom", v, f);
	EXPECT_EQ(p, NUM_BUILTIN_ROWS);
	// A program is identified by its pair of shaders. The same pair under another name gives the
	// existing index and builds nothing.
	EXPECT_EQ(renderProgManager.FindGLSLProgram("other name", v, f), p);
	EXPECT_NE(renderProgManager.Program(p).progId, 0xFFFFFFFFu);

	// reloadShaders keeps every index and rebuilds the material's program too.
	Exec("reloadShaders");
	// The index p may be held elsewhere, so a reload replaces the GL objects in place and neither
	// drops nor reorders entries.
	EXPECT_EQ(renderProgManager.NumPrograms(), NUM_BUILTIN_ROWS + 1);
	EXPECT_NE(renderProgManager.Program(p).progId, 0xFFFFFFFFu);
	EXPECT_NE(renderProgManager.VertexShader(v).progId, 0xFFFFFFFFu);
}

TEST_F(RenderProgsTest, BindingTheSamePairTwiceMakesNoGLCall) {
	renderProgManager.BindShader_Color();
	const int color = renderProgManager.BuiltinSlot(BUILTIN_COLOR);
	EXPECT_EQ(CurrentGLProgram(), (GLint)renderProgManager.Program(color).progId);
	EXPECT_TRUE(renderProgManager.IsShaderBound());

	// Behind the manager's back: a repeated bind must not touch the GL.
	qglUseProgram(0);
	// The manager compares the request with its own record of the bound pair, finds no change and
	// returns, which leaves program 0 in the GL.
	renderProgManager.BindShader_Color();
	EXPECT_EQ(CurrentGLProgram(), 0);

	// Unbind forgets the bound pair, so the next bind of the same program goes to the GL again.
	renderProgManager.Unbind();
	EXPECT_FALSE(renderProgManager.IsShaderBound());
	EXPECT_EQ(renderProgManager.CurrentProgram(), color) << "Unbind leaves the current program";
	renderProgManager.BindShader_Color();
	EXPECT_EQ(CurrentGLProgram(), (GLint)renderProgManager.Program(color).progId);
}

// A pair without a program must not leave the previous program drawing in its place.
TEST_F(RenderProgsTest, ADrawWithoutAProgramBindsProgramZeroAndIsSkipped) {
	const struct {
		const char* what;
		void (*bind)();
	} cases[] = {
	    {"built-in number without a row", [] { renderProgManager.BindShader_MotionBlur(); }},
	    {"pair with no program record", [] { renderProgManager.BindShader(-1, 1, 2, false); }},
	    {"built-in number out of range", [] { renderProgManager.BindShader_Builtin(99); }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// A working program is bound first, so that there is something that could wrongly stay in
		// use.
		renderProgManager.BindShader_Texture();
		ASSERT_NE(CurrentGLProgram(), 0);
		ASSERT_TRUE(renderProgManager.CommitUniforms());
		c.bind();
		EXPECT_EQ(CurrentGLProgram(), 0);
		EXPECT_FALSE(renderProgManager.CommitUniforms());

		// Drawing now leaves the frame as it was.
		ClearTo(0, 0, 1);
		// DrawQuad gets false from CommitUniforms and issues no draw, so the blue clear colour
		// remains.
		DrawQuad();
		const std::vector<uint8_t> px = ReadPixels();
		EXPECT_EQ(px[0], 0);
		EXPECT_EQ(px[2], 255);

		c.bind();  // the same pair again changes nothing
		EXPECT_FALSE(renderProgManager.CommitUniforms());
		// The failed bind must not stick: the next proper program can be used at once.
		renderProgManager.BindShader_Color();
		EXPECT_TRUE(renderProgManager.CommitUniforms());
	}
}

TEST_F(RenderProgsTest, UniformArraysTakeEachStagesListInOneUploadEach) {
	renderProgManager.ZeroUniforms();
	// Sixteen different values, so a swapped row or component shows up.
	const float mvp[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	renderProgManager.SetRenderParms(RENDERPARM_MVPMATRIX_X, mvp, 4);
	const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
	renderProgManager.SetRenderParm(RENDERPARM_COLOR, color);
	// The third component of the third row is element 10 of the array, which holds 11.
	EXPECT_EQ(renderProgManager.GetRenderParm(RENDERPARM_MVPMATRIX_Z).z, 11.0f);

	renderProgManager.BindShader_Color();
	// Setting parameters only stores them in the manager. The program has the values after this
	// call, so reading them back earlier would show nothing of this test.
	ASSERT_TRUE(renderProgManager.CommitUniforms());
	const glslProgramRecord_t& prog = renderProgManager.Program(renderProgManager.BuiltinSlot(BUILTIN_COLOR));
	for (int i = 0; i < 4; i++) {
		float got[4] = {};
		// The vertex stage's array has one element per list entry. Element 2, component 1 must be
		// mvp[9], which is 10.
		gl.GetUniformfv(prog.progId, gl.GetUniformLocation(prog.progId, va("_va_[%d]", i)), got);
		for (int k = 0; k < 4; k++) {
			EXPECT_EQ(got[k], mvp[4 * i + k]) << i << " " << k;
		}
	}
	float got[4] = {};
	// The fragment stage has an array of its own with the colour as its one entry, so the array's
	// location is already that of the colour.
	gl.GetUniformfv(prog.progId, prog.fragmentUniformArray, got);
	EXPECT_EQ(got[2], 0.75f);
}

TEST_F(RenderProgsTest, SeparateUniformsAreFoundByNameAndSortedByLocation) {
	r_useUniformArrays.SetBool(false);
	// Whether parameters travel in arrays is built into the programs, so the changed switch takes
	// effect through a reload.
	Exec("reloadShaders");
	const glslProgramRecord_t& prog = renderProgManager.Program(renderProgManager.BuiltinSlot(BUILTIN_COLOR));
	ASSERT_EQ(prog.uniformLocations.Num(), 5) << "rpColor and the four rows of the MVP matrix";
	std::vector<int> parms;
	for (int i = 0; i < prog.uniformLocations.Num(); i++) {
		parms.push_back(prog.uniformLocations[i].parmIndex);
		if (i > 0) {
			// Strictly rising, so no location appears twice.
			EXPECT_LT(prog.uniformLocations[i - 1].uniformIndex, prog.uniformLocations[i].uniformIndex);
		}
	}
	// The driver hands out the locations, so the order of the parameters isn't fixed. Sorting
	// makes them comparable.
	std::sort(parms.begin(), parms.end());
	EXPECT_EQ(parms, (std::vector<int>{RENDERPARM_COLOR, 21, 22, 23, 24}));

	const float red[4] = {1, 0, 0, 1};
	renderProgManager.SetRenderParm(RENDERPARM_COLOR, red);
	SetIdentityMVP();
	renderProgManager.BindShader_Color();
	ClearTo(0, 0, 0);
	DrawQuad();
	const std::vector<uint8_t> px = ReadPixels();
	EXPECT_EQ(px[0], 255);
	EXPECT_EQ(px[1], 0);
}

TEST_F(RenderProgsTest, FullScreenQuadThroughColorAndTexture) {
	SetIdentityMVP();
	const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
	renderProgManager.SetRenderParm(RENDERPARM_COLOR, color);
	renderProgManager.BindShader_Color();
	ClearTo(0, 0, 1);
	DrawQuad();
	std::vector<uint8_t> px = ReadPixels();
	// The first, middle and last pixel. Both corners and the centre must be covered, so a quad
	// that is shifted or too small fails.
	for (int i : {0, 64 * 32 + 32, 64 * 64 - 1}) {
		EXPECT_EQ(px[4 * i + 0], 255) << i;
		// Half of 255 is 127.5, and the GL may round it either way.
		EXPECT_NEAR(px[4 * i + 1], 128, 1) << i;
		EXPECT_EQ(px[4 * i + 2], 0) << i;
	}

	// A 2 × 2 image, stretched over the window: each quarter takes one texel.
	const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
	GLuint tex = 0;
	gl.GenTextures(1, &tex);
	qglActiveTextureARB(GL_TEXTURE0);
	qglBindTexture(GL_TEXTURE_2D, tex);
	gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
	// The default minification filter needs mipmaps, and with the single level given here the
	// texture would be incomplete. Nearest sampling also keeps the quarters free of mixed colours.
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	// Each texture matrix row is multiplied with (s, t, 0, 1) to give one coordinate, so these two
	// rows pass s and t through unchanged.
	const float s[4] = {1, 0, 0, 0}, t[4] = {0, 1, 0, 0}, white[4] = {1, 1, 1, 1}, half[4] = {1, 1, 1, 0.5f};
	renderProgManager.SetRenderParm(RENDERPARM_TEXTUREMATRIX_S, s);
	renderProgManager.SetRenderParm(RENDERPARM_TEXTUREMATRIX_T, t);
	renderProgManager.SetRenderParm(RENDERPARM_COLOR, white);
	renderProgManager.BindShader_Texture();
	ClearTo(0, 0, 0);
	DrawQuad();
	px = ReadPixels();
	const struct {
		int x, y;
		uint8_t r, g, b;
	} expected[] = {{8, 8, 255, 0, 0}, {56, 8, 0, 255, 0}, {8, 56, 0, 0, 255}, {56, 56, 255, 255, 255}};
	for (const auto& e : expected) {
		const uint8_t* p = &px[4 * (e.y * 64 + e.x)];
		EXPECT_EQ(p[0], e.r) << e.x << "," << e.y;
		EXPECT_EQ(p[1], e.g) << e.x << "," << e.y;
		EXPECT_EQ(p[2], e.b) << e.x << "," << e.y;
	}

	// The colour multiplies the image; values set after the bind reach the next draw.
	renderProgManager.SetRenderParm(RENDERPARM_COLOR, half);
	const float flip[4] = {-1, 0, 0, 1};  // s' = 1 - s mirrors the image
	renderProgManager.SetRenderParm(RENDERPARM_TEXTUREMATRIX_S, flip);
	// No clear is needed, since the quad covers the window and blending is off. For the same
	// reason the alpha of 0.5 lands in the frame as about 128 instead of mixing colours.
	DrawQuad();
	px = ReadPixels();
	EXPECT_EQ(px[4 * (8 * 64 + 8) + 1], 255) << "green came to the left";
	EXPECT_NEAR(px[4 * (8 * 64 + 8) + 3], 128, 1);
	gl.DeleteTextures(1, &tex);
}

// Without GPU skinning the nine skinned rows keep their names and slots but get no GL objects, and
// reloading must leave them so rather than try to link programs with no shader.
TEST_F(RenderProgsTest, WithoutSkinningSkinnedRowsStayUnbuiltAcrossReload) {
	const bool had = glConfig.hasGpuSkinning;
	// The manager is shut down and started again because the skinned rows are built or passed over
	// in Init. The GL context stays up meanwhile.
	glConfig.hasGpuSkinning = false;
	renderProgManager.Shutdown();
	renderProgManager.Init();

	// These are built-in numbers, which BuiltinSlot turns into slots before they are used as an
	// index.
	const int skinned[] = {5, 8, 10, 12, 14, 16, 18, 20, 23};
	// Run before and after the reload, so the same state is asked for both times. A failed ASSERT
	// in here leaves the lambda, not the test.
	auto check = [&] {
		for (int n : skinned) {
			const int slot = renderProgManager.BuiltinSlot(n);
			ASSERT_NE(slot, -1) << n;
			EXPECT_NE(renderProgManager.VertexShader(slot).name.Length(), 0) << n;
			EXPECT_EQ(renderProgManager.VertexShader(slot).progId, 0xFFFFFFFFu) << n;
			EXPECT_EQ(renderProgManager.FragmentShader(slot).progId, 0xFFFFFFFFu) << n;
			EXPECT_EQ(renderProgManager.Program(slot).progId, 0xFFFFFFFFu) << n;
		}
	};
	check();
	testCommon.Clear();
	// A link attempt on rows without shaders could end as an exception, a recorded error or a
	// printed message, so all three are checked.
	EXPECT_NO_THROW(cmdSystem->ExecuteCommandText("reloadShaders"));
	EXPECT_TRUE(testCommon.errors.empty()) << testCommon.errors.front();
	EXPECT_FALSE(Has(testCommon.prints, "While linking")) << testCommon.prints;
	check();
	// The plain depth program must still be built, which shows that the reload passed over the
	// skinned rows and didn't stop at them.
	EXPECT_NE(renderProgManager.Program(renderProgManager.BuiltinSlot(BUILTIN_DEPTH)).progId, 0xFFFFFFFFu);

	// Binding one of them draws nothing.
	renderProgManager.BindShader_DepthSkinned();
	// The draw is refused here just as for a pair without a program record, so callers need no
	// check of their own.
	EXPECT_FALSE(renderProgManager.CommitUniforms());
	// glConfig is global and outlives the test, so the real answer is put back.
	glConfig.hasGpuSkinning = had;
}

}  // namespace
