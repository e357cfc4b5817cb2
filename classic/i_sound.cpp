/*
 * Plays the classic effects and music through OpenAL, with one set of voices, buffers and flags
 * for the whole process. Samples and hardware may come up in either order, and whichever is second
 * triggers the upload. A start request goes straight to a voice or, with several local players,
 * waits in soundEvents until I_ProcessSoundEvents. Voices keep a pointer to their origin, which
 * I_UpdateSound reads every frame, so an object must pass through I_DetachOrigin before its memory
 * goes. A song is rendered in full by I_PlaySong and handed to OpenAL by the next I_UpdateMusic.
 */
#include "classic/i_sound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/midi/Midisynth.h"
#include "classic/mus2midi.h"
#include "classic/p_mobj.h"
#include "classic/s_sound.h"
#include "classic/tables.h"
#include "classic/w_wad.h"
#include "framework/Common.h"
#include "kulib/Heap.h"
#include "sound/OpenAL/SoundHardware_OpenAL.h"

// Local players in this process.
int PLAYERCOUNT = 1;

namespace {

const int NUM_EVENTS = 128;
const int SFX_HEADER_BYTES = 8;
// A damaged score could ask for hours of music; a song renders at most this long.
const int MAX_SONG_SECONDS = 20 * 60;

// One OpenAL source and what it last played. A sound that runs out by itself leaves active set, so
// code that needs the truth also asks OpenAL for the source's state. origin may point at the
// voice's own lastPlace, so a voice must not be copied or moved.
struct activeSound_t {
	ALuint source;
	int id;
	int active;
	int startTic;
	int player;
	bool local;
	const void* origin;
	degenmobj_t lastPlace;  // where a removed origin last stood
};

// The request kept for one sound number during a frame; the number is the index in soundEvents.
// All zeros means empty: a pitch of 0 is skipped when the requests are played.
struct soundEvent_t {
	int volume;
	int player;
	int pitch;
	int priority;
	mobj_t* origin;
	mobj_t* listener;
};

// The engine's sound system starts and stops the classic layer with its own device.
[[maybe_unused]] const bool hooksRegistered = [] {
	classicSoundHardwareInit = I_InitSoundHardware;
	classicSoundHardwareShutdown = I_ShutdownSoundHardware;
	return true;
}();

activeSound_t activeSounds[NUM_SOUNDBUFFERS];
// Indexed by sound number, like lengths. Number 0 means no sound, so its entry never gets a
// buffer.
ALuint alBuffers[NUMSFX];
int lengths[NUMSFX];
soundEvent_t soundEvents[NUM_EVENTS];
float vork_Listener[9] = {0, -1, 0, 0, 0, 1, 0, 0, 0};  // up, forward, position
float x_SoundVolume = 0.5f;
float x_MusicVolume = 1.0f;
bool S_initialized = false;
bool soundHardwareInitialized = false;
bool Music_initialized = false;
bool buffersCreated = false;
int numOutputChannels = 0;

ALuint alMusicSourceVoice = 0;
ALuint alMusicBuffer = 0;
byte* musicBuffer = nullptr;
int totalBufferSize = 0;
// I_UpdateMusic starts a song only when this and waitingForMusic are both set.
bool musicReady = false;
bool waitingForMusic = false;
byte* midiConversionBuffer = nullptr;

// An id of 0 makes the next start attach its buffer again. The source is left alone, since its
// owner creates and deletes it.
void ClearVoice(activeSound_t& v) {
	v.id = 0;
	v.active = 0;
	v.player = -1;
	v.origin = nullptr;
}

// Reads the origin as a degenmobj_t, so whatever is passed must begin with that layout. Map y
// becomes OpenAL's z, height is dropped, and the fraction is shifted away: 64.5 map units become
// 64.
void MapPosition(const void* origin, float pos[3]) {
	const degenmobj_t* place = static_cast<const degenmobj_t*>(origin);
	pos[0] = float(place->x >> FRACBITS);
	pos[1] = 0.0f;
	pos[2] = float(place->y >> FRACBITS);
}

// Uploads every loaded effect into its buffer; only once both the samples and the buffers exist.
void UploadSamples() {
	if (!S_initialized || !soundHardwareInitialized || !buffersCreated) {
		return;
	}
	for (int i = 1; i <= SFX_LAST; i++) {
		// An effect without samples keeps an empty buffer and plays silent. OpenAL copies the
		// data, so the samples stay owned by S_sfx.
		if (S_sfx[i].data && lengths[i] > 0) {
			alBufferData(alBuffers[i], AL_FORMAT_MONO8, S_sfx[i].data, lengths[i], SFX_SAMPLE_RATE);
		}
	}
}

// The samples of "ds" + name after their header, or of "dspistol" when that lump does not exist.
void* GetSfx(const char* name, int* length) {
	*length = 0;
	char lumpName[16];
	snprintf(lumpName, sizeof(lumpName), "ds%s", name);
	int lump = W_CheckNumForName(lumpName);
	if (lump < 0) {
		lump = W_CheckNumForName("dspistol");
	}
	if (lump < 0) {
		return nullptr;
	}
	const int size = W_LumpLength(lump);
	// A lump with nothing after its header counts as no sound, which also keeps the sizes below
	// above zero.
	if (size <= SFX_HEADER_BYTES) {
		return nullptr;
	}
	std::vector<byte> whole(size);
	W_ReadLump(lump, whole.data());
	// The block belongs to S_sfx once returned; I_ShutdownSound frees it.
	byte* samples = static_cast<byte*>(Mem_Alloc16(size - SFX_HEADER_BYTES, TAG_TEMP));
	if (!samples) {
		return nullptr;  // that effect plays silent
	}
	memcpy(samples, whole.data() + SFX_HEADER_BYTES, size - SFX_HEADER_BYTES);
	*length = size - SFX_HEADER_BYTES;
	return samples;
}

// May run while the source still holds the song, because OpenAL plays its own copy.
void FreeSong() {
	Mem_Free16(musicBuffer);
	musicBuffer = nullptr;
	totalBufferSize = 0;
}

// Converts and renders the whole song; no buffer when it cannot be read.
void LoadSong(const char* name) {
	char lumpName[16];
	snprintf(lumpName, sizeof(lumpName), "d_%s", name ? name : "");
	// a data file that lacks a song plays on in silence, with one warning
	const int lump = W_CheckNumForName(lumpName);
	if (lump < 0) {
		static std::set<std::string> warned;
		// insert reports true only for a name not yet in the set, so each missing song warns once.
		if (warned.insert(lumpName).second) {
			kuLib::Warning("VORK Classic: music %s is missing; it stays silent", lumpName);
		}
		return;
	}
	std::vector<byte> mus(W_LumpLength(lump));
	W_ReadLump(lump, mus.data());
	int32_t midiLength = 0;
	// Allocated at the first song and reused by later ones until I_ShutdownMusic.
	if (!midiConversionBuffer) {
		midiConversionBuffer = static_cast<byte*>(Mem_Alloc16(MIDI_CONVERSION_SIZE, TAG_TEMP));
	}
	if (!midiConversionBuffer ||
	    !Mus2Midi(mus.data(), int(mus.size()), midiConversionBuffer, MIDI_CONVERSION_SIZE, &midiLength)) {
		midiLength = 0;
	}
	_MidiSong* song = midiLength > 0 ? Midisynth_LoadSongMem(midiConversionBuffer, midiLength) : nullptr;
	if (!song && mus.size() >= 4 && !memcmp(mus.data(), "MThd", 4)) {
		// data files of our own time store their songs as MIDI already
		song = Midisynth_LoadSongMem(mus.data(), mus.size());
	}
	if (!song) {
		return;
	}
	int frames = song->length;
	// The limit is 22050 * 1200 = 26,460,000 frames, or 52,920,000 bytes at two bytes a frame.
	if (frames > MUSIC_SAMPLE_RATE * MAX_SONG_SECONDS) {
		frames = MUSIC_SAMPLE_RATE * MAX_SONG_SECONDS;
	}
	if (frames > 0) {
		musicBuffer = static_cast<byte*>(Mem_Alloc16(uint64_t(frames) * 2, TAG_TEMP));
	}
	if (musicBuffer) {
		totalBufferSize = frames * 2;
		// the renderer writes whole blocks (and a song's tail after one): room for more than one
		static std::vector<byte> block(4 * MUSIC_SAMPLE_RATE * 2);
		int written = 0;
		Midisynth_Start(song);
		for (;;) {
			int32_t out = 0;
			const int result = Midisynth_PlaySome(block.data(), MUSIC_SAMPLE_RATE, &out);
			if (out > int32_t(block.size())) {
				out = int32_t(block.size());
			}
			// Copies no more than still fits. With 60,000 bytes in all and blocks of 44,100, the
			// first is copied whole and the second gives 15,900, which ends the loop.
			const int room = totalBufferSize - written;
			const int take = out < room ? out : room;
			if (take > 0) {
				memcpy(musicBuffer + written, block.data(), take);
				written += take;
			}
			// rendering stops at the song's end or at its buffer's end, whichever comes first
			if (result == 14 || written >= totalBufferSize) {
				break;
			}
		}
		Midisynth_Stop();
		// A song may end before its stated length; only the bytes really written count, so the
		// unwritten rest is never uploaded.
		totalBufferSize = written;
	}
	Midisynth_FreeSong(song);
}

}  // namespace

