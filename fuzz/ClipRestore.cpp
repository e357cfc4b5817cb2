// Arbitrary trace-model caches and clip models read back through the save-game
// reader into a built clip world. The first 4 bytes (little-endian) give the
// length of the string file that follows; the rest is the state file: the
// object list, the saved trace-model cache, then clip models (each behind its
// presence flag) until the file ends. Every input either reads through or
// fails with the reader's error; the clip models it made are queried where
// they linked and deleted, and no object of the load outlives it.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
#include "game/tests/support/RecordingManagers.h"

namespace {

class kuClipFuzzEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuClipFuzzEntity);
	void Spawn() {}
};
CLASS_DECLARATION(kuEntity, kuClipFuzzEntity)
END_CLASS

const int MAX_CLIP_MODELS = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	KuFuzzStartClipWorld();
	kuRecording::Log().clear();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 20, parts)) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	const int base = kuClass::NumObjects();

	std::vector<kuClipModel*> models;
	kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
	bool created = false;
	try {
		restore.CreateObjects();
		created = true;
		kuClipModel::RestoreTraceModels(&restore);
		while (stateFile.Tell() < stateFile.Length() && static_cast<int>(models.size()) < MAX_CLIP_MODELS) {
			kuClipModel* clip = nullptr;
			restore.ReadClipModel(clip);
			if (clip != nullptr) {
				models.push_back(clip);
			}
		}
	} catch (const kuException&) {
	}
	// every restored model is found where it linked, and each handle it holds names a cached entry
	for (kuClipModel* clip : models) {
		if (clip->IsTraceModel()) {
			KuFuzzCheck(kuClipModel::GetCachedTraceModel(clip->GetTraceModelHandle()) != nullptr);
		}
		if (clip->IsLinked() && clip->IsEnabled() && clip->GetContents() != 0) {
			kuClipModel* found[MAX_CLIP_MODELS];
			const int n = gameLocal.clip.ClipModelsTouchingBounds(clip->GetAbsBounds(), -1, found, MAX_CLIP_MODELS);
			bool self = false;
			for (int i = 0; i < n; i++) {
				self = self || found[i] == clip;
			}
			const kuBounds& b = clip->GetAbsBounds();
			const bool ordered = b[0].x <= b[1].x && b[0].y <= b[1].y && b[0].z <= b[1].z;
			KuFuzzCheck(self || !ordered || n == MAX_CLIP_MODELS);
		}
	}
	for (kuClipModel* clip : models) {
		delete clip;
	}
	if (created) {
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == base);
	kuClipModel::ClearTraceModelCache();
	// the clip world's default box is part of the cache it was built with
	gameLocal.clip.Init();
	return 0;
}
