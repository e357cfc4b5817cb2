// The command registry, the command text buffer and the built-in commands.

#include "framework/console/CmdSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

// Keeps a linked list of named commands and a text queue, and turns lines of text into calls to
// registered functions. Text enters at the front or the end of one shared buffer;
// ExecuteCommandBuffer cuts off a line at a time, tokenises it and hands it to
// ExecuteTokenizedString, which tries the registry first and the console variables second. Lines
// that arrive already tokenised wait in a side list, and a marker line in the buffer holds their
// place, so the two must change together. Init has to run before the built-in commands can be
// found, and Shutdown empties both the registry and the queue.
kuCVar net_allowCheats("net_allowCheats", "0", CVAR_BOOL | CVAR_NOTCHEAT, "Allow cheats in multiplayer");

namespace {

// Size of the queue and of the scratch line in ExecuteCommandBuffer. Appended text stops at 65535
// bytes, so even a buffer holding one unended line leaves room for the '\0' in the scratch line.
const int MAX_CMD_BUFFER = 0x10000;
// Must equal the marker text BufferCommandArgs appends, less its line end, because
// ExecuteCommandBuffer compares it with whole lines.
const char* const EXEC_TOKENIZED = "_execTokenized";
// More lines than a full buffer can hold, so only text that keeps queuing itself (a file that
// execs itself, a variable that vstr's itself without a wait) reaches it in one call.
const int MAX_LINES_PER_CALL = 1 << 17;

// One registered command. The entry owns its name and description, both copies made by AddCommand
// and released by FreeEntry.
struct kuCommandEntry {
	kuCommandEntry* next;
	char* name;
	// May be null; the line is then offered to the console variables instead.
	cmdFunction_t function;
	// Null when the command offers no argument completion.
	argCompletion_t argCompletion;
	// Bit mask. An entry with no bits set is skipped by each list command and by
	// RemoveFlaggedCommands.
	int flags;
	char* description;
};

class kuCmdSystemLocal : public kuCmdSystem {
public:
	void Init() override;
	void Shutdown() override;
	void AddCommand(const char* cmdName, cmdFunction_t function, int flags, const char* description,
	                argCompletion_t argCompletion = nullptr) override;
	void RemoveCommand(const char* cmdName) override;
	void RemoveFlaggedCommands(int flags) override;
	void CommandCompletion(void (*callback)(const char* s)) override;
	void ArgCompletion(const char* cmdString, void (*callback)(const char* s)) override;
	void ExecuteCommandText(const char* text) override;
	void AppendCommandText(const char* text) override { AppendText(text); }
	void BufferCommandText(cmdExecution_t exec, const char* text) override;
	void ExecuteCommandBuffer() override;
	void ExecuteCommandTextApart(const char* text) override;
	void ArgCompletion_FolderExtension(const kuCmdArgs& args, void (*callback)(const char* s), const char* folder,
	                                   int stripFolder, ...) override;
	void ArgCompletion_DeclName(const kuCmdArgs& args, void (*callback)(const char* s), int type) override;
	void BufferCommandArgs(cmdExecution_t exec, const kuCmdArgs& args) override;
	void SetupReloadEngine(const kuCmdArgs& args) override;
	bool PostReloadEngine() override;

private:
	void ExecuteTokenizedString(const kuCmdArgs& args);
	// False when the text did not fit and was dropped.
	bool AppendText(const char* text);
	void InsertCommandText(const char* text);
	void ListByFlags(const kuCmdArgs& args, int flags);
	static void FreeEntry(kuCommandEntry* cmd);

	static void ListAllCommands_f(const kuCmdArgs& args);
	static void ListSystemCommands_f(const kuCmdArgs& args);
	static void ListRendererCommands_f(const kuCmdArgs& args);
	static void ListSoundCommands_f(const kuCmdArgs& args);
	static void ListGameCommands_f(const kuCmdArgs& args);
	static void ListToolCommands_f(const kuCmdArgs& args);
	static void Exec_f(const kuCmdArgs& args);
	static void Vstr_f(const kuCmdArgs& args);
	static void Echo_f(const kuCmdArgs& args);
	static void Parse_f(const kuCmdArgs& args);
	static void Wait_f(const kuCmdArgs& args);

