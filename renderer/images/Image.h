#ifndef RENDERER_IMAGE_H
#define RENDERER_IMAGE_H

// Textures of the renderer, reached through `globalImages`: every image is
// found by name, either loaded from picture files (renderer/images/ImageFiles.h)
// through its compiled cache (renderer/images/BinaryImage.h) or made by a
// generator function ("_default", "_white", ...). Its usage class chooses the
// storage (block-compressed, 8-bit lookup, RGB565, RGBA8) and its mip chain.
// Without a running renderer an image only records its options and loads at
// its first bind. The manager owns every image it hands out; pointers stay
// valid until Shutdown. Every operation runs on the thread that owns the
// OpenGL context (main thread).

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "renderer/images/ImageTypes.h"

enum textureType_t { TT_NONE, TT_2D, TT_CUBE };

enum textureFormat_t {
	FMT_NONE,
	FMT_RGBA8,
	FMT_XRGB8,
	FMT_ALPHA,
	FMT_L8A8,
	FMT_LUM8,
	FMT_INT8,
	FMT_DXT1,
	FMT_DXT5,
	FMT_DEPTH,
	FMT_X16,
	FMT_Y16_X16,
	FMT_RGB565
};

enum textureColor_t { CFM_DEFAULT, CFM_NORMAL_DXT5, CFM_YCOCG_DXT5, CFM_GREEN_ALPHA };

enum textureFilter_t {
	TF_LINEAR,
	TF_NEAREST,
	TF_DEFAULT  // mip-mapped
};

enum textureRepeat_t { TR_REPEAT, TR_CLAMP, TR_CLAMP_TO_ZERO, TR_CLAMP_TO_ZERO_ALPHA };

class kuImageOpts {
public:
	textureType_t textureType = TT_2D;
	textureFormat_t format = FMT_NONE;
	textureColor_t colorFormat = CFM_DEFAULT;
	int width = 0;
	int height = 0;
	int numLevels = 0;  // mip levels including level 0
	bool gammaMips = false;
};

class kuImage;
class kuCmdArgs;
class kuPreloadManifest;
struct MemInfo_t;
using imageGenerator_t = void (*)(kuImage* image);

class kuImage {
public:
	explicit kuImage(const char* name);
	~kuImage();
	kuImage(const kuImage&) = delete;
	kuImage& operator=(const kuImage&) = delete;

	const char* GetName() const { return imgName.c_str(); }

	// Binds to the back end's current texture unit (0..7), loading first when the image has no
	// storage; the unit cache skips the call when the unit holds the texture already.
	void Bind();
	// Applies swizzle, filter, anisotropy, LOD bias and wrap to the image's texture (bound on the
	// active unit for that).
	void SetTexParameters();
	// Stores both and re-applies the sampler when either differs.
	void SetSamplerState(textureFilter_t filter, textureRepeat_t repeat);

	// Builds the image from width x height RGBA bytes (top row first); the pixels stay the caller's.
	void GenerateImage(const uint8_t* pic, int width, int height, textureFilter_t filter, textureRepeat_t repeat,
	                   textureUsage_t usage);
	// Six square RGBA faces of size x size (the order of the cube map's faces); always clamped.
	void GenerateCubeImage(const uint8_t* pic[6], int size, textureFilter_t filter, textureUsage_t usage);
	// Completes the options and creates their storage, filled later by its owner.
	void AllocImage(const kuImageOpts& imgOpts, textureFilter_t filter, textureRepeat_t repeat);
	// Per-frame pictures (videos, uploads): a 2D scratch image of columns x rows RGBA bytes, or a
	// cube when rows is 6 x columns (six faces one after another).
	void UploadScratch(const uint8_t* pic, int columns, int rows);
	// One rectangle of one level (and face) from memory; rowLength 0 means tightly packed.
	void SubImageUpload(int mipLevel, int x, int y, int z, int width, int height, const void* pic, int rowLength = 0);
	// One texel, or one 4 x 4 block of a compressed format, of a level of the first face.
	void SetPixel(int mipLevel, int x, int y, const void* data, int dataSize);
	// Copies a read-buffer rectangle into level 0 (RGBA8, linear, clamped); and the depth buffer.
	void CopyFramebuffer(int x, int y, int w, int h);
	void CopyDepthbuffer(int x, int y, int w, int h);
	// New storage of that size when it differs.
	void Resize(int width, int height);

