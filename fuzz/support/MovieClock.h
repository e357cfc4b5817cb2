#ifndef FUZZ_SUPPORT_MOVIECLOCK_H
#define FUZZ_SUPPORT_MOVIECLOCK_H

// The movies' clock while fuzzing: back at the same time at each input's start, and a game frame's time on at
// each reading (a render reads it once), so that an input plays the same frames, reads the same times and
// draws the same random numbers however fast the machine runs and whatever ran before it. The timeline keeps
// running, for the frame scripts an input reaches only by playing on.

#include "swf/SWF.h"

class KuFuzzMovieClock {
public:
	// At each input's start.
	static void Start() {
		kuSWF::clock = Read;
		now = START;
	}
	// A movie made on a clock of its own, from the same time, so that it is seeded and its first frame plays
	// the same wherever in which input it was made; it moves, for a first frame that waits on the time. The fuzzing
	// clock runs after it, for a target that keeps its movies' timeline stopped and never starts the clock.
	static kuSWF* Make(const char* file, kuSoundWorld* soundWorld) {
		struct own_t {
			own_t() {
				made = START;
				kuSWF::clock = Made;
			}
			~own_t() { kuSWF::clock = Read; }
		} own;
		return new kuSWF(file, soundWorld);
	}

private:
	// never 0: a movie reads 0 as not yet run
	static const int START = 100000;
	// a 60 Hz game frame, about
	static const int STEP = 17;
	static inline int now = START;
	static inline int made = START;

	static int Made() {
		made += STEP;
		return made;
	}
	static int Read() {
		now += STEP;
		return now;
	}
};

#endif
