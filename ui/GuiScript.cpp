// Window event scripts: parsing one statement, the fix-up of its parameters, running a list and
// the ten commands.

#include "ui/GuiScript.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "kulib/File.h"
#include "kulib/LangDict.h"
#include "kulib/Parser.h"
#include "kulib/Token.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"
#include "ui/SimpleWindow.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/Winvar.h"

namespace {

// Gives the warnings a name to print; a window without a GUI yields empty text, so the format call
// never gets a null string.
const char* GuiSource(const kuWindow* win) {
	return win->gui != nullptr ? win->gui->GetSourceFile() : "";
}

// Name look-ups start at this root window, so a command can reach windows outside the one that
// runs it. Null for a window without a GUI, which the callers test.
kuWindow* Desktop(const kuWindow* win) {
	return win->gui != nullptr ? win->gui->GetDesktop() : nullptr;
}

// Null when the statement has no parameter i, and also when the fix-up put a variable of another
// type in its place, so one test in the caller covers both.
kuWinStr* ParamStr(kuList<kuGSWinVar>* src, int i) {
	return i < src->Num() ? dynamic_cast<kuWinStr*>((*src)[i].var) : nullptr;
}

// Text handed to the GUI's owner as one argument of a command: a quote, a command separator or a
// line break in it would end the argument and start commands of its own.
bool SafeCommandArgument(const char* text) {
	// strpbrk returns the first character of the set that it meets, so null means that none
	// occurs: "map one" passes, "a;b" does not. Empty text passes.
	return strpbrk(text, "\";\r\n") == nullptr;
}

// A script function name, optionally object::function: nothing the owner could read as more.
bool SafeFunctionName(const char* text) {
	// The loop below finds nothing to reject in an empty name, so it is turned away here.
	if (text[0] == '\0') {
		return false;
	}
	for (const char* p = text; *p; p++) {
		const char c = *p;
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':')) {
			return false;
		}
	}
	return true;
}

// ----- the commands -----

void Script_Set(kuWindow* window, kuList<kuGSWinVar>* src) {
	// Parse reports a wrong parameter count but still keeps the statement, so the handler checks
	// the count again before it indexes.
	if (src->Num() < 2) {
		return;
	}
	kuWinStr* dest = ParamStr(src, 0);
	// The fix-up leaves the parsed text in slot 0 when no window variable has that name, so the
	// word cmd is still readable here and selects the command form.
	if (dest != nullptr && dest->text.Icmp("cmd") == 0) {
		const kuWinVar* first = (*src)[1].var;
		// A single value is the whole command text and is added as it stands, separators included.
		// With more values the first is the command and each later one a quoted argument: the
		// values play and "a b" become play "a b".
		if (src->Num() == 2) {
			window->AddCommand(first->c_str());
			return;
		}
		kuStr text = first->c_str();
		for (int i = 2; i < src->Num(); i++) {
			const char* parm = (*src)[i].var->c_str();
			// One bad argument drops the whole command, so that nothing runs with an argument
			// missing or cut short.
			if (!SafeCommandArgument(parm)) {
				common->Warning("set cmd in window %s in gui %s: dropped, a parameter holds a quote, ';' or line break",
				                window->name.c_str(), GuiSource(window));
				return;
			}
			text += " \"";
			text += parm;
			text += "\"";
		}
		window->AddCommand(text.c_str());
		return;
	}
	kuWinVar* var = (*src)[0].var;
	if (var == nullptr) {
		return;
	}
	// the value's text may live in a rotating buffer that Set refills
	const kuStr value = (*src)[1].var->c_str();
	var->Set(value.c_str());
	// A destination taken over by a script gets its eval flag turned off; Script_Transition does
	// the same before it starts.
	var->SetEval(false);
}

