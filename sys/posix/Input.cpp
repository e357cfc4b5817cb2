// The window's events and the keyboard and mouse on SDL: window close, focus,
// moves and resizes, Alt+Enter, key numbers, characters, the captured mouse and
// the per-frame lists the user-command generator polls.

#include "sys/Input.h"

#include <SDL.h>

#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGen.h"
#include "sound/sound.h"
#include "sys/GLimp.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"

namespace {

kuCVar in_mouse("in_mouse", "1", CVAR_SYSTEM | CVAR_BOOL | CVAR_STATIC, "enable mouse input");
// Read in WindowCreated only, so a change takes effect with the next window.
kuCVar win_notaskkeys("win_notaskkeys", "0", CVAR_SYSTEM | CVAR_INTEGER | CVAR_STATIC, "disable windows task keys");

void InRestart_f(const kuCmdArgs& args) {
	Sys_ShutdownInput();
	Sys_InitInput();
}
kuCommandLink inRestart("in_restart", InRestart_f, "restarts the input system");

// Limits the key and mouse lists; entries beyond it are dropped. It must not exceed the 256 rows
// of the array that callers hand to Sys_PollMouseInputEvents.
const int MAX_BUFFERED = 256;

// Whether the window has the focus. The game pad poll also depends on it, through IsActiveApp.
bool activeApp = false;
bool mouseReleased = true;  // the engine asked for the mouse to be free
bool movingWindow = false;  // never set here: moves do not stop the event loop on this platform
// True only while SDL's relative mode is really on, as opposed to mouseReleased, which holds what
// the engine asked for.
bool mouseGrabbed = false;
bool mouseOpened = false;
bool keyboardOpened = false;
int lastWidth = 0, lastHeight = 0;  // the client size before the latest resize

struct keyRecord_t {
	int key;
	bool down;
};
// Key changes collect here as events arrive. A poll moves them to polledKeys, which then stays
// fixed while the caller reads it by index.
keyRecord_t pendingKeys[MAX_BUFFERED];
int numPendingKeys = 0;
keyRecord_t polledKeys[MAX_BUFFERED];
int numPolledKeys = 0;

// Pairs of action and value, filled by AddMouseAction and emptied by each poll and each capture.
int pendingMouse[MAX_BUFFERED][2];
int numPendingMouse = 0;

// SDL's scan codes (the USB usage numbers) as the keyboard numbers of keyNum_t.
int KeyNumForScancode(SDL_Scancode sc) {
	if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
		// A table rather than an offset, so the K_ letters need not have consecutive values.
		static const unsigned char letters[26] = {K_A, K_B, K_C, K_D, K_E, K_F, K_G, K_H, K_I, K_J, K_K, K_L, K_M,
		                                          K_N, K_O, K_P, K_Q, K_R, K_S, K_T, K_U, K_V, K_W, K_X, K_Y, K_Z};
		return letters[sc - SDL_SCANCODE_A];
	}
	if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
		return K_1 + (sc - SDL_SCANCODE_1);  // 1 .. 9 then 0, as the row runs
	}
	// Only F1 to F10 are taken as a run; F11 and up are matched one by one below.
	if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
		return K_F1 + (sc - SDL_SCANCODE_F1);
	}
	switch (sc) {
		case SDL_SCANCODE_RETURN:
			return K_ENTER;
		case SDL_SCANCODE_ESCAPE:
			return K_ESCAPE;
		case SDL_SCANCODE_BACKSPACE:
			return K_BACKSPACE;
		case SDL_SCANCODE_TAB:
			return K_TAB;
		case SDL_SCANCODE_SPACE:
			return K_SPACE;
		case SDL_SCANCODE_MINUS:
			return K_MINUS;
		case SDL_SCANCODE_EQUALS:
			return K_EQUALS;
		case SDL_SCANCODE_LEFTBRACKET:
			return K_LBRACKET;
		case SDL_SCANCODE_RIGHTBRACKET:
			return K_RBRACKET;
		case SDL_SCANCODE_BACKSLASH:
			return K_BACKSLASH;
		case SDL_SCANCODE_NONUSHASH:
			// Shares its number with SDL_SCANCODE_BACKSLASH. The search in Sys_KeyNumCharacter
			// meets that one first, so it decides the character.
			return K_BACKSLASH;
		case SDL_SCANCODE_SEMICOLON:
			return K_SEMICOLON;
		case SDL_SCANCODE_APOSTROPHE:
			return K_APOSTROPHE;
		case SDL_SCANCODE_GRAVE:
			return K_GRAVE;
		case SDL_SCANCODE_COMMA:
			return K_COMMA;
		case SDL_SCANCODE_PERIOD:
			return K_PERIOD;
		case SDL_SCANCODE_SLASH:
			return K_SLASH;
		case SDL_SCANCODE_CAPSLOCK:
			return K_CAPSLOCK;
		case SDL_SCANCODE_F11:
			return K_F11;
		case SDL_SCANCODE_F12:
			return K_F12;
		case SDL_SCANCODE_F13:
			return K_F13;
		case SDL_SCANCODE_F14:
			return K_F14;
		case SDL_SCANCODE_F15:
			return K_F15;
		case SDL_SCANCODE_PRINTSCREEN:
			return K_PRINTSCREEN;
		case SDL_SCANCODE_SCROLLLOCK:
			return K_SCROLL;
		case SDL_SCANCODE_PAUSE:
			return K_PAUSE;
		case SDL_SCANCODE_INSERT:
			return K_INS;
		case SDL_SCANCODE_HOME:
			return K_HOME;
		case SDL_SCANCODE_PAGEUP:
			return K_PGUP;
		case SDL_SCANCODE_DELETE:
			return K_DEL;
		case SDL_SCANCODE_END:
			return K_END;
		case SDL_SCANCODE_PAGEDOWN:
			return K_PGDN;
		case SDL_SCANCODE_RIGHT:
			return K_RIGHTARROW;
		case SDL_SCANCODE_LEFT:
			return K_LEFTARROW;
		case SDL_SCANCODE_DOWN:
			return K_DOWNARROW;
		case SDL_SCANCODE_UP:
			return K_UPARROW;
		case SDL_SCANCODE_NUMLOCKCLEAR:
			return K_NUMLOCK;
		case SDL_SCANCODE_KP_DIVIDE:
			return K_KP_SLASH;
		case SDL_SCANCODE_KP_MULTIPLY:
			return K_KP_STAR;
		case SDL_SCANCODE_KP_MINUS:
			return K_KP_MINUS;
		case SDL_SCANCODE_KP_PLUS:
			return K_KP_PLUS;
		case SDL_SCANCODE_KP_ENTER:
			return K_KP_ENTER;
		case SDL_SCANCODE_KP_1:
			return K_KP_1;
		case SDL_SCANCODE_KP_2:
			return K_KP_2;
		case SDL_SCANCODE_KP_3:
			return K_KP_3;
		case SDL_SCANCODE_KP_4:
			return K_KP_4;
		case SDL_SCANCODE_KP_5:
			return K_KP_5;
		case SDL_SCANCODE_KP_6:
			return K_KP_6;
		case SDL_SCANCODE_KP_7:
			return K_KP_7;
		case SDL_SCANCODE_KP_8:
			return K_KP_8;
		case SDL_SCANCODE_KP_9:
			return K_KP_9;
		case SDL_SCANCODE_KP_0:
			return K_KP_0;
		case SDL_SCANCODE_KP_PERIOD:
			return K_KP_DOT;
		case SDL_SCANCODE_KP_EQUALS:
			return K_KP_EQUALS;
		case SDL_SCANCODE_KP_COMMA:
			return K_KP_COMMA;
		case SDL_SCANCODE_NONUSBACKSLASH:
			return 0x56;  // the extra key beside left shift
		case SDL_SCANCODE_APPLICATION:
			return K_APPS;
		case SDL_SCANCODE_POWER:
			return K_POWER;
		case SDL_SCANCODE_SLEEP:
			return K_SLEEP;
		case SDL_SCANCODE_STOP:
			return K_STOP;
		case SDL_SCANCODE_INTERNATIONAL1:
			return 0x73;  // the key left of right shift on Japanese and Brazilian boards
		case SDL_SCANCODE_INTERNATIONAL2:
			return K_KANA;
		case SDL_SCANCODE_INTERNATIONAL3:
			return K_YEN;
		case SDL_SCANCODE_INTERNATIONAL4:
			return K_CONVERT;
		case SDL_SCANCODE_INTERNATIONAL5:
			return K_NOCONVERT;
		case SDL_SCANCODE_LANG1:
			return K_KANJI;
		case SDL_SCANCODE_LCTRL:
			return K_LCTRL;
		case SDL_SCANCODE_LSHIFT:
			return K_LSHIFT;
		case SDL_SCANCODE_LALT:
			return K_LALT;
		case SDL_SCANCODE_LGUI:
			return K_LWIN;
		case SDL_SCANCODE_RCTRL:
			return K_RCTRL;
		case SDL_SCANCODE_RSHIFT:
			return K_RSHIFT;
		case SDL_SCANCODE_RALT:
			return K_RALT;
		case SDL_SCANCODE_RGUI:
			return K_RWIN;
		// media and browser keys: their extended scan codes, which have no names
		case SDL_SCANCODE_AUDIOPREV:
			return 0x90;
		case SDL_SCANCODE_AUDIONEXT:
			return 0x99;
		case SDL_SCANCODE_MUTE:
			return 0xA0;
		case SDL_SCANCODE_CALCULATOR:
			return 0xA1;
		case SDL_SCANCODE_AUDIOPLAY:
			return 0xA2;
		case SDL_SCANCODE_AUDIOSTOP:
			return 0xA4;
		case SDL_SCANCODE_VOLUMEDOWN:
			return 0xAE;
		case SDL_SCANCODE_VOLUMEUP:
			return 0xB0;
		case SDL_SCANCODE_AC_HOME:
			return 0xB2;
		case SDL_SCANCODE_AC_SEARCH:
			return 0xE5;
		case SDL_SCANCODE_AC_BOOKMARKS:
			return 0xE6;
		case SDL_SCANCODE_AC_REFRESH:
			return 0xE7;
		case SDL_SCANCODE_AC_STOP:
			return 0xE8;
		case SDL_SCANCODE_AC_FORWARD:
			return 0xE9;
		case SDL_SCANCODE_AC_BACK:
			return 0xEA;
		case SDL_SCANCODE_COMPUTER:
			return 0xEB;
		case SDL_SCANCODE_MAIL:
			return 0xEC;
		case SDL_SCANCODE_MEDIASELECT:
			return 0xED;
		default:
			return 0;
	}
}

