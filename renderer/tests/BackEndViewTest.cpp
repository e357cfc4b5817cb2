// A lit floor under a square occluder, drawn by the back end from a view the
// test builds: pixels read back, and the OpenGL calls of each pass recorded.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kulib/geometry/DrawVert.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/RenderLog.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/ResolutionScale.h"
#include "renderer/VertexCache.h"
#include "renderer/images/Image.h"
#include "renderer/images/tests/ImageTestHelpers.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"

extern kuCVar r_useLightStencilSelect;
extern kuCVar r_skipShaderPasses;
extern kuCVar r_forceZPassStencilShadows;
extern kuCVar r_useStencilShadowPreload;
extern kuCVar r_motionBlur;
extern kuCVar r_drawEyeColor;
extern kuCVar r_skipInteractionFastPath;

namespace {

// ---- recording wrapper over the OpenGL calls the passes make ----

std::vector<std::string> glLog;
bool recording = false;

struct realGL_t {
	decltype(qglDrawElementsBaseVertex) drawElementsBaseVertex;
	decltype(qglUseProgram) useProgram;
	decltype(qglClear) clear;
	decltype(qglScissor) scissor;
	decltype(qglStencilFunc) stencilFunc;
	decltype(qglStencilOp) stencilOp;
	decltype(qglStencilOpSeparate) stencilOpSeparate;
	decltype(qglEnable) enable;
	decltype(qglDisable) disable;
	decltype(qglDepthFunc) depthFunc;
	decltype(qglDepthBoundsEXT) depthBounds;
} real;

std::string ProgramName(GLuint id) {
	static const char* names[MAX_BUILTINS] = {};
	names[BUILTIN_DEPTH] = "depth";
	names[BUILTIN_SHADOW] = "shadow";
	names[BUILTIN_INTERACTION] = "interaction";
	names[BUILTIN_INTERACTION_AMBIENT] = "interactionAmbient";
	names[BUILTIN_TEXTURE_VERTEXCOLOR] = "texture_color";
	names[BUILTIN_COLOR] = "color";
	names[BUILTIN_FOG] = "fog";
	names[BUILTIN_BLENDLIGHT] = "blendlight";
	for (int n = 0; n < MAX_BUILTINS; n++) {
		const int slot = renderProgManager.BuiltinSlot(n);
		if (names[n] != nullptr && slot >= 0 && renderProgManager.Program(slot).progId == id) {
			return names[n];
		}
	}
	return id == 0 ? "none" : "other";
}

std::string Op(GLenum op) {
	switch (op) {
		case GL_KEEP:
			return "keep";
		case GL_INCR:
			return "incr";
		case GL_DECR:
			return "decr";
		case GL_REPLACE:
			return "replace";
		case GL_ZERO:
			return "zero";
		default:
			return "?";
	}
}

void Log(const std::string& s) {
	if (recording) {
		glLog.push_back(s);
	}
}

void APIENTRY RecDraw(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base) {
	Log("draw " + std::to_string(count));
	real.drawElementsBaseVertex(mode, count, type, indices, base);
}
void APIENTRY RecUseProgram(GLuint id) {
	Log("program " + ProgramName(id));
	real.useProgram(id);
}
void APIENTRY RecClear(GLbitfield bits) {
	std::string s = "clear";
	s += (bits & GL_COLOR_BUFFER_BIT) ? " color" : "";
	s += (bits & GL_DEPTH_BUFFER_BIT) ? " depth" : "";
	s += (bits & GL_STENCIL_BUFFER_BIT) ? " stencil" : "";
	if (bits & GL_STENCIL_BUFFER_BIT) {
		GLint value = -1;
		qglGetIntegerv(GL_STENCIL_CLEAR_VALUE, &value);
		s += " " + std::to_string(value);
	}
	Log(s);
	real.clear(bits);
}
void APIENTRY RecScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
	Log("scissor " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
	real.scissor(x, y, w, h);
}
void APIENTRY RecStencilFunc(GLenum func, GLint ref, GLuint mask) {
	Log(std::string("stencilFunc ") +
	    (func == GL_EQUAL    ? "equal"
	     : func == GL_ALWAYS ? "always"
	                         : "other") +
	    " " + std::to_string(ref));
	real.stencilFunc(func, ref, mask);
}
void APIENTRY RecStencilOp(GLenum fail, GLenum zfail, GLenum pass) {
	Log("stencilOp " + Op(fail) + " " + Op(zfail) + " " + Op(pass));
	real.stencilOp(fail, zfail, pass);
}
void APIENTRY RecStencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum pass) {
	Log(std::string("stencilOp ") + (face == GL_FRONT ? "front " : "back ") + Op(fail) + " " + Op(zfail) + " " +
	    Op(pass));
	real.stencilOpSeparate(face, fail, zfail, pass);
}
void APIENTRY RecEnable(GLenum cap) {
	if (cap == GL_STENCIL_TEST) {
		Log("stencil on");
	} else if (cap == GL_DEPTH_BOUNDS_TEST_EXT) {
		Log("depthBounds on");
	}
	real.enable(cap);
}
void APIENTRY RecDisable(GLenum cap) {
	if (cap == GL_STENCIL_TEST) {
		Log("stencil off");
	} else if (cap == GL_DEPTH_BOUNDS_TEST_EXT) {
		Log("depthBounds off");
	}
	real.disable(cap);
}
void APIENTRY RecDepthFunc(GLenum func) {
	Log(std::string("depthFunc ") + (func == GL_EQUAL ? "equal" : func == GL_LEQUAL ? "lequal" : "other"));
	real.depthFunc(func);
}
void APIENTRY RecDepthBounds(GLclampd zmin, GLclampd zmax) {
	Log("depthBounds " + std::to_string(zmin) + " " + std::to_string(zmax));
	if (real.depthBounds != nullptr) {
		real.depthBounds(zmin, zmax);
	}
}

void StartRecording() {
	real = {qglDrawElementsBaseVertex, qglUseProgram, qglClear,   qglScissor,   qglStencilFunc,   qglStencilOp,
	        qglStencilOpSeparate,      qglEnable,     qglDisable, qglDepthFunc, qglDepthBoundsEXT};
	qglDrawElementsBaseVertex = RecDraw;
	qglUseProgram = RecUseProgram;
	qglClear = RecClear;
	qglScissor = RecScissor;
	qglStencilFunc = RecStencilFunc;
	qglStencilOp = RecStencilOp;
	qglStencilOpSeparate = RecStencilOpSeparate;
	qglEnable = RecEnable;
	qglDisable = RecDisable;
	qglDepthFunc = RecDepthFunc;
	if (qglDepthBoundsEXT != nullptr) {
		qglDepthBoundsEXT = RecDepthBounds;
	}
	glLog.clear();
	recording = true;
}

void StopRecording() {
	if (!recording) {
		return;
	}
	recording = false;
	qglDrawElementsBaseVertex = real.drawElementsBaseVertex;
	qglUseProgram = real.useProgram;
	qglClear = real.clear;
	qglScissor = real.scissor;
	qglStencilFunc = real.stencilFunc;
	qglStencilOp = real.stencilOp;
	qglStencilOpSeparate = real.stencilOpSeparate;
	qglEnable = real.enable;
	qglDisable = real.disable;
	qglDepthFunc = real.depthFunc;
	qglDepthBoundsEXT = real.depthBounds;
}

// Index of the first entry at or after from that starts with prefix; -1 when none.
int Find(const std::string& prefix, int from = 0) {
	if (from < 0) {
		return -1;  // chained after an entry that is missing
	}
	for (int i = from; i < (int)glLog.size(); i++) {
		if (glLog[i].rfind(prefix, 0) == 0) {
			return i;
		}
	}
	return -1;
}

