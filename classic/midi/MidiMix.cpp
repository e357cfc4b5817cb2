// Envelopes, tremolo and gains, and the adding of each voice's resampled data
// into the 32-bit mix block. Gains stay fixed for runs of control_ratio frames
// so the inner loops are plain multiply-adds.

#include <cmath>

#include "classic/midi/MidiLocal.h"

namespace midi {

namespace {

// Saturates instead of wrapping when many loud voices meet.
inline void Add(int32_t* slot, int32_t value) {
	// A gain is at most 8191, so one product reaches about 268 million; eight full-scale voices
	// still fit in 32 bits and a ninth would not, hence the 64-bit sum.
	const int64_t sum = static_cast<int64_t>(*slot) + value;
	*slot = sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum));
}

void mix_mono(const int16_t* sp, int32_t* lp, int v, int count) {
	const int32_t g = voice[v].left_gain;
	for (int i = 0; i < count; i++) {
		Add(lp + i, sp[i] * g);
	}
}

void mix_both(const int16_t* sp, int32_t* lp, int v, int count) {
	const int32_t l = voice[v].left_gain;
	const int32_t r = voice[v].right_gain;
	for (int i = 0; i < count; i++) {
		Add(lp + 2 * i, sp[i] * l);
		Add(lp + 2 * i + 1, sp[i] * r);
	}
}

void mix_centre(const int16_t* sp, int32_t* lp, int v, int count) {
	const int32_t g = voice[v].left_gain;
	for (int i = 0; i < count; i++) {
		const int32_t s = sp[i] * g;
		Add(lp + 2 * i, s);
		Add(lp + 2 * i + 1, s);
	}
}

// side 0 left, 1 right
void mix_single(const int16_t* sp, int32_t* lp, int v, int count, int side) {
	const int32_t g = voice[v].left_gain;
	for (int i = 0; i < count; i++) {
		Add(lp + 2 * i + side, sp[i] * g);
	}
}

bool Stereo() {
	return !(play_mode->encoding & ENC_MONO);
}

// Expects gains that hold for the whole run. The modes with one gain keep it in left_gain, even
// PAN_RIGHT.
void mix_run(const int16_t* sp, int32_t* lp, int v, int count) {
	if (!Stereo()) {
		mix_mono(sp, lp, v, count);
		return;
	}
	switch (voice[v].pan_mode) {
		case PAN_BOTH:
			mix_both(sp, lp, v, count);
			break;
		case PAN_CENTRE:
			mix_centre(sp, lp, v, count);
			break;
		case PAN_LEFT:
			mix_single(sp, lp, v, count, 0);
			break;
		case PAN_RIGHT:
			mix_single(sp, lp, v, count, 1);
			break;
		default:
			break;
	}
}

// The short fade of a cut voice.
void ramp_out(const int16_t* sp, int32_t* lp, int v, int32_t c) {
	if (c == 0) {
		c = 1;
	}
	const Voice& vp = voice[v];
	int32_t left = vp.left_gain;
	// With a gain of 4096 and 20 frames the step is -204, which ends at 16. A gain below c divides
	// to zero, so the step is forced to -1 and the voice still falls silent.
	int32_t li = -(left / c);
	if (!li) {
		li = -1;
	}
	if (!Stereo()) {
		for (int32_t i = 0; i < c; i++) {
			left += li;
			if (left < 0) {
				return;
			}
			Add(lp + i, sp[i] * left);
		}
		return;
	}
	if (vp.pan_mode == PAN_BOTH) {
		int32_t right = vp.right_gain;
		const int32_t ri = -(right / c);
		for (int32_t i = 0; i < c; i++) {
			left += li;
			// Clamped instead of returning, since the right side may still be sounding.
			if (left < 0) {
				left = 0;
			}
			right += ri;
			if (right < 0) {
				right = 0;
			}
			Add(lp + 2 * i, sp[i] * left);
			Add(lp + 2 * i + 1, sp[i] * right);
		}
		return;
	}
	for (int32_t i = 0; i < c; i++) {
		left += li;
		if (left < 0) {
			return;
		}
		const int32_t s = sp[i] * left;
		if (vp.pan_mode == PAN_CENTRE) {
			Add(lp + 2 * i, s);
			Add(lp + 2 * i + 1, s);
		} else {
			Add(lp + 2 * i + (vp.pan_mode == PAN_RIGHT ? 1 : 0), s);
		}
	}
}

}  // namespace

