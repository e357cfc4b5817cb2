#ifndef CLASSIC_D_VORK_H
#define CLASSIC_D_VORK_H

// The classic main program, cut into steps the engine's frame drives: the two
// halves of start-up, the display, the wipe step, the event ring and the
// title loop. There is no loop of its own.

#include "classic/ClassicDefs.h"

// First half of start-up, run once when the instance is created.
void D_VorkMain();
// Second half, polled every frame until it returns true.
bool D_VorkMainPoll();
// With full: sounds, drawing (unless noDrawers) and the mixed sound; without: only the drawing.
void D_RunFrame(bool full);
void D_Display();
// The first palette of "PLAYPAL" through the gamma row; a lump shorter than one palette is fatal.
void D_LoadPalette();
// One step of a running wipe; at most one per tic.
void D_Wipe();
void D_VorkLoop();
void FindResponseFile();

// Queues an event for the instance's next tic. A full ring (63 unread) drops the new event.
void D_PostEvent(const event_t* ev);
// Offers each queued event to the menus, then to the game.
void D_ProcessEvents();

// The title loop: pages and demos while no game is played.
void D_PageTicker();
void D_PageDrawer();
void D_AdvanceDemo();
void D_DoAdvanceDemo();
void D_StartTitle();

// Chooses the data files of the current variant.
void IdentifyVersion();
// Appends a name to the start-up file list unless the same string is listed; a 21st is a fatal error.
void D_AddFile(const char* name);
void D_SetExtraWadFile(const char* name);

#endif
