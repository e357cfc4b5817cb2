// The window, its OpenGL context and its events under a virtual X server of our
// own with the software rasteriser; scripted SDL events arrive as the engine's
// key, character, mouse and pad events.

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "kulib/Heap.h"
#include "kulib/containers/Sort.h"
#include "sound/sound.h"
#include "sys/GLimp.h"
#include "sys/Input.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

// The display's libraries keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
	// The leak checker looks this hook up by name, hence the C linkage and the place outside the
	// namespace. Each line is one pattern, matched against the modules and functions in a leak's
	// call stack.
	return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n";
}

namespace {

// Shared by the window and the game pad fixtures: each suite starts the server before its first
// test and stops it after its last.
kuVirtualDisplay display;
bool displayUp = false;

// Everything not named here is zero, which means windowed (fullScreenMonitor 0) and no
// multisampling. Tests change single fields of the result.
glimpParms_t Windowed(int x, int y, int width, int height) {
	glimpParms_t p = {};
	p.x = x;
	p.y = y;
	p.width = width;
	p.height = height;
	return p;
}

// Empties the engine's queue up to the first SEV_NONE. The payload is freed here and the pointer
// cleared, so the returned copies can be compared freely but carry no data.
std::vector<sysEvent_t> TakeEvents() {
	std::vector<sysEvent_t> events;
	for (sysEvent_t ev = Sys_GetEvent(); ev.type != SEV_NONE; ev = Sys_GetEvent()) {
		Mem_Free16(ev.data);
		ev.data = nullptr;
		events.push_back(ev);
	}
	return events;
}

// Pushes one event into SDL's queue and hands the queue's result over.
std::vector<sysEvent_t> Deliver(SDL_Event ev) {
	Sys_ClearEvents();
	// The pump has to come before the flush: a flush drops only what is already in SDL's queue,
	// and events still waiting at the server would otherwise mix with the scripted one.
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // what the server sent on its own
	// SDL returns 1 for a queued event, 0 for one that a filter dropped and a negative number for
	// an error, so only 1 will do.
	EXPECT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
	kuPosix::PumpWindowEvents();
	return TakeEvents();
}

// Builds a key event as SDL would send it for the main window. The key symbol is derived from the
// scancode through the current layout, so both describe the same key.
SDL_Event Key(SDL_Scancode sc, bool down, Uint16 mod = KMOD_NONE) {
	SDL_Event ev = {};
	ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
	ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
	ev.key.keysym.scancode = sc;
	ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
	ev.key.keysym.mod = mod;
	ev.key.windowID = SDL_GetWindowID(kuPosix::MainWindow());
	return ev;
}

// The meaning of data1 and data2 depends on the event: a position for MOVED, a size for
// SIZE_CHANGED, unused for focus, close and leave.
SDL_Event WindowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
	SDL_Event ev = {};
	ev.type = SDL_WINDOWEVENT;
	ev.window.event = what;
	ev.window.windowID = SDL_GetWindowID(kuPosix::MainWindow());
	ev.window.data1 = data1;
	ev.window.data2 = data2;
	return ev;
}

// Stands in for the engine's commands, so that a test sees what was buffered.
std::vector<std::string> commandsRun;
void Record_f(const kuCmdArgs& args) {
	commandsRun.emplace_back(args.Argv(0));
}
// Puts the recorder in place of the two commands, runs what is buffered and returns the names.
// Tests call it once before the action under check: that installs the recorder, so that no real
// quit or restart runs, and empties the buffer of older commands.
std::vector<std::string> RunBufferedCommands() {
	for (const char* name : {"quit", "vid_restart"}) {
		cmdSystem->RemoveCommand(name);
		cmdSystem->AddCommand(name, Record_f, CMD_SYSTEM, "recorded");
	}
	commandsRun.clear();
	cmdSystem->ExecuteCommandBuffer();
	return commandsRun;
}

class WindowTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		// The driver's libraries stay mapped after they are closed, so that the leak report
		// can name what they keep for the process's life.
		for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "libgallium_dri.so", "swrast_dri.so",
		                        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
			// The handles are dropped on purpose and the results ignored: a name that this machine
			// lacks simply gives null, and one that loads stays mapped through RTLD_NODELETE.
			dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
		}
		displayUp = display.Start();
	}
	static void TearDownTestSuite() { display.Stop(); }

	void SetUp() override {
		if (!displayUp) {
			// The skip is decided per test, because a failed start of the server is only
			// remembered by the suite's set-up.
			GTEST_SKIP() << "no Xvfb";
		}
		testCommon.Clear();
	}
	// Runs after a skipped or failed test as well, and after tests that have already shut the
	// window down, so each call must cope with nothing being open. Input stops first, while its
	// window still exists.
	void TearDown() override {
		Sys_ShutdownInput();
		GLimp_Shutdown();
		Sys_ClearEvents();
	}

	// A window with input running and the focus, as after start-up.
	void OpenWindow() {
		ASSERT_TRUE(GLimp_Init(Windowed(100, 100, 640, 480))) << testCommon.prints;
		// Let the server's own events for the new window (mapping, focus) come in first, so
		// that they do not mix with the scripted ones.
		SDL_Window* window = kuPosix::MainWindow();
		// The result is not checked. If the server never gives the window the focus within the
		// time, the scripted FOCUS_GAINED at the end still makes the engine active.
		WaitUntil(
		    [window] {
			    SDL_PumpEvents();
			    return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
		    },
		    3000);
		SDL_PumpEvents();
		SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
		// Input has to be running before the focus event is delivered, so that the tests start
		// with both in place.
		Sys_InitInput();
		Deliver(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
		ASSERT_TRUE(kuPosix::IsActiveApp());
	}
};

