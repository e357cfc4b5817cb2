// The command registry and the command text buffer.

#include "framework/CmdSystem.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "framework/CVarSystem.h"
#include "framework/Common.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"

// Registers named commands and runs text either at once or from a buffer. AppendCommandText and
// InsertCommandText fill the buffer; ExecuteCommandBuffer cuts it into lines, tokenizes each and
// passes it to ExecuteTokenizedString, as ExecuteCommandText does directly. That method looks for
// a command first and a console variable second. The command list and the buffer are shared state
// that a running command may change through the same interface.
void kuCmdSystem::ArgCompletion_Boolean(const kuCmdArgs& args, void (*callback)(const char* s)) {
	char line[kuCmdArgs::MAX_COMMAND_STRING + 8];
	snprintf(line, sizeof(line), "%s 0", args.Argv(0));
	callback(line);
	snprintf(line, sizeof(line), "%s 1", args.Argv(0));
	callback(line);
}

namespace {

const int MAX_CMD_BUFFER = 0x10000;

// A node of the singly linked command list. It owns its name and description copies, which
// FreeEntry releases along with the node.
struct kuCommandEntry {
	kuCommandEntry* next;
	char* name;
	cmdFunction_t function;
	argCompletion_t argCompletion;
	int flags;
	char* description;
};

class kuCmdSystemLocal : public kuCmdSystem {
public:
	void Init() override;
	void Shutdown() override;
	void AddCommand(const char* cmdName, cmdFunction_t function, int flags, const char* description,
		argCompletion_t argCompletion) override;
	void RemoveCommand(const char* cmdName) override;
	void RemoveFlaggedCommands(int flags) override;
	void CommandCompletion(void (*callback)(const char* s)) override;
	void ArgCompletion(const char* cmdString, void (*callback)(const char* s)) override;
	void ExecuteCommandText(const char* text) override;
	void AppendCommandText(const char* text) override;
	void BufferCommandText(cmdExecution_t exec, const char* text) override;
	void ExecuteCommandBuffer() override;

private:
	void ExecuteTokenizedString(const kuCmdArgs& args);
	void InsertCommandText(const char* text);
	static void FreeEntry(kuCommandEntry* cmd);

	kuCommandEntry* commands = nullptr;
	int waitFrames = 0;
	// The buffer has no terminating zero; this length alone says how much of it is pending.
	int textLength = 0;
	char textBuffer[MAX_CMD_BUFFER];
};

kuCmdSystemLocal cmdSystemLocal;

}  // namespace

kuCmdSystem* cmdSystem = &cmdSystemLocal;

void kuCmdSystemLocal::Init() {
	for (kuCommandLink* link = CommandLinks(); link; link = link->next) {
		AddCommand(link->cmdName, link->function, CMD_SYSTEM, link->description, link->argCompletion);
	}
	textLength = 0;
	waitFrames = 0;
}

void kuCmdSystemLocal::FreeEntry(kuCommandEntry* cmd) {
	Mem_Free16(cmd->name);
	Mem_Free16(cmd->description);
	Mem_Free16(cmd);
}

void kuCmdSystemLocal::Shutdown() {
	while (commands) {
		// The link is read before FreeEntry, because the node's memory is gone afterwards.
		kuCommandEntry* next = commands->next;
		FreeEntry(commands);
		commands = next;
	}
	textLength = 0;
	waitFrames = 0;
}

// The first definition of a name wins. Adding it again with the same function is silently ignored,
// and with another function it prints a message and changes nothing.
void kuCmdSystemLocal::AddCommand(const char* cmdName, cmdFunction_t function, int flags, const char* description,
	argCompletion_t argCompletion) {
	for (kuCommandEntry* cmd = commands; cmd; cmd = cmd->next) {
		if (strcmp(cmdName, cmd->name) == 0) {
			if (function != cmd->function) {
				kuLib::common->Printf("kuCmdSystemLocal::AddCommand: %s already defined\n", cmdName);
			}
			return;
		}
	}
	kuCommandEntry* cmd = (kuCommandEntry*)Mem_ClearedAlloc(sizeof(kuCommandEntry), TAG_KULIB);
	cmd->name = Mem_CopyString(cmdName);
	cmd->function = function;
	cmd->argCompletion = argCompletion;
	cmd->flags = flags;
	cmd->description = Mem_CopyString(description ? description : "");
	cmd->next = commands;
	commands = cmd;
}

void kuCmdSystemLocal::RemoveCommand(const char* cmdName) {
	// Walking the address of each link, not the node, lets the head and later nodes be unlinked in
	// the same way.
	for (kuCommandEntry** last = &commands; *last; last = &(*last)->next) {
		kuCommandEntry* cmd = *last;
		if (strcmp(cmdName, cmd->name) == 0) {
			*last = cmd->next;
			FreeEntry(cmd);
			return;
		}
	}
}

void kuCmdSystemLocal::RemoveFlaggedCommands(int flags) {
	for (kuCommandEntry** last = &commands; *last;) {
		kuCommandEntry* cmd = *last;
		if (cmd->flags & flags) {
			*last = cmd->next;
			FreeEntry(cmd);
		} else {
			// The walk advances only past a kept node; after a removal last already refers to the
			// next one, so neighbouring matches are not skipped.
			last = &cmd->next;
		}
	}
}

