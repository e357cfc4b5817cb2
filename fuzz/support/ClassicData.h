#ifndef FUZZ_SUPPORT_CLASSICDATA_H
#define FUZZ_SUPPORT_CLASSICDATA_H

// For the classic targets: one instance with a zone over the process's own
// test folder, and classic data files built from named lumps.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

// Starts the instance once, over the process's own test folder; returns the path the target's data file is
// written to.
inline std::string KuClassicFuzzSetUp() {
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(nullptr);
	Z_Init();
	return kuTestDataFolder() + "/base/FUZZ.WAD";
}

typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> kuFuzzLumps;

// Writes the lumps as a data file and opens it as the instance's only one; false when it cannot be written.
inline bool KuClassicFuzzOpen(const std::string& path, const kuFuzzLumps& lumps) {
	std::vector<uint8_t> out = {'P', 'W', 'A', 'D', 0, 0, 0, 0, 0, 0, 0, 0};
	std::vector<uint8_t> directory;
	auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
		for (int i = 0; i < 4; i++) {
			v.push_back((uint8_t)(x >> (8 * i)));
		}
	};
	for (const auto& lump : lumps) {
		put32(directory, (uint32_t)out.size());
		put32(directory, (uint32_t)lump.second.size());
		char name[8] = {};
		memcpy(name, lump.first.data(), lump.first.size() < 8 ? lump.first.size() : 8);
		directory.insert(directory.end(), name, name + 8);
		out.insert(out.end(), lump.second.begin(), lump.second.end());
	}
	const uint32_t count = (uint32_t)lumps.size();
	const uint32_t at = (uint32_t)out.size();
	memcpy(out.data() + 4, &count, 4);
	memcpy(out.data() + 8, &at, 4);
	out.insert(out.end(), directory.begin(), directory.end());
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr) {
		return false;
	}
	fwrite(out.data(), 1, out.size(), f);
	fclose(f);
	const char* names[] = {"FUZZ.WAD", nullptr};
	W_InitMultipleFiles(names);
	return true;
}

// Closes the data file and empties the zone for the next input.
inline void KuClassicFuzzClose(const std::string& path) {
	W_Shutdown();
	Globals* block = g;
	memzone_t* zone = block->mainZone;
	memset((void*)block, 0, sizeof(Globals));
	block->InitGlobals();
	block->mainZone = zone;
	Z_ClearZone(zone);
	remove(path.c_str());
}

inline void KuFuzzPut16(std::vector<uint8_t>& out, int v) {
	out.push_back((uint8_t)v);
	out.push_back((uint8_t)(v >> 8));
}

// A 4 x 4 picture of one post per column.
inline std::vector<uint8_t> KuFuzzPatch() {
	std::vector<uint8_t> out = {4, 0, 4, 0, 0, 0, 0, 0};
	out.resize(8 + 16);
	for (int x = 0; x < 4; x++) {
		const uint32_t at = (uint32_t)out.size();
		memcpy(out.data() + 8 + 4 * x, &at, 4);
		for (uint8_t b : {0, 4, 0, 1, 2, 3, 4, 0, 255}) {
			out.push_back(b);
		}
	}
	return out;
}

// One texture "WALLTEX" of the patch "WALL1".
inline std::vector<uint8_t> KuFuzzWallTexture() {
	std::vector<uint8_t> out = {1, 0, 0, 0, 8, 0, 0, 0};
	for (char c : std::string("WALLTEX\0", 8)) {
		out.push_back((uint8_t)c);
	}
	for (int v : {0, 0, 4, 4, 0, 0, 1, 0, 0, 0, 1, 0}) {
		KuFuzzPut16(out, v);
	}
	return out;
}

inline void KuFuzzPutName(std::vector<uint8_t>& out, const char* name) {
	char padded[8] = {};
	memcpy(padded, name, strlen(name) < 8 ? strlen(name) : 8);
	out.insert(out.end(), padded, padded + 8);
}

