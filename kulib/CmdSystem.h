#ifndef KULIB_CMDSYSTEM_H
#define KULIB_CMDSYSTEM_H

// The console command registry and the command text buffer, as the base
// library and every layer above it see them. The engine implements the
// interface and reaches it through the global `cmdSystem`
// (framework/console/CmdSystem.h). Main thread only.

#include "kulib/CmdArgs.h"

typedef enum {
	CMD_ALL = -1,        // listing filter only
	CMD_CHEAT = 1 << 0,  // refused in multiplayer unless net_allowCheats
	CMD_SYSTEM = 1 << 1,
	CMD_RENDERER = 1 << 2,
	CMD_SOUND = 1 << 3,
	CMD_GAME = 1 << 4,
	CMD_TOOL = 1 << 5  // refused in multiplayer unless net_allowCheats
} cmdFlags_t;

typedef enum {
	EXEC_NOW,     // run at once
	EXEC_INSERT,  // put in front of the buffer
	EXEC_APPEND   // put at the end of the buffer
} cmdExecution_t;

class kuCmdSystem {
public:
	virtual ~kuCmdSystem() {}

	// Registers the built-in commands, then every kuCommandLink with CMD_SYSTEM.
	virtual void Init() = 0;
	virtual void Shutdown() = 0;

	// A name already registered with another function keeps the first one.
	virtual void AddCommand(const char* cmdName, cmdFunction_t function, int flags, const char* description,
	                        argCompletion_t argCompletion = nullptr) = 0;
	virtual void RemoveCommand(const char* cmdName) = 0;
	virtual void RemoveFlaggedCommands(int flags) = 0;

	// The callback gets every command name, in list order.
	virtual void CommandCompletion(void (*callback)(const char* s)) = 0;
	// The completion of the command named by the first token, if any.
	virtual void ArgCompletion(const char* cmdString, void (*callback)(const char* s)) = 0;

	// Tokenises the text and runs it at once.
	virtual void ExecuteCommandText(const char* text) = 0;
	// Adds the text to the end of the buffer; no line end is added.
	virtual void AppendCommandText(const char* text) = 0;
	virtual void BufferCommandText(cmdExecution_t exec, const char* text) = 0;
	// Runs the buffered lines until the buffer is empty or a wait intervenes.
	virtual void ExecuteCommandBuffer() = 0;
	// Runs the text at once, with whatever it queues (the files it execs), apart from the lines already
	// buffered: those stay queued, in their order and with their wait. What the text leaves behind a wait of
	// its own runs ahead of them.
	virtual void ExecuteCommandTextApart(const char* text) = 0;

	// Offers the sub-folders (with a '/') and then the files with each extension (a list ended by a
	// null) of the folder that argument 1 names inside folder. With stripFolder the offers are
	// relative to folder, else full relative paths (stripFolder is an int: the extensions follow it, and
	// va_start on a promoted bool is undefined). The offers are kept for the same arguments 0 and 1.
	virtual void ArgCompletion_FolderExtension(const kuCmdArgs& args, void (*callback)(const char* s),
	                                           const char* folder, int stripFolder, ...) = 0;
	// Offers the name of every declaration of that type, unparsed.
	virtual void ArgCompletion_DeclName(const kuCmdArgs& args, void (*callback)(const char* s), int type) = 0;

	// EXEC_NOW or EXEC_APPEND only; an appended line keeps its tokens and is never tokenised again.
	virtual void BufferCommandArgs(cmdExecution_t exec, const kuCmdArgs& args) = 0;
	// Queues "reloadEngine" and keeps the line to run once the reload is done.
	virtual void SetupReloadEngine(const kuCmdArgs& args) = 0;
	// Queues the kept line; false when there was none.
	virtual bool PostReloadEngine() = 0;

	// Ready-made completions; each offers whole lines starting with argument 0 and a blank.
	// Offers the line followed by " 0" and by " 1".
	static void ArgCompletion_Boolean(const kuCmdArgs& args, void (*callback)(const char* s));
	// Every integer from min to max.
	template <int min, int max>
	static void ArgCompletion_Integer(const kuCmdArgs& args, void (*callback)(const char* s)) {
		for (int i = min; i <= max; i++) {
			OfferLine(args, callback, nullptr, i);
		}
	}
	// Every text of a null-ended list.
	template <const char** strings>
	static void ArgCompletion_String(const kuCmdArgs& args, void (*callback)(const char* s)) {
		for (int i = 0; strings[i]; i++) {
			OfferLine(args, callback, strings[i], 0);
		}
	}

	// The names of every declaration of one type.
	template <int type>
	static void ArgCompletion_Decl(const kuCmdArgs& args, void (*callback)(const char* s)) {
		DeclCompletion(args, callback, type);
	}
	// Folder and extension completions of the engine's file kinds (engine only: they need its
	// command system and file system).
	static void ArgCompletion_FileName(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_MapName(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_DemoName(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_SaveGame(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_ImageName(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_ModelName(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_SoundName(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_VideoName(const kuCmdArgs& args, void (*callback)(const char* s));
	static void ArgCompletion_ConfigName(const kuCmdArgs& args, void (*callback)(const char* s));

private:
	static void DeclCompletion(const kuCmdArgs& args, void (*callback)(const char* s), int type);
	// "<argument 0> <text>", or "<argument 0> <number>" when text is null.
	static void OfferLine(const kuCmdArgs& args, void (*callback)(const char* s), const char* text, int number);
};

#endif
