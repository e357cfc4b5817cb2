// The static model built in code: the default cube, empty and world models, back sides, deform bounds, the
// three surface answers, surface identifiers, the list and print lines, instancing, and the render-demo
// record with its damaged forms.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "framework/files/DemoFile.h"
#include "renderer/models/tests/ModelTestSupport.h"
#include "tests/support/TestCommon.h"

namespace {

// Builds static models from hand-made triangles and checks what FinishSurfaces turns them into.
// The fixture puts one file of test materials in place before Start, and the tests look those
// materials up by name. The usual path is InitEmpty, then Add for the surfaces, then
// FinishSurfaces, then queries on bounds, surfaces and flags. Prints, warnings and errors gather
// in the shared testCommon, so a test clears it before the call whose output it compares.
// ModelDemoTest extends the fixture with a trip through a demo file.
class ModelTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/test.mtr", MODEL_TEST_MATERIALS);
		Start();
	}
	const kuMaterial* Material(const char* name) { return declManager->FindMaterial(name); }
	// A null material name gives a surface without shader, and a null tri one without geometry,
	// which is how the broken models below are made. No test frees tri after handing it over.
	void Add(kuRenderModelStatic& m, const char* material, srfTriangles_t* tri, int id = 0) {
		modelSurface_t s = {id, material != nullptr ? Material(material) : nullptr, tri};
		m.AddSurface(s);
	}
	// Clearing the prints first makes the result the output of this one List call, so a test can
	// call it repeatedly and get the same line each time.
	std::string ListLine(const kuRenderModel& m) {
		testCommon.prints.clear();
		m.List();
		return testCommon.prints;
	}
};

TEST_F(ModelTest, TheDefaultCubeIsSixteenUnitsOfTwelveTriangles) {
	kuRenderModelStatic m;
	m.InitEmpty("models/thing.lwo");
	m.MakeDefaultModel();
	EXPECT_TRUE(m.IsDefaultModel());
	ASSERT_EQ(m.NumSurfaces(), 1);
	const srfTriangles_t* tri = m.Surface(0)->geometry;
	// Six faces with four corners of their own make 24 vertices, not the 8 of a shared-corner box,
	// so the faces need not share normals. Two triangles a face give 12 triangles and 36 indexes.
	EXPECT_EQ(tri->numVerts, 24);
	EXPECT_EQ(tri->numIndexes, 36);
	EXPECT_EQ(m.Bounds()[0], kuVec3(-8, -8, -8));
	EXPECT_EQ(m.Bounds()[1], kuVec3(8, 8, 8));
	EXPECT_TRUE(tri->closedHull);
	EXPECT_STREQ(m.Surface(0)->shader->GetName(), "_default");
	EXPECT_FALSE(m.IsReloadable()) << "an empty model stays so";
	// The first column tells a closed hull, "C", from an open one, a space.
	EXPECT_EQ(ListLine(m).substr(0, 1), "C");
	// The three numbers are surfaces, vertices and triangles: 1, 24 and 36 / 3 = 12.
	EXPECT_NE(ListLine(m).find("  1   24   12 models/thing.lwo (DEFAULTED)\n"), std::string::npos) << ListLine(m);
	// every face turns outwards: its normal points away from the centre
	for (int i = 0; i < 36; i += 3) {
		// The cube is centred on the origin, so a corner's position is also the vector from the
		// centre to it, and a positive dot product with the normal means outwards.
		const kuVec3& a = tri->verts[tri->indexes[i]].xyz;
		const kuVec3 n = tri->verts[tri->indexes[i]].GetNormal();
		EXPECT_GT(n * a, 0.0f) << i;
	}
}

