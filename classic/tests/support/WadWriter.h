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
	// one flat, one sprite and the title page "INTERPIC".
	static kuWadWriter StartupData(bool withPalette = true);

private:
	struct lump_t {
		char name[8];
		std::vector<uint8_t> data;
	};
	std::string id;
	std::vector<lump_t> lumps;
};

#endif