	// Head of the list. Its order shifts at run time, as new commands and recently run ones move
	// to the front.
	kuCommandEntry* commands = nullptr;
	// Calls of ExecuteCommandBuffer still to be sat out. It only counts down while text is queued,
	// so a wait that ends the buffer holds back whatever is queued next.
	int waitFrames = 0;
	// Bytes in use in textBuffer, which carries no terminating '\0'; string functions must not be
	// run on it directly.
	int textLength = 0;
	char textBuffer[MAX_CMD_BUFFER];
	kuList<kuCmdArgs> pendingArgs{16};  // lines queued with BufferCommandArgs, in buffer order
	kuStr completionKey;                // arguments 0 and 1 that completionList was made for
	kuList<kuStr> completionList{16};
	// Line to run after an engine reload; no arguments means that none is pending.
	kuCmdArgs postReloadArgs;
};

// The static command functions take no object, so they reach the registry and queue through this
// instance.
kuCmdSystemLocal cmdSystemLocal;

}  // namespace

kuCmdSystem* cmdSystem = &cmdSystemLocal;

/*
===============================================================================
    Registry
===============================================================================
*/

void kuCmdSystemLocal::Init() {
	AddCommand("listCmds", ListAllCommands_f, CMD_SYSTEM, "lists commands");
	AddCommand("listSystemCmds", ListSystemCommands_f, CMD_SYSTEM, "lists system commands");
	AddCommand("listRendererCmds", ListRendererCommands_f, CMD_SYSTEM, "lists renderer commands");
	AddCommand("listSoundCmds", ListSoundCommands_f, CMD_SYSTEM, "lists sound commands");
	AddCommand("listGameCmds", ListGameCommands_f, CMD_SYSTEM, "lists game commands");
	AddCommand("listToolCmds", ListToolCommands_f, CMD_SYSTEM, "lists tool commands");
	AddCommand("exec", Exec_f, CMD_SYSTEM, "executes a config file", ArgCompletion_ConfigName);
	AddCommand("vstr", Vstr_f, CMD_SYSTEM, "inserts the current value of a cvar as command text");
	AddCommand("echo", Echo_f, CMD_SYSTEM, "prints text");
	AddCommand("parse", Parse_f, CMD_SYSTEM, "prints tokenized string");
	AddCommand("wait", Wait_f, CMD_SYSTEM, "delays remaining buffered commands one or more frames");
	// Commands declared elsewhere through links join the same registry, always as system commands.
	// A link that reuses one of the names above is not added, since the first registration wins.
	for (kuCommandLink* link = CommandLinks(); link; link = link->next) {
		AddCommand(link->cmdName, link->function, CMD_SYSTEM, link->description, link->argCompletion);
	}
	// A real key holds a space between its two arguments, so "*" can never match and the first
	// completion has to build its list.
	completionKey = "*";
	textLength = 0;
	waitFrames = 0;
}

// Does not unlink: the caller must take the entry out of the list, or save its next pointer,
// beforehand.
void kuCmdSystemLocal::FreeEntry(kuCommandEntry* cmd) {
	Mem_Free16(cmd->name);
	Mem_Free16(cmd->description);
	Mem_Free16(cmd);
}

void kuCmdSystemLocal::Shutdown() {
	while (commands) {
		kuCommandEntry* next = commands->next;
		FreeEntry(commands);
		commands = next;
	}
	textLength = 0;
	waitFrames = 0;
	pendingArgs.Clear();
	postReloadArgs.Clear();
	completionKey.Clear();
	completionList.Clear();
}

// Keeps the first registration of a name. Registering the same function again is silent, while a
// different function prints a notice and is ignored. The comparison respects case, whereas running
// and completing a command do not.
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
	// A null description becomes an empty string, so ListByFlags can print it without a check.
	cmd->description = Mem_CopyString(description ? description : "");
	cmd->next = commands;
	commands = cmd;
}

