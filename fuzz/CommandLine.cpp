// Arbitrary words (split at zero bytes) as the program's command line: the
// "+" lines the engine core keeps, and the "set" lines applied before the
// configuration files.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "fuzz/support/Fuzz.h"

namespace {

// the one variable the command lines' "set" lines may change
kuCVar fuzz_startup("fuzz_startup", "", CVAR_SYSTEM, "set by the fuzzed command line");

bool IsPrefixOfAWord(const char* arg, const std::vector<std::string>& words) {
	const size_t n = strlen(arg);
	for (const std::string& w : words) {
		for (size_t skip = 0; skip <= 1 && skip <= w.size(); skip++) {
			if (w.compare(skip, n, arg) == 0) {
				return true;
			}
		}
	}
	return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 8192) {
		return 0;
	}
	std::vector<std::string> words;
	const std::string input((const char*)data, size);
	for (size_t at = 0; at <= input.size();) {
		const size_t end = std::min(input.find('\0', at), input.size());
		words.push_back(input.substr(at, end - at));
		at = end + 1;
	}
	std::vector<const char*> argv;
	for (const std::string& w : words) {
		argv.push_back(w.c_str());
	}
	commonLocal.ParseCommandLine((int)argv.size(), argv.data());
	if (commonLocal.com_numConsoleLines < 0 || commonLocal.com_numConsoleLines > MAX_CONSOLE_LINES) {
		abort();
	}
	for (int i = 0; i < commonLocal.com_numConsoleLines; i++) {
		const kuCmdArgs& line = commonLocal.com_consoleLines[i];
		for (int a = 0; a < line.Argc(); a++) {
			// every argument is (the start of) one of the words, never bytes from elsewhere
			if (!IsPrefixOfAWord(line.Argv(a), words)) {
				abort();
			}
		}
	}
	fuzz_startup.SetString("");
	commonLocal.StartupVariable("fuzz_startup");
	commonLocal.ParseCommandLine(0, nullptr);
	return 0;
}
