// Window construction, reset and description parsing; expression compilation and evaluation.

#include "ui/Window.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclTable.h"
#include "kulib/CVar.h"
#include "kulib/Token.h"
#include "kulib/containers/Sort.h"
#include "renderer/Font.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "ui/BindWindow.h"
#include "ui/ChoiceWindow.h"
#include "ui/EditWindow.h"
#include "ui/GameBearShootWindow.h"
#include "ui/GameBustOutWindow.h"
#include "ui/GameSSDWindow.h"
#include "ui/GuiScript.h"
#include "ui/ListWindow.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleWindow.h"
#include "ui/SliderWindow.h"
#include "ui/TimeLineEvent.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/WindowShared.h"

// levels 0 to 2: as a boolean it could never select the level-2 report
kuCVar gui_debug("gui_debug", "0", CVAR_INTEGER | CVAR_GUI | CVAR_STATIC, "");
kuCVar gui_edit("gui_edit", "0", CVAR_BOOL | CVAR_GUI | CVAR_STATIC, "");
kuCVar hud_titlesafe("hud_titlesafe", "0.0", CVAR_FLOAT | CVAR_GUI | CVAR_STATIC,
                     "fraction of the screen to leave around hud for titlesafe area");

// Marks the registers that hold op results, for the window being parsed. It is shared by all
// windows, which is why ParseChild saves it around a nested parse.
bool kuWindow::registerIsTemporary[MAX_EXPRESSION_REGISTERS];
// Result slot for a FindChildByName that matches the window itself; the next such match overwrites
// it.
drawWin_t kuWindow::dw;
// The window whose results regs holds. EvalRegs trusts regs for this window alone.
kuWindow* kuWindow::lastEval = nullptr;
float kuWindow::regs[MAX_EXPRESSION_REGISTERS];

// The position is the script slot: ParseScriptEntry stores the script for name i in scripts[i], so
// the order must agree with the script constants such as ON_ACTION.
const char* kuWindow::ScriptNames[SCRIPT_COUNT] = {"onMouseEnter",    "onMouseExit", "onAction",      "onActivate",
                                                   "onDeactivate",    "onESC",       "onEvent",       "onTrigger",
                                                   "onActionRelease", "onEnter",     "onEnterRelease"};

// Properties whose value may be a full expression, with the register type that receives it.
// ParseRegEntry reads a single token for a known variable that is not listed here.
const kuWindow::regEntry_t kuWindow::RegisterVars[NumRegisterVars] = {
    {"forecolor", kuRegister::VEC4},       {"hovercolor", kuRegister::VEC4},   {"backcolor", kuRegister::VEC4},
    {"bordercolor", kuRegister::VEC4},     {"rect", kuRegister::RECTANGLE},    {"matcolor", kuRegister::VEC4},
    {"scale", kuRegister::VEC2},           {"translate", kuRegister::VEC2},    {"rotate", kuRegister::FLOAT},
    {"textscale", kuRegister::FLOAT},      {"visible", kuRegister::BOOL},      {"noevents", kuRegister::BOOL},
    {"text", kuRegister::STRING},          {"background", kuRegister::STRING}, {"runscript", kuRegister::STRING},
    {"varbackground", kuRegister::STRING}, {"cvar", kuRegister::STRING},       {"choices", kuRegister::STRING},
    {"choiceVar", kuRegister::STRING},     {"bind", kuRegister::STRING},       {"modelRotate", kuRegister::VEC4},
    {"modelOrigin", kuRegister::VEC4},     {"lightOrigin", kuRegister::VEC4},  {"lightColor", kuRegister::VEC4},
    {"viewOffset", kuRegister::VEC4},      {"hideCursor", kuRegister::BOOL}};

namespace {

// Windows, scripts and expressions nest by recursion; text from map authors may nest without
// end, so deeper nesting is reported and not followed.
const int MAX_PARSE_DEPTH = 1000;
// One count for windows, scripts and expressions together, since each can nest in the others.
int parseDepth = 0;

// Counts one level for as long as it lives. The error is raised on the step from 1000 to 1001, not
// again at each deeper level. The destructor counts down even when the level was refused, so early
// returns keep the count balanced.
class kuParseDepth {
public:
	explicit kuParseDepth(kuTokenParser* src) {
		if (++parseDepth == MAX_PARSE_DEPTH + 1) {
			src->Error("GUI description nested more than %i deep", MAX_PARSE_DEPTH);
		}
	}
	~kuParseDepth() { parseDepth--; }
	bool TooDeep() const { return parseDepth > MAX_PARSE_DEPTH; }
};

const char* GuiSource(const kuUserInterfaceLocal* gui) {
	return gui != nullptr ? gui->GetSourceFile() : "";
}

}  // namespace

// ----- construction and reset -----

namedEvent_t::~namedEvent_t() {
	delete event;
}

kuWindow::kuWindow(kuUserInterfaceLocal* _gui) : gui(_gui) {
	definedVars.SetGranularity(16);
	updateVars.SetGranularity(16);
	children.SetGranularity(16);
	drawList.SetGranularity(16);
	timeLineEvents.SetGranularity(16);
	transitions.SetGranularity(16);
	expressionOps.SetGranularity(16);
	expressionRegisters.SetGranularity(16);
	namedEvents.SetGranularity(16);
	CommonInit();
}

kuWindow::~kuWindow() {
	CleanUp();
	// the pointers that name this window must not outlive it (a description may parse a window
	// anew, deleting windows the desktop focused)
	for (kuWindow* p = parent; p != nullptr; p = p->parent) {
		if (p->overChild == this) {
			p->overChild = nullptr;
		}
	}
	if (gui != nullptr) {
		kuWindow* desktop = gui->GetDesktop();
		if (desktop != nullptr && desktop != this) {
			if (desktop->focusedChild == this) {
				desktop->focusedChild = nullptr;
			}
			if (desktop->captureChild == this) {
				desktop->captureChild = nullptr;
			}
		}
		if (gui->GetBindHandler() == this) {
			gui->SetBindHandler(nullptr);
		}
	}
	// a window made later at this address must not read this one's values
	if (lastEval == this) {
		lastEval = nullptr;
	}
}

