// GLSL shaders from program sources through their cache files, program
// linking, and the upload of render parameters.

#include <cstring>

#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/Lexer.h"
#include "kulib/containers/Sort.h"
#include "renderer/GLSLConvert.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"

// Turns program sources into linked GL programs and hands them their parameter values at draw
// time. LoadGLSLShader compiles one stage, FindGLSLProgram looks up or adds a vertex and fragment
// pair, LoadGLSLProgram links it, and CommitUniforms copies glslUniforms into the current program.
// r_useUniformArrays decides in loading, linking and committing whether values travel as one
// packed array per stage or as one uniform per parameter, so it must hold the same value through
// all three. The id 0xFFFFFFFF marks a shader or program that has not been made.
kuCVar r_useUniformArrays("r_useUniformArrays", "1", CVAR_BOOL | CVAR_STATIC, "");
// While this is on, LoadGLSLShader passes over the cached GLSL and converts the source on every
// load, rewriting the cache files as it goes.
kuCVar r_alwaysExportGLSL("r_alwaysExportGLSL", "1", CVAR_BOOL | CVAR_STATIC, "");
kuCVar r_displayGLSLCompilerMessages("r_displayGLSLCompilerMessages", "1", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE,
                                     "Show info messages the GPU driver outputs when compiling the shaders");

// The position in this table is the parameter's index in glslUniforms, so the order must match the
// RENDERPARM values. An entry left out at the end would be a null pointer, which the name searches
// below would then use as a string.
const char* const GLSLParmNames[RENDERPARM_TOTAL] = {
    "rpScreenCorrectionFactor",
    "rpWindowCoord",
    "rpDiffuseModifier",
    "rpSpecularModifier",

    "rpLocalLightOrigin",
    "rpLocalViewOrigin",
    "rpLightProjectionS",
    "rpLightProjectionT",
    "rpLightProjectionQ",
    "rpLightFalloffS",

    "rpBumpMatrixS",
    "rpBumpMatrixT",
    "rpDiffuseMatrixS",
    "rpDiffuseMatrixT",
    "rpSpecularMatrixS",
    "rpSpecularMatrixT",

    "rpVertexColorModulate",
    "rpVertexColorAdd",
    "rpColor",
    "rpViewOrigin",
    "rpGlobalEyePos",

    "rpMVPmatrixX",
    "rpMVPmatrixY",
    "rpMVPmatrixZ",
    "rpMVPmatrixW",

    "rpModelMatrixX",
    "rpModelMatrixY",
    "rpModelMatrixZ",
    "rpModelMatrixW",

    "rpProjectionMatrixX",
    "rpProjectionMatrixY",
    "rpProjectionMatrixZ",
    "rpProjectionMatrixW",

    "rpModelViewMatrixX",
    "rpModelViewMatrixY",
    "rpModelViewMatrixZ",
    "rpModelViewMatrixW",

    "rpTextureMatrixS",
    "rpTextureMatrixT",

    "rpTexGen0S",
    "rpTexGen0T",
    "rpTexGen0Q",
    "rpTexGen0Enabled",

    "rpTexGen1S",
    "rpTexGen1T",
    "rpTexGen1Q",
    "rpTexGen1Enabled",

    "rpWobbleSkyX",
    "rpWobbleSkyY",
    "rpWobbleSkyZ",

    "rpOverbright",
    "rpEnableSkinning",
    "rpAlphaTest",
};

