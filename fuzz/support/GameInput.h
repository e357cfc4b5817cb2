#ifndef FUZZ_SUPPORT_GAMEINPUT_H
#define FUZZ_SUPPORT_GAMEINPUT_H

// One input of a game target, from its start to its end: what the input printed and asked of the recording
// managers goes with it (see KuFuzzInput); the managers' log grew by every input.

#include "fuzz/support/Fuzz.h"
#include "game/tests/support/RecordingManagers.h"

class KuFuzzGameInput {
public:
	KuFuzzGameInput() { Forget(); }
	~KuFuzzGameInput() { Forget(); }
	KuFuzzGameInput(const KuFuzzGameInput&) = delete;
	KuFuzzGameInput& operator=(const KuFuzzGameInput&) = delete;

private:
	static void Forget() {
		KuFuzzReset();
		kuRecording::Log().clear();
	}
};

#endif
