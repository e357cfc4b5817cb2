// The "ase" reader on small hand-written texts: materials, objects, meshes, normals through the node
// transform, corner order, colours, and every refusal of a malformed text through Error.

#include <gtest/gtest.h>

#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Common.h"
#include "kulib/Heap.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"
#include "tests/support/TestCommon.h"

namespace {

// One text that covers the reader's paths: nested blocks, a sub-material, a node name on the line
// after its keyword, a rotated and moved node, faces with texture, colour and normal data, and an
// animation frame. The first test's expected values are traced from these numbers, and the load
// and out-of-memory tests read the same text, so a change here has to be carried into them.
const char* const kCube =
    "*3DSMAX_ASCIIEXPORT 200\n"
    "*COMMENT \"made by hand\"\n"
    "*SCENE { *SCENE_FILENAME \"x.max\" }\n"
    "*MATERIAL_LIST {\n"
    " *MATERIAL_COUNT 2\n"
    " *MATERIAL 0 { *MATERIAL_NAME \"a\" *MAP_DIFFUSE { *BITMAP \"textures\\base\\wall.tga\" *UVW_U_OFFSET 0.5"
    " *UVW_V_OFFSET 0.25 *UVW_U_TILING 2 *UVW_V_TILING 3 *UVW_ANGLE 1.5 }\n"
    "  *SUBMATERIAL 0 { *MAP_DIFFUSE { *BITMAP \"textures/sub.tga\" *UVW_U_TILING 4 } } }\n"
    " *MATERIAL 1 { *MATERIAL_NAME \"plain\" }\n"
    "}\n"
    "*GEOMOBJECT {\n"
    " *NODE_NAME\n"
    "\"box one\"\n"
    " *NODE_TM { *TM_ROW0 0 1 0 *TM_ROW1 -1 0 0 *TM_ROW2 0 0 1 *TM_ROW3 5 6 7 }\n"
    " *MESH {\n"
    "  *TIMEVALUE 0\n"
    "  *MESH_NUMVERTEX 3 *MESH_NUMFACES 1\n"
    "  *MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 1 0 0 *MESH_VERTEX 2 0 1 0 }\n"
    "  *MESH_FACE_LIST {\n"
    "   *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"
    "  }\n"
    "  *MESH_NUMTVERTEX 2\n"
    "  *MESH_TVERTLIST { *MESH_TVERT 0 0.25 0.75 0 *MESH_TVERT 1 1 1 0 }\n"
    "  *MESH_NUMTVFACES 1\n"
    "  *MESH_TFACELIST { *MESH_TFACE 0 0 1 1 }\n"
    "  *MESH_NUMCVERTEX 1\n"
    "  *MESH_CVERTLIST { *MESH_VERTCOL 0 1.0 0.5 0.0 }\n"
    "  *MESH_NUMCVFACES 1\n"
    "  *MESH_CFACELIST { *MESH_CFACE 0 0 0 0 }\n"
    "  *MESH_NORMALS { *MESH_FACENORMAL 0 0 0 2 *MESH_VERTEXNORMAL 1 1 0 0 }\n"
    " }\n"
    " *MATERIAL_REF 1\n"
    " *MESH_ANIMATION { *MESH { *TIMEVALUE 160 *MESH_NUMVERTEX 1 *MESH_VERTEX_LIST { *MESH_VERTEX 0 9 9 9 } } }\n"
    "}\n";

class AseReaderTest : public DeclTest {};

TEST_F(AseReaderTest, MaterialsObjectsAndMeshesAreRead) {
	aseModel_s* m = ASE_Parse(kCube, false);
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->materials.Num(), 2);
	const aseMaterialDef_t* a = m->materials[0];
	// The sub-material's map overrides the bitmap and the tiling it gives.
	EXPECT_STREQ(a->name, "textures/sub.tga");
	// The sub-material gives just a bitmap and a U tiling of 4, so the offset 0.5, the V tiling 3
	// and the angle 1.5 of the outer map survive.
	EXPECT_EQ(a->offsetU, 0.5f);
	EXPECT_EQ(a->tilingU, 4.0f);
	EXPECT_EQ(a->tilingV, 3.0f);
	EXPECT_EQ(a->angle, 1.5f);
	const aseMaterialDef_t* plain = m->materials[1];
	// The name comes from a bitmap, not from *MATERIAL_NAME: material 1 is called "plain" in the
	// text but has no map, so its name stays empty, with tiling 1 and offset 0 as defaults.
	EXPECT_STREQ(plain->name, "");
	EXPECT_EQ(plain->tilingU, 1.0f);
	EXPECT_EQ(plain->tilingV, 1.0f);
	EXPECT_EQ(plain->offsetV, 0.0f);

