// Imported meshes into surfaces: the box hash against a brute-force search, corner sharing and
// texture placement on hand-worked "ase" texts, the "lwo" axes, merging by material, and "ase" and
// "ma" objects too large for 16-bit indexes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Common.h"
#include "kulib/math/Random.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/Model_lwo.h"
#include "renderer/models/Model_ma.h"
#include "renderer/models/VectorBoxHash.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// Turns small meshes, written by hand in the tests or by the Python tools, into model surfaces and
// checks the vertices, indexes and materials which come out. The first two tests call the box hash
// directly; the others go through a fixture that holds one model. Source text or a file becomes
// format records, the model converts these into surfaces, and the test frees the records itself. A
// model that is converted into a second time is purged first, so that surface 0 is the new one.
// Welding and merging follow global console variables, which a test that changes them sets back.
TEST(VectorBoxHashTest, WeldsAgreeWithABruteForceSearch) {
	// The fixed seed gives the same points on each run, so a failure can be repeated.
	kuRandom random(7);
	for (int dimension : {2, 3}) {
		for (float epsilon : {0.01f, 0.5f}) {
			// Clusters of points around a few centres, so that many lie within the tolerance.
			std::vector<float> v;
			for (int i = 0; i < 3000; i++) {
				const int centre = random.RandomInt(20);
				for (int k = 0; k < dimension; k++) {
					// The jitter reaches 2 * epsilon to either side, so two points of a cluster
					// can lie up to 4 * epsilon apart on an axis: some pairs weld, others must
					// not. Centres are 3 apart; at epsilon 0.5 the clusters reach 1 to each side,
					// which leaves a gap of 1 between neighbours, more than the tolerance.
					v.push_back(centre * 3.0f + (k + 1) * 0.5f + (random.RandomFloat() * 2 - 1) * 2 * epsilon);
				}
			}
			const int n = (int)v.size() / dimension;
			std::vector<int> weld(n);
			kuVectorBoxHash::Weld(v.data(), n, dimension, epsilon, weld.data());
			// The tolerance is a box, not a sphere: each axis is compared alone and a difference
			// of exactly epsilon still counts as near. At epsilon 0.01 two points 0.01 apart on
			// both axes are near although their distance is about 0.014.
			auto near = [&](int a, int b) {
				for (int k = 0; k < dimension; k++) {
					if (std::fabs(v[a * dimension + k] - v[b * dimension + k]) > epsilon) {
						return false;
					}
				}
				return true;
			};
			// The points met so far that kept their own number. Points are taken in order, so when
			// i is looked at the list holds just the earlier ones it could have welded to.
			std::vector<int> representatives;
			for (int i = 0; i < n; i++) {
				bool any = false;
				for (int r : representatives) {
					any = any || near(i, r);
				}
				if (weld[i] == i) {
					EXPECT_FALSE(any) << i << " missed a representative";
					representatives.push_back(i);
				} else {
					// The target must be an earlier point; the assert stops the test before
					// weld[i] serves as an index below.
					ASSERT_LT(weld[i], i);
					EXPECT_EQ(weld[weld[i]], weld[i]) << "welding never chains";
					EXPECT_TRUE(near(i, weld[i]));
				}
			}
			// Points that all lay far apart would satisfy the checks above without a single weld.
			// Fewer than 1500 representatives for 3000 points shows that the input did its work.
			EXPECT_LT(representatives.size(), (size_t)n / 2) << "the clusters weld";
		}
	}
}

TEST(VectorBoxHashTest, TolerancesOnOneAxisAndFlatInput) {
	const struct {
		std::vector<float> x;
		float epsilon;
		// The expected target of each point; a point that stays itself has its own number.
		std::vector<int> weld;
	} cases[] = {
	    {{0, 0.005f}, 0.01f, {0, 0}},
	    {{0, 0.02f}, 0.01f, {0, 1}},
	    {{0, 0.008f, 0.016f}, 0.01f, {0, 0, 2}},  // compared with the first only
	    {{3, 3, 3}, 0.0f, {0, 0, 0}},             // no extent and no tolerance
	    {{1, 2}, 0.0f, {0, 1}},
	};
	for (const auto& c : cases) {
		std::vector<float> v;
		for (float x : c.x) {
			// y and z are the same for the whole case, so the hash gets a box without extent on
			// two axes, and on all three when the x values are equal too.
			v.insert(v.end(), {x, 1.0f, 2.0f});
		}
		std::vector<int> weld(c.x.size());
		kuVectorBoxHash::Weld(v.data(), (int)c.x.size(), 3, c.epsilon, weld.data());
		// In the third case 0.016 is within 0.01 of the second point, but that one already welded
		// to the first, and 0.016 from the first is too far: point 2 stays itself.
		EXPECT_EQ(weld, c.weld);
	}
}

