/*
 * Draws an entity as a flat quad in its local x = 0 plane, sized by material parms 8 and 9 and
 * tinted by parms 0 to 3. The instance call takes over the cached model it is handed: it updates
 * and returns it or deletes it, so a caller must keep just the returned pointer. Texture
 * coordinates, normals and indexes are set once at creation, while positions, colours and bounds
 * are rewritten whenever an instance is returned.
 */
#include <cmath>

#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

const float SPRITE_ST[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Both triangles share the diagonal 1-3; the corner order matches SPRITE_ST and the positions set
// per call.
const uint16_t SPRITE_INDEXES[6] = {0, 1, 3, 1, 2, 3};

}  // namespace

uint8_t R_ShaderParmToColorByte(float parm) {
	// clamped: a parameter past 1 would wrap dark, and NaN has no byte
	const float v = parm * 255.0f;
	if (!(v > 0.0f)) {
		return 0;
	}
	// Truncates, so 0.5 gives 127.5 and then 127.
	return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

kuBounds kuRenderModelSprite::Bounds(const renderEntity_s* ent) const {
	if (ent == nullptr) {
		return kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8));
	}
	const float w = ent->materialParms[8] > ent->materialParms[9] ? ent->materialParms[8] : ent->materialParms[9];
	const float r = w * 0.5f;
	return kuBounds(kuVec3(-r, -r, -r), kuVec3(r, r, r));
}

kuRenderModel* kuRenderModelSprite::InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
                                                            kuRenderModel* cachedModel) {
	kuRenderModelStatic* model = nullptr;
	srfTriangles_t* tri = nullptr;
	if (cachedModel != nullptr && r_useCachedDynamicModels.GetBool()) {
		if (ent == nullptr || view == nullptr) {
			delete cachedModel;
			return nullptr;
		}
		model = static_cast<kuRenderModelStatic*>(cachedModel);
		// Valid because a cached instance is one built below, with its quad in surface 0.
		tri = model->surfaces[0].geometry;
	} else {
		delete cachedModel;
		if (ent == nullptr || view == nullptr) {
			return nullptr;
		}
		model = R_NewQuadModel("_sprite_Snapshot_", tri);
		for (int i = 0; i < 4; i++) {
			kuDrawVert& v = tri->verts[i];
			v.Clear();
			v.SetNormal(1, 0, 0);
			v.SetTangent(0, 1, 0);
			v.tangent[3] = 255;
			v.SetTexCoord(SPRITE_ST[i][0], SPRITE_ST[i][1]);
		}
		for (int i = 0; i < 6; i++) {
			tri->indexes[i] = SPRITE_INDEXES[i];
		}
		tri->numVerts = 4;
		tri->numIndexes = 6;
	}
	const float hw = ent->materialParms[8] * 0.5f;
	const float hh = ent->materialParms[9] * 0.5f;
	tri->verts[0].xyz.Set(0, hw, hh);
	tri->verts[1].xyz.Set(0, -hw, hh);
	tri->verts[2].xyz.Set(0, -hw, -hh);
	tri->verts[3].xyz.Set(0, hw, -hh);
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