/*
===============================================================================
    Effects
===============================================================================
*/

void I_InitSound() {
	if (S_initialized) {
		return;
	}
	vork_Listener[0] = 0;
	vork_Listener[1] = -1;
	vork_Listener[2] = 0;
	vork_Listener[3] = 0;
	vork_Listener[4] = 0;
	vork_Listener[5] = 1;
	vork_Listener[6] = vork_Listener[7] = vork_Listener[8] = 0;
	for (int i = 1; i <= SFX_LAST; i++) {
		if (S_sfx[i].link) {
			continue;
		}
		S_sfx[i].data = GetSfx(S_sfx[i].name, &lengths[i]);
	}
	// A second pass, because a link may point to a higher number that the first pass had not
	// loaded yet. Linked effects share one block of samples.
	for (int i = 1; i <= SFX_LAST; i++) {
		if (S_sfx[i].link) {
			const int linked = int(S_sfx[i].link - S_sfx);
			S_sfx[i].data = S_sfx[linked].data;
			lengths[i] = lengths[linked];
		}
	}
	S_initialized = true;
	UploadSamples();
}

void I_ShutdownSound() {
	for (activeSound_t& v : activeSounds) {
		if (v.active) {
			I_StopSound(v.id, 0);
		}
	}
	// Null stands for every origin, so requests still queued lose their object pointers as well.
	I_DetachOrigin(nullptr);
	if (soundHardwareInitialized) {
		// The buffers outlive this call, and OpenAL refuses to refill one that is attached to a
		// source. Detaching them here lets a later I_InitSound upload again.
		for (activeSound_t& v : activeSounds) {
			alSourceStop(v.source);
			alSourcei(v.source, AL_BUFFER, 0);
			ClearVoice(v);
		}
	}
	for (int i = 1; i <= SFX_LAST; i++) {
		// A linked effect only borrows its samples; freeing them here too would free the same
		// block twice.
		if (!S_sfx[i].link) {
			Mem_Free16(S_sfx[i].data);
		}
	}
	for (int i = 1; i <= SFX_LAST; i++) {
		S_sfx[i].data = nullptr;
		lengths[i] = 0;
	}
	if (Music_initialized) {
		alSourceStop(alMusicSourceVoice);
	}
	S_initialized = false;
}