// A unit square at z 0 as "ase" text. Position 4 lies 0.005 from position 0, and the two texture
// vertices have equal values. The second triangle names the copies, so the triangles share
// vertices there just when both welds work. `extra` lands inside the diffuse map's block, where
// the tiling and offset keys belong.
std::string AseQuad(const char* material, const std::string& extra) {
	return std::string("*MATERIAL_LIST { *MATERIAL 0 { *MAP_DIFFUSE { *BITMAP \"") + material + "\" " + extra +
	       " } } }\n"
	       "*GEOMOBJECT { *MESH {\n"
	       " *MESH_NUMVERTEX 5 *MESH_NUMFACES 2\n"
	       " *MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 1 0 0 *MESH_VERTEX 2 1 1 0 *MESH_VERTEX 3 0 1 0"
	       " *MESH_VERTEX 4 0.005 0 0 }\n"
	       " *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1\n *MESH_FACE 1: A: 4 B: 2 C: 3 AB: 1\n }\n"
	       " *MESH_NUMTVERTEX 2 *MESH_TVERTLIST { *MESH_TVERT 0 0.25 0.5 0 *MESH_TVERT 1 0.25 0.5 0 }\n"
	       " *MESH_NUMTVFACES 2 *MESH_TFACELIST { *MESH_TFACE 0 0 1 0 *MESH_TFACE 1 1 0 1 }\n"
	       "} *MATERIAL_REF 0 }\n";
}

class ModelConvertTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		model.InitEmpty("models/test.ase");
	}
	void TearDown() override {
		// The model is a member and outlives TearDown, so its surfaces go here, before the base
		// class takes down what it set up.
		model.PurgeModel();
		DeclTest::TearDown();
	}
	void Convert(const std::string& text) {
		// Parses, converts and frees in one go, so what a test reads from the model afterwards
		// cannot lean on the records. The check on the conversion does not return early, and the
		// records are freed either way.
		aseModel_s* ase = ASE_Parse(text.c_str(), false);
		EXPECT_TRUE(model.ConvertASEToModelSurfaces(ase));
		ASE_Free(ase);
	}
	// A file built with the "lwo" writer's chunk builders (the module `w`).
	void BuildLwo(const std::string& rel, const std::string& expression) {
		const std::string path = root + "/B/base/" + rel;
		// The script stands between double quotes on the shell's command line, so `expression` has
		// to quote its strings with single quotes. The tools path is relative: the tests must run
		// from the top of the tree.
		const std::string script =
		    "import sys; sys.path.insert(0, 'tools/models'); import lwo_writer as w; w.write(sys.argv[1], " +
		    expression + ")";
		ASSERT_EQ(system(("/usr/bin/python3 -c \"" + script + "\" '" + path + "'").c_str()), 0) << expression;
	}
	kuRenderModelStatic model;
};

