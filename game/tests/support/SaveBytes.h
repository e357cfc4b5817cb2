#ifndef GAME_TESTS_SUPPORT_SAVEBYTES_H
#define GAME_TESTS_SUPPORT_SAVEBYTES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"

// A save's bytes, and the game's section as it is before compression and back.
namespace kuSaveBytes {

typedef std::vector<unsigned char> bytes_t;

inline bytes_t Bytes(const kuFile_Memory& f) {
	const unsigned char* p = reinterpret_cast<const unsigned char*>(f.GetDataPtr());
	return bytes_t(p, p + f.Length());
}
inline bytes_t Inflate(const bytes_t& compressed) {
	kuFile_Memory in("in", reinterpret_cast<const char*>(compressed.data()), static_cast<int>(compressed.size()));
	kuFile_SaveGamePipelined pipe;
	EXPECT_TRUE(pipe.OpenForReading(&in));
	bytes_t raw;
	unsigned char chunk[4096];
	for (int n; (n = pipe.Read(chunk, sizeof(chunk))) > 0;) {
		raw.insert(raw.end(), chunk, chunk + n);
	}
	pipe.Finish();
	return raw;
}
inline bytes_t Deflate(const bytes_t& raw) {
	kuFile_Memory out("out");
	kuFile_SaveGamePipelined pipe;
	EXPECT_TRUE(pipe.OpenForWriting(&out));
	pipe.Write(raw.data(), static_cast<int>(raw.size()));
	EXPECT_TRUE(pipe.Finish());
	return Bytes(out);
}

// The big-endian int a save holds at a byte offset, and one written over it.
inline int BE32(const bytes_t& b, size_t at) {
	return static_cast<int>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
	                        b[at + 3]);
}
inline void PutBE32(bytes_t& b, size_t at, int v) {
	for (int i = 0; i < 4; i++) {
		b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
	}
}

}  // namespace kuSaveBytes

#endif
