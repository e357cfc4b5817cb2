// Drawing one view: depth first, then every light's shadows and interactions,
// then the light-independent stages, then what reads the finished image.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/math/Math.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/ResolutionScale.h"
#include "renderer/images/Cinematic.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"
#include "sys/Threading.h"

// Turns a viewDef_t into GL calls. RB_DrawView stores the view in backEnd, RB_DrawViewInternal
// runs the passes over its surface and light lists, and RB_MotionBlur works on the result;
// RB_CopyRender and RB_PostProcess answer commands of their own. The passes share state in
// backEnd: currentSpace is the entity whose matrices are loaded, currentScissor the last rectangle
// set, and currentRenderCopied tells whether the screen copy has been taken. Opaque lighting tests
// for depth equal to the prefill and, with shadows, for stencil equal to 128, so the order of the
// passes and the values they clear to belong together.
kuCVar r_drawEyeColor("r_drawEyeColor", "0", CVAR_RENDERER | CVAR_BOOL,
                      "Draw a colored box, red = left eye, blue = right eye, grey = non-stereo");
// The sample count is 1 shifted left by this value, and values above 5 count as 5: 3 gives 8
// samples, 7 gives 32. At 0 the depth copy that the blur reads is not made either.
kuCVar r_motionBlur("r_motionBlur", "0", CVAR_RENDERER | CVAR_INTEGER | CVAR_ARCHIVE,
                    "1 - 5, log2 of the number of motion blur samples");
kuCVar r_skipShaderPasses("r_skipShaderPasses", "0", CVAR_RENDERER | CVAR_BOOL, "");
// Overrides the zFailShadow mark of a shadow surface, so volumes that ask for the other method are
// counted by depth pass too.
kuCVar r_forceZPassStencilShadows("r_forceZPassStencilShadows", "0", CVAR_RENDERER | CVAR_BOOL,
                                  "force Z-pass rendering for performance testing");
kuCVar r_useStencilShadowPreload("r_useStencilShadowPreload", "1", CVAR_RENDERER | CVAR_BOOL,
                                 "use stencil shadow preload algorithm instead of Z-fail");
// On by default, so surfaces with fast-path images are walked stage by stage like the others until
// this is set to 0. They are sorted to the front of a batch either way.
kuCVar r_skipInteractionFastPath("r_skipInteractionFastPath", "1", CVAR_RENDERER | CVAR_BOOL, "");
// Off, a light's stencil area is simply cleared to 128. On, RB_StencilSelectLight marks the pixels
// inside the light volume instead, except in mirrored views, which keep the clear.
kuCVar r_useLightStencilSelect("r_useLightStencilSelect", "0", CVAR_RENDERER | CVAR_BOOL, "use stencil select pass");

namespace {

// Sentinel that no entity has: the next surface reloads its matrices.
const viewEntity_t* const FORCE_RELOAD_SPACE = reinterpret_cast<const viewEntity_t*>(1);

void SetParm(renderParm_t rp, float x, float y, float z, float w) {
	const float v[4] = {x, y, z, w};
	renderProgManager.SetRenderParm(rp, v);
}

void SetParm(renderParm_t rp, const float v[4]) {
	renderProgManager.SetRenderParm(rp, v);
}

// The rectangle is relative to the viewport, whose corner is added for GL. Equal rectangles are
// skipped, so code that calls GL_Scissor itself has to store its rectangle in currentScissor, or a
// later call here may wrongly skip. With r_useScissor off the scissor set at the start of the view
// stays in force.
void SetScissor(const viewDef_t* view, const kuScreenRect& scissor) {
	if (!r_useScissor.GetBool() || backEnd.currentScissor.Equals(scissor)) {
		return;
	}
	GL_Scissor(view->viewportRect.x1 + scissor.x1, view->viewportRect.y1 + scissor.y1, scissor.GetWidth(),
	           scissor.GetHeight());
	backEnd.currentScissor = scissor;
}

// Entity space of an orthonormal model matrix (column order).
void GlobalPointToLocal(const float m[16], const kuVec3& in, float out[4], float w) {
	// The inverse of an orthonormal rotation is its transpose, so after taking off the origin in
	// m[12] to m[14] a dot product with each column is enough. With the origin at (10, 0, 0) and
	// the x axis pointing along +Y, the point (10, 5, 0) becomes (5, 0, 0). The w is passed
	// through: callers use 0 for the light origin and 1 for the view origin.
	const kuVec3 d(in.x - m[12], in.y - m[13], in.z - m[14]);
	for (int i = 0; i < 3; i++) {
		out[i] = d.x * m[i * 4 + 0] + d.y * m[i * 4 + 1] + d.z * m[i * 4 + 2];
	}
	out[3] = w;
}

// A plane goes from world to entity space through the model matrix itself, without an inverse: the
// normal is dotted with each axis and the distance picks up the plane's value at the entity's
// origin. The plane (1, 0, 0, -8) seen from an unrotated entity at x = 10 becomes (1, 0, 0, 2).
void GlobalPlaneToLocal(const float m[16], const float in[4], float out[4]) {
	for (int i = 0; i < 3; i++) {
		out[i] = in[0] * m[i * 4 + 0] + in[1] * m[i * 4 + 1] + in[2] * m[i * 4 + 2];
	}
	out[3] = in[3] + in[0] * m[12] + in[1] * m[13] + in[2] * m[14];
}

// Without registers every value is 1, so a colour reads as opaque white. The index is not looked
// at in that case.
float Register(const float* regs, int index) {
	return regs != nullptr ? regs[index] : 1.0f;
}

// A stage is on while its condition register is not zero; without registers all stages are on.
bool StageEnabled(const float* regs, const shaderStage_t* stage) {
	return regs == nullptr || regs[stage->ifRegister] != 0.0f;
}

// The pair reads as colour * MODULATE + ADD. Ignoring gives 0 * c + 1 = 1, modulating leaves c,
// and the inverse turns 0.25 into -0.25 + 1 = 0.75. The parameters stay set until the next call,
// so a pass that cares has to set them before it draws.
void SetVertexColorParms(stageVertexColor_t mode) {
	switch (mode) {
		case VERTEX_COLOR_IGNORE:
			SetParm(RENDERPARM_VERTEXCOLOR_MODULATE, 0, 0, 0, 0);
			SetParm(RENDERPARM_VERTEXCOLOR_ADD, 1, 1, 1, 1);
			break;
		case VERTEX_COLOR_MODULATE:
			SetParm(RENDERPARM_VERTEXCOLOR_MODULATE, 1, 1, 1, 1);
			SetParm(RENDERPARM_VERTEXCOLOR_ADD, 0, 0, 0, 0);
			break;
		case VERTEX_COLOR_INVERSE_MODULATE:
			SetParm(RENDERPARM_VERTEXCOLOR_MODULATE, -1, -1, -1, -1);
			SetParm(RENDERPARM_VERTEXCOLOR_ADD, 1, 1, 1, 1);
			break;
	}
}

// Leaves backEnd.currentSpace alone. The caller records the entity there once all the parameters
// its pass needs for that entity are loaded, since passes differ in what they load.
void LoadMVP(const viewEntity_t* space) {
	RB_SetMVP(space->modelToClip);
}

// ---- stage texturing ----

void SetWobbleSkyParms(const drawSurf_t* surf) {
	const kuMaterial* material = surf->material;
	const float* regs = surf->materialRegisters;
	const float t = (float)backEnd.viewDef->viewParms.times[0] * 0.001f;
	// Register 0 is a tilt in degrees; registers 1 and 2 are speeds in turns per minute. A speed
	// of 6 gives 6 * 2 pi / 60 = 0.63 radians a second, one turn in ten seconds.
	const float a = Register(regs, material->GetWobbleSkyRegister(0)) * kuMath::PI / 180.0f;
	const float p = Register(regs, material->GetWobbleSkyRegister(1)) * kuMath::TWO_PI / 60.0f * t;
	const float q = Register(regs, material->GetWobbleSkyRegister(2)) * kuMath::TWO_PI / 60.0f * t;
	const float sinA = std::sin(a), sinP = std::sin(p);
	// The sky's axis, tilted by a away from +Z and carried around it by the angle p. It has unit
	// length by construction, as sin^2 a + cos^2 a = 1.
	const kuVec3 z(sinA * std::cos(p), sinA * sinP, std::cos(a));
	kuVec3 y(-sinP * sinP * sinA, 0.0f, -sinP * sinA * sinA);
	// Completes y to about unit length; the fabs keeps a slightly negative remainder out of the
	// square root. Taking away the part along z and normalizing then makes y perpendicular to the
	// axis, so that the cross product gives a proper third axis.
	y.y = kuMath::Sqrt(std::fabs(1.0f - (y.x * y.x + y.z * y.z)));
	y -= (y * z) * z;
	y.Normalize();
	const kuVec3 x = y.Cross(z);
	const float cosQ = std::cos(q), sinQ = std::sin(q);
	// Spins the two side axes about z by the angle q, which leaves the tilt as it is.
	const kuVec3 rx = x * cosQ + y * sinQ;
	const kuVec3 ry = y * cosQ - x * sinQ;
	SetParm(RENDERPARM_WOBBLESKY_X, rx.x, rx.y, rx.z, 0.0f);
	SetParm(RENDERPARM_WOBBLESKY_Y, ry.x, ry.y, ry.z, 0.0f);
	SetParm(RENDERPARM_WOBBLESKY_Z, z.x, z.y, z.z, 0.0f);
}

// Screen-space coordinates: the surface's clip position.
void SetScreenTexgenParms(const drawSurf_t* surf, const char* name) {
	float m[16];
	// The product is stored by columns, so every fourth element makes a row. The rows for clip x,
	// y and w are passed on as S, T and Q; S / Q and T / Q are then the position on the screen
	// from -1 to 1. The depth row is not needed.
	R_MatrixMultiply(surf->entitySpace->modelToEyeMatrix, backEnd.viewDef->projMatrix, m);
	renderLog.Printf("TexGen : %s\n", name);
	const float s[4] = {m[0], m[4], m[8], m[12]};
	const float t[4] = {m[1], m[5], m[9], m[13]};
	const float q[4] = {m[3], m[7], m[11], m[15]};
	renderLog.Printf("TEXGEN_S = %4.3f, %4.3f, %4.3f, %4.3f\n", s[0], s[1], s[2], s[3]);
	renderLog.Printf("TEXGEN_T = %4.3f, %4.3f, %4.3f, %4.3f\n", t[0], t[1], t[2], t[3]);
	renderLog.Printf("TEXGEN_Q = %4.3f, %4.3f, %4.3f, %4.3f\n", q[0], q[1], q[2], q[3]);
	SetParm(RENDERPARM_TEXGEN_0_S, s);
	SetParm(RENDERPARM_TEXGEN_0_T, t);
	SetParm(RENDERPARM_TEXGEN_0_Q, q);
	SetParm(RENDERPARM_TEXGEN_0_ENABLED, 1, 1, 1, 1);
}

// The texture matrix and the texgen of a stage; a texgen with a program of its own binds it.
void RB_PrepareStageTexturing(const shaderStage_t* stage, const drawSurf_t* surf) {
	// The caller has already bound a program and the image of unit 0. Cube texgens replace that
	// program here, so this has to run after the caller's choice and just before the draw, and
	// RB_FinishStageTexturing has to follow with the same stage and surface.
	RB_LoadShaderTextureMatrix(surf->materialRegisters, &stage->texture);
	const bool skinned = surf->jointHandle != 0;
	const texgenKind_t texgen = stage->texture.texgen;
	switch (texgen) {
		case TG_DIFFUSE_CUBE:
			kuLib::Warning("Using Diffuse Cube!");
			break;
		case TG_REFLECT_CUBE: {
			// The choice depends on the whole material and not on this stage: with a bump stage
			// the reflection is bent by its normal map on unit 1, otherwise the plain environment
			// program is used.
			const shaderStage_t* bump = surf->material->GetBumpStage();
			if (bump != nullptr) {
				RB_BindImageOnUnit(1, bump->texture.image);
				GL_SelectTexture(0);
				renderLog.Printf("TexGen: TG_REFLECT_CUBE: Bumpy Environment\n");
				renderProgManager.BindShader_Builtin(skinned ? BUILTIN_BUMPY_ENVIRONMENT_SKINNED
				                                             : BUILTIN_BUMPY_ENVIRONMENT);
			} else {
				renderLog.Printf("TexGen: TG_REFLECT_CUBE: Environment\n");
				renderProgManager.BindShader_Builtin(skinned ? BUILTIN_ENVIRONMENT_SKINNED : BUILTIN_ENVIRONMENT);
			}
			break;
		}
		case TG_SKYBOX_CUBE:
			renderProgManager.BindShader_SkyBox();
			break;
		case TG_WOBBLESKY_CUBE:
			SetWobbleSkyParms(surf);
			renderProgManager.BindShader_WobbleSky();
			break;
		case TG_SCREEN:
		case TG_SCREEN2:
			SetScreenTexgenParms(surf, texgen == TG_SCREEN ? "TG_SCREEN" : "TG_SCREEN2");
			break;
		case TG_GLASSWARP:
			kuLib::Warning("Using GlassWarp!");
			break;
		case TG_VERTEX_ST:
			break;
	}
	// The switch is a parameter that outlives the draw. Left on, the next stage would take its
	// coordinates from the screen as well.
	if (texgen != TG_SCREEN && texgen != TG_SCREEN2) {
		SetParm(RENDERPARM_TEXGEN_0_ENABLED, 0, 0, 0, 0);
	}
}

// Undoes what RB_PrepareStageTexturing and the stage's video bound beyond unit 0.
void RB_FinishStageTexturing(const shaderStage_t* stage, const drawSurf_t* surf) {
	// The conditions repeat those under which unit 1 or 2 was filled, so a new texgen or video
	// path that binds further units needs its counterpart here. Unit 0 is made active again
	// because later code expects it.
	if (stage->texture.cinematic != nullptr) {
		RB_BindImageOnUnit(1, nullptr);
		RB_BindImageOnUnit(2, nullptr);
		GL_SelectTexture(0);
	}
	if (stage->texture.texgen == TG_REFLECT_CUBE && surf->material->GetBumpStage() != nullptr) {
		RB_BindImageOnUnit(1, nullptr);
		GL_SelectTexture(0);
	}
	renderProgManager.Unbind();
}

// ---- depth prefill ----

void FillDepthGeneral(const drawSurf_t* surf, uint64_t surfState, const float color[4], bool subview) {
	const kuMaterial* material = surf->material;
	if (material->GetCoverage() == COVERAGE_TRANSLUCENT) {
		return;
	}
	const float* regs = surf->materialRegisters;
	bool anyStage = false;
	// Stops at the first stage that is on. A material whose stages are all switched off by their
	// conditions draws nothing and so must not leave depth behind either.
	for (int s = 0; s < material->GetNumStages() && !anyStage; s++) {
		anyStage = StageEnabled(regs, material->GetStage(s));
	}
	if (!anyStage) {
		return;
	}
	if (surf->entitySpace != backEnd.currentSpace) {
		LoadMVP(surf->entitySpace);
		backEnd.currentSpace = surf->entitySpace;
	}
	// surfState is this call's own copy, so the offset bit does not leak into the next surface.
	if ((material->GetFlags() & MATFLAG_POLYGON_OFFSET) != 0) {
		GL_PolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * material->GetPolygonOffset());
		surfState |= GLST_POLYGON_OFFSET;
	}
	const bool skinned = surf->jointHandle != 0;
	// Two forms of a solid draw: subview surfaces go through the colour program with the caller's
	// blending, so their colour counts, and other surfaces through the depth program with alpha
	// writes masked.
	auto drawAsOpaque = [&]() {
		if (subview) {
			renderProgManager.BindShader_Color();
			GL_Color(color);
			GL_State(surfState);
		} else {
			renderProgManager.BindShader_Builtin(skinned ? BUILTIN_DEPTH_SKINNED : BUILTIN_DEPTH);
			GL_State(surfState | GLST_ALPHAMASK);
		}
		RB_DrawElementsWithCounters(surf);
	};
	if (material->GetCoverage() != COVERAGE_ALPHA_TESTED) {
		drawAsOpaque();
		return;
	}
	// Separates two cases that both draw no stage. If every alpha-tested stage is off the surface
	// is drawn solid at the end; if one is on but has faded to alpha 0 it counts as tried, and the
	// surface leaves no depth.
	bool tried = false;
	for (int s = 0; s < material->GetNumStages(); s++) {
		const shaderStage_t* stage = material->GetStage(s);
		if (!stage->alphaTested || !StageEnabled(regs, stage)) {
			continue;
		}
		tried = true;
		const float alpha = Register(regs, stage->colorRegisters[3]);
		if (alpha <= 0.0f) {
			continue;
		}
		uint64_t stageState = surfState;
		if (stage->privatePolygonOffset != 0.0f) {
			GL_PolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * stage->privatePolygonOffset);
			stageState |= GLST_POLYGON_OFFSET;
		}
		// The stage's own alpha replaces that of the passed colour, so color[3] matters just for
		// the solid form.
		GL_Color(color[0], color[1], color[2], alpha);
		GL_State(stageState);
		const float test = Register(regs, stage->alphaTestRegister);
		// Stays set after the draw. RB_FillDepthBufferFast puts the threshold back to 0 after each
		// subview surface and once after the perforated ones.
		SetParm(RENDERPARM_ALPHA_TEST, test, test, test, test);
		renderProgManager.BindShader_Builtin(skinned ? BUILTIN_TEXTURE_VERTEXCOLOR_SKINNED
		                                             : BUILTIN_TEXTURE_VERTEXCOLOR);
		SetVertexColorParms(VERTEX_COLOR_IGNORE);
		RB_BindImageOnUnit(0, stage->texture.image != nullptr ? stage->texture.image : globalImages->whiteImage);
		RB_PrepareStageTexturing(stage, surf);
		RB_DrawElementsWithCounters(surf);
		RB_FinishStageTexturing(stage, surf);
		// The offset is a single GL setting, so the material's value has to come back before the
		// next stage, which may rely on it through the bit in surfState.
		if (stage->privatePolygonOffset != 0.0f) {
			GL_PolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * material->GetPolygonOffset());
		}
	}
	if (!tried) {
		drawAsOpaque();
	}
}