// The mouse button's index: left 0, right 1, middle 2, then the extra buttons in turn.
int MouseButtonIndex(int sdlButton) {
	switch (sdlButton) {
		case SDL_BUTTON_LEFT:
			return 0;
		case SDL_BUTTON_RIGHT:
			return 1;
		case SDL_BUTTON_MIDDLE:
			return 2;
		default:
			return sdlButton >= SDL_BUTTON_X1 && sdlButton <= 8 ? sdlButton - 1 : -1;
	}
}

// Feeds the list for the user-command generator, which takes mouse input only while the mouse is
// captured.
void AddMouseAction(int action, int value) {
	if (mouseGrabbed && numPendingMouse < MAX_BUFFERED) {
		pendingMouse[numPendingMouse][0] = action;
		pendingMouse[numPendingMouse][1] = value;
		numPendingMouse++;
	}
}

// Each change goes to two readers: the system event queue and the list the user-command generator
// polls. The queue gets it even when the keyboard is not opened or the list is full.
void QueueKey(int key, bool down) {
	Sys_QueEvent(SEV_KEY, key, down ? 1 : 0, 0, nullptr, 0);
	if (keyboardOpened && numPendingKeys < MAX_BUFFERED) {
		pendingKeys[numPendingKeys++] = {key, down};
	}
}

