// Materials drawn through the 2D path on a real context: their blends, their
// evaluated colour registers and their stage conditions give the pixels the
// text asks for.

#include <gtest/gtest.h>

#include <vector>

#include "renderer/RenderProgs.h"
#include "renderer/images/tests/ImageTestHelpers.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"

namespace {

void DrawFrame() {
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

// Window pixel of virtual coordinates (640 x 480 over the 320 x 240 window, y down).
rgb_t VirtualPixel(float x, float y) {
	return ReadPixel((int)(x / 2), 239 - (int)(y / 2));
}

class MaterialDrawTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/draw.mtr"),
		              "draw/half { { blend blend map _white rgb 0.5 * 2 - 0.5 alpha 0.5 } }\n"
		              "draw/add { { blend add map _white red 0 green 0 blue 1 } }\n"
		              "draw/filter { { blend filter map _white rgb 0.25 + 0.25 } }\n"
		              "draw/skipped { { blend add map _white if 1 > 2 } { blend add map _white red 0 blue 0 } }\n"
		              "draw/table { { blend add map _white rgb sinTable[0.25] green 0 blue 0 } }\n"
		              "draw/left { { map textures/split nearest clamp scale 0.5, 1 } }\n"
		              "draw/right { { map textures/split nearest clamp translate 0.5, 0 scale 0.5, 1 } }\n"
		              "draw/moving { { map textures/split nearest scroll parm4 * 0.5, 0 scale 0.5, 1 } }\n"
		              "draw/cutout { { map textures/fade nearest clamp alphaTest 0.5 } }\n"
		              "draw/uncut { { map textures/fade nearest clamp } }\n"
		              // each vertex parameter and map ends its line
		              "prog/builtin { {\n program texture_color.vfp\n vertexParm 0 1\n vertexParm 2 parm4, 2\n"
		              " vertexParm2 1 3, 4, 5, 6\n fragmentMap 0 nearest textures/split\n"
		              " fragmentMap 3 clamp _white\n} }\n"
		              "prog/pair { {\n vertexProgram texture_color\n fragmentProgram texture\n"
		              " vertexParm 1 parm4 + 1, 0.5, 0.25\n map _white\n} }\n"
		              "prog/none { { program\n map _white } }\n");
		// 8 x 8 green, a quarter opaque on the left half and opaque on the right
		bytes_t fade;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				const bytes_t texel = Fill(1, bytes_t{0, 255, 0, (uint8_t)(x < 4 ? 64 : 255)});
				fade.insert(fade.end(), texel.begin(), texel.end());
			}
		}
		const bytes_t fadeTGA = MakeTGA(8, 8, fade);
		WriteTextFile(BasePath("textures/fade.tga"), std::string(fadeTGA.begin(), fadeTGA.end()));
		// 8 x 8, red on the left half and blue on the right: whole blocks, so compression keeps both
		bytes_t texels;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				const bytes_t texel = Fill(1, x < 4 ? bytes_t{255, 0, 0, 255} : bytes_t{0, 0, 255, 255});
				texels.insert(texels.end(), texel.begin(), texel.end());
			}
		}
		const bytes_t tga = MakeTGA(8, 8, texels);
		WriteTextFile(BasePath("textures/split.tga"), std::string(tga.begin(), tga.end()));
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_clear.SetString("2");
		r_useVirtualScreenResolution.SetBool(true);
	}
};

