// Drawing collision models into a render world that records what it is given,
// as the cm_draw variables say, and the timing harness's lines.

#include <cstdio>

#include "cm/tests/CollisionModelFixture.h"
#include "framework/console/CVarSystem.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/world/RenderWorld.h"

namespace {

// A render world that keeps the debug arrows and polygons it is handed.
class RecordingWorld : public kuRenderWorld {
public:
	struct arrow_t {
		kuVec4 color;
		kuVec3 start, end;
	};
	std::vector<arrow_t> arrows;
	// Colour and points of each polygon. The points are copied out, since the winding belongs to
	// the caller and is only handed over by reference.
	std::vector<std::pair<kuVec4, std::vector<kuVec3>>> polygons;

	void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int, const int) override {
		arrows.push_back({color, start, end});
	}
	void DebugPolygon(const kuVec4& color, const kuWinding& w, const int, const bool) override {
		std::vector<kuVec3> pts;
		for (int i = 0; i < w.GetNumPoints(); i++) {
			pts.push_back(w[i].ToVec3());
		}
		polygons.push_back({color, pts});
	}
	// From here on the overrides only make the class complete: they do nothing or answer with
	// zero, false or null.
	bool InitFromMap(const char*) override { return false; }
	void ResetLocalRenderModels() override {}
	bool CheckAreaForPortalSky(int) override { return false; }
	int AddEntityDef(const renderEntity_s*) override { return 0; }
	void UpdateEntityDef(int, const renderEntity_s*) override {}
	void FreeEntityDef(int) override {}
	const renderEntity_s* GetRenderEntity(int) const override { return nullptr; }
	int AddLightDef(const renderLight_s*) override { return 0; }
	void UpdateLightDef(int, const renderLight_s*) override {}
	void FreeLightDef(int) override {}
	const renderLight_s* GetRenderLight(int) const override { return nullptr; }
	void GenerateAllInteractions() override {}
	int NumPortals() const override { return 0; }
	int FindPortal(const kuBounds&) const override { return 0; }
	void SetPortalState(int, int) override {}
	int GetPortalState(int) override { return 0; }
	bool AreasAreConnected(int, int, portalConnection_t) override { return false; }
	int NumAreas() const override { return 0; }
	int PointInArea(const kuVec3&) const override { return -1; }
	int BoundsInAreas(const kuBounds&, int*, int) const override { return 0; }
	int NumPortalsInArea(int) override { return 0; }
	portalExit_t GetPortal(int, int) override { return portalExit_t{}; }
	void RegenerateWorld() override {}
	void RenderScene(const renderView_s*) override {}
	void SetRenderView(const renderView_s*) override {}
	// Plain lines and bounds are dropped, so drawing through them would not show in the counts the
	// tests make.
	void DebugLine(const kuVec4&, const kuVec3&, const kuVec3&, const int, const bool) override {}
	void DebugBounds(const kuVec4&, const kuBounds&, const kuVec3&, const int) override {}
	void DrawTextA(const char*, const kuVec3&, float, const kuVec4&, const kuMat3&, const int, const int,
	               bool) override {}
};

// Puts the recording world where the drawing code finds it and takes it away again. The console
// variables outlive a single test, so TearDown sets them back for the next one.
class CollisionDebugTest : public CollisionModelTest {
protected:
	RecordingWorld world;
	void SetUp() override {
		CollisionModelTest::SetUp();
		testCommon.renderWorld = &world;
	}
	void TearDown() override {
		// The world is a member of this fixture and ends with it, so the pointer must go before
		// then.
		testCommon.renderWorld = nullptr;
		cvarSystem->SetCVarString("cm_drawMask", "none");
		cvarSystem->SetCVarBool("cm_drawFilled", false);
		cvarSystem->SetCVarBool("cm_drawInternal", true);
		cvarSystem->SetCVarBool("cm_drawNormals", false);
		cvarSystem->SetCVarBool("cm_backFaceCull", false);
		cvarSystem->SetCVarBool("cm_testCollision", false);
		cvarSystem->SetCVarInteger("cm_testTimes", 1000);
		cvarSystem->SetCVarBool("cm_testRandomMany", false);
		cvarSystem->SetCVarString("cm_drawColor", "1 0 0 .5");
		CollisionModelTest::TearDown();
	}
	// Two squares side by side on the floor (one water), merged into nothing: four outer edges each, one
	// shared edge.
	int Scene() {
		LoadEmptyMap();
		cm_model_s* m = Begin("scene");
		// The squares cover x 0..16 and 16..32 and meet at x = 16. GetEdge lets the second use the
		// first one's edge there in reverse, which leaves 4 + 4 - 1 = 7 edges.
		Square(m, 0, 0, 16, 0, "textures/a");
		Square(m, 16, 0, 16, 0, "textures/water");
		cm.checkCount++;
		cm.CalculateEdgeNormals(m, m->node);
		CM_GetNodeBounds(&m->bounds, m->node);
		return Register(m);
	}
};

