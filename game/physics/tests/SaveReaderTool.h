// Runs the independent save reader (tools/read_savegame.py) on a test's saved files.

#ifndef GAME_PHYSICS_TESTS_SAVEREADERTOOL_H
#define GAME_PHYSICS_TESTS_SAVEREADERTOOL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/SaveFiles.h"

namespace kuPythonTool {

// What the reader prints for the files under its layout option (such as "--items"). The files go
// to a folder named after tag in the test's temporary folder, which is removed again.
inline std::string ReadSave(SaveFiles& files, const char* option, const char* tag) {
	const std::string dir = testing::TempDir() + tag + "_" + std::to_string(getpid());
	EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
	for (const auto& [name, file] :
	     {std::make_pair("state", &files.state), std::make_pair("strings", &files.strings)}) {
		FILE* f = fopen((dir + "/" + name).c_str(), "wb");
		EXPECT_NE(f, nullptr) << dir << "/" << name;
		if (f == nullptr) {
			return "";
		}
		// an empty file has no data to point at
		if (file->Length() > 0) {
			fwrite(file->GetDataPtr(), 1, file->Length(), f);
		}
		fclose(f);
	}
	const std::string out = Shell(std::string("/usr/bin/python3 tools/read_savegame.py ") + option + " '" + dir +
	                              "/state' '" + dir + "/strings'");
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
	return out;
}

}  // namespace kuPythonTool

#endif
