// The held state of every key number.

#include "framework/KeyInput.h"

#include <cstring>

namespace {

bool keysDown[K_LAST_KEY];
bool key_overstrikeMode = false;

// Key 0 counts as outside the table, so its slot is never set; events for numbers out of range are
// dropped and IsDown answers false for them.
bool InTable(int keyNum) {
	return keyNum > 0 && keyNum < K_LAST_KEY;
}

}  // namespace

void kuKeyInput::Init() {
	ClearStates();
}

void kuKeyInput::Shutdown() {
	ClearStates();
}

void kuKeyInput::PreliminaryKeyEvent(int keyNum, bool down) {
	if (InTable(keyNum)) {
		keysDown[keyNum] = down;
	}
}

bool kuKeyInput::IsDown(int keyNum) {
	return InTable(keyNum) && keysDown[keyNum];
}

// Releases every key at once; overstrike mode keeps its value, even through Init and Shutdown.
void kuKeyInput::ClearStates() {
	memset(keysDown, 0, sizeof(keysDown));
}

bool kuKeyInput::GetOverstrikeMode() {
	return key_overstrikeMode;
}

void kuKeyInput::SetOverstrikeMode(bool state) {
	key_overstrikeMode = state;
}

bool kuKeyInput::ExecKeyBinding(int keyNum) {
	// no bindings are kept yet
	return false;
}
