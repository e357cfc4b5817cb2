// Fixed-function state through the 64-bit state word and its cache.

#include <cstring>

#include "framework/Common.h"
#include "renderer/BackEnd.h"
#include "renderer/GLState.h"
#include "renderer/GuiProgram.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"

namespace {

// Both blend tables are indexed by a three-bit field of the state word. Index 0 means GL_ONE for
// the source and GL_ZERO for the destination, so a state word of 0 replaces the pixel without
// blending.
const GLenum srcBlend[8] = {GL_ONE,       GL_ZERO,
                            GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                            GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                            GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
const GLenum dstBlend[8] = {GL_ZERO,      GL_ONE,
                            GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                            GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                            GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
const GLenum depthFuncs[4] = {GL_LEQUAL, GL_ALWAYS, GL_GEQUAL, GL_EQUAL};
const GLenum stencilFuncs[8] = {GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_NEVER};
const GLenum stencilOps[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// glStencilFunc takes function, reference and mask together, so a change in one of these fields
// has to resend all three.
const uint64_t STENCIL_FUNC_FIELDS = GLST_STENCIL_FUNC_REF_BITS | GLST_STENCIL_FUNC_MASK_BITS | GLST_STENCIL_FUNC_BITS;

float Clamp01(float v) {
	return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace

// Sends OpenGL only the fields that differ from the cached word, then caches the new word. From a
// cached 0, asking for GLST_DEPTHMASK alone leaves one bit in diff, and glDepthMask(GL_FALSE) is
// the single call made. Code that changes this state directly must restore it or force the next
// call, or a needed change is skipped.
void GL_State(uint64_t stateBits, bool forceGlState) {
	// All ones marks every field as changed, for a forced call or with caching turned off.
	uint64_t diff = ~0ull;
	if (r_useStateCaching.GetBool() && !forceGlState) {
		if (stateBits == backEnd.glState.stateBits) {
			return;
		}
		diff = stateBits ^ backEnd.glState.stateBits;
	}

	if (diff & GLST_DEPTHFUNC_BITS) {
		qglDepthFunc(depthFuncs[(stateBits & GLST_DEPTHFUNC_BITS) >> 13]);
	}
	if (diff & (GLST_SRCBLEND_BITS | GLST_DSTBLEND_BITS)) {
		const GLenum src = srcBlend[stateBits & GLST_SRCBLEND_BITS];
		// The destination factor sits three bits up: a field value of 5 is stored as 40, and 40 >>
		// 3 picks GL_ONE_MINUS_SRC_ALPHA.
		const GLenum dst = dstBlend[(stateBits & GLST_DSTBLEND_BITS) >> 3];
		if (src == GL_ONE && dst == GL_ZERO) {
			qglDisable(GL_BLEND);
		} else {
			qglEnable(GL_BLEND);
			qglBlendFunc(src, dst);
		}
	}
	if (diff & GLST_DEPTHMASK) {
		// The mask bits are set to block writing, hence GL_FALSE for a set bit here and in the
		// colour mask below.
		qglDepthMask((stateBits & GLST_DEPTHMASK) ? GL_FALSE : GL_TRUE);
	}
	if (diff & (GLST_COLORMASK | GLST_ALPHAMASK)) {
		qglColorMask((stateBits & GLST_REDMASK) ? GL_FALSE : GL_TRUE, (stateBits & GLST_GREENMASK) ? GL_FALSE : GL_TRUE,
		             (stateBits & GLST_BLUEMASK) ? GL_FALSE : GL_TRUE,
		             (stateBits & GLST_ALPHAMASK) ? GL_FALSE : GL_TRUE);
	}
	if (diff & GLST_POLYMODE_LINE) {
		qglPolygonMode(GL_FRONT_AND_BACK, (stateBits & GLST_POLYMODE_LINE) ? GL_LINE : GL_FILL);
	}
	if (diff & GLST_POLYGON_OFFSET) {
		if (stateBits & GLST_POLYGON_OFFSET) {
			// The scale and bias are not in the state word; they are the ones GL_PolygonOffset
			// stored last.
			qglPolygonOffset(backEnd.glState.polygonOffsetScale, backEnd.glState.polygonOffsetBias);
			qglEnable(GL_POLYGON_OFFSET_FILL);
			qglEnable(GL_POLYGON_OFFSET_LINE);
		} else {
			qglDisable(GL_POLYGON_OFFSET_FILL);
			qglDisable(GL_POLYGON_OFFSET_LINE);
		}
	}
	if (diff & (GLST_STENCIL_FUNC_BITS | GLST_STENCIL_OP_BITS)) {
		// Zero in both fields means GL_ALWAYS with GL_KEEP throughout, which has no effect, so the
		// test can be off. A reference or mask alone does not turn it on.
		if (stateBits & (GLST_STENCIL_FUNC_BITS | GLST_STENCIL_OP_BITS)) {
			qglEnable(GL_STENCIL_TEST);
		} else {
			qglDisable(GL_STENCIL_TEST);
		}
	}
	if (diff & STENCIL_FUNC_FIELDS) {
		const GLuint ref = (GLuint)((stateBits & GLST_STENCIL_FUNC_REF_BITS) >> GLST_STENCIL_FUNC_REF_SHIFT);
		const GLuint mask = (GLuint)((stateBits & GLST_STENCIL_FUNC_MASK_BITS) >> GLST_STENCIL_FUNC_MASK_SHIFT);
		qglStencilFunc(stencilFuncs[(stateBits & GLST_STENCIL_FUNC_BITS) >> 36], (GLint)ref, mask);
	}
	if (diff & GLST_STENCIL_OP_BITS) {
		// Three-bit fields in the order glStencilOp wants: stencil fails, depth fails, both pass.
		qglStencilOp(stencilOps[(stateBits >> 39) & 7], stencilOps[(stateBits >> 42) & 7],
		             stencilOps[(stateBits >> 45) & 7]);
	}
	backEnd.glState.stateBits = stateBits;
}

uint64_t GL_GetCurrentState() {
	return backEnd.glState.stateBits;
}

uint64_t GL_GetCurrentStateMinusStencil() {
	return backEnd.glState.stateBits & ~(STENCIL_FUNC_FIELDS | GLST_STENCIL_OP_BITS);
}

void GL_SelectTexture(int unit) {
	if (backEnd.glState.currentTextureUnit == unit) {
		return;
	}
	// A unit out of range is refused with a warning and the earlier selection stays, so a
	// following bind goes to that one.
	if (unit < 0 || unit >= glConfig.maxTextureImageUnits) {
		common->Warning("GL_SelectTexture: unit = %i", unit);
		return;
	}
	renderLog.Printf("GL_SelectTexture( %i );\n", unit);
	// images bind to a named unit, so nothing reaches OpenGL here
	backEnd.glState.currentTextureUnit = unit;
}

void GL_Cull(int cullType) {
	if (backEnd.glState.cullType == cullType) {
		return;
	}
	if (cullType == CULL_TWO_SIDED) {
		qglDisable(GL_CULL_FACE);
	} else {
		// Culling is off only after CULL_TWO_SIDED; between the one-sided types just the culled
		// face changes.
		if (backEnd.glState.cullType == CULL_TWO_SIDED) {
			qglEnable(GL_CULL_FACE);
		}
		// A mirrored view reverses the winding of triangles on screen, so front and back trade
		// places.
		const bool mirror = backEnd.viewDef != nullptr && backEnd.viewDef->mirrored;
		if (cullType == CULL_BACK_SIDED) {
			qglCullFace(mirror ? GL_FRONT : GL_BACK);
		} else {
			qglCullFace(mirror ? GL_BACK : GL_FRONT);
		}
	}
	backEnd.glState.cullType = cullType;
}

void GL_Scissor(int x, int y, int w, int h) {
	qglScissor(x, y, w, h);
}

void GL_Viewport(int x, int y, int w, int h) {
	qglViewport(x, y, w, h);
}

// The values are kept even while the offset is off, because GL_State sends them when it turns the
// offset on. If it is on already, they must go out now, since an unchanged state bit would not
// resend them.
void GL_PolygonOffset(float scale, float bias) {
	backEnd.glState.polygonOffsetScale = scale;
	backEnd.glState.polygonOffsetBias = bias;
	if (backEnd.glState.stateBits & GLST_POLYGON_OFFSET) {
		qglPolygonOffset(scale, bias);
	}
}

void GL_DepthBoundsTest(float zmin, float zmax) {
	if (!glConfig.hasDepthBoundsTest || zmin > zmax) {
		return;
	}
	// Zero for both bounds is the request to turn the test off; an inverted range was ignored
	// above and leaves the test as it was.
	if (zmin == 0.0f && zmax == 0.0f) {
		qglDisable(GL_DEPTH_BOUNDS_TEST_EXT);
	} else {
		qglEnable(GL_DEPTH_BOUNDS_TEST_EXT);
		qglDepthBoundsEXT(zmin, zmax);
	}
}

void GL_Color(const float* color) {
	if (color == nullptr) {
		return;
	}
	GL_Color(color[0], color[1], color[2], color[3]);
}

void GL_Color(float r, float g, float b) {
	GL_Color(r, g, b, 1.0f);
}

void GL_Color(float r, float g, float b, float a) {
	// Each channel is clamped, so 1.5 becomes 1 and -0.2 becomes 0.
	const float parm[4] = {Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(a)};
	RB_SetParm(GUIPARM_COLOR, parm);
}

// glClear obeys the scissor box and the colour, depth and stencil write masks, so only what the
// current state lets through is cleared.
void GL_Clear(bool color, bool depth, bool stencil, uint8_t stencilValue, float r, float g, float b, float a) {
	GLbitfield bits = 0;
	if (color) {
		qglClearColor(r, g, b, a);
		bits |= GL_COLOR_BUFFER_BIT;
	}
	if (depth) {
		bits |= GL_DEPTH_BUFFER_BIT;
	}
	if (stencil) {
		qglClearStencil(stencilValue);
		bits |= GL_STENCIL_BUFFER_BIT;
	}
	qglClear(bits);
}

void GL_SetDefaultState() {
	renderLog.Printf("--- GL_SetDefaultState ---\n");
	qglClearDepth(1.0f);

	memset(&backEnd.glState, 0, sizeof(backEnd.glState));
	// The cached word was just zeroed and equals the argument; without forcing, GL_State would
	// return before sending anything.
	GL_State(0, true);

	qglCullFace(GL_FRONT_AND_BACK);
	qglEnable(GL_CULL_FACE);

	qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	qglBlendFunc(GL_ONE, GL_ZERO);
	qglDepthMask(GL_TRUE);
	// state 0 means less-or-equal: the cache would never correct a different function
	qglDepthFunc(GL_LEQUAL);
	qglDisable(GL_STENCIL_TEST);
	qglDisable(GL_POLYGON_OFFSET_FILL);
	qglDisable(GL_POLYGON_OFFSET_LINE);
	qglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

	qglEnable(GL_DEPTH_TEST);
	// Blending with factors one and zero writes the source unchanged, so this still agrees with
	// the cached word of 0.
	qglEnable(GL_BLEND);
	qglEnable(GL_SCISSOR_TEST);
	qglDrawBuffer(GL_BACK);
	qglReadBuffer(GL_BACK);

	if (r_useScissor.GetBool()) {
		qglScissor(0, 0, renderSystem->GetWidth(), renderSystem->GetHeight());
	}
	RB_UnbindProgram();
	RB_ZeroParms();
}

void GL_StartDepthPass(const kuScreenRect& rect) {}

void GL_FinishDepthPass() {}

// The depth pass functions above record nothing, so the answer is the cleared rectangle whatever
// was passed to them.
void GL_GetDepthPassRect(kuScreenRect& rect) {
	rect.Clear();
}