// Looks an OpenGL function up at run time, so the test needs no OpenGL import library. The caller
// supplies the exact signature, since the cast checks nothing, and a context should be current.
template <class F>
F GL(const char* name) {
	return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

TEST_F(WindowTest, OpensWithACompatibilityContextOfTheAskedFormatAndDrawsToTheBackBuffer) {
	ASSERT_TRUE(GLimp_Init(Windowed(100, 100, 640, 480))) << testCommon.prints;
	ASSERT_NE(kuPosix::MainWindow(), nullptr);
	EXPECT_STREQ(SDL_GetWindowTitle(kuPosix::MainWindow()), "VORK 3: QVZ Edition");
	EXPECT_NE(testCommon.prints.find("created OpenGL 3.2 context\n"), std::string::npos) << testCommon.prints;

	auto getString = GL<const unsigned char* (*)(unsigned int)>("glGetString");
	auto getIntegerv = GL<void (*)(unsigned int, int*)>("glGetIntegerv");
	ASSERT_NE(getString, nullptr);
	ASSERT_NE(getIntegerv, nullptr);
	int major = 0, minor = 0, profile = 0;
	getIntegerv(0x821B, &major);  // GL_MAJOR_VERSION
	getIntegerv(0x821C, &minor);
	getIntegerv(0x9126, &profile);  // GL_CONTEXT_PROFILE_MASK
	// Major and minor are folded into one number, 3.2 giving 32. A driver may answer with a newer
	// compatible version, such as 4.5 as 45, so this is a lower bound.
	EXPECT_GE(major * 10 + minor, 32) << getString(0x1F02);
	EXPECT_NE(profile & 0x2, 0) << "compatibility profile bit";
	// The engine's own numbering, not the OpenGL mask bit: 1 stands for compatibility here and 2
	// for core, as the table of context versions further down shows.
	EXPECT_EQ(glimpConfig.contextProfile, 1);

	int doubleBuffer = 0;
	SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
	EXPECT_EQ(doubleBuffer, 1);
	EXPECT_EQ(glimpConfig.colorBits, 32);
	EXPECT_EQ(glimpConfig.depthBits, 24);
	EXPECT_EQ(glimpConfig.stencilBits, 8);
	EXPECT_EQ(glimpConfig.fullScreen, 0);
	EXPECT_EQ(glimpConfig.nativeWidth, 640);
	EXPECT_EQ(glimpConfig.nativeHeight, 480);
	EXPECT_FLOAT_EQ(glimpConfig.pixelAspect, 1.0f);
	ASSERT_NE(glimpConfig.wglExtensionsText, nullptr);
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(kuPosix::MainWindow(), &w, &h);
	EXPECT_EQ(w, 640);
	EXPECT_EQ(h, 480);

	// Pixels are read from the back buffer before the swap: the front one reads black here.
	auto clearColor = GL<void (*)(float, float, float, float)>("glClearColor");
	auto clear = GL<void (*)(unsigned int)>("glClear");
	auto readBuffer = GL<void (*)(unsigned int)>("glReadBuffer");
	auto readPixels = GL<void (*)(int, int, int, int, unsigned int, unsigned int, void*)>("glReadPixels");
	// 0.5 of 255 is 127.5, which a driver may store as 127 or 128; the check of the green byte
	// therefore allows a difference of 1.
	clearColor(1.0f, 0.5f, 0.0f, 1.0f);
	clear(0x4000);
	readBuffer(0x0405);  // GL_BACK
	unsigned char pixel[4] = {};
	readPixels(320, 240, 1, 1, 0x1908, 0x1401, pixel);  // RGBA, unsigned bytes
	EXPECT_EQ(pixel[0], 255);
	EXPECT_NEAR(pixel[1], 128, 1);
	EXPECT_EQ(pixel[2], 0);
	GLimp_SwapBuffers();

	// Cleared so that the searches below see only what the shutdown prints.
	testCommon.Clear();
	GLimp_Shutdown();
	EXPECT_EQ(kuPosix::MainWindow(), nullptr);
	EXPECT_FALSE(kuPosix::ContextExists());
	EXPECT_NE(testCommon.prints.find("...destroying window\n"), std::string::npos) << testCommon.prints;
	// The window never was in full screen, so there is no display mode to put back.
	EXPECT_EQ(testCommon.prints.find("...resetting display"), std::string::npos);
}

TEST_F(WindowTest, MovesBetweenWindowedBorderlessAndFullScreenKeepingTheContext) {
	ASSERT_TRUE(GLimp_Init(Windowed(100, 100, 640, 480))) << testCommon.prints;
	SDL_Window* window = kuPosix::MainWindow();
	// Kept for the comparison at the end: the same handle after all the changes means that nothing
	// loaded into the context had to be created again.
	SDL_GLContext context = SDL_GL_GetCurrentContext();
	EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS, 0u);

	glimpParms_t borderless = Windowed(0, 0, 800, 600);
	// fullScreenMonitor selects the mode: -1 is borderless, 0 windowed, and a positive number full
	// screen on that monitor, counted from 1.
	borderless.fullScreenMonitor = -1;
	ASSERT_TRUE(GLimp_SetScreenParms(borderless));
	EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS, 0u);
	EXPECT_EQ(glimpConfig.fullScreen, -1);
	EXPECT_EQ(glimpConfig.nativeWidth, 800);
	GLimp_SwapBuffers();

	// The display's own size on the first monitor needs no mode change.
	glimpParms_t full = Windowed(0, 0, 1280, 1024);
	full.fullScreenMonitor = 1;
	ASSERT_TRUE(GLimp_SetScreenParms(full)) << testCommon.prints;
	EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
	EXPECT_EQ(testCommon.prints.find("...calling CDS"), std::string::npos);
	GLimp_SwapBuffers();

	// A copy of the request that just worked, so the monitor number is the only thing that can
	// make it fail.
	glimpParms_t missing = full;
	missing.fullScreenMonitor = 5;
	EXPECT_FALSE(GLimp_SetScreenParms(missing));
	EXPECT_EQ(glimpConfig.fullScreen, 1) << "a refused change leaves the record";

	ASSERT_TRUE(GLimp_SetScreenParms(Windowed(50, 60, 1024, 576)));
	// SDL_WINDOW_FULLSCREEN is one of the bits of SDL_WINDOW_FULLSCREEN_DESKTOP, so this mask
	// rules out both kinds of full screen.
	EXPECT_EQ(SDL_GetWindowFlags(window) & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN), 0u);
	EXPECT_EQ(glimpConfig.fullScreen, 0);
	EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
	GLimp_SwapBuffers();
}

