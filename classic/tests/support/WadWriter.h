#ifndef CLASSIC_TESTS_SUPPORT_WADWRITER_H
#define CLASSIC_TESTS_SUPPORT_WADWRITER_H

// Builds classic data files of our own for the tests: a header, the lumps'
// data and the directory after them. The header and directory fields can be
// overridden to make damaged files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class kuWadWriter {
public:
	explicit kuWadWriter(const char* identification = "IWAD") : id(identification) {}

	// Names longer than 8 characters are cut; shorter ones are padded with NUL.
	kuWadWriter& AddLump(const std::string& name, const std::vector<uint8_t>& data);
	kuWadWriter& AddLump(const std::string& name, const std::string& data);

	// Overrides written in place of the true values.
	std::optional<int32_t> countOverride;
	std::optional<int32_t> directoryOverride;
	struct entryOverride_t {
		int lump;
		int32_t position;
		int32_t size;
	};
	std::vector<entryOverride_t> entryOverrides;

	std::vector<uint8_t> Bytes() const;
	// A palette lump of our own: colour i is (i, 255 - i, i / 2).
	static std::vector<uint8_t> TestPalette();
	bool Write(const std::string& path) const;

	// One run of a picture column: its top row and its pixels.
	struct post_t {
		int top;
		std::vector<uint8_t> pixels;
	};
	typedef std::vector<post_t> column_t;
	// A picture lump: header, column offsets, then each column's posts ended by 255.
	static std::vector<uint8_t> Picture(int width, int height, int left, int top, const std::vector<column_t>& columns);
	// A picture with one post per column covering every row; pixel (x, y) is colour(x, y).
	static std::vector<uint8_t> SolidPicture(int width, int height, int left, int top, uint8_t (*colour)(int, int));
	// A patch-name list.
	static std::vector<uint8_t> PatchNames(const std::vector<std::string>& names);
	struct placement_t {
		int x;
		int y;
		int patch;  // index into the patch names
	};
	struct texture_t {
		std::string name;
		int width;
		int height;
		std::vector<placement_t> patches;
	};
	// A texture directory with its records.
	static std::vector<uint8_t> Textures(const std::vector<texture_t>& textures);
	// The least a classic start-up reads: palette (unless left out), colour map, one texture of one patch,
	// one flat, one sprite, the title page "INTERPIC", the heads-up font and the status bar's pictures.
	static kuWadWriter StartupData(bool withPalette = true);
	// The heads-up font and the status bar's pictures, which start-up and level set-up cache.
	kuWadWriter& AddScreenPictures();
	// A short silent lump "DS" + name for every sound effect, which starting a sound looks up.
	kuWadWriter& AddSoundEffects();
	// The start-up data and what starting a game reads besides: the sky textures "SKY1" to "SKY4" after
	// "WALLTEX", the flat "F_SKY1" after "FLOOR1", and every map of both games ("E1M1" .. "E4M9",
	// "MAP01" .. "MAP32") as one room with player 1's start at its centre, and every sound effect.
	static kuWadWriter GameData();

	// A map's ten lumps after its marker, in their order; each record list is written as given.
	struct mapThing_t {
		int16_t x, y, angle, type, options;
	};
	struct mapLine_t {
		int16_t v1, v2;
		uint16_t flags, special, tag;
		int16_t front, back;
	};
	struct mapSide_t {
		int16_t xOffset, yOffset;
		std::string upper, lower, middle;
		int16_t sector;
	};
	struct mapVertex_t {
		int16_t x, y;
	};
	struct mapSeg_t {
		int16_t v1, v2, angle, line, side, offset;
	};
	struct mapSubsector_t {
		uint16_t count, first;
	};
	struct mapNode_t {
		int16_t x, y, dx, dy;
		int16_t box[2][4];  // right, left; top, bottom, left, right
		uint16_t children[2];
	};
	struct mapSector_t {
		int16_t floor, ceiling;
		std::string floorFlat, ceilingFlat;
		int16_t light, special, tag;
	};
	struct map_t {
		std::vector<mapThing_t> things;
		std::vector<mapLine_t> lines;
		std::vector<mapSide_t> sides;
		std::vector<mapVertex_t> vertexes;
		std::vector<mapSeg_t> segs;
		std::vector<mapSubsector_t> subsectors;
		std::vector<mapNode_t> nodes;
		std::vector<mapSector_t> sectors;
		std::vector<uint8_t> reject;    // empty: all clear, sized for the sectors
		std::vector<int16_t> blockmap;  // empty: built from the lines over 128-unit blocks
	};
	// Rooms 256 units square in a row along x from the origin (room k spans x from 256k), joined by two-sided
	// lines, each room one sector (floor 0, ceiling 128, "FLOOR1", light 160, tag k + 1) and one subsector,
	// with nodes splitting at the joins. One-sided walls show "WALLTEX".
	static map_t Rooms(int count);
	// The index of the two-sided line between room k - 1 and room k (k from 1), or -1 when there is none.
	static int JoinIndex(const map_t& map, int k);
	// A block map over the map's lines: each block lists the lines whose boxes reach into it.
	static std::vector<int16_t> BlockMap(const map_t& map);
	// The marker and the ten lumps.
	kuWadWriter& AddMap(const std::string& marker, const map_t& map);
	// The ten lumps' contents, things first.
	static std::vector<std::vector<uint8_t>> MapLumps(const map_t& map);
	// Markers of the maps in a data file's directory: ExMy or MAPxx followed by a THINGS lump.
	static std::vector<std::string> MapMarkers(const std::vector<uint8_t>& wad);

private:
	static kuWadWriter StartupLumps(bool withPalette, bool forGames);

	struct lump_t {
		char name[8];
		std::vector<uint8_t> data;
	};
	std::string id;
	std::vector<lump_t> lumps;
};

#endif