TEST_F(CollisionDebugTest, EdgesAreDrawnOnceInTheirColours) {
	const int handle = Scene();
	cvarSystem->SetCVarString("cm_drawColor", "0 1 0.5 1");
	cm.DrawModel(handle, vec3_origin, mat3_identity, vec3_origin, 0);
	// seven distinct edges, the shared one once
	ASSERT_EQ(world.arrows.size(), 7u);
	for (const auto& a : world.arrows) {
		EXPECT_TRUE(a.color.Compare(kuVec4(0, 1, 0.5f, 1))) << a.color.ToString();
	}
	// placed elsewhere, every point moves with the model
	world.arrows.clear();
	const kuMat3 quarter = kuRotation(vec3_origin, kuVec3(0, 0, 1), 90).ToMat3();
	cm.DrawModel(handle, kuVec3(100, 0, 0), quarter, vec3_origin, 0);
	ASSERT_EQ(world.arrows.size(), 7u);
	for (const auto& a : world.arrows) {
		// After a quarter turn about z the scene's y extent of 16 lies along x, so placed points
		// fall between 84 and 116. Points left unplaced would reach 32 at most.
		EXPECT_GT(a.start.x, 60.0f) << a.start.ToString();
	}
	// a bad handle draws nothing
	world.arrows.clear();
	cm.DrawModel(5, vec3_origin, mat3_identity, vec3_origin, 0);
	cm.DrawModel(-1, vec3_origin, mat3_identity, vec3_origin, 0);
	EXPECT_TRUE(world.arrows.empty());
}

// The clip world draws its trace models through the trace-model slot, which lies past the loaded models.
TEST_F(CollisionDebugTest, TheTraceModelSlotDrawsTheModelSetUpInIt) {
	LoadEmptyMap();
	kuTraceModel box(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)));
	const int handle = cm.SetupTrmModel(box, nullptr);
	ASSERT_EQ(handle, CM_TRACE_MODEL_HANDLE);
	cm.DrawModel(handle, kuVec3(100, 0, 0), mat3_identity, kuVec3(100, 0, 0), 64);
	ASSERT_EQ(world.arrows.size(), 12u) << "every edge of the box once";
	for (const auto& a : world.arrows) {
		// The box reaches from -8 to 8 in x and is drawn at x = 100, which gives 92 to 108.
		EXPECT_GE(a.start.x, 92.0f) << a.start.ToString();
		EXPECT_LE(a.start.x, 108.0f) << a.start.ToString();
	}
}

TEST_F(CollisionDebugTest, TheVariablesChooseWhatIsDrawn) {
	const int handle = Scene();
	// Either material alone gives four arrows, as the shared edge belongs to both squares. Normals
	// add one arrow per polygon, and one per edge too when edges are drawn, hence 7 * 2 + 2 = 16.
	// With radius 8 around x = -4 only the square starting at x = 0 is in reach, and culling from
	// below leaves nothing because both squares face up.
	struct case_t {
		const char* what;
		const char* mask;
		bool filled, normals, cull;
		kuVec3 view;
		float radius;
		size_t arrows, polygons;
	} cases[] = {
	    {"all edges", "none", false, false, false, vec3_origin, 0, 7, 0},
	    {"water only", "water", false, false, false, vec3_origin, 0, 4, 0},
	    {"solid only", "solid", false, false, false, vec3_origin, 0, 4, 0},
	    {"filled", "none", true, false, false, vec3_origin, 0, 0, 2},
	    {"filled with normals", "none", true, true, false, vec3_origin, 0, 2, 2},
	    {"edge and polygon normals", "none", false, true, false, vec3_origin, 0, 7 * 2 + 2, 0},
	    {"near the viewer only", "none", false, false, false, kuVec3(-4, 8, 0), 8, 4, 0},
	    {"out of reach", "none", false, false, false, kuVec3(-100, 8, 0), 8, 0, 0},
	    {"seen from below, culled", "none", false, false, true, kuVec3(8, 8, -50), 0, 0, 0},
	    {"seen from above", "none", false, false, true, kuVec3(8, 8, 50), 0, 7, 0},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		cvarSystem->SetCVarString("cm_drawMask", c.mask);
		cvarSystem->SetCVarBool("cm_drawFilled", c.filled);
		cvarSystem->SetCVarBool("cm_drawNormals", c.normals);
		cvarSystem->SetCVarBool("cm_backFaceCull", c.cull);
		// The world keeps adding to what it holds, so each case starts from empty lists.
		world.arrows.clear();
		world.polygons.clear();
		cm.DrawModel(handle, vec3_origin, mat3_identity, c.view, c.radius);
		EXPECT_EQ(world.arrows.size(), c.arrows);
		EXPECT_EQ(world.polygons.size(), c.polygons);
		for (const auto& p : world.polygons) {
			EXPECT_EQ(p.second.size(), 4u);
		}
	}
}

