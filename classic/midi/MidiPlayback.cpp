// The renderer's public face and its playback engine: channels, the voice
// pool, event dispatch, note start and stealing, and the block buffer that
// collects mixed frames for conversion.

#include <cmath>
#include <cstring>

#include "classic/midi/MidiLocal.h"

namespace midi {

/*
===============================================================================
    Output mode and control interface: no device, no display
===============================================================================
*/

namespace {

int open_output() {
	return 0;
}
void close_output() {}
void output_data(int32_t*, int32_t) {}
void flush_output() {}
void purge_output() {}

int ctl_open(int, int) {
	host_control_mode.opened = 1;
	return 0;
}
void ctl_close() {
	host_control_mode.opened = 0;
}
// Zero means no command is waiting; it ends the polling loop in compute_data.
int ctl_read(int32_t*) {
	return 0;
}
int cmsg(int, int, const char*, ...) {
	return 0;
}
void ctl_refresh() {}
void ctl_reset() {}
void ctl_file_name(const char*) {}
void ctl_total_time(int) {}
void ctl_current_time(int) {}
void ctl_note(int) {}
void ctl_master_volume(int) {}
void ctl_program(int, int) {}
void ctl_volume(int, int) {}
void ctl_expression(int, int) {}
void ctl_panning(int, int) {}
void ctl_sustain(int, int) {}
void ctl_pitch_bend(int, int) {}

char midi_error[1024];

// Bytes written into the stream during the current Midisynth_PlaySome call, so
// that a flush after a completed block follows it instead of overwriting it.
int32_t stream_offset = 0;

}  // namespace

// The rate and encoding here are starting values that Midisynth_Init replaces.
OutputMode host_play_mode = {32000,        6,           "Host audio", open_output,
                             close_output, output_data, flush_output, purge_output};

ControlInterface host_control_mode = {"Host interface",
                                      's',
                                      1,
                                      0,
                                      0,
                                      ctl_open,
                                      nullptr,
                                      ctl_close,
                                      ctl_read,
                                      cmsg,
                                      ctl_refresh,
                                      ctl_reset,
                                      ctl_file_name,
                                      ctl_total_time,
                                      ctl_current_time,
                                      ctl_note,
                                      ctl_master_volume,
                                      ctl_program,
                                      ctl_volume,
                                      ctl_expression,
                                      ctl_panning,
                                      ctl_sustain,
                                      ctl_pitch_bend};

OutputMode* play_mode = &host_play_mode;
ControlInterface* ctl = &host_control_mode;

/*
===============================================================================
    Playback state
===============================================================================
*/

ChannelState channel[16];
// Slots are told apart by state: a VOICE_FREE one may hold stale fields from an earlier note, and
// start_note must set what it needs.
Voice voice[MAX_VOICES];
MidiEvent* event_list = nullptr;
MidiEvent* current_event = nullptr;
int32_t current_sample = 0;
int32_t sample_count = 0;
int32_t midi_playing = 0;
// Voices stolen, and notes dropped because none could be stolen, since the last Midisynth_Start.
int32_t cut_notes = 0, lost_notes = 0;
int32_t amplification = 70;
float master_volume = 0.7f;
int32_t voices = 32;
// One bit per channel, counted from zero, so this makes channel 9 the drum channel.
int32_t drumchannels = 1 << 9;
int32_t default_program = 0;
Instrument* default_instrument = nullptr;
// Frames between envelope and tremolo updates. Patch conversion scales its steps by it, so it must
// not change while loaded instruments are in use.
int32_t control_ratio = 0;
int32_t AUDIO_BUFFER_SIZE = 0;
int32_t* common_buffer = nullptr;
int16_t* resample_buffer = nullptr;
// Where the next frame is mixed: buffered_count frames past common_buffer. The two must be changed
// together.
int32_t* buffer_pointer = nullptr;
int32_t buffered_count = 0;
Converter s32tobuf = nullptr;

// Rounds towards zero, so a small fraction such as 0.7 still comes back as 0; recompute_freq
// handles that itself.
int32_t clamp_step(double step) {
	// a step beyond this would jump past any sample at once; 0 would never move
	const double limit = 1 << 24;
	// Only NaN differs from itself, and casting it to an integer would be undefined.
	if (!(step == step)) {
		return 1;
	}
	if (step > limit) {
		return 1 << 24;
	}
	if (step < -limit) {
		return -(1 << 24);
	}
	return static_cast<int32_t>(step);
}

namespace {

bool IsDrumChannel(int c) {
	return (drumchannels >> c) & 1;
}

// A slot that holds a loaded instrument, or null.
Instrument* Loaded(PatchBank* bank, int slot) {
	if (bank == nullptr) {
		return nullptr;
	}
	Instrument* ip = bank->tone[slot & 127].instrument;
	return ip == LOAD_MARK ? nullptr : ip;
}

int32_t BytesPerFrame() {
	const int channels = (play_mode->encoding & ENC_MONO) ? 1 : 2;
	return channels * ((play_mode->encoding & ENC_16BIT) ? 2 : 1);
}

// Converts from the start of common_buffer and moves stream_offset on. 512 frames of 16-bit stereo
// take 2048 bytes, and the next conversion in the same call starts there.
void Convert(void* stream, int32_t frames, int32_t* out) {
	const int channels = (play_mode->encoding & ENC_MONO) ? 1 : 2;
	s32tobuf(static_cast<uint8_t*>(stream) + stream_offset, common_buffer, frames * channels);
	stream_offset += frames * BytesPerFrame();
	if (out != nullptr) {
		*out += frames * BytesPerFrame();
	}
}

// Releases a voice. The state must be VOICE_OFF before recompute_envelope runs, or its hold test
// would stop the voice at stage 3 again. If the remaining stages have nowhere to move, that call
// frees the voice at once.
void finish_note(int i) {
	Voice& v = voice[i];
	if (v.sample->modes & MODE_ENVELOPE) {
		v.env_stage = 3;
		v.state = VOICE_OFF;
		recompute_envelope(i);
		apply_envelope_to_amp(i);
		ctl->note(i);
	} else {
		// plays out of its loop to the end of its data
		v.state = VOICE_OFF;
	}
}

// Leaves the voice in its slot; mix_voice gives it a short fade in the next run and then frees it.
void cut_note(int i) {
	voice[i].state = VOICE_DYING;
	ctl->note(i);
}

// Running downwards leaves the lowest free slot in lowest. The same pass cuts voices already
// playing this note on this channel; they fade in their own slots, so the new note needs another
// one.
void note_on(const MidiEvent* e) {
	int lowest = -1;
	for (int i = voices - 1; i >= 0; i--) {
		if (voice[i].state == VOICE_FREE) {
			lowest = i;
		} else if (voice[i].chan == e->chan && voice[i].note == e->p1) {
			cut_note(i);
		}
	}
	if (lowest != -1) {
		start_note(e, lowest);
		return;
	}
	int stolen = -1;
	int32_t quietest = 0x7FFFFFFF;
	for (int i = voices - 1; i >= 0; i--) {
		const Voice& v = voice[i];
		// Held notes and fading voices aren't stolen. No free voice can turn up here, so the
		// candidates are the sustained and the released.
		if (v.state == VOICE_ON || v.state == VOICE_DYING) {
			continue;
		}
		int32_t loudness = v.left_gain;
		// right_gain is updated for PAN_BOTH alone and may be stale in the other modes.
		if (v.pan_mode == PAN_BOTH && v.right_gain > loudness) {
			loudness = v.right_gain;
		}
		if (loudness < quietest) {
			quietest = loudness;
			stolen = i;
		}
	}
	if (stolen != -1) {
		cut_notes++;
		// Freed without a fade, since the new note needs the slot straight away.
		voice[stolen].state = VOICE_FREE;
		ctl->note(stolen);
		start_note(e, stolen);
		return;
	}
	lost_notes++;
}

void note_off(const MidiEvent* e) {
	for (int i = voices - 1; i >= 0; i--) {
		if (voice[i].state == VOICE_ON && voice[i].chan == e->chan && voice[i].note == e->p1) {
			// With the pedal down the note goes on sounding until drop_sustain releases it.
			if (channel[e->chan].sustain) {
				voice[i].state = VOICE_SUSTAINED;
				ctl->note(i);
			} else {
				finish_note(i);
			}
			return;
		}
	}
}

void all_notes_off(int c) {
	ctl->cmsg(CMSG_INFO, VERB_DEBUG, "All notes off on channel %d", c);
	for (int i = voices - 1; i >= 0; i--) {
		if (voice[i].state == VOICE_ON && voice[i].chan == c) {
			if (channel[c].sustain) {
				voice[i].state = VOICE_SUSTAINED;
				ctl->note(i);
			} else {
				finish_note(i);
			}
		}
	}
}

// Unlike all_notes_off this ignores the pedal and the envelope: everything on the channel gets the
// short fade.
void all_sounds_off(int c) {
	for (int i = voices - 1; i >= 0; i--) {
		if (voice[i].chan == c && voice[i].state != VOICE_FREE && voice[i].state != VOICE_DYING) {
			cut_note(i);
		}
	}
}

void adjust_pressure(const MidiEvent* e) {
	for (int i = voices - 1; i >= 0; i--) {
		if (voice[i].state == VOICE_ON && voice[i].chan == e->chan && voice[i].note == e->p1) {
			voice[i].velocity = e->p2;
			// recompute_amp works out the amplitudes and apply_envelope_to_amp turns them into the
			// gains the mixer reads, so both are needed, in this order.
			recompute_amp(i);
			apply_envelope_to_amp(i);
			return;
		}
	}
}

void adjust_volume(int c) {
	for (int i = voices - 1; i >= 0; i--) {
		// Released voices keep the level they had when they were let go.
		if (voice[i].chan == c && (voice[i].state == VOICE_ON || voice[i].state == VOICE_SUSTAINED)) {
			recompute_amp(i);
			apply_envelope_to_amp(i);
		}
	}
}

void drop_sustain(int c) {
	for (int i = voices - 1; i >= 0; i--) {
		if (voice[i].state == VOICE_SUSTAINED && voice[i].chan == c) {
			finish_note(i);
		}
	}
}

void adjust_pitchbend(int c) {
	for (int i = voices - 1; i >= 0; i--) {
		// Includes released voices, so a fading note still follows the wheel.
		if (voice[i].state != VOICE_FREE && voice[i].chan == c) {
			recompute_freq(i);
		}
	}
}

void reset_controllers(int c) {
	channel[c].volume = 90;
	channel[c].expression = 127;
	channel[c].sustain = 0;
	channel[c].bend = 0x2000;
	// Zero means not worked out yet; recompute_freq fills it in when a bend is in effect. Program,
	// bank, pan and bend range are left alone.
	channel[c].bend_factor = 0;
}

void dispatch(const MidiEvent* e) {
	const int c = e->chan & 15;
	switch (e->kind) {
		case EVENT_NOTE_ON:
			// In MIDI a note-on with velocity 0 is a note-off.
			if (e->p2) {
				note_on(e);
			} else {
				note_off(e);
			}
			break;
		case EVENT_NOTE_OFF:
			note_off(e);
			break;
		case EVENT_KEY_PRESSURE:
			adjust_pressure(e);
			break;
		case EVENT_VOLUME:
			channel[c].volume = e->p1;
			adjust_volume(c);
			ctl->volume(c, e->p1);
			break;
		case EVENT_EXPRESSION:
			channel[c].expression = e->p1;
			adjust_volume(c);
			ctl->expression(c, e->p1);
			break;
		case EVENT_PAN:
			// start_note copies the pan into the voice, so notes already sounding stay where they
			// are.
			channel[c].pan = e->p1;
			ctl->panning(c, e->p1);
			break;
		case EVENT_SUSTAIN:
			channel[c].sustain = e->p1;
			if (!e->p1) {
				drop_sustain(c);
			}
			ctl->sustain(c, e->p1);
			break;
		case EVENT_PITCH_WHEEL:
			// p1 holds the low seven bits and p2 the high seven; 0 and 64 give 8192, the centre.
			channel[c].bend = e->p1 + e->p2 * 128;
			// Must be cleared before adjust_pitchbend, or the voices would be retuned with the old
			// factor.
			channel[c].bend_factor = 0;
			adjust_pitchbend(c);
			ctl->pitch_bend(c, channel[c].bend);
			break;
		case EVENT_PROGRAM:
			// On a drum channel the program number selects the drum set, which is kept in bank.
			if (IsDrumChannel(c)) {
				channel[c].bank = e->p1;
			} else {
				channel[c].program = e->p1;
			}
			ctl->program(c, e->p1);
			break;
		case EVENT_BEND_RANGE:
			channel[c].bend_range = e->p1;
			// Sounding voices keep their pitch until their frequency is next recomputed.
			channel[c].bend_factor = 0;
			break;
		case EVENT_SOUNDS_OFF:
			all_sounds_off(c);
			break;
		case EVENT_RESET_CONTROLLERS:
			reset_controllers(c);
			ctl->volume(c, channel[c].volume);
			ctl->expression(c, channel[c].expression);
			ctl->sustain(c, channel[c].sustain);
			ctl->pitch_bend(c, channel[c].bend);
			break;
		case EVENT_NOTES_OFF:
			all_notes_off(c);
			break;
		case EVENT_BANK:
			channel[c].bank = e->p1;
			break;
		default:
			break;
	}
}

// Flushes the collected frames and ends the song.
int end_song(void* stream, int32_t* out) {
	midi_playing = 0;
	// A count of 0 writes out the partly filled block, so the last frames of the song aren't lost.
	compute_data(stream, 0, out);
	ctl->refresh();
	return 14;
}

}  // namespace

/*
===============================================================================
    Notes
===============================================================================
*/

void recompute_freq(int v) {
	// Derives the voice's frequency and step from its base frequency and the channel's bend.
	// sample and base_freq must be set before the call.
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	if (!sp->sample_rate) {
		return;
	}
	if (vp.vib_ratio) {
		// The stored steps belong to the old frequency.
		memset(vp.vib_steps, 0, sizeof(vp.vib_steps));
	}
	ChannelState& ch = channel[vp.chan];
	if (ch.bend == 0x2000 || ch.bend < 0 || ch.bend > 0x3FFF) {
		vp.freq = vp.base_freq;
	} else {
		const int32_t d = ch.bend - 0x2000;
		if (ch.bend_factor == 0) {
			int32_t k = d * ch.bend_range;
			k = k < 0 ? -k : k;
			// The factor depends on the size of the bend alone, so voices on the channel share it.
			// With range 2 and bend 0x3000, d is 4096 and k is 8192: coarse entry 1 and fine entry
			// 0, a bend of one whole semitone.
			ch.bend_factor = static_cast<float>(bend_fine[(k >> 5) & 255] * bend_coarse[(k >> 13) & 127]);
		}
		// A downward bend divides by the same factor that an upward one multiplies by.
		const double f = d > 0 ? vp.base_freq * static_cast<double>(ch.bend_factor)
		                       : vp.base_freq / static_cast<double>(ch.bend_factor);
		vp.freq = f > INT32_MAX ? INT32_MAX : static_cast<int32_t>(f);
	}
	// The step has 12 fraction bits: 4096 is one value per output frame. A 22050 Hz sample played
	// at its root on 44100 Hz output gets 2048. A zero root gives infinity or NaN; the first is
	// limited here and the second becomes 1 in clamp_step.
	double a = static_cast<double>(sp->sample_rate) * vp.freq / (static_cast<double>(sp->root_freq) * play_mode->rate) *
	           4096.0;
	float af = static_cast<float>(a > 1e30 ? 1e30 : (a < -1e30 ? -1e30 : a));
	// The sign is the direction of travel, so a voice moving backwards keeps doing so when its
	// pitch changes.
	if (vp.step < 0) {
		af = -af;
	}
	vp.step = clamp_step(af);
	if (vp.step == 0) {
		vp.step = 1;  // a voice that never moves would loop without end in the readers
	}
}

// Velocity, volume and expression of 127 each multiply to 2048383, just under 1 << 21, so a
// centred voice peaks near 0.98 before sample and master volume.
void recompute_amp(int v) {
	Voice& vp = voice[v];
	const int32_t t = vp.velocity * channel[vp.chan].volume * channel[vp.chan].expression;
	const double base = t * static_cast<double>(vp.sample->volume) * master_volume;
	if ((play_mode->encoding & ENC_MONO) || (vp.pan > 60 && vp.pan < 68)) {
		vp.pan_mode = PAN_CENTRE;
		vp.left_amp = static_cast<float>(base / (1 << 21));
	} else if (vp.pan < 5) {
		// A voice on one side gets twice the centre level, as a single channel carries all of it.
		vp.pan_mode = PAN_LEFT;
		vp.left_amp = static_cast<float>(base / (1 << 20));
	} else if (vp.pan > 123) {
		vp.pan_mode = PAN_RIGHT;
		vp.left_amp = static_cast<float>(base / (1 << 20));  // the single gain
	} else {
		// The two sides share the one-sided level: pan 32 gives 32/128 to the right and 95/128 to
		// the left.
		vp.pan_mode = PAN_BOTH;
		const double a = base / (1 << 27);
		vp.right_amp = static_cast<float>(vp.pan * a);
		vp.left_amp = static_cast<float>((127 - vp.pan) * a);
	}
}

// Starts the note in voice i, which must be free. If no instrument is found it returns before
// touching the voice, so the slot stays free.
void start_note(const MidiEvent* e, int i) {
	const int c = e->chan & 15;
	Instrument* ip;
	if (IsDrumChannel(c)) {
		ip = Loaded(drumset[channel[c].bank & 127], e->p1);
		// A drum missing from the chosen set is taken from set 0; melodic programs fall back to
		// bank 0 in the same way.
		if (ip == nullptr) {
			ip = Loaded(drumset[0], e->p1);
		}
		if (ip == nullptr) {
			return;
		}
		if (ip->num_samples != 1) {
			ctl->cmsg(CMSG_WARNING, VERB_VERBOSE, "Strange: percussion instrument with %d samples!", ip->num_samples);
		}
	} else {
		if (channel[c].program == -1) {
			ip = default_instrument;
		} else {
			ip = Loaded(tonebank[channel[c].bank & 127], channel[c].program);
			if (ip == nullptr) {
				ip = Loaded(tonebank[0], channel[c].program);
			}
		}
		if (ip == nullptr) {
			return;
		}
	}
	if (ip->num_samples <= 0) {
		return;  // an instrument without samples stays silent
	}
	Voice& v = voice[i];
	// A fixed note replaces the key, so a drum keeps its pitch whichever slot it was called from.
	const int fixed = ip->sample_array[0].fixed_note;
	v.base_freq = freq_table[fixed ? fixed & 127 : e->p1 & 127];

	Sample* chosen = &ip->sample_array[0];
	if (!IsDrumChannel(c) && ip->num_samples > 1) {
		chosen = nullptr;
		for (int j = 0; j < ip->num_samples; j++) {
			const Sample* sp = &ip->sample_array[j];
			// The first sample whose range covers the frequency wins, so the order in the patch
			// matters where ranges overlap.
			if (sp->low_freq <= v.base_freq && sp->high_freq >= v.base_freq) {
				chosen = &ip->sample_array[j];
				break;
			}
		}
		if (chosen == nullptr) {
			// No range fits, so the sample with the closest root is taken. The difference is taken
			// in 64 bits because the frequencies come from the file and could overflow 32.
			int64_t nearest = INT64_MAX;
			for (int j = 0; j < ip->num_samples; j++) {
				int64_t d = static_cast<int64_t>(ip->sample_array[j].root_freq) - v.base_freq;
				d = d < 0 ? -d : d;
				if (d < nearest) {
					nearest = d;
					chosen = &ip->sample_array[j];
				}
			}
		}
	}
	v.sample = chosen;

	v.state = VOICE_ON;
	v.chan = static_cast<uint8_t>(c);
	v.note = e->p1;
	v.velocity = e->p2;
	v.position = 0;
	// Must be cleared before recompute_freq, which would otherwise take over the backward
	// direction of the slot's previous note.
	v.step = 0;
	v.trem_phase = 0;
	v.trem_phase_step = chosen->trem_phase_step;
	v.trem_sweep = chosen->trem_sweep_step;
	v.trem_sweep_pos = 0;
	v.trem_volume = 1.0f;
	v.vib_sweep = chosen->vib_sweep_step;
	v.vib_sweep_pos = 0;
	v.vib_ratio = chosen->vib_ratio;
	v.vib_counter = 0;
	v.vib_phase = 0;
	memset(v.vib_steps, 0, sizeof(v.vib_steps));
	// -1 means no pan event has come on this channel, so the sample's own pan applies.
	v.pan = channel[c].pan != -1 ? channel[c].pan : chosen->pan;

	recompute_freq(i);
	recompute_amp(i);
	if (chosen->modes & MODE_ENVELOPE) {
		v.env_stage = 0;
		v.env_volume = 0;
		// Zero makes mix_voice update the signal before it mixes the first frames.
		v.update_counter = 0;
		recompute_envelope(i);
	} else {
		// A step left over from the slot's previous note would make mix_voice run an envelope this
		// sample doesn't have.
		v.env_step = 0;
	}
	// Has to come last: it needs the amplitudes, the pan mode and the envelope level set above.
	apply_envelope_to_amp(i);
	ctl->note(i);
}

/*
===============================================================================
    Blocks
===============================================================================
*/

int compute_data(void* stream, int32_t count, int32_t* out) {
	const int channels = (play_mode->encoding & ENC_MONO) ? 1 : 2;
	// A count of 0 is a request to flush, not an empty render, and empties the buffer even when
	// there was nothing to write.
	if (count == 0) {
		if (buffered_count) {
			Convert(stream, buffered_count, out);
		}
		buffered_count = 0;
		buffer_pointer = common_buffer;
		return 0;
	}
	// With blocks of 512, 300 frames waiting and a count of 400, 212 frames complete the block and
	// 188 start the next. Because of >=, an exactly full block is converted at once, so
	// buffered_count stays below the block size.
	while (buffered_count + count >= AUDIO_BUFFER_SIZE) {
		const int32_t n = AUDIO_BUFFER_SIZE - buffered_count;
		// Voices add to what is there, so the stretch must be cleared first.
		memset(buffer_pointer, 0, sizeof(int32_t) * n * channels);
		for (int i = 0; i < voices; i++) {
			if (voice[i].state != VOICE_FREE) {
				mix_voice(buffer_pointer, i, n);
			}
		}
		current_sample += n;
		Convert(stream, AUDIO_BUFFER_SIZE, out);
		buffered_count = 0;
		buffer_pointer = common_buffer;
		ctl->current_time(current_sample);
		int32_t val;
		while (ctl->read(&val) != 0) {
		}
		count -= n;
	}
	// The rest stays in the buffer until a later call completes the block or flushes it.
	if (count > 0) {
		memset(buffer_pointer, 0, sizeof(int32_t) * count * channels);
		for (int i = 0; i < voices; i++) {
			if (voice[i].state != VOICE_FREE) {
				mix_voice(buffer_pointer, i, count);
			}
		}
		current_sample += count;
		buffer_pointer += count * channels;
		buffered_count += count;
	}
	return 0;
}

// Puts channels, voices and buffer back to the start of the song. event_list must be set first.
// Frames still waiting in the buffer are dropped.
void skip_to(int32_t until_time) {
	(void)until_time;  // only ever the start
	current_sample = 0;
	for (int c = 0; c < 16; c++) {
		reset_controllers(c);
		channel[c].program = default_program;
		channel[c].pan = -1;
		channel[c].bend_range = 2;
		channel[c].bank = 0;
	}
	// Covers the whole pool, not just the first voices in use.
	for (int i = 0; i < MAX_VOICES; i++) {
		voice[i].state = VOICE_FREE;
	}
	buffered_count = 0;
	buffer_pointer = common_buffer;
	current_event = event_list;
	ctl->reset();
}

}  // namespace midi

