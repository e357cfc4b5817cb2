// The sort of draw surfaces: by sort value (every value, also those above 100), then farther geometry first,
// then list order, for a handful of surfaces and for far more than 65535.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

// Tests describe surfaces through Make(), sort the pointers in list and map them back to their
// numbers with Index(). The surfaces themselves never move.
class DrawSortTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		R_InitFrameData();
		memset(&space, 0, sizeof(space));
		// With an identity matrix, z = -1 has depth 0, z = 0 has 0.5 and z = 0.5 has 0.75, so a
		// larger z is farther away.
		for (int i = 0; i < 4; i++) {
			space.modelToClip[i][i] = 1.0f;  // window depth = z / 2 + 1 / 2
		}
	}
	void TearDown() override { R_ShutdownFrameData(); }

	// count surfaces; surface i has sort value sorts[i % n] and its bounds start at depthZ[i % m] (NaN: none).
	void Make(int count, const std::vector<float>& sorts, const std::vector<float>& depthZ) {
		// All vectors get their full size before any address is taken. The pointers in list and in
		// the surfaces hold until the next Make().
		surfs.assign(count, drawSurf_t{});
		tris.assign(count, srfTriangles_t{});
		list.resize(count);
		for (int i = 0; i < count; i++) {
			surfs[i].sortKey = sorts[i % sorts.size()];
			const float z = depthZ[i % depthZ.size()];
			// False only for NaN, which leaves the surface without geometry.
			if (z == z) {
				// Only the near corner varies. The far one stays at (1, 1, 1), so the order
				// depends on the minimum z.
				tris[i].bounds = kuBounds(kuVec3(0, 0, z), kuVec3(1, 1, 1));
				surfs[i].frontEndTriangles = &tris[i];
			}
			surfs[i].entitySpace = &space;
			list[i] = &surfs[i];
		}
	}
	int Index(const drawSurf_t* s) const { return (int)(s - surfs.data()); }

	viewEntity_t space;
	std::vector<drawSurf_t> surfs;
	std::vector<srfTriangles_t> tris;
	std::vector<drawSurf_t*> list;
};

const float NONE = __builtin_nanf("");

TEST_F(DrawSortTest, SortValuesThenFartherGeometryThenListOrder) {
	struct sortCase_t {
		float sort;
		float z;
	} cases[] = {
	    {150.0f, 0.0f},  // 0: above post-process: last of all
	    {100.0f, 0.0f},  // 1: post-process
	    {2.0f, 0.0f},    // 2
	    {-3.0f, 0.0f},   // 3: subview first
	    {2.0f, 0.5f},    // 4: farther than 2, same sort
	    {2.0f, 0.0f},    // 5: as 2, after it in the list
	    {2.0f, NONE},    // 6: no geometry: depth 0
	    {1e9f, 0.0f},    // 7
	    {-1.0f, 0.0f},   // 8
	};
	const int n = (int)(sizeof(cases) / sizeof(cases[0]));
	std::vector<float> sorts, zs;
	for (const sortCase_t& c : cases) {
		sorts.push_back(c.sort);
		zs.push_back(c.z);
	}
	Make(n, sorts, zs);
	R_SortDrawSurfs(list.data(), n);
	std::vector<int> order;
	for (const drawSurf_t* s : list) {
		order.push_back(Index(s));
	}
	// After -3 and -1 come the four surfaces of sort 2: number 4 is farthest, 2 and 5 tie and keep
	// list order, and 6 has depth 0. Then 100, 150 and 1e9 follow by value.
	EXPECT_EQ(order, (std::vector<int>{3, 8, 4, 2, 5, 6, 1, 0, 7}));
}

