#ifndef RENDERER_IMAGEFILES_H
#define RENDERER_IMAGEFILES_H

// Picture files: TGA (uncompressed true colour and grey, run-length true
// colour) and JPEG read into new pictures, six-file cube maps, and 32-bit TGA
// written. Pictures are width x height pixels of four bytes (red, green, blue,
// alpha), top row first, allocated with R_StaticAlloc and freed by the caller
// with R_StaticFree. Files go through the engine's file system. No state:
// each call works on its arguments alone; the loading thread.
//
// A picture is at most IMAGE_MAX_SIDE pixels on a side; a file asking for more
// is refused before anything is allocated for it.

#include <cstdint>

#include "kulib/Lib.h"
#include "renderer/images/ImageTypes.h"

const int IMAGE_MAX_SIDE = 8192;

// Every output may be null, and each given one is reset first (picture null,
// sizes 0, timestamp -1). Without a picture only the timestamp is looked up.
// A name without an extension in its last component gets ".tga"; a ".tga"
// that is missing or gives no picture is tried as ".jpg". Missing files are no
// error (picture null, timestamp -1); a malformed TGA raises the engine's
// recoverable error; a JPEG that cannot be decoded warns and gives no picture.
// makePowerOf2 is accepted and has no effect: pictures keep their stored size.
void R_LoadImage(const char* name, uint8_t** pic, int* width, int* height, int64_t* timestamp, bool makePowerOf2);
// One JPEG file; outputs as R_LoadImage, except that a missing file leaves them as they were.
void LoadJPG(const char* name, uint8_t** pic, int* width, int* height, int64_t* timestamp);

// The six faces "<base>_px.tga" ... "_nz.tga" (CF_CAMERA: "_forward.tga" ...
// "_down.tga", turned into cube orientation), each face name read as an image
// program. pics null: only timestamps are gathered. True when all six loaded
// square and of one size; otherwise false with every picture freed and the
// timestamp 0. timestamp receives the newest face's.
bool R_LoadCubeImages(const char* baseName, cubeFiles_t extensions, uint8_t* pics[6], int* size, int64_t* timestamp);

// Writes a 32-bit TGA (top row first, or bottom row first with flipVertical)
// under the search-path root the named variable gives. Sizes that a TGA header
// cannot hold (negative or above 65535) are refused with a warning.
void R_WriteTGA(const char* name, const uint8_t* pic, int width, int height, bool flipVertical = false,
                const char* basePath = "fs_savepath");

// The reader cores over a file already in memory; the outputs are required.
// R_DecodeTGA raises the engine's recoverable error on a malformed file;
// R_DecodeJPG warns and returns false. Both leave *pic null on failure.
void R_DecodeTGA(const char* name, const uint8_t* data, int length, uint8_t** pic, int* width, int* height);
bool R_DecodeJPG(const char* name, const uint8_t* data, int length, uint8_t** pic, int* width, int* height);

// The exits of the JPEG library's messages: its errors become warnings, its
// other messages console prints. printf-style.
void jpg_Error(const char* fmt, ...) KU_PRINTF(1, 2);
void jpg_Printf(const char* fmt, ...) KU_PRINTF(1, 2);

#endif
