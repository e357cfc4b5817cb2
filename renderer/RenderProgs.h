#ifndef RENDERER_RENDERPROGS_H
#define RENDERER_RENDERPROGS_H

// kuRenderProgManager: every GPU program of the renderer. It keeps the vertex
// shaders, fragment shaders and linked programs (indices stay valid until the
// next Init, also across "reloadShaders"), the table of built-in programs the
// back end binds by number, and the current value of every render parameter.
// Values are only stored by SetRenderParm; CommitUniforms uploads what the
// bound program reads, once per draw. All calls come from the thread that owns
// the GL context; nothing touches OpenGL before Init.

#include <cstdint>

#include "kulib/CVar.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/containers/StaticList.h"
#include "kulib/math/Vector.h"
#include "renderer/GLSLUniform.h"

// Render parameters: one four-float vector each; a matrix is four in a row, one row each.
enum renderParm_t {
	RENDERPARM_SCREENCORRECTIONFACTOR = 0,
	RENDERPARM_WINDOWCOORD,
	RENDERPARM_DIFFUSEMODIFIER,
	RENDERPARM_SPECULARMODIFIER,

	RENDERPARM_LOCALLIGHTORIGIN,
	RENDERPARM_LOCALVIEWORIGIN,
	RENDERPARM_LIGHTPROJECTION_S,
	RENDERPARM_LIGHTPROJECTION_T,
	RENDERPARM_LIGHTPROJECTION_Q,
	RENDERPARM_LIGHTFALLOFF_S,

	RENDERPARM_BUMPMATRIX_S,
	RENDERPARM_BUMPMATRIX_T,
	RENDERPARM_DIFFUSEMATRIX_S,
	RENDERPARM_DIFFUSEMATRIX_T,
	RENDERPARM_SPECULARMATRIX_S,
	RENDERPARM_SPECULARMATRIX_T,

	RENDERPARM_VERTEXCOLOR_MODULATE,
	RENDERPARM_VERTEXCOLOR_ADD,
	RENDERPARM_COLOR,
	RENDERPARM_VIEWORIGIN,
	RENDERPARM_GLOBALEYEPOS,

	RENDERPARM_MVPMATRIX_X,
	RENDERPARM_MVPMATRIX_Y,
	RENDERPARM_MVPMATRIX_Z,
	RENDERPARM_MVPMATRIX_W,

	RENDERPARM_MODELMATRIX_X,
	RENDERPARM_MODELMATRIX_Y,
	RENDERPARM_MODELMATRIX_Z,
	RENDERPARM_MODELMATRIX_W,

	RENDERPARM_PROJMATRIX_X,
	RENDERPARM_PROJMATRIX_Y,
	RENDERPARM_PROJMATRIX_Z,
	RENDERPARM_PROJMATRIX_W,

	RENDERPARM_MODELVIEWMATRIX_X,
	RENDERPARM_MODELVIEWMATRIX_Y,
	RENDERPARM_MODELVIEWMATRIX_Z,
	RENDERPARM_MODELVIEWMATRIX_W,

	RENDERPARM_TEXTUREMATRIX_S,
	RENDERPARM_TEXTUREMATRIX_T,

	RENDERPARM_TEXGEN_0_S,
	RENDERPARM_TEXGEN_0_T,
	RENDERPARM_TEXGEN_0_Q,
	RENDERPARM_TEXGEN_0_ENABLED,

	RENDERPARM_TEXGEN_1_S,
	RENDERPARM_TEXGEN_1_T,
	RENDERPARM_TEXGEN_1_Q,
	RENDERPARM_TEXGEN_1_ENABLED,

	RENDERPARM_WOBBLESKY_X,
	RENDERPARM_WOBBLESKY_Y,
	RENDERPARM_WOBBLESKY_Z,

	RENDERPARM_OVERBRIGHT,
	RENDERPARM_ENABLE_SKINNING,
	RENDERPARM_ALPHA_TEST,

