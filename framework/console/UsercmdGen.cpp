// The user-command record's comparison and delta form, and the generator that
// turns keys, mouse and one game pad into one command per frame.

#include "framework/console/UsercmdGen.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGenLocal.h"
#include "game/Game.h"
#include "kulib/BitMsg.h"
#include "sys/Input.h"
#include "sys/Sys.h"

// The generator zeroes its command with memset, which is valid just for a type without
// constructors or virtual functions.
static_assert(std::is_trivial_v<usercmd_t>, "usercmd_t is a plain record");

/*
===============================================================================
    The record
===============================================================================
*/

bool usercmd_t::operator==(const usercmd_t& other) const {
	// Position, speedSquared and the two game times are left out, so commands that differ just in
	// those compare equal.
	return buttons == other.buttons && forwardMove == other.forwardMove && rightMove == other.rightMove &&
	       angles[0] == other.angles[0] && angles[1] == other.angles[1] && angles[2] == other.angles[2] &&
	       impulse == other.impulse && impulseSequence == other.impulseSequence && mouseX == other.mouseX &&
	       mouseY == other.mouseY && fireCount == other.fireCount;
}

namespace {

// Sends the difference to base in the low bits and adds it back mod 2^bits, so wrapping does no
// harm. With 8 bits, base 250 and value 5 give delta 11, and reading gives 261 & 255 = 5. The
// final cast restores the sign: 253 read into an int8_t is -3.
template <class T>
void DeltaInt(kuSerializer& ser, T& value, T base, int bits) {
	kuBitMsg& msg = ser.GetMsg();
	// Shifting a 32-bit value by 32 is undefined, hence the separate case.
	const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
	if (ser.IsWriting()) {
		const uint32_t delta = ((uint32_t)value - (uint32_t)base) & mask;
		msg.WriteBits((int)delta, bits);
	} else {
		const uint32_t delta = (uint32_t)msg.ReadBits(bits);
		value = (T)(((uint32_t)base + delta) & mask);
	}
}

// Sends the raw bits of the float difference. Both ends must use the same base, as the reader adds
// the difference to its own copy.
void DeltaFloat(kuSerializer& ser, float& value, float base) {
	kuBitMsg& msg = ser.GetMsg();
	if (ser.IsWriting()) {
		const float delta = value - base;
		uint32_t bitsOf;
		memcpy(&bitsOf, &delta, 4);
		msg.WriteBits((int)bitsOf, 32);
	} else {
		const uint32_t bitsOf = (uint32_t)msg.ReadBits(32);
		float delta;
		memcpy(&delta, &bitsOf, 4);
		value = base + delta;
	}
}

}  // namespace

// The order and widths here are the stream format, 296 bits in all, and one code path serves
// writing and reading, so the two cannot drift apart. mouseX and mouseY are not sent; reading
// leaves them as they were.
void usercmd_t::Serialize(kuSerializer& ser, const usercmd_t& base) {
	DeltaInt(ser, buttons, base.buttons, 8);
	DeltaInt(ser, forwardMove, base.forwardMove, 8);
	DeltaInt(ser, rightMove, base.rightMove, 8);
	DeltaInt(ser, angles[0], base.angles[0], 16);
	DeltaInt(ser, angles[1], base.angles[1], 16);
	DeltaInt(ser, angles[2], base.angles[2], 16);
	DeltaFloat(ser, position.x, base.position.x);
	DeltaFloat(ser, position.y, base.position.y);
	DeltaFloat(ser, position.z, base.position.z);
	DeltaInt(ser, clientGameMs, base.clientGameMs, 32);
	DeltaInt(ser, serverGameMs, base.serverGameMs, 32);
	DeltaInt(ser, fireCount, base.fireCount, 16);
	DeltaFloat(ser, speedSquared, base.speedSquared);
	DeltaInt(ser, impulse, base.impulse, 8);
	DeltaInt(ser, impulseSequence, base.impulseSequence, 8);
}

/*
===============================================================================
    Console variables
===============================================================================
*/

