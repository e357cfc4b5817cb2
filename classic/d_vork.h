#ifndef CLASSIC_D_VORK_H
#define CLASSIC_D_VORK_H

// The classic main program, cut into steps the engine's frame drives: the two
// halves of start-up, the display, the wipe step, the event ring and the
// title loop. Least form until the main loop lands: start-up opens the zone,
// the screens, the defaults and the data files and enters the title state;
// the display only loads the palette of a new game state.

#include "classic/ClassicDefs.h"

// First half of start-up, run once when the instance is created.
void D_VorkMain();
// Second half, polled every frame until it returns true.
bool D_VorkMainPoll();
void D_RunFrame(bool full);
void D_Display();
void D_Wipe();
void D_StartTitle();
// Queues an event for the instance's next tic.
void D_PostEvent(const event_t* ev);
// Chooses the data files of the current variant.
void IdentifyVersion();
// Appends a name to the start-up file list unless the same string is listed; a 21st is a fatal error.
void D_AddFile(const char* name);
void D_SetExtraWadFile(const char* name);

#endif