namespace {

// Program name N through format, cut at its last "." and given the stage's suffix.
kuStr StagePath(const char* format, const char* name, const char* suffix) {
	// For example, the format "renderprogs/%s" with the name "sky.vfp" and the suffix ".vertex"
	// gives "renderprogs/sky.vertex".
	kuStr path = va(format, name);
	path.StripFileExtension();
	path += suffix;
	return path;
}

// Cache files go where the user may write: the install folder may be read-only.
const char* const cacheBasePath = "fs_savepath";

void WriteText(const kuStr& path, const kuStr& text) {
	fileSystem->WriteFile(path.c_str(), text.c_str(), text.Length(), cacheBasePath);
}

// The whole file as text; false when it is missing or empty.
bool ReadText(const char* path, kuStr& out) {
	void* buffer = nullptr;
	const int len = fileSystem->ReadFile(path, &buffer, nullptr);
	// An empty file can still come back with a buffer, so this path has to free it too.
	if (len < 1 || buffer == nullptr) {
		if (buffer != nullptr) {
			fileSystem->FreeFile(buffer);
		}
		return false;
	}
	// The text must be taken over before the buffer is freed; it ends at the first zero byte.
	out = static_cast<const char*>(buffer);
	fileSystem->FreeFile(buffer);
	return true;
}

// The shader's or program's info log, when it has one longer than its terminator.
template <typename GetParam, typename GetLog>
bool GetInfoLog(GLuint object, GetParam getParam, GetLog getLog, kuStr* text) {
	// The two GL entry points are passed in because shaders and programs have separate query
	// functions with the same signatures. GL counts the terminator in the length, so 1 means an
	// empty log.
	GLint infoLogLength = 0;
	getParam(object, GL_INFO_LOG_LENGTH, &infoLogLength);
	if (infoLogLength <= 1) {
		return false;
	}
	kuList<char> log;
	// One char more than GL reports, so that the terminator written below at index infoLogLength
	// is still inside the list.
	log.SetNum(infoLogLength + 1);
	getLog(object, infoLogLength, nullptr, log.Ptr());
	log[infoLogLength] = '\0';
	*text = log.Ptr();
	return true;
}

}  // namespace

const char* kuRenderProgManager::GetGLSLParmName(int rp) {
	// User parameters have no entry in the table, so their name is built from the offset:
	// RENDERPARM_USER + 3 gives "rpUser3". This matches the names that LoadGLSLShader and
	// LoadGLSLProgram search for.
	if (rp >= RENDERPARM_USER) {
		return va("rpUser%d", rp - RENDERPARM_USER);
	}
	if (rp < 0 || rp >= RENDERPARM_TOTAL) {
		return "";
	}
	return GLSLParmNames[rp];
}

