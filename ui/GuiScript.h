#ifndef UI_GUISCRIPT_H
#define UI_GUISCRIPT_H

// Event scripts of a window: statements, each a command with its parameters or an if-statement.
// Parsing only for now; running the commands comes with the script commands.

#include "kulib/containers/List.h"

class kuGuiScriptList;
class kuTokenParser;
class kuWindow;
class kuWinVar;

struct kuGSWinVar {
	kuWinVar* var = nullptr;
	bool owned = false;  // the statement deletes the variable
};

class kuGuiScript {
public:
	kuGuiScript() {}
	~kuGuiScript();
	kuGuiScript(const kuGuiScript&) = delete;
	kuGuiScript& operator=(const kuGuiScript&) = delete;

	// One command statement; ";" ends it, "}" ends it and stays for the block.
	bool Parse(kuTokenParser* src);
	int Size() const;

	int conditionReg = -1;
	kuGuiScriptList* ifList = nullptr;    // owned
	kuGuiScriptList* elseList = nullptr;  // owned
	kuList<kuGSWinVar> parms;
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
	// Resolves names once the whole GUI is parsed.
	void FixupParms(kuWindow* win) {}
	int Size() const;

private:
	kuList<kuGuiScript*> list;
};

#endif