TEST_F(MaterialDrawTest, BlendsColoursAndConditionsReachThePixels) {
	struct case_t {
		const char* material;
		rgb_t expected;  // over a red square
	} cases[] = {
	    {"draw/half", {191, 64, 64}},  // 0.5 white over red at alpha 0.5
	    {"draw/add", {255, 0, 255}},
	    {"draw/filter", {128, 0, 0}},
	    {"draw/skipped", {255, 255, 0}},  // only the second stage adds: green
	    {"draw/table", {255, 0, 0}},
	    // texture matrices: the scale halves the picture, the translation then moves to its other half
	    {"draw/left", {255, 0, 0}},
	    {"draw/right", {0, 0, 255}},
	    {"draw/moving", {0, 0, 255}},  // parm4 is 1 in 2D: half a picture further
	};
	const kuMaterial* white = declManager->FindMaterial("_white");
	float x = 0;
	for (const case_t& c : cases) {
		const kuMaterial* m = declManager->FindMaterial(c.material, false);
		ASSERT_NE(m, nullptr) << c.material;
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << c.material << testCommon.prints;
		renderSystem->SetColor(kuVec4(1, 0, 0, 1));
		renderSystem->DrawStretchPic(x, 0, 60, 60, 0, 0, 1, 1, white);
		renderSystem->SetColor(kuVec4(1, 1, 1, 1));
		renderSystem->DrawStretchPic(x, 0, 60, 60, 0, 0, 1, 1, m);
		x += 80;
	}
	DrawFrame();
	x = 0;
	for (const case_t& c : cases) {
		const rgb_t p = VirtualPixel(x + 15, 30);  // a quarter across: left of the picture's middle
		EXPECT_TRUE(Near(p, c.expected.r, c.expected.g, c.expected.b, 4))
		    << c.material << ": " << p.r << " " << p.g << " " << p.b;
		x += 80;
	}
}

TEST_F(MaterialDrawTest, AlphaTestsAndImplicitMaterialsReachThePixels) {
	struct case_t {
		const char* material;
		kuVec4 color;
		float at;        // fraction across the picture
		rgb_t expected;  // over a red square
	} cases[] = {
	    // texels under the threshold leave the square as it was; an untested stage draws them
	    {"draw/cutout", {1, 1, 1, 1}, 0.25f, {255, 0, 0}},
	    {"draw/cutout", {1, 1, 1, 1}, 0.75f, {0, 255, 0}},
	    {"draw/uncut", {1, 1, 1, 1}, 0.25f, {0, 255, 0}},
	    // an image without a declaration: one blended stage coloured by the drawing colour
	    {"textures/split", {1, 1, 1, 0.5f}, 0.75f, {128, 0, 128}},
	    {"guis/assets/white", {0, 1, 0, 0.5f}, 0.5f, {128, 128, 0}},
	    {"guis/assets/white", {0, 0, 1, 1}, 0.5f, {0, 0, 255}},
	};
	const kuMaterial* white = declManager->FindMaterial("_white");
	float x = 0;
	for (const case_t& c : cases) {
		const kuMaterial* m = declManager->FindMaterial(c.material, true);
		ASSERT_NE(m, nullptr) << c.material;
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << c.material << testCommon.prints;
		renderSystem->SetColor(kuVec4(1, 0, 0, 1));
		renderSystem->DrawStretchPic(x, 0, 60, 60, 0, 0, 1, 1, white);
		renderSystem->SetColor(c.color);
		renderSystem->DrawStretchPic(x, 0, 60, 60, 0, 0, 1, 1, m);
		x += 80;
	}
	EXPECT_TRUE(declManager->FindMaterial("textures/split", false)->IsImplicit());
	DrawFrame();
	x = 0;
	for (const case_t& c : cases) {
		const rgb_t p = VirtualPixel(x + 60 * c.at, 30);
		EXPECT_TRUE(Near(p, c.expected.r, c.expected.g, c.expected.b, 4))
		    << c.material << " at " << c.at << ": " << p.r << " " << p.g << " " << p.b;
		x += 80;
	}
}

