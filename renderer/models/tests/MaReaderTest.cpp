// The Maya ASCII reader on small hand-written scenes: axes, corner order, transforms and parents,
// shading chains to texture files, normals, colours, and the refusals of malformed scenes.

#include <gtest/gtest.h>

#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Common.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/Model_ma.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// Feeds small Maya ASCII scenes held in strings to MA_Parse and checks the maModel_s that comes
// back, or the kuException text when a scene is malformed. This first scene is shared: one test
// checks its fields, one loads it as a file through kuRenderModelStatic, and the last parses it
// while allocations fail. A model that MA_Parse returns belongs to the test and is released with
// MA_Free. Where the parser throws there is no pointer to release.
const char* const kScene =
    "//Maya ASCII scene\n"
    "createNode transform -n \"pTri1\";\n"
    "\tsetAttr \".t\" -type \"double3\" 1 2 3 ;\n"
    "createNode mesh -n \"pTriShape1\" -p \"pTri1\";\n"
    "\tsetAttr -s 3 \".uvst[0].uvsp[0:2]\" -type \"float2\" 0 0  1 0  0.25 0.75;\n"
    "\tsetAttr -s 3 \".vt[0:2]\"  0 0 0  1 0 0  0 1 0;\n"
    "\tsetAttr -s 3 \".ed[0:2]\"  0 1 0  1 2 0  2 0 0;\n"
    "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\"\n"
    "\t\tf 3 0 1 2\n"
    "\t\tmu 0 3 0 1 2 ;\n"
    "createNode lambert -n \"lambert2\";\n"
    "createNode shadingEngine -n \"lambert2SG\";\n"
    "createNode file -n \"file1\";\n"
    "\tsetAttr \".ftn\" -type \"string\" \"textures/ma/wall.tga\";\n"
    "connectAttr \"file1.oc\" \"lambert2.c\";\n"
    "connectAttr \"lambert2.oc\" \"lambert2SG.ss\";\n"
    "connectAttr \"pTriShape1.iog\" \"lambert2SG.dsm\" -na;\n";

// Only LoadWarnsAndConvertsThroughTheModel calls Start; the other tests hand their text straight
// to MA_Parse.
class MaReaderTest : public DeclTest {};

TEST_F(MaReaderTest, SceneReadsIntoAxesCornersTransformsAndMaterials) {
	maModel_s* m = MA_Parse(kScene, "scene.ma", false);
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->objects.Num(), 1);
	const maMeshObject_t* o = m->objects[0];
	EXPECT_STREQ(o->name, "pTriShape1");
	EXPECT_STREQ(o->shadingGroup, "lambert2SG");
	// The material is reached by following connections from the mesh: pTriShape1.iog to
	// lambert2SG.dsm, lambert2.oc to lambert2SG.ss, file1.oc to lambert2.c. The name then comes
	// from the file node's .ftn string, not from the lambert.
	ASSERT_EQ(o->materialIndex, 0);
	ASSERT_EQ(m->materials.Num(), 1);
	EXPECT_STREQ(m->materials[0]->name, "textures/ma/wall.tga");
	const maMeshData_t& mesh = o->mesh;
	ASSERT_EQ(mesh.numVertexes, 3);
	// (x, y, z) is stored (x, -z, y), then moved by the parent's translation (1, 2, 3) -> (1, -3, 2).
	EXPECT_EQ(mesh.positions[0], kuVec3(1, -3, 2));
	// The third vertex (0, 1, 0) is stored as (0, 0, 1), and the translation (1, -3, 2) takes it
	// to (1, -3, 3).
	EXPECT_EQ(mesh.positions[2], kuVec3(1, -3, 3));
	// The second texture coordinate is flipped: 0.75 in the scene becomes 1 - 0.75 = 0.25.
	EXPECT_EQ(mesh.texCoords[2], kuVec2(0.25f, 0.25f));
	ASSERT_EQ(mesh.numFaces, 1);
	// Edges 0-1, 1-2 and 2-0 give the corners 0, 1, 2, which are stored as 0, 2, 1. The texture
	// coordinate indexes are reordered with them, so each corner keeps its own.
	EXPECT_EQ(mesh.faces[0].vertexIndex[0], 0);
	EXPECT_EQ(mesh.faces[0].vertexIndex[1], 2);
	EXPECT_EQ(mesh.faces[0].vertexIndex[2], 1);
	EXPECT_EQ(mesh.faces[0].texCoordIndex[1], 2);
	// The face has no fc entry, and -1 marks a corner without a colour.
	EXPECT_EQ(mesh.faces[0].colorIndex[0], -1);
	MA_Free(m);

	// A scene of comments alone is not an error: it gives a model with no objects, which still has
	// to be freed.
	m = MA_Parse("// only a comment\n/* and a block */\n", "empty.ma", false);
	EXPECT_EQ(m->objects.Num(), 0);
	MA_Free(m);
}

