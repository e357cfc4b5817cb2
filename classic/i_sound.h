#ifndef CLASSIC_I_SOUND_H
#define CLASSIC_I_SOUND_H

// Sound effects and music output over OpenAL. Least form until the sound
// output lands: the hardware hooks check that the engine's sound context is
// current and nothing is played.

void I_InitSound();
void I_ShutdownSound();
void I_ShutdownMusic();
// Services the sound layer once per engine frame.
void I_ProcessSoundEvents();
void I_SubmitSound();
// Called by the engine's sound system once its OpenAL context is current, and before it closes it. Both are
// ways into the classic code: a classic error inside is reported, not passed on.
void I_InitSoundHardware(int numOutputChannels, int channelMask);
void I_ShutdownSoundHardware();

#endif
