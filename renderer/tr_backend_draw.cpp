// Drawing one view: until the 3D passes exist every view is drawn as 2D is,
// the light-independent stages of each surface in list order.

#include "framework/Common.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/Material.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"

namespace {

void LoadSpace(const viewEntity_t* space) {
	if (space == backEnd.currentSpace) {
		return;
	}
	RB_SetMVP(space->modelToClip);
	backEnd.currentSpace = space;
}

void SetScissor(const viewDef_t* view, const kuScreenRect& scissor) {
	if (!r_useScissor.GetBool() || backEnd.currentScissor.Equals(scissor)) {
		return;
	}
	GL_Scissor(view->viewportRect.x1 + scissor.x1, view->viewportRect.y1 + scissor.y1, scissor.GetWidth(),
	           scissor.GetHeight());
	backEnd.currentScissor = scissor;
}

// The ambient stages of the surfaces, textured and coloured by their registers.
void DrawSurfaces(const viewDef_t* view) {
	const float texS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
	const float texT[4] = {0.0f, 1.0f, 0.0f, 0.0f};
	RB_SetParm(GUIPARM_TEXTURE_MATRIX_S, texS);
	RB_SetParm(GUIPARM_TEXTURE_MATRIX_T, texT);
	GL_Color(1.0f, 1.0f, 1.0f, 1.0f);
	RB_BindTextureColorProgram();

	backEnd.currentSpace = nullptr;
	for (int i = 0; i < view->surfaceCount; i++) {
		const drawSurf_t* surf = view->surfaceList[i];
		const kuMaterial* material = surf->material;
		if (material == nullptr || surf->indexCount == 0 || surf->entitySpace == nullptr) {
			continue;
		}
		LoadSpace(surf->entitySpace);
		SetScissor(view, surf->scissor);
		GL_Cull(surf->entitySpace->guiSurface ? CULL_TWO_SIDED : material->GetCull());
		const float* regs = surf->materialRegisters;
		for (int s = 0; s < material->GetNumStages(); s++) {
			const shaderStage_t* stage = material->GetStage(s);
			if (stage->lighting != LIGHTING_AMBIENT || (regs != nullptr && regs[stage->ifRegister] == 0.0f)) {
				continue;
			}
			const uint64_t stageState = (surf->extraStateBits & GLST_OVERRIDE) != 0
			                                ? surf->extraStateBits
			                                : surf->extraStateBits | stage->stateBits;
			const uint64_t blend = stageState & (GLST_SRCBLEND_BITS | GLST_DSTBLEND_BITS);
			if (blend == (GLST_SRCBLEND_ZERO | GLST_DSTBLEND_ONE)) {
				continue;  // changes nothing
			}
			float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
			if (regs != nullptr) {
				for (int c = 0; c < 4; c++) {
					color[c] = regs[stage->colorRegisters[c]];
				}
			}
			if ((blend == (GLST_SRCBLEND_ONE | GLST_DSTBLEND_ONE) && color[0] <= 0 && color[1] <= 0 && color[2] <= 0) ||
			    (blend == (GLST_SRCBLEND_SRC_ALPHA | GLST_DSTBLEND_ONE_MINUS_SRC_ALPHA) && color[3] <= 0)) {
				continue;
			}
			GL_Color(color);
			// 2D is coloured by its vertices
			const bool modulate = surf->entitySpace->guiSurface || stage->vertexColor == VERTEX_COLOR_MODULATE;
			const bool inverse = !surf->entitySpace->guiSurface && stage->vertexColor == VERTEX_COLOR_INVERSE_MODULATE;
			const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0}, minusOne[4] = {-1, -1, -1, -1};
			RB_SetParm(GUIPARM_VERTEX_COLOR_MODULATE, modulate ? one : inverse ? minusOne : zero);
			RB_SetParm(GUIPARM_VERTEX_COLOR_ADD, modulate ? zero : one);
			RB_BindMaterialImage(stage->texture.image);
			GL_State(stageState & ~GLST_OVERRIDE);
			RB_DrawElementsWithCounters(surf);
		}
	}
	GL_Cull(CULL_FRONT_SIDED);
	GL_Color(1.0f, 1.0f, 1.0f);
	RB_UnbindProgram();
}

}  // namespace

void RB_SetMVP(const kuRenderMatrix& mvp) {
	RB_SetParm(GUIPARM_MVP_X, mvp[0]);
	RB_SetParm(GUIPARM_MVP_Y, mvp[1]);
	RB_SetParm(GUIPARM_MVP_Z, mvp[2]);
	RB_SetParm(GUIPARM_MVP_W, mvp[3]);
}

