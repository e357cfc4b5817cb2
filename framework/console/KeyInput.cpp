// Key names, the held state and the binding of every key number, and the
// console commands that edit bindings.

#include "framework/console/KeyInput.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/UsercmdGen.h"
#include "kulib/CmdArgs.h"
#include "kulib/File.h"
#include "kulib/LangDict.h"
#include "sys/Input.h"

namespace {

// Maps key names to key numbers and back, holds a command text per key, and finds keys by that
// text. Names come from a static table; bindings live in the keys array, which exists from Init to
// Shutdown. Binding changes go through SetBinding, which also drops the hash index that
// NextBoundKey has rebuilt on demand. Key events set the held state, ExecKeyBinding sends a key's
// text to the command buffer, and WriteBindings produces bind lines that Key_Bind_f reads back.
struct keyName_t {
	int keynum;
	const char* name;
	const char* strId;
};

// The first entry of a number is its canonical name; the aliases at the end have no label.
const keyName_t keynames[] = {
    {K_ESCAPE, "ESCAPE", "#str_07020"},
    {K_1, "1", "1"},
    {K_2, "2", "2"},
    {K_3, "3", "3"},
    {K_4, "4", "4"},
    {K_5, "5", "5"},
    {K_6, "6", "6"},
    {K_7, "7", "7"},
    {K_8, "8", "8"},
    {K_9, "9", "9"},
    {K_0, "0", "0"},
    {K_MINUS, "MINUS", "-"},
    {K_EQUALS, "EQUALS", "="},
    {K_BACKSPACE, "BACKSPACE", "#str_07022"},
    {K_TAB, "TAB", "#str_07018"},
    {K_Q, "Q", "Q"},
    {K_W, "W", "W"},
    {K_E, "E", "E"},
    {K_R, "R", "R"},
    {K_T, "T", "T"},
    {K_Y, "Y", "Y"},
    {K_U, "U", "U"},
    {K_I, "I", "I"},
    {K_O, "O", "O"},
    {K_P, "P", "P"},
    {K_LBRACKET, "LBRACKET", "["},
    {K_RBRACKET, "RBRACKET", "]"},
    {K_ENTER, "ENTER", "#str_07019"},
    {K_LCTRL, "LCTRL", "#str_07028"},
    {K_A, "A", "A"},
    {K_S, "S", "S"},
    {K_D, "D", "D"},
    {K_F, "F", "F"},
    {K_G, "G", "G"},
    {K_H, "H", "H"},
    {K_J, "J", "J"},
    {K_K, "K", "K"},
    {K_L, "L", "L"},
    {K_SEMICOLON, "SEMICOLON", "#str_07129"},
    {K_APOSTROPHE, "APOSTROPHE", "#str_07130"},
    {K_GRAVE, "GRAVE", "`"},
    {K_LSHIFT, "LSHIFT", "#str_07029"},
    {K_BACKSLASH, "BACKSLASH", "\\"},
    {K_Z, "Z", "Z"},
    {K_X, "X", "X"},
    {K_C, "C", "C"},
    {K_V, "V", "V"},
    {K_B, "B", "B"},
    {K_N, "N", "N"},
    {K_M, "M", "M"},
    {K_COMMA, "COMMA", ","},
    {K_PERIOD, "PERIOD", "."},
    {K_SLASH, "SLASH", "/"},
    {K_RSHIFT, "RSHIFT", "#str_bind_RSHIFT"},
    {K_KP_STAR, "KP_STAR", "#str_07126"},
    {K_LALT, "LALT", "#str_07027"},
    {K_SPACE, "SPACE", "#str_07021"},
    {K_CAPSLOCK, "CAPSLOCK", "#str_07034"},
    {K_F1, "F1", "#str_07036"},
    {K_F2, "F2", "#str_07037"},
    {K_F3, "F3", "#str_07038"},
    {K_F4, "F4", "#str_07039"},
    {K_F5, "F5", "#str_07040"},
    {K_F6, "F6", "#str_07041"},
    {K_F7, "F7", "#str_07042"},
    {K_F8, "F8", "#str_07043"},
    {K_F9, "F9", "#str_07044"},
    {K_F10, "F10", "#str_07045"},
    {K_NUMLOCK, "NUMLOCK", "#str_07125"},
    {K_SCROLL, "SCROLL", "#str_07035"},
    {K_KP_7, "KP_7", "#str_07110"},
    {K_KP_8, "KP_8", "#str_07111"},
    {K_KP_9, "KP_9", "#str_07112"},
    {K_KP_MINUS, "KP_MINUS", "#str_07123"},
    {K_KP_4, "KP_4", "#str_07113"},
    {K_KP_5, "KP_5", "#str_07114"},
    {K_KP_6, "KP_6", "#str_07115"},
    {K_KP_PLUS, "KP_PLUS", "#str_07124"},
    {K_KP_1, "KP_1", "#str_07116"},
    {K_KP_2, "KP_2", "#str_07117"},
    {K_KP_3, "KP_3", "#str_07118"},
    {K_KP_0, "KP_0", "#str_07120"},
    {K_KP_DOT, "KP_DOT", "#str_07121"},
    {K_F11, "F11", "#str_07046"},
    {K_F12, "F12", "#str_07047"},
    {K_F13, "F13", "F13"},
    {K_F14, "F14", "F14"},
    {K_F15, "F15", "F15"},
    {K_KANA, "KANA", "KANA"},
    {K_CONVERT, "CONVERT", "CONVERT"},
    {K_NOCONVERT, "NOCONVERT", "NOCONVERT"},
    {K_YEN, "YEN", "YEN"},
    {K_KP_EQUALS, "KP_EQUALS", "#str_07127"},
    {K_CIRCUMFLEX, "CIRCUMFLEX", "CIRCUMFLEX"},
    {K_AT, "AT", "@"},
    {K_COLON, "COLON", ":"},
    {K_UNDERLINE, "UNDERLINE", "_"},
    {K_KANJI, "KANJI", "KANJI"},
    {K_STOP, "STOP", "STOP"},
    {K_AX, "AX", "AX"},
    {K_UNLABELED, "UNLABELED", "UNLABELED"},
    {K_KP_ENTER, "KP_ENTER", "#str_07119"},
    {K_RCTRL, "RCTRL", "#str_bind_RCTRL"},
    {K_KP_COMMA, "KP_COMMA", ","},
    {K_KP_SLASH, "KP_SLASH", "#str_07122"},
    {K_PRINTSCREEN, "PRINTSCREEN", "#str_07179"},
    {K_RALT, "RALT", "#str_bind_RALT"},
    {K_PAUSE, "PAUSE", "#str_07128"},
    {K_HOME, "HOME", "#str_07052"},
    {K_UPARROW, "UPARROW", "#str_07023"},
    {K_PGUP, "PGUP", "#str_07051"},
    {K_LEFTARROW, "LEFTARROW", "#str_07025"},
    {K_RIGHTARROW, "RIGHTARROW", "#str_07026"},
    {K_END, "END", "#str_07053"},
    {K_DOWNARROW, "DOWNARROW", "#str_07024"},
    {K_PGDN, "PGDN", "#str_07050"},
    {K_INS, "INS", "#str_07048"},
    {K_DEL, "DEL", "#str_07049"},
    {K_LWIN, "LWIN", "#str_07030"},
    {K_RWIN, "RWIN", "#str_07031"},
    {K_APPS, "APPS", "#str_07032"},
    {K_POWER, "POWER", "POWER"},
    {K_SLEEP, "SLEEP", "SLEEP"},

    {K_MOUSE1, "MOUSE1", "#str_07054"},
    {K_MOUSE2, "MOUSE2", "#str_07055"},
    {K_MOUSE3, "MOUSE3", "#str_07056"},
    {K_MOUSE4, "MOUSE4", "#str_07057"},
    {K_MOUSE5, "MOUSE5", "#str_07058"},
    {K_MOUSE6, "MOUSE6", "#str_07059"},
    {K_MOUSE7, "MOUSE7", "#str_07060"},
    {K_MOUSE8, "MOUSE8", "#str_07061"},
    {K_MWHEELDOWN, "MWHEELDOWN", "#str_07132"},
    {K_MWHEELUP, "MWHEELUP", "#str_07131"},

    {K_JOY1, "JOY1", "#str_07062"},
    {K_JOY2, "JOY2", "#str_07063"},
    {K_JOY3, "JOY3", "#str_07064"},
    {K_JOY4, "JOY4", "#str_07065"},
    {K_JOY5, "JOY5", "#str_07066"},
    {K_JOY6, "JOY6", "#str_07067"},
    {K_JOY7, "JOY7", "#str_07068"},
    {K_JOY8, "JOY8", "#str_07069"},
    {K_JOY9, "JOY9", "#str_07070"},
    {K_JOY10, "JOY10", "#str_07071"},
    {K_JOY11, "JOY11", "#str_07072"},
    {K_JOY12, "JOY12", "#str_07073"},
    {K_JOY13, "JOY13", "#str_07074"},
    {K_JOY14, "JOY14", "#str_07075"},
    {K_JOY15, "JOY15", "#str_07076"},
    {K_JOY16, "JOY16", "#str_07077"},
    {K_JOY_DPAD_UP, "JOY_DPAD_UP", "JOY_DPAD_UP"},
    {K_JOY_DPAD_DOWN, "JOY_DPAD_DOWN", "JOY_DPAD_DOWN"},
    {K_JOY_DPAD_LEFT, "JOY_DPAD_LEFT", "JOY_DPAD_LEFT"},
    {K_JOY_DPAD_RIGHT, "JOY_DPAD_RIGHT", "JOY_DPAD_RIGHT"},
    {K_JOY_STICK1_UP, "JOY_STICK1_UP", "JOY_STICK1_UP"},
    {K_JOY_STICK1_DOWN, "JOY_STICK1_DOWN", "JOY_STICK1_DOWN"},
    {K_JOY_STICK1_LEFT, "JOY_STICK1_LEFT", "JOY_STICK1_LEFT"},
    {K_JOY_STICK1_RIGHT, "JOY_STICK1_RIGHT", "JOY_STICK1_RIGHT"},
    {K_JOY_STICK2_UP, "JOY_STICK2_UP", "JOY_STICK2_UP"},
    {K_JOY_STICK2_DOWN, "JOY_STICK2_DOWN", "JOY_STICK2_DOWN"},
    {K_JOY_STICK2_LEFT, "JOY_STICK2_LEFT", "JOY_STICK2_LEFT"},
    {K_JOY_STICK2_RIGHT, "JOY_STICK2_RIGHT", "JOY_STICK2_RIGHT"},
    {K_JOY_TRIGGER1, "JOY_TRIGGER1", "JOY_TRIGGER1"},
    {K_JOY_TRIGGER2, "JOY_TRIGGER2", "JOY_TRIGGER2"},

    {K_LALT, "ALT", ""},
    {K_RALT, "RIGHTALT", ""},
    {K_LCTRL, "CTRL", ""},
    {K_LSHIFT, "SHIFT", ""},
    {K_APPS, "MENU", ""},
    {K_LALT, "COMMAND", ""},
    {K_KP_7, "KP_HOME", ""},
    {K_KP_8, "KP_UPARROW", ""},
    {K_KP_9, "KP_PGUP", ""},
    {K_KP_4, "KP_LEFTARROW", ""},
    {K_KP_6, "KP_RIGHTARROW", ""},
    {K_KP_1, "KP_END", ""},
    {K_KP_2, "KP_DOWNARROW", ""},
    {K_KP_3, "KP_PGDN", ""},
    {K_KP_0, "KP_INS", ""},
    {K_KP_DOT, "KP_DEL", ""},
    {K_NUMLOCK, "KP_NUMLOCK", ""},
    {K_MINUS, "-", ""},
    {K_EQUALS, "=", ""},
    {K_LBRACKET, "[", ""},
    {K_RBRACKET, "]", ""},
    {K_BACKSLASH, "\\", ""},
    {K_SLASH, "/", ""},
    {K_COMMA, ",", ""},
    {K_PERIOD, ".", ""},
    {0, nullptr, nullptr},
};

// One record per key number. usercmdAction is derived from binding, so the two must change
// together, as they do in SetBinding.
struct keyState_t {
	bool down = false;
	kuStr binding;
	int usercmdAction = 0;
};

// Null before Init and after Shutdown; code that reads a record has to test for that first.
keyState_t* keys = nullptr;
bool keysDown[K_LAST_KEY];  // kept apart from the records so key events work before Init
bool key_overstrikeMode = false;
// Result buffer of KeysFromBinding; the next call overwrites it.
char keysFromBindingText[1024];
// Holds the text LocalizedKeyName returns for a layout character, so that pointer lasts until the
// next such call.
kuStr localizedKeyName;

bool InTable(int keyNum) {
	return keyNum >= 0 && keyNum < K_LAST_KEY;
}

// The first hit wins, which is why the canonical names must stand before the aliases: K_LALT gives
// "LALT" and not "ALT".
const keyName_t* EntryForNum(int keyNum) {
	for (const keyName_t* kn = keynames; kn->name != nullptr; kn++) {
		if (kn->keynum == keyNum) {
			return kn;
		}
	}
	return nullptr;
}

// Does not check keyNum, so callers pass a number inside the table. Case is ignored.
bool BoundTo(int keyNum, const char* bind) {
	return keys != nullptr && keys[keyNum].binding.Icmp(bind) == 0;
}

// The bound keys by a hash of their binding's lower-case text, each chain in key order: the look-ups by
// command (a bindings screen asks for every command's keys) walk one chain, not every key. Made again on the
// first look-up after a binding changed.
constexpr int NUM_BINDING_CHAINS = 64;
// Number of the first key in a chain, or -1 for none; bindingNext leads from a key to the next in
// its chain and ends with -1 too.
int bindingChains[NUM_BINDING_CHAINS];
int bindingNext[K_LAST_KEY];
bool bindingIndexValid = false;

// Folds A to Z to lower case because BoundTo ignores case: "A" and "a" both give 97 and chain 33.
// Different texts may share a chain, as "ab" gives 3105 and again 33, so a walker still has to
// compare the text.
int BindingChain(const char* text) {
	unsigned int sum = 0;
	for (const char* p = text; *p; p++) {
		const unsigned char c = static_cast<unsigned char>(*p);
		sum = sum * 31 + (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
	}
	return static_cast<int>(sum & (NUM_BINDING_CHAINS - 1));
}

// keys must not be null here. Unbound keys are left out, and their bindingNext entries are not
// refreshed.
void IndexBindings() {
	if (bindingIndexValid) {
		return;
	}
	for (int& head : bindingChains) {
		head = -1;
	}
	// Keys are pushed at the head from the highest number down, so a chain reads upward: with keys
	// 5 and 9 in one chain, 9 goes in first, then 5 in front of it.
	for (int i = K_LAST_KEY - 1; i >= 0; i--) {
		if (keys[i].binding.Length() > 0) {
			const int chain = BindingChain(keys[i].binding.c_str());
			bindingNext[i] = bindingChains[chain];
			bindingChains[chain] = i;
		}
	}
	bindingIndexValid = true;
}

// The next key after keyNum (-1: the first) bound to a non-empty bind, or -1; keys must be there.
int NextBoundKey(int keyNum, const char* bind) {
	IndexBindings();
	// A keyNum from 0 up must be a key this function returned before, with no binding changed
	// since; other entries of bindingNext may be out of date.
	int i = keyNum < 0 ? bindingChains[BindingChain(bind)] : bindingNext[keyNum];
	while (i >= 0 && !BoundTo(i, bind)) {
		i = bindingNext[i];
	}
	return i;
}

// With just a key the command shows its binding; further arguments are joined with single spaces,
// so bind F1 a b stores "a b".
void Key_Bind_f(const kuCmdArgs& args) {
	const int c = args.Argc();
	if (c < 2) {
		common->Printf("bind <key> [command] : attach a command to a key\n");
		return;
	}
	const int b = kuKeyInput::StringToKeyNum(args.Argv(1));
	if (b == K_NONE) {
		common->Printf("\"%s\" isn't a valid key\n", args.Argv(1));
		return;
	}
	if (c == 2) {
		if (kuKeyInput::GetBinding(b)[0] != '\0') {
			common->Printf("\"%s\" = \"%s\"\n", args.Argv(1), kuKeyInput::GetBinding(b));
		} else {
			common->Printf("\"%s\" is not bound\n", args.Argv(1));
		}
		return;
	}
	// a joined text past 1023 characters is cut there
	char cmd[1024];
	cmd[0] = '\0';
	for (int i = 2; i < c; i++) {
		if (i > 2) {
			kuStr::Append(cmd, sizeof(cmd), " ");
		}
		kuStr::Append(cmd, sizeof(cmd), args.Argv(i));
	}
	// written bindings come back escaped
	kuKeyInput::SetBinding(b, kuKeyInput::UnescapeBinding(cmd).c_str());
}

// The argument is tried as a key name first and then as a bound command, in which case the keys
// bound to that command are all freed.
void Key_Unbind_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("unbind <key> : remove commands from a key\n");
		return;
	}
	const int b = kuKeyInput::StringToKeyNum(args.Argv(1));
	if (b != K_NONE) {
		kuKeyInput::SetBinding(b, "");
		return;
	}
	if (!kuKeyInput::UnbindBinding(args.Argv(1))) {
		common->Printf("\"%s\" isn't a valid key\n", args.Argv(1));
	}
}

