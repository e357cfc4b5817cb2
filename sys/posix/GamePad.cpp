// Game pads through SDL's game-controller interface in four slots. The "Joystick"
// thread samples them every 4 ms and keeps every button bit seen since the last
// poll, so that a press shorter than a frame is noticed; the main thread polls a
// slot per frame and turns changes into key, axis and action events.

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "kulib/Thread.h"
#include "sys/Input.h"
#include "sys/Session.h"
#include "sys/Sys.h"
#include "sys/Threading.h"
#include "sys/posix/PosixLocal.h"

namespace {

// The pad's button bits, laid out as the poll reads them.
enum {
	PAD_DPAD_UP = 0x0001,
	PAD_DPAD_DOWN = 0x0002,
	PAD_DPAD_LEFT = 0x0004,
	PAD_DPAD_RIGHT = 0x0008,
	PAD_START = 0x0010,
	PAD_BACK = 0x0020,
	PAD_LEFT_THUMB = 0x0040,
	PAD_RIGHT_THUMB = 0x0080,
	PAD_LEFT_SHOULDER = 0x0100,
	PAD_RIGHT_SHOULDER = 0x0200,
	PAD_A = 0x1000,
	PAD_B = 0x2000,
	PAD_X = 0x4000,
	PAD_Y = 0x8000
};

// One row ties an SDL button to its bit in padState_t and to the action number that the poll posts
// for it.
struct padBit_t {
	SDL_GameControllerButton button;
	int bit;
	int action;
};
// The table is read both ways: Sample goes from SDL button to bit, ActionOfBit from bit to action.
// A button needs a row here to be sampled at all, and each bit must appear once, as ActionOfBit
// stops at the first match.
const padBit_t padBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_DPAD_UP, J_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DPAD_DOWN, J_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_DPAD_LEFT, J_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_DPAD_RIGHT, J_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, PAD_START, 8},
    {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK, 9},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_LEFT_THUMB, 6},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_RIGHT_THUMB, 7},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER, 4},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_A, PAD_A, 0},
    {SDL_CONTROLLER_BUTTON_B, PAD_B, 1},
    {SDL_CONTROLLER_BUTTON_X, PAD_X, 2},
    {SDL_CONTROLLER_BUTTON_Y, PAD_Y, 3},
};

// The action of a button bit; -1 for bits that are no button (they were read as A once).
int ActionOfBit(int bit) {
	for (const padBit_t& b : padBits) {
		if (b.bit == bit) {
			return b.action;
		}
	}
	return -1;
}

// One reading of a pad. All zero means a pad at rest, which is how the records start and what the
// poll puts in place of a reading while the system UI shows.
struct padState_t {
	uint32_t packet;  // changes with every new sample that differs
	uint16_t buttons;
	// Triggers run from 0 to 255, since Sample drops the low seven bits of SDL's 0 to 32767.
	uint8_t leftTrigger;
	uint8_t rightTrigger;
	int16_t thumbLX;  // positive right and up, as the poll expects
	int16_t thumbLY;
	int16_t thumbRX;
	int16_t thumbRY;
};

// The packet number is left out on purpose: Sample uses this result to decide whether that number
// goes up.
bool SameInputs(const padState_t& a, const padState_t& b) {
	return a.buttons == b.buttons && a.leftTrigger == b.leftTrigger && a.rightTrigger == b.rightTrigger &&
	       a.thumbLX == b.thumbLX && a.thumbLY == b.thumbLY && a.thumbRX == b.thumbRX && a.thumbRY == b.thumbRY;
}

// SDL's vertical axes grow downward, so the sign is turned. Negating -32768 would give 32768,
// which does not fit 16 bits, hence the special case of 32767.
int16_t Upward(Sint16 v) {
	return v == -32768 ? 32767 : static_cast<int16_t>(-v);
}

const uint64_t PROBE_INTERVAL_US = 5000000;  // empty slots are probed this often
// Must stay below one second, because SamplingThread carries at most one second per step.
const long SAMPLE_INTERVAL_NS = 4000000;

class kuJoystickPosix : public kuJoystick {
public:
	bool Init() override;
	void SetRumble(int deviceNum, int rumbleLow, int rumbleHigh) override;
	int PollInputEvents(int inputDeviceNum) override;
	bool ReturnInputEvent(const int n, int& action, int& value) override;

