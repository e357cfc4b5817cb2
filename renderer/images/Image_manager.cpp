// The image registry: lookups by normalised name through a hash of list
// indexes, the generated images at start-up and the level-load bookkeeping.

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/images/Image.h"
#include "sys/Sys.h"

namespace {

kuImageManager imageManager;

const int MAX_IMAGE_NAME = 255;

// ".tga" goes (exact case), backslashes become slashes: both spellings name one image.
kuStr NormalisedName(const char* name) {
	kuStr out(name);
	out.Replace(".tga", "");
	out.ReplaceChar('\\', '/');
	return out;
}

bool IsDefaultName(const char* name) {
	return name == nullptr || name[0] == '\0' || kuStr::Icmp(name, "default") == 0 ||
	       kuStr::Icmp(name, "_default") == 0;
}

}  // namespace

kuImageManager* globalImages = &imageManager;

kuImage* kuImageManager::FindImage(const char* normalisedName) const {
	const int key = kuStr(normalisedName).FileNameHash();
	for (int i = imageHash.First(key); i != -1; i = imageHash.Next(i)) {
		if (images[i]->imgName.Icmp(normalisedName) == 0) {
			return images[i];
		}
	}
	return nullptr;
}

kuImage* kuImageManager::AllocImage(const char* name) {
	if (strlen(name) > MAX_IMAGE_NAME) {
		common->Error("kuImageManager::AllocImage: \"%s\" is too long\n", name);
	}
	kuImage* image = new kuImage(name);
	const int index = images.Append(image);
	imageHash.Add(image->imgName.FileNameHash(), index);
	return image;
}

kuImage* kuImageManager::ImageFromFunction(const char* name, imageGenerator_t generator) {
	const kuStr key = NormalisedName(name);
	if (kuImage* image = FindImage(key.c_str())) {
		if (image->generator != generator) {
			common->DPrintf("WARNING: reused image %s with mixed generators\n", key.c_str());
		}
		return image;
	}
	kuImage* image = AllocImage(key.c_str());
	image->generator = generator;
	image->referencedOutsideLevelLoad = true;
	image->ActuallyLoadImage(false);
	return image;
}

kuImage* kuImageManager::ImageFromFile(const char* name, textureFilter_t filter, textureRepeat_t repeat,
                                       textureUsage_t usage, cubeFiles_t cubeMap) {
	if (IsDefaultName(name)) {
		declManager->MediaPrint("DEFAULTED\n");
		return defaultImage;
	}
	if (kuStr::Icmpn(name, "fonts", 5) == 0 || kuStr::Icmpn(name, "newfonts", 8) == 0) {
		usage = TD_FONT;
	}
	if (kuStr::Icmpn(name, "lights", 6) == 0) {
		usage = TD_LIGHT;
	}
	const kuStr key = NormalisedName(name);
	const int hash = key.FileNameHash();
	for (int i = imageHash.First(hash); i != -1; i = imageHash.Next(i)) {
		kuImage* image = images[i];
		if (image->imgName.Icmp(key.c_str()) != 0) {
			continue;
		}
		// generated images answer whatever was asked
		if (name[0] == '_') {
			return image;
		}
		if (image->cubeFiles != cubeMap) {
			common->Error("Image '%s' has been referenced with conflicting cube map states", name);
		}
		if (image->filter != filter || image->repeat != repeat || image->usage != usage) {
			continue;
		}
		image->referencedThisLevel = true;
		if (!insideLevelLoad && !image->IsLoaded()) {
			image->referencedOutsideLevelLoad = true;
			image->ActuallyLoadImage(false);
			declManager->MediaPrint("%ix%i %s (reload for mixed referneces)\n", image->opts.width, image->opts.height,
			                        image->GetName());
		}
		return image;
	}

	kuImage* image = AllocImage(key.c_str());
	image->cubeFiles = cubeMap;
	image->filter = filter;
	image->repeat = repeat;
	image->usage = usage;
	image->referencedThisLevel = true;
	if (insideLevelLoad) {
		// loads with the rest of the level at EndLevelLoad, or at its first bind
		declManager->MediaPrint("%s\n", image->GetName());
		return image;
	}
	image->referencedOutsideLevelLoad = true;
	image->ActuallyLoadImage(false);
	declManager->MediaPrint("%ix%i %s\n", image->opts.width, image->opts.height, image->GetName());
	return image;
}