void Key_Unbindall_f(const kuCmdArgs& args) {
	for (int i = 0; i < K_LAST_KEY; i++) {
		kuKeyInput::SetBinding(i, "");
	}
}

bool ParseKeyNumber(const char* text, int& keyNum) {
	// digits only: atoi would take "30x" or a number past the table
	if (text[0] == '\0' || strlen(text) > 4) {
		return false;
	}
	for (const char* p = text; *p; p++) {
		if (*p < '0' || *p > '9') {
			return false;
		}
	}
	// keyNum is written even when the range test below fails, so it means something to the caller
	// just on true.
	keyNum = atoi(text);
	return InTable(keyNum);
}

// Keeps a command on at most two keys when it is bound this way: if A and B have it and C is asked
// for, A and B are freed and C alone remains. A key that already has the command frees nothing.
void Key_BindUnBindTwo_f(const kuCmdArgs& args) {
	if (args.Argc() < 3) {
		common->Printf("bindunbindtwo <keynum> [command]\n");
		return;
	}
	int key;
	if (!ParseKeyNumber(args.Argv(1), key)) {
		common->Printf("\"%s\" isn't a valid key number\n", args.Argv(1));
		return;
	}
	const char* bind = args.Argv(2);
	if (bind[0] != '\0' && kuKeyInput::NumBinds(bind) >= 2 && !kuKeyInput::KeyIsBoundTo(key, bind)) {
		kuKeyInput::UnbindBinding(bind);
	}
	kuKeyInput::SetBinding(key, bind);
}

