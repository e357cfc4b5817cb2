// The glass pane's decals and the model it rebuilds from its shards, without
// a running game: fan order and counts, back sides, half-float texture
// coordinates, fading colours, tangent frames, bounds, the decal square's
// outcodes and the caps on decals and surface vertices.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/items/BrittleFracture.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"
#include "kulib/Lib.h"
#include "kulib/math/Angles.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// A convex outline on z = 0, s and t the position over 64.
std::vector<kuVec5> Outline(const std::vector<kuVec2>& pts) {
	std::vector<kuVec5> v;
	for (const kuVec2& p : pts) {
		v.emplace_back(p.x, p.y, 0.0f, p.x / 64.0f, p.y / 64.0f);
	}
	return v;
}

std::vector<kuVec2> Polygon(int n, float radius, float cx = 0.0f, float cy = 0.0f) {
	std::vector<kuVec2> pts;
	for (int i = 0; i < n; i++) {
		const float a = kuMath::TWO_PI * static_cast<float>(i) / static_cast<float>(n);
		pts.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
	}
	return pts;
}

struct glass_s {
	std::unique_ptr<kuPhysics_StaticMulti> physics = std::make_unique<kuPhysics_StaticMulti>();
	std::unique_ptr<kuGlassFracture> glass = std::make_unique<kuGlassFracture>(*physics);
	kuRenderModelStatic model;

	explicit glass_s(float maxArea) { glass->SetMaxShardArea(maxArea); }
	~glass_s() { glass.reset(); }

	// Adds the outline as a fan pane; it is cut by the area limit.
	void Add(const std::vector<kuVec2>& outline, int entityNum = 1) {
		const std::vector<kuVec5> verts = Outline(outline);
		std::vector<int> indexes;
		for (int i = 1; i + 1 < static_cast<int>(verts.size()); i++) {
			indexes.insert(indexes.end(), {0, i, i + 1});
		}
		const glassPane_s pane = {verts.data(), static_cast<int>(verts.size()), indexes.data(),
		                          static_cast<int>(indexes.size())};
		const bool first = glass->NumShards() == 0;
		const kuVec3 firstOrigin = first ? kuVec3(0, 0, 0) : physics->GetOrigin(0);
		glass->CreateFractures(pane, entityNum, kuVec3(0, 0, 0), mat3_identity);
		// each cut places part 0 at the pane's origin; later panes put the first shard back
		if (!first) {
			physics->SetOrigin(firstOrigin, 0);
		}
	}

	void Build(bool backSides, bool decalBackSides, int time = 0, float r = 1, float g = 1, float b = 1) {
		kuGlassFracture::modelParms_s parms = {nullptr, backSides, nullptr, decalBackSides, {r, g, b}, time};
		glass->BuildModel(model, parms);
	}
	const srfTriangles_t* Surface(int id) const { return model.Surface(id)->geometry; }
};

TEST(GlassModel, FansCountWithAndWithoutBackSidesAndBothSurfacesAlwaysExist) {
	struct {
		bool backSides;
		int indexes;
	} cases[] = {{false, 9}, {true, 18}};
	for (const auto& c : cases) {
		glass_s g(1e9f);
		g.Add(Polygon(5, 10.0f));
		ASSERT_EQ(g.glass->NumShards(), 1);
		const shard_s* shard = g.glass->GetShard(0);
		ASSERT_EQ(shard->winding.GetNumPoints(), 5);
		g.Build(c.backSides, false);
		ASSERT_EQ(g.model.NumSurfaces(), 2);
		EXPECT_EQ(g.model.Surface(0)->id, 0);
		EXPECT_EQ(g.model.Surface(1)->id, 1);
		const srfTriangles_t* tri = g.Surface(0);
		ASSERT_EQ(tri->numVerts, 9);
		ASSERT_EQ(tri->numIndexes, c.indexes);
		EXPECT_TRUE(tri->tangentsDerived);
		EXPECT_EQ(g.Surface(1)->numVerts, 0) << "no decals, yet the decal surface is there";
		EXPECT_EQ(g.Surface(1)->numIndexes, 0);
		const int step = c.backSides ? 6 : 3;
		for (int t = 0; t < 3; t++) {
			// triangle t is points 0, t + 1, t + 2 of the winding, each on three new vertices
			const int corners[3] = {0, t + 1, t + 2};
			for (int k = 0; k < 3; k++) {
				EXPECT_EQ(tri->verts[t * 3 + k].xyz, kuGlassFracture::WorldPoint(*shard, corners[k]));
			}
			const uint16_t* idx = tri->indexes + t * step;
			EXPECT_EQ(idx[0], t * 3);
			EXPECT_EQ(idx[1], t * 3 + 1);
			EXPECT_EQ(idx[2], t * 3 + 2);
			if (c.backSides) {
				EXPECT_EQ(idx[3], t * 3 + 1);
				EXPECT_EQ(idx[4], t * 3);
				EXPECT_EQ(idx[5], t * 3 + 2);
			}
		}
		EXPECT_EQ(g.model.Name(), kuStr(kuGlassFracture::SNAPSHOT_MODEL_NAME));
	}
}