TEST_F(ModelConvertTest, CornersShareWeldedPositionsAndTexCoords) {
	Convert(AseQuad("textures/a.tga", ""));
	ASSERT_EQ(model.NumSurfaces(), 1);
	const srfTriangles_t* tri = model.Surface(0)->geometry;
	ASSERT_NE(tri, nullptr);
	// Position 4 welds to 0 and both texture vertices are one: four vertices for six corners.
	EXPECT_EQ(tri->numVerts, 4);
	ASSERT_EQ(tri->numIndexes, 6);
	// Corners A, C, B: face 0 is (0, 2, 1), face 1 (0, 3, 2).
	const int expected[6] = {0, 1, 2, 0, 3, 1};
	// Vertices are numbered as the corners first meet them. Face 0 makes vertices 0, 1 and 2 from
	// positions 0, 2 and 1. Face 1 finds vertex 0 through the weld of position 4, makes vertex 3
	// from position 3 and finds position 2 again as vertex 1.
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(tri->indexes[i], expected[i]) << i;
	}
	EXPECT_EQ(tri->verts[1].xyz, kuVec3(1, 1, 0));
	EXPECT_TRUE(tri->deriveNormals) << "no file normals";
	EXPECT_EQ(tri->verts[0].normal[0], 128);
	EXPECT_EQ(tri->verts[0].tangent[3], 255);
	EXPECT_EQ(tri->verts[0].color[0], 255) << "the identity colour";
	// 0.25 and 0.5 are exact in half precision, so plain equality holds.
	EXPECT_EQ(HalfToFloat(tri->verts[0].st[0]), 0.25f);
	EXPECT_EQ(HalfToFloat(tri->verts[0].st[1]), 0.5f);
	EXPECT_EQ(model.Surface(0)->shader, declManager->FindMaterial("textures/a.tga"));
}

TEST_F(ModelConvertTest, TexturePlacementAndTolerances) {
	const struct {
		const char* placement;
		const char* slopVertex;
		// The expected coordinates of vertex 0, whose file values are 0.25 and 0.5. Tiling 2 and
		// offset 0.5 give s = 0.25 * 2 - 0.5 = 0, while the v offset adds: t = 0.5 + 0.5 = 1.
		float s, t;
		int verts;
	} cases[] = {
	    {"*UVW_U_TILING 2 *UVW_U_OFFSET 0.5", "0.01", 0.0f, 0.5f, 4},
	    {"*UVW_U_TILING 2 *UVW_U_OFFSET 0.5 *UVW_V_OFFSET 0.5", "0.01", 0.0f, 1.0f, 4},
	    {"", "0.001", 0.25f, 0.5f, 5},  // 0.005 apart no longer weld
	};
	for (const auto& c : cases) {
		cvarSystem->SetCVarString("r_slopVertex", c.slopVertex);
		// Without the purge the surfaces of the case before would still be there and surface 0
		// would be the old one.
		model.PurgeModel();
		Convert(AseQuad("textures/a.tga", c.placement));
		const srfTriangles_t* tri = model.Surface(0)->geometry;
		ASSERT_NE(tri, nullptr);
		EXPECT_EQ(tri->numVerts, c.verts) << c.placement;
		EXPECT_NEAR(HalfToFloat(tri->verts[0].st[0]), c.s, 1e-3f) << c.placement;
		EXPECT_NEAR(HalfToFloat(tri->verts[0].st[1]), c.t, 1e-3f) << c.placement;
	}
	// The variable is global and outlives the fixture's model, so the usual tolerance goes back
	// for later tests.
	cvarSystem->SetCVarString("r_slopVertex", "0.01");
}

TEST_F(ModelConvertTest, ObjectsMergeByMaterial) {
	// The second text is cut at its object, which leaves one material list followed by two objects
	// that both refer to material 0.
	const std::string two = AseQuad("textures/a.tga", "") +
	                        AseQuad("textures/a.tga", "").substr(AseQuad("textures/a.tga", "").find("*GEOMOBJECT"));
	Convert(two);
	ASSERT_EQ(model.NumSurfaces(), 1);
	EXPECT_EQ(model.Surface(0)->geometry->numIndexes, 12);
	// Corners are shared inside an object, not between objects: the two squares coincide, yet give
	// 4 + 4 vertices.
	EXPECT_EQ(model.Surface(0)->geometry->numVerts, 8);
	model.PurgeModel();
	cvarSystem->SetCVarString("r_mergeModelSurfaces", "0");
	Convert(two);
	// Set back before the asserts, since a failing one returns from the test.
	cvarSystem->SetCVarString("r_mergeModelSurfaces", "1");
	ASSERT_EQ(model.NumSurfaces(), 2);
	EXPECT_EQ(model.Surface(1)->id, 1);
	// Without a material list: one surface of the default material.
	model.PurgeModel();
	// The objects still refer to material 0, which no list defines now.
	Convert(two.substr(two.find("*GEOMOBJECT")));
	ASSERT_EQ(model.NumSurfaces(), 1);
	EXPECT_EQ(model.Surface(0)->geometry->numIndexes, 12);
}