std::string Dump() {
	std::string s;
	for (const std::string& e : glLog) {
		s += e + "\n";
	}
	return s;
}

// ---- the scene ----

// Camera at (0, 0, 300) looking down; the floor (z = 0, +-100) fills the window. Infinite far plane, so
// shadow vertices sent to infinity stay in view.
const float CAMERA_Z = 300.0f;
const float NEAR_Z = 1.0f;
const float LIGHT_Z = 100.0f;
const float OCCLUDER_Z = 50.0f;
const float OCCLUDER_HALF = 10.0f;

int BackEndViewTestPixelX(float wx) {
	return (int)((wx / 100.0f + 1.0f) * 320 / 2);
}
int BackEndViewTestPixelY(float wy) {
	return (int)((wy / 100.0f + 1.0f) * 240 / 2);
}

struct shadowVert_t {
	float x, y, z, w;
};

class BackEndViewTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(
		    BasePath("materials/backendtest.mtr"),
		    "lights/testLight { { map _white colored } }\n"
		    "lights/ambientTestLight { ambientLight { map _white colored } }\n"
		    "lights/spotTest { { map _white colored zeroClamp } }\n"
		    "lights/ambientSpotTest { ambientLight { map _white colored zeroClamp } }\n"
		    "lights/blendSpotTest { blendLight { blend filter map _white colored zeroClamp } }\n"
		    "lights/movedSpotTest { { map textures/backendsplit nearest colored translate 10.25, 0 } }\n"
		    "textures/test/floor { { blend bumpmap map _flat } { blend diffusemap map _white } }\n"
		    "textures/test/shiny { { blend bumpmap map _flat } { blend diffusemap map _white } "
		    "{ blend specularmap map _white } }\n"
		    "textures/test/glass { translucent { blend bumpmap map _flat } { blend diffusemap map _white } }\n"
		    "textures/test/heat { sort postProcess { blend add map _currentRender } }\n"
		    "textures/test/specOnly { { blend bumpmap map _flat } { blend specularmap map _white } }\n"
		    "textures/test/grate { { if parm4 map _white alphaTest 0.5 alpha parm5 } { blend diffusemap map _white } "
		    "}\n"
		    "lights/testFog { fogLight { map _white colored } }\n"
		    "lights/testBlend { blendLight { blend filter map _white colored } }\n"
		    "textures/test/twoDiffuse { { blend bumpmap map _flat } { blend diffusemap map _white } "
		    "{ blend diffusemap map _white } }\n"
		    "textures/test/movedDiffuse { { blend bumpmap map _flat } "
		    "{ blend diffusemap map textures/backendsplit nearest translate 0.5, 0 } }\n"
		    "lights/splitLight { { map textures/backendsplit nearest colored } }\n"
		    "lights/movedSplitLight { { map textures/backendsplit nearest colored translate 0.5, 0 } }\n"
		    "textures/test/screen { { blend bumpmap map _flat } { blend diffusemap map _white } "
		    "{ remoteRenderMap 32 32 } }\n");
		// 8 x 8, red on the left half and blue on the right
		bytes_t texels;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				const bytes_t texel = Fill(1, x < 4 ? bytes_t{255, 0, 0, 255} : bytes_t{0, 0, 255, 255});
				texels.insert(texels.end(), texel.begin(), texel.end());
			}
		}
		const bytes_t tga = MakeTGA(8, 8, texels);
		WriteTextFile(BasePath("textures/backendsplit.tga"), std::string(tga.begin(), tga.end()));
	}

	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_lightScale.SetFloat(1.0f);
		floorMaterial = declManager->FindMaterial("textures/test/floor", false);
		lightMaterial = declManager->FindMaterial("lights/testLight", false);
		ASSERT_NE(floorMaterial, nullptr);
		ASSERT_NE(lightMaterial, nullptr);
		BuildView();
	}

	void TearDown() override {
		StopRecording();
		r_lightScale.SetFloat(3.0f);
		r_useLightStencilSelect.SetBool(false);
		r_skipShaderPasses.SetBool(false);
		r_skipPostProcess.SetBool(false);
		r_skipShadows.SetBool(false);
		r_skipInteractions.SetBool(false);
		r_forceZPassStencilShadows.SetBool(false);
		r_useStencilShadowPreload.SetBool(true);
		r_motionBlur.SetInteger(0);
		r_drawEyeColor.SetBool(false);
		r_skipBlendLights.SetBool(false);
		r_skipInteractionFastPath.SetBool(true);
		RenderTest::TearDown();
	}

	static kuRenderMatrix Perspective() {
		const float f = CAMERA_Z / 100.0f;                      // +-100 at the floor fills the window
		return kuRenderMatrix(f, 0, 0, 0,                       //
		                      0, f, 0, 0,                       //
		                      0, 0, -1, CAMERA_Z - 2 * NEAR_Z,  //
		                      0, 0, -1, CAMERA_Z);
	}

	// Quad corners a, b, c, d; the triangles wound clockwise on screen when seen from outside.
	static void AddQuad(std::vector<uint16_t>& idx, int a, int b, int c, int d) {
		for (int i : {a, c, b, a, d, c}) {
			idx.push_back((uint16_t)i);
		}
	}

	void BuildView() {
		memset(&world, 0, sizeof(world));
		world.modelMatrix[0] = world.modelMatrix[5] = world.modelMatrix[10] = world.modelMatrix[15] = 1.0f;
		world.modelToClip = Perspective();

		// floor: counter-clockwise in x, y seen from above, so the triangles below run clockwise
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
		std::vector<uint16_t> floorIndexes;
		AddQuad(floorIndexes, 0, 1, 2, 3);
		floorVerts = vertexCache.AllocStaticVertex(verts, sizeof(verts));
		floorIdx = vertexCache.AllocStaticIndex(floorIndexes.data(), (int)(floorIndexes.size() * 2));

		// shadow volume of the occluder square: near cap, far cap at infinity, four sides
		const float h = OCCLUDER_HALF, z = OCCLUDER_Z;
		shadowVert_t sv[8] = {{-h, -h, z, 1}, {h, -h, z, 1}, {h, h, z, 1}, {-h, h, z, 1},
		                      {-h, -h, z, 0}, {h, -h, z, 0}, {h, h, z, 0}, {-h, h, z, 0}};
		std::vector<uint16_t> vol;
		AddQuad(vol, 0, 1, 2, 3);  // near cap, seen from above
		AddQuad(vol, 7, 6, 5, 4);  // far cap, seen from below
		AddQuad(vol, 4, 5, 1, 0);  // sides
		AddQuad(vol, 5, 6, 2, 1);
		AddQuad(vol, 6, 7, 3, 2);
		AddQuad(vol, 7, 4, 0, 3);
		shadowVerts = vertexCache.AllocStaticVertex(sv, sizeof(sv));
		shadowIdx = vertexCache.AllocStaticIndex(vol.data(), (int)(vol.size() * 2));
		shadowIndexCount = (int)vol.size();

		memset(&floorSurf, 0, sizeof(floorSurf));
		floorSurf.indexCount = 6;
		floorSurf.indexHandle = floorIdx;
		floorSurf.vertexHandle = floorVerts;
		floorSurf.entitySpace = &world;
		floorSurf.material = floorMaterial;
		floorSurf.scissor = FullScissor();
		floorLit = floorSurf;

		memset(&shadowSurf, 0, sizeof(shadowSurf));
		shadowSurf.indexCount = shadowIndexCount;
		shadowSurf.indexHandle = shadowIdx;
		shadowSurf.shadowVertexHandle = shadowVerts;
		shadowSurf.entitySpace = &world;
		shadowSurf.scissor = FullScissor();

		lightColor[0] = 1.0f;
		lightColor[1] = 0.5f;
		lightColor[2] = 0.25f;
		lightColor[3] = 1.0f;
		SetLightMaterial(lightMaterial);

		memset(&light, 0, sizeof(light));
		light.scissor = FullScissor();
		light.lightShader = lightMaterial;
		light.materialRegisters = lightRegs.data();
		light.falloffImage = globalImages->whiteImage;
		light.globalLightOrigin = kuVec3(0, 0, LIGHT_Z);
		// white images everywhere: any coordinates give full light
		const float planes[4][4] = {{0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}, {0, 0, 0, 0.5f}};
		memcpy(light.lightProject, planes, sizeof(planes));
		light.globalShadowSurfaces = &shadowSurf;
		light.globalLightSurfaces = &floorLit;

		memset(&view, 0, sizeof(view));
		view.viewParms.viewOrigin = kuVec3(0, 0, CAMERA_Z);
		view.worldSpaceEntity = world;
		view.viewportRect.x1 = view.viewportRect.y1 = 0;
		view.viewportRect.x2 = WIDTH - 1;
		view.viewportRect.y2 = HEIGHT - 1;
		view.viewScissor = FullScissor();
		surfaces = {&floorSurf};
		view.surfaceList = surfaces.data();
		view.surfaceCount = 1;
		view.lightList = &light;
		view.entityList = &world;
	}

	void SetLightMaterial(const kuMaterial* m) {
		SetRegisters(m, lightColor, lightRegs);
		light.lightShader = m;
		light.materialRegisters = lightRegs.data();
	}

	static void SetRegisters(const kuMaterial* m, const float color[4], std::vector<float>& regs) {
		float parms[MAX_ENTITY_SHADER_PARMS] = {color[0], color[1], color[2], color[3]};
		float globals[MAX_GLOBAL_SHADER_PARMS] = {};
		regs.assign(m->GetNumRegisters(), 0.0f);
		m->EvaluateRegisters(regs.data(), parms, globals, 0.0f, nullptr);
	}

	void Draw() { DrawViewOverBlack(&view, WIDTH, HEIGHT); }

	// The lit colour a floor point gets from the light straight above the centre.
	static rgb_t Expected(float wx, float wy, const float color[4]) {
		const float lambert = LIGHT_Z / std::sqrt(wx * wx + wy * wy + LIGHT_Z * LIGHT_Z);
		return {(int)std::lround(255 * lambert * color[0]), (int)std::lround(255 * lambert * color[1]),
		        (int)std::lround(255 * lambert * color[2])};
	}

	const kuMaterial* floorMaterial = nullptr;
	const kuMaterial* lightMaterial = nullptr;
	vertCacheHandle_t floorVerts = 0, floorIdx = 0, shadowVerts = 0, shadowIdx = 0;
	int shadowIndexCount = 0;
	viewEntity_t world;
	drawSurf_t floorSurf, floorLit, shadowSurf;
	drawSurf_t secondLit;  // a test's own surface in the light's list, which must outlive its draws
	float lightColor[4];
	std::vector<float> lightRegs;
	viewLight_t light;
	viewDef_t view;
	std::vector<drawSurf_t*> surfaces;
};

