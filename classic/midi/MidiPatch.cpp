// Instrument patch files: loading and converting their samples once, so that
// playback only reads ready values; the banks that hold them.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "classic/midi/MidiLocal.h"

namespace midi {

namespace {

PatchBank standard_tonebank;
PatchBank standard_drumset;

const int HEADER_SIZE = 239;
const int SAMPLE_HEADER_SIZE = 96;
const char* const INSTRUMENT_FOLDER = "classicmusic/instruments/";

// Each byte is widened to unsigned before shifting, so a high top byte never shifts into a sign
// bit. Bytes 44 AC 00 00 give 44100.
int32_t Little32(const uint8_t* p) {
	return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
	                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int Little16(const uint8_t* p) {
	return p[0] | p[1] << 8;
}

// Tries the name in capitals with .PAT first, then the name as given with .pat. Null if neither
// opens or the name is too long.
kuFile* OpenPatch(const char* name) {
	char path[1024];
	const size_t folderLength = strlen(INSTRUMENT_FOLDER);
	const size_t nameLength = strlen(name);
	// The 4 is the extension, and >= keeps a byte for the terminator. The folder takes 25
	// characters, so a name may have up to 994.
	if (folderLength + nameLength + 4 >= sizeof(path)) {
		return nullptr;
	}
	memcpy(path, INSTRUMENT_FOLDER, folderLength);
	for (size_t i = 0; i < nameLength; i++) {
		const char c = name[i];
		path[folderLength + i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
	}
	// Five bytes, so that the terminator is copied with the extension.
	memcpy(path + folderLength + nameLength, ".PAT", 5);
	if (kuFile* fp = open_file(path, 1, 2)) {
		return fp;
	}
	memcpy(path + folderLength, name, nameLength);
	memcpy(path + folderLength + nameLength, ".pat", 5);
	return open_file(path, 1, 2);
}

// Envelope rate byte: low 6 bits a mantissa, top 2 bits pick one of four ranges.
int32_t ConvertEnvelopeRate(uint8_t rate) {
	const int64_t r = rate & 63;
	const int s = 3 * (3 - (rate >> 6));
	// The range bits choose a shift of 9, 6, 3 or 0. Rate 63 gives 63 << 9 = 32256, and at 44100
	// Hz with a ratio of 44 the step is 32256 * 44 * 1024 = 1453326336. Very low output rates can
	// exceed 32 bits, hence the clamp. play_mode->rate and control_ratio must be set beforehand.
	int64_t v = ((r << s) * 44100 / play_mode->rate) * control_ratio << 10;
	return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

void ConvertTremolo(Sample* sp, uint8_t sweep, uint8_t rate, uint8_t depth) {
	// A zero phase step is what tells update_signal and mix_voice that the sample has no tremolo.
	if (!rate || !depth) {
		sp->trem_sweep_step = sp->trem_phase_step = sp->trem_depth = 0;
		ctl->cmsg(CMSG_INFO, VERB_DEBUG, " * no tremolo");
		return;
	}
	const int64_t out = play_mode->rate;
	// The sweep position must reach 65536 for full depth. At 44100 Hz with a ratio of 44, sweep 10
	// gives a step of 248, so it takes 265 updates, about a quarter of a second. Sweep 0 means
	// full depth from the start.
	sp->trem_sweep_step = sweep ? static_cast<int32_t>((int64_t(control_ratio) * 38 * 65536) / (out * sweep)) : 0;
	// The step per update, with 32768 units to a cycle, makes rate / 38 cycles a second. Rate 190
	// at 44100 Hz and a ratio of 44 gives 163, close to five cycles.
	sp->trem_phase_step = static_cast<int32_t>((int64_t(rate) * control_ratio * 32768) / (38 * out));
	sp->trem_depth = depth;
	ctl->cmsg(CMSG_INFO, VERB_DEBUG, " * tremolo: sweep %d, phase %d, depth %d", sp->trem_sweep_step,
	          sp->trem_phase_step, depth);
}

void ConvertVibrato(Sample* sp, uint8_t sweep, uint8_t rate, uint8_t depth) {
	if (!rate || !depth) {
		sp->vib_sweep_step = sp->vib_ratio = sp->vib_depth = 0;
		ctl->cmsg(CMSG_INFO, VERB_DEBUG, " * no vibrato");
		return;
	}
	const int64_t out = play_mode->rate;
	// A sixty-fourth of a cycle in output frames, a cycle again being 38 / rate seconds. Rate 190
	// at 44100 Hz gives 137.
	sp->vib_ratio = static_cast<int32_t>((out * 38) / (int64_t(rate) * 64));
	if (sweep) {
		const float v = static_cast<float>(sp->vib_ratio) * 38.0f * 65536.0f / static_cast<float>(sweep * out);
		sp->vib_sweep_step = clamp_step(v);
	} else {
		sp->vib_sweep_step = 0;
	}
	sp->vib_depth = depth;
	ctl->cmsg(CMSG_INFO, VERB_DEBUG, " * vibrato: sweep %d, ctl %d, depth %d", sp->vib_sweep_step, sp->vib_ratio,
	          depth);
}

// For both switches 1 strips. A strip_envelope of 0 leaves the envelope alone, and any other value
// lets the tests below decide. The loop goes first, so a sample that loses it here also fails the
// loop test below and drops its envelope.
void ApplyStripping(Sample* sp, const uint8_t* envelope, int strip_loop, int strip_envelope) {
	if (strip_loop == 1 && (sp->modes & (MODE_SUSTAIN | MODE_LOOP | MODE_PINGPONG | MODE_REVERSE))) {
		ctl->cmsg(CMSG_INFO, VERB_DEBUG, " - Removing loop and/or sustain");
		sp->modes &= ~(MODE_SUSTAIN | MODE_LOOP | MODE_PINGPONG | MODE_REVERSE);
	}
	if (strip_envelope == 1) {
		if (sp->modes & MODE_ENVELOPE) {
			ctl->cmsg(CMSG_INFO, VERB_DEBUG, " - Removing envelope");
		}
		sp->modes &= ~MODE_ENVELOPE;
	} else if (strip_envelope != 0) {
		// the patch decides, as well as it can tell
		if (!(sp->modes & (MODE_LOOP | MODE_PINGPONG | MODE_REVERSE))) {
			ctl->cmsg(CMSG_INFO, VERB_DEBUG, " - No loop, removing sustain and envelope");
			sp->modes &= ~(MODE_SUSTAIN | MODE_ENVELOPE);
		} else if ((envelope[0] == 0x3F && envelope[1] == 0x3F && envelope[2] == 0x3F && envelope[3] == 0x3F &&
		            envelope[4] == 0x3F && envelope[5] == 0x3F) ||
		           envelope[11] >= 100) {
			ctl->cmsg(CMSG_INFO, VERB_DEBUG, " - Weirdness, removing envelope");
			sp->modes &= ~MODE_ENVELOPE;
		} else if (!(sp->modes & MODE_SUSTAIN)) {
			ctl->cmsg(CMSG_INFO, VERB_DEBUG, " - No sustain, removing envelope");
			sp->modes &= ~MODE_ENVELOPE;
		}
	}
}

// Reads a sample's data into a padded signed 16-bit block. length and the loop
// points are in bytes of the file and become bytes of 16-bit data. False on a
// short read or refused memory.
bool ReadSampleData(kuFile* fp, Sample* sp, int32_t& length, int32_t& loopStart, int32_t& loopEnd) {
	const bool wide = (sp->modes & MODE_16BIT) != 0;
	// The count is bounded before anything is allocated, so a corrupt length is refused early.
	const int64_t values = wide ? length / 2 : length;
	if (length < 0 || values > MAX_SAMPLE_VALUES) {
		return false;
	}
	uint8_t* raw = static_cast<uint8_t*>(safe_malloc(static_cast<uint64_t>(length)));
	if (raw == nullptr) {
		return false;
	}
	if (length > 0 && fp->Read(raw, length) != length) {
		Real_Tim_Free(raw);
		return false;
	}
	int16_t* block =
	    static_cast<int16_t*>(safe_malloc(static_cast<uint64_t>(values + SAMPLE_PAD_BEFORE + SAMPLE_PAD_AFTER) * 2));
	if (block == nullptr) {
		Real_Tim_Free(raw);
		return false;
	}
	// sp->data points past the front pad, not at the start of the allocation; FreeSampleData steps
	// back by the same amount.
	int16_t* data = block + SAMPLE_PAD_BEFORE;
	// Flipping the top bit turns unsigned into signed: 0x8000 becomes 0 and 0xFFFF becomes 32767.
	// An 8-bit value is first moved to the high byte, so the same mask serves both widths.
	const uint16_t flip = (sp->modes & MODE_UNSIGNED) ? 0x8000 : 0;
	for (int64_t i = 0; i < values; i++) {
		const uint16_t u =
		    wide ? static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8) : static_cast<uint16_t>(raw[i] << 8);
		data[i] = static_cast<int16_t>(u ^ flip);
	}
	Real_Tim_Free(raw);
	// loop points from the file may lie anywhere; keep them inside the data
	if (loopEnd < 0 || loopEnd > length) {
		loopEnd = length;
	}
	if (loopStart < 0 || loopStart > loopEnd) {
		loopStart = loopEnd;
	}
	// Each 8-bit value becomes two bytes, so a loop start at byte 100 moves to byte 200 and still
	// names value 100.
	if (!wide) {
		length *= 2;
		loopStart *= 2;
		loopEnd *= 2;
	}
	// For 16-bit data with an odd length this rounds down: 101 bytes hold 50 values, so length
	// becomes 100.
	length = static_cast<int32_t>(values * 2);
	// Ownership passes to the sample here; free_instrument releases it.
	sp->data = data;
	return true;
}

// The pads repeat the edge values, so interpolation there holds the level.
void FillPads(Sample* sp, int32_t values) {
	// Needs the block from ReadSampleData, which has room on both sides. Empty data gets pads of
	// zero.
	int16_t* data = sp->data;
	const int16_t first = values > 0 ? data[0] : 0;
	const int16_t last = values > 0 ? data[values - 1] : 0;
	for (int i = 1; i <= SAMPLE_PAD_BEFORE; i++) {
		data[-i] = first;
	}
	for (int i = 0; i < SAMPLE_PAD_AFTER; i++) {
		data[values + i] = last;
	}
}

// Takes the pointer kept in Sample::data and recovers the address that was allocated. Null is a
// sample whose data was never read.
void FreeSampleData(int16_t* data) {
	if (data != nullptr) {
		Real_Tim_Free(data - SAMPLE_PAD_BEFORE);
	}
}

}  // namespace

// Zero skips the filter in load_instrument.
int antialiasing_allowed = 0;
// Bank 0 is the one entry set here. load_missing_instruments uses it as the fallback without a
// null test, so it must stay set.
PatchBank* tonebank[128] = {&standard_tonebank};
PatchBank* drumset[128] = {&standard_drumset};
// Marks a slot that is wanted but not loaded yet. It is not a real address and must never be
// dereferenced, so code that takes an instrument from a slot tests for it first.
Instrument* const LOAD_MARK = reinterpret_cast<Instrument*>(~uintptr_t(0));

// Also works on a half-loaded instrument, because load_instrument zeroes the sample array and the
// samples not yet reached have null data.
void free_instrument(Instrument* ip) {
	if (ip == nullptr || ip == LOAD_MARK) {
		return;
	}
	for (int i = 0; i < ip->num_samples; i++) {
		FreeSampleData(ip->sample_array[i].data);
	}
	Real_Tim_Free(ip->sample_array);
	Real_Tim_Free(ip);
}

// For pan, amp and note_to_use, -1 means the patch's own value or none. On failure the file is
// closed, whatever was built is freed and null is returned. The caller owns the result.
Instrument* load_instrument(const char* name, int pan, int amp, int note_to_use, int strip_loop, int strip_envelope,
                            int strip_tail) {
	if (name == nullptr) {
		return nullptr;
	}
	kuFile* fp = OpenPatch(name);
	if (fp == nullptr) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Instrument `%s' can't be found.", name);
		return nullptr;
	}
	ctl->cmsg(CMSG_INFO, VERB_NOISY, "Loading instrument %s", current_filename);

	uint8_t header[HEADER_SIZE];
	// The signatures contain zero bytes, so they are compared as 22 raw bytes rather than as
	// strings.
	if (fp->Read(header, HEADER_SIZE) != HEADER_SIZE ||
	    (memcmp(header, "GF1PATCH110\0ID#000002\0", 22) && memcmp(header, "GF1PATCH100\0ID#000002\0", 22))) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "%s: not an instrument", name);
		close_file(fp);
		return nullptr;
	}
	if (header[82] > 1) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Can't handle patches with %d instruments", header[82]);
		close_file(fp);
		return nullptr;
	}
	if (header[151] > 1) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Can't handle instruments with %d layers", header[151]);
		close_file(fp);
		return nullptr;
	}

	Instrument* ip = static_cast<Instrument*>(safe_malloc(sizeof(Instrument)));
	if (ip == nullptr) {
		close_file(fp);
		return nullptr;
	}
	// A byte, so 0 to 255. Zero is accepted and gives an instrument that start_note leaves silent.
	ip->num_samples = header[198];
	ip->sample_array = nullptr;
	if (ip->num_samples > 0) {
		ip->sample_array = static_cast<Sample*>(safe_malloc(sizeof(Sample) * ip->num_samples));
		if (ip->sample_array == nullptr) {
			Real_Tim_Free(ip);
			close_file(fp);
			return nullptr;
		}
		// The null data pointers are what let free_instrument clean up after a failure partway
		// through the loop.
		memset(ip->sample_array, 0, sizeof(Sample) * ip->num_samples);
	}

	// Each sample's header is followed directly by its data, so the samples must be read in order
	// and in full for the next header to be found.
	for (int i = 0; i < ip->num_samples; i++) {
		Sample* sp = &ip->sample_array[i];
		uint8_t rec[SAMPLE_HEADER_SIZE];
		if (fp->Read(rec, SAMPLE_HEADER_SIZE) != SAMPLE_HEADER_SIZE) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Error reading sample %d", i);
			free_instrument(ip);
			close_file(fp);
			return nullptr;
		}
		const uint8_t fractions = rec[7];
		int32_t length = Little32(rec + 8);
		int32_t loopStart = Little32(rec + 12);
		int32_t loopEnd = Little32(rec + 16);
		sp->sample_rate = Little16(rec + 20);
		sp->low_freq = Little32(rec + 22);
		sp->high_freq = Little32(rec + 26);
		sp->root_freq = Little32(rec + 30);
		const uint8_t balance = rec[36];
		// Maps balance 0 to 15 onto 4 to 124. The ends matter: 4 falls under the hard left limit
		// in recompute_amp and 124 above the hard right one.
		sp->pan = static_cast<int8_t>(pan == -1 ? (balance * 8 + 4) & 127 : pan & 127);
		const uint8_t* envelope = rec + 37;  // 6 rates, 6 offsets
		ConvertTremolo(sp, rec[49], rec[50], rec[51]);
		ConvertVibrato(sp, rec[52], rec[53], rec[54]);
		sp->modes = rec[55];
		// Zero stands for no fixed note; start_note then uses the key that was played.
		sp->fixed_note = static_cast<int8_t>(note_to_use == -1 ? 0 : note_to_use);
		// Done before the stripping, so that an ordinary loop counts as sustained there and keeps
		// its envelope unless another test removes it.
		if (sp->modes & MODE_LOOP) {
			sp->modes |= MODE_SUSTAIN;
		}
		ApplyStripping(sp, envelope, strip_loop, strip_envelope);
		for (int j = 0; j < 6; j++) {
			sp->env_rates[j] = ConvertEnvelopeRate(envelope[j]);
			// 255 << 22 is 1069547520, so the highest offset stays well within a signed 32-bit
			// level.
			sp->env_offsets[j] = envelope[6 + j] << 22;
		}

		if (!ReadSampleData(fp, sp, length, loopStart, loopEnd)) {
			ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Error reading sample %d", i);
			free_instrument(ip);
			close_file(fp);
			return nullptr;
		}
		const int32_t values = length / 2;
		FillPads(sp, values);
		if (loopEnd > length) {
			loopEnd = length;  // an odd byte count of 16-bit data loses its last byte
		}
		if (loopStart > loopEnd) {
			loopStart = loopEnd;
		}

		// The data is turned round once so that playback can treat it as a forward loop. The loop
		// points are mirrored with it: in 1000 bytes a loop from 100 to 400 becomes 600 to 900.
		if (sp->modes & MODE_REVERSE) {
			ctl->cmsg(CMSG_WARNING, VERB_NORMAL, "Reverse loop in %s", name);
			for (int32_t a = 0, b = values - 1; a < b; a++, b--) {
				const int16_t t = sp->data[a];
				sp->data[a] = sp->data[b];
				sp->data[b] = t;
			}
			const int32_t oldStart = loopStart;
			loopStart = length - loopEnd;
			loopEnd = length - oldStart;
			sp->modes &= ~MODE_REVERSE;
			sp->modes |= MODE_LOOP;
			// The first and last values have changed places, so the pads must be filled again.
			FillPads(sp, values);
		}

		sp->data_length = length;  // the filter works in bytes
		// Runs before the peak is measured, so the volume factor fits the filtered data.
		if (antialiasing_allowed && antialiasing(sp, play_mode->rate) != 0) {
			free_instrument(ip);
			close_file(fp);
			return nullptr;
		}

		// amp is a percentage: 150 gives a factor of 1.5.
		if (amp != -1) {
			sp->volume = static_cast<float>(amp / 100.0);
		} else {
			// Without a set amp the sample is scaled by its own peak; a peak of 16384 gives a
			// factor of 2.
			int peak = 0;
			for (int32_t k = 0; k < values; k++) {
				int a = sp->data[k];
				a = a < 0 ? (a == -32768 ? 0 : -a) : a;
				peak = a > peak ? a : peak;
			}
			// silent data has no finite factor; leave it at unity
			sp->volume = peak > 0 ? static_cast<float>(32768.0 / peak) : 1.0f;
			ctl->cmsg(CMSG_INFO, VERB_DEBUG, " * volume comp: %f", sp->volume);
		}

		// From here lengths and loop points count values with 12 fraction bits, no longer bytes.
		// The low four bits of fractions refine the start and the high four the end, in
		// sixteenths: byte 2000 with a fraction of 8 becomes 1000 * 4096 + 2048.
		sp->data_length = (length / 2) << 12;
		sp->loop_start = ((loopStart / 2) << 12) + ((fractions & 15) << 8);
		sp->loop_end = ((loopEnd / 2) << 12) + ((fractions >> 4) << 8);
		// The added fraction can push the end past the data, so the limits are applied again after
		// the conversion.
		if (sp->loop_end > sp->data_length) {
			sp->loop_end = sp->data_length;
		}
		if (sp->loop_start > sp->loop_end) {
			sp->loop_start = sp->loop_end;
		}
		if (sp->loop_start == sp->loop_end) {
			sp->modes &= ~(MODE_LOOP | MODE_PINGPONG);  // nothing to loop over
		}

		// Only a sample that plays at one pitch and doesn't loop can be resampled ahead of time.
		if (sp->fixed_note && !(sp->modes & MODE_LOOP) && pre_resample(sp) != 0) {
			free_instrument(ip);
			close_file(fp);
			return nullptr;
		}
		if (strip_tail == 1) {
			ctl->cmsg(CMSG_INFO, VERB_DEBUG, " - Stripping tail");
			// Just shortens the playable length; the memory behind it stays allocated.
			sp->data_length = sp->loop_end;
		}
	}
	close_file(fp);
	return ip;
}

// Loads the slots holding LOAD_MARK and returns how many had no name or failed. Either way the
// mark is gone afterwards, so a later call doesn't try them again.
int load_missing_instruments() {
	int errors = 0;
	// Downwards, so that marks placed in bank 0 by higher banks are still met in this same pass.
	for (int b = 127; b >= 0; b--) {
		for (int drums = 0; drums < 2; drums++) {
			PatchBank* bank = drums ? drumset[b] : tonebank[b];
			if (bank == nullptr) {
				continue;
			}
			const char* kind = drums ? "drum set" : "tone bank";
			for (int i = 0; i < 128; i++) {
				PatchSlot* slot = &bank->tone[i];
				if (slot->instrument != LOAD_MARK) {
					continue;
				}
				if (slot->patch_name == nullptr) {
					if (b == 0) {
						ctl->cmsg(CMSG_WARNING, VERB_NORMAL, "No instrument mapped to %s %d, program %d%s", kind, b, i,
						          " - this instrument will not be heard");
					} else {
						ctl->cmsg(CMSG_WARNING, VERB_VERBOSE, "No instrument mapped to %s %d, program %d%s", kind, b, i,
						          "");
						// bank 0, handled last, supplies it
						PatchSlot* fallback = drums ? &drumset[0]->tone[i] : &tonebank[0]->tone[i];
						// A fallback that is loaded or already marked is left as it is.
						if (fallback->instrument == nullptr) {
							fallback->instrument = LOAD_MARK;
						}
					}
					slot->instrument = nullptr;
					errors++;
					continue;
				}
				// Drums differ in their defaults: the slot number becomes the fixed note, and loop
				// and envelope are stripped unless the slot says otherwise.
				if (drums) {
					slot->instrument =
					    load_instrument(slot->patch_name, slot->pan, slot->amp, slot->note != -1 ? slot->note : i,
					                    slot->strip_loop != -1 ? slot->strip_loop : 1,
					                    slot->strip_env != -1 ? slot->strip_env : 1, slot->strip_tail);
				} else {
					slot->instrument = load_instrument(slot->patch_name, slot->pan, slot->amp, slot->note,
					                                   slot->strip_loop, slot->strip_env, slot->strip_tail);
				}
				if (slot->instrument == nullptr) {
					ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Couldn't load instrument %s (%s %d, program %d)",
					          slot->patch_name, kind, b, i);
					errors++;
				}
			}
		}
	}
	return errors;
}

// Returns the first patch that won't open, tone banks before drum sets, or null. The result lives
// in a static buffer that a later call may overwrite.
const char* find_missing_patch() {
	static char path[1024];
	for (int drums = 0; drums < 2; drums++) {
		for (int b = 0; b < 128; b++) {
			const PatchBank* bank = drums ? drumset[b] : tonebank[b];
			for (int i = 0; bank != nullptr && i < 128; i++) {
				const char* name = bank->tone[i].patch_name;
				if (name == nullptr) {
					continue;
				}
				if (kuFile* fp = OpenPatch(name)) {
					close_file(fp);
					continue;
				}
				// named as the first place it was looked for
				snprintf(path, sizeof(path), "%s%s.PAT", INSTRUMENT_FOLDER, name);
				// Capitalises the name but not the folder, matching the first attempt in
				// OpenPatch.
				for (char* c = path + strlen(INSTRUMENT_FOLDER); *c; c++) {
					*c = *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
				}
				return path;
			}
		}
	}
	return nullptr;
}

// The new instrument is loaded before the old one is freed, so a failure leaves the old default in
// place.
int set_default_instrument(const char* name) {
	Instrument* ip = load_instrument(name, -1, -1, -1, 0, 0, 0);
	if (ip == nullptr) {
		return -1;
	}
	free_instrument(default_instrument);
	default_instrument = ip;
	// Program -1 makes start_note use default_instrument. Channels take it over in skip_to, so it
	// applies from the next start.
	default_program = -1;
	return 0;
}

// Empties the slots but keeps the banks. Voices hold pointers into these samples, so none may be
// mixed after this.
void free_instruments() {
	for (int b = 127; b >= 0; b--) {
		for (int drums = 0; drums < 2; drums++) {
			PatchBank* bank = drums ? drumset[b] : tonebank[b];
			if (bank == nullptr) {
				continue;
			}
			for (int i = 0; i < 128; i++) {
				PatchSlot* slot = &bank->tone[i];
				free_instrument(slot->instrument);
				// Clears leftover load marks too, which free_instrument passes over.
				slot->instrument = nullptr;
				Real_Tim_Free(slot->patch_name);
				slot->patch_name = nullptr;
			}
		}
	}
}

}  // namespace midi
