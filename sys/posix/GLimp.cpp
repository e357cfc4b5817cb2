// The game window and its OpenGL context on SDL: window kinds, display modes,
// gamma ramps, presenting, and the display-mode list of the settings menus.

#include "sys/GLimp.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "kulib/containers/Sort.h"
#include "sys/posix/PosixLocal.h"

// Creates, changes and tears down the one SDL window and its OpenGL context, and records the
// result in glimpConfig. GLimp_Init starts video, loads the GL library, makes a hidden window,
// goes full screen if asked, then creates the context and reads back what the driver gave. The
// flags below note what is currently held, so GLimp_Shutdown can release a half-finished start,
// and FailInit relies on that. In parms.fullScreenMonitor 0 means windowed, a negative number
// borderless and n above 0 full screen on SDL display n - 1. Swap interval changes wait for the
// next GLimp_SwapBuffers, while display-mode listing works without a window.
glimpConfig_t glimpConfig;

namespace {

kuCVar r_useOpenGL32("r_useOpenGL32", "1", CVAR_INTEGER | CVAR_STATIC,
                     "0 = OpenGL 2.0, 1 = OpenGL 3.2 compatibility profile, 2 = OpenGL 3.2 core profile", 0, 2);

const char* WINDOW_TITLE = "VORK 3: QVZ Edition";
const char* TEAR_EXTENSION = "GLX_EXT_swap_control_tear";

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool videoStarted = false;  // this layer holds a reference on SDL's video subsystem
// Set by QGL_Init and cleared by QGL_Shutdown; GL entry points are looked up through
// GLimp_ExtensionPointer only while it is true.
bool driverLoaded = false;
int cdsMonitor = 0;  // the monitor whose display mode was changed; 0 with the desktop mode in force
bool gammaSaved = false;
// Red, green and blue ramps read when the window was created; they are meaningful only while
// gammaSaved is true.
Uint16 desktopGamma[3][256];
// Owns the characters glimpConfig.wglExtensionsText points to, so changing this string anywhere
// else would leave that pointer stale.
std::string extensionsText;
// The interval chosen at the last r_swapInterval change. It stays -1 even when the driver refuses
// -1 and 1 is set in its place.
int swapIntervalAsked = 0;

// The render system's variables, which it declares; they may not exist yet.
kuCVar* RendererVar(const char* name) {
	// Callers must test the result for null and carry on with a default.
	return cvarSystem->IsInitialized() ? cvarSystem->Find(name) : nullptr;
}

// The text is used as the format and must take exactly one string argument.
void DevPrintf(const char* text, const char* arg) {
	if (cvarSystem->IsInitialized() && cvarSystem->GetCVarBool("developer")) {
		common->Printf(text, arg);
	}
}

// May be called repeatedly: GLimp_Init and QGL_Init both do. Only the first success takes a
// reference on the subsystem, which matches the single SDL_QuitSubSystem in GLimp_Shutdown.
bool StartVideo() {
	if (!videoStarted) {
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
			common->Printf("^3GLimp_Init() could not start the video subsystem: %s^0\n", SDL_GetError());
			return false;
		}
		videoStarted = true;
	}
	return true;
}

// The program's icon, drawn here so that no file is needed: a light V on a dark square.
void SetIcon(SDL_Window* w) {
	const int size = 32;
	SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
	if (icon == nullptr) {
		return;
	}
	for (int y = 0; y < size; y++) {
		// Rows are pitch bytes apart, which may be more than 32 pixels of 4 bytes, so the row
		// start is computed in bytes before the cast.
		Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(icon->pixels) + y * icon->pitch);
		for (int x = 0; x < size; x++) {
			// the two strokes of the V meet at the bottom middle
			const int left = 4 + y * 12 / 28, right = 27 - y * 12 / 28;
			// At y = 2 the stroke centres are x = 4 and x = 27; at y = 29 they are 16 and 15, so
			// the strokes have joined. Each stroke is 5 pixels wide, and the two top and bottom
			// rows stay dark.
			const bool stroke = y >= 2 && y <= 29 && (abs(x - left) <= 2 || abs(x - right) <= 2);
			row[x] = stroke ? SDL_MapRGBA(icon->format, 230, 200, 80, 255) : SDL_MapRGBA(icon->format, 30, 30, 40, 255);
		}
	}
	SDL_SetWindowIcon(w, icon);
	SDL_FreeSurface(icon);
}