TEST_F(CollisionDebugTest, InternalAndSharedEdgesHaveTheirOwnColours) {
	const int handle = Scene();
	cm_model_s* m = cm.models[handle];
	// the shared edge made internal, one outer edge used by three polygons
	int shared = 0, outer = 0;
	// Edge 0 is never a real edge, which also lets 0 stand for "not found yet" in shared and
	// outer.
	for (int e = 1; e < m->numEdges; e++) {
		if (m->edges[e].numUsers == 2) {
			shared = e;
		} else if (outer == 0) {
			outer = e;
		}
	}
	ASSERT_NE(shared, 0);
	m->edges[shared].internal = 1;
	// GetEdge stops sharing an edge at two users, so the third is written in by hand.
	m->edges[outer].numUsers = 3;
	cm.DrawModel(handle, vec3_origin, mat3_identity, vec3_origin, 0);
	int green = 0, blue = 0;
	for (const auto& a : world.arrows) {
		// Left alone, all seven edges come out in cm_drawColor, which is neither green nor blue
		// here, so these two arrows can only come from the two edges altered above.
		green += a.color.Compare(kuVec4(0, 1, 0, 1));
		blue += a.color.Compare(kuVec4(0, 0, 1, 1));
	}
	EXPECT_EQ(green, 1);
	EXPECT_EQ(blue, 1);
	cvarSystem->SetCVarBool("cm_drawInternal", false);
	world.arrows.clear();
	cm.DrawModel(handle, vec3_origin, mat3_identity, vec3_origin, 0);
	EXPECT_EQ(world.arrows.size(), 6u) << "internal edges not drawn";
}

TEST_F(CollisionDebugTest, TheHarnessTimesItsRunsAndPrintsThem) {
	const int handle = Scene();
	cvarSystem->SetCVarInteger("cm_testModel", handle);
	testCommon.Clear();
	cm.DebugOutput(kuVec3(8, 8, 20));
	EXPECT_EQ(testCommon.prints, "") << "off unless cm_testCollision";

	cvarSystem->SetCVarBool("cm_testCollision", true);
	// With the earlier timings dropped, the one run made here is both minimum and maximum. The
	// flag is checked further down to have switched itself off.
	cvarSystem->SetCVarBool("cm_testReset", true);
	cvarSystem->SetCVarInteger("cm_testTimes", 20);
	testCommon.Clear();
	cm.DebugOutput(kuVec3(8, 8, 20));
	// two lines of the form "%4d <what>: %4d milliseconds, (min = %d, max = %d, av = %1.1f)"
	int runs[2], ms[2], lo[2], hi[2], n = 0;
	float av[2];
	char what[2][32];
	std::istringstream lines(testCommon.prints);
	for (std::string l; std::getline(lines, l) && n < 3; n++) {
		// The loop condition allows n to reach 2 so that a third line is read and fails here,
		// before it can be written past the arrays of two.
		ASSERT_LT(n, 2) << testCommon.prints;
		// The text scan ends at the colon and its 31 characters fit the buffer of 32. sscanf skips
		// leading blanks and does not count the closing bracket, so the width and the last
		// character are checked separately.
		ASSERT_EQ(sscanf(l.c_str(), "%d %31[a-z]: %d milliseconds, (min = %d, max = %d, av = %f)", &runs[n], what[n],
		                 &ms[n], &lo[n], &hi[n], &av[n]),
		          6)
		    << l;
		EXPECT_EQ(l.substr(0, 4), "  20") << l;
		EXPECT_EQ(l.substr(l.size() - 1), ")");
		EXPECT_EQ(lo[n], ms[n]) << "the first timing is the minimum";
		EXPECT_EQ(hi[n], ms[n]);
	}
	ASSERT_EQ(n, 2);
	EXPECT_STREQ(what[0], "translations");
	EXPECT_STREQ(what[1], "rotation");
	EXPECT_STREQ(cvarSystem->GetCVarString("cm_testOrigin"), "8.00 8.00 20.00");
	EXPECT_FALSE(cvarSystem->GetCVarBool("cm_testReset"));

	cvarSystem->SetCVarInteger("cm_testTimes", 20000);
	cvarSystem->SetCVarBool("cm_testRotation", false);
	cvarSystem->SetCVarBool("cm_testRandomMany", true);
	testCommon.Clear();
	cm.DebugOutput(kuVec3(8, 8, 20));
	// From a count of 20000 the line shows thousands, still four characters wide.
	EXPECT_EQ(testCommon.prints.rfind(" 20K translations: ", 0), 0u) << testCommon.prints;
	EXPECT_EQ(testCommon.prints.find("rotation"), std::string::npos);
	// These two variables are not among those TearDown sets back.
	cvarSystem->SetCVarBool("cm_testRotation", true);
	cvarSystem->SetCVarInteger("cm_testModel", 0);
}

}  // namespace
