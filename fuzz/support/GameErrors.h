#ifndef FUZZ_SUPPORT_GAMEERRORS_H
#define FUZZ_SUPPORT_GAMEERRORS_H

// The game errors (kuException) a target accepts as the answer to bad input;
// any other is a fault that stops the run.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kulib/Common.h"

// Returns when the error's text begins with one of the accepted prefixes; otherwise reports it and aborts.
inline void KuFuzzAcceptError(const kuException& error, std::initializer_list<const char*> accepted) {
	for (const char* prefix : accepted) {
		if (strncmp(error.GetError(), prefix, strlen(prefix)) == 0) {
			return;
		}
	}
	fprintf(stderr, "fuzz: game error not accepted for this target: %s\n", error.GetError());
	abort();
}

// Returns when the game error is one that any entity's spawn may raise on its arguments, or begins with one
// of more; otherwise reports it and aborts.
inline void KuFuzzAcceptSpawnError(const kuException& error, std::initializer_list<const char*> more = {}) {
	static const char* const common[] = {"Cannot name entity '",
	                                     "Entity '",  // ... is targeting itself
	                                     "Script object '",
	                                     "Invalid bounds '",
	                                     "Invalid size '",
	                                     "Multiple entities named '"};
	for (const char* prefix : common) {
		if (strncmp(error.GetError(), prefix, strlen(prefix)) == 0) {
			return;
		}
	}
	KuFuzzAcceptError(error, more);
}

#endif
