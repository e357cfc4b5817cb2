// GUIs drawn on world surfaces: each visible GUI surface's GUI draws its 640 x 480 screen through the GUI
// model, whose triangles go into the view mapped onto the surface's texture space.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/world/Deform.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"
#include "ui/UserInterface.h"

// Fits GUIs onto world surfaces. R_AddInGameGuis picks a GUI for each surface it is given and
// skips surfaces that have none, are culled or come at the recursion limit. For the rest,
// R_SurfaceToTextureAxis solves the first triangle for the model-space origin and axes of its
// texture space, which become the matrix that carries GUI geometry onto the surface. The GUI then
// redraws into the shared tr.guiModel, which is emitted into the current view and cleared again,
// so clear, redraw and emit must stay in that order.
void R_SurfaceToTextureAxis(const srfTriangles_t* tri, kuVec3& origin, kuVec3 axis[3]) {
	float boundsMin[2] = {999999.0f, 999999.0f};
	float boundsMax[2] = {-999999.0f, -999999.0f};
	for (int i = 0; i < tri->numVerts; i++) {
		for (int j = 0; j < 2; j++) {
			const float st = HalfToFloat(tri->verts[i].st[j]);
			boundsMin[j] = st < boundsMin[j] ? st : boundsMin[j];
			boundsMax[j] = st > boundsMax[j] ? st : boundsMax[j];
		}
	}
	float textureOrigin[2] = {0.0f, 0.0f};
	if (tri->numVerts > 0) {
		for (int j = 0; j < 2; j++) {
			// The floor of the middle picks the texture tile the surface lies in: s from 2 to 3
			// gives floor(2.5) = 2, so the GUI starts at s = 2.
			textureOrigin[j] = floorf((boundsMin[j] + boundsMax[j]) * 0.5f);
		}
	}
	origin.Zero();
	axis[0].Zero();
	axis[1].Zero();
	axis[2].Zero();
	if (tri->numIndexes < 3 || tri->verts == nullptr || tri->indexes == nullptr || tri->indexes[0] >= tri->numVerts ||
	    tri->indexes[1] >= tri->numVerts || tri->indexes[2] >= tri->numVerts) {
		return;
	}
	const kuJointMat* joints = R_SurfaceSkinningJoints(tri);
	const kuDrawVert& va = tri->verts[tri->indexes[0]];
	const kuDrawVert& vb = tri->verts[tri->indexes[1]];
	const kuDrawVert& vc = tri->verts[tri->indexes[2]];
	const kuVec3 a = kuDrawVert::GetSkinnedDrawVertPosition(va, joints);
	const kuVec3 b = kuDrawVert::GetSkinnedDrawVertPosition(vb, joints);
	const kuVec3 c = kuDrawVert::GetSkinnedDrawVertPosition(vc, joints);
	const float aS = va.GetTexCoordS(), aT = va.GetTexCoordT();
	const float d0S = vb.GetTexCoordS() - aS, d0T = vb.GetTexCoordT() - aT;
	const float d1S = vc.GetTexCoordS() - aS, d1T = vc.GetTexCoordT() - aT;
	const kuVec3 d0 = b - a;
	const kuVec3 d1 = c - a;
	const float area = d0S * d1T - d0T * d1S;
	if (area == 0.0f) {
		origin = a;  // the GUI collapses to the first corner
		return;
	}
	const float inva = 1.0f / area;
	// Solves d0 = axis[0] * d0S + axis[1] * d0T, and the same for d1. With d0 = (64, 0, 0) at st
	// (1, 0) and d1 = (0, 0, -48) at (0, 1), area is 1 and the axes are d0 and d1 themselves.
	axis[0] = (d0 * d1T - d1 * d0T) * inva;
	axis[1] = (d1 * d0S - d0 * d1S) * inva;
	axis[2] = R_PlaneNormalThrough(a, b, c, nullptr);
	origin = a + axis[0] * (textureOrigin[0] - aS) + axis[1] * (textureOrigin[1] - aT);
}

void R_AddInGameGuis(drawSurf_t* const* drawSurfs, int numDrawSurfs) {
	for (int i = 0; i < numDrawSurfs; i++) {
		drawSurf_t* drawSurf = drawSurfs[i];
		const kuMaterial* material = drawSurf->material;
		if (material == nullptr || drawSurf->frontEndTriangles == nullptr) {
			continue;
		}
		kuUserInterface* gui = material->GlobalGui();
		const int guiIndex = material->GetEntityGuiIndex();
		const kuRenderEntityLocal* def = drawSurf->entitySpace->entityDef;
		if (guiIndex >= 1 && guiIndex <= MAX_RENDERENTITY_GUI && def != nullptr) {
			// Material indexes count from 1, the array from 0. The entity's entry replaces the
			// global GUI even when it is null.
			gui = def->parms.guis[guiIndex - 1];
		}
		if (gui == nullptr) {
			continue;
		}
		kuBounds ndcBounds;
		if (R_PreciseCullSurface(drawSurf, ndcBounds)) {
			continue;
		}
		if (r_skipGuiShaders.GetInteger() == 1 || tr.guiRecursionLevel == MAX_GUI_RECURSION) {
			continue;
		}
		tr.frontEndCounters.c_guiSurfs++;

		kuVec3 origin, axis[3];
		R_SurfaceToTextureAxis(drawSurf->frontEndTriangles, origin, axis);
		float guiModelMatrix[16];
		for (int r = 0; r < 3; r++) {
			// Each group of four floats is one column. GUI x = 640 times axis[0] / 640 moves by
			// exactly one unit of s.
			guiModelMatrix[0 * 4 + r] = axis[0][r] * (1.0f / 640.0f);
			guiModelMatrix[1 * 4 + r] = axis[1][r] * (1.0f / 480.0f);
			guiModelMatrix[2 * 4 + r] = axis[2][r];
			guiModelMatrix[3 * 4 + r] = origin[r];
		}
		guiModelMatrix[3] = guiModelMatrix[7] = guiModelMatrix[11] = 0.0f;
		guiModelMatrix[15] = 1.0f;
		float modelMatrix[16];
		R_MatrixMultiply(guiModelMatrix, drawSurf->entitySpace->modelMatrix, modelMatrix);

		tr.guiRecursionLevel++;
		try {
			tr.guiModel->Clear();
			gui->Redraw(tr.currentViewDef->viewParms.times[0], false);
			tr.guiModel->EmitToCurrentView(modelMatrix, drawSurf->entitySpace->weaponDepthRange);
			tr.guiModel->Clear();
		} catch (...) {
			// The level must be balanced on a throw too, since R_PreciseCullSurface reads it to
			// choose its back-face test.
			tr.guiModel->Clear();
			tr.guiRecursionLevel--;
			throw;
		}
		tr.guiRecursionLevel--;
	}
}