// The floor lit and shadowed as the light and the occluder say.
void ExpectFloor(const float color[4], bool shadowed, const char* what) {
	struct {
		float x, y;
		bool inShadow;  // the occluder's shadow reaches +-20 on the floor: light at 100, occluder at 50
	} cases[] = {{0, 0, true},    {12, -12, true},  {-17, 17, true}, {40, 0, false},
	             {0, -50, false}, {-70, 60, false}, {25, 25, false}};
	for (const auto& c : cases) {
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(c.x), BackEndViewTestPixelY(c.y));
		if (c.inShadow && shadowed) {
			EXPECT_TRUE(Near(got, 0, 0, 0))
			    << what << " " << c.x << "," << c.y << ": " << got.r << " " << got.g << " " << got.b;
		} else {
			const float lambert = LIGHT_Z / std::sqrt(c.x * c.x + c.y * c.y + LIGHT_Z * LIGHT_Z);
			const int r = (int)std::lround(255 * lambert * color[0]), g = (int)std::lround(255 * lambert * color[1]),
			          b = (int)std::lround(255 * lambert * color[2]);
			EXPECT_TRUE(Near(got, r, g, b, 5)) << what << " " << c.x << "," << c.y << ": " << got.r << " " << got.g
			                                   << " " << got.b << " want " << r << " " << g << " " << b;
		}
	}
}

TEST_F(BackEndViewTest, TheFloorIsLitAroundTheOccludersShadow) {
	Draw();
	ExpectFloor(lightColor, true, "shadowed");
	EXPECT_EQ(backEnd.counters.c_shadowElements, 1);
	EXPECT_EQ(backEnd.counters.c_shadowIndexes, shadowIndexCount);

	r_skipShadows.SetBool(true);
	Draw();
	ExpectFloor(lightColor, false, "shadows skipped");
	r_skipShadows.SetBool(false);

	// the same light as an unshadowed local one lights under the occluder too
	light.globalShadowSurfaces = nullptr;
	light.globalLightSurfaces = nullptr;
	light.localLightSurfaces = &floorLit;
	Draw();
	ExpectFloor(lightColor, false, "no shadow surfaces");

	r_skipInteractions.SetBool(true);
	Draw();
	EXPECT_TRUE(Near(ReadPixel(BackEndViewTestPixelX(40), BackEndViewTestPixelY(0)), 0, 0, 0))
	    << "interactions skipped";
}

// A light whose material names no falloff image ends where its falloff coordinate leaves 0..1: a projected
// light must not light what lies past its far end or behind it.
TEST_F(BackEndViewTest, ALightWithoutAFalloffImageLightsOnlyInsideItsFalloffRange) {
	r_skipShadows.SetBool(true);
	light.falloffImage = nullptr;
	const struct {
		float falloff;  // the falloff coordinate all over the floor
		bool lit;
	} cases[] = {{0.5f, true}, {1.5f, false}, {-0.5f, false}};
	for (const auto& c : cases) {
		const float falloff[4] = {0, 0, 0, c.falloff};
		memcpy(light.lightProject[3], falloff, sizeof(falloff));
		Draw();
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(40), BackEndViewTestPixelY(0));
		const rgb_t want = c.lit ? Expected(40, 0, lightColor) : rgb_t{0, 0, 0};
		EXPECT_TRUE(Near(got, want.r, want.g, want.b, 5)) << c.falloff << ": " << got.r << " " << got.g << " " << got.b
		                                                  << " want " << want.r << " " << want.g << " " << want.b;
	}
	r_skipShadows.SetBool(false);
}

