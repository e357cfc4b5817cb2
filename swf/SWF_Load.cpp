/*
 * Reads a movie from disk or memory into its main sprite, dictionary and stage size, and can pass
 * these from a deleted movie to the next one made of the same file. LoadSWF fetches the bytes;
 * LoadSWFFromMemory checks the header, inflates a compressed body, reads the stage and lets the
 * main sprite load the rest of the stream. GrantClipWork and SpendClipWork share one work budget
 * among a movie's shape parsers. KeepDictionary moves what was read into the static list
 * keptMovies, and TakeKeptDictionary moves it out again if time stamps and settings still match.
 */
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "swf/SWFShapeParser.h"
#include "swf/SWFText.h"

namespace {

// A TAG_SWF block freed on every way out, errors that unwind included.
struct swfScopedBuffer_t {
	byte* data = nullptr;
	~swfScopedBuffer_t() { Mem_Free16(data); }
	// Call it once per buffer: the pointer is overwritten without freeing an earlier block. Size 0
	// gives null and is no error.
	byte* Alloc(uint32_t size, const char* what) {
		data = size > 0 ? static_cast<byte*>(Mem_Alloc16(size, TAG_SWF)) : nullptr;
		if (size > 0 && data == nullptr) {
			Mem_OutOfMemory(what, size);
		}
		return data;
	}
};

}  // namespace

bool kuSWF::LoadSWF(const char* path) {
	kuFile* file = fileSystem->OpenFileRead(path);
	if (file == nullptr) {
		kuLib::Printf("SWF File not found %s\n", path);
		return false;
	}
	const int length = file->Length();
	swfScopedBuffer_t data;
	data.data = length > 0 ? static_cast<byte*>(Mem_Alloc16(length, TAG_SWF)) : nullptr;
	if (length > 0 && data.data == nullptr) {
		// The file has no scoped owner, so it is closed before the memory error can unwind past
		// it.
		fileSystem->CloseFile(file);
		Mem_OutOfMemory("kuSWF::LoadSWF", length);
	}
	const int read = length > 0 ? file->Read(data.data, length) : 0;
	fileSystem->CloseFile(file);
	// A short read is passed on with the bytes it got; a failed one counts as 0 bytes and falls at
	// the signature test.
	return LoadSWFFromMemory(data.data, read > 0 ? read : 0, path);
}

bool kuSWF::LoadSWFFromMemory(const byte* data, int length, const char* path) {
	// The rate stays 0 on every failing path and gets its value only once everything else is done.
	frameRate = 0;
	// Bytes that a short input lacks count as zero, so the tests below need no length checks of
	// their own.
	byte header[8] = {0, 0, 0, 0, 0, 0, 0, 0};
	for (int i = 0; i < length && i < 8; i++) {
		header[i] = data[i];
	}
	if (header[1] != 'W' || header[2] != 'S') {
		kuLib::Warning("Wrong signature bytes");
		return false;
	}
	if (header[3] > 9) {
		kuLib::Warning("Unsupported version %d", header[3]);
		return false;
	}
	if (header[0] != 'F' && header[0] != 'C') {
		kuLib::Warning("Unsupported compression type %c", header[0]);
		return false;
	}
	// The length is little-endian and counts the 8 header bytes: 10 27 00 00 in hex is 10000, so
	// the body is stated as 9992. The top byte is cast first, because shifting it as an int could
	// reach the sign bit.
	const uint32_t fileLength =
	    header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<uint32_t>(header[7]) << 24);
	const uint32_t stated = fileLength > 8 ? fileLength - 8 : 0;
	const uint32_t stored = length > 8 ? static_cast<uint32_t>(length - 8) : 0;
	const byte* stream = data + (length > 8 ? 8 : 0);

	// A plain body is what the file holds of it; a compressed one is refused
	// before anything is allocated when it claims more than it could hold.
	swfScopedBuffer_t inflated;
	const byte* body = stream;
	// With 1000 stated and a file of 500 bytes, the body is the smaller of 992 and 492, so the bit
	// stream never runs past the data.
	uint32_t bodyLength = stated < stored ? stated : stored;
	if (header[0] == 'C') {
		// The product is taken in 64 bits because 256 times the stored size can pass 32 bits. 100
		// stored bytes may claim at most 25600.
		if (stated > MAX_INFLATED_BODY || static_cast<uint64_t>(stated) > 256ull * stored) {
			kuLib::Warning("%s: a compressed body of %u bytes from %u is refused", path, stated, stored);
			return false;
		}
		inflated.Alloc(stated, "kuSWF::LoadSWF");
		if (!Inflate(stream, static_cast<int>(stored), inflated.data, static_cast<int>(stated))) {
			kuLib::Warning("Inflate error");
			return false;
		}
		body = inflated.data;
		bodyLength = stated;
	}

	kuSWFBitStream bitstream;
	bitstream.Load(body, bodyLength, false);
	swfRect_t frameRect;
	bitstream.ReadRect(frameRect);
	if (frameRect.tl.x != 0.0f || frameRect.tl.y != 0.0f) {
		kuLib::Warning("Invalid frameSize top left");
		return false;
	}
	if (frameRect.br.x <= 0.0f || frameRect.br.y <= 0.0f) {
		// a stage without area cannot be fitted to the screen
		kuLib::Warning("%s: the stage of %gx%g pixels has no area", path, frameRect.br.x, frameRect.br.y);
		return false;
	}
	frameWidth = frameRect.br.x;
	frameHeight = frameRect.br.y;
	const uint16_t rate = bitstream.ReadU16();

	if (mainsprite == nullptr) {
		mainsprite = Mem_New<kuSWFSprite, TAG_SWF>(this);
	}
	// The budget is for the whole movie, so it is refilled here, before the main sprite loads, and
	// not for each shape.
	clipWorkLeft = MAX_MOVIE_CLIP_WORK;
	warnedClipWork = false;
	mainsprite->Load(bitstream, true);

	kuStr atlas = "generated/";
	// For the path swf/menu.swf this gives generated/swf/menu.tga, the same name Build looks up
	// for atlasMaterial.
	atlas += path;
	atlas.SetFileExtension(".tga");
	WriteSwfImageAtlas(atlas.c_str());

	frameRate = rate;
	return true;
}