TEST_F(WindowTest, AFullScreenModeTheDisplayLacksIsRefusedAndTheWindowStays) {
	ASSERT_TRUE(GLimp_Init(Windowed(100, 100, 640, 480)));
	// The virtual display runs at 1280 x 1024, the default of its Start, and is expected to have
	// no 800 x 600 mode.
	glimpParms_t full = Windowed(0, 0, 800, 600);
	full.fullScreenMonitor = 1;
	testCommon.Clear();
	EXPECT_FALSE(GLimp_SetScreenParms(full));
	EXPECT_NE(testCommon.prints.find("...calling CDS: ^3failed^0, bad mode\n"), std::string::npos) << testCommon.prints;
	EXPECT_EQ(glimpConfig.fullScreen, 0);
	EXPECT_EQ(SDL_GetWindowFlags(kuPosix::MainWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
	GLimp_Shutdown();

	// Starting in full screen at the display's own size needs no mode change.
	full.width = 1280;
	full.height = 1024;
	testCommon.Clear();
	ASSERT_TRUE(GLimp_Init(full)) << testCommon.prints;
	EXPECT_EQ(glimpConfig.fullScreen, 1);
	EXPECT_EQ(testCommon.prints.find("...calling CDS"), std::string::npos);
	// Monitor 1 of the request is display 0 here: the parameter counts from 1 and SDL's displays
	// from 0.
	EXPECT_NE(testCommon.prints.find("display device: 0\n"), std::string::npos);
	GLimp_SwapBuffers();
}

TEST_F(WindowTest, ContextVersionsAndProfilesFollowTheVariable) {
	// Value 0 asks for no profile at all, 1 for 3.2 with the compatibility profile and 2 for 3.2
	// core. The mask bits are those of OpenGL, where compatibility is 0x2 and core 0x1, the
	// reverse of the engine's numbering.
	const struct {
		int use32;
		const char* created;
		int profile;
		int maskBit;  // of GL_CONTEXT_PROFILE_MASK; 0: not asked
	} cases[] = {
	    {0, "created OpenGL 2.0 context\n", 0, 0},
	    {1, "created OpenGL 3.2 context\n", 1, 0x2},
	    {2, "created OpenGL 3.2 context\n", 2, 0x1},
	};
	for (const auto& c : cases) {
		// The variable is read when the context is created, so it is set before the start, and
		// each round shuts down again to force a new context.
		cvarSystem->SetCVarInteger("r_useOpenGL32", c.use32);
		testCommon.Clear();
		ASSERT_TRUE(GLimp_Init(Windowed(0, 0, 320, 240))) << testCommon.prints;
		EXPECT_NE(testCommon.prints.find(c.created), std::string::npos) << testCommon.prints;
		EXPECT_EQ(glimpConfig.contextProfile, c.profile) << c.use32;
		if (c.maskBit != 0) {
			int mask = 0;
			GL<void (*)(unsigned int, int*)>("glGetIntegerv")(0x9126, &mask);
			EXPECT_NE(mask & c.maskBit, 0) << c.use32;
		}
		GLimp_Shutdown();
	}
	// The variable outlives this test. The test that expects a 3.2 compatibility context does not
	// set it itself, so the value 1 is put back.
	cvarSystem->SetCVarInteger("r_useOpenGL32", 1);
}

// The render system declares it; the window layer reads it by name.
kuCVar r_swapInterval("r_swapInterval", "1", CVAR_INTEGER | CVAR_ARCHIVE, "");

TEST_F(WindowTest, TheSwapIntervalFollowsTheVariableAtTheNextSwap) {
	ASSERT_TRUE(GLimp_Init(Windowed(0, 0, 320, 240)));
	ASSERT_FALSE(glimpConfig.hasSwapControlTear) << "the virtual server offers no adaptive swaps";
	// Pairs of the variable's value and the interval that should be asked for. Without adaptive
	// swaps 2 comes out as a plain 1, and 7, which is no known setting, as 0.
	const int cases[][2] = {{1, 1}, {0, 0}, {2, 1}, {7, 0}};
	for (const auto& c : cases) {
		r_swapInterval.SetInteger(c[0]);
		ASSERT_TRUE(r_swapInterval.IsModified());
		// The swap is what picks the change up and clears the modified flag; setting the variable
		// alone asks nothing of the driver.
		GLimp_SwapBuffers();
		EXPECT_FALSE(r_swapInterval.IsModified());
		// the virtual server's driver may not take it; what was asked is what counts
		EXPECT_EQ(kuPosix::SwapIntervalAsked(), c[1]) << c[0];
	}
}

TEST_F(WindowTest, MultisamplingIsAskedOfTheFormat) {
	glimpParms_t parms = Windowed(0, 0, 320, 240);
	parms.multisamples = 4;
	ASSERT_TRUE(GLimp_Init(parms)) << testCommon.prints;
	EXPECT_EQ(glimpConfig.multisamples, 4);
	int buffers = 0, samples = 0;
	// Asked from SDL as well, because the engine's record could merely repeat the request while
	// these two describe the context really made.
	SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
	SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
	EXPECT_EQ(buffers, 1);
	EXPECT_EQ(samples, 4);
}

TEST_F(WindowTest, ASecondStartAfterShutDownWorksAndTestSwapBuffersRuns) {
	ASSERT_TRUE(GLimp_Init(Windowed(0, 0, 320, 240))) << testCommon.prints;
	GLimp_Shutdown();
	ASSERT_TRUE(GLimp_Init(Windowed(0, 0, 320, 240))) << testCommon.prints;
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("testSwapBuffers");
	EXPECT_NE(testCommon.prints.find("GLimp_TimeSwapBuffers\n"), std::string::npos);
	// The line breaks on both sides make each search match a whole printed line.
	for (const char* interval :
	     {"\nswapinterval 2\n", "\nswapinterval 1\n", "\nswapinterval 0\n", "\nswapinterval -1\n"}) {
		EXPECT_NE(testCommon.prints.find(interval), std::string::npos) << interval;
	}
}

TEST_F(WindowTest, GammaRampsAndMissingEntryPointsAreReportedNotFatal) {
	unsigned short ramp[256];
	for (int i = 0; i < 256; i++) {
		// A straight ramp over the full 16 bits: 0 stays 0 and 255 * 257 = 65535, so a server that
		// accepts it shows unchanged colours.
		ramp[i] = static_cast<unsigned short>(i * 257);
	}
	GLimp_SetGamma(ramp, ramp, ramp);  // no window: nothing
	EXPECT_TRUE(testCommon.prints.empty());
	ASSERT_TRUE(GLimp_Init(Windowed(0, 0, 320, 240)));
	testCommon.Clear();
	GLimp_SetGamma(ramp, ramp, ramp);
	// a server without gamma support says so; one with it says nothing
	EXPECT_TRUE(testCommon.prints.empty() || testCommon.prints == "WARNING: SetDeviceGammaRamp failed.\n")
	    << testCommon.prints;
	EXPECT_NE(GLimp_ExtensionPointer("glClear"), nullptr);
	GLimp_Shutdown();
	testCommon.Clear();
	EXPECT_EQ(GLimp_ExtensionPointer("glClear"), nullptr) << "no driver, no entry points";
	EXPECT_EQ(testCommon.prints, "Couldn't find proc address for: glClear\n");
}

TEST_F(WindowTest, TheVirtualDisplaysModeIsListedAndTheListEndsWithTheDisplays) {
	kuList<vidMode_t> modes;
	ASSERT_TRUE(R_GetModeListForDisplay(0, modes));
	bool found = false;
	for (int i = 0; i < modes.Num(); i++) {
		found = found || (modes[i].width == 1280 && modes[i].height == 1024 && modes[i].refreshRate == 60);
		if (i > 0) {
			// Neighbours may compare equal, which is why the bound is 0 and not below it; the
			// check asks for order, not for distinct modes.
			EXPECT_LE(kuSort_VidMode().Compare(modes[i - 1], modes[i]), 0);
		}
	}
	EXPECT_TRUE(found) << "the server's 24-bit 0 Hz mode counts as 32-bit at 60 Hz";
	// There is only one display, so index 1 ends the enumeration. The list still holds the first
	// display's modes at this point and must come back empty along with the false.
	EXPECT_FALSE(R_GetModeListForDisplay(1, modes));
	EXPECT_EQ(modes.Num(), 0);
}

TEST(WindowModes, PixelDepthsAndRefreshRatesAsTheFiltersCountThem) {
	const struct {
		uint32_t format;
		int bits;
	} depths[] = {
	    {SDL_PIXELFORMAT_RGB888, 32},  // 24-bit depth in 4 bytes
	    {SDL_PIXELFORMAT_ARGB8888, 32},
	    {SDL_PIXELFORMAT_RGB24, 24},
	    {SDL_PIXELFORMAT_RGB565, 16},
	};
	for (const auto& d : depths) {
		EXPECT_EQ(kuPosix::DisplayBitsPerPixel(d.format), d.bits) << SDL_GetPixelFormatName(d.format);
	}
	// Pairs of reported and counted rate. 0 stands for an unknown rate and counts as 60; 59 and
	// 119 are moved up to the nominal 60 and 120; the others stay as they are.
	const int rates[][2] = {{0, 60}, {59, 60}, {60, 60}, {119, 120}, {120, 120}, {75, 75}, {144, 144}};
	for (const auto& r : rates) {
		EXPECT_EQ(kuPosix::DisplayRefreshRate(r[0]), r[1]) << r[0];
	}
}

TEST(WindowSizing, TheClientKeepsBetweenFourThirdsAndSixteenNinths) {
	// The dragged edge decides which side is kept. With edge 2 the height follows: 2000 * 9 / 16 =
	// 1125, and 800 * 3 / 4 = 600. With 6 and 8 the width follows, fractions cut off: 2000 * 4 / 3
	// gives 2666 and 400 * 16 / 9 gives 711. 1024 x 700 is about 1.46 and stays untouched.
	const struct {
		int edge, width, height, wantWidth, wantHeight;
	} cases[] = {
	    {2, 2000, 720, 2000, 1125},   // right edge of a 1280 x 720 window dragged wide
	    {2, 800, 900, 800, 600},      // too tall for its width
	    {1, 1024, 700, 1024, 700},    // inside the range
	    {6, 1280, 2000, 2666, 2000},  // bottom edge: the width follows instead...
	    {8, 1000, 1000, 1333, 1000},  // ... to 4:3 of the height
	    {6, 1280, 400, 711, 400},     // ... or down to 16:9
	    {2, 10, 10, 160, 120},        // never below 160 x 120
	};
	for (const auto& c : cases) {
		int w = c.width, h = c.height;
		// Changes both numbers in place, so it works on copies and the messages below can still
		// print the row's input.
		kuPosix::SizeWithinAspect(c.edge, w, h);
		EXPECT_EQ(w, c.wantWidth) << c.edge << " " << c.width << "x" << c.height;
		EXPECT_EQ(h, c.wantHeight) << c.edge << " " << c.width << "x" << c.height;
	}
}

TEST_F(WindowTest, KeysArriveWithTheirKeyNumbersOnPressAndRelease) {
	OpenWindow();
	// Keys are numbered by position, so twins differ: right Ctrl is 29 + 128 = 157 and right Alt
	// 56 + 128 = 184.
	const struct {
		SDL_Scancode sc;
		int key;
	} keys[] = {
	    {SDL_SCANCODE_ESCAPE, K_ESCAPE}, {SDL_SCANCODE_A, K_A},           {SDL_SCANCODE_Z, K_Z},
	    {SDL_SCANCODE_1, K_1},           {SDL_SCANCODE_0, K_0},           {SDL_SCANCODE_RETURN, K_ENTER},
	    {SDL_SCANCODE_KP_ENTER, 156},    {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_PAUSE, 197},
	    {SDL_SCANCODE_LCTRL, 29},        {SDL_SCANCODE_RCTRL, 157},       {SDL_SCANCODE_LALT, 56},
	    {SDL_SCANCODE_RALT, 184},        {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_UP, 200},
	    {SDL_SCANCODE_DELETE, 211},      {SDL_SCANCODE_F1, 59},           {SDL_SCANCODE_F12, 88},
	    {SDL_SCANCODE_KP_7, 71},         {SDL_SCANCODE_KP_DIVIDE, 181},   {SDL_SCANCODE_LGUI, 219},
	    {SDL_SCANCODE_GRAVE, 41},
	};
	for (const auto& k : keys) {
		for (bool down : {true, false}) {
			const std::vector<sysEvent_t> events = Deliver(Key(k.sc, down));
			// At least one and not exactly one: keys such as Enter also bring a character on the
			// press. The key event comes first either way.
			ASSERT_GE(events.size(), 1u) << SDL_GetScancodeName(k.sc);
			EXPECT_EQ(events[0].type, SEV_KEY);
			EXPECT_EQ(events[0].value, k.key) << SDL_GetScancodeName(k.sc);
			EXPECT_EQ(events[0].value2, down ? 1 : 0);
		}
	}
	// the same presses reach the polled list
	Sys_PollKeyboardInputEvents();
	Deliver(Key(SDL_SCANCODE_W, true));
	ASSERT_EQ(Sys_PollKeyboardInputEvents(), 1);
	int key = 0;
	bool down = false;
	EXPECT_EQ(Sys_ReturnKeyboardInputEvent(0, key, down), K_W);
	EXPECT_TRUE(down);
	// An index past the end gives 0 in place of a key number, which lets a caller notice the end
	// of the list.
	EXPECT_EQ(Sys_ReturnKeyboardInputEvent(1, key, down), 0);
}

TEST_F(WindowTest, ThePolledKeyListHoldsAtMostOneBufferBetweenPolls) {
	OpenWindow();
	Sys_PollKeyboardInputEvents();
	for (int i = 0; i < 300; i++) {
		// Even steps press and odd steps release, so the last entry that fits, index 255, is
		// expected to be a release.
		SDL_Event ev = Key(SDL_SCANCODE_S, i % 2 == 0);
		SDL_PushEvent(&ev);
		if (i % 100 == 99) {
			kuPosix::PumpWindowEvents();  // SDL's own queue is bounded too
		}
	}
	kuPosix::PumpWindowEvents();
	// 300 events went in and the list has room for 256; the surplus is dropped, and the empty poll
	// further down shows that it does not turn up later.
	EXPECT_EQ(Sys_PollKeyboardInputEvents(), 256);
	int key = 0;
	bool down = false;
	EXPECT_EQ(Sys_ReturnKeyboardInputEvent(255, key, down), K_S);
	EXPECT_FALSE(down);
	EXPECT_EQ(Sys_PollKeyboardInputEvents(), 0);
	Sys_ShutdownInput();
	Deliver(Key(SDL_SCANCODE_S, true));
	EXPECT_EQ(Sys_PollKeyboardInputEvents(), 0) << "no keyboard before input starts";
}

TEST_F(WindowTest, TextAndTheConsolesControlKeysArriveAsCharacters) {
	OpenWindow();
	SDL_Event text = {};
	text.type = SDL_TEXTINPUT;
	// Six bytes of UTF-8 that must become three characters, not six. For the second, 0xC3 gives
	// the upper bits and 0xA9 the lower six: 0xC0 + 0x29 = 0xE9.
	strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC");  // a, e acute, euro sign
	std::vector<sysEvent_t> events = Deliver(text);
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[0].type, SEV_CHAR);
	EXPECT_EQ(events[0].value, 'a');
	EXPECT_EQ(events[1].value, 0xE9);
	EXPECT_EQ(events[2].value, 0x20AC);

	// With Ctrl held a letter gives its place in the alphabet: A is 1, C is 3, E is 5 and V is 22.
	// The other rows are the ASCII codes of backspace, tab and carriage return.
	const struct {
		SDL_Scancode sc;
		Uint16 mod;
		int ch;
	} controls[] = {
	    {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8}, {SDL_SCANCODE_TAB, KMOD_NONE, 9}, {SDL_SCANCODE_RETURN, KMOD_NONE, 13},
	    {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13}, {SDL_SCANCODE_A, KMOD_LCTRL, 1},  {SDL_SCANCODE_C, KMOD_LCTRL, 3},
	    {SDL_SCANCODE_E, KMOD_RCTRL, 5},        {SDL_SCANCODE_V, KMOD_LCTRL, 22},
	};
	for (const auto& c : controls) {
		events = Deliver(Key(c.sc, true, c.mod));
		// Exactly two, and in this order: the key itself, then the character it types.
		ASSERT_EQ(events.size(), 2u) << SDL_GetScancodeName(c.sc);
		EXPECT_EQ(events[0].type, SEV_KEY);
		EXPECT_EQ(events[1].type, SEV_CHAR);
		EXPECT_EQ(events[1].value, c.ch) << SDL_GetScancodeName(c.sc);
		EXPECT_EQ(Deliver(Key(c.sc, false, c.mod)).size(), 1u) << "a release types nothing";
	}
	// a plain letter's character comes from text input only
	EXPECT_EQ(Deliver(Key(SDL_SCANCODE_V, true)).size(), 1u);
}

TEST_F(WindowTest, AltEnterTogglesFullScreenWithoutAKeyEvent) {
	OpenWindow();
	RunBufferedCommands();
	cvarSystem->SetCVarInteger("r_fullscreen", 0);
	// The Enter is swallowed whole: neither a key nor a character reaches the game or the console.
	EXPECT_TRUE(Deliver(Key(SDL_SCANCODE_RETURN, true, KMOD_LALT)).empty());
	EXPECT_EQ(cvarSystem->GetCVarInteger("r_fullscreen"), 1);
	// The toggle only sets the variable and buffers the restart that would apply it; the recorder
	// stands in for that restart, so the window itself does not change here.
	EXPECT_EQ(RunBufferedCommands(), std::vector<std::string>{"vid_restart"});
}

TEST_F(WindowTest, EachMouseButtonGivesOneEventAndTheExtraButtonsDiffer) {
	OpenWindow();
	// The key column numbers the button in the event queue, the action column in the polled list.
	// The extra buttons must not share a number with each other.
	const struct {
		Uint8 button;
		int key;
		int action;
	} buttons[] = {
	    {SDL_BUTTON_LEFT, 286, 0}, {SDL_BUTTON_RIGHT, 287, 1}, {SDL_BUTTON_MIDDLE, 288, 2},
	    {SDL_BUTTON_X1, 289, 3},   {SDL_BUTTON_X2, 290, 4},
	};
	int polled[256][2];
	for (const auto& b : buttons) {
		for (bool down : {true, false}) {
			SDL_Event ev = {};
			ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
			ev.button.button = b.button;
			ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
			Sys_PollMouseInputEvents(polled);
			const std::vector<sysEvent_t> events = Deliver(ev);
			ASSERT_EQ(events.size(), 1u) << int(b.button);
			EXPECT_EQ(events[0].type, SEV_KEY);
			EXPECT_EQ(events[0].value, b.key);
			EXPECT_EQ(events[0].value2, down ? 1 : 0);
			// The polled list is checked only while the mouse is captured; the queued key event is
			// expected either way.
			if (kuPosix::IsMouseGrabbed()) {
				ASSERT_EQ(Sys_PollMouseInputEvents(polled), 1);
				EXPECT_EQ(polled[0][0], b.action);
				EXPECT_EQ(polled[0][1], down ? 1 : 0);
			}
		}
	}
}

TEST_F(WindowTest, WheelNotchesGivePressAndReleasePairs) {
	OpenWindow();
	// A positive y turns up and a negative one down. Every notch is a pair of its own, so -2 gives
	// four events: press, release, press, release.
	const struct {
		int y;
		int key;
		int pairs;
	} turns[] = {{1, K_MWHEELUP, 1}, {-2, K_MWHEELDOWN, 2}, {3, K_MWHEELUP, 3}};
	for (const auto& t : turns) {
		SDL_Event ev = {};
		ev.type = SDL_MOUSEWHEEL;
		ev.wheel.y = t.y;
		ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
		const std::vector<sysEvent_t> events = Deliver(ev);
		ASSERT_EQ(events.size(), static_cast<size_t>(t.pairs * 2)) << t.y;
		for (size_t i = 0; i < events.size(); i++) {
			EXPECT_EQ(events[i].type, SEV_KEY);
			EXPECT_EQ(events[i].value, t.key);
			EXPECT_EQ(events[i].value2, i % 2 == 0 ? 1 : 0);
		}
	}
}

TEST_F(WindowTest, TheCapturedMouseMovesRelativelyAndReleasesWithTheFocus) {
	OpenWindow();
	// The capture follows the focus and in_mouse inside this call, not when the focus event
	// arrives. That is why each change of focus below is followed by another frame before the grab
	// is checked.
	IN_Frame();
	ASSERT_TRUE(kuPosix::IsMouseGrabbed()) << "focus and in_mouse capture the mouse: " << SDL_GetError();
	int polled[256][2];
	Sys_PollMouseInputEvents(polled);
	SDL_Event motion = {};
	motion.type = SDL_MOUSEMOTION;
	motion.motion.xrel = 5;
	motion.motion.yrel = -3;
	const std::vector<sysEvent_t> events = Deliver(motion);
	// One motion is split by axis: the first event carries (5, 0) and the second (0, -3). The
	// polled list holds the same two steps as separate entries.
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].type, SEV_MOUSE);
	EXPECT_EQ(events[0].value, 5);
	EXPECT_EQ(events[0].value2, 0);
	EXPECT_EQ(events[1].value, 0);
	EXPECT_EQ(events[1].value2, -3);
	ASSERT_EQ(Sys_PollMouseInputEvents(polled), 2);
	EXPECT_EQ(polled[0][0], M_DELTAX);
	EXPECT_EQ(polled[0][1], 5);
	EXPECT_EQ(polled[1][0], M_DELTAY);
	EXPECT_EQ(polled[1][1], -3);

	Deliver(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
	// Pause and mute take effect while the event is delivered, before the next input frame.
	EXPECT_TRUE(cvarSystem->GetCVarBool("com_pause"));
	EXPECT_TRUE(soundSystem->IsMuted()) << "an inactive window is silent";
	IN_Frame();
	EXPECT_FALSE(kuPosix::IsMouseGrabbed()) << "a windowed game lets the mouse go";
	EXPECT_EQ(Sys_PollMouseInputEvents(polled), 0);
	Deliver(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
	EXPECT_FALSE(cvarSystem->GetCVarBool("com_pause"));
	EXPECT_FALSE(soundSystem->IsMuted());
	IN_Frame();
	EXPECT_TRUE(kuPosix::IsMouseGrabbed());
	// Unlike the changes of focus above, this needs no frame to take effect.
	Sys_GrabMouseCursor(false);
	EXPECT_FALSE(kuPosix::IsMouseGrabbed()) << "a release is at once";
}

TEST_F(WindowTest, WindowEventsCloseMoveResizeAndLeave) {
	OpenWindow();
	RunBufferedCommands();
	// Starts from sound on, so that the mute checked below can only come from the close event.
	// Closing itself merely buffers "quit".
	soundSystem->SetMute(false);
	EXPECT_TRUE(Deliver(WindowEvent(SDL_WINDOWEVENT_CLOSE)).empty());
	EXPECT_EQ(RunBufferedCommands(), std::vector<std::string>{"quit"});
	EXPECT_TRUE(soundSystem->IsMuted()) << "a closing window is silent at once";
	soundSystem->SetMute(false);

	Deliver(WindowEvent(SDL_WINDOWEVENT_MOVED, 33, 44));
	EXPECT_EQ(cvarSystem->GetCVarInteger("r_windowX"), 33);
	EXPECT_EQ(cvarSystem->GetCVarInteger("r_windowY"), 44);

	const std::vector<sysEvent_t> leave = Deliver(WindowEvent(SDL_WINDOWEVENT_LEAVE));
	ASSERT_EQ(leave.size(), 1u);
	EXPECT_EQ(leave[0].type, SEV_MOUSE_LEAVE);

	// Only the height changed, within 4:3 .. 16:9 of the width: kept as it is.
	SDL_SetWindowSize(kuPosix::MainWindow(), 640, 400);
	Deliver(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 400));
	EXPECT_EQ(cvarSystem->GetCVarInteger("r_windowWidth"), 640);
	EXPECT_EQ(cvarSystem->GetCVarInteger("r_windowHeight"), 400);

	// A borderless window leaves the windowed geometry alone.
	glimpParms_t borderless = Windowed(0, 0, 800, 600);
	borderless.fullScreenMonitor = -1;
	ASSERT_TRUE(GLimp_SetScreenParms(borderless));
	Deliver(WindowEvent(SDL_WINDOWEVENT_MOVED, 0, 0));
	// 33 is left from the windowed move above. Had the borderless move to 0, 0 been stored, the
	// next windowed start would open in the wrong place.
	EXPECT_EQ(cvarSystem->GetCVarInteger("r_windowX"), 33);
}