TEST_F(ModelTest, OnlyALeadingLowerCaseAreaMakesAWorldModelAndEmptyModelsHaveZeroBounds) {
	const struct {
		const char* name;
		// The prefix match is on "_area" with exact case: "_AREA0" fails on case, "area0" lacks
		// the underscore and "_are" ends before the prefix is complete.
		bool world;
	} cases[] = {{"_area0", true}, {"_areaXYZ", true}, {"_AREA0", false}, {"area0", false}, {"_are", false}};
	for (const auto& c : cases) {
		kuRenderModelStatic m;
		m.InitEmpty(c.name);
		EXPECT_EQ(m.IsStaticWorldModel(), c.world) << c.name;
		EXPECT_EQ(m.Bounds()[0], kuVec3(0, 0, 0)) << c.name;
		EXPECT_EQ(m.Bounds()[1], kuVec3(0, 0, 0)) << c.name;
		// Finishing a model without surfaces must neither fail nor add the default cube; all three
		// answers stay false and the bounds stay at zero.
		m.FinishSurfaces();
		EXPECT_FALSE(m.ModelHasDrawingSurfaces() || m.ModelHasInteractingSurfaces() ||
		             m.ModelHasShadowCastingSurfaces())
		    << c.name;
		EXPECT_NE(ListLine(m).find(" (EMPTY BOUNDS)\n"), std::string::npos) << c.name;
	}
}

TEST_F(ModelTest, ABackSidedMaterialAddsAReversedCopyAfterTheModelsOwnSurfaces) {
	kuRenderModelStatic m;
	m.InitEmpty("_area0");
	Add(m, "textures/test/twosided", Square(0, 4), 5);
	Add(m, "textures/test/lit", Square(10, 12), 6);
	// Stops here if the material lost its two-sided property, since the surface count below would
	// then fail for a reason outside the model.
	ASSERT_TRUE(Material("textures/test/twosided")->ShouldCreateBackSides());
	m.FinishSurfaces();
	// Two surfaces were added and one is back-sided, so 2 + 1 = 3. The copy of surface 0 lands at
	// index 2, which keeps the lit surface at index 1.
	ASSERT_EQ(m.NumSurfaces(), 3);
	EXPECT_EQ(m.Surface(1)->id, 6);
	EXPECT_EQ(m.Surface(2)->shader, Material("textures/test/twosided"));
	const srfTriangles_t* front = m.Surface(0)->geometry;
	const srfTriangles_t* back = m.Surface(2)->geometry;
	ASSERT_EQ(back->numIndexes, front->numIndexes);
	EXPECT_GT(front->verts[0].GetNormal().z, 0.9f);
	EXPECT_LT(back->verts[0].GetNormal().z, -0.9f);
	// the same corners in the opposite winding
	const kuVec3 fa = front->verts[front->indexes[0]].xyz, fb = front->verts[front->indexes[1]].xyz;
	const kuVec3 fc = front->verts[front->indexes[2]].xyz;
	const kuVec3 ba = back->verts[back->indexes[0]].xyz, bb = back->verts[back->indexes[1]].xyz;
	const kuVec3 bc = back->verts[back->indexes[2]].xyz;
	// The sign of the cross product gives the winding whichever corner a triangle starts with. For
	// corners (0,0), (4,0), (4,4) it is 4 * 4 - 0 * 4 = 16, and swapping two corners makes it -16.
	EXPECT_GT(((fb - fa).Cross(fc - fa)).z, 0.0f);
	EXPECT_LT(((bb - ba).Cross(bc - ba)).z, 0.0f);
}

