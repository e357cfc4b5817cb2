#ifndef FRAMEWORK_USERCMDGEN_H
#define FRAMEWORK_USERCMDGEN_H

// One player's input for one game tick, and the generator that builds it,
// reached through `usercmdGen`. Least form: the record and the key state the
// games ask for; building commands from bindings comes later. Main thread only.

#include <cstdint>

#include "kulib/math/Vector.h"

enum {
	BUTTON_ATTACK = 1 << 0,
	BUTTON_RUN = 1 << 1,
	BUTTON_ZOOM = 1 << 2,
	BUTTON_USE = 1 << 4,
	BUTTON_JUMP = 1 << 5,
	BUTTON_CROUCH = 1 << 6
};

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
	int16_t mouseX;
	int16_t mouseY;
	kuVec3 position;
	float speedSquared;
};

class kuUsercmdGen {
public:
	virtual ~kuUsercmdGen() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Whether the key of that number is held now.
	virtual bool KeyState(int key) = 0;
	// Whether a button action ("_attack" and so on, by its number) is held now.
	virtual bool ButtonState(int key) = 0;
	// Builds this tick's command from the input device (-1: keyboard and mouse only).
	virtual void BuildCurrentUsercmd(int deviceNum) = 0;
	virtual usercmd_t GetCurrentUsercmd() = 0;
	// Empties the current command.
	virtual void Clear() = 0;
	// While any reason is set, commands carry no input.
	virtual void InhibitUsercmd(int reason, bool inhibit) = 0;
};

extern kuUsercmdGen* usercmdGen;

#endif