/*
===============================================================================
    Game pads
===============================================================================
*/

class GamePadTest : public WindowTest {
protected:
	void SetUp() override {
		WindowTest::SetUp();
		// A skip in the base class only leaves that function, so it has to be asked for here
		// before a pad is attached.
		if (::testing::Test::IsSkipped()) {
			return;
		}
		ASSERT_TRUE(Sys_GamePad()->Init());
		// The pad gets as many axes and buttons as SDL's controller enums have, so those enum
		// values serve directly as indices in the helpers below.
		device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
		                                   SDL_CONTROLLER_BUTTON_MAX, 0);
		ASSERT_GE(device, 0) << SDL_GetError();
		// The test's own handle, needed to set the pad's state and closed again in TearDown.
		joystick = SDL_JoystickOpen(device);
		ASSERT_NE(joystick, nullptr);
		kuPosix::ProbeGamePadsNow();
		// The pads report nothing while the window is inactive, so the focus that this brings is
		// needed even though no test here draws. The poll after it takes in the pad's resting
		// state.
		OpenWindow();
		Settle();
	}
	// May run after a skip or halfway through a failed set-up, hence the tests for null and -1.
	// The handle is closed before its device is detached.
	void TearDown() override {
		if (joystick != nullptr) {
			SDL_JoystickClose(joystick);
		}
		if (device >= 0) {
			SDL_JoystickDetachVirtual(device);
		}
		kuPosix::StopGamePads();
		WindowTest::TearDown();
	}

	// A sample taken now, then the poll of slot 0 with the events it queued.
	std::vector<sysEvent_t> Poll() {
		// A value set on the virtual pad shows only in a later sample, so one is taken here
		// instead of waiting for the joystick thread. Older queued events are cleared, so the
		// result belongs to this poll alone.
		kuPosix::SampleGamePads();
		Sys_ClearEvents();
		numActions = Sys_PollJoystickInputEvents(0);
		return TakeEvents();
	}
	void Settle() { Poll(); }

	void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }
	void Axis(SDL_GameControllerAxis a, int value) {
		SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(value));
	}
	// Triggers run over the whole raw range.
	void Trigger(SDL_GameControllerAxis a, int byte) { Axis(a, byte * 257 - 32768); }

	int device = -1;
	SDL_Joystick* joystick = nullptr;
	int numActions = 0;
};