// Moves the voice to its next envelope stage; env_stage is the index of the stage to start next.
// Returns 1 once the stages have run out and the voice is free.
int recompute_envelope(int v) {
	Voice& vp = voice[v];
	for (;;) {
		const int stage = vp.env_stage;
		if (stage > 5) {
			// cut_note has already reported a dying voice, so it isn't reported again.
			const bool dying = vp.state == VOICE_DYING;
			vp.state = VOICE_FREE;
			if (!dying) {
				ctl->note(v);
			}
			return 1;
		}
		// Stages 0 to 2 run freely and stage 3 waits for release. finish_note sets VOICE_OFF
		// first, so this test lets it through.
		if ((vp.sample->modes & MODE_ENVELOPE) && (vp.state == VOICE_ON || vp.state == VOICE_SUSTAINED) && stage > 2) {
			vp.env_step = 0;  // held while the key or the pedal is down
			return 0;
		}
		vp.env_stage = stage + 1;
		// A stage whose level is already reached has nothing to move, so the loop goes on to the
		// next.
		if (vp.env_volume == vp.sample->env_offsets[stage]) {
			continue;
		}
		vp.env_target = vp.sample->env_offsets[stage];
		vp.env_step = vp.sample->env_rates[stage];
		if (vp.env_target < vp.env_volume) {
			vp.env_step = -vp.env_step;
		}
		return 0;
	}
}

// Runs once per control_ratio frames. On a return of 1 the voice is free and the caller must stop
// mixing it.
int update_signal(int v) {
	Voice& vp = voice[v];
	if (vp.env_step) {
		// env_step may be as large as INT32_MAX, so the sum needs 64 bits.
		const int64_t level = static_cast<int64_t>(vp.env_volume) + vp.env_step;
		if ((vp.env_step < 0 && level <= vp.env_target) || (vp.env_step > 0 && level >= vp.env_target)) {
			vp.env_volume = vp.env_target;
			if (recompute_envelope(v)) {
				return 1;
			}
		} else {
			vp.env_volume = static_cast<int32_t>(level);
		}
	}
	if (vp.trem_phase_step) {
		// At most 255 << 7 = 32640, so the product with a sweep position below 65536 still fits in
		// 32 bits.
		int32_t depth = vp.sample->trem_depth << 7;
		if (vp.trem_sweep) {
			vp.trem_sweep_pos += vp.trem_sweep;
			if (vp.trem_sweep_pos < 65536) {
				depth = (depth * vp.trem_sweep_pos) >> 16;
			} else {
				vp.trem_sweep = 0;  // sweep finished
			}
		}
		// wraps rather than overflows; the sine's period divides 2^32
		vp.trem_phase =
		    static_cast<int32_t>(static_cast<uint32_t>(vp.trem_phase) + static_cast<uint32_t>(vp.trem_phase_step));
		// A cycle is 32768 phase units. At depth 255 the factor swings between 1.0 and about 0.5.
		vp.trem_volume = static_cast<float>(1.0 - (std::sin((vp.trem_phase >> 5) * (2.0 * M_PI / 1024.0)) + 1.0) *
		                                              depth * (1.0 / (1 << 17)));
	}
	apply_envelope_to_amp(v);
	return 0;
}

void apply_envelope_to_amp(int v) {
	Voice& vp = voice[v];
	float l = vp.left_amp;
	float r = vp.right_amp;
	if (vp.trem_phase_step) {
		l *= vp.trem_volume;
		r *= vp.trem_volume;
	}
	if (vp.sample->modes & MODE_ENVELOPE) {
		// Offsets are bytes shifted left by 22, so offset 200 picks entry 100 and 255 picks 127.
		const float e = static_cast<float>(vol_table[(vp.env_volume >> 23) & 127]);
		l *= e;
		r *= e;
	}
	const float lg = l * 4096.0f;
	// Gains have 12 fraction bits, 4096 being unity. The range is tested before the cast, and a
	// NaN falls through to 0.
	vp.left_gain = lg >= 8191.0f ? 8191 : (lg > 0.0f ? static_cast<int32_t>(lg) : 0);
	if (vp.pan_mode == PAN_BOTH) {
		const float rg = r * 4096.0f;
		vp.right_gain = rg >= 8191.0f ? 8191 : (rg > 0.0f ? static_cast<int32_t>(rg) : 0);
	}
}

void mix_voice(int32_t* buf, int v, int32_t c) {
	Voice& vp = voice[v];
	const int channels = Stereo() ? 2 : 1;
	if (vp.state == VOICE_DYING) {
		if (c >= 20) {
			c = 20;
		}
		const int16_t* sp = resample_voice(v, &c);
		ramp_out(sp, buf, v, c);
		vp.state = VOICE_FREE;
		return;
	}
	const int16_t* sp = resample_voice(v, &c);
	if (!vp.env_step && !vp.trem_phase_step) {
		mix_run(sp, buf, v, c);
		return;
	}
	// Frames left until the next signal update. With a ratio of 44, a counter of 0 and 100 frames,
	// the runs are 44, 44 and 12, and 32 is stored for the next call.
	int32_t cc = vp.update_counter;
	int32_t left = c;
	if (cc == 0) {
		cc = control_ratio;
		if (update_signal(v)) {
			return;
		}
	}
	while (cc < left) {
		mix_run(sp, buf, v, cc);
		sp += cc;
		buf += cc * channels;
		left -= cc;
		cc = control_ratio;
		if (update_signal(v)) {
			return;
		}
	}
	vp.update_counter = cc - left;
	mix_run(sp, buf, v, left);
}

}  // namespace midi
