// Materials: the renderer's built-in materials from the game folder, implicit
// materials made from an image of the same name, and what stages, blends,
// colours and the finished coverage and sort come to.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/images/Image.h"
#include "renderer/images/tests/ImageTestHelpers.h"
#include "renderer/materials/Material.h"

namespace {

std::string ReadSource(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

class MaterialTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/engine.mtr", ReadSource("base/materials/engine.mtr"));
		const bytes_t red = MakeTGA(4, 2, Fill(8, {255, 0, 0, 255}));
		Put("textures/red.tga", std::string(red.begin(), red.end()));
		globalImages->Init();
	}
	void TearDown() override {
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	const kuMaterial* Parse(const std::string& body) {
		Put("materials/test.mtr", "test/m " + body + "\n");
		Start();
		testCommon.Clear();
		return declManager->FindMaterial("test/m", false);
	}
};

TEST_F(MaterialTest, BuiltInMaterialsAreDefinedInTheGameFolder) {
	Start();
	// "_white" in a stage is the white picture file of the game folder
	struct builtIn_t {
		const char* name;
		const char* image;
	} cases[] = {
	    {"_default", "_default"},
	    {"_white", "guis/assets/white"},
	    {"lights/defaultPointLight", "guis/assets/white"},
	    {"lights/defaultProjectedLight", "guis/assets/white"},
	    {"textures/bigchars", "textures/bigchars"},
	};
	for (const builtIn_t& c : cases) {
		SCOPED_TRACE(c.name);
		const kuMaterial* m = declManager->FindMaterial(c.name, false);
		ASSERT_NE(m, nullptr);
		EXPECT_FALSE(m->IsImplicit());
		ASSERT_EQ(m->GetNumStages(), 1);
		EXPECT_STREQ(m->ImageName(), c.image);
	}
	EXPECT_EQ(declManager->FindMaterial("_default", false)->GetStage(0)->texture.image, globalImages->defaultImage);
	EXPECT_EQ(declManager->FindMaterial("textures/none", false), nullptr);
}

TEST_F(MaterialTest, AnImageMakesAnImplicitMaterial) {
	Start();
	const kuMaterial* m = declManager->FindMaterial("textures/red", true);
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->IsImplicit());
	ASSERT_EQ(m->GetNumStages(), 1);
	const shaderStage_t* stage = m->GetStage(0);
	EXPECT_EQ(stage->stateBits & 0x3F, 44u) << "alpha blended";
	EXPECT_EQ(stage->texture.image->GetRepeat(), TR_CLAMP);
	EXPECT_STREQ(m->ImageName(), "textures/red");
	EXPECT_EQ(m->GetImageWidth(), 4);
	EXPECT_EQ(m->GetImageHeight(), 2);
	EXPECT_EQ(m->GetCoverage(), COVERAGE_TRANSLUCENT);
	EXPECT_EQ(m->GetSort(), SORT_MEDIUM);
	// coloured by the first four shader parameters
	ASSERT_EQ(m->ConstantRegisters(), nullptr);
	std::vector<float> regs(m->GetNumRegisters());
	const float parms[12] = {0.25f, 0.5f, 0.75f, 1.0f};
	const float globals[8] = {};
	m->EvaluateRegisters(regs.data(), parms, globals, 3.0f, nullptr);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(regs[stage->colorRegisters[i]], parms[i]);
	}
	EXPECT_EQ(regs[EXP_REG_TIME], 3.0f);
}

