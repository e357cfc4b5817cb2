#ifndef CLASSIC_S_SOUND_H
#define CLASSIC_S_SOUND_H

// The sound front end. Least form until it lands: music requests only
// select the song; nothing is played.

void S_Init(int sfxVolume, int musicVolume);
void S_UpdateSounds(void* listener);
// Music numbers 1 .. 67; a song already playing is not restarted.
void S_StartMusic(int musicNum);
void S_ChangeMusic(int musicNum, int looping);

#endif