void kuCmdSystemLocal::RemoveCommand(const char* cmdName) {
	// Walks the links rather than the entries, so removing the head needs no special case.
	for (kuCommandEntry** last = &commands; *last; last = &(*last)->next) {
		kuCommandEntry* cmd = *last;
		if (strcmp(cmdName, cmd->name) == 0) {
			*last = cmd->next;
			FreeEntry(cmd);
			return;
		}
	}
}

// Removes the entries that share at least one bit with flags.
void kuCmdSystemLocal::RemoveFlaggedCommands(int flags) {
	for (kuCommandEntry** last = &commands; *last;) {
		kuCommandEntry* cmd = *last;
		if (cmd->flags & flags) {
			*last = cmd->next;
			FreeEntry(cmd);
		} else {
			// Advance only past an entry that stays. After a removal the link already points at
			// the following entry, and stepping again would skip it.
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
		// Entries without a completion function are passed over and the search goes on.
		if (cmd->argCompletion && kuStr::Icmp(args.Argv(0), cmd->name) == 0) {
			cmd->argCompletion(args, callback);
			return;
		}
	}
}

/*
===============================================================================
    Argument completion
===============================================================================
*/

namespace {

// A listed name relative to the folder completed in, or a full relative path without its outer slashes.
kuStr StrippedName(const char* listed, const char* folder, bool stripFolder) {
	kuStr name = listed;
	if (stripFolder) {
		// With folder "maps/", the listed name "maps/e1.map" becomes "e1.map", which is what the
		// user types after the command.
		name.StripLeading(folder);
		name.StripTrailing(folder);
	} else {
		name.StripLeading("/");
		name.StripTrailing("/");
	}
	return name;
}

}  // namespace

// Rebuilds the list only when the command or its first argument changes, ignoring case; repeated
// calls replay the cached one, so files added meanwhile stay unseen until the key changes. Folder
// and extensions are not part of the key, so a command must always pass the same ones. The
// extension list must end with a null pointer.
void kuCmdSystemLocal::ArgCompletion_FolderExtension(const kuCmdArgs& args, void (*callback)(const char* s),
                                                     const char* folder, int stripFolder, ...) {
	kuStr key = va("%s %s", args.Argv(0), args.Argv(1));
	if (key.Icmp(completionKey.c_str()) != 0) {
		completionKey = key;
		completionList.Clear();

		kuStr path;
		kuStr(args.Argv(1)).ExtractFilePath(path);
		// Picks the directory to search. With folder "maps/" and stripFolder set, typing "sub/te"
		// searches "maps/sub". Without stripFolder the typed path already includes its folder, as
		// in "models/props/ch", and the folder is added only when no path was typed.
		if (stripFolder || path.Length() == 0) {
			path = kuStr(folder) + path;
		}
		path.StripTrailing('/');

		// Subdirectories come first and keep a closing slash, so the completed text can be
		// extended into them.
		if (kuFileList* names = fileSystem->ListFiles(path.c_str(), "/", true, true)) {
			for (int i = 0; i < names->GetNumFiles(); i++) {
				const kuStr name = StrippedName(names->GetFile(i), folder, stripFolder);
				completionList.Append(kuStr(va("%s %s/", args.Argv(0), name.c_str())));
			}
			fileSystem->FreeFileList(names);
		}
		va_list argPtr;
		va_start(argPtr, stripFolder);
		for (const char* extension = va_arg(argPtr, const char*); extension != nullptr;
		     extension = va_arg(argPtr, const char*)) {
			if (kuFileList* names = fileSystem->ListFiles(path.c_str(), extension, true, true)) {
				for (int i = 0; i < names->GetNumFiles(); i++) {
					const kuStr name = StrippedName(names->GetFile(i), folder, stripFolder);
					completionList.Append(kuStr(va("%s %s", args.Argv(0), name.c_str())));
				}
				fileSystem->FreeFileList(names);
			}
		}
		va_end(argPtr);
	}
	for (int i = 0; i < completionList.Num(); i++) {
		callback(completionList[i].c_str());
	}
}

void kuCmdSystemLocal::ArgCompletion_DeclName(const kuCmdArgs& args, void (*callback)(const char* s), int type) {
	// The type arrives as a plain int, so it is checked before being cast and used to index
	// declarations.
	if (declManager == nullptr || !declManager->IsRegistered(type)) {
		return;
	}
	const int num = declManager->GetNumDecls((declType_t)type);
	for (int i = 0; i < num; i++) {
		if (const kuDecl* decl = declManager->DeclByIndex((declType_t)type, i, false)) {
			callback(va("%s %s", args.Argv(0), decl->GetName()));
		}
	}
}

// Matches no argCompletion_t by itself because of the extra type; it lets a completion function
// for one declaration type forward here.
void kuCmdSystem::DeclCompletion(const kuCmdArgs& args, void (*callback)(const char* s), int type) {
	cmdSystem->ArgCompletion_DeclName(args, callback, type);
}

void kuCmdSystem::ArgCompletion_FileName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "/", true, "", nullptr);
}