	RENDERPARM_TOTAL,  // 53 named parameters; 53..127 name none
	RENDERPARM_USER = 128,
	RENDERPARM_USER_COUNT = 8,
	RENDERPARM_ALL = RENDERPARM_USER + RENDERPARM_USER_COUNT  // size of the value table
};

// Built-in program numbers the back end binds. 2, 29 and 33 have no program.
enum builtinProgram_t {
	BUILTIN_GUI = 0,
	BUILTIN_COLOR = 1,
	BUILTIN_TEXTURE = 3,
	BUILTIN_TEXTURE_VERTEXCOLOR = 4,
	BUILTIN_TEXTURE_VERTEXCOLOR_SKINNED = 5,
	BUILTIN_TEXTURE_TEXGEN_VERTEXCOLOR = 6,
	BUILTIN_INTERACTION = 7,
	BUILTIN_INTERACTION_SKINNED = 8,
	BUILTIN_INTERACTION_AMBIENT = 9,
	BUILTIN_INTERACTION_AMBIENT_SKINNED = 10,
	BUILTIN_ENVIRONMENT = 11,
	BUILTIN_ENVIRONMENT_SKINNED = 12,
	BUILTIN_BUMPY_ENVIRONMENT = 13,
	BUILTIN_BUMPY_ENVIRONMENT_SKINNED = 14,
	BUILTIN_DEPTH = 15,
	BUILTIN_DEPTH_SKINNED = 16,
	BUILTIN_SHADOW = 17,
	BUILTIN_SHADOW_SKINNED = 18,
	BUILTIN_SHADOW_DEBUG = 19,
	BUILTIN_SHADOW_DEBUG_SKINNED = 20,
	BUILTIN_BLENDLIGHT = 21,
	BUILTIN_FOG = 22,
	BUILTIN_FOG_SKINNED = 23,
	BUILTIN_SKYBOX = 24,
	BUILTIN_WOBBLESKY = 25,
	BUILTIN_POSTPROCESS = 26,
	BUILTIN_STEREO_DEGHOST = 27,
	BUILTIN_STEREO_WARP = 28,
	BUILTIN_CINE = 30,
	BUILTIN_CINE_GUI = 31,
	BUILTIN_STEREO_INTERLACE = 32,
	BUILTIN_MOTION_BLUR = 33,
	MAX_BUILTINS = 34
};

// Rows of the built-in table: a row's number is the index of its vertex shader,
// fragment shader and program.
constexpr int NUM_BUILTIN_ROWS = 31;

struct vertexShaderRecord_t {
	kuStr name;                     // program file name, such as "interaction.vfp"
	uint32_t progId = 0xFFFFFFFF;   // GL shader object; all bits set when not compiled
	bool usesJoints = false;        // reads the skinning joints
	bool optionalSkinning = false;  // skinning switched by rpEnableSkinning
	kuList<int> uniforms;           // render parameters, in the order of its uniform file
};

struct fragmentShaderRecord_t {
	kuStr name;
	uint32_t progId = 0xFFFFFFFF;
	kuList<int> uniforms;
};

struct glslProgramRecord_t {
	kuStr name;
	uint32_t progId = 0xFFFFFFFF;  // GL program object; all bits set when not linked
	int vertexShaderIndex = -1;
	int fragmentShaderIndex = -1;
	int vertexUniformArray = -1;                     // location of "_va_"
	int fragmentUniformArray = -1;                   // location of "_fa_"
	kuList<glslUniformLocation_t> uniformLocations;  // sorted by location
};

class kuRenderProgManager {
public:
	kuRenderProgManager();
	virtual ~kuRenderProgManager();

	// Builds the built-in programs and registers "reloadShaders"; once per GL context.
	void Init();
	// Deletes every GL object; names and indices stay.
	void Shutdown();