namespace {

kuCVar joy_mergedThreshold("joy_mergedThreshold", "1", CVAR_BOOL | CVAR_ARCHIVE,
                           "If the thresholds aren't merged, you drift more off center");
// Chooses JoystickMove2 when set and JoystickMove when clear; MakeCurrent reads it for each
// command, so a change works at once.
kuCVar joy_newCode("joy_newCode", "1", CVAR_BOOL | CVAR_ARCHIVE, "Use the new codepath");
kuCVar joy_triggerThreshold("joy_triggerThreshold", "0.05", CVAR_FLOAT | CVAR_ARCHIVE,
                            "how far the joystick triggers have to be pressed before they register as down");
// Stick deflection up to this value counts as zero. What lies beyond is rescaled, so output starts
// from the bottom of the curve and does not jump.
kuCVar joy_deadZone("joy_deadZone", "0.2", CVAR_FLOAT | CVAR_ARCHIVE,
                    "specifies how large the dead-zone is on the joystick");
// The deflection that counts as full. JoypadFunction returns zero for both axes if this is not
// above joy_deadZone.
kuCVar joy_range("joy_range", "1.0", CVAR_FLOAT | CVAR_ARCHIVE, "allow full range to be mapped to a smaller offset");
kuCVar joy_gammaLook("joy_gammaLook", "1", CVAR_INTEGER | CVAR_ARCHIVE,
                     "use a log curve instead of a power curve for movement");
// HandleJoystickAxis uses this exponent when joy_gammaLook is 0; JoypadFunction does not read it.
kuCVar joy_powerScale("joy_powerScale", "2", CVAR_FLOAT | CVAR_ARCHIVE, "Raise joystick values to this power");
kuCVar joy_pitchSpeed("joy_pitchSpeed", "100", CVAR_FLOAT | CVAR_ARCHIVE,
                      "pitch speed when pressing up or down on the joystick", 60, 600);
kuCVar joy_yawSpeed("joy_yawSpeed", "240", CVAR_FLOAT | CVAR_ARCHIVE,
                    "pitch speed when pressing left or right on the joystick", 60, 600);
kuCVar joy_dampenLook("joy_dampenLook", "1", CVAR_BOOL | CVAR_ARCHIVE, "Do not allow full acceleration on look");
// At 16 ms per command the default lets the look value grow by 0.048 a command. JoystickMove2 does
// not apply it to the sticks.
kuCVar joy_deltaPerMSLook("joy_deltaPerMSLook", "0.003", CVAR_FLOAT | CVAR_ARCHIVE,
                          "Max amount to be added on look per MS");
kuCVar in_mouseSpeed("in_mouseSpeed", "1", CVAR_FLOAT | CVAR_ARCHIVE, "speed at which the mouse moves", 0.25f, 4.0f);
kuCVar in_alwaysRun("in_alwaysRun", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_ARCHIVE,
                    "always run (reverse _speed button) - only in MP");
kuCVar in_useJoystick("in_useJoystick", "0", CVAR_BOOL | CVAR_ARCHIVE, "enables/disables the gamepad for PC use");
kuCVar in_joystickRumble("in_joystickRumble", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_ARCHIVE, "enable joystick rumble");
kuCVar in_invertLook(
    "in_invertLook", "0", CVAR_BOOL | CVAR_ARCHIVE,
    "inverts the look controls so the forward looks up (flight controls) - the proper way to play games!");
kuCVar in_mouseInvertLook(
    "in_mouseInvertLook", "0", CVAR_BOOL | CVAR_ARCHIVE,
    "inverts the look controls so the forward looks up (flight controls) - the proper way to play games!");
// Degrees per second, applied by AdjustAngles with a fixed step per command.
kuCVar in_yawspeed("in_yawspeed", "140", CVAR_FLOAT | CVAR_SYSTEM | CVAR_ARCHIVE,
                   "yaw change speed when holding down _left or _right button");
kuCVar in_pitchspeed("in_pitchspeed", "140", CVAR_FLOAT | CVAR_SYSTEM | CVAR_ARCHIVE,
                     "pitch change speed when holding down look _lookUp or _lookDown button");
kuCVar in_anglespeedkey("in_anglespeedkey", "1.5", CVAR_FLOAT | CVAR_SYSTEM | CVAR_ARCHIVE,
                        "angle change scale when holding down _speed button");
kuCVar in_toggleRun("in_toggleRun", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_ARCHIVE,
                    "pressing _speed button toggles run on/off - only in MP");
kuCVar in_toggleCrouch("in_toggleCrouch", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_ARCHIVE,
                       "pressing _movedown button toggles player crouching/standing");
kuCVar in_toggleZoom("in_toggleZoom", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_ARCHIVE,
                     "pressing _zoom button toggles zoom on/off");
kuCVar sensitivity("sensitivity", "5", CVAR_FLOAT | CVAR_SYSTEM | CVAR_ARCHIVE, "mouse view sensitivity");
// Degrees per mouse count after sensitivity: with the defaults one count turns the view by 5 *
// 0.022 = 0.11 degrees.
kuCVar m_pitch("m_pitch", "0.022", CVAR_FLOAT | CVAR_SYSTEM | CVAR_ARCHIVE, "mouse pitch scale");
kuCVar m_yaw("m_yaw", "0.022", CVAR_FLOAT | CVAR_SYSTEM | CVAR_ARCHIVE, "mouse yaw scale");
kuCVar m_smooth("m_smooth", "1", CVAR_INTEGER | CVAR_SYSTEM | CVAR_ARCHIVE,
                "number of samples blended for mouse viewing", 1, 8, kuCmdSystem::ArgCompletion_Integer<1, 8>);
kuCVar m_showMouseRate("m_showMouseRate", "0", CVAR_BOOL | CVAR_SYSTEM, "shows mouse movement");

}  // namespace