kuImage* kuImageManager::GetImage(const char* name) const {
	if (IsDefaultName(name)) {
		declManager->MediaPrint("DEFAULTED\n");
		return defaultImage;
	}
	return FindImage(NormalisedName(name).c_str());
}

void kuImageManager::Init() {
	images.Resize(1024);
	images.SetGranularity(1024);
	imageHash.ResizeIndex(1024);
	CreateIntrinsicImages();
}

void kuImageManager::Shutdown() {
	for (kuImage* image : images) {
		delete image;
	}
	images.Clear();
	imageHash.Clear();
	defaultImage = flatNormalImage = whiteImage = blackImage = nullptr;
	scratchImage = currentRenderImage = currentDepthImage = nullptr;
	loadingIconImage = hellLoadingIconImage = nullptr;
	insideLevelLoad = false;
}

void kuImageManager::PurgeAllImages() {
	for (kuImage* image : images) {
		image->PurgeImage();
	}
}

void kuImageManager::ReloadImages(bool all) {
	for (kuImage* image : images) {
		image->Reload(all);
	}
}

void kuImageManager::BeginLevelLoad() {
	insideLevelLoad = true;
	for (kuImage* image : images) {
		if (image->generator != nullptr) {
			continue;
		}
		if (!image->referencedOutsideLevelLoad && image->IsLoaded()) {
			image->PurgeImage();
		}
		image->referencedThisLevel = false;
	}
}

// The engine core has no load pacifier yet; the flag is kept for it.
int kuImageManager::LoadLevelImages(bool pacifier) {
	int loaded = 0;
	for (kuImage* image : images) {
		if (image->generator == nullptr && image->referencedThisLevel && !image->IsLoaded()) {
			image->ActuallyLoadImage(false);
			loaded++;
		}
	}
	return loaded;
}

void kuImageManager::EndLevelLoad() {
	insideLevelLoad = false;
	common->Printf("----- kuImageManager::EndLevelLoad -----\n");
	const int start = Sys_Milliseconds();
	const int loaded = LoadLevelImages(true);
	common->Printf("%5i images loaded in %5.1f seconds\n", loaded, (Sys_Milliseconds() - start) * 0.001);
	common->Printf("----------------------------------------\n");
}

/*
===============================================================================
    Memory report
===============================================================================
*/

void kuImageManager::PrintMemInfo(MemInfo_t* mi) {
	kuFile* f = fileSystem->OpenFileWrite(va("%s_images.txt", mi->filebase.c_str()), "fs_savepath");
	if (f == nullptr) {
		return;
	}
	const int num = images.Num();
	kuList<int> order;
	for (int i = 0; i < num; i++) {
		order.Append(i);
	}
	auto size = [this](int i) { return images[i] != nullptr ? images[i]->StorageSize() : 0; };
	for (int i = 0; i < num; i++) {
		for (int j = i + 1; j < num; j++) {
			if (size(order[j]) > size(order[i])) {
				const int t = order[i];
				order[i] = order[j];
				order[j] = t;
			}
		}
	}
	int total = 0;
	for (int i = 0; i < num; i++) {
		const kuImage* image = images[order[i]];
		if (image == nullptr) {
			continue;
		}
		const int bytes = image->StorageSize();
		f->Printf("%s %3i %s\n", kuStr::FormatNumber(bytes).c_str(), image->referenceCount, image->GetName());
		total += bytes;
	}
	mi->imageAssetsTotal = total;
	f->Printf("\nTotal image bytes allocated: %s\n", kuStr::FormatNumber(total).c_str());
	fileSystem->CloseFile(f);
}
