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
struct texture_t;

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
	int viewActiveState;
	int menuActiveState;
	int helpScreensState;
	int fullScreen;
	int borderDrawCount;
	int noDrawers;
	int startskill;
	int startepisode;
	int startmap;
	int autoStart;
	int respawnParm;
	int fastParm;
	int devParm;
	int noMonsters;
	int deathmatch;
	char demoFileName[260];  // "-playdemo" / "-timedemo" data file, listed by pointer
	// title loop
	int demoSequence;
	int pageTic;
	const char* pageName;
	int advanceDemo;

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
	int paused;
	int gameTic;
	int gameSkill;
	int gameEpisode;
	int gameMap;
	int viewActive;
	int automapActive;
	char defDemoName[64];  // demo waiting to be played
	int netGame;
	int consolePlayer;
	int displayPlayer;
	int forwardMove[2];
	int sideMove[2];
	int angleTurn[3];

	// --- level set-up
	int precache;

	// --- tic loop
	int ticDup;
	int lastUpdateTime;
	int lastEnterTic;

	// --- menus
	int menuActive;
	int inHelpScreens;

	// --- heads-up text
	patch_t* huFont[HU_FONTSIZE];

	// --- screens: 0 composed frame, 1 background, 2 and 3 wipe images, 4 status bar copy
	byte* screenPtrs[5];
	int32_t dirtyBox[4];  // design or screen coordinates; grown, never read

	// --- screen wipe
	int* meltOffsets;
	int wipeRunning;
	byte* wipeStartImage;
	byte* wipeEndImage;
	byte* wipeScreen;

	// --- renderer view size
	int viewWidth;   // columns of the 3D view
	int viewHeight;  // rows of the 3D view
	int setSizeNeeded;

	// --- textures, flats, sprite lumps, colour maps
	int textureCount;
	texture_t** textureDefs;
	int16_t** textureColumnLump;
	uint16_t** textureColumnOffset;
	int* textureWidthMask;
	fixed16_t* textureHeight;
	byte** textureComposite;
	int* textureCompositeSize;
	int* textureTranslation;
	int firstFlatLump;
	int lastFlatLump;
	int flatCount;
	int* flatTranslation;
	int firstSpriteLump;
	int lastSpriteLump;
	int spriteLumpCount;
	fixed16_t* spriteWidth;
	fixed16_t* spriteLeftOffset;
	fixed16_t* spriteTopOffset;
	byte* colormapTable;

	// --- view accessors of the engine seam
	angle32_t viewAngle;
	fixed16_t viewBaseX, viewBaseY;
	fixed16_t viewOffsetX, viewOffsetY;
	int viewOffsetLength;

	// --- sound
	musicinfo_t music[NUMMUSIC];
	musicinfo_t* musicPlaying;
};

// The selected instance's block; null when none is selected.
extern Globals* g;

#endif
