// The compiled image cache: building records from pixels, writing them, and
// reading them back without trusting a byte of the file.

#include "renderer/images/BinaryImage.h"

#include <cstring>

#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/File.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "renderer/dxt/ColorSpace.h"
#include "renderer/dxt/DxtEncoder.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/ImageProcess.h"
#include "renderer/world/RenderMemory.h"

// Turns RGBA pixels into image records and moves those records to and from a big-endian cache
// file. The two memory loaders settle the format, then walk the mip levels and hand each one to
// MakeRecord. The writer stores the header and the records in list order; the reader works out
// what each record must look like and refuses the file at the first mismatch. All of them share
// fileData and images, so a build or a load has to come before a write. A change to record order,
// level sizes or tiling in the builders must be matched in the reader.
kuCVar image_highQualityCompression("image_highQualityCompression", "0", CVAR_BOOL | CVAR_STATIC,
                                    "Use high quality (slow) compression");

namespace {

bool IsBlockFormat(int format) {
	return format == FMT_DXT1 || format == FMT_DXT5;
}

bool ProductionMode() {
	return cvarSystem->GetCVarInteger("com_productionMode") != 0;
}

// Big-endian fields in and out of byte buffers.
void PutBig32(uint8_t* p, uint32_t v) {
	// Shifting fixes the byte order whatever the host uses: 0x01020304 is stored as 01 02 03 04.
	p[0] = static_cast<uint8_t>(v >> 24);
	p[1] = static_cast<uint8_t>(v >> 16);
	p[2] = static_cast<uint8_t>(v >> 8);
	p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBig32(const uint8_t* p) {
	// The casts come before the shifts because a byte of 128 or more, promoted to int, would not
	// fit a signed shift by 24.
	return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
	       (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// A level rounded up to whole blocks. The texels past the level repeat its last column and row:
// zeros there would share the edge blocks' end points and pull every colour of a small image (a
// 2 x 2 flat normal map would tilt).
uint8_t* PadToBlocks(const uint8_t* rgba, int width, int height, int paddedWidth, int paddedHeight) {
	uint8_t* padded = static_cast<uint8_t*>(R_StaticAlloc(paddedWidth * paddedHeight * 4));
	for (int y = 0; y < paddedHeight; y++) {
		// With a height of 5 padded to 8, rows 5, 6 and 7 all read row 4; columns are clamped the
		// same way below.
		const int sy = y < height ? y : height - 1;
		for (int x = 0; x < paddedWidth; x++) {
			const int sx = x < width ? x : width - 1;
			memcpy(padded + (static_cast<size_t>(y) * paddedWidth + x) * 4,
			       rgba + (static_cast<size_t>(sy) * width + sx) * 4, 4);
		}
	}
	// The caller owns the buffer and releases it with R_StaticFree.
	return padded;
}

// Returns a new buffer that the caller must free, or null when the level cannot be reduced; both
// loaders use the null to end their mip chain.
uint8_t* NextLevel(const uint8_t* rgba, int width, int height, bool gammaMips) {
	return gammaMips ? R_MipMapWithGamma(rgba, width, height) : R_MipMap(rgba, width, height);
}

// Record data: out of memory is the engine's fatal error, never a record without bytes.
uint8_t* AllocRecordData(int64_t size) {
	uint8_t* data = static_cast<uint8_t*>(Mem_Alloc16(static_cast<uint64_t>(size), TAG_RENDER_STATIC));
	if (data == nullptr) {
		Mem_OutOfMemory("kuBinaryImage", static_cast<uint64_t>(size));
	}
	return data;
}

// The highest level count a side allows (down to 1 x 1).
int MaxLevels(int width, int height) {
	// The longer side decides: 8 x 2 goes 8, 4, 2, 1 and gives 4 levels, the short side staying at
	// 1 once it gets there.
	int side = width > height ? width : height;
	int levels = 1;
	while (side > 1) {
		side >>= 1;
		levels++;
	}
	return levels;
}

}  // namespace

// Gives the exact byte count of one level, or -1 for a format the cache does not hold, so a call
// with 1 x 1 doubles as a test for a supported format. The arithmetic is 64-bit so that large
// sides do not overflow before the reader compares the result.
int64_t kuBinaryImage::RecordDataSize(int format, int width, int height) {
	const int64_t w = width;
	const int64_t h = height;
	switch (format) {
		case FMT_ALPHA:
		case FMT_LUM8:
		case FMT_INT8:
			return w * h;
		case FMT_L8A8:
		case FMT_RGB565:
			return 2 * w * h;
		case FMT_RGBA8:
			return 4 * w * h;
		case FMT_DXT1:
			// Partial blocks count as whole ones: 5 x 5 takes 2 x 2 blocks, 32 bytes here and 64
			// for DXT5.
			return ((w + 3) / 4) * ((h + 3) / 4) * 8;
		case FMT_DXT5:
			return ((w + 3) / 4) * ((h + 3) / 4) * 16;
		default:
			return -1;
	}
}

// The records hold raw pointers, so each buffer is released before the list is emptied. Both
// builders and the reader start here, which lets one object be reused.
void kuBinaryImage::FreeRecords() {
	for (int i = 0; i < images.Num(); i++) {
		Mem_Free16(images[i].data);
		images[i].data = nullptr;
	}
	images.Clear();
}

void kuBinaryImage::GetGeneratedFileName(kuStr& out, const char* name) {
	// The name's punctuation becomes folders: "foo(a, b)" ends up as
	// generated/images/foo/a/b.bimage.
	out = va("generated/images/%s.bimage", name);
	out.Replace("(", "/");
	out.Replace(",", "/");
	out.Replace(")", "");
	out.Replace(" ", "");
}

// Fills in the size and data of one record; level and destZ are left to the caller, as is
// ownership of rgba.
void kuBinaryImage::MakeRecord(bimageRecord_t& rec, const uint8_t* rgba, int width, int height, textureFormat_t format,
                               textureColor_t colorFormat, bool cube) {
	// Cube faces use the fast encoders whatever the cvar says.
	const bool hq = image_highQualityCompression.GetBool() && !cube;
	// The record keeps the unpadded size even when the encoder is fed a padded picture; the reader
	// compares these numbers with the halved image size.
	rec.width = width;
	rec.height = height;
	if (IsBlockFormat(format)) {
		// Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
		const int pw = (width + 3) & ~3;
		const int ph = (height + 3) & ~3;
		uint8_t* padded = nullptr;
		const uint8_t* src = rgba;
		if (pw != width || ph != height) {
			padded = PadToBlocks(rgba, width, height, pw, ph);
			src = padded;
		}
		// The padded size gives the same byte count as the unpadded one, since RecordDataSize
		// rounds up to blocks itself. The reader relies on this when it checks dataSize against
		// the unpadded sides.
		rec.dataSize = static_cast<int32_t>(RecordDataSize(format, pw, ph));
		rec.data = AllocRecordData(rec.dataSize);
		kuDxtEncoder dxt;
		if (format == FMT_DXT1) {
			if (hq) {
				dxt.CompressImageDXT1HQ(src, rec.data, pw, ph);
			} else {
				dxt.CompressImageDXT1Fast_Generic(src, rec.data, pw, ph);
			}
		} else if (colorFormat == CFM_NORMAL_DXT5) {
			if (hq) {
				dxt.CompressNormalMapDXT5HQ(src, rec.data, pw, ph);
			} else {
				dxt.CompressNormalMapDXT5Fast_Generic(src, rec.data, pw, ph);
			}
		} else if (colorFormat == CFM_YCOCG_DXT5) {
			if (hq) {
				dxt.CompressYCoCgDXT5HQ(src, rec.data, pw, ph);
			} else {
				dxt.CompressYCoCgDXT5Fast_Generic(src, rec.data, pw, ph);
			}
		} else if (hq) {
			dxt.CompressImageDXT5HQ(src, rec.data, pw, ph);
		} else {
			dxt.CompressImageDXT5Fast_Generic(src, rec.data, pw, ph);
		}
		R_StaticFree(padded);
		return;
	}
	const int texels = width * height;
	rec.dataSize = static_cast<int32_t>(RecordDataSize(format, width, height));
	rec.data = AllocRecordData(rec.dataSize);
	uint8_t* out = rec.data;
	for (int i = 0; i < texels; i++) {
		const uint8_t* t = rgba + i * 4;
		switch (format) {
			case FMT_ALPHA:
				out[i] = t[3];
				break;
			case FMT_L8A8:
				out[i * 2 + 0] = t[0];
				out[i * 2 + 1] = t[3];
				break;
			case FMT_LUM8:
			case FMT_INT8:
				out[i] = t[0];
				break;
			case FMT_RGB565: {
				// Keeps the top 5, 6 and 5 bits: pure red (255, 0, 0) gives 31 << 11 = 0xF800,
				// stored as F8 00.
				const int v = ((t[0] >> 3) << 11) | ((t[1] >> 2) << 5) | (t[2] >> 3);
				out[i * 2 + 0] = static_cast<uint8_t>(v >> 8);  // high byte first
				out[i * 2 + 1] = static_cast<uint8_t>(v);
				break;
			}
			// Only FMT_RGBA8 gets here, because both builders replace unsupported formats before
			// calling.
			default:
				memcpy(out + i * 4, t, 4);
				break;
		}
	}
}

// Builds a full 2D chain from one picture. format and colorFormat are references: the caller gets
// back what was really used, which can differ from what was asked for.
void kuBinaryImage::Load2DFromMemory(int width, int height, const uint8_t* pic, int numLevels, textureFormat_t& format,
                                     textureColor_t& colorFormat, bool gammaMips) {
	FreeRecords();
	if (RecordDataSize(format, 1, 1) < 0) {
		format = FMT_RGBA8;
	}
	// Plain DXT5 data has no other colour layout, so the format is reset before the preparation
	// below can rearrange the channels.
	if (format == FMT_DXT5 && colorFormat != CFM_NORMAL_DXT5 && colorFormat != CFM_YCOCG_DXT5) {
		colorFormat = CFM_DEFAULT;
	}
	fileData.textureType = TT_2D;
	fileData.format = format;
	fileData.colorFormat = colorFormat;
	fileData.width = width;
	fileData.height = height;
	fileData.numLevels = numLevels;

	const int texels = width * height;
	// The preparation edits texels in place, so it works on a copy and leaves pic untouched.
	uint8_t* work = static_cast<uint8_t*>(R_StaticAlloc(texels * 4));
	memcpy(work, pic, static_cast<size_t>(texels) * 4);
	// the colour preparation comes before mip-mapping, so lower levels average prepared texels
	if (colorFormat == CFM_YCOCG_DXT5) {
		kuColorSpace::ConvertRGBToCoCg_Y(work, work, width, height);
	} else if (colorFormat == CFM_NORMAL_DXT5 && !image_highQualityCompression.GetBool()) {
		// The fast normal map path wants x in alpha and y in green: (200, 100, 250, 255) becomes
		// (0, 100, 0, 200). The high quality encoder gets the texels unmoved, so this test must
		// agree with the cvar test in MakeRecord.
		for (int i = 0; i < texels; i++) {
			uint8_t* t = work + i * 4;
			t[3] = t[0];
			t[0] = t[2] = 0;
		}
	} else if (colorFormat == CFM_GREEN_ALPHA) {
		for (int i = 0; i < texels; i++) {
			uint8_t* t = work + i * 4;
			// Alpha has to be copied before it is cleared: (10, 20, 30, 77) becomes (0, 77, 0, 0).
			t[1] = t[3];
			t[0] = t[2] = t[3] = 0;
		}
	}

	images.SetNum(numLevels);
	int w = width;
	int h = height;
	for (int level = 0; level < numLevels; level++) {
		bimageRecord_t& rec = images[level];
		rec = bimageRecord_t();
		rec.level = level;
		MakeRecord(rec, work, w, h, format, colorFormat, false);
		if (level + 1 < numLevels) {
			uint8_t* next = NextLevel(work, w, h, gammaMips);
			// The old level is the source of the next one, so it can be freed only after the
			// reduction.
			R_StaticFree(work);
			work = next;
			// Halving step by step gives the same result as shifting the full width by the level,
			// which is how the reader derives the expected size.
			w = w > 1 ? w >> 1 : 1;
			h = h > 1 ? h >> 1 : 1;
			// For a 4 x 4 picture with 5 levels requested, levels 4, 2 and 1 are built, then the
			// list and the header are both cut to 3.
			if (work == nullptr) {
				// a 1 x 1 level cannot be reduced: the level count asked for more than the size holds
				images.SetNum(level + 1);
				fileData.numLevels = level + 1;
				break;
			}
		}
	}
	R_StaticFree(work);
}

// Builds six square faces. Records are ordered by level first and face second, although the loop
// finishes one face at a time.
void kuBinaryImage::LoadCubeFromMemory(int size, const uint8_t* pics[6], int numLevels, textureFormat_t& format,
                                       bool gammaMips) {
	FreeRecords();
	if (!IsBlockFormat(format)) {
		format = FMT_RGBA8;
	}
	fileData.textureType = TT_CUBE;
	fileData.format = format;
	fileData.colorFormat = CFM_DEFAULT;
	fileData.width = size;
	fileData.height = size;
	fileData.numLevels = numLevels;
	images.SetNum(numLevels * 6);
	// Every record is reset up front, because the trimming at the end tells unbuilt levels by
	// their null data.
	for (int i = 0; i < images.Num(); i++) {
		images[i] = bimageRecord_t();
	}
	for (int face = 0; face < 6; face++) {
		const uint8_t* level = pics[face];
		// Stays null while level points at the caller's picture, so only reduced levels made here
		// are freed.
		uint8_t* owned = nullptr;
		int s = size;
		for (int l = 0; l < numLevels; l++) {
			bimageRecord_t& rec = images[l * 6 + face];
			rec.level = l;
			rec.destZ = face;
			if (s <= 3 && IsBlockFormat(format)) {
				// a face smaller than a block repeats itself across one 4 x 4 block
				uint8_t tile[4 * 4 * 4];
				for (int y = 0; y < 4; y++) {
					for (int x = 0; x < 4; x++) {
						// The modulo wraps the face: a side of 2 reads columns 0, 1, 0, 1 and a
						// side of 3 reads 0, 1, 2, 0. The record is then stored as 4 x 4, not as s
						// x s.
						memcpy(tile + (y * 4 + x) * 4, level + ((y % s) * s + (x % s)) * 4, 4);
					}
				}
				MakeRecord(rec, tile, 4, 4, format, CFM_DEFAULT, true);
			} else {
				MakeRecord(rec, level, s, s, format, CFM_DEFAULT, true);
			}
			if (l + 1 < numLevels) {
				// The reduction starts from the real level, not from the tile, so tiling never
				// feeds into smaller levels.
				uint8_t* next = NextLevel(level, s, s, gammaMips);
				R_StaticFree(owned);
				owned = next;
				level = next;
				s = s > 1 ? s >> 1 : 1;
				if (level == nullptr) {
					break;  // records past a 1 x 1 level stay empty and the count below drops them
				}
			}
		}
		R_StaticFree(owned);
	}
	// a level count beyond 1 x 1 leaves trailing levels without data
	int levels = numLevels;
	// Checking face 0 is enough, as all six faces start at the same size and halve alike.
	while (levels > 0 && images[(levels - 1) * 6].data == nullptr) {
		levels--;
	}
	if (levels != numLevels) {
		for (int i = levels * 6; i < images.Num(); i++) {
			Mem_Free16(images[i].data);
		}
		images.SetNum(levels * 6);
		fileData.numLevels = levels;
	}
}

// Returns the timestamp of the cache file itself, not the source's, or -1 when it could not be
// opened.
int64_t kuBinaryImage::WriteGeneratedFile(int64_t sourceTimestamp) {
	kuStr fileName;
	MakeGeneratedFileName(fileName);
	kuFile* file = nullptr;
	// image names come from declarations: keep their caches inside the cache folder
	if (fileName.Find("..") < 0) {
		file = fileSystem->OpenFileWrite(fileName.c_str(), "fs_savepath");
	}
	if (file == nullptr) {
		kuLib::Warning("kuBinaryImage: Could not open file '%s'", fileName.c_str());
		return -1;
	}
	kuLib::Printf("Writing %s\n", fileName.c_str());
	fileData.sourceFileTime = sourceTimestamp;
	fileData.headerMagic = BIMAGE_MAGIC;
	uint8_t head[BIMAGE_HEADER_SIZE];
	// The 64-bit time is split into its high and low halves, high first; the reader joins them in
	// the same order.
	PutBig32(head + 0, static_cast<uint32_t>(static_cast<uint64_t>(fileData.sourceFileTime) >> 32));
	PutBig32(head + 4, static_cast<uint32_t>(fileData.sourceFileTime));
	PutBig32(head + 8, fileData.headerMagic);
	PutBig32(head + 12, static_cast<uint32_t>(fileData.textureType));
	PutBig32(head + 16, static_cast<uint32_t>(fileData.format));
	PutBig32(head + 20, static_cast<uint32_t>(fileData.colorFormat));
	PutBig32(head + 24, static_cast<uint32_t>(fileData.width));
	PutBig32(head + 28, static_cast<uint32_t>(fileData.height));
	PutBig32(head + 32, static_cast<uint32_t>(fileData.numLevels));
	file->Write(head, sizeof(head));
	for (int i = 0; i < images.Num(); i++) {
		const bimageRecord_t& rec = images[i];
		uint8_t rh[BIMAGE_RECORD_HEAD_SIZE];
		PutBig32(rh + 0, static_cast<uint32_t>(rec.level));
		PutBig32(rh + 4, static_cast<uint32_t>(rec.destZ));
		PutBig32(rh + 8, static_cast<uint32_t>(rec.width));
		PutBig32(rh + 12, static_cast<uint32_t>(rec.height));
		PutBig32(rh + 16, static_cast<uint32_t>(rec.dataSize));
		file->Write(rh, sizeof(rh));
		file->Write(rec.data, rec.dataSize);
	}
	// Flushing comes before the timestamp is read, as buffered bytes written later could change
	// the file's time.
	file->Flush();
	const int64_t stamp = file->Timestamp();
	fileSystem->CloseFile(file);
	return stamp;
}

// Opens the cache by name and returns its timestamp, or -1 if it is absent or rejected. The file
// is closed in both outcomes.
int64_t kuBinaryImage::LoadFromGeneratedFile(int64_t sourceTimestamp) {
	kuStr fileName;
	MakeGeneratedFileName(fileName);
	// Mirrors the writer's test, so a name it refuses to write is not looked up either.
	if (fileName.Find("..") >= 0) {
		return -1;
	}
	kuFile* file = fileSystem->OpenFileRead(fileName.c_str(), true, nullptr);
	if (file == nullptr) {
		return -1;
	}
	int64_t stamp = -1;
	if (LoadFromGeneratedFile(file, sourceTimestamp)) {
		stamp = file->Timestamp();
	}
	fileSystem->CloseFile(file);
	return stamp;
}

// On false the object may still hold the rejected header and some of the records, so callers must
// go by the result. Those buffers are released by the next FreeRecords.
bool kuBinaryImage::LoadFromGeneratedFile(kuFile* f, int64_t sourceTimestamp) {
	FreeRecords();
	uint8_t head[BIMAGE_HEADER_SIZE];
	if (f->Read(head, sizeof(head)) != static_cast<int>(sizeof(head))) {
		return false;
	}
	bimageHeader_t h;
	h.sourceFileTime = static_cast<int64_t>((static_cast<uint64_t>(GetBig32(head)) << 32) | GetBig32(head + 4));
	h.headerMagic = GetBig32(head + 8);
	h.textureType = static_cast<int32_t>(GetBig32(head + 12));
	h.format = static_cast<int32_t>(GetBig32(head + 16));
	h.colorFormat = static_cast<int32_t>(GetBig32(head + 20));
	h.width = static_cast<int32_t>(GetBig32(head + 24));
	h.height = static_cast<int32_t>(GetBig32(head + 28));
	h.numLevels = static_cast<int32_t>(GetBig32(head + 32));
	fileData = h;
	if (h.headerMagic != BIMAGE_MAGIC) {
		return false;
	}
	// A source time of 0 means there is nothing to compare with, and production mode accepts a
	// cache of any age.
	if (sourceTimestamp != 0 && sourceTimestamp != h.sourceFileTime && !ProductionMode()) {
		return false;
	}
	// the header must describe something the records could have been built as
	const bool cube = h.textureType == TT_CUBE;
	if (h.textureType != TT_2D && !cube) {
		return false;
	}
	// Cubes are limited to what LoadCubeFromMemory can produce: the block formats or RGBA8.
	if (RecordDataSize(h.format, 1, 1) < 0 || (cube && !IsBlockFormat(h.format) && h.format != FMT_RGBA8)) {
		return false;
	}
	if (h.colorFormat < CFM_DEFAULT || h.colorFormat > CFM_GREEN_ALPHA) {
		return false;
	}
	if (h.width < 1 || h.height < 1 || h.width > IMAGE_MAX_SIDE || h.height > IMAGE_MAX_SIDE ||
	    (cube && h.width != h.height)) {
		return false;
	}
	// Bounding the level count also bounds the record list and keeps the shifts below small; 256 x
	// 64 allows 9 levels.
	if (h.numLevels < 1 || h.numLevels > MaxLevels(h.width, h.height)) {
		return false;
	}
	const int count = cube ? h.numLevels * 6 : h.numLevels;
	images.SetNum(count);
	for (int i = 0; i < count; i++) {
		images[i] = bimageRecord_t();
	}
	// Tracks the bytes still unread, so a record's claimed size is checked against the file before
	// memory is reserved for it.
	int64_t left = static_cast<int64_t>(f->Length()) - f->Tell();
	for (int i = 0; i < count; i++) {
		uint8_t rh[BIMAGE_RECORD_HEAD_SIZE];
		if (f->Read(rh, sizeof(rh)) != static_cast<int>(sizeof(rh))) {
			return false;
		}
		left -= BIMAGE_RECORD_HEAD_SIZE;
		bimageRecord_t& rec = images[i];
		rec.level = static_cast<int32_t>(GetBig32(rh + 0));
		rec.destZ = static_cast<int32_t>(GetBig32(rh + 4));
		rec.width = static_cast<int32_t>(GetBig32(rh + 8));
		rec.height = static_cast<int32_t>(GetBig32(rh + 12));
		rec.dataSize = static_cast<int32_t>(GetBig32(rh + 16));
		// Undoes the builder's index l * 6 + face: record 13 must be level 2, face 1.
		const int level = cube ? i / 6 : i;
		const int face = cube ? i % 6 : 0;
		// The shift binds tighter than the comparison; a side that reaches 0 counts as 1, as in
		// the builders.
		const int lw = h.width >> level > 0 ? h.width >> level : 1;
		const int lh = h.height >> level > 0 ? h.height >> level : 1;
		// cube faces below a block are stored as one tiled 4 x 4 block
		const bool tiled = cube && IsBlockFormat(h.format) && lw < 4 && rec.width == 4 && rec.height == 4;
		if (rec.level != level || rec.destZ != face || ((rec.width != lw || rec.height != lh) && !tiled)) {
			return false;
		}
		// The sides are known to be positive here, so a negative dataSize cannot equal the
		// computed size.
		if (rec.dataSize != RecordDataSize(h.format, rec.width, rec.height) || rec.dataSize > left) {
			return false;
		}
		// Running out of memory here only rejects the cache, unlike AllocRecordData, which treats
		// it as fatal.
		rec.data = static_cast<uint8_t*>(Mem_Alloc16(static_cast<uint64_t>(rec.dataSize), TAG_RENDER_STATIC));
		if (rec.data == nullptr) {
			return false;
		}
		if (f->Read(rec.data, rec.dataSize) != rec.dataSize) {
			return false;
		}
		left -= rec.dataSize;
	}
	// Bytes after the last expected record are not looked at and do not cause a refusal.
	return true;
}