TEST_F(GamePadTest, ButtonsArriveAsTheirPadKeysAndActions) {
	const struct {
		SDL_GameControllerButton button;
		int key;
		int action;
	} buttons[] = {
	    {SDL_CONTROLLER_BUTTON_A, K_JOY1, 0},
	    {SDL_CONTROLLER_BUTTON_B, K_JOY2, 1},
	    {SDL_CONTROLLER_BUTTON_X, K_JOY3, 2},
	    {SDL_CONTROLLER_BUTTON_Y, K_JOY4, 3},
	    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, K_JOY5, 4},
	    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, K_JOY6, 5},
	    {SDL_CONTROLLER_BUTTON_LEFTSTICK, K_JOY7, 6},
	    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, K_JOY8, 7},
	    {SDL_CONTROLLER_BUTTON_START, K_JOY9, 8},
	    {SDL_CONTROLLER_BUTTON_BACK, K_JOY10, 9},
	    {SDL_CONTROLLER_BUTTON_DPAD_UP, K_JOY_DPAD_UP, J_DPAD_UP},
	    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, K_JOY_DPAD_DOWN, J_DPAD_DOWN},
	    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, K_JOY_DPAD_LEFT, J_DPAD_LEFT},
	    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, K_JOY_DPAD_RIGHT, J_DPAD_RIGHT},
	};
	for (const auto& b : buttons) {
		// Each button is released before the next is pressed. Only changes are reported, so every
		// poll gives one event and one action.
		for (bool down : {true, false}) {
			Button(b.button, down);
			const std::vector<sysEvent_t> events = Poll();
			ASSERT_EQ(events.size(), 1u) << b.key;
			EXPECT_EQ(events[0].type, SEV_KEY);
			EXPECT_EQ(events[0].value, b.key);
			EXPECT_EQ(events[0].value2, down ? 1 : 0);
			EXPECT_EQ(events[0].deviceNum, 0);
			ASSERT_EQ(numActions, 1);
			int action = -1, value = -1;
			ASSERT_TRUE(Sys_ReturnJoystickInputEvent(0, action, value));
			EXPECT_EQ(action, b.action);
			EXPECT_EQ(value, down ? 1 : 0);
			EXPECT_FALSE(Sys_ReturnJoystickInputEvent(1, action, value));
		}
	}
	// The guide button is no pad button here: nothing, rather than a press of A.
	Button(SDL_CONTROLLER_BUTTON_GUIDE, true);
	EXPECT_TRUE(Poll().empty());
	EXPECT_EQ(numActions, 0);
}

