/*
 * Decodes the images of a movie and packs them into one atlas file. The tag functions turn their
 * streams, JPEG or inflated bitmaps, into RGBA pixels and pass them to LoadImage, which enters the
 * character in the dictionary and queues a copy. WriteSwfImageAtlas has to run after the tags,
 * since packing needs the sizes of the queued images; it places them, writes position and channel
 * scale back to the dictionary entries and frees the queued pixels. JPEG errors leave the library
 * by longjmp into the decoder, and working pixel blocks sit in an owner that frees them on return.
 */
#include <jerror.h>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kulib/Heap.h"
#include "renderer/images/ImageFiles.h"
#include "swf/SWF.h"
#include "swf/SWFDecompressJPEG.h"

// ---- the JPEG library's exits

namespace {

void swf_jpeg_output_message(j_common_ptr cinfo) {
	char buffer[JMSG_LENGTH_MAX + 1] = {};
	(*cinfo->err->format_message)(cinfo, buffer);
	kuLib::Printf("%s\n", buffer);
}

// Ends the decode under way: Load's setjmp takes over.
[[noreturn]] void swf_jpeg_error_exit(j_common_ptr cinfo) {
	(*cinfo->err->output_message)(cinfo);
	// The cast holds only while pub is the first member of swfJpegError_t: err points at pub, and
	// jump lies in the struct around it.
	longjmp(reinterpret_cast<swfJpegError_t*>(cinfo->err)->jump, 1);
}

void swf_jpeg_init_source(j_decompress_ptr) {}

// Past the end of the tag: an end-of-image marker, so the library never reads
// beyond the buffer and stops as at the end of a file.
boolean swf_jpeg_fill_input_buffer(j_decompress_ptr cinfo) {
	static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
	WARNMS(cinfo, JWRN_JPEG_EOF);
	cinfo->src->next_input_byte = eoi;
	cinfo->src->bytes_in_buffer = 2;
	return TRUE;
}

void swf_jpeg_skip_input_data(j_decompress_ptr cinfo, long num_bytes) {
	if (num_bytes <= 0) {
		return;
	}
	jpeg_source_mgr* src = cinfo->src;
	// Skipping 500 bytes with 20 left moves on by 20; the next read then finds the buffer empty
	// and gets the end marker.
	const size_t skip =
	    static_cast<size_t>(num_bytes) < src->bytes_in_buffer ? static_cast<size_t>(num_bytes) : src->bytes_in_buffer;
	src->next_input_byte += skip;
	src->bytes_in_buffer -= skip;
}

void swf_jpeg_term_source(j_decompress_ptr) {}

// A TAG_SWF block freed on every way out, errors that unwind included.
struct swfPixels_t {
	byte* data = nullptr;
	~swfPixels_t() { Mem_Free16(data); }
	// Call it once for each object: a second call would lose the first block. To pass the block
	// on, copy data and set it to null, as LoadImage does.
	byte* Alloc(uint64_t size, const char* what) {
		data = static_cast<byte*>(Mem_Alloc16(size, TAG_SWF));
		if (data == nullptr) {
			Mem_OutOfMemory(what, size);
		}
		return data;
	}
};

// A pixel's channel values marked as met, in a table of 256 a channel.
// Each channel's largest value over the pixels, and at least 1: sixteen bytes a step where the processor has them.
void ChannelLargest(const byte* pixels, uint64_t count, int largest[4]) {
	byte most[4] = {0, 0, 0, 0};
	const byte* p = pixels;
	const byte* const end = pixels + count * 4;
#if defined(__SSE2__)
	__m128i m = _mm_setzero_si128();
	// Lane i of the register belongs to channel i & 3, since sixteen bytes are four whole pixels.
	// 21 pixels are 84 bytes: one step of 64 here, one of 16 below and one pixel in the plain
	// loop, which does all the work without SSE2.
	for (; end - p >= 64; p += 64) {
		m = _mm_max_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
		m = _mm_max_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
		m = _mm_max_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
		m = _mm_max_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
	}
	for (; end - p >= 16; p += 16) {
		m = _mm_max_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
	}
	alignas(16) byte lanes[16];
	_mm_store_si128(reinterpret_cast<__m128i*>(lanes), m);
	for (int i = 0; i < 16; i++) {
		most[i & 3] = lanes[i] > most[i & 3] ? lanes[i] : most[i & 3];
	}
#endif
	for (; p < end; p += 4) {
		for (int c = 0; c < 4; c++) {
			most[c] = p[c] > most[c] ? p[c] : most[c];
		}
	}
	for (int c = 0; c < 4; c++) {
		largest[c] = most[c] > 1 ? most[c] : 1;
	}
}

// A pixel through a table of 256 values a channel.
void StretchPixel(byte* out, const byte* in, const byte* stretch) {
	out[0] = stretch[in[0]];
	out[1] = stretch[256 + in[1]];
	out[2] = stretch[512 + in[2]];
	out[3] = stretch[768 + in[3]];
}

bool SideRefused(const char* tagName, int characterID, int64_t width, int64_t height) {
	if (width >= 1 && height >= 1 && width <= kuSWF::MAX_IMAGE_SIDE && height <= kuSWF::MAX_IMAGE_SIDE) {
		return false;
	}
	kuLib::Warning("%s: image %d of %lldx%lld pixels is refused (sides from 1 to %d)", tagName, characterID,
	               static_cast<long long>(width), static_cast<long long>(height), kuSWF::MAX_IMAGE_SIDE);
	return true;
}

}  // namespace

