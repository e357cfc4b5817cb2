#ifndef UI_WINDOW_H
#define UI_WINDOW_H

// kuWindow: the base of every GUI window. A window reads its description from the GUI's token
// stream, owns its children, variables, event scripts and compiled expressions, and keeps a
// drawing list of full and simple child windows. Parsing keeps process-wide state: one GUI is
// parsed at a time, on the thread that loads GUIs.

#include <cstdint>
#include <cstring>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Extrapolate.h"
#include "kulib/math/Vector.h"
#include "ui/Rectangle.h"
#include "ui/RegExp.h"
#include "ui/Winvar.h"

class kuFile;
class kuDemoFile;
class kuDict;
class kuFont;
class kuMaterial;
class kuGuiScriptList;
class kuSimpleWindow;
class kuTimeLineEvent;
class kuTokenParser;
class kuUserInterfaceLocal;
struct sysEvent_t;

const uint32_t WINFLAG_BORDER = 0x00000004;
const uint32_t WINFLAG_MOVABLE = 0x00000010;
const uint32_t WINFLAG_FOCUS = 0x00000020;
const uint32_t WINFLAG_CAPTURE = 0x00000040;
const uint32_t WINFLAG_HCENTER = 0x00000080;
const uint32_t WINFLAG_VCENTER = 0x00000100;
const uint32_t WINFLAG_MODAL = 0x00000200;
const uint32_t WINFLAG_IN_TRANSITION = 0x00000400;
const uint32_t WINFLAG_CAN_FOCUS = 0x00000800;
const uint32_t WINFLAG_SELECTED = 0x00001000;
const uint32_t WINFLAG_TRANSFORM = 0x00002000;
const uint32_t WINFLAG_HOLD_CAPTURE = 0x00004000;
const uint32_t WINFLAG_NOWRAP = 0x00008000;
const uint32_t WINFLAG_NOCLIP = 0x00010000;
const uint32_t WINFLAG_INVERTRECT = 0x00020000;
const uint32_t WINFLAG_NATURALMATSCALE = 0x00040000;
const uint32_t WINFLAG_NOCURSOR = 0x00080000;
const uint32_t WINFLAG_MENUGUI = 0x00100000;
const uint32_t WINFLAG_SHOWCOORDS = 0x00400000;
const uint32_t WINFLAG_SHOWTIME = 0x00800000;
const uint32_t WINFLAG_WANTENTER = 0x01000000;
const uint32_t WINFLAG_DESKTOP = 0x10000000;

// One entry of a drawing list: exactly one of the two is set.
struct drawWin_t {
	kuWindow* win = nullptr;
	kuSimpleWindow* simp = nullptr;
};

struct namedEvent_t {
	namedEvent_t() {}
	~namedEvent_t();
	namedEvent_t(const namedEvent_t&) = delete;
	namedEvent_t& operator=(const namedEvent_t&) = delete;

	kuStr name;
	kuGuiScriptList* event = nullptr;  // owned
};

// One running transition of a window variable: an accelerating, a constant-speed and a
// decelerating phase. A rectangle is carried as (x, y, w, h), a float as the first component.
struct kuTransitionData {
	kuWinVar* var = nullptr;  // a kuWinVec4, kuWinRectangle or kuWinFloat to be written
	int targetCode = 0;       // names the variable in a save game
	int startTime = 0;
	int accelTime = 0;
	int linearTime = 0;
	int decelTime = 0;
	kuVec4 startValue = kuVec4(0, 0, 0, 0);
	kuVec4 endValue = kuVec4(0, 0, 0, 0);
	kuExtrapolate<kuVec4> extrapolation;  // the current phase
	kuStr ownerName;                      // read from a save game, until FixupTransitions names var
};

enum wexpOpType_t {
	WEXP_ADD,
	WEXP_SUBTRACT,
	WEXP_MULTIPLY,
	WEXP_DIVIDE,
	WEXP_MOD,
	WEXP_TABLE,
	WEXP_GT,
	WEXP_GE,
	WEXP_LT,
	WEXP_LE,
	WEXP_EQ,
	WEXP_NE,
	WEXP_AND,
	WEXP_OR,
	WEXP_VAR,
	WEXP_VARS,
	WEXP_VARF,
	WEXP_VARI,
	WEXP_VARB,
	WEXP_COND
};

struct wexpOp_t {
	wexpOpType_t opType = WEXP_ADD;
	intptr_t a = 0, b = 0, c = 0, d = 0;
};

class kuWindow {
public:
	static const int SCRIPT_COUNT = 11;
	static const char* ScriptNames[SCRIPT_COUNT];
	struct regEntry_t {
		const char* name;
		int type;
	};
	static const int NumRegisterVars = 26;
	static const regEntry_t RegisterVars[NumRegisterVars];
	static const int MAX_EXPRESSION_REGISTERS = 4096;
	static const int MAX_EXPRESSION_OPS = 4096;
	static bool registerIsTemporary[MAX_EXPRESSION_REGISTERS];

