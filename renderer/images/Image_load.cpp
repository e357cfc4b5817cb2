// Image records: storage choice and level counts, generating from memory,
// loading through the compiled cache or from picture files through image
// programs, reloading, scratch uploads and the listing line. The OpenGL side
// is renderer/OpenGL/gl_Image.cpp.

#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderLocal.h"
#include "renderer/images/BinaryImage.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/ImageProgram.h"
#include "renderer/world/RenderMemory.h"

namespace {

// Turns an image record into a texture. Generated pixels and picture files end in the same steps:
// CompleteOptions settles format and level count, a kuBinaryImage holds the converted levels,
// AllocImage() makes the storage and UploadRecords fills it. A file image first gathers its source
// timestamp, then asks the cache under a name that carries its usage, and decodes the picture only
// when no fitting cache is found. The steps share opts and usage, so both must be settled before
// the storage is made.
const char* const formatNames[] = {"NONE", "RGBA8", "XRGB8", "ALPHA", "L8A8",    "LUM8",  "INT8",
                                   "DXT1", "DXT5",  "DEPTH", "X16",   "Y16_X16", "RGB565"};

// Any nonzero value counts, so 2 acts like 1 here.
bool ProductionMode() {
	return cvarSystem->GetCVarInteger("com_productionMode") != 0;
}

}  // namespace

kuImage::kuImage(const char* name) : imgName(name) {}

kuImage::~kuImage() {
	PurgeImage();
}

// Bits per texel. The block formats are averages: a 4 x 4 DXT1 block takes 8 bytes, 64 bits over
// 16 texels, hence 4, and a DXT5 block takes twice that. Formats without a case give 0, which
// StorageSize and Print treat as no size.
int kuImage::BitsForFormat(textureFormat_t format) {
	switch (format) {
		case FMT_RGBA8:
		case FMT_XRGB8:
		case FMT_DEPTH:
		case FMT_Y16_X16:
			return 32;
		case FMT_ALPHA:
		case FMT_LUM8:
		case FMT_INT8:
		case FMT_DXT5:
			return 8;
		case FMT_L8A8:
		case FMT_X16:
		case FMT_RGB565:
			return 16;
		case FMT_DXT1:
			return 4;
		default:
			return 0;
	}
}

// Smallest power of two not below n: 100 gives 128, 64 stays 64, and 1 or less gives 1. n may be
// at most 1 << 30, the largest power an int holds.
int kuImage::MakePowerOfTwo(int n) {
	int p = 1;
	while (p < n) {
		p <<= 1;
	}
	return p;
}

// Puts usage and cube layout into the cache name, so one picture used in two ways has two caches:
// "textures/wall" as a 2D bump map becomes "textures/wall#__0300". The digits are the enum values,
// so reordering textureUsage_t or cubeFiles_t would make existing caches answer to the wrong
// usage.
void kuImage::GetGeneratedName(kuStr& name, textureUsage_t usage, cubeFiles_t cube) {
	kuStr extension;
	name.ExtractFileExtension(extension);
	// The extension comes off first and goes back last, which leaves the suffix in front of it.
	name.StripFileExtension();
	name += va("#__%02d%02d", static_cast<int>(usage), static_cast<int>(cube));
	if (extension.Length() > 0) {
		name.SetFileExtension(extension.c_str());
	}
}

