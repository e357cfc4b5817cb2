/*
 * Decodes TGA and JPEG pictures to RGBA bytes, top row first, gathers six faces into a cube map,
 * and writes RGBA back as TGA. R_LoadImage picks a loader by extension; the loader reads the file
 * and passes its bytes to a decoder that works from memory alone. Cube faces go through
 * R_LoadImageProgram instead. Pixel blocks come from R_StaticAlloc and belong to the caller once
 * handed out. A bad TGA raises common->Error, which unwinds, so buffers sit in guards or catch
 * blocks; a bad JPEG comes back by longjmp and ends as a warning and a null picture.
 */
#include "renderer/images/ImageFiles.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// the library's headers need FILE and size_t declared first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/Str.h"
#include "renderer/images/ImageProcess.h"
#include "renderer/images/ImageProgram.h"
#include "renderer/world/RenderMemory.h"

namespace {

// Frees a picture unless it was handed out.
struct pictureGuard_t {
	uint8_t* pic = nullptr;
	~pictureGuard_t() { R_StaticFree(pic); }
	// Ownership passes to the caller; the null left behind gives the destructor no picture to
	// free.
	uint8_t* Release() {
		uint8_t* p = pic;
		pic = nullptr;
		return p;
	}
};

// Holds a buffer from ReadFile, so that it goes back to FreeFile even when the decoder raises an
// error.
struct fileBufferGuard_t {
	void* buffer = nullptr;
	~fileBufferGuard_t() {
		if (buffer != nullptr) {
			fileSystem->FreeFile(buffer);
		}
	}
};

}  // namespace

// ---- TGA

namespace {

struct tgaHeader_t {
	int idLength;
	int colormapType;
	int imageType;
	int width;
	int height;
	int pixelSize;
	int attributes;
};

// Assembles the fields byte by byte, so struct packing and the machine's byte order do not matter.
// Sizes are stored low byte first: 0x80 0x02 is 0x80 | 0x200 = 640.
tgaHeader_t ReadTGAHeader(const uint8_t* data, int length) {
	// bytes past a short file read as 0, which the checks then refuse
	uint8_t h[18] = {};
	if (length > 0) {
		memcpy(h, data, length < 18 ? length : 18);
	}
	tgaHeader_t header;
	header.idLength = h[0];
	header.colormapType = h[1];
	header.imageType = h[2];
	header.width = h[12] | (h[13] << 8);
	header.height = h[14] | (h[15] << 8);
	header.pixelSize = h[16];
	header.attributes = h[17];
	return header;
}

// Callers read on right after this call, so they depend on Error not returning.
void TGAIncomplete(const char* name) {
	common->Error("LoadTGA( %s ): incomplete file\n", name);
}

}  // namespace

