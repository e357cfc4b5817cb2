#ifndef CLASSIC_S_SOUND_H
#define CLASSIC_S_SOUND_H

// The sound front end. Least form until it lands: music requests only
// select the song; nothing is played.

void S_Init(int sfxVolume, int musicVolume);
void S_UpdateSounds(void* listener);
// Music numbers 1 .. 67; a song already playing is not restarted.
void S_StartMusic(int musicNum);
void S_ChangeMusic(int musicNum, int looping);
// At level start: stops the level's sounds and picks its music.
void S_Start();
// Starts effect 1 .. 108 at the origin (a map object or a sector's sound origin; null: everywhere). Least form:
// nothing is heard.
void S_StartSound(void* origin, int sfxNum);
// Volumes 0 .. 15. Least form: nothing changes.
void S_SetMusicVolume(int volume);
void S_SetSfxVolume(int volume);

#endif
