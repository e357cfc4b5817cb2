// The image registry: lookups by normalised name through a hash of list
// indexes, the level-load protocol with its preloads, the image commands and
// the memory report.

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "kulib/CmdArgs.h"
#include "renderer/RenderSystem.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/ImageProcess.h"
#include "renderer/world/RenderMemory.h"
#include "sys/Sys.h"

// Keeps images under case-blind names and gives the same record to callers who ask for the same
// name with the same settings. The records sit in a list and the hash stores their positions, so
// the list must not be reordered or thinned on its own. Outside a level load a file request loads
// at once; inside one it only marks the record. BeginLevelLoad drops textures that belonged to the
// last level, Preload loads listed images early, and EndLevelLoad loads what is marked and still
// missing. The commands and the report walk the same list.
kuCVar preLoad_Images("preLoad_Images", "1", CVAR_SYSTEM | CVAR_BOOL | CVAR_STATIC,
                      "preload images during beginlevelload");

namespace {

kuImageManager imageManager;

const int MAX_IMAGE_NAME = 255;

// A trailing ".tga" of any case goes, backslashes become slashes: every spelling names one image.
kuStr NormalisedName(const char* name) {
	kuStr out(name);
	const int len = out.Length();
	// The length test keeps the pointer inside short names. Letter case stays as written, since
	// lookups compare without it: "textures\Wall.TGA" becomes "textures/Wall".
	if (len >= 4 && kuStr::Icmp(out.c_str() + len - 4, ".tga") == 0) {
		out = out.Left(len - 4);
	}
	out.ReplaceChar('\\', '/');
	return out;
}

// Null is tested before the first character is read. The file lookups call this first, which is
// why they can read name[0] afterwards.
bool IsDefaultName(const char* name) {
	return name == nullptr || name[0] == '\0' || kuStr::Icmp(name, "default") == 0 ||
	       kuStr::Icmp(name, "_default") == 0;
}

// The folder overrules the usage the caller asked for, so a record under "lights" is found
// whatever usage is passed. Only the leading letters count: "fontsmall/a" is a font too. Storing
// and looking up must both go through here or they would miss each other.
textureUsage_t UsageForName(const char* name, textureUsage_t usage) {
	if (kuStr::Icmpn(name, "fonts", 5) == 0 || kuStr::Icmpn(name, "newfonts", 8) == 0) {
		usage = TD_FONT;
	}
	if (kuStr::Icmpn(name, "lights", 6) == 0) {
		usage = TD_LIGHT;
	}
	return usage;
}

void CheckNameLength(const char* name) {
	// 255 characters pass, 256 do not.
	if (strlen(name) > MAX_IMAGE_NAME) {
		common->Error("kuImageManager::AllocImage: \"%s\" is too long\n", name);
	}
}

double Megs(int64_t bytes) {
	return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

kuImageManager* globalImages = &imageManager;

kuImageManager::kuImageManager() : images(16) {
	imageHash.Init(1024, 1024);
}

// Expects a name that went through NormalisedName. Different names can share a hash chain, so each
// candidate is compared in full. Records of one name with other settings may exist; the first in
// the chain is returned, or null when there is none.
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
	CheckNameLength(name);
	// the record is the list's once appended; out of memory before that must not lose it
	std::unique_ptr<kuImage> owned(new kuImage(name));
	const int index = images.Append(owned.get());
	kuImage* image = owned.release();
	// The index is the record's place in the list, and lookups read images[i] with it.
	imageHash.Add(image->imgName.FileNameHash(), index);
	return image;
}

// The caller owns this record: it is in neither list nor hash, so lookups, level loads, reloads
// and Shutdown do not reach it.
kuImage* kuImageManager::AllocStandaloneImage(const char* name) {
	CheckNameLength(name);
	return new kuImage(name);
}

// Returns the record already under this name if there is one, even when it was made by another
// generator; the first registration wins and only a debug warning is printed.
kuImage* kuImageManager::ImageFromFunction(const char* name, imageGenerator_t generator) {
	const kuStr key = NormalisedName(name);
	if (kuImage* image = FindImage(key.c_str())) {
		if (image->generator != generator) {
			common->DPrintf("WARNING: reused image %s with mixed generators\n", key.c_str());
		}
		return image;
	}
	kuImage* image = AllocImage(key.c_str());
	// Must be set before the load below, which would otherwise look for a picture file of this
	// name.
	image->generator = generator;
	image->referencedOutsideLevelLoad = true;
	image->ActuallyLoadImage(false);
	return image;
}

// Matches as ImageFromFile does but creates, marks and loads nothing. Null means nobody has asked
// for this name with these settings.
kuImage* kuImageManager::GetImageWithParameters(const char* name, textureFilter_t filter, textureRepeat_t repeat,
                                                textureUsage_t usage, cubeFiles_t cubeMap) const {
	if (IsDefaultName(name)) {
		declManager->MediaPrint("DEFAULTED\n");
		return defaultImage;
	}
	usage = UsageForName(name, usage);
	const kuStr key = NormalisedName(name);
	const int hash = key.FileNameHash();
	for (int i = imageHash.First(hash); i != -1; i = imageHash.Next(i)) {
		kuImage* image = images[i];
		if (image->imgName.Icmp(key.c_str()) != 0) {
			continue;
		}
		if (name[0] == '_') {
			return image;
		}
		// Tested before the other settings, so a name used both as a cube map and as a flat
		// picture is an error even when filter or usage differs too.
		if (image->cubeFiles != cubeMap) {
			common->Error("Image '%s' has been referenced with conflicting cube map states", name);
		}
		if (image->filter == filter && image->repeat == repeat && image->usage == usage) {
			return image;
		}
	}
	return nullptr;
}

// One name may have several records, one for each mix of filter, repeat and usage: asking for a
// wall clamped and then repeated gives two. Cube layout is the exception and may not vary within a
// name.
kuImage* kuImageManager::ImageFromFile(const char* name, textureFilter_t filter, textureRepeat_t repeat,
                                       textureUsage_t usage, cubeFiles_t cubeMap) {
	if (IsDefaultName(name)) {
		declManager->MediaPrint("DEFAULTED\n");
		return defaultImage;
	}
	usage = UsageForName(name, usage);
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
		// Marked before the decision to load, so that during a level load EndLevelLoad finds it.
		image->referencedThisLevel = true;
		// Inside a level load the texture waits for EndLevelLoad, unless a map preload is running,
		// which wants it now.
		if (!image->IsLoaded() && (!insideLevelLoad || preloadingMapImages)) {
			// True only when neither a level load nor a map preload is under way. A texture loaded
			// for a level is thus released at the next BeginLevelLoad, while one loaded from the
			// menu stays.
			image->referencedOutsideLevelLoad = !insideLevelLoad && !preloadingMapImages;
			image->ActuallyLoadImage(false);
			declManager->MediaPrint("%ix%i %s (reload for mixed referneces)\n", image->opts.width, image->opts.height,
			                        image->GetName());
		}
		return image;
	}