// The control characters the console edits with, which text input does not give.
int ControlCharacter(const SDL_Keysym& keysym) {
	switch (keysym.sym) {
		case SDLK_BACKSPACE:
			return '\b';
		case SDLK_TAB:
			return '\t';
		case SDLK_RETURN:
		case SDLK_KP_ENTER:
			return '\r';
		default:
			break;
	}
	// The codes are the letters' places in the alphabet: A is 1, C is 3, E is 5 and V is 22. With
	// Alt held as well, no code is given.
	if ((keysym.mod & KMOD_CTRL) != 0 && (keysym.mod & KMOD_ALT) == 0) {
		switch (keysym.sym) {
			case SDLK_a:
				return 1;
			case SDLK_c:
				return 3;
			case SDLK_e:
				return 5;
			case SDLK_v:
				return 22;
			default:
				break;
		}
	}
	return 0;
}

// Code points of UTF-8 text; a broken sequence gives nothing for its bytes.
void QueueText(const char* text) {
	const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
	while (*s != 0) {
		int length = 0;
		unsigned int cp = 0;
		if (*s < 0x80) {
			cp = *s;
			length = 1;
		} else if ((*s & 0xE0) == 0xC0) {
			cp = *s & 0x1F;
			length = 2;
		} else if ((*s & 0xF0) == 0xE0) {
			cp = *s & 0x0F;
			length = 3;
		} else if ((*s & 0xF8) == 0xF0) {
			cp = *s & 0x07;
			length = 4;
		} else {
			// A continuation byte without a lead, or a byte that cannot start a sequence, is
			// skipped alone.
			s++;
			continue;
		}
		int i = 1;
		// The closing zero is not a continuation byte, so a sequence cut off by the end of the
		// text stops here without reading past it.
		for (; i < length && (s[i] & 0xC0) == 0x80; i++) {
			cp = (cp << 6) | (s[i] & 0x3F);
		}
		if (i < length) {
			// Moves past the bytes that fitted and reads the offending one afresh: after E2 41 the
			// 41 still arrives as 'A'.
			s += i;  // cut short
			continue;
		}
		s += length;
		Sys_QueEvent(SEV_CHAR, static_cast<int>(cp), 0, 0, nullptr, 0);
	}
}