// The index is the action number that CommandStringUsercmdData returns, so the order must match
// the UB_ constants. Reordering one without the other makes bindings trigger the wrong action.
const char* const userCmdStrings[UB_MAX_BUTTONS] = {
    "",           "_moveUp",    "_moveDown",  "_left",      "_right",     "_forward",   "_back",       "_lookUp",
    "_lookDown",  "_moveLeft",  "_moveRight", "_attack",    "_speed",     "_zoom",      "_showScores", "_use",
    "_impulse0",  "_impulse1",  "_impulse2",  "_impulse3",  "_impulse4",  "_impulse5",  "_impulse6",   "_impulse7",
    "_impulse8",  "_impulse9",  "_impulse10", "_impulse11", "_impulse12", "_impulse13", "_impulse14",  "_impulse15",
    "_impulse16", "_impulse17", "_impulse18", "_impulse19", "_impulse20", "_impulse21", "_impulse22",  "_impulse23",
    "_impulse24", "_impulse25", "_impulse26", "_impulse27", "_impulse28", "_impulse29", "_impulse30",  "_impulse31"};

namespace {

// Bounds every index into keyStates; must stay equal to K_LAST_KEY.
const int NUM_KEYS = 304;
// Makes 0.01 * LOG_BASE^(100 * m) equal 0.01 * 100^m: m = 1 gives 1, m = 0.5 gives 0.1, and m = 0
// gives 0.01, not 0.
const double LOG_BASE = 1.0471285581588745;  // 100 ^ (1 / 100)

// Saturates so that the int8_t casts at the callers cannot wrap: 127 + 127 = 254 becomes 127, not
// -2.
int ClampMove(float v) {
	const int i = (int)v;  // toward zero
	return i < -128 ? -128 : (i > 127 ? 127 : i);
}

// Returns a large finite number for a zero or tiny length, which lets Length multiply 0 by it and
// get 0 instead of a NaN.
float InvLength(float lengthSqr) {
	return lengthSqr <= kuMath::FLT_SMALLEST_NON_DENORMAL ? 1e30f : 1.0f / sqrtf(lengthSqr);
}

float Length(kuVec2 v) {
	const float sqr = v.x * v.x + v.y * v.y;
	return sqr * InvLength(sqr);
}

// Falls back to 1, which leaves the look speed unscaled, while no game is loaded.
float AimAssistSensitivity() {
	kuGame* g = common->Game();
	return g != nullptr ? g->GetAimAssistSensitivity() : 1.0f;
}

// Used by BuildCurrentUsercmd whenever SetDevices has given no other source.
kuUsercmdDevices platformDevices;

}  // namespace

kuUsercmdGenLocal localUsercmdGen;
kuUsercmdGen* usercmdGen = &localUsercmdGen;

/*
===============================================================================
    Devices
===============================================================================
*/

int kuUsercmdDevices::Milliseconds() {
	return Sys_Milliseconds();
}
int kuUsercmdDevices::PollMouse(int events[256][2]) {
	return Sys_PollMouseInputEvents(events);
}
int kuUsercmdDevices::PollKeyboard() {
	return Sys_PollKeyboardInputEvents();
}
// The character is dropped; the key number is returned as well as stored, so the caller can test
// it for > 0.
int kuUsercmdDevices::ReturnKeyboard(int n, int& key, bool& down) {
	int ch = 0;
	key = Sys_ReturnKeyboardInputEvent(n, ch, down);
	return key;
}
void kuUsercmdDevices::EndKeyboard() {
	Sys_EndKeyboardInputEvents();
}
int kuUsercmdDevices::PollJoystick(int deviceNum) {
	return Sys_PollJoystickInputEvents(deviceNum);
}
bool kuUsercmdDevices::ReturnJoystick(int n, int& action, int& value) {
	return Sys_ReturnJoystickInputEvent(n, action, value);
}
void kuUsercmdDevices::EndJoystick() {
	Sys_EndJoystickInputEvents();
}

/*
===============================================================================
    Generator
===============================================================================
*/

void buttonState_t::SetKeyState(int keyState, bool toggle) {
	// Without toggle, the state follows the key. With toggle, a flip happens on the press and held
	// blocks further flips until release: press, hold, release, press gives on = 1, 1, 1, 0.
	if (!toggle) {
		held = false;
		on = keyState;
	} else if (!keyState) {
		held = false;
	} else if (!held) {
		held = true;
		on ^= 1;
	}
}

// Keeps the pointer without taking ownership, so the object must outlive its use here. Null goes
// back to the platform devices.
void kuUsercmdGenLocal::SetDevices(kuUsercmdDevices* d) {
	devices = d;
}

// The toggles are reset here and not in Clear, so a plain Clear leaves a toggled crouch, run or
// zoom as it was.
void kuUsercmdGenLocal::InitForNewMap() {
	lastImpulseSequence = 0;
	lastImpulse = 0;
	toggledCrouch.Clear();
	toggledRun.Clear();
	toggledZoom.Clear();
	Clear();
	ClearAngles();
}

// Lifts every inhibit reason too. A key still physically down counts as up afterwards, so Key
// ignores its later release. The running mouse totals and the smoothing history are kept.
void kuUsercmdGenLocal::Clear() {
	memset(buttonStates, 0, sizeof(buttonStates));
	memset(keyStates, 0, sizeof(keyStates));
	memset(joystickAxes, 0, sizeof(joystickAxes));
	inhibitMask = 0;
	mouseDown = false;
	mouseDx = mouseDy = 0;
	mouseButton = 0;
}

void kuUsercmdGenLocal::ClearAngles() {
	viewAngles.Set(0, 0, 0);
}