// Works in two independent halves: a format is chosen only while it is FMT_NONE, and levels are
// counted only while numLevels is 0. A load can therefore call it again once the picture's size is
// known; the format stays and just the count is redone.
void kuImage::CompleteOptions(kuImageOpts& opts, textureUsage_t usage, textureFilter_t filter) {
	bool countLevels = true;
	if (opts.format == FMT_NONE) {
		// The cases below set colorFormat only where it differs from this.
		opts.colorFormat = CFM_DEFAULT;
		switch (usage) {
			case TD_SPECULAR:
				opts.format = FMT_DXT1;
				opts.gammaMips = true;
				break;
			case TD_DIFFUSE:
				opts.format = FMT_DXT5;
				opts.colorFormat = CFM_YCOCG_DXT5;
				opts.gammaMips = true;
				break;
			case TD_DEFAULT:
				opts.format = FMT_DXT5;
				opts.gammaMips = true;
				break;
			case TD_BUMP:
				opts.format = FMT_DXT5;
				opts.colorFormat = CFM_NORMAL_DXT5;
				break;
			case TD_FONT:
				opts.format = FMT_DXT1;
				opts.colorFormat = CFM_GREEN_ALPHA;
				opts.gammaMips = true;
				opts.numLevels = 4;
				countLevels = false;
				break;
			case TD_LIGHT:
				opts.format = FMT_RGB565;
				opts.gammaMips = true;
				break;
			case TD_LOOKUP_INTENSITY:
				opts.format = FMT_INT8;
				break;
			case TD_LOOKUP_ALPHA:
				opts.format = FMT_ALPHA;
				break;
			case TD_COVERAGE:
				opts.format = FMT_DXT1;
				opts.colorFormat = CFM_GREEN_ALPHA;
				break;
			case TD_DEPTH:
				opts.format = FMT_DEPTH;
				break;
			// TD_LOOKUP_RGBA and TD_SCRATCH land here and stay uncompressed.
			default:
				opts.format = FMT_RGBA8;
				break;
		}
	}
	if (!countLevels || opts.numLevels != 0) {
		return;
	}
	opts.numLevels = 1;
	// Only TF_DEFAULT uses mip levels. A size of 0 x 0 also stops here with one level, which is
	// what a file image has before its size is known.
	if (filter != TF_DEFAULT || (opts.width <= 1 && opts.height <= 1)) {
		return;
	}
	if (opts.format == FMT_DXT1 || opts.format == FMT_DXT5) {
		// block formats stop at the first level that is not whole blocks
		int w = opts.width;
		int h = opts.height;
		// 16 x 16 counts 16, 8 and 4, three levels; 24 x 24 stops after 12 because 6 is not whole
		// blocks. Zero needs its own test since 0 & 3 is 0: 8 x 1 would otherwise count a 4 x 0
		// level.
		while (w > 4 || h > 4) {
			w >>= 1;
			h >>= 1;
			if ((w & 3) != 0 || (h & 3) != 0 || w == 0 || h == 0) {
				break;
			}
			opts.numLevels++;
		}
		return;
	}
	// Halves the longer side down to 1: 16 x 4 passes 16, 8, 4 and 2, which makes five levels with
	// the first.
	for (int side = opts.width > opts.height ? opts.width : opts.height; side > 1; side >>= 1) {
		opts.numLevels++;
	}
}

void kuImage::DeriveOpts() {
	CompleteOptions(opts, usage, filter);
}

// Estimated bytes, 0 while nothing is loaded. A 256 x 256 DXT1 image with mips is 65536 * 4 / 3 =
// 87381 texels, times 4 bits over 8 = 43690 bytes.
int kuImage::StorageSize() const {
	if (!IsLoaded() || BitsForFormat(opts.format) == 0) {
		return 0;
	}
	// 64 bits, because texels times bits can pass the range of an int before the division by 8.
	int64_t size = static_cast<int64_t>(opts.width) * opts.height;
	if (opts.numLevels > 1) {
		// Each level has a quarter of the texels of the one before, so a full chain adds up to
		// about 4/3 of the first.
		size = size * 4 / 3;
	}
	return static_cast<int>(size * BitsForFormat(opts.format) / 8);
}

// Writes one line of listImages after the index; the field widths have to stay in step with
// listHeader in the manager.
void kuImage::Print() const {
	common->Printf("%s", generator != nullptr ? "F" : " ");
	switch (opts.textureType) {
		case TT_2D:
			common->Printf(" ");
			break;
		case TT_CUBE:
			common->Printf("C");
			break;
		default:
			common->Printf("<BAD TYPE:%i>", static_cast<int>(opts.textureType));
			break;
	}
	common->Printf("%4i %4i ", opts.width, opts.height);
	// formatNames is indexed by the enum value, so its order must follow textureFormat_t. The
	// range test keeps a bad value from reading past the table.
	if (opts.format >= FMT_NONE && opts.format <= FMT_RGB565) {
		common->Printf("%-6s ", formatNames[opts.format]);
	} else {
		common->Printf("<%3i>", static_cast<int>(opts.format));
	}
	switch (filter) {
		case TF_LINEAR:
			common->Printf("linr ");
			break;
		case TF_NEAREST:
			common->Printf("nrst ");
			break;
		case TF_DEFAULT:
			common->Printf("mip  ");
			break;
		default:
			common->Printf("<BAD FILTER:%i>", static_cast<int>(filter));
			break;
	}
	switch (repeat) {
		case TR_REPEAT:
			common->Printf("rept ");
			break;
		case TR_CLAMP:
			common->Printf("clmp ");
			break;
		case TR_CLAMP_TO_ZERO:
			common->Printf("zero ");
			break;
		case TR_CLAMP_TO_ZERO_ALPHA:
			common->Printf("azro ");
			break;
		default:
			common->Printf("<BAD REPEAT:%i>", static_cast<int>(repeat));
			break;
	}
	// the size in KiB: the StorageSize product over 8192
	int kib = 0;
	if (IsLoaded() && BitsForFormat(opts.format) != 0) {
		int64_t size = static_cast<int64_t>(opts.width) * opts.height;
		if (opts.numLevels > 1) {
			size = size * 4 / 3;
		}
		kib = static_cast<int>(size * BitsForFormat(opts.format) / 8192);
	}
	common->Printf("%4ik ", kib);
	common->Printf(" %s\n", GetName());
}

