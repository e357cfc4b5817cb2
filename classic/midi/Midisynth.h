#ifndef CLASSIC_MIDI_MIDISYNTH_H
#define CLASSIC_MIDI_MIDISYNTH_H

// The MIDI music renderer: renders a standard MIDI song into PCM in the
// caller's memory by playing instrument patches named in a configuration file.
// One renderer per process, all state global, one thread (the caller's).
//
// Use: Midisynth_Init once; per song Midisynth_LoadSongMem, Midisynth_Start,
// Midisynth_PlaySome until it returns 14, Midisynth_Stop, Midisynth_FreeSong;
// Midisynth_Shutdown at the end (Init may follow it again).

#include <cstdint>

namespace midi {
struct MidiEvent;
}

// A loaded song; made by the load operations, released with Midisynth_FreeSong.
struct _MidiSong {
	int32_t length;           // output frames up to the end event
	midi::MidiEvent* events;  // time order, ended by an end event
};

// rate in frames a second; format: bits 0-7 bits per sample (8 or 16), bit 12
// big-endian, bit 15 signed; channels 1 = mono, anything else stereo; samples =
// the block size in frames; config = the configuration file's relative path.
// 0, or a negative code (the configuration reader's, or -1).
int Midisynth_Init(int rate, int format, int channels, int samples, const char* config);
// Null when the song has no events (unreadable or not found).
_MidiSong* Midisynth_LoadSong(const char* path);
// The bytes are not kept after the call.
_MidiSong* Midisynth_LoadSongMem(const void* data, uint64_t size);
// Loads the instruments songs loaded so far need and rewinds playback to the song's start.
void Midisynth_Start(_MidiSong* song);
// Renders up to samples frames (at most the block size). Converted bytes reach
// stream only when a block completes or the song ends; *out (may be null) gets
// the bytes written in this call. 14 once the song has ended, else 0.
int Midisynth_PlaySome(void* stream, int samples, int32_t* out);
void Midisynth_Stop();
int Midisynth_Active();
// Master volume in percent, 0-800.
void Midisynth_SetVolume(int volume);
// The song must not be the one playing.
void Midisynth_FreeSong(_MidiSong* song);
void Midisynth_Shutdown();
// Always empty.
const char* Midisynth_Error();
// After Midisynth_Init: the first patch file the configuration names that is not there, as
// "classicmusic/instruments/NAME.PAT", or null when every one is found.
const char* Midisynth_MissingPatch();

#endif