// Depth of every opaque and perforated surface, so that lighting draws each pixel once.
void RB_FillDepthBufferFast(drawSurf_t** surfs, int count) {
	const viewDef_t* view = backEnd.viewDef;
	// Leaves before any log block or depth pass is opened, so nothing needs closing on this path.
	if (count == 0 || view->entityList == nullptr) {
		return;  // GUI views get no prefill
	}
	renderLog.OpenMainBlock(MRB_FILL_DEPTH_BUFFER);
	renderLog.OpenBlock("RB_FillDepthBufferFast");
	GL_StartDepthPass(view->viewScissor);
	// The view's matrices are new, so the first surface has to load its own.
	backEnd.currentSpace = nullptr;
	GL_State(0);

	int i = 0;
	const float white[4] = {1, 1, 1, 1};
	// Relies on the list being sorted with the subview surfaces at its head: the loop ends at the
	// first surface of another sort, and i carries on from there in the opaque loop.
	for (; i < count && surfs[i]->material->GetSort() == (float)SORT_SUBVIEW; i++) {
		// modulated by white: only depth changes
		FillDepthGeneral(surfs[i], GLST_SRCBLEND_DST_COLOR | GLST_DSTBLEND_ZERO, white, true);
		SetParm(RENDERPARM_ALPHA_TEST, 0, 0, 0, 0);
	}

	// Perforated surfaces are put aside and drawn after the solid ones. The solid loop can then
	// keep one GL state and a plain depth program, and the alpha-test threshold is touched just by
	// the draws that need it.
	kuList<const drawSurf_t*> perforated;
	GL_State(0);
	for (; i < count; i++) {
		const drawSurf_t* surf = surfs[i];
		const coverageKind_t coverage = surf->material->GetCoverage();
		if (coverage == COVERAGE_TRANSLUCENT) {
			continue;
		}
		if (coverage == COVERAGE_ALPHA_TESTED) {
			perforated.Append(surf);
			continue;
		}
		if (surf->entitySpace != backEnd.currentSpace) {
			LoadMVP(surf->entitySpace);
			backEnd.currentSpace = surf->entitySpace;
		}
		renderLog.OpenBlock(surf->material->GetName());
		renderProgManager.BindShader_Builtin(surf->jointHandle != 0 ? BUILTIN_DEPTH_SKINNED : BUILTIN_DEPTH);
		RB_DrawElementsWithCounters(surf);
		renderLog.CloseBlock();
	}
	// Black, because the state word 0 passed with it leaves colour writes on and the light passes
	// add to whatever colour is there.
	const float black[4] = {0, 0, 0, 1};
	for (int p = 0; p < perforated.Num(); p++) {
		FillDepthGeneral(perforated[p], 0, black, false);
	}
	SetParm(RENDERPARM_ALPHA_TEST, 0, 0, 0, 0);
	GL_FinishDepthPass();
	renderLog.CloseBlock();
	renderLog.CloseMainBlock();
}

// ---- stencil shadows and interactions ----

// Shadow-volume geometry may still be written by a front-end job.
void WaitForShadowJob(const drawSurf_t* surf) {
	// Time is counted just when the geometry was not ready at the first look. The stencil pass has
	// to come through here before it reads indexCount, since it decides by that count whether
	// there is anything to draw.
	if (R_GetShadowJobState(surf) == SHADOW_VOLUME_DONE) {
		return;
	}
	const uint64_t start = Sys_Microseconds();
	while (R_GetShadowJobState(surf) == SHADOW_VOLUME_PENDING) {
		Sys_Yield();
	}
	backEnd.counters.shadowMicroSec += Sys_Microseconds() - start;
}

// Layout 2 is a static shadow vertex, four floats in 16 bytes; layout 3 is a skinned one, 32 bytes
// with two groups of four bytes at offsets 16 and 20. Layout 1 belongs to
// RB_DrawElementsWithCounters. GL ties an attribute pointer to the buffer bound when it is set, so
// a change of buffer alone also means setting the pointers again, after the bind.
void SetShadowVertexLayout(const kuVertexBuffer& vertexBuffer, bool skinned) {
	const int layout = skinned ? 3 : 2;
	const uint64_t object = (uint64_t)vertexBuffer.GetAPIObject();
	if (backEnd.glState.vertexLayout == layout && backEnd.glState.currentVertexBuffer == object &&
	    r_useStateCaching.GetBool()) {
		return;
	}
	qglBindBufferARB(GL_ARRAY_BUFFER, (GLuint)object);
	backEnd.glState.currentVertexBuffer = object;
	qglEnableVertexAttribArrayARB(0);
	// These are on in the layout for ordinary vertices and have no data in a shadow vertex. Left
	// on, they would fetch through pointers that belong to another buffer.
	for (GLuint attrib : {2u, 8u, 9u}) {
		qglDisableVertexAttribArrayARB(attrib);
	}
	if (skinned) {
		qglEnableVertexAttribArrayARB(3);
		qglEnableVertexAttribArrayARB(4);
		qglVertexAttribPointerARB(0, 4, GL_FLOAT, GL_FALSE, 32, (const void*)0);
		qglVertexAttribPointerARB(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 32, (const void*)16);
		qglVertexAttribPointerARB(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, 32, (const void*)20);
	} else {
		qglDisableVertexAttribArrayARB(3);
		qglDisableVertexAttribArrayARB(4);
		qglVertexAttribPointerARB(0, 4, GL_FLOAT, GL_FALSE, 16, (const void*)0);
	}
	backEnd.glState.vertexLayout = layout;
}

// A surface's vertex and index buffers from the frame's cache, warning when either is gone.
bool GetDrawBuffers(vertCacheHandle_t vertexHandle, vertCacheHandle_t indexHandle, kuVertexBuffer* vertexBuffer,
                    kuIndexBuffer* indexBuffer) {
	if (!vertexCache.GetVertexBuffer(vertexHandle, vertexBuffer)) {
		kuLib::Warning("RB_DrawElementsWithCounters, vertexBuffer == NULL");
		return false;
	}
	if (!vertexCache.GetIndexBuffer(indexHandle, indexBuffer)) {
		kuLib::Warning("RB_DrawElementsWithCounters, indexBuffer == NULL");
		return false;
	}
	return true;
}

// Binds the index buffer unless it is bound already (and state caching is on).
void BindIndexBuffer(const kuIndexBuffer& indexBuffer) {
	const uint64_t indexObject = (uint64_t)indexBuffer.GetAPIObject();
	if (backEnd.glState.currentIndexBuffer != indexObject || !r_useStateCaching.GetBool()) {
		qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, (GLuint)indexObject);
		backEnd.glState.currentIndexBuffer = indexObject;
	}
}

