// Arbitrary text as a script file, compiled into the game's program both as
// the console compiles (errors printed, false) and as a map load does (errors
// raised): a compile either adds its definitions or none, every function it
// adds has a name found by look-up, and a restart takes the program back to
// what it held before.

#include <cstdlib>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "game/Game_local.h"
#include "game/script/Script_Program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	kuProgram& program = gameLocal.program;
	program.FreeData();
	program.CompileText("base.script", "float GAME_FPS;\nvoid base() {\n}\n", false);
	program.FinishCompilation();

	const bool compiled = program.CompileText("fuzz.script", text.c_str(), true);
	if (!compiled) {
		KuFuzzCheck(program.NumFunctions() == 1);
	}
	for (int i = 0; i < program.NumFunctions(); i++) {
		const function_t* func = program.GetFunction(i);
		KuFuzzCheck(func->name.Length() > 0);
		KuFuzzCheck(program.FindFunction(func->Name()) == func);
	}
	program.Restart();
	KuFuzzCheck(program.NumFunctions() == 1 && program.FindFunction("base") != nullptr);

	try {
		program.CompileText("fuzz.script", text.c_str(), false);
		KuFuzzCheck(compiled);
	} catch (const kuException&) {
		KuFuzzCheck(!compiled);
		KuFuzzCheck(program.NumFunctions() == 1);
	}
	program.FreeData();
	return 0;
}