	// Loads from the compiled cache, else from the files (writing the cache), or runs the
	// generator; nothing while the renderer is down. fromBind is not used.
	void ActuallyLoadImage(bool fromBind);
	// Generated images regenerate; file images reload when their source is newer or force is set.
	void Reload(bool force);
	// Drops the GL texture; the record stays.
	void PurgeImage();
	// Fills the image with the default pattern and marks it defaulted.
	void MakeDefault();

	bool IsLoaded() const { return texnum != TEXTURE_NOT_LOADED; }
	bool IsDefaulted() const { return defaulted; }
	int GetUploadWidth() const { return opts.width; }
	int GetUploadHeight() const { return opts.height; }
	const kuImageOpts& GetOpts() const { return opts; }
	textureUsage_t GetUsage() const { return usage; }
	textureFilter_t GetFilter() const { return filter; }
	textureRepeat_t GetRepeat() const { return repeat; }
	cubeFiles_t GetCubeFiles() const { return cubeFiles; }
	imageGenerator_t GetGenerator() const { return generator; }
	unsigned int GetTexNum() const { return texnum; }
	// The OpenGL formats chosen for the options' format (0 before the first choice).
	unsigned int GetGLInternalFormat() const { return internalFormat; }
	unsigned int GetGLDataFormat() const { return dataFormat; }
	unsigned int GetGLDataType() const { return dataType; }
	// Bytes of level 0 (and a third more with mips); 0 unloaded. Cube faces are not multiplied in.
	int StorageSize() const;
	// The image's line of listImages.
	void Print() const;

	// Bits per texel of a format; 0 outside FMT_RGBA8..FMT_RGB565.
	static int BitsForFormat(textureFormat_t format);
	// The smallest power of two that is at least n (1 for n up to 1).
	static int MakePowerOfTwo(int n);
	// Puts "#__<usage><cube layout>" before the name's extension: the compiled cache's name.
	static void GetGeneratedName(kuStr& name, textureUsage_t usage, cubeFiles_t cube);
	// Storage choice and level count: fills format, colour format, gamma mips and numLevels where
	// they are still unset.
	static void CompleteOptions(kuImageOpts& opts, textureUsage_t usage, textureFilter_t filter);

	static const unsigned int TEXTURE_NOT_LOADED = 0xFFFFFFFFu;

private:
	friend class kuImageManager;

	// GL side: (re)creates the texture of the options with every level; deletes the old one.
	void AllocImage();
	void DeriveOpts();
	// Uploads every record of a built or read cache object.
	void UploadRecords(const class kuBinaryImage& im);

	kuStr imgName;
	cubeFiles_t cubeFiles = CF_2D;
	imageGenerator_t generator = nullptr;
	textureUsage_t usage = TD_DEFAULT;
	kuImageOpts opts;
	textureFilter_t filter = TF_DEFAULT;
	textureRepeat_t repeat = TR_REPEAT;

public:
	bool referencedOutsideLevelLoad = false;
	bool referencedThisLevel = false;
	bool defaulted = false;
	int64_t sourceTimestamp = -1;
	int64_t cacheTimestamp = -1;
	int referenceCount = 0;

private:
	unsigned int texnum = TEXTURE_NOT_LOADED;
	unsigned int internalFormat = 0;
	unsigned int dataFormat = 0;
	unsigned int dataType = 0;
};

class kuImageManager {
public:
	kuImageManager();
	// Images made without a running renderer (declarations parsed in tools and tests) go with the process.
	~kuImageManager() { Shutdown(); }
	kuImageManager(const kuImageManager&) = delete;
	kuImageManager& operator=(const kuImageManager&) = delete;

	// Creates the generated images and the loading icons, and the image commands.
	void Init();
	// Frees every image record; pointers handed out become invalid.
	void Shutdown();