void kuCmdSystem::ArgCompletion_MapName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "maps/", true, ".map", ".json", ".gltf", ".glb", nullptr);
}

void kuCmdSystem::ArgCompletion_DemoName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "demos/", true, ".demo", nullptr);
}

void kuCmdSystem::ArgCompletion_SaveGame(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "SaveGames/", true, ".save", nullptr);
}

// The stripFolder argument is false here, so the completed names keep their full relative path,
// unlike map, demo and save names.
void kuCmdSystem::ArgCompletion_ImageName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "/", false, ".tga", ".png", ".jpg", ".exr", nullptr);
}

void kuCmdSystem::ArgCompletion_ModelName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "models/", false, ".lwo", ".ase", ".md5mesh", ".ma",
	                                         nullptr);
}

void kuCmdSystem::ArgCompletion_SoundName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "sound/", false, ".wav", nullptr);
}

void kuCmdSystem::ArgCompletion_VideoName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "/", false, ".cin", nullptr);
}

void kuCmdSystem::ArgCompletion_ConfigName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	cmdSystem->ArgCompletion_FolderExtension(args, callback, "/", true, ".cfg", nullptr);
}

/*
===============================================================================
    Running lines
===============================================================================
*/

void kuCmdSystemLocal::ExecuteTokenizedString(const kuCmdArgs& args) {
	// Blank lines, such as the one left between '\r' and '\n', end here without an error.
	if (!args.Argc()) {
		return;
	}
	for (kuCommandEntry** prev = &commands; *prev; prev = &(*prev)->next) {
		kuCommandEntry* cmd = *prev;
		if (kuStr::Icmp(args.Argv(0), cmd->name) != 0) {
			continue;
		}
		// Recently run commands are found first next time.
		*prev = cmd->next;
		cmd->next = commands;
		commands = cmd;
		// Cheat and tool commands are refused in multiplayer unless net_allowCheats is set. The
		// refusal comes after the move to the front, so a refused command changes the list order
		// as well.
		if ((cmd->flags & (CMD_CHEAT | CMD_TOOL)) && kuLib::common->IsMultiplayer() && !net_allowCheats.GetBool()) {
			kuLib::common->Printf("Command '%s' not valid in multiplayer mode.\n", cmd->name);
			return;
		}
		if (cmd->function) {
			// Nothing may touch cmd or prev after this call: the command may add or remove
			// entries, its own included.
			cmd->function(args);
			return;
		}
		break;
	}
	// Reached when no entry matched or the matching one has no function, so a variable's name can
	// be typed like a command.
	if (kuLib::cvarSystem && kuLib::cvarSystem->Command(args)) {
		return;
	}
	kuLib::common->Printf("Unknown command '%s'\n", args.Argv(0));
}

// Runs at once, past the queue and any wait in force. The text is tokenised as a whole, without
// the splitting at ';' and line ends that ExecuteCommandBuffer does.
void kuCmdSystemLocal::ExecuteCommandText(const char* text) {
	kuCmdArgs args;
	args.TokenizeString(text, false);
	ExecuteTokenizedString(args);
}