/*
===============================================================================
    Public operations
===============================================================================
*/

using namespace midi;

// Returns 0, or a negative value on failure, which may be the config reader's own. Buffers and
// converter change only once the format has been accepted.
int Midisynth_Init(int rate, int format, int channels, int samples, const char* config) {
	const int result = read_config_file(config);
	if (result < 0) {
		return result;
	}
	if (rate <= 0 || samples <= 0) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Unsupported audio format");
		return -1;
	}
	play_mode->rate = rate;
	play_mode->encoding = 0;
	// The low byte of format is the sample width and 0x8000 marks signed data, so 0x8010 sets both
	// flags. Any channel count other than 1 is rendered as stereo.
	if ((format & 0xFF) == 16) {
		play_mode->encoding |= ENC_16BIT;
	}
	if (format & 0x8000) {
		play_mode->encoding |= ENC_SIGNED;
	}
	if (channels == 1) {
		play_mode->encoding |= ENC_MONO;
	}
	Converter converter;
	switch (format) {
		case 0x0008:
			converter = s32tou8;
			break;
		case 0x8008:
			converter = s32tos8;
			break;
		case 0x0010:
			converter = s32tou16;
			break;
		case 0x8010:
			converter = s32tos16;
			break;
		case 0x1010:
			converter = s32tou16x;
			break;
		case 0x9010:
			converter = s32tos16x;
			break;
		default:
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Unsupported audio format");
			return -1;
	}
	AUDIO_BUFFER_SIZE = samples;
	s32tobuf = converter;
	Real_Tim_Free(resample_buffer);
	Real_Tim_Free(common_buffer);
	// one spare value: a reader that meets the data's end exactly stores one past the count
	resample_buffer = static_cast<int16_t*>(safe_malloc((static_cast<uint64_t>(samples) + 1) * 2));
	// Eight bytes a frame is two 32-bit values, enough for stereo; mono uses half.
	common_buffer = static_cast<int32_t*>(safe_malloc(static_cast<uint64_t>(samples) * 8));
	// Either both buffers exist or neither does, so Midisynth_Start needs to test only one.
	if (resample_buffer == nullptr || common_buffer == nullptr) {
		Real_Tim_Free(resample_buffer);
		Real_Tim_Free(common_buffer);
		resample_buffer = nullptr;
		common_buffer = nullptr;
		return -1;
	}
	buffer_pointer = common_buffer;
	buffered_count = 0;
	if (ctl->open(0, 0)) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Couldn't open %s\n", ctl->id_name);
		return -1;
	}
	if (!control_ratio) {
		// About a millisecond: 44100 Hz gives 44. The result is kept within 1 to 255, and a ratio
		// that is already set is left alone.
		control_ratio = rate / 1000;
		if (rate < 1000) {
			control_ratio = 1;
		} else if (rate > 255999) {
			control_ratio = 255;
		}
	}
	// Comes after the rate and control_ratio are set, since loading converts envelopes and tremolo
	// with them. A missing default instrument doesn't make initialisation fail.
	if (def_instr_name[0]) {
		set_default_instrument(def_instr_name);
	}
	return 0;
}

