// The fracture of glass panes without a running game: merging the triangles
// into polygons, the shards tiling the pane below the area limit, the same
// shards on every run, the neighbour links, the shard cap, the split that
// finds everything on one side of its plane, and the parts' snapshot states
// after every shard.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/items/BrittleFracture.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"
#include "game/physics/tests/ConvertedStates.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Random.h"
#include "renderer/models/Model_ase.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"

namespace {

// A pane as a surface gives it: a convex outline on z = 0 as a triangle fan.
struct paneFixture_s {
	std::vector<kuVec5> verts;
	std::vector<int> indexes;

	glassPane_s Pane() const {
		return {verts.data(), static_cast<int>(verts.size()), indexes.data(), static_cast<int>(indexes.size())};
	}
};

paneFixture_s Fan(const std::vector<kuVec2>& outline) {
	paneFixture_s f;
	for (const kuVec2& p : outline) {
		f.verts.emplace_back(p.x, p.y, 0.0f, p.x / 64.0f, p.y / 64.0f);
	}
	for (int i = 1; i + 1 < static_cast<int>(outline.size()); i++) {
		f.indexes.insert(f.indexes.end(), {0, i, i + 1});
	}
	return f;
}

paneFixture_s Rect(float w, float h) {
	return Fan({{0, 0}, {w, 0}, {w, h}, {0, h}});
}

float OutlineArea(const paneFixture_s& f) {
	kuFixedWinding w;
	for (const kuVec5& v : f.verts) {
		w.AddPoint(v);
	}
	return w.GetArea();
}

// One cut pane with its physics.
struct cut_s {
	std::unique_ptr<kuPhysics_StaticMulti> physics = std::make_unique<kuPhysics_StaticMulti>();
	std::unique_ptr<kuGlassFracture> glass = std::make_unique<kuGlassFracture>(*physics);

