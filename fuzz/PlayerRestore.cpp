// Arbitrary state and string files (fuzz/support/SaveInput.h) restored as a
// player's physics: every input either reads through to an object whose
// snapshot can be written or fails with the reader's error, and either way
// leaves nothing behind.

#include "fuzz/support/PhysicsFuzz.h"
#include "game/physics/Physics_Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzRestorePhysics<kuPhysics_Player>(data, size);
}