// Sets starting values and frees nothing. The script pointers are overwritten, so CleanUp must
// have deleted the scripts before it calls this; in the constructor there are none yet.
void kuWindow::CommonInit() {
	childIndex = 0;
	flags = 0;
	lastRunTime = 0;
	origin = kuVec2(0, 0);
	timeLineStart = -1;
	xOffset = yOffset = 0;
	forceAspectWidth = 640;
	forceAspectHeight = 480;
	matScalex = matScaley = 1;
	borderSize = 0;
	textAlignx = textAligny = 0;
	font = renderSystem != nullptr ? renderSystem->RegisterFont(DEFAULT_FONT) : nullptr;
	textShadow = 0;
	cursor = 0;
	textAlign = 0;
	noTime = false;
	visible = true;
	noEvents = false;
	rotate = 0;
	shear = kuVec2(0, 0);
	textScale = 0.35f;
	backColor = kuVec4(0, 0, 0, 0);
	foreColor = kuVec4(1, 1, 1, 1);
	hoverColor = kuVec4(1, 1, 1, 1);
	matColor = kuVec4(1, 1, 1, 1);
	borderColor = kuVec4(0, 0, 0, 0);
	background = nullptr;
	backGroundName.SetMaterialSlot(nullptr);
	backGroundName = "";
	parent = overChild = focusedChild = captureChild = nullptr;
	hover = false;
	for (kuGuiScriptList*& s : scripts) {
		s = nullptr;
	}
	hideCursor = false;
}

// Puts the look of the window back to its defaults and clears its text. Unlike CommonInit it
// leaves flags, font, scripts and the links to other windows alone.
void kuWindow::SetDefaults() {
	borderSize = 0;
	noTime = false;
	forceAspectWidth = 640;
	forceAspectHeight = 480;
	matScalex = matScaley = 1;
	visible = true;
	textAlign = 0;
	textAlignx = textAligny = 0;
	noEvents = false;
	rotate = 0;
	shear = kuVec2(0, 0);
	textScale = 0.35f;
	backColor = kuVec4(0, 0, 0, 0);
	foreColor = kuVec4(1, 1, 1, 1);
	hoverColor = kuVec4(1, 1, 1, 1);
	matColor = kuVec4(1, 1, 1, 1);
	borderColor = kuVec4(0, 0, 0, 0);
	text = "";
	background = nullptr;
	backGroundName = "";
}

// Called at the head of each parse. Colours and rectangle are not touched, so parsing again
// without rebuild keeps them, but flags start from 0 and must be set after this point.
void kuWindow::SetInitialState(const char* _name) {
	name = _name;
	noTime = false;
	visible = true;
	forceAspectWidth = 640;
	forceAspectHeight = 480;
	matScalex = matScaley = 1;
	flags = 0;
}

void kuWindow::DeleteNamedEvents() {
	for (namedEvent_t* ev : namedEvents) {
		delete ev;
	}
	namedEvents.Clear();
}

void kuWindow::DeleteTimeLineEvents() {
	for (kuTimeLineEvent* ev : timeLineEvents) {
		delete ev;
	}
	timeLineEvents.Clear();
}

// Frees the contents so the window can be parsed again. Simple windows belong to the draw list,
// full windows to children; the draw list merely refers to the latter, so they are deleted once,
// below. Registers are reset before the variables they were given are deleted. CommonInit runs
// last because it drops pointers without freeing.
void kuWindow::CleanUp() {
	for (drawWin_t& d : drawList) {
		delete d.simp;
	}
	registers.Reset();
	DeleteNamedEvents();
	drawList.Clear();
	for (kuWindow* child : children) {
		delete child;
	}
	children.Clear();
	// The update list points into the variables deleted here.
	updateVars.Clear();
	for (kuWinVar* var : definedVars) {
		delete var;
	}
	definedVars.Clear();
	DeleteTimeLineEvents();
	for (kuGuiScriptList*& s : scripts) {
		delete s;
		s = nullptr;
	}
	// names that no fix-up resolved yet are owned by their ops
	for (wexpOp_t& op : expressionOps) {
		// A value of -2 in b marks an op whose a is a name allocated by ParseTerm, not a variable.
		// FixupParms changes b when it frees the name, so it is not freed twice.
		if (op.b == -2) {
			delete[] reinterpret_cast<char*>(op.a);
		}
	}
	expressionOps.Clear();
	expressionRegisters.Clear();
	CommonInit();
}

// Hands ownership to children, from which CleanUp deletes it. The parent link and the draw list
// entry are left to the caller.
int kuWindow::AddChild(kuWindow* win) {
	win->childIndex = children.Append(win);
	return win->childIndex;
}

// ----- queries -----

drawWin_t* kuWindow::FindChildByName(const char* _name) {
	// Checks this window first, then searches depth first in draw order. A match on the window
	// itself comes back in the shared dw; a match below comes back as a pointer into a draw list,
	// which holds until that list changes.
	if (name.Icmp(_name) == 0) {
		dw.win = this;
		dw.simp = nullptr;
		return &dw;
	}
	for (drawWin_t& d : drawList) {
		if (d.win != nullptr) {
			if (d.win->name.Icmp(_name) == 0) {
				return &d;
			}
			if (drawWin_t* found = d.win->FindChildByName(_name)) {
				return found;
			}
		} else if (d.simp != nullptr && d.simp->name.Icmp(_name) == 0) {
			return &d;
		}
	}
	return nullptr;
}

// Looks at this window's own simple windows and does not descend, unlike FindChildByName.
kuSimpleWindow* kuWindow::FindSimpleWinByName(const char* _name) {
	for (drawWin_t& d : drawList) {
		if (d.simp != nullptr && d.simp->name.Icmp(_name) == 0) {
			return d.simp;
		}
	}
	return nullptr;
}

// Tells whether a kuSimpleWindow can stand in for this window: it may have no ops, centring,
// children, scripts or events. A lone constant adds a register but no op, so fixed values do not
// prevent it.
bool kuWindow::IsSimple() {
	if (expressionOps.Num() > 0 || (flags & (WINFLAG_HCENTER | WINFLAG_VCENTER)) != 0) {
		return false;
	}
	if (children.Num() > 0 || drawList.Num() > 0) {
		return false;
	}
	for (const kuGuiScriptList* s : scripts) {
		if (s != nullptr) {
			return false;
		}
	}
	return timeLineEvents.Num() == 0 && namedEvents.Num() == 0;
}

bool kuWindow::ContainsStateVars() {
	if (updateVars.Num() > 0) {
		return true;
	}
	for (kuWindow* child : children) {
		if (child->ContainsStateVars()) {
			return true;
		}
	}
	return false;
}

bool kuWindow::Interactive() {
	// One onAction script anywhere in the tree is enough. Simple windows need no check, because a
	// window with a script is not turned into one.
	if (scripts[ON_ACTION] != nullptr) {
		return true;
	}
	for (kuWindow* child : children) {
		if (child->Interactive()) {
			return true;
		}
	}
	return false;
}

int kuWindow::Allocated() {
	int size = kuGuiStrHeap(name);
	size += 32 + (int)strlen(text.RawName()) + kuGuiStrHeap(text.text);
	size += 32 + (int)strlen(backGroundName.RawName()) + kuGuiStrHeap(backGroundName.ownText);
	for (kuWinVar* var : definedVars) {
		size += var->Size();
	}
	for (const kuGuiScriptList* s : scripts) {
		if (s != nullptr) {
			size += s->Size();
		}
	}
	for (const kuTimeLineEvent* ev : timeLineEvents) {
		size += 24 + ev->event->Size();
	}
	for (const namedEvent_t* ev : namedEvents) {
		size += 48 + ev->event->Size();
	}
	for (const drawWin_t& d : drawList) {
		if (d.simp != nullptr) {
			size += d.simp->Size();
		}
	}
	return size;
}