// ---- the decoder

kuSWF::kuDecompressJPEG::kuDecompressJPEG() {
	vinfo = static_cast<jpeg_decompress_struct*>(Mem_ClearedAlloc(sizeof(jpeg_decompress_struct), TAG_SWF));
	jerror = static_cast<swfJpegError_t*>(Mem_ClearedAlloc(sizeof(swfJpegError_t), TAG_SWF));
	if (vinfo == nullptr || jerror == nullptr) {
		Mem_Free16(vinfo);
		Mem_Free16(jerror);
		Mem_OutOfMemory("kuDecompressJPEG", sizeof(jpeg_decompress_struct) + sizeof(swfJpegError_t));
	}
	vinfo->err = jpeg_std_error(&jerror->pub);
	jerror->pub.error_exit = swf_jpeg_error_exit;
	jerror->pub.output_message = swf_jpeg_output_message;
	// created is still false on this path, so Load returns null and the destructor does not
	// destroy the library's state again.
	if (setjmp(jerror->jump)) {
		// the library could not set itself up: this decoder decodes nothing
		jpeg_destroy_decompress(vinfo);
		return;
	}
	jpeg_create_decompress(vinfo);
	created = true;
}

kuSWF::kuDecompressJPEG::~kuDecompressJPEG() {
	if (created) {
		jpeg_destroy_decompress(vinfo);
	}
	Mem_Free16(pixels);
	Mem_Free16(vinfo);
	Mem_Free16(jerror);
}