	kuImage* image = AllocImage(key.c_str());
	// The settings go in before the load, which reads them to pick the cube path, the format and
	// the cache name.
	image->cubeFiles = cubeMap;
	image->filter = filter;
	image->repeat = repeat;
	image->usage = usage;
	image->referencedThisLevel = true;
	if (insideLevelLoad && !preloadingMapImages) {
		// loads with the rest of the level at EndLevelLoad, or at its first bind
		declManager->MediaPrint("%s\n", image->GetName());
		return image;
	}
	image->referencedOutsideLevelLoad = !insideLevelLoad && !preloadingMapImages;
	image->ActuallyLoadImage(false);
	declManager->MediaPrint("%ix%i %s\n", image->opts.width, image->opts.height, image->GetName());
	return image;
}

// Looks by name alone, whatever the settings, and loads nothing. Null means unknown; an empty or
// default name gives the default image.
kuImage* kuImageManager::GetImage(const char* name) const {
	if (IsDefaultName(name)) {
		declManager->MediaPrint("DEFAULTED\n");
		return defaultImage;
	}
	return FindImage(NormalisedName(name).c_str());
}

// Finds or makes an image that the program itself fills. The name is used exactly as given,
// without normalising. The opts of a later request are not compared, so a record found again keeps
// the size it has now.
kuImage* kuImageManager::ScratchImage(const char* name, const kuImageOpts* opts, textureFilter_t filter,
                                      textureRepeat_t repeat, textureUsage_t usage) {
	if (name == nullptr || name[0] == '\0') {
		kuLib::FatalError("kuImageManager::ScratchImage called with empty name");
	}
	if (opts == nullptr) {
		kuLib::FatalError("kuImageManager::ScratchImage called with NULL imgOpts");
	}
	const int hash = kuStr(name).FileNameHash();
	for (int i = imageHash.First(hash); i != -1; i = imageHash.Next(i)) {
		kuImage* image = images[i];
		if (image->imgName.Icmp(name) != 0) {
			continue;
		}
		if (image->imgName[0] == '_') {
			return image;
		}
		if (image->filter == filter && image->repeat == repeat && image->usage == usage) {
			image->referencedOutsideLevelLoad = true;
			image->referencedThisLevel = true;
			return image;
		}
	}
	kuImage* image = AllocImage(name);
	// Needed before AllocImage, which derives an open format from it.
	image->usage = usage;
	image->AllocImage(*opts, filter, opts->textureType == TT_CUBE ? TR_CLAMP : repeat);
	return image;
}