int I_GetSfxLumpNum(sfxinfo_struct* sfx) {
	char lumpName[16];
	snprintf(lumpName, sizeof(lumpName), "ds%s", sfx->name);
	return W_GetNumForName(lumpName);
}

int I_StartSound(int id, mobj_t* origin, mobj_t* listener, int volume, int pitch, int priority) {
	// Outside a level only instance 0 may start sounds.
	if (g->gameState != GS_LEVEL && VorkLib::GetPlayer() != 0) {
		return 0;
	}
	// With one player, and for the saw sounds in any case, the request skips the merge. volume and
	// priority have no effect on this path: the gain comes from x_SoundVolume.
	if (PLAYERCOUNT == 1 || (id >= sfx_sawup && id <= sfx_sawhit)) {
		if (soundHardwareInitialized && id) {
			I_StartSound2(id, g->consolePlayer, origin, listener, pitch);
		}
		return id;
	}
	// The loudest request of the frame wins, and the first one on a tie: of 60, 90 and 90 the
	// second is kept. A volume of 0 never beats an empty slot.
	if (id > 0 && id < NUM_EVENTS && volume > soundEvents[id].volume) {
		soundEvent_t& e = soundEvents[id];
		e.volume = volume;
		e.player = VorkLib::GetPlayer();
		e.pitch = pitch;
		e.priority = priority;
		e.origin = origin;
		e.listener = listener;
	}
	return id;
}

