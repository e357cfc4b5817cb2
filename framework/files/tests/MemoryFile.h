#ifndef FRAMEWORK_TESTS_MEMORYFILE_H
#define FRAMEWORK_TESTS_MEMORYFILE_H

// A growable file in memory for tests of the layered files: reads from the
// read position, appends at the end, and can hand out short reads or fail.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "framework/files/FileSystem.h"

class kuTestMemoryFile : public kuFile {
public:
	std::vector<unsigned char> data;
	size_t readPos = 0;
	int maxRead = 1 << 30;  // largest piece one Read hands out
	int writes = 0;         // Write calls with data
	std::vector<int> writeSizes;
	std::string name = "memory";

	kuTestMemoryFile() = default;
	explicit kuTestMemoryFile(const std::vector<unsigned char>& bytes) : data(bytes) {}
	explicit kuTestMemoryFile(const std::string& bytes) : data(bytes.begin(), bytes.end()) {}

	const char* GetName() const override { return name.c_str(); }
	const char* GetFullPath() const override { return name.c_str(); }
	int Read(void* buffer, int len) override {
		if (len <= 0) {
			return 0;
		}
		const size_t n = std::min({static_cast<size_t>(len), data.size() - readPos, static_cast<size_t>(maxRead)});
		if (n > 0) {
			memcpy(buffer, data.data() + readPos, n);
		}
		readPos += n;
		return static_cast<int>(n);
	}
	int Write(const void* buffer, int len) override {
		if (len <= 0) {
			return 0;
		}
		const unsigned char* p = static_cast<const unsigned char*>(buffer);
		data.insert(data.end(), p, p + len);
		writes++;
		writeSizes.push_back(len);
		return len;
	}
	int Length() const override { return static_cast<int>(data.size()); }
	int Tell() const override { return static_cast<int>(readPos); }
	int Seek(long offset, fsOrigin_t origin) override {
		long base = origin == FS_FROM_START ? 0
		            : origin == FS_FROM_END ? static_cast<long>(data.size())
		                                    : static_cast<long>(readPos);
		const long pos = base + offset;
		if (pos < 0 || pos > static_cast<long>(data.size())) {
			return -1;
		}
		readPos = static_cast<size_t>(pos);
		return 0;
	}
	std::string Text() const { return std::string(data.begin(), data.end()); }
};

typedef std::vector<unsigned char> kuTestBytes;

// n bytes that no coder can shrink, the same for the same seed.
inline kuTestBytes kuTestRandomBytes(size_t n, uint32_t seed) {
	std::mt19937 rng(seed);
	kuTestBytes b(n);
	for (auto& x : b) {
		x = static_cast<unsigned char>(rng());
	}
	return b;
}

// Removes a file the test wrote under the save path, so that no run leaves files behind or
// finds those of an earlier run.
inline void kuTestRemoveSaved(const char* relativePath) {
	kuFile* f = fileSystem->OpenFileWrite(relativePath);
	if (f != nullptr) {
		const std::string path = f->GetFullPath();
		fileSystem->CloseFile(f);
		remove(path.c_str());
	}
}

#endif
