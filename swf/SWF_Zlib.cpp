/*
 * Unpacks a complete zlib stream into the caller's buffer in one call, with zlib's working memory
 * coming from the program's own heap. The result is true only if the stream ended within that
 * buffer.
 */
#include <zlib.h>

#include <cstring>

#include "kulib/Heap.h"
#include "swf/SWF.h"

namespace {

voidpf swf_zalloc(voidpf, uInt items, uInt size) {
	// Widened first, because the product of two 32-bit counts can overflow a uInt.
	return Mem_Alloc16(static_cast<uint64_t>(items) * size, TAG_SWF);
}

void swf_zfree(voidpf, voidpf address) {
	Mem_Free16(address);
}

}  // namespace

bool kuSWF::Inflate(const byte* input, int inputLength, byte* output, int outputLength) {
	if (output == nullptr || outputLength < 0 || input == nullptr || inputLength < 0) {
		return false;
	}
	z_stream stream;
	memset(&stream, 0, sizeof(stream));
	stream.next_in = const_cast<Bytef*>(input);
	stream.avail_in = static_cast<uInt>(inputLength);
	stream.next_out = output;
	stream.avail_out = static_cast<uInt>(outputLength);
	stream.zalloc = swf_zalloc;
	stream.zfree = swf_zfree;
	bool ended = false;
	if (inflateInit(&stream) == Z_OK) {
		// Z_FINISH asks for everything in one step, so cut-off input or a buffer too small gives
		// another result than Z_STREAM_END.
		ended = inflate(&stream, Z_FINISH) == Z_STREAM_END;
		inflateEnd(&stream);
	}
	// a short stream leaves no stale bytes behind
	const uLong written = stream.total_out <= static_cast<uLong>(outputLength) ? stream.total_out : 0;
	memset(output + written, 0, static_cast<size_t>(outputLength) - written);
	return ended;
}
