#ifndef FRAMEWORK_KEYINPUT_H
#define FRAMEWORK_KEYINPUT_H

// Key numbers, their names, which keys are held and the command text bound to
// each key. Keyboard keys are their scan-code numbers; pad buttons, sticks,
// triggers, mouse buttons and the wheel follow at 256. Main thread only.

#include "kulib/Str.h"

class kuCmdArgs;
class kuFile;

enum keyNum_t {
	K_NONE = 0,
	K_ESCAPE = 1,
	K_1,
	K_2,
	K_3,
	K_4,
	K_5,
	K_6,
	K_7,
	K_8,
	K_9,
	K_0,  // 2 .. 11
	K_MINUS = 12,
	K_EQUALS = 13,
	K_BACKSPACE = 14,
	K_TAB = 15,
	K_Q,
	K_W,
	K_E,
	K_R,
	K_T,
	K_Y,
	K_U,
	K_I,
	K_O,
	K_P,  // 16 .. 25
	K_LBRACKET = 26,
	K_RBRACKET = 27,
	K_ENTER = 28,
	K_LCTRL = 29,
	K_A,
	K_S,
	K_D,
	K_F,
	K_G,
	K_H,
	K_J,
	K_K,
	K_L,  // 30 .. 38
	K_SEMICOLON = 39,
	K_APOSTROPHE = 40,
	K_GRAVE = 41,
	K_LSHIFT = 42,
	K_BACKSLASH = 43,
	K_Z,
	K_X,
	K_C,
	K_V,
	K_B,
	K_N,
	K_M,  // 44 .. 50
	K_COMMA = 51,
	K_PERIOD = 52,
	K_SLASH = 53,
	K_RSHIFT = 54,
	K_KP_STAR = 55,
	K_LALT = 56,
	K_SPACE = 57,
	K_CAPSLOCK = 58,
	K_F1,
	K_F2,
	K_F3,
	K_F4,
	K_F5,
	K_F6,
	K_F7,
	K_F8,
	K_F9,
	K_F10,  // 59 .. 68
	K_NUMLOCK = 69,
	K_SCROLL = 70,
	K_KP_7 = 71,
	K_KP_8 = 72,
	K_KP_9 = 73,
	K_KP_MINUS = 74,
	K_KP_4 = 75,
	K_KP_5 = 76,
	K_KP_6 = 77,
	K_KP_PLUS = 78,
	K_KP_1 = 79,
	K_KP_2 = 80,
	K_KP_3 = 81,
	K_KP_0 = 82,
	K_KP_DOT = 83,
	K_F11 = 87,
	K_F12 = 88,
	K_F13 = 100,
	K_F14 = 101,
	K_F15 = 102,
	K_KANA = 112,
	K_CONVERT = 121,
	K_NOCONVERT = 123,
	K_YEN = 125,
	K_KP_EQUALS = 141,
	K_CIRCUMFLEX = 144,
	K_AT = 145,
	K_COLON = 146,
	K_UNDERLINE = 147,
	K_KANJI = 148,
	K_STOP = 149,
	K_AX = 150,
	K_UNLABELED = 151,
	K_KP_ENTER = 156,
	K_RCTRL = 157,
	K_KP_COMMA = 179,
	K_KP_SLASH = 181,
	K_PRINTSCREEN = 183,
	K_RALT = 184,
	K_PAUSE = 197,
	K_HOME = 199,
	K_UPARROW = 200,
	K_PGUP = 201,
	K_LEFTARROW = 203,
	K_RIGHTARROW = 205,
	K_END = 207,
	K_DOWNARROW = 208,
	K_PGDN = 209,
	K_INS = 210,
	K_DEL = 211,
	K_LWIN = 219,
	K_RWIN = 220,
	K_APPS = 221,
	K_POWER = 222,
	K_SLEEP = 223,