void Key_ListBinds_f(const kuCmdArgs& args) {
	for (int i = 0; i < K_LAST_KEY; i++) {
		const char* bind = kuKeyInput::GetBinding(i);
		if (bind[0] != '\0') {
			common->Printf("%s \"%s\"\n", kuKeyInput::KeyNumToString(i), bind);
		}
	}
}

}  // namespace

// Can be called again while the records exist: the bindings stay, while the held state is reset.
void kuKeyInput::Init() {
	if (keys == nullptr) {
		keys = new keyState_t[K_LAST_KEY];
	}
	bindingIndexValid = false;
	memset(keysDown, 0, sizeof(keysDown));
	cmdSystem->AddCommand("bind", Key_Bind_f, CMD_SYSTEM, "binds a command to a key", ArgCompletion_KeyName);
	cmdSystem->AddCommand("bindunbindtwo", Key_BindUnBindTwo_f, CMD_SYSTEM,
	                      "binds a key but unbinds it first if there are more than two binds");
	cmdSystem->AddCommand("unbind", Key_Unbind_f, CMD_SYSTEM, "unbinds any command from a key", ArgCompletion_KeyName);
	cmdSystem->AddCommand("unbindall", Key_Unbindall_f, CMD_SYSTEM, "unbinds any commands from all keys");
	cmdSystem->AddCommand("listBinds", Key_ListBinds_f, CMD_SYSTEM, "lists key bindings");
}