// Only 0 counts as windowed. A negative value does not, though IN_Frame treats it like a window
// when it decides on the mouse.
bool IsWindowed() {
	return glimpConfig.fullScreen == 0;
}

void HandleKey(const SDL_KeyboardEvent& key) {
	const bool down = key.state == SDL_PRESSED;
	const SDL_Scancode sc = key.keysym.scancode;
	if (down && (key.keysym.mod & KMOD_ALT) != 0 && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
		// Alt+Enter toggles full screen; the Enter is not a key press of its own.
		cvarSystem->SetCVarInteger("r_fullscreen", glimpConfig.fullScreen != 0 ? 0 : 1);
		// Appended to the command buffer rather than carried out in the middle of event handling.
		cmdSystem->BufferCommandText(EXEC_APPEND, "vid_restart\n");
		return;
	}
	const int keyNum = KeyNumForScancode(sc);
	if (keyNum != 0) {
		QueueKey(keyNum, down);
	}
	if (down) {
		// Sent after the key event, so a reader of the queue sees the key first and then its
		// character.
		if (const int ch = ControlCharacter(key.keysym)) {
			Sys_QueEvent(SEV_CHAR, ch, 0, 0, nullptr, 0);
		}
	}
}

// Everything that hangs on the focus changes here together: key states, mouse, cursor, sound and
// pause.
void SetActive(bool active) {
	activeApp = active;
	if (active) {
		// Releases that happened while another window had the focus were not delivered here, so
		// old key states cannot be relied on.
		kuKeyInput::ClearStates();
		// Only records the wish. The capture itself follows in the next IN_Frame, which also lets
		// the mouse go after the focus is lost in a window.
		Sys_GrabMouseCursor(true);
		if (common->IsInitialized()) {
			SDL_ShowCursor(SDL_DISABLE);
		}
	} else {
		movingWindow = false;
		if (common->IsInitialized()) {
			SDL_ShowCursor(SDL_ENABLE);
		}
	}
	soundSystem->SetMute(!active);
	cvarSystem->SetCVarBool("com_pause", !active);
}