// One bit per reason, so input resumes when the last reason is lifted. Reasons are not counted:
// setting one twice and lifting it once frees it. Numbers wrap at 32, so 33 shares the bit of 1.
void kuUsercmdGenLocal::InhibitUsercmd(int reason, bool inhibit) {
	const int bit = 1 << ((unsigned)reason % 32);
	inhibitMask = inhibit ? (inhibitMask | bit) : (inhibitMask & ~bit);
}

int kuUsercmdGenLocal::CommandStringUsercmdData(const char* cmdString) {
	if (cmdString == nullptr || cmdString[0] == '\0') {
		return UB_NONE;
	}
	// Starts at 1 because entry 0 is the empty name, which the check above has already answered.
	for (int i = 1; i < UB_MAX_BUTTONS; i++) {
		if (kuStr::Icmp(cmdString, userCmdStrings[i]) == 0) {
			return i;
		}
	}
	return UB_NONE;
}

void kuUsercmdGenLocal::MouseState(int* x, int* y, int* button, bool* down) {
	*x = continuousMouseX;
	*y = continuousMouseY;
	*button = mouseButton;
	*down = mouseDown;
}

// buttonStates counts the held keys per action, so two keys bound to one action still give 1, and
// releasing one keeps it down. The unsigned comparison also rejects negative numbers. Callers use
// the 0 or 1 in arithmetic.
int kuUsercmdGenLocal::ButtonState(int key) {
	if ((unsigned)key >= (unsigned)UB_MAX_BUTTONS) {
		return -1;
	}
	return buttonStates[key] > 0 ? 1 : 0;
}

int kuUsercmdGenLocal::KeyState(int key) {
	if ((unsigned)key >= (unsigned)NUM_KEYS) {
		return -1;
	}
	return keyStates[key] ? 1 : 0;
}

// Repeated events for an unchanged key are dropped; otherwise key repeat would raise the action's
// count with no release to match and leave it held.
void kuUsercmdGenLocal::Key(int keyNum, bool down) {
	if ((unsigned)keyNum >= (unsigned)NUM_KEYS || keyStates[keyNum] == down) {
		return;
	}
	keyStates[keyNum] = down;
	const int action = kuKeyInput::GetUsercmdAction(keyNum);
	if ((unsigned)action >= (unsigned)UB_MAX_BUTTONS) {
		return;
	}
	if (down) {
		buttonStates[action]++;
		// The sequence number rises with each press, so pressing the same impulse twice can be
		// told from one press. While input is inhibited the button is still counted but the
		// impulse is discarded.
		if (inhibitMask == 0 && action >= UB_IMPULSE0 && action <= UB_IMPULSE31) {
			currentCommand.impulseSequence++;
			currentCommand.impulse = (uint8_t)(action - UB_IMPULSE0);
		}
	} else if (buttonStates[action] > 0) {
		// The check above stops the count from falling below zero when a release finds an action
		// whose press was not counted.
		buttonStates[action]--;
	}
}

// in_alwaysRun has an effect just in multiplayer; elsewhere the run state comes from _speed alone,
// held or toggled.
bool kuUsercmdGenLocal::IsRunning() const {
	return toggledRun.on != 0 || (in_alwaysRun.GetBool() && common->IsMultiplayer());
}

