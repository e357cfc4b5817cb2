#ifndef CLASSIC_P_SAVEG_H
#define CLASSIC_P_SAVEG_H

// Saved games: a header, then raw images of the players, the changeable parts of the map and every thinker,
// pointers turned into numbers. The image is built at the save cursor (g->saveStart .. g->saveEnd), which
// the game flow points at its room before writing and at the file's bytes before reading.
//
// Writers check the room before every write: one that does not fit writes nothing and sets g->saveOverrun.
// Readers check every byte against the end and every number against what it indexes; a save that does not
// hold is the fatal classic error (I_Error), raised before anything it names is linked into the level.

#include "classic/ClassicDefs.h"

struct mobj_t;

const int SAVEGAME_VERSION = 111;
const int SAVEGAME_DESCRIPTION = 64;   // bytes of the description field
const int SAVEGAME_VERSION_TEXT = 16;  // bytes of the version field
// The longest image: it is built in the background screen and the screens after it.
const int SAVEGAMESIZE = 0xC0000;
// The loader keeps the links of this many map objects; a save of more is refused on both sides.
const int SAVEGAME_MAX_OBJECTS = 1024;
const byte SAVEGAME_END_MARKER = 0x1D;

// Thinker classes in the file.
enum thinkerclass_t {
	tc_end = 0,
	tc_mobj = 1,
	tc_ceiling = 2,
	tc_door = 3,
	tc_floor = 4,
	tc_plat = 5,
	tc_flash = 6,
	tc_strobe = 7,
	tc_glow = 8,
	tc_endspecials = 9,  // ends the stand-alone stream of special records
	tc_flicker = 10,
};

// The save folder under the save path of the game being played with this variant row: "VORK" for the first
// game, "VORK2" for the second game itself (row 1), "VORK2_TVANE" for its other variants.
const char* P_SaveGameFolder(int variant);
// "<folder>/vorksav<slot>.dsg".
void P_SaveGameName(int variant, int slot, char* dest, int size);
// "version 111": the text of the version field.
void P_SaveGameVersionText(char dest[SAVEGAME_VERSION_TEXT]);

// --- the cursor

// Points the cursor at length bytes from start (room to write, or the bytes read).
void P_SetSaveBuffer(byte* start, int length);
// Bytes from the start to the cursor.
int P_SaveLength();
void P_SaveBytes(const void* data, int length);
void P_SaveByte(int value);
// Zero bytes up to the next multiple of 4 from the start.
void P_SaveAlign();
// Reading past the end is the fatal "Bad savegame" error naming what was being read.
void P_LoadBytes(void* data, int length, const char* what);
int P_LoadByte(const char* what);
void P_LoadAlign(const char* what);

// --- the parts, at the cursor

void P_ArchivePlayers();
void P_UnArchivePlayers();
void P_ArchiveWorld();
void P_UnArchiveWorld();
// Refused (g->saveOverrun) for a level of more than SAVEGAME_MAX_OBJECTS map objects.
void P_ArchiveThinkers();
void P_UnArchiveThinkers();
// The older stand-alone stream of special records (classes 2 to 8, ended by class 9, no fire flickers);
// nothing calls them.
void P_ArchiveSpecials();
void P_UnArchiveSpecials();

// 1-based position of the map object among the map-object thinkers in list order; 0 for none or not found.
int GetMOIndex(const mobj_t* mobj);
// The map object of a number; null for 0 or a number past the last.
mobj_t* GetMO(int index);

// Map-object count of the current level's thinker list.
int P_CountMapObjects();

#endif