// A spotlight 20 above the floor's centre, aimed along +x with a 200 reach and 100 to each side: the floor crosses
// the plane through the light at x = 0, where the projected coordinates grow without bound. Its cone is lit,
// what lies behind the light is not, though its picture read through a negative depth falls inside, and the
// draw stays as quick as any other (bench/ProjectedLightBench.cpp).
TEST_F(BackEndViewTest, ASpotlightAcrossThePlaneThroughItLightsItsConeAndNothingBehindIt) {
	r_skipShadows.SetBool(true);
	const float spotZ = 20.0f;
	// S, T, Q and falloff of a projected light with target (200, 0, 0), right (0, 100, 0), up (0, 0, 100)
	const float spot[4][4] = {{0.5f, 1, 0, 0}, {0.5f, 0, -1, spotZ}, {1, 0, 0, 0}, {0.005f, 0, 0, -0.04f}};
	const struct {
		float x, y;
		bool lit;
	} points[] = {
	    {60, 0, true},    // on the cone's axis
	    {90, 20, true},   // off it, further
	    {60, 40, false},  // beside the cone
	    {30, 0, false},   // short of where its lower edge meets the floor
	    {2, 0, false},    // by the plane through the light
	    {-60, 0, false},  // behind the light: its picture and falloff both read as lit there
	    {-90, 20, false},
	};
	const struct {
		const char* material;
		bool ambient;
	} lights[] = {{"lights/spotTest", false}, {"lights/ambientSpotTest", true}};
	for (const auto& l : lights) {
		SetLightMaterial(declManager->FindMaterial(l.material, false));
		ASSERT_FALSE(light.lightShader->TestFlag(MATFLAG_DEFAULTED)) << l.material << testCommon.prints;
		light.globalLightOrigin = kuVec3(0, 0, spotZ);
		memcpy(light.lightProject, spot, sizeof(spot));
		light.falloffImage = globalImages->whiteImage;
		Draw();
		for (const auto& p : points) {
			const float lambert = l.ambient ? 1.0f : spotZ / std::sqrt(p.x * p.x + p.y * p.y + spotZ * spotZ);
			const rgb_t want = p.lit ? rgb_t{(int)std::lround(255 * lambert * lightColor[0]),
			                                 (int)std::lround(255 * lambert * lightColor[1]),
			                                 (int)std::lround(255 * lambert * lightColor[2])}
			                         : rgb_t{0, 0, 0};
			const rgb_t got = ReadPixel(BackEndViewTestPixelX(p.x), BackEndViewTestPixelY(p.y));
			EXPECT_TRUE(Near(got, want.r, want.g, want.b, 5))
			    << l.material << " at " << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b
			    << " want " << want.r << " " << want.g << " " << want.b;
		}
	}

	// a texture matrix that moves the picture ten pictures on: still read as it is across the cone, the red half
	// on the right of the cone's axis, the blue on it
	SetLightMaterial(declManager->FindMaterial("lights/movedSpotTest", false));
	ASSERT_FALSE(light.lightShader->TestFlag(MATFLAG_DEFAULTED)) << testCommon.prints;
	Draw();
	for (const float y : {0.0f, -20.0f}) {
		const float lambert = spotZ / std::sqrt(60 * 60 + y * y + spotZ * spotZ);
		const int red = y < 0 ? (int)std::lround(255 * lambert * lightColor[0]) : 0;
		const int blue = y < 0 ? 0 : (int)std::lround(255 * lambert * lightColor[2]);
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(60), BackEndViewTestPixelY(y));
		EXPECT_TRUE(Near(got, red, 0, blue, 5))
		    << "moved picture at 60," << y << ": " << got.r << " " << got.g << " " << got.b;
	}

	// as a blend light over the floor lit from above: its cone tinted, the rest of what it covers ahead darkened
	SetLightMaterial(lightMaterial);
	const kuVec3 spotOrigin = light.globalLightOrigin;
	light.globalLightOrigin = kuVec3(0, 0, LIGHT_Z);
	const float overhead[4][4] = {{0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}, {0, 0, 0, 0.5f}};
	memcpy(light.lightProject, overhead, sizeof(overhead));
	const float tint[4] = {1, 0.5f, 0.5f, 1};
	std::vector<float> blendRegs;
	const kuMaterial* blendMaterial = declManager->FindMaterial("lights/blendSpotTest", false);
	ASSERT_TRUE(blendMaterial->IsBlendLight());
	SetRegisters(blendMaterial, tint, blendRegs);
	drawSurf_t floorBlend = floorSurf;
	viewLight_t blend = light;
	blend.lightShader = blendMaterial;
	blend.materialRegisters = blendRegs.data();
	blend.globalShadowSurfaces = nullptr;
	blend.globalLightSurfaces = &floorBlend;
	blend.globalLightOrigin = spotOrigin;
	memcpy(blend.lightProject, spot, sizeof(spot));
	light.next = &blend;
	Draw();
	for (const auto& p : points) {
		if (p.x < 0) {
			continue;  // behind a blend light what it reads is its own affair
		}
		const rgb_t under = Expected(p.x, p.y, lightColor);
		const float k = p.lit ? 1.0f : 0.0f;
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(p.x), BackEndViewTestPixelY(p.y));
		EXPECT_TRUE(Near(got, (int)(under.r * k), (int)(under.g * 0.5f * k), (int)(under.b * 0.5f * k), 5))
		    << "blend at " << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
	}
	light.next = nullptr;
}

TEST_F(BackEndViewTest, AnAmbientLightAddsNoSpecularAndEachDiffuseStageDrawsOnce) {
	const kuMaterial* shiny = declManager->FindMaterial("textures/test/shiny", false);
	const kuMaterial* two = declManager->FindMaterial("textures/test/twoDiffuse", false);
	const kuMaterial* ambient = declManager->FindMaterial("lights/ambientTestLight", false);
	ASSERT_TRUE(ambient->IsAmbientLight());
	ASSERT_FALSE(lightMaterial->IsAmbientLight());
	r_skipShadows.SetBool(true);

	floorLit.material = shiny;
	SetLightMaterial(ambient);
	StartRecording();
	Draw();
	StopRecording();
	EXPECT_GE(Find("program interactionAmbient"), 0) << Dump();
	// no direction: the flat floor takes the light's colour everywhere
	const rgb_t flat = ReadPixel(BackEndViewTestPixelX(-70), BackEndViewTestPixelY(60));
	EXPECT_TRUE(Near(flat, 255, 128, 64, 4)) << flat.r << " " << flat.g << " " << flat.b;

	// a surface lit only by its specular map gets nothing from an ambient light
	floorLit.material = declManager->FindMaterial("textures/test/specOnly", false);
	for (const kuMaterial* m : {ambient, lightMaterial}) {
		SetLightMaterial(m);
		const int before = backEnd.counters.c_drawElements;
		Draw();
		EXPECT_EQ(backEnd.counters.c_drawElements - before, m == ambient ? 1 : 2) << m->GetName();
	}
	floorLit.material = shiny;

	SetLightMaterial(lightMaterial);
	Draw();
	const rgb_t shinyLit = ReadPixel(BackEndViewTestPixelX(5), BackEndViewTestPixelY(5));
	const float lambert = LIGHT_Z / std::sqrt(50.0f + LIGHT_Z * LIGHT_Z);
	EXPECT_GT(shinyLit.g, (int)(255 * lambert * lightColor[1]) + 20) << "a normal light adds the highlight";

	// bump, diffuse, diffuse: two draws with the same bump map, adding up
	floorLit.material = two;
	const int before = backEnd.counters.c_drawElements;
	Draw();
	EXPECT_EQ(backEnd.counters.c_drawElements - before, 2 + 1) << "two interactions and the depth prefill";
	const float doubled[4] = {2 * lightColor[0], 2 * lightColor[1], 2 * lightColor[2], 1};
	const rgb_t got = ReadPixel(BackEndViewTestPixelX(40), BackEndViewTestPixelY(0));
	const float l40 = LIGHT_Z / std::sqrt(1600.0f + LIGHT_Z * LIGHT_Z);
	EXPECT_TRUE(Near(got, 255, (int)std::lround(255 * l40 * doubled[1]), (int)std::lround(255 * l40 * doubled[2]), 5))
	    << got.r << " " << got.g << " " << got.b;
}