// Returns RGBA pixels that the caller must free with Mem_Free16, or null when the stream is bad,
// too large or holds only tables. Tables read by one call serve later calls on the same decoder,
// which is how JPEGTables feeds DefineBits.
byte* kuSWF::kuDecompressJPEG::Load(const byte* input, int inputSize, int& width, int& height,
                                    int64_t atlasBlocksLeft) {
	width = 0;
	height = 0;
	if (!created || input == nullptr || inputSize <= 0) {
		return nullptr;
	}
	// On the stack, so each way out below sets info->src back to null before this goes.
	jpeg_source_mgr src;
	memset(&src, 0, sizeof(src));
	src.next_input_byte = input;
	src.bytes_in_buffer = static_cast<size_t>(inputSize);
	src.init_source = swf_jpeg_init_source;
	src.fill_input_buffer = swf_jpeg_fill_input_buffer;
	src.skip_input_data = swf_jpeg_skip_input_data;
	src.resync_to_restart = jpeg_resync_to_restart;
	src.term_source = swf_jpeg_term_source;

	jpeg_decompress_struct* info = vinfo;
	Mem_Free16(pixels);
	pixels = nullptr;
	// Set anew in each call: a jump may only land in a function that is still running, and the
	// constructor has returned. pixels is a member because a local changed after setjmp has no
	// dependable value once the jump comes.
	if (setjmp(jerror->jump)) {
		// the tables read so far stay for the images that follow
		jpeg_abort_decompress(info);
		info->src = nullptr;
		Mem_Free16(pixels);
		pixels = nullptr;
		return nullptr;
	}
	info->src = &src;

	// FALSE makes a stream of tables alone a result instead of an error. Some streams put such a
	// block, with its own end marker, before the picture, so reading goes on while bytes are left.
	int result = jpeg_read_header(info, FALSE);
	while (result == JPEG_HEADER_TABLES_ONLY) {
		if (src.bytes_in_buffer == 0) {
			// only tables: kept by the decoder
			info->src = nullptr;
			return nullptr;
		}
		result = jpeg_read_header(info, FALSE);
	}
	if (result != JPEG_HEADER_OK) {
		jpeg_abort_decompress(info);
		info->src = nullptr;
		return nullptr;
	}
	// Both size tests come before jpeg_start_decompress, so a refused image costs no decoding and
	// no pixel memory.
	if (info->image_width > static_cast<JDIMENSION>(kuSWF::MAX_IMAGE_SIDE) ||
	    info->image_height > static_cast<JDIMENSION>(kuSWF::MAX_IMAGE_SIDE)) {
		kuLib::Warning("JPEG image of %ux%u pixels is refused (sides up to %d)", info->image_width, info->image_height,
		               kuSWF::MAX_IMAGE_SIDE);
		jpeg_abort_decompress(info);
		info->src = nullptr;
		return nullptr;
	}
	if (static_cast<int64_t>(kuSWF::BlocksFor(static_cast<int>(info->image_width))) *
	        kuSWF::BlocksFor(static_cast<int>(info->image_height)) >
	    atlasBlocksLeft) {
		kuLib::Warning("JPEG image of %ux%u pixels does not fit the image atlas and is drawn as a plain fill",
		               info->image_width, info->image_height);
		jpeg_abort_decompress(info);
		info->src = nullptr;
		return nullptr;
	}
	// Takes effect only between the header and the start of decoding. This libjpeg-turbo format
	// writes four bytes a pixel with 255 as alpha.
	info->out_color_space = JCS_EXT_RGBA;
	jpeg_start_decompress(info);
	if (info->output_components != 4) {
		kuLib::Warning("JPEG output is not 4 components");
		jpeg_abort_decompress(info);
		info->src = nullptr;
		return nullptr;
	}
	const uint64_t stride = static_cast<uint64_t>(info->output_width) * 4;
	const uint64_t size = stride * info->output_height;
	pixels = static_cast<byte*>(Mem_Alloc16(size, TAG_SWF));
	if (pixels == nullptr) {
		jpeg_abort_decompress(info);
		info->src = nullptr;
		Mem_OutOfMemory("kuDecompressJPEG::Load", size);
	}
	memset(pixels, 255, size);
	while (info->output_scanline < info->output_height) {
		JSAMPROW row = pixels + stride * info->output_scanline;
		if (jpeg_read_scanlines(info, &row, 1) != 1) {
			break;
		}
	}
	jpeg_finish_decompress(info);
	info->src = nullptr;
	width = static_cast<int>(info->output_width);
	height = static_cast<int>(info->output_height);
	byte* out = pixels;
	// Ownership passes to the caller; a pointer left here would be freed by the next Load or the
	// destructor.
	pixels = nullptr;
	return out;
}

// ---- JPEG tags

void kuSWF::JPEGTables(kuSWFBitStream& bitstream) {
	if (bitstream.Length() == 0) {
		return;
	}
	if (jpeg == nullptr) {
		jpeg = Mem_New<kuDecompressJPEG, TAG_SWF>();
	}
	int width, height;
	// The tables stay inside jpeg. Load normally returns null here, and pixels from a stream with
	// a picture in it are freed at once.
	Mem_Free16(jpeg->Load(bitstream.Ptr(), static_cast<int>(bitstream.Length()), width, height, AtlasBlocksLeft()));
}