	// Finds or creates the file image; never null. Empty, "default" and "_default" give the default
	// image; a trailing ".tga" is dropped and '\' becomes '/'; a name starting with '_' matches
	// whatever the parameters. A name referenced with two cube layouts is an engine error.
	kuImage* ImageFromFile(const char* name, textureFilter_t filter, textureRepeat_t repeat, textureUsage_t usage,
	                       cubeFiles_t cubeMap = CF_2D);
	// The lookup of ImageFromFile alone: nothing is created, marked or loaded; null when absent.
	kuImage* GetImageWithParameters(const char* name, textureFilter_t filter, textureRepeat_t repeat,
	                                textureUsage_t usage, cubeFiles_t cubeMap) const;
	// The image of that name made by the generator, run at once.
	kuImage* ImageFromFunction(const char* name, imageGenerator_t generator);
	// The first image of that name, or null; empty and default names give the default image.
	kuImage* GetImage(const char* name) const;
	// A new empty image entered under the unchanged name; a name over 255 characters is an engine error.
	kuImage* AllocImage(const char* name);
	// As AllocImage, but in neither the list nor the hash: the caller owns it.
	kuImage* AllocStandaloneImage(const char* name);
	// An image filled by its owner, with storage of the options; found again by name and parameters.
	kuImage* ScratchImage(const char* name, const kuImageOpts* opts, textureFilter_t filter, textureRepeat_t repeat,
	                      textureUsage_t usage);

	// Binds nothing (a render-log line only).
	void BindNull();
	// BindNull on each cached texture unit; the current unit stays current.
	void UnbindAll();
	// Deletes every GL texture; the records stay.
	void PurgeAllImages();
	void ReloadImages(bool all);

	// Level loads: images that only the last level used are purged; images first asked for during a
	// level load are loaded at its end, or at once while a map's own preload list runs.
	void BeginLevelLoad();
	void Preload(const kuPreloadManifest& manifest, bool mapPreload);
	void EndLevelLoad();
	// Loads every image of this level that has no storage yet; the number loaded.
	int LoadLevelImages(bool pacifier);
	// Fonts, UI movie atlases and loading screens are not preloaded.
	static bool ExcludePreloadImage(const char* name);
	// Bracket the building of compiled images; nothing is compiled ahead yet, so they do nothing.
	void StartBuild() {}
	void FinishBuild(bool removeDuplicates) {}
	// Writes "<base name>_images.txt" under the save path, largest image first, and stores the byte
	// total in the record; nothing when the file cannot be opened.
	void PrintMemInfo(MemInfo_t* mi);

	int NumImages() const { return images.Num(); }
	kuImage* ImageByIndex(int index) const { return images[index]; }

	kuImage* defaultImage = nullptr;
	kuImage* flatNormalImage = nullptr;
	kuImage* alphaNotchImage = nullptr;
	kuImage* whiteImage = nullptr;
	kuImage* blackImage = nullptr;
	kuImage* noFalloffImage = nullptr;
	kuImage* fogImage = nullptr;
	kuImage* fogEnterImage = nullptr;
	kuImage* scratchImage = nullptr;
	kuImage* scratchImage2 = nullptr;
	kuImage* accumImage = nullptr;
	kuImage* currentRenderImage = nullptr;
	kuImage* currentDepthImage = nullptr;
	kuImage* initialCurrentRenderImage = nullptr;
	kuImage* loadingIconImage = nullptr;
	kuImage* abyssLoadingIconImage = nullptr;

	// The console commands; public for the command table.
	static void ListImages_f(const kuCmdArgs& args);
	static void ReloadImages_f(const kuCmdArgs& args);
	static void CombineCubeImages_f(const kuCmdArgs& args);

private:
	void CreateIntrinsicImages();
	kuImage* FindImage(const char* normalisedName) const;

	kuList<kuImage*> images;
	kuHashIndex imageHash;  // list indexes by name hash
	bool insideLevelLoad = false;
	bool preloadingMapImages = false;
};

extern kuImageManager* globalImages;

#endif
