// Arbitrary state and string files restored as a rigid body followed by a
// constant, a grab and a field force: the first 4 bytes (little-endian) give
// the length of the string file that follows; the rest is the state file. Every
// input either reads through to finite mass properties and states or fails with
// the reader's error, and either way leaves nothing behind.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Force.h"
#include "game/physics/Physics_RigidBody.h"

namespace {

void Start() {
	static bool started = false;
	if (!started) {
		kuEvent::Init();
		kuClass::Init();
		started = true;
	}
}

bool Finite(const float* f, int n) {
	for (int i = 0; i < n; i++) {
		if (!std::isfinite(f[i])) {
			return false;
		}
	}
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	Start();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts)) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	declManager->Init();
	declManager->Init2();
	{
		kuPhysics_RigidBody body;
		kuForce_Constant constant;
		kuForce_Grab grab;
		kuForce_Field field;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			body.Restore(&restore);
			const rigidBodyPState_s& s = body.GetCurrentState();
			KuFuzzCheck(Finite(&s.position.x, 18) && std::isfinite(body.GetMass()) &&
			            Finite(body.GetInverseInertiaTensor().ToFloatPtr(), 9));
			constant.Restore(&restore);
			grab.Restore(&restore);
			field.Restore(&restore);
			KuFuzzCheck(field.GetFieldType() >= FORCEFIELD_UNIFORM && field.GetFieldType() <= FORCEFIELD_IMPLOSION);
		} catch (const kuException&) {
		}
	}
	kuClipModel::ClearTraceModelCache();
	declManager->Shutdown();
	return 0;
}