TEST_F(ModelTest, ASurfaceWithDerivedTangentsIsCleanedAsAnyOther) {
	kuRenderModelStatic m;
	m.InitEmpty("models/derived.lwo");
	// a square and a triangle folded to a line
	srfTriangles_t* tri =
	    Triangles({kuVec3(0, 0, 0), kuVec3(4, 0, 0), kuVec3(4, 4, 0), kuVec3(0, 4, 0)}, {0, 1, 2, 0, 2, 3, 1, 1, 2});
	// Set before the finish, so that the cleanup is tried on a surface that asks for derived
	// tangents. The third triangle, 1 1 2, uses one corner twice and has no area; dropping it
	// leaves 9 - 3 = 6 indexes.
	tri->tangentsDerived = true;
	Add(m, "textures/test/lit", tri);
	m.FinishSurfaces();
	ASSERT_EQ(m.NumSurfaces(), 1);
	const srfTriangles_t* done = m.Surface(0)->geometry;
	EXPECT_EQ(done->numIndexes, 6) << "the folded triangle goes";
	// Silhouette data is a product of the cleanup, so its presence shows that the flag did not
	// bypass that step.
	EXPECT_NE(done->silIndexes, nullptr);
	EXPECT_GT(done->numSilEdges, 0);
}

TEST_F(ModelTest, DeformedSurfacesGetACubeWithRoomAroundTheirCentre) {
	kuRenderModelStatic m;
	m.InitEmpty("models/flare");
	Add(m, "textures/test/sprite", Triangles({kuVec3(0, 0, 0), kuVec3(2, 0, 0), kuVec3(2, 2, 2)}, {0, 1, 2}));
	m.FinishSurfaces();
	// The triangle spans 0 to 2 on each axis, so its centre is (1, 1, 1) and its half diagonal
	// sqrt(3), about 1.73. With 20 units of room r is about 21.73, giving bounds from about -20.73
	// to 22.73, far larger than the flat geometry because a deform may move the vertices.
	const float r = sqrtf(3.0f) + 20.0f;
	for (int k = 0; k < 3; k++) {
		EXPECT_NEAR(m.Bounds()[0][k], 1.0f - r, 1e-4f) << k;
		EXPECT_NEAR(m.Bounds()[1][k], 1.0f + r, 1e-4f) << k;
		EXPECT_NEAR(m.Surface(0)->geometry->bounds[0][k], 1.0f - r, 1e-4f) << k;
	}
}

TEST_F(ModelTest, ThreeAnswersFollowTheMaterialsOfTheSurfaces) {
	// (the material parser marks materials without lit stages as casting no shadows)
	const struct {
		const char* material;
		bool drawing, interacting, shadows;
	} cases[] = {
	    {"textures/test/lit", true, true, true},        {"textures/test/ambient", true, false, false},
	    {"textures/test/noshadow", true, true, false},  {"textures/test/forced", true, true, true},
	    {"textures/test/nothing", false, false, false},
	};
	for (const auto& c : cases) {
		kuRenderModelStatic m;
		m.InitEmpty("models/one");
		Add(m, c.material, Square(0, 1));
		m.FinishSurfaces();
		EXPECT_EQ(m.ModelHasDrawingSurfaces(), c.drawing) << c.material;
		EXPECT_EQ(m.ModelHasInteractingSurfaces(), c.interacting) << c.material;
		EXPECT_EQ(m.ModelHasShadowCastingSurfaces(), c.shadows) << c.material;
	}
}

TEST_F(ModelTest, APartialLoadOnlyBoundsItsSurfacesFromTheOrigin) {
	kuRenderModelStatic m;
	m.InitEmpty("models/partial");
	m.partialLoad = true;
	srfTriangles_t* tri = Box(10, 20);
	// Emptied on purpose, because Box has already computed the bounds and the test could not
	// otherwise tell whether the finish does.
	tri->bounds.Clear();  // the finish computes it
	Add(m, "textures/test/lit", tri);
	m.FinishSurfaces();
	// The box starts at 10, yet the minimum is 0: the model's bounds grow from the zero point
	// instead of from an empty box.
	EXPECT_EQ(m.Bounds()[0], kuVec3(0, 0, 0));
	EXPECT_EQ(m.Bounds()[1], kuVec3(20, 20, 20));
	// The same material answers yes three times after a full finish, so these answers show that
	// the surfaces were not examined.
	EXPECT_FALSE(m.ModelHasDrawingSurfaces() || m.ModelHasInteractingSurfaces() || m.ModelHasShadowCastingSurfaces());
	EXPECT_EQ(m.Surface(0)->geometry->silEdges, nullptr) << "no cleanup";
}