void I_ProcessSoundEvents() {
	for (int i = 1; i < NUM_EVENTS; i++) {
		if (soundEvents[i].pitch && soundHardwareInitialized) {
			I_StartSound2(i, soundEvents[i].player, soundEvents[i].origin, soundEvents[i].listener,
			              soundEvents[i].pitch);
		}
	}
	// Cleared even when the hardware is down, so no request or object pointer carries over to the
	// next frame.
	memset(soundEvents, 0, sizeof(soundEvents));
}

int I_StartSound2(int id, int player, mobj_t* origin, mobj_t* listener, int pitch) {
	if (!soundHardwareInitialized || id <= 0 || id > SFX_LAST) {
		return id;
	}
	// the chainsaw and moving stone never overlap themselves per player
	if ((id >= sfx_sawup && id <= sfx_sawhit) || id == sfx_stnmov) {
		for (activeSound_t& v : activeSounds) {
			if (v.active && v.id == id && v.player == player) {
				alSourceStop(v.source);
				v.active = 0;
				v.player = -1;
				v.origin = nullptr;
				break;
			}
		}
	}
	int chosen = -1;
	// Takes the first voice that was stopped by the code or has run out by itself.
	for (int i = 0; i < NUM_SOUNDBUFFERS && chosen < 0; i++) {
		ALint state = AL_STOPPED;
		alGetSourcei(activeSounds[i].source, AL_SOURCE_STATE, &state);
		if (!activeSounds[i].active || state == AL_STOPPED) {
			chosen = i;
		}
	}
	// With every voice busy, the one that started earliest is cut off; on equal tics the lowest
	// index goes.
	if (chosen < 0) {
		chosen = 0;
		for (int i = 1; i < NUM_SOUNDBUFFERS; i++) {
			if (activeSounds[i].startTic < activeSounds[chosen].startTic) {
				chosen = i;
			}
		}
	}
	activeSound_t& v = activeSounds[chosen];
	// OpenAL rejects a change of buffer on a playing source, so the stop comes first.
	alSourceStop(v.source);
	// Stopping a voice keeps its id, so an equal id means the right buffer is still attached.
	if (v.id != id) {
		alSourcei(v.source, AL_BUFFER, 0);
		alSourcei(v.source, AL_BUFFER, ALint(alBuffers[id]));
	}
	alSourcef(v.source, AL_GAIN, x_SoundVolume);
	// A pitch of 128 gives 1.0 and 223 gives 2.0; 33 would give 0 and is raised to the minimum
	// below.
	float factor = float(pitch - 128) / 95.0f + 1.0f;
	if (factor < 0.01f) {
		factor = 0.01f;  // OpenAL refuses a pitch of 0 or less and would keep the voice's last one
	}
	alSourcef(v.source, AL_PITCH, factor);
	float pos[3];
	// A sound without an origin, or from the listener itself, starts at the last known listener
	// position and then moves with the listener.
	if (origin && origin != listener) {
		MapPosition(origin, pos);
		v.local = false;
	} else {
		pos[0] = vork_Listener[6];
		pos[1] = vork_Listener[7];
		pos[2] = vork_Listener[8];
		v.local = true;
	}
	alSource3f(v.source, AL_POSITION, pos[0], pos[1], pos[2]);
	alSourcePlay(v.source);
	v.id = id;
	v.active = 1;
	v.player = player;
	v.startTic = g ? g->gameTic : 0;
	v.origin = v.local ? nullptr : origin;
	return id;
}

