#ifndef FUZZ_SUPPORT_SCRIPTFUZZ_H
#define FUZZ_SUPPORT_SCRIPTFUZZ_H

#include <cstring>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Game_local.h"
#include "game/script/Script_Program.h"

// The small program the script restore targets' records run over: one global set from a local in main.
inline void KuFuzzCompileSmallScript() {
	const char* const script = "float a;\nvoid main() {\n\tfloat l;\n\tl = 5;\n\ta = l;\n}\n";
	KuFuzzCheck(fileSystem->WriteFile("script/fuzz.script", script, static_cast<int>(strlen(script)), "fs_basepath") >
	            0);
	kuProgram& program = gameLocal.program;
	program.BeginCompilation();
	KuFuzzCheck(program.CompileText("script/fuzz.script", script, true));
	program.FinishCompilation();
}

// What a compile leaves in a program: its counts and checksum.
struct kuFuzzProgramCounts_t {
	int functions;
	int statements;
	int definitions;
	int types;
	int globals;
	int checksum;
	bool operator==(const kuFuzzProgramCounts_t&) const = default;
};

inline kuFuzzProgramCounts_t KuFuzzProgramCounts(const kuProgram& program) {
	return {program.NumFunctions(), program.NumStatements(), program.NumDefinitions(),
	        program.NumTypes(),     program.GlobalsUsed(),   program.CalculateChecksum()};
}

#endif
