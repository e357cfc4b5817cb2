// Parsing of window event scripts.

#include "ui/GuiScript.h"

#include <memory>

#include "kulib/Token.h"
#include "ui/TokenParser.h"
#include "ui/Winvar.h"

kuGuiScript::~kuGuiScript() {
	delete ifList;
	delete elseList;
	for (kuGSWinVar& p : parms) {
		if (p.owned) {
			delete p.var;
		}
	}
}

bool kuGuiScript::Parse(kuTokenParser* src) {
	kuToken token;
	while (true) {
		if (!src->ReadToken(&token)) {
			src->Error("Unexpected end of file");
			return false;
		}
		if (token == ";") {
			return true;
		}
		if (token == "}") {
			src->UnreadToken(&token);
			return true;
		}
		std::unique_ptr<kuWinStr> str(new kuWinStr);
		str->text = token.c_str();
		kuGSWinVar p;
		p.var = str.get();
		p.owned = true;
		parms.Append(p);
		str.release();
	}
}

int kuGuiScript::Size() const {
	int size = 64;
	for (const kuGSWinVar& p : parms) {
		size += p.var->Size();
	}
	return size;
}

kuGuiScriptList::~kuGuiScriptList() {
	for (kuGuiScript* gs : list) {
		delete gs;
	}
}

int kuGuiScriptList::Size() const {
	int size = 32;
	for (const kuGuiScript* gs : list) {
		size += gs->Size();
	}
	return size;
}