// Nulling the pointer makes the binding functions answer as if nothing were bound, and lets a
// later Init allocate again.
void kuKeyInput::Shutdown() {
	delete[] keys;
	keys = nullptr;
	bindingIndexValid = false;
	memset(keysDown, 0, sizeof(keysDown));
}

// Hands over the whole line, such as "bind ESCAPE", because the edit field compares candidates
// with the command and its argument together. Aliases are offered as well.
void kuKeyInput::ArgCompletion_KeyName(const kuCmdArgs& args, void (*callback)(const char* s)) {
	for (const keyName_t* kn = keynames; kn->name != nullptr; kn++) {
		callback(va("%s %s", args.Argv(0), kn->name));
	}
}

bool kuKeyInput::GetOverstrikeMode() {
	return key_overstrikeMode;
}

void kuKeyInput::SetOverstrikeMode(bool state) {
	key_overstrikeMode = state;
}

// Numbers outside the table, and 0, are ignored. The held state goes to keysDown first, which is
// the copy IsDown reads.
void kuKeyInput::PreliminaryKeyEvent(int keyNum, bool down) {
	if (keyNum > 0 && keyNum < K_LAST_KEY) {
		keysDown[keyNum] = down;
		if (keys != nullptr) {
			keys[keyNum].down = down;
		}
	}
}