	cut_s(const paneFixture_s& f, int entityNum, float maxArea, const kuMat3& axis = mat3_identity,
	      const kuVec3& origin = kuVec3(0, 0, 0)) {
		glass->SetMaxShardArea(maxArea);
		glass->CreateFractures(f.Pane(), entityNum, origin, axis);
	}
	~cut_s() { glass.reset(); }
};

// Every shard's points in world space, in order.
std::vector<std::vector<kuVec3>> WorldShards(const kuGlassFracture& g) {
	std::vector<std::vector<kuVec3>> out;
	for (int i = 0; i < g.NumShards(); i++) {
		const shard_s* s = g.GetShard(i);
		std::vector<kuVec3> pts;
		for (int j = 0; j < s->winding.GetNumPoints(); j++) {
			pts.push_back(kuGlassFracture::WorldPoint(*s, j));
		}
		out.push_back(pts);
	}
	return out;
}

// Total shard area and checks that hold for every shard of a cut pane on z = 0.
float CheckShards(const kuGlassFracture& g, const kuBounds& pane, float maxArea, bool belowLimit) {
	float total = 0.0f;
	for (int i = 0; i < g.NumShards(); i++) {
		const shard_s* s = g.GetShard(i);
		EXPECT_GE(s->winding.GetNumPoints(), 3) << "shard " << i;
		EXPECT_EQ(s->edgeShared.Num(), s->winding.GetNumPoints());
		EXPECT_EQ(s->clipModel->GetId(), i);
		EXPECT_EQ(s->dropTime, -1);
		const float area = s->winding.GetArea();
		if (belowLimit) {
			EXPECT_LT(area, maxArea) << "shard " << i;
		}
		total += area;
		for (int j = 0; j < s->winding.GetNumPoints(); j++) {
			const kuVec3 p = kuGlassFracture::WorldPoint(*s, j);
			EXPECT_NEAR(p.z, 0.0f, 1e-3f);
			EXPECT_TRUE(pane.Expand(0.01f).ContainsPoint(p)) << "shard " << i << " point " << j;
		}
	}
	return total;
}

struct tilingCase_s {
	const char* name;
	paneFixture_s pane;
	int entityNum;
	float maxArea;
};

TEST(BrittleFracture, ShardsTileThePaneBelowTheAreaLimit) {
	const tilingCase_s cases[] = {
	    {"square at the default", Rect(128, 128), 7, 400.0f},
	    {"wide pane, least area", Rect(300, 40), 1, 100.0f},
	    {"tall pane, large area", Rect(64, 512), 1023, 2000.0f},
	    {"hexagon fan", Fan({{0, 0}, {100, -40}, {200, 0}, {200, 120}, {100, 160}, {0, 120}}), 42, 400.0f},
	    {"entity zero", Rect(96, 96), 0, 100.0f},
	};
	for (const tilingCase_s& c : cases) {
		SCOPED_TRACE(c.name);
		cut_s cut(c.pane, c.entityNum, c.maxArea);
		const float paneArea = OutlineArea(c.pane);
		EXPECT_GT(cut.glass->NumShards(), 1);
		EXPECT_EQ(cut.physics->GetNumClipModels(), cut.glass->NumShards());
		kuBounds bounds;
		bounds.Clear();
		for (const kuVec5& v : c.pane.verts) {
			bounds.AddPoint(v.ToVec3());
		}
		const float total = CheckShards(*cut.glass, bounds, c.maxArea, true);
		// inside the outline with the outline's area: no overlaps and no gaps
		EXPECT_NEAR(total, paneArea, paneArea * 1e-4f);
	}
}

TEST(BrittleFracture, SmallPaneIsOneUnsplitShardOnTheBorder) {
	cut_s cut(Rect(10, 10), 3, 200.0f);
	ASSERT_EQ(cut.glass->NumShards(), 1);
	cut.glass->FindNeighbours();
	const shard_s* s = cut.glass->GetShard(0);
	EXPECT_EQ(s->winding.GetNumPoints(), 4);
	for (bool shared : s->edgeShared) {
		EXPECT_FALSE(shared);
	}
	EXPECT_TRUE(s->onBorder);
	EXPECT_TRUE(s->neighbours.Num() == 0);
	// the part sits at the centre, the points around it
	EXPECT_EQ(cut.physics->GetOrigin(0), kuVec3(5, 5, 0));
	EXPECT_EQ(s->winding[0].ToVec3() + kuVec3(5, 5, 0), kuVec3(0, 10, 0));
}

TEST(BrittleFracture, CoplanarTrianglesMergeAndOffPlaneOnesDoNot) {
	// two triangles sharing an edge become one quad, points in reverse index order
	cut_s quad(Rect(10, 10), 1, 200.0f);
	ASSERT_EQ(quad.glass->NumShards(), 1);
	EXPECT_EQ(quad.glass->GetShard(0)->winding.GetNumPoints(), 4);

	// a fan of six triangles merges into one polygon of eight points
	std::vector<kuVec2> octagon;
	for (int i = 0; i < 8; i++) {
		const float a = kuMath::TWO_PI * static_cast<float>(i) / 8.0f;
		octagon.push_back(kuVec2(5.0f * kuMath::Cos(a), 5.0f * kuMath::Sin(a)));
	}
	cut_s fan(Fan(octagon), 1, 200.0f);
	ASSERT_EQ(fan.glass->NumShards(), 1);
	EXPECT_EQ(fan.glass->GetShard(0)->winding.GetNumPoints(), 8);

	// the fourth point lifted off the plane by one bit
	paneFixture_s off = Rect(10, 10);
	off.verts[3].z = std::nextafter(0.0f, 1.0f);
	cut_s split(off, 1, 200.0f);
	EXPECT_EQ(split.glass->NumShards(), 2);
	for (int i = 0; i < split.glass->NumShards(); i++) {
		EXPECT_EQ(split.glass->GetShard(i)->winding.GetNumPoints(), 3);
	}
}

TEST(BrittleFracture, SameModelAndEntityGiveTheSameShards) {
	const paneFixture_s pane = Fan({{0, 0}, {220, 0}, {260, 90}, {120, 150}, {-20, 90}});
	cut_s first(pane, 17, 400.0f);
	cut_s second(pane, 17, 400.0f);
	const auto a = WorldShards(*first.glass);
	const auto b = WorldShards(*second.glass);
	ASSERT_EQ(a.size(), b.size());
	for (size_t i = 0; i < a.size(); i++) {
		ASSERT_EQ(a[i].size(), b[i].size()) << "shard " << i;
		for (size_t j = 0; j < a[i].size(); j++) {
			// bit for bit: clients and restores rebuild the same pieces
			EXPECT_EQ(memcmp(&a[i][j], &b[i][j], sizeof(kuVec3)), 0) << "shard " << i << " point " << j;
		}
	}
	// another entity number cuts another way
	cut_s other(pane, 18, 400.0f);
	const auto c = WorldShards(*other.glass);
	bool differs = c.size() != a.size();
	for (size_t i = 0; !differs && i < a.size(); i++) {
		differs = c[i].size() != a[i].size() || memcmp(c[i].data(), a[i].data(), a[i].size() * sizeof(kuVec3)) != 0;
	}
	EXPECT_TRUE(differs);
}

// Whether some edge of the shard lies on the outline of the axis-aligned pane.
bool TouchesOutline(const std::vector<kuVec3>& pts, const kuBounds& pane) {
	for (size_t j = 0; j < pts.size(); j++) {
		const kuVec3& p = pts[j];
		const kuVec3& q = pts[(j + 1) % pts.size()];
		for (int axis = 0; axis < 2; axis++) {
			for (int side = 0; side < 2; side++) {
				const float edge = pane[side][axis];
				if (std::fabs(p[axis] - edge) < 0.01f && std::fabs(q[axis] - edge) < 0.01f) {
					return true;
				}
			}
		}
	}
	return false;
}

TEST(BrittleFracture, NeighbourLinksAreSymmetricOncePerPair) {
	const struct {
		float w, h, maxArea;
		int entityNum;
	} cases[] = {{128, 128, 400, 5}, {400, 60, 100, 9}, {256, 256, 2000, 77}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.entityNum);
		cut_s cut(Rect(c.w, c.h), c.entityNum, c.maxArea);
		cut.glass->FindNeighbours();
		const kuBounds pane(kuVec3(0, 0, 0), kuVec3(c.w, c.h, 0));
		const auto world = WorldShards(*cut.glass);
		int links = 0;
		for (int i = 0; i < cut.glass->NumShards(); i++) {
			const shard_s* a = cut.glass->GetShard(i);
			for (int n = 0; n < a->neighbours.Num(); n++) {
				const shard_s* b = a->neighbours[n];
				EXPECT_NE(a, b);
				EXPECT_EQ(a->neighbours.FindIndex(const_cast<shard_s*>(b)), n) << "linked twice";
				EXPECT_NE(b->neighbours.FindIndex(const_cast<shard_s*>(a)), -1) << "one-way link";
				links++;
			}
			// an edge on the outline has no neighbour to share it
			if (TouchesOutline(world[i], pane)) {
				EXPECT_TRUE(a->onBorder) << "shard " << i;
			}
			int shared = 0;
			for (bool s : a->edgeShared) {
				shared += s ? 1 : 0;
			}
			EXPECT_GE(shared, a->neighbours.Num() > 0 ? 1 : 0);
		}
		EXPECT_GT(links, 0);
		EXPECT_EQ(links % 2, 0);
	}
}

// The links of the plain walk: every edge against every edge of every other shard, in order.
struct plainLinks_s {
	std::vector<std::vector<int>> neighbours;
	std::vector<std::vector<bool>> edgeShared;
};