void kuImageManager::Init() {
	// Room for 1024 records up front and growth by as many, so the usual appends do not
	// reallocate.
	images.Resize(1024);
	images.SetGranularity(1024);
	imageHash.ResizeIndex(1024);
	CreateIntrinsicImages();
	cmdSystem->AddCommand("reloadImages", ReloadImages_f, CMD_RENDERER, "reloads images");
	cmdSystem->AddCommand("listImages", ListImages_f, CMD_RENDERER, "lists images");
	cmdSystem->AddCommand("combineCubeImages", CombineCubeImages_f, CMD_RENDERER,
	                      "combines six images for roq compression");
}

// The list owns its records, so they are deleted before it is emptied. The hash is cleared with
// it, as its positions would no longer lead anywhere.
void kuImageManager::Shutdown() {
	for (kuImage* image : images) {
		delete image;
	}
	images.Clear();
	imageHash.Clear();
	defaultImage = flatNormalImage = alphaNotchImage = whiteImage = blackImage = nullptr;
	noFalloffImage = fogImage = fogEnterImage = nullptr;
	scratchImage = scratchImage2 = accumImage = nullptr;
	currentRenderImage = currentDepthImage = initialCurrentRenderImage = nullptr;
	loadingIconImage = abyssLoadingIconImage = nullptr;
	insideLevelLoad = false;
	preloadingMapImages = false;
}

// Textures go but the records stay, so pointers held elsewhere remain valid and Reload can bring
// the pictures back.
void kuImageManager::PurgeAllImages() {
	for (kuImage* image : images) {
		image->PurgeImage();
	}
}

// With all set each image reloads; otherwise file images do so only when a source is newer, while
// generated ones are made again either way.
void kuImageManager::ReloadImages(bool all) {
	for (kuImage* image : images) {
		image->Reload(all);
	}
}

// ---------------------------------------------------------------------------
// Level loads

void kuImageManager::BeginLevelLoad() {
	// From here on ImageFromFile marks new requests instead of loading them.
	insideLevelLoad = true;
	for (kuImage* image : images) {
		// Generated images belong to no level and keep their textures.
		if (image->generator != nullptr) {
			continue;
		}
		// Loaded only for an earlier level. If the new level wants it too, the request marks it
		// and EndLevelLoad loads it again.
		if (!image->referencedOutsideLevelLoad && image->IsLoaded()) {
			image->PurgeImage();
		}
		// Cleared for images kept from outside as well, so the mark tells only what this level
		// asks for.
		image->referencedThisLevel = false;
	}
}

// These names are left to be loaded when asked for. The match may be anywhere in the name, but
// "/loadscreens/" needs a slash in front: "guis/loadscreens/a" is excluded, "loadscreens/a" is
// not.
bool kuImageManager::ExcludePreloadImage(const char* name) {
	const kuStr lower(name);
	return lower.Find("newfonts/", false) >= 0 || lower.Find("generated/swf/", false) >= 0 ||
	       lower.Find("/loadscreens/", false) >= 0;
}

