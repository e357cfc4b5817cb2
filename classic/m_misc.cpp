/*
 * Draws heads-up text, moves whole files between memory and disk, and resets the settings to their
 * defaults. The font, the settings table and the command line come from the selected instance
 * through g, so one must be selected before text is drawn or defaults are loaded. Writing reports
 * failure through its result, while reading goes to I_Error and gives the caller a zone block to
 * release.
 */
#include "classic/m_misc.h"

#include <cctype>
#include <cstdio>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/m_argv.h"
#include "classic/v_video.h"
#include "classic/z_zone.h"
#include "framework/files/FileSystem.h"

// The defaults file an instance records when none is named.
static const char* const DEFAULT_DEFAULTS_FILE = "classic.cfg";

int M_DrawText(int x, int y, bool direct, const char* text) {
	for (; *text; text++) {
		// The cast keeps bytes above 127 from reaching toupper as negative values, which it does
		// not accept.
		const int c = toupper((unsigned char)*text) - HU_FONTSTART;
		const patch_t* glyph = c >= 0 && c < HU_FONTSIZE ? g->huFont[c] : nullptr;
		if (!glyph) {
			x += 4;
			continue;
		}
		const int width = LittleShort(glyph->width);
		if (x + width > SCREENWIDTH) {
			break;
		}
		if (direct) {
			V_DrawPatchDirect(x, y, 0, glyph);
		} else {
			V_DrawPatch(x, y, 0, glyph);
		}
		x += width;
	}
	return x;
}

bool M_WriteFile(const char* name, const void* data, int length) {
	// written beside the old file and put in its place only when complete, so a failed write leaves it
	char temporary[300];
	// The suffix and the final zero must fit too, so a name of 296 characters or more is refused
	// before anything is opened.
	if (snprintf(temporary, sizeof(temporary), "%s.tmp", name) >= (int)sizeof(temporary)) {
		return false;
	}
	kuFile* f = fileSystem->OpenFileWrite(temporary, "fs_savepath");
	if (!f) {
		return false;
	}
	// unbuffered, so a full disk shows in the count instead of at the close
	f->ForceFlush();
	const int written = length > 0 ? f->Write(data, length) : 0;
	fileSystem->CloseFile(f);
	// A zero or negative length counts as a complete write of nothing and still puts an empty file
	// in place.
	if (written != (length > 0 ? length : 0)) {
		fileSystem->RemoveFile(temporary);
		return false;
	}
	if (!fileSystem->RenameFile(temporary, name, "fs_savepath")) {
		fileSystem->RemoveFile(temporary);
		return false;
	}
	return true;
}

int M_ReadFile(const char* name, byte** buffer) {
	kuFile* f = fileSystem->OpenFileRead(name, true, nullptr);
	if (!f) {
		I_Error("Couldn't read file %s", name);
	}
	const int length = f->Length();
	byte* block = nullptr;
	// Whatever is thrown between opening and closing passes through the handler, so the file is
	// closed on that path as well. The caller's pointer is set only after a full read.
	try {
		block = (byte*)Z_Malloc(length, ZTAG_STATIC, nullptr);
		if (f->Read(block, length) != length) {
			I_Error("Couldn't read file %s", name);
		}
	} catch (...) {
		fileSystem->CloseFile(f);
		throw;
	}
	fileSystem->CloseFile(f);
	*buffer = block;
	return length;
}

int M_WriteSaveGame() {
	return 0;
}

int M_ReadSaveGame() {
	return 0;
}

void M_SaveDefaults() {}

void M_ScreenShot() {}

void M_LoadDefaults() {
	g->numDefaults = NUM_DEFAULTS;
	for (int i = 0; i < g->numDefaults; i++) {
		const default_t& d = g->defaults[i];
		if (d.location) {
			*d.location = d.defaultValue;
		}
		if (d.textLocation) {
			*d.textLocation = d.defaultText;
		}
	}
	const int i = M_CheckParm("-config");
	// The parameter must be followed by another argument: with three arguments, "-config" at index
	// 1 uses argument 2, but at index 2 it is ignored and the built-in name is taken.
	if (i && i < g->argCount - 1) {
		snprintf(g->defaultsFile, sizeof(g->defaultsFile), "%s", g->argValues[i + 1]);
		I_Printf("\tdefault file: %s\n", g->defaultsFile);
	} else {
		snprintf(g->defaultsFile, sizeof(g->defaultsFile), "%s", DEFAULT_DEFAULTS_FILE);
	}
}

void WritePCXfile() {
	I_Error("depreciated");
}