// Adds the child windows recursively; simple windows are already counted in Allocated.
int kuWindow::Size() {
	int size = Allocated() + 1480;
	for (kuWindow* child : children) {
		size += child->Size();
	}
	return size;
}

kuWinVar* kuWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	if (owner != nullptr) {
		*owner = nullptr;
	}
	// The lookup goes from near to far: built-in properties, variables defined in this window,
	// "gui::" state values, and with fixup also "window::variable" in the whole tree.
	kuWinVar* retVar = Window_NamedVar(_name, {{"notime", &noTime},
	                                           {"background", &backGroundName},
	                                           {"backGroundName", &backGroundName},
	                                           {"visible", &visible},
	                                           {"rect", &rect},
	                                           {"backColor", &backColor},
	                                           {"matColor", &matColor},
	                                           {"foreColor", &foreColor},
	                                           {"hoverColor", &hoverColor},
	                                           {"borderColor", &borderColor},
	                                           {"textScale", &textScale},
	                                           {"rotate", &rotate},
	                                           {"noEvents", &noEvents},
	                                           {"text", &text},
	                                           {"hidecursor", &hideCursor}});
	// A variable defined in the description wins over a built-in property of the same name, as
	// this loop replaces the result found above.
	for (kuWinVar* var : definedVars) {
		if (kuStr::Icmp(_name, var->GetName()) == 0) {
			retVar = var;
			break;
		}
	}
	if (retVar != nullptr) {
		// With fixup the register of the same name is switched off, unless the name starts with
		// '$'.
		if (fixup && _name[0] != '$') {
			if (kuRegister* reg = registers.FindReg(_name)) {
				reg->active = false;
			}
		}
		if (owner != nullptr && parent != nullptr) {
			*owner = parent->FindChildByName(name.c_str());
		}
		return retVar;
	}
	const int len = (int)strlen(_name);
	// "gui::" is itself five characters, so the length test asks for at least one more. The
	// variable is made on first use, filled from the state dictionary and owned by definedVars; a
	// later lookup of the same name can then find it there.
	if (len > 5 && strstr(_name, "gui::") != nullptr) {
		std::unique_ptr<kuWinStr> var(new kuWinStr);
		var->Init(_name, this);
		if (var->GetDict() != nullptr) {
			var->text = var->GetDict()->GetString(var->GetName());
		}
		definedVars.Append(var.get());
		return var.release();
	}
	if (!fixup) {
		return nullptr;
	}
	// "title::rect" splits into the window "title" and its variable "rect". A name that starts
	// with "::" has no window part and is refused.
	const char* sep = strstr(_name, "::");
	if (sep == nullptr || sep == _name) {
		return nullptr;
	}
	const kuStr winName(kuStr(_name).Left((int)(sep - _name)));
	const char* varName = sep + 2;
	kuWindow* desktop = gui != nullptr ? gui->GetDesktop() : nullptr;
	if (desktop == nullptr) {
		return nullptr;
	}
	drawWin_t* found = desktop->FindChildByName(winName.c_str());
	if (found == nullptr) {
		return nullptr;
	}
	if (found->win != nullptr) {
		// Fixup is off for the second lookup: the search does not start again from the desktop,
		// and the other window's register stays active.
		return found->win->GetWinVarByName(varName, false, owner);
	}
	if (owner != nullptr) {
		*owner = found;
	}
	return found->simp->GetWinVarByName(varName);
}

// ----- parsing -----

// The marks are saved per nested parse, not per window: a window parsed into itself again
// while it parses would overwrite its own saved copy.
void kuWindow::ParseChild(kuWindow* child, kuTokenParser* src, bool rebuild) {
	// The nested parse numbers its own registers from 0 in the same shared marks. Without the
	// copy, ExpressionConstant could later take one of the outer window's temporaries for a
	// constant and share a register that an op overwrites.
	std::unique_ptr<bool[]> saved(new bool[MAX_EXPRESSION_REGISTERS]);
	SaveExpressionParseState(saved.get());
	child->Parse(src, rebuild);
	RestoreExpressionParseState(saved.get());
}

void kuWindow::ParseFullChild(kuTokenParser* src, bool rebuild) {
	kuToken token;
	// The position shows whether a token was really taken; putting one back when none was read
	// would move the parser to an earlier token.
	const int before = src->Position();
	src->ExpectTokenType(TOKEN_NAME, 0, &token);
	if (src->Position() > before) {
		// read again by the child's own head
		src->UnreadToken(&token);
	}
	// The name decides where the text goes: this window's own name or that of a full window below
	// it parses that window again in place. Any other name, a simple window's included, makes a
	// new window.
	if (name.Icmp(token.c_str()) == 0) {
		ParseChild(this, src, rebuild);
		return;
	}
	drawWin_t* existing = FindChildByName(token.c_str());
	if (existing != nullptr && existing->win != nullptr) {
		ParseChild(existing->win, src, rebuild);
		return;
	}
	std::unique_ptr<kuWindow> win(new kuWindow(gui));
	ParseChild(win.get(), src, rebuild);
	// Set after the parse, because with rebuild the CleanUp inside Parse resets parent to null.
	win->parent = this;
	drawWin_t d;
	// The simple window is built from the parsed one, which the holder deletes on return. The draw
	// list then owns the simple window, and it has no entry in children.
	if (win->IsSimple()) {
		std::unique_ptr<kuSimpleWindow> simp(new kuSimpleWindow(win.get()));
		d.simp = simp.get();
		drawList.Append(d);
		simp.release();
		return;
	}
	AddChild(win.get());
	kuWindow* child = win.release();
	// The child got this flag during its own parse, when SetupFromState saw an onAction script.
	if (child->flags & WINFLAG_CAN_FOCUS) {
		SetFocus(child);
	}
	d.win = child;
	drawList.Append(d);
}