void kuImageManager::Preload(const kuPreloadManifest& manifest, bool mapPreload) {
	if (!preLoad_Images.GetBool() || manifest.NumResources() == 0) {
		return;
	}
	common->Printf("Preloading images...\n");
	// While set, ImageFromFile loads at once even inside a level load and treats the image as
	// belonging to the level. Without it, a preload outside a level load makes images that outlast
	// later levels.
	preloadingMapImages = mapPreload;
	const int start = Sys_Milliseconds();
	int count = 0;
	for (int i = 0; i < manifest.NumResources(); i++) {
		const preloadEntry_s& p = manifest.GetPreloadEntry(i);
		if (p.resType != PRELOAD_IMAGE || ExcludePreloadImage(p.resourceName.c_str())) {
			continue;
		}
		ImageFromFile(p.resourceName.c_str(), static_cast<textureFilter_t>(p.imgFilter),
		              static_cast<textureRepeat_t>(p.imgRepeat), static_cast<textureUsage_t>(p.imgUsage),
		              static_cast<cubeFiles_t>(p.imgLayout));
		// Counts requests, so an image that was already loaded is counted too.
		count++;
	}
	common->Printf("%05d images preloaded ( or were already loaded ) in %5.1f seconds\n", count,
	               (Sys_Milliseconds() - start) * 0.001);
	common->Printf("----------------------------------------\n");
	// Has to be cleared before returning, or later requests in the same level load would stop
	// waiting for EndLevelLoad.
	preloadingMapImages = false;
}

// Loads file images that are marked but not loaded. The result counts attempts, so an image whose
// picture is missing is included.
int kuImageManager::LoadLevelImages(bool pacifier) {
	int loaded = 0;
	for (kuImage* image : images) {
		if (pacifier) {
			// Called for skipped images as well, so the display keeps moving through long runs
			// with nothing to load.
			common->UpdateLevelLoadPacifier();
		}
		if (image->generator == nullptr && image->referencedThisLevel && !image->IsLoaded()) {
			image->ActuallyLoadImage(false);
			loaded++;
		}
	}
	return loaded;
}

void kuImageManager::EndLevelLoad() {
	// Cleared first: an image requested from now on loads at once, since no later pass would pick
	// it up.
	insideLevelLoad = false;
	common->Printf("----- kuImageManager::EndLevelLoad -----\n");
	const int start = Sys_Milliseconds();
	const int loaded = LoadLevelImages(true);
	common->Printf("%5i images loaded in %5.1f seconds\n", loaded, (Sys_Milliseconds() - start) * 0.001);
	common->Printf("----------------------------------------\n");
}

// ---------------------------------------------------------------------------
// Commands

void kuImageManager::ReloadImages_f(const kuCmdArgs& args) {
	bool all = false;
	// Argc counts the command itself, so 2 means one argument. Without one, only file images with
	// newer sources are loaded again.
	if (args.Argc() == 2) {
		if (kuStr::Icmp(args.Argv(1), "all") != 0) {
			common->Printf("USAGE: reloadImages <all>\n");
			return;
		}
		all = true;
	}
	globalImages->ReloadImages(all);
}

namespace {

// Entry of a sorted listing. The size is kept so the sort need not work it out for each
// comparison, and index is the place in the image list, still printed after sorting.
struct sortedImage_t {
	kuImage* image;
	int size;
	int index;
};

const char* const listHeader = "       -w-- -h-- filt -fmt-- wrap  size --name-------\n";

}  // namespace