// Builds one command: read the clock, apply the queued mouse, keyboard and pad events to the key
// and axis states, then let MakeCurrent turn those states into moves, buttons and angles.
void kuUsercmdGenLocal::BuildCurrentUsercmd(int deviceNum) {
	kuUsercmdDevices& dev = devices != nullptr ? *devices : platformDevices;
	pollTime = dev.Milliseconds();
	// Limits the time step to 100 ms, so after a two-second stall a stick at yaw speed 240 turns
	// the view by at most 24 degrees at scale 1.
	if (pollTime - lastPollTime > 100) {
		lastPollTime = pollTime - 100;
	}

	memset(&currentCommand, 0, sizeof(currentCommand));
	// The last impulse and its sequence number are carried over, so a command without a new
	// impulse repeats them instead of looking like a change to zero.
	currentCommand.impulseSequence = (uint8_t)lastImpulseSequence;
	currentCommand.impulse = (uint8_t)lastImpulse;
	// CmdButtons overwrites this, so the value survives just while input is inhibited.
	currentCommand.buttons = in_alwaysRun.GetBool() && common->IsMultiplayer() ? BUTTON_RUN : 0;

	static int mouseEvents[256][2];
	int numMouse = dev.PollMouse(mouseEvents);
	numMouse = numMouse < 0 ? 0 : (numMouse > 256 ? 256 : numMouse);
	for (int i = 0; i < numMouse; i++) {
		const int action = mouseEvents[i][0];
		const int value = mouseEvents[i][1];
		if (action == M_DELTAX) {
			// mouseDx is the motion since the last command and MouseMove consumes it;
			// continuousMouseX is a running total that goes into the command itself.
			mouseDx += value;
			continuousMouseX += value;
		} else if (action == M_DELTAY) {
			mouseDy += value;
			continuousMouseY += value;
		} else if (action >= M_ACTION1 && action <= M_ACTION8) {
			mouseButton = K_MOUSE1 + action;
			mouseDown = value != 0;
			Key(mouseButton, mouseDown);
		} else if (action == M_DELTAZ) {
			const int key = value < 0 ? K_MWHEELDOWN : K_MWHEELUP;
			// a notch is a press and a release, so the wheel never stays held
			for (int n = value < 0 ? -value : value; n > 0; n--) {
				// A value of -2 on a wheel bound to an impulse makes two full presses, raising
				// impulseSequence by two.
				mouseButton = key;
				mouseDown = true;
				Key(key, true);
				Key(key, false);
			}
		}
	}

	const int numKeys = dev.PollKeyboard();
	for (int i = 0; i < numKeys; i++) {
		int key = 0;
		bool down = false;
		// A number of 0 or less means the event carries no key.
		if (dev.ReturnKeyboard(i, key, down) > 0) {
			Key(key, down);
		}
	}
	dev.EndKeyboard();

	if (deviceNum >= 0 && in_useJoystick.GetBool()) {
		const int numJoy = dev.PollJoystick(deviceNum);
		for (int i = 0; i < numJoy; i++) {
			int action = 0;
			int value = 0;
			if (!dev.ReturnJoystick(i, action, value)) {
				continue;
			}
			if (action >= J_ACTION1 && action <= J_ACTION32) {
				Key(K_JOY1 + action - J_ACTION1, value != 0);
			} else if (action >= J_AXIS_LEFT_X && action <= J_AXIS_RIGHT_TRIG) {
				// Scales 32767 to 1.0. The value stays in joystickAxes until another event for
				// that axis arrives, so a stick held still keeps acting.
				joystickAxes[action - J_AXIS_LEFT_X] = (float)value / 32767.0f;
			} else if (action >= J_DPAD_UP && action <= J_DPAD_RIGHT) {
				Key(K_JOY_DPAD_UP + action - J_DPAD_UP, value != 0);
			}
		}
		dev.EndJoystick();
	}

	MakeCurrent();
	// Must follow MakeCurrent, since the stick code multiplies its turn speed by pollTime -
	// lastPollTime.
	lastPollTime = pollTime;
}

// The order matters. Toggles come first because IsRunning and CmdButtons read them, the sticks
// come before KeyMove, which adds to their moves, and the pitch limit comes after everything that
// changes the pitch.
void kuUsercmdGenLocal::MakeCurrent() {
	const float oldPitch = viewAngles.pitch;
	if (inhibitMask == 0) {
		toggledCrouch.SetKeyState(ButtonState(UB_MOVEDOWN), in_toggleCrouch.GetBool());
		toggledRun.SetKeyState(ButtonState(UB_SPEED), in_toggleRun.GetBool() && common->IsMultiplayer());
		toggledZoom.SetKeyState(ButtonState(UB_ZOOM), in_toggleZoom.GetBool());

		MouseMove();
		if (joy_newCode.GetBool()) {
			JoystickMove2();
		} else {
			JoystickMove();
		}
		AdjustAngles();
		CmdButtons();
		KeyMove();

		if (kuGame* g = common->Game()) {
			kuAngles aim(0, 0, 0);
			g->GetAimAssistAngles(aim);
			viewAngles.pitch += aim.pitch;
			viewAngles.yaw += aim.yaw;
			viewAngles.roll += aim.roll;
		}
		// No command may change the pitch by more than 90 degrees: from 10, a result of 130 is cut
		// to 100.
		if (viewAngles.pitch - oldPitch > 90) {
			viewAngles.pitch = oldPitch + 90;
		} else if (oldPitch - viewAngles.pitch > 90) {
			viewAngles.pitch = oldPitch - 90;
		}
	} else {
		// Motion made while inhibited is thrown away, so the view does not jump when input
		// resumes.
		mouseDx = 0;
		mouseDy = 0;
	}
	for (int i = 0; i < 3; i++) {
		// Packs a full turn into 16 bits: 90 degrees is 16384, -90 is -16384, and 360 wraps to 0.
		// The cast goes through int so the wrap happens on an integer.
		currentCommand.angles[i] = (int16_t)(int)(viewAngles[i] * 65536.0f / 360.0f);
	}
	currentCommand.mouseX = (int16_t)continuousMouseX;
	currentCommand.mouseY = (int16_t)continuousMouseY;
	// Saved because the next BuildCurrentUsercmd zeroes the command before it restores these two.
	lastImpulseSequence = currentCommand.impulseSequence;
	lastImpulse = currentCommand.impulse;
}