TEST_F(ModelConvertTest, BadIndexesRaiseTheError) {
	const std::string bad =
	    "*GEOMOBJECT { *MESH { *MESH_NUMVERTEX 1 *MESH_NUMFACES 1"
	    " *MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 }"
	    " *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 3 AB: 1\n } } }";
	// Parsing accepts the face although corner C names position 3 of a mesh with one position; the
	// conversion is what checks the range.
	aseModel_s* ase = ASE_Parse(bad.c_str(), false);
	EXPECT_THROW(model.ConvertASEToModelSurfaces(ase), kuException);
	ASE_Free(ase);
	// Through the model: the default cube.
	Put("models/bad.ase", bad);
	kuRenderModelStatic m;
	m.InitFromFile("models/bad.ase");
	// InitFromFile does not let the error out: the model ends up as the default one.
	EXPECT_TRUE(m.IsDefaultModel());
}

TEST_F(ModelConvertTest, LightWaveAxesTexCoordsAndSkippedPolygons) {
	BuildLwo("models/tri.lwo",
	         "w.form('LWO2', [w.tags(['textures/b']), w.pnts([(0,0,0),(1,0,2),(1,3,0),(5,5,5)]),"
	         " w.pols([[0,1,2],[0,1,2,3]]), w.ptag('SURF', [(0,0),(1,0)]),"
	         " w.vmap('TXUV', 2, 'uv', [(0,(0.0,0.0)),(1,(1.0,0.0)),(2,(1.0,0.25))])])");
	st_lwObject* lwo = lwGetObject("models/tri.lwo", nullptr, nullptr);
	ASSERT_NE(lwo, nullptr);
	model.InitEmpty("models/tri.lwo");
	// Drops earlier messages, so the warnings counted below come from the conversion.
	testCommon.Clear();
	EXPECT_TRUE(model.ConvertLWOToModelSurfaces(lwo));
	lwFreeObject(lwo);
	ASSERT_EQ(model.NumSurfaces(), 1);
	const srfTriangles_t* tri = model.Surface(0)->geometry;
	ASSERT_NE(tri, nullptr);
	EXPECT_EQ(tri->numIndexes, 3) << "the quad is skipped";
	int skipped = 0;
	for (const std::string& w : testCommon.warnings) {
		// Adds one for each warning with this text; one quad must give exactly one.
		skipped += w.find("has too many verts for a poly") != std::string::npos;
	}
	EXPECT_EQ(skipped, 1);
	EXPECT_EQ(tri->verts[1].xyz, kuVec3(1, 2, 0)) << "y and z swap";
	EXPECT_EQ(tri->verts[2].xyz, kuVec3(1, 0, 3));
	// The file's v of 0.25 becomes 1 - 0.25 = 0.75.
	EXPECT_EQ(HalfToFloat(tri->verts[2].st[1]), 0.75f) << "v flipped";
	EXPECT_EQ(tri->verts[0].color[3], 255);

	// Through the model, with FinishSurfaces.
	kuRenderModelStatic m;
	m.InitFromFile("models/tri.lwo");
	EXPECT_FALSE(m.IsDefaultModel());
	EXPECT_EQ(m.NumSurfaces(), 1);
}

// 261 x 261 positions with their own texture coordinates: more than 16-bit indexes reach.
void ExpectSplitGrid(const kuRenderModelStatic& model) {
	// 261 * 261 is 68121 vertices, more than the 65536 one surface can address, so at least two
	// surfaces are needed.
	ASSERT_GE(model.NumSurfaces(), 2);
	int verts = 0, indexes = 0;
	for (int i = 0; i < model.NumSurfaces(); i++) {
		const srfTriangles_t* tri = model.Surface(i)->geometry;
		ASSERT_NE(tri, nullptr);
		// With 65536 vertices the highest index is 65535, the last that fits in 16 bits.
		EXPECT_LE(tri->numVerts, 65536);
		EXPECT_EQ(model.Surface(i)->shader, model.Surface(0)->shader);
		for (int j = 0; j < tri->numIndexes; j++) {
			// Indexes count from the start of their own piece, not of the whole grid.
			ASSERT_LT(tri->indexes[j], tri->numVerts);
		}
		verts += tri->numVerts;
		indexes += tri->numIndexes;
	}
	// Two triangles of three corners for each of the 260 * 260 cells: no triangle is lost or
	// doubled by the split.
	EXPECT_EQ(indexes, 260 * 260 * 6);
	// A lower bound, because a position on the seam between two pieces needs a vertex in both.
	EXPECT_GE(verts, 261 * 261);
}