// The current settings of display n - 1; false when it does not exist.
bool GetDisplayCoordinates(int deviceNum, int& x, int& y, int& width, int& height, int& refreshRate) {
	// Monitor 1 is SDL display 0. Monitor 0 or a negative number gives a negative index, which the
	// test below rejects before SDL is asked for bounds.
	const int display = deviceNum - 1;
	SDL_Rect bounds;
	SDL_DisplayMode mode;
	if (display < 0 || display >= SDL_GetNumVideoDisplays() || SDL_GetDisplayBounds(display, &bounds) != 0 ||
	    SDL_GetCurrentDisplayMode(display, &mode) != 0) {
		return false;
	}
	const char* name = SDL_GetDisplayName(display);
	common->Printf("display device: %i\n", display);
	common->Printf("  DeviceName  : %s\n", name != nullptr ? name : "");
	common->Printf("          dmPosition.x      : %i\n", bounds.x);
	common->Printf("          dmPosition.y      : %i\n", bounds.y);
	common->Printf("          dmBitsPerPel      : %i\n", kuPosix::DisplayBitsPerPixel(mode.format));
	common->Printf("          dmPelsWidth       : %i\n", mode.w);
	common->Printf("          dmPelsHeight      : %i\n", mode.h);
	common->Printf("          dmDisplayFrequency: %i\n", kuPosix::DisplayRefreshRate(mode.refresh_rate));
	x = bounds.x;
	y = bounds.y;
	width = mode.w;
	height = mode.h;
	// Rounded the same way as the mode list, so a display reporting 59 Hz matches a request for
	// the 60 Hz that the menu offered.
	refreshRate = kuPosix::DisplayRefreshRate(mode.refresh_rate);
	return true;
}

// Does nothing, and does not wait, when full screen merely covered the desktop, because cdsMonitor
// is 0 then. Leaving full screen makes SDL put the desktop mode back.
void RestoreDesktopMode() {
	if (cdsMonitor != 0) {
		SDL_SetWindowFullscreen(window, 0);
		cdsMonitor = 0;
		Sys_Sleep(1000);  // let the monitor settle before the window moves
	}
}

// Full screen on monitor n: over the desktop when its mode already matches, else with
// the mode changed. False, with the window as it was, when the mode is refused.
bool GoFullScreen(const glimpParms_t& parms) {
	int x, y, width, height, rate;
	if (!GetDisplayCoordinates(parms.fullScreenMonitor, x, y, width, height, rate)) {
		return false;
	}
	SDL_SetWindowPosition(window, x, y);
	// sized first: without a window manager to take the full-screen request the window keeps its old size
	SDL_SetWindowSize(window, parms.width, parms.height);
	// A requested rate of 0 accepts whatever the desktop runs at. For a 1920x1080 desktop at 59
	// Hz, requests for 1920x1080 at 60 or at 0 both end here without a mode change, so cdsMonitor
	// is not set.
	if (width == parms.width && height == parms.height && (parms.refreshRate == 0 || parms.refreshRate == rate)) {
		return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
	}
	SDL_DisplayMode mode = {};
	mode.format = SDL_PIXELFORMAT_RGB888;
	mode.w = parms.width;
	mode.h = parms.height;
	mode.refresh_rate = parms.refreshRate;
	common->Printf("...calling CDS: ");
	SDL_DisplayMode closest;
	// SDL may answer with a larger mode when the exact size is missing, so the size is compared
	// again. A different refresh rate is accepted. The mode has to be set on the window before
	// full screen is requested, since SDL_WINDOW_FULLSCREEN switches to the window's stored mode.
	if (SDL_GetClosestDisplayMode(parms.fullScreenMonitor - 1, &mode, &closest) == nullptr || closest.w != mode.w ||
	    closest.h != mode.h || SDL_SetWindowDisplayMode(window, &closest) != 0 ||
	    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
		common->Printf("^3failed^0, bad mode\n");
		return false;
	}
	common->Printf("ok\n");
	// Recorded only after the switch succeeded; RestoreDesktopMode and GLimp_Shutdown use it to
	// decide whether there is a mode to undo.
	cdsMonitor = parms.fullScreenMonitor;
	return true;
}

