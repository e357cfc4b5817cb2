// Arbitrary save records restored into a figure of three bodies and three
// constraints (two joints and a spring). The first 4 bytes (little-endian) give the length of the
// string file that follows; the rest is the state file: the object list,
// then the figure's record after its base physics record. Every input either
// reads through or fails with the reader's error (a count or a constraint
// type the figure does not have); the figure keeps its bodies and
// constraints, and no object of the load outlives it.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/tests/support/RecordingManagers.h"

namespace {

// A joint of the ball-and-socket kind as far as saves go.
class kuAFRestoreFuzzJoint : public kuAFConstraint {
public:
	kuAFRestoreFuzzJoint(const char* jointName, kuAFBody* b1, kuAFBody* b2) {
		type = CONSTRAINT_BALLANDSOCKETJOINT;
		name = jointName;
		body1 = b1;
		body2 = b2;
		InitSize(3);
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	KuFuzzStartClipWorld();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 20, parts)) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	const int base = kuClass::NumObjects();
	{
		kuPhysics_AF figure;
		for (int i = 0; i < 3; i++) {
			kuAFBody* body = new kuAFBody(
			    va("body%d", i), new kuClipModel(kuTraceModel(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2)))), 1.0f);
			figure.AddBody(body);
		}
		figure.AddConstraint(new kuAFRestoreFuzzJoint("hips", figure.GetBody(1), figure.GetBody(0)));
		figure.AddConstraint(new kuAFRestoreFuzzJoint("pin", figure.GetBody(2), nullptr));
		kuAFConstraint_Spring* spring = new kuAFConstraint_Spring("spring", figure.GetBody(0), nullptr);
		figure.AddConstraint(spring);
		spring->SetAnchor(vec3_origin, kuVec3(0, 0, 90));

		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			restore.CallRestore_r(figure.GetType(), &figure);
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
		KuFuzzCheck(figure.GetNumBodies() == 3 && figure.GetNumConstraints() == 3);
		KuFuzzCheck(figure.GetConstraint(0)->GetType() == CONSTRAINT_BALLANDSOCKETJOINT);
		KuFuzzCheck(figure.GetConstraint(2)->GetType() == CONSTRAINT_SPRING);
		kuVec3 center;
		spring->GetCenter(center);
		figure.Translate(kuVec3(1, 0, 0));
		figure.SetMaster(nullptr);
		figure.ComputeBounds(-1);
	}
	KuFuzzCheck(kuClass::NumObjects() == base);
	return 0;
}