void kuSWF::DefineBits(kuSWFBitStream& bitstream) {
	const uint16_t characterID = bitstream.ReadU16();
	if (jpeg == nullptr) {
		jpeg = Mem_New<kuDecompressJPEG, TAG_SWF>();
	}
	int width, height;
	swfPixels_t image;
	// Uses the shared decoder, so a stream without tables of its own needs JPEGTables to have run
	// before.
	image.data = jpeg->Load(bitstream.ReadPtr(), static_cast<int>(bitstream.Left()), width, height, AtlasBlocksLeft());
	if (image.data != nullptr) {
		LoadImage(characterID, image.data, width, height);
	}
}

void kuSWF::DefineBitsJPEG2(kuSWFBitStream& bitstream) {
	const uint16_t characterID = bitstream.ReadU16();
	// A decoder of its own: the tables in this stream do not replace the shared ones that
	// DefineBits relies on.
	kuDecompressJPEG decoder;
	int width, height;
	swfPixels_t image;
	image.data =
	    decoder.Load(bitstream.ReadPtr(), static_cast<int>(bitstream.Left()), width, height, AtlasBlocksLeft());
	if (image.data != nullptr) {
		LoadImage(characterID, image.data, width, height);
	}
}

void kuSWF::DefineBitsJPEG3(kuSWFBitStream& bitstream) {
	const uint16_t characterID = bitstream.ReadU16();
	const uint32_t jpegSize = bitstream.ReadU32();
	// Two bytes of identifier and four of size: another position means that the tag ended early.
	// The size is compared before the casts to int.
	if (bitstream.Tell() != 6 || jpegSize > bitstream.Left()) {
		kuLib::Warning("DefineBitsJPEG3: image %d: %u bytes of JPEG data run past the tag", characterID, jpegSize);
		return;
	}
	const byte* jpegData = bitstream.ReadData(static_cast<int>(jpegSize));
	kuDecompressJPEG decoder;
	int width, height;
	swfPixels_t image;
	image.data = decoder.Load(jpegData, static_cast<int>(jpegSize), width, height, AtlasBlocksLeft());
	if (image.data == nullptr) {
		return;
	}
	const uint64_t numPixels = static_cast<uint64_t>(width) * height;
	swfPixels_t alpha;
	alpha.Alloc(numPixels, "DefineBitsJPEG3");
	// What follows the JPEG data is one compressed alpha byte a pixel. If it fails to inflate the
	// image is dropped, not shown opaque.
	if (!Inflate(bitstream.ReadPtr(), static_cast<int>(bitstream.Left()), alpha.data, static_cast<int>(numPixels))) {
		kuLib::Warning("DefineBitsJPEG3: Failed to inflate alpha data");
		return;
	}
	for (uint64_t k = 0; k < numPixels; k++) {
		image.data[k * 4 + 3] = alpha.data[k];
	}
	LoadImage(characterID, image.data, width, height);
}

// ---- lossless tags

namespace {

// 5 bits to the full 8.
inline byte Expand5(uint32_t v) {
	// The top bits fill the low ones: 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132, where
	// a plain shift would stop at 248.
	return static_cast<byte>((v << 3) | (v >> 2));
}

// Straight colour from premultiplied.
inline byte Unpremultiply(uint32_t c, uint32_t a) {
	if (a == 0) {
		return 0;
	}
	// Rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. Colour above its
	// alpha would pass 255 and is capped.
	const uint32_t v = (c * 255 + a / 2) / a;
	return static_cast<byte>(v > 255 ? 255 : v);
}

}  // namespace