void Script_SetFocus(kuWindow* window, kuList<kuGSWinVar>* src) {
	const kuWinStr* parm = ParamStr(src, 0);
	kuWindow* desktop = Desktop(window);
	if (parm == nullptr || desktop == nullptr) {
		return;
	}
	// An entry holds either a full window or a simple one (win or simp), and only a full window
	// can be given the focus.
	const drawWin_t* found = desktop->FindChildByName(parm->c_str());
	if (found != nullptr && found->win != nullptr) {
		window->SetFocus(found->win);
	}
}

// The text goes to the end of the command buffer and is not run inside the handler, so the
// remaining statements of the list still run against a living window.
void Script_EndGame(kuWindow*, kuList<kuGSWinVar>*) {
	if (cmdSystem != nullptr) {
		cmdSystem->BufferCommandText(EXEC_APPEND, "disconnect\n");
	}
}

// With one parameter it is the time for the running window itself; with two, the first names a
// window and the second is the time: "resetTime 500" against "resetTime Menu 500". When the name
// is not found, the running window stays the target.
void Script_ResetTime(kuWindow* window, kuList<kuGSWinVar>* src) {
	const kuWinStr* parm = ParamStr(src, 0);
	if (parm == nullptr) {
		return;
	}
	kuWindow* target = window;
	const kuWinStr* timeParm = parm;
	if (src->Num() > 1) {
		timeParm = ParamStr(src, 1);
		kuWindow* desktop = Desktop(window);
		const drawWin_t* found = desktop != nullptr ? desktop->FindChildByName(parm->c_str()) : nullptr;
		if (found != nullptr && found->win != nullptr) {
			target = found->win;
		}
	}
	// atoi gives 0 for text that doesn't start with a number, and a second parameter that is no
	// string counts as 0 as well.
	const int t = timeParm != nullptr ? atoi(timeParm->c_str()) : 0;
	target->ResetTime(t);
	// -1 names no register, so the result is ignored; Execute passes a condition's register
	// instead and uses the value it gets back.
	target->EvalRegs(-1, true);
}

// The flag lives on the desktop and is a negative one, so the cursor setting holds for the whole
// GUI and a non-zero parameter clears the flag. Text without a leading number counts as 0 and
// hides the cursor.
void Script_ShowCursor(kuWindow* window, kuList<kuGSWinVar>* src) {
	const kuWinStr* parm = ParamStr(src, 0);
	kuWindow* desktop = Desktop(window);
	if (parm == nullptr || desktop == nullptr) {
		return;
	}
	if (atoi(parm->c_str()) != 0) {
		desktop->ClearFlag(WINFLAG_NOCURSOR);
	} else {
		desktop->SetFlag(WINFLAG_NOCURSOR);
	}
}

void Script_ResetCinematics(kuWindow* window, kuList<kuGSWinVar>*) {
	window->ResetCinematics();
}

void Script_Transition(kuWindow* window, kuList<kuGSWinVar>* src) {
	// Silent, because FixupParms has already warned about the short statement when the GUI was
	// loaded.
	if (src->Num() < 4) {
		return;
	}
	kuWinVar* dest = (*src)[0].var;
	// The casts are chained so that at most one of the three pointers is set. They serve only to
	// check the type: AddTransition gets the plain dest.
	kuWinVec4* vec4 = dynamic_cast<kuWinVec4*>(dest);
	kuWinRectangle* rect = vec4 == nullptr ? dynamic_cast<kuWinRectangle*>(dest) : nullptr;
	kuWinFloat* val = vec4 == nullptr && rect == nullptr ? dynamic_cast<kuWinFloat*>(dest) : nullptr;
	// Both ends are vectors whatever the destination's type, even for a float, because
	// FixupTransitionValue replaces the parsed text with a vector owned by the statement.
	const kuWinVec4* from = dynamic_cast<const kuWinVec4*>((*src)[1].var);
	const kuWinVec4* to = dynamic_cast<const kuWinVec4*>((*src)[2].var);
	const kuWinStr* timeStr = ParamStr(src, 3);
	// A destination that the fix-up could not find is still the parsed string, so all three casts
	// fail and the warning comes again each time the event fires.
	if ((vec4 == nullptr && rect == nullptr && val == nullptr) || from == nullptr || to == nullptr ||
	    timeStr == nullptr) {
		common->Warning("Bad transition in gui %s in window %s", GuiSource(window), window->name.c_str());
		return;
	}
	const int time = atoi(timeStr->c_str());
	float accel = 0, decel = 0;
	if (src->Num() > 4) {
		// ParamStr gives null past the end, so a statement with five parameters has its
		// acceleration and a deceleration of 0.
		const kuWinStr* a = ParamStr(src, 4);
		const kuWinStr* d = ParamStr(src, 5);
		accel = a != nullptr ? (float)atof(a->c_str()) : 0.0f;
		decel = d != nullptr ? (float)atof(d->c_str()) : 0.0f;
	}
	dest->SetEval(false);
	window->AddTransition(dest, from->value, to->value, time, accel, decel);
	window->StartTransition();
}