// Either corrects the window's shape and waits for the resulting event, or accepts the size and
// passes it on to glimpConfig and the cvars.
void HandleResize(int width, int height) {
	if (!kuPosix::ContextExists() || width <= 0 || height <= 0) {
		return;
	}
	SDL_Window* window = kuPosix::MainWindow();
	// Without an earlier size there is no telling which edge moved, so the first size is taken as
	// it is.
	if (IsWindowed() && lastWidth > 0 && lastHeight > 0) {
		// Keep the client between 4:3 and 16:9, as a drag of the edge that moved would.
		const int edge = width != lastWidth && height != lastHeight ? 8 : width != lastWidth ? 2 : 6;
		int w = width, h = height;
		// The side that changed leads and the other follows. Going from 800x600 to 1200x600 gives
		// edge 2 and a height of 675; going from 1000x700 to 1000x400 gives edge 6 and a width of
		// 711.
		kuPosix::SizeWithinAspect(edge, w, h);
		if (w != width || h != height) {
			// Stored before the request, so the event it causes is compared with the corrected
			// size and not taken for another drag.
			lastWidth = w;
			lastHeight = h;
			SDL_SetWindowSize(window, w, h);
			return;  // the size change comes back as its own event
		}
	}
	lastWidth = width;
	lastHeight = height;
	int drawableWidth = width, drawableHeight = height;
	// The drawable is measured in pixels and can be larger than the client size on a high-density
	// display. The renderer's config gets pixels, the window cvars get the client size.
	SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
	glimpConfig.nativeWidth = drawableWidth;
	glimpConfig.nativeHeight = drawableHeight;
	// The full-screen size is kept out of these, so the window's own size is still there on the
	// way back.
	if (IsWindowed()) {
		cvarSystem->SetCVarInteger("r_windowWidth", width);
		cvarSystem->SetCVarInteger("r_windowHeight", height);
	}
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
	SDL_Window* window = kuPosix::MainWindow();
	// Drops events for other windows and those still queued after the main window is gone.
	if (window == nullptr || w.windowID != SDL_GetWindowID(window)) {
		return;
	}
	switch (w.event) {
		case SDL_WINDOWEVENT_MOVED:
			if (IsWindowed()) {
				cvarSystem->SetCVarInteger("r_windowX", w.data1);
				cvarSystem->SetCVarInteger("r_windowY", w.data2);
			}
			break;
		// SDL sends this for sizes set by the program as well as by the user, which HandleResize
		// needs to see its own correction come back.
		case SDL_WINDOWEVENT_SIZE_CHANGED:
			HandleResize(w.data1, w.data2);
			break;
		case SDL_WINDOWEVENT_FOCUS_GAINED:
			SetActive(true);
			break;
		case SDL_WINDOWEVENT_FOCUS_LOST:
			SetActive(false);
			break;
		case SDL_WINDOWEVENT_CLOSE:
			// Silence comes at once, while the quit waits in the command buffer.
			soundSystem->SetMute(true);
			cmdSystem->BufferCommandText(EXEC_APPEND, "quit\n");
			break;
		case SDL_WINDOWEVENT_LEAVE:
			Sys_QueEvent(SEV_MOUSE_LEAVE, 0, 0, 0, nullptr, 0);
			break;
		default:
			break;
	}
}