// *pic stays null until the whole picture is decoded; an error on the way leaves it null.
void R_DecodeTGA(const char* name, const uint8_t* data, int length, uint8_t** pic, int* width, int* height) {
	*pic = nullptr;
	*width = 0;
	*height = 0;
	const tgaHeader_t header = ReadTGAHeader(data, length);
	if (header.imageType != 2 && header.imageType != 10 && header.imageType != 3) {
		common->Error("LoadTGA( %s ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n", name);
	}
	if (header.colormapType != 0) {
		common->Error("LoadTGA( %s ): colormaps not supported\n", name);
	}
	// Type 3 passes here at any depth; the uncompressed branch below narrows it to 8, 24 or 32
	// bits.
	if ((header.pixelSize != 32 && header.pixelSize != 24) && header.imageType != 3) {
		common->Error("LoadTGA( %s ): Only 32 or 24 bit images supported (no colormaps)\n", name);
	}
	const int columns = header.width;
	const int rows = header.height;
	// Both sides come from the file and can reach 65535, so they are limited before memory is
	// sized from them.
	if (columns > IMAGE_MAX_SIDE || rows > IMAGE_MAX_SIDE) {
		common->Error("LoadTGA( %s ): %i x %i is larger than %i x %i\n", name, columns, rows, IMAGE_MAX_SIDE,
		              IMAGE_MAX_SIDE);
	}
	const int bytesPerPixel = header.pixelSize / 8;
	// Negative when the file ends inside its header or id field; the signed 64-bit comparisons
	// below then refuse a picture that has pixels.
	const int64_t dataLength = static_cast<int64_t>(length) - 18 - header.idLength;
	const int64_t numPixels = static_cast<int64_t>(columns) * rows;
	if (header.imageType == 2 || header.imageType == 3) {
		if (numPixels * bytesPerPixel > dataLength) {
			TGAIncomplete(name);
		}
		if (header.pixelSize != 8 && header.pixelSize != 24 && header.pixelSize != 32) {
			common->Error("LoadTGA( %s ): illegal pixel_size '%d'\n", name, header.pixelSize);
		}
	} else if (numPixels > 0) {
		// every packet of at most 128 pixels takes its header and at least one pixel
		if ((numPixels + 127) / 128 * (1 + bytesPerPixel) > dataLength) {
			// At 24 bits, 256 x 256 pixels need at least 512 packets of 4 bytes, so less than 2048
			// bytes of data is refused before the pixel block is allocated.
			TGAIncomplete(name);
		}
	}

	*width = columns;
	*height = rows;
	// The packet loop below can still raise an error; the guard frees the block then.
	pictureGuard_t guard;
	guard.pic = static_cast<uint8_t*>(R_StaticAlloc(static_cast<int>(numPixels * 4)));
	if (numPixels == 0) {
		*pic = guard.Release();
		return;
	}
	// stored rows run bottom to top unless the descriptor says top first
	const bool topFirst = (header.attributes & 0x20) != 0;
	const size_t rowBytes = static_cast<size_t>(columns) * 4;
	const uint8_t* p = data + 18 + header.idLength;
	const uint8_t* const end = data + length;

	if (header.imageType == 2 || header.imageType == 3) {
		for (int row = 0; row < rows; row++) {
			// With 4 rows stored bottom first, file row 0 lands in output row 3, so the result is
			// top row first either way.
			uint8_t* dest = guard.pic + (topFirst ? row : rows - 1 - row) * rowBytes;
			switch (header.pixelSize) {
				case 8:
					for (int column = 0; column < columns; column++, p++, dest += 4) {
						dest[0] = dest[1] = dest[2] = p[0];
						dest[3] = 255;
					}
					break;
				// TGA stores blue, green, red; the first and third bytes swap places.
				case 24:
					for (int column = 0; column < columns; column++, p += 3, dest += 4) {
						dest[0] = p[2];
						dest[1] = p[1];
						dest[2] = p[0];
						dest[3] = 255;
					}
					break;
				// 32 bits, the one size left after the check above.
				default:
					for (int column = 0; column < columns; column++, p += 4, dest += 4) {
						dest[0] = p[2];
						dest[1] = p[1];
						dest[2] = p[0];
						dest[3] = p[3];
					}
					break;
			}
		}
	} else {
		// Packets run on across row ends; decoding stops at the last pixel, so a last
		// packet that reaches past it is fine, but data that ends early is refused.
		int packetLeft = 0;
		// These three live outside the row loop because a packet may continue into the next row.
		bool run = false;
		uint8_t runPixel[4] = {0, 0, 0, 255};
		for (int row = 0; row < rows; row++) {
			uint8_t* dest = guard.pic + (topFirst ? row : rows - 1 - row) * rowBytes;
			for (int column = 0; column < columns; column++, dest += 4) {
				if (packetLeft == 0) {
					// Covers the header byte and one pixel, which is all a run packet holds. The
					// later pixels of a raw packet are checked one by one below.
					if (end - p < 1 + bytesPerPixel) {
						TGAIncomplete(name);
					}
					const int packetHeader = *p++;
					// The low seven bits hold the count less one, the top bit marks a run: 0x83
					// repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
					packetLeft = (packetHeader & 0x7f) + 1;
					run = (packetHeader & 0x80) != 0;
					if (run) {
						runPixel[0] = p[2];
						runPixel[1] = p[1];
						runPixel[2] = p[0];
						runPixel[3] = bytesPerPixel == 4 ? p[3] : 255;
						p += bytesPerPixel;
					}
				}
				if (run) {
					memcpy(dest, runPixel, 4);
				} else {
					if (end - p < bytesPerPixel) {
						TGAIncomplete(name);
					}
					dest[0] = p[2];
					dest[1] = p[1];
					dest[2] = p[0];
					dest[3] = bytesPerPixel == 4 ? p[3] : 255;
					p += bytesPerPixel;
				}
				packetLeft--;
			}
		}
	}
	*pic = guard.Release();
}