// The id is kept, so a restart of the same sound can reuse the attached buffer.
void I_StopSound(int handle, int player) {
	for (activeSound_t& v : activeSounds) {
		if (v.active && v.id == handle && (player < 0 || v.player == player)) {
			if (soundHardwareInitialized) {
				alSourceStop(v.source);
			}
			v.active = 0;
			v.player = -1;
			v.origin = nullptr;
			return;
		}
	}
}

int I_SoundIsPlaying(int handle) {
	if (!soundHardwareInitialized) {
		return 0;
	}
	for (activeSound_t& v : activeSounds) {
		if (v.active && v.id == handle) {
			// active alone is not enough here, as it stays set after the sound has run out.
			ALint state = AL_STOPPED;
			alGetSourcei(v.source, AL_SOURCE_STATE, &state);
			if (state == AL_PLAYING) {
				return 1;
			}
		}
	}
	return 0;
}

void I_DetachOrigin(const void* origin) {
	for (activeSound_t& v : activeSounds) {
		// The last test skips voices already detached. For them, place would be lastPlace itself,
		// and resetting it would wipe the coordinates before they are copied.
		if (v.origin && (!origin || v.origin == origin) && v.origin != &v.lastPlace) {
			const degenmobj_t* place = static_cast<const degenmobj_t*>(v.origin);
			v.lastPlace = degenmobj_t();
			v.lastPlace.x = place->x;
			v.lastPlace.y = place->y;
			v.lastPlace.z = place->z;
			v.origin = &v.lastPlace;
		}
	}
	// a request of this frame from it plays where it was asked for, at the listener
	for (soundEvent_t& e : soundEvents) {
		if (e.origin && (!origin || e.origin == origin)) {
			e.origin = nullptr;
		}
		if (e.listener && (!origin || e.listener == origin)) {
			e.listener = nullptr;
		}
	}
}

void I_UpdateSound() {
	if (!soundHardwareInitialized || !g) {
		return;
	}
	// A console player outside the valid range falls back to player 0.
	const mobj_t* body = g->players[g->consolePlayer >= 0 && g->consolePlayer < MAXPLAYERS ? g->consolePlayer : 0].mo;
	if (body) {
		// The angle's top bits index the fine tables, and the division brings the entries to about
		// -1 to 1. East, angle 0, faces along x, in the same axes as MapPosition.
		const unsigned fine = body->angle >> ANGLETOFINESHIFT;
		vork_Listener[3] = float(finecosine[fine]) / 65535.0f;
		vork_Listener[4] = 0.0f;
		vork_Listener[5] = float(finesine[fine]) / 65535.0f;
		MapPosition(body, vork_Listener + 6);
	} else {
		vork_Listener[3] = 0.0f;
		vork_Listener[4] = 0.0f;
		vork_Listener[5] = 1.0f;
		vork_Listener[6] = vork_Listener[7] = vork_Listener[8] = 0.0f;
	}
	// OpenAL wants forward before up, while vork_Listener stores up first. Up points to -y because
	// map y lies on z: facing east, right then comes out as -z, which is south. A positive y would
	// swap left and right.
	const float orientation[6] = {vork_Listener[3], vork_Listener[4], vork_Listener[5],
	                              vork_Listener[0], vork_Listener[1], vork_Listener[2]};
	alListenerfv(AL_ORIENTATION, orientation);
	alListener3f(AL_POSITION, vork_Listener[6], vork_Listener[7], vork_Listener[8]);
	for (activeSound_t& v : activeSounds) {
		if (!v.active) {
			continue;
		}
		ALint state = AL_STOPPED;
		alGetSourcei(v.source, AL_SOURCE_STATE, &state);
		if (state != AL_PLAYING) {
			continue;
		}
		// Voices that are local or have no origin are moved along with the listener.
		float pos[3] = {vork_Listener[6], vork_Listener[7], vork_Listener[8]};
		if (!v.local && v.origin) {
			MapPosition(v.origin, pos);
		}
		alSource3f(v.source, AL_POSITION, pos[0], pos[1], pos[2]);
	}
}

