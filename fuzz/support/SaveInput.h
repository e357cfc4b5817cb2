#ifndef FUZZ_SUPPORT_SAVEINPUT_H
#define FUZZ_SUPPORT_SAVEINPUT_H

// An input that carries a save's two files: the first 4 bytes (little-endian)
// give the length of the string file that follows; the rest is the state file.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct KuFuzzSaveParts {
	const char* strings = nullptr;
	int stringBytes = 0;
	const char* state = nullptr;
	int stateBytes = 0;
};

// False when the input is too short for its length, longer than maxSize, or names more
// string bytes than follow.
inline bool KuFuzzSplitSave(const uint8_t* data, size_t size, size_t maxSize, KuFuzzSaveParts& parts) {
	if (size < 4 || size > maxSize) {
		return false;
	}
	uint32_t stringBytes;
	memcpy(&stringBytes, data, 4);
	if (stringBytes > size - 4) {
		return false;
	}
	parts.strings = reinterpret_cast<const char*>(data + 4);
	parts.stringBytes = static_cast<int>(stringBytes);
	parts.state = parts.strings + stringBytes;
	parts.stateBytes = static_cast<int>(size - 4 - stringBytes);
	return true;
}

#endif