void kuCmdSystemLocal::CommandCompletion(void (*callback)(const char* s)) {
	for (kuCommandEntry* cmd = commands; cmd; cmd = cmd->next) {
		callback(cmd->name);
	}
}

void kuCmdSystemLocal::ArgCompletion(const char* cmdString, void (*callback)(const char* s)) {
	kuCmdArgs args;
	args.TokenizeString(cmdString, false);
	for (kuCommandEntry* cmd = commands; cmd; cmd = cmd->next) {
		if (cmd->argCompletion && strcasecmp(args.Argv(0), cmd->name) == 0) {
			cmd->argCompletion(args, callback);
			return;
		}
	}
}

void kuCmdSystemLocal::ExecuteTokenizedString(const kuCmdArgs& args) {
	// Blank lines arrive here as well: "\r\n" ends one line at '\r' and leaves an empty one before
	// '\n'.
	if (!args.Argc()) {
		return;
	}
	for (kuCommandEntry** prev = &commands; *prev; prev = &(*prev)->next) {
		kuCommandEntry* cmd = *prev;
		if (strcasecmp(args.Argv(0), cmd->name) != 0) {
			continue;
		}
		// Recently run commands are found first next time.
		*prev = cmd->next;
		// The node is unlinked before its next is overwritten, so running B in A, B, C gives B, A,
		// C. This finishes before the function is called, and the list is not touched after it
		// returns, so the function may add or remove commands.
		cmd->next = commands;
		commands = cmd;
		if (cmd->function) {
			cmd->function(args);
			return;
		}
		// A command without a function falls through to the variable lookup.
		break;
	}
	if (kuLib::cvarSystem && kuLib::cvarSystem->Command(args)) {
		return;
	}
	kuLib::common->Printf("Unknown command '%s'\n", args.Argv(0));
}

void kuCmdSystemLocal::ExecuteCommandText(const char* text) {
	kuCmdArgs args;
	args.TokenizeString(text, false);
	ExecuteTokenizedString(args);
}

// Adds no line end, so the caller must supply one: appending "a" and then "b\n" forms the single
// line "ab". Text that does not fit is dropped whole, not cut short.
void kuCmdSystemLocal::AppendCommandText(const char* text) {
	const int len = (int)strlen(text);
	if (textLength + len > MAX_CMD_BUFFER - 1) {
		kuLib::common->Printf("kuCmdSystemLocal::AppendText: buffer overflow\n");
		return;
	}
	memcpy(textBuffer + textLength, text, len);
	textLength += len;
}

void kuCmdSystemLocal::InsertCommandText(const char* text) {
	const int len = (int)strlen(text) + 1;
	if (len + textLength > MAX_CMD_BUFFER) {
		kuLib::common->Printf("kuCmdSystemLocal::InsertText: buffer overflow\n");
		return;
	}
	// Pending text moves up first, with memmove because the ranges overlap. Inserting "a" before
	// "b\n" gives "a\nb\n" with length 4; the added line end keeps the two commands apart.
	memmove(textBuffer + len, textBuffer, textLength);
	memcpy(textBuffer, text, len - 1);
	textBuffer[len - 1] = '\n';
	textLength += len;
}

void kuCmdSystemLocal::BufferCommandText(cmdExecution_t exec, const char* text) {
	switch (exec) {
		case EXEC_NOW:
			// This path neither touches the buffer nor splits at ';', so the text is run as one
			// command ahead of anything pending.
			ExecuteCommandText(text);
			break;
		case EXEC_INSERT:
			InsertCommandText(text);
			break;
		case EXEC_APPEND:
			AppendCommandText(text);
			break;
		default:
			kuLib::common->FatalError("kuCmdSystemLocal::BufferCommandText: bad exec type");
	}
}

void kuCmdSystemLocal::ExecuteCommandBuffer() {
	while (textLength) {
		if (waitFrames) {
			waitFrames--;
			return;
		}
		// A ';' inside double quotes does not end the line; a line end always does.
		int quotes = 0;
		int i;
		// For the 15 characters of echo "a;b";go the scan passes the quoted ';' and stops at index
		// 10, leaving "go" for the next round. Quotes are counted afresh for each line, so an
		// unclosed one cannot swallow later lines.
		for (i = 0; i < textLength; i++) {
			if (textBuffer[i] == '"') {
				quotes++;
			}
			if (!(quotes & 1) && textBuffer[i] == ';') {
				break;
			}
			if (textBuffer[i] == '\n' || textBuffer[i] == '\r') {
				break;
			}
		}
		char line[MAX_CMD_BUFFER];
		memcpy(line, textBuffer, i);
		line[i] = '\0';
		// Without a separator the rest of the buffer is taken as the last line.
		if (i == textLength) {
			textLength = 0;
		} else {
			// The separator is dropped and the line leaves the buffer before it runs. A command
			// that inserts or appends text therefore works on the remaining text, and the loop
			// picks up what it added.
			i++;
			textLength -= i;
			memmove(textBuffer, textBuffer + i, textLength);
		}
		kuCmdArgs args;
		args.TokenizeString(line, false);
		ExecuteTokenizedString(args);
	}
}
