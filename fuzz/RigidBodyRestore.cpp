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
	if (size < 4 || size > (1 << 16)) {
		return 0;
	}
	uint32_t stringBytes;
	memcpy(&stringBytes, data, 4);
	if (stringBytes > size - 4) {
		return 0;
	}
	const char* strings = reinterpret_cast<const char*>(data + 4);
	const char* state = strings + stringBytes;
	kuFile_Memory stringFile("strings", strings, static_cast<int>(stringBytes));
	kuFile_Memory stateFile("state", state, static_cast<int>(size - 4 - stringBytes));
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