void DrawShadowElements(const drawSurf_t* surf) {
	kuVertexBuffer vertexBuffer;
	kuIndexBuffer indexBuffer;
	if (!GetDrawBuffers(surf->shadowVertexHandle, surf->indexHandle, &vertexBuffer, &indexBuffer)) {
		return;
	}
	renderLog.Printf("Binding Buffers: %p %p\n", (void*)(uintptr_t)vertexBuffer.GetAPIObject(),
	                 (void*)(uintptr_t)indexBuffer.GetAPIObject());
	const bool skinned = surf->jointHandle != 0;
	if (skinned) {
		kuJointBuffer jointBuffer;
		if (!vertexCache.GetJointBuffer(surf->jointHandle, &jointBuffer)) {
			kuLib::Warning("RB_DrawElementsWithCounters, jointBuffer == NULL");
			return;
		}
		// A joint takes 48 bytes, twelve floats. The range goes to uniform binding 0, the same one
		// ordinary surfaces use, so it has to be bound anew for each skinned draw.
		qglBindBufferRange(GL_UNIFORM_BUFFER, 0, (GLuint)jointBuffer.GetAPIObject(), jointBuffer.GetOffset(),
		                   jointBuffer.GetNumJoints() * 48);
	}
	// After the caller has set all parameters and before the draw; when it fails the surface is
	// left out and not counted.
	if (!renderProgManager.CommitUniforms()) {
		return;
	}
	BindIndexBuffer(indexBuffer);
	SetShadowVertexLayout(vertexBuffer, skinned);
	const int count = r_singleTriangle.GetBool() ? 3 : surf->indexCount;
	// Indexes count from the surface's own first vertex, so its place in the shared buffer is
	// passed as a base vertex. An offset of 4096 bytes is vertex 256 for 16-byte vertices and 128
	// for 32-byte ones; the offset has to be a multiple of the vertex size.
	qglDrawElementsBaseVertex(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)indexBuffer.GetOffset(),
	                          vertexBuffer.GetOffset() / (skinned ? 32 : 16));
	backEnd.counters.c_shadowElements++;
	// Counts the surface's full index count, also when r_singleTriangle cut the draw down to
	// three.
	backEnd.counters.c_shadowIndexes += surf->indexCount;
}

// Counts shadow volume faces in the stencil buffer, starting from what the caller prepared there.
// Pixels outside every shadow come back to 128, the value the interactions test for. An empty list
// or r_skipShadows leaves the prepared stencil untouched, so everything it marks is lit.
void RB_StencilShadowPass(const drawSurf_t* surfs, const viewLight_t* light) {
	if (r_skipShadows.GetBool() || surfs == nullptr) {
		return;
	}
	renderLog.Printf("---------- RB_StencilShadowPass ----------\n");
	const viewDef_t* view = backEnd.viewDef;
	renderProgManager.BindShader_Shadow();
	RB_BindImageOnUnit(0, nullptr);

	// Volumes change nothing but the stencil. With r_showShadows the word is replaced, so the
	// volumes become visible: additively for 2, as lines drawn through everything for other
	// values.
	uint64_t state = GLST_DEPTHMASK | GLST_COLORMASK | GLST_ALPHAMASK | GLST_POLYGON_OFFSET;
	if (r_showShadows.GetInteger() != 0) {
		SetParm(RENDERPARM_COLOR, 1, 0, 1, 1);
		state = r_showShadows.GetInteger() == 2
		            ? GLST_SRCBLEND_ONE | GLST_DSTBLEND_ONE | GLST_DEPTHMASK | GLST_POLYGON_OFFSET
		            : GLST_POLYMODE_LINE | GLST_POLYGON_OFFSET | GLST_DEPTHFUNC_ALWAYS;
	}
	state |= GLST_STENCIL_FUNC_ALWAYS | GLST_STENCIL_MAKE_REF(128) | GLST_STENCIL_MAKE_MASK(255) |
	         GLST_STENCIL_OP_FAIL_KEEP | GLST_STENCIL_OP_ZFAIL_KEEP | GLST_STENCIL_OP_PASS_INCR;
	GL_PolygonOffset(r_shadowPolygonFactor.GetFloat(), -r_shadowPolygonOffset.GetFloat());
	GL_State(state);
	// Front and back faces count in opposite directions, so both have to get through in the same
	// draw.
	GL_Cull(CULL_TWO_SIDED);
	// The interactions loaded other parameters for the same entity; clearing this makes the first
	// volume load its matrix and light origin.
	backEnd.currentSpace = nullptr;

	for (const drawSurf_t* surf = surfs; surf != nullptr; surf = surf->lightChainNext) {
		if (surf->scissor.IsEmpty()) {
			continue;
		}
		WaitForShadowJob(surf);
		if (surf->indexCount == 0) {
			continue;
		}
		SetScissor(view, surf->scissor);
		if (surf->entitySpace != backEnd.currentSpace) {
			LoadMVP(surf->entitySpace);
			float origin[4];
			GlobalPointToLocal(surf->entitySpace->modelMatrix, light->globalLightOrigin, origin, 0.0f);
			SetParm(RENDERPARM_LOCALLIGHTORIGIN, origin);
			backEnd.currentSpace = surf->entitySpace;
		}
		const bool skinned = surf->jointHandle != 0;
		if (r_showShadows.GetInteger() != 0) {
			renderProgManager.BindShader_Builtin(skinned ? BUILTIN_SHADOW_DEBUG_SKINNED : BUILTIN_SHADOW_DEBUG);
		} else {
			renderProgManager.BindShader_Builtin(skinned ? BUILTIN_SHADOW_SKINNED : BUILTIN_SHADOW);
		}
		// Narrows the test to this volume's own depth range. The light's range is put back after
		// the loop.
		if (r_useShadowDepthBounds.GetBool()) {
			GL_DepthBoundsTest(surf->scissor.zmin, surf->scissor.zmax);
		}
		// Counting by depth pass is used where the surface does not ask for z-fail. Each visible
		// crossing into the volume is matched by one out of it unless geometry lies between the
		// two, and that leaves the pixel off 128.
		const bool zPass = surf->zFailShadow == 0 || r_forceZPassStencilShadows.GetBool();
		const bool preload = !zPass && r_useStencilShadowPreload.GetBool();
		if (zPass) {
			qglStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR);
			qglStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR);
		} else if (preload) {
			// Preload reaches the z-fail count with two draws. The first counts every face whether
			// hidden or not, front -1 and back +1; the second takes back the visible ones, front
			// +1 and back -1. A visible front face ends at -1 + 1 = 0, a hidden one stays at -1,
			// so just the hidden faces remain in the count.
			qglStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR, GL_DECR);
			qglStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR, GL_INCR);
		}
		DrawShadowElements(surf);
		if (preload) {
			qglStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR);
			qglStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR);
			DrawShadowElements(surf);
		}
	}
	// The interactions that follow expect one-sided culling and the light's depth range, not that
	// of the last volume. A range of 0 to 0 turns the test off.
	GL_Cull(CULL_FRONT_SIDED);
	if (r_useShadowDepthBounds.GetBool()) {
		if (r_useLightDepthBounds.GetBool()) {
			GL_DepthBoundsTest(light->scissor.zmin, light->scissor.zmax);
		} else {
			GL_DepthBoundsTest(0.0f, 0.0f);
		}
	}
}

// Marks the light volume: 128 where geometry lies inside it, 127 elsewhere in the light's scissor.
void RB_StencilSelectLight(const viewLight_t* light) {
	renderLog.OpenBlock("Stencil Select");
	const viewDef_t* view = backEnd.viewDef;
	SetScissor(view, light->scissor);
	// The state has to be set before the clear, as write masks apply to clears too.
	GL_State(GL_GetCurrentStateMinusStencil() | GLST_STENCIL_MAKE_REF(128) | GLST_STENCIL_MAKE_MASK(255));
	// Starts one below the value lighting looks for. Geometry inside the volume hides just the far
	// side, 127 + 1 = 128. Geometry in front of the volume hides both sides, 127 + 1 - 1 = 127,
	// and geometry behind it hides neither, so both stay unlit.
	GL_Clear(false, false, true, 127, 0.0f, 0.0f, 0.0f, 0.0f);
	GL_DepthBoundsTest(light->scissor.zmin, light->scissor.zmax);
	// a non-KEEP operation in the word turns the stencil test on; the faces then count separately
	GL_State(GLST_DEPTHMASK | GLST_COLORMASK | GLST_ALPHAMASK | GLST_DEPTHFUNC_LESS | GLST_STENCIL_MAKE_REF(128) |
	         GLST_STENCIL_MAKE_MASK(255) | GLST_STENCIL_FUNC_ALWAYS | GLST_STENCIL_OP_ZFAIL_INCR);
	GL_Cull(CULL_TWO_SIDED);
	renderProgManager.BindShader_Depth();
	kuRenderMatrix mvp;
	// The inverse light projection stretches the unit cube into the light's volume in world space,
	// and the world's matrix then takes it to clip space. currentSpace is not updated for it,
	// which is fine because the shadow and interaction passes reset it before they draw.
	kuRenderMatrix::Multiply(view->worldSpaceEntity.modelToClip, light->inverseBaseLightProject, mvp);
	RB_SetMVP(mvp);
	// Outward faces wind clockwise, so the far side of the volume is GL's front: a hidden far side counts up,
	// a hidden near side down, and only geometry inside the volume ends at 128, whatever the face order.
	qglStencilOpSeparate(GL_FRONT, GL_KEEP, GL_INCR, GL_KEEP);
	qglStencilOpSeparate(GL_BACK, GL_KEEP, GL_DECR, GL_KEEP);
	RB_DrawElementsWithCounters(&backEnd.unitCubeSurface);
	GL_Cull(CULL_FRONT_SIDED);
	renderProgManager.Unbind();
	GL_DepthBoundsTest(0.0f, 0.0f);
	renderLog.CloseBlock();
}

// S' = m00 S + m01 T + m02 Q and T' likewise: the light's image coordinates through a texture matrix.
void BakeTextureMatrixIntoPlanes(const float m[16], float planes[4][4]) {
	// Both results need the old S and T, so they are built aside and copied at the end. The offset
	// is multiplied by Q because the coordinates are divided by Q later: with m[12] = 0.5, S' = S
	// + 0.5 Q and S' / Q = S / Q + 0.5. Planes 2 and 3 stay as they are.
	float s[4], t[4];
	for (int j = 0; j < 4; j++) {
		s[j] = m[0] * planes[0][j] + m[4] * planes[1][j] + m[12] * planes[2][j];
		t[j] = m[1] * planes[0][j] + m[5] * planes[1][j] + m[13] * planes[2][j];
	}
	memcpy(planes[0], s, sizeof(s));
	memcpy(planes[1], t, sizeof(t));
}

// One bump, diffuse and specular set while a material's stages are walked, drawn in a single
// additive pass. A null image means that no stage of that kind has been seen since the last bump
// stage; the draw replaces missing diffuse and specular images with black.
struct drawInteraction_t {
	const drawSurf_t* surf;
	kuImage* bumpImage;
	kuImage* diffuseImage;
	kuImage* specularImage;
	kuVec4 diffuseColor;
	kuVec4 specularColor;
	stageVertexColor_t vertexColor;
	bool ambientLight;
	kuVec4 bumpMatrix[2];
	kuVec4 diffuseMatrix[2];
	kuVec4 specularMatrix[2];
};

// Gives the two rows of the stage's texture matrix, identity if it has none, and its colour times
// the light's. A null color, as for bump stages, skips the colour.
void RB_SetupInteractionStage(const shaderStage_t* stage, const float* regs, const float lightColor[4],
                              kuVec4 matrix[2], float color[4]) {
	matrix[0] = kuVec4(1, 0, 0, 0);
	matrix[1] = kuVec4(0, 1, 0, 0);
	if (stage->texture.matrixSet) {
		float m[16];
		RB_GetShaderTextureMatrix(regs, &stage->texture, m);
		matrix[0] = kuVec4(m[0], m[4], m[8], m[12]);
		matrix[1] = kuVec4(m[1], m[5], m[9], m[13]);
	}
	if (color != nullptr) {
		for (int i = 0; i < 4; i++) {
			float c = Register(regs, stage->colorRegisters[i]);
			// The stage's colour is limited to 0 to 1 before the light multiplies it, so the
			// product may still exceed 1: a register of 1.5 under a light of 2 gives 2, not 3.
			c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
			color[i] = c * lightColor[i];
		}
	}
}

