#ifndef CLASSIC_GLOBALS_H
#define CLASSIC_GLOBALS_H

// All state of one classic instance, in one plain block, so that up to four
// instances run side by side: `g` points at the selected instance's block
// (VorkLib::SetPlayer) and is null when none is selected. Each module keeps
// its fields in its own section; a fresh block is cleared to zero and then
// given its starting values by InitGlobals.

#include "classic/ClassicDefs.h"
#include "classic/am_map.h"
#include "classic/d_net.h"
#include "classic/d_player.h"
#include "classic/g_game.h"
#include "classic/hu_lib.h"
#include "classic/info.h"
#include "classic/m_fixed.h"
#include "classic/m_menu.h"
#include "classic/p_maputl.h"
#include "classic/p_mobj.h"
#include "classic/p_movers.h"
#include "classic/p_specials.h"
#include "classic/p_tick.h"
#include "classic/r_defs.h"
#include "classic/st_lib.h"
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
// Fixed limits of one rendered view.
const int MAXSEGS = 32;
const int MAXDRAWSEGS = 1280;
const int MAXVISPLANES = 384;
const int MAXOPENINGS = SCREENWIDTH * 64;
const int MAXVISSPRITES = 128;
// Spawn spots the boss brain remembers; further ones are ignored.
const int MAX_BRAIN_TARGETS = 32;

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

	// --- level set-up: the map model
	int precache;
	int vertexCount;
	vert_t* vertexArray;
	int segCount;
	seg_t* segArray;
	int sectorCount;
	sector_t* sectorArray;
	int subsecCount;
	subsec_t* subsecArray;
	int nodeCount;
	node_t* nodeArray;
	int lineCount;
	line_s* lineArray;
	int sideCount;
	sidedef_t* sideArray;
	int16_t* blockmapLump;     // the whole lump
	int16_t* blockmapOffsets;  // from its fifth word
	int blockmapLength;        // in 16-bit words
	int blockmapColumns;
	int blockmapRows;
	fixed16_t blockmapOriginX;
	fixed16_t blockmapOriginY;
	mobj_t** blockThingLinks;
	byte* rejectMatrix;
	mapthing_t deathmatchStarts[10];
	mapthing_t* deathmatchStartEnd;
	mapthing_t playerStarts[MAXPLAYERS];
	int itemRespawnHead;
	int itemRespawnTail;
	int bodyQueueSlot;
	int totalKills;
	int totalItems;
	int totalSecrets;
	int levelTime;

	// --- blockmap iteration and path traversal
	intercept_t intercepts[MAXINTERCEPTS];
	intercept_t* interceptEnd;
	divline_t trace;
	int earlyOut;
	fixed16_t openTop, openBottom, openRange, lowFloor;
	int visitCount;

	// --- thinkers, players and the simulation tic
	thinker_s thinkerCap;
	player_s players[MAXPLAYERS];
	int playerInGame[MAXPLAYERS];
	int onGround;
	int demoPlayback;

	// --- map objects: this instance's copy of the state table
	statedef_t states[NUMSTATES];
	// the item-respawn ring (head and tail are reset with the level), the monster-respawn switch, and what
	// aiming, attacks and the position check leave for the object code
	mapthing_t itemRespawnQueue[ITEMQUESIZE];
	int itemRespawnTimes[ITEMQUESIZE];
	int respawnMonsters;
	mobj_t* lineTarget;
	fixed16_t attackRange;
	line_s* ceilingLine;
	int skyFlatNum;

	// --- line of sight, the position check, sliding, aiming, shooting, use, explosions and sector changes
	fixed16_t sightZStart;
	fixed16_t topSlope, bottomSlope;  // shared by sight and aiming: a check and an aim must not interleave
	divline_t sightTrace;
	fixed16_t sightTargetX, sightTargetY;
	mobj_t* moveThing;
	int moveFlags;
	fixed16_t moveX, moveY;
	fixed16_t moveBox[4];
	fixed16_t moveFloorZ, moveCeilingZ, moveDropoffZ;
	int floatOk;
	line_s* crossedSpecials[8];
	int crossedSpecialCount;
	fixed16_t bestSlideFrac;
	line_s* bestSlideLine;
	mobj_t* slideThing;
	fixed16_t slideMoveX, slideMoveY;
	mobj_t* shootThing;
	fixed16_t shootZ;
	fixed16_t aimSlope;
	int lineDamage;
	mobj_t* useThing;
	mobj_t* bombSpot;
	mobj_t* bombSource;
	int bombDamage;
	int crushChange;
	int noFit;
	fixed16_t bulletSlope;

	// --- monsters: the noise being spread, the homing turn, the raiser's search and the boss brain's spots
	mobj_t* soundTarget;
	angle32_t tracerTurn;
	mobj_t* corpseHit;
	fixed16_t vileTryX, vileTryY;
	mobj_t* brainTargets[MAX_BRAIN_TARGETS];
	int brainTargetCount;
	int brainTargetNext;
	int brainSkipToggle;

	// --- renderer view point
	fixed16_t viewX, viewY, viewZ;

	// --- tic loop
	int ticDup;
	int lastUpdateTime;
	int lastEnterTic;

	// --- menus: the pages, their entries, the cursor and skull, the message box, the save slots and the
	// joystick and mouse pacing
	int menuActive;
	int inHelpScreens;
	menu_s mainMenu, quitMenu, episodeMenu, expansionMenu, skillMenu, optionsMenu, soundMenu, loadMenu;
	menu_s loadExpansionMenu, saveMenu;
	menuentry_s mainEntries[5], quitEntries[3], episodeEntries[4], expansionEntries[2], skillEntries[5];
	menuentry_s optionsEntries[7], soundEntries[4], loadEntries[6], loadExpansionEntries[2], saveEntries[6];
	menu_s* activeMenu;
	int16_t cursorItem;
	int16_t skullTimer;
	int16_t skullFrame;
	int messagePending;
	const char* messageText;
	int messageRestoreMenu;
	int messageNeedsAnswer;
	void (*messageCallback)(int key);
	char saveDescriptions[SAVE_SLOTS][SAVESTRINGSIZE];
	char saveFileNames[SAVE_SLOTS][260];
	int menuEpisode;  // 0-based
	int joyWaitUntil, mouseWaitUntil;
	int mouseAccumX, mouseRefX, mouseAccumY, mouseRefY;

	// --- heads-up text: font, message area, level title, chat line and its outgoing ring
	patch_t* huFont[HU_FONTSIZE];
	player_s* huPlayer;
	hu_stext_t huMessages;
	int32_t messageOn;
	int messageCounter;      // tics the message stays
	int messageNoOverwrite;  // the shown message may not be replaced by an ordinary one
	int messageForced;       // show the next message even with messages off
	hu_textline_t huTitle;
	hu_itext_t huChat;
	int32_t chatOn;
	hu_itext_t huInputs[MAXPLAYERS];  // one per player, never shown
	int32_t huAlwaysOff;
	char chatQueue[128];
	int chatHead, chatTail;
	char lastMessage[HU_MAXLINELENGTH + 1];
	int shiftDown, altDown;
	int selfTalkCount;
	int headsUpActive;
	int huLastAutomapActive;

	// --- status bar: its player, pictures, widgets, face and palette state (background in screen 4)
	player_s* statusPlayer;
	int fullRefreshPending;
	int paletteLump;
	int statusBarOn;
	int notDeathmatch;
	int armsShown;
	int fragsShown;
	int statusStopped;
	int paletteIndex;
	int facePriority, faceCountdown, faceIndex;
	int painOffset, painHealth;
	int attackHeldTimer;
	int healthLastTic;
	int weaponsLastSeen[NUMWEAPONS];
	int faceRandom;
	int keyIcons[3];
	int fragsCount;
	int statusReadyAmmo;  // ammunition of the ready weapon, or ST_NOAMMO
	patch_t* statusTallNum[10];
	patch_t* statusShortNum[10];
	patch_t* statusTallPercent;
	patch_t* statusMinus;
	patch_t* statusKeys[6];
	patch_t* statusArmsBackground;
	patch_t* statusArms[6][2];  // gray, yellow
	patch_t* statusFaceBackground;
	patch_t* statusBar;
	patch_t* statusFaces[42];
	st_number_t stReadyAmmo;
	st_percent_t stHealth;
	st_binicon_t stArmsBackground;
	st_multicon_t stWeapons[6];
	st_number_t stFrags;
	st_multicon_t stFace;
	st_percent_t stArmor;
	st_multicon_t stKeys[3];
	st_number_t stAmmo[4];
	st_number_t stMaxAmmo[4];

	// --- intermission: state, shown counts of each mode and its pictures
	int interState;  // 0 statistics, 1 next location, -1 leaving
	int skipRequested;
	struct wbstartstruct_t* interInput;
	int shownPlayer;
	int stateCountdown;
	int interClock;
	int pauseCountdown;
	int spStage, coopStage, dmStage;
	int shownKills[MAXPLAYERS], shownItems[MAXPLAYERS], shownSecrets[MAXPLAYERS], shownFrags[MAXPLAYERS];
	int shownTime, shownPar;
	int coopShowsFrags;
	int shownFragMatrix[MAXPLAYERS][MAXPLAYERS];
	int shownFragTotals[MAXPLAYERS];
	int pointerShown;
	patch_t** wiLevelNames;
	int wiLevelNameCount;
	patch_t* wiYouAreHere[2];
	patch_t* wiSplat[2];
	patch_t* wiNum[10];
	patch_t *wiMinus, *wiPercent, *wiFinished, *wiEntering, *wiKills, *wiItems, *wiSecret, *wiSpSecret, *wiFrags;
	patch_t *wiTime, *wiPar, *wiColon, *wiSucks, *wiKillers, *wiVictims, *wiTotal, *wiStar, *wiBStar;
	patch_t* wiPlayerPatches[MAXPLAYERS];

	// --- finale: text stage, end pictures and the cast call (sprite definitions are the renderer's)
	int finaleStage;  // 0 text, 1 end picture, 2 cast call
	int finaleCount;
	int castNum;
	int castTics;
	statedef_t* castState;
	int castDeath;
	int castFrames;
	int castOnMelee;
	int castPromptTic;
	int castAttacking;
	int endStage;

	// --- automap: the frame, scale and window, level bounds, steps, follow and grid, marks
	int automapStopped;
	int automapLastMap, automapLastEpisode;
	int frameInitWidth, frameInitHeight;
	int frameX, frameY, frameWidth, frameHeight;
	fixed16_t scaleMtof, scaleFtom, minScale, maxScale;
	fixed16_t windowX, windowY, windowX2, windowY2, windowWidth, windowHeight;
	fixed16_t savedWindow[4];  // width, height, x, y
	fixed16_t mapMinX, mapMinY, mapMaxX, mapMaxY, mapWidth, mapHeight;
	fixed16_t panStepX, panStepY, zoomStepMtof, zoomStepFtom;
	int followPlayer;
	fixed16_t followLastX, followLastY;
	player_s* automapPlayer;
	int gridShown;
	int bigMap;
	mpoint_t markPoints[AM_NUMMARKPOINTS];
	int nextMark;
	patch_t* markDigits[AM_NUMMARKPOINTS];
	char markMessage[20];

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
	int viewWidth;      // columns of the 3D view
	int viewHeight;     // rows of the 3D view
	int setSizeNeeded;  // a view size request waits
	int requestedViewSize;
	int requestedDetail;
	int viewScreenWidth;
	int viewLeft, viewTop;
	int lowDetailShift;
	int viewCenterX, viewCenterY;
	fixed16_t viewCenterXFrac, viewCenterYFrac;
	fixed16_t projectionScale;
	int16_t fullHeightClip[SCREENWIDTH];
	fixed16_t rowDistanceScale[SCREENHEIGHT];
	fixed16_t columnDistanceScale[SCREENWIDTH];
	fixed16_t weaponSpriteScale, weaponSpriteInvScale;
	int angleToColumn[4096];
	angle32_t columnToAngle[SCREENWIDTH + 1];
	angle32_t halfFieldAngle;
	byte* wallLightTable[16][48];
	byte* planeLightTable[16][128];
	byte* fixedLightRow[48];
	byte* fixedLightMap;
	int extraLightLevel;
	byte** currentWallLights;
	fixed16_t viewSin, viewCos;
	player_s* viewPlayer;
	int renderFrameCount;
	fixed16_t skyColumnMid;

	// --- 3D view rendering: limits, BSP walk and walls, planes, sprites and the drawers
	// clip ranges and draw segments
	cliprange_t solidClipRanges[MAXSEGS];
	cliprange_t* clipRangeEnd;
	drawseg_t drawSegs[MAXDRAWSEGS];
	drawseg_t* drawSegNext;
	int16_t minusOneClip[SCREENWIDTH];
	// the wall being drawn
	seg_t* curLine;
	sidedef_t* sideDef;
	line_s* lineDef;
	sector_t* frontSector;
	sector_t* backSector;
	angle32_t wallFirstAngle;  // the seg's first vertex, from the view point
	angle32_t wallNormalAngle;
	fixed16_t wallDistance;
	fixed16_t wallOffset;
	angle32_t wallCenterAngle;
	fixed16_t wallScale, wallScaleStep;
	fixed16_t worldTop, worldBottom, worldHigh, worldLow;
	int topTexture, bottomTexture, midTexture;  // 0: none
	fixed16_t topTextureMid, bottomTextureMid, midTextureMid;
	int segTextured, maskedTexture, markFloor, markCeiling;
	int16_t* maskedTextureCol;  // entry of the first column
	int wallFirstX;
	fixed16_t topFrac, topStep, bottomFrac, bottomStep;
	fixed16_t pixHigh, pixHighStep, pixLow, pixLowStep;
	// planes, per-column clips and the openings
	visplane_t visPlanes[MAXVISPLANES];
	visplane_t* visPlaneEnd;
	visplane_t* floorPlane;
	visplane_t* ceilingPlane;
	int16_t floorClip[SCREENWIDTH];
	int16_t ceilingClip[SCREENWIDTH];
	int16_t openings[MAXOPENINGS];
	int16_t* openingNext;
	int spanStart[SCREENHEIGHT];
	fixed16_t cachedHeight[SCREENHEIGHT];
	fixed16_t cachedDistance[SCREENHEIGHT];
	fixed16_t cachedXStep[SCREENHEIGHT];
	fixed16_t cachedYStep[SCREENHEIGHT];
	fixed16_t baseXScale, baseYScale;
	fixed16_t planeHeight;
	byte** planeZLight;
	const byte* planeSource;
	int skyTextureNum;
	// sprites
	spritedef_t* spriteDefs;
	int spriteDefCount;
	vissprite_t visSprites[MAXVISSPRITES];
	vissprite_t* visSpriteNext;
	vissprite_t overflowSprite;
	vissprite_t sortedSprites;  // head of the sorted ring
	byte** spriteLights;
	const int16_t* maskedFloorClip;
	const int16_t* maskedCeilingClip;
	fixed16_t spriteScale, spriteTopScreen;
	// column and span drawers
	const byte* columnColormap;
	const byte* columnSource;
	int columnX, columnTop, columnBottom;
	fixed16_t columnStep, columnTextureMid;
	const byte* columnTranslation;
	byte* rowStart[SCREENHEIGHT];
	int columnScreenX[SCREENWIDTH];
	int fuzzPos;
	byte* translationTables;
	colfunc_t colfunc, basecolfunc, fuzzcolfunc, transcolfunc;
	spanfunc_t spanfunc;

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

	// --- tic commands, the tic loop and network game, game flow and the sound front end (one group)
	// classic input state, kept by G_Responder for commands built without the engine's ring
	int gameKeyDown[256];
	int mouseButtons[3];
	int mouseX, mouseY;
	int joyButtons[4];
	int joyXMove, joyYMove;
	int sendPause, sendSave;
	int saveGameSlot;
	char saveDescription[SAVESTRINGSIZE];
	int maxPlayerMove;
	int turnHeld;
	int16_t consistency[MAXPLAYERS][BACKUPTICS];
	// network: the record a transport reads and fills, the command rings, node state and pacing
	netcomm_t netcomm;
	netpacket_t* netbuffer;
	ticcmd_t localCmds[BACKUPTICS];
	ticcmd_t netCmds[MAXPLAYERS][BACKUPTICS];
	int makeTic;
	int netTics[MAXNETNODES];
	int nodeInGame[MAXNETNODES];
	int remoteResend[MAXNETNODES];
	int resendTo[MAXNETNODES];
	int resendCount[MAXNETNODES];
	int nodeForPlayer[MAXPLAYERS];
	int gotInfo[MAXNETNODES];
	int skipTics;
	int reboundPacket;
	int reboundLength;
	netpacket_t reboundStore;
	int singleTics;
	int trt_lowtic;
	int trt_lowNode;
	int trt_counts;
	int waitStartTic;
	int frameOn;
	int frameSkip[4];
	int oldNetTics;
	char exitMessage[80];
	// game flow (respawnMonsters and skyFlatNum sit with the map objects, skyTextureNum with the planes)
	int netDemo;
	int singleDemo;
	int secretExit;
	int levelStartTic;
	int levelStartTime;
	wbstartstruct_t wminfo;
	mobj_t* bodyQueue[BODYQUEUESIZE];
	int newGameSkill, newGameEpisode, newGameMap;
	// sound front end
	struct channel_t* channels;
	int musicPaused;
	int musicLooping;

	// --- demos: the demo being played or recorded (demoPlayback, netDemo, noDrawers and singleTics sit with
	// their first users above)
	char demoName[264];  // file of a recording: the given name + ".lmp", under the save path
	uint8_t* demoBuffer;
	uint8_t* demoCursor;  // null while a recording has no header yet
	uint8_t* demoEnd;
	int demoRecording;
	int demoRandomIndex;  // the tics of this demo carry the random index (marked in its header)
	int timingDemo;
	int noBlit;

	// --- save games: the image being written or read (start, cursor, end of its room) and whether a load runs
	byte* saveStart;
	byte* saveCursor;
	byte* saveEnd;
	int saveOverrun;  // a write found no room: the image is incomplete and must not be written out
	int loadingGame;

	// --- moving sectors: the ceilings and lifts that can be stopped and restarted by tag (null: free entry);
	// cleared at level set-up, saved with the thinkers
	ceiling_t* activeCeilings[MAXCEILINGS];
	plat_t* activePlats[MAXPLATS];

	// --- line specials: animated pictures, switch pairs, pressed buttons, scrolling walls, level timer
	picanim_t picAnims[MAXANIMS];
	picanim_t* picAnimEnd;                // one past the last cycle
	int switchTextures[MAXSWITCHES * 2];  // the two pictures of each pair, then -1
	int switchCount;                      // pairs
	button_t buttonSlots[MAXBUTTONS];
	line_s* scrollingLines[MAXLINEANIMS];
	int16_t scrollingLineCount;
	int levelTimerOn;
	int levelTimeLeft;  // tics
};

// The selected instance's block; null when none is selected.
extern Globals* g;

#endif
