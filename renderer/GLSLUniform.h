#ifndef RENDERER_GLSLUNIFORM_H
#define RENDERER_GLSLUNIFORM_H

// One uniform of a linked GPU program; a program keeps its list sorted by
// uniformIndex (kuSort_QuickUniforms).
struct glslUniformLocation_t {
	int parmIndex;     // render parameter
	int uniformIndex;  // location as the driver reports it
};

#endif