// Textures "WALLTEX" and "SKY1", each the patch "WALL1".
inline std::vector<uint8_t> KuFuzzWallAndSkyTextures() {
	std::vector<uint8_t> out = {2, 0, 0, 0, 12, 0, 0, 0, 44, 0, 0, 0};
	for (const char* name : {"WALLTEX", "SKY1"}) {
		KuFuzzPutName(out, name);
		for (int v : {0, 0, 4, 4, 0, 0, 1, 0, 0, 0, 1, 0}) {
			KuFuzzPut16(out, v);
		}
	}
	return out;
}

// What a fixed room level needs besides its map: "WALLTEX" and "SKY1" of the patch "WALL1", the flats "FLOOR1"
// and "F_SKY1", no sprites and a full colour map.
inline kuFuzzLumps KuFuzzRoomResources() {
	return {
	    {"PNAMES", {1, 0, 0, 0, 'W', 'A', 'L', 'L', '1', 0, 0, 0}},
	    {"TEXTURE1", KuFuzzWallAndSkyTextures()},
	    {"WALL1", KuFuzzPatch()},
	    {"F_START", {}},
	    {"FLOOR1", std::vector<uint8_t>(4096, 7)},
	    {"F_SKY1", std::vector<uint8_t>(4096, 9)},
	    {"F_END", {}},
	    {"S_START", {}},
	    {"S_END", {}},
	    {"COLORMAP", std::vector<uint8_t>(256 * 34, 1)},
	};
}

