#ifndef RENDERER_IMAGES_BINARYIMAGE_H
#define RENDERER_IMAGES_BINARYIMAGE_H

// The compiled image cache: one image in the form the GPU takes it, already
// converted to its storage format, block-compressed where the format asks for
// it, with its whole mip chain. kuBinaryImage builds the per-level records from
// RGBA pixels, writes them to "generated/images/<generated name>.bimage"
// (under the save path) and reads them back.
//
// File: a 36-byte header, then each record's 20-byte head and its data, in
// record order (2D: level 0 first; cube: level by level, faces 0..5 within a
// level); every number big-endian, no padding, no trailer. A read trusts
// nothing: the header must name a storable format, a sane size and level
// count, and each record must be the level, face, size and byte count the
// header implies, with its bytes present in the file; anything else fails the
// read and the caller rebuilds.
//
// The object owns its records' data. The loading thread (the GL thread).

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "renderer/images/Image.h"

class kuFile;

const uint32_t BIMAGE_MAGIC = 0x0A4D4942;  // the bytes 0A 4D 49 42
const int BIMAGE_HEADER_SIZE = 36;
const int BIMAGE_RECORD_HEAD_SIZE = 20;

struct bimageHeader_t {
	int64_t sourceFileTime = -1;
	uint32_t headerMagic = 0;
	int32_t textureType = 0;
	int32_t format = 0;
	int32_t colorFormat = 0;
	int32_t width = 0;
	int32_t height = 0;
	int32_t numLevels = 0;
};

struct bimageRecord_t {
	int32_t level = 0;
	int32_t destZ = 0;  // cube face 0..5; 0 for 2D
	int32_t width = 0;
	int32_t height = 0;
	int32_t dataSize = 0;
	uint8_t* data = nullptr;  // Mem_Alloc16, owned by the kuBinaryImage
};

class kuBinaryImage {
public:
	explicit kuBinaryImage(const char* name) : imgName(name), images(16) {}
	~kuBinaryImage() { FreeRecords(); }
	kuBinaryImage(const kuBinaryImage&) = delete;
	kuBinaryImage& operator=(const kuBinaryImage&) = delete;

	const char* GetName() const { return imgName.c_str(); }
	void SetName(const char* name) { imgName = name; }

	// Builds the records of a 2D image from width x height RGBA pixels (not changed). format and
	// colorFormat are rewritten where the records store another (RGBA8 for unstorable formats,
	// CFM_DEFAULT for plain DXT5).
	void Load2DFromMemory(int width, int height, const uint8_t* pic, int numLevels, textureFormat_t& format,
	                      textureColor_t& colorFormat, bool gammaMips);
	// Six square faces of size x size; anything but DXT1 and DXT5 is stored as RGBA8.
	void LoadCubeFromMemory(int size, const uint8_t* pics[6], int numLevels, textureFormat_t& format, bool gammaMips);

	// The time stamp of the written file, or -1 (with a warning) when it cannot be created.
	int64_t WriteGeneratedFile(int64_t sourceTimestamp);
	// The file's time stamp, or -1 when it is missing, stale or does not read.
	int64_t LoadFromGeneratedFile(int64_t sourceTimestamp);
	// Reads header and records; false on anything short, foreign, stale or inconsistent.
	bool LoadFromGeneratedFile(kuFile* f, int64_t sourceTimestamp);

	// "generated/images/<name>.bimage" with '(' and ',' made folders and ')' and ' ' removed.
	void MakeGeneratedFileName(kuStr& out) const { GetGeneratedFileName(out, imgName.c_str()); }
	static void GetGeneratedFileName(kuStr& out, const char* name);

	const bimageHeader_t& GetFileHeader() const { return fileData; }
	int NumImages() const { return images.Num(); }
	const bimageRecord_t& GetImageHeader(int index) const { return images[index]; }
	const uint8_t* GetImageData(int index) const { return images[index].data; }

	// Data bytes of one record of that format and size; -1 for a format the cache does not store.
	static int64_t RecordDataSize(int format, int width, int height);

private:
	void FreeRecords();
	// Encodes one level (RGBA, width x height) into the record.
	void MakeRecord(bimageRecord_t& rec, const uint8_t* rgba, int width, int height, textureFormat_t format,
	                textureColor_t colorFormat, bool cube);

	kuStr imgName;
	bimageHeader_t fileData;
	kuList<bimageRecord_t> images;
};

#endif
