// Arbitrary script-program records restored over a program started from a
// small main script. The input is a 4-byte big-endian length n, n bytes of
// string file, then the record as the save-game writer wrote it. A restore
// either answers (true or false) or raises the reader's error; either way a
// restart gives back exactly the start-up program.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/script/Script_Program.h"

namespace {

void Write(const char* path, const char* text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text, static_cast<int>(strlen(text)), "fs_basepath") > 0);
}

struct startup_t {
	int functions, statements, definitions, types, files, globals, checksum;
	std::vector<unsigned char> memory;
	bool operator==(const startup_t&) const = default;
};

startup_t State() {
	kuProgram& p = gameLocal.program;
	startup_t s = {p.NumFunctions(), p.NumStatements(), p.NumDefinitions(),    p.NumTypes(),
	               p.NumFilenames(), p.GlobalsUsed(),   p.CalculateChecksum(), {}};
	s.memory.assign(p.GlobalMemory(), p.GlobalMemory() + p.GlobalsUsed());
	return s;
}

const startup_t& StartOnce() {
	static startup_t startup;
	static bool started = false;
	if (!started) {
		started = true;
		Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
		Write("maps/fuzz.script", "float DOORS = 3;\nvector SPOT;\nstring NAME = \"fuzz\";\nvoid main() {}\n");
		gameLocal.program.Startup("script/vork_main.script");
		startup = State();
		atexit([] { gameLocal.program.FreeData(); });
	}
	return startup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 4 || size > (1 << 16)) {
		return 0;
	}
	const size_t stringBytes = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
	if (stringBytes > size - 4) {
		return 0;
	}
	const startup_t& startup = StartOnce();
	kuFile_Memory state("state", reinterpret_cast<const char*>(data + 4 + stringBytes),
	                    static_cast<int>(size - 4 - stringBytes));
	kuFile_Memory strings("strings", reinterpret_cast<const char*>(data + 4), static_cast<int>(stringBytes));
	try {
		kuRestoreGame savegame(&state, &strings, SAVEGAME_VERSION);
		gameLocal.program.Restore(&savegame);
		KuFuzzCheck(gameLocal.program.GlobalsUsed() <= kuProgram::MAX_GLOBALS);
	} catch (const kuException&) {
		// a damaged record, reported as such
	}
	gameLocal.program.Restart();
	KuFuzzCheck(State() == startup);
	return 0;
}
