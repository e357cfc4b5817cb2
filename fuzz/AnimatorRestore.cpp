// Arbitrary animator save records over a small body's model definition. The input is a 4-byte big-endian
// length n, n bytes of string file, then the state file: an object list that must be empty (the owner is none),
// the animator's record and what follows it. A restore either raises the reader's error or gives an animator
// that builds frames, bounds and motion within its joints.

#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/SaveGame.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "renderer/models/ModelManager.h"

namespace {

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	for (const auto& [path, text] : AnimBodyFiles()) {
		fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath");
	}
	const std::string def =
	    "model anim_body {\n\tmesh models/anim/body.md5mesh\n\tchannel head ( head )\n"
	    "\tanim idle models/anim/idle.md5anim\n\tanim walk models/anim/walk.md5anim\n}\n";
	fileSystem->WriteFile("fuzzanimator/body.def", def.data(), static_cast<int>(def.size()), "fs_basepath");
	declManager->Init();
	renderModelManager->Init();
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->RegisterDeclFolder("fuzzanimator", ".def", DECL_MODELDEF);
	atexit([] {
		declManager->Shutdown();
		renderModelManager->Shutdown();
		animationLib.Shutdown();
	});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 8 || size > (1 << 16)) {
		return 0;
	}
	const size_t stringBytes = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
	if (stringBytes > size - 8) {
		return 0;
	}
	const char* strings = reinterpret_cast<const char*>(data) + 4;
	const char* state = strings + stringBytes;
	const int stateBytes = static_cast<int>(size - 4 - stringBytes);
	// objects other than the animator's owner would be spawned by class name: only the empty list is read
	if (state[0] != 0 || state[1] != 0 || state[2] != 0 || state[3] != 0) {
		return 0;
	}
	StartOnce();
	kuFile_Memory stateFile("state", state, stateBytes);
	kuFile_Memory stringFile("strings", strings, static_cast<int>(stringBytes));
	kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
	try {
		restore.CreateObjects();
		kuAnimator animator;
		animator.Restore(&restore);
		KuFuzzCheck(animator.ModelDef() == nullptr || animator.NumJoints() <= MD5_MAX_JOINTS);
		animator.CreateFrame(100, true);
		animator.CreateFrame(250, false);
		kuBounds bounds;
		animator.GetBounds(120, bounds);
		kuVec3 delta;
		animator.GetDelta(100, 200, delta);
		kuMat3 axis;
		animator.GetDeltaRotation(100, 200, axis);
		animator.GetOrigin(150, delta);
		animator.ServiceAnims(100, 300);
		for (int j = 0; j < animator.NumJoints(); j++) {
			kuVec3 origin;
			animator.GetJointTransform(j, 300, origin, axis);
		}
	} catch (const kuException&) {
		// the reader's error for a record it refuses
	}
	return 0;
}