plainLinks_s PlainLinks(const kuGlassFracture& g) {
	const float eps = 0.1f;
	const auto world = WorldShards(g);
	plainLinks_s out;
	out.neighbours.resize(world.size());
	for (const auto& w : world) {
		out.edgeShared.emplace_back(w.size(), false);
	}
	for (size_t a = 0; a < world.size(); a++) {
		const size_t numA = world[a].size();
		for (size_t j = 0; j < numA; j++) {
			const kuVec3 p1 = world[a][j];
			const kuVec3 p2 = world[a][(j + 1) % numA];
			kuVec3 dir = p2 - p1;
			dir.Normalize();
			const kuMat3 axis = dir.ToMat3();
			for (size_t b = 0; b < world.size(); b++) {
				std::vector<int>& na = out.neighbours[a];
				if (b == a || std::find(na.begin(), na.end(), (int)b) != na.end()) {
					continue;
				}
				const int numB = (int)world[b].size();
				for (int l = numB - 1; l >= 0; l--) {
					const int prev = (l + numB - 1) % numB;
					const kuVec3 q1 = world[b][prev];
					const kuVec3 q2 = world[b][l];
					if (dir * (q1 - p1) <= eps || dir * (p2 - q2) <= eps) {
						continue;
					}
					if (std::fabs(axis[1] * (q1 - p1)) > eps || std::fabs(axis[2] * (q1 - p1)) > eps ||
					    std::fabs(axis[1] * (q2 - p1)) > eps || std::fabs(axis[2] * (q2 - p1)) > eps) {
						continue;
					}
					na.push_back((int)b);
					out.neighbours[b].push_back((int)a);
					out.edgeShared[a][j] = true;
					out.edgeShared[b][prev] = true;
					break;
				}
			}
		}
	}
	return out;
}

