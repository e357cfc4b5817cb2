// Tokenises an arbitrary command line and joins it back both ways.

#include "kulib/CmdArgs.h"

#include <string>

#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1) {
		return 0;
	}
	const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
	try {
		kuCmdArgs args;
		args.TokenizeString(line.c_str(), (data[0] & 1) != 0);
		kuCmdArgs copy;
		copy = args;
		for (int i = -1; i <= copy.Argc(); i++) {
			copy.Argv(i);
		}
		args.Args(0, -1, true);
		args.Args(1, -1, false);
		args.AppendArg(line.c_str());
		args.Args(0, -1, true);
	} catch (kuException&) {
	} catch (const kuTestFatalError& fatal) {
		KuFuzzAcceptFatal(fatal, {});  // bad input is never fatal here
	}
	return 0;
}