TEST_F(ModelConvertTest, ObjectsBeyondSixteenBitIndexesSplit) {
	const struct {
		const char* file;
		const char* tool;
		// Hides the record type of the format: loads the file, converts the records into the model
		// and frees them. A failed load answers false without a conversion.
		std::function<bool(kuRenderModelStatic&, const char*)> convert;
	} formats[] = {
	    {"models/big.ase", "make_ase.py",
	     [](kuRenderModelStatic& m, const char* file) {
		     aseModel_s* ase = ASE_Load(file);
		     const bool converted = ase != nullptr && m.ConvertASEToModelSurfaces(ase);
		     ASE_Free(ase);
		     return converted;
	     }},
	    {"models/big.ma", "make_ma.py",
	     [](kuRenderModelStatic& m, const char* file) {
		     maModel_s* ma = MA_Load(file);
		     const bool converted = ma != nullptr && m.ConvertMAToModelSurfaces(ma);
		     MA_Free(ma);
		     return converted;
	     }},
	};
	for (const auto& format : formats) {
		SCOPED_TRACE(format.file);
		const std::string path = root + "/B/base/" + format.file;
		// 260 counts the cells along a side, which gives 261 positions.
		ASSERT_EQ(
		    system(
		        ("/usr/bin/python3 tools/models/" + std::string(format.tool) + " --grid 260 '" + path + "'").c_str()),
		    0);
		kuRenderModelStatic converted;
		converted.InitEmpty(format.file);
		EXPECT_TRUE(format.convert(converted, format.file));
		ExpectSplitGrid(converted);
		converted.PurgeModel();
	}
}

TEST_F(ModelConvertTest, ModelsOfBothFormatsLoadWriteTheirCacheAndReloadTheSame) {
	ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_ase.py --fixtures '" + root + "/B/base/models/ase'").c_str()),
	          0);
	BuildLwo("models/lwo/tri.lwo",
	         "w.form('LWO2', [w.tags(['textures/b']), w.pnts([(0,0,0),(1,0,2),(1,3,0)]), w.pols([[0,1,2]]),"
	         " w.vmap('TXUV', 2, 'uv', [(0,(0.0,0.0)),(1,(1.0,0.0)),(2,(1.0,0.25))])])");
	const struct {
		const char* name;
		// Where the first load must leave its binary form, under the save directory, with a "b"
		// put before the source's extension.
		const char* cache;
		int indexes;
	} cases[] = {{"models/ase/box.ase", "/S/base/generated/rendermodels/models/ase/box.base", 36},
	             {"models/lwo/tri.lwo", "/S/base/generated/rendermodels/models/lwo/tri.blwo", 3}};
	for (const auto& c : cases) {
		renderModelManager->Init();
		kuRenderModel* first = renderModelManager->FindModel(c.name);
		ASSERT_NE(first, nullptr) << c.name;
		EXPECT_FALSE(first->IsDefaultModel()) << c.name;
		ASSERT_EQ(first->NumSurfaces(), 1) << c.name;
		const srfTriangles_t* a = first->Surface(0)->geometry;
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->numIndexes, c.indexes) << c.name;
		// Copied out because the shutdown below takes the model and its vertices away.
		std::vector<kuVec3> positions;
		for (int i = 0; i < a->numVerts; i++) {
			positions.push_back(a->verts[i].xyz);
		}
		renderModelManager->Shutdown();
		EXPECT_FALSE(kuReadHostFile(root + c.cache).empty()) << c.cache;

		// Starts the manager again after the shutdown, so FindModel has to load the model rather
		// than hand out the first one.
		renderModelManager->Init();
		// Forgets what the first load printed; a "Writing" found below could come from the second
		// load alone.
		testCommon.Clear();
		kuRenderModel* again = renderModelManager->FindModel(c.name);
		ASSERT_NE(again, nullptr);
		EXPECT_EQ(testCommon.prints.find("Writing"), std::string::npos) << "taken from the cache";
		ASSERT_EQ(again->NumSurfaces(), 1);
		const srfTriangles_t* b = again->Surface(0)->geometry;
		ASSERT_EQ(b->numVerts, (int)positions.size()) << c.name;
		for (int i = 0; i < b->numVerts; i++) {
			// Exact equality: the positions must pass through the cache unchanged.
			EXPECT_EQ(b->verts[i].xyz, positions[i]) << c.name << " " << i;
		}
		renderModelManager->Shutdown();
	}
}