void HandleMouseButton(const SDL_MouseButtonEvent& b) {
	const int index = MouseButtonIndex(b.button);
	// SDL also makes mouse events out of touches; those are ignored here, as in the motion and
	// wheel handlers.
	if (index < 0 || b.which == SDL_TOUCH_MOUSEID) {
		return;
	}
	const bool down = b.state == SDL_PRESSED;
	// One event for each press: the window and the captured device are one source here.
	Sys_QueEvent(SEV_KEY, K_MOUSE1 + index, down ? 1 : 0, 0, nullptr, 0);
	// Without a capture this adds nothing, so menus get the click through the event above and the
	// generator does not.
	AddMouseAction(M_ACTION1 + index, down ? 1 : 0);
}

void HandleMouseMotion(const SDL_MouseMotionEvent& m) {
	if (m.which == SDL_TOUCH_MOUSEID) {
		return;
	}
	// Captured, the mouse gives relative steps, one event per axis that moved. Free, it gives its
	// position in the window, and only once the engine is initialized.
	if (mouseGrabbed) {
		if (m.xrel != 0) {
			Sys_QueEvent(SEV_MOUSE, m.xrel, 0, 0, nullptr, 0);
			AddMouseAction(M_DELTAX, m.xrel);
		}
		if (m.yrel != 0) {
			Sys_QueEvent(SEV_MOUSE, 0, m.yrel, 0, nullptr, 0);
			AddMouseAction(M_DELTAY, m.yrel);
		}
	} else if (common->IsInitialized()) {
		Sys_QueEvent(SEV_MOUSE_ABSOLUTE, m.x, m.y, 0, nullptr, 0);
	}
}

void HandleMouseWheel(const SDL_MouseWheelEvent& w) {
	if (w.which == SDL_TOUCH_MOUSEID) {
		return;
	}
	// With a flipped wheel SDL reports the opposite sign, so it is turned back and a positive
	// count means up on both kinds.
	const int notches = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
	const int key = notches < 0 ? K_MWHEELDOWN : K_MWHEELUP;
	// A wheel has no held state, so each notch is a press and a release. Three notches down give
	// three K_MWHEELDOWN pairs but a single M_DELTAZ of -3.
	for (int i = 0; i < (notches < 0 ? -notches : notches); i++) {
		Sys_QueEvent(SEV_KEY, key, 1, 0, nullptr, 0);
		Sys_QueEvent(SEV_KEY, key, 0, 0, nullptr, 0);
	}
	AddMouseAction(M_DELTAZ, notches);
}

// After the generator forgets every key, the keyboard keys still held are held again for the next command, so
// that one held through a capture or a release (the scoreboard key, a move) reads held until it comes up; a key
// bound to an impulse is left out, as its press alone fires it.
void HoldKeysStillDown() {
	if (!activeApp || !keyboardOpened) {
		return;
	}
	int count = 0;
	// The array is indexed by scan code and belongs to SDL; count is its length.
	const Uint8* state = SDL_GetKeyboardState(&count);
	for (int sc = 0; sc < count && state != nullptr; sc++) {
		const int keyNum = state[sc] != 0 ? KeyNumForScancode(static_cast<SDL_Scancode>(sc)) : 0;
		const int action = keyNum != 0 ? kuKeyInput::GetUsercmdAction(keyNum) : UB_NONE;
		if (keyNum != 0 && (action < UB_IMPULSE0 || action > UB_IMPULSE31) && numPendingKeys < MAX_BUFFERED) {
			// Written straight to the list and not through QueueKey, so the system queue does not
			// get a second press for a key that never came up.
			pendingKeys[numPendingKeys++] = {keyNum, true};
		}
	}
}

