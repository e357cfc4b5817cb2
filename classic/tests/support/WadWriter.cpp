/*
 * Assembles classic data files in memory: lumps are collected in call order, and Bytes lays them
 * out behind a 12-byte header with the directory last. Static helpers encode pictures, textures
 * and map records into lump contents, and the preset builders chain those through AddLump into
 * whole data sets. A map travels from its record lists through MapLumps, which supplies a reject
 * table and a block map when they are empty, to a marker followed by ten lumps. The order of
 * AddLump calls is the order in the directory, so markers have to be added right where their lumps
 * begin or end.
 */
#include "classic/tests/support/WadWriter.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "classic/s_sound.h"

namespace {

// Overwrites four bytes that must already exist in out, low byte first: 300 becomes 2C 01 00 00.
void PutLittleLong(std::vector<uint8_t>& out, size_t at, int32_t v) {
	for (int i = 0; i < 4; i++) {
		out[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
	}
}

}  // namespace

kuWadWriter& kuWadWriter::AddLump(const std::string& name, const std::vector<uint8_t>& data) {
	lump_t lump = {};
	// A name of 8 or more characters fills the field with no NUL after it, so lump.name must not
	// be read as a C string.
	memcpy(lump.name, name.data(), name.size() < 8 ? name.size() : 8);
	lump.data = data;
	lumps.push_back(lump);
	return *this;
}

kuWadWriter& kuWadWriter::AddLump(const std::string& name, const std::string& data) {
	return AddLump(name, std::vector<uint8_t>(data.begin(), data.end()));
}

std::vector<uint8_t> kuWadWriter::Bytes() const {
	// The count and directory fields stay zero for now, because the directory's offset is known
	// only after all lump data is laid out.
	std::vector<uint8_t> out(12, 0);
	memcpy(out.data(), id.data(), id.size() < 4 ? id.size() : 4);
	// Lumps of 5 and 3 bytes lie at 12 and 17; the directory then starts at 20 and the file is 52
	// bytes long.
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
		// An override changes the directory entry only, not where the data lies. If several name
		// the same lump the last one wins, and an index that matches no lump does nothing.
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
	// These overrides reach only the header: the full directory is still written at its true
	// offset.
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

// Fills in a slot that was written as zero earlier, for offsets that are known only once the data
// before them is in place.
void Set32(std::vector<uint8_t>& out, size_t at, int32_t v) {
	for (int i = 0; i < 4; i++) {
		out[at + i] = (uint8_t)(((uint32_t)v >> (8 * i)) & 0xff);
	}
}

// Values wrap at 256: pixel (40, 0) gives 280 & 255 = 24.
uint8_t TitleColour(int x, int y) {
	return (uint8_t)((x * 7 + y * 3) & 0xff);
}

}  // namespace

// The header states width as given while the offset table gets one entry per element of columns,
// so a well-formed picture needs the two to agree. A post's top and length are stored as single
// bytes, and a top of 255 would read as the end of the column.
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
		// Offsets count from the start of the lump. With two columns the table fills bytes 8 to
		// 15, so the first column starts at 16.
		Set32(out, table + 4 * c, (int32_t)out.size());
		for (const post_t& post : columns[c]) {
			out.push_back((uint8_t)post.top);
			out.push_back((uint8_t)post.pixels.size());
			// One filler byte on each side of the pixels makes a post 4 bytes longer than its
			// pixel count, the step by which V_DrawPatchSized advances.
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
			// A height of 200 gives each column two posts: 128 rows from row 0 and 72 rows from
			// row 128.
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
		// A record takes 22 bytes plus 10 for each patch. Two textures of one patch each have
		// their table at bytes 4 to 11 and their records at 12 and 44.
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
	return StartupLumps(withPalette, false);
}

kuWadWriter kuWadWriter::GameData() {
	kuWadWriter wad = StartupLumps(true, true);
	wad.AddSoundEffects();
	// The same room is written under every marker, so the maps differ in name only.
	map_t room = Rooms(1);
	room.things.push_back({128, 128, 90, 1, 7});
	room.things.push_back({128, 64, 0, 2, 7});
	for (int16_t x : {64, 192}) {
		for (int16_t y : {64, 192}) {
			room.things.push_back({x, y, 0, 11, 7});  // deathmatch starts
		}
	}
	for (int e = 1; e <= 4; e++) {
		for (int m = 1; m <= 9; m++) {
			wad.AddMap(std::string("E") + std::to_string(e) + "M" + std::to_string(m), room);
		}
	}
	for (int m = 1; m <= 32; m++) {
		// The extra zero keeps the number at two digits: MAP09, then MAP10.
		wad.AddMap((m < 10 ? "MAP0" : "MAP") + std::to_string(m), room);
	}
	return wad;
}

kuWadWriter kuWadWriter::StartupLumps(bool withPalette, bool forGames) {
	kuWadWriter wad("IWAD");
	if (withPalette) {
		wad.AddLump("PLAYPAL", TestPalette());
	}
	std::vector<uint8_t> colormap(34 * 256);
	for (size_t i = 0; i < colormap.size(); i++) {
		// Table t divides each index by t + 1, so entry 200 of table 3 is 200 / 4 = 50. The
		// divisor starts over after 32 tables, which makes the last two repeat the first two.
		colormap[i] = (uint8_t)(i % 256 / (1 + i / 256 % 32));
	}
	wad.AddLump("COLORMAP", colormap);
	wad.AddLump("PNAMES", PatchNames({"WALL1"}));
	// Each texture's single patch has index 0, the only entry in PNAMES, so the skies show the
	// same picture as the wall.
	std::vector<texture_t> textures = {{"WALLTEX", 16, 16, {{0, 0, 0}}}};
	if (forGames) {
		for (const char* sky : {"SKY1", "SKY2", "SKY3", "SKY4"}) {
			textures.push_back({sky, 16, 16, {{0, 0, 0}}});
		}
	}
	wad.AddLump("TEXTURE1", Textures(textures));
	wad.AddLump("WALL1", SolidPicture(16, 16, 0, 0, TitleColour));
	// The empty lumps bracket the flats, and S_START and S_END do the same for the sprites; a new
	// flat or sprite has to be added between its pair.
	wad.AddLump("F_START", "");
	// 4096 bytes are 64 x 64 pixels, all of one colour.
	wad.AddLump("FLOOR1", std::vector<uint8_t>(4096, 7));
	if (forGames) {
		wad.AddLump("F_SKY1", std::vector<uint8_t>(4096, 9));
	}
	wad.AddLump("F_END", "");
	wad.AddLump("S_START", "");
	wad.AddLump("SPRTA1", SolidPicture(8, 12, 4, 11, TitleColour));
	wad.AddLump("S_END", "");
	wad.AddLump("INTERPIC", SolidPicture(320, 200, 0, 0, TitleColour));
	wad.AddScreenPictures();
	return wad;
}

kuWadWriter& kuWadWriter::AddSoundEffects() {
	// SFX_LAST itself is included and entry 0 gets no lump. The names are upper-cased below to
	// match the other lump names.
	for (int id = 1; id <= SFX_LAST; id++) {
		std::string name = std::string("DS") + S_sfx[id].name;
		for (char& c : name) {
			c = (char)toupper((unsigned char)c);
		}
		// format 3, 11025 samples a second, four samples of silence
		AddLump(name, std::vector<uint8_t>{3, 0, 0x11, 0x2B, 4, 0, 0, 0, 128, 128, 128, 128});
	}
	return *this;
}

kuWadWriter& kuWadWriter::AddScreenPictures() {
	std::vector<std::string> small;
	// Codes 33 to 95 give STCFN033 to STCFN095, padded to three digits.
	for (int c = 33; c <= 95; c++) {
		small.push_back("STCFN" + std::to_string(c / 100) + std::to_string(c / 10 % 10) + std::to_string(c % 10));
	}
	for (int i = 0; i < 10; i++) {
		small.push_back("STTNUM" + std::to_string(i));
		small.push_back("STYSNUM" + std::to_string(i));
	}
	for (int i = 0; i < 6; i++) {
		small.push_back("STKEYS" + std::to_string(i));
		// These numerals run from 2 to 7, not from 0.
		small.push_back("STGNUM" + std::to_string(i + 2));
	}
	for (int i = 0; i < 4; i++) {
		small.push_back("STFB" + std::to_string(i));
	}
	for (int j = 0; j < 5; j++) {
		const std::string n = std::to_string(j);
		for (const char* form :
		     {"STFST#0", "STFST#1", "STFST#2", "STFTR#0", "STFTL#0", "STFOUCH#", "STFEVL#", "STFKILL#"}) {
			std::string name = form;
			// The digit takes the place of the mark: "STFST#1" with j = 3 becomes "STFST31". Each
			// form must contain a '#', since its position is used unchecked.
			name.replace(name.find('#'), 1, n);
			small.push_back(name);
		}
	}
	for (const char* name : {"STTPRCNT", "STTMINUS", "STARMS", "STFGOD0", "STFDEAD0"}) {
		small.push_back(name);
	}
	for (const std::string& name : small) {
		AddLump(name, SolidPicture(4, 6, 0, 0, TitleColour));
	}
	AddLump("STBAR", SolidPicture(320, 32, 0, 0, TitleColour));
	return *this;
}

namespace {

void PutName(std::vector<uint8_t>& out, const std::string& name) {
	for (size_t i = 0; i < 8; i++) {
		out.push_back(i < name.size() ? (uint8_t)name[i] : 0);
	}
}

}  // namespace

int kuWadWriter::JoinIndex(const map_t& map, int k) {
	int seen = 0;
	for (size_t i = 0; i < map.lines.size(); i++) {
		if ((map.lines[i].flags & 4) && ++seen == k) {
			return (int)i;
		}
	}
	return -1;
}

// count must be at least 1, since the end walls go into the first and last room's lists. At most
// 127 rooms fit, because 256 * 128 no longer fits a 16-bit coordinate.
kuWadWriter::map_t kuWadWriter::Rooms(int count) {
	map_t map;
	for (int k = 0; k <= count; k++) {
		map.vertexes.push_back({(int16_t)(256 * k), 0});    // 2k
		map.vertexes.push_back({(int16_t)(256 * k), 256});  // 2k + 1
	}
	// Appends one side and one line and returns a seg spanning the whole line. The indexes are
	// taken before each push, so they name the new entries.
	auto wall = [&](int16_t v1, int16_t v2, int sector, int16_t angle) {
		const int16_t side = (int16_t)map.sides.size();
		map.sides.push_back({0, 0, "-", "-", "WALLTEX", (int16_t)sector});
		const int16_t line = (int16_t)map.lines.size();
		map.lines.push_back({v1, v2, 1, 0, 0, side, -1});
		return mapSeg_t{v1, v2, angle, line, 0, 0};
	};
	std::vector<std::vector<mapSeg_t>> segsOf(count);
	for (int k = 0; k < count; k++) {
		map.sectors.push_back({0, 128, "FLOOR1", "FLOOR1", 160, 0, (int16_t)(k + 1)});
		// bottom runs west and top east, so each room lies on their right
		segsOf[k].push_back(wall((int16_t)(2 * k + 2), (int16_t)(2 * k), k, (int16_t)0x8000));
		segsOf[k].push_back(wall((int16_t)(2 * k + 1), (int16_t)(2 * k + 3), k, 0));
	}
	// Angles are fractions of a 16-bit turn: 0 is east, 0x4000 north, 0x8000 west and 0xc000
	// south. The west end wall runs north and the east one south, which again keeps the room on
	// the right.
	segsOf[0].push_back(wall(0, 1, 0, 0x4000));
	segsOf[count - 1].push_back(wall((int16_t)(2 * count + 1), (int16_t)(2 * count), count - 1, (int16_t)0xc000));
	for (int k = 1; k < count; k++) {
		// the join runs north: room k in front (east), room k - 1 behind
		const int16_t front = (int16_t)map.sides.size();
		map.sides.push_back({0, 0, "-", "-", "-", (int16_t)k});
		map.sides.push_back({0, 0, "-", "-", "-", (int16_t)(k - 1)});
		const int16_t line = (int16_t)map.lines.size();
		map.lines.push_back({(int16_t)(2 * k), (int16_t)(2 * k + 1), 4, 0, 0, front, (int16_t)(front + 1)});
		segsOf[k].push_back({(int16_t)(2 * k), (int16_t)(2 * k + 1), 0x4000, line, 0, 0});
		// The neighbour sees the same line from behind, so its seg has the ends swapped, the angle
		// turned by half and side 1.
		segsOf[k - 1].push_back({(int16_t)(2 * k + 1), (int16_t)(2 * k), (int16_t)0xc000, line, 1, 0});
	}
	// A subsector names a contiguous run of segs, so the lists are joined room by room. Every room
	// has four segs, so room k starts at seg 4k, and the subsector number equals the room and
	// sector number.
	for (int k = 0; k < count; k++) {
		map.subsectors.push_back({(uint16_t)segsOf[k].size(), (uint16_t)map.segs.size()});
		map.segs.insert(map.segs.end(), segsOf[k].begin(), segsOf[k].end());
	}
	// rooms [a, b) split at their middle join; children written before their parents
	struct builder_t {
		map_t& map;
		// Returns a child reference: the top bit marks a subsector, otherwise it is a node index.
		// Rooms(3) makes node 0 at x = 512 for rooms 1 and 2, then the root, node 1, at x = 256.
		// The root is always the last node, and a single room makes no node at all.
		uint16_t Build(int a, int b) {
			if (b - a == 1) {
				return (uint16_t)(0x8000 | a);
			}
			const int m = (a + b) / 2;
			const uint16_t left = Build(a, m);
			const uint16_t right = Build(m, b);
			// The partition points north, so its right side is east; that is why the
			// higher-numbered rooms are the first child.
			mapNode_t node = {(int16_t)(256 * m), 0, 0, 256, {}, {right, left}};
			const int16_t rightBox[4] = {256, 0, (int16_t)(256 * m), (int16_t)(256 * b)};
			const int16_t leftBox[4] = {256, 0, (int16_t)(256 * a), (int16_t)(256 * m)};
			memcpy(node.box[0], rightBox, sizeof(rightBox));
			memcpy(node.box[1], leftBox, sizeof(leftBox));
			map.nodes.push_back(node);
			return (uint16_t)(map.nodes.size() - 1);
		}
	};
	builder_t{map}.Build(0, count);
	return map;
}

std::vector<int16_t> kuWadWriter::BlockMap(const map_t& map) {
	int minX = 0, minY = 0, maxX = 0, maxY = 0;
	for (size_t i = 0; i < map.vertexes.size(); i++) {
		const mapVertex_t& v = map.vertexes[i];
		if (i == 0 || v.x < minX)
			minX = v.x;
		if (i == 0 || v.y < minY)
			minY = v.y;
		if (i == 0 || v.x > maxX)
			maxX = v.x;
		if (i == 0 || v.y > maxY)
			maxY = v.y;
	}
	// The origin lies 8 units outside the lowest corner. One room spans 0 to 256, so the origin is
	// -8 and (256 + 8) / 128 + 1 = 3 blocks are needed each way.
	const int originX = minX - 8, originY = minY - 8;
	const int columns = (maxX - originX) / 128 + 1, rows = (maxY - originY) / 128 + 1;
	std::vector<int16_t> out = {(int16_t)originX, (int16_t)originY, (int16_t)columns, (int16_t)rows};
	out.resize(4 + columns * rows);
	for (int r = 0; r < rows; r++) {
		for (int c = 0; c < columns; c++) {
			// Offsets count 16-bit words from the start of the lump. With 9 blocks the first list
			// starts at word 13, after 4 header words and 9 offsets.
			out[4 + c + r * columns] = (int16_t)out.size();
			const int left = originX + 128 * c, bottom = originY + 128 * r;
			for (size_t l = 0; l < map.lines.size(); l++) {
				const int count = (int)map.vertexes.size();
				if (map.lines[l].v1 < 0 || map.lines[l].v1 >= count || map.lines[l].v2 < 0 ||
				    map.lines[l].v2 >= count) {
					continue;  // a damaged line has no place
				}
				const mapVertex_t& a = map.vertexes[map.lines[l].v1];
				const mapVertex_t& b = map.vertexes[map.lines[l].v2];
				const int lx = a.x < b.x ? a.x : b.x, hx = a.x < b.x ? b.x : a.x;
				const int ly = a.y < b.y ? a.y : b.y, hy = a.y < b.y ? b.y : a.y;
				// This compares bounding boxes, so a slanting line is also listed in blocks that
				// only its box touches. A line exactly on a block's right or top edge belongs to
				// the next block.
				if (hx >= left && lx < left + 128 && hy >= bottom && ly < bottom + 128) {
					out.push_back((int16_t)l);
				}
			}
			// An empty block still gets its terminator, so every offset leads to a list that ends.
			out.push_back(-1);
		}
	}
	return out;
}

std::vector<std::vector<uint8_t>> kuWadWriter::MapLumps(const map_t& map) {
	std::vector<std::vector<uint8_t>> lumps(10);
	for (const mapThing_t& t : map.things) {
		for (int v : {t.x, t.y, t.angle, t.type, t.options}) {
			Put16(lumps[0], v);
		}
	}
	for (const mapLine_t& l : map.lines) {
		// The fields mix signed and unsigned types, and the casts give the braced list a single
		// one. A back of -1 is written as 0xFFFF.
		for (int v : {(int)l.v1, (int)l.v2, (int)l.flags, (int)l.special, (int)l.tag, (int)l.front, (int)l.back}) {
			Put16(lumps[1], v);
		}
	}
	for (const mapSide_t& s : map.sides) {
		Put16(lumps[2], s.xOffset);
		Put16(lumps[2], s.yOffset);
		PutName(lumps[2], s.upper);
		PutName(lumps[2], s.lower);
		PutName(lumps[2], s.middle);
		Put16(lumps[2], s.sector);
	}
	for (const mapVertex_t& v : map.vertexes) {
		Put16(lumps[3], v.x);
		Put16(lumps[3], v.y);
	}
	for (const mapSeg_t& s : map.segs) {
		for (int v : {s.v1, s.v2, s.angle, s.line, s.side, s.offset}) {
			Put16(lumps[4], v);
		}
	}
	for (const mapSubsector_t& s : map.subsectors) {
		Put16(lumps[5], s.count);
		Put16(lumps[5], s.first);
	}
	for (const mapNode_t& n : map.nodes) {
		for (int v : {n.x, n.y, n.dx, n.dy}) {
			Put16(lumps[6], v);
		}
		for (int c = 0; c < 2; c++) {
			for (int k = 0; k < 4; k++) {
				Put16(lumps[6], n.box[c][k]);
			}
		}
		Put16(lumps[6], n.children[0]);
		Put16(lumps[6], n.children[1]);
	}
	for (const mapSector_t& s : map.sectors) {
		Put16(lumps[7], s.floor);
		Put16(lumps[7], s.ceiling);
		PutName(lumps[7], s.floorFlat);
		PutName(lumps[7], s.ceilingFlat);
		Put16(lumps[7], s.light);
		Put16(lumps[7], s.special);
		Put16(lumps[7], s.tag);
	}
	lumps[8] = map.reject;
	if (map.reject.empty()) {
		// One bit for each pair of sectors, rounded up to whole bytes: 3 sectors need 9 bits,
		// hence 2 bytes.
		lumps[8].assign((map.sectors.size() * map.sectors.size() + 7) / 8, 0);
	}
	for (int16_t w : map.blockmap.empty() ? BlockMap(map) : map.blockmap) {
		Put16(lumps[9], w);
	}
	return lumps;
}

kuWadWriter& kuWadWriter::AddMap(const std::string& marker, const map_t& map) {
	// The names must stay in the order of MapLumps' indexes, because they are paired by position.
	static const char* const names[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
	                                    "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
	AddLump(marker, "");
	const std::vector<std::vector<uint8_t>> lumps = MapLumps(map);
	for (int i = 0; i < 10; i++) {
		AddLump(names[i], lumps[i]);
	}
	return *this;
}

std::vector<std::string> kuWadWriter::MapMarkers(const std::vector<uint8_t>& wad) {
	// Reads without a bounds check, so it may be called only after the size test below.
	auto le32 = [&](size_t at) { return wad[at] | wad[at + 1] << 8 | wad[at + 2] << 16 | (uint32_t)wad[at + 3] << 24; };
	std::vector<std::string> markers;
	if (wad.size() < 12) {
		return markers;
	}
	const uint32_t count = le32(4);
	const uint32_t dir = le32(8);
	// Testing dir first keeps the subtraction from wrapping, and dividing the remaining bytes
	// avoids the overflow that count * 16 could have.
	if (dir > wad.size() || count > (wad.size() - dir) / 16) {
		return markers;
	}
	// Stops one short of the end because a marker needs a following entry. Writing i + 1 < count
	// also holds for a count of 0, where count - 1 would wrap.
	for (uint32_t i = 0; i + 1 < count; i++) {
		// The ninth byte stays zero and ends names that fill all 8 characters.
		char name[9] = {}, next[9] = {};
		memcpy(name, &wad[dir + 16 * i + 8], 8);
		memcpy(next, &wad[dir + 16 * (i + 1) + 8], 8);
		// The NUL test at name[4] rejects longer names such as E1M10.
		const bool episodeMap = name[0] == 'E' && name[2] == 'M' && name[1] >= '1' && name[1] <= '9' &&
		                        name[3] >= '1' && name[3] <= '9' && !name[4];
		const bool secondGameMap = strncmp(name, "MAP", 3) == 0 && name[3] >= '0' && name[3] <= '9' && name[4] >= '0' &&
		                           name[4] <= '9' && !name[5];
		if ((episodeMap || secondGameMap) && strcmp(next, "THINGS") == 0) {
			markers.push_back(name);
		}
	}
	return markers;
}