// Takes at most one option. Unsorted lines print as they are found; sorted ones are collected
// first and printed after the loop.
void kuImageManager::ListImages_f(const kuCmdArgs& args) {
	bool uncompressedOnly = false;
	bool unloaded = false;
	bool duplicated = false;
	bool byName = false;
	bool sorted = false;
	if (args.Argc() == 2) {
		const char* option = args.Argv(1);
		if (kuStr::Icmp(option, "uncompressed") == 0) {
			uncompressedOnly = true;
		} else if (kuStr::Icmp(option, "sorted") == 0 || kuStr::Icmp(option, "oversized") == 0) {
			sorted = true;
		} else if (kuStr::Icmp(option, "namesort") == 0) {
			// Both flags: sorted collects the lines, byName only changes how they are compared.
			sorted = byName = true;
		} else if (kuStr::Icmp(option, "unloaded") == 0) {
			unloaded = true;
		} else if (kuStr::Icmp(option, "duplicated") == 0) {
			duplicated = true;
		} else {
			common->Printf("usage: listImages [ sorted | namesort | unloaded | duplicated | showOverSized ]\n");
			return;
		}
	} else if (args.Argc() > 2) {
		common->Printf("usage: listImages [ sorted | namesort | unloaded | duplicated | showOverSized ]\n");
		return;
	}

	common->Printf("\n%s", listHeader);
	const kuList<kuImage*>& images = globalImages->images;
	kuList<sortedImage_t> shown;
	int count = 0;
	int64_t total = 0;
	for (int i = 0; i < images.Num(); i++) {
		kuImage* image = images[i];
		const textureFormat_t format = image->opts.format;
		if (uncompressedOnly && (format == FMT_DXT1 || format == FMT_DXT5)) {
			continue;
		}
		// Works both ways: normally unloaded images are skipped, with "unloaded" the loaded ones
		// are.
		if (image->IsLoaded() == unloaded) {
			continue;
		}
		if (duplicated) {
			bool again = false;
			// Looks only at later records, so the last of a name is not listed: of three records
			// with one name the first two appear. Settings are not compared, only names.
			for (int j = i + 1; j < images.Num() && !again; j++) {
				again = image->imgName.Icmp(images[j]->imgName.c_str()) == 0;
			}
			if (!again) {
				continue;
			}
		}
		if (sorted) {
			shown.Append({image, image->StorageSize(), i});
		} else {
			common->Printf("%4i:", i);
			image->Print();
		}
		count++;
		total += image->StorageSize();
	}
	if (sorted) {
		// Largest first, equal sizes by name, or by name throughout when byName is set. The stable
		// sort leaves full ties in list order.
		std::stable_sort(shown.begin(), shown.end(), [byName](const sortedImage_t& a, const sortedImage_t& b) {
			if (!byName && a.size != b.size) {
				return a.size > b.size;
			}
			return a.image->imgName.Icmp(b.image->imgName.c_str()) < 0;
		});
		int64_t partial = 0;
		for (int i = 0; i < shown.Num(); i++) {
			common->Printf("%4i:", shown[i].index);
			shown[i].image->Print();
			partial += shown[i].size;
			// A running subtotal after every tenth line shows how much the largest images take of
			// the whole.
			if ((i + 1) % 10 == 0) {
				common->Printf("-------- %5.1f of %5.1f megs --------\n", Megs(partial), Megs(total));
			}
		}
	}
	common->Printf("%s", listHeader);
	common->Printf(" %i images (%i total)\n", count, images.Num());
	common->Printf(" %5.1f total megabytes of images\n\n\n", Megs(total));
}

