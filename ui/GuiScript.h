#ifndef UI_GUISCRIPT_H
#define UI_GUISCRIPT_H

// Event scripts of a window: statements, each a command with its parameters or an if-statement
// on an expression register. Parsed once, resolved against the window tree once the GUI is
// loaded (the fix-up), then run each time the event fires. The GUI thread only.

#include "kulib/containers/List.h"

class kuFile;
class kuGuiScriptList;
class kuTokenParser;
class kuWindow;
class kuWinVar;

struct kuGSWinVar {
	kuWinVar* var = nullptr;
	bool owned = false;  // the statement deletes the variable
};

// A command: the running window and the statement's parameters.
typedef void (*guiScriptHandler_t)(kuWindow* window, kuList<kuGSWinVar>* src);

struct guiCommandDef_t {
	const char* name;
	guiScriptHandler_t handler;
	int minParams;
	int maxParams;
};

class kuGuiScript {
public:
	static const int scriptCommandCount = 10;
	static const guiCommandDef_t commandList[scriptCommandCount];

	kuGuiScript() { params.SetGranularity(2); }
	~kuGuiScript();
	kuGuiScript(const kuGuiScript&) = delete;
	kuGuiScript& operator=(const kuGuiScript&) = delete;

	// One command statement; ";" ends it, "}" ends it and stays for the block. False at the end
	// of the input.
	bool Parse(kuTokenParser* src);
	// Resolves the parameters against the window tree; once per statement.
	void FixupParms(kuWindow* win);
	int Size() const;
	void WriteToSaveGame(kuFile* f) const;
	bool ReadFromSaveGame(kuFile* f);

	int condition = -1;                   // the register an if-statement tests; -1 for a command
	kuGuiScriptList* thenList = nullptr;  // owned
	kuGuiScriptList* elseList = nullptr;  // owned
	kuList<kuGSWinVar> params;
	guiScriptHandler_t handler = nullptr;
};

class kuGuiScriptList {
public:
	kuGuiScriptList() { list.SetGranularity(4); }
	~kuGuiScriptList();
	kuGuiScriptList(const kuGuiScriptList&) = delete;
	kuGuiScriptList& operator=(const kuGuiScriptList&) = delete;

	void Append(kuGuiScript* gs) { list.Append(gs); }
	int Num() const { return list.Num(); }
	kuGuiScript* operator[](int index) const { return list[index]; }
	// Runs the statements for the window.
	void Execute(kuWindow* win);
	// Resolves names once the whole GUI is parsed, into every nested list.
	void FixupParms(kuWindow* win);
	int Size() const;
	void WriteToSaveGame(kuFile* f) const;
	bool ReadFromSaveGame(kuFile* f);

private:
	kuList<kuGuiScript*> list;
};

#endif