void RB_DrawView(const void* data, int stereoEye) {
	const drawViewCommand_t* cmd = static_cast<const drawViewCommand_t*>(data);
	const viewDef_t* view = cmd->viewDef;
	backEnd.currentRenderCopied = false;
	backEnd.viewDef = view;
	if (view->surfaceCount == 0) {
		return;
	}
	if (r_skipRender.GetBool() && view->entityList != nullptr && !view->guiOnly) {
		return;
	}
	backEnd.counters.c_surfaces += view->surfaceCount;

	const kuScreenRect& vp = view->viewportRect;
	GL_Viewport(vp.x1, vp.y1, vp.GetWidth(), vp.GetHeight());
	GL_Scissor(vp.x1 + view->viewScissor.x1, vp.y1 + view->viewScissor.y1, view->viewScissor.GetWidth(),
	           view->viewScissor.GetHeight());
	backEnd.currentScissor = view->viewScissor;
	backEnd.glState.cullType = -1;

	GL_State(0);
	GL_Clear(false, true, true, 128, 0.0f, 0.0f, 0.0f, 0.0f);
	GL_Cull(CULL_FRONT_SIDED);
	qglBindVertexArray(glConfig.globalVertexArray);

	DrawSurfaces(view);
}

void RB_DrawElementsWithCounters(const drawSurf_t* surf) {
	kuVertexBuffer vertexBuffer;
	if (!vertexCache.GetVertexBuffer(surf->vertexHandle, &vertexBuffer)) {
		kuLib::Warning("RB_DrawElementsWithCounters, vertexBuffer == NULL");
		return;
	}
	kuIndexBuffer indexBuffer;
	if (!vertexCache.GetIndexBuffer(surf->indexHandle, &indexBuffer)) {
		kuLib::Warning("RB_DrawElementsWithCounters, indexBuffer == NULL");
		return;
	}
	if (!RB_CommitParms()) {
		return;
	}

	const bool caching = r_useStateCaching.GetBool();
	if (backEnd.glState.currentIndexBuffer != (uint64_t)indexBuffer.GetAPIObject() || !caching) {
		qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, (GLuint)indexBuffer.GetAPIObject());
		backEnd.glState.currentIndexBuffer = (uint64_t)indexBuffer.GetAPIObject();
	}
	if (backEnd.glState.vertexLayout != 1 ||
	    backEnd.glState.currentVertexBuffer != (uint64_t)vertexBuffer.GetAPIObject() || !caching) {
		qglBindBufferARB(GL_ARRAY_BUFFER, (GLuint)vertexBuffer.GetAPIObject());
		backEnd.glState.currentVertexBuffer = (uint64_t)vertexBuffer.GetAPIObject();
		for (GLuint attrib : {0u, 2u, 3u, 4u, 8u, 9u}) {
			qglEnableVertexAttribArrayARB(attrib);
		}
		const GLsizei stride = sizeof(kuDrawVert);
		qglVertexAttribPointerARB(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)0);
		qglVertexAttribPointerARB(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)16);
		qglVertexAttribPointerARB(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)24);
		qglVertexAttribPointerARB(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)28);
		qglVertexAttribPointerARB(8, 2, GL_HALF_FLOAT, GL_FALSE, stride, (const void*)12);
		qglVertexAttribPointerARB(9, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (const void*)20);
		backEnd.glState.vertexLayout = 1;
	}

	const int count = r_singleTriangle.GetBool() ? 3 : surf->indexCount;
	qglDrawElementsBaseVertex(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)indexBuffer.GetOffset(),
	                          vertexBuffer.GetOffset() / (int)sizeof(kuDrawVert));
	backEnd.counters.c_drawElements++;
	backEnd.counters.c_drawIndexes += surf->indexCount;
}

void RB_CopyRender(const void* data) {
	const captureRenderCommand_t* cmd = static_cast<const captureRenderCommand_t*>(data);
	if (r_skipCopyTexture.GetBool()) {
		return;
	}
	if (cmd->image != nullptr) {
		R_CopyFramebufferToImage(cmd->image, cmd->left, cmd->bottom, cmd->width, cmd->height);
	}
	if (cmd->clearAfterCopy) {
		GL_Clear(true, false, true, 128, 0.0f, 0.0f, 0.0f, 0.0f);
	}
}

void RB_PostProcess(const void* data) {
	// post-process surfaces come with the 3D passes
}