// Tag 20 and tag 36 share their header and their colour-mapped form.
static void DefineBitsLosslessShared(kuSWF& swf, kuSWFBitStream& bitstream, bool withAlpha) {
	const char* tagName = withAlpha ? "DefineBitsLossless2" : "DefineBitsLossless";
	const uint16_t characterID = bitstream.ReadU16();
	const uint8_t format = bitstream.ReadU8();
	const int width = bitstream.ReadU16();
	const int height = bitstream.ReadU16();
	if (SideRefused(tagName, characterID, width, height) || !swf.ImageFitsAtlas(characterID, width, height)) {
		return;
	}
	const uint64_t numPixels = static_cast<uint64_t>(width) * height;
	swfPixels_t image;
	image.Alloc(numPixels * 4, tagName);
	byte* out = image.data;

	if (format == 3) {
		// The byte holds the count less one, so 255 means 256 colours. Table and indexes are
		// inflated as one block, with index rows padded to 4 bytes: width 5 takes 8.
		const int entries = bitstream.ReadU8() + 1;
		const int entrySize = withAlpha ? 4 : 3;
		const uint64_t row = (static_cast<uint64_t>(width) + 3) & ~uint64_t(3);
		const uint64_t size = static_cast<uint64_t>(entries) * entrySize + row * height;
		swfPixels_t data;
		data.Alloc(size, tagName);
		if (!kuSWF::Inflate(bitstream.ReadPtr(), static_cast<int>(bitstream.Left()), data.data,
		                    static_cast<int>(size))) {
			kuLib::Warning("%s: Failed to inflate color map data", tagName);
			return;
		}
		const byte* table = data.data;
		const byte* indexes = data.data + entries * entrySize;
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				int index = indexes[y * row + x];
				// An index past the table would read beyond it into the index bytes; it takes the
				// last colour instead.
				if (index >= entries) {
					index = entries - 1;
				}
				const byte* c = table + index * entrySize;
				byte* p = out + (static_cast<uint64_t>(y) * width + x) * 4;
				p[0] = c[0];
				p[1] = c[1];
				p[2] = c[2];
				p[3] = withAlpha ? c[3] : 255;
			}
		}
	} else if (format == 4 && !withAlpha) {
		// Rows of two-byte pixels padded to 4 bytes, so to an even count: width 5 is stored as 6
		// pixels, 12 bytes.
		const uint64_t row = (static_cast<uint64_t>(width) + 1) & ~uint64_t(1);
		const uint64_t size = row * 2 * height;
		swfPixels_t data;
		data.Alloc(size, tagName);
		if (!kuSWF::Inflate(bitstream.ReadPtr(), static_cast<int>(bitstream.Left()), data.data,
		                    static_cast<int>(size))) {
			kuLib::Warning("%s: Failed to inflate bitmap data", tagName);
			return;
		}
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				const byte* s = data.data + (y * row + x) * 2;
				// High byte first, then five bits each of red, green and blue; the top bit is
				// ignored. 0x7C00 gives red 255 and nothing else.
				const uint32_t v = (static_cast<uint32_t>(s[0]) << 8) | s[1];
				byte* p = out + (static_cast<uint64_t>(y) * width + x) * 4;
				p[0] = Expand5((v >> 10) & 31);
				p[1] = Expand5((v >> 5) & 31);
				p[2] = Expand5(v & 31);
				p[3] = 255;
			}
		}
	} else if (format == 5) {
		const uint64_t size = numPixels * 4;
		swfPixels_t data;
		data.Alloc(size, tagName);
		if (!kuSWF::Inflate(bitstream.ReadPtr(), static_cast<int>(bitstream.Left()), data.data,
		                    static_cast<int>(size))) {
			kuLib::Warning("%s: Failed to inflate bitmap data", tagName);
			return;
		}
		for (uint64_t k = 0; k < numPixels; k++) {
			const byte* s = data.data + k * 4;
			byte* p = out + k * 4;
			if (withAlpha) {
				// the atlas holds straight colour
				p[0] = Unpremultiply(s[1], s[0]);
				p[1] = Unpremultiply(s[2], s[0]);
				p[2] = Unpremultiply(s[3], s[0]);
				p[3] = s[0];
			} else {
				p[0] = s[1];
				p[1] = s[2];
				p[2] = s[3];
				p[3] = 255;
			}
		}
	} else {
		// Format 4 with alpha ends here too. The image becomes opaque white, so the character
		// still exists for whatever refers to it.
		kuLib::Warning("%s: Unknown image format %d", tagName, format);
		memset(out, 255, numPixels * 4);
	}
	swf.LoadImage(characterID, out, width, height);
}

void kuSWF::DefineBitsLossless(kuSWFBitStream& bitstream) {
	DefineBitsLosslessShared(*this, bitstream, false);
}

void kuSWF::DefineBitsLossless2(kuSWFBitStream& bitstream) {
	DefineBitsLosslessShared(*this, bitstream, true);
}

// ---- the atlas

int kuSWF::BlocksFor(int n) {
	// Blocks of 4 pixels with room for at least two border pixels. Size 6 leaves 2 spare and takes
	// 2 blocks; 7 leaves 1 and 8 leaves none, so both take 3.
	const int blocks = (n + 3) / 4;
	const int padding = ((n + 3) & ~3) - n;
	return blocks + (padding < 2 ? 1 : 0);
}

