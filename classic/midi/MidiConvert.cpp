// Turns the 32-bit mix block into the caller's PCM format. Each converter is a
// straight loop with only the limits as branches, so it vectorises.

#include <cstring>

#include "classic/midi/MidiLocal.h"

namespace midi {

namespace {

// 32 bits less the format's width less three bits of headroom.
const int SHIFT_8 = 32 - 8 - 3;
const int SHIFT_16 = 32 - 16 - 3;

inline int32_t Limit(int32_t v, int32_t lo, int32_t hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

template <bool Unsigned, bool Swapped>
void Convert16(void* dp, const int32_t* lp, int32_t c) {
	uint8_t* out = static_cast<uint8_t*>(dp);
	for (int32_t i = 0; i < c; i++) {
		int32_t v = Limit(lp[i] >> SHIFT_16, -32768, 32767);
		const uint16_t u = static_cast<uint16_t>(Unsigned ? v + 32768 : v);
		// byte stores keep the order independent of the machine's
		out[2 * i + (Swapped ? 1 : 0)] = static_cast<uint8_t>(u);
		out[2 * i + (Swapped ? 0 : 1)] = static_cast<uint8_t>(u >> 8);
	}
}

struct MuLawTable {
	uint8_t entries[8192];
	MuLawTable() {
		for (int e = 0; e < 8192; e++) {
			const int v = e - 4096;
			const int sign = v < 0 ? 0x80 : 0;
			int magnitude = v < 0 ? -v : v;
			// 12-bit magnitude onto the 14-bit scale, clipped, with the usual bias
			magnitude = magnitude * 2;
			if (magnitude > 8158) {
				magnitude = 8158;
			}
			magnitude += 33;
			int segment = 0;
			for (int top = magnitude >> 6; top != 0; top >>= 1) {
				segment++;
			}
			const int stepValue = (magnitude >> (segment + 1)) & 15;
			entries[e] = static_cast<uint8_t>(~(sign | (segment << 4) | stepValue));
		}
		// the format's table holds 256 in the first step of its segment, with 255
		entries[4096 + 256] = entries[4096 + 255];
	}
};

const MuLawTable muLaw;

}  // namespace

const uint8_t* const _l2u_ = muLaw.entries;

void s32tos8(void* dp, const int32_t* lp, int32_t c) {
	int8_t* out = static_cast<int8_t*>(dp);
	for (int32_t i = 0; i < c; i++) {
		out[i] = static_cast<int8_t>(Limit(lp[i] >> SHIFT_8, -128, 127));
	}
}

void s32tou8(void* dp, const int32_t* lp, int32_t c) {
	uint8_t* out = static_cast<uint8_t*>(dp);
	for (int32_t i = 0; i < c; i++) {
		out[i] = static_cast<uint8_t>(Limit(lp[i] >> SHIFT_8, -128, 127) + 128);
	}
}

void s32tos16(void* dp, const int32_t* lp, int32_t c) {
	Convert16<false, false>(dp, lp, c);
}

void s32tou16(void* dp, const int32_t* lp, int32_t c) {
	Convert16<true, false>(dp, lp, c);
}

void s32tos16x(void* dp, const int32_t* lp, int32_t c) {
	Convert16<false, true>(dp, lp, c);
}

void s32tou16x(void* dp, const int32_t* lp, int32_t c) {
	Convert16<true, true>(dp, lp, c);
}

void s32toulaw(void* dp, const int32_t* lp, int32_t c) {
	uint8_t* out = static_cast<uint8_t*>(dp);
	for (int32_t i = 0; i < c; i++) {
		out[i] = _l2u_[Limit(lp[i] >> 16, -4096, 4095) + 4096];
	}
}

}  // namespace midi