// Returns the GL shader id, 0 when GL gives no shader object, or 0xFFFFFFFF when the source is
// missing or does not compile. LoadGLSLProgram attaches neither of the two failure values. The
// uniforms list is rewritten only when uniform arrays are in use.
uint32_t kuRenderProgManager::LoadGLSLShader(unsigned int target, const char* name, kuList<int>& uniforms) {
	const bool vertex = target == GL_VERTEX_SHADER;
	const bool es = glConfig.driverKind >= 3 && glConfig.driverKind <= 5;
	const char* cacheFormat = es ? "renderprogs/glsles-1.0/%s" : "renderprogs/glsl-1.50/%s";

	const kuStr inFile = StagePath("renderprogs/%s", name, vertex ? ".vertex" : ".pixel");
	// The stripped HLSL is written out on conversion but not read back here; the GLSL and uniforms
	// files are the ones that serve as the cache.
	const kuStr outFileHLSL = StagePath("renderprogs/hlsl/%s", name, vertex ? "_vertex.hlsl" : "_fragment.hlsl");
	const kuStr outFileGLSL = StagePath(cacheFormat, name, vertex ? "_vertex.glsl" : "_fragment.glsl");
	const kuStr outFileUniforms = StagePath(cacheFormat, name, vertex ? "_vertex.uniforms" : "_fragment.uniforms");

	int64_t hlslTime = -1;
	int64_t glslTime = -1;
	const int hlslLen = fileSystem->ReadFile(inFile.c_str(), nullptr, &hlslTime);
	const int glslLen = fileSystem->ReadFile(outFileGLSL.c_str(), nullptr, &glslTime);

	const bool useArrays = r_useUniformArrays.GetBool();
	kuStr programGLSL;
	kuStr programUniforms;
	bool haveUniformText = false;
	// Equal times count as up to date: a source at 200 with a cache at 200 is reused, with a cache
	// at 150 it is converted again. A source time still at -1 never makes the cache look old.
	if (glslLen > 0 && hlslTime <= glslTime && !r_alwaysExportGLSL.GetBool()) {
		if (!ReadText(outFileGLSL.c_str(), programGLSL)) {
			kuLib::Error("GLSL file %s could not be loaded and may be corrupt", outFileGLSL.c_str());
		}
		if (useArrays) {
			// The GLSL alone is not enough with arrays: it addresses parameters by array slot, and
			// this list says which parameter belongs in which slot.
			if (!ReadText(outFileUniforms.c_str(), programUniforms)) {
				kuLib::Error("uniform file %s could not be loaded and may be corrupt", outFileUniforms.c_str());
			}
			haveUniformText = true;
		}
	} else {
		if (hlslLen < 1) {
			common->Warning("Couldn't load shader source '%s'", inFile.c_str());
			return 0xFFFFFFFF;
		}
		kuStr programHLSL;
		if (!ReadText(inFile.c_str(), programHLSL)) {
			return 0xFFFFFFFF;
		}
		const kuStr stripped = StripDeadCode(programHLSL.c_str(), inFile.c_str());
		programGLSL = ConvertCG2GLSL(stripped, inFile.c_str(), vertex, programUniforms);

		WriteText(outFileHLSL, stripped);
		WriteText(outFileGLSL, programGLSL);
		if (useArrays) {
			WriteText(outFileUniforms, programUniforms);
		}
		haveUniformText = useArrays;
	}

	if (haveUniformText) {
		// A reload must replace the old list, since leftover entries would shift every slot after
		// them.
		uniforms.Clear();
		kuLexer src(0);
		src.LoadMemory(programUniforms.c_str(), programUniforms.Length(), "uniforms");
		kuToken token;
		while (src.ReadToken(&token)) {
			int index = -1;
			for (int i = 0; i < RENDERPARM_TOTAL && index == -1; i++) {
				if (kuStr::Cmp(GLSLParmNames[i], token.c_str()) == 0) {
					index = i;
				}
			}
			for (int i = 0; i < RENDERPARM_USER_COUNT && index == -1; i++) {
				if (kuStr::Cmp(va("rpUser%d", i), token.c_str()) == 0) {
					index = RENDERPARM_USER + i;
				}
			}
			if (index == -1) {
				kuLib::Error("couldn't find uniform %s for %s", token.c_str(), outFileGLSL.c_str());
			}
			// The position in the list is the slot in the shader's array, so the order of the text
			// must be kept. The names rpMVPmatrixX and rpColor, in that order, give the list 21,
			// 18.
			uniforms.Append(index);
		}
	}

	const GLuint shader = qglCreateShader(target);
	if (shader == 0) {
		return 0;
	}
	const char* source[1] = {programGLSL.c_str()};
	// With no length array, GL reads the source up to its terminating zero.
	qglShaderSource(shader, 1, source, nullptr);
	qglCompileShader(shader);

	kuStr text;
	if (GetInfoLog(shader, qglGetShaderiv, qglGetShaderInfoLog, &text)) {
		// Some drivers write a log even on success; these two phrases filter that out. The log is
		// looked at before the compile status, so warnings of a shader that did compile are shown
		// as well.
		if (text.Find("successfully compiled to run on hardware") < 0 && text.Find("No errors.") < 0 &&
		    r_displayGLSLCompilerMessages.GetBool()) {
			common->Printf("While compiling %s program %s\n", vertex ? "vertex" : "fragment", inFile.c_str());
			common->Printf("-----------------\n");
			int lineNumber = 1;
			const char* p = programGLSL.c_str();
			// Lists the generated GLSL with line numbers, so that the lines named in the driver's
			// log can be found. Each step lands on a newline or on the end: "a\n\nb" prints three
			// lines, the middle one with length 0, and the skipped newline keeps the loop moving.
			while (*p != '\0') {
				const char* end = strchr(p, '\n');
				const int len = end != nullptr ? (int)(end - p) : (int)strlen(p);
				const kuStr line = kuStr(p).Left(len);
				common->Printf("%3d: %s\n", lineNumber++, line.c_str());
				p += len;
				if (*p == '\n') {
					p++;
				}
			}
			common->Printf("-----------------\n");
			common->Printf("%s\n", text.c_str());
		}
	}

	GLint compiled = GL_FALSE;
	qglGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
	if (compiled == GL_FALSE) {
		qglDeleteShader(shader);
		return 0xFFFFFFFF;
	}
	return shader;
}

