#ifndef GAME_TESTS_SUPPORT_MONSTERDATA_H
#define GAME_TESTS_SUPPORT_MONSTERDATA_H

// The generated monsters for the actor fixture's hooks: their data written into the test's game folder, and
// their script read back from it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/files/FileSystem.h"

// Writes tools/make_monster_data.py's files into the game folder.
inline void kuWriteMonsterData() {
	std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
	base.resize(base.size() - 1);
	EXPECT_EQ(system(("/usr/bin/python3 tools/make_monster_data.py '" + base + "'").c_str()), 0);
}

// The monster test script as the game folder holds it.
inline std::string kuMonsterTestScript() {
	std::string text;
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile("script/monster_test.script", &buffer);
	EXPECT_GT(length, 0);
	if (length > 0) {
		text.assign(static_cast<const char*>(buffer), static_cast<size_t>(length));
		fileSystem->FreeFile(buffer);
	}
	return text;
}

#endif
