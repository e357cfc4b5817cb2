// Runs the tests' independent Python models and readers and hands back what
// they print.

#ifndef GAME_PHYSICS_TESTS_PYTHONTOOL_H
#define GAME_PHYSICS_TESTS_PYTHONTOOL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kuPythonTool {

// The system's interpreter where there is one, else the first on the path.
inline std::string Python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The command's standard output; a command that cannot start or exits with an error fails the test.
inline std::string Shell(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	EXPECT_NE(p, nullptr) << command;
	if (p == nullptr) {
		return out;
	}
	char chunk[4096];
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) {
		out.append(chunk, n);
	}
	EXPECT_EQ(pclose(p), 0) << command << "\n" << out;
	return out;
}

// The numbers after "key": in a line of JSON the tools print (one, or a list), each read by parse,
// which works as strtof does; false when the key is not there.
template <typename T, typename Parse>
bool Numbers(const std::string& json, const char* key, Parse parse, std::vector<T>& out) {
	const size_t at = json.find(std::string("\"") + key + "\":");
	if (at == std::string::npos) {
		return false;
	}
	const char* p = json.c_str() + at + strlen(key) + 3;
	const bool list = *(p + strspn(p, " ")) == '[';
	for (;;) {
		p += strspn(p, " [,");
		char* end = nullptr;
		const T v = parse(p, &end);
		if (end == p) {
			break;
		}
		out.push_back(v);
		p = end;
		if (!list || *p == ']') {
			break;
		}
	}
	return true;
}

}  // namespace kuPythonTool

#endif