// Adds no line end, so the caller must supply one: "echo a" followed by "echo b" would queue "echo
// aecho b". Text that does not fit is dropped whole, never cut; with 65530 bytes queued, 5 more
// fit and 6 do not.
bool kuCmdSystemLocal::AppendText(const char* text) {
	const int len = (int)strlen(text);
	if (textLength + len > MAX_CMD_BUFFER - 1) {
		kuLib::common->Printf("kuCmdSystemLocal::AppendText: buffer overflow\n");
		return false;
	}
	memcpy(textBuffer + textLength, text, len);
	textLength += len;
	return true;
}

// Puts text ahead of everything queued, so it runs next. The line end it adds keeps the last
// inserted line from running into the old first one: "echo a" takes 7 bytes, not 6.
void kuCmdSystemLocal::InsertCommandText(const char* text) {
	const int len = (int)strlen(text) + 1;
	if (len + textLength > MAX_CMD_BUFFER) {
		kuLib::common->Printf("kuCmdSystemLocal::InsertText: buffer overflow\n");
		return;
	}
	// Source and target overlap, which memmove allows and memcpy does not.
	memmove(textBuffer + len, textBuffer, textLength);
	memcpy(textBuffer, text, len - 1);
	textBuffer[len - 1] = '\n';
	textLength += len;
}

void kuCmdSystemLocal::BufferCommandText(cmdExecution_t exec, const char* text) {
	switch (exec) {
		case EXEC_NOW:
			ExecuteCommandText(text);
			break;
		case EXEC_INSERT:
			InsertCommandText(text);
			break;
		case EXEC_APPEND:
			AppendText(text);
			break;
		default:
			kuLib::common->FatalError("kuCmdSystemLocal::BufferCommandText: bad exec type");
	}
}

// Queues arguments that are already split, so they are not tokenised a second time. Only EXEC_NOW
// and EXEC_APPEND are accepted: the saved lines are consumed from the front, and appending at both
// ends keeps markers and lines in the same order.
void kuCmdSystemLocal::BufferCommandArgs(cmdExecution_t exec, const kuCmdArgs& args) {
	switch (exec) {
		case EXEC_NOW:
			ExecuteTokenizedString(args);
			break;
		case EXEC_APPEND:
			// the marker and its line go in together or not at all, so the two stay in step
			if (AppendText("_execTokenized\n")) {
				pendingArgs.Append(args);
			}
			break;
		default:
			kuLib::common->FatalError("kuCmdSystemLocal::BufferCommandArgs: bad exec type");
	}
}

// The reload itself happens later, when the buffer reaches that line; args stay stored until
// PostReloadEngine collects them.
void kuCmdSystemLocal::SetupReloadEngine(const kuCmdArgs& args) {
	BufferCommandText(EXEC_APPEND, "reloadEngine\n");
	postReloadArgs = args;
}

// Queues the stored line and then clears it, so it runs once per setup. Returns false when nothing
// was stored.
bool kuCmdSystemLocal::PostReloadEngine() {
	if (!postReloadArgs.Argc()) {
		return false;
	}
	BufferCommandArgs(EXEC_APPEND, postReloadArgs);
	postReloadArgs.Clear();
	return true;
}

