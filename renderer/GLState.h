#ifndef RENDERER_GLSTATE_H
#define RENDERER_GLSTATE_H

// The back end's fixed-function OpenGL state as one 64-bit word of state bits,
// applied by GL_State, which issues only the calls whose fields changed since
// the word last applied; and the small cache of other bindings kept beside it.
// The same word is the render state of material stages, draw surfaces and 2D
// drawing. Thread that owns the context. The cache is good from one
// GL_SetDefaultState to the next OpenGL call made outside these functions.

#include <cstdint>

class kuScreenRect;

// Bits 0-2: source blend factor.
const uint64_t GLST_SRCBLEND_ONE = 0 << 0;
const uint64_t GLST_SRCBLEND_ZERO = 1 << 0;
const uint64_t GLST_SRCBLEND_DST_COLOR = 2 << 0;
const uint64_t GLST_SRCBLEND_ONE_MINUS_DST_COLOR = 3 << 0;
const uint64_t GLST_SRCBLEND_SRC_ALPHA = 4 << 0;
const uint64_t GLST_SRCBLEND_ONE_MINUS_SRC_ALPHA = 5 << 0;
const uint64_t GLST_SRCBLEND_DST_ALPHA = 6 << 0;
const uint64_t GLST_SRCBLEND_ONE_MINUS_DST_ALPHA = 7 << 0;
const uint64_t GLST_SRCBLEND_BITS = 7 << 0;

// Bits 3-5: destination blend factor.
const uint64_t GLST_DSTBLEND_ZERO = 0 << 3;
const uint64_t GLST_DSTBLEND_ONE = 1 << 3;
const uint64_t GLST_DSTBLEND_SRC_COLOR = 2 << 3;
const uint64_t GLST_DSTBLEND_ONE_MINUS_SRC_COLOR = 3 << 3;
const uint64_t GLST_DSTBLEND_SRC_ALPHA = 4 << 3;
const uint64_t GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA = 5 << 3;
const uint64_t GLST_DSTBLEND_DST_ALPHA = 6 << 3;
const uint64_t GLST_DSTBLEND_ONE_MINUS_DST_ALPHA = 7 << 3;
const uint64_t GLST_DSTBLEND_BITS = 7 << 3;

const uint64_t GLST_DEPTHMASK = 1 << 6;  // depth writes off
const uint64_t GLST_REDMASK = 1 << 7;    // the channel is not written
const uint64_t GLST_GREENMASK = 1 << 8;
const uint64_t GLST_BLUEMASK = 1 << 9;
const uint64_t GLST_ALPHAMASK = 1 << 10;
const uint64_t GLST_COLORMASK = GLST_REDMASK | GLST_GREENMASK | GLST_BLUEMASK;
const uint64_t GLST_POLYMODE_LINE = 1 << 11;
const uint64_t GLST_POLYGON_OFFSET = 1 << 12;

// Bits 13-14: depth function.
const uint64_t GLST_DEPTHFUNC_LESS = 0 << 13;  // less-or-equal
const uint64_t GLST_DEPTHFUNC_ALWAYS = 1 << 13;
const uint64_t GLST_DEPTHFUNC_GREATER = 2 << 13;  // greater-or-equal
const uint64_t GLST_DEPTHFUNC_EQUAL = 3 << 13;
const uint64_t GLST_DEPTHFUNC_BITS = 3 << 13;