TEST_F(ModelTest, ASurfaceWithoutGeometryOrMaterialMakesTheCubeAndFailsTheFinish) {
	// The first pass leaves out the geometry, the second the material. A good surface goes in
	// first, so the error has to name surface 1 and not simply the first one.
	for (bool noGeometry : {true, false}) {
		kuRenderModelStatic m;
		m.InitEmpty("models/broken.lwo");
		Add(m, "textures/test/lit", Square(0, 1));
		Add(m, noGeometry ? "textures/test/lit" : nullptr, noGeometry ? nullptr : Square(0, 1));
		// Each pass expects exactly one error, so those of the previous pass must go.
		testCommon.Clear();
		EXPECT_THROW(m.FinishSurfaces(), kuException);
		ASSERT_EQ(testCommon.errors.size(), 1u);
		EXPECT_EQ(testCommon.errors[0], noGeometry ? "Model models/broken.lwo, surface 1 had NULL geometry"
		                                           : "Model models/broken.lwo, surface 1 had NULL shader");
		EXPECT_TRUE(m.IsDefaultModel());
		// The good surface is discarded too: what remains after the exception is the single
		// surface of the cube.
		EXPECT_EQ(m.NumSurfaces(), 1);
	}
}

TEST_F(ModelTest, SurfacesAreFoundAndDeletedByIdentifier) {
	kuRenderModelStatic m;
	m.InitEmpty("models/ids");
	Add(m, "textures/test/lit", Square(0, 1), -1);
	Add(m, "textures/test/lit", Square(0, 1), -1);
	Add(m, "textures/test/lit", Square(0, 1), 3);
	Add(m, "textures/test/lit", Square(0, 1), 7);
	// A start value that is no valid index makes it visible when the search writes its result. The
	// result is the position in the list, 2, not the identifier 3.
	int index = -5;
	EXPECT_TRUE(m.FindSurfaceWithId(3, index));
	EXPECT_EQ(index, 2);
	EXPECT_FALSE(m.FindSurfaceWithId(4, index));
	EXPECT_EQ(index, 2) << "untouched";
	// The two negative identifiers are neighbours, so a loop that steps forward after removing an
	// entry would skip the second one. Afterwards identifier 3 has moved from position 2 to 0.
	m.DeleteSurfacesWithNegativeId();
	ASSERT_EQ(m.NumSurfaces(), 2);
	EXPECT_EQ(m.Surface(0)->id, 3);
	EXPECT_TRUE(m.DeleteSurfaceWithId(7));
	// A second deletion finds nothing and reports false without touching the surface that is left.
	EXPECT_FALSE(m.DeleteSurfaceWithId(7));
	EXPECT_EQ(m.NumSurfaces(), 1);
}

TEST_F(ModelTest, ListAndPrintShowTheModelsSurfacesAndItsOddities) {
	kuRenderModelStatic m;
	m.InitEmpty("models/wide");
	// A sliver 150000 units wide, far enough to earn the huge-bounds remark while having a single
	// triangle.
	Add(m, "textures/test/lit", Triangles({kuVec3(-75000, 0, 0), kuVec3(75000, 0, 0), kuVec3(0, 10, 0)}, {0, 1, 2}));
	m.FinishSurfaces();
	const std::string line = ListLine(m);
	EXPECT_EQ(line.substr(0, 1), " ") << "open";
	EXPECT_NE(line.find("   1    3    1 models/wide (HUGE BOUNDS)\n"), std::string::npos) << line;
	EXPECT_EQ(line.find("DEFAULTED"), std::string::npos);

	testCommon.prints.clear();
	// Changed after the finish, as the flag serves here just to bring out the "(smoothed)" remark.
	m.surfaces[0].geometry->deriveNormals = true;
	modelSurface_t empty = {9, Material("textures/test/lit"), nullptr};
	// Added after FinishSurfaces, which throws on a surface without geometry. Print has to cope
	// with one all the same, so that a half-built model can be inspected.
	m.AddSurface(empty);
	m.Print();
	EXPECT_EQ(testCommon.prints,
	          "models/wide\nStatic model.\n"
	          "bounds: (-75000.000000 0.000000 0.000000) to (75000.000000 10.000000 0.000000)\n"
	          "    verts  tris material\n"
	          " 0:     3     1 textures/test/lit (smoothed)\n"
	          " 1: textures/test/lit, NULL surface geometry\n");
}

