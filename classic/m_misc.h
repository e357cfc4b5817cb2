#ifndef CLASSIC_M_MISC_H
#define CLASSIC_M_MISC_H

// Text drawing, whole-file reads and writes, and the configurable defaults.

#include "classic/ClassicDefs.h"

// Draws text on screen 0 in the heads-up font from x; returns the x after it. Characters outside the font
// advance 4 columns; drawing stops before a glyph that would end beyond column 960.
int M_DrawText(int x, int y, bool direct, const char* text);
// Writes under the save path, through a temporary file put in the name's place once complete; true when
// every byte was written. On false an older file of the name is left as it was.
bool M_WriteFile(const char* name, const void* data, int length);
// Reads a whole file into a new zone block (static, no owner); a missing or short file is a fatal error.
int M_ReadFile(const char* name, byte** buffer);
int M_WriteSaveGame();
int M_ReadSaveGame();
void M_SaveDefaults();
void M_ScreenShot();
// Gives every setting its default; no file is read.
void M_LoadDefaults();
[[noreturn]] void WritePCXfile();

#endif
