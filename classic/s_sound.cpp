#include "classic/s_sound.h"

#include "classic/Globals.h"
#include "classic/i_system.h"

void S_Init(int sfxVolume, int musicVolume) {}

void S_UpdateSounds(void* listener) {}

void S_StartMusic(int musicNum) {
	S_ChangeMusic(musicNum, 0);
}

void S_ChangeMusic(int musicNum, int looping) {
	if (musicNum <= 0 || musicNum >= NUMMUSIC) {
		I_Error("Bad music number %d", musicNum);
	}
	g->musicPlaying = &g->music[musicNum];
}

void S_Start() {}

void S_StartSound(void*, int) {}

void S_SetMusicVolume(int volume) {}

void S_SetSfxVolume(int volume) {}