TEST_F(ModelTest, AStaticModelAskedForAnInstanceWarnsAndDropsThePreviousOne) {
	kuRenderModelStatic m;
	m.InitEmpty("models/static");
	testCommon.Clear();
	kuRenderModel* previous = new kuRenderModelStatic;  // the sanitizer sees it freed
	// The call takes over the previous instance and deletes it, even though it has no new one to
	// return. The test therefore holds no delete of its own.
	EXPECT_EQ(m.InstantiateDynamicModel(nullptr, nullptr, previous), nullptr);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "InstantiateDynamicModel called on static model 'models/static'");
	EXPECT_TRUE(testCommon.errors.empty());
}

TEST_F(ModelTest, ALaterGoodLoadClearsTheDefaultedMark) {
	kuRenderModelStatic m;
	m.InitEmpty("models/again");
	m.MakeDefaultModel();
	ASSERT_TRUE(m.IsDefaultModel());
	// The same object is started over. The mark is checked after both InitEmpty and the finish, so
	// the test leaves open which of them clears it.
	m.InitEmpty("models/again");
	Add(m, "textures/test/lit", Square(0, 1));
	m.FinishSurfaces();
	EXPECT_FALSE(m.IsDefaultModel());
}

TEST_F(ModelTest, QueriesOfAModelWithoutJointsAnswerNone) {
	// InitEmpty is left out, so the answers are those of a freshly constructed model.
	kuRenderModelStatic m;
	EXPECT_STREQ(m.Name(), "<undefined>");
	EXPECT_EQ(m.NumJoints(), 0);
	EXPECT_EQ(m.GetJoints(), nullptr);
	EXPECT_EQ(m.GetDefaultPose(), nullptr);
	EXPECT_EQ(m.GetJointHandle("origin"), -1);
	// An unknown joint gives an empty string and not null, so callers can print or compare the
	// name unchecked; -1 stands for no joint in the two lookups.
	ASSERT_NE(m.GetJointName(0), nullptr);
	EXPECT_STREQ(m.GetJointName(0), "");
	EXPECT_EQ(m.NearestJoint(0, 0, 1, 2), -1);
	EXPECT_EQ(m.DepthHack(), 0.0f);
	EXPECT_EQ(m.IsDynamicModel(), DM_STATIC);
	EXPECT_TRUE(m.SupportsBinaryModel());
}

TEST_F(ModelTest, MemoryCountsTheRecordTheNameTheSurfacesAndTheirTriangles) {
	kuRenderModelStatic m;
	m.InitEmpty("models/a_name_longer_than_the_inline_buffer.lwo");
	Add(m, "textures/test/lit", Square(0, 1));
	Add(m, "textures/test/lit", Box(0, 1));
	m.FinishSurfaces();
	// The expected sum is built from its parts. The surface list counts with the two entries in
	// use, and each geometry with everything R_TriSurfMemory finds in it.
	const int want = (int)sizeof(m) + m.name.GetAlloced() + 2 * (int)sizeof(modelSurface_t) +
	                 R_TriSurfMemory(m.Surface(0)->geometry) + R_TriSurfMemory(m.Surface(1)->geometry);
	EXPECT_EQ(m.Memory(), want);
}