// Without a bump image there is nothing to light, so stages ahead of the first bump stage are not
// drawn. Substitutes for missing or skipped images are written into din itself. Ambient lights get
// no highlight.
void RB_DrawSingleInteraction(drawInteraction_t* din) {
	if (din->bumpImage == nullptr) {
		return;
	}
	if (din->diffuseImage == nullptr || r_skipDiffuse.GetBool()) {
		din->diffuseImage = globalImages->blackImage;
	}
	if (din->specularImage == nullptr || r_skipSpecular.GetBool() || din->ambientLight) {
		din->specularImage = globalImages->blackImage;
	}
	if (r_skipBump.GetBool()) {
		din->bumpImage = globalImages->flatNormalImage;
	}
	// Alpha is not looked at: a term adds nothing when its image is black or its red, green and
	// blue are all zero or less. If that holds for both terms the draw is saved.
	const bool noDiffuse = din->diffuseImage == globalImages->blackImage ||
	                       (din->diffuseColor.x <= 0 && din->diffuseColor.y <= 0 && din->diffuseColor.z <= 0);
	const bool noSpecular = din->specularImage == globalImages->blackImage ||
	                        (din->specularColor.x <= 0 && din->specularColor.y <= 0 && din->specularColor.z <= 0);
	if (noDiffuse && noSpecular) {
		return;
	}
	renderProgManager.SetRenderParms(RENDERPARM_BUMPMATRIX_S, din->bumpMatrix[0].ToFloatPtr(), 1);
	renderProgManager.SetRenderParms(RENDERPARM_BUMPMATRIX_T, din->bumpMatrix[1].ToFloatPtr(), 1);
	renderProgManager.SetRenderParms(RENDERPARM_DIFFUSEMATRIX_S, din->diffuseMatrix[0].ToFloatPtr(), 1);
	renderProgManager.SetRenderParms(RENDERPARM_DIFFUSEMATRIX_T, din->diffuseMatrix[1].ToFloatPtr(), 1);
	renderProgManager.SetRenderParms(RENDERPARM_SPECULARMATRIX_S, din->specularMatrix[0].ToFloatPtr(), 1);
	renderProgManager.SetRenderParms(RENDERPARM_SPECULARMATRIX_T, din->specularMatrix[1].ToFloatPtr(), 1);
	SetVertexColorParms(din->vertexColor);
	SetParm(RENDERPARM_DIFFUSEMODIFIER, din->diffuseColor.ToFloatPtr());
	SetParm(RENDERPARM_SPECULARMODIFIER, din->specularColor.ToFloatPtr());
	RB_BindImageOnUnit(0, din->bumpImage);
	RB_BindImageOnUnit(3, din->diffuseImage);
	RB_BindImageOnUnit(4, din->specularImage);
	RB_DrawElementsWithCounters(din->surf);
}

// Most surfaces one batch of the interaction pass gathers; longer lists take further batches.
const int MAX_INTERACTIONS_PER_LIGHT = 1024;
// Surfaces without fast-path images are held in this smaller array until the batch is closed. When
// it is full the batch ends, even if it holds fewer than 1024 surfaces.
const int MAX_COMPLEX_INTERACTIONS_PER_LIGHT = 256;

// Draws every surface once for each stage of the light that is on, and more often where a material
// holds several sets of images. The results add up under the blend state the caller has set. Units
// 1 and 2 carry the light's falloff and image, units 0, 3 and 4 the surface's bump, diffuse and
// specular.
void DrawInteractionBatch(const drawSurf_t* const* surfs, int count, const viewLight_t* light, bool lightDepthBounds) {
	const viewDef_t* view = backEnd.viewDef;
	const kuMaterial* lightShader = light->lightShader;
	const float* lightRegs = light->materialRegisters;
	const float lightScale = r_lightScale.GetFloat();
	for (int ls = 0; ls < lightShader->GetNumStages(); ls++) {
		const shaderStage_t* lightStage = lightShader->GetStage(ls);
		if (!StageEnabled(lightRegs, lightStage)) {
			continue;
		}
		// r_lightScale brightens the three colours and leaves alpha as the register has it.
		const float lightColor[4] = {Register(lightRegs, lightStage->colorRegisters[0]) * lightScale,
		                             Register(lightRegs, lightStage->colorRegisters[1]) * lightScale,
		                             Register(lightRegs, lightStage->colorRegisters[2]) * lightScale,
		                             Register(lightRegs, lightStage->colorRegisters[3])};
		const float specularLightColor[4] = {lightColor[0] * 2, lightColor[1] * 2, lightColor[2] * 2,
		                                     lightColor[3] * 2};
		float lightTextureMatrix[16];
		if (lightStage->texture.matrixSet) {
			RB_GetShaderTextureMatrix(lightRegs, &lightStage->texture, lightTextureMatrix);
		}
		RB_BindImageOnUnit(1, light->falloffImage != nullptr ? light->falloffImage : globalImages->noFalloffImage);
		RB_BindImageOnUnit(2,
		                   lightStage->texture.image != nullptr ? lightStage->texture.image : globalImages->whiteImage);
		// Relies on each T row following its S row directly in the renderParm_t enumeration.
		for (renderParm_t rp : {RENDERPARM_BUMPMATRIX_S, RENDERPARM_DIFFUSEMATRIX_S, RENDERPARM_SPECULARMATRIX_S}) {
			SetParm(rp, 1, 0, 0, 0);
			SetParm((renderParm_t)(rp + 1), 0, 1, 0, 0);
		}
		SetVertexColorParms(VERTEX_COLOR_IGNORE);
		// These defaults, identity matrices and the plain light colours, are what the fast path
		// draws with. Surfaces on the slow path overwrite them, which is why the fast ones have to
		// come first in a batch.
		SetParm(RENDERPARM_DIFFUSEMODIFIER, lightColor);
		SetParm(RENDERPARM_SPECULARMODIFIER, specularLightColor);
		// The projection planes depend on this light stage's texture matrix, so they have to be
		// loaded again even for an entity that was current in the stage before.
		backEnd.currentSpace = nullptr;
		bool depthBoundsOff = false;

		for (int i = 0; i < count; i++) {
			const drawSurf_t* surf = surfs[i];
			renderLog.OpenBlock(surf->material->GetName());
			const bool skinned = surf->jointHandle != 0;
			if (lightShader->IsAmbientLight()) {
				renderProgManager.BindShader_Builtin(skinned ? BUILTIN_INTERACTION_AMBIENT_SKINNED
				                                             : BUILTIN_INTERACTION_AMBIENT);
			} else {
				renderProgManager.BindShader_Builtin(skinned ? BUILTIN_INTERACTION_SKINNED : BUILTIN_INTERACTION);
			}
			const viewEntity_t* space = surf->entitySpace;
			if (space != backEnd.currentSpace) {
				backEnd.currentSpace = space;
				if (lightDepthBounds) {
					// Such entities are drawn with an altered depth range, so the light's depth
					// bounds, computed without it, could cut them away. The test is off while they
					// are drawn and comes back with the next ordinary entity.
					const bool hacked = space->weaponDepthRange || space->modelDepthScale != 0.0f;
					if (hacked && !depthBoundsOff) {
						GL_DepthBoundsTest(0.0f, 0.0f);
						depthBoundsOff = true;
					} else if (!hacked && depthBoundsOff) {
						GL_DepthBoundsTest(light->scissor.zmin, light->scissor.zmax);
						depthBoundsOff = false;
					}
				}
				LoadMVP(space);
				float local[4];
				GlobalPointToLocal(space->modelMatrix, light->globalLightOrigin, local, 0.0f);
				SetParm(RENDERPARM_LOCALLIGHTORIGIN, local);
				GlobalPointToLocal(space->modelMatrix, view->viewParms.viewOrigin, local, 1.0f);
				SetParm(RENDERPARM_LOCALVIEWORIGIN, local);
				float planes[4][4];
				for (int p = 0; p < 4; p++) {
					GlobalPlaneToLocal(space->modelMatrix, light->lightProject[p], planes[p]);
				}
				if (lightStage->texture.matrixSet) {
					BakeTextureMatrixIntoPlanes(lightTextureMatrix, planes);
				}
				SetParm(RENDERPARM_LIGHTPROJECTION_S, planes[0]);
				SetParm(RENDERPARM_LIGHTPROJECTION_T, planes[1]);
				SetParm(RENDERPARM_LIGHTPROJECTION_Q, planes[2]);
				SetParm(RENDERPARM_LIGHTFALLOFF_S, planes[3]);
			}

			const kuMaterial* material = surf->material;
			if (material->GetFastPathBumpImage() != nullptr && !r_skipInteractionFastPath.GetBool()) {
				// constant white stages: the light's parameters as they stand
				RB_BindImageOnUnit(0, material->GetFastPathBumpImage());
				RB_BindImageOnUnit(3, material->GetFastPathDiffuseImage());
				RB_BindImageOnUnit(4, material->GetFastPathSpecularImage());
				RB_DrawElementsWithCounters(surf);
				renderLog.CloseBlock();
				continue;
			}
			const float* regs = surf->materialRegisters;
			// Zeroed for each surface, so a set never mixes images or colours of two materials.
			drawInteraction_t din = {};
			din.surf = surf;
			din.ambientLight = lightShader->IsAmbientLight();
			for (int s = 0; s < material->GetNumStages(); s++) {
				const shaderStage_t* stage = material->GetStage(s);
				if (!StageEnabled(regs, stage)) {
					continue;
				}
				// A stage whose kind is already held closes the current set first. Bump A, diffuse
				// A, specular A, bump B, diffuse B draws the A set when bump B arrives and the B
				// set after the loop.
				switch (stage->lighting) {
					case LIGHTING_BUMP:
						if (din.bumpImage != nullptr) {
							RB_DrawSingleInteraction(&din);
						}
						din.bumpImage = stage->texture.image;
						// A new bump map starts a new set: keeping the old diffuse and specular
						// images would light them a second time.
						din.diffuseImage = nullptr;
						din.specularImage = nullptr;
						RB_SetupInteractionStage(stage, regs, nullptr, din.bumpMatrix, nullptr);
						break;
					case LIGHTING_DIFFUSE:
						if (din.diffuseImage != nullptr) {
							RB_DrawSingleInteraction(&din);
						}
						din.diffuseImage = stage->texture.image;
						// Diffuse and specular are drawn together with one vertex colour mode, so
						// the later of the two stages decides it.
						din.vertexColor = stage->vertexColor;
						RB_SetupInteractionStage(stage, regs, lightColor, din.diffuseMatrix,
						                         din.diffuseColor.ToFloatPtr());
						break;
					case LIGHTING_SPECULAR:
						if (din.specularImage != nullptr) {
							RB_DrawSingleInteraction(&din);
						}
						din.specularImage = stage->texture.image;
						din.vertexColor = stage->vertexColor;
						RB_SetupInteractionStage(stage, regs, specularLightColor, din.specularMatrix,
						                         din.specularColor.ToFloatPtr());
						break;
					default:
						break;
				}
			}
			// The last set has no later stage to push it out, so it is drawn here. A material
			// without a bump stage ends here with a null bump image and draws nothing.
			RB_DrawSingleInteraction(&din);
			renderLog.CloseBlock();
		}
		// If the last entity had the test off, the next light stage and the caller would otherwise
		// go on without it.
		if (lightDepthBounds && depthBoundsOff) {
			GL_DepthBoundsTest(light->scissor.zmin, light->scissor.zmax);
		}
	}
}