// Full screen is left first because SDL ignores border and resizable changes on a full-screen
// window. The flags are all set explicitly, as the window may be coming from borderless or full
// screen.
void PlaceWindowed(const glimpParms_t& parms) {
	SDL_SetWindowFullscreen(window, 0);
	SDL_SetWindowAlwaysOnTop(window, SDL_FALSE);
	SDL_SetWindowBordered(window, SDL_TRUE);
	SDL_SetWindowResizable(window, SDL_TRUE);
	SDL_SetWindowSize(window, parms.width, parms.height);
	SDL_SetWindowPosition(window, parms.x, parms.y);
}

// The counterpart of PlaceWindowed: the same order, with the three window flags reversed.
void PlaceBorderless(const glimpParms_t& parms) {
	SDL_SetWindowFullscreen(window, 0);
	SDL_SetWindowResizable(window, SDL_FALSE);
	SDL_SetWindowBordered(window, SDL_FALSE);
	SDL_SetWindowAlwaysOnTop(window, SDL_TRUE);
	SDL_SetWindowSize(window, parms.width, parms.height);
	SDL_SetWindowPosition(window, parms.x, parms.y);
}

// Called once the window has taken the parameters, so a mode refused in GLimp_SetScreenParms
// leaves the previous values in glimpConfig.
void RecordScreen(const glimpParms_t& parms) {
	glimpConfig.fullScreen = parms.fullScreenMonitor;
	glimpConfig.pixelAspect = 1.0f;
	glimpConfig.nativeWidth = parms.width;
	glimpConfig.nativeHeight = parms.height;
}

// The window system's extension list: GLX on X11, EGL elsewhere.
void CheckWindowSystemExtensions() {
	extensionsText.clear();
	const char* driver = SDL_GetCurrentVideoDriver();
	if (driver != nullptr && strcmp(driver, "x11") == 0) {
		// The functions are looked up at run time, so neither GLX nor EGL needs linking. The
		// current display is null unless a context is current, which is why GLimp_Init calls this
		// after SDL_GL_MakeCurrent. Any missing piece yields an empty list.
		auto currentDisplay = reinterpret_cast<void* (*)()>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
		auto query = reinterpret_cast<const char* (*)(void*, int)>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
		void* display = currentDisplay != nullptr ? currentDisplay() : nullptr;
		const char* text = display != nullptr && query != nullptr ? query(display, 0) : nullptr;
		extensionsText = text != nullptr ? text : "";
	} else {
		auto currentDisplay = reinterpret_cast<void* (*)()>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
		auto query = reinterpret_cast<const char* (*)(void*, int)>(SDL_GL_GetProcAddress("eglQueryString"));
		void* display = currentDisplay != nullptr ? currentDisplay() : nullptr;
		const char* text = display != nullptr && query != nullptr ? query(display, 0x3055) : nullptr;  // extensions
		extensionsText = text != nullptr ? text : "";
	}
	// Has to follow the assignments above, which may move the string's storage.
	glimpConfig.wglExtensionsText = extensionsText.c_str();
	if (kuCVar* swap = RendererVar("r_swapInterval")) {
		swap->SetModified();  // the next swap applies it
	}
	// Matches on the common tail, so the GLX name and the same extension under another window
	// system's prefix both count.
	glimpConfig.hasSwapControlTear = extensionsText.find("_swap_control_tear") != std::string::npos;
	if (glimpConfig.hasSwapControlTear) {
		kuLib::Printf("...using %s\n", TEAR_EXTENSION);
	} else {
		kuLib::Printf("X..%s not found\n", TEAR_EXTENSION);
	}
}

