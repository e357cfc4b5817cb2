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

#endif
