// The back end's programs are the program manager's built-ins; images come
// from the image manager.

#include "renderer/GuiProgram.h"

#include "framework/Common.h"
#include "renderer/BackEnd.h"
#include "renderer/RenderProgs.h"
#include "renderer/images/Image.h"

namespace {

// Indexed by guiParm_t, so the entries must keep that enum's order: GUIPARM_MVP_Y is value 4 and
// picks the fifth entry, RENDERPARM_MVPMATRIX_Y. An enumerator added without an entry here would
// still compile and read a zero-filled slot.
const renderParm_t parmOf[GUIPARM_COUNT] = {
    RENDERPARM_VERTEXCOLOR_MODULATE, RENDERPARM_VERTEXCOLOR_ADD, RENDERPARM_COLOR,
    RENDERPARM_MVPMATRIX_X,          RENDERPARM_MVPMATRIX_Y,     RENDERPARM_MVPMATRIX_Z,
    RENDERPARM_MVPMATRIX_W,          RENDERPARM_TEXTUREMATRIX_S, RENDERPARM_TEXTUREMATRIX_T};

}  // namespace

void RB_SetParm(guiParm_t parm, const float value[4]) {
	renderProgManager.SetRenderParm(parmOf[parm], value);
}

const float* RB_GetParm(guiParm_t parm) {
	return renderProgManager.GetRenderParm(parmOf[parm]).ToFloatPtr();
}

void RB_BindTextureColorProgram() {
	renderProgManager.BindShader_Builtin(BUILTIN_TEXTURE_VERTEXCOLOR);
}

void RB_UnbindProgram() {
	renderProgManager.Unbind();
}

void RB_ZeroParms() {
	renderProgManager.ZeroUniforms();
}

bool RB_CommitParms() {
	return renderProgManager.CommitUniforms();
}

void RB_BindMaterialImage(const kuImage* stageImage) {
	// Binding can load the image on first use and so needs it non-const, while the stage's pointer
	// is const.
	kuImage* image = const_cast<kuImage*>(stageImage);
	if (image == nullptr) {
		image = globalImages->whiteImage;
	}
	// With no white image either, nothing is bound and the unit keeps its last texture.
	if (image == nullptr) {
		return;
	}
	image->Bind();
}

void RB_ShutdownGuiProgram() {}

// The lookup comes first so that an existing image is returned with its contents instead of a
// second one being made under its name.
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
}