// SDL reads these attributes when a context is created, so they must be set again before each
// attempt. Profile 1 is compatibility, 2 is core, and 0 leaves the choice to the driver.
void SetContextAttributes(int major, int minor, int profile) {
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
	const kuCVar* debug = RendererVar("r_debugContext");
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS,
	                    debug != nullptr && debug->GetInteger() != 0 ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile == 2   ? SDL_GL_CONTEXT_PROFILE_CORE
	                                                 : profile == 1 ? SDL_GL_CONTEXT_PROFILE_COMPATIBILITY
	                                                                : 0);
}

bool CreateContext() {
	common->Printf("...creating GL context: ");
	const int use32 = r_useOpenGL32.GetInteger();
	// Setting 0 gives 2.0 with no profile, 1 gives 3.2 compatibility and 2 gives 3.2 core.
	int major = use32 == 0 ? 2 : 3, minor = use32 == 0 ? 0 : 2, profile = use32 == 0 ? 0 : use32;
	SetContextAttributes(major, minor, profile);
	context = SDL_GL_CreateContext(window);
	if (context == nullptr) {
		common->Printf("failed to create OpenGL %d.%d context\n", major, minor);
		// The fallback is plain 2.0. The variables are overwritten so that glimpConfig below
		// describes the context actually made rather than the one requested.
		major = 2;
		minor = 0;
		profile = 0;
		SetContextAttributes(major, minor, profile);
		context = SDL_GL_CreateContext(window);
		if (context == nullptr) {
			common->Printf("failed to create OpenGL %d.%d context\n", major, minor);
			common->Printf("unknown error: %s\n", SDL_GetError());
			common->Printf("^3failed^0\n");
			return false;
		}
	}
	common->Printf("created OpenGL %d.%d context\n", major, minor);
	common->Printf("succeeded\n");
	glimpConfig.contextProfile = profile;
	glimpConfig.contextMajor = major;
	glimpConfig.contextMinor = minor;
	return true;
}

// Every failure after the window exists releases all of it.
bool FailInit() {
	// Hiding comes first so the user does not see the window while its parts are taken down.
	// Shutdown checks each part, so this also serves failures before the window exists. Always
	// returning false lets GLimp_Init leave with a single statement.
	if (window != nullptr) {
		SDL_HideWindow(window);
	}
	GLimp_Shutdown();
	return false;
}

typedef void (*glClearColor_t)(float, float, float, float);
typedef void (*glUint_t)(unsigned int);
typedef void (*glVoid_t)();

// Times buffer swaps at intervals 2, 1, 0 and -1. Each interval draws five frames, alternately
// black and white, and prints the four gaps between their end times.
void TestSwapBuffers_f(const kuCmdArgs& args) {
	common->Printf("GLimp_TimeSwapBuffers\n");
	if (context == nullptr) {
		return;
	}
	auto clearColor = reinterpret_cast<glClearColor_t>(SDL_GL_GetProcAddress("glClearColor"));
	auto clear = reinterpret_cast<glUint_t>(SDL_GL_GetProcAddress("glClear"));
	auto disable = reinterpret_cast<glUint_t>(SDL_GL_GetProcAddress("glDisable"));
	auto finish = reinterpret_cast<glVoid_t>(SDL_GL_GetProcAddress("glFinish"));
	// Checked before any state or interval is changed, so a missing function leaves everything as
	// it was.
	if (clearColor == nullptr || clear == nullptr || disable == nullptr || finish == nullptr) {
		return;
	}
	const unsigned int GL_SCISSOR_TEST = 0x0C11, GL_COLOR_BUFFER_BIT = 0x4000;
	// glClear is limited to the scissor box while the test is on; without this only part of the
	// window might be cleared.
	disable(GL_SCISSOR_TEST);
	for (int interval : {2, 1, 0, -1}) {
		SDL_GL_SetSwapInterval(interval);
		uint64_t times[5];
		for (int frame = 0; frame < 5; frame++) {
			if (interval == -1) {
				// At -1 a swap waits for the retrace unless it is already late. The pause brings
				// each frame close to the 16.7 ms of a 60 Hz refresh.
				Sys_Sleep(16);
			}
			const float shade = (frame & 1) ? 1.0f : 0.0f;
			clearColor(shade, shade, shade, 1.0f);
			clear(GL_COLOR_BUFFER_BIT);
			SDL_GL_SwapWindow(window);
			// Waits until the GL commands have completed, so the time taken next covers the work
			// and not just its queuing.
			finish();
			times[frame] = Sys_Microseconds();
		}
		common->Printf("\nswapinterval %i\n", interval);
		for (int i = 1; i < 5; i++) {
			common->Printf("%i microseconds\n", static_cast<int>(times[i] - times[i - 1]));
		}
	}
	if (kuCVar* swap = RendererVar("r_swapInterval")) {
		swap->SetModified();  // put the chosen interval back at the next swap
	}
}

}  // namespace

