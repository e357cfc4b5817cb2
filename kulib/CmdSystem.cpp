// The ready-made argument completions of the command system.

#include "kulib/CmdSystem.h"

#include <cstdio>

void kuCmdSystem::OfferLine(const kuCmdArgs& args, void (*callback)(const char* s), const char* text, int number) {
	char line[kuCmdArgs::MAX_COMMAND_STRING + 16];
	if (text) {
		snprintf(line, sizeof(line), "%s %s", args.Argv(0), text);
	} else {
		snprintf(line, sizeof(line), "%s %d", args.Argv(0), number);
	}
	callback(line);
}

void kuCmdSystem::ArgCompletion_Boolean(const kuCmdArgs& args, void (*callback)(const char* s)) {
	OfferLine(args, callback, nullptr, 0);
	OfferLine(args, callback, nullptr, 1);
}