TEST_F(BackEndViewTest, PassesRunInOrderWithTheirStencilState) {
	// a ragged light scissor: the stencil is cleared in whole 16-pixel tiles around it
	light.scissor.x1 = 5;
	light.scissor.y1 = 7;
	light.scissor.x2 = 300;
	light.scissor.y2 = 230;
	StartRecording();
	Draw();
	StopRecording();
	const int viewClear = Find("clear depth stencil 128");
	const int prefill = Find("program depth", viewClear);
	const int prefillDraw = Find("draw 6", prefill);
	const int tile = Find("scissor 0 0 305 241", prefillDraw);
	const int stencilClear = Find("clear stencil 128", tile);
	const int shadowProgram = Find("program shadow", stencilClear);
	const int zPassFront = Find("stencilOp front keep keep incr", shadowProgram);
	const int zPassBack = Find("stencilOp back keep keep decr", zPassFront);
	const int shadowDraw = Find("draw " + std::to_string(shadowIndexCount), zPassBack);
	const int lightScissor = Find("scissor 5 7 296 224", shadowDraw);
	const int equal = Find("stencilFunc equal 128", lightScissor);
	const int interaction = Find("program interaction", equal);
	const int lightDraw = Find("draw 6", interaction);
	for (int at : {viewClear, prefill, prefillDraw, tile, stencilClear, shadowProgram, zPassFront, zPassBack,
	               shadowDraw, lightScissor, equal, interaction, lightDraw}) {
		ASSERT_GE(at, 0) << Dump();
	}
	EXPECT_LT(Find("depthFunc equal", shadowDraw), lightDraw) << "interactions only on the prefilled depth";
	const int off = Find("stencil off", shadowProgram);
	EXPECT_TRUE(off == -1 || off > lightDraw) << "the stencil test stays on from the shadows through the interactions\n"
	                                          << Dump();
	if (!glConfig.hasDepthBoundsTest) {
		EXPECT_EQ(Find("depthBounds"), -1) << "a context without depth bounds is never asked for them";
	} else {
		EXPECT_GE(Find("depthBounds on"), 0) << Dump();
	}

	// translucent interactions: less-or-equal depth, no stencil test
	const kuMaterial* glass = declManager->FindMaterial("textures/test/glass", false);
	ASSERT_EQ(glass->GetCoverage(), COVERAGE_TRANSLUCENT);
	drawSurf_t glassLit = floorLit;
	glassLit.material = glass;
	floorSurf.material = glass;
	light.globalShadowSurfaces = nullptr;
	light.globalLightSurfaces = nullptr;
	light.translucentLightSurfaces = &glassLit;
	StartRecording();
	Draw();
	StopRecording();
	EXPECT_EQ(Find("program depth"), -1) << "translucent surfaces write no depth\n" << Dump();
	const int glassProgram = Find("program interaction");
	ASSERT_GE(glassProgram, 0) << Dump();
	EXPECT_EQ(Find("stencil on"), -1) << Dump();
	EXPECT_EQ(Find("depthFunc equal"), -1) << Dump();
	EXPECT_GE(Find("draw 6", glassProgram), 0) << Dump();
}

TEST_F(BackEndViewTest, ZFailVolumesArePreloadedAndDrawnTwice) {
	shadowSurf.zFailShadow = 1;
	struct {
		bool preload, forceZPass;
		std::vector<std::string> ops;  // in order, before each draw
		int draws;
	} cases[] = {
	    {true,
	     false,
	     {"stencilOp front keep decr decr", "stencilOp back keep incr incr", "draw", "stencilOp front keep keep incr",
	      "stencilOp back keep keep decr", "draw"},
	     2},
	    {true, true, {"stencilOp front keep keep incr", "stencilOp back keep keep decr", "draw"}, 1},
	    {false, false, {"draw"}, 1},
	};
	for (const auto& c : cases) {
		r_useStencilShadowPreload.SetBool(c.preload);
		r_forceZPassStencilShadows.SetBool(c.forceZPass);
		backEnd.counters.c_shadowElements = 0;
		StartRecording();
		Draw();
		StopRecording();
		int at = Find("program shadow");
		for (const std::string& op : c.ops) {
			at = at < 0 ? -1 : Find(op, at + 1);
			EXPECT_GE(at, 0) << c.preload << c.forceZPass << " " << op << "\n" << Dump();
		}
		EXPECT_EQ(backEnd.counters.c_shadowElements, c.draws);
		// the camera is outside the volume, so every order of counting shadows the centre
		EXPECT_TRUE(Near(ReadPixel(BackEndViewTestPixelX(0), BackEndViewTestPixelY(0)), 0, 0, 0))
		    << c.preload << c.forceZPass;
	}
}

TEST_F(BackEndViewTest, TheStencilSelectLightsOnlyInsideTheLightVolume) {
	// the render system's 0..1 cube, stretched over x and y -60..60 and z -10..90
	ASSERT_TRUE(UploadFixedSurfaces());
	light.inverseBaseLightProject = kuRenderMatrix(120, 0, 0, -60, 0, 120, 0, -60, 0, 0, 100, -10, 0, 0, 0, 1);

	r_useLightStencilSelect.SetBool(true);
	StartRecording();
	Draw();
	StopRecording();
	const int select = Find("clear stencil 127");
	const int on = Find("stencil on", select);
	const int volume = Find("draw 36", on);
	ASSERT_GE(select, 0) << Dump();
	ASSERT_GE(on, 0) << "the select must run with the stencil test on\n" << Dump();
	ASSERT_GE(volume, 0) << Dump();
	EXPECT_LT(Find("stencilOp front keep incr keep", select), volume) << Dump();

	struct {
		float x, y;
		bool lit;
	} cases[] = {{40, 0, true}, {-50, 50, true}, {0, 0, false}, {75, 0, false}, {-40, -80, false}};
	for (const auto& c : cases) {
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(c.x), BackEndViewTestPixelY(c.y));
		EXPECT_EQ(got.r > 100, c.lit) << c.x << "," << c.y << ": " << got.r;
	}
}

TEST_F(BackEndViewTest, SurfacesPastTheGatheringLimitsAreLitInFurtherBatches) {
	r_skipShadows.SetBool(true);
	// the draws are counted, not looked at: a light of a few pixels keeps 1,614 of them from each shading the
	// window in software
	light.scissor.x2 = light.scissor.x1 + 3;
	light.scissor.y2 = light.scissor.y1 + 3;
	for (int n : {1, 256, 257, 1100}) {
		std::vector<drawSurf_t> lit(n, floorLit);
		for (int i = 0; i + 1 < n; i++) {
			lit[i].lightChainNext = &lit[i + 1];
		}
		light.globalLightSurfaces = lit.data();
		const int before = backEnd.counters.c_drawElements;
		Draw();
		EXPECT_EQ(backEnd.counters.c_drawElements - before, n + 1) << n << " surfaces and the depth prefill";
	}
}

TEST_F(BackEndViewTest, GuiViewsSkipThePrefillAndPostProcessSurfacesSeeACopyOfTheScreen) {
	struct {
		bool gui, postProcess;
		bool prefill;
		int copies;
	} cases[] = {{false, false, true, 0}, {true, false, false, 0}, {false, true, true, 1}};
	const kuMaterial* heat = declManager->FindMaterial("textures/test/heat", false);
	ASSERT_EQ(heat->GetSort(), (float)SORT_POST_PROCESS);
	for (const auto& c : cases) {
		BuildView();
		drawSurf_t post = floorSurf;
		post.material = heat;
		if (c.gui) {
			view.entityList = nullptr;
			view.lightList = nullptr;
		}
		if (c.postProcess) {
			surfaces.push_back(&post);
			view.surfaceList = surfaces.data();
			view.surfaceCount = 2;
		}
		backEnd.counters.c_copyFrameBuffer = 0;
		StartRecording();
		Draw();
		StopRecording();
		EXPECT_EQ(Find("program depth") >= 0, c.prefill) << c.gui << c.postProcess << "\n" << Dump();
		EXPECT_EQ(backEnd.counters.c_copyFrameBuffer, c.copies) << c.gui << c.postProcess;
		if (c.postProcess) {
			EXPECT_GT(Find("program texture_color", Find("program interaction")), 0) << "drawn after the lights\n"
			                                                                         << Dump();
		}
	}
}