TEST_F(MaterialDrawTest, ProgramStagesKeepTheirProgramsParametersAndMaps) {
	const auto evaluate = [](const kuMaterial* m, float parm4) {
		std::vector<float> regs(m->GetNumRegisters());
		const float parms[MAX_ENTITY_SHADER_PARMS] = {1, 1, 1, 1, parm4};
		const float globals[MAX_GLOBAL_SHADER_PARMS] = {};
		m->EvaluateRegisters(regs.data(), parms, globals, 0.0f, nullptr);
		return regs;
	};
	const auto parm = [](const std::vector<float>& regs, const newShaderStage_t* p, int k) {
		return kuVec4(regs[p->vertexParms[k][0]], regs[p->vertexParms[k][1]], regs[p->vertexParms[k][2]],
		              regs[p->vertexParms[k][3]]);
	};

	const kuMaterial* m = declManager->FindMaterial("prog/builtin", false);
	ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	ASSERT_EQ(m->GetNumStages(), 1);
	const newShaderStage_t* p = m->GetStage(0)->programStage;
	ASSERT_NE(p, nullptr);
	// the built-in's own name: the stage shares its shaders and its linked program
	const int builtin = renderProgManager.BuiltinSlot(BUILTIN_TEXTURE_VERTEXCOLOR);
	EXPECT_EQ(p->vertexProgram, builtin);
	EXPECT_EQ(p->fragmentProgram, builtin);
	EXPECT_EQ(p->glslProgram, builtin);
	// one value fills all four, two leave (0, 1) after them, vertexParm2 takes all four as given
	ASSERT_EQ(p->numVertexParms, 3);
	const std::vector<float> regs = evaluate(m, 7.0f);
	EXPECT_EQ(parm(regs, p, 0), kuVec4(1, 1, 1, 1));
	EXPECT_EQ(parm(regs, p, 1), kuVec4(3, 4, 5, 6));
	EXPECT_EQ(parm(regs, p, 2), kuVec4(7, 2, 0, 1));
	ASSERT_EQ(p->numFragmentMaps, 4);
	ASSERT_NE(p->fragmentMaps[0], nullptr);
	EXPECT_STREQ(p->fragmentMaps[0]->GetName(), "textures/split");
	EXPECT_EQ(p->fragmentMaps[0]->GetFilter(), TF_NEAREST);
	EXPECT_EQ(p->fragmentMaps[1], nullptr);
	EXPECT_EQ(p->fragmentMaps[2], nullptr);
	ASSERT_NE(p->fragmentMaps[3], nullptr);
	EXPECT_EQ(p->fragmentMaps[3]->GetRepeat(), TR_CLAMP);
	EXPECT_EQ(m->GetStage(0)->texture.image, nullptr) << "a program stage needs no image of its own";

	// a pair named apart gets a program of its own, linked on the context
	const kuMaterial* pair = declManager->FindMaterial("prog/pair", false);
	ASSERT_FALSE(pair->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	const newShaderStage_t* q = pair->GetStage(0)->programStage;
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(q->vertexProgram, renderProgManager.FindVertexShader("texture_color"));
	EXPECT_EQ(q->fragmentProgram, renderProgManager.FindFragmentShader("texture"));
	ASSERT_GE(q->glslProgram, 0);
	ASSERT_LT(q->glslProgram, renderProgManager.NumPrograms());
	const glslProgramRecord_t& linked = renderProgManager.Program(q->glslProgram);
	EXPECT_EQ(linked.vertexShaderIndex, q->vertexProgram);
	EXPECT_EQ(linked.fragmentShaderIndex, q->fragmentProgram);
	EXPECT_NE(linked.progId, 0xFFFFFFFFu) << testCommon.prints;
	EXPECT_EQ(q->numVertexParms, 2);
	EXPECT_EQ(parm(evaluate(pair, 2.0f), q, 1), kuVec4(3, 0.5f, 0.25f, 1));

	// "program" with no name on its line makes no program stage
	const kuMaterial* none = declManager->FindMaterial("prog/none", false);
	ASSERT_FALSE(none->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	EXPECT_EQ(none->GetStage(0)->programStage, nullptr);
}

}  // namespace
