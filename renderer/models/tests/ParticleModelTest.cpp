// The particle model over hand-written declarations: which particles of a cycle are born, live and are
// stopped, seeds per cycle and entity, hidden stages, cached instances and their growth, and clocks of many
// hours.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/decls/DeclParticle.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/RenderLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

class ParticleModelTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/test.mtr", "textures/test/lit { { blend add map _white } }\n");
		Put("particles/test.prt",
		    "particle bunched { { material textures/test/lit count 10 time 1 bunching 1 size 4 } }\n"
		    "particle even { { material textures/test/lit count 10 time 1 bunching 0 size 4 } }\n"
		    "particle once { { material textures/test/lit count 10 time 1 bunching 1 cycles 1 size 4 } }\n"
		    "particle two { depthHack 0.5 { material textures/test/lit count 2 time 1 size 4 }\n"
		    "  { material textures/test/lit count 3 time 1 size 4 } }\n");
		Start();
		memset(&ent, 0, sizeof(ent));
		ent.axis = mat3_identity;
		memset(&view, 0, sizeof(view));
		view.viewParms.viewAxis = mat3_identity;
	}
	void TearDown() override {
		r_skipParticles.SetInteger(0);
		r_useCachedDynamicModels.SetBool(true);
		DeclTest::TearDown();
	}
	// Particles drawn by a fresh instance at the clock.
	int Drawn(kuRenderModelPrt& m, int clock, int stage = 0) {
		view.viewParms.times[0] = clock;
		kuRenderModel* inst = m.InstantiateDynamicModel(&ent, &view, nullptr);
		const int n = inst->Surface(stage)->geometry->numVerts / 4;
		EXPECT_EQ(inst->Surface(stage)->geometry->numIndexes, n * 6);
		delete inst;
		return n;
	}
	renderEntity_s ent;
	viewDef_t view;
};

TEST_F(ParticleModelTest, BunchingCyclesAndTheStopTimeDecideWhichParticlesAreDrawn) {
	kuRenderModelPrt bunched, even, once;
	bunched.InitFromFile("bunched.prt");
	even.InitFromFile("even.prt");
	once.InitFromFile("once.prt");
	ASSERT_EQ(bunched.particleSystem->stages.Num(), 1);
	// particles 6 to 9 are not born yet, and 5 is born this instant, still faded out
	EXPECT_EQ(Drawn(bunched, 500), 5);
	EXPECT_EQ(Drawn(even, 500), 10);
	EXPECT_EQ(Drawn(once, 1500), 4) << "only the late ones still in their first cycle";
	ent.materialParms[8] = 1;  // stop after one second
	EXPECT_EQ(Drawn(even, 900), 10);
	EXPECT_EQ(Drawn(even, 1200), 0);
	ent.materialParms[8] = 0;
	// whole milliseconds after hours of play: 0 to 4 in this cycle, 6 to 9 in the last; a float clock would
	// round 72 000 500 down to 72 000 496 and show particle 5 at the end of its last cycle as well
	EXPECT_EQ(Drawn(bunched, 72000500), 9);
	// wild parameters give nothing undefined
	ent.materialParms[4] = NAN;
	ent.materialParms[5] = 1e30f;
	EXPECT_GE(Drawn(bunched, 500), 0);
}

TEST_F(ParticleModelTest, SeedsFollowTheCycleAndTheEntitysDiversity) {
	kuRenderModelPrt m;
	m.InitFromFile("even.prt");
	auto positions = [&](float diversity, int clock) {
		ent.materialParms[5] = diversity;
		view.viewParms.times[0] = clock;
		kuRenderModel* inst = m.InstantiateDynamicModel(&ent, &view, nullptr);
		const srfTriangles_t* tri = inst->Surface(0)->geometry;
		std::string s((const char*)tri->verts, tri->numVerts * sizeof(kuDrawVert));
		delete inst;
		return s;
	};
	EXPECT_EQ(positions(0, 500), positions(0, 500));
	EXPECT_NE(positions(0, 500), positions(0.5f, 500));
	EXPECT_EQ(m.DepthHack(), 0.0f);
	kuRenderModelPrt two;
	two.InitFromFile("two.prt");
	EXPECT_EQ(two.DepthHack(), 0.5f);
	EXPECT_FALSE(two.SupportsBinaryModel());
	EXPECT_EQ(two.IsDynamicModel(), DM_CONTINUOUS);
}

TEST_F(ParticleModelTest, CachedInstancesAreReusedGrownAndDropped) {
	kuRenderModelPrt m;
	m.InitFromFile("two.prt");
	view.viewParms.times[0] = 500;
	kuRenderModel* inst = m.InstantiateDynamicModel(&ent, &view, nullptr);
	ASSERT_EQ(inst->NumSurfaces(), 2);
	EXPECT_STREQ(inst->Name(), "_ParametricParticle_Snapshot_");
	EXPECT_EQ(inst->Bounds()[1], kuVec3(0, 0, 0));
	EXPECT_EQ(m.InstantiateDynamicModel(&ent, &view, inst), inst) << "reused";
	// a stage hidden drops its surface; shown again it comes back at the end
	kuParticleStage* first = const_cast<kuParticleStage*>(m.particleSystem->stages[0]);
	first->hidden = true;
	EXPECT_EQ(m.InstantiateDynamicModel(&ent, &view, inst), inst);
	ASSERT_EQ(inst->NumSurfaces(), 1);
	EXPECT_EQ(inst->Surface(0)->id, 1);
	first->hidden = false;
	m.InstantiateDynamicModel(&ent, &view, inst);
	ASSERT_EQ(inst->NumSurfaces(), 2);
	EXPECT_EQ(inst->Surface(1)->id, 0);
	// a reloaded declaration with more particles: the arrays grow before they are written
	first->count = 40;
	first->bunching = 0;
	m.InstantiateDynamicModel(&ent, &view, inst);
	EXPECT_EQ(inst->Surface(1)->geometry->numVerts, 160);
	r_skipParticles.SetInteger(1);
	EXPECT_EQ(m.InstantiateDynamicModel(&ent, &view, inst), nullptr) << "and the instance is freed";
	r_skipParticles.SetInteger(0);
	EXPECT_EQ(m.InstantiateDynamicModel(nullptr, &view, nullptr), nullptr);
}

}  // namespace