TEST_F(BackEndViewTest, FogAndBlendLightsDrawOverTheLitFloorAfterTheInteractions) {
	ASSERT_TRUE(UploadFixedSurfaces());
	// uniform fog images: half the fog colour over every fogged pixel
	std::vector<uint8_t> half(8 * 8 * 4, 255), full(8 * 8 * 4, 255);
	for (size_t i = 3; i < half.size(); i += 4) {
		half[i] = 128;
	}
	R_FindOrAllocImage("_fog");
	R_FindOrAllocImage("_fogEnter");
	ASSERT_TRUE(R_UploadImage("_fog", half.data(), 8, 8));
	ASSERT_TRUE(R_UploadImage("_fogEnter", full.data(), 8, 8));

	const kuMaterial* fogMaterial = declManager->FindMaterial("lights/testFog", false);
	const kuMaterial* blendMaterial = declManager->FindMaterial("lights/testBlend", false);
	ASSERT_TRUE(fogMaterial->IsFogLight());
	ASSERT_TRUE(blendMaterial->IsBlendLight());

	// fog blue, opaque at 500 units; the volume lies below the floor, out of sight
	const float fogColor[4] = {0, 0, 1, 500};
	std::vector<float> fogRegs;
	SetRegisters(fogMaterial, fogColor, fogRegs);
	drawSurf_t floorFog = floorSurf;
	viewLight_t fog = light;
	fog.lightShader = fogMaterial;
	fog.materialRegisters = fogRegs.data();
	fog.globalShadowSurfaces = nullptr;
	fog.globalLightSurfaces = &floorFog;
	fog.fogDepthPlane[2] = 1.0f;
	fog.inverseBaseLightProject = kuRenderMatrix(10, 0, 0, -5, 0, 10, 0, -5, 0, 0, 10, -500, 0, 0, 0, 1);
	light.next = &fog;

	StartRecording();
	Draw();
	StopRecording();
	const int interaction = Find("program interaction");
	const int fogProgram = Find("program fog", interaction);
	ASSERT_GE(interaction, 0) << Dump();
	ASSERT_GT(fogProgram, interaction) << Dump();
	EXPECT_GE(Find("depthFunc equal", interaction), 0);
	EXPECT_GE(Find("draw 6", fogProgram), 0) << Dump();

	const float l40 = LIGHT_Z / std::sqrt(1600.0f + LIGHT_Z * LIGHT_Z);
	const rgb_t lit = ReadPixel(BackEndViewTestPixelX(40), BackEndViewTestPixelY(0));
	const rgb_t shadow = ReadPixel(BackEndViewTestPixelX(0), BackEndViewTestPixelY(0));
	const int r40 = (int)std::lround(255 * l40 * lightColor[0] * 0.5f);
	const int g40 = (int)std::lround(255 * l40 * lightColor[1] * 0.5f);
	const int b40 = (int)std::lround(255 * l40 * lightColor[2] * 0.5f + 128);
	EXPECT_TRUE(Near(lit, r40, g40, b40, 6)) << lit.r << " " << lit.g << " " << lit.b;
	EXPECT_TRUE(Near(shadow, 0, 0, 128, 6)) << shadow.r << " " << shadow.g << " " << shadow.b;

	// a blend light tints what its global surfaces cover; local ones alone draw nothing
	const float tint[4] = {1, 0.5f, 0.5f, 1};
	std::vector<float> blendRegs;
	SetRegisters(blendMaterial, tint, blendRegs);
	viewLight_t blend = fog;
	blend.lightShader = blendMaterial;
	blend.materialRegisters = blendRegs.data();
	blend.falloffImage = globalImages->whiteImage;
	fog.next = &blend;
	const int halfFogged[3] = {lit.r, lit.g, lit.b};
	struct {
		bool global, skip;
		bool tinted;
	} cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
	for (const auto& c : cases) {
		drawSurf_t floorBlend = floorSurf;
		blend.globalLightSurfaces = c.global ? &floorBlend : nullptr;
		blend.localLightSurfaces = c.global ? nullptr : &floorBlend;
		r_skipBlendLights.SetBool(c.skip);
		StartRecording();
		Draw();
		StopRecording();
		EXPECT_EQ(Find("program blendlight") > Find("program fog"), c.tinted) << c.global << c.skip << "\n" << Dump();
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(40), BackEndViewTestPixelY(0));
		const float k = c.tinted ? 0.5f : 1.0f;
		EXPECT_TRUE(Near(got, halfFogged[0], (int)(halfFogged[1] * k), (int)(halfFogged[2] * k), 4))
		    << c.global << c.skip << ": " << got.r << " " << got.g << " " << got.b;
	}
}

TEST_F(BackEndViewTest, InteractionsReadThroughTheTextureMatricesOfTheSurfaceAndTheLight) {
	r_skipShadows.SetBool(true);
	const float l40 = LIGHT_Z / std::sqrt(1600.0f + LIGHT_Z * LIGHT_Z);
	const int red = (int)std::lround(255 * l40 * lightColor[0]), blue = (int)std::lround(255 * l40 * lightColor[2]);
	// the light's picture at s = 0.25 everywhere: its red half, or the blue one half a picture further
	light.lightProject[0][3] = 0.25f;
	struct {
		const char* surface;
		const char* light;
		float x;
		bool red;
	} cases[] = {
	    {"textures/test/floor", "lights/splitLight", 40, true},
	    {"textures/test/floor", "lights/movedSplitLight", 40, false},
	    // the floor's own coordinates, moved by half its picture
	    {"textures/test/movedDiffuse", "lights/testLight", -40, false},
	    {"textures/test/movedDiffuse", "lights/testLight", 40, true},
	};
	for (const auto& c : cases) {
		floorLit.material = declManager->FindMaterial(c.surface, false);
		floorLit.materialRegisters = floorLit.material->ConstantRegisters();
		floorSurf.material = floorLit.material;
		SetLightMaterial(declManager->FindMaterial(c.light, false));
		ASSERT_FALSE(floorLit.material->TestFlag(MATFLAG_DEFAULTED)) << c.surface << testCommon.prints;
		ASSERT_FALSE(light.lightShader->TestFlag(MATFLAG_DEFAULTED)) << c.light << testCommon.prints;
		Draw();
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(c.x), BackEndViewTestPixelY(0));
		if (c.red) {
			EXPECT_TRUE(Near(got, red, 0, 0, 5))
			    << c.surface << " " << c.light << ": " << got.r << " " << got.g << " " << got.b;
		} else {
			EXPECT_TRUE(Near(got, 0, 0, blue, 5))
			    << c.surface << " " << c.light << ": " << got.r << " " << got.g << " " << got.b;
		}
	}
}