bool kuKeyInput::IsDown(int keyNum) {
	return keyNum > 0 && keyNum < K_LAST_KEY && keysDown[keyNum];
}

// A key still physically held counts as up from here until its next event.
void kuKeyInput::ClearStates() {
	memset(keysDown, 0, sizeof(keysDown));
	if (keys != nullptr) {
		for (int i = 0; i < K_LAST_KEY; i++) {
			keys[i].down = false;
		}
	}
	usercmdGen->Clear();
}

// Ignores case and accepts aliases: "ctrl" gives K_LCTRL and "-" gives K_MINUS. An unknown or
// missing name gives K_NONE.
int kuKeyInput::StringToKeyNum(const char* str) {
	if (str == nullptr || str[0] == '\0') {
		return K_NONE;
	}
	for (const keyName_t* kn = keynames; kn->name != nullptr; kn++) {
		if (kuStr::Icmp(str, kn->name) == 0) {
			return kn->keynum;
		}
	}
	return K_NONE;
}

// The "?" for a number without an entry is not itself a key name, so StringToKeyNum won't turn it
// back into a key.
const char* kuKeyInput::KeyNumToString(int keyNum) {
	const keyName_t* kn = EntryForNum(keyNum);
	return kn != nullptr ? kn->name : "?";
}

