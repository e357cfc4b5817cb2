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

private:
	struct lump_t {
		char name[8];
		std::vector<uint8_t> data;
	};
	std::string id;
	std::vector<lump_t> lumps;
};

#endif