TEST(GlassModel, VerticesCarryHalfFloatsFrameColourAndBounds) {
	glass_s g(1e9f);
	// s and t are the position over 64: 10 / 64 is half 0x3100, 0 is 0, -16 / 64 is 0xb400
	g.Add({{0, -16}, {10, 0}, {10, 96}, {0, 96}});
	ASSERT_EQ(g.glass->NumShards(), 1);
	g.Build(false, false, 0, 1.0f, 0.5f, 0.25f);
	const srfTriangles_t* tri = g.Surface(0);
	ASSERT_EQ(tri->numVerts, 6);
	const shard_s* shard = g.glass->GetShard(0);
	kuPlane plane;
	shard->winding.GetPlane(plane);
	for (int i = 0; i < tri->numVerts; i++) {
		const kuDrawVert& v = tri->verts[i];
		const kuVec3 p = v.xyz;
		const uint16_t s = FloatToHalf(p.x / 64.0f);
		const uint16_t t = FloatToHalf(p.y / 64.0f);
		EXPECT_EQ(v.st[0], s) << i;
		EXPECT_EQ(v.st[1], t) << i;
		// the glass lies on z = 0: the normal is along z, the tangent frame across it
		EXPECT_NEAR(std::fabs(v.GetNormal().z), 1.0f, 0.01f);
		EXPECT_NEAR(v.GetTangent().z, 0.0f, 0.01f);
		EXPECT_EQ(v.color[0], 255);
		EXPECT_EQ(v.color[1], 127) << "PackColor truncates 127.5";
		EXPECT_EQ(v.color[2], 63);
		EXPECT_EQ(v.color[3], 255);
		EXPECT_EQ(v.color2[0] | v.color2[1] | v.color2[2] | v.color2[3], 0) << "second colour stays zero";
	}
	const kuMat3 frame = plane.Normal().ToMat3();
	const kuDrawVert& v0 = tri->verts[0];
	EXPECT_EQ(v0.tangent[3], frame[0].Cross(frame[1]) * frame[2] < 0 ? 0 : 255);
	// the fixture's coordinates are exact halves, written as struct.pack('<e') gives them
	const uint16_t expected[][2] = {{0x3100, 0x0000}, {0x3100, 0x3e00}, {0x0000, 0x3e00}, {0x0000, 0xb400}};
	for (const auto& e : expected) {
		bool found = false;
		for (int i = 0; i < tri->numVerts; i++) {
			found |= tri->verts[i].st[0] == e[0] && tri->verts[i].st[1] == e[1];
		}
		EXPECT_TRUE(found) << std::hex << e[0] << " " << e[1];
	}
	EXPECT_NEAR(tri->bounds[0].x, 0.0f, 1e-4f);
	EXPECT_NEAR(tri->bounds[1].x, 10.0f, 1e-4f);
	EXPECT_NEAR(tri->bounds[0].y, -16.0f, 1e-4f);
	EXPECT_NEAR(tri->bounds[1].y, 96.0f, 1e-4f);
	EXPECT_TRUE(g.Surface(1)->bounds.IsCleared()) << "an empty surface has cleared bounds";
}

uint64_t SurfaceDigest(const srfTriangles_t* tri) {
	uint64_t h = 1469598103934665603ull;
	auto add = [&h](const void* data, size_t size) {
		const unsigned char* p = static_cast<const unsigned char*>(data);
		for (size_t i = 0; i < size; i++) {
			h = (h ^ p[i]) * 1099511628211ull;
		}
	};
	add(tri->verts, sizeof(kuDrawVert) * static_cast<size_t>(tri->numVerts));
	add(tri->indexes, sizeof(tri->indexes[0]) * static_cast<size_t>(tri->numIndexes));
	add(&tri->bounds, sizeof(tri->bounds));
	return h;
}

