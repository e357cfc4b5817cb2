#ifndef FUZZ_SUPPORT_SAMEOUTCOME_H
#define FUZZ_SUPPORT_SAMEOUTCOME_H

// For targets that keep a fixture from one input to the next: with KU_FUZZ_SAME_OUTCOME set (the seeds'
// replay given their folder twice), an input seen before must end as it did the first time, whatever ran
// between. Off while fuzzing, where the record would grow by every input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/support/Fuzz.h"

class KuFuzzSameOutcome {
public:
	// Whether outcomes are compared: a target whose outcome costs work to put together makes it only then.
	static bool On() {
		static const bool on = getenv("KU_FUZZ_SAME_OUTCOME") != nullptr;
		return on;
	}
	static void Check(const uint8_t* data, size_t size, const std::string& outcome) {
		if (!On()) {
			return;
		}
		static std::map<std::string, std::string> seen;
		const auto [it, first] = seen.emplace(std::string(reinterpret_cast<const char*>(data), size), outcome);
		if (!first && it->second != outcome) {
			fprintf(stderr, "fuzz: an input ended otherwise than the first time it ran\n");
			abort();
		}
	}
};

// A sum of the bytes, going on from an earlier sum: a long outcome summed as it is put together, step by step.
inline uint64_t KuFuzzSum(const void* bytes, size_t n, uint64_t sum = 14695981039346656037ull) {
	for (size_t i = 0; i < n; i++) {
		sum = (sum ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
	}
	return sum;
}

// Whether the input's outcome is asked for, by either replay: a target whose outcome costs work to put together
// makes it only then.
inline bool KuFuzzOutcomesWanted() {
	static const bool wanted = KuFuzzSameOutcome::On() || getenv("KU_FUZZ_OUTCOMES") != nullptr;
	return wanted;
}

// The end of an input over a kept fixture: it must end as it did the first time it ran in the process (the seeds'
// replay twice, KU_FUZZ_SAME_OUTCOME), and with KU_FUZZ_OUTCOMES naming a file a sum of its outcome is added to
// that file beside a sum of the input's bytes, so that the seeds replayed in one process, each after the others, and
// each in a process of its own can be shown to end alike (fuzz/support/KeptMatchesFresh.cmake).
inline void KuFuzzKeptOutcome(const uint8_t* data, size_t size, const std::string& outcome) {
	KuFuzzSameOutcome::Check(data, size, outcome);
	static const char* const path = getenv("KU_FUZZ_OUTCOMES");
	if (path == nullptr) {
		return;
	}
	FILE* f = fopen(path, "a");
	KuFuzzCheck(f != nullptr);
	fprintf(f, "%016llx %016llx\n", static_cast<unsigned long long>(KuFuzzSum(data, size)),
	        static_cast<unsigned long long>(KuFuzzSum(outcome.data(), outcome.size())));
	fclose(f);
}

#endif
