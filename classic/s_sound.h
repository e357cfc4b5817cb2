#ifndef CLASSIC_S_SOUND_H
#define CLASSIC_S_SOUND_H

// The sound front end: effects from map objects or from nowhere on a table of
// logical channels with priorities, attenuated by distance to the console
// player, and the level's music. Requests go to the output layer (i_sound).

#include "classic/ClassicDefs.h"
#include "classic/r_defs.h"

struct mobj_t;

// One sound effect; the table is shared by all instances.
struct sfxinfo_struct {
	const char* name;  // the lump is "ds" + name
	int singularity;
	int priority;  // smaller is more important
	sfxinfo_struct* link;
	int pitch;   // linked rows only, else -1
	int volume;  // linked rows only: added to the volume; else -1
	void* data;
	int usefulness;
	int lumpNum;  // -1 until first needed, SFX_LUMP_MISSING when the data files lack it
};

const int SFX_LUMP_MISSING = -2;

const int NUMSFX = 110;  // row 0 is no sound, row 109 the empty end
const int SFX_LAST = 108;
extern sfxinfo_struct S_sfx[NUMSFX];

// Sound numbers named by the code.
enum {
	sfx_pistol = 1,
	sfx_sawup = 10,
	sfx_sawidl = 11,
	sfx_sawful = 12,
	sfx_sawhit = 13,
	sfx_stnmov = 22,
	sfx_itemup = 32,
	sfx_telept = 35,
	sfx_chgun = 86,
	sfx_tink = 87,
};

// A logical channel: the row playing (null when free), where it comes from and the output handle.
struct channel_t {
	sfxinfo_struct* sfxinfo;
	void* origin;  // a map object or a sector's sound origin; null for sounds without a place
	int handle;
	degenmobj_t lastPlace;  // where a removed origin last stood; origin then points here
};

// Map units the attenuation works in.
const int S_CLIPPING_DIST = 1200 * 0x10000;
const int S_CLOSE_DIST = 160 * 0x10000;
const int S_ATTENUATOR = (S_CLIPPING_DIST - S_CLOSE_DIST) >> 16;

void S_Init(int sfxVolume, int musicVolume);
// At level start: stops the level's sounds and picks its music.
void S_Start();
// origin: a map object, a sector's sound origin (laid out as one) or null.
void S_StartSound(void* origin, int sfxId);
void S_StartSoundAtVolume(void* origin, int sfxId, int volume);
void S_StopSound(void* origin);
void S_StopChannel(int channel);
void S_PauseSound();
void S_ResumeSound();
// Once per frame; listener is the console player's body or null.
void S_UpdateSounds(void* listener);
// Music numbers 1 .. 67; a song already playing is not restarted.
void S_StartMusic(int musicNum);
void S_ChangeMusic(int musicNum, int looping);
void S_StopMusic();
void S_SetMusicVolume(int volume);
void S_SetSfxVolume(int volume);
// Volume by distance; separation is always the centre. False when inaudible.
bool S_AdjustSoundParams(mobj_t* listener, mobj_t* source, int* volume, int* separation);
// A map object leaves the map: channels that come from it keep playing from its last place.
void S_DetachOrigin(void* origin);

#endif