// Reads a name, "{", entries and "}", starting after the keyword. The closing steps run even when
// an entry failed and broke the loop, but the returns on a missing event name or time skip them.
bool kuWindow::Parse(kuTokenParser* src, bool rebuild) {
	const kuParseDepth depth(src);
	if (depth.TooDeep()) {
		return false;
	}
	kuToken token;
	if (rebuild) {
		CleanUp();
	}
	// Done without rebuild too, since reading the same text again would otherwise add its events a
	// second time.
	DeleteTimeLineEvents();
	transitions.Clear();
	DeleteNamedEvents();

	src->ExpectTokenType(TOKEN_NAME, 0, &token);
	SetInitialState(token.c_str());
	src->ExpectTokenString("{");
	src->ExpectAnyToken(&token);

	bool ret = true;
	while (token != "}") {
		if (token == "windowDef" || token == "animationDef") {
			if (token == "animationDef") {
				visible = false;
				rect = kuRectangle(0, 0, 0, 0);
			}
			ParseFullChild(src, rebuild);
		} else if (token == "editDef" || token == "choiceDef" || token == "sliderDef" || token == "bindDef" ||
		           token == "listDef" || token == "fieldDef" || token == "renderDef" || token == "gameSSDDef" ||
		           token == "gameBearShootDef" || token == "gameBustOutDef") {
			std::unique_ptr<kuWindow> win(Window_NewChild(token.c_str(), gui));
			ParseChild(win.get(), src, rebuild);
			AddChild(win.get());
			// As in ParseFullChild, the parent is set once the child's parse can no longer clear
			// it.
			win->parent = this;
			drawWin_t d;
			d.win = win.release();
			drawList.Append(d);
		} else if (token == "onNamedEvent") {
			if (!src->ReadToken(&token)) {
				src->Error("Expected event name");
				return false;
			}
			// Held by the local pointer until the list has it, so a script that fails to parse
			// takes the event with it.
			std::unique_ptr<namedEvent_t> ev(new namedEvent_t);
			ev->name = token.c_str();
			ev->event = new kuGuiScriptList;
			if (!ParseScript(src, *ev->event)) {
				ret = false;
				break;
			}
			namedEvents.Append(ev.get());
			ev.release();
		} else if (token == "onTime") {
			std::unique_ptr<kuTimeLineEvent> ev(new kuTimeLineEvent);
			if (!src->ReadToken(&token)) {
				src->Error("Unexpected end of file");
				return false;
			}
			// "onTime 500" gives 500; a word that is not a number gives 0.
			ev->time = atoi(token.c_str());
			if (!ParseScript(src, *ev->event, &ev->time)) {
				ret = false;
				break;
			}
			ev->pending = true;
			timeLineEvents.Append(ev.get());
			ev.release();
		} else if (token == "definefloat" || token == "float") {
			src->ReadToken(&token);
			const kuStr work = kuGuiLower(token.c_str());
			std::unique_ptr<kuWinFloat> var(new kuWinFloat);
			var->SetName(work.c_str());
			// definedVars becomes the owner, and the register gets the same pointer to write its
			// results to. Names are stored in small letters, as ParseRegEntry looks them up.
			definedVars.Append(var.get());
			registers.AddReg(work.c_str(), kuRegister::FLOAT, src, this, var.release());
		} else if (token == "definevec4") {
			src->ReadToken(&token);
			const kuStr work = kuGuiLower(token.c_str());
			std::unique_ptr<kuWinVec4> var(new kuWinVec4);
			var->SetName(work.c_str());
			// Unlike definefloat, the vector goes to the desktop's variables and registers, where
			// it is reached from there and not through this window. Without a desktop it stays
			// here.
			kuWindow* desktop = gui != nullptr && gui->GetDesktop() != nullptr ? gui->GetDesktop() : this;
			desktop->definedVars.Append(var.get());
			desktop->registers.AddReg(work.c_str(), kuRegister::VEC4, src, desktop, var.release());
		} else if (!ParseScriptEntry(token.c_str(), src) && !ParseInternalVar(token.c_str(), src)) {
			ParseRegEntry(token.c_str(), src);
		}
		if (!src->ReadToken(&token)) {
			src->Error("Unexpected end of file");
			ret = false;
			break;
		}
	}
	if (ret) {
		// Computes the expressions once and writes the results to their variables, so that
		// SetupFromState works with real values. Force is needed because regs may still count as
		// current for this window.
		EvalRegs(-1, true);
	}
	SetupFromState();
	PostParse();
	return ret;
}

bool kuWindow::ParseScriptEntry(const char* _name, kuTokenParser* src) {
	for (int i = 0; i < SCRIPT_COUNT; i++) {
		if (kuStr::Icmp(_name, ScriptNames[i]) == 0) {
			// The same script given twice replaces the first one, which must be freed before the
			// slot is reused.
			delete scripts[i];
			scripts[i] = new kuGuiScriptList;
			return ParseScript(src, *scripts[i]);
		}
	}
	return false;
}

// Fills the list up to the closing brace. Conditions become registers of this window, and nested
// blocks become lists owned by their script entry. The timeline pointer that Parse passes is not
// used.
bool kuWindow::ParseScript(kuTokenParser* src, kuGuiScriptList& list, int*, bool elseBlock) {
	const kuParseDepth depth(src);
	if (depth.TooDeep()) {
		return false;
	}
	bool ifElseBlock = false;
	kuToken token;
	if (elseBlock) {
		src->ReadToken(&token);
		// After "else" a following "if" needs no brace. The token is put back in both cases: the
		// loop below reads the "if" itself, and otherwise the brace check needs to see the "{".
		if (token.Icmp("if") == 0) {
			ifElseBlock = true;
		}
		src->UnreadToken(&token);
		if (!ifElseBlock && !src->ExpectTokenString("{")) {
			return false;
		}
	} else if (!src->ExpectTokenString("{")) {
		return false;
	}
	while (true) {
		if (!src->ReadToken(&token)) {
			src->Error("Unexpected end of file");
			return false;
		}
		if (token == "}") {
			return true;
		}
		if (token == "{") {
			src->Error("Unexpected {");
			return false;
		}
		std::unique_ptr<kuGuiScript> gs(new kuGuiScript);
		if (token.Icmp("if") == 0) {
			gs->condition = ParseExpression(src);
			gs->thenList = new kuGuiScriptList;
			ParseScript(src, *gs->thenList);
			// Looks one token ahead for "else"; anything else belongs to the next statement and
			// goes back.
			if (src->ReadToken(&token)) {
				if (token == "else") {
					gs->elseList = new kuGuiScriptList;
					ParseScript(src, *gs->elseList, nullptr, true);
				} else {
					src->UnreadToken(&token);
				}
			}
			list.Append(gs.get());
			gs.release();
			// An "else if" is a block of a single statement with no closing brace of its own, so
			// it ends here. What follows it belongs to the outer list.
			if (ifElseBlock) {
				return true;
			}
			continue;
		}
		src->UnreadToken(&token);
		const bool parsed = gs->Parse(src);
		// Appended even when parsing failed, so the list owns the entry and frees it with the
		// rest.
		list.Append(gs.get());
		gs.release();
		if (!parsed) {
			return false;
		}
	}
}

