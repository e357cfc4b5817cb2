// The md3 model on files from tools/models/make_md3.py: frame 0 as an independent reader (assimp) sees it,
// interpolation between the frames the shader parameters choose, wild frame numbers, the checks of a damaged
// file, the vertex and triangle limits, and running out of memory while reading.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// Writes md3 files with a Python script, loads them by their relative name and checks the static
// models that an entity's shader parameters select from them. Make returns the host path for
// outside tools, while the engine finds the same file below its base directory. Entity sets the
// frames and the blend, and InstantiateDynamicModel builds the instance, which the test owns
// unless it passes it back for the next call. Messages pile up in the shared testCommon, so a test
// clears it before the load whose warnings it counts. Output returns what a command prints, or an
// empty string when it cannot be started.
std::string Output(const std::string& command) {
	FILE* p = popen(command.c_str(), "r");
	if (p == nullptr) {
		return "";
	}
	std::string out;
	char buf[512];
	for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) {
		out.append(buf, n);
	}
	pclose(p);
	return out;
}

renderEntity_s Entity(float frame, float oldFrame, float backLerp) {
	renderEntity_s ent;
	// Zeroes the members not set below, pointers included, so the entity has no skin and no
	// joints.
	memset(&ent, 0, sizeof(ent));
	ent.axis = mat3_identity;
	ent.materialParms[8] = frame;
	ent.materialParms[9] = oldFrame;
	// The share of the old frame: 0 shows the new frame alone, 1 the old one alone.
	ent.materialParms[10] = backLerp;
	return ent;
}

class ModelMD3Test : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// The material is written before Start, and the instance's shader name is checked against
		// it later.
		Put("materials/test.mtr", "textures/test/lit { diffusemap _white }\n");
		Start();
	}
	std::string Make(const std::string& rel, const std::string& args) {
		const std::string path = root + "/B/base/" + rel;
		// `args` stays unquoted, so the shell splits it into separate options; the path is quoted.
		EXPECT_EQ(system(("/usr/bin/python3 tools/models/make_md3.py '" + path + "' " + args).c_str()), 0) << args;
		return path;
	}
	// Compares the whole text, not a part of it.
	bool Warned(const std::string& text) const {
		for (const std::string& w : testCommon.warnings) {
			if (w == text) {
				return true;
			}
		}
		return false;
	}
};

TEST_F(ModelMD3Test, FrameZeroIsWhatAnIndependentReaderSees) {
	const std::string path = Make("models/box.md3", "--frames 2 --surfaces 2");
	kuRenderModelMD3 m;
	m.InitFromFile("models/box.md3");
	ASSERT_FALSE(m.IsDefaultModel()) << testCommon.warnings.size();
	renderEntity_s ent = Entity(0, 0, 0);
	kuRenderModel* inst = m.InstantiateDynamicModel(&ent, nullptr, nullptr);
	ASSERT_EQ(inst->NumSurfaces(), 2);
	int triangles = 0;
	for (int i = 0; i < inst->NumSurfaces(); i++) {
		triangles += inst->Surface(i)->geometry->numIndexes / 3;
		EXPECT_STREQ(inst->Surface(i)->shader->GetName(), "textures/test/lit");
	}
	const std::string info = Output("assimp info '" + path + "' 2>/dev/null");
	// Without the tool its output lacks this label. The surface and material checks above have run
	// by then; the comparisons with the tool need its output.
	if (info.find("Minimum point") == std::string::npos) {
		GTEST_SKIP() << "assimp-utils is not installed (setup.sh installs it)";
	}
	char line[128];
	const kuBounds b = inst->Bounds();
	// Rebuilds the tool's own output line, spacing and six decimals included, because it is
	// searched for as text.
	snprintf(line, sizeof(line), "Minimum point      (%f %f %f)", b[0][0], b[0][1], b[0][2]);
	EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
	snprintf(line, sizeof(line), "Maximum point      (%f %f %f)", b[1][0], b[1][1], b[1][2]);
	EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
	EXPECT_NE(info.find("/ " + std::to_string(triangles) + " | triangle]"), std::string::npos) << info;
	delete inst;
	EXPECT_EQ(m.Bounds(&ent)[1], kuVec3(48, 8, 8)) << "frame 0's box";
	// Without an entity there is no frame to choose, and the answer is a fixed box.
	EXPECT_EQ(m.Bounds(nullptr)[1], kuVec3(10, 10, 10));
	EXPECT_EQ(m.md3Surfaces[0].name, kuStr("box0")) << "the _1 ending cut";
}