	void Sample();
	void Stop();
	// Only raises a flag, so the caller neither waits for a running pass nor touches nextCheck,
	// which Sample clears itself.
	void ProbeNow() { probeNow = true; }

private:
	// The default range is half the travel of a stick: beyond it in either direction the stick
	// also counts as a pressed direction key.
	void PostInputEvent(int inputDeviceNum, int action, int value, int range = 16384);
	void QueueKey(int inputDeviceNum, int key, bool down);
	void QueueAxis(int inputDeviceNum, int axis, int value);

	static int SamplingThread(void* parms);

	// Held just long enough to copy records, and not during Sample's SDL calls, so a poll does not
	// wait for the hardware.
	kuSysMutex mutex;  // guards the sample records below
	padState_t latest[MAX_INPUT_DEVICES] = {};
	padState_t previous[MAX_INPUT_DEVICES] = {};
	// The OR of the buttons of every sample since the last poll, which takes the value and clears
	// it.
	int pressedSincePoll[MAX_INPUT_DEVICES] = {};
	bool connected[MAX_INPUT_DEVICES] = {};

	// the sampling thread's own; sampleMutex lets a test take a pass of its own in between
	kuSysMutex sampleMutex;
	// Opened, closed and used under SDL's joystick lock, because SetRumble and Stop reach these
	// pointers from outside the sampling pass.
	SDL_GameController* pads[MAX_INPUT_DEVICES] = {};
	// The time in microseconds from which an empty slot may be probed again; 0 means at the next
	// pass.
	uint64_t nextCheck[MAX_INPUT_DEVICES] = {};
	// Kept when a pad goes away, so the packet number of a slot goes on counting with the next
	// pad.
	padState_t sampled[MAX_INPUT_DEVICES] = {};
	std::atomic<bool> probeNow{false};

	// the main thread's own
	int numEvents = 0;
	// Pairs of action and value from the latest poll, valid until the next one starts.
	int events[MAX_JOY_EVENT][2] = {};
	// The state last sent for each key, so that QueueKey sends changes only.
	bool buttonStates[MAX_INPUT_DEVICES][K_LAST_KEY] = {};
	// Axes 0 to 3 are the two sticks, 4 and 5 the triggers.
	int joyAxis[MAX_INPUT_DEVICES][6] = {};

	threadHandle_t thread = 0;
	std::atomic<bool> stopping{false};
	bool started = false;
};

// Never destroyed: the sampling thread runs until the process ends.
kuJoystickPosix& gamePad = *new kuJoystickPosix;

bool kuJoystickPosix::Init() {
	if (started) {
		return true;
	}
	if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
		common->Printf("game pads: %s\n", SDL_GetError());
		return false;
	}
	started = true;
	// Cleared before the thread is created, as the thread tests it before its first pass.
	stopping = false;
	thread = Sys_CreateThread(SamplingThread, this, THREAD_HIGHEST, "Joystick", CORE_ANY, 0x40000, false);
	return thread != 0;
}

// Takes Init's steps back in reverse: the thread first, then the pads it samples, then the SDL
// subsystem they were opened from.
void kuJoystickPosix::Stop() {
	if (!started) {
		return;
	}
	stopping = true;
	Sys_DestroyThread(thread);
	thread = 0;
	SDL_LockJoysticks();
	for (SDL_GameController*& pad : pads) {
		if (pad != nullptr) {
			SDL_GameControllerClose(pad);
			pad = nullptr;
		}
	}
	SDL_UnlockJoysticks();
	SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
	started = false;
	kuScopedCriticalSection lock(mutex);
	memset(connected, 0, sizeof(connected));
	// With every probe time at 0, a later Init looks for pads in its first pass instead of waiting
	// out an old interval.
	memset(nextCheck, 0, sizeof(nextCheck));
}