namespace {

_MidiSong* NewSong() {
	_MidiSong* song = static_cast<_MidiSong*>(safe_malloc(sizeof(_MidiSong)));
	if (song != nullptr) {
		// Leaves events null, which is how KeepIfEvents recognises a file that couldn't be opened.
		memset(song, 0, sizeof(_MidiSong));
	}
	return song;
}

// Takes the song over: it is either handed back or freed here, so callers return the result and
// don't touch the song again.
_MidiSong* KeepIfEvents(_MidiSong* song) {
	if (song->events == nullptr) {
		Real_Tim_Free(song);
		ctl->cmsg(CMSG_WARNING, VERB_NORMAL, "Song had null events! Returning NULL.");
		return nullptr;
	}
	return song;
}

}  // namespace

_MidiSong* Midisynth_LoadSong(const char* path) {
	_MidiSong* song = NewSong();
	if (song == nullptr) {
		return nullptr;
	}
	int32_t events = 0;
	kuFile* fp = open_file(path, 1, 2);
	if (fp != nullptr) {
		song->events = read_midi_file(fp, &events, &song->length);
		close_file(fp);
	}
	return KeepIfEvents(song);
}

_MidiSong* Midisynth_LoadSongMem(const void* data, uint64_t size) {
	_MidiSong* song = NewSong();
	if (song == nullptr) {
		return nullptr;
	}
	int32_t events = 0;
	song->events = read_midi_buffer(static_cast<const uint8_t*>(data), size, &events, &song->length);
	return KeepIfEvents(song);
}

