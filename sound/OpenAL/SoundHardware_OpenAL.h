#ifndef SOUND_OPENAL_SOUNDHARDWARE_OPENAL_H
#define SOUND_OPENAL_SOUNDHARDWARE_OPENAL_H

// The OpenAL device and its context, current on the main thread while open,
// so that samples can make their buffers. Opened by the sound system's Init
// and Restart, closed by its Shutdown and Restart.

#include <AL/alc.h>

// The classic games' sound layer, which lives above this subsystem, registers its start (called once the
// context is current, with 96 output channels and 0) and its stop (called before the context closes).
extern void (*classicSoundHardwareInit)(int numOutputChannels, int channelMask);
extern void (*classicSoundHardwareShutdown)();

class kuSoundHardware_OpenAL {
public:
	kuSoundHardware_OpenAL() = default;
	~kuSoundHardware_OpenAL() { Shutdown(); }
	kuSoundHardware_OpenAL(const kuSoundHardware_OpenAL&) = delete;
	kuSoundHardware_OpenAL& operator=(const kuSoundHardware_OpenAL&) = delete;

	// Opens the default device; without one (no sound output) it warns and stays closed.
	void Init();
	void Shutdown();
	void Update() {}
	ALCdevice* GetOpenALDevice() const { return openalDevice; }

private:
	ALCdevice* openalDevice = nullptr;
	ALCcontext* openalContext = nullptr;
};

#endif