namespace {

// A null pic asks for the timestamp alone. When the file cannot be read, the outputs keep what
// R_LoadImage reset them to.
void LoadTGA(const char* name, uint8_t** pic, int* width, int* height, int64_t* timestamp) {
	if (pic == nullptr) {
		fileSystem->ReadFile(name, nullptr, timestamp);
		return;
	}
	fileBufferGuard_t file;
	const int length = fileSystem->ReadFile(name, &file.buffer, timestamp);
	if (file.buffer == nullptr || length < 0) {
		return;
	}
	// The decoder writes its sizes unconditionally, while this function's width and height may be
	// null.
	int w = 0, h = 0;
	R_DecodeTGA(name, static_cast<const uint8_t*>(file.buffer), length, pic, &w, &h);
	if (width != nullptr) {
		*width = w;
	}
	if (height != nullptr) {
		*height = h;
	}
}

}  // namespace

// ---- JPEG

void jpg_Error(const char* fmt, ...) {
	char msg[2048];
	va_list args;
	va_start(args, fmt);
	vsnprintf(msg, sizeof(msg), fmt, args);
	va_end(args);
	// Passed as an argument, not as the format, so a percent sign in a file name is printed as it
	// is. Text beyond the buffer is cut.
	common->Warning("%s", msg);
}

void jpg_Printf(const char* fmt, ...) {
	char msg[2048];
	va_list args;
	va_start(args, fmt);
	vsnprintf(msg, sizeof(msg), fmt, args);
	va_end(args);
	common->Printf("%s", msg);
}

namespace {

// More scans than any encoder writes: a progressive file of thousands of tiny
// scans would otherwise walk the whole picture once per scan.
const int JPG_MAX_SCANS = 500;
// Working memory of the library's whole-picture buffers (progressive and
// multi-scan files), enough for a four-channel picture of the largest size.
const long JPG_MAX_MEMORY = 640L << 20;

// pub has to stay the first member: the library knows only its address, and the handlers cast that
// back to the whole struct.
struct jpgError_t {
	jpeg_error_mgr pub;
	jmp_buf jump;
	char message[JMSG_LENGTH_MAX];
};

// The library's errors come back to the loader instead of ending the program.
void JPG_ErrorExit(j_common_ptr cinfo) {
	// The text is formatted before the jump because the landing code destroys cinfo before it
	// prints the message.
	jpgError_t* err = reinterpret_cast<jpgError_t*>(cinfo->err);
	(*cinfo->err->format_message)(cinfo, err->message);
	longjmp(err->jump, 1);
}

void JPG_OutputMessage(j_common_ptr cinfo) {
	char buffer[JMSG_LENGTH_MAX];
	(*cinfo->err->format_message)(cinfo, buffer);
	jpg_Printf("%s\n", buffer);
}

// The library calls this while it decodes. It writes its own message and jumps to the same landing
// point as JPG_ErrorExit.
void JPG_Progress(j_common_ptr cinfo) {
	j_decompress_ptr dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
	if (dinfo->input_scan_number > JPG_MAX_SCANS) {
		jpgError_t* err = reinterpret_cast<jpgError_t*>(cinfo->err);
		snprintf(err->message, sizeof(err->message), "more than %d scans", JPG_MAX_SCANS);
		longjmp(err->jump, 1);
	}
}

// The whole file is in memory: the source hands it over at once, and past its
// end an end-of-image marker (with the library's warning), as a truncated file reads.
const JOCTET jpgEndOfImage[2] = {0xFF, JPEG_EOI};

void JPG_InitSource(j_decompress_ptr) {}

// Reached once the file's bytes are used up. Returning TRUE means data is available; a repeated
// call offers the same two marker bytes again.
boolean JPG_FillInputBuffer(j_decompress_ptr cinfo) {
	WARNMS(cinfo, JWRN_JPEG_EOF);
	cinfo->src->next_input_byte = jpgEndOfImage;
	cinfo->src->bytes_in_buffer = sizeof(jpgEndOfImage);
	return TRUE;
}

// A skip past the end, say 500 bytes with 200 left, continues at the end marker instead of moving
// the pointer out of the buffer.
void JPG_SkipInputData(j_decompress_ptr cinfo, long count) {
	if (count <= 0) {
		return;
	}
	jpeg_source_mgr* src = cinfo->src;
	if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
		src->bytes_in_buffer = 0;
		JPG_FillInputBuffer(cinfo);
		return;
	}
	src->next_input_byte += count;
	src->bytes_in_buffer -= static_cast<size_t>(count);
}

void JPG_TermSource(j_decompress_ptr) {}