void CaptureMouse(bool capture) {
	SDL_Window* window = kuPosix::MainWindow();
	if (capture) {
		// A capture already in force is left alone, so the generator is not cleared again for
		// nothing.
		if (!in_mouse.GetBool() || mouseGrabbed || !mouseOpened || window == nullptr) {
			return;
		}
		// If SDL refuses, the flag stays false and IN_Frame tries again on its next call.
		mouseGrabbed = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
		numPendingMouse = 0;  // nothing from before the capture
		// Must come before HoldKeysStillDown, which puts back what this forgets.
		usercmdGen->Clear();
		HoldKeysStillDown();
	} else {
		// Releasing a mouse that was not captured changes nothing and leaves the generator's keys
		// alone.
		if (mouseGrabbed) {
			SDL_SetRelativeMouseMode(SDL_FALSE);
			// no mouse button stays held across the release
			usercmdGen->Clear();
			HoldKeysStillDown();
		}
		mouseGrabbed = false;
	}
}

}  // namespace

// Fits a size between 4:3 and 16:9 by changing only the side that does not lead, after raising
// both to at least 160x120.
void kuPosix::SizeWithinAspect(int edge, int& width, int& height) {
	width = width < 160 ? 160 : width;
	height = height < 120 ? 120 : height;
	auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
	if (edge == 1 || edge == 2) {
		// Width leads: at 1600 the height may lie between 900 and 1200.
		height = clamp(height, width * 9 / 16, width * 3 / 4);
	} else {
		// Height leads for the other edges and the corners: at 900 the width may lie between 1200
		// and 1600.
		width = clamp(width, height * 4 / 3, height * 16 / 9);
	}
}

void kuPosix::WindowCreated() {
	SDL_Window* window = MainWindow();
	SDL_GetWindowSize(window, &lastWidth, &lastHeight);
	// The task-switching keys reach the game instead of the desktop while it has the keyboard.
	SDL_SetWindowKeyboardGrab(window, win_notaskkeys.GetInteger() != 0 ? SDL_TRUE : SDL_FALSE);
	// Asks for the present focus, so activeApp is right even before the first focus event for this
	// window is handled.
	activeApp = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// The mouse is released first, while activeApp still tells HoldKeysStillDown to keep the held
// keys.
void kuPosix::WindowDestroyed() {
	CaptureMouse(false);
	activeApp = false;
	lastWidth = lastHeight = 0;
}

bool kuPosix::IsActiveApp() {
	return activeApp;
}

bool kuPosix::IsMouseGrabbed() {
	return mouseGrabbed;
}

// What the engine last asked for, which can differ from IsMouseGrabbed until IN_Frame has run or
// while the window lacks the focus.
bool kuPosix::MouseReleaseRequested() {
	return mouseReleased;
}

void kuPosix::HandleEvent(const SDL_Event& ev) {
	switch (ev.type) {
		case SDL_QUIT:
			cmdSystem->BufferCommandText(EXEC_APPEND, "quit\n");
			break;
		case SDL_WINDOWEVENT:
			HandleWindowEvent(ev.window);
			break;
		case SDL_KEYDOWN:
		case SDL_KEYUP:
			HandleKey(ev.key);
			break;
		case SDL_TEXTINPUT:
			QueueText(ev.text.text);
			break;
		case SDL_MOUSEMOTION:
			HandleMouseMotion(ev.motion);
			break;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			HandleMouseButton(ev.button);
			break;
		case SDL_MOUSEWHEEL:
			HandleMouseWheel(ev.wheel);
			break;
		// Only arrivals need a hint. Sample notices a removed pad by itself on every pass.
		case SDL_CONTROLLERDEVICEADDED:
			ProbeGamePadsNow();
			break;
		default:
			break;
	}
}

void kuPosix::PumpWindowEvents() {
	// With neither subsystem running there is nothing to fetch events from.
	if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
		return;
	}
	SDL_Event ev;
	while (SDL_PollEvent(&ev) == 1) {
		HandleEvent(ev);
	}
}

