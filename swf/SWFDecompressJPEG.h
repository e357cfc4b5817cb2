#ifndef SWF_SWFDECOMPRESSJPEG_H
#define SWF_SWFDECOMPRESSJPEG_H

// The movie player's JPEG decoder: baseline JPEG from a memory buffer into
// RGBA pixels. One decoder keeps the tables it read (a JPEGTables tag) for the
// images that follow. The library's errors end the one decode, printed, and
// leave the decoder usable. Private to swf/.

#include <csetjmp>
#include <cstdio>

// after <cstdio>: jpeglib.h uses FILE without declaring it
#include <jpeglib.h>

#include "swf/SWF.h"

struct swfJpegError_t {
	jpeg_error_mgr pub;
	jmp_buf jump;
};

class kuSWF::kuDecompressJPEG {
public:
	kuDecompressJPEG();
	~kuDecompressJPEG();
	kuDecompressJPEG(const kuDecompressJPEG&) = delete;
	kuDecompressJPEG& operator=(const kuDecompressJPEG&) = delete;

	// RGBA pixels (TAG_SWF, the caller frees them with Mem_Free16), or null;
	// width and height are 0 unless an image was decoded. Sides above
	// kuSWF::MAX_IMAGE_SIDE, and images of more 4x4 blocks than atlasBlocksLeft,
	// are refused, warned, before they are decoded.
	byte* Load(const byte* input, int inputSize, int& width, int& height, int64_t atlasBlocksLeft);

private:
	jpeg_decompress_struct* vinfo = nullptr;
	swfJpegError_t* jerror = nullptr;
	bool created = false;
	byte* pixels = nullptr;  // of the decode under way, freed when it fails
};

#endif
