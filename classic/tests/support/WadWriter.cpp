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