TEST_F(ModelMD3Test, InstancesInterpolateTheFramesTheShaderParametersChoose) {
	Make("models/three.md3", "--frames 3");
	kuRenderModelMD3 m;
	m.InitFromFile("models/three.md3");
	ASSERT_FALSE(m.IsDefaultModel());
	const struct {
		float frame, oldFrame, backLerp;
		// Frames are cut to whole numbers and held to 0 to 2: 2.9 means frame 2 with z 8, 1.2
		// frame 1 with z 0, -5 and NAN frame 0, 1e30 frame 2. The blend lies between: frame 1 over
		// frame 0 at 0.5 gives (0 + -8) / 2 = -4.
		float z;  // of the box's lowest corner, -8 in frame 0, 8 units up per frame
	} cases[] = {
	    {1, 0, 0, 0},      {1, 0, 1, -8},      {1, 0, 0.5f, -4},  {2.9f, 1.2f, 0, 8}, {2.9f, 1.2f, 1, 0},
	    {NAN, NAN, 0, -8}, {-5, 1e30f, 0, -8}, {1e30f, -1, 0, 8}, {1e9f, 0, 1, -8},   {2, 2, 0.25f, 8},
	};
	kuRenderModel* previous = nullptr;
	for (const auto& c : cases) {
		renderEntity_s ent = Entity(c.frame, c.oldFrame, c.backLerp);
		// Passing the last instance back hands it over: the call may fill it again or replace it,
		// so the test deletes just the one it got last.
		kuRenderModel* inst = m.InstantiateDynamicModel(&ent, nullptr, previous);
		ASSERT_NE(inst, nullptr);
		const srfTriangles_t* tri = inst->Surface(0)->geometry;
		EXPECT_FLOAT_EQ(tri->verts[0].xyz.z, c.z) << c.frame << " " << c.oldFrame << " " << c.backLerp;
		EXPECT_EQ(tri->numVerts, 8);
		EXPECT_EQ(tri->numIndexes, 36);
		previous = inst;
	}
	delete previous;
	EXPECT_EQ(m.IsDynamicModel(), DM_CACHED);
	EXPECT_FALSE(m.SupportsBinaryModel());
}