TEST_F(ModelConvertTest, LightWaveObjectAsAseRecords) {
	BuildLwo("models/tri2.lwo",
	         "w.form('LWO2', [w.tags(['a', 'b']), w.pnts([(0,0,0),(1,0,2),(1,3,0),(5,5,5)]),"
	         " w.pols([[0,1,2],[0,1,2,3],[1,2,3]]), w.ptag('SURF', [(0,0),(1,0),(2,1)]),"
	         " w.vmap('TXUV', 2, 'uv', [(1,(1.0,0.0)),(2,(1.0,0.25))]),"
	         " w.surf('a', '', [w.sub('COLR', w.f4s(1.0, 0.5, 0.0) + w.vx(0))])])");
	st_lwObject* lwo = lwGetObject("models/tri2.lwo", nullptr, nullptr);
	ASSERT_NE(lwo, nullptr);
	EXPECT_EQ(model.ConvertLWOToASE(nullptr, "x"), nullptr);
	aseModel_s* ase = model.ConvertLWOToASE(lwo, "models/tri2.lwo");
	// Freed before the records are looked at, so they must not point into the "lwo" object.
	lwFreeObject(lwo);
	ASSERT_NE(ase, nullptr);
	ASSERT_EQ(ase->materials.Num(), 2);
	EXPECT_STREQ(ase->materials[0]->name, "a");
	EXPECT_EQ(ase->materials[1]->tilingU, 1.0f);
	ASSERT_EQ(ase->objects.Num(), 2);
	const aseMeshData_t& a = ase->objects[0]->mesh;
	EXPECT_EQ(ase->objects[1]->materialIndex, 1);
	// The object carries all four points of the file, though its one triangle uses three.
	EXPECT_EQ(a.numVertexes, 4);
	EXPECT_EQ(a.positions[1], kuVec3(1, 2, 0));
	ASSERT_EQ(a.numFaces, 1) << "the quad is skipped";
	EXPECT_EQ(a.numTexFaces, 1);
	EXPECT_EQ(a.faces[0].vertexIndex[1], 1);
	// A point missing from the map falls back to entry 0. Point 2 is the second entry of the map,
	// hence index 1 for it below.
	EXPECT_EQ(a.faces[0].texCoordIndex[0], 0) << "point 0 has no uv";
	EXPECT_EQ(a.faces[0].texCoordIndex[2], 1);
	EXPECT_EQ(a.texCoords[1], kuVec2(1.0f, 0.75f));
	EXPECT_EQ(a.faces[0].cornerColors[0][0], 255);
	// 0.5 * 255 is 127.5 and is cut to 127, not rounded up.
	EXPECT_EQ(a.faces[0].cornerColors[0][1], 127);
	EXPECT_EQ(a.faces[0].cornerColors[0][3], 255);
	EXPECT_TRUE(a.hasNormals);
	EXPECT_EQ(ase->objects[1]->mesh.numFaces, 1);
	// The records convert as any "ase" model.
	EXPECT_TRUE(model.ConvertASEToModelSurfaces(ase));
	// One object for each of the two materials, so nothing merges.
	EXPECT_EQ(model.NumSurfaces(), 2);
	ASE_Free(ase);
}

}  // namespace
