#ifndef RENDERER_GUIPROGRAM_H
#define RENDERER_GUIPROGRAM_H

// The back end's way to its GPU programs and the images of a material, in one
// place: the program manager's textured, vertex-coloured built-in and the
// render parameters it reads. Main thread, with the context.

#include <cstdint>

class kuImage;
class kuMaterial;

// Render parameters the programs read: four floats each.
enum guiParm_t {
	GUIPARM_VERTEX_COLOR_MODULATE,
	GUIPARM_VERTEX_COLOR_ADD,
	GUIPARM_COLOR,
	GUIPARM_MVP_X,
	GUIPARM_MVP_Y,
	GUIPARM_MVP_Z,
	GUIPARM_MVP_W,
	GUIPARM_TEXTURE_MATRIX_S,
	GUIPARM_TEXTURE_MATRIX_T,
	GUIPARM_COUNT
};

void RB_SetParm(guiParm_t parm, const float value[4]);
const float* RB_GetParm(guiParm_t parm);
// The texture_color built-in: texture times colour times vertex colour.
void RB_BindTextureColorProgram();
void RB_UnbindProgram();
// Every render parameter back to zero.
void RB_ZeroParms();
// Uploads the parameters to the program bound; false when the draw must be skipped.
bool RB_CommitParms();
// Binds a stage's image on unit 0, white for none.
void RB_BindMaterialImage(const kuImage* stageImage);
// The named image, made empty when there is none; null while images cannot be made.
kuImage* R_FindOrAllocImage(const char* name);
// Replaces the named image's pixels; false when there is no such image.
bool R_UploadImage(const char* name, const uint8_t* data, int width, int height);
// Copies the back buffer rectangle into the image.
void R_CopyFramebufferToImage(kuImage* image, int x, int y, int width, int height);

// Nothing is left to free: the managers own programs and images.
void RB_ShutdownGuiProgram();

#endif
