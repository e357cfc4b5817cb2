#ifndef KULIB_CMDARGS_H
#define KULIB_CMDARGS_H

// The argument vector of one console command line, and the static list of
// commands declared before the command system starts.

class kuCmdArgs {
public:
	static constexpr int MAX_COMMAND_ARGS = 64;
	static constexpr int MAX_COMMAND_STRING = 2 * 1024;

	kuCmdArgs() { argc = 0; }
	kuCmdArgs(const char* text, bool keepAsStrings) { TokenizeString(text, keepAsStrings); }
	kuCmdArgs(const kuCmdArgs& other) : argc(0) { *this = other; }

	// Copies the texts and re-points every argument into this object's own buffer.
	kuCmdArgs& operator=(const kuCmdArgs& other);

	int Argc() const { return argc; }
	// The empty text for an index out of range.
	const char* Argv(int arg) const { return (arg >= 0 && arg < argc) ? argv[arg] : ""; }
	// Joins arguments start to end (end < 0: the last) into one static buffer that each call
	// overwrites; escapeArgs quotes every argument and doubles its backslashes. Main thread only.
	const char* Args(int start = 1, int end = -1, bool escapeArgs = false) const;

	// Rebuilds the vector from a line: at most 64 arguments in 2048 bytes, the rest dropped.
	// keepAsStrings keeps "-" apart from a following number. "$name" becomes the value of that
	// console variable.
	void TokenizeString(const char* text, bool keepAsStrings);
	// Ignored when the vector is full.
	void AppendArg(const char* text);
	void Clear() { argc = 0; }
	const char** GetArgs(int* argc);

private:
	int argc;
	char* argv[MAX_COMMAND_ARGS];
	char tokenized[MAX_COMMAND_STRING];
};

typedef void (*cmdFunction_t)(const kuCmdArgs& args);
// Calls the callback once per offered completion, each a whole console line.
typedef void (*argCompletion_t)(const kuCmdArgs& args, void (*callback)(const char* s));

// A console command declared at file scope. Links itself at static initialisation; the command
// system registers the whole list when it starts.
class kuCommandLink {
public:
	kuCommandLink(const char* cmdName, cmdFunction_t function, const char* description,
	              argCompletion_t argCompletion = nullptr);

	kuCommandLink* next;
	const char* cmdName;
	cmdFunction_t function;
	const char* description;
	argCompletion_t argCompletion;
};

// The head of the list, the last link constructed first. A non-null link becomes the new head.
kuCommandLink* CommandLinks(kuCommandLink* cl = nullptr);

#endif