// With stencilTest just the pixels still at 128 are lit, so the stencil has to have been prepared
// for this light. depthFunc is EQUAL for surfaces that are in the prefill and LESS for translucent
// ones, which are not.
void RB_RenderInteractions(const drawSurf_t* surfs, const viewLight_t* light, uint64_t depthFunc, bool stencilTest,
                           bool lightDepthBounds) {
	if (surfs == nullptr) {
		return;
	}
	SetScissor(backEnd.viewDef, light->scissor);
	uint64_t state = GLST_SRCBLEND_ONE | GLST_DSTBLEND_ONE | GLST_DEPTHMASK | depthFunc;
	if (stencilTest) {
		state |= GLST_STENCIL_FUNC_EQUAL | GLST_STENCIL_MAKE_REF(128) | GLST_STENCIL_MAKE_MASK(255);
	}
	GL_State(state);

	// Surfaces without per-stage work first; the list is walked in batches so that none is left unlit.
	const drawSurf_t* batch[MAX_INTERACTIONS_PER_LIGHT];
	const drawSurf_t* complexBatch[MAX_COMPLEX_INTERACTIONS_PER_LIGHT];
	const drawSurf_t* walk = surfs;
	while (walk != nullptr) {
		int numSurfs = 0, numComplex = 0;
		for (; walk != nullptr; walk = walk->lightChainNext) {
			// Interaction surfaces can come from the same jobs as shadows, so their state is
			// checked before they are put into a batch.
			WaitForShadowJob(walk);
			// fast-path surfaces first: they draw with the light's parameters before any stage changes them
			const bool fast = walk->material->GetFastPathBumpImage() != nullptr;
			// Leaves walk on the surface that did not fit, so the next batch starts with it. A
			// batch starts empty and so takes at least one surface, which means the outer loop
			// comes to an end. A list of 300 surfaces without fast-path images goes out as 256 and
			// 44.
			if (numSurfs + numComplex == MAX_INTERACTIONS_PER_LIGHT ||
			    (!fast && numComplex == MAX_COMPLEX_INTERACTIONS_PER_LIGHT)) {
				break;
			}
			if (fast) {
				batch[numSurfs++] = walk;
			} else {
				complexBatch[numComplex++] = walk;
			}
		}
		// The total was held to 1024 above, so appending the others behind the fast ones stays
		// inside batch.
		for (int i = 0; i < numComplex; i++) {
			batch[numSurfs++] = complexBatch[i];
		}
		DrawInteractionBatch(batch, numSurfs, light, lightDepthBounds);
	}
	renderProgManager.Unbind();
}

// A light's list drawn inside its own log block; an empty list opens none.
void LoggedShadows(const char* label, const drawSurf_t* surfs, const viewLight_t* light) {
	if (surfs != nullptr) {
		renderLog.OpenBlock(label);
		RB_StencilShadowPass(surfs, light);
		renderLog.CloseBlock();
	}
}

void LoggedInteractions(const char* label, const drawSurf_t* surfs, const viewLight_t* light, uint64_t depthFunc,
                        bool stencilTest, bool lightDepthBounds) {
	if (surfs != nullptr) {
		renderLog.OpenBlock(label);
		RB_RenderInteractions(surfs, light, depthFunc, stencilTest, lightDepthBounds);
		renderLog.CloseBlock();
	}
}

// Adds up the lights one after another. Fog and blend lights are left to RB_FogAllLights, and a
// light without surfaces to shine on is passed over before its stencil is touched.
void RB_DrawInteractions(const viewDef_t* view) {
	renderLog.OpenMainBlock(MRB_DRAW_INTERACTIONS);
	renderLog.OpenBlock("RB_DrawInteractions");
	GL_SelectTexture(0);
	const bool lightDepthBounds = r_useLightDepthBounds.GetBool();
	for (const viewLight_t* light = view->lightList; light != nullptr; light = light->next) {
		const kuMaterial* lightShader = light->lightShader;
		if (lightShader == nullptr || lightShader->IsFogLight() || lightShader->IsBlendLight()) {
			continue;
		}
		if (light->localLightSurfaces == nullptr && light->globalLightSurfaces == nullptr &&
		    light->translucentLightSurfaces == nullptr) {
			continue;
		}
		renderLog.OpenBlock(lightShader->GetName());
		if (lightDepthBounds) {
			GL_DepthBoundsTest(light->scissor.zmin, light->scissor.zmax);
		}
		const bool shadowed = light->globalShadowSurfaces != nullptr || light->localShadowSurfaces != nullptr;
		if (shadowed) {
			if (r_useLightStencilSelect.GetBool() && !view->mirrored) {
				RB_StencilSelectLight(light);
			} else {
				// cleared in whole 16-pixel tiles, which clear faster than ragged edges
				kuScreenRect rect = light->scissor;
				// Rounds outwards: x1 = 21 becomes 16 and x2 = 37 becomes 48. The stored scissor
				// is the rounded one, so the next pass with the light's own rectangle sees a
				// difference and sets it.
				rect.x1 &= ~15;
				rect.y1 &= ~15;
				rect.x2 = (rect.x2 + 15) & ~15;
				rect.y2 = (rect.y2 + 15) & ~15;
				if (!backEnd.currentScissor.Equals(rect) && r_useScissor.GetBool()) {
					GL_Scissor(view->viewportRect.x1 + rect.x1, view->viewportRect.y1 + rect.y1, rect.GetWidth(),
					           rect.GetHeight());
					backEnd.currentScissor = rect;
				}
				// Turns the write masks off so that the clear reaches the stencil.
				GL_State(0);
				// 128 is the middle of the eight-bit range, which leaves room to count both up and
				// down. It is also the reference value of the interaction passes; the two have to
				// change together.
				GL_Clear(false, false, true, 128, 0.0f, 0.0f, 0.0f, 0.0f);
			}
			// The order decides who shadows whom. Local surfaces are lit when just the global
			// shadows are in the stencil, so local shadows do not fall on them; global surfaces
			// are lit last, under both. Moving one of these calls changes the shadows on screen.
			LoggedShadows("Global Light Shadows", light->globalShadowSurfaces, light);
			LoggedInteractions("Local Light Interactions", light->localLightSurfaces, light, GLST_DEPTHFUNC_EQUAL, true,
			                   lightDepthBounds);
			LoggedShadows("Local Light Shadows", light->localShadowSurfaces, light);
		} else {
			// Nothing prepared the stencil for this light, so it must not be tested.
			LoggedInteractions("Local Light Interactions", light->localLightSurfaces, light, GLST_DEPTHFUNC_EQUAL,
			                   false, lightDepthBounds);
		}
		LoggedInteractions("Global Light Interactions", light->globalLightSurfaces, light, GLST_DEPTHFUNC_EQUAL,
		                   shadowed, lightDepthBounds);
		if (!r_skipTranslucent.GetBool()) {
			if (lightDepthBounds) {
				// The bounds test looks at the depth already stored at a pixel. For translucent
				// surfaces that is the depth of whatever lies behind them, which may be out of the
				// light's range while the surface itself is in it.
				GL_DepthBoundsTest(0.0f, 0.0f);
			}
			LoggedInteractions("Translucent Interactions", light->translucentLightSurfaces, light, GLST_DEPTHFUNC_LESS,
			                   false, false);
		}
		renderLog.CloseBlock();
	}
	GL_State(0);
	// Units 0 to 4 are the ones the interactions use.
	for (int unit = 0; unit <= 4; unit++) {
		RB_BindImageOnUnit(unit, nullptr);
	}
	GL_SelectTexture(0);
	if (lightDepthBounds) {
		GL_DepthBoundsTest(0.0f, 0.0f);
	}
	renderLog.CloseBlock();
	renderLog.CloseMainBlock();
}

// ---- shader passes ----

// A stage with GPU programs of its own: its vertex parameters and the images of its texture units.
void DrawProgramStage(const drawSurf_t* surf, const shaderStage_t* stage, uint64_t stageState) {
	const newShaderStage_t* program = stage->programStage;
	const float* regs = surf->materialRegisters;
	renderLog.OpenBlock("New Shader Stage");
	// GLST_OVERRIDE is a note between surface and pass, not a GL setting, so it is taken out of
	// the word.
	GL_State(stageState & ~GLST_OVERRIDE);
	renderProgManager.BindShader(program->glslProgram, program->vertexProgram, program->fragmentProgram, false);
	for (int k = 0; k < program->numVertexParms; k++) {
		const int* r = program->vertexParms[k];
		// Vertex parameter k goes to the k-th slot from RENDERPARM_USER on, its four components
		// read from four registers.
		SetParm((renderParm_t)(RENDERPARM_USER + k), Register(regs, r[0]), Register(regs, r[1]), Register(regs, r[2]),
		        Register(regs, r[3]));
	}
	// A program with optional skinning serves static and skinned surfaces alike and learns from
	// this parameter which one it gets. It is cleared after the draw, or the next static surface
	// would be treated as skinned.
	const bool skinning = surf->jointHandle != 0 && renderProgManager.ShaderHasOptionalSkinning();
	if (skinning) {
		SetParm(RENDERPARM_ENABLE_SKINNING, 1, 1, 1, 1);
	}
	for (int i = 0; i < program->numFragmentMaps; i++) {
		// A null map leaves its unit as it is, both here and when the units are released.
		if (program->fragmentMaps[i] != nullptr) {
			RB_BindImageOnUnit(i, program->fragmentMaps[i]);
		}
	}
	RB_DrawElementsWithCounters(surf);
	for (int i = 0; i < program->numFragmentMaps; i++) {
		if (program->fragmentMaps[i] != nullptr) {
			RB_BindImageOnUnit(i, nullptr);
		}
	}
	if (skinning) {
		SetParm(RENDERPARM_ENABLE_SKINNING, 0, 0, 0, 0);
	}
	renderProgManager.Unbind();
	renderLog.CloseBlock();
}

// The frame of a stage's video on units 0 to 2; a frame without planes takes the plain texture program.
void BindCinematicFrame(kuCinematic* cinematic) {
	// Has to be called after the caller has chosen a video program, because a frame without planes
	// replaces that program with the plain texture one.
	if (r_skipDynamicTextures.GetBool()) {
		RB_BindImageOnUnit(0, globalImages->defaultImage);
		return;
	}
	const renderView_s& rv = backEnd.viewDef->viewParms;
	// globalParms[11] is in seconds and the view's time in milliseconds: 2.5 and 1000 ask for the
	// frame at 3500.
	const cinematicFrame_t frame = cinematic->ImageForTime((int)(1000.0f * rv.globalParms[11]) + rv.times[0]);
	if (frame.lumaImage != nullptr) {
		RB_BindImageOnUnit(0, frame.lumaImage);
		RB_BindImageOnUnit(1, frame.chromaRedImage);
		RB_BindImageOnUnit(2, frame.chromaBlueImage);
		return;
	}
	RB_BindImageOnUnit(0, frame.image != nullptr ? frame.image : globalImages->blackImage);
	renderProgManager.BindShader_TextureVertexColor();
}

void DrawOrdinaryStage(const drawSurf_t* surf, const shaderStage_t* stage, uint64_t stageState) {
	const kuMaterial* material = surf->material;
	const float* regs = surf->materialRegisters;
	float color[4];
	for (int c = 0; c < 4; c++) {
		color[c] = Register(regs, stage->colorRegisters[c]);
	}
	// stages that cannot change the image
	const uint64_t blend = stageState & (GLST_SRCBLEND_BITS | GLST_DSTBLEND_BITS);
	// Adding a colour of zero or blending with an alpha of zero leaves the image as it is. Other
	// blend modes are drawn even with a black colour, since there black can still darken the
	// image.
	if ((blend == (GLST_SRCBLEND_ONE | GLST_DSTBLEND_ONE) && color[0] <= 0 && color[1] <= 0 && color[2] <= 0) ||
	    (blend == (GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA) && color[3] <= 0)) {
		return;
	}
	renderLog.OpenBlock("Old Shader Stage");
	GL_Color(color);
	const bool gui = surf->entitySpace->guiSurface;
	const bool override = (stageState & GLST_OVERRIDE) != 0;
	const int textureColor = surf->jointHandle != 0 ? BUILTIN_TEXTURE_VERTEXCOLOR_SKINNED : BUILTIN_TEXTURE_VERTEXCOLOR;
	kuCinematic* cinematic = stage->texture.cinematic;
	stageVertexColor_t vertexColor = stage->vertexColor;
	// A GUI surface uses the GUI programs when its state bits carry the override and the texture
	// programs otherwise. In the world a screen texgen comes before a video, so a stage with both
	// gets the texgen program.
	if (gui) {
		if (cinematic != nullptr) {
			renderProgManager.BindShader_Builtin(override ? BUILTIN_CINE_GUI : BUILTIN_CINE);
		} else {
			renderProgManager.BindShader_Builtin(override ? BUILTIN_GUI : textureColor);
		}
		vertexColor = VERTEX_COLOR_MODULATE;  // 2D is coloured by its vertices
	} else if (stage->texture.texgen == TG_SCREEN || stage->texture.texgen == TG_SCREEN2) {
		renderProgManager.BindShader_TextureTexGenVertexColor();
	} else if (cinematic != nullptr) {
		renderProgManager.BindShader_Cine();
	} else {
		renderProgManager.BindShader_Builtin(textureColor);
	}
	SetVertexColorParms(vertexColor);
	// The program is already bound at this point, which BindCinematicFrame counts on.
	if (cinematic != nullptr) {
		BindCinematicFrame(cinematic);
	} else {
		GL_SelectTexture(0);
		RB_BindMaterialImage(stage->texture.image);
	}
	// Without a depth prefill (2D) nothing else would keep the thin parts of the image out.
	const float alphaTest = stage->alphaTested ? Register(regs, stage->alphaTestRegister) : 0.0f;
	// Set for each stage, to 0 when it is not alpha tested, so that no threshold of an earlier
	// draw remains.
	SetParm(RENDERPARM_ALPHA_TEST, alphaTest, alphaTest, alphaTest, alphaTest);
	if (stage->privatePolygonOffset != 0.0f) {
		GL_PolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * stage->privatePolygonOffset);
		stageState |= GLST_POLYGON_OFFSET;
	}
	GL_State(stageState & ~GLST_OVERRIDE);
	// Last before the draw, because it may put a program of its own in place of the one chosen
	// above.
	RB_PrepareStageTexturing(stage, surf);
	RB_DrawElementsWithCounters(surf);
	RB_FinishStageTexturing(stage, surf);
	if (stage->alphaTested) {
		SetParm(RENDERPARM_ALPHA_TEST, 0, 0, 0, 0);
	}
	if (stage->privatePolygonOffset != 0.0f) {
		GL_PolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * material->GetPolygonOffset());
	}
	renderLog.CloseBlock();
}