	// Rebuilds every record without a GL object, keeping all indices.
	void LoadAllShaders();
	void KillAllShaders();

	// Case-insensitive lookup; a new name is appended and compiled. The index stays valid until Init.
	int FindVertexShader(const char* name);
	int FindFragmentShader(const char* name);
	void LoadVertexShader(int index);
	void LoadFragmentShader(int index);

	// The program of a vertex/fragment pair, appended and linked when none exists yet.
	int FindGLSLProgram(const char* name, int vIndex, int fIndex);

	// Makes a program current. A pair with no program record binds program 0, so the draw that
	// follows is skipped (CommitUniforms returns false) instead of using the previous program.
	void BindShader(int progIndex, int vIndex, int fIndex, bool builtin);
	// Built-in number 0..MAX_BUILTINS-1; a number without a program binds program 0.
	void BindShader_Builtin(int builtinNumber);
	void Unbind();
	bool IsShaderBound() const { return currentVertexShader != -1; }

	// The bound program reads skinning joints (only then may a skinned surface be drawn).
	bool ShaderUsesJoints() const;
	// The bound program switches skinning with rpEnableSkinning.
	bool ShaderHasOptionalSkinning() const;

	// Stores values; nothing is uploaded before CommitUniforms.
	void SetRenderParm(renderParm_t rp, const float* value);
	// count consecutive parameters from 4 × count floats.
	void SetRenderParms(renderParm_t rp, const float* values, int count);
	void SetUniformValue(renderParm_t rp, const float* value);
	void ZeroUniforms();
	const kuVec4& GetRenderParm(renderParm_t rp) const;

	// Uploads what the current program reads: at most two GL calls with uniform arrays. False when
	// the last bind found no linked program (program 0 is bound): the caller skips the draw.
	bool CommitUniforms();

	// The uniform name; a user parameter's name lives in a rotating va buffer.
	static const char* GetGLSLParmName(int rp);

	// One stage of one program: GL shader object, all bits set when none was built, 0 when the GL
	// gave no object. Refills uniforms when uniform arrays are in use.
	uint32_t LoadGLSLShader(unsigned int target, const char* name, kuList<int>& uniforms);
	// Links the program record unless it is linked already; either shader index may be -1.
	void LoadGLSLProgram(int programIndex, int vertexShaderIndex, int fragmentShaderIndex);

	// ---- read access for the back end, the render log and tests
	int BuiltinSlot(int builtinNumber) const;
	int CurrentProgram() const { return currentRenderProgram; }
	int CurrentVertexShader() const { return currentVertexShader; }
	int CurrentFragmentShader() const { return currentFragmentShader; }
	int NumVertexShaders() const { return vertexShaders.Num(); }
	int NumFragmentShaders() const { return fragmentShaders.Num(); }
	int NumPrograms() const { return glslPrograms.Num(); }
	const vertexShaderRecord_t& VertexShader(int index) const { return vertexShaders[index]; }
	const fragmentShaderRecord_t& FragmentShader(int index) const { return fragmentShaders[index]; }
	const glslProgramRecord_t& Program(int index) const { return glslPrograms[index]; }

