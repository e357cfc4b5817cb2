#ifndef CLASSIC_I_INPUT_H
#define CLASSIC_I_INPUT_H

// Controller input of the instance's 18-entry buffer, and the controller
// cheat tracker. Keys arrive from the engine, so the pollers report nothing.

#include "classic/ClassicDefs.h"

// The platform's controller state; nothing of it is read here.
struct controller_t;

void I_InitInput();
void I_ShutdownInput();
int I_PollMouseInputEvents(controller_t* controller);
int I_PollJoystickInputEvents(controller_t* controller);
// Entry i as a mouse event; false when the entry is not an axis.
bool I_ReturnMouseInputEvent(int i, event_t* ev);
// Entry i as a joystick, mouse or key event; false for a consumed or unknown entry.
bool I_ReturnJoystickInputEvent(int i, event_t* ev);
// Marks every entry consumed.
void I_EndJoystickInputEvents();

// Controller cheats: four codes received while tracking are matched against the cheat table.
void BeginTrackingCheat();
void EndTrackingCheat();
void CheckCheat(int code);

#endif