// Bits 20-47: stencil reference, compare mask, function and the three operations.
const int GLST_STENCIL_FUNC_REF_SHIFT = 20;
const uint64_t GLST_STENCIL_FUNC_REF_BITS = 0xFFull << 20;
const int GLST_STENCIL_FUNC_MASK_SHIFT = 28;
const uint64_t GLST_STENCIL_FUNC_MASK_BITS = 0xFFull << 28;
#define GLST_STENCIL_MAKE_REF(x) (((uint64_t)(x) << GLST_STENCIL_FUNC_REF_SHIFT) & GLST_STENCIL_FUNC_REF_BITS)
#define GLST_STENCIL_MAKE_MASK(x) (((uint64_t)(x) << GLST_STENCIL_FUNC_MASK_SHIFT) & GLST_STENCIL_FUNC_MASK_BITS)
const uint64_t GLST_STENCIL_FUNC_ALWAYS = 0ull << 36;
const uint64_t GLST_STENCIL_FUNC_LESS = 1ull << 36;
const uint64_t GLST_STENCIL_FUNC_LEQUAL = 2ull << 36;
const uint64_t GLST_STENCIL_FUNC_GREATER = 3ull << 36;
const uint64_t GLST_STENCIL_FUNC_GEQUAL = 4ull << 36;
const uint64_t GLST_STENCIL_FUNC_EQUAL = 5ull << 36;
const uint64_t GLST_STENCIL_FUNC_NOTEQUAL = 6ull << 36;
const uint64_t GLST_STENCIL_FUNC_NEVER = 7ull << 36;
const uint64_t GLST_STENCIL_FUNC_BITS = 7ull << 36;
const uint64_t GLST_STENCIL_OP_FAIL_KEEP = 0ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_ZERO = 1ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_REPLACE = 2ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_INCR = 3ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_DECR = 4ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_INVERT = 5ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_INCR_WRAP = 6ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_DECR_WRAP = 7ull << 39;
const uint64_t GLST_STENCIL_OP_FAIL_BITS = 7ull << 39;
const uint64_t GLST_STENCIL_OP_ZFAIL_KEEP = 0ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_ZERO = 1ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_REPLACE = 2ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_INCR = 3ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_DECR = 4ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_INVERT = 5ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_INCR_WRAP = 6ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_DECR_WRAP = 7ull << 42;
const uint64_t GLST_STENCIL_OP_ZFAIL_BITS = 7ull << 42;
const uint64_t GLST_STENCIL_OP_PASS_KEEP = 0ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_ZERO = 1ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_REPLACE = 2ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_INCR = 3ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_DECR = 4ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_INVERT = 5ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_INCR_WRAP = 6ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_DECR_WRAP = 7ull << 45;
const uint64_t GLST_STENCIL_OP_PASS_BITS = 7ull << 45;
const uint64_t GLST_STENCIL_OP_BITS =
    GLST_STENCIL_OP_FAIL_BITS | GLST_STENCIL_OP_ZFAIL_BITS | GLST_STENCIL_OP_PASS_BITS;

// Not read by GL_State: in a surface's extra state, its bits replace the stages' own.
const uint64_t GLST_OVERRIDE = 1ull << 63;

const int MAX_MULTITEXTURE_UNITS = 8;

struct boundTexture_t {
	unsigned int texture2D;
	unsigned int textureCube;
};

struct glStateCache_t {
	boundTexture_t boundTextures[MAX_MULTITEXTURE_UNITS];  // consulted and kept by image binding
	int currentTextureUnit;
	int cullType;      // a material's cullKind_t; -1 makes the next GL_Cull apply
	int vertexLayout;  // 1 the draw-vertex layout, 0 none
	uint64_t currentVertexBuffer;
	uint64_t currentIndexBuffer;
	float polygonOffsetScale;
	float polygonOffsetBias;
	uint64_t stateBits;  // the word last applied
};

void GL_State(uint64_t stateBits, bool forceGlState = false);
uint64_t GL_GetCurrentState();
// The word with the stencil bits 20-47 cleared.
uint64_t GL_GetCurrentStateMinusStencil();
// Units outside the driver's range are refused with a warning.
void GL_SelectTexture(int unit);
// CULL_FRONT_SIDED, CULL_BACK_SIDED or CULL_TWO_SIDED of the materials.
void GL_Cull(int cullType);
void GL_Scissor(int x, int y, int w, int h);
void GL_Viewport(int x, int y, int w, int h);
inline void GL_Scissor(const kuScreenRect& rect);
inline void GL_Viewport(const kuScreenRect& rect);
// Takes effect now only while GLST_POLYGON_OFFSET is in force.
void GL_PolygonOffset(float scale, float bias);
// Both 0 turns the test off; zmin above zmax is ignored.
void GL_DepthBoundsTest(float zmin, float zmax);
// The colour render parameter, each component clamped to 0..1; null does nothing.
void GL_Color(const float* color);
void GL_Color(float r, float g, float b);
void GL_Color(float r, float g, float b, float a);
// One glClear, respecting the scissor in force.
void GL_Clear(bool color, bool depth, bool stencil, uint8_t stencilValue, float r, float g, float b, float a);
// OpenGL and the cache into the renderer's known state.
void GL_SetDefaultState();
void GL_StartDepthPass(const kuScreenRect& rect);
void GL_FinishDepthPass();
void GL_GetDepthPassRect(kuScreenRect& rect);

#include "renderer/ScreenRect.h"

inline void GL_Scissor(const kuScreenRect& rect) {
	GL_Scissor(rect.x1, rect.y1, rect.x2 - rect.x1 + 1, rect.y2 - rect.y1 + 1);
}
inline void GL_Viewport(const kuScreenRect& rect) {
	GL_Viewport(rect.x1, rect.y1, rect.x2 - rect.x1 + 1, rect.y2 - rect.y1 + 1);
}

#endif
