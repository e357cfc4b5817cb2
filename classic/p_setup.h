#ifndef CLASSIC_P_SETUP_H
#define CLASSIC_P_SETUP_H

// Level set-up: reads a map's ten lumps into the instance's map model, links it by pointers, groups lines
// by sector and spawns the things. Every count, index and offset in the lumps is checked before use: a bad
// map ends in a classic error (I_Error), never in a read outside a lump or through a missing pointer.

// Once at start-up: the tables level set-up relies on.
void P_Init();
// Loads and starts a level. The player mask and skill are not used here (skill acts through spawning).
void P_SetupLevel(int episode, int map, int playerMask, int skill);

// The map's marker name: "mapNN" in the second game, "ExMy" otherwise.
void P_MapMarkerName(int episode, int map, char name[9]);

// The loaders, each over one lump; in the order P_SetupLevel runs them.
void P_LoadBlockMap(int lump);
void P_LoadVertexes(int lump);
void P_LoadSectors(int lump);
void P_LoadSideDefs(int lump);
void P_LoadLineDefs(int lump);
void P_LoadSubsectors(int lump);
void P_LoadNodes(int lump);
void P_LoadSegs(int lump);
void P_LoadReject(int lump);
void P_GroupLines();
void P_LoadThings(int lump);

#endif