int kuPosix::DisplayBitsPerPixel(uint32_t format) {
	// A 24-bit depth kept in 4 bytes a pixel (the virtual X server's only mode) is the 32-bit mode.
	if (SDL_BYTESPERPIXEL(format) == 4) {
		return 32;
	}
	// Packed formats report their true depth: RGB565 gives 16, and a 3-byte RGB format gives 24,
	// which fails the 32-bit tests.
	return static_cast<int>(SDL_BITSPERPIXEL(format));
}

// SDL reports whole hertz, so 59.94 can arrive as 59 and 119.88 as 119. Both FilterDisplayModes
// and GoFullScreen depend on this rounding.
int kuPosix::DisplayRefreshRate(int hz) {
	switch (hz) {
		case 0:  // unknown, as virtual displays report it
		case 59:
			return 60;
		case 119:
			return 120;
		default:
			return hz;
	}
}

SDL_Window* kuPosix::MainWindow() {
	return window;
}

int kuPosix::SwapIntervalAsked() {
	return swapIntervalAsked;
}

bool kuPosix::ContextExists() {
	return context != nullptr;
}

void GLimp_PreInit() {}

bool GLimp_Init(glimpParms_t parms) {
	cmdSystem->AddCommand("testSwapBuffers", TestSwapBuffers_f, CMD_SYSTEM, "Times swapbuffer options");
	common->Printf("Initializing OpenGL subsystem with multisamples:%i stereo:%i fullscreen:%i\n", parms.multisamples,
	               parms.stereo ? 1 : 0, parms.fullScreenMonitor);
	// Shutdown also unloads the driver and drops the video reference, so it has to run before
	// StartVideo and QGL_Init take them again.
	if (window != nullptr) {
		GLimp_Shutdown();  // one window at a time
	}
	if (!StartVideo()) {
		return false;
	}
	SDL_DisplayMode desktop;
	if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
		common->Printf("^3GLimp_Init() found no display: %s^0\n", SDL_GetError());
		return FailInit();
	}
	// Windowed and borderless modes live with the desktop's depth, so it must suffice. Full screen
	// skips this test because it can change the mode.
	if (kuPosix::DisplayBitsPerPixel(desktop.format) < 32 && parms.fullScreenMonitor <= 0) {
		common->Printf("^3Windowed mode requires 32 bit desktop depth^0\n");
		return FailInit();
	}

	const kuCVar* driverVar = RendererVar("r_glDriver");
	const char* driver = driverVar != nullptr ? driverVar->GetString() : "";
	// The library must be loaded before the window is created, because SDL ties an OpenGL window
	// to the loaded driver. An empty name picks the system library.
	if (!QGL_Init(driver)) {
		common->Printf("^3GLimp_Init() could not load r_glDriver \"%s\"^0\n", driver);
		return FailInit();
	}

	// The pixel format is chosen when the window is made.
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
	// Counts of 0 and 1 both mean no multisampling; 4 asks for one sample buffer with 4 samples.
	SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, parms.multisamples > 1 ? 1 : 0);
	SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, parms.multisamples > 1 ? parms.multisamples : 0);
	SDL_GL_SetAttribute(SDL_GL_STEREO, parms.stereo ? 1 : 0);
	SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);  // software rasterisers count

	// Created hidden so that the icon and any full-screen switch are in place before the window is
	// shown.
	Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
	int x = parms.x, y = parms.y;
	if (parms.fullScreenMonitor == 0) {
		flags |= SDL_WINDOW_RESIZABLE;
	} else if (parms.fullScreenMonitor < 0) {
		flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
	} else {
		int w, h, rate;
		// Overwrites x and y with the monitor's origin, so the window is created on the right
		// display; parms.x and parms.y do not apply to full screen.
		if (!GetDisplayCoordinates(parms.fullScreenMonitor, x, y, w, h, rate)) {
			return FailInit();
		}
		flags |= SDL_WINDOW_BORDERLESS;
	}
	window = SDL_CreateWindow(WINDOW_TITLE, x, y, parms.width, parms.height, flags);
	if (window == nullptr) {
		common->Printf("^3GLW_CreateWindow() - Couldn't create window^0\n");
		common->Printf("%s\n", SDL_GetError());
		return FailInit();
	}
	SetIcon(window);
	if (parms.fullScreenMonitor > 0 && !GoFullScreen(parms)) {
		return FailInit();
	}
	SDL_ShowWindow(window);
	SDL_GetWindowPosition(window, &x, &y);
	common->Printf("...created window @ %d,%d (%dx%d)\n", x, y, parms.width, parms.height);

	Uint16* ramps[3] = {desktopGamma[0], desktopGamma[1], desktopGamma[2]};
	// A ramp whose brightest red entry is 0 is treated as unreadable; restoring it at shutdown
	// would black out the red channel.
	gammaSaved = SDL_GetWindowGammaRamp(window, ramps[0], ramps[1], ramps[2]) == 0 && desktopGamma[0][255] != 0;
	DevPrintf("...getting default gamma ramp: %s\n", gammaSaved ? "success" : "failed");

	common->Printf("Initializing OpenGL driver\n");
	if (!CreateContext()) {
		return FailInit();
	}
	common->Printf("...making context current: ");
	if (SDL_GL_MakeCurrent(window, context) != 0) {
		// Deleted and nulled here, so GLimp_Shutdown, reached through FailInit, does not delete it
		// a second time.
		SDL_GL_DeleteContext(context);
		context = nullptr;
		common->Printf("^3failed^0\n");
		return FailInit();
	}
	common->Printf("succeeded\n");
	SDL_RaiseWindow(window);

	int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, stereo = 0;
	SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
	SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
	SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
	SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
	SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
	SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
	SDL_GL_GetAttribute(SDL_GL_STEREO, &stereo);
	// Sums what the driver granted: 8 bits in each of the four channels gives 32.
	glimpConfig.colorBits = red + green + blue + alpha;
	glimpConfig.depthBits = depth;
	glimpConfig.stencilBits = stencil != 0 ? stencil : 8;
	// Only a format that was asked for can be seen here.
	glimpConfig.hasStereoPixelFormat = stereo != 0;
	glimpConfig.stereo = parms.stereo && stereo != 0;
	glimpConfig.multisamples = parms.multisamples;
	RecordScreen(parms);
	float ddpi = 0, hdpi = 0, vdpi = 0;
	const int display = SDL_GetWindowDisplayIndex(window);
	SDL_DisplayMode current;
	if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0 &&
	    SDL_GetCurrentDisplayMode(display, &current) == 0) {
		// Pixels divided by dots per inch gives inches: 1920 at 96 dpi is 20 inches, or 50.8 cm.
		// When SDL cannot tell, 100 cm is assumed.
		glimpConfig.physicalScreenWidthInCentimeters = current.w / hdpi * 2.54f;
	} else {
		glimpConfig.physicalScreenWidthInCentimeters = 100.0f;
	}

	CheckWindowSystemExtensions();
	const kuCVar* logFile = RendererVar("r_logFile");
	GLimp_EnableLogging(logFile != nullptr && logFile->GetInteger() != 0);
	// SDL delivers typed characters as text events only while text input is on; GLimp_Shutdown
	// turns it off again.
	SDL_StartTextInput();
	kuPosix::WindowCreated();
	return true;
}