// Map E1M1: one square room of 256 units under a sky, its sector of the tag, holding the things (five values
// each: x, y, angle, type, flags); one subsector, no nodes.
inline kuFuzzLumps KuFuzzRoom(const std::vector<int>& thingValues, int tag) {
	std::vector<uint8_t> things, lines, sides, vertexes, segs, subsectors, sectors, blockmap;
	for (int v : thingValues) {
		KuFuzzPut16(things, v);
	}
	const int corner[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
	const int angle[4] = {0x4000, 0, 0xC000, 0x8000};
	for (int i = 0; i < 4; i++) {
		KuFuzzPut16(vertexes, corner[i][0]);
		KuFuzzPut16(vertexes, corner[i][1]);
		for (int v : {i, (i + 1) % 4, 1, 0, 0, i, -1}) {
			KuFuzzPut16(lines, v);
		}
		KuFuzzPut16(sides, 0);
		KuFuzzPut16(sides, 0);
		KuFuzzPutName(sides, "-");
		KuFuzzPutName(sides, "-");
		KuFuzzPutName(sides, "WALLTEX");
		KuFuzzPut16(sides, 0);
		for (int v : {i, (i + 1) % 4, angle[i], i, 0, 0}) {
			KuFuzzPut16(segs, v);
		}
	}
	KuFuzzPut16(subsectors, 4);
	KuFuzzPut16(subsectors, 0);
	KuFuzzPut16(sectors, 0);
	KuFuzzPut16(sectors, 128);
	KuFuzzPutName(sectors, "FLOOR1");
	KuFuzzPutName(sectors, "F_SKY1");
	for (int v : {160, 0, tag}) {
		KuFuzzPut16(sectors, v);
	}
	// 3 x 3 blocks of 128 from the origin, all sharing one empty list
	for (int v : {0, 0, 3, 3}) {
		KuFuzzPut16(blockmap, v);
	}
	for (int i = 0; i < 9; i++) {
		KuFuzzPut16(blockmap, 4 + 9);
	}
	KuFuzzPut16(blockmap, 0);
	KuFuzzPut16(blockmap, -1);
	return {{"E1M1", {}},           {"THINGS", things}, {"LINEDEFS", lines},      {"SIDEDEFS", sides},
	        {"VERTEXES", vertexes}, {"SEGS", segs},     {"SSECTORS", subsectors}, {"NODES", {}},
	        {"SECTORS", sectors},   {"REJECT", {0}},    {"BLOCKMAP", blockmap}};
}

// The heads-up font's and the status bar's numbers, keys, arms and faces, in the order the screen lumps hold
// them.
inline std::vector<std::string> KuFuzzFontAndFaceNames() {
	std::vector<std::string> names;
	for (int c = 33; c <= 95; c++) {
		names.push_back("STCFN0" + std::to_string(c));
	}
	for (int i = 0; i < 10; i++) {
		names.push_back("STTNUM" + std::to_string(i));
		names.push_back("STYSNUM" + std::to_string(i));
	}
	for (int i = 0; i < 6; i++) {
		names.push_back("STKEYS" + std::to_string(i));
		names.push_back("STGNUM" + std::to_string(i + 2));
	}
	for (int i = 0; i < 4; i++) {
		names.push_back("STFB" + std::to_string(i));
	}
	for (int j = 0; j < 5; j++) {
		const std::string n = std::to_string(j);
		for (const char* form :
		     {"STFST#0", "STFST#1", "STFST#2", "STFTR#0", "STFTL#0", "STFOUCH#", "STFEVL#", "STFKILL#"}) {
			std::string name = form;
			name.replace(name.find('#'), 1, n);
			names.push_back(name);
		}
	}
	return names;
}

// The status bar's single pictures.
inline const char* const kuFuzzBarPictures[] = {"STTPRCNT", "STTMINUS", "STARMS", "STFGOD0", "STFDEAD0", "STBAR"};

// The status bar's and heads-up font's pictures and the palette, which level set-up loads before the map:
// without them every input would stop there.
inline const kuFuzzLumps& KuFuzzScreenLumps() {
	static kuFuzzLumps lumps;
	if (!lumps.empty()) {
		return lumps;
	}
	std::vector<std::string> names = KuFuzzFontAndFaceNames();
	for (const char* name : kuFuzzBarPictures) {
		names.push_back(name);
	}
	for (const std::string& name : names) {
		lumps.push_back({name, KuFuzzPatch()});
	}
	lumps.push_back({"PLAYPAL", std::vector<uint8_t>(14 * 768, 0)});
	return lumps;
}

// The data file of the targets that take a whole map from the input: the texture "WALLTEX", the flat "FLOOR1",
// the sprites' lumps, a colour map of the size, the screen's pictures, then E1M1 of ten lumps read from data
// (ten 16-bit little-endian lengths, then the lumps' bytes in order, the last cut at the input's end). The
// input holds at least the twenty bytes of lengths.
inline kuFuzzLumps KuFuzzInputMapLumps(const uint8_t* data, size_t size, const kuFuzzLumps& sprites,
                                       size_t colormapBytes) {
	static const char* const names[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
	                                    "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
	kuFuzzLumps lumps = {
	    {"PNAMES", {1, 0, 0, 0, 'W', 'A', 'L', 'L', '1', 0, 0, 0}},
	    {"TEXTURE1", KuFuzzWallTexture()},
	    {"WALL1", KuFuzzPatch()},
	    {"F_START", {}},
	    {"FLOOR1", std::vector<uint8_t>(4096, 7)},
	    {"F_END", {}},
	    {"S_START", {}},
	};
	lumps.insert(lumps.end(), sprites.begin(), sprites.end());
	lumps.push_back({"S_END", {}});
	lumps.push_back({"COLORMAP", std::vector<uint8_t>(colormapBytes, 1)});
	lumps.insert(lumps.end(), KuFuzzScreenLumps().begin(), KuFuzzScreenLumps().end());
	lumps.push_back({"E1M1", {}});
	size_t at = 20;
	for (int i = 0; i < 10; i++) {
		size_t length = data[2 * i] | data[2 * i + 1] << 8;
		if (length > size - at) {
			length = size - at;
		}
		lumps.push_back({names[i], std::vector<uint8_t>(data + at, data + at + length)});
		at += length;
	}
	return lumps;
}

#endif