TEST_F(ModelTest, FinishedSurfacesAddTheirAreaToTheirMaterial) {
	const kuMaterial* lit = Material("textures/test/lit");
	const float before = lit->GetSurfaceArea();
	kuRenderModelStatic m;
	m.InitEmpty("models/area");
	Add(m, "textures/test/lit", Square(0, 3));
	m.FinishSurfaces();
	// The material outlives the model and its area accumulates, so the difference is compared and
	// not the total: 3 * 3 = 9.
	EXPECT_NEAR(lit->GetSurfaceArea() - before, 9.0f, 1e-4f);
}

// ---- render demos

class ModelDemoTest : public ModelTest {
protected:
	// Writes the items, then reads a model back from them after the command word.
	void Read(kuRenderModelStatic& out, const std::function<void(kuDemoFile&)>& write) {
		{
			// The writer lives in its own scope and is closed before the same path is opened for
			// reading.
			kuDemoFile demo;
			ASSERT_TRUE(demo.OpenForWriting("demos/model.demo"));
			write(demo);
			demo.Close();
		}
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/model.demo"));
		int command = 0;
		demo.ReadInt(command);
		// The command word precedes the record. WriteToDemoFile writes it, but ReadFromDemoFile
		// expects it to be consumed already and starts at the name.
		ASSERT_EQ(command, 11);
		try {
			out.ReadFromDemoFile(&demo);
		} catch (...) {
			// Damaged records throw from here, so the file is closed before the exception goes on
			// to the test.
			demo.Close();
			throw;
		}
		demo.Close();
	}
};

TEST_F(ModelDemoTest, ADemoRecordCarriesNameMaterialsIndexesAndVerticesButNotTheSecondColour) {
	kuRenderModelStatic m;
	m.InitEmpty("models/demo thing");
	Add(m, "textures/test/lit", Square(0, 2));
	Add(m, "textures/test/ambient", Box(-1, 1));
	m.FinishSurfaces();
	// Marked after the finish, so nothing recomputes the vertices between here and the writing.
	m.surfaces[0].geometry->verts[1].color[2] = 77;
	m.surfaces[0].geometry->verts[1].color2[0] = 99;
	kuRenderModelStatic back;
	Read(back, [&](kuDemoFile& demo) { m.WriteToDemoFile(&demo); });
	EXPECT_STREQ(back.Name(), "models/demo thing");
	ASSERT_EQ(back.NumSurfaces(), 2);
	for (int i = 0; i < 2; i++) {
		const srfTriangles_t* a = m.Surface(i)->geometry;
		const srfTriangles_t* b = back.Surface(i)->geometry;
		// Comparing pointers is enough, as the material name in the record leads back to the same
		// material object.
		EXPECT_EQ(back.Surface(i)->shader, m.Surface(i)->shader);
		ASSERT_EQ(b->numIndexes, a->numIndexes);
		ASSERT_EQ(b->numVerts, a->numVerts);
		EXPECT_EQ(memcmp(a->indexes, b->indexes, a->numIndexes * 2), 0) << i;
		for (int v = 0; v < a->numVerts; v++) {
			// Compares the first 28 bytes of a vertex. The second colour lies beyond them, or the
			// 99 set above would make vertex 1 differ.
			EXPECT_EQ(memcmp(&a->verts[v], &b->verts[v], 28), 0) << i << " " << v;
		}
	}
	EXPECT_EQ(back.Surface(0)->geometry->verts[1].color[2], 77);
	EXPECT_EQ(back.Surface(0)->geometry->verts[1].color2[0], 0);
	EXPECT_EQ(back.Bounds()[1], m.Bounds()[1]);
}

