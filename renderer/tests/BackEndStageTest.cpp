// Light-independent material stages drawn by the back end from a view the
// test builds: program stages, texgens, texture matrices, videos, stereo eyes
// and the GUI stereo shift, checked by pixels and by the programs bound.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kulib/geometry/DrawVert.h"
#include "renderer/BackEnd.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/images/Cinematic.h"
#include "renderer/images/tests/ImageTestHelpers.h"
#include "renderer/images/tests/RoqWriter.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"

namespace {

// ---- programs bound, by built-in name ----

std::vector<std::string> programs;
decltype(qglUseProgram) realUseProgram = nullptr;

std::string ProgramName(GLuint id) {
	struct {
		int builtin;
		const char* name;
	} names[] = {{BUILTIN_GUI, "gui"},
	             {BUILTIN_TEXTURE_VERTEXCOLOR, "texture_color"},
	             {BUILTIN_TEXTURE_TEXGEN_VERTEXCOLOR, "texture_color_texgen"},
	             {BUILTIN_ENVIRONMENT, "environment"},
	             {BUILTIN_BUMPY_ENVIRONMENT, "bumpyEnvironment"},
	             {BUILTIN_DEPTH, "depth"},
	             {BUILTIN_SKYBOX, "skybox"},
	             {BUILTIN_WOBBLESKY, "wobblesky"},
	             {BUILTIN_CINE, "cine"}};
	for (const auto& n : names) {
		const int slot = renderProgManager.BuiltinSlot(n.builtin);
		if (slot >= 0 && renderProgManager.Program(slot).progId == id) {
			return n.name;
		}
	}
	return id == 0 ? "none" : "other";
}

void APIENTRY RecordUseProgram(GLuint id) {
	if (id != 0) {
		programs.push_back(ProgramName(id));
	}
	realUseProgram(id);
}

// 8 x 8, red on the left half and blue on the right.
std::string SplitTGA() {
	bytes_t texels;
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			const bytes_t texel = Fill(1, x < 4 ? bytes_t{255, 0, 0, 255} : bytes_t{0, 0, 255, 255});
			texels.insert(texels.end(), texel.begin(), texel.end());
		}
	}
	const bytes_t tga = MakeTGA(8, 8, texels);
	return std::string(tga.begin(), tga.end());
}

const char* const userVertexProgram =
    "uniform float4 rpMVPmatrixX : register( c21 );\n"
    "uniform float4 rpMVPmatrixY : register( c22 );\n"
    "uniform float4 rpMVPmatrixZ : register( c23 );\n"
    "uniform float4 rpMVPmatrixW : register( c24 );\n"
    "uniform float4 rpUser0 : register( c128 );\n"
    "struct VS_IN {\n"
    "	float4 position : POSITION;\n"
    "	float2 texcoord : TEXCOORD0;\n"
    "	float4 normal : NORMAL;\n"
    "	float4 tangent : TANGENT;\n"
    "	float4 color : COLOR0;\n"
    "	float4 color2 : COLOR1;\n"
    "};\n"
    "struct VS_OUT {\n"
    "	float4 position : POSITION;\n"
    "	float4 texcoord0 : TEXCOORD0;\n"
    "	float4 color : COLOR0;\n"
    "};\n"
    "void main( VS_IN vertex, out VS_OUT result ) {\n"
    "	result.position.x = dot( vertex.position, rpMVPmatrixX );\n"
    "	result.position.y = dot( vertex.position, rpMVPmatrixY );\n"
    "	result.position.z = dot( vertex.position, rpMVPmatrixZ );\n"
    "	result.position.w = dot( vertex.position, rpMVPmatrixW );\n"
    "	result.texcoord0 = float4( vertex.texcoord.xy, 0.0, 1.0 );\n"
    "	result.color = rpUser0;\n"
    "}\n";

const char* const userFragmentProgram =
    "uniform sampler2D samp0 : register( s0 );\n"
    "struct PS_IN {\n"
    "	float4 texcoord0 : TEXCOORD0;\n"
    "	float4 color : COLOR0;\n"
    "};\n"
    "struct PS_OUT {\n"
    "	float4 color : COLOR;\n"
    "};\n"
    "void main( PS_IN fragment, out PS_OUT result ) {\n"
    "	result.color = tex2D( samp0, fragment.texcoord0.xy ) * fragment.color;\n"
    "}\n";

