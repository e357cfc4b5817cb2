#include "classic/tests/support/WadWriter.h"

#include <cstdio>
#include <cstring>

namespace {

void PutLittleLong(std::vector<uint8_t>& out, size_t at, int32_t v) {
	for (int i = 0; i < 4; i++) {
		out[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
	}
}

}  // namespace

kuWadWriter& kuWadWriter::AddLump(const std::string& name, const std::vector<uint8_t>& data) {
	lump_t lump = {};
	memcpy(lump.name, name.data(), name.size() < 8 ? name.size() : 8);
	lump.data = data;
	lumps.push_back(lump);
	return *this;
}

kuWadWriter& kuWadWriter::AddLump(const std::string& name, const std::string& data) {
	return AddLump(name, std::vector<uint8_t>(data.begin(), data.end()));
}

std::vector<uint8_t> kuWadWriter::Bytes() const {
	std::vector<uint8_t> out(12, 0);
	memcpy(out.data(), id.data(), id.size() < 4 ? id.size() : 4);
	std::vector<int32_t> positions;
	for (const lump_t& lump : lumps) {
		positions.push_back((int32_t)out.size());
		out.insert(out.end(), lump.data.begin(), lump.data.end());
	}
	const int32_t directory = (int32_t)out.size();
	for (size_t i = 0; i < lumps.size(); i++) {
		const size_t at = out.size();
		out.resize(at + 16, 0);
		int32_t position = positions[i];
		int32_t size = (int32_t)lumps[i].data.size();
		for (const entryOverride_t& o : entryOverrides) {
			if (o.lump == (int)i) {
				position = o.position;
				size = o.size;
			}
		}
		PutLittleLong(out, at, position);
		PutLittleLong(out, at + 4, size);
		memcpy(&out[at + 8], lumps[i].name, 8);
	}
	PutLittleLong(out, 4, countOverride ? *countOverride : (int32_t)lumps.size());
	PutLittleLong(out, 8, directoryOverride ? *directoryOverride : directory);
	return out;
}

bool kuWadWriter::Write(const std::string& path) const {
	const std::vector<uint8_t> bytes = Bytes();
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) {
		return false;
	}
	const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	return fclose(f) == 0 && ok;
}

std::vector<uint8_t> kuWadWriter::TestPalette() {
	std::vector<uint8_t> palette;
	for (int i = 0; i < 256; i++) {
		palette.push_back((uint8_t)i);
		palette.push_back((uint8_t)(255 - i));
		palette.push_back((uint8_t)(i / 2));
	}
	return palette;
}

namespace {

void Put16(std::vector<uint8_t>& out, int v) {
	out.push_back((uint8_t)(v & 0xff));
	out.push_back((uint8_t)((v >> 8) & 0xff));
}

void Put32(std::vector<uint8_t>& out, int32_t v) {
	for (int i = 0; i < 4; i++) {
		out.push_back((uint8_t)(((uint32_t)v >> (8 * i)) & 0xff));
	}
}

void Set32(std::vector<uint8_t>& out, size_t at, int32_t v) {
	for (int i = 0; i < 4; i++) {
		out[at + i] = (uint8_t)(((uint32_t)v >> (8 * i)) & 0xff);
	}
}

uint8_t TitleColour(int x, int y) {
	return (uint8_t)((x * 7 + y * 3) & 0xff);
}

}  // namespace

std::vector<uint8_t> kuWadWriter::Picture(int width, int height, int left, int top,
                                          const std::vector<column_t>& columns) {
	std::vector<uint8_t> out;
	Put16(out, width);
	Put16(out, height);
	Put16(out, left);
	Put16(out, top);
	const size_t table = out.size();
	for (size_t c = 0; c < columns.size(); c++) {
		Put32(out, 0);
	}
	for (size_t c = 0; c < columns.size(); c++) {
		Set32(out, table + 4 * c, (int32_t)out.size());
		for (const post_t& post : columns[c]) {
			out.push_back((uint8_t)post.top);
			out.push_back((uint8_t)post.pixels.size());
			out.push_back(0);
			out.insert(out.end(), post.pixels.begin(), post.pixels.end());
			out.push_back(0);
		}
		out.push_back(255);
	}
	return out;
}

std::vector<uint8_t> kuWadWriter::SolidPicture(int width, int height, int left, int top, uint8_t (*colour)(int, int)) {
	std::vector<column_t> columns(width);
	for (int x = 0; x < width; x++) {
		// posts hold at most 128 rows so that top rows stay below 255
		for (int y0 = 0; y0 < height; y0 += 128) {
			post_t post{y0, {}};
			for (int y = y0; y < height && y < y0 + 128; y++) {
				post.pixels.push_back(colour(x, y));
			}
			columns[x].push_back(post);
		}
	}
	return Picture(width, height, left, top, columns);
}

std::vector<uint8_t> kuWadWriter::PatchNames(const std::vector<std::string>& names) {
	std::vector<uint8_t> out;
	Put32(out, (int32_t)names.size());
	for (const std::string& name : names) {
		for (int i = 0; i < 8; i++) {
			out.push_back(i < (int)name.size() ? (uint8_t)name[i] : 0);
		}
	}
	return out;
}

std::vector<uint8_t> kuWadWriter::Textures(const std::vector<texture_t>& textures) {
	std::vector<uint8_t> out;
	Put32(out, (int32_t)textures.size());
	const size_t table = out.size();
	for (size_t i = 0; i < textures.size(); i++) {
		Put32(out, 0);
	}
	for (size_t i = 0; i < textures.size(); i++) {
		const texture_t& t = textures[i];
		Set32(out, table + 4 * i, (int32_t)out.size());
		for (int c = 0; c < 8; c++) {
			out.push_back(c < (int)t.name.size() ? (uint8_t)t.name[c] : 0);
		}
		Put32(out, 0);
		Put16(out, t.width);
		Put16(out, t.height);
		Put32(out, 0);
		Put16(out, (int)t.patches.size());
		for (const placement_t& p : t.patches) {
			Put16(out, p.x);
			Put16(out, p.y);
			Put16(out, p.patch);
			Put16(out, 1);
			Put16(out, 0);
		}
	}
	return out;
}

kuWadWriter kuWadWriter::StartupData(bool withPalette) {
	kuWadWriter wad("IWAD");
	if (withPalette) {
		wad.AddLump("PLAYPAL", TestPalette());
	}
	std::vector<uint8_t> colormap(34 * 256);
	for (size_t i = 0; i < colormap.size(); i++) {
		colormap[i] = (uint8_t)(i % 256 / (1 + i / 256 % 32));
	}
	wad.AddLump("COLORMAP", colormap);
	wad.AddLump("PNAMES", PatchNames({"WALL1"}));
	wad.AddLump("TEXTURE1", Textures({{"WALLTEX", 16, 16, {{0, 0, 0}}}}));
	wad.AddLump("WALL1", SolidPicture(16, 16, 0, 0, TitleColour));
	wad.AddLump("F_START", "");
	wad.AddLump("FLOOR1", std::vector<uint8_t>(4096, 7));
	wad.AddLump("F_END", "");
	wad.AddLump("S_START", "");
	wad.AddLump("SPRTA1", SolidPicture(8, 12, 4, 11, TitleColour));
	wad.AddLump("S_END", "");
	wad.AddLump("INTERPIC", SolidPicture(320, 200, 0, 0, TitleColour));
	return wad;
}
