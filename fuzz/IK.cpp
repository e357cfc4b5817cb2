// Inverse kinematics from arbitrary input. The first byte picks the form:
// 'K': the rest is "key value" lines of spawn arguments, given to both solvers' Init on a creature over a small
//      body, which then evaluates and clears a few frames;
// 'W' or 'R': a walking or reaching save record: a 4-byte big-endian length n, n bytes of string file, then the
//      state file: an object list that must be empty (the owner is none) and the record.
// Init either raises the game error of a joint it cannot find or gives a solver that stays within its legs and
// arms; a restore either raises the reader's error or gives counts within the arrays.

#include "game/anim/IK.h"

#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

// A creature over the small body, on the ground.
class kuIKFuzzProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuIKFuzzProbe);
	kuAnimator animator;
	renderEntity_s render;

	kuIKFuzzProbe() {
		memset(&render, 0, sizeof(render));
		render.axis = mat3_identity;
		animator.SetEntity(this);
	}
	void Spawn() {}
	kuAnimator* GetAnimator() override { return &animator; }
	renderEntity_s* GetRenderEntity() override { return &render; }
};

CLASS_DECLARATION(kuEntity, kuIKFuzzProbe)
END_CLASS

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
	    "model anim_body {\n\tmesh models/anim/body.md5mesh\n"
	    "\tanim ik_pose models/anim/idle.md5anim\n\tanim walk models/anim/walk.md5anim\n}\n";
	fileSystem->WriteFile("fuzzik/body.def", def.data(), static_cast<int>(def.size()), "fs_basepath");
	declManager->Init();
	renderModelManager->Init();
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->RegisterDeclFolder("fuzzik", ".def", DECL_MODELDEF);
	gameLocal.clip.Init();
	gameEdit = &gameEditLocal;
	atexit([] {
		gameLocal.clip.Shutdown();
		declManager->Shutdown();
		renderModelManager->Shutdown();
		animationLib.Shutdown();
	});
}

void FromSpawnKeys(const char* text, size_t size) {
	kuIKFuzzProbe ent;
	ent.name = "fuzz";
	const std::string all(text, size);
	size_t at = 0;
	while (at < all.size()) {
		size_t end = all.find('\n', at);
		if (end == std::string::npos) {
			end = all.size();
		}
		const std::string line = all.substr(at, end - at);
		const size_t space = line.find(' ');
		if (space != std::string::npos) {
			ent.spawnArgs.Set(line.substr(0, space).c_str(), line.substr(space + 1).c_str());
		}
		at = end + 1;
	}
	if (ent.animator.SetModel("anim_body") == nullptr) {
		return;
	}
	ent.animator.CycleAnim(ANIMCHANNEL_ALL, ent.animator.GetAnim("walk"), 0, 0);
	kuIK_Walk walk;
	kuIK_Reach reach;
	for (kuIK* ik : {static_cast<kuIK*>(&walk), static_cast<kuIK*>(&reach)}) {
		try {
			ik->Init(&ent, "ik_pose", kuVec3(0, 0, 0));
		} catch (const kuException&) {
			// a joint the body lacks
			continue;
		}
		KuFuzzCheck(walk.NumLegs() >= 0 && walk.NumLegs() <= kuIK_Walk::MAX_LEGS);
		KuFuzzCheck(reach.NumArms() >= 0 && reach.NumArms() <= kuIK_Reach::MAX_ARMS);
		for (int frame = 1; frame <= 3; frame++) {
			gameLocal.time = frame * 16;
			gameLocal.newFrame = true;
			ik->ClearJointMods();
			if (ik->IsInitialized()) {
				ik->Evaluate();
			}
			ent.animator.CreateFrame(gameLocal.time, true);
		}
		walk.EnableLeg(static_cast<int>(size % 11) - 2);
		walk.DisableLeg(static_cast<int>(size % 7) - 1);
		walk.EnableAll();
	}
}

void FromRecord(bool walking, const uint8_t* data, size_t size) {
	if (size < 8) {
		return;
	}
	const size_t stringBytes = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
	if (stringBytes > size - 8) {
		return;
	}
	const char* strings = reinterpret_cast<const char*>(data) + 4;
	const char* state = strings + stringBytes;
	const int stateBytes = static_cast<int>(size - 4 - stringBytes);
	// objects would be spawned by class name: only the empty list is read
	if (state[0] != 0 || state[1] != 0 || state[2] != 0 || state[3] != 0) {
		return;
	}
	kuFile_Memory stateFile("state", state, stateBytes);
	kuFile_Memory stringFile("strings", strings, static_cast<int>(stringBytes));
	kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
	try {
		restore.CreateObjects();
		if (walking) {
			kuIK_Walk walk;
			walk.Restore(&restore);
			KuFuzzCheck(walk.NumLegs() >= 0 && walk.NumLegs() <= kuIK_Walk::MAX_LEGS);
			walk.Evaluate();
			walk.ClearJointMods();
			walk.EnableAll();
		} else {
			kuIK_Reach reach;
			reach.Restore(&restore);
			KuFuzzCheck(reach.NumArms() >= 0 && reach.NumArms() <= kuIK_Reach::MAX_ARMS);
			reach.Evaluate();
			reach.ClearJointMods();
		}
	} catch (const kuException&) {
		// the reader's error for a record it refuses
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (1 << 16)) {
		return 0;
	}
	StartOnce();
	if (data[0] == 'K') {
		FromSpawnKeys(reinterpret_cast<const char*>(data) + 1, size - 1);
	} else if (data[0] == 'W' || data[0] == 'R') {
		FromRecord(data[0] == 'W', data + 1, size - 1);
	}
	return 0;
}