// Handles the words that are plain members and not window variables; scripts and expressions do
// not see them. False means the word is unknown here and Parse should try it as a register or
// variable.
bool kuWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	struct flagWord_t {
		const char* name;
		uint32_t flag;
	} const flagWords[] = {{"showtime", WINFLAG_SHOWTIME},
	                       {"showcoords", WINFLAG_SHOWCOORDS},
	                       {"nowrap", WINFLAG_NOWRAP},
	                       {"wantenter", WINFLAG_WANTENTER},
	                       {"naturalmatscale", WINFLAG_NATURALMATSCALE},
	                       {"noclip", WINFLAG_NOCLIP},
	                       {"nocursor", WINFLAG_NOCURSOR},
	                       {"menugui", WINFLAG_MENUGUI},
	                       {"modal", WINFLAG_MODAL},
	                       {"invertrect", WINFLAG_INVERTRECT}};
	for (const flagWord_t& f : flagWords) {
		if (kuStr::Icmp(_name, f.name) == 0) {
			// A false value leaves the flag as it is: "modal 1" followed by "modal 0" still ends
			// up modal.
			if (src->ParseBool()) {
				flags |= f.flag;
			}
			return true;
		}
	}
	struct floatWord_t {
		const char* name;
		float* value;
	} const floatWords[] = {{"forceaspectwidth", &forceAspectWidth},
	                        {"forceaspectheight", &forceAspectHeight},
	                        {"matscalex", &matScalex},
	                        {"matscaley", &matScaley},
	                        {"bordersize", &borderSize},
	                        {"textalignx", &textAlignx},
	                        {"textaligny", &textAligny}};
	for (const floatWord_t& f : floatWords) {
		if (kuStr::Icmp(_name, f.name) == 0) {
			*f.value = src->ParseFloat();
			return true;
		}
	}
	if (kuStr::Icmp(_name, "shadow") == 0) {
		// Kept in eight bits, so values must lie within -128 to 127.
		textShadow = (int8_t)src->ParseInt();
		return true;
	}
	if (kuStr::Icmp(_name, "textalign") == 0) {
		textAlign = (int8_t)src->ParseInt();
		return true;
	}
	if (kuStr::Icmp(_name, "shear") == 0) {
		shear.x = src->ParseFloat();
		kuToken tok;
		src->ReadToken(&tok);
		if (tok.Icmp(",") != 0) {
			src->Error("Expected comma in shear definiation");
			return false;
		}
		shear.y = src->ParseFloat();
		return true;
	}
	if (kuStr::Icmp(_name, "name") == 0) {
		ParseString(src, name);
		return true;
	}
	if (kuStr::Icmp(_name, "play") == 0) {
		common->Warning("play encountered during gui parse..");
		kuStr dropped;
		// The argument must be read although it is dropped, or Parse would take it for the next
		// property.
		ParseString(src, dropped);
		return true;
	}
	if (kuStr::Icmp(_name, "comment") == 0) {
		ParseString(src, comment);
		return true;
	}
	if (kuStr::Icmp(_name, "font") == 0) {
		kuStr fontName;
		ParseString(src, fontName);
		if (renderSystem != nullptr) {
			font = renderSystem->RegisterFont(fontName.c_str());
		}
		return true;
	}
	return false;
}

// Three cases: a variable named in RegisterVars takes an expression, another known variable takes
// one token as text, and an unknown name becomes a new variable whose type follows its value: 5
// makes a kuWinInt, 5.5 a kuWinFloat, anything else a kuWinStr.
bool kuWindow::ParseRegEntry(const char* _name, kuTokenParser* src) {
	const kuStr work = kuGuiLower(_name);
	kuWinVar* var = GetWinVarByName(work.c_str(), false);
	if (var != nullptr) {
		for (const regEntry_t& r : RegisterVars) {
			if (work.Icmp(r.name) == 0) {
				registers.AddReg(work.c_str(), r.type, src, this, var);
				return true;
			}
		}
	}
	kuToken tok;
	if (!src->ReadToken(&tok)) {
		return true;
	}
	if (var != nullptr) {
		var->Set(tok.c_str());
		return true;
	}
	std::unique_ptr<kuWinVar> made;
	if (tok.type == TOKEN_NUMBER && (tok.subtype & NUMBER_INTEGER)) {
		kuWinInt* v = new kuWinInt;
		made.reset(v);
		v->value = atoi(tok.c_str());
	} else if (tok.type == TOKEN_NUMBER && (tok.subtype & NUMBER_FLOAT)) {
		kuWinFloat* v = new kuWinFloat;
		made.reset(v);
		v->value = (float)atof(tok.c_str());
	} else {
		kuWinStr* v = new kuWinStr;
		made.reset(v);
		v->text = tok.c_str();
	}
	made->SetName(work.c_str());
	definedVars.Append(made.get());
	made.release();
	return true;
}

void kuWindow::ParseString(kuTokenParser* src, kuStr& out) {
	kuToken tok;
	if (src->ReadToken(&tok)) {
		out = tok.c_str();
	}
}

void kuWindow::ParseVec4(kuTokenParser* src, kuVec4& out) {
	kuToken tok;
	// Writes through a pointer to x, which relies on the four components lying one after another
	// in kuVec4. Input has the form "1, 0.5, 0, 1".
	float* v = &out.x;
	for (int i = 0; i < 4; i++) {
		if (i > 0) {
			src->ExpectTokenString(",");
		}
		src->ReadToken(&tok);
		v[i] = (float)atof(tok.c_str());
	}
}

// Derives background, flags, client rectangle and cursor from the properties, so it has to run
// after they are set. It adds flags but clears none.
void kuWindow::SetupFromState() {
	background = nullptr;
	SetupBackground();
	if (borderSize != 0) {
		flags |= WINFLAG_BORDER;
	}
	if (registers.FindReg("rotate") != nullptr || registers.FindReg("shear") != nullptr) {
		flags |= WINFLAG_TRANSFORM;
	}
	CalcClientRect(0, 0);
	if (scripts[ON_ACTION] != nullptr) {
		cursor = 1;
		flags |= WINFLAG_CAN_FOCUS;
	}
}

void kuWindow::PostParse() {
	// onTime blocks may stand in any order in the description, so the list is sorted once all of
	// them are read.
	timeLineEvents.Sort(kuSort_TimeLine());
}

// Resolves the names that had no target during parsing. InitFromFile calls it on the desktop when
// the tree is complete, so a name may refer to a window defined later.
void kuWindow::FixupParms() {
	for (kuWindow* child : children) {
		child->FixupParms();
	}
	for (kuGuiScriptList* s : scripts) {
		if (s != nullptr) {
			s->FixupParms(this);
		}
	}
	for (kuTimeLineEvent* ev : timeLineEvents) {
		ev->event->FixupParms(this);
	}
	for (namedEvent_t* ev : namedEvents) {
		ev->event->FixupParms(this);
	}
	for (int i = 0; i < expressionOps.Num(); i++) {
		wexpOp_t& op = expressionOps[i];
		if (op.b == -2) {
			char* pending = reinterpret_cast<char*>(op.a);
			// The op gets the variable's address, or null if the name is still unknown, which
			// evaluates to 0. With b at -1 no component is chosen, and CleanUp no longer takes a
			// for text.
			op.a = reinterpret_cast<intptr_t>(GetWinVarByName(pending, true));
			delete[] pending;
			op.b = -1;
		}
	}
}