// The bytes and bounds of both surfaces of a pane cut small, with decals over several shards and some shards turned,
// with and without back sides: the figures are those of the model that placed each corner of every triangle by itself.
TEST(GlassModel, TheModelsBytesStayAsTheyWere) {
	glass_s g(150.0f);
	g.Add(Polygon(7, 60.0f));
	ASSERT_GT(g.glass->NumShards(), 10);
	for (int i = 0; i < 5; i++) {
		g.glass->ProjectDecal(kuVec3(-30.0f + 15.0f * i, 10.0f - 5.0f * i, 0), kuVec3(0, 0, -1), 24.0f, 0.2f * i);
	}
	for (int i = 1; i < g.glass->NumShards(); i += 4) {
		g.physics->SetAxis(kuAngles(5.0f * i, 3.0f * i, 0).ToMat3(), i);
		g.physics->SetOrigin(kuVec3(0.5f * i, -0.25f * i, 2.0f), i);
	}
	const struct {
		bool backSides, decalBackSides;
		int verts, decalVerts;
		uint64_t shards, decals;
	} cases[] = {{false, false, 585, 456, 1722730320082876968ull, 2668422933852072789ull},
	             {true, true, 585, 456, 10806542362537700938ull, 16954066816899012197ull}};
	for (const auto& c : cases) {
		g.Build(c.backSides, c.decalBackSides, 0, 1.0f, 0.75f, 0.5f);
		EXPECT_EQ(g.Surface(0)->numVerts, c.verts);
		EXPECT_EQ(g.Surface(1)->numVerts, c.decalVerts);
		EXPECT_EQ(SurfaceDigest(g.Surface(0)), c.shards);
		EXPECT_EQ(SurfaceDigest(g.Surface(1)), c.decals);
	}
}

TEST(GlassModel, FallenShardsHoldThenFade) {
	shard_s shard;
	shard.dropTime = -1;
	EXPECT_EQ(kuGlassFracture::ShardFade(shard, 999999), 1.0f) << "attached shards never fade";
	shard.dropTime = 10000;
	struct {
		int time;
		float fade;
	} cases[] = {{10000, 1.0f}, {12000, 1.0f}, {13500, 0.5f}, {15000, 0.0f}};
	for (const auto& c : cases) {
		EXPECT_FLOAT_EQ(kuGlassFracture::ShardFade(shard, c.time), c.fade) << c.time;
	}

	glass_s g(1e9f);
	g.Add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
	g.glass->GetShard(0)->dropTime = 10000;
	g.Build(false, false, 13500, 1.0f, 1.0f, 1.0f);
	const kuDrawVert& v = g.Surface(0)->verts[0];
	const dword half = PackColor(kuVec4(0.5f, 0.5f, 0.5f, 0.5f));
	EXPECT_EQ(memcmp(v.color, &half, 4), 0);
}

TEST(GlassModel, DecalsLieOnTheShardsTheirSquareReaches) {
	// a 10 x 10 grid of 10 unit squares, each its own shard
	glass_s g(1e9f);
	for (int y = 0; y < 10; y++) {
		for (int x = 0; x < 10; x++) {
			const float x0 = static_cast<float>(x * 10), y0 = static_cast<float>(y * 10);
			g.Add({{x0, y0}, {x0 + 10, y0}, {x0 + 10, y0 + 10}, {x0, y0 + 10}});
		}
	}
	ASSERT_EQ(g.glass->NumShards(), 100);
	// a 10 unit square, unturned, centred in the middle of shard (4, 4), seen from above
	ASSERT_TRUE(g.glass->ProjectDecal(kuVec3(45, 45, 0), kuVec3(0, 0, -1), 10.0f, 0.0f));
	int with = 0;
	for (int i = 0; i < 100; i++) {
		const shard_s* s = g.glass->GetShard(i);
		const kuVec3 c = s->clipModel->GetOrigin();
		// the square spans 40 to 50 on both axes: the shard under it and those touching its sides
		const bool reached = c.x > 30 && c.x < 60 && c.y > 30 && c.y < 60;
		ASSERT_EQ(s->decals.Num(), reached ? 1 : 0) << "shard at " << c.x << " " << c.y;
		if (!reached) {
			continue;
		}
		with++;
		const kuFixedWinding& d = *s->decals[0];
		ASSERT_EQ(d.GetNumPoints(), s->winding.GetNumPoints()) << "the polygon is not clipped";
		for (int j = 0; j < d.GetNumPoints(); j++) {
			EXPECT_EQ(d[j].ToVec3(), s->winding[j].ToVec3()) << "in the shard's own frame";
			const float u = d[j].s, v = d[j].t;
			EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
			if (c.x == 45 && c.y == 45) {
				EXPECT_GE(u, -1e-4f);
				EXPECT_LE(u, 1.0001f);
				EXPECT_GE(v, -1e-4f);
				EXPECT_LE(v, 1.0001f);
			}
		}
	}
	EXPECT_EQ(with, 9) << "the shard under the square and the eight around it, which touch its edges";
	// a shard straddling the edge gets coordinates outside [0, 1]
	bool outside = false;
	for (int i = 0; i < 100; i++) {
		for (const kuFixedWinding* d : g.glass->GetShard(i)->decals) {
			for (int j = 0; j < d->GetNumPoints(); j++) {
				outside |= (*d)[j].s < -0.5f || (*d)[j].s > 1.5f || (*d)[j].t < -0.5f || (*d)[j].t > 1.5f;
			}
		}
	}
	EXPECT_TRUE(outside);
	g.Build(false, true);
	EXPECT_EQ(g.Surface(1)->numVerts, 9 * 2 * 3);
	EXPECT_EQ(g.Surface(1)->numIndexes, 9 * 2 * 6);
}

