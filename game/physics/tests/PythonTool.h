// Runs the tests' independent Python models and readers and hands back what
// they print.

#ifndef GAME_PHYSICS_TESTS_PYTHONTOOL_H
#define GAME_PHYSICS_TESTS_PYTHONTOOL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

}  // namespace kuPythonTool

#endif
