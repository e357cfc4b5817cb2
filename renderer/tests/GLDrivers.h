#ifndef RENDERER_TESTS_GLDRIVERS_H
#define RENDERER_TESTS_GLDRIVERS_H

// The software rasteriser's libraries loaded once and kept for the life of the
// process, so the renderer's restarts between tests do not unload them and the
// leak checker can still name them at exit.

#include <dlfcn.h>

inline void kuPinGLDrivers() {
	for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "libgallium_dri.so", "swrast_dri.so",
	                        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
		dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
	}
}

#endif