// ----- expressions -----

int kuWindow::ExpressionConstant(float f) {
	const int n = expressionRegisters.Num();
	// Equal constants share one register. The search starts at 1 because register 0 is the time,
	// and passes over temporaries, whose content changes when ops run.
	for (int i = 1; i < n; i++) {
		if (!registerIsTemporary[i] && expressionRegisters[i] == f) {
			return i;
		}
	}
	if (n >= MAX_EXPRESSION_REGISTERS) {
		common->Warning("expressionConstant: gui %s hit MAX_EXPRESSION_REGISTERS", GuiSource(gui));
		return 0;
	}
	// Fills slot 0, which EvaluateRegisters overwrites with the time. On an empty list the
	// constant 5 thus gets register 1, and a second 5 gets 1 again.
	if (n == 0) {
		expressionRegisters.Append(-9999999.0f);
	}
	const int index = expressionRegisters.Append(f);
	registerIsTemporary[index] = false;
	return index;
}

int kuWindow::ExpressionTemporary() {
	int n = expressionRegisters.Num();
	if (n >= MAX_EXPRESSION_REGISTERS) {
		common->Warning("expressionTemporary: gui %s hit MAX_EXPRESSION_REGISTERS", GuiSource(gui));
		return 0;
	}
	if (n == 0) {
		// register 0 is the time: an op's result there would replace it for every later term
		expressionRegisters.Append(-9999999.0f);
		registerIsTemporary[0] = false;
		n = 1;
	}
	// Op results start as 0 and are reset to it before each evaluation, so a skipped op yields 0.
	expressionRegisters.Append(0.0f);
	registerIsTemporary[n] = true;
	return n;
}

// The pointer holds until the next op is appended, as the list may move its storage. When the list
// is full, op 0 is given out again.
wexpOp_t* kuWindow::ExpressionOp() {
	if (expressionOps.Num() >= MAX_EXPRESSION_OPS) {
		common->Warning("expressionOp: gui %s hit MAX_EXPRESSION_OPS", GuiSource(gui));
		return &expressionOps[0];
	}
	expressionOps.Append(wexpOp_t());
	return &expressionOps[expressionOps.Num() - 1];
}

// Stores an op and returns the register that will hold its result. For "time * 2" in a fresh
// window a is 0 (the time), b is 1 (the constant) and c is 2; at time 1500 register 2 becomes
// 3000.
int kuWindow::EmitOp(intptr_t a, intptr_t b, wexpOpType_t opType, wexpOp_t** opp) {
	// both appends come before the op takes its operands, so a failed one leaves no half op
	const int c = ExpressionTemporary();
	wexpOp_t* op = ExpressionOp();
	if (op->b == -2) {
		// the list is full and op 0 is reused: its pending name goes
		delete[] reinterpret_cast<char*>(op->a);
	}
	op->opType = opType;
	op->a = a;
	op->b = b;
	op->c = c;
	if (opp != nullptr) {
		*opp = op;
	}
	return (int)op->c;
}

int kuWindow::ParseEmitOp(kuTokenParser* src, int a, wexpOpType_t opType, int priority, wexpOp_t** opp) {
	// The right side is parsed first, so its ops come before this one in the list and have their
	// results ready when it runs.
	const int b = ParseExpressionPriority(src, priority, nullptr, 0);
	return EmitOp(a, b, opType, opp);
}

// Returns the register of one operand. A table name is tried before a variable of the same name,
// and an unknown name is kept for the fix-up, not rejected. A variable passed in by the caller
// replaces the lookup.
int kuWindow::ParseTerm(kuTokenParser* src, kuWinVar* var, intptr_t component) {
	kuToken token;
	src->ReadToken(&token);
	if (token == "(") {
		const int a = ParseExpression(src);
		src->ExpectTokenString(")");
		return a;
	}
	if (token.Icmp("time") == 0) {
		// The time needs no op, since register 0 holds it.
		return 0;
	}
	if (token == "-") {
		src->ReadToken(&token);
		// A minus sign here is part of a number. Before a name or parenthesis it gives a warning
		// and register 0; "0 - x" expresses that case.
		if (token.type == TOKEN_NUMBER || token == ".") {
			return ExpressionConstant(-(float)token.DoubleValue());
		}
		src->Warning("Bad negative number '%s'", token.c_str());
		return 0;
	}
	if (token.type == TOKEN_NUMBER || token == ".") {
		return ExpressionConstant((float)token.DoubleValue());
	}
	if (declManager != nullptr) {
		if (const kuDecl* table = declManager->FindType(DECL_TABLE, token.c_str(), false)) {
			src->ExpectTokenString("[");
			const int b = ParseExpression(src);
			src->ExpectTokenString("]");
			// The op stores the table's index, and evaluation fetches the table by it.
			return EmitOp(table->Index(), b, WEXP_TABLE);
		}
	}
	if (var == nullptr) {
		var = GetWinVarByName(token.c_str(), true);
	}
	if (var == nullptr) {
		const int len = token.Length();
		// The copy must outlive the token, so it is put on the heap, with room for the terminator.
		// The value -2 tells the other methods that a is text.
		std::unique_ptr<char[]> pending(new char[len + 1]);
		memcpy(pending.get(), token.c_str(), (size_t)len + 1);
		const int r = EmitOp(reinterpret_cast<intptr_t>(pending.get()), -2, WEXP_VAR);
		pending.release();  // the op owns it until the fix-up
		return r;
	}
	var->Init(token.c_str(), this);
	if (dynamic_cast<kuWinVec4*>(var) != nullptr) {
		intptr_t b = component;
		if (src->ReadToken(&token)) {
			if (token == "[") {
				// b is the register that holds the subscript, not the subscript itself: for
				// "matcolor[3]" it is the register with the constant 3, so the component may also
				// be computed at run time.
				b = ParseExpression(src);
				src->ExpectTokenString("]");
			} else {
				src->UnreadToken(&token);
			}
		}
		return EmitOp(reinterpret_cast<intptr_t>(var), b, WEXP_VAR);
	}
	// The type is checked once, here. EvaluateRegisters casts a straight to the class that the op
	// type promises, so each op type must go with exactly that class.
	const intptr_t a = reinterpret_cast<intptr_t>(var);
	if (dynamic_cast<kuWinFloat*>(var) != nullptr) {
		return EmitOp(a, component, WEXP_VARF);
	}
	if (dynamic_cast<kuWinInt*>(var) != nullptr) {
		return EmitOp(a, component, WEXP_VARI);
	}
	if (dynamic_cast<kuWinBool*>(var) != nullptr) {
		return EmitOp(a, component, WEXP_VARB);
	}
	if (dynamic_cast<kuWinStr*>(var) != nullptr) {
		return EmitOp(a, component, WEXP_VARS);
	}
	src->Warning("Var expression not vec4, float or int '%s'", token.c_str());
	return 0;
}

