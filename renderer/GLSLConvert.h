#ifndef RENDERER_GLSLCONVERT_H
#define RENDERER_GLSLCONVERT_H

// The two text steps a program source takes before it is compiled: dead-code
// stripping after preprocessing, and the token-wise translation into GLSL
// (1.50, or the embedded dialect for driver kinds 3 to 5). Pure text to text,
// no GL calls; bad input gives warnings and the best text that could be made,
// never a crash. GL-context thread only (they read console variables and glConfig).

#include "kulib/Str.h"

// One row of the attribute table: the semantic a structure member names and
// what it becomes in GLSL.
struct attribInfo_t {
	const char* type;
	const char* name;  // member name in the source
	const char* semantic;
	const char* glsl;  // GLSL name
	int bind;          // attribute location (vertex inputs only)
	int flags;         // AT_*
};

enum {
	AT_VS_IN = 2,
	AT_VS_OUT = 4,
	AT_PS_IN = 8,
	AT_PS_OUT = 16,
	AT_VS_OUT_RESERVED = 32,
	AT_PS_IN_RESERVED = 64,
	AT_PS_OUT_RESERVED = 128
};

extern const attribInfo_t attribsPC[];
extern const int numAttribsPC;

// Keeps only what main (and any uniform block) reaches; the source unchanged when it cannot be cut
// into declarations (a warning says why) or when r_skipStripDeadCode is set.
kuStr StripDeadCode(const char* in, const char* name);
// The GLSL text of one stage; appends the names of the collected float4 uniforms to uniformsOut,
// one a line, then one empty line.
kuStr ConvertCG2GLSL(const kuStr& in, const char* name, bool isVertexProgram, kuStr& uniformsOut);

#endif