void Script_LocalSound(kuWindow*, kuList<kuGSWinVar>* src) {
	const kuWinStr* parm = ParamStr(src, 0);
	kuSoundWorld* world = common != nullptr ? common->SW() : nullptr;
	if (parm != nullptr && world != nullptr) {
		world->PlayShaderDirectly(parm->c_str(), -1);
	}
}

// Nothing runs here: the call is appended to the window's cmd text. The leading separator keeps it
// apart from what is already there, so two statements in one event give " ; runScript a ;
// runScript b". The name check keeps a parameter from adding separators of its own.
void Script_RunScript(kuWindow* window, kuList<kuGSWinVar>* src) {
	const kuWinStr* parm = ParamStr(src, 0);
	if (parm == nullptr) {
		return;
	}
	if (!SafeFunctionName(parm->c_str())) {
		common->Warning("runScript in window %s in gui %s: '%s' is not a function name", window->name.c_str(),
		                GuiSource(window), parm->c_str());
		return;
	}
	window->cmd += " ; runScript ";
	window->cmd += parm->c_str();
}

void Script_EvalRegs(kuWindow* window, kuList<kuGSWinVar>*) {
	window->EvalRegs(-1, true);
}

// ----- fix-up helpers -----

void ReplaceParam(kuGSWinVar& p, kuWinVar* var, bool owned) {
	// Deleting the old variable also frees its text, so callers copy that text into a kuStr before
	// they come here. A variable that belongs to a window is put in with owned false and is never
	// deleted by the statement.
	if (p.owned) {
		delete p.var;
	}
	p.var = var;
	p.owned = owned;
}

// A start or end value of a transition as a vector of its own.
void FixupTransitionValue(kuWindow* win, kuGSWinVar& p, const drawWin_t* destOwner) {
	std::unique_ptr<kuWinVec4> vec(new kuWinVec4);
	const kuStr text = p.var->c_str();
	bool done = false;
	// A leading "$" names another variable whose value is taken over. This happens once, during
	// the fix-up: later changes of that variable don't reach the transition.
	if (text[0] == '$') {
		drawWin_t* srcOwner = nullptr;
		kuWinVar* found = win->GetWinVarByName(text.c_str() + 1, true, &srcOwner);
		if (found != nullptr) {
			const kuWinRectangle* r = dynamic_cast<const kuWinRectangle*>(found);
			kuWindow* srcParent = nullptr;
			bool ownRect = false;
			if (r != nullptr && srcOwner != nullptr) {
				if (srcOwner->win != nullptr) {
					// Compared by address: only the window's own rect is a position relative to
					// its parent and needs converting. Another rectangle variable of the same
					// window is copied as plain numbers.
					ownRect = r == &srcOwner->win->rect;
					srcParent = srcOwner->win->parent;
				} else if (srcOwner->simp != nullptr) {
					ownRect = r == &srcOwner->simp->rect;
					srcParent = srcOwner->simp->parent;
				}
			}
			kuWindow* destParent = nullptr;
			if (destOwner != nullptr) {
				destParent = destOwner->win != nullptr    ? destOwner->win->parent
				             : destOwner->simp != nullptr ? destOwner->simp->parent
				                                          : nullptr;
			}
			if (ownRect && srcParent != nullptr && destParent != nullptr) {
				// The source rectangle goes through screen space into the space of the
				// destination's parent. With the source parent at 100,50 on screen and the
				// destination parent at 60,50, a rectangle at 10,10 becomes 110,60 and then 50,10,
				// so the animated window lands exactly on the source.
				kuRectangle rc = r->value;
				srcParent->ClientToScreen(&rc);
				destParent->ScreenToClient(&rc);
				vec->value = rc.ToVec4();
			} else {
				// Copied first, since the text may live in a shared buffer that Set refills.
				const kuStr value = found->c_str();
				vec->Set(value.c_str());
			}
			done = true;
		}
	}
	if (!done) {
		vec->Set(text.c_str());
	}
	// release() hands the vector over; until then the unique_ptr would delete it on an early exit.
	ReplaceParam(p, vec.release(), true);
}

}  // namespace

