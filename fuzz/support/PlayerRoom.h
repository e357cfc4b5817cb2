#ifndef FUZZ_SUPPORT_PLAYERROOM_H
#define FUZZ_SUPPORT_PLAYERROOM_H

// What the player targets' games are made of: the player's script object, and
// a room closed by walls as map brushes for the real collision world.

#include <cstdio>
#include <string>

#include "fuzz/support/OneRoomGame.h"

// The main script and the opening of the player's script object "player_fuzz",
// up to its init(); a target adds what else it needs and closes it.
#define KU_FUZZ_PLAYER_SCRIPT_OPENING                                                                           \
	KU_FUZZ_MAIN_SCRIPT                                                                                         \
	"object player_fuzz {\n"                                                                                    \
	"\tboolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;\n"             \
	"\tboolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;\n" \
	"\tboolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING;\n"             \
	"\tboolean AI_RUN; boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT;\n"        \
	"\tboolean AI_TURN_RIGHT;\n\tvoid init();\n"

// The materials of the walls: the trace model's and "textures/fuzz/wall", both solid.
#define KU_FUZZ_WALL_MATERIALS "_tracemodel { collision }\ntextures/fuzz/wall { }\n"

// An axis-aligned brush of the map format.
inline std::string KuFuzzBrush(float x0, float y0, float z0, float x1, float y1, float z1,
                               const char* material = "textures/fuzz/wall") {
	char text[1024];
	snprintf(text, sizeof(text),
	         " {\n  brushDef3\n  {\n"
	         "   ( 1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( -1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 -1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 0 1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "   ( 0 0 -1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n"
	         "  }\n }\n",
	         -x1, material, x0, material, -y1, material, y0, material, -z1, material, z0, material);
	return text;
}

// A map's opening up to the worldspawn's brushes: its floor, ceiling and four walls, each wall thick,
// closing the cube of half size r.
inline std::string KuFuzzWalledRoomMap(float r, float wall) {
	const float w = wall;
	std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	map += KuFuzzBrush(-r - w, -r - w, -r - w, r + w, r + w, -r);
	map += KuFuzzBrush(-r - w, -r - w, r, r + w, r + w, r + w);
	map += KuFuzzBrush(-r - w, -r - w, -r, -r, r + w, r);
	map += KuFuzzBrush(r, -r - w, -r, r + w, r + w, r);
	map += KuFuzzBrush(-r, -r - w, -r, r, -r, r);
	map += KuFuzzBrush(-r, r, -r, r, r + w, r);
	return map;
}

#endif
