#include "sound/OpenAL/SoundHardware_OpenAL.h"

#include <AL/al.h>

#include "framework/Common.h"

void (*classicSoundHardwareInit)(int numOutputChannels, int channelMask) = nullptr;
void (*classicSoundHardwareShutdown)() = nullptr;

void kuSoundHardware_OpenAL::Init() {
	common->Printf("Setup OpenAL device and context... ");
	openalDevice = alcOpenDevice(nullptr);
	if (openalDevice == nullptr) {
		// a machine without sound output still runs the game, silently
		common->Warning("kuSoundHardware_OpenAL::Init: alcOpenDevice() failed\n");
		return;
	}
	openalContext = alcCreateContext(openalDevice, nullptr);
	if (openalContext == nullptr || alcMakeContextCurrent(openalContext) == ALC_FALSE) {
		ALCcontext* context = openalContext;
		Shutdown();
		common->Warning("kuSoundHardware_OpenAL::Init: alcMakeContextCurrent( %p) failed\n", (void*)context);
		return;
	}
	common->Printf("Done.\n");
	common->Printf("OpenAL vendor: %s\n", alGetString(AL_VENDOR));
	common->Printf("OpenAL renderer: %s\n", alGetString(AL_RENDERER));
	common->Printf("OpenAL version: %s\n", alGetString(AL_VERSION));
	common->Printf("OpenAL extensions: %s\n", alGetString(AL_EXTENSIONS));
	if (classicSoundHardwareInit) {
		classicSoundHardwareInit(96, 0);
	}
}

void kuSoundHardware_OpenAL::Shutdown() {
	if (openalContext != nullptr && classicSoundHardwareShutdown) {
		classicSoundHardwareShutdown();
	}
	if (openalContext != nullptr) {
		alcMakeContextCurrent(nullptr);
		alcDestroyContext(openalContext);
		openalContext = nullptr;
	}
	if (openalDevice != nullptr) {
		alcCloseDevice(openalDevice);
		openalDevice = nullptr;
	}
}