TEST_F(BackEndViewTest, FastPathSurfacesAreLitFirstWithTheirOwnImages) {
	r_skipShadows.SetBool(true);
	ASSERT_NE(floorMaterial->GetFastPathBumpImage(), nullptr);
	const kuMaterial* two = declManager->FindMaterial("textures/test/twoDiffuse", false);
	ASSERT_EQ(two->GetFastPathBumpImage(), nullptr);
	// the per-stage surface comes first in the light's list and covers only the first triangle
	secondLit = floorLit;
	secondLit.material = two;
	secondLit.indexCount = 3;
	secondLit.lightChainNext = &floorLit;
	light.globalLightSurfaces = &secondLit;
	const float l40 = LIGHT_Z / std::sqrt(3200.0f + LIGHT_Z * LIGHT_Z);
	for (bool fastPath : {false, true}) {
		r_skipInteractionFastPath.SetBool(!fastPath);
		StartRecording();
		Draw();
		StopRecording();
		const int interaction = Find("program interaction");
		const int fast = Find("draw 6", interaction);
		const int perStage = Find("draw 3", interaction);
		ASSERT_GE(fast, 0) << Dump();
		EXPECT_GT(perStage, fast) << fastPath << "\n" << Dump();
		EXPECT_GE(Find("draw 3", perStage + 1), 0) << "both diffuse stages\n" << Dump();
		// where only the fast-path floor lies, the light as the per-stage path gives it
		const rgb_t got = ReadPixel(BackEndViewTestPixelX(-40), BackEndViewTestPixelY(40));
		const rgb_t want = {(int)std::lround(255 * l40 * lightColor[0]), (int)std::lround(255 * l40 * lightColor[1]),
		                    (int)std::lround(255 * l40 * lightColor[2])};
		EXPECT_TRUE(Near(got, want.r, want.g, want.b, 5))
		    << fastPath << ": " << got.r << " " << got.g << " " << got.b << " want " << want.r << " " << want.g;
	}
}

// ---- the render log of a whole frame ----

// The block lines of a log file ("    name {"), in order, with their indentation.
std::vector<std::string> LogBlocks(const std::string& text) {
	std::vector<std::string> blocks;
	size_t at = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		if (end == std::string::npos) {
			end = text.size();
		}
		std::string line = text.substr(at, end - at);
		if (!line.empty() && line.back() == '\r') {
			line.pop_back();
		}
		if (line.size() > 2 && line.compare(line.size() - 2, 2, " {") == 0) {
			blocks.push_back(line);
		}
		at = end + 1;
	}
	return blocks;
}

std::string ReadWholeFile(const std::string& path) {
	std::string text;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		char buffer[4096];
		size_t n;
		while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
			text.append(buffer, n);
		}
		fclose(f);
	}
	return text;
}

TEST_F(BackEndViewTest, TheRenderLogFollowsThePassesOfEachLoggedFrame) {
	ASSERT_TRUE(UploadFixedSurfaces());
	// a post-process surface after the lit floor, and a fog light after the shadowed one
	const kuMaterial* heat = declManager->FindMaterial("textures/test/heat", false);
	const kuMaterial* fogMaterial = declManager->FindMaterial("lights/testFog", false);
	drawSurf_t post = floorSurf;
	post.material = heat;
	surfaces.push_back(&post);
	view.surfaceList = surfaces.data();
	view.surfaceCount = 2;
	const float fogColor[4] = {0, 0, 1, 500};
	std::vector<float> fogRegs;
	SetRegisters(fogMaterial, fogColor, fogRegs);
	drawSurf_t floorFog = floorSurf;
	viewLight_t fog = light;
	fog.lightShader = fogMaterial;
	fog.materialRegisters = fogRegs.data();
	fog.globalShadowSurfaces = nullptr;
	fog.globalLightSurfaces = &floorFog;
	light.next = &fog;

	for (int n : {1, 2}) {
		remove(SavePath(va("renderlogPC_%04i.txt", n)).c_str());
	}
	cvarSystem->SetCVarString("r_logLevel", "2");
	r_logFile.SetInteger(2);
	drawViewCommand_t draw = {RCMD_DRAW_VIEW_3D, nullptr, &view};
	emptyCommand_t head = {RCMD_NOP, reinterpret_cast<emptyCommand_t*>(&draw)};
	for (int frame = 0; frame < 3; frame++) {
		RB_ExecuteBackEndCommands(&head);
	}
	qglFinish();
	EXPECT_EQ(r_logFile.GetInteger(), 0);
	EXPECT_FALSE(renderLog.IsOpen());

	const std::vector<std::string> expected = {
	    "Frame {",
	    "    RB_DrawViewInternal {",
	    "        RB_FillDepthBufferFast {",
	    "            textures/test/floor {",
	    "        RB_DrawInteractions {",
	    "            lights/testlight {",
	    "                Global Light Shadows {",
	    "                Global Light Interactions {",
	    "                    textures/test/floor {",
	    "        RB_DrawShaderPasses {",  // the floor has no light-independent stage
	    "        RB_FogAllLights {",
	    "            lights/testfog {",
	    "        RB_DrawShaderPasses {",
	    "            textures/test/heat {",
	    "                Old Shader Stage {",
	    "        RB_RenderDebugTools {",
	};
	for (int n : {2, 1}) {
		SCOPED_TRACE(n);
		const std::string text = ReadWholeFile(SavePath(va("renderlogPC_%04i.txt", n)));
		ASSERT_FALSE(text.empty());
		EXPECT_EQ(LogBlocks(text), expected) << text;
		// the lines of level 2 sit inside the blocks of their passes
		const struct {
			const char* line;
			const char* after;
			const char* before;
		} lines[] = {
		    {"    --- GL_SetDefaultState ---\n", "Frame {", "RB_DrawViewInternal {"},
		    {"                Binding GLSL Program depth", "RB_FillDepthBufferFast {", "RB_DrawInteractions {"},
		    {"                    ---------- RB_StencilShadowPass ----------\n", "Global Light Shadows {",
		     "Global Light Interactions {"},
		    {"                    Binding Buffers: ", "Global Light Shadows {", "Global Light Interactions {"},
		    {"                        Binding GLSL Program interaction", "Global Light Interactions {",
		     "RB_DrawShaderPasses {"},
		    {"                Binding GLSL Program fog", "lights/testfog {", "textures/test/heat {"},
		    {"        Resolve to 320 x 240 buffer\n", "lights/testfog {", "textures/test/heat {"},
		    {"                    Binding GLSL Program texture_color", "Old Shader Stage {", "RB_RenderDebugTools {"},
		};
		for (const auto& l : lines) {
			const size_t at = text.find(l.line);
			EXPECT_NE(at, std::string::npos) << l.line << "\n" << text;
			EXPECT_LT(text.find(l.after), at) << l.line;
			EXPECT_GT(text.find(l.before, text.find(l.after)), at) << l.line;
		}
	}
	EXPECT_TRUE(ReadWholeFile(SavePath("renderlogPC_0000.txt")).empty()) << "the third frame is not logged";
}

TEST_F(BackEndViewTest, PostProcessStretchesTheScaledViewOverTheWindowOnlyWithScaling) {
	ASSERT_TRUE(UploadFixedSurfaces());
	// the view as scaling leaves it: red in the lower-left quarter, blue around it
	view.viewportRect.x2 = WIDTH / 2 - 1;
	view.viewportRect.y2 = HEIGHT / 2 - 1;
	postProcessViewCommand_t cmd = {RCMD_POST_PROCESS, nullptr, &view};
	for (int enable : {0, 3}) {
		GL_SetDefaultState();
		GL_Scissor(0, 0, WIDTH, HEIGHT);
		GL_Clear(true, false, false, 0, 0.0f, 0.0f, 1.0f, 1.0f);
		GL_Scissor(0, 0, WIDTH / 2, HEIGHT / 2);
		GL_Clear(true, false, false, 0, 1.0f, 0.0f, 0.0f, 1.0f);
		rs_enable.SetInteger(enable);
		RB_PostProcess(&cmd);
		rs_enable.SetInteger(0);
		qglFinish();
		const rgb_t corner = ReadPixel(WIDTH - 4, HEIGHT - 4);
		if (enable == 0) {
			EXPECT_TRUE(Near(corner, 0, 0, 255)) << "nothing without scaling";
		} else {
			EXPECT_TRUE(Near(corner, 255, 0, 0)) << corner.r << " " << corner.g << " " << corner.b;
			EXPECT_TRUE(Near(ReadPixel(4, HEIGHT - 4), 255, 0, 0));
		}
	}
}

