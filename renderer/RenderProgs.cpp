// The GPU program manager: its tables, the built-in programs, binding and
// reloading. Loading and linking are in RenderProgs_GLSL.cpp.

#include "renderer/RenderProgs.h"

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"

kuRenderProgManager renderProgManager;

namespace {

// One built-in program. The row's position in the table, not index, numbers its records:
// BUILTIN_SHADOW is number 17 but sits in row 29.
struct builtinShaders_t {
	int index;  // built-in number
	const char* name;
	bool skinned;
};

// Rows may stand in any order because Init maps numbers to rows. NUM_BUILTIN_ROWS has to match the
// row count: a larger value would add zeroed rows with a null name and number 0, which is
// BUILTIN_GUI.
const builtinShaders_t builtins[NUM_BUILTIN_ROWS] = {
    {BUILTIN_GUI, "gui.vfp", false},
    {BUILTIN_COLOR, "color.vfp", false},
    {BUILTIN_TEXTURE, "texture.vfp", false},
    {BUILTIN_TEXTURE_VERTEXCOLOR, "texture_color.vfp", false},
    {BUILTIN_TEXTURE_VERTEXCOLOR_SKINNED, "texture_color_skinned.vfp", true},
    {BUILTIN_TEXTURE_TEXGEN_VERTEXCOLOR, "texture_color_texgen.vfp", false},
    {BUILTIN_INTERACTION, "interaction.vfp", false},
    {BUILTIN_INTERACTION_SKINNED, "interaction_skinned.vfp", true},
    {BUILTIN_INTERACTION_AMBIENT, "interactionAmbient.vfp", false},
    {BUILTIN_INTERACTION_AMBIENT_SKINNED, "interactionAmbient_skinned.vfp", true},
    {BUILTIN_ENVIRONMENT, "environment.vfp", false},
    {BUILTIN_ENVIRONMENT_SKINNED, "environment_skinned.vfp", true},
    {BUILTIN_BUMPY_ENVIRONMENT, "bumpyEnvironment.vfp", false},
    {BUILTIN_BUMPY_ENVIRONMENT_SKINNED, "bumpyEnvironment_skinned.vfp", true},
    {BUILTIN_DEPTH, "depth.vfp", false},
    {BUILTIN_DEPTH_SKINNED, "depth_skinned.vfp", true},
    {BUILTIN_SHADOW_DEBUG, "shadowDebug.vfp", false},
    {BUILTIN_SHADOW_DEBUG_SKINNED, "shadowDebug_skinned.vfp", true},
    {BUILTIN_BLENDLIGHT, "blendlight.vfp", false},
    {BUILTIN_FOG, "fog.vfp", false},
    {BUILTIN_FOG_SKINNED, "fog_skinned.vfp", true},
    {BUILTIN_SKYBOX, "skybox.vfp", false},
    {BUILTIN_WOBBLESKY, "wobblesky.vfp", false},
    {BUILTIN_POSTPROCESS, "postprocess.vfp", false},
    {BUILTIN_STEREO_DEGHOST, "stereoDeGhost.vfp", false},
    {BUILTIN_STEREO_WARP, "stereoWarp.vfp", false},
    {BUILTIN_CINE, "cine.vfp", false},
    {BUILTIN_CINE_GUI, "cine_gui.vfp", false},
    {BUILTIN_STEREO_INTERLACE, "stereoInterlace.vfp", false},
    {BUILTIN_SHADOW, "shadow.vfp", false},
    {BUILTIN_SHADOW_SKINNED, "shadow_skinned.vfp", true},
};

// The kill has to come first, since LoadAllShaders passes over shaders that still hold a GL
// object. Neither step resizes a list, so indices held elsewhere stay valid.
void R_ReloadShaders(const kuCmdArgs& args) {
	renderProgManager.KillAllShaders();
	renderProgManager.LoadAllShaders();
}

// Accepts 0..52 and 128..135. The value table also has slots for the gap between them, but 60, for
// example, is refused.
bool ValidParm(int rp) {
	return (rp >= 0 && rp < RENDERPARM_TOTAL) || (rp >= RENDERPARM_USER && rp < RENDERPARM_ALL);
}

}  // namespace

kuRenderProgManager::kuRenderProgManager() {
	for (int& slot : builtinShaders) {
		slot = -1;
	}
	currentRenderProgram = -1;
	currentVertexShader = -1;
	currentFragmentShader = -1;
	glslPrograms.SetGranularity(16);
	vertexShaders.SetGranularity(16);
	fragmentShaders.SetGranularity(16);
}