	enum {
		ON_MOUSEENTER,
		ON_MOUSEEXIT,
		ON_ACTION,
		ON_ACTIVATE,
		ON_DEACTIVATE,
		ON_ESC,
		ON_FRAME,
		ON_TRIGGER,
		ON_ACTIONRELEASE,
		ON_ENTER,
		ON_ENTERRELEASE
	};

	explicit kuWindow(kuUserInterfaceLocal* gui);
	virtual ~kuWindow();
	kuWindow(const kuWindow&) = delete;
	kuWindow& operator=(const kuWindow&) = delete;

	virtual int Allocated();
	virtual kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr);
	virtual bool Parse(kuTokenParser* src, bool rebuild = true);
	// Routes one event down the tree; the command text produced (never null).
	virtual const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals);
	// Draws the window and its subtree with its client origin at (x, y).
	virtual void Redraw(float x, float y, bool hud);
	// The window's own content inside the offset rectangles: the text for the base window.
	virtual void Draw(int time, float x, float y);
	virtual void DrawBackground(const kuRectangle& drawRect);
	virtual void PostParse();
	// Runs onActivate or onDeactivate over the tree; act ends in " ; " when it holds text.
	virtual void Activate(bool activate, kuStr& act);
	virtual void Trigger();
	virtual void GainFocus() {}
	virtual void LoseFocus() {}
	virtual void GainCapture() {}
	virtual void LoseCapture() { flags &= ~WINFLAG_CAPTURE; }
	virtual void Sized() {}
	virtual void Moved() {}
	virtual void MouseExit();
	virtual void MouseEnter();
	// The deepest window under the pointer that shows a cursor, else this window.
	virtual kuWindow* GetChildWithOnAction(float x, float y);
	virtual const char* RouteMouseCoords(float xd, float yd);
	virtual void SetBuddy(kuWindow* buddy) {}
	virtual void HandleBuddyUpdate(kuWindow* buddy) {}
	virtual void StateChanged(bool redraw);
	virtual bool HasAction() { return false; }
	virtual bool HasScripts() { return false; }
	virtual void ReadFromDemoFile(kuDemoFile* f, bool rebuild = true) {}
	virtual void WriteToDemoFile(kuDemoFile* f) {}
	// The window record of the subtree, raw little-endian. Reading needs a GUI parsed from the same
	// description; false, with a warning, when the record is short or does not fit the tree.
	virtual void WriteToSaveGame(kuFile* f);
	virtual bool ReadFromSaveGame(kuFile* f);
	// The base stores no key of its own and passes the call to every child.
	virtual void ArchiveToDictionary(kuDict* dict, bool useNames = true);
	virtual void InitFromDictionary(kuDict* dict, bool byName = true);
	// Runs the first event of that name here, then passes the name to every child.
	virtual void RunNamedEvent(const char* eventName);
	virtual bool ParseInternalVar(const char* name, kuTokenParser* src);

	// ----- save games and dictionaries -----
	static void WriteSaveGameString(const char* s, kuFile* f);
	// A negative length warns and reads as empty; false on a short read.
	static bool ReadSaveGameString(kuStr& s, kuFile* f);
	void WriteSaveGameTransition(kuTransitionData& t, kuFile* f);
	bool ReadSaveGameTransition(kuTransitionData& t, kuFile* f);
	// Binds transitions read from a save game to their variables again; unknown ones go.
	void FixupTransitions();
	// Rebuilds the window's settings from keys naming its properties; always true.
	bool UpdateFromDictionary(kuDict& d);

	// Resets to the constructed state, deleting children, variables, scripts and events.
	void CleanUp();
	void CommonInit();
	// The settings a dictionary rebuild starts from; scripts, children and links stay.
	void SetDefaults();
	void SetInitialState(const char* name);
	void SetupFromState();
	void FixupParms();
	int AddChild(kuWindow* win);
	void AddUpdateVar(kuWinVar* var) { updateVars.AddUnique(var); }
	drawWin_t* FindChildByName(const char* name);
	kuSimpleWindow* FindSimpleWinByName(const char* name);
	// No string of a window is reached by name: always null.
	kuStr* GetStrPtrByName(const char* name) { return nullptr; }
	bool IsSimple();
	bool ContainsStateVars();
	bool Interactive();
	int Size();
	bool ParseScriptEntry(const char* name, kuTokenParser* src);
	bool ParseScript(kuTokenParser* src, kuGuiScriptList& list, int* timeParm = nullptr, bool elseBlock = false);
	bool ParseRegEntry(const char* name, kuTokenParser* src);
	void ParseString(kuTokenParser* src, kuStr& out);
	void ParseVec4(kuTokenParser* src, kuVec4& out);
	// Gives the focus to a window that can take it; the window that had it, or null.
	kuWindow* SetFocus(kuWindow* w);
	// The first child holding the capture loses it (and is returned); w takes it.
	kuWindow* SetCapture(kuWindow* w);
	// A modal child goes last in the hit order; the drawing order stays.
	void BringToTop(kuWindow* w);
	int GetChildIndex(kuWindow* w);
	void RemoveChild(kuWindow* w);
	// Into children, and into the drawing list before the entry of before (at the end without it).
	bool InsertChild(kuWindow* w, kuWindow* before);
	// Sets a variable of a window of the tree and takes it from its register.
	void SetChildWinVarVal(const char* windowName, const char* varName, const char* value);
	// The deepest window at the point that comes below `below` in hit order.
	kuWindow* FindChildByPoint(float x, float y, kuWindow* below);

	// Expressions: each returns the register holding the value. Register 0 holds the GUI time.
	int ParseExpression(kuTokenParser* src, kuWinVar* var = nullptr, intptr_t component = 0);
	// "{" expression "}".
	int ParseBracedExpression(kuTokenParser* src);
	// The register holding the constant (shared with an equal constant); 0 when the registers are full.
	int ExpressionConstant(float f);
	// A new register for an op's result, never register 0; 0 when the registers are full.
	int ExpressionTemporary();
	// A zeroed op at the end of the list; op 0 again when the list is full.
	wexpOp_t* ExpressionOp();
	int EmitOp(intptr_t a, intptr_t b, wexpOpType_t opType, wexpOp_t** opp = nullptr);
	// Runs the ops over a copy of the registers (MAX_EXPRESSION_REGISTERS floats).
	void EvaluateRegisters(float* registers);
	// Evaluates the registers into the variables and returns register test (0 outside the
	// registers). Without force, a window asking again right after its own evaluation reads the
	// values of that evaluation.
	float EvalRegs(int test = -1, bool force = false);
	// Takes the variable of that name away from its expression.
	void DisableRegister(const char* name);
	// The code naming a built-in transition target of this window or of one in its drawing list,
	// with the window that holds it; -1 when the variable is none of them.
	int GetWinVarOffset(kuWinVar* wv, drawWin_t* owner);
	static void SaveExpressionParseState(bool* saved) {
		memcpy(saved, registerIsTemporary, sizeof(registerIsTemporary));
	}
	static void RestoreExpressionParseState(const bool* saved) {
		memcpy(registerIsTemporary, saved, sizeof(registerIsTemporary));
	}

	kuUserInterfaceLocal* GetGui() const { return gui; }
	const char* GetName() const { return name.c_str(); }
	kuWindow* GetParent() const { return parent; }
	// Entries of the drawing list; a simple window's entry gives null.
	int GetChildCount() const { return drawList.Num(); }
	kuWindow* GetChild(int index) const { return drawList[index].win; }
	// The desktop's focus and capture; null on any other window.
	kuWindow* GetFocusedChild() const { return (flags & WINFLAG_DESKTOP) ? focusedChild : nullptr; }
	kuWindow* GetCaptureChild() const { return (flags & WINFLAG_DESKTOP) ? captureChild : nullptr; }
	const char* GetComment() const { return comment.c_str(); }
	uint32_t GetFlags() const { return flags; }
	// Transitions of this window and of every window below it.
	int NumTransitions() const;

	// ----- layout and drawing -----
	void DrawBorderAndCaption(const kuRectangle& drawRect);
	// The gui_debug overlay of one window.
	void DebugDraw(int time, float x, float y);
	// The device context's transform for the rotation and shear; the parent's stays without them.
	void SetupTransforms(float x, float y);
	// drawRect, clientRect, textRect and origin from rect.
	void CalcClientRect(float xofs, float yofs);
	// Lays out the subtree at (x, y) without drawing: actualX, actualY of every full window.
	void CalcRects(float x, float y);
	// Sets rect through the variable and lays the window out again.
	void Size(float x, float y, float w, float h);
	// Takes rect from its expression and moves it; the layout waits for the next pass.
	void Move(float x, float y);
	void SetupBackground();
	void SetFont();
	float GetMaxCharHeight();
	float GetMaxCharWidth();
	// r in the window's laid-out coordinates, tested where the window was last placed.
	bool Contains(const kuRectangle& r, float x, float y);
	bool Contains(float x, float y);
	// Subtract / add the corners of this window and of all its ancestors.
	void ScreenToClient(kuRectangle* r);
	void ClientToScreen(kuRectangle* r);
	void SetFlag(unsigned int bits) { flags |= bits; }
	void ClearFlag(unsigned int bits) { flags &= ~bits; }
	void SetParent(kuWindow* w) { parent = w; }

	// ----- time line, named events, transitions, commands -----
	// One pass over the subtree at a GUI time; false when the window already ran at that time.
	bool RunTimeEvents(int time);
	// The time-line step of this window.
	void Time();
	// Restarts the time line as if t milliseconds had passed.
	void ResetTime(int t);
	// Slot n of the event scripts, when it exists; false outside the slots.
	bool RunScript(int n);
	bool RunScriptList(kuGuiScriptList* list);
	// accel and decel are fractions of time.
	void AddTransition(kuWinVar* dest, const kuVec4& from, const kuVec4& to, int time, float accel, float decel);
	void StartTransition() { flags |= WINFLAG_IN_TRANSITION; }
	// Advances every transition of the window.
	void Transition();
	void ResetCinematics();
	void UpdateWinVars();
	// Appends to cmd, " ; " between commands.
	void AddCommand(const char* text);

	// Fields are open to the GUI's own classes (the manager, simple windows, later window kinds).
	kuStr cmd;
	float actualX = 0, actualY = 0;
	int childIndex = 0;
	uint32_t flags = 0;
	int lastRunTime = 0;
	kuRectangle drawRect;
	kuRectangle clientRect;
	kuVec2 origin = kuVec2(0, 0);
	int timeLineStart = -1;
	float xOffset = 0, yOffset = 0;
	float forceAspectWidth = 640, forceAspectHeight = 480;
	float matScalex = 1, matScaley = 1;
	float borderSize = 0;
	float textAlignx = 0, textAligny = 0;
	kuStr name;
	kuStr comment;
	kuVec2 shear = kuVec2(0, 0);
	kuFont* font = nullptr;
	int8_t textShadow = 0;
	uint8_t cursor = 0;
	int8_t textAlign = 0;
	kuWinBool noTime;
	kuWinBool visible;
	kuWinBool noEvents;
	kuWinRectangle rect;
	kuWinVec4 backColor;
	kuWinVec4 matColor;
	kuWinVec4 foreColor;
	kuWinVec4 hoverColor;
	kuWinVec4 borderColor;
	kuWinFloat textScale;
	kuWinFloat rotate;
	kuWinStr text;
	kuWinBackground backGroundName;
	kuList<kuWinVar*> definedVars;
	kuList<kuWinVar*> updateVars;
	kuRectangle textRect;
	const kuMaterial* background = nullptr;
	kuWindow* parent = nullptr;
	kuList<kuWindow*> children;
	kuList<drawWin_t> drawList;
	kuWindow* focusedChild = nullptr;
	kuWindow* captureChild = nullptr;
	kuWindow* overChild = nullptr;
	bool hover = false;
	kuUserInterfaceLocal* gui = nullptr;
	kuGuiScriptList* scripts[SCRIPT_COUNT] = {};
	kuList<kuTimeLineEvent*> timeLineEvents;
	kuList<kuTransitionData> transitions;
	kuList<wexpOp_t> expressionOps;
	kuList<float> expressionRegisters;
	kuList<namedEvent_t*> namedEvents;
	kuRegisterList registers;
	kuWinBool hideCursor;