// Far more surfaces than 16 bits count, in few sort values and depths: the result is the stable order.
TEST_F(DrawSortTest, SeventyThousandSurfacesSortRight) {
	// Five sort values and seven depths repeat every 35 surfaces, so each pairing occurs 2000
	// times and list order has to settle very many ties, also beyond position 65535.
	const int count = 70000;
	Make(count, {3.0f, 0.0f, 120.0f, 1.0f, -2.0f}, {0.0f, -0.5f, 0.25f, NONE, 0.9f, 0.25f, -1.0f});
	std::vector<drawSurf_t*> want = list;
	auto depthOf = [](const drawSurf_t* s) {
		return s->frontEndTriangles == nullptr ? -1.0f : s->frontEndTriangles->bounds[0].z;  // depth 0 either way
	};
	// The reference compares plain floats and leaves ties to the stable sort, so it shares nothing
	// with the keys under test.
	std::stable_sort(want.begin(), want.end(), [&](const drawSurf_t* a, const drawSurf_t* b) {
		if (a->sortKey != b->sortKey) {
			return a->sortKey < b->sortKey;
		}
		return depthOf(a) > depthOf(b);
	});
	R_SortDrawSurfs(list.data(), count);
	for (int i = 0; i < count; i++) {
		ASSERT_EQ(list[i], want[i]) << i;
	}
}

TEST_F(DrawSortTest, KeysSortDescendingWhateverTheirInputOrder) {
	// Covers no keys, a single key, a few and many.
	for (int count : {0, 1, 2, 5, 6, 1000}) {
		std::vector<drawSortKey_t> keys(count);
		for (int i = 0; i < count; i++) {
			// 7919 leaves 2 when divided by 13, so the values step 0, 2, 4 and so on through all
			// 13 and repeat from there. Positions are unique, which makes the expected order
			// strict: equal primaries go by falling position.
			keys[i].primary = (uint64_t)((i * 7919) % 13) << 32;
			keys[i].position = (uint32_t)(count - i);
		}
		R_SortDrawSurfKeys(keys.data(), count);
		for (int i = 1; i < count; i++) {
			ASSERT_TRUE(keys[i - 1].primary > keys[i].primary ||
			            (keys[i - 1].primary == keys[i].primary && keys[i - 1].position > keys[i].position))
			    << count << " at " << i;
		}
	}
}

// A stand-alone model that answers only what the entity sort asks: how dynamic it is and whether
// it is a world area.
class KindModel : public kuRenderModelStatic {
public:
	KindModel(dynamicModel_t kind, bool area) : kind(kind), area(area) {}
	const char* Name() const override { return "models/kind"; }
	kuBounds Bounds(const renderEntity_s*) const override { return bounds_zero; }
	dynamicModel_t IsDynamicModel() const override { return kind; }
	bool IsStaticWorldModel() const override { return area; }
	dynamicModel_t kind;
	bool area;
};

TEST(SortViewEntitiesTest, DynamicModelsFirstThenAreasThenTheRestReversed) {
	KindModel dynamicModel(DM_CONTINUOUS, false), cached(DM_CACHED, false), area(DM_STATIC, true),
	    plain(DM_STATIC, false);
	const kuRenderModel* kinds[] = {&plain, &area, &dynamicModel, &plain, &cached, &area, &plain};
	const int n = (int)(sizeof(kinds) / sizeof(kinds[0]));
	std::vector<kuRenderEntityLocal> defs(n);
	std::vector<viewEntity_t> views(n);
	for (int i = 0; i < n; i++) {
		defs[i].parms.hModel = const_cast<kuRenderModel*>(kinds[i]);
		views[i].entityDef = &defs[i];
		// The views are linked in array order, so a pointer difference gives each one's original
		// number after the sort relinks them.
		views[i].next = i + 1 < n ? &views[i + 1] : nullptr;
	}
	std::vector<int> order;
	for (const viewEntity_t* v = R_SortViewEntities(&views[0]); v != nullptr; v = v->next) {
		order.push_back((int)(v - views.data()));
	}
	// The dynamic models 2 and 4 and the areas 1 and 5 keep their order, a cached model counting
	// as dynamic. The plain ones, 0, 3 and 6, come out backwards.
	EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 5, 6, 3, 0}));
	EXPECT_EQ(R_SortViewEntities(nullptr), nullptr);
}

}  // namespace
