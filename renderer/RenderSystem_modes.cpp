// Mode setting with its fall-backs to a safe mode, and the commands about the
// window, the view size and the driver.

#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "sys/GLimp.h"
#include "sys/Sys.h"

namespace {

// What the window layer learnt goes into the renderer's own record.
void CopyWindowConfig() {
	// R_SetNewMode calls this only after the window layer has accepted a mode, so a failed attempt
	// leaves glConfig as it was.
	glConfig.colorBits = glimpConfig.colorBits;
	glConfig.depthBits = glimpConfig.depthBits;
	glConfig.stencilBits = glimpConfig.stencilBits;
	glConfig.hasStereoPixelFormat = glimpConfig.hasStereoPixelFormat;
	// This flag is separate from hasStereoPixelFormat: GfxInfo_f combines the two to tell active,
	// available but not selected, and not available apart.
	glConfig.stereoPixelFormatActive = glimpConfig.stereo;
	glConfig.fullScreen = glimpConfig.fullScreen;
	glConfig.multiSamples = glimpConfig.multisamples;
	glConfig.nativeWidth = glimpConfig.nativeWidth;
	glConfig.nativeHeight = glimpConfig.nativeHeight;
	glConfig.pixelAspect = glimpConfig.pixelAspect;
	glConfig.screenWidthCm = glimpConfig.physicalScreenWidthInCentimeters;
	glConfig.hasSwapControlTear = glimpConfig.hasSwapControlTear;
	// glConfig holds a pointer here, not a copy of the text, so the text must stay alive for as
	// long as glConfig is read.
	glConfig.wglExtensionsText = glimpConfig.wglExtensionsText;
}

// A forced width above zero wins over the reported one; at zero or below the reported width
// counts.
float PhysicalScreenWidthInCentimeters() {
	return r_forceScreenWidthCentimeters.GetFloat() > 0.0f ? r_forceScreenWidthCentimeters.GetFloat()
	                                                       : glConfig.screenWidthCm;
}

// The diagonal in inches of a 16:9 screen of that width.
float DiagonalInches(float widthCm) {
	// The width in inches is scaled by sqrt(16*16 + 9*9) / 16, with 18.357559 as the root and
	// 0.0625 as 1/16. A width of 50.8 cm is 20 inches and gives a diagonal of about 22.9.
	return widthCm / 2.54f * 18.357559f * 0.0625f;
}

// Does nothing before the renderer is up. Passing false makes R_SetNewMode change the existing
// window through GLimp_SetScreenParms instead of going through GLimp_Init.
void R_VidRestart_f(const kuCmdArgs& args) {
	if (R_IsInitialized()) {
		R_SetNewMode(false);
	}
}

// The numbers printed can be typed back as settings: the monitor number is the r_fullscreen value
// and the mode number is the r_vidMode value, because R_SetNewMode indexes the same lists.
void R_ListModes_f(const kuCmdArgs& args) {
	for (int display = 0;; display++) {
		kuList<vidMode_t> modeList;
		// The number of displays is not asked for; the first index without a mode list ends the
		// loop.
		if (!R_GetModeListForDisplay(display, modeList)) {
			break;
		}
		for (int i = 0; i < modeList.Num(); i++) {
			common->Printf("Monitor %i, mode %3i: %4i x %4i @ %ihz\n", display + 1, i, modeList[i].width,
			               modeList[i].height, modeList[i].refreshRate);
		}
	}
}

void R_SizeUp_f(const kuCmdArgs& args) {
	// The sum is tested before it is stored, so the setting never passes 100 on the way: 95 would
	// become 105 and is stored as 100.
	if (r_screenFraction.GetInteger() + 10 > 100) {
		r_screenFraction.SetInteger(100);
	} else {
		r_screenFraction.SetInteger(r_screenFraction.GetInteger() + 10);
	}
}

void R_SizeDown_f(const kuCmdArgs& args) {
	// The floor is 10, so the view cannot shrink to nothing: 15 would become 5 and is stored as
	// 10.
	if (r_screenFraction.GetInteger() - 10 < 10) {
		r_screenFraction.SetInteger(10);
	} else {
		r_screenFraction.SetInteger(r_screenFraction.GetInteger() - 10);
	}
}

// Passing a null pointer for %s is undefined behaviour, and the driver strings go straight into
// Printf.
const char* NullToEmpty(const char* s) {
	return s != nullptr ? s : "";
}

void GfxInfo_f(const kuCmdArgs& args) {
	common->Printf("CPU: %s\n", Sys_GetProcessorString());
	common->Printf("\nGL_VENDOR: %s\n", NullToEmpty(glConfig.vendorText));
	common->Printf("GL_RENDERER: %s\n", NullToEmpty(glConfig.rendererText));
	common->Printf("GL_VERSION: %s\n", NullToEmpty(glConfig.versionText));
	common->Printf("GL_EXTENSIONS: %s\n", NullToEmpty(glConfig.extensionsText));
	// This line is left out altogether when there is no text, unlike the GL strings above, which
	// print as empty.
	if (glConfig.wglExtensionsText != nullptr) {
		common->Printf("WGL_EXTENSIONS: %s\n", glConfig.wglExtensionsText);
	}
	common->Printf("GL_MAX_TEXTURE_SIZE: %d\n", glConfig.maxTextureSize);
	common->Printf("GL_MAX_TEXTURE_COORDS_ARB: %d\n", glConfig.maxTextureCoords);
	common->Printf("GL_MAX_TEXTURE_IMAGE_UNITS_ARB: %d\n", glConfig.maxTextureImageUnits);
	common->Printf("\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits)\n", glConfig.colorBits, glConfig.depthBits,
	               glConfig.stencilBits);
	// The size comes from the render system and the mode number from the cvar. With a negative
	// r_vidMode the custom size is in use and the number names no list entry.
	common->Printf("MODE: %d, %d x %d %s hz:", r_vidMode.GetInteger(), renderSystem->GetWidth(),
	               renderSystem->GetHeight(), r_fullscreen.GetInteger() != 0 ? "fullscreen" : "windowed");
	// Zero stands for an unknown refresh rate, so it is not printed as a number.
	if (glConfig.displayHz != 0) {
		common->Printf("%d\n", glConfig.displayHz);
	} else {
		common->Printf("N/A\n");
	}
	common->Printf("-------\n");
	// The window layer always has a swap-interval entry point.
	if (r_swapInterval.GetInteger() != 0) {
		common->Printf("Forcing swapInterval %i\n", r_swapInterval.GetInteger());
	} else {
		common->Printf("swapInterval not forced\n");
	}
	if (glConfig.hasStereoPixelFormat) {
		if (glConfig.stereoPixelFormatActive) {
			common->Printf("OpenGl quad buffer stereo pixel format active\n");
		} else {
			common->Printf("OpenGl quad buffer stereo pixel available but not selected\n");
		}
	} else {
		common->Printf("OpenGl quad buffer stereo pixel format not available\n");
	}
	// Indexed by glConfig.stereoMode, so the order must follow the values of the STEREO3D_
	// constants. A new mode needs its name at the matching position.
	static const char* stereoNames[] = {"STEREO3D_OFF",
	                                    "STEREO3D_SIDE_BY_SIDE_COMPRESSED",
	                                    "STEREO3D_TOP_AND_BOTTOM_COMPRESSED",
	                                    "STEREO3D_SIDE_BY_SIDE",
	                                    "STEREO3D_INTERLACED",
	                                    "STEREO3D_QUAD_BUFFER",
	                                    "STEREO3D_HDMI_720"};
	common->Printf("Stereo mode: ");
	// The bound is taken from the table itself and grows with it; a value outside is printed as a
	// number instead of reading past the array.
	if (glConfig.stereoMode >= 0 && glConfig.stereoMode < (int)(sizeof(stereoNames) / sizeof(stereoNames[0]))) {
		common->Printf("%s\n", stereoNames[glConfig.stereoMode]);
	} else {
		common->Printf("Unknown (%i)\n", glConfig.stereoMode);
	}
	common->Printf("%i multisamples\n", glConfig.multiSamples);
	common->Printf("%5.1f cm screen width (%4.1f\" diagonal)\n", glConfig.screenWidthCm,
	               DiagonalInches(glConfig.screenWidthCm));
	if (r_forceScreenWidthCentimeters.GetFloat() != 0.0f) {
		const float forced = PhysicalScreenWidthInCentimeters();
		common->Printf("screen size manually forced to %5.1f cm width (%4.1f\" diagonal)\n", forced,
		               DiagonalInches(forced));
	}
	if (glConfig.hasGpuSkinning) {
		common->Printf("^2GPU skeletal animation available\n");
	} else {
		common->Printf("^1GPU skeletal animation not available (slower CPU path active)\n");
	}
}

}  // namespace