kuRenderProgManager::~kuRenderProgManager() {}

// Shaders appended after the built-in rows give false here, so a lack of GPU skinning never holds
// them back.
bool kuRenderProgManager::IsSkinnedBuiltinRow(int index) const {
	return index >= 0 && index < NUM_BUILTIN_ROWS && builtins[index].skinned;
}

// Reads glConfig.hasGpuSkinning, which must be settled by now. Records that survive from an
// earlier run keep their progId and would not be compiled again, so a new context needs Shutdown
// on the old one first.
void kuRenderProgManager::Init() {
	common->Printf("----- Initializing Render Shaders -----\n");

	for (int& slot : builtinShaders) {
		slot = -1;
	}
	currentVertexShader = -1;
	currentFragmentShader = -1;
	noProgramForDraw = false;

	// The built-in rows own indices 0..30; what materials added in an earlier context falls out.
	while (vertexShaders.Num() < NUM_BUILTIN_ROWS) {
		vertexShaders.Append(vertexShaderRecord_t());
	}
	while (fragmentShaders.Num() < NUM_BUILTIN_ROWS) {
		fragmentShaders.Append(fragmentShaderRecord_t());
	}
	while (glslPrograms.Num() < NUM_BUILTIN_ROWS) {
		glslPrograms.Append(glslProgramRecord_t());
	}
	vertexShaders.SetNum(NUM_BUILTIN_ROWS);
	fragmentShaders.SetNum(NUM_BUILTIN_ROWS);
	glslPrograms.SetNum(NUM_BUILTIN_ROWS);

	for (int j = 0; j < NUM_BUILTIN_ROWS; j++) {
		vertexShaders[j].name = builtins[j].name;
		fragmentShaders[j].name = builtins[j].name;
		// Set before the skinning check, so a skinned built-in keeps its slot even without GPU
		// skinning. Binding it then finds an unlinked program and marks the draw to be skipped.
		builtinShaders[builtins[j].index] = j;
		if (builtins[j].skinned && !glConfig.hasGpuSkinning) {
			continue;
		}
		LoadVertexShader(j);
		LoadFragmentShader(j);
		LoadGLSLProgram(j, j, j);
	}

	// Only missing entries are added, so values stored before Init survive.
	while (glslUniforms.Num() < RENDERPARM_ALL) {
		glslUniforms.Append(kuVec4(0.0f, 0.0f, 0.0f, 0.0f));
	}
	glslUniforms.SetNum(RENDERPARM_ALL);

	// Built-ins take usesJoints from the table, while FindVertexShader derives it from the
	// uniforms. Without GPU skinning the flag stays off.
	if (glConfig.hasGpuSkinning) {
		for (int j = 0; j < NUM_BUILTIN_ROWS; j++) {
			if (builtins[j].skinned) {
				vertexShaders[j].usesJoints = true;
			}
		}
	}

	cmdSystem->AddCommand("reloadShaders", R_ReloadShaders, CMD_RENDERER, "reloads shaders");
}

void kuRenderProgManager::Shutdown() {
	KillAllShaders();
}

void kuRenderProgManager::LoadAllShaders() {
	// Skinned built-ins without GPU skinning stay unbuilt, as Init leaves them: their programs
	// would link with no shader and fail.
	for (int i = 0; i < vertexShaders.Num(); i++) {
		if (IsSkinnedBuiltinRow(i) && !glConfig.hasGpuSkinning) {
			continue;
		}
		if (vertexShaders[i].progId == 0xFFFFFFFF) {
			vertexShaders[i].progId =
			    LoadGLSLShader(GL_VERTEX_SHADER, vertexShaders[i].name.c_str(), vertexShaders[i].uniforms);
		}
	}
	for (int i = 0; i < fragmentShaders.Num(); i++) {
		if (IsSkinnedBuiltinRow(i) && !glConfig.hasGpuSkinning) {
			continue;
		}
		if (fragmentShaders[i].progId == 0xFFFFFFFF) {
			fragmentShaders[i].progId =
			    LoadGLSLShader(GL_FRAGMENT_SHADER, fragmentShaders[i].name.c_str(), fragmentShaders[i].uniforms);
		}
	}
	// Programs come after both shader loops because linking needs the compiled shaders. A record
	// with neither shader index has nothing to link.
	for (int i = 0; i < glslPrograms.Num(); i++) {
		const glslProgramRecord_t& prog = glslPrograms[i];
		if ((IsSkinnedBuiltinRow(i) && !glConfig.hasGpuSkinning) ||
		    (prog.vertexShaderIndex == -1 && prog.fragmentShaderIndex == -1)) {
			continue;
		}
		LoadGLSLProgram(i, prog.vertexShaderIndex, prog.fragmentShaderIndex);
	}
}