// Level 0 is a single term, 1 holds * / %, 2 holds + -, 3 the comparisons, 4 && || and ?:. Each
// level first parses the one below and puts back an operator that is not its own. In "1 + 2 * 3"
// the constants take registers 1 to 3, the product goes to 4 and the sum, 7, to 5.
int kuWindow::ParseExpressionPriority(kuTokenParser* src, int priority, kuWinVar* var, intptr_t component) {
	const kuParseDepth depth(src);
	if (depth.TooDeep()) {
		return 0;
	}
	if (priority == 0) {
		return ParseTerm(src, var, component);
	}
	const int a = ParseExpressionPriority(src, priority - 1, var, component);
	kuToken token;
	if (!src->ReadToken(&token)) {
		return a;
	}
	struct opWord_t {
		int priority;
		const char* text;
		wexpOpType_t op;
	} const ops[] = {{1, "*", WEXP_MULTIPLY}, {1, "/", WEXP_DIVIDE}, {1, "%", WEXP_MOD}, {2, "+", WEXP_ADD},
	                 {2, "-", WEXP_SUBTRACT}, {3, ">", WEXP_GT},     {3, ">=", WEXP_GE}, {3, "<", WEXP_LT},
	                 {3, "<=", WEXP_LE},      {3, "==", WEXP_EQ},    {3, "!=", WEXP_NE}, {4, "&&", WEXP_AND},
	                 {4, "||", WEXP_OR}};
	for (const opWord_t& o : ops) {
		if (o.priority == priority && token.Cmp(o.text) == 0) {
			return ParseEmitOp(src, a, o.op, priority);
		}
	}
	if (priority == 4 && token == "?") {
		wexpOp_t* op = nullptr;
		const int c = ParseEmitOp(src, a, WEXP_COND, priority, &op);
		// Kept as an index because parsing the false branch may append ops and move the list,
		// which would leave the pointer dangling.
		const int opIndex = (int)(op - expressionOps.Ptr());
		if (src->ReadToken(&token) && token == ":") {
			const int d = ParseExpressionPriority(src, 3, nullptr, 0);
			expressionOps[opIndex].d = d;
			// ops run in list order: a false branch computed by ops emitted after the choice
			// must run before it
			const int last = expressionOps.Num() - 1;
			if (opIndex < last) {
				// The result register c moves along with the op, so the number returned to the
				// caller stays right.
				const wexpOp_t cond = expressionOps[opIndex];
				expressionOps.RemoveIndex(opIndex);
				expressionOps.Append(cond);
			}
		}
		return c;
	}
	src->UnreadToken(&token);
	return a;
}

int kuWindow::ParseExpression(kuTokenParser* src, kuWinVar* var, intptr_t component) {
	return ParseExpressionPriority(src, 4, var, component);
}

// Loads the constants, sets the time and runs the ops in list order, which works because an op
// stands after those that compute its operands.
void kuWindow::EvaluateRegisters(float* r) {
	const int n = expressionRegisters.Num();
	for (int i = 1; i < n; i++) {
		r[i] = expressionRegisters[i];
	}
	r[0] = gui != nullptr ? (float)gui->GetTime() : 0.0f;
	for (const wexpOp_t& op : expressionOps) {
		// The name is not resolved yet, so a is text and must not be used as a variable; the
		// result register keeps its 0.
		if (op.b == -2) {
			continue;
		}
		const intptr_t a = op.a, b = op.b;
		// Reads a register, with 0 for an index outside the array, so ops without a valid operand
		// still evaluate.
		auto R = [&](intptr_t i) { return i >= 0 && i < MAX_EXPRESSION_REGISTERS ? r[i] : 0.0f; };
		float v = 0;
		switch (op.opType) {
			case WEXP_ADD:
				v = R(a) + R(b);
				break;
			case WEXP_SUBTRACT:
				v = R(a) - R(b);
				break;
			case WEXP_MULTIPLY:
				v = R(a) * R(b);
				break;
			case WEXP_DIVIDE:
				// The dividend is the result, so 7 / 0 gives 7 and no infinity reaches the
				// window's properties.
				if (R(b) == 0.0f) {
					common->Warning("Divide by zero in window '%s' in %s", name.c_str(), GuiSource(gui));
					v = R(a);
				} else {
					v = R(a) / R(b);
				}
				break;
			// Works on whole numbers: 7.9 % 3 is 7 % 3 = 1. A float outside the int range or NaN
			// has no defined conversion, so such a divisor becomes 1 and such a dividend 0. A
			// divisor that truncates to 0 also becomes 1, giving 0.
			case WEXP_MOD: {
				const float fb = R(b);
				int ib = fb > -2147483520.0f && fb < 2147483520.0f ? (int)fb : 1;
				ib = ib != 0 ? ib : 1;
				const float fa = R(a);
				const int ia = fa > -2147483520.0f && fa < 2147483520.0f ? (int)fa : 0;
				v = ib == -1 ? 0.0f : (float)(ia % ib);
				break;
			}
			case WEXP_TABLE: {
				const kuDeclTable* table = static_cast<const kuDeclTable*>(
				    declManager != nullptr ? declManager->DeclByIndex(DECL_TABLE, (int)a, true) : nullptr);
				v = table != nullptr ? table->TableLookup(R(b)) : 0.0f;
				break;
			}
			case WEXP_GT:
				v = R(a) > R(b);
				break;
			case WEXP_GE:
				v = R(a) >= R(b);
				break;
			case WEXP_LT:
				v = R(a) < R(b);
				break;
			case WEXP_LE:
				v = R(a) <= R(b);
				break;
			case WEXP_EQ:
				v = R(a) == R(b);
				break;
			case WEXP_NE:
				v = R(a) != R(b);
				break;
			case WEXP_AND:
				v = R(a) != 0 && R(b) != 0;
				break;
			case WEXP_OR:
				v = R(a) != 0 || R(b) != 0;
				break;
			case WEXP_VAR: {
				const kuWinVar* var = reinterpret_cast<const kuWinVar*>(a);
				if (var == nullptr) {
					v = 0;
				} else if (b >= 0 && R(b) >= 0 && R(b) < 4) {
					// The subscript is cut to a whole number, so 2.7 picks the third component.
					// Outside 0 to 3, or without a subscript, x() supplies the value.
					const kuWinVec4* vec = dynamic_cast<const kuWinVec4*>(var);
					v = vec != nullptr ? (&vec->value.x)[(int)R(b)] : var->x();
				} else {
					v = var->x();
				}
				break;
			}
			case WEXP_VARS: {
				const kuWinVar* var = reinterpret_cast<const kuWinVar*>(a);
				// Text counts by its leading number; text without one is 0.
				v = var != nullptr ? (float)atof(var->c_str()) : 0.0f;
				break;
			}
			case WEXP_VARF: {
				const kuWinFloat* var = reinterpret_cast<const kuWinFloat*>(a);
				v = var != nullptr ? var->value : 0.0f;
				break;
			}
			case WEXP_VARI: {
				const kuWinInt* var = reinterpret_cast<const kuWinInt*>(a);
				v = var != nullptr ? (float)var->value : 0.0f;
				break;
			}
			case WEXP_VARB: {
				const kuWinBool* var = reinterpret_cast<const kuWinBool*>(a);
				v = var != nullptr && var->value ? 1.0f : 0.0f;
				break;
			}
			case WEXP_COND:
				// Both branches have been computed by earlier ops by now; this one just picks a
				// result.
				v = R(a) != 0 ? R(b) : R(op.d);
				break;
			default:
				common->FatalError("R_EvaluateExpression: bad opcode");
		}
		if (op.c >= 0 && op.c < MAX_EXPRESSION_REGISTERS) {
			r[op.c] = v;
		}
	}
}

