#ifndef RENDERER_TESTS_RENDERTESTFIXTURE_H
#define RENDERER_TESTS_RENDERTESTFIXTURE_H

// The renderer started for real on a virtual display of the test's own: the
// declarations it looks its materials up in, the job lists it takes, a small
// window, and pixels read back from the frame just drawn.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "kulib/ParallelJobList.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/tests/GLDrivers.h"
#include "renderer/tests/ViewSetup.h"
#include "sys/Input.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/TestCommon.h"

// The display's libraries keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
	return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
	       "leak:libgallium\n";
}

inline std::string BasePath(const std::string& rel) {
	return std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/" + rel;
}

inline std::string SavePath(const std::string& rel) {
	return std::string(cvarSystem->GetCVarString("fs_savepath")) + "/base/" + rel;
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
	const std::string dir = path.substr(0, path.rfind('/'));
	ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

// One pixel of the back buffer, window coordinates (y up).
struct rgb_t {
	int r, g, b;
};

inline rgb_t ReadPixel(int x, int y) {
	uint8_t p[4] = {};
	qglReadBuffer(GL_BACK);
	qglReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
	return {p[0], p[1], p[2]};
}

// Pixels of a window rectangle (y up) near a colour.
inline int CountNear(int x0, int y0, int w, int h, int r, int g, int b, int tolerance = 8) {
	std::vector<uint8_t> p((size_t)w * h * 4);
	qglReadBuffer(GL_BACK);
	qglReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
	int n = 0;
	for (size_t i = 0; i < p.size(); i += 4) {
		n += abs(p[i] - r) <= tolerance && abs(p[i + 1] - g) <= tolerance && abs(p[i + 2] - b) <= tolerance;
	}
	return n;
}

// Pixels of a window rectangle (y up) lit mainly in one colour's channels: the others stay dark.
inline int CountTinted(int x0, int y0, int w, int h, int r, int g, int b) {
	std::vector<uint8_t> p((size_t)w * h * 4);
	qglReadBuffer(GL_BACK);
	qglReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
	const int want[3] = {r, g, b};
	int n = 0;
	for (size_t i = 0; i < p.size(); i += 4) {
		bool lit = false, stray = false;
		for (int c = 0; c < 3; c++) {
			if (want[c] > 0) {
				lit |= p[i + c] > 60;
			} else {
				stray |= p[i + c] > 8;
			}
		}
		n += lit && !stray;
	}
	return n;
}

inline bool Near(const rgb_t& a, int r, int g, int b, int tolerance = 3) {
	return abs(a.r - r) <= tolerance && abs(a.g - g) <= tolerance && abs(a.b - b) <= tolerance;
}

class RenderTest : public ::testing::Test {
protected:
	static inline kuVirtualDisplay display;
	static inline bool displayUp = false;
	static constexpr int WIDTH = 320;
	static constexpr int HEIGHT = 240;

	static kuScreenRect FullScissor() { return FullScreenRect(WIDTH, HEIGHT); }
	// The window's RGBA pixels, bottom row first, from the frame just drawn.
	static std::vector<uint8_t> ReadFrame() {
		std::vector<uint8_t> p((size_t)WIDTH * HEIGHT * 4);
		qglReadBuffer(GL_BACK);
		qglReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
		return p;
	}

	static void SetUpTestSuite() {
		kuPinGLDrivers();
		displayUp = display.Start();
		// the engine's own materials and the pictures they show, from the source tree
		const std::string here = __FILE__;
		const std::string root = here.substr(0, here.rfind("renderer/tests/"));
		for (const char* rel : {"materials", "renderprogs", "guis/assets/white.tga", "textures/bigchars.tga"}) {
			const std::string to = BasePath(rel);
			ASSERT_EQ(system(("mkdir -p '" + to.substr(0, to.rfind('/')) + "' && cp -r '" + root + "base/" + rel +
			                  "' '" + to.substr(0, to.rfind('/')) + "/'")
			                     .c_str()),
			          0);
		}
		parallelJobManager->Init();
	}
	static void TearDownTestSuite() { display.Stop(); }

	void SetUp() override {
		if (!displayUp) {
			GTEST_SKIP() << "no Xvfb";
		}
		testCommon.Clear();
		declManager->Init();
		r_fullscreen.SetInteger(0);
		r_windowWidth.SetInteger(WIDTH);
		r_windowHeight.SetInteger(HEIGHT);
		renderSystem->InitOpenGL();
		renderSystem->Init();
		ASSERT_TRUE(renderSystem->IsOpenGLRunning()) << testCommon.prints;
		startupPrints = testCommon.prints;
	}
	void TearDown() override {
		if (displayUp) {
			Sys_ShutdownInput();
			renderSystem->Shutdown();
			declManager->Shutdown();
		}
	}

	std::string startupPrints;
};

#endif