TEST_F(GamePadTest, SticksAndTriggersGiveDirectionKeysAxesAndActions) {
	Axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
	std::vector<sysEvent_t> events = Poll();
	// Pushing the stick past its threshold presses a direction key, and the axis value follows as
	// a second event.
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].type, SEV_KEY);
	EXPECT_EQ(events[0].value, K_JOY_STICK1_RIGHT);
	EXPECT_EQ(events[0].value2, 1);
	EXPECT_EQ(events[1].type, SEV_JOYSTICK);
	EXPECT_EQ(events[1].value, 0);
	// The axis events carry a coarse value that matches the raw one over 1024, cut to a whole
	// number: 20000 gives 19, 30000 gives 29 and 25600 gives 25. The action list keeps the full
	// value.
	EXPECT_EQ(events[1].value2, 19);
	int action = 0, value = 0;
	ASSERT_TRUE(Sys_ReturnJoystickInputEvent(0, action, value));
	EXPECT_EQ(action, J_AXIS_LEFT_X);
	EXPECT_EQ(value, 20000);

	Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
	events = Poll();
	// Back at the centre, the same direction key is released and the axis reports 0.
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].value, K_JOY_STICK1_RIGHT);
	EXPECT_EQ(events[0].value2, 0);
	EXPECT_EQ(events[1].value2, 0);

	// The stick pushed down: the pad's own upward count is negated back to downward.
	Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
	events = Poll();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].value, K_JOY_STICK1_DOWN);
	EXPECT_EQ(events[1].value, 1);
	EXPECT_EQ(events[1].value2, 29);
	ASSERT_TRUE(Sys_ReturnJoystickInputEvent(0, action, value));
	EXPECT_EQ(action, J_AXIS_LEFT_Y);
	EXPECT_EQ(value, 30000);

	Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 200);
	events = Poll();
	// The left stick is still held down from the step before; being unchanged, it adds nothing to
	// the trigger's two events.
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].value, K_JOY_TRIGGER1);
	EXPECT_EQ(events[0].value2, 1);
	EXPECT_EQ(events[1].type, SEV_JOYSTICK);
	EXPECT_EQ(events[1].value, 4);
	EXPECT_EQ(events[1].value2, 25);
	ASSERT_TRUE(Sys_ReturnJoystickInputEvent(0, action, value));
	EXPECT_EQ(action, J_AXIS_LEFT_TRIG);
	// A trigger's action is its byte times 128, so 200 gives 25600, on a scale close to that of
	// the sticks.
	EXPECT_EQ(value, 200 * 128);
}

