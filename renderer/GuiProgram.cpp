// A textured, vertex-coloured GLSL 1.50 program built at first use, and a white
// image for materials without one.

#include "renderer/GuiProgram.h"

#include <cstring>

#include "framework/Common.h"
#include "renderer/BackEnd.h"
#include "renderer/Image.h"
#include "renderer/OpenGL/qgl.h"

namespace {

const char* const vertexSource =
    "#version 150\n"
    "in vec4 in_Position;\n"
    "in vec4 in_Color;\n"
    "in vec2 in_TexCoord;\n"
    "uniform vec4 rpVertexColorModulate;\n"
    "uniform vec4 rpVertexColorAdd;\n"
    "uniform vec4 rpColor;\n"
    "uniform vec4 rpMVPmatrixX;\n"
    "uniform vec4 rpMVPmatrixY;\n"
    "uniform vec4 rpMVPmatrixZ;\n"
    "uniform vec4 rpMVPmatrixW;\n"
    "uniform vec4 rpTextureMatrixS;\n"
    "uniform vec4 rpTextureMatrixT;\n"
    "out vec2 var_TexCoord;\n"
    "out vec4 var_Color;\n"
    "void main() {\n"
    "	vec4 p = vec4(in_Position.xyz, 1.0);\n"
    "	gl_Position = vec4(dot(p, rpMVPmatrixX), dot(p, rpMVPmatrixY), dot(p, rpMVPmatrixZ), dot(p, rpMVPmatrixW));\n"
    "	vec4 tc = vec4(in_TexCoord, 0.0, 1.0);\n"
    "	var_TexCoord = vec2(dot(tc, rpTextureMatrixS), dot(tc, rpTextureMatrixT));\n"
    "	var_Color = (in_Color * rpVertexColorModulate + rpVertexColorAdd) * rpColor;\n"
    "}\n";

const char* const fragmentSource =
    "#version 150\n"
    "uniform sampler2D samp0;\n"
    "in vec2 var_TexCoord;\n"
    "in vec4 var_Color;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "	fragColor = texture(samp0, var_TexCoord) * var_Color;\n"
    "}\n";

const char* const parmNames[GUIPARM_COUNT] = {"rpVertexColorModulate", "rpVertexColorAdd", "rpColor",
                                              "rpMVPmatrixX",          "rpMVPmatrixY",     "rpMVPmatrixZ",
                                              "rpMVPmatrixW",          "rpTextureMatrixS", "rpTextureMatrixT"};

float parms[GUIPARM_COUNT][4];
GLint locations[GUIPARM_COUNT];
GLuint program = 0;
bool programFailed = false;
bool bound = false;

GLuint Compile(GLenum type, const char* source) {
	const GLuint shader = qglCreateShader(type);
	qglShaderSource(shader, 1, &source, nullptr);
	qglCompileShader(shader);
	GLint ok = GL_FALSE;
	qglGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (ok != GL_TRUE) {
		char log[1024] = "";
		qglGetShaderInfoLog(shader, sizeof(log), nullptr, log);
		common->Warning("the 2D program does not compile: %s", log);
		qglDeleteShader(shader);
		return 0;
	}
	return shader;
}

bool MakeProgram() {
	if (program != 0 || programFailed) {
		return program != 0;
	}
	programFailed = true;
	const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
	const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource);
	if (vs == 0 || fs == 0) {
		return false;
	}
	const GLuint p = qglCreateProgram();
	qglAttachShader(p, vs);
	qglAttachShader(p, fs);
	// the draw-vertex layout's attribute numbers
	qglBindAttribLocation(p, 0, "in_Position");
	qglBindAttribLocation(p, 3, "in_Color");
	qglBindAttribLocation(p, 8, "in_TexCoord");
	qglLinkProgram(p);
	qglDeleteShader(vs);
	qglDeleteShader(fs);
	GLint ok = GL_FALSE;
	qglGetProgramiv(p, GL_LINK_STATUS, &ok);
	if (ok != GL_TRUE) {
		common->Warning("the 2D program does not link");
		qglDeleteProgram(p);
		return false;
	}
	for (int i = 0; i < GUIPARM_COUNT; i++) {
		locations[i] = qglGetUniformLocation(p, parmNames[i]);
	}
	qglUseProgram(p);
	qglUniform1i(qglGetUniformLocation(p, "samp0"), 0);
	qglUseProgram(0);
	program = p;
	programFailed = false;
	return true;
}

}  // namespace

void RB_SetParm(guiParm_t parm, const float value[4]) {
	memcpy(parms[parm], value, sizeof(parms[parm]));
}

const float* RB_GetParm(guiParm_t parm) {
	return parms[parm];
}

void RB_BindTextureColorProgram() {
	if (!MakeProgram()) {
		return;
	}
	qglUseProgram(program);
	bound = true;
}

void RB_UnbindProgram() {
	if (qglUseProgram != nullptr) {
		qglUseProgram(0);
	}
	bound = false;
}

void RB_CommitParms() {
	if (!bound) {
		return;
	}
	for (int i = 0; i < GUIPARM_COUNT; i++) {
		if (locations[i] >= 0) {
			qglUniform4fv(locations[i], 1, parms[i]);
		}
	}
}

void RB_BindMaterialImage(const kuImage* stageImage) {
	kuImage* image = const_cast<kuImage*>(stageImage);
	if (image == nullptr) {
		image = globalImages->whiteImage;
	}
	if (image == nullptr) {
		return;
	}
	image->Bind();
	// the image binds on the current unit, which is unit 0 here
	backEnd.glState.boundTextures[0].texture2D = image->GetTexNum();
}

void RB_ShutdownGuiProgram() {
	if (program != 0 && qglDeleteProgram != nullptr) {
		qglDeleteProgram(program);
	}
	program = 0;
	programFailed = false;
	bound = false;
}

kuImage* R_FindOrAllocImage(const char* name) {
	kuImage* image = globalImages->GetImage(name);
	return image != nullptr ? image : globalImages->AllocImage(name);
}

bool R_UploadImage(const char* name, const uint8_t* data, int width, int height) {
	kuImage* image = globalImages->GetImage(name);
	if (image == nullptr) {
		return false;
	}
	image->UploadScratch(data, width, height);
	return true;
}

void R_CopyFramebufferToImage(kuImage* image, int x, int y, int width, int height) {
	image->CopyFramebuffer(x, y, width, height);
	backEnd.counters.c_copyFrameBuffer++;
}