const char* kuKeyInput::LocalizedKeyName(int keyNum) {
	if (keyNum > 0 && keyNum <= 255) {
		// the character the keyboard layout gives the key
		const int ch = Sys_KeyNumCharacter(keyNum);
		// Space, control characters and delete have nothing to show, so those keys fall through to
		// the label in the table.
		if (ch > ' ' && ch != 127) {
			// Zero-filled and one byte longer than the longest sequence, so the text ends itself.
			// U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
			char utf8[5] = {};
			if (ch < 0x80) {
				utf8[0] = (char)ch;
			} else if (ch < 0x800) {
				utf8[0] = (char)(0xC0 | (ch >> 6));
				utf8[1] = (char)(0x80 | (ch & 0x3F));
			} else if (ch < 0x10000) {
				utf8[0] = (char)(0xE0 | (ch >> 12));
				utf8[1] = (char)(0x80 | ((ch >> 6) & 0x3F));
				utf8[2] = (char)(0x80 | (ch & 0x3F));
			} else {
				utf8[0] = (char)(0xF0 | (ch >> 18));
				utf8[1] = (char)(0x80 | ((ch >> 12) & 0x3F));
				utf8[2] = (char)(0x80 | ((ch >> 6) & 0x3F));
				utf8[3] = (char)(0x80 | (ch & 0x3F));
			}
			localizedKeyName = utf8;
			return localizedKeyName.c_str();
		}
	}
	const keyName_t* kn = EntryForNum(keyNum);
	if (kn != nullptr) {
		return kuLocalization::GetString(kn->strId);
	}
	return "????";
}