// Returns one register, computing the lot only if regs belongs to another window or force is set.
// A test of -1 evaluates in any case and returns 0, which serves callers who want the variables
// updated.
float kuWindow::EvalRegs(int test, bool force) {
	if (!force && test >= 0 && test < MAX_EXPRESSION_REGISTERS && lastEval == this) {
		return regs[test];
	}
	lastEval = this;
	if (registers.Num() > 0 || expressionRegisters.Num() > 0) {
		registers.SetToRegs(regs);
		EvaluateRegisters(regs);
		// Copies the results from the registers to the window's variables, which is how an
		// expression changes a property.
		registers.GetFromRegs(regs);
	}
	return test >= 0 && test < MAX_EXPRESSION_REGISTERS ? regs[test] : 0.0f;
}

int kuWindow::ParseBracedExpression(kuTokenParser* src) {
	src->ExpectTokenString("{");
	const int r = ParseExpression(src);
	src->ExpectTokenString("}");
	return r;
}

void kuWindow::DisableRegister(const char* _name) {
	if (kuRegister* reg = registers.FindReg(_name)) {
		reg->active = false;
	}
}

// Finds which property a variable is by comparing addresses, first here and then down the draw
// list. The result is a fixed code, not a memory offset, and -1 means no window below owns it. The
// owner is filled in only on a match.
int kuWindow::GetWinVarOffset(kuWinVar* wv, drawWin_t* owner) {
	struct code_t {
		kuWinVar* var;
		int code;
	} const codes[] = {{&rect, 352},       {&backColor, 400},   {&matColor, 448},  {&foreColor, 496},
	                   {&hoverColor, 544}, {&borderColor, 592}, {&textScale, 640}, {&rotate, 672}};
	for (const code_t& c : codes) {
		if (c.var == wv) {
			if (owner != nullptr) {
				owner->win = this;
			}
			return c.code;
		}
	}
	for (drawWin_t& d : drawList) {
		const int code = d.win != nullptr    ? d.win->GetWinVarOffset(wv, owner)
		                 : d.simp != nullptr ? d.simp->GetWinVarOffset(wv, owner)
		                                     : -1;
		if (code != -1) {
			return code;
		}
	}
	return -1;
}

// The first matching name wins, compared without case, and null means no match. Several names may
// lead to one variable, as "background" and "backGroundName" do.
kuWinVar* Window_NamedVar(const char* name, std::initializer_list<kuNamedWinVar> vars) {
	for (const kuNamedWinVar& v : vars) {
		if (kuStr::Icmp(name, v.name) == 0) {
			return v.var;
		}
	}
	return nullptr;
}

// The bar is as thick as its image and lies along the bottom or right edge. With a client area of
// 200 by 100 and a 16 pixel image, the horizontal bar gets (0, 84, 200, 16) and the vertical one
// (184, 0, 16, 100). Without a material the thickness is 0. The thickness is returned.
float Window_InitScroller(kuWindow* owner, kuSliderWindow* scrollBar, bool horizontal) {
	const char* barImage = horizontal ? "guis/assets/scrollbarh.tga" : "guis/assets/scrollbarv.tga";
	const kuMaterial* mat = declManager != nullptr ? declManager->FindMaterial(barImage, true) : nullptr;
	if (mat != nullptr) {
		mat->SetSort(SORT_GUI);
	}
	const float w = owner->clientRect.w, h = owner->clientRect.h;
	float size;
	kuRectangle scrollRect;
	const char* scrollerName;
	if (horizontal) {
		size = mat != nullptr ? (float)mat->GetImageHeight() : 0.0f;
		scrollRect = kuRectangle(0, h - size, w, size);
		scrollerName = "_scrollerWinH";
	} else {
		size = mat != nullptr ? (float)mat->GetImageWidth() : 0.0f;
		scrollRect = kuRectangle(w - size, 0, size, h);
		scrollerName = "_scrollerWinV";
	}
	scrollBar->InitWithDefaults(scrollerName, scrollRect, owner->foreColor.value, owner->matColor.value,
	                            mat != nullptr ? mat->GetName() : barImage, "guis/assets/scrollbar_thumb.tga",
	                            !horizontal, true);
	owner->InsertChild(scrollBar, nullptr);
	scrollBar->SetBuddy(owner);
	return size;
}

// ----- child kinds -----

namespace {

// Gives each window class a plain function with one signature, since a constructor's address
// cannot be stored in the table.
template <class T>
kuWindow* NewWindow(kuUserInterfaceLocal* gui) {
	return new T(gui);
}

// Goes together with the keyword list in Parse: a keyword added there but not here would get a
// plain kuWindow, and one added here alone would not be reached from Parse.
const struct {
	const char* keyword;
	kuWindow* (*make)(kuUserInterfaceLocal* gui);
} childKinds[] = {
    {"sliderDef", NewWindow<kuSliderWindow>},
    {"listDef", NewWindow<kuListWindow>},
    {"choiceDef", NewWindow<kuChoiceWindow>},
    {"editDef", NewWindow<kuEditWindow>},
    {"bindDef", NewWindow<kuBindWindow>},
    {"fieldDef", NewWindow<kuFieldWindow>},
    {"renderDef", NewWindow<kuRenderWindow>},
    {"gameBearShootDef", NewWindow<kuGameBearShootWindow>},
    {"gameBustOutDef", NewWindow<kuGameBustOutWindow>},
    {"gameSSDDef", NewWindow<kuGameSSDWindow>},
};

}  // namespace

// Matches the keyword with case, as Parse does. The caller owns the new window.
kuWindow* Window_NewChild(const char* keyword, kuUserInterfaceLocal* gui) {
	for (const auto& kind : childKinds) {
		if (kuStr::Cmp(keyword, kind.keyword) == 0) {
			return kind.make(gui);
		}
	}
	return new kuWindow(gui);
}