// Averages the last m_smooth samples from a ring of eight. With two samples, 10 then 20 counts
// give 15. Each sample enters that many averages, so smoothing spreads motion over several
// commands without losing it.
void kuUsercmdGenLocal::MouseMove() {
	history[historyCounter & 7][0] = mouseDx;
	history[historyCounter & 7][1] = mouseDy;

	int smooth = m_smooth.GetInteger();
	smooth = smooth < 1 ? 1 : (smooth > 8 ? 8 : smooth);
	int sumX = 0;
	int sumY = 0;
	for (int i = 0; i < smooth; i++) {
		// The + 8 keeps the index from going negative at the start: counter 0 and i = 7 give slot
		// 1.
		sumX += history[(historyCounter - i + 8) & 7][0];
		sumY += history[(historyCounter - i + 8) & 7][1];
	}
	historyCounter++;
	float mx = (float)sumX / smooth;
	float my = (float)sumY / smooth;
	// Tested on the average before sensitivity is applied. The rejected sample stays in the
	// history and counts in the following averages.
	if (fabsf(mx) > 1000 || fabsf(my) > 1000) {
		Sys_DebugPrintf("kuUsercmdGenLocal::MouseMove: Ignoring ridiculous mouse delta.\n");
		mx = my = 0;
	}
	mx *= sensitivity.GetFloat();
	my *= sensitivity.GetFloat();
	if (m_showMouseRate.GetBool()) {
		Sys_DebugPrintf("[%3i %3i  = %5.1f %5.1f] ", mouseDx, mouseDy, mx, my);
	}
	// Cleared after use, or the same motion would be applied again by the next command.
	mouseDx = 0;
	mouseDy = 0;
	// Moving right lowers the yaw: with the defaults, an average of 10 counts turns by 10 * 5 *
	// 0.022 = 1.1 degrees.
	viewAngles.yaw -= m_yaw.GetFloat() * mx * in_mouseSpeed.GetFloat();
	viewAngles.pitch += m_pitch.GetFloat() * in_mouseSpeed.GetFloat() * (in_mouseInvertLook.GetBool() ? -my : my);
}

void kuUsercmdGenLocal::AdjustAngles() {
	// A fixed 16 ms per command, not the measured time: 140 degrees per second gives 2.24 degrees
	// a command, or 3.36 while running at the default scale of 1.5. Opposite keys held together
	// cancel out.
	float speed = 0.016f;
	if (IsRunning()) {
		speed *= in_anglespeedkey.GetFloat();
	}
	viewAngles.yaw -= speed * in_yawspeed.GetFloat() * ButtonState(UB_LOOKRIGHT);
	viewAngles.yaw += speed * in_yawspeed.GetFloat() * ButtonState(UB_LOOKLEFT);
	viewAngles.pitch -= speed * in_pitchspeed.GetFloat() * ButtonState(UB_LOOKUP);
	viewAngles.pitch += speed * in_pitchspeed.GetFloat() * ButtonState(UB_LOOKDOWN);
}

void kuUsercmdGenLocal::CmdButtons() {
	currentCommand.buttons = 0;
	if (ButtonState(UB_ATTACK)) {
		currentCommand.buttons |= BUTTON_ATTACK;
	}
	if (ButtonState(UB_USE)) {
		currentCommand.buttons |= BUTTON_USE;
	}
	if (IsRunning()) {
		currentCommand.buttons |= BUTTON_RUN;
	}
	// Zoom and crouch are read from the toggles, not from ButtonState, so the press-to-toggle
	// settings take effect.
	if (toggledZoom.on) {
		currentCommand.buttons |= BUTTON_ZOOM;
	}
	if (ButtonState(UB_MOVEUP)) {
		currentCommand.buttons |= BUTTON_JUMP;
	}
	if (toggledCrouch.on) {
		currentCommand.buttons |= BUTTON_CROUCH;
	}
}

// Adds the keys to what the sticks have set. A full forward stick plus the forward key stays at
// 127, and a stick at -127 with the forward key gives 0.
void kuUsercmdGenLocal::KeyMove() {
	const int side = 127 * (ButtonState(UB_MOVERIGHT) - ButtonState(UB_MOVELEFT));
	const int forward = 127 * (ButtonState(UB_MOVEFORWARD) - ButtonState(UB_MOVEBACK));
	currentCommand.rightMove = (int8_t)ClampMove((float)(currentCommand.rightMove + side));
	currentCommand.forwardMove = (int8_t)ClampMove((float)(currentCommand.forwardMove + forward));
}

/*
===============================================================================
    Game-pad sticks
===============================================================================
*/