TEST_F(ModelDemoTest, ADamagedDemoRecordFailsWithItsErrorAndLeavesTheModelEmpty) {
	// name, surface count, material, index count, indexes, vertex count (no vertices follow)
	const struct {
		const char* what;
		// An index is checked against the vertices once their count is known, and the count
		// follows the indexes in the record. That is why index 5 with 3 vertices is reported as a
		// bad vertex count, while a negative index fails at once.
		int surfaces, numIndexes, index, numVerts;
		const char* error;
	} cases[] = {
	    {"negative surface count", -1, 0, 0, 0, "demo model 'models/bad': bad surface count"},
	    {"index past the vertices", 1, 3, 5, 3, "demo model 'models/bad': bad vertex count"},
	    {"negative index", 1, 3, -2, 3, "demo model 'models/bad': bad index"},
	    {"index count not triangles", 1, 4, 0, 3, "demo model 'models/bad': bad index count"},
	    {"huge index count", 1, 1 << 30, 0, 3, "demo model 'models/bad': bad index count"},
	    {"huge vertex count", 1, 3, 0, 1 << 30, "demo model 'models/bad': bad vertex count"},
	    {"vertices missing", 1, 3, 0, 3, "demo model 'models/bad': bad vertex"},
	    {"surfaces missing", 1000000, 0, 0, 0, "demo model 'models/bad': bad index count"},
	};
	for (const auto& c : cases) {
		kuRenderModelStatic back;
		testCommon.Clear();
		EXPECT_THROW(Read(back,
		                  [&](kuDemoFile& demo) {
			                  demo.WriteInt(11);
			                  demo.WriteHashString("models/bad");
			                  demo.WriteInt(c.surfaces);
			                  // The counts -1 and 1000000 are written with nothing behind them.
			                  // The second must fail at the first surface it cannot read.
			                  if (c.surfaces != 1) {
				                  return;
			                  }
			                  demo.WriteHashString("textures/test/lit");
			                  demo.WriteInt(c.numIndexes);
			                  // Three indexes are written whatever the count claims; the cases
			                  // with 4 and 1 << 30 fail on the count before reaching them.
			                  for (int i = 0; i < 3; i++) {
				                  demo.WriteInt(c.index);
			                  }
			                  demo.WriteInt(c.numVerts);
		                  }),
		             kuException)
		    << c.what;
		ASSERT_EQ(testCommon.errors.size(), 1u) << c.what;
		EXPECT_EQ(testCommon.errors[0], c.error) << c.what;
		// Neither a partly read surface nor the default cube may remain after the failure.
		EXPECT_EQ(back.NumSurfaces(), 0) << c.what;
	}
}

TEST_F(ModelDemoTest, RunningOutOfMemoryAnywhereInTheRecordLeavesNothing) {
	kuRenderModelStatic m;
	m.InitEmpty("models/swept");
	Add(m, "textures/test/lit", Square(0, 2));
	Add(m, "textures/test/twosided", Box(-1, 1));
	m.FinishSurfaces();
	{
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting("demos/swept.demo"));
		m.WriteToDemoFile(&demo);
		demo.Close();
	}
	// The file is written once outside the sweep, so the failures strike the reading alone.
	const int runs = kuTestSweepAllocationFailures([&]() {
		kuDemoFile demo;
		if (!demo.OpenForReading("demos/swept.demo")) {
			return false;
		}
		int command = 0;
		demo.ReadInt(command);
		kuRenderModelStatic back;
		try {
			back.ReadFromDemoFile(&demo);
		} catch (...) {
			// Checked while the model still exists; rethrowing destroys it and lets the sweep see
			// the failure.
			EXPECT_EQ(back.NumSurfaces(), 0);
			throw;
		}
		// The finish before writing made three surfaces: lit, two-sided and its back. Both of the
		// latter carry the two-sided material, so finishing again after reading adds a back for
		// each: 3 + 2 = 5.
		EXPECT_EQ(back.NumSurfaces(), 5) << "three written, two of them back-sided again";
		return true;
	});
	EXPECT_GT(runs, 5);
}

}  // namespace