// Null clears the binding like an empty text. A number outside the table, or a call before Init,
// changes nothing.
void kuKeyInput::SetBinding(int keyNum, const char* binding) {
	if (!InTable(keyNum) || keys == nullptr) {
		return;
	}
	usercmdGen->Clear();
	keys[keyNum].binding = binding != nullptr ? binding : "";
	// Goes with the assignment above: without it, look-ups by command would walk chains built from
	// the old text.
	bindingIndexValid = false;
	// Worked out from the stored text, so it has to follow the assignment.
	keys[keyNum].usercmdAction = usercmdGen->CommandStringUsercmdData(keys[keyNum].binding.c_str());
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
}

// The pointer leads into the key's record and may go stale once that key is bound again; copy the
// text if it must outlive a SetBinding.
const char* kuKeyInput::GetBinding(int keyNum) {
	if (!InTable(keyNum) || keys == nullptr) {
		return "";
	}
	return keys[keyNum].binding.c_str();
}

int kuKeyInput::GetUsercmdAction(int keyNum) {
	if (!InTable(keyNum) || keys == nullptr) {
		return 0;
	}
	return keys[keyNum].usercmdAction;
}

const char* kuKeyInput::BindingFromKey(const char* key) {
	return GetBinding(StringToKeyNum(key));
}

// Joins the names of the bound keys in key order, or gives a localized stand-by text when there
// are none. A list longer than the buffer is cut at 1023 bytes.
const char* kuKeyInput::KeysFromBinding(const char* bind) {
	keysFromBindingText[0] = '\0';
	if (bind != nullptr && bind[0] != '\0' && keys != nullptr) {
		for (int i = NextBoundKey(-1, bind); i >= 0; i = NextBoundKey(i, bind)) {
			if (keysFromBindingText[0] != '\0') {
				kuStr::Append(keysFromBindingText, sizeof(keysFromBindingText),
				              kuLocalization::GetString("#str_07183"));
			}
			kuStr::Append(keysFromBindingText, sizeof(keysFromBindingText), LocalizedKeyName(i));
		}
	}
	if (keysFromBindingText[0] == '\0') {
		kuStr::Copynz(keysFromBindingText, kuLocalization::GetString("#str_07133"), sizeof(keysFromBindingText));
	}
	// Lowers just A to Z. The bytes of a multi-byte UTF-8 character lie outside that range, so
	// accented letters keep their case.
	for (char* p = keysFromBindingText; *p; p++) {
		if (*p >= 'A' && *p <= 'Z') {
			*p = (char)(*p - 'A' + 'a');
		}
	}
	return keysFromBindingText;
}

// Sorts the key names into three texts by device, each joined with commas. The choice rests on
// number ranges, so the gamepad and mouse keys tested here must stay in unbroken runs of key
// numbers.
keyBindings_t kuKeyInput::KeyBindingsFromBinding(const char* bind, bool firstOnly, bool localized) {
	keyBindings_t result;
	if (bind == nullptr || bind[0] == '\0' || keys == nullptr) {
		return result;
	}
	for (int i = NextBoundKey(-1, bind); i >= 0; i = NextBoundKey(i, bind)) {
		// A copy, since the text LocalizedKeyName returns may be overwritten by its next call.
		const kuStr name = localized ? LocalizedKeyName(i) : KeyNumToString(i);
		if (name.Length() == 0) {
			continue;
		}
		kuStr* text;
		if (i >= K_JOY1 && i <= K_JOY_DPAD_RIGHT) {
			text = &result.gamepad;
		} else if (i >= K_MOUSE1 && i <= K_MWHEELUP) {
			text = &result.mouse;
		} else {
			// Two keyboard keys with the same label, such as a left and a right one, show it once.
			// The test is against the whole text so far, so it works while that holds a single
			// name.
			if (result.keyboard.Icmp(name.c_str()) == 0) {
				continue;
			}
			text = &result.keyboard;
		}
		if (text->Length() > 0) {
			// Moves on instead of stopping, because a later key may be the first of another
			// device.
			if (firstOnly) {
				continue;
			}
			*text += ", ";
		}
		*text += name;
	}
	return result;
}