void I_UpdateMusic() {
	if (!Music_initialized) {
		return;
	}
	alSourcef(alMusicSourceVoice, AL_GAIN, 0.5f * x_MusicVolume);
	if (waitingForMusic && musicReady) {
		// The source must let go of the buffer before it can be refilled. If there is no rendered
		// song, the source stays stopped and silent.
		alSourceStop(alMusicSourceVoice);
		alSourcei(alMusicSourceVoice, AL_BUFFER, 0);
		if (musicBuffer && totalBufferSize > 0) {
			alBufferData(alMusicBuffer, AL_FORMAT_STEREO8, musicBuffer, totalBufferSize, MUSIC_SAMPLE_RATE);
			alSourcei(alMusicSourceVoice, AL_BUFFER, ALint(alMusicBuffer));
			alSourcePlay(alMusicSourceVoice);
		}
		waitingForMusic = false;
	}
}

void I_SubmitSound() {
	// The output is shared, so one instance alone updates it each frame.
	if (VorkLib::GetPlayer() != 0) {
		return;
	}
	I_UpdateSound();
	I_UpdateMusic();
}

void I_SetSfxVolume(int volume) {
	// 15 gives 0.5 and 0 gives silence. Voices take the gain when they start, so a sound already
	// playing keeps its old one.
	x_SoundVolume = float(volume) / 15.0f * 0.5f;
}

void I_SetMusicVolume(int volume) {
	// 15 gives 1.0, which I_UpdateMusic halves and applies on its next call, even to a song in
	// progress.
	x_MusicVolume = float(volume) / 15.0f;
}

void I_SetChannels() {}

void I_UpdateSoundParams(int, int, int, int) {}

int I_RegisterSong(void*) {
	return 0;
}

void I_UnRegisterSong(int) {}

void I_InitSoundChannel(int channel, int) {
	if (channel < 0 || channel >= NUM_SOUNDBUFFERS || !alcGetCurrentContext()) {
		return;
	}
	activeSound_t& v = activeSounds[channel];
	alGenSources(1, &v.source);
	alSource3f(v.source, AL_VELOCITY, 0, 0, 0);
	alSourcei(v.source, AL_LOOPING, AL_FALSE);
	// Under OpenAL's default distance model the gain is full up to 100 units, then falls to 100 /
	// (100 + 0.2 * 1100), about 0.31, at 1200 and no further.
	alSourcef(v.source, AL_MAX_DISTANCE, 1200.0f);
	alSourcef(v.source, AL_REFERENCE_DISTANCE, 100.0f);
	alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.2f);
	ClearVoice(v);
}

/*
===============================================================================
    Music
===============================================================================
*/

void I_InitMusic() {
	if (Music_initialized || !alcGetCurrentContext()) {
		return;
	}
	// without the renderer's configuration or one of its patches songs would play with holes: music stays off
	const char* const config = "classicmusic/gravis.cfg";
	const int result = Midisynth_Init(MUSIC_SAMPLE_RATE, 0x0008, 2, MUSIC_SAMPLE_RATE, config);
	if (result == -2) {
		common->Warning("Classic music is off: %s is missing", config);
		return;
	}
	if (result != 0) {
		common->Warning("Classic music is off: %s could not be read (error %d)", config, result);
		return;
	}
	if (const char* missing = Midisynth_MissingPatch()) {
		common->Warning("Classic music is off: %s is missing", missing);
		// The renderer had started, so it is shut down again. Music_initialized stays false, which
		// turns the playing, pausing and stopping calls into no-ops.
		Midisynth_Shutdown();
		return;
	}
	FreeSong();
	musicReady = false;
	waitingForMusic = false;
	alGenSources(1, &alMusicSourceVoice);
	alSourcef(alMusicSourceVoice, AL_PITCH, 1.0f);
	// The source repeats every song; the looping argument of I_PlaySong is only recorded in the
	// instance.
	alSourcei(alMusicSourceVoice, AL_LOOPING, AL_TRUE);
	alGenBuffers(1, &alMusicBuffer);
	Music_initialized = true;
}

void I_ShutdownMusic() {
	if (Music_initialized) {
		alSourceStop(alMusicSourceVoice);
		// OpenAL will not delete a buffer that is still attached, so it is detached and the source
		// goes first.
		alSourcei(alMusicSourceVoice, AL_BUFFER, 0);
		alDeleteSources(1, &alMusicSourceVoice);
		alDeleteBuffers(1, &alMusicBuffer);
		alMusicSourceVoice = alMusicBuffer = 0;
		Midisynth_Shutdown();
	}
	// Outside the test above, so this memory is released even when music never started.
	FreeSong();
	Mem_Free16(midiConversionBuffer);
	midiConversionBuffer = nullptr;
	Music_initialized = false;
	musicReady = false;
	waitingForMusic = false;
}