kuVec2 JoypadFunction(kuVec2 raw, float scale, float threshold, float range, transferFunction_t shape,
                      bool mergedThreshold) {
	// Also protects the division by range - threshold below from zero and negative values.
	if (threshold >= range) {
		return kuVec2(0, 0);
	}
	kuVec2 threshed;
	// Merged measures the dead zone on the vector's length and keeps its direction. Otherwise each
	// axis has its own: with threshold 0.2, (0.9, 0.1) becomes (0.7, 0) and the small sideways
	// part is lost.
	if (mergedThreshold) {
		const float length = Length(raw);
		const float over = length - threshold > 0 ? length - threshold : 0;
		const float inv = length > 0 ? 1.0f / length : 0;
		threshed = kuVec2(raw.x * inv * over, raw.y * inv * over);
	} else {
		threshed.x = raw.x > 0 ? (raw.x - threshold > 0 ? raw.x - threshold : 0)
		                       : (raw.x + threshold < 0 ? raw.x + threshold : 0);
		threshed.y = raw.y > 0 ? (raw.y - threshold > 0 ? raw.y - threshold : 0)
		                       : (raw.y + threshold < 0 ? raw.y + threshold : 0);
	}
	// Stretches what is left to 0 .. 1: raw 0.6 with threshold 0.2 and range 1 gives 0.4 / 0.8 =
	// 0.5.
	const float rangeScale = 1.0f / (range - threshold);
	threshed.x *= rangeScale;
	threshed.y *= rangeScale;
	const float magnitude = Length(threshed);
	// Must come before the curve: the logarithmic one yields 0.01 at zero, and the direction would
	// divide by zero.
	if (magnitude <= 0) {
		return kuVec2(0, 0);
	}
	const kuVec2 direction(threshed.x / magnitude, threshed.y / magnitude);
	float curved;
	// Just the length is curved, so the direction is kept. A magnitude of 0.5 gives 0.1
	// logarithmic, 0.25 squared and 0.5 linear.
	switch (shape) {
		case TRANSFER_LOGARITHMIC:
			curved = 0.01f * (float)pow(LOG_BASE, 100.0 * magnitude);
			break;
		case TRANSFER_SQUARED:
			curved = magnitude * magnitude;
			break;
		default:
			curved = magnitude;
			break;
	}
	curved *= scale;
	// Caps the result at length 1, which a raw corner position or a scale above 1 could exceed.
	if (curved > 1) {
		return direction;
	}
	return kuVec2(direction.x * curved, direction.y * curved);
}

// Stretches the stick's circle to a square, so a full diagonal reaches full speed on both axes:
// (0.707, 0.707) becomes about (1, 1) and (0.8, 0.6) becomes (1, 0.75). The work is done with both
// values positive and the larger first; swap and signs are undone at the end.
void kuUsercmdGenLocal::CircleToSquare(float& x, float& y) const {
	const bool negX = x < 0;
	const bool negY = y < 0;
	float ax = fabsf(x);
	float ay = fabsf(y);
	const bool swapped = ay > ax;
	if (swapped) {
		const float t = ax;
		ax = ay;
		ay = t;
	}
	// Near the centre the values stay as they are, which also avoids dividing by a zero ax.
	if (ax < 0.001f) {
		return;
	}
	const float sqr = ax * ax + ay * ay;
	float len = sqr * InvLength(sqr);
	float t;
	if (len > 1) {
		len = 1;
		t = 1;
	} else {
		// The weight grows with the square of the length, so small deflections hardly change and
		// the rim gets the full stretch.
		t = len * len;
	}
	float nx = ax + (len - ax) * t;
	float ny = ay + (ay / ax - ay) * t;
	if (swapped) {
		const float s = nx;
		nx = ny;
		ny = s;
	}
	x = negX ? -nx : nx;
	y = negY ? -ny : ny;
}

void kuUsercmdGenLocal::HandleJoystickAxis(int key, float value, float threshold, bool positive) {
	// Two keys share each stick axis and positive says which half this key covers. Zero passes for
	// both, so a centred stick reaches the release at the end.
	if ((value > 0 && !positive) || (value < 0 && positive)) {
		return;
	}
	const int action = kuKeyInput::GetUsercmdAction(key);
	if (value > threshold || value < -threshold) {
		// Relies on the UB_ order: from UB_ATTACK up an action is a plain button, below it are
		// moves and looks that take an analog amount. Calling Key again each command does no harm,
		// as it ignores an unchanged state.
		if (action >= UB_ATTACK) {
			Key(key, true);
			return;
		}
		if (action < UB_MOVEUP || threshold >= 1) {
			return;
		}
		// Rescales the part beyond the threshold to 0 .. 1: 0.6 with threshold 0.2 gives 0.5.
		// Moves use this value directly, 127 * 0.5 = 63 after truncation, while looks use the
		// curved one.
		const float scaled =
		    value > 0 ? fabsf(value - threshold) / (1 - threshold) : fabsf(value + threshold) / (1 - threshold);
		float curved = joy_gammaLook.GetBool() ? 0.01f * (float)pow(LOG_BASE, 100.0 * scaled)
		                                       : powf(scaled, joy_powerScale.GetFloat());
		if (common->Game() != nullptr) {
			curved *= AimAssistSensitivity();
		}
		const float dt = (float)(pollTime - lastPollTime);
		switch (action) {
			case UB_MOVEFORWARD:
				currentCommand.forwardMove = (int8_t)ClampMove(currentCommand.forwardMove + 127 * scaled);
				break;
			case UB_MOVEBACK:
				currentCommand.forwardMove = (int8_t)ClampMove(currentCommand.forwardMove - 127 * scaled);
				break;
			case UB_MOVERIGHT:
				currentCommand.rightMove = (int8_t)ClampMove(currentCommand.rightMove + 127 * scaled);
				break;
			case UB_MOVELEFT:
				currentCommand.rightMove = (int8_t)ClampMove(currentCommand.rightMove - 127 * scaled);
				break;
			case UB_LOOKLEFT:
			case UB_LOOKRIGHT: {
				if (joy_dampenLook.GetBool()) {
					// Limits growth but not decrease. From 0 with 16 ms steps, a target of 0.1 is
					// reached as 0.048, 0.096, 0.1, while letting go slows the turn at once.
					const float most = lastLookYaw + joy_deltaPerMSLook.GetFloat() * dt;
					curved = curved < most ? curved : most;
					lastLookYaw = curved;
				}
				// dt is in milliseconds, hence the 0.001: a full value over 16 ms at speed 240
				// turns by 3.84 degrees.
				const float turn = curved * dt * 0.001f * joy_yawSpeed.GetFloat();
				viewAngles.yaw += action == UB_LOOKLEFT ? turn : -turn;
				break;
			}
			case UB_LOOKUP:
			case UB_LOOKDOWN: {
				if (joy_dampenLook.GetBool()) {
					const float most = lastLookPitch + joy_deltaPerMSLook.GetFloat() * dt;
					curved = curved < most ? curved : most;
					lastLookPitch = curved;
				}
				const float f = in_invertLook.GetBool() ? -1.0f : 1.0f;
				const float turn = curved * dt * 0.001f * joy_pitchSpeed.GetFloat() * f;
				viewAngles.pitch += action == UB_LOOKUP ? -turn : turn;
				break;
			}
			default:
				break;
		}
	} else if (action >= UB_ATTACK) {
		Key(key, false);
	}
}