// Unbinding first clears the current pair; otherwise the next BindShader of the same pair would
// return early and never select the rebuilt program. Resetting each progId marks the record as
// unbuilt, so a second call deletes nothing.
void kuRenderProgManager::KillAllShaders() {
	Unbind();
	for (vertexShaderRecord_t& vs : vertexShaders) {
		if (vs.progId != 0xFFFFFFFF) {
			qglDeleteShader(vs.progId);
			vs.progId = 0xFFFFFFFF;
		}
	}
	for (fragmentShaderRecord_t& fs : fragmentShaders) {
		if (fs.progId != 0xFFFFFFFF) {
			qglDeleteShader(fs.progId);
			fs.progId = 0xFFFFFFFF;
		}
	}
	for (glslProgramRecord_t& prog : glslPrograms) {
		if (prog.progId != 0xFFFFFFFF) {
			qglDeleteProgram(prog.progId);
			prog.progId = 0xFFFFFFFF;
		}
	}
}

// A match can be a built-in row, whose index is then returned. The match is loaded too, as its GL
// object may have been deleted since.
int kuRenderProgManager::FindVertexShader(const char* name) {
	for (int i = 0; i < vertexShaders.Num(); i++) {
		if (kuStr::Icmp(name, vertexShaders[i].name.c_str()) == 0) {
			LoadVertexShader(i);
			return i;
		}
	}
	vertexShaderRecord_t shader;
	shader.name = name;
	const int index = vertexShaders.Append(shader);
	LoadVertexShader(index);
	currentVertexShader = index;

	// The compile above fills this list, so the scan cannot come earlier. It runs for new shaders
	// only; the flags then stay with the record across reloads.
	for (int parm : vertexShaders[index].uniforms) {
		if (parm == RENDERPARM_ENABLE_SKINNING) {
			vertexShaders[index].usesJoints = true;
			vertexShaders[index].optionalSkinning = true;
		}
	}
	return index;
}

int kuRenderProgManager::FindFragmentShader(const char* name) {
	for (int i = 0; i < fragmentShaders.Num(); i++) {
		if (kuStr::Icmp(name, fragmentShaders[i].name.c_str()) == 0) {
			LoadFragmentShader(i);
			return i;
		}
	}
	fragmentShaderRecord_t shader;
	shader.name = name;
	const int index = fragmentShaders.Append(shader);
	LoadFragmentShader(index);
	currentFragmentShader = index;
	return index;
}

// Does nothing for a shader that is already built, so callers may repeat it freely. A record left
// at all bits set is tried again on the next call.
void kuRenderProgManager::LoadVertexShader(int index) {
	if (kuNever(index < 0 || index >= vertexShaders.Num())) {
		return;
	}
	vertexShaderRecord_t& vs = vertexShaders[index];
	if (vs.progId == 0xFFFFFFFF) {
		vs.progId = LoadGLSLShader(GL_VERTEX_SHADER, vs.name.c_str(), vs.uniforms);
	}
}

void kuRenderProgManager::LoadFragmentShader(int index) {
	if (kuNever(index < 0 || index >= fragmentShaders.Num())) {
		return;
	}
	fragmentShaderRecord_t& fs = fragmentShaders[index];
	if (fs.progId == 0xFFFFFFFF) {
		fs.progId = LoadGLSLShader(GL_FRAGMENT_SHADER, fs.name.c_str(), fs.uniforms);
	}
}

