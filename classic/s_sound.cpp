/*
 * Decides which sound effects are heard, on which logical channel and how loudly, and which song
 * plays. A start request is checked, given a volume from its distance to the console player and a
 * varied pitch, then placed on a free or less important channel before the output layer starts a
 * voice. S_UpdateSounds later frees channels whose voice has ended or whose source is out of
 * hearing. S_Init must run before sounds are started, since it allocates the channels and resets
 * the shared effect table. Channels hold raw pointers to their origins, so an object leaving the
 * map has to pass through S_DetachOrigin while it can still be read.
 */
#include "classic/s_sound.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_sound.h"
#include "classic/i_system.h"
#include "classic/m_random.h"
#include "classic/p_mobj.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/console/CVarSystem.h"

// Sound numbers 1 .. 108; the machine gun shares the pistol's samples at its own pitch.
sfxinfo_struct S_sfx[NUMSFX] = {
    {"none", 0, 0, nullptr, -1, -1, nullptr, 0, -1},     {"pistol", 0, 64, nullptr, -1, -1, nullptr, 0, -1},
    {"shotgn", 0, 64, nullptr, -1, -1, nullptr, 0, -1},  {"sgcock", 0, 64, nullptr, -1, -1, nullptr, 0, -1},
    {"dshtgn", 0, 64, nullptr, -1, -1, nullptr, 0, -1},  {"dbopn", 0, 64, nullptr, -1, -1, nullptr, 0, -1},
    {"dbcls", 0, 64, nullptr, -1, -1, nullptr, 0, -1},   {"dbload", 0, 64, nullptr, -1, -1, nullptr, 0, -1},
    {"plasma", 0, 64, nullptr, -1, -1, nullptr, 0, -1},  {"qvz", 0, 64, nullptr, -1, -1, nullptr, 0, -1},
    {"sawup", 0, 64, nullptr, -1, -1, nullptr, 0, -1},   {"sawidl", 0, 118, nullptr, -1, -1, nullptr, 0, -1},
    {"sawful", 0, 64, nullptr, -1, -1, nullptr, 0, -1},  {"sawhit", 0, 64, nullptr, -1, -1, nullptr, 0, -1},
    {"rlaunc", 0, 64, nullptr, -1, -1, nullptr, 0, -1},  {"rxplod", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"firsht", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"firxpl", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"pstart", 0, 100, nullptr, -1, -1, nullptr, 0, -1}, {"pstop", 0, 100, nullptr, -1, -1, nullptr, 0, -1},
    {"doropn", 0, 100, nullptr, -1, -1, nullptr, 0, -1}, {"dorcls", 0, 100, nullptr, -1, -1, nullptr, 0, -1},
    {"stnmov", 0, 119, nullptr, -1, -1, nullptr, 0, -1}, {"swtchn", 0, 78, nullptr, -1, -1, nullptr, 0, -1},
    {"swtchx", 0, 78, nullptr, -1, -1, nullptr, 0, -1},  {"plpain", 0, 96, nullptr, -1, -1, nullptr, 0, -1},
    {"dmpain", 0, 96, nullptr, -1, -1, nullptr, 0, -1},  {"popain", 0, 96, nullptr, -1, -1, nullptr, 0, -1},
    {"vipain", 0, 96, nullptr, -1, -1, nullptr, 0, -1},  {"mnpain", 0, 96, nullptr, -1, -1, nullptr, 0, -1},
    {"pepain", 0, 96, nullptr, -1, -1, nullptr, 0, -1},  {"slop", 0, 78, nullptr, -1, -1, nullptr, 0, -1},
    {"itemup", 1, 78, nullptr, -1, -1, nullptr, 0, -1},  {"wpnup", 1, 78, nullptr, -1, -1, nullptr, 0, -1},
    {"oof", 0, 96, nullptr, -1, -1, nullptr, 0, -1},     {"telept", 0, 32, nullptr, -1, -1, nullptr, 0, -1},
    {"posit1", 1, 98, nullptr, -1, -1, nullptr, 0, -1},  {"posit2", 1, 98, nullptr, -1, -1, nullptr, 0, -1},
    {"posit3", 1, 98, nullptr, -1, -1, nullptr, 0, -1},  {"bgsit1", 1, 98, nullptr, -1, -1, nullptr, 0, -1},
    {"bgsit2", 1, 98, nullptr, -1, -1, nullptr, 0, -1},  {"sgtsit", 1, 98, nullptr, -1, -1, nullptr, 0, -1},
    {"cacsit", 1, 98, nullptr, -1, -1, nullptr, 0, -1},  {"brssit", 1, 94, nullptr, -1, -1, nullptr, 0, -1},
    {"cybsit", 1, 92, nullptr, -1, -1, nullptr, 0, -1},  {"spisit", 1, 90, nullptr, -1, -1, nullptr, 0, -1},
    {"bspsit", 1, 90, nullptr, -1, -1, nullptr, 0, -1},  {"kntsit", 1, 90, nullptr, -1, -1, nullptr, 0, -1},
    {"vilsit", 1, 90, nullptr, -1, -1, nullptr, 0, -1},  {"mansit", 1, 90, nullptr, -1, -1, nullptr, 0, -1},
    {"pesit", 1, 90, nullptr, -1, -1, nullptr, 0, -1},   {"sklatk", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"sgtatk", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"skepch", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"vilatk", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"claw", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"skeswg", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"pldeth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},
    {"pdiehi", 0, 32, nullptr, -1, -1, nullptr, 0, -1},  {"podth1", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"podth2", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"podth3", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"bgdth1", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"bgdth2", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"sgtdth", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"cacdth", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"skldth", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"brsdth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},
    {"cybdth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},  {"spidth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},
    {"bspdth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},  {"vildth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},
    {"kntdth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},  {"pedth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},
    {"skedth", 0, 32, nullptr, -1, -1, nullptr, 0, -1},  {"posact", 1, 120, nullptr, -1, -1, nullptr, 0, -1},
    {"bgact", 1, 120, nullptr, -1, -1, nullptr, 0, -1},  {"dmact", 1, 120, nullptr, -1, -1, nullptr, 0, -1},
    {"bspact", 1, 100, nullptr, -1, -1, nullptr, 0, -1}, {"bspwlk", 1, 100, nullptr, -1, -1, nullptr, 0, -1},
    {"vilact", 1, 100, nullptr, -1, -1, nullptr, 0, -1}, {"noway", 0, 78, nullptr, -1, -1, nullptr, 0, -1},
    {"barexp", 0, 60, nullptr, -1, -1, nullptr, 0, -1},  {"punch", 0, 64, nullptr, -1, -1, nullptr, 0, -1},
    {"hoof", 0, 70, nullptr, -1, -1, nullptr, 0, -1},    {"metal", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"chgun", 0, 64, &S_sfx[1], 150, 0, nullptr, 0, -1}, {"tink", 0, 60, nullptr, -1, -1, nullptr, 0, -1},
    {"bdopn", 0, 100, nullptr, -1, -1, nullptr, 0, -1},  {"bdcls", 0, 100, nullptr, -1, -1, nullptr, 0, -1},
    {"itmbk", 0, 100, nullptr, -1, -1, nullptr, 0, -1},  {"flame", 0, 32, nullptr, -1, -1, nullptr, 0, -1},
    {"flamst", 0, 32, nullptr, -1, -1, nullptr, 0, -1},  {"getpow", 0, 60, nullptr, -1, -1, nullptr, 0, -1},
    {"bospit", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"boscub", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"bossit", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"bospn", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"bosdth", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"manatk", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"mandth", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"sssit", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"ssdth", 0, 70, nullptr, -1, -1, nullptr, 0, -1},   {"koblpn", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"kobldt", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"skeact", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"skesit", 0, 70, nullptr, -1, -1, nullptr, 0, -1},  {"skeatk", 0, 70, nullptr, -1, -1, nullptr, 0, -1},
    {"radio", 0, 60, nullptr, -1, -1, nullptr, 0, -1},   {nullptr, 0, 0, nullptr, -1, -1, nullptr, 0, -1},
};

namespace {

// Keeps the channel array's size computation far from overflow.
const int MAX_CHANNELS = 8192;
// Episode 4 of the first game reuses the songs of the first three.
const int episode4Music[9] = {22, 20, 21, 5, 16, 13, 15, 14, 9};

// The console variable is the source of the effect volume for the whole file. Without a variable
// system the volume is 0, which silences effects.
int SfxVolume() {
	return cvarSystem ? cvarSystem->GetCVarInteger("s_volume_sound") : 0;
}

const degenmobj_t* Place(const void* origin) {
	// map objects and sound origins begin alike: a thinker header, then x, y, z
	return static_cast<const degenmobj_t*>(origin);
}

// The volume of a sound at source heard at listener, by distance; 0 when inaudible.
int Attenuate(const void* listener, const void* source, int sfxVolume) {
	// Widening to 64 bits keeps the difference of two far-apart fixed-point coordinates from
	// overflowing.
	const int64_t dx = std::llabs(int64_t(Place(listener)->x) - Place(source)->x);
	const int64_t dy = std::llabs(int64_t(Place(listener)->y) - Place(source)->y);
	// Estimates the straight distance without a square root, as the longer side plus half the
	// shorter. Offsets of 300 and 400 units give 550, where the exact value is 500.
	const int64_t dist = dx + dy - (dx < dy ? dx : dy) / 2;
	if (dist > S_CLIPPING_DIST) {
		return 0;
	}
	if (dist < S_CLOSE_DIST) {
		return sfxVolume;
	}
	// Falls in a straight line from full volume at 160 units to 0 at 1200. At volume 15 and
	// distance 550 the result is 15 * 650 / 1040, cut to 9.
	return int(sfxVolume * ((S_CLIPPING_DIST - dist) >> 16) / S_ATTENUATOR);
}

// An invalid console player number falls back to player 0 rather than reading outside the array.
// The result is null while that player has no body, so callers must test it.
mobj_t* ConsoleBody() {
	return g->players[g->consolePlayer >= 0 && g->consolePlayer < MAXPLAYERS ? g->consolePlayer : 0].mo;
}

// Picks a channel and claims it by writing its row and origin. The handle is left for StartSound
// to fill in once the voice exists. Returns -1, with nothing claimed, when each channel holds a
// more important sound.
int GetChannel(void* origin, sfxinfo_struct* sfxinfo) {
	int cnum = 0;
	for (; cnum < g->numChannels; cnum++) {
		channel_t& c = g->channels[cnum];
		if (!c.sfxinfo) {
			break;
		}
		if (origin && c.origin == origin && (c.handle == sfx_sawidl || c.handle == sfx_sawful)) {
			S_StopChannel(cnum);
			break;
		}
	}
	// With no channel free, the first one whose sound is equally or less important is taken over,
	// a smaller number being more important. A new sound of priority 64 can replace one of 64 or
	// 98, but not one of 32. The rows are non-null here because the loop above stops at a free
	// channel.
	if (cnum == g->numChannels) {
		for (cnum = 0; cnum < g->numChannels; cnum++) {
			if (g->channels[cnum].sfxinfo->priority >= sfxinfo->priority) {
				break;
			}
		}
		if (cnum == g->numChannels) {
			return -1;
		}
		// Stopping the old sound first silences its voice and lowers its row's use count before
		// the channel is overwritten.
		S_StopChannel(cnum);
	}
	g->channels[cnum].sfxinfo = sfxinfo;
	g->channels[cnum].origin = origin;
	return cnum;
}

// The tests run from cheap to costly, and the channel is claimed last, so a missing or inaudible
// sound cannot push out one that is playing.
void StartSound(void* origin, int sfxId, int volume) {
	const int sfxVolume = SfxVolume();
	if (sfxId < 1 || sfxId > SFX_LAST) {
		I_Error("Bad sfx #: %d", sfxId);
	}
	sfxinfo_struct* sfx = &S_sfx[sfxId];
	// data files that lack a sound play on without it: it stays silent, with one warning
	if (sfx->lumpNum == SFX_LUMP_MISSING) {
		return;
	}
	// The lump is looked up at first use and the result is kept in the shared row, so later starts
	// skip the search. The name is tested before I_GetSfxLumpNum is called, which lets an absent
	// sound be marked missing instead.
	if (sfx->lumpNum < 0) {
		char lumpName[16];
		snprintf(lumpName, sizeof(lumpName), "ds%s", sfx->name);
		if (W_CheckNumForName(lumpName) < 0) {
			sfx->lumpNum = SFX_LUMP_MISSING;
			kuLib::Warning("VORK Classic: sound %s is missing; it stays silent", lumpName);
			return;
		}
		sfx->lumpNum = I_GetSfxLumpNum(sfx);
	}
	int pitch = 128;
	int priority = 64;
	// A linked row brings its own pitch and priority and an amount to add to the volume. The one
	// linked row in the table, number 86, uses pitch 150, priority 0 and adds 0.
	if (sfx->link) {
		volume += sfx->volume;
		pitch = sfx->pitch;
		priority = sfx->priority;
	}
	if (volume < 1) {
		return;
	}
	if (volume > sfxVolume) {
		volume = sfxVolume;
	}
	mobj_t* listener = ConsoleBody();
	// For a sound placed elsewhere in the map, the distance volume replaces the value worked out
	// above. The requested volume therefore sets the loudness of sounds without an origin and of
	// those made by the listener itself.
	if (origin && listener && origin != listener) {
		volume = Attenuate(listener, origin, sfxVolume);
		if (volume < 1) {
			return;
		}
	}
	// Shifts the pitch by -15 to +16, so a normal sound lands between 113 and 144 and repeated
	// effects don't sound identical. The item pickup, tink and the four saw sounds keep their
	// exact pitch and draw no random number.
	if (sfxId != sfx_itemup && sfxId != sfx_tink && (sfxId < sfx_sawup || sfxId > sfx_sawhit)) {
		pitch += 16 - (M_Random() & 31);
		pitch = pitch < 0 ? 0 : (pitch > 255 ? 255 : pitch);
	}
	const int cnum = GetChannel(origin, sfx);
	if (cnum < 0) {
		printf("No sound channels available for sfxid %d.\n", sfxId);
		return;
	}
	// Counts the channels using this row. The first start turns the unused mark -1 into 1, and
	// S_StopChannel takes one off again.
	sfx->usefulness = sfx->usefulness < 0 ? 1 : sfx->usefulness + 1;
	g->channels[cnum].handle = I_StartSound(sfxId, static_cast<mobj_t*>(origin), listener, volume, pitch, priority);
}

// Needs a song in musicPlaying, as it is read without a test. A paused song is resumed before it
// is stopped, and the song is unregistered while its handle is still known.
void StopAndReleaseMusic() {
	if (g->musicPaused) {
		I_ResumeSong(g->musicPlaying->handle);
	}
	I_StopSong(g->musicPlaying->handle);
	I_UnRegisterSong(g->musicPlaying->handle);
	g->musicPlaying->data = nullptr;
	g->musicPlaying->handle = 0;
	g->musicPlaying = nullptr;
}

}  // namespace

void S_Init(int sfxVolume, int musicVolume) {
	I_SetChannels();
	S_SetSfxVolume(sfxVolume);
	S_SetMusicVolume(musicVolume);
	// Zero or negative settings still leave one channel, and the upper limit keeps the byte count
	// below within an int.
	if (g->numChannels < 1) {
		g->numChannels = 1;
	} else if (g->numChannels > MAX_CHANNELS) {
		g->numChannels = MAX_CHANNELS;
	}
	g->channels = static_cast<channel_t*>((VorkLib::Z_Malloc ? VorkLib::Z_Malloc : Z_Malloc)(
	    int(g->numChannels * sizeof(channel_t)), ZTAG_STATIC, nullptr));
	// The allocator isn't relied on to clear the memory. A null sfxinfo marks a channel as free,
	// so each one must be reset before the first search.
	for (int i = 0; i < g->numChannels; i++) {
		g->channels[i] = channel_t();
	}
	g->musicPaused = 0;
	// Forgets lump numbers from an earlier start, including the missing mark, so each sound is
	// looked up again when next needed. Row 0 is no sound and is skipped.
	for (int i = 1; i < NUMSFX; i++) {
		S_sfx[i].usefulness = -1;
		S_sfx[i].lumpNum = -1;
	}
}

void S_Start() {
	// The test of g->channels allows a level to start before S_Init has allocated them.
	for (int i = 0; g->channels && i < g->numChannels; i++) {
		if (g->channels[i].sfxinfo) {
			S_StopChannel(i);
		}
	}
	// the level's objects and sectors are about to be freed: voices keep where they were
	I_DetachOrigin(nullptr);
	g->musicPaused = 0;
	// Numbers 1 to 27 are the first three episodes, nine maps each, and the commercial game starts
	// at 33. Episode 2 map 3 gives 12, and episode 4 map 1 borrows 22, the song of episode 3 map
	// 4. An episode or map outside these ranges leaves 0, which the range test below reports.
	int musicNum = 0;
	if (g->gameMode == GM_COMMERCIAL) {
		musicNum = g->gameMap + 32;
	} else if (g->gameEpisode >= 1 && g->gameEpisode <= 3) {
		musicNum = (g->gameEpisode - 1) * 9 + g->gameMap;
	} else if (g->gameEpisode == 4 && g->gameMap >= 1 && g->gameMap <= 9) {
		musicNum = episode4Music[g->gameMap - 1];
	}
	// For net player 0 the old song is released, so even the same song begins afresh on a new
	// level. For other players the comparison below leaves an unchanged song running.
	if (g->netcomm.netConsolePlayer == 0 && g->musicPlaying) {
		I_StopSong(g->musicPlaying->handle);
		I_UnRegisterSong(g->musicPlaying->handle);
		g->musicPlaying->handle = 0;
		g->musicPlaying = nullptr;
	}
	if (musicNum <= 0 || musicNum >= NUMMUSIC) {
		I_Error("Bad music number %d", musicNum);
	}
	if (g->musicPlaying != &g->music[musicNum]) {
		I_PlaySong(g->music[musicNum].name, 1);
		g->musicPlaying = &g->music[musicNum];
	}
}

void S_StartSound(void* origin, int sfxId) {
	StartSound(origin, sfxId, SfxVolume());
}

void S_StartSoundAtVolume(void* origin, int sfxId, int volume) {
	StartSound(origin, sfxId, volume);
}

// Stops the first matching channel and no more, so further sounds from the same origin play on. A
// null origin matches a sound without a place.
void S_StopSound(void* origin) {
	for (int i = 0; i < g->numChannels; i++) {
		if (g->channels[i].sfxinfo && g->channels[i].origin == origin) {
			S_StopChannel(i);
			break;
		}
	}
}

// Does nothing for a free channel or a number out of range, so callers may pass either. Clearing
// sfxinfo is what makes the channel available to GetChannel again.
void S_StopChannel(int cnum) {
	if (cnum < 0 || cnum >= g->numChannels) {
		return;
	}
	channel_t& c = g->channels[cnum];
	if (!c.sfxinfo) {
		return;
	}
	// The voice may have ended by itself, in which case there is nothing to stop but the channel
	// still has to be freed.
	if (I_SoundIsPlaying(c.handle)) {
		I_StopSound(c.handle, -1);
	}
	c.sfxinfo->usefulness--;
	c.sfxinfo = nullptr;
	c.origin = nullptr;
}

// Affects the music alone, not the effects. The musicPaused flag makes repeated calls harmless and
// lets S_ResumeSound act just on a song that was really paused.
void S_PauseSound() {
	if (g->musicPlaying && !g->musicPaused) {
		I_PauseSong(g->musicPlaying->handle);
		g->musicPaused = 1;
	}
}

void S_ResumeSound() {
	if (g->musicPlaying && g->musicPaused) {
		I_ResumeSong(g->musicPlaying->handle);
		g->musicPaused = 0;
	}
}

// Frees channels but doesn't adjust the volume of voices that keep playing.
void S_UpdateSounds(void* listener) {
	if (!g->channels) {
		return;
	}
	const int sfxVolume = SfxVolume();
	for (int i = 0; i < g->numChannels; i++) {
		channel_t& c = g->channels[i];
		if (!c.sfxinfo) {
			continue;
		}
		if (!I_SoundIsPlaying(c.handle)) {
			S_StopChannel(i);
			continue;
		}
		// A linked row adds its own volume to the setting, so its sound ends once the sum drops
		// below 1.
		if (c.sfxinfo->link && sfxVolume + c.sfxinfo->volume < 1) {
			S_StopChannel(i);
			continue;
		}
		if (!c.origin) {
			continue;
		}
		// With no listener, all sounds that have a place are stopped. Otherwise the listener's own
		// sounds continue, and others end when distance or the volume setting brings them to 0.
		// This reads through c.origin, which must therefore still point to valid memory.
		if (!listener || (c.origin != listener && Attenuate(listener, c.origin, sfxVolume) < 1)) {
			S_StopChannel(i);
		}
	}
}

void S_StartMusic(int musicNum) {
	S_ChangeMusic(musicNum, 0);
}

void S_ChangeMusic(int musicNum, int looping) {
	if (musicNum <= 0 || musicNum >= NUMMUSIC) {
		I_Error("Bad music number %d", musicNum);
	}
	musicinfo_t* music = &g->music[musicNum];
	// A request for the song already playing returns early, so a different looping value has no
	// effect on it.
	if (g->musicPlaying == music) {
		return;
	}
	I_PlaySong(music->name, looping);
	g->musicPlaying = music;
}

void S_StopMusic() {
	if (g->netcomm.netConsolePlayer == 0 && g->musicPlaying) {
		StopAndReleaseMusic();
	}
}

void S_SetMusicVolume(int volume) {
	I_SetMusicVolume(volume);
	if (cvarSystem) {
		cvarSystem->SetCVarInteger("s_volume_midi", volume);
	}
}

// Sets the output layer and the console variable together. SfxVolume reads the variable back, so
// new sounds and the distance calculation follow the change at once.
void S_SetSfxVolume(int volume) {
	I_SetSfxVolume(volume);
	if (cvarSystem) {
		cvarSystem->SetCVarInteger("s_volume_sound", volume);
	}
}

// Both outputs are written on every path, so the caller can read them even when the result is
// false.
bool S_AdjustSoundParams(mobj_t* listener, mobj_t* source, int* volume, int* separation) {
	*separation = 128;
	if (!listener || !source) {
		*volume = 0;
		return false;
	}
	*volume = Attenuate(listener, source, SfxVolume());
	return *volume > 0;
}

// Call this while the object's position can still be read, because the coordinates are copied from
// it. Null is turned away, since I_DetachOrigin is given null by S_Start to detach everything at
// once.
void S_DetachOrigin(void* origin) {
	if (!origin) {
		return;
	}
	for (int i = 0; g && g->channels && i < g->numChannels; i++) {
		channel_t& c = g->channels[i];
		// Unlike S_StopSound this goes through all channels, as one object can own several.
		// Afterwards S_StopSound with the old pointer no longer finds them.
		if (c.origin == origin) {
			c.lastPlace = degenmobj_t();
			c.lastPlace.x = Place(origin)->x;
			c.lastPlace.y = Place(origin)->y;
			c.lastPlace.z = Place(origin)->z;
			// The origin now points into the channel itself, so distance checks go on working
			// after the object is freed. The channel must stay at its address while this pointer
			// is in use.
			c.origin = &c.lastPlace;
		}
	}
	I_DetachOrigin(origin);
}
