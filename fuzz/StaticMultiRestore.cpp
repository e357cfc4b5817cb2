// Arbitrary save records of multi-part static physics read through the
// save-game reader. The first 4 bytes (little-endian) give the length of the
// string file that follows; the rest is the state file: the object list, the
// saved trace-model cache, then the physics' own record (owner, parts,
// clip models, master flags). Every input either reads through or fails with
// the reader's error; a restored object answers for each of its parts, and no
// object or clip model of the load outlives it.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/files/File.h"
#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/SaveInput.h"
#include "game/Entity.h"
#include "game/SaveGame.h"
#include "game/physics/Physics_StaticMulti.h"

namespace {

class kuMultiFuzzEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMultiFuzzEntity);
	void Spawn() {}
};
CLASS_DECLARATION(kuEntity, kuMultiFuzzEntity)
END_CLASS

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	KuFuzzStartClipWorld();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 20, parts)) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	const int base = kuClass::NumObjects();

	kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
	bool created = false;
	{
		kuPhysics_StaticMulti phys;
		try {
			restore.CreateObjects();
			created = true;
			kuClipModel::RestoreTraceModels(&restore);
			phys.Restore(&restore);
			// the restored owner is the save's own object; the physics lets go of it before the load ends
			phys.SetSelf(nullptr);
			for (int i = -1; i <= phys.GetNumClipModels(); i++) {
				const kuVec3& o = phys.GetOrigin(i);
				KuFuzzCheck(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z));
				phys.GetAxis(i);
				phys.GetBounds(i);
				phys.GetAbsBounds(i);
				phys.GetContents(i);
			}
			phys.Evaluate(16, 16);
			phys.Translate(kuVec3(1, 0, 0), -1);
			phys.UnlinkClip();
		} catch (const kuException&) {
			phys.SetSelf(nullptr);
		}
		phys.UnlinkClip();
	}
	if (created) {
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == base);
	kuClipModel::ClearTraceModelCache();
	gameLocal.clip.Init();
	return 0;
}
