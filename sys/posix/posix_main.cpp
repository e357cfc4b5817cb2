// Process entry: hands the command line to the engine core and runs frames.

#include <string>

#include "framework/Common.h"
#include "sys/Sys.h"

int main(int argc, char** argv) {
	// At most 1024 characters of the command line reach the engine.
	std::string cmdline;
	for (int i = 1; i < argc; i++) {
		if (i > 1) {
			cmdline += ' ';
		}
		cmdline += argv[i];
	}
	if (cmdline.size() > 1024) {
		cmdline.resize(1024);
	}
	try {
		common->Init(argc, argv, cmdline.c_str());
		// The frame loop comes with the engine core; until then one frame and out.
		common->Frame();
		common->Shutdown();
	} catch (const kuException& e) {
		// An error that escapes the engine ends the program as a failure.
		Sys_Error("%s", e.GetError());
	}
	return 0;
}