// The entity's matrices, with a GUI shifted sideways in clip space by its stereo depth.
void LoadShaderPassSpace(const drawSurf_t* surf, float shift, bool shifted) {
	const viewEntity_t* space = surf->entitySpace;
	if (shifted) {
		kuRenderMatrix mvp = space->modelToClip;
		// Changes a copy of the matrix. The constant of the x row is added in clip space, so for
		// 2D, where w is 1, a shift of 0.1 moves the surface by a twentieth of the viewport's
		// width.
		mvp[0][3] += shift;
		RB_SetMVP(mvp);
	} else {
		LoadMVP(space);
	}
	float origin[4];
	GlobalPointToLocal(space->modelMatrix, backEnd.viewDef->viewParms.viewOrigin, origin, 1.0f);
	SetParm(RENDERPARM_LOCALVIEWORIGIN, origin);
	float transposed[16];
	// The model matrix is stored by columns and the parameters hold rows, so it is transposed and
	// passed as four parameters starting at the X row.
	R_MatrixTranspose(space->modelMatrix, transposed);
	renderProgManager.SetRenderParms(RENDERPARM_MODELMATRIX_X, transposed, 4);
	R_MatrixTranspose(space->modelToEyeMatrix, transposed);
	renderProgManager.SetRenderParms(RENDERPARM_MODELVIEWMATRIX_X, transposed, 4);
	backEnd.currentSpace = space;
}

// A surface whose material says it is not drawn by this eye of a stereo pair.
bool SkippedByStereoEye(const kuMaterial* material, int stereoEye) {
	if (stereoEye == 0 || material->GetStereoEye() == 0) {
		return false;
	}
	// An eye of 0 means no preference and has returned above. A material for eye 1 is skipped
	// while eye -1 is drawn; with stereoRender_swapEyes it is skipped for eye 1 instead.
	const bool same = material->GetStereoEye() == stereoEye;
	return stereoRender_swapEyes.GetBool() ? same : !same;
}

// The light-independent stages; returns how many surfaces were handled before the first post-process
// surface that must wait for the screen to be copied. guiStereoScreenOffset shifts 2D by its stereo depth.
int RB_DrawShaderPasses(drawSurf_t** surfs, int count, float guiStereoScreenOffset, int stereoEye) {
	// Called up to twice for a view: first over the whole list, stopping where surfaces need the
	// screen copy, then over the rest once the copy is made. A view without entities is taken as
	// 2D.
	const viewDef_t* view = backEnd.viewDef;
	const bool view2D = view->entityList == nullptr;
	float lastShift = 0.0f;
	int i = 0;
	for (; i < count; i++) {
		const drawSurf_t* surf = surfs[i];
		const kuMaterial* material = surf->material;
		if (material == nullptr || surf->entitySpace == nullptr || material->GetNumAmbientStages() == 0 ||
		    material->GetSuppressInSubview() || material->GetPortalSky() || surf->indexCount == 0) {
			continue;
		}
		// The index returned is where the second call picks up, so this has to be a break and not
		// a continue. It relies on the list being sorted, with post-process surfaces at its end.
		if (material->GetSort() >= (float)SORT_POST_PROCESS && !backEnd.currentRenderCopied) {
			break;
		}
		if (SkippedByStereoEye(material, stereoEye)) {
			continue;
		}
		// an x-ray view shows only the entities made for it
		if (view->xraySubview && surf->entitySpace->xrayHidden) {
			continue;
		}
		renderLog.OpenBlock(material->GetName());
		// for GUI surfaces the sort key holds the stereo depth
		const float shift = surf->sortKey * guiStereoScreenOffset;
		// GUI surfaces can share an entity and still lie at different stereo depths, so the shift
		// is compared as well. The first surface loads in any case, because the caller leaves the
		// sentinel in currentSpace.
		if (surf->entitySpace != backEnd.currentSpace || shift != lastShift) {
			LoadShaderPassSpace(surf, shift, guiStereoScreenOffset != 0.0f);
			lastShift = shift;
		}
		SetScissor(view, surf->scissor);
		// GUI surfaces may be turned either way, so they are not culled.
		GL_Cull(surf->entitySpace->guiSurface ? CULL_TWO_SIDED : material->GetCull());
		uint64_t surfState = surf->extraStateBits;
		if ((material->GetFlags() & MATFLAG_POLYGON_OFFSET) != 0) {
			GL_PolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * material->GetPolygonOffset());
			surfState = GLST_POLYGON_OFFSET;
		}
		const float* regs = surf->materialRegisters;
		for (int s = 0; s < material->GetNumStages(); s++) {
			const shaderStage_t* stage = material->GetStage(s);
			if (stage->lighting != LIGHTING_AMBIENT || !StageEnabled(regs, stage)) {
				continue;
			}
			// With the override the surface's own bits replace those of the stage; otherwise the
			// two are combined.
			uint64_t stageState = (surfState & GLST_OVERRIDE) != 0 ? surfState : surfState | stage->stateBits;
			if ((stageState & (GLST_SRCBLEND_BITS | GLST_DSTBLEND_BITS)) == (GLST_SRCBLEND_ZERO | GLST_DSTBLEND_ONE)) {
				continue;  // changes nothing
			}
			if (view2D && surf->entitySpace->guiSurface) {
				// a material's depth test belongs to the world: 2D has no depth to be equal to
				stageState = (stageState & ~GLST_DEPTHFUNC_BITS) | GLST_DEPTHFUNC_ALWAYS;
			}
			if (stage->programStage != nullptr) {
				if (!r_skipNewAmbient.GetBool()) {
					DrawProgramStage(surf, stage, stageState);
				}
			} else {
				DrawOrdinaryStage(surf, stage, stageState);
			}
		}
		renderLog.CloseBlock();
	}
	GL_Cull(CULL_FRONT_SIDED);
	// Leaves white behind for later draws that set no colour.
	GL_Color(1.0f, 1.0f, 1.0f);
	return i;
}

// ---- fog and blend lights ----

void RB_T_BasicFog(const drawSurf_t* surfs, const float planes[4][4], const kuRenderMatrix* inverseProjection) {
	// With an inverse projection the surface is the unit cube standing for the light volume;
	// without one the surfaces are ordinary ones in their entity's space. Either way the four
	// planes have to end up in the space of the vertices being drawn.
	const viewDef_t* view = backEnd.viewDef;
	backEnd.currentSpace = nullptr;
	for (const drawSurf_t* surf = surfs; surf != nullptr; surf = surf->lightChainNext) {
		if (surf->scissor.IsEmpty()) {
			continue;
		}
		SetScissor(view, surf->scissor);
		if (surf->entitySpace != backEnd.currentSpace) {
			float local[4][4];
			if (inverseProjection != nullptr) {
				// the planes and the cube both go through the light's projection
				kuRenderMatrix mvp;
				kuRenderMatrix::Multiply(view->worldSpaceEntity.modelToClip, *inverseProjection, mvp);
				RB_SetMVP(mvp);
				for (int p = 0; p < 4; p++) {
					for (int j = 0; j < 4; j++) {
						local[p][j] = 0.0f;
						for (int k = 0; k < 4; k++) {
							// A cube corner c lies at inverse * c in the world, so a plane
							// evaluated there equals (plane * inverse) evaluated at c. The matrix
							// of the corners and that of the planes thus stay in step.
							// currentSpace is not stored on this path, as the matrix loaded is not
							// the entity's own.
							local[p][j] += planes[p][k] * (*inverseProjection)[k][j];
						}
					}
				}
			} else {
				LoadMVP(surf->entitySpace);
				for (int p = 0; p < 4; p++) {
					GlobalPlaneToLocal(surf->entitySpace->modelMatrix, planes[p], local[p]);
				}
				backEnd.currentSpace = surf->entitySpace;
			}
			SetParm(RENDERPARM_TEXGEN_0_S, local[0]);
			SetParm(RENDERPARM_TEXGEN_0_T, local[1]);
			// The last two are crossed: plane 2 goes to T and plane 3 to S of the second texture.
			// The table in RB_FogPass is laid out for this.
			SetParm(RENDERPARM_TEXGEN_1_T, local[2]);
			SetParm(RENDERPARM_TEXGEN_1_S, local[3]);
		}
		renderProgManager.BindShader_Builtin(surf->jointHandle != 0 ? BUILTIN_FOG_SKINNED : BUILTIN_FOG);
		RB_DrawElementsWithCounters(surf);
	}
}

// The caller has bound the program, the images and the colour. What is left to do for each entity
// is to move the light's planes into its space; plane 3, the falloff, goes to the second texture's
// S.
void RB_T_BlendLight(const drawSurf_t* surfs, const viewLight_t* light) {
	const viewDef_t* view = backEnd.viewDef;
	backEnd.currentSpace = nullptr;
	for (const drawSurf_t* surf = surfs; surf != nullptr; surf = surf->lightChainNext) {
		if (surf->scissor.IsEmpty()) {
			continue;
		}
		SetScissor(view, surf->scissor);
		if (surf->entitySpace != backEnd.currentSpace) {
			LoadMVP(surf->entitySpace);
			float planes[4][4];
			for (int p = 0; p < 4; p++) {
				GlobalPlaneToLocal(surf->entitySpace->modelMatrix, light->lightProject[p], planes[p]);
			}
			SetParm(RENDERPARM_TEXGEN_0_S, planes[0]);
			SetParm(RENDERPARM_TEXGEN_0_T, planes[1]);
			SetParm(RENDERPARM_TEXGEN_0_Q, planes[2]);
			SetParm(RENDERPARM_TEXGEN_1_S, planes[3]);
			backEnd.currentSpace = surf->entitySpace;
		}
		RB_DrawElementsWithCounters(surf);
	}
}

