// Images made by generators rather than files, created once at start-up.

#include <cstring>

#include "renderer/images/Image.h"

namespace {

// Builds the small images that need no picture file and keeps them in the manager's named
// pointers. CreateIntrinsicImages registers each generator through ImageFromFunction, which runs
// it at once, and the generator hands its pixels to GenerateImage. The record remembers its
// generator, so a reload simply runs it again.
void FillImage(kuImage* image, int width, int height, const uint8_t rgba[4], textureFilter_t filter,
               textureRepeat_t repeat, textureUsage_t usage) {
	// Room for 16 x 16 texels: width * height may not exceed 256.
	uint8_t data[16 * 16 * 4];
	for (int i = 0; i < width * height; i++) {
		memcpy(data + i * 4, rgba, 4);
	}
	image->GenerateImage(data, width, height, filter, repeat, usage);
}

void R_DefaultImage(kuImage* image) {
	image->MakeDefault();
}

void R_WhiteImage(kuImage* image) {
	const uint8_t white[4] = {255, 255, 255, 255};
	FillImage(image, 16, 16, white, TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
}

void R_BlackImage(kuImage* image) {
	const uint8_t black[4] = {0, 0, 0, 0};
	FillImage(image, 16, 16, black, TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
}

void R_FlatNormalImage(kuImage* image) {
	const uint8_t flat[4] = {128, 128, 255, 255};
	FillImage(image, 2, 2, flat, TF_DEFAULT, TR_REPEAT, TD_BUMP);
}

// Placeholders the render system fills by copying the frame; texel 0 marks an image never filled.
void R_RGBA8Image(kuImage* image) {
	// Four bytes are given and the language zeroes the rest, so only texel 0 carries the mark.
	uint8_t data[16 * 16 * 4] = {0x10, 0x20, 0x30, 0x60};
	image->GenerateImage(data, 16, 16, TF_DEFAULT, TR_REPEAT, TD_SCRATCH);
}

void R_DepthImage(kuImage* image) {
	uint8_t data[16 * 16 * 4] = {0x10, 0x20, 0x30, 0x60};
	image->GenerateImage(data, 16, 16, TF_NEAREST, TR_CLAMP, TD_DEPTH);
}

}  // namespace

void kuImageManager::CreateIntrinsicImages() {
	// First, because file requests with an empty or default name answer with this image.
	defaultImage = ImageFromFunction("_default", R_DefaultImage);
	whiteImage = ImageFromFunction("_white", R_WhiteImage);
	blackImage = ImageFromFunction("_black", R_BlackImage);
	flatNormalImage = ImageFromFunction("_flat", R_FlatNormalImage);
	scratchImage = ImageFromFunction("_scratch", R_RGBA8Image);
	currentRenderImage = ImageFromFunction("_currentRender", R_RGBA8Image);
	currentDepthImage = ImageFromFunction("_currentDepth", R_DepthImage);

	// Ordinary file images: requested outside a level load, they load now and BeginLevelLoad keeps
	// their textures.
	loadingIconImage = ImageFromFile("textures/loadingicon2", TF_DEFAULT, TR_CLAMP, TD_DEFAULT, CF_2D);
	hellLoadingIconImage = ImageFromFile("textures/loadingicon3", TF_DEFAULT, TR_CLAMP, TD_DEFAULT, CF_2D);
}