	K_JOY1 = 256,  // JOY1 .. JOY16 are 256 .. 271
	K_JOY2,
	K_JOY3,
	K_JOY4,
	K_JOY5,
	K_JOY6,
	K_JOY7,
	K_JOY8,
	K_JOY9,
	K_JOY10,
	K_JOY11,
	K_JOY12,
	K_JOY13,
	K_JOY14,
	K_JOY15,
	K_JOY16,
	K_JOY_STICK1_UP = 272,
	K_JOY_STICK1_DOWN,
	K_JOY_STICK1_LEFT,
	K_JOY_STICK1_RIGHT,
	K_JOY_STICK2_UP = 276,
	K_JOY_STICK2_DOWN,
	K_JOY_STICK2_LEFT,
	K_JOY_STICK2_RIGHT,
	K_JOY_TRIGGER1 = 280,
	K_JOY_TRIGGER2 = 281,
	K_JOY_DPAD_UP = 282,
	K_JOY_DPAD_DOWN,
	K_JOY_DPAD_LEFT,
	K_JOY_DPAD_RIGHT,
	K_MOUSE1 = 286,  // MOUSE1 .. MOUSE8 are 286 .. 293
	K_MOUSE2,
	K_MOUSE3,
	K_MOUSE4,
	K_MOUSE5,
	K_MOUSE6,
	K_MOUSE7,
	K_MOUSE8,
	K_MWHEELDOWN = 302,
	K_MWHEELUP = 303,

	K_LAST_KEY = 304  // sizes the key tables
};

struct keyBindings_t {
	kuStr keyboard;
	kuStr mouse;
	kuStr gamepad;
};

class kuKeyInput {
public:
	// Every key released and unbound; registers bind, unbind, unbindall, bindunbindtwo and listBinds.
	static void Init();
	static void Shutdown();

	static void ArgCompletion_KeyName(const kuCmdArgs& args, void (*callback)(const char* s));

	// Records a press or release; numbers outside 1 .. K_LAST_KEY - 1 are ignored.
	static void PreliminaryKeyEvent(int keyNum, bool down);
	// False for numbers outside the table (0 and -1 mean no key).
	static bool IsDown(int keyNum);
	// Releases every key and the generator's buttons.
	static void ClearStates();

	// Typing replaces characters in the edit field instead of inserting; off at start.
	static bool GetOverstrikeMode();
	static void SetOverstrikeMode(bool state);
	// 0 for an empty or unknown name; letter case ignored, aliases included.
	static int StringToKeyNum(const char* str);
	// The key's first name; "?" for a number without one.
	static const char* KeyNumToString(int keyNum);
	// The name to show: the layout's character, else the localised label, else "????". Overwritten by the next call.
	static const char* LocalizedKeyName(int keyNum);

	// Numbers outside 0 .. K_LAST_KEY - 1 are ignored. Marks the configuration for writing.
	static void SetBinding(int keyNum, const char* binding);
	// Empty outside the table.
	static const char* GetBinding(int keyNum);
	// 0 outside the table or when the binding is no user-command action.
	static int GetUsercmdAction(int keyNum);
	static const char* BindingFromKey(const char* key);
	// Lower-case names of the keys bound to the text; overwritten by the next call.
	static const char* KeysFromBinding(const char* bind);
	static keyBindings_t KeyBindingsFromBinding(const char* bind, bool firstOnly = false, bool localized = false);
	// True when any key was bound to the text (letter case ignored).
	static bool UnbindBinding(const char* bind);
	static int NumBinds(const char* binding);
	static bool KeyIsBoundTo(int keyNum, const char* binding);
	// Queues the key's binding unless it is a user-command action; true when something was queued.
	static bool ExecKeyBinding(int keyNum);
	// "unbindall", then one bind line per bound key, texts escaped so each line stays one bind.
	static void WriteBindings(kuFile* f);

	// The written form of a binding text and back: backslashes, double quotes and control characters become
	// "\\" and "\xHH", so the text holds no quote, no line end and no ';' outside its quotes.
	static kuStr EscapeBinding(const char* text);
	static kuStr UnescapeBinding(const char* text);
};

#endif