bool kuKeyInput::UnbindBinding(const char* bind) {
	bool unbound = false;
	if (bind == nullptr || bind[0] == '\0' || keys == nullptr) {
		return false;
	}
	const kuStr text = bind;  // the text may be a key's own binding, which the loop clears
	// Scans the table instead of following a chain, since SetBinding marks the index out of date
	// during the loop.
	for (int i = 0; i < K_LAST_KEY; i++) {
		if (BoundTo(i, text.c_str())) {
			SetBinding(i, "");
			unbound = true;
		}
	}
	return unbound;
}

// Counts keys and not distinct names, so two keys with the same label count as two.
int kuKeyInput::NumBinds(const char* binding) {
	int count = 0;
	if (binding == nullptr || binding[0] == '\0' || keys == nullptr) {
		return 0;
	}
	for (int i = NextBoundKey(-1, binding); i >= 0; i = NextBoundKey(i, binding)) {
		count++;
	}
	return count;
}

bool kuKeyInput::KeyIsBoundTo(int keyNum, const char* binding) {
	return InTable(keyNum) && binding != nullptr && BoundTo(keyNum, binding);
}

// False means nothing was queued: the key has no binding, or its binding is a usercmd action,
// whose number GetUsercmdAction gives out.
bool kuKeyInput::ExecKeyBinding(int keyNum) {
	if (!InTable(keyNum) || keys == nullptr || keys[keyNum].usercmdAction != 0) {
		return false;
	}
	if (keys[keyNum].binding.Length() == 0) {
		return false;
	}
	cmdSystem->BufferCommandText(EXEC_APPEND, keys[keyNum].binding.c_str());
	// Ends the command, so text appended after it starts a new one.
	cmdSystem->BufferCommandText(EXEC_APPEND, "\n");
	return true;
}

void kuKeyInput::WriteBindings(kuFile* f) {
	// Comes first so that running the file replaces the bindings in force instead of adding to
	// them.
	f->Printf("unbindall\n");
	if (keys == nullptr) {
		return;
	}
	for (int i = 0; i < K_LAST_KEY; i++) {
		if (keys[i].binding.Length() > 0) {
			// The key name and the text are quoted, and the escaping keeps a quote or line break
			// inside a binding from ending the argument early.
			f->Printf("bind \"%s\" \"%s\"\n", KeyNumToString(i), EscapeBinding(keys[i].binding.c_str()).c_str());
		}
	}
}

// Doubles backslashes and writes quotes and control characters as hex, so a quote becomes \x22 and
// a line feed \x0a. UnescapeBinding turns both forms back.
kuStr kuKeyInput::EscapeBinding(const char* text) {
	kuStr out;
	// Read as unsigned, or UTF-8 bytes would count as below space where char is signed; this way
	// they pass through unchanged.
	for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
		if (*p == '\\') {
			out += "\\\\";
		} else if (*p == '"' || *p < ' ' || *p == 127) {
			out += va("\\x%02x", *p);
		} else {
			out += (char)*p;
		}
	}
	return out;
}

kuStr kuKeyInput::UnescapeBinding(const char* text) {
	kuStr out;
	for (const char* p = text; *p; p++) {
		// Has to be tested before the hex form: a binding with the literal text \x41 is written as
		// \\x41, and taking the pair first gives \x41 back instead of the letter A.
		if (p[0] == '\\' && p[1] == '\\') {
			out += '\\';
			p++;
		} else if (p[0] == '\\' && p[1] == 'x' && isxdigit((unsigned char)p[2]) && isxdigit((unsigned char)p[3])) {
			const char hex[3] = {p[2], p[3], '\0'};
			const int c = (int)strtol(hex, nullptr, 16);
			// A zero byte would end the text early, so \x00 is dropped.
			if (c != 0) {
				out += (char)c;
			}
			// Three here and one from the loop step over the four characters of \x22.
			p += 3;
		} else {
			// A backslash that starts neither form stays as it is, so text typed by hand needs no
			// escaping there.
			out += *p;
		}
	}
	return out;
}