void RB_FogPass(const viewLight_t* light) {
	const viewDef_t* view = backEnd.viewDef;
	const kuMaterial* material = light->lightShader;
	const float* regs = light->materialRegisters;
	// A fog material without stages gives white with a distance of 1, which the rule below turns
	// into the default density.
	float fogColor[4] = {1, 1, 1, 1};
	if (material->GetNumStages() > 0) {
		const shaderStage_t* stage = material->GetStage(0);
		for (int c = 0; c < 4; c++) {
			fogColor[c] = Register(regs, stage->colorRegisters[c]);
		}
	}
	GL_Color(fogColor);
	// the colour's alpha is the distance at which the fog is opaque
	const float d = fogColor[3];
	// The fog reaches the end of its texture at distance d. At d = 500, a is -0.001; eye z is
	// negative in front of the camera, so a point 500 away gets -0.001 * -500 + 0.5 = 1, one at
	// 250 gets 0.75 and the camera itself 0.5. A distance of 1 or less counts as 500.
	const float a = d <= 1.0f ? -0.001f : -0.5f / d;
	RB_BindImageOnUnit(0, globalImages->GetImage("_fog"));
	RB_BindImageOnUnit(1, globalImages->GetImage("_fogEnter"));

	const float* m = view->worldSpaceEntity.modelToEyeMatrix;
	const float* f = light->fogDepthPlane;
	const kuVec3& org = view->viewParms.viewOrigin;
	// The first plane measures depth along the view, the third a vertex's distance from the fog
	// plane, and the fourth the viewer's distance from it, which is the same for all vertices and
	// so sits in the constant alone.
	const float planes[4][4] = {
	    {a * m[2], a * m[6], a * m[10], a * m[14] + 0.5f},
	    {0.0f, 0.0f, 0.0f, 0.5f},
	    {0.001f * f[0], 0.001f * f[1], 0.001f * f[2], 0.001f * f[3] + 0.5078125f},
	    {0.0f, 0.0f, 0.0f, 0.001f * (f[0] * org.x + f[1] * org.y + f[2] * org.z + f[3]) + 0.5078125f}};

	// EQUAL confines the fog to the visible surface of each pixel. Without it, hidden surfaces
	// would fog the same pixel again.
	GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLST_DEPTHMASK | GLST_DEPTHFUNC_EQUAL);
	RB_T_BasicFog(light->globalLightSurfaces, planes, nullptr);
	RB_T_BasicFog(light->localLightSurfaces, planes, nullptr);

	// the volume's far side fogs what lies inside it and has no surface of its own
	GL_State(GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLST_DEPTHMASK | GLST_DEPTHFUNC_LESS);
	GL_Cull(CULL_BACK_SIDED);
	// The cube surface is shared by the back end and carries no entity or scissor of its own for
	// this use. Both are filled in for each fog light, as RB_T_BasicFog reads them.
	backEnd.unitCubeSurface.entitySpace = &view->worldSpaceEntity;
	backEnd.unitCubeSurface.scissor = view->viewScissor;
	RB_T_BasicFog(&backEnd.unitCubeSurface, planes, &light->inverseBaseLightProject);
	GL_Cull(CULL_FRONT_SIDED);
}

// Each stage that is on is drawn over both lists with its own blend mode. The depth test is EQUAL
// and depth writes are masked whatever the stage's bits say, so just the visible surfaces are
// tinted.
void RB_BlendLightPass(const viewLight_t* light) {
	const kuMaterial* material = light->lightShader;
	const float* regs = light->materialRegisters;
	RB_BindImageOnUnit(1, light->falloffImage);
	GL_SelectTexture(0);
	renderProgManager.BindShader_BlendLight();
	for (int s = 0; s < material->GetNumStages(); s++) {
		const shaderStage_t* stage = material->GetStage(s);
		if (!StageEnabled(regs, stage)) {
			continue;
		}
		GL_State(stage->stateBits | GLST_DEPTHMASK | GLST_DEPTHFUNC_EQUAL);
		RB_BindImageOnUnit(0, stage->texture.image != nullptr ? stage->texture.image : globalImages->whiteImage);
		if (stage->texture.matrixSet) {
			RB_LoadShaderTextureMatrix(regs, &stage->texture);
		}
		float color[4];
		for (int c = 0; c < 4; c++) {
			color[c] = Register(regs, stage->colorRegisters[c]);
		}
		GL_Color(color);
		RB_T_BlendLight(light->globalLightSurfaces, light);
		RB_T_BlendLight(light->localLightSurfaces, light);
	}
}

void RB_FogAllLights(const viewDef_t* view) {
	renderLog.OpenMainBlock(MRB_FOG_ALL_LIGHTS);
	renderLog.OpenBlock("RB_FogAllLights");
	// The passes before this one loaded other parameters, so no entity counts as current.
	backEnd.currentSpace = nullptr;
	for (const viewLight_t* light = view->lightList; light != nullptr; light = light->next) {
		const kuMaterial* material = light->lightShader;
		if (material == nullptr) {
			continue;
		}
		if (material->IsFogLight()) {
			renderLog.OpenBlock(material->GetName());
			RB_FogPass(light);
		} else if (material->IsBlendLight()) {
			// a blend light only tints what it shines on as a whole
			if (light->globalLightSurfaces == nullptr || r_skipBlendLights.GetBool()) {
				continue;
			}
			renderLog.OpenBlock(material->GetName());
			RB_BlendLightPass(light);
		} else {
			// Like the continue above, this leaves before a log block is opened. Both kinds that
			// were drawn meet below, where unit 1 is released and the one block closed.
			continue;
		}
		RB_BindImageOnUnit(1, nullptr);
		GL_SelectTexture(0);
		renderProgManager.Unbind();
		renderLog.CloseBlock();
	}
	renderLog.CloseBlock();
	renderLog.CloseMainBlock();
}

void RB_DrawViewInternal(const viewDef_t* view, int stereoEye) {
	renderLog.OpenBlock("RB_DrawViewInternal");
	// Runs before the first draw, so that all images of the view are back in place before a pass
	// binds them. It changes the material, hence the cast on a list that is otherwise read-only.
	for (int i = 0; i < view->surfaceCount; i++) {
		const kuMaterial* material = view->surfaceList[i]->material;
		if (material != nullptr) {
			const_cast<kuMaterial*>(material)->EnsureNotPurged();
		}
	}
	const kuScreenRect& vp = view->viewportRect;
	GL_Viewport(vp.x1, vp.y1, vp.GetWidth(), vp.GetHeight());
	GL_Scissor(vp.x1 + view->viewScissor.x1, vp.y1 + view->viewScissor.y1, view->viewScissor.GetWidth(),
	           view->viewScissor.GetHeight());
	// GL was set directly, so the cache is brought into line; the passes compare against it in
	// SetScissor.
	backEnd.currentScissor = view->viewScissor;
	// Not a cull mode, so the next GL_Cull cannot match the cached value and has to set GL anew.
	backEnd.glState.cullType = -1;

	GL_State(0);
	// Clears depth and stencil but not colour, so a view is drawn over what is already in the
	// buffer. State 0 comes first to open the write masks.
	GL_Clear(false, true, true, 128, 0.0f, 0.0f, 0.0f, 0.0f);
	GL_Cull(CULL_FRONT_SIDED);
	qglBindVertexArray(glConfig.globalVertexArray);

	const kuVec3& org = view->viewParms.viewOrigin;
	SetParm(RENDERPARM_GLOBALEYEPOS, org.x, org.y, org.z, 1.0f);
	// Half the light scale: 2 gives 1, and 3 gives 1.5.
	const float overbright = r_lightScale.GetFloat() * 0.5f;
	SetParm(RENDERPARM_OVERBRIGHT, overbright, overbright, overbright, overbright);
	float proj[16];
	R_MatrixTranspose(view->projMatrix, proj);
	renderProgManager.SetRenderParms(RENDERPARM_PROJMATRIX_X, proj, 4);

	RB_FillDepthBufferFast(view->surfaceList, view->surfaceCount);
	if (!r_skipInteractions.GetBool()) {
		RB_DrawInteractions(view);
	}
	// Index of the first surface that has not been drawn yet. What lies between it and the end of
	// the list waits for the screen copy below.
	int processed = 0;
	if (!r_skipShaderPasses.GetBool()) {
		renderLog.OpenMainBlock(MRB_DRAW_SHADER_PASSES);
		const bool is3D = view->entityList != nullptr;
		if (is3D && r_skipAmbient.GetBool()) {
			// Counts the whole list as done, which also keeps the post-process part below from
			// running.
			processed = view->surfaceCount;
		} else {
			renderLog.OpenBlock("RB_DrawShaderPasses");
			GL_SelectTexture(1);
			globalImages->BindNull();
			GL_SelectTexture(0);
			backEnd.currentSpace = FORCE_RELOAD_SPACE;
			// Only 2D views are shifted here: eye -1 and a separation of 0.02 give -0.02, and a
			// surface with sort key 2 then moves by -0.04. A mono view has eye 0 and so no shift.
			const float guiStereoScreenOffset = is3D ? 0.0f : (float)stereoEye * view->viewParms.stereoSeparation;
			processed = RB_DrawShaderPasses(view->surfaceList, view->surfaceCount, guiStereoScreenOffset, stereoEye);
			renderLog.CloseBlock();
		}
		renderLog.CloseMainBlock();
	}
	if (!r_skipFogLights.GetBool() && !r_showOverDraw.GetBool() && !view->xraySubview) {
		RB_FogAllLights(view);
	}
	if (r_motionBlur.GetInteger() > 0) {
		kuImage* currentDepth = globalImages->GetImage("_currentDepth");
		// Taken after the world's depth is complete; RB_MotionBlur reads this copy when the view
		// is finished.
		if (currentDepth != nullptr) {
			currentDepth->CopyDepthbuffer(vp.x1, vp.y1, vp.GetWidth(), vp.GetHeight());
		}
	}
	if (processed < view->surfaceCount && !r_skipPostProcess.GetBool()) {
		// what is left reads the image drawn so far
		renderLog.Printf("Resolve to %i x %i buffer\n", vp.GetWidth(), vp.GetHeight());
		GL_SelectTexture(0);
		kuImage* currentRender = globalImages->GetImage("_currentRender");
		if (currentRender != nullptr) {
			// Fog is already in the image at this point, so surfaces that read the copy see it
			// fogged.
			R_CopyFramebufferToImage(currentRender, vp.x1, vp.y1, vp.GetWidth(), vp.GetHeight());
		}
		// Lets RB_DrawShaderPasses go past the post-process sort, where it stopped the first time.
		backEnd.currentRenderCopied = true;
		SetParm(RENDERPARM_SCREENCORRECTIONFACTOR, 1, 1, 0, 1);
		// Scales window pixels to 0 to 1 over the viewport: pixel 640 of a width of 1280 becomes
		// 0.5.
		SetParm(RENDERPARM_WINDOWCOORD, 1.0f / vp.GetWidth(), 1.0f / vp.GetHeight(), 0, 1);
		renderLog.OpenMainBlock(MRB_DRAW_SHADER_PASSES_POST);
		if (!(view->entityList != nullptr && r_skipAmbient.GetBool())) {
			renderLog.OpenBlock("RB_DrawShaderPasses");
			backEnd.currentSpace = FORCE_RELOAD_SPACE;
			// The sentinel makes the first surface load its matrices again, since fog has replaced
			// them.
			RB_DrawShaderPasses(view->surfaceList + processed, view->surfaceCount - processed, 0.0f, stereoEye);
			renderLog.CloseBlock();
		}
		renderLog.CloseMainBlock();
	}
	RB_RenderDebugTools(view->surfaceList, view->surfaceCount);
	renderLog.CloseBlock();
}