// Runs queued lines until the buffer is empty or a wait is in force. Commands may append, insert
// or wait while this loop runs, so the state is read afresh for each line.
void kuCmdSystemLocal::ExecuteCommandBuffer() {
	kuCmdArgs args;
	int linesRun = 0;
	while (textLength) {
		// Checked before each line. For "wait 2; echo a", this call runs the wait, lowers the
		// count to 1 and returns; the next call lowers it to 0 and returns; the one after that
		// prints.
		if (waitFrames) {
			waitFrames--;
			return;
		}
		if (++linesRun > MAX_LINES_PER_CALL) {
			kuLib::common->Warning(
			    "kuCmdSystemLocal::ExecuteCommandBuffer: more than %d lines in one call, the rest of the buffer is "
			    "dropped (an exec or vstr that queues itself?)",
			    MAX_LINES_PER_CALL);
			// Text and saved lines go together, otherwise a later marker would pick up a stale
			// line.
			textLength = 0;
			pendingArgs.Clear();
			return;
		}
		// A ';' inside double quotes does not end the line; a line end always does.
		int quotes = 0;
		int i;
		// Quote counting restarts with each line, so an unclosed quote affects only its own line.
		// In echo "a;b";echo c the first ';' follows one quote and is kept, the second follows two
		// and splits.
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
		// Static, to keep 64 KB off the stack.
		static char line[MAX_CMD_BUFFER];
		memcpy(line, textBuffer, i);
		line[i] = '\0';
		// A last line without an end uses up the whole buffer. Otherwise the separator is dropped
		// too: for "a;b", i goes from 1 to 2 and "b" remains.
		if (i == textLength) {
			textLength = 0;
		} else {
			i++;
			textLength -= i;
			memmove(textBuffer, textBuffer + i, textLength);
		}
		// A marker typed by hand, with no queued line behind it, is an unknown command like any other.
		if (strcmp(line, EXEC_TOKENIZED) == 0 && pendingArgs.Num()) {
			args = pendingArgs[0];
			pendingArgs.RemoveIndex(0);
		} else {
			args.TokenizeString(line, false);
		}
		// The line has left the buffer by now, so text that exec inserts lands directly ahead of
		// the lines that followed it.
		ExecuteTokenizedString(args);
	}
}

// Runs text through the normal buffer loop without letting the lines already queued run in the
// same call, then puts those lines back behind whatever the text left over.
void kuCmdSystemLocal::ExecuteCommandTextApart(const char* text) {
	// the queue goes aside, with its tokenised lines and its wait, while the text runs in an empty buffer
	kuStr held;
	held.EnsureAlloced(textLength + 1);
	// Copied byte by byte, since the buffer has no terminator.
	for (int i = 0; i < textLength; i++) {
		held.Append(textBuffer[i]);
	}
	kuList<kuCmdArgs> heldArgs = pendingArgs;
	const int heldWait = waitFrames;
	textLength = 0;
	pendingArgs.Clear();
	waitFrames = 0;
	AppendText(text);
	ExecuteCommandBuffer();

	// The text ran to its end, so the queue resumes with the wait it had before, replacing any
	// count the text left.
	if (textLength == 0) {
		waitFrames = heldWait;
	} else {
		// the text waited: its rest runs first, on lines of its own, then the queue waits as long as it would have
		AppendText(heldWait > 0 ? va("\nwait %d\n", heldWait) : "\n");
	}
	// Example: the queue had 3 frames to wait and the text was "a;wait;b". After a has run, the
	// buffer holds "b", then "wait 3", and the held queue follows. If that sum exceeds the buffer,
	// the leftover text and its saved lines are discarded together.
	if (textLength + held.Length() > MAX_CMD_BUFFER) {
		// the queue is what must not be lost: the text's rest gives way
		kuLib::common->Printf("kuCmdSystemLocal::ExecuteCommandTextApart: buffer overflow\n");
		textLength = 0;
		pendingArgs.Clear();
		waitFrames = heldWait;
	}
	memcpy(textBuffer + textLength, held.c_str(), held.Length());
	textLength += held.Length();
	// Appended after the saved lines of the text's remainder, matching the order of the markers in
	// the buffer.
	for (int i = 0; i < heldArgs.Num(); i++) {
		pendingArgs.Append(heldArgs[i]);
	}
}

/*
===============================================================================
    Built-in commands
===============================================================================
*/

