#ifndef CLASSIC_GLOBALS_H
#define CLASSIC_GLOBALS_H

// All state of one classic instance, in one plain block, so that up to four
// instances run side by side: `g` points at the selected instance's block
// (VorkLib::SetPlayer) and is null when none is selected. Each module keeps
// its fields in its own section; a fresh block is cleared to zero and then
// given its starting values by InitGlobals.

#include "classic/ClassicDefs.h"
#include "classic/m_fixed.h"
#include "classic/z_zone.h"

class kuFile;
struct patch_t;

const int NUM_DEFAULTS = 35;
const int NUM_CHAT_MACROS = 10;
const int NUMMUSIC = 68;
const int MAX_WADFILES = 20;
const int NUM_CONTROLLER_INPUTS = 18;
// The heads-up font: glyphs of the characters 33 .. 96.
const int HU_FONTSTART = 33;
const int HU_FONTSIZE = 64;

// One configurable default: an integer setting or, for the chat macros, a text setting.
struct default_t {
	const char* name;
	int* location;              // integer setting, or null
	const char** textLocation;  // text setting, or null
	int defaultValue;
	const char* defaultText;
};

// One song: the lump-name stem and what the sound module keeps for it.
struct musicinfo_t {
	const char* name;
	int lumpNum;
	void* data;
	int handle;
};

// One entry of the controller input buffer.
struct controllerInput_t {
	int action;  // 0 axis, 1 or 2 button, 3 consumed
	int value;
	int control;
};

struct Globals {
	// Fills a block that was just cleared; called only by VorkLib::InitGlobals with `g` set.
	void InitGlobals();

	// --- zone memory
	memzone_t* mainZone;

	// --- start-up, main loop, events, wipes
	event_t events[MAXEVENTS];
	int eventHead;  // next slot to write
	int eventTail;  // next slot to read
	int wipeGameState;
	int wipeActive;
	int wipeDone;
	int wipeStartTime;
	int oldGameState;
	int gameMode;
	int gameMission;

	// --- system layer
	int currentTime;  // tics
	int argCount;
	char** argValues;
	uint32_t rgbPalette[256];  // red << 24 | green << 16 | blue << 8 | 255
	int usegamma;              // gamma row 0 .. 4
	int heapSizeMB;
	ticcmd_t baseTiccmd;
	default_t defaults[NUM_DEFAULTS];
	int numDefaults;
	char defaultsFile[260];  // recorded, never opened
	controllerInput_t controllerInput[NUM_CONTROLLER_INPUTS];

	// --- configurable settings (filled from the defaults)
	int mouseSensitivity;
	int showMessages;
	int key_right, key_left, key_up, key_down;
	int key_strafeleft, key_straferight;
	int key_fire, key_use, key_strafe, key_speed;
	int usemouse;
	int mousebfire, mousebstrafe, mousebforward;
	int usejoystick;
	int joybfire, joybstrafe, joybuse, joybspeed;
	int screenblocks;
	int detailLevel;
	int numChannels;
	const char* chatMacros[NUM_CHAT_MACROS];

	// --- data files
	kuFile* wadFiles[MAX_WADFILES];  // this instance's open data files
	int numWadFiles;

	// --- random numbers
	int prndIndex;  // gameplay (P_Random)
	int rndIndex;   // everything else (M_Random)

	// --- game flow and tic command building
	int gameState;
	int gameAction;
	int userGame;
	int netGame;
	int consolePlayer;
	int displayPlayer;
	int forwardMove[2];
	int sideMove[2];
	int angleTurn[3];

	// --- level set-up
	int precache;

	// --- menus
	int menuActive;

	// --- heads-up text
	patch_t* huFont[HU_FONTSIZE];

	// --- screens: 0 composed frame, 1 background, 2 and 3 wipe images, 4 status bar copy
	byte* screenPtrs[5];

	// --- view accessors of the engine seam
	angle32_t viewAngle;
	fixed16_t viewBaseX, viewBaseY;
	fixed16_t viewOffsetX, viewOffsetY;
	int viewOffsetLength;

	// --- sound
	musicinfo_t music[NUMMUSIC];
};

// The selected instance's block; null when none is selected.
extern Globals* g;

#endif
