#ifndef FUZZ_SOUNDFUZZCOMMON_H
#define FUZZ_SOUNDFUZZCOMMON_H

// The sound targets' scratch file: the input written as one file in the
// process's own test folder, which the file system reads from.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TestCommon.h"

inline std::string SoundFuzzFolder() {
	// the process's own test folder, the file system's base and save path already
	static const std::string base = [] {
		mkdir((kuTestDataFolder() + "/base/generated").c_str(), 0700);
		return kuTestDataFolder() + "/base/";
	}();
	return base;
}

// Writes the input as base/<name>; false when it cannot.
inline bool SoundFuzzWrite(const char* name, const uint8_t* data, size_t size) {
	FILE* f = fopen((SoundFuzzFolder() + name).c_str(), "wb");
	if (f == nullptr) {
		return false;
	}
	if (size > 0) {
		fwrite(data, 1, size, f);
	}
	fclose(f);
	return true;
}

#endif
