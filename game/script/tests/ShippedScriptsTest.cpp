// Every shipped script compiled as the game compiles it (the main script at
// start-up, each map's script on top of it) gives the statement checksum and
// listing recorded in data/shipped_scripts.txt, which saves and peers compare:
// work on the compiler and the program must leave both as they are.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/hashing/CRC32.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// The shipped scripts under base/ (relative to it) in folder, and below it when deep.
void ListScripts(const std::string& folder, bool deep, std::vector<std::string>& out) {
	DIR* dir = opendir(("base/" + folder).c_str());
	ASSERT_NE(dir, nullptr) << folder;
	std::vector<std::string> names;
	for (dirent* e; (e = readdir(dir)) != nullptr;) {
		names.push_back(e->d_name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		if (name[0] == '.') {
			continue;
		}
		const std::string path = folder + "/" + name;
		if (name.size() > 7 && name.compare(name.size() - 7, 7, ".script") == 0) {
			out.push_back(path);
		} else if (struct stat st; deep && stat(("base/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
			ListScripts(path, deep, out);
		}
	}
}

// One line of the record: the script, its statement count, checksum and the listing's length and CRC.
std::string Record(const char* script) {
	const kuProgram& program = gameLocal.program;
	program.Disassemble();
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile("script/disasm.txt", &buffer);
	EXPECT_GT(length, 0) << script;
	const uint32_t crc = length > 0 ? CRC32_BlockChecksum(buffer, length) : 0;
	fileSystem->FreeFile(buffer);
	char line[256];
	snprintf(line, sizeof(line), "%s statements %d checksum %08x listing %d %08x\n", script, program.NumStatements(),
	         static_cast<uint32_t>(program.CalculateChecksum()), length, crc);
	return line;
}

class ShippedScriptsTest : public GameTest {};

TEST_F(ShippedScriptsTest, ShippedScriptsKeepTheirChecksumsAndListings) {
	std::vector<std::string> scripts;
	ListScripts("script", false, scripts);
	std::vector<std::string> maps;
	ListScripts("maps", true, maps);
	ASSERT_FALSE(maps.empty());
	for (const std::string& path : scripts) {
		WriteFile(path, kuReadWholeFile("base/" + path));
	}
	for (const std::string& path : maps) {
		WriteFile(path, kuReadWholeFile("base/" + path));
	}
	kuProgram& program = gameLocal.program;
	std::string record;
	ASSERT_EQ(AnyError([&] { program.Startup("script/vork_main.script"); }), "<no error>");
	record += Record("script/vork_main.script");
	for (const std::string& path : maps) {
		program.Restart();
		ASSERT_EQ(AnyError([&] { program.CompileFile(path.c_str()); }), "<no error>") << path;
		record += Record(path.c_str());
	}
	program.Restart();
	EXPECT_EQ(record, kuReadWholeFile("game/script/tests/data/shipped_scripts.txt"));
}

}  // namespace
