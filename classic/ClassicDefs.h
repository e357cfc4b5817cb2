#ifndef CLASSIC_CLASSICDEFS_H
#define CLASSIC_CLASSICDEFS_H

// Types and limits every classic module shares.

#include <cstdint>

typedef uint8_t byte;

const int SCREENWIDTH = 960;
const int SCREENHEIGHT = 600;
const int SCREENSIZE = SCREENWIDTH * SCREENHEIGHT;

// Instances (and players) one process holds.
const int MAXPLAYERS = 4;

// A classic input event. Key codes are engine key numbers after the remap.
enum eventKind_t { evKeyDown = 0, evKeyUp = 1, evMouse = 2, evJoystick = 3 };

struct event_t {
	int32_t type;
	int32_t data1;  // key code, or mouse / joystick buttons
	int32_t data2;  // x motion or axis
	int32_t data3;  // y motion or axis
};

const int MAXEVENTS = 64;

// One player's input for one tic; 8 bytes, the same in packets and demos.
struct ticcmd_t {
	int8_t forwardMove;
	int8_t sideMove;
	int16_t angleTurn;
	int16_t consistency;
	uint8_t buttons;
	uint8_t buttons2;
};
static_assert(sizeof(ticcmd_t) == 8, "tic commands are 8 bytes");

// Game states.
enum gamestate_t { GS_LEVEL = 0, GS_INTERMISSION = 1, GS_FINALE = 2, GS_DEMOSCREEN = 3 };

// Game modes; 4 until start-up identifies the data files.
enum gamemode_t { GM_SHAREWARE = 0, GM_REGISTERED = 1, GM_COMMERCIAL = 2, GM_RETAIL = 3, GM_INDETERMINED = 4 };

#endif
