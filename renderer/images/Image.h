#ifndef RENDERER_IMAGE_H
#define RENDERER_IMAGE_H

// Textures of the renderer, reached through `globalImages`: every image is
// found by name, either loaded from picture files (renderer/images/ImageFiles.h) or
// made by a generator function ("_default", "_white", ...). Images are stored
// as uncompressed RGBA8 OpenGL textures; without a running renderer an image
// only records its options and loads at its first bind. The manager owns
// every image it hands out; pointers stay valid until Shutdown. Every
// operation runs on the thread that owns the OpenGL context (main thread).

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
using imageGenerator_t = void (*)(kuImage* image);

class kuImage {
public:
	explicit kuImage(const char* name);
	~kuImage();
	kuImage(const kuImage&) = delete;
	kuImage& operator=(const kuImage&) = delete;

	const char* GetName() const { return imgName.c_str(); }

	// Binds to the current texture unit, loading first when the image has no storage.
	void Bind();
	// Re-applies filter and wrap of the bound image.
	void SetTexParameters();

	// Builds the image from width x height RGBA bytes (top row first); the pixels stay the caller's.
	void GenerateImage(const uint8_t* pic, int width, int height, textureFilter_t filter, textureRepeat_t repeat,
	                   textureUsage_t usage);
	// Creates storage of the given options (filled later by its owner).
	void AllocImage(const kuImageOpts& imgOpts, textureFilter_t filter, textureRepeat_t repeat);
	// Per-frame pictures (videos, uploads): a 2D scratch image of columns x rows RGBA bytes.
	void UploadScratch(const uint8_t* pic, int columns, int rows);
	// Copies a back-buffer rectangle into the image (RGBA8, linear, clamped); and the depth buffer.
	void CopyFramebuffer(int x, int y, int w, int h);
	void CopyDepthbuffer(int x, int y, int w, int h);
	// New storage of that size when it differs.
	void Resize(int width, int height);

	// Loads from the files or the generator; nothing while the renderer is down.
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
	int StorageSize() const;

	static const unsigned int TEXTURE_NOT_LOADED = 0xFFFFFFFFu;

private:
	friend class kuImageManager;

	void AllocStorage();
	void UploadLevel0(const uint8_t* pic);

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
	int referenceCount = 0;

private:
	unsigned int texnum = TEXTURE_NOT_LOADED;
};

struct MemInfo_t;

class kuImageManager {
public:
	kuImageManager() = default;
	// Images made without a running renderer (declarations parsed in tools and tests) go with the process.
	~kuImageManager() { Shutdown(); }
	kuImageManager(const kuImageManager&) = delete;
	kuImageManager& operator=(const kuImageManager&) = delete;

	// Creates the generated images and the loading icons, and the image commands.
	void Init();
	// Frees every image record; pointers handed out become invalid.
	void Shutdown();

	// Finds or creates the file image; never null. Empty, "default" and "_default" give the default
	// image; ".tga" is dropped and '\' becomes '/'; a name starting with '_' matches whatever the
	// parameters. A name referenced with two cube layouts is an engine error.
	kuImage* ImageFromFile(const char* name, textureFilter_t filter, textureRepeat_t repeat, textureUsage_t usage,
	                       cubeFiles_t cubeMap = CF_2D);
	// The image of that name made by the generator, run at once.
	kuImage* ImageFromFunction(const char* name, imageGenerator_t generator);
	// The first image of that name, or null; empty and default names give the default image.
	kuImage* GetImage(const char* name) const;
	// A new empty image entered under the unchanged name; a name over 255 characters is an engine error.
	kuImage* AllocImage(const char* name);

	void BindNull();
	// Unbinds all 16 texture units; unit 0 is current afterwards.
	void UnbindAll();
	// Deletes every GL texture; the records stay.
	void PurgeAllImages();
	void ReloadImages(bool all);

	// Level loads: images that only the last level used are purged; images first asked for during a
	// level load are loaded at its end.
	void BeginLevelLoad();
	void EndLevelLoad();
	// Loads every image of this level that has no storage yet; the number loaded.
	int LoadLevelImages(bool pacifier);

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
	kuImage* whiteImage = nullptr;
	kuImage* blackImage = nullptr;
	kuImage* scratchImage = nullptr;
	kuImage* currentRenderImage = nullptr;
	kuImage* currentDepthImage = nullptr;
	kuImage* loadingIconImage = nullptr;
	kuImage* hellLoadingIconImage = nullptr;

private:
	void CreateIntrinsicImages();
	kuImage* FindImage(const char* normalisedName) const;

	kuList<kuImage*> images;
	kuHashIndex imageHash;  // list indexes by name hash
	bool insideLevelLoad = false;
};

extern kuImageManager* globalImages;

#endif
