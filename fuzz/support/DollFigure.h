/*
 * One call puts every file on disk through the global fileSystem, which must therefore be running
 * first; the caller picks only where the figure goes, while the body's files keep the paths
 * AnimBodyFiles pairs with them.
 */
#ifndef FUZZ_SUPPORT_DOLLFIGURE_H
#define FUZZ_SUPPORT_DOLLFIGURE_H

// The figure targets' small body: the test body's mesh and animations, and a three-body figure over its
// skeleton declared as "fuzz_doll", written under the base path.

#include <cstring>

#include "framework/files/FileSystem.h"
#include "game/anim/tests/AnimTestSupport.h"

inline void KuFuzzWriteDollFigure(const char* figurePath) {
	// The waist and neck joints chain head to torso to pelvis by body name, so renaming a body
	// means changing its joints too; the neck's slanted axis has unit length, 0.36 + 0.64 = 1.
	static const char* const figure =
	    "articulatedFigure fuzz_doll {\n"
	    "\tbody \"pelvis\" { joint \"origin\" model box( ( -6, -6, -4 ), ( 6, 6, 4 ) ) origin joint( \"hips\" )\n"
	    "\t\tcontainedjoints \"origin hips\" }\n"
	    "\tbody \"torso\" { joint \"spine\" model cone( ( -4, -4, 0 ), ( 4, 4, 10 ), 6 ) origin joint( \"spine\" )\n"
	    "\t\tcontainedjoints \"spine\" }\n"
	    "\tbody \"head\" { joint \"head\" model bone( ( 0, 0, 0 ), ( 0, 0, 6 ), 3 ) origin joint( \"head\" )\n"
	    "\t\tcontainedjoints \"head Hand_L\" }\n"
	    "\tballAndSocketJoint \"waist\" { body1 \"torso\" body2 \"pelvis\" anchor joint( \"spine\" )\n"
	    "\t\tconelimit ( 0, 0, 1 ), 30, ( 0, 0, 1 ) }\n"
	    "\thinge \"neck\" { body1 \"head\" body2 \"torso\" anchor joint( \"head\" ) "
	    "axis ( 0.6, 0, 0.8 ) limit 0, 40, 0 }\n"
	    "}\n";
	for (const auto& [path, text] : AnimBodyFiles()) {
		fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath");
	}
	fileSystem->WriteFile(figurePath, figure, static_cast<int>(strlen(figure)), "fs_basepath");
}

#endif
