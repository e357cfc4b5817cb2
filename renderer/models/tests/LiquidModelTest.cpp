// The liquid model on files from tools/models/make_liquid.py: the settings and their refusals, the grid,
// drops, simulation steps against the view's clock, reloads, entities sharing one liquid on several threads,
// and running out of memory while reading.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/math/Math.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

class LiquidModelTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/test.mtr", "textures/test/lit { diffusemap _white }\n");
		Start();
		// Zeroed for each test, so the view's clock starts at 0 and a test sets just the times it
		// needs.
		memset(&view, 0, sizeof(view));
	}
	// Returns void because the ASSERT macros need it. A failure inside ends this helper, not the
	// test that called it.
	void Make(const std::string& rel, const std::string& args) {
		const std::string path = root + "/B/base/" + rel;
		ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_liquid.py '" + path + "' " + args).c_str()), 0) << args;
	}
	bool Warned(const std::string& part) const {
		for (const std::string& w : testCommon.warnings) {
			if (w.find(part) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	viewDef_t view;
};

TEST_F(LiquidModelTest, SettingsAreReadAndTheGridSpansTheSizes) {
	Make("models/a.liquid", "verts_x=64");
	kuRenderModelLiquid m;
	m.InitFromFile("models/a.liquid");
	ASSERT_FALSE(m.IsDefaultModel());
	// Vertices stand at both ends of the 8192 units, so 64 of them leave 63 gaps; the other axis
	// keeps 32 vertices and has 31.
	EXPECT_FLOAT_EQ(m.scale_x, 8192.0f / 63);
	EXPECT_FLOAT_EQ(m.scale_y, 8192.0f / 31);
	EXPECT_EQ(m.verts.Num(), 64 * 32);
	EXPECT_EQ(m.Bounds()[0], kuVec3(0, 0, -40));
	EXPECT_FLOAT_EQ(m.Bounds()[1].x, 8192.0f);

	const struct {
		const char* args;
		int tics, type;
		float delay;
	} cases[] = {{"update_rate=30", 33, 0, 1000},
	             {"update_rate=60 liquid_type=3", 16, 2, 1000},
	             {"liquid_type=2 drop_delay=0.5", 33, 1, 500},
	             {"drop_delay=0", 33, 0, 0}};
	for (const auto& c : cases) {
		Make("models/b.liquid", c.args);
		kuRenderModelLiquid l;
		l.InitFromFile("models/b.liquid");
		EXPECT_FALSE(l.IsDefaultModel()) << c.args;
		EXPECT_EQ(l.update_tics, c.tics) << c.args;
		EXPECT_EQ(l.liquid_type, c.type) << c.args;
		EXPECT_EQ(l.drop_delay, c.delay) << c.args;
	}
}

TEST_F(LiquidModelTest, RefusedSettingsWarnAndDrawNothing) {
	// For the grid sizes: 300 by 300 is 90000 vertices, more than a 16-bit index can reach, while
	// 1795 by 32 is 57440, which fits, but makes 1794 * 31 * 2 = 111228 triangles. A single column
	// has no quads at all.
	const struct {
		const char* args;
		const char* warning;
	} cases[] = {
	    {"update_rate=0", "Invalid update_rate.  Must be between 0 and 60.  Using default model."},
	    {"update_rate=61", "Invalid update_rate.  Must be between 0 and 60.  Using default model."},
	    {"liquid_type=0", "Invalid liquid_type.  Using default model."},
	    {"liquid_type=4", "Invalid liquid_type.  Using default model."},
	    {"verts_x=1", "Invalid # of verts.  Using default model."},
	    {"verts_x=300 verts_y=300", "Invalid # of verts.  Using default model."},
	    // few enough vertices for 16-bit indexes, too many triangles for silhouette edges
	    {"verts_x=1795 verts_y=32", "Invalid # of verts.  Using default model."},
	    {"waves=3", "Unknown parameter 'waves'.  Using default model."},
	};
	for (const auto& c : cases) {
		Make("models/bad.liquid", c.args);
		// Cleared per case, since several cases share one message and an earlier warning would
		// satisfy the check.
		testCommon.Clear();
		kuRenderModelLiquid m;
		m.InitFromFile("models/bad.liquid");
		EXPECT_TRUE(m.IsDefaultModel()) << c.args;
		EXPECT_TRUE(Warned(c.warning)) << c.args;
		EXPECT_EQ(m.InstantiateDynamicModel(nullptr, &view, nullptr), nullptr) << c.args;
		// Resetting has to work on a model whose settings were refused.
		m.Reset();
	}
	kuRenderModelLiquid missing;
	missing.InitFromFile("models/none.liquid");
	EXPECT_TRUE(missing.IsDefaultModel());
	// The text ends after a keyword with no value. This is thrown to the caller, unlike a bad
	// value, which just gives the default model.
	Put("models/short.liquid", "verts_x 8\ndensity");
	kuRenderModelLiquid shortFile;
	EXPECT_THROW(shortFile.InitFromFile("models/short.liquid"), kuException);
}

TEST_F(LiquidModelTest, DropsStayInsideAndFallOffWithTheCosine) {
	Make("models/d.liquid", "drop_radius=4 drop_height=2");
	kuRenderModelLiquid m;
	m.InitFromFile("models/d.liquid");
	std::vector<float> page(32 * 32, 0.0f);
	m.WaterDrop(16, 16, page.data());
	EXPECT_FLOAT_EQ(page[16 * 32 + 16], 2.0f);
	// The height falls with a quarter cosine over the radius: two cells out of four is half of a
	// right angle, so cos(pi / 4) * 2 = 1.414. At four cells the drop has reached 0.
	EXPECT_NEAR(page[16 * 32 + 18], kuMath::Cos16(kuMath::PI * 0.25f) * 2.0f, 1e-5f);
	EXPECT_EQ(page[16 * 32 + 20], 0.0f);
	EXPECT_EQ(page[20 * 32 + 16], 0.0f);

	// a radius past any grid is kept where its drop's sums stay whole numbers (the sanitizer build checks them)
	for (const char* radius : {"drop_radius=2070000000", "drop_radius=-2070000000", "drop_radius=65536"}) {
		Make("models/r.liquid", radius);
		kuRenderModelLiquid big;
		big.InitFromFile("models/r.liquid");
		// Clamped by magnitude, so a negative radius is limited like a positive one.
		EXPECT_EQ(std::abs(big.drop_radius), 32767) << radius;
		std::vector<float> covered(32 * 32, 0.0f);
		big.WaterDrop(16, 16, covered.data());
		big.WaterDrop(-1, -1, covered.data());
		for (const float h : covered) {
			ASSERT_TRUE(std::isfinite(h)) << radius;
		}
	}

	m.drop_radius = 20;
	// No grid point is named by (-1, -1), so twenty drops are tried. With a radius of 20 on a grid
	// of 32, a drop reaches past an edge wherever it lands, and the outer rows and columns must
	// still stay at 0.
	for (int drop = 0; drop < 20; drop++) {
		std::vector<float> wide(32 * 32, 0.0f);
		m.WaterDrop(-1, -1, wide.data());
		for (int i = 0; i < 32; i++) {
			EXPECT_EQ(wide[i], 0.0f);
			EXPECT_EQ(wide[31 * 32 + i], 0.0f);
			EXPECT_EQ(wide[i * 32], 0.0f);
			EXPECT_EQ(wide[i * 32 + 31], 0.0f);
		}
	}
}

TEST_F(LiquidModelTest, TheClockRunsAtMostFiveStepsAndInstancesInterpolateThem) {
	Make("models/c.liquid", "verts_x=16 verts_y=16 update_rate=30 drop_delay=0");
	kuRenderModelLiquid m;
	m.InitFromFile("models/c.liquid");
	view.viewParms.times[0] = 330;  // 10 steps ahead
	kuRenderModel* inst = m.InstantiateDynamicModel(nullptr, &view, nullptr);
	ASSERT_NE(inst, nullptr);
	// Ten steps of 33 ms are due. The clock takes all of them even though fewer are simulated, so
	// the next call does not try to catch up on the rest.
	EXPECT_EQ(m.time, 330);
	EXPECT_EQ(inst->NumSurfaces(), 1);
	const srfTriangles_t* tri = inst->Surface(0)->geometry;
	// 16 by 16 vertices make 15 by 15 quads of two triangles.
	EXPECT_EQ(tri->numIndexes, 6 * 15 * 15);
	// The instance uses indexes it does not own, so it is deleted below before the model is loaded
	// again and its topology replaced.
	EXPECT_TRUE(tri->borrowedIndexes);
	EXPECT_GT(inst->Bounds()[1].z, 0.0f) << "the drops raised the water";
	view.viewParms.times[0] = 350;
	kuRenderModel* next = m.InstantiateDynamicModel(nullptr, &view, inst);  // the old one is freed
	// 350 - 330 is 20 ms, short of the 33 ms step.
	EXPECT_EQ(m.time, 330) << "less than one step ahead";
	delete next;
	m.Reset();
	EXPECT_EQ(m.time, 0);
	EXPECT_EQ(m.page1[8 * 16 + 8], 0.0f);
	// a second load replaces the grid and its topology, leaking nothing; a good load after a bad one is
	// no longer the default model
	m.InitFromFile("models/c.liquid");
	EXPECT_FALSE(m.IsDefaultModel());
	Make("models/c.liquid", "waves=1");
	m.InitFromFile("models/c.liquid");
	EXPECT_TRUE(m.IsDefaultModel());
	Make("models/c.liquid", "verts_x=8");
	m.InitFromFile("models/c.liquid");
	EXPECT_FALSE(m.IsDefaultModel());
	// The model itself has no surfaces; geometry exists just in the instances made from it.
	EXPECT_EQ(m.NumSurfaces(), 0);
	EXPECT_TRUE(m.IsLoaded());
}

TEST_F(LiquidModelTest, EntitiesSharingOneLiquidAdvanceItOneAtATime) {
	Make("models/s.liquid", "verts_x=24 verts_y=24 update_rate=60");
	kuRenderModelLiquid m;
	m.InitFromFile("models/s.liquid");
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&m]() {
			// A view per thread leaves the model as the one shared object. Stepping the clock by
			// 16 ms, the length of a step at 60 updates a second, makes a step due at each new
			// time, so the threads keep competing for it.
			viewDef_t v;
			memset(&v, 0, sizeof(v));
			for (int clock = 0; clock <= 16 * 200; clock += 16) {
				v.viewParms.times[0] = clock;
				delete m.InstantiateDynamicModel(nullptr, &v, nullptr);
			}
		});
	}
	for (std::thread& t : threads) {
		t.join();
	}
	EXPECT_EQ(m.time, 16 * 200) << "every step taken once";
}

TEST_F(LiquidModelTest, RunningOutOfMemoryWhileReadingLeavesNothing) {
	Make("models/m.liquid", "verts_x=12 verts_y=10 shader=textures/test/lit");
	const int runs = kuTestSweepAllocationFailures([&]() {
		kuRenderModelLiquid m;
		m.InitFromFile("models/m.liquid");
		// A failed allocation may end in the default model rather than an exception; false tells
		// the sweep that this run was not a whole one.
		if (m.IsDefaultModel()) {
			return false;
		}
		// At 100 ms steps are due, so the simulation and the instance are covered by the sweep as
		// well as the reading.
		view.viewParms.times[0] = 100;
		delete m.InstantiateDynamicModel(nullptr, &view, nullptr);
		return true;
	});
	EXPECT_GT(runs, 5);
}

}  // namespace
