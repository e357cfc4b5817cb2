// Reading a voice's sample data at its pitch: straight, looped forward or back
// and forth, with or without vibrato; and the whole-sample work done at load
// (resampling fixed-note samples, the optional low-pass filter).

#include <cmath>
#include <cstring>

#include "classic/midi/MidiLocal.h"

namespace midi {

namespace {

// Produces the next stretch of a voice's samples at its pitch, and holds the filter and the pitch
// conversion applied to a whole sample. resample_voice picks one of six readers by loop mode,
// voice state and vibrato; the reader moves vp.position through the data by vp.step and fills the
// shared resample_buffer. Positions and steps are fixed point with 12 fraction bits, so 4096 is
// one sample. A voice that runs out of data is freed and *countptr lowered to what it delivered.
// antialiasing takes data_length in bytes, the other functions in 1/4096 of a sample, so the
// filter has to run before that conversion.
inline int16_t Interp(const int16_t* src, int32_t ofs) {
	// Offset 6144 is index 1 with fraction 2048, so values of 100 and 200 give 150. The next value
	// is read even at fraction 0, so the data needs one value past the last position played.
	const int32_t a = src[ofs >> 12];
	const int32_t b = src[(ofs >> 12) + 1];
	return static_cast<int16_t>(a + (((b - a) * (ofs & 4095)) >> 12));
}

// Leaves ofs one step past the last value read, for the caller to compare with an end. Nothing is
// checked here; n must already fit source and buffer.
inline int16_t* Run(int16_t* dest, const int16_t* src, int32_t& ofs, int32_t incr, int32_t n) {
	for (int32_t i = 0; i < n; i++) {
		*dest++ = Interp(src, ofs);
		ofs += incr;
	}
	return dest;
}

void EndVoice(int v) {
	voice[v].state = VOICE_FREE;
	ctl->note(v);
}

// Back into a forward loop; also for loops shorter than one step.
inline void WrapLoop(int32_t& ofs, const Sample* sp) {
	if (ofs >= sp->loop_end) {
		const int32_t ll = sp->loop_end - sp->loop_start;
		ofs -= ll;
		if (ofs >= sp->loop_end) {
			// A loop from 4096 to 12288 is 8192 long: ofs 30000 first drops to 21808, then lands
			// on 4096 + 17712 % 8192 = 5424. An empty loop would divide by zero.
			ofs = sp->loop_start + (ofs - sp->loop_start) % ll;
		}
	}
}

// Turns at a loop end; the result stays inside the loop even when it is shorter than a step.
inline void Reflect(int32_t& ofs, int32_t& incr, const Sample* sp) {
	const int32_t ls = sp->loop_start, le = sp->loop_end;
	if (ofs >= le) {
		ofs = le - (ofs - le);
		incr = -incr;
	} else if (ofs <= ls) {
		ofs = ls + (ls - ofs);
		incr = -incr;
	}
	ofs = ofs < ls ? ls : (ofs > le ? le : ofs);
}

inline int32_t Abs(int32_t x) {
	return x < 0 ? -x : x;
}

// Renews the vibrato step once the counter has run out.
inline void VibratoTick(Voice& vp, int32_t& cc, int32_t& incr, int sign) {
	// Has to run before VibratoSpan: a counter of 0 would give a run of 0 steps, and the caller's
	// loop would not advance.
	if (!cc) {
		cc = vp.vib_ratio;
		incr = update_vibrato(&vp, sign);
	}
}

// A run of i steps cut to the samples still wanted and to the vibrato counter; both are charged with it.
inline int32_t VibratoSpan(int32_t i, int32_t& count, int32_t& cc) {
	if (i > count) {
		i = count;
	}
	// With i 50, count 40 and cc 25 the run is 25 steps and leaves count 15 and cc 0, so the step
	// is renewed next.
	if (i > cc) {
		i = cc;
		cc = 0;
	} else {
		cc -= i;
	}
	count -= i;
	return i;
}

int16_t* rs_plain(int v, int32_t* countptr) {
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	const int16_t* src = sp->data;
	int16_t* dest = resample_buffer;
	const int32_t le = sp->data_length;
	const int32_t incr = Abs(vp.step);
	const int32_t count = *countptr;
	int32_t ofs = vp.position;
	if (ofs > le) {
		// left a loop that ends at the data's end: nothing is left to read
		EndVoice(v);
		*countptr = 0;
		return resample_buffer;
	}
	// Steps until ofs passes le: 10 units at a step of 3 take 10 / 3 + 1 = 4, the last read being
	// at 9, still inside. The step must not be 0.
	int32_t i = (le - ofs) / incr + 1;
	int32_t remaining;
	if (i > count) {
		i = count;
		remaining = 0;
	} else {
		remaining = count - i;
	}
	dest = Run(dest, src, ofs, incr, i);
	if (ofs >= le) {
		// Equality means the run was cut to count, as an uncut one ends beyond le. This value
		// comes after count others, so resample_buffer needs room for one more than was asked.
		if (ofs == le) {
			*dest = src[le >> 12];
		}
		EndVoice(v);
		*countptr = count - (remaining + 1);
	}
	vp.position = ofs;
	return resample_buffer;
}

int16_t* rs_loop(int v, int32_t* countptr) {
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	const int16_t* src = sp->data;
	int16_t* dest = resample_buffer;
	const int32_t le = sp->loop_end;
	const int32_t incr = Abs(vp.step);  // only a ping-pong loop runs backwards
	int32_t ofs = vp.position;
	int32_t count = *countptr;
	// A loop fills the whole request, so *countptr stays as it is. The saved position may lie
	// beyond the loop end; the next call wraps it, or rs_plain tests for it after a release.
	while (count > 0) {
		WrapLoop(ofs, sp);
		int32_t i = (le - ofs) / incr + 1;
		if (i > count) {
			i = count;
		}
		count -= i;
		dest = Run(dest, src, ofs, incr, i);
	}
	vp.position = ofs;
	return resample_buffer;
}

int16_t* rs_bidir(int v, int32_t* countptr) {
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	const int16_t* src = sp->data;
	int16_t* dest = resample_buffer;
	const int32_t ls = sp->loop_start, le = sp->loop_end;
	int32_t incr = vp.step;
	int32_t ofs = vp.position;
	int32_t count = *countptr;
	if (incr < 0 && ofs <= ls) {
		Reflect(ofs, incr, sp);  // a backward step at the start would leave the loop
	}
	if (ofs <= ls) {
		// into the loop
		int32_t i = (ls - ofs) / incr + 1;
		if (i > count) {
			i = count;
		}
		count -= i;
		dest = Run(dest, src, ofs, incr, i);
		if (ofs >= le) {
			Reflect(ofs, incr, sp);
		}
	} else if (ofs > le) {
		Reflect(ofs, incr, sp);
	}
	while (count > 0) {
		int32_t i = ((incr > 0 ? le : ls) - ofs) / incr + 1;
		if (i > count) {
			i = count;
		}
		count -= i;
		dest = Run(dest, src, ofs, incr, i);
		if (ofs >= le || ofs <= ls) {
			Reflect(ofs, incr, sp);
		}
	}
	vp.position = ofs;
	// The sign of the step is the direction of travel, so it has to last between calls along with
	// the position.
	vp.step = incr;
	return resample_buffer;
}

int16_t* rs_vib_plain(int v, int32_t* countptr) {
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	const int16_t* src = sp->data;
	int16_t* dest = resample_buffer;
	const int32_t le = sp->data_length;
	int32_t incr = Abs(vp.step);
	const int32_t count = *countptr;
	int32_t ofs = vp.position;
	int32_t cc = vp.vib_counter;
	if (ofs > le) {
		EndVoice(v);
		*countptr = 0;
		return resample_buffer;
	}
	for (int32_t j = 0; j < count; j++) {
		if (!cc) {
			cc = vp.vib_ratio;
			incr = update_vibrato(&vp, 0);
		} else {
			cc--;
		}
		*dest++ = Interp(src, ofs);
		ofs += incr;
		if (ofs >= le) {
			if (ofs == le) {
				*dest = src[le >> 12];
			}
			EndVoice(v);
			*countptr = j;  // the value just made is not mixed
			break;
		}
	}
	vp.vib_counter = cc;
	vp.step = incr;
	vp.position = ofs;
	return resample_buffer;
}

int16_t* rs_vib_loop(int v, int32_t* countptr) {
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	const int16_t* src = sp->data;
	int16_t* dest = resample_buffer;
	const int32_t le = sp->loop_end;
	int32_t incr = Abs(vp.step);
	int32_t ofs = vp.position;
	int32_t count = *countptr;
	int32_t cc = vp.vib_counter;
	while (count > 0) {
		WrapLoop(ofs, sp);
		VibratoTick(vp, cc, incr, 0);
		dest = Run(dest, src, ofs, incr, VibratoSpan((le - ofs) / incr + 1, count, cc));
	}
	vp.vib_counter = cc;
	vp.step = incr;
	vp.position = ofs;
	return resample_buffer;
}

int16_t* rs_vib_bidir(int v, int32_t* countptr) {
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	const int16_t* src = sp->data;
	int16_t* dest = resample_buffer;
	const int32_t ls = sp->loop_start, le = sp->loop_end;
	int32_t incr = vp.step;
	int32_t ofs = vp.position;
	int32_t count = *countptr;
	int32_t cc = vp.vib_counter;
	if (incr < 0 && ofs <= ls) {
		Reflect(ofs, incr, sp);
	}
	bool entering = ofs <= ls;
	while (count > 0 && entering) {
		VibratoTick(vp, cc, incr, 0);
		dest = Run(dest, src, ofs, incr, VibratoSpan((ls - ofs) / incr + 1, count, cc));
		entering = ofs <= ls;
	}
	if (!entering && (ofs >= le || ofs < ls)) {
		Reflect(ofs, incr, sp);
	}
	while (count > 0) {
		// Passes the direction as the sign, because the stored vibrato steps are positive and
		// would turn a backward run around.
		VibratoTick(vp, cc, incr, incr < 0);
		dest = Run(dest, src, ofs, incr, VibratoSpan(((incr > 0 ? le : ls) - ofs) / incr + 1, count, cc));
		if (ofs >= le || ofs <= ls) {
			Reflect(ofs, incr, sp);
		}
	}
	vp.vib_counter = cc;
	vp.step = incr;
	vp.position = ofs;
	return resample_buffer;
}

}  // namespace

// *countptr goes in as the number wanted and comes back as the number delivered; fewer means the
// voice has ended. The result points to resample_buffer or, for data resampled at load, into the
// sample itself, so writing through it would change the sample.
int16_t* resample_voice(int v, int32_t* countptr) {
	Voice& vp = voice[v];
	const Sample* sp = vp.sample;
	if (!sp->sample_rate) {
		// resampled at load: the data plays as it stands
		const int32_t last = sp->data_length >> 12;
		int32_t ofs = vp.position >> 12;
		ofs = ofs > last ? last : ofs;
		const int32_t rest = last - ofs;
		if (*countptr >= rest) {
			EndVoice(v);
			*countptr = rest;
		} else {
			vp.position += *countptr << 12;
		}
		return sp->data + ofs;
	}
	const int modes = sp->modes;
	const bool vibrato = vp.vib_ratio != 0;
	// With MODE_ENVELOPE the loop goes on in whatever state the voice is; without it a released
	// voice plays on from its position to the end of the data.
	if ((modes & MODE_LOOP) && ((modes & MODE_ENVELOPE) || vp.state == VOICE_ON || vp.state == VOICE_SUSTAINED)) {
		if (modes & MODE_PINGPONG) {
			return vibrato ? rs_vib_bidir(v, countptr) : rs_bidir(v, countptr);
		}
		return vibrato ? rs_vib_loop(v, countptr) : rs_loop(v, countptr);
	}
	return vibrato ? rs_vib_plain(v, countptr) : rs_plain(v, countptr);
}

int32_t update_vibrato(Voice* vp, int sign) {
	if (vp->vib_phase++ >= 63) {
		vp->vib_phase = 0;
	}
	const int phase = vp->vib_phase;
	// a sine's quarter waves mirror one another, so 64 phases share 32 slots
	const int slot = phase < 16 ? 15 - phase : (phase < 48 ? phase - 16 : 79 - phase);
	// Phases 15 and 16 both use slot 0, 47 and 48 both slot 31. A stored step belongs to the pitch
	// it was made for, so after a change of vp->freq the slots must be 0 again or the old pitch is
	// heard.
	if (vp->vib_steps[slot]) {
		return sign ? -vp->vib_steps[slot] : vp->vib_steps[slot];
	}
	const Sample* sp = vp->sample;
	int32_t depth = sp->vib_depth << 7;
	if (vp->vib_sweep) {
		// The depth grows with vib_sweep_pos, half of it at 32768. Steps made during the sweep are
		// not stored, since the depth is still changing.
		vp->vib_sweep_pos += vp->vib_sweep;
		if (vp->vib_sweep_pos >= 65536) {
			vp->vib_sweep = 0;
		} else {
			depth = (depth * vp->vib_sweep_pos) >> 16;
		}
	}
	const double ratio = static_cast<double>(sp->sample_rate) * vp->freq /
	                     (static_cast<double>(sp->root_freq) * play_mode->rate) * 4096.0;
	double a = static_cast<float>(ratio > 1e30 ? 1e30 : ratio);
	const int32_t d = static_cast<int32_t>(depth * std::sin(2.0 * M_PI * phase / 64.0));
	// A coarse index counts units of 8192 and a fine one units of 32: d 10240 picks coarse 1 and
	// fine 64. A downward bend divides by the factors for the same distance.
	if (d >= 0) {
		a *= bend_fine[(d >> 5) & 255] * bend_coarse[(d >> 13) & 127];
	} else {
		const int32_t e = -d;
		a /= bend_fine[(e >> 5) & 255] * bend_coarse[(e >> 13) & 127];
	}
	int32_t step = clamp_step(a);
	if (step <= 0) {
		step = 1;  // 0 marks an empty slot and would never move
	}
	if (!vp->vib_sweep) {
		vp->vib_steps[slot] = step;
	}
	return sign ? -step : step;
}

// Returns 0 both when the data was replaced and when it was left alone; sample_rate 0 tells
// resample_voice which. On -1, a length over the limit or a failed allocation, sp is unchanged.
int pre_resample(Sample* sp) {
	const int note = sp->fixed_note & 127;
	ctl->cmsg(CMSG_INFO, VERB_NOISY, " * pre-resampling for note %d (%s%d)", sp->fixed_note, note_name[note % 12],
	          note / 12);
	const double r = static_cast<double>(freq_table[note]) * sp->sample_rate /
	                 (static_cast<double>(play_mode->rate) * sp->root_freq);
	if (!(r > 0.0) || !std::isfinite(r)) {
		return 0;  // no pitch to resample for; plays through the readers instead
	}
	const double newLength = sp->data_length / r;
	if (newLength >= static_cast<double>(MAX_SAMPLE_VALUES) * 4096.0) {
		ctl->cmsg(CMSG_FATAL, VERB_NORMAL, "Strange, I feel like allocating %d bytes. This must be a bug.",
		          static_cast<int>(newLength / 2048.0 > 2e9 ? 2e9 : newLength / 2048.0));
		return -1;
	}
	const int32_t L = static_cast<int32_t>(newLength);
	const int32_t n = L >> 12;
	if (n < 3) {
		return 0;  // too short to interpolate; plays through the readers instead
	}
	int16_t* block = static_cast<int16_t*>(
	    safe_malloc(static_cast<uint64_t>(n + SAMPLE_PAD_BEFORE + SAMPLE_PAD_AFTER) * sizeof(int16_t)));
	if (block == nullptr) {
		return -1;
	}
	int16_t* dest = block + SAMPLE_PAD_BEFORE;
	const int16_t* src = sp->data;
	// Spreads the output from the first source value to the last: 101 values into 51 give (413696
	// - 4096) / 50 = 8192, two samples a step.
	const int32_t incr = (sp->data_length - 4096) / (n - 1);
	dest[0] = src[0];
	for (int32_t k = 1; k < n - 1; k++) {
		const int32_t ofs = k * incr;
		const int32_t i = ofs >> 12;
		const float x = static_cast<float>(ofs & 4095) / 4096.0f;
		// When the step is below one sample, i can be 0 and src[-1] is read, which lies in the
		// padding before the data.
		const double y0 = src[i - 1], y1 = src[i], y2 = src[i + 1], y3 = src[i + 2];
		const double value = y1 + (x / 6.0) * (-2 * y0 - 3 * y1 + 6 * y2 - y3 +
		                                       x * (3 * (y0 - 2 * y1 + y2) + x * (-y0 + 3 * (y1 - y2) + y3)));
		dest[k] = static_cast<int16_t>(static_cast<int32_t>(value));  // wraps outside 16 bits
	}
	const int32_t last = (n - 1) * incr;
	dest[n - 1] = (last & 4095) ? Interp(src, last) : src[last >> 12];
	for (int i = 1; i <= SAMPLE_PAD_BEFORE; i++) {
		dest[-i] = dest[0];
	}
	for (int i = 0; i < SAMPLE_PAD_AFTER; i++) {
		dest[n + i] = dest[n - 1];
	}
	sp->loop_start = static_cast<int32_t>(sp->loop_start / r);
	sp->loop_end = static_cast<int32_t>(sp->loop_end / r);
	sp->data_length = L;
	// data points SAMPLE_PAD_BEFORE values into its block, so the free goes back to the start. src
	// is the same memory and is finished with by now.
	Real_Tim_Free(sp->data - SAMPLE_PAD_BEFORE);
	sp->data = dest;
	sp->sample_rate = 0;
	return 0;
}

namespace {

// Power series of the modified Bessel function I0; u is built from the term before and the sum
// stops once a term is negligible.
float BesselI0(float x) {
	float sum = 1.0f, u = 1.0f, halfx = x / 2.0f;
	for (int k = 1; k <= 26; k++) {
		const float t = halfx / static_cast<float>(k);
		u *= t * t;
		sum += u;
		if (u < 1e-8f * sum) {
			break;
		}
	}
	return sum;
}

}  // namespace

int antialiasing(Sample* sp, int32_t output_rate) {
	ctl->cmsg(CMSG_INFO, VERB_NOISY, "Antialiasing: Fsample=%iKHz", sp->sample_rate);
	if (output_rate >= sp->sample_rate) {
		return 0;
	}
	const float fc = static_cast<float>(output_rate) / static_cast<float>(sp->sample_rate);
	ctl->cmsg(CMSG_INFO, VERB_NOISY, "Antialiasing: cutoff=%f%%", fc * 100);

	float g[10];
	const float beta =
	    static_cast<float>(std::exp(std::log(0.58417 * (40.0 - 20.96)) * 0.4) + 0.07886 * (40.0 - 20.96));
	const float i0beta = BesselI0(beta);
	// Half of a symmetric filter, a sinc under a Kaiser window. The 0.5 keeps w away from 0. 361
	// is 19 squared, so at i 9 the root is taken of 0; a longer filter needs a larger divisor or
	// the argument turns negative.
	for (int i = 0; i < 10; i++) {
		const float w = static_cast<float>(M_PI * (i + 0.5));
		const float window = BesselI0(beta * std::sqrt(1.0f - 4.0f * (i + 0.5f) * (i + 0.5f) / 361.0f)) / i0beta;
		g[i] = std::sin(w * fc) / w * window;
	}
	float taps[20];
	for (int i = 0; i < 10; i++) {
		taps[i] = g[9 - i];
		taps[10 + i] = g[i];
	}

	const int32_t count = sp->data_length / 2;  // still bytes here
	int16_t* copy = static_cast<int16_t*>(safe_malloc(static_cast<uint64_t>(count) * sizeof(int16_t)));
	if (copy == nullptr) {
		return -1;
	}
	// The results overwrite sp->data while later ones still need unfiltered values up to 10 places
	// back.
	memcpy(copy, sp->data, static_cast<size_t>(count) * sizeof(int16_t));
	int32_t saturated = 0;
	for (int32_t j = 0; j < count; j++) {
		float sum = 0.0f;
		for (int t = 0; t < 20; t++) {
			const int32_t k = j - 10 + t;
			if (k >= 0 && k < count) {
				sum += taps[t] * copy[k];
			}
		}
		// Clipped before the cast, since a float outside the range of int16_t has no defined
		// conversion.
		if (sum > 32767.0f) {
			sum = 32767.0f;
			saturated++;
		} else if (sum < -32768.0f) {
			sum = -32768.0f;
			saturated++;
		}
		sp->data[j] = static_cast<int16_t>(sum);
	}
	if (saturated) {
		ctl->cmsg(CMSG_ERROR, VERB_NORMAL, "Saturation %2.3f %%.", 100.0 * saturated / count);
	}
	Real_Tim_Free(copy);
	return 0;
}

}  // namespace midi
