/*
 * Turns entries of the instance's controller buffer into classic mouse, joystick and key events,
 * and matches pad codes against a table of cheats. A caller reads entries by index, then
 * I_EndJoystickInputEvents marks them so that a second read yields nothing. The cheat tracker has
 * its own state, shared by the whole process: CheckCheat gathers codes only between
 * BeginTrackingCheat and EndTrackingCheat. A matching row runs its action, which first asks
 * CheatPlayer for a player it may change and reports false when there is none.
 */
#include "classic/i_input.h"

#include <cstring>

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/i_sound.h"
#include "classic/p_inter.h"
#include "classic/s_sound.h"
#include "framework/console/KeyInput.h"

namespace {

// Values of an entry's action. INPUT_CONSUMED matches no case in the two readers, so such an entry
// gives no event until its action is written anew.
enum { INPUT_AXIS = 0, INPUT_BUTTON = 1, INPUT_BUTTON2 = 2, INPUT_CONSUMED = 3 };

// Control numbers of the two mouse axes.
const int CONTROL_MOUSE_X = 16;
const int CONTROL_MOUSE_Y = 17;

// Button control -> classic key; the second column while a menu is open.
const int buttonKeys[13][2] = {
    {K_D, K_D},           {K_M, K_BACKSPACE},     {K_TAB, K_TAB},        {K_N, K_N},
    {K_MINUS, K_MINUS},   {K_EQUALS, K_EQUALS},   {K_RSHIFT, K_RSHIFT},  {K_RCTRL, K_RCTRL},
    {K_COMMA, K_UPARROW}, {K_SLASH, K_DOWNARROW}, {K_RSHIFT, K_UPARROW}, {K_PERIOD, K_DOWNARROW},
    {K_ESCAPE, K_ESCAPE},
};

// Process-wide controller cheat tracker.
bool tracking = false;
// Also the next free index in lastCodes. CheckCheat sets it back at four, so between calls it
// stays within 0 to 3.
int codesReceived = 0;
int lastCodes[4];

// Returns true when the cheat took effect; only then does CheckCheat play the sound.
typedef bool (*cheatAction_t)();

// The sound a cheat that took makes.
const int SFX_CHEAT = 44;

// The player a cheat may act on: the status bar's, in a one-player game off the network. Only in a level:
// elsewhere the status bar's player may have no body to give a power to.
player_s* CheatPlayer() {
	if (PLAYERCOUNT != 1 || g->netGame || g->gameState != GS_LEVEL || g->statusPlayer == nullptr ||
	    g->statusPlayer->mo == nullptr) {
		return nullptr;
	}
	return g->statusPlayer;
}

void GiveArsenal(player_s* p) {
	p->armorPoints = 200;
	p->armorType = 2;
	for (int i = 0; i < NUMWEAPONS; i++) {
		p->weaponOwned[i] = 1;
	}
	// Fills up to the player's present maximum, which itself stays unchanged.
	for (int i = 0; i < NUMAMMO; i++) {
		p->ammo[i] = p->maxAmmo[i];
	}
}

// Takes an active power away at the next tic (berserk at once); gives an inactive one.
bool TogglePower(int power) {
	player_s* p = CheatPlayer();
	if (!p) {
		return false;
	}
	if (p->powers[power] == 0) {
		P_GivePower(p, power);
	} else if (power == pw_strength) {
		p->powers[power] = 0;
	} else {
		p->powers[power] = 1;
	}
	p->message = "Power-up Toggled";
	return true;
}

bool Cheat_God() {
	player_s* p = CheatPlayer();
	if (!p) {
		return false;
	}
	// The flag is flipped first, so the test below sees the new state.
	p->cheats ^= CF_GODMODE;
	if (p->cheats & CF_GODMODE) {
		// Health is held by both the body and the player, so both are set. Switching the mode off
		// leaves health as it is.
		if (p->mo) {
			p->mo->health = 100;
		}
		p->health = 100;
		p->message = "Undying Mode On";
	} else {
		p->message = "Undying Mode Off";
	}
	return true;
}
bool Cheat_NextLevel() {
	// The player is not changed here; the call only checks that cheats are allowed now.
	if (!CheatPlayer()) {
		return false;
	}
	G_ExitLevel();
	return true;
}
bool Cheat_GiveAmmo() {
	player_s* p = CheatPlayer();
	if (!p) {
		return false;
	}
	GiveArsenal(p);
	p->message = "Arsenal Added";
	return true;
}
bool Cheat_Choppers() {
	player_s* p = CheatPlayer();
	if (!p) {
		return false;
	}
	p->weaponOwned[wp_chainsaw] = 1;
	p->message = "Chainsaw!";
	return true;
}
bool Cheat_GiveAll() {
	player_s* p = CheatPlayer();
	if (!p) {
		return false;
	}
	GiveArsenal(p);
	for (int i = 0; i < 6; i++) {
		p->cards[i] = 1;
	}
	p->message = "Arsenal Added";
	return true;
}
bool Cheat_GiveInvul() {
	return TogglePower(pw_invulnerability);
}
bool Cheat_GiveBerserk() {
	return TogglePower(pw_strength);
}
bool Cheat_GiveBlur() {
	return TogglePower(pw_invisibility);
}
bool Cheat_GiveRad() {
	return TogglePower(pw_ironfeet);
}
bool Cheat_GiveMap() {
	return TogglePower(pw_allmap);
}
bool Cheat_GiveLight() {
	return TogglePower(pw_infrared);
}

// CheckCheat compares sequence with lastCodes byte by byte, so the two arrays must keep the same
// element type and length.
struct cheatCode_t {
	int sequence[4];
	cheatAction_t action;
};

// Pad button codes: 0 A, 1 B, 2 X, 3 Y, 4 left shoulder, 5 right shoulder.
const cheatCode_t codes[11] = {
    {{3, 3, 0, 0}, Cheat_God},         {{5, 4, 5, 4}, Cheat_NextLevel}, {{2, 2, 3, 3}, Cheat_GiveAmmo},
    {{1, 0, 1, 0}, Cheat_Choppers},    {{3, 2, 1, 0}, Cheat_GiveAll},   {{0, 0, 3, 3}, Cheat_GiveInvul},
    {{1, 1, 4, 4}, Cheat_GiveBerserk}, {{2, 0, 2, 0}, Cheat_GiveBlur},  {{4, 4, 5, 5}, Cheat_GiveRad},
    {{0, 1, 2, 3}, Cheat_GiveMap},     {{5, 5, 4, 4}, Cheat_GiveLight},
};

}  // namespace