// Lends a parser the smaller of the movie's remaining budget and the limit for one shape, never
// less than 0. The caller must hand the returned amount to SpendClipWork afterwards.
int64_t kuSWF::GrantClipWork(kuSWFShapeParser& parser) {
	const int64_t granted =
	    clipWorkLeft < kuSWFShapeParser::MAX_CLIP_WORK ? clipWorkLeft : kuSWFShapeParser::MAX_CLIP_WORK;
	parser.clipWorkLeft = granted > 0 ? granted : 0;
	// the movie's warning, once, stands for every shape left unfilled after it
	parser.warnedClipWork = warnedClipWork;
	return parser.clipWorkLeft;
}

void kuSWF::SpendClipWork(const kuSWFShapeParser& parser, int64_t granted) {
	// A parser may end below zero; counting that as 0 keeps the charge within the grant. Granted
	// 1000 with 400 left costs the movie 600.
	const int64_t left = parser.clipWorkLeft > 0 ? parser.clipWorkLeft : 0;
	clipWorkLeft -= granted - left;
	if (clipWorkLeft <= 0 && !warnedClipWork) {
		kuLib::Warning("%s: the movie's shapes take more than %lld corner tests to fill, the rest are left out",
		               filename.c_str(), static_cast<long long>(MAX_MOVIE_CLIP_WORK));
		warnedClipWork = true;
	}
}

// ---- dictionaries kept for the next movie of the same file

namespace {

// What a deleted movie read, and the time stamps and settings it was read under.
struct swfKeptMovie_t {
	kuStr filename;
	int64_t sourceTime = -1;
	int64_t cacheTime = -1;
	int loadBinary = 0;
	int productionMode = 0;
	float frameWidth = 0.0f;
	float frameHeight = 0.0f;
	uint16_t frameRate = 0;
	int warnedKinds = 0;
	kuSWFSprite* mainsprite = nullptr;
	kuList<kuSWFDictionaryEntry, TAG_SWF> dictionary;
	// by character: the name of an image's material or of a font's engine font, found again when taken, as a
	// read of the cache finds them (the declarations and fonts may have restarted in between)
	kuList<kuStr, TAG_SWF> names;

