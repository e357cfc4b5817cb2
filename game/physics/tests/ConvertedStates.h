#ifndef GAME_PHYSICS_TESTS_CONVERTEDSTATES_H
#define GAME_PHYSICS_TESTS_CONVERTEDSTATES_H

// Whether every part of a multi-part static physics holds, as its previous and next snapshot states, the
// conversion of its present state bit for bit: what converting every part again after each clip model leaves.

#include <gtest/gtest.h>

#include <cstring>

#include "game/physics/Physics_StaticMulti.h"

inline testing::AssertionResult StatesAreConverted(const kuPhysics_StaticMulti& phys) {
	if (phys.GetNumSnapshotStates() != phys.GetNumParts()) {
		return testing::AssertionFailure()
		       << phys.GetNumSnapshotStates() << " snapshot states for " << phys.GetNumParts() << " parts";
	}
	for (int i = 0; i < phys.GetNumParts(); i++) {
		const staticInterpolatePState_t want = ConvertPStateToInterpolateState(phys.GetPartState(i));
		if (memcmp(&phys.GetNextState(i), &want, sizeof(want)) != 0) {
			return testing::AssertionFailure() << "part " << i << "'s next state is not its present state";
		}
		if (memcmp(&phys.GetPreviousState(i), &want, sizeof(want)) != 0) {
			return testing::AssertionFailure() << "part " << i << "'s previous state is not its present state";
		}
	}
	return testing::AssertionSuccess();
}

#endif