	ASSERT_EQ(m->objects.Num(), 1);
	const aseGeomObject_t* o = m->objects[0];
	EXPECT_STREQ(o->name, "\"box one\"") << "a name at the end of its line takes the next line";
	EXPECT_EQ(o->materialIndex, 1);
	const aseMeshData_t& mesh = o->mesh;
	// Row 3 of the node transform is its translation; it is kept beside the positions rather than
	// added to them.
	EXPECT_EQ(mesh.nodeMatrix[3], kuVec3(5, 6, 7));
	ASSERT_EQ(mesh.numVertexes, 3);
	EXPECT_EQ(mesh.positions[1], kuVec3(1, 0, 0)) << "positions are not transformed";
	ASSERT_EQ(mesh.numFaces, 1);
	const aseTriFace_t& f = mesh.faces[0];
	// Corners are stored in the order A, C, B, which reverses the winding: the text's 0, 1, 2
	// becomes 0, 2, 1. Texture indexes, colours and corner normals have to follow the same swap to
	// stay with their vertices.
	EXPECT_EQ(f.vertexIndex[0], 0);
	EXPECT_EQ(f.vertexIndex[1], 2);
	EXPECT_EQ(f.vertexIndex[2], 1);
	// V is flipped on reading: the text's (0.25, 0.75) becomes (0.25, 1 - 0.75).
	EXPECT_EQ(mesh.texCoords[0], kuVec2(0.25f, 0.25f));
	EXPECT_EQ(f.texCoordIndex[0], 0);
	EXPECT_EQ(f.texCoordIndex[1], 1);
	EXPECT_EQ(f.texCoordIndex[2], 1);
	EXPECT_TRUE(mesh.hasColors);
	for (int c = 0; c < 3; c++) {
		EXPECT_EQ(f.cornerColors[c][0], 255);
		// Colours are scaled by 255 and truncated, so 0.5 gives 127.5 and then 127.
		EXPECT_EQ(f.cornerColors[c][1], 127);
		EXPECT_EQ(f.cornerColors[c][2], 0);
	}
	EXPECT_TRUE(mesh.hasNormals);
	// The text gives (0, 0, 2); the length is normalised away, and the node's row 2 leaves the
	// direction on z.
	EXPECT_EQ(f.planeNormal, kuVec3(0, 0, 1));
	// Vertex 1 is corner 2; (1, 0, 0) through the rows is row 0.
	EXPECT_EQ(f.cornerNormals[2], kuVec3(0, 1, 0));
	// The nested *MESH becomes a frame of its own instead of overwriting the object's mesh, which
	// still has its three vertices.
	ASSERT_EQ(o->animFrames.Num(), 1);
	EXPECT_EQ(o->animFrames[0]->frameTime, 160);
	EXPECT_EQ(o->animFrames[0]->positions[0], kuVec3(9, 9, 9));
	// A frame does not inherit the object's *NODE_TM: its matrix stays zero when the frame's text
	// gives none.
	EXPECT_EQ(o->animFrames[0]->nodeMatrix[0], kuVec3(0, 0, 0));
	ASE_Free(m);