void Sys_InitInput() {
	common->Printf("\n------- Input Initialization -------\n");
	if (in_mouse.GetBool()) {
		// Set before IN_Frame, since CaptureMouse refuses while the mouse is not opened.
		mouseOpened = true;
		mouseReleased = false;
		common->Printf("mouse: SDL initialized.\n");
		IN_Frame();
	} else {
		common->Printf("Mouse control not active.\n");
	}
	keyboardOpened = true;
	numPendingKeys = numPolledKeys = 0;
	common->Printf("keyboard: SDL initialized.\n");
	common->Printf("------------------------------------\n");
	in_mouse.ClearModified();
}

// Lets go of the mouse first and empties the lists last, because the release itself can put held
// keys into pendingKeys.
void Sys_ShutdownInput() {
	CaptureMouse(false);
	mouseOpened = false;
	keyboardOpened = false;
	numPendingKeys = numPolledKeys = numPendingMouse = 0;
}

// Works out whether the mouse should be captured now and calls CaptureMouse only when that differs
// from the present state, so it can run every frame.
void IN_Frame() {
	bool shouldGrab = in_mouse.GetBool();
	// Full screen on a monitor keeps the mouse whatever the focus says.
	if (glimpConfig.fullScreen <= 0 || kuPosix::MainWindow() == nullptr) {
		shouldGrab = shouldGrab && activeApp && !mouseReleased && !movingWindow;
	}
	if (shouldGrab != mouseGrabbed) {
		CaptureMouse(shouldGrab);
	}
}

// Freeing the mouse acts at once; taking it waits for the next IN_Frame, which checks the focus
// and the cvar too.
void Sys_GrabMouseCursor(bool grabCursor) {
	mouseReleased = !grabCursor;
	if (!grabCursor) {
		IN_Frame();
	}
}

// Hands over the changes since the last poll as a fixed copy and starts a new list. The count
// returned is the range of n for Sys_ReturnKeyboardInputEvent.
int Sys_PollKeyboardInputEvents() {
	if (!keyboardOpened) {
		return 0;
	}
	memcpy(polledKeys, pendingKeys, sizeof(keyRecord_t) * static_cast<size_t>(numPendingKeys));
	numPolledKeys = numPendingKeys;
	numPendingKeys = 0;
	return numPolledKeys;
}

// Returns the key number, or 0 with both outputs cleared when n is outside the latest poll.
int Sys_ReturnKeyboardInputEvent(const int n, int& ch, bool& state) {
	if (n < 0 || n >= numPolledKeys) {
		ch = 0;
		state = false;
		return 0;
	}
	ch = polledKeys[n].key;
	state = polledKeys[n].down;
	return ch;
}

void Sys_EndKeyboardInputEvents() {}

// Copies straight into the caller's array, so unlike the keyboard there is no second call to fetch
// entries.
int Sys_PollMouseInputEvents(int mouseEvents[256][2]) {
	if (!mouseOpened || !mouseGrabbed) {
		// Actions left from before a release are thrown away rather than delivered after the next
		// capture.
		numPendingMouse = 0;
		return 0;
	}
	const int count = numPendingMouse;
	memcpy(mouseEvents, pendingMouse, sizeof(int) * 2 * static_cast<size_t>(count));
	numPendingMouse = 0;
	return count;
}

// Runs KeyNumForScancode backwards by trying every scan code, then asks SDL what the current
// layout has there. On a French layout the K_Q position gives 'a', while a key such as F1 gives 0.
int Sys_KeyNumCharacter(int keyNum) {
	if (keyNum <= 0 || keyNum > 255 || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
		return 0;
	}
	for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
		if (KeyNumForScancode((SDL_Scancode)sc) == keyNum) {
			const SDL_Keycode code = SDL_GetKeyFromScancode((SDL_Scancode)sc);
			// key codes below the scan-code mask are the characters the layout gives
			return (code & SDLK_SCANCODE_MASK) == 0 ? (int)code : 0;
		}
	}
	return 0;
}
