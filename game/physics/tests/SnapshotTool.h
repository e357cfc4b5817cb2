// Runs the independent reader of physics snapshots (tools/physics_snapshot.py)
// on a message's bytes and picks its JSON apart.

#ifndef GAME_PHYSICS_TESTS_SNAPSHOTTOOL_H
#define GAME_PHYSICS_TESTS_SNAPSHOTTOOL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/physics/tests/PythonTool.h"

namespace kuSnapshotTool {

// The tool's JSON line for the kind ("static" or "rigidbody") and the bytes.
inline std::string Decode(const char* kind, const unsigned char* data, int size) {
	static const char digits[] = "0123456789abcdef";
	std::string hex;
	for (int i = 0; i < size; i++) {
		hex += digits[data[i] >> 4];
		hex += digits[data[i] & 15];
	}
	return kuPythonTool::Shell(kuPythonTool::Python() + " tools/physics_snapshot.py " + kind + " '" + hex + "'");
}

// The integers after "key": (one, or a list); negative values keep their sign.
inline std::vector<int64_t> Ints(const std::string& json, const char* key) {
	std::vector<int64_t> out;
	if (!kuPythonTool::Numbers<int64_t>(
	        json, key, [](const char* p, char** end) { return static_cast<int64_t>(strtoll(p, end, 10)); }, out)) {
		ADD_FAILURE() << "no " << key << " in " << json;
	}
	return out;
}

inline int64_t Int(const std::string& json, const char* key) {
	const std::vector<int64_t> v = Ints(json, key);
	return v.empty() ? -1 : v[0];
}

inline bool Flag(const std::string& json, const char* key) {
	return json.find(std::string("\"") + key + "\": true") != std::string::npos;
}

inline uint32_t Bits(float f) {
	uint32_t u;
	memcpy(&u, &f, sizeof(u));
	return u;
}

}  // namespace kuSnapshotTool

#endif