// Parse searches the rows in order and ignores case. The row count must match scriptCommandCount:
// a row too many doesn't compile, while one too few leaves a last row with a null name that Parse
// would compare against. FixupParms picks its special cases by handler address, so Script_Set,
// Script_Transition and Script_LocalSound must stay distinct functions.
const guiCommandDef_t kuGuiScript::commandList[scriptCommandCount] = {
    {"set", Script_Set, 2, 999},
    {"setFocus", Script_SetFocus, 1, 1},
    {"endGame", Script_EndGame, 0, 0},
    {"resetTime", Script_ResetTime, 0, 2},
    {"showCursor", Script_ShowCursor, 1, 1},
    {"resetCinematics", Script_ResetCinematics, 0, 2},
    {"transition", Script_Transition, 4, 6},
    {"localSound", Script_LocalSound, 1, 1},
    {"runScript", Script_RunScript, 1, 1},
    {"evalRegs", Script_EvalRegs, 0, 0},
};

// ----- statements -----

kuGuiScript::~kuGuiScript() {
	delete thenList;
	delete elseList;
	// Parameters that aren't owned point at variables of windows, which outlive or delete them on
	// their own.
	for (kuGSWinVar& p : params) {
		if (p.owned) {
			delete p.var;
		}
	}
}

bool kuGuiScript::Parse(kuTokenParser* src) {
	kuToken token;
	if (!src->ReadToken(&token)) {
		src->Error("Unexpected end of file");
		return false;
	}
	const guiCommandDef_t* def = nullptr;
	for (const guiCommandDef_t& c : commandList) {
		if (token.Icmp(c.name) == 0) {
			def = &c;
			break;
		}
	}
	if (def == nullptr) {
		// The handler stays null for an unknown command, but its parameters are still read up to
		// the terminator so that the parser stays in step. Execute skips a null handler.
		src->Error("Uknown script call %s", token.c_str());
	}
	handler = def != nullptr ? def->handler : nullptr;
	while (true) {
		if (!src->ReadToken(&token)) {
			src->Error("Unexpected end of file");
			return false;
		}
		if (token == ";") {
			break;
		}
		// Put back because the caller that reads the block needs the brace to see its end.
		if (token == "}") {
			src->UnreadToken(&token);
			break;
		}
		// The unique_ptr keeps the string until Append has stored the pointer; kuGSWinVar has no
		// destructor and would not free it.
		std::unique_ptr<kuWinStr> str(new kuWinStr);
		str->text = token.c_str();
		kuGSWinVar p;
		p.var = str.get();
		p.owned = true;
		params.Append(p);
		str.release();
	}
	if (def != nullptr && (params.Num() < def->minParams || params.Num() > def->maxParams)) {
		src->Error("incorrect number of parameters for script %s", def->name);
	}
	return true;
}