// Tries the user's settings first and then a safe mode, which is written into the cvars
// themselves, so later code and the next restart see the mode that was really used. It returns
// only after a success; when the attempts run out it ends in FatalError.
void R_SetNewMode(const bool fullInit) {
	// Attempt 0 is the only one that asks for a stereo pixel format, so it is skipped unless quad
	// buffer stereo is selected.
	const int firstAttempt = stereoRender_enable.GetInteger() == STEREO3D_QUAD_BUFFER ? 0 : 1;
	for (int attempt = firstAttempt; attempt <= 2; attempt++) {
		// Cleared for each attempt, so nothing from a failed one carries over.
		glimpParms_t parms = {};
		bool tryMode = true;
		// Zero and negative values mean a window. The value itself is passed on as
		// fullScreenMonitor, so the window layer can tell the two apart.
		if (r_fullscreen.GetInteger() <= 0) {
			parms.x = r_windowX.GetInteger();
			parms.y = r_windowY.GetInteger();
			parms.width = r_windowWidth.GetInteger();
			parms.height = r_windowHeight.GetInteger();
			parms.fullScreenMonitor = r_fullscreen.GetInteger();
			parms.refreshRate = 0;
		} else {
			kuList<vidMode_t> modeList;
			// r_fullscreen counts monitors from 1 and the display index from 0: r_fullscreen 2
			// asks for display 1.
			if (!R_GetModeListForDisplay(r_fullscreen.GetInteger() - 1, modeList)) {
				common->Printf("r_fullscreen reset from %i to 1 because mode list failed.", r_fullscreen.GetInteger());
				r_fullscreen.SetInteger(1);
				// The result is not tested here, because the check for an empty list below catches
				// a second failure.
				R_GetModeListForDisplay(0, modeList);
			}
			if (modeList.Num() < 1) {
				common->Printf("Going to safe mode because mode list failed.");
				// Skips the window layer for this attempt but still reaches the reset below, so
				// the next attempt starts from the safe settings.
				tryMode = false;
			} else {
				parms.x = 0;
				parms.y = 0;
				parms.fullScreenMonitor = r_fullscreen.GetInteger();
				// A negative mode takes size and refresh rate from the custom cvars and does not
				// index the list.
				if (r_vidMode.GetInteger() < 0) {
					parms.width = r_customWidth.GetInteger();
					parms.height = r_customHeight.GetInteger();
					parms.refreshRate = r_displayRefresh.GetInteger();
				} else {
					// A stored mode number can be too high for this monitor's list. With 12 modes
					// the valid numbers are 0 to 11, so 12 is reset to 0 before the list is
					// indexed.
					if (r_vidMode.GetInteger() >= modeList.Num()) {
						common->Printf("r_vidMode reset from %i to 0.\n", r_vidMode.GetInteger());
						r_vidMode.SetInteger(0);
					}
					const vidMode_t& mode = modeList[r_vidMode.GetInteger()];
					parms.width = mode.width;
					parms.height = mode.height;
					parms.refreshRate = mode.refreshRate;
				}
			}
		}
		if (tryMode) {
			parms.multisamples = r_multiSamples.GetInteger();
			parms.stereo = attempt == 0;
			const bool ok = fullInit ? GLimp_Init(parms) : GLimp_SetScreenParms(parms);
			if (ok) {
				CopyWindowConfig();
				return;
			}
		}
		// Leaves before the reset, since no further attempt would use it.
		if (attempt == 2) {
			break;
		}
		// The safe mode is the first mode of the first monitor, without multisampling.
		r_vidMode.SetInteger(0);
		r_fullscreen.SetInteger(1);
		r_displayRefresh.SetInteger(0);
		r_multiSamples.SetInteger(0);
	}
	common->FatalError("Unable to initialize OpenGL");
}

void R_AddVideoCommands() {
	cmdSystem->AddCommand("vid_restart", R_VidRestart_f, CMD_RENDERER, "restarts renderSystem");
	cmdSystem->AddCommand("listModes", R_ListModes_f, CMD_RENDERER, "lists all video modes");
	cmdSystem->AddCommand("gfxInfo", GfxInfo_f, CMD_RENDERER, "show graphics info");
	cmdSystem->AddCommand("sizeUp", R_SizeUp_f, CMD_RENDERER, "makes the rendered view larger");
	cmdSystem->AddCommand("sizeDown", R_SizeDown_f, CMD_RENDERER, "makes the rendered view smaller");
}

void R_RemoveVideoCommands() {
	// These names must match those registered in R_AddVideoCommands; a command added there needs
	// its name here too.
	for (const char* name : {"vid_restart", "listModes", "gfxInfo", "sizeUp", "sizeDown"}) {
		cmdSystem->RemoveCommand(name);
	}
}