TEST_F(GamePadTest, APressBetweenTwoPollsIsReportedAsDropped) {
	Button(SDL_CONTROLLER_BUTTON_A, true);
	// This sample sees the button down and the one inside Poll sees it up again. The poll finds
	// the same state as last time and queues nothing, but the change in between was noticed and is
	// printed.
	kuPosix::SampleGamePads();
	Button(SDL_CONTROLLER_BUTTON_A, false);
	testCommon.Clear();
	EXPECT_TRUE(Poll().empty());
	EXPECT_NE(testCommon.prints.find("Dropped button press on bit 12\n"), std::string::npos) << testCommon.prints;
}

TEST_F(GamePadTest, AnInactiveWindowGetsNoPadEvents) {
	Deliver(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
	Button(SDL_CONTROLLER_BUTTON_B, true);
	// The press is real and sampled, yet neither the event queue nor the action list may show it.
	EXPECT_TRUE(Poll().empty());
	EXPECT_EQ(numActions, 0);
}

TEST_F(GamePadTest, TheJoystickThreadSamplesOnItsOwn) {
	Button(SDL_CONTROLLER_BUTTON_Y, true);
	bool seen = false;
	// Nothing here asks for a sample, so the press can only come from the joystick thread. Polling
	// stops at the first success, which leaves that poll's action list for the checks below.
	EXPECT_TRUE(WaitUntil([&] {
		Sys_ClearEvents();
		seen = Sys_PollJoystickInputEvents(0) > 0;
		return seen;
	}));
	int action = -1, value = 0;
	ASSERT_TRUE(Sys_ReturnJoystickInputEvent(0, action, value));
	EXPECT_EQ(action, 3);
	EXPECT_EQ(value, 1);
}

TEST_F(GamePadTest, RumbleOnAPadWithoutMotorsWarnsAndOtherSlotsAreIgnored) {
	testCommon.Clear();
	Sys_SetRumble(2, 1000, 1000);  // no pad there
	Sys_SetRumble(-1, 1000, 1000);
	EXPECT_TRUE(testCommon.warnings.empty());
	// Both strengths lie outside the 0 to 65535 that SDL accepts. The call must still reach the
	// pad and end in a single warning.
	Sys_SetRumble(0, 70000, -5);  // the virtual pad has no motors
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("SDL_GameControllerRumble error"), std::string::npos);
}

TEST_F(WindowTest, InRestartStartsInputAgain) {
	OpenWindow();
	// OpenWindow has already printed the same start-up lines, so they are cleared for the search
	// to prove a second start.
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("in_restart");
	EXPECT_NE(testCommon.prints.find("------- Input Initialization -------"), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("mouse: SDL initialized.\n"), std::string::npos);
}

}  // namespace