private:
	void ParseChild(kuWindow* child, kuTokenParser* src, bool rebuild);
	void ParseFullChild(kuTokenParser* src, bool rebuild);
	void DeleteNamedEvents();
	void DeleteTimeLineEvents();
	int ParseEmitOp(kuTokenParser* src, int a, wexpOpType_t opType, int priority, wexpOp_t** opp = nullptr);
	int ParseTerm(kuTokenParser* src, kuWinVar* var, intptr_t component);
	int ParseExpressionPriority(kuTokenParser* src, int priority, kuWinVar* var, intptr_t component);

	kuWindow* FindChildByPointBelow(float x, float y, kuWindow** below);
	// TAB on the desktop: the focus to the next (or previous) window that can take it.
	void FocusTraverse();
	const char* HandleButton1(const sysEvent_t* event, bool* updateVisuals);
	const char* HandleButton2(const sysEvent_t* event, bool* updateVisuals);
	// The focused child's answer to the event, or "" (never the window itself).
	const char* ForwardToFocus(const sysEvent_t* event, bool* updateVisuals);
	kuWindow* Desktop() const;

	static drawWin_t dw;
	// Whether an onAction / onActionRelease ran while the current event descends.
	static bool actionDownRun, actionUpRun;
	// The window evaluated last and its registers, shared by every window.
	static kuWindow* lastEval;
	static float regs[MAX_EXPRESSION_REGISTERS];
};

// A child kind of a GUI description ("editDef", "gameSSDDef", ...) made for the given GUI; kinds
// without their own class yet are base windows.
kuWindow* Window_NewChild(const char* keyword, kuUserInterfaceLocal* gui);

#endif