TEST_F(MaterialTest, StagesBlendsAndTheFinishedMaterial) {
	struct stageCase_t {
		const char* body;
		uint64_t stateBits;  // of the first stage
		coverageKind_t coverage;
		float sort;
	} cases[] = {
	    {"{ { map textures/red } }", 0, COVERAGE_OPAQUE, SORT_OPAQUE},
	    {"{ { blend blend map textures/red } }", 44 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend add map textures/red } }", 8 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend filter map textures/red } }", 2 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend none map textures/red } }", 9 | 0x40, COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { blend GL_DST_ALPHA, GL_ONE_MINUS_SRC_COLOR map textures/red } }", 6 | (3 << 3) | 0x40,
	     COVERAGE_TRANSLUCENT, SORT_MEDIUM},
	    {"{ { map textures/red alphaTest 0.5 } }", 0, COVERAGE_ALPHA_TESTED, SORT_OPAQUE},
	    {"{ sort decal { map textures/red maskColor } }", 0x380, COVERAGE_OPAQUE, SORT_DECAL},
	    {"{ sort 7.5 translucent { map textures/red } }", 0x40, COVERAGE_TRANSLUCENT, 7.5f},
	};
	for (const stageCase_t& c : cases) {
		SCOPED_TRACE(c.body);
		const kuMaterial* m = Parse(c.body);
		ASSERT_NE(m, nullptr);
		ASSERT_EQ(m->GetNumStages(), 1);
		EXPECT_EQ(m->GetStage(0)->stateBits, c.stateBits);
		EXPECT_EQ(m->GetCoverage(), c.coverage);
		EXPECT_EQ(m->GetSort(), c.sort);
		EXPECT_EQ(m->GetFlags() & MATFLAG_DEFAULTED, 0);
		declManager->Shutdown();
		started = false;
	}
}

TEST_F(MaterialTest, ColoursAndGlobalKeywords) {
	const kuMaterial* m = Parse(
	    "{ twoSided polygonOffset 2 { map textures/red color 0.5, 0.25, 1, 0.5 vertexColor nearest } "
	    "{ blend add map _white rgb parm4 } guisurf entity2 }");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->GetNumStages(), 2);
	EXPECT_EQ(m->GetCull(), CULL_TWO_SIDED);
	EXPECT_NE(m->GetFlags() & MATFLAG_POLYGON_OFFSET, 0);
	EXPECT_EQ(m->GetPolygonOffset(), 2);
	EXPECT_EQ(m->GetEntityGui(), 2);
	EXPECT_TRUE(m->IsDrawn());
	const shaderStage_t* first = m->GetStage(0);
	EXPECT_EQ(first->vertexColor, VERTEX_COLOR_MODULATE);
	EXPECT_EQ(first->texture.image->GetFilter(), TF_NEAREST);
	std::vector<float> regs(m->GetNumRegisters());
	float parms[12] = {};
	parms[4] = 0.125f;
	const float globals[8] = {};
	m->EvaluateRegisters(regs.data(), parms, globals, 0, nullptr);
	const float expected[4] = {0.5f, 0.25f, 1, 0.5f};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(regs[first->colorRegisters[i]], expected[i]);
	}
	const shaderStage_t* second = m->GetStage(1);
	EXPECT_STREQ(second->texture.image->GetName(), "guis/assets/white");
	EXPECT_EQ(regs[second->colorRegisters[0]], 0.125f);
	EXPECT_EQ(regs[second->colorRegisters[3]], 1.0f);
}

TEST_F(MaterialTest, AMaterialThatCannotBeParsedIsDefaulted) {
	const kuMaterial* m = Parse("{ { blend GL_ONE GL_ONE map textures/red } }");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->GetNumStages(), 1);
	EXPECT_EQ(m->GetStage(0)->texture.image, globalImages->defaultImage) << "the default definition";
	EXPECT_NE(m->GetFlags() & MATFLAG_DEFAULTED, 0);
}

TEST_F(MaterialTest, ContentKeywordsReplaceTheDefaultSolid) {
	struct case_t {
		const char* body;
		int contents;
		int surface;
	} cases[] = {
	    {"{ }", CONTENTS_SOLID, 0},
	    {"{ nonsolid }", 0, 0},
	    {"{ playerclip monsterclip }", CONTENTS_PLAYERCLIP | CONTENTS_MONSTERCLIP, 0},
	    {"{ water collision }", CONTENTS_WATER, SURF_COLLISION},
	    {"{ areaportal }", CONTENTS_AREAPORTAL, 0},
	    {"{ solid qer_nocarve { map textures/red } }", CONTENTS_SOLID | CONTENTS_NOCSG, 0},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.body);
		if (started) {
			declManager->Shutdown();
			started = false;
		}
		const kuMaterial* m = Parse(c.body);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->GetContentFlags(), c.contents);
		EXPECT_EQ(m->GetSurfaceFlags(), c.surface);
	}
}

}  // namespace