// Starts from the beginning, also when a song is already playing. The events are borrowed, so the
// song must outlive its playback.
void Midisynth_Start(_MidiSong* song) {
	if (song == nullptr || common_buffer == nullptr) {
		return;  // no song, or the renderer is not initialised
	}
	load_missing_instruments();
	cut_notes = lost_notes = 0;
	master_volume = static_cast<float>(amplification / 100.0);
	sample_count = song->length;
	event_list = song->events;
	// Needs event_list from the line above, as it sets current_event from it.
	skip_to(0);
	midi_playing = 1;
}

// Returns 0 while the song goes on and 14 at its end; out receives the bytes written. Output comes
// in whole blocks, so with samples below the block size a call may write nothing and still
// succeed.
int Midisynth_PlaySome(void* stream, int samples, int32_t* out) {
	if (out != nullptr) {
		*out = 0;
	}
	if (!midi_playing || samples <= 0) {
		return 0;
	}
	if (samples > AUDIO_BUFFER_SIZE) {
		samples = AUDIO_BUFFER_SIZE;  // more could complete two blocks in one call
	}
	stream_offset = 0;
	const int64_t end = static_cast<int64_t>(current_sample) + samples;
	for (;;) {
		// Nothing bounds this walk but the EVENT_END entry, so a list must end with one.
		while (current_event->time <= current_sample) {
			if (current_event->kind == EVENT_END) {
				return end_song(stream, out);
			}
			dispatch(current_event);
			current_event++;
		}
		// Renders up to the next event or the end of the request, whichever is nearer. From frame
		// 1000 with 512 requested and an event at 1200, it renders 200, dispatches, then renders
		// 312. The difference is never 0 here, as due events are already handled, so no flush is
		// triggered by accident.
		const int64_t until = end < current_event->time ? end : current_event->time;
		compute_data(stream, static_cast<int32_t>(until - current_sample), out);
		ctl->refresh();
		if (current_sample >= end) {
			return 0;
		}
	}
}

