/*
 * Builds a strip that faces the viewer, from the entity's origin to a target point held in its
 * shader parameters. Bounds and InstantiateDynamicModel bring that target into entity space
 * through the same helper and test the width in the same way, so the box follows the strip. Each
 * instance is built afresh, after the cached one is destroyed.
 */
#include <cmath>

#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewMatrix.h"
#include "renderer/world/ViewRecords.h"

namespace {

const float BEAM_ST[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
const uint16_t BEAM_INDEXES[6] = {0, 2, 1, 2, 3, 1};

// The end point of the beam in the entity's space.
kuVec3 LocalTarget(const renderEntity_s* ent, const float modelMatrix[16]) {
	const kuVec3 target(ent->materialParms[8], ent->materialParms[9], ent->materialParms[10]);
	kuVec3 local;
	R_GlobalPointToLocal(modelMatrix, target, local);
	return local;
}

}  // namespace

kuBounds kuRenderModelBeam::Bounds(const renderEntity_s* ent) const {
	if (ent == nullptr) {
		return kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8));
	}
	float modelMatrix[16];
	R_AxisToModelMatrix(ent->axis, ent->origin, modelMatrix);
	const kuVec3 target = LocalTarget(ent, modelMatrix);
	// Starting from a zero box keeps the beam's origin inside: target (100, -20, 0) with width 8
	// gives (-4, -24, -4) to (104, 4, 4).
	kuBounds b(kuVec3(0, 0, 0), kuVec3(0, 0, 0));
	for (int k = 0; k < 3; k++) {
		if (target[k] < 0.0f) {
			b[0][k] = target[k];
		} else {
			b[1][k] = target[k];
		}
	}
	const float width = ent->materialParms[11];
	if (width != 0.0f && width == width) {
		b.ExpandSelf(width * 0.5f);
	}
	return b;
}

kuRenderModel* kuRenderModelBeam::InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
                                                          kuRenderModel* cachedModel) {
	delete cachedModel;
	if (ent == nullptr || view == nullptr) {
		return nullptr;
	}
	srfTriangles_t* tri = nullptr;
	kuRenderModelStatic* model = R_NewQuadModel("_beam_Snapshot_", tri);
	for (int i = 0; i < 4; i++) {
		tri->verts[i].Clear();
		tri->verts[i].tangent[3] = 255;
		tri->verts[i].SetTexCoord(BEAM_ST[i][0], BEAM_ST[i][1]);
	}
	for (int i = 0; i < 6; i++) {
		tri->indexes[i] = BEAM_INDEXES[i];
	}
	tri->numVerts = 4;
	tri->numIndexes = 6;

	float modelMatrix[16];
	R_AxisToModelMatrix(ent->axis, ent->origin, modelMatrix);
	kuVec3 localView;
	R_GlobalPointToLocal(modelMatrix, view->viewParms.viewOrigin, localView);
	const kuVec3 target = LocalTarget(ent, modelMatrix);
	const kuVec3 mid = target * 0.5f;
	const kuVec3 dir = mid - localView;
	// The cross product is at right angles to both the beam and the line from the viewer to its
	// middle, which turns the strip's flat side to the viewer.
	kuVec3 minor = target.Cross(dir);
	minor.Normalize();
	const float width = ent->materialParms[11];
	// The self-comparison turns away NaN; a width of 8 puts each edge 4 units from the centre
	// line.
	if (width != 0.0f && width == width) {
		minor *= width * 0.5f;
	}
	tri->verts[0].xyz = minor;
	tri->verts[1].xyz = -minor;
	tri->verts[2].xyz = target + minor;
	tri->verts[3].xyz = target - minor;
	uint8_t color[4];
	for (int c = 0; c < 4; c++) {
		color[c] = R_ShaderParmToColorByte(ent->materialParms[c]);
	}
	for (int i = 0; i < 4; i++) {
		memcpy(tri->verts[i].color, color, 4);
	}
	R_BoundTriSurf(tri);
	model->bounds = tri->bounds;
	return model;
}
