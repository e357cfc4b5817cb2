// The held state of every key number.

#include "framework/KeyInput.h"

#include <cstring>

namespace {

bool keysDown[K_LAST_KEY];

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

void kuKeyInput::ClearStates() {
	memset(keysDown, 0, sizeof(keysDown));
}
