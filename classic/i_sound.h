#ifndef CLASSIC_I_SOUND_H
#define CLASSIC_I_SOUND_H

// Sound effects and music output over OpenAL, shared by every classic
// instance: 64 voices play the effects (8-bit mono at 11050 Hz, one buffer per
// sound number) and one looping source plays the music, each song converted
// to MIDI and rendered whole (8-bit stereo at 22050 Hz) when it starts. The
// engine's sound system owns the device and context and calls the hardware
// hooks once its context is current and before it closes it.

#include <cstdint>

#include "classic/ClassicDefs.h"

struct mobj_t;
struct sfxinfo_struct;

// Local players in this process; above one, effect requests of a frame are merged.
extern int PLAYERCOUNT;

const int NUM_SOUNDBUFFERS = 64;
const int SFX_SAMPLE_RATE = 11050;
const int MUSIC_SAMPLE_RATE = 22050;
const int MIDI_CONVERSION_SIZE = 1 << 20;

// Samples are loaded once; they reach OpenAL when the hardware is up too (in either order).
void I_InitSound();
void I_ShutdownSound();
// Starts the renderer and the music source; music stays off when the renderer cannot start.
void I_InitMusic();
void I_ShutdownMusic();
// The handle (the sound number), 0 when nothing started.
int I_StartSound(int id, mobj_t* origin, mobj_t* listener, int volume, int pitch, int priority);
int I_StartSound2(int id, int player, mobj_t* origin, mobj_t* listener, int pitch);
// Starts the requests merged over a frame with several local players.
void I_ProcessSoundEvents();
// Stops the first active voice of the sound (of that player when player >= 0).
void I_StopSound(int handle, int player);
int I_SoundIsPlaying(int handle);
// Once per frame: listener, voice positions, music volume and a song waiting to start.
void I_SubmitSound();
void I_UpdateSound();
void I_UpdateMusic();
void I_SetSfxVolume(int volume);
void I_SetMusicVolume(int volume);
int I_GetSfxLumpNum(sfxinfo_struct* sfx);
// Renders the song "d_" + name whole; it starts at the next submit. Playback always loops.
void I_PlaySong(const char* songname, int looping);
void I_PauseSong(int handle);
void I_ResumeSong(int handle);
void I_StopSong(int handle);
int I_RegisterSong(void* data);
void I_UnRegisterSong(int handle);
void I_SetChannels();
void I_UpdateSoundParams(int handle, int vol, int sep, int pitch);
void I_InitSoundChannel(int channel, int numOutputChannels);
// A map object leaves the map: voices that come from it stay where it last stood.
void I_DetachOrigin(const void* origin);

// Called by the engine's sound system once its OpenAL context is current, and before it closes it. Both are
// ways into the classic code: a classic error inside is reported, not passed on.
void I_InitSoundHardware(int numOutputChannels, int channelMask);
void I_ShutdownSoundHardware();

// What the tests and the benchmark look at.
struct soundOutputState_t {
	bool soundInitialized;
	bool hardwareInitialized;
	bool musicInitialized;
	bool musicReady;
	bool waitingForMusic;
	const byte* musicBuffer;  // the rendered song
	int musicBytes;
	int voiceSound[NUM_SOUNDBUFFERS];  // sound number of each voice, or 0
	int voiceActive[NUM_SOUNDBUFFERS];
	int voicePlayer[NUM_SOUNDBUFFERS];
	const void* voiceOrigin[NUM_SOUNDBUFFERS];
	uint32_t voiceSource[NUM_SOUNDBUFFERS];
	uint32_t sfxBuffer[128];  // OpenAL buffer of each sound number
	uint32_t musicSource;
	int sfxLength[128];  // sample bytes of each sound number
};
soundOutputState_t I_SoundOutputState();

#endif