// Sleeps until absolute times 4 ms apart, so the time a pass takes does not lengthen the period.
int kuJoystickPosix::SamplingThread(void* parms) {
	kuJoystickPosix* self = static_cast<kuJoystickPosix*>(parms);
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	while (!self->stopping) {
		self->Sample();
		next.tv_nsec += SAMPLE_INTERVAL_NS;
		if (next.tv_nsec >= 1000000000L) {
			next.tv_nsec -= 1000000000L;
			next.tv_sec++;
		}
		// a late wake-up runs at once rather than piling up
		timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		// Compares whole seconds only. With next at 10.9 and now at 12.0 the schedule restarts
		// from now; with next at 10.0 and now at 11.9 it stays, and the overdue sleeps return at
		// once until it has caught up.
		if (now.tv_sec > next.tv_sec + 1) {
			next = now;
		}
		clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
	}
	return 0;
}

// Works in two stages: it reads every pad into sampled under SDL's lock, then publishes the
// results under mutex for the poll. The two locks are not held together.
void kuJoystickPosix::Sample() {
	kuScopedCriticalSection pass(sampleMutex);
	const uint64_t now = Sys_Microseconds();
	// Reading and clearing in one step keeps a request that arrives during this pass for the next
	// one.
	if (probeNow.exchange(false)) {
		memset(nextCheck, 0, sizeof(nextCheck));
	}
	bool answered[MAX_INPUT_DEVICES] = {};
	SDL_LockJoysticks();
	SDL_GameControllerUpdate();
	for (int slot = 0; slot < MAX_INPUT_DEVICES; slot++) {
		// An unplugged pad frees its slot. The new probe time also keeps the block below from
		// searching again in this same pass.
		if (pads[slot] != nullptr && !SDL_GameControllerGetAttached(pads[slot])) {
			SDL_GameControllerClose(pads[slot]);
			pads[slot] = nullptr;
			nextCheck[slot] = now + PROBE_INTERVAL_US;
		}
		if (pads[slot] == nullptr && (nextCheck[slot] == 0 || now >= nextCheck[slot])) {
			// the first game controller no other slot holds
			for (int i = 0; i < SDL_NumJoysticks() && pads[slot] == nullptr; i++) {
				if (!SDL_IsGameController(i)) {
					continue;
				}
				const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
				bool taken = false;
				// Compared by instance id, because the device index i can shift as pads come and
				// go while the id stays with its pad.
				for (SDL_GameController* other : pads) {
					taken = taken ||
					        (other != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(other)) == id);
				}
				// An open that fails leaves the slot null, and the loop goes on to the next
				// device.
				if (!taken) {
					pads[slot] = SDL_GameControllerOpen(i);
				}
			}
			if (pads[slot] == nullptr) {
				nextCheck[slot] = now + PROBE_INTERVAL_US;
			}
		}
		if (pads[slot] == nullptr) {
			continue;
		}
		SDL_GameController* pad = pads[slot];
		padState_t s = {};
		for (const padBit_t& b : padBits) {
			if (SDL_GameControllerGetButton(pad, b.button)) {
				s.buttons |= static_cast<uint16_t>(b.bit);
			}
		}
		// 32767 becomes 255 and 16384 becomes 128.
		s.leftTrigger = static_cast<uint8_t>(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >> 7);
		s.rightTrigger = static_cast<uint8_t>(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >> 7);
		s.thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
		s.thumbLY = Upward(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
		s.thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
		s.thumbRY = Upward(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
		s.packet = sampled[slot].packet + (SameInputs(s, sampled[slot]) ? 0 : 1);
		sampled[slot] = s;
		answered[slot] = true;
	}
	SDL_UnlockJoysticks();

	kuScopedCriticalSection lock(mutex);
	for (int slot = 0; slot < MAX_INPUT_DEVICES; slot++) {
		if (answered[slot]) {
			// Added to rather than replaced, so a button already up again in the newest sample
			// still shows.
			pressedSincePoll[slot] |= sampled[slot].buttons;
			latest[slot] = sampled[slot];
		}
		connected[slot] = answered[slot];
	}
}

void kuJoystickPosix::SetRumble(int deviceNum, int rumbleLow, int rumbleHigh) {
	if (deviceNum < 0 || deviceNum >= MAX_INPUT_DEVICES) {
		return;
	}
	{
		// The lock covers this check alone and is released before SDL's lock is taken. The pad may
		// close in between, so the pointer is tested again below.
		kuScopedCriticalSection lock(mutex);
		if (!connected[deviceNum]) {
			return;
		}
	}
	auto clamp = [](int v) { return static_cast<Uint16>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
	SDL_LockJoysticks();
	SDL_GameController* pad = pads[deviceNum];
	// SDL wants a duration; the longest it takes stands for "until changed"
	const int result = pad != nullptr ? SDL_GameControllerRumble(pad, clamp(rumbleLow), clamp(rumbleHigh), 0xFFFF) : 0;
	SDL_UnlockJoysticks();
	if (result != 0) {
		kuLib::Warning("SDL_GameControllerRumble error: %s", SDL_GetError());
	}
}

// Repeated states are swallowed here, so callers may pass the current state as often as they like.
void kuJoystickPosix::QueueKey(int inputDeviceNum, int key, bool down) {
	if (buttonStates[inputDeviceNum][key] != down) {
		buttonStates[inputDeviceNum][key] = down;
		Sys_QueEvent(SEV_KEY, key, down ? 1 : 0, 0, nullptr, inputDeviceNum);
	}
}

void kuJoystickPosix::QueueAxis(int inputDeviceNum, int axis, int value) {
	if (joyAxis[inputDeviceNum][axis] != value) {
		joyAxis[inputDeviceNum][axis] = value;
		Sys_QueEvent(SEV_JOYSTICK, axis, value, 0, nullptr, inputDeviceNum);
	}
}

// Sends an action two ways: as key and axis events through the system queue, and as a pair in the
// list that ReturnInputEvent reads.
void kuJoystickPosix::PostInputEvent(int inputDeviceNum, int action, int value, int range) {
	if (action >= J_ACTION1 && action <= J_ACTION32) {
		QueueKey(inputDeviceNum, K_JOY1 + action, value != 0);
	} else if (action >= J_DPAD_UP && action <= J_DPAD_RIGHT) {
		QueueKey(inputDeviceNum, K_JOY_DPAD_UP + (action - J_DPAD_UP), value != 0);
	} else if (action >= J_AXIS_LEFT_X && action <= J_AXIS_RIGHT_Y) {
		static const int keys[4][2] = {{K_JOY_STICK1_LEFT, K_JOY_STICK1_RIGHT},
		                               {K_JOY_STICK1_UP, K_JOY_STICK1_DOWN},
		                               {K_JOY_STICK2_LEFT, K_JOY_STICK2_RIGHT},
		                               {K_JOY_STICK2_UP, K_JOY_STICK2_DOWN}};
		const int* pair = keys[action - J_AXIS_LEFT_X];
		// Both directions are updated each time, so a stick thrown from left to right releases one
		// key and presses the other. With range 16384, a value of 20000 presses the second key and
		// sends axis 19; exactly 16384 presses neither.
		QueueKey(inputDeviceNum, pair[0], value < -range);
		QueueKey(inputDeviceNum, pair[1], value > range);
		QueueAxis(inputDeviceNum, action - J_AXIS_LEFT_X, value * 16 / range);
	} else if (action == J_AXIS_LEFT_TRIG || action == J_AXIS_RIGHT_TRIG) {
		QueueKey(inputDeviceNum, action == J_AXIS_LEFT_TRIG ? K_JOY_TRIGGER1 : K_JOY_TRIGGER2, value > range);
		QueueAxis(inputDeviceNum, action - J_AXIS_LEFT_X, value * 16 / range);
	}
	// A full list drops only the pair; the key and axis events above have already gone out.
	if (numEvents < MAX_JOY_EVENT) {
		events[numEvents][0] = action;
		events[numEvents][1] = value;
		numEvents++;
	}
}

int kuJoystickPosix::PollInputEvents(int inputDeviceNum) {
	// Reset before the checks, so a refused poll also leaves no old events to be read.
	numEvents = 0;
	// While the application is inactive, previous is left alone, so the first poll after focus
	// returns reports the whole difference at once.
	if (inputDeviceNum < 0 || inputDeviceNum >= MAX_INPUT_DEVICES || !kuPosix::IsActiveApp()) {
		return 0;
	}
	padState_t current, old;
	int pressed;
	{
		// Taken and cleared under one lock, so no sample can land between the reading and the
		// reset.
		kuScopedCriticalSection lock(mutex);
		current = latest[inputDeviceNum];
		old = previous[inputDeviceNum];
		pressed = pressedSincePoll[inputDeviceNum];
		previous[inputDeviceNum] = current;
		pressedSincePoll[inputDeviceNum] = 0;
	}
	for (int bit = 0; bit < 32; bit++) {
		const int mask = 1 << bit;
		// Pressed after the last poll and already up again. The comparison below sees no change
		// for such a bit, so the console line is its only trace.
		if ((pressed & mask) != 0 && (old.buttons & mask) == 0 && (current.buttons & mask) == 0) {
			common->Printf("Dropped button press on bit %i\n", bit);
		}
	}
	// The emptied reading lets go of whatever is held while the system UI is up. The record in
	// previous already holds the real sample.
	if (session != nullptr && session->IsSystemUIShowing()) {
		const uint32_t packet = current.packet;
		current = padState_t{};
		current.packet = packet;
	}
	// Only the bits that differ between the two polls are set.
	const int changed = current.buttons ^ old.buttons;
	for (int bit = 0; bit < 16; bit++) {
		const int mask = 1 << bit;
		const int action = ActionOfBit(mask);
		if ((changed & mask) != 0 && action >= 0) {
			PostInputEvent(inputDeviceNum, action, (current.buttons & mask) != 0 ? 1 : 0);
		}
	}
	const uint8_t triggers[2][2] = {{old.leftTrigger, current.leftTrigger}, {old.rightTrigger, current.rightTrigger}};
	for (int t = 0; t < 2; t++) {
		if (triggers[t][0] == triggers[t][1]) {
			continue;
		}
		const int value = triggers[t][1];
		// Triggers bypass PostInputEvent because of their 0 to 255 scale. A value of 200 presses
		// the key, sends axis 25 and lists 25600.
		QueueKey(inputDeviceNum, K_JOY_TRIGGER1 + t, value > 128);
		QueueAxis(inputDeviceNum, 4 + t, value / 8);
		if (numEvents < MAX_JOY_EVENT) {
			events[numEvents][0] = J_AXIS_LEFT_TRIG + t;
			events[numEvents][1] = value * 128;
			numEvents++;
		}
	}
	if (current.thumbLX != old.thumbLX) {
		PostInputEvent(inputDeviceNum, J_AXIS_LEFT_X, current.thumbLX);
	}
	if (current.thumbLY != old.thumbLY) {
		// Turned back to positive downward, as PostInputEvent pairs negative values with the up
		// key. A stick fully up is stored as 32767 and posted as -32767.
		PostInputEvent(inputDeviceNum, J_AXIS_LEFT_Y, -current.thumbLY);
	}
	if (current.thumbRX != old.thumbRX) {
		PostInputEvent(inputDeviceNum, J_AXIS_RIGHT_X, current.thumbRX);
	}
	if (current.thumbRY != old.thumbRY) {
		PostInputEvent(inputDeviceNum, J_AXIS_RIGHT_Y, -current.thumbRY);
	}
	return numEvents;
}

// Out of range, action and value are left as the caller had them.
bool kuJoystickPosix::ReturnInputEvent(const int n, int& action, int& value) {
	if (n < 0 || n >= numEvents) {
		return false;
	}
	action = events[n][0];
	value = events[n][1];
	return true;
}

}  // namespace

kuJoystick* Sys_GamePad() {
	return &gamePad;
}

// Takes one extra pass on the caller's thread; sampleMutex keeps it apart from the sampling
// thread's own.
void kuPosix::SampleGamePads() {
	gamePad.Sample();
}

void kuPosix::StopGamePads() {
	gamePad.Stop();
}

// A pad just plugged in is found at the next pass rather than after up to five seconds.
void kuPosix::ProbeGamePadsNow() {
	gamePad.ProbeNow();
}

int Sys_PollJoystickInputEvents(int deviceNum) {
	return gamePad.PollInputEvents(deviceNum);
}

bool Sys_ReturnJoystickInputEvent(const int n, int& action, int& value) {
	return gamePad.ReturnInputEvent(n, action, value);
}

// Nothing to release: the next poll resets the list.
void Sys_EndJoystickInputEvents() {}

void Sys_SetRumble(int device, int low, int hi) {
	gamePad.SetRumble(device, low, hi);
}