TEST_F(MaReaderTest, TransformsApplyInOrderAndParentsMustComeFirst) {
	const std::string rotated =
	    "createNode transform -n \"top\";\n setAttr \".t\" -type \"double3\" 0 10 0 ;\n"
	    "createNode transform -n \"t\" -p \"top\";\n setAttr \".s\" -type \"double3\" 2 2 2 ;\n"
	    " setAttr \".r\" -type \"double3\" 0 0 90 ;\n"
	    "createNode mesh -n \"m\" -p \"t\";\n setAttr -s 1 \".vt[0]\" 1 0 0;\n"
	    "createNode mesh -n \"orphan\" -p \"later\";\n setAttr -s 1 \".vt[0]\" 1 0 0;\n"
	    "createNode transform -n \"later\";\n setAttr \".t\" -type \"double3\" 5 5 5 ;\n";
	maModel_s* m = MA_Parse(rotated.c_str(), "t.ma", false);
	ASSERT_EQ(m->objects.Num(), 2);
	// (1, 0, 0) stored (1, 0, 0); scaled to (2, 0, 0); Maya's z rotation of 90 is stored as y (about
	// the engine's y axis): x' = x cos - z sin, z' = x sin + z cos -> (0, 0, 2); then (0, 0, 10).
	const kuVec3 p = m->objects[0]->mesh.positions[0];
	// Compared with a tolerance because the cosine of 90 degrees does not come out as exactly zero
	// in floating point.
	EXPECT_NEAR(p.x, 0.0f, 1e-5f);
	EXPECT_NEAR(p.y, 0.0f, 1e-5f);
	// 2 from the child's scale and rotation plus 10 from the parent. Moving before scaling would
	// give another sum, so this pins the order.
	EXPECT_NEAR(p.z, 12.0f, 1e-5f);
	EXPECT_EQ(m->objects[1]->mesh.positions[0], kuVec3(1, 0, 0)) << "a parent defined later is not found";
	MA_Free(m);
}