// Changes only the window; the context and its pixel format stay, so new multisample or stereo
// values have no effect here.
bool GLimp_SetScreenParms(glimpParms_t parms) {
	if (window == nullptr) {
		return false;
	}
	// Windowed and borderless requests are 0 or negative and so never equal a changed monitor:
	// they restore the desktop mode too, as does moving to another monitor.
	if (cdsMonitor != 0 && cdsMonitor != parms.fullScreenMonitor) {
		RestoreDesktopMode();
	}
	if (parms.fullScreenMonitor > 0) {
		SDL_SetWindowAlwaysOnTop(window, SDL_TRUE);
		SDL_SetWindowBordered(window, SDL_FALSE);
		if (!GoFullScreen(parms)) {
			return false;
		}
	} else if (parms.fullScreenMonitor == 0) {
		PlaceWindowed(parms);
	} else {
		PlaceBorderless(parms);
	}
	RecordScreen(parms);
	return true;
}

// Releases in reverse order of creation: context, display mode, gamma, window, library, video.
// Mode and gamma are set through the window, so they must come before it is destroyed. Each part
// is tested and its state cleared, so repeated calls are harmless.
void GLimp_Shutdown() {
	common->Printf("Shutting down OpenGL subsystem\n");
	if (driverLoaded) {
		const bool released = SDL_GL_MakeCurrent(window, nullptr) == 0;
		common->Printf("...wglMakeCurrent( NULL, NULL ): %s\n", released ? "success" : "failed");
	}
	if (context != nullptr) {
		SDL_GL_DeleteContext(context);
		common->Printf("...deleting GL context: %s\n", "success");
		context = nullptr;
	}
	if (window != nullptr) {
		if (cdsMonitor != 0) {
			common->Printf("...resetting display\n");
			// Unlike RestoreDesktopMode this does not pause, since the window is not placed again.
			SDL_SetWindowFullscreen(window, 0);
			cdsMonitor = 0;
		}
		if (gammaSaved) {
			const bool restored =
			    SDL_SetWindowGammaRamp(window, desktopGamma[0], desktopGamma[1], desktopGamma[2]) == 0;
			DevPrintf("...restoring hardware gamma: %s\n", restored ? "success" : "failed");
			gammaSaved = false;
		}
		common->Printf("...destroying window\n");
		kuPosix::WindowDestroyed();
		SDL_StopTextInput();
		SDL_DestroyWindow(window);
		window = nullptr;
	}
	cdsMonitor = 0;
	QGL_Shutdown();
	if (videoStarted) {
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		videoStarted = false;
	}
}