// Blurs the view along the camera's motion since the last frame, from a copy of the image and the depth.
void RB_MotionBlur() {
	const viewDef_t* view = backEnd.viewDef;
	// Subviews are left out, and so do not disturb the stored matrix of the main camera.
	if (view->entityList == nullptr || r_motionBlur.GetInteger() <= 0 || view->subview) {
		return;
	}
	// previous world-space MVP of each eye
	static kuRenderMatrix previousMVP[2];

	// alpha 1 blurs; 0 keeps the weapon and what asks not to be blurred
	GL_State(GLST_DEPTHMASK | GLST_COLORMASK);
	// Writes alpha and nothing else: 1 over the whole view first, then 0 where the surfaces chosen
	// below are drawn.
	GL_Clear(true, false, false, 0, 0.0f, 0.0f, 0.0f, 1.0f);
	GL_Color(0.0f, 0.0f, 0.0f, 0.0f);
	RB_BindImageOnUnit(0, globalImages->blackImage);
	backEnd.currentSpace = nullptr;
	for (int i = 0; i < view->surfaceCount; i++) {
		const drawSurf_t* surf = view->surfaceList[i];
		if (surf->material == nullptr || surf->material->GetCoverage() == COVERAGE_TRANSLUCENT ||
		    surf->entitySpace == nullptr) {
			continue;
		}
		// a mirror or camera surface shows another view: blurring it by this camera's motion would smear it
		if (!surf->entitySpace->weaponDepthRange && !surf->entitySpace->noMotionBlur && !surf->material->GetSubview()) {
			continue;
		}
		if (surf->entitySpace != backEnd.currentSpace) {
			LoadMVP(surf->entitySpace);
			backEnd.currentSpace = surf->entitySpace;
		}
		renderProgManager.BindShader_Builtin(surf->jointHandle != 0 ? BUILTIN_TEXTURE_VERTEXCOLOR_SKINNED
		                                                            : BUILTIN_TEXTURE_VERTEXCOLOR);
		RB_DrawElementsWithCounters(surf);
	}

	GL_State(GLST_DEPTHFUNC_ALWAYS);
	const kuScreenRect& vp = view->viewportRect;
	kuImage* currentRender = globalImages->GetImage("_currentRender");
	if (currentRender != nullptr) {
		// Copied after the mask is drawn, so the image carries the mask in its alpha channel.
		R_CopyFramebufferToImage(currentRender, vp.x1, vp.y1, vp.GetWidth(), vp.GetHeight());
	}

	// Slot 1 belongs to eye 1; a mono view and eye -1 share slot 0. The eyes need separate
	// histories, or the distance between them would count as motion.
	const int eye = view->viewParms.stereoEye == 1 ? 1 : 0;
	kuRenderMatrix inverse, motion;
	if (!kuRenderMatrix::Inverse(view->worldSpaceEntity.modelToClip, inverse)) {
		return;  // a degenerate view has no motion to show
	}
	// Takes a clip position of this frame back to the world and forward into the last frame's clip
	// space. With a still camera the product is the identity and nothing moves. The old matrix has
	// to be used before the next line replaces it.
	kuRenderMatrix::Multiply(previousMVP[eye], inverse, motion);
	previousMVP[eye] = view->worldSpaceEntity.modelToClip;
	RB_SetMVP(motion);

	GL_State(GLST_DEPTHFUNC_ALWAYS);
	GL_Cull(CULL_TWO_SIDED);
	renderProgManager.BindShader_MotionBlur();
	const float samples = (float)(1 << (r_motionBlur.GetInteger() > 5 ? 5 : r_motionBlur.GetInteger()));
	// The overbright parameter carries the sample count for this program. RB_DrawViewInternal sets
	// its usual value again at the start of the next view.
	SetParm(RENDERPARM_OVERBRIGHT, samples, samples, samples, samples);
	RB_BindImageOnUnit(0, currentRender);
	RB_BindImageOnUnit(1, globalImages->GetImage("_currentDepth"));
	RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
	GL_Cull(CULL_FRONT_SIDED);
	renderProgManager.Unbind();
}

}  // namespace

// Passes the matrix by rows. It does not touch backEnd.currentSpace, so a caller that loads a
// matrix not belonging to the current entity has to see to that itself.
void RB_SetMVP(const kuRenderMatrix& mvp) {
	RB_SetParm(GUIPARM_MVP_X, mvp[0]);
	RB_SetParm(GUIPARM_MVP_Y, mvp[1]);
	RB_SetParm(GUIPARM_MVP_Z, mvp[2]);
	RB_SetParm(GUIPARM_MVP_W, mvp[3]);
}

void RB_GetShaderTextureMatrix(const float* registers, const textureStage_t* texture, float matrix[16]) {
	float* m = matrix;
	memset(m, 0, 16 * sizeof(float));
	m[10] = m[15] = 1.0f;
	if (registers == nullptr) {
		m[0] = m[5] = 1.0f;
		return;
	}
	// Spreads the 2 x 3 matrix named by registers over a 4 x 4 one stored by columns: scale and
	// rotation in 0, 1, 4 and 5, the offsets in 12 and 13. Without registers the result is the
	// identity.
	m[0] = registers[texture->matrix[0][0]];
	m[4] = registers[texture->matrix[0][1]];
	m[12] = registers[texture->matrix[0][2]];
	m[1] = registers[texture->matrix[1][0]];
	m[5] = registers[texture->matrix[1][1]];
	m[13] = registers[texture->matrix[1][2]];
	// A long scroll loses float precision in the programs; the fraction repeats the same.
	for (int i : {12, 13}) {
		if (m[i] < -40.0f || m[i] > 40.0f) {
			// Takes off the whole part towards zero: 41.25 becomes 0.25 and -57.5 becomes -0.5.
			// Offsets from -40 to 40 stay as they are.
			m[i] -= std::trunc(m[i]);
		}
	}
}

void RB_LoadShaderTextureMatrix(const float* registers, const textureStage_t* texture) {
	// A stage without a matrix still loads the identity, since the parameters would otherwise keep
	// the matrix of the stage before.
	float s[4] = {1, 0, 0, 0};
	float t[4] = {0, 1, 0, 0};
	if (texture->matrixSet) {
		float m[16];
		RB_GetShaderTextureMatrix(registers, texture, m);
		const float ms[4] = {m[0], m[4], m[8], m[12]};
		const float mt[4] = {m[1], m[5], m[9], m[13]};
		memcpy(s, ms, sizeof(s));
		memcpy(t, mt, sizeof(t));
		if (renderLog.DetailLevel() != 0) {
			renderLog.Printf("Setting Texture Matrix\n");
			renderLog.Printf("Texture Matrix S : %4.3f, %4.3f, %4.3f, %4.3f\n", s[0], s[1], s[2], s[3]);
			renderLog.Printf("Texture Matrix T : %4.3f, %4.3f, %4.3f, %4.3f\n", t[0], t[1], t[2], t[3]);
		}
	}
	SetParm(RENDERPARM_TEXTUREMATRIX_S, s);
	SetParm(RENDERPARM_TEXTUREMATRIX_T, t);
}

void RB_DrawView(const void* data, int stereoEye) {
	const drawViewCommand_t* cmd = static_cast<const drawViewCommand_t*>(data);
	const viewDef_t* view = cmd->viewDef;
	// Reset before the early returns: a screen copy made for one view must not let the next one
	// draw its post-process surfaces too soon.
	backEnd.currentRenderCopied = false;
	backEnd.viewDef = view;
	if (view->surfaceCount == 0) {
		return;
	}
	// Skips 3D views alone; 2D views and those marked guiOnly are still drawn.
	if (r_skipRender.GetBool() && view->entityList != nullptr && !view->guiOnly) {
		return;
	}
	backEnd.counters.c_surfaces += view->surfaceCount;
	RB_ShowOverdraw();
	// The order matters: the motion blur reads the finished image and the depth copy that this
	// call leaves behind.
	RB_DrawViewInternal(view, stereoEye);
	RB_MotionBlur();

	if (r_drawEyeColor.GetBool()) {
		const kuScreenRect& vp = view->viewportRect;
		GL_Scissor((vp.x1 + vp.x2) / 2, (vp.y1 + vp.y2) / 2, 32, 32);
		const float grey = stereoEye == 0 ? 0.5f : 0.0f;
		GL_Clear(true, false, false, 0, stereoEye == -1 ? 1.0f : grey, stereoEye == 1 ? 1.0f : grey, grey, 1.0f);
	}
}
// The one way ordinary surfaces reach GL. The caller has bound the program and images and set the
// parameters; this function binds the buffers, sends the parameters and draws. If something it
// needs is gone it returns without drawing or counting.
void RB_DrawElementsWithCounters(const drawSurf_t* surf) {
	kuVertexBuffer vertexBuffer;
	kuIndexBuffer indexBuffer;
	if (!GetDrawBuffers(surf->vertexHandle, surf->indexHandle, &vertexBuffer, &indexBuffer)) {
		return;
	}
	renderLog.Printf("Binding Buffers: %p:%i %p:%i\n", (void*)(uintptr_t)vertexBuffer.GetAPIObject(),
	                 vertexBuffer.GetOffset(), (void*)(uintptr_t)indexBuffer.GetAPIObject(), indexBuffer.GetOffset());
	// a skinned surface is placed by its joints, so it needs them bound and a program that reads them
	if (surf->jointHandle != 0) {
		// The reverse case is dropped below as well: a surface without joints cannot go through a
		// program that needs them, unless skinning is optional there.
		if (!renderProgManager.ShaderUsesJoints()) {
			return;
		}
		kuJointBuffer jointBuffer;
		if (!vertexCache.GetJointBuffer(surf->jointHandle, &jointBuffer)) {
			kuLib::Warning("RB_DrawElementsWithCounters, jointBuffer == NULL");
			return;
		}
		qglBindBufferRange(GL_UNIFORM_BUFFER, 0, (GLuint)jointBuffer.GetAPIObject(), jointBuffer.GetOffset(),
		                   jointBuffer.GetNumJoints() * 48);
	} else if (renderProgManager.ShaderUsesJoints() && !renderProgManager.ShaderHasOptionalSkinning()) {
		return;
	}
	if (!RB_CommitParms()) {
		return;
	}

	BindIndexBuffer(indexBuffer);
	const bool caching = r_useStateCaching.GetBool();
	// Any one of three reasons sets the layout again: a shadow draw left its own, the buffer
	// changed, or state caching is off. Comparing the layout alone is not enough, as the pointers
	// stay tied to the old buffer.
	if (backEnd.glState.vertexLayout != 1 ||
	    backEnd.glState.currentVertexBuffer != (uint64_t)vertexBuffer.GetAPIObject() || !caching) {
		qglBindBufferARB(GL_ARRAY_BUFFER, (GLuint)vertexBuffer.GetAPIObject());
		backEnd.glState.currentVertexBuffer = (uint64_t)vertexBuffer.GetAPIObject();
		for (GLuint attrib : {0u, 2u, 3u, 4u, 8u, 9u}) {
			qglEnableVertexAttribArrayARB(attrib);
		}
		const GLsizei stride = sizeof(kuDrawVert);
		// The offsets mirror kuDrawVert: position at 0, texture coordinates as two half floats at
		// 12, then four groups of four bytes at 16, 20, 24 and 28. A change to that struct has to
		// be repeated here.
		qglVertexAttribPointerARB(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)0);
		qglVertexAttribPointerARB(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)16);
		qglVertexAttribPointerARB(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)24);
		qglVertexAttribPointerARB(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)28);
		qglVertexAttribPointerARB(8, 2, GL_HALF_FLOAT, GL_FALSE, stride, (const void*)12);
		qglVertexAttribPointerARB(9, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)20);
		backEnd.glState.vertexLayout = 1;
	}

	const int count = r_singleTriangle.GetBool() ? 3 : surf->indexCount;
	// The base vertex is the byte offset counted in whole vertices: for a surface stored 100
	// vertices into the buffer, index 0 means vertex 100. The index offset stays in bytes.
	qglDrawElementsBaseVertex(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)indexBuffer.GetOffset(),
	                          vertexBuffer.GetOffset() / (int)sizeof(kuDrawVert));
	backEnd.counters.c_drawElements++;
	backEnd.counters.c_drawIndexes += surf->indexCount;
}

void RB_CopyRender(const void* data) {
	const captureRenderCommand_t* cmd = static_cast<const captureRenderCommand_t*>(data);
	// Leaves out the clear as well as the copy.
	if (r_skipCopyTexture.GetBool()) {
		return;
	}
	renderLog.Printf("***************** RB_CopyRender *****************\n");
	if (cmd->image != nullptr) {
		R_CopyFramebufferToImage(cmd->image, cmd->left, cmd->bottom, cmd->width, cmd->height);
	}
	// Independent of the copy, so a command without an image can still clear. Colour goes to zero
	// and stencil to 128, while depth is kept.
	if (cmd->clearAfterCopy) {
		GL_Clear(true, false, true, 128, 0.0f, 0.0f, 0.0f, 0.0f);
	}
}

// With dynamic resolution scaling the view was drawn smaller in the lower-left corner: stretch it over the window.
void RB_PostProcess(const void* data) {
	if (rs_enable.GetInteger() == 0) {
		return;
	}
	const postProcessViewCommand_t* cmd = static_cast<const postProcessViewCommand_t*>(data);
	const kuScreenRect& vp = cmd->viewDef->viewportRect;
	// the block is opened here as well, so that the frame's blocks stay balanced
	renderLog.OpenBlock("RB_PostProcess");
	kuImage* currentRender = globalImages->GetImage("_currentRender");
	if (currentRender != nullptr) {
		// Has to come before the viewport grows: the copy takes just the area the view was drawn
		// in, and the quad then covers the window with it.
		R_CopyFramebufferToImage(currentRender, vp.x1, vp.y1, vp.GetWidth(), vp.GetHeight());
	}
	GL_State(GLST_DEPTHMASK | GLST_DEPTHFUNC_ALWAYS);
	GL_Cull(CULL_TWO_SIDED);
	GL_Viewport(0, 0, tr.GetWidth(), tr.GetHeight());
	GL_Scissor(0, 0, tr.GetWidth(), tr.GetHeight());
	RB_BindImageOnUnit(0, currentRender);
	renderProgManager.BindShader_PostProcess();
	RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
	renderLog.CloseBlock();
}
