#ifndef SWF_TESTS_SWFTESTHELPERS_H
#define SWF_TESTS_SWFTESTHELPERS_H

// Shared by the movie loader's tests: the fixtures of tools/swf_writer.py,
// files into the test's game folder, small movies put together from tags,
// and the atlas as python3-pil reads it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "renderer/Font.h"
#include "swf/SWF.h"
#include "swf/SWFShapeParser.h"
#include "swf/SWFText.h"
#include "tests/support/TestCommon.h"

using bytes_t = std::vector<uint8_t>;

inline bytes_t ReadHostFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bytes_t Fixture(const std::string& name) {
	return ReadHostFile("swf/tests/data/" + name);
}

// Where a file of the game folder is: what the engine writes (under "generated/") under the save path, the rest in
// the base folder.
inline std::string GameOSPath(const std::string& name) {
	const char* folder = name.compare(0, 10, "generated/") == 0 ? "fs_savepath" : "fs_basepath";
	return fileSystem->RelativePathToOSPath(name.c_str(), folder).c_str();
}

// A movie's compiled cache goes with its container: tests put other bytes
// under one name within a second, which the cache's time stamp cannot tell
// apart, and expect a movie whose file they removed not to load.
inline void ForgetCache(const std::string& name) {
	if (name.size() > 8 && name.compare(0, 4, "swf/") == 0 && name.compare(name.size() - 4, 4, ".swf") == 0) {
		remove(GameOSPath("generated/" + name.substr(0, name.size() - 4) + ".bswf").c_str());
	}
}

inline void PutGameFile(const std::string& name, const bytes_t& data) {
	ForgetCache(name);
	const std::string path = GameOSPath(name);
	fileSystem->CreateOSPath(path.c_str());
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << name;
	if (!data.empty()) {
		EXPECT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
	}
	fclose(f);
}

inline void Append(bytes_t& out, const bytes_t& more) {
	out.insert(out.end(), more.begin(), more.end());
}

inline bytes_t U16(int v) {
	return {static_cast<uint8_t>(v & 255), static_cast<uint8_t>((v >> 8) & 255)};
}

inline bytes_t U32(uint32_t v) {
	return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
	        static_cast<uint8_t>(v >> 24)};
}

inline bytes_t Zlib(const bytes_t& data) {
	uLongf size = compressBound(data.size());
	bytes_t out(size);
	compress(out.data(), &size, data.data(), data.size());
	out.resize(size);
	return out;
}

inline bytes_t Tag(int code, const bytes_t& body = {}, bool longForm = false) {
	bytes_t out;
	if (body.size() < 0x3F && !longForm) {
		out = U16((code << 6) | static_cast<int>(body.size()));
	} else {
		out = U16((code << 6) | 0x3F);
		Append(out, U32(static_cast<uint32_t>(body.size())));
	}
	Append(out, body);
	return out;
}

// The stage RECT in twips, 16-bit fields.
inline bytes_t StageRect(int xMin, int xMax, int yMin, int yMax) {
	bytes_t out;
	int pending = 0;
	uint8_t current = 0;
	auto put = [&](uint32_t v, int n) {
		for (int i = n - 1; i >= 0; i--) {
			current = static_cast<uint8_t>((current << 1) | ((v >> i) & 1));
			if (++pending == 8) {
				out.push_back(current);
				current = 0;
				pending = 0;
			}
		}
	};
	put(16, 5);
	for (int v : {xMin, xMax, yMin, yMax}) {
		put(static_cast<uint32_t>(v) & 0xFFFF, 16);
	}
	if (pending > 0) {
		out.push_back(static_cast<uint8_t>(current << (8 - pending)));
	}
	return out;
}

// A container around a main timeline of tags (an End is not added).
inline bytes_t Movie(const bytes_t& tags, int frames = 1, char compression = 'F', int version = 8,
                     const bytes_t& stage = StageRect(0, 2000, 0, 2000)) {
	bytes_t body = stage;
	Append(body, U16(24 * 256));
	Append(body, U16(frames));
	Append(body, tags);
	bytes_t out = {static_cast<uint8_t>(compression), 'W', 'S', static_cast<uint8_t>(version)};
	Append(out, U32(static_cast<uint32_t>(8 + body.size())));
	Append(out, compression == 'C' ? Zlib(body) : body);
	return out;
}

inline void RemoveGameFile(const std::string& name) {
	ForgetCache(name);
	remove(GameOSPath(name).c_str());
}

// Loads a movie from bytes through the file system, under swf/<name>.swf. The
// file goes again afterwards: a movie made later under that name loads
// whatever its file holds at construction.
inline bool LoadBytes(kuSWF& swf, const bytes_t& data) {
	PutGameFile(swf.GetFileName(), data);
	const bool loaded = swf.LoadSWF(swf.GetFileName());
	RemoveGameFile(swf.GetFileName());
	return loaded;
}

inline int CountWarnings(const std::string& text) {
	int n = 0;
	for (const std::string& w : testCommon.warnings) {
		n += w.find(text) != std::string::npos;
	}
	return n;
}

struct atlas_t {
	int width = 0;
	int height = 0;
	bytes_t rgba;
	const uint8_t* At(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// The atlas file as python3-pil reads it: size, then RGBA rows top first.
inline atlas_t ReadAtlasWithPIL(const std::string& gamePath) {
	atlas_t out;
	const std::string tga = GameOSPath(gamePath);
	const std::string raw = tga + ".raw";
	const std::string cmd =
	    "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
	    "assert im.format == 'TGA' and im.mode == 'RGBA'; "
	    "open(sys.argv[2], 'wb').write(b'%d %d\\n' % im.size + im.tobytes())\" '" +
	    tga + "' '" + raw + "'";
	if (system(cmd.c_str()) != 0) {
		return out;
	}
	const bytes_t data = ReadHostFile(raw);
	remove(raw.c_str());
	const auto nl = std::find(data.begin(), data.end(), '\n');
	if (nl == data.end() || sscanf(std::string(data.begin(), nl).c_str(), "%d %d", &out.width, &out.height) != 2) {
		return out;
	}
	out.rgba.assign(nl + 1, data.end());
	return out;
}

// An engine font file of 8 x 8 glyphs with 10-pixel advances, for ASCII and the extra code points.
inline std::string FixedAdvanceFont(const std::vector<uint32_t>& extra = {}) {
	std::vector<uint32_t> codes;
	for (uint32_t c = 32; c < 127; c++) {
		codes.push_back(c);
	}
	codes.insert(codes.end(), extra.begin(), extra.end());
	std::string out = "kuf*";
	auto big = [&](int v) {
		out += static_cast<char>((v >> 8) & 255);
		out += static_cast<char>(v & 255);
	};
	big(48);
	big(40);
	big(-10);
	big(static_cast<int>(codes.size()));
	for (size_t i = 0; i < codes.size(); i++) {
		fontGlyph_t g = {};
		g.width = 8;
		g.height = 8;
		g.advance = 10;
		out.append(reinterpret_cast<const char*>(&g), sizeof(g));
	}
	out.append(reinterpret_cast<const char*>(codes.data()), codes.size() * 4);
	return out;
}

#endif