// Picks the program in one of three ways: a built-in uses vIndex, since its row numbers all three
// records; a progIndex other than -1 is taken as given; -1 searches for the first program with
// this pair. Passing a known progIndex saves that linear search.
void kuRenderProgManager::BindShader(int progIndex, int vIndex, int fIndex, bool builtin) {
	// An early return leaves noProgramForDraw as it was, so repeating a bind that found no program
	// still skips the draw.
	if (currentVertexShader == vIndex && currentFragmentShader == fIndex) {
		return;
	}

	int p = progIndex;
	if (builtin) {
		p = vIndex;
	} else if (progIndex == -1) {
		p = -1;
		for (int i = 0; i < glslPrograms.Num(); i++) {
			if (glslPrograms[i].vertexShaderIndex == vIndex && glslPrograms[i].fragmentShaderIndex == fIndex) {
				p = i;
				break;
			}
		}
	}

	currentVertexShader = vIndex;
	currentFragmentShader = fIndex;

	// Without a linked program the draw must not run with whatever program came before.
	if (p < 0 || p >= glslPrograms.Num() || glslPrograms[p].progId == 0xFFFFFFFF) {
		// currentRenderProgram keeps its former value here, so this flag, not CurrentProgram,
		// tells whether a draw may run.
		noProgramForDraw = true;
		qglUseProgram(0);
		return;
	}

	noProgramForDraw = false;
	currentRenderProgram = p;
	if (renderLog.DetailLevel() != 0) {
		renderLog.Printf("Binding GLSL Program %s\n", glslPrograms[p].name.c_str());
	}
	qglUseProgram(glslPrograms[p].progId);
}

// BUILTIN_SHADOW, number 17, gives slot 29, so vertex shader, fragment shader and program are all
// record 29.
void kuRenderProgManager::BindShader_Builtin(int builtinNumber) {
	const int slot = BuiltinSlot(builtinNumber);
	BindShader(-1, slot, slot, true);
}

// Gives -1 for a number outside 0..33 and for one without a row, such as BUILTIN_MOTION_BLUR.
// Before the first Init that holds for every number.
int kuRenderProgManager::BuiltinSlot(int builtinNumber) const {
	if (builtinNumber < 0 || builtinNumber >= MAX_BUILTINS) {
		return -1;
	}
	return builtinShaders[builtinNumber];
}

void kuRenderProgManager::Unbind() {
	currentVertexShader = -1;
	currentFragmentShader = -1;
	noProgramForDraw = false;
	// The pointer is null until the GL functions are loaded; the test lets Unbind, and so
	// KillAllShaders, run before that.
	if (qglUseProgram != nullptr) {
		qglUseProgram(0);
	}
}

// After Unbind the index is -1, which counts as reading no joints.
bool kuRenderProgManager::ShaderUsesJoints() const {
	return currentVertexShader >= 0 && currentVertexShader < vertexShaders.Num() &&
	       vertexShaders[currentVertexShader].usesJoints;
}

bool kuRenderProgManager::ShaderHasOptionalSkinning() const {
	return currentVertexShader >= 0 && currentVertexShader < vertexShaders.Num() &&
	       vertexShaders[currentVertexShader].optionalSkinning;
}

void kuRenderProgManager::SetRenderParm(renderParm_t rp, const float* value) {
	SetUniformValue(rp, value);
}

// Four floats go to each parameter: RENDERPARM_MVPMATRIX_X with count 4 puts values 0..3 in X,
// 4..7 in Y, 8..11 in Z and 12..15 in W.
void kuRenderProgManager::SetRenderParms(renderParm_t rp, const float* values, int count) {
	for (int i = 0; i < count; i++) {
		SetRenderParm(static_cast<renderParm_t>(rp + i), values + i * 4);
	}
}

// Copies four floats, so the caller's array need not outlive the call. An invalid parameter or a
// null value leaves the table untouched.
void kuRenderProgManager::SetUniformValue(renderParm_t rp, const float* value) {
	if (kuNever(!ValidParm(rp) || value == nullptr)) {
		return;
	}
	while (glslUniforms.Num() < RENDERPARM_ALL) {
		glslUniforms.Append(kuVec4(0.0f, 0.0f, 0.0f, 0.0f));  // set before Init
	}
	glslUniforms[rp] = kuVec4(value[0], value[1], value[2], value[3]);
}

// Clears the whole table, user parameters and unnamed slots included.
void kuRenderProgManager::ZeroUniforms() {
	glslUniforms.SetNum(RENDERPARM_ALL);
	for (int i = 0; i < RENDERPARM_ALL; i++) {
		glslUniforms[i] = kuVec4(0.0f, 0.0f, 0.0f, 0.0f);
	}
}

// The reference points into the live table, so a later SetRenderParm shows through it; copy the
// vector to keep an old value. Invalid parameters, and reads before the table is filled, get a
// shared zero vector.
const kuVec4& kuRenderProgManager::GetRenderParm(renderParm_t rp) const {
	static const kuVec4 zero(0.0f, 0.0f, 0.0f, 0.0f);
	if (!ValidParm(rp) || rp >= glslUniforms.Num()) {
		return zero;
	}
	return glslUniforms[rp];
}