// Every parameter starts as an owned string. Here names become pointers to live variables, which
// the handlers read at the time the event fires, and sounds and materials named in the script are
// looked up while the GUI loads. Running it twice would treat variables already resolved as text,
// hence once per statement.
void kuGuiScript::FixupParms(kuWindow* win) {
	if (handler == Script_Set) {
		if (params.Num() == 0) {
			return;
		}
		bool background = false, command = false;
		const kuStr destName = params[0].var->c_str();
		// The window keeps ownership of the variable found. If there is none, the parsed text
		// stays, which is how Script_Set recognises cmd.
		if (kuWinVar* dest = win->GetWinVarByName(destName.c_str(), true)) {
			ReplaceParam(params[0], dest, false);
			background = dynamic_cast<kuWinBackground*>(dest) != nullptr;
		} else {
			command = destName.Icmp("cmd") == 0;
		}
		for (int i = 1; i < params.Num(); i++) {
			const kuStr text = params[i].var->c_str();
			if (kuStr::Icmpn(text.c_str(), "gui::", 5) == 0) {
				std::unique_ptr<kuWinStr> str(new kuWinStr);
				str->Init(text.c_str(), win);
				ReplaceParam(params[i], str.get(), true);
				str.release();
			} else if (text[0] == '$') {
				// A value is looked up from the desktop, whereas the destination above is looked
				// up from the script's own window. An unknown name stays as literal text.
				kuWindow* desktop = Desktop(win);
				kuWinVar* var = desktop != nullptr ? desktop->GetWinVarByName(text.c_str() + 1, true) : nullptr;
				if (var != nullptr) {
					ReplaceParam(params[i], var, false);
				}
			} else if (kuStr::Cmpn(text.c_str(), "#str_", 5) == 0) {
				// Translated once, here; the statement keeps this text each time it runs.
				params[i].var->Set(kuLocalization::GetString(text.c_str()));
			} else if (background) {
				// The value assigned to a background is a material name, so the material is found
				// now and sorted with the GUI; the parameter itself remains text.
				if (declManager != nullptr) {
					if (const kuMaterial* mat = declManager->FindMaterial(text.c_str())) {
						mat->SetSort(SORT_GUI);
					}
				}
			} else if (command && declManager != nullptr) {
				// sounds the command will play load with the GUI
				kuParser parser(LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS | LEXER_ALLOWBACKSLASHCONCAT |
				                LEXER_NOFATALERRORS);
				parser.LoadMemory(text.c_str(), text.Length(), "command");
				kuToken token, next;
				// Scans the whole command text, so "play a ; play b" loads both sounds. The word
				// after play is consumed as the name.
				while (parser.ReadToken(&token)) {
					if (token.Icmp("play") == 0 && parser.ReadToken(&next) && next.Length() > 0) {
						declManager->FindSound(next.c_str());
					}
				}
			}
		}
		return;
	}
	if (handler == Script_Transition) {
		if (params.Num() < 4) {
			common->Warning("Window %s in gui %s has a bad transition definition", win->name.c_str(), GuiSource(win));
			return;
		}
		const kuStr destName = params[0].var->c_str();
		drawWin_t* destOwner = nullptr;
		if (kuWinVar* dest = win->GetWinVarByName(destName.c_str(), true, &destOwner)) {
			ReplaceParam(params[0], dest, false);
		} else {
			common->Warning("Window %s in gui %s: a transition does not have a valid destination var %s",
			                win->name.c_str(), GuiSource(win), destName.c_str());
		}
		// the look-ups below may refill the drawing-list scratch entry
		drawWin_t owner;
		// From here on destOwner serves only as a null test; what it pointed at is read from this
		// copy.
		if (destOwner != nullptr) {
			owner = *destOwner;
		}
		// Only the start and end values. Time, acceleration and deceleration stay strings, as
		// Script_Transition reads them through ParamStr.
		for (int i = 1; i < 3; i++) {
			FixupTransitionValue(win, params[i], destOwner != nullptr ? &owner : nullptr);
		}
		return;
	}
	if (handler == Script_LocalSound) {
		if (params.Num() > 0 && declManager != nullptr) {
			declManager->FindSound(params[0].var->c_str());
		}
		return;
	}
	// The remaining commands let each variable interpret its own text. The copy is needed because
	// Init would otherwise be given the buffer it is about to change.
	for (kuGSWinVar& p : params) {
		const kuStr text = p.var->c_str();
		p.var->Init(text.c_str(), win);
	}
}

