// The built-in sprite and beam: size, colour and facing from the entity and the view, bounds, and the
// instances they keep or replace.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/RenderLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

renderEntity_s Entity() {
	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis = mat3_identity;
	return ent;
}

viewDef_t View(const kuVec3& origin) {
	viewDef_t view;
	memset(&view, 0, sizeof(view));
	view.viewParms.viewOrigin = origin;
	return view;
}

const srfTriangles_t* Geometry(const kuRenderModel* m) {
	return m->Surface(0)->geometry;
}

TEST(SpriteBeamTest, ASpriteIsAQuadOfTheEntitysSizeAndClampedColour) {
	kuRenderModelSprite sprite;
	renderEntity_s ent = Entity();
	ent.materialParms[8] = 32;
	ent.materialParms[9] = 16;
	const float parms[4] = {1.0f, 0.5f, 1.2f, NAN};
	memcpy(ent.materialParms, parms, sizeof(parms));
	viewDef_t view = View(kuVec3(0, 0, 0));
	kuRenderModel* inst = sprite.InstantiateDynamicModel(&ent, &view, nullptr);
	ASSERT_NE(inst, nullptr);
	const srfTriangles_t* tri = Geometry(inst);
	ASSERT_EQ(tri->numVerts, 4);
	const kuVec3 want[4] = {kuVec3(0, 16, 8), kuVec3(0, -16, 8), kuVec3(0, -16, -8), kuVec3(0, 16, -8)};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(tri->verts[i].xyz, want[i]) << i;
		const uint8_t color[4] = {255, 127, 255, 0};
		EXPECT_EQ(memcmp(tri->verts[i].color, color, 4), 0) << "1.2 stays bright, NaN is dark";
		const uint8_t normal[4] = {255, 128, 128, 0}, tangent[4] = {128, 255, 128, 255};
		EXPECT_EQ(memcmp(tri->verts[i].normal, normal, 4), 0);
		EXPECT_EQ(memcmp(tri->verts[i].tangent, tangent, 4), 0);
	}
	const uint16_t indexes[6] = {0, 1, 3, 1, 2, 3};
	EXPECT_EQ(memcmp(tri->indexes, indexes, sizeof(indexes)), 0);
	EXPECT_EQ(inst->Bounds()[1], kuVec3(0, 16, 8));
	EXPECT_EQ(sprite.Bounds(&ent)[1], kuVec3(16, 16, 16));
	EXPECT_EQ(sprite.Bounds(nullptr)[0], kuVec3(-8, -8, -8));

	// a cached instance is refreshed in place; without caching it is replaced
	ent.materialParms[8] = 8;
	EXPECT_EQ(sprite.InstantiateDynamicModel(&ent, &view, inst), inst);
	EXPECT_EQ(Geometry(inst)->verts[0].xyz, kuVec3(0, 4, 8));
	r_useCachedDynamicModels.SetBool(false);
	kuRenderModel* fresh = sprite.InstantiateDynamicModel(&ent, &view, inst);
	r_useCachedDynamicModels.SetBool(true);
	ASSERT_NE(fresh, nullptr);
	EXPECT_STREQ(fresh->Name(), "_sprite_Snapshot_");
	EXPECT_EQ(sprite.InstantiateDynamicModel(&ent, nullptr, fresh), nullptr) << "and the cached one is freed";
	EXPECT_EQ(sprite.IsDynamicModel(), DM_CONTINUOUS);
	EXPECT_FALSE(sprite.ModelHasInteractingSurfaces() || sprite.ModelHasShadowCastingSurfaces());
}

TEST(SpriteBeamTest, ABeamFacesTheViewerAlongItsLine) {
	kuRenderModelBeam beam;
	const struct {
		float width;
		float half;
	} cases[] = {{4, 2}, {0, 1}, {NAN, 1}};
	for (const auto& c : cases) {
		renderEntity_s ent = Entity();
		ent.materialParms[8] = 100;
		ent.materialParms[11] = c.width;
		viewDef_t view = View(kuVec3(50, 0, 100));
		kuRenderModel* inst = beam.InstantiateDynamicModel(&ent, &view, nullptr);
		ASSERT_NE(inst, nullptr);
		const srfTriangles_t* tri = Geometry(inst);
		EXPECT_NEAR(fabsf(tri->verts[0].xyz.y), c.half, 1e-4f) << c.width;
		EXPECT_NEAR(tri->verts[0].xyz.x, 0, 1e-4f);
		EXPECT_NEAR(tri->verts[0].xyz.z, 0, 1e-4f);
		EXPECT_NEAR(tri->verts[1].xyz.y, -tri->verts[0].xyz.y, 1e-4f);
		EXPECT_NEAR(tri->verts[2].xyz.x, 100, 1e-4f);
		EXPECT_NEAR(tri->verts[3].xyz.y, -tri->verts[2].xyz.y, 1e-4f);
		const kuBounds b = beam.Bounds(&ent);
		const float grow = c.width == c.width ? c.width * 0.5f : 0.0f;
		EXPECT_EQ(b[0], kuVec3(-grow, -grow, -grow)) << c.width;
		EXPECT_EQ(b[1], kuVec3(100 + grow, grow, grow)) << c.width;
		// never reused
		kuRenderModel* next = beam.InstantiateDynamicModel(&ent, &view, inst);
		EXPECT_NE(next, nullptr);
		EXPECT_EQ(beam.InstantiateDynamicModel(nullptr, &view, next), nullptr);
	}
	// the end point is taken into the entity's space
	renderEntity_s ent = Entity();
	ent.origin = kuVec3(10, 0, 0);
	ent.materialParms[8] = 10;
	ent.materialParms[9] = -30;
	EXPECT_EQ(beam.Bounds(&ent)[0], kuVec3(0, -30, 0));
	EXPECT_EQ(beam.Bounds(&ent)[1], kuVec3(0, 0, 0));
}

}  // namespace
