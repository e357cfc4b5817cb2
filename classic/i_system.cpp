// Time, the tic command base, debug prints and the fatal error path.

#include "classic/i_system.h"

#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/d_net.h"
#include "classic/i_sound.h"
#include "classic/i_video.h"
#include "classic/m_misc.h"
#include "framework/CommonDialog.h"
#include "framework/GameSwitch.h"

namespace {

int entryDepth = 0;
bool errorReported = false;

}  // namespace

int I_GetTime() {
	return g->currentTime;
}

void I_SetTime(int time) {
	g->currentTime = time;
}

ticcmd_t* I_BaseTiccmd() {
	return &g->baseTiccmd;
}

int I_GetHeapSize() {
	return g->heapSizeMB * 1024 * 1024;
}

void I_Init() {
	I_InitSound();
}

void I_Quit() {
	D_QuitNetGame();
	I_ShutdownSound();
	I_ShutdownMusic();
	M_SaveDefaults();
	I_ShutdownGraphics();
}

void I_WaitVBL(int count) {}

void I_BeginRead() {}

void I_EndRead() {}

void I_Printf(const char* fmt, ...) {}

void I_PrintfE(const char* fmt, ...) {}

void I_Error(const char* fmt, ...) {
	char message[MAX_CLASSIC_ERROR];
	va_list args;
	va_start(args, fmt);
	vsnprintf(message, sizeof(message), fmt, args);
	va_end(args);
	throw kuClassicError(message);
}

bool I_EnterEntry(bool evenAfterError) {
	if (errorReported && !evenAfterError) {
		return false;
	}
	entryDepth++;
	return true;
}

bool I_LeaveEntry() {
	if (entryDepth > 0) {
		entryDepth--;
	}
	return entryDepth == 0;
}

void I_ReportError(const char* message) {
	errorReported = true;
	entryDepth++;
	try {
		VorkLib::Interface.QuitCurrentGame();
	} catch (const kuClassicError&) {
		// quitting after an error goes as far as it can; the shut-down frees the rest
	}
	entryDepth--;
	VorkLib::SetPlayer(-1);
	// the message texts end in a line feed or not; the console line always does
	const size_t length = strlen(message);
	kuLib::Printf("VORK Classic error: %s%s", message, length && message[length - 1] == '\n' ? "" : "\n");
	// the classic screen is gone: the player sees the message in a dialog over the main game
	if (kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr) {
		dialog->AddDynamicDialog(GDM_DISCONNECTED, nullptr, 0, nullptr, 0, false,
		                         va("VORK Classic error: %s", message));
	}
	gameSwitch->SwitchToGame(MAIN_GAME);
}

bool I_ErrorReported() {
	return errorReported;
}

void I_ClearError() {
	errorReported = false;
}