// Voices and waiting frames stay as they are; the next start clears them.
void Midisynth_Stop() {
	midi_playing = 0;
}

int Midisynth_Active() {
	return midi_playing;
}

void Midisynth_SetVolume(int volume) {
	// A percentage: 100 is a factor of 1.0 and 800, the ceiling, is 8.0.
	amplification = volume < 0 ? 0 : (volume > 800 ? 800 : volume);
	master_volume = amplification == 800 ? 8.0f : (amplification == 0 ? 0.0f : amplification / 100.0f);
	// Sounding voices carry gains worked out with the old volume, so they are refreshed at once.
	for (int i = 0; i < voices; i++) {
		if (voice[i].state != VOICE_FREE) {
			recompute_amp(i);
			apply_envelope_to_amp(i);
		}
	}
	ctl->master_volume(amplification);
}

// The song must not be playing, since current_event points into its events.
void Midisynth_FreeSong(_MidiSong* song) {
	if (song == nullptr) {
		return;
	}
	Real_Tim_Free(song->events);
	Real_Tim_Free(song);
}

void Midisynth_Shutdown() {
	free_instruments();
	Real_Tim_Free(resample_buffer);
	Real_Tim_Free(common_buffer);
	// A null common_buffer makes Midisynth_Start do nothing until the renderer is initialised
	// again.
	resample_buffer = nullptr;
	common_buffer = nullptr;
	buffer_pointer = nullptr;
	midi_playing = 0;
}

const char* Midisynth_Error() {
	return midi_error;
}

// The text is find_missing_patch's static buffer, so the caller must copy it to keep it and must
// not free it.
const char* Midisynth_MissingPatch() {
	return find_missing_patch();
}
