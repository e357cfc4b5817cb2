#ifndef SYS_GLIMP_H
#define SYS_GLIMP_H

// The game window and its OpenGL context, and the display modes the settings
// menus offer. The render system is the only client: it starts the window with
// GLimp_Init, moves it between kinds with GLimp_SetScreenParms, presents with
// GLimp_SwapBuffers, and copies glimpConfig into its own configuration after
// each of the first two. Main thread only.

#include <cstdint>

#include "kulib/containers/List.h"
#include "sys/Sys.h"

// Passed by value.
struct glimpParms_t {
	int x;       // window left edge (windowed and borderless)
	int y;       // window top edge
	int width;   // client width, or the display mode's width
	int height;  // client height, or the display mode's height
	// 0 windowed; -1 borderless top-most at x, y without a mode change; n >= 1 full screen on display n - 1
	int fullScreenMonitor;
	bool stereo;       // ask for a stereo format
	int refreshRate;   // full screen; 0 keeps the display's rate
	int multisamples;  // 0 or 1: none
};

// What the window layer learnt about the window and the context.
struct glimpConfig_t {
	int colorBits;
	int depthBits;
	int stencilBits;  // 8 when the format reports 0
	bool hasStereoPixelFormat;
	int fullScreen;  // as fullScreenMonitor
	bool stereo;
	int multisamples;
	int nativeWidth;  // of the window's drawable, kept current on resizes
	int nativeHeight;
	float pixelAspect;                       // 1.0
	float physicalScreenWidthInCentimeters;  // 100 when the display does not say
	bool hasSwapControlTear;                 // adaptive swaps are offered
	const char* wglExtensionsText;           // the window system's extension list; never null
	int contextProfile;                      // 0 none, 1 compatibility, 2 core
	int contextMajor;                        // the version the context was asked for
	int contextMinor;
};

extern glimpConfig_t glimpConfig;

// Does nothing here.
void GLimp_PreInit();
// Creates the window and its context; false with everything released on failure.
// Registers "testSwapBuffers".
bool GLimp_Init(glimpParms_t parms);
// Moves the existing window to new parameters, keeping the context; false when a
// display mode is refused, with the window as it was.
bool GLimp_SetScreenParms(glimpParms_t parms);
// Releases the context and the window, restores the display mode and the gamma.
void GLimp_Shutdown();
// Presents the back buffer, applying a changed r_swapInterval first.
void GLimp_SwapBuffers();
// Three tables of 256 entries; nothing without a window.
void GLimp_SetGamma(const unsigned short red[256], const unsigned short green[256], const unsigned short blue[256]);
// The driver's entry point of that name, or null with "Couldn't find proc address for: <name>".
void* GLimp_ExtensionPointer(const char* name);
// Does nothing here.
void GLimp_EnableLogging(bool enable);

// Loads the OpenGL driver (the system one for an empty name); the renderer takes
// every entry point by name through GLimp_ExtensionPointer.
bool QGL_Init(const char* dllname);
void QGL_Shutdown();

// The 32-bit modes of 60 or 120 Hz with at least 720 lines of the first display
// from `display` on that has any, without repeats, sorted with kuSort_VidMode;
// false (and empty)
// once the displays run out.
bool R_GetModeListForDisplay(int display, kuList<vidMode_t>& modeList);

#endif
