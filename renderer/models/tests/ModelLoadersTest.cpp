// The static model's three loaders: each builds, from a source file, the surfaces the model's own load
// from that file gets, leaves them for FinishSurfaces, and answers false without a cube when the file
// cannot be read.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/FileSystem.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// Runs the three loaders of the static model through a table of pointers to member functions, so
// that one loop serves all formats. The fixture first writes a triangle or a cube for each format,
// and one broken file, below the test's base directory and then calls Start. A loaded model is
// checked raw, then finished and compared with a second model that InitFromFile builds from the
// same file. The failure test runs the same kind of table over missing and broken files.
const char* const kTriangleScene =
    "//Maya ASCII scene\n"
    "createNode transform -n \"pTri1\";\n"
    "createNode mesh -n \"pTriShape1\" -p \"pTri1\";\n"
    "\tsetAttr -s 3 \".uvst[0].uvsp[0:2]\" -type \"float2\" 0 0  1 0  0 1;\n"
    "\tsetAttr -s 3 \".vt[0:2]\"  0 0 0  16 0 0  0 16 0;\n"
    "\tsetAttr -s 3 \".ed[0:2]\"  0 1 0  1 2 0  2 0 0;\n"
    "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\"\n"
    "\t\tf 3 0 1 2\n"
    "\t\tmu 0 3 0 1 2 ;\n";

// Reads straight from the host's disk, not through the engine's file system. A file that cannot be
// opened gives an empty string, which SetUp turns into a failure.
std::string ShippedText(const std::string& rel) {
	// tests run from the top of the tree
	std::ifstream in("base/" + rel, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class ModelLoadersTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// one triangle of a surface
		const std::string script =
		    "import sys; sys.path.insert(0, 'tools/models'); import lwo_writer as w; "
		    "w.write(sys.argv[1], w.form('LWO2', [w.tags(['textures/b']), w.pnts([(0,0,0),(16,0,0),(16,16,0)]),"
		    " w.pols([[0,1,2]]), w.ptag('SURF', [(0,0)]),"
		    " w.vmap('TXUV', 2, 'uv', [(0,(0.0,0.0)),(1,(1.0,0.0)),(2,(1.0,1.0))])]))";
		// The shell gets the script in double quotes, so the Python strings inside use single
		// ones.
		ASSERT_EQ(system(("/usr/bin/python3 -c \"" + script + "\" '" + root + "/B/base/models/lwo/tri.lwo'").c_str()),
		          0);
		const std::string cube = ShippedText("models/items/cube.ase");
		ASSERT_FALSE(cube.empty()) << "the shipped cube is missing";
		// The shipped file is copied below the test's root, where the loaders look for it.
		Put("models/items/cube.ase", cube);
		Put("models/ma/triangle.ma", kTriangleScene);
		// This file opens but announces -3 vertices, so the failure comes from its content and not
		// from its absence.
		Put("models/broken.ase", "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX -3\n}\n}\n");
		Start();
	}
};

struct loaderCase_t {
	const char* file;
	// The loader under test, called on a model as (m.*load)(file).
	bool (kuRenderModelStatic::*load)(const char*);
	int triangles;  // what the file describes
};

TEST_F(ModelLoadersTest, EachLoaderBuildsTheSurfacesItsFileDescribesAsTheModelsOwnLoadDoes) {
	const loaderCase_t cases[] = {
	    {"models/items/cube.ase", &kuRenderModelStatic::LoadASE, 12},
	    {"models/lwo/tri.lwo", &kuRenderModelStatic::LoadLWO, 1},
	    {"models/ma/triangle.ma", &kuRenderModelStatic::LoadMA, 1},
	};
	for (const loaderCase_t& c : cases) {
		SCOPED_TRACE(c.file);
		kuRenderModelStatic loaded;
		// A loader adds to a model that already has its name and no surfaces.
		loaded.InitEmpty(c.file);
		ASSERT_TRUE((loaded.*c.load)(c.file));
		EXPECT_FALSE(loaded.IsDefaultModel());
		ASSERT_GT(loaded.NumSurfaces(), 0);
		int triangles = 0;
		for (int i = 0; i < loaded.NumSurfaces(); i++) {
			ASSERT_NE(loaded.Surface(i)->geometry, nullptr);
			ASSERT_NE(loaded.Surface(i)->shader, nullptr);
			triangles += loaded.Surface(i)->geometry->numIndexes / 3;
		}
		EXPECT_EQ(triangles, c.triangles);
		// The silhouette indexes are not there yet, which shows that the loader did not finish the
		// surfaces on its own.
		EXPECT_EQ(loaded.Surface(0)->geometry->silIndexes, nullptr) << "left for FinishSurfaces";

		// InitFromFile gives finished surfaces, so these have to be finished too before counts and
		// bounds can be compared.
		loaded.FinishSurfaces();
		kuRenderModelStatic whole;
		whole.InitFromFile(c.file);
		ASSERT_EQ(whole.NumSurfaces(), loaded.NumSurfaces());
		for (int i = 0; i < whole.NumSurfaces(); i++) {
			EXPECT_EQ(whole.Surface(i)->shader, loaded.Surface(i)->shader);
			EXPECT_EQ(whole.Surface(i)->geometry->numVerts, loaded.Surface(i)->geometry->numVerts);
			EXPECT_EQ(whole.Surface(i)->geometry->numIndexes, loaded.Surface(i)->geometry->numIndexes);
		}
		EXPECT_EQ(whole.Bounds()[0], loaded.Bounds()[0]);
		EXPECT_EQ(whole.Bounds()[1], loaded.Bounds()[1]);
	}
}

TEST_F(ModelLoadersTest, AFileThatCannotBeReadAnswersFalseAndMakesNoCube) {
	const loaderCase_t cases[] = {
	    {"models/none.ase", &kuRenderModelStatic::LoadASE, 0},
	    {"models/broken.ase", &kuRenderModelStatic::LoadASE, 0},
	    {"models/none.lwo", &kuRenderModelStatic::LoadLWO, 0},
	    {"models/none.ma", &kuRenderModelStatic::LoadMA, 0},
	};
	for (const loaderCase_t& c : cases) {
		SCOPED_TRACE(c.file);
		kuRenderModelStatic m;
		m.InitEmpty(c.file);
		EXPECT_FALSE((m.*c.load)(c.file));
		// The loader reports the failure and leaves the model empty; putting the default cube in
		// its place is up to the caller.
		EXPECT_FALSE(m.IsDefaultModel());
		EXPECT_EQ(m.NumSurfaces(), 0);
	}
}

}  // namespace
