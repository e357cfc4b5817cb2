#ifndef SYS_INPUT_H
#define SYS_INPUT_H

// Keyboard, mouse and game pads. What they do reaches the engine twice: as
// platform events in the queue (console, menus, bindings), and as per-frame
// lists that the user-command generator polls. Key numbers are keyNum_t's
// (framework/console/KeyInput.h). Main thread unless a declaration says otherwise.

// Mouse actions of Sys_PollMouseInputEvents: 0 .. 7 are buttons 1 to 8.
enum sys_mEvents {
	M_ACTION1 = 0,
	M_ACTION8 = 7,
	M_DELTAX = 16,
	M_DELTAY = 17,
	M_DELTAZ = 18,  // wheel notches, positive away from the user
	M_INVALID = 19
};

// Game-pad actions of Sys_ReturnJoystickInputEvent.
enum sys_jEvents {
	J_ACTION1 = 0,  // A, B, X, Y, left and right shoulder, left and right stick press, start, back
	J_ACTION32 = 31,
	J_AXIS_LEFT_X = 32,  // -32768 .. 32767, positive right
	J_AXIS_LEFT_Y = 33,  // positive down
	J_AXIS_RIGHT_X = 34,
	J_AXIS_RIGHT_Y = 35,
	J_AXIS_LEFT_TRIG = 36,  // trigger byte * 128
	J_AXIS_RIGHT_TRIG = 37,
	J_DPAD_UP = 38,
	J_DPAD_DOWN = 39,
	J_DPAD_LEFT = 40,
	J_DPAD_RIGHT = 41,
	MAX_JOY_EVENT = 42
};

const int MAX_INPUT_DEVICES = 4;  // game-pad slots

// Prints the input banner, opens the mouse when in_mouse is set and the keyboard.
// Called when OpenGL starts and by "in_restart".
void Sys_InitInput();
void Sys_ShutdownInput();
// Decides whether the mouse is captured; every frame.
void IN_Frame();
// False releases the mouse now; true lets the next frame capture it.
void Sys_GrabMouseCursor(bool grabCursor);

// Key presses and releases since the last poll (at most 256).
int Sys_PollKeyboardInputEvents();
// The key number; false indices give 0.
int Sys_ReturnKeyboardInputEvent(const int n, int& ch, bool& state);
void Sys_EndKeyboardInputEvents();
// The character the keyboard layout gives a keyboard number (1 .. 255) without modifiers; 0 when none or before
// the window layer starts.
int Sys_KeyNumCharacter(int keyNum);

// Mouse actions since the last poll as (action, value) pairs; at most 256.
int Sys_PollMouseInputEvents(int mouseEvents[256][2]);

// Samples gathered for one controller (0 .. 3) since its last poll; none while
// the window is inactive.
int Sys_PollJoystickInputEvents(int deviceNum);
// False outside 0 .. MAX_JOY_EVENT - 1 and past the last poll's count.
bool Sys_ReturnJoystickInputEvent(const int n, int& action, int& value);
void Sys_EndJoystickInputEvents();
// Motor speeds, clamped to 0 .. 65535, for a controller that answered at the last sample.
void Sys_SetRumble(int device, int low, int hi);

// The game pads as the engine sees them; one instance, started at the end of Sys_Init.
class kuJoystick {
public:
	virtual ~kuJoystick() {}
	// Starts the "Joystick" sampling thread, which samples every 4 ms.
	virtual bool Init() = 0;
	virtual void Shutdown() {}
	virtual void Deactivate() {}
	virtual void SetRumble(int deviceNum, int rumbleLow, int rumbleHigh) = 0;
	virtual int PollInputEvents(int inputDeviceNum) = 0;
	virtual bool ReturnInputEvent(const int n, int& action, int& value) = 0;
	virtual void EndInputEvents() {}
};

// The one instance.
kuJoystick* Sys_GamePad();

#endif