// Does nothing for a program that is already linked, so FindGLSLProgram can call it on every
// lookup.
void kuRenderProgManager::LoadGLSLProgram(int programIndex, int vertexShaderIndex, int fragmentShaderIndex) {
	if (kuNever(programIndex < 0 || programIndex >= glslPrograms.Num())) {
		return;
	}
	glslProgramRecord_t& prog = glslPrograms[programIndex];
	if (prog.progId != 0xFFFFFFFF) {
		return;
	}

	// An index out of range, such as -1, stands for a stage without a shader; the program is then
	// linked from the other stage alone.
	const bool haveVertex = vertexShaderIndex >= 0 && vertexShaderIndex < vertexShaders.Num();
	const bool haveFragment = fragmentShaderIndex >= 0 && fragmentShaderIndex < fragmentShaders.Num();
	const uint32_t vertexProgID = haveVertex ? vertexShaders[vertexShaderIndex].progId : 0xFFFFFFFF;
	const uint32_t fragmentProgID = haveFragment ? fragmentShaders[fragmentShaderIndex].progId : 0xFFFFFFFF;
	const char* vertexName = haveVertex ? vertexShaders[vertexShaderIndex].name.c_str() : "<Invalid>";
	const char* fragmentName = haveFragment ? fragmentShaders[fragmentShaderIndex].name.c_str() : "<Invalid>";

	// without a GL context (materials parsed before the renderer starts, or never) the link waits until the
	// program is looked up again with one
	if (qglCreateProgram == nullptr) {
		return;
	}
	const GLuint program = qglCreateProgram();
	GLint linked = GL_FALSE;
	if (program != 0) {
		if (vertexProgID != 0xFFFFFFFF && vertexProgID != 0) {
			qglAttachShader(program, vertexProgID);
		}
		if (fragmentProgID != 0xFFFFFFFF && fragmentProgID != 0) {
			qglAttachShader(program, fragmentProgID);
		}
		// Attribute locations take effect at link time, so they have to be bound before
		// qglLinkProgram.
		for (int i = 0; i < numAttribsPC; i++) {
			if (attribsPC[i].flags & AT_VS_IN) {
				qglBindAttribLocation(program, attribsPC[i].bind, attribsPC[i].glsl);
			}
		}
		qglLinkProgram(program);

		kuStr text;
		if (GetInfoLog(program, qglGetProgramiv, qglGetProgramInfoLog, &text)) {
			if (text.Find("Vertex shader(s) linked, fragment shader(s) linked.") < 0 && text.Find("No errors.") < 0) {
				common->Printf("While linking GLSL program %d with vertexShader %s and fragmentShader %s\n",
				               programIndex, vertexName, fragmentName);
				common->Printf("%s\n", text.c_str());
			}
		}
		qglGetProgramiv(program, GL_LINK_STATUS, &linked);
	}
	// Also reached when GL gave no program object, because linked then still holds GL_FALSE.
	if (linked == GL_FALSE) {
		if (program != 0) {
			qglDeleteProgram(program);
		}
		kuLib::Error("While linking GLSL program %d with vertexShader %s and fragmentShader %s\n", programIndex,
		             vertexName, fragmentName);
	}

	if (r_useUniformArrays.GetBool()) {
		// A location is -1 when the program has no such active array; CommitUniforms then skips
		// that stage.
		prog.vertexUniformArray = qglGetUniformLocation(program, "_va_");
		prog.fragmentUniformArray = qglGetUniformLocation(program, "_fa_");
	} else {
		prog.uniformLocations.Clear();
		for (int i = 0; i < RENDERPARM_TOTAL; i++) {
			const GLint loc = qglGetUniformLocation(program, GLSLParmNames[i]);
			// Parameters the program does not use have no location and are left out, which keeps
			// the per-draw loop in CommitUniforms short.
			if (loc != -1) {
				prog.uniformLocations.Append({i, loc});
			}
		}
		for (int i = 0; i < RENDERPARM_USER_COUNT; i++) {
			const GLint loc = qglGetUniformLocation(program, va("rpUser%d", i));
			if (loc != -1) {
				prog.uniformLocations.Append({RENDERPARM_USER + i, loc});
			}
		}
		prog.uniformLocations.Sort(kuSort_QuickUniforms());
	}

	if (glConfig.hasGpuSkinning && qglGetUniformBlockIndex != nullptr) {
		const GLuint blockIndex = qglGetUniformBlockIndex(program, "matrices_ubo");
		if (blockIndex != GL_INVALID_INDEX) {
			qglUniformBlockBinding(program, blockIndex, 0);  // where the joint buffer is bound
		}
	}

	// qglUniform1i writes to the current program, so this one must be current before its samplers
	// are set. Sampler samp3 reads from texture unit 3. The program stays current on return.
	qglUseProgram(program);
	for (int i = 0; i < 16; i++) {
		const GLint loc = qglGetUniformLocation(program, va("samp%d", i));
		if (loc != -1) {
			qglUniform1i(loc, i);
		}
	}

	if (haveVertex) {
		prog.name = vertexShaders[vertexShaderIndex].name;
		prog.name.StripFileExtension();
	}
	// The id is stored after the setup above, so a call that returned early leaves 0xFFFFFFFF and
	// a later one can try again.
	prog.progId = program;
	prog.vertexShaderIndex = vertexShaderIndex;
	prog.fragmentShaderIndex = fragmentShaderIndex;
}