// Joins numbered face pictures into one strip per frame, counting up from frame 1. The first frame
// with a missing or unfitting face ends the run; strips written before it stay.
void kuImageManager::CombineCubeImages_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("usage: combineCubeImages <baseName>\n");
		common->Printf(" combines basename[1-6][0001-9999].tga to basenameCM[0001-9999].tga\n");
		common->Printf(" 1: forward 2:right 3:back 4:left 5:up 6:down\n");
		return;
	}
	const char* baseName = args.Argv(1);
	// the strips are written under the save path: the name stays inside it
	if (strstr(baseName, "..") != nullptr || baseName[0] == '/' || baseName[0] == '\\' ||
	    strchr(baseName, ':') != nullptr) {
		common->Printf("combineCubeImages: \"%s\" must be a relative name inside the game folder\n", baseName);
		return;
	}
	// Shows progress during a long run. Both ways out of the frame loop reach the line that turns
	// it off again.
	common->SetRefreshOnPrint(true);
	// The position is the place in the strip, the value the digit in the file name: place 1 holds
	// side 3, so frame 1 of "env" reads "env30001.tga" second.
	static const int sides[6] = {1, 3, 4, 2, 5, 6};  // forward, back, left, right, up, down
	for (int frame = 1; frame < 10000; frame++) {
		uint8_t* pics[6] = {};
		int size = 0;
		bool stop = false;
		for (int order = 0; order < 6 && !stop; order++) {
			kuStr filename = va("%s%i%04i.tga", baseName, sides[order], frame);
			common->Printf("reading %s\n", filename.c_str());
			int width = 0;
			int height = 0;
			R_LoadImage(filename.c_str(), &pics[order], &width, &height, nullptr, true);
			if (pics[order] == nullptr) {
				common->Printf("not found.\n");
				stop = true;
				break;
			}
			// every face square and of one size, or the strip would be sheared
			if (width != height || (order > 0 && width != size)) {
				common->Printf("%s: faces must be square and of one size\n", filename.c_str());
				stop = true;
				break;
			}
			size = width;
			// Turns each face from the way the files are drawn to the way the strip needs it. The
			// two flips of the back face add up to a half turn; the default case is place 3, the
			// right side.
			switch (order) {
				case 0:
				case 4:
				case 5:
					R_RotatePic(pics[order], width);
					break;
				case 1:
					R_RotatePic(pics[order], width);
					R_HorizontalFlip(pics[order], width, height);
					R_VerticalFlip(pics[order], width, height);
					break;
				case 2:
					R_VerticalFlip(pics[order], width, height);
					break;
				default:
					R_HorizontalFlip(pics[order], width, height);
					break;
			}
		}
		if (stop) {
			// Frees the faces read before the stop; places not reached still hold null.
			for (uint8_t* p : pics) {
				R_StaticFree(p);
			}
			break;
		}
		// Four bytes a texel: faces of 256 x 256 take 262144 bytes each and 1572864 for the strip.
		const size_t faceBytes = static_cast<size_t>(size) * size * 4;
		uint8_t* combined = static_cast<uint8_t*>(R_StaticAlloc(static_cast<int>(faceBytes * 6)));
		for (int i = 0; i < 6; i++) {
			memcpy(combined + faceBytes * i, pics[i], faceBytes);
			R_StaticFree(pics[i]);
		}
		kuStr out = va("%sCM%04i.tga", baseName, frame);
		common->Printf("writing %s\n", out.c_str());
		// One face wide and six high, the shape UploadScratch takes as a cube map.
		R_WriteTGA(out.c_str(), combined, size, size * 6, false, "fs_savepath");
		R_StaticFree(combined);
	}
	common->SetRefreshOnPrint(false);
}

// ---------------------------------------------------------------------------
// Memory report

void kuImageManager::PrintMemInfo(MemInfo_t* mi) {
	// Without a file nothing is reported and imageAssetsTotal keeps its value.
	kuFile* f = fileSystem->OpenFileWrite(va("%s_images.txt", mi->filebase.c_str()), "fs_savepath");
	if (f == nullptr) {
		return;
	}
	const int count = images.Num();
	// Positions are sorted instead of the list itself, because the hash refers to list positions.
	kuList<int> order;
	order.SetNum(count);
	for (int i = 0; i < count; i++) {
		order[i] = i;
	}
	// After each outer pass slot i holds the largest image left, so the report runs from large to
	// small. The time grows with the square of the count, and sizes are worked out again at every
	// comparison.
	for (int i = 0; i < count; i++) {
		for (int j = i + 1; j < count; j++) {
			if (images[order[j]]->StorageSize() > images[order[i]]->StorageSize()) {
				std::swap(order[i], order[j]);
			}
		}
	}
	int total = 0;
	for (int i = 0; i < count; i++) {
		const kuImage* image = images[order[i]];
		// An image that is not loaded has size 0, so it is listed near the end and adds nothing to
		// the total.
		const int size = image->StorageSize();
		total += size;
		f->Printf("%s %3i %s\n", kuStr::FormatNumber(size).c_str(), image->referenceCount, image->GetName());
	}
	mi->imageAssetsTotal = total;
	f->Printf("\nTotal image bytes allocated: %s\n", kuStr::FormatNumber(total).c_str());
	fileSystem->CloseFile(f);
}
