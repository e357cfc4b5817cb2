#ifndef SOUND_OPENAL_SOUNDHARDWARE_OPENAL_H
#define SOUND_OPENAL_SOUNDHARDWARE_OPENAL_H

// The OpenAL device and its context, current on the main thread while open,
// and the fixed pool of 96 voices it hands to channels. Opened by the sound
// system's Init and Restart, closed by its Shutdown and Restart. Voices handed
// back wait as zombies until their source is quiet before they are reused.

#include <AL/alc.h>

#include "kulib/containers/StaticList.h"
#include "sound/OpenAL/SoundVoice_OpenAL.h"

// The classic games' sound layer, which lives above this subsystem, registers its start (called once the
// context is current, with 96 output channels and 0) and its stop (called before the context closes).
extern void (*classicSoundHardwareInit)(int numOutputChannels, int channelMask);
extern void (*classicSoundHardwareShutdown)();

class kuSoundHardware_OpenAL {
public:
	static const int MAX_VOICES = 96;

	kuSoundHardware_OpenAL() = default;
	~kuSoundHardware_OpenAL() { Shutdown(); }
	kuSoundHardware_OpenAL(const kuSoundHardware_OpenAL&) = delete;
	kuSoundHardware_OpenAL& operator=(const kuSoundHardware_OpenAL&) = delete;

	static constexpr int FIRST_REOPEN_WAIT_MS = 1000;
	static constexpr int LAST_REOPEN_WAIT_MS = 60000;

	// Opens the default device; without one (no sound output) it warns once and stays closed. What the audio
	// libraries print meanwhile goes to the console and the log, not the terminal.
	void Init();
	void Shutdown();
	// Listener gain and zombie voices; while closed, tries to reopen the device (ReopenWhenDue).
	void Update();
	// While closed: Init again once more than the wait has passed since the last try (now in ms). The wait
	// starts at a second and doubles after each failed try, up to a minute. True when it tried.
	bool ReopenWhenDue(int now);
	int ReopenWait() const { return reopenWait; }
	ALCdevice* GetOpenALDevice() const { return deviceHandle; }

	// Null without a lead-in or an idle voice.
	kuSoundVoice_OpenAL* AllocateVoice(const kuSoundSample_OpenAL* leadin, const kuSoundSample_OpenAL* looping);
	void FreeVoice(kuSoundVoice_OpenAL* voice);
	int NumFreeVoices() const { return freeVoices.Num(); }
	int NumZombieVoices() const { return zombieVoices.Num(); }
	int NumVoices() const { return voiceCount; }
	kuSoundVoice_OpenAL* GetVoice(int index) { return &voicePool[index]; }

	static void listDevices_f(const class kuCmdArgs& args);
	static void PrintDeviceList(const char* list);
	static void PrintALCInfo(ALCdevice* device);
	static void PrintALInfo();

private:
	ALCdevice* deviceHandle = nullptr;
	ALCcontext* contextHandle = nullptr;
	int lastReopenTime = 0;
	int reopenWait = FIRST_REOPEN_WAIT_MS;
	int voiceCount = 0;
	kuSoundVoice_OpenAL voicePool[MAX_VOICES];
	kuStaticList<kuSoundVoice_OpenAL*, MAX_VOICES> zombieVoices;
	kuStaticList<kuSoundVoice_OpenAL*, MAX_VOICES> freeVoices;
	bool commandRegistered = false;
	bool warnedNoDevice = false;
};

#endif