void GLimp_SwapBuffers() {
	if (window == nullptr) {
		return;
	}
	if (kuCVar* swap = RendererVar("r_swapInterval"); swap != nullptr && swap->IsModified()) {
		swap->ClearModified();
		const int value = swap->GetInteger();
		// Setting 1 becomes -1 (late swaps may tear) when the extension exists, else 1. Setting 2
		// is always 1, and any other value turns waiting off.
		const int interval = value == 1 ? (glimpConfig.hasSwapControlTear ? -1 : 1) : value == 2 ? 1 : 0;
		swapIntervalAsked = interval;
		// Drivers may refuse a negative interval even when they list the extension, so ordinary
		// synchronisation is the fallback.
		if (SDL_GL_SetSwapInterval(interval) != 0 && interval == -1) {
			SDL_GL_SetSwapInterval(1);
		}
	}
	SDL_GL_SwapWindow(window);
}

void GLimp_SetGamma(const unsigned short red[256], const unsigned short green[256], const unsigned short blue[256]) {
	if (window == nullptr) {
		return;
	}
	if (SDL_SetWindowGammaRamp(window, red, green, blue) != 0) {
		common->Printf("WARNING: SetDeviceGammaRamp failed.\n");
	}
}

// Returns null, with a message, before the library is loaded or when the name is unknown. Under
// GLX a non-null pointer does not prove that the driver supports the function.
void* GLimp_ExtensionPointer(const char* name) {
	void* proc = driverLoaded ? SDL_GL_GetProcAddress(name) : nullptr;
	if (proc == nullptr) {
		common->Printf("Couldn't find proc address for: %s\n", name);
	}
	return proc;
}

