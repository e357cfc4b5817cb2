// The text of a map whose world is one floor brush, 1024 wide and 16 thick
// with its top at z = 0, under the given material.

#ifndef GAME_PHYSICS_TESTS_FLOORMAP_H
#define GAME_PHYSICS_TESTS_FLOORMAP_H

#include <string>

#include "kulib/Str.h"
#include "kulib/math/Vector.h"

inline std::string kuFloorMapText(const char* material) {
	std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n {\n  brushDef3\n  {\n";
	for (int axis = 0; axis < 3; axis++) {
		for (int sign : {1, -1}) {
			kuVec3 n(0, 0, 0);
			n[axis] = static_cast<float>(sign);
			const float hi[3] = {512, 512, 0};
			const float lo[3] = {-512, -512, -16};
			const float dist = sign > 0 ? hi[axis] : -lo[axis];
			map += va("   ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\" 0 0 0\n", n.x, n.y, n.z, -dist,
			          material);
		}
	}
	map += "  }\n }\n}\n";
	return map;
}

#endif