// Bounds what a movie can make the loader decode and hold: tiny streams of
// huge images (a short inflate is zero-filled) add up to no more than one atlas.
bool kuSWF::ImageFitsAtlas(int characterID, int width, int height) {
	const int64_t blocks = static_cast<int64_t>(BlocksFor(width)) * BlocksFor(height);
	if (blocks <= AtlasBlocksLeft()) {
		return true;
	}
	kuLib::Warning("%s: image %d of %dx%d pixels does not fit the image atlas and is drawn as a plain fill",
	               filename.c_str(), characterID, width, height);
	return false;
}

void kuSWF::LoadImage(int characterID, const byte* imageData, int width, int height) {
	// Tested before the entry is made: a refused image leaves its number free in the dictionary.
	if (SideRefused("LoadImage", characterID, width, height) || !ImageFitsAtlas(characterID, width, height)) {
		return;
	}
	kuSWFDictionaryEntry* entry = AddDictionaryEntry(characterID, SWF_DICT_IMAGE);
	if (entry == nullptr) {
		return;
	}
	entry->material = nullptr;
	const uint64_t size = static_cast<uint64_t>(width) * height * 4;
	swfPixels_t copy;
	copy.Alloc(size, "kuSWF::LoadImage");
	memcpy(copy.data, imageData, size);
	swfPackImage_t& pack = packImages.Alloc();
	pack.characterId = characterID;
	pack.pixelSize = kuVec2i(width, height);
	pack.blockSize = kuVec2i(BlocksFor(width), BlocksFor(height));
	pack.pixels = copy.data;
	// The queue owns the block from here; until this line copy frees it if something unwinds.
	copy.data = nullptr;
	queuedBlocks += static_cast<int64_t>(pack.blockSize.x) * pack.blockSize.y;
}