TEST_F(MaReaderTest, MalformedScenesAreRefused) {
	// A valid start of three vertices and three edges, so that a case built on it fails through
	// the line it appends.
	const std::string mesh =
	    "createNode mesh -n \"m\";\n setAttr -s 3 \".vt[0:2]\" 0 0 0 1 0 0 0 1 0;\n"
	    " setAttr -s 3 \".ed[0:2]\" 0 1 0 1 2 0 2 0 0;\n";
	// Some cases break a count and others an index. Three normals are too few for two triangles,
	// which need six; "-s 2" with "[0:2]" names three elements where two were announced; edge 5
	// does not exist among three. Others depend on order or on absent data: mu before any f has no
	// face to belong to, and fc 3 0 1 2 refers to colours the mesh does not have.
	const struct {
		std::string text;
		const char* error;
	} cases[] = {
	    {mesh + " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 4 0 1 2 0;\n", "Face is not a triangle."},
	    {mesh + " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 mu 0 2 0 1;\n", "Invalid texture coordinates."},
	    {mesh + " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 fc 2 0 1;\n", "Invalid vertex color."},
	    {"createNode transform -n \"t\";\n setAttr \".t\" 1 2 3;\n", "Invalid Vec3"},
	    {"connectAttr \"a\" \"b.c\";\n", "Invalid Connect Attribute."},
	    {mesh + " setAttr -s 3 \".n[0:2]\" -type \"float3\" 0 0 1 0 0 1 0 0 1;\n"
	            " setAttr -s 2 \".fc[0:1]\" -type \"polyFaces\" f 3 0 1 2 f 3 0 1 2;\n",
	     "Invalid Normals Index."},
	    // Input the format leaves undefined.
	    {"createNode mesh -n \"m\";\n setAttr -s 2 \".vt[0:2]\" 0 0 0 1 0 0 0 1 0;\n", "Index out of range."},
	    // a count larger than the file could hold is not allocated
	    {"createNode mesh -n \"m\";\n setAttr -s 2000000000 \".ed[0:0]\" 0 1 0;\n", "Index out of range."},
	    {mesh + " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 f 3 0 1 2;\n", "Index out of range."},
	    {mesh + " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" mu 0 3 0 1 2 f 3 0 1 2;\n", "Index out of range."},
	    {mesh + " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 5;\n", "Invalid edge index."},
	    {mesh + " setAttr -s 1 \".uvst[0].uvsp[0]\" -type \"float2\" 0 0;\n"
	            " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 mu 0 3 0 1 7;\n",
	     "Invalid texture coordinates."},
	    {mesh + " setAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 fc 3 0 1 2;\n", "Invalid vertex color."},
	};
	for (const auto& c : cases) {
		try {
			// Reaching the next line means the scene was accepted, so the model is freed and the
			// case is recorded as a failure.
			MA_Free(MA_Parse(c.text.c_str(), "bad.ma", false));
			ADD_FAILURE() << "read: " << c.text;
		} catch (const kuException& e) {
			// The message has to name the file as well as the reason. It is searched for, not
			// compared whole, so other text may surround it.
			EXPECT_NE(std::string(e.GetError()).find(std::string("Maya Loader 'bad.ma': ") + c.error),
			          std::string::npos)
			    << c.text << " gave " << e.GetError();
		}
	}
}

// The lamberts a and b feed each other's .ss, so following the shading chain from the mesh would
// go round forever unless the reader stops.
TEST_F(MaReaderTest, LongNamesAreCutAndShadingLoopsEnd) {
	const std::string longName(300, 'n');
	const std::string text = "createNode mesh -n \"" + longName + "\";\n" +
	                         "createNode lambert -n \"a\";\ncreateNode lambert -n \"b\";\n"
	                         "connectAttr \"a.oc\" \"b.ss\";\nconnectAttr \"b.oc\" \"a.ss\";\n"
	                         "connectAttr \"" +
	                         longName + ".iog\" \"a.dsm\";\n";
	maModel_s* m = MA_Parse(text.c_str(), "long.ma", false);
	ASSERT_EQ(m->objects.Num(), 1);
	EXPECT_EQ(strlen(m->objects[0]->name), 127u);
	// The loop leads to no file node, so the mesh ends up without a material.
	EXPECT_EQ(m->objects[0]->materialIndex, -1);
	MA_Free(m);
}

TEST_F(MaReaderTest, LoadWarnsAndConvertsThroughTheModel) {
	Start();
	Put("models/ma/scene.ma", kScene);
	// The mesh has no edges for this face to refer to either, yet the warning expected below is
	// the one about four corners.
	Put("models/ma/bad.ma", "createNode mesh -n \"m\";\n setAttr -s 1 \".fc[0]\" f 4 0 1 2 3;\n");
	fileSystem->Restart();
	kuRenderModelStatic m;
	m.InitFromFile("models/ma/scene.ma");
	EXPECT_FALSE(m.IsDefaultModel());
	ASSERT_EQ(m.NumSurfaces(), 1);
	EXPECT_EQ(m.Surface(0)->shader, declManager->FindMaterial("textures/ma/wall.tga"));
	EXPECT_EQ(m.Surface(0)->geometry->numIndexes, 3);
	// Drops what the good model printed, so that warnings[0] below can only come from the bad one.
	testCommon.Clear();
	kuRenderModelStatic bad;
	bad.InitFromFile("models/ma/bad.ma");
	// The parse error does not escape InitFromFile: it turns into a warning and the default model.
	EXPECT_TRUE(bad.IsDefaultModel());
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_NE(testCommon.warnings[0].find("Face is not a triangle."), std::string::npos);
	// A missing file is reported by a null return, not by an exception.
	EXPECT_EQ(MA_Load("models/ma/none.ma"), nullptr);
}

TEST_F(MaReaderTest, RunningOutOfMemoryWhileReadingLeavesNothing) {
	const int runs = kuTestSweepAllocationFailures([&]() {
		maModel_s* m = MA_Parse(kScene, "scene.ma", false);
		// A run counts as complete only if both the object and its material were read, so a partly
		// filled model does not pass as success.
		const bool whole = m->objects.Num() == 1 && m->materials.Num() == 1;
		MA_Free(m);
		return whole;
	});
	EXPECT_GT(runs, 10);
}

}  // namespace
