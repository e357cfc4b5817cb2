// Image records: options, generating from memory, loading from picture files
// through image programs, reloading and scratch uploads. The OpenGL side is
// renderer/OpenGL/gl_Image.cpp.

#include <algorithm>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "renderer/RenderLocal.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageProgram.h"
#include "renderer/world/RenderMemory.h"

namespace {

// Textures are kept as plain RGBA8; a full mip chain for the mip-mapped filter.
void CompleteOptions(kuImageOpts& opts, textureFilter_t filter) {
	opts.format = FMT_RGBA8;
	opts.colorFormat = CFM_DEFAULT;
	opts.numLevels = 1;
	if (filter == TF_DEFAULT) {
		for (int side = std::max(opts.width, opts.height); side > 1; side >>= 1) {
			opts.numLevels++;
		}
	}
}

}  // namespace

kuImage::kuImage(const char* name) : imgName(name) {}

kuImage::~kuImage() {
	PurgeImage();
}

int kuImage::StorageSize() const {
	if (!IsLoaded()) {
		return 0;
	}
	int64_t size = static_cast<int64_t>(opts.width) * opts.height;
	if (opts.numLevels > 1) {
		size = size * 4 / 3;
	}
	return static_cast<int>(size * 4);
}

void kuImage::GenerateImage(const uint8_t* pic, int width, int height, textureFilter_t filter_, textureRepeat_t repeat_,
                            textureUsage_t usage_) {
	PurgeImage();
	filter = filter_;
	repeat = repeat_;
	usage = usage_;
	cubeFiles = CF_2D;
	opts.textureType = TT_2D;
	opts.width = width;
	opts.height = height;
	CompleteOptions(opts, filter);
	if (!R_IsInitialized()) {
		return;
	}
	AllocStorage();
	UploadLevel0(pic);
}

void kuImage::AllocImage(const kuImageOpts& imgOpts, textureFilter_t filter_, textureRepeat_t repeat_) {
	filter = filter_;
	repeat = repeat_;
	opts = imgOpts;
	CompleteOptions(opts, filter);
	PurgeImage();
	if (R_IsInitialized()) {
		AllocStorage();
	}
}

void kuImage::MakeDefault() {
	uint8_t data[16][16][4];
	if (cvarSystem->IsInitialized() && cvarSystem->GetCVarBool("developer")) {
		// a grey square in a white frame, easy to spot on screen
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				const bool border = x == 0 || x == 15 || y == 0 || y == 15;
				const uint8_t v = border ? 255 : 32;
				data[y][x][0] = data[y][x][1] = data[y][x][2] = v;
				data[y][x][3] = 255;
			}
		}
	} else {
		memset(data, 0, sizeof(data));
	}
	GenerateImage(&data[0][0][0], 16, 16, TF_DEFAULT, TR_REPEAT, TD_DEFAULT);
	defaulted = true;
}

void kuImage::ActuallyLoadImage(bool fromBind) {
	if (generator != nullptr) {
		if (R_IsInitialized() || opts.width == 0) {
			generator(this);
		}
		return;
	}
	if (cubeFiles != CF_2D) {
		// cube maps come with the full image subsystem; until then the image has no storage
		kuLib::Warning("Couldn't load cube image: %s", GetName());
		return;
	}
	uint8_t* pic = nullptr;
	int width = 0;
	int height = 0;
	R_LoadImageProgram(GetName(), &pic, &width, &height, &sourceTimestamp, &usage);
	if (pic == nullptr) {
		kuLib::Warning("Couldn't load image: %s", GetName());
		uint8_t zero[8 * 8 * 4] = {};
		opts.textureType = TT_2D;
		opts.width = opts.height = 8;
		CompleteOptions(opts, TF_LINEAR);
		if (R_IsInitialized()) {
			AllocStorage();
			UploadLevel0(zero);
		}
		return;
	}
	opts.textureType = TT_2D;
	opts.width = width;
	opts.height = height;
	CompleteOptions(opts, filter);
	// without a renderer only the size is kept, so layout code can still measure
	if (R_IsInitialized()) {
		AllocStorage();
		UploadLevel0(pic);
	}
	R_StaticFree(pic);
}

void kuImage::Reload(bool force) {
	if (generator != nullptr) {
		common->DPrintf("regenerating %s.\n", GetName());
		generator(this);
		return;
	}
	if (!force) {
		int64_t current = 0;
		R_LoadImageProgram(GetName(), nullptr, nullptr, nullptr, &current);
		if (current <= sourceTimestamp) {
			return;
		}
	}
	common->DPrintf("reloading %s.\n", GetName());
	PurgeImage();
	ActuallyLoadImage(false);
}

void kuImage::UploadScratch(const uint8_t* pic, int columns, int rows) {
	if (opts.textureType != TT_2D || usage != TD_SCRATCH || !IsLoaded()) {
		GenerateImage(pic, columns, rows, TF_LINEAR, TR_REPEAT, TD_SCRATCH);
		return;
	}
	if (columns != opts.width || rows != opts.height) {
		opts.width = columns;
		opts.height = rows;
		CompleteOptions(opts, TF_LINEAR);
		AllocStorage();
	}
	if (filter != TF_LINEAR || repeat != TR_REPEAT) {
		filter = TF_LINEAR;
		repeat = TR_REPEAT;
		Bind();
		SetTexParameters();
	}
	UploadLevel0(pic);
}

void kuImage::Resize(int width, int height) {
	if (opts.width == width && opts.height == height) {
		return;
	}
	opts.width = width;
	opts.height = height;
	CompleteOptions(opts, filter);
	PurgeImage();
	if (R_IsInitialized()) {
		AllocStorage();
	}
}