	// Named binds of the built-ins.
	void BindShader_GUI() { BindShader_Builtin(BUILTIN_GUI); }
	void BindShader_Color() { BindShader_Builtin(BUILTIN_COLOR); }
	void BindShader_Texture() { BindShader_Builtin(BUILTIN_TEXTURE); }
	void BindShader_TextureVertexColor() { BindShader_Builtin(BUILTIN_TEXTURE_VERTEXCOLOR); }
	void BindShader_TextureVertexColorSkinned() { BindShader_Builtin(BUILTIN_TEXTURE_VERTEXCOLOR_SKINNED); }
	void BindShader_TextureTexGenVertexColor() { BindShader_Builtin(BUILTIN_TEXTURE_TEXGEN_VERTEXCOLOR); }
	void BindShader_Interaction() { BindShader_Builtin(BUILTIN_INTERACTION); }
	void BindShader_InteractionSkinned() { BindShader_Builtin(BUILTIN_INTERACTION_SKINNED); }
	void BindShader_InteractionAmbient() { BindShader_Builtin(BUILTIN_INTERACTION_AMBIENT); }
	void BindShader_InteractionAmbientSkinned() { BindShader_Builtin(BUILTIN_INTERACTION_AMBIENT_SKINNED); }
	void BindShader_Environment() { BindShader_Builtin(BUILTIN_ENVIRONMENT); }
	void BindShader_EnvironmentSkinned() { BindShader_Builtin(BUILTIN_ENVIRONMENT_SKINNED); }
	void BindShader_BumpyEnvironment() { BindShader_Builtin(BUILTIN_BUMPY_ENVIRONMENT); }
	void BindShader_BumpyEnvironmentSkinned() { BindShader_Builtin(BUILTIN_BUMPY_ENVIRONMENT_SKINNED); }
	void BindShader_Depth() { BindShader_Builtin(BUILTIN_DEPTH); }
	void BindShader_DepthSkinned() { BindShader_Builtin(BUILTIN_DEPTH_SKINNED); }
	void BindShader_Shadow() { BindShader_Builtin(BUILTIN_SHADOW); }
	void BindShader_ShadowSkinned() { BindShader_Builtin(BUILTIN_SHADOW_SKINNED); }
	void BindShader_ShadowDebug() { BindShader_Builtin(BUILTIN_SHADOW_DEBUG); }
	void BindShader_ShadowDebugSkinned() { BindShader_Builtin(BUILTIN_SHADOW_DEBUG_SKINNED); }
	void BindShader_BlendLight() { BindShader_Builtin(BUILTIN_BLENDLIGHT); }
	void BindShader_Fog() { BindShader_Builtin(BUILTIN_FOG); }
	void BindShader_FogSkinned() { BindShader_Builtin(BUILTIN_FOG_SKINNED); }
	void BindShader_SkyBox() { BindShader_Builtin(BUILTIN_SKYBOX); }
	void BindShader_WobbleSky() { BindShader_Builtin(BUILTIN_WOBBLESKY); }
	void BindShader_PostProcess() { BindShader_Builtin(BUILTIN_POSTPROCESS); }
	void BindShader_StereoDeGhost() { BindShader_Builtin(BUILTIN_STEREO_DEGHOST); }
	void BindShader_StereoWarp() { BindShader_Builtin(BUILTIN_STEREO_WARP); }
	void BindShader_StereoInterlace() { BindShader_Builtin(BUILTIN_STEREO_INTERLACE); }
	void BindShader_Cine() { BindShader_Builtin(BUILTIN_CINE); }
	void BindShader_CineGUI() { BindShader_Builtin(BUILTIN_CINE_GUI); }
	void BindShader_MotionBlur() { BindShader_Builtin(BUILTIN_MOTION_BLUR); }

private:
	bool IsSkinnedBuiltinRow(int index) const;

	int builtinShaders[MAX_BUILTINS];
	int currentRenderProgram;
	kuList<glslProgramRecord_t> glslPrograms;
	kuStaticList<kuVec4, RENDERPARM_ALL> glslUniforms;
	int currentVertexShader;
	int currentFragmentShader;
	bool noProgramForDraw = false;  // the last bind found no linked program
	kuList<vertexShaderRecord_t> vertexShaders;
	kuList<fragmentShaderRecord_t> fragmentShaders;
};

extern kuRenderProgManager renderProgManager;

// The uniform names of the named render parameters, in parameter order.
extern const char* const GLSLParmNames[RENDERPARM_TOTAL];

extern kuCVar r_useUniformArrays;
extern kuCVar r_alwaysExportGLSL;
extern kuCVar r_displayGLSLCompilerMessages;
extern kuCVar r_skipStripDeadCode;

#endif