// Panes cut small, turned and far from the origin, and one whose outline has a point twice (an edge of no length,
// whose direction is not a number): the links, their order and the shared edges are the plain walk's.
TEST(BrittleFracture, NeighboursAreThoseOfEveryEdgeAgainstEveryOtherShard) {
	const struct {
		const char* what;
		paneFixture_s pane;
		float maxArea;
		kuAngles angles;
		kuVec3 origin;
	} cases[] = {
	    {"small shards", Rect(256, 256), 120, kuAngles(0, 0, 0), kuVec3(0, 0, 0)},
	    {"turned", Rect(300, 90), 150, kuAngles(30, 70, 10), kuVec3(40, -20, 5)},
	    {"far from the origin", Rect(200, 200), 200, kuAngles(0, 45, 0), kuVec3(120000, -90000, 40000)},
	    {"a point twice", Fan({{0, 0}, {100, 0}, {100, 0}, {100, 80}, {0, 80}}), 300, kuAngles(0, 0, 0),
	     kuVec3(0, 0, 0)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		cut_s cut(c.pane, 3, c.maxArea, c.angles.ToMat3(), c.origin);
		ASSERT_GT(cut.glass->NumShards(), 1);
		cut.glass->FindNeighbours();
		const plainLinks_s plain = PlainLinks(*cut.glass);
		int links = 0;
		for (int i = 0; i < cut.glass->NumShards(); i++) {
			const shard_s* s = cut.glass->GetShard(i);
			std::vector<int> found;
			for (const shard_s* n : s->neighbours) {
				for (int k = 0; k < cut.glass->NumShards(); k++) {
					if (cut.glass->GetShard(k) == n) {
						found.push_back(k);
					}
				}
			}
			EXPECT_EQ(found, plain.neighbours[i]) << "shard " << i;
			EXPECT_EQ(std::vector<bool>(s->edgeShared.begin(), s->edgeShared.end()), plain.edgeShared[i]) << i;
			const bool border =
			    std::find(plain.edgeShared[i].begin(), plain.edgeShared[i].end(), false) != plain.edgeShared[i].end();
			EXPECT_EQ(s->onBorder, border) << "shard " << i;
			links += (int)found.size();
		}
		EXPECT_GT(links, 0);
	}
}

TEST(BrittleFracture, OneSplitGivesTwoNeighboursSharingTheCut) {
	// between one and two limits: one split, then both halves are small enough
	cut_s cut(Rect(20, 20), 2, 300.0f);
	ASSERT_EQ(cut.glass->NumShards(), 2);
	cut.glass->FindNeighbours();
	for (int i = 0; i < 2; i++) {
		const shard_s* s = cut.glass->GetShard(i);
		ASSERT_EQ(s->neighbours.Num(), 1);
		EXPECT_EQ(s->neighbours[0], cut.glass->GetShard(1 - i));
		int shared = 0;
		for (bool e : s->edgeShared) {
			shared += e ? 1 : 0;
		}
		EXPECT_EQ(shared, 1);
		EXPECT_TRUE(s->onBorder);
	}
}

TEST(BrittleFracture, RemoveShardRenumbersClipModelsAndParts) {
	cut_s cut(Rect(100, 100), 4, 400.0f);
	ASSERT_GE(cut.glass->NumShards(), 5);
	cut.glass->FindNeighbours();
	const int before = cut.glass->NumShards();
	const shard_s* third = cut.glass->GetShard(3);
	const shard_s* fourth = cut.glass->GetShard(4);
	const kuVec3 fourthOrigin = cut.physics->GetOrigin(4);
	const shard_s* removed = cut.glass->GetShard(2);
	cut.glass->RemoveShard(2);
	ASSERT_EQ(cut.glass->NumShards(), before - 1);
	EXPECT_EQ(cut.physics->GetNumClipModels(), before - 1);
	EXPECT_EQ(cut.glass->GetShard(2), third);
	EXPECT_EQ(cut.glass->GetShard(3), fourth);
	EXPECT_EQ(cut.physics->GetOrigin(3), fourthOrigin);
	for (int i = 0; i < cut.glass->NumShards(); i++) {
		const shard_s* s = cut.glass->GetShard(i);
		EXPECT_EQ(s->clipModel->GetId(), i);
		EXPECT_EQ(cut.physics->GetClipModel(i), s->clipModel);
		EXPECT_EQ(s->neighbours.FindIndex(const_cast<shard_s*>(removed)), -1) << "link to a destroyed shard";
	}
}

// The physics of a pane that checks, after every clip model the cut hands it, each part's snapshot states.
class checkedParts_s : public kuPhysics_StaticMulti {
public:
	int clipModels = 0;
	int wrong = 0;
	std::string firstWrong;

	void SetClipModel(kuClipModel* model, float density, int id, bool freeOld) override {
		kuPhysics_StaticMulti::SetClipModel(model, density, id, freeOld);
		Check();
	}
	void PlaceClipModel(kuClipModel* model, int id, const kuVec3& origin, const kuMat3& axis) override {
		kuPhysics_StaticMulti::PlaceClipModel(model, id, origin, axis);
		Check();
	}

private:
	void Check() {
		clipModels++;
		const testing::AssertionResult converted = StatesAreConverted(*this);
		if (!converted && wrong++ == 0) {
			firstWrong = "clip model " + std::to_string(clipModels) + ": " + converted.message();
		}
	}
};

// Each shard converts only the parts that changed since the one before (the new part placed), where every part
// was converted again for each shard: over whole fractures, turned and placed, a second pane cut beside the first
// after a shard went, every part's states are what converting all of them gives.
TEST(BrittleFracture, EveryShardLeavesThePartsAsConvertingThemAllWould) {
	checkedParts_s physics;
	{
		kuGlassFracture glass(physics);
		glass.SetMaxShardArea(150.0f);
		const paneFixture_s first = Rect(240, 180);
		glass.CreateFractures(first.Pane(), 7, kuVec3(40, -20, 64), kuAngles(0, 30, 90).ToMat3());
		const int firstShards = glass.NumShards();
		ASSERT_GT(firstShards, 200);
		glass.RemoveShard(firstShards / 2);
		const paneFixture_s second = Fan({{0, 0}, {90, -10}, {120, 60}, {50, 110}, {-20, 70}});
		glass.CreateFractures(second.Pane(), 8, kuVec3(-300, 5, 0), mat3_identity);
		EXPECT_GT(glass.NumShards(), firstShards);
		// one clip model for each shard made, the removed one too
		EXPECT_EQ(physics.clipModels, glass.NumShards() + 1);
		EXPECT_EQ(physics.wrong, 0) << physics.firstWrong;
	}
}

TEST(BrittleFracture, PaneStopsSplittingAtTheShardCapWarnedOnce) {
	// at the least area this pane would pass 65,535 vertices
	testCommon.Clear();
	const paneFixture_s pane = Rect(2000, 2000);
	cut_s cut(pane, 11, 100.0f);
	EXPECT_EQ(cut.glass->NumShards(), kuGlassFracture::MAX_SHARDS);
	int capWarnings = 0;
	for (const std::string& w : testCommon.warnings) {
		capWarnings += w.find("4096 shards") != std::string::npos ? 1 : 0;
	}
	EXPECT_EQ(capWarnings, 1);
	// and nothing else: a real pane never splits near the depth bound
	EXPECT_EQ(testCommon.warnings.size(), 1u);
	const kuBounds bounds(kuVec3(0, 0, 0), kuVec3(2000, 2000, 0));
	const float total = CheckShards(*cut.glass, bounds, 100.0f, false);
	EXPECT_NEAR(total, OutlineArea(pane), OutlineArea(pane) * 1e-4f);

	// the same cap on every machine: the same pieces again
	cut_s again(pane, 11, 100.0f);
	ASSERT_EQ(again.glass->NumShards(), cut.glass->NumShards());
	for (int i = 0; i < cut.glass->NumShards(); i += 97) {
		EXPECT_EQ(again.physics->GetOrigin(i), cut.physics->GetOrigin(i));
	}
}

TEST(BrittleFracture, SplitWithEverythingOnOneSideEndsTheLoop) {
	// Pieces near the split epsilon thin, cut far below any real area limit: many splits find every point
	// behind or on their plane. Each must end with the piece as a shard, inside the pane. (At this scale the
	// split's 0.1 epsilon lets pieces overlap and merging points closer than 0.1 loses area, so areas do not add
	// up here.)
	const paneFixture_s panes[] = {
	    Rect(0.3f, 0.3f),
	    Rect(2.0f, 0.15f),
	    Fan({{0, 0}, {0.4f, 0.02f}, {0.2f, 0.3f}}),
	    Fan({{0, 0}, {0.05f, -0.1f}, {0.25f, 0.0f}, {0.3f, 0.2f}, {0.1f, 0.25f}}),
	};
	for (const paneFixture_s& pane : panes) {
		for (int entityNum = 0; entityNum < 16; entityNum++) {
			cut_s cut(pane, entityNum, 1e-6f);
			ASSERT_GE(cut.glass->NumShards(), 1);
			kuBounds bounds;
			bounds.Clear();
			for (const kuVec5& v : pane.verts) {
				bounds.AddPoint(v.ToVec3());
			}
			for (const std::vector<kuVec3>& shard : WorldShards(*cut.glass)) {
				for (const kuVec3& p : shard) {
					EXPECT_TRUE(bounds.Expand(0.01f).ContainsPoint(p)) << "entity " << entityNum;
				}
			}
			EXPECT_LT(cut.glass->NumShards(), 200) << "entity " << entityNum;
		}
	}
}

// A scratched pane is cut as its first four vertices, which a model's loader lists in the order its triangles
// first use them: there they may cross the pane as a bow-tie, which cut as it came gave shards off the pane and
// overlapping. Whatever their order, the shards tile the pane, facing as its first three vertices.
TEST(BrittleFracture, AScratchedPaneIsCutRoundItsOutlineInWhateverOrderItsVerticesCome) {
	const kuVec5 c[4] = {kuVec5(0, 0, 0, 0, 1), kuVec5(96, 0, 0, 1, 1), kuVec5(96, 80, 0, 1, 0),
	                     kuVec5(0, 80, 0, 0, 0)};
	const struct {
		const char* name;
		std::vector<int> corners;  // the vertices, as corners of the pane
		std::vector<int> indexes;
	} cases[] = {
	    {"round the outline", {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
	    // as the model loader lists two triangles sharing the diagonal 0-2, their winding turned
	    {"the loader's order", {0, 2, 1, 3}, {0, 1, 2, 0, 3, 1}},
	    {"the other diagonal first", {0, 1, 3, 2}, {0, 1, 2, 2, 1, 3}},
	    {"round the other way", {0, 3, 2, 1}, {0, 1, 2, 0, 2, 3}},
	};
	const float limit = 400.0f;
	for (const auto& k : cases) {
		SCOPED_TRACE(k.name);
		paneFixture_s f;
		for (int corner : k.corners) {
			f.verts.push_back(c[corner]);
		}
		f.indexes = k.indexes;
		// the shards face as the first three vertices
		kuFixedWinding three;
		for (int i = 0; i < 3; i++) {
			three.AddPoint(f.verts[i]);
		}
		kuPlane facing;
		three.GetPlane(facing);
		(f.verts[1].ToVec3() - f.verts[0].ToVec3()).Cross(f.verts[2].ToVec3() - f.verts[1].ToVec3());
		kuPhysics_StaticMulti physics;
		kuGlassFracture glass(physics);
		glass.SetMaxShardArea(limit);
		glass.SetScratchSurface(true);
		glass.CreateFractures(f.Pane(), 3, kuVec3(0, 0, 0), mat3_identity);
		ASSERT_GT(glass.NumShards(), 1);
		const float total = CheckShards(glass, kuBounds(kuVec3(0, 0, 0), kuVec3(96, 80, 0)), limit, true);
		EXPECT_NEAR(total, 96.0f * 80.0f, 0.5f) << "the shards cover the pane once";
		for (int i = 0; i < glass.NumShards(); i++) {
			kuPlane plane;
			glass.GetShard(i)->winding.GetPlane(plane);
			EXPECT_GT(plane.Normal() * facing.Normal(), 0.99f) << "shard " << i;
		}
	}
}

TEST(BrittleFracture, RotatedEntityTurnsTheShardCentres) {
	const paneFixture_s pane = Rect(64, 64);
	const kuVec3 origin(100, -50, 20);
	const kuMat3 axis = kuAngles(0, 90, 0).ToMat3();
	cut_s plain(pane, 6, 400.0f, mat3_identity, origin);
	cut_s turned(pane, 6, 400.0f, axis, origin);
	ASSERT_EQ(plain.glass->NumShards(), turned.glass->NumShards());
	const auto a = WorldShards(*plain.glass);
	const auto b = WorldShards(*turned.glass);
	for (size_t i = 0; i < a.size(); i++) {
		for (size_t j = 0; j < a[i].size(); j++) {
			// the whole pane turns about the entity origin
			const kuVec3 expected = origin + (a[i][j] - origin) * axis;
			EXPECT_TRUE(b[i][j].Compare(expected, 1e-3f)) << "shard " << i << " point " << j;
		}
	}
}

TEST(BrittleFracture, BadPanesAreRefusedWithAWarning) {
	paneFixture_s nan = Rect(50, 50);
	nan.verts[2].y = std::nanf("");
	paneFixture_s inf = Rect(50, 50);
	inf.verts[1].s = std::numeric_limits<float>::infinity();
	paneFixture_s badIndex = Rect(50, 50);
	badIndex.indexes[4] = 9;
	paneFixture_s negIndex = Rect(50, 50);
	negIndex.indexes[0] = -1;
	paneFixture_s tooFew = Rect(50, 50);
	tooFew.indexes.resize(2);
	const paneFixture_s* bad[] = {&nan, &inf, &badIndex, &negIndex, &tooFew};
	for (const paneFixture_s* pane : bad) {
		testCommon.Clear();
		cut_s cut(*pane, 1, 100.0f);
		EXPECT_EQ(cut.glass->NumShards(), 0);
		EXPECT_EQ(testCommon.warnings.size(), 1u);
	}
	// no vertices at all: nothing to cut, nothing to say
	testCommon.Clear();
	cut_s empty(paneFixture_s{}, 1, 100.0f);
	EXPECT_EQ(empty.glass->NumShards(), 0);
	EXPECT_TRUE(testCommon.warnings.empty());
}

}  // namespace

namespace {

TEST(BrittleFracture, SpawnKeysTakeTheirDefaultsAndClamps) {
	struct keyCase_s {
		const char* key;
		const char* value;
		float glassSpawn_s::*field;
		float expected;
	};
	const keyCase_s cases[] = {
	    {"maxShardArea", nullptr, &glassSpawn_s::maxShardArea, 400.0f},
	    {"maxShardArea", "30", &glassSpawn_s::maxShardArea, 100.0f},
	    {"maxShardArea", "6000", &glassSpawn_s::maxShardArea, 10000.0f},
	    {"maxShardArea", "glass", &glassSpawn_s::maxShardArea, 100.0f},
	    {"maxShardArea", "nan", &glassSpawn_s::maxShardArea, 100.0f},
	    {"friction", nullptr, &glassSpawn_s::friction, 0.4f},
	    {"friction", "1.5", &glassSpawn_s::friction, 1.0f},
	    {"bouncyness", nullptr, &glassSpawn_s::bouncyness, 0.01f},
	    {"bouncyness", "-1", &glassSpawn_s::bouncyness, 0.0f},
	    {"shardMass", nullptr, &glassSpawn_s::shardMass, 20.0f},
	    {"shardMass", "0", &glassSpawn_s::shardMass, 0.001f},
	    {"density", nullptr, &glassSpawn_s::density, 0.1f},
	    {"density", "5000", &glassSpawn_s::density, 1000.0f},
	    {"decalSize", nullptr, &glassSpawn_s::decalSize, 40.0f},
	    {"maxShatterRadius", nullptr, &glassSpawn_s::maxShatterRadius, 40.0f},
	    {"minShatterRadius", nullptr, &glassSpawn_s::minShatterRadius, 10.0f},
	    {"linearVelocityScale", nullptr, &glassSpawn_s::linearVelocityScale, 0.1f},
	    {"angularVelocityScale", nullptr, &glassSpawn_s::angularVelocityScale, 40.0f},
	};
	for (const keyCase_s& c : cases) {
		SCOPED_TRACE(std::string(c.key) + " = " + (c.value != nullptr ? c.value : "(default)"));
		kuDict args;
		if (c.value != nullptr) {
			args.Set(c.key, c.value);
		}
		glassSpawn_s spawn;
		spawn.Read(args);
		EXPECT_FLOAT_EQ(spawn.*c.field, c.expected);
	}

	glassSpawn_s spawn;
	spawn.Read(kuDict());
	EXPECT_EQ(spawn.health, 40);
	EXPECT_FALSE(spawn.disableFracture);
	EXPECT_STREQ(spawn.decalMaterial.c_str(), "");
	EXPECT_STREQ(spawn.shatterFx.c_str(), "");
	kuDict set;
	set.Set("disableFracture", "2");
	set.Set("health", "7");
	set.Set("fx", "fx/glass_shatter");
	set.Set("mtr_decal", "textures/decals/glass_hole");
	spawn.Read(set);
	EXPECT_TRUE(spawn.disableFracture);
	EXPECT_EQ(spawn.health, 7);
	EXPECT_STREQ(spawn.shatterFx.c_str(), "fx/glass_shatter");
	EXPECT_STREQ(spawn.decalMaterial.c_str(), "textures/decals/glass_hole");
}

TEST(BrittleFracture, MinimumShatterRadiusAboveTheMaximumIsWarnedAndKept) {
	const struct {
		const char* minimum;
		const char* maximum;
		bool warned;
	} cases[] = {{"50", "40", true}, {"40", "40", false}, {nullptr, nullptr, false}, {"10", "5", true}};
	for (const auto& c : cases) {
		testCommon.Clear();
		kuDict args;
		if (c.minimum != nullptr) {
			args.Set("minShatterRadius", c.minimum);
			args.Set("maxShatterRadius", c.maximum);
		}
		glassSpawn_s spawn;
		spawn.Read(args);
		ASSERT_EQ(testCommon.warnings.size(), c.warned ? 1u : 0u);
		if (c.warned) {
			const std::string expected =
			    va("BrittleFracture, minShatterRadius(%2f) is greater than "
			       "maxShatterRadius(%2f). Unknown results will ensue.",
			       atof(c.minimum), atof(c.maximum));
			EXPECT_EQ(testCommon.warnings[0], expected);
			EXPECT_FLOAT_EQ(spawn.minShatterRadius, static_cast<float>(atof(c.minimum)));
			EXPECT_FLOAT_EQ(spawn.maxShatterRadius, static_cast<float>(atof(c.maximum)));
		}
	}
}

}  // namespace

namespace {

// ---- against the float32 model in tools/glass_fracture_model.py

uint32_t Bits(float v) {
	uint32_t b;
	memcpy(&b, &v, sizeof(b));
	return b;
}

float FromBits(const std::string& hex) {
	const uint32_t b = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
	float v;
	memcpy(&v, &b, sizeof(v));
	return v;
}

kuVec5 ReadVec5(std::istream& in) {
	std::string h[5];
	in >> h[0] >> h[1] >> h[2] >> h[3] >> h[4];
	return kuVec5(FromBits(h[0]), FromBits(h[1]), FromBits(h[2]), FromBits(h[3]), FromBits(h[4]));
}

TEST(BrittleFracture, ShardsEqualTheFloat32Model) {
	const std::string dirPath = kuMakeTempFolder("glass-model-");
	ASSERT_FALSE(dirPath.empty());
	const char* dir = dirPath.c_str();
	const std::string table = std::string(dir) + "/shards.txt";
	ASSERT_EQ(system(("/usr/bin/python3 tools/glass_fracture_model.py '" + table + "'").c_str()), 0);
	std::ifstream in(table);
	ASSERT_TRUE(in.good());

	std::string word;
	int cases = 0;
	while (in >> word) {
		ASSERT_EQ(word, "case");
		std::string name, key;
		int entityNum = 0, scratch = 0, numVerts = 0, numIndexes = 0, numShards = 0;
		in >> name >> entityNum >> key >> scratch >> word >> numVerts;
		SCOPED_TRACE(name);
		paneFixture_s pane;
		for (int i = 0; i < numVerts; i++) {
			pane.verts.push_back(ReadVec5(in));
		}
		in >> word >> numIndexes;
		pane.indexes.resize(numIndexes);
		for (int& index : pane.indexes) {
			in >> index;
		}

		// the area limit as the entity reads its spawn key
		kuDict args;
		args.Set("maxShardArea", key.c_str());
		glassSpawn_s spawn;
		spawn.Read(args);
		kuPhysics_StaticMulti physics;
		kuGlassFracture glass(physics);
		glass.SetMaxShardArea(spawn.maxShardArea);
		glass.SetScratchSurface(scratch != 0);
		glass.CreateFractures(pane.Pane(), entityNum, kuVec3(0, 0, 0), mat3_identity);

		in >> word >> numShards;
		ASSERT_EQ(glass.NumShards(), numShards);
		for (int i = 0; i < numShards; i++) {
			int numPoints = 0;
			std::string c[3];
			in >> word >> numPoints >> c[0] >> c[1] >> c[2];
			const shard_s* s = glass.GetShard(i);
			ASSERT_EQ(s->winding.GetNumPoints(), numPoints) << "shard " << i;
			for (int k = 0; k < 3; k++) {
				EXPECT_EQ(Bits(physics.GetOrigin(i)[k]), Bits(FromBits(c[k]))) << "shard " << i << " centre " << k;
			}
			for (int j = 0; j < numPoints; j++) {
				const kuVec5 expected = ReadVec5(in);
				for (int k = 0; k < 5; k++) {
					EXPECT_EQ(Bits(s->winding[j][k]), Bits(expected[k])) << "shard " << i << " point " << j << "." << k;
				}
			}
		}
		cases++;
	}
	EXPECT_GT(cases, 0);
	remove(table.c_str());
	rmdir(dir);
}

}  // namespace

namespace {

// ---- tiling, checked independently with shapely (tools/glass_tiling_check.py)

// Bullet holes over the cut panes against the float32 model of tools/glass_decal_model.py: each square's angle
// drawn from the game's generator, its texture axes, the four out-of-range bits that decide which shards it
// reaches, and every point's coordinates, bit for bit.
TEST(BrittleFracture, DecalsEqualTheFloat32Model) {
	const std::string dirPath = kuMakeTempFolder("glass-decals-");
	ASSERT_FALSE(dirPath.empty());
	const std::string table = dirPath + "/decals.txt";
	ASSERT_EQ(system(("/usr/bin/python3 tools/glass_decal_model.py '" + table + "'").c_str()), 0);
	std::ifstream in(table);
	ASSERT_TRUE(in.good());

	std::string word;
	int cases = 0;
	while (in >> word) {
		ASSERT_EQ(word, "case");
		std::string name, key;
		int entityNum = 0, seed = 0, numVerts = 0, numIndexes = 0, numDecals = 0, numShards = 0;
		in >> name >> entityNum >> key >> seed >> word >> numVerts;
		SCOPED_TRACE(name);
		paneFixture_s pane;
		for (int i = 0; i < numVerts; i++) {
			pane.verts.push_back(ReadVec5(in));
		}
		in >> word >> numIndexes;
		pane.indexes.resize(numIndexes);
		for (int& index : pane.indexes) {
			in >> index;
		}
		kuDict args;
		args.Set("maxShardArea", key.c_str());
		glassSpawn_s spawn;
		spawn.Read(args);
		kuPhysics_StaticMulti physics;
		kuGlassFracture glass(physics);
		glass.SetMaxShardArea(spawn.maxShardArea);
		glass.CreateFractures(pane.Pane(), entityNum, kuVec3(0, 0, 0), mat3_identity);

		kuRandom random;
		random.SetSeed(seed);
		in >> word >> numDecals;
		for (int d = 0; d < numDecals; d++) {
			std::string h[8];
			in >> word;
			for (std::string& x : h) {
				in >> x;
			}
			const float r = random.RandomFloat();
			EXPECT_EQ(Bits(r), Bits(FromBits(h[7]))) << "decal " << d << " draws the model's angle";
			ASSERT_TRUE(glass.ProjectDecal(kuVec3(FromBits(h[0]), FromBits(h[1]), FromBits(h[2])),
			                               kuVec3(FromBits(h[3]), FromBits(h[4]), FromBits(h[5])), FromBits(h[6]), r));
		}
		in >> word >> numShards;
		ASSERT_EQ(glass.NumShards(), numShards);
		for (int i = 0; i < numShards; i++) {
			int numPoints = 0, decals = 0;
			in >> word >> numPoints >> decals;
			const shard_s* s = glass.GetShard(i);
			ASSERT_EQ(s->winding.GetNumPoints(), numPoints) << "shard " << i;
			ASSERT_EQ(s->decals.Num(), decals) << "shard " << i;
			for (int d = 0; d < decals; d++) {
				const kuFixedWinding& w = *s->decals[d];
				ASSERT_EQ(w.GetNumPoints(), numPoints) << "shard " << i << " decal " << d << " is not clipped";
				for (int j = 0; j < numPoints; j++) {
					std::string u, v;
					in >> u >> v;
					EXPECT_EQ(w[j].ToVec3(), s->winding[j].ToVec3()) << "in the shard's own frame";
					EXPECT_EQ(Bits(w[j].s), Bits(FromBits(u))) << "shard " << i << " decal " << d << " point " << j;
					EXPECT_EQ(Bits(w[j].t), Bits(FromBits(v))) << "shard " << i << " decal " << d << " point " << j;
				}
			}
		}
		cases++;
	}
	EXPECT_GE(cases, 4);
	EXPECT_EQ(system(("rm -rf '" + dirPath + "'").c_str()), 0);
}

TEST(BrittleFracture, ShardsTileThePaneByShapely) {
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	if (system((python + " -c 'import shapely' 2>/dev/null").c_str()) != 0) {
		GTEST_SKIP() << "python3 with shapely (setup.sh installs it) checks the tiling";
	}
	const struct {
		const char* name;
		std::vector<kuVec2> outline;
		int entityNum;
		float maxArea;
	} cases[] = {
	    {"square", {{0, 0}, {128, 0}, {128, 128}, {0, 128}}, 7, 400.0f},
	    {"wide", {{0, 0}, {300, 0}, {300, 40}, {0, 40}}, 1, 100.0f},
	    {"hexagon", {{0, 0}, {100, -40}, {200, 0}, {200, 120}, {100, 160}, {0, 120}}, 42, 400.0f},
	    {"large", {{0, 0}, {512, 0}, {512, 256}, {0, 256}}, 3, 2000.0f},
	};
	const std::string dirPath = kuMakeTempFolder("glass-tiling-");
	ASSERT_FALSE(dirPath.empty());
	const char* dir = dirPath.c_str();
	const std::string file = std::string(dir) + "/shards.txt";
	{
		std::ofstream out(file);
		out.precision(9);
		for (const auto& c : cases) {
			cut_s cut(Fan(c.outline), c.entityNum, c.maxArea);
			cut.glass->FindNeighbours();
			out << "pane " << c.name << " " << c.maxArea;
			for (const kuVec2& p : c.outline) {
				out << " " << p.x << " " << p.y;
			}
			out << "\n";
			const auto world = WorldShards(*cut.glass);
			for (int i = 0; i < cut.glass->NumShards(); i++) {
				out << "shard " << (cut.glass->GetShard(i)->onBorder ? 1 : 0);
				for (const kuVec3& p : world[i]) {
					out << " " << p.x << " " << p.y;
				}
				out << "\n";
			}
			out << "end\n";
		}
	}
	const std::string report = std::string(dir) + "/report.txt";
	const int status = system((python + " tools/glass_tiling_check.py '" + file + "' > '" + report + "'").c_str());
	std::ifstream in(report);
	const std::string faults((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(status, 0) << faults;
	remove(file.c_str());
	remove(report.c_str());
	rmdir(dir);
}

}  // namespace

namespace {

// ---- the pane fixtures of tools/make_glass_panes.py through the engine's scene export reader

// Surface geometry in the fixture's vertex order; the fixtures give every vertex one texture vertex of the
// same number.
paneFixture_s PaneOfObject(const aseGeomObject_t& object) {
	paneFixture_s pane;
	const aseMeshData_t& mesh = object.mesh;
	for (int i = 0; i < mesh.numVertexes; i++) {
		pane.verts.emplace_back(mesh.positions[i], mesh.texCoords[i]);
	}
	for (int i = 0; i < mesh.numFaces; i++) {
		for (int k = 0; k < 3; k++) {
			EXPECT_EQ(mesh.faces[i].vertexIndex[k], mesh.faces[i].texCoordIndex[k]);
			pane.indexes.push_back(mesh.faces[i].vertexIndex[k]);
		}
	}
	return pane;
}

TEST(BrittleFracture, PaneFixturesMergeAsTheirTrianglesLie) {
	if (system("command -v assimp > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "the assimp program (setup.sh installs it) reads the fixtures back";
	}
	const std::string dirPath = kuMakeTempFolder("glass-panes-");
	ASSERT_FALSE(dirPath.empty());
	const char* dir = dirPath.c_str();
	ASSERT_EQ(system(("/usr/bin/python3 tools/make_glass_panes.py --check-assimp '" + std::string(dir) + "'").c_str()),
	          0);

	const struct {
		const char* file;
		bool scratch;     // some surface carries the window-scratch material
		int shards;       // unsplit
		int firstPoints;  // of the first shard
	} cases[] = {
	    {"two-triangles.ase", false, 1, 4},
	    {"coplanar-fan.ase", false, 1, 6},
	    {"off-plane.ase", false, 2, 3},
	    {"scratch.ase", true, 1, 4},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		std::ifstream in(std::string(dir) + "/" + c.file);
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		aseModel_s* model = ASE_Parse(text.c_str(), false);
		ASSERT_NE(model, nullptr);
		bool scratch = false;
		for (const aseGeomObject_t* object : model->objects) {
			scratch |= kuStr(model->materials[object->materialIndex]->name).Find("textures/smf/window_scratch") != -1;
		}
		EXPECT_EQ(scratch, c.scratch);
		const paneFixture_s pane = PaneOfObject(*model->objects[0]);
		ASE_Free(model);

		// far above the pane's area: what merging alone makes
		kuPhysics_StaticMulti physics;
		kuGlassFracture glass(physics);
		glass.SetMaxShardArea(1e9f);
		glass.SetScratchSurface(scratch);
		glass.CreateFractures(pane.Pane(), 1, kuVec3(0, 0, 0), mat3_identity);
		ASSERT_EQ(glass.NumShards(), c.shards);
		EXPECT_EQ(glass.GetShard(0)->winding.GetNumPoints(), c.firstPoints);

		// at the default limit the merged pane is cut, its area kept
		kuPhysics_StaticMulti cutPhysics;
		kuGlassFracture cut(cutPhysics);
		cut.SetMaxShardArea(400.0f);
		cut.SetScratchSurface(scratch);
		cut.CreateFractures(pane.Pane(), 1, kuVec3(0, 0, 0), mat3_identity);
		EXPECT_GT(cut.NumShards(), c.shards);
		float total = 0.0f;
		for (int i = 0; i < cut.NumShards(); i++) {
			total += cut.GetShard(i)->winding.GetArea();
		}
		float whole = 0.0f;
		for (int i = 0; i < glass.NumShards(); i++) {
			whole += glass.GetShard(i)->winding.GetArea();
		}
		EXPECT_NEAR(total, whole, whole * 1e-4f);
	}
	EXPECT_EQ(system(("rm -rf '" + std::string(dir) + "'").c_str()), 0);
}

}  // namespace

namespace {

TEST(BrittleFracture, RunningOutOfMemoryWhileCuttingLeavesNothing) {
	const paneFixture_s pane = Rect(60, 40);
	int whole = 0;
	{
		cut_s reference(pane, 3, 400.0f);
		whole = reference.glass->NumShards();
	}
	ASSERT_GT(whole, 2);
	const int runs = kuTestSweepAllocationFailures([&]() {
		kuPhysics_StaticMulti physics;
		kuGlassFracture glass(physics);
		glass.SetMaxShardArea(400.0f);
		glass.CreateFractures(pane.Pane(), 3, kuVec3(0, 0, 0), mat3_identity);
		glass.FindNeighbours();
		glass.RemoveShard(1);
		return glass.NumShards() == whole - 1 && physics.GetNumClipModels() == whole - 1;
	});
	EXPECT_GT(runs, 10);
}

}  // namespace
