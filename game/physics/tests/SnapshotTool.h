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
	const size_t at = json.find(std::string("\"") + key + "\":");
	if (at == std::string::npos) {
		ADD_FAILURE() << "no " << key << " in " << json;
		return out;
	}
	const char* p = json.c_str() + at + strlen(key) + 3;
	const bool list = *(p + strspn(p, " ")) == '[';
	for (;;) {
		p += strspn(p, " [,");
		char* end = nullptr;
		const long long v = strtoll(p, &end, 10);
		if (end == p) {
			break;
		}
		out.push_back(v);
		p = end;
		if (!list || *p == ']') {
			break;
		}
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
