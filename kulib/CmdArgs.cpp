#include "kulib/CmdArgs.h"

#include <cstring>

#include "kulib/Lib.h"

kuCmdArgs& kuCmdArgs::operator=(const kuCmdArgs& other) {
	if (this == &other) {
		return *this;
	}
	argc = other.argc;
	memcpy(tokenized, other.tokenized, MAX_COMMAND_STRING);
	for (int i = 0; i < argc; i++) {
		argv[i] = tokenized + (other.argv[i] - other.tokenized);
	}
	return *this;
}

const char* kuCmdArgs::Args(int start, int end, bool escapeArgs) const {
	static char cmd_args[MAX_COMMAND_STRING];
	const int limit = MAX_COMMAND_STRING - 1;  // room for the terminator
	int len = 0;
	auto put = [&](char c) {
		if (len < limit) {
			cmd_args[len++] = c;
		}
	};
	if (end < 0 || end >= argc) {
		end = argc - 1;
	}
	if (escapeArgs) {
		put('"');
	}
	for (int i = start; i <= end; i++) {
		if (i < 0) {
			continue;
		}
		if (i > start) {
			if (escapeArgs) {
				put('"');
				put(' ');
				put('"');
			} else {
				put(' ');
			}
		}
		for (const char* c = argv[i]; *c; c++) {
			if (escapeArgs && *c == '\\') {
				put('\\');
			}
			put(*c);
		}
	}
	if (escapeArgs) {
		put('"');
	}
	cmd_args[len] = '\0';
	return cmd_args;
}

void kuCmdArgs::TokenizeString(const char* text, bool keepAsStrings) {
	argc = 0;
	if (!text) {
		return;
	}
	// Interim splitter on blanks and double quotes.
	int used = 0;
	const char* p = text;
	while (*p && argc < MAX_COMMAND_ARGS) {
		while (*p && (unsigned char)*p <= ' ') {
			p++;
		}
		if (!*p) {
			break;
		}
		const char* start = p;
		const char* stop;
		if (*p == '"') {
			start = ++p;
			while (*p && *p != '"') {
				p++;
			}
			stop = p;
			if (*p) {
				p++;
			}
		} else {
			while ((unsigned char)*p > ' ') {
				p++;
			}
			stop = p;
		}
		const int len = (int)(stop - start);
		if (used + len + 1 > MAX_COMMAND_STRING) {
			break;
		}
		memcpy(tokenized + used, start, len);
		tokenized[used + len] = '\0';
		argv[argc++] = tokenized + used;
		used += len + 1;
	}
	(void)keepAsStrings;
}

void kuCmdArgs::AppendArg(const char* text) {
	if (argc >= MAX_COMMAND_ARGS) {
		return;
	}
	char* dest = argc == 0 ? tokenized : argv[argc - 1] + strlen(argv[argc - 1]) + 1;
	const int room = (int)(tokenized + MAX_COMMAND_STRING - dest);
	if (room < 1) {
		kuLib::Warning("kuStr::Copynz: destsize < 1");
		dest = tokenized + MAX_COMMAND_STRING - 1;  // the shared terminator
	} else {
		strncpy(dest, text ? text : "", room - 1);
		dest[room - 1] = '\0';
	}
	argv[argc++] = dest;
}

const char** kuCmdArgs::GetArgs(int* count) {
	*count = argc;
	return (const char**)&argv[0];
}

kuCommandLink::kuCommandLink(const char* cmdName_, cmdFunction_t function_, const char* description_,
	argCompletion_t argCompletion_) {
	next = CommandLinks();
	cmdName = cmdName_;
	function = function_;
	description = description_;
	argCompletion = argCompletion_;
	CommandLinks(this);
}

kuCommandLink* CommandLinks(kuCommandLink* cl) {
	static kuCommandLink* commandLinks = nullptr;
	if (cl) {
		commandLinks = cl;
	}
	return commandLinks;
}
