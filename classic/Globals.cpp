// A fresh instance's starting values.

#include "classic/Globals.h"

#include <cstring>

#include "classic/m_menu.h"
#include "framework/console/KeyInput.h"

namespace {

const char* const musicNames[NUMMUSIC] = {
    nullptr,  "e1m1",   "e1m2",   "e1m3",   "e1m4",   "e1m5",   "e1m6",   "e1m7",   "e1m8",   "e1m9",
    "e2m1",   "e2m2",   "e2m3",   "e2m4",   "e2m5",   "e2m6",   "e2m7",   "e2m8",   "e2m9",   "e3m1",
    "e3m2",   "e3m3",   "e3m4",   "e3m5",   "e3m6",   "e3m7",   "e3m8",   "e3m9",   "inter",  "intro",
    "bunny",  "victor", "introa", "runnin", "stalks", "countd", "betwee", "vork",   "the_da", "pindo",
    "ddtblu", "in_cit", "dead",   "stlks2", "theda2", "vork2",  "ddtbl2", "runni2", "dead2",  "stlks3",
    "quelby", "pindo2", "messag", "count2", "ddtbl3", "ampie",  "theda3", "morvek", "messg2", "quelb2",
    "tense",  "pindo3", "openin", "evil",   "ultima", "read_m", "dm2ttl", "dm2int",
};

}  // namespace

void Globals::InitGlobals() {
	// main loop: the first display starts with a wipe and loads the palette
	wipeGameState = GS_DEMOSCREEN;
	wipeActive = 0;
	wipeDone = 1;
	oldGameState = -1;
	gameMode = GM_INDETERMINED;
	gameMission = 0;
	demoSequence = -1;
	startskill = 2;
	startepisode = 1;
	startmap = 1;
	ticDup = 1;
	viewWidth = SCREENWIDTH;
	viewHeight = SCREENHEIGHT;
	visitCount = 1;
	// a homing missile turns about 16.9 degrees a step
	tracerTurn = 0xC000000;
	// the automap opens on a fresh level, following the player
	automapStopped = 1;
	automapLastMap = automapLastEpisode = -1;
	frameInitWidth = SCREENWIDTH;
	frameInitHeight = 504;
	scaleMtof = 13107;
	scaleFtom = FixedDiv(FRACUNIT, scaleMtof);
	followPlayer = 1;
	// every instance has its own menu pages
	M_BuildMenus();
	// the status bar sets the base palette on its first start
	statusStopped = 1;
	paletteIndex = -1;
	skyFlatNum = -1;
	// each instance animates its own copy of the state rows
	memcpy(states, tempStates, sizeof(states));

	// system layer
	heapSizeMB = 2;
	currentTime = 0;

	// level set-up
	precache = 1;
	// an empty thinker list until the first level, so a tic before it runs nothing
	thinkerCap.prev = thinkerCap.next = &thinkerCap;

	// tic loop and game flow: no network until start-up says otherwise; mouse and joystick movement limit
	netbuffer = &netcomm.data;
	maxPlayerMove = 50;
	for (int& node : nodeForPlayer) {
		node = 0;
	}

	// tic command building: walk and run, and the turn speeds
	forwardMove[0] = 25;
	forwardMove[1] = 50;
	sideMove[0] = 24;
	sideMove[1] = 40;
	angleTurn[0] = 640;
	angleTurn[1] = 1280;
	angleTurn[2] = 320;

	// the configurable defaults, in their fixed order
	const default_t table[NUM_DEFAULTS] = {
	    {"mouse_sensitivity", &mouseSensitivity, nullptr, 7, nullptr},
	    {"show_messages", &showMessages, nullptr, 1, nullptr},
	    {"key_right", &key_right, nullptr, K_RIGHTARROW, nullptr},
	    {"key_left", &key_left, nullptr, K_LEFTARROW, nullptr},
	    {"key_up", &key_up, nullptr, K_UPARROW, nullptr},
	    {"key_down", &key_down, nullptr, K_DOWNARROW, nullptr},
	    {"key_strafeleft", &key_strafeleft, nullptr, K_Z, nullptr},
	    {"key_straferight", &key_straferight, nullptr, K_C, nullptr},
	    {"key_fire", &key_fire, nullptr, K_RCTRL, nullptr},
	    {"key_use", &key_use, nullptr, K_D, nullptr},
	    {"key_strafe", &key_strafe, nullptr, K_RALT, nullptr},
	    {"key_speed", &key_speed, nullptr, K_RSHIFT, nullptr},
	    {"use_mouse", &usemouse, nullptr, 1, nullptr},
	    {"mouseb_fire", &mousebfire, nullptr, 0, nullptr},
	    {"mouseb_strafe", &mousebstrafe, nullptr, 1, nullptr},
	    {"mouseb_forward", &mousebforward, nullptr, 2, nullptr},
	    {"use_joystick", &usejoystick, nullptr, 0, nullptr},
	    {"joyb_fire", &joybfire, nullptr, 0, nullptr},
	    {"joyb_strafe", &joybstrafe, nullptr, 1, nullptr},
	    {"joyb_use", &joybuse, nullptr, 3, nullptr},
	    {"joyb_speed", &joybspeed, nullptr, 2, nullptr},
	    {"screenblocks", &screenblocks, nullptr, 10, nullptr},
	    {"detaillevel", &detailLevel, nullptr, 0, nullptr},
	    {"snd_channels", &numChannels, nullptr, 256, nullptr},
	    {"usegamma", &usegamma, nullptr, 0, nullptr},
	    {"chatmacro0", nullptr, &chatMacros[0], 0, "No"},
	    {"chatmacro1", nullptr, &chatMacros[1], 0, "I'm ready to kick butt!"},
	    {"chatmacro2", nullptr, &chatMacros[2], 0, "I'm OK."},
	    {"chatmacro3", nullptr, &chatMacros[3], 0, "I'm not looking too good!"},
	    {"chatmacro4", nullptr, &chatMacros[4], 0, "Help!"},
	    {"chatmacro5", nullptr, &chatMacros[5], 0, "You suck!"},
	    {"chatmacro6", nullptr, &chatMacros[6], 0, "Next time, scumbag..."},
	    {"chatmacro7", nullptr, &chatMacros[7], 0, "Come here!"},
	    {"chatmacro8", nullptr, &chatMacros[8], 0, "I'll take care of it."},
	    {"chatmacro9", nullptr, &chatMacros[9], 0, "Yes"},
	};
	for (int i = 0; i < NUM_DEFAULTS; i++) {
		defaults[i] = table[i];
	}
	numDefaults = NUM_DEFAULTS;

	for (int i = 0; i < NUMMUSIC; i++) {
		music[i].name = musicNames[i];
	}
}
