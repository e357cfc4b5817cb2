#ifndef FUZZ_SUPPORT_FUZZFONT_H
#define FUZZ_SUPPORT_FUZZFONT_H

// A font file for fuzz targets that draw text: printable ASCII, é and €, each glyph 10 pixels
// wide at scale 1.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"

// Writes newfonts/<name>/48.dat into the base folder.
inline void KuFuzzWriteFont(const char* name) {
	std::vector<uint8_t> out = {'k', 'u', 'f', 42, 0, 48, 0, 40, 0xFF, 0xF6};
	std::vector<uint32_t> codes;
	for (uint32_t c = 32; c < 127; c++) {
		codes.push_back(c);
	}
	codes.push_back(0xE9);
	codes.push_back(0x20AC);
	out.push_back(static_cast<uint8_t>(codes.size() >> 8));
	out.push_back(static_cast<uint8_t>(codes.size()));
	for (size_t i = 0; i < codes.size(); i++) {
		const uint8_t glyph[10] = {8, 8, 8, 0, 10, 0, 0, 0, 0, 0};
		out.insert(out.end(), glyph, glyph + 10);
	}
	for (uint32_t c : codes) {
		const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
		out.insert(out.end(), p, p + 4);
	}
	const std::string path = std::string("newfonts/") + name + "/48.dat";
	KuFuzzCheck(fileSystem->WriteFile(path.c_str(), out.data(), static_cast<int>(out.size()), "fs_basepath") ==
	            static_cast<int>(out.size()));
}

#endif