int kuGuiScript::Size() const {
	int size = 64;
	for (const kuGSWinVar& p : params) {
		size += p.var->Size();
	}
	return size;
}

// The record has no counts or tags: then-list, else-list, condition, owned parameters, in that
// order. ReadFromSaveGame must mirror it and needs a statement built from the same script and
// already fixed up, since the lists and the owned flags decide what is read.
void kuGuiScript::WriteToSaveGame(kuFile* f) const {
	if (thenList != nullptr) {
		thenList->WriteToSaveGame(f);
	}
	if (elseList != nullptr) {
		elseList->WriteToSaveGame(f);
	}
	f->Write(&condition, sizeof(condition));
	for (const kuGSWinVar& p : params) {
		if (p.owned) {
			p.var->WriteToSaveGame(f);
		}
	}
}

bool kuGuiScript::ReadFromSaveGame(kuFile* f) {
	if (thenList != nullptr && !thenList->ReadFromSaveGame(f)) {
		return false;
	}
	if (elseList != nullptr && !elseList->ReadFromSaveGame(f)) {
		return false;
	}
	int c = 0;
	if (f->Read(&c, sizeof(c)) != sizeof(c)) {
		return false;
	}
	// a register outside the window's would be read when the statement runs
	condition = c >= -1 && c < kuWindow::MAX_EXPRESSION_REGISTERS ? c : -1;
	// Variables that aren't owned belong to windows and have no bytes in this record.
	for (kuGSWinVar& p : params) {
		if (p.owned && !p.var->ReadFromSaveGame(f)) {
			return false;
		}
	}
	return true;
}

// ----- lists -----

kuGuiScriptList::~kuGuiScriptList() {
	for (kuGuiScript* gs : list) {
		delete gs;
	}
}

void kuGuiScriptList::Execute(kuWindow* win) {
	// The count is taken once, so statements appended while the list runs wait for the next event.
	const int n = list.Num();
	for (int i = 0; i < n; i++) {
		kuGuiScript* gs = list[i];
		// The register is evaluated afresh for each run. Non-zero picks the then-list, zero the
		// else-list, and NaN counts as false, although it compares unequal to 0.
		if (gs->condition >= 0 && win->expressionOps.Num() > 0) {
			const float f = win->EvalRegs(gs->condition, true);
			win->RunScriptList(f != 0.0f && !std::isnan(f) ? gs->thenList : gs->elseList);
		}
		if (gs->handler != nullptr) {
			gs->handler(win, &gs->params);
		}
	}
}

void kuGuiScriptList::FixupParms(kuWindow* win) {
	for (kuGuiScript* gs : list) {
		gs->FixupParms(win);
		if (gs->thenList != nullptr) {
			gs->thenList->FixupParms(win);
		}
		if (gs->elseList != nullptr) {
			gs->elseList->FixupParms(win);
		}
	}
}

int kuGuiScriptList::Size() const {
	int size = 32;
	for (const kuGuiScript* gs : list) {
		size += gs->Size();
	}
	return size;
}

void kuGuiScriptList::WriteToSaveGame(kuFile* f) const {
	for (const kuGuiScript* gs : list) {
		gs->WriteToSaveGame(f);
	}
}

// Stops at the first short read; statements before it keep the values they have already taken in.
bool kuGuiScriptList::ReadFromSaveGame(kuFile* f) {
	for (kuGuiScript* gs : list) {
		if (!gs->ReadFromSaveGame(f)) {
			return false;
		}
	}
	return true;
}
