/*
 * Converts the palette and screen 0 into the forms the engine reads, and turns polled controller
 * input into classic events. Palette and screen both come from the current instance through g, so
 * the right instance must be selected before a call. Input takes the other direction: polled mouse
 * and joystick events are folded by MergeEvent into one event per device and handed to
 * D_PostEvent. The remaining graphics hooks are empty and only satisfy their callers.
 */
#include "classic/i_video.h"

#include <cstdlib>
#include <cstring>

#include "classic/Globals.h"
#include "classic/d_vork.h"
#include "classic/i_input.h"
#include "classic/tables.h"

void I_SetPalette(const byte* palette) {
	// A gamma setting outside the table falls back to row 0, so the row index stays within
	// gammatable.
	const int row = g->usegamma >= 0 && g->usegamma < NUM_GAMMA_ROWS ? g->usegamma : 0;
	const byte* gamma = gammatable[row];
	for (int i = 0; i < 256; i++, palette += 3) {
		// Red lands in the top byte, then green, then blue, with the lowest byte fixed at 255:
		// corrected values 1, 2, 3 give 0x010203FF. The casts come before the shifts because a
		// byte promotes to signed int, where 128 << 24 would not fit.
		g->rgbPalette[i] = (uint32_t)gamma[palette[0]] << 24 | (uint32_t)gamma[palette[1]] << 16 |
		                   (uint32_t)gamma[palette[2]] << 8 | 255u;
	}
}

// dest must have room for SCREENSIZE bytes. When screen 0 is not allocated, dest keeps its old
// contents and the caller gets no signal.
void I_ReadScreen(byte* dest) {
	if (g->screenPtrs[0]) {
		memcpy(dest, g->screenPtrs[0], SCREENSIZE);
	}
}

void I_InitGraphics() {}

void I_ShutdownGraphics() {}

void I_StartFrame() {}

void I_UpdateNoBlit() {}

void I_FinishUpdate() {}

// Keeps, per field, whichever value has the larger magnitude.
static void MergeEvent(event_t& into, const event_t& from) {
	// Magnitudes are compared but the signed value is stored, so -5 replaces 3. On a tie the value
	// already held stays, so 5 followed by -5 remains 5.
	if (abs(from.data1) > abs(into.data1)) {
		into.data1 = from.data1;
	}
	if (abs(from.data2) > abs(into.data2)) {
		into.data2 = from.data2;
	}
	if (abs(from.data3) > abs(into.data3)) {
		into.data3 = from.data3;
	}
}

void I_GetEvents(controller_t* controller) {
	// Both events start at zero and are posted at the end whatever was polled, so a call without
	// input still posts a mouse and a joystick event with zero data.
	event_t mouse = {evMouse, 0, 0, 0};
	event_t joystick = {evJoystick, 0, 0, 0};
	event_t ev;
	const int numMouse = I_PollMouseInputEvents(controller);
	for (int i = 0; i < numMouse; i++) {
		if (I_ReturnMouseInputEvent(i, &ev)) {
			// The target is picked by the event's own type, not by the device polled, so a
			// joystick event from the mouse poll still ends up in the joystick event.
			MergeEvent(ev.type == evJoystick ? joystick : mouse, ev);
		}
	}
	const int numJoystick = I_PollJoystickInputEvents(controller);
	for (int i = 0; i < numJoystick; i++) {
		if (!I_ReturnJoystickInputEvent(i, &ev)) {
			continue;
		}
		// Key presses and releases are posted one by one because merging would lose separate keys
		// and their order. They therefore reach D_PostEvent ahead of the two merged events.
		if (ev.type == evKeyDown || ev.type == evKeyUp) {
			D_PostEvent(&ev);
		} else {
			MergeEvent(ev.type == evJoystick ? joystick : mouse, ev);
		}
	}
	D_PostEvent(&mouse);
	D_PostEvent(&joystick);
}