void GLimp_EnableLogging(bool enable) {}

bool QGL_Init(const char* dllname) {
	const bool system = dllname == nullptr || dllname[0] == '\0';
	common->Printf("...initializing QGL\n");
	common->Printf("...calling LoadLibrary( '%s' ): ", system ? "libGL.so.1" : dllname);
	// SDL can load a GL library only once video is running, hence the order. On failure a video
	// reference taken here stays until GLimp_Shutdown.
	if (!StartVideo() || SDL_GL_LoadLibrary(system ? nullptr : dllname) != 0) {
		common->Printf("failed\n");
		return false;
	}
	common->Printf("succeeded\n");
	driverLoaded = true;
	return true;
}

void QGL_Shutdown() {
	common->Printf("...shutting down QGL\n");
	if (driverLoaded) {
		common->Printf("...unloading OpenGL DLL\n");
		SDL_GL_UnloadLibrary();
		driverLoaded = false;
	}
}

void kuPosix::FilterDisplayModes(const displayModeEntry_t* modes, int count, kuList<vidMode_t>& modeList) {
	modeList.Clear();
	for (int i = 0; i < count; i++) {
		const vidMode_t vm = {modes[i].width, modes[i].height, kuPosix::DisplayRefreshRate(modes[i].refreshRate)};
		// The rate tested is the rounded one: 59 and an unknown 0 pass as 60, while 75 is dropped.
		if (kuPosix::DisplayBitsPerPixel(modes[i].sdlPixelFormat) != 32 ||
		    (vm.refreshRate != 60 && vm.refreshRate != 120) || vm.height < 720) {
			continue;
		}
		// Rounding can make two modes equal: 1920x1080 at 59 and at 60 would otherwise be listed
		// twice.
		bool seen = false;
		for (int j = 0; j < modeList.Num() && !seen; j++) {
			seen = modeList[j].width == vm.width && modeList[j].height == vm.height &&
			       modeList[j].refreshRate == vm.refreshRate;
		}
		if (!seen) {
			modeList.Append(vm);
		}
	}
	modeList.Sort(kuSort_VidMode());
}

bool R_GetModeListForDisplay(int requestedDisplay, kuList<vidMode_t>& modeList) {
	modeList.Clear();
	// The menus may ask before the window exists.
	const bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
	bool found = false;
	std::vector<kuPosix::displayModeEntry_t> entries;
	// Starts at the requested display and moves to later ones only while the filter leaves
	// nothing. A negative request, or one past the last display, finds nothing and returns false
	// with an empty list.
	for (int display = requestedDisplay; display >= 0 && display < SDL_GetNumVideoDisplays(); display++) {
		entries.clear();
		const int count = SDL_GetNumDisplayModes(display);
		for (int i = 0; i < count; i++) {
			SDL_DisplayMode mode;
			if (SDL_GetDisplayMode(display, i, &mode) == 0) {
				entries.push_back({mode.w, mode.h, mode.refresh_rate, mode.format});
			}
		}
		kuPosix::FilterDisplayModes(entries.data(), static_cast<int>(entries.size()), modeList);
		if (modeList.Num() > 0) {
			found = true;
			break;
		}
	}
	// Gives back only the reference taken above; when video was already running, it is left alone.
	if (started) {
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	return found;
}