int kuRenderProgManager::FindGLSLProgram(const char* name, int vIndex, int fIndex) {
	for (int i = 0; i < glslPrograms.Num(); i++) {
		// The pair of shader indexes identifies a program; the name is not compared.
		if (glslPrograms[i].vertexShaderIndex == vIndex && glslPrograms[i].fragmentShaderIndex == fIndex) {
			LoadGLSLProgram(i, vIndex, fIndex);
			return i;
		}
	}
	glslProgramRecord_t program;
	program.name = name;
	const int index = glslPrograms.Append(program);
	LoadGLSLProgram(index, vIndex, fIndex);
	return index;
}

// Returns false when there is no usable program for the draw. With neither stage bound there is
// nothing to upload, and that counts as success.
bool kuRenderProgManager::CommitUniforms() {
	if (noProgramForDraw) {
		return false;
	}
	if (currentVertexShader == -1 && currentFragmentShader == -1) {
		return true;  // nothing bound: the GL has no program to take values
	}
	if (currentRenderProgram < 0 || currentRenderProgram >= glslPrograms.Num()) {
		return false;
	}
	const glslProgramRecord_t& prog = glslPrograms[currentRenderProgram];

	if (!r_useUniformArrays.GetBool()) {
		for (const glslUniformLocation_t& u : prog.uniformLocations) {
			qglUniform4fv(u.uniformIndex, 1, glslUniforms[u.parmIndex].ToFloatPtr());
		}
		return true;
	}

	kuVec4 staging[RENDERPARM_ALL];
	// Gathers the parameters one stage uses into consecutive slots and sends them in a single
	// call. This relies on kuVec4 being four packed floats.
	auto upload = [&](const kuList<int>& list, int location) {
		if (location == -1 || list.Num() == 0) {
			return;
		}
		const int count = list.Num() < RENDERPARM_ALL ? list.Num() : RENDERPARM_ALL;
		for (int i = 0; i < count; i++) {
			// With the list 21, 18, slot 0 gets glslUniforms[21] and slot 1 gets glslUniforms[18],
			// the order in which the shader indexes its array.
			staging[i] = glslUniforms[list[i]];
		}
		qglUniform4fv(location, count, staging[0].ToFloatPtr());
	};
	if (prog.vertexShaderIndex >= 0 && prog.vertexShaderIndex < vertexShaders.Num()) {
		upload(vertexShaders[prog.vertexShaderIndex].uniforms, prog.vertexUniformArray);
	}
	if (prog.fragmentShaderIndex >= 0 && prog.fragmentShaderIndex < fragmentShaders.Num()) {
		upload(fragmentShaders[prog.fragmentShaderIndex].uniforms, prog.fragmentUniformArray);
	}
	return true;
}