TEST_F(BackEndViewTest, TheStencilShotRepeatsEachStencilValueInItsPixel) {
	GL_SetDefaultState();
	GL_Scissor(0, 0, WIDTH, HEIGHT);
	GL_Clear(false, false, true, 0, 0.0f, 0.0f, 0.0f, 0.0f);
	GL_Scissor(10, 20, 30, 40);
	GL_Clear(false, false, true, 128, 0.0f, 0.0f, 0.0f, 0.0f);
	qglFinish();
	ASSERT_TRUE(R_StencilShot());
	const std::string tga = ReadWholeFile(SavePath("screenshots/stencilShot.tga"));
	ASSERT_EQ(tga.size(), 18u + WIDTH * HEIGHT * 3);
	EXPECT_EQ((uint8_t)tga[2], 2);
	EXPECT_EQ((uint8_t)tga[12] | (uint8_t)tga[13] << 8, WIDTH);
	EXPECT_EQ((uint8_t)tga[14] | (uint8_t)tga[15] << 8, HEIGHT);
	EXPECT_EQ((uint8_t)tga[16], 24);
	const auto pixel = [&](int x, int y) {
		const size_t at = 18 + ((size_t)y * WIDTH + x) * 3;
		return std::to_string((uint8_t)tga[at]) + " " + std::to_string((uint8_t)tga[at + 1]) + " " +
		       std::to_string((uint8_t)tga[at + 2]);
	};
	EXPECT_EQ(pixel(15, 30), "128 128 128");
	EXPECT_EQ(pixel(5, 30), "0 0 0");
	EXPECT_EQ(pixel(15, 65), "0 0 0");
}

TEST_F(BackEndViewTest, MotionBlurCopiesTheViewOnlyWhenAsked) {
	ASSERT_TRUE(UploadFixedSurfaces());
	for (int blur : {0, 2}) {
		r_motionBlur.SetInteger(blur);
		backEnd.counters.c_copyFrameBuffer = 0;
		Draw();
		EXPECT_EQ(backEnd.counters.c_copyFrameBuffer, blur > 0 ? 1 : 0) << blur;
		uint8_t p[4] = {};
		qglReadPixels(BackEndViewTestPixelX(40), BackEndViewTestPixelY(0), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		EXPECT_EQ(p[3], 255) << "the blur mask starts opaque everywhere";
		if (blur > 0) {
			EXPECT_EQ(renderProgManager.GetRenderParm(RENDERPARM_OVERBRIGHT).x, 4.0f) << "2^r_motionBlur samples";
		}
	}
	// a subview is never blurred
	view.subview = true;
	backEnd.counters.c_copyFrameBuffer = 0;
	Draw();
	EXPECT_EQ(backEnd.counters.c_copyFrameBuffer, 0);
}

TEST_F(BackEndViewTest, TheMotionBlurMaskKeepsSurfacesShowingOtherViewsSharp) {
	ASSERT_TRUE(UploadFixedSurfaces());
	r_motionBlur.SetInteger(2);
	const struct {
		const char* material;
		int maskDraws;  // drawn into the mask after it is cleared
	} cases[] = {{"textures/test/floor", 0}, {"textures/test/screen", 1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.material);
		const kuMaterial* m = declManager->FindMaterial(c.material, false);
		ASSERT_EQ(m->GetSubview(), c.maskDraws > 0);
		std::vector<float> regs;
		const float color[4] = {1, 1, 1, 1};
		SetRegisters(m, color, regs);
		floorSurf.material = m;
		floorSurf.materialRegisters = regs.data();
		StartRecording();
		Draw();
		StopRecording();
		int mask = -1;
		for (size_t i = 0; i < glLog.size(); i++) {
			if (glLog[i] == "clear color") {
				mask = (int)i;
			}
		}
		ASSERT_GE(mask, 0);
		// the mask's draws end where the blur itself sets its depth test
		int draws = 0;
		for (size_t i = mask + 1; i < glLog.size() && glLog[i].rfind("depthFunc", 0) != 0; i++) {
			draws += glLog[i].rfind("draw ", 0) == 0;
		}
		EXPECT_EQ(draws, c.maskDraws);
	}
	r_motionBlur.SetInteger(0);
}

TEST_F(BackEndViewTest, PerforatedSurfacesFillDepthByTheirAlphaTestedStages) {
	const kuMaterial* grate = declManager->FindMaterial("textures/test/grate", false);
	ASSERT_EQ(grate->GetCoverage(), COVERAGE_ALPHA_TESTED);
	light.globalShadowSurfaces = nullptr;
	light.globalLightSurfaces = nullptr;
	struct {
		float enabled, alpha;
		const char* program;  // the prefill's, or null for no draw
	} cases[] = {{0, 1, "program depth"}, {1, 0, nullptr}, {1, 1, "program texture_color"}};
	for (const auto& c : cases) {
		const float color[4] = {0, 0, 0, 0};
		std::vector<float> regs;
		SetRegisters(grate, color, regs);
		regs[EXP_REG_PARM0 + 4] = c.enabled;
		regs[EXP_REG_PARM0 + 5] = c.alpha;
		floorSurf.material = grate;
		floorSurf.materialRegisters = regs.data();
		// the prefill alone: no light-independent stages, no post-process run over what they skipped
		r_skipShaderPasses.SetBool(true);
		r_skipPostProcess.SetBool(true);
		StartRecording();
		Draw();
		StopRecording();
		if (c.program == nullptr) {
			EXPECT_EQ(Find("draw"), -1) << c.enabled << c.alpha << "\n" << Dump();
		} else {
			EXPECT_GE(Find("draw 6", Find(c.program)), 0) << c.enabled << c.alpha << "\n" << Dump();
		}
	}
}

TEST_F(BackEndViewTest, TheEyeColourBoxMarksTheEyeAtTheViewportCentre) {
	r_drawEyeColor.SetBool(true);
	r_skipInteractions.SetBool(true);
	struct {
		int eye;
		int r, g, b;
	} cases[] = {{-1, 255, 0, 0}, {1, 0, 255, 0}, {0, 128, 128, 128}};
	for (const auto& c : cases) {
		GL_SetDefaultState();
		GL_Scissor(0, 0, WIDTH, HEIGHT);
		GL_Clear(true, false, false, 0, 0.0f, 0.0f, 0.0f, 1.0f);
		drawViewCommand_t cmd = {RCMD_DRAW_VIEW_3D, nullptr, &view};
		RB_DrawView(&cmd, c.eye);
		qglFinish();
		const int cx = (WIDTH - 1) / 2, cy = (HEIGHT - 1) / 2;
		EXPECT_TRUE(Near(ReadPixel(cx + 16, cy + 16), c.r, c.g, c.b, 2)) << c.eye;
		EXPECT_TRUE(Near(ReadPixel(cx - 2, cy + 16), 0, 0, 0)) << c.eye << ": the box starts at the centre";
	}
}

}  // namespace
