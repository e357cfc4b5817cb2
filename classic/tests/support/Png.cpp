/*
 * Encodes RGBA pixels as a complete PNG in memory and can store the bytes in a file. The encoder
 * gathers the header fields and the compressed rows in buffers of their own, then wraps each as a
 * chunk behind the fixed signature. An empty result means the compression failed, which the file
 * writer reports as false.
 */
#include "classic/tests/support/Png.h"

#include <zlib.h>

#include <cstdio>

namespace {

void PutBigLong(std::vector<uint8_t>& out, uint32_t v) {
	out.push_back((uint8_t)(v >> 24));
	out.push_back((uint8_t)(v >> 16));
	out.push_back((uint8_t)(v >> 8));
	out.push_back((uint8_t)v);
}

// The length counts the data alone, but the checksum also covers the four type letters, so start
// is taken after the length is written.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
	PutBigLong(out, (uint32_t)data.size());
	const size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	PutBigLong(out, (uint32_t)crc32(0, out.data() + start, (uInt)(out.size() - start)));
}

}  // namespace

std::vector<uint8_t> kuEncodePng(const uint8_t* rgba, int width, int height) {
	std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8_t> header;
	PutBigLong(header, (uint32_t)width);
	PutBigLong(header, (uint32_t)height);
	header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
	PutChunk(out, "IHDR", header);

	// every row starts with filter type 0
	std::vector<uint8_t> raw;
	raw.reserve((size_t)height * (width * 4 + 1));
	for (int y = 0; y < height; y++) {
		raw.push_back(0);
		raw.insert(raw.end(), rgba + (size_t)y * width * 4, rgba + (size_t)(y + 1) * width * 4);
	}
	// compressBound gives the worst case; compress2 then stores the real length in packedSize, and
	// packed is cut to it.
	uLongf packedSize = compressBound((uLong)raw.size());
	std::vector<uint8_t> packed(packedSize);
	if (compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), Z_BEST_SPEED) != Z_OK) {
		return {};
	}
	packed.resize(packedSize);
	PutChunk(out, "IDAT", packed);
	PutChunk(out, "IEND", {});
	return out;
}

bool kuWritePng(const std::string& path, const uint8_t* rgba, int width, int height) {
	const std::vector<uint8_t> png = kuEncodePng(rgba, width, height);
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) {
		return false;
	}
	// The file has been created or emptied by now, so a failed encoding returns false and leaves
	// it empty.
	const bool ok = !png.empty() && fwrite(png.data(), 1, png.size(), f) == png.size();
	return fclose(f) == 0 && ok;
}
