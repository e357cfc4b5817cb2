#ifndef CLASSIC_MIDI_MIDILOCAL_H
#define CLASSIC_MIDI_MIDILOCAL_H

// The renderer's records, global state and internal operations. Private to
// classic/midi/ (and its tests); callers include Midisynth.h.

#include <cstdint>

#include "classic/midi/Midisynth.h"
#include "framework/files/File.h"

namespace midi {

/*
===============================================================================
    Events and channels
===============================================================================
*/

enum {
	EVENT_NONE = 0,
	EVENT_NOTE_ON = 1,
	EVENT_NOTE_OFF = 2,
	EVENT_KEY_PRESSURE = 3,
	EVENT_VOLUME = 4,
	EVENT_PAN = 5,
	EVENT_SUSTAIN = 6,
	EVENT_EXPRESSION = 7,
	EVENT_PITCH_WHEEL = 8,
	EVENT_PROGRAM = 9,
	EVENT_TEMPO = 10,
	EVENT_BEND_RANGE = 11,
	EVENT_SOUNDS_OFF = 12,
	EVENT_RESET_CONTROLLERS = 13,
	EVENT_NOTES_OFF = 14,
	EVENT_BANK = 15,
	EVENT_END = 99
};

struct MidiEvent {
	int32_t time;  // output frames (MIDI ticks while the list is built)
	uint8_t chan;
	uint8_t kind;
	uint8_t p1;
	uint8_t p2;
};

struct ChannelState {
	int32_t bank;     // tone bank, or drum set on the drum channel
	int32_t program;  // -1 = the default instrument
	int32_t volume;
	int32_t sustain;
	int32_t pan;  // -1 = each sample's own
	int32_t bend;
	int32_t expression;
	int32_t bend_range;
	float bend_factor;  // 0 = not computed for the current bend
};

/*
===============================================================================
    Instruments
===============================================================================
*/

enum {
	MODE_16BIT = 1,
	MODE_UNSIGNED = 2,
	MODE_LOOP = 4,
	MODE_PINGPONG = 8,
	MODE_REVERSE = 16,
	MODE_SUSTAIN = 32,
	MODE_ENVELOPE = 64
};

// Samples keep this many spare values before and after their data, so that
// interpolation near either end never reads outside the block.
const int SAMPLE_PAD_BEFORE = 1;
const int SAMPLE_PAD_AFTER = 3;
// Longest sample data in samples: positions in 12-bit fixed point plus a step must fit in 31 bits.
const int MAX_SAMPLE_VALUES = (1 << 19) - (1 << 13);

struct Sample {
	int32_t loop_start, loop_end, data_length;  // samples x 4096
	int32_t sample_rate;                        // 0 once resampled at load
	int32_t low_freq, high_freq, root_freq;     // millihertz
	int32_t env_rates[6], env_offsets[6];
	float volume;
	int16_t* data;  // SAMPLE_PAD_BEFORE values precede it inside its block
	int32_t trem_sweep_step, trem_phase_step;
	int32_t vib_sweep_step, vib_ratio;
	uint8_t trem_depth, vib_depth;
	uint8_t modes;
	int8_t pan;
	int8_t fixed_note;  // 0 = none
};

struct Instrument {
	int32_t num_samples;
	Sample* sample_array;  // null when num_samples is 0
};

struct PatchSlot {
	char* patch_name;
	Instrument* instrument;                                     // null, LOAD_MARK or loaded
	int32_t note, amp, pan, strip_loop, strip_env, strip_tail;  // -1 = not given
};

struct PatchBank {
	PatchSlot tone[128];
};

// Slot wanted by a loaded song, not loaded yet.
extern Instrument* const LOAD_MARK;

/*
===============================================================================
    Voices
===============================================================================
*/

enum { VOICE_FREE = 0, VOICE_ON = 1, VOICE_SUSTAINED = 2, VOICE_OFF = 3, VOICE_DYING = 4 };
enum { PAN_BOTH = 0, PAN_LEFT = 1, PAN_RIGHT = 2, PAN_CENTRE = 3 };

const int MAX_VOICES = 48;

struct Voice {
	uint8_t state, chan, note, velocity;
	Sample* sample;
	int32_t base_freq, freq;  // millihertz
	int32_t position, step;   // samples x 4096
	int32_t env_volume, env_target, env_step;
	int32_t trem_sweep, trem_sweep_pos, trem_phase, trem_phase_step;
	int32_t vib_sweep, vib_sweep_pos;
	int32_t left_gain, right_gain;
	float left_amp, right_amp;
	float trem_volume;
	int32_t vib_steps[32];
	int32_t vib_phase, vib_ratio, vib_counter;
	int32_t env_stage;
	int32_t update_counter;
	int32_t pan;
	int32_t pan_mode;
};

/*
===============================================================================
    Output mode and control interface
===============================================================================
*/

enum { ENC_MONO = 1, ENC_SIGNED = 2, ENC_16BIT = 4 };

struct OutputMode {
	int32_t rate;
	int32_t encoding;
	const char* id_name;
	int (*open_output)();
	void (*close_output)();
	void (*output_data)(int32_t* buf, int32_t count);
	void (*flush_output)();
	void (*purge_output)();
};

// Message kinds and verbosities of ControlInterface::cmsg.
enum { CMSG_INFO = 0, CMSG_WARNING = 1, CMSG_ERROR = 2, CMSG_FATAL = 3, CMSG_TEXT = 8 };
enum { VERB_NORMAL = 0, VERB_VERBOSE = 1, VERB_NOISY = 2, VERB_DEBUG = 3, VERB_DEBUG_SILLY = 4 };

struct ControlInterface {
	const char* id_name;
	char id_character;
	int32_t verbosity;
	int32_t trace_playing;
	int32_t opened;
	int (*open)(int using_stdin, int using_stdout);
	int (*pass_playing_list)(int number_of_files, char* list_of_files[]);
	void (*close)();
	int (*read)(int32_t* valp);
	int (*cmsg)(int type, int verbosity_level, const char* fmt, ...);
	void (*refresh)();
	void (*reset)();
	void (*file_name)(const char* name);
	void (*total_time)(int tt);
	void (*current_time)(int ct);
	void (*note)(int v);
	void (*master_volume)(int mv);
	void (*program)(int channel, int val);
	void (*volume)(int channel, int val);
	void (*expression)(int channel, int val);
	void (*panning)(int channel, int val);
	void (*sustain)(int channel, int val);
	void (*pitch_bend)(int channel, int val);
};

extern OutputMode host_play_mode;
extern ControlInterface host_control_mode;
extern OutputMode* play_mode;
// Tests may point it at a record of their own to see the messages.
extern ControlInterface* ctl;

/*
===============================================================================
    Playback state
===============================================================================
*/

extern ChannelState channel[16];
extern Voice voice[MAX_VOICES];
extern MidiEvent* event_list;
extern MidiEvent* current_event;
extern int32_t current_sample;
extern int32_t sample_count;
extern int32_t midi_playing;
extern int32_t cut_notes, lost_notes;
extern int32_t amplification;
extern float master_volume;
extern int32_t voices;
extern int32_t drumchannels;
extern int32_t default_program;
extern Instrument* default_instrument;
extern int32_t control_ratio;
extern int32_t AUDIO_BUFFER_SIZE;
extern int32_t* common_buffer;
extern int16_t* resample_buffer;
extern int32_t* buffer_pointer;
extern int32_t buffered_count;

typedef void (*Converter)(void* dp, const int32_t* lp, int32_t c);
extern Converter s32tobuf;

void skip_to(int32_t until_time);
void start_note(const MidiEvent* e, int i);
int compute_data(void* stream, int32_t count, int32_t* out);
void recompute_freq(int v);
void recompute_amp(int v);
void init_tables();

// Constant tables.
extern int32_t freq_table[128];
extern double bend_fine[256];
extern double bend_coarse[128];
extern double vol_table[128];
extern const char* const note_name[12];

/*
===============================================================================
    Configuration and files
===============================================================================
*/

struct PathList {
	char* path;
	PathList* next;
};

extern PathList* pathlist;
extern char current_filename[1024];
extern char def_instr_name[256];
extern int rcf_count;
extern PatchBank* tonebank[128];
extern PatchBank* drumset[128];

int read_config_file(const char* name);
char* Gets(kuFile* fp, char* s, int size);
kuFile* open_file(const char* name, int decompress, int noise_mode);
void close_file(kuFile* fp);
void skip(kuFile* fp, uint64_t len);
void add_to_pathlist(const char* s);
void* safe_malloc(uint64_t count);
void Real_Tim_Free(void* pt);
void* Real_Tim_Malloc(int sz);
void* Real_Malloc(unsigned sz);

// Fault injection for tests: when not -1, counts down on every safe_malloc
// and refuses the request that finds it at 0.
extern int safe_malloc_refuse_after;

/*
===============================================================================
    Instruments
===============================================================================
*/

extern int antialiasing_allowed;

Instrument* load_instrument(const char* name, int pan, int amp, int note_to_use, int strip_loop, int strip_envelope,
                            int strip_tail);
int load_missing_instruments();
int set_default_instrument(const char* name);
// The path of the first patch the configuration names that is not found, or null when all are there.
const char* find_missing_patch();
void free_instruments();
void free_instrument(Instrument* ip);

/*
===============================================================================
    MIDI reading
===============================================================================
*/

MidiEvent* read_midi_file(kuFile* mfp, int32_t* count, int32_t* sp);
MidiEvent* read_midi_buffer(const uint8_t* buffer, uint64_t length, int32_t* count, int32_t* sp);

/*
===============================================================================
    Mixing, envelopes and resampling
===============================================================================
*/

int recompute_envelope(int v);
int update_signal(int v);
void apply_envelope_to_amp(int v);
void mix_voice(int32_t* buf, int v, int32_t c);

int16_t* resample_voice(int v, int32_t* countptr);
int32_t update_vibrato(Voice* vp, int sign);
// 0, or -1 when memory was refused (the sample is then unchanged).
int pre_resample(Sample* sp);
// 0, or -1 when memory was refused (the data is then unchanged).
int antialiasing(Sample* sp, int32_t output_rate);

// Clamps a computed step or frequency into what positions can carry.
int32_t clamp_step(double step);

/*
===============================================================================
    Output conversion
===============================================================================
*/

void s32tos8(void* dp, const int32_t* lp, int32_t c);
void s32tou8(void* dp, const int32_t* lp, int32_t c);
void s32tos16(void* dp, const int32_t* lp, int32_t c);
void s32tou16(void* dp, const int32_t* lp, int32_t c);
void s32tos16x(void* dp, const int32_t* lp, int32_t c);
void s32tou16x(void* dp, const int32_t* lp, int32_t c);
void s32toulaw(void* dp, const int32_t* lp, int32_t c);
extern const uint8_t* const _l2u_;  // 8192 entries, indexed by value + 4096

}  // namespace midi

#endif
