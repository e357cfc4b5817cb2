#ifndef KULIB_TESTS_DICTTESTHELPERS_H
#define KULIB_TESTS_DICTTESTHELPERS_H

// Shared by the dictionary tests and fuzz targets: a file in memory and
// short ways to build and list dictionaries.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/File.h"
#include "kulib/Dict.h"

// What is written can be read back from the start.
class kuTestMemoryFile : public kuFile {
public:
	std::vector<byte> bytes;
	size_t readPos = 0;

	kuTestMemoryFile() = default;
	explicit kuTestMemoryFile(const std::string& text) : bytes(text.begin(), text.end()) {}
	explicit kuTestMemoryFile(std::vector<byte> data) : bytes(std::move(data)) {}

	const char* GetName() const override { return "memory.ini"; }
	int Read(void* buffer, int len) override {
		const size_t n = std::min(static_cast<size_t>(len), bytes.size() - readPos);
		if (n > 0) {
			memcpy(buffer, bytes.data() + readPos, n);
		}
		readPos += n;
		return static_cast<int>(n);
	}
	int Write(const void* buffer, int len) override {
		const byte* b = static_cast<const byte*>(buffer);
		bytes.insert(bytes.end(), b, b + len);
		return len;
	}
	int Length() const override { return static_cast<int>(bytes.size()); }
	int Tell() const override { return static_cast<int>(readPos); }
	std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

inline kuDict MakeDict(std::initializer_list<std::pair<const char*, const char*>> pairs) {
	kuDict d;
	for (const auto& p : pairs) {
		d.Set(p.first, p.second);
	}
	return d;
}

// "key=value" per pair, in list order.
inline std::vector<std::string> Pairs(const kuDict& d) {
	std::vector<std::string> out;
	for (int i = 0; i < d.GetNumKeyVals(); i++) {
		out.push_back(std::string(d.GetKeyVal(i)->GetKey().c_str()) + "=" + d.GetKeyVal(i)->GetValue().c_str());
	}
	return out;
}

#endif