	// An empty text is a model with nothing in it, not a failure, and still has to be freed.
	m = ASE_Parse("", false);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->materials.Num(), 0);
	EXPECT_EQ(m->objects.Num(), 0);
	ASE_Free(m);
}

TEST_F(AseReaderTest, UnknownTopLevelWordsArePrinted) {
	testCommon.Clear();
	ASE_Free(ASE_Parse("*WHAT { x }", false));
	// The reader does not skip the block after an unknown word: the braces and the x inside are
	// each reported as unknown words too.
	for (const char* t :
	     {"Unknown token '*WHAT'\n", "Unknown token '{'\n", "Unknown token 'x'\n", "Unknown token '}'\n"}) {
		EXPECT_NE(testCommon.prints.find(t), std::string::npos) << t;
	}
}

TEST_F(AseReaderTest, MalformedTextIsRefused) {
	// Opens two blocks, so a case that starts with it ends in two closing braces after closing its
	// own lists. That way the error under test is met before any complaint about the nesting.
	const std::string mesh = "*GEOMOBJECT { *MESH { ";
	const struct {
		std::string text;
		const char* error;
	} cases[] = {
	    {"*MATERIAL_LIST } {", "Unexpected '}'"},
	    {"*GEOMOBJECT { *MESH_ANIMATION { *MESHX } }", "Unknown token '*MESHX' while parsing MESH_ANIMATION"},
	    {mesh + "*MESH_NUMVERTEX 1 *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 *MESH_VERTEX 1 1 2 3 } } }",
	     "ase.currentVertex >= pMesh->numVertexes"},
	    // One entry past the texture and colour lists is refused at the count itself.
	    {mesh + "*MESH_NUMTVERTEX 1 *MESH_TVERTLIST { *MESH_TVERT 0 1 2 3 *MESH_TVERT 1 1 2 3 } } }",
	     "ase.currentVertex > pMesh->numTVertexes"},
	    {mesh + "*MESH_NUMCVERTEX 1 *MESH_CVERTLIST { *MESH_VERTCOL 0 1 1 1 *MESH_VERTCOL 1 1 1 1 } } }",
	     "ase.currentVertex > pMesh->numCVertexes"},
	    {mesh + "*MESH_NUMVERTEX 1 *MESH_VERTEX_LIST { *MESH_TVERT 0 1 2 3 } } }",
	     "Unknown token '*MESH_TVERT' while parsing MESH_VERTEX_LIST"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACEX } } }",
	     "Unknown token '*MESH_FACEX' while parsing MESH_FACE_LIST"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_NUMTVFACES 2 } }", "MESH_NUMTVFACES != MESH_NUMFACES"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_NUMTVFACES 1 *MESH_NUMCVFACES 2 } }", "MESH_NUMCVFACES != MESH_NUMFACES"},
	    {mesh + "*MESH_TFACELIST { } } }", "*MESH_TFACELIST before *MESH_FACE_LIST"},
	    {mesh + "*MESH_CFACELIST { } } }", "*MESH_CFACELIST before *MESH_FACE_LIST"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n } *MESH_TFACELIST { *MESH_X } "
	            "} }",
	     "Unknown token '*MESH_X' in MESH_TFACE"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n }"
	            " *MESH_NORMALS { *MESH_FACENORMAL 1 0 0 1 } } }",
	     "MESH_NORMALS face index out of range: 1"},
	    {mesh + "*MESH_NUMFACES 2 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n }"
	            " *MESH_NORMALS { *MESH_FACENORMAL 1 0 0 1 } } }",
	     "MESH_NORMALS face index != currentFace"},
	    {mesh + "*MESH_NUMVERTEX 2 *MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n }"
	            " *MESH_NORMALS { *MESH_FACENORMAL 0 0 0 1 *MESH_VERTEXNORMAL 1 0 0 1 } } }",
	     "MESH_NORMALS vertex index doesn't match face"},
	    {mesh + "*MESH_NUMVERTEX 2 *MESH_NORMALS { *MESH_VERTEXNORMAL 2 0 0 1 } } }",
	     "MESH_NORMALS vertex index out of range: 2"},
	    // Refusals of input the format leaves undefined.
	    {mesh + "*MESH_NUMVERTEX 1 *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 } *MESH_NUMVERTEX 9 } }",
	     "ASE count given again after its list"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n } *MESH_NUMFACES 5 } }",
	     "ASE count given again after its list"},
	    {mesh + "*MESH_NUMVERTEX 2 *MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n }"
	            " *MESH_NORMALS { *MESH_VERTEXNORMAL 0 0 0 1 } } }",
	     "vertex normal before any face normal"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n *MESH_FACE 1: A: 0 B: 0 C: 0 "
	            "AB: 1\n } } }",
	     "more entries than MESH_NUMFACES"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n }"
	            " *MESH_TFACELIST { *MESH_TFACE 0 0 0 0 *MESH_TFACE 1 0 0 0 } } }",
	     "more entries than MESH_NUMFACES"},
	    {mesh + "*MESH_NUMFACES 1 *MESH_NUMCVERTEX 1 *MESH_CVERTLIST { *MESH_VERTCOL 0 1 1 1 }"
	            " *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 0 C: 0 AB: 1\n } *MESH_CFACELIST { *MESH_CFACE 0 0 1 0 } } }",
	     "colour index 1 out of range"},
	    {mesh + "*MESH_NUMVERTEX -3 } }", "negative count -3"},
	    {mesh + "*MESH_NUMVERTEX 2000000000 *MESH_VERTEX_LIST { } } }", "vertex count 2000000000 out of range"},
	    {"*COMMENT x\n" + std::string(1024, 'a'), "token longer than 1023"},
	};
	for (const auto& c : cases) {
		try {
			// A refusal leaves ASE_Parse by an exception. Getting past this line means the text
			// was accepted, so the model is freed before the failure is recorded and the remaining
			// cases still run.
			aseModel_s* m = ASE_Parse(c.text.c_str(), false);
			ASE_Free(m);
			ADD_FAILURE() << "read: " << c.text;
		} catch (const kuException& e) {
			// Matched as a part of the message, because the reader may put words around it: the
			// negative count, for example, is reported as "ASE negative count -3".
			EXPECT_NE(std::string(e.GetError()).find(c.error), std::string::npos) << c.text << " gave " << e.GetError();
		}
	}
	// A 1023-character token is still a token.
	ASE_Free(ASE_Parse(("*COMMENT x\n" + std::string(1023, 'a')).c_str(), false));
}