void I_PlaySong(const char* songname, int looping) {
	if (!Music_initialized) {
		return;
	}
	alSourceStop(alMusicSourceVoice);
	// Frees the previous song first; LoadSong would otherwise overwrite the pointer to it.
	FreeSong();
	musicReady = false;
	LoadSong(songname);
	musicReady = true;
	waitingForMusic = true;
	if (g) {
		g->musicLooping = looping;
	}
}

void I_PauseSong(int) {
	if (Music_initialized) {
		alSourcePause(alMusicSourceVoice);
	}
}

void I_ResumeSong(int) {
	if (Music_initialized) {
		// A paused source goes on from where it was; a stopped one starts again from the
		// beginning.
		alSourcePlay(alMusicSourceVoice);
	}
}

void I_StopSong(int) {
	if (Music_initialized) {
		alSourceStop(alMusicSourceVoice);
	}
}

/*
===============================================================================
    The engine's hooks
===============================================================================
*/

void I_InitSoundHardware(int outputChannels, int channelMask) {
	I_RunEntry([&] {
		if (!alcGetCurrentContext()) {
			I_Error("I_InitSoundHardware: no current sound context");
		}
		// Makes a repeated call harmless: new sources and buffers would overwrite the names of
		// those in use.
		if (soundHardwareInitialized) {
			return;  // already started by the engine's sound system
		}
		numOutputChannels = outputChannels;
		for (int i = 0; i < NUM_SOUNDBUFFERS; i++) {
			I_InitSoundChannel(i, outputChannels);
		}
		alGenBuffers(SFX_LAST, alBuffers + 1);
		buffersCreated = true;
		if (!Music_initialized) {
			I_InitMusic();
		}
		// Must be set before UploadSamples, which does nothing while it is false.
		soundHardwareInitialized = true;
		UploadSamples();
	});
}

void I_ShutdownSoundHardware() {
	I_RunEntry(
	    [&] {
		    // Cleared first, so start requests no longer reach sources that are about to go.
		    soundHardwareInitialized = false;
		    I_ShutdownMusic();
		    for (activeSound_t& v : activeSounds) {
			    if (v.source) {
				    alSourceStop(v.source);
				    alSourcei(v.source, AL_BUFFER, 0);
				    alDeleteSources(1, &v.source);
			    }
			    v.source = 0;
			    ClearVoice(v);
		    }
		    if (buffersCreated) {
			    // Deleted after the sources that used them. The samples stay in S_sfx, so a later
			    // hardware start can upload them without reading the lumps again.
			    alDeleteBuffers(SFX_LAST, alBuffers + 1);
			    memset(alBuffers, 0, sizeof(alBuffers));
			    buffersCreated = false;
		    }
	    },
	    true);
}

// A snapshot by value, except that musicBuffer points at the live song and is valid only until the
// next FreeSong.
soundOutputState_t I_SoundOutputState() {
	soundOutputState_t s = {};
	s.soundInitialized = S_initialized;
	s.hardwareInitialized = soundHardwareInitialized;
	s.musicInitialized = Music_initialized;
	s.musicReady = musicReady;
	s.waitingForMusic = waitingForMusic;
	s.musicBuffer = musicBuffer;
	s.musicBytes = totalBufferSize;
	for (int i = 0; i < NUM_SOUNDBUFFERS; i++) {
		s.voiceSound[i] = activeSounds[i].id;
		s.voiceActive[i] = activeSounds[i].active;
		s.voicePlayer[i] = activeSounds[i].player;
		s.voiceOrigin[i] = activeSounds[i].origin;
		s.voiceSource[i] = activeSounds[i].source;
	}
	for (int i = 0; i < NUMSFX && i < 128; i++) {
		s.sfxBuffer[i] = alBuffers[i];
		s.sfxLength[i] = lengths[i];
	}
	s.musicSource = alMusicSourceVoice;
	return s;
}
