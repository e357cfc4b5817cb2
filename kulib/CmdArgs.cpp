#include "kulib/CmdArgs.h"

#include <cstring>

#include "kulib/CVar.h"
#include "kulib/Lexer.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"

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
	kuLexer lex;
	if (!lex.LoadMemory(text, (int)strlen(text), "kuCmdSystemLocal::TokenizeString")) {
		return;
	}
	lex.SetFlags(LEXER_NOERRORS | LEXER_NOWARNINGS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWPATHNAMES |
	             LEXER_NOSTRINGESCAPES | LEXER_ALLOWIPADDRESSES | (keepAsStrings ? LEXER_ONLYSTRINGS : 0));

	kuToken token, number;
	int totalLen = 0;
	while (1) {
		if (argc == MAX_COMMAND_ARGS) {
			return;
		}
		if (!lex.ReadToken(&token)) {
			return;
		}
		// A minus takes the number after it, whatever lies between.
		if (!keepAsStrings && token == "-") {
			if (lex.CheckTokenType(TOKEN_NUMBER, 0, &number)) {
				kuStr merged = "-";
				merged += number;
				token = merged;
			}
		}
		// a quoted "$" is text, as a written binding or a name may hold it
		if (token == "$" && token.type != TOKEN_STRING && token.type != TOKEN_LITERAL) {
			if (!lex.ReadToken(&token)) {
				return;
			}
			if (kuLib::cvarSystem) {
				token = kuLib::cvarSystem->GetCVarString(token.c_str());
			} else {
				token = "<unknown>";
			}
		}
		const int len = token.Length();
		if (totalLen + len + 1 > MAX_COMMAND_STRING) {
			return;
		}
		argv[argc] = tokenized + totalLen;
		argc++;
		kuStr::Copynz(tokenized + totalLen, token.c_str(), len + 1);
		totalLen += len + 1;
	}
}

void kuCmdArgs::AppendArg(const char* text) {
	if (argc >= MAX_COMMAND_ARGS) {
		return;
	}
	char* dest = argc == 0 ? tokenized : argv[argc - 1] + strlen(argv[argc - 1]) + 1;
	const int room = (int)(tokenized + MAX_COMMAND_STRING - dest);
	if (room < 1) {
		kuStr::Copynz(dest, text ? text : "", room);  // warns; the argument stays empty
		dest = tokenized + MAX_COMMAND_STRING - 1;    // the previous argument's terminator
	} else {
		kuStr::Copynz(dest, text ? text : "", room);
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