TEST_F(AseReaderTest, NormalsBeforeTheFaceListWarn) {
	testCommon.Clear();
	// Unlike a texture or colour face list in the same place, which is refused, normals that come
	// too early leave the parse running to its end.
	ASE_Free(ASE_Parse("*GEOMOBJECT { *MESH { *MESH_NORMALS { } } }", false));
	// Asserted rather than expected, since the next line indexes the first warning.
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("*MESH_NORMALS before *MESH_FACE_LIST"), std::string::npos);
}

TEST_F(AseReaderTest, LoadReadsTheFileAndItsTimeStamp) {
	Put("models/box.ase", kCube, 1700000000);
	// The file is put in place before the restart, so the file system that serves the load starts
	// with it there.
	fileSystem->Restart();
	aseModel_s* m = ASE_Load("models/box.ase");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->timeStamp, 1700000000);
	EXPECT_EQ(m->objects.Num(), 1);
	ASE_Free(m);
	// A file that isn't there gives null instead of an exception, so callers of ASE_Load have two
	// kinds of failure to handle.
	EXPECT_EQ(ASE_Load("models/none.ase"), nullptr);
}

TEST_F(AseReaderTest, ABrokenFileIsOneWarningBeforeItsDefaultCube) {
	Put("models/broken.ase", "*GEOMOBJECT { *MESH { *MESH_NUMVERTEX -3 } }");
	Start();  // the default cube's material
	testCommon.Clear();
	kuRenderModelStatic m;
	// The parse error thrown for the negative count must not leave this call: the model turns it
	// into a warning, falls back to the default cube and stays reloadable.
	m.InitFromFile("models/broken.ase");
	EXPECT_TRUE(m.IsDefaultModel());
	EXPECT_TRUE(m.IsReloadable());
	// The streamed errors[0] is evaluated just when the expectation fails, and then the list has
	// an entry.
	EXPECT_TRUE(testCommon.errors.empty())
	    << "no error banner, and no map ended over a model: " << testCommon.errors[0];
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Couldn't load model: 'models/broken.ase': ASE negative count -3");
}