// Pixel columns at clip x -0.75, -0.25, 0.25 and 0.75, across the middle row.
const int columns[4] = {40, 120, 200, 280};

class BackEndStageTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("textures/stagesplit.tga"), SplitTGA());
		// a red frame, then a white one (the code book's cells 3 and 2), then the white one moved in place
		const int cells[4][3] = {{0, 128, 128}, {128, 128, 128}, {255, 128, 128}, {76, 84, 255}};
		roqWriter_t clip;
		clip.Info(16, 16).CodeBook(cells);
		clip.Frame(Word({2, 2, 2, 2}) + Bytes({3, 3, 3, 3})).Frame(Word({2, 2, 2, 2}) + Bytes({2, 2, 2, 2}));
		clip.Frame(Word({1, 1, 1, 1}) + Bytes({0x88, 0x88, 0x88, 0x88}));
		WriteTextFile(BasePath("video/stageclip.roq"), clip.bytes);
		WriteTextFile(BasePath("renderprogs/stagetest_user.vertex"), userVertexProgram);
		WriteTextFile(BasePath("renderprogs/stagetest_user.pixel"), userFragmentProgram);
		WriteTextFile(BasePath("materials/stagetest.mtr"),
		              "stage/explicit { { map textures/stagesplit nearest } }\n"
		              "stage/moved { { map textures/stagesplit nearest translate 0.5, 0 } }\n"
		              "stage/screen { { map textures/stagesplit nearest screen } }\n"
		              // a vertex parameter's line ends where its expressions end
		              "stage/program { {\n program stagetest_user\n vertexParm 0 parm4, 1, 0.5\n"
		              " fragmentMap 0 nearest textures/stagesplit\n} }\n"
		              "stage/reflect { { map _white texgen reflect } }\n"
		              "stage/bumpyReflect { { blend bumpmap map _flat } { map _white texgen reflect } }\n"
		              "stage/skybox { { map _white texgen skybox } }\n"
		              "stage/wobble { { map _white texgen wobbleSky parm4 0 0 } }\n"
		              "stage/video { translucent { blend filter videomap stagetest.roq } }\n"
		              "stage/white { { map _white } }\n"
		              "stage/playing { { videomap stageclip } }\n"
		              "stage/left { stereoEye left { map _white } }\n"
		              "stage/suppressed { suppressInSubview { map _white } }\n"
		              "stage/sky { portalSky { map _white } }\n"
		              "stage/lit { { blend diffusemap map _white } }\n");
	}

	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		BuildView();
	}

	void TearDown() override {
		if (realUseProgram != nullptr) {
			qglUseProgram = realUseProgram;
			realUseProgram = nullptr;
		}
		r_skipNewAmbient.SetBool(false);
		stereoRender_swapEyes.SetBool(false);
		RenderTest::TearDown();
	}

	// A quad over x, y -100..100 and an orthographic camera that shows exactly it: the window's pixel
	// columns are texture coordinate s and clip x at once.
	void BuildView() {
		kuDrawVert verts[4];
		memset(verts, 0, sizeof(verts));
		const float corners[4][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
		for (int i = 0; i < 4; i++) {
			verts[i].xyz = kuVec3(corners[i][0], corners[i][1], 0.0f);
			verts[i].SetNormal(0, 0, 1);
			verts[i].SetTangent(1, 0, 0);
			verts[i].SetTexCoord(corners[i][0] > 0 ? 1.0f : 0.0f, corners[i][1] > 0 ? 1.0f : 0.0f);
			memset(verts[i].color, 255, 4);
		}
		const uint16_t indexes[6] = {0, 2, 1, 0, 3, 2};

		memset(&world, 0, sizeof(world));
		world.modelMatrix[0] = world.modelMatrix[5] = world.modelMatrix[10] = world.modelMatrix[15] = 1.0f;
		memcpy(world.modelToEyeMatrix, world.modelMatrix, sizeof(world.modelMatrix));
		world.modelToClip = kuRenderMatrix(0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

		memset(&surf, 0, sizeof(surf));
		surf.indexCount = 6;
		surf.vertexHandle = vertexCache.AllocStaticVertex(verts, sizeof(verts));
		surf.indexHandle = vertexCache.AllocStaticIndex(indexes, sizeof(indexes));
		surf.entitySpace = &world;
		surf.scissor = FullScissor();

		memset(&view, 0, sizeof(view));
		view.projMatrix[0] = view.projMatrix[5] = 0.01f;
		view.projMatrix[15] = 1.0f;
		view.worldSpaceEntity = world;
		view.viewportRect = FullScissor();
		view.viewScissor = FullScissor();
		surfaces = {&surf};
		view.surfaceList = surfaces.data();
		view.surfaceCount = 1;
		view.entityList = &world;
	}

	// The material on the quad, its registers evaluated with parm4.
	void Use(const char* name, float parm4 = 1.0f) {
		const kuMaterial* m = declManager->FindMaterial(name, false);
		ASSERT_NE(m, nullptr) << name;
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << name << testCommon.prints;
		float parms[MAX_ENTITY_SHADER_PARMS] = {1, 1, 1, 1, parm4};
		float globals[MAX_GLOBAL_SHADER_PARMS] = {};
		regs.assign(m->GetNumRegisters(), 0.0f);
		m->EvaluateRegisters(regs.data(), parms, globals, 0.0f, nullptr);
		surf.material = m;
		surf.materialRegisters = regs.data();
	}

	void Draw(int eye = 0) {
		programs.clear();
		realUseProgram = qglUseProgram;
		qglUseProgram = RecordUseProgram;
		GL_SetDefaultState();
		GL_Scissor(0, 0, WIDTH, HEIGHT);
		// grey: black is a colour the stages draw
		GL_Clear(true, false, false, 0, 0.5f, 0.5f, 0.5f, 1.0f);
		drawViewCommand_t cmd = {RCMD_DRAW_VIEW_3D, nullptr, &view};
		RB_DrawView(&cmd, eye);
		qglFinish();
		qglUseProgram = realUseProgram;
		realUseProgram = nullptr;
	}

	static rgb_t At(int column) { return ReadPixel(columns[column], HEIGHT / 2); }

	// The colours of the four columns: 'r' red, 'b' blue, 'w' white, 'k' black, 'g' the grey background, '?'.
	static std::string Columns() {
		std::string s;
		for (int c = 0; c < 4; c++) {
			const rgb_t p = At(c);
			s += Near(p, 255, 0, 0, 8)       ? 'r'
			     : Near(p, 0, 0, 255, 8)     ? 'b'
			     : Near(p, 255, 255, 255, 8) ? 'w'
			     : Near(p, 0, 0, 0, 8)       ? 'k'
			     : Near(p, 128, 128, 128, 8) ? 'g'
			                                 : '?';
		}
		return s;
	}

	static bool Bound(const std::string& name) {
		for (const std::string& p : programs) {
			if (p == name) {
				return true;
			}
		}
		return false;
	}

	static std::string Programs() {
		std::string s;
		for (const std::string& p : programs) {
			s += p + " ";
		}
		return s;
	}

	viewEntity_t world;
	drawSurf_t surf;
	viewDef_t view;
	std::vector<drawSurf_t*> surfaces;
	std::vector<float> regs;
};

TEST_F(BackEndStageTest, TexgensAndTextureMatricesChooseTheCoordinatesAndThePrograms) {
	struct {
		const char* material;
		const char* program;  // bound for the stage
		const char* columns;  // null: not checked
	} cases[] = {
	    {"stage/explicit", "texture_color", "rrbb"},
	    {"stage/moved", "texture_color", "bbrr"},
	    {"stage/screen", "texture_color_texgen", "rbrb"},  // clip x, repeated: the picture twice
	    {"stage/reflect", "environment", nullptr},
	    {"stage/bumpyReflect", "bumpyEnvironment", nullptr},
	    {"stage/skybox", "skybox", nullptr},
	    {"stage/wobble", "wobblesky", nullptr},
	    {"stage/video", "cine", "kkkk"},  // no frame yet: black, over the grey no prefill covers
	};
	for (const auto& c : cases) {
		Use(c.material);
		Draw();
		EXPECT_TRUE(Bound(c.program)) << c.material << ": " << Programs();
		if (c.columns != nullptr) {
			EXPECT_EQ(Columns(), c.columns) << c.material << ": " << Programs();
		}
	}
	// the screen texgen is switched off again for the stages that follow
	Use("stage/explicit");
	Draw();
	EXPECT_EQ(renderProgManager.GetRenderParm(RENDERPARM_TEXGEN_0_ENABLED).x, 0.0f);
	EXPECT_EQ(Columns(), "rrbb");
}

TEST_F(BackEndStageTest, AVideoStageShowsTheFrameOfTheViewTime) {
	Use("stage/playing");
	kuCinematic* video = surf.material->GetStage(0)->texture.cinematic;
	ASSERT_NE(video, nullptr);
	video->ResetTime(1000);
	struct {
		int time;
		const char* columns;
	} cases[] = {{1010, "rrrr"}, {1070, "wwww"}, {1200, "wwww"}};  // past the end: the last picture
	for (const auto& c : cases) {
		view.viewParms.times[0] = c.time;
		Draw();
		EXPECT_EQ(Columns(), c.columns) << c.time << ": " << Programs();
	}
	// the picture comes from the video's own image, drawn with the plain texture program
	EXPECT_TRUE(Bound("cine") && Bound("texture_color")) << Programs();
}

TEST_F(BackEndStageTest, AWobbleSkyTiltsItsAxesByTheFirstRegister) {
	struct {
		float tilt;
		kuVec3 x, y, z;
	} cases[] = {
	    {0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
	    {90, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
	};
	for (const auto& c : cases) {
		Use("stage/wobble", c.tilt);
		Draw();
		const renderParm_t rows[3] = {RENDERPARM_WOBBLESKY_X, RENDERPARM_WOBBLESKY_Y, RENDERPARM_WOBBLESKY_Z};
		const kuVec3 want[3] = {c.x, c.y, c.z};
		for (int r = 0; r < 3; r++) {
			const kuVec4& got = renderProgManager.GetRenderParm(rows[r]);
			EXPECT_NEAR(got.x, want[r].x, 1e-5f) << c.tilt << " row " << r;
			EXPECT_NEAR(got.y, want[r].y, 1e-5f) << c.tilt << " row " << r;
			EXPECT_NEAR(got.z, want[r].z, 1e-5f) << c.tilt << " row " << r;
			EXPECT_EQ(got.w, 0.0f);
		}
	}
}

TEST_F(BackEndStageTest, AProgramStageDrawsWithItsVertexParametersAndFragmentMaps) {
	// rpUser0 = (parm4, 1, 0.5, 1) times the split picture on unit 0
	struct {
		float parm4;
		int leftRed, rightBlue;
	} cases[] = {{1.0f, 255, 128}, {0.5f, 128, 128}};
	for (const auto& c : cases) {
		Use("stage/program", c.parm4);
		Draw();
		EXPECT_TRUE(Bound("other")) << Programs();
		const rgb_t left = At(0), right = At(3);
		EXPECT_TRUE(Near(left, c.leftRed, 0, 0, 4)) << c.parm4 << ": " << left.r << " " << left.g << " " << left.b;
		EXPECT_TRUE(Near(right, 0, 0, c.rightBlue, 4))
		    << c.parm4 << ": " << right.r << " " << right.g << " " << right.b;
	}
	r_skipNewAmbient.SetBool(true);
	Draw();
	EXPECT_FALSE(Bound("other")) << Programs();
	EXPECT_EQ(Columns(), "kkkk") << "the depth prefill's black only";
}

TEST_F(BackEndStageTest, ExcludedMaterialsAndTheOtherEyesMaterialsAreNotDrawn) {
	struct {
		const char* material;
		int eye;
		bool swap;
		bool drawn;
	} cases[] = {
	    {"stage/white", 0, false, true}, {"stage/suppressed", 0, false, false}, {"stage/sky", 0, false, false},
	    {"stage/lit", 0, false, false},  // no light-independent stage
	    {"stage/left", 0, false, true},  {"stage/left", -1, false, true},       {"stage/left", 1, false, false},
	    {"stage/left", 1, true, true},   {"stage/left", -1, true, false},
	};
	for (const auto& c : cases) {
		Use(c.material);
		stereoRender_swapEyes.SetBool(c.swap);
		Draw(c.eye);
		// the depth prefill leaves black where no stage draws
		EXPECT_EQ(Columns(), c.drawn ? "wwww" : "kkkk") << c.material << " eye " << c.eye << " swap " << c.swap;
	}
}

TEST_F(BackEndStageTest, GuiSurfacesShiftSidewaysByTheirStereoDepth) {
	// a 2D view: no entities; the quad's space is a GUI's
	world.guiSurface = true;
	view.entityList = nullptr;
	view.viewParms.stereoSeparation = 0.5f;  // clip units: a quarter of the window
	struct {
		int eye;
		float depth;
		const char* columns;
	} cases[] = {{0, 1.0f, "wwww"}, {1, 0.0f, "wwww"}, {1, 1.0f, "gwww"}, {-1, 1.0f, "wwwg"}, {1, 0.5f, "wwww"}};
	for (const auto& c : cases) {
		Use("stage/white");
		surf.sortKey = c.depth;
		Draw(c.eye);
		EXPECT_EQ(Columns(), c.columns) << c.eye << " " << c.depth;
	}
	// half the depth: half the shift, 40 pixels
	EXPECT_TRUE(Near(ReadPixel(30, HEIGHT / 2), 128, 128, 128, 8)) << "eye 1, depth 0.5";
	EXPECT_TRUE(Near(ReadPixel(50, HEIGHT / 2), 255, 255, 255)) << "eye 1, depth 0.5";
}

TEST_F(BackEndStageTest, GuiSurfacesWithTheOverrideBitAddTheSecondColourAndBlendPremultiplied) {
	// half-transparent red with a green add term, straight colours, over the grey clear
	world.guiSurface = true;
	view.entityList = nullptr;
	kuDrawVert verts[4];
	memset(verts, 0, sizeof(verts));
	const float corners[4][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
	const byte color[4] = {255, 0, 0, 128};
	const byte color2[4] = {128, 191, 128, 128};  // 128 adds nothing
	for (int i = 0; i < 4; i++) {
		verts[i].xyz = kuVec3(corners[i][0], corners[i][1], 0.0f);
		memcpy(verts[i].color, color, 4);
		memcpy(verts[i].color2, color2, 4);
	}
	surf.vertexHandle = vertexCache.AllocStaticVertex(verts, sizeof(verts));
	surf.extraStateBits = 0x8000000000000040ull | 0x28;  // override, ONE / ONE_MINUS_SRC_ALPHA
	Use("stage/white");
	Draw();
	EXPECT_TRUE(Bound("gui")) << Programs();
	float c[4];
	for (int i = 0; i < 4; i++) {
		c[i] = std::min(1.0f, std::max(0.0f, color[i] / 255.0f + color2[i] / 255.0f * 2.0f - 1.0f));
	}
	const float background = 128 / 255.0f;
	auto level = [&](int i) { return static_cast<int>((c[i] * c[3] + background * (1.0f - c[3])) * 255.0f + 0.5f); };
	EXPECT_TRUE(Near(At(1), level(0), level(1), level(2), 2))
	    << At(1).r << " " << At(1).g << " " << At(1).b << " want " << level(0) << " " << level(1) << " " << level(2);
}

TEST(BackEndTextureMatrix, FarTranslationsKeepTheirFractionOnly) {
	struct {
		float s, t;
		float wantS, wantT;
	} cases[] = {{41.25f, 0.5f, 0.25f, 0.5f},
	             {39.5f, -40.0f, 39.5f, -40.0f},
	             {-41.25f, 100.75f, -0.25f, 0.75f},
	             {1e30f, 0.0f, 0.0f, 0.0f}};
	for (const auto& c : cases) {
		// registers: 0 scale 2, 1 shear 0.5, 2 and 3 the translations, 4 zero
		const float registers[5] = {2.0f, 0.5f, c.s, c.t, 0.0f};
		textureStage_t texture;
		texture.matrixSet = true;
		const int rows[2][3] = {{0, 1, 2}, {4, 0, 3}};
		memcpy(texture.matrix, rows, sizeof(rows));
		float m[16];
		RB_GetShaderTextureMatrix(registers, &texture, m);
		const float want[16] = {2, 0, 0, 0, 0.5f, 2, 0, 0, 0, 0, 1, 0, c.wantS, c.wantT, 0, 1};
		for (int i = 0; i < 16; i++) {
			EXPECT_EQ(m[i], want[i]) << c.s << " " << c.t << " at " << i;
		}
	}
	// no registers: the identity
	textureStage_t texture;
	float m[16];
	RB_GetShaderTextureMatrix(nullptr, &texture, m);
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	EXPECT_EQ(memcmp(m, identity, sizeof(m)), 0);
}

}  // namespace
