#ifndef CLASSIC_I_VIDEO_H
#define CLASSIC_I_VIDEO_H

// The palette and the screen as the engine reads them. The engine reads the
// palette and screen 0 itself after each frame, so the drawing calls are empty.

#include "classic/ClassicDefs.h"

struct controller_t;

// 256 red, green, blue triplets through the gamma row of the instance into its 32-bit colours.
void I_SetPalette(const byte* palette);
// Copies screen 0 (960 x 600 bytes).
void I_ReadScreen(byte* dest);
void I_InitGraphics();
void I_ShutdownGraphics();
void I_StartFrame();
void I_UpdateNoBlit();
void I_FinishUpdate();
// Gathers controller input into events: key events at once, then one merged mouse and one merged joystick event.
void I_GetEvents(controller_t* controller);

#endif