TEST_F(AseReaderTest, RunningOutOfMemoryWhileReadingLeavesNothing) {
	// The lambda has no null check, so a failed allocation has to leave ASE_Parse by an exception.
	// The free below is then skipped, which makes the parser itself responsible for releasing what
	// it had built so far.
	const int runs = kuTestSweepAllocationFailures([&]() {
		aseModel_s* m = ASE_Parse(kCube, false);
		const bool whole = m->objects.Num() == 1 && m->objects[0]->animFrames.Num() == 1;
		ASE_Free(m);
		return whole;
	});
	// Guards against a sweep that ends after a few runs and so never fails the allocations deeper
	// in the parse.
	EXPECT_GT(runs, 10);
}

TEST_F(AseReaderTest, GeneratedBoxReadsAsWritten) {
	// The script path is relative, so the test must run from the directory that holds tools/. The
	// quotes keep a root path with blanks in one argument.
	ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_ase.py --fixtures '" + root + "/B/base/models/ase'").c_str()),
	          0);
	aseModel_s* m = ASE_Load("models/ase/box.ase");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->objects.Num(), 1);
	ASSERT_EQ(m->materials.Num(), 1);
	EXPECT_STREQ(m->materials[0]->name, "textures/base/box.tga");
	const aseMeshData_t& mesh = m->objects[0]->mesh;
	ASSERT_EQ(mesh.numVertexes, 8);
	EXPECT_EQ(mesh.positions[0], kuVec3(-1, -2, -3));
	EXPECT_EQ(mesh.positions[7], kuVec3(4, 5, 6));
	ASSERT_EQ(mesh.numFaces, 12);
	// The writer's first face is (0, 2, 3) as A, B, C; its texture face (0, 1, 2).
	EXPECT_EQ(mesh.faces[0].vertexIndex[0], 0);
	EXPECT_EQ(mesh.faces[0].vertexIndex[1], 3);
	EXPECT_EQ(mesh.faces[0].vertexIndex[2], 2);
	// Slot 1 holds C, by the same A, C, B order as the vertex indexes.
	EXPECT_EQ(mesh.faces[11].texCoordIndex[1], 13) << "C of (11, 12, 13)";
	// The last texture face uses 11, 12 and 13, so indexes 0 to 13 need 14 entries.
	ASSERT_EQ(mesh.numTVertexes, 14);
	// Coordinates pass through decimal text, hence the tolerance. The V of entry 2 is written as
	// 11/16 and flipped on reading, to 0.3125.
	EXPECT_NEAR(mesh.texCoords[2].x, 2 / 13.0f, 1e-4f);
	EXPECT_NEAR(mesh.texCoords[2].y, 1 - 11 / 16.0f, 1e-4f);
	ASE_Free(m);
}

TEST(AseAssimpTest, PositionsAndTextureCoordinatesAgreeWithAnotherReader) {
	// Without the outside program there is nothing to compare with, so the test is skipped and not
	// failed. The comparison itself runs in the script, whose exit status is the result.
	if (system("command -v assimp > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "the assimp program is not installed";
	}
	EXPECT_EQ(system("/usr/bin/python3 tools/models/make_ase.py --check-assimp"), 0);
}

}  // namespace
