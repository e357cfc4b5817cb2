// Arbitrary text as a script file, compiled into the game's program both as
// the console compiles (errors printed, false) and as a map load does (errors
// raised): every function a compile adds is found by its name, and a restart
// takes the program back to its start-up counts and checksum whatever the
// compile left behind.

#include <cstdlib>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/ScriptFuzz.h"
#include "game/Game_local.h"
#include "game/script/Script_Program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	kuProgram& program = gameLocal.program;
	program.BeginCompilation();
	program.CompileText("base.script", "float GAME_FPS;\nvoid base() {\n}\n", false);
	program.FinishCompilation();
	const kuFuzzProgramCounts_t base = KuFuzzProgramCounts(program);

	const bool compiled = program.CompileText("fuzz.script", text.c_str(), true);
	for (int i = 0; i < program.NumFunctions(); i++) {
		const function_t* func = program.GetFunction(i);
		KuFuzzCheck(func->name.Length() > 0);
		KuFuzzCheck(program.FindFunction(func->Name()) == func);
		KuFuzzCheck(!compiled || func->firstStatement > 0);
	}
	program.Restart();
	KuFuzzCheck(KuFuzzProgramCounts(program) == base && program.FindFunction("base") != nullptr);

	try {
		program.CompileText("fuzz.script", text.c_str(), false);
		KuFuzzCheck(compiled);
	} catch (const kuException&) {
		KuFuzzCheck(!compiled);
	}
	program.Restart();
	KuFuzzCheck(KuFuzzProgramCounts(program) == base);
	program.FreeData();
	return 0;
}