TEST_F(ModelMD3Test, DamagedFilesWarnAndGiveTheDefaultCube) {
	const char* kinds[] = {"end-past-file",
	                       "frames-past-end",
	                       "negative-surfaces",
	                       "surfaces-past-end",
	                       "surface-offset-past-end",
	                       "triangle-index-past-verts",
	                       "negative-triangle-index",
	                       "st-offset-past-surface",
	                       "vertex-frames-short",
	                       "negative-shaders",
	                       "truncated"};
	for (const char* kind : kinds) {
		Make("models/bad.md3", std::string("--corrupt ") + kind);
		testCommon.Clear();
		kuRenderModelMD3 m;
		m.InitFromFile("models/bad.md3");
		EXPECT_TRUE(m.IsDefaultModel()) << kind;
		ASSERT_EQ(testCommon.warnings.size(), 1u) << kind;
		// Position 0 means that the warning starts with this text; the reason in the brackets
		// differs by kind.
		EXPECT_EQ(testCommon.warnings[0].find("InitFromFile: models/bad.md3 is damaged ("), 0u)
		    << kind << ": " << testCommon.warnings[0];
		renderEntity_s ent = Entity(0, 0, 0);
		kuRenderModel* inst = m.InstantiateDynamicModel(&ent, nullptr, nullptr);
		// Four vertices for each of the cube's six sides. A damaged file still gives an instance
		// that can be drawn.
		EXPECT_EQ(inst->Surface(0)->geometry->numVerts, 24) << kind << ": the cube";
		delete inst;
	}
	// One below and one above the accepted version 15, so that neither an older nor a newer file
	// passes.
	for (int version : {14, 16}) {
		Make("models/old.md3", "--version " + std::to_string(version));
		testCommon.Clear();
		kuRenderModelMD3 m;
		m.InitFromFile("models/old.md3");
		EXPECT_TRUE(m.IsDefaultModel());
		EXPECT_TRUE(
		    Warned("InitFromFile: models/old.md3 has wrong version (" + std::to_string(version) + " should be 15)"));
	}
	testCommon.Clear();
	kuRenderModelMD3 missing;
	missing.InitFromFile("models/none.md3");
	EXPECT_TRUE(missing.IsDefaultModel());
	EXPECT_TRUE(testCommon.warnings.empty()) << "a missing file says nothing";
	renderEntity_s ent = Entity(0, 0, 0);
	EXPECT_EQ(missing.Bounds(&ent)[0], kuVec3(-10, -10, -10));
}

TEST_F(ModelMD3Test, SurfacesUpToTheLimitsLoadAndPastThemFailTheLoad) {
	// The box has 8 vertices of its own: 8 + 992 = 1000 is the limit itself, and 993 extra make
	// 1001.
	Make("models/full.md3", "--verts-extra 992");
	kuRenderModelMD3 full;
	full.InitFromFile("models/full.md3");
	EXPECT_FALSE(full.IsDefaultModel());
	EXPECT_EQ(full.md3Surfaces[0].numVerts, 1000);
	Make("models/over.md3", "--verts-extra 993");
	testCommon.Clear();
	kuRenderModelMD3 over;
	// Too many vertices raise an error; they do not end in the default cube as a damaged file
	// does.
	EXPECT_THROW(over.InitFromFile("models/over.md3"), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0], "InitFromFile: models/over.md3 has more than 1000 verts on a surface (1001)");
	// The throw must not leave the file's data attached to the model.
	EXPECT_EQ(over.image, nullptr);
}

TEST_F(ModelMD3Test, TheManagerMakesMd3ModelsAndTheReaderSurvivesRunningOutOfMemory) {
	Make("models/box.md3", "--frames 2 --surfaces 2");
	renderModelManager->Init();
	// The file on disk is box.md3: the lookup has to work in another letter case.
	kuRenderModel* m = renderModelManager->FindModel("models/BOX.md3");
	EXPECT_NE(dynamic_cast<kuRenderModelMD3*>(m), nullptr);
	EXPECT_FALSE(m->IsDefaultModel());
	// CheckModel answers null for a missing file instead of giving a default model.
	EXPECT_EQ(renderModelManager->CheckModel("models/none.md3"), nullptr);
	renderModelManager->Shutdown();
	const int runs = kuTestSweepAllocationFailures([&]() {
		kuRenderModelMD3 md3;
		md3.InitFromFile("models/box.md3");
		// A load that ran out of memory may end in the default model. The callback then answers
		// false and leaves the instance out.
		if (md3.IsDefaultModel()) {
			return false;
		}
		renderEntity_s ent = Entity(1, 0, 0.5f);
		kuRenderModel* inst = md3.InstantiateDynamicModel(&ent, nullptr, nullptr);
		EXPECT_EQ(inst->NumSurfaces(), 2);
		delete inst;
		return true;
	});
	// Guards against a sweep that ends after a few runs and so tests next to nothing.
	EXPECT_GT(runs, 5);
}

}  // namespace