	// Frees whatever is still owned. After a take, mainsprite is null and the dictionary is the
	// one swapped in from the new movie, so nothing that was handed over is freed.
	~swfKeptMovie_t() {
		Mem_Delete(mainsprite);
		for (kuSWFDictionaryEntry& entry : dictionary) {
			entry.FreePayload();
		}
	}
};

bool keepDictionaries = false;
kuList<swfKeptMovie_t*, TAG_SWF> keptMovies;

// The comparison respects case; Build lowers file names before they get here.
int FindKept(const char* filename) {
	for (int i = 0; i < keptMovies.Num(); i++) {
		if (keptMovies[i]->filename.Cmp(filename) == 0) {
			return i;
		}
	}
	return -1;
}

}  // namespace

void kuSWF::KeepDictionaries(bool keep) {
	keepDictionaries = keep;
	if (!keep) {
		for (swfKeptMovie_t* kept : keptMovies) {
			Mem_Delete(kept);
		}
		keptMovies.Clear();
	}
}

bool kuSWF::KeepsDictionaries() {
	return keepDictionaries;
}

bool kuSWF::TakeKeptDictionary() {
	const int index = FindKept(filename.c_str());
	if (index < 0) {
		return false;
	}
	swfKeptMovie_t* kept = keptMovies[index];
	// The entry leaves the list whether or not it matches, so a stale one is deleted below and
	// cannot be found again.
	keptMovies.RemoveIndexFast(index);
	// a file changed since, or read another way, reads again
	if (kept->sourceTime != timestamp || kept->cacheTime != keepCacheTime || kept->loadBinary != keepLoadBinary ||
	    kept->productionMode != keepProductionMode) {
		Mem_Delete(kept);
		return false;
	}
	// Build has already made an empty main sprite for this movie; it makes way for the kept one.
	Mem_Delete(mainsprite);
	mainsprite = kept->mainsprite;
	kept->mainsprite = nullptr;
	// The kept sprites still point to the movie that was deleted, so each one is pointed at this
	// movie before use.
	mainsprite->swf = this;
	dictionary.Swap(kept->dictionary);
	for (kuSWFDictionaryEntry& entry : dictionary) {
		if (entry.sprite != nullptr) {
			entry.sprite->swf = this;
		}
	}
	for (int i = 0; i < dictionary.Num() && i < kept->names.Num(); i++) {
		kuSWFDictionaryEntry& entry = dictionary[i];
		const kuStr& found = kept->names[i];
		if (entry.type == SWF_DICT_IMAGE) {
			entry.material = found.Length() > 0 ? FindMaterial(found.c_str()) : nullptr;
		} else if (entry.font != nullptr) {
			entry.font->engineFont =
			    found.Length() > 0 && renderSystem != nullptr ? renderSystem->RegisterFont(found.c_str()) : nullptr;
		}
	}
	frameWidth = kept->frameWidth;
	frameHeight = kept->frameHeight;
	frameRate = kept->frameRate;
	warnedKinds = kept->warnedKinds;
	Mem_Delete(kept);
	return true;
}

// Moves the main sprite and dictionary out, which leaves this movie with neither. Its instances
// must be gone by then, since they read from both.
void kuSWF::KeepDictionary() {
	if (mainsprite == nullptr) {
		return;
	}
	// one kept reading a file: a later one replaces it
	const int index = FindKept(filename.c_str());
	if (index >= 0) {
		Mem_Delete(keptMovies[index]);
		keptMovies.RemoveIndexFast(index);
	}
	swfKeptMovie_t* kept = Mem_New<swfKeptMovie_t, TAG_SWF>();
	kept->filename = filename;
	kept->sourceTime = timestamp;
	kept->cacheTime = keepCacheTime;
	kept->loadBinary = keepLoadBinary;
	kept->productionMode = keepProductionMode;
	kept->frameWidth = frameWidth;
	kept->frameHeight = frameHeight;
	kept->frameRate = frameRate;
	kept->warnedKinds = warnedKinds;
	kept->mainsprite = mainsprite;
	mainsprite = nullptr;
	kept->dictionary.Swap(dictionary);
	// An entry without a material or engine font keeps an empty name, which the take turns back
	// into null.
	kept->names.SetNum(kept->dictionary.Num());
	for (int i = 0; i < kept->dictionary.Num(); i++) {
		const kuSWFDictionaryEntry& entry = kept->dictionary[i];
		if (entry.type == SWF_DICT_IMAGE && entry.material != nullptr) {
			kept->names[i] = entry.material->GetName();
		} else if (entry.font != nullptr && entry.font->engineFont != nullptr) {
			kept->names[i] = entry.font->engineFont->GetName();
		}
	}
	keptMovies.Append(kept);
}