void kuSWF::WriteSwfImageAtlas(const char* filename) {
	kuList<kuVec2i> sizes;
	for (const swfPackImage_t& image : packImages) {
		// Finished images keep a place with size 0, so positions[i] still belongs to
		// packImages[i].
		sizes.Append(image.pixels != nullptr ? image.blockSize : kuVec2i(0, 0));
	}
	kuList<kuVec2i> positions;
	kuVec2i total;
	RectAllocatorLeavingOut(sizes, positions, total);
	kuList<kuVec2i> placed;
	for (int i = 0; i < sizes.Num(); i++) {
		if (positions[i].x >= 0) {
			placed.Append(sizes[i]);
		}
	}
	kuLib::Printf("%5.2f packing fraction in %ix%i image\n", RectPackingFraction(placed, total), total.x * 4,
	              total.y * 4);

	const int atlasHeight = total.y * 4 > 4 ? total.y * 4 : 4;
	// Rounded up to a multiple of 128 pixels: 33 blocks are 132 pixels and become 256.
	const int atlasWidth = ((total.x * 4 > 4 ? total.x * 4 : 4) + 127) & ~127;
	const uint64_t atlasPixels = static_cast<uint64_t>(atlasWidth) * atlasHeight;
	swfPixels_t atlas;
	atlas.Alloc(atlasPixels * 4, "kuSWF::WriteSwfImageAtlas");
	// opaque red where no image lies: the first row pixel by pixel, the others copied from it
	const uint64_t rowBytes = static_cast<uint64_t>(atlasWidth) * 4;
	static const byte red[4] = {255, 0, 0, 255};
	for (int x = 0; x < atlasWidth; x++) {
		memcpy(atlas.data + x * 4, red, 4);
	}
	for (int y = 1; y < atlasHeight; y++) {
		memcpy(atlas.data + y * rowBytes, atlas.data, rowBytes);
	}

	for (int i = 0; i < packImages.Num(); i++) {
		swfPackImage_t& image = packImages[i];
		if (image.pixels == nullptr) {
			continue;
		}
		const int width = image.pixelSize.x;
		const int height = image.pixelSize.y;
		if (positions[i].x < 0) {
			kuLib::Warning("%s: image %d of %dx%d pixels does not fit the image atlas and is drawn as a plain fill",
			               this->filename.c_str(), image.characterId, width, height);
			Mem_Free16(image.pixels);
			image.pixels = nullptr;
			continue;
		}
		int largest[4];
		ChannelLargest(image.pixels, static_cast<uint64_t>(width) * height, largest);
		// every channel uses the full range; channelScale gives it back when drawn
		byte stretch[4 * 256];
		for (int c = 0; c < 4; c++) {
			for (int v = 0; v < 256; v++) {
				// With a largest value of 100, 50 becomes 127 and 100 becomes 255, and
				// channelScale is 100 / 255. Entries above the largest value may wrap, but no
				// pixel looks them up.
				stretch[c * 256 + v] = static_cast<byte>(v * 255 / largest[c]);
			}
		}
		// channels that use the full range already are copied as they are
		const bool asTheyAre = largest[0] == 255 && largest[1] == 255 && largest[2] == 255 && largest[3] == 255;

		// The image inside a border of its edge pixels, to its block edges: each source row is stretched once
		// into a row of the rectangle, which lands on its own atlas row, the first source row also on the one
		// above it and the last on every row below it.
		const int x0 = positions[i].x * 4;
		const int y0 = positions[i].y * 4;
		const int rectWidth = image.blockSize.x * 4;
		const int rectHeight = image.blockSize.y * 4;
		swfPixels_t row;
		row.Alloc(static_cast<uint64_t>(rectWidth) * 4, "kuSWF::WriteSwfImageAtlas");
		for (int sy = 0; sy < height; sy++) {
			const byte* src = image.pixels + static_cast<uint64_t>(sy) * width * 4;
			byte* inner = row.data + 4;
			int x = 0;
			if (asTheyAre) {
				memcpy(inner, src, static_cast<size_t>(width) * 4);
				x = width;
			}
			for (; x + 4 <= width; x += 4, src += 16, inner += 16) {
				StretchPixel(inner, src, stretch);
				StretchPixel(inner + 4, src + 4, stretch);
				StretchPixel(inner + 8, src + 8, stretch);
				StretchPixel(inner + 12, src + 12, stretch);
			}
			for (; x < width; x++, src += 4, inner += 4) {
				StretchPixel(inner, src, stretch);
			}
			// Done after the row is filled, as the borders copy its ends. For width 5 in a
			// rectangle of 8, pixels 1 to 5 are the image, 0 repeats 1, and 6 and 7 repeat 5.
			memcpy(row.data, row.data + 4, 4);
			for (x = width + 1; x < rectWidth; x++) {
				memcpy(row.data + x * 4, row.data + width * 4, 4);
			}
			// For height 5 in a rectangle of 8, source row 0 lands on rows 0 and 1, rows 1 to 3 on
			// 2 to 4, and row 4 on 5 to 7. The single row of an image of height 1 fills the whole
			// rectangle.
			const int first = sy == 0 ? 0 : sy + 1;
			const int last = sy == height - 1 ? rectHeight - 1 : sy + 1;
			for (int y = first; y <= last; y++) {
				memcpy(atlas.data + (static_cast<uint64_t>(y0 + y) * atlasWidth + x0) * 4, row.data,
				       static_cast<size_t>(rectWidth) * 4);
			}
		}

		// Looked up by number again, because the dictionary may have moved its entries since
		// LoadImage.
		kuSWFDictionaryEntry& entry = dictionary[image.characterId];
		entry.imageSize = image.pixelSize;
		entry.imageAtlasOffset = kuVec2i(x0 + 1, y0 + 1);
		entry.channelScale.Set(largest[0] / 255.0f, largest[1] / 255.0f, largest[2] / 255.0f, largest[3] / 255.0f);
		Mem_Free16(image.pixels);
		image.pixels = nullptr;
	}

	// the name comes from the movie's: check again where the write happens
	if (!IsGeneratedPath(filename)) {
		// By now the entries are filled in and the pixels freed, so a refused path costs only the
		// file.
		kuLib::Warning("%s: the image atlas %s would leave generated/ and is not written", this->filename.c_str(),
		               filename != nullptr ? filename : "");
		return;
	}
	R_WriteTGA(filename, atlas.data, atlasWidth, atlasHeight, false, "fs_savepath");
}