void I_InitInput() {}

void I_ShutdownInput() {}

int I_PollMouseInputEvents(controller_t* controller) {
	return 0;
}

int I_PollJoystickInputEvents(controller_t* controller) {
	return 0;
}

// An axis with any other control still returns true, with no movement in the event. For example,
// control 16 with value 5 gives data2 = 5 and data3 = 0, while control 17 puts the 5 in data3.
bool I_ReturnMouseInputEvent(int i, event_t* ev) {
	if (i < 0 || i >= NUM_CONTROLLER_INPUTS) {
		return false;
	}
	const controllerInput_t& in = g->controllerInput[i];
	if (in.action != INPUT_AXIS) {
		return false;
	}
	*ev = {evMouse, 0, 0, 0};
	if (in.control == CONTROL_MOUSE_X) {
		ev->data2 = in.value;
	} else if (in.control == CONTROL_MOUSE_Y) {
		ev->data3 = in.value;
	}
	return true;
}

bool I_ReturnJoystickInputEvent(int i, event_t* ev) {
	if (i < 0 || i >= NUM_CONTROLLER_INPUTS) {
		return false;
	}
	const controllerInput_t& in = g->controllerInput[i];
	switch (in.action) {
		case INPUT_AXIS:
			// Axis 0 travels in data2 of a joystick event, but axis 1 leaves as a mouse event in
			// data3. Further axes give a joystick event of zeros.
			if (in.control == 0) {
				*ev = {evJoystick, 0, in.value, 0};
			} else if (in.control == 1) {
				*ev = {evMouse, 0, 0, in.value};
			} else {
				*ev = {evJoystick, 0, 0, 0};
			}
			return true;
		case INPUT_BUTTON:
		case INPUT_BUTTON2: {
			const int column = g->menuActive ? 1 : 0;
			// The range check guards the table index; a control outside 0 to 12 becomes K_F1.
			// Control 8, for example, is K_COMMA in play and K_UPARROW in a menu.
			const int key = in.control >= 0 && in.control <= 12 ? buttonKeys[in.control][column] : K_F1;
			*ev = {in.value != 0 ? evKeyDown : evKeyUp, key, 0, 0};
			return true;
		}
		default:
			return false;
	}
}

void I_EndJoystickInputEvents() {
	for (controllerInput_t& in : g->controllerInput) {
		in.action = INPUT_CONSUMED;
	}
}

void BeginTrackingCheat() {
	tracking = true;
	codesReceived = 0;
	memset(lastCodes, 0, sizeof(lastCodes));
}

void EndTrackingCheat() {
	tracking = false;
}

// Codes are taken in separate groups of four, not as a sliding window. A stray 0 before 3, 3, 0, 0
// makes the group 0, 3, 3, 0, which matches nothing, and the last 0 opens the next group.
void CheckCheat(int code) {
	if (!tracking || g->netGame) {
		return;
	}
	lastCodes[codesReceived++] = code;
	if (codesReceived < 4) {
		return;
	}
	for (const cheatCode_t& cheat : codes) {
		if (memcmp(cheat.sequence, lastCodes, sizeof(lastCodes)) == 0 && cheat.action()) {
			S_StartSound(nullptr, SFX_CHEAT);
		}
	}
	// The group is dropped whether it matched or not, which also keeps the index inside lastCodes.
	codesReceived = 0;
	memset(lastCodes, 0, sizeof(lastCodes));
}