// Adobe files store CMYK inverted; others plain.
void CMYKToRGBA(uint8_t* row, int width, bool inverted) {
	// Works in place, as both layouts take four bytes a pixel. Once flipped, 255 means no ink:
	// plain c = 0, k = 127 becomes 255 and 128, giving red 255 * 128 / 255 = 128.
	for (int i = 0; i < width; i++, row += 4) {
		int c = row[0], m = row[1], y = row[2], k = row[3];
		if (!inverted) {
			c = 255 - c;
			m = 255 - m;
			y = 255 - y;
			k = 255 - k;
		}
		row[0] = static_cast<uint8_t>(c * k / 255);
		row[1] = static_cast<uint8_t>(m * k / 255);
		row[2] = static_cast<uint8_t>(y * k / 255);
		row[3] = 255;
	}
}

}  // namespace

// True hands *pic to the caller, to be freed with R_StaticFree; false leaves it null and both
// sizes 0.
bool R_DecodeJPG(const char* name, const uint8_t* data, int length, uint8_t** pic, int* width, int* height) {
	*pic = nullptr;
	*width = 0;
	*height = 0;
	jpeg_decompress_struct cinfo;
	jpgError_t err;
	jpeg_source_mgr source;
	jpeg_progress_mgr progress;
	// The pointer itself is volatile because it changes after setjmp; an ordinary local would have
	// an indeterminate value after longjmp, and the cleanup frees it.
	uint8_t* volatile out = nullptr;

	// The handlers must be in place before jpeg_create_decompress, which can itself report an
	// error.
	cinfo.err = jpeg_std_error(&err.pub);
	err.pub.error_exit = JPG_ErrorExit;
	err.pub.output_message = JPG_OutputMessage;
	err.message[0] = '\0';
	// Library errors from here on land in this branch, and a partly decoded picture is dropped.
	if (setjmp(err.jump)) {
		jpeg_destroy_decompress(&cinfo);
		R_StaticFree(out);
		jpg_Error("LoadJPG( %s ): %s", name, err.message);
		return false;
	}
	jpeg_create_decompress(&cinfo);
	// Creation clears the struct except for its error manager and sets up mem, so the memory
	// limit, progress and source can only be set after it.
	cinfo.mem->max_memory_to_use = JPG_MAX_MEMORY;
	progress.progress_monitor = JPG_Progress;
	cinfo.progress = &progress;
	source.next_input_byte = data;
	source.bytes_in_buffer = length > 0 ? static_cast<size_t>(length) : 0;
	source.init_source = JPG_InitSource;
	source.fill_input_buffer = JPG_FillInputBuffer;
	source.skip_input_data = JPG_SkipInputData;
	source.resync_to_restart = jpeg_resync_to_restart;
	source.term_source = JPG_TermSource;
	cinfo.src = &source;

	jpeg_read_header(&cinfo, TRUE);
	// Tested on the header alone, before jpeg_start_decompress allocates working buffers for that
	// size.
	if (cinfo.image_width > static_cast<JDIMENSION>(IMAGE_MAX_SIDE) ||
	    cinfo.image_height > static_cast<JDIMENSION>(IMAGE_MAX_SIDE)) {
		common->Warning("LoadJPG( %s ): %u x %u is larger than %i x %i", name, cinfo.image_width, cinfo.image_height,
		                IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	// four bytes a pixel from the library itself: grey and colour straight to RGBA, CMYK converted below
	const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
	// The library turns YCCK into CMYK itself, so both kinds share one conversion below.
	cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
	jpeg_start_decompress(&cinfo);
	// Rows are laid out at w * 4 bytes, so another component count would not fit the block.
	if (cinfo.output_components != 4) {
		common->DWarning("JPG %s is unsupported color depth (%d)", name, cinfo.output_components);
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	const int w = static_cast<int>(cinfo.output_width);
	const int h = static_cast<int>(cinfo.output_height);
	// The allocation may throw, and cinfo has no destructor to release the library's memory.
	try {
		out = static_cast<uint8_t*>(R_StaticAlloc(w * h * 4));
	} catch (...) {
		jpeg_destroy_decompress(&cinfo);
		throw;
	}
	while (cinfo.output_scanline < cinfo.output_height) {
		// Taken before the read, which advances output_scanline; the CMYK conversion needs the row
		// just filled.
		JSAMPROW row = out + static_cast<size_t>(cinfo.output_scanline) * w * 4;
		jpeg_read_scanlines(&cinfo, &row, 1);
		if (cmyk) {
			CMYKToRGBA(row, w, cinfo.saw_Adobe_marker != 0);
		}
	}
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	if (w < 1 || h < 1) {
		R_StaticFree(out);
		return false;
	}
	*pic = out;
	*width = w;
	*height = h;
	return true;
}

void LoadJPG(const char* name, uint8_t** pic, int* width, int* height, int64_t* timestamp) {
	if (pic != nullptr) {
		*pic = nullptr;
	}
	kuFile* f = fileSystem->OpenFileRead(name, true, nullptr);
	if (f == nullptr) {
		return;
	}
	if (timestamp != nullptr) {
		*timestamp = f->Timestamp();
	}
	if (pic == nullptr) {
		fileSystem->CloseFile(f);
		return;
	}
	const int length = f->Length();
	// At least one byte is requested, so a null buffer means out of memory even for an empty file.
	uint8_t* buffer = static_cast<uint8_t*>(Mem_Alloc16(length > 0 ? static_cast<uint64_t>(length) : 1, TAG_TEMP));
	if (buffer == nullptr) {
		fileSystem->CloseFile(f);
		Mem_OutOfMemory("LoadJPG", static_cast<uint64_t>(length));
	}
	// A short read passes on just the bytes received, and the decoder treats them as a truncated
	// file.
	const int got = length > 0 ? f->Read(buffer, length) : 0;
	fileSystem->CloseFile(f);
	int w = 0, h = 0;
	try {
		// The result needs no test: on failure *pic is null and w and h are 0.
		R_DecodeJPG(name, buffer, got > 0 ? got : 0, pic, &w, &h);
	} catch (...) {
		Mem_Free16(buffer);
		throw;
	}
	Mem_Free16(buffer);
	if (width != nullptr) {
		*width = w;
	}
	if (height != nullptr) {
		*height = h;
	}
}

// ---- any picture file

void R_LoadImage(const char* cname, uint8_t** pic, int* width, int* height, int64_t* timestamp, bool makePowerOf2) {
	// Outputs are reset first, so a null picture, time -1 and size 0 mean that nothing was loaded.
	if (pic != nullptr) {
		*pic = nullptr;
	}
	if (timestamp != nullptr) {
		*timestamp = -1;
	}
	if (width != nullptr) {
		*width = 0;
	}
	if (height != nullptr) {
		*height = 0;
	}
	if (cname == nullptr) {
		return;
	}
	kuStr name = cname;
	// only the last path component holds an extension: "v1.5/wall" has none
	name.DefaultFileExtension(".tga");
	// The shortest usable name is one character and an extension, as in "a.tga".
	if (name.Length() < 5) {
		return;
	}
	// Lower case lets "WALL.TGA" match the comparisons below; the file is also opened under the
	// lowered name.
	for (int i = 0; i < name.Length(); i++) {
		if (name[i] >= 'A' && name[i] <= 'Z') {
			name[i] = static_cast<char>(name[i] + ('a' - 'A'));
		}
	}
	kuStr ext;
	name.ExtractFileExtension(ext);
	if (ext == "tga") {
		LoadTGA(name.c_str(), pic, width, height, timestamp);
		// Falls back to the .jpg of the same name when the pixels or the time asked for are
		// missing. A damaged TGA does not get this far, since its decoder raises an error.
		if ((pic != nullptr && *pic == nullptr) || (timestamp != nullptr && *timestamp == -1)) {
			name.StripFileExtension();
			name.DefaultFileExtension(".jpg");
			LoadJPG(name.c_str(), pic, width, height, timestamp);
		}
	} else if (ext == "jpg") {
		LoadJPG(name.c_str(), pic, width, height, timestamp);
	}
	// Also true when only sizes were asked for and nothing loaded, hence the test of pic.
	if ((width != nullptr && *width < 1) || (height != nullptr && *height < 1)) {
		if (pic != nullptr) {
			R_StaticFree(*pic);
			*pic = nullptr;
		}
	}
}

// ---- cube maps

bool R_LoadCubeImages(const char* baseName, cubeFiles_t extensions, uint8_t* pics[6], int* outSize,
                      int64_t* timestamp) {
	// Both tables are in the order of pics[0] to pics[5]; moving an entry moves a face of the
	// cube.
	static const char* const axisSides[6] = {"_px.tga", "_nx.tga", "_py.tga", "_ny.tga", "_pz.tga", "_nz.tga"};
	static const char* const cameraSides[6] = {"_forward.tga", "_back.tga", "_left.tga",
	                                           "_right.tga",   "_up.tga",   "_down.tga"};
	const char* const* sides = extensions == CF_CAMERA ? cameraSides : axisSides;
	if (pics != nullptr) {
		for (int i = 0; i < 6; i++) {
			pics[i] = nullptr;
		}
	}
	if (timestamp != nullptr) {
		*timestamp = 0;
	}
	// Frees the faces loaded so far. It may run at any face because the entries were set to null
	// above.
	auto fail = [&]() {
		if (pics != nullptr) {
			for (int j = 0; j < 6; j++) {
				R_StaticFree(pics[j]);
				pics[j] = nullptr;
			}
		}
		if (timestamp != nullptr) {
			*timestamp = 0;
		}
		return false;
	};
	int size = 0;
	try {
		for (int i = 0; i < 6; i++) {
			char fullName[256];
			kuStr::snPrintf(fullName, sizeof(fullName), "%s%s", baseName, sides[i]);
			int width = 0, height = 0;
			int64_t thisTime = -1;
			// a missing face reads as time 0 from the program loader, so its result says so
			const bool found =
			    R_LoadImageProgram(fullName, pics != nullptr ? &pics[i] : nullptr, &width, &height, &thisTime, nullptr);
			if (!found || thisTime == -1) {
				return fail();
			}
			// The first face sets the size; it and the other five must be square and match it.
			if (i == 0) {
				size = width;
			}
			if (width != size || width != height) {
				common->Warning("Mismatched sizes on cube map '%s'", baseName);
				return fail();
			}
			// Keeps the newest time of the six, so a change to one face makes the whole cube
			// newer.
			if (timestamp != nullptr && thisTime > *timestamp) {
				*timestamp = thisTime;
			}
			// R_RotatePic takes a single side length, which the square check above makes valid.
			if (pics != nullptr && pics[i] != nullptr && extensions == CF_CAMERA) {
				// camera views turned into cube faces
				switch (i) {
					case 0:  // forward
						R_RotatePic(pics[i], width);
						break;
					case 1:  // back
						R_RotatePic(pics[i], width);
						R_HorizontalFlip(pics[i], width, height);
						R_VerticalFlip(pics[i], width, height);
						break;
					case 2:  // left
						R_VerticalFlip(pics[i], width, height);
						break;
					case 3:  // right
						R_HorizontalFlip(pics[i], width, height);
						break;
					case 4:  // up
					case 5:  // down
						R_RotatePic(pics[i], width);
						break;
				}
			}
		}
	} catch (...) {
		// An error at face 3 would otherwise leak faces 0 to 2.
		fail();
		throw;
	}
	if (outSize != nullptr) {
		*outSize = size;
	}
	return true;
}

// ---- writing

void R_WriteTGA(const char* name, const uint8_t* pic, int width, int height, bool flipVertical, const char* basePath) {
	// Computed in 64 bits, since the header holds 16-bit sides and WriteFile takes an int length:
	// 23170 x 23170 still fits, 23171 x 23171 does not.
	const int64_t bufferSize = static_cast<int64_t>(width) * height * 4 + 18;
	if (width < 0 || height < 0 || width > 65535 || height > 65535 || bufferSize > 0x7fffffff) {
		common->Warning("R_WriteTGA( %s ): %i x %i cannot be written", name, width, height);
		return;
	}
	// freed on every way out: the write may fail with an error that unwinds
	struct block_t {
		uint8_t* p;
		~block_t() { Mem_Free16(p); }
	} block = {static_cast<uint8_t*>(Mem_Alloc16(static_cast<uint64_t>(bufferSize), TAG_TEMP))};
	uint8_t* buffer = block.p;
	if (buffer == nullptr) {
		Mem_OutOfMemory("R_WriteTGA", static_cast<uint64_t>(bufferSize));
	}
	memset(buffer, 0, 18);
	buffer[2] = 2;  // uncompressed true colour
	buffer[12] = width & 255;
	buffer[13] = width >> 8;
	buffer[14] = height & 255;
	buffer[15] = height >> 8;
	buffer[16] = 32;
	// The rows are copied in the same order either way. Flipping just leaves this bit clear, so a
	// reader takes the first row as the bottom one.
	if (!flipVertical) {
		buffer[17] = 0x20;  // top row first
	}
	const int64_t numPixels = static_cast<int64_t>(width) * height;
	uint8_t* out = buffer + 18;
	for (int64_t i = 0; i < numPixels; i++, out += 4, pic += 4) {
		out[0] = pic[2];
		out[1] = pic[1];
		out[2] = pic[0];
		out[3] = pic[3];
	}
	fileSystem->WriteFile(name, buffer, static_cast<int>(bufferSize), basePath);
}
