#ifndef FRAMEWORK_USERCMDGEN_H
#define FRAMEWORK_USERCMDGEN_H

// One player's input for one game tick, and the generator that builds it from
// keyboard, mouse and one game pad once per frame, reached through
// `usercmdGen`. Main thread only.

#include <cstdint>

#include "kulib/math/Vector.h"

class kuSerializer;

enum {
	BUTTON_ATTACK = 1 << 0,
	BUTTON_RUN = 1 << 1,
	BUTTON_ZOOM = 1 << 2,
	BUTTON_USE = 1 << 4,
	BUTTON_JUMP = 1 << 5,
	BUTTON_CROUCH = 1 << 6
};

// The user-command actions a binding can name; 0 is none.
enum usercmdAction_t {
	UB_NONE,
	UB_MOVEUP,
	UB_MOVEDOWN,
	UB_LOOKLEFT,
	UB_LOOKRIGHT,
	UB_MOVEFORWARD,
	UB_MOVEBACK,
	UB_LOOKUP,
	UB_LOOKDOWN,
	UB_MOVELEFT,
	UB_MOVERIGHT,
	UB_ATTACK,  // the first digital action
	UB_SPEED,
	UB_ZOOM,
	UB_SHOWSCORES,
	UB_USE,
	UB_IMPULSE0,
	UB_IMPULSE31 = UB_IMPULSE0 + 31,
	UB_MAX_BUTTONS
};

// The command names of the actions ("_moveUp" ... "_impulse31"), by action; entry 0 is empty.
extern const char* const userCmdStrings[UB_MAX_BUTTONS];

enum inhibit_t { INHIBIT_SESSION = 0 };

// A plain record with no constructor: zero it before filling it.
struct usercmd_t {
	int16_t angles[3];   // pitch, yaw, roll; 65536 units a turn
	int8_t forwardMove;  // -127 .. 127 at full scale
	int8_t rightMove;
	uint8_t buttons;
	int32_t clientGameMs;
	int32_t serverGameMs;
	uint16_t fireCount;
	uint8_t impulse;
	uint8_t impulseSequence;  // changes with every new impulse
	int16_t mouseX;           // running totals, local only: never sent
	int16_t mouseY;
	kuVec3 position;
	float speedSquared;

	// The input fields; game times, position and speed take no part.
	bool operator==(const usercmd_t& other) const;
	bool operator!=(const usercmd_t& other) const { return !(*this == other); }
	// Every sent field as its difference from base: 296 bits whatever changed. Reading keeps mouseX and mouseY.
	void Serialize(kuSerializer& ser, const usercmd_t& base);
};

class kuUsercmdGen {
public:
	virtual ~kuUsercmdGen() {}

	virtual void Init() = 0;
	// Forgets impulses, toggles, held buttons and view angles.
	virtual void InitForNewMap() = 0;
	virtual void Shutdown() = 0;
	// Releases every button and key and drops pending mouse motion and stick positions.
	virtual void Clear() = 0;
	virtual void ClearAngles() = 0;
	// While any reason (taken modulo 32) is set, commands carry no input.
	virtual void InhibitUsercmd(int reason, bool inhibit) = 0;
	// The action a command text names (letter case ignored); 0 when it is none.
	virtual int CommandStringUsercmdData(const char* cmdString) = 0;
	virtual void MouseState(int* x, int* y, int* button, bool* down) = 0;
	// 1 when a key bound to the action is held, 0 when not, -1 outside 0 .. UB_MAX_BUTTONS - 1.
	virtual int ButtonState(int key) = 0;
	// 1 when held, 0 when not, -1 outside the key numbers.
	virtual int KeyState(int key) = 0;
	// Samples the devices and builds this tick's command (deviceNum: the game pad, -1 for none).
	virtual void BuildCurrentUsercmd(int deviceNum) = 0;
	virtual usercmd_t GetCurrentUsercmd() = 0;
};

extern kuUsercmdGen* usercmdGen;

#endif