// Sends each stick direction through its own key binding, unlike JoystickMove2, which assigns the
// sticks as a whole.
void kuUsercmdGenLocal::JoystickMove() {
	const float threshold = joy_deadZone.GetFloat();
	for (int stick = 0; stick < 2; stick++) {
		float x = joystickAxes[stick * 2];
		float y = joystickAxes[stick * 2 + 1];
		CircleToSquare(x, y);
		// The offsets need the key numbers to run up, down, left, right from the base, as in 272
		// .. 275. Negative y is up and negative x is left.
		const int base = stick == 0 ? K_JOY_STICK1_UP : K_JOY_STICK2_UP;
		HandleJoystickAxis(base + 0, y, threshold, false);
		HandleJoystickAxis(base + 1, y, threshold, true);
		HandleJoystickAxis(base + 2, x, threshold, false);
		HandleJoystickAxis(base + 3, x, threshold, true);
	}
	const float trigger = joy_triggerThreshold.GetFloat();
	if (joystickAxes[4] >= 0) {
		HandleJoystickAxis(K_JOY_TRIGGER1, joystickAxes[4], trigger, true);
	}
	if (joystickAxes[5] >= 0) {
		HandleJoystickAxis(K_JOY_TRIGGER2, joystickAxes[5], trigger, true);
	}
}

void kuUsercmdGenLocal::JoystickMove2() {
	const bool invertLook = in_invertLook.GetBool();
	const float threshold = joy_deadZone.GetFloat();
	const float range = joy_range.GetFloat();
	const transferFunction_t shape = (transferFunction_t)joy_gammaLook.GetInteger();
	const bool merged = joy_mergedThreshold.GetBool();
	const float pitchSpeed = joy_pitchSpeed.GetFloat();
	const float yawSpeed = joy_yawSpeed.GetFloat();
	const float scale = AimAssistSensitivity();

	// This one binding decides the layout: if left on the first stick looks left, that stick looks
	// and the other moves. The other stick bindings are not consulted.
	const bool exchanged = kuKeyInput::GetUsercmdAction(K_JOY_STICK1_LEFT) == UB_LOOKLEFT;
	kuVec2 lookRaw(joystickAxes[exchanged ? 0 : 2], joystickAxes[exchanged ? 1 : 3]);
	const kuVec2 moveRaw(joystickAxes[exchanged ? 2 : 0], joystickAxes[exchanged ? 3 : 1]);
	if (invertLook) {
		lookRaw.y = -lookRaw.y;
	}
	kuVec2 move = JoypadFunction(moveRaw, 1.0f, threshold, range, shape, merged);
	// The aim-assist scale applies to looking alone; movement uses 1.0 above.
	const kuVec2 look = JoypadFunction(lookRaw, scale, threshold, range, shape, merged);

	// Movement alone is squared, so a full diagonal gives 127 on both axes. Looking keeps the
	// round shape, so turn speed is equal in every direction.
	CircleToSquare(move.x, move.y);
	// Up on the stick is negative y, so subtracting makes it a forward move: y = -1 gives 127.
	currentCommand.forwardMove = (int8_t)ClampMove(currentCommand.forwardMove - move.y * 127);
	currentCommand.rightMove = (int8_t)ClampMove(currentCommand.rightMove + move.x * 127);

	const float dt = (float)(pollTime - lastPollTime) * 0.001f;
	viewAngles.pitch += look.y * dt * pitchSpeed;
	viewAngles.yaw += -look.x * dt * yawSpeed;

	const float trigger = joy_triggerThreshold.GetFloat();
	// Triggers still go through their bindings, so they can act as buttons or as analog moves here
	// too.
	if (joystickAxes[4] >= 0) {
		HandleJoystickAxis(K_JOY_TRIGGER1, joystickAxes[4], trigger, true);
	}
	if (joystickAxes[5] >= 0) {
		HandleJoystickAxis(K_JOY_TRIGGER2, joystickAxes[5], trigger, true);
	}
}
