#include "classic/i_sound.h"

#include <AL/alc.h>

#include "classic/i_system.h"

namespace {

bool soundHardwareReady = false;

}  // namespace

void I_InitSound() {}

void I_ShutdownSound() {}

void I_ShutdownMusic() {}

void I_ProcessSoundEvents() {}

void I_SubmitSound() {}

void I_InitSoundHardware(int numOutputChannels, int channelMask) {
	I_RunEntry([&] {
		if (!alcGetCurrentContext()) {
			I_Error("I_InitSoundHardware: no current sound context");
		}
		soundHardwareReady = true;
	});
}

void I_ShutdownSoundHardware() {
	I_RunEntry([&] { soundHardwareReady = false; }, true);
}