// One record is one level of one face, with destZ as the face. The storage must already exist with
// the size, format and level count the records were made for.
void kuImage::UploadRecords(const kuBinaryImage& im) {
	for (int i = 0; i < im.NumImages(); i++) {
		const bimageRecord_t& rec = im.GetImageHeader(i);
		SubImageUpload(rec.level, 0, 0, rec.destZ, rec.width, rec.height, rec.data);
	}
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
	// Zero asks for a fresh count; a count left from an earlier picture would otherwise be kept.
	opts.numLevels = 0;
	DeriveOpts();
	// Size, format and sampling are already recorded, so code that only measures images works
	// without a renderer.
	if (!R_IsInitialized()) {
		return;
	}
	kuBinaryImage im(GetName());
	im.Load2DFromMemory(width, height, pic, opts.numLevels, opts.format, opts.colorFormat, opts.gammaMips);
	// The storage must have exactly the levels the binary image made, so its count replaces the
	// requested one.
	opts.numLevels = im.GetFileHeader().numLevels;
	AllocImage();
	UploadRecords(im);
}

void kuImage::GenerateCubeImage(const uint8_t* pic[6], int size, textureFilter_t filter_, textureUsage_t usage_) {
	PurgeImage();
	filter = filter_;
	// Clamped whatever the caller's habits, so sampling at a face's edge does not wrap round to
	// its far side.
	repeat = TR_CLAMP;
	usage = usage_;
	cubeFiles = CF_NATIVE;
	opts.textureType = TT_CUBE;
	opts.width = size;
	opts.height = size;
	opts.numLevels = 0;
	DeriveOpts();
	if (!R_IsInitialized()) {
		return;
	}
	kuBinaryImage im(GetName());
	im.LoadCubeFromMemory(size, pic, opts.numLevels, opts.format, opts.gammaMips);
	opts.numLevels = im.GetFileHeader().numLevels;
	AllocImage();
	UploadRecords(im);
}

// Makes storage without filling it. A format or level count given in imgOpts is kept; what is left
// open follows from usage, which the caller must have set before.
void kuImage::AllocImage(const kuImageOpts& imgOpts, textureFilter_t filter_, textureRepeat_t repeat_) {
	filter = filter_;
	repeat = repeat_;
	opts = imgOpts;
	DeriveOpts();
	AllocImage();
}

