#ifndef FRAMEWORK_USERCMDGENLOCAL_H
#define FRAMEWORK_USERCMDGENLOCAL_H

// The user-command generator's implementation, open to its tests, which feed
// it scripted devices through kuUsercmdDevices.

#include "framework/console/UsercmdGen.h"
#include "kulib/math/Angles.h"

// The platform's buffered devices and clock, as the generator reads them.
class kuUsercmdDevices {
public:
	virtual ~kuUsercmdDevices() {}
	virtual int Milliseconds();
	virtual int PollMouse(int events[256][2]);
	virtual int PollKeyboard();
	virtual int ReturnKeyboard(int n, int& key, bool& down);
	virtual void EndKeyboard();
	virtual int PollJoystick(int deviceNum);
	virtual bool ReturnJoystick(int n, int& action, int& value);
	virtual void EndJoystick();
};

enum transferFunction_t { TRANSFER_LINEAR = 0, TRANSFER_SQUARED = 1, TRANSFER_LOGARITHMIC = 2 };

// A stick through its dead zone (radial when merged, else per axis) and response curve; at most unit length.
kuVec2 JoypadFunction(kuVec2 raw, float scale, float threshold, float range, transferFunction_t shape,
                      bool mergedThreshold);

struct buttonState_t {
	int on = 0;
	bool held = false;
	void Clear() {
		on = 0;
		held = false;
	}
	// With toggle a press flips on once however long it is held.
	void SetKeyState(int keyState, bool toggle);
};

class kuUsercmdGenLocal : public kuUsercmdGen {
public:
	void Init() override { started = true; }
	void InitForNewMap() override;
	void Shutdown() override { started = false; }
	void Clear() override;
	void ClearAngles() override;
	void InhibitUsercmd(int reason, bool inhibit) override;
	int CommandStringUsercmdData(const char* cmdString) override;
	void MouseState(int* x, int* y, int* button, bool* down) override;
	int ButtonState(int key) override;
	int KeyState(int key) override;
	void BuildCurrentUsercmd(int deviceNum) override;
	usercmd_t GetCurrentUsercmd() override { return currentCommand; }

	// Null restores the platform's devices.
	void SetDevices(kuUsercmdDevices* devices);
	const kuAngles& ViewAngles() const { return viewAngles; }
	void SetJoystickAxis(int axis, float value) { joystickAxes[axis] = value; }

	void CircleToSquare(float& x, float& y) const;
	void HandleJoystickAxis(int key, float value, float threshold, bool positive);
	void JoystickMove();
	void JoystickMove2();

private:
	void Key(int keyNum, bool down);
	bool IsRunning() const;
	void MakeCurrent();
	void MouseMove();
	void AdjustAngles();
	void CmdButtons();
	void KeyMove();

	kuAngles viewAngles = {0, 0, 0};
	int lastImpulseSequence = 0;
	int lastImpulse = 0;
	buttonState_t toggledCrouch;
	buttonState_t toggledRun;
	buttonState_t toggledZoom;
	int buttonStates[UB_MAX_BUTTONS] = {};
	bool keyStates[304] = {};
	int inhibitMask = 0;
	bool started = false;
	usercmd_t currentCommand = {};
	int continuousMouseX = 0;
	int continuousMouseY = 0;
	int mouseButton = 0;
	bool mouseDown = false;
	int mouseDx = 0;
	int mouseDy = 0;
	float joystickAxes[6] = {};
	int pollTime = 0;
	int lastPollTime = 0;
	float lastLookPitch = 0;
	float lastLookYaw = 0;
	int history[8][2] = {};
	int historyCounter = 0;
	kuUsercmdDevices* devices = nullptr;
};

extern kuUsercmdGenLocal localUsercmdGen;

#endif
