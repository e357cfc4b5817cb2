#ifndef KULIB_MATH_RANDOM_H
#define KULIB_MATH_RANDOM_H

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

#endif