void kuImage::MakeDefault() {
	uint8_t data[16][16][4];
	// IsInitialized comes first because a default image may be wanted before the cvars can be
	// read.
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

// Loads by the first way that applies: the generator, a bare measurement when there is no
// renderer, the cache, and last the source pictures, whose result is written to the cache. The
// source timestamp is gathered before the cache is opened because the cache is asked for against
// it.
void kuImage::ActuallyLoadImage(bool /*fromBind*/) {
	if (generator != nullptr) {
		// without a renderer the generator only records the options
		generator(this);
		return;
	}
	if (!R_IsInitialized()) {
		// tools and headless runs still measure a picture, so that layout code can use its size
		if (cubeFiles == CF_2D && opts.width == 0) {
			uint8_t* pic = nullptr;
			int width = 0;
			int height = 0;
			R_LoadImageProgram(GetName(), &pic, &width, &height, &sourceTimestamp, &usage);
			const bool found = pic != nullptr;
			R_StaticFree(pic);
			if (!found) {
				kuStr generatedName = GetName();
				GetGeneratedName(generatedName, usage, cubeFiles);
				kuLib::Warning("Couldn't load image: %s : %s", GetName(), generatedName.c_str());
			}
			opts.width = found ? width : 8;
			opts.height = found ? height : 8;
		}
		return;
	}
	const bool cube = cubeFiles != CF_2D;
	opts.textureType = cube ? TT_CUBE : TT_2D;
	if (cube) {
		repeat = TR_CLAMP;
	}
	if (ProductionMode()) {
		sourceTimestamp = -1;
	} else if (cube) {
		// Null outputs: only the timestamp is gathered, no pixels are decoded.
		R_LoadCubeImages(GetName(), cubeFiles, nullptr, nullptr, &sourceTimestamp);
	} else {
		// a program that makes a normal map turns the image into a bump map before its cache is named
		R_LoadImageProgram(GetName(), nullptr, nullptr, nullptr, &sourceTimestamp, &usage);
	}
	// Has to follow the program run, which may have changed usage and with it the format to ask
	// for. On a first load the size is still 0, so the level count is provisional.
	DeriveOpts();
	if (cube) {
		// cube faces are stored unconverted, and only as blocks or RGBA8: ask for what the cache holds
		opts.colorFormat = CFM_DEFAULT;
		if (opts.format != FMT_DXT1 && opts.format != FMT_DXT5) {
			opts.format = FMT_RGBA8;
		}
	}

	kuStr generatedName = GetName();
	GetGeneratedName(generatedName, usage, cubeFiles);
	kuBinaryImage im(generatedName.c_str());
	cacheTimestamp = im.LoadFromGeneratedFile(sourceTimestamp);

	if (cacheTimestamp == -1 && fileSystem->UsingResourceFiles()) {
		// shipped containers hold some caches under the name of another usage
		static const char* const renames[][3] = {
		    {"guis/assets/white#__0000", "white#__0000", "white#__0200"},
		    {"guis/assets/white#__0100", "white#__0100", "white#__0200"},
		    {"textures/black#__0100", "black#__0100", "black#__0200"},
		    {"textures/decals/bulletglass1_d#__0100", "bulletglass1_d#__0100", "bulletglass1_d#__0200"},
		};
		for (const auto& r : renames) {
			if (generatedName.Find(r[0], false) >= 0) {
				generatedName.Replace(r[1], r[2]);
				im.SetName(generatedName.c_str());
				cacheTimestamp = im.LoadFromGeneratedFile(sourceTimestamp);
				break;
			}
		}
	}

	const bimageHeader_t& header = im.GetFileHeader();
	bool useCache = cacheTimestamp != -1;
	// Outside production mode a cache in another format counts as stale and is rebuilt, a renamed
	// one included. In production the header is taken as it stands.
	if (useCache && !fileSystem->InProductionMode()) {
		useCache = header.colorFormat == opts.colorFormat && header.format == opts.format &&
		           header.textureType == opts.textureType;
	}

	if (useCache) {
		// The header overrules what was derived, so the storage matches the records about to be
		// uploaded.
		opts.textureType = static_cast<textureType_t>(header.textureType);
		opts.width = header.width;
		opts.height = header.height;
		opts.format = static_cast<textureFormat_t>(header.format);
		opts.colorFormat = static_cast<textureColor_t>(header.colorFormat);
		opts.numLevels = header.numLevels;
		if (cvarSystem->GetCVarBool("fs_buildresources")) {
			fileSystem->AddImagePreload(GetName(), filter, repeat, usage, cubeFiles);
		}
	} else if (cube) {
		uint8_t* pics[6] = {};
		int size = 0;
		// A cube map that cannot be read ends here with no storage made.
		if (!R_LoadCubeImages(GetName(), cubeFiles, pics, &size, &sourceTimestamp) || size == 0) {
			kuLib::Warning("Couldn't load cube image: %s", GetName());
			return;
		}
		opts.textureType = TT_CUBE;
		repeat = TR_CLAMP;
		opts.width = size;
		opts.height = size;
		opts.numLevels = 0;
		DeriveOpts();
		// A copy, because uint8_t** does not convert to const uint8_t** in C++.
		const uint8_t* faces[6] = {pics[0], pics[1], pics[2], pics[3], pics[4], pics[5]};
		im.LoadCubeFromMemory(size, faces, opts.numLevels, opts.format, opts.gammaMips);
		opts.numLevels = im.GetFileHeader().numLevels;
		for (uint8_t* p : pics) {
			R_StaticFree(p);
		}
		cacheTimestamp = im.WriteGeneratedFile(sourceTimestamp);
	} else {
		uint8_t* pic = nullptr;
		int width = 0;
		int height = 0;
		R_LoadImageProgram(GetName(), &pic, &width, &height, &sourceTimestamp, &usage);
		if (pic == nullptr) {
			kuLib::Warning("Couldn't load image: %s : %s", GetName(), generatedName.c_str());
			// an 8 x 8 transparent black stand-in, marked as such
			uint8_t zero[8 * 8 * 4] = {};
			opts.width = 8;
			opts.height = 8;
			opts.numLevels = 1;
			kuBinaryImage stand(GetName());
			stand.Load2DFromMemory(8, 8, zero, 1, opts.format, opts.colorFormat, opts.gammaMips);
			AllocImage();
			UploadRecords(stand);
			defaulted = true;
			return;
		}
		opts.width = width;
		opts.height = height;
		// The size is known only now, so the provisional count is dropped: a 64 x 64 DXT5 picture
		// goes from 1 level to 5.
		opts.numLevels = 0;
		DeriveOpts();
		im.Load2DFromMemory(width, height, pic, opts.numLevels, opts.format, opts.colorFormat, opts.gammaMips);
		opts.numLevels = im.GetFileHeader().numLevels;
		R_StaticFree(pic);
		cacheTimestamp = im.WriteGeneratedFile(sourceTimestamp);
	}
	AllocImage();
	UploadRecords(im);
}

// Generated images are always made again, force or not. File images reload when forced or when a
// source is newer than the one loaded.
void kuImage::Reload(bool force) {
	if (generator != nullptr) {
		common->DPrintf("regenerating %s.\n", GetName());
		generator(this);
		return;
	}
	if (!force) {
		int64_t current = -1;
		if (cubeFiles != CF_2D) {
			R_LoadCubeImages(GetName(), cubeFiles, nullptr, nullptr, &current);
		} else {
			R_LoadImageProgram(GetName(), nullptr, nullptr, nullptr, &current);
		}
		// An equal stamp means unchanged. A 2D source that has vanished gives 0, so the present
		// texture is kept as long as its own stamp is not negative.
		if (current <= sourceTimestamp) {
			return;
		}
	}
	common->DPrintf("reloading %s.\n", GetName());
	PurgeImage();
	ActuallyLoadImage(false);
}

// A picture six times as high as wide is taken as a cube map, its faces stacked from top to
// bottom: 64 x 384 is six 64 x 64 faces. Storage is reused between calls and made again only when
// kind, usage or size changes.
void kuImage::UploadScratch(const uint8_t* pic, int columns, int rows) {
	if (rows == 6 * columns) {
		const uint8_t* faces[6];
		for (int i = 0; i < 6; i++) {
			// Widened before multiplying, so large faces do not overflow an int. With 64 columns
			// face 2 starts at byte 32768.
			faces[i] = pic + static_cast<size_t>(i) * columns * columns * 4;
		}
		if (opts.textureType != TT_CUBE || usage != TD_SCRATCH || !IsLoaded()) {
			GenerateCubeImage(faces, columns, TF_LINEAR, TD_SCRATCH);
			return;
		}
		if (columns != opts.width) {
			opts.width = opts.height = columns;
			AllocImage();
		}
		SetSamplerState(TF_LINEAR, TR_CLAMP);
		for (int i = 0; i < 6; i++) {
			SubImageUpload(0, 0, 0, i, columns, columns, faces[i]);
		}
		return;
	}
	if (opts.textureType != TT_2D || usage != TD_SCRATCH || !IsLoaded()) {
		GenerateImage(pic, columns, rows, TF_LINEAR, TR_REPEAT, TD_SCRATCH);
		return;
	}
	if (columns != opts.width || rows != opts.height) {
		opts.width = columns;
		opts.height = rows;
		AllocImage();
	}
	// Set on each call, because the image may arrive with another filter, such as TF_DEFAULT from
	// R_RGBA8Image.
	SetSamplerState(TF_LINEAR, TR_REPEAT);
	SubImageUpload(0, 0, 0, 0, columns, rows, pic);
}
