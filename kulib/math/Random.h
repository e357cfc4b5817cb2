#ifndef KULIB_MATH_RANDOM_H
#define KULIB_MATH_RANDOM_H

#include <cstdint>
#include <cstring>

// The base library's random generator: one 32-bit state, each step
// state = state * 69069 + 1 (wrapping). Plain value; one thread at a time.

class kuRandom {
public:
	static constexpr int MAX_RAND = 0x7FFF;

	explicit kuRandom(int seed = 0) : seed(seed) {}

	void SetSeed(int s) { seed = s; }
	int GetSeed() const { return seed; }

	// One step; 0 .. MAX_RAND.
	int RandomInt() {
		seed = static_cast<int>(static_cast<unsigned int>(seed) * 69069u + 1u);
		return seed & MAX_RAND;
	}
	// One step, then the draw modulo max; 0 without a step when max is not positive.
	int RandomInt(int max) {
		if (max <= 0) {
			return 0;
		}
		return RandomInt() % max;
	}
	// One step; [0, 1).
	float RandomFloat() { return static_cast<float>(RandomInt()) / static_cast<float>(MAX_RAND + 1); }

private:
	int seed;
};

// The second generator: one 32-bit seed, each step
// seed = seed * 1664525 + 1013904223 (wrapping). UI movies and the sound
// system's diversity draws use it. Plain value; one thread at a time.
class kuRandom2 {
public:
	static constexpr int MAX_RAND = 0x7FFF;

	explicit kuRandom2(int seed = 0) : seed(static_cast<unsigned int>(seed)) {}

	void SetSeed(int s) { seed = static_cast<unsigned int>(s); }
	int GetSeed() const { return static_cast<int>(seed); }

	// One step; 0 .. MAX_RAND.
	int RandomInt() {
		Step();
		return static_cast<int>(seed & MAX_RAND);
	}
	// One step; below the largest power of two not above max (0 for max 1).
	// A max that is not positive gives 0 without a step.
	int RandomInt(int max) {
		if (max <= 0) {
			return 0;
		}
		const int draw = RandomInt();
		// the bits of max, from the exponent of its float form
		const float f = static_cast<float>(max);
		unsigned int bits;
		memcpy(&bits, &f, sizeof(bits));
		const int width = static_cast<int>((bits >> 23) & 0xFF) - 127 + 1;
		const int shift = 16 - width;
		// past 16 bits the draw moves up instead of down (a negative shift is undefined)
		const int64_t value = shift >= 0 ? (draw >> shift) : (static_cast<int64_t>(draw) << -shift);
		return static_cast<int>(value % max);
	}
	// One step; [0, 1): the low 23 bits as the mantissa of a float in [1, 2), minus 1.
	float RandomFloat() {
		Step();
		const unsigned int bits = (seed & 0x007FFFFFu) | 0x3F800000u;
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f - 1.0f;
	}

private:
	unsigned int seed;

	void Step() { seed = seed * 1664525u + 1013904223u; }
};

#endif
