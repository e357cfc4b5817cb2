// Arbitrary text compiled after the shipped definitions script, as the
// console compiles it: it compiles or fails with a compile error, every
// statement it made names a known opcode, a whole compile leaves no loop
// placeholder, and a
// restart takes the program back to its start-up counts and checksum.

#include <cstring>
#include <string>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/ScriptFuzz.h"
#include "game/Game_local.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Program.h"

namespace {

// The events it declares are the game's own.
const char* const definitions = "scriptEvent void remove();\nscriptEvent void activate(entity activator);\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	static const bool written = fileSystem->WriteFile(kuCompiler::DEFINITIONS_SCRIPT, definitions,
	                                                  static_cast<int>(strlen(definitions)), "fs_basepath") > 0;
	KuFuzzCheck(written);

	const std::string text(reinterpret_cast<const char*>(data), size);
	kuProgram& program = gameLocal.program;
	program.BeginCompilation();
	program.CompileText("base.script", "float GAME_FPS;\nvoid base() {\n}\n", true);
	program.FinishCompilation();
	const kuFuzzProgramCounts_t base = KuFuzzProgramCounts(program);
	KuFuzzCheck(program.FindFunction("base") != nullptr);

	const bool compiled = program.CompileText("fuzz.script", text.c_str(), true);
	for (int i = 0; i < program.NumStatements(); i++) {
		const statement_t& st = program.GetStatement(i);
		KuFuzzCheck(st.op < kuCompiler::NUM_OPCODES);
		// placeholders never outlive a loop that compiled
		KuFuzzCheck(!compiled || (st.op != OP_BREAK && st.op != OP_CONTINUE));
	}
	for (int i = 0; i < program.NumFunctions(); i++) {
		const function_t* func = program.GetFunction(i);
		KuFuzzCheck(func->firstStatement + func->numStatements <= program.NumStatements());
	}
	program.Restart();
	KuFuzzCheck(KuFuzzProgramCounts(program) == base);
	program.FreeData();
	return 0;
}