void kuCmdSystemLocal::ListByFlags(const kuCmdArgs& args, int flags) {
	kuStr match;
	if (args.Argc() > 1) {
		// The remaining arguments are joined into one pattern without spaces, so "listCmds r *"
		// filters by "r*".
		match = args.Args(1, -1);
		match.Replace(" ", "");
	}
	int count = 0;
	for (const kuCommandEntry* cmd = commands; cmd; cmd = cmd->next) {
		if (!(cmd->flags & flags)) {
			continue;
		}
		if (match.Length() && !kuStr::Filter(match.c_str(), cmd->name, false)) {
			continue;
		}
		kuLib::common->Printf("  %-21s %s\n", cmd->name, cmd->description);
		count++;
	}
	kuLib::common->Printf("%i commands\n", count);
}

void kuCmdSystemLocal::ListAllCommands_f(const kuCmdArgs& args) {
	cmdSystemLocal.ListByFlags(args, CMD_ALL);
}

void kuCmdSystemLocal::ListSystemCommands_f(const kuCmdArgs& args) {
	cmdSystemLocal.ListByFlags(args, CMD_SYSTEM);
}

void kuCmdSystemLocal::ListRendererCommands_f(const kuCmdArgs& args) {
	cmdSystemLocal.ListByFlags(args, CMD_RENDERER);
}

void kuCmdSystemLocal::ListSoundCommands_f(const kuCmdArgs& args) {
	cmdSystemLocal.ListByFlags(args, CMD_SOUND);
}

void kuCmdSystemLocal::ListGameCommands_f(const kuCmdArgs& args) {
	cmdSystemLocal.ListByFlags(args, CMD_GAME);
}

void kuCmdSystemLocal::ListToolCommands_f(const kuCmdArgs& args) {
	cmdSystemLocal.ListByFlags(args, CMD_TOOL);
}

// Inserts the file ahead of the queue, so its lines run before those that followed the exec, and a
// nested exec runs in place. A file too large for the free space is dropped whole with a message.
void kuCmdSystemLocal::Exec_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		kuLib::common->Printf("exec <filename> : execute a script file\n");
		return;
	}
	kuStr filename = args.Argv(1);
	filename.DefaultFileExtension(".cfg");
	void* buffer = nullptr;
	if (!kuLib::fileSystem || fileSystem->ReadFile(filename.c_str(), &buffer) < 0 || !buffer) {
		kuLib::common->Printf("couldn't exec %s\n", args.Argv(1));
		return;
	}
	kuLib::common->Printf("execing %s\n", args.Argv(1));
	cmdSystemLocal.InsertCommandText((const char*)buffer);
	// Can be freed here because InsertCommandText has copied the text into the buffer.
	fileSystem->FreeFile(buffer);
}

// Unlike exec, appends at the end, so the variable's text runs after everything already queued.
void kuCmdSystemLocal::Vstr_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		kuLib::common->Printf("vstr <variablename> : execute a variable command\n");
		return;
	}
	kuStr text = kuLib::cvarSystem ? kuLib::cvarSystem->GetCVarString(args.Argv(1)) : "";
	// Ends the line, so text appended later does not join the variable's last command.
	text += "\n";
	cmdSystemLocal.AppendText(text.c_str());
}

void kuCmdSystemLocal::Echo_f(const kuCmdArgs& args) {
	for (int i = 1; i < args.Argc(); i++) {
		kuLib::common->Printf("%s ", args.Argv(i));
	}
	kuLib::common->Printf("\n");
}

// Starts at argument 0, the command's own name, to show exactly how the line was split.
void kuCmdSystemLocal::Parse_f(const kuCmdArgs& args) {
	for (int i = 0; i < args.Argc(); i++) {
		kuLib::common->Printf("%i: %s\n", i, args.Argv(i));
	}
}

void kuCmdSystemLocal::Wait_f(const kuCmdArgs& args) {
	// strtol and the floor of 0: a huge or negative count may not wrap the counter
	const long frames = args.Argc() == 2 ? strtol(args.Argv(1), nullptr, 10) : 1;
	// Replaces the current count rather than adding to it. "wait" alone gives 1, "wait 5" gives 5,
	// and "wait -3" or a word that is not a number gives 0, which means no wait. More than one
	// argument counts as 1.
	cmdSystemLocal.waitFrames = frames < 0 ? 0 : frames > 0x7fffffff ? 0x7fffffff : (int)frames;
}
