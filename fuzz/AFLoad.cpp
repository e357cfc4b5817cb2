// Articulated figures from arbitrary input over a small body. The first byte picks the form:
// 'A': the rest is the text of a figure declaration, loaded onto the body's entity, posed, started and stepped;
// 'S': the rest is "key value" lines of spawn arguments ("body ..." poses, "bindConstraint ..." values) given
//      to a loaded figure, which reads the poses, adds and removes its bind constraints and steps.
// Every fault is a warning or the game's error; a loaded figure keeps its tables within its bodies and joints.

#include <string>

#include "framework/decls/DeclAF.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/DollFigure.h"
#include "fuzz/support/Fuzz.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/anim/AF.h"
#include "game/anim/AFEntity.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "renderer/models/ModelManager.h"

namespace {

const kuDecl* input = nullptr;

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuFuzzStartClipWorld();
	KuFuzzWriteDollFigure("fuzzaf/doll.af");
	const std::string def =
	    "model fuzz_body {\n\tmesh models/anim/body.md5mesh\n"
	    "\tanim af_pose models/anim/idle.md5anim\n\tanim walk models/anim/walk.md5anim\n}\n";
	fileSystem->WriteFile("fuzzaf/body.def", def.data(), static_cast<int>(def.size()), "fs_basepath");
	renderModelManager->Init();
	declManager->RegisterDeclType("model", DECL_MODELDEF, kuDeclAllocator<kuDeclModelDef>);
	declManager->RegisterDeclFolder("fuzzaf", ".def", DECL_MODELDEF);
	declManager->RegisterDeclFolder("fuzzaf", ".af", DECL_AF);
	gameEdit = &gameEditLocal;
	input = declManager->FindType(DECL_AF, "fuzz_input", true);
	atexit([] {
		renderModelManager->Shutdown();
		animationLib.Shutdown();
	});
}

// A figure that loaded keeps its tables within its bodies and its skeleton.
void CheckLoaded(kuAF& af, const kuAnimator& animator) {
	const kuPhysics_AF* phys = af.GetPhysics();
	KuFuzzCheck(af.GetJointBodies().Num() == animator.NumJoints());
	for (int body : af.GetJointBodies()) {
		KuFuzzCheck(body >= -1 && body < phys->GetNumBodies());
	}
	for (const afBodyJoint_t& link : af.GetJointLinks()) {
		KuFuzzCheck(link.bodyId >= 0 && link.bodyId < phys->GetNumBodies());
		KuFuzzCheck(link.jointHandle >= 0 && link.jointHandle < animator.NumJoints());
	}
}

void Run(kuAFEntity_Base& ent, kuAF& af) {
	gameLocal.time = 100;
	af.SetupPose(&ent, gameLocal.time);
	af.StartFromCurrentPose(0);
	for (int tick = 0; tick < 3; tick++) {
		gameLocal.time += 16;
		af.GetPhysics()->Evaluate(16, gameLocal.time);
		af.UpdateAnimation();
	}
	af.GetBounds();
	kuDict state;
	af.SaveState(state);
	af.LoadState(state);
	af.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
	if (rest.find('\0') != std::string::npos) {
		return 0;
	}
	kuAFEntity_Generic ent;
	ent.name = "fuzz";
	ent.GetAnimator()->SetEntity(&ent);
	if (ent.GetAnimator()->SetModel("fuzz_body") == nullptr) {
		abort();
	}
	kuAF& af = *ent.GetAF();
	try {
		if (data[0] == 'A') {
			kuDecl* decl = const_cast<kuDecl*>(input);
			decl->SetText(("articulatedFigure fuzz_input " + rest).c_str());
			decl->Invalidate();
			if (af.Load(&ent, "fuzz_input")) {
				CheckLoaded(af, *ent.GetAnimator());
				Run(ent, af);
			}
		} else if (data[0] == 'S') {
			if (!af.Load(&ent, "fuzz_doll")) {
				abort();
			}
			size_t at = 0;
			while (at < rest.size()) {
				size_t end = rest.find('\n', at);
				if (end == std::string::npos) {
					end = rest.size();
				}
				const std::string line = rest.substr(at, end - at);
				const size_t space = line.find(' ', line.find(' ') + 1);
				if (space != std::string::npos) {
					ent.spawnArgs.Set(line.substr(0, space).c_str(), line.substr(space + 1).c_str());
				}
				at = end + 1;
			}
			af.LoadState(ent.spawnArgs);
			af.AddBindConstraints();
			CheckLoaded(af, *ent.GetAnimator());
			Run(ent, af);
			af.RemoveBindConstraints();
			KuFuzzCheck(!af.IsBound());
		}
	} catch (const kuException&) {
		// a game error of the figure: an unknown joint, a duplicate name, no root body
	}
	ent.SetPhysics(nullptr);
	return 0;
}