TEST(GlassModel, DecalAxesFollowTheAngleAndTheDirection) {
	glass_s g(1e9f);
	g.Add({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}});
	ASSERT_EQ(g.glass->NumShards(), 1);
	struct {
		float random;
		kuVec3 dir;
	} cases[] = {
	    {0.0f, kuVec3(0, 0, -1)}, {0.25f, kuVec3(0, 0, -1)}, {0.6f, kuVec3(0, 0, 1)}, {0.1f, kuVec3(1, 1, -3)}};
	int n = 0;
	for (const auto& c : cases) {
		ASSERT_TRUE(g.glass->ProjectDecal(kuVec3(3, 4, 0), c.dir, 20.0f, c.random));
		const shard_s* s = g.glass->GetShard(0);
		ASSERT_EQ(s->decals.Num(), ++n);
		const kuFixedWinding& d = *s->decals[s->decals.Num() - 1];
		// the model of the square: axes from -dir and the angle, through double as the code rounds them
		const double a = static_cast<double>(kuMath::TWO_PI * c.random);
		const float cs = static_cast<float>(std::cos(a)), sn = -static_cast<float>(std::sin(a));
		kuVec3 nrm = -c.dir;
		nrm.Normalize();
		kuVec3 left(-nrm.y, nrm.x, 0);
		if (nrm.x == 0 && nrm.y == 0) {
			left.Set(1, 0, 0);
		} else {
			left.Normalize();
		}
		const kuVec3 down = left.Cross(nrm);
		const kuVec3 t0 = (cs * left + sn * down) / 20.0f, t1 = (sn * left - cs * down) / 20.0f;
		for (int j = 0; j < d.GetNumPoints(); j++) {
			const kuVec3 q = kuGlassFracture::WorldPoint(*s, j);
			EXPECT_NEAR(d[j].s, (q - kuVec3(3, 4, 0)) * t0 + 0.5f, 1e-3f) << c.random << " point " << j;
			EXPECT_NEAR(d[j].t, (q - kuVec3(3, 4, 0)) * t1 + 0.5f, 1e-3f) << c.random << " point " << j;
		}
	}
}

TEST(GlassModel, APaneTakesAtMost256DecalsAndNoSurfacePasses65535Vertices) {
	// two 60-point shards: each decal polygon is 58 triangles, 174 vertices
	glass_s g(1e9f);
	g.Add(Polygon(60, 30.0f));
	g.Add(Polygon(60, 30.0f, 70.0f));
	ASSERT_EQ(g.glass->NumShards(), 2);
	for (int i = 0; i < kuGlassFracture::MAX_DECALS; i++) {
		ASSERT_TRUE(g.glass->ProjectDecal(kuVec3(35, 0, 0), kuVec3(0, 0, -1), 1000.0f, 0.0f)) << i;
	}
	EXPECT_FALSE(g.glass->CanTakeDecal());
	EXPECT_FALSE(g.glass->ProjectDecal(kuVec3(35, 0, 0), kuVec3(0, 0, -1), 1000.0f, 0.0f));
	EXPECT_EQ(g.glass->NumDecals(), kuGlassFracture::MAX_DECALS);
	EXPECT_EQ(g.glass->GetShard(0)->decals.Num(), kuGlassFracture::MAX_DECALS) << "the refused hit laid nothing";

	testCommon.Clear();
	g.Build(false, true);
	g.Build(false, true);
	const srfTriangles_t* tri = g.Surface(1);
	EXPECT_LE(tri->numVerts, kuGlassFracture::MAX_SURFACE_VERTS);
	EXPECT_GT(tri->numVerts, kuGlassFracture::MAX_SURFACE_VERTS - 174) << "filled up to the last whole polygon";
	EXPECT_EQ(tri->numIndexes, tri->numVerts * 2);
	for (int i = 0; i < tri->numIndexes; i++) {
		ASSERT_LT(tri->indexes[i], tri->numVerts);
	}
	int warned = 0;
	for (const std::string& w : testCommon.warnings) {
		warned += w.find("passes 65535 vertices") != std::string::npos ? 1 : 0;
	}
	EXPECT_EQ(warned, 1) << "warned once";
}

}  // namespace
