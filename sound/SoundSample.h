#ifndef SOUND_SOUNDSAMPLE_H
#define SOUND_SOUNDSAMPLE_H

// The sample type the sound system owns and shaders name.

#include "sound/OpenAL/SoundSample_OpenAL.h"

class kuSoundSample final : public kuSoundSample_OpenAL {};

#endif
